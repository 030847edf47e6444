// What the controller effects (haptics, light bar, triggers) read of the running game each frame:
// whether a stage is being played, the player, the water backpack, the ride creature and the
// rumble manager. The game fills the record through the source it installs; the PC layer never
// reaches into game objects itself. Game thread only.
#pragma once

#include <array>
#include <cstdint>

namespace port::fx {

// One of the 32 rumble channels of pad 0 in the game's rumble manager.
struct RumbleChannel {
  bool active = false;  // the channel's reference is set
  std::int32_t type = 0;  // 0..24
  float level = 0.0f;  // may leave 0..1
};

// The water backpack's current nozzle.
struct Nozzle {
  std::int32_t tankCapacity = 0;
  bool triggerClass = false;  // rocket, hover, turbo
  std::int8_t triggerState = 0;  // 1 firing, 2 released
  float charge = 0.0f;
  float maxCharge = 0.0f;
  float sprayAmount = 0.0f;  // positive while a plain nozzle sprays
};

struct GameView {
  // The in-stage director exists and is the application's current director.
  bool director = false;
  bool stageSetUp = false;
  std::uint8_t directorState = 0;  // 5, 10 and 11 are menu states

  bool player = false;
  std::uint32_t status = 0;
  float verticalSpeed = 0.0f;  // negative downwards
  float forwardSpeed = 0.0f;
  std::uint32_t upper = 0;
  bool carriesQuirl = false;

  bool controller = false;
  std::uint8_t analogR = 0;
  float analogRLevel = 0.0f;
  bool buttonR = false;

  bool waterGun = false;
  std::int32_t water = 0;
  std::uint8_t nozzleKind = 0;  // 0 spray, 1 rocket, 2 underwater, 3 the creature's mouth, 4 hover, 5 turbo
  Nozzle nozzle;

  bool ride = false;
  std::uint8_t rideState = 0;  // 8 = ridden
  std::int32_t juiceCapacity = 0;
  std::int32_t juiceAmount = 0;

  bool waterManager = false;
  std::uint8_t colourIndex = 0;
  std::array<std::array<std::uint8_t, 4>, 4> dropColours{};

  bool rumbleManager = false;
  bool rumbleEnabled = false;
  bool rumblePaused = false;
  bool rumbleChannels = false;  // the manager has its channel table for pad 0
  std::array<RumbleChannel, 32> channels{};
};

// Fills the record for the current frame; it starts as a default GameView (nothing present).
using GameViewSource = void (*)(GameView& view);

// Installed by the game at start-up; null removes it (then no stage is ever being played).
void set_game_view_source(GameViewSource source);
GameView game_view();

// The stage is set up and has a player (whatever the director's state).
inline bool stage_running(const GameView& v) { return v.director && v.stageSetUp && v.player; }
inline bool menu_state(const GameView& v) {
  return v.directorState == 5 || v.directorState == 10 || v.directorState == 11;
}
// Playing, as the haptics engine and the light bar mean it: a stage runs and no menu is up.
inline bool playing(const GameView& v) { return stage_running(v) && !menu_state(v); }

}  // namespace port::fx
