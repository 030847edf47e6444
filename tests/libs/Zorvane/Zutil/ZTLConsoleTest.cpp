// The frame print's pixels and built-in font, text consoles, the console manager and the report
// print.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Zutil/ZTLFramePrint.h"
#include "Zutil/ZTLReport.h"
#include "Zutil/ZTLTextConsole.h"

namespace {

// Checks text output at two levels: characters as pixels in a frame, and consoles as stored lines.
// The frame helper owns the pixels, has the frame print draw into them and compares whole cells
// with the built-in font. The console fixture builds consoles inside byte vectors that belong to
// each test, while the console manager keeps track of them by pointer. Tests therefore run each
// console's destructor by hand before its vector goes away.
class FrameBuffer {
public:
  // The stride is the width rounded up to a multiple of 16 pixels, so a width of 100 would give
  // 112, and each pixel takes two bytes. The print draws straight into the vector, which must not
  // be resized afterwards.
  FrameBuffer(std::uint16_t width, std::uint16_t height)
      : mWidth(width), mStride((width + 15) & ~15), mPixels(std::size_t{mStride} * height * 2, 0) {
    mPrint.setFrameBuffer(mPixels.data(), width, height);
  }
  std::uint16_t at(int x, int y) const {
    // Rows are a stride apart, not a width, and each pixel is stored high byte first.
    const std::size_t i = (std::size_t(y) * mStride + x) * 2;
    return static_cast<std::uint16_t>(mPixels[i] << 8 | mPixels[i + 1]);
  }
  ZTLFramePrint& print() { return mPrint; }

