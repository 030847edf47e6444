/*
 * Runs the amusement park's rides and props: wheel, swinging ship, carousel, shell cup, the
 * creature on the wheel, coaster, balloons, door and water refill. Most of them read joint
 * matrices from their animated model each frame and move child objects or collision bodies to
 * those joints, so the model's matrices must exist first and a null joint is skipped or replaced
 * by a fallback. Collision bodies must be placed or entered again every frame. The creature and
 * the wheel are linked: when the creature falls into water it requests a camera whose callback
 * makes the fast wheel slow down.
 */
#include "MapObj/ParkObjects.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/EffectObj.h"
#include "Map/Map.h"
#include "Map/CollisionBody.h"
#include "Map/MapCollision.h"
#include "MapObj/Coin.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/MapObjSpray.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Player/Tarbo.h"
#include "Sound/SoundEffect.h"
#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/NameRefGen.h"
#include "System/RenderMode.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zsound/ZSISoundHandle.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLNameTable.h"
#include "port/game_rand.h"
#include "port/region.h"

namespace {

// マップグループ
constexpr char kMapGroup[] = "\x83\x7D\x83\x62\x83\x76\x83\x4F\x83\x8B\x81\x5B\x83\x76";
// 観覧車ボス撃沈カメラ, 観覧車シャインカメラ, 観覧車正常化カメラ
constexpr char kKnockOffCamera[] =
    "\x8A\xCF\x97\x97\x8E\xD4\x83\x7B\x83\x58\x8C\x82\x92\xBE\x83\x4A\x83\x81\x83\x89";
constexpr char kShineCamera[] = "\x8A\xCF\x97\x97\x8E\xD4\x83\x56\x83\x83\x83\x43\x83\x93\x83\x4A\x83\x81\x83\x89";
constexpr char kWheelCamera[] = "\x8A\xCF\x97\x97\x8E\xD4\x90\xB3\x8F\xED\x89\xBB\x83\x4A\x83\x81\x83\x89";
// シャイン（観覧車シャイン用）
constexpr char kWheelShine[] =
    "\x83\x56\x83\x83\x83\x43\x83\x93\x81\x69\x8A\xCF\x97\x97\x8E\xD4\x83\x56\x83\x83\x83\x43\x83\x93\x97\x70\x81\x6A";
// エフェクト水柱マネージャー
constexpr char kWaterColumnManager[] = "\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x90\x85\x92\x8C\x83\x7D\x83\x6C\x81"
                                       "\x5B\x83\x57\x83\x83\x81\x5B";
// シェル
constexpr char kShellName[] = "\x83\x56\x83\x46\x83\x8B";
constexpr char kVikingReversed[] = "viking 0";

void trace(const char* what, const MapObjBase& object) { traceMapObj(kParkDeviceTrace, what, object); }

TViewObjPtrListT* findGroup(const char* name) {
  return dynamic_cast<TViewObjPtrListT*>(TNameRefFactory::searchRoot(TNameRef::hashName(name), name));
}

Z3DModelInstance* instanceOf(const TAnmModel* model) { return model != nullptr ? model->mModel : nullptr; }

// Joint i's world matrix of the object's model; null past its joints or without a model.
const float (*jointMtxOf(const MapObjBase& object, std::uint32_t i))[4] {
  const Z3DModelInstance* m = instanceOf(object.mAnmModel);
  if (m == nullptr || m->mModel == nullptr || m->mJointMatrices == nullptr || i >= m->mModel->mJointCount)
    return nullptr;
  return m->mJointMatrices[i];
}

// Gives 0 in the same cases in which jointMtxOf finds no matrices, so an index below this count
// has one.
std::uint32_t jointCountOf(const MapObjBase& object) {
  const Z3DModelInstance* m = instanceOf(object.mAnmModel);
  return m != nullptr && m->mModel != nullptr && m->mJointMatrices != nullptr ? m->mModel->mJointCount : 0;
}

const char* jointNameOf(const MapObjBase& object, std::uint32_t i) {
  const Z3DModelInstance* m = instanceOf(object.mAnmModel);
  if (m == nullptr || m->mModel == nullptr || m->mModel->mJointNames == nullptr) return nullptr;
  return m->mModel->mJointNames->nameAt(i);
}

// A body of the file whose triangles are the object's, entered at `mtx` (the object's model matrix,
// or its placement without a model, when null).
TDynamicCollisionBody* newBody(const char* file, const float (*mtx)[4], MapObjBase& owner) {
  auto* body = new (std::nothrow) TDynamicCollisionBody();
  if (body == nullptr) return nullptr;
  body->initFromFile(file, 0, &owner);
  // Entered first: an inactive body ignores its placing.
  body->enter();
  Mtx at;
  if (mtx == nullptr && owner.mAnmModel != nullptr && owner.mAnmModel->mModel != nullptr) mtx = owner.mAnmModel->mModel->mBaseMatrix;
  if (mtx != nullptr) {
    MTXCopyMatrix(mtx, at);
  } else {
    makeSRTMtx(at, owner.mPosition.x, owner.mPosition.y, owner.mPosition.z, owner.mRotation.x, owner.mRotation.y,
               owner.mRotation.z, owner.mScale.x, owner.mScale.y, owner.mScale.z);
  }
  body->setMatrix(at);
  // The caller owns the body and deletes it.
  return body;
}

void placeAt(MapObjBase& object, const float (*mtx)[4], float drop) {
  const Vec at = mtxTranslation(mtx);
  object.mPosition = {at.x, at.y - drop, at.z};
}

}  // namespace

