// The PC audio layer's entry points: the process-wide DSP mixer emulation behind the DSP mailbox,
// the audio output, and the hooks through which the engine's audio kernel hands over its records.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "port/audio/dsp_records.h"
#include "port/console/thp/thp_host.h"

namespace port::audio {

// What the engine gives the DSP emulation at its set-up: its voice blocks, echo descriptors and
// table data, and how to read the voice mask and output level it sends with each command.
struct EngineDsp {
  DspVoiceBlock* blocks = nullptr;
  DspFxDescriptor* fx = nullptr;
  const DspTableWords* tables = nullptr;
  std::uint64_t (*activeMask)() = nullptr;
  std::uint16_t (*outputLevel)() = nullptr;
};
void set_engine_dsp(const EngineDsp& engine);

// Installs the DSP mixer emulation and the output behind the DSP mailbox and the audio DMA (once;
// later calls do nothing).
void install();

// The output mode setting: 0 stereo, 1 original, 2 5.1, 3 7.1.
void set_output_mode(std::int32_t mode);
std::string get_output_mode_text();
int output_channels();
std::int32_t map_sound_mode(std::int32_t gameMode);
// Called when a mode change needs the engine to re-apply its sound mode.
void set_reapply_sound_mode(void (*hook)());
// Whether the game is paused for lost window focus: the audio DMA stops while it answers true.
// Asked on the OS timer thread.
void set_focus_pause_query(bool (*query)());
// The volume options' factor for DSP voice 0..63, asked by the mixer for every voice it renders, on
// the audio thread (null: every voice keeps its level).
void set_voice_volume_hook(float (*hook)(int voice));
// Who owns DSP voice 0..63: the engine's voice table knows, so the engine installs the look-up
// (null: no voice has an owner). Keys are compared, never followed. Asked on the audio thread, which
// is the one that changes the voice table.
using VoiceOwnerSource = const void* (*)(int voice);
void set_voice_owner_source(VoiceOwnerSource source);
// The owner key of voice 0..63 (the channel block its channel plays for), or null.
const void* voice_owner(int voice);

// The emulated DSP's three commands: set-up (mail 0x81), the start of a DSP frame (mail 0x82) and
// one sub-frame for the voices whose bit 63 - i is set (mail with header 0). Addresses are console
// memory addresses.
void dsp_setup(std::uint16_t voices, std::uint32_t voiceBlocks, std::uint32_t tables, std::uint32_t coefficients,
               std::uint32_t descriptors);
void dsp_reset(std::uint8_t subframes, std::uint32_t left, std::uint32_t right, std::uint16_t level);
void dsp_mix_frame(std::uint64_t mask);

// The DAC mixer's hook for every DAC buffer.
void mix_mode(const std::int16_t* dspLeft, const std::int16_t* dspRight, const std::uint32_t* dac,
              std::uint32_t frames);
// The audio DMA's hand-over and period correction.
void push_buffer(const std::uint32_t* dac, std::uint32_t frames, std::uint32_t rate);
std::int64_t adjust_rate(std::int64_t periodNs);
double capture_seconds();
// Stops the output (capture and SDL stream) before the program quits SDL; later buffers are dropped.
void stop_output();
// The six-channel frames rendered for the DSP frame with this left buffer, or null.
const std::int16_t* dsp_multichannel(const std::int16_t* left, std::uint32_t* capacity);

// The movie player's audio: the callback (null removes it; mode 3 adds interleaved pairs) is handed
// to the sink the audio system registers; given before that, it is handed over at registration.
using ExternalMixSink = void (*)(thp::MixCallback callback, std::int32_t mode);
void set_external_mix_sink(ExternalMixSink sink);
void set_external_mix_callback(thp::MixCallback callback, std::int32_t mode);

// Where the DAC mixer finds the movie callback. A mix copies the callback's samples before it lets
// go, and `set` waits for a mix in progress: once `set` returns, the old callback is not called
// and the buffer it returned is not read again, so the player may free it.
class MovieMixSlot {
 public:
  void set(thp::MixCallback callback);
  // The callback's `pairs` interleaved pairs copied into `out` (room for 2 x pairs samples); false
  // without a callback or when it gave no samples.
  bool pull(std::uint32_t pairs, std::int16_t* out);

 private:
  std::mutex mLock;
  thp::MixCallback mCallback = nullptr;
};

}  // namespace port::audio
