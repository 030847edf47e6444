/*
 * Drives four beach objects: a tower block that sinks under water hits, a yacht that rides the
 * waves, a bird that trails sand, and a goal that trades a melon for a shine. Setup looks up or
 * allocates what an object needs and leaves null where that fails; the per-frame code tests for
 * null and carries on with the rest. Events such as hitByWater() and touchActor() change mState,
 * and executeState() then plays the steps out over later frames. The tower block moves joints of
 * the map's own model, not of a model it owns.
 */
#include "MapObj/BeachObjects.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Camera/PolarSubCamera.h"
#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/AnimsByName.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFlag.h"
#include "MapObj/MapObjRegion.h"
#include "MapObj/MapObjUtil.h"
#include "MapObj/MapObjWave.h"
#include "Player/RuvioAccess.h"
#include "Screen/KXConsole.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModel.h"
#include "Strategic/ParticleMgr.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGNameRef.h"
#include "port/console/os/os.h"

namespace beachobj {

constexpr char kLowerBody[] = "/scene/mapObj/RozuvBlockDown.col";
constexpr char kUpperBody[] = "/scene/mapObj/RozuvBlockUp.col";
// 旗: the yacht's flag.
constexpr char kFlagName[] = "\x8A\xF8";
constexpr char kFlagTexture[] = "RozuvYacht00";
// シャイン（お化けスイカ用）, スイカゴールカメラ, スイカシャインカメラ.
constexpr char kGoalShine[] =
    "\x83\x56\x83\x83\x83\x43\x83\x93\x81\x69\x82\xA8\x89\xBB\x82\xAF\x83\x58\x83\x43\x83\x4A\x97\x70\x81\x6A";
constexpr char kGoalCamera[] = "\x83\x58\x83\x43\x83\x4A\x83\x53\x81\x5B\x83\x8B\x83\x4A\x83\x81\x83\x89";
constexpr char kShineCamera[] = "\x83\x58\x83\x43\x83\x4A\x83\x56\x83\x83\x83\x43\x83\x93\x83\x4A\x83\x81\x83\x89";
constexpr std::uint32_t kBirdItemKind = 0x40000023, kCoinKind = 0x2000000E;
constexpr std::int32_t kCameraAnimationKind = 73;

// The cast is made only after the type tag matches, so a null or non-joint node ends a walk
// through the tree with null instead of a wrong pointer.
Z3DJoint* asJoint(Z3DNode* node) {
  return node != nullptr && node->getType() == 0x4E4A4E54 ? static_cast<Z3DJoint*>(node) : nullptr;
}

float jointHeight(const Z3DJoint* joint) { return joint != nullptr ? joint->mBoxMax.y - joint->mBoxMin.y : 0.0f; }

TDynamicCollisionBody* loadBody(const char* path, void* owner) {
  auto* body = new (std::nothrow) TDynamicCollisionBody;
  if (body == nullptr) return nullptr;
  body->initFromFile(path, 0, owner);
  return body;
}

void moveBody(TDynamicCollisionBody* body, float y) {
  if (body != nullptr) body->moveTo({0.0f, y, 0.0f});
}

TKXConsole2* console() {
  TRuvDirector* director = TRuvDirector::current();
  return director != nullptr ? director->mConsole : nullptr;
}

}  // namespace beachobj

// ---- Sun-tower block ----------------------------------------------------------------------------

RozuvBlockRotate::~RozuvBlockRotate() {
  delete mLowerCollision;
  delete mUpperCollision;
}

void RozuvBlockRotate::load(ZSPInputStream& stream) {
  // Deleting first keeps a second load from leaking the earlier bodies. loadBody() then overwrites
  // both pointers, with null if allocation fails, so neither is left dangling.
  delete mLowerCollision;
  delete mUpperCollision;
  mLowerCollision = beachobj::loadBody(beachobj::kLowerBody, this);
  mUpperCollision = beachobj::loadBody(beachobj::kUpperBody, this);
  MapObjBase::load(stream);
}

