// Boss-fight bots run by the pad script, the boss trace that names boss actors and keeps the boss
// target, and the two test cheats.
#pragma once

#include <cstdint>

#include "port/automation.h"

namespace port::boss {

struct Target {
  float x = 0, y = 0, z = 0;
  float facing = 0;  // degrees
  std::uint32_t seen = 0;
  bool valid = false;
};
Target& target();
// Seen within the last 9 frames.
bool target_fresh(std::uint32_t frame);

// Written by boss and map-object code; read by the bots.
struct Hints {
  std::int32_t state = 0;
  std::uint32_t frame = 0;
  float p1x = 0, p1y = 0, p1z = 0;
  float p2x = 0, p2z = 0;
  bool pull_flag = false;
  float pull_radius = 0;
  float goal_x = 0, goal_y = 0, goal_z = 0;
  std::uint32_t goal_frame = 0;
  bool goal_set = false;
  automation::Vec3 points[20];
  std::int32_t point_count = 0;
  std::uint32_t rocket_frame = 0;
  std::int32_t eel_state = 0;
  std::uint32_t eel_frame = 0;
};
Hints& hints();

// The sand sprout and bomb bases' slots, written while the trace is on, read by the caterpillar
// boss's trace: the first slot that is empty or already the object's own.
struct SandSprout {
  const void* object = nullptr;
  float x = 0, y = 0, z = 0;
  float height = 0;  // the base's y scale
  float state = 0;
  std::uint32_t frame = 0;  // port::frame_count of the last write
};
inline constexpr int kSandSproutSlots = 48;
SandSprout* sand_sprout_table();  // kSandSproutSlots entries
// A frame stamp is fresh within 9 frames (a stamp of 0 never is before frame 1).
bool fresh(std::uint32_t stamp, std::uint32_t frame);

// A bot's answer: the result code and the ground point.
struct Answer {
  int code = 0;
  int x = 0, z = 0;
  int pitch = 0;       // aim bot
  int stick_x = 0;     // turret bot
  bool fire = false;   // turret bot
  bool steer = false, near = false, spray = false;  // eel bot
};

bool aim_bot(std::uint32_t frame, int distance, float angle, int gun_height, Answer* out);
bool throw_bot(std::uint32_t frame, Answer* out);
bool turret_bot(std::uint32_t frame, Answer* out);
bool rocket_bot(std::uint32_t frame, Answer* out);
bool eel_bot(std::uint32_t frame, Answer* out);
bool pull_bot(std::uint32_t frame, Answer* out);

// Once per frame while a pad script is set.
void apply_cheats();

// One call per live actor's state-machine update. `class_name` and `state_name` are the symbol
// names of the actor's and the state's classes (state null: none); `key` identifies the state
// machine; hit points are the actor's unsigned 8-bit value, `dead` bit 0 of its first state flag.
struct TracedActor {
  const void* key;
  const void* address;
  const char* class_name;
  const char* state_name;
  int hit_points;
  bool dead;
  automation::Vec3 pos;
  float facing;  // degrees
};
void trace(const TracedActor& actor);
// Whether KVR_PORT_BOSSTRACE is set (read once; `reset` reads it again).
bool trace_enabled();

// Forgets all bot, trace and target state and reads the variables again.
void reset();

}  // namespace port::boss

namespace port {

// The waiting rockets as the rocket manager last saw them (written only while the boss trace is
// on); the turret bot aims at them and fires one riding the nozzle.
struct BossRocketTrace {
  static constexpr std::int32_t kMaxRockets = 20;
  std::int32_t count = 0;  // 0..kMaxRockets
  float positions[kMaxRockets][3] = {};
  bool rocketOnNozzle = false;
  std::uint32_t sampleFrame = 0;  // port::frame_count when taken; 0: never
};
extern BossRocketTrace boss_rocket_trace;

}  // namespace port
