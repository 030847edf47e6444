// Frame-buffer copies that the CPU reads: which copies are read back, the tiled texture layouts
// their texels are written in, and the per-destination records that decide whether a result is
// stored, kept out (stale, superseded, black over existing data) or forgotten after the CPU wrote
// the destination itself. Pure logic over byte views: the readback engine feeds it GPU results and
// console memory, the tests feed it synthetic texels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace port::efb {

// KVR_PORT_COPY_READBACK: 0 none, 1 R8 colour copies and depth copies, 2 every colour copy too.
int copy_readback_mode(const char* value);
// Whether a copy of the GX copy format is read back in the mode.
bool wants_copy_readback(int mode, std::uint32_t format);
inline bool is_depth_copy_format(std::uint32_t format) { return (format & 0x10) != 0; }

struct TileLayout {
  std::uint32_t width = 4;
  std::uint32_t height = 4;
  std::uint32_t bytes = 32;
};
TileLayout tile_layout(std::uint32_t format);
// Bytes of a width x height image of the format in whole blocks.
std::uint32_t tiled_size(std::uint32_t format, std::uint32_t width, std::uint32_t height);
// Writes row-major RGBA texels (width x height x 4 bytes) into `out` (tiled_size bytes) in the
// format's tiled layout; block texels outside the image are zero.
void write_tiled(std::uint32_t format, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                 std::uint8_t* out);
// A depth result's texels as colour: red = depth bits 23-16, green 15-8, blue 7-0, alpha 0xFF.
void depth_texels_to_rgba(std::uint8_t* texels, std::size_t count);

// FNV-1a in 8-byte little-endian words, then the remaining bytes.
std::uint64_t destination_hash(const std::uint8_t* bytes, std::size_t size);

// Where in the snapshot a copy reads: origin and step in snapshot texels per destination texel, and
// how many taps per axis are averaged.
struct CopySampling {
  float originX = 0.0f;
  float originY = 0.0f;
  float stepX = 1.0f;
  float stepY = 1.0f;
  std::uint32_t taps = 1;
};
struct CopyRect {
  std::uint32_t left = 0;
  std::uint32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
CopySampling copy_sampling(std::uint32_t snapshotWidth, std::uint32_t snapshotHeight, std::uint32_t logicalWidth,
                           std::uint32_t logicalHeight, const CopyRect& source, std::uint32_t destWidth,
                           std::uint32_t destHeight, bool depth);

struct CopyRecord {
  std::uintptr_t destination = 0;
  std::uint32_t lastCopyFrame = 0;
  std::uint64_t storedRequest = 0;
  std::uint32_t storedSize = 0;
  std::uint64_t storedHash = 0;
  std::uint64_t resetId = 0;
};

struct CopyResult {
  std::uintptr_t destination = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t format = 0;
  std::uint64_t requestId = 0;
  std::uint32_t requestFrame = 0;
  // Copy frames the result was held back on purpose (replays); the store window grows by as many.
  std::uint32_t heldFrames = 0;
  std::vector<std::uint8_t> texels;  // row-major RGBA, depth results as stored 24-bit values
};

enum class StoreOutcome : std::uint8_t {
  Stored,
  Dropped,     // stale, superseded, requested before an overwrite, or short
  KeptMemory,  // a black first result over memory that holds data: the GPU copy is dropped too
};

struct StoreInfo {
  std::uint32_t size = 0;          // S
  std::uint32_t memoryNonZero = 0;  // M, first stores only
  bool firstStore = false;
  bool hasContent = false;  // a texel with red, green or blue
  std::uint32_t redTexels = 0;
  std::uint64_t hash = 0;
  std::uint32_t depthMin = 0;
  std::uint32_t depthMax = 0;
};

// Console memory of `size` bytes at a console address; nullptr when it is not mapped.
using MemoryView = std::function<std::uint8_t*(std::uintptr_t address, std::uint32_t size)>;

class CopyBook {
 public:
  static constexpr std::uint32_t kStoreWindow = 2;   // copy frames after the last copy
  static constexpr std::uint32_t kForgetAfter = 9;  // copy frames without a copy

  // A copy to the destination at copy frame `frame`; a new record ignores results up to
  // `requestCounter`.
  const CopyRecord& note_copy(std::uintptr_t destination, std::uint32_t frame, std::uint64_t requestCounter);
  // Destinations whose stored bytes the CPU has changed; their records forget the stored result
  // and ignore results requested up to `requestCounter`.
  std::vector<std::uintptr_t> take_overwrites(const MemoryView& memory, std::uint64_t requestCounter);
  // Stores a result into memory when its record accepts it. Depth texels are turned into colour
  // in place first.
  StoreOutcome store(CopyResult& result, std::uint32_t frame, const MemoryView& memory, StoreInfo& info);
  // Forgets destinations not copied for kForgetAfter copy frames.
  void expire(std::uint32_t frame);

  const CopyRecord* find(std::uintptr_t destination) const;
  std::size_t size() const { return mRecords.size(); }
  void clear() { mRecords.clear(); }

 private:
  std::map<std::uintptr_t, CopyRecord> mRecords;
};

}  // namespace port::efb
