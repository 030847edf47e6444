// Stand-in of the game's sound object for the stand-in game main: the audio interface started with
// the game's paths and parameters, its frame step, and the sound-effect test (KVR_PORT_SE_TEST).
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
// decimal call number, a colon and a hex id, both of 32 bits.
// The stand-in has no camera listener, so a distance and angle are read and ignored.
std::vector<SoundTestEntry> parse_sound_test(const std::string& text);

// Whether KVR_PORT_SE_TEST asks for sounds: only then does the stand-in start the audio system,
// so that runs without game audio data open no audio output.
bool wanted();
// Starts the kernel and the interface (once). Game thread.
void start();
// Once per game frame after start(): the sound-effect test, then the interface's frame step.
void update();

}  // namespace port::sound
