/*
 * Turns the boss data gathered each frame into one Answer per bot: a code, a ground point, and for
 * some bots stick, fire, pitch or spray values. trace receives actors one at a time, selects the
 * class names to follow, keeps one of the living actors as the shared target and logs state
 * changes. The bots read that target, the hints and boss_rocket_trace, and trust them only for a
 * few frames after their stamps. A bot returns false when there is no player or the data it needs
 * is stale, so trace and the hint writers must keep running for the answers to continue. Progress
 * between frames lives in g, which reset clears as a whole.
 */
#include "port/boss_bots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace port::boss {
namespace {

using automation::Player;
using automation::Vec3;

// Stamp of something that has not happened. It lies so far back that since() is false for the
// spans used here: at frame 0, 0 + 1000000 < 31 fails.
constexpr std::int64_t kNever = -1000000;

// phase 1 is walking to the stand point, 2 is turning or holding fire, 3 is spraying. Phase 3
// widens the limits in aim_bot, so small movements do not interrupt the spray.
struct AimState {
  int phase = 1;
  std::int64_t spray_start = kNever;
  std::int64_t jump = kNever, stomp = kNever;
};
struct ThrowState {
  std::int64_t press = kNever;
  // The huge start values make the first point chosen count as a new one, which starts the
  // progress clock.
  float last_x = 1e30f, last_z = 1e30f, last_distance = 1e30f;
  std::int64_t progress = 0;
  struct Block {
    float x = 0, z = 0;
    std::int64_t until = kNever;
  } blacklist[8];
};
// The stamps put rocket_bot in one of its stages: launch covers the flight, stomp the descent,
// attempt the wait for lift-off, escape the run after a point has disappeared.
struct RocketState {
  std::int64_t launch = kNever, stomp = kNever, attempt = kNever, escape = kNever;
  bool stomp_logged = false;
  int previous_count = 0;
  float escape_x = 0, escape_z = 0;
};
struct PullState {
  std::int64_t grab = kNever, release = kNever;
};

// The trace runs inside the game's frame, whose current heap may be a stage's solid heap that takes
// no frees: its tables are fixed, so it never allocates.
constexpr std::size_t kTraceText = 64;
constexpr std::size_t kTraceClasses = 256;
constexpr std::size_t kTraceMachines = 512;

// text cut to kTraceText - 1 characters.
void copyTraceText(char (&out)[kTraceText], const char* text) {
  std::snprintf(out, sizeof out, "%s", text);
}

// Remembers the filter's verdict per class name, so the substring search runs once per class and
// not for each actor in each frame.
struct TraceClass {
  char name[kTraceText];
  bool traced;
};
// The state and hit points last logged for one actor, found by key; trace logs again only when
// either differs.
struct TraceMachine {
  const void* key;
  char state[kTraceText];
  int hit_points;
};

// The variables, read once.
struct Variables {
  bool read = false;
  bool trace = false;
  char trace_filter[kTraceText] = {};
  bool target_filter_set = false;
  char target_filter[kTraceText] = {};
  int turret_sign = 1;
  bool pull_dir_set = false;
  double pull_dir = 0;
  bool inf_water = false, god_mode = false;
};

// All that lasts between frames, apart from boss_rocket_trace. Assigning a fresh All also clears
// vars.read, so the variables are fetched again on next use.
struct All {
  Variables vars;
  Target target;
  const void* target_key = nullptr;
  Hints hints;
  SandSprout sprouts[kSandSproutSlots];
  AimState aim;
  ThrowState throwing;
  RocketState rocket;
  PullState pull;
  TraceClass classes[kTraceClasses];
  std::size_t class_count = 0;
  TraceMachine machines[kTraceMachines];
  std::size_t machine_count = 0;
};
All g;

// Fills the variables on first use and returns the stored copy afterwards.
const Variables& vars() {
  Variables& v = g.vars;
  if (!v.read) {
    v.read = true;
    using automation::env;
    if (const char* t = env("KVR_PORT_BOSSTRACE")) {
      v.trace = true;
      copyTraceText(v.trace_filter, t);
    }
    if (const char* t = env("KVR_PORT_BOSS_TARGET")) {
      v.target_filter_set = true;
      copyTraceText(v.target_filter, t);
    }
    const char* sign = env("KVR_PORT_TURRET_SIGN");
    v.turret_sign = sign != nullptr && sign[0] == '-' ? -1 : 1;
    v.pull_dir_set = automation::env_number("KVR_PORT_PULL_DIR", &v.pull_dir);
    // Being set is what counts for this switch and the next, not the value: "0" turns them on as
    // well.
    v.inf_water = env("KVR_PORT_INFWATER") != nullptr;
    v.god_mode = env("KVR_PORT_GODMODE") != nullptr;
  }
  return v;
}

float ground_distance(float ax, float az, float bx, float bz) {
  const float dx = ax - bx, dz = az - bz;
  return std::sqrt(dx * dx + dz * dz);
}

void point(Answer* out, float x, float z) {
  out->x = automation::saturate_int(x);
  out->z = automation::saturate_int(z);
}

// The player's facing relative to the heading toward (x, z), as a signed 16-bit angle.
int facing_error(const Player& p, float x, float z) {
  // The difference is cut to 16 bits so that it takes the short way round: heading 30000 with
  // facing -30000 gives 60000, which becomes -5536.
  const int toward = automation::heading16(z - p.pos.z, x - p.pos.x);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(toward - p.facing));
}

