/*
 * Runs the harbour's moving machinery: cranes that swing between two angles, a mill that raises a
 * submarine, a pair of switches that shoot fruit, and the tinted surfing squids. Objects are tied
 * together by name after loading, and a partner that isn't found stays null, which the code checks
 * for before use. The cranes share one four-phase stepper and turn its result into sound. The mill
 * is a state machine: touches add speed, executeState moves the hull and brakes, and the sign of
 * the speed decides when sinking starts. The switches call back into their launcher, which keeps
 * one of them pressed and the other raised.
 */
#include "MapObj/HarbourObjects.h"
#include "Zsound/ZSISoundHandle.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Map/CollisionBody.h"
#include "Map/events/MapEventSupport.h"
#include "MapObj/Fruit.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjUtil.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGNameRef.h"
#include "port/console/os/os.h"
#include "port/route.h"

namespace {

constexpr char kCraneNinety[] = "crane90 0";
constexpr char kFirstUpDown[] = "craneUpDown 0";
constexpr char kCargoName[] = "craneCargoUpDown";
constexpr char kSubmarineName[] = "submarine";
// 青コイン（潜水艦用）: the blue coin the mill pays.
constexpr char kMillCoinName[] = "\x90\xC2\x83\x52\x83\x43\x83\x93\x81\x69\x90\xF6\x90\x85\x8A\xCD\x97\x70\x81\x6A";
// タンクスイッチＡ, タンクスイッチＢ.
constexpr char kSwitchAName[] = "\x83\x5E\x83\x93\x83\x4E\x83\x58\x83\x43\x83\x62\x83\x60\x82\x60";
constexpr char kSwitchBName[] = "\x83\x5E\x83\x93\x83\x4E\x83\x58\x83\x43\x83\x62\x83\x60\x82\x61";
// フルーツタンクカメラカメラ: the demo camera following a shot fruit.
constexpr char kTankCamera[] =
    "\x83\x74\x83\x8B\x81\x5B\x83\x63\x83\x5E\x83\x93\x83\x4E\x83\x4A\x83\x81\x83\x89\x83\x4A\x83\x81\x83\x89";
constexpr char kSwitchAnim[] = "riccoswitch";
constexpr char kSquidAnim[] = "surfgeso_run1";
constexpr const char* kTankFruits[] = {"FruitCoconut", "FruitDurian", "FruitPapaya", "FruitPine", "FruitBanana"};
// Both ends count as fruit: shootFruit tests the kind against this range before it casts to
// ResetFruit.
constexpr std::uint32_t kFirstFruitKind = 0x40000390, kLastFruitKind = 0x40000395;
// The submarine's and the water's sounds come from the mill's pool, not from the moving hull.
const Vec kPoolPoint = {1956.0f, 1000.0f, 6425.0f};
const Vec kCoinStart = {2008.0f, 1250.0f, 7066.0f};

// An object without a name matches nothing. The comparison is exact, so the number at the end of a
// crane's name counts too.
bool nameIs(const MapObjBase& object, const char* name) {
  return object.mName != nullptr && std::strcmp(object.mName, name) == 0;
}

// Gives null both when the name is unknown and when it belongs to something that is not a
// MapObjBase.
MapObjBase* findMapObj(const char* name) {
  return dynamic_cast<MapObjBase*>(TNameRefFactory::searchRoot(TNameRef::hashName(name), name));
}

// A scene object the machinery drives by name; a stage without it is said once, by its user.
MapObjBase* findPartner(const MapObjBase& user, const char* name, const char* without) {
  MapObjBase* found = findMapObj(name);
  if (found == nullptr)
    OSPrintReport("[mapobj] %s: the stage has no object \"%s\"; %s\n", user.mName != nullptr ? user.mName : "?", name,
                  without);
  return found;
}

// Starts nothing when there is no RSound instance or its gate refuses the id. The address of the
// caller's handle goes along with the sound, so that handle must outlive the sound or be detached
// first.
void soundWithParam(std::uint32_t id, const Vec* at, float value, ZSISoundHandle** handle) {
  RSound* sound = RSound::instance();
  if (sound != nullptr && sound->passesGate(id)) startSoundWithParam(id, at, nullptr, value, 0, 4, handle, 0, 4);
}

// Position and one rotation axis; the scale as the base sets it.
void poseOnOneAxis(MapObjBase& object, float x, float y, float z) {
  if (object.mAnmModel == nullptr || object.mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = object.mAnmModel->mModel;
  makeRotTransMtx(model->mBaseMatrix, object.mPosition.x, object.mPosition.y - object.mYOffset, object.mPosition.z,
                  degToAngle16(x), degToAngle16(y), degToAngle16(z));
  model->mScale = object.mScale;
}

}  // namespace

// ---- Cranes -------------------------------------------------------------------------------------

bool CraneSwing::step(float& angle, std::int32_t& timer, float speed, float high, float low) {
  switch (mPhase) {
    case kForward:
      angle += speed;
      if (angle > high) {
        // The pause length is set here but not counted down in this function, so the timer passed
        // in has to be run down elsewhere or the crane stays paused.
        timer = kPauseFrames;
        mPhase = kPauseHigh;
        return false;
      }
      return true;
    case kPauseHigh:
      if (timer > 0) return false;
      // The frame that ends a pause only switches the phase. It already returns true, so the sound
      // starts one frame before the angle changes.
      mPhase = kBack;
      return true;
    case kBack:
      angle -= speed;
      if (angle < low) {
        timer = kPauseFrames;
        mPhase = kPauseLow;
        return false;
      }
      return true;
    case kPauseLow:
      if (timer >= 1) return false;
      mPhase = kForward;
      return true;
    default:
      return false;
  }
}

void CraneRotY::loadExtra(ZSPInputStream& stream) {
  // When reading the range fails, the reader supplies the reason and the record is refused with
  // it.
  const char* why = nullptr;
  if (!readCraneRange(stream, &mRange, &why)) refuseMapObjRecord(*this, why);
}

void CraneRotY::initMapObj() {
  MapObjBase::initMapObj();
  mStartAngle = mRotation.y;
  mLowOffset = 0.0f;
  // The random part keeps cranes from turning in step: a random value of 0.5 gives 0.05 + 0.05 =
  // 0.1 degrees a frame.
  mSpeed = 0.05f + 0.1f * gameRandUnit();
  mMoveSe = nameIs(*this, kCraneNinety) ? kSoundNinety : kSoundOther;
  mSwing.mPhase = CraneSwing::kForward;
}

void CraneRotY::executeState() {
  MapObjBase::executeState();
  // The placed angle is the low end of the swing, as mLowOffset is 0: a crane placed at 30 with a
  // range of 90 turns between 30 and 120.
  if (mSwing.step(mRotation.y, mTimer, mSpeed, mStartAngle + mRange, mStartAngle + mLowOffset))
    startMapObjSoundAt(mMoveSe, mPosition);
}

void CraneRotY::setModelBaseMtx() { poseOnOneAxis(*this, 0.0f, mRotation.y, 0.0f); }

void CraneUpDown::initMapObj() {
  MapObjBase::initMapObj();
  // The player standing on the crane does not ride it.
  if (mCollision != nullptr && mCollision->mActive != nullptr) mCollision->mActive->setTriangleOwner(nullptr);
  const Vec origin = {0.0f, 0.0f, 0.0f};
  const Vec unit = {1.0f, 1.0f, 1.0f};
  // The cargo is made here rather than looked up, so this crane has its own. If that fails, mCargo
  // stays null and the crane swings without a load.
  mCargo = makeMapObjByName(kCargoName, origin, origin, unit);
  if (mCargo != nullptr) mCargo->appear();
  const bool first = nameIs(*this, kFirstUpDown);
  mHighAngle = first ? kHighAngleFirst : kHighAngleOther;
  mLowAngle = kLowAngle;
  mMoveSe = first ? kSoundFirst : kSoundOther;
  // Starts somewhere between the two limits, so that several cranes are not level with each other;
  // a random value of 0.5 starts halfway.
  mRotation.x = mLowAngle + (mHighAngle - mLowAngle) * gameRandUnit();
  mSwing.mPhase = CraneSwing::kForward;
}

void CraneUpDown::executeState() {
  MapObjBase::executeState();
  const bool moving = mSwing.step(mRotation.x, mTimer, kSpeed, mHighAngle, mLowAngle);
  // Placed after the step so the load hangs from this frame's angle, and also during pauses, when
  // no sound is started.
  placeCargo();
  if (moving) startMapObjSoundAt(mMoveSe, mPosition);
}

void CraneUpDown::placeCargo() {
  if (mCargo == nullptr) return;
  Mtx tilt, turn, both;
  makeRotTransMtx(tilt, 0.0f, 0.0f, 0.0f, degToAngle16(mRotation.x), 0, 0);
  makeRotTransMtx(turn, 0.0f, 0.0f, 0.0f, 0, degToAngle16(mRotation.y), 0);
  // The tilt is applied first and the turn second, so the arm is raised in the crane's own plane
  // and then swung round to its heading. The other order would tilt about the world's x axis.
  MTXMultiplyMatrix(turn, tilt, both);
  const Vec arm = {0.0f, 0.0f, kArm};
  Vec end;
  MTXTransformPoint(both, &arm, &end);
  // The crane's own offset is taken off to start from its model's origin. The cargo's offset is
  // added because CraneCargo::calcExtra subtracts it again, which leaves the load's model exactly
  // at the arm's end.
  mCargo->mPosition = {mPosition.x + end.x, mPosition.y - mYOffset + mCargo->mYOffset + end.y, mPosition.z + end.z};
}

void CraneCargo::executeState() {
  // Cleared before the base step so that no push from the frame before is carried into it.
  mPush = {0.0f, 0.0f, 0.0f};
  MapObjBase::executeState();
}

void CraneCargo::captureBaseMtx() {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr || mAnmModel->mModel->mModel == nullptr) return;
  Z3DModelInstance* model = mAnmModel->mModel;
  // Joint 1 exists only in a model with at least two joints; with fewer, mBaseMtx keeps what it
  // held.
  if (model->mModel->mJointCount >= 2) MTXCopyMatrix(model->mJointMatrices[1], mBaseMtx);
}

