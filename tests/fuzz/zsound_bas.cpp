// Fuzz target: sound-animation files: the conversion in place, then the player walking the keys
// forwards and backwards over frames taken from the file's own key values. The player's calls into
// the audio interface are stood in for: starts hand out handles, setters and stops do nothing.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Zsound/ZSIAnimSound.h"
#include "Zsound/ZSIAudioManager.h"
#include "Zsound/ZSISoundHandle.h"

// ---- stand-ins of the interface ----
void ZSIAudioManager::startSound(std::uint32_t, ZSISoundHandle**, const ZSIEmitter*, std::uint32_t, std::uint8_t) {}
void stopSoundHandle(ZSISoundHandle* handle, std::uint32_t) {
  if (handle != nullptr) handle->mState = 0;
}
void ZSISoundHandle::setVolume(float, std::uint32_t, std::uint8_t) {}
void ZSISoundHandle::setPan(float, std::uint32_t, std::uint8_t) {}
void ZSISoundHandle::setPitch(float, std::uint32_t, std::uint8_t) {}
void ZSISoundHandle::applyPosition() {}
void ZSISoundHandle::applyDistanceVolume(std::uint8_t) {}
void ZSISoundHandle::applyPan(std::uint8_t) {}
void ZSISoundHandle::applyPitch(std::uint8_t) {}
void ZSISoundHandle::applyFxSend(std::uint8_t) {}
void ZSISoundHandle::applyExtra(std::uint8_t) {}
void ZSISoundHandle::applySurround(std::uint8_t) {}
void ZSISoundHandle::applyDoppler() {}
float ZSISoundHandle::calcDopplerFactor(std::uint32_t) { return 1.0f; }
float ZSISoundHandle::calcDistanceVolume(float, std::uint8_t) { return 1.0f; }
float ZSISoundHandle::calcPan() { return 0.5f; }

namespace {

class Player : public ZSIAnimSoundBase {
 public:
  void startKeySound(ZSIAudioManager*, std::uint32_t id, ZSISoundHandle** handle, const ZSIEmitter*,
                     std::uint8_t) override {
    if (*handle != nullptr || handles.size() > 64) return;
    handles.emplace_back(std::make_unique<ZSISoundHandle>());
    handles.back()->mId = id;
    *handle = handles.back().get();
  }
  std::vector<std::unique_ptr<ZSISoundHandle>> handles;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::freopen("/dev/null", "w", stdout);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x8000 || size < 1) return 0;
  // 4-byte aligned, exactly the input's size for the bounds the reader is given.
  std::vector<std::uint32_t> words((size + 3) / 4);
  std::memcpy(words.data(), data, size);
  auto* file = reinterpret_cast<std::uint8_t*>(words.data());
  const auto n = static_cast<std::uint32_t>(size);
  const std::int32_t direction = (data[0] & 3) == 0 ? -1 : (data[0] & 3) == 3 ? 0 : 1;
  Player player;
  player.setAnimation(file, n, direction, static_cast<float>(data[0] >> 2));
  const std::uint32_t keys = player.mKeyCount;
  float frame = 0.0f;
  for (std::uint32_t step = 0; step < 48; ++step) {
    // Frames from the keys' own start and end values, and a wrap every few steps.
    if (keys != 0) {
      const ZSIAnimSoundKey& k = player.mKeys[step % keys];
      frame = (step & 1) != 0 ? k.mStart : k.mEnd;
    } else {
      frame += 1.0f;
    }
    const float speed = (step % 7 == 0) ? 0.0f : 1.0f;
    player.animate(nullptr, nullptr, frame, speed, step, 0);
    if (step % 16 == 15) player.setAnimation(file, n, -direction, frame);
  }
  player.stopAll();
  return 0;
}
