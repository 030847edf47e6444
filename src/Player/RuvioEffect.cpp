// The player's effects: the routines the states ask for (an effect id, a place and a binding each,
// through the particle manager), the goop effect resources, the bubble and wind particle
// callbacks, and the effect object with the dive-in splash and turbo-boost models.
#include "Player/RuvioEffect.h"

#include <bitset>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Player/Ruvio.h"
#include "Player/Tarbo.h"
#include "Map/MapCollision.h"
#include "Player/RuvioModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/ParticleMgr.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DTransform.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zmath/ZMath.h"
#include "Zparticle/ZPAResource.h"
#include "port/console/os/os.h"

namespace {

using PM = RuvioParticleManager;

constexpr std::uint32_t kFlagSubmerged = 0x10000;
constexpr std::uint32_t kFlagTurboReady = 0x4000;

// Ids the log has named already: one line per id, and one for every id outside the table.
std::bitset<kParticleIds + 1> gEffectLogged;
// The routines' requests by id (the last entry: ids outside the table).
std::uint32_t gEffectRequests[kParticleIds + 1] = {};

// Every routine asks here once per effect id: the request is counted (and traced), then the
// particle manager is given when the id can make an effect; else null (logged once per id).
PM* managerFor(std::int32_t id) {
  const bool inTable = id >= 0 && id < static_cast<std::int32_t>(kParticleIds);
  // Counted before any check, so playerEffectRequests also reports requests that made nothing.
  ++gEffectRequests[inTable ? static_cast<std::size_t>(id) : kParticleIds];
  if (effectTraceOn()) OSPrintReport("[trace] effect %d\n", id);
  // Returns before the log lines, so a missing manager does not use up an id's single report.
  if (gParticleManager == nullptr) return nullptr;
  if (!inTable) {
    if (!gEffectLogged.test(kParticleIds)) {
      OSPrintReport("[port] player effect %d is outside the particle table (0 to %u); none is made\n", id,
                    kParticleIds - 1);
      gEffectLogged.set(kParticleIds);
    }
    return nullptr;
  }
  // The table check has to come first: beyond this point the id is used as an index into the log
  // bits.
  if (gParticleBank == nullptr || gParticleBank->mResources.find(id) == nullptr) {
    if (!gEffectLogged.test(static_cast<std::size_t>(id))) {
      OSPrintReport("[port] player effect %d has no particle resource; none is made\n", id);
      gEffectLogged.set(static_cast<std::size_t>(id));
    }
    return nullptr;
  }
  return gParticleManager;
}

// Accepts null, so callers can pass the result of an emit call straight in.
void setAllScales(ZPAParticleEmitter* e, float x) {
  if (e == nullptr) return;
  e->mGlobalScale = {x, x, x};
  e->mGlobalParticleScale[0] = e->mGlobalParticleScale[1] = x;
}

void setRate(ZPAParticleEmitter* e, float rate) {
  if (e != nullptr) e->mRate = rate;
}


// r1 at or below s1, r2 at or above s2, linear between.
float rampBySpeed(float v, float s1, float s2, float r1, float r2) {
  // The two limits are returned before the division, so equal speeds cannot divide by zero. From
  // 10 to 30 with results 0 to 1, a speed of 15 gives 0 + 5 * 1 / 20 = 0.25.
  if (v <= s1) return r1;
  if (v >= s2) return r2;
  return r1 + (v - s1) * (r2 - r1) / (s2 - s1);
}

// Bubbles burst at the current player's water surface (and may leave a ripple there).
class TBubbleCallback : public ZPAParticleCallback {
public:
  void atCalc(ZPAParticleEmitter*, ZPAParticle* particle) override {
    const TRuvio* p = gPlayerCurrent;
    // With the helmet on the bubbles pass the surface without bursting.
    if (p == nullptr || (p->mFlags & TRuvio::kFlagHelmet) != 0) return;
    Vec at;
    particle->globalPosition(&at);
    if (at.y <= p->mWaterHeight) return;
    // Marks the particle for deletion instead of removing it here, while its emitter is still
    // working on it.
    particle->mStatus |= kZPAParticleDelete;
    if (p->mParams.mParticle.mBubbleToRipple.get() != 0.0f) {
      if (PM* m = managerFor(51)) m->emit(51, &at, 0, nullptr);
    }
  }
};

// The current player's wind, stronger as the status goes on; particles differ by their slot.
class TWindCallback : public ZPAParticleCallback {
public:
  void atCalc(ZPAParticleEmitter* emitter, ZPAParticle* particle) override {
    const TRuvio* p = gPlayerCurrent;
    if (p == nullptr) return;
    // The particle's address divided by its size gives a number that differs between neighbours in
    // an array, used as a cheap source of variety.
    const auto slot = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(particle) / sizeof(ZPAParticle));
    // The factor runs from 1 for slot 0 to 4.9375 for slot 63; slot 32 gives 3. The force also
    // grows with mStatusTimer, so it is zero when the status begins.
    const float k = p->mWind.mStrength * static_cast<float>(p->mStatusTimer) *
                    (1.0f + static_cast<float>(slot % 64) / 16.0f);
    particle->addBaseVelocity({p->mWind.mDirection.x * k, p->mWind.mDirection.y * k, p->mWind.mDirection.z * k});
    (void)emitter;
  }
};

