// Screens and the pane tree: both layout encodings of one tree, the short forms of the block
// encoding, broken layouts, search, world state, skipping, clipping, rotation and destruction.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Z2D/Z2DWindowPane.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "port/console/mtx/mtx.h"
#include "tests/libs/Zorvane/Z2D/z2d_test_support.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tools/fixtures/layout/layout_samples.h"
#include "tools/z2d_dump/z2d_dump.h"

namespace {

using kvr::fixtures::blockLayout;
using kvr::fixtures::BlockLayoutWriter;
using kvr::fixtures::LayoutPane;
using kvr::fixtures::recordLayout;
using z2dtest::Bytes;
using z2dtest::id;
using z2dtest::readScreen;

// Every test starts with GX running and an empty record of draws, so draw counts and recorded
// state from GXStartup do not leak into a test.
class ScreenTest : public gxtest::GxFixture {
protected:
  void SetUp() override {
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    GXFlushAndWait();
    // Cleared after the flush, so that draws still queued by the startup have reached the record
    // before it is emptied.
    gxtest::recorder().draws.clear();
  }
  // Counts by difference and leaves the record as it is. The first flush puts draws queued earlier
  // into the count taken before; the second makes sure those of the callback are in the count
  // taken after.
  std::size_t drawsAfter(const std::function<void()>& draw) {
    GXFlushAndWait();
    const std::size_t before = gxtest::recorder().draws.size();
    draw();
    GXFlushAndWait();
    return gxtest::recorder().draws.size() - before;
  }
  // As a member it is constructed before SetUp runs and outlives every screen a test holds in a
  // local variable.
  z2dtest::MountedResources mResources;
};

// The array type admits exactly four characters and the terminator, so shorter ids must be padded,
// as "own " is. The last two arguments are a size, not a far corner: x 3, y 4, w 5, h 6 reads back
// as the rectangle {3, 4, 8, 10}.
LayoutPane plain(const char (&name)[5], int16_t x, int16_t y, int16_t w, int16_t h) {
  LayoutPane p;
  p.id = id(name);
  p.x = x;
  p.y = y;
  p.width = w;
  p.height = h;
  return p;
}

TEST_F(ScreenTest, BlockAndRecordTwinsGiveTheSameTree) {
  ASSERT_TRUE(mResources.mounted());
  // Starts at -1 because 0 means success: a reader that never stored a result would fail the
  // checks below.
  std::int32_t blockResult = -1, recordResult = -1;
  auto block = readScreen(blockLayout(640, 480, 0, kvr::fixtures::sample_panes()), &blockResult);
  auto record = readScreen(recordLayout(kvr::fixtures::sample_panes()), &recordResult);
  EXPECT_EQ(blockResult, 0);
  EXPECT_EQ(recordResult, 0);
  // World rectangles and alphas are worked out while drawing, so both trees are drawn once before
  // they are dumped or compared.
  block->drawScreen(0, 0, nullptr);
  record->drawScreen(0, 0, nullptr);
  GXFlushAndWait();
  const std::string dump = kvr::z2d_dump::dumpTree(*block);
  // Compares the two trees as text, which covers more fields than the single checks below and
  // shows both trees in full when they differ.
  EXPECT_EQ(dump, kvr::z2d_dump::dumpTree(*record));
  // World rectangles worked out from the tree: each parent's origin added to the child's.
  const struct {
    const char* name;
    ZTLRect world;
  } cases[] = {
      {"back", {0, 0, 640, 480}},     {"pict", {20, 30, 84, 62}},     {"wind", {100, 60, 300, 180}},
      {"text", {108, 68, 292, 172}},  {"deep", {310, 210, 360, 260}}, {"dper", {315, 215, 335, 235}},
  };
  for (const auto& c : cases) {
    // Z2DFourCC takes a reference to an array of five characters, and the table holds plain
    // pointers. The cast is valid because each name in the table has exactly four letters and a
    // terminator.
    const std::uint32_t key = Z2DFourCC(*reinterpret_cast<const char(*)[5]>(c.name));
    for (Z2DScreen* screen : {block.get(), record.get()}) {
      const Z2DPaneNode* pane = screen->search(key);
      ASSERT_NE(pane, nullptr) << c.name;
      EXPECT_EQ(pane->mWorldRect, c.world) << c.name;
      EXPECT_EQ(pane->mWorldAlpha, 255) << c.name;
    }
  }
  EXPECT_NE(dump.find("picture 'dper'"), std::string::npos);
  EXPECT_NE(dump.find("textures 1 binding 0 mirror 0 rotate 0 palette yes"), std::string::npos) << dump;
  EXPECT_NE(dump.find("text \"HELLO\""), std::string::npos) << dump;
  // Only the block encoding keeps the kind's block tag.
  EXPECT_EQ(block->search(id("pict"))->mTypeTag, Z2DFourCC("PIC1"));
  // The pane is a picture all the same, so mTypeTag does not tell a pane's kind. The dumps are
  // equal although this tag differs, so the dump does not show it.
  EXPECT_EQ(record->search(id("pict"))->mTypeTag, Z2DFourCC("PAN1"));
  // The block layout was written with colour 0. The record layout is given no colour at all, and
  // its screen ends up clear too, unlike the opaque white of a screen whose layout was not found.
  EXPECT_EQ(block->mColor.a, 0);
  EXPECT_EQ(record->mColor.a, 0);
}

TEST_F(ScreenTest, ScreenSizeComesFromInf1OrTheLastTopLevelPlainPane) {
  // big1 lies at (5, 5) to show that just its size is taken: the screen becomes {0, 0, 600, 400},
  // not {5, 5, 605, 405}. big2 is the smaller one, so a rule of "largest wins" would fail as well.
  const std::vector<LayoutPane> panes = {plain("big1", 5, 5, 600, 400), plain("big2", 0, 0, 300, 200)};
  auto record = readScreen(recordLayout({panes[0]}));
  EXPECT_EQ(record->mRect, (ZTLRect{0, 0, 600, 400}));
  auto lastWins = readScreen(recordLayout(panes));
  EXPECT_EQ(lastWins->mRect, (ZTLRect{0, 0, 300, 200}));
  LayoutPane nested = plain("outr", 0, 0, 100, 100);
  nested.children = {plain("innr", 0, 0, 50, 60)};
  EXPECT_EQ(readScreen(recordLayout({nested}))->mRect, (ZTLRect{0, 0, 100, 100})) << "only top-level panes count";
  // INF1 gives 320 x 240 and the pane 600 x 400: in the block encoding a top-level pane does not
  // change the screen's size. The colour has four different bytes, so swapped channels would show.
  auto block = readScreen(blockLayout(320, 240, 0x11223344, {panes[0]}));
  EXPECT_EQ(block->mRect, (ZTLRect{0, 0, 320, 240}));
  EXPECT_EQ(Z2DColorWord(block->mColor), 0x11223344u);
}

TEST_F(ScreenTest, ShortFormsOfThePanePartTakeDefaults) {
  // angle, anchor, alpha, inherit in the file: 90, 4 (centre), 128, 0.
  const struct {
    // How many parameters the pane part declares. The first six are the required ones; 7 adds the
    // angle, 8 the anchor, 9 the alpha and 10 the inherit flag. Counts outside 6 to 10, here 5 and
    // 11, read everything.
    std::uint8_t count;
    float angle;
    std::uint32_t anchor;
    std::uint8_t alpha, inherit;
  } cases[] = {
      {6, 0, 0, 255, 1}, {7, 90, 0, 255, 1}, {8, 90, 4, 255, 1}, {9, 90, 4, 128, 1},
      {10, 90, 4, 128, 0}, {5, 90, 4, 128, 0}, {11, 90, 4, 128, 0},
  };
  for (const auto& c : cases) {
    LayoutPane p = plain("pane", 1, 2, 40, 20);
    p.paneParams = c.count;
    p.angle = 90;
    p.anchor = 4;
    p.alpha = 128;
    p.inheritAlpha = 0;
    // The second pane shows that the reader finds the next block correctly whatever the count of
    // the first one was.
    auto screen = readScreen(blockLayout(640, 480, 0, {p, plain("next", 3, 4, 5, 6)}));
    const Z2DPaneNode* pane = screen->search(id("pane"));
    ASSERT_NE(pane, nullptr) << int(c.count);
    EXPECT_EQ(pane->mAngle, c.angle) << int(c.count);
    EXPECT_EQ(pane->mAnchor, c.anchor) << int(c.count);
    // Anchor 4 puts the pivot at the centre of the 40 x 20 pane, (20, 10). With the default anchor
    // 0 it stays at the top-left corner, (0, 0).
    EXPECT_EQ(pane->mPivotX, c.anchor == 4 ? 20 : 0) << int(c.count);
    EXPECT_EQ(pane->mPivotY, c.anchor == 4 ? 10 : 0) << int(c.count);
    EXPECT_EQ(pane->mAlpha, c.alpha) << int(c.count);
    EXPECT_EQ(pane->mInheritAlpha, c.inherit) << int(c.count);
    ASSERT_NE(screen->search(id("next")), nullptr);
    EXPECT_EQ(screen->search(id("next"))->mRect, (ZTLRect{3, 4, 8, 10}));
  }
}

// For each kind the count is tried from the smallest short form up to the full form, then once
// below the smallest, where everything is read as in the full form.
TEST_F(ScreenTest, ShortFormsOfTheKindPartsTakeDefaults) {
  constexpr std::uint32_t kBlack = 0x10203040, kWhite = 0x50607080;
  // Picture: m = 3 keeps only the binding; each count above adds one field; 8 to 10 read 1 to 3
  // corners; below 3 everything.
  for (std::uint8_t m : {3, 4, 5, 6, 7, 8, 9, 10, 11, 2}) {
    LayoutPane p = plain("pict", 0, 0, 32, 32);
    p.kind = kvr::fixtures::kLayoutPicture;
    p.kindParams = m;
    p.image = kvr::fixtures::byType("quad.bti");
    p.binding = 5;
    // This value and those set below differ from the defaults, so a field that was read cannot be
    // mistaken for one left out.
    p.mirror = 3;
    p.rotate90 = 1;
    p.wrapS = 1;
    p.wrapT = 2;
    p.black = kBlack;
    p.white = kWhite;
    const std::uint32_t corners[4] = {0x01010101, 0x02020202, 0x03030303, 0x04040404};
    std::copy(corners, corners + 4, p.corners);
    auto screen = readScreen(blockLayout(640, 480, 0, {p}));
    // The cast gives null both when the pane is missing and when it was built as another kind, so
    // the check below covers both.
    const auto* pic = dynamic_cast<const Z2DPicturePane*>(screen->search(id("pict")));
    ASSERT_NE(pic, nullptr) << int(m);
    const bool all = m < 3;
    EXPECT_EQ(pic->mTextureCount, 1) << int(m);
    EXPECT_EQ(pic->mBinding, 5u) << int(m);
    // Mirror and rotation arrive together at 4, and the two wrap modes together at 5. The black
    // colour follows at 6 and the white colour at 7.
    EXPECT_EQ(pic->mMirror, all || m >= 4 ? 3u : 0u) << int(m);
    EXPECT_EQ(pic->mRotate90, all || m >= 4 ? 1 : 0) << int(m);
    EXPECT_EQ(pic->mWrapS, all || m >= 5 ? 1u : 0u) << int(m);
    EXPECT_EQ(pic->mWrapT, all || m >= 5 ? 2u : 0u) << int(m);
    EXPECT_EQ(Z2DColorWord(pic->mBlackColor), all || m >= 6 ? kBlack : 0u) << int(m);
    EXPECT_EQ(Z2DColorWord(pic->mWhiteColor), all || m >= 7 ? kWhite : 0xFFFFFFFFu) << int(m);
    // 8 gives 8 - 7 = 1 corner, 9 gives 2 and 10 gives 3; from 11 on, or below 3, all four are
    // read. Corners not read stay opaque white.
    const int read = all || m >= 11 ? 4 : m >= 8 ? m - 7 : 0;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Z2DColorWord(pic->mCornerColors[i]), i < read ? corners[i] : 0xFFFFFFFFu) << int(m) << " corner " << i;
    }
  }
  // Text box under a window: m = 10 leaves out the connect byte and both colours.
  for (std::uint8_t m : {10, 11, 12, 13, 9}) {
    LayoutPane window = plain("wind", 0, 0, 100, 100);
    window.kind = kvr::fixtures::kLayoutWindow;
    LayoutPane text = plain("text", 0, 0, 50, 50);
    text.kind = kvr::fixtures::kLayoutTextBox;
    text.kindParams = m;
    text.font = kvr::fixtures::byType("solid.bfn");
    text.text = "AB";
    text.connect = true;
    text.black = kBlack;
    text.white = kWhite;
    window.children = {text};
    auto screen = readScreen(blockLayout(640, 480, 0, {window}));
    const auto* box = dynamic_cast<const Z2DTextBoxPane*>(screen->search(id("text")));
    ASSERT_NE(box, nullptr) << int(m);
    // 11 adds the connect byte, 12 the black colour and 13 the white one; 9 lies below the
    // smallest form and reads all of them. The text and the font do not depend on the count.
    const bool all = m < 10;
    EXPECT_EQ(box->mConnected, all || m >= 11 ? 1 : 0) << int(m);
    EXPECT_EQ(Z2DColorWord(box->mBlackColor), all || m >= 12 ? kBlack : 0u) << int(m);
    EXPECT_EQ(Z2DColorWord(box->mWhiteColor), all || m >= 13 ? kWhite : 0xFFFFFFFFu) << int(m);
    EXPECT_STREQ(box->text(), "AB") << int(m);
    EXPECT_NE(box->mFont, nullptr) << int(m);
  }
  // Window: m = 14 leaves out the content texture and both colours.
  for (std::uint8_t m : {14, 15, 16, 17, 13}) {
    LayoutPane window = plain("wind", 0, 0, 100, 100);
    window.kind = kvr::fixtures::kLayoutWindow;
    window.kindParams = m;
    window.contentTexture = kvr::fixtures::byType("quad.bti");
    window.black = kBlack;
    window.white = kWhite;
    auto screen = readScreen(blockLayout(640, 480, 0, {window}));
    const auto* win = dynamic_cast<const Z2DWindowPane*>(screen->search(id("wind")));
    ASSERT_NE(win, nullptr) << int(m);
    // 15 adds the content texture, 16 the black colour and 17 the white one; 13 lies below the
    // smallest form and reads all three.
    const bool all = m < 14;
    EXPECT_EQ(win->mContentTexture != nullptr, all || m >= 15) << int(m);
    EXPECT_EQ(Z2DColorWord(win->mBlackColor), all || m >= 16 ? kBlack : 0u) << int(m);
    EXPECT_EQ(Z2DColorWord(win->mWhiteColor), all || m >= 17 ? kWhite : 0xFFFFFFFFu) << int(m);
    EXPECT_EQ(win->mMinWidth, 1) << "no frame textures";
  }
}

