/*
 * Drives machines made of spinning panels, each with an angle and a speed. A subclass's initMapObj
 * sizes the arrays through initPanels, kickFrom adds speed, and control steps the panels with
 * stepPanel and checks for the winning position. While the model is calculated, a joint callback
 * turns each panel's joint by its angle. The callback receives no owner, so it finds one in the
 * static sCalcPanelObj; setPanelBaseMtx sets that and must run for an object before its joints are
 * calculated and before another object takes the slot.
 */
#include "MapObj/RotatingPanel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/GenericEnemy.h"
#include "Enemy/Telesa.h"
#include "Map/CollisionBody.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjUtil.h"
#include "Sound/Bgm.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "StandIn/StandIns.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zutil/ZTLNameTable.h"
#include "port/console/os/os.h"
#include "port/region.h"
#include "port/route.h"

namespace rotating_panel {
namespace {

// テレサマネージャー: the ghosts one of the machine's results calls up.
constexpr char kGhostManager[] = "\x83\x65\x83\x8C\x83\x54\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
// Listed so that entry i belongs to drum i: drum 0 lights _NEON_C.
constexpr const char* kNeonMaterials[3] = {"_NEON_C", "_NEON_B", "_NEON_A"};
constexpr std::uint32_t kNeonRegister = 1;
constexpr char kClosetDoorFile[] = "/scene/mapObj/Closet.col";

bool japanese() { return port::game_behaviour() == port::kBehaviourJapan; }

// Folds at most one turn, so it needs an angle above -360 and no higher than 720. Results lie in
// (0, 360]: 365 gives 5, -5 gives 355, and both 0 and 360 come out as 360.
float wrapAngle(float a) {
  if (a >= 360.0f) a -= 360.0f;
  if (a <= 0.0f) a += 360.0f;
  return a;
}

// The integer part of |angle| is a multiple of the step (a non-number never is).
bool onFace(float angle, float step) {
  // Truncation makes each face a window one degree wide: with a step of 90, 90.7 is on a face and
  // 89.9 is not. A panel must move no faster than 1 degree a call to be sure of landing in it.
  const float a = std::fabs(angle);
  if (!(a < 2147483648.0f)) return false;
  const std::int32_t whole = static_cast<std::int32_t>(a);
  const std::int32_t s = static_cast<std::int32_t>(step);
  return s > 0 && whole % s == 0;
}

// (x, y, z) turned about Y by `degrees`.
Vec turnY(const Vec& v, float degrees) {
  const float r = degrees * 0.017453292f;
  const float s = std::sin(r), c = std::cos(r);
  return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

void soundNoPos(std::uint32_t id) { startSoundNoPosGated(id); }

void soundWithSpeed(std::uint32_t id, const Vec& at, float speed) {
  RSound* sound = RSound::instance();
  if (sound != nullptr && sound->passesGate(id)) startSoundWithParam(id, &at, nullptr, std::fabs(speed), 0, 0, nullptr, 0, 4);
}

}  // namespace
}  // namespace rotating_panel

using namespace rotating_panel;

// ---- The family ---------------------------------------------------------------------------------

RotatingPanelObj* RotatingPanelObj::sCalcPanelObj = nullptr;

RotatingPanelObj::RotatingPanelObj(const char* name) : MapObjBase(name) { sCalcPanelObj = nullptr; }

RotatingPanelObj::~RotatingPanelObj() {
  // Otherwise the joint callback could reach a destroyed object.
  if (sCalcPanelObj == this) sCalcPanelObj = nullptr;
  delete[] mSpeed;
  delete[] mAngle;
}

void RotatingPanelObj::initPanels(const Constants& c, const float* initialAngles) {
  mCount = c.count;
  mBodyOffset = c.bodyOffset;
  mKick = c.kick;
  mMaxSpeed = c.maxSpeed;
  mBrake = c.brake;
  mSlowSpeed = c.slowSpeed;
  mBaseY = mPosition.y;
  delete[] mSpeed;
  delete[] mAngle;
  mSpeed = new (std::nothrow) float[static_cast<std::size_t>(mCount)]();
  mAngle = new (std::nothrow) float[static_cast<std::size_t>(mCount)]();
  // Either both arrays exist or neither does; a count of 0 then keeps the loops and angle getters
  // off the null pointers.
  if (mSpeed == nullptr || mAngle == nullptr) {
    delete[] mSpeed;
    delete[] mAngle;
    mSpeed = mAngle = nullptr;
    mCount = 0;
  }
  for (std::int32_t i = 0; i < mCount; ++i) mAngle[i] = initialAngles[i];
  MapObjBase::initMapObj();
  if (mAnmModel == nullptr) return;
  // Joint 0 gets no callback here: panel i belongs to joint i + 1.
  for (std::int32_t j = 1; j <= mCount; ++j) mAnmModel->setJointCallback(static_cast<std::uint16_t>(j), &calcPanelJoint);
}

void RotatingPanelObj::setPanelBaseMtx(float y) {
  sCalcPanelObj = this;
  Z3DModelInstance* model = mapObjModel(*this);
  if (model == nullptr) return;
  makeRotTransMtx(model->mBaseMatrix, mPosition.x, y, mPosition.z, degToAngle16(mRotation.x), degToAngle16(mRotation.y),
                  degToAngle16(mRotation.z));
  model->mScale = mScale;
}

// Advances one panel. Above mSlowSpeed it only brakes; at or below it the panel creeps at constant
// speed until it meets a face. With a brake of 0.25 and a slow speed of 0.5, a speed of 0.75 moves
// the panel by 0.75, falls to 0.5 and stays there until the stop. A held panel neither brakes nor
// stops. The angle is not snapped: a stop may leave 90.3, which callers needing an exact face must
// round.
RotatingPanelObj::PanelStep RotatingPanelObj::stepPanel(std::int32_t i, float step, bool held, bool* wrapped) {
  if (wrapped != nullptr) *wrapped = false;
  float& speed = mSpeed[i];
  float& angle = mAngle[i];
  if (speed == 0.0f) return PanelStep::kStill;
  angle += speed;
  const float before = angle;
  if (std::fabs(speed) > mSlowSpeed) {
    if (!held) speed = speed > 0.0f ? speed - mBrake : speed + mBrake;
    angle = wrapAngle(angle);
    if (wrapped != nullptr) *wrapped = angle != before;
    return PanelStep::kMoved;
  }
  angle = wrapAngle(angle);
  if (wrapped != nullptr) *wrapped = angle != before;
  if (held || !onFace(angle, step)) return PanelStep::kMoved;
  speed = 0.0f;
  return PanelStep::kStopped;
}

void RotatingPanelObj::kickPanel(std::int32_t i, float kick) {
  mSpeed[i] += kick;
  // The capped speed takes its sign from mKickDir, so callers set that first. With a cap of 10, 9
  // + 2 becomes 10.
  if (std::fabs(mSpeed[i]) > mMaxSpeed) mSpeed[i] = mMaxSpeed * static_cast<float>(mKickDir);
}

void RotatingPanelObj::calcPanelJoint(Z3DNode* node, std::int32_t pass) {
  RotatingPanelObj* self = sCalcPanelObj;
  if (pass != 0 || self == nullptr || node == nullptr) return;
  const std::int32_t joint = static_cast<Z3DJoint*>(node)->mIndex;
  const std::int32_t panel = joint - 1;
  if (panel < 0 || panel >= self->mCount) return;
  Mtx turn;
  makeRotMtxDeg(turn, self->getPanelRotX(panel), self->getPanelRotY(panel), self->getPanelRotZ(panel));
  Mtx scale;
  MTXMakeScale(scale, self->mScale.x, self->mScale.y, self->mScale.z);
  Z3DModelInstance* model = mapObjModel(*self);
  if (model != nullptr && model->mJointMatrices != nullptr && model->mModel != nullptr &&
      joint < model->mModel->mJointCount) {
    MTXMultiplyMatrix(model->mJointMatrices[joint], turn, model->mJointMatrices[joint]);
    MTXMultiplyMatrix(model->mJointMatrices[joint], scale, model->mJointMatrices[joint]);
  }
  // The running matrix gets the same turn and scale as the stored joint matrix, so whatever is
  // calculated from it next follows the panel. It is updated even when the model has no matrix for
  // this joint.
  MTXMultiplyMatrix(gZ3DCalcState.mMatrix, turn, gZ3DCalcState.mMatrix);
  MTXMultiplyMatrix(gZ3DCalcState.mMatrix, scale, gZ3DCalcState.mMatrix);
}

// ---- Slot drum ----------------------------------------------------------------------------------

void SlotDrum::initMapObj() {
  // Three different faces, none of them 0, so the machine does not start in its winning position.
  static constexpr float kAngles[3] = {90.0f, 180.0f, 270.0f};
  initPanels({3, 400.0f, 2.0f, 10.0f, 0.1f, 0.5f}, kAngles);
  mFaceStep = kFaceStep;
  mPanelW = mDamageRadius / 3.0f;
  mPanelH = mDamageHeight;
  initNeon();
}

void SlotDrum::initNeon() {
  for (GXColorS10& c : mNeon) c = kNeonDim;
  Z3DModelInstance* model = mapObjModel(*this);
  if (model == nullptr || model->mModel == nullptr || model->mModel->mMaterialNames == nullptr) return;
  for (int i = 0; i < 3; ++i) {
    const std::int32_t m = model->mModel->mMaterialNames->indexOf(kNeonMaterials[i]);
    if (m >= 0) setMatTevColorCB(model, static_cast<std::uint32_t>(m), kNeonRegister, &mNeon[i]);
  }
}

// Undoes the lift moveBody gives mPosition.y: with a base of 100 and an offset of 400, the body is
// at 500 and the model at 100.
void SlotDrum::setModelBaseMtx() { setPanelBaseMtx(mPosition.y - mBodyOffset); }

float SlotDrum::getPanelRotX(std::int32_t index) const {
  return index >= 0 && index < mCount ? mAngle[index] : 0.0f;
}

// Each boundary lies one degree below the quarter turn, so an angle that rounding left just under
// 90 still counts as face 1.
std::int32_t SlotDrum::faceOf(float angle) {
  if (angle < 89.0f) return 0;
  if (angle < 179.0f) return 1;
  if (angle < 269.0f) return 2;
  return 3;
}

void SlotDrum::moveBody() {
  MapObjBase::control();
  mPosition.y = mBaseY + mBodyOffset;
}

void SlotDrum::control() {
  moveBody();
  stepDrums();
}

void SlotDrum::accumulateTick(std::int32_t i) {
  mTickAcc[i] += std::fabs(mSpeed[i]);
  const float step = static_cast<float>(mFaceStep);
  // With a step of 90, the Japanese behaviour clicks after more than 4 degrees and the others at
  // 90. The reset below drops any excess.
  const bool tick = japanese() ? mTickAcc[i] > 360.0f / step : mTickAcc[i] >= step;
  if (!tick) return;
  startMapObjSoundAt(kTickSounds[i], mPosition);
  mTickAcc[i] = 0.0f;
}

void SlotDrum::tickOnStop(std::int32_t i) {
  if (japanese() || mTickAcc[i] == 0.0f) return;
  startMapObjSoundAt(kTickSounds[i], mPosition);
  mTickAcc[i] = 0.0f;
}

void SlotDrum::setNeon(std::int32_t i) {
  if (mAngle[i] < static_cast<float>(mFaceStep)) {
    mNeon[i] = kNeonLit;
    startMapObjSoundAt(kFaceZeroSound, mPosition);
  } else {
    mNeon[i] = kNeonDim;
  }
}

void SlotDrum::stepDrums() {
  const float step = static_cast<float>(mFaceStep);
  for (std::int32_t i = 0; i < mCount && i < 3; ++i) {
    // Counted before stepPanel, which may zero the speed being added.
    if (mSpeed[i] != 0.0f) accumulateTick(i);
    const PanelStep moved = stepPanel(i, step, false);
    if (moved == PanelStep::kMoved) port::trace_machine("drum %d spin angle %.9g speed %.9g", i, mAngle[i], mSpeed[i]);
    if (moved != PanelStep::kStopped) continue;
    tickOnStop(i);
    setNeon(i);
    port::trace_machine("drum %d stop angle %.9g face %d neon %d %d %d", i, mAngle[i], faceOf(mAngle[i]), mNeon[i].r,
                        mNeon[i].g, mNeon[i].b);
    if (mAngle[i] >= step) continue;
    for (std::int32_t k = 0; k < mCount; ++k) {
      if (k == i) continue;
      // A drum at exactly 360 also counts as showing face 0, since wrapAngle yields 360 for a full
      // turn.
      if (mSpeed[k] != 0.0f || (mAngle[k] >= step && mAngle[k] < 360.0f)) return;
    }
    RSBgm::startBGM(kClearMusic);
    mCleared = 1;
    port::trace_machine("slot cleared");
  }
}

// Splits the machine along z at 0.6 panel widths either side of its centre: with a width of 100,
// -70 is one end drum, 0 the middle one and 70 the other end. A negative Y rotation swaps the
// ends.
std::int32_t SlotDrum::drumAt(float playerZ) const {
  const float c = 0.6f * mPanelW;
  const bool forward = mRotation.y >= 0.0f;
  if (playerZ < mPosition.z - c) return forward ? 2 : 0;
  if (playerZ > mPosition.z + c) return forward ? 0 : 2;
  return 1;
}

bool SlotDrum::kickFrom(const HitActor& player) {
  if (mCleared != 0) return true;
  if (mCount < 3) return false;
  if (!(std::fabs(mPosition.x - player.mPosition.x) < 150.0f)) return false;
  mKickDir = 1;
  const std::int32_t drum = drumAt(player.mPosition.z);
  kickPanel(drum, mKick);
  port::trace_machine("drum %d kick speed %.9g player z %.9g machine z %.9g", drum, mSpeed[drum], player.mPosition.z,
                      mPosition.z);
  return true;
}

// ---- Item slot drum -----------------------------------------------------------------------------

ItemSlotDrum::ItemSlotDrum(const char* name) : SlotDrum(name) {}

void ItemSlotDrum::afterLoad() {
  SlotDrum::afterLoad();
  for (int n = 0; n < 6; ++n) makeMapObjByName("coin", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
}

bool ItemSlotDrum::kickFrom(const HitActor&) {
  if (mCleared != 0 || mIdle == 0 || mCount < 3) return true;
  // control counts up from here and acts above 160, so a start of 100 gives 61 calls of free spin
  // and 149 gives 12.
  mAutoStopTimer = 100 + static_cast<std::int32_t>(gameRandUnit() * 50.0f);
  for (int i = 0; i < 3; ++i) {
    // Held drums neither brake nor stop, so each keeps the speed drawn below until control
    // releases it.
    mHold[i] = 1;
    mStopReq[i] = 0;
    mSpeed[i] = (gameRandUnit() * 0.3f + 0.5f) * mMaxSpeed;
  }
  mIdle = 0;
  return true;
}

// Plays stepPanel forward on copies, as if the drum were released now. The order of adding,
// braking, wrapping and testing must match stepPanel, and the rounding must match control, or the
// drum would stop on another face than the one predicted.
std::int32_t ItemSlotDrum::predictStopFace(std::int32_t i) const {
  const float step = static_cast<float>(mFaceStep);
  float angle = mAngle[i];
  float speed = mSpeed[i];
  // Every behaviour stops after the same number of rounds: a speed that never reaches a face
  // (0, or one the brake cannot bring down) would otherwise loop for ever.
  for (std::int32_t round = 0; round < kPredictRounds; ++round) {
    if (speed == 0.0f) break;
    angle += speed;
    if (std::fabs(speed) > mSlowSpeed) {
      speed = speed > 0.0f ? speed - mBrake : speed + mBrake;
      angle = wrapAngle(angle);
      continue;
    }
    angle = wrapAngle(angle);
    if (onFace(angle, step)) return faceOf(std::floor(angle / step) * step);
  }
  static bool logged = false;
  if (!logged) {
    logged = true;
    OSPrintReport("[port] slot machine %s: drum %d (angle %.3f, speed %.3f) reaches no face in %d rounds\n",
                  mName != nullptr ? mName : "(none)", static_cast<int>(i), static_cast<double>(mAngle[i]),
                  static_cast<double>(mSpeed[i]), static_cast<int>(kPredictRounds));
  }
  return faceOf(angle);
}

void ItemSlotDrum::control() {
  moveBody();
  if (mCount < 3) return;
  if (mAutoStopTimer > 0 && ++mAutoStopTimer > 160) {
    mAutoStopTimer = 0;
    // A draw of 0.3 asks drum 0 to stop first and 0.7 asks drum 1.
    mStopReq[static_cast<std::int32_t>(gameRandUnit() * 2.0f)] = 1;
    const float r = gameRandUnit() * 100.0f;
    // Luck grows by 2 a play and, once above 10, acts as the percent chance of aiming for face 0:
    // at 20, a draw of 15 aims for it and 25 falls through to face 2.
    if (mLuck > 10.0f && mLuck > r) mTargetFace = 0;
    else if (r < 30.0f) mTargetFace = 2;
    else if (r < 60.0f) mTargetFace = 3;
    else mTargetFace = 1;
    mLuck += 2.0f;
  }
  for (int i = 0; i < 3; ++i) {
    // A request waits until braking now would end on the target face; only then is the hold
    // dropped. This must come before the stepping below, since the prediction starts from the
    // angle and speed that step will use.
    if (mStopReq[i] != 0 && predictStopFace(i) == mTargetFace) mStopReq[i] = mHold[i] = 0;
  }
  const float step = static_cast<float>(mFaceStep);
  for (int i = 0; i < 3; ++i) {
    if (stepPanel(i, step, mHold[i] != 0) != PanelStep::kStopped) continue;
    // Rounds the stop down to its face, 180.4 to 180, so no leftover carries into the next game.
    mAngle[i] = std::floor(mAngle[i] / step) * step;
    startMapObjSoundAt(kStopSound, mPosition);
    if (mSpeed[0] == 0.0f && mSpeed[1] == 0.0f && mSpeed[2] == 0.0f) {
      mIdle = 1;
      evaluate();
    }
    // Each stop draws again for the drums still held: about nine times in ten they are asked to
    // match the target face, otherwise they are released at once to land where they may.
    for (int k = 0; k < 3; ++k) {
      if (k == i || mHold[k] == 0) continue;
      if (gameRandUnit() <= 0.9f) mStopReq[k] = 1;
      else mHold[k] = 0;
    }
    setNeon(i);
  }
}

void ItemSlotDrum::setModelBaseMtx() {
  SlotDrum::setModelBaseMtx();
  if (mCount >= 3 && (mSpeed[0] != 0.0f || mSpeed[1] != 0.0f || mSpeed[2] != 0.0f))
    startMapObjSoundAt(kSpinSound, mPosition);
}

void ItemSlotDrum::evaluate() {
  // Called once all three drums are still. Three alike give a result: face 0 the music and the end
  // of play, 1 a ghost, 2 three coins, 3 one coin.
  const std::int32_t f0 = faceOf(mAngle[0]), f1 = faceOf(mAngle[1]), f2 = faceOf(mAngle[2]);
  if (f0 != f1 || f1 != f2) {
    startMapObjSoundAt(kLoseSound, mPosition);
    return;
  }
  switch (f0) {
    case 0:
      RSBgm::startBGM(kClearMusic);
      mCleared = 1;
      break;
    case 1: {
      TGenericEnemy* ghost =
          gConductor != nullptr ? gConductor->makeOneEnemyAppear(mPosition, kGhostManager, 1) : nullptr;
      if (ghost == nullptr) break;
      const Vec o = turnY({0.0f, -350.0f, 300.0f}, mRotation.y);
      ghost->mPosition = {ghost->mPosition.x + o.x, ghost->mPosition.y + o.y, ghost->mPosition.z + o.z};
      if (auto* telesa = dynamic_cast<Telesa*>(ghost)) telesa->appearFromObject(this);
      break;
    }
    case 2:
      payCoins(3);
      break;
    default:
      payCoins(1);
      break;
  }
}

void ItemSlotDrum::payCoins(std::int32_t count) {
  if (gpItemManager == nullptr) return;
  // Three coins fan out at -20, 0 and +20 degrees from the machine's rotation; a single one goes
  // straight ahead.
  const float v = count == 3 ? 20.0f : 0.0f;
  for (std::int32_t n = 0; n < count; ++n) {
    const float a = mRotation.y - v + static_cast<float>(n) * v;
    const Vec o = turnY({0.0f, -350.0f, 200.0f}, a);
    Item* coin = gpItemManager->makeItemAppearAt(mPosition.x + o.x, mPosition.y, mPosition.z + o.z, kCoinKind, false);
    if (coin == nullptr) continue;
    coin->mPosition = {coin->mPosition.x + o.x, coin->mPosition.y + o.y, coin->mPosition.z + o.z};
    // The 350 drop counts in the length of about 403, so the horizontal speed comes to about 6
    // rather than 12.
    const float length = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
    const Vec d = {o.x / length, o.y / length, o.z / length};
    coin->mVelocity = {12.0f * d.x, 5.0f + 5.0f * gameRandUnit(), 12.0f * d.z};
    coin->mLiveFlag &= ~0x10u;
  }
}

// ---- Panel gate ---------------------------------------------------------------------------------

void CasinoPanelGate::initMapObj() {
  static constexpr float kAngles[16] = {};
  initPanels({16, 410.0f, 4.0f, 15.0f, 0.2f, 1.0f}, kAngles);
}

void CasinoPanelGate::setModelBaseMtx() {
  setPanelBaseMtx(mPosition.y + mBodyOffset);
  mPanelW = mDamageRadius * 0.25f;
  mPanelH = mDamageHeight * 0.25f;
}

float CasinoPanelGate::getPanelRotX(std::int32_t index) const {
  return index >= 0 && index < mCount ? mAngle[index] : 0.0f;
}

// Numbers a 4 by 4 grid from the bottom row up. With tiles 100 high and 50 wide, a hit 260 above
// mPosition.y and 20 below mPosition.x is in row 2, column 1, so tile 9. The sign tells the half:
// 260 is over the row's middle at 250, giving 1; 240 would give -1. Outer rows and columns take
// everything beyond the grid.
std::int32_t CasinoPanelGate::tileAt(float x, float y, std::int16_t* sign) const {
  const float h = mPanelH, b = mPosition.y;
  std::int32_t row;
  float reference;
  if (y > b + 3.0f * h) row = 3, reference = 3.5f * h;
  else if (y > b + 2.0f * h) row = 2, reference = 2.5f * h;
  else if (y > b + h) row = 1, reference = 1.5f * h;
  else row = 0, reference = 0.5f * h;
  const float w = mPanelW;
  std::int32_t column;
  if (x < mPosition.x - w) column = 0;
  else if (x < mPosition.x) column = 1;
  else if (x > mPosition.x + w) column = 3;
  else column = 2;
  *sign = y < b + reference ? -1 : 1;
  return row * 4 + column;
}

bool CasinoPanelGate::kickFrom(const HitActor& player) {
  if (mOpen != 0) return true;
  if (!(std::fabs(mPosition.z - player.mPosition.z) < 50.0f) || mCount < 16) return false;
  std::int16_t sign = 1;
  const std::int32_t tile = tileAt(player.mPosition.x, player.mPosition.y, &sign);
  mKickDir = sign;
  kickPanel(tile, static_cast<float>(sign) * mKick);
  return true;
}

void CasinoPanelGate::control() {
  MapObjBase::control();
  mPosition.y = mBaseY - mBodyOffset;
  if (mOpen != 0) {
    const Z3DFramePlayer* frames = mAnmModel != nullptr ? mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr;
    if (frames == nullptr) return;
    const float end = static_cast<float>(frames->mEnd);
    // With an end of 60, the turning sound is requested below frame 52 and the end sound once past
    // frame 58.
    if (frames->mFrame < end - 8.0f) soundNoPos(kTurnSound);
    if (frames->mFrame > end - 2.0f && mEndSoundDone == 0) {
      soundNoPos(kEndSound);
      mEndSoundDone = 1;
    }
    return;
  }
  bool allUp = true;
  for (std::int32_t i = 0; i < mCount; ++i) {
    bool wrapped = false;
    const PanelStep s = stepPanel(i, 180.0f, false, &wrapped);
    if (wrapped) soundWithSpeed(kWrapSound, mPosition, mSpeed[i]);
    // Snapped before the test below, so that a stop at 360 counts as 0 and not as turned over.
    if (s == PanelStep::kStopped) mAngle[i] = mAngle[i] < 180.0f || mAngle[i] >= 360.0f ? 0.0f : 180.0f;
    if (s == PanelStep::kMoved || mSpeed[i] != 0.0f || mAngle[i] < 180.0f) allUp = false;
  }
  // allUp stays true when there are no panels, so the count test keeps a gate whose arrays could
  // not be allocated from opening by itself.
  if (allUp && mCount > 0) open();
}

void CasinoPanelGate::open() {
  mOpen = 1;
  if (mAnmModel != nullptr) mAnmModel->setBck("pazul");
  RSBgm::startBGM(kOpenMusic);
  startMapObjSoundAt(kOpenSound, mPosition);
  removeCollision();
}

// ---- Closet -------------------------------------------------------------------------------------

Closet::~Closet() { delete mDoorCollision; }

void Closet::initMapObj() {
  // Doors start at 180 and the closet opens once all rest below it, the reverse of the gate.
  static constexpr float kAngles[4] = {180.0f, 180.0f, 180.0f, 180.0f};
  initPanels({4, 0.0f, 2.5f, 8.0f, 0.1f, 0.5f}, kAngles);
  mPanelW = mDamageRadius / 4.0f;
  mPanelH = mDamageHeight;
  if (mDoorCollision == nullptr) {
    mDoorCollision = new (std::nothrow) TDynamicCollisionBody();
    if (mDoorCollision != nullptr) {
      mDoorCollision->initFromFile(kClosetDoorFile, 0, this);
      mDoorCollision->enter();
    }
  }
  if (mDoorCollision != nullptr) {
    Mtx m;
    makeSRTMtx(m, mPosition.x, mPosition.y, mPosition.z, mRotation.x, mRotation.y, mRotation.z, mScale.x, mScale.y,
               mScale.z);
    mDoorCollision->setMatrix(m);
  }
  createAnmSound();
}

void Closet::setModelBaseMtx() { setPanelBaseMtx(mPosition.y + mBodyOffset); }

float Closet::getPanelRotY(std::int32_t index) const { return index >= 0 && index < mCount ? mAngle[index] : 0.0f; }

// The outer boundaries lie 1.1 panel widths from the centre: with a width of 100, -150 is door 0
// and -50 is door 1. A negative Y rotation counts from the other end, giving 3 and 2.
std::int32_t Closet::doorAt(float playerZ) const {
  const float c = 1.1f * mPanelW, z = mPosition.z;
  std::int32_t door;
  if (playerZ < z - c) door = 0;
  else if (playerZ < z) door = 1;
  else if (playerZ < z + c) door = 2;
  else door = 3;
  return mRotation.y < 0.0f ? 3 - door : door;
}

bool Closet::kickFrom(const HitActor& player) {
  if (mOpen != 0 || !(std::fabs(mPosition.x - player.mPosition.x) < 50.0f) || mCount < 4) return false;
  mKickDir = 1;
  kickPanel(doorAt(player.mPosition.z), mKick);
  return true;
}

void Closet::control() {
  MapObjBase::control();
  if (mDoorCollision != nullptr && !mDoorsGone) mDoorCollision->enterWhereItStands();
  if (mOpen != 0) {
    if (mOpenDelay < kOpenDelay) {
      // The equality starts the animation once, on the call that completes the delay. The door
      // collision stays until that animation ends, and mDoorsGone then stops it being entered
      // again above.
      if (++mOpenDelay == kOpenDelay && mAnmModel != nullptr) {
        mAnmModel->setBck("closetopen");
        setAnmSound("/scene/mapObj/closetopen.bas");
        mDoorsPlaying = true;
      }
      return;
    }
    if (mDoorsPlaying && mAnmModel != nullptr && mAnmModel->willAnmEnd(kAnmBck, nullptr)) {
      if (mDoorCollision != nullptr) mDoorCollision->leave();
      mDoorsPlaying = false;
      mDoorsGone = true;
    }
    return;
  }
  for (std::int32_t i = 0; i < mCount; ++i) {
    bool wrapped = false;
    const PanelStep s = stepPanel(i, 180.0f, false, &wrapped);
    if (wrapped) soundWithSpeed(kWrapSound, mPosition, mSpeed[i]);
    // Only a door coming to rest below 180 can complete the set, so the others are checked just
    // then.
    if (s != PanelStep::kStopped || mAngle[i] >= 180.0f) continue;
    bool allDown = true;
    for (std::int32_t k = 0; k < mCount; ++k) {
      if (mSpeed[k] != 0.0f || mAngle[k] >= 180.0f) allDown = false;
    }
    if (!allDown) continue;
    mOpen = 1;
    soundNoPos(kOpenSound);
    return;
  }
}

TNameRef* makeSlotDrum(const char* name) { return new (std::nothrow) SlotDrum(name); }
TNameRef* makeItemSlotDrum(const char* name) { return new (std::nothrow) ItemSlotDrum(name); }
TNameRef* makeCasinoPanelGate(const char* name) { return new (std::nothrow) CasinoPanelGate(name); }
TNameRef* makeCloset(const char* name) { return new (std::nothrow) Closet(name); }