// ---- The Ferris wheel -----------------------------------------------------------------------------

FerrisWheel::~FerrisWheel() { delete[] mGondolas; }

// In the European behaviour this is 0.25 whatever the frame rate; in the others a frame of two
// sixtieths gives 2 * 0.25 = 0.5.
float FerrisWheel::normalSpeed() const { return ferrisNormalSpeed(port::game_behaviour(), getSixtiethsPerFrame()); }

void FerrisWheel::initMapObj() {
  MapObjBase::initMapObj();
  const std::uint32_t joints = jointCountOf(*this);
  // Joint 0 carries no gondola: gondola i hangs on joint i + 1, so a model of 9 joints has at most
  // 8.
  mGondolaCount = joints > 1 ? static_cast<std::int32_t>(joints - 1) : 0;
  if (mGondolaCount > kMaxGondolas) mGondolaCount = kMaxGondolas;
  delete[] mGondolas;
  mGondolas = mGondolaCount > 0 ? new (std::nothrow) MapObjBase*[mGondolaCount]() : nullptr;
  // If the table could not be allocated the count drops to 0, and the loops here and in
  // executeState do nothing.
  if (mGondolas == nullptr) mGondolaCount = 0;
  const Vec zero = {0.0f, 0.0f, 0.0f}, one = {1.0f, 1.0f, 1.0f};
  for (std::int32_t i = 0; i < mGondolaCount; ++i) {
    mGondolas[i] = makeMapObjByName("FerrisGondola", zero, zero, one);
    if (mGondolas[i] != nullptr) mGondolas[i]->appear();
  }
  const bool fast = ferrisStartsFast(port::game_behaviour(), gApplication.mCurArea, gApplication.mCurScenario);
  mSpeed = fast ? kFastSpeed : normalSpeed();
  if (fast) trace("wheel-wild", *this);
}

// Called by the camera that AmiKing::knockOff requests, with the wheel as context. Phases other
// than 0 are ignored. The sound fades at once, but the speed holds until executeState sees mTimer
// run out.
void FerrisWheel::demoCallback(void* context, std::int32_t phase) {
  auto* wheel = static_cast<FerrisWheel*>(context);
  if (wheel == nullptr || phase != 0) return;
  wheel->mState = kStateSlowing;
  if (wheel->mFastSound != nullptr) {
    wheel->mFastSound->setVolume(0.0f, 200, 0);
    wheel->mFastSound->setPitch(0.5f, 200, 0);
  }
  wheel->mTimer = 120;
  trace("wheel-slowing", *wheel);
}

void FerrisWheel::executeState() {
  MapObjBase::executeState();
  const float normal = normalSpeed();
  // Once the timer has run out the speed drops by kSlowDown a frame; the first frame that finds it
  // no longer above normal ends the slowing.
  if (mState == kStateSlowing && mTimer <= 0) {
    if (mSpeed > normal) {
      mSpeed -= kSlowDown;
    } else {
      mState = kStateTurning;
      trace("wheel-normal", *this);
    }
  }
  // This also fills mFastSound, the handle demoCallback fades. At normal speed the wheel makes no
  // such sound.
  if (mSpeed > normal) startMapObjSoundWithParam(kFastSound, mPosition, mSpeed, &mFastSound);
  if (mAnmModel != nullptr) {
    if (Z3DFramePlayer* frames = mAnmModel->getAnmFrameCtrl(kAnmBck)) {
      // The player's own rate is set to 0 because the frame is moved by hand with mSpeed. The
      // remainder wraps it: with an end of 360, frame 355 plus 10 becomes 5. An end of 0 is
      // skipped, as fmod by 0 gives no number.
      frames->mRate = 0.0f;
      frames->mFrame += mSpeed;
      const float end = static_cast<float>(frames->mEnd);
      if (end > 0.0f) frames->mFrame = std::fmod(frames->mFrame, end);
    }
  }
  for (std::int32_t i = 0; i < mGondolaCount; ++i) {
    MapObjBase* g = mGondolas[i];
    const float (*m)[4] = jointMtxOf(*this, static_cast<std::uint32_t>(i + 1));
    if (g == nullptr || m == nullptr) continue;
    g->setModelMtx(m);
    const Vec at = mtxTranslation(m);
    g->mPosition = {at.x, at.y + g->mYOffset, at.z};
  }
}

// ---- The pirate ship ------------------------------------------------------------------------------

void Viking::initMapObj() {
  mRadius = 1400.0f;
  mAccel = 0.001f;
  mStartSpeed = mName != nullptr && std::strcmp(mName, kVikingReversed) == 0 ? -0.3f : 0.3f;
  mLoopExitSpeed = 0.3f;
  mGrowth = 1.001f;
  mDamping = 0.999f;
  mPosition.y -= mRadius;
  MapObjBase::initMapObj();
}

void Viking::placeAfterLoad() {
  MapObjBase::placeAfterLoad();
  startSwing();
}

void Viking::startSwing() {
  mSpeed = mAngle = mStartSpeed;
  mState = mStartSpeed > 0.0f ? kStateForward : kStateBack;
}

void Viking::sound() { startMapObjSoundWithParam(kSwingSound, mPosition, std::fabs(mSpeed)); }

