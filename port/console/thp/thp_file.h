// THP movie files: the header, the component records and the layout of one frame, each checked
// against the size of the file or frame that holds it. Big-endian throughout.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::uint32_t kTHPVersion = 0x00011000;
inline constexpr std::uint32_t kTHPHeaderBytes = 64;  // read; the first 48 are used
inline constexpr std::uint32_t kTHPMaxComponents = 16;
inline constexpr std::uint8_t kTHPVideoComponent = 0;
inline constexpr std::uint8_t kTHPAudioComponent = 1;

struct THPHeader {
  std::uint32_t version;
  std::uint32_t maxFrameSize;     // the read-buffer size
  std::uint32_t maxAudioSamples;  // per frame and channel
  float frameRate;
  std::uint32_t numFrames;
  std::uint32_t firstFrameSize;
  std::uint32_t frameDataSize;    // all frames together
  std::uint32_t componentInfoOffset;
  std::uint32_t offsetTableOffset;  // 0: none
  std::uint32_t firstFrameOffset;
  std::uint32_t lastFrameOffset;
};

// The 12-byte and 16-byte records the game reads.
struct THPVideoInfo {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t videoType;
};
struct THPAudioInfo {
  std::uint32_t channels;
  std::uint32_t frequency;
  std::uint32_t samples;
  std::uint32_t tracks;
};

struct THPMovieInfo {
  THPHeader header;
  std::uint32_t componentCount;
  std::uint8_t kinds[kTHPMaxComponents];
  THPVideoInfo video;
  THPAudioInfo audio;
  bool hasAudio;
};

// Reads `length` bytes at `offset` of the movie file into `buffer`; false when the read fails.
using THPReadFunction = bool (*)(void* context, void* buffer, std::uint32_t length, std::uint32_t offset);

// Reads the header and the component records of a file of `fileLength` bytes and checks every
// field the player relies on against the file. False with `error` saying what is wrong (a sentence
// naming the value and its limit); `info` is then unspecified.
bool THPReadMovieInfo(THPReadFunction read, void* context, std::uint32_t fileLength, THPMovieInfo& info,
                      std::string& error);

// Rounds up to a multiple of 32.
inline std::uint64_t THPRound32(std::uint64_t n) { return (n + 31) & ~std::uint64_t(31); }
// Plane sizes of the player's texture sets: Y, and U or V (tiled, see THPPlaneBytes).
std::uint64_t THPLumaBytes(const THPVideoInfo& video);
std::uint64_t THPChromaBytes(const THPVideoInfo& video);
// Bytes of work memory the movie needs; THPReadMovieInfo has checked that both layouts fit 32 bits.
std::uint64_t THPWorkBytes(const THPMovieInfo& info, bool onMemory);

// One frame's fields: the size of the next frame and each component's data. An audio component
// holds one audio frame of `size` bytes per track.
struct THPFrameParts {
  std::uint32_t nextSize;
  const std::uint8_t* data[kTHPMaxComponents];
  std::uint32_t size[kTHPMaxComponents];
};
inline constexpr std::uint32_t kTHPFrameHeadBytes = 8;  // next and previous frame sizes

// Splits a frame of `size` bytes; false with `error` set when its component sizes run past it.
bool THPSplitFrame(const std::uint8_t* frame, std::uint32_t size, const THPMovieInfo& info, THPFrameParts& parts,
                   std::string& error);
