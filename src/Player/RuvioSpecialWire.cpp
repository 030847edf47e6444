// The wire statuses: standing with the hands on a wire, hanging under it, turning, climbing and the
// spin around it; the swing every special frame runs, and the catch the map's wire grip asks for.
#include <cmath>
#include <cstdlib>

#include "Player/Ruvio.h"
#include "Player/RuvioSpecialShared.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/MathHelpers.h"
#include "Zmath/ZMath.h"
#include "port/game_rand.h"

using namespace ruvio::special;

namespace {

constexpr std::uint32_t kWireStand = 0x350, kWireSide = 0x351, kWireTurnLeft = 0x352, kWireTurnRight = 0x353,
                        kWireBackRight = 0x35B, kWireBackLeft = 0x35C, kWireDrop = 0x10000554,
                        kWireClimb = 0x10000556, kWireHang = 0x10000357,
                        kWireSpin = 0x10000358, kWireJumpOff = 0x892, kSpinJump = 0x893, kWireLetGo = 0x208BA;
constexpr std::uint32_t kVoiceWireTurn = 30944;
// The hands hang this far under the wire; the walk stays this far from either end.
constexpr float kHangDepth = 160.0f;
constexpr float kEndMargin = 100.0f;
constexpr float kHandStep = 3.0f;
// Swing speed that a drop, climb or turn gives the wire.
constexpr float kSwingKick = 5.0f;

// Spin sounds, and the ones scheduled for the wire's far end.
constexpr std::uint32_t kSoundSpinTop = 6167, kSoundSpinBack = 6159, kSoundSpinDown = 6165, kSoundSpinUp = 6166;
constexpr std::uint32_t kLaterOverTop = 14366, kLaterDown = 14367, kLaterUp = 14368;
// Bits of mStatusPhase during the spin. The jump bit remembers a press until the angle allows the
// jump, the over-top bit tells full turns from swinging to and fro, and the voice bits keep a
// choice already made.
constexpr std::uint16_t kPhaseJump = 0x1, kPhaseOverTop = 0x2, kPhaseVoiceA = 0x4, kPhaseVoiceB = 0x8;

// The hang's stick windows: arcs of the stick's offset from the wire's heading (heading - stick),
// from `from` on for `width` more; the hands step forward or back, or the player climbs on top or
// lets go. Together they cover the circle.
struct WireStickWindow {
  std::uint16_t from, width;
  std::int32_t walk;
  float step;
};
// Both ends of a window count, so it holds width + 1 values. The first runs from -8191 to 13652,
// let-go from 13653 to 19114, the backward step from 19115 to 40959 and the climb from 40960 to
// 57344, which meets the first again. In the hang, which faces heading + 0x4000, the climb arc
// lies around the way the player faces and the let-go arc behind them. Changing one entry means
// changing its neighbours too.
constexpr WireStickWindow kWireStickWindows[] = {
    {0xE001, 21843, kWalkMoved, kHandStep},
    {19115, 21844, kWalkMoved, -kHandStep},
    {40960, 16384, kWalkClimb, 0.0f},
    {13653, 5461, kWalkLetGo, 0.0f},
};

// A downward pass through `mark` from `before` to `after` (unwrapped angles).
bool passedDown(std::int32_t before, std::int32_t after, std::int32_t mark) { return before > mark && after <= mark; }
// The start is exclusive and the end inclusive, as in passedDown, so a frame that lands exactly on
// the mark counts and the next one, starting there, does not count it again.
bool passedUp(std::int32_t before, std::int32_t after, std::int32_t mark) { return before < mark && after >= mark; }

}  // namespace

// One step of a damped spring. The speed is pulled toward rest in proportion to the angle, then
// the new speed moves the angle, and the brake scales the sum. The clamp holds the angle but
// leaves the speed alone. A positive angle means the wire sags, since wirePosition subtracts it
// from the height.
void TRuvio::updateWireSwing() {
  const ruvio::TWireParams& w = mParams.mWire;
  mWire.mPrevSwingSpeed = mWire.mSwingSpeed;
  mWire.mSwingSpeed -= w.mSwingRate.get() * mWire.mSwingAngle;
  float angle = (mWire.mSwingAngle + mWire.mSwingSpeed) * w.mWireSwingBrake.get();
  const float limit = w.mWireSwingMax.get();
  if (angle > limit) angle = limit;
  if (angle < -limit) angle = -limit;
  mWire.mSwingAngle = angle;
}