// A pendulum in degrees, with 0 at the bottom. The state tells which side the ship is on and so
// which way mAccel pulls it back. In a plain swing the speed also grows by mGrowth: from 0.3 the
// first step gives 0.3 * 1.001 - 0.001 = 0.2993. At a speed of 1 growth and pull cancel (1.001 -
// 0.001 = 1), so above 1 the ship no longer turns back and goes over the top.
void Viking::swing() {
  const float before = mAngle;
  switch (mState) {
    case kStateForward:
      mSpeed = mSpeed * mGrowth - mAccel;
      mAngle += mSpeed;
      if (before >= 0.0f && mAngle < 0.0f) {
        sound();
        mState = kStateBack;
      } else if (mAngle > 180.0f) {
        // Past the top the angle moves to the other side, 180.5 becoming -179.5, which keeps it
        // within half a turn of 0. The pull has to change sign with it, hence the new state.
        mAngle -= 360.0f;
        sound();
        mState = kStateLoopForward;
        trace("viking-loops", *this);
      }
      break;
    case kStateBack:
      mSpeed = mSpeed * mGrowth + mAccel;
      mAngle += mSpeed;
      if (before <= 0.0f && mAngle > 0.0f) {
        sound();
        mState = kStateForward;
      } else if (mAngle < -180.0f) {
        mAngle += 360.0f;
        sound();
        mState = kStateLoopBack;
        trace("viking-loops", *this);
      }
      break;
    case kStateLoopBack:
      // Over the top the ship is on the positive side again (as in the swing's own wrap).
      mSpeed = mSpeed * mDamping - mAccel;
      mAngle += mSpeed;
      if (before >= 0.0f && mAngle < 0.0f) {
        sound();
        // Loops are damped, not grown. At the bottom, a speed of -0.25 is slower than
        // mLoopExitSpeed and returns the ship to plain swinging, where the speed grows again; -0.8
        // keeps it looping.
        mState = mSpeed > -mLoopExitSpeed ? kStateBack : kStateLoopForward;
        if (mState == kStateBack) trace("viking-swings", *this);
      } else if (mAngle > 180.0f) {
        mAngle -= 360.0f;
        sound();
        mState = kStateLoopForward;
      }
      break;
    case kStateLoopForward:
      // Despite its name this state covers the negative side, with the pull towards positive
      // angles; kStateLoopBack covers the positive side. A ship looping one way alternates between
      // the two, at the bottom and at the top.
      mSpeed = mSpeed * mDamping + mAccel;
      mAngle += mSpeed;
      if (before <= 0.0f && mAngle > 0.0f) {
        sound();
        mState = mSpeed < mLoopExitSpeed ? kStateForward : kStateLoopBack;
        if (mState == kStateForward) trace("viking-swings", *this);
      } else if (mAngle < -180.0f) {
        mAngle += 360.0f;
        sound();
        mState = kStateLoopBack;
      }
      break;
    default:
      break;
  }
}

void Viking::executeState() {
  swing();
  // The circle's centre is mRadius above mInitialPos. At angle 0 the ship is at mInitialPos; at 90
  // degrees the sine is about 1 and the cosine about 0, so it is 1400 to the side and 1400 higher.
  // mYOffset comes on top.
  const float a = mAngle / 180.0f * 3.14f;
  mPosition.x = std::sin(a) * mRadius + mInitialPos.x;
  mPosition.y = (1.0f - std::cos(a)) * mRadius + mInitialPos.y + mYOffset;
  mRotation.z = mAngle;
  setBaseMtxNoScale();
}

// ---- The carousel ---------------------------------------------------------------------------------

void MapObjChangeStageMerrygoround::touchPlayer(HitActor* actor) {
  // Both outcomes below set mTimer to kWait, so a player who stays in contact gets one answer per
  // wait instead of one per frame.
  if (mTimer > 0) return;
  const TRuvio* hero = getPlayerActor();
  // Entry needs the hero to have a creature, and that creature to have the juice kRiderColour;
  // anything else is refused with a sound.
  const bool rider = hero != nullptr && hero->mTarbo != nullptr && hero->mTarbo->mJuiceType == kRiderColour;
  if (rider) {
    startSoundNoPosGated(kEnterSound);
    MapObjChangeStage::touchPlayer(actor);
    mEntered = true;
    trace("carousel-entered", *this);
  } else {
    startSoundNoPosGated(kRefuseSound);
    trace("carousel-refused", *this);
  }
  mTimer = kWait;
}

void MapObjChangeStageMerrygoround::calcExtra() {
  if (!mEntered || gParticleManager == nullptr) return;
  const TRuvio* hero = getPlayerActor();
  if (hero == nullptr) return;
  gParticleManager->emitAndBindToPos(256, &hero->mPosition, 1, this);
  gParticleManager->emitAndBindToPos(257, &hero->mPosition, 1, this);
}

Merrygoround::~Merrygoround() {
  for (TDynamicCollisionBody* body : mPoleCollisions) delete body;
}

