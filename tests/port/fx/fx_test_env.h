// What every controller-effect test starts from: default settings, a fixed clock, the engines as
// at start-up, no stage, and every test seam put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "port/haptics.h"
#include "port/padfx.h"
#include "port/retrace.h"
#include "port/settings.h"
#include "port/speaker.h"
#include "tools/fixtures/fx/fx_fixtures.h"

namespace fxtest {

inline constexpr double kStart = 1000.0;
inline double g_now = kStart;
inline double test_clock() { return g_now; }

class FxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port::settings_record = port::settings::defaults();
    g_now = kStart;
    port::haptics::set_clock_for_test(&test_clock);
    port::haptics::init_with({});
    port::padfx::init_with(0);
    port::speaker::init_with(false);
    port::set_frame_count_for_test(1);
    fixtures::fx::install(fixtures::fx::GameView{});
  }
  void TearDown() override {
    port::haptics::init_with({});
    port::haptics::set_clock_for_test(nullptr);
    port::haptics::set_pad_calls_for_test(nullptr);
    port::speaker::set_sound_tree(nullptr);
    port::speaker::set_voice_owner_source(nullptr);
    port::fx::set_game_view_source(nullptr);
    port::settings_record = port::settings::defaults();
  }
  // hd mode with a stage being played: the engine is not muted after this.
  static void play_hd(const fixtures::fx::GameView& view = fixtures::fx::playing()) {
    port::settings_record.rumble_mode = 2;
    fixtures::fx::install(view);
    port::haptics::update();
  }
};

}  // namespace fxtest
