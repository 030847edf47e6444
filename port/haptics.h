// Rumble and HD haptics of controller 1: the game's motor commands by rumble mode, the haptics
// engine that synthesises designed waveforms for a DualSense's actuators (USB audio channels 3
// and 4, Bluetooth reports 0x32, or a dump file) or derives motor intensities for other
// controllers, and the stream the controller speaker rides on.
// Threads: the game thread runs update and control_motor; render runs on the consumer of the
// samples (SDL's audio thread or the report thread, which this module owns: stop_stream stops and
// joins it). The effect mutex guards the effects, events, muted flag, scale and categories.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_AudioStream;

namespace port::haptics {

enum Category : std::uint32_t { kQuirl = 0, kMovement = 1, kWorld = 2, kDamage = 3 };
enum Transport : int { kNone = 0, kTwoMotors = 1, kUsbAudio = 2, kBluetooth = 3, kDump = 4 };

const char* category_name(std::uint32_t category);
const char* transport_name(int transport);

// The engine's debug and test switches, read from the environment by init().
struct Switches {
  int logLevel = 0;             // KVR_PORT_HAPTICS_LOG
  bool dumpSet = false;         // KVR_PORT_HAPTICS_DUMP exists
  std::string dump;             // its value: the dump files' prefix
  std::uint32_t dumpEnd = 0;    // KVR_PORT_HAPTICS_DUMP_END
  bool mono6k = false;          // KVR_PORT_HAPTICS_BT_LAYOUT = "mono6k", any case
  bool noPads = false;          // KVR_PORT_NO_PADS set, not empty and not "0"
};
Switches switches_from_environment();

// Start-up, once before the game's main: the switches from the environment, effects cleared,
// muted, transport none, status "Rumble: original.".
void init();
// The same with given switches; stops a running stream first (tests, and a second start).
void init_with(const Switches& switches);

// The game's motor command for a port (0 stop, 1 rumble, 2 hard stop), by rumble mode.
void control_motor(std::int32_t port, std::int32_t command);
// Port 0's pulse level 0..255 while the rumble mode is original, else 0.
std::int32_t pulse_level();
// Every sound id the audio system starts (ids up to 0x3FFFFFFF); kept in hd mode only.
void queue_audio_event(std::uint32_t soundId);
// Once per game frame, after the light bar and the speaker tagging.
void update();

// Adds a one-shot event (nothing while muted or when its category is off).
void start_effect(const char* name, std::uint32_t category, float startFrequency, float endFrequency, float noiseMix,
                  float lowWeight, float highWeight, float amplitude, float attack, float hold, float decay, float pan,
                  double delay);
// Synthesises `frames` stereo frames (left actuator, right actuator) from `startTime` on.
void render(float* out, std::uint32_t frames, double sampleRate, double startTime);
// An event's envelope at `age` seconds after its start.
float envelope(float attack, float hold, float decay, double age);

// Transport 2, 3 or 4: a DualSense stream runs.
bool stream_active();
int transport();
// stop_stream, then the transport is chosen again at the next update.
void reset();
// Tears the transport down: report thread stopped and joined, HID device and USB stream closed,
// a dump finished (its files written), motors stopped in transport 1; transport none.
void stop_stream();
std::string status_text();

bool open_usb_audio();
void usb_audio_callback(void* user, SDL_AudioStream* stream, int bytesAsked, int total);

// CRC-32 (IEEE 802.3) of the seed byte 0xA2 followed by `length` bytes: the DualSense's output
// report check value.
std::uint32_t crc32(const std::uint8_t* bytes, std::size_t length);

// The live events, oldest first (status and tests).
struct EventInfo {
  std::string name;
  std::uint32_t category;
  float startFrequency, endFrequency, noiseMix, amplitude, attack, hold, decay, pan;
  double startTime;
};
std::vector<EventInfo> live_events();
// The motor values of the last update (low, high, right trigger); 0xFFFF before any.
void motor_values(std::uint16_t& low, std::uint16_t& high, std::uint16_t& trigger);
// Reports built by the report thread since its start, and failed HID writes.
std::uint32_t report_count();
std::uint32_t write_errors();

// Seconds on the performance-counter clock; a test may put a clock of its own in place (null
// restores the counter).
double now();
void set_clock_for_test(double (*clock)());

// Where the motor commands go: PADSetMotor and PADIsAdapter unless a test puts its own in place.
struct PadCalls {
  void (*setMotor)(std::int32_t port, std::uint32_t command);
  std::int32_t (*isAdapter)(std::uint32_t port);
};
void set_pad_calls_for_test(const PadCalls* calls);

}  // namespace port::haptics
