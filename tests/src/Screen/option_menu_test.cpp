// The European option menu over the synthetic disc's "option" archive, mounted as its volume, with
// a stage scripted by the tests: the stick's re-arm, one change per jump, hasChanged, the option
// block the values make, the pictures of a language and the help text's bound.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port/build_info.h"
#include "port/console/os/os_thread.h"

#include "Screen/CardLoadText.h"
#include "Screen/OptionMenu.h"
#include "System/FlagStore.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zcore/ZCOArchive.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zmath/ZMath.h"
#include "Zstream/ZSPStream.h"
#include "tools/fixtures/bmg/bmg_writer.h"
#include "tests/src/Screen/option_menu_rig.h"
#include "tools/fixtures/game_disc/option_archive.h"

namespace {

namespace opt = kvr::fixtures::option;

// The flag store's option block sets the console's sound mode, which the emulated OS keeps.
struct SchedulerEnvironment : ::testing::Environment {
  void SetUp() override {
    OSSchedulerStart();
    ZMathInitSinCosTable(12);
  }
};
const auto* const kScheduler = ::testing::AddGlobalTestEnvironment(new SchedulerEnvironment);

using option_rig::Rig;

constexpr std::uint32_t kItemSound = 18453, kDecide = 18460;

TEST(OptionMenu, BuildReadsTheStoredValuesAndDimsAllButTheFirstItem) {
  Rig rig(0, 2, 0, 3);
  EXPECT_EQ(rig.menu.value(TOptionMenu::kRumble), 0);
  EXPECT_EQ(rig.menu.value(TOptionMenu::kSound), 2);
  EXPECT_EQ(rig.menu.value(TOptionMenu::kSubtitles), 0);
  EXPECT_EQ(rig.menu.value(TOptionMenu::kLanguage), 3);
  EXPECT_EQ(rig.world.outputModes, std::vector<int>{2});
  EXPECT_EQ(rig.world.rumble, std::vector<int>{0});
  // Exactly the current choice of each item is visible: rumble off is sel1, surround sel4.
  EXPECT_EQ(rig.pane("sel1")->mVisible, 1);
  EXPECT_EQ(rig.pane("sel0")->mVisible, 0);
  EXPECT_EQ(rig.pane("sel4")->mVisible, 1);
  EXPECT_EQ(rig.pane("sel2")->mVisible + rig.pane("sel3")->mVisible, 0);
  EXPECT_EQ(rig.pane("lan3")->mVisible, 1);
  EXPECT_EQ(rig.menu.mItems[0].state, TOptionItem::kCurrent);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(rig.menu.mItems[i].state, TOptionItem::kInactive) << i;
    EXPECT_EQ(rig.menu.mItems[i].frame.pane->mAlpha, 150) << i;
  }
  EXPECT_EQ(rig.pane("m_1")->mInheritAlpha, 0) << "the current item's pictures keep their own alpha";
  EXPECT_EQ(rig.pane("m_2")->mInheritAlpha, 1) << "a dimmed item's pictures take the frame's";
  EXPECT_EQ(rig.menu.hasChanged(), 0);
}

// The stick moves one item per push; it must come back strictly inside (-0.75, 0.75) before the
// next, and the ends keep the selection.
TEST(OptionMenu, StickMovesOneItemPerPushAndReArmsInsideTheDeadBand) {
  struct Case {
    const char* name;
    std::vector<float> stick;
    std::vector<int> items;  // after each frame
    int moves;               // sounds 18453
  };
  const Case cases[] = {
      {"held down", {-1, -1, -1, -1, -1}, {1, 1, 1, 1, 1}, 1},
      {"down and back four times", {-1, 0, -1, 0, -1, 0, -1}, {1, 1, 2, 2, 3, 3, 3}, 3},
      {"up on the first item", {1, 0, 1, 0}, {0, 0, 0, 0}, 0},
      {"just inside the band", {-0.74f, 0.74f, -0.74f}, {0, 0, 0}, 0},
      {"exactly on the band", {-0.75f, 0.0f, -0.75f, 0.75f, 0.0f, 0.75f}, {1, 1, 2, 2, 2, 1}, 3},
      {"down then straight up", {-1, 1, 1, 0, 1}, {1, 1, 1, 1, 0}, 2},
      {"up from the last item", {-1, 0, -1, 0, -1, 0, 1, 0, 1}, {1, 1, 2, 2, 3, 3, 2, 2, 1}, 5},
  };
  for (const Case& c : cases) {
    Rig rig;
    for (size_t f = 0; f < c.stick.size(); ++f) {
      rig.frame(c.stick[f]);
      EXPECT_EQ(rig.menu.mItem, c.items[f]) << c.name << ", frame " << f;
    }
    EXPECT_EQ(rig.world.count(kItemSound), c.moves) << c.name;
  }
}