void CraneCargo::calcExtra() {
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) {
    // Only the translation column is written. The rotation part of the matrix is left alone for
    // applyTilt, which runs after it.
    Mtx& base = mAnmModel->mModel->mBaseMatrix;
    base[0][3] = mPosition.x;
    base[1][3] = mPosition.y - mYOffset;
    base[2][3] = mPosition.z;
  }
  applyTilt(1);
}

// ---- Water mill ---------------------------------------------------------------------------------

RedarWatermill::~RedarWatermill() {
  // These sounds were started with the addresses of the handle members, so a handle still set is
  // detached before the members go away.
  for (ZSISoundHandle* handle : {mMillHandle, mSubmarineHandle, mWaterHandle})
    if (handle != nullptr) handle->detachOwner();
}

void RedarWatermill::afterLoad() {
  MapObjBase::afterLoad();
  mSubmarine = findPartner(*this, kSubmarineName, "the mill turns and lifts nothing");
  mBlueCoin = findPartner(*this, kMillCoinName, "the mill pays no coin");
  // The coin is kept out of play until payCoin launches it.
  if (mBlueCoin != nullptr) mBlueCoin->makeObjDead();
  if (mSubmarine != nullptr) {
    mSubmarine->mPosition.y = kBottom;
    mSubmarine->removeCollision();
    mSubmarine->updateCollisionMtx();
  }
}

