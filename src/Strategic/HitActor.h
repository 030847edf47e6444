// The scene actor that takes part in hit checks: an attack cylinder it hits with, a damage
// cylinder it can be hit in, category bits, and the list of actors the hit-check grid found for it.
#pragma once

#include <cstdint>

#include "Zscene/ZSGActor.h"

class TLiveActor;

class HitActor : public TSceneActor {
public:
  // Hit flag bits; the high 16 bits are the categories the actor attacks.
  enum : std::uint32_t { kHitNoCheck = 0x1, kHitNoAttack = 0x2, kHitNotTarget = 0x4 };

  explicit HitActor(const char* name);
  ~HitActor() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override { TSceneActor::perform(passFlags, context); }
  // Sender and message number; true when taken. The base takes nothing.
  virtual bool receiveMessage(HitActor* sender, std::uint32_t message) { return false; }

  // Called once per actor, normally from its init; a second call sizes the list anew, keeping the
  // one it has when that is large enough (a stage's solid heap cannot take a list back).
  void setupHit(std::uint32_t kind, std::uint16_t capacity, std::uint32_t flags, float attackRadius,
                float attackHeight, float damageRadius, float damageHeight);
  // Appends unless the list is full or already holds the actor.
  void addHit(HitActor* actor);
  void calcBoundRadius();
  // The pair rule: true when this actor's attack cylinder may collect `target` now.
  bool canCollect(const HitActor& target) const;
  bool hasHit(const HitActor* actor) const;

  HitActor** mHitList = nullptr;
  std::uint16_t mHitCount = 0;
  std::uint16_t mHitCapacity = 0;
  std::uint32_t mActorKind = 0;
  float mAttackRadius = 0.0f;
  float mAttackHeight = 0.0f;
  float mDamageRadius = 0.0f;
  float mDamageHeight = 0.0f;
  float mBoundRadius = 0.0f;
  std::uint32_t mHitFlags = 0;
  // Entries the list was made with (the capacity may be set lower since).
  std::uint16_t mHitListSize = 0;
};

// An object that does a live actor's ground check in place of its own.
class TGroundCheckHook {
public:
  virtual ~TGroundCheckHook() = 0;
  virtual void check(TLiveActor* actor) = 0;
};