// Layouts that end inside a block header or a record code, blocks too short to make progress,
// unknown record codes and nesting past the limit stop with the line of their reader.
TEST_F(ScreenTest, BrokenLayoutsStopWithTheirLine) {
  // The file header takes 32 bytes and INF1 16, so the first pane block starts at byte 48 with a
  // tag of four bytes and a size of four. Cutting at 50 ends inside the tag, cutting at 54 inside
  // the size.
  const Bytes sample = blockLayout(640, 480, 0, {plain("pane", 0, 0, 10, 10)});
  const Bytes record = recordLayout({plain("pane", 0, 0, 1, 1)});
  Bytes deepBlocks = BlockLayoutWriter(640, 480, 0).bytes();
  Bytes deepRecords;
  // One level more than the limit. The last 8 bytes of a writer that has just begun a level are
  // the bare BGN1 block, tag and size; in the record encoding the same step is the code 1 in four
  // bytes.
  for (int i = 0; i < Z2DScreen::kMaxDepth + 1; ++i) {
    const Bytes b = BlockLayoutWriter(640, 480, 0).begin().bytes();
    deepBlocks.insert(deepBlocks.end(), b.end() - 8, b.end());
    deepRecords.insert(deepRecords.end(), {0, 1, 0, 0});
  }
  // The reader reports a line number instead of 0. Block layouts give 145 when a tag cannot be
  // read and 150 for a size that is cut off or below the 8 bytes of tag and size; record layouts
  // give 199 when a code cannot be read and 311 for an unknown code.
  const struct {
    const char* what;
    Bytes layout;
    std::int32_t line;
  } cases[] = {
      {"ends inside a block tag", Bytes(sample.begin(), sample.begin() + 50), 145},
      {"ends inside a block size", Bytes(sample.begin(), sample.begin() + 54), 150},
      {"no EXT1 before the end", Bytes(sample.begin(), sample.end() - 8), 145},
      {"block size 0", BlockLayoutWriter(640, 480, 0).block("XYZ1", {}, 0).ext().bytes(), 150},
      {"block size 7", BlockLayoutWriter(640, 480, 0).pane(plain("pane", 0, 0, 1, 1), 7).ext().bytes(), 150},
      {"empty resource", Bytes{}, 199},
      {"ends inside a record code", Bytes{0}, 199},
      {"record without its end", Bytes(record.begin(), record.end() - 4), 199},
      {"unknown record code", Bytes{0, 7, 0, 0}, 311},
      {"blocks nested too deep", deepBlocks, 145},
      {"records nested too deep", deepRecords, 199},
  };
  for (const auto& c : cases) {
    // Starts at 0, the value for success, so a reader that reported nothing would fail here.
    std::int32_t result = 0;
    readScreen(c.layout, &result);
    EXPECT_EQ(result, c.line) << c.what;
  }
}

