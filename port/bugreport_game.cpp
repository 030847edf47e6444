// The game-state lines of a bug report (see bugreport_game.h).
#include "port/bugreport_game.h"

#include <atomic>
#include <cstdio>

namespace port::bugreport {

namespace {
// Null until a reader is registered. The release store pairs with the acquire load, so a thread
// that saves a report also sees what the registering thread wrote before it set the pointer.
std::atomic<GameStateReader> g_reader{nullptr};
}  // namespace

void set_game_state_reader(GameStateReader reader) { g_reader.store(reader, std::memory_order_release); }
GameStateReader game_state_reader() { return g_reader.load(std::memory_order_acquire); }

const char* area_name(std::int32_t area) {
  static constexpr const char* kNames[] = {
      "Calvetta Airstrip", "Calvetta Plaza", "Rozere Hills", "Redar Harbor", "Viriva Beach",
      "Redaz Park", "Zezoze Beach", "Hotel Calvetta", "Tumbaro Village", "Shellu Bay",
  };
  // The bounds match the ten table entries; a negative area fails the first test and never becomes
  // an index.
  if (area >= 0 && area <= 9) return kNames[area];
  switch (area) {
    case 13: return "Redaz Park (inside)";
    case 14: return "Hotel Calvetta casino";
    case 15: return "File select";
    case 16: return "Shellu Bay (undersea)";
    case 52: return "Vavido Mountain";
    case 55: return "Gorvy Piranha boss";
    case 56: return "calvettaBoss";
    case 57: return "mareBoss";
    case 58: return "Mecha-Grimmok";
    case 59: return "redar8 boss";
    case 60: return "Grimmok (vavidoBoss)";
    default: break;
  }
  // Reached only by numbers the switch doesn't name, so 20 to 51 share one name while 12 or 53
  // gives "?".
  return area >= 20 && area <= 51 ? "secret course" : "?";
}

std::string game_state_text(const GameStateFacts& f, std::size_t size) {
  std::string out;
  const auto add = [&](const char* pattern, auto... values) {
    char line[256];
    const int n = std::snprintf(line, sizeof line, pattern, values...);
    // Once a line is left out, so are the ones after it: the text never skips a line.
    if (n < 0 || out.size() + static_cast<std::size_t>(n) + 1 > size) {
      // Lowering the limit to the present length makes the test fail for each later line, even an
      // empty one. With size 1024 and 1000 characters held, a 23-character line fits (1024), but a
      // 24-character one (1025) ends the text.
      size = out.size();
      return;
    }
    out.append(line, static_cast<std::size_t>(n));
  };
  add("stage: %d (%s), scenario %d, app state %d\n", f.area, area_name(f.area), f.scenario, f.app_state);
  if (f.in_stage) {
    add("director: state %d, map %d, scenario %d\n", f.director_state, f.director_map, f.director_scenario);
    if (f.has_player) {
      add("ruvio: pos %.1f %.1f %.1f, action 0x%08x, health %d\n", static_cast<double>(f.x),
          static_cast<double>(f.y), static_cast<double>(f.z), f.action, f.health);
    } else {
      add("%s", "ruvio: none\n");
    }
  } else {
    add("%s", "ruvio: not in a stage\n");
  }
  // The status may fill its array with no terminator: the precision stops the read at the array's
  // end, and the extra byte holds the terminator.
  char status[sizeof f.mp_status + 1];
  std::snprintf(status, sizeof status, "%.*s", static_cast<int>(sizeof f.mp_status), f.mp_status);
  add("multiplayer: state %d, %s\n", f.mp_state, status);
  return out;
}

}  // namespace port::bugreport