// True during the first `frames` frames counted from start: start 100 with 4 frames covers 100 to
// 103. The signed 64-bit subtraction is what lets kNever work with an unsigned frame.
bool since(std::int64_t start, std::uint32_t frame, std::int64_t frames) {
  return static_cast<std::int64_t>(frame) - start < frames;
}

}  // namespace

Target& target() { return g.target; }
Hints& hints() { return g.hints; }
SandSprout* sand_sprout_table() { return g.sprouts; }

// Stamp 0 means not written yet. A stamp ahead of the frame is refused before the unsigned
// subtraction could wrap; data stamped at frame 100 is usable up to frame 109.
bool fresh(std::uint32_t stamp, std::uint32_t frame) { return stamp != 0 && frame >= stamp && frame - stamp <= 9; }
bool target_fresh(std::uint32_t frame) { return g.target.valid && frame >= g.target.seen && frame - g.target.seen <= 9; }

// Chooses an aim point and a stand point, then walks, turns and sprays in that order. Without a
// fresh target it falls back to the goal. `distance` below 1 means staying where the player is,
// and `angle` is in degrees relative to the target's facing.
bool aim_bot(std::uint32_t frame, int distance, float angle, int gun_height, Answer* out) {
  Player p;
  if (!automation::game().player(&p)) return false;
  const Hints& h = g.hints;
  AimState& s = g.aim;
  *out = Answer{};
  if (!target_fresh(frame)) {
    if (frame % 300 == 0) {
      automation::log(2, "[boss] f%u aim bot: no boss; goal %.0f %.0f %.0f seen %u frames ago, ruvio %.0f %.0f %.0f\n",
                      frame, h.goal_x, h.goal_y, h.goal_z, frame - g.target.seen, p.pos.x, p.pos.y, p.pos.z);
    }
    if (!fresh(h.goal_frame, frame)) return false;
    const bool close = ground_distance(h.goal_x, h.goal_z, p.pos.x, p.pos.z) <= 150.0f;
    // Code 5 is given for 8 frames out of 40, and only when the goal is within 150 on the ground
    // and more than 120 above the player.
    out->code = close && h.goal_y - p.pos.y > 120.0f && frame % 40 <= 7 ? 5 : 1;
    point(out, h.goal_x, h.goal_z);
    return true;
  }
  const bool hint_fresh = fresh(h.frame, frame);
  if (hint_fresh && h.state == 2) {
    point(out, h.p1x, h.p1z);
    const float d = ground_distance(h.p1x, h.p1z, p.pos.x, p.pos.z);
    // One jump cycle lasts 90 frames. Outside a cycle the bot closes in on p1 with code 1 and
    // opens a new cycle once within 350; clearing stomp here lets the new cycle have its own.
    if (s.jump == kNever || !since(s.jump, frame, 90)) {
      s.stomp = kNever;
      if (d <= 350.0f) {
        s.jump = frame;
        out->code = 5;
      } else {
        s.jump = kNever;
        out->code = 1;
      }
      return true;
    }
    const std::int64_t j = frame - s.jump;
    // Once the stomp has begun, code 6 is held for 8 frames and code 0 fills the rest of the
    // cycle, so no second stomp starts in the same jump.
    if (s.stomp != kNever) {
      out->code = since(s.stomp, frame, 8) ? 6 : 0;
      return true;
    }
    out->code = j < 8 ? 5 : 1;
    // Over the point, the stomp waits until the rise is nearly spent (vertical speed below 5);
    // anywhere else it waits for the time limit. For a jump at frame 100 it can start at frame 106
    // at the earliest, and starts by frame 140 at the latest if the bot runs each frame.
    if (j >= 6 && ((d <= 60.0f && (j > 39 || p.vertical_speed < 5.0f)) || (d > 60.0f && j > 39))) {
      s.stomp = frame;
      out->code = 6;
    }
    return true;
  }
  float aim_x = g.target.x, aim_z = g.target.z;
  if (hint_fresh && (h.state == 5 || h.state == 6)) {
    aim_x = h.p1x;
    aim_z = h.p1z;
  }
  float pos_x, pos_z;
  if (hint_fresh && (h.state == 5 || h.state == 6)) {
    const float dx = h.p2x - h.p1x, dz = h.p2z - h.p1z;
    // The small addition avoids a division by zero when p1 and p2 coincide; the stand point is
    // then p1 itself. With p1 at (0, 0), p2 at (0, 100) and distance 500 it is about (0, 500), on
    // p2's side.
    const float len = std::sqrt(dx * dx + dz * dz) + 0.001f;
    pos_x = h.p1x + distance * dx / len;
    pos_z = h.p1z + distance * dz / len;
  } else if (distance >= 1) {
    // Angles run from +z toward +x, hence sine for x and cosine for z: facing 90 with angle 0 puts
    // the stand point at x + distance.
    const double a = (angle + g.target.facing) * automation::kPi / 180.0;
    pos_x = static_cast<float>(g.target.x + std::sin(a) * distance);
    pos_z = static_cast<float>(g.target.z + std::cos(a) * distance);
  } else {
    pos_x = p.pos.x;
    pos_z = p.pos.z;
    const float to_boss = ground_distance(g.target.x, g.target.z, p.pos.x, p.pos.z);
    // The chase starts beyond 1200, but a running spray is broken off only beyond 1500, so a
    // target near the limit does not make the bot switch back and forth.
    if (to_boss > 1200.0f && (to_boss > 1500.0f || s.phase != 3)) {
      s.phase = 1;
      out->code = 1;
      point(out, g.target.x, g.target.z);
      return true;
    }
  }
  // The allowed drift from the stand point doubles while spraying, for the same reason.
  const float limit = s.phase == 3 ? 300.0f : 150.0f;
  if (ground_distance(pos_x, pos_z, p.pos.x, p.pos.z) > limit) {
    s.phase = 1;
    out->code = 1;
    point(out, pos_x, pos_z);
    return true;
  }
  point(out, aim_x, aim_z);
  const int d = facing_error(p, aim_x, aim_z);
  // 3072 units are about 17 degrees. In phase 3 this branch is entered whatever the error, so the
  // bot keeps spraying until the wider check below ends the phase.
  if (std::abs(d) <= 3072 || s.phase == 3) {
    // State 6 keeps position and heading but answers code 0; phase 2 makes a later spray start
    // with a new spray_start.
    if (hint_fresh && h.state == 6) {
      s.phase = 2;
      out->code = 0;
      return true;
    }
    if (s.phase != 3) {
      s.phase = 3;
      s.spray_start = frame;
    }
    // A cycle of 20 frames from spray_start: 16 with code 3, then 4 with code 4.
    out->code = (frame - s.spray_start) % 20 < 16 ? 3 : 4;
    const bool spraying = p.has_backpack && p.status == 0xC008220;
    // No correction is made between gun_height - 300 and gun_height + 600, which keeps the pitch
    // from swinging around the wanted height.
    if (spraying && p.nozzle_pitch < static_cast<float>(gun_height - 300)) out->pitch = 100;
    else if (spraying && p.nozzle_pitch > static_cast<float>(gun_height + 600)) out->pitch = -60;
    // Past 6144 units (about 34 degrees) the phase drops to 2, so the next frame turns first. This
    // frame still returns its spray code.
    if (std::abs(d) > 6144) s.phase = 2;
    return true;
  }
  s.phase = 2;
  out->code = 2;
  return true;
}

