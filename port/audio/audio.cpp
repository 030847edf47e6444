// The process-wide DSP mixer emulation and audio output, installed behind the DSP mailbox and the
// audio DMA. Both objects live until the process ends: the timer thread may still call them.
#include "port/audio/audio.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/malloc_scope.h"
#include "port/audio/audio_output.h"
#include "port/audio/dsp_mixer_core.h"
#include "port/console/aram/ar.h"
#include "port/console/dsp/dsp_mixer.h"

namespace port::audio {

namespace {

// Written once by the engine's audio set-up before its first DSP command; read by the mixer.
struct EngineLink {
  // Each field is published on its own: the setters store with release and the readers load with
  // acquire, so whoever sees a pointer also sees the data written before it was stored. Nothing
  // ties the fields together, so every reader copes with a null on its own.
  std::atomic<DspVoiceBlock*> blocks{nullptr};
  std::atomic<DspFxDescriptor*> fx{nullptr};
  std::atomic<const DspTableWords*> tables{nullptr};
  std::atomic<std::uint64_t (*)()> activeMask{nullptr};
  std::atomic<std::uint16_t (*)()> outputLevel{nullptr};
  std::atomic<void (*)()> reapply{nullptr};
  std::atomic<bool (*)()> focusPaused{nullptr};
  std::atomic<float (*)(int)> voiceVolume{nullptr};
  std::atomic<VoiceOwnerSource> voiceOwner{nullptr};
};
EngineLink gEngine;

MixerSwitches SwitchesFromEnvironment() {
  MixerSwitches s;
  s.log = std::getenv("KVR_PORT_AUDIO_LOG") != nullptr;
  // The mask keeps the traced voice within 0..63: "70" traces voice 6, and text that is not a
  // number traces voice 0, since atoi gives 0 for it.
  if (const char* trace = std::getenv("KVR_PORT_AUDIO_TRACE")) s.traceVoice = std::atoi(trace) & 63;
  s.effectsOnly = std::getenv("KVR_PORT_AUDIO_SE_ONLY") != nullptr;
  return s;
}

// The process-wide objects and everything they keep come from the process heap, never from an
// engine heap that a stage change may release: each entry point that may allocate opens a malloc
// scope for the emulated thread that calls it.
AudioOutput& Output() {
  static AudioOutput* output = [] {
    platform::MallocScope hostMemory;
    auto* o = new AudioOutput(make_sdl_output_sink(), output_config_from_environment());
    // The output is never deleted, so its destructor never runs; this exit handler writes the
    // capture's final sizes and closes the file instead.
    std::atexit([] { Output().close_capture(); });
    return o;
  }();
  return *output;
}

// The mixer runs inside the DSP mail call on the audio thread only.
DspMixerCore& Core() {
  static DspMixerCore* core = [] {
    platform::MallocScope hostMemory;
    // Comes before ARHostAddress(0) because the address is taken only once, here, for the view the
    // core is built with.
    AREnsureMemory();
    return new DspMixerCore(AramView{static_cast<const std::uint8_t*>(ARHostAddress(0)), kARMemorySize},
                            SwitchesFromEnvironment());
  }();
  return *core;
}

// A console address is widened unchanged into a host pointer, so it only works for buffers that
// lie in the low 4 GiB of the process. Address 0 becomes a null pointer.
std::int16_t* HostPointer(std::uint32_t address) {
  return reinterpret_cast<std::int16_t*>(static_cast<std::uintptr_t>(address));
}

class PortMixer final : public DspMixer {
 public:
  void mix_frame(std::uint64_t mask) override { dsp_mix_frame(mask); }
  void setup(std::uint16_t voices, std::uint32_t voiceTable, std::uint32_t tables, std::uint32_t coefficients,
             std::uint32_t outputRecords) override {
    dsp_setup(voices, voiceTable, tables, coefficients, outputRecords);
  }
  void reset(std::uint8_t subframes, std::uint32_t left, std::uint32_t right, std::uint16_t level) override {
    dsp_reset(subframes, left, right, level);
  }
  void push_buffer(const void* buffer, std::uint32_t frames, std::uint32_t rate) override {
    // The qualification matters: a plain push_buffer would find this member first, accept the
    // pointer as const void* and call itself without end.
    port::audio::push_buffer(static_cast<const std::uint32_t*>(buffer), frames, rate);
  }
  std::int64_t adjust_rate(std::int64_t nominalNs) override { return Output().adjust_rate(nominalNs); }
  std::uint64_t voice_activity_mask() override {
    auto mask = gEngine.activeMask.load(std::memory_order_acquire);
    // Until the engine has handed over its mask function, the answer is 0: no voice is active.
    return mask != nullptr ? mask() : 0;
  }
  std::uint16_t output_level() override {
    auto level = gEngine.outputLevel.load(std::memory_order_acquire);
    return level != nullptr ? level() : 0x1000;
  }
  bool paused_by_focus() override {
    auto query = gEngine.focusPaused.load(std::memory_order_acquire);
    // Without an installed query the game never counts as paused, so the audio DMA keeps running.
    return query != nullptr && query();
  }
};

}  // namespace

void dsp_setup(std::uint16_t voices, std::uint32_t voiceBlocks, std::uint32_t, std::uint32_t,
               std::uint32_t descriptors) {
  // These come from set_engine_dsp, which has to run before the set-up command. The 32-bit
  // addresses in the command are only compared with the low halves of these pointers; the core is
  // given the pointers themselves.
  DspVoiceBlock* blocks = gEngine.blocks.load(std::memory_order_acquire);
  DspFxDescriptor* fx = gEngine.fx.load(std::memory_order_acquire);
  const DspTableWords* tables = gEngine.tables.load(std::memory_order_acquire);
  // The tables always come from the engine's data; the addresses are checked against its buffers.
  if (voiceBlocks != static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(blocks)) ||
      descriptors != static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(fx))) {
    std::fprintf(stderr, "[port] audio: DsetupTable addresses do not match the Zsound buffers; using the symbols\n");
  }
  // Returns before the core is touched, because setup takes the tables by dereferencing this
  // pointer.
  if (tables == nullptr) {
    std::fprintf(stderr, "[port] audio: the audio kernel gave no DSP tables; the DSP stays silent\n");
    return;
  }
  Core().setup(voices, blocks, fx, *tables);
}

