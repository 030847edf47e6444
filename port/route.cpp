/*
 * Plays a text script of steps as controller input, expands lists of story flags into game state,
 * and finds the next waypoint on a graph of at most 64 nodes. The script player loads its file on
 * the first call, then on later frames tests the current step's condition and, while that fails,
 * writes the step's buttons and stick into the first pad. Its position in the script lives in one
 * global record, and the graph read from the environment is cached in another; resetting either
 * makes the next use read its source again. The waypoint search and the script meet in the shared
 * condition bits: the search raises bit 25 where a jump is wanted, and a step can wait on that bit
 * or its absence. The trace helpers at the end print when the trace variable contains their
 * keyword.
 */
#include "port/route.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <string>

#include "nimbus/input/pad_types.h"
#include "platform/file.h"

namespace port {

using automation::take_char;
using automation::take_int;
using automation::take_unsigned;

namespace route {
namespace {

// A route file has at most 1024 steps of 512-byte lines, plus comments.
constexpr std::uint64_t kMaxFileSize = 8u << 20;

// Longer text is cut to size - 1 characters so the terminator fits. The size must be at least 1,
// because size - 1 would wrap at 0.
void copy_text(char* dst, std::size_t size, std::string_view text) {
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

// "BUTTONS[/P]" of a tapped or pulsed token.
void buttons_and_period(std::string_view text, std::uint16_t* buttons, std::int32_t* period) {
  const std::size_t slash = text.find('/');
  *buttons = parse_buttons(text.substr(0, slash));
  // Without a slash, or with a period that is unreadable or 0, the caller's period stays as it
  // was. The cap keeps the value within 32 bits.
  if (slash != std::string_view::npos) {
    std::string_view p = text.substr(slash + 1);
    std::int64_t n = 0;
    if (take_unsigned(p, &n) && n > 0) *period = static_cast<std::int32_t>(std::min<std::int64_t>(n, 1 << 30));
  }
}

// The first token is the condition and the others may come in any order. "go 100 200 50 max 600"
// gives condition go, arguments 100, 200 and 50, and timeout 600. Returns false only for a line
// without tokens.
bool parse_line(std::string_view line, Step* step) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t begin = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > begin) tokens.push_back(line.substr(begin, i - begin));
  }
  if (tokens.empty()) return false;
  copy_text(step->condition, sizeof step->condition, tokens[0]);
  for (std::size_t k = 1; k < tokens.size(); ++k) {
    std::string_view t = tokens[k];
    const char c = t.front();
    // Q and S count as settings only before a digit, and T before a digit or a minus. A bare "Q"
    // falls through to the numeric arguments, where it reads as 0 and still takes a slot.
    const bool digit_next = t.size() > 1 && t[1] >= '0' && t[1] <= '9';
    if (c == '+') {
      step->held = parse_buttons(t.substr(1));
    } else if (c == '^') {
      buttons_and_period(t.substr(1), &step->tapped, &step->tap_period);
    } else if (c == '%') {
      buttons_and_period(t.substr(1), &step->pulsed, &step->pulse_period);
    } else if (c == 'Q' && digit_next) {
      t.remove_prefix(1);
      std::int64_t n = 0;
      take_unsigned(t, &n);
      step->magnitude = static_cast<std::int32_t>(std::min<std::int64_t>(n, 1 << 30));
    } else if (c == 'S' && digit_next) {
      t.remove_prefix(1);
      std::int64_t n = 0;
      take_unsigned(t, &n);
      step->stick_angle = static_cast<std::int32_t>(std::min<std::int64_t>(n, 1 << 30));
    } else if (c == 'T' && t.size() > 1 && (t[1] == '-' || digit_next)) {
      t.remove_prefix(1);
      // "T-100;250" sets the walk point to x -100, z 250. Without the semicolon part z stays 0.
      double x = 0, z = 0;
      automation::take_number(t, &x);
      if (take_char(t, ';')) automation::take_number(t, &z);
      step->has_walk_point = true;
      step->walk_x = static_cast<float>(x);
      step->walk_z = static_cast<float>(z);
    } else if (t == "max") {
      if (k + 1 < tokens.size()) {
        // The token after "max" is consumed here, so it does not become an argument. A negative
        // limit becomes 0, which run() takes as no limit; "max" at the end of a line changes
        // nothing.
        std::string_view n = tokens[++k];
        std::int64_t v = 0;
        take_int(n, &v);
        step->timeout = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, 1 << 30));
      }
    } else if (t == "stop") {
      step->stop = true;
    } else if (t == "thru") {
      step->thru = true;
    } else if (c == '@') {
      copy_text(step->object, sizeof step->object, t.substr(1));
    } else if (step->arg_count < 4) {
      // strtof needs a terminated string and the token is a view into the line, hence the copy.
      // Arguments past the fourth are dropped.
      const std::string text(t);
      // The first argument is also kept as an integer, because a float holds only 24 bits exactly:
      // 16777217 would turn into 16777216 and a comparison of whole status words would fail.
      if (step->arg_count == 0) step->first_int = static_cast<std::int32_t>(automation::c_integer(t));
      step->args[step->arg_count++] = std::strtof(text.c_str(), nullptr);
    }
  }
  return true;
}

