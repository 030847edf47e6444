// The HUD of each build over the disc's layout: the Japanese build's Shift-JIS balloon typewriter,
// its balloon numbers, its hub ticker lists and its blue-coin sound, beside the other builds'.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Screen/BalloonHelp.h"
#include "Screen/HudSjis.h"
#include "Screen/KXConsole.h"
#include "System/FlagStore.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLResFont.h"
#include "tools/fixtures/font/font_writer.h"
#include "tools/fixtures/layout/hud_layout.h"

namespace hud_jp_test {

namespace hud = kvr::fixtures::hud;
using port::Region;

std::vector<std::uint32_t> gSounds;

TFlagStore& flags() {
  TFlagStore::create(nullptr);
  return *TFlagStore::instance();
}

// "GM[0]", the colour, both sizes 28, "SH[3]", "CD[4]", each after an escape: 43 bytes.
std::string head(const char* rgb) {
  return std::string("\33GM[0]\33CC[") + rgb + "]\33FX[28]\33FY[28]\33SH[3]\33CD[4]";
}
const std::string kTail = "\33GM[0]\33CC\33FX\33FY\33SH\33CU[4]";

class HudRegion : public ::testing::Test {
 protected:
  void SetUp() override {
    gSounds.clear();
    gHudOutputs.sound = [](std::uint32_t id) { gSounds.push_back(id); };
    gHudOutputs.burst = [](std::int32_t, float, float) {};
    flags().resetAll();
    world.playerStatus = TKXConsole2::kWaitStatus;
    world.playerFlags = 0x8000;
  }
  void TearDown() override { gHudOutputs = THudOutputs{}; }

  TKXConsole2& make(Region region, std::vector<hud::Balloon> balloons = hud::balloon_messages()) {
    mBalloonFile = hud::balloon_file(balloons);
    mConsole = std::make_unique<TKXConsole2>();
    mConsole->mRegion = region;
    auto* screen = new Z2DScreen();
    ZSPMemoryInputStream stream(mLayout.data(), static_cast<std::int32_t>(mLayout.size()));
    screen->readLayout(stream, false);
    mConsole->bindScreen(screen);
    mConsole->mFont = mFont;
    mConsole->mBalloons.loadImage(mBalloonFile.data(), static_cast<std::uint32_t>(mBalloonFile.size()), "balloon.bmg");
    mConsole->initDisplay();
    return *mConsole;
  }
  void run(std::int32_t frames) {
    for (std::int32_t i = 0; i < frames; ++i) mConsole->step(world);
  }
  // The text typed for balloon 1 holding `text`, once typing has ended.
  std::string typed(Region region, const std::string& text) {
    make(region, {{1, 2, 11, text}});
    run(200);
    EXPECT_TRUE(mConsole->startBalloonMessage(1, false));
    for (int f = 0; f < 200 && mConsole->mBalloonState < 3; ++f) run(1);
    EXPECT_EQ(3, mConsole->mBalloonState);
    const std::string shadow = mConsole->mBalloonText[1]->mText;
    EXPECT_EQ(shadow, std::string(mConsole->mBalloonText[0]->mText)) << "both panes get the same text";
    return shadow;
  }