// The item left fades to 150 over 30 frames; the new one is at full alpha at once.
TEST(OptionMenu, TheItemLeftFadesToItsDimAlpha) {
  Rig rig;
  rig.frame(-1.0f);
  EXPECT_EQ(rig.menu.mItems[0].state, TOptionItem::kFading);
  EXPECT_EQ(rig.menu.mItems[1].state, TOptionItem::kCurrent);
  EXPECT_EQ(rig.menu.mItems[1].frame.pane->mAlpha, 255);
  EXPECT_EQ(rig.pane("m_2")->mInheritAlpha, 0);
  EXPECT_EQ(rig.pane("m_1")->mInheritAlpha, 1);
  int frames = 0;
  while (rig.menu.mItems[0].state == TOptionItem::kFading && frames < 100) {
    rig.frame();
    ++frames;
  }
  // 255 - 3.5 per frame reaches 150 after 30 steps; the ramp notices on the next.
  EXPECT_GE(frames, 30);
  EXPECT_LE(frames, 32);
  EXPECT_EQ(rig.menu.mItems[0].frame.pane->mAlpha, 150);
  // Leaving the first item for another clears the rumble channels.
  EXPECT_GE(rig.world.rumbleClears, 1);
}

// A value changes once per jump, on the frame the hero leaves the ground: staying in the air does
// not repeat it; landing and jumping again does. Each item wraps after its last choice.
TEST(OptionMenu, OneChangePerJump) {
  const std::vector<bool> air = {false, true, true, true, false, true, false, false, true, true};
  struct Case {
    int item;
    std::vector<int> values;  // after each frame
    int decideSounds;
  };
  const Case cases[] = {
      {TOptionMenu::kRumble, {1, 0, 0, 0, 0, 1, 1, 1, 0, 0}, 3},
      {TOptionMenu::kSound, {0, 1, 1, 1, 1, 2, 2, 2, 0, 0}, 0},
      {TOptionMenu::kSubtitles, {1, 0, 0, 0, 0, 1, 1, 1, 0, 0}, 3},
      {TOptionMenu::kLanguage, {0, 1, 1, 1, 1, 2, 2, 2, 3, 3}, 3},
  };
  for (const Case& c : cases) {
    Rig rig;
    for (int k = 0; k < c.item; ++k) {
      rig.frame(-1.0f);
      rig.frame(0.0f);
    }
    ASSERT_EQ(rig.menu.mItem, c.item);
    rig.world.sounds.clear();
    rig.world.rumble.clear();
    rig.world.outputModes.clear();
    rig.world.demoStarts.clear();
    for (size_t f = 0; f < air.size(); ++f) {
      rig.frame(0.0f, air[f]);
      EXPECT_EQ(rig.menu.value(c.item), c.values[f]) << "item " << c.item << ", frame " << f;
    }
    EXPECT_EQ(rig.world.count(kDecide), c.decideSounds) << "item " << c.item;
    if (c.item == TOptionMenu::kRumble) {
      // Each change sets the enable flag and starts a rumble of type 8 (felt only when on).
      EXPECT_EQ(rig.world.rumble, (std::vector<int>{0, 1, 0}));
      EXPECT_EQ(rig.world.rumbleStarts, (std::vector<int>{8, 8, 8}));
    }
    if (c.item == TOptionMenu::kSound) {
      EXPECT_EQ(rig.world.outputModes, (std::vector<int>{1, 2, 0}));
      EXPECT_EQ(rig.world.demoStarts, (std::vector<std::uint32_t>{34890, 34891, 34883}));
    }
    // The four values reach the flag store every frame.
    EXPECT_EQ(rig.world.flags.getValue(TOptionMenu::kRumbleFlag), rig.menu.value(TOptionMenu::kRumble));
    EXPECT_EQ(rig.world.flags.getValue(TOptionMenu::kSoundFlag), rig.menu.value(TOptionMenu::kSound));
    EXPECT_EQ(rig.world.flags.getValue(TOptionMenu::kSubtitleFlag), rig.menu.value(TOptionMenu::kSubtitles));
    EXPECT_EQ(rig.world.flags.getValue(TOptionMenu::kLanguageFlag), rig.menu.value(TOptionMenu::kLanguage));
  }
}

