// A fake game state for the automation tools, with a captured log; installing it resets every
// tool so each test starts from a fresh process state.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "nimbus/input/pad_types.h"
#include "port/automation.h"
#include "port/boss_bots.h"
#include "port/move_test.h"
#include "port/pad_script.h"
#include "port/qol.h"
#include "port/route.h"
#include "port/settings.h"

namespace kvr_test {

// A function-local static in an inline function gives one list for the whole program, which the
// log sink can reach without capturing the fixture.
inline std::vector<std::string>& log_lines() {
  static std::vector<std::string> lines;
  return lines;
}

// Counts lines that contain the text, not occurrences: a line with two matches adds 1. Lines keep
// their newline, so a part ending in one also pins the end of the line.
inline int count_lines(const std::string& part) {
  int n = 0;
  for (const std::string& l : log_lines()) n += l.find(part) != std::string::npos;
  return n;
}

// The tools see one game at a time through set_game. Building a second while the first lives takes
// its place and resets every tool, and destroying either leaves no game installed.
class FakeGame : public port::automation::GameState {
 public:
  std::uint32_t now = 1;
  bool has_player = true;
  port::automation::Player p;
  int director = 4;  // -1: no in-stage director
  bool running = true;
  bool event = false;
  bool camera = true;
  std::int16_t yaw = 0;
  int stage_area = 1;
  bool flags_exist = true;
  bool is_online = false;
  std::map<std::uint32_t, std::int32_t> flags;
  std::map<std::string, std::pair<float, float>> objects;
  std::vector<std::string> writes;  // flag and Shine writes in order
  float water = -1;
  int air_fills = 0;
  int nozzle = -1;

  FakeGame() {
    reset_all();
    port::automation::set_game(this);
    port::automation::set_log_sink([](int, const char* line) { log_lines().push_back(line); });
  }
  // Detaches the game and the sink first, so that no tool holds a pointer to an object about to go
  // away.
  ~FakeGame() override {
    port::automation::set_game(nullptr);
    port::automation::set_log_sink(nullptr);
    for (const char* name : kVariables) unsetenv(name);
    reset_all();
  }
  static void reset_all() {
    port::pad_script::reset();
    port::route::reset();
    port::nav::reset();
    port::boss::reset();
    port::move_test::reset();
    port::qol::reset();
    port::automation::state() = {};
    port::settings_record = port::Settings{};
    // The tests rely on these settings being 100, whatever the defaults of Settings are.
    port::settings_record.camera_speed = 100;
    port::settings_record.volume_music = port::settings_record.volume_sfx = port::settings_record.volume_voices = 100;
    log_lines().clear();
  }

  std::uint32_t frame() const override { return now; }
  bool player(port::automation::Player* out) const override {
    if (has_player) *out = p;
    return has_player;
  }
  bool stage_director(int* state) const override {
    *state = director;
    return director >= 0;
  }
  bool stage_running() const override { return running; }
  bool event_running() const override { return event; }
  bool camera_yaw(std::int16_t* out) const override {
    *out = yaw;
    return camera;
  }
  int area() const override { return stage_area; }
  bool has_flags() const override { return flags_exist; }
  // A flag that was not set reads as 0, and looking it up adds no entry to the map.
  std::int32_t flag(std::uint32_t id) const override {
    const auto it = flags.find(id);
    return it == flags.end() ? 0 : it->second;
  }
  void set_flag(std::uint32_t id, std::int32_t value) override {
    flags[id] = value;
    writes.push_back("F" + std::to_string(id) + "=" + std::to_string(value));
  }
  // Each call is recorded, but the counter in flag 0x40000 rises once per index: collecting 5
  // twice records S5 twice and adds 1. The counter changes without an F entry. The index must be 0
  // to 255.
  void collect_shine(int index) override {
    writes.push_back("S" + std::to_string(index));
    if (!shines[index]) flags[0x40000] += 1;
    shines[index] = true;
  }
  bool find_object(const char* name, float* x, float* z) const override {
    const auto it = objects.find(name);
    if (it == objects.end()) return false;
    *x = it->second.first;
    *z = it->second.second;
    return true;
  }
  void set_water(float v) override { water = v; }
  void fill_air() override { ++air_fills; }
  void change_nozzle(int kind) override { nozzle = kind; }
  bool online() const override { return is_online; }

  bool shines[256] = {};

  // Every variable a test sets must be listed here; one that is missing would stay set for the
  // tests that follow.
  static constexpr const char* kVariables[] = {
      "KVR_PORT_PADSCRIPT", "KVR_PORT_STICKSCRIPT", "KVR_PORT_ROUTE",     "KVR_PORT_NAV",
      "KVR_PORT_TRACE",     "KVR_PORT_BOSSTRACE",   "KVR_PORT_BOSS_TARGET", "KVR_PORT_TURRET_SIGN",
      "KVR_PORT_PULL_DIR",  "KVR_PORT_INFWATER",    "KVR_PORT_GODMODE",   "KVR_PORT_MOVE_SCRIPT",
      "KVR_PORT_MOVE_REC",  "KVR_PORT_MOVE_PLAY",   "KVR_PORT_MOVE_SHOTS", "KVR_PORT_MOVE_FRAMES",
      "KVR_PORT_MOVE_EXIT", "KVR_PORT_MOVE_YAW",    "KVR_PORT_MOVE_YAWSIGN", "KVR_PORT_MOVE_STICKTURN",
      "KVR_PORT_MOVE_DETAIL", "KVR_PORT_MOVE_NOZZLE", "KVR_PORT_SKIP_STAGE_INTRO", "KVR_PORT_FF",
      "KVR_PORT_FOCUSSCRIPT"};
};

inline PADStatusRecord neutral_pad() {
  PADStatusRecord pad{};
  pad.err = 0;
  return pad;
}

}  // namespace kvr_test