TEST_F(ScreenTest, ABrokenLayoutStopsTheProgramWithItsMessage) {
  // In this style the child process runs the test binary again from its start instead of carrying
  // on from a fork, which matters when the process may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The stop prints to the standard output; the child sends it where the death test looks.
  EXPECT_EXIT((dup2(2, 1), Z2DScreen::stopIfBroken(150)), ::testing::ExitedWithCode(3),
              "\\[OSPanic\\] Z2DScreen:150: SCRN resource is broken.");
  // 311 has a message of its own, while 150 gives the general one; both stop the program with exit
  // code 3.
  EXPECT_EXIT((dup2(2, 1), Z2DScreen::stopIfBroken(311)), ::testing::ExitedWithCode(3),
              "\\[OSPanic\\] libs/Zorvane/src/Z2D/Z2DScreen:311: There is a unknown pane in SCRN resource");
}

TEST_F(ScreenTest, BlocksAreReadToTheirDeclaredEnd) {
  // A pane block 12 bytes longer than its reader reads, the extra bytes an END1 block that must
  // not be taken as one; an unknown block; a BGN1 level ended by EXT1 ends the whole layout.
  Bytes junk = {'E', 'N', 'D', '1', 0, 0, 0, 8, 0, 0, 0, 0};
  // Written once with its natural size just to learn that size: the 48 bytes of file header and
  // INF1 are taken off, and what remains is the pane block.
  Bytes base = BlockLayoutWriter(640, 480, 0).pane(plain("long", 0, 0, 10, 10)).bytes();
  const std::uint32_t trueSize = static_cast<std::uint32_t>(base.size() - 48);
  // The same pane again, now declaring 12 bytes more than it holds. The junk appended next fills
  // exactly those 12 bytes, so the following block starts where the declared size says.
  Bytes layout = BlockLayoutWriter(640, 480, 0)
                     .pane(plain("long", 0, 0, 10, 10), trueSize + 12)
                     .bytes();
  layout.insert(layout.end(), junk.begin(), junk.end());
  const Bytes rest = BlockLayoutWriter(640, 480, 0)
                         .block("ZZZ1", {1, 2, 3, 4})
                         .pane(plain("next", 0, 0, 10, 10))
                         .begin()
                         .pane(plain("kid1", 0, 0, 5, 5))
                         .ext()
                         .pane(plain("gone", 0, 0, 10, 10))
                         .bytes();
  // The second writer begins with a file header and INF1 of its own; these 48 bytes are skipped so
  // that its blocks continue the first layout.
  layout.insert(layout.end(), rest.begin() + 48, rest.end());
  std::int32_t result = -1;
  auto screen = readScreen(layout, &result);
  EXPECT_EQ(result, 0);
  ASSERT_NE(screen->search(id("next")), nullptr);
  ASSERT_NE(screen->search(id("kid1")), nullptr);
  // BGN1 makes the pane read just before it, "next", the parent of what follows.
  EXPECT_EQ(screen->search(id("kid1"))->parent(), screen->search(id("next")));
  EXPECT_EQ(screen->search(id("next"))->parent(), screen.get()) << "the junk END1 did not end the level";
  EXPECT_EQ(screen->search(id("gone")), nullptr) << "nothing after EXT1 is read";
}

