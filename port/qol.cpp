// The quality-of-life record fixed once per game frame, its getters, cheats and messages.
#include "port/qol.h"

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_timer.h>
#include <SDL3/SDL_video.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "nimbus/window.h"
#include "port/audio/audio.h"
#include "port/automation.h"
#include "port/input.h"
#include "port/menu.h"
#include "port/replay.h"
#include "port/settings.h"

namespace port::qol {
namespace {

// Game main thread: the frame's record and whether it was fixed.
QolRecord g_record{};
// Set by the first freeze_options(). Until then options() rebuilds the record on each call and
// game_speed_factor() stays at 1.
bool g_fixed = false;
int g_ff_env = -1;  // KVR_PORT_FF, -1 until read
// Read by the audio DMA timing on the OS timer thread.
std::atomic<bool> g_focus_paused{false};
// A scripted loss of focus: it begins once the game reaches `frame` and lasts `millis`. `noted`
// and `noted_at` keep the moment it began.
struct FocusScript {
  bool read = false, set = false;
  std::int64_t frame = 0, millis = 0;
  bool noted = false;
  std::uint64_t noted_at = 0;
} g_focus;
MillisecondClock g_clock = nullptr;
std::uint64_t millis_now() { return g_clock != nullptr ? g_clock() : SDL_GetTicks(); }
// Empty text means no message; `expiry` is the first game frame in which it is no longer shown.
struct Message {
  char text[96] = {};
  std::uint32_t expiry = 0;
} g_message;
// A capture first waits for every key to be up (`armed`), then takes the next key down.
struct Capture {
  bool capturing = false, armed = false;
  std::uint64_t gui_frame = 0;  // the last GUI frame that drew the page while capturing
} g_capture;

bool online() { return automation::game().online(); }

int ff_env() {
  if (g_ff_env < 0) {
    const char* v = automation::env("KVR_PORT_FF");
    // Saturating: any number past an int still asks for the fastest speed.
    const long long n = v != nullptr ? std::strtoll(v, nullptr, 10) : 0;
    // The lower bound also protects the cache: a negative result would look like "not read yet"
    // and be parsed again on each call.
    g_ff_env = static_cast<int>(std::clamp<long long>(n, 0, 1 << 30));
  }
  return g_ff_env;
}

// Works from the record rather than the settings, so it follows what the replay exchange left in
// it. Bit 0x40 is infinite lives, 0x80 infinite water; nothing is written unless a stage is
// running and the flags exist.
void apply_cheats(const QolRecord& r) {
  if ((r.flags & 0xC0) == 0) return;
  automation::GameState& g = automation::game();
  int director = 0;
  if (!g.stage_director(&director) || !g.stage_running() || !g.has_flags()) return;
  // Only ever raises the value: 2 becomes 3, while 5 stays as it is.
  if ((r.flags & 0x40) && g.flag(0x20001) <= 2) g.set_flag(0x20001, 3);
  automation::Player p;
  if ((r.flags & 0x80) && g.player(&p) && p.has_backpack && p.water < p.tank_capacity) g.set_water(p.tank_capacity);
}

}  // namespace

// Returns 1, 2 or 4 only; a speed setting of 3 gives 2. An open menu forces normal speed even with
// the key held.
int fast_forward_factor(const Settings& settings, bool menu_open, bool key_held) {
  if (!settings.fast_forward || menu_open || !key_held) return 1;
  return settings.fast_forward_speed < 4 ? 2 : 4;
}

// The real keyboard counts only while this program's window has the keyboard focus; scripted keys
// count regardless.
bool key_down(int scancode) {
  if (scancode < 1 || scancode > 511) return false;
  SDL_Window* window = nimbus::window::get_sdl_window();
  if (window != nullptr && SDL_GetKeyboardFocus() == window) {
    int count = 0;
    const bool* state = SDL_GetKeyboardState(&count);
    if (state != nullptr && scancode < count && state[scancode]) return true;
  }
  return input::scripted_key_down(scancode);
}

void current_options(QolRecord* record) {
  const Settings& s = settings_record;
  // Online play leaves out auto save, continue after Shine, both cheats and any game speed above
  // 1. The skip, camera and text options still apply.
  const bool off = online();
  *record = QolRecord{};
  record->flags = static_cast<std::uint8_t>((s.skip_intro ? 0x01 : 0) | (s.skip_cutscenes ? 0x02 : 0) |
                                            (s.camera_invert_x ? 0x10 : 0) | (s.camera_invert_y ? 0x20 : 0));
  if (!off) {
    record->flags |= static_cast<std::uint8_t>((s.auto_save ? 0x04 : 0) | (s.continue_after_shine ? 0x08 : 0) |
                                               (s.infinite_lives ? 0x40 : 0) | (s.infinite_water ? 0x80 : 0));
  }
  record->text_speed = static_cast<std::uint8_t>(s.text_speed);
  // Halved to fit a byte, which drops the odd percent: 75 is stored as 37 and later applied as
  // 0.74. A setting of 100 becomes 50, the neutral value.
  record->camera_speed_half = static_cast<std::uint8_t>(s.camera_speed / 2);
  record->game_speed = 1;
  // The lower clamp means an enabled free camera never yields 0, which stands for "off".
  if (s.free_camera) record->free_camera_zoom = static_cast<std::uint8_t>(std::clamp(s.free_camera_zoom, 75, 150));
  if (off) return;
  if (s.fast_forward) {
    record->game_speed = static_cast<std::uint8_t>(
        fast_forward_factor(s, menu::is_open(), key_down(s.fast_forward_key)));
  }
  const int ff = ff_env();
  // KVR_PORT_FF overrides the key, the open menu and the setting: 2 or 3 gives 2, larger values 4,
  // while 0 and 1 change nothing.
  if (ff > 1) record->game_speed = ff < 4 ? 2 : 4;
}

// The replay gets the record before it is stored, so the getters and the cheats see the same
// values. Settings edited later in the frame take effect at the next call.
void freeze_options() {
  QolRecord r;
  current_options(&r);
  replay::exchange_qol_record(&r);
  g_record = r;
  g_fixed = true;
  apply_cheats(r);
}

const QolRecord& options() {
  if (!g_fixed) {
    QolRecord r;
    current_options(&r);
    replay::current_qol_record(&r);
    g_record = r;
  }
  return g_record;
}

bool skip_intro() { return (options().flags & 0x01) != 0; }
bool skip_cutscenes() { return (options().flags & 0x02) != 0; }
int text_speed() { return options().text_speed; }
bool auto_save() { return (options().flags & 0x04) != 0; }
bool continue_after_shine() { return (options().flags & 0x08) != 0; }
int free_camera_zoom() { return options().free_camera_zoom; }
// Does not go through options(), so before the first fix the speed is 1 whatever the key or
// KVR_PORT_FF says.
int game_speed_factor() { return g_fixed ? g_record.game_speed : 1; }

void apply_camera_options(float* x, float* y) {
  const QolRecord& r = options();
  if (r.flags & 0x10) *x = -*x;
  if (r.flags & 0x20) *y = -*y;
  // 50 is a factor of 1 and is skipped; 25 would halve the stick and 100 double it.
  if (r.camera_speed_half != 50) {
    const float f = r.camera_speed_half / 50.0f;
    *x *= f;
    *y *= f;
  }
}

// With a script set, the real window focus is ignored. "600:2000" asks for a pause from game frame
// 600 for 2000 ms; "600" alone leaves the length at 0 and never pauses.
bool focus_pause_wanted() {
  if (!settings_record.pause_on_focus_loss || online() || replay::is_playing()) return false;
  if (!g_focus.read) {
    g_focus.read = true;
    if (const char* v = automation::env("KVR_PORT_FOCUSSCRIPT")) {
      // F[:M] in decimal digits; a frame past the game's counter is never reached, and text that
      // is not this form pauses nothing.
      std::string_view text = v;
      g_focus.set = true;
      if (!automation::take_unsigned(text, &g_focus.frame)) g_focus.frame = std::int64_t{1} << 40;
      if (automation::take_char(text, ':') && !automation::take_unsigned(text, &g_focus.millis)) g_focus.millis = 0;
    }
  }
  if (!g_focus.set) {
    SDL_Window* window = nimbus::window::get_sdl_window();
    // Without a window there is no focus to lose, so nothing pauses.
    return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) == 0;
  }
  // The start is a game frame but the length is clock time, so the moment is noted once and the
  // end does not depend on the frame counter advancing.
  if (!g_focus.noted) {
    if (static_cast<std::int64_t>(automation::game().frame()) < g_focus.frame) return false;
    g_focus.noted = true;
    g_focus.noted_at = millis_now();
  }
  return millis_now() - g_focus.noted_at < static_cast<std::uint64_t>(g_focus.millis);
}

