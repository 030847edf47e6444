/*
 * Runs an enemy that hops after the player, clamps onto his nozzle, swells while the trigger is
 * held and flies off along the muzzle until it bursts. The nerves carry the control: hanging or
 * wandering leads to the approach, a touch to the pump, then flight, burst and death, after which
 * the manager resets those placed in the scene. The manager's single token decides who may hold
 * the nozzle. The swelling built up in the pump also sets flight speed, wall radius and burst
 * water. The models are shared, so setModelBaseMtx has to name the current Rode before the joint
 * callbacks run.
 */
#include "Enemy/Rode.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Enemy/BombHei.h"
#include "Enemy/EnemyManager.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjUtil.h"
#include "Player/ModelWater.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Player/WaterGun.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/ParticleMgr.h"
#include "System/PlayerPad.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "port/region.h"

namespace {

constexpr char kRodeParamsPath[] = "/enemy/rode.prm";
constexpr char kRodeWaterPath[] = "/enemy/popowater.prm";
constexpr char kRodeBurstWaterPath[] = "/enemy/popoexpwater.prm";
constexpr std::uint32_t kRodePlayerKind = 0x80000001u;
constexpr std::uint32_t kRodeNoRewardEurope = 0x40000u;
constexpr std::uint16_t kRodeDrowningKind = 2048;
constexpr std::int32_t kRodeBodyJoint = 1;
constexpr std::int32_t kRodeMouthJoint = 2;
constexpr std::int32_t kRodeMouthSpray = 316;
constexpr std::int32_t kRodeHoldSpray = 317;
constexpr std::int32_t kRodeBurstParticleA = 161;
constexpr std::int32_t kRodeBurstParticleB = 162;
constexpr float kRodeBurstWaterHeight = 100.0f;

const char* const kRodeSoundTable[] = {
    "/scene/rode/bas/rode_chase.bas", nullptr, nullptr, nullptr, nullptr,
    "/scene/rode/bas/rode_jump.bas",  "/scene/rode/bas/rode_wait.bas",
};

// The Rode the joint callbacks of the shared models read (set by reset and setModelBaseMtx).
const Rode* gCurrentRode = nullptr;
constexpr std::uint32_t kRodeMsgGrip = 5;
constexpr std::uint32_t kRodeFlyJoinFrames = 5;

// The cast is unchecked, so the nerves below may only run on a spine whose owner is a Rode.
Rode* rodeOf(TSpineBase* spine) { return static_cast<Rode*>(spine->getOwner()); }

const TNerveBase* rodeNerve(const Rode& r) { return r.getSpine()->getCurrentNerve(); }

// The muzzle matrix of the player's first nozzle; null without a player or a muzzle.
const Mtx* rodeMuzzle() { return gPlayer != nullptr ? gPlayer->mWaterGun.getMuzzleMatrix(0) : nullptr; }

// The nozzle's forward axis (the muzzle's x axis); without a muzzle, the player's facing.
Vec rodeNozzleForward() {
  if (const Mtx* m = rodeMuzzle()) {
    // Column 0 of the matrix is its x axis. Normalising removes any scale, so the launch speed
    // does not depend on it; a zero column falls through to the player's facing.
    const Vec axis = vec3NormalisedOrZero({(*m)[0][0], (*m)[1][0], (*m)[2][0]});
    if (axis.x != 0.0f || axis.y != 0.0f || axis.z != 0.0f) return axis;
  }
  if (gPlayer == nullptr) return {0.0f, 0.0f, 1.0f};
  // The facing counts 32768 units to half a turn: 16384 gives a yaw of 90 degrees and the
  // direction (1, 0, 0).
  const float yaw = static_cast<float>(gPlayer->mFacing) * (3.14159265f / 32768.0f);
  return {std::sin(yaw), 0.0f, std::cos(yaw)};
}

// The joint's matrix and the running one times `m`.
void rodeMultiplyJoint(const TLiveActor& actor, Z3DNode* node, const Mtx m) {
  // Two matrices change together: the one stored for this joint and the running one, which
  // rodeMouthCallback reads again to place its spray. The stored one is skipped when the model has
  // no such joint; the running one is multiplied regardless.
  const std::uint16_t joint = static_cast<Z3DJoint*>(node)->mIndex;
  Z3DModelInstance* model = actor.mAnmModel != nullptr ? actor.mAnmModel->mModel : nullptr;
  if (model != nullptr && model->mJointMatrices != nullptr && model->mModel != nullptr && joint < model->mModel->mJointCount)
    MTXMultiplyMatrix(model->mJointMatrices[joint], m, model->mJointMatrices[joint]);
  MTXMultiplyMatrix(gZ3DCalcState.mMatrix, m, gZ3DCalcState.mMatrix);
}

// The frame (and, when given, the rate) of one animation kind of the current model.
void rodeSetAnmFrame(const Rode& r, std::int32_t kind, float frame, float rate = -1.0f) {
  // A negative rate leaves the player's rate alone, while 0 is a real value: the pump uses it to
  // freeze an animation whose frame is then set by hand.
  Z3DFramePlayer* player = r.mAnmModel != nullptr ? r.mAnmModel->getAnmFrameCtrl(kind) : nullptr;
  if (player == nullptr) return;
  player->mFrame = frame;
  if (rate >= 0.0f) player->mRate = rate;
}

// Swollen enough for the held parts to show it: flying, bursting or holding at 1.1 and above.
bool rodeShowsSwell(const Rode& r) {
  // The swelling decays in flight, so the swollen look can end before the burst: a launch at 1.2
  // drops under 1.1 after about 87 frames.
  const bool state = r.inNerve(RodeNerveFly::get()) || r.inNerve(RodeNerveBurst::get()) || r.mHoldsNozzle != 0;
  return state && r.mWaterScale >= 1.1f;
}

// Joint 1: the spin about x and the body scale.
void rodeBodyCallback(Z3DNode* node, std::int32_t pass) {
  const Rode* r = gCurrentRode;
  // The work belongs to pass 0; multiplying again in another pass would apply spin and scale
  // twice.
  if (pass != 0 || r == nullptr || node == nullptr) return;
  Mtx spin;
  MTXMakeRotation(spin, 'x', r->mSpinAngle * (3.14159265f / 180.0f));
  Mtx scale;
  MTXMakeScale(scale, r->mBodyScale, r->mBodyScale, r->mBodyScale);
  MTXMultiplyMatrix(spin, scale, spin);
  rodeMultiplyJoint(*r, node, spin);
}

// Joint 2, the mouth: swells with the water; while pumping it drives the mouth spray.
void rodeMouthCallback(Z3DNode* node, std::int32_t pass) {
  // The cast is needed because this callback writes the spray matrix and scale back into the Rode.
  Rode* r = const_cast<Rode*>(gCurrentRode);
  if (pass != 0 || r == nullptr || node == nullptr) return;
  // The swelling goes in first, so the running matrix used for the spray below already contains
  // it.
  if (rodeShowsSwell(*r)) {
    Mtx m;
    MTXMakeScale(m, r->mWaterScale, r->mWaterScale, r->mWaterScale);
    rodeMultiplyJoint(*r, node, m);
  }
  if (r->mPumping == 0 || gParticleManager == nullptr) return;
  Mtx turn;
  MTXMakeRotation(turn, 'y', 270.0f * (3.14159265f / 180.0f));
  MTXMultiplyMatrix(gZ3DCalcState.mMatrix, turn, r->mSprayMtx);
  // A rotation keeps each column at length 1, so the length of a column is the scale along that
  // axis.
  const auto axisLength = [&](int c) {
    return std::sqrt(r->mSprayMtx[0][c] * r->mSprayMtx[0][c] + r->mSprayMtx[1][c] * r->mSprayMtx[1][c] +
                     r->mSprayMtx[2][c] * r->mSprayMtx[2][c]);
  };
  r->mSprayScale = {axisLength(0), axisLength(1), axisLength(2)};
  // The matrix lives in the Rode and not on the stack, so its address stays valid after this
  // callback returns.
  emitMtxBoundWithScale(r, kRodeMouthSpray, 1, r->mSprayMtx, r->mSprayScale);
}

// Joints 5, 11, 7 and 9 (the limbs): a little less than the body while swollen.
void rodeLimbCallback(Z3DNode* node, std::int32_t pass) {
  const Rode* r = gCurrentRode;
  if (pass != 0 || r == nullptr || node == nullptr || !rodeShowsSwell(*r)) return;
  const float s = 0.9f * r->mBodyScale;
  Mtx m;
  MTXMakeScale(m, s, s, s);
  rodeMultiplyJoint(*r, node, m);
}

}  // namespace