// Progress through the route. The start frame, start position and target belong to the current
// step and mean something only while started is true; shines_noted is -1 until a count has been
// read.
struct Runner {
  bool read = false;
  std::vector<Step> steps;
  std::size_t current = 0;
  bool started = false;
  bool finished = false;
  std::uint32_t start_frame = 0;
  float target_x = 0, target_z = 0;
  float start_x = 0, start_z = 0;
  std::int32_t shines_noted = -1;
};
Runner g_run;

bool in_stage(const automation::GameState& g, automation::Player* p) {
  int state = 0;
  return g.player(p) && g.stage_director(&state);
}

// Stricter than in_stage: the director must also be in state 4 with no event running.
bool has_control(const automation::GameState& g, automation::Player* p) {
  int state = 0;
  return g.player(p) && g.stage_director(&state) && state == 4 && !g.event_running();
}

float horizontal_sq(float ax, float az, float bx, float bz) {
  const float dx = ax - bx, dz = az - bz;
  return dx * dx + dz * dz;
}

// Whether the step's condition holds; false with `known` cleared for an unknown word.
bool condition_met(const Step& s, std::uint32_t t, bool* known) {
  automation::GameState& g = automation::game();
  automation::Player p;
  const std::string_view c = s.condition;
  *known = true;
  // t counts frames since the step began, so "frames 60" is met on the frame where t is 60, and
  // "frames 0" at once.
  if (c == "frames") return static_cast<float>(t) >= s.args[0];
  if (c == "ctl") return has_control(g, &p);
  if (c == "talk") return in_stage(g, &p) && g.event_running();
  if (c == "go") {
    if (!in_stage(g, &p)) return false;
    // The radius moves with the form of the step: it is the first argument after an @object, but
    // the third when the first two are the target's x and z. With neither it is 80 units.
    float r = 80;
    if (s.object[0] != '\0' && s.arg_count >= 1) r = s.args[0];
    else if (s.object[0] == '\0' && s.arg_count >= 3) r = s.args[2];
    if (horizontal_sq(p.pos.x, p.pos.z, g_run.target_x, g_run.target_z) <= r * r) return true;
    // A thru step also ends once the player crosses the line through the target at right angles to
    // the path from the start. From (0,0) to (100,0), a player at (105,300) is outside the radius,
    // but 10500 >= 10000 ends the step.
    if (s.thru) {
      const float tx = g_run.target_x - g_run.start_x, tz = g_run.target_z - g_run.start_z;
      const float px = p.pos.x - g_run.start_x, pz = p.pos.z - g_run.start_z;
      return px * tx + pz * tz >= tx * tx + tz * tz;
    }
    return false;
  }
  if (c == "near") {
    if (!in_stage(g, &p)) return false;
    // Unlike "go", this distance includes height, and the fourth argument is the radius.
    const float dx = p.pos.x - s.args[0], dy = p.pos.y - s.args[1], dz = p.pos.z - s.args[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz) < s.args[3];
  }
  // Needs control as well as the area number, so the step does not end while the new area is still
  // starting.
  if (c == "stage") return has_control(g, &p) && static_cast<float>(g.area()) == s.args[0];
  // The baseline is the count run() noted once for the route, not one taken when this step began.
  // Until it is noted the condition cannot hold.
  if (c == "shine") return g.has_flags() && g_run.shines_noted >= 0 && g.flag(0x40000) > g_run.shines_noted;
  if (c == "red") return g.has_flags() && static_cast<float>(g.flag(0x60000)) >= s.args[0];
  if (c == "coins") return g.has_flags() && static_cast<float>(g.flag(0x40002)) >= s.args[0];
  if (c == "blue") return g.has_flags() && static_cast<float>(g.flag(0x40001)) >= s.args[0];
  if (c == "land") return in_stage(g, &p) && (p.status & 0x800) == 0;
  if (c == "air") return in_stage(g, &p) && (p.status & 0x800) != 0;
  // Compares the whole status word, through the integer copy of the argument.
  if (c == "act") return in_stage(g, &p) && p.status == static_cast<std::uint32_t>(s.first_int);
  // The axis and sign form the whole condition word, with the limit as a separate argument: "y<
  // 300" works, while "y<300" is an unknown condition.
  if (c.size() == 2 && (c[0] == 'x' || c[0] == 'y' || c[0] == 'z') && (c[1] == '<' || c[1] == '>')) {
    if (!in_stage(g, &p)) return false;
    const float v = c[0] == 'x' ? p.pos.x : c[0] == 'y' ? p.pos.y : p.pos.z;
    return c[1] == '<' ? v < s.args[0] : v > s.args[0];
  }
  if (c == "cond" || c == "ncond") {
    // A bit number out of 0..31 (or not a number) names no condition.
    const float n = s.args[0];
    // The range test must come before the shift, since shifting a 32-bit value by 32 or more is
    // undefined; a NaN fails it too. "cond 25" reads the jump bit that nav::next_point sets.
    const bool set = n >= 0.0f && n < 32.0f && ((automation::state().conditions >> static_cast<int>(n)) & 1u) != 0;
    return c == "cond" ? set : !set;
  }
  *known = false;
  return false;
}

