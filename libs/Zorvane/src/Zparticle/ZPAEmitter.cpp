// An emitter's step: key frames, context, emission in its volume with initial velocities, the
// particle and child steps; and the particles' own velocity and movement rules.
#include "Zparticle/ZPAEmitter.h"

#include <cstring>
#include <initializer_list>

#include "Zparticle/ZPAEmitterSystem.h"
#include "Zparticle/ZPAMath.h"
#include "Zparticle/ZPAResource.h"
#include "Zparticle/ZPABlockReader.h"

namespace {

// One record serves all emitters: prepareContext refills it for the emitter being stepped, emit
// adds the count and the sphere walk, and the particle methods read it without being told their
// emitter. Steps of two emitters must therefore not interleave, and a particle method called
// outside a step sees the values of the emitter prepared last.
ZPACalcContext gContext;

void emitterIdentity(Mtx m) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

// out = a * b for the 3 x 3 parts, translation 0.
void concat3(const Mtx a, const Mtx b, Mtx out) {
  // The product is built in a local matrix, so out may be the same matrix as a or b.
  Mtx r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    r[i][3] = 0.0f;
  }
  std::memcpy(out, r, sizeof r);
}

// The columns of m's 3 x 3 part scaled by s.
void scaleColumns(const Mtx m, const Vec& s, Mtx out) {
  // Scaling columns equals m times a diagonal matrix: a vector is scaled along its own axes first
  // and rotated afterwards. The translation column passes through unscaled.
  for (int i = 0; i < 3; ++i) {
    out[i][0] = m[i][0] * s.x;
    out[i][1] = m[i][1] * s.y;
    out[i][2] = m[i][2] * s.z;
    out[i][3] = m[i][3];
  }
}

// World position is local position times the global scale, axis by axis, plus the base. It has to
// run again after a change of local position or base, as createParticle and move do.
void refreshGlobal(ZPAParticle& p) {
  p.mGlobalPosition = ZPAAdd(ZPAMulAxes(p.mLocalPosition, gContext.globalScale), p.mBasePosition);
}

}  // namespace

// Shared by all emitters: the constructor steps it once per emitter, so that emitters built one
// after another start their own mSeed at different points.
std::uint32_t& ZPAEmitterSeed() {
  static std::uint32_t seed = 0;
  return seed;
}

ZPACalcContext& ZPACalcContext::current() { return gContext; }

// ---- Particle ---------------------------------------------------------------------------------------------

void ZPAParticle::reset() {
  // Runs when a particle goes back to the free list, not when it is taken out. Creation relies on
  // that: it sets status bits with |=, and createParticle leaves age, drag and kept velocity as
  // they are set here.
  mStatus = 0;
  mLocalPosition = {0, 0, 0};
  mAge = 0;
  mCallback = nullptr;
  mAcceleration = 0;
  mKeptVelocity = {0, 0, 0};
  mDragStrength = 1.0f;
  mDrag = 1.0f;
}

void ZPAParticle::calcVelocity() {
  // Field velocity is rebuilt from zero in each step: the fields act on the particle first, then
  // calcMovement adds the kept part. What must last from step to step belongs in mBaseVelocity or
  // mKeptVelocity.
  mFieldVelocity = {0, 0, 0};
  // A following particle is re-anchored to the emitter's present position in each step; one
  // without the flag keeps the base it was born with.
  if ((mStatus & kZPAParticleFollows) != 0) mBasePosition = gContext.emitterWorldPosition;
  if (mAcceleration != 0.0f) mBaseVelocity = ZPAAdd(mBaseVelocity, ZPAScale(mInitialDirection, mAcceleration));
  if ((mStatus & kZPAParticleNoFields) == 0) gContext.fieldList->applyAll(*this);
  // A factor per step on the base velocity alone: 0.9 leaves 0.9 of it after one step and 0.81
  // after two. Field and kept velocity are not damped here.
  if (mAirResistance < 1.0f) mBaseVelocity = ZPAScale(mBaseVelocity, mAirResistance);
  calcMovement();
}

void ZPAParticle::calcMovement() {
  // This adds to mFieldVelocity in place, so the method may run once per clearing of that field; a
  // second call would count the kept velocity twice.
  mFieldVelocity = ZPAAdd(mFieldVelocity, mKeptVelocity);
  const Vec v = ZPAAdd(mBaseVelocity, mFieldVelocity);
  mMovement = {v.x * mDrag * mMoment, v.y * mDrag * mMoment, v.z * mDrag * mMoment};
}

bool ZPAParticle::wantsChildren() const {
  const ZPAParticleEmitter* e = gContext.emitter;
  // This test has to stay ahead of the dereference of mChild below, which prepareContext treats as
  // possibly null.
  if (e->mHasChildren == 0) return false;
  const ZPAChildBlock& c = *e->mEmitterData->mChild;
  // Dividing by lifetime - 1 makes the last age lived give 1: with a lifetime of 11, age 10 gives
  // 10 / 10. Lifetimes of 1 or less take 1 outright, which avoids a division by zero.
  const float ratio = mLifetime > 1.0f ? mAge / (mLifetime - 1.0f) : 1.0f;
  if (ratio < c.mChildSpawnStart) return false;
  if (c.mChildStep == 0) return true;
  return ZPAWrap(ZPATrunc(mAge), c.mChildStep + 1) == 0;
}