// Loading waits for this body because the parameters of this class are constructed only after the
// base. The ranges are refreshed last, from the loaded values.
RodeParams::RodeParams(const char* path) : TMarchEnemyParams(path, false) {
  load();
  refreshRanges();
}

// ---- the hit body -------------------------------------------------------------------------------

RodeCollision::RodeCollision(Rode* owner, const char* name) : HitActor(name), mOwner(owner) {}

// Outside flight the hit body passes messages on to its owner. In flight it refuses them, and
// contacts are handled by checkGroundCollision and canBePushed instead.
bool RodeCollision::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (mOwner == nullptr || mOwner->inNerve(RodeNerveFly::get())) return false;
  return mOwner->receiveMessage(sender, message);
}

// ---- the Rode -----------------------------------------------------------------------------------

Rode::Rode(const char* name) : TMarchEnemy(name) { mTraceFamily = "enemy6"; }

Rode::~Rode() {
  // The callbacks return early on a null pointer, so clearing it keeps them from reading a deleted
  // Rode.
  if (gCurrentRode == this) gCurrentRode = nullptr;
  delete mCollision;
}

void Rode::load(ZSPInputStream& stream) {
  TMinorEnemy::load(stream);
  if (mRecordRefused) return;
  // The home and the placed mark must be set before reset, which reads both to put the Rode back
  // and hang it there. A refused record gets neither.
  mHome = mPosition;
  mPlacedInScene = 1;
  reset();
}

void Rode::init(TActorManagerBase* manager) {
  makeModels(manager);
  TMarchEnemy::init(manager);
  mActorKind = kActorKind;
  mBehaviourFlags = 0x11;
  RodeManager* own = getRodeManager();
  // The block belongs to the manager and is only borrowed. It stays null under another kind of
  // manager, which is why its readers carry fallback values.
  mParams = own != nullptr ? own->getRodeParams() : nullptr;
  // Both models spin and scale the body, but mouth and limbs are hooked on the hold model alone,
  // since the swelling is shown there.
  for (TAnmModel* model : {mModelLow, mModelHold}) {
    if (model != nullptr) model->setJointCallback(kRodeBodyJoint, &rodeBodyCallback);
  }
  if (mModelHold != nullptr) {
    mModelHold->setJointCallback(kRodeMouthJoint, &rodeMouthCallback);
    for (std::uint16_t limb : {5, 11, 7, 9}) mModelHold->setJointCallback(limb, &rodeLimbCallback);
  }
  // The check keeps a second init from making another hit body and adding it to the enemy group
  // again.
  if (mCollision == nullptr) {
    mCollision = new (std::nothrow) RodeCollision(this);
    if (mCollision != nullptr) {
      mCollision->setupHit(kActorKind, 2, RodeCollision::kFlags, RodeCollision::kSize, RodeCollision::kSize,
                           RodeCollision::kSize, RodeCollision::kSize);
      mCollision->calcBoundRadius();
      mCollision->mPosition = mPosition;
      // The hit body stays out of the collision checks until pumpStep launches the Rode.
      mCollision->mHitFlags |= kHitNoCheck;
      if (TViewObjPtrListT* group = findSceneEnemyGroup()) group->append(mCollision);
    }
  }
}

