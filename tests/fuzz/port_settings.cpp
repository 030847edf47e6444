// Fuzz target of the port_settings.ini reader: any text is read without fault, and what the writer
// makes of it reads back to the same file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "port/settings.h"

// The fuzz tree has no SDL: a few key names stand in for SDL's table.
namespace port::settings {
namespace {
constexpr const char* kNames[] = {"none", "A", "B", "Space", "Left Shift", "Keypad 8"};
constexpr std::int32_t kCodes[] = {0, 4, 5, 44, 225, 96};
}  // namespace

std::string scancode_to_name(std::int32_t scancode) {
  for (int i = 1; i < 6; ++i) {
    if (kCodes[i] == scancode) return kNames[i];
  }
  return "none";
}

std::int32_t scancode_from_name(std::string_view name) {
  for (int i = 1; i < 6; ++i) {
    if (name == kNames[i]) return kCodes[i];
  }
  return 0;
}
}  // namespace port::settings

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  port::Settings first = port::settings::defaults();
  port::settings::apply_text(first, input);
  // The first rewrite may still trim a disc path that the 1023-character cut left ending in a
  // blank; from then on the file is stable.
  const std::string once = port::settings::format_text(first);
  port::Settings second = port::settings::defaults();
  port::settings::apply_text(second, once);
  const std::string twice = port::settings::format_text(second);
  port::Settings third = port::settings::defaults();
  port::settings::apply_text(third, twice);
  if (port::settings::format_text(third) != twice) std::abort();
  return 0;
}
