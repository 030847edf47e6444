// The option menu in the three builds: the items each offers, the flags each reads and writes, the
// US and Japanese rumble picture with its test pulses (pattern 8 on the shaking frames until the
// picture's sequence wraps), the Japanese bubbles and stick, and the changed check.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Screen/OptionMenu.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "tests/src/Screen/option_menu_rig.h"

namespace {

using option_rig::Rig;
using port::Region;

constexpr std::uint32_t kMoveSound = 18453, kChangeSound = 18460;
constexpr Region kBuilds[3] = {Region::Europe, Region::US, Region::Japan};

const char* buildName(Region r) { return r == Region::Europe ? "europe" : r == Region::US ? "us" : "japan"; }

// Which of cnt0, cnt1, cnt2 are visible, as "0", "1", "2" or "" (none), "01" (two).
std::string shownPictures(Rig& rig) {
  std::string shown;
  for (const char* p : {"cnt0", "cnt1", "cnt2"}) {
    if (rig.pane(p)->mVisible != 0) shown += p[3];
  }
  return shown;
}

TEST(OptionMenuBuilds, EachBuildOffersItsItems) {
  struct Case {
    Region build;
    int items;
    bool languagePane;  // txp3 shown by open
  } const cases[] = {{Region::Europe, 4, true}, {Region::US, 3, false}, {Region::Japan, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(buildName(c.build));
    Rig rig(1, 0, 1, 0, c.build);
    EXPECT_EQ(rig.menu.itemCount(), c.items);
    EXPECT_EQ(rig.pane("txp3")->mVisible, c.languagePane ? 1 : 0);
    EXPECT_EQ(rig.pane("txp2")->mVisible, 1) << "open shows the subtitle frame in every build";
    // Down as far as the stick goes: the last item offered, then no further (one sound per move).
    for (int k = 0; k < 5; ++k) rig.down(1);
    EXPECT_EQ(rig.menu.mItem, c.items - 1);
    EXPECT_EQ(rig.world.count(kMoveSound), c.items - 1);
    for (int i = 0; i < c.items - 1; ++i) EXPECT_NE(rig.menu.mItems[i].state, TOptionItem::kCurrent) << i;
    // Europe puts its language's pictures in (the label 96 wide); the others keep the layout's
    // 100-wide picture and the layout's help text (blank).
    EXPECT_EQ(rig.pane("m_1")->mRect.width(), c.build == Region::Europe ? 96 : kvr::fixtures::option::kLabelW);
    const std::string help = static_cast<Z2DTextBoxPane*>(rig.pane("m_0a"))->text();
    EXPECT_EQ(help.find("HELP") != std::string::npos, c.build == Region::Europe) << help;
  }
}

// Every update writes the flags of the items offered and no other; the build reads those alone.
TEST(OptionMenuBuilds, EachBuildWritesTheFlagsOfItsItems) {
  const std::set<std::uint32_t> eu = {0x90000, 0xA0000, 0x90001, 0xA0001}, us = {0x90000, 0xA0000, 0x90001},
                                jp = {0x90000, 0xA0000};
  for (Region build : kBuilds) {
    SCOPED_TRACE(buildName(build));
    Rig rig(1, 2, 1, 3, build);
    const std::set<std::uint32_t>& want = build == Region::Europe ? eu : build == Region::US ? us : jp;
    EXPECT_EQ(rig.world.read, want);
    EXPECT_TRUE(rig.world.written.empty()) << "nothing is written before the first update";
    rig.frame();
    EXPECT_EQ(rig.world.written, want);
    // An item not offered keeps its list's first choice: written, it would clear the stored value.
    EXPECT_EQ(rig.menu.value(TOptionMenu::kSubtitles), build == Region::Japan ? 0 : 1);
    EXPECT_EQ(rig.menu.value(TOptionMenu::kLanguage), build == Region::Europe ? 3 : 0);
    EXPECT_EQ(rig.world.flags.getValue(TOptionMenu::kRumbleFlag), 1);
    EXPECT_EQ(rig.world.flags.getValue(TOptionMenu::kSoundFlag), 2);
    EXPECT_EQ(rig.world.flags.getValue(TOptionMenu::kSubtitleFlag), 1);
    EXPECT_EQ(rig.world.flags.getValue(TOptionMenu::kLanguageFlag), 3);
  }
}

// At build the stored values 0, 1 (and 2 for the sound) pick a choice; any other value leaves the
// choice the list was built with (its first) and asks nothing of the rumble or the output.
TEST(OptionMenuBuilds, StoredValuesPickTheirChoicesAtBuild) {
  struct Case {
    std::int32_t rumble, sound, subtitles;
    int rumbleChoice, soundChoice, subtitleChoice;
    std::vector<int> enables, modes;
  } const cases[] = {
      {0, 0, 0, 0, 0, 0, {0}, {0}},    {1, 1, 1, 1, 1, 1, {1}, {1}},   {0, 2, 1, 0, 2, 1, {0}, {2}},
      {2, 3, 2, 0, 0, 0, {}, {}},      {-1, -1, -1, 0, 0, 0, {}, {}},  {1, 256, 5, 1, 0, 0, {1}, {}},
  };
  for (Region build : kBuilds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(buildName(build)) + " " + std::to_string(c.rumble) + "/" + std::to_string(c.sound) + "/" +
                   std::to_string(c.subtitles));
      // The values as the store hands them over (its own setter keeps only what it can save).
      Rig rig(c.rumble, c.sound, c.subtitles, 0, build,
              {{TOptionMenu::kRumbleFlag, c.rumble}, {TOptionMenu::kSoundFlag, c.sound}, {TOptionMenu::kSubtitleFlag, c.subtitles}});
      EXPECT_EQ(rig.menu.value(TOptionMenu::kRumble), c.rumbleChoice);
      EXPECT_EQ(rig.menu.value(TOptionMenu::kSound), c.soundChoice);
      // Japan offers no subtitles: the flag is not read, the list stays at its first choice.
      EXPECT_EQ(rig.menu.value(TOptionMenu::kSubtitles), build == Region::Japan ? 0 : c.subtitleChoice);
      EXPECT_EQ(rig.world.rumble, c.enables);
      EXPECT_EQ(rig.world.outputModes, c.modes);
      EXPECT_EQ(rig.pane("sel1")->mVisible, c.rumbleChoice == 0 ? 1 : 0);
      EXPECT_EQ(rig.pane("sel0")->mVisible, c.rumbleChoice == 1 ? 1 : 0);
      // The rumble picture (US, Japan) shows the first frame of the choice's sequence: cnt0.
      EXPECT_EQ(shownPictures(rig), build == Region::Europe ? "" : "0");
      EXPECT_EQ(rig.menu.hasChanged(), 0);
    }
  }
}