void Merrygoround::initMapObj() {
  MapObjBase::initMapObj();
  std::int32_t eggs = 0, poles = 0;
  const std::uint32_t joints = jointCountOf(*this);
  for (std::uint32_t i = 1; i + 1 <= joints && i < joints; ++i) {
    const char* name = jointNameOf(*this, i);
    if (name == nullptr) continue;
    const auto index = static_cast<std::uint16_t>(i);
    // Joints are sorted by name: any name with "egg" in it holds an egg, "tarbo_warp" marks the
    // exit, three names are passed over, and every other named joint counts as a pole. Renaming or
    // adding a joint in the model therefore changes the poles. Joints beyond kEggs or kPoles are
    // dropped.
    if (std::strstr(name, "egg") != nullptr) {
      if (eggs < kEggs) mEggJoints[eggs++] = index;
    } else if (std::strcmp(name, "tarbo_warp") == 0) {
      mWarpJoint = index;
    } else if (std::strcmp(name, "up") != 0 && std::strcmp(name, "down") != 0 && std::strcmp(name, "KAGE_2") != 0) {
      if (poles < kPoles) mPoleJoints[poles++] = index;
    }
  }
  const Vec zero = {0.0f, 0.0f, 0.0f}, one = {1.0f, 1.0f, 1.0f};
  for (MapObjBase*& egg : mEggs) {
    egg = makeMapObjByName("merry_egg", zero, zero, one);
    if (egg != nullptr) egg->appear();
  }
  for (MapObjBase*& pole : mPoles) {
    pole = makeMapObjByName("merry_pole", zero, zero, one);
    if (pole != nullptr) pole->appear();
  }
  // The null test keeps bodies from an earlier call. Without a joint matrix newBody falls back to
  // the carousel's own placement.
  for (std::int32_t i = 0; i < kPoles; ++i)
    if (mPoleCollisions[i] == nullptr) mPoleCollisions[i] = newBody("/mapObj/merry_tarbo", jointMtxOf(*this, mPoleJoints[i]), *this);
  MapObjBase* exit = makeMapObjByName("ChangeStageMerrygoround", mPosition, zero, one);
  mExit = dynamic_cast<MapObjChangeStageMerrygoround*>(exit);
  // The cast fails for a null object or one of another class; the object is then deleted and the
  // carousel runs without an exit.
  if (mExit == nullptr) {
    delete exit;
    return;
  }
  mExit->mDestination = kDestination;
  mExit->mScale.y *= 1.5f;
  mExit->makeObjAppeared();
  if (TViewObjPtrListT* group = findGroup(kMapGroup)) group->append(mExit);
}

void Merrygoround::executeState() {
  MapObjBase::executeState();
  mRotation.y += 0.1f;
  if (mRotation.y > 360.0f) mRotation.y -= 360.0f;
  for (std::int32_t i = 0; i < kEggs; ++i) {
    const float (*m)[4] = jointMtxOf(*this, mEggJoints[i]);
    if (mEggs[i] == nullptr || m == nullptr) continue;
    mEggs[i]->setModelMtx(m);
    placeAt(*mEggs[i], m, 0.0f);
  }
  for (std::int32_t i = 0; i < kPoles; ++i) {
    const float (*m)[4] = jointMtxOf(*this, mPoleJoints[i]);
    // The body comes before the check on the pole object, because it has to be entered even when
    // there is no pole to draw or no joint to follow.
    if (TDynamicCollisionBody* body = mPoleCollisions[i]) {
      if (m != nullptr)
        body->setMatrix(m);
      else
        body->enterWhereItStands();  // the map empties its per-frame lists every frame
    }
    if (mPoles[i] == nullptr || m == nullptr) continue;
    mPoles[i]->setMatrix(m);
    placeAt(*mPoles[i], m, kBelowJoint);
  }
  if (mExit == nullptr) return;
  // Only a rider of the creature can touch the exit.
  if (isPlayerRidingTarbo())
    mExit->mHitFlags &= ~HitActor::kHitNoCheck;
  else
    mExit->mHitFlags |= HitActor::kHitNoCheck;
  const float (*warp)[4] = jointMtxOf(*this, mWarpJoint);
  if (warp != nullptr) placeAt(*mExit, warp, kBelowJoint);
}

// ---- The cup of shells ----------------------------------------------------------------------------

ShellCupShell::ShellCupShell(const char* name) : HitActor(name) {
  setupHit(kKind, 1, 0x80000000u, 250.0f, 400.0f, 250.0f, 200.0f);
  // A random start between 0 and 1199 frames, so the shells differ; the clamp covers a random
  // value of exactly 1.
  mOpenTimer = static_cast<std::int32_t>(gameRandUnit() * 1200.0f);
  if (mOpenTimer > 1199) mOpenTimer = 1199;
}

// Each water hit turns a closed shell 5 degrees towards open, while update turns it back every
// frame, so it opens only if hits come faster than it recovers. From 0 without recovery, 18 hits
// give exactly -90 and the 19th opens it. In the other states water still splashes and is accepted
// but does not move the shell.
bool ShellCupShell::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message != MapObjBase::kMsgWaterHit) return false;
  if (gParticleManager != nullptr && sender != nullptr) gParticleManager->emit(kWaterEffect, &sender->mPosition, 0, this);
  startMapObjSoundAt(kWaterSound, mPosition);
  if (mShellState == kClosed) {
    mAngle -= 5.0f;
    if (mAngle < -90.0f) mShellState = kOpening;
  }
  return true;
}

std::uint32_t ShellCupShell::openSound() const {
  if (mCoin == nullptr || mCoin->isDead()) return kEmptySound;
  return mCoin->mActorKind == kBlueCoinKind ? kBlueCoinSound : kCoinSound;
}

