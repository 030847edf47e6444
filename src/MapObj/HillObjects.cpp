/*
 * Moves the scenery here once per pass: windmills, water wheels, bells, floating boats and a pair
 * of lamps that rise and sink against each other. Loading reads extra fields and then looks up
 * partners by scene name; a partner that isn't found stays null and the users of that link test
 * for it. Water hits and touches mostly change only a speed, and executeState later turns that
 * speed into an angle or a height, then into matrices and looping sounds. Heights are kept with
 * mYOffset included, so code that needs the model's own origin subtracts it again.
 */
#include "MapObj/HillObjects.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Camera/CubeVolume.h"
#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/HitForwarder.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Player/WaterGun.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/gxstate/VertexJiggle.h"
#include "System/NameRefGen.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DTevBlock.h"
#include "Zscene/ZSGNameRef.h"
#include "port/console/os/os.h"
#include "port/game_rand.h"
#include "port/route.h"

namespace {

constexpr float kDegToRad = 0.017453294f;

// A looping sound whose curves follow `value`, when the gate lets it pass.
void driveSound(std::uint32_t id, const Vec& at, float value, ZSISoundHandle** slot) {
  // Callers run this every pass with the same handle slot and a fresh value. With no sound system,
  // or when the gate refuses the id, the slot is left untouched.
  RSound* sound = RSound::instance();
  if (sound != nullptr && sound->passesGate(id)) startSoundWithParam(id, &at, nullptr, value, 0, 0, slot, 0, 4);
}

// Rotation about one axis by `degrees`, translation (x, y − mYOffset, z).
void rotationAt(const MapObjBase& object, char axis, float degrees, Mtx out) {
  // The offset comes off y because mPosition.y already contains it. A wheel at initial height 100
  // with an offset of 20 stores 120, and its matrix is placed at 100 again.
  const float r = degrees * kDegToRad;
  MTXMakeRotationSinCos(out, axis, std::sin(r), std::cos(r));
  out[0][3] = object.mPosition.x;
  out[1][3] = object.mPosition.y - object.mYOffset;
  out[2][3] = object.mPosition.z;
}

void setBaseMtxRotZ(MapObjBase& object) {
  if (Z3DModelInstance* model = mapObjModel(object)) rotationAt(object, 'z', object.mRotation.z, model->mBaseMatrix);
}

// The scene object of the name as a `T`; null when there is none or it is something else. A
// missing one is said once, under the object that looked for it.
template <class T>
T* findSceneObject(const MapObjBase& looker, const char* name, const char* what) {
  T* found = dynamic_cast<T*>(TNameRefFactory::searchRoot(TNameRef::hashName(name), name));
  if (found == nullptr)
    OSPrintReport("[mapobj] %s: no %s \"%s\" in the scene; it is left out\n",
                  looker.mName != nullptr ? looker.mName : "", what, name);
  return found;
}

// Derived fields are read before the base's set-up, which would make a refused object appear
// again: the refusal waits for the end of the load. True when the object was refused.
bool refuseBadFields(MapObjBase& object, const char* why) {
  // An object the base load already refused reports true without a second refusal, so callers can
  // stop on the result alone.
  if (object.mRecordRefused) return true;
  if (why == nullptr) return false;
  refuseMapObjRecord(object, why);
  return true;
}

// The top bit of the kind marks the player. LeafBoat tests another bit of the same word to choose
// its enemy bounce.
bool isPlayerKind(const HitActor& actor) { return (actor.mActorKind & 0x80000000u) != 0; }

}  // namespace

// ---- Giant windmill -------------------------------------------------------------------------------

void BigWindmill::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  if (mRecordRefused) return;
  const Vec origin = {0.0f, 0.0f, 0.0f}, one = {1.0f, 1.0f, 1.0f};
  // Blades are made only once the record is accepted, all at the origin; placeBlades moves them to
  // the rim in the first pass. A slot whose blade could not be made stays null and is skipped
  // there.
  for (MapObjBase*& blade : mBlades) {
    blade = makeMapObjByName("bigWindmillBlock", origin, origin, one);
    if (blade != nullptr) blade->appear();
  }
  if (mBlades[3] != nullptr && mBlades[3]->mAnmModel != nullptr) mBlades[3]->mAnmModel->calc();
}

void BigWindmill::executeState() {
  MapObjBase::executeState();
  // The angle has to change before the matrix and the blades are written, since both are derived
  // from mRotation.z. Doing it later would draw the blades one step behind the wheel.
  mRotation.z = wrapDegrees360(mRotation.z - kTurnPerPass);
  setBaseMtxRotZ(*this);
  driveSound(kTurnSound, mPosition, kTurnPerPass, &mLoopSound);
  placeBlades();
}

// Spreads the blades a quarter turn apart around the hub. At wheel angle 0, blade 0 sits
// kBladeReach along +x, blade 1 the same distance up, blade 2 along -x and blade 3 below.
void BigWindmill::placeBlades() {
  for (int i = 0; i < 4; ++i) {
    MapObjBase* blade = mBlades[i];
    if (blade == nullptr) continue;
    const float a = wrapDegrees360(mRotation.z + 90.0f * static_cast<float>(i)) * kDegToRad;
    const Vec at = {mPosition.x + std::cos(a) * kBladeReach, mPosition.y + std::sin(a) * kBladeReach - mYOffset,
                    mPosition.z - kBladeBack};
    // Only the translation column of the first joint is replaced. The blade keeps its own rotation
    // and so stays level while the wheel carries it round.
    if (Z3DModelInstance* model = mapObjModel(*blade); model != nullptr && model->mJointMatrices != nullptr) {
      model->mJointMatrices[0][0][3] = at.x;
      model->mJointMatrices[0][1][3] = at.y;
      model->mJointMatrices[0][2][3] = at.z;
    }
    blade->mPosition = at;
  }
}