// Gives the player's place below the wire and the wire's heading from start to end. It reads
// mAngleX and mFacing as they stand at the call, so a status that sets them afterwards affects the
// next frame's position.
void TRuvio::wirePosition(Vec* point, std::int16_t* angle) const {
  const float t = mWire.mPosition;
  const Vec d{mWire.mEnd.x - mWire.mStart.x, mWire.mEnd.y - mWire.mStart.y, mWire.mEnd.z - mWire.mStart.z};
  // The swing's offset (0, -swing, 0) turned about x by the spin, then about y by the facing.
  const float y = -mWire.mSwingAngle;
  // With mAngleX at 0 this is zero and the swing acts straight down. At a quarter turn all of the
  // swing goes sideways, along the facing, so the facing has to be square to the wire for the spin
  // to circle around it.
  const float across = y * ZMathSinS16(mAngleX);
  point->x = mWire.mStart.x + d.x * t + across * ZMathSinS16(mFacing);
  point->y = mWire.mStart.y + d.y * t - kHangDepth + y * ZMathCosS16(mAngleX);
  point->z = mWire.mStart.z + d.z * t + across * ZMathCosS16(mFacing);
  *angle = atan2S16(d.z, d.x);
}

// Moves the hands by a distance in world units, while mPosition is a fraction of the length.
// Returns false when the hands were stopped at a margin, which callers use to pick the standstill
// animation.
bool TRuvio::moveAlongWire(float step) {
  const float dx = mWire.mEnd.x - mWire.mStart.x, dy = mWire.mEnd.y - mWire.mStart.y,
              dz = mWire.mEnd.z - mWire.mStart.z;
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  // A wire of no length (or a damaged one) has no direction to walk: the hands stay in its middle.
  if (!(length > 0.0f) || !std::isfinite(length)) {
    mWire.mPosition = 0.5f;
    return false;
  }
  // On a wire 1000 long the margin is 0.1, so the hands stay between 0.1 and 0.9.
  const float margin = kEndMargin / length;
  const float next = mWire.mPosition + step / length;
  if (next > 1.0f - margin) {
    // On a wire shorter than 200 the two margins overlap. At length 150 the margin is 0.667 and 1
    // - margin is 0.333, so a small step puts the hands at 0.667 every time and they don't jump
    // between the two limits.
    mWire.mPosition = margin > step / length + (1.0f - margin) ? margin : 1.0f - margin;
    return false;
  }
  if (next < margin) {
    mWire.mPosition = margin;
    return false;
  }
  mWire.mPosition = next;
  return true;
}

// Reverses the wire's heading by half a turn while the hands stay at the same point: 0.3 from one
// end becomes 0.7 from the other. The statuses use it so that their facing can be a fixed offset
// from the heading.
void TRuvio::swapWireEnds() {
  const Vec start = mWire.mStart;
  mWire.mStart = mWire.mEnd;
  mWire.mEnd = start;
  mWire.mPosition = 1.0f - mWire.mPosition;
}

