// The broad phase of the hit checks: a one-dimensional spatial hash over |x| + |y| + |z|, so
// actors on the same thin diamond-shaped shell round the origin share a bucket. Every actor entered
// is tested against the actors already in each bucket it covers, in both directions.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

class HitActor;
class TViewObjPtrListT;

class THitCheckGrid {
public:
  static constexpr std::uint32_t kBucketCount = 256;
  static constexpr std::uint32_t kPoolSize = 7000;
  struct Link {
    Link* mNext;
    HitActor* mActor;
  };
  // Buckets first .. end (exclusive), each taken modulo 256; empty when the two are equal.
  struct Range {
    std::uint32_t first;
    std::uint32_t end;
  };

  THitCheckGrid();
  ~THitCheckGrid();
  THitCheckGrid(const THitCheckGrid&) = delete;
  THitCheckGrid& operator=(const THitCheckGrid&) = delete;

  // Rebuilds every hit list of the stage from the strategy's groups.
  void checkAll();
  void clear();
  void addGroup(TViewObjPtrListT* group) { enterGroup(group, true); }
  void addGroupUntested(TViewObjPtrListT* group) { enterGroup(group, false); }
  // Tests every member against `player` only; the player's own list is left alone.
  void checkGroupAgainstPlayer(TViewObjPtrListT* group, HitActor* player);
  // Enters one actor (tested against the buckets' actors when `test`).
  void enter(HitActor* actor, bool test);

  // (u32)(value / 70) saturated: negatives and NaN give 0.
  static std::uint32_t indexOf(float value);
  static Range calcRange(const Vec& point, float radius);
  // The first actor in the list that a water drop at `point` would hit.
  static HitActor* findTargetAt(const Vec& point, const Link* list);
  static void checkHitsInBucket(HitActor* actor, const Link* list);

  const Link* bucket(std::uint32_t i) const { return mBuckets[i % kBucketCount]; }
  std::uint32_t linksUsed() const { return mLinksUsed; }

private:
  void enterGroup(TViewObjPtrListT* group, bool test);

  Link* mBuckets[kBucketCount];
  Link* mPool;
  std::uint32_t mLinksUsed = 0;
};

// The stage's grid; set while one exists.
extern THitCheckGrid* gpHitCheckGrid;

// On the steps without a full check: the hit counts of the tested groups read as empty.
void clearActorHitCounts();
