// Movie audio decoder: one frame of 4-bit ADPCM (8-byte groups of a header and 14 nibbles, with a
// big-endian frame header of two channels' coefficients and histories) into 16-bit PCM.
#include "port/console/thp/thp_decode.h"
#include "port/disc/endian.h"

namespace {

// The cast after the OR makes the value signed: bytes FF FE give 0xFFFE, which becomes -2.
std::int16_t load16s(const std::uint8_t* p) { return static_cast<std::int16_t>((p[0] << 8) | p[1]); }

}  // namespace

// Ends at the last nibble used, so a partial group counts only the bytes it reaches: 1 sample
// takes 2 bytes, 14 take 8, and 15 take 10 (a full group, a new header and one data byte).
std::uint32_t THPAudioChannelBytes(std::uint32_t count) {
  if (count == 0) return 0;
  const std::uint32_t last = count - 1;
  return 8 * (last / 14) + 2 + (last % 14) / 2;
}

void THPAudioDecodeChannel(std::int16_t* output, std::uint32_t stride, const std::uint8_t* data,
                           std::uint32_t count, const std::int16_t* coefficients, std::int16_t history1,
                           std::int16_t history2) {
  // 64-bit because two coefficient-history products of up to 2^30 each, plus the scaled nibble,
  // can pass the 32-bit range.
  std::int64_t h1 = history1;
  std::int64_t h2 = history2;
  std::int64_t c0 = 0;
  std::int64_t c1 = 0;
  std::int32_t scale = 0;
  std::uint32_t position = 0;  // nibble position within the data, group headers included
  for (std::uint32_t i = 0; i < count; ++i) {
    // True at nibbles 0, 16, 32 and so on. Skipping the header's two nibbles leaves 14 for samples
    // before the next header.
    if ((position & 15) == 0) {
      const std::uint8_t header = data[position >> 1];
      const std::uint32_t pair = (header >> 4) & 7;
      c0 = coefficients[2 * pair];
      c1 = coefficients[2 * pair + 1];
      scale = header & 15;
      position += 2;
    }
    const std::uint8_t byte = data[position >> 1];
    std::int32_t nibble = (position & 1) == 0 ? byte >> 4 : byte & 15;
    if (nibble >= 8) nibble -= 16;
    ++position;
    // Coefficients carry 11 fraction bits, so 2048 means 1.0; adding 1024 before the shift rounds
    // to nearest. With zero histories, nibble 3 at scale 0 gives 7168 >> 11 = 3.
    const std::int64_t t = static_cast<std::int64_t>(nibble) * (std::int64_t(1) << scale) * 2048 + c0 * h1 + c1 * h2 + 1024;
    std::int64_t sample = t >> 11;
    if (sample > 32767) sample = 32767;
    if (sample < -32768) sample = -32768;
    output[stride * i] = static_cast<std::int16_t>(sample);
    // The clamped sample is what feeds the prediction, so moving the clamp would change every
    // later sample of a frame that clips.
    h2 = h1;
    h1 = sample;
  }
}

std::uint32_t THPAudioDecode(std::int16_t* output, std::uint32_t capacity, const void* frame,
                             std::uint32_t size, std::int32_t layout) {
  if (output == nullptr || frame == nullptr || size < kTHPAudioHeaderBytes) return 0;
  const auto* f = static_cast<const std::uint8_t*>(frame);
  const std::uint32_t offset = port::disc::load_be32(f);
  std::uint32_t count = port::disc::load_be32(f + 4);
  if (count > capacity) count = capacity;
  std::int16_t coefficients[2][16];
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 16; ++i) coefficients[c][i] = load16s(f + 8 + 32 * c + 2 * i);
  }
  // `offset` counts from the end of the header, as `available` does. It is compared with
  // `available` first, so the subtraction in the next test cannot wrap.
  const std::uint32_t available = size - kTHPAudioHeaderBytes;
  const std::uint32_t needed = THPAudioChannelBytes(count);
  // The first channel's data ends where the second's begins.
  if (offset != 0 && (offset > available || needed > offset || needed > available - offset)) return 0;
  if (needed > available) return 0;

  const std::uint8_t* first = f + kTHPAudioHeaderBytes;
  // The first channel in the data goes to the upper block or the odd slots, the second to the
  // lower block or the even ones. The block distance is the cut `count`, not the header's.
  std::int16_t* firstOut = layout == 1 ? output + count : output + 1;
  std::int16_t* secondOut = output;
  const std::uint32_t stride = layout == 1 ? 1 : 2;
  THPAudioDecodeChannel(firstOut, stride, first, count, coefficients[0], load16s(f + 72), load16s(f + 74));
  if (offset != 0) {
    THPAudioDecodeChannel(secondOut, stride, first + offset, count, coefficients[1], load16s(f + 76), load16s(f + 78));
  } else {
    // A zero offset marks a single channel, copied so that both output channels are always filled.
    for (std::uint32_t i = 0; i < count; ++i) secondOut[stride * i] = firstOut[stride * i];
  }
  return count;
}
