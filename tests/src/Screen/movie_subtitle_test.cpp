// Movie subtitles and movie rumble over the synthetic disc's subtitle layout, subtitle files and
// rumble tables written by the fixtures, the renderer's frame number set by the tests: when a line
// shows and hides, what its text becomes, which rumble rows play and which tables are refused.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Screen/BmgTable.h"
#include "Screen/MovieSubtitle.h"
#include "Strategic/FieldTable.h"
#include "Strategic/Rumble.h"
#include "System/Application.h"
#include "System/DrawStateObj.h"
#include "System/FlagStore.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zcore/ZCOMemArchive.h"
#include "tests/src/Screen/subtitle_volume.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/bmg/bmg_writer.h"
#include "tools/fixtures/font/font_writer.h"
#include "tools/fixtures/game_disc/subtitle_archive.h"
#include "tools/fixtures/movie/rumble_table_writer.h"

namespace {

namespace fx = kvr::fixtures;
using fx::movie::RumbleRow;
using namespace subtitle_volume;

// One movie run: `frames` are the renderer's frame numbers in the order they are passed, and
// `shown` has one character for each of them.
struct TimingCase {
  const char* what;
  std::vector<Line> lines;
  bool subtitlesOn;
  std::vector<std::int32_t> frames;
  std::string shown;  // per pass: '1' shown, '0' hidden
};

class SubtitleTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(SubtitleTiming, LinesShowFromTheirStartToTheirEndFrame) {
  const TimingCase& c = GetParam();
  SubtitleVolume volume(subtitleFile(c.lines));
  ASSERT_TRUE(volume.mOk);
  // The option is global state, so the test puts it back to on at its end for the tests that
  // follow.
  setSubtitles(c.subtitlesOn);
  gApplication.mMovieNo = 3;
  // The subtitle object is given a pointer to the renderer, which is therefore declared first and
  // outlives it.
  THPRender renderer;
  TMovieSubtitle subtitle(&renderer);
  subtitle.setup("test.thp", &volume.mArchive);
  ASSERT_NE(subtitle.mScreen, nullptr);
  EXPECT_EQ(subtitle.mScreen->mVisible, 0) << "hidden until a line starts";
  std::string shown;
  // One subtitle object goes through the whole sequence, so each result depends on the frames
  // before it as well as on its own.
  for (std::int32_t f : c.frames) shown += pass(subtitle, renderer, f) ? '1' : '0';
  EXPECT_EQ(shown, c.shown) << c.what;
  setSubtitles(true);
}

// The end frame itself is already hidden: a line from 3 to 6 shows at 3, 4 and 5. A line whose end
// is not later than its start still gets one pass, as at the first 5 and the first 9. Hiding a
// line takes a pass of its own: in "in order", A goes at frame 4 and B, due since 2, appears at 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubtitleTiming,
    ::testing::Values(
        TimingCase{"start to end", {{"A", 3, 6}}, true, {-1, 0, 2, 3, 4, 5, 6, 7}, "00011100"},
        // The renderer has drawn nothing yet: a start frame of 0 waits.
        TimingCase{"frame -1", {{"A", 0, 5}}, true, {-1, -1, 0}, "001"},
        TimingCase{"start already passed", {{"A", 2, 50}}, true, {10, 11}, "11"},
        TimingCase{"end not later than start", {{"A", 5, 5}, {"B", 9, 3}}, true, {5, 5, 5, 9, 9, 9}, "100100"},
        // The next line waits for the one before it to end.
        TimingCase{"in order", {{"A", 0, 4}, {"B", 2, 8}}, true, {0, 3, 4, 5, 8, 9}, "110100"},
        TimingCase{"subtitles off", {{"A", 0, 100}}, false, {0, 1, 50, 200}, "0000"}),
    [](const ::testing::TestParamInfo<TimingCase>& info) {
      // gtest takes only letters, digits and underscores in these names, and they must stay
      // distinct after the replacement. The cast matters because isalnum is undefined for a
      // negative char.
      std::string name = info.param.what;
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST(MovieSubtitle, SubtitlesOffNeitherShowNorAdvance) {
  SubtitleVolume volume(subtitleFile({{"A", 0, 2}, {"B", 3, 9}}));
  setSubtitles(false);
  THPRender renderer;
  TMovieSubtitle subtitle(&renderer);
  subtitle.setup("test.thp", &volume.mArchive);
  for (std::int32_t f = 0; f < 6; ++f) pass(subtitle, renderer, f);
  // Frames 0 to 5 went past A's end at 2 and B's start at 3, so a menu of lines that moved on
  // while off would no longer be at 0.
  EXPECT_EQ(subtitle.mLine, 0u);
  // Switched on mid-movie: the first line, not the second, even though its end has passed.
  setSubtitles(true);
  EXPECT_TRUE(pass(subtitle, renderer, 6));
  EXPECT_STREQ(subtitle.mTextA->text(), "A");
}

TEST(MovieSubtitle, BothPanesGetTheConvertedLineAndTheLayoutFollowsTheMovie) {
  SubtitleVolume volume(subtitleFile({{"AB#C", 0, 9}}));
  setSubtitles(true);
  gApplication.mMovieNo = 9;
  THPRender renderer;
  // The region is passed in, so the European conversion is tested whatever build the tests run in.
  TMovieSubtitle subtitle(&renderer, port::Region::Europe);
  subtitle.setup("test.thp", &volume.mArchive);
  ASSERT_NE(subtitle.mTextA, nullptr);
  ASSERT_NE(subtitle.mTextB, nullptr);
  // Before the first line the pane already holds 1023 characters, which with the end code fill the
  // whole buffer.
  EXPECT_EQ(std::strlen(subtitle.mTextA->text()), kSubtitleTextBytes - 1) << "a 1024-byte buffer";
  ASSERT_TRUE(pass(subtitle, renderer, 0));
  // Only '#' is wrapped: the codes before it set its colour and shadow, those after it reset them,
  // and A, B and C stay plain.
  const std::string expected = std::string("AB") + "\33GM[0]\33CC[ffa064]\33SH[3]\33CD[4]#" +
                               "\33GM[0]\33CC\33FX\33FY\33SH\33CU[4]\33GM[1]" + "C";
  EXPECT_EQ(subtitle.mTextA->text(), expected);
  EXPECT_EQ(subtitle.mTextB->text(), expected);
}

TEST(MovieSubtitle, AMissingFileOrArchiveShowsNothing) {
  SubtitleVolume volume(subtitleFile({{"A", 0, 9}}));
  setSubtitles(true);
  THPRender renderer;
  TMovieSubtitle missing(&renderer);
  missing.setup("other.thp", &volume.mArchive);
  EXPECT_FALSE(pass(missing, renderer, 5));
  TMovieSubtitle noArchive(&renderer);
  // Without an archive no screen is made, and the passes must still run with mScreen null.
  noArchive.setup("test.thp", nullptr);
  EXPECT_EQ(noArchive.mScreen, nullptr);
  EXPECT_FALSE(pass(noArchive, renderer, 5));
}

// More lines than the table holds: the first 255 play, the rest are dropped with one report line.
TEST(MovieSubtitle, OverTwoHundredFiftyFiveLinesKeepTheFirst255) {
  // Line i runs from frame 2i to 2i + 1, which leaves one pass to hide it before the next begins.
  // L254 starts at 508 and L299 at 598, so 600 passes would reach the dropped lines if they had
  // been kept.
  std::vector<Line> lines;
  for (int i = 0; i < 300; ++i) lines.push_back({"L" + std::to_string(i), static_cast<std::int16_t>(2 * i),
                                                 static_cast<std::int16_t>(2 * i + 1)});
  SubtitleVolume volume(subtitleFile(lines));
  setSubtitles(true);
  THPRender renderer;
  TMovieSubtitle subtitle(&renderer);
  ::testing::internal::CaptureStdout();
  subtitle.setup("test.thp", &volume.mArchive);
  std::string last;
  for (std::int32_t f = 0; f < 600; ++f) {
    if (pass(subtitle, renderer, f)) last = subtitle.mTextA->text();
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(last, "L254");
  // One past the last kept line, index 254: all the lines are used up.
  EXPECT_EQ(subtitle.mLine, 255u);
  std::size_t reports = 0;
  // The capture covers the setup and all 600 passes, so a report repeated on a later pass would be
  // counted too.
  for (std::size_t at = out.find("the table keeps the first 255"); at != std::string::npos;
       at = out.find("the table keeps the first 255", at + 1)) {
    ++reports;
  }
  EXPECT_EQ(reports, 1u) << out.substr(0, 400);
}

// ---- text conversion ------------------------------------------------------------------------------

struct TextCase {
  const char* what;
  std::string in;
  // How many bytes the conversion may read. The cases with 99 allow more than the string has, so
  // there the string's own end code or a bad control length has to stop it.
  std::uint32_t available;
  std::string out;
};

// The expected form of one recoloured character, 60 bytes in all: 29 of codes before it, the
// character, and 30 of codes after it.
std::string coloured(const char* rgb, char c) {
  return std::string("\33GM[0]\33CC[") + rgb + "]\33SH[3]\33CD[4]" + c + "\33GM[0]\33CC\33FX\33FY\33SH\33CU[4]\33GM[1]";
}

class SubtitleText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SubtitleText, Converts) {
  const TextCase& c = GetParam();
  char out[kSubtitleTextBytes];
  // The filler makes sure that the end code checked at out[n] was written by the conversion.
  std::memset(out, 'x', sizeof out);
  const std::uint32_t n = convertSubtitleText(c.in.data(), c.available, out);
  EXPECT_EQ(std::string(out, n), c.out);
  EXPECT_EQ(out[n], '\0');
}

// A control sequence is 0x1A, a length and data, and the length counts the first two bytes as
// well: in A 1A 05 x y z B, five bytes are skipped and B follows. A length of 0 or 1 could not
// cover its own start, so the line ends there. The literals are split before "BC" because B and C
// would otherwise be read as hex digits of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubtitleText,
    ::testing::Values(
        TextCase{"plain and newline", "AB\nC", 99, "AB\nC"},
        TextCase{"control sequence left out", std::string("A\x1A\x05xyzB", 7), 99, "AB"},
        TextCase{"a length below 2 ends the line", std::string("A\x1A\x01" "BC", 5), 99, "A"},
        TextCase{"a length of 0 ends the line", std::string("A\x1A\x00" "BC", 5), 99, "A"},
        TextCase{"a code without its length byte", std::string("A\x1A", 2), 2, "A"},
        TextCase{"at most `available` bytes", "ABCDEF", 3, "ABC"},
        TextCase{"colours", std::string("#$%*@\xA5", 6), 99,
                 coloured("ffa064", '#') + coloured("6ee6ff", '$') + coloured("ffff00", '%') + coloured("dcdcdc", '*') +
                     coloured("64ff64", '@') + coloured("dcdcdc", '\xA5')},
        TextCase{"grey ones", "+<>", 99, coloured("dcdcdc", '+') + coloured("dcdcdc", '<') + coloured("dcdcdc", '>')}),
    [](const ::testing::TestParamInfo<TextCase>& info) {
      std::string name = info.param.what;
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST(SubtitleText, ALongLineStopsAtTheBufferWithItsEndCode) {
  // The 8 extra bytes are a guard zone that keeps its 'x' as long as the conversion respects the
  // buffer size.
  char out[kSubtitleTextBytes + 8];
  std::memset(out, 'x', sizeof out);
  const std::string plain(3000, 'A');
  EXPECT_EQ(convertSubtitleText(plain.data(), 3000, out), kSubtitleTextBytes - 1);
  EXPECT_EQ(out[kSubtitleTextBytes - 1], '\0');
  EXPECT_EQ(out[kSubtitleTextBytes], 'x') << "nothing written past the buffer";
  // A coloured character is 60 bytes: the 18th would not fit whole and is left out.
  const std::string hashes(40, '#');
  const std::uint32_t n = convertSubtitleText(hashes.data(), 40, out);
  // 17 characters take 1020 bytes; an 18th would need 1080, more than the 1023 there are. The last
  // 3 bytes stay unused rather than hold part of a code.
  EXPECT_EQ(n, 17u * 60u);
  // `out` still has the 'A's of the first call here, so this end code comes from the second.
  EXPECT_EQ(out[n], '\0');
  EXPECT_EQ(out[kSubtitleTextBytes], 'x');
}

TEST(SubtitleText, PathsReplaceTheExtensionAndStayInTheirBuffer) {
  char path[kSubtitlePathBytes];
  ASSERT_TRUE(movieDataPath(path, "/subtitle/%s", "Entrance.thp", ".bmg"));
  EXPECT_STREQ(path, "/subtitle/Entrance.bmg");
  // Only the part after the last dot is replaced, and a name without a dot gets the extension
  // added.
  ASSERT_TRUE(movieDataPath(path, "/subtitle/rnbl/%s", "a.b.thp", ".bcr"));
  EXPECT_STREQ(path, "/subtitle/rnbl/a.b.bcr");
  ASSERT_TRUE(movieDataPath(path, "/subtitle/%s", "plain", ".bmg"));
  EXPECT_STREQ(path, "/subtitle/plain.bmg");
  // Names that do not fit whole, before or after the extension, give no path.
  const std::string longName(300, 'n');
  EXPECT_FALSE(movieDataPath(path, "/subtitle/%s", longName.c_str(), ".bmg"));
  // A refusal empties the buffer, so the path of the call before cannot be used by mistake.
  EXPECT_STREQ(path, "");
  // "/subtitle/" is 10 characters, so with ".t" the path is exactly kSubtitlePathBytes - 1 long
  // and fits. Changing ".t" to ".bmg" adds two characters, and only then is it too long.
  const std::string edge = std::string(kSubtitlePathBytes - 1 - 10 - 2, 'n') + ".t";
  EXPECT_FALSE(movieDataPath(path, "/subtitle/%s", edge.c_str(), ".bmg"));
  EXPECT_STREQ(path, "");
}

// ---- rumble ---------------------------------------------------------------------------------------

constexpr char kFull[] = "RUVIO_0_1SEC_FULL";
// Names as they stand in a table's type column. The tests look their numbers up with
// getRumbleTypeFromName instead of repeating them.
constexpr char kDamage[] = "RUVIO_DAMAGE";

class RumbleFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // The manager is initialised before it is made reachable through gApplication, where the movie
    // rumble finds it.
    mRumble.init();
    gApplication.mRumble = &mRumble;
  }
  // mRumble goes away with the fixture, so the global pointer must not outlast the test.
  void TearDown() override { gApplication.mRumble = nullptr; }

  // The running channels' types on pad 0.
  std::vector<std::int32_t> running() const {
    std::vector<std::int32_t> types;
    for (const TRumbleChannel& c : mRumble.mChannelSets[0]->mChannels) {
      // A channel with no curve is idle, and its mType is not looked at.
      if (c.mCurve != nullptr) types.push_back(c.mType);
    }
    return types;
  }
  // Passes from frame `first` to `last`; the running types after each, one string per pass.
  std::vector<std::vector<std::int32_t>> play(TMovieRumble& rumble, std::int32_t first, std::int32_t last) {
    // Both ends are included, so -1 to 12 gives 14 results. The rumble keeps its row between
    // calls, and a test can go on with a later frame in a second call.
    std::vector<std::vector<std::int32_t>> out;
    TGfxContext context;
    for (std::int32_t f = first; f <= last; ++f) {
      // The rumble reads the frame from the renderer, so it is set before the pass.
      mRenderer.mResult = f;
      rumble.perform(kZSGPassControl, context);
      out.push_back(running());
    }
    return out;
  }

  static constexpr bool kPort0[4] = {true, false, false, false};
  TRumbleManager mRumble{kPort0};
  THPRender mRenderer;
};

TEST_F(RumbleFixture, RowsRumbleFromStartToEndAndAnUnknownTypeEndsThem) {
  std::vector<std::uint8_t> table =
      fx::movie::rumble_table({{2, 4, kFull}, {5, 6, kDamage}, {7, 8, "NOT_A_TYPE"}, {9, 10, kFull}});
  TMovieRumble rumble(&mRenderer);
  rumble.setupImage(table.data(), static_cast<std::uint32_t>(table.size()), "test.bcr");
  ASSERT_EQ(rumble.mRow, 0);
  const std::int32_t full = getRumbleTypeFromName(kFull), damage = getRumbleTypeFromName(kDamage);
  const auto seen = play(rumble, -1, 12);
  using V = std::vector<std::int32_t>;
  // The entries stand for frames -1 to 12. The first row plays at 2 and 3 and is silent at its end
  // frame 4; the second plays at 5 alone. The valid last row, 9 to 10, stays silent because the
  // unknown type before it has ended the rows.
  const std::vector<V> expected = {V{}, V{}, V{}, V{full}, V{full}, V{}, V{damage}, V{},
                                   V{}, V{}, V{}, V{}, V{}, V{}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(rumble.mRumbleType, -1) << "the unknown type ended the rows";
  // mRow stays on the row with the unknown type, index 2, and does not move on to 3.
  EXPECT_EQ(rumble.mRow, 2);
}

TEST_F(RumbleFixture, FrameMinusOneStartsNothingAndAPassedStartStartsAtOnce) {
  std::vector<std::uint8_t> table = fx::movie::rumble_table({{0, 3, kFull}});
  TMovieRumble rumble(&mRenderer);
  rumble.setupImage(table.data(), static_cast<std::uint32_t>(table.size()), "test.bcr");
  EXPECT_TRUE(play(rumble, -1, -1).back().empty());
  // The frame jumps from -1 to 2, past the start at 0 but before the end at 3, so the row begins
  // in the middle.
  EXPECT_EQ(play(rumble, 2, 2).back().size(), 1u);
  // A rumble with a pattern shorter than its row keeps going until the end frame.
  for (int i = 0; i < 100; ++i) mRumble.update();
  EXPECT_EQ(running().size(), 1u);
  EXPECT_TRUE(play(rumble, 3, 3).back().empty());
}

TEST_F(RumbleFixture, NoTableOrNoRowsDoNothing) {
  TMovieRumble none(&mRenderer);
  none.setupImage(nullptr, 0, "none.bcr");
  EXPECT_EQ(none.mRow, -1);
  EXPECT_EQ(none.mRumbleType, -1);
  std::vector<std::uint8_t> empty = fx::movie::rumble_table({});
  TMovieRumble rows(&mRenderer);
  rows.setupImage(empty.data(), static_cast<std::uint32_t>(empty.size()), "empty.bcr");
  // mRow tells the two cases apart: 0 for an accepted table, even one without rows, and -1 for no
  // table. mRumbleType is -1 in both.
  EXPECT_EQ(rows.mRow, 0);
  EXPECT_EQ(rows.mRumbleType, -1);
  for (const auto& r : play(rows, 0, 5)) EXPECT_TRUE(r.empty());
}

TEST_F(RumbleFixture, ANameThatDoesNotEndInItsRowIsNoType) {
  std::vector<std::uint8_t> table = fx::movie::rumble_table({{0, 3, "RUVIO_HARD"}});
  // The last row's string runs to the end of the file without its end code.
  fx::movie::RumbleTableLayout layout;
  // Fills the whole type field, the last bytes of the file, so that a reader looking for an end
  // code would run out of the buffer.
  std::memset(table.data() + table.size() - layout.typeBytes, 'R', layout.typeBytes);
  TMovieRumble rumble(&mRenderer);
  rumble.setupImage(table.data(), static_cast<std::uint32_t>(table.size()), "test.bcr");
  // The table itself is accepted; only the row's type is unknown.
  EXPECT_EQ(rumble.mRow, 0);
  EXPECT_EQ(rumble.mRumbleType, -1);
}

// `size` is what the loader is told and may be less than `bytes` holds, which is how a cut file is
// made.
struct BadTable {
  const char* what;
  std::vector<std::uint8_t> bytes;
  std::uint32_t size;
};

// Writes v at byte `at`, highest byte first: 50 becomes 00 00 00 32. The table is taken by value,
// so the caller's good copy stays as it was.
std::vector<std::uint8_t> withWord(std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  return b;
}

std::vector<BadTable> badTables() {
  const std::vector<std::uint8_t> good = fx::movie::rumble_table({{0, 3, kFull}, {4, 5, kFull}});
  const auto size = static_cast<std::uint32_t>(good.size());
  // Column records from byte 16, 12 bytes each: hash, mask, offset (16 bits), shift, type.
  std::vector<std::uint8_t> farColumn = good;
  // Byte 48 is the high byte of the third column's offset: 16 for the header, 24 for two records,
  // 8 for the hash and mask.
  farColumn[16 + 12 * 2 + 8] = 0x01;  // the type column at byte 256 of a 32-byte row
  return {
      {"rows past the end of the file", good, size - 20},
      {"a row count past the end", withWord(good, 0, 50), size},
      {"row data starting past the end", withWord(good, 8, size + 64), size},
      {"a string column outside its row", farColumn, size},
  };
}

TEST_F(RumbleFixture, ABadTableIsRefusedUntouchedNamingIt) {
  for (BadTable& c : badTables()) {
    SCOPED_TRACE(c.what);
    // Compared again after the refusal: all checks have to come before the conversion, which works
    // in the table's own bytes.
    const std::vector<std::uint8_t> before = c.bytes;
    TMovieRumble rumble(&mRenderer);
    ::testing::internal::CaptureStdout();
    rumble.setupImage(c.bytes.data(), c.size, "/subtitle/rnbl/bad.bcr");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("/subtitle/rnbl/bad.bcr refused"), std::string::npos) << out;
    EXPECT_EQ(rumble.mRow, -1);
    EXPECT_EQ(rumble.mRumbleType, -1);
    EXPECT_EQ(c.bytes, before) << "nothing converted";
    // Frames 0 to 6 cover both rows of the good table, 0 to 3 and 4 to 5, so a row that was taken
    // after all would be heard here.
    for (const auto& r : play(rumble, 0, 6)) EXPECT_TRUE(r.empty());
  }
}

}  // namespace