// Emitters keep a pointer to their callback after the routine that set it has returned, so these
// live as long as the program.
TBubbleCallback gBubbleCallback;
TWindCallback gWindCallback;

}  // namespace

// ---- Effect routines ------------------------------------------------------------------------------

namespace {

const Mtx* bodyJoint(const TRuvio& p, std::uint8_t named) {
  return p.mModelSet != nullptr ? p.mModelSet->jointMatrix(named) : nullptr;
}

// The body's joint 1 (the first below the root), the joint the whole-body effects ride on.
const Mtx* bodyFirstJoint(const TRuvio& p) {
  // Each link is checked before use, and a model with fewer than two joints gives null, since
  // index 1 would lie past its matrices.
  if (p.mModelSet == nullptr || p.mModelSet->mBody == nullptr) return nullptr;
  const Z3DModelInstance& body = *p.mModelSet->mBody;
  if (body.mJointMatrices == nullptr || body.mModel == nullptr || body.mModel->mJointCount < 2) return nullptr;
  return &body.mJointMatrices[1];
}

// The request is counted even when the matrix is missing. A bound emitter goes on reading the
// matrix, so callers pass one that outlives the call, such as a joint matrix or a member. A scale
// of 1 leaves the emitter's own scales untouched.
void bindToMtx(std::int32_t id, const Mtx* m, std::uint8_t mode, const void* owner, float scale = 1.0f) {
  PM* pm = managerFor(id);
  if (pm != nullptr && m != nullptr) {
    ZPAParticleEmitter* e = pm->emitAndBindToMtx(id, *m, mode, owner);
    if (scale != 1.0f) setAllScales(e, scale);
  }
}

void bindToPos(std::int32_t id, const Vec& at, std::uint8_t mode, const void* owner) {
  if (PM* pm = managerFor(id)) pm->emitAndBindToPos(id, &at, mode, owner);
}

// Returns the emitter, or null when the id can make no effect.
ZPAParticleEmitter* turnedAt(std::int32_t id, const Vec& at, std::int16_t angle) {
  PM* pm = managerFor(id);
  return pm != nullptr ? pm->emitWithRotation(id, &at, 0, angle, 0, 0) : nullptr;
}

void placedBy(std::int32_t id, const Mtx* m, std::uint8_t mode) {
  PM* pm = managerFor(id);
  if (pm != nullptr && m != nullptr) pm->emitWithMtx(id, *m, mode);
}

}  // namespace

void TRuvio::registerGoopEffects() {
  struct Goop {
    std::int32_t id;
    const char* file;
  };
  static constexpr Goop kGoop[] = {{80, "/scene/map/pollution/ms_m_ashios.zpa"},
                                   {294, "/scene/map/pollution/ms_m_spinos.zpa"},
                                   {299, "/scene/map/pollution/ms_m_tokeos.zpa"}};
  if (gParticleBank == nullptr) return;
  for (const Goop& g : kGoop) {
    // An id that already has a resource is left alone, so calling this again is harmless, and a
    // file the stage does not carry is skipped.
    if (gParticleBank->mResources.find(g.id) == nullptr && ZCOFileLoader::getResourceByPath(g.file) != nullptr)
      gParticleBank->registerResource(g.file, g.id);
  }
}

void TRuvio::emitWaveRing() {
  // At zero the ring has faded out and asks for nothing until updateWaveRing sets the alpha back
  // to 255.
  if (mWaveAlpha == 0) return;
  if (PM* pm = managerFor(265)) {
    if (ZPAParticleEmitter* e = pm->emitAndBindToMtx(265, mWaterSurfaceMtx, 1, this)) e->mGlobalPrmColour.a = mWaveAlpha;
  }
  const std::int32_t next = static_cast<std::int32_t>(mWaveAlpha) - mParams.mParticle.mWaveAlphaDec.get();
  // Clamped before the cast to a byte: an alpha of 3 less 5 is -2, which would otherwise wrap to
  // 254 and show the ring almost fully again.
  mWaveAlpha = static_cast<std::uint8_t>(next < 0 ? 0 : next > 255 ? 255 : next);
}

