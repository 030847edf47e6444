// Emitters and particles: an emitter's clock, key-frame curves, emission in its volume, the
// particles' velocity and movement steps, child particles, and the calculation context shared by
// the emitter being calculated, its particles, its fields and the drawing.
#pragma once

#include <cstdint>

#include "Zcontainer/ZSPPtrList.h"
#include "Zparticle/ZPADraw.h"
#include "Zparticle/ZPAField.h"
#include "nimbus/gx/objects.h"
#include "port/console/mtx/mtx.h"

class ZPAEmitterSystem;
class ZPAParticleEmitter;
class ZPAParticle;
struct ZPAEmitterData;
class ZPADataBlock;

// Owned by the caller; an emitter keeps a pointer while it lives (see ZPAEmitterOwner).
class ZPAEmitterCallback {
public:
  virtual ~ZPAEmitterCallback() {}
  virtual void beforeCalc(ZPAParticleEmitter* emitter) {}
  virtual void afterCalc(ZPAParticleEmitter* emitter) {}
  virtual void atDraw(ZPAParticleEmitter* emitter) {}
};

class ZPAParticleCallback {
public:
  virtual ~ZPAParticleCallback() {}
  virtual void atCalc(ZPAParticleEmitter* emitter, ZPAParticle* particle) {}
  virtual void atDraw(ZPAParticleEmitter* emitter, ZPAParticle* particle) {}
};

struct ZPAParticleDrawData {
  Vec axis;
  float baseScale;
  float scaleX;
  float scaleY;
  float alpha;
  float auxFactor;  // particles: random factor of the alpha wave; child particles: base Y scale
  std::int32_t animOffset;
  GXColor prmColour;
  GXColor envColour;
  std::uint16_t angle;
  std::int16_t angleSpeed;
  std::uint16_t texIndex;
};

// Particle status bits.
enum : std::uint32_t {
  kZPAParticleSkipAge = 0x01,
  kZPAParticleDelete = 0x02,
  kZPAParticleChild = 0x04,
  kZPAParticleHidden = 0x08,
  kZPAParticleFollows = 0x20,
  kZPAParticleNoFields = 0x40,
  kZPAParticleLifeOver = 0x80,
};

class ZPAParticle {
public:
  ZPAParticle() : mLink(this) { reset(); }

  // Status, local position, age, callback, acceleration and kept velocity to 0; drag 1.
  void reset();
  void calcVelocity();
  void calcMovement();
  bool wantsChildren() const;
  void callAtCalc(ZPAParticleEmitter* emitter);
  void callAtDraw(ZPAParticleEmitter* emitter);
  void addBaseVelocity(const Vec& v) { mBaseVelocity = {mBaseVelocity.x + v.x, mBaseVelocity.y + v.y, mBaseVelocity.z + v.z}; }
  // The position after this frame's movement: (local + movement) x global scale + base.
  void globalPosition(Vec* out) const;
  // The drawn size in the current draw context.
  float drawWidth() const;
  float drawHeight() const;
  ZPAParticleDrawData& getDrawData() { return mDrawData; }

  ZSPPtrLink mLink;
  std::uint32_t mStatus;
  Vec mBasePosition;
  Vec mLocalPosition;
  Vec mGlobalPosition;
  Vec mMovement{0.0f, 0.0f, 0.0f};  // a particle made outside an emitter reads it before any move
  float mAge;
  float mAgeRatio;
  float mLifetime;
  ZPAParticleCallback* mCallback;
  std::uint32_t mUserValue = 0;  // the callers'; never reset by the library
  Vec mBaseVelocity;
  Vec mInitialDirection;
  float mMoment;
  float mAcceleration;
  float mAirResistance;
  float mDragStrength;
  float mDrag;
  Vec mFieldVelocity;
  Vec mKeptVelocity;
  ZPAParticleDrawData mDrawData = {};
};

// Where the emitter being calculated stands this step; one record for the process.
struct ZPACalcContext {
  ZPAParticleEmitter* emitter;
  ZPAFieldList* fieldList;
  Vec globalScale;
  Vec emitterWorldPosition;
  Vec emitterScaleTotal;
  Vec direction;
  Mtx globalRotation;
  Mtx globalMatrix;
  Mtx rotation;
  Mtx rotationScaled;
  Mtx directionFrame;
  float viewFieldOfView;  // of the last draw pass
  float viewAspect;
  std::int16_t emissionCount;
  std::int32_t emissionIndex;
  bool childInheritDrag;
  // The fixed-interval sphere; angles wrap as 16-bit values, so their sums are kept unsigned.
  std::int32_t sphereCounter, sphereRing;
  std::uint32_t sphereLatitude, sphereLongitude, sphereLatStep, sphereLonStep;
  bool sphereFlag;

  static ZPACalcContext& current();
  static float fieldOfView() { return current().viewFieldOfView; }
  static float aspect() { return current().viewAspect; }
};

// Emitter status bits.
enum : std::uint32_t {
  kZPAEmitterStopEmit = 0x01,
  kZPAEmitterStopCalc = 0x02,
  kZPAEmitterStopDraw = 0x04,
  kZPAEmitterEnded = 0x08,
  kZPAEmitterFirstEmit = 0x10,
  kZPAEmitterGateOpen = 0x20,
  kZPAEmitterKeep = 0x40,
};

// Emitter flags of the resource.
enum : std::uint32_t {
  kZPAEmitSqrtRadius = 0x01,
  kZPAEmitFixedInterval = 0x02,
  kZPAEmitScaleVelocity = 0x04,
  kZPAEmitFollow = 0x08,
  kZPAEmitChildFollow = 0x10,
};

