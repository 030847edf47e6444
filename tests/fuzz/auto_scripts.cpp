// Fuzz target of the automation scripts: the pad script (parsed and evaluated against a small fake
// game with a boss), the stick script, route files, navigation graphs (parsed and searched),
// movement spans and story presets. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nimbus/input/pad_types.h"
#include "port/automation.h"
#include "port/boss_bots.h"
#include "port/move_test.h"
#include "port/pad_script.h"
#include "port/route.h"

namespace {

// The stage answers are fixed; only frame() and the player's holding flag move with now, so a
// script sees a change when the target advances it.
class Game final : public port::automation::GameState {
 public:
  std::uint32_t now = 100;
  std::uint32_t frame() const override { return now; }
  bool player(port::automation::Player* out) const override {
    *out = {};
    out->pos = {10, 0, 20};
    out->on_turret = true;
    out->turret_aim_z = 1;
    out->holding = (now & 1) != 0;
    return true;
  }
  bool stage_director(int* state) const override {
    *state = 4;
    return true;
  }
  bool stage_running() const override { return true; }
  bool event_running() const override { return false; }
  bool camera_yaw(std::int16_t* yaw) const override {
    *yaw = 0x1234;
    return true;
  }
  int area() const override { return 1; }
  bool has_flags() const override { return true; }
  std::int32_t flag(std::uint32_t) const override { return 0; }
  void set_flag(std::uint32_t, std::int32_t) override {}
  // Traps on an index outside 0 to 119, so the script code has to reject a bad number before it
  // calls the game.
  void collect_shine(int index) override {
    if (index < 0 || index >= 120) __builtin_trap();
  }
  bool find_object(const char*, float*, float*) const override { return false; }
  void set_water(float) override {}
  void fill_air() override {}
  void change_nozzle(int) override {}
  bool online() const override { return false; }
};

void quiet(int, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no selector byte, and size - 1 below would wrap round.
  if (size < 1) return 0;
  static Game game;
  port::automation::set_game(&game);
  port::automation::set_log_sink(quiet);
  // The view carries its own length because the input has no terminating zero and may hold zero
  // bytes.
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 6) {
    case 0: {
      port::pad_script::reset();
      port::boss::reset();
      port::boss::target() = {0, 0, 500, 45, game.now, true};
      port::boss::Hints& h = port::boss::hints();
      // The selector byte also picks the boss states. A byte of 90 gives 90 % 6 = 0 for this case,
      // 15 % 7 = 1 for state and 2 % 4 = 2 for eel_state.
      h.state = data[0] / 6 % 7;
      h.frame = h.rocket_frame = h.eel_frame = h.goal_frame = game.now;
      port::boss_rocket_trace.sampleFrame = game.now;
      port::boss_rocket_trace.count = 2;
      h.point_count = 3;
      h.points[0] = {100, 0, 100};
      h.points[1] = {-100, 50, 300};
      h.eel_state = data[0] / 42 % 4;
      const auto entries = port::pad_script::parse_variable("KVR_PORT_PADSCRIPT", text);
      // A text over the size limit must give no entries at all, not a shortened script.
      if (text.size() > port::pad_script::kMaxScriptBytes && !entries.empty()) __builtin_trap();
      for (std::uint32_t f = 0; f < 3; ++f) {
        PADStatusRecord pad{};
        // Runs frames 100, 101 and 102, so the player holds something on the middle one only.
        game.now = 100 + f;
        port::pad_script::evaluate(entries, game.now, pad);
        // On the read clock, with marks set between the reads as the application loop sets them.
        port::automation::State& st = port::automation::state();
        // Frame 0 moves neither counter, frame 1 the control counter and frame 2 the event
        // counter, so each mark is met on its own.
        st.control_counter += f & 1;
        st.event_counter += f >> 1;
        port::pad_script::evaluate(entries, port::pad_script::next_read(), game.now, pad);
      }
      break;
    }
    case 1: {
      PADStatusRecord pad{};
      // One pad goes through all four frames without being cleared, up to the largest frame
      // number.
      for (std::uint32_t f : {0u, 5u, 300u, 0xFFFFFFFFu}) port::stick_script::apply(pad, f, text);
      break;
    }
    case 2: {
      const auto steps = port::route::parse(text);
      if (steps.size() > port::route::kMaxSteps) __builtin_trap();
      break;
    }
    case 3: {
      port::nav::Graph g;
      port::nav::parse(text, &g);
      // The count is checked before the search, which runs on whatever parse left in the graph.
      if (g.node_count < 0 || g.node_count > 64) __builtin_trap();
      float x = 0, z = 0;
      port::nav::next_point(g, {0, 0, 0}, {500, 0, 500}, &x, &z);
      break;
    }
    // The spans are dropped, so this case tests only that parsing survives the text.
    case 4:
      port::move_test::parse_spans(text);
      break;
    default:
      port::story_flag_presets(text);
      break;
  }
  port::automation::set_game(nullptr);
  return 0;
}
