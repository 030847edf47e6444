// Movie subtitles in the three builds: the European one recolours symbols into 1024-byte panes and
// asks the subtitle option; the US one copies lines unchanged into 256 bytes; the Japanese one too,
// and shows them whatever the option says.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Screen/MovieSubtitle.h"
#include "Screen/MovieSubtitleData.h"
#include "System/Application.h"
#include "System/DrawStateObj.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "tests/src/Screen/subtitle_volume.h"

namespace {

using namespace subtitle_volume;

struct SubtitleBuild {
  const char* name;
  port::Region region;
  std::size_t initialSpaces;
  bool recolours;
  bool needsOption;
};
constexpr SubtitleBuild kSubtitleBuilds[] = {
    {"europe", port::Region::Europe, 1023, true, true},
    {"us", port::Region::US, 255, false, true},
    {"japan", port::Region::Japan, 255, false, false},
};

// The one line of a subtitle file as both panes hold it once shown at movie frame 0 (empty when it
// never shows), with the subtitle option as given.
struct SubtitleShown {
  std::string a, b;
  std::string initial;
  bool visible = false;
};
SubtitleShown showSubtitle(const SubtitleBuild& c, const std::string& line, bool option) {
  SubtitleVolume volume(subtitleFile({{line, 0, 9}}));
  EXPECT_TRUE(volume.mOk);
  setSubtitles(option);
  gApplication.mMovieNo = 3;
  THPRender renderer;
  TMovieSubtitle subtitle(&renderer, c.region);
  subtitle.setup("test.thp", &volume.mArchive);
  SubtitleShown s;
  if (subtitle.mTextA == nullptr || subtitle.mTextB == nullptr) {
    ADD_FAILURE() << "no subtitle panes";
    return s;
  }
  s.initial = subtitle.mTextA->text();
  s.visible = pass(subtitle, renderer, 0);
  s.a = subtitle.mTextA->text();
  s.b = subtitle.mTextB->text();
  setSubtitles(true);
  return s;
}

TEST(MovieSubtitleBuilds, PanesStartAsSpacesOfTheBuildsBuffer) {
  for (const SubtitleBuild& c : kSubtitleBuilds) {
    const SubtitleShown s = showSubtitle(c, "A", true);
    EXPECT_EQ(s.initial, std::string(c.initialSpaces, ' ')) << c.name;
  }
}

// The symbols the European build recolours, the text writer's escapes, Shift-JIS text ("あい")
// and a control sequence (0x1A, its length counting itself, data) reach the US and Japanese
// panes byte for byte.
TEST(MovieSubtitleBuilds, LinesAreCopiedUnchangedOutsideEurope) {
  const std::string lines[] = {
      "#$%*+<>@\xa5",
      "\x1b" "CC[ff0000]red\x1b" "CC[ffffff]",
      "\x82\xa0\x82\xa2",
      "A\x1a\x05\x01\x02\x03" "B",
  };
  for (const SubtitleBuild& c : kSubtitleBuilds) {
    if (c.recolours) continue;
    for (const std::string& line : lines) {
      const SubtitleShown s = showSubtitle(c, line, true);
      EXPECT_TRUE(s.visible) << c.name;
      EXPECT_EQ(s.a, line) << c.name;
      EXPECT_EQ(s.b, line) << c.name;
    }
  }
  // The European build's own conversion: the symbol wrapped in its colour, the control left out.
  const SubtitleShown europe = showSubtitle(kSubtitleBuilds[0], "A\x1a\x05\x01\x02\x03" "B#", true);
  EXPECT_EQ(europe.a.substr(0, 2), "AB");
  EXPECT_NE(europe.a.find("\33CC[ffa064]"), std::string::npos) << europe.a;
}

// 255 bytes stay whole; 256 or more are cut to 255, terminated, in both panes. The European
// buffer keeps the 300 bytes.
TEST(MovieSubtitleBuilds, LongLinesAreCutToTheBuffer) {
  for (const std::size_t length : {255u, 256u, 300u, 1100u}) {
    std::string line;
    for (std::size_t k = 0; k < length; ++k) line += static_cast<char>('a' + k % 26);
    for (const SubtitleBuild& c : kSubtitleBuilds) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(length) + " bytes");
      const SubtitleShown s = showSubtitle(c, line, true);
      const std::size_t kept = std::min(length, c.recolours ? std::size_t{1023} : std::size_t{255});
      EXPECT_EQ(s.a, line.substr(0, kept));
      EXPECT_EQ(s.b, line.substr(0, kept));
    }
  }
}

// The copy itself: within its buffer and terminated, and no further into the file's text than the
// bytes it has (an unterminated last line).
TEST(MovieSubtitleBuilds, TheCopyStaysInItsBufferAndTheFilesText) {
  const std::string line(300, 'x');
  struct CopyCase {
    const char* name;
    std::uint32_t available, capacity, kept;
  } cases[] = {
      {"a long line", 300, 256, 255},
      {"the file's text ends first", 5, 256, 5},
      {"a buffer of one byte", 300, 1, 0},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> out(c.capacity + 1, 0x5A);
    EXPECT_EQ(copySubtitleText(line.data(), c.available, out.data(), c.capacity), c.kept);
    EXPECT_EQ(out[c.kept], '\0');
    EXPECT_EQ(out[c.capacity], 0x5A) << "a byte past the buffer written";
  }
}

// With the subtitle option off only the Japanese build shows the line.
TEST(MovieSubtitleBuilds, OnlyTheJapaneseBuildIgnoresTheOption) {
  for (const SubtitleBuild& c : kSubtitleBuilds) {
    const SubtitleShown s = showSubtitle(c, "A", false);
    EXPECT_EQ(s.visible, !c.needsOption) << c.name;
    EXPECT_EQ(s.a, c.needsOption ? std::string(c.initialSpaces, ' ') : "A") << c.name;
  }
}

}  // namespace
