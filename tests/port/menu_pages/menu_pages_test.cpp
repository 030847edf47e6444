/*
 * Checks the settings menu's helper functions directly, with no window and no running game: how
 * stored settings map to list entries and back, which notes and labels go with them, and what the
 * two presets do to a settings record. Most tests walk a table of inputs with the expected answer
 * and print the inputs on failure, so that the row at fault can be found. The two preset tests
 * start from the same record and differ in the fields they expect to survive.
 */
#include <gtest/gtest.h>


#include "port/menu_pages.h"
#include "port/settings.h"

namespace {

using namespace port::menu;

TEST(MenuPages, TheHudRowIsOnlyForWidescreenAspects) {
  struct Case {
    std::int32_t aspect;
    bool enabled;
  };
  // 4:3, fit, stretch; 16:9, 16:10, 21:9, 32:9, match window.
  for (const Case& c : {Case{0, false}, {1, false}, {2, false}, {3, true}, {4, true}, {5, true}, {6, true}, {7, true}}) {
    EXPECT_EQ(c.enabled, hud_row_enabled(c.aspect)) << c.aspect;
  }
}

TEST(MenuPages, AnInternalScaleOffTheListShowsTheCustomEntryUntilAListedOneIsChosen) {
  struct Case {
    float scale;
    int entry;
  };
  // Entry and scale part company after 4: scale 6 is entry 5 and scale 8 is entry 6. 5 lies
  // between two listed scales and so gives the custom entry 7, as 1.5 and 0.5 do.
  for (const Case& c : {Case{0.0f, 0}, {1.0f, 1}, {2.0f, 2}, {3.0f, 3}, {4.0f, 4}, {6.0f, 5}, {8.0f, 6}, {1.5f, 7},
                        {5.0f, 7}, {0.5f, 7}}) {
    EXPECT_EQ(c.entry, scale_entry(c.scale)) << c.scale;
  }
  EXPECT_EQ("Custom (1.5x)", custom_scale_label(1.5f));
  // The label need not repeat the stored number: 0.5 reads as 1x.
  EXPECT_EQ("Custom (1x)", custom_scale_label(0.5f));
  // Choosing "2x" stores 2, which is a listed entry again: the custom entry is gone.
  EXPECT_EQ(2.0f, scale_value(2));
  EXPECT_EQ(2, scale_entry(scale_value(2)));
  EXPECT_EQ(8.0f, scale_value(6));
}

TEST(MenuPages, FrameRateEntriesFollowTheStoredValue) {
  struct Case {
    std::int32_t rate;
    int entry;
  };
  // -1 and 0 are listed values with entries of their own. There is no custom entry here: 90 and
  // 1000 fall back to entry 0, the one for 30.
  for (const Case& c : {Case{30, 0}, {60, 1}, {120, 2}, {144, 3}, {-1, 4}, {0, 5}, {90, 0}, {1000, 0}}) {
    EXPECT_EQ(c.entry, frame_rate_entry(c.rate)) << c.rate;
  }
  // The two directions must agree for all six entries, so a value added to one mapping needs its
  // place in the other.
  for (int entry = 0; entry < 6; ++entry) EXPECT_EQ(entry, frame_rate_entry(frame_rate_value(entry)));
}

TEST(MenuPages, TheVsyncNoteShowsWhenTheMonitorHoldsTheRateBack) {
  struct Case {
    std::int32_t rate;
    bool vsync;
    double monitor;
    bool note;
  };
  // The note needs vsync on and a rate clearly above the monitor's: 61 on 60 Hz shows it, 60 on
  // 59.94 Hz does not. A rate of 0 counts as held back, -1 does not, and 30 shows no note even at
  // 24 Hz.
  for (const Case& c : {Case{144, true, 60.0, true}, {-1, true, 60.0, false}, {0, true, 60.0, true},
                        {0, false, 60.0, false}, {144, false, 60.0, false}, {30, true, 24.0, false},
                        {60, true, 59.94, false}, {61, true, 60.0, true}, {120, true, 144.0, false}}) {
    EXPECT_EQ(c.note, vsync_caps_rate(c.rate, c.vsync, c.monitor)) << c.rate << " " << c.vsync << " " << c.monitor;
  }
}

TEST(MenuPages, ComboValuesOffTheListShowTheFirstEntry) {
  struct Case {
    std::int32_t anisotropy;
    int entry;
  };
  for (const Case& c : {Case{0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 3}, {8, 4}, {16, 5}, {32, 0}, {-4, 0}}) {
    EXPECT_EQ(c.entry, anisotropy_entry(c.anisotropy)) << c.anisotropy;
  }
  for (int entry = 0; entry < 6; ++entry) EXPECT_EQ(entry, anisotropy_entry(anisotropy_value(entry)));
  EXPECT_EQ(0, msaa_entry(1));
  EXPECT_EQ(0, msaa_entry(0));
  EXPECT_EQ(1, msaa_entry(4));
  // Not an exact match as for anisotropy: 8 shows the same entry as 4, not the first one.
  EXPECT_EQ(1, msaa_entry(8));
  const std::int32_t outputs[] = {0, 1, 2, 3};
  // 9 is not in the list and gives 0, the same answer as for the first value, so a caller cannot
  // tell the two apart.
  EXPECT_EQ(0, entry_of(outputs, 4, 9));
  EXPECT_EQ(2, entry_of(outputs, 4, 2));
}

// A record with every field the presets touch away from both presets' values.
port::Settings away_from_presets() {
  port::Settings s = port::settings::defaults();
  s.msaa = 4;
  s.anisotropy = 16;
  s.trilinear = true;
  s.fxaa = true;
  s.brightness = 130;
  s.gamma = 80;
  s.copy_filter = false;
  s.vsync = true;
  s.frame_rate = 144;
  // The reset must leave these three alone, while the performance preset takes the scale from 3
  // back to 1.
  s.internal_scale = 3.0f;
  s.aspect = 3;
  s.backend = 3;
  return s;
}

TEST(MenuPages, TheGraphicsResetGivesTheKorvaboxsDrawingAt30) {
  port::Settings s = away_from_presets();
  reset_graphics(s);
  EXPECT_EQ(1, s.msaa);
  EXPECT_EQ(0, s.anisotropy);
  EXPECT_FALSE(s.trilinear);
  EXPECT_FALSE(s.fxaa);
  EXPECT_EQ(100, s.brightness);
  EXPECT_EQ(100, s.gamma);
  EXPECT_TRUE(s.copy_filter);
  EXPECT_FALSE(s.vsync);
  EXPECT_EQ(30, s.frame_rate);
  // Not graphics options of the reset.
  EXPECT_EQ(3.0f, s.internal_scale);
  EXPECT_EQ(3, s.aspect);
  EXPECT_EQ(3, s.backend);
}

TEST(MenuPages, ThePerformancePresetKeepsBrightnessGammaAspectAndApi) {
  port::Settings s = away_from_presets();
  performance_preset(s);
  EXPECT_EQ(1.0f, s.internal_scale);
  EXPECT_EQ(30, s.frame_rate);
  EXPECT_EQ(1, s.msaa);
  EXPECT_EQ(0, s.anisotropy);
  EXPECT_FALSE(s.trilinear);
  EXPECT_FALSE(s.fxaa);
  EXPECT_EQ(130, s.brightness);
  EXPECT_EQ(80, s.gamma);
  EXPECT_EQ(3, s.aspect);
  EXPECT_EQ(3, s.backend);
  EXPECT_FALSE(s.copy_filter);
  EXPECT_TRUE(s.vsync);
}

TEST(MenuPages, TheRendererNoteSaysWhenTheChoiceWaitsForTheNextStart) {
  EXPECT_EQ("Running on Vulkan", api_note("Running on Vulkan", 1, 1));
  EXPECT_EQ("Running on Vulkan (the choice applies at the next start)", api_note("Running on Vulkan", 3, 1));
  // A null text counts as empty, and the suffix keeps its leading space.
  EXPECT_EQ(" (the choice applies at the next start)", api_note(nullptr, 3, 1));
}

TEST(MenuPages, ColourComponentsRoundToBytes) {
  struct Case {
    float component;
    int byte;
  };
  // Rounded to the nearest byte, not cut off: 0.5 * 255 = 127.5 gives 128. Components outside 0 to
  // 1 are clamped, so 1.5 gives 255 and -0.5 gives 0.
  for (const Case& c : {Case{0.0f, 0}, {1.0f, 255}, {0.5f, 128}, {0.2f, 51}, {100.0f / 255.0f, 100}, {1.5f, 255},
                        {-0.5f, 0}}) {
    EXPECT_EQ(c.byte, colour_byte(c.component)) << c.component;
  }
}

TEST(MenuPages, ARestartIsOfferedOnlyWhenItWouldChangeSomething) {
  struct Case {
    std::int32_t next, now;
    bool european, pal_pending, offered;
  };
  // A differing region is enough in either build. A pending PAL change counts only in the European
  // one: the third case has it pending without that build and offers nothing.
  for (const Case& c : {Case{2, 2, false, false, false}, {0, 2, false, false, true}, {2, 2, false, true, false},
                        {1, 1, true, true, true}, {1, 1, true, false, false}, {2, 1, true, false, true}}) {
    EXPECT_EQ(c.offered, restart_would_change(c.next, c.now, c.european, c.pal_pending))
        << c.next << " " << c.now << " " << c.european << " " << c.pal_pending;
  }
  EXPECT_STREQ("Japan", behaviour_name(0));
  EXPECT_STREQ("Europe", behaviour_name(1));
  EXPECT_STREQ("US", behaviour_name(2));
}

}  // namespace
