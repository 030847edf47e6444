// The sound list of KVR_PORT_SE_TEST, which the game's sound object plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace port::sound {

// One entry of KVR_PORT_SE_TEST: at update call `call`, start sound `id`; with a distance, at that
// many units from the camera and `degrees` to its right (0 ahead, 90 right).
struct SoundTestEntry {
  std::uint32_t call = 0;
  std::uint32_t id = 0;
  bool positioned = false;
  float distance = 0.0f;
  float degrees = 0.0f;
};
// "n:hexid[@distance[;degrees]],...": n decimal, the id hexadecimal (both of 32 bits), distance and
// degrees decimal numbers. Stops, with a message, at the first entry that does not have that form.
std::vector<SoundTestEntry> parse_sound_test(const std::string& text);

}  // namespace port::sound