void ZPAParticle::callAtCalc(ZPAParticleEmitter* emitter) {
  if (mCallback != nullptr) mCallback->atCalc(emitter, this);
}

void ZPAParticle::callAtDraw(ZPAParticleEmitter* emitter) {
  if (mCallback != nullptr) mCallback->atDraw(emitter, this);
}

void ZPAParticle::globalPosition(Vec* out) const {
  *out = ZPAAdd(ZPAMulAxes(ZPAAdd(mLocalPosition, mMovement), gContext.globalScale), mBasePosition);
}

// baseSize acts as a half extent, hence the 2: scaleX 1.5 with a base of 10 gives a width of 30.
// The value depends on what the shared draw context holds at the time of the call.
float ZPAParticle::drawWidth() const { return mDrawData.scaleX * 2.0f * ZPADrawCtx().baseSize[0]; }
float ZPAParticle::drawHeight() const { return mDrawData.scaleY * 2.0f * ZPADrawCtx().baseSize[1]; }

// ---- Owner -------------------------------------------------------------------------------------------------

ZPAParticleEmitter* ZPAEmitterHandle::get() const {
  // The stored generation tells the emitter the handle was made for from a later use of the same
  // object; on a mismatch the handle reads as null. The emitter's memory must still exist, since
  // its generation is read through the pointer.
  return emitter != nullptr && emitter->mGeneration == generation ? emitter : nullptr;
}

// The loop takes the first link again and again, and ends because stopForLostOwner unlinks
// mOwnerLink. Without that unlinking it would not terminate.
void ZPAEmitterOwner::releaseEmitters() {
  while (ZSPPtrLink* link = mEmitters.first()) link->objectAs<ZPAParticleEmitter>()->stopForLostOwner();
}

void ZPAParticleEmitter::bindOwner(ZPAEmitterOwner* owner, const void* target) {
  // Unlinking first keeps the emitter in one owner's list at most. A null owner just detaches it,
  // and the follow target is dropped with it.
  mOwnerLink.unlink();
  mFollowTarget = owner != nullptr ? target : nullptr;
  if (owner != nullptr) owner->mEmitters.append(&mOwnerLink);
}

void ZPAParticleEmitter::stopForLostOwner() {
  mOwnerLink.unlink();
  mFollowTarget = nullptr;
  mEmitterCallback = nullptr;
  mParticleCallback = nullptr;
  // Particles carry their own copy of the callback, taken at birth, so clearing the emitter's
  // pointer is not enough: both lists have to be walked.
  for (ZSPPtrList* list : {&mParticles, &mChildren}) {
    for (ZSPPtrLink* l = list->first(); l != nullptr; l = l->next()) l->objectAs<ZPAParticle>()->mCallback = nullptr;
  }
  // No further emission; the system frees the emitter once its last particle has gone.
  mStatus = (mStatus | kZPAEmitterStopEmit | kZPAEmitterEnded) & ~kZPAEmitterKeep;
  // A negative limit makes checkEnd return true at once, without consulting the keep flag.
  mMaxFrame = -1;
}

// ---- Emitter --------------------------------------------------------------------------------------------------

ZPAParticleEmitter::ZPAParticleEmitter() : mLink(this), mOwnerLink(this) {
  emitterIdentity(mGlobalRotation);
  mSeed = ZPARandomStep(ZPAEmitterSeed());
}

// The reader is a cursor, so the order of these reads is the layout of the block. Moving, adding
// or dropping one shifts the fields that follow.
void ZPAParticleEmitter::readEmitterBlock(const ZPADataBlock& block) {
  zpa_detail::BlockReader r(block, 12);
  mEmitterScale = r.vec3();
  mEmitterTranslation = r.vec3();
  for (std::int16_t& a : mEmitterRotation) a = r.s16();
  mVolumeType = r.u8();
  mRateStep = r.u8();
  r.skip(2);
  mDivisionCount = r.u16();
  mRate = r.f32();
  mRateRandom = r.fx();
  mMaxFrame = r.s16();
  mStartFrame = r.s16();
  mVolumeSize = r.u16();
  mVolumeSweep = r.fx();
  mMinRadius = r.fx();
  mLifetime = r.s16();
  mLifetimeRandom = r.fx();
  mMoment = r.fx();
  mMomentRandom = r.fx();
  mVelocityRatioRandom = r.fx();
  mAccelerationRandom = r.fx();
  mAirResistance = r.fx();
  mAirResistanceRandom = r.fx();
  mVelocityOmni = r.f32();
  mVelocityAxis = r.f32();
  mVelocityRandom = r.f32();
  mVelocityDirection = r.f32();
  mAcceleration = r.f32();
  // Separate declarators are evaluated left to right, so the three reads keep the order x, y, z;
  // as plain function arguments their order would not be fixed.
  const float dx = r.fx(), dy = r.fx(), dz = r.fx();
  mDirection = ZPANormalized({dx, dy, dz});
  mSpread = r.fx();
  mEmitterFlags = r.u32();
  mKeyFrameMask = r.u32();
}

// Leaves mGlobalScale as it was; placeScaledFromMatrix is the variant that also replaces the
// scale.
void ZPAParticleEmitter::placeFromMatrix(const Mtx m) { ZPADecompose(m, mGlobalRotation, &mGlobalTranslation); }