// A text length below 0 reads as no text: the record after it starts right behind the length.
TEST_F(ScreenTest, ANegativeTextLengthReadsAsNoText) {
  LayoutPane text = plain("text", 0, 0, 50, 20);
  text.kind = kvr::fixtures::kLayoutTextBox;
  text.recordSpacing = false;
  text.textLength = -5;
  // Both encodings must skip nothing for the text. In the record encoding a wrong length would
  // make the reader look for the code of "next" at the wrong place.
  for (const Bytes& layout : {recordLayout({text, plain("next", 1, 2, 3, 4)}),
                              blockLayout(640, 480, 0, {text, plain("next", 1, 2, 3, 4)})}) {
    std::int32_t result = -1;
    auto screen = readScreen(layout, &result);
    EXPECT_EQ(result, 0);
    const auto* box = dynamic_cast<const Z2DTextBoxPane*>(screen->search(id("text")));
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->text(), "");
    ASSERT_NE(screen->search(id("next")), nullptr);
    // x 1, y 2, w 3, h 4 gives the far corner (1 + 3, 2 + 4), so every field of the second pane
    // was read from its right place.
    EXPECT_EQ(screen->search(id("next"))->mRect, (ZTLRect{1, 2, 4, 6}));
  }
}

TEST_F(ScreenTest, LayoutsThatAreNotBlo1OrLackInf1LeaveTheScreenEmpty) {
  Bytes wrongType = blockLayout(640, 480, 0xFFFFFFFF, {plain("pane", 0, 0, 10, 10)});
  // Byte 7 is the last letter of the layout's type in the file header; '2' in place of '1' makes
  // it another type.
  wrongType[7] = '2';
  Bytes noInf1 = wrongType;
  // Puts the type right again, then breaks the first letter of the INF1 tag, which starts at byte
  // 32, so this layout fails for that reason alone.
  noInf1[7] = '1';
  noInf1[32] = 'X';
  for (const Bytes& layout : {wrongType, noInf1}) {
    std::int32_t result = -1;
    auto screen = readScreen(layout, &result);
    // Neither case counts as a broken layout: the result is 0. The screen has no panes and colour
    // 0, although the file asks for 0xFFFFFFFF.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(screen->firstChild(), nullptr);
    EXPECT_EQ(Z2DColorWord(screen->mColor), 0u);
  }
}

