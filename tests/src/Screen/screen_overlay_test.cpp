// The sunglasses tint's hub level and its change, the sun glare's colour by area, and the boot
// choice screen's input, idle confirmation and messages over the synthetic disc's message files.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Screen/ProgSelect.h"
#include "Screen/ScreenCommon.h"
#include "Screen/ScreenOverlay.h"
#include "port/console/os/os.h"
#include "tests/libs/Zorvane/Zparticle/zpa_test_support.h"
#include "tests/src/Screen/screen_world_rig.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/game_disc/boot_choice.h"

namespace {

namespace fx = kvr::fixtures;
constexpr std::uint32_t kShineTotal = 0x40000;
constexpr std::uint8_t kBlackTint[4] = {0, 0, 0, 80};

struct Tint {
  explicit Tint(std::uint8_t area, std::int32_t shines) : glass("<SunGlass>", kBlackTint) {
    world.areaNumber = area;
    world.flags[kShineTotal] = shines;
    glass.mWorld = &world;
    glass.afterLoad();
  }
  // One movement pass; the alpha after it.
  std::uint8_t frame() {
    glass.stepChange();
    return glass.mColor[3];
  }
  screen_rig::World world;
  SunGlass glass;
};

TEST(SunGlass, RestsAtTheHubLevelOfTheShinesCollected) {
  struct Case {
    std::uint8_t area;
    std::int32_t shines;
    std::uint8_t alpha;
  } cases[] = {
      {1, 0, 60}, {1, 60, 30}, {1, 120, 0}, {1, 119, 0}, {1, 1, 59},
      {2, 0, 0},  {0, 60, 0},  {15, 0, 0},
      // A count from a save outside 0..120 must not wrap the byte.
      {1, 500, 0}, {1, -40, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("area " + std::to_string(c.area) + ", " + std::to_string(c.shines) + " shines");
    Tint t(c.area, c.shines);
    EXPECT_EQ(t.glass.mColor[3], c.alpha);
    EXPECT_EQ(t.glass.mFadeRunning, 0);
  }
}

// Mode 2 darkens from the hub level to 100 a hundredth of the way per frame; the 101st frame
// shows 100 and ends the change. Any other mode fades back the same way.
TEST(SunGlass, AChangeReachesItsTargetOnTheHundredAndFirstFrame) {
  struct Case {
    std::uint8_t area;
    std::int32_t shines;
    std::int32_t mode;
    std::uint8_t from, to, at50;
  } cases[] = {
      {2, 0, 2, 0, 100, 49},
      {1, 60, 2, 30, 100, 64},  // 30 + 70 x 49 / 100 = 64.3
      {1, 60, 3, 100, 30, 65},  // 100 - 70 x 49 / 100 = 65.7
      {2, 0, 0, 100, 0, 51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("area " + std::to_string(c.area) + ", mode " + std::to_string(c.mode));
    Tint t(c.area, c.shines);
    t.glass.changeSunglass(c.mode, 1);
    EXPECT_EQ(t.glass.mFadeRunning, 1);
    std::vector<std::uint8_t> alphas, running;
    for (int f = 1; f <= 102; ++f) {
      alphas.push_back(t.frame());
      running.push_back(t.glass.mFadeRunning);
    }
    EXPECT_EQ(alphas[0], c.from) << "frame 1";
    EXPECT_EQ(alphas[49], c.at50) << "frame 50";
    EXPECT_EQ(running[99], 1) << "frame 100";
    EXPECT_EQ(alphas[100], c.to) << "frame 101";
    EXPECT_EQ(running[100], 0) << "frame 101";
    EXPECT_EQ(alphas[101], c.to) << "frame 102";
    EXPECT_EQ(t.glass.mFadeRunning, 0);
  }
}

TEST(SunGlass, AChangeThatIsNotStartedLeavesTheTint) {
  Tint t(1, 60);
  t.glass.changeSunglass(2, 0);
  for (int f = 0; f < 5; ++f) EXPECT_EQ(t.frame(), 30);
}

TEST(Solvane, TheSunsetAreaTurnsTheGlareOrange) {
  screen_rig::World world;
  for (std::uint8_t area : {std::uint8_t{6}, std::uint8_t{1}, std::uint8_t{7}}) {
    Solvane sun("<Solvane>");
    world.areaNumber = area;
    sun.mWorld = &world;
    sun.afterLoad();
    const std::vector<int> rgba(sun.mColor, sun.mColor + 4);
    const std::vector<int> expected = area == 6 ? std::vector<int>{72, 48, 0, 255} : std::vector<int>{135, 135, 135, 0};
    EXPECT_EQ(rgba, expected) << "area " << int(area);
    sun.follow(300, false);
    EXPECT_EQ(sun.mColor[3], 255);
    sun.follow(-3, false);
    EXPECT_EQ(sun.mColor[3], 0);
  }
}

// The burst (effect 512) at (300, 224) starts when the player starts looking into the sun, once
// however long the look lasts, and again only after a look that ended.
class SolvaneBurst : public zpa_test::ParticleTest {
protected:
  void TearDown() override {
    setScreenEffectSystem(nullptr);
    // The files were read onto the test's heap, which goes with the base's tear-down.
    ZCOHeap::makeCurrentHeap(mHeap);
    mSystem.reset();
    mBank.reset();
    std::vector<std::vector<std::uint8_t>>().swap(mFiles);
    ParticleTest::TearDown();
  }
};

TEST_F(SolvaneBurst, StartsOncePerLookIntoTheSun) {
  zpa_test::fx::ParticleFile endless;
  add(endless, Solvane::kLookEffect);
  setScreenEffectSystem(&system(64, 8, 8));
  screen_rig::World world;
  Solvane sun("<Solvane>");
  sun.mWorld = &world;
  const bool looks[] = {false, true, true, true, false, false, true, true};
  const std::uint32_t emitters[] = {0, 1, 1, 1, 1, 1, 2, 2};
  for (std::size_t f = 0; f < std::size(looks); ++f) {
    sun.follow(40, looks[f]);
    EXPECT_EQ(system().countEmitters(), emitters[f]) << "frame " << f;
  }
  EXPECT_EQ(sun.mColor[3], 40);
}

// ---- The boot choice -------------------------------------------------------------------------

fx::ArchiveBuilder bootArchive() {
  fx::ArchiveBuilder b("halvorn");
  fx::add_boot_choice_messages(b);
  return b;
}

struct Press {
  int frame;
  std::uint32_t bits;
};

struct Outcome {
  int confirmedAt = 0;  // 0: not within the frames run
  std::uint8_t choice = 0;
  std::int32_t pal60 = -1;
  std::string question;
};

Outcome run(ProgSelect& screen, const std::vector<Press>& presses, int frames) {
  Outcome o;
  for (int f = 1; f <= frames; ++f) {
    std::uint32_t bits = 0;
    for (const Press& p : presses) bits |= p.frame == f ? p.bits : 0;
    screen.step(bits);
    if (o.confirmedAt == 0 && screen.mConfirmed != 0) o.confirmedAt = f;
  }
  o.choice = screen.mChoice;
  o.pal60 = OSQueryPal60Mode();
  o.question = screen.mQuestion;
  return o;
}

TEST(ProgSelect, TakesTheAnswerFromThePadOrAfterTenIdleSeconds) {
  Mounted mounted(bootArchive());
  ASSERT_TRUE(mounted.ok());
  constexpr std::uint32_t L = ProgSelect::kLeft, R = ProgSelect::kRight, A = ProgSelect::kConfirm;
  struct Case {
    const char* name;
    float frameRate;
    std::vector<Press> presses;
    int confirmedAt;
    std::uint8_t choice;
    std::int32_t pal60;
    int takenMessage;
  } cases[] = {
      {"no input at 30 per second", 30.0f, {}, 301, 0, 1, 3},
      {"no input at 25 per second", 25.0f, {}, 251, 0, 1, 3},
      // Left on the first choice changes nothing, not even the idle count.
      {"left on the first choice", 30.0f, {{5, L}}, 301, 0, 1, 3},
      {"right, then confirm", 30.0f, {{5, R}, {9, A}}, 9, 1, 0, 2},
      {"right restarts the idle count", 30.0f, {{5, R}}, 306, 1, 0, 2},
      {"right and back left, then confirm", 30.0f, {{5, R}, {6, L}, {7, A}}, 7, 0, 1, 3},
      {"confirm at once", 30.0f, {{1, A}}, 1, 0, 1, 3},
      // Once taken the answer stands, though the pad goes on.
      {"moves after the answer", 30.0f, {{2, A}, {4, R}, {6, A}}, 2, 0, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OSSetPal60Mode(c.pal60 == 1 ? 0 : 1);
    ProgSelect screen(0, "ProgSelect", nullptr, port::Region::Europe);
    screen.mFrameRate = c.frameRate;
    EXPECT_EQ(screen.mQuestion, fx::boot_choice_message(0, 0));
    EXPECT_EQ(std::string(screen.mBoxes[0].text()), fx::boot_choice_message(0, 4));
    EXPECT_EQ(std::string(screen.mBoxes[1].text()), fx::boot_choice_message(0, 1));
    const Outcome o = run(screen, c.presses, c.confirmedAt + 10);
    EXPECT_EQ(o.confirmedAt, c.confirmedAt);
    EXPECT_EQ(o.choice, c.choice);
    EXPECT_EQ(o.pal60, c.pal60);
    EXPECT_EQ(o.question, fx::boot_choice_message(0, c.takenMessage));
  }
}

TEST(ProgSelect, TheChoiceBlinksGreenAndTheOtherIsGrey) {
  Mounted mounted(bootArchive());
  ProgSelect screen(0, "ProgSelect", nullptr, port::Region::Europe);
  auto colours = [](const Z2DTextBoxPane& box) {
    return std::vector<int>{box.mCharColor.r, box.mCharColor.g, box.mCharColor.b, box.mCharColor.a,
                            box.mGradColor.r, box.mGradColor.g, box.mGradColor.b, box.mGradColor.a};
  };
  EXPECT_EQ(colours(screen.mBoxes[0]), (std::vector<int>{0, 255, 0, 255, 0, 255, 0, 0}));
  EXPECT_EQ(colours(screen.mBoxes[1]), (std::vector<int>{127, 127, 127, 255, 127, 127, 127, 0}));
  // Down by 16 to 0, then up by 16 to 255.
  std::vector<int> blink;
  for (int f = 0; f < 34; ++f) {
    screen.step(0);
    blink.push_back(screen.mBoxes[0].mCharColor.a);
  }
  std::vector<int> expected;
  for (int a = 239; a > 0; a -= 16) expected.push_back(a);
  expected.push_back(0);
  for (int a = 16; a < 255; a += 16) expected.push_back(a);
  expected.push_back(255);
  expected.push_back(239);
  expected.push_back(223);
  EXPECT_EQ(blink, expected);
  // Right moves the green to the second box at full alpha, greys the first and restarts the blink.
  screen.step(ProgSelect::kRight);
  EXPECT_EQ(colours(screen.mBoxes[1]), (std::vector<int>{0, 255, 0, 255, 0, 255, 0, 0}));
  EXPECT_EQ(colours(screen.mBoxes[0]), (std::vector<int>{127, 127, 127, 255, 127, 127, 127, 0}));
  screen.step(0);
  EXPECT_EQ(screen.mBoxes[1].mCharColor.a, 239);
}

TEST(ProgSelect, ReadsTheLanguagesMessageFile) {
  Mounted mounted(bootArchive());
  ProgSelect screen(0, "ProgSelect", nullptr, port::Region::Europe);
  for (std::int32_t language : {1, 2, 3, 4, 0, 7, -1}) {
    screen.setLanguage(language);
    const int expected = language >= 0 && language <= 4 ? language : 0;
    EXPECT_EQ(screen.mQuestion, fx::boot_choice_message(expected, 0)) << "language " << language;
  }
}

TEST(ProgSelect, WithoutItsMessageFileShowsNothingAndStillDecides) {
  OSSetPal60Mode(0);
  ProgSelect screen(0, "ProgSelect", nullptr, port::Region::Europe);
  EXPECT_STREQ(screen.mQuestion, "");
  EXPECT_STREQ(screen.mBoxes[0].text(), "");
  screen.step(ProgSelect::kConfirm);
  EXPECT_EQ(screen.mConfirmed, 1);
  EXPECT_EQ(OSQueryPal60Mode(), 1);
}

}  // namespace
