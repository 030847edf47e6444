/*
 * Lays scripted input over port 1's record after the controllers are mapped: the stick script
 * first, then the route, then the pad script, whose stick replaces an earlier one. The pad script
 * is parsed once into timed entries; on each read the entries whose windows hold merge their items
 * into one Frame, which is then turned into stick, trigger and buttons. For walking, entries only
 * leave a target in the shared automation state, and the evaluation sets the walk mode and takes
 * the walker's stick from that state. The read counter, the parsed script and the last logged
 * input live in globals without a lock, so reads must stay on one thread.
 */
#include "port/pad_script.h"

#include <algorithm>
#include <cmath>

#include "nimbus/input/pad_types.h"
#include "port/automation.h"
#include "port/boss_bots.h"
#include "port/input.h"
#include "platform/malloc_scope.h"
#include "port/route.h"

namespace port {

using automation::take_char;
using automation::take_int;
using automation::take_number;
using automation::take_unsigned;

namespace stick_script {
namespace {

// Applies one entry when it parses and its range holds the frame; false otherwise.
bool apply_entry(PADStatusRecord& pad, std::uint32_t frame, std::string_view entry) {
  // Two forms are accepted: "auto:F[-E]" and "F-E:x[,y[,buttons]]". The record is touched only
  // after the whole entry has parsed and its range matched, so a rejected entry leaves no trace.
  const std::int64_t now = frame;
  if (entry.substr(0, 5) == "auto:") {
    entry.remove_prefix(5);
    std::int64_t first = 0, end = 0;
    if (!take_unsigned(entry, &first)) return false;
    const bool has_end = take_char(entry, '-');
    if (has_end && !take_unsigned(entry, &end)) return false;
    if (!entry.empty()) return false;
    // The end is exclusive, and "auto:100" without one runs on for good.
    if (now < first || (has_end && now >= end)) return false;
    const std::int64_t t = now - first;
    // About 2 * pi / 600 per read, so the stick makes a full circle in 600 reads: at t = 150 it
    // stands at x 0, y 56.
    const float angle = static_cast<float>(t) * 0.010471975f;
    pad.stickX = automation::clamp_stick(std::cos(angle) * 56.0f);
    pad.stickY = automation::clamp_stick(std::sin(angle) * 56.0f);
    // R is held in the second half of each 240 reads (120 to 239), and A for six reads, 200 to
    // 205, within that half.
    if ((t / 120) % 2 == 1) automation::press(pad, automation::kR);
    if (t % 240 >= 200 && t % 240 <= 205) automation::press(pad, automation::kA);
    // Zero is the pad library's no-error code; without it the game could ignore the input when no
    // controller is connected.
    pad.err = 0;
    return true;
  }
  std::int64_t first = 0, end = 0, x = 0, y = 0;
  if (!take_unsigned(entry, &first) || !take_char(entry, '-') || !take_unsigned(entry, &end) ||
      !take_char(entry, ':') || !take_int(entry, &x)) {
    return false;
  }
  std::uint16_t buttons = 0;
  if (take_char(entry, ',')) {
    if (!take_int(entry, &y)) return false;
    // The rest of the entry goes to parse_buttons, so the check for leftover text below concerns
    // only the numbers.
    if (take_char(entry, ',')) {
      buttons = route::parse_buttons(entry);
      entry = {};
    }
  }
  if (!entry.empty()) return false;
  if (now < first || now >= end) return false;
  pad.stickX = automation::clamp_stick(static_cast<double>(x));
  pad.stickY = automation::clamp_stick(static_cast<double>(y));
  automation::press(pad, buttons);
  pad.err = 0;
  return true;
}

}  // namespace

void apply(PADStatusRecord& pad, std::uint32_t frame, std::string_view script) {
  while (!script.empty()) {
    const std::size_t cut = script.find(';');
    const std::string_view entry = script.substr(0, cut);
    // An entry that is malformed or out of range is passed over and the next one tried; the first
    // that applies ends the search.
    if (apply_entry(pad, frame, entry)) return;
    // Needed before the step below: npos + 1 is 0, so the last entry would be read again without
    // end.
    if (cut == std::string_view::npos) break;
    script.remove_prefix(cut + 1);
  }
}

void apply(PADStatusRecord& pad, std::uint32_t frame) {
  if (const char* script = automation::env("KVR_PORT_STICKSCRIPT")) apply(pad, frame, script);
}

}  // namespace stick_script

namespace pad_script {
namespace {

using Kind = Item::Kind;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads "x;z[;p]" (integers) fully; false when it does not fit.
bool take_point(std::string_view& text, int* x, int* z) {
  // Stops after z, leaving a further ";p" to the caller. On failure `text` may already have moved
  // past x.
  std::int64_t a = 0, b = 0;
  if (!take_int(text, &a) || !take_char(text, ';') || !take_int(text, &b)) return false;
  *x = static_cast<int>(a);
  *z = static_cast<int>(b);
  return true;
}

// Limits to plus or minus 2^30, so 5000000000 becomes 1073741824 and still fits an int.
int clamp_int(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, -(1 << 30), 1 << 30)); }

Item parse_item(std::string_view text) {
  Item item;
  // Starts again from a fresh Item and the untouched `text`, so nothing from a half-read form
  // carries over into the button mask.
  auto hex = [&] {
    item = Item{};
    item.kind = Kind::kButtons;
    item.buttons = static_cast<std::uint16_t>(automation::leading_hex(text));
    return item;
  };
  // A zero mask means no such button name; kind is already kButtons by default.
  if (const std::uint16_t mask = automation::button_by_name(text.data(), text.size())) {
    item.buttons = mask;
    return item;
  }
  static constexpr struct {
    std::string_view word;
    Kind kind;
  } kWords[] = {{"THROW", Kind::kThrow}, {"PULL", Kind::kPull},     {"ROCKET", Kind::kRocket},
                {"TURRET", Kind::kTurret}, {"EEL", Kind::kEel},     {"NB", Kind::kNoBoss},
                {"FB", Kind::kFaceBoss},   {"F*", Kind::kFaceShadow}};
  for (const auto& w : kWords) {
    if (text == w.word) {
      item.kind = w.kind;
      return item;
    }
  }
  std::string_view rest = text;
  std::int64_t n = 0;
  // A bare "RA" gives 192, and larger values stop at 255, the most the trigger byte holds: "RA300"
  // is 255.
  if (rest.substr(0, 2) == "RA") {
    rest.remove_prefix(2);
    item.kind = Kind::kTriggerR;
    item.i1 = 192;
    if (take_unsigned(rest, &n)) item.i1 = static_cast<int>(std::min<std::int64_t>(n, 255));
    return item;
  }
  // "AIM400;30;6000" gives distance 400, angle 30 and gun height 6000. The last two may be left
  // out and are then 0 and 5120.
  if (rest.substr(0, 3) == "AIM") {
    rest.remove_prefix(3);
    if (!take_int(rest, &n)) return hex();
    item.kind = Kind::kAim;
    item.i1 = clamp_int(n);
    item.i3 = 5120;
    if (take_char(rest, ';')) {
      take_number(rest, &item.f1);
      if (take_char(rest, ';')) item.i3 = clamp_int(automation::c_integer(rest));
    }
    return item;
  }
  // "G-200;350;60" walks to x -200, z 350 at 60 percent of the stick; without the third number it
  // is 100. The size test keeps rest[1] in bounds.
  if (rest.substr(0, 2) == "GN" || (rest.size() >= 2 && rest[0] == 'G' && (rest[1] == '-' || is_digit(rest[1])))) {
    item.kind = rest[1] == 'N' ? Kind::kGoalNav : Kind::kGoal;
    rest.remove_prefix(item.kind == Kind::kGoalNav ? 2 : 1);
    if (!take_point(rest, &item.i1, &item.i2)) return hex();
    item.i3 = 100;
    if (take_char(rest, ';') && take_int(rest, &n)) item.i3 = clamp_int(n);
    return item;
  }
  if (rest.substr(0, 2) == "G*") {
    rest.remove_prefix(2);
    item.kind = Kind::kGoalShadow;
    item.i3 = 100;
    if (take_char(rest, ';') && take_int(rest, &n)) item.i3 = clamp_int(n);
    return item;
  }
  if (rest.size() >= 2 && rest[0] == 'S' && is_digit(rest[1])) {
    rest.remove_prefix(1);
    item.kind = Kind::kStick;
    take_number(rest, &item.f1);
    item.f2 = 100;
    if (take_char(rest, ';')) take_number(rest, &item.f2);
    return item;
  }
  // This test comes before the hex fallback, so "F100" is a point to face and not a button mask.
  if (rest.size() >= 2 && rest[0] == 'F' && (rest[1] == '-' || is_digit(rest[1]))) {
    rest.remove_prefix(1);
    item.kind = Kind::kFace;
    take_int(rest, &n);
    item.i1 = clamp_int(n);
    // Cleared so that a missing z becomes 0 and not a copy of x.
    n = 0;
    if (take_char(rest, ';')) take_int(rest, &n);
    item.i2 = clamp_int(n);
    return item;
  }
  if (rest.size() >= 2 && rest[0] == 'W' && (rest[1] == '-' || is_digit(rest[1]))) {
    rest.remove_prefix(1);
    item.kind = Kind::kWaypoints;
    while (!rest.empty()) {
      std::int64_t x = 0, z = 0;
      if (!take_int(rest, &x)) break;
      if (take_char(rest, ';')) take_int(rest, &z);
      // Points past the sixteenth are still read but dropped. "W100;200|300" stores (100, 200) and
      // (300, 0).
      if (item.point_count < 16) {
        item.points[item.point_count][0] = clamp_int(x);
        item.points[item.point_count][1] = clamp_int(z);
        ++item.point_count;
      }
      if (!take_char(rest, '|')) break;
    }
    return item;
  }
  if (rest.size() >= 2 && rest[0] == 'B' && (rest[1] == '-' || rest[1] == '.' || is_digit(rest[1]))) {
    rest.remove_prefix(1);
    item.kind = Kind::kBossWalk;
    take_number(rest, &item.f1);
    if (take_char(rest, ';')) take_number(rest, &item.f2);
    return item;
  }
  if (rest.size() >= 2 && (rest[0] == '?' || rest[0] == '!') && is_digit(rest[1])) {
    item.kind = rest[0] == '?' ? Kind::kIfSet : Kind::kIfClear;
    rest.remove_prefix(1);
    take_unsigned(rest, &n);
    // Capping at 99 keeps the number outside the 32 condition bits. Such a bit counts as clear, so
    // "?40" blocks its entry and "!40" does not.
    item.i1 = static_cast<int>(std::min<std::int64_t>(n, 99));
    return item;
  }
  return hex();
}

// The window: F | +N | +S@N | +dN, then [-E] and [/P[;D]].
bool parse_window(std::string_view text, Entry* entry) {
  // Example: "+3@20-40/10;2" selects control index 3 and is active at 20, 21, 30 and 31 after that
  // event.
  std::int64_t n = 0;
  if (text.substr(0, 2) == "+d") {
    text.remove_prefix(2);
    entry->base = Base::kEventEnd;
    if (!take_unsigned(text, &n)) return false;
  } else if (take_char(text, '+')) {
    entry->base = Base::kControl;
    if (!take_unsigned(text, &n)) return false;
    if (take_char(text, '@')) {
      entry->base = Base::kControlAt;
      // The number before '@' is the event index, not a time. The cap leaves room for the + 1 in
      // window_holds, which would otherwise wrap to 0.
      entry->control_index = static_cast<std::uint32_t>(std::min<std::int64_t>(n, 0xFFFFFFF0));
      if (!take_unsigned(text, &n)) return false;
    }
  } else if (!take_unsigned(text, &n)) {
    return false;
  }
  entry->start = n;
  // Without an end the window is ten reads long: "100" covers 100 to 109. An explicit end is a
  // time on the same base, not a length.
  entry->end = n + 10;
  if (take_char(text, '-') && !take_unsigned(text, &entry->end)) return false;
  if (take_char(text, '/')) {
    if (!take_unsigned(text, &entry->period)) return false;
    if (take_char(text, ';') && !take_unsigned(text, &entry->duty)) return false;
  }
  return text.empty();
}

}  // namespace