  // Whether the cell of `glyph` at text position (x, y) is drawn with scale (sx, sy).
  ::testing::AssertionResult hasGlyph(int x, int y, int glyph, int sx, int sy) const {
    for (int row = 0; row < 7; ++row)
      for (int column = 0; column < 6; ++column) {
        // Unset font pixels must show the background value, so a drawn glyph covers its whole cell
        // of 6 by 7.
        const std::uint16_t want =
            ZTLFramePrint::glyphPixel(glyph, column, row) ? ZTLFramePrint::kTextPixel : ZTLFramePrint::kBackgroundPixel;
        for (int dy = 0; dy < sy; ++dy)
          for (int dx = 0; dx < sx; ++dx) {
            // Positions are scaled together with the glyph: with scale 2, column 1 of a cell at x
            // 20 covers pixels 42 and 43.
            const int px = (x + column) * sx + dx, py = (y + row) * sy + dy;
            if (at(px, py) != want)
              return ::testing::AssertionFailure() << "glyph " << glyph << " pixel (" << px << ", " << py << ") is "
                                                   << std::hex << at(px, py) << ", not " << want;
          }
      }
    return ::testing::AssertionSuccess();
  }

private:
  std::uint16_t mWidth;
  std::uint32_t mStride;
  std::vector<std::uint8_t> mPixels;
  ZTLFramePrint mPrint;
};

TEST(ZTLFramePrint, HelloLineDrawsDoubledGlyphsOnAFullFrame) {
  FrameBuffer fb(640, 480);
  fb.print().print(20, 10, "HELLO %d", 123);
  const char* text = "HELLO 123";
  for (int i = 0; text[i] != 0; ++i) {
    const int glyph = ZTLFramePrint::glyphOf(static_cast<unsigned char>(text[i]));
    if (glyph == ZTLFramePrint::kBlank) {
      // A blank advances by six like other characters but leaves the frame untouched, not even
      // painting the background.
      EXPECT_EQ(fb.at((20 + 6 * i) * 2, 10 * 2), 0) << "a blank draws nothing";
      continue;
    }
    EXPECT_TRUE(fb.hasGlyph(20 + 6 * i, 10, glyph, 2, 2)) << "'" << text[i] << "'";
  }
  EXPECT_EQ(fb.at((20 + 6 * 9) * 2, 20), 0) << "nothing past the text";
}

TEST(ZTLFramePrint, SmallFrameAndWrapPastThreeHundredTen) {
  FrameBuffer fb(320, 240);
  // B at 306 is still drawn on the line; the next position, 312, is past 310. The wrap goes 8
  // down, from 10 to 18, whereas the line feed checked below goes 7 down and returns to the
  // starting x.
  fb.print().printText(300, 10, "ABC");
  EXPECT_TRUE(fb.hasGlyph(300, 10, ZTLFramePrint::glyphOf('A'), 1, 1));
  EXPECT_TRUE(fb.hasGlyph(306, 10, ZTLFramePrint::glyphOf('B'), 1, 1));
  EXPECT_TRUE(fb.hasGlyph(16, 18, ZTLFramePrint::glyphOf('C'), 1, 1)) << "x 312 wraps to 16, one line down";
  fb.print().printText(10, 100, "a\tb\nc");
  EXPECT_TRUE(fb.hasGlyph(10, 100, ZTLFramePrint::glyphOf('a'), 1, 1));
  // After 'a' x is 16 with a start of 10: (16 - 10 + 47) mod 48 is 5, and 16 - 5 + 48 is 59.
  EXPECT_TRUE(fb.hasGlyph(59, 100, ZTLFramePrint::glyphOf('b'), 1, 1)) << "x - ((x - start + 47) mod 48) + 48";
  EXPECT_TRUE(fb.hasGlyph(10, 107, ZTLFramePrint::glyphOf('c'), 1, 1));
  fb.print().eraseBox(0, 200, 4, 2);
  EXPECT_EQ(fb.at(3, 201), ZTLFramePrint::kErasedPixel);
  EXPECT_EQ(fb.at(4, 201), 0);
}

TEST(ZTLFramePrint, EveryPrintableCharacterHasItsOwnGlyph) {
  std::set<std::vector<bool>> shapes;
  for (int code = 0x21; code < 0x7F; ++code) {
    if (code == '`') continue;  // drawn as a blank
    const int glyph = ZTLFramePrint::glyphOf(static_cast<unsigned char>(code));
    ASSERT_GE(glyph, 0) << static_cast<char>(code);
    // The cell's 42 pixels serve as the key, so the set refuses a second character with the same
    // picture.
    std::vector<bool> shape;
    for (int row = 0; row < 7; ++row)
      for (int column = 0; column < 6; ++column) shape.push_back(ZTLFramePrint::glyphPixel(glyph, column, row));
    EXPECT_NE(std::count(shape.begin(), shape.end(), true), 0) << static_cast<char>(code);
    EXPECT_TRUE(shapes.insert(shape).second) << static_cast<char>(code) << " looks like another character";
    EXPECT_EQ(ZTLFramePrint::glyphOf(static_cast<unsigned char>(code | 0x80)), glyph) << "high codes use the low seven bits";
  }
  EXPECT_EQ(ZTLFramePrint::glyphOf(3), 122);
  EXPECT_EQ(ZTLFramePrint::glyphOf(' '), ZTLFramePrint::kBlank);
}

// Consoles built in blocks of the test's memory, with a fresh manager each test.
class ConsoleTest : public ::testing::Test {
protected:
  void SetUp() override {
    ZTLConsoleManager::create(nullptr);
    // The roles are set through static calls and not per console, so they are cleared here to keep
    // one test's choice out of the next.
    ZTLConsoleManager::setReportConsole(nullptr);
    ZTLConsoleManager::setWarnConsole(nullptr);
  }
  ZTLTextConsole* make(std::uint32_t columns, std::uint32_t lines, std::vector<std::uint8_t>& block) {
    // Each line needs two bytes more than its columns, so 3 lines of 10 take 36 bytes behind the
    // object. The 0xEE fill exposes fields the console fails to initialise. Assigning may move the
    // vector's memory, so a block must not be reused while its console lives.
    block.assign(sizeof(ZTLTextConsole) + lines * (columns + 2), 0xEE);
    return ZTLTextConsole::create(columns, block.data(), static_cast<std::uint32_t>(block.size()));
  }
  static std::vector<std::string> shown(const ZTLTextConsole& c) {
    std::vector<std::string> lines;
    // Walks the ring of lines from the view line. It ends at the visible count, on coming round to
    // the oldest line, or at a line not yet in use; the oldest line itself may be the first one
    // shown.
    for (std::uint32_t i = 0, line = c.mViewLine; i < c.mVisibleLines; ++i, line = (line + 1) % c.mLines) {
      if (i > 0 && line == static_cast<std::uint32_t>(c.mOldestLine)) break;
      if (!c.lineInUse(line)) break;
      lines.push_back(c.lineText(line));
    }
    return lines;
  }
};

TEST_F(ConsoleTest, ThreeLinesKeepTheNewestText) {
  std::vector<std::uint8_t> block;
  ZTLTextConsole* console = make(10, 3, block);
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->mLines, 3u);
  // L4 and L5 take the places of L1 and L2, so the oldest line moves on to L3.
  console->write("L1\nL2\nL3\nL4\nL5");
  EXPECT_EQ(shown(*console), (std::vector<std::string>{"L3", "L4", "L5"}));
  EXPECT_EQ(console->mOldestLine, console->mViewLine);
  // The line feed alone opens a new empty line, which costs the oldest one, L3.
  console->write("\n");
  EXPECT_EQ(shown(*console), (std::vector<std::string>{"L4", "L5", ""}));
  console->scroll(-5);
  EXPECT_EQ(console->viewOffset(), 0u) << "nothing older is left";
  console->~ZTLTextConsole();
}

