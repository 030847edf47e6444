// The event statuses (collecting, doors, warps, the arrival, talks, shocks, sand, scripted poses and
// fatal falls), holding an actor, and the stage start.
#include <cmath>
#include <cstdio>

#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Player/RuvioStateHelpers.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/MathHelpers.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DAnimation.h"
#include "Zmath/ZMath.h"

// Named, not anonymous: a unity build puts the player's files together, and their own short names
// would meet.
namespace ruvio_events {

constexpr std::uint32_t kWait = TRuvio::kStatusWait;
constexpr std::uint32_t kHighFall = TRuvio::kStatusFall;
constexpr std::uint32_t kGoneFall = TRuvio::kStatusDropFall;
constexpr std::uint32_t kShockEnd = TRuvio::kStatusFallPlain;
constexpr std::uint32_t kArrive = 0x1337;
constexpr std::uint32_t kArriveWait = 0x0C000230;
constexpr std::uint32_t kCartRide = TRuvio::kStatusCartRide;
constexpr std::uint32_t kSlipChange = TRuvio::kStatusSlipRequest;
constexpr std::uint32_t kJumpRequest = TRuvio::kStatusJump;
constexpr std::uint32_t kStatePerformOff = 0x200000;
using ruvio::kDisplayBody;
constexpr std::uint32_t kVoiceDoor = 30852;
constexpr std::uint32_t kVoiceLift = 30863;
constexpr std::uint32_t kVoiceShock = 30788;
constexpr std::uint32_t kVoiceShockEnd = 30802;
constexpr float kDoorStep = 150.0f;
constexpr float kTalkDistance = 100.0f;
constexpr std::uint16_t kShockFrames = 120;
constexpr std::uint16_t kWarpDrawFrames = 120;
constexpr std::uint8_t kTalkReady = TRuvDirector::kDemoTalking;

// Messages to the actor the player lifts, carries or collects, and to the warp.
enum : std::uint32_t { kMsgTake = 4, kMsgPutDown = 6, kMsgThrow = 7, kMsgCollected = 13, kMsgWarpCaught = 14 };

bool gone(const TLiveActor* actor) { return actor == nullptr || (actor->mLiveFlag & TLiveActor::LIVE_DEAD) != 0; }

// Whether the body reached `frame`; the callers make it a one-shot with the status phase.
bool reached(const TRuvio& p, float frame) { return p.playingAnimFrame() >= frame; }

// ---- The event group ----

std::int32_t collectState(TRuvio& p) {
  if (p.mStatusPhase == 0) {
    if (TLiveActor* held = p.mHeldObj) {
      p.mHeldObj = nullptr;
      if (!gone(held)) held->receiveMessage(held, kMsgCollected);
    }
    standin::playerCall("conductorFireDogs", 2000, &p.mPosition);
    if (p.moveInAir(0) == TRuvio::kStepMoved) {
      // The collected item is the talk partner its touch made it; one that went has no demo.
      if (TLiveActor* collected = p.talkPartner(); !gone(collected)) {
        p.requestEventDemo(collected);
        collected->receiveMessage(&p, kMsgTake);
      }
      p.mStatusPhase = 1;
    }
    return 0;
  }
  p.playAnimation(205, 1.0f);
  p.stopOnGround();
  return 0;
}

std::int32_t bottleState(TRuvio& p) {
  p.playAnimation(290, 1.0f);
  return 0;
}

// The door rows walk the player through; any other row the door chose steps back out.
std::int32_t doorState(TRuvio& p) {
  if (p.mStatusTimer++ == 0) p.startVoice(kVoiceDoor);
  p.stopOnGround();
  if (!p.playingAnimAtEnd()) return 0;
  const std::uint16_t row = p.playingAnimation();
  const float step = row == 95 || row == 96 || row == 233 ? kDoorStep : -kDoorStep;
  p.moveRequest(Vec{p.mPosition.x + step * ZMathSinS16(p.mFacing), p.mPosition.y,
                    p.mPosition.z + step * ZMathCosS16(p.mFacing)});
  p.changeStatus(kWait, 0, true);
  return 1;
}

// The warp is the carrier; its kind byte picks the area: 2 area 4, 1 area 3, else area 2.
std::uint16_t warpArea(const TLiveActor& warp) {
  const std::uint8_t kind = static_cast<std::uint8_t>(warp.mActorKind);
  return kind == 2 ? 4 : kind == 1 ? 3 : 2;
}

std::int32_t warpState(TRuvio& p) {
  TLiveActor* warp = p.mHolder;
  if (gone(warp)) return p.fallForGoneActor("warp") ? 1 : 0;
  const ruvio::TPlayerParams& prm = p.mParams;
  if (p.mStatusPhase == 0 && p.mStatusTimer == 0) {
    // The first frame: the counter restarts only as phase 1 begins.
    if (p.isRidingTarbo()) p.getOffTarbo(true);
    // No joint records the warp's mouth apart from its point yet: the direction stays zero, as
    // for any mouth closer than 0.00195.
    p.mWarpDirection = {0.0f, 0.0f, 0.0f};
    standin::playerCall("emitWarpStart", 0, &p.mPosition);
    if (p.plazaExitsClosed()) {
      p.mHolder = nullptr;
      p.mDisplayFlags |= kDisplayBody;
      p.changeStatus(kWait, 0, true);
      return 1;
    }
    p.requestAreaChange(warpArea(*warp), warp);
  }
  switch (p.mStatusPhase) {
    case 0: {
      p.mDisplayFlags |= kDisplayBody;
      if (Z3DFramePlayer* frame = p.getAnimFrameCtrl()) frame->mRate = 0.0f;
      const Vec target{warp->mPosition.x, warp->mPosition.y - 80.0f, warp->mPosition.z};
      p.mPosition = {p.mPosition.x + (target.x - p.mPosition.x) * 0.02f,
                     p.mPosition.y + (target.y - p.mPosition.y) * 0.02f,
                     p.mPosition.z + (target.z - p.mPosition.z) * 0.02f};
      const float dx = target.x - p.mPosition.x, dy = target.y - p.mPosition.y, dz = target.z - p.mPosition.z;
      const float amplitude = prm.mAutoDemo.mWarpInTremble.get() - 0.1f * std::sqrt(dx * dx + dy * dy + dz * dz);
      if (amplitude > 0.0f) p.mBodyJiggle.scatter(amplitude);
      if (++p.mStatusTimer >= kWarpDrawFrames) {
        p.mStatusTimer = 0;
        p.emitArrivalSparkles();
        p.mWarpVecScale = 0.0f;
        p.startVoice(static_cast<std::uint32_t>(-2));
        p.mStatusPhase = 1;
      }
      return 0;
    }
    case 1:
      ++p.mStatusTimer;
      if (p.mStatusTimer >= prm.mAutoDemo.mWarpInBallsDispTime.get()) p.mDisplayFlags &= ~kDisplayBody;
      if (p.mStatusTimer == prm.mAutoDemo.mWarpInBallsDispTime.get()) startPlayerRumble(&p, 21, 20);
      if (p.mStatusTimer > prm.mAutoDemo.mWarpInBallsTime.get()) {
        p.mWarpVecScale = prm.mAutoDemo.mWarpInVecBase.get();
        p.mStatusPhase = 2;
        startPlayerRumble(&p, 20, prm.mMotor.mMotorWall.get() / 2);
      }
      return 0;
    case 2:
      ++p.mStatusTimer;
      p.mDisplayFlags &= ~kDisplayBody;
      if (p.mStatusTimer > prm.mAutoDemo.mWarpInCapturedTime.get()) {
        warp->receiveMessage(&p, kMsgWarpCaught);
        p.mStatusPhase = 3;
      }
      return 0;
    default:
      p.mFlags |= kStatePerformOff;
      return 0;
  }
}

// The argument: low byte the variant (2 kept facing, 1 turned round, 0 no landing pose), second
// byte the effect.
std::int32_t arriveState(TRuvio& p) {
  p.mDisplayFlags |= kDisplayBody;
  ++p.mStatusTimer;
  const std::uint32_t variant = p.mStatusArg & 0xFF;
  const std::uint32_t effect = (p.mStatusArg >> 8) & 0xFF;
  switch (p.mStatusPhase) {
    case 0:
      p.playAnimation(variant == 2 ? 315 : 302, 1.0f);
      if (effect == 0 || effect == 1) {
        p.emitWarpEffect(static_cast<std::int32_t>(effect), static_cast<float>(variant) * 180.0f + static_cast<float>(p.mFacing) * (360.0f / 65536.0f));
      } else {
        p.emitWarpEffect(static_cast<std::int32_t>(effect), 0.0f);
      }
      p.mStatusPhase = 1;
      return 0;
    case 1:
      if (p.mStatusTimer < ((p.mStatusArg & 0x200) != 0 ? 112 : 180)) return 0;
      if ((p.mFlags & TRuvio::kFlagHelmet) != 0) {
        p.changeStatus(TRuvio::kStatusDive, 0, true);
        return 1;
      }
      p.mStatusPhase = 2;
      return 0;
    case 2:
      p.playAnimation(variant == 2 ? 316 : 317, 1.0f);
      if (p.moveInAir(0) == TRuvio::kStepMoved) p.mStatusPhase = 3;
      return 0;
    default:
      if (variant == 1 || variant == 2) {
        p.playAnimation(variant == 2 ? 301 : 270, 1.0f);
        if (!p.playingAnimAtEnd()) return 0;
        p.changeStatus(kWait, 0, true);
      } else {
        p.changeStatus(kArriveWait, 0, true);
      }
      return 1;
  }
}

std::int32_t stillState(TRuvio& p) {
  p.stopOnGround();
  return 0;
}

std::int32_t unplacedState(TRuvio& p) {
  p.mDisplayFlags &= ~kDisplayBody;
  return 0;
}

std::int32_t talkState(TRuvio& p) {
  p.mAngleX = 0;
  TLiveActor* partner = p.talkPartner();
  if (p.mStatusPhase < 2 && gone(partner)) {
    p.noteLostActor("talk partner");
    p.changeStatus(kWait, 0, true);
    return 1;
  }
  switch (p.mStatusPhase) {
    case 0: {
      const float dx = p.mPosition.x - partner->mPosition.x, dz = p.mPosition.z - partner->mPosition.z;
      const float d = std::sqrt(dx * dx + dz * dz);
      if (d < kTalkDistance) {
        // Straight on top of the partner there is no way out: step back along the facing.
        const float ux = d > 0.0f ? dx / d : -ZMathSinS16(p.mFacing);
        const float uz = d > 0.0f ? dz / d : -ZMathCosS16(p.mFacing);
        p.moveRequest(Vec{partner->mPosition.x + ux * kTalkDistance, p.mGroundHeight,
                          partner->mPosition.z + uz * kTalkDistance});
      }
      p.playAnimation(217, 1.0f);
      p.mStatusPhase = 1;
      break;
    }
    case 1: {
      const std::int32_t limit = p.mParams.mAutoDemo.mReadRotSp.get();
      const std::int32_t turn = static_cast<std::int16_t>(p.angleToActor(*partner) - p.mFacing);
      const std::int32_t step = turn > limit ? limit : turn < -limit ? -limit : turn;
      p.mFacing = static_cast<std::int16_t>(p.mFacing + step);
      if (step == turn) {
        p.setTalkState(kTalkReady);
        p.mStatusPhase = 2;
      }
      break;
    }
    default: {
      const std::int32_t mode = p.eventMode();
      if (mode == 5 || mode == 0) {
        p.mModelYaw = p.mFacing;
        p.changeStatus(kWait, 0, true);
        return 1;
      }
      break;
    }
  }
  p.mModelYaw = p.mFacing;
  return 0;
}

std::int32_t shockState(TRuvio& p) {
  const ruvio::TDamageParams& d = p.mParams.mDamage[ruvio::TPlayerParams::kDmgGraffitoElec];
  if (p.mStatusTimer == 0) {
    p.startVoice(kVoiceShock);
    p.playAnimation(122, 1.0f);
    p.loseHealth(d.mDamage.get());
    startPlayerRumble(&p, 22, 1);
  }
  p.emitElectricShock();
  if (++p.mStatusTimer < kShockFrames) return 0;
  if (Z3DFramePlayer* frame = p.getAnimFrameCtrl()) frame->mFrame = 0.0f;
  p.startVoice(kVoiceShockEnd);
  p.mBodyJiggle.start(5.0f, 2.0f, 0.99f, 600);
  p.emitShockedBody();
  p.mEnvDamageSource.mPosition = {p.mPosition.x + ZMathSinS16(p.mFacing), p.mPosition.y,
                                  p.mPosition.z + ZMathCosS16(p.mFacing)};
  p.receiveDamage(&p.mEnvDamageSource, 0, 3, d.mWaterEmit.get(), d.mMinSpeed.get(), d.mMotor.get(), 0.0f, 60);
  p.changeStatus(kShockEnd, 0, true);
  return 1;
}

// Rows by the argument: legs, head, and their ends; jump pressed in the stuck rows ends them.
struct SandRow {
  std::int16_t animation;
  std::uint8_t onJump;  // the argument a jump press gives, 0 for none
  bool ends;
};
constexpr SandRow kSandRows[] = {{293, 2, false}, {291, 3, false}, {294, 0, true}, {292, 0, true}};

std::int32_t sandState(TRuvio& p) {
  p.stopOnGround();
  if (p.mStatusArg >= std::size(kSandRows)) {
    p.changeStatus(kWait, 0, true);
    return 1;
  }
  const SandRow& row = kSandRows[p.mStatusArg];
  p.playAnimation(row.animation, 1.0f);
  if (row.onJump != 0 && (p.mInputFlags & TRuvio::kInJump) != 0) {
    p.mStatusArg = row.onJump;
    return 0;
  }
  if (p.mStatusArg == 3 && p.mStatusPhase == 0 && reached(p, 24.0f)) {
    p.emitDive();
    p.mStatusPhase = 1;
  }
  if (!row.ends || !p.playingAnimAtEnd()) return 0;
  p.changeStatus(kWait, 0, true);
  return 1;
}

std::int32_t burntDownState(TRuvio& p) {
  p.playAnimation(121, 1.0f);
  return 0;
}

std::int32_t sinkFallState(TRuvio& p) { return p.fallAndLand(TRuvio::kStatusDying, 232, 0.0f) ? 1 : 0; }
std::int32_t downFallState(TRuvio& p) { return p.fallAndLand(TRuvio::kStatusDying, 86, 0.0f) ? 1 : 0; }

// ---- The holding group: the held actor is read only while it is there ----

// The pick-up: the actor waiting to be lifted is the held link until it refuses.
std::int32_t liftState(TRuvio& p) {
  p.playAnimation(107, 1.0f);
  // Until it takes message 4 the actor to be picked up is the one the talk start chose (the talk
  // partner); taken, it is the held actor.
  if (p.mStatusPhase == 0 && reached(p, 11.0f)) {
    TLiveActor* candidate = p.mHeldObj != nullptr ? p.mHeldObj : p.talkPartner();
    if (gone(candidate) || !candidate->receiveMessage(&p, kMsgTake)) {
      p.mHeldObj = nullptr;
      p.changeStatus(kWait, 0, true);
      return 1;
    }
    p.mHeldObj = candidate;
    p.startVoice(kVoiceLift);
    p.mStatusPhase = 1;
  }
  if (p.mStatusPhase == 1 && gone(p.mHeldObj)) return p.fallForGoneActor("held actor") ? 1 : 0;
  if (!p.playingAnimAtEnd()) {
    p.standOnGround();
    return 0;
  }
  p.mSprayState = 2;
  p.changeStatus(kWait, 0, true);
  return 1;
}

std::int32_t grabNothingState(TRuvio& p) {
  if (p.playingAnimAtEnd()) {
    p.playAnimation(195, 1.0f);
    p.changeStatus(kWait, 0, true);
    return 1;
  }
  return p.waitForAnimationEnd(272, kWait);
}

std::int32_t getUpState(TRuvio& p) {
  const std::uint32_t in = p.mInputFlags;
  if ((in & TRuvio::kInJump) != 0) {
    if (!p.trySpinJump()) p.changeStatus(kJumpRequest, 0, false);
    return 1;
  }
  if ((in & TRuvio::kInHigh) != 0) return p.changeStatus(kHighFall, 0, false) ? 1 : 0;
  if ((in & TRuvio::kInSlip) != 0) return p.changeStatus(kSlipChange, 0, false) ? 1 : 0;
  p.playAnimation(90, 1.0f);
  if (!p.playingAnimAtEnd()) return 0;
  p.changeStatus(kWait, 0, true);
  return 1;
}

// Putting down and throwing let go at a frame of their row; the held actor is needed until then.
std::int32_t letGoState(TRuvio& p, std::int16_t animation, float frame, std::uint32_t message) {
  p.playAnimation(animation, 1.0f);
  if (p.mStatusPhase == 0) {
    if (gone(p.mHeldObj)) return p.fallForGoneActor("held actor") ? 1 : 0;
    if (reached(p, frame)) {
      TLiveActor* held = p.mHeldObj;
      if (message == kMsgThrow) p.startVoice(kVoiceLift);
      p.mHeldObj = nullptr;
      held->receiveMessage(&p, message);
      p.mStatusPhase = 1;
    }
  }
  if (!p.playingAnimAtEnd()) return 0;
  p.changeStatus(kWait, 0, true);
  return 1;
}

std::int32_t putDownState(TRuvio& p) { return letGoState(p, 110, 20.0f, kMsgPutDown); }
std::int32_t throwState(TRuvio& p) { return letGoState(p, 101, 4.0f, kMsgThrow); }

struct StatusStep {
  std::uint32_t code;
  std::int32_t (*step)(TRuvio&);
};

constexpr StatusStep kEventSteps[] = {
    {0x1302, collectState},   {0x1310, bottleState},      {0x1320, doorState},      {0x1321, doorState},
    {0x1336, warpState},      {kArrive, arriveState},     {0x133E, stillState},     {0x133F, unplacedState},
    {0x10001308, talkState},  {0x20338, shockState},      {0x2033C, sandState},     {0x21313, burntDownState},
    {0x10001123, sinkFallState}, {0x1000192A, downFallState},
};

constexpr StatusStep kHoldSteps[] = {
    {0x383, liftState}, {0x384, grabNothingState}, {0x386, getUpState}, {0x80000387, putDownState},
    {0x80000588, throwState},
};

template <std::size_t N>
std::int32_t runStep(TRuvio& p, const StatusStep (&steps)[N]) {
  for (const StatusStep& s : steps) {
    if (s.code == p.mStatus) return s.step(p);
  }
  return 0;
}

}  // namespace ruvio_events

