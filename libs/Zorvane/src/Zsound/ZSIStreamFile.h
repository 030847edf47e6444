// Stream files: the 32-byte big-endian header and the 4-bit ADPCM (or 16-bit PCM) blocks decoded
// into the player's two rings. Every read is bounded by the sizes given. No console dependency:
// the fuzz target uses these directly.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kStreamHeaderSize = 32;
inline constexpr std::uint32_t kStreamFrameBytes = 18;
inline constexpr std::uint32_t kStreamGroupBytes = 144;
inline constexpr std::uint32_t kStreamGroupSamples = 128;
inline constexpr std::uint32_t kStreamAdpcmRead = 5760;
inline constexpr std::uint32_t kStreamPcmRead = 20480;
inline constexpr std::uint32_t kStreamRingBlocks = 12;
inline constexpr std::uint32_t kStreamBlockSamples = 5120;
inline constexpr std::uint32_t kStreamRingSamples = kStreamRingBlocks * kStreamBlockSamples;
inline constexpr std::uint16_t kStreamFormatPcm16 = 2;
inline constexpr std::uint16_t kStreamFormatAdpcm4 = 4;

struct ZSIStreamHeader {
  std::uint32_t mDataSize;
  std::uint32_t mSampleCount;
  std::uint16_t mRate;
  std::uint16_t mFormat;
  std::uint32_t mLoop;
  std::uint32_t mLoopStart;
};

// Reads the header; false with a report when its format, rate or loop start cannot play, or when
// the data it claims runs past a file of `fileSize` bytes (0: not known).
bool readStreamHeader(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t fileSize, ZSIStreamHeader* out);

// The player's rings and the decoder's state.
struct ZSIStreamRings {
  std::int16_t* mLeft;   // kStreamRingSamples each
  std::int16_t* mRight;
  std::int16_t* mDecodeLeft;  // kStreamBlockSamples * 2 each
  std::int16_t* mDecodeRight;
  std::uint32_t mFillBlock;     // 0..11
  std::uint32_t mFillPosition;  // 0..5119
  std::int16_t mHistory[2][2];  // per channel: previous sample, the one before
  std::uint8_t mLoopRestart;
  std::uint32_t mDecoded;  // samples per channel so far
};

void streamRingsReset(ZSIStreamRings* rings);
// Decodes one read block of `size` bytes into the rings from the fill position on; with the
// loop-restart byte set it starts (loopStart / 16 mod 8) frames into the block. The samples per
// channel copied.
std::uint32_t streamDecodeBlock(ZSIStreamRings* rings, const std::uint8_t* block, std::uint32_t size,
                                const ZSIStreamHeader& header);
// One 18-byte frame: 16 samples for each channel.
void streamDecodeFrame(const std::uint8_t* frame, std::int16_t history[2][2], std::int16_t* left, std::int16_t* right);
