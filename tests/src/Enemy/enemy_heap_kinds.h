#pragma once
// Families made and initialised on the stage's heaps through the game's operator new: each kind's
// manager (on the process's heap, with its block of no file and no model files) and its maker, and
// the walk over heaps that run out at every point, where each is made whole or not at all.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

#include "Enemy/MinorEnemy.h"
#include "Strategic/AnmModelData.h"
#include "System/NameRefGen.h"
#include "tests/libs/Zorvane/Zcore/heap/solid_test_heap.h"

template <class Base>
struct HeapTestManager : Base {
  HeapTestManager() {
    this->mCapacity = 4;
    this->mActors = new TLiveActor*[4]{};
  }
  ~HeapTestManager() override { this->mCount = 0; }
  void makeModelDataList() override {}
};

struct HeapTestKind {
  const char* what;
  std::function<EnemyManager*()> manager;
  std::function<void(EnemyManager*)> dropManager;
  // A kind only the scene makes comes from its factory maker, the rest from their manager.
  TNameRef* (*maker)(const char*) = nullptr;
  TGenericEnemy* make(EnemyManager* m) const {
    return maker != nullptr ? dynamic_cast<TGenericEnemy*>(maker("enemy")) : m->createEnemy();
  }
};

// `blocks` gives the new manager its parameter block.
template <class M>
HeapTestKind heapTestKind(const char* what, std::function<void(M&)> blocks,
                          TNameRef* (*maker)(const char*) = nullptr) {
  return {what,
          [blocks] {
            auto* m = new HeapTestManager<M>();
            blocks(*m);
            return static_cast<EnemyManager*>(m);
          },
          [](EnemyManager* m) { delete static_cast<HeapTestManager<M>*>(m); }, maker};
}

// The same with a parameter block of class P (from a missing file where P reads one).
template <class M, class P>
HeapTestKind heapTestKind(const char* what, TNameRef* (*maker)(const char*) = nullptr) {
  return heapTestKind<M>(
      what,
      [](M& m) {
        if constexpr (std::is_constructible_v<P, const char*>) {
          m.mParams = new P("/enemy/none.prm");
        } else {
          m.mParams = new P();
        }
      },
      maker);
}

// The first report of a missing file opens the crash log, whose path strings come from the current
// heap (a test heap given back, or a solid heap that refuses them): one on the process's heap
// first, so that the reports on the test heaps only write.
inline void reportMissingFileOnTheProcessHeap() {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(createSharedModelData("/scene/none/none.bmd", 0), nullptr);
  ::testing::internal::GetCapturedStderr();
}

// Each kind made and initialised on heaps left with 0, step, 2 step ... 16384 bytes: whole or not
// at all, made in the largest room and refused in the smallest.
inline void expectEachMadeWholeOrNone(const std::vector<HeapTestKind>& kinds, std::uint32_t step) {
  for (const HeapTestKind& k : kinds) {
    SCOPED_TRACE(k.what);
    int made = 0, refused = 0;
    for (std::uint32_t room = 0; room <= 16384; room += step) {
      EnemyManager* manager = k.manager();
      ZCOExpHeap* heap = makeRoomTestHeap(room);
      ASSERT_NE(heap, nullptr);
      TGenericEnemy* enemy = nullptr;
      saidOnHeap(heap, [&] {
        enemy = k.make(manager);
        if (enemy != nullptr) enemy->init(manager);
      });
      if (enemy != nullptr) {
        EXPECT_TRUE(enemy->isWhole()) << "room " << room;
        ++made;
        enemy->mManager = nullptr;
        saidOnHeap(heap, [&] { delete enemy; });
      } else {
        ++refused;
      }
      k.dropManager(manager);
      heap->destroy();
    }
    EXPECT_GT(made, 0) << "the largest room fits it";
    EXPECT_GT(refused, 0) << "the smallest does not";
  }
}
