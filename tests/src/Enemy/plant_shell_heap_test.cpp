// The plants and the shell walker initialised on the stage's heaps through the game's operator
// new: on a solid heap (which frees nothing, so every block given back is a report) and on a heap
// that runs out at every point, where each gets its seeds or shell whole or goes on without them.
// The root heap lives in the console memory, so this program has the process to itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Enemy/ElecNokonoko.h"
#include "Enemy/Pakkun.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOHeap.h"
#include "tests/libs/Zorvane/Zcore/heap/solid_test_heap.h"

namespace {

// The families' managers with their blocks of no file, made on the process's heap before a test
// heap is current, and no model files (nothing is looked up).
struct PlantManager : PakkunManager {
  PlantManager() {
    loadBlocks();
    mCapacity = 4;
    mActors = new TLiveActor*[4]{};
  }
  void makeModelDataList() override {}
};
struct WalkerManager : ElecNokonokoManager {
  WalkerManager() {
    loadBlock();
    mCapacity = 4;
    mActors = new TLiveActor*[4]{};
  }
  void makeModelDataList() override {}
};

// How many of the enemy's seeds or shell it holds, each whole.
int partsOf(const TGenericEnemy& e) {
  int n = 0;
  if (const auto* p = dynamic_cast<const Pakkun*>(&e)) {
    for (const PakkunSeed* s : {p->mSeed, p->mExtraSeeds[0], p->mExtraSeeds[1]}) {
      if (s == nullptr) continue;
      EXPECT_TRUE(s->isWhole());
      ++n;
    }
  } else if (const auto* w = dynamic_cast<const ElecNokonoko*>(&e)) {
    if (w->mShell != nullptr) {
      EXPECT_TRUE(w->mShell->isWhole());
      ++n;
    }
  }
  return n;
}

struct Kind {
  const char* what;
  TGenericEnemy* (*make)();
  bool plant;
  int parts;
};
const Kind kKinds[] = {
    {"Pakkun", [] { return static_cast<TGenericEnemy*>(new (std::nothrow) Pakkun()); }, true, 1},
    {"StayPakkun", [] { return static_cast<TGenericEnemy*>(new (std::nothrow) StayPakkun()); }, true, 3},
    {"ElecNokonoko", [] { return static_cast<TGenericEnemy*>(new (std::nothrow) ElecNokonoko()); }, false, 1},
};

TEST(PlantShellHeap, InitOnASolidHeapGivesNothingBackAndMakesEveryPart) {
  ZCOSolidHeap* heap = makeSolidTestHeap(0x80000);
  ASSERT_NE(heap, nullptr);
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.what);
    PlantManager plants;
    WalkerManager walkers;
    TGenericEnemy* enemy = nullptr;
    const std::string said = saidOnHeap(heap, [&] {
      enemy = k.make();
      if (enemy == nullptr) return;
      if (k.plant) {
        enemy->init(&plants);
      } else {
        enemy->init(&walkers);
      }
    });
    ASSERT_NE(enemy, nullptr);
    EXPECT_EQ(said.find("cannot free memory block"), std::string::npos) << said;
    EXPECT_EQ(partsOf(*enemy), k.parts);
    // The enemies stay where the solid heap keeps them; they leave the managers first.
    enemy->mManager = nullptr;
    plants.mCount = 0;
    walkers.mCount = 0;
  }
}

TEST(PlantShellHeap, OnAHeapThatRunsOutEachGetsWholePartsOrNone) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.what);
    int complete = 0, short_of_parts = 0;
    for (std::uint32_t room = 0; room <= 24576; room += 96) {
      PlantManager plants;
      WalkerManager walkers;
      ZCOExpHeap* heap = makeRoomTestHeap(room, 0x20000);
      ASSERT_NE(heap, nullptr);
      TGenericEnemy* enemy = nullptr;
      saidOnHeap(heap, [&] {
        enemy = k.make();
        if (enemy != nullptr && !enemy->isWhole()) {
          delete enemy;
          enemy = nullptr;
        }
        if (enemy == nullptr) return;
        if (k.plant) {
          enemy->init(&plants);
        } else {
          enemy->init(&walkers);
        }
      });
      if (enemy != nullptr) {
        (partsOf(*enemy) == k.parts ? complete : short_of_parts) += 1;
        saidOnHeap(heap, [&] { delete enemy; });
      }
      plants.mCount = 0;
      walkers.mCount = 0;
      heap->destroy();
    }
    EXPECT_GT(complete, 0) << "the largest room fits every part";
    EXPECT_GT(short_of_parts, 0) << "some smaller room does not";
  }
}

}  // namespace