std::vector<Entry> parse(std::string_view script) {
  // The game thread's global operator new serves the current engine heap, which a long script
  // would exhaust and a stage change may release under it.
  const platform::MallocScope host_memory;
  std::vector<Entry> entries;
  while (!script.empty()) {
    const std::size_t cut = script.find(',');
    std::string_view text = script.substr(0, cut);
    // The first colon parts the window from the items, so the leading '+' of a window such as
    // "+20" is not taken for an item separator.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) break;
    Entry entry;
    // Entries parsed before a malformed one are kept; it and all after it are dropped.
    if (!parse_window(text.substr(0, colon), &entry)) break;
    std::string_view items = text.substr(colon + 1);
    while (true) {
      const std::size_t plus = items.find('+');
      // Items never fail: text that matches no form becomes a button mask.
      entry.items.push_back(parse_item(items.substr(0, plus)));
      if (plus == std::string_view::npos) break;
      items.remove_prefix(plus + 1);
    }
    entries.push_back(std::move(entry));
    if (cut == std::string_view::npos) break;
    script.remove_prefix(cut + 1);
  }
  return entries;
}

std::vector<Entry> parse_variable(const char* name, std::string_view script) {
  // Refused whole, since a script cut at the limit could still parse, with a number short of its
  // last digits.
  if (script.size() > kMaxScriptBytes) {
    automation::log(2, "[port] PADSCRIPT: %s holds %zu bytes, more than the %zu a pad script may; it is not used\n",
                    name, script.size(), kMaxScriptBytes);
    return {};
  }
  return parse(script);
}

