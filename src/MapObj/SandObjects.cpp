/*
 * Runs the state cycles of the sand objects: water on a plant or bomb is passed to the base it
 * belongs to, and the base changes its own height and steps the held animations by hand. The
 * sprout makes its leaf during initialisation and rises a little with each hit. The bomb base gets
 * its bomb in afterLoad and waits until the bomb calls startFill; executeState then goes through
 * filling, burst, throw, deflating, shrinking and resting back to waiting. The castle reuses that
 * cycle through virtual overrides and adds an exit, a demo camera and an arrow. Base and partner
 * point at each other, and either pointer may be null.
 */
#include "MapObj/SandObjects.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

#include "Camera/CameraQuake.h"
#include "Camera/PolarSubCamera.h"
#include "Map/Map.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/Rumble.h"
#include "Strategic/shadow/Markers.h"
#include "System/Application.h"
#include "System/RenderMode.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DAnimation.h"
#include "Zscene/ZSGNameRef.h"
#include "port/boss_bots.h"
#include "port/console/os/os.h"
#include "port/retrace.h"

namespace sandobj {

constexpr char kBombParticle[] = "/scene/mapObj/SandBomb.zpa";
constexpr char kCastleCamera[] = "rozuv1_sandcastle";
// 砂の城爆発の芽: the castle's bomb, placed in the scene.
constexpr char kCastleBombName[] = "\x8D\xBB\x82\xCC\x8F\xE9\x94\x9A\x94\xAD\x82\xCC\x89\xE8";
// ステージ切替（砂の城）: the castle's exit.
constexpr char kCastleExitName[] =
    "\x83\x58\x83\x65\x81\x5B\x83\x57\x90\xD8\x91\xD6\x81\x69\x8D\xBB\x82\xCC\x8F\xE9\x81\x6A";
constexpr float kGroundProbeLift = 200.0f;
constexpr Vec kUnitScale = {1.0f, 1.0f, 1.0f};

// One shape of bomb base, matched by map object name in SandBombBase::initMapObj. A name outside
// the table keeps the defaults of effect scale 1 and radius 1000.
struct ShapeRow {
  const char* name;
  float effectScale;
  float throwRadius;
};
constexpr ShapeRow kShapes[] = {
    {"SandBombBasePyramid", 1.3f, 1200.0f},
    {"SandBombBaseShit", 1.3f, 1500.0f},
    {"SandBombBaseStar", 1.2f, 1000.0f},
    {"SandBombBaseTurtle", 1.2f, 1000.0f},
};

// The frame control of an animation kind; null without a model or an animation of that kind.
Z3DFramePlayer* framesOf(const MapObjBase* object, std::int32_t kind) {
  if (object == nullptr || object->mAnmModel == nullptr) return nullptr;
  return object->mAnmModel->getAnmFrameCtrl(kind);
}

// A missing model or animation reads as frame 0, so a base without a bomb never passes the
// emptying test in executeState.
float frameOf(const MapObjBase* object, std::int32_t kind) {
  const Z3DFramePlayer* frames = framesOf(object, kind);
  return frames != nullptr ? frames->mFrame : 0.0f;
}

// The owner steps these animations by hand (they were started held).
void advanceKinds(const MapObjBase* object, std::initializer_list<std::int32_t> kinds, float step) {
  // The step goes straight onto the frame and may be negative, with no limit applied here; callers
  // keep it in range. Kinds the object lacks are skipped.
  for (std::int32_t kind : kinds) {
    if (Z3DFramePlayer* frames = framesOf(object, kind)) frames->mFrame += step;
  }
}

// The joint animation has reached its end; an object without one (or none at all) has nothing to
// wait for.
bool jointAnimEnded(const MapObjBase* object) {
  if (object == nullptr || object->mAnmModel == nullptr) return true;
  return object->mAnmModel->isAnmFinished(kAnmBck);
}

// Asks whether the joint animation is about to end, where jointAnimEnded asks whether it has.
// Without a model the answer is true, so the first water hit would already count as full.
bool jointAnimEnding(const MapObjBase* object) {
  if (object == nullptr || object->mAnmModel == nullptr) return true;
  return object->mAnmModel->willAnmEnd(kAnmBck, nullptr);
}

void rumbleAt(std::int32_t type, std::int32_t passes, const Vec* at) {
  if (gApplication.mRumble != nullptr) gApplication.mRumble->startLoopAtPos(type, passes, at);
}

void stopRumble(std::int32_t type) {
  if (gApplication.mRumble != nullptr) gApplication.mRumble->stop(type);
}

// The plant and the bomb sit on the map's ground under them.
void putOnGround(MapObjBase& object) {
  const TMap* map = TMap::current();
  // Without a map the object keeps the position it has.
  if (map == nullptr) return;
  const TCollisionTriangle* ground = nullptr;
  const float h =
      map->checkGround(object.mPosition.x, object.mPosition.y + kGroundProbeLift, object.mPosition.z, &ground);
  // Height, polygon and position are written together so that all three describe the same ground.
  object.mGroundHeight = h;
  object.mGroundPoly = ground;
  object.mPosition.y = h;
}

// Null both when nothing has that name and when the object found is not a MapObjBase.
MapObjBase* findObject(const char* name) {
  return dynamic_cast<MapObjBase*>(TNameRefFactory::searchRoot(TNameRef::hashName(name), name));
}

// The base's slot in the caterpillar boss's table while the boss trace is on.
void traceBase(const MapObjBase& base) {
  if (!port::boss::trace_enabled()) return;
  port::boss::SandSprout* table = port::boss::sand_sprout_table();
  for (int i = 0; i < port::boss::kSandSproutSlots; ++i) {
    port::boss::SandSprout& slot = table[i];
    // Takes the first slot that is free or already this base's, so a base keeps its slot from
    // frame to frame.
    if (slot.object != nullptr && slot.object != &base) continue;
    // Read before the slot is claimed on the next line; otherwise the report below would never be
    // printed.
    const bool first = slot.object == nullptr;
    slot.object = &base;
    slot.x = base.mPosition.x;
    slot.y = base.mPosition.y;
    slot.z = base.mPosition.z;
    slot.height = base.mScale.y;
    slot.state = static_cast<float>(base.mState);
    slot.frame = port::frame_count();
    if (first)
      OSPrintReport("[boss] sand sprout base %d at %.0f %.0f %.0f\n", i, static_cast<double>(base.mPosition.x),
                    static_cast<double>(base.mPosition.y), static_cast<double>(base.mPosition.z));
    return;
  }
  // A full table traces no newcomer.
}

}  // namespace sandobj