// Returns true once the wire has become the holder. A player who already has a holder, is letting
// go, or is still rising from a jump off a wire is refused, so the wire just left does not take
// them back at once.
bool TRuvio::catchWire(TLiveActor* wire, const Vec& start, const Vec& end) {
  if (wire == nullptr || mHolder != nullptr || mStatus == kWireLetGo || isRidingTarbo()) return false;
  if ((mStatus == kWireJumpOff || mStatus == kSpinJump) && mVelocity.y > 0.0f) return false;
  mHolder = wire;
  mWire.mStart = start;
  mWire.mEnd = end;
  const float dx = end.x - start.x, dz = end.z - start.z;
  const float lengthSq = dx * dx + dz * dz;
  // Projects the player onto the wire as seen from above; height plays no part. A wire with no
  // horizontal extent gives 0, and the test written as !(t >= 0) also turns a NaN into 0.
  float t = lengthSq > 0.0f ? ((mPosition.x - start.x) * dx + (mPosition.z - start.z) * dz) / lengthSq : 0.0f;
  if (!(t >= 0.0f)) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  mWire.mPosition = t;
  // A step of zero applies the end margins to the caught position: on a wire 1000 long, 0.02
  // becomes 0.1.
  moveAlongWire(0.0f);
  // Falling speed becomes sag: a fall at -30 starts the swing at +6.
  mWire.mSwingSpeed = -0.2f * mVelocity.y;
  mWire.mSwingAngle = 0.0f;
  mFlags &= ~kFlagWireJump;
  const std::int16_t a = static_cast<std::int16_t>(atan2S16(dz, dx) - mFacing);
  // Rising into the wire (or diving, or swinging up from a spin) the hands take it; falling onto
  // it the player stands with the hands on it, facing along it.
  if (mStatus == kSpinJump || mStatus == 0x80088A || mVelocity.y >= 0.0f) {
    // The hang faces heading + 0x4000. If the heading is 0x4000 ahead of the facing, that would
    // turn the player right round; after the swap the heading is 0x4000 behind and the hang keeps
    // their facing.
    if (a > 0) swapWireEnds();
    mAngleX = 0;
    mSpinSpeed = 0;
    changeStatus(kWireHang, 0, true);
    return true;
  }
  // True for differences from 0x4001 to 0xC000, where the heading points more or less backward.
  // Swapping the ends brings it to the player's front, so standing up along the wire takes the
  // smaller turn.
  if (static_cast<std::uint16_t>(a - 0x4001) < 0x8000) swapWireEnds();
  changeStatus(kWireStand, 0, true);
  return true;
}

// The link is cleared even when liveLink yields no actor to notify, so the player can catch a wire
// again afterwards.
void TRuvio::releaseHolder() {
  if (TLiveActor* holder = liveLink(mHolder)) holder->receiveMessage(this, kMessageLetGo);
  mHolder = nullptr;
}

// Shared end of the drop and the spin. A player who carries something or rides cannot hang, so
// they release the wire and fall.
std::int32_t TRuvio::leaveWire() {
  if (mHeldObj != nullptr || isRidingTarbo()) {
    releaseHolder();
    return changeStatus(kStatusFallJump, 0, true) ? 1 : 0;
  }
  return changeStatus(kWireHang, 0, true) ? 1 : 0;
}

// The jump off the wire once the swing has come back to its rest side (the request waits in the
// state flags until then).
std::int32_t TRuvio::wireJumpOff(bool fromSide) {
  if ((mInputFlags & kInJump) != 0) mFlags |= kFlagWireJump;
  if ((mFlags & kFlagWireJump) == 0) return 0;
  // Positive angles are below rest, so the jump waits until the wire has risen again. Standing
  // along the wire, exactly 0 is enough; from the side the angle has to be below 0.
  if (fromSide ? !(mWire.mSwingAngle < 0.0f) : !(mWire.mSwingAngle <= 0.0f)) return 0;
  // Taken before the status changes, because the launch and its sound both depend on the speed at
  // the moment of leaving.
  const float swing = mWire.mSwingSpeed;
  if (!changeStatus(kWireJumpOff, 0, false)) return 0;
  releaseHolder();
  mForwardSpeed = 0.0f;
  const float mult = fromSide ? kSwingKick : mParams.mWire.mWireJumpMult.get();
  // Only an upward swing, which is negative, adds height. From the side, a swing speed of -6 adds
  // 5 * 6 = 30 on top of the base.
  mVelocity.y = mVelocity.y - (swing < 0.0f ? mult * swing : 0.0f) + mParams.mWire.mWireJumpBase.get();
  if (!fromSide) startSound(swing < -10.0f ? 6162 : swing < -5.0f ? 6161 : 6160);
  mInputFlags &= ~kInJumpHeld;
  return 1;
}

