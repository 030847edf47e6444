// Controller port glue between the game's pad read and the PAD API.
#include "port/input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_scancode.h>

#include "nimbus/input/pad.h"
#include "nimbus/window.h"
#include "port/haptics.h"
#include "port/input_mouse.h"
#include "port/later_subsystems.h"
#include "port/menu.h"
#include "port/padfx.h"
#include "port/replay.h"
#include "port/retrace.h"
#include "port/settings.h"
#include "port/speaker.h"

namespace port::input {
namespace {

// Binding indexes of the [keyboard] section.
enum Key : int {
  // The order is part of the settings layout: key_held uses these values directly as indexes into
  // settings_record.keys, so a name inserted in the middle shifts the bindings after it.
  kStickUp, kStickDown, kStickLeft, kStickRight,
  kCstickUp, kCstickDown, kCstickLeft, kCstickRight,
  kA, kB, kX, kY, kZ, kL, kR, kStart,
  kDpadUp, kDpadDown, kDpadLeft, kDpadRight, kSoft,
};

struct PortCache {
  // Kept as the pointer PADGetControllerName returned; announce compares addresses, not text.
  const char* name = nullptr;
  bool applied = false;
  std::int32_t stick = 0, cstick = 0, rumble = 0;
};

// Game main thread only.
struct Glue {
  std::array<PortCache, 4> ports{};
  bool backHeld = false;
  bool padLogRead = false;
  bool padLog = false;
  PADStatusRecord lastLogged{};
  bool scriptRead = false;
  std::string script;
  // Indexed by scancode and rebuilt by each update_key_script. Codes 1 to 511 are used, the same
  // range key_held and scripted_key_down accept.
  std::array<bool, 512> scripted{};
  StateFrames stateFrames = no_state_frames();
  KeyScriptReads reads;
};

Glue& glue() {
  static Glue g;
  return g;
}

// std::round takes halves away from zero, so opposite directions get mirrored values: 63.5 becomes
// 64 and -63.5 becomes -64.
std::int32_t round_half_away(float v) { return static_cast<std::int32_t>(std::round(v)); }

const std::string& script_text() {
  Glue& g = glue();
  // The environment is read once; the flag also remembers that the variable was absent, which
  // leaves an empty script.
  if (!g.scriptRead) {
    g.scriptRead = true;
    if (const char* text = std::getenv("KVR_PORT_KEYSCRIPT")) {
      g.script = text;
    }
  }
  return g.script;
}

std::uint64_t read_number(const char*& p) {
  std::uint64_t value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    // Clamped after each digit, so a long run of digits cannot wrap the 64-bit value. The clamp
    // equals kNoStateFrame, so an entry with such a plain frame number is never active.
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
    ++p;
  }
  return value;
}

// Whether the entry, active in its frames, still holds at this read: it stops after kKeyHoldReads
// reads. Frames are retrace waits, two a controller read on a quiet machine but one under load,
// where 10 frames would outlast a menu's repeat delay (8 reads at 50 Hz) and step twice. Between
// reads (`read` false) an entry not yet seen holds without being counted.
bool holds_at_read(KeyScriptReads& reads, std::size_t entry, bool read) {
  // Entries past the table's size have no slot to count in, so their frame limit alone ends them.
  if (entry >= reads.since.size()) return true;
  std::uint32_t& since = reads.since[entry];
  if (since == kNoStateFrame) {
    if (!read) return true;
    since = reads.reads;
  }
  // An entry first seen at read 7 holds for reads 7 to 11; at read 12 the difference is 5 and it
  // lets go.
  return reads.reads - since < kKeyHoldReads;
}

// One entry of the script: its first frame (kNoStateFrame while its state has not been entered)
// and its key names, `+`-separated.
struct ScriptEntry {
  std::uint64_t first = 0;
  std::string_view keys;
};

// Reads the entry at `p` and moves past it; false at the end or at a malformed entry.
// An entry starts at a game frame, or at `sS+N`: N frames after the game first entered state S
// (never while it has not), so a script can wait out a boot of any length.
bool next_entry(const char*& p, const StateFrames& stateFrames, ScriptEntry& entry) {
  if (*p == '\0') return false;
  bool anchored = false;
  std::uint64_t anchor = 0;
  if (*p == 's') {
    ++p;
    if (*p < '0' || *p > '9') return false;
    const std::uint64_t state = read_number(p);
    if (*p != '+') return false;
    ++p;
    anchored = true;
    // A state number outside the table is treated like a state not yet entered: the entry parses,
    // but stays inactive.
    anchor = state < stateFrames.size() ? stateFrames[state] : kNoStateFrame;
  }
  if (*p < '0' || *p > '9') return false;
  const std::uint64_t offset = read_number(p);
  if (*p != ':') return false;
  ++p;
  const char* keys = p;
  while (*p != '\0' && *p != ',') ++p;
  // With state 5 first entered at frame 400, `s5+30:A` starts at frame 430. The sum is 64-bit, so
  // a large offset does not wrap round to an early frame.
  entry.first = anchored ? (anchor == kNoStateFrame ? kNoStateFrame : anchor + offset) : offset;
  entry.keys = std::string_view(keys, static_cast<std::size_t>(p - keys));
  if (*p == ',') ++p;
  return true;
}

// Calls `hold` with every scancode the script holds at the frame; stops at the first malformed
// entry. With `reads`, a lone entry's hold also ends after kKeyHoldReads controller reads; entries
// of the same keys that follow on one another make one long hold and keep their frames.
template <typename Hold>
void walk_script(const char* text, std::uint32_t frame, const StateFrames& stateFrames, KeyScriptReads* reads,
                 bool read, Hold hold) {
  // Whether another entry of the same keys starts as this one ends or ends as it starts.
  const auto chained = [&](const ScriptEntry& e) {
    ScriptEntry o;
    for (const char* q = text; next_entry(q, stateFrames, o);) {
      // `100:Up,110:Up` is one hold over frames 100 to 119, and neither entry counts reads. The
      // key text must match exactly: `A+B` and `B+A` do not chain. The scan uses its own pointer,
      // so the outer walk keeps its place.
      if (o.keys == e.keys && o.first != kNoStateFrame && (o.first == e.first + 10 || o.first + 10 == e.first)) return true;
    }
    return false;
  };
  ScriptEntry entry;
  const char* p = text;
  for (std::size_t index = 0; next_entry(p, stateFrames, entry); ++index) {
    // The order of the tests matters: holds_at_read records the entry's first read, so it may run
    // only for an entry that is inside its ten frames and not chained. Called earlier, it would
    // use up the reads before the entry starts.
    const bool active = entry.first != kNoStateFrame && entry.first <= frame && frame < entry.first + 10 &&
                        (reads == nullptr || chained(entry) || holds_at_read(*reads, index, read));
    if (!active) continue;
    std::size_t at = 0;
    while (at < entry.keys.size()) {
      std::size_t plus = entry.keys.find('+', at);
      if (plus == std::string_view::npos) plus = entry.keys.size();
      char name[64];
      // SDL wants a terminated name, which a string_view slice is not, so the name is copied;
      // anything past 63 characters is cut.
      const std::size_t length = std::min<std::size_t>(plus - at, 63);
      entry.keys.copy(name, length, at);
      name[length] = '\0';
      const SDL_Scancode code = SDL_GetScancodeFromName(name);
      if (code != SDL_SCANCODE_UNKNOWN) hold(static_cast<int>(code));
      at = plus + 1;
    }
  }
}

bool key_held(int index, void*) {
  const std::int32_t code = settings_record.keys[index];
  // A code outside this range counts as unbound, and the test also keeps the index inside the
  // scripted table.
  if (code < 1 || code > 511) {
    return false;
  }
  int count = 0;
  const bool* state = SDL_GetKeyboardState(&count);
  // SDL's array may be shorter than the code, hence the count. A scripted key counts like a
  // pressed one, so scripts act through the player's bindings.
  return (state != nullptr && code < count && state[code]) || glue().scripted[static_cast<size_t>(code)];
}

void apply_controller_settings(int port) {
  PortCache& cache = glue().ports[static_cast<size_t>(port)];
  const Settings& s = settings_record;
  // Leaves the cache untouched, so the settings are still applied once a suitable controller is on
  // this port.
  if (PADGetControllerName(static_cast<std::uint32_t>(port)) == nullptr || PADIsAdapter(static_cast<std::uint32_t>(port)) != 0) {
    return;
  }
  // Runs at each pad read, so the mapping and rumble calls are made only when a setting differs or
  // announce has seen a new controller.
  if (cache.applied && cache.stick == s.stick_deadzone && cache.cstick == s.cstick_deadzone && cache.rumble == s.rumble) {
    return;
  }
  std::uint32_t count = 0;
  PADGetButtonMappings(static_cast<std::uint32_t>(port), &count);  // reads the mapping file first
  if (PADDeadZones* zones = PADGetDeadZones(static_cast<std::uint32_t>(port))) {
    zones->useDeadzones = s.stick_deadzone > 0 || s.cstick_deadzone > 0 ? 1 : 0;
    // Percent to SDL's axis range, rounded down: 20 gives 6553 and 100 gives 32767.
    zones->stickDeadZone = static_cast<std::uint16_t>(s.stick_deadzone * 32767 / 100);
    zones->substickDeadZone = static_cast<std::uint16_t>(s.cstick_deadzone * 32767 / 100);
  }
  const auto strength = static_cast<std::uint16_t>(s.rumble * 65535 / 100);
  PADSetRumbleIntensity(static_cast<std::uint32_t>(port), strength, strength);
  cache.applied = true;
  cache.stick = s.stick_deadzone;
  cache.cstick = s.cstick_deadzone;
  cache.rumble = s.rumble;
}

void apply_linear_triggers(int port, PADStatusRecord& record) {
  if (record.err != PAD_ERR_NONE || !settings_record.linear_triggers || PADIsAdapter(static_cast<std::uint32_t>(port)) != 0) {
    return;
  }
  const PADDeadZones* zones = PADGetDeadZones(static_cast<std::uint32_t>(port));
  if (zones == nullptr || zones->emulateTriggers != 1) {
    return;
  }
  // A trigger whose digital bit is already set keeps the analog value it came with; only the
  // travel before the click is reshaped.
  if ((record.button & PAD_TRIGGER_L) == 0) {
    record.triggerL = linear_trigger(record.triggerL, zones->leftTriggerActivationZone);
  }
  if ((record.button & PAD_TRIGGER_R) == 0) {
    record.triggerR = linear_trigger(record.triggerR, zones->rightTriggerActivationZone);
  }
}

void announce(int port) {
  PortCache& cache = glue().ports[static_cast<size_t>(port)];
  const auto p = static_cast<std::uint32_t>(port);
  const char* name = PADGetControllerName(p);
  if (name == cache.name) {
    return;
  }
  cache.name = name;
  // Another controller must get the settings even when they are unchanged. This works because
  // map_controllers calls announce before apply_controller_settings.
  cache.applied = false;
  if (name == nullptr) {
    return;
  }
  std::uint16_t vendor = 0, product = 0;
  PADGetVendorProduct(p, &vendor, &product);
  std::fprintf(stderr, "[port] input: pad %u = %s (%04x:%04x, type %d%s)\n", p + 1, name, vendor, product,
               PADGetControllerType(p), PADIsAdapter(p) != 0 ? ", Korvabox adapter" : "");
}

void keyboard_over_port0(PADStatusRecord& port0) {
  // Counted before the script is evaluated: update_key_script(true) stamps an entry's first hold
  // with this number.
  ++glue().reads.reads;
  const bool scripted = update_key_script(true);
  SDL_Window* focus = SDL_GetKeyboardFocus();
  const bool focused = focus != nullptr && focus == nimbus::window::get_sdl_window();
  KeyboardPad keys;
  // A script works without window focus. With neither, `keys` stays empty and is still laid over
  // the record, which is what clears an absent port 0.
  if (focused || scripted) {
    const SDL_Keymod mods = SDL_GetModState();
    keys = keyboard_pad(&key_held, nullptr, (mods & SDL_KMOD_ALT) != 0, settings_record.soft_tilt);
  }
  lay_keyboard_over(port0, keys);
}

void pad_log(const PADStatusRecord* status) {
  Glue& g = glue();
  if (!g.padLogRead) {
    g.padLogRead = true;
    g.padLog = std::getenv("KVR_PORT_PADLOG") != nullptr;
  }
  // Logs changes only. The comparison starts from a zeroed record, so an idle all-zero pad prints
  // nothing at first.
  if (!g.padLog || std::memcmp(&status[0], &g.lastLogged, sizeof(PADStatusRecord)) == 0) {
    return;
  }
  g.lastLogged = status[0];
  // PADClamp rewrites the records it gets, so it runs on a copy and the game's own values stay
  // raw. The other three entries are marked as having no controller.
  PADStatusRecord scratch[4]{};
  scratch[0] = status[0];
  for (int i = 1; i < 4; ++i) scratch[i].err = PAD_ERR_NO_CONTROLLER;
  PADClamp(scratch);
  const PADStatusRecord& a = status[0];
  const PADStatusRecord& c = scratch[0];
  std::fprintf(stderr,
               "[port] pad1 frame %u: err %d buttons %04x stick %d,%d cstick %d,%d L %u R %u  -> clamped stick %d,%d "
               "cstick %d,%d L %u R %u\n",
               frame_count(), a.err, a.button, a.stickX, a.stickY, a.substickX, a.substickY, a.triggerL, a.triggerR,
               c.stickX, c.stickY, c.substickX, c.substickY, c.triggerL, c.triggerR);
}

}  // namespace