// ---- Sprout -------------------------------------------------------------------------------------

void SandLeafBase::initMapObj() {
  mGrowStep = 0.003f;
  mShrinkStep = 0.001f;
  mRestTimer = 0;
  mScale.y = kFlatScale;
  MapObjBase::initMapObj();
  // The plant gets unit scale instead of the base's, which has just been flattened.
  mLeaf = dynamic_cast<SandLeaf*>(makeMapObjByName("SandLeaf", mPosition, mRotation, sandobj::kUnitScale));
  if (mLeaf == nullptr) {
    OSPrintReport("[mapobj] %s (%s): no sand plant could be made; the base stays flat\n", mMapObjName, mName);
    return;
  }
  // Linked before it appears, so that a hit on the plant finds its base.
  mLeaf->mBase = this;
  mLeaf->appear();
}

// Called once per water hit, not once per frame. With a step of 0.003 a flat base needs 334 hits
// to reach full height, the last one cut to exactly 1. After that the early return also stops the
// plant's animation, the sound and the rumble.
void SandLeafBase::grow() {
  if (mState != kStateFlat && mState != kStateGrown) return;
  if (mScale.y >= 1.0f) return;
  mScale.y = std::min(mScale.y + mGrowStep, 1.0f);
  // Only the first hit turns the collision on and starts the plant's animation; repeating this
  // would restart the animation with every hit.
  if (mState == kStateFlat) {
    setCollision(1);
    if (mLeaf != nullptr) mLeaf->startAnimHeld(2);
    mState = kStateGrown;
  }
  if (mLeaf != nullptr) {
    sandobj::advanceKinds(mLeaf, {kAnmBck}, getSixtiethsPerFrame());
    startMapObjSoundAt(kGrowSound, mLeaf->mPosition);
  }
  sandobj::rumbleAt(kRumble, kRumblePasses, &mPosition);
  mTimer = kGrownTimer;
}

// The lower limit is the same constant that the return compares with, so the last step lands on it
// exactly and reports flat.
bool SandLeafBase::shrinkStep() {
  mScale.y = std::max(mScale.y - mShrinkStep, kFlatScale);
  return mScale.y <= kFlatScale;
}

void SandLeafBase::executeState() {
  sandobj::traceBase(*this);
  MapObjBase::executeState();
}

bool SandLeaf::hitByWater(HitActor*) {
  if (port::boss::trace_enabled())
    OSPrintReport("[boss] sand sprout at %.0f %.0f %.0f sprayed (base height %.2f state %d)\n",
                  static_cast<double>(mPosition.x), static_cast<double>(mPosition.y), static_cast<double>(mPosition.z),
                  static_cast<double>(mBase != nullptr ? mBase->mScale.y : 0.0f),
                  mBase != nullptr ? static_cast<int>(mBase->mState) : 0);
  if (mBase != nullptr) mBase->grow();
  return true;
}

