// Input replay: the parts that exist before the recorder does (the game thread, the lock shared
// with the random numbers) and the calls the rest of the PC layer makes into it.
#pragma once

#include <cstdint>
#include <mutex>

namespace nimbus {
struct InitConfig;
}

namespace port::replay {

// Prepares recording or playback; records the calling thread as the game thread. Called by
// port::settings::load on the thread that later runs the game's main.
void start(nimbus::InitConfig& config);
std::uint64_t game_thread_id();
// Guards the random numbers' state and, once it exists, the recorder's event buffer.
std::mutex& lock();

// Nothing is recorded or played back until the recorder exists.
bool is_recording();
bool is_playing();
// Records one event of `type` with its payload.
void record_event(std::uint8_t type, const void* data, std::uint32_t size);
// During playback, the next recorded seed of port::game_srand; false when none is left.
bool take_recorded_seed(std::uint32_t& seed);
// Saves the recorded input now (F9 without bug reports).
void save_now(const char* reason);
// Switches the game thread between the main random stream and a throw-away side stream.
void set_thread_stream(bool on);

}  // namespace port::replay