namespace {

// What the last log lines showed, so that input held over many reads is logged once and not on
// each read.
struct LogState {
  bool walking = false;
  std::uint16_t buttons = 0;
  int stick_x = 0, stick_y = 0;
  bool stick_logged = false;
};
LogState g_log;

// `read` says the variable was looked up, `set` that it existed, so an unset variable is looked up
// only once.
struct Loaded {
  bool read = false;
  bool set = false;
  std::vector<Entry> entries;
};
Loaded g_loaded;

// The result of the frame's active entries.
struct Frame {
  std::uint16_t buttons = 0;
  bool stick = false;
  int stick_x = 0, stick_y = 0;
  bool goal = false, face = false, waypoints = false, turning = false, nav = false;
  int percent = 100;
  // -1 means that no entry asked for a trigger value, because 0 is a value a script may ask for.
  int trigger_r = -1;
  bool zero_r = false;
};

// Goal, percent and mode are overwritten together, so the last call in a read wins: a boss walk
// after "G0;0;50" goes at 100 percent again.
void walk_to(Frame& f, int x, int z, bool turning, int percent = 100, bool nav = false) {
  automation::State& st = automation::state();
  st.target_x = x;
  st.target_z = z;
  f.goal = true;
  f.turning = turning;
  f.percent = percent;
  f.nav = nav;
}

// The range test comes first, as shifting a 32-bit value by 32 or more is undefined.
bool condition(std::uint32_t bits, int n) { return n >= 0 && n < 32 && ((bits >> n) & 1u) != 0; }

// Whether the entry's window holds the clock's time; its base time in `t`.
bool window_holds(const Entry& e, const Clock& clock, std::int64_t* t) {
  const automation::State& st = automation::state();
  const std::int64_t now = clock.now;
  switch (e.base) {
    case Base::kFrame:
      *t = now;
      break;
    case Base::kControl:
      if (clock.control == 0) return false;
      *t = now - clock.control;
      break;
    case Base::kControlAt:
      // The counter is already 1 after the first control event, so "+0@N" names that one. The
      // entry falls silent once a later event moves the counter on.
      if (clock.control == 0 || st.control_counter != e.control_index + 1u) return false;
      *t = now - clock.control;
      break;
    case Base::kEventEnd:
      if (st.event_counter == 0) return false;
      *t = now - clock.event_end;
      break;
  }
  if (*t < e.start || *t >= e.end) return false;
  // With start 20, period 10 and duty 5, t = 24 holds and t = 27 does not. The period test also
  // avoids a division by zero.
  if (e.period > 0 && (*t - e.start) % e.period >= e.duty) return false;
  return true;
}

// `frame` is the game's frame, in which the boss code stamps the target and its hints.
void run_entry(const Entry& e, const Clock& clock, std::uint32_t frame, Frame& f) {
  const automation::State& st = automation::state();
  const boss::Target& boss_target = boss::target();
  const bool boss_fresh = boss::target_fresh(frame);
  // Turret and eel bots run while the entry is read, so their log lines appear either way.
  boss::Answer turret, eel;
  bool turret_answered = false, eel_answered = false;
  bool active = true;
  // Conditions are gathered in a pass of their own, so one that fails blocks the whole entry
  // wherever it stands among the items.
  for (const Item& item : e.items) {
    if (item.kind == Kind::kTurret) turret_answered = boss::turret_bot(frame, &turret);
    if (item.kind == Kind::kEel) eel_answered = boss::eel_bot(frame, &eel);
    if (item.kind == Kind::kNoBoss && boss_target.valid && frame - boss_target.seen < 30) active = false;
    if (item.kind == Kind::kIfSet && !condition(st.conditions, item.i1)) active = false;
    if (item.kind == Kind::kIfClear && condition(st.conditions, item.i1)) active = false;
  }
  std::int64_t t = 0;
  if (!active || !window_holds(e, clock, &t)) return;

  const Item* aim = nullptr;
  bool throw_bot = false, pull = false, rocket = false;
  for (const Item& item : e.items) {
    switch (item.kind) {
      case Kind::kButtons:
        f.buttons |= item.buttons;
        break;
      case Kind::kTriggerR:
        // When several items ask for the trigger, the strongest pull wins.
        f.trigger_r = std::max(f.trigger_r, item.i1);
        break;
      case Kind::kStick: {
        // The angle runs from stick up towards the right: "S90;80" gives x 80, y 0, and "S0" gives
        // x 0, y 100.
        const double a = item.f1 * automation::kPi / 180.0;
        f.stick = true;
        f.stick_x = automation::saturate_int(std::sin(a) * item.f2);
        f.stick_y = automation::saturate_int(std::cos(a) * item.f2);
        break;
      }
      case Kind::kGoal:
      case Kind::kGoalNav:
        walk_to(f, item.i1, item.i2, false, item.i3, item.kind == Kind::kGoalNav);
        break;
      case Kind::kGoalShadow:
        walk_to(f, automation::kShadowTarget, 0, false, item.i3);
        break;
      case Kind::kFace:
      case Kind::kFaceShadow: {
        automation::State& ws = automation::state();
        ws.target_x = item.kind == Kind::kFace ? item.i1 : automation::kShadowTarget;
        ws.target_z = item.kind == Kind::kFace ? item.i2 : 0;
        f.face = true;
        break;
      }
      case Kind::kWaypoints: {
        automation::State& ws = automation::state();
        ws.waypoint_count = item.point_count;
        // Copies all 16 pairs, 32 ints; those past waypoint_count are zero.
        std::copy(&item.points[0][0], &item.points[0][0] + 32, &ws.waypoints[0][0]);
        f.waypoints = true;
        break;
      }
      case Kind::kBossWalk:
        if (boss_fresh) {
          // The angle is counted from the boss's facing: with facing 90, "B300" aims at the boss's
          // x + 300 and leaves z as it is.
          const double a = (item.f2 + boss_target.facing) * automation::kPi / 180.0;
          walk_to(f, automation::saturate_int(boss_target.x + std::sin(a) * item.f1),
                  automation::saturate_int(boss_target.z + std::cos(a) * item.f1), false);
        }
        break;
      case Kind::kFaceBoss:
        if (boss_fresh) {
          walk_to(f, automation::saturate_int(boss_target.x), automation::saturate_int(boss_target.z), true);
        }
        break;
      case Kind::kAim:
        // Only noted here and run after the loop, because the rocket, throw and pull bots may
        // still cancel it. The last AIM of an entry counts.
        aim = &item;
        break;
      case Kind::kThrow:
        throw_bot = true;
        break;
      case Kind::kPull:
        pull = true;
        break;
      case Kind::kRocket:
        rocket = true;
        break;
      default:
        break;
    }
  }

  const int hint_state = boss::hints().state;
  if (turret_answered) {
    f.stick = true;
    f.stick_x = turret.stick_x;
    f.stick_y = 0;
    if (turret.fire) f.buttons |= automation::kR;
  }
  if (eel_answered) {
    if (eel.steer) walk_to(f, eel.x, eel.z, eel.near);
    if (eel.spray) f.buttons |= automation::kR;
  }
  if (rocket) {
    boss::Answer a;
    // An answer from the rocket bot takes over the entry and drops aim, throw and pull. Without
    // one, A is tapped for the first 5 of every 60 reads and the others stay in play.
    if (boss::rocket_bot(frame, &a)) {
      if (a.code == 1 || a.code == 5) walk_to(f, a.x, a.z, false);
      if (a.code == 5) f.buttons |= automation::kA;
      if (a.code == 6) f.buttons |= automation::kL;
      if (a.code == 9) f.buttons |= automation::kR;
      aim = nullptr;
      throw_bot = pull = false;
    } else if (clock.now % 60 < 5) {
      f.buttons |= automation::kA;
    }
  }
  if (throw_bot && hint_state == 4 && boss_fresh) {
    boss::Answer a;
    if (boss::throw_bot(frame, &a)) {
      if (a.code == 1 || a.code == 2) walk_to(f, a.x, a.z, a.code == 2);
      if (a.code == 7) f.buttons |= automation::kB;
    }
    // Aim and pull are dropped even when the throw bot gave no answer, since the hint already
    // calls for its turn.
    aim = nullptr;
    pull = false;
  }
  if (boss_fresh && hint_state == 3) {
    aim = nullptr;
    // With both PULL and AIM in an entry just one stays: PULL when the hint state is 0 and the
    // target is fresh, otherwise AIM. PULL without AIM skips this choice.
    pull = false;
  } else if (pull && aim != nullptr) {
    if (hint_state != 0) pull = false;
    else if (boss_fresh) aim = nullptr;
    else pull = false;
  }
  if (pull) {
    boss::Answer a;
    if (boss::pull_bot(frame, &a)) {
      if (a.code == 1 || a.code == 2 || a.code == 8) walk_to(f, a.x, a.z, a.code == 2);
      if (a.code == 7 || a.code == 8) f.buttons |= automation::kB;
    }
  }
  if (aim != nullptr) {
    boss::Answer a;
    if (boss::aim_bot(frame, aim->i1, static_cast<float>(aim->f1), aim->i3, &a)) {
      switch (a.code) {
        case 1:
        case 2:
        case 5:
          walk_to(f, a.x, a.z, a.code == 2);
          if (a.code == 5) f.buttons |= automation::kA;
          break;
        case 3:
        case 4:
          f.buttons |= automation::kR;
          f.stick = true;
          f.stick_x = 0;
          f.stick_y = a.pitch;
          // Code 4 keeps R pressed but has the analogue trigger set to 0 at the end of evaluate.
          if (a.code == 4) f.zero_r = true;
          break;
        case 6:
          f.buttons |= automation::kL;
          break;
        default:
          break;
      }
    }
  }
}

}  // namespace