void Rode::perform(std::uint32_t passFlags, TGfxContext& context) {
  TMinorEnemy::perform(passFlags, context);
  // The hit body goes second, so a position set during the Rode's own pass is already in place.
  if (mCollision != nullptr) mCollision->perform(passFlags, context);
}

void Rode::createModel() { makeModels(nullptr); }

void Rode::makeModels(TActorManagerBase* manager) {
  // The manager's list: "rodeH.bmd" first, "rodeL.bmd" second.
  TAnmModel* models[2] = {mModelHold, mModelLow};
  createPairOfModels(*this, 0, 0, models, manager);
  mModelHold = models[0];
  mModelLow = models[1];
  // The current model is an alias for one of the pair, and useHoldModel switches it. The low model
  // serves whenever the nozzle is not held.
  if (mModelLow != nullptr) mAnmModel = mModelLow;
}

// Without the wanted model the current one stays in use. After a switch the running animation is
// started again, because it has to be set on the new model too; a negative index means there is
// none.
void Rode::useHoldModel(bool hold) {
  TAnmModel* want = hold ? mModelHold : mModelLow;
  if (want == nullptr || want == mAnmModel) return;
  mAnmModel = want;
  if (mCurBckIndex >= 0) changeBck(mCurBckIndex);
}

const char* const* Rode::getAnmSoundTable() const { return kRodeSoundTable; }

void Rode::burstNow() {
  // Several contacts can ask for a burst; the check keeps one already running from being stacked
  // or restarted.
  if (inNerve(RodeNerveBurst::get())) return;
  mSpine->pushNerve(RodeNerveBurst::get());
}

void Rode::setModelBaseMtx() {
  gCurrentRode = this;
  if (mCollision != nullptr) {
    // The position is the starting value, so the hit body still has a sensible place if the joint
    // gives none.
    Vec at = mPosition;
    getJointPos(kRodeBodyJoint, &at);
    mCollision->mPosition = at;
  }
  if (mHoldsNozzle == 0) {
    TMinorEnemy::setModelBaseMtx();
    return;
  }
  const float scaleMax = waterScaleMax();
  // The body scale follows the share of the full swelling but never falls under 0.6. With a
  // maximum of 2, a swelling of 1 gives 0.4 and is raised to 0.6, 1.5 is where the floor ends, and
  // 2 gives 0.8.
  mCurBodyScale = std::fmax(0.6f, 0.8f * mWaterScale / scaleMax);
  scaleHitSize();
  Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  if (model != nullptr) model->mScale = mScale;
  const Mtx* muzzle = rodeMuzzle();
  // Without a muzzle to ride, the model stands unrotated at its own position.
  if (inNerve(RodeNerveApproach::get()) || muzzle == nullptr) {
    if (model == nullptr) return;
    MTXMakeIdentity(model->mBaseMatrix);
    model->mBaseMatrix[0][3] = mPosition.x;
    model->mBaseMatrix[1][3] = mPosition.y;
    model->mBaseMatrix[2][3] = mPosition.z;
    return;
  }
  // The muzzle's axes made unit, then moved along its x axis with the swelling.
  Mtx m;
  MTXCopyMatrix(*muzzle, m);
  // Unit axes keep the nozzle model's scale from being carried into the body.
  for (int c = 0; c < 3; ++c) {
    const Vec axis = vec3NormalisedOrZero({m[0][c], m[1][c], m[2][c]});
    m[0][c] = axis.x;
    m[1][c] = axis.y;
    m[2][c] = axis.z;
  }
  Mtx shift;
  // The model's base and the Rode's position move apart as it swells. At swelling 1 the base sits
  // 8 behind the muzzle and the position 27 ahead and 20 down; at 2 the base is 1 behind and the
  // position 69 ahead and 40 down.
  MTXMakeTranslation(shift, 7.0f * mWaterScale - 15.0f, 0.0f, 0.0f);
  MTXMultiplyMatrix(m, shift, m);
  const Vec ahead = {35.0f * mWaterScale, 0.0f, 0.0f};
  Vec at;
  MTXTransformPoint(m, &ahead, &at);
  at.y -= 20.0f * mWaterScale;
  // The position is overwritten for as long as the nozzle is held, so movement from elsewhere has
  // no lasting effect. The flight starts from the last value written here.
  mPosition = at;
  if (mPumping != 0 && gParticleManager != nullptr) {
    Mtx body;
    MTXMakeIdentity(body);
    if (model != nullptr && model->mJointMatrices != nullptr && model->mModel != nullptr &&
        kRodeBodyJoint < model->mModel->mJointCount)
      MTXCopyMatrix(model->mJointMatrices[kRodeBodyJoint], body);
    body[0][3] = at.x;
    body[1][3] = at.y;
    body[2][3] = at.z;
    MTXCopyMatrix(body, mSprayMtx);
    // The scale is the one the mouth callback measured when it last ran, while the matrix is
    // fresh.
    emitMtxBoundWithScale(this, kRodeHoldSpray, 1, mSprayMtx, mSprayScale);
  }
  if (model == nullptr) return;
  Mtx turn;
  makeRotMtxDeg(turn, 90.0f, 90.0f, 0.0f);
  MTXMultiplyMatrix(m, turn, model->mBaseMatrix);
}

