// Player voices and the small player and animal sound helpers of the sound object.
#include <cstdint>

#include "Sound/RSound.h"
#include "Sound/SoundCurve.h"
#include "Sound/SoundEffect.h"

namespace {

// Turns a requested player voice into the id that is really played and starts it on one of two
// voice slots; the slide and level helpers choose ids by speed and level. Bit 1 of k selects the
// slot, which the start, stop and query methods share through mVoiceHandles. A start request
// passes the hook and the tests of k, then one of two remaps chosen by id range, which weigh
// health, the slot's current voice, region and chance. The started id is kept in mLastVoiceId,
// which influences later remaps.
constexpr std::int32_t kNoVoice = -1;
constexpr std::uint32_t kSpecialVoice = 35212;


// What the voice request turns into: an id to start, or "do not interrupt".
struct Remap {
  bool interrupt = true;
  std::uint32_t id = 0;
};

Remap Keep(std::uint32_t id) { return {true, id}; }
Remap Hold() { return {false, 0}; }

}  // namespace

std::int32_t RSound::startPlayerVoice(std::uint32_t id, std::int32_t health, std::uint8_t k) {
  // The hook runs before the test of bit 0, so it also sees requests that are then dropped.
  if (sVoiceRequestHook != nullptr) sVoiceRequestHook(id, k);
  if ((k & 1) != 0) return 0;
  const std::uint32_t slot = (k >> 1) & 1;
  ZSISoundHandle*& handle = mVoiceHandles[slot];
  const Vec* position = mPlayerSources[slot].mPosition;
  const ZSIEmitter emitter{position, position != nullptr ? &position->x : nullptr,
                           reinterpret_cast<std::uintptr_t>(position), 0};
  // With k 6 only these five ids start anything, and all of them start the same voice. This path
  // skips the health remap and leaves mLastVoiceId as it was.
  if (k == 6) {
    switch (id) {
      case 30891: case 30897: case 30902: case 30905: case 30911:
        startSoundCore(kSpecialVoice, &handle, &emitter, 1, kAllListeners);
        return static_cast<std::int32_t>(kSpecialVoice);
      default: return kNoVoice;
    }
  }
  const bool alt = k == 2;
  const bool weak = health < 3;
  const bool busy = handle != nullptr;
  // Outside Japanese behaviour, r is also false right after 30852. The test sees the remapped id:
  // at health 2, 30852 was stored as 30971 and does not block.
  const bool r = japaneseBehaviour() ? !alt : !alt && mLastVoiceId != 30852;
  auto pseudo = [&](std::uint32_t v) -> Remap {
    if (v == 0xFFFF0003u) return Keep(r && random01() < 0.5f ? 30726 : 30743);
    if (v == 0xFFFFFFFEu) return Keep(weak ? 30990 : 30949);
    return Keep(v);
  };
  auto table = [&](std::uint32_t v) -> Remap {
    switch (v) {
      case 30768: return Keep(alt ? v : random01() < 0.25f ? 30744 : v);
      case 30771:
      case 30779: return Keep(alt ? v : random01() < 0.25f ? 30748 : v);
      case 30802:
        if (busy) return Hold();
        return Keep(weak ? 30958 : v);
      case 30813: return Keep(!alt && random01() < 0.15f ? 30747 : v);
      case 30821:
        if (!busy && (mSoundFlags & kGameSoundsAllowed) != 0) notifySoundSourceGroup(30821, 0);
        return Hold();
      case 30849: return Keep(weak ? 30958 : v);
      case 30852: return Keep(weak ? 30971 : v);
      case 30863: return Keep(weak ? 30974 : v);
      case 30873: return Keep(weak ? 30971 : v);
      case 30888: case 30927: case 30931: case 30937: case 30944: return busy ? Hold() : Keep(v);
      case 30891: return Keep(weak ? 30977 : !alt && random01() < 0.3f ? 30727 : v);
      case 30897: return Keep(weak ? 30977 : r && random01() < 0.7f ? 30723 : v);
      case 30902: return Keep(weak ? 30977 : !alt && random01() < 0.5f ? 30720 : v);
      case 30905: return Keep(weak ? 30977 : !alt && random01() < 0.5f ? 30730 : v);
      case 30911: return Keep(weak ? 30982 : v);
      case 30919: {
        if (busy) return Hold();
        if (weak) return Keep(30958);
        if (alt) return Keep(v);
        // Both numbers are drawn before the choice, which gives 30739 half the time and 30734 and
        // the plain voice a quarter each.
        const float u1 = random01();
        const float u2 = random01();
        return Keep(u2 < 0.5f ? 30739 : u1 < 0.5f ? 30734 : v);
      }
      case 30949: return Keep(weak ? 30987 : v);
      default: return Keep(v);
    }
  };
  // Ids compare as signed numbers: the pseudo-ids (0xFFFF0003, 0xFFFFFFFE) lie below the voices.
  const auto signedId = static_cast<std::int32_t>(id);
  // As signed numbers the pseudo-ids are -65533 and -2, so they fail the lower bound and reach
  // pseudo. Ids above 30949 come back unchanged from either remap.
  const bool inside = busy ? signedId >= 30768 && signedId <= 30949 : signedId >= 30768;
  const Remap remap = inside ? table(id) : pseudo(id);
  if (!remap.interrupt) return mVoiceHandles[0] != nullptr ? static_cast<std::int32_t>(mVoiceHandles[0]->mId) : kNoVoice;
  startSoundCore(remap.id, &handle, &emitter, 1, kAllListeners);
  mLastVoiceId = remap.id;
  if (handle == nullptr) return kNoVoice;
  if (alt) {
    handle->setPortValue(11, 1);
    handle->setPitch(1.2f, 0, 0);
    handle->setVolume(0.9f, 0, 0);
  } else {
    handle->setPortValue(11, 0);
  }
  return static_cast<std::int32_t>(handle->mId);
}