  THudWorld world;
  ZTLFontBase* mFont = nullptr;
  std::unique_ptr<TKXConsole2> mConsole;
  std::vector<std::uint8_t> mLayout = hud::hud_layout();
  std::vector<std::uint8_t> mBalloonFile;
};

TEST_F(HudRegion, TheBalloonTypewriterOfEachBuild) {
  struct Case {
    const char* what;
    Region region;
    std::string text, typed;
  };
  const Case cases[] = {
      {"＃ coloured", Region::Japan, "A\x81\x94" "B", "A" + head("ffa064") + "\x81\x94" + kTail + "B"},
      {"＜ plain", Region::Japan, "\x81\x83", "\x81\x83"},
      {"＞ and ≦ yellow", Region::Japan, "\x81\x84\x81\x85",
       head("ffff00") + "\x81\x84" + kTail + head("ffff00") + "\x81\x85" + kTail},
      {"＋", Region::Japan, "\x81\x7B", head("dcdcdc") + "\x81\x7B" + kTail},
      {"￠", Region::Japan, "\x81\x91", head("6ee6ff") + "\x81\x91" + kTail},
      {"＊ and ＠ green", Region::Japan, "\x81\x96\x81\x97",
       head("64ff64") + "\x81\x96" + kTail + head("64ff64") + "\x81\x97" + kTail},
      {"あ plain", Region::Japan, "\x82\xA0", "\x82\xA0"},
      {"single-byte symbols plain", Region::Japan, "#$*", "#$*"},
      {"a katakana byte starts a pair", Region::Japan, "\xB1x\x81\x94", "\xB1x" + head("ffa064") + "\x81\x94" + kTail},
      {"a code skipped", Region::Japan, "AB\x1A\x04xyCD", "ABCD"},
      {"a length of 1 skips as 2", Region::Japan, std::string("AB\x1A\x01" "CD"), "ABCD"},
      {"a length of 0 is the terminator", Region::Japan, std::string("AB\x1A\x00" "CD", 6), "AB"},
      {"a skip stops at the text's end", Region::Japan, "A\x1A\x30xyz", "A"},
      {"a first byte before the end", Region::Japan, "AB\x82", "AB"},
      {"＃ in the European build: two plain bytes", Region::Europe, "\x81\x94", "\x81\x94"},
      {"＃ in the US build: two plain bytes", Region::US, "\x81\x94", "\x81\x94"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.typed, typed(c.region, c.text));
  }
  EXPECT_EQ(69u, typed(Region::Japan, "\x81\x94").size()) << "43-byte head, two bytes, 24-byte tail";
}

// A text whose skip runs into the terminator stops there: what follows the terminator (the next
// entry's text) is never typed.
TEST_F(HudRegion, ASkipNeverRunsPastTheTerminator) {
  make(Region::Japan, {{1, 2, 11, "A\x1A\x30"}, {2, 2, 11, "NEXT"}});
  run(200);
  ASSERT_TRUE(mConsole->startBalloonMessage(1, false));
  for (int f = 0; f < 200 && mConsole->mBalloonState < 3; ++f) run(1);
  EXPECT_EQ("A", std::string(mConsole->mBalloonText[0]->mText));
}

// Sizes of any width: the head is cut to its buffer and its length is what was written, never
// snprintf's count of what would have been.
TEST(HudBalloonHead, ItsLengthIsWhatItWrote) {
  struct Case {
    std::int32_t size;
    std::uint32_t length;
  } cases[] = {{28, 43}, {-2147483647 - 1, kHudBalloonHeadMax - 1}, {1234567, kHudBalloonHeadMax - 1}};
  for (const Case& c : cases) {
    char out[kHudBalloonHeadMax];
    const std::uint32_t n = hudBalloonHead(out, 1, 2, 3, c.size, c.size);
    EXPECT_EQ(n, c.length) << c.size;
    EXPECT_EQ(n, std::string(out).size()) << c.size;
  }
}

TEST_F(HudRegion, TheFixedTimeByWholeIdInTheJapaneseBuild) {
  std::vector<hud::Balloon> balloons = hud::balloon_messages();
  balloons.push_back({44, 5, 0, std::string(40, 'x')});
  balloons.push_back({47, 5, 0, std::string(40, 'x')});
  const std::int32_t computed = static_cast<std::int32_t>(0.7f * 40 + 100);
  struct Case {
    Region region;
    std::int32_t id, frames;
  };
  const Case cases[] = {
      {Region::Japan, 0xE002F, 150}, {Region::Japan, 0x2F, computed}, {Region::Japan, 44, computed},
      {Region::Europe, 44, 150},     {Region::Europe, 0xE002F, computed}, {Region::US, 44, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "region " << static_cast<int>(c.region) << " id " << std::hex << c.id);
    make(c.region, balloons);
    run(200);
    ASSERT_TRUE(mConsole->startBalloonMessage(c.id, true));
    EXPECT_EQ(c.frames, mConsole->mBalloonFrames);
  }
}

TEST_F(HudRegion, AHelpActorsFirstMessage) {
  EXPECT_EQ(0xE0030, balloonHelpMessage(Region::Japan, 0));
  EXPECT_EQ(0xE0032, balloonHelpMessage(Region::Japan, 2));
  EXPECT_EQ(51, balloonHelpMessage(Region::Europe, 0));
  EXPECT_EQ(51, balloonHelpMessage(Region::US, 0));
  // In the Japanese build the data's 0 shows entry 48.
  std::vector<hud::Balloon> balloons = hud::balloon_messages();
  balloons.push_back({48, 5, 0, "help"});
  make(Region::Japan, balloons);
  run(200);
  ASSERT_TRUE(mConsole->startBalloonMessage(balloonHelpMessage(Region::Japan, 0), false));
  for (int f = 0; f < 200 && mConsole->mBalloonState < 3; ++f) run(1);
  EXPECT_EQ("help", std::string(mConsole->mBalloonText[0]->mText));
}

// Area 1, scenario 8, nothing set: case 0, variant 2, column 3. The tail 16 is the information
// message 0xE0010's entry.
TEST_F(HudRegion, TheHubsCaseZeroListByBuildAndBehaviour) {
  struct Case {
    Region region;
    bool usBuild;
    std::uint8_t behaviour;
    std::vector<std::int32_t> list;
  };
  const Case cases[] = {
      {Region::Japan, false, 0, {3, 16}}, {Region::Japan, false, 2, {3, 16}}, {Region::Japan, false, 1, {3}},
      {Region::Europe, false, 0, {3}},    {Region::Europe, false, 1, {3}},
      {Region::US, true, 2, {3, 16}},     {Region::US, true, 1, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "region " << static_cast<int>(c.region) << " behaviour " << int(c.behaviour));
    flags().resetAll();
    make(c.region);
    world.area = 1;
    world.scenario = 8;
    world.usBuild = c.usBuild;
    world.behaviour = c.behaviour;
    run(1);
    const std::int32_t* got = mConsole->chooseInfoList();
    std::vector<std::int32_t> list;
    for (int i = 0; got != nullptr && got[i] != -1; ++i) list.push_back(got[i]);
    EXPECT_EQ(c.list, list);
  }
}

// The ticker over the layout's area: "te_0" at (120, 440), its window "te_w" 400 x 32, the text
// panes at (8, 8) 16 high with 12 x 16 characters; the area is the window inset by 8, 3 higher and
// raised 16: x 128 to 512, top 429 to bottom 445; the clip then keeps its left edge and takes
// 1.0666667 times that width of 384, 409.6, cut to 409: x 128 to 537. The Japanese panes take a font 24 high (ascent 20, descent 4)
// as their character width and their own 16 as its height, and the line starts at the panes'
// place inside the area; the other builds start it at the area's right edge and top.
TEST_F(HudRegion, TheTickerPanesAndTheLinesStart) {
  std::vector<std::uint8_t> fontData = kvr::fixtures::solid_sjis_font();
  ZTLResFont font(fontData.data(), static_cast<std::uint32_t>(fontData.size()));
  mFont = &font;
  struct Case {
    Region region;
    std::int32_t sizeX, sizeY;
    float startX;
    std::int32_t top;
  };
  const Case cases[] = {
      {Region::Japan, 24, 16, 520.0f, 437},
      {Region::Europe, 12, 16, 512.0f, 429},
      {Region::US, 12, 16, 512.0f, 429},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.region));
    make(c.region);
    for (Z2DTextBoxPane* t : mConsole->mTickerText) {
      ASSERT_NE(nullptr, t);
      EXPECT_EQ(&font, t->mFont);
      EXPECT_EQ(c.sizeX, t->mFontSizeX);
      EXPECT_EQ(c.sizeY, t->mFontSizeY);
      EXPECT_EQ(16, t->mRect.y2 - t->mRect.y1) << "the panes keep the layout's size";
    }
    EXPECT_EQ(128, mConsole->mTickerRect.x1);
    EXPECT_EQ(429, mConsole->mTickerRect.y1);
    EXPECT_EQ(537, mConsole->mTickerRect.x2);
    EXPECT_EQ(445, mConsole->mTickerRect.y2);
    EXPECT_EQ(c.top, mConsole->mTickerY);
    // Each pass of a two-pass message starts from the same place.
    run(200);
    mConsole->showTickerText("NEWS");
    EXPECT_FLOAT_EQ(c.startX, mConsole->mTickerX);
    for (int f = 0; f < 100 && mConsole->mTickerState == 1; ++f) run(1);
    ASSERT_EQ(2, mConsole->mTickerState);
    run(1);
    EXPECT_FLOAT_EQ(c.startX - 0.7f, mConsole->mTickerX);
  }
  mConsole.reset();
  mFont = nullptr;
}

TEST_F(HudRegion, TheBlueCoinStepsSound) {
  for (const auto& [region, sound] : {std::pair{Region::Japan, 18512u}, {Region::Europe, 16476u}, {Region::US, 16476u}}) {
    SCOPED_TRACE(static_cast<int>(region));
    SetUp();
    flags().setValue(TFlagStore::kBlueCoinCount, 12);
    make(region);
    run(300);
    flags().setValue(TFlagStore::kShineCount, 2);
    flags().setBit(1, 0x10046);  // one trade: 10 blue coins fewer shown
    gSounds.clear();
    run(300);
    EXPECT_EQ(10, std::count(gSounds.begin(), gSounds.end(), sound));
    EXPECT_EQ(0, std::count(gSounds.begin(), gSounds.end(), sound == 18512u ? 16476u : 18512u));
  }
}

}  // namespace hud_jp_test
