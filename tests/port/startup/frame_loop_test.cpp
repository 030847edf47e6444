// The frame loop's test switches (shot list, display dumps) and the window screenshot's BMP.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "port/retrace.h"
#include "port/window_shot.h"

namespace {

TEST(FrameLoopSwitches, ShotListEndsAtItsFirstWord) {
  const struct {
    const char* list;
    std::uint32_t n;
    bool in;
  } cases[] = {{"10,20,word,30", 10, true}, {"10,20,word,30", 20, true}, {"10,20,word,30", 30, false},
               {"10,20,word,30", 11, false}, {"", 0, false},             {"5", 5, true}};
  for (const auto& c : cases) EXPECT_EQ(c.in, port::in_shot_list(c.list, c.n)) << c.list << " at " << c.n;
}

TEST(FrameLoopSwitches, DisplayDumpsCountFromTheirFrameOrFromPlay) {
  const struct {
    const char* text;
    std::uint32_t n;
    std::uint32_t play_began;
    std::int32_t count;
  } cases[] = {
      {"+5:3", 105, 100, 3},  {"+5:3", 104, 100, -1}, {"+5:3", 5, 0, -1},  {"+5:3", 5, 0, -1},
      {"+5", 105, 100, 10},   {"12", 12, 0, 10},      {"12", 12, 40, 10}, {"7:2", 7, 0, 2},
      {"7:2", 8, 0, -1},      {"word", 0, 0, -1},     {"+word", 100, 100, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.count, port::display_dump_count(c.text, c.n, c.play_began))
        << c.text << " at frame " << c.n << ", play began at " << c.play_began;
  }
}

TEST(WindowShot, BmpIsBottomUpBgrWithPaddedRows) {
  // 2 x 2 pixels, rows 12 bytes apart: top red, green; bottom blue, white (as RGBA).
  const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 9, 9, 9, 9,
                               0, 0, 255, 255, 255, 255, 255, 255, 9, 9, 9, 9};
  std::string bmp;
  ASSERT_TRUE(port::bmp_from_pixels(rgba, 2, 2, 12, 0x12, bmp));
  ASSERT_EQ(54u + 2 * 8, bmp.size());
  EXPECT_EQ("BM", bmp.substr(0, 2));
  const std::string pixels = bmp.substr(54);
  // Bottom row first, blue then white, two bytes of padding; then red, green.
  EXPECT_EQ(std::string("\xff\x00\x00\xff\xff\xff\x00\x00\x00\x00\xff\x00\xff\x00\x00\x00", 16), pixels);
  // BGRA holds the same picture with red and blue swapped in memory.
  const std::uint8_t bgra[] = {0, 0, 255, 255, 0, 255, 0, 255, 9, 9, 9, 9,
                               255, 0, 0, 255, 255, 255, 255, 255, 9, 9, 9, 9};
  std::string same;
  ASSERT_TRUE(port::bmp_from_pixels(bgra, 2, 2, 12, 0x17, same));
  EXPECT_EQ(bmp, same);
  EXPECT_FALSE(port::bmp_from_pixels(rgba, 2, 2, 12, 0x1A, same)) << "10-bit pixels are not written as 8-bit";
  EXPECT_TRUE(same.empty());
  EXPECT_FALSE(port::bmp_from_pixels(rgba, 4, 2, 12, 0x12, same)) << "rows shorter than the width";
}

}  // namespace