std::int32_t TRuvio::runEventGroup() {
  using namespace ruvio_events;
  const std::uint32_t before = mStatus;
  const std::int32_t result = runStep(*this, kEventSteps);
  return result != 0 || mStatus != before ? 1 : 0;
}

std::int32_t TRuvio::runHoldGroup() {
  using namespace ruvio_events;
  const std::uint32_t before = mStatus;
  // High above the ground everything but getting up lets go and falls.
  if ((mInputFlags & kInHigh) != 0 && mStatus != 0x386) {
    releaseHeldActor();
    changeStatus(kHighFall, 0, false);
  } else {
    runStep(*this, kHoldSteps);
  }
  return mStatus != before ? 1 : 0;
}

bool TRuvio::fallForGoneActor(const char* what) {
  using namespace ruvio_events;
  noteLostActor(what);
  mHeldObj = gone(mHeldObj) ? nullptr : mHeldObj;
  mHolder = gone(mHolder) ? nullptr : mHolder;
  if (mStatus == kStatusDying) return false;
  setStatusDirect(startJump(kGoneFall, 0));
  return true;
}

void TRuvio::stopOnGround() {
  mForwardSpeed = 0.0f;
  mVelocity = {0.0f, 0.0f, 0.0f};
  mPosition.y = mGroundHeight;
  mModelYaw = mFacing;
  mAngleX = 0;
}

