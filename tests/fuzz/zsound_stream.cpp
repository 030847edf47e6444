// Fuzz target: stream files: the header read against the file's size, then every read block of
// the data decoded into the player's rings, with the loop restart the reader makes.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Zsound/ZSIStreamFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::freopen("/dev/null", "w", stdout);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x40000) return 0;
  const std::vector<std::uint8_t> file(data, data + size);
  ZSIStreamHeader header{};
  if (!readStreamHeader(file.empty() ? nullptr : file.data(), static_cast<std::uint32_t>(size),
                        static_cast<std::uint32_t>(size), &header)) {
    return 0;
  }
  static std::vector<std::int16_t> left(kStreamRingSamples), right(kStreamRingSamples);
  static std::vector<std::int16_t> decodeLeft(2 * kStreamBlockSamples), decodeRight(2 * kStreamBlockSamples);
  ZSIStreamRings rings{left.data(), right.data(), decodeLeft.data(), decodeRight.data(), 0, 0, {}, 0, 0};
  streamRingsReset(&rings);
  const std::uint32_t block = header.mFormat == kStreamFormatPcm16 ? kStreamPcmRead : kStreamAdpcmRead;
  std::vector<std::uint8_t> read(block);
  std::uint32_t offset = kStreamHeaderSize;
  std::uint32_t left_bytes = header.mDataSize;
  bool restarted = false;
  for (int reads = 0; reads < 64; ++reads) {
    if (left_bytes == 0) {
      if (header.mLoop == 0 || restarted) break;
      const std::uint32_t skipped = header.mLoopStart / kStreamGroupSamples * kStreamGroupBytes;
      rings.mLoopRestart = 1;
      offset = kStreamHeaderSize + skipped;
      left_bytes = header.mDataSize - skipped;
      restarted = true;
    }
    const std::uint32_t n = left_bytes < block ? (left_bytes + 31u) & ~31u : block;
    // Bytes past the file read as zero, as the disc layer gives them.
    for (std::uint32_t i = 0; i < n; ++i) read[i] = std::uint64_t{offset} + i < size ? file[offset + i] : 0;
    streamDecodeBlock(&rings, read.data(), n, header);
    offset += n;
    left_bytes = left_bytes > n ? left_bytes - n : 0;
  }
  return rings.mFillBlock < kStreamRingBlocks && rings.mFillPosition < kStreamBlockSamples ? 0 : 1;
}