void Rode::checkGroundCollision() {
  if (mCollision != nullptr) {
    // Contacts of the hit body are read here: the player counts as a touch, other live actors push
    // the Rode away.
    for (std::uint16_t i = 0; i < mCollision->mHitCount; ++i) {
      HitActor* other = mCollision->mHitList[i];
      if (other == nullptr) continue;
      if (other->mActorKind == kRodePlayerKind) {
        touchRuvio();
      } else if (auto* live = dynamic_cast<TLiveActor*>(other)) {
        pushAwayFrom(live);
      }
    }
  }
  // The flight tests come before the base class's ground handling, and a burst returns at once, so
  // a flying Rode that strikes something is not also treated as landing.
  if ((mLiveFlag & LIVE_NO_GROUND_CHECK) == 0 && inNerve(RodeNerveFly::get())) {
    if (const TMap* map = TMap::current()) {
      const TCollisionTriangle* ground = nullptr;
      mGroundHeight = map->checkGround(mPosition.x, mPosition.y + mBodyHeight, mPosition.z, &ground);
      if (ground != nullptr) mGroundPoly = ground;
      const bool low = mPosition.y - mGroundHeight < kFlyLowest;
      // Height does not count here: both horizontal parts must be slow, so a nearly vertical
      // flight ends in a burst as well.
      const bool slow = std::fabs(mVelocity.x) < kFlySlowest && std::fabs(mVelocity.z) < kFlySlowest;
      if (low || slow) {
        traceEvent(low ? "fly-low" : "fly-slow", mPosition);
        burstNow();
        return;
      }
      // The wall radius grows with the swelling, so a fuller Rode bursts farther from the wall.
      const float radius = mBodyScale * mWallRadius * mWaterScale;
      if (map->isTouchingWall(mPosition.x, mPosition.y, mPosition.z, radius)) {
        traceEvent("fly-wall", mPosition);
        burstNow();
        return;
      }
    }
  }
  TMarchEnemy::checkGroundCollision();
}

// The swelling share, flight speed and burst water divide by this result, so it must stay above
// zero. A comparison with a non-number is false, which sends that case to the floor too.
float Rode::waterScaleMax() const {
  const float v = mParams != nullptr ? mParams->mSLWaterScaleMax.get() : 2.0f;
  // Every swelling is a share of it: a block's zero, negative or non-number value is held up.
  return v >= kLeastWaterScaleMax ? v : kLeastWaterScaleMax;
}

RodeManager* Rode::getRodeManager() const { return dynamic_cast<RodeManager*>(mManager); }

bool Rode::tokenFree() const {
  const RodeManager* m = getRodeManager();
  return m != nullptr && m->mToken != 0;
}

// Taking the token does not mark the Rode as its holder. The caller must set mHoldsNozzle itself,
// or giveTokenBack will not return the token.
bool Rode::takeToken() {
  RodeManager* m = getRodeManager();
  if (m == nullptr || m->mToken == 0) return false;
  m->mToken = 0;
  return true;
}

void Rode::giveTokenBack() {
  RodeManager* m = getRodeManager();
  // Only the holder frees the token, so repeated calls do no harm: if one Rode has launched and a
  // second has gripped, the first one's burst calls this again without freeing the second one's
  // hold.
  if (m != nullptr && mHoldsNozzle != 0) m->mToken = 1;
  mHoldsNozzle = 0;
}

void Rode::kill() {
  // A Rode killed on the nozzle must release it, or no other could grip afterwards.
  giveTokenBack();
  TMinorEnemy::kill();
  // The Japanese behaviour leaves the hit body in the checks.
  if (port::game_behaviour() != port::kBehaviourJapan && mCollision != nullptr) mCollision->mHitFlags |= kHitNoCheck;
}

void Rode::hitByWater(HitActor*) {
  if (inNerve(RodeNerveFly::get()) || inNerve(RodeNerveBurst::get()) || inNerve(TMinorEnemyNerveDie::get())) return;
  // Water reaching a Rode on the nozzle just restarts the timer; freezing it would break off the
  // pumping.
  if (inNerve(RodeNervePump::get())) {
    mWaterHitTimer = 0;
    return;
  }
  if ((mLiveFlag & LIVE_AIRBORNE) != 0) {
    const Vec* player = currentPlayerPosition();
    Vec away = player != nullptr ? vec3Sub(mPosition, *player) : Vec{0.0f, 0.0f, 0.0f};
    // Dropping the height before normalising makes the push fully horizontal: 12 per hit away from
    // the player, with 1 taken off the vertical speed. Straight above him there is no sideways
    // push.
    away.y = 0.0f;
    away = vec3NormalisedOrZero(away);
    mVelocity.x += 12.0f * away.x;
    mVelocity.z += 12.0f * away.z;
    mVelocity.y += -1.0f;
    return;
  }
  if (!inNerve(TMinorEnemyNerveFreeze::get())) mSpine->pushNerve(TMinorEnemyNerveFreeze::get());
}

void Rode::checkFallOut() {
  const TMap* map = TMap::current();
  // Without a map the Rode counts as inside, so it is not burst for lack of one.
  const bool inside = map == nullptr || map->isInsideBounds(mPosition.x, mPosition.z);
  const std::uint16_t kind = mGroundPoly != nullptr ? mGroundPoly->mKind : 0;
  const bool water = TCollisionTriangle::isWaterKind(kind) || kind == kRodeDrowningKind;
  // Water ends the Rode only when it stands on it; a hop across passes unharmed.
  const bool standing = (mLiveFlag & (LIVE_NO_GROUND_CHECK | LIVE_AIRBORNE)) == 0;
  if (inside && !(water && standing)) return;
  // This runs again while the Rode is still out of bounds, and setting the burst anew would return
  // it to step 0.
  if (inNerve(RodeNerveBurst::get())) return;
  mSpine->clearStack();
  mSpine->pushNerveAfter(mSpine->getDefaultNerve());
  mSpine->setNerve(RodeNerveBurst::get());
  mLiveFlag |= regionalLiveFlag(kRodeNoRewardEurope);
  mHitPoints = 1;
  traceEvent(inside ? "fall-water" : "fall-out", mPosition);
}

