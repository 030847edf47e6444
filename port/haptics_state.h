// The haptics engine's state, shared by its frame update (haptics.cpp) and its transports
// (haptics_bt.cpp). Local to those files.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "port/haptics.h"
#include "platform/thread.h"

struct SDL_Gamepad;
struct SDL_hid_device;
struct SDL_AudioStream;

namespace port::haptics {

// A continuous effect whose power the frame update sets.
struct Effect {
  const char* name = "";
  std::uint32_t category = kWorld;
  float frequency = 0.0f;
  float noiseMix = 0.0f;
  float low = 0.0f, high = 0.0f;
  float pan = 0.0f;
  float target = 0.0f;
  float level = 0.0f;
  float tremolo = 0.0f;
  float phase = 0.0f, tremoloPhase = 0.0f;
  std::uint32_t noise = 0x9E3779B9u;
};

// A one-shot effect with an envelope.
struct Event {
  const char* name;
  std::uint32_t category;
  float startFrequency, endFrequency, noiseMix, low, high, amplitude, attack, hold, decay, pan;
  double start;
  float phase;
  std::uint32_t noise;
};

inline constexpr int kEffectCount = 30;
inline constexpr std::size_t kMaxEvents = 48;
inline constexpr std::size_t kMaxQueuedSounds = 256;

struct Engine {
  // Guarded by effectMutex.
  std::mutex effectMutex;
  std::array<Effect, kEffectCount> effects{};
  std::vector<Event> events;
  bool muted = true;
  float scale = 0.5f;
  std::array<std::uint8_t, 4> categories{1, 1, 1, 1};

  // Guarded by queueMutex.
  std::mutex queueMutex;
  std::vector<std::uint32_t> queue;

  // Game thread.
  bool tableFilled = false;
  struct Tracker {
    bool initialised = false;
    std::uint32_t status = 0;
    bool airborne = false, inWater = false;
    float lowestSpeed = 0.0f;
    std::int32_t triggerState = 0;
    std::int32_t nozzleKind = -1;
  } tracker;
  double slideUntil = 0.0;
  std::uint16_t lastLow = 0xFFFF, lastHigh = 0xFFFF, lastTrigger = 0xFFFF;
  double lastSend = 0.0;
  SDL_Gamepad* output = nullptr;
  struct Config {
    bool set = false;
    SDL_Gamepad* gamepad = nullptr;
    bool hd = false, speaker = false;
  } config;
  int lastMode = -1;
  std::string status = "Rumble: original.";
  double lastStatusLog = 0.0;
  Switches switches;

  // Read by the report thread and the speaker.
  std::atomic<int> transport{kNone};
  std::atomic<std::int32_t> pulse{0};
  // `rumble_mode` as the game thread last read it (control_motor and update): the report thread
  // and the threads that start sounds go by it, never by the settings record.
  std::atomic<std::int32_t> mode{1};

  // The report thread: started by the transport choice, stopped and joined by stop_stream before
  // anything below is touched by the game thread again.
  platform::HostThread thread;
  std::atomic<bool> stop{false};
  std::atomic<std::uint32_t> reports{0};
  std::atomic<std::uint32_t> errors{0};
  // A dump's report file is open: the report thread and the speaker keep samples for the WAV files.
  std::atomic<bool> recording{false};
  // The dump reached its end frame: it is not started again over its files.
  bool dumpEnded = false;
  SDL_hid_device* hid = nullptr;
  std::FILE* reportFile = nullptr;
  std::string dumpPrefix;
  std::vector<float> dumpSamples;

  // The USB stream; its buffers belong to SDL's audio thread while the stream exists.
  SDL_AudioStream* usbStream = nullptr;
  std::vector<float> usbRender, usbFrames;
};

// Never destroyed: the report thread and SDL's audio thread may still read it during exit.
Engine& engine();

// Starts the report thread (transport 3 with the HID device open, or 4 for a dump); false when the
// system refuses a thread.
bool start_report_thread(bool dump);
// Dump start: report file, transport 4, the thread; transport none when the thread cannot start.
void start_dump(const std::string& prefix);
// Tear-down steps 1 to 3: thread, HID device, USB stream, dump files.
void stop_report_thread_and_files();

}  // namespace port::haptics