// While holding, goes to a ring around p2, faces it and presses to throw; with empty hands, walks
// to the nearest usable point and presses there. Both halves share the press timer, so a pickup
// and the throw after it are at least 31 frames apart.
bool throw_bot(std::uint32_t frame, Answer* out) {
  Player p;
  const Hints& h = g.hints;
  if (!automation::game().player(&p) || !fresh(h.frame, frame)) return false;
  ThrowState& s = g.throwing;
  *out = Answer{};
  // Gives code 7 for 4 frames, then 0 until 31 frames after the start. Pressing at frame 100 holds
  // through 103 and can begin again at 131. `allowed` affects only the start, so a press under way
  // is completed.
  auto press = [&](bool allowed) {
    if (since(s.press, frame, 4)) return 7;
    if (allowed && !since(s.press, frame, 31)) {
      s.press = frame;
      return 7;
    }
    return 0;
  };
  if (p.holding) {
    const float r = ground_distance(h.p2x, h.p2z, p.pos.x, p.pos.z);
    if (r > 650.0f || r < 350.0f) {
      // Standing on p2 leaves no direction to back off in, and dividing by r would blow up; the
      // cleared answer is returned instead.
      if (r < 1.0f) return true;
      out->code = 1;
      // Aims for the middle of the 350 to 650 band on the player's own side: 200 to the +x side of
      // p2 leads to p2.x + 500.
      point(out, h.p2x + (p.pos.x - h.p2x) / r * 500.0f, h.p2z + (p.pos.z - h.p2z) / r * 500.0f);
      return true;
    }
    point(out, h.p2x, h.p2z);
    out->code = std::abs(facing_error(p, h.p2x, h.p2z)) <= 2048 ? press(true) : 2;
    return true;
  }
  const Vec3* best = nullptr;
  float best_d = 0;
  for (int i = 0; i < std::clamp(h.point_count, 0, 20); ++i) {
    const Vec3& pt = h.points[i];
    // Points more than 200 above or below the player are skipped, since the later distance tests
    // look at the ground plane only.
    if (std::fabs(pt.y - p.pos.y) > 200.0f) continue;
    bool blocked = false;
    for (const ThrowState::Block& b : s.blacklist) {
      blocked = blocked || (frame <= b.until && std::fabs(pt.x - b.x) <= 60.0f && std::fabs(pt.z - b.z) <= 60.0f);
    }
    const float d = ground_distance(pt.x, pt.z, p.pos.x, p.pos.z);
    if (!blocked && (best == nullptr || d < best_d)) {
      best = &pt;
      best_d = d;
    }
  }
  if (best == nullptr) return false;
  // The progress clock restarts for a point more than 60 away on either axis from the last one, or
  // when the distance has shrunk by more than 50.
  if (std::fabs(best->x - s.last_x) > 60.0f || std::fabs(best->z - s.last_z) > 60.0f ||
      best_d < s.last_distance - 50.0f) {
    s.last_x = best->x;
    s.last_z = best->z;
    s.last_distance = best_d;
    s.progress = frame;
  } else if (frame - s.progress >= 120) {
    for (ThrowState::Block& b : s.blacklist) {
      // Takes the first expired slot and bars the spot for 900 frames. When all slots are still
      // running, nothing is recorded and the same point stays eligible.
      if (b.until < frame) {
        b = {best->x, best->z, static_cast<std::int64_t>(frame) + 900};
        break;
      }
    }
    // Any real distance is below this, so the next frame counts as progress and a new 120-frame
    // wait begins, even if no slot was available.
    s.last_distance = 1e30f;
  }
  point(out, best->x, best->z);
  out->code = 1;
  // After 40 frames without progress the bot must come within 70 and not 160, so it walks closer
  // when pressing from further out has not worked.
  const float reach = frame - s.progress >= 40 ? 70.0f : 160.0f;
  if (best_d <= reach) {
    // The press test lets a press under way continue even if the player turns out of the 4096-unit
    // window. A new press waits until forward speed is 1 or less.
    if (std::abs(facing_error(p, best->x, best->z)) <= 4096 || since(s.press, frame, 4)) {
      out->code = press(p.forward_speed <= 1.0f);
    } else {
      out->code = 2;
    }
  }
  return true;
}