// ---- Boss plant's root ----------------------------------------------------------------------------

void MapObjRootPakkun::initMapObj() {
  // The base set-up comes first because the jiggle needs the model. A second call reuses the
  // existing jiggle, and a failed allocation leaves it null, which entryModel checks before use.
  MapObjBase::initMapObj();
  Z3DModelInstance* model = mapObjModel(*this);
  if (model == nullptr) return;
  if (mJiggle == nullptr) mJiggle = new (std::nothrow) TVertexJiggle;
  if (mJiggle == nullptr) return;
  mJiggle->init(model);
  mJiggle->start(100.0f, 1.0f, 1.0f, 12000);
}

void MapObjRootPakkun::entryModel(TGfxContext& context) {
  TLiveActor::entryModel(context);
  if (mJiggle == nullptr || gPlayerPosition == nullptr) return;
  // Only the distance along z counts, on either side; x and y are ignored. The negated comparison
  // also stops here if the distance is not a number.
  if (!(std::fabs(gPlayerPosition->z - mPosition.z) < kPlayerReachZ)) return;
  mJiggle->update();
  // Setting the timer together with the start keeps a running jiggle from being restarted on each
  // draw, which would hold it at its first step.
  if (mTimer <= 0) {
    mJiggle->start(15.0f, 0.95f, 0.98f, kRestartPasses);
    mTimer = kRestartPasses;
  }
}

// ---- Small windmill -------------------------------------------------------------------------------

MiniWindmill::MiniWindmill(const char* name) : HideObjBase(name) {
  // Random start values keep several windmills from turning in step. A draw of 8192 gives a start
  // angle of 90 degrees, and as the second draw a lowest speed of 1.25.
  mAngle = static_cast<float>(port::game_rand()) / 32768.0f * 360.0f;
  mMinSpeed = 1.0f + static_cast<float>(port::game_rand()) / 32768.0f;
}

void MiniWindmill::initMapObj() {
  MapObjBase::initMapObj();
  if (mObjData == nullptr || mObjData->actorKind == 0) return;
  // The messenger is created and added to the group only once. A repeated set-up skips this block
  // and just places it again, so the group never holds it twice.
  if (mMessenger == nullptr) {
    // 地形オブジェメッセンジャー
    mMessenger = new (std::nothrow)
        HitForwarder("\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46\x83\x81\x83\x62\x83\x5A\x83\x93\x83\x57\x83\x83\x81\x5B");
    if (mMessenger == nullptr) return;
    mMessenger->mOwner = this;
    mMessenger->setupHit(0, 1, 0, 0.0f, 0.0f, kBladeRadius, kBladeHitHeight);
    // The messenger is tested with the windmill's group.
    if (mObjData->groupName != nullptr)
      if (auto* group = dynamic_cast<TViewObjPtrListT*>(
              TNameRefFactory::searchRoot(TNameRef::hashName(mObjData->groupName), mObjData->groupName)))
        group->append(mMessenger);
  }
  // Puts the hit volume in front of the tower, on the side the windmill faces: yaw 0 moves it
  // kBladeReach along +z, yaw 90 along +x. It is computed once here and does not follow later
  // changes of position or yaw.
  const float yaw = mRotation.y * kDegToRad;
  mMessenger->mPosition = {mPosition.x + std::sin(yaw) * kBladeReach, mPosition.y + kBladeHeight,
                           mPosition.z + std::cos(yaw) * kBladeReach};
}

bool MiniWindmill::hitByWater(HitActor* sender) {
  const Vec* at = getDropPosition(sender);
  const Vec* v = getDropVelocity(sender);
  if (at == nullptr || v == nullptr) return false;
  // A drop below the lower edge of the blade circle has struck the tower. It counts as a hit but
  // adds no speed.
  if (at->y < mPosition.y + kBladeHeight - kBladeRadius) return true;
  const Vec forward = forwardAxisOf(*this);
  // From behind: the drop flies the way the blades face.
  if (v->x * forward.x + v->y * forward.y + v->z * forward.z > 0.0f) {
    port::trace_machine("windmill refused speed %.9g drop velocity %.9g %.9g %.9g forward %.9g %.9g %.9g", mSpeed, v->x, v->y, v->z, forward.x, forward.y, forward.z);
    return false;
  }
  // Gains from several hits add up, while executeState takes a little off each pass. The item
  // therefore needs hits that come faster than the brake can undo them.
  mSpeed += kGainPerHit;
  port::trace_machine("windmill hit speed %.9g", mSpeed > kMaxSpeed ? kMaxSpeed : mSpeed);
  if (mSpeed > kMaxSpeed) {
    mSpeed = kMaxSpeed;
    const float height = mMessenger != nullptr ? mMessenger->mPosition.y : mPosition.y + kBladeHeight;
    // Whether an item was waiting is noted before releaseAt, because afterwards a cleared mArmed
    // is the only sign that it went out. Later hits at full speed come through here again, and
    // without this note they would be traced as releases too.
    const bool armed = mArmed && mItem != nullptr;
    releaseAt({mPosition.x, height + kReleaseAbove, mPosition.z});
    if (armed && !mArmed)
      port::trace_machine("windmill release at %.9g %.9g %.9g", mPosition.x, height + kReleaseAbove, mPosition.z);
  }
  return true;
}