void ShellCupShell::update() {
  if (mOpenTimer > 0) --mOpenTimer;
  switch (mShellState) {
    case kClosed:
      if (mAngle < 0.0f) {
        // Recovery is between 1.75 and 3.5 degrees a frame, and stops at 0. One hit of 5 degrees
        // per frame therefore still gains at least 1.5.
        mAngle += (gameRandUnit() * 0.5f + 0.5f) * 3.5f;
        if (mAngle > 0.0f) mAngle = 0.0f;
      } else {
        mAngle = 0.0f;
      }
      break;
    case kOpening:
      mAngle -= 0.8f;
      // Water has already taken the angle below -90 when kOpening begins, so the next update
      // passes this test at once, sets -90 and starts the open time.
      if (mAngle < -90.0f) {
        mAngle = -90.0f;
        mOpenTimer = kOpenFrames;
        startSoundNoPosGated(openSound());
        mShellState = kOpen;
        if (mCup != nullptr) trace("shell-open", *mCup);
      }
      break;
    case kOpen:
      if (mOpenTimer <= 0) {
        mShellState = kSnapping;
        startMapObjSoundAt(kSnapSound, mPosition);
      }
      break;
    case kSnapping:
      mAngle += mCloseSpeed;
      // The damage object can hit only during the second half of the snap, from -45 degrees until
      // the shell shuts; there kHitNoCheck is set again.
      if (mAngle >= -45.0f && mDamage != nullptr) mDamage->mHitFlags &= ~HitActor::kHitNoCheck;
      if (mAngle >= 0.0f) {
        mShellState = kClosed;
        mAngle = 0.0f;
        if (mDamage != nullptr) mDamage->mHitFlags |= HitActor::kHitNoCheck;
        if (mCup != nullptr) trace("shell-shut", *mCup);
      }
      break;
    default:
      break;
  }
  if (mJointMtx == nullptr || mCup == nullptr) {
    if (mCollision != nullptr) mCollision->enterWhereItStands();
    return;
  }
  const Vec j = mtxTranslation(mJointMtx);
  const Vec& c = mCup->mPosition;
  // The shell's own point lies at 70 percent of the way from the cup's axis to the joint, and 100
  // below the joint: a joint 300 out gives a point 210 out. The damage object and a live coin
  // share this point.
  mPosition = {(j.x - c.x) * 0.7f + c.x, j.y - 100.0f, (j.z - c.z) * 0.7f + c.z};
  if (mDamage != nullptr) mDamage->mPosition = mPosition;
  if (mCollision == nullptr) return;
  // The map empties its per-frame lists every frame: a body left alone is entered where it stands.
  if (mHitCount == 0) {
    // With nothing touching the shell its body is not turned to the current angle, just entered at
    // its last place; the turn below is worked out on contact.
    mCollision->enterWhereItStands();
    return;
  }
  Mtx turn, turned;
  MTXMakeRotationSinCos(turn, 'x', std::sin(mAngle * kParkDeviceDegToRad), std::cos(mAngle * kParkDeviceDegToRad));
  MTXMultiplyMatrix(mJointMtx, turn, turned);
  mCollision->setMatrix(turned);
}

ShellCup::ShellCup(const char* name) : MapObjBase(name) {
  for (ShellCupShell*& shell : mShells) {
    shell = new (std::nothrow) ShellCupShell(kShellName);
    if (shell != nullptr) shell->mCup = this;
  }
}

ShellCupShell::~ShellCupShell() {
  delete mCollision;
  delete mDamage;
}

ShellCup::~ShellCup() {
  delete mRink;
  // Once placeAfterLoad has put the shells in the object group they are left to it; deleting them
  // here as well would free them twice. Shells that never got there belong to the cup.
  if (mShellsInGroup) return;
  for (ShellCupShell* shell : mShells) delete shell;
}

void ShellCup::placeAfterLoad() {
  MapObjBase::placeAfterLoad();
  if (TViewObjPtrListT* group = findGroup(mapobj_names::kObjectGroup); group != nullptr && !mShellsInGroup) {
    for (ShellCupShell* shell : mShells)
      if (shell != nullptr) group->append(shell);
    mShellsInGroup = true;
  }
  const Vec zero = {0.0f, 0.0f, 0.0f}, one = {1.0f, 1.0f, 1.0f};
  mBlueCoin = makeMapObjByName("coin_blue", mPosition, zero, one);
  if (mBlueCoin != nullptr) mBlueCoin->mObjIndex = kBlueCoinNumber;
  if (gpItemManager != nullptr) {
    mCoinA = gpItemManager->makeCoin();
    mCoinB = gpItemManager->makeCoin();
  }
  // A blue coin that was already taken stays hidden, and shell 0 then has no coin, so openSound
  // returns kEmptySound for it.
  if (mBlueCoin != nullptr && !isBlueCoinTaken(kBlueCoinNumber)) {
    mBlueCoin->appear();
    if (mShells[0] != nullptr) mShells[0]->mCoin = mBlueCoin;
  }
  // The two ordinary coins go into shells 2 and 4, so mShells needs at least five entries.
  const std::int32_t slots[2] = {2, 4};
  MapObjBase* coins[2] = {mCoinA, mCoinB};
  for (int i = 0; i < 2; ++i) {
    if (coins[i] == nullptr) continue;
    coins[i]->appear();
    coins[i]->mHitFlags |= 0x10000000u;
    if (mShells[slots[i]] != nullptr) mShells[slots[i]]->mCoin = coins[i];
  }
}

