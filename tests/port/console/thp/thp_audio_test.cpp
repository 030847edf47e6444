// The ADPCM decoder: channel placement, group headers, saturation and the bounds on the output
// buffer and the frame's data.
#include <gtest/gtest.h>

#include <vector>

#include "port/console/thp/thp_decode.h"
#include "tools/fixtures/thp/thp_fixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the low 16 bits of v, high byte first. A negative value keeps its two's complement form,
// so -2 becomes FF FE. The caller must keep at + 1 inside the buffer, since nothing here checks
// it.
void put16(Bytes& f, std::size_t at, std::int32_t v) {
  f[at] = std::uint8_t(v >> 8);
  f[at + 1] = std::uint8_t(v);
}
void put32(Bytes& f, std::size_t at, std::uint32_t v) {
  put16(f, at, std::int32_t(v >> 16));
  put16(f, at + 2, std::int32_t(v & 0xFFFF));
}

// A frame header with the given count and second-channel offset, coefficient pair p of channel c
// set to (c0, c1), histories h1/h2, followed by `data`.
struct FrameBuilder {
  // The header starts as zeros, so a test sets only the fields it needs. Untouched pairs are (0,
  // 0) and predict nothing, and untouched histories are 0.
  Bytes f = Bytes(kTHPAudioHeaderBytes, 0);
  FrameBuilder& count(std::uint32_t n) {
    put32(f, 4, n);
    return *this;
  }
  FrameBuilder& offset(std::uint32_t n) {
    put32(f, 0, n);
    return *this;
  }
  // A channel's eight pairs take 32 bytes, starting at byte 8 for channel 0 and byte 40 for
  // channel 1. Pair 3 of channel 1 therefore sits at 8 + 32 + 12 = 52.
  FrameBuilder& pair(int channel, int p, std::int16_t c0, std::int16_t c1) {
    put16(f, 8 + 32 * channel + 4 * p, c0);
    put16(f, 10 + 32 * channel + 4 * p, c1);
    return *this;
  }
  FrameBuilder& history(int channel, std::int16_t h1, std::int16_t h2) {
    put16(f, 72 + 4 * channel, h1);
    put16(f, 74 + 4 * channel, h2);
    return *this;
  }
  // Appends to the end, while the other setters write at fixed header offsets, so the order of the
  // calls in a chain does not matter.
  FrameBuilder& data(const Bytes& d) {
    f.insert(f.end(), d.begin(), d.end());
    return *this;
  }
};

// The capacity counts sample pairs, so `out` must hold twice that many values.
std::uint32_t decode(std::vector<std::int16_t>& out, std::uint32_t capacity, const Bytes& frame, int layout = 0) {
  return THPAudioDecode(out.data(), capacity, frame.data(), std::uint32_t(frame.size()), layout);
}

TEST(THPAudioDecode, OneChannelFillsBothPositionsTwoChannelsSwapIntoPairs) {
  fixtures::thp::AdpcmChannelState state[2];
  std::vector<std::int16_t> a(30), b(30);
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The ramps are 2000 apart at i = 0 and move further apart from there. With a tolerance of 256
    // below, swapped channels cannot pass for correct ones.
    a[i] = std::int16_t(i * 300);
    b[i] = std::int16_t(-2000 - std::int16_t(i) * 50);
  }
  const Bytes mono = fixtures::thp::encode_audio_frame({a}, state);
  std::vector<std::int16_t> out(60, 7);
  ASSERT_EQ(decode(out, 30, mono), 30u);
  for (std::size_t i = 0; i < 30; ++i) ASSERT_EQ(out[2 * i], out[2 * i + 1]) << i;

  fixtures::thp::AdpcmChannelState fresh[2];
  const Bytes stereo = fixtures::thp::encode_audio_frame({a, b}, fresh);
  std::vector<std::int16_t> pairs(60), blocks(60);
  ASSERT_EQ(decode(pairs, 30, stereo, 0), 30u);
  ASSERT_EQ(decode(blocks, 30, stereo, 1), 30u);
  for (std::size_t i = 0; i < 30; ++i) {
    // The first channel goes second in each pair and into the second block.
    EXPECT_NEAR(pairs[2 * i + 1], a[i], 256) << i;
    EXPECT_NEAR(pairs[2 * i], b[i], 256) << i;
    // Encoding is lossy, so the source is compared with a tolerance. The two layouts decode the
    // same bytes and must agree exactly.
    EXPECT_EQ(blocks[30 + i], pairs[2 * i + 1]) << i;
    EXPECT_EQ(blocks[i], pairs[2 * i]) << i;
  }
}