void MiniWindmill::executeState() {
  MapObjBase::executeState();
  // The last braking step may land slightly under mMinSpeed; the next pass then sets exactly
  // mMinSpeed, and the speed stays there until water hits again.
  mSpeed = mSpeed > mMinSpeed ? mSpeed - kBrakePerPass : mMinSpeed;
  mAngle = wrapDegrees360(mAngle + mSpeed);
  port::trace_machine("windmill pass speed %.9g angle %.9g min %.9g", mSpeed, mAngle, mMinSpeed);
}

void MiniWindmill::calcExtra() {
  if (mMessenger == nullptr) return;
  RSound* sound = RSound::instance();
  // Squared distances are compared, so kHearDistanceSq must be the square of the hearing range.
  // The sound is placed at the blades, not at the foot of the tower.
  if (sound != nullptr && sound->distanceToListenerSq(&mMessenger->mPosition) < kHearDistanceSq)
    driveSound(kTurnSound, mMessenger->mPosition, mSpeed, &mLoopSound);
}

void MiniWindmill::perform(std::uint32_t passFlags, TGfxContext& context) {
  HideObjBase::perform(passFlags, context);
  // The calculation pass poses every joint from the animation; the blades are turned after it.
  if ((passFlags & 0x2) != 0 && mState != kStateDead) turnBlades();
}

// Replaces the second joint's matrix with the first joint's matrix times the spin, so the blades
// follow the tower wherever it is posed. Whatever the animation gave the second joint is dropped.
// A model with fewer than two joints is left as it is.
void MiniWindmill::turnBlades() {
  Z3DModelInstance* model = mapObjModel(*this);
  if (model == nullptr || model->mJointMatrices == nullptr || model->mModel == nullptr ||
      model->mModel->mJointCount < 2)
    return;
  Mtx spin;
  const float r = mAngle * kDegToRad;
  MTXMakeRotationSinCos(spin, 'z', std::sin(r), std::cos(r));
  MTXMultiplyMatrix(model->mJointMatrices[0], spin, model->mJointMatrices[1]);
}

// ---- Water wheel ----------------------------------------------------------------------------------

void BiaWatermill::initMapObj() {
  MapObjBase::initMapObj();
  // The match is exact, so a wheel with another object name keeps the radius from the base set-up.
  // That set-up has to run first, or it could overwrite this value.
  if (mMapObjName != nullptr &&
      (std::strcmp(mMapObjName, "BiaWatermill00") == 0 || std::strcmp(mMapObjName, "BiaWatermill01") == 0))
    mBodyRadius = kBigRadius;
}

void BiaWatermill::executeState() {
  MapObjBase::executeState();
  mRotation.z = wrapDegrees360(mRotation.z - mSpeed);
  driveSound(kTurnSound, mPosition, std::fabs(mSpeed), &mLoopSound);
}

// ---- Vertical water wheel and its bridge ----------------------------------------------------------

void BiaWatermillVertical::loadExtra(ZSPInputStream& stream) {
  float speed = 0.0f;
  mFieldsRefused = nullptr;
  // The same number becomes both current and target speed, so an untouched wheel turns steadily
  // from the start. If the read fails, both keep their previous values and the reason waits in
  // mFieldsRefused for load.
  if (readWatermillSpeed(stream, &speed, &mFieldsRefused)) mSpeed = mTargetSpeed = speed;
}

void BiaWatermillVertical::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  refuseBadFields(*this, mFieldsRefused);
}

void BiaWatermillVertical::afterLoad() {
  MapObjBase::afterLoad();
  if (mRecordRefused) return;
  // Only the exact name ending in 0 takes the first bridge; a wheel with any other name takes the
  // second. Without a bridge the wheel still turns.
  const bool first = mName != nullptr && std::strcmp(mName, "BiaWatermillVertical 0") == 0;
  mBridge = findSceneObject<MapObjBase>(*this, first ? "BiaTurnBridge 0" : "BiaTurnBridge 1", "bridge");
  mBodyRadius = kRadius;
}

bool BiaWatermillVertical::hitByWater(HitActor* sender) {
  // Water without an emitter does not turn the wheel. It only raises the flag that makes
  // updateBinder refresh the collision matrix.
  if (getDropEmitter(sender) == nullptr) {
    mWaterHit = 1;
    return false;
  }
  if (!isDropAgainstEmitter(sender)) return false;
  const Vec& v = *getDropVelocity(sender);
  const Vec& at = *getDropPosition(sender);
  Vec d = {v.x, 0.0f, v.z};
  const float length = std::sqrt(d.x * d.x + d.z * d.z);
  d.x /= length;
  d.z /= length;
  const Vec t = sideDirToXZ(*this, at.x, at.z);
  const float r = mBodyRadius;
  // The lever of the hit: nothing at the axis, the whole gain at the rim.
  const float lever = r > 0.0f ? std::fmin(distanceXZ(*this, at), r) / r : 0.0f;
  // With a radius of 300, a hit 150 from the axis gives half of kGainAtRim. Hits beyond the rim
  // count as 300, so they never give more than the full gain.
  const float gain = lever * kGainAtRim;
  // Only the sign of this product is used: it tells which way round the water pushes, not how
  // hard. The limit is tested before the gain is added, so the speed may pass kMaxSpeed by up to
  // one gain.
  if (d.x * t.x + d.z * t.z > 0.0f) {
    if (mSpeed < kMaxSpeed) mSpeed += gain;
  } else if (mSpeed > -kMaxSpeed) {
    mSpeed -= gain;
  }
  return true;
}

