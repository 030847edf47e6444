// The player's sounds and voices: every start goes through the sound object's gate; voices take
// the player's voice set; the ground-sound code feeds the body's sound animation; the per-frame
// update plays what belongs to the status changes of the frame.
#include <cmath>
#include <cstdint>

#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Player/Tarbo.h"
#include "Player/RuvioModel.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/ActorAnmSound.h"

namespace {

constexpr std::uint32_t kWireKind = 0x40000098;
constexpr std::int16_t kLaterFrames = 20;

// Status codes the update watches (kSt: apart from the other player units' codes in a unity batch).
enum : std::uint32_t {
  kStSpinJumpA = 0x895, kStSpinJumpB = 0x896, kStBounce = 0x884, kStTalkA = 0x383, kStTalkB = 0x80000387,
  kStShockLanding = 0x2033C, kStThrown = 0x208B8, kStKnockFromRun = 0x20462, kStHoldA = 0x560, kStHoldB = 0x40561,
  kStHoldJump = 0x894, kStSurfJump = 0x0281089A, kStSurfGround = 0x810446, kStLedgeHangStill = 0x3800034B,
  kStGrabbed = 0x10020370, kStStandUp = 0x88C, kStFromWalk = 0x04000471, kStBellySlideA = 0x840452,
  kStBellySlideB = 0x840453, kStPound = 0x8008A9, kStPoundLanding = 0x80023C, kStWireHangStill = 0x10000358,
  kStBurning = 0x20338, kStPlacedStart = 0x1336,
};
enum : std::uint32_t { kBitSurf = 0x10000, kBitKnock = 0x20000, kBitRideSlide = 0x40000, kBitHoldStrain = 0x400 };

// The sounds a talk ends with, by the held actor's kind: after 0x80000387, after 0x383.
struct TTalkEndRow {
  std::uint32_t first, last;
  std::uint32_t afterPutDown, afterTalk;
};
constexpr TTalkEndRow kTalkEnd[] = {
    {0x40000046, 0x40000046, 6476, 6144}, {0x4000005A, 0x4000005D, 6476, 6144},
    {0x40000064, 0x40000065, 6476, 6144}, {0x40000390, 0x40000396, 6478, 6477},
};

// The knock-back landing sound by the touch kind (0 none, 1 not damageable, 2 other).
constexpr std::uint32_t kKnockLanding[3] = {6501, 6473, 6472};

bool isWireStatus(std::uint32_t s) {
  const std::uint32_t n = s & 0x1FF;
  return n >= 0x150 && n <= 0x15C && s != kStWireHangStill;
}

bool isAirborne(std::uint32_t s) { return (s & TRuvio::kStatusAirborne) != 0; }

// Truncation of a ratio to a percent, 0 for what is not a number.
std::uint8_t percentOf(float ratio) {
  const float p = ratio * 100.0f;
  if (!std::isfinite(p) || p <= 0.0f) return 0;
  return p >= 255.0f ? 255 : static_cast<std::uint8_t>(p);
}

}  // namespace

// ---- entry points ----

bool TRuvio::startSoundAt(std::uint32_t id, const Vec* at) {
  RSound* sound = RSound::instance();
  if (sound == nullptr || !sound->passesGate(id)) return false;
  startSoundAtPos(id, at, 0, nullptr, 0, kAllListeners);
  return true;
}

bool TRuvio::startSound(std::uint32_t id) { return startSoundAt(id, &mPosition); }

void TRuvio::startSoundUnplaced(std::uint32_t id) { startSoundNoPosGated(id); }

void TRuvio::startSoundWithValue(std::uint32_t id, const Vec* at, float value) {
  RSound* sound = RSound::instance();
  if (sound == nullptr || !sound->passesGate(id) || !std::isfinite(value)) return;
  startSoundWithParam(id, at, nullptr, value, 0, 0, nullptr, 0, kAllListeners);
}