void RedarWatermill::touchPlayer(HitActor*) {
  if (mState == kStateFinal) return;
  // Renewed by each touch, so braking begins only after the player has left the mill alone for the
  // whole delay.
  mBrakeDelay = kBrakeDelay;
  // Undoes the value 0 that settleSubmarine set when the hull came to rest at the bottom.
  if (mState == kStateResting && mSubmarine != nullptr) mSubmarine->setCollision(1);
  mMapObjFlags &= ~kFlagAnimFrozen;
  if (mSubmarine != nullptr) mSubmarine->mMapObjFlags &= ~kFlagAnimFrozen;
  // Without a submarine there is nothing to stop the mill at the top.
  if (mSubmarine == nullptr || mSubmarine->mPosition.y < kTop) {
    // Speed builds by 1 a touch up to kMaxSpeed. A touch while the hull is sinking also returns
    // the mill to the rising state, though it may still drop until the speed is positive again.
    mSpeed = std::fmin(mSpeed + 1.0f, kMaxSpeed);
    mState = kStateRising;
  } else {
    // At the top a touch holds the hull: the speed is 0, and the renewed delay keeps the brake
    // from pulling it down.
    mSpeed = 0.0f;
  }
  port::trace_machine("watermill touch speed %.9g state %u", mSpeed, static_cast<unsigned>(mState));
}