// Picks what to turn the turret toward: the boss when a rocket sits on the nozzle, otherwise the
// nearest rocket ahead within 1500. With neither it still turns toward the boss but leaves fire as
// the cleared answer has it.
bool turret_bot(std::uint32_t frame, Answer* out) {
  Player p;
  if (!automation::game().player(&p) || !p.on_turret || !target_fresh(frame)) return false;
  *out = Answer{};
  const float aim_heading = std::atan2(p.turret_aim_x, p.turret_aim_z);
  const float aim_len = std::sqrt(p.turret_aim_x * p.turret_aim_x + p.turret_aim_z * p.turret_aim_z);
  float tx = g.target.x, tz = g.target.z;
  const BossRocketTrace& rockets = boss_rocket_trace;
  const int rocket_count = std::clamp(rockets.count, 0, BossRocketTrace::kMaxRockets);
  const bool nozzle_fresh = fresh(rockets.sampleFrame, frame);
  const bool on_nozzle = nozzle_fresh && rockets.rocketOnNozzle;
  bool at_rocket = false;
  if (nozzle_fresh && !rockets.rocketOnNozzle) {
    float best = 1500.0f;
    for (int i = 0; i < rocket_count; ++i) {
      const Vec3 r{rockets.positions[i][0], rockets.positions[i][1], rockets.positions[i][2]};
      const float dx = r.x - p.pos.x, dy = r.y - p.pos.y, dz = r.z - p.pos.z;
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      // A positive dot product means the rocket lies in the half plane the turret points into. A
      // zero aim vector has no direction, so no rocket qualifies.
      const bool ahead = aim_len > 0 && dx * p.turret_aim_x + dz * p.turret_aim_z > 0;
      if (ahead && d <= best) {
        best = d;
        tx = r.x;
        tz = r.z;
        at_rocket = true;
      }
    }
  }
  double diff = (std::atan2(tx - p.pos.x, tz - p.pos.z) - aim_heading) * 180.0 / automation::kPi;
  while (diff > 180.0) diff -= 360.0;
  while (diff < -180.0) diff += 360.0;
  const int s = vars().turret_sign;
  // The stick is proportional to the error and saturates at 100: 20 degrees gives 60, and from
  // about 34 degrees on it is full. turret_sign mirrors the direction.
  out->stick_x = s * std::clamp(automation::saturate_int(3.0 * diff), -100, 100);
  // With a rocket loaded, fire is pulsed for 4 frames out of 20 and needs an error under 8
  // degrees; spraying an incoming rocket is continuous and allows 25.
  if (on_nozzle) out->fire = std::fabs(diff) < 8.0 && frame % 20 < 4;
  else if (at_rocket) out->fire = std::fabs(diff) < 25.0;
  if (frame % 60 == 0) {
    automation::log(2, "[boss] f%u turret: %s, target %.0f %.0f, diff %.1f deg, stick %d, %d rockets waiting\n", frame,
                    on_nozzle ? "rocket on the nozzle -> boss" : at_rocket ? "spraying a rocket" : "no rocket near",
                    tx - p.pos.x, tz - p.pos.z, diff, out->stick_x, rocket_count);
  }
  return true;
}