bool Rode::isAttackable(std::uint32_t message) {
  // The query acts as well: messages 0 and 1 start the burst here, yet the answer is false for
  // both. Only message 11 is reported as an attack to carry out.
  if (message == 0 || message == 1) burstNow();
  return message == 11;
}

bool Rode::canBePushed(const TLiveActor* other) const {
  if (other != nullptr && inNerve(RodeNerveFly::get())) {
    // The push query doubles as the flight's contact test, hence the casts. The Rode bursts only
    // if the other actor accepts message 0, and it is never pushed itself.
    auto* self = const_cast<Rode*>(this);
    if (const_cast<TLiveActor*>(other)->receiveMessage(self, 0)) self->burstNow();
  }
  return false;
}

bool Rode::findRuvio(float factor) {
  // The step counts from the start of the current nerve, so each new nerve has a short time
  // without searching.
  if (mSpine->getStep() < kSearchAfter) return false;
  const TMinorEnemyParams* params = getMinorParams();
  const Vec* player = currentPlayerPosition();
  if (params == nullptr || player == nullptr) return false;
  return isInSight(*player, params->mSLSearchLength.get() * factor, params->mSLSearchAngle.get() * factor,
                   params->mSLSearchAware.get() * factor);
}

void Rode::walkByKind(std::int32_t, float factor) {
  const bool approach = inNerve(RodeNerveApproach::get());
  mSpinAngle += approach ? 3.0f : 1.0f;
  // Subtracting a full turn keeps the remainder: 361 becomes 1, without a visible jump.
  if (mSpinAngle > 360.0f) mSpinAngle -= 360.0f;
  if ((mLiveFlag & LIVE_AIRBORNE) != 0) {
    // The hop gets extra height on top of its velocity: rising at 10 adds 5, falling at 10 takes
    // off 2. Between -1 and 1.5 nothing is added, so the top of the arc is left alone.
    if (mVelocity.y > 1.5f) {
      mPosition.y += mVelocity.y * 0.5f;
    } else if (mVelocity.y < -1.0f) {
      mPosition.y += mVelocity.y * 0.2f;
    }
    if (mVelocity.y > 0.0f) turnToTarget(mTurnSpeed);
    return;
  }
  const Vec goal = mWalkTargetActor != nullptr ? mWalkTargetActor->mPosition : mWalkTargetPoint;
  Vec dir = vec3Sub(goal, mPosition);
  dir.y = 0.0f;
  // Standing exactly on the goal leaves no direction to normalise, so x is chosen; otherwise the
  // hop would have no length apart from the scatter.
  if (dir.x == 0.0f && dir.z == 0.0f) dir.x += 1.0f;
  dir = vec3NormalisedOrZero(dir);
  const RodeParams* p = mParams;
  float length = p != nullptr ? p->mSLMoveDist.get() : 100.0f;
  float speed = p != nullptr ? p->mSLMoveJumpSp.get() : 10.0f;
  float scatter = kHopScatter * factor;
  if (approach) {
    length = p != nullptr ? p->mSLAttackDist.get() : 100.0f;
    speed = p != nullptr ? p->mSLAttackJumpSp.get() : 10.0f;
    scatter *= 10.0f;
    changeBck(kAnmChase);
  }
  // The random unit is spread around zero, so the landing point strays to either side by up to the
  // scatter, which is ten times wider in the approach.
  const float sx = (gameRandUnit() * 2.0f - 1.0f) * scatter;
  const float sz = (gameRandUnit() * 2.0f - 1.0f) * scatter;
  const Vec target = {mPosition.x + dir.x * length + sx, mPosition.y, mPosition.z + dir.z * length + sz};
  if (inNerve(TMarchEnemyNerveGoToRail::get())) {
    changeBck(kAnmJump);
    speed *= 1.2f;
  }
  const float to[3] = {target.x, target.y, target.z};
  const float from[3] = {mPosition.x, mPosition.y, mPosition.z};
  float v[3];
  // The velocity is solved for a landing at the same height, using the gravity of the current
  // nerve. A nerve change in mid-hop can change that gravity and so move the landing point.
  calcJumpVelocity(to, from, speed, getGravity(), kMaxFallSpeed, v);
  mVelocity = {v[0], v[1], v[2]};
  // The small lift takes it off the ground in the same frame in which it is marked as airborne.
  mPosition.y += 2.0f;
  mLiveFlag |= LIVE_AIRBORNE;
  if (inNerve(TMarchEnemyNerveGraphWander::get())) {
    // While wandering, the landing point becomes the new walk target, so the Rode turns toward
    // where it will come down.
    setWalkTarget(target);
    changeBck(kAnmJump);
  }
}

// Gravity depends on the nerve, which lets wandering, attack, flight and throw have arcs of their
// own. Other nerves, or a missing parameter block, use the actor's gravity.
float Rode::getGravity() const {
  const TNerveBase* n = mSpine->getCurrentNerve();
  if (mParams == nullptr) return mGravity;
  if (n == TMarchEnemyNerveGraphWander::get() || n == TMarchEnemyNerveGoToRail::get() ||
      n == TMarchEnemyNerveChaseRuvio::get())
    return mParams->mSLMoveGravity.get();
  if (n == RodeNerveApproach::get()) return mParams->mSLAttackGravity.get();
  if (n == RodeNerveFly::get()) return mParams->mSLFlyGravity.get();
  if (n == RodeNerveThrown::get()) return mParams->mSLThrownGravity.get();
  return mGravity;
}

