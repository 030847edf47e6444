// The HUD over the synthetic disc's layout, headless: the world it reads is set by each test, its
// sounds and sparkle bursts are recorded.
#include <algorithm>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Screen/KXConsole.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/HitActor.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "System/FlagStore.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zutil/ZTLTexture.h"
#include "Zstream/ZSPStream.h"
#include "tools/fixtures/bmg/bmg_writer.h"
#include "tools/fixtures/layout/hud_layout.h"
#include "tools/fixtures/script/script_writer.h"
#include "tests/libs/Zorvane/Zparticle/zpa_test_support.h"
#include "System/RuvDirector.h"
#include "tests/src/Strategic/script_run.h"

namespace {

namespace hud = kvr::fixtures::hud;

std::vector<std::uint32_t> gSounds;
std::uint32_t gBursts = 0;

constexpr std::uint32_t tag(const char* s) {
  std::uint32_t v = 0;
  for (; *s != '\0'; ++s) v = v << 8 | static_cast<std::uint8_t>(*s);
  return v;
}

TFlagStore& flags() {
  TFlagStore::create(nullptr);
  return *TFlagStore::instance();
}

// A HUD over the layout and balloon file (both kept by the caller), its display set up as loadAfter
// sets it.
std::unique_ptr<TKXConsole2> buildHud(std::vector<std::uint8_t>& layout, std::vector<std::uint8_t>& balloons) {
  auto console = std::make_unique<TKXConsole2>();
  auto* screen = new Z2DScreen();
  ZSPMemoryInputStream stream(layout.data(), static_cast<std::int32_t>(layout.size()));
  screen->readLayout(stream, false);
  console->bindScreen(screen);
  console->mBalloons.loadImage(balloons.data(), static_cast<std::uint32_t>(balloons.size()), "balloon.bmg");
  console->initDisplay();
  return console;
}

// A HUD over the disc's layout and balloon file, its display set from the flags as a stage's
// loadAfter sets it. The world is a player standing in the wait status with full health.
class Hud : public ::testing::Test {
 protected:
  void SetUp() override {
    gSounds.clear();
    gBursts = 0;
    gHudOutputs.sound = [](std::uint32_t id) { gSounds.push_back(id); };
    gHudOutputs.burst = [](std::int32_t resource, float, float) { gBursts += resource == 508 ? 1 : 0; };
    flags().resetAll();
    world.playerStatus = TKXConsole2::kWaitStatus;
    world.playerFlags = 0x8000;
  }
  void TearDown() override { gHudOutputs = THudOutputs{}; }

  // Builds the HUD once the flags of the test are set.
  TKXConsole2& make(std::vector<std::uint8_t> layout = hud::hud_layout()) {
    mLayout = std::move(layout);
    mConsole = buildHud(mLayout, mBalloonFile);
    return *mConsole;
  }
  TKXConsole2& con() const { return *mConsole; }
  void run(std::int32_t frames) {
    for (std::int32_t i = 0; i < frames; ++i) con().step(world);
  }
  std::string digits(const char* prefix, std::int32_t count) const {
    std::string out;
    for (std::int32_t i = 1; i <= count; ++i) {
      const std::uint32_t id = tag(prefix) << 16 | (tag("n0") + static_cast<std::uint32_t>(i));
      const Z2DPaneNode* pane = con().mScreen->search(id);
      if (pane == nullptr || pane->mVisible == 0) continue;
      out += static_cast<char>('0' + con().digitShown(id));
    }
    return out;
  }
  bool visible(const char* id) const {
    const Z2DPaneNode* p = con().mScreen->search(tag(id));
    return p != nullptr && p->mVisible != 0;
  }

  // One drawn frame of the director: four logic steps with the movement bit, the last of them
  // with bit 2 as well.
  void drawnFrame() {
    for (int s = 0; s < 3; ++s) con().step(world, kZSGPassControl);
    con().step(world, kZSGPassControl | kZSGPassCalc);
  }
  // The ten digit pictures for the HUD to put into its digit panes, and the balloon counter's
  // first two digits with a second texture to cross-fade from, as the disc's digits have.
  void giveDigitPictures() {
    for (int d = 0; d < 10; ++d) {
      mDigitFiles[d] = hud::solid(hud::kDigitColours[d]);
      con().mDigitImages[d] = mDigitFiles[d].data();
      con().mDigitSizes[d] = static_cast<std::uint32_t>(mDigitFiles[d].size());
    }
    for (int i = 0; i < 2; ++i) {
      auto* p = static_cast<Z2DPicturePane*>(con().mBalloonCounter.digits[i].pane);
      ASSERT_NE(nullptr, p);
      while (p->mTextureCount < 2) {
        mTextures.push_back(std::make_unique<ZTLTexture>(mDigitFiles[0].data(), static_cast<std::uint32_t>(mDigitFiles[0].size())));
        ASSERT_TRUE(p->insertTexture(mTextures.back().get(), p->mTextureCount, 0.0f));
      }
    }
  }
  const void* image(int digit) const { return mDigitFiles[digit].data(); }

  THudWorld world;
  // Outlive the HUD, whose pictures show them.
  std::vector<std::uint8_t> mDigitFiles[10];
  std::vector<std::unique_ptr<ZTLTexture>> mTextures;
  std::unique_ptr<TKXConsole2> mConsole;

  std::vector<std::uint8_t> mLayout;
  std::vector<std::uint8_t> mBalloonFile = hud::balloon_file(hud::balloon_messages());
};

TEST_F(Hud, CountersStartFromTheFlags) {
  struct Case {
    std::int32_t coins, blue;
    std::int32_t trades;
    const char* coinDigits;
    const char* blueDigits;
  };
  const Case cases[] = {
      {1234, 0, 0, "999", "00"}, {-5, 0, 0, "00", "00"}, {42, 12, 1, "42", "02"},
      {100, 130, 2, "100", "110"}, {7, 3, 1, "07", "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.coins) + " coins, " + std::to_string(c.blue) + " blue coins");
    TearDown();
    SetUp();
    flags().setValue(TFlagStore::kAreaCoins, c.coins);
    flags().setValue(TFlagStore::kBlueCoinCount, c.blue);
    for (std::int32_t t = 0; t < c.trades; ++t) flags().setBit(1, 0x10046 + static_cast<std::uint32_t>(t));
    make();
    // Every digit pane that the counter shows holds a digit; c_n3 only above 99.
    con().mScreen->search(tag("c_n3"))->mVisible = c.coins > 99 ? 1 : 0;
    EXPECT_EQ(c.coinDigits, digits("c_", 3));
    EXPECT_EQ(c.blueDigits, digits("d_", 3));
  }
}

TEST_F(Hud, KeepsTheFirst32HelpActors) {
  make();
  std::vector<HitActor*> actors;
  for (int i = 0; i < 33; ++i) actors.push_back(new HitActor("help"));
  for (HitActor* a : actors) con().registerHelpActor(a);
  EXPECT_EQ(32, con().mHelpCount);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(actors[i], con().mHelpActors[i]);
  for (HitActor* a : actors) delete a;
}

TEST_F(Hud, CoinsCountUpAStepAFrameWithASparkleEachStep) {
  flags().setValue(TFlagStore::kAreaCoins, 95);
  make();
  run(200);  // the stage start and its pop-ins
  ASSERT_EQ("95", digits("c_", 3));
  flags().setValue(TFlagStore::kAreaCoins, 120);
  std::vector<std::string> seen;
  std::uint32_t steps = 0;
  for (int f = 0; f < 40 && con().mCoinsShown != 120; ++f) {
    const std::uint32_t before = gBursts;
    run(1);
    ++steps;
    EXPECT_GE(gBursts, before + 1) << "no sparkle on the step to " << con().mCoinsShown;
    seen.push_back(digits("c_", 3));
  }
  EXPECT_EQ(25u, steps);
  ASSERT_GE(seen.size(), 6u);
  EXPECT_EQ("99", seen[3]);
  EXPECT_EQ("100", seen[4]);  // the third digit appears at 100
  EXPECT_EQ("120", seen.back());
  // 100 and 110 and 120 add a burst at the tens, 100 one at the hundreds: 25 + 3 + 1.
  EXPECT_EQ(29u, gBursts);
}

// In the game the counting runs once a drawn frame, in its last logic step: four steps a count.
TEST_F(Hud, TheCoinCounterCountsOnceADrawnFrame) {
  struct Case {
    std::int32_t from, to;
    const char* digits;
  };
  for (const Case c : {Case{95, 120, "120"}, Case{30, 27, "27"}}) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    flags().setValue(TFlagStore::kAreaCoins, c.from);
    make();
    run(200);
    ASSERT_EQ(c.from, con().mCoinsShown);
    flags().setValue(TFlagStore::kAreaCoins, c.to);
    std::int32_t frames = 0;
    for (; frames < 60 && con().mCoinsShown != c.to; ++frames) {
      const std::int32_t before = con().mCoinsShown;
      for (int s = 0; s < 3; ++s) {
        con().step(world, kZSGPassControl);
        ASSERT_EQ(before, con().mCoinsShown) << "a logic step without bit 2 counted";
      }
      con().step(world, kZSGPassControl | kZSGPassCalc);
      ASSERT_EQ(before + (c.to > c.from ? 1 : -1), con().mCoinsShown) << "drawn frame " << frames;
    }
    EXPECT_EQ(std::abs(c.to - c.from), frames);
    EXPECT_EQ(c.digits, digits("c_", 3));
  }
}

// The balloon window opens, types and stands once a drawn frame: its alpha 48 and its height 30 a
// frame, two bytes of text a frame, and the display time (int(0.7 x 40 + 100) = 128) in drawn
// frames; the logic steps between change nothing of it.
TEST_F(Hud, TheBalloonWindowStepsOnceADrawnFrame) {
  make();
  run(200);
  ASSERT_EQ(1, con().mWater.onScreen);
  ASSERT_TRUE(con().startBalloonMessage(2, true));
  const Z2DPaneNode* w = con().mBalloonWindow;
  ASSERT_NE(nullptr, w);
  struct Seen {
    std::int32_t state, alpha, height;
    std::uint32_t written;
    std::int32_t frames;
    bool operator==(const Seen&) const = default;
  };
  auto seen = [&] { return Seen{con().mBalloonState, w->mAlpha, w->height(), con().mBalloonWritten, con().mBalloonFrames}; };
  std::vector<Seen> frames;
  frames.push_back(seen());
  for (int f = 0; f < 400 && con().mBalloonState != 0; ++f) {
    const Seen before = seen();
    for (int s = 0; s < 3; ++s) {
      con().step(world, kZSGPassControl);
      ASSERT_TRUE(before == seen()) << "a logic step without bit 2 moved the window, drawn frame " << f;
    }
    con().step(world, kZSGPassControl | kZSGPassCalc);
    frames.push_back(seen());
  }
  ASSERT_EQ(0, con().mBalloonState);
  std::int32_t opening = 0, growing = 0, typing = 0, showing = 0;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const Seen& a = frames[i - 1];
    const Seen& b = frames[i];
    if (a.state == 1 && a.alpha < 255) {
      ++opening;
      EXPECT_EQ(std::min(a.alpha + 48, 255), b.alpha) << "drawn frame " << i;
    } else if (a.state == 1) {
      ++growing;
      if (b.state == 1) {
        EXPECT_EQ(a.height + 30, b.height) << "drawn frame " << i;
      }
    } else if (a.state == 2) {
      ++typing;
      if (b.state == 2) {
        EXPECT_EQ(a.written + 2, b.written) << "drawn frame " << i;
      }
    } else if (a.state == 3) {
      ++showing;
      EXPECT_EQ(a.frames - 1, b.frames) << "drawn frame " << i;
    }
  }
  EXPECT_EQ(6, opening) << "48, 96, 144, 192, 240, 255";
  // From 16 (the window less its 84-high content) by 30: 46, 76, then 106 passes the full 100.
  EXPECT_EQ(3, growing);
  EXPECT_EQ(21, typing) << "40 bytes two a frame, then the end of the text";
  EXPECT_EQ(128, showing);
}