// Rumble off -> on: pattern 8 at the change, then the 10-frame sequence of 273 player frames. Each
// frame stays 0.03 x 120 = 3.6 frames, switching when the player crosses 3.6, 7.2, ..., 32.4: cnt0
// for steps 1-3, then cnt1 4-7, cnt2 8-10, cnt1 11-14, cnt2 15-18, cnt1 19-21, cnt2 22-25, cnt1
// 26-28, cnt2 29-32, and cnt0 from step 33 (2.0 x 120 frames, up to 272.4). Pattern 8 starts on
// each shaking step, cnt0 clears the channels; step 273 wraps, which clears them and ends the test.
// Rumble on -> off: pattern 8 once, then the still 121-frame sequence of cnt0 clears at each step
// until its wrap at step 121.
TEST(OptionMenuBuilds, TheRumblePictureDrivesTestPulsesUntilItsSequenceWraps) {
  struct Range {
    int first, last;
    char pane;
  };
  const std::vector<Range> shake = {{1, 3, '0'},   {4, 7, '1'},   {8, 10, '2'},  {11, 14, '1'}, {15, 18, '2'},
                                    {19, 21, '1'}, {22, 25, '2'}, {26, 28, '1'}, {29, 32, '2'}, {33, 273, '0'}};
  const std::vector<Range> still = {{1, 121, '0'}};
  struct Case {
    std::int32_t from;
    const std::vector<Range>* ranges;
    int length;
  } const cases[] = {{0, &shake, 273}, {1, &still, 121}};
  for (Region build : {Region::US, Region::Japan}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(buildName(build)) + (c.from == 0 ? " on" : " off"));
      Rig rig(c.from, 0, 1, 0, build);
      rig.frame(0.0f, true);  // the change
      ASSERT_EQ(rig.menu.value(TOptionMenu::kRumble), 1 - c.from);
      EXPECT_EQ(rig.world.rumble.back(), 1 - c.from) << "enabled or disabled before the test";
      EXPECT_EQ(rig.world.rumbleStarts, std::vector<int>{8});
      EXPECT_EQ(rig.world.count(kChangeSound), 1);
      EXPECT_EQ(shownPictures(rig), "0");
      rig.world.rumbleStarts.clear();
      rig.world.rumbleClears = 0;
      int pulses = 0, clears = 0;
      for (const Range& r : *c.ranges) {
        for (int step = r.first; step <= r.last; ++step) {
          rig.frame();
          EXPECT_EQ(shownPictures(rig), std::string(1, r.pane)) << "step " << step;
          if (step == c.length) continue;
          (r.pane == '0' ? clears : pulses) += 1;
          EXPECT_EQ(static_cast<int>(rig.world.rumbleStarts.size()), pulses) << "step " << step;
          EXPECT_EQ(rig.world.rumbleClears, clears) << "step " << step;
        }
      }
      EXPECT_EQ(pulses, c.from == 0 ? 29 : 0);
      // The wrap clears the channels once more and ends the test.
      EXPECT_EQ(rig.world.rumbleClears, clears + 1);
      EXPECT_EQ(rig.world.testsEnded, 1);
      EXPECT_FALSE(rig.menu.mItems[TOptionMenu::kRumble].testPulse);
      EXPECT_EQ(static_cast<int>(rig.world.steps.size()), c.length - 1);
      // The picture goes on looping with no more pulses or clears.
      const int starts = static_cast<int>(rig.world.rumbleStarts.size()), cleared = rig.world.rumbleClears;
      for (int step = 0; step < 300; ++step) rig.frame();
      EXPECT_EQ(static_cast<int>(rig.world.rumbleStarts.size()), starts);
      EXPECT_EQ(rig.world.rumbleClears, cleared);
      EXPECT_EQ(rig.world.flags.getValue(TOptionMenu::kRumbleFlag), 1 - c.from);
    }
  }
}

