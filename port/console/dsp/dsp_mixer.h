// What the audio DMA and the emulated DSP need of the audio subsystem: its DSP mixer emulation,
// its output stream and the audio library's voice state. The audio subsystem installs one.
#pragma once

#include <cstdint>

namespace port::audio {

// Called from the audio thread (mixing, set-up, reset) and from interrupt context on the timer
// thread (push_buffer, adjust_rate, paused_by_focus); every call returns when its work is done.
class DspMixer {
 public:
  virtual ~DspMixer() = default;
  // One DSP frame of the voices whose bit is set (first voice block in the top bit).
  virtual void mix_frame(std::uint64_t voiceMask) = 0;
  virtual void setup(std::uint16_t voiceCount, std::uint32_t voiceTable, std::uint32_t word2,
                     std::uint32_t word3, std::uint32_t outputRecords) = 0;
  virtual void reset(std::uint8_t value, std::uint32_t bufferBegin, std::uint32_t bufferEnd,
                     std::uint16_t outputLevel) = 0;
  // Hands `frames` stereo frames of 16-bit samples at `rate` Hz to the output.
  virtual void push_buffer(const void* buffer, std::uint32_t frames, std::uint32_t rate) = 0;
  // The next audio DMA period for a nominal one, both in ns, by the output's fill level.
  virtual std::int64_t adjust_rate(std::int64_t nominalNs) = 0;
  // The audio library's voice mask for the frame command and its 16-bit output level.
  virtual std::uint64_t voice_activity_mask() = 0;
  virtual std::uint16_t output_level() = 0;
  // The quality-of-life focus pause: the audio DMA stops while it is set.
  virtual bool paused_by_focus() = 0;
};

// Installs `mixer` (null: the silent one, which mixes and plays nothing) and returns the previous
// one. The mixer must outlive its installation.
DspMixer* set_dsp_mixer(DspMixer* mixer);

}  // namespace port::audio
