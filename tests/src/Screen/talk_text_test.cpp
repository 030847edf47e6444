// The talk window's text engine: pages read into the cells (lines, control codes, numbers,
// colours, delays), cells placed along the curves, and the tables of voices and colours.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/src/Screen/talk_rig.h"

namespace {

using talk_rig::code;
using talk_rig::Rig;

struct PageCase {
  const char* name;
  std::string text;
  std::map<std::uint32_t, std::int32_t> flags;
  std::vector<std::string> lines;  // the first page's lines, up to the line count
  // 1 when the page reached the end of the text, 0 when more text waits for another page.
  int ended;
  // Index of the last cell in each line, not a count: "ab" gives 1. An empty line gives 0, the
  // same as a line of one character.
  std::vector<int> lastColumns;
};

TEST(TalkText, PagesReadIntoTheCells) {
  // As the cases show, time0 shows flag 0x20003 and time1 flag 0x20002, both in hundredths of a
  // second. 75456 is 12 x 6000 + 34 x 100 + 56, so 12:34:56; 700000 would be 116 minutes and is
  // held at 99:59:99, and a negative value shows as zero.
  const std::string time0 = code(2, 0), time1 = code(2, 1), count = code(2, 2), exchange = code(2, 3);
  const PageCase cases[] = {
      {"three lines then the terminator", "ab\ncd\nef\n", {}, {"ab", "cd", "ef"}, 1, {1, 1, 1}},
      {"three lines and more text", "ab\ncd\nef\ngh", {}, {"ab", "cd", "ef"}, 0, {1, 1, 1}},
      {"an empty line", "ab\n\ncd", {}, {"ab", "", "cd"}, 1, {1, 0, 1}},
      {"the longest time", "t" + time0, {{0x20003, 700000}}, {"t99:59:99"}, 1, {8}},
      {"a negative time", time1 + "!", {{0x20002, -5}}, {"00:00:00!"}, 1, {8}},
      {"a time of minutes, seconds, hundredths", time0, {{0x20003, 6000 * 12 + 3456}}, {"12:34:56"}, 1, {7}},
      // 35 - 10 x 2 = 15: one digit, the tens.
      {"the exchange count", exchange, {{0x40001, 35}, {0x10046, 1}, {0x1006C, 1}}, {"1"}, 1, {0}},
      // (12300 + 99) x 0.01 = 123: 12 shows its first digit, then 3.
      {"a count of three digits", count + "x", {{0x20004, 12300}}, {"13x"}, 1, {2}},
      {"a missing basket", "a" + code(2, 4, std::string(1, '\0')) + "b", {}, {"ab"}, 1, {1}},
      {"a code too short for its header ends the page", std::string("ab\x1A\x03\x00\x00", 6) + "cd", {}, {"ab"}, 1, {1}},
      {"a code of another group leaves no cell", "a" + code(0x40, 7, "zz") + "b", {}, {"ab"}, 1, {1}},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig({c.text});
    // The flags must be in place before setTalkMsgID, which lays out the first page at once and
    // turns the numbers into characters then.
    rig.world.flags = c.flags;
    rig.talk.setTalkMsgID(0x10000, 0);
    EXPECT_EQ(rig.talk.mEnded, c.ended);
    // mLineCount is the index of the last line, so three lines give 2. The check stops the test
    // here because the loop below indexes by the expected lines.
    ASSERT_EQ(rig.talk.mLineCount + 1, static_cast<int>(c.lines.size()));
    for (std::size_t n = 0; n < c.lines.size(); ++n) {
      EXPECT_EQ(rig.talk.mLastColumn[n], c.lastColumns[n]) << "line " << n;
      // An empty line reports last column 0, so Rig::line would still read its first cell; the
      // text is compared only where characters are expected.
      if (!c.lines[n].empty()) {
        EXPECT_EQ(rig.line(static_cast<int>(n)), c.lines[n]) << "line " << n;
      }
    }
  }
}

TEST(TalkText, TheNextPageStartsAfterTheThirdLineFeed) {
  Rig rig({"ab\ncd\nef\ngh\nij"});
  rig.talk.setTalkMsgID(0x10000, 0);
  // "ab", "cd" and "ef" with their three line feeds take 9 bytes, so the offset points at 'g'.
  EXPECT_EQ(rig.talk.mPageOffset, 9u);
  // layoutPage continues from mPageOffset, with the table and entry that setTalkMsgID left in the
  // window.
  rig.talk.layoutPage(rig.talk.mTable, rig.talk.mEntry);
  EXPECT_EQ(rig.line(0), "gh");
  EXPECT_EQ(rig.line(1), "ij");
  EXPECT_EQ(rig.talk.mEnded, 1);
}

// The curve of line 1 with the rig's guides, in double precision: P0 (20, 40), P1 (0, 30 - 26),
// P2 (290 - 10, 40); its length sampled every 0.01.
struct Curve {
  // Control points of a quadratic Bezier curve, as x and y: start, middle, end. The curve passes
  // through the first and last but is only pulled towards the middle one.
  double p[3][2];
  explicit Curve(int n) {
    const double y = talk_rig::kLineTop + talk_rig::kLineStep * n;
    p[0][0] = talk_rig::kStartX, p[0][1] = y;
    p[1][0] = 0, p[1][1] = talk_rig::kMiddleTop + talk_rig::kLineStep * n - 26;
    p[2][0] = talk_rig::kEndRight - 10, p[2][1] = y;
  }
  void at(double t, double* x, double* y) const {
    const double u = 1 - t;
    *x = u * u * p[0][0] + 2 * t * u * p[1][0] + t * t * p[2][0];
    *y = u * u * p[0][1] + 2 * t * u * p[1][1] + t * t * p[2][1];
  }
  // Sums 100 straight chords, which comes out slightly below the true arc length.
  double length() const {
    double l = 0, px = p[0][0], py = p[0][1];
    for (int i = 1; i <= 100; ++i) {
      double x, y;
      at(i / 100.0, &x, &y);
      l += std::hypot(x - px, y - py);
      px = x, py = y;
    }
    return l;
  }
};

TEST(TalkText, CellsLieOnTheCurveTurnedWithIt) {
  // The empty second line shows that the third starts again at parameter 0 instead of carrying on
  // from the first.
  Rig rig({"xy\n\nWq"});
  rig.talk.setTalkMsgID(0x10000, 0);
  const Curve first(0);
  // Multiplying an advance by this scale gives a curve parameter, not a true distance. The
  // parameter moves slowly near the start of this curve and faster towards its end, so equal
  // advances do not cover equal lengths.
  const double scale = 1 / first.length();
  EXPECT_NEAR(rig.talk.mCurveScale, scale, 1e-6);
  // Advances: 10 x 0.7 + 4 = 11 for 'x', 'y', 'q'; 20 x 0.7 + 4 = 18 for 'W'.
  struct Cell {
    int line, column;
    double s;  // the curve parameter after the cell
  };
  // Each value sums the advances so far in its line, such as 18 + 11 = 29 for 'q'. A line's cells
  // must stay together and in column order, because the loop takes a cell's start from the entry
  // before it.
  const Cell cells[] = {{0, 0, 11 * scale}, {0, 1, 22 * scale}, {2, 0, 18 * scale}, {2, 1, 29 * scale}};
  for (const Cell& c : cells) {
    SCOPED_TRACE(::testing::Message() << "cell " << c.line << "," << c.column);
    const Curve curve(c.line);
    double qx, qy, bx, by;
    // The index comes from the address of c, so c must remain a reference into the array; a copy
    // would give a meaningless index.
    curve.at(c.column == 0 ? 0 : cells[&c - cells - 1].s, &qx, &qy);
    curve.at(c.s, &bx, &by);
    const double a = std::atan2(by - qy, bx - qx);
    // The sign depends on where the cell ends, not on the chord's slope. All x values on these
    // curves are positive, so the angle here is minus the chord's absolute angle.
    const double angle = bx > 0 ? -std::fabs(a) : std::fabs(a);
    const double rx = qx * std::cos(angle) - qy * std::sin(angle);
    const double ry = qx * std::sin(angle) + qy * std::cos(angle);
    const Z2DTextBoxPane* pane = rig.talk.cell(c.line, c.column);
    EXPECT_NEAR(pane->mRect.x1, std::lround(rx), 1);
    EXPECT_NEAR(pane->mRect.y1, -38 - std::lround(ry), 1);
    // The pane's size is the same for 'W' and 'x'; only the advance follows the glyph's width.
    EXPECT_EQ(pane->width(), 20);
    EXPECT_EQ(pane->height(), 22);
    EXPECT_NEAR(pane->mAngle, angle * 180 / M_PI, 0.01);
    EXPECT_EQ(pane->parent(), rig.talk.mLinePanes[c.line]);
  }
}

// The scale that every line uses is the middle line's: bent further, it sets a smaller one.
TEST(TalkText, TheCurveScaleIsTheMiddleLines) {
  Rig rig({"x"});
  // Guide 4 is the middle guide of the second line, counting three guides per line from 0.
  Z2DPaneNode* middle = rig.talk.mGuides[4];
  ASSERT_NE(middle, nullptr);
  middle->mRect.y1 -= 60;
  middle->mRect.y2 -= 60;
  // The rig already ran complete() with the straight layout, so it has to run again for the moved
  // guide to reach the scale.
  rig.talk.complete();
  Curve bent(1);
  bent.p[1][1] -= 60;
  EXPECT_NEAR(rig.talk.mCurveScale, 1 / bent.length(), 1e-7);
  // Unbent, the three curves differ only by a vertical shift and have equal lengths. Only the bend
  // makes it visible which line set the scale.
  EXPECT_GT(std::fabs(rig.talk.mCurveScale - 1 / Curve(0).length()), 1e-5);
}

TEST(TalkText, ALineLongerThanTheCurveIsCutAndNotRepeated) {
  const std::string longLine(29, 'a');
  Rig rig({longLine + "\nbc"});
  rig.talk.setTalkMsgID(0x10000, 0);
  // The cut: the first column whose parameter (k + 1) x 11 / L passes 1.05.
  const double length = Curve(0).length();
  // The length is about 272, so column 24 ends at 275 / 272 = 1.01 and column 25 at 286 / 272 =
  // 1.05 and a little more. Column 25 passes the limit and is still kept as the last cell.
  int cut = 0;
  while ((cut + 1) * 11 / length <= 1.05) ++cut;
  // The cut has to fall before the final character, index 28, or nothing would be dropped and the
  // test would prove nothing.
  ASSERT_LT(cut, 28);
  EXPECT_EQ(rig.talk.mLastColumn[0], cut);
  EXPECT_EQ(rig.line(1), "bc");
  EXPECT_EQ(rig.talk.mEnded, 1) << "the cut characters make no page of their own";
}

TEST(TalkText, ColoursOfCodesAndButtonSymbols) {
  // Codes take no cell of their own: 'a', 'b' and '#' fill columns 0 to 2, the time 3 to 10, the
  // count 11 and 'c' 12.
  const std::string text = "a" + code(0xFF, 0, "\x03") + "b#" + code(2, 0) + code(2, 2) + code(0xFF, 0, "\x09") + "c";
  Rig rig({text});
  // (500 + 99) x 0.01 is 5.99, shown as the single digit 5. The time's flag is not set and reads
  // 0, hence 00:00:00.
  rig.world.flags = {{0x20004, 500}};
  rig.talk.setTalkMsgID(0x10000, 0);
  auto rgba = [&](int column) {
    const GXColor c = rig.talk.cell(0, column)->mCharColor;
    return std::uint32_t(c.r) << 24 | std::uint32_t(c.g) << 16 | std::uint32_t(c.b) << 8 | c.a;
  };
  EXPECT_EQ(rgba(0), 0xFFFFFFFFu);
  EXPECT_EQ(rgba(1), 0x6EE6FFFFu) << "colour 3 is light blue";
  EXPECT_EQ(rgba(2), 0xFFA064FFu) << "'#' keeps its own colour";
  for (int k = 3; k < 11; ++k) EXPECT_EQ(rgba(k), 0x6EE6FFFFu) << "the time takes the text colour, cell " << k;
  EXPECT_EQ(rgba(11), 0xFFFFFFFFu) << "a count keeps the colour the cell had";
  EXPECT_EQ(rgba(12), 0xFFFFFFFFu) << "an index past the table gives white";
  EXPECT_EQ(rig.line(0), "ab#00:00:005c");
  EXPECT_EQ(rig.talk.cell(0, 1)->mBlackColor.a, 0);
}

TEST(TalkText, DelayCodesHoldForTheRestOfTheMessageOnly) {
  Rig rig({"a" + code(0, 0, "\x03") + "bc", "de"});
  rig.talk.setTalkMsgID(0x10000, 0);
  EXPECT_EQ(rig.talk.mCellDelays[0], 3) << "the wait after 'a' before 'b'";
  EXPECT_EQ(rig.talk.mCellDelays[1], 3);
  // The same rig is used again on purpose: a new one would not show that the second message clears
  // the delay left by the first.
  rig.talk.setTalkMsgID(0x10001, 0);
  EXPECT_EQ(rig.talk.mCharDelay, 0);
  EXPECT_EQ(rig.talk.mCellDelays[0], 0);
}

TEST(TalkText, VoicesAndColourIndices) {
  const struct {
    std::uint32_t voice, sound;
  } voices[] = {{0, 0x8850}, {19, 0x8863}, {20, 0x8866}, {68, 0x8896}, {69, 0}, {70, 0x8899}, {96, 0x88CF},
                {97, 0x88E5}, {104, 0x88D0}, {106, 0x88ED}, {110, 0x88EF}, {111, 0x88D3}, {128, 0x88E4},
                {129, 0x4849}, {130, 0x80010025}, {134, 0x8865}, {135, 0}, {255, 0}};
  // The samples sit mostly at the edges of runs where the sound number jumps, such as 19 and 20.
  // Voice 69 gives 0, and it is the voice Rig writes into messages that name none.
  for (const auto& v : voices) EXPECT_EQ(talkVoiceSound(v.voice), v.sound) << "voice " << v.voice;
  const std::uint32_t colours[] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFB48CFF, 0x6EE6FFFF, 0xFFFF00FF, 0xAAFF50FF, 0xFFFFFFFF};
  for (std::uint32_t i = 0; i < 7; ++i) EXPECT_EQ(talkColour(i), colours[i]) << "index " << i;
}

