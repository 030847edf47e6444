// Stream file headers and the block decoder.
#include "Zsound/ZSIStreamFile.h"
#include "port/disc/endian.h"

#include <cstdio>
#include <cstring>

namespace {

// Predictor weights for the previous sample and the one before it, in units of 1/2048: {4096,
// -2048} is twice the last sample minus the one before, a straight-line continuation.
constexpr std::int16_t kCoefficients[16][2] = {
    {0, 0},        {2048, 0},     {0, 2048},     {1024, 1024},  {4096, -2048}, {3584, -1536},
    {3072, -1024}, {4608, -2560}, {4200, -2248}, {4800, -2300}, {5120, -3072}, {2048, -2048},
    {1024, -1024}, {-1024, 1024}, {-1024, 0},    {-2048, 0}};

// Reads nine bytes: a header (low nibble picks the weights, high nibble the shift), then 16 signed
// nibbles, high half first. With header 0x31, a previous sample of 100 and nibble 0xF (-1), the
// result is 100 - 1 * 8 = 92.
void DecodeChannel(const std::uint8_t* at, std::int16_t history[2], std::int16_t* out) {
  const std::uint8_t header = at[0];
  const std::int32_t c1 = kCoefficients[header & 0xF][0];
  const std::int32_t c2 = kCoefficients[header & 0xF][1];
  const std::uint32_t shift = header >> 4;
  for (std::uint32_t k = 0; k < 16; ++k) {
    const std::uint8_t byte = at[1 + k / 2];
    std::int32_t nibble = (k & 1) == 0 ? byte >> 4 : byte & 0xF;
    if (nibble >= 8) nibble -= 16;
    // The shift rounds towards minus infinity, so -3072 gives -2 where a division would give -1;
    // each sample feeds the next, so such a difference would carry on.
    const std::int32_t predicted = (c1 * history[0] + c2 * history[1]) >> 11;
    // Kept to 16 bits by wrapping, as the console's decoder does.
    const auto sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(predicted + nibble * (1 << shift)));
    history[1] = history[0];
    history[0] = sample;
    out[k] = sample;
  }
}

}  // namespace

// Only a short buffer, an unknown format or a zero rate fails, leaving the output untouched. An
// overlong data size or a bad ADPCM loop start is corrected in the result, which still returns
// true.
bool readStreamHeader(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t fileSize, ZSIStreamHeader* out) {
  if (bytes == nullptr || size < kStreamHeaderSize) {
    std::printf("stream: a header needs %u bytes, %u given\n", kStreamHeaderSize, size);
    return false;
  }
  ZSIStreamHeader h{port::disc::load_be32(bytes), port::disc::load_be32(bytes + 4), port::disc::load_be16(bytes + 8), port::disc::load_be16(bytes + 10), port::disc::load_be32(bytes + 16), port::disc::load_be32(bytes + 20)};
  if (h.mFormat != kStreamFormatPcm16 && h.mFormat != kStreamFormatAdpcm4) {
    std::printf("stream: format %u is neither 2 (16-bit PCM) nor 4 (4-bit ADPCM)\n", h.mFormat);
    return false;
  }
  if (h.mRate == 0) {
    std::printf("stream: the sample rate is 0\n");
    return false;
  }
  if (fileSize != 0) {
    const std::uint32_t room = fileSize > kStreamHeaderSize ? fileSize - kStreamHeaderSize : 0;
    if (h.mDataSize > room) {
      std::printf("stream: %u bytes of data claimed, the file holds %u after its header; %u kept\n", h.mDataSize, room,
                  room);
      h.mDataSize = room;
    }
  }
  // Tested after the size is cut to the file. Start 1000 lies in group 7, at byte 1008, so the
  // data must be longer than that; the 64-bit product cannot wrap.
  if (h.mLoop != 0 && h.mFormat == kStreamFormatAdpcm4 &&
      std::uint64_t{h.mLoopStart} / kStreamGroupSamples * kStreamGroupBytes >= h.mDataSize) {
    std::printf("stream: loop start %u lies past the %u bytes of data; the stream does not loop\n", h.mLoopStart,
                h.mDataSize);
    h.mLoop = 0;
  }
  *out = h;
  return true;
}

// Clears positions and predictor history but keeps the buffer pointers and the old samples.
void streamRingsReset(ZSIStreamRings* rings) {
  rings->mFillBlock = 0;
  rings->mFillPosition = 0;
  std::memset(rings->mHistory, 0, sizeof rings->mHistory);
  rings->mLoopRestart = 0;
  rings->mDecoded = 0;
}

void streamDecodeFrame(const std::uint8_t* frame, std::int16_t history[2][2], std::int16_t* left, std::int16_t* right) {
  DecodeChannel(frame, history[0], left);
  DecodeChannel(frame + 9, history[1], right);
}

// History carries over between calls, so blocks must arrive in stream order.
std::uint32_t streamDecodeBlock(ZSIStreamRings* r, const std::uint8_t* block, std::uint32_t size,
                                const ZSIStreamHeader& header) {
  std::uint32_t samples = 0;
  if (header.mFormat == kStreamFormatAdpcm4) {
    std::uint32_t skip = 0;
    if (r->mLoopRestart != 0) {
      r->mLoopRestart = 0;
      // A loop start of 1000 is frame 62, the seventh of its group, so 6 * 18 = 108 bytes are
      // skipped.
      skip = (header.mLoopStart / 16 % 8) * kStreamFrameBytes;
    }
    const std::uint32_t bytes = size > skip ? size - skip : 0;
    const std::uint32_t frames = (bytes < kStreamAdpcmRead - skip ? bytes : kStreamAdpcmRead - skip) / kStreamFrameBytes;
    for (std::uint32_t f = 0; f < frames; ++f) {
      streamDecodeFrame(block + skip + f * kStreamFrameBytes, r->mHistory, r->mDecodeLeft + 16 * f, r->mDecodeRight + 16 * f);
    }
    samples = frames * 16;
  } else {
    const std::uint32_t count = (size < kStreamPcmRead ? size : kStreamPcmRead) / 4;
    for (std::uint32_t k = 0; k < count; ++k) {
      r->mDecodeLeft[k] = static_cast<std::int16_t>(port::disc::load_be16(block + 4 * k));
      r->mDecodeRight[k] = static_cast<std::int16_t>(port::disc::load_be16(block + 4 * k + 2));
    }
    samples = count;
  }
  // After a skipped start a block yields fewer than 5120 samples, so later ones straddle ring
  // blocks; hence the wrap is checked per sample.
  for (std::uint32_t k = 0; k < samples; ++k) {
    const std::uint32_t at = r->mFillBlock * kStreamBlockSamples + r->mFillPosition;
    r->mLeft[at] = r->mDecodeLeft[k];
    r->mRight[at] = r->mDecodeRight[k];
    if (++r->mFillPosition == kStreamBlockSamples) {
      r->mFillPosition = 0;
      r->mFillBlock = (r->mFillBlock + 1) % kStreamRingBlocks;
    }
  }
  r->mDecoded += samples;
  return samples;
}
