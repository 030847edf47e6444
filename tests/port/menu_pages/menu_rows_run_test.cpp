// Every row of the Display, Graphics, Controller and Audio pages changed in the real kvr_port on
// the synthetic disc, under Xvfb on the software Vulkan device, by real clicks and keys at the
// places the menu trace gives: port_settings.ini holds each new value about a second later, and
// the rows that act at once are seen to; the European build's PAL rows in kvr_port_eu.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/port/menu_pages/menu_rows.h"

namespace {

using namespace menu_run;

// Window shots every 15 program frames: the waits' clock runs twice as fast as the pages' own test's.
constexpr int kShotStep = 15;

TEST(MenuRowsRun, EveryRowOfTheDisplayGraphicsControllerAndAudioPages) {
  ScratchDir dir;
  MenuRun run(dir, {}, write_disc(dir), kShotStep);
  ASSERT_TRUE(run.window_ready()) << run.game().both();
  escape(run, "[trace] menu page Display");

  // The aspect first: the HUD row waits for a widescreen one. The picture then takes its new shape
  // (the window keeps its size), and the menu, opened again, logs its place again.
  drive_page(run, 0, "Display", {{"##aspect", How::kCombo, 0, "Down Down Down", "aspect", "16:9"}});
  escape(run, "[port] menu closed");
  escape(run, "[port] menu window at ");
  drive_page(run, 0, "Display",
             {{"##hud", How::kCombo, 0, "Down", "hud_position", "16:9"},
              {"##scale", How::kCombo, 0, "Down Down", "internal_scale", "2"},
              {"##fps", How::kCombo, 0, "Down Down Down", "frame_rate", "144"},
              {"##vsync", How::kClick, 0.5, "", "vsync", "1"},
              {"##overlay", How::kClick, 0.5, "", "overlay", "1"}});
  // The counter shows at once in the top-left corner, its text green (0.376, 1.0, 0.376): some
  // pixel of its box is close to (96, 255, 96).
  Picture shot;
  ASSERT_TRUE(run.shot_after(run.err().size(), shot));
  bool green = false;
  for (int y = 8; y < 30 && !green; ++y) {
    for (int x = 10; x < 120 && !green; ++x) {
      const std::uint8_t* p = shot.at(x, y);
      green = std::abs(p[0] - 96) <= 30 && p[1] >= 225 && std::abs(p[2] - 96) <= 30;
    }
  }
  EXPECT_TRUE(green) << "no green counter text in the corner";

  drive_page(run, 1, "Graphics",
             {{"##aniso", How::kCombo, 0, "Down Down", "anisotropy", "2"},
              {"##tri", How::kClick, 0.5, "", "trilinear", "1"},
              {"##msaa", How::kCombo, 0, "Down", "msaa", "4"},
              {"##fxaa", How::kClick, 0.5, "", "fxaa", "1"},
              {"##bright", How::kClick, 0.9, "", "brightness", "", 120, 150},
              {"##gamma", How::kClick, 0.1, "", "gamma", "", 50, 80},
              {"##sharp", How::kClick, 0.5, "", "copy_filter", "0"}});
  // The preset keeps brightness and gamma, and takes the rest back to the Korvabox's.
  drive_page(run, 1, "Graphics", {{"Apply performance preset", How::kClick, 0.5, "", "internal_scale", "1"}});
  std::string ini = run.ini();
  for (const char* key : {"frame_rate = 30\n", "msaa = 1\n", "anisotropy = 0\n", "trilinear = 0\n", "fxaa = 0\n",
                          "copy_filter = 0\n", "vsync = 1\n"}) {
    EXPECT_NE(ini.find(std::string("\n") + key), std::string::npos) << key << ini;
  }
  EXPECT_NE(ini_value(ini, "brightness"), "100") << ini;
  drive_page(run, 1, "Graphics", {{"Reset graphics", How::kClick, 0.5, "", "brightness", "100"}});
  ini = run.ini();
  for (const char* key : {"gamma = 100\n", "copy_filter = 1\n", "vsync = 0\n", "internal_scale = 1\n"}) {
    EXPECT_NE(ini.find(std::string("\n") + key), std::string::npos) << key << ini;
  }

  // HD rumble shows the four effect checkboxes, a static light bar the colour editor.
  drive_page(run, 2, "Controller",
             {{"##layout", How::kCombo, 0, "Down", "layout", "nimbus"},
              {"##dz", How::kClick, 0.5, "", "stick_deadzone", "", 15, 35},
              {"##cdz", How::kClick, 0.8, "", "cstick_deadzone", "", 30, 50},
              {"##lin", How::kClick, 0.5, "", "linear_triggers", "0"},
              {"##bg", How::kClick, 0.5, "", "background_input", "1"},
              {"##rumble", How::kCombo, 0, "Down", "rumble_mode", "hd"},
              {"QUIRL", How::kClick, 0.3, "", "hd_quirl", "0"},
              {"Movement", How::kClick, 0.3, "", "hd_movement", "0"},
              {"World", How::kClick, 0.3, "", "hd_world", "0"},
              {"Damage", How::kClick, 0.3, "", "hd_damage", "0"},
              {"##rstr", How::kClick, 0.9, "", "rumble", "", 80, 100},
              {"##trig", How::kCombo, 0, "Down", "adaptive_triggers", "quirl"},
              {"##tstr", How::kClick, 0.2, "", "trigger_strength", "", 5, 35},
              {"##lb", How::kCombo, 0, "Down", "lightbar", "static"},
              {"##lbb", How::kClick, 0.3, "", "lightbar_brightness", "", 15, 45},
              // The red component's field, the first of the three.
              {"##lbc", How::kType, 0.1, "2 0 0", "lightbar_color", "200,85,255"}});

  drive_page(run, 4, "Audio",
             {{"##vmus", How::kClick, 0.25, "", "volume_music", "", 10, 40},
              {"##vsfx", How::kClick, 0.5, "", "volume_sfx", "", 35, 65},
              {"##vvoi", How::kClick, 0.75, "", "volume_voices", "", 60, 90},
              {"##out", How::kCombo, 0, "Down", "output", "5.1"},
              {"##spk", How::kCombo, 0, "Down", "controller_speaker", "quirl"},
              {"##mix", How::kCombo, 0, "Down", "main_mix", "duck"},
              {"##spkv", How::kClick, 0.3, "", "speaker_volume", "", 15, 45}});
}

// The European build on a European disc: the Region section's PAL rows, and the restart row they
// call for, which restarts the game.
TEST(MenuRowsRun, TheEuropeanBuildsPalRowsAskForARestart) {
  ScratchDir dir;
  kvr::fixtures::GameDiscOptions options;
  options.gameId = "RQVP5X";
  options.languageArchives = true;
  // Linked into the scratch folder, with bug reports on: a report the menu saves goes beside it.
  const std::string exe = dir / "kvr_port_eu";
  std::error_code failed;
  std::filesystem::create_hard_link(KVR_PORT_EU_EXE, exe, failed);
  if (failed) std::filesystem::copy_file(KVR_PORT_EU_EXE, exe);
  MenuRun run(dir, {"KVR_PORT_BUGREPORT=1"}, write_disc(dir, options), kShotStep, exe);
  ASSERT_TRUE(run.window_ready()) << run.game().both();
  escape(run, "[trace] menu page Display");
  const std::size_t from = run.err().size();
  drive_page(run, 6, "Game",
             {{"##pal", How::kCombo, 0, "Down", "pal_video", "ask"},
              {"##lang", How::kCombo, 0, "Down", "pal_language", "1"}});
  // With bug reports on, the Bug reports section offers to save one.
  ASSERT_TRUE(run.click_control("Save bug report now")) << log_lines(run.err().substr(from));
  EXPECT_TRUE(run.within(100, [&] {
    std::error_code none;
    return std::filesystem::is_directory(dir / "bug_reports", none) &&
           !std::filesystem::is_empty(dir / "bug_reports", none);
  })) << log_lines(run.err().substr(from));
  ASSERT_TRUE(run.click_control("Restart now")) << log_lines(run.err().substr(from));
  EXPECT_TRUE(run.wait_line("[port] restarting (settings menu)", from)) << log_lines(run.err().substr(from));
}

}  // namespace
