/*
 * Runs two lamp traps that can hurt the hero in two ways: when he stands on the lamp itself, and
 * when he touches a hit area held high above it. Each lamp makes its area in afterLoad, hands it
 * to the item group and then drives it from its own perform, after the base class has had the
 * pass. The spike lamp steps a state machine in executeState, and its animation and danger follow
 * from the state. The iron lamp has two counters instead: water hits run down the one, and the
 * other then counts the passes until the lamp is lit again.
 */
#include "MapObj/LampTrap.h"

#include <new>

#include "MapObj/MapObjNames.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/ParticleMgr.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGViewObj.h"

namespace {

constexpr char kSpikeUp[] = "lamptrapspike_up";
constexpr char kSpikeDown[] = "lamptrapspike_down";
constexpr char kSpikeAreaName[] = "\x83\x67\x83\x51\x82\xA0\x82\xBD\x82\xE8";     // トゲあたり
constexpr char kIronAreaName[] = "\x93\x53\x94\xC2\x82\xA0\x82\xBD\x82\xE8";      // 鉄板あたり
constexpr std::uint32_t kPlayerKind = 0x80000001;
// The same frame as kShakeEndFrame: the shake holds the rising animation there, and the rise goes
// on from about that pose without a jump.
constexpr float kRisingStartFrame = 6.0f;

// The lamp's own hit area, in the item group's hit checks; null when there is no such group (the
// area would take part in nothing).
LampTrapHitArea* makeHitArea(MapObjBase& lamp, const char* name, std::uint32_t kind) {
  // The cast gives null both for a missing name and for an object of another type. Either way the
  // lamp goes without an area, which is why both perform methods test mHitArea.
  auto* group = dynamic_cast<TViewObjPtrListT*>(
      TNameRefFactory::searchRoot(TNameRef::hashName(mapobj_names::kItemGroup), mapobj_names::kItemGroup));
  if (group == nullptr) return nullptr;
  auto* area = new (std::nothrow) LampTrapHitArea(name, lamp, kind);
  // The group owns it from here.
  if (area != nullptr) group->append(area);
  return area;
}

// The hero stands on the lamp: he is told `message`.
void hurtHeroOn(MapObjBase& lamp, std::uint32_t message) {
  if (!isPlayerOnObj(lamp)) return;
  if (TRuvio* hero = getPlayerActor()) hero->receiveMessage(&lamp, message);
}

}  // namespace

// ---- Hit area ------------------------------------------------------------------------------------------

LampTrapHitArea::LampTrapHitArea(const char* name, MapObjBase& owner, std::uint32_t kind)
    : HitActor(name), mOwner(owner) {
  setupHit(kind, 3, 0x80000000u, kRadius, kHeight, kRadius, kHeight);
  mHitFlags &= ~kHitNoCheck;
  mPosition = {owner.mPosition.x, owner.mPosition.y + kAbove, owner.mPosition.z};
}

// Acts on the control pass alone. The position is refreshed before the danger test, so the area is
// already in place when danger begins: a lamp at height 100 has its area at 2400.
void LampTrapHitArea::performOwned(std::uint32_t passFlags, bool dangerous, std::uint32_t message) {
  if ((passFlags & kZSGPassControl) == 0) return;
  mPosition = {mOwner.mPosition.x, mOwner.mPosition.y + kAbove, mOwner.mPosition.z};
  if (!dangerous) return;
  // A message may change the list: the count is read each time.
  for (std::uint16_t i = 0; i < mHitCount; ++i) {
    HitActor* actor = mHitList[i];
    // The whole kind must match, not just a bit of it, so other actors in the list are passed
    // over.
    if (actor != nullptr && actor->mActorKind == kPlayerKind) actor->receiveMessage(this, message);
  }
}

// ---- Spike lamp ----------------------------------------------------------------------------------------

void LampTrapSpike::initMapObj() {
  MapObjBase::initMapObj();
  mHitFlags |= kHitNoCheck;
}

void LampTrapSpike::afterLoad() {
  MapObjBase::afterLoad();
  if (mHitArea == nullptr) mHitArea = makeHitArea(*this, kSpikeAreaName, kKind);
}

// A counter of 0 marks the first pass of a state. executeState counts up only when the state is
// the one it began the pass with, so a new state still finds 0 on its first pass and does its
// entry step.
void LampTrapSpike::setSpikeState(std::int32_t state) {
  mSpikeState = state;
  mCounter = 0;
}

void LampTrapSpike::playSpikes(const char* name, float frame, float rateScale) {
  if (mAnmModel == nullptr) return;
  mAnmModel->setAnmByName(name, kAnmBck);
  // The controller is fetched after the animation is set, and the start frame and rate are written
  // last, so these are the values that hold.
  if (Z3DFramePlayer* frames = mAnmModel->getAnmFrameCtrl(kAnmBck)) {
    frames->mMode = 0;
    frames->mFrame = frame;
    frames->mRate = rateScale * getSixtiethsPerFrame();
  }
}

void LampTrapSpike::poseAtEnd(const char* name) {
  if (mAnmModel == nullptr) return;
  mAnmModel->setAnmByName(name, kAnmBck);
  if (Z3DFramePlayer* frames = mAnmModel->getAnmFrameCtrl(kAnmBck)) {
    frames->mFrame = static_cast<float>(frames->mEnd);
    frames->mRate = 0.0f;
  }
}