void evaluate(const std::vector<Entry>& entries, const Clock& clock, std::uint32_t game_frame,
              PADStatusRecord& port1) {
  Frame f;
  // Kept for the log line, as the record's own value may be cleared below.
  const int pad_err = port1.err;
  const std::uint32_t frame = clock.now;
  automation::State& st = automation::state();
  for (const Entry& e : entries) run_entry(e, clock, game_frame, f);

  bool have_stick = false;
  int sx = 0, sy = 0;
  bool walking = false;
  // A goal beats waypoints, waypoints beat facing, and a plain stick comes last. The walk mode is
  // written on every path, so a walk ends with its entry.
  if (f.goal) {
    st.walk_mode = f.nav ? 4 : 1;
    // 64-bit: the percentage may be as large as a script can write.
    std::int64_t x = std::int64_t{st.walker_x} * f.percent / 100;
    std::int64_t y = std::int64_t{st.walker_y} * f.percent / 100;
    // Applied on top of the percentage: a walker stick of 80 at 50 percent is 40, and 14 when
    // turning.
    if (f.turning) {
      x = x * 35 / 100;
      y = y * 35 / 100;
    }
    sx = automation::saturate_int(static_cast<double>(x));
    sy = automation::saturate_int(static_cast<double>(y));
    have_stick = walking = true;
  } else if (f.waypoints) {
    st.walk_mode = 3;
    sx = st.walker_x;
    sy = st.walker_y;
    have_stick = walking = true;
  } else if (f.face) {
    st.walk_mode = 2;
    sx = st.walker_x;
    // Facing takes only x from the walker, so an S item in the same read can still push forwards
    // or back.
    sy = f.stick ? f.stick_y : 0;
    have_stick = true;
  } else {
    st.walk_mode = 0;
    if (f.stick) {
      have_stick = true;
      sx = f.stick_x;
      sy = f.stick_y;
    }
  }
  if (walking && !g_log.walking) {
    automation::log(1, "[port] PADSCRIPT: frame %u, walking to %d,%d\n", frame, st.target_x, st.target_z);
  }
  g_log.walking = walking;

  // The last buttons logged are remembered across a release, so pressing the same ones again
  // prints no new line.
  const bool new_buttons = f.buttons != 0 && f.buttons != g_log.buttons;
  const bool new_stick =
      !walking && !f.face && f.stick && (!g_log.stick_logged || sx != g_log.stick_x || sy != g_log.stick_y);
  if (new_buttons || new_stick) {
    automation::log(1, "[port] PADSCRIPT: frame %u, buttons %04x stick %d,%d (pad err %d)\n", frame, f.buttons, sx,
                    sy, pad_err);
    if (f.buttons != 0) g_log.buttons = f.buttons;
    // The stick the line showed is the last one logged, whichever change printed it.
    g_log.stick_logged = true;
    g_log.stick_x = sx;
    g_log.stick_y = sy;
  }

  // Without a scripted stick, the controller's or an earlier script's position stays as it was.
  if (have_stick) {
    port1.stickX = automation::clamp_stick(sx);
    port1.stickY = automation::clamp_stick(sy);
    port1.err = 0;
  }
  if (f.buttons != 0) automation::press(port1, f.buttons);
  // An explicit RA value is written after this zero and so wins over it. It needs no limit here,
  // as parsing kept it within 0 to 255.
  if (f.zero_r) port1.triggerR = 0;
  if (f.trigger_r >= 0) port1.triggerR = static_cast<std::uint8_t>(f.trigger_r);
}

