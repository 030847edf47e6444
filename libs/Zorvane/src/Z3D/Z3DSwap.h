// The in-place conversion of model, material-table and animation files from the disc's big-endian
// order to host order: each block is cut into the regions its offset fields point at, and each
// region is swapped by a fixed element layout (its swap kind). The block list the conversion walks
// is also what the loaders walk, so both use Z3DListBlocks.
//
// Every read and write stays inside the smaller of the image's real length and its header's file
// size, and inside each block's (clamped) size.
#pragma once

#include <cstdint>

// The host-order magic words of converted images (the big-endian values of "Z3D2" and "Z3D1").
inline constexpr std::uint32_t kZ3DModelMagic = 0x5A334432;
inline constexpr std::uint32_t kZ3DAnimMagic = 0x5A334431;

struct Z3DFileBlock {
  std::uint32_t mOffset;  // from the image start
  std::uint32_t mSize;    // clamped to the rest of the file
};

// At most this many blocks are listed for model files, and for animation files.
inline constexpr std::uint32_t kZ3DModelBlockLimit = 64;
inline constexpr std::uint32_t kZ3DAnimBlockLimit = 16;

// The file size the conversion and the loaders keep to: the header's size field (read big-endian
// or in host order) cut to the real length; 0 for an image shorter than its 32-byte header.
std::uint32_t Z3DFileExtent(const void* image, std::uint32_t length, bool bigEndian);

// Lists the blocks of an image whose extent is `fileSize`: from 0x20, as many as the header's
// count names, at most `limit`; a block whose size is below 8 or runs past the file is clamped to
// the rest of the file and ends the list, and so does a block after which no 8-byte block header
// fits. Nothing is listed for a count of 0 or a file below 40 bytes. Returns the number listed.
std::uint32_t Z3DListBlocks(const void* image, std::uint32_t fileSize, bool bigEndian, std::uint32_t limit,
                            Z3DFileBlock* out);

// One offset field of a block header and the swap kind of the region it points at.
struct Z3DSwapItem {
  std::uint16_t mField;
  std::uint8_t mKind;
};

// Swap kinds: 0 bytes, 1 u16, 2 u32/f32, 3 24-bit colours, 4 name table, 5 image headers (left
// alone), 6-16 the records of the model blocks, 17-19 those of the animation blocks, 20 a skipped
// item whose offset counts as 0.
inline constexpr std::uint8_t kZ3DSwapSkip = 20;

// Converts the regions of one block of `size` bytes: item offsets are read big-endian, each region
// runs to the next higher item offset or the block end and is swapped once (several items at one
// offset: the kind of the last), then every item's own offset field is swapped. Items whose field
// lies outside the block are left alone.
void Z3DSwapBlockRegions(std::uint8_t* block, std::uint32_t size, const Z3DSwapItem* items, std::uint32_t count);

// Swaps the u16 or u32 at `at` of a block of `size` bytes when it lies inside it.
void Z3DSwap16At(std::uint8_t* block, std::uint32_t size, std::uint32_t at);
void Z3DSwap32At(std::uint8_t* block, std::uint32_t size, std::uint32_t at);

// Converts a texture image header (32 bytes) of a TEX1 block and marks it with "Z" at 0x19.
void Z3DSwapImageHeader(std::uint8_t* header);

// Converts a model or material-table image of `length` readable bytes in place when its magic is
// still "Z3D2" in file order; does nothing otherwise (already converted, or no model file).
void Z3DSwapFileInPlace(void* image, std::uint32_t length);

// Reads of host-order values at any alignment.
std::uint16_t Z3DRead16(const void* p);
std::uint32_t Z3DRead32(const void* p);
