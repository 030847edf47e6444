// The movie player's audio mix (port/audio/audio.h): the callback goes to the audio system's DAC
// mixer once the game's sound object has registered where it goes; one given earlier waits.
#include <cstring>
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

void MovieMixSlot::set(thp::MixCallback callback) {
  std::lock_guard<std::mutex> lock(mLock);
  mCallback = callback;
}

bool MovieMixSlot::pull(std::uint32_t pairs, std::int16_t* out) {
  std::lock_guard<std::mutex> lock(mLock);
  if (mCallback == nullptr) return false;
  const std::int16_t* samples = mCallback(pairs, nullptr, nullptr);
  if (samples == nullptr) return false;
  std::memcpy(out, samples, std::size_t{pairs} * 2 * sizeof(std::int16_t));
  return true;
}

}  // namespace port::audio