std::int32_t RSound::getPlayerVoiceId(std::uint8_t k) const {
  const ZSISoundHandle* h = mVoiceHandles[(k >> 1) & 1];
  return h != nullptr ? static_cast<std::int32_t>(h->mId) : kNoVoice;
}

void RSound::stopPlayerVoice(std::uint32_t id, std::uint8_t k) {
  ZSISoundHandle* h = mVoiceHandles[(k >> 1) & 1];
  // The id is compared with the one the handle carries, which may differ from the one requested;
  // startPlayerVoice returns the carried id. 0xFFFFFFFF stops whatever the slot plays.
  if (h != nullptr && (id == 0xFFFFFFFFu || h->mId == id)) stopSoundHandle(h, 1);
}

ZSISoundHandle* RSound::getPlayerVoiceHandle(std::uint8_t k) const { return mVoiceHandles[(k >> 1) & 1]; }

std::uint32_t RSound::getSlideSoundId(std::int32_t surface, float speed) {
  const bool special = surface == 28;
  if (speed < 15.0f) return special ? 6475 : 6474;
  if (speed < 30.0f) return special ? 6146 : 6473;
  return special ? 6147 : 6472;
}

void RSound::startLevelSound(const Vec* point, std::int32_t level) {
  if (level <= 0) return;
  const bool allowed = (mSoundFlags & kSystemSoundsAllowed) != 0;
  std::uint32_t second = 8455;
  if (level >= 4) {
    if (allowed) {
      // From level 4 on, 8454 is layered under 8455 and grows with the level: about 0.02 volume at
      // level 4, full volume at 50.
      if (ZSISoundHandle* h = startSoundAtPos(8454, point, 0, nullptr, 0, kAllListeners)) {
        h->setVolume(linearMap(static_cast<float>(level), 3.0f, 50.0f, 0.0f, 1.0f, false), 0, 0);
      }
    }
  } else {
    second = level == 1 ? 8457 : level == 2 ? 8456 : 8455;
  }
  if (allowed) startSoundAtPos(second, point, 0, nullptr, 0, kAllListeners);
}