void ZPAParticleEmitter::placeScaledFromMatrix(const Mtx m) {
  ZPADecomposeScaled(m, mGlobalRotation, &mGlobalScale, &mGlobalTranslation);
}

void ZPAParticleEmitter::worldPosition(Vec* out) const {
  // Worked out from the emitter's own fields and not from gContext, so the result is right outside
  // a step and while another emitter is being stepped.
  Mtx m;
  scaleColumns(mGlobalRotation, mGlobalScale, m);
  *out = ZPAAdd(ZPARotate(m, mEmitterTranslation), mGlobalTranslation);
}

// list must be the one that holds the particle. The link moves to the system's free list, so a
// caller walking the list has to fetch the next link beforehand.
void ZPAParticleEmitter::freeParticle(ZSPPtrList& list, ZPAParticle& particle) {
  particle.reset();
  list.remove(&particle.mLink);
  mSystem->mParticleFreeList.prepend(&particle.mLink);
}

void ZPAParticleEmitter::freeAllParticles() {
  for (ZSPPtrList* list : {&mParticles, &mChildren}) {
    while (ZSPPtrLink* link = list->first()) freeParticle(*list, *link->objectAs<ZPAParticle>());
  }
}

bool ZPAParticleEmitter::waitForStart() {
  // The counter is compared before it is advanced: with a start frame of 2 and a step of 1, the
  // calls see 0, 1 and 2, and the third returns true. A negative step cannot take the counter
  // below 0.
  const std::int32_t w = ZPATrunc(mWaitCounter);
  if (mStartFrame > w) {
    const float next = mWaitCounter + mWaitStep;
    mWaitCounter = next > 0.0f ? next : 0.0f;
  }
  return mStartFrame <= w;
}

bool ZPAParticleEmitter::checkEnd() {
  // Zero means no end. A positive limit is met once the whole part of the tick reaches it: with
  // 30, a tick of 29.9 goes on and 30.0 ends.
  if (mMaxFrame == 0) return false;
  if (mMaxFrame < 0) {
    mStatus |= kZPAEmitterEnded;
    return true;
  }
  if (mMaxFrame <= ZPATrunc(mTick)) {
    mStatus |= kZPAEmitterEnded;
    // With the keep flag the emitter is marked ended, which stops emission in calc, yet the method
    // still answers false.
    return (mStatus & kZPAEmitterKeep) == 0;
  }
  return false;
}

void ZPAParticleEmitter::applyKeyFrames() {
  const ZPAEmitterData& d = *mEmitterData;
  // Curves are paired with the set bits of the mask in ascending order. With bits 1 and 5 set,
  // curve 0 drives the volume size and curve 1 the moment.
  std::uint32_t bit = 0;
  for (std::uint32_t i = 0; i < d.mKeyFrameCount; ++i, ++bit) {
    while (bit < 32 && (mKeyFrameMask & (1u << bit)) == 0) ++bit;
    if (bit >= 32) return;  // blocks without a bit of the mask do nothing
    // A bit above 10 still uses up its curve, so the pairing of later ones is kept, but it drives
    // nothing.
    if (bit > 10) continue;
    const ZPAKeyFrameBlock& k = *d.mKeyFrames[i];
    float x = mTick;
    if (k.mLoop != 0) {
      // Whole periods are taken off and the fraction stays. With the last key at 9 the period is
      // 10, so a time of 23.5 loses 20 and is read at 3.5.
      const std::int64_t whole = ZPATrunc(x);
      // 64 bits: a last key at or past 2^31 frames would overflow the + 1.
      const std::int64_t period = std::int64_t{ZPATrunc(k.mKeys[k.mKeyCount - 1].time)} + 1;
      // A period of 0 or below cannot wrap: such a curve is read unwrapped.
      if (period > 0) x -= static_cast<float>(whole - whole % period);
    }
    const float v = k.evaluate(x);
    switch (bit) {
      case 0: mRate = v; break;
      case 1: mVolumeSize = static_cast<std::uint16_t>(ZPATrunc(v)); break;
      case 2: mVolumeSweep = v; break;
      case 3: mKeyValue3 = v; break;
      case 4: mLifetime = static_cast<std::int16_t>(ZPATrunc(v)); break;
      case 5: mMoment = v; break;
      case 6:
      case 7: mVelocityOmni = v; break;
      case 8: mVelocityDirection = v; break;
      case 9: mSpread = v; break;
      case 10: mDraw.work.baseScale = v; break;
      default: break;
    }
  }
}