void TRuvio::startVoice(std::uint32_t id) {
  RSound* sound = RSound::instance();
  if (sound == nullptr || isRidingTarbo()) return;
  sound->startPlayerVoice(id, static_cast<std::int16_t>(mHealth), getSoundKind());
}

bool TRuvio::startVoiceIfIdle(std::uint32_t id) {
  RSound* sound = RSound::instance();
  if (sound == nullptr || isRidingTarbo() || sound->getPlayerVoiceId(0) != -1) return false;
  return sound->startPlayerVoice(id, static_cast<std::int16_t>(mHealth), getSoundKind()) > 0;
}

// Any voice of this player's voice set stops.
void TRuvio::stopVoice() {
  if (RSound* sound = RSound::instance()) sound->stopPlayerVoice(0xFFFFFFFFu, getSoundKind());
}

bool TRuvio::isVoicePlaying() const {
  const RSound* sound = RSound::instance();
  return sound != nullptr && sound->getPlayerVoiceId(getSoundKind()) != -1;
}

std::uint8_t TRuvio::getSoundKind() const {
  if (isRidingTarbo()) return 1;
  return mCopyKind == 1 ? 2 : mCopyKind == 2 ? 6 : 0;
}

void TRuvio::scheduleWireSound(std::uint32_t id) {
  for (TLaterSound& later : mLaterSounds) {
    if (later.mCountdown > 0) continue;
    // The sound update at the end of this very frame takes the first count.
    later = {id, kLaterFrames + 1};
    return;
  }
}

void TRuvio::startSlideSound(const TCollisionTriangle* wall) {
  if (wall == nullptr) return;
  startSound(RSound::getSlideSoundId(wall->mByte2, mForwardSpeed));
}

void TRuvio::stopAnmSounds() {
  if (mModelSet != nullptr && mModelSet->mSound != nullptr) mModelSet->mSound->stopAll();
}

void TRuvio::playCartSound() {
  const float dx = mPosition.x - mPrevPosition.x, dy = mPosition.y - mPrevPosition.y, dz = mPosition.z - mPrevPosition.z;
  startSoundWithValue(12378, &mPosition, std::sqrt(dx * dx + dy * dy + dz * dz));
}

// ---- the ground-sound code ----

std::uint32_t TRuvio::makeGroundSoundCode() const {
  const TCollisionTriangle* ground = mGroundPoly;
  std::uint32_t code = ground != nullptr ? ground->mByte2 : 0;
  if (mHolder != nullptr && mHolder->mActorKind == kWireKind) code |= 0x15;
  const bool onGoop = (mFlags & kFlagOnGoop) != 0;
  if ((mFlags & kFlagWaterAny) != 0 && !onGoop) code |= mWaterHeight - mPosition.y > 30.0f ? 0x200 : 0x100;
  const ruvio::TGraffitoParams& g = mParams.mGraffito;
  const float sinkTime = static_cast<float>(g.mSinkTime.get());
  if (onGoop) {
    code |= mGoopKind == 0 && mSinkAmount >= sinkTime * g.mSinkDmgDepth.get() ? 0x600 : 0x500;
  } else if ((mFlags & kFlagSprayedGround) != 0 || (ground != nullptr && (ground->mKind & 0x3FFF) == 4)) {
    code |= 0x700;
  }
  if (mSinkAmount > 0.0f) {
    // The depth mark as the goop's own numbers give it: the depth is never positive, so sinking is
    // always the shallow mark 0x300.
    const float depth = sinkTime != 0.0f ? -(mSinkAmount / sinkTime) * g.mSinkHeight.get() : 0.0f;
    code |= depth > 30.0f ? 0x400 : 0x300;
  }
  if ((mFlags & kFlagBackpack) == 0) code |= 0x1000;
  if (mCopyKind == 1) code |= 0x20000000;
  else if (mCopyKind == 2) code |= 0x60000000;
  return code + (static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(mHealth))) << 24);
}