void BiaWatermillVertical::executeState() {
  MapObjBase::executeState();
  // Water pushes the speed away from its target and this brings it back by kSettlePerPass.
  // Clamping to the target stops the last step from crossing it, which would leave the speed
  // swinging around the target.
  if (mSpeed < mTargetSpeed) {
    mSpeed = std::fmin(mSpeed + kSettlePerPass, mTargetSpeed);
  } else if (mSpeed > mTargetSpeed) {
    mSpeed = std::fmax(mSpeed - kSettlePerPass, mTargetSpeed);
  }
  mRotation.y = wrapDegrees360(mRotation.y + mSpeed);
  driveSound(kTurnSound, mPosition, std::fabs(mSpeed), &mLoopSound);
  if (mBridge == nullptr) return;
  // The bridge adds its share of the speed to its own angle instead of scaling the wheel's angle.
  // Otherwise it would jump whenever the wheel wrapped at 360.
  mBridge->mRotation.y = wrapDegrees360(mBridge->mRotation.y + mSpeed * kBridgeShare);
  driveSound(kBridgeSound, mBridge->mPosition, std::fabs(mSpeed * kBridgeShare), &mBridgeSound);
}

void BiaWatermillVertical::updateBinder() {
  // The collision body is moved to the drawn matrix only in passes where something touches the
  // wheel or such water hit it. The flag is cleared on every call, so one hit buys one refresh.
  if (mWaterHit != 0 || mHitCount != 0) {
    Z3DModelInstance* model = mapObjModel(*this);
    if (activeBodyRegistered() && model != nullptr) mCollision->mActive->setMatrix(model->mBaseMatrix);
  }
  mWaterHit = 0;
}

// ---- Bells ----------------------------------------------------------------------------------------

void BiaBell::initMapObj() {
  MapObjBase::initMapObj();
  // The exact name decides how the wheel rings a bell. Only "BiaBell 1" has its sound on, so when
  // the wheel rings all three together the sound is started once, not three times.
  if (mName != nullptr && std::strcmp(mName, "BiaBell 0") == 0) {
    mRingAnim = 1;
    mRingSound = 0;
  } else if (mName != nullptr && std::strcmp(mName, "BiaBell 1") == 0) {
    mRingAnim = 2;
    mRingSound = 1;
  } else {
    mRingAnim = 3;
    mRingSound = 0;
  }
}

// A bell may ring when its animation has ended or stands still at rate 0. Without a frame player
// only the first test can allow it.
bool BiaBell::readyToRing() const {
  if (isAnimEnd()) return true;
  const Z3DFramePlayer* frames = mAnmModel != nullptr ? mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr;
  return frames != nullptr && frames->mRate == 0.0f;
}

void BiaBell::startRing(std::uint16_t anim) {
  startAnim(anim);
  if (mAnmModel == nullptr) return;
  // The rate is set after the animation is chosen and follows the frame rate in use. Being above
  // zero, it also makes readyToRing refuse further rings until the animation ends.
  if (Z3DFramePlayer* frames = mAnmModel->getAnmFrameCtrl(kAnmBck)) frames->mRate = getSixtiethsPerFrame();
}

void BiaBell::touchActor(HitActor* actor) {
  if (actor == nullptr || !readyToRing()) return;
  startRing(kTouchAnim);
  startMapObjSoundAt(kRingSound, mPosition);
}

// Unlike a touch, this uses the animation picked by name and may be silent. A bell still swinging
// ignores the call.
void BiaBell::ringByWheel() {
  if (!readyToRing()) return;
  startRing(mRingAnim);
  if (mRingSound != 0) startMapObjSoundAt(kRingSound, mPosition);
}

// ---- Bell water wheel -----------------------------------------------------------------------------

void BellWatermill::afterLoad() {
  BrzWeathercock::afterLoad();
  mSpinAxis = kAxisZ;
  // Gain and brake are both negative: a hit drives the speed below zero, and subtracting the brake
  // raises it towards zero. One hit from rest gives -0.02; passes without water then give -0.012,
  // -0.004 and 0. Changing the sign of just one of them would make the brake speed the wheel up.
  mSpinGain = -0.02f;
  mSpinBrake = -0.008f;
  mSpinMax = 10.0f;
  mSpinLimit = 4.0f;
  mLiftMax = 1000.0f;
  mLiftStop = 1.0f;
  mLiftPerHit = 0.15f;
  mLiftGravity = 0.1f;
  mLiftBounce = 0.5f;
  if (mRecordRefused) return;
  const char* const names[3] = {"BiaBell 0", "BiaBell 1", "BiaBell 2"};
  for (int i = 0; i < 3; ++i) mBells[i] = findSceneObject<BiaBell>(*this, names[i], "bell");
  mCoinsPending = 1;
}