void Rode::reset() {
  gCurrentRode = this;
  TMarchEnemy::reset();
  mFamilyFlag2 = 0;
  // The mark is cleared without returning the token, so a holder must have given it back before a
  // reset, as kill and the burst do.
  mHoldsNozzle = 0;
  mWaterScale = 1.0f;
  mSpinAngle = 0.0f;
  mPumping = 0;
  mSwellFrame = 0.0f;
  mShadowRadius = mBodyScale * mBodyRadius * 15.0f;
  mCurBodyScale = 0.2f;
  scaleHitSize();
  useHoldModel(false);
  // This follows the base reset so that the hanging nerve replaces whatever that one set. A Rode
  // not placed in the scene keeps its position and nerve.
  if (mPlacedInScene != 0) {
    mPosition = mHome;
    mLiveFlag |= LIVE_NO_GROUND_CHECK;
    mLiveFlag &= ~0x800u;
    mSpine->initNerve(RodeNerveHang::get());
  }
  if (mCollision != nullptr) mCollision->mHitFlags |= kHitNoCheck;
  mCoinsToDrop = 0;
}

void Rode::setThrown() {
  mSpine->initNerve(RodeNerveThrown::get());
}

void Rode::onFindRuvio() {
  const bool riding = gPlayer != nullptr && gPlayer->isRidingTarbo();
  const bool otherNozzle = gPlayer != nullptr && gPlayer->mWaterGun.mNozzle != kNozzleSpray;
  if (!tokenFree() || otherNozzle || riding) {
    // A taken token, a nozzle other than the spray one or a mounted player rules out a grip, so it
    // goes on wandering.
    mSpine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
    return;
  }
  targetRuvio();
  // The order matters: the approach is pushed last and runs first, leaving the wander beneath it
  // for when the approach gives up.
  mSpine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
  mSpine->pushNerveAfter(RodeNerveApproach::get());
}

void Rode::touchRuvio() {
  const TNerveBase* n = rodeNerve(*this);
  // A touch becomes a grip only from the approach or from hanging, and only with the token free.
  // In nerves not named here, such as flight, burst or thrown, it does nothing.
  if (n == RodeNerveApproach::get() || n == RodeNerveHang::get()) {
    if (tokenFree()) mSpine->pushNerve(RodeNervePump::get());
  } else if (n == TMarchEnemyNerveGraphWander::get() || n == TMarchEnemyNerveGoToRail::get()) {
    // The small enemy's touch: the attack, and a push away from the player.
    TMinorEnemy::touchRuvio();
  }
}

Rode::PumpResult Rode::pumpStep() {
  // Cleared each frame and set again only above the trigger level, so both sprays stop as soon as
  // the trigger is let go.
  mPumping = 0;
  if (gPlayer == nullptr) return PumpResult::kHold;
  if (gPlayer->isRidingTarbo() || gPlayer->mWaterGun.mNozzle != kNozzleSpray) {
    kill();
    return PumpResult::kKilled;
  }
  sendPlayerMessage(this, kRodeMsgGrip);
  const TPlayerPad* pad = gPlayer->mPad;
  const float raw = pad != nullptr ? pad->mTriggers[1] : 0.0f;
  // The trigger is cut to a whole number and then to a byte, so 150.9 counts as 150.
  const std::int32_t level = static_cast<std::uint8_t>(static_cast<std::int32_t>(raw));
  const float scaleMax = waterScaleMax();
  if (level > kPumpLevel) {
    mPumping = 1;
    startMapObjSoundAt(kSoundPump, mPosition);
    mWaterHitTimer = 0;
    mFamilyFlag2 = 1;
    // Growth follows the trigger: at a rate of 0.0001, a level of 150 adds 0.015 a frame, up to
    // the maximum.
    mWaterScale = std::min(mWaterScale + static_cast<float>(level) * (mParams != nullptr ? mParams->mSLPumpRate.get() : 0.0001f),
                           scaleMax);
    mSwellFrame = mSwellEndFrame * mWaterScale / scaleMax;
    rodeSetAnmFrame(*this, kAnmBlk, mSwellFrame);
  }
  const bool released = pad != nullptr && (pad->mActionsStarted & kReleaseAction) != 0;
  // The swelling leaks even while pumping, so a weak trigger cannot fill it. With rates 0.0001 and
  // 0.99 and a maximum of 2, level 150 settles near 1.485, while level 200 passes 1.9, where the
  // leak stops, and goes on to 2.
  if (mWaterScale > 1.0f && mWaterScale < scaleMax - 0.1f)
    mWaterScale *= mParams != nullptr ? mParams->mSLScaleRate.get() : 0.99f;
  const float limit = mParams != nullptr ? mParams->mSLLevelLimit.get() : 1.2f;
  mShadowRadius = mBodyScale * mBodyRadius * (8.0f * mWaterScale + 8.0f);
  if (mWaterScale >= scaleMax) rodeSetAnmFrame(*this, kAnmBtk, 5.0f);
  // The trigger must drop below the level first; at exactly the level it neither pumps nor
  // launches. With a limit of 1.2, a Rode at 1.5 then launches by itself, while one at 1.1 waits
  // for the release action.
  if (level < kPumpLevel && (released || mWaterScale > limit)) {
    startMapObjSoundAt(kSoundLaunch, mPosition);
    // The two bodies swap: the Rode's own stays out of the checks while the hit body joins them.
    mHitFlags |= kHitNoCheck;
    if (mCollision != nullptr) mCollision->mHitFlags &= ~kHitNoCheck;
    trace("launch");
    return PumpResult::kLaunch;
  }
  return PumpResult::kHold;
}