void set_millisecond_clock(MillisecondClock clock) { g_clock = clock; }

void set_focus_paused(bool paused) {
  // The audio DMA asks from the OS timer thread; it need not ask before the first pause.
  static const bool linked = (audio::set_focus_pause_query(paused_by_focus), true);
  (void)linked;
  // The exchange returns the previous state, so repeating the same state logs nothing.
  if (g_focus_paused.exchange(paused) != paused) {
    automation::log(2, "[qol] %s (window focus)\n", paused ? "paused" : "resumed");
  }
}

bool paused_by_focus() { return g_focus_paused.load(); }

// A new message replaces the current one. Text is cut at 95 characters, and null becomes empty
// text, which is never shown.
void show_message(const char* text) {
  std::snprintf(g_message.text, sizeof g_message.text, "%s", text != nullptr ? text : "");
  // A message set at frame 1000 is shown up to and including frame 1149.
  g_message.expiry = automation::game().frame() + 150;
  automation::log(2, "[qol] %s\n", g_message.text);
}

const char* message_at(std::uint32_t frame) {
  if (g_message.text[0] == '\0' || frame >= g_message.expiry) return nullptr;
  return g_message.text;
}

void start_key_capture(std::uint64_t gui_frame) { g_capture = {true, false, gui_frame}; }
bool capturing_key() { return g_capture.capturing; }
bool key_capture_armed() { return g_capture.capturing && g_capture.armed; }
void end_key_capture() { g_capture = {}; }