bool BellWatermill::hitByWater(HitActor*) {
  mHitThisPass = 1;
  // Lift begins only once the wheel spins faster than mSpinLimit, about 200 hits from rest at 0.02
  // each if no pass brakes in between. The test comes before the gain, so the hit that crosses the
  // limit does not lift yet.
  if (std::fabs(mSpinSpeed) > mSpinLimit) mLiftSpeed += mLiftPerHit;
  mSpinSpeed += mSpinGain;
  if (mSpinSpeed > mSpinMax) mSpinSpeed = mSpinMax;
  return true;
}

void BellWatermill::executeState() {
  MapObjBase::executeState();
  if (mSpinSpeed == 0.0f && mLiftSpeed == 0.0f && mLift == 0.0f) return;
  // The visible turn is held to 4 degrees per pass in either direction. mSpinSpeed itself can go
  // beyond that, and the extra keeps the wheel lifting for longer once the water stops.
  mSpinAngle = wrapDegrees360(mSpinAngle + std::fmax(-mSpinLimit, std::fmin(mSpinSpeed, mSpinLimit)));
  driveSound(kTurnSound, mPosition, std::fabs(mSpinSpeed), &mLoopSound);
  // When less than one brake step is left, the speed is set to zero. Subtracting would carry it
  // past zero, and it would then move away from rest.
  if (std::fabs(mSpinBrake) > std::fabs(mSpinSpeed)) {
    mSpinSpeed = 0.0f;
  } else if (mHitThisPass == 0) {
    mSpinSpeed -= mSpinBrake;
  }
  stepLift();
  // At the top the bells are rung in every pass that passes the limit, and those still swinging
  // ignore it. The height is cut back to mLiftMax, while the lift speed is kept for gravity to
  // wear down.
  if (mLift > mLiftMax) {
    for (BiaBell* bell : mBells)
      if (bell != nullptr) bell->ringByWheel();
    mLift = mLiftMax;
    if (mCoinsPending != 0) payCoins();
  }
  mPosition.y = mInitialPos.y + mLift + mYOffset;
  // Cleared only after the brake and stepLift have read it, so water that hits between two passes
  // holds off both braking and gravity for one pass.
  mHitThisPass = 0;
  mRotation.y = mSpinAngle;
  setWheelMtx();
}

// Below the start height the wheel bounces, in the air without water it falls, and otherwise it
// moves by its current speed. For a bounce at lift -2 and speed -4, the fall step is undone to 2,
// the speed becomes 2 and the lift ends at 4. A speed under mLiftStop ends the bouncing at exactly
// 0.
void BellWatermill::stepLift() {
  const float g = mLiftSpeed;
  if (mLift < 0.0f) {
    if (mLiftStop > std::fabs(g)) {
      mLiftSpeed = 0.0f;
      mLift = 0.0f;
    } else {
      mLiftSpeed = -mLiftBounce * g;
      mLift = mLift - g - mLiftBounce * g;
    }
  } else if (mLift != 0.0f && mHitThisPass == 0) {
    mLiftSpeed = g - mLiftGravity;
    mLift += mLiftSpeed;
  } else {
    mLift += g;
  }
}

void BellWatermill::payCoins() {
  // The flag drops before anything can fail, so the coins are tried once per load even when there
  // is no item manager or a coin cannot be made.
  mCoinsPending = 0;
  if (gpItemManager == nullptr) return;
  for (int i = 0; i < kCoinCount; ++i) {
    Item* coin = gpItemManager->makeItemAppearedOfKind(kCoinKind);
    if (coin == nullptr) continue;
    const float a = static_cast<float>(port::game_rand()) / 32768.0f;
    const float b = static_cast<float>(port::game_rand()) / 32768.0f;
    coin->mPosition = mPosition;
    // Each coin flies off along +x at 10, upwards at 10 to 110 and sideways at -5 to 5. Two draws
    // of 16384 give 60 and 0.
    coin->mVelocity = {10.0f, 10.0f + 100.0f * b, -5.0f + 10.0f * a};
    coin->mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
  }
}

void BellWatermill::setModelBaseMtx() {
  // The shared matrix holds no scale, so the scale is handed to the model separately.
  setWheelMtx();
  if (Z3DModelInstance* model = mapObjModel(*this)) model->mScale = mScale;
}

void BellWatermill::setWheelMtx() {
  Z3DModelInstance* model = mapObjModel(*this);
  if (model == nullptr) return;
  Mtx m;
  rotationAt(*this, 'y', mRotation.y, m);
  if (mRotation.x != 0.0f) {
    Mtx x, y;
    MTXCopyMatrix(m, y);
    y[0][3] = y[1][3] = y[2][3] = 0.0f;
    const float r = mRotation.x * kDegToRad;
    MTXMakeRotationSinCos(x, 'x', std::sin(r), std::cos(r));
    // The x tilt is applied to the model first and the turn about the vertical second; swapping
    // the factors would swing the tilt axis round with the wheel. The copy has its translation
    // removed, so the position is written in again afterwards.
    MTXMultiplyMatrix(y, x, m);
    m[0][3] = mPosition.x;
    m[1][3] = mPosition.y - mYOffset;
    m[2][3] = mPosition.z;
  }
  MTXCopyMatrix(m, model->mBaseMatrix);
}

// ---- Leaf boats -----------------------------------------------------------------------------------