// hasChanged compares with the last snapshot: opening and closing changes nothing, a value
// changed and changed back is no change, and a snapshot takes the new values.
TEST(OptionMenu, HasChangedComparesWithTheSnapshot) {
  struct Case {
    const char* name;
    int item;
    int jumps;
    bool snapshotAfter;
    int changed;
  };
  const Case cases[] = {
      {"no jump", 0, 0, false, 0},        {"rumble once", 0, 1, false, 1},  {"rumble twice", 0, 2, false, 0},
      {"sound twice", 1, 2, false, 1},    {"sound three times", 1, 3, false, 0}, {"language five times", 3, 5, false, 0},
      {"language once", 3, 1, false, 1},  {"subtitles, then snapshot", 2, 1, true, 0},
  };
  for (const Case& c : cases) {
    Rig rig;
    for (int k = 0; k < c.item; ++k) {
      rig.frame(-1.0f);
      rig.frame(0.0f);
    }
    for (int j = 0; j < c.jumps; ++j) rig.jump();
    rig.world.region = 1;
    EXPECT_TRUE(rig.frame()) << "the hero back in the file area ends the menu";
    EXPECT_EQ(rig.world.demo, 0) << "leaving stops the demonstration sound";
    EXPECT_TRUE(rig.menu.close());
    if (c.snapshotAfter) rig.menu.snapshot();
    EXPECT_EQ(rig.menu.hasChanged(), c.changed) << c.name;
  }
}

// The values the menu stores make the card's option block: bit 0 rumble off, bit 1 surround,
// bit 2 subtitles off (the US build stores subtitles on), then the language (+ 1 in Europe).
TEST(OptionMenu, TheValuesMakeTheOptionBlockBits) {
  struct Case {
    int rumbleJumps, soundJumps, subtitleJumps, languageJumps;
    std::uint8_t bitsEu, bitsUs;
    std::uint32_t languageEu, languageUs;
  };
  // From rumble on, mono, subtitles on, English.
  const Case cases[] = {
      {0, 0, 0, 0, 0x0, 0x4, 1, 0}, {1, 0, 0, 0, 0x1, 0x5, 1, 0}, {0, 2, 0, 0, 0x2, 0x6, 1, 0},
      {0, 1, 0, 0, 0x0, 0x4, 1, 0}, {0, 0, 1, 0, 0x4, 0x0, 1, 0}, {0, 0, 0, 4, 0x0, 0x4, 5, 4},
      {1, 2, 1, 2, 0x7, 0x3, 3, 2},
  };
  const bool us = port::build_region() == port::Region::US;
  for (const Case& c : cases) {
    Rig rig(1, 0, 1, 0);
    const int jumps[4] = {c.rumbleJumps, c.soundJumps, c.subtitleJumps, c.languageJumps};
    for (int item = 0; item < 4; ++item) {
      for (int j = 0; j < jumps[item]; ++j) rig.jump();
      rig.frame(-1.0f);
      rig.frame(0.0f);
    }
    std::uint8_t block[16] = {};
    ZSPMemoryOutputStream out(block, sizeof block);
    rig.world.flags.writeOptionData(out);
    // The block is written in the flag store's own order.
    std::uint32_t version = 0, language = 0;
    std::memcpy(&version, block, 4);
    std::memcpy(&language, block + 5, 4);
    EXPECT_EQ(version, 2u);
    if (port::build_region() == port::Region::Japan) {
      EXPECT_EQ(block[4] & 0x3, c.bitsEu & 0x3);
      continue;
    }
    EXPECT_EQ(block[4] & 0x7, us ? c.bitsUs : c.bitsEu)
        << "jumps " << c.rumbleJumps << c.soundJumps << c.subtitleJumps << c.languageJumps;
    EXPECT_EQ(language, us ? c.languageUs : c.languageEu);
  }
}