bool TRuvio::fallAndLand(std::uint32_t landing, std::int32_t animation, float speed) {
  setForwardSpeed(speed);
  playAnimation(animation, 1.0f);
  if (moveInAir(0) != kStepMoved) return false;
  changeStatus(landing, 0, true);
  return true;
}

// ---- The stage start ----

void TRuvio::placeAt(const float* point, float yawDegrees) {
  using namespace ruvio_events;
  mDisplayFlags &= ~kDisplayBody;
  if (point != nullptr) {
    warpTo(Vec{point[0], point[1], point[2]}, yawDegrees);
    mAngleX = mAngleZ = 0;
    mFacing = degToAngle16(yawDegrees);
  }
  // Without a point the position stays and only the ground is probed again.
  float height;
  const TCollisionTriangle* ground = nullptr;
  checkGroundAt(mPosition.x, mPosition.y + 25.0f, mPosition.z, &height, &ground);
  mGroundHeight = height;
  mGroundPoly = ground != nullptr ? ground : getNoGroundTriangle();
  mJumpStartY = mGroundHeight;
  playAnimation(195, 1.0f);
  // Nothing from before the start is a place to return to.
  mSafePosition = mPrevPosition = mPosition;
  mLastGroundY = mPosition.y;
}

bool TRuvio::checkSpecialStart() {
  using namespace ruvio_events;
  if (isCartStage()) {
    startCartRide();
    return true;
  }
  if (!isLockedArea()) return false;
  mDisplayFlags |= kDisplayBody;
  mFlags |= kFlagHelmet | kFlagLockedStart | kFlagBackpack;
  mWaterGun.changeNozzle(2, true);
  if ((mFlags & kFlagBackpack) != 0) mWaterGun.changeNozzle(mWaterGun.mSecondNozzle, true);
  if (mHeadGear != nullptr) putOnDiverHelmet();
  changeStatus(kStatusDive, 0, true);
  return true;
}