std::int32_t TRuvio::wireStandState() {
  Vec point;
  std::int16_t a;
  wirePosition(&point, &a);
  mPosition = point;
  if (wireJumpOff(false) != 0) return 1;
  if ((mInputFlags & kInActionPressed) != 0) {
    mWire.mSwingSpeed = kSwingKick;
    return changeStatus(kWireDrop, 0, false) ? 1 : 0;
  }
  if ((mInputFlags & kInStick) != 0) {
    const std::int16_t d = static_cast<std::int16_t>(a - mStickDirection);
    // More than about an eighth of a turn off the heading, the stick starts a turn to the side
    // instead of a walk. Within it, the walk goes forward by a tenth of the stick's magnitude.
    if (d <= -8193 || d > 8192) {
      startVoice(kVoiceWireTurn);
      if (changeStatus(d > 8192 ? kWireTurnRight : kWireTurnLeft, 0, false)) return 1;
    } else if (d >= -8191 && d <= 8191) {
      if (!moveAlongWire(0.1f * mStickMagnitude)) playAnimation(221, 1.0f);
      else playAnimation(mStickMagnitude > 16.0f ? 220 : 219, 0.05f * mStickMagnitude);
    }
  } else {
    playAnimation(221, 1.0f);
  }
  mFacing = mModelYaw = a;
  return 0;
}

std::int32_t TRuvio::wireSideState() {
  Vec point;
  std::int16_t a;
  wirePosition(&point, &a);
  mPosition = point;
  if (wireJumpOff(true) != 0) return 1;
  if ((mInputFlags & kInActionPressed) != 0) {
    mWire.mSwingSpeed = kSwingKick;
    startVoice(kVoiceWireTurn);
    return changeStatus(kWireDrop, 0, false) ? 1 : 0;
  }
  if ((mInputFlags & kInStick) != 0) {
    // A stick less than a quarter turn from the heading turns the player back along it. Otherwise
    // the ends are swapped first, so that the heading points to the stick's half and
    // wireStandState faces that way.
    if (static_cast<std::uint16_t>(mStickDirection - a + 0x3FFF) <= 32766) return changeStatus(kWireBackLeft, 0, false) ? 1 : 0;
    swapWireEnds();
    return changeStatus(kWireBackRight, 0, false) ? 1 : 0;
  }
  playAnimation(224, 1.0f);
  mModelYaw = a;
  mFacing = static_cast<std::int16_t>(a + 0x4000);
  return 0;
}

std::int32_t TRuvio::wireTurnState() {
  Vec point;
  std::int16_t a;
  wirePosition(&point, &a);
  mPosition = point;
  const bool right = mStatus == kWireTurnRight;
  mModelYaw = a;
  mFacing = static_cast<std::int16_t>(right ? a - 0x4000 : a + 0x4000);
  playAnimation(right ? 223 : 222, 1.0f);
  if (!playingAnimAtEnd()) return 0;
  // The right turn ends facing a - 0x4000. Reversing the heading makes the same direction heading
  // + 0x4000, which is the one facing wireSideState uses for both turns.
  if (right) swapWireEnds();
  return changeStatus(kWireSide, 0, false) ? 1 : 0;
}

std::int32_t TRuvio::wireTurnBackState() {
  Vec point;
  std::int16_t a;
  wirePosition(&point, &a);
  mPosition = point;
  const bool right = mStatus == kWireBackRight;
  // After the swap in wireSideState the heading is reversed, so the right-hand offset gives the
  // same facing the player had at the side. The turn's animation then runs backward into the
  // stand.
  mFacing = static_cast<std::int16_t>(right ? a + 0xC000 : a + 0x4000);
  playAnimationReversed(right ? 223 : 222, 1.0f);
  if (!playingAnimStopped()) return 0;
  return changeStatus(kWireStand, 0, false) ? 1 : 0;
}

// 0x10000554 and 0x10000555 drop into the hang, 0x10000556 climbs back on top.
std::int32_t TRuvio::wireDropState() {
  Vec point;
  std::int16_t a;
  wirePosition(&point, &a);
  mPosition = point;
  if (mStatus == kWireDrop) {
    mFacing = static_cast<std::int16_t>(a + 0x4000);
    playAnimation(225, 1.0f);
  } else {
    mFacing = mModelYaw = a;
    playAnimation(226, 1.0f);
  }
  return playingAnimAtEnd() ? leaveWire() : 0;
}

std::int32_t TRuvio::wireClimbState() {
  Vec point;
  std::int16_t a;
  wirePosition(&point, &a);
  mPosition = point;
  mFacing = mModelYaw = a;
  playAnimation(228, 1.0f);
  if (!playingAnimAtEnd()) return 0;
  return changeStatus(kWireStand, 0, false) ? 1 : 0;
}