// Europe has no picture: a change starts pattern 8 once and the steps after it ask nothing.
TEST(OptionMenuBuilds, EuropeChangesTheRumbleWithoutATest) {
  Rig rig(0, 0, 1, 0, Region::Europe);
  rig.frame(0.0f, true);
  for (int step = 0; step < 40; ++step) rig.frame();
  EXPECT_EQ(rig.world.rumbleStarts, std::vector<int>{8});
  EXPECT_EQ(rig.world.rumbleClears, 0);
  EXPECT_TRUE(rig.world.steps.empty());
}

// Leaving the rumble item or opening the menu again ends a test under way.
TEST(OptionMenuBuilds, LeavingTheItemOrOpeningAgainEndsTheTest) {
  for (Region build : {Region::US, Region::Japan}) {
    for (const bool reopen : {false, true}) {
      SCOPED_TRACE(std::string(buildName(build)) + (reopen ? " reopened" : " left"));
      Rig rig(0, 0, 1, 0, build);
      rig.frame(0.0f, true);
      for (int step = 0; step < 5; ++step) rig.frame();
      ASSERT_EQ(shownPictures(rig), "1");
      const int clears = rig.world.rumbleClears;
      if (reopen) {
        EXPECT_TRUE(rig.menu.close());
        EXPECT_TRUE(rig.menu.open());
        // The picture starts over from its first frame, with no test.
        EXPECT_EQ(shownPictures(rig), "0");
      } else {
        rig.frame(-1.0f);
        EXPECT_GT(rig.world.rumbleClears, clears) << "leaving clears the channels";
      }
      const std::size_t starts = rig.world.rumbleStarts.size();
      const int cleared = rig.world.rumbleClears;
      for (int step = 0; step < 40; ++step) rig.frame();
      EXPECT_EQ(rig.world.rumbleStarts.size(), starts);
      EXPECT_EQ(rig.world.rumbleClears, cleared);
      EXPECT_FALSE(rig.menu.mItems[TOptionMenu::kRumble].testPulse);
    }
  }
}

