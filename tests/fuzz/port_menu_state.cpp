// Fuzz target of the settings menu's state: any KVR_PORT_MENU_TEST text is read without fault and
// what it accepts steps only to pages 0..7 and their shots; the key capture takes any series of
// keyboard states of any length and binds only scancodes inside them.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "port/automation.h"
#include "port/menu.h"
#include "port/settings.h"

namespace port {
void request_test_screenshot(std::int32_t) {}
namespace qol {
bool capturing_key() { return false; }
}  // namespace qol
namespace automation {
State& state() {
  static State shared;
  return shared;
}
}  // namespace automation
}  // namespace port

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const port::menu::MenuTest test = port::menu::parse_menu_test(text.c_str(), nullptr);
    if (!test.valid) return 0;
    if (test.page < 0 || test.page > 7 || test.at < 0) std::abort();
    for (std::int64_t d = test.at; d < test.at + 400; ++d) {
      const port::menu::MenuTestStep step = port::menu::menu_test_step(test, d);
      if (step.open_page > 7 || step.show_page > 7) std::abort();
      if (step.shot != 0 && (step.shot < 700000 || step.shot > 700007)) std::abort();
    }
    return 0;
  }
  // Each state: a length byte, then that many key bytes (non-zero = down).
  port::Settings settings{};
  port::menu::reset();
  port::menu::start_binding_capture(data[0] >> 3 & 15);
  std::size_t at = 1;
  while (at < size) {
    const int count = data[at++];
    std::vector<std::uint8_t> bytes(data + at, data + std::min(size, at + count));
    at += bytes.size();
    std::unique_ptr<bool[]> keys(new bool[bytes.size() + 1]);
    for (std::size_t i = 0; i < bytes.size(); ++i) keys[i] = bytes[i] != 0;
    const int binding = port::menu::capturing_binding();
    const std::int32_t before = settings.keys[binding];
    const bool ended = port::menu::binding_capture_step(settings, keys.get(), static_cast<int>(bytes.size()));
    // A key the capture took is one pressed inside the state it was given (0: cleared, or kept).
    const std::int32_t now = settings.keys[binding];
    if (now != before && now != 0 && (!ended || now >= static_cast<int>(bytes.size()) || !keys[now])) std::abort();
    if (port::menu::capturing_binding() < 0) port::menu::start_binding_capture(binding < 0 ? 0 : binding);
  }
  return 0;
}