bool TRuvio::startCartRide() {
  using namespace ruvio_events;
  changeStatus(kCartRide, 0, true);
  mDisplayFlags |= kDisplayBody;
  // The two rail models, where the stage has them: animation 0 at half rate from frame 0.
  standin::playerCall("cartRailAnimation", 0, &mPosition);
  fillCameraHero();
  return true;
}

bool TRuvio::setStartPosition(const float* point, float yawDegrees) {
  using namespace ruvio_events;
  if (!checkSpecialStart()) {
    placeAt(point, yawDegrees);
    mDisplayFlags |= kDisplayBody;
    changeStatus(kStatusWait, 0, true);
  }
  fillCameraHero();
  return true;
}

bool TRuvio::enterStage(const float* point, float yawDegrees) {
  using namespace ruvio_events;
  if (checkSpecialStart()) {
    fillCameraHero();
    return true;
  }
  if (mStatus != kStatusPlaced) return false;
  placeAt(point, yawDegrees);
  changeStatus(kArrive, 0x200, true);
  fillCameraHero();
  return true;
}

// The locked areas' start comes first here too: they refuse the arrival, and every start there
// is the dive.
bool TRuvio::enterStageWithEffect(const float* point, float yawDegrees, bool keepFacing, std::uint8_t effect) {
  using namespace ruvio_events;
  if (mStatus != kStatusPlaced) return false;
  if (checkSpecialStart()) {
    fillCameraHero();
    return true;
  }
  const std::uint32_t variant = keepFacing ? 2 : 1;
  placeAt(point, keepFacing ? yawDegrees : yawDegrees + 180.0f);
  changeStatus(kArrive, (std::uint32_t{effect} << 8) | variant, true);
  fillCameraHero();
  return true;
}

// ---- The director's part ----

bool TRuvio::isCartStage() const {
  const TRuvDirector* stage = TRuvDirector::current();
  return stage != nullptr && stage->mArea == 58 && stage->mScenario < 2;
}

TLiveActor* TRuvio::talkPartner() const {
  const TRuvDirector* stage = TRuvDirector::current();
  return stage != nullptr ? stage->mTalkPartner : nullptr;
}

void TRuvio::setTalkState(std::uint8_t state) {
  if (TRuvDirector* stage = TRuvDirector::current()) stage->mRequestedDemoState = state;
}

void TRuvio::requestAreaChange(std::uint16_t area, TLiveActor* through) {
  if (TRuvDirector* stage = TRuvDirector::current()) stage->requestStageChange(area, through);
}

void TRuvio::requestEventDemo(TLiveActor* actor) { standin::playerCall("requestEventDemo", actor->mActorKind, &mPosition); }

bool TRuvio::plazaExitsClosed() const { return standin::mpPlazaExitsClosed(); }
