/*
 * Moves a manhole lid by starting and stopping its model animation, and sinks and wobbles it by
 * changing its height. touchPlayer picks the reaction from the player's position, speed and
 * status; stepResting handles the time after the contact and brings the lid back to rest.
 * calcExtra watches the running animation and stops it at its rest frames. The frozen flag ties
 * these to the base class, which skips the model calculation while it is set, so whatever moves
 * the lid has to clear it.
 */
#include "MapObj/Manhole.h"

#include <cmath>
#include <new>

#include "Map/CollisionBody.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/Rumble.h"
#include "System/Application.h"
#include "System/NameRefGen.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModelInstance.h"

// Named, not anonymous: a unity batch puts other map objects' file-local helpers beside these.
namespace manholeobj {

constexpr char kRoofFile[] = "/scene/mapObj/manholeRoof.col";
constexpr float kSwingFrameA = 45.0f;
constexpr float kSwingFrameB = 125.0f;
constexpr float kWobbleDone = 0.001f;
constexpr std::int32_t kRumble = 21;
constexpr std::int32_t kRumbleRepeats = 15;
// Turns the wobble phase into radians: a phase of 1 is half a turn, a phase of 2 a full one.
constexpr float kHalfTurn = 3.14159265f;

void rumble() {
  if (gApplication.mRumble != nullptr) gApplication.mRumble->startLoop(kRumble, kRumbleRepeats, nullptr);
}

}  // namespace manholeobj

Manhole::Manhole(const char* name) : MapObjGeneral(name) {}

void Manhole::initMapObj() {
  MapObjGeneral::initMapObj();
  // The roof is made here but not entered in the map; takeLoad enters it and stepResting takes it
  // out.
  mRoof = new (std::nothrow) TDynamicCollisionBody();
  if (mRoof != nullptr) mRoof->initFromFile(manholeobj::kRoofFile, 0, this);
}

void Manhole::placeAfterLoad() {
  MapObjBase::placeAfterLoad();
  // A rate other than 0 means a moving lid to lidAtRest, so a placed lid needs it cleared.
  if (Z3DFramePlayer* frames = lidFrames()) frames->mRate = 0.0f;
}

Z3DFramePlayer* Manhole::lidFrames() const {
  return mAnmModel != nullptr ? mAnmModel->getAnmFrameCtrl(0) : nullptr;
}

// The animation rate is the one record of whether the lid moves. A lid without a frame controller
// counts as resting.
bool Manhole::lidAtRest() const {
  const Z3DFramePlayer* frames = lidFrames();
  return frames == nullptr || frames->mRate == 0.0f;
}

void Manhole::beginLidMove() {
  Z3DFramePlayer* frames = lidFrames();
  if (frames == nullptr) return;
  frames->mRate = getSixtiethsPerFrame();
  frames->advance();
}

// One start covers half a round. From frame 78.5 a step of 1 crosses 79, so the lid stops there;
// the next start runs on from 79 to the end, where the frame goes back to 0.
void Manhole::stopLidAtRestPoints() {
  Z3DFramePlayer* frames = lidFrames();
  if (frames == nullptr || frames->mRate == 0.0f) return;
  float rest = -1.0f;
  if (frames->mFrame < kOpenFrame && frames->passed(kOpenFrame)) rest = kOpenFrame;
  // Whether the animation wraps or clamps at its end, reaching it closes the lid.
  else if (frames->mFrame + frames->mRate >= static_cast<float>(frames->mEnd)) rest = 0.0f;
  if (rest < 0.0f) return;
  frames->mFrame = rest;
  frames->mRate = 0.0f;
  // The base drops the calculation in this same pass once the frozen flag is set, so the rest pose
  // has to be calculated first.
  setModelBaseMtx();
  if (mAnmModel != nullptr) mAnmModel->calc();
  mMapObjFlags |= kFlagAnimFrozen;
}

void Manhole::startLid() {
  if (!lidAtRest()) return;
  beginLidMove();
  startMapObjSoundAt(kLidSound, mPosition);
  mMapObjFlags &= ~kFlagAnimFrozen;
}

void Manhole::takeLoad(TLiveActor* actor) {
  // One load at a time: a second object is ignored until stepResting has let go of the first.
  if (mLoad != nullptr) return;
  mLoad = actor;
  if (mRoof == nullptr) return;
  Mtx at;
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) {
    MTXCopyMatrix(mAnmModel->mModel->mBaseMatrix, at);
  } else {
    makeRotTransMtx(at, mPosition.x, mPosition.y, mPosition.z, 0, degToAngle16(mRotation.y), 0);
  }
  // Entered first: an inactive body does not take a matrix.
  mRoof->enter();
  mRoof->setMatrix(at);
}