void Rode::sprayBurstWater(std::int32_t step) {
  RodeManager* own = getRodeManager();
  TModelWaterManager* water = TModelWaterManager::current();
  if (own == nullptr || own->mBurstEmit == nullptr || water == nullptr) return;
  TWaterEmitParams& block = *own->mBurstEmit;
  // The vertical direction flips on even steps and the block keeps it, so each direction lasts two
  // frames.
  if (step % 2 == 0) {
    TParamVec dir = block.mDir.get();
    dir.y = -dir.y;
    block.mDir.set(dir);
  }
  const float scaleMax = waterScaleMax();
  // The block's own count shrinks with the swelling from frame to frame, never under two drops.
  const std::int32_t num = static_cast<std::int32_t>(mWaterScale / scaleMax * static_cast<float>(block.mNum.get()));
  // Each call starts from the count the last one stored: at half the maximum swelling, 40 becomes
  // 20, 10, 5 and then 2, where it stays.
  block.mNum.set(std::max<std::int32_t>(2, num));
  block.mPos.set(TParamVec{mPosition.x, mPosition.y + kRodeBurstWaterHeight, mPosition.z});
  water->emitWater(block);
}

// ---- nerves -------------------------------------------------------------------------------------

bool RodeNerveHang::execute(TSpineBase* spine) const {
  Rode* r = rodeOf(spine);
  if (spine->getStep() == 0) {
    r->traceNerve("hang");
    // Without the ground check it stays at its height. This nerve never ends by itself; a touch or
    // a water hit pushes another over it.
    r->mLiveFlag |= TLiveActor::LIVE_NO_GROUND_CHECK;
    r->changeBck(Rode::kAnmWait);
    r->targetRuvio();
  }
  r->turnToTarget(r->mTurnSpeed);
  return false;
}

