// The movie player's audio mix (port/audio/audio.h): the callback goes to the audio system's DAC
// mixer once the game's sound object has registered where it goes; one given earlier waits.
#include <mutex>

#include "port/audio/audio.h"

namespace port::audio {

namespace {

// Game thread; the lock only orders a late registration against a movie starting.
std::mutex gLock;
ExternalMixSink gSink = nullptr;
thp::MixCallback gCallback = nullptr;
std::int32_t gMode = 0;

}  // namespace

void set_external_mix_sink(ExternalMixSink sink) {
  std::lock_guard<std::mutex> lock(gLock);
  gSink = sink;
  if (gSink != nullptr && gCallback != nullptr) gSink(gCallback, gMode);
}

void set_external_mix_callback(thp::MixCallback callback, std::int32_t mode) {
  std::lock_guard<std::mutex> lock(gLock);
  gCallback = callback;
  gMode = mode;
  if (gSink != nullptr) gSink(callback, mode);
}

}  // namespace port::audio