void TRuvio::updateGroundSound() {
  mGroundSoundCode = makeGroundSoundCode();
  if (isRidingTarbo() || mModelSet == nullptr || mModelSet->mSound == nullptr) return;
  const Z3DFramePlayer& body = mModelSet->mFrameCtrls[0];
  mModelSet->mSound->animate(&mPosition, body.mFrame, body.mRate, mGroundSoundCode, kAllListeners);
}

// ---- the per-frame update ----

void TRuvio::updateSounds() {
  TSoundMemory& m = mSoundMemory;
  RSound* sound = RSound::instance();
  m.mGateClosed = sound == nullptr || (sound->mSoundFlags & kSystemSoundsAllowed) == 0 ? 1 : 0;
  const std::uint32_t s = mStatus, p = m.mPrevStatus, e = m.mPrevEndStatus;
  const bool weak = mHealth < 3;
  const bool high = (mInputFlags & kInHigh) != 0, wasHigh = (m.mPrevInput[0] & kInHigh) != 0;

  if (isRidingTarbo()) {
    const Vec* at = mTarbo != nullptr ? &mTarbo->mPosition : &mPosition;
    if (mWaterGun.isEmitting() && mWaterGun.getCurrentNozzle()->mSprayRatio > 0.0f) startSoundAt(28969, at);
    if ((s & kBitRideSlide) != 0) {
      startSoundAt(4105, at);
      if (s == kStBellySlideA && p != kStBellySlideA) startSoundAt(31014, at);
    } else if (p == kStBellySlideA) {
      startSoundAt(31018, at);
    }
    if (isAirborne(s) && !isAirborne(p)) startSoundAt(31005, at);
    if (s == kStPoundLanding && p == kStPound) startSoundAt(6541, at);
    else if (s == kStPound && p != kStPound) startSoundAt(31019, at);
    if (p != kStPound) {
      if (high) m.mHighFall = wasHigh ? m.mHighFall + 1 : 1;
      bool watch = true;
      if (m.mRideLanding > 0) {
        const std::uint8_t before = m.mRideLanding--;
        if (before == 5) {
          if (!high) startSoundAt(6490, at);
          m.mRideLanding = 0;
        } else if (before == 1) {
          if (!high) startSoundAt(6490, at);
        } else {
          watch = false;
        }
      }
      if (watch && wasHigh && !high) m.mRideLanding = m.mHighFall >= 121 && mVelocity.y < -74.0f ? 8 : 4;
    }
  } else {
    // 1. The spin jump: one voice per spin, a whoosh on its 10th frame.
    if (s == kStSpinJumpA || s == kStSpinJumpB) {
      if ((m.mFlags & TSoundMemory::kSpinArmed) != 0) {
        startVoice(30905);
        m.mFlags &= ~TSoundMemory::kSpinArmed;
      }
      if (++m.mSpin == 10) startSound(6542);
    } else {
      m.mFlags |= TSoundMemory::kSpinArmed;
      m.mSpin = 0;
    }
    // 2. Bouncing off an actor's body.
    if (s == kStBounce && e != kStBounce && groundOwner() != nullptr) {
      const std::uint32_t surface = mGroundSoundCode & 0xFF;
      const std::int32_t value = mGroundPoly->mAttribute;
      if (surface == 21 || surface == 23 || surface == 29) startSound(6154);
      else startSound(value < 6000 ? 6160 : value < 12000 ? 6161 : 6162);
    }
    // 3. The end of a talk with a held actor.
    if (p == kStTalkA || p == kStTalkB) {
      if (mHeldObj != nullptr && (m.mFlags & TSoundMemory::kTalkArmed) != 0) {
        for (const TTalkEndRow& row : kTalkEnd) {
          const std::uint32_t kind = mHeldObj->mActorKind;
          if (kind < row.first || kind > row.last) continue;
          startSound(p == kStTalkB ? row.afterPutDown : row.afterTalk);
          m.mFlags &= ~TSoundMemory::kTalkArmed;
          break;
        }
      }
    } else {
      m.mFlags |= TSoundMemory::kTalkArmed;
    }
    // 4. The shock landing. The voice that played before is cut first, so the landing's own voice
    // is heard.
    if (s == kStShockLanding) {
      if ((m.mFlags & TSoundMemory::kShockArmed) != 0) {
        startSound(6523);
        m.mFlags &= ~TSoundMemory::kShockArmed;
      }
      if (p != kStShockLanding) {
        stopVoice();
        startVoice(30779);
      }
    } else {
      m.mFlags |= TSoundMemory::kShockArmed;
    }
    // 5. Landing from a throw.
    if (p == kStThrown && wasHigh && !high) {
      startSound(6462);
      if (m.mLandingVoice == 0) {
        startVoice(30779);
        m.mLandingVoice = 180;
      }
    }
    if (m.mLandingVoice > 0) --m.mLandingVoice;
    // 6. A long throw.
    if (s == kStThrown) {
      ++m.mFall;
      if (m.mTouchedKind == 0x10000015) {
        if (m.mFall == 60) startVoice(30827);
      } else if (m.mFall == 30) {
        startVoice(30911);
      }
    } else {
      m.mFall = 0;
    }
    // 7. What the player touches.
    if (mHitCount > 0 && mHitList != nullptr && mHitList[0] != nullptr) {
      const HitActor* touched = mHitList[0];
      m.mTouchTimer = 4;
      m.mTouchedKind = touched->mActorKind;
      m.mTouch = (touched->mHitFlags & 0x4) != 0 ? 1 : 2;
    } else if (m.mTouchTimer > 0 && --m.mTouchTimer == 0) {
      m.mTouch = 0;
    }
    // 8. Knock-back landings.
    if ((s & kBitKnock) != 0) {
      const bool armed = (m.mFlags & TSoundMemory::kKnockArmed) != 0;
      if (s == kStKnockFromRun && p == kStatusWalk && armed) startVoice(30779);
      if ((s == 0x20466 || s == 0x208B0 || s == 0x208B3) && armed) {
        startVoice(30779);
        startSound(kKnockLanding[m.mTouch < 3 ? m.mTouch : 0]);
        m.mFlags &= ~TSoundMemory::kKnockArmed;
      }
    } else {
      m.mFlags |= TSoundMemory::kKnockArmed;
    }
    // 9. The trigger on an empty tank.
    if ((mInputFlags & kInSprayPressed) != 0 && !mWaterGun.hasWater()) startSound(2050);
    // 10. The pump's marks.
    const std::uint8_t pump = percentOf(mWaterGun.mPumpRatio);
    if (pump != 0 && m.mPrevPump == 0) startSound(2055);
    if (m.mPrevPump == 18 && pump == 19 && mWaterGun.mNozzle == 0) startSound(2056);
    if (m.mPrevPump == 49 && pump == 50) startSound(2069);
    m.mPrevPump = pump;
    // 11. The cap.
    const bool cap = hasCapOn(), capWas = (m.mFlags & TSoundMemory::kCapWasOn) != 0;
    if (cap && !capWas) startSound(6530);
    if (!cap && capWas) startSound(6531);
    if (cap) m.mFlags |= TSoundMemory::kCapWasOn;
    else m.mFlags &= ~TSoundMemory::kCapWasOn;
    // 12. Holding: the lift voice, then the strain after 120 frames while the hold weighs (0x400).
    const auto holding = [](std::uint32_t code) { return code == kStHoldA || code == kStHoldJump || code == kStHoldB; };
    // The timer set on entry first counts on the next frame: the strain is 120 frames away.
    if (holding(s)) {
      const bool entered = !holding(p);
      if (entered) {
        startVoice(weak ? 30971 : 30863);
        m.mHoldVoice = 120;
      } else if (s == kStHoldJump && (p == kStHoldA || p == kStHoldB)) {
        startVoice(weak ? 30979 : 30727);
      }
      const bool strain = mHeldObj != nullptr && (s & kBitHoldStrain) != 0 && m.mGateClosed == 0;
      if (m.mHoldVoice == 0) {
        if (strain) startVoice(28820);
      } else if (!entered && --m.mHoldVoice == 0 && strain) {
        startVoice(28820);
      }
    }
    // 13. Surfing. The surf timer is 0 on a surf's first frame.
    if ((s & kBitSurf) != 0) {
      const bool onWater = TCollisionTriangle::isWaterKind(mGroundPoly->mKind);
      if (s == kStSurfJump && onWater && (m.mSurfFlags & TSoundMemory::kSurfSplashArmed) != 0) {
        startSound(2088);
        m.mSurfFlags &= ~TSoundMemory::kSurfSplashArmed;
      }
      if (s == kStSurfGround) {
        m.mSurfFlags |= TSoundMemory::kSurfSplashArmed;
        if (p == kStSurfJump) {
          if (onWater) startSound(2088);
        } else if (m.mSurfTimer == 0) {
          startSoundWithValue(onWater ? 4477 : 4479, &mPosition, mForwardSpeed);
        }
      }
      if (m.mSurfTimer < 30) {
        startSound(39);
        if (++m.mSurfTimer == 30) startSound(2086);
      }
      startSoundWithValue(4478, &mPosition, mForwardSpeed);
    } else {
      m.mSurfTimer = 0;
      m.mSurfFlags |= TSoundMemory::kNotSurfing;
    }
    // 14. The bounce's voice.
    if (s == kStBounce && p != kStBounce) {
      if ((mFlags & kFlagMusicGround) != 0) {
        startVoice(weak ? 30983 : 30905);
      } else if (currentAreaNumber() == 2) {
        startSound(6162);
        startVoice(weak ? 30983 : 30905);
      }
    }
    // 15. Hanging, being grabbed, getting up.
    if (s == kStLedgeHangStill && p != s && isAirborne(p)) startVoice(weak ? 30972 : 30864);
    if (s == kStGrabbed && p != s) startVoice(30799);
    if (s == kStStandUp && p == kStFromWalk) startVoice(30995);
    // 16. Landings from the air onto hangs and climbs.
    if (isAirborne(p) && p != s) {
      if (s >= 0x350 && s <= 0x353 && p != 0x892 && p != 0x893) startVoice(weak ? 30963 : 30863);
      if ((s >= 0x10000554 && s <= 0x10000556) || s == 0x10000357) startVoice(weak ? 30962 : 30864);
    }
    // 17. The belly slide, unless wading.
    if ((s == kStBellySlideA || s == kStBellySlideB) && m.mGateClosed == 0 && !isWading()) startSound(4105);
    // 18. The end of a ground pound into a plain status.
    if (p == kStPound && s != p && (s & 0x80000000u) == 0 && (s & kBitKnock) == 0) startSound(6158);
    // 19. The wire creaks where the swing turns, and the far end answers later.
    if (isWireStatus(s)) {
      const float before = mWire.mPrevSwingSpeed, now = mWire.mSwingSpeed;
      std::uint32_t creak = 0;
      if (before > 0.0f && now <= 0.0f) creak = 14364;
      else if (before < 0.0f && now >= 0.0f) creak = 14365;
      if (creak != 0) {
        startSoundWithValue(creak, &mWire.mStart, mWire.mSwingAngle);
        scheduleWireSound(creak);
      }
    }
    // 20. The start placement, and burning.
    if (s == kStPlacedStart && mStatusPhase == 0 && mStatusTimer == 1) startSound(6521);
    if (s == kStBurning && mStatusPhase == 0) startSound(6164);
  }

  // The wire's later sounds, at its second end.
  for (TLaterSound& later : mLaterSounds) {
    if (later.mCountdown > 0 && --later.mCountdown == 0) startSoundWithValue(later.mId, &mWire.mEnd, mWire.mSwingAngle);
  }
  m.mPrevEndStatus = mStatus;
  m.mPrevStatus = s;
  m.mPrevInput[0] = mInputFlags;
  m.mPrevInput[1] = mJumpFlags;
}