// Walks to the grip point, waits there for lift-off, steers in flight and comes down on the point.
// The stages are tested from last to first: flight, escape, approach. Positions are taken relative
// to the world origin.
bool rocket_bot(std::uint32_t frame, Answer* out) {
  Player p;
  const Hints& h = g.hints;
  const int count = std::clamp(h.point_count, 0, 20);
  if (!automation::game().player(&p) || !fresh(h.rocket_frame, frame) || count < 1) return false;
  RocketState& s = g.rocket;
  *out = Answer{};
  float top = h.points[0].y;
  for (int i = 1; i < count; ++i) top = std::max(top, h.points[i].y);
  int grip = -1;
  float grip_d = 0;
  for (int i = 0; i < count; ++i) {
    // Only points within 150 of the highest are candidates. The highest passes its own test, so
    // with count at least 1 a grip is found and the index below is valid.
    if (h.points[i].y < top - 150.0f) continue;
    const float d = ground_distance(h.points[i].x, h.points[i].z, p.pos.x, p.pos.z);
    if (grip < 0 || d < grip_d) {
      grip = i;
      grip_d = d;
    }
  }
  const Vec3& gp = h.points[grip];
  point(out, gp.x, gp.z);
  const int previous = s.previous_count;
  // Stored before the flight stage can return, so a point lost during the flight does not trigger
  // an escape after it.
  s.previous_count = count;

  if (s.launch != kNever && since(s.launch, frame, 241)) {
    const std::int64_t e = frame - s.launch;
    // Code 6 for 6 frames, then 0; 90 frames after the stomp both stamps are cleared and the
    // approach may begin anew.
    if (s.stomp != kNever) {
      out->code = since(s.stomp, frame, 6) ? 6 : 0;
      if (!since(s.stomp, frame, 90)) s.launch = s.stomp = kNever;
    } else if (e >= 10 && p.vertical_speed < 5.0f && (grip_d <= 30.0f || p.vertical_speed < -25.0f)) {
      s.stomp = frame;
      out->code = 6;
      if (!s.stomp_logged) {
        s.stomp_logged = true;
        automation::log(2, "[boss] f%u rocket bot: ground pound at %.0f %.0f %.0f, %.0f from grip %d\n", frame,
                        p.pos.x, p.pos.y, p.pos.z, grip_d, grip);
      }
    } else {
      out->code = grip_d > 15.0f ? 1 : 0;
    }
    return true;
  }
  if (count < previous) {
    // One point fewer than last time starts 45 frames of running outward, toward radius 3000 on
    // the player's bearing from the origin. The length is at least 1 to avoid dividing by zero.
    s.escape = frame;
    const float len = std::max(1.0f, std::sqrt(p.pos.x * p.pos.x + p.pos.z * p.pos.z));
    s.escape_x = p.pos.x / len * 3000.0f;
    s.escape_z = p.pos.z / len * 3000.0f;
  }
  if (s.escape != kNever && since(s.escape, frame, 45)) {
    point(out, s.escape_x, s.escape_z);
    // Changes code every two frames: offsets 0 and 1 give 1, offsets 2 and 3 give 5.
    out->code = ((frame - s.escape) / 2) % 2 == 0 ? 1 : 5;
    return true;
  }
  const float glen = std::max(1.0f, std::sqrt(gp.x * gp.x + gp.z * gp.z));
  // The waiting spot lies 150 inside the grip: a grip at (0, 3500) gives (0, 3350).
  const float wx = gp.x - gp.x / glen * 150.0f, wz = gp.z - gp.z / glen * 150.0f;
  const float player_angle = std::atan2(p.pos.x, p.pos.z);
  float gdiff = std::atan2(gp.x, gp.z) - player_angle;
  while (gdiff > automation::kPi) gdiff -= static_cast<float>(2 * automation::kPi);
  while (gdiff < -automation::kPi) gdiff += static_cast<float>(2 * automation::kPi);
  if (std::fabs(gdiff) <= 0.3f) {
    point(out, wx, wz);
    const float d = ground_distance(wx, wz, p.pos.x, p.pos.z);
    // An attempt lasts up to 301 frames and suspends the distance and speed tests, so drifting off
    // the spot does not interrupt code 9.
    const bool attempting = s.attempt != kNever && since(s.attempt, frame, 301);
    if (d > 60.0f && !attempting) {
      out->code = 1;
    } else if (!attempting && p.forward_speed > 1.0f) {
      out->code = 0;
    } else {
      if (!attempting) s.attempt = frame;
      // Vertical speed above 30 is the sign of lift-off. It starts the flight stage and resets its
      // marks, so the next stomp is timed and logged afresh.
      if (p.vertical_speed > 30.0f) {
        s.launch = frame;
        s.stomp = kNever;
        s.attempt = kNever;
        s.stomp_logged = false;
        out->code = 0;
        automation::log(2, "[boss] f%u rocket bot: launched at %.0f %.0f %.0f toward grip %d\n", frame, p.pos.x,
                        p.pos.y, p.pos.z, grip);
      } else {
        out->code = 9;
      }
    }
    return true;
  }
  const float pr = std::sqrt(p.pos.x * p.pos.x + p.pos.z * p.pos.z);
  // The grip is at another bearing, so the next point is 0.3 radians further round at radius 3300,
  // which leads the player around the origin in steps. Beyond 3700 the player first comes straight
  // in.
  const float a = pr <= 3700.0f ? player_angle + (gdiff > 0 ? 0.3f : -0.3f) : player_angle;
  point(out, std::sin(a) * 3300.0f, std::cos(a) * 3300.0f);
  out->code = 1;
  return true;
}