void RedarWatermill::executeState() {
  MapObjBase::executeState();
  // In the resting and final states nothing moves, and the speed is not braked either.
  if (mState != kStateRising && mState != kStateSinkingPaid && mState != kStateSinking) return;
  if (mSpeed != 0.0f) {
    mRotation.z -= mSpeed;
    soundWithParam(kMillSound, &mPosition, std::fabs(mSpeed), &mMillHandle);
    // The hull moves half as far as the wheel turns: at speed 3 the wheel turns 3 degrees and the
    // hull rises 1.5. A negative speed lowers it by the same rule.
    if (mSubmarine != nullptr) mSubmarine->mPosition.y += mSpeed * 0.5f;
    soundWithParam(kSubmarineSound, &kPoolPoint, std::fabs(mSpeed * 0.5f), &mSubmarineHandle);
    soundWithParam(kWaterSound, &kPoolPoint, std::fabs(mSpeed * 0.5f), &mWaterHandle);
  }
  if (mBrakeDelay > 0) {
    --mBrakeDelay;
  } else {
    // The brake does not stop at zero. It carries the speed on down to kMinSpeed, and a speed
    // below zero is what ends the rising state.
    mSpeed = std::fmax(mSpeed - kBrake, kMinSpeed);
  }
  switch (mState) {
    case kStateRising:
      if (mSubmarine != nullptr && mSubmarine->mPosition.y >= kTop) {
        mSubmarine->mPosition.y = kTop;
        if (mTimer < 1) {
          startMapObjSoundAt(kRisenSound, mSubmarine->mPosition);
          // mRisen stays set once the top has been reached, so the coin is paid a single time and
          // the next descent ends at kPaidRest instead of kBottom.
          if (mRisen == 0) payCoin();
          mRisen = 1;
        }
      }
      // Tested after braking, so the change to sinking happens in the same frame in which the
      // speed drops below zero.
      if (mSpeed < 0.0f) mState = mRisen != 0 ? kStateSinkingPaid : kStateSinking;
      break;
    case kStateSinking:
      // Without a submarine there is no height to wait for, so the mill comes to rest at once.
      if (mSubmarine == nullptr || mSubmarine->mPosition.y <= kBottom) {
        settleSubmarine(kBottom, kSunkSound);
        // touchPlayer clears this flag on the hull and the mill when it starts them again.
        if (mSubmarine != nullptr) mSubmarine->mMapObjFlags |= kFlagAnimFrozen;
        mMapObjFlags |= kFlagAnimFrozen;
        mState = kStateResting;
      }
      break;
    case kStateSinkingPaid:
      if (mSubmarine == nullptr || mSubmarine->mPosition.y <= kPaidRest) {
        settleSubmarine(kPaidRest, kRisenSound);
        mTimer = kFinalFrames;
        // Nothing leads out of this state: touchPlayer ignores it and executeState returns early.
        mState = kStateFinal;
      }
      break;
    default:
      break;
  }
  port::trace_machine("watermill state %u speed %.9g rot %.9g submarine %.9g", static_cast<unsigned>(mState), mSpeed,
                      mRotation.z, mSubmarine != nullptr ? mSubmarine->mPosition.y : 0.0f);
}