void Manhole::calcExtra() {
  const Z3DFramePlayer* frames = lidFrames();
  const bool swinging = frames != nullptr && frames->mRate != 0.0f;
  if (swinging && (frames->passed(manholeobj::kSwingFrameA) || frames->passed(manholeobj::kSwingFrameB)))
    startMapObjSoundAt(kSwingSound, mPosition);
  stopLidAtRestPoints();
}

void Manhole::updateBinder() {
  // The player's ride creature moves the lid's body by itself while it stands over it; the
  // creature has not landed, so the base's binder always follows the lid.
  MapObjBase::updateBinder();
  // The grid forgets moving bodies every frame: the roof over a load is entered again each pass.
  if (mLoad != nullptr && mRoof != nullptr) mRoof->enterWhereItStands();
}

void Manhole::touchPlayer(HitActor*) {
  mState = kStateResting;
  const TRuvio* player = getPlayerActor();
  if (player == nullptr) return;
  // A lid in motion takes no new start, and any sinking left from before is undone.
  if (!lidAtRest()) {
    mPosition.y = mInitialPos.y;
    return;
  }
  const float height = mPosition.y;
  const bool below = player->mPosition.y < height;
  // TODO: port::mp::events::report_event(manhole, player, 7) before each lid start: the
  // multiplayer layer's event reports do not exist in the PC layer yet.
  if (player->mStatus == kHipDropStatus && below) {
    beginLidMove();
    startMapObjSoundAt(kLidSound, mPosition);
    mMapObjFlags &= ~kFlagAnimFrozen;
    manholeobj::rumble();
  } else if (below && player->mVelocity.y > 0.0f) {
    beginLidMove();
    mMapObjFlags &= ~kFlagAnimFrozen;
    // This kind lasts while the player rises; stepResting puts the usual one back.
    if (mRoof != nullptr) mRoof->setTriangleKind(kRoofOpenKind);
    startMapObjSoundAt(kLidSound, mPosition);
    mRoofRaised = 1;
    manholeobj::rumble();
  } else if (player->mGroundHeight + 4.0f >= height) {
    if (mRestCollision == 1) {
      setCollision(1);
      mRestCollision = 0;
    }
    if (mPlayerOn == 0) {
      mPlayerOn = 1;
      startMapObjSoundAt(kStepOnSound, mPosition);
    }
    // A lid at 100 sinks by 1.5 a pass and reaches its floor of 88 after eight passes.
    const float floor = mInitialPos.y - kSinkDepth;
    mPosition.y = mPosition.y > floor ? mPosition.y - kSinkStep : floor;
    // Phase 1 gives a cosine of -1, so the wobble begins at the sunken height, with no jump when
    // the player steps off.
    mWobblePhase = 1.0f;
    mWobbleHeight = mInitialPos.y - mPosition.y;
    mMapObjFlags &= ~kFlagAnimFrozen;
  } else {
    if (mPlayerOn == 1) {
      mPlayerOn = 0;
      startMapObjSoundAt(kStepOffSound, mPosition);
    }
    stepResting();
  }
}

void Manhole::stepResting() {
  // A living load keeps the lid still. Once it is dead the roof goes and the lid carries on as
  // usual.
  if (mLoad != nullptr) {
    if ((mLoad->mLiveFlag & LIVE_DEAD) == 0) return;
    if (mRoof != nullptr) mRoof->leave();
    mLoad = nullptr;
  }
  const TRuvio* player = getPlayerActor();
  if (mRoofRaised == 1 && !(player != nullptr && player->mVelocity.y > 0.0f)) {
    if (mRoof != nullptr) mRoof->setTriangleKind(kRoofKind);
    mRoofRaised = 0;
  }
  if (!lidAtRest()) return;
  if (mPlayerOn == 1 && mHitCount == 0) {
    mPlayerOn = 0;
    startMapObjSoundAt(kStepOffSound, mPosition);
  }
  // The swing shrinks by 0.07 a pass, so a full sink of 12 takes about 172 passes to die out; one
  // swing lasts 40 passes.
  if (mWobbleHeight > manholeobj::kWobbleDone) {
    mPosition.y = mInitialPos.y + std::cos(mWobblePhase * manholeobj::kHalfTurn) * mWobbleHeight;
    mWobblePhase += kWobbleStep;
    // The cosine is the same at 2 and -2, so the wrap does not show.
    if (mWobblePhase > 2.0f) mWobblePhase = -2.0f;
    mWobbleHeight -= kWobbleDecay;
    return;
  }
  // Undoes the switch to body 1 that touchPlayer made, once, after the wobble has ended.
  if (mRestCollision == 0) {
    setCollision(0);
    mRestCollision = 1;
  }
  mMapObjFlags |= kFlagAnimFrozen;
  mPosition.y = mInitialPos.y;
}

TNameRef* makeManhole(const char* defaultName) { return new (std::nothrow) Manhole(defaultName); }
