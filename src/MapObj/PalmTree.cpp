/*
 * Drives the palms' leaves as springs that the hero pushes down, and the tree that grows out of
 * goop. initMapObj stores each leaf's rest matrix and gives the leaf a collision body marked with
 * its number. touchPlayer reads that number under the hero and adds speed, and perform steps the
 * leaves in the control pass until they are calm, then puts them to sleep. Awake or asleep, the
 * leaf bodies must be placed or entered again every frame. The growing tree adds its own states on
 * top: waiting, growing up, growing outwards, then resting at scale 1.
 */
#include "MapObj/PalmTree.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Camera/CameraQuake.h"
#include "Map/CollisionBody.h"
#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "Map/events/MapEvent.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/Rumble.h"
#include "System/Application.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGNameRef.h"
#include "port/route.h"

namespace {

// イベント（地形沈むvaru）
constexpr char kSinkEventName[] = "\x83\x43\x83\x78\x83\x93\x83\x67\x81\x69\x92\x6E\x8C\x60\x92\xBE\x82\xDE\x76\x61"
                                  "\x72\x75\x81\x6A";
constexpr std::uint32_t kPalmLeafKind = 0x40000038;
constexpr std::uint8_t kQuietEventArea = 2;

constexpr PalmKind kKinds[] = {
    {0x40000034, 20, 95, 12, 0.001f, 0.006f, 0.01f, 0.97f},  // palmNormal
    {0x40000035, 20, 100, 8, 0.001f, 0.006f, 0.01f, 0.97f},  // palmOugi
    {0x40000036, 50, 100, 12, 0.001f, 0.006f, 0.01f, 0.97f}, // palmSago
    {0x40000037, 95, 60, 8, 0.001f, 0.006f, 0.01f, 0.97f},   // palmNatume
    {0x40000038, 20, 95, 12, 0.001f, 0.006f, 0.01f, 0.97f},  // palmLeaf
    {0x40000039, 70, 100, 8, 0.004f, 0.008f, 0.03f, 0.9f},   // BananaTree
};

// The count can be above 0 while the matrices are null, so callers test the pointer as well as the
// index.
Mtx* jointMatrices(const MapObjBase& object, std::uint32_t* count) {
  *count = 0;
  if (object.mAnmModel == nullptr || object.mAnmModel->mModel == nullptr ||
      object.mAnmModel->mModel->mModel == nullptr)
    return nullptr;
  *count = object.mAnmModel->mModel->mModel->mJointCount;
  return object.mAnmModel->mModel->mJointMatrices;
}

bool heroRising() {
  const TRuvio* hero = getPlayerActor();
  return hero != nullptr && hero->mVelocity.y > 0.0f;
}

bool isPolluted(const Vec& at) {
  const TPollution* goop = TPollution::current();
  return goop != nullptr && goop->isPolluted(at.x, at.y, at.z);
}

}  // namespace

const PalmKind* findPalmKind(std::uint32_t actorKind) {
  for (const PalmKind& k : kKinds)
    if (k.actorKind == actorKind) return &k;
  return nullptr;
}

// ---- Palm trees -----------------------------------------------------------------------------------

PalmTree::~PalmTree() {
  for (PalmLeaf& leaf : mLeaves) delete leaf.mLeafBody;
}

void PalmTree::applyKind() {
  const PalmKind* k = findPalmKind(mActorKind);
  if (k == nullptr) return;
  mRadiusTop = k->radiusTop;
  mRadiusBottom = k->radiusBottom;
  mLeafCount = k->leaves;
  mHeroPush = k->heroPush;
  mCreaturePush = k->creaturePush;
  mLeafSpring = k->spring;
  mLeafDamping = k->damping;
}

