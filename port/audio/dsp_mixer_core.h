// The software DSP: renders one sub-frame of 80 samples at a time from the engine's voice blocks
// and echo descriptors into thirteen mix buses, then into the stereo buffers the engine named and,
// for surround output, into six discrete channels.
#pragma once

#include <cstdint>
#include <memory>

#include "port/audio/dsp_records.h"

namespace port::audio {

// The audio memory the decoders may read: an address is masked to 24 bits and a byte at or past
// `size` reads as 0, so no source address in a voice block can reach outside it.
struct AramView {
  const std::uint8_t* base = nullptr;
  std::uint32_t size = 0;
};

// Debug switches, read once from the environment by the process-wide mixer.
struct MixerSwitches {
  bool log = false;       // KVR_PORT_AUDIO_LOG
  int traceVoice = -1;    // KVR_PORT_AUDIO_TRACE
  bool effectsOnly = false;  // KVR_PORT_AUDIO_SE_ONLY
};

// Volume factor of the sound that owns a voice (the volume options); null or 1 leaves the voice.
using VoiceVolumeHook = float (*)(int voice);

// The decoded tables the mixer works from.
struct DspTables {
  std::int16_t resample[64][4];
  std::int16_t oscillators[4][64];
  std::int16_t panSine[128];
  std::int16_t adpcm[16][2];
};
DspTables unpack_dsp_tables(const DspTableWords& words);

// Decodes one ADPCM frame (format 9: 9 bytes, format 5: 5 bytes) into 16 samples, updating the
// two history samples. Shared by the mixer, the fixture writers and the benchmark.
void decode_adpcm_frame(const std::uint8_t* frame, int format, const std::int16_t (*coefficients)[2],
                        std::int16_t& hist1, std::int16_t& hist2, std::int16_t out[16]);

class DspMixerCore {
 public:
  explicit DspMixerCore(AramView aram, MixerSwitches switches = {});
  ~DspMixerCore();
  DspMixerCore(const DspMixerCore&) = delete;
  DspMixerCore& operator=(const DspMixerCore&) = delete;

  // Set-up: the engine's records and tables. Not ready (mixing does nothing) without voice blocks.
  void setup(std::uint16_t voices, DspVoiceBlock* blocks, DspFxDescriptor* fx, const DspTableWords& tables);
  // Start of a DSP frame: where its `subframes` x 80 samples go, and the output level (4.12).
  void reset(int subframes, std::int16_t* left, std::int16_t* right, std::uint16_t level);
  // One sub-frame for the voices whose bit 63 - i is set.
  void mix_subframe(std::uint64_t mask);

  // 2, 6 or 8: above 2 the six-channel rendering runs.
  void set_output_channels(int channels) { mOutputChannels = channels; }
  void set_volume_hook(VoiceVolumeHook hook) { mVolumeHook = hook; }
  // The six-channel frames rendered for the DSP frame whose left buffer is `left`, or null.
  const std::int16_t* multichannel(const std::int16_t* left, std::uint32_t* capacity) const;

  bool ready() const { return mReady; }
  const std::int32_t* bus(int index) const;
  std::uint32_t sample_index(int voice) const;
  // The voice's last 255 samples after its filters, oldest first (what its channel delays read);
  // not kept in auto pan mode.
  const std::int16_t* voice_history(int voice) const;
  const DspTables& tables() const { return mTables; }

 private:
  struct State;
  void startVoice(int i);
  bool nextSample(int i, std::int16_t& out);
  void fetchSamples(int i, std::int16_t* out, std::uint32_t n);
  void decodeFrame(int i, std::uint32_t frame);
  void renderVoice(int i, std::int16_t* x, bool& ended);
  void filterVoice(int i, std::int16_t* x);
  // `wide`, when not null, holds samples the volume options took outside 16 bits (x is then unused).
  void mixVoice(int i, const std::int16_t* x, const std::int32_t* wide);
  void runEchoChains();
  void runShadowChains();
  void finishSubframe();
  void writeOutputs();
  std::uint8_t aramByte(std::uint64_t address) const;
  void logSmoothness(int i) const;
  void countStatistics();
  void printStatistics();

  AramView mAram;
  MixerSwitches mSwitches;
  VoiceVolumeHook mVolumeHook = nullptr;
  std::unique_ptr<State> mState;
  DspTables mTables{};
  bool mResampleFits32 = false;  // every resampling row keeps its sums inside 32 bits
  bool mReady = false;
  DspVoiceBlock* mBlocks = nullptr;
  DspFxDescriptor* mFx = nullptr;
  std::int16_t* mLeft = nullptr;
  std::int16_t* mRight = nullptr;
  int mSubframes = 0;
  std::uint32_t mOutputCounter = 0;
  std::uint16_t mLevel = 0x1000;
  int mOutputChannels = 2;
  std::uint32_t mSubframeCount = 0;
  std::uint32_t mLoggedStarts = 0;
  std::uint32_t mLoggedFilters = 0;
  std::uint32_t mLoggedIir = 0;
  // Filter and ending counts of the log switch since the last print.
  struct Statistics {
    std::uint32_t voiceSubframes, iir, fir, lowPass, delays, ending;
  } mStats{};
};

}  // namespace port::audio