void LeafBoat::initMapObj() {
  MapObjBase::initMapObj();
  mBounceOther = 1.0f;
  mBounceEnemy = 0.5f;
  mWallBounce = 0.5f;
  // Besides the push from the water gun, a value other than zero here is what lets calcExtra make
  // ripples.
  mSprayPush = 0.03f;
  mDrag = 0.998f;
  mFloatGain = 1.2f;
  mSinkPerPass = 0.03f;
  mHipDropSink = 2.0f;
  mBuoyancy = 0.005f;
  mVerticalDrag = 0.98f;
}

void LeafBoat::touchActor(HitActor* actor) {
  if (actor == nullptr || isPlayerKind(*actor)) return;
  Vec d = {actor->mPosition.x - mPosition.x, 0.0f, actor->mPosition.z - mPosition.z};
  const float along = mVelocity.x * d.x + mVelocity.z * d.z;
  // A boat already moving away from the actor is left alone. Without this test, a touch lasting
  // several passes would turn it back into the actor.
  if (along < 0.0f) return;
  const float length = std::sqrt(d.x * d.x + d.z * d.z);
  if (!(length > 0.0f)) return;
  d.x /= length;
  d.z /= length;
  const float vd = mVelocity.x * d.x + mVelocity.z * d.z;
  // The factor removes the speed towards the actor and adds the bounce on top. With 4 towards it,
  // a factor of 2 leaves -4, and the enemy factor of 1.5 leaves -2.
  const float k = 1.0f + ((actor->mActorKind & 0x10000000u) != 0 ? mBounceEnemy : mBounceOther);
  mVelocity.x -= d.x * vd * k;
  mVelocity.z -= d.z * vd * k;
}

void LeafBoat::executeState() {
  MapObjBase::executeState();
  if (isPlayerPressingObj(*this)) mVelocity.y -= mHipDropSink;
  if (isPlayerOnObj(*this)) {
    mVelocity.y -= mSinkPerPass;
    const TWaterGun* gun = getPlayerWaterGun();
    if (gun != nullptr && gun->isEmitting()) {
      if (const Mtx* muzzle = gun->getMuzzleMatrix(0)) {
        // The boat is pushed against the direction in the muzzle matrix's first column, as a
        // recoil. Only the horizontal parts are used, so spraying does not lift or sink it.
        mVelocity.x -= (*muzzle)[0][0] * mSprayPush;
        mVelocity.z -= (*muzzle)[2][0] * mSprayPush;
      }
    }
  }
  if (const TCubeVolumeSet* streams = gCubeSets[kCubeStream]) {
    const std::int32_t index = streams->findCube(mPosition);
    if (const TCubeBox* box = index >= 0 ? streams->cube(index) : nullptr) {
      // The box's yaw and pitch give the direction of the current and its value the strength. A
      // steep pitch weakens the push, because the vertical part is left out.
      const float yaw = box->mRotation.y * kDegToRad, pitch = box->mRotation.x * kDegToRad;
      const float strength = static_cast<float>(box->mValue) * kStreamScale;
      mVelocity.x += std::sin(yaw) * std::cos(pitch) * strength;
      mVelocity.z += std::cos(yaw) * std::cos(pitch) * strength;
    }
  }
  // Only the height moves here. The horizontal speed is turned into a move by
  // checkGroundCollision, after walls have been tested.
  mPosition.y += mVelocity.y;
  mVelocity.x *= mDrag;
  // A spring towards the start height, then damping. A boat 10 below its rest gains 0.05, which
  // the drag of 0.98 makes 0.049, so it bobs and slowly settles.
  mVelocity.y = mVerticalDrag * (mVelocity.y + (mInitialPos.y - (mPosition.y - mYOffset)) * mBuoyancy);
  mVelocity.z *= mDrag;
}

void LeafBoat::checkGroundCollision() {
  Vec next = {mPosition.x + mVelocity.x, mPosition.y, mPosition.z + mVelocity.z};
  if (const TMap* map = TMap::current()) {
    const float keel = mPosition.y - mYOffset;
    const TCollisionTriangle* ground = nullptr;
    // Probed from the keel: the boat's own deck above it is not its ground.
    const float h = map->checkGroundIgnoreWater(next.x, keel, next.z, &ground);
    if (ground != nullptr && h > keel - kKeelClearance) {
      reflectOnPlane(*ground, 1.0f, &mVelocity);
      mVelocity.x = -mVelocity.x;
      mVelocity.z = -mVelocity.z;
    }
    const TCollisionTriangle* walls[4] = {};
    TWallCheck check;
    check.mX = next.x;
    check.mY = keel + mBodyHeight * 0.5f;
    check.mZ = next.z;
    check.mRadius = mBodyRadius;
    check.mMaxResults = 4;
    // The check only reports walls and does not move the point. The push out is done below, for
    // the one wall that is handled.
    check.mFlags = TWallCheck::kNoPush;
    check.mResults = walls;
    if (map->checkWalls(check)) {
      for (std::int32_t i = 0; i < check.mResultCount; ++i) {
        const TCollisionTriangle* wall = walls[i];
        if (wall == nullptr) continue;
        const TMapVec& n = wall->mNormal;
        // Walls the boat is already leaving are skipped. The first one it runs into is handled and
        // ends the loop, so two walls in a corner do not both cut the speed in one pass.
        if (!(mVelocity.x * n.x + mVelocity.y * n.y + mVelocity.z * n.z < 0.0f)) continue;
        reflectOnPlane(*wall, 1.0f, &mVelocity);
        mVelocity.x *= mWallBounce;
        mVelocity.z *= mWallBounce;
        // Out of the wall to the body's radius.
        const float depth = mBodyRadius - (n.x * next.x + n.y * check.mY + n.z * next.z + wall->mD);
        if (depth > 0.0f) {
          next.x += n.x * depth;
          next.z += n.z * depth;
        }
        break;
      }
    }
  }
  // The vertical part is zero because executeState has already moved the height; giving it here as
  // well would count it twice.
  mFrameMove = {next.x - mPosition.x, 0.0f, next.z - mPosition.z};
  if (gPlayerPosition != nullptr) {
    const float dx = gPlayerPosition->x - mPosition.x, dz = gPlayerPosition->z - mPosition.z;
    const float below = mPosition.y - gPlayerPosition->y;
    if (dx * dx + dz * dz < mBodyRadius * mBodyRadius && below <= kDeckDepth && below >= -kDeckDepth)
      sendPlayerMessage(this, kMsgTouch);
  }
}