TEST(TalkText, BoardPagesSkipCodesAndHoldSixLines) {
  Rig rig({"1\n2" + code(0xFF, 0, "\x03") + "x\n3\n4\n5\n6\n7\n8"});
  TLiveActor board("board");
  board.mActorKind = kTalkBoardKind;
  // The partner's kind selects the board when the message is set, so the partner has to be
  // assigned before setTalkMsgID.
  rig.world.partnerActor = &board;
  rig.talk.setTalkMsgID(0x10000, 0);
  EXPECT_EQ(rig.talk.mBoardMode, 1);
  // The page ends after the sixth line feed, which stays in the text. The colour code is dropped
  // and '2' and 'x' join up.
  EXPECT_STREQ(rig.talk.mBoardText->text(), "1\n2x\n3\n4\n5\n6\n");
  EXPECT_EQ(rig.talk.mEnded, 0);
  rig.talk.layoutPage(rig.talk.mTable, rig.talk.mEntry);
  EXPECT_STREQ(rig.talk.mBoardText->text(), "7\n8");
  EXPECT_EQ(rig.talk.mEnded, 1);
}

}  // namespace

namespace {

TEST(TalkText, CharactersPastTheThirtiethColumnAreNotStored) {
  talk_rig::Rig rig({"a\nb\n" + std::string(34, 'c')});
  // Kept to compare after the layout, so that a write running past the cells into this pointer
  // would show.
  Z2DPaneNode* choice = rig.talk.mChoiceBox;
  rig.talk.setTalkMsgID(0x10000, 0);
  EXPECT_EQ(rig.talk.mChoiceBox, choice);
  // Columns run from 0 to 29. This is an upper bound only, since the curve's length may end the
  // line sooner.
  EXPECT_LE(rig.talk.mLastColumn[2], 29);
  EXPECT_EQ(rig.talk.mEnded, 1);
  EXPECT_EQ(rig.line(0), "a");
}

}  // namespace