// The balloon counter counts up toward its flag once a drawn frame: kind 0 toward min(flag 0x60001,
// 99), each changed digit cross-fading at 1/12 a frame from the digit one lower, the next step
// waiting for the fades; kind 1 toward min(max(flag 0x60002, 0), 99), a step every frame without a
// fade. The tens digit shows from 10 on.
TEST_F(Hud, TheBalloonCounterCountsTowardItsFlag) {
  struct Case {
    const char* what;
    std::int32_t kind, flag, end;
  };
  const Case cases[] = {
      {"kind 0 to 3", 0, 3, 3},
      {"kind 0 held at 99", 0, 150, 99},
      {"kind 1 to 12", 1, 12, 12},
      {"kind 1 below 0 stays at 0", 1, -5, 0},
      {"kind 1 held at 99", 1, 500, 99},
  };
  // A fade of 1/12 a frame, summed in single precision, reaches 1 on this frame.
  std::int32_t fadeFrames = 0;
  for (float x = 0.0f; x < 1.0f; ++fadeFrames) x = std::min(x + 1.0f / 12.0f, 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    make();
    giveDigitPictures();
    run(200);
    flags().setValue(c.kind == 0 ? 0x60001 : 0x60002, c.flag);
    con().startJetBalloonCounter(c.kind, c.kind == 0 ? 8 : 10);
    EXPECT_EQ(c.kind == 0, visible("b_ic"));
    EXPECT_EQ(c.kind == 1, visible("moic"));
    const std::int32_t step = c.kind == 0 ? fadeFrames : 1;
    std::int32_t frame = 0, lastCount = 0;
    for (; frame < 100 * step + 50; ++frame) {
      const std::int32_t before = con().mJetShown;
      for (int s = 0; s < 3; ++s) {
        con().step(world, kZSGPassControl);
        ASSERT_EQ(before, con().mJetShown) << "a logic step without bit 2 counted";
      }
      con().step(world, kZSGPassControl | kZSGPassCalc);
      const std::int32_t v = con().mJetShown;
      if (v == before) continue;
      ASSERT_EQ(before + 1, v) << "drawn frame " << frame;
      // The first step comes at once, each further one `step` frames after the one before.
      ASSERT_EQ(v == 1 ? 0 : lastCount + step, frame) << "the step to " << v;
      lastCount = frame;
      EXPECT_EQ(std::to_string(v), digits("b_", 2)) << "the step to " << v;
      const auto* tens = static_cast<const Z2DPicturePane*>(con().mBalloonCounter.digits[0].pane);
      const auto* units = static_cast<const Z2DPicturePane*>(con().mBalloonCounter.digits[1].pane);
      if (c.kind == 0) {
        // The units always change and fade in from the digit below; the tens at each ten.
        EXPECT_EQ(image(v % 10), units->mTextures[0]->mHeader);
        EXPECT_EQ(image((v + 9) % 10), units->mTextures[1]->mHeader);
        EXPECT_EQ(0.0f, con().mBalloonCounter.digits[1].mFade);
        const bool tensChanged = v % 10 == 0;
        EXPECT_EQ(tensChanged ? 0.0f : 1.0f, con().mBalloonCounter.digits[0].mFade) << "the step to " << v;
        if (tensChanged) {
          EXPECT_EQ(image(v / 10 - 1), tens->mTextures[1]->mHeader);
        }
      } else {
        EXPECT_EQ(1.0f, con().mBalloonCounter.digits[0].mFade);
        EXPECT_EQ(1.0f, con().mBalloonCounter.digits[1].mFade);
        EXPECT_EQ(image(v % 10), units->mTextures[0]->mHeader);
      }
      if (c.kind == 0 && v == 1) {
        // Halfway through the fade both pictures weigh a half.
        for (int f = 0; f < 6; ++f) drawnFrame();
        frame += 6;
        EXPECT_FLOAT_EQ(0.5f, units->mColorWeights[0]);
        EXPECT_FLOAT_EQ(0.5f, units->mColorWeights[1]);
        EXPECT_FLOAT_EQ(0.5f, units->mAlphaWeights[0]);
      }
    }
    EXPECT_EQ(c.end, con().mJetShown);
    EXPECT_EQ(std::to_string(c.end), digits("b_", 2));
    EXPECT_EQ(c.end >= 10, visible("b_n1"));
  }
}

// A counter started again while a digit still fades, as the same kind or the other, shows its
// count at once, whole: no blend with the digit the earlier count faded from, and a first step on
// the first drawn frame, as a fresh counter has.
TEST_F(Hud, ABalloonCounterStartedAgainMidFadeShowsItsCountWhole) {
  struct Case {
    std::int32_t first, second;
  };
  for (const Case c : {Case{0, 0}, Case{0, 1}, Case{1, 0}}) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    TearDown();
    SetUp();
    make();
    giveDigitPictures();
    run(200);
    flags().setValue(0x60001, 12);
    flags().setValue(0x60002, 12);
    con().startJetBalloonCounter(0, 8);
    // Past 10, the tens and the units both fading in.
    for (int f = 0; f < 400 && con().mJetShown < 10; ++f) drawnFrame();
    ASSERT_EQ(10, con().mJetShown);
    for (int f = 0; f < 3; ++f) drawnFrame();
    ASSERT_LT(con().mBalloonCounter.digits[1].mFade, 1.0f);
    if (c.first == 1) {
      con().startJetBalloonCounter(1, 10);
      for (int f = 0; f < 3; ++f) drawnFrame();
    }
    flags().setValue(0x60001, 0);
    flags().setValue(0x60002, 0);
    con().startJetBalloonCounter(c.second, c.second == 0 ? 8 : 10);
    const auto* units = static_cast<const Z2DPicturePane*>(con().mBalloonCounter.digits[1].pane);
    EXPECT_EQ(image(0), units->mTextures[0]->mHeader);
    EXPECT_EQ(1.0f, con().mBalloonCounter.digits[1].mFade);
    EXPECT_EQ(1.0f, units->mColorWeights[0]);
    EXPECT_EQ(0.0f, units->mColorWeights[1]);
    EXPECT_EQ(1.0f, units->mAlphaWeights[0]);
    EXPECT_FALSE(visible("b_n1"));
    flags().setValue(c.second == 0 ? 0x60001 : 0x60002, 3);
    drawnFrame();
    EXPECT_EQ(1, con().mJetShown) << "the first step waits for the earlier count's fade";
  }
}

// A layout without the balloon counter's panes (or without its digits and icons) still counts,
// and nothing it lacks is touched.
TEST_F(Hud, ABalloonCounterWithoutItsPanesStillCounts) {
  const std::vector<std::vector<const char*>> removed = {
      {"b_n1", "b_n2"}, {"b_ic", "moic", "b_sl"}, {"b_n1", "b_n2", "b_n3", "b_n4", "b_ic", "moic", "b_ba", "b_sl"}, {"b_0"}};
  for (const auto& ids : removed) {
    SCOPED_TRACE(ids.front());
    TearDown();
    SetUp();
    std::vector<kvr::fixtures::LayoutPane> panes = hud::hud_panes();
    std::function<void(std::vector<kvr::fixtures::LayoutPane>&)> strip = [&](std::vector<kvr::fixtures::LayoutPane>& list) {
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](const kvr::fixtures::LayoutPane& p) {
                                  return std::any_of(ids.begin(), ids.end(), [&](const char* id) { return p.id == tag(id); });
                                }),
                 list.end());
      for (auto& p : list) strip(p.children);
    };
    strip(panes);
    make(kvr::fixtures::blockLayout(640, 480, 0, panes));
    run(200);
    for (const std::int32_t kind : {0, 1}) {
      flags().setValue(kind == 0 ? 0x60001 : 0x60002, 11);
      con().startJetBalloonCounter(kind, kind == 0 ? 8 : 10);
      for (int f = 0; f < 400 && con().mJetShown < 11; ++f) drawnFrame();
      EXPECT_EQ(11, con().mJetShown) << "kind " << kind;
    }
  }
}