void TRuvio::updateWaveRing() {
  if (gParticleManager != nullptr) {
    if ((mFlags & kFlagSubmerged) != 0) {
      // The three ids work as a set: if one has no resource, none of them is made. The && stops at
      // the first missing id, so the later ones are not counted as requests.
      if (managerFor(489) && managerFor(266) && managerFor(267)) emitMtxEffectSet489(mWaterSurfaceMtx, this);
    } else if (managerFor(488) && managerFor(263) && managerFor(264)) {
      emitMtxEffectSet488(mWaterSurfaceMtx, this);
    }
  }
  // Moving fast enough in the water, but not submerged, starts the ring afresh; once the player
  // slows down, emitWaveRing lets it fade.
  if ((mFlags & kFlagSubmerged) == 0 && (mStatus & kStatusInWater) != 0 &&
      mForwardSpeed > mParams.mParticle.mWaveEmitSpeed.get())
    mWaveAlpha = 255;
}

void TRuvio::emitAtPlayer(std::int32_t id) { emitAt(id, mPosition); }

void TRuvio::emitAt(std::int32_t id, const Vec& point) {
  if (PM* pm = managerFor(id)) pm->emit(id, &point, 0, this);
}

void TRuvio::emitTurned(std::int32_t id, std::int16_t angle) { turnedAt(id, mPosition, angle); }

void TRuvio::emitFootDust(std::int16_t angle) {
  const std::uint16_t kind = mGroundPoly != nullptr ? mGroundPoly->mKind : 0;
  // 0x4104 is 260 with the bit 0x4000 added. No ground polygon counts as kind 0 and still gives
  // dust.
  if (kind == 260 || kind == 261 || kind == 0x4104) return;
  emitTurned(21, angle);
}

void TRuvio::emitHeadDrip(std::int16_t angle) {
  if ((mFlags & (0x10u | 0x100u | 0x200u)) != 0 || isUnderBreathDepth()) return;
  const Mtx* head = bodyJoint(*this, ruvio::kJointHead);
  // Without a head joint the drip starts at the player's position.
  turnedAt(13, head != nullptr ? mtxTranslation(*head) : mPosition, angle);
}

void TRuvio::emitSprayWalk() {
  const TRuvDirector* stage = TRuvDirector::current();
  // Any of the four low stage flags turns the drip off; with no director the drip is allowed.
  if (stage != nullptr && (stage->mStageFlags & 0xF) != 0) return;
  emitHeadDrip(mFacing);
}

void TRuvio::emitHitEffect() {
  bindToPos(14, mJoint1Pos, 0, this);
  startSound(6537);
}

void TRuvio::emitWaterRefill() { bindToPos(15, mJoint1Pos, 0, this); }

void TRuvio::emitCoinSparkle(const Vec& point) {
  emitAt(55, point);
  emitAt(56, point);
}

void TRuvio::emitJumpDust() {
  emitTurned(16, mFacing);
  emitTurned(17, mFacing);
}

void TRuvio::emitSmallJumpDust() {
  if (PM* pm = managerFor(17)) setAllScales(pm->emit(17, &mPosition, 0, this), 0.7f);
}

void TRuvio::emitWaterEntry() {
  const Vec point{mPosition.x, mWaterHeight, mPosition.z};
  // Looks at the previous flags too, so the shallow splash is chosen if the player was submerged
  // in either state.
  if (((mFlags | mPrevFlags) & kFlagSubmerged) != 0) {
    if (mEffect != nullptr) mEffect->startShallowSplash(this);
    emitAt(49, point);
    return;
  }
  if (mEffect != nullptr) mEffect->startDeepSplash(this);
  const bool surfaceStatus = (mStatus & 0x200) != 0;
  // The same limit that startDeepSplash uses for its model: a fast entry gets the stronger set and
  // a rumble, a slow one the weaker set.
  if (std::fabs(mVelocity.y) > mParams.mWaterEffect.mJumpIntoMdlEffectSpY.get()) {
    startPlayerRumble(this, 21, mParams.mMotor.mMotorWall.get());
    if (!surfaceStatus) emitAt(47, point);
    emitAt(48, point);
    if (PM* pm = managerFor(468)) pm->emit(468, &point, 2, this);
  } else {
    if (!surfaceStatus) emitAt(49, point);
    emitAt(50, point);
    if (PM* pm = managerFor(469)) pm->emit(469, &point, 2, this);
  }
}

void TRuvio::emitAirBubble(std::int32_t i) {
  if (!isCurrentPlayer()) return;
  if (PM* pm = managerFor(268)) {
    // The owner address is moved on by i, so the ten calls from loseHealth each pass a different
    // owner rather than all asking for the same one.
    ZPAParticleEmitter* e = pm->emitAndBindToMtx(268, mHeadMtx, 1, reinterpret_cast<const char*>(this) + i);
    if (e != nullptr) e->mParticleCallback = &gBubbleCallback;
  }
}

