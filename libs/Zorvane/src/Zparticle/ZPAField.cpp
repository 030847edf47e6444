// Force fields: their block, the shared weighted apply, each kind's prepare and apply, and the
// emitter's field list over the system's pool.
#include "Zparticle/ZPAField.h"

#include <new>

#include "Zparticle/ZPABlockReader.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zparticle/ZPAMath.h"

// Turns the settings of field blocks into velocity changes on particles. createField takes a
// record from the shared free list, readFieldBlock fills it, prepare turns its vectors by the
// emitter's rotation once per step, and apply then works on one particle at a time. Kinds other
// than drag compute mForce and hand it to applyWeighted, which scales it by age and adds it to one
// of three velocities; drag changes the particle's damping factor. prepareAll has to run before
// applyAll, because apply reads the work values it leaves. Equal record sizes let createField
// build one kind in the place of another.
static_assert(sizeof(ZPAConstantField) == sizeof(ZPAField) && sizeof(ZPAWindField) == sizeof(ZPAField) &&
                  sizeof(ZPAAttractField) == sizeof(ZPAField) && sizeof(ZPAFalloffAttractField) == sizeof(ZPAField) &&
                  sizeof(ZPASwirlField) == sizeof(ZPAField) && sizeof(ZPAJitterField) == sizeof(ZPAField) &&
                  sizeof(ZPADragField) == sizeof(ZPAField) && sizeof(ZPARollField) == sizeof(ZPAField),
              "a pool record takes any kind of field");

namespace {

// Looked up at each call, so prepare must run while the context of the field's own emitter is
// current.
const ZPACalcContext& context() { return ZPACalcContext::current(); }

// Turned by the emitter's global rotation unless the field works in world space.
Vec turned(const ZPAField& f, const Vec& v) {
  return (f.mFlags & kZPAFieldWorldSpace) != 0 ? v : ZPARotate(context().globalRotation, v);
}

// The particle's position as the cone and attraction fields see it.
Vec positionOf(const ZPAField& f, const ZPAParticle& p) {
  // Must pick the same space as turned() does, or the differences taken in apply would mix world
  // and emitter coordinates.
  return (f.mFlags & kZPAFieldWorldSpace) != 0 ? p.mGlobalPosition : p.mLocalPosition;
}

bool isChild(const ZPAParticle& p) { return (p.mStatus & kZPAParticleChild) != 0; }

}  // namespace

// One sequence feeds all draws, so the order in which fields and particles are applied decides
// which values each one gets.
std::uint32_t& ZPAFieldSeed() {
  static std::uint32_t seed = 0;
  return seed;
}

// Reads follow the file layout from byte 12 on and end at 0x4c, so their order and widths must not
// change. The mKind read here does not change the object's class, which createField has already
// chosen.
void ZPAField::readFieldBlock(const ZPADataBlock& block) {
  zpa_detail::BlockReader r(block, 12);
  mKind = r.u8();
  mUnused = r.u8();
  mApplyMode = r.u8();
  mCycle = r.u8();
  mFlags = r.u16();
  r.skip(2);
  mMagnitude = r.f32();
  mSecondMagnitude = r.f32();
  mMaxDistance = r.f32();
  mPosition = r.vec3();
  mDirection = r.vec3();
  mParam1 = r.f32();
  mParam2 = r.f32();
  mParam3 = r.f32();
  mFadeInEnd = r.fx();
  mFadeOutStart = r.fx();
  mEnterTime = r.fx();
  mDisappearTime = r.fx();
}