void PalmTree::initMapObj() {
  MapObjGeneral::initMapObj();
  applyKind();
  // mLeaves has kMaxLeaves slots and the leaf loops run to mLeafCount, so the clamp comes before
  // the first of them.
  if (mLeafCount > kMaxLeaves) mLeafCount = kMaxLeaves;
  std::uint32_t joints = 0;
  Mtx* matrices = jointMatrices(*this, &joints);
  const char* model = mMapObjName != nullptr ? mMapObjName : "";
  for (std::int32_t i = 0; i < mLeafCount; ++i) {
    PalmLeaf& leaf = mLeaves[i];
    char path[96];
    if (mActorKind == kPalmLeafKind)
      std::snprintf(path, sizeof path, "/mapObj/palmLeaf%02d", static_cast<int>(i + 1));
    else
      std::snprintf(path, sizeof path, "/mapObj/%.48sLeaf%02d", model, static_cast<int>(i + 1));
    // File numbers count up while joints count down: of 12 leaves, leaf 0 has file 01 and joint
    // 12, leaf 11 has file 12 and joint 1. Joint 0 is no leaf's. stepLeaf uses the same
    // subtraction and must stay in step with this one.
    const auto joint = static_cast<std::uint32_t>(mLeafCount - i);
    // Without that joint the leaf lies at the tree's own placement.
    if (matrices != nullptr && joint < joints)
      MTXCopyMatrix(matrices[joint], leaf.mLeafRest);
    else
      makeSRTMtx(leaf.mLeafRest, mPosition.x, mPosition.y, mPosition.z, mRotation.x, mRotation.y, mRotation.z,
                 mScale.x, mScale.y, mScale.z);
    delete leaf.mLeafBody;
    leaf.mLeafBody = new (std::nothrow) TDynamicCollisionBody();
    if (leaf.mLeafBody == nullptr) continue;
    leaf.mLeafBody->initFromFile(path, 0, this);
    leaf.mLeafBody->setTriangleAttribute(static_cast<std::int16_t>(i));
    // Enabled first: an inactive body ignores its placing, and its triangles would keep no place.
    leaf.mLeafBody->enter();
    leaf.mLeafBody->setMatrix(leaf.mLeafRest);
  }
  if (mCollision != nullptr) mCollision->setActive(0);
}

// A straight line between the bottom radius at the tree's foot and the top radius at mAttackHeight
// above it. With radii 20 and 95 and a height of 600, halfway up gives 20 + 300 * 75 / 600 = 57.5.
// A height of 0 would divide by zero, so it returns early.
float PalmTree::trunkRadiusAt(float h) const {
  const float height = mAttackHeight;
  if (height == 0.0f) return mRadiusTop;
  return mRadiusTop + (mPosition.y + height - h) * (mRadiusBottom - mRadiusTop) / height;
}

float PalmTree::getDamageRadius() const {
  const TRuvio* hero = getPlayerActor();
  return hero != nullptr ? trunkRadiusAt(hero->mPosition.y) : mRadiusBottom;
}

// Any touch, on trunk or leaf, wakes the leaves. A push also needs the hero standing on a triangle
// of this tree whose attribute is a leaf number; it adds up with each touch.
void PalmTree::touchPlayer(HitActor*) {
  if (mLeavesAsleep) traceMapObj("mapobj8", "leaves-wake", *this);
  mLeavesAsleep = false;
  const TCollisionTriangle* ground = getPlayerGroundPolygon();
  if (ground == nullptr || static_cast<const HitActor*>(ground->mOwner) != this) return;
  const std::int16_t a = ground->mAttribute;
  if (a < 0 || a >= mLeafCount || !isPlayerOnGround()) return;
  if (isPlayerRidingTarbo())
    mLeaves[a].mLeafSpeed += mCreaturePush;
  else
    mLeaves[a].mLeafSpeed += mHeroPush;
}