void LampTrapSpike::executeState() {
  Z3DFramePlayer* frames = mAnmModel != nullptr ? mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr;
  // With an end frame of 30 this turns true above frame 15. Without a frame controller it stays
  // false.
  const auto pastHalf = [&] { return frames != nullptr && frames->mFrame > static_cast<float>(frames->mEnd) / 2.0f; };
  // No model counts as ended, so the cycle still moves on for a lamp that has nothing to animate.
  const auto ended = [&] { return mAnmModel == nullptr || mAnmModel->willAnmEnd(kAnmBck, nullptr); };
  const std::int32_t before = mSpikeState;
  const bool entry = mCounter == 0;
  switch (mSpikeState) {
    case kRising:
      if (entry) playSpikes(kSpikeUp, kRisingStartFrame, 1.0f);
      mDangerous = pastHalf();
      if (ended()) setSpikeState(kUp);
      break;
    case kLowering:
      if (entry) playSpikes(kSpikeDown, 0.0f, 0.8f);
      mDangerous = pastHalf();
      if (ended()) setSpikeState(kDown);
      break;
    case kUp:
      if (entry) {
        poseAtEnd(kSpikeUp);
        startMapObjSoundAt(kUpSound, mPosition);
      }
      mDangerous = true;
      // The counter is 0 on the first pass, so the change comes at 359, after exactly 360 passes
      // in this state. The other timed states count the same way.
      if (mCounter + 1 >= kUpFrames) setSpikeState(kLowering);
      break;
    case kDown:
      if (entry) poseAtEnd(kSpikeDown);
      mDangerous = false;
      if (mCounter + 1 >= kDownFrames) setSpikeState(kShaking);
      break;
    case kShaking:
      // The rising animation at a tenth of its speed: at a normal step of one frame, frame 6 is
      // passed after about 60 of the 240 passes, and the pose is held for the rest.
      if (entry) playSpikes(kSpikeUp, 0.0f, 0.1f);
      else if (frames != nullptr && frames->mFrame > kShakeEndFrame) frames->mRate = 0.0f;
      mDangerous = false;
      if (mCounter + 1 >= kShakeFrames) setSpikeState(kRising);
      break;
    default:
      if (entry) playSpikes(kSpikeUp, kRisingStartFrame, -1.0f);
      mDangerous = false;
      if (frames == nullptr || frames->mFrame < 0.0f) setSpikeState(kRising);
      break;
  }
  if (mSpikeState == before) {
    ++mCounter;
    if (mCounter == -1) mCounter = 0;
  }
  MapObjBase::executeState();
  if (mDangerous) hurtHeroOn(*this, kMsgHurt);
}

void LampTrapSpike::perform(std::uint32_t passFlags, TGfxContext& context) {
  MapObjBase::perform(passFlags, context);
  // The area goes by the state and not by mDangerous, so it is active during the whole rise and
  // the whole lowering.
  if (mHitArea != nullptr)
    mHitArea->performOwned(passFlags, mSpikeState == kRising || mSpikeState == kLowering || mSpikeState == kUp,
                           kMsgAreaHurt);
}

// ---- Iron-plate lamp -----------------------------------------------------------------------------------

void LampTrapIron::initMapObj() {
  MapObjBase::initMapObj();
  mHitFlags |= kHitNoCheck;
  mDarkTimer = 0;
  mLitCounter = kLitHits;
}

void LampTrapIron::afterLoad() {
  MapObjBase::afterLoad();
  if (mHitArea == nullptr) mHitArea = makeHitArea(*this, kIronAreaName, kKind);
}

bool LampTrapIron::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (sender == nullptr || sender->mActorKind != kSprayKind) return MapObjBase::receiveMessage(sender, message);
  // While the lamp is dark the counter stays at 0. More water is accepted but changes nothing, so
  // it cannot lengthen the dark time.
  if (mLitCounter <= 0) return true;
  // Hits add up however far apart they come, as nothing refills the counter while the lamp is lit:
  // 20 hits now and 40 later put it out.
  if (--mLitCounter == 0) {
    mDarkTimer = kDarkFrames;
    if (gParticleManager != nullptr && mAnmModel != nullptr && mAnmModel->mModel != nullptr)
      gParticleManager->emitAndBindToMtxPos(kOutEffect, mAnmModel->mModel->mBaseMatrix, 0, this);
    traceMapObj("mapobj-lamp", "dark", *this);
  }
  return true;
}

void LampTrapIron::executeState() {
  MapObjBase::executeState();
  if (mDarkTimer <= 0) {
    hurtHeroOn(*this, kMsgBurn);
    return;
  }
  // The pass that brings the timer to 0 makes the lamp ready for 60 new hits but does not burn a
  // hero standing on it; that starts with the next pass.
  if (--mDarkTimer == 0) mLitCounter = kLitHits;
}

void LampTrapIron::perform(std::uint32_t passFlags, TGfxContext& context) {
  MapObjBase::perform(passFlags, context);
  if (mHitArea != nullptr) mHitArea->performOwned(passFlags, isLit(), kMsgBurn);
  // Both effects are asked for again on each calculation pass for as long as at least one hit is
  // left to take.
  if ((passFlags & kZSGPassCalc) != 0 && mLitCounter >= 1 && gParticleManager != nullptr) {
    gParticleManager->emit(kGlowEffect, &mPosition, 1, this);
    gParticleManager->emit(kFlameEffect, &mPosition, 1, this);
  }
}

// ---- Factory -------------------------------------------------------------------------------------------

TNameRef* makeLampTrapSpike(const char* name) { return new (std::nothrow) LampTrapSpike(name); }
TNameRef* makeLampTrapIron(const char* name) { return new (std::nothrow) LampTrapIron(name); }