// Must follow applyKeyFrames and precede emission and the particle steps, which read the matrices,
// scale and field list set here.
void ZPAParticleEmitter::prepareContext() {
  ZPACalcContext& c = gContext;
  c.emitter = this;
  c.fieldList = &mFieldList;
  const ZPAChildBlock* child = mEmitterData->mChild;
  c.childInheritDrag = child != nullptr && child->mChildInheritDrag != 0;
  Mtx local;
  // The factor 182 brings degrees to the 65536 steps of a full turn, slightly short: 90 becomes
  // 16380, where an exact quarter is 16384.
  ZPAEulerToMatrix(static_cast<std::uint16_t>(mEmitterRotation[0] * 182), static_cast<std::uint16_t>(mEmitterRotation[1] * 182),
                   static_cast<std::uint16_t>(mEmitterRotation[2] * 182), local);
  std::memcpy(c.globalRotation, mGlobalRotation, sizeof(Mtx));
  // The emitter's own rotation is applied first and the global one after it.
  concat3(mGlobalRotation, local, c.rotation);
  // Carries the emitter's scale but not the global one, because refreshGlobal multiplies local
  // positions by the global scale; including it here would apply it twice.
  scaleColumns(c.rotation, mEmitterScale, c.rotationScaled);
  scaleColumns(mGlobalRotation, mGlobalScale, c.globalMatrix);
  c.globalMatrix[0][3] = mGlobalTranslation.x;
  c.globalMatrix[1][3] = mGlobalTranslation.y;
  c.globalMatrix[2][3] = mGlobalTranslation.z;
  c.emitterWorldPosition = ZPATransform(c.globalMatrix, mEmitterTranslation);
  c.emitterScaleTotal = ZPAMulAxes(mEmitterScale, mGlobalScale);
  c.globalScale = mGlobalScale;
  // A direction of almost no length cannot be normalised. Zero vector and zero frame make the
  // directional part of the velocity vanish.
  if (ZPADot(mDirection, mDirection) <= kZPATiny) {
    c.direction = {0, 0, 0};
    std::memset(c.directionFrame, 0, sizeof(Mtx));
  } else {
    c.direction = ZPANormalized(mDirection);
    // directionFrame carries +z onto the direction. When the two already coincide there is no
    // rotation axis to derive, and the identity is the answer.
    if (c.direction.x == 0.0f && c.direction.y == 0.0f && c.direction.z == 1.0f)
      emitterIdentity(c.directionFrame);
    else
      ZPARotationBetween(c.direction, {0, 0, 1}, c.directionFrame);
  }
}

void ZPAParticleEmitter::calc() {
  gContext.emissionCount = 0;
  // Read once, before the callbacks run: a callback that sets or clears the stop flag changes this
  // choice from the next step on. A stopped emitter still gets both callbacks.
  const bool running = (mStatus & kZPAEmitterStopCalc) == 0;
  // A callback may free this emitter; a freed one is neither stepped nor given particles.
  const std::uint32_t generation = mGeneration;
  if (running) applyKeyFrames();
  callBeforeCalc();
  if (mGeneration != generation) return;
  if (running) {
    prepareContext();
    mDraw.calcEmitter();
    mFieldList.prepareAll();
    // An ended emitter creates nothing more, but its living particles are still stepped below.
    if ((mStatus & kZPAEmitterEnded) == 0) emit();
  }
  callAfterCalc();
  if (!running || mGeneration != generation) return;
  // False means that a callback emptied the list during the walk. The emitter itself may be gone
  // too, so neither the children nor the tick are touched.
  if (!stepParticles()) return;
  if (!stepChildren()) return;
  const float next = mTick + mTickStep;
  mTick = next > 0.0f ? next : 0.0f;
}

void ZPAParticleEmitter::emit() {
  ZPACalcContext& c = gContext;
  // The gate was set at the end of the previous emit. With a step factor of 0.5 the accumulator
  // reaches 1 on every second call, so emission happens on every second step.
  if ((mStatus & kZPAEmitterGateOpen) != 0) {
    std::int32_t n = 0;
    // In this mode the count comes from the division number and the rate is ignored.
    if ((mEmitterFlags & kZPAEmitFixedInterval) != 0) {
      const std::int32_t d = mDivisionCount;
      switch (mVolumeType) {
        case 5:
        case 6: n = d; break;
        case 1: {
          // Only the low 16 bits count below; unsigned arithmetic wraps where d is large.
          n = static_cast<std::int32_t>(4u * static_cast<std::uint32_t>(d) * static_cast<std::uint32_t>(d) + 2u);
          // The sphere is laid out in rings, equator first, then pairs above and below. With 2
          // divisions that is 8 + 4 + 4 + 1 + 1 = 18 particles, the same as 4 * 2 * 2 + 2.
          c.sphereCounter = 0;
          c.sphereRing = d > 0 ? 4 * d : 1;
          c.sphereLatitude = 0;
          c.sphereLongitude = 0;
          c.sphereFlag = true;
          c.sphereLatStep = static_cast<std::uint32_t>(d > 0 ? 0x4000 / d : 0x4000);
          c.sphereLonStep = static_cast<std::uint32_t>(ZPATrunc(mVolumeSweep * 65536.0f) / c.sphereRing);
          break;
        }
        default: break;
      }
    } else {
      float r = mRate;
      // Varies the rate symmetrically: a rate of 4 with a random share of 0.5 gives 2 for a draw
      // of 0 and 6 for a draw of 1.
      if (mRateRandom != 0.0f) r = mRate + (2.0f * ZPARandomUnit(mSeed) - 1.0f) * mRateRandom * mRate;
      // The fraction is carried over: a rate of 0.4 adds up to 0.4, 0.8 and 1.2, so the third step
      // emits one particle and keeps 0.2.
      mRateAccumulator += r;
      if (mRateAccumulator >= 1.0f) {
        n = ZPATrunc(mRateAccumulator);
        mRateAccumulator -= static_cast<float>(n);
      } else {
        // On the first emission a positive rate yields one particle at once, without charging the
        // accumulator, so a slow emitter does not start empty.
        n = r > 0.0f && (mStatus & kZPAEmitterFirstEmit) != 0 ? 1 : 0;
      }
    }
    c.emissionCount = static_cast<std::int16_t>(n);
    // With emission stopped the count and the accumulator still advance; just the creation is
    // skipped.
    if ((mStatus & kZPAEmitterStopEmit) == 0) {
      for (std::int32_t i = 0; i < c.emissionCount; ++i) {
        c.emissionIndex = i;
        // Null means the free list has run out, and the rest of this step's particles are dropped,
        // not postponed.
        if (createParticle() == nullptr) break;
      }
    }
  }
  if (mStepFactor == 1.0f) {
    mStatus |= kZPAEmitterGateOpen;
  } else {
    mStepAccumulator += mStepFactor;
    if (mStepAccumulator >= 1.0f) {
      mStepAccumulator -= 1.0f;
      mStatus |= kZPAEmitterGateOpen;
    } else {
      mStatus &= ~kZPAEmitterGateOpen;
    }
  }
  mStatus &= ~kZPAEmitterFirstEmit;
}