std::uint8_t linear_trigger(std::uint8_t raw, std::uint16_t activation) {
  const float v = static_cast<float>(raw) / 255.0f;
  // The limit is half of one raw step (1/255 is about 0.0039), so only raw 0 ends here; raw 1
  // already gives at least 30.
  if (v <= 0.0019607844f) {
    return 0;
  }
  const float a = (static_cast<float>(activation) + 1.0f) / 32767.0f;
  // Raw 64 with activation 16383: v is about 0.251 and a about 0.5, so r is about 0.502 and the
  // result is 105. At or past the activation point r is capped at 1, which gives 180.
  const float r = a > 0.0f ? v / a : 1.0f;
  return static_cast<std::uint8_t>(round_half_away(std::fmin(1.0f, r) * 150.0f + 30.0f));
}

KeyboardPad keyboard_pad(bool (*held)(int, void*), void* user, bool altHeld, std::int32_t softTilt) {
  KeyboardPad k;
  const auto h = [&](Key key) { return held(key, user); };
  const bool soft = h(kSoft);
  static constexpr std::pair<Key, std::uint16_t> kButtons[] = {
      {kA, PAD_BUTTON_A},         {kB, PAD_BUTTON_B},           {kX, PAD_BUTTON_X},
      {kY, PAD_BUTTON_Y},         {kZ, PAD_TRIGGER_Z},          {kDpadUp, PAD_BUTTON_UP},
      {kDpadDown, PAD_BUTTON_DOWN}, {kDpadLeft, PAD_BUTTON_LEFT}, {kDpadRight, PAD_BUTTON_RIGHT}};
  for (const auto& [key, bit] : kButtons) {
    if (h(key)) k.buttons |= bit;
  }
  // With Alt down the start binding is ignored, so an Alt combination on that key does not also
  // press Start.
  if (h(kStart) && !altHeld) k.buttons |= PAD_BUTTON_START;
  if (h(kA)) k.analogA = 255;
  if (h(kB)) k.analogB = 255;
  if (h(kL)) {
    // Soft gives half travel without the digital bit: 105 lies midway in 30 to 180, which PADClamp
    // turns into 75 of 150. A full press is 180 with the bit set.
    k.triggerL = soft ? 105 : 180;
    if (!soft) k.buttons |= PAD_TRIGGER_L;
  }
  if (h(kR)) {
    k.triggerR = soft ? 105 : 180;
    if (!soft) k.buttons |= PAD_TRIGGER_R;
  }
  // Opposite keys cancel out: left and right together give 0, as if neither were held.
  const int x = static_cast<int>(h(kStickRight)) - static_cast<int>(h(kStickLeft));
  const int y = static_cast<int>(h(kStickUp)) - static_cast<int>(h(kStickDown));
  if (x != 0 || y != 0) {
    float scale = soft ? 127.0f * static_cast<float>(softTilt) / 100.0f : 127.0f;
    // Keeps a diagonal at the same tilt as a straight push. At full tilt each axis gets 90 instead
    // of 127; with a soft tilt of 50 a straight push gives 64 and a diagonal 45.
    if (x != 0 && y != 0) scale *= 0.70710677f;
    k.stickX = static_cast<std::int8_t>(round_half_away(static_cast<float>(x) * scale));
    k.stickY = static_cast<std::int8_t>(round_half_away(static_cast<float>(y) * scale));
  }
  const int cx = static_cast<int>(h(kCstickRight)) - static_cast<int>(h(kCstickLeft));
  const int cy = static_cast<int>(h(kCstickUp)) - static_cast<int>(h(kCstickDown));
  if (cx != 0 || cy != 0) {
    // The C-stick ignores the soft key; 89.80256 is 127 times 0.7071, the same diagonal scaling as
    // above.
    const float scale = cx != 0 && cy != 0 ? 89.80256f : 127.0f;
    k.substickX = static_cast<std::int8_t>(round_half_away(static_cast<float>(cx) * scale));
    k.substickY = static_cast<std::int8_t>(round_half_away(static_cast<float>(cy) * scale));
  }
  // analogA and analogB need no test here, since each is set together with its button bit.
  k.input = k.buttons != 0 || k.triggerL != 0 || k.triggerR != 0 || k.stickX != 0 || k.stickY != 0 ||
            k.substickX != 0 || k.substickY != 0;
  return k;
}

