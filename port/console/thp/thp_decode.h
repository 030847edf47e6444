// The movie decoders: motion-JPEG frames into tiled Y, U and V planes, and 4-bit ADPCM movie audio
// into 16-bit PCM. Both are pure functions of their inputs (the frame decoder keeps its tables in
// thread-local storage), so any thread may call them.
#pragma once

#include <cstdint>

// Results of THPDecodeFrame.
enum : std::uint32_t {
  kTHPDecodeOk = 0,
  kTHPDecodeBadData = 3,        // empty, truncated or malformed data, bad table, missing table
  kTHPDecodeBadPrecision = 10,  // sample precision other than 8 bits
  kTHPDecodeBadMarker = 11,     // a marker the frame format does not use
  kTHPDecodeBadComponents = 12, // component count other than 3
  kTHPDecodeBadTableSelect = 15,
  kTHPDecodeBadSampling = 19,   // sampling other than 2x2, 1x1, 1x1
  kTHPDecodeBadBlock = 20,      // undecodable Huffman code or coefficient run
  kTHPDecodeBadSize = 21,       // picture size differs from the expected one or does not fit the planes
  kTHPDecodeNullPointer = 25,
};

// The caller's planes and their capacities in bytes. Y holds a picture of w x h, U and V of
// (w/2) x (h/2), each in tiles of 8 x 4 bytes (see THPPlaneBytes).
struct THPPlanes {
  std::uint8_t* y;
  std::uint8_t* u;
  std::uint8_t* v;
  std::uint32_t yBytes;
  std::uint32_t uvBytes;
};

// Bytes a tiled plane of width x height occupies: ceil(w/8)*8 * ceil(h/4)*4 (64-bit, since the
// sizes come from outside data).
std::uint64_t THPPlaneBytes(std::uint32_t width, std::uint32_t height);
// Byte offset of pixel (x, y) in a tiled plane of the given width.
inline std::uint32_t THPTiledOffset(std::uint32_t planeWidth, std::uint32_t x, std::uint32_t y) {
  const std::uint32_t tilesPerRow = (planeWidth + 7) / 8;
  return ((x >> 3) + tilesPerRow * (y >> 2)) * 32 + (y & 3) * 8 + (x & 7);
}

// Decodes one frame. An expected width or height of 0 is not compared; the picture must in any
// case fit the planes, else 21. On failure the planes keep the blocks already stored.
std::uint32_t THPDecodeFrame(const void* data, std::uint32_t size, const THPPlanes& planes,
                             std::uint32_t expectedWidth, std::uint32_t expectedHeight);

// Inverse DCT of 64 dequantised coefficients (natural order) into 64 samples, row-major.
void THPInverseDCT(const float* coefficients, std::uint8_t* samples);
// Stores an 8x8 block at pixel (x, y) of a tiled plane, clipped to the plane.
void THPStoreBlockTiled(std::uint8_t* plane, std::uint32_t planeWidth, std::uint32_t planeHeight,
                        std::uint32_t x, std::uint32_t y, const std::uint8_t* block);

// Audio frame header size; the channel data follows it.
inline constexpr std::uint32_t kTHPAudioHeaderBytes = 80;

// Decodes one audio frame of `size` bytes into `output`, which holds `capacity` samples per channel
// (2 * capacity values). Layout 1 writes the two channels as consecutive blocks (the second starts
// `count` samples after the first); any other value interleaves pairs. The header's sample count is
// cut to `capacity`. Returns the samples per channel written; 0 (and nothing written) for a null
// pointer or a frame whose header or channel data does not fit in `size`.
std::uint32_t THPAudioDecode(std::int16_t* output, std::uint32_t capacity, const void* frame,
                             std::uint32_t size, std::int32_t layout);
// Decodes `count` samples of one channel, sample i to output[stride * i]. The caller has checked
// that `data` holds THPAudioChannelBytes(count) bytes. `coefficients` holds 8 pairs (c0, c1).
void THPAudioDecodeChannel(std::int16_t* output, std::uint32_t stride, const std::uint8_t* data,
                           std::uint32_t count, const std::int16_t* coefficients, std::int16_t history1,
                           std::int16_t history2);
// Bytes of channel data that `count` samples occupy (8-byte groups of a header and 14 nibbles).
std::uint32_t THPAudioChannelBytes(std::uint32_t count);