// Children take the full force without any age weighting. For others the first matching case wins:
// outside the enter and disappear times the force is zero, then fade-out, then fade-in.
void ZPAField::applyWeighted(ZPAParticle& p, Vec f) const {
  if (!isChild(p)) {
    const float a = p.mAgeRatio;
    bool weighted = false;
    float w = 1.0f;
    if (((mFlags & kZPAFieldEnter) != 0 && a < mEnterTime) || ((mFlags & kZPAFieldDisappear) != 0 && a >= mDisappearTime)) {
      f = {0, 0, 0};
    } else if ((mFlags & kZPAFieldFadeOut) != 0 && a >= mFadeOutStart) {
      if (mDisappearTime - mFadeOutStart > 0.0f) {
        weighted = true;
        // Falls from 1 at mFadeOutStart to 0 at mDisappearTime: with 0.6 and 1.0, age 0.9 gives
        // 0.1 / 0.4 = 0.25.
        w = (mDisappearTime - a) / (mDisappearTime - mFadeOutStart);
      }
    } else if ((mFlags & kZPAFieldFadeIn) != 0 && a < mFadeInEnd && mFadeInEnd - mEnterTime > 0.0f) {
      weighted = true;
      // Without the enter bit, an age before mEnterTime gives a negative weight here, which the
      // test below turns into no force.
      w = (a - mEnterTime) / (mFadeInEnd - mEnterTime);
    }
    if (weighted) {
      if (w <= 0.0f)
        f = {0, 0, 0};
      else if (w < 1.0f)
        f = ZPAScale(f, w);
    }
  }
  // The mode picks which of the particle's velocities takes the force; a mode above 2 drops it.
  switch (mApplyMode) {
    case 0: p.mKeptVelocity = ZPAAdd(p.mKeptVelocity, f); break;
    case 1: p.addBaseVelocity(f); break;
    case 2: p.mFieldVelocity = ZPAAdd(p.mFieldVelocity, f); break;
    default: break;
  }
}

void ZPAField::apply(ZPAParticle& p) { applyWeighted(p, mForce); }

bool ZPAField::isOutside(const Vec& particlePosition, const Vec& fieldPosition) const {
  const Vec d = ZPASub(particlePosition, fieldPosition);
  return ZPADot(d, d) >= mMaxDistanceSq;
}

// The force is the same for all particles of the step, so the base apply is enough.
void ZPAConstantField::prepare() { mForce = ZPAScale(turned(*this, mDirection), mMagnitude); }

void ZPAWindField::prepare() {
  mWorkDirection = turned(*this, mDirection);
  mForce = ZPAScale(mWorkDirection, mMagnitude);
  if ((mFlags & kZPAFieldWindCone) != 0) {
    // The cosine is stored so that apply can compare it with a dot product and needs no inverse
    // cosine; mParam1 = 0.25 gives the 16-bit angle 8192. mDirection must have length 1 for that
    // comparison to measure an angle.
    mWorkAxis.x = ZPACos(static_cast<std::uint16_t>(ZPATrunc(mParam1 * 32768.0f)));  // the cone's cosine
    mWorkPosition = turned(*this, mPosition);
  }
}

void ZPAWindField::apply(ZPAParticle& p) {
  bool inside = true;
  if ((mFlags & kZPAFieldWindCone) != 0) {
    const Vec n = ZPANormalized(ZPASub(positionOf(*this, p), mWorkPosition));
    inside = ZPADot(n, mWorkDirection) >= mWorkAxis.x;
  }
  if (inside) applyWeighted(p, mForce);
  if ((mFlags & kZPAFieldSpeedLimit) != 0) {
    // The limit acts on the whole base velocity, also for particles outside the cone and whichever
    // velocity the force went to.
    const float length = ZPASqrtPositive(ZPADot(p.mBaseVelocity, p.mBaseVelocity));
    if (length > mSecondMagnitude) p.mBaseVelocity = ZPAScale(p.mBaseVelocity, mSecondMagnitude / length);
  }
}

void ZPAAttractField::prepare() { mWorkPosition = turned(*this, mPosition); }

void ZPAAttractField::apply(ZPAParticle& p) {
  // mForce is scratch space here, rewritten for each particle. Within 2^-9 of the centre the
  // direction normalises to zero and there is no pull.
  mForce = ZPAScale(ZPANormalized(ZPASub(mWorkPosition, positionOf(*this, p))), mMagnitude);
  applyWeighted(p, mForce);
}

void ZPAFalloffAttractField::prepare() {
  mWorkPosition = turned(*this, mPosition);
  // Keeps the squared radius in mParam2, so apply needs no square root for the distance.
  mParam2 = mParam1 * mParam1;
}

void ZPAFalloffAttractField::apply(ZPAParticle& p) {
  const Vec d = ZPASub(mWorkPosition, positionOf(*this, p));
  const float c = ZPADot(d, d);
  float strength = mMagnitude;
  // Ten times the magnitude inside the radius, falling with the squared distance outside: radius 2
  // and distance 4 give 4 * 10 / 16 = 2.5 times.
  if ((mFlags & kZPAFieldPlainAttract) == 0) strength = mMagnitude * (c > mParam2 ? mParam2 * 10.0f / c : 10.0f);
  mForce = ZPAScale(ZPANormalized(d), strength);
  applyWeighted(p, mForce);
}

