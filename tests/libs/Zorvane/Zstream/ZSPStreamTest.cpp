// Memory streams: short reads and the sticky error bit, seeks and clamping, stored strings into
// bounded buffers, peek and alignment, and the output side.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Zstream/ZSPStream.h"

namespace {

// Exercises the memory streams, and the string and skip code of the general input stream, over
// small byte arrays. Input tests mostly use bytes that equal their own index, or a string behind
// its stored length, and then check the returned count, the position and the error bit together. A
// short transfer sets that bit and a seek clears it, so the order of calls within a test matters.
std::vector<std::uint8_t> counting(int n) {
  std::vector<std::uint8_t> bytes(n);
  for (int i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// A stored string: big-endian length, then the bytes.
std::vector<std::uint8_t> stored(const std::string& text) {
  std::vector<std::uint8_t> bytes(text.size() + 2);
  // The high byte goes first: 300 is 0x012C and is stored as 0x01, 0x2C. Two bytes limit the text
  // to 65535 characters.
  bytes[0] = static_cast<std::uint8_t>(text.size() >> 8);
  bytes[1] = static_cast<std::uint8_t>(text.size());
  std::memcpy(bytes.data() + 2, text.data(), text.size());
  return bytes;
}

TEST(ZSPMemoryInputStreamTest, ShortReadSetsTheStickyErrorBit) {
  const auto bytes = counting(10);
  ZSPMemoryInputStream s(bytes.data(), 10);
  s.seek(8, kZSPSeekStart);
  std::uint8_t out[8];
  // The fill value does not occur among the source bytes 0 to 9, so an untouched output byte can
  // be told from a delivered one.
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(s.read(out, 4), 2);
  EXPECT_EQ(out[0], 8);
  EXPECT_EQ(out[1], 9);
  EXPECT_EQ(out[2], 0xEE) << "nothing written past what was delivered";
  EXPECT_TRUE(s.hasError());
  EXPECT_EQ(s.remaining(), 0);
  EXPECT_EQ(s.read(out, 1), 0);
  s.seek(0, kZSPSeekStart);
  EXPECT_FALSE(s.hasError()) << "only seek clears it";
  // All ten bytes are available again after the seek, so the zero is due to the negative count.
  EXPECT_EQ(s.readRaw(out, -3), 0);
}

TEST(ZSPMemoryInputStreamTest, SeekOriginsAndClamping) {
  const auto bytes = counting(10);
  struct Case {
    std::int32_t from, offset;
    int origin;
    std::int32_t position, moved;
  } cases[] = {
      {0, 3, kZSPSeekEnd, 7, 7},       {6, -5, kZSPSeekStart, 0, -6}, {4, 100, kZSPSeekCurrent, 10, 6},
      {4, -100, kZSPSeekCurrent, 0, -4}, {4, -3, kZSPSeekEnd, 10, 6},   {4, 2, 7, 4, 0},
      {4, 10, kZSPSeekEnd, 0, -4},
  };
  // Offsets from the end are subtracted: 3 gives 10 - 3 = 7, while -3 gives 13 and clamps to 10.
  // The result is the signed distance after clamping, so from 4 that last case returns 6. Origin 7
  // matches no known origin and leaves the position at 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from " << c.from << " seekRaw(" << c.offset << ", " << c.origin << ")");
    ZSPMemoryInputStream s(bytes.data(), 10);
    s.seekRaw(c.from, kZSPSeekStart);
    EXPECT_EQ(s.seekRaw(c.offset, c.origin), c.moved);
    EXPECT_EQ(s.position(), c.position);
  }
}

TEST(ZSPMemoryInputStreamTest, SkipPeekAndAlign) {
  const auto bytes = counting(10);
  ZSPMemoryInputStream s(bytes.data(), 10);
  std::uint8_t out[4];
  s.seek(2, kZSPSeekStart);
  EXPECT_EQ(s.peek(out, 3), 3);
  EXPECT_EQ(s.position(), 2);
  EXPECT_EQ(out[0], 2);
  // The result is the number of bytes passed over to reach the next multiple: 2 to 4 gives 2, a
  // position already on a multiple gives 0, and 5 to 8 gives 3.
  EXPECT_EQ(s.alignTo(4), 2);
  EXPECT_EQ(s.position(), 4);
  EXPECT_EQ(s.alignTo(4), 0);
  s.seek(5, kZSPSeekStart);
  EXPECT_EQ(s.alignTo(4), 3);
  EXPECT_EQ(s.position(), 8);
  EXPECT_FALSE(s.hasError());
  // The next multiple of 16 after 8 lies beyond the ten bytes, so the move ends at 10 after two
  // bytes and counts as short.
  EXPECT_EQ(s.alignTo(16), 2) << "short move to the end";
  EXPECT_TRUE(s.hasError());
  // This seek also clears the error bit, so the skip has to set it anew: only three of the five
  // bytes are left.
  s.seek(7, kZSPSeekStart);
  EXPECT_EQ(s.skip(5), 3);
  EXPECT_TRUE(s.hasError());
  EXPECT_EQ(s.peek(out, 1), 0) << "nothing left to peek";
}

TEST(ZSPInputStreamTest, StoredStringsIntoBoundedBuffers) {
  struct Case {
    std::string text;
    std::uint32_t capacity;
    std::string expected;
  } cases[] = {
      {"abcdefghijklmnopqrst", 8, "abcdefg"},  // cut to capacity - 1, the rest skipped
      {"abcdefg", 8, "abcdefg"},
      {"abcdefgh", 8, "abcdefg"},
      {"", 4, ""},
      {"abc", 1, ""},
      {std::string(300, 'q'), 70000, std::string(300, 'q')},  // large buffers compare in full width
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text.size() << " bytes into " << c.capacity);
    auto bytes = stored(c.text);
    // The extra byte stands behind the string, so a reader that takes one byte too many, or stops
    // where the text was cut, ends at the wrong position.
    bytes.push_back(0x5A);
    ZSPMemoryInputStream s(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    // One element more than the capacity passed to readString; the last '#' shows whether the
    // terminator stayed inside the bounds.
    std::vector<char> buffer(c.capacity + 1, '#');
    EXPECT_EQ(s.readString(buffer.data(), c.capacity), buffer.data());
    EXPECT_EQ(std::string(buffer.data()), c.expected);
    EXPECT_EQ(buffer[c.capacity], '#') << "nothing written past the capacity";
    EXPECT_FALSE(s.hasError());
    EXPECT_EQ(s.position(), static_cast<std::int32_t>(bytes.size() - 1)) << "behind the whole string";
  }
}

TEST(ZSPInputStreamTest, TruncatedStoredStrings) {
  // Only one of the two length bytes exists. The result is null, yet the buffer is still
  // terminated, so a caller that ignores the result reads an empty string.
  const std::uint8_t halfLength[] = {0x00};
  ZSPMemoryInputStream a(halfLength, 1);
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(a.readString(buffer, 8), nullptr);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_TRUE(a.hasError());

  // The length promises five bytes and two follow. What arrived is kept and terminated, and only
  // the error bit tells that the string is incomplete.
  const std::uint8_t shortBody[] = {0x00, 0x05, 'a', 'b'};
  ZSPMemoryInputStream b(shortBody, 4);
  EXPECT_EQ(b.readString(buffer, 8), buffer);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_TRUE(b.hasError());

  ZSPMemoryInputStream c(shortBody, 4);
  char* text = c.readStringNew();
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "ab");
  EXPECT_TRUE(c.hasError());
  delete[] text;

  // With capacity 0 there is no room even for the terminator, so nothing may be written.
  char untouched = '#';
  ZSPMemoryInputStream d(shortBody, 4);
  EXPECT_EQ(d.readString(&untouched, 0), nullptr);
  EXPECT_EQ(untouched, '#');
}

TEST(ZSPInputStreamTest, StoredStringIntoNewBuffer) {
  const auto empty = stored("");
  ZSPMemoryInputStream s(empty.data(), 2);
  // An empty string still gets a buffer of its own, which the caller releases with delete[] like
  // any other.
  char* text = s.readStringNew();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text[0], '\0');
  EXPECT_FALSE(s.hasError());
  delete[] text;
  const auto word = stored("kvr");
  ZSPMemoryInputStream w(word.data(), static_cast<std::int32_t>(word.size()));
  text = w.readStringNew();
  EXPECT_STREQ(text, "kvr");
  delete[] text;
}

