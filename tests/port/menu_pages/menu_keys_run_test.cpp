// Every row of the Keyboard & Mouse, Gameplay, Game and Debug pages changed in the real kvr_port
// on the synthetic disc, under Xvfb on the software Vulkan device, by real clicks and keys at the
// places the menu trace gives. port_settings.ini holds each new value about a second later; a key
// bound in the menu then drives the pad.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/port/menu_pages/menu_rows.h"

namespace {

using namespace menu_run;

constexpr int kShotStep = 15;

// The pad log's buttons of controller 1 in each line after `from`.
std::vector<unsigned> pad_buttons(const std::string& err, std::size_t from) {
  std::vector<unsigned> list;
  std::istringstream lines(err.substr(from));
  for (std::string line; std::getline(lines, line);) {
    unsigned frame = 0, buttons = 0;
    int e = 0;
    if (std::sscanf(line.c_str(), "[port] pad1 frame %u: err %d buttons %x", &frame, &e, &buttons) == 3) {
      list.push_back(buttons);
    }
  }
  return list;
}

// Holds the X key `key` until the pad log shows the buttons `mask` (or the wait runs out).
bool key_presses(MenuRun& run, const std::string& key, unsigned mask) {
  const std::size_t from = run.err().size();
  run.xdo("keydown " + key);
  const bool seen = run.within(20, [&] {
    for (unsigned b : pad_buttons(run.err(), from)) {
      if ((b & mask) == mask) return true;
    }
    return false;
  });
  run.xdo("keyup " + key);
  run.pause(1);
  return seen;
}

constexpr unsigned kPadA = 0x0100;

// The 21 bindings in the page's order, each given a key no default binding uses ("b" cleared by
// Backspace); the new binding of A then presses A.
std::vector<Row> binding_rows() {
  static const char* const kNames[] = {"stick_up", "stick_down", "stick_left", "stick_right", "cstick_up",
                                       "cstick_down", "cstick_left", "cstick_right", "a", "b", "x", "y", "z",
                                       "l", "r", "start", "dpad_up", "dpad_down", "dpad_left", "dpad_right", "soft"};
  static const char* const kKeys[] = {"g", "h", "m", "n", "o", "p", "t", "u", "v", "BackSpace", "x", "y",
                                      "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  static const char* const kValues[] = {"G", "H", "M", "N", "O", "P", "T", "U", "V", "none", "X", "Y",
                                        "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  static std::string ids[21], names[21];
  std::vector<Row> rows;
  for (int i = 0; i < 21; ++i) {
    ids[i] = "###key" + std::to_string(i);
    names[i] = std::string("keyboard/") + kNames[i];
    rows.push_back({ids[i].c_str(), How::kKey, 0.5, kKeys[i], names[i].c_str(), kValues[i]});
  }
  return rows;
}

TEST(MenuKeysRun, EveryRowOfTheKeyboardGameplayGameAndDebugPages) {
  ScratchDir dir;
  // A stand-in island archive: the Debug page's row then offers to load it.
  std::ofstream(dir / "isle.arc") << "not a real archive";
  // The program linked into the scratch folder: the replay it saves goes beside it.
  const std::string exe = dir / "kvr_port";
  std::error_code failed;
  std::filesystem::create_hard_link(KVR_PORT_EXE, exe, failed);
  if (failed) std::filesystem::copy_file(KVR_PORT_EXE, exe);
  MenuRun run(dir, {"KVR_PORT_PADLOG=1", "KVR_PORT_ISLE=" + (dir / "isle.arc")}, write_disc(dir), kShotStep, exe);
  ASSERT_TRUE(run.window_ready()) << run.game().both();
  escape(run, "[trace] menu page Display");

  // The sensitivity and vertical inversion while the mouse is on (they are disabled without it).
  std::vector<Row> rows = {{"##soft", How::kClick, 0.9, "", "soft_tilt", "", 80, 100},
                           {"##sens", How::kClick, 0.9, "", "mouse_sensitivity", "", 80, 100},
                           {"##invy", How::kClick, 0.5, "", "mouse_invert_y", "1"}};
  for (const Row& r : binding_rows()) rows.push_back(r);
  rows.push_back({"##mouse", How::kClick, 0.5, "", "mouse", "0"});
  drive_page(run, 3, "Keyboard & Mouse", rows);
  ASSERT_FALSE(HasFatalFailure());

  // The key now bound to A presses A in the game; with keyboard controls off, it no longer does.
  escape(run, "[port] menu closed");
  EXPECT_TRUE(key_presses(run, "v", kPadA)) << log_lines(run.err());
  escape(run, "[port] menu opened");
  drive_page(run, 3, "Keyboard & Mouse", {{"##kb", How::kClick, 0.5, "", "keyboard", "0"}});
  escape(run, "[port] menu closed");
  EXPECT_FALSE(key_presses(run, "v", kPadA)) << log_lines(run.err());
  escape(run, "[port] menu opened");

  // Free camera shows its distance row.
  drive_page(run, 5, "Gameplay",
             {{"##qsi", How::kClick, 0.5, "", "skip_intro", "1"},
              {"##qsc", How::kClick, 0.5, "", "skip_cutscenes", "1"},
              {"##qts", How::kCombo, 0, "Down", "text_speed", "fast"},
              {"##qas", How::kClick, 0.5, "", "auto_save", "1"},
              {"##qcs", How::kClick, 0.5, "", "continue_after_shine", "1"},
              {"##qff", How::kClick, 0.5, "", "fast_forward", "1"},
              {"##qffkey", How::kKey, 0.5, "j", "fast_forward_key", "J"},
              {"##ffspeed", How::kCombo, 0, "Down", "fast_forward_speed", "4"},
              {"##qpf", How::kClick, 0.5, "", "pause_on_focus_loss", "1"},
              {"##qfc", How::kClick, 0.5, "", "free_camera", "1"},
              {"##qzoom", How::kCombo, 0, "Down", "free_camera_zoom", "125"},
              {"##qix", How::kClick, 0.5, "", "camera_invert_x", "1"},
              {"##qiy", How::kClick, 0.5, "", "camera_invert_y", "1"},
              {"##qcsp", How::kClick, 0.9, "", "camera_speed", "", 170, 200},
              {"##qbt", How::kClick, 0.5, "", "blue_coin_tracker", "1"},
              {"##qsl", How::kClick, 0.5, "", "shine_checklist", "1"},
              {"##qil", How::kClick, 0.5, "", "infinite_lives", "1"},
              {"##qiw", How::kClick, 0.5, "", "infinite_water", "1"}});

  // Input is recorded from the start (the default): the row saves the replay.
  std::size_t from = run.err().size();
  drive_page(run, 6, "Game", {});
  ASSERT_TRUE(run.click_control("Save replay now")) << log_lines(run.err());
  EXPECT_TRUE(run.wait_line("[port] replay: saved " + (dir / "kvr_replay_"), from, 40)) << log_lines(run.err());
  drive_page(run, 6, "Game",
             {{"##dce", How::kClick, 0.5, "", "discord/enabled", "0"},
              {"##dcs", How::kClick, 0.5, "", "show_stage", "0"},
              {"##dcj", How::kClick, 0.5, "", "allow_join", "0"},
              {"##rec", How::kClick, 0.5, "", "debug/record", "0"}});

  // The Debug page: the island's row loads the island (here a stand-in archive).
  from = run.err().size();
  drive_page(run, 7, "Debug", {});
  ASSERT_TRUE(run.click_control("Load the island"));
  EXPECT_TRUE(run.wait_line("[isle] loading the island: " + (dir / "isle.arc"), from, 40)) << log_lines(run.err());
}

}  // namespace
