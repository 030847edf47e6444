// The game's controller read with its scripted sources on port 1: the stick script
// (KVR_PORT_STICKSCRIPT), the route runner (KVR_PORT_ROUTE) and the pad script
// (KVR_PORT_PADSCRIPT), a small timed language with walking goals, conditions and boss bots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct PADStatusRecord;

namespace port {

// Once per game frame with the four pad records; returns PADRead's port mask.
std::uint32_t read_pads(PADStatusRecord* status);

namespace stick_script {
// Applies the first entry of `script` whose frame range holds `frame` to the record.
void apply(PADStatusRecord& pad, std::uint32_t frame, std::string_view script);
// The same with KVR_PORT_STICKSCRIPT (nothing when unset).
void apply(PADStatusRecord& pad, std::uint32_t frame);
}  // namespace stick_script

namespace pad_script {

enum class Base : std::uint8_t { kFrame, kControl, kControlAt, kEventEnd };

struct Item {
  enum Kind : std::uint8_t {
    kButtons, kTriggerR, kStick, kGoal, kGoalNav, kGoalShadow, kFace, kFaceShadow, kWaypoints,
    kBossWalk, kFaceBoss, kNoBoss, kIfSet, kIfClear, kAim, kThrow, kPull, kRocket, kTurret, kEel
  };
  Kind kind = kButtons;
  std::uint16_t buttons = 0;
  int i1 = 0, i2 = 0, i3 = 0;  // x, z, percent / condition bit / AIM distance, -, gun height
  double f1 = 0, f2 = 0;       // S angle and magnitude, B distance and angle, AIM angle
  int points[16][2] = {};
  int point_count = 0;
};

struct Entry {
  Base base = Base::kFrame;
  std::int64_t start = 0, end = 0;
  std::uint32_t control_index = 0;  // S of "+S@N"
  std::int64_t period = 0, duty = 5;
  std::vector<Item> items;
};

// Parses a whole script; reading stops at the first malformed entry. The entries live in the
// process heap, never in an engine heap, whichever thread parses.
std::vector<Entry> parse(std::string_view script);

// The longest script that is read; a longer one is refused as a whole.
inline constexpr std::size_t kMaxScriptBytes = 64 * 1024;
// The variable's script, parsed, or nothing (with a line naming the variable) when it is longer
// than kMaxScriptBytes.
std::vector<Entry> parse_variable(const char* name, std::string_view script);

// The script's time: a window's frame F is the F-th controller read, and the control and event-end
// marks of the application loop are the reads after which they were set. Retrace waits move 1 or
// 2 per read with the host's timing; reads follow only the game, so the same script presses the
// same buttons at the same reads in every run.
struct Clock {
  std::uint32_t now = 0;
  std::uint32_t control = 0;    // 0: no control event yet
  std::uint32_t event_end = 0;  // valid once the event counter is non-zero
};

// Evaluates the script at `clock` and applies the result to port 1's record. `game_frame` is the
// time of the boss bots and the boss target, which the game stamps in its own frames.
void evaluate(const std::vector<Entry>& entries, const Clock& clock, std::uint32_t game_frame,
              PADStatusRecord& port1);
// The same with the marks of the shared automation state taken as they stand, in the unit of
// `frame`.
void evaluate(const std::vector<Entry>& entries, std::uint32_t frame, PADStatusRecord& port1);

// Counts one controller read and returns the script's clock for it; a control or event end that the
// application loop marked since the previous read is placed at that read.
Clock next_read();

// Forgets the logging state, the read count and the variable, which is read again on next use.
void reset();

}  // namespace pad_script
}  // namespace port