void TRuvio::emitBodyBubbles() {
  if (!isCurrentPlayer()) return;
  const Mtx* centre = bodyJoint(*this, ruvio::kJointCenter);
  PM* pm = managerFor(273);
  if (pm == nullptr || centre == nullptr) return;
  ZPAParticleEmitter* e = pm->emitAndBindToMtx(273, *centre, 1, this);
  if (e == nullptr) return;
  e->mParticleCallback = &gBubbleCallback;
  const ruvio::TRuvioParticleParams& q = mParams.mParticle;
  const float t = rampBySpeed(mForwardSpeed, q.mBodyBubbleSpMin.get(), q.mBodyBubbleSpMax.get(), 0.0f, 1.0f);
  // Blends the rate by speed: at or below the minimum speed it is mBodyBubbleEmitMin, at or above
  // the maximum mBodyBubbleEmitMax, and halfway it is their mean.
  e->mRate = q.mBodyBubbleEmitMin.get() + t * (q.mBodyBubbleEmitMax.get() - q.mBodyBubbleEmitMin.get());
}

void TRuvio::emitSwimBubbles() {
  if (!isCurrentPlayer() || (mFlags & kFlagDead) != 0) return;
  const float depth = mParams.mParticle.mBubbleDepth.get();
  // Head and centre are tested separately, so a player whose centre alone is deep enough gives
  // body bubbles without head bubbles.
  if (mWaterHeight - mHeadPos.y > depth) {
    if (PM* pm = managerFor(268)) {
      if (ZPAParticleEmitter* e = pm->emitAndBindToMtx(268, mHeadMtx, 1, this)) e->mParticleCallback = &gBubbleCallback;
    }
  }
  if (mWaterHeight - mCenterPos.y > depth) emitBodyBubbles();
}

void TRuvio::emitRunSpray() {
  const Vec point{mPosition.x, mWaterHeight, mPosition.z};
  if (mForwardSpeed > 30.0f) emitAt(52, point);
  // Both ids must be usable, since the pair is made by a single call.
  if (managerFor(53) && managerFor(54)) emitEffectPair53(&point);
}

void TRuvio::emitWireSpin() { bindToMtx(270, bodyFirstJoint(*this), 1, this); }

void TRuvio::emitPoleSlide() { bindToPos(258, mPosition, 1, this); }

void TRuvio::emitPoleSlideBig() { bindToMtx(258, bodyJoint(*this, ruvio::kJointCenter), 1, this, 0.8f); }

void TRuvio::emitSlide() {
  const Mtx* centre = bodyJoint(*this, ruvio::kJointCenter);
  // The mask drops the two top bits of the ground kind, so 4 and 0x4004 both count. This case wins
  // over the water and special-ground tests below.
  if ((mGroundPoly != nullptr && (mGroundPoly->mKind & 0x3FFF) == 4) || (mStatus == 0x800456 && mStatusPhase == 1)) {
    bindToMtx(490, centre, 3, this);
    bindToMtx(274, centre, 1, this);
    bindToMtx(275, centre, 1, this);
    return;
  }
  // No sliding effect is made when the feet are below the water surface.
  if (mWaterHeight > mPosition.y) return;
  if ((mFlags & kFlagSpecialGround) != 0) {
    // Kept in a member because the effect bound to it reads the matrix after this returns.
    makeGroundPlaneMatrix(mCenterPos);
    bindToMtx(272, &mGroundPlaneMtx, 1, this);
    bindToPos(271, mCenterPos, 1, this);
    return;
  }
  bindToMtx(259, bodyFirstJoint(*this), 1, this);
}

void TRuvio::emitWaterSlide() {
  const ruvio::TSurfingParams& s = surfParams(isInWater());
  // The result is used as a scale for all four effects, growing with the speed between the two
  // limits.
  const float rate =
      rampBySpeed(mForwardSpeed, s.mScaleMinSpeed.get(), s.mScaleMaxSpeed.get(), s.mScaleMin.get(), s.mScaleMax.get());
  Z3DMakeRotTransMatrix(0, static_cast<std::uint16_t>(mFacing), 0, mPosition.x, mPosition.y, mPosition.z, mYawMtx);
  bindToMtx(487, bodyFirstJoint(*this), 3, this, rate);
  for (const std::int32_t id : {289, 291, 290}) bindToMtx(id, &mYawMtx, 1, this, rate);
}

