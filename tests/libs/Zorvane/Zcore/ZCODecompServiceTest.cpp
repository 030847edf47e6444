// Yaz0 and Yay0 decoding: round trips through the fixture encoder, limits, skips and refused streams.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Zcore/ZCODecompService.h"
#include "tools/fixtures/archive/compression.h"
#include "tools/fixtures/archive/sample_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the Yaz0 and Yay0 decoders against streams packed by the fixture encoders and against
// streams built byte by byte. A format value selects both the encoder and the matching decoder, so
// most tests run the same body for the two formats. Output buffers are mostly prefilled with the
// guard byte and larger than the expected output, so a write outside the allowed range shows up as
// a changed guard. Refused streams are checked by a fragment of their error text as well as by the
// failed result.
constexpr uint8_t kGuard = 0xCD;

enum class Format { kYaz0, kYay0 };

const char* nameOf(Format f) {
  return f == Format::kYaz0 ? "Yaz0" : "Yay0";
}

Bytes encode(Format f, const Bytes& data) {
  return f == Format::kYaz0 ? kvr::fixtures::encodeYaz0(data) : kvr::fixtures::encodeYay0(data);
}

// Outcome of one decoder call, with the error text copied into a string so that it outlives the
// local error object.
struct Decoded {
  bool ok;
  uint32_t written;
  std::string error;
};

// Both decoders share one signature, so a function pointer picks between them. The size of dst is
// not passed on: the caller must make it large enough for the smaller of limit and the decoded
// length, plus skip leading bytes for Yay0.
Decoded decodeInto(Format f, const Bytes& src, Bytes& dst, uint32_t limit, uint32_t skip) {
  // Value initialisation zeroes the count, so a failure message that prints it has a defined value
  // even if the decoder leaves it alone.
  Decoded d{};
  ZCOErrorText error;
  auto decoder = f == Format::kYaz0 ? &ZCODecompService::decodeSZS : &ZCODecompService::decodeSZP;
  d.ok = decoder(src.data(), uint32_t(src.size()), dst.data(), limit, skip, &d.written, &error);
  d.error = error.text();
  return d;
}

Bytes randomBytes(size_t n, uint32_t seed) {
  return kvr::fixtures::randomData(n, seed);
}
Bytes mixedBytes(size_t n, uint32_t seed) {
  return kvr::fixtures::mixedData(n, seed);
}

struct Sample {
  const char* name;
  Bytes data;
};

std::vector<Sample> samples() {
  return {
      {"empty", {}},
      {"one byte", {0x42}},
      {"random", randomBytes(20000, 1)},
      {"repetitive", mixedBytes(60000, 2)},
      {"long run", Bytes(100000, 'a')},
      {"period 3",
       [] {
         Bytes b;
         for (int i = 0; i < 3000; ++i)
           b.push_back(uint8_t("xyz"[i % 3]));
         return b;
       }()},
  };
}

// Returns an empty string when the ranges match, so a comparison with "" reports one byte instead
// of dumping thousands. With n = 0 neither pointer is read, which lets the empty sample pass its
// data pointer.
std::string firstDifference(const uint8_t* expected, const uint8_t* actual, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (expected[i] != actual[i])
      return "byte " + std::to_string(i) + ": expected " + std::to_string(expected[i]) + ", actual " +
             std::to_string(actual[i]);
  return {};
}

TEST(ZCODecompService, RoundTripsThroughTheEncoder) {
  for (Format f : {Format::kYaz0, Format::kYay0})
    for (const Sample& s : samples()) {
      SCOPED_TRACE(std::string(nameOf(f)) + " " + s.name);
      Bytes packed = encode(f, s.data);
      // An assertion that stops the test, because the output buffer below is sized from the same
      // length the header has to announce.
      ASSERT_EQ(ZCODecompService::decodedLength(packed.data(), uint32_t(packed.size())), s.data.size());
      Bytes out(s.data.size() + 64, kGuard);
      // The limit is far above any sample, so the length in the header is what has to end the
      // decoding.
      Decoded d = decodeInto(f, packed, out, 0xFFFFFFFF, 0);
      ASSERT_TRUE(d.ok) << d.error;
      EXPECT_EQ(d.written, s.data.size());
      EXPECT_EQ(firstDifference(s.data.data(), out.data(), s.data.size()), "");
      EXPECT_EQ(Bytes(out.begin() + s.data.size(), out.end()), Bytes(64, kGuard)) << "wrote past the end";
    }
}