void RozuvBlockRotate::initMapObj() {
  MapObjBase::initMapObj();
  mTowerModel = nullptr;
  mLowerPart = mUpperPart = nullptr;
  const TMap* map = TMap::current();
  const TJointModel* tower = map != nullptr && map->mModels.mModelCount > 0 && map->mModels.mModels != nullptr
                                 ? map->mModels.mModels[0]
                                 : nullptr;
  if (tower != nullptr && tower->mModelData != nullptr) {
    mTowerModel = tower->mModelInstance;
    Z3DJoint* joint = beachobj::asJoint(tower->mModelData->mRoot);
    // Steps four children down from the root. The next child is just a stepping stone: its next
    // sibling is the lower part, and the sibling after that the upper part. A non-joint node on
    // this path makes the result null.
    for (int i = 0; i < 4 && joint != nullptr; ++i) joint = beachobj::asJoint(joint->mChild);
    Z3DJoint* first = joint != nullptr ? beachobj::asJoint(joint->mChild) : nullptr;
    mLowerPart = first != nullptr ? beachobj::asJoint(first->mNext) : nullptr;
    mUpperPart = mLowerPart != nullptr ? beachobj::asJoint(mLowerPart->mNext) : nullptr;
  }
  // Both parts or neither: without an upper part the lower one is dropped too, so the tower never
  // moves by halves.
  if (mUpperPart == nullptr) {
    mLowerPart = mUpperPart = nullptr;
    OSPrintReport("[mapobj] %s (%s): the map has no tower parts; the block turns without them\n",
                  mMapObjName != nullptr ? mMapObjName : "", mName);
  }
  mLowerHeight = beachobj::jointHeight(mLowerPart);
  mUpperHeight = beachobj::jointHeight(mUpperPart);
  mLowerY = (mLowerPart != nullptr ? mLowerPart->mTransform.mTranslation[1] : 0.0f) + mLowerHeight;
  mUpperY = (mUpperPart != nullptr ? mUpperPart->mTransform.mTranslation[1] : 0.0f) + mUpperHeight;
  // With offset 20 and height 300 a part starts at 320. The raised value goes back into the map's
  // joint, so a second run on the same model would add the height again.
  if (mLowerPart != nullptr) mLowerPart->mTransform.mTranslation[1] = mLowerY;
  if (mUpperPart != nullptr) mUpperPart->mTransform.mTranslation[1] = mUpperY;
  if (mLowerCollision != nullptr) mLowerCollision->enterAt({0.0f, mLowerHeight, 0.0f});
  if (mUpperCollision != nullptr) mUpperCollision->enterAt({0.0f, mUpperHeight, 0.0f});
}

bool RozuvBlockRotate::hitByWater(HitActor*) {
  // A hit adds 0.1 and each turning frame takes off 0.01, so one hit per frame gains 0.09 and
  // needs about 1445 frames to pass 130. In the other states a hit adds nothing but still returns
  // true. The angle is not cleared when sinking starts.
  if (mState == kStateTurning) {
    mRotation.y += kTurnPerHit;
    if (mRotation.y > kSunkAt) {
      mState = kStateSinking;
      traceMapObj("mapobj5", "tower-sinking", *this);
    }
  }
  return true;
}

void RozuvBlockRotate::moveParts(float dy) {
  mLowerY += dy;
  mUpperY += dy;
  if (mLowerPart != nullptr) mLowerPart->mTransform.mTranslation[1] = mLowerY;
  if (mUpperPart != nullptr) mUpperPart->mTransform.mTranslation[1] = mUpperY;
  // Both bodies follow the upper part, as the tower's collision always has.
  beachobj::moveBody(mLowerCollision, mUpperY);
  beachobj::moveBody(mUpperCollision, mUpperY);
}

void RozuvBlockRotate::executeState() {
  MapObjBase::executeState();
  switch (mState) {
    case kStateTurning:
      mRotation.y = mRotation.y > 0.0f ? std::max(mRotation.y - kTurnBack, 0.0f) : 0.0f;
      break;
    case kStateSinking:
      moveParts(-kSinkStep);
      // The upper part alone decides when the tower is down. From 300, 301 steps of 1 bring it to
      // -1 and start the 600-frame wait. Without parts both heights are 0, so one step is enough.
      if (mUpperY < 0.0f) {
        mTimer = kDownFrames;
        mState = kStateDown;
        traceMapObj("mapobj5", "tower-down", *this);
      }
      break;
    case kStateDown:
      if (mTimer < 1) {
        mState = kStateRising;
        traceMapObj("mapobj5", "tower-rising", *this);
      }
      break;
    case kStateRising:
      moveParts(kRiseStep);
      // Rising goes 0.1 a frame against 1 for sinking, so it takes ten times as long per unit. It
      // ends at the first step above the part's own height.
      if (mUpperY > mUpperHeight) {
        mState = kStateTurning;
        traceMapObj("mapobj5", "tower-up", *this);
      }
      break;
    default:
      break;
  }
}

// ---- Yacht --------------------------------------------------------------------------------------