std::int32_t TRuvio::wireStickWalk(std::int16_t a, float* stepOut) {
  *stepOut = 0.0f;
  const std::uint16_t offset = static_cast<std::uint16_t>(a - mStickDirection);
  for (const WireStickWindow& w : kWireStickWindows) {
    if (static_cast<std::uint16_t>(offset - w.from) > w.width) continue;
    if (w.walk != kWalkMoved) return w.walk;
    *stepOut = w.step;
    return moveAlongWire(w.step) ? kWalkMoved : kWalkClamped;
  }
  return kWalkNone;
}

// The spin speed the spraying nozzle adds.
std::int16_t TRuvio::nozzleSpinSpeed() const {
  const ruvio::TWireParams& w = mParams.mWire;
  switch (mWaterGun.mNozzle) {
    case 1: return w.mRotSpeedTrgRocket.get();
    case 4: return w.mRotSpeedTrgHover.get();
    case 5: return w.mRotSpeedTrgTurbo.get();
    default: return w.mRotSpeed.get();
  }
}

std::int32_t TRuvio::wireHangState() {
  Vec point;
  std::int16_t a;
  // Cleared before wirePosition, which would otherwise tilt the swing's offset by a leftover spin
  // angle.
  mAngleX = 0;
  mSpinSpeed = 0;
  wirePosition(&point, &a);
  mPosition = point;
  mFacing = static_cast<std::int16_t>(a + 0x4000);
  mModelYaw = a;
  if ((mInputFlags & kInJump) != 0 && mRoofHeight - mGroundHeight >= 160.0f) {
    mWire.mSwingSpeed = kSwingKick;
    return changeStatus(kWireClimb, 0, false) ? 1 : 0;
  }
  const auto letGo = [&] {
    releaseHolder();
    float h;
    const TCollisionTriangle* t;
    // The ground is looked up again at the release point, so the let-go status starts with the
    // height and triangle under the hands' present place.
    checkGroundAt(mPosition.x, mPosition.y, mPosition.z, &h, &t);
    mGroundHeight = h;
    mGroundPoly = t;
    return changeStatus(kWireLetGo, 0, true) ? 1 : 0;
  };
  if ((mInputFlags & kInActionPressed) != 0) return letGo();
  if ((mInputFlags & kInStick) != 0) {
    float step;
    switch (wireStickWalk(a, &step)) {
      case kWalkMoved: playAnimation(step > 0.0f ? 229 : 230, 1.0f); return 0;
      case kWalkClamped: playAnimation(227, 1.0f); return 0;
      case kWalkClimb: mWire.mSwingSpeed = kSwingKick; return changeStatus(kWireClimb, 0, false) ? 1 : 0;
      case kWalkLetGo: return letGo();
      default: break;
    }
  } else if (mSprayState == 0 && mWaterGun.isEmitting()) {
    const std::int32_t r = nozzleSpinSpeed();
    const std::int32_t stop = 2 * mParams.mWire.mRotStop.get();
    // The extra push, twice the stop speed in the nozzle's direction, keeps the spin from ending
    // at once: wireSpinState stops near the bottom when the speed is at most mRotStop. With a
    // nozzle speed of 300 and a stop speed of 100 the spin starts at 500.
    mSpinSpeed = static_cast<std::int16_t>(mSpinSpeed + (r > 0 ? r + stop : r - stop));
    return changeStatus(kWireSpin, 0, false) ? 1 : 0;
  }
  playAnimation(227, 1.0f);
  return 0;
}