// For this kind mDirection is the swirl axis and mPosition.z the radius. The emitter's rotation is
// used whatever the world-space flag says, matching the local position read in apply.
void ZPASwirlField::prepare() {
  mWorkPosition = ZPARotate(context().rotation, mDirection);
  const float r = mPosition.z;
  mParam1 = r * r;
  mParam2 = 1.0f / (r * r);
}

void ZPASwirlField::apply(ZPAParticle& p) {
  const Vec& axis = mWorkPosition;
  const Vec& pos = p.mLocalPosition;
  const float d = ZPADot(pos, axis);
  const Vec r = ZPASub(pos, ZPAScale(axis, d));
  const float q = ZPADot(r, r);
  const float t = (q < mParam1 ? q : mParam1) / mParam1;
  // Blends from mMagnitude on the axis to mSecondMagnitude at the radius and beyond, by squared
  // distance: radius 10, distance 5, magnitudes 4 and 8 give t = 0.25 and a strength of 5.
  const float s = mSecondMagnitude * t + (1.0f - t) * mMagnitude;
  mForce = ZPAScale(ZPACross(ZPANormalized(r), axis), s);
  applyWeighted(p, mForce);
}

void ZPAJitterField::apply(ZPAParticle& p) {
  const std::int32_t age = ZPATrunc(p.mAge);
  // A cycle of 4 kicks at ages 0, 4, 8 and so on; a cycle of 0 kicks only at age 0. Skipped steps
  // draw no random numbers.
  if (age != 0 && (mCycle == 0 || age % mCycle != 0)) return;
  std::uint32_t& seed = ZPAFieldSeed();
  const float u1 = ZPARandomUnit(seed), u2 = ZPARandomUnit(seed), u3 = ZPARandomUnit(seed);
  mForce = ZPAScale({u3 - 0.5f, u2 - 0.5f, u1 - 0.5f}, mMagnitude);
  applyWeighted(p, mForce);
}

void ZPADragField::apply(ZPAParticle& p) {
  if (isChild(p)) {
    p.mDrag *= p.mDragStrength;
    return;
  }
  if (ZPATrunc(p.mAge) == 0) {
    // Drawn once, at age 0, and kept in the particle for later steps. Magnitude 0.9 with range 0.2
    // gives 0.8 up to 1.0; the cap at 1 keeps drag from speeding the particle up.
    const float s = mMagnitude + (ZPARandomUnit(ZPAFieldSeed()) - 0.5f) * mSecondMagnitude;
    p.mDragStrength = s < 1.0f ? s : 1.0f;
  }
  const float a = p.mAgeRatio;
  float w;
  if (((mFlags & kZPAFieldEnter) != 0 && a < mEnterTime) || ((mFlags & kZPAFieldDisappear) != 0 && a >= mDisappearTime)) {
    w = 0.0f;
  } else if ((mFlags & kZPAFieldFadeOut) != 0 && a >= mFadeOutStart) {
    w = mDisappearTime - mFadeOutStart > 0.0f ? (mDisappearTime - a) / (mDisappearTime - mFadeOutStart) : 1.0f;
  } else {
    w = 1.0f;
    if ((mFlags & kZPAFieldFadeIn) != 0 && a < mFadeInEnd && mFadeInEnd - mEnterTime > 0.0f)
      w = (a - mEnterTime) / (mFadeInEnd - mEnterTime);
  }
  // Past the disappear time without its bit the fade-out weight turns negative, which would speed
  // the particle up: damping stops there instead.
  if (w < 0.0f) w = 0.0f;
  // The weight moves the factor from 1 (no damping) to the full strength: strength 0.9 at weight
  // 0.5 multiplies the drag by 0.95.
  p.mDrag *= 1.0f - (1.0f - p.mDragStrength) * w;
}

void ZPARollField::prepare() {
  const Mtx& rot = context().rotation;
  const Vec a = mPosition, b = mDirection;
  const Vec c = ZPACross(a, b);
  // Replaces mPosition by a unit vector across the axis. Each step's result points opposite to the
  // last one, and w flips with it, but apply uses u and w twice in each product, so the signs
  // cancel.
  mPosition = ZPANormalized(ZPACross(c, b));
  mWorkPosition = ZPANormalized(ZPARotate(rot, mPosition));
  mWorkAxis = ZPANormalized(ZPARotate(rot, b));
  mWorkDirection = ZPANormalized(ZPARotate(rot, c));
}