void evaluate(const std::vector<Entry>& entries, std::uint32_t frame, PADStatusRecord& port1) {
  const automation::State& st = automation::state();
  evaluate(entries, Clock{frame, st.control_frame, st.event_end_frame}, frame, port1);
}

namespace {

// The read count and the reads at which the loop's latest marks were first seen.
struct ReadCount {
  std::uint32_t reads = 0;
  std::uint32_t control_counter = 0, control_read = 0;
  std::uint32_t event_counter = 0, event_read = 0;
};
ReadCount g_reads;

}  // namespace

Clock next_read() {
  ReadCount& r = g_reads;
  ++r.reads;
  const automation::State& st = automation::state();
  // The loop marks after the director's frame, so a mark seen now was set in the frame of the
  // previous read (at least 1, as 0 stands for none).
  const std::uint32_t previous = r.reads > 1 ? r.reads - 1 : 1;
  // Compares counters, not frames. A mark set between reads 50 and 51 gives control = 50 at read
  // 51, so a window of "+1" opens there. Of several marks between two reads only the last is seen.
  if (st.control_counter != r.control_counter) {
    r.control_counter = st.control_counter;
    r.control_read = st.control_counter != 0 ? previous : 0;
  }
  if (st.event_counter != r.event_counter) {
    r.event_counter = st.event_counter;
    r.event_read = previous;
  }
  return Clock{r.reads, r.control_read, r.event_read};
}