// Adds the step's input to what the pad already holds: buttons are merged, and the stick is
// replaced only if the step steers. The error field is cleared only when something is written.
void apply_input(const Step& s, std::uint32_t t, PADStatusRecord& pad) {
  automation::GameState& g = automation::game();
  std::uint16_t buttons = s.held;
  // With period 30, tapped buttons are down on frames 0 to 3 and up on 4 to 29; pulsed buttons are
  // the reverse. At a period of 4 or less a tap is held throughout and a pulse is not pressed at
  // all.
  if (s.tap_period > 0 && t % static_cast<std::uint32_t>(s.tap_period) < 4) buttons |= s.tapped;
  if (s.pulse_period > 0 && t % static_cast<std::uint32_t>(s.pulse_period) >= 4) buttons |= s.pulsed;

  const bool go = std::string_view(s.condition) == "go";
  // A "go" step walks to its own target even if it has a T point. On other conditions the T point
  // steers the player while the step waits.
  bool walk = go || s.has_walk_point;
  float wx = s.walk_x, wz = s.walk_z;
  if (go) {
    wx = g_run.target_x;
    wz = g_run.target_z;
    if (s.thru) {
      const float dx = g_run.target_x - g_run.start_x, dz = g_run.target_z - g_run.start_z;
      // A thru step aims 2000 units beyond the target so the heading stays steady on arrival. From
      // (0,0) to (300,400) the length is 500 and the aim is (1500,2000). The floor of 1 avoids
      // dividing by zero when start and target coincide.
      const float len = std::max(1.0f, std::sqrt(dx * dx + dz * dz));
      wx = g_run.target_x + dx / len * 2000.0f;
      wz = g_run.target_z + dz / len * 2000.0f;
    }
  }
  automation::Player p;
  std::int16_t yaw = 0;
  if (walk) {
    // Without a player or a camera angle the stick is left as it was.
    if (g.player(&p) && g.camera_yaw(&yaw)) {
      const int heading = automation::heading16(wz - p.pos.z, wx - p.pos.x);
      // Narrowing to 16 bits wraps the difference to the shorter turn: heading 30000 with yaw
      // -30000 gives 60000, which becomes -5536.
      const auto d = static_cast<std::int16_t>(static_cast<std::uint16_t>(heading - yaw));
      const double r = automation::angle16_radians(d);
      pad.stickX = automation::clamp_stick(std::sin(r) * s.magnitude);
      // The cosine is negated because a heading equal to the yaw needs a negative Y, and one half
      // a turn away a positive Y.
      pad.stickY = automation::clamp_stick(-std::cos(r) * s.magnitude);
      pad.err = 0;
    }
  } else if (s.stick_angle >= 0) {
    // A fixed stick direction in degrees, independent of the camera: 0 gives positive Y and 90
    // gives positive X. A negative angle leaves the stick alone.
    const double r = s.stick_angle * automation::kPi / 180.0;
    pad.stickX = automation::clamp_stick(std::sin(r) * s.magnitude);
    pad.stickY = automation::clamp_stick(std::cos(r) * s.magnitude);
    pad.err = 0;
  }
  if (buttons != 0) {
    pad.button |= buttons;
    pad.err = 0;
    // A pressed trigger button also gets a full analog value, for code that reads the analog side.
    // Values of 200 and above are kept.
    if ((buttons & automation::kR) && pad.triggerR <= 199) pad.triggerR = 255;
    if ((buttons & automation::kL) && pad.triggerL <= 199) pad.triggerL = 255;
  }
}