void dsp_reset(std::uint8_t subframes, std::uint32_t left, std::uint32_t right, std::uint16_t level) {
  DspMixerCore& core = Core();
  // The channel count is read again at each frame start and each sub-frame, so a new output mode
  // reaches the core without a new set-up command.
  core.set_output_channels(Output().output_channels());
  core.reset(subframes, HostPointer(left), HostPointer(right), level);
}

void dsp_mix_frame(std::uint64_t mask) {
  DspMixerCore& core = Core();
  core.set_output_channels(Output().output_channels());
  // Passed on anew for every sub-frame, so a hook that is installed or removed takes effect at the
  // next one.
  core.set_volume_hook(gEngine.voiceVolume.load(std::memory_order_acquire));
  core.mix_subframe(mask);
}

// Replaces the five engine pointers only; the hooks with setters of their own keep their values. A
// field left at its default null clears the earlier one.
void set_engine_dsp(const EngineDsp& engine) {
  gEngine.blocks.store(engine.blocks, std::memory_order_release);
  gEngine.fx.store(engine.fx, std::memory_order_release);
  gEngine.tables.store(engine.tables, std::memory_order_release);
  gEngine.activeMask.store(engine.activeMask, std::memory_order_release);
  gEngine.outputLevel.store(engine.outputLevel, std::memory_order_release);
}

void install() {
  static std::once_flag once;
  std::call_once(once, [] {
    platform::MallocScope hostMemory;
    // The mixer stays installed for the life of the process, so it is never freed.
    static PortMixer* mixer = platform::host_new<PortMixer>();
    set_dsp_mixer(mixer);
  });
}

void set_output_mode(std::int32_t mode) {
  platform::MallocScope hostMemory;
  if (Output().set_output_mode(mode)) {
    // The output has released its lock by now, so the hook may call map_sound_mode or
    // output_channels, which take that same non-recursive lock.
    if (auto hook = gEngine.reapply.load(std::memory_order_acquire)) hook();
  }
}

std::string get_output_mode_text() { return Output().mode_text(); }
int output_channels() { return Output().output_channels(); }
std::int32_t map_sound_mode(std::int32_t gameMode) { return Output().map_sound_mode(gameMode); }
void set_reapply_sound_mode(void (*hook)()) { gEngine.reapply.store(hook, std::memory_order_release); }
void set_focus_pause_query(bool (*query)()) { gEngine.focusPaused.store(query, std::memory_order_release); }
void set_voice_volume_hook(float (*hook)(int)) { gEngine.voiceVolume.store(hook, std::memory_order_release); }
void set_voice_owner_source(VoiceOwnerSource source) { gEngine.voiceOwner.store(source, std::memory_order_release); }

const void* voice_owner(int voice) {
  // Out-of-range voices are answered here, so an installed source only ever sees 0..kDspVoices -
  // 1.
  if (voice < 0 || voice >= kDspVoices) return nullptr;
  const VoiceOwnerSource source = gEngine.voiceOwner.load(std::memory_order_acquire);
  return source != nullptr ? source(voice) : nullptr;
}

void mix_mode(const std::int16_t* dspLeft, const std::int16_t* dspRight, const std::uint32_t* dac,
              std::uint32_t frames) {
  // Stays 0 unless the core sets it; the output uses a six-channel frame only when its index is
  // below this count.
  std::uint32_t capacity = 0;
  const std::int16_t* six = Core().multichannel(dspLeft, &capacity);
  Output().mix_mode(dspLeft, dspRight, dac, frames, six, capacity);
}

void push_buffer(const std::uint32_t* dac, std::uint32_t frames, std::uint32_t rate) {
  // The first buffer starts the output, which opens the capture file and the SDL stream and builds
  // strings, so this call may allocate.
  platform::MallocScope hostMemory;
  Output().push_buffer(dac, frames, rate);
}
std::int64_t adjust_rate(std::int64_t periodNs) { return Output().adjust_rate(periodNs); }
double capture_seconds() { return Output().capture_seconds(); }
void stop_output() { Output().stop(); }
const std::int16_t* dsp_multichannel(const std::int16_t* left, std::uint32_t* capacity) {
  return Core().multichannel(left, capacity);
}

}  // namespace port::audio