// The encoder must really compress: runs become distance-1 references of 273 bytes.
TEST(ZCODecompService, EncoderUsesLongReferences) {
  for (Format f : {Format::kYaz0, Format::kYay0}) {
    SCOPED_TRACE(nameOf(f));
    // 100000 bytes need about 367 references of three bytes, some 1100 bytes plus flags and
    // header. With references of at most 18 bytes it would take over 5500 of them, at two bytes
    // each, and miss the bound by far.
    EXPECT_LT(encode(f, Bytes(100000, 'a')).size(), 1600u);
  }
  // 'a', then 273 at distance 1 (three-byte form 00 00 FF), then the remaining 26 (00 00 08).
  Bytes packed = kvr::fixtures::encodeYaz0(Bytes(300, 'a'));
  // 0x012C is 300. The group byte 0x80 marks one literal followed by references, and the third
  // byte of a long reference is its length minus 0x12: 0xFF gives 273 and 0x08 gives 26, so 1 +
  // 273 + 26 = 300.
  Bytes expected = {'Y', 'a', 'z', '0', 0,    0,   0x01, 0x2C, 0,    0,    0,    0,
                    0,   0,   0,   0,   0x80, 'a', 0x00, 0x00, 0xFF, 0x00, 0x00, 0x08};
  EXPECT_EQ(packed, expected);
}

TEST(ZCODecompService, WritesExactlyTheOutputLimit) {
  const Bytes data = mixedBytes(9000, 3);
  const uint32_t size = uint32_t(data.size());
  for (Format f : {Format::kYaz0, Format::kYay0}) {
    Bytes packed = encode(f, data);
    // The small limits can fall inside a reference, which must then be cut short. The last three
    // values lie just below, at and above the decoded length.
    for (uint32_t limit : {0u, 1u, 17u, 273u, 1000u, size - 1, size, size + 100}) {
      SCOPED_TRACE(std::string(nameOf(f)) + " limit " + std::to_string(limit));
      Bytes out(size + 64, kGuard);
      Decoded d = decodeInto(f, packed, out, limit, 0);
      ASSERT_TRUE(d.ok) << d.error;
      // Reaching the limit counts as success, and a limit above the decoded length has no effect:
      // size + 100 still yields size bytes.
      uint32_t expected = limit < size ? limit : size;
      EXPECT_EQ(d.written, expected);
      EXPECT_EQ(firstDifference(data.data(), out.data(), expected), "");
      EXPECT_EQ(Bytes(out.begin() + expected, out.end()), Bytes(out.size() - expected, kGuard))
          << "bytes beyond the limit were written";
    }
  }
}

// Yaz0 puts decoded byte skip + i at dst[i]; Yay0 leaves the first `skip` bytes of dst untouched.
// Back-references into skipped bytes must still copy the right ones.
TEST(ZCODecompService, SkipDropsTheFirstDecodedBytes) {
  const Bytes data = mixedBytes(12000, 4);
  const uint32_t size = uint32_t(data.size());
  struct Case {
    uint32_t skip;
    uint32_t limit;
  };
  // 4096 is the farthest distance a reference can express, so skips of 4095 and 4096 sit at the
  // edge of its reach. A skip of size - 1 leaves one byte, and a skip of the full size is accepted
  // and writes nothing.
  const Case cases[] = {{100, 200},  {1, 0xFFFFFFFF},        {4095, 5000},      {4096, 0xFFFFFFFF},
                        {7000, 300}, {size - 1, 0xFFFFFFFF}, {size, 0xFFFFFFFF}};
  for (Format f : {Format::kYaz0, Format::kYay0}) {
    Bytes packed = encode(f, data);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(nameOf(f)) + " skip " + std::to_string(c.skip) + " limit " +
                   std::to_string(c.limit));
      // The limit counts bytes after the skip. With 12000 bytes, skip 7000 leaves 5000 and limit
      // 300 cuts that to 300. The subtraction cannot wrap because no case skips more than size.
      uint32_t count = size - c.skip < c.limit ? size - c.skip : c.limit;
      uint32_t at = f == Format::kYaz0 ? 0 : c.skip;  // where the first written byte lands
      Bytes out(size + 64, kGuard);
      Decoded d = decodeInto(f, packed, out, c.limit, c.skip);
      ASSERT_TRUE(d.ok) << d.error;
      EXPECT_EQ(d.written, count);
      EXPECT_EQ(firstDifference(data.data() + c.skip, out.data() + at, count), "");
      EXPECT_EQ(Bytes(out.begin(), out.begin() + at), Bytes(at, kGuard)) << "skipped place was written";
      EXPECT_EQ(Bytes(out.begin() + at + count, out.end()), Bytes(out.size() - at - count, kGuard));
    }
  }
}

