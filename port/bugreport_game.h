// The game's state as a bug report's log.txt states it: the game fills the facts through a hook,
// the PC layer words them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace port::bugreport {

struct GameStateFacts {
  std::int32_t area = 0, scenario = 0, app_state = 0;  // the application's
  bool in_stage = false;                                // the in-stage director is the current one
  std::int32_t director_state = 0, director_map = 0, director_scenario = 0;
  bool has_player = false;
  float x = 0, y = 0, z = 0;
  std::uint32_t action = 0;
  std::int32_t health = 0;
  // The multiplayer session's state and its words; "none" while the program has no session.
  std::int32_t mp_state = 0;
  char mp_status[96] = "none";
};

// Fills the facts; called on whatever thread saves a report (a crashing one too), so it only reads
// plain fields of objects that live while the game runs. Null: no game is running.
using GameStateReader = void (*)(GameStateFacts& facts);
void set_game_state_reader(GameStateReader reader);
GameStateReader game_state_reader();

// The area's name of the report ("?" for numbers without one).
const char* area_name(std::int32_t area);

// The game-state lines of log.txt, each ending in a line feed, at most `size` - 1 characters: a
// line that does not fit is left out, with those after it.
std::string game_state_text(const GameStateFacts& facts, std::size_t size = 1024);

}  // namespace port::bugreport