// Each language's pictures go onto the arrow and the items: a label or choice takes its image's
// width about its centre, the arrow keeps its left edge, and each highlight is widened to its
// widest picture plus 30. Italian wraps to English.
TEST(OptionMenu, ALanguagePutsItsPicturesAndWidensTheHighlights) {
  Rig rig;
  for (int k = 0; k < 3; ++k) {
    rig.frame(-1.0f);
    rig.frame(0.0f);
  }
  for (int language : {1, 2, 3, 4, 0}) {
    rig.jump();
    ASSERT_EQ(rig.menu.value(TOptionMenu::kLanguage), language);
    const int w = 8 * language;  // each image is 8 wider per language
    // m_1: 100 wide at x 20, its image 96 + w: centred on x 70.
    const int label = 96 + w;
    EXPECT_EQ(rig.pane("m_1")->mRect.x1, 20 + (100 - label) / 2) << language;
    EXPECT_EQ(rig.pane("m_1")->mRect.width(), label) << language;
    // sel0 (on) is 80 wide at x 300: its image 48 + w.
    EXPECT_EQ(rig.pane("sel0")->mRect.width(), 48 + w) << language;
    EXPECT_EQ(rig.pane("sel0")->mRect.x1, 300 + (80 - (48 + w)) / 2) << language;
    // The arrow's picture: 40 + w from its left edge 0.
    EXPECT_EQ(rig.pane("s_1")->mRect.x1, 0);
    EXPECT_EQ(rig.pane("s_1")->mRect.width(), 40 + w) << language;
    // The rumble highlight (200 wide at x 10): the widest is the label, 96 + w, plus 30; the
    // pulse of a dimmed item stands at frame 0, so the pane has the base rectangle.
    const int high = 96 + w + 30;
    EXPECT_EQ(rig.menu.mItems[0].pulse.base.width(), high) << language;
    EXPECT_EQ(rig.pane("me_0")->mRect.width(), high) << language;
    EXPECT_EQ(rig.pane("me_0")->mRect.x1, 10 + (200 - high) / 2) << language;
    // The sound item's widest: select_sound 80 + w against surround 88 + w.
    EXPECT_EQ(rig.menu.mItems[1].pulse.base.width(), 88 + w + 30) << language;
    // The language item: its label 112 + w against the shown name (60 + 10 l).
    EXPECT_EQ(rig.menu.mItems[3].pulse.base.width(), std::max(112 + w, 60 + 10 * language) + 30) << language;
    EXPECT_EQ(rig.pane(("lan" + std::to_string(language)).c_str())->mVisible, 1);
    // The help text of the language's file.
    static const char* kMarkers[5] = {"en", "ge", "fr", "sp", "it"};
    const std::string help = static_cast<Z2DTextBoxPane*>(rig.pane("m_0a"))->text();
    EXPECT_EQ(help.substr(0, 8), std::string(kMarkers[language]) + " HELP:") << language;
  }
}

// The current highlight pulses about its centre: frame 30 of 120 is the sine's top, 1.05 times.
TEST(OptionMenu, TheHighlightPulses) {
  Rig rig;
  // me_0 at the English width 126, from x 47.
  for (int f = 0; f < 30; ++f) rig.frame();
  rig.frame();  // applies frame 30, then advances
  // 126 x 1.05 = 132.3 and 50 x 1.05 = 52.5, truncated; centred: 47 - 3, 10 - 1.
  EXPECT_EQ(rig.pane("me_0")->mRect.width(), 132);
  EXPECT_EQ(rig.pane("me_0")->mRect.height(), 52);
  EXPECT_EQ(rig.pane("me_0")->mRect.x1, 44);
  EXPECT_EQ(rig.pane("me_0")->mRect.y1, 9);
}

// The sound item while current: its set's flip-books step every 0.3 x 120 = 36 frames and the
// demonstration sound starts again each time its 289-frame timer wraps.
TEST(OptionMenu, TheSoundItemDemonstrates) {
  Rig rig;  // mono
  rig.frame(-1.0f);
  ASSERT_EQ(rig.menu.mItem, TOptionMenu::kSound);
  EXPECT_EQ(rig.world.demoStarts, std::vector<std::uint32_t>{34883});
  EXPECT_EQ(rig.pane("fa_0")->mVisible, 1);
  EXPECT_EQ(rig.pane("fa_1")->mVisible, 0);
  // The item's own steps start on the next frame.
  for (int step = 1; step <= 36; ++step) rig.frame();
  EXPECT_EQ(rig.pane("fa_0")->mVisible, 1) << "36 steps of the first entry";
  rig.frame();
  EXPECT_EQ(rig.pane("fa_0")->mVisible, 0);
  EXPECT_EQ(rig.pane("fa_1")->mVisible, 1);
  EXPECT_EQ(rig.pane("sp0b")->mVisible, 1) << "the set's second book steps alike";
  for (int step = 38; step < 289; ++step) rig.frame();
  EXPECT_EQ(rig.world.demoStarts.size(), 1u);
  rig.frame();
  EXPECT_EQ(rig.world.demoStarts, (std::vector<std::uint32_t>{34883, 34883})) << "the timer wrapped after 289";
  // Another set hides this one's panes.
  rig.jump();
  EXPECT_EQ(rig.pane("fa_0")->mVisible + rig.pane("fa_1")->mVisible, 0);
  EXPECT_EQ(rig.pane("fa_4")->mVisible, 1);
  EXPECT_EQ(rig.pane("sp1a")->mVisible, 1);
}