TEST(THPAudioDecode, SamplesFromTheFormula) {
  const struct {
    const char* name;
    std::uint8_t header;
    std::uint8_t nibbles;  // both nibbles of the first data byte
    std::int16_t c0, c1, h1, h2;
    // The expected value is (nibble * 2^scale * 2048 + c0 * h1 + c1 * h2 + 1024) >> 11, clamped to
    // 16 bits. For the pair 3 row that is (1024 * 1000 + 1024 * 3000 + 1024) >> 11 = 2000.
    std::int16_t first;
  } cases[] = {
      {"zero header, nibbles and history", 0x00, 0x00, 0, 0, 0, 0, 0},
      {"nibble 1, scale 2", 0x02, 0x10, 0, 0, 0, 0, 4},
      {"nibble -1, scale 0 rounds toward minus infinity", 0x00, 0xF0, 0, 0, 0, 0, -1},
      {"pair 3 predicts from both histories", 0x30, 0x00, 1024, 1024, 1000, 3000, 2000},
      {"nibble 7, scale 15, large history saturates high", 0x0F, 0x70, 2048, 0, 30000, 0, 32767},
      {"nibble 8 (-8), scale 15 saturates low", 0x0F, 0x80, 0, 0, 0, 0, -32768},
      {"bit 7 of the header is ignored", 0x8F, 0x80, 0, 0, 0, 0, -32768},
      // The added 1024 rounds the prediction to nearest: t = 1024 * h1 + 1024.
      {"half a step up rounds up", 0x00, 0x00, 1024, 0, 1, 0, 1},
      {"three halves round to two", 0x00, 0x00, 1024, 0, 3, 0, 2},
      {"half a step down rounds up to zero", 0x00, 0x00, 1024, 0, -1, 0, 0},
  };
  for (const auto& c : cases) {
    FrameBuilder b;
    // With a count of 1 only the high nibble of the second byte is decoded. The zeros fill out the
    // 8-byte group.
    b.count(1).history(0, c.h1, c.h2).data({c.header, c.nibbles, 0, 0, 0, 0, 0, 0});
    // All eight pairs get the same coefficients, so a row's result does not depend on which pair
    // its header selects.
    for (int p = 0; p < 8; ++p) b.pair(0, p, c.c0, c.c1);
    std::vector<std::int16_t> out(2, 99);
    ASSERT_EQ(decode(out, 1, b.f), 1u) << c.name;
    EXPECT_EQ(out[1], c.first) << c.name;
  }
}

TEST(THPAudioDecode, FifteenthSampleReadsTheSecondGroupHeader) {
  // Group 1: pair 0 (0, 0), scale 0, all nibbles 1. Group 2: pair 1 (2048, 0) with scale 4 and
  // first nibble 2: sample 14 = 2 * 16 + the previous sample (1).
  Bytes data = {0x00, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x14, 0x20};
  FrameBuilder b;
  b.count(15).pair(0, 1, 2048, 0).data(data);
  std::vector<std::int16_t> out(30);
  ASSERT_EQ(decode(out, 15, b.f), 15u);
  // Sample 13 is the last nibble of the first group: no prediction and scale 0 leave 1 * 2^0 = 1.
  EXPECT_EQ(out[2 * 13 + 1], 1);
  EXPECT_EQ(out[2 * 14 + 1], 33);
  // Fourteen samples take a header byte and seven data bytes. The fifteenth adds a second header
  // and one more data byte, giving 10.
  EXPECT_EQ(THPAudioChannelBytes(14), 8u);
  EXPECT_EQ(THPAudioChannelBytes(15), 10u);
}

TEST(THPAudioDecode, CountIsCutToTheCapacityAndDataMustHoldIt) {
  fixtures::thp::AdpcmChannelState state[2];
  const std::vector<std::int16_t> wave(40, 1234);
  const Bytes stereo = fixtures::thp::encode_audio_frame({wave, wave}, state);
  for (int layout : {0, 1}) {
    std::vector<std::int16_t> out(2 * 10 + 8, 0x5555);
    ASSERT_EQ(decode(out, 10, stereo, layout), 10u) << "layout " << layout;
    // Ten pairs fill 20 values in either layout, so the last eight must keep their fill value even
    // though the frame holds 40 samples.
    for (std::size_t i = 20; i < out.size(); ++i) EXPECT_EQ(out[i], 0x5555) << "layout " << layout << ", value " << i;
  }

  const std::uint32_t offset = THPAudioChannelBytes(40);
  const struct {
    const char* name;
    // FrameBuilder{stereo} starts from a copy of the encoded frame instead of a blank header, so
    // offset() changes that one field and leaves the rest valid.
    Bytes frame;
  } refused[] = {
      {"shorter than the header", Bytes(stereo.begin(), stereo.begin() + 79)},
      {"second channel cut short", Bytes(stereo.begin(), stereo.end() - 2)},
      {"second channel past the end", FrameBuilder{stereo}.offset(0x7FFFFFF0).f},
      {"first channel longer than the offset", FrameBuilder{stereo}.offset(offset - 1).f},
      {"one channel without its data", FrameBuilder{}.count(3).f},
  };
  for (const auto& c : refused) {
    std::vector<std::int16_t> out(80, 0x5555);
    EXPECT_EQ(decode(out, 40, c.frame), 0u) << c.name;
    // A refusal must come before the first write, so the whole buffer has to keep its fill value.
    EXPECT_EQ(out, std::vector<std::int16_t>(80, 0x5555)) << c.name << ": written";
  }
  std::vector<std::int16_t> out(2, 0x5555);
  EXPECT_EQ(THPAudioDecode(nullptr, 1, stereo.data(), std::uint32_t(stereo.size()), 0), 0u);
  // A length of 100 is more than the header needs, so this call tests the null pointer and not a
  // short frame.
  EXPECT_EQ(THPAudioDecode(out.data(), 1, nullptr, 100, 0), 0u);
  EXPECT_EQ(out, std::vector<std::int16_t>(2, 0x5555));
}

}  // namespace