void lay_keyboard_over(PADStatusRecord& p, const KeyboardPad& k) {
  if (!k.input) {
    // With no key held, an absent pad becomes an empty record, while other errors stay for the
    // game to see.
    if (p.err == PAD_ERR_NO_CONTROLLER) {
      p = PADStatusRecord{};
    }
    return;
  }
  // A record with an error has no usable values to merge with, so the keyboard replaces it whole
  // and clears the error.
  if (p.err != PAD_ERR_NONE) {
    p = PADStatusRecord{k.buttons, k.stickX, k.stickY, k.substickX, k.substickY, k.triggerL, k.triggerR,
                        k.analogA, k.analogB, PAD_ERR_NONE, 0};
    return;
  }
  p.button |= k.buttons;
  // A stick is taken over as a pair. With the pad at 50,30 and the right key held the result is
  // 127,0; merging by axis would leave the pad's 30 in it.
  if (k.stickX != 0 || k.stickY != 0) {
    p.stickX = k.stickX;
    p.stickY = k.stickY;
  }
  if (k.substickX != 0 || k.substickY != 0) {
    p.substickX = k.substickX;
    p.substickY = k.substickY;
  }
  // The stronger press wins, so a light keyboard press does not weaken a trigger pulled further on
  // the pad.
  p.triggerL = std::max(p.triggerL, k.triggerL);
  p.triggerR = std::max(p.triggerR, k.triggerR);
  p.analogA = std::max(p.analogA, k.analogA);
  p.analogB = std::max(p.analogB, k.analogB);
}