// A stream that cannot seek: skips go byte by byte.
class CountingStream : public ZSPInputStream {
public:
  explicit CountingStream(std::int32_t left) : mLeft(left) {}
  std::int32_t remaining() const override { return mLeft; }
  std::int32_t readRaw(void* destination, std::int32_t count) override {
    const std::int32_t n = count < mLeft ? count : mLeft;
    // Leaves before the memset, where a negative count would turn into a huge size.
    if (n <= 0) return 0;
    std::memset(destination, 0x11, static_cast<std::size_t>(n));
    mLeft -= n;
    return n;
  }
  std::int32_t mLeft;
};

TEST(ZSPInputStreamTest, SkipWithoutSeeking) {
  CountingStream s(5);
  EXPECT_EQ(s.skip(3), 3);
  EXPECT_FALSE(s.hasError());
  EXPECT_EQ(s.skip(3), 2);
  EXPECT_TRUE(s.hasError());
}

TEST(ZSPMemoryOutputStreamTest, WritesFillsAndSeeks) {
  std::uint8_t buffer[8];
  std::memset(buffer, 0, sizeof buffer);
  // The stream is told of six of the eight bytes, so the last two show any write past its length.
  // After four written bytes, a fill of five has room for two.
  ZSPMemoryOutputStream s(buffer, 6);
  const std::uint8_t data[] = {1, 2, 3, 4};
  EXPECT_EQ(s.write(data, 4), 4);
  EXPECT_EQ(s.fill(5, 0xAA), 2);
  EXPECT_TRUE(s.hasError());
  EXPECT_EQ(buffer[5], 0xAA);
  EXPECT_EQ(buffer[6], 0) << "nothing past the stream's length";
  EXPECT_EQ(s.remaining(), 0);
  // Two back from the end of six is position 4, which again leaves room for only two of the four
  // bytes.
  s.seek(2, kZSPSeekEnd);
  EXPECT_FALSE(s.hasError());
  EXPECT_EQ(s.position(), 4);
  EXPECT_EQ(s.write(data, 4), 2);
  EXPECT_TRUE(s.hasError());
  EXPECT_EQ(buffer[4], 1);
  EXPECT_EQ(buffer[5], 2);
  // A stream constructed without a buffer has length zero: it accepts no bytes, and a seek cannot
  // move it.
  ZSPMemoryOutputStream none;
  EXPECT_EQ(none.write(data, 1), 0);
  EXPECT_EQ(none.seekRaw(3, kZSPSeekStart), 0);
}

}  // namespace
