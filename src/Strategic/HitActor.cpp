/*
 * Keeps the list of actors each actor has hit and decides whether one actor's attack cylinder
 * reaches another's damage cylinder. setupHit sizes the list and sets the kind, flags and
 * cylinders, from which calcBoundRadius derives the radius the grid files the actor under. During
 * a check the grid resets the count, asks canCollect about a pair and stores a find through
 * addHit.
 */
#include "Strategic/HitActor.h"

#include <cmath>
#include <new>

#include "Zcore/ZCOHeap.h"

namespace {

// A list made on a stage's solid heap stays until the heap goes: such a heap frees no single block.
void releaseHitList(HitActor** list) {
  if (!ZCOHeap::inSolidHeap(list)) delete[] list;
}

}  // namespace

HitActor::HitActor(const char* name) : TSceneActor(name) {}

HitActor::~HitActor() { releaseHitList(mHitList); }

void HitActor::setupHit(std::uint32_t kind, std::uint16_t capacity, std::uint32_t flags, float attackRadius,
                        float attackHeight, float damageRadius, float damageHeight) {
  mActorKind = kind;
  if (capacity == 0 || mHitList == nullptr || capacity > mHitListSize) {
    releaseHitList(mHitList);
    mHitList = capacity != 0 ? new (std::nothrow) HitActor*[capacity]() : nullptr;
    mHitListSize = mHitList != nullptr ? capacity : 0;
  } else {
    for (std::uint16_t i = 0; i < mHitListSize; ++i) mHitList[i] = nullptr;
  }
  mHitCapacity = mHitList != nullptr ? capacity : 0;
  mHitCount = 0;
  // Flags are added to those already set, so a second call cannot clear a bit.
  mHitFlags |= flags;
  mAttackRadius = attackRadius;
  mAttackHeight = attackHeight;
  mDamageRadius = damageRadius;
  mDamageHeight = damageHeight;
  calcBoundRadius();
}

bool HitActor::hasHit(const HitActor* actor) const {
  for (std::uint16_t i = 0; i < mHitCount; ++i)
    if (mHitList[i] == actor) return true;
  return false;
}

void HitActor::addHit(HitActor* actor) {
  if (mHitCount >= mHitCapacity || hasHit(actor)) return;
  mHitList[mHitCount++] = actor;
}

void HitActor::calcBoundRadius() {
  const float r = std::fmax(mAttackRadius, mDamageRadius);
  const float h = std::fmax(mAttackHeight, mDamageHeight);
  const float sum = r * r + h * h;
  mBoundRadius = sum > 0.0f ? 1.4142135f * std::sqrt(sum) : 0.0f;
}

bool HitActor::canCollect(const HitActor& b) const {
  if ((mHitFlags & kHitNoAttack) != 0 || (b.mHitFlags & kHitNotTarget) != 0) return false;
  // The categories attacked must share a high bit with the target's kind: flags 0x00010000 pass
  // against kind 0x00010002 and fail against 0x00020000.
  if ((mHitFlags & b.mActorKind & 0xFFFF0000u) == 0) return false;
  // Both cylinders rise from their actor's position; ends that just touch count, while the
  // horizontal test below is strict.
  if (b.mPosition.y > mPosition.y + mAttackHeight || mPosition.y > b.mPosition.y + b.mDamageHeight) return false;
  const float dx = mPosition.x - b.mPosition.x;
  const float dz = mPosition.z - b.mPosition.z;
  const float reach = mAttackRadius + b.mDamageRadius;
  return dx * dx + dz * dz < reach * reach && mHitCount < mHitCapacity && !hasHit(&b);
}

TGroundCheckHook::~TGroundCheckHook() {}