TEST(ZCODecompService, SkipBeyondTheLengthIsRefused) {
  const Bytes data = randomBytes(500, 5);
  for (Format f : {Format::kYaz0, Format::kYay0}) {
    SCOPED_TRACE(nameOf(f));
    Bytes out(600, kGuard);
    // 501 is one more than the decoded length, the smallest skip that must be refused; 0x1F5 and
    // 0x1F4 in the message are 501 and 500.
    Decoded d = decodeInto(f, encode(f, data), out, 0xFFFFFFFF, 501);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.error.find("skip 0x1F5 is larger than the decompressed length 0x1F4"), std::string::npos)
        << d.error;
    // The refusal has to come before the first byte is written.
    EXPECT_EQ(out, Bytes(600, kGuard));
  }
}

// Hand-made streams for what the encoder never writes.
Bytes yaz0(uint32_t size, std::initializer_list<uint8_t> stream) {
  // The 16-byte header holds the magic, the decoded size in big-endian order and eight zero bytes.
  // The size is taken as given and not checked against the stream, which lets callers declare more
  // than the stream delivers.
  Bytes b = {'Y',
             'a',
             'z',
             '0',
             uint8_t(size >> 24),
             uint8_t(size >> 16),
             uint8_t(size >> 8),
             uint8_t(size),
             0,
             0,
             0,
             0,
             0,
             0,
             0,
             0};
  b.insert(b.end(), stream);
  return b;
}

// Yay0 with its three streams laid out one after the other.
Bytes yay0(uint32_t size, std::initializer_list<uint32_t> masks, std::initializer_list<uint16_t> links,
           const Bytes& bytes) {
  // Masks start right after the 16-byte header, four bytes each, then links at two bytes each,
  // then the byte table. One mask and one link give offsets 20 and 22.
  uint32_t linkOffset = 16 + 4 * uint32_t(masks.size());
  uint32_t byteOffset = linkOffset + 2 * uint32_t(links.size());
  Bytes b = {'Y', 'a', 'y', '0'};
  // The header fields are written most significant byte first, in the order size, link offset,
  // byte offset.
  for (uint32_t v : {size, linkOffset, byteOffset})
    for (int s = 24; s >= 0; s -= 8)
      b.push_back(uint8_t(v >> s));
  for (uint32_t m : masks)
    for (int s = 24; s >= 0; s -= 8)
      b.push_back(uint8_t(m >> s));
  for (uint16_t l : links)
    b.insert(b.end(), {uint8_t(l >> 8), uint8_t(l)});
  b.insert(b.end(), bytes.begin(), bytes.end());
  return b;
}