void TRuvio::emitArrivalSparkles() {
  struct Sparkle {
    std::int32_t id;
    std::uint8_t joint;
  };
  static constexpr Sparkle kSparkles[] = {
      {26, ruvio::kJointCenter}, {27, ruvio::kJointHead},  {28, ruvio::kJointHead},
      {29, ruvio::kJointHandR},  {30, ruvio::kJointHandL}, {31, ruvio::kChainFootR},
      {32, ruvio::kJointFootR},  {33, ruvio::kChainFootL}, {34, ruvio::kJointFootL},
      {35, ruvio::kJointCenter},
  };
  const bool gun = (mFlags & kFlagBackpack) != 0;
  for (const Sparkle& s : kSparkles) {
    // Effect 35 belongs to the backpack and is left out without one.
    if (s.id == 35 && !gun) continue;
    const Mtx* m = bodyJoint(*this, s.joint);
    PM* pm = managerFor(s.id);
    if (pm == nullptr || m == nullptr) continue;
    if (ZPAParticleEmitter* e = pm->emitWithMtx(s.id, *m, 0)) {
      e->mParticleCallback = &gWindCallback;
      // Both are set per emitter: the callback pushes the particles with the player's wind, and
      // the user data points to that same wind, which is a member and so stays valid.
      e->mUserData = &mWind;
    }
  }
  placedBy(60, bodyJoint(*this, ruvio::kJointCenter), 0);
  // Someone holding the player gets an effect of their own, placed by the matrix of the holder.
  if (mHolder != nullptr) {
    Mtx holder;
    actorRideMatrix(*mHolder, holder);
    placedBy(470, &holder, 2);
  }
}

void TRuvio::emitArrivalRing() { bindToPos(81, mCenterPos, 0, this); }

void TRuvio::emitWarpEffect(std::int32_t kind, float angleDegrees) {
  if (kind < 2) {
    // The factor is 65536 / 360. Going through a 32-bit integer lets large angles wrap: 270
    // degrees gives 49152, stored as -16384.
    const auto angle = static_cast<std::int16_t>(static_cast<std::int32_t>(angleDegrees * 182.04445f));
    emitTurned(kind == 1 ? 65 : 64, angle);
    return;
  }
  struct Ball {
    std::int32_t id;
    std::uint8_t joint;
  };
  static constexpr Ball kBalls[] = {
      {36, ruvio::kJointCenter}, {37, ruvio::kJointHead},  {38, ruvio::kJointHead},  {39, ruvio::kJointHandR},
      {40, ruvio::kJointHandL},  {41, ruvio::kChainFootR}, {42, ruvio::kJointFootR}, {43, ruvio::kChainFootL},
      {44, ruvio::kJointFootL},  {45, ruvio::kJointCenter},
  };
  const bool gun = (mFlags & kFlagBackpack) != 0;
  for (const Ball& b : kBalls) {
    if (b.id != 45 || gun) bindToMtx(b.id, bodyJoint(*this, b.joint), 0, this);
  }
}

void TRuvio::emitLandingSplash() { bindToMtx(260, bodyJoint(*this, ruvio::kJointCenter), 1, this); }

void TRuvio::emitBigLandingSplash() {
  for (const std::int32_t id : {282, 283, 284, 285}) bindToMtx(id, bodyJoint(*this, ruvio::kJointCenter), 1, this);
}

void TRuvio::emitDirtDrops() {
  const Mtx* centre = bodyJoint(*this, ruvio::kJointCenter);
  bindToMtx(261, centre, 1, this);
  bindToMtx(262, centre, 1, this);
  if (mDirtiness > 0.0f) {
    PM* pm = managerFor(294);
    // The rate grows in step with the dirt: 255 gives 1.75 and 51 gives 0.35.
    if (pm != nullptr && centre != nullptr) setRate(pm->emitAndBindToMtx(294, *centre, 1, this), mDirtiness * 1.75f / 255.0f);
  }
}

void TRuvio::emitSquishSplash() {
  bindToPos(276, mCenterPos, 1, this);
  bindToPos(277, mCenterPos, 1, this);
}

// Finds the foot that touches down on this step and makes up to two effects there. An id of zero
// or less turns its effect off; id2 also needs the walk status and a speed above 20.
void TRuvio::emitTarboStep(std::int32_t id1, std::int32_t id2) {
  if (mModelSet == nullptr) return;
  // The frames step by more than one: a frame counts when the next step passes it.
  const Mtx* foot = nullptr;
  if (isRidingTarbo()) {
    const Z3DFramePlayer* ctrl = mTarbo != nullptr ? mTarbo->getAnimFrameCtrl() : nullptr;
    // Without a frame player no step can be timed.
    if (ctrl == nullptr) return;
    if (mStatus == kStatusWalk) {
      if (ctrl->passed(47.0f)) foot = mTarbo->getFootMatrix(true);
      else if (ctrl->passed(16.0f)) foot = mTarbo->getFootMatrix(false);
    } else if (mStatus == kStatusWait) {
      if (ctrl->passed(20.0f) || ctrl->passed(71.0f) || ctrl->passed(134.0f)) foot = mTarbo->getFootMatrix(true);
      else if (ctrl->passed(45.0f) || ctrl->passed(102.0f)) foot = mTarbo->getFootMatrix(false);
    }
  } else if (mStatus == kStatusWalk) {
    if (playingAnimPasses(38.0f)) foot = bodyJoint(*this, ruvio::kJointFootL);
    else if (playingAnimPasses(8.0f)) foot = bodyJoint(*this, ruvio::kJointFootR);
  }
  // On most steps no foot lands, and nothing is made.
  if (foot == nullptr) return;
  mFootPoint = mtxTranslation(*foot);
  if (id2 > 0 && mStatus == kStatusWalk && mForwardSpeed > 20.0f) emitAt(id2, mFootPoint);
  if (id1 > 0) {
    // Built from the foot's position just stored, so the effect placed with it lies along the
    // ground there.
    makeGroundPlaneMatrix(mFootPoint);
    placedBy(id1, &mGroundPlaneMtx, 0);
  }
}