// Meant to run once per GUI frame that draws the page; a repeat in the same frame is accepted, but
// a gap of a whole frame ends the capture.
void key_capture_step(bool (*held)(int scancode), std::uint64_t gui_frame) {
  if (!g_capture.capturing) return;
  // A frame without the page (menu closed, another page) ends the capture without a change: the
  // keys held when the page comes back are not meant for it.
  if (gui_frame != g_capture.gui_frame && gui_frame != g_capture.gui_frame + 1) {
    g_capture = {};
    return;
  }
  g_capture.gui_frame = gui_frame;
  int first = 0;
  bool any = false;
  for (int code = 1; code <= 511; ++code) {
    if (!held(code)) continue;
    any = true;
    // Return and Space press the button that started the capture: passed over.
    if (code == 40 || code == 44) continue;
    // With several keys down at once, the lowest scancode wins.
    if (first == 0) first = code;
  }
  if (!g_capture.armed) {
    // `any` includes Return and Space, so the press that started the capture must be released
    // before a key is accepted.
    g_capture.armed = !any;
    return;
  }
  if (first == 0) return;
  // Scancode 41 ends the capture and leaves the setting unchanged.
  if (first != 41) {
    settings_record.fast_forward_key = first;
  }
  g_capture = {};
}

// Leaves the replacement clock in place, and clears the focus pause directly, without the
// "resumed" log line.
void reset() {
  g_record = QolRecord{};
  g_fixed = false;
  g_ff_env = -1;
  g_focus = FocusScript{};
  g_focus_paused = false;
  g_message = Message{};
  g_capture = Capture{};
}

}  // namespace port::qol