ZPAParticle* ZPAParticleEmitter::createParticle() {
  ZPACalcContext& c = gContext;
  ZSPPtrLink* link = mSystem->mParticleFreeList.first();
  if (link == nullptr) return nullptr;
  ZPAParticle& p = *link->objectAs<ZPAParticle>();
  // The new particle is stepped later in the same calc. The flag makes that first step leave its
  // age at 0.
  p.mStatus |= kZPAParticleSkipAge;
  mParticles.prepend(link);
  if ((mEmitterFlags & kZPAEmitFollow) != 0) p.mStatus |= kZPAParticleFollows;
  p.mBasePosition = c.emitterWorldPosition;

  const float size = static_cast<float>(mVolumeSize);
  const bool fixed = (mEmitterFlags & kZPAEmitFixedInterval) != 0;
  // Narrows an angle to a share of the turn centred on 0. With a sweep of 0.5, 49152 becomes 16384
  // * 0.5 = 8192, and 0 becomes -16384, which wraps to 49152. Truncating to a signed value first
  // matters, as converting a negative float straight to unsigned is undefined.
  const auto sweep = [&](std::uint16_t angle) -> std::uint16_t {
    if (mVolumeSweep >= 1.0f) return angle;
    return static_cast<std::uint16_t>(ZPATrunc(mVolumeSweep * static_cast<float>(std::int32_t{angle} - 32768)));
  };
  // Gives a share between mMinRadius and 1. The square root evens out the density over a disc with
  // no inner hole; a draw of 0.25 becomes 0.5, and with a minimum of 0.2 the result is 0.8 * 0.5 +
  // 0.2 = 0.6.
  const auto radius = [&]() {
    const float u = ZPARandomUnit(mSeed);
    const float f = (mEmitterFlags & kZPAEmitSqrtRadius) != 0 ? ZPASqrtPositive(u) : u;
    return (1.0f - mMinRadius) * f + mMinRadius;
  };
  const std::int32_t count = c.emissionCount;
  Vec pos = {0, 0, 0};
  Vec torusOffset = {0, 0, 0};
  Mtx m;
  switch (mVolumeType) {
    case 0: {
      // The draws are separate statements because their order decides which random number lands on
      // which axis; reordering them changes the pattern a seed produces.
      const float z = size * (ZPARandomUnit(mSeed) - 0.5f);
      const float y = size * (ZPARandomUnit(mSeed) - 0.5f);
      const float x = size * (ZPARandomUnit(mSeed) - 0.5f);
      pos = {x, y, z};
      break;
    }
    case 1: {
      if (fixed) {
        ZPARotationYX(static_cast<std::uint16_t>(c.sphereLatitude), static_cast<std::uint16_t>(c.sphereLongitude), m);
        // Each particle of a ring steps on by the longitude step, so that a ring spreads over the
        // sweep; every ring starts at longitude 0.
        c.sphereLongitude += c.sphereLonStep;
        if (++c.sphereCounter == c.sphereRing) {
          c.sphereCounter = 0;
          c.sphereLongitude = 0;
          if (c.sphereFlag) {
            c.sphereRing -= 4;
            if (c.sphereRing <= 0) c.sphereRing = 1;
            c.sphereLonStep = static_cast<std::uint32_t>(ZPATrunc(mVolumeSweep * 65536.0f) / c.sphereRing);
            // Moves one latitude step further out on the positive side; the other branch then
            // mirrors it. For 2 divisions the latitudes run 0, 0x2000, -0x2000, 0x4000, -0x4000.
            c.sphereLatitude = c.sphereLatStep - c.sphereLatitude;
            c.sphereFlag = false;
          } else {
            c.sphereLatitude = 0u - c.sphereLatitude;
            c.sphereFlag = true;
          }
        }
      } else if (mVolumeSweep >= 1.0f) {
        const std::uint16_t a1 = ZPARandomAngle(mSeed), a2 = ZPARandomAngle(mSeed), a3 = ZPARandomAngle(mSeed);
        ZPAEulerToMatrix(a3, a2, a1, m);
      } else {
        const std::uint16_t theta = sweep(ZPARandomAngle(mSeed));
        const std::uint32_t s2 = ZPARandomStep(mSeed);
        // Fifteen bits less 16384 give -16384 to 16383, a quarter turn either way, so the latitude
        // runs from pole to pole.
        const auto phi = static_cast<std::uint16_t>(static_cast<std::int32_t>(s2 & 0x7fff) - 16384);
        ZPARotationYX(phi, theta, m);
      }
      const float k = radius();
      pos = ZPARotate(m, {0, 0, size * k});
      break;
    }
    case 2: {
      const std::uint16_t theta = sweep(ZPARandomAngle(mSeed));
      const float k = radius();
      const float h = ZPARandomUnit(mSeed);
      // The size is both the radius and half the height, so the cylinder stands from -size to
      // +size in y.
      pos = {size * k * ZPASin(theta), size * (2.0f * h - 1.0f), size * k * ZPACos(theta)};
      break;
    }
    case 3: {
      const std::uint16_t theta = sweep(ZPARandomAngle(mSeed));
      const std::uint16_t phi = ZPARandomAngle(mSeed);
      // Here mMinRadius sets the thickness of the tube: size 100 with 0.25 gives a tube radius of
      // 25 around a ring of radius 100. The offset from the tube's centre line is kept for the
      // axis velocity below.
      const float t = size * mMinRadius;
      ZPARotationY(theta, m);
      torusOffset = ZPARotate(m, {0, t * ZPASin(phi), t * ZPACos(phi)});
      pos = ZPAAdd({size * ZPASin(theta), 0, size * ZPACos(theta)}, torusOffset);
      break;
    }
    case 5: {
      std::int32_t theta;
      if (fixed) {
        // Four particles stand at 0, 16384, 32768 and 49152. The product stays within 32 bits
        // because the count was cut to 16 signed bits, so the index is at most 32766.
        theta = c.emissionIndex * 65536 / count;
      } else {
        theta = ZPARandomAngle(mSeed);
        // The result is dropped, but the call still advances mSeed; removing it would shift the
        // draws that follow.
        ZPARandomStep(mSeed);
      }
      // The cast to signed 16 bits centres the sweep on 0: 49152 reads as -16384 and, with a sweep
      // of 0.5, becomes -8192.
      if (mVolumeSweep < 1.0f) theta = ZPATrunc(mVolumeSweep * static_cast<float>(static_cast<std::int16_t>(theta)));
      const float k = radius();
      ZPARotationY(static_cast<std::uint16_t>(theta), m);
      pos = ZPARotate(m, {0, 0, size * k});
      break;
    }
    case 6: {
      if (fixed) {
        // One division has no spacing: its particle sits at the centre.
        pos.z = count > 1 ? -size / 2.0f + static_cast<float>(c.emissionIndex) * size / static_cast<float>(count - 1) : 0.0f;
      } else {
        pos.z = size * (ZPARandomUnit(mSeed) - 0.5f);
      }
      break;
    }
    default: break;  // 4 point, and unknown kinds, emit from the centre
  }
  p.mLocalPosition = ZPARotate(c.rotationScaled, pos);
  // Drawn here whether or not it is used, ahead of the velocity draws; it sets the overall speed
  // ratio further down.
  const std::uint32_t ratioDraw = ZPARandomStep(mSeed);

  Vec v = {0, 0, 0};
  if (mVelocityOmni != 0.0f) {
    Vec d;
    // A point source has no offset from its centre to fly along, so a random direction takes its
    // place.
    if (mVolumeType == 4) {
      const float u1 = ZPARandomUnit(mSeed), u2 = ZPARandomUnit(mSeed), u3 = ZPARandomUnit(mSeed);
      d = {u3 - 0.5f, u2 - 0.5f, u1 - 0.5f};
    } else {
      // Scaling the offset first makes the direction point outwards from the volume as it is
      // scaled, not from the unscaled shape.
      d = ZPAMulAxes(pos, c.emitterScaleTotal);
    }
    v = ZPAAdd(v, ZPAScale(ZPANormalized(d), mVelocityOmni));
  }
  if (mVelocityAxis != 0.0f) {
    Vec d;
    if (mVolumeType == 4) {
      if (fixed) {
        const auto theta = static_cast<std::uint16_t>(c.emissionIndex * 65536 / count);
        d = {ZPASin(theta), ZPACos(theta), 0};
      } else {
        const float u1 = ZPARandomUnit(mSeed), u2 = ZPARandomUnit(mSeed);
        d = {u1 - 0.5f, u2 - 0.5f, 0};
      }
    } else if (mVolumeType == 3) {
      d = torusOffset;
    } else {
      d = {pos.x, 0, pos.z};
    }
    v = ZPAAdd(v, ZPAScale(ZPANormalized(d), mVelocityAxis));
  }
  if (mVelocityRandom != 0.0f) {
    const float u1 = ZPARandomUnit(mSeed), u2 = ZPARandomUnit(mSeed), u3 = ZPARandomUnit(mSeed);
    v = ZPAAdd(v, ZPAScale({u3 - 0.5f, u2 - 0.5f, u1 - 0.5f}, mVelocityRandom));
  }
  if (mVelocityDirection != 0.0f) {
    if (mSpread > 0.0f) {
      const float u = ZPARandomUnit(mSeed);
      // A spread of 1 allows a tilt of up to half a turn either way, 0.5 up to a quarter turn.
      const auto tilt = static_cast<std::uint16_t>(ZPATrunc(mSpread * (2.0f * u - 1.0f) * 32768.0f));
      const std::uint16_t azimuth = ZPARandomAngle(mSeed);
      Mtx cone;
      ZPARotationZY(tilt, azimuth, cone);
      // The third column is where the cone rotation sends +z; directionFrame then turns that cone
      // from +z to the emitter's direction.
      const Vec axis = {cone[0][2], cone[1][2], cone[2][2]};
      v = ZPAAdd(v, ZPAScale(ZPARotate(c.directionFrame, axis), mVelocityDirection));
    } else {
      v = ZPAAdd(v, ZPAScale(c.direction, mVelocityDirection));
    }
  }
  if (mVelocityRatioRandom != 0.0f) v = ZPAScale(v, mVelocityRatioRandom * (2.0f * ZPAUnitOf(ratioDraw) - 1.0f) + 1.0f);
  // Scaled before the rotation below, so that the scale acts along the emitter's own axes.
  if ((mEmitterFlags & kZPAEmitScaleVelocity) != 0) v = ZPAMulAxes(v, mEmitterScale);
  v = ZPARotate(c.rotation, v);
  p.mBaseVelocity = v;
  // Kept because calcVelocity accelerates along the direction of birth, whatever course the
  // particle has taken since.
  p.mInitialDirection = ZPANormalized(v);

  p.mAcceleration = mAcceleration != 0.0f ? mAcceleration * (mAccelerationRandom * (2.0f * ZPARandomUnit(mSeed) - 1.0f) + 1.0f) : 0.0f;
  // The spread reaches half of the random value to either side: 0.9 with 0.4 spans 0.7 to 1.1, and
  // the cap brings the top back to 1, which means no damping.
  const float air = mAirResistance + (ZPARandomUnit(mSeed) - 0.5f) * mAirResistanceRandom;
  p.mAirResistance = air < 1.0f ? air : 1.0f;
  p.mMoment = (1.0f - ZPARandomUnit(mSeed) * mMomentRandom) * mMoment;
  refreshGlobal(p);
  p.mAgeRatio = 0.0f;
  // Randomness can shorten a life but not lengthen it: 60 with a share of 0.5 gives between 30 and
  // 60.
  p.mLifetime = mLifetimeRandom != 0.0f ? static_cast<float>(mLifetime) * (1.0f - mLifetimeRandom * ZPARandomUnit(mSeed))
                                         : static_cast<float>(mLifetime);
  p.mCallback = mParticleCallback;
  mDraw.initParticleDrawData(p);
  return &p;
}

