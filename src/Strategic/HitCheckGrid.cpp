/*
 * Finds which actors touch by filing them in 256 buckets and comparing only those that share one.
 * checkAll drives a full pass: it clears the buckets, enters the strategy's groups in a fixed
 * order, lets the water drops search the filled buckets and finally tests one group against the
 * player alone. Links come from one pool allocated with the grid and handed out by a counter, so a
 * pass allocates nothing. The links hold bare actor pointers that stay in the buckets until the
 * next clear.
 */
#include "Strategic/HitCheckGrid.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "Player/ModelWater.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/HitActor.h"
#include "Strategic/Strategy.h"
#include "System/SmallObjects.h"
#include "Zscene/ZSGViewObj.h"
#include "platform/float_int.h"

THitCheckGrid* gpHitCheckGrid = nullptr;

namespace {

// The sprayed water's stand-in: its damage test uses these sizes.
constexpr float kDropRadius = 50.0f;
constexpr float kDropHeight = 80.0f;

// Scene data may put any object into a group; only hit actors take part.
template <class F>
void forEachHitActor(TViewObjPtrListT* group, F f) {
  if (group == nullptr) return;
  for (auto* n = group->mChildren.begin(); n != group->mChildren.end(); n = n->mNext)
    if (auto* actor = dynamic_cast<HitActor*>(static_cast<TNameRef*>(n->mValue))) f(actor);
}

TViewObjPtrListT* strategyGroup(std::uint32_t index) {
  return gpStrategy != nullptr ? gpStrategy->mGroups[index] : nullptr;
}

}  // namespace

THitCheckGrid::THitCheckGrid() : mBuckets{}, mPool(new (std::nothrow) Link[kPoolSize]()) { gpHitCheckGrid = this; }

THitCheckGrid::~THitCheckGrid() {
  delete[] mPool;
  if (gpHitCheckGrid == this) gpHitCheckGrid = nullptr;
}

std::uint32_t THitCheckGrid::indexOf(float value) {
  const float product = value * 0.014285714f;
  return kvr::trunc_saturate<std::uint32_t>(product);  // negatives and NaN give 0
}

THitCheckGrid::Range THitCheckGrid::calcRange(const Vec& p, float radius) {
  const float s = std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z);
  const std::uint32_t first = indexOf(s - radius);
  const std::uint32_t last = indexOf(s + radius);
  // The end is exclusive, so a span within one bucket is widened to visit it: a sum of 100 with
  // radius 10 gives indices 1 and 1, hence {1, 2}. If both saturate, last + 1 wraps to 0, and
  // enter, comparing modulo 256, still visits bucket 255.
  return {first, first == last ? last + 1 : last};
}

void THitCheckGrid::clear() {
  for (Link*& head : mBuckets) head = nullptr;
  mLinksUsed = 0;
}

// A pair sharing several buckets is compared in each of them; the hasHit test in canCollect keeps
// it from being listed twice.
void THitCheckGrid::checkHitsInBucket(HitActor* a, const Link* list) {
  for (const Link* link = list; link != nullptr; link = link->mNext) {
    HitActor* b = link->mActor;
    if (a->canCollect(*b)) a->addHit(b);
    if (b->canCollect(*a)) b->addHit(a);
  }
}

void THitCheckGrid::enter(HitActor* a, bool test) {
  // Reset before the flag test, so an actor taken out of the checks shows no old hits.
  a->mHitCount = 0;
  if ((a->mHitFlags & HitActor::kHitNoCheck) != 0) return;
  // An actor that neither attacks nor can be a target is not filed, since no later actor could
  // pair with it.
  const bool filed = (a->mHitFlags & (HitActor::kHitNoAttack | HitActor::kHitNotTarget)) !=
                     (HitActor::kHitNoAttack | HitActor::kHitNotTarget);
  const Range range = calcRange(a->mPosition, a->mBoundRadius);
  // Comparing modulo 256 lets a range run past the last bucket: 254 to 257 visits 254, 255 and 0.
  // Testing comes before linking, so an actor does not meet itself.
  for (std::uint32_t i = range.first; i % kBucketCount != range.end % kBucketCount; ++i) {
    Link*& head = mBuckets[i % kBucketCount];
    if (test) checkHitsInBucket(a, head);
    // A full pool files no more links this check: the actor is still tested, but later actors
    // cannot meet it in this bucket.
    if (!filed || mPool == nullptr || mLinksUsed >= kPoolSize) continue;
    Link* link = &mPool[mLinksUsed++];
    link->mActor = a;
    link->mNext = head;
    head = link;
  }
}

void THitCheckGrid::enterGroup(TViewObjPtrListT* group, bool test) {
  forEachHitActor(group, [&](HitActor* a) { enter(a, test); });
}

void THitCheckGrid::checkGroupAgainstPlayer(TViewObjPtrListT* group, HitActor* p) {
  forEachHitActor(group, [&](HitActor* a) {
    a->mHitCount = 0;
    if ((a->mHitFlags & HitActor::kHitNoCheck) != 0 || p == nullptr) return;
    if (p->mPosition.y > a->mPosition.y + a->mAttackHeight) return;
    if (a->mPosition.y > p->mPosition.y + p->mDamageHeight) return;
    const float dx = a->mPosition.x - p->mPosition.x;
    const float dz = a->mPosition.z - p->mPosition.z;
    const float reach = a->mAttackRadius + p->mDamageRadius;
    if (dx * dx + dz * dz < reach * reach) a->addHit(p);
  });
}

// Returns the most recently filed match, not the nearest, because enter links at the head.
HitActor* THitCheckGrid::findTargetAt(const Vec& d, const Link* list) {
  for (const Link* link = list; link != nullptr; link = link->mNext) {
    HitActor* b = link->mActor;
    if ((b->mActorKind & 0x80000000u) != 0 || (b->mHitFlags & HitActor::kHitNotTarget) != 0) continue;
    if (d.y + kDropHeight < b->mPosition.y || d.y > b->mPosition.y + b->mDamageHeight) continue;
    const float dx = d.x - b->mPosition.x;
    const float dz = d.z - b->mPosition.z;
    const float reach = b->mDamageRadius + kDropRadius;
    if (dx * dx + dz * dz < reach * reach) return b;
  }
  return nullptr;
}

void THitCheckGrid::checkAll() {
  clear();
  // Filed first and untested: these actors do not meet each other, but the groups entered below
  // are compared with them in both directions.
  addGroupUntested(strategyGroup(3));
  addGroup(strategyGroup(7));
  addGroup(strategyGroup(8));
  addGroup(strategyGroup(9));
  addGroup(strategyGroup(6));
  if (TModelWaterManager* drops = TModelWaterManager::current(); drops != nullptr && drops->isHitCheckFrame())
    drops->findTouchedActors();
  checkGroupAgainstPlayer(strategyGroup(5), gPlayerCurrent);
}

void clearActorHitCounts() {
  for (std::uint32_t index : {7u, 8u, 9u, 6u, 10u, 5u})
    forEachHitActor(strategyGroup(index), [](HitActor* a) { a->mHitCount = 0; });
}