std::int32_t TRuvio::wireSpinState() {
  const ruvio::TWireParams& w = mParams.mWire;
  Vec point;
  std::int16_t a;
  wirePosition(&point, &a);
  mPosition = point;
  const std::int32_t before = mAngleX;
  if ((mInputFlags & kInJump) != 0) mStatusPhase |= kPhaseJump;
  const std::int32_t max = w.mRotSpeedMax.get();
  if ((mStatusPhase & kPhaseJump) != 0 || (mInputFlags & kInJump) != 0) {
    // Each window is exactly max values wide and a frame turns by at most max, so a spin passing
    // through cannot step over it. With max at 4096, a downward spin jumps from -8191 to -4096 and
    // an upward one from 20480 to 24575.
    const bool down = mSpinSpeed < 0 && before >= -8191 && before <= max - 8192;
    const bool up = mSpinSpeed > 0 && before >= 0x6000 - max && before <= 0x5FFF;
    if (down || up) {
      // Saved before the status changes, so the spin jump has the speed the player left with.
      mRopeSwing = mSpinSpeed;
      if (changeStatus(kSpinJump, up ? 1 : 0, false)) {
        releaseHolder();
        return 1;
      }
    }
  }
  // The hands walk as in the hang; the climb and let-go windows do nothing while spinning.
  if ((mInputFlags & kInStick) != 0) {
    float step;
    wireStickWalk(a, &step);
  }
  if (mSprayState == 0 && mWaterGun.isEmitting()) mSpinSpeed = static_cast<std::int16_t>(mSpinSpeed + nozzleSpinSpeed());
  // Gravity pulls toward mAngleX 0, hanging straight down; it is strongest at a quarter turn and
  // vanishes at the top.
  float spin = static_cast<float>(mSpinSpeed) - static_cast<float>(w.mRotGravity.get()) * ZMathSinS16(mAngleX);
  if ((mInputFlags & kInActionHeld) != 0) spin *= w.mRotBrake.get();
  std::int32_t s = static_cast<std::int32_t>(spin);
  if (s > max) s = max;
  if (s < -max) s = -max;
  mSpinSpeed = static_cast<std::int16_t>(s);
  // Kept unwrapped for the crossing tests, while mAngleX wraps to 16 bits. From -32000 with a
  // speed of -2000, after is -34000 and mAngleX becomes 31536; that jump from low to high marks a
  // pass over the top.
  const std::int32_t after = before + s;
  mAngleX = static_cast<std::int16_t>(after);
  // The faster the spin, the farther out the player is carried: a speed of 300 gives 30. The swing
  // speed is zeroed so that the spring does not build up its own motion underneath.
  mWire.mSwingAngle = 0.1f * static_cast<float>(std::abs(s));
  mWire.mSwingSpeed = 0.0f;

  // Sounds of the turn: over the top the wire's back and the far end answer.
  if (before <= -16385 && mAngleX >= 16385) mStatusPhase |= kPhaseOverTop;
  else if (mAngleX > before) mStatusPhase &= ~kPhaseOverTop;
  // Set by a downward pass over the top and kept while the angle goes on falling. A turn the other
  // way clears it, and the plain swing sounds below take over.
  if ((mStatusPhase & kPhaseOverTop) != 0) {
    const bool top = passedDown(before, after, 0x4000), back = passedDown(before, after, -0x4000);
    if (top || back) {
      startSound(back ? kSoundSpinBack : kSoundSpinTop);
      if (top) {
        scheduleWireSound(kLaterOverTop);
        // The voice is drawn once, and its bit stays set so that later turns repeat the same one.
        if ((mStatusPhase & (kPhaseVoiceA | kPhaseVoiceB)) == 0)
          mStatusPhase |= port::game_rand() < 0x4000 ? kPhaseVoiceA : kPhaseVoiceB;
        startVoice((mStatusPhase & kPhaseVoiceA) != 0 ? 30913 : 30916);
      }
    }
    if (passedDown(before, after, 0)) scheduleWireSound(kLaterOverTop);
  } else if (passedDown(before, after, 0)) {
    startSound(kSoundSpinDown);
    scheduleWireSound(kLaterDown);
  } else if (passedUp(before, after, 0)) {
    startSound(kSoundSpinUp);
    scheduleWireSound(kLaterUp);
  }
  emitWireSpin();

  // The spin ends only when it is both near the bottom and slow; slowness alone also occurs at the
  // turning points of a swing. Angle and swing are cleared here because leaveWire may lead to a
  // fall, which does not go through the hang's own reset.
  if (std::abs(static_cast<std::int32_t>(mAngleX)) <= 511 && std::abs(s) <= w.mRotStop.get()) {
    mAngleX = mSpinSpeed = 0;
    mWire.mSwingSpeed = mWire.mSwingAngle = 0.0f;
    return leaveWire();
  }
  mFacing = mModelYaw = static_cast<std::int16_t>(a + 0x4000);
  playAnimation(51, 1.0f);
  return 0;
}