TEST(ZCODecompService, ShortDistancesRepeatAndReferencesStopAtTheEnd) {
  struct Case {
    const char* name;
    Format format;
    Bytes stream;
    Bytes expected;
  };
  // In a two-byte reference the top nibble plus 2 is the length and the low 12 bits plus 1 the
  // distance: 0x30 0x01 means length 5, distance 2. A top nibble of 0 takes the length from one
  // more byte, plus 0x12, which Yay0 reads from its byte table.
  const Case cases[] = {
      // 'x' then distance 1, length 18 (three-byte form with 0).
      {"Yaz0 distance 1 length 18", Format::kYaz0, yaz0(19, {0x80, 'x', 0x00, 0x00, 0x00}), Bytes(19, 'x')},
      // "ab" then distance 2, length 5.
      {"Yaz0 distance 2", Format::kYaz0, yaz0(7, {0xC0, 'a', 'b', 0x30, 0x01}),
       Bytes{'a', 'b', 'a', 'b', 'a', 'b', 'a'}},
      // 'q' then distance 1, length 17, cut at the decompressed length of 5.
      {"Yaz0 reference past the end", Format::kYaz0, yaz0(5, {0x80, 'q', 0xF0, 0x00}), Bytes(5, 'q')},
      {"Yay0 distance 1 length 18", Format::kYay0, yay0(19, {0x80000000}, {0x0000}, {'x', 0x00}),
       Bytes(19, 'x')},
      {"Yay0 reference past the end", Format::kYay0, yay0(5, {0x80000000}, {0xF000}, {'q'}), Bytes(5, 'q')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out(c.expected.size() + 32, kGuard);
    Decoded d = decodeInto(c.format, c.stream, out, 0xFFFFFFFF, 0);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + c.expected.size()), c.expected);
    // References that run past the declared length must be cut there and still succeed, so the 32
    // guard bytes stay intact.
    EXPECT_EQ(Bytes(out.begin() + c.expected.size(), out.end()), Bytes(32, kGuard));
  }
}

