// The default mapping tables, the keyboard binding sets and the names of pad buttons and axes.
#include "nimbus/input/pad_types.h"
#include "platform/malloc_scope.h"

namespace nimbus::pad {
namespace {

// The reserved field is written as 0 because entries are compared and stored with it included.
constexpr PADButtonMapping entry(int32_t native, uint16_t pad) { return PADButtonMapping{native, pad, 0}; }

// Tables 1 and 4 to 10 share the initial values; 2, 3, 11 and 12 differ. A native button of -1
// leaves the pad button without one, as for L and R in table 1. Table 12, for example, becomes
// A=0, X=1, B=2, Y=3, Z=4, L=9, R=10.
PADButtonTable make_table(int number) {
  int32_t b = 1, x = 2, z = 10, l = -1, r = -1;
  bool swapped = false;  // entry order A, X, B, ... as the face buttons are swapped
  if (number == 2 || number == 3) {
    b = 2, x = 1, swapped = true;
  } else if (number == 11) {
    b = 2, x = 1, l = 22, r = 23, swapped = true;
  } else if (number == 12) {
    b = 2, x = 1, z = 4, l = 9, r = 10, swapped = true;
  }
  PADButtonTable t{};
  t[0] = entry(0, PAD_BUTTON_A);
  // Swapping changes only which entry stands first, not which native button an entry names. The
  // position still counts when whole tables are compared or stored, while find_button looks
  // entries up by pad button.
  t[1] = swapped ? entry(x, PAD_BUTTON_X) : entry(b, PAD_BUTTON_B);
  t[2] = swapped ? entry(b, PAD_BUTTON_B) : entry(x, PAD_BUTTON_X);
  t[3] = entry(3, PAD_BUTTON_Y);
  t[4] = entry(6, PAD_BUTTON_START);
  t[5] = entry(z, PAD_TRIGGER_Z);
  t[6] = entry(l, PAD_TRIGGER_L);
  t[7] = entry(r, PAD_TRIGGER_R);
  t[8] = entry(11, PAD_BUTTON_UP);
  t[9] = entry(12, PAD_BUTTON_DOWN);
  t[10] = entry(13, PAD_BUTTON_LEFT);
  t[11] = entry(14, PAD_BUTTON_RIGHT);
  return t;
}

// Table number n sits at index n - 1. The live keys are a copy, so editing them leaves the
// defaults as they were.
struct Tables {
  std::array<PADButtonTable, 12> buttons;
  PADAxisTable axes;
  PADKeyboardSet defaultKeys;
  PADKeyboardSet liveKeys;
  Tables() {
    for (int i = 0; i < 12; ++i) {
      buttons[static_cast<size_t>(i)] = make_table(i + 1);
    }
    axes = builtin_axis_table();
    for (auto& port : defaultKeys) {
      port = unbound_keyboard_port();
    }
    liveKeys = defaultKeys;
  }
};

// Plain data for the event thread; never destroyed, as pad state may be read during exit.
Tables& tables() {
  // Built on the first call and shared from then on; the accessors below hand out references into
  // this one object, so a change through one is seen by later callers.
  static Tables* t = platform::host_new<Tables>();
  return *t;
}

}  // namespace

// Computed afresh on each call, so changes made through default_button_table do not show here.
// Numbers outside 1 to 12 fall back to table 1 in both functions.
PADButtonTable builtin_button_table(int number) { return make_table(number < 1 || number > 12 ? 1 : number); }

PADButtonTable& default_button_table(int number) {
  return tables().buttons[static_cast<size_t>(number < 1 || number > 12 ? 0 : number - 1)];
}

// Each row is native axis, sign, native button, pad axis, and row i holds pad axis i. Native Y
// grows downwards, so the upward half has sign -1: {1, -1, -1, 2} maps the negative half of axis 1
// to "Left Y+".
PADAxisTable builtin_axis_table() {
  return PADAxisTable{{{0, 1, -1, 0},
                       {0, -1, -1, 1},
                       {1, -1, -1, 2},
                       {1, 1, -1, 3},
                       {2, 1, -1, 4},
                       {2, -1, -1, 5},
                       {3, -1, -1, 6},
                       {3, 1, -1, 7},
                       {4, 1, -1, 8},
                       {5, 1, -1, 9}}};
}

PADAxisTable& default_axis_table() { return tables().axes; }

int button_table_number(int32_t type, uint16_t product) {
  // Has to come before the range test, since type 7 also lies within 2 to 9 and would get table 7.
  // Types 10 and 12 fall through to table 1.
  if (type == kConsoleStyleType && product == kConsoleStyleProductId) {
    return 12;
  }
  if ((type >= 2 && type <= 9) || type == 11) {
    return type;
  }
  return 1;
}

// The pad ids are filled in even though no key is bound, so each slot already says which button or
// axis it serves.
PADKeyboardPort unbound_keyboard_port() {
  PADKeyboardPort port{};
  for (size_t i = 0; i < port.buttons.size(); ++i) {
    port.buttons[i] = PADKeyBinding{-1, kKeyboardButtonOrder[i], 0};
  }
  for (size_t i = 0; i < port.axes.size(); ++i) {
    port.axes[i] = PADKeyBinding{-1, static_cast<uint16_t>(i), 0};
  }
  port.enabled = 0;
  return port;
}

PADKeyboardSet& default_keyboard_bindings() { return tables().defaultKeys; }
PADKeyboardSet& live_keyboard_bindings() { return tables().liveKeys; }

// The pointer leads into the caller's table, so writing through it changes that table. If a pad
// button stands in it twice, the first entry wins.
PADButtonMapping* find_button(PADButtonTable& table, uint16_t padButton) {
  for (PADButtonMapping& m : table) {
    if (m.padButton == padButton) {
      return &m;
    }
  }
  return nullptr;
}

PADAxisMapping* find_axis(PADAxisTable& table, int32_t padAxis) {
  for (PADAxisMapping& m : table) {
    if (m.padAxis == padAxis) {
      return &m;
    }
  }
  return nullptr;
}

// Matches exactly one button bit; a combination such as A and B together (0x0300) gives null.
const char* button_name(uint32_t padButton) {
  switch (padButton) {
    case PAD_BUTTON_LEFT: return "Left";
    case PAD_BUTTON_RIGHT: return "Right";
    case PAD_BUTTON_DOWN: return "Down";
    case PAD_BUTTON_UP: return "Up";
    case PAD_TRIGGER_Z: return "Z";
    case PAD_TRIGGER_R: return "R";
    case PAD_TRIGGER_L: return "L";
    case PAD_BUTTON_A: return "A";
    case PAD_BUTTON_B: return "B";
    case PAD_BUTTON_X: return "X";
    case PAD_BUTTON_Y: return "Y";
    case PAD_BUTTON_START: return "Start";
    default: return nullptr;
  }
}

// The names stand in PADAxis order and are indexed directly, so a change to that enum has to be
// made here and in axis_direction_name too.
const char* axis_name(int32_t padAxis) {
  static constexpr const char* kNames[] = {"Left X+",  "Left X-",  "Left Y+",   "Left Y-",   "Right X+",
                                           "Right X-", "Right Y+", "Right Y-", "Trigger L", "Trigger R"};
  return padAxis >= 0 && padAxis < PAD_AXIS_COUNT ? kNames[padAxis] : nullptr;
}

// The triggers answer "N/A"; null is kept for a number that is no pad axis.
const char* axis_direction_name(int32_t padAxis) {
  static constexpr const char* kNames[] = {"Right", "Left", "Up", "Down", "Right",
                                           "Left",  "Up",   "Down", "N/A", "N/A"};
  return padAxis >= 0 && padAxis < PAD_AXIS_COUNT ? kNames[padAxis] : nullptr;
}

}  // namespace nimbus::pad