// Steers toward a point chosen by eel_state and sprays while that point is higher than the player.
// State 2, and state 3 without a fresh goal, return true with a cleared answer.
bool eel_bot(std::uint32_t frame, Answer* out) {
  Player p;
  const Hints& h = g.hints;
  if (!automation::game().player(&p) || !fresh(h.eel_frame, frame)) return false;
  *out = Answer{};
  const int count = std::clamp(h.point_count, 0, 20);
  const bool goal_fresh = fresh(h.goal_frame, frame);
  // Fallback point for when neither a hint point nor a fresh goal applies. State 1 without points
  // also reaches the later goal branch.
  Vec3 t{0, -17000, 1500};
  if (h.eel_state == 1 && count > 0) {
    float best = 0;
    for (int i = 0; i < count; ++i) {
      const float dx = h.points[i].x - p.pos.x, dy = h.points[i].y - p.pos.y, dz = h.points[i].z - p.pos.z;
      // Squared distance is enough for finding the nearest point.
      const float d = dx * dx + dy * dy + dz * dz;
      if (i == 0 || d < best) {
        best = d;
        t = h.points[i];
      }
    }
    t.y += 400.0f;
  } else if (h.eel_state == 2) {
    return true;
  } else if (h.eel_state == 3) {
    if (!goal_fresh) return true;
    t = {h.goal_x, h.goal_y - 50.0f, h.goal_z};
  } else if (count == 0 && goal_fresh) {
    t = {h.goal_x, h.goal_y - 50.0f, h.goal_z};
  }
  out->spray = t.y > p.pos.y;
  const float d = ground_distance(t.x, t.z, p.pos.x, p.pos.z);
  // Within 80 on the ground no steering is asked for; near marks the stretch from there to 400.
  out->steer = d > 80.0f;
  out->near = out->steer && d <= 400.0f;
  point(out, t.x, t.z);
  if (frame % 120 == 0) {
    automation::log(2, "[boss] f%u eel bot: state %d, target %.0f %.0f %.0f, ruvio %.0f %.0f %.0f, %s%s%s\n", frame,
                    h.eel_state, t.x, t.y, t.z, p.pos.x, p.pos.y, p.pos.z, out->steer ? "steer " : "", "",
                    out->spray ? "spray" : "");
  }
  return true;
}

