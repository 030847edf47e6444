// The sound list of KVR_PORT_SE_TEST, which the game's sound object plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace port::sound {

// One entry of KVR_PORT_SE_TEST: at update call `call`, start sound `id`.
struct SoundTestEntry {
  std::uint32_t call = 0;
  std::uint32_t id = 0;
};
// "n:hexid[@distance;degrees],...": stops, with a message, at the first entry that is not a
// decimal call number, a colon and a hex id, both of 32 bits. A distance and angle are read and
// ignored: the sound test has no camera listener.
std::vector<SoundTestEntry> parse_sound_test(const std::string& text);

}  // namespace port::sound
