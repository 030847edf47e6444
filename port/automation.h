// Test automation shared by the pad script, the route runner, the navigation graph, the boss bots
// and the movement test tool: the view of the game they read and drive, the state they share with
// the application loop, the button-name table and their log sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct PADStatusRecord;

namespace port::automation {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

// What the tools need to know of the player in one frame.
struct Player {
  Vec3 pos;
  std::int16_t facing = 0;       // 16-bit yaw
  std::uint32_t status = 0;
  float vertical_speed = 0;
  float forward_speed = 0;
  bool holding = false;          // carries an object
  bool has_backpack = false;     // backpack object present and worn
  float water = 0;
  float tank_capacity = 0;       // of the current nozzle
  float nozzle_pitch = 0;
  bool on_turret = false;
  float turret_aim_x = 0, turret_aim_z = 0;  // turret matrix applied to the turret angle's direction
};

// The game state the tools read and drive. The application installs the real one; tests fake it.
class GameState {
 public:
  virtual ~GameState() = default;
  virtual std::uint32_t frame() const = 0;
  // False without a player.
  virtual bool player(Player* out) const = 0;
  // The in-stage director exists and is the application's current director; its state.
  virtual bool stage_director(int* state) const = 0;
  // The director's stage-running flag is 1.
  virtual bool stage_running() const = 0;
  // A talk or demo runs.
  virtual bool event_running() const = 0;
  // False without a camera.
  virtual bool camera_yaw(std::int16_t* yaw) const = 0;
  virtual int area() const = 0;
  virtual bool has_flags() const = 0;
  virtual std::int32_t flag(std::uint32_t id) const = 0;
  virtual void set_flag(std::uint32_t id, std::int32_t value) = 0;
  // Marks the Shine collected through the flag store's setter (counted once).
  virtual void collect_shine(int index) = 0;
  // An object of the scene found by name: its ground position.
  virtual bool find_object(const char* name, float* x, float* z) const = 0;
  virtual void set_water(float value) = 0;
  virtual void fill_air() = 0;
  // Changes the nozzle (kind 1, 4 or 5), refills and sets the water to the tank capacity.
  virtual void change_nozzle(int kind) = 0;
  virtual bool online() const = 0;
};

// The installed game state; until one is installed, one without player, stage or flags on the
// game-frame counter of the retrace. Installing null restores that.
GameState& game();
void set_game(GameState* state);

inline constexpr std::int32_t kShadowTarget = 2147483647;

// Shared with the application loop's walker and condition keeper (game thread only).
struct State {
  std::int32_t walk_mode = 0;  // 0 none, 1 walk, 2 face, 3 waypoints, 4 walk along the graph
  std::int32_t target_x = 0, target_z = 0;
  std::int32_t walker_x = 0, walker_y = 0;
  std::int32_t waypoints[16][2] = {};
  std::int32_t waypoint_count = 0;
  std::int32_t waypoint_cursor = 0;  // the next waypoint the walker heads for
  std::uint32_t conditions = 0;
  std::uint32_t control_frame = 0, control_counter = 0;
  std::uint32_t event_end_frame = 0, event_counter = 0;
};
State& state();

// Button bits of the pad record.
enum : std::uint16_t {
  kLeft = 0x0001, kRight = 0x0002, kDown = 0x0004, kUp = 0x0008, kZ = 0x0010, kR = 0x0020,
  kL = 0x0040, kA = 0x0100, kB = 0x0200, kX = 0x0400, kY = 0x0800, kStart = 0x1000
};
// The mask of a button name of the table, 0 for other texts (`length` characters of `name`).
std::uint16_t button_by_name(const char* name, std::size_t length);
// ORs buttons into a record with the analog values of a full press; error 0.
void press(PADStatusRecord& pad, std::uint16_t buttons);
// An integer clamped to -127..127.
std::int8_t clamp_stick(double value);
// A coordinate or stick value as an integer, saturated at +-1e9 (NaN: 0), so that no script
// number can reach the shadow copy's marker or wrap around.
int saturate_int(double value);

// The 16-bit angle of the direction (a, b): atan2(b, a); the heading of a ground vector (x, z)
// is heading16(z, x).
std::int16_t heading16(float a, float b);
inline constexpr double kPi = 3.14159265358979323846;
inline double angle16_radians(int units) { return units * 2.0 * kPi / 65536.0; }

// Log lines of the tools; stream 1 standard output, 2 standard error. Tests capture them.
using LogSink = void (*)(int stream, const char* line);
void set_log_sink(LogSink sink);
void log(int stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Script text: each reader takes its form from the front of `text` and returns false, leaving
// `text` alone, when the form is not there. Integers saturate at +-2^40.
bool take_int(std::string_view& text, std::int64_t* out);          // [-]digits
bool take_unsigned(std::string_view& text, std::int64_t* out);     // digits
bool take_number(std::string_view& text, double* out);             // [-]digits[.digits] or [-].digits
bool take_char(std::string_view& text, char c);
// An integer written in decimal, hexadecimal with "0x" or octal with a leading 0 (its leading
// part; 0 without one).
std::int64_t c_integer(std::string_view text);
// The hexadecimal digits at the front of `text` (0 without any).
std::uint32_t leading_hex(std::string_view text);

// Environment variables are read once per process; tests reset the tools to read them again.
const char* env(const char* name);
// The variable's value as a finite number (its leading part); false when unset or none.
bool env_number(const char* name, double* out);

}  // namespace port::automation