void RozuvYacht::initMapObj() {
  MapObjBase::initMapObj();
  mFlag = new (std::nothrow) MapObjFlag(beachobj::kFlagName);
  if (mFlag == nullptr) return;
  // The offsets are added along the world axes, whatever the yacht's rotation: a yacht at (100, 0,
  // 50) gets its flag at (102, 1125, 35).
  mFlag->mPosition = {mPosition.x + kFlagX, mPosition.y + kFlagY, mPosition.z + kFlagZ};
  mFlag->mRotation = {0.0f, 180.0f, 0.0f};
  mFlag->mScale = {1.0f, 2.5f, 3.8f};
  if (!mFlag->setup(beachobj::kFlagTexture)) {
    OSPrintReport("[mapobj] %s (%s): its flag could not be set up; the yacht sails without one\n",
                  mMapObjName != nullptr ? mMapObjName : "", mName);
    // Deleted and nulled together, because executeState() takes a non-null mFlag as ready to move.
    delete mFlag;
    mFlag = nullptr;
  }
}

void RozuvYacht::executeState() {
  MapObjBase::executeState();
  if (mGroundPoly == nullptr || !TCollisionTriangle::isWaterKind(mGroundPoly->mKind)) return;
  const float wave = gpMapObjWave != nullptr ? gpMapObjWave->getHeight(mPosition.x, mPosition.z) : 0.0f;
  // Rebuilt from the starting height each frame, so the bobbing cannot drift. With a wave of 5 and
  // a start of 20 the yacht sits at 25.
  mPosition.y = wave + mInitialPos.y;
  if (mFlag != nullptr) mFlag->mPosition.y = wave - kFlagBelowWave;
}

// ---- Sand bird ----------------------------------------------------------------------------------

bool SandBird::isItemJoint(const char* joint) const {
  // A joint without a name counts as an item joint, while "none" anywhere in a name rules the
  // joint out.
  return joint == nullptr || std::strstr(joint, "none") == nullptr;
}

const char* SandBird::itemNameForJoint(const char* joint) const {
  if (!isItemJoint(joint)) return nullptr;
  const char* name = CoinFish::itemNameForJoint(joint);
  return name != nullptr ? name : "SandBirdBlock";
}

MapObjBase* SandBird::addItemForJoint(const char* joint, std::uint16_t index) {
  // The coin fish gets the first try. The result can still be null, when the block cannot be made
  // either or when a "none" joint got nothing from the base class.
  MapObjBase* made = CoinFish::addItemForJoint(joint, index);
  // An item the stage cannot make leaves a block in its place.
  if (made == nullptr && isItemJoint(joint)) made = addItem("SandBirdBlock", index);
  return made;
}

void SandBird::initMapObj() {
  CoinFish::initMapObj();
  registerParticleOnce("/scene/map/map/ms_sunadori_a.zpa", kSandParticles[0]);
  registerParticleOnce("/scene/map/map/ms_sunadori_b.zpa", kSandParticles[1]);
}

void SandBird::executeState() {
  CoinFish::executeState();
  startMapObjSoundAt(kBirdSound, mPosition);
  startSoundNoPosGated(kWindSound);
  for (std::int32_t i = 0; i < mItemCount && gParticleManager != nullptr; ++i) {
    MapObjBase* item = mItems[i];
    if (item == nullptr || (item->mActorKind != beachobj::kBirdItemKind && item->mActorKind != beachobj::kCoinKind))
      continue;
    for (std::int32_t id : kSandParticles) gParticleManager->emitAndBindToPos(id, &item->mPosition, 1, item);
  }
  updateBalloon();
}

void SandBird::updateBalloon() {
  const std::int32_t id = mapObjHintId(MapObjHint::kSandBird);
  // The two flags only go from 0 to 1, which gives three phases: not shown, open, closed. Once
  // shown, later calls can do no more than close the balloon when mTimer runs out.
  if (mBalloonShown != 0) {
    if (mBalloonClosed == 0 && mTimer <= 0) {
      if (TKXConsole2* c = beachobj::console()) c->closeBalloonMessage(id, false);
      mBalloonClosed = 1;
      traceMapObj("mapobj5", "bird-balloon-closed", *this);
    }
    return;
  }
  // Leaving before a flag is set merely delays the help: the next frame tries again.
  if (gpCamera != nullptr && (gpCamera->isCameraAnimationQueued() || gpCamera->mKind == beachobj::kCameraAnimationKind))
    return;
  bool onBlock = false;
  for (std::int32_t i = 0; i < mItemCount && !onBlock; ++i)
    onBlock = mItems[i] != nullptr && mItems[i]->mActorKind == kBlockKind && isPlayerOnObj(*mItems[i]);
  if (!onBlock) return;
  if (TKXConsole2* c = beachobj::console()) c->startBalloonMessage(id, false);
  mTimer = kBalloonFrames;
  mBalloonShown = 1;
  traceMapObj("mapobj5", "bird-balloon", *this);
}