void SandLeaf::executeState() {
  MapObjBase::executeState();
  // Done after the base class's step, so the ground height has the last word on Y.
  sandobj::putOnGround(*this);
}

// ---- Bomb ---------------------------------------------------------------------------------------

void SandBomb::makeObjAppeared() {
  // Both animations start held: hitByWater moves them forward and the waiting base moves them
  // back. The base starts the same pair again when its rest ends.
  MapObjBase::makeObjAppeared();
  startAnimHeld(1);
  startAnimHeld(2);
}

// Each hit adds 3 frames, while the waiting base takes off 0.2 per frame. One hit is therefore
// undone in 15 frames, and the bomb fills only if hits come faster than that.
bool SandBomb::hitByWater(HitActor*) {
  sandobj::advanceKinds(this, {kAnmBck, kAnmBrk}, kFillStep);
  // The step is passed along because the frame moves 3 at a time: it can go from 48 to 51 without
  // ever being equal to 50.
  for (int i = 0; i < 4; ++i) startSoundInWindow(kFillSounds[i], kFillSoundFrames[i], kFillStep);
  if (sandobj::jointAnimEnding(this)) {
    // Moves the base to kStateFilling, where it steps the animations started below by one frame
    // each time.
    if (mBase != nullptr) mBase->startFill();
    startAnimHeld(3);
    startAnimHeld(4);
    startAnimHeld(5);
    mHitFlags |= 0x1u;
  }
  return true;
}

void SandBomb::executeState() {
  MapObjBase::executeState();
  sandobj::putOnGround(*this);
}

// ---- Bomb base ----------------------------------------------------------------------------------

void SandBombBase::initMapObj() {
  mGrowStep = 0.006f;
  mShrinkStep = 0.005f;
  mRestTimer = 0;
  mBurstWait = 60;
  mEffectScale = 1.0f;
  mDeflate = 0.5f;
  mThrowRadius = 1000.0f;
  mScale.y = kFlatScale;
  MapObjBase::initMapObj();
  // The names in the table differ, so at most one row applies.
  for (const sandobj::ShapeRow& row : sandobj::kShapes) {
    if (mMapObjName != nullptr && std::strcmp(mMapObjName, row.name) == 0) {
      mEffectScale = row.effectScale;
      mThrowRadius = row.throwRadius;
    }
  }
  registerParticleOnce(sandobj::kBombParticle, kEffect);
}

// makeBomb is virtual, so this linking serves a bomb that was made as well as one found in the
// stage.
void SandBombBase::afterLoad() {
  MapObjBase::afterLoad();
  makeBomb();
  if (mBomb == nullptr) return;
  mBomb->mBase = this;
  mBomb->appear();
}

void SandBombBase::makeBomb() {
  mBomb = dynamic_cast<SandBomb*>(makeMapObjByName("SandBomb", mPosition, mRotation, sandobj::kUnitScale));
  if (mBomb == nullptr)
    OSPrintReport("[mapobj] %s (%s): no sand bomb could be made; the base bursts without one\n", mMapObjName, mName);
}

// Called by the bomb from hitByWater; from here executeState carries the cycle on by itself.
void SandBombBase::startFill() { mState = kStateFilling; }

// The burst comes when mTimer has run out: a wait of 60 for a plain base and 120 for the castle.
void SandBombBase::startWait() {
  mState = kStateBurstWait;
  mTimer = mBurstWait;
}

// Takes the base from flat to full height in one step and makes it solid. The animation started
// here decides how long kStateThrowing lasts.
void SandBombBase::burst() {
  startAnimHeld(1);
  mScale.y = 1.0f;
  setCollision(1);
  emitWithScale(this, kEffect, 0, mPosition, {mEffectScale, mEffectScale, mEffectScale});
  const TRuvDirector* director = TRuvDirector::current();
  // A running demo camera is not shaken; the castle asks for one in startWait, just before its
  // burst.
  const bool demo = director != nullptr && (director->mDemoState == TRuvDirector::kDemoCamera ||
                                            director->mDemoState == TRuvDirector::kDemoCameraInTalk);
  if (!demo && gpQuakeSet != nullptr) gpQuakeSet->start(kQuake, 1.0f);
  startMapObjSoundAt(kBurstSound, mPosition);
  sandobj::rumbleAt(kBurstRumble, kBurstRumblePasses, &mPosition);
  mState = kStateThrowing;
}