void LeafBoat::calcExtra() {
  if (mSprayPush == 0.0f) return;
  // The counter also runs while the boat is slow, so ripples can appear only on every tenth call,
  // whenever it started moving.
  if (mRippleCount++ % 10 != 0) return;
  if (!(std::fabs(mVelocity.x) + std::fabs(mVelocity.z) > kRippleSpeed)) return;
  const Vec at = {mPosition.x, mPosition.y - mYOffset, mPosition.z};
  const Vec scale = {2.0f, 2.0f, 2.0f};
  for (std::uint8_t mode = 0; mode < 3; ++mode) emitWithScale(this, kRippleEffect, mode, at, scale);
  emitWithScale(this, kWakeEffect, 0, at, scale);
}

void LeafBoatRotten::loadExtra(ZSPInputStream& stream) {
  std::int32_t frames = 0;
  mFieldsRefused = nullptr;
  if (readRotTime(stream, &frames, &mFieldsRefused)) mRotTime = frames;
}

void LeafBoatRotten::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  // The colour is applied only to an object that was accepted, and after the base load has set up
  // its model.
  if (refuseBadFields(*this, mFieldsRefused)) return;
  applyColour();
}

void LeafBoatRotten::applyColour() {
  Z3DModelInstance* model = mapObjModel(*this);
  if (model == nullptr || model->mModel == nullptr || model->mModel->mMaterialCount == 0) return;
  Z3DMaterial* material = model->mModel->mMaterials[0];
  if (material == nullptr || material->mTevBlock == nullptr) return;
  material->mTevBlock->setTevColor(kColourRegister, GXColorS10{static_cast<std::int16_t>(mColour[0]),
                                                               static_cast<std::int16_t>(mColour[1]),
                                                               static_cast<std::int16_t>(mColour[2]),
                                                               static_cast<std::int16_t>(mColour[3])});
}

void LeafBoatRotten::executeState() {
  LeafBoat::executeState();
  switch (mState) {
    case kStateFloating:
      if (isPlayerOnObj(*this)) {
        // The first step onto the boat starts the countdown. Getting off does not stop it, since
        // the rotting state never looks at the player.
        mTimer = mRotTime;
        mState = kStateRotting;
      }
      break;
    case kStateRotting: {
      // A rot time of 0 rots at once, at the darkest colour.
      const float t = mRotTime > 0 ? static_cast<float>(mTimer) / static_cast<float>(mRotTime) : 0.0f;
      // The share left runs from 1 to 0, taking red and green from 255 to 100 and blue from 255 to
      // 180. Halfway they are 177, 177 and 217.
      mColour[0] = mColour[1] = static_cast<std::uint16_t>(100.0f + 155.0f * t);
      mColour[2] = static_cast<std::uint16_t>(180.0f + 75.0f * t);
      applyColour();
      if (mTimer <= 0) {
        mAlpha = 255.0f;
        mState = kStateFading;
      }
      break;
    }
    case kStateFading:
      mAlpha -= kFadePerPass;
      // The float may drop below zero on the last step, so it is clamped first: converting a
      // negative float to an unsigned type is undefined.
      mColour[3] = static_cast<std::uint16_t>(std::fmax(mAlpha, 0.0f));
      applyColour();
      // The boat stops carrying the player before it is fully invisible. The flag keeps the
      // collision from being removed again in the passes that follow.
      if (mAlpha < kSolidAlpha && !mCollisionGone) {
        removeCollision();
        mCollisionGone = true;
      }
      if (mAlpha <= 0.0f) {
        // Fully faded, the boat returns to its start and appears again. The flag and the colours
        // must be reset too, or the next fade would keep its collision and the new boat would
        // start out transparent.
        mScale = {1.0f, 1.0f, 1.0f};
        resetToInitial();
        makeObjAppeared();
        mCollisionGone = false;
        for (std::uint16_t& c : mColour) c = 255;
        applyColour();
        mState = kStateFloating;
      }
      break;
    default:
      break;
  }
}

// ---- Lamp seesaw ----------------------------------------------------------------------------------

void LampSeesawBase::loadExtra(ZSPInputStream& stream) {
  SeesawFields fields;
  mFieldsRefused = nullptr;
  if (!readSeesawFields(stream, &fields, &mFieldsRefused)) return;
  mDepth = fields.depth;
  mPushStrength = fields.pushStrength;
}

