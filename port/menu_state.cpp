// The settings menu's state that the controller glue and the game ask: open, page, key capture,
// and the rules of its window's size and of the menu test. The window itself is port/menu.cpp.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/automation.h"
#include "port/menu.h"
#include "port/move_test.h"
#include "port/qol.h"
#include "port/settings.h"

namespace port::menu {

const PageEntry kPages[kPageCount] = {
    {"Display", 0xE7F4}, {"Graphics", 0xE790}, {"Controller", 0xE7FC}, {"Keyboard & Mouse", 0xE765},
    {"Audio", 0xE767},   {"Gameplay", 0xE945}, {"Game", 0xE909},       {"Debug", 0xE90F},
};

namespace {

// Game thread only.
struct State {
  bool open = false;
  int page = 0;
  int capturing = -1;
  bool armed = false;
  bool nav_before = false;
  // KVR_PORT_MENU_TEST, read on the first draw; the draws counted since (with "@+", since the
  // game first gave the player control).
  bool test_read = false;
  MenuTest test;
  std::int64_t draws = 0;
};
State g_state;

// The GUI's side, given by the window once the GUI exists (port/menu.cpp).
GuiSide g_gui{};

constexpr int kEscape = 41;
constexpr int kBackspace = 42;

}  // namespace

void toggle() {
  State& m = g_state;
  m.open = !m.open;
  m.capturing = -1;
  m.armed = false;
  if (g_gui.navigation != nullptr) {
    const bool before = g_gui.navigation(m.open, m.nav_before);
    if (m.open) m.nav_before = before;
  }
  std::fprintf(stderr, "[port] menu %s\n", m.open ? "opened" : "closed");
}

bool is_open() { return g_state.open; }

bool is_capturing() { return g_state.capturing >= 0 || qol::capturing_key(); }

bool gui_text_input() { return g_gui.text_input != nullptr && g_gui.text_input(); }

void set_gui_side(const GuiSide& side) { g_gui = side; }

bool escape_toggles(bool capturing, bool open, bool multiplayer_menu_open, bool text_input) {
  return !capturing && (open || (!multiplayer_menu_open && !text_input));
}

int page() { return g_state.page; }

void set_page(int page) { g_state.page = page; }

float ui_scale_for(float display_height) { return std::clamp(display_height / 1080.0f, 0.62f, 2.2f); }

WindowSize window_size_for(float display_width, float display_height, float s) {
  float width = std::min(0.72f * display_width, 1360.0f * s);
  if (width < 900.0f * s) width = 0.96f * display_width;
  return {width, 0.84f * display_height};
}

MenuTest parse_menu_test(const char* value, const char** error) {
  MenuTest test;
  const auto refuse = [&](const char* why) {
    if (error != nullptr) *error = why;
    return MenuTest{};
  };
  if (value == nullptr || value[0] == '\0') return refuse("it is empty");
  const char* at = std::strchr(value, '@');
  const std::size_t head = at != nullptr ? static_cast<std::size_t>(at - value) : std::strlen(value);
  if (head == 3 && std::strncmp(value, "all", 3) == 0) {
    test.all = true;
  } else if (head == 1 && value[0] >= '0' && value[0] <= '7') {
    test.page = value[0] - '0';
  } else {
    return refuse("it names no page: \"all\" or 0 to 7 are known");
  }
  if (at != nullptr) {
    const char* digits = at + 1;
    if (*digits == '+') {
      test.after_control = true;
      ++digits;
    }
    const std::size_t n = std::strlen(digits);
    if (n == 0 || n > 9 || std::strspn(digits, "0123456789") != n) {
      return refuse("the count after '@' or '@+' is not a whole number of draws (at most 9 digits)");
    }
    test.at = static_cast<int>(std::strtol(digits, nullptr, 10));
  }
  test.valid = true;
  if (error != nullptr) *error = nullptr;
  return test;
}

MenuTestStep menu_test_step(const MenuTest& test, std::int64_t draws) {
  MenuTestStep step;
  if (!test.valid) return step;
  if (draws == test.at) step.open_page = test.all ? 0 : test.page;
  const std::int64_t since = draws - test.at;
  if (!test.all) {
    if (since == 30) step.shot = 700000 + test.page;
    return step;
  }
  if (since < 0 || since >= 320) return step;
  const int page = static_cast<int>(since / 40);
  if (since > 0 && since % 40 == 0) step.show_page = page;
  if (since % 40 == 30) step.shot = 700000 + page;
  return step;
}

void run_menu_test() {
  State& m = g_state;
  if (!m.test_read) {
    m.test_read = true;
    if (const char* value = std::getenv("KVR_PORT_MENU_TEST"); value != nullptr) {
      const char* error = nullptr;
      m.test = parse_menu_test(value, &error);
      if (!m.test.valid) std::fprintf(stderr, "[port] menu test: KVR_PORT_MENU_TEST=\"%s\" ignored: %s\n", value, error);
    }
  }
  if (!m.test.valid) return;
  // How many draws the game takes to load its stage depends on the machine's load; counting from
  // the first control mark keeps the menu over the stage.
  if (m.test.after_control && automation::state().control_counter == 0) return;
  const MenuTestStep step = menu_test_step(m.test, m.draws++);
  // A menu already opened by hand is taken over on the test's page, so each shot shows the page
  // its log line names.
  if (step.open_page >= 0) {
    m.page = step.open_page;
    if (!m.open) toggle();
  }
  if (step.show_page >= 0) m.page = step.show_page;
  if (step.shot != 0) {
    request_test_screenshot(step.shot);
    if (m.test.all) {
      const int shown = step.shot - 700000;
      std::fprintf(stderr, "[port] menu test: page %d (%s)\n", shown, kPages[shown].name);
    }
  }
}

int capturing_binding() { return g_state.capturing; }

void start_binding_capture(int index) {
  g_state.capturing = index >= 0 && index < kKeyBindingCount ? index : -1;
  g_state.armed = false;
}

bool binding_capture_armed() { return g_state.capturing >= 0 && g_state.armed; }

void end_binding_capture() {
  g_state.capturing = -1;
  g_state.armed = false;
}

bool binding_capture_step(Settings& settings, const bool* keys, int count) {
  State& m = g_state;
  if (m.capturing < 0) return false;
  // A state too short to hold the keys cannot say that the keys are up, or which one went down.
  if (keys == nullptr || count < 2) {
    m.armed = true;
    return false;
  }
  bool any = false;
  for (int code = 1; code < count; ++code) {
    if (!keys[code]) continue;
    any = true;
    if (!m.armed) break;
    if (code != kEscape) settings.keys[m.capturing] = code == kBackspace ? 0 : code;
    end_binding_capture();
    return true;
  }
  if (!any) m.armed = true;
  return false;
}

void reset() { g_state = State{}; }

}  // namespace port::menu