void ZPARollField::apply(ZPAParticle& p) {
  const Vec& u = mWorkPosition;
  const Vec& v = mWorkAxis;
  const Vec& w = mWorkDirection;
  const Vec& pos = p.mLocalPosition;
  Vec q;
  // With the axis exactly +Y the projection onto the ring's plane just drops y.
  if (v.x == 0.0f && v.y == 1.0f && v.z == 0.0f)
    q = {pos.x, 0.0f, pos.z};
  else
    q = ZPAAdd(ZPAScale(u, ZPADot(pos, u)), ZPAScale(w, ZPADot(pos, w)));
  // The point of the ring nearest to the particle; the ring has radius mParam1 around the axis.
  const Vec ring = ZPAScale(ZPANormalized(q), mParam1);
  const Vec out = ZPASub(pos, ring);
  // Circulates around the ring's line. With axis +Y, radius 10 and the particle at (12, 0, 0),
  // ring is (10, 0, 0), out is (2, 0, 0) and the force points along -Y.
  mForce = ZPAScale(ZPANormalized(ZPACross(ZPACross(v, ring), out)), mMagnitude);
  // A positive mParam2 pushes away from the ring's line, a negative one pulls toward it.
  if (mParam2 != 0.0f) mForce = ZPAAdd(mForce, ZPAScale(ZPANormalized(out), mParam2));
  applyWeighted(p, mForce);
}

// ---- Field list ----------------------------------------------------------------------------------------

ZPAField* ZPAFieldList::createField(std::uint8_t kind) {
  if (kind > 7 || mFreeList == nullptr) return nullptr;
  ZSPPtrLink* link = mFreeList->first();
  if (link == nullptr) return nullptr;
  // The link lives inside the record, so it has to leave the free list before the record is
  // destroyed and rebuilt.
  mFreeList->remove(link);
  ZPAField* old = link->objectAs<ZPAField>();
  void* record = old;
  // Free records are still constructed objects, so the old one is destroyed before another kind is
  // built in its memory.
  old->~ZPAField();
  ZPAField* field;
  switch (kind) {
    case 0: field = ::new (record) ZPAConstantField(); break;
    case 1: field = ::new (record) ZPAWindField(); break;
    case 2: field = ::new (record) ZPAAttractField(); break;
    case 3: field = ::new (record) ZPAFalloffAttractField(); break;
    case 4: field = ::new (record) ZPASwirlField(); break;
    case 5: field = ::new (record) ZPAJitterField(); break;
    case 6: field = ::new (record) ZPADragField(); break;
    default: field = ::new (record) ZPARollField(); break;
  }
  field->mKind = kind;
  mFields.append(&field->mLink);
  return field;
}

void ZPAFieldList::prepareAll() {
  for (ZSPPtrLink* l = mFields.first(); l != nullptr; l = l->next()) {
    ZPAField* f = l->objectAs<ZPAField>();
    if ((f->mFlags & kZPAFieldMaxDistance) != 0) f->mMaxDistanceSq = f->mMaxDistance * f->mMaxDistance;
    f->prepare();
  }
}

void ZPAFieldList::applyAll(ZPAParticle& particle) {
  for (ZSPPtrLink* l = mFields.first(); l != nullptr; l = l->next()) {
    ZPAField* f = l->objectAs<ZPAField>();
    // Swirl and roll answer false here, because their mPosition holds a radius or a ring vector
    // and not a place.
    if ((f->mFlags & kZPAFieldMaxDistance) != 0 && f->isOutside(particle.mGlobalPosition, f->mPosition)) continue;
    f->apply(particle);
  }
}

// The record stays constructed, as createField expects, and goes to the head, so it is the next
// one handed out.
void ZPAFieldList::freeField(ZPAField* field) {
  mFields.remove(&field->mLink);
  mFreeList->prepend(&field->mLink);
}

// Takes the first link anew each time, since freeField moves the link to another list.
void ZPAFieldList::freeAll() {
  while (ZSPPtrLink* link = mFields.first()) freeField(link->objectAs<ZPAField>());
}