void ShellCup::initMapObj() {
  MapObjBase::initMapObj();
  for (std::int32_t i = 0; i < kShells; ++i) {
    ShellCupShell* shell = mShells[i];
    if (shell == nullptr) continue;
    // The shell keeps this pointer and reads through it every frame, so it holds only as long as
    // the model keeps the same matrix array. Joint 0 is the cup itself, hence i + 1.
    shell->mJointMtx = jointMtxOf(*this, static_cast<std::uint32_t>(i + 1));
    if (shell->mCollision == nullptr) shell->mCollision = newBody("/mapObj/ShellCup", shell->mJointMtx, *this);
    if (shell->mDamage == nullptr) shell->mDamage = dynamic_cast<DamageObj*>(makeLandedClass("DamageObj", "DamageObj"));
    if (shell->mDamage != nullptr) {
      shell->mDamage->setupDamage(0x10000036u);
      shell->mDamage->mScale = {2.0f, 1.2f, 2.0f};
      // The damage starts switched off; update turns it on while the shell snaps shut.
      shell->mDamage->mHitFlags |= HitActor::kHitNoCheck;
    }
  }
  if (mRink == nullptr) mRink = newBody("/mapObj/ShellCup_rink", nullptr, *this);
}

void ShellCup::perform(std::uint32_t passFlags, TGfxContext& context) {
  MapObjBase::perform(passFlags, context);
  if ((passFlags & kZSGPassCalc) == 0) return;
  const TRuvDirector* director = TRuvDirector::current();
  if (director != nullptr &&
      (director->mDemoState == TRuvDirector::kDemoTalkStart || director->mDemoState == TRuvDirector::kDemoTalking))
    return;
  Z3DModelInstance* model = instanceOf(mAnmModel);
  for (ShellCupShell* shell : mShells) {
    if (shell == nullptr) continue;
    const std::uint32_t j = static_cast<std::uint32_t>(&shell - &mShells[0]) + 1;
    if (model != nullptr && j < jointCountOf(*this)) {
      Mtx turn, turned;
      MTXMakeRotationSinCos(turn, 'x', std::sin(shell->mAngle * kParkDeviceDegToRad), std::cos(shell->mAngle * kParkDeviceDegToRad));
      MTXMultiplyMatrix(model->mJointMatrices[j], turn, turned);
      MTXCopyMatrix(turned, model->mJointMatrices[j]);
    }
    // A coin follows its shell until it is collected. While a talk is starting or running, the
    // return above leaves it where it is.
    if (shell->mCoin != nullptr && !shell->mCoin->isDead()) shell->mCoin->mPosition = shell->mPosition;
  }
}

void ShellCup::executeState() {
  // The model is calculated first because each shell's update reads its joint matrix right
  // afterwards.
  if (mAnmModel != nullptr) mAnmModel->calc();
  for (ShellCupShell* shell : mShells)
    if (shell != nullptr) shell->update();
  if (mRink != nullptr) mRink->enterWhereItStands();
}

// ---- The creature blocking the wheel --------------------------------------------------------------

void AmiKing::placeAfterLoad() {
  MapObjBase::placeAfterLoad();
  registerParticleOnce("/scene/mapObj/amiking.zpa", kParticle);
}

void AmiKing::initMapObj() {
  MapObjBase::initMapObj();
  if (mAnmModel != nullptr) mAnmModel->setBck("amiking_sleep1");
  mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
}

// With the flag set, the base check is replaced by a plain height lookup, starting mBodyHeight
// above the creature, which still fills mGroundPoly. isKnockedOff and knockOff depend on that
// polygon, so it must be kept up to date in both cases; without a map it becomes null.
void AmiKing::checkGroundCollision() {
  if ((mLiveFlag & LIVE_NO_GROUND_CHECK) == 0) {
    TLiveActor::checkGroundCollision();
    return;
  }
  const TMap* map = TMap::current();
  const TCollisionTriangle* ground = nullptr;
  if (map != nullptr) mGroundHeight = map->checkGround(mPosition.x, mPosition.y + mBodyHeight, mPosition.z, &ground);
  mGroundPoly = ground;
}

// The creature is knocked off by what it stands on: its ground triangle must belong to a fence
// object in one of the states 3 to 6.
bool AmiKing::isKnockedOff() const {
  if (mGroundPoly == nullptr || mGroundPoly->mOwner == nullptr) return false;
  const auto* owner = dynamic_cast<const MapObjBase*>(static_cast<const HitActor*>(mGroundPoly->mOwner));
  return owner != nullptr && owner->mActorKind == kFenceKind && owner->mState >= 3 && owner->mState <= 6;
}