// A pass with bit 2 alone (the control step frozen) counts, and runs nothing of bit 1: the
// stage-start sequence stands still.
TEST_F(Hud, APassWithBit2AloneCountsButDoesNotMove) {
  flags().setValue(TFlagStore::kAreaCoins, 5);
  make();
  run(1);
  flags().setValue(TFlagStore::kAreaCoins, 9);
  run(1);  // bit 1 takes the new target, bit 2 counts once
  ASSERT_EQ(6, con().mCoinsShown);
  const auto start = con().mStartFrame;
  for (int f = 0; f < 2; ++f) con().step(world, kZSGPassCalc);
  EXPECT_EQ(8, con().mCoinsShown);
  EXPECT_EQ(start, con().mStartFrame);
}

// A shine count fades each changed shine digit at 0.1 a frame: nine frames part-way, whole on the
// tenth (the count's own stepping and the drop-in's are one).
TEST_F(Hud, AShineDigitFadesInTenFrames) {
  flags().setValue(TFlagStore::kShineCount, 3);
  make();
  run(200);
  flags().setValue(TFlagStore::kShineCount, 4);
  std::int32_t fadeFrames = 0;
  for (float x = 0.0f; x < 1.0f; ++fadeFrames) x = std::min(x + 0.1f, 1.0f);
  const TCrossFadePane& units = con().mShine.digits[1];
  int f = 0;
  while (f < 2000 && units.mFade >= 1.0f) run(1), ++f;
  ASSERT_LT(units.mFade, 1.0f) << "no fade started";
  std::int32_t partWay = 1;
  while (f < 2000 && units.mFade < 1.0f) run(1), ++f, ++partWay;
  EXPECT_EQ(fadeFrames, partWay);
}

// KVR_PORT_HUD_COINS takes COUNT@+N only: a count of 0 to 999 and a pass number, nothing after.
TEST(HudSwitch, TheCoinsSwitchTakesCountAtPassOnly) {
  struct Case {
    const char* text;
    bool taken;
    std::int32_t count;
    std::uint32_t passes;
  };
  const Case cases[] = {
      {"12@+5", true, 12, 5},
      {"0@+0", true, 0, 0},
      {"999@+4294967295", true, 999, 4294967295u},
      {"", false, 0, 0},
      {"abc", false, 0, 0},
      {"12@", false, 0, 0},
      {"12@+", false, 0, 0},
      {"@+5", false, 0, 0},
      {"-3@+1", false, 0, 0},
      {"1000@+1", false, 0, 0},
      {"99999999999@+1", false, 0, 0},
      {"12@+99999999999", false, 0, 0},
      {"12@+-1", false, 0, 0},
      {"12@5", false, 0, 0},
      {"12@+5x", false, 0, 0},
      {" 12@+5", false, 0, 0},
      {"+12@+5", false, 0, 0},
  };
  for (const Case& c : cases) {
    std::int32_t count = -7;
    std::uint32_t passes = 7;
    EXPECT_EQ(c.taken, hudCoinsSwitch(c.text, count, passes)) << '"' << c.text << '"';
    if (c.taken) {
      EXPECT_EQ(c.count, count) << c.text;
      EXPECT_EQ(c.passes, passes) << c.text;
    }
  }
}

TEST_F(Hud, LosingASegmentPlaysTheHealthOrAirSound) {
  struct Case {
    bool underWater;
    std::uint32_t sound;
  };
  for (const Case c : {Case{false, TKXConsole2::kSoundHealthDown}, Case{true, TKXConsole2::kSoundAirDown}}) {
    SCOPED_TRACE(c.underWater ? "under water" : "in the air");
    TearDown();
    SetUp();
    make();
    world.submerged = c.underWater;
    world.health = 4;
    world.air = 4.0f;
    // Under water the meter turns to the air once the player has been under for 240 frames and the
    // health meter that rose meanwhile has left.
    run(c.underWater ? 500 : 200);
    ASSERT_EQ(4, con().mSegmentsShown);
    ASSERT_EQ(c.underWater ? 5 : 2, con().mMeterState);
    gSounds.clear();
    world.health = 3;
    world.air = 3.0f;
    run(1);
    EXPECT_EQ(3, con().mSegmentsShown);
    EXPECT_EQ(std::vector<std::uint32_t>{c.sound}, gSounds);
    if (!c.underWater) {
      // Below four segments the label and the centre turn dark.
      const GXColor label = static_cast<Z2DPicturePane*>(con().mScreen->search(tag("l_tx")))->mWhiteColor;
      EXPECT_EQ(128, label.r);
      EXPECT_EQ(128, label.g);
    }
  }
}

// The meter shows the health until the player has been under water for 240 frames in a row; a
// breath at the surface starts the count again.
TEST_F(Hud, TheMeterTurnsToTheAirAfter240FramesUnderWater) {
  const struct {
    std::int32_t under, surfaceAt;  // frames under water; the one frame at the surface among them (-1 none)
    std::int32_t state;              // 2 the health meter shown, 3 it leaves for the air's
  } cases[] = {{239, -1, 2}, {240, -1, 3}, {241, 100, 2}, {341, 100, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.under << " frames under, up at " << c.surfaceAt);
    TearDown();
    SetUp();
    world.health = 5;
    world.air = 5.0f;
    make();
    for (std::int32_t f = 0; f < c.under; ++f) {
      world.submerged = f != c.surfaceAt;
      run(1);
    }
    EXPECT_EQ(c.state, con().mMeterState);
  }
}