// ---- Melon goal ---------------------------------------------------------------------------------

void GoalWatermelon::loadExtra(ZSPInputStream& stream) {
  float at[3] = {};
  const char* why = nullptr;
  mFieldsRefused = nullptr;
  // The fields are read into a local array, so a refused record leaves mShinePos unchanged. The
  // reason is kept for load() to act on.
  if (!readGoalWatermelonFields(stream, at, &why)) {
    mFieldsRefused = why;
    return;
  }
  mShinePos = {at[0], at[1], at[2]};
}

void GoalWatermelon::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  // A refusal already made by the base load is left alone, so the first reason stands.
  if (!mRecordRefused && mFieldsRefused != nullptr) refuseMapObjRecord(*this, mFieldsRefused);
}

void GoalWatermelon::afterLoad() {
  MapObjBase::afterLoad();
  mHitFlags |= HitActor::kHitNotTarget;
  // The cast gives null both for a failed search and for an object of another type, so both end in
  // the report below.
  mShine = dynamic_cast<MapObjBase*>(
      TNameRefFactory::searchRoot(TNameRef::hashName(beachobj::kGoalShine), beachobj::kGoalShine));
  if (mShine == nullptr) {
    OSPrintReport("[mapobj] %s (%s): no shine of the goal in the stage; the goal pays nothing\n",
                  mMapObjName != nullptr ? mMapObjName : "", mName);
    return;
  }
  mShine->mPosition = mShinePos;
  mShine->appear();
}

void GoalWatermelon::touchActor(HitActor* actor) {
  // The state test makes this a one-time event: after the first melon, further contacts are
  // ignored.
  if (mState != kStateWaiting || actor == nullptr || actor->mActorKind != kGiantMelonKind) return;
  auto* melon = dynamic_cast<MapObjBase*>(actor);
  if (melon == nullptr) return;
  mMelon = melon;
  startAnimsByName(melon->mAnmModel, "watermelon_shrink", 1u << kAnmBck);
  // The shrink animation has to advance, because executeState() waits for its end before paying
  // out. Sideways motion is stopped below, while vertical speed is left as it is.
  melon->mMapObjFlags &= ~MapObjBase::kFlagAnimFrozen;
  melon->mVelocity.x = 0.0f;
  melon->mVelocity.z = 0.0f;
  if (TRuvDirector* director = TRuvDirector::current())
    director->requestDemoCamera(beachobj::kGoalCamera, &melon->mPosition.x, -1, 0.0f, true, nullptr, nullptr, nullptr,
                                nullptr);
  mState = kStateShrinking;
  traceMapObj("mapobj5", "goal-melon", *this);
}

void GoalWatermelon::executeState() {
  MapObjBase::executeState();
  if (mState != kStateShrinking) return;
  // A missing melon or model counts as finished, so the goal cannot hang in the shrinking state.
  const bool ended = mMelon == nullptr || mMelon->mAnmModel == nullptr || mMelon->mAnmModel->isAnmFinished(kAnmBck);
  if (!ended) return;
  if (gpItemManager != nullptr)
    gpItemManager->makeShineAppearWithDemoOffset(beachobj::kGoalShine, beachobj::kShineCamera, 0.0f, 0.0f, 0.0f);
  mState = kStatePaid;
  traceMapObj("mapobj5", "goal-paid", *this);
}

// ---- Makers -------------------------------------------------------------------------------------

TNameRef* makeRozuvBlockRotate(const char* name) { return new (std::nothrow) RozuvBlockRotate(name); }
// Like the other makers, gives null instead of throwing when memory runs out.
TNameRef* makeRozuvYacht(const char* name) { return new (std::nothrow) RozuvYacht(name); }
TNameRef* makeSandBird(const char* name) { return new (std::nothrow) SandBird(name); }
TNameRef* makeGoalWatermelon(const char* name) { return new (std::nothrow) GoalWatermelon(name); }
TNameRef* makeWatermelonStatic(const char* name) { return new (std::nothrow) WatermelonStatic(name); }
TNameRef* makeSandEgg(const char* name) { return new (std::nothrow) SandEgg(name); }