namespace {

// Ageing; true when the particle's life is over.
bool age(ZPAParticle& p) {
  if ((p.mStatus & kZPAParticleSkipAge) != 0) {
    p.mStatus &= ~kZPAParticleSkipAge;
  } else {
    p.mAge += 1.0f;
  }
  // Tested before the division, so a lifetime of 0 ends here on the first step and cannot become a
  // divisor.
  if (p.mAge >= p.mLifetime) {
    p.mStatus |= kZPAParticleLifeOver;
    p.mAgeRatio = 1.0f;
  } else {
    p.mAgeRatio = p.mAge / p.mLifetime;
  }
  // Returns the flag and not the comparison, so a particle whose life-over bit was set elsewhere
  // is ended as well.
  return (p.mStatus & kZPAParticleLifeOver) != 0;
}

void move(ZPAParticle& p) {
  p.mLocalPosition = ZPAAdd(p.mLocalPosition, p.mMovement);
  refreshGlobal(p);
}

}  // namespace

bool ZPAParticleEmitter::stepParticles() {
  ZSPPtrLink* next;
  for (ZSPPtrLink* link = mParticles.first(); link != nullptr; link = next) {
    // Fetched before anything can free this particle, since freeing moves its link to another
    // list.
    next = link->next();
    ZPAParticle& p = *link->objectAs<ZPAParticle>();
    if (age(p)) {
      p.mStatus |= kZPAParticleDelete;
    } else {
      p.calcVelocity();
      p.callAtCalc(this);
      // The callback freed the particles (or the whole emitter): the rest of the list is gone.
      if (link->list() != &mParticles) return false;
      // The callback may have marked the particle for deletion; it then skips the animation, the
      // children and the move, and is freed below.
      if ((p.mStatus & kZPAParticleDelete) == 0) {
        mDraw.calcParticle(p);
        // Children are made before the parent moves, so they start from the position it had at the
        // beginning of this step.
        if (p.wantsChildren()) createChildren(p);
        move(p);
      }
    }
    if ((p.mStatus & kZPAParticleDelete) != 0) freeParticle(mParticles, p);
  }
  return true;
}