// Polled on every control step. The first call that finds the fence moving launches the creature,
// and the return leaves the landing test to later steps: the ground polygon is still the fence's
// at that moment.
void AmiKing::knockOff() {
  if (!mFlying) {
    if (!isKnockedOff()) return;
    mFlying = true;
    mVelocity = {5.0f, 10.0f, -10.0f};
    mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
    if (mAnmModel != nullptr) mAnmModel->setBck("amiking_flying1_start");
    if (TRuvDirector* director = TRuvDirector::current())
      director->requestDemoCamera(kKnockOffCamera, &mPosition.x, -1, 0.0f, false, nullptr, nullptr, nullptr, nullptr);
    trace("amiking-flies", *this);
    return;
  }
  // The start of the flight gives way to its loop as it ends.
  if (mAnmModel != nullptr && mAnmModel->willAnmEnd(kAnmBck, nullptr)) mAnmModel->setBck("amiking_flying1_loop");
  // The flight ends when the creature is no longer airborne and the ground below is one of these
  // kinds. On any other ground it stays in the flying state and the test runs again next step.
  const bool landed = (mLiveFlag & LIVE_AIRBORNE) == 0;
  const std::uint16_t ground = mGroundPoly != nullptr ? mGroundPoly->mKind : 0;
  const bool water = (ground >= 256 && ground <= 261) || ground == 16644;
  if (!landed || !water) return;
  startMapObjSoundAt(kSplashSound, mPosition);
  if (gParticleManager != nullptr && mAnmModel != nullptr && mAnmModel->mModel != nullptr) {
    if (ZPAParticleEmitter* splash = gParticleManager->emitAndBindToMtx(kSplash, mAnmModel->mModel->mBaseMatrix, 0, this)) {
      splash->mGlobalScale = {4.0f, 4.0f, 4.0f};
      splash->mGlobalParticleScale[0] = splash->mGlobalParticleScale[1] = 4.0f;
    }
  }
  if (gConductor != nullptr) {
    auto* column = dynamic_cast<EffectColumWater*>(gConductor->makeOneEnemyAppear(mPosition, kWaterColumnManager, 1));
    if (column != nullptr) column->startEffect(mPosition, {4.0f, 4.0f, 4.0f});
  }
  if (gpItemManager != nullptr)
    gpItemManager->makeShineAppearWithDemo(kWheelShine, kShineCamera, mPosition.x, mPosition.y, mPosition.z);
  // The camera carries the wheel to demoCallback, which begins the slowing. Without a director or
  // a wheel no camera is requested and nothing here slows the wheel; the creature is killed all
  // the same.
  auto* wheel = dynamic_cast<FerrisWheel*>(TNameRefFactory::searchRoot(TNameRef::hashName("FerrisWheel"), "FerrisWheel"));
  if (TRuvDirector* director = TRuvDirector::current(); director != nullptr && wheel != nullptr)
    director->requestDemoCamera(kWheelCamera, &wheel->mPosition.x, -1, 0.0f, true, &FerrisWheel::demoCallback, wheel,
                                nullptr, nullptr);
  trace("amiking-in-water", *this);
  kill();
}

void AmiKing::control() {
  TLiveActor::control();
  knockOff();
}

