// Every row of the settings menu's pages as a table: how a real key or pointer event reaches it,
// the value port_settings.ini then holds, and the runner that drives a page's rows in turn.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/port/menu_pages/menu_run.h"

namespace menu_run {

enum class How {
  kClick,   // a click at `fraction` of the control's width (a switch, a slider, a button)
  kCombo,   // a click opens the list, then the keys `keys` pick the entry
  kKey,     // a click starts the key capture, then the key `keys` is held until the file has it
  kType,    // a click with Ctrl held makes the field a text box; `keys` are typed into it
};

struct Row {
  const char* id;  // the control's name in the trace
  How how;
  double fraction;
  const char* keys;
  const char* ini;    // the key (or "section/key") in port_settings.ini
  const char* value;  // the text it then holds; empty: a number from `low` to `high`
  int low = 0, high = 0;
};

// The program's log without its window-shot and frame lines.
inline std::string log_lines(const std::string& err) {
  std::string kept;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(start, end - start);
    if (line.rfind("[port] screenshot ", 0) != 0 && line.rfind("[port] frame ", 0) != 0) kept += line + "\n";
    start = end + 1;
  }
  return kept;
}

inline bool holds(const std::string& ini, const Row& row) {
  const std::string text = ini_value(ini, row.ini);
  if (row.value[0] != '\0') return text == row.value;
  if (text.empty()) return false;
  const int v = std::atoi(text.c_str());
  return v >= row.low && v <= row.high;
}

constexpr const char* kChanged = "[trace] menu setting changed\n";
constexpr const char* kCaptureArmed = "[trace] menu key capture armed\n";

// Drives one row, until the menu has taken the change.
inline void drive(MenuRun& run, const Row& row) {
  SCOPED_TRACE(row.id);
  const std::size_t from = run.err().size();

  switch (row.how) {
    case How::kClick:
      ASSERT_TRUE(run.click_control(row.id, row.fraction)) << log_lines(run.err());
      break;
    case How::kCombo:
      ASSERT_TRUE(run.click_control(row.id, 0.5)) << log_lines(run.err());
      // The list opens in the next frame.
      run.pause(0);
      ASSERT_TRUE(run.key(std::string(row.keys) + " Return"));
      break;
    case How::kKey:
      ASSERT_TRUE(run.click_control(row.id, 0.5)) << log_lines(run.err());
      // The key goes down once the capture has seen every key up: a key already down when the
      // capture starts is never taken, and on a loaded machine the click may reach the program
      // a frame or more after a shot that follows it.
      ASSERT_TRUE(run.wait_line(kCaptureArmed, from)) << "no key capture\n" << log_lines(run.err());
      // Held until taken: a press shorter than a program frame could go unseen.
      ASSERT_TRUE(run.xdo(std::string("keydown ") + row.keys));
      run.wait_line(kChanged, from);
      ASSERT_TRUE(run.xdo(std::string("keyup ") + row.keys));
      break;
    case How::kType:
      ASSERT_TRUE(run.click_control(row.id, row.fraction, "ctrl")) << log_lines(run.err());
      run.pause(0);
      ASSERT_TRUE(run.key(std::string("ctrl+a ") + row.keys + " Return"));
      break;
  }
  EXPECT_TRUE(run.wait_line(kChanged, from)) << "no change taken\n" << log_lines(run.err());
}

// Opens page `index` by its navigation entry (the menu open), drives `rows` in turn, and waits
// for port_settings.ini to hold every new value (saved about a second after a change).
inline void drive_page(MenuRun& run, int index, const char* name, const std::vector<Row>& rows) {
  SCOPED_TRACE(name);
  const std::string line = std::string("[trace] menu page ") + name + "\n";
  const std::string err = run.err();
  const std::size_t shown = err.rfind("[trace] menu page ");
  // The trace names a page when another was shown before it.
  if (shown == std::string::npos || err.compare(shown, line.size(), line) != 0) {
    const std::size_t from = err.size();
    ASSERT_TRUE(run.click_page(index));
    ASSERT_TRUE(run.wait_line(line, from)) << log_lines(run.err());
  }
  for (const Row& row : rows) {
    drive(run, row);
    if (::testing::Test::HasFatalFailure()) return;
  }
  run.within(40, [&] {
    const std::string ini = run.ini();
    return std::all_of(rows.begin(), rows.end(), [&](const Row& r) { return holds(ini, r); });
  });
  const std::string ini = run.ini();
  for (const Row& row : rows) {
    EXPECT_TRUE(holds(ini, row)) << row.id << ": " << row.ini << " = " << ini_value(ini, row.ini) << ", not "
                                 << row.value << " (" << row.low << ".." << row.high << ")";
  }
}

// Opens or closes the menu with Esc.
inline void escape(MenuRun& run, const char* line) {
  const std::size_t from = run.err().size();
  ASSERT_TRUE(run.key("Escape"));
  ASSERT_TRUE(run.wait_line(line, from)) << run.game().both();
}

}  // namespace menu_run