// Gives the zero vector when there is no player, so a step that starts then has its start point at
// the origin.
void player_position(automation::Vec3* pos) {
  automation::Player p;
  *pos = automation::game().player(&p) ? p.pos : automation::Vec3{};
}

}  // namespace

// Names or hex masks joined by plus signs, merged with OR: "10+4" gives 0x14. A part is tried as a
// name first, so a name that is also valid hex wins. Text past 31 characters is ignored.
std::uint16_t parse_buttons(std::string_view text) {
  text = text.substr(0, 31);
  std::uint16_t mask = 0;
  while (true) {
    const std::size_t plus = text.find('+');
    const std::string_view part = text.substr(0, plus);
    std::uint16_t bits = automation::button_by_name(part.data(), part.size());
    if (bits == 0) bits = static_cast<std::uint16_t>(automation::leading_hex(part));
    mask |= bits;
    if (plus == std::string_view::npos) break;
    text.remove_prefix(plus + 1);
  }
  return mask;
}

// Reads steps until the text ends or kMaxSteps is reached.
std::vector<Step> parse(std::string_view text) {
  std::vector<Step> steps;
  std::int32_t line_number = 0;
  while (!text.empty() && steps.size() < kMaxSteps) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    // Blank and comment lines are counted too, so the line numbers in the log match the file.
    ++line_number;
    // A line buffer of 512 bytes read as a C string: 511 characters at most, none after a NUL.
    line = line.substr(0, 511);
    line = line.substr(0, line.find('\0'));
    // A comment starts at the first # even inside a token, so an object name cannot contain one.
    line = line.substr(0, line.find('#'));
    while (!line.empty() && (line.back() == '\r')) line.remove_suffix(1);
    Step step;
    step.line = line_number;
    if (parse_line(line, &step)) steps.push_back(step);
  }
  return steps;
}