void TRuvio::emitGoopDrip() {
  if (mDirtiness <= 0.0f) return;
  PM* pm = managerFor(299);
  ZPAParticleEmitter* e = pm != nullptr ? pm->emitAndBindToMtx(299, mWaterSurfaceMtx, 1, this) : nullptr;
  // The dirt sets the share of the maximum rate: 255 gives all of it, 51 a fifth. setRate and
  // setAllScales both accept the null left by a missing effect.
  setRate(e, mDirtiness * mParams.mParticle.mMeltInWaterMax.get() / 255.0f);
  if ((mFlags & kFlagSubmerged) != 0) setAllScales(e, 0.6f);
}

void TRuvio::emitWaterGunBurst() {
  for (const std::int32_t id : {5, 4, 18}) emitAtPlayer(id);
  // The first three effects appear at the player in any case; the muzzle ones need the backpack
  // and a known muzzle position.
  if ((mFlags & kFlagBackpack) == 0 || !mWaterGun.mHasMuzzle) return;
  for (const std::int32_t id : {1, 2, 3}) bindToPos(id, mWaterGun.mMuzzlePos[0], 0, this);
}

void TRuvio::emitElectricShock() {
  for (const std::int32_t id : {278, 280, 279}) bindToPos(id, mCenterPos, 1, this);
}

void TRuvio::emitShockedBody() { bindToPos(139, mCenterPos, 0, this); }

void TRuvio::emitKickSpark() {
  // Called on every step, but goes on just at the step where the animation passes frame 8, so one
  // kick gives one spark.
  if (!playingAnimPasses(8.0f)) return;
  // If the joint is missing, the foot point stored last is used again.
  if (const Mtx* foot = bodyJoint(*this, ruvio::kChainFootR)) mFootPoint = mtxTranslation(*foot);
  emitAt(57, mFootPoint);
  startPlayerRumble(this, 21, mParams.mMotor.mMotorWall.get());
}

void TRuvio::emitSleepEffect() { bindToPos(292, mSleepPoint, 1, this); }

void TRuvio::clearSleepEffect() {
  if (gParticleManager == nullptr) return;
  RuvioParticleManager::Slot* slots = gParticleManager->slotsOf(292, 1);
  for (std::int32_t i = 0; slots != nullptr && i < gParticleManager->mSlotsPerEffect; ++i) {
    // The slots of an effect are shared by all owners, so the ones held by others are passed over.
    if (slots[i].owner != this) continue;
    if (ZPAParticleEmitter* e = slots[i].emitter.get()) e->freeAllParticles();
  }
}

void TRuvio::emitCartWind() {
  // The cart is what the player rides (or stands on); its matrix and last position are kept here
  // so the bound emitters read them after this returns.
  const TLiveActor* cart = mRiddenActor != nullptr ? mRiddenActor : groundOwner();
  if (cart == nullptr) return;
  actorRideMatrix(*cart, mCartMtx);
  const Vec now = mtxTranslation(mCartMtx);
  const float dx = now.x - mCartPrevPos.x, dy = now.y - mCartPrevPos.y, dz = now.z - mCartPrevPos.z;
  // The distance since the last call stands for the cart's speed: a move of (3, 0, 4) gives 5, and
  // both rates are 5 times their parameter. A cart at rest gives zero.
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Stored after the distance is taken; earlier, the difference would be zero each time.
  mCartPrevPos = now;
  if (PM* pm = managerFor(287)) setRate(pm->emitAndBindToMtx(287, mCartMtx, 1, this), mParams.mParticle.mDaduvedWind.get() * d);
  if (PM* pm = managerFor(288)) setRate(pm->emitAndBindToMtx(288, mCartMtx, 1, this), d * mParams.mParticle.mDaduvedSpark.get());
}

void TRuvio::emitWallKick() {
  const Vec at{mPosition.x, mPosition.y + 30.0f, mPosition.z};
  if (PM* pm = managerFor(57)) setAllScales(pm->emit(57, &at, 0, this), 1.2f);
}