// Runs every frame until the base's joint animation has ended.
void SandBombBase::throwPlayer() {
  sandobj::advanceKinds(this, {kAnmBck}, 1.0f);
  sandobj::advanceKinds(mBomb, {kAnmBck}, 1.0f);
  const std::uint32_t kind = mObjData != nullptr ? mObjData->actorKind : 0;
  // The player can be thrown only during the first 80 frames of the animation.
  if (kind != kNoThrowKind && sandobj::frameOf(this, kAnmBck) < kThrowFrames) {
    const Vec* player = currentPlayerPosition();
    // Less than 30 above the ground counts as standing on it. The launch can repeat on later
    // frames until the player is higher than that.
    if (player != nullptr && player->y - getPlayerGroundHeight() < kThrowHeight) {
      const float distance = distanceTo(*player);
      if (distance < mThrowRadius) {
        sendPlayerMessage(this, kMsgThrow);
        // The push weakens with distance and is zero at the rim: with radius 1000, a player 400
        // away gets (1000 - 400) * 0.12 = 72 straight up.
        launchPlayer({0.0f, 1.0f, 0.0f}, (mThrowRadius - distance) * kThrowGain);
      }
    }
  }
  if (!sandobj::jointAnimEnded(this)) return;
  // deflateBomb waits for the end of this animation, so it has to start before the state changes.
  if (mBomb != nullptr) mBomb->startAnimHeld(6);
  mState = kStateDeflating;
}

// At 0.5 frames per call, an animation of 100 frames takes 200 calls. Without a bomb the wait
// counts as over at once.
void SandBombBase::deflateBomb() {
  sandobj::advanceKinds(mBomb, {kAnmBck}, mDeflate);
  if (mBomb != nullptr) startMapObjSoundAt(kDeflateSound, mBomb->mPosition);
  if (!sandobj::jointAnimEnded(mBomb)) return;
  mState = kStateShrinking;
  // Started once as the sinking begins, stopped when the base is flat: a loop for ever.
  sandobj::rumbleAt(kShrinkRumble, -1, &mPosition);
}

// From full height with a step of 0.005 the base is flat after about 200 calls.
bool SandBombBase::shrinkStep() {
  mScale.y = std::max(mScale.y - mShrinkStep, kFlatScale);
  if (mBomb != nullptr) startMapObjSoundAt(kShrinkSound, mBomb->mPosition);
  return mScale.y <= kFlatScale;
}

void SandBombBase::restBomb() {
  mTimer = mRestTimer;
  mState = kStateResting;
  if (mBomb != nullptr) mBomb->hideObj();
}

void SandBombBase::executeState() {
  sandobj::traceBase(*this);
  MapObjBase::executeState();
  switch (mState) {
    // Comparing with the step itself keeps the frame from going below zero: 0.3 drops to 0.1 and
    // then stays there.
    case kStateWaiting:
      // A bomb left half-filled empties again.
      if (sandobj::frameOf(mBomb, kAnmBck) >= kEmptyStep) sandobj::advanceKinds(mBomb, {kAnmBck, kAnmBrk}, -kEmptyStep);
      break;
    case kStateFilling:
      sandobj::advanceKinds(mBomb, {kAnmBck, kAnmBrk, kAnmBtp}, 1.0f);
      if (sandobj::jointAnimEnded(mBomb)) startWait();
      break;
    case kStateBurstWait:
      if (mTimer <= 0) burst();
      break;
    case kStateThrowing:
      throwPlayer();
      break;
    case kStateDeflating:
      deflateBomb();
      break;
    case kStateShrinking:
      // restBomb changes the state, so the rumble that deflateBomb started is stopped once, when
      // shrinkStep first reports flat.
      if (shrinkStep()) {
        restBomb();
        sandobj::stopRumble(kShrinkRumble);
      }
      break;
    // Starting animations 1 and 2 again puts the bomb back to unfilled, ready for water.
    case kStateResting:
      if (mTimer > 0) break;
      mState = kStateWaiting;
      if (mBomb != nullptr) {
        mBomb->showObj();
        mBomb->startAnimHeld(1);
        mBomb->startAnimHeld(2);
      }
      break;
    default:
      break;
  }
  if (mBomb != nullptr && mBomb->mHitCount == 0) mBomb->mTouched = 0;
}

// ---- Castle -------------------------------------------------------------------------------------

void SandCastle::initMapObj() {
  // The base class writes its own shrink step and burst wait, so the castle's values must come
  // after it. Here the shrink step counts animation frames, not scale.
  SandBombBase::initMapObj();
  mShrinkStep = 0.11f;
  mBurstWait = 120;
  hideObj();
}