TEST(OptionMenu, OpenAndCloseWaitForTheCameraMove) {
  Rig rig;
  rig.world.moveLeft = 3;
  EXPECT_FALSE(rig.menu.open());
  EXPECT_FALSE(rig.menu.close());
  rig.world.moveLeft = 0;
  EXPECT_TRUE(rig.menu.close());
  EXPECT_EQ(rig.pane("oya0")->mVisible + rig.pane("oya1")->mVisible + rig.pane("oya2")->mVisible, 0);
  EXPECT_TRUE(rig.menu.open());
  EXPECT_EQ(rig.pane("oya0")->mVisible + rig.pane("oya1")->mVisible + rig.pane("oya2")->mVisible, 3);
  EXPECT_FALSE(rig.frame()) << "region flag 0: the hero is still in the option area";
}

// ---- The help text --------------------------------------------------------------------------------

const std::string kStar =
    "\33GM[0]\33CC[dcdcdc]\33FX[26]\33FY[26]\33SH[3]\33CD[4]*\33GM[0]\33CC\33FX\33FY\33SH\33CU[4]";
const std::string kAt =
    "\33GM[0]\33CC[64ff64]\33FX[26]\33FY[26]\33SH[3]\33CD[4]@\33GM[0]\33CC\33FX\33FY\33SH\33CU[4]";

TEST(OptionMenuHelp, MarksAreColouredAndCodesBoundTheText) {
  ASSERT_EQ(kStar.size(), 68u);
  struct Case {
    const char* name;
    std::string message;
    std::uint32_t capacity;
    std::string expected;
  };
  const std::string code = std::string("\x1A\x06\x01\x02\x03\x04", 6);
  const Case cases[] = {
      {"plain", "HELLO", 512, "HELLO"},
      {"marks", "A*B@C", 512, "A" + kStar + "B" + kAt + "C"},
      {"a code is kept whole", "A" + code + "B", 512, "A" + code + "B"},
      {"length 1 ends the text", "AB\x1A\x01XYZ", 512, "AB"},
      {"length 0 ends the text", std::string("AB\x1A", 3), 512, "AB"},
      {"a code cut by the end", "AB\x1A\x08\x01\x02", 512, "AB"},
      {"a mark that does not fit is left out whole", "AB*", 2 + 68, "AB"},
      {"a mark that just fits", "AB*", 2 + 68 + 1, "AB" + kStar},
      {"a code that does not fit", "A" + code, 6, "A"},
  };
  for (const Case& c : cases) {
    std::vector<char> out(c.capacity + 8, '\x55');
    expandOptionHelp(c.message.c_str(), out.data(), c.capacity);
    EXPECT_EQ(std::string(out.data()), c.expected) << c.name;
    for (size_t k = c.capacity; k < out.size(); ++k) ASSERT_EQ(out[k], '\x55') << c.name << ": written past the buffer";
  }
}

// A help message whose expansion runs past 512 bytes is cut at the last whole mark that fits,
// terminated inside the text boxes' 512-byte buffers.
TEST(OptionMenuHelp, ALongHelpMessageStaysInsideItsBuffer) {
  Rig rig;
  kvr::fixtures::bmg::File f;
  for (int n = 0; n < 40; ++n) f.messages.push_back({n == TOptionMenu::kHelpMessage ? std::string(20, '*') : "X"});
  const std::vector<std::uint8_t> file = kvr::fixtures::bmg::write(f).bytes;
  for (const void*& m : rig.menu.mHelpMessages) m = file.data();
  rig.menu.setHelpText();
  std::string expected;
  while (expected.size() + kStar.size() < TOptionMenu::kHelpBytes) expected += kStar;
  ASSERT_EQ(expected.size(), 7u * 68u);
  for (const char* box : {"m_0a", "m_0b"}) {
    const auto* text = static_cast<Z2DTextBoxPane*>(rig.pane(box));
    EXPECT_EQ(std::string(text->text()), expected) << box;
  }
}

}  // namespace