void RedarWatermill::settleSubmarine(float y, std::uint32_t sound) {
  // Zeroed before the null check, so the mill also stops when it has no submarine.
  mSpeed = 0.0f;
  if (mSubmarine == nullptr) return;
  mSubmarine->mPosition.y = y;
  mSubmarine->setCollision(0);
  startMapObjSoundAt(sound, mSubmarine->mPosition);
}

void RedarWatermill::payCoin() {
  if (mBlueCoin == nullptr) return;
  launchItemAt(*this, *mBlueCoin, kCoinStart, kCoinSpeed, kCoinUpSpeed);
  port::trace_machine("watermill coin at %.9g %.9g %.9g", mBlueCoin->mPosition.x, mBlueCoin->mPosition.y,
                      mBlueCoin->mPosition.z);
}

void RedarWatermill::setModelBaseMtx() { poseOnOneAxis(*this, 0.0f, 0.0f, mRotation.z); }

// ---- Fruit switches and the launcher ------------------------------------------------------------

bool RedarSwitch::receiveMessage(HitActor* sender, std::uint32_t message) {
  // Other messages are left unhandled and change nothing.
  if (message != kMsgPress) return false;
  // TODO: port::mp::events::report_event(switch, sender, 3): the multiplayer layer's event reports
  // do not exist in the PC layer yet.
  (void)sender;
  // This switch goes down before the launcher fires, as fire raises the other one; afterwards
  // exactly one of the pair is up.
  pressDown();
  if (mLauncher != nullptr) mLauncher->fire();
  return true;
}

void RedarSwitch::pressDown() {
  if (mAnmModel != nullptr) mAnmModel->setBck(kSwitchAnim);
  // A pressed switch is taken out of hit checks and loses its collision until raise is called on
  // it.
  mHitFlags |= kHitNoCheck;
  removeCollision();
}

void RedarSwitch::raise() {
  if (mAnmModel != nullptr) {
    // The press animation is rewound before calc, so that the model is posed from its first frame
    // straight away.
    if (Z3DFramePlayer* frames = mAnmModel->getAnmFrameCtrl(kAnmBck)) frames->mFrame = 0.0f;
    mAnmModel->calc();
  }
  mHitFlags &= ~kHitNoCheck;
  updateCollisionMtx();
}

void RedarSwitchShine::afterLoad() {
  MapObjBase::afterLoad();
  const Vec origin = {0.0f, 0.0f, 0.0f};
  const Vec unit = {1.0f, 1.0f, 1.0f};
  for (const char* name : kTankFruits) {
    // A name that can't be made, or that gives something other than a ResetFruit, is skipped.
    if (auto* fruit = dynamic_cast<ResetFruit*>(makeMapObjByName(name, origin, origin, unit))) fruit->mTankFruit = 1;
  }
  mSwitchA = dynamic_cast<RedarSwitch*>(findPartner(*this, kSwitchAName, "that switch never fires"));
  mSwitchB = dynamic_cast<RedarSwitch*>(findPartner(*this, kSwitchBName, "that switch never fires"));
  for (RedarSwitch* s : {mSwitchA, mSwitchB}) {
    if (s != nullptr) s->mLauncher = this;
  }
  // 1 means that A is down and B is up, so the two lines must agree: fire relies on this to know
  // which switch to raise.
  mArmed = 1;
  if (mSwitchA != nullptr) mSwitchA->pressDown();
}

void RedarSwitchShine::fire() {
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(kEffect, &mPosition, 0, this);
  for (std::uint32_t id : kFireSounds) startMapObjSoundAt(id, mPosition);
  // From 1, with A down, pressing B gives 0 and raises A; pressing A then gives 1 and raises B.
  // The value follows the number of shots and not the sender, so a call to fire without a press
  // would break the pairing.
  mArmed = 1 - mArmed;
  if (RedarSwitch* up = mArmed == 0 ? mSwitchA : mSwitchB) up->raise();
  shootFruit();
}