bool PalmTree::stepLeaf(std::int32_t i) {
  PalmLeaf& leaf = mLeaves[i];
  const bool follow = !heroRising();
  // A speed of exactly 0 marks a leaf that is unpushed or was settled by perform; its body still
  // has to be entered this frame.
  if (leaf.mLeafSpeed == 0.0f) {
    if (leaf.mLeafBody != nullptr) {
      if (follow)
        leaf.mLeafBody->setMatrix(leaf.mLeafRest);
      else
        leaf.mLeafBody->enterWhereItStands();
    }
    return true;
  }
  leaf.mLeafAngle += leaf.mLeafSpeed;
  leaf.mLeafSpeed = (leaf.mLeafSpeed - mLeafSpring * leaf.mLeafAngle) * mLeafDamping;
  const Vec axis = {1.0f, 0.0f, 0.0f};
  Mtx turn, bent;
  MTXMakeRotationAboutAxis(turn, &axis, leaf.mLeafAngle);
  // The turn is applied before the rest matrix, so the leaf bends about its joint's own x axis.
  // Starting from the stored rest keeps turns from piling up.
  MTXMultiplyMatrix(leaf.mLeafRest, turn, bent);
  std::uint32_t joints = 0;
  Mtx* matrices = jointMatrices(*this, &joints);
  const auto joint = static_cast<std::uint32_t>(mLeafCount - i);
  if (matrices != nullptr && joint < joints) MTXCopyMatrix(bent, matrices[joint]);
  if (leaf.mLeafBody != nullptr) {
    // Held where it was while the hero rises; the map empties its per-frame lists every frame.
    if (follow)
      leaf.mLeafBody->setMatrix(bent);
    else
      leaf.mLeafBody->enterWhereItStands();
  }
  port::trace_family("mapobj8", "leaf %d angle %.9g speed %.9g", static_cast<int>(i),
                     static_cast<double>(leaf.mLeafAngle), static_cast<double>(leaf.mLeafSpeed));
  // Calm means less than one hero push from the rest angle. The first push on a still leaf lands
  // exactly on mHeroPush, and the strict comparison keeps the tree awake.
  return std::fabs(leaf.mLeafAngle) < mHeroPush;
}

void PalmTree::perform(std::uint32_t passFlags, TGfxContext& context) {
  // Asleep, the leaves stand still: their bodies are entered again where they stand, as the map
  // empties its per-frame lists every frame (else the leaves would hold nobody up until touched).
  if ((passFlags & kZSGPassControl) != 0 && mLeavesAsleep) {
    for (std::int32_t i = 0; i < mLeafCount; ++i)
      if (mLeaves[i].mLeafBody != nullptr) mLeaves[i].mLeafBody->enterWhereItStands();
  }
  if ((passFlags & kZSGPassControl) != 0 && !mLeavesAsleep) {
    bool rest = true;
    // &= does not short-circuit, so the remaining leaves are stepped even after one reports that
    // it still moves.
    for (std::int32_t i = 0; i < mLeafCount; ++i) rest &= stepLeaf(i);
    if (mHitCount == 0 && rest) {
      // Settled as they fall asleep: a leaf caught swinging through its rest angle would keep its
      // speed and swing on by itself at the next touch.
      for (std::int32_t i = 0; i < mLeafCount; ++i) {
        mLeaves[i].mLeafAngle = 0.0f;
        mLeaves[i].mLeafSpeed = 0.0f;
        // With the speed at 0 this puts the body at its rest matrix, or holds it where it stands
        // while the hero rises.
        stepLeaf(i);
      }
      mLeavesAsleep = true;
      traceMapObj("mapobj8", "leaves-rest", *this);
    }
  }
  MapObjGeneral::perform(passFlags, context);
}

// ---- The growing tree -----------------------------------------------------------------------------

void MapObjTreeScale::placeAfterLoad() {
  MapObjGeneral::placeAfterLoad();
  mSinkEvent = dynamic_cast<TMapEventSink*>(
      TNameRefFactory::searchRoot(TNameRef::hashName(kSinkEventName), kSinkEventName));
  // In kGrowArea the tree waits whatever the goop; elsewhere it waits if its foot is polluted, and
  // otherwise stays an ordinary palm.
  if (currentArea() != kGrowArea && !isPolluted(mPosition)) return;
  mScale = {0.1f, 0.1f, 0.1f};
  hideObj();
  setHitSize(0);
  removeCollision();
  mActorKind = kWaitingKind;
  mState = kStateWaiting;
  traceMapObj("mapobj8", "tree-waits", *this);
}

