// The settings menu: opening and closing, the input it takes from the game, its window over the
// game (drawn by the window hook), its fonts, and the menu test of KVR_PORT_MENU_TEST. Game thread.
#pragma once

#include <cstdint>

namespace port {

struct Settings;

namespace menu {

inline constexpr int kPageCount = 8;

// The page list in navigation order: name, icon code point (of the system's icon font).
struct PageEntry {
  const char* name;
  std::uint32_t icon;
};
extern const PageEntry kPages[kPageCount];

// Once at start-up, after the GUI exists: the menu's fonts from the host's font folder, or the
// GUI's default font when they are missing.
void load_fonts();
// Opens or closes the menu (Esc in the window hook, a pad's menu button).
void toggle();
bool is_open();
// A key binding or the Gameplay page's key prompt waits for a key: Esc is then not the menu key.
bool is_capturing();
// The GUI wants text input (false without a GUI).
bool gui_text_input();
// Whether Esc opens or closes the menu: never while a key is being captured; it closes an open
// menu, and opens it only while the multiplayer menu is closed and no GUI text field takes keys.
bool escape_toggles(bool capturing, bool open, bool multiplayer_menu_open, bool text_input);
// Every frame from the window hook: the menu test, the trackers overlay, the window while open,
// and the frame-rate text when given and not empty.
void draw(const char* status_text);

// The selected page (0..7; a value out of range is reset to 0 when drawn).
int page();
void set_page(int page);

// s: the display height against 1080, within 0.62..2.2.
float ui_scale_for(float display_height);
struct WindowSize {
  float width, height;
};
// The window's size on a display at scale s.
WindowSize window_size_for(float display_width, float display_height, float s);

// KVR_PORT_MENU_TEST: "all" or a page 0..7, optionally "@count" (draw calls, default 120) or
// "@+count" (draw calls from the first one after the game first gave the player control). Any
// other value is refused (valid false) with the reason in `error`.
struct MenuTest {
  bool valid = false;
  bool all = false;
  bool after_control = false;
  int page = 0;
  int at = 120;
};
MenuTest parse_menu_test(const char* value, const char** error);
// What the menu test does at one draw call: open on a page, take a shot, or nothing.
struct MenuTestStep {
  int open_page = -1;  // select this page and open the menu when it is closed
  int show_page = -1;  // move to this page ("all")
  std::int32_t shot = 0;  // screenshot number to request, 0 for none
};
// `draws`: the draw calls before this one (0 for the first).
MenuTestStep menu_test_step(const MenuTest& test, std::int64_t draws);
// One draw call's step of the menu test (draw runs it first): KVR_PORT_MENU_TEST is read on the
// first call; a value it refuses is logged and ignored.
void run_menu_test();

// Key capture of a Keyboard & Mouse binding: the binding index waiting for a key, -1 for none.
int capturing_binding();
// Starts capturing binding `index` (0..20), disarmed: a key still held from the click is not taken.
void start_binding_capture(int index);
void end_binding_capture();
// One step of the capture over the keyboard state (`count` entries, one per scancode): the first
// pressed key once armed sets the binding (Escape keeps it, Backspace clears it). Returns true when
// the capture ended (the settings are then marked changed by the caller's kit call).
bool binding_capture_step(Settings& settings, const bool* keys, int count);
// Whether the capture has seen every key up, so that the next key down is taken.
bool binding_capture_armed();

// The GUI's part of opening and closing, given by the window when the GUI exists: `navigation`
// switches keyboard and gamepad navigation on when opening and returns whether gamepad navigation
// was on before; when closing it switches both off unless `was_on` (the value it returned on
// opening). `text_input`: the GUI wants text input. Tests give their own.
struct GuiSide {
  bool (*navigation)(bool opening, bool was_on) = nullptr;
  bool (*text_input)() = nullptr;
};
void set_gui_side(const GuiSide& side);

// Forgets the menu state (tests): closed, page 0, no capture, menu test read again.
void reset();

}  // namespace menu
}  // namespace port