void TRuvio::emitDive() {
  if (PM* pm = managerFor(83)) setAllScales(pm->emit(83, &mPosition, 0, this), 0.5f);
}

bool TRuvio::isSplashPlaying() const { return mEffect != nullptr && mEffect->isSplashPlaying(); }

void TRuvio::initEffects() {
  registerGoopEffects();
  // The object is made once. init runs again on later calls and makes just the models that are
  // still absent.
  if (mEffect == nullptr) mEffect.reset(new (std::nothrow) TRuvioEffect());
  if (mEffect != nullptr) mEffect->init(this);
}

void TRuvio::performEffects(std::uint32_t passFlags) {
  // The ring is tied to the 0x1 pass so that its alpha does not fade again in the other passes of
  // a frame; the effect object gets all the flags and sorts them itself.
  if ((passFlags & 0x1) != 0) emitWaveRing();
  if (mEffect != nullptr) mEffect->perform(passFlags);
}

RuvioParticleManager* playerEffectManager(std::int32_t id) { return managerFor(id); }

bool playerTraceHas(const char* word) {
  static const char* const trace = std::getenv("KVR_PORT_TRACE");
  // Matches any part of the variable's text, so several words can be set together. An unset
  // variable matches nothing.
  return trace != nullptr && std::strstr(trace, word) != nullptr;
}

bool effectTraceOn() {
  static const bool on = playerTraceHas("effect");
  return on;
}

std::uint32_t playerEffectRequests(std::int32_t id) {
  const bool inTable = id >= 0 && id < static_cast<std::int32_t>(kParticleIds);
  return gEffectRequests[inTable ? static_cast<std::size_t>(id) : kParticleIds];
}

void clearPlayerEffectRequests() {
  // Clears the shared last entry for ids outside the table as well.
  for (std::uint32_t& n : gEffectRequests) n = 0;
}

// Kept out of line, here where TRuvioEffect is a complete type, so the owning pointer can be
// declared without it.
void TRuvio::TEffectDeleter::operator()(TRuvioEffect* effect) const { delete effect; }

// ---- The effect object ----------------------------------------------------------------------------

namespace {

constexpr char kSplashFolder[] = "ruvio/04_tobikomi";
constexpr char kSplashModel[] = "/ruvio/04_tobikomi/04_tobikomi.bmd";
constexpr char kSplashAnm[] = "04_tobikomi";
constexpr char kBoostFolder[] = "ruvio/01_waterboost";
constexpr char kBoostModel[] = "/ruvio/01_waterboost/01_waterboost.bmd";
constexpr std::int32_t kSplashKinds[] = {kAnmBck, kAnmBpk, kAnmBtk, kAnmBrk};

}  // namespace

TRuvioEffect::TRuvioEffect() : HitActor("\x83\x8b\x83\x94\x83\x42\x83\x49\x83\x47\x83\x74\x83\x46\x83\x4e\x83\x67") {}

// The models, their shared data and animations were made on the stage's heap with the player and
// go with that heap, as the stage's other models do.
TRuvioEffect::~TRuvioEffect() = default;

void TRuvioEffect::init(TRuvio* player) {
  mPlayer = player;
  if (mSlots[0].model == nullptr) {
    if (TAnmModel** pair = createAnmModelsWithAnims(kSplashFolder, kSplashModel, kSplashSlots, 0x11000000, 0)) {
      for (std::int32_t i = 0; i < kSplashSlots; ++i) mSlots[i].model = pair[i];
      // Frees just the array that carried the pointers; the models themselves stay in use through
      // the slots.
      delete[] pair;
    }
    if (mSlots[0].model == nullptr) OSPrintReport("[port] player effect: %s is missing; no dive-in splash\n", kSplashModel);
  }
  if (mBoostModel == nullptr) {
    mBoostModel = createAnmModelWithAnims(kBoostFolder, kBoostModel, 0x11000000, 0);
    if (mBoostModel == nullptr) OSPrintReport("[port] player effect: %s is missing; no turbo boost\n", kBoostModel);
  }
  // The conductor's list of other objects would run it; the player's passes run it instead.
}

// Takes the first idle slot that has a model and returns its index, or -1 when all are busy or
// none was loaded. A splash already playing is never cut short.
std::int32_t TRuvioEffect::startSplash(const Mtx matrix) {
  std::int32_t chosen = -1;
  for (std::int32_t i = 0; i < kSplashSlots && chosen < 0; ++i) {
    if (mSlots[i].active == 0 && mSlots[i].model != nullptr) chosen = i;
  }
  if (chosen < 0) return -1;
  TAnmModel& m = *mSlots[chosen].model;
  if (m.mModel != nullptr) MTXCopyMatrix(matrix, m.mModel->mBaseMatrix);
  for (const std::int32_t kind : kSplashKinds) {
    m.setAnmByName(kSplashAnm, kind);
    if (Z3DFramePlayer* f = m.getAnmFrameCtrl(kind)) {
      // A slot used before still has its animations at the end, so each one is wound back;
      // otherwise perform would find it finished at once and free the slot.
      f->mFrame = 0.0f;
      f->mState = 0;
    }
  }
  mSlots[chosen].active = 1;
  return chosen;
}

