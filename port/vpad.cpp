// Virtual test controller: attached through SDL's virtual joysticks so that the whole controller
// path treats it as a real device; its script and its logged outputs serve automated tests.
#include "port/vpad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_joystick.h>

#include "port/later_subsystems.h"
#include "port/vpad_kind.h"
#include "port/retrace.h"

namespace port::padfx {
namespace {

// Game main thread; SDL calls the output callbacks from the same thread as it rumbles.
struct Vpad {
  // Set before the attach is tried, so a controller that could not be attached is not tried again
  // on every frame.
  bool attempted = false;
  SDL_JoystickID id = 0;
  SDL_Joystick* joystick = nullptr;
  // The script's LT and RT values at their last log line; they serve only to log changes.
  std::array<float, 2> lastTriggers{};
  std::uint16_t rumble[2] = {0, 0};
  std::uint16_t triggers[2] = {0, 0};
  std::string script;
};

Vpad& vpad() {
  static Vpad v;
  return v;
}

// Exactly one of axis and button is set in each entry; the other is -1 and is skipped when a value
// is applied.
struct NameTarget {
  const char* name;
  int axis;    // 0..5, or -1
  int button;  // SDL gamepad button, or -1
};

// Several names may share an index, such as SOUTH and CROSS. Buttons 5, 7, 8 and 14 have no name,
// so a script cannot press them.
constexpr NameTarget kNames[] = {
    {"LX", 0, -1},         {"LY", 1, -1},       {"RX", 2, -1},      {"RY", 3, -1},        {"LT", 4, -1},
    {"RT", 5, -1},         {"SOUTH", -1, 0},    {"CROSS", -1, 0},   {"EAST", -1, 1},      {"CIRCLE", -1, 1},
    {"WEST", -1, 2},       {"SQUARE", -1, 2},   {"NORTH", -1, 3},   {"TRIANGLE", -1, 3},  {"BACK", -1, 4},
    {"CREATE", -1, 4},     {"START", -1, 6},    {"OPTIONS", -1, 6}, {"LB", -1, 9},        {"RB", -1, 10},
    {"UP", -1, 11},        {"DOWN", -1, 12},    {"LEFT", -1, 13},   {"RIGHT", -1, 14},
};

// Clamping after each digit keeps the 64-bit sum from overflowing, however long the number is. On
// failure neither `p` nor `out` changes.
bool read_number(const char*& p, std::uint64_t& out) {
  if (*p < '0' || *p > '9') {
    return false;
  }
  out = 0;
  while (*p >= '0' && *p <= '9') {
    out = std::min<std::uint64_t>(out * 10 + static_cast<std::uint64_t>(*p - '0'), 0xFFFFFFFFull);
    ++p;
  }
  return true;
}

}  // namespace

// The script is parsed anew from its start for each frame, so nothing carries over: a control that
// no active entry names is at rest. "10-20:LX=0.5+CROSS,40:RT" gives LX 0.5 and button 0 at frame
// 15, and nothing at frame 30. Where active entries overlap, the later one wins.
VirtualPadState virtual_pad_script(const char* script, std::uint32_t frame) {
  VirtualPadState state;
  const char* p = script != nullptr ? script : "";
  while (*p != '\0') {
    std::uint64_t first = 0;
    if (!read_number(p, first)) {
      break;
    }
    // A lone start frame lasts 11 frames: "40:RT" holds from 40 through 50. In 64 bits, a start
    // clamped to 0xFFFFFFFF does not wrap here.
    std::uint64_t last = first + 10;
    if (*p == '-') {
      ++p;
      if (!read_number(p, last)) {
        break;
      }
    }
    if (*p != ':') {
      break;
    }
    ++p;
    // Both ends count. A reversed range such as 20-10 is never active, but its controls are still
    // parsed to reach the next entry.
    const bool active = first <= frame && frame <= last;
    while (*p != '\0' && *p != ',') {
      char name[32];
      size_t length = 0;
      while (*p != '\0' && *p != '+' && *p != ',' && *p != '=') {
        // Characters past the 31st are dropped but still consumed, which leaves room for the
        // terminator and keeps the parser in step.
        if (length < 31) name[length++] = *p;
        ++p;
      }
      name[length] = '\0';
      // A name without "=" means fully deflected or pressed.
      float value = 1.0f;
      if (*p == '=') {
        ++p;
        char* end = nullptr;
        value = std::strtof(p, &end);
        // Text that is no number leaves `end` at `p` and gives 0; whatever follows the number is
        // skipped up to the next "+" or ",".
        p = end != p ? end : p;
        while (*p != '\0' && *p != '+' && *p != ',') ++p;
      }
      if (active) {
        for (const NameTarget& t : kNames) {
          if (strcasecmp(t.name, name) != 0) continue;
          if (t.axis >= 0) state.axes[static_cast<size_t>(t.axis)] = value;
          if (t.button >= 0) state.buttons[static_cast<size_t>(t.button)] = value >= 0.5f;
        }
      }
      if (*p == '+') ++p;
    }
    if (*p == ',') ++p;
  }
  return state;
}

// LY 1 becomes -32767, since SDL's y axes grow downwards. A trigger spreads 0..1 over the whole
// range: 0 gives -32768, 0.5 gives -1 and 1 gives 32767. A NaN ends up as 1, because fmin returns
// its other operand.
std::int16_t virtual_axis_value(int axis, float v) {
  if (axis < 4) {
    float s = std::fmax(-1.0f, std::fmin(1.0f, v));
    if (axis == 1 || axis == 3) s = -s;
    return static_cast<std::int16_t>(std::round(s * 32767.0f));
  }
  if (v < 0.0f) {
    return -32768;
  }
  return static_cast<std::int16_t>(std::round(std::fmin(v, 1.0f) * 65535.0f - 32768.0f));
}

// Only a change is logged, so a level repeated every frame gives one line. Returning true tells
// SDL that the device took the rumble.
bool vpad_rumble(void*, std::uint16_t low, std::uint16_t high) {
  Vpad& v = vpad();
  if (low != v.rumble[0] || high != v.rumble[1]) {
    std::fprintf(stderr, "[vpad] frame %u: Rumble %u,%u\n", frame_count(), low, high);
    v.rumble[0] = low;
    v.rumble[1] = high;
  }
  return true;
}

bool vpad_rumble_triggers(void*, std::uint16_t left, std::uint16_t right) {
  Vpad& v = vpad();
  if (left != v.triggers[0] || right != v.triggers[1]) {
    std::fprintf(stderr, "[vpad] frame %u: RumbleTriggers %u,%u\n", frame_count(), left, right);
    v.triggers[0] = left;
    v.triggers[1] = right;
  }
  return true;
}

// Unlike the rumble callbacks, this logs each call, even with an unchanged colour.
bool vpad_set_led(void*, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  std::fprintf(stderr, "[vpad] frame %u: SetLED %u,%u,%u\n", frame_count(), red, green, blue);
  return true;
}

bool vpad_send_effect(void*, const void* data, int size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const unsigned b0 = size > 0 && bytes != nullptr ? bytes[0] : 0;
  const unsigned b1 = size > 1 && bytes != nullptr ? bytes[1] : 0;
  std::string right, left;
  // The last byte read is index 31, so a shorter packet is logged with both trigger lists empty.
  if (size >= 32 && bytes != nullptr) {
    char hex[4];
    for (int i = 10; i <= 20; ++i) {
      std::snprintf(hex, sizeof hex, "%02x ", bytes[i]);
      right += hex;
    }
    for (int i = 21; i <= 31; ++i) {
      std::snprintf(hex, sizeof hex, "%02x ", bytes[i]);
      left += hex;
    }
  }
  std::fprintf(stderr, "[vpad] frame %u: SendEffect %d bytes, enable %02x %02x, R [%s] L [%s]\n", frame_count(), size,
               b0, b1, right.c_str(), left.c_str());
  return true;
}

// The first call attaches and opens the controller, and that call and later ones send the script's
// state for the current frame.
void update_virtual_pad() {
  const VirtualPadKind& info = virtual_pad_kind_info();
  if (info.kind == VirtualPadKind::None) {
    return;
  }
  Vpad& v = vpad();
  if (!v.attempted) {
    v.attempted = true;
    if (const char* script = std::getenv("KVR_PORT_VPADSCRIPT")) {
      v.script = script;
    }
    SDL_VirtualJoystickDesc desc;
    // This clears the whole description and records its size, so it has to come before the fields
    // are filled in.
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.vendor_id = info.vendor;
    desc.product_id = info.product;
    desc.naxes = 6;
    desc.nbuttons = 15;
    // One bit per control: 15 bits for the buttons, 6 for the axes.
    desc.button_mask = 0x7FFF;
    desc.axis_mask = 0x3F;
    desc.name = info.name;
    desc.Rumble = &vpad_rumble;
    // Callbacks left null mark what the device cannot do, so the Xbox kind offers trigger rumble
    // but no LED or effects.
    if (info.kind == VirtualPadKind::Xbox) {
      desc.RumbleTriggers = &vpad_rumble_triggers;
    } else {
      desc.SetLED = &vpad_set_led;
      desc.SendEffect = &vpad_send_effect;
    }
    v.id = SDL_AttachVirtualJoystick(&desc);
    // SDL returns id 0 when attaching fails; `joystick` then stays null and later calls stop at
    // the check below.
    v.joystick = v.id != 0 ? SDL_OpenJoystick(v.id) : nullptr;
    std::fprintf(stderr, "[vpad] attached %s (%04x:%04x): %s\n", info.name, info.vendor, info.product,
                 v.joystick != nullptr ? "ok" : SDL_GetError());
  }
  if (v.joystick == nullptr) {
    return;
  }
  const std::uint32_t frame = frame_count();
  const VirtualPadState state = virtual_pad_script(v.script.c_str(), frame);
  std::int16_t sent[6];
  for (int a = 0; a < 6; ++a) {
    sent[a] = virtual_axis_value(a, state.axes[static_cast<size_t>(a)]);
    SDL_SetJoystickVirtualAxis(v.joystick, a, sent[a]);
  }
  for (int t = 0; t < 2; ++t) {
    const float value = state.axes[static_cast<size_t>(4 + t)];
    if (value != v.lastTriggers[static_cast<size_t>(t)]) {
      SDL_Gamepad* gamepad = SDL_GetGamepadFromID(v.id);
      // SDL applies virtual values at its next joystick update, so this can still be the value
      // before the change. It is -1 while nobody has opened the device as a gamepad.
      const int now = gamepad != nullptr
                          ? SDL_GetGamepadAxis(gamepad, t == 0 ? SDL_GAMEPAD_AXIS_LEFT_TRIGGER : SDL_GAMEPAD_AXIS_RIGHT_TRIGGER)
                          : -1;
      std::fprintf(stderr, "[vpad] frame %u: %s = %.3f (joystick axis %d; SDL gamepad axis now %d)\n", frame,
                   t == 0 ? "LT" : "RT", static_cast<double>(value), sent[4 + t], now);
      v.lastTriggers[static_cast<size_t>(t)] = value;
    }
  }
  for (int b = 0; b < 15; ++b) {
    SDL_SetJoystickVirtualButton(v.joystick, b, state.buttons[static_cast<size_t>(b)]);
  }
}

}  // namespace port::padfx