// Expects one call per frame. A step either ends or writes input on a given frame, so the frame
// that ends it adds nothing to the pad, and the next step starts on the following call.
void run(PADStatusRecord* status) {
  automation::GameState& g = automation::game();
  if (!g_run.read) {
    // Set before the attempt, so a missing variable or unreadable file is not tried again on later
    // frames.
    g_run.read = true;
    const char* path = automation::env("KVR_PORT_ROUTE");
    if (path == nullptr) {
      g_run.finished = true;
      return;
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (platform::read_whole_file(path, kMaxFileSize, bytes, error) != platform::WholeRead::kRead) {
      automation::log(1, "[route] cannot open %s\n", path);
    } else {
      g_run.steps = parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      automation::log(1, "[route] %d steps from %s\n", static_cast<int>(g_run.steps.size()), path);
    }
    if (g_run.steps.empty()) g_run.finished = true;
  }
  if (g_run.finished || g_run.current >= g_run.steps.size()) return;
  const std::uint32_t frame = g.frame();
  if (frame % 60 == 0) std::fflush(stdout);

  automation::Player player;
  int director_state = 0;
  // Retried on each call until the player, the director and the flags all exist, then left alone
  // as the baseline for "shine".
  if (g_run.shines_noted < 0 && g.player(&player) && g.stage_director(&director_state) && g.has_flags()) {
    g_run.shines_noted = g.flag(0x40000);
  }

  // This reference stays on the same step after current is advanced below; the stop test relies on
  // that. The step list is not changed while a route runs.
  const Step& s = g_run.steps[g_run.current];
  const int index = static_cast<int>(g_run.current);
  if (!g_run.started) {
    g_run.started = true;
    g_run.start_frame = frame;
    g_run.target_x = s.args[0];
    // The second argument is z, not y: targets lie on the ground plane.
    g_run.target_z = s.args[1];
    automation::Vec3 pos;
    player_position(&pos);
    g_run.start_x = pos.x;
    g_run.start_z = pos.z;
    if (s.object[0] != '\0') {
      float x = 0, z = 0;
      // The object is looked up once, when the step starts, so the target does not follow an
      // object that moves later.
      const bool found = g.find_object(s.object, &x, &z);
      if (found) {
        g_run.target_x = x;
        g_run.target_z = z;
      }
      automation::log(1, "[route] step %d: object %s %s at %.0f %.0f\n", index, s.object,
                      found ? "found" : "NOT found", g_run.target_x, g_run.target_z);
    }
  }
  const std::uint32_t t = frame - g_run.start_frame;
  bool known = true;
  const bool met = condition_met(s, t, &known);
  // An unknown word is skipped at once, whatever the step's timeout or stop says, so one mistyped
  // line cannot stall the route.
  if (!known) {
    automation::log(1, "[route] step %d (line %d): unknown condition '%s', skipped\n", index, s.line, s.condition);
    ++g_run.current;
    g_run.started = false;
    if (g_run.current >= g_run.steps.size()) g_run.finished = true;
    return;
  }
  // A condition met on the very frame of the limit counts as done, not as a timeout. A limit of 0
  // waits forever.
  const bool timed_out = !met && s.timeout > 0 && t >= static_cast<std::uint32_t>(s.timeout);
  if (met || timed_out) {
    automation::Vec3 pos;
    player_position(&pos);
    automation::log(1, "[route] f%u step %d (line %d) %s %s after %u frames, pos %.0f %.0f %.0f\n", frame, index,
                    s.line, s.condition, met ? "done" : "TIMEOUT", t, pos.x, pos.y, pos.z);
    ++g_run.current;
    g_run.started = false;
    // A timed-out step normally hands over to the next one; with "stop" it ends the route, since
    // later steps would start from the wrong place.
    if ((timed_out && s.stop) || g_run.current >= g_run.steps.size()) {
      automation::log(1, "[route] f%u route finished\n", frame);
      g_run.finished = true;
    }
    std::fflush(stdout);
    return;
  }
  apply_input(s, t, status[0]);
}

void reset() { g_run = Runner{}; }

}  // namespace route