// The Japanese layout's bubbles stay fully transparent whatever the items do.
TEST(OptionMenuBuilds, TheJapaneseBubblesStayTransparent) {
  Rig rig(1, 0, 1, 0, Region::Japan);
  const char* const bubbles[5] = {"bub0", "bub1", "bub2", "bub3", "bub4"};
  auto alphas = [&] {
    std::string a;
    for (const char* b : bubbles) a += std::to_string(rig.pane(b)->mAlpha) + " ";
    return a;
  };
  EXPECT_EQ(alphas(), "0 0 0 0 0 ") << "made transparent at build";
  EXPECT_EQ(rig.menu.mItems[0].bubbleCount, 3);
  EXPECT_EQ(rig.menu.mItems[1].bubbleCount, 2);
  for (const float stick : {-1.0f, 0.0f, 1.0f, 0.0f, -1.0f}) {
    rig.frame(stick);
    EXPECT_EQ(alphas(), "0 0 0 0 0 ");
    for (int f = 0; f < 35; ++f) rig.frame();  // the fade ends
    EXPECT_EQ(alphas(), "0 0 0 0 0 ");
  }
  // The other builds' layout has none.
  Rig us(1, 0, 1, 0, Region::US);
  EXPECT_EQ(us.pane("bub0"), nullptr);
  EXPECT_EQ(us.menu.mItems[0].bubbleCount, 0);
}

// The US stick re-arms inside (-0.75, 0.75) as Europe's does; the Japanese one needs no re-arm,
// so a reversal moves at once, and a held stick finds its target already current.
TEST(OptionMenuBuilds, TheStickPerBuild) {
  struct Case {
    Region build;
    std::vector<float> stick;
    std::vector<int> items;
    int moves;
  } const cases[] = {
      {Region::US, {-1, 1, 0, 1}, {1, 1, 1, 0}, 2},
      {Region::Japan, {-1, 1, -1, -1}, {1, 0, 1, 1}, 3},
      {Region::US, {-1, 0, -1, 0, -1, 0, 1, 0, 1, 0, 1}, {1, 1, 2, 2, 2, 2, 1, 1, 0, 0, 0}, 4},
      {Region::Japan, {-1, -1, -1, 0.74f, 1, 1}, {1, 1, 1, 1, 0, 0}, 2},
      {Region::Japan, {-0.74f, -0.75f}, {0, 1}, 1},
  };
  for (const Case& c : cases) {
    Rig rig(1, 0, 1, 0, c.build);
    for (size_t f = 0; f < c.stick.size(); ++f) {
      rig.frame(c.stick[f]);
      EXPECT_EQ(rig.menu.mItem, c.items[f]) << buildName(c.build) << ", frame " << f;
    }
    EXPECT_EQ(rig.world.count(kMoveSound), c.moves) << buildName(c.build);
  }
}

// The changed check looks at the items a build offers: a value changed once is a change, changed
// back (or around its list) is none; the US subtitles count, Japan has none to change.
TEST(OptionMenuBuilds, TheChangedCheckPerBuild) {
  struct Case {
    int item, jumps, changed;
  } const cases[] = {{0, 1, 1}, {0, 2, 0}, {1, 1, 1}, {1, 3, 0}, {2, 1, 1}, {2, 2, 0}};
  for (Region build : kBuilds) {
    for (const Case& c : cases) {
      Rig rig(1, 0, 1, 0, build);
      if (c.item >= rig.menu.itemCount()) continue;
      rig.down(c.item);
      ASSERT_EQ(rig.menu.mItem, c.item);
      for (int j = 0; j < c.jumps; ++j) rig.jump();
      rig.world.region = 1;
      EXPECT_TRUE(rig.frame());
      EXPECT_TRUE(rig.menu.close());
      EXPECT_EQ(rig.menu.hasChanged(), c.changed) << buildName(build) << " item " << c.item << " x" << c.jumps;
      rig.menu.snapshot();
      EXPECT_EQ(rig.menu.hasChanged(), 0);
    }
  }
  // Japan: the stick cannot reach a third item, so its subtitle value stays as built.
  Rig jp(1, 0, 1, 0, Region::Japan);
  jp.down(3);
  jp.jump();
  EXPECT_EQ(jp.menu.mItem, 1);
  EXPECT_EQ(jp.menu.value(TOptionMenu::kSubtitles), 0);
}

}  // namespace