bool RodeNerveApproach::execute(TSpineBase* spine) const {
  Rode* r = rodeOf(spine);
  if (spine->getStep() == 0) {
    r->traceNerve("approach");
    r->targetRuvio();
  }
  // Decisions wait for the ground, so a hop that has begun is finished before the Rode gives up or
  // jumps again.
  if ((r->mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0) {
    const float giveUp = r->mParams != nullptr ? r->mParams->mSLGiveUpHeight.get() : 650.0f;
    const Vec* p = currentPlayerPosition();
    const bool tooHigh = p != nullptr && std::fabs(p->y - r->mPosition.y) > giveUp;
    if (!r->tokenFree() || tooHigh || r->isChaseTargetFar()) return true;
    r->walkByKind(1, 1.0f);
  }
  return false;
}

bool RodeNervePump::execute(TSpineBase* spine) const {
  Rode* r = rodeOf(spine);
  if (spine->getStep() == 0) {
    // Another Rode may have taken the token since the touch, so it is claimed here; the loser goes
    // back to wandering.
    if (!r->takeToken()) {
      spine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
      return true;
    }
    r->traceNerve("pump");
    r->mLiveFlag &= ~TLiveActor::LIVE_NO_GROUND_CHECK;
    r->mHitFlags |= HitActor::kHitNoCheck;
    r->mSpinAngle = 90.0f;
    // From here on setModelBaseMtx keeps the Rode on the muzzle, and giveTokenBack knows whose
    // token it is.
    r->mHoldsNozzle = 1;
    r->mSwellFrame = 0.0f;
    // The model is switched first because the animation calls below act on the current model.
    r->useHoldModel(true);
    r->changeBck(Rode::kAnmHold);
    if (r->mAnmModel != nullptr) {
      r->mAnmModel->setAnmRate(0.0f, kAnmBtk);
      r->mAnmModel->setBtpByIndex(0);
      r->mAnmModel->setBrkByIndex(0);
    }
    // Rate 0 stops this animation from running by itself; pumpStep sets its frame from the
    // swelling.
    rodeSetAnmFrame(*r, kAnmBlk, 0.0f, 0.0f);
    startMapObjSoundAt(Rode::kSoundTake, r->mPosition);
  }
  // Step 0 is left out because the hold animation has only just been started there.
  if (spine->getStep() > 0 && r->isAnmEnd(kAnmBck)) {
    // Wet from the last pump it keeps swallowing; dry it waits.
    if (r->mFamilyFlag2 != 0) {
      r->mFamilyFlag2 = 0;
      r->changeBck(Rode::kAnmHold);
      if (r->mAnmModel != nullptr) r->mAnmModel->setAnmRate(1.0f, kAnmBtk);
    } else {
      r->changeBck(Rode::kAnmHoldDry);
      rodeSetAnmFrame(*r, kAnmBtk, 0.0f, 0.0f);
    }
  }
  const Rode::PumpResult result = r->pumpStep();
  if (result == Rode::PumpResult::kKilled) return true;
  if (result == Rode::PumpResult::kLaunch) {
    spine->pushNerveAfter(RodeNerveFly::get());
    return true;
  }
  return false;
}

bool RodeNerveFly::execute(TSpineBase* spine) const {
  Rode* r = rodeOf(spine);
  const RodeParams* p = r->mParams;
  const std::int32_t step = spine->getStep();
  if (step == 0) {
    r->traceNerve("fly");
    r->changeBck(Rode::kAnmFly);
    const float scaleMax = r->waterScaleMax();
    // Speed is the swelling's share of the release speed: 1.5 out of 2 with a release speed of 10
    // gives 7.5.
    const float speed = r->mWaterScale / scaleMax * (p != nullptr ? p->mSLReleaseSpeed.get() : 10.0f);
    const Vec fwd = rodeNozzleForward();
    r->mVelocity = {fwd.x * speed, fwd.y * speed, fwd.z * speed};
    r->mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    // Returning the token also clears the hold mark. Otherwise setModelBaseMtx would keep putting
    // the Rode back on the muzzle, and no other could grip during the flight.
    r->giveTokenBack();
    // It faces its flight.
    const float dir[3] = {r->mVelocity.x, r->mVelocity.y, r->mVelocity.z};
    float rot[3];
    calcRotationFromDir(rot, dir);
    r->mRotation = {rot[0], rot[1], rot[2]};
  }
  // The Rode's own body joins the checks only now, which gives it these frames to get away from
  // the nozzle.
  if (step == static_cast<std::int32_t>(kRodeFlyJoinFrames)) {
    r->mHitFlags &= ~HitActor::kHitNoCheck;
    if (r->mCollision != nullptr) r->mCollision->mHitFlags &= ~HitActor::kHitNoCheck;
    r->trace("fly-join");
  }
  // The loss is slow: 300 frames leave about 74 percent of the swelling.
  r->mWaterScale *= 0.999f;
  // The flight ends when the time is over or when the airborne flag is gone, which means it has
  // landed.
  if (step > (p != nullptr ? p->mSLFlyLimitTime.get() : 300) || (step > 0 && (r->mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0)) {
    spine->pushNerveAfter(RodeNerveBurst::get());
    return true;
  }
  return false;
}

bool RodeNerveBurst::execute(TSpineBase* spine) const {
  Rode* r = rodeOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) {
    r->traceNerve("burst");
    r->mVelocity = {0.0f, 0.0f, 0.0f};
    if (r->mAnmModel != nullptr) r->mAnmModel->setAnmRate(0.0f, kAnmBck);
    // A burst can come without a flight before it, so the token is returned here as well; after a
    // flight this changes nothing.
    r->giveTokenBack();
    r->mHitFlags |= HitActor::kHitNoCheck;
    r->mLiveFlag |= TLiveActor::LIVE_NO_SHADOW;
    Vec at = r->mPosition;
    r->getJointPos(kRodeBodyJoint, &at);
    // The particles are given the address of this copy, so it is kept in the Rode and not in a
    // local.
    r->mBurstPos = at;
    if (gParticleManager != nullptr) {
      gParticleManager->emit(kRodeBurstParticleA, &r->mBurstPos, 0, r);
      gParticleManager->emit(kRodeBurstParticleB, &r->mBurstPos, 0, r);
    }
    // The burst sound belongs to the US and European behaviour only.
    if (port::game_behaviour() != 0) {
      startMapObjSoundAt(Rode::kSoundBurst, r->mPosition);
      ++r->mBurstSounds;
    }
  }
  // The swelling shrinks quickly until it is no longer above 1: from 2 that takes seven frames.
  if (r->mWaterScale > 1.0f) r->mWaterScale *= 0.9f;
  r->sprayBurstWater(step);
  // The water is sprayed before this test, so a time of 60 gives 61 sprays, for steps 0 to 60.
  if (step < (r->mParams != nullptr ? r->mParams->mSLExplosionEmitTime.get() : 60)) return false;
  // The dead flag is what the manager's perform looks for when it resets the Rodes placed in the
  // scene.
  r->mLiveFlag |= TLiveActor::LIVE_DEAD | TLiveActor::LIVE_NO_SHADOW;
  r->mLiveFlag &= ~(TLiveActor::LIVE_HIDDEN | TGenericEnemy::regionalLiveFlag(0x20000));
  r->forgetHolder();
  if (r->mAnmSound != nullptr) r->stopAnmSound();
  spine->pushNerveAfter(TMinorEnemyNerveDie::get());
  return true;
}

bool RodeNerveThrown::execute(TSpineBase* spine) const {
  Rode* r = rodeOf(spine);
  if (spine->getStep() == 0) r->traceNerve("thrown");
  // The least number of frames keeps the nerve from ending at the start, before the throw has made
  // the Rode airborne.
  if (spine->getStep() < Rode::kThrownFrames || (r->mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0) return false;
  spine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
  return true;
}

// ---- manager ------------------------------------------------------------------------------------

RodeManager::RodeManager(const char* name) : TMinorEnemyManager(name) {}

void RodeManager::load(ZSPInputStream& stream) {
  // The null checks keep a repeated load from making the blocks twice. A failed allocation leaves
  // null, which the users of the parameters and of the burst water test for.
  if (mParams == nullptr) mParams = new (std::nothrow) RodeParams(kRodeParamsPath);
  TMinorEnemyManager::load(stream);
  if (mWaterEmit == nullptr) mWaterEmit = new (std::nothrow) TWaterEmitParams(kRodeWaterPath);
  if (mBurstEmit == nullptr) mBurstEmit = new (std::nothrow) TWaterEmitParams(kRodeBurstWaterPath);
}

void RodeManager::makeModelDataList() {
  // makeModels relies on this order, and the row with a null name ends the list.
  static const ModelRow kModels[] = {{"rodeH.bmd", 0x10020000u, 0}, {"rodeL.bmd", 0x10020000u, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

RodeManager::~RodeManager() {
  resetParams();
  delete mWaterEmit;
  delete mBurstEmit;
}

TGenericEnemy* RodeManager::createEnemy() { return makeWhole<Rode>(); }

// The cast is unchecked and relies on load having put a RodeParams there.
RodeParams* RodeManager::getRodeParams() const { return static_cast<RodeParams*>(mParams); }

void RodeManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & 0x1u) != 0) {
    for (std::uint32_t i = 0; i < mCount; ++i) {
      auto* r = dynamic_cast<Rode*>(mActors[i]);
      // Dead Rodes placed in the scene are reset before the base pass, so they take part in it
      // again at once. Those without a home are left dead here.
      if (r != nullptr && r->mPlacedInScene != 0 && (r->mLiveFlag & TLiveActor::LIVE_DEAD) != 0) r->reset();
    }
  }
  TMinorEnemyManager::perform(passFlags, context);
}
