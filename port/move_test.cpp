/*
 * Replaces or observes the first pad record, one frame per call of step, according to the
 * KVR_PORT_MOVE_* environment variables read on the first call. step waits for the player to stand
 * idle, then takes each frame from a recording, a script or the live pad, in that order of
 * preference. The same call records the frame, asks for screenshots and logs the player; the
 * recording is written once, when the run reaches its total. Everything lives in g_tool, including
 * the yaw that playback leaves for forced_camera_yaw to hand out.
 */
#include "port/move_test.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nimbus/input/pad.h"
#include "nimbus/input/pad_types.h"
#include "port/automation.h"
#include "platform/file.h"
#include "port/replay.h"

namespace port {
namespace {

std::int32_t g_screenshot = 0;

}  // namespace

void request_test_screenshot(std::int32_t number) { g_screenshot = number; }

std::uint32_t take_test_screenshot_request() {
  const std::int32_t n = g_screenshot;
  g_screenshot = 0;
  return static_cast<std::uint32_t>(n);
}

namespace move_test {
namespace {

constexpr std::uint32_t kIdle = 0x0C400201;
// A full turn is 65536 units, so this is 360 / 65536 and the next constant its inverse; 90 degrees
// is 16384 units.
constexpr float kDegreesPerUnit = 0.005493164f;
constexpr double kUnitsPerDegree = 182.04445;
// A recording longer than a day of frames is not one.
constexpr std::uint64_t kMaxPlayBytes = 16ull * 60 * 60 * 60 * 24;

struct Tool {
  bool read = false;
  bool configured = false, active = false;
  std::vector<Span> spans;
  std::string rec_path;
  bool recording = false;
  std::vector<Frame> recorded;
  bool playing = false;
  std::vector<Frame> played;
  std::vector<std::int64_t> shots;
  std::int64_t total = 0;
  // -1 while waiting for the start, then the index of the frame being handled. It keeps counting
  // after done, which times the exit.
  std::int64_t position = -1;
  bool done = false;
  bool exit = false, detail = false;
  bool yaw = false, stick_turn = false;
  double yaw_offset = 0, yaw_sign = 1.0;
  // Once set, this stays on with the last forced_yaw through skipped frames and past the
  // recording's end, until step clears it after the run.
  bool forcing = false;
  std::int16_t forced_yaw = 0;
  bool left_idle = false;
  std::int64_t start_phase_frames = 0;
};
Tool g_tool;
move_test::ExitHandler g_exit = nullptr;

long round_half_away(double v) { return std::lround(v); }

void read_variables(Tool& t) {
  using automation::env;
  const char* script = env("KVR_PORT_MOVE_SCRIPT");
  if (script != nullptr) t.spans = parse_spans(script);
  if (const char* rec = env("KVR_PORT_MOVE_REC")) {
    t.rec_path = rec;
    t.recording = true;
  }
  if (const char* play = env("KVR_PORT_MOVE_PLAY")) {
    // Set before the file is read, so a failed read still counts as playback: it yields neutral
    // frames instead of falling back to the script or the live pad.
    t.playing = true;
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (platform::read_whole_file(play, kMaxPlayBytes, bytes, error) != platform::WholeRead::kRead) {
      automation::log(2, "[move] cannot read %s\n", play);
    } else {
      // The division drops an incomplete last frame: 50 bytes give 3 frames, and the copy below
      // takes 48 bytes.
      t.played.resize(bytes.size() / sizeof(Frame));
      // The file is little-endian, as is the host.
      if (!t.played.empty()) std::memcpy(t.played.data(), bytes.data(), t.played.size() * sizeof(Frame));
    }
  }
  if (const char* shots = env("KVR_PORT_MOVE_SHOTS")) {
    std::string_view s = shots;
    while (!s.empty()) {
      std::int64_t n = 0;
      if (automation::take_int(s, &n)) t.shots.push_back(n);
      const std::size_t comma = s.find(',');
      if (comma == std::string_view::npos) break;
      s.remove_prefix(comma + 1);
    }
  }
  // An explicit count wins over the recording's length. Otherwise the run lasts 60 frames past the
  // latest span end: a script ending at 100 runs 160 frames, and a live run without spans 60.
  if (const char* frames = env("KVR_PORT_MOVE_FRAMES")) {
    t.total = std::strtol(frames, nullptr, 10);
  } else if (t.playing) {
    t.total = static_cast<std::int64_t>(t.played.size());
  } else {
    std::int64_t end = 0;
    for (const Span& s : t.spans) end = std::max<std::int64_t>(end, s.end);
    t.total = end + 60;
  }
  t.exit = env("KVR_PORT_MOVE_EXIT") != nullptr;
  t.detail = env("KVR_PORT_MOVE_DETAIL") != nullptr;
  // Set means forcing on; an offset or sign that is no finite number keeps its default.
  t.yaw = env("KVR_PORT_MOVE_YAW") != nullptr;
  automation::env_number("KVR_PORT_MOVE_YAW", &t.yaw_offset);
  automation::env_number("KVR_PORT_MOVE_YAWSIGN", &t.yaw_sign);
  t.stick_turn = env("KVR_PORT_MOVE_STICKTURN") != nullptr;
  t.configured = script != nullptr || t.recording || t.playing;
  if (t.configured) {
    automation::log(2, "[move] movement test: %zu script spans, %s%s, %d frames\n", t.spans.size(),
                    t.recording ? "recording" : "", t.playing ? "playing" : "", static_cast<int>(t.total));
  }
  // With only the intro variable set, step does its Start presses but never starts a run, because
  // leaving the waiting state also needs configured.
  t.active = t.configured || env("KVR_PORT_SKIP_STAGE_INTRO") != nullptr;
}

void log_line(const char* word, std::int64_t position) {
  automation::Player p;
  automation::GameState& g = automation::game();
  if (!g.player(&p)) return;
  std::int16_t yaw = 0;
  const float cam = g.camera_yaw(&yaw) ? yaw * kDegreesPerUnit : 0.0f;
  automation::log(2, "[move] %s %d pos %.1f %.1f %.1f angle %.1f status %08x cam %.1f\n", word,
                  static_cast<int>(position), p.pos.x, p.pos.y, p.pos.z, p.facing * kDegreesPerUnit, p.status, cam);
}

void write_recording(const Tool& t) {
  std::string error;
  const int fd = platform::open_regular_file(t.rec_path, "wb", error);
  bool ok = fd >= 0;
  if (ok) {
    const auto* data = reinterpret_cast<const char*>(t.recorded.data());
    std::size_t left = t.recorded.size() * sizeof(Frame);
    while (ok && left > 0) {
      // write may take fewer bytes than asked, so the loop advances by what was taken until
      // nothing is left.
      const ssize_t n = ::write(fd, data, left);
      ok = n > 0;
      if (ok) {
        data += n;
        left -= static_cast<std::size_t>(n);
      }
    }
    // close comes first in the expression so that the descriptor is released even after a failed
    // write; an error reported by close also fails the recording.
    ok = ::close(fd) == 0 && ok;
  }
  if (ok) automation::log(2, "[move] recorded %zu frames to %s\n", t.recorded.size(), t.rec_path.c_str());
  else automation::log(2, "[move] cannot write %s\n", t.rec_path.c_str());
}

// Overlapping spans combine: buttons add up, the stronger trigger wins, and the last listed span
// with a direction sets the stick. The end is exclusive, so 0-30 and 30-60 meet without sharing a
// frame.
Frame scripted_frame(const Tool& t) {
  Frame f;
  for (const Span& s : t.spans) {
    if (t.position < s.first || t.position >= s.end) continue;
    f.buttons |= s.input.buttons;
    f.trigger_l = std::max(f.trigger_l, s.input.trigger_l);
    f.trigger_r = std::max(f.trigger_r, s.input.trigger_r);
    if (s.has_direction) {
      f.stick_x = s.input.stick_x;
      f.stick_y = s.input.stick_y;
    }
  }
  return f;
}

// Reproduces the recorded movement relative to the camera in one of two ways: by forcing the
// camera to the recorded yaw, or, with stick_turn, by leaving the camera alone and turning the
// stick by the difference.
Frame played_frame(Tool& t, std::int16_t camera_yaw) {
  if (t.position >= static_cast<std::int64_t>(t.played.size())) return Frame{};
  Frame f = t.played[static_cast<std::size_t>(t.position)];
  if (f.skip != 0) return Frame{};
  if (!t.yaw) return f;
  const double wanted = f.camera_yaw + t.yaw_offset;
  if (!t.stick_turn) {
    t.forcing = true;
    // The mask wraps the angle into one turn before it becomes signed: 270 degrees is 49152 units
    // and is stored as -16384, the same as -90 degrees.
    t.forced_yaw = static_cast<std::int16_t>(static_cast<std::uint16_t>(round_half_away(wanted * kUnitsPerDegree) & 0xFFFF));
    return f;
  }
  // A centred stick has no direction to turn, and the search below could otherwise move it off
  // centre.
  if (f.stick_x == 0 && f.stick_y == 0) return f;
  // With a wanted yaw of 90 degrees, a live camera at 60 and a sign of 1, the stick turns by 30
  // degrees.
  const double rot = t.yaw_sign * (wanted - camera_yaw * static_cast<double>(kDegreesPerUnit));
  const StickMeasure m = stick_angle(f.stick_x, f.stick_y);
  const auto target = static_cast<std::int16_t>(
      static_cast<std::uint16_t>((m.direction + round_half_away(kUnitsPerDegree * rot)) & 0xFFFF));
  const double r = rot * automation::kPi / 180.0;
  // This plain rotation of the raw values is only the starting guess, since directions are
  // measured after PADClamp; find_stick then looks nearby for the raw pair that measures closest
  // to target.
  const int gx = static_cast<int>(std::clamp<long>(round_half_away(f.stick_x * std::cos(r) - f.stick_y * std::sin(r)), -127, 127));
  const int gy = static_cast<int>(std::clamp<long>(round_half_away(f.stick_x * std::sin(r) + f.stick_y * std::cos(r)), -127, 127));
  int x = gx, y = gy;
  find_stick(target, m.length, gx, gy, &x, &y);
  f.stick_x = static_cast<std::int8_t>(x);
  f.stick_y = static_cast<std::int8_t>(y);
  return f;
}

}  // namespace

std::vector<Span> parse_spans(std::string_view text) {
  static constexpr struct {
    std::string_view word;
    std::int8_t x, y;
  } kDirections[] = {{"N", 0, 72},   {"S", 0, -72},   {"E", 72, 0},    {"W", -72, 0},
                     {"NE", 51, 51}, {"NW", -51, 51}, {"SE", 51, -51}, {"SW", -51, -51}};
  std::vector<Span> spans;
  while (!text.empty()) {
    const std::size_t cut = text.find(';');
    std::string_view entry = text.substr(0, cut);
    // The entry is cut off before it is parsed, so a trailing ';' leaves no text and ends the loop
    // without an empty entry.
    text.remove_prefix(cut == std::string_view::npos ? text.size() : cut + 1);
    std::string compact;
    for (const char c : entry) {
      if (c != ' ' && c != '\t') compact.push_back(c);
    }
    // s and each word are views into compact, which must therefore stay unchanged until the entry
    // is finished.
    std::string_view s = compact;
    std::int64_t first = 0, end = 0;
    if (!automation::take_int(s, &first) || !automation::take_char(s, '-') || !automation::take_int(s, &end) ||
        !automation::take_char(s, ':')) {
      break;
    }
    Span span;
    span.first = static_cast<std::int32_t>(std::clamp<std::int64_t>(first, INT32_MIN, INT32_MAX));
    span.end = static_cast<std::int32_t>(std::clamp<std::int64_t>(end, INT32_MIN, INT32_MAX));
    while (true) {
      const std::size_t plus = s.find('+');
      const std::string_view word = s.substr(0, plus);
      bool known = false;
      for (const auto& d : kDirections) {
        if (word == d.word) {
          // A later direction replaces an earlier one instead of adding to it: "N+E" is plain
          // east, and the diagonal has to be written "NE".
          span.input.stick_x = d.x;
          span.input.stick_y = d.y;
          span.has_direction = known = true;
        }
      }
      if (!known && word.size() == 1 && std::string_view("ABXYZRL").find(word[0]) != std::string_view::npos) {
        known = true;
        span.input.buttons |= automation::button_by_name(word.data(), 1);
        // The analogue trigger is pulled fully along with the button bit, so both forms of the
        // input agree.
        if (word[0] == 'R') span.input.trigger_r = 255;
        if (word[0] == 'L') span.input.trigger_l = 255;
      }
      // An empty word passes silently, so "0-30:" makes a neutral span that still counts towards
      // the run's length.
      if (!known && !word.empty()) automation::log(2, "[move] unknown input '%.*s'\n", static_cast<int>(word.size()), word.data());
      if (plus == std::string_view::npos) break;
      s.remove_prefix(plus + 1);
    }
    spans.push_back(span);
  }
  return spans;
}

// Measures a raw stick position after PADClamp, scaled so that a clamped value of 54 on one axis
// is length 1. Longer vectors are shortened to 1 and keep their direction.
StickMeasure stick_angle(int x, int y) {
  PADStatusRecord pads[4] = {};
  pads[0].stickX = static_cast<std::int8_t>(std::clamp(x, -128, 127));
  pads[0].stickY = static_cast<std::int8_t>(std::clamp(y, -128, 127));
  for (PADStatusRecord& p : pads) p.err = 0;
  PADClamp(pads);
  float vx = pads[0].stickX / 54.0f, vy = pads[0].stickY / 54.0f;
  float length = std::sqrt(vx * vx + vy * vy);
  if (length > 1.0f) {
    vx /= length;
    vy /= length;
    length = std::sqrt(vx * vx + vy * vy);
  }
  return {automation::heading16(-vy, vx), length};
}

// Tries up to 49 x 49 raw positions around the guess and keeps the cheapest. If none lies within
// -127 to 127, the guess itself is returned.
void find_stick(std::int16_t direction, float min_length, int guess_x, int guess_y, int* out_x, int* out_y) {
  *out_x = guess_x;
  *out_y = guess_y;
  bool found = false;
  long best = 0;
  for (int i = -24; i <= 24; ++i) {
    for (int j = -24; j <= 24; ++j) {
      const int x = guess_x + i, y = guess_y + j;
      if (x < -127 || x > 127 || y < -127 || y > 127) continue;
      const StickMeasure m = stick_angle(x, y);
      // The narrowing to 16 bits gives the short way round: 32767 and -32768 differ by 1 unit, not
      // 65535.
      const int diff = static_cast<std::int16_t>(static_cast<std::uint16_t>(m.direction - direction));
      // Direction outweighs closeness to the guess: being 3 units off costs as much as 12 raw
      // steps. A length 0.1 below min_length adds 6.4, while excess length costs nothing.
      double cost = std::abs(i) + std::abs(j) + 4.0 * std::abs(diff);
      if (m.length < min_length) cost += 64.0 * (min_length - m.length);
      const long c = static_cast<long>(cost);
      if (!found || c < best) {
        found = true;
        best = c;
        *out_x = x;
        *out_y = y;
      }
    }
  }
}

void set_exit_handler(ExitHandler handler) { g_exit = handler; }

// Returns 1 and fills *yaw while forcing; otherwise returns 0 and leaves *yaw untouched.
int forced_camera_yaw(std::int16_t* yaw) {
  if (!g_tool.forcing) return 0;
  *yaw = g_tool.forced_yaw;
  return 1;
}

void step(PADStatusRecord* status) {
  Tool& t = g_tool;
  if (!t.read) {
    t.read = true;
    read_variables(t);
  }
  automation::GameState& g = automation::game();
  int director = 0;
  if (!t.active || !g.stage_director(&director)) return;
  PADStatusRecord& port1 = status[0];
  automation::Player player;
  const bool has_player = g.player(&player);

  if (t.position < 0) {
    if (director == 1) {
      // A record with an error is emptied before its error is cleared, so that its other fields do
      // not pass as real input.
      if (port1.err != 0) port1 = PADStatusRecord{};
      port1.err = 0;
      ++t.start_phase_frames;
      // Start is added on one call in eight, with seven calls between presses, instead of being
      // held down.
      if (t.start_phase_frames % 8 == 0) port1.button |= automation::kStart;
      return;
    }
    if (!t.configured || director != 4 || !has_player || player.status != kIdle) return;
    // There is no return here: the call that finds the player idle also handles frame 0.
    t.position = 0;
    log_line("start", 0);
    if (const char* nozzle = automation::env("KVR_PORT_MOVE_NOZZLE")) {
      const int kind = std::strcmp(nozzle, "rocket") == 0 ? 1 : std::strcmp(nozzle, "turbo") == 0 ? 5 : 4;
      g.change_nozzle(kind);
      automation::log(2, "[move] nozzle: %s\n", nozzle);
    }
  }
  if (t.done) {
    // The last played frame kept its yaw through its own game frame; the camera is free now.
    t.forcing = false;
    ++t.position;
    // The exit waits 30 calls past the end: a 160-frame run ends the process at position 190.
    if (t.exit && t.position >= t.total + 30) {
      if (automation::env("KVR_PORT_MOVE_SAVE_REPLAY") != nullptr) replay::save_now("move");
      std::fflush(stderr);
      if (g_exit != nullptr) g_exit(0);
      else std::exit(0);
    }
    return;
  }

  std::int16_t camera = 0;
  const bool has_camera = g.camera_yaw(&camera);
  Frame f;
  bool overwrite = true;
  if (t.playing) {
    f = played_frame(t, has_camera ? camera : 0);
  } else if (!t.spans.empty()) {
    f = scripted_frame(t);
  } else {
    // Live input stays in the pad record as it is; f is only a copy for the recording.
    overwrite = false;
    f.buttons = port1.button;
    f.stick_x = port1.stickX;
    f.stick_y = port1.stickY;
    f.substick_x = port1.substickX;
    f.substick_y = port1.substickY;
    f.trigger_l = port1.triggerL;
    f.trigger_r = port1.triggerR;
  }
  if (overwrite) {
    // Clearing the whole record keeps the live controller from mixing into scripted or played
    // input, and the zero error below lets the run work without a controller.
    port1 = PADStatusRecord{};
    port1.button = f.buttons;
    port1.stickX = f.stick_x;
    port1.stickY = f.stick_y;
    port1.substickX = f.substick_x;
    port1.substickY = f.substick_y;
    port1.triggerL = f.trigger_l;
    port1.triggerR = f.trigger_r;
    port1.err = 0;
  }

  if (t.recording) {
    Frame rec = f;
    rec.camera_yaw = has_camera ? camera * kDegreesPerUnit : 0.0f;
    if (t.playing) {
      // Playback records the source frame, not f, whose stick may have been turned for the current
      // camera.
      rec = t.position < static_cast<std::int64_t>(t.played.size()) ? t.played[static_cast<std::size_t>(t.position)]
                                                                      : Frame{};
    } else if (!t.left_idle) {
      const bool idle = has_player && player.status == kIdle;
      if (t.position >= 1 && !idle) {
        t.left_idle = true;
        // The status was read before this frame's input, so the frame before it caused the move
        // and must be played. If the stick is pushed at frames 12 and 13 and the player leaves
        // idle at 14, frame 12 keeps skip 1 and plays as neutral, while 13 and 14 play.
        if (!t.recorded.empty()) t.recorded.back().skip = 0;
        rec.skip = 0;
      } else {
        const bool input = rec.buttons != 0 || rec.stick_x != 0 || rec.stick_y != 0;
        rec.skip = input ? 1 : 0;
      }
    }
    t.recorded.push_back(rec);
  }
  if (std::find(t.shots.begin(), t.shots.end(), t.position) != t.shots.end()) {
    // The frame can be read from the number: position 120 asks for 900120.
    request_test_screenshot(900000 + static_cast<std::int32_t>(t.position));
  }
  if (t.detail || t.position % 10 == 0) log_line("at", t.position);
  ++t.position;
  // Tested after the increment, so even a total of 0 handles one frame.
  if (t.position >= t.total) {
    log_line("end", t.position);
    if (t.recording) write_recording(t);
    t.done = true;
  }
}

// The exit handler in g_exit is kept, since it belongs to the program and not to a run.
void reset() {
  g_tool = Tool{};
  g_screenshot = 0;
}

}  // namespace move_test
}  // namespace port