TEST_F(ConsoleTest, TabsLongLinesAndNoOverwrite) {
  std::vector<std::uint8_t> block;
  ZTLTextConsole* console = make(10, 4, block);
  // The tab pads to column 8, so seven spaces follow the 'a'.
  console->print("a\tb");
  EXPECT_STREQ(console->lineText(0), "a       b");
  console->write("\n0123456789ABC");
  EXPECT_STREQ(console->lineText(1), "0123456789") << "a full line wraps";
  EXPECT_STREQ(console->lineText(2), "ABC");
  console->mNoOverwrite = true;
  console->write("\nxyz\nmore");
  EXPECT_STREQ(console->lineText(3), "") << "writing stops once the next line would be the oldest";
  EXPECT_STREQ(console->lineText(0), "a       b");
  console->~ZTLTextConsole();
}

TEST_F(ConsoleTest, ReportPrintGoesToTheReportConsoleOnly) {
  std::vector<std::uint8_t> block;
  ZTLTextConsole* console = make(20, 3, block);
  // The count is that of the formatted text, six characters and the line feed, even when no
  // console takes it.
  EXPECT_EQ(ZTLReportPrintf("lost %d\n", 1), 7);
  EXPECT_STREQ(console->lineText(0), "") << "without a report console the text is dropped";
  ZTLConsoleManager::setReportConsole(console);
  ZTLReportPrintf("kept %d", 2);
  EXPECT_STREQ(console->lineText(0), "kept 2");
  // Mode 2 has bit 0 clear, so the console keeps its report role but does not store the "!".
  console->mOutputMode = 2;
  ZTLReportPrintf("!");
  EXPECT_STREQ(console->lineText(0), "kept 2") << "the console stores text only with bit 0";
  console->~ZTLTextConsole();
  EXPECT_EQ(ZTLConsoleManager::reportConsole(), nullptr) << "a destroyed console loses its role";
}

TEST_F(ConsoleTest, ActiveConsoleMovesOnWhenItGoes) {
  std::vector<std::uint8_t> a, b, c;
  ZTLTextConsole* first = make(8, 2, a);
  ZTLTextConsole* second = make(8, 2, b);
  ZTLTextConsole* third = make(8, 2, c);
  ZTLConsoleManager* manager = ZTLConsoleManager::instance();
  EXPECT_EQ(manager->activeConsole(), first);
  // The direct console leaves the list, so the active role passes to its successor. Clearing the
  // direct console later appends the first one at the end, giving the order second, third, first.
  manager->setDirectConsole(first);
  EXPECT_EQ(manager->activeConsole(), second);
  EXPECT_EQ(manager->count(), 2u);
  manager->setDirectConsole(nullptr);
  EXPECT_EQ(manager->count(), 3u) << "the former direct console is listed again";
  manager->mActive = first;  // listed last now
  first->~ZTLTextConsole();
  EXPECT_EQ(manager->activeConsole(), second) << "the last console's successor is the first listed";
  // The third console is not the active one, so its removal must leave the active console alone.
  third->~ZTLTextConsole();
  EXPECT_EQ(manager->activeConsole(), second);
  second->~ZTLTextConsole();
  EXPECT_EQ(manager->activeConsole(), nullptr);
}

TEST_F(ConsoleTest, DirectConsoleDrawsIntoTheFramePrint) {
  std::vector<std::uint8_t> pixels(320 * 240 * 2, 0);
  // The console is never handed this print; drawDirect finds it by itself, so it needs its frame
  // buffer before the draw.
  ZTLFramePrint* print = ZTLFramePrint::create();
  print->setFrameBuffer(pixels.data(), 320, 240);
  std::vector<std::uint8_t> block;
  ZTLTextConsole* console = make(12, 4, block);
  console->mFontHeight = 6.0f;
  console->write("OK");
  ZTLConsoleManager::instance()->setDirectConsole(console);
  ZTLConsoleManager::instance()->drawDirect(false);
  // The width of 320 is already a multiple of 16, so it serves as the stride here.
  auto at = [&](int x, int y) { return static_cast<std::uint16_t>(pixels[(y * 320 + x) * 2] << 8 | pixels[(y * 320 + x) * 2 + 1]); };
  EXPECT_EQ(at(27, 48), ZTLFramePrint::kErasedPixel) << "the box starts 3 left and 2 above the text";
  EXPECT_EQ(at(26, 48), 0);
  bool drewO = false;
  // The text starts at (30, 50), and this is the first character's cell. One text-coloured pixel
  // is enough.
  for (int y = 50; y < 57; ++y)
    for (int x = 30; x < 36; ++x) drewO |= at(x, y) == ZTLFramePrint::kTextPixel;
  EXPECT_TRUE(drewO);
  // The print still points at the local pixel vector, so it is detached before that vector is
  // freed.
  print->setFrameBuffer(nullptr, 0, 0);
  console->~ZTLTextConsole();
}

}  // namespace