// The object an emitter follows or calls back into, embedded in it. When it goes, every emitter
// bound to it stops emitting and drops its callbacks and target at once, so that nothing reaches
// the object through a stale pointer; its live particles finish their life and the system then
// frees the emitter.
class ZPAEmitterOwner {
public:
  ZPAEmitterOwner() = default;
  ~ZPAEmitterOwner() { releaseEmitters(); }
  ZPAEmitterOwner(const ZPAEmitterOwner&) = delete;
  ZPAEmitterOwner& operator=(const ZPAEmitterOwner&) = delete;

  void releaseEmitters();
  std::uint32_t emitterCount() const { return mEmitters.count(); }

  ZSPPtrList mEmitters;
};

// An emitter as a caller may keep it: resolves to null once the system has freed the emitter,
// even after the record has become another emitter.
struct ZPAEmitterHandle {
  ZPAParticleEmitter* emitter = nullptr;
  std::uint32_t generation = 0;
  ZPAParticleEmitter* get() const;
};

class ZPAParticleEmitter {
public:
  ZPAParticleEmitter();
  ~ZPAParticleEmitter() { mOwnerLink.unlink(); }

  void readEmitterBlock(const ZPADataBlock& block);
  void placeFromMatrix(const Mtx m);
  void placeScaledFromMatrix(const Mtx m);
  void worldPosition(Vec* out) const;
  void freeAllParticles();
  bool waitForStart();
  bool checkEnd();
  void calc();
  void applyKeyFrames();
  ZPAParticle* createParticle();
  std::int16_t textureIndexOf(std::uint32_t slot) const;
  // The previous image header, or null (nothing changed) for a slot with bit 15 set or one that
  // names no texture.
  const ZTLImageHeader* swapTexture(void* image, std::uint32_t imageSize, std::int32_t resourceSlot);

  // Binds the emitter to an owner (null unbinds) and the target its follow callback reads.
  void bindOwner(ZPAEmitterOwner* owner, const void* target);
  const void* followTarget() const { return mFollowTarget; }
  // What ZPAEmitterOwner does to each emitter bound to it.
  void stopForLostOwner();
  ZPAEmitterHandle handle() { return {this, mGeneration}; }

  // The emitter callback's operations with the emitter; nothing without a callback.
  void callBeforeCalc() { if (mEmitterCallback != nullptr) mEmitterCallback->beforeCalc(this); }
  void callAfterCalc() { if (mEmitterCallback != nullptr) mEmitterCallback->afterCalc(this); }
  void callAtDraw() { if (mEmitterCallback != nullptr) mEmitterCallback->atDraw(this); }

  ZSPPtrLink mLink;
  float mTick = 0, mTickStep = 1;
  float mWaitCounter = 0, mWaitStep = 1;
  ZPAFieldList mFieldList;
  ZPAEmitterDraw mDraw = {};
  ZSPPtrList mParticles;
  ZSPPtrList mChildren;
  ZPAEmitterSystem* mSystem = nullptr;
  ZPAEmitterCallback* mEmitterCallback = nullptr;
  ZPAParticleCallback* mParticleCallback = nullptr;
  ZPAEmitterData* mEmitterData = nullptr;
  std::uint32_t mStatus = kZPAEmitterFirstEmit | kZPAEmitterGateOpen;
  Mtx mGlobalRotation;
  Vec mGlobalScale = {1, 1, 1};
  Vec mGlobalTranslation = {0, 0, 0};
  std::int16_t mGlobalAngles[3] = {0, 0, 0};
  std::uint8_t mHasChildren = 0;
  std::uint8_t mGroup = 0;
  float mGlobalParticleScale[2] = {1, 1};
  GXColor mGlobalPrmColour = {255, 255, 255, 255};
  std::uint8_t mGlobalEnvColour[3] = {255, 255, 255};

  // From the emitter block.
  std::uint32_t mEmitterFlags = 0, mKeyFrameMask = 0;
  Vec mEmitterScale = {}, mEmitterTranslation = {};
  std::int16_t mEmitterRotation[3] = {};
  std::uint8_t mVolumeType = 0, mRateStep = 0;
  float mRate = 0, mRateRandom = 0, mVelocityRatioRandom = 0, mAcceleration = 0, mAccelerationRandom = 0;
  float mAirResistance = 0, mAirResistanceRandom = 0, mMoment = 0, mMomentRandom = 0, mLifetimeRandom = 0;
  float mSpread = 0;
  std::int32_t mMaxFrame = 0;
  std::int16_t mStartFrame = 0, mLifetime = 0;
  std::uint16_t mVolumeSize = 0, mDivisionCount = 0;
  float mVolumeSweep = 0, mMinRadius = 0;
  float mVelocityOmni = 0, mVelocityAxis = 0, mVelocityRandom = 0, mVelocityDirection = 0;
  Vec mDirection = {};

  float mRateAccumulator = 0, mStepAccumulator = 0, mStepFactor = 1;
  float mKeyValue3 = 0;
  std::uint32_t mSeed;

  // The owner binding and the caller's pointers.
  ZSPPtrLink mOwnerLink;
  // Counts the times the record went back to the free list; kept across its reconstruction.
  std::uint32_t mGeneration = 0;
  const void* mFollowTarget = nullptr;
  void* mUserData = nullptr;

private:
  void prepareContext();
  void emit();
  // False when a callback emptied the list under the step.
  bool stepParticles();
  bool stepChildren();
  void createChildren(ZPAParticle& parent);
  void freeParticle(ZSPPtrList& list, ZPAParticle& particle);
};

// The generator that seeds each new emitter.
std::uint32_t& ZPAEmitterSeed();