TEST(ZCODecompService, MalformedStreamsFail) {
  Bytes truncatedYaz0 = kvr::fixtures::encodeYaz0(mixedBytes(3000, 6));
  // Five bytes off the end leave the header and its declared length whole, so the decoder starts
  // normally and runs out of input later.
  truncatedYaz0.resize(truncatedYaz0.size() - 5);
  Bytes truncatedYay0 = kvr::fixtures::encodeYay0(mixedBytes(3000, 6));
  truncatedYay0.resize(truncatedYay0.size() - 5);
  struct Case {
    const char* name;
    Format format;
    Bytes stream;
    uint32_t skip;
    const char* message;
  };
  // Offsets in the messages count from the start of the data, header included. The missing literal
  // is at 16 + 1 group byte + 1 literal = 0x12. One Yay0 mask covers 32 of the 40 bytes, so the
  // next mask is wanted at 16 + 4 = 0x14. Reference positions count decoded bytes, so a skip of 2
  // does not change them.
  const Case cases[] = {
      {"Yaz0 reference at position 0", Format::kYaz0, yaz0(4, {0x00, 0x10, 0x00}), 0,
       "back-reference at decoded position 0x0 reaches 0x1 bytes back"},
      {"Yaz0 reference 5 back at position 4", Format::kYaz0, yaz0(9, {0xF0, 1, 2, 3, 4, 0x30, 0x04}), 0,
       "back-reference at decoded position 0x4 reaches 0x5 bytes back"},
      {"Yaz0 reference before the start with a skip", Format::kYaz0, yaz0(9, {0xF0, 1, 2, 3, 4, 0x30, 0x04}),
       2, "back-reference at decoded position 0x4 reaches 0x5 bytes back"},
      {"Yaz0 header cut", Format::kYaz0, Bytes{'Y', 'a', 'z', '0', 0, 0, 0, 4}, 0,
       "Yaz0 data of 0x8 bytes is shorter than its 16-byte header"},
      {"Yaz0 other magic", Format::kYaz0, yay0(1, {0x80000000}, {}, {'x'}), 0, "not \"Yaz0\""},
      {"Yaz0 stream cut", Format::kYaz0, truncatedYaz0, 0, "Yaz0 stream ends at input offset"},
      {"Yaz0 stream cut with a skip", Format::kYaz0, truncatedYaz0, 10, "Yaz0 stream ends at input offset"},
      {"Yaz0 no group byte", Format::kYaz0, yaz0(1, {}), 0, "Yaz0 stream ends at input offset 0x10 of 0x10"},
      {"Yaz0 literal missing", Format::kYaz0, yaz0(2, {0xC0, 'a'}), 0, "ends at input offset 0x12"},
      {"Yaz0 three-byte reference cut", Format::kYaz0, yaz0(30, {0x80, 'a', 0x00, 0x00}), 0,
       "ends at input offset"},
      {"Yay0 reference at position 0", Format::kYay0, yay0(4, {0x00000000}, {0x1000}, {}), 0,
       "back-reference at decoded position 0x0 reaches 0x1 bytes back"},
      {"Yay0 link table outside", Format::kYay0,
       Bytes{'Y', 'a', 'y', '0', 0, 0, 0, 1, 0, 0, 0x10, 0, 0, 0, 0, 0x10, 0x80, 0, 0, 0}, 0,
       "link table offset 0x1000 or byte table offset 0x10 lies outside the data"},
      {"Yay0 masks run out", Format::kYay0, yay0(40, {0xFFFFFFFF}, {}, Bytes(40, 'm')), 0,
       "Yay0 mask stream ends at input offset 0x14"},
      {"Yay0 links run out", Format::kYay0, yay0(10, {0x80000000}, {}, {'a'}), 0, "Yay0 link table ends"},
      {"Yay0 bytes run out", Format::kYay0, yay0(10, {0xC0000000}, {}, {'a'}), 0, "Yay0 byte table ends"},
      {"Yay0 stream cut", Format::kYay0, truncatedYay0, 0, "Yay0 byte table ends"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Larger than any length declared in the cases, so a stream that decodes by mistake fails the
    // check and does not overrun the buffer.
    Bytes out(4096, kGuard);
    Decoded d = decodeInto(c.format, c.stream, out, 0xFFFFFFFF, c.skip);
    EXPECT_FALSE(d.ok) << "decoded " << d.written << " bytes";
    EXPECT_NE(d.error.find(c.message), std::string::npos)
        << "expected \"" << c.message << "\" in: " << d.error;
  }
}

TEST(ZCODecompService, DetectsTheFormatByItsMagic) {
  struct Case {
    const char* bytes;
    uint32_t length;
    int32_t expected;
  };
  // The near misses differ from a magic in one character at each of the four places. The last case
  // has the right text but a length of 3, too short to hold a magic.
  const Case cases[] = {
      {"Yay0", 4, ZCO_COMPRESSION_YAY0},
      {"Yaz0", 4, ZCO_COMPRESSION_YAZ0},
      {"Yaz1", 4, 0},
      {"Yazz", 4, 0},
      {"Yaa0", 4, 0},
      {"yaz0", 4, 0},
      {"YAz0", 4, 0},
      {"RARC", 4, 0},
      {"Yaz0", 3, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZCODecompService::detectFormat(c.bytes, c.length), c.expected)
        << "\"" << std::string(c.bytes, 4) << "\" of " << c.length << " bytes";
}

TEST(ZCODecompService, DecodeDispatchesAndRefusesOtherData) {
  const Bytes data = mixedBytes(2000, 7);
  for (Format f : {Format::kYaz0, Format::kYay0}) {
    SCOPED_TRACE(nameOf(f));
    Bytes packed = encode(f, data);
    Bytes out(data.size());
    uint32_t written = 0;
    // The output has no spare room here, and the error argument is null, which callers may pass
    // when they don't want the text.
    ASSERT_TRUE(ZCODecompService::decode(packed.data(), uint32_t(packed.size()), out.data(), 0xFFFFFFFF, 0,
                                         &written, nullptr));
    EXPECT_EQ(written, data.size());
    EXPECT_EQ(out, data);
  }
  Bytes plain(64, 'p');
  Bytes out(64, kGuard);
  // Starts at a value no correct call returns, so the check for 0 proves that a refused call
  // resets the count.
  uint32_t written = 99;
  ZCOErrorText error;
  EXPECT_FALSE(ZCODecompService::decode(plain.data(), 64, out.data(), 64, 0, &written, &error));
  EXPECT_EQ(written, 0u);
  EXPECT_STREQ(error.text(), "Data of 0x40 bytes begins with neither \"Yaz0\" nor \"Yay0\".");
  EXPECT_EQ(out, Bytes(64, kGuard));
}

}  // namespace