void AmiKing::bubbles() {
  if (gParticleManager == nullptr || mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  gParticleManager->emitAndBindToMtx(kParticle, mAnmModel->mModel->mBaseMatrix, 1, this);
  if (mFlying) {
    startMapObjSoundAt(kFlySound, mPosition);
    return;
  }
  const float (*j)[4] = jointMtxOf(*this, 6);
  if (j == nullptr) return;
  const Vec at = mtxTranslation(j);
  const float r = mRotation.y * kParkDeviceDegToRad;
  // The bubble appears 200 units in front of joint 6 in the direction the creature faces: a yaw of
  // 0 moves it along +z, a yaw of 90 along +x.
  mBubblePos = {at.x + 200.0f * std::sin(r), at.y, at.z + 200.0f * std::cos(r)};
  emitWithScale(this, kBubble, 1, mBubblePos, {2.0f, 2.0f, 2.0f});
  startMapObjSoundAt(kBubbleSound, mPosition);
}

// The bubbles run from one of two places: here in most behaviours, and from setModelBaseMtx in the
// Japanese one. The two tests are opposites, so a behaviour never uses both.
void AmiKing::calcExtra() {
  if (port::game_behaviour() != port::kBehaviourJapan) bubbles();
}

void AmiKing::setModelBaseMtx() {
  MapObjBase::setModelBaseMtx();
  if (port::game_behaviour() == port::kBehaviourJapan) bubbles();
}

void AmiKing::touchPlayer(HitActor* actor) {
  if (actor != nullptr) actor->receiveMessage(this, kMsgPlayer);
}

// ---- The roller coaster ---------------------------------------------------------------------------

RedazCoaster::~RedazCoaster() { delete mRail; }

void RedazCoaster::initMapObj() {
  MapObjBase::initMapObj();
  TAnmModelData* data = mManager != nullptr ? mManager->getAnmModelData() : nullptr;
  delete mRail;
  mRail = createAnmModel("/scene/mapObj/CoasterRail.bmd", data, 3, 0x10210000u);
  // A rail without a model inside is thrown away, so that the coaster falls back to its own
  // placement instead of following an empty rail.
  if (mRail != nullptr && mRail->mModel == nullptr) {
    delete mRail;
    mRail = nullptr;
  }
  if (mRail != nullptr) {
    mRail->setBck("coasterrail");
    mRail->setAnmRate(getSixtiethsPerFrame() * 0.25f, kAnmBck);
    makeSRTMtx(mRail->mModel->mBaseMatrix, mPosition.x, mPosition.y, mPosition.z, mRotation.x, mRotation.y,
               mRotation.z, mScale.x, mScale.y, mScale.z);
  } else {
    trace("coaster-without-rail", *this);
  }
  // The first frame measures its distance from here, so it does not see a jump from the origin.
  mPrevPos = mPosition;
}

// The order matters: the rail is calculated, setModelBaseMtx puts the car on the rail's joint 0,
// the car is calculated, and its joint 0 gives the position. Calculating the car before the rail
// would leave it one frame behind.
void RedazCoaster::executeState() {
  MapObjBase::executeState();
  static bool sToggle = false;
  if (mRail != nullptr && mRail->mModel != nullptr && mRail->mModel->mJointMatrices != nullptr) {
    mRail->updateFrames();
    mRail->calc();
    if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) {
      setModelBaseMtx();
      mAnmModel->updateFrames();
      mAnmModel->calc();
      if (mAnmModel->mModel->mJointMatrices != nullptr) mPosition = mtxTranslation(mAnmModel->mModel->mJointMatrices[0]);
    }
  }
  // The sound starts on every second call, but its parameter is the distance covered in one frame,
  // since mPrevPos is renewed every time. A move of (3, 0, 4) gives 5.
  const bool was = sToggle;
  sToggle = !sToggle;
  if (was) {
    const float dx = mPosition.x - mPrevPos.x, dy = mPosition.y - mPrevPos.y, dz = mPosition.z - mPrevPos.z;
    startMapObjSoundWithParam(kRunSound, mPosition, std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  mPrevPos = mPosition;
}

// On the rail the car takes the moving joint's matrix as it is; its own position and rotation
// count only when there is no rail.
void RedazCoaster::setModelBaseMtx() {
  const bool onRail = mRail != nullptr && mRail->mModel != nullptr && mRail->mModel->mJointMatrices != nullptr &&
                      mRail->mModel->mModel != nullptr && mRail->mModel->mModel->mJointCount > 0;
  if (!onRail || mAnmModel == nullptr || mAnmModel->mModel == nullptr) {
    MapObjBase::setModelBaseMtx();
    return;
  }
  MTXCopyMatrix(mRail->mModel->mJointMatrices[0], mAnmModel->mModel->mBaseMatrix);
}

// ---- Balloons, the door, the water refill ---------------------------------------------------------

void BalloonGraskJr::load(ZSPInputStream& stream) {
  MapObjGeneral::load(stream);
  registerParticleOnce("/scene/mapObj/balloonGraskJr.zpa", 90);
  registerParticleOnce("/scene/mapObj/balloonGraskJrA.zpa", 91);
  registerParticleOnce("/scene/mapObj/balloonGraskJrB.zpa", 92);
  // The burst appears at the joint named "center"; a model without one bursts at the balloon's own
  // position.
  mCenter = mPosition;
  const std::uint32_t joints = jointCountOf(*this);
  for (std::uint32_t i = 0; i < joints; ++i) {
    const char* name = jointNameOf(*this, i);
    if (name != nullptr && std::strcmp(name, "center") == 0) mCenter = mtxTranslation(jointMtxOf(*this, i));
  }
}

void BalloonGraskJr::touchActor(HitActor*) { kill(); }

// Popping by touch comes through here too. The flag rises by 1 per call, so anything else that
// kills a balloon also counts as a popped one.
void BalloonGraskJr::kill() {
  MapObjGeneral::kill();
  if (gParticleManager != nullptr)
    for (std::int32_t id : {90, 91, 92}) gParticleManager->emit(id, &mCenter, 0, this);
  if (TFlagStore* flags = TFlagStore::instance()) flags->addValue(kBalloonFlag, 1);
  startMapObjSoundAt(kPopSound, mPosition);
  trace("balloon-popped", *this);
}

void RedazDoor::placeAfterLoad() {
  MapObjBase::placeAfterLoad();
  mGate = makeMapObjByName("GateManta", mPosition, {90.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
}

void WaterRecoverObj::touchPlayer(HitActor* actor) {
  // Other actors get nothing, and after a refill the player has to wait until mTimer runs out.
  if (actor == nullptr || actor->mActorKind != kPlayerKind || mTimer > 0) return;
  actor->receiveMessage(this, kMsgTouch);
  mTimer = kWait;
  trace("water-refill", *this);
}

// Each maker below returns null when memory runs out, so the caller has to test the result.
TNameRef* makeFerrisWheel(const char* defaultName) { return new (std::nothrow) FerrisWheel(defaultName); }
TNameRef* makeViking(const char* defaultName) { return new (std::nothrow) Viking(defaultName); }
TNameRef* makeMerrygoround(const char* defaultName) { return new (std::nothrow) Merrygoround(defaultName); }
TNameRef* makeMapObjChangeStageMerrygoround(const char* defaultName) {
  return new (std::nothrow) MapObjChangeStageMerrygoround(defaultName);
}
TNameRef* makeShellCup(const char* defaultName) { return new (std::nothrow) ShellCup(defaultName); }
TNameRef* makeAmiKing(const char* defaultName) { return new (std::nothrow) AmiKing(defaultName); }
TNameRef* makeRedazCoaster(const char* defaultName) { return new (std::nothrow) RedazCoaster(defaultName); }
TNameRef* makeBalloonGraskJr(const char* defaultName) { return new (std::nothrow) BalloonGraskJr(defaultName); }
TNameRef* makeRedazDoor(const char* defaultName) { return new (std::nothrow) RedazDoor(defaultName); }
TNameRef* makeWaterRecoverObj(const char* defaultName) { return new (std::nothrow) WaterRecoverObj(defaultName); }
TNameRef* makeGateShadow(const char* defaultName) { return new (std::nothrow) GateShadow(defaultName); }