namespace {

struct Preset {
  std::string_view name, list;
};
// Lists may name other presets, which apply_token expands in turn: story6 pulls in story5, which
// pulls in story1. The numbers are hex, so S16-1B means 22 to 27.
constexpr Preset kPresets[] = {
    {"story1", "S56,S0,10384,103A5,103A6,103A7,10392,10393,10394,1039A,103A3,103A4,10397"},
    {"story5", "story1,S1,S2,SA,S14,10385,103A8,103A9"},
    {"story6", "story5,S1E,10386,10387,103AA"},
    {"story7", "story6,S3,SB,S15,S28,S3C,103AB,103AC"},
    {"story8", "story7,S1F,S32,10389,103AD,10391"},
    {"story8y", "story8,S21"},
    {"story8t", "story8,S21,1038F,1038B,1038C,S4-7,SC-11,S16-1B"},
    {"story8r", "story8t,10367"},
    {"story9", "story8r,10366,S0-45,S56-76"},
    {"story2", "story9,S77,103AE,10377"},
};
// The deepest chain of presets is ten long; anything deeper is a cycle.
constexpr int kMaxPresetDepth = 16;

// Accepts the text only if all of it is hex digits, at most 8 so the value fits 32 bits. On
// failure the output is untouched.
bool hex_value(std::string_view text, std::uint32_t* out) {
  if (text.empty() || text.size() > 8) return false;
  for (const char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  *out = automation::leading_hex(text);
  return true;
}

// Tries a preset name, then an S range, then a flag id with an optional value. Tokens that fit
// none are dropped silently, and blanks are not trimmed, so " S1" is ignored.
void apply_token(std::string_view token, int depth) {
  automation::GameState& g = automation::game();
  for (const Preset& p : kPresets) {
    if (token == p.name) {
      story_flag_expand(p.list, depth + 1);
      return;
    }
  }
  if (token.size() > 1 && token[0] == 'S') {
    const std::size_t dash = token.find('-');
    std::uint32_t a = 0, b = 0;
    if (!hex_value(token.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1), &a)) return;
    b = a;
    if (dash != std::string_view::npos && !hex_value(token.substr(dash + 1), &b)) return;
    // A reversed range or a start of 120 or more is dropped, while a high end is cut to 119:
    // "S76-80" is 118 to 128 and collects 118 and 119.
    if (b < a || a >= 120) return;
    for (std::uint32_t i = a; i <= std::min<std::uint32_t>(b, 119); ++i) g.collect_shine(static_cast<int>(i));
    return;
  }
  const std::size_t eq = token.find('=');
  std::uint32_t id = 0;
  if (!hex_value(token.substr(0, eq), &id)) return;
  if (eq != std::string_view::npos) {
    std::string_view v = token.substr(eq + 1);
    std::int64_t value = 0;
    // Text left over after the number rejects the whole token, so the flag is not set to a
    // half-read value.
    if (!take_int(v, &value) || !v.empty()) return;
    g.set_flag(id, static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX)));
    return;
  }
  g.set_flag(id, 1);
}

}  // namespace

void story_flag_presets(std::string_view text) { story_flag_expand(text, 0); }

void story_flag_expand(std::string_view text, int depth) {
  // Presets recurse through apply_token with a growing depth; this limit ends a cycle quietly.
  if (depth > kMaxPresetDepth) return;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    std::string_view run = text.substr(0, comma);
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    // An entry longer than 31 characters is applied in pieces of 31, each as its own token. An
    // empty entry passes through once and is rejected as hex.
    do {
      apply_token(run.substr(0, 31), depth);
      run.remove_prefix(std::min<std::size_t>(run.size(), 31));
    } while (!run.empty());
  }
}

