// ROM font answers: the header, blank glyphs and the encoding of the build region this program
// was linked with (KVR_TEST_FONT_ENCODING).
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "port/console/osheap/os_font.h"

namespace {

TEST(OSFont, EncodingFollowsTheBuildRegion) { EXPECT_EQ(OSFontEncoding(), KVR_TEST_FONT_ENCODING); }

TEST(OSFont, HeaderValuesAndZeroesElsewhere) {
  const struct {
    int offset;
    std::uint16_t value;
  } fields[] = {
      {2, 32},  {4, 255}, {6, 32},  {8, 18},  {10, 6},  {12, 12}, {14, 24},
      {16, 24}, {18, 24}, {26, 21}, {28, 21}, {30, 512}, {32, 512},
  };
  // Eight guard bytes follow the header, and the 0xAA fill means a zero found later was written by
  // the call, not left over.
  unsigned char header[kOSFontHeaderSize + 8];
  std::memset(header, 0xAA, sizeof header);
  ASSERT_EQ(OSFontSetupHeader(header), 1);
  unsigned char expected[kOSFontHeaderSize + 8] = {};
  // Values are compared as stored in host byte order: on a little-endian machine {4, 255} expects
  // FF at byte 4 and 00 at byte 5.
  for (const auto& f : fields) std::memcpy(expected + f.offset, &f.value, 2);
  std::memset(expected + kOSFontHeaderSize, 0xAA, 8);  // nothing past the 48 bytes
  for (int i = 0; i < kOSFontHeaderSize + 8; ++i) {
    EXPECT_EQ(header[i], expected[i]) << "byte " << i;
  }
  EXPECT_EQ(OSFontSetupHeader(nullptr), 0);
}

TEST(OSFont, GlyphsAreBlankAndTwelveWide) {
  const char* text = "Ab";
  int width = 0;
  EXPECT_EQ(OSFontGlyphData(text, &width), text + 1);
  EXPECT_EQ(width, 12);
  // The string's end yields the same pointer, so a caller's loop must stop on the terminator
  // itself; a null width is accepted too.
  EXPECT_EQ(OSFontGlyphData(text + 2, nullptr), text + 2) << "the terminator is not passed";

  void* image = nullptr;
  // Starting from -1 proves that the zeros checked below are written by the call.
  int x = -1, y = -1;
  // Clears the 12 left by the earlier call, which would otherwise satisfy the check.
  width = 0;
  EXPECT_EQ(OSFontGetGlyph(text + 1, &image, &x, &y, &width), text + 2);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(width, 12);
  ASSERT_NE(image, nullptr);
  const auto* sheet = static_cast<const unsigned char*>(image);
  int nonZero = 0;
  // Counting gives one failure with a total instead of up to 131072 separate ones.
  for (int i = 0; i < kOSFontSheetSize; ++i) nonZero += sheet[i] != 0;
  EXPECT_EQ(nonZero, 0) << "blank sheet of " << kOSFontSheetSize << " bytes";
  EXPECT_EQ(kOSFontSheetSize, 131072);
  EXPECT_EQ(OSFontGetGlyph(text, nullptr, nullptr, nullptr, nullptr), text + 1);
}

}  // namespace