void LampSeesawBase::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  if (refuseBadFields(*this, mFieldsRefused)) return;
  // The floor is measured from the start height, which is known only after the base load.
  // moveWithin uses one such floor for each lamp.
  mLowestY = mInitialPos.y - mDepth;
}

void LampSeesaw::touchActor(HitActor* actor) {
  if (actor == nullptr || !isPlayerKind(*actor) || !isPlayerOnObj(*this)) return;
  // The speed of the pair is kept by the main lamp alone. The negative push raises that lamp,
  // which makes this one sink under the player.
  if (mPartner != nullptr) mPartner->push(-mPushStrength);
}

void LampSeesawMain::afterLoad() {
  MapObjBase::afterLoad();
  if (mRecordRefused) return;
  const std::size_t length = mName != nullptr ? std::strlen(mName) : 0;
  // The copy below reads a fixed range of the name, so the name must reach to its end.
  if (length < kPartnerSuffixAt + kPartnerSuffixBytes) {
    OSPrintReport("[mapobj] %s: the name is too short to name its partner lamp; the lamp moves alone\n",
                  mName != nullptr ? mName : "");
    return;
  }
  // ランプシーソーＢ, then the main lamp's two characters after its first eight.
  char partner[] = "\x83\x89\x83\x93\x83\x76\x83\x56\x81\x5B\x83\x5C\x81\x5B\x82\x61....";
  std::memcpy(partner + kPartnerSuffixAt, mName + kPartnerSuffixAt, kPartnerSuffixBytes);
  mPartner = findSceneObject<LampSeesaw>(*this, partner, "partner lamp");
  // The link is set both ways: the main lamp moves its partner, and the partner passes the
  // player's weight back.
  if (mPartner != nullptr) mPartner->mPartner = this;
}

void LampSeesawMain::push(float amount) {
  mState = kStateMoving;
  mSpeed -= amount;
}

void LampSeesawMain::touchActor(HitActor* actor) {
  if (actor == nullptr || !isPlayerKind(*actor) || !isPlayerOnObj(*this)) return;
  push(mPushStrength);
}

float LampSeesawMain::moveWithin(float v, bool stopWhenSlow) {
  // Both floors are tested before either lamp moves, so the two always move by equal and opposite
  // amounts. The partner's floor is also what limits how high this lamp can rise. At a limit
  // neither moves, and the speed comes back reversed and scaled by mBounce, or as zero if it was
  // slow and may stop.
  const bool atLimit = mPosition.y + v < mLowestY ||
                       (mPartner != nullptr && mPartner->mPosition.y - v < mPartner->mLowestY);
  if (atLimit) return stopWhenSlow && std::fabs(v) < mStopSpeed ? 0.0f : v * -mBounce;
  mPosition.y += v;
  if (mPartner != nullptr) mPartner->mPosition.y -= v;
  return v;
}

void LampSeesawMain::executeState() {
  MapObjBase::executeState();
  if (mState == kStateMoving) {
    mSpeed = moveWithin(mSpeed, true) * mDamping;
    if (std::fabs(mSpeed) < mStopSpeed) mState = kStateSettling;
  } else if (mState == kStateSettling) {
    // Damping alone would stop the lamps away from their rest height, so they creep on at exactly
    // mStopSpeed in the direction they had. A lamp creeping away from rest turns at a limit and
    // comes back. It stops once it is within one step of rest, which a creep of that size cannot
    // jump over.
    mSpeed = mSpeed < 0.0f ? -mStopSpeed : mStopSpeed;
    mSpeed = moveWithin(mSpeed, false) * mDamping;
    if (std::fabs(mSpeed) <= mStopSpeed && std::fabs(mPosition.y - (mInitialPos.y + mYOffset)) <= mStopSpeed) {
      mSpeed = 0.0f;
      mState = kStateRest;
    }
  }
}

// ---- Factories ------------------------------------------------------------------------------------

TNameRef* makeBigWindmill(const char* defaultName) { return new (std::nothrow) BigWindmill(defaultName); }
// These makers return null when memory runs out instead of throwing, so the result has to be
// checked before use.
TNameRef* makeMapObjRootPakkun(const char* defaultName) { return new (std::nothrow) MapObjRootPakkun(defaultName); }
TNameRef* makeMiniWindmill(const char* defaultName) { return new (std::nothrow) MiniWindmill(defaultName); }
TNameRef* makeBiaWatermill(const char* defaultName) { return new (std::nothrow) BiaWatermill(defaultName); }
TNameRef* makeBiaWatermillVertical(const char* defaultName) {
  return new (std::nothrow) BiaWatermillVertical(defaultName);
}
TNameRef* makeBiaBell(const char* defaultName) { return new (std::nothrow) BiaBell(defaultName); }
TNameRef* makeBellWatermill(const char* defaultName) { return new (std::nothrow) BellWatermill(defaultName); }
TNameRef* makeLeafBoat(const char* defaultName) { return new (std::nothrow) LeafBoat(defaultName); }
TNameRef* makeLeafBoatRotten(const char* defaultName) { return new (std::nothrow) LeafBoatRotten(defaultName); }
TNameRef* makeLampSeesawMain(const char* defaultName) { return new (std::nothrow) LampSeesawMain(defaultName); }
TNameRef* makeLampSeesaw(const char* defaultName) { return new (std::nothrow) LampSeesaw(defaultName); }