namespace nav {
namespace {

struct LoadedRoute {
  bool read = false;
  Graph graph;
};
LoadedRoute g_nav;

// A link is the target's index in the low 14 bits with flag bits above. A node holds 8 links;
// callers ignore the result, so further ones are dropped, and a two-way link can keep one
// direction if one end is full.
bool add_link(Graph* g, std::int64_t a, std::int64_t b, std::uint16_t bits) {
  if (a < 0 || b < 0 || a >= g->node_count || b >= g->node_count) return false;
  if (g->link_counts[a] >= 8) return false;
  g->links[a][g->link_counts[a]++] = static_cast<std::uint16_t>(b | bits);
  return true;
}

void skip_blanks(std::string_view& t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r')) {
    t.remove_prefix(1);
  }
}

float horizontal(const float* node, float x, float z) {
  const float dx = node[0] - x, dz = node[2] - z;
  return std::sqrt(dx * dx + dz * dz);
}

// Height differences count three times, which favours nodes on the player's own level: a node 100
// above ranks like one 300 away on the flat. On a tie the lower index wins.
int nearest(const Graph& g, const automation::Vec3& p) {
  int best = 0;
  float best_d = 0;
  for (int i = 0; i < g.node_count; ++i) {
    const float dx = g.nodes[i][0] - p.x, dy = 3.0f * (g.nodes[i][1] - p.y), dz = g.nodes[i][2] - p.z;
    const float d = dx * dx + dy * dy + dz * dz;
    if (i == 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

}  // namespace

// Reads nodes as x,y,z triples, then a semicolon and the links. "0,0,0 500,0,0 500,0,500;0-1 1>2"
// links 0 and 1 both ways and 1 to 2 one way; "^" is a two-way jump link.
void parse(std::string_view text, Graph* out) {
  *out = Graph{};
  while (true) {
    skip_blanks(text);
    // Parsing works on a copy, so a failed triple leaves text at the semicolon that the link
    // section expects.
    std::string_view t = text;
    double x = 0, y = 0, z = 0;
    if (!automation::take_number(t, &x) || !take_char(t, ',') || !automation::take_number(t, &y) ||
        !take_char(t, ',') || !automation::take_number(t, &z)) {
      break;
    }
    text = t;
    if (out->node_count < 64) {
      out->nodes[out->node_count][0] = static_cast<float>(x);
      out->nodes[out->node_count][1] = static_cast<float>(y);
      out->nodes[out->node_count][2] = static_cast<float>(z);
      ++out->node_count;
    } else {
      // More than 64 nodes: the graph keeps the first 64 and no links.
      return;
    }
  }
  skip_blanks(text);
  if (!take_char(text, ';')) return;
  while (true) {
    skip_blanks(text);
    std::string_view t = text;
    std::int64_t a = 0, b = 0;
    if (!take_int(t, &a) || t.empty()) break;
    const char c = t.front();
    if (c != '-' && c != '>' && c != '^') break;
    t.remove_prefix(1);
    if (!take_int(t, &b)) break;
    text = t;
    // A link to a node that does not exist is skipped and reading goes on, whereas malformed text
    // ends the list.
    if (a < 0 || b < 0 || a >= out->node_count || b >= out->node_count) continue;
    if (c == '>') {
      add_link(out, a, b, 0);
    } else {
      const std::uint16_t bits = c == '^' ? kJumpLink : 0;
      add_link(out, a, b, bits);
      add_link(out, b, a, bits);
    }
  }
}

int load(Graph* out) {
  if (!g_nav.read) {
    g_nav.read = true;
    if (const char* text = automation::env("KVR_PORT_NAV")) {
      parse(text, &g_nav.graph);
      automation::log(1, "[port] KVR_PORT_NAV: %d nodes\n", g_nav.graph.node_count);
    }
  }
  // A path needs two nodes; with fewer, the result is 0 and the output is untouched.
  if (g_nav.graph.node_count < 2) return 0;
  *out = g_nav.graph;
  return 1;
}

// Rejects more than 64 nodes outright, unlike parse(), which keeps the first 64.
int build_from_graph(const StageNode* nodes, std::int32_t node_count, Graph* out) {
  if (nodes == nullptr || node_count < 2 || node_count > 64) return 0;
  *out = Graph{};
  out->node_count = node_count;
  for (int i = 0; i < node_count; ++i) {
    out->nodes[i][0] = nodes[i].x;
    out->nodes[i][1] = nodes[i].y;
    out->nodes[i][2] = nodes[i].z;
  }
  for (int i = 0; i < node_count; ++i) {
    const int links = std::min(nodes[i].link_count, 8);
    for (int k = 0; k < links && nodes[i].links != nullptr; ++k) {
      const std::int32_t b = nodes[i].links[k];
      if (b < 0 || b >= node_count) continue;
      // Links that climb more than 350 units are left out, but drops of any height stay. Between
      // heights 0 and 400 only the way down remains, and next_point marks such a one-way link as a
      // jump.
      if (static_cast<float>(nodes[b].y) - static_cast<float>(nodes[i].y) > 350.0f) continue;
      add_link(out, i, b, 0);
    }
  }
  return 1;
}

// Breadth-first search for the path with the fewest links, not the shortest distance. The outputs
// are written only when there is a path between two different nodes, so the caller must fill them
// beforehand.
void next_point(const Graph& graph, const automation::Vec3& player, const automation::Vec3& goal, float* out_x,
                float* out_z) {
  automation::State& st = automation::state();
  // Cleared before the early returns, so a jump request from an earlier call does not linger.
  st.conditions &= ~(1u << 25);
  if (graph.node_count <= 0) return;
  const int count = std::min(graph.node_count, 64);
  const int start = nearest(graph, player);
  const int target = nearest(graph, goal);
  if (start == target) return;
  int parent[64];
  // -1 marks an unvisited node. The start is its own parent, so it is not queued again, and with
  // one entry per node 64 slots are enough.
  std::fill(parent, parent + 64, -1);
  int queue[64];
  int head = 0, tail = 0;
  queue[tail++] = start;
  parent[start] = start;
  while (head < tail && parent[target] < 0) {
    const int n = queue[head++];
    for (int k = 0; k < std::min<int>(graph.link_counts[n], 8); ++k) {
      const int b = graph.links[n][k] & 0x3FFF;
      if (b >= count || parent[b] >= 0) continue;
      parent[b] = n;
      queue[tail++] = b;
    }
  }
  if (parent[target] < 0) return;
  // Walks back from the target to the node reached directly from the start: for the path 0, 3, 5
  // the parents lead from 5 to 3, and 3 is next.
  int next = target;
  while (parent[next] != start) next = parent[next];

  const float* s = graph.nodes[start];
  const float* nx = graph.nodes[next];
  const float to_start = horizontal(s, player.x, player.z);
  // Returns to the start node first if the player is over 250 units from it and farther from the
  // next node than it is. With the start at 0 and the next at 1000, a player at -300 goes back,
  // while one at 300 walks on.
  const bool back_to_start = to_start > 250.0f && horizontal(nx, player.x, player.z) > horizontal(nx, s[0], s[2]);
  const int walk = back_to_start ? start : next;
  *out_x = graph.nodes[walk][0];
  *out_z = graph.nodes[walk][2];

  // The jump bit is raised only near the start node and when heading for the next one, so the
  // player does not jump halfway along a link.
  if (to_start <= 400.0f && walk == next) {
    bool jump = false, back = false;
    for (int k = 0; k < std::min<int>(graph.link_counts[start], 8); ++k) {
      if ((graph.links[start][k] & 0x3FFF) == next && (graph.links[start][k] & kJumpLink)) jump = true;
    }
    for (int k = 0; k < std::min<int>(graph.link_counts[next], 8); ++k) {
      if ((graph.links[next][k] & 0x3FFF) == start) back = true;
    }
    // A link without a way back counts as a jump too, even without the jump flag.
    if (jump || !back) st.conditions |= 1u << 25;
  }
  if (automation::env("KVR_PORT_TRACE") != nullptr && automation::game().frame() % 60 == 0) {
    automation::log(1, "[trace] f%u nav %d nodes: at %d, goal %d, next %d (%.0f %.0f %.0f)\n",
                    automation::game().frame(), graph.node_count, start, target, walk, graph.nodes[walk][0],
                    graph.nodes[walk][1], graph.nodes[walk][2]);
  }
}

void reset() { g_nav = LoadedRoute{}; }

}  // namespace nav

void trace_object(const char* kind, const char* second, const std::uint8_t* name, std::size_t name_length,
                  const automation::Vec3& pos) {
  const char* trace = automation::env("KVR_PORT_TRACE");
  if (trace == nullptr || std::strstr(trace, "obj") == nullptr) return;
  // Two hex digits for each of at most 48 bytes, plus the terminator. Hex lets names with
  // unprintable bytes be logged.
  char hex[48 * 2 + 1] = {};
  const std::size_t n = name != nullptr ? std::min<std::size_t>(name_length, 48) : 0;
  for (std::size_t i = 0; i < n; ++i) std::snprintf(hex + 2 * i, 3, "%02x", name[i]);
  automation::log(1, "[obj] %s %s at %.0f %.0f %.0f name %s\n", kind, second != nullptr ? second : "-", pos.x, pos.y,
                  pos.z, hex);
}

bool trace_family_on(const char* family) {
  const char* trace = automation::env("KVR_PORT_TRACE");
  // A plain substring match, so one value such as "obj,machine" turns on several families.
  return trace != nullptr && std::strstr(trace, family) != nullptr;
}

namespace {

void trace_family_line(const char* family, const char* format, va_list args) {
  // Longer messages are cut to 255 characters.
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  automation::log(1, "[%s] f%u %s\n", family, automation::game().frame(), text);
}

}  // namespace

void trace_family(const char* family, const char* format, ...) {
  if (!trace_family_on(family)) return;
  va_list args;
  va_start(args, format);
  trace_family_line(family, format, args);
  va_end(args);
}

bool trace_machine_on() { return trace_family_on("machine"); }

// The caller's arguments are evaluated even when the trace is off; testing trace_machine_on()
// first avoids costly ones.
void trace_machine(const char* format, ...) {
  if (!trace_machine_on()) return;
  va_list args;
  va_start(args, format);
  trace_family_line("machine", format, args);
  va_end(args);
}

}  // namespace port