TEST_F(ScreenTest, ScreensAreFoundByNameOrStayEmptyAndWhite) {
  z2dtest::MountedResources layouts(
      {{"scrn", "twin.blo", blockLayout(320, 200, 0x00000080, kvr::fixtures::sample_panes())}});
  // The size 320 x 200 differs from the 640 x 480 a screen has without a layout, so the check
  // proves that the file was found and read.
  Z2DScreen found("twin.blo", layouts.archive());
  EXPECT_EQ(found.mRect, (ZTLRect{0, 0, 320, 200}));
  EXPECT_NE(found.search(id("dper")), nullptr);
  // With no layout under this name the screen keeps 640 x 480, no children and opaque white. A
  // layout that is found but refused leaves colour 0 instead, as the test before shows.
  Z2DScreen missing("none.blo", nullptr);
  EXPECT_EQ(missing.mRect, (ZTLRect{0, 0, 640, 480}));
  EXPECT_EQ(missing.firstChild(), nullptr);
  EXPECT_EQ(Z2DColorWord(missing.mColor), 0xFFFFFFFFu);
}

TEST_F(ScreenTest, SearchReturnsTheFirstMatchInPreOrder) {
  LayoutPane first = plain("frst", 0, 0, 10, 10);
  // The two panes named "dupe" differ in x, 1 here and 2 for the top-level one, which tells below
  // which of them was found.
  LayoutPane deep = plain("dupe", 1, 0, 10, 10);
  // Four zero characters give the id 0, so the search for 0 has a real pane it could return.
  deep.children = {plain("\0\0\0\0", 0, 0, 1, 1)};
  first.children = {deep};
  auto screen = readScreen(blockLayout(640, 480, 0, {first, plain("dupe", 2, 0, 10, 10)}));
  Z2DPaneNode* found = screen->search(id("dupe"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->mRect.x1, 1) << "the first child's subtree comes before the second child";
  EXPECT_EQ(screen->search(0), nullptr) << "a pane with id 0 exists";
  EXPECT_EQ(screen->search(id("root")), screen.get());
  // A search starts with the pane it is called on, before its children.
  EXPECT_EQ(found->search(id("dupe")), found);
  EXPECT_EQ(found->search(0), found->firstChild()) << "only the screen refuses id 0";
  EXPECT_EQ(screen->search(id("nope")), nullptr);
}

// World state of a tree drawn headless: alpha inheritance, skipped subtrees (their world rectangles
// keep what they had), clipping only with an orthographic context.
TEST_F(ScreenTest, DrawTreeInheritsAlphaAndSkipsSubtrees) {
  Z2DScreen screen;
  // Panes made with a parent are linked into its children and destroyed with it, so nothing here
  // is deleted by hand.
  auto* half = new Z2DPaneNode(&screen, Z2DPaneNode::kKindPane, true, id("half"), {0, 0, 100, 100});
  half->mAlpha = 128;
  auto* inherits = new Z2DPaneNode(half, Z2DPaneNode::kKindPane, true, id("inhe"), {0, 0, 10, 10});
  inherits->mAlpha = 128;
  auto* own = new Z2DPaneNode(half, Z2DPaneNode::kKindPane, true, id("own "), {0, 0, 10, 10});
  own->mAlpha = 128;
  // Without inheritance the pane's own 128 is its world alpha. Its sibling above multiplies it
  // with the parent's: 128 x 128 / 255 = 64.25, cut to 64.
  own->mInheritAlpha = 0;
  auto* full = new Z2DPaneNode(&screen, Z2DPaneNode::kKindPane, true, id("full"), {0, 0, 100, 100});
  auto* nearly = new Z2DPaneNode(full, Z2DPaneNode::kKindPane, true, id("near"), {0, 0, 10, 10});
  nearly->mAlpha = 200;
  // The far corner (40, 60) lies left of the near one (50, 50), so the rectangle is empty and the
  // pane is skipped with its child.
  auto* empty = new Z2DPaneNode(&screen, Z2DPaneNode::kKindPane, true, id("empt"), {50, 50, 40, 60});
  auto* underEmpty = new Z2DPaneNode(empty, Z2DPaneNode::kKindPane, true, id("ue  "), {0, 0, 10, 10});
  auto* hidden = new Z2DPaneNode(&screen, Z2DPaneNode::kKindPane, false, id("hide"), {0, 0, 10, 10});
  hidden->mVisible = 2;  // anything but 1 hides
  auto* underHidden = new Z2DPaneNode(hidden, Z2DPaneNode::kKindPane, true, id("uh  "), {0, 0, 10, 10});
  // A value that drawing would not give to any of these panes. Finding it unchanged afterwards
  // proves that the skipped panes were not touched.
  const ZTLRect stale = {-7, -7, -7, -7};
  for (Z2DPaneNode* p : {empty, underEmpty, hidden, underHidden}) p->mWorldRect = stale;
  screen.drawScreen(0, 0, nullptr);
  EXPECT_EQ(inherits->mWorldAlpha, 64);
  EXPECT_EQ(own->mWorldAlpha, 128);
  EXPECT_EQ(nearly->mWorldAlpha, 200) << "200 x 255 / 255";
  for (Z2DPaneNode* p : {empty, underEmpty, hidden, underHidden}) EXPECT_EQ(p->mWorldRect, stale) << p->mId;
}

TEST_F(ScreenTest, ClippingSkipsPanesOutsideTheirParentOnlyWithAnOrthographicContext) {
  // Declared before the screen, so it is destroyed after the pictures that use it.
  ZTLTexture texture;
  Bytes image = kvr::fixtures::rgba8_image(8, 8, Bytes(8 * 8 * 4, 200));
  ASSERT_TRUE(texture.setImage(image.data(), static_cast<std::uint32_t>(image.size())));
  // The default constructor gives the picture no parent, so it is linked by hand: appending its
  // link to the parent's children makes it part of the tree, which then owns it.
  const auto picture = [&](Z2DPaneNode* parent, const ZTLRect& rect) {
    auto* p = new Z2DPicturePane();
    p->insertTexture(&texture, 0, 1.0f);
    p->mRect = rect;
    parent->mChildren.append(&p->mParentLink);
    return p;
  };
  Z2DScreen screen;
  screen.mColor = kZ2DClear;  // no background fill among the draws counted
  screen.mClipEnabled = 1;
  auto* box = new Z2DPaneNode(&screen, Z2DPaneNode::kKindPane, true, id("box "), {100, 100, 200, 200});
  // The box covers x 100 to 200 in the world and this picture starts at 100 + 150 = 250, so they
  // do not meet. Its child lies at the same place and is skipped with it.
  Z2DPicturePane* outside = picture(box, {150, 0, 180, 30});  // right of the box
  picture(outside, {0, 0, 8, 8});
  picture(box, {10, 10, 40, 40});
  // The caller applies a context it hands to drawScreen.
  Z2DOrthoContext ortho(0, 0, 640, 480);
  ortho.applyPort();
  EXPECT_EQ(drawsAfter([&] { screen.drawScreen(0, 0, &ortho); }), 1u) << "the outside picture and its child skipped";
  // The world rectangle is worked out before the clipping decides, so a pane clipped away still
  // has the right one: {100 + 150, 100 + 0, 100 + 180, 100 + 30}.
  EXPECT_EQ(outside->mWorldRect, (ZTLRect{250, 100, 280, 130}));
  EXPECT_TRUE(outside->mClipRect.isEmpty());
  // A context that is not orthographic turns clipping off even though mClipEnabled is still 1, so
  // both outside pictures are drawn along with the inner one.
  Z2DDrawContext plainContext(0, 0, 640, 480);
  plainContext.applyPort();
  EXPECT_EQ(drawsAfter([&] { screen.drawScreen(0, 0, &plainContext); }), 3u) << "no clipping without orthography";
  screen.mClipEnabled = 0;
  // The reverse case: the context is orthographic but the flag is 0. Clipping needs both.
  EXPECT_EQ(drawsAfter([&] { screen.drawScreen(0, 0, &ortho); }), 3u);
}

TEST_F(ScreenTest, AQuarterTurnAboutTheCentreKeepsTheCentreAndTheWorldRectangle) {
  Z2DScreen screen;
  auto* pane = new Z2DPaneNode(&screen, Z2DPaneNode::kKindPane, true, id("turn"), {100, 50, 140, 70});
  pane->mAngle = 90.0f;
  // The anchor takes the pivot from the pane's size at this moment, 40 x 20, so it is (20, 10).
  pane->setAnchor(4);
  EXPECT_EQ(pane->mPivotX, 20);
  EXPECT_EQ(pane->mPivotY, 10);
  screen.drawScreen(0, 0, nullptr);
  // The world rectangle ignores the turn: it stays 40 x 20 although the pane now covers an area 20
  // wide and 40 high.
  EXPECT_EQ(pane->mWorldRect, (ZTLRect{100, 50, 140, 70}));
  // Turned by -90 degrees about z: (x, y) relative to the centre becomes (y, -x).
  const struct {
    // The centre lies at (120, 60) in the world. The corner (0, 0) is (-20, -10) from it, which
    // becomes (-10, 20) and so (110, 80).
    Vec in, out;
  } points[] = {{{20, 10, 0}, {120, 60, 0}}, {{0, 0, 0}, {110, 80, 0}}, {{40, 0, 0}, {110, 40, 0}}};
  for (const auto& p : points) {
    Vec out;
    MTXTransformPoint(pane->mWorldMatrix, &p.in, &out);
    EXPECT_NEAR(out.x, p.out.x, 1e-4) << p.in.x << "," << p.in.y;
    EXPECT_NEAR(out.y, p.out.y, 1e-4) << p.in.x << "," << p.in.y;
  }
  // A later resize does not move the pivot.
  pane->resize(80, 80);
  // Worked out again from the new width of 80 it would be 40.
  EXPECT_EQ(pane->mPivotX, 20);
}

// Compares bytes because == takes -0 and +0 as equal. The parameters are really pointers to rows,
// so the size must come from Mtx and not from a or b.
bool sameBits(const float a[3][4], const float b[3][4]) { return std::memcmp(a, b, sizeof(Mtx)) == 0; }

// Panes concatenate their matrices through a short form for unturned ones; it gives the full
// product's bits, zeros' signs included, and the full product wherever a matrix turns or scales.
TEST_F(ScreenTest, ConcatenatedMatricesAreTheFullProductToTheBit) {
  // std::array is used because a plain Mtx cannot be returned or stored by copying; the cast views
  // its twelve floats as three rows of four.
  const auto translation = [](float x, float y, float z) {
    std::array<float, 12> m{};
    MTXMakeTranslation(reinterpret_cast<float(*)[4]>(m.data()), x, y, z);
    return m;
  };
  const auto turned = [](float degrees, float x, float y) {
    std::array<float, 12> m{};
    auto* rows = reinterpret_cast<float(*)[4]>(m.data());
    MTXMakeRotation(rows, 'z', degrees * 0.017453292f);
    // The last column of each row holds the translation.
    rows[0][3] = x;
    rows[1][3] = y;
    return m;
  };
  std::array<float, 12> negativeZeroAxis = translation(5, 6, 0);
  negativeZeroAxis[1] = -0.0f;  // off the diagonal: not the identity to the bit
  std::array<float, 12> scaled = translation(1, 2, 0);
  scaled[0] = 2.0f;
  const struct {
    const char* what;
    std::array<float, 12> a, b;
  } cases[] = {
      {"two translations", translation(3.5f, -2.0f, 0.0f), translation(-7.25f, 11.0f, 0.0f)},
      {"zeros of both signs", translation(-0.0f, 0.0f, -0.0f), translation(-0.0f, -0.0f, -0.0f)},
      // -0 + -0 is -0, but the full product adds the +0 of 0 x z between them.
      {"-0 meeting -0 across a +0 product", translation(-0.0f, -0.0f, 0.0f), translation(-0.0f, -0.0f, 0.0f)},
      {"zeros meeting negative values", translation(0.0f, -0.0f, 0.0f), translation(-3.0f, -0.0f, -1.0f)},
      {"sums that cancel", translation(4.0f, -4.0f, 0.0f), translation(-4.0f, 4.0f, 0.0f)},
      {"a turned parent", turned(90.0f, 100.0f, 50.0f), translation(10.0f, 20.0f, 0.0f)},
      {"a turned child", translation(10.0f, 20.0f, 0.0f), turned(30.0f, 1.0f, 2.0f)},
      {"a -0 off the diagonal", negativeZeroAxis, translation(-1.0f, -0.0f, 0.0f)},
      {"a scaled parent", scaled, translation(3.0f, 4.0f, 0.0f)},
  };
  for (const auto& c : cases) {
    const auto* a = reinterpret_cast<const float(*)[4]>(c.a.data());
    const auto* b = reinterpret_cast<const float(*)[4]>(c.b.data());
    Mtx full, concat;
    // The plain matrix product is the reference; the concatenation must match it bit for bit in
    // every case.
    MTXMultiplyMatrix(a, b, full);
    Z2DConcatMatrix(a, b, concat);
    EXPECT_TRUE(sameBits(concat, full)) << c.what;
    // The result may be written over either factor, so the function must not overwrite an element
    // it still has to read. Copies are used to keep a and b whole for the next call.
    Mtx intoA, intoB;
    std::memcpy(intoA, a, sizeof(Mtx));
    std::memcpy(intoB, b, sizeof(Mtx));
    Z2DConcatMatrix(intoA, b, intoA);
    Z2DConcatMatrix(a, intoB, intoB);
    EXPECT_TRUE(sameBits(intoA, full) && sameBits(intoB, full)) << c.what << ": into one of the factors";
  }
  // In the tree: an unturned child of a turned pane is placed by the full product.
  Z2DScreen screen;
  auto* turnedPane = new Z2DPaneNode(&screen, Z2DPaneNode::kKindPane, true, id("turn"), {100, 50, 140, 70});
  // No anchor is set, so the pivot stays at the pane's top-left corner and the turn is about (100,
  // 50).
  turnedPane->mAngle = 90.0f;
  auto* child = new Z2DPaneNode(turnedPane, Z2DPaneNode::kKindPane, true, id("chld"), {10, 5, 20, 15});
  screen.drawScreen(0, 0, nullptr);
  Mtx expected;
  // Both matrices are read after the draw, which is what fills them in.
  MTXMultiplyMatrix(turnedPane->mWorldMatrix, child->mLocalMatrix, expected);
  EXPECT_TRUE(sameBits(child->mWorldMatrix, expected));
  const Vec corner{0, 0, 0};
  Vec out;
  MTXTransformPoint(child->mWorldMatrix, &corner, &out);
  // Turned by -90 degrees about the parent's top-left corner: (10, 5) inside it lies at (5, -10).
  EXPECT_NEAR(out.x, 105.0f, 1e-4);
  EXPECT_NEAR(out.y, 40.0f, 1e-4);
}

// A pane whose destruction is counted.
struct CountedPane : Z2DPaneNode {
  // Id 0 and a 1 x 1 rectangle are enough, because these panes are never searched for or drawn.
  CountedPane(Z2DPaneNode* parent, int* deaths) : Z2DPaneNode(parent, kKindPane, true, 0, {0, 0, 1, 1}), mDeaths(deaths) {}
  // Runs before the base destructor. It is reached because the destructor is virtual: a parent
  // knows its children just as Z2DPaneNode.
  ~CountedPane() override { ++*mDeaths; }
  int* mDeaths;
};

TEST_F(ScreenTest, DestroyingAPaneDestroysItsSubtreeAndLeavesItsParent) {
  // Declared before the screen, since "keep" dies with the screen at the end of the test and still
  // writes to the counter then.
  int deaths = 0;
  Z2DScreen screen;
  auto* keep = new CountedPane(&screen, &deaths);
  auto* doomed = new CountedPane(&screen, &deaths);
  auto* child = new CountedPane(doomed, &deaths);
  new CountedPane(child, &deaths);
  EXPECT_EQ(doomed->parent(), &screen);
  delete doomed;
  // The pane itself, its child and its grandchild; "keep" is untouched.
  EXPECT_EQ(deaths, 3);
  EXPECT_EQ(screen.firstChild(), keep);
  // The destroyed pane has taken itself out of the parent's list, so no link to it is left behind.
  EXPECT_EQ(keep->nextSibling(), nullptr);
  EXPECT_EQ(screen.mChildren.count(), 1u);
}

}  // namespace