// What the HUD reads of the real player: health, air, flags and status, and whether his head is
// under water by more than the breathing depth (50 below the surface, the head 80 above his feet);
// under water for good, the meter follows his air's integer part.
TEST_F(Hud, TheMeterFollowsThePlayersHealthAndAir) {
  const struct {
    const char* what;
    std::uint32_t flags;
    float surface;  // the water's height, the player's feet at 0
    bool submerged;
  } cases[] = {
      {"dry", 0x8000, 0.0f, false},
      {"dry below a high surface", 0x8000, 500.0f, false},
      {"in water, the head 50 under", 0x18000, 130.0f, false},
      {"in water, the head more than 50 under", 0x18000, 131.0f, true},
      {"deep", 0x28000, 500.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    TRuvio player;
    gPlayerCurrent = gPlayer = &player;
    player.mHealth = 6;
    player.mAir = 2.5f;
    player.mFlags = c.flags;
    player.mStatus = TKXConsole2::kWaitStatus;
    player.mWaterHeight = c.surface;
    THudWorld read;
    hudReadWorld(read);
    EXPECT_EQ(6, read.health);
    EXPECT_EQ(2.5f, read.air);
    EXPECT_EQ(c.flags, read.playerFlags);
    EXPECT_EQ(TKXConsole2::kWaitStatus, read.playerStatus);
    EXPECT_EQ(c.submerged, read.submerged);
    EXPECT_FALSE(read.riding);
    // The meter over 500 frames of this player: the health's six segments, or, long under water,
    // the air's two.
    make();
    for (int f = 0; f < 500; ++f) {
      hudReadWorld(read);
      con().step(read);
    }
    EXPECT_EQ(c.submerged ? 2 : 6, con().mSegmentsShown);
    EXPECT_EQ(c.submerged ? 5 : 2, con().mMeterState);
    clearPlayerGlobals();
  }
}

// The meter's colours (main and second) for the health and, long under water, for the air: the
// segments, the background "l_ba", and the label "l_tx" and centre "lm01", darker below 4 segments.
TEST_F(Hud, TheMeterColoursForHealthAndAir) {
  using C = GXColor;
  const struct {
    const char* what;
    std::int32_t health;
    float air;
    bool under;
    C segment, segment2, back, back2, centre;
  } cases[] = {
      {"health 6", 6, 6.5f, false, {255, 255, 255, 255}, {0, 0, 0, 0}, {255, 76, 0, 200}, {255, 76, 0, 0}, {255, 255, 255, 255}},
      // Set up without a player (8 segments), the meter steps down to 2, each step recolouring the
      // label and the centre in the darker grey.
      {"health 2", 2, 2.5f, false, {255, 255, 255, 255}, {0, 0, 0, 0}, {255, 76, 0, 200}, {255, 76, 0, 0}, {128, 128, 128, 255}},
      {"air 5", 6, 5.5f, true, {0, 255, 255, 255}, {0, 60, 255, 0}, {0, 0, 255, 120}, {0, 0, 255, 0}, {0, 255, 255, 255}},
      {"air 2", 2, 2.5f, true, {0, 255, 255, 255}, {0, 60, 255, 0}, {0, 0, 255, 120}, {0, 0, 255, 0}, {0, 16, 255, 255}},
  };
  auto same = [](const C& a, const C& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
  auto text = [](const C& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    world.health = c.health;
    world.air = c.air;
    world.submerged = c.under;
    make();
    run(500);
    const auto* segment = static_cast<const Z2DPicturePane*>(con().mScreen->search(tag("lm11")));
    const auto* back = static_cast<const Z2DPicturePane*>(con().mScreen->search(tag("l_ba")));
    const auto* centre = static_cast<const Z2DPicturePane*>(con().mScreen->search(tag("lm01")));
    EXPECT_TRUE(visible("l_0"));
    EXPECT_TRUE(same(c.segment, segment->mWhiteColor)) << text(segment->mWhiteColor);
    EXPECT_TRUE(same(c.segment2, segment->mBlackColor)) << text(segment->mBlackColor);
    EXPECT_TRUE(same(c.back, back->mWhiteColor)) << text(back->mWhiteColor);
    EXPECT_TRUE(same(c.back2, back->mBlackColor)) << text(back->mBlackColor);
    EXPECT_TRUE(same(c.centre, centre->mWhiteColor)) << text(centre->mWhiteColor);
  }
}

// In a stage that locks the player's movement the meter shows the air and stays (state 9); paused,
// an air meter fades out by 16 a frame and comes back by 16 once play goes on; shown again after a
// hide with full health, it takes the air under water.
TEST_F(Hud, TheAirMeterInALockedStageWhilePausedAndAfterAHide) {
  {
    SCOPED_TRACE("locked stage");
    world.lockedArea = true;
    world.air = 6.0f;
    make();
    run(1);
    EXPECT_EQ(8, con().mMeterState);
    EXPECT_TRUE(con().mMeterAir);
    run(200);
    EXPECT_EQ(9, con().mMeterState);
    const auto* meter = con().mScreen->search(tag("l_0"));
    ASSERT_TRUE(meter != nullptr && meter->mVisible != 0);
    EXPECT_EQ(255, meter->mAlpha);
    world.directorState = 5;
    const struct {
      std::int32_t frames;
      std::uint8_t alpha;
    } steps[] = {{1, 239}, {2, 207}, {13, 0}};
    for (const auto& st : steps) {
      run(st.frames);
      EXPECT_EQ(st.alpha, meter->mAlpha) << "paused";
    }
    world.directorState = 4;
    run(3);
    EXPECT_EQ(48, meter->mAlpha) << "playing again";
    run(20);
    EXPECT_EQ(255, meter->mAlpha);
  }
  TearDown();
  SetUp();
  {
    SCOPED_TRACE("shown again under water");
    world.lockedArea = false;
    make();
    run(200);
    EXPECT_EQ(0, con().mMeterState);
    world.cameraAnimating = true;  // hides the HUD
    run(2);
    EXPECT_EQ(10, con().mMeterState);
    world.cameraAnimating = false;
    world.submerged = true;
    run(10);  // showHud on its fourth call
    EXPECT_EQ(8, con().mMeterState);
    EXPECT_TRUE(con().mMeterAir);
  }
}

// The ride record as the HUD reads it: riding only while the creature is ridden (state 8), its juice
// filling the gauge in place of the tank's water, amounts below 0 and colours outside 0-3 read as none.
TEST_F(Hud, TheRideRecordFillsTheJuiceGauge) {
  const struct {
    THudRide ride;
    bool riding;
    std::uint32_t juice, capacity;
    std::int32_t colour;
    float ratio;  // the gauge's, the tank holding 300 of 600 when not riding
  } cases[] = {
      {{8, 1000, 2000, 2}, true, 1000, 2000, 2, 0.5f},
      {{8, 2000, 2000, 3}, true, 2000, 2000, 3, 1.0f},
      {{6, 1000, 2000, 2}, false, 0, 0, 0, 0.5f},  // waiting for the player
      {{0, 0, 2000, 0}, false, 0, 0, 0, 0.5f},
      {{8, -5, 2000, 4}, true, 0, 2000, 0, 0.0f},
      {{8, 500, -1, -1}, true, 500, 0, 0, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << int(c.ride.state) << " juice " << c.ride.juice << " of "
                                    << c.ride.capacity << " colour " << c.ride.colour);
    TearDown();
    SetUp();
    world.water = 300;
    world.waterCapacity = 600;
    hudTakeRide(world, THudRide{});
    make();
    run(200);
    ASSERT_TRUE(visible("w_t0"));
    hudTakeRide(world, c.ride);
    EXPECT_EQ(c.riding, world.riding);
    EXPECT_EQ(c.juice, world.juice);
    EXPECT_EQ(c.capacity, world.juiceCapacity);
    EXPECT_EQ(c.colour, world.juiceColour);
    run(1);
    EXPECT_FLOAT_EQ(c.ratio, con().mWaterRatio);
    EXPECT_EQ(!c.riding, visible("w_t0"));
    EXPECT_EQ(c.riding, visible("j_ic"));
  }
}

TEST_F(Hud, Area1TickerListsByTheFlagCases) {
  struct Case {
    std::int32_t c, e, f;
    std::vector<std::int32_t> list;
  };
  const Case cases[] = {
      {0, 0, 0, {7, 14, 3}},       {1, 1, 1, {8, 14, 15, 3, 16}}, {2, 2, 2, {15, 16}},
      {3, 2, 3, {}},               {3, 0, 3, {7}},                {1, 2, 0, {14, 3, 16}},
  };
  for (const Case& c : cases) {
    std::int32_t out[8];
    TKXConsole2::chooseScenarioInfoList(out, c.c, c.e, c.f);
    std::vector<std::int32_t> got;
    for (int i = 0; out[i] != -1; ++i) got.push_back(out[i]);
    EXPECT_EQ(c.list, got) << "c " << c.c << " e " << c.e << " f " << c.f;
  }
  // Scenario 8 from the flags, the US build's lists for c = 0 ending as those for c = 1 unless
  // under the European behaviour (1).
  struct Flags {
    const char* what;
    std::vector<std::uint32_t> bits;
    std::int32_t v = 0, story = 0;  // flags 0x60003 and 0x1038F
    std::vector<std::int32_t> nozzles;  // area 1's nozzle items taken
    bool us = false;
    std::uint8_t behaviour = 2;
    std::vector<std::int32_t> list;
  };
  const Flags flagCases[] = {
      {"nothing: c 0, e 2, f 3", {}, 0, 0, {}, false, 2, {3}},
      {"nothing, US: c 0 as 1", {}, 0, 0, {}, true, 2, {3, 16}},
      {"nothing, US, Japanese behaviour", {}, 0, 0, {}, true, 0, {3, 16}},
      {"nothing, US, European behaviour", {}, 0, 0, {}, true, 1, {3}},
      {"0x50004: c 1", {0x50004}, 0, 0, {}, false, 2, {3, 16}},
      {"0x50004 and 0x103AD: c 0", {0x50004, 0x103AD}, 0, 0, {}, false, 2, {3}},
      {"0x103AA and 0x50004: c 2", {0x103AA, 0x50004}, 0, 0, {}, true, 2, {16}},
      {"0x103AA: c 3", {0x103AA}, 0, 0, {}, true, 2, {}},
      {"v 1 without the story flag: e 0, f 3", {0x103AA}, 1, 0, {}, false, 2, {7}},
      {"v 1 with it: e 2", {0x103AA}, 1, 5, {}, false, 2, {}},
      {"v 2 with item 1: e 2", {0x103AA}, 2, 0, {1}, false, 2, {}},
      {"v 2 without: e 1", {0x103AA}, 2, 0, {}, false, 2, {8}},
      {"v 3 without item 0: e 1", {0x103AA}, 3, 0, {1}, false, 2, {8}},
      {"story flag, an item: f 1", {0x103AA}, 0, 5, {0}, false, 2, {14, 15}},
      {"story flag, no item: f 0", {0x103AA}, 0, 5, {}, false, 2, {14}},
      {"no story flag, an item: f 2", {0x103AA}, 0, 0, {1}, false, 2, {15}},
  };
  for (const Flags& c : flagCases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    for (std::uint32_t id : c.bits) flags().setBit(1, id);
    flags().setValue(0x60003, c.v);
    flags().setValue(0x1038F, c.story);
    for (std::int32_t n : c.nozzles) flags().setAreaNozzleItem(1, n);
    make();
    world.area = 1;
    world.scenario = 8;
    world.usBuild = c.us;
    world.behaviour = c.behaviour;
    run(1);
    const std::int32_t* got = con().chooseInfoList();
    std::vector<std::int32_t> list;
    for (int i = 0; got != nullptr && got[i] != -1; ++i) list.push_back(got[i]);
    EXPECT_EQ(c.list, list);
  }
  world.usBuild = false;
  world.behaviour = 1;
  TearDown();
  SetUp();
  // Scenario 8 from the flags: nothing set gives c 0, e 2 (v 0), f 3.
  make();
  world.area = 1;
  world.scenario = 8;
  run(1);
  const std::int32_t* list = con().chooseInfoList();
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(3, list[0]);
  EXPECT_EQ(-1, list[1]);
  world.area = 2;
  run(1);
  EXPECT_EQ(nullptr, con().chooseInfoList());
}

TEST_F(Hud, TimerLayoutsAndTheWarningColour) {
  make();
  run(200);
  con().appearTimer(true, 90);
  run(60);
  EXPECT_TRUE(visible("t_1"));
  EXPECT_FALSE(visible("t_2"));
  const char* minutes[] = {"t_n1", "t_n2", "t_n3", "t_n4", "t_n5", "t_n6"};
  std::string shown;
  for (const char* d : minutes) shown += static_cast<char>('0' + con().digitShown(tag(d)));
  EXPECT_EQ("013000", shown);  // 1:30:00

  con().appearTimer(true, 45);
  run(60);
  EXPECT_FALSE(visible("t_1"));
  EXPECT_TRUE(visible("t_2"));
  con().mTimerStartTick = 0;
  con().startTimer(45);
  auto colourAt = [&](std::uint32_t hundredthsLeft) {
    // elapsed = ticks / 40500 x 0.1 hundredths
    world.nowTicks = static_cast<std::int64_t>(4500 - hundredthsLeft) * 405000;
    run(1);
    return static_cast<Z2DPicturePane*>(con().mScreen->search(tag("t_n8")))->mWhiteColor;
  };
  const GXColor normal = colourAt(1000);
  EXPECT_EQ(1000u, con().getTime());
  EXPECT_EQ(255, normal.g);
  const GXColor warning = colourAt(999);
  EXPECT_EQ(999u, con().getTime());
  EXPECT_EQ(0xFF, warning.r);
  EXPECT_EQ(0x30, warning.g);  // the layout's t_n7 colour
}

TEST_F(Hud, RedCoinsSlideInHigherWithTheTimerUp) {
  for (const bool timer : {false, true}) {
    SCOPED_TRACE(timer ? "timer up" : "no timer");
    TearDown();
    SetUp();
    make();
    run(200);
    if (timer) con().appearTimer(false, 0);
    flags().setValue(0x60000, 1);
    run(1);
    EXPECT_EQ(1, con().digitShown(tag("r_n1")));
    EXPECT_EQ(timer ? -73.0f : 0.0f, con().mRed.group.moveTween.targetY);
  }
}

// The disc's balloons: 1 priority 2 sound 3, 2 priority 5 (40 bytes), 3 priority 2 sound 11,
// 4 priority 9 sound 12, 44 priority 3.
TEST_F(Hud, BalloonPrioritiesQueueAndTimes) {
  make();
  world.playerFlags = 0x8000;
  run(200);
  ASSERT_EQ(1, con().mWater.onScreen);
  gSounds.clear();
  ASSERT_TRUE(con().startBalloonMessage(1, true));
  EXPECT_EQ(std::vector<std::uint32_t>{0x88B0 + 3}, gSounds);
  EXPECT_FALSE(con().startBalloonMessage(3, true)) << "the same priority is refused";
  EXPECT_TRUE(con().startBalloonMessage(2, true)) << "a higher one is queued";
  EXPECT_EQ(4, con().mBalloonState);
  EXPECT_FALSE(con().startBalloonMessage(4, true)) << "nothing more while one is queued";
  for (int f = 0; f < 200 && !(con().mBalloonCurrent == 2 && con().mBalloonState == 3); ++f) run(1);
  ASSERT_EQ(3, con().mBalloonState);
  EXPECT_EQ(128, con().mBalloonFrames) << "int(0.7 x 40 + 100) frames once typed";
  // Closes once its time has run out, then the priority on screen is 0 again.
  run(400);
  EXPECT_EQ(0, con().mBalloonState);
  EXPECT_EQ(0, con().mBalloonPriority);
  // Message 44 stays 150 frames whatever its length; a sound byte of 12 plays nothing.
  ASSERT_TRUE(con().startBalloonMessage(44, true));
  EXPECT_EQ(150, con().mBalloonFrames);
  con().closeBalloonMessage(44, true);
  run(40);
  gSounds.clear();
  ASSERT_TRUE(con().startBalloonMessage(4, true));
  EXPECT_TRUE(gSounds.empty());
  con().closeBalloonMessage(4, true);
  run(40);
  // Paused, or the gauge off the screen: refused.
  world.directorState = 5;
  run(1);
  EXPECT_FALSE(con().startBalloonMessage(1, true));
  world.directorState = 4;
  con().mWater.onScreen = 0;
  EXPECT_FALSE(con().startBalloonMessage(1, true));
}

// A scripted stage: the start, a camera animation, standing still, walking, compaction and stowing.
TEST_F(Hud, StageStartHidingIdleRuleAndStowing) {
  make();
  const Z2DPaneNode* root = con().mScreen->search(tag("ROOT"));
  run(1);
  EXPECT_EQ(0, root->mAlpha) << "nothing shows on the first frame";
  EXPECT_TRUE(visible("c_0"));
  EXPECT_TRUE(visible("m_0"));
  EXPECT_FALSE(visible("s_0"));
  // The coin group starts off the top and slides to the shine group's place over 20 frames.
  EXPECT_EQ(36.0f, con().mCoin.group.moveTween.targetY);
  EXPECT_LT(con().mCoin.group.moveTween.y, -static_cast<float>(hud::kCoinGroup.y2 + 1) + 10.0f);
  run(1);
  EXPECT_EQ(255, root->mAlpha);
  // The water gauge comes in on its first frame with the backpack: one slide-in sound, frame 0.
  std::vector<std::uint32_t> sounds = gSounds;
  EXPECT_EQ(std::vector<std::uint32_t>{TKXConsole2::kSoundSlideIn}, sounds);
  run(198);
  EXPECT_EQ(36.0f, con().mCoin.group.moveTween.y);
  EXPECT_EQ(0.0f, con().mLives.group.moveTween.y);

  // A camera animation hides the HUD; it shows again on the fourth frame without one.
  world.cameraAnimating = true;
  world.playerStatus = 0;  // not waiting: the idle counter stays 0
  run(5);
  EXPECT_EQ(1, con().mHidden);
  world.cameraAnimating = false;
  run(3);
  EXPECT_EQ(1, con().mHidden);
  run(1);
  EXPECT_EQ(0, con().mHidden);
}

TEST_F(Hud, StandingStillBringsTheFullCountersBack) {
  make();
  // Never moved since the HUD was made: 601 frames.
  int frames = 0;
  while (!visible("s_0") && frames < 2000) run(1), ++frames;
  EXPECT_EQ(601, frames);
  run(200);
  EXPECT_TRUE(con().mShine.group.moveActive == 0 && con().mShine.group.moveTween.y == 0.0f);
  // Walking compacts them: the shine group slides above the coin counter's place.
  world.playerStatus = 0;
  run(1);
  EXPECT_EQ(36.0f - static_cast<float>(hud::kShineGroup.y2 + 1), con().mShine.group.moveTween.targetY);
  run(60);
  EXPECT_FALSE(visible("s_0"));
  // Standing again: 201 frames.
  world.playerStatus = TKXConsole2::kWaitStatus;
  frames = 0;
  while (!visible("s_0") && frames < 2000) run(1), ++frames;
  EXPECT_EQ(201, frames);
  // The director's compaction and stowing at no lives left: the coin group leaves and hides.
  run(200);
  gSounds.clear();
  con().compactCounters();
  con().stowCounters();
  run(1);
  EXPECT_EQ(std::vector<std::uint32_t>{TKXConsole2::kSoundSlideOut}, gSounds);
  run(60);
  EXPECT_FALSE(visible("c_0"));
}

// The full counters' drop-in ends when its last digit (popped in at sequence frame 34) has
// dropped over its 50 frames and settled home over 30 more, each motion reporting its end on the
// update after its last frame: each digit's curve moves once a step (twice, the "x" popped in at
// 24 ended the sequence first, at 106).
TEST_F(Hud, TheDropInsDigitsMoveOnceAStep) {
  make();
  while (con().mDropping == 0 && con().mDropFrame == 0) run(1);
  int frames = 0;
  while (con().mDropping != 0 && frames < 400) run(1), ++frames;
  EXPECT_EQ(34 + (50 + 1) + (30 + 1), frames);
}

// The stage start's coin pop-in ends with its second digit (popped in at sequence frame 34, no
// third below 100 coins) home: 50 frames of drop and 30 of settling, each ending on the update
// after its last frame; the HUD's first step is the sequence's frame 0.
TEST_F(Hud, TheCoinPopInsDigitsMoveOnceAStep) {
  make();
  int frames = 0;
  do run(1), ++frames;
  while (con().mCoin.running != 0 && frames < 400);
  EXPECT_EQ(1 + 34 + (50 + 1) + (30 + 1), frames);
}

// A layout without some bound panes leaves their elements out, each reported once.
TEST_F(Hud, APaneTheLayoutLacksLeavesItsElementOut) {
  std::vector<kvr::fixtures::LayoutPane> panes = hud::hud_panes();
  auto& top = panes[0].children;
  for (auto& group : top) {
    auto& c = group.children;
    c.erase(std::remove_if(c.begin(), c.end(), [](const kvr::fixtures::LayoutPane& p) { return p.id == tag("c_n2"); }), c.end());
    // A retyped pane is left out too: the first coin digit as a plain pane.
    for (auto& p : c) {
      if (p.id == tag("c_n1")) p.kind = kvr::fixtures::kLayoutPane;
    }
  }
  flags().setValue(TFlagStore::kAreaCoins, 95);
  make(kvr::fixtures::blockLayout(640, 480, 0, panes));
  EXPECT_EQ(nullptr, con().mCoin.digits[0].pane);
  EXPECT_EQ(nullptr, con().mCoin.digits[1].pane);
  flags().setValue(TFlagStore::kAreaCoins, 120);
  run(400);
  EXPECT_EQ(120, con().mCoinsShown);
}

// Typing: escapes are skipped by their length; one below 2 ends the text.
TEST_F(Hud, BalloonEscapesAndColouredBytes) {
  struct Case {
    std::string text;
    std::string typed;
  };
  const Case cases[] = {
      {"AB\x1A\x04xyCD", "ABCD"},
      {"AB\x1A\x01" "CD", "AB"},
      {"A#B", std::string("A\33GM[0]\33CC[ffa064]\33FX[30]\33FY[26]\33SH[3]\33CD[4]#\33GM[0]\33CC\33FX\33FY\33SH\33CU[4]B")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    mBalloonFile = hud::balloon_file({{1, 2, 11, c.text}});
    make();
    run(200);
    ASSERT_TRUE(con().startBalloonMessage(1, false));
    for (int f = 0; f < 100 && con().mBalloonState != 3; ++f) run(1);
    ASSERT_EQ(3, con().mBalloonState);
    EXPECT_EQ(c.typed, std::string(con().mBalloonText[0]->mText));
    EXPECT_EQ(c.typed, std::string(con().mBalloonText[1]->mText));
  }
}

// The ticker of area 1, scenario 0: its first message 5 x 120 frames into the stage, its text
// copied as it is (format directives included), with sound 18450; not while the timer is up.
TEST_F(Hud, TheTickerShowsTheFirstMessageAfter600Frames) {
  for (const bool timer : {false, true}) {
    SCOPED_TRACE(timer ? "timer up" : "no timer");
    TearDown();
    SetUp();
    make();
    kvr::fixtures::bmg::File file;
    file.messages.push_back({"%s%n NEWS"});
    const auto info = kvr::fixtures::bmg::write(file).bytes;
    con().mInfo.loadImage(info.data(), static_cast<std::uint32_t>(info.size()), "infomess.bmg");
    world.area = 1;
    world.scenario = 0;
    if (timer) con().appearTimer(false, 0);
    run(599);
    EXPECT_EQ(0, con().mTickerState);
    run(1);
    EXPECT_EQ(timer ? 0 : 1, con().mTickerState);
    const bool played = std::find(gSounds.begin(), gSounds.end(), TKXConsole2::kSoundTicker) != gSounds.end();
    EXPECT_EQ(!timer, played);
    if (!timer) {
      EXPECT_STREQ("%s%n NEWS", con().mTickerText[0]->mText);
      EXPECT_STREQ("%s%n NEWS", con().mTickerText[1]->mText);
      run(80);
      EXPECT_EQ(2, con().mTickerState) << "scrolling once the slide has ended";
    }
    con().mInfo = TBmgTable{};
  }
}

// Two segments: a period of 120 frames, the segments 5 pixels larger on each side for the 61 frames
// with |p - 60| >= 30, and the warning sound once, at p = 90.
TEST_F(Hud, TheMeterBlinksWithFewSegments) {
  make();
  world.health = 2;
  run(300);
  ASSERT_EQ(2, con().mSegmentsShown);
  ASSERT_TRUE(visible("l_0"));
  const Z2DPaneNode* segment = con().mScreen->search(tag("lm11"));
  const std::int32_t rest = hud::meter_segment(1).x2 - hud::meter_segment(1).x1;
  gSounds.clear();
  int grown = 0, still = 0;
  for (int f = 0; f < 120; ++f) {
    run(1);
    if (segment->width() == rest + 10) ++grown;
    else if (segment->width() == rest) ++still;
  }
  EXPECT_EQ(61, grown);
  EXPECT_EQ(59, still);
  EXPECT_EQ(1, std::count(gSounds.begin(), gSounds.end(), 0x4800u));
}

// Two new shines: the digits change 252 frames after the flag, the second 11 frames later; from
// frame 252 the blue coins traded count down a step a frame, each with its sound.
TEST_F(Hud, ShineCountAndTheBlueCoinsTradedForIt) {
  flags().setValue(TFlagStore::kBlueCoinCount, 12);
  make();
  run(300);
  ASSERT_EQ("12", digits("d_", 3));
  flags().setValue(TFlagStore::kShineCount, 2);
  flags().setBit(1, 0x10046);  // one trade: 10 blue coins fewer shown
  gSounds.clear();
  std::string shine;
  int firstChange = -1, secondChange = -1;
  for (int f = 1; f <= 300; ++f) {
    run(1);
    const std::string now = digits("s_", 2);
    if (now != shine && f > 1) (firstChange < 0 ? firstChange : secondChange) = f;
    shine = now;
  }
  EXPECT_EQ("02", shine);
  EXPECT_EQ(263, firstChange) << "the first shine shows on frame 252 after its step at 262";
  EXPECT_EQ(274, secondChange);
  EXPECT_EQ("02", digits("d_", 3));
  EXPECT_EQ(10, std::count(gSounds.begin(), gSounds.end(), 16476u));
}

// The fill picture's top for water amounts in a tank of 2100 (y = top + int((1 - r) x 47 - 0.5) + 1,
// the tank's top at 0) and its alpha (255 full, 80 part, 0 empty); a trigger nozzle's charge level
// in a 96-high background; the full charge's pulse colours.
TEST_F(Hud, WaterGaugeFillChargeAndPulseByHand) {
  make();
  run(200);
  const struct {
    std::uint32_t water;
    std::int32_t top;
    std::uint8_t alpha;
  } fills[] = {{2100, 1, 255},   // int(-0.5) = 0
               {1050, 24, 80},   // int(23.5 - 0.5) = 23
               {600, 34, 80},    // int(0.7143 x 47 - 0.5) = int(33.07) = 33
               {21, 47, 80},     // int(0.99 x 47 - 0.5) = int(46.03) = 46
               {0, 47, 0}};      // int(46.5) = 46
  for (const auto& f : fills) {
    SCOPED_TRACE(f.water);
    world.water = f.water;
    world.waterCapacity = 2100;
    run(1);
    EXPECT_EQ(f.top, TKXConsole2::tankFillTop(0, static_cast<float>(f.water) / 2100.0f));
    EXPECT_EQ(f.alpha, con().mScreen->search(tag("w_t1"))->mAlpha);
  }
  EXPECT_EQ(368 + 34, TKXConsole2::tankFillTop(368, 600.0f / 2100.0f));
  // A quarter of the charge: the level three quarters down; none: the bottom; full: the top.
  EXPECT_EQ(72, TKXConsole2::chargeLevel(0, 96, 25.0f, 100.0f));
  EXPECT_EQ(96, TKXConsole2::chargeLevel(0, 96, 0.0f, 100.0f));
  EXPECT_EQ(0, TKXConsole2::chargeLevel(0, 96, 100.0f, 100.0f));
  EXPECT_EQ(0, TKXConsole2::chargeLevel(0, 96, 5.0f, 0.0f)) << "a maximum of 0 counts as full, no division by it";
  // h = int(19.2 t) x 65536 + int(-6.3 t) x 256 - 12632320: t = 1 gives 19 x 65536 - 6 x 256 - 12632320
  // = -11388672 = 0xFF523900; t = 5 gives 96 x 65536 - 31 x 256 - 12632320 = 0xFF9F2000.
  const struct {
    std::int32_t n;
    std::uint32_t colour;
  } pulses[] = {{0, 0xFF3F3F00u}, {1, 0xFF523900u}, {5, 0xFF9F2000u}, {10, 0xFFFF0000u},
                {14, 0xFFFF0000u}, {20, 0xFF9F2000u}, {24, 0xFF523900u}};
  for (const auto& p : pulses) EXPECT_EQ(p.colour, TKXConsole2::chargePulse(p.n)) << "n = " << p.n;
}

// The icon table, and a change that waits for the gauge to be at home.
TEST_F(Hud, TheNozzleIconFollowsTheWornNozzle) {
  const struct {
    std::int32_t kind;
    const char *icon, *badge;
  } table[] = {{4, "nz02", "xb02"}, {3, "nz02", "xb02"}, {1, "nz03", "xb03"}, {5, "nz04", "xb04"},
               {2, "nz02", "xb02"}, {0, "nz01", "xb01"}};
  make();
  run(200);
  ASSERT_EQ(1, con().mWater.onScreen);
  for (const auto& t : table) {
    SCOPED_TRACE(t.kind);
    world.nozzleKind = t.kind;
    run(1);
    for (const char* id : {"nz01", "nz02", "nz03", "nz04"}) EXPECT_EQ(std::strcmp(id, t.icon) == 0, visible(id)) << id;
    for (const char* id : {"xb01", "xb02", "xb03", "xb04"}) EXPECT_EQ(std::strcmp(id, t.badge) == 0, visible(id)) << id;
  }
  // The stage starts with the icon of the nozzle worn under behaviour 1, with "nz01" under 0.
  for (const std::uint8_t behaviour : {1, 0}) {
    SCOPED_TRACE(behaviour);
    TearDown();
    SetUp();
    world.behaviour = behaviour;
    world.nozzleKind = 5;
    make();
    run(10);  // the gauge still sliding in
    EXPECT_EQ(behaviour == 1, visible("nz04"));
    EXPECT_EQ(behaviour == 0, visible("nz01"));
  }
  // While the gauge slides in the old icon stays; once it is at home the new one shows.
  TearDown();
  SetUp();
  make();
  world.nozzleKind = 1;
  run(10);
  EXPECT_TRUE(visible("nz01"));
  EXPECT_FALSE(visible("nz03"));
  run(100);
  EXPECT_FALSE(visible("nz01"));
  EXPECT_TRUE(visible("nz03"));
}

// The icon's offset over the frames of each wobble: a quadratic curve from 0 through c back to 0
// over F frames is y = round(2 c u (1 - u)) at u = k / F.
TEST_F(Hud, TheNozzleIconWobbles) {
  make();
  run(200);
  auto offsets = [&](std::int32_t frames) {
    std::vector<std::int32_t> out;
    for (std::int32_t i = 0; i < frames; ++i) {
      run(1);
      out.push_back(con().mWater.icon.offset.y);
    }
    return out;
  };
  // A balloon open: through -20 over 50 frames; the first frame starts the move, the next shows
  // its start. k = 10: -40 x 0.2 x 0.8 = -6.4; k = 25: -10; k = 45: -40 x 0.9 x 0.1 = -3.6.
  ASSERT_TRUE(con().startBalloonMessage(44, true));
  std::vector<std::int32_t> y = offsets(2 + 50);
  EXPECT_EQ(0, y[1]);
  EXPECT_EQ(-6, y[1 + 10]);
  EXPECT_EQ(-10, y[1 + 25]);
  EXPECT_EQ(-6, y[1 + 40]);
  EXPECT_EQ(-4, y[1 + 45]);
  EXPECT_EQ(-10, *std::min_element(y.begin(), y.end()));
  con().closeBalloonMessage(44, true);
  run(100);
  ASSERT_EQ(0, con().mBalloonState);
  EXPECT_FALSE(con().mWobbleOn);
  EXPECT_EQ(0, con().mWater.icon.offset.y);
  // A trigger nozzle at full charge: through -30 over 30 frames (k = 6: -60 x 0.2 x 0.8 = -9.6;
  // k = 15: -15), again and again while full.
  world.triggerNozzle = true;
  world.triggerMax = 100.0f;
  world.triggerCharge = 100.0f;
  y = offsets(2 + 30 + 1 + 30);
  EXPECT_EQ(1, con().mWobbleMode);
  EXPECT_EQ(-10, y[1 + 6]);
  EXPECT_EQ(-15, y[1 + 15]);
  EXPECT_EQ(-15, *std::min_element(y.begin(), y.begin() + 32));
  EXPECT_EQ(-15, *std::min_element(y.begin() + 33, y.end())) << "a second bob";
  // Firing ends after the charge was full: a jump through -100 over 90 frames (k = 9: -200 x 0.1 x
  // 0.9 = -18; k = 45: -50).
  world.triggerCharge = 0.0f;
  y = offsets(2 + 90);
  EXPECT_EQ(0, y[1]);
  EXPECT_EQ(-18, y[1 + 9]);
  EXPECT_EQ(-50, y[1 + 45]);
  EXPECT_EQ(-50, *std::min_element(y.begin(), y.end()));
  // Charging, not full: one last bob through -25 over 30 frames each time (k = 6: -50 x 0.16 = -8).
  run(10);
  world.triggerCharge = 40.0f;
  y = offsets(2 + 30);
  EXPECT_EQ(2, con().mWobbleMode);
  EXPECT_EQ(-8, y[1 + 6]);
  EXPECT_GE(*std::min_element(y.begin(), y.end()), -13);
}

// The badge: alpha 0 on frames 0-69 of its blink, 255 on 70-269, then again; paused it is 0 and the
// blink starts over.
TEST_F(Hud, TheBadgeBlinks) {
  make();
  std::int32_t arrived = 0;
  while (con().mWater.onScreen == 0 && arrived < 300) run(1), ++arrived;
  ASSERT_LT(arrived, 300);
  const Z2DPaneNode* badge = con().mScreen->search(tag("xb01"));
  EXPECT_EQ(0, badge->mAlpha) << "frame 0";
  std::vector<std::uint8_t> alpha = {badge->mAlpha};
  for (std::int32_t f = 1; f < 600; ++f) run(1), alpha.push_back(badge->mAlpha);
  for (std::int32_t f : {1, 69, 270, 339, 540, 599}) EXPECT_EQ(0, alpha[f]) << "frame " << f;
  for (std::int32_t f : {70, 71, 269, 340, 539}) EXPECT_EQ(255, alpha[f]) << "frame " << f;
  world.directorState = 5;
  run(30);
  EXPECT_EQ(0, badge->mAlpha);
  world.directorState = 4;
  run(70);
  EXPECT_EQ(0, badge->mAlpha) << "frame 69 of a blink started over";
  run(1);
  EXPECT_EQ(255, badge->mAlpha);
}

// The alarm: each frame a running timer's value is not 0 and below its threshold, unless paused,
// with the value in milliseconds.
TEST_F(Hud, TheTimerAlarmAndATimerTakenAway) {
  std::vector<std::int32_t> alarms;
  static std::vector<std::int32_t>* sAlarms;
  sAlarms = &alarms;
  gHudOutputs.alarm = [](std::int32_t ms) { sAlarms->push_back(ms); };
  make();
  run(200);
  con().appearTimer(true, 45);
  con().mTimerStartTick = 0;
  con().startTimer(45);
  world.nowTicks = 0;
  run(1);
  EXPECT_TRUE(alarms.empty()) << "4500 is not below 4500";
  world.nowTicks = 1000LL * 405000;  // 1000 hundredths gone: 3500 left
  run(1);
  EXPECT_EQ(std::vector<std::int32_t>{35000}, alarms);
  world.directorState = 5;
  run(1);
  EXPECT_EQ(1u, alarms.size()) << "paused";
  world.directorState = 4;
  world.nowTicks = 5000LL * 405000;  // past the start: 0 shown
  run(1);
  EXPECT_EQ(0u, con().getTime());
  EXPECT_EQ(1u, alarms.size()) << "nothing at 0";
  // Taken away, the group slides to y = 525 over 40 frames and stays visible there; the digits of
  // a running count-up still follow the clock.
  con().appearTimer(false, 0);
  con().mTimerStartTick = 0;
  con().startTimer(0);
  run(60);
  con().removeTimer();
  run(41);
  EXPECT_TRUE(visible("t_0"));
  EXPECT_EQ(525.0f - hud::kTimerGroup.y1, con().mTimer.group.moveTween.y);
  world.nowTicks = 6543LL * 405000;  // 1:05:43
  run(1);
  std::string shown;
  for (const char* d : {"t_n1", "t_n2", "t_n3", "t_n4", "t_n5", "t_n6"}) shown += static_cast<char>('0' + con().digitShown(tag(d)));
  EXPECT_EQ("010543", shown);
  EXPECT_EQ(1u, alarms.size()) << "a threshold of 0 never rings";
}

// A text of the ticker passes once, an information message twice; either goes in through "%s".
TEST_F(Hud, TickerTextPassesOnce) {
  make();
  run(200);
  con().showTickerText("%d%s TEXT");
  EXPECT_STREQ("%d%s TEXT", con().mTickerText[0]->mText);
  EXPECT_STREQ("%d%s TEXT", con().mTickerText[1]->mText);
  std::int32_t slide = 0;
  while (con().mTickerState == 1 && slide < 100) run(1), ++slide;
  ASSERT_EQ(2, con().mTickerState);
  EXPECT_EQ(80, slide) << "an 80-frame slide; scrolling starts on the frame after it";
  // Without a font the line has no width: a pass is over once x < 128, from 512 at 0.7 a frame:
  // int(384 / 0.7) + 1 = 549 frames.
  run(548);
  EXPECT_EQ(2, con().mTickerState);
  run(1);
  EXPECT_EQ(3, con().mTickerState) << "one pass, then it slides away";
}

// Riding the companion: the juice panes in place of the tank, and the mark at the juice level lit
// in the companion's colour. Mark i ("j_01" i = 0 to "j_0m" i = 21) has its top at 8 + 3 (21 - i).
TEST_F(Hud, RidingShowsTheJuiceAndItsMark) {
  make();
  run(200);
  ASSERT_TRUE(visible("w_t0"));
  world.riding = true;
  world.juiceCapacity = 100;
  const struct {
    std::uint32_t juice;
    std::int32_t colour;
    const char *lit, *kind;
    float offset;
    GXColor shade;
  } cases[] = {
      // b = int(0.5 x 64) = 32: from the top, tops 8, 11, ..., 32 (i = 13, "j_0e"); the mark above
      // has its top at 29: 1 - 29 / 64.
      {50, 1, "j_0e", "j_t1", 1.0f - 29.0f / 64.0f, {255, 207, 0, 127}},
      // b = int(0.9 x 64) = 57: the top 59 (i = 4, "j_05"), the one above at 56.
      {10, 2, "j_05", "j_t1", 1.0f - 56.0f / 64.0f, {255, 0, 255, 127}},
      // b = 0: "j_0m" at the top, no mark above it: its own top 8.
      {100, 0, "j_0m", "j_t0", 1.0f - 8.0f / 64.0f, {0, 0, 0, 0}},
      // b = 64: the first top of at least 64 from the top is 65 (i = 2, "j_03"), the one above at 62.
      {0, 3, "j_03", "j_t1", 1.0f - 62.0f / 64.0f, {255, 127, 127, 127}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lit);
    world.juice = c.juice;
    world.juiceColour = c.colour;
    run(1);
    EXPECT_FALSE(visible("w_t0"));
    EXPECT_TRUE(visible("j_ic"));
    EXPECT_TRUE(visible(c.kind));
    EXPECT_FALSE(visible(std::strcmp(c.kind, "j_t0") == 0 ? "j_t1" : "j_t0"));
    const std::string marks = "123456789abcdefghijklm";
    for (char m : marks) {
      const std::string id = std::string("j_0") + m;
      EXPECT_EQ(id == c.lit, visible(id.c_str())) << id;
    }
    const auto* lit = static_cast<const Z2DPicturePane*>(con().mScreen->search(tag(c.lit)));
    EXPECT_EQ(c.shade.r, lit->mWhiteColor.r);
    EXPECT_EQ(c.shade.g, lit->mWhiteColor.g);
    EXPECT_EQ(c.shade.a, lit->mWhiteColor.a);
    EXPECT_FLOAT_EQ(c.offset, con().mJuiceOffset);
  }
  world.riding = false;
  run(1);
  EXPECT_TRUE(visible("w_t0"));
  for (const char* id : {"j_ic", "j_t0", "j_t1", "j_02"}) EXPECT_FALSE(visible(id)) << id;
}

// Hidden, the gauge slides to y = 525 (an offset c of 525 - 360 = 165) over 40 frames and its
// icon moves on from 0 through 82 to 165 (y = 2 x 82 u (1 - u) + 165 u^2: 41 at u = 1/4, 82 at
// u = 1/2); it counts as off the screen, and takes no balloon, from the hide on. Shown again, it
// slides back with the icon hidden until its rise-in at frame 26.
TEST_F(Hud, TheGaugeLeavesWhenHiddenAndComesBack) {
  make();
  run(200);
  ASSERT_EQ(1, con().mWater.onScreen);
  world.cameraAnimating = true;
  gSounds.clear();
  run(1);
  EXPECT_EQ(2, con().mWater.onScreen);
  EXPECT_EQ(165.0f, con().mWater.group.moveTween.targetY);
  EXPECT_NE(gSounds.end(), std::find(gSounds.begin(), gSounds.end(), TKXConsole2::kSoundSlideOut));
  EXPECT_FALSE(con().startBalloonMessage(1, true));
  std::vector<std::int32_t> y;
  for (std::int32_t k = 1; k <= 45; ++k) run(1), y.push_back(con().mWater.icon.offset.y);
  EXPECT_EQ(41, y[10 - 1]);
  EXPECT_EQ(82, y[20 - 1]);
  EXPECT_EQ(165, y.back());
  EXPECT_EQ(0, con().mWater.onScreen);
  EXPECT_EQ(0, con().mWater.running) << "no slide-in while the HUD is hidden";
  world.cameraAnimating = false;
  run(3);
  EXPECT_EQ(0, con().mWater.running);
  run(1);
  EXPECT_EQ(1, con().mWater.running);
  EXPECT_FALSE(visible("nz01"));
  run(30);
  EXPECT_TRUE(visible("nz01"));
  run(100);
  EXPECT_EQ(1, con().mWater.onScreen);
  EXPECT_EQ(0, con().mWater.icon.offset.y);
}

// The HUD's script builtins on the stage's HUD, each run as a script of its own that leaves one
// result: the timer's kinds and seconds, its start and stop, the time shown, the event counters only
// when asked with a second argument of 1, the red-coin challenge (no switch: a time of 0) and the
// counters' return.
TEST_F(Hud, TheBuiltinsDriveTheStagesHud) {
  using kvr::fixtures::ScriptAsm;
  const struct {
    const char* what;
    std::function<void(ScriptAsm&)> body;
    std::int32_t result;
    std::function<void(const TKXConsole2&)> check;
  } cases[] = {
      {"insertTimer 2, 45: down from 45 s, seconds only",
       [](ScriptAsm& a) { a.pushInt(2).pushInt(45).native("insertTimer", 2); }, 0,
       [](const TKXConsole2& h) {
         EXPECT_EQ(0, h.mTimerUp);
         EXPECT_EQ(4500u, h.mTimerStart);
         EXPECT_EQ(0, h.mTimerMinutes);
         EXPECT_EQ(0, h.mTimerRunning);
       }},
      {"insertTimer 1: up, minutes", [](ScriptAsm& a) { a.pushInt(1).pushInt(0).native("insertTimer", 2); }, 0,
       [](const TKXConsole2& h) {
         EXPECT_EQ(1, h.mTimerUp);
         EXPECT_EQ(1, h.mTimerMinutes);
       }},
      {"insertTimer 0 takes the timer away: it slides down",
       [](ScriptAsm& a) { a.pushInt(2).pushInt(90).native("insertTimer", 2).op(kvr::fixtures::kOpDrop).pushInt(0).pushInt(0).native("insertTimer", 2); },
       0, [](const TKXConsole2& h) { EXPECT_EQ(525.0f - hud::kTimerGroup.y1, h.mTimer.group.moveTween.targetY); }},
      {"startTimer 30: running, alarm below 3000", [](ScriptAsm& a) { a.pushInt(30).native("startTimer", 1); }, 0,
       [](const TKXConsole2& h) {
         EXPECT_EQ(1, h.mTimerRunning);
         EXPECT_EQ(3000u, h.mTimerAlarm);
       }},
      {"stopTimer", [](ScriptAsm& a) { a.pushInt(30).native("startTimer", 1).op(kvr::fixtures::kOpDrop).native("stopTimer", 0); }, 0,
       [](const TKXConsole2& h) { EXPECT_EQ(0, h.mTimerRunning); }},
      {"getTime: the value shown", [](ScriptAsm& a) { a.native("getTime", 0); }, 1234, nullptr},
      {"startAppearJetBalloon 0, 1: a counter to 8", [](ScriptAsm& a) { a.pushInt(0).pushInt(1).native("startAppearJetBalloon", 2); }, 0,
       [](const TKXConsole2& h) {
         EXPECT_EQ(0, h.mJetKind);
         EXPECT_EQ(8, h.mJetGoal);
       }},
      {"startAppearJetBalloon 1, 1: a counter to 10", [](ScriptAsm& a) { a.pushInt(1).pushInt(1).native("startAppearJetBalloon", 2); }, 0,
       [](const TKXConsole2& h) {
         EXPECT_EQ(1, h.mJetKind);
         EXPECT_EQ(10, h.mJetGoal);
       }},
      {"startAppearJetBalloon 0, 0: nothing", [](ScriptAsm& a) { a.pushInt(0).pushInt(0).native("startAppearJetBalloon", 2); }, 0,
       [](const TKXConsole2& h) {
         EXPECT_EQ(-1, h.mJetKind);
         EXPECT_EQ(0, h.mRed.group.pane->mVisible);
       }},
      {"startAppearJetBalloon 2, 1: the red coins", [](ScriptAsm& a) { a.pushInt(2).pushInt(1).native("startAppearJetBalloon", 2); }, 0,
       [](const TKXConsole2& h) {
         EXPECT_EQ(-1, h.mJetKind);
         EXPECT_NE(0, h.mRed.group.pane->mVisible);
       }},
      {"appear8RedCoinsAndTimer without its switch: the red coins and a count down from 0",
       [](ScriptAsm& a) { a.native("appear8RedCoinsAndTimer", 0); }, 0,
       [](const TKXConsole2& h) {
         EXPECT_NE(0, h.mRed.group.pane->mVisible);
         EXPECT_NE(0, h.mTimer.group.pane->mVisible);
         EXPECT_EQ(0, h.mTimerUp);
         EXPECT_EQ(1, h.mTimerRunning);
         EXPECT_EQ(1000u, h.mTimerAlarm);
       }},
      {"maniCoinFallDown: the shine counter drops in", [](ScriptAsm& a) { a.native("maniCoinFallDown", 0); }, 0,
       [](const TKXConsole2& h) {
         EXPECT_NE(0, h.mShine.group.pane->mVisible);
         EXPECT_EQ(0.0f, h.mShine.group.moveTween.targetY);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    make();
    run(200);
    ASSERT_EQ(&con(), TKXConsole2::sInstance);
    ASSERT_EQ(0, con().mShine.group.pane->mVisible) << "the counters compacted after the stage start";
    con().mTimerShown = 1234;
    const script_test::ScriptRun ran = script_test::RunEventScript(c.body, "hud.sb");
    EXPECT_EQ(1, ran.count);
    EXPECT_EQ(c.result, ran.top.asInt());
    if (c.check) c.check(con());
  }
}

// The sparkles of resource 507 behind the counter icons, in a screen-effect system of one emitter:
// one that cannot be made is no sparkle, and an emitter the HUD let go of and another effect took
// over is neither moved nor stopped by the HUD.
class HudSparkles : public zpa_test::ParticleTest {
 protected:
  void SetUp() override {
    // The flags outlive the test's heap: made before it is current.
    TFlagStore::create(nullptr);
    TFlagStore::instance()->resetAll();
    ParticleTest::SetUp();
    zpa_test::fx::ParticleFile endless;
    add(endless, 507);
    add(endless, 7);
    gScreenEmitters = &system(64, 1, 8);
    // The HUD, and whatever it makes to keep for the program, on the heap of the other tests.
    ZCOHeap::makeCurrentHeap(mPrevious);
    world.playerStatus = TKXConsole2::kWaitStatus;
  }
  void TearDown() override {
    mConsole.reset();
    gScreenEmitters = nullptr;
    gHudOutputs = THudOutputs{};
    // Everything made on the test's heap goes before it, the resource images too.
    ZCOHeap::makeCurrentHeap(mHeap);
    mSystem.reset();
    mBank.reset();
    std::vector<std::vector<std::uint8_t>>().swap(mFiles);
    ParticleTest::TearDown();
  }
  void make() { mConsole = buildHud(mLayout, mBalloonFile); }
  void run(std::int32_t frames) {
    for (std::int32_t i = 0; i < frames; ++i) mConsole->step(world);
  }
  static bool stopped(const ZPAParticleEmitter* e) { return (e->mStatus & kZPAEmitterStopEmit) != 0; }

  THudWorld world;
  std::unique_ptr<TKXConsole2> mConsole;
  std::vector<std::uint8_t> mLayout = hud::hud_layout();
  std::vector<std::uint8_t> mBalloonFile = hud::balloon_file(hud::balloon_messages());
};

TEST_F(HudSparkles, AFailedCreateIsNoSparkleAndARecycledEmitterIsLeftAlone) {
  for (const bool recycled : {false, true}) {
    const char* what = recycled ? "the coin sparkle's emitter taken over" : "no room for a sparkle";
    ZPAParticleEmitter* other = nullptr;
    if (!recycled) {
      other = system().createEmitter(7, 0, 0, nullptr, nullptr);
      ASSERT_NE(nullptr, other) << what;
    }
    make();
    if (recycled) {
      ZPAParticleEmitter* sparkle = mConsole->mSparkles[0].handle.get();
      ASSERT_NE(nullptr, sparkle) << what << ": the coin sparkle is made at the stage start";
      system().destroyEmitter(sparkle);
      other = system().createEmitter(7, 0, 0, nullptr, nullptr);
      ASSERT_EQ(sparkle, other) << what << ": the one emitter's record made anew";
    }
    EXPECT_EQ(nullptr, mConsole->mSparkles[0].handle.get()) << what;
    other->mGlobalTranslation = {1.0f, 2.0f, 3.0f};
    // The coin counter pops in with its sparkle following the icon; the full counters come back
    // (the shine and blue-coin sparkles find no room); then all are compacted and stowed.
    run(200);
    mConsole->maniCoinFallDown();
    run(100);
    EXPECT_EQ(nullptr, mConsole->mSparkles[1].handle.get()) << what;
    EXPECT_EQ(nullptr, mConsole->mSparkles[2].handle.get()) << what;
    mConsole->compactCounters();
    mConsole->stowCounters();
    run(60);
    EXPECT_EQ(1.0f, other->mGlobalTranslation.x) << what;
    EXPECT_EQ(2.0f, other->mGlobalTranslation.y) << what;
    EXPECT_EQ(3.0f, other->mGlobalTranslation.z) << what;
    EXPECT_FALSE(stopped(other)) << what;
    mConsole.reset();
    system().destroyAllEmitters();
  }
}

}  // namespace