std::int32_t TRuvioEffect::startDeepSplash(TRuvio* p) {
  const ruvio::TWaterEffectParams& w = p->mParams.mWaterEffect;
  const float speed = std::fabs(p->mVelocity.y);
  // No model for a slow entry, or where roof and ground are less than 50 units apart.
  if (speed < w.mJumpIntoMdlEffectSpY.get() || p->mRoofHeight - p->mGroundHeight < 50.0f) return -1;
  // Maps the entry speed to 0 to 1. With limits 10 and 30, a speed of 20 gives 0.5; with a minimum
  // scale of 1 and a width of 2 the model is then scaled by 2.
  float t = (speed - w.mJumpIntoMinY.get()) / (w.mJumpIntoMaxY.get() - w.mJumpIntoMinY.get());
  if (!(t > 0.0f)) t = 0.0f;  // also a zero-width range (NaN)
  if (t > 1.0f) t = 1.0f;
  const float s = w.mJumpIntoScaleMin.get() + t * w.mJumpIntoScaleWidth.get();
  Mtx scale, m;
  MTXMakeScale(scale, s, s, s);
  // The scale is on the right, so it acts in the model's own space before the surface matrix
  // places the result.
  MTXMultiplyMatrix(p->mWaterSurfaceMtx, scale, m);
  return startSplash(m);
}

std::int32_t TRuvioEffect::startShallowSplash(TRuvio* p) {
  Mtx scale, m;
  // Wider than it is high and the same for every speed, unlike the deep splash.
  MTXMakeScale(scale, 0.8f, 0.4f, 0.8f);
  MTXMultiplyMatrix(p->mWaterSurfaceMtx, scale, m);
  return startSplash(m);
}

void TRuvioEffect::perform(std::uint32_t flags) {
  if (mPlayer == nullptr) return;
  const Mtx* muzzle = mPlayer->mWaterGun.getMuzzleMatrix(0);
  if ((flags & 0x1) != 0 && mBoostModel != nullptr) {
    const bool ready = (mPlayer->mFlags & kFlagTurboReady) != 0;
    // The boost goes from off to on to ending and back to off. While the ending animation plays, a
    // new ready flag is not looked at, so the boost cannot restart until the state is off again.
    if (mBoostState == kBoostOn) {
      if (!ready) {
        mBoostModel->setAnmByName("01_waterboost_out", kAnmBck);
        if (Z3DFramePlayer* f = mBoostModel->getAnmFrameCtrl(kAnmBck)) f->mFrame = 0.0f, f->mState = 0;
        mBoostState = kBoostEnding;
      } else if (muzzle != nullptr) {
        // Asked for on each pass while the boost is on, so the effects follow the muzzle and are
        // no longer requested once it ends.
        bindToMtx(254, muzzle, 1, this);
        bindToMtx(255, muzzle, 1, this);
      }
    } else if (mBoostState == kBoostOff) {
      if (ready) {
        mBoostModel->setAnmByName("01_waterboost_in", kAnmBck);
        mBoostModel->setAnmByName("01_waterboost", kAnmBtk);
        for (const std::int32_t kind : {kAnmBck, kAnmBtk}) {
          if (Z3DFramePlayer* f = mBoostModel->getAnmFrameCtrl(kind)) f->mFrame = 0.0f, f->mState = 0;
        }
        mBoostState = kBoostOn;
      }
    } else if (mBoostModel->isAnmFinished(kAnmBck)) {
      mBoostState = kBoostOff;
    }
  }
  if (mBoostModel != nullptr && mBoostState != kBoostOff) {
    if ((flags & 0x2) != 0 && muzzle != nullptr) {
      // The matrix is copied before the 0x2 pass, which then works with the muzzle's present
      // place. Without a muzzle this pass is skipped.
      if (mBoostModel->mModel != nullptr) MTXCopyMatrix(*muzzle, mBoostModel->mModel->mBaseMatrix);
      mBoostModel->perform(0x2, nullptr);
    }
    mBoostModel->perform(flags & 0x204, nullptr);
  }
  for (TSplashSlot& s : mSlots) {
    if (s.active == 0 || s.model == nullptr) continue;
    s.model->perform(flags, nullptr);
    // The BCK animation alone decides when a splash is over, though startSplash starts four kinds;
    // the slot is then free for the next one.
    if (s.model->isAnmFinished(kAnmBck)) s.active = 0;
  }
}
