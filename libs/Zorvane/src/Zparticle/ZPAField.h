// Force fields: a push, wind in a cone, attraction, swirl, random kicks, damping and a rolling
// circulation around a ring, each prepared once per emitter step and applied to every particle.
#pragma once

#include <cstdint>

#include "Zcontainer/ZSPPtrList.h"
#include "port/console/mtx/mtx.h"

class ZPADataBlock;
class ZPAParticle;

// Field flags.
enum : std::uint16_t {
  kZPAFieldWindCone = 0x01,
  kZPAFieldWorldSpace = 0x02,
  kZPAFieldSpeedLimit = 0x04,
  kZPAFieldEnter = 0x08,
  kZPAFieldDisappear = 0x10,
  kZPAFieldFadeIn = 0x20,
  kZPAFieldFadeOut = 0x40,
  kZPAFieldMaxDistance = 0x80,
  kZPAFieldPlainAttract = 0x100,
};

// The base field; every kind has the same record, so a pool record can take any kind.
class ZPAField {
public:
  ZPAField() : mLink(this) {}
  virtual ~ZPAField() {}
  // Once per emitter step, before emission.
  virtual void prepare() {}
  // The shared weighted apply of mForce.
  virtual void apply(ZPAParticle& particle);
  // Outside when the squared distance reaches mMaxDistanceSq.
  virtual bool isOutside(const Vec& particlePosition, const Vec& fieldPosition) const;

  // Reads the copied "FLD1" block (at least 0x4c bytes, checked at load).
  void readFieldBlock(const ZPADataBlock& block);
  // mForce weighted by the particle's age and added per mApplyMode.
  void applyWeighted(ZPAParticle& particle, Vec force) const;

  ZSPPtrLink mLink;
  float mMagnitude = 0, mSecondMagnitude = 0;
  Vec mPosition = {}, mDirection = {};
  float mParam1 = 0, mParam2 = 0, mParam3 = 0;
  float mMaxDistance = 0, mFadeInEnd = 0, mFadeOutStart = 0, mEnterTime = 0, mDisappearTime = 0;
  std::uint8_t mKind = 0, mUnused = 0, mApplyMode = 0, mCycle = 0;
  std::uint16_t mFlags = 0;
  Vec mWorkPosition = {}, mWorkAxis = {}, mWorkDirection = {};
  Vec mForce = {};
  float mMaxDistanceSq = 0;
};

class ZPAConstantField final : public ZPAField {
public:
  void prepare() override;
};
class ZPAWindField final : public ZPAField {
public:
  void prepare() override;
  void apply(ZPAParticle& particle) override;
};
class ZPAAttractField final : public ZPAField {
public:
  void prepare() override;
  void apply(ZPAParticle& particle) override;
};
class ZPAFalloffAttractField final : public ZPAField {
public:
  void prepare() override;
  void apply(ZPAParticle& particle) override;
};
class ZPASwirlField final : public ZPAField {
public:
  void prepare() override;
  void apply(ZPAParticle& particle) override;
  bool isOutside(const Vec&, const Vec&) const override { return false; }
};
class ZPAJitterField final : public ZPAField {
public:
  void apply(ZPAParticle& particle) override;
};
class ZPADragField final : public ZPAField {
public:
  void apply(ZPAParticle& particle) override;
};
class ZPARollField final : public ZPAField {
public:
  void prepare() override;
  void apply(ZPAParticle& particle) override;
  bool isOutside(const Vec&, const Vec&) const override { return false; }
};

// The fields of one emitter, taken from and given back to the system's free field list.
class ZPAFieldList {
public:
  // Null when the free list is empty or the kind is above 7; else the head of the free list, made
  // a field of that kind and appended to this list.
  ZPAField* createField(std::uint8_t kind);
  void prepareAll();
  void applyAll(ZPAParticle& particle);
  void freeAll();
  void freeField(ZPAField* field);

  ZSPPtrList mFields;
  ZSPPtrList* mFreeList = nullptr;
};

// The generator of the jitter and drag fields, shared by every field of the process.
std::uint32_t& ZPAFieldSeed();