StateFrames no_state_frames() {
  StateFrames frames;
  // Zero would be a valid frame, so the table must start at kNoStateFrame or entries would count
  // from states not yet entered.
  frames.fill(kNoStateFrame);
  return frames;
}

bool script_holds(const char* script, std::uint32_t frame, int scancode, const StateFrames& stateFrames,
                  KeyScriptReads* reads) {
  bool found = false;
  // Evaluated as a controller read: when `reads` is given, this call may record an entry's first
  // read in it. The caller advances the read count.
  walk_script(script, frame, stateFrames, reads, true, [&](int code) { found = found || code == scancode; });
  return found;
}

void note_app_state(std::int32_t state) {
  Glue& g = glue();
  // Only the first entry into a state is stored, so coming back to it does not run its script
  // entries again. Numbers outside the table are ignored.
  if (state >= 0 && static_cast<std::size_t>(state) < g.stateFrames.size() &&
      g.stateFrames[static_cast<std::size_t>(state)] == kNoStateFrame) {
    g.stateFrames[static_cast<std::size_t>(state)] = frame_count();
  }
}

bool update_key_script(bool read) {
  Glue& g = glue();
  // Rebuilt from nothing on each call, so a key whose entry has ended is released without any
  // release step.
  g.scripted.fill(false);
  bool any = false;
  walk_script(script_text().c_str(), frame_count(), g.stateFrames, &g.reads, read, [&](int code) {
    if (code > 0 && code < 512) {
      g.scripted[static_cast<size_t>(code)] = true;
      any = true;
    }
  });
  return any;
}

