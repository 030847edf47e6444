// The output's SDL3 side: one device stream on the default playback device, fed without a callback.
#include <SDL3/SDL.h>

#include "port/audio/audio_output.h"

namespace port::audio {

namespace {

// Owns one reference on SDL's audio subsystem (mUp) and at most one stream (mStream). init comes
// before open, and the methods that feed or control the stream work on whatever open last left in
// mStream.
class SdlOutputSink final : public OutputSink {
 public:
  ~SdlOutputSink() override { shut_down(); }
  // The stream goes before the subsystem it depends on. Both members are reset, so the
  // destructor's call after an explicit shut_down does nothing more.
  void shut_down() override {
    if (mStream != nullptr) SDL_DestroyAudioStream(mStream);
    mStream = nullptr;
    if (mUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mUp = false;
  }
  bool init(std::string& error) override {
    if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) {
      error = SDL_GetError();
      return false;
    }
    mUp = true;
    return true;
  }
  void device_format(int& rate, int& channels, int& bufferFrames) override {
    // When the query fails the three outputs stay untouched, so the caller's own initial values
    // stand.
    SDL_AudioSpec spec{};
    int frames = 0;
    if (SDL_GetAudioDeviceFormat(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, &frames)) {
      rate = spec.freq;
      channels = spec.channels;
      bufferFrames = frames;
    }
  }
  bool open(int channels, std::uint32_t rate, std::string& error) override {
    // A reopen closes the old stream first; if the new open then fails, is_open() reports false.
    if (mStream != nullptr) {
      SDL_DestroyAudioStream(mStream);
      mStream = nullptr;
    }
    const SDL_AudioSpec spec{SDL_AUDIO_S16LE, channels, static_cast<int>(rate)};
    // With a null callback SDL pulls nothing from this class: data arrives only through put. SDL
    // opens such a device paused, so playback waits for resume.
    mStream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
    if (mStream == nullptr) {
      error = SDL_GetError();
      return false;
    }
    return true;
  }
  bool is_open() const override { return mStream != nullptr; }
  int queued_bytes() override { return SDL_GetAudioStreamQueued(mStream); }
  void clear() override { SDL_ClearAudioStream(mStream); }
  void put(const void* data, int bytes) override { SDL_PutAudioStreamData(mStream, data, bytes); }
  void set_gain(float gain) override { SDL_SetAudioStreamGain(mStream, gain); }
  void resume() override { SDL_ResumeAudioStreamDevice(mStream); }
  const char* driver() override {
    const char* name = SDL_GetCurrentAudioDriver();
    return name != nullptr ? name : "(none)";
  }

 private:
  bool mUp = false;
  SDL_AudioStream* mStream = nullptr;
};

}  // namespace

std::unique_ptr<OutputSink> make_sdl_output_sink() { return std::make_unique<SdlOutputSink>(); }

}  // namespace port::audio