// Goes to p1, grabs, then pulls away from the target until p1 is stretched past the limit, and
// lets go. Needs both a fresh target and fresh hints.
bool pull_bot(std::uint32_t frame, Answer* out) {
  Player p;
  const Hints& h = g.hints;
  if (!automation::game().player(&p) || !target_fresh(frame) || !fresh(h.frame, frame)) return false;
  PullState& s = g.pull;
  *out = Answer{};
  // For 20 frames after letting go the answer stays cleared, so the grab is not renewed at once.
  if (s.release != kNever && since(s.release, frame, 20)) return true;
  if (p.holding || p.status == 0x560) {
    float dx = p.pos.x - g.target.x, dz = p.pos.z - g.target.z;
    const float len = std::sqrt(dx * dx + dz * dz);
    // On top of the target there is no direction to normalise, so +z is used.
    if (len < 1.0f) {
      dx = 0;
      dz = 1;
    } else {
      dx /= len;
      dz /= len;
    }
    // A known pull_radius gets a margin of 40, so 500 releases beyond 540; without one the limit
    // is 640.
    const float limit = h.pull_radius > 0 ? h.pull_radius + 40.0f : 640.0f;
    if (h.state == 0 && h.pull_flag && ground_distance(h.p1x, h.p1z, g.target.x, g.target.z) > limit) {
      s.release = frame;
      return true;
    }
    if (vars().pull_dir_set && h.pull_flag) {
      const double a = vars().pull_dir * automation::kPi / 180.0;
      dx = static_cast<float>(std::sin(a));
      dz = static_cast<float>(std::cos(a));
    }
    out->code = 8;
    // The point is 4000 beyond the target along the pull direction, far enough that the player
    // does not arrive while pulling.
    point(out, g.target.x + 4000.0f * dx, g.target.z + 4000.0f * dz);
    return true;
  }
  point(out, h.p1x, h.p1z);
  if (ground_distance(h.p1x, h.p1z, p.pos.x, p.pos.z) > 130.0f) {
    out->code = 1;
  } else if (since(s.grab, frame, 6)) {
    out->code = 7;
  } else if (!since(s.grab, frame, 30)) {
    s.grab = frame;
    out->code = 7;
  } else {
    out->code = 2;
  }
  return true;
}

void apply_cheats() {
  automation::GameState& game = automation::game();
  Player p;
  if (!game.player(&p)) return;
  if (vars().inf_water) game.set_water(p.tank_capacity);
  if (vars().god_mode) game.fill_air();
}

