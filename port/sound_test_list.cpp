// The entry list of KVR_PORT_SE_TEST (port/sound_test_list.h).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "port/sound_test_list.h"

namespace port::sound {
namespace {

// A 32-bit number at `at` in `base` (hex may carry "0x"); null when there is none or it does not
// fit, so that an out-of-range value never wraps to another call or sound.
const char* read_u32(const char* at, const char* end, int base, std::uint32_t& value) {
  if (base == 16 && end - at > 2 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) at += 2;
  const auto [next, error] = std::from_chars(at, end, value, base);
  return error == std::errc() ? next : nullptr;
}

// A finite decimal number; null when there is none.
const char* read_float(const char* at, const char* end, float& value) {
  const auto [next, error] = std::from_chars(at, end, value, std::chars_format::general);
  return error == std::errc() && std::isfinite(value) ? next : nullptr;
}

}  // namespace

std::vector<SoundTestEntry> parse_sound_test(const std::string& text) {
  std::vector<SoundTestEntry> entries;
  const char* at = text.c_str();
  const char* const end = at + text.size();
  while (at != end) {
    const char* entryEnd = static_cast<const char*>(std::memchr(at, ',', static_cast<size_t>(end - at)));
    if (entryEnd == nullptr) entryEnd = end;
    SoundTestEntry entry;
    const char* next = read_u32(at, entryEnd, 10, entry.call);
    if (next != nullptr && *next == ':') next = read_u32(next + 1, entryEnd, 16, entry.id);
    else next = nullptr;
    if (next != nullptr && next != entryEnd && *next == '@') {
      entry.positioned = true;
      next = read_float(next + 1, entryEnd, entry.distance);
      if (next != nullptr && next != entryEnd && *next == ';') next = read_float(next + 1, entryEnd, entry.degrees);
    }
    if (next != entryEnd) {
      std::fprintf(stderr,
                   "KVR_PORT_SE_TEST: entry \"%.*s\" is not call:hexid[@distance[;degrees]] with 32-bit call and id; "
                   "the list ends there\n",
                   static_cast<int>(entryEnd - at), at);
      break;
    }
    entries.push_back(entry);
    at = entryEnd == end ? end : entryEnd + 1;
  }
  return entries;
}

}  // namespace port::sound