bool scripted_key_down(int scancode) {
  if (scancode < 1 || scancode > 511) {
    return false;
  }
  // Evaluated again for the current frame, since the last pad read may be older. Passing false
  // keeps this query from starting an entry's read count.
  update_key_script(false);
  return glue().scripted[static_cast<size_t>(scancode)];
}

void apply_button_layout() {
  if (!settings_record.layout) {
    return;  // "nimbus": the built-in tables stay
  }
  PADDefaultMapping mapping{};
  const PADButtonMapping buttons[PAD_BUTTON_COUNT] = {
      {0, PAD_BUTTON_A, 0},     {2, PAD_BUTTON_B, 0},       {1, PAD_BUTTON_X, 0},    {3, PAD_BUTTON_Y, 0},
      {6, PAD_BUTTON_START, 0}, {10, PAD_TRIGGER_Z, 0},     {-1, PAD_TRIGGER_L, 0},  {-1, PAD_TRIGGER_R, 0},
      {11, PAD_BUTTON_UP, 0},   {12, PAD_BUTTON_DOWN, 0},   {13, PAD_BUTTON_LEFT, 0}, {14, PAD_BUTTON_RIGHT, 0}};
  std::copy(std::begin(buttons), std::end(buttons), mapping.buttons);
  const PADAxisTable axes = nimbus::pad::builtin_axis_table();
  // The button table is replaced, but the axes keep the built-in assignments; without this copy
  // the mapping would hold empty axes.
  std::copy(axes.begin(), axes.end(), mapping.axes);
  for (int type : {4, 5, 6, 1, 2, 3}) {
    PADSetDefaultMapping(&mapping, type);
  }
}