bool ZPAParticleEmitter::stepChildren() {
  ZSPPtrLink* next;
  for (ZSPPtrLink* link = mChildren.first(); link != nullptr; link = next) {
    next = link->next();
    ZPAParticle& p = *link->objectAs<ZPAParticle>();
    if (age(p)) {
      p.mStatus |= kZPAParticleDelete;
    } else {
      // At age 0 the child moves with the movement createChildren worked out; fields, acceleration
      // and air resistance set in from age 1.
      if (ZPATrunc(p.mAge) != 0) p.calcVelocity();
      p.callAtCalc(this);
      if (link->list() != &mChildren) return false;
      if ((p.mStatus & kZPAParticleDelete) == 0) {
        mDraw.calcChild(p);
        move(p);
      }
    }
    if ((p.mStatus & kZPAParticleDelete) != 0) freeParticle(mChildren, p);
  }
  return true;
}

void ZPAParticleEmitter::createChildren(ZPAParticle& parent) {
  const ZPAChildBlock& b = *mEmitterData->mChild;
  const auto count = static_cast<std::int16_t>(b.mChildCount);
  for (std::int32_t i = 0; i < count; ++i) {
    ZSPPtrLink* link = mSystem->mParticleFreeList.first();
    // With the free list empty the remaining children of this birth are simply not made.
    if (link == nullptr) return;
    ZPAParticle& c = *link->objectAs<ZPAParticle>();
    // stepChildren runs later in the same calc; the flag keeps the child at age 0 for that first
    // step.
    c.mStatus |= kZPAParticleSkipAge;
    mChildren.prepend(link);
    c.mStatus |= kZPAParticleChild;
    c.mAgeRatio = 0.0f;
    c.mLifetime = static_cast<float>(static_cast<std::int16_t>(b.mChildLifetime));
    c.mCallback = mParticleCallback;
    // Without inheritance the drag stays at the 1 left by reset, and the child is shut off from
    // the fields altogether.
    if (gContext.childInheritDrag) {
      c.mDragStrength = parent.mDragStrength;
      c.mDrag = parent.mDrag;
    } else {
      c.mStatus |= kZPAParticleChild | kZPAParticleNoFields;
    }
    // A recycled particle still holds its old field velocity, and calcMovement below adds to
    // whatever is there.
    c.mFieldVelocity = {0, 0, 0};
    if (b.mChildVelocityInherit != 0.0f) {
      c.mBaseVelocity = ZPAScale(parent.mBaseVelocity, b.mChildVelocityInherit);
      // The parent's field part goes into the kept velocity because calcVelocity clears
      // mFieldVelocity in each step, while calcMovement adds the kept part back.
      c.mKeptVelocity = ZPAScale(parent.mFieldVelocity, b.mChildVelocityInherit);
    } else {
      c.mBaseVelocity = {0, 0, 0};
      c.mKeptVelocity = {0, 0, 0};
    }
    if (b.mChildVelocityRandom != 0.0f) {
      const std::uint32_t s1 = ZPARandomStep(mSeed), s2 = ZPARandomStep(mSeed), s3 = ZPARandomStep(mSeed),
                          s4 = ZPARandomStep(mSeed);
      const Vec d = {ZPAUnitOf(s4) - 0.5f, ZPAUnitOf(s3) - 0.5f, ZPAUnitOf(s2) - 0.5f};
      // The three components can all land close to zero, which leaves no direction to normalise;
      // the child then gets no random velocity.
      if (ZPADot(d, d) > kZPATiny) {
        // A random speed of 10 with a range of 0.5 gives between 5 and 15.
        const float speed = b.mChildVelocityRandom * (1.0f + b.mChildVelocityRandomRange * (2.0f * ZPAUnitOf(s1) - 1.0f));
        c.mBaseVelocity = ZPAAdd(c.mBaseVelocity, ZPAScale(ZPANormalized(d), speed));
      }
    }
    // Child acceleration acts along -y, whichever way the child sets out.
    c.mInitialDirection = {0, -1, 0};
    c.mAcceleration = b.mChildAcceleration;
    c.mAirResistance = parent.mAirResistance;
    c.mMoment = parent.mMoment;
    // Needs the velocities, drag and moment set above, and supplies the movement for the child's
    // first step.
    c.calcMovement();
    if ((mEmitterFlags & kZPAEmitChildFollow) != 0) c.mStatus |= kZPAParticleFollows;
    c.mBasePosition = parent.mBasePosition;
    c.mLocalPosition = parent.mLocalPosition;
    if (b.mChildPositionRandom != 0.0f) {
      const std::uint16_t bAngle = ZPARandomAngle(mSeed);
      const std::uint16_t aAngle = ZPARandomAngle(mSeed);
      const float u = ZPARandomUnit(mSeed);
      Mtx m;
      ZPARotationYX(aAngle, bAngle, m);
      // Offsets the child in a random direction by a random share of the given distance.
      c.mLocalPosition = ZPAAdd(c.mLocalPosition, ZPARotate(m, {0, 0, b.mChildPositionRandom * u}));
    }
    mDraw.initChildDrawData(parent, c);
    c.mUserValue = parent.mUserValue;
  }
}

std::int16_t ZPAParticleEmitter::textureIndexOf(std::uint32_t slot) const {
  const ZPAShapeBlock* s = mDraw.work.shape;
  if (s == nullptr) return -1;
  // With texture animation the slot indexes the table, and one past its length gives -1. Without
  // it, slot 0 is the sole valid one.
  if (s->mTexAnimOn) return slot < s->mTexAnimLength ? s->mTexAnimTable[slot] : -1;
  return slot == 0 ? s->mTextureIndex : -1;
}

const ZTLImageHeader* ZPAParticleEmitter::swapTexture(void* image, std::uint32_t imageSize, std::int32_t resourceSlot) {
  if ((resourceSlot & 0x8000) != 0) return nullptr;
  ZPATexture* texture = ZPABankTexture(mDraw.work, static_cast<std::uint32_t>(resourceSlot) & 0xff);
  if (texture == nullptr) return nullptr;
  // Read before setImage replaces it, so that the caller can put the old image back later. A null
  // return covers a refused slot, a slot without a texture and an image that setImage rejects.
  const ZTLImageHeader* previous = texture->mTexture.mHeader;
  if (!texture->mTexture.setImage(image, imageSize)) return nullptr;
  return previous;
}
