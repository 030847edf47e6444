// The boot video question in the three builds: the European one's texts come from its message
// file and its answer sets the 60 Hz flag; the US and Japanese ones' texts are fixed (English, and
// Shift-JIS bytes), sit in their own boxes, and their answer sets the progressive-scan flag.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Screen/ProgSelect.h"
#include "port/console/os/os.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/game_disc/boot_choice.h"

namespace {

namespace fx = kvr::fixtures;

// "Would you like to display in\nprogressive scan mode?" and its Japanese form
// "プログレッシブモードで\n表示しますか？".
const std::string kUsQuestion = "Would you like to display in\nprogressive scan mode?";
const std::string kJpQuestion =
    "\x83\x76\x83\x8d\x83\x4f\x83\x8c\x83\x62\x83\x56\x83\x75\x83\x82\x81\x5b\x83\x68\x82\xc5\n"
    "\x95\x5c\x8e\xa6\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48";
const std::string kUsTaken = "\x1bGM[0]Screen display has been set to\n\x1b" "FX[24]\x1b" "FY[24]\x1b" "CC[ffff00]";
const std::string kUsTail = "\x1b" "FX[20]\x1b" "FY[20]\x1b" "CC[ffffff].";
// "画面表示モードは\n" ... "に\nセットされました。"
const std::string kJpTaken =
    "\x1bGM[0]\x89\xe6\x96\xca\x95\x5c\x8e\xa6\x83\x82\x81\x5b\x83\x68\x82\xcd\n\x1b" "FX[24]\x1b" "FY[24]\x1b" "CC[ffff00]";
const std::string kJpTail =
    "\x1b" "FX[20]\x1b" "FY[20]\x1b" "CC[ffffff]\x82\xc9\n\x83\x5a\x83\x62\x83\x67\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd\x81\x42";
// "プログレッシブモード", "インターレースモード"
const std::string kJpProgressive = "\x83\x76\x83\x8d\x83\x4f\x83\x8c\x83\x62\x83\x56\x83\x75\x83\x82\x81\x5b\x83\x68";
const std::string kJpInterlace = "\x83\x43\x83\x93\x83\x5e\x81\x5b\x83\x8c\x81\x5b\x83\x58\x83\x82\x81\x5b\x83\x68";

struct BootChoiceBuild {
  const char* name;
  port::Region region;
  std::string question, first, second;  // European texts: from the message file
  std::string firstTaken, secondTaken;
  std::int32_t boxX, boxWidth;
  bool progressive;  // which OS flag the answer sets
};

std::vector<BootChoiceBuild> bootChoiceBuilds() {
  return {
      {"europe", port::Region::Europe, fx::boot_choice_message(0, 0), fx::boot_choice_message(0, 4),
       fx::boot_choice_message(0, 1), fx::boot_choice_message(0, 3), fx::boot_choice_message(0, 2), 35, 580, false},
      {"us", port::Region::US, kUsQuestion, "Yes", "No", kUsTaken + "progressive scan mode" + kUsTail,
       kUsTaken + "interlace mode" + kUsTail, 145, 360, true},
      // "はい", "いいえ"
      {"japan", port::Region::Japan, kJpQuestion, "\x82\xcd\x82\xa2", "\x82\xa2\x82\xa2\x82\xa6",
       kJpTaken + kJpProgressive + kJpTail, kJpTaken + kJpInterlace + kJpTail, 175, 300, true},
  };
}

// Only the European build reads a message file: the others ask with nothing mounted.
fx::ArchiveBuilder europeanBootMessages() {
  fx::ArchiveBuilder b("halvorn");
  fx::add_boot_choice_messages(b);
  return b;
}

TEST(ProgSelectBuilds, TextsAndBoxesOfEachBuild) {
  for (const BootChoiceBuild& c : bootChoiceBuilds()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Mounted> mounted;
    if (c.region == port::Region::Europe) mounted = std::make_unique<Mounted>(europeanBootMessages());
    ProgSelect screen(0, "ProgSelect", nullptr, c.region);
    EXPECT_EQ(std::string(screen.mQuestion), c.question);
    EXPECT_EQ(std::string(screen.mBoxes[0].text()), c.first);
    EXPECT_EQ(std::string(screen.mBoxes[1].text()), c.second);
    EXPECT_EQ(screen.mBoxes[0].mFontSizeX, 28);
    EXPECT_EQ(screen.mBoxes[1].mFontSizeY, 28);
    const TProgSelectRegion& r = progSelectRegion(c.region);
    EXPECT_EQ(r.boxX, c.boxX);
    EXPECT_EQ(r.boxWidth, c.boxWidth);
    EXPECT_EQ(2 * r.boxX + r.boxWidth, 650) << "centred on x 325";
    // The per-language reload is the European build's alone.
    screen.setLanguage(2);
    EXPECT_EQ(std::string(screen.mQuestion),
              c.region == port::Region::Europe ? fx::boot_choice_message(2, 0) : c.question);
  }
}

// Idle, the 301st step takes the first choice (ten seconds at 30 steps a second); right and A take
// the second at once. Each answer writes its text over the question and sets the build's flag
// only: the 60 Hz flag in the European build, the progressive one in the others.
TEST(ProgSelectBuilds, TheAnswerSetsTheBuildsFlag) {
  for (const BootChoiceBuild& c : bootChoiceBuilds()) {
    for (int answer = 0; answer < 2; ++answer) {
      SCOPED_TRACE(std::string(c.name) + (answer == 0 ? ", idle" : ", right then A"));
      std::unique_ptr<Mounted> mounted;
      if (c.region == port::Region::Europe) mounted = std::make_unique<Mounted>(europeanBootMessages());
      OSSetProgressiveMode(answer);  // the opposite of what the answer sets
      OSSetPal60Mode(answer);
      ProgSelect screen(0, "ProgSelect", nullptr, c.region);
      screen.mFrameRate = 30.0f;
      int confirmedAt = 0;
      for (int step = 1; step <= 320 && confirmedAt == 0; ++step) {
        const std::uint32_t keys = answer == 0 ? 0 : step == 3 ? ProgSelect::kRight : step == 4 ? ProgSelect::kConfirm : 0;
        screen.step(keys);
        if (screen.mConfirmed != 0) confirmedAt = step;
      }
      EXPECT_EQ(confirmedAt, answer == 0 ? 301 : 4);
      EXPECT_EQ(std::string(screen.mQuestion), answer == 0 ? c.firstTaken : c.secondTaken);
      const std::int32_t taken = answer == 0 ? 1 : 0;
      EXPECT_EQ(OSProgressiveMode(), c.progressive ? taken : answer);
      EXPECT_EQ(OSQueryPal60Mode(), c.progressive ? answer : taken);
      // The answer stands: later keys change nothing.
      screen.step(ProgSelect::kRight);
      screen.step(ProgSelect::kConfirm);
      EXPECT_EQ(screen.mChoice, answer);
      EXPECT_EQ(std::string(screen.mQuestion), answer == 0 ? c.firstTaken : c.secondTaken);
    }
  }
  OSSetProgressiveMode(0);
  OSSetPal60Mode(0);
}

}  // namespace