// Maps 0 to 100 onto five kinds in equal bands of 20. The upper bounds are exclusive: 19.9 gives a
// coconut and 20 a papaya.
std::uint32_t RedarSwitchShine::fruitKindOf(float r) {
  if (r < 20.0f) return 0x40000390;  // coconut
  if (r < 40.0f) return 0x40000391;  // papaya
  if (r < 60.0f) return 0x40000392;  // pineapple
  if (r < 80.0f) return 0x40000393;  // durian
  return 0x40000394;                 // banana
}

void RedarSwitchShine::shootFruit() {
  if (gpItemManager == nullptr) return;
  MapObjBase* fruit = nullptr;
  // A new kind is drawn on each attempt, so a kind the manager can't supply doesn't end the shot.
  // After kAttempts failures no fruit comes out, although fire has already played its effect and
  // sounds.
  for (int i = 0; i < kAttempts && fruit == nullptr; ++i)
    fruit = gpItemManager->makeObjAppearAt(mPosition.x, mPosition.y, mPosition.z, fruitKindOf(gameRandUnit() * 100.0f),
                                           false);
  if (fruit == nullptr) return;
  // Sideways drift lies around zero: a random value of 0.75 gives 0.25. The fruit leaves downwards
  // at 20.
  const float vx = (gameRandUnit() - 0.5f) * 1.0f;
  const float vz = (gameRandUnit() - 0.5f) * 1.0f;
  fruit->mVelocity = {vx, -20.0f, vz};
  fruit->mLiveFlag &= ~static_cast<std::uint32_t>(LIVE_NO_GROUND_CHECK);
  // The camera gets a pointer to the fruit's own position rather than a fixed point, which lets it
  // follow the flight.
  mapevent::requestDemoCamera(kTankCamera, &fruit->mPosition.x);
  startSoundNoPosGated(kShotSound);
  // Camera and sound come before this test, so they also happen for an item outside the fruit
  // range; such an item just isn't given startMoving.
  if (fruit->mActorKind < kFirstFruitKind || fruit->mActorKind > kLastFruitKind) return;
  if (auto* shot = dynamic_cast<ResetFruit*>(fruit)) shot->startMoving(kFruitFrames);
}

// ---- Surfing squids -----------------------------------------------------------------------------

void SurfGesoRed::initMapObj() {
  Item::initMapObj();
  struct Tint {
    const char* name;
    std::int16_t colour[4];
  };
  static constexpr Tint kTints[] = {{"SurfGesoRed", {255, 180, 255, 255}},
                                    {"SurfGesoYellow", {255, 255, 125, 255}},
                                    {"SurfGesoGreen", {180, 255, 180, 255}}};
  for (const Tint& t : kTints) {
    if (mMapObjName != nullptr && std::strcmp(mMapObjName, t.name) == 0) std::memcpy(mColour, t.colour, sizeof mColour);
  }
  standin::surfSquidModel({this, mColour, 3, kColourRegister, kSquidAnim});
}

// ---- Makers -------------------------------------------------------------------------------------

TNameRef* makeCraneRotY(const char* name) { return new (std::nothrow) CraneRotY(name); }
TNameRef* makeCraneUpDown(const char* name) { return new (std::nothrow) CraneUpDown(name); }
TNameRef* makeCraneCargo(const char* name) { return new (std::nothrow) CraneCargo(name); }
TNameRef* makeRedarWatermill(const char* name) { return new (std::nothrow) RedarWatermill(name); }
TNameRef* makeRedarSwitch(const char* name) { return new (std::nothrow) RedarSwitch(name); }
TNameRef* makeRedarSwitchShine(const char* name) { return new (std::nothrow) RedarSwitchShine(name); }
TNameRef* makeSurfGesoRed(const char* name) { return new (std::nothrow) SurfGesoRed(name); }