void SandCastle::makeBomb() {
  mBomb = dynamic_cast<SandBomb*>(sandobj::findObject(sandobj::kCastleBombName));
  if (mBomb == nullptr)
    OSPrintReport("[mapobj] %s (%s): no sand bomb of the castle in the stage; the castle rises without one\n",
                  mMapObjName, mName);
}

void SandCastle::afterLoad() {
  // This reaches the castle's own makeBomb, which looks the bomb up by name.
  SandBombBase::afterLoad();
  mExit = sandobj::findObject(sandobj::kCastleExitName);
  if (mExit == nullptr) {
    OSPrintReport("[mapobj] %s (%s): no exit of the castle in the stage; the castle rises without one\n", mMapObjName,
                  mName);
    return;
  }
  mExit->makeObjDead();
}

void SandCastle::setModelBaseMtx() {
  // shrinkStep goes on changing mScale.y in this state; leaving the matrix alone means the sinking
  // that is seen comes from the animation.
  if (mState == kStateShrinking) return;
  SandBombBase::setModelBaseMtx();
}

void SandCastle::startWait() {
  SandBombBase::startWait();
  if (TRuvDirector* director = TRuvDirector::current())
    director->requestDemoCamera(sandobj::kCastleCamera, nullptr, -1, 0.0f, true, &SandCastle::demoCallback, this, nullptr,
                                nullptr);
  mDemoStarted = 1;
}

// Works on globals only and does not use the context, which is the castle.
void SandCastle::demoCallback(void*, std::int32_t phase) {
  if (phase != 1) return;
  const Vec arrow = {kArrowX, kArrowY, kArrowZ};
  if (gTargetArrow != nullptr) {
    gTargetArrow->setPos(arrow);
    gTargetArrow->mShown = 1;
  }
  if (gpCamera != nullptr) {
    const Vec& eye = gpCamera->mFinalEye;
    // Keeps the camera's ratio and turns its yaw along the line from its final eye position to the
    // arrow.
    gpCamera->resetToRatioAndYaw(gpCamera->mSolver.mRatio, atan2S16(arrow.z - eye.z, arrow.x - eye.x));
  }
}

void SandCastle::burst() {
  SandBombBase::burst();
  // Ends the hiding that initMapObj began and shrinkStep will begin again.
  showObj();
  if (mExit != nullptr) mExit->appear();
  startAnimHeld(3);
}

void SandCastle::deflateBomb() {
  SandBombBase::deflateBomb();
  // The base class has just tested the same thing and moved on to kStateShrinking, so this passes
  // once, on the call that ends the deflating. The animations started here are held for shrinkStep
  // to step.
  if (!sandobj::jointAnimEnded(mBomb)) return;
  startAnimHeld(2);
  startAnimHeld(3);
}

// Height follows the animation: with an end of 400, frame 100 gives (400 - 100) / 400 * 1.7 =
// 1.275, and the last frame gives 0. At 0.11 frames per call, frame 240 is passed after some 2180
// calls.
bool SandCastle::shrinkStep() {
  sandobj::advanceKinds(this, {kAnmBck, kAnmBrk}, mShrinkStep);
  const Z3DFramePlayer* frames = sandobj::framesOf(this, kAnmBck);
  const float end = frames != nullptr ? static_cast<float>(frames->mEnd) : 0.0f;
  const float frame = frames != nullptr ? frames->mFrame : 0.0f;
  // A castle without a sinking animation has no height to sink from.
  mScale.y = end > 0.0f ? (end - frame) / end * kHeightScale : 0.0f;
  if (frame > kExitGoneFrame) {
    // The exit goes before the sinking is over; the isDead test keeps it from being killed again
    // on each later frame.
    if (mExit != nullptr && !mExit->isDead()) mExit->kill();
    if (gTargetArrow != nullptr) gTargetArrow->mShown = 0;
  }
  if (!sandobj::jointAnimEnded(this)) return false;
  hideObj();
  return true;
}

// ---- Makers -------------------------------------------------------------------------------------

TNameRef* makeSandLeafBase(const char* name) { return new (std::nothrow) SandLeafBase(name); }
// Gives null when memory runs out instead of throwing, as the other makers do.
TNameRef* makeSandLeaf(const char* name) { return new (std::nothrow) SandLeaf(name); }
TNameRef* makeSandBombBase(const char* name) { return new (std::nothrow) SandBombBase(name); }
TNameRef* makeSandBomb(const char* name) { return new (std::nothrow) SandBomb(name); }
TNameRef* makeSandCastle(const char* name) { return new (std::nothrow) SandCastle(name); }