// Handles one actor: decides whether its class is followed, updates the target, then logs a
// change. Unless KVR_PORT_BOSSTRACE is set it returns before recording a target, and the bots that
// need one get none from here.
void trace(const TracedActor& actor) {
  const Variables& v = vars();
  if (!v.trace || actor.class_name == nullptr) return;
  const char* wanted = v.trace_filter;
  char class_name[kTraceText];
  copyTraceText(class_name, actor.class_name);
  TraceClass* cls = nullptr;
  for (std::size_t i = 0; i < g.class_count; ++i) {
    if (std::strcmp(g.classes[i].name, class_name) == 0) cls = &g.classes[i];
  }
  if (cls == nullptr) {
    // With the class table full, actors of further classes are ignored altogether, as targets too.
    if (g.class_count >= kTraceClasses) return;
    bool traced = false;
    // A filter of two or more characters is searched for in the class name; a shorter one, such as
    // "1", selects the built-in words.
    if (std::strlen(wanted) >= 2) {
      traced = std::strstr(class_name, wanted) != nullptr;
    } else {
      static constexpr const char* kWords[] = {"Boss", "Grask", "Gesso", "Manta", "Eel", "Telesa", "Hanachan", "Pakkun"};
      for (const char* w : kWords) traced = traced || std::strstr(class_name, w) != nullptr;
    }
    cls = &g.classes[g.class_count++];
    copyTraceText(cls->name, class_name);
    cls->traced = traced;
  }
  if (!cls->traced) return;

  const std::uint32_t frame = automation::game().frame();
  Player p;
  const bool has_player = automation::game().player(&p);
  const bool alive = actor.hit_points != 0 && !actor.dead;
  if (alive && (!v.target_filter_set || std::strstr(cls->name, v.target_filter) != nullptr)) {
    // A target not seen for more than 10 frames is given up to the next living actor that
    // qualifies.
    const bool recent = g.target.valid && frame >= g.target.seen && frame - g.target.seen <= 10;
    if (!recent) {
      g.target_key = actor.key;
    } else if (actor.key != g.target_key && has_player) {
      auto d2 = [&](float x, float z) { return (x - p.pos.x) * (x - p.pos.x) + (z - p.pos.z) * (z - p.pos.z); };
      // Half the squared distance is about 0.71 of the distance: with the target 1000 away,
      // another actor must be nearer than about 707. The margin stops the target flipping between
      // two at similar range.
      if (d2(actor.pos.x, actor.pos.z) < 0.5f * d2(g.target.x, g.target.z)) g.target_key = actor.key;
    }
    if (actor.key == g.target_key) {
      g.target = {actor.pos.x, actor.pos.y, actor.pos.z, actor.facing, frame, true};
    }
  }

  const char* state = actor.state_name != nullptr ? actor.state_name : "(none)";
  TraceMachine* m = nullptr;
  for (std::size_t i = 0; i < g.machine_count; ++i) {
    if (g.machines[i].key == actor.key) m = &g.machines[i];
  }
  if (m == nullptr) {
    // Comes after the target update, so an actor that finds no slot can still be the target but is
    // not logged.
    if (g.machine_count >= kTraceMachines) return;
    m = &g.machines[g.machine_count++];
    *m = TraceMachine{actor.key, {}, -1};
    m->state[0] = '\x01';  // matches no state, so the first one is logged
  }
  char state_text[kTraceText];
  // Compares the cut text, because the stored one is cut too; a longer name compared in full would
  // differ each frame and flood the log.
  copyTraceText(state_text, state);
  if (std::strcmp(m->state, state_text) == 0 && m->hit_points == actor.hit_points) return;
  copyTraceText(m->state, state_text);
  m->hit_points = actor.hit_points;
  if (!has_player) p = Player{};
  automation::log(2, "[boss] f%u %s %p nerve %s hp %d pos %.0f %.0f %.0f ry %.0f | ruvio %.0f %.0f %.0f\n", frame,
                  cls->name, actor.address, state, actor.hit_points, actor.pos.x, actor.pos.y,
                  actor.pos.z, actor.facing, p.pos.x, p.pos.y, p.pos.z);
}

bool trace_enabled() { return vars().trace; }

// Also drops the target and the hints, so the bots stay idle until new data is written.
void reset() {
  g = All{};
  boss_rocket_trace = BossRocketTrace{};
}

}  // namespace port::boss

namespace port {
// Read by turret_bot, which checks sampleFrame for age and clamps count before indexing.
BossRocketTrace boss_rocket_trace;
}  // namespace port