void MapObjTreeScale::startGrowing() {
  showObj();
  mActorKind = kGrownKind;
  removeCollision();
  mState = kStateGrowingUp;
  traceMapObj("mapobj8", "tree-grows", *this);
}

// In kQuietEventArea the rumble, quake and effects stop once the sink event has begun, and during
// demo states 3 and 4; in other areas they run throughout the growth.
void MapObjTreeScale::shake() {
  setHitSize(0);
  const TRuvDirector* director = TRuvDirector::current();
  const bool demo = director != nullptr && (director->mDemoState == 3 || director->mDemoState == 4);
  const bool sinkPending = mSinkEvent == nullptr || mSinkEvent->mCurrentStep < 1;
  if (currentArea() != kQuietEventArea || (!demo && sinkPending)) {
    if (gApplication.mRumble != nullptr) gApplication.mRumble->startAtPos(kRumble, &mPosition);
    if (gpQuakeSet != nullptr) gpQuakeSet->start(kQuake, 1.0f);
    if ((mFrames & 1) == 0) {
      // The points form a ring, one used every second frame, so a slot is rewritten after 60 such
      // frames. A random value of 0.75 gives an offset of (1.5 - 1) * 200 = 100.
      Vec& at = mEffectPoints[mEffectIndex];
      at = {mPosition.x + (gameRandUnit() * 2.0f - 1.0f) * 200.0f, mPosition.y,
            mPosition.z + (gameRandUnit() * 2.0f - 1.0f) * 200.0f};
      mEffectIndex = (mEffectIndex + 1) % kEffectRing;
      emitWithScale(this, kEffect, 2, at, {1.0f, 1.0f, 1.0f});
    }
  }
  ++mFrames;
}

void MapObjTreeScale::executeState() {
  switch (mState) {
    case kStateWaiting:
      MapObjBase::executeState();
      // The same test as in placeAfterLoad. It cannot pass in kGrowArea, so there it is water,
      // through hitByWater, that starts the growth.
      if (currentArea() != kGrowArea && !isPolluted(mPosition)) startGrowing();
      return;
    case kStateGrowingUp:
      MapObjBase::executeState();
      startMapObjSoundAt(kGrowSound, mPosition);
      mScale.y += 0.005f;
      if (mScale.y > 0.3f) mState = kStateGrowingOut;
      shake();
      return;
    case kStateGrowingOut:
      MapObjBase::executeState();
      startMapObjSoundAt(kGrowSound, mPosition);
      mScale.y = mScale.y + 0.005f < 1.0f ? mScale.y + 0.005f : 1.0f;
      if (mScale.x < 1.0f) {
        mScale.x += 0.007f;
        mScale.z += 0.007f;
      }
      if (mScale.x >= 1.0f) {
        // The width needs 129 steps of 0.007 from 0.1, and the height is then only about 0.95, so
        // both are set to 1. hitByWater compares x with exactly 1 to recognise a grown tree.
        mScale = {1.0f, 1.0f, 1.0f};
        mLiveFlag &= ~hiddenLiveFlag();
        setCollision(0);
        mState = kStateResting;
        traceMapObj("mapobj8", "tree-grown", *this);
        return;
      }
      shake();
      return;
    default:
      MapObjGeneral::executeState();
  }
}

// Until the tree has its full width the water is taken here: it starts a waiting tree but does not
// hurry a growing one.
bool MapObjTreeScale::hitByWater(HitActor* sender) {
  if (mScale.x == 1.0f) return MapObjGeneral::hitByWater(sender);
  if (mState == kStateWaiting) startGrowing();
  return true;
}

TNameRef* makePalmTree(const char* defaultName) { return new (std::nothrow) PalmTree(defaultName); }
TNameRef* makeMapObjTreeScale(const char* defaultName) { return new (std::nothrow) MapObjTreeScale(defaultName); }