std::uint32_t map_controllers(PADStatusRecord* status) {
  padfx::update_virtual_pad();
  const std::uint32_t mask = PADRead(status);
  for (int port = 0; port < 4; ++port) {
    announce(port);
    apply_controller_settings(port);
    // Done before the keyboard is laid over, so its finished trigger values of 105 and 180 are not
    // rescaled. It also reads the dead zones after the settings step above it.
    apply_linear_triggers(port, status[port]);
  }
  // While a replay plays, live keys and mouse buttons stay out of the records.
  if (settings_record.keyboard && !replay::is_playing()) {
    keyboard_over_port0(status[0]);
    // Follows the keyboard because it builds on the merged record: the left button raises R to 105
    // only when it is still at 104 or less.
    menu::apply_mouse_buttons(status);
  }
  bool back = false;
  for (int port = 0; port < 4; ++port) {
    back = back || (status[port].err == PAD_ERR_NONE && (status[port].extButtons & PAD_EXT_BACK) != 0);
  }
  // Acts on the press, not the hold: Back toggles the menu once and must be released on all ports
  // before it toggles again.
  if (back && !glue().backHeld) {
    menu::toggle();
  }
  glue().backHeld = back;
  // Tested after the toggle, so the same read that opens the menu is already blanked and its
  // buttons do not reach the game.
  if (menu::is_open() || mp::ui_is_open()) {
    for (int port = 0; port < 4; ++port) {
      PADStatusRecord& s = status[port];
      // Ports with an error keep it, so blanking does not make an absent controller look
      // connected.
      if (s.err == PAD_ERR_NONE) {
        s = PADStatusRecord{};
      }
    }
  }
  qol::freeze_options();
  // Placed after the blanking, so the replay code is handed empty records while a menu is open.
  replay::frame_check(status);
  move_test::step(status);
  // Logged after the steps that are handed the records, so the line shows what this function
  // leaves for the game.
  pad_log(status);
  padfx::update();
  speaker::tag_tracks();
  haptics::update();
  // This is PADRead's own mask; a port 0 filled in by the keyboard adds no bit to it.
  return mask;
}

}  // namespace port::input
