// The entry list of KVR_PORT_SE_TEST (port/game_sound_standin.h).
#include <cstdlib>

#include "port/game_sound_standin.h"

namespace port::sound {

std::vector<SoundTestEntry> parse_sound_test(const std::string& text) {
  std::vector<SoundTestEntry> entries;
  const char* at = text.c_str();
  for (;;) {
    char* end = nullptr;
    const unsigned long call = std::strtoul(at, &end, 10);
    if (end == at || *end != ':') break;
    at = end + 1;
    const unsigned long id = std::strtoul(at, &end, 16);
    entries.push_back({static_cast<std::uint32_t>(call), static_cast<std::uint32_t>(id)});
    at = end;
    while (*at != '\0' && *at != ',') ++at;
    if (*at != ',') break;
    ++at;
  }
  return entries;
}

}  // namespace port::sound