void reset() {
  // The shared automation state is left alone, so a counter that is already non-zero looks like a
  // new mark to the next read, which places it at read 1.
  g_log = LogState{};
  g_loaded = Loaded{};
  g_reads = ReadCount{};
}

}  // namespace pad_script

std::uint32_t read_pads(PADStatusRecord* status) {
  // The game thread reads with a stage's heap current; what the read and the aids beside it keep
  // (the pad layer's records, a route's steps, a script's entries) lives for the process.
  const platform::MallocScope host_memory;
  const std::uint32_t mask = input::map_controllers(status);
  // Both scripts count controller reads, so that they repeat exactly from run to run.
  const pad_script::Clock clock = pad_script::next_read();
  stick_script::apply(status[0], clock.now);
  route::run(status);
  pad_script::Loaded& loaded = pad_script::g_loaded;
  if (!loaded.read) {
    loaded.read = true;
    if (const char* text = automation::env("KVR_PORT_PADSCRIPT")) {
      // Set even when the script is refused or yields no entries; the cheats and the evaluation
      // still run then.
      loaded.set = true;
      loaded.entries = pad_script::parse_variable("KVR_PORT_PADSCRIPT", text);
    }
  }
  if (!loaded.set) return mask;
  boss::apply_cheats();
  // Two clocks on purpose: windows count controller reads, while the boss target's age is measured
  // in the game's frames.
  pad_script::evaluate(loaded.entries, clock, automation::game().frame(), status[0]);
  return mask;
}

}  // namespace port
