// The orange seal, the egg machine and the fruit cargo ships, whose managers are plain enemy
// managers, made through their factory makers and initialised on the stage's heaps through the
// game's operator new: on a solid heap (which frees nothing, so every block given back is a report)
// and on heaps that run out at every point, where each is made whole or not at all and its init
// goes on without what did not fit. The root heap lives in the console memory, so this program has
// the process to itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Enemy/EggGenerator.h"
#include "Enemy/FruitsBoat.h"
#include "Enemy/OrangeSeal.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zmath/ZMath.h"
#include "tests/src/Enemy/enemy_heap_kinds.h"

TNameRef* makeOrangeSeal(const char* defaultName);
TNameRef* makeEggGenerator(const char* defaultName);
TNameRef* makeFruitsBoat(const char* defaultName);

namespace {

// Each manager's block is read from a file that is not there.
std::vector<HeapTestKind> enemy8HeapKinds() {
  return {
      heapTestKind<SealManager, TGenericEnemyParams>("OrangeSeal", &makeOrangeSeal),
      heapTestKind<EggGenManager, TGenericEnemyParams>("EggGenerator", &makeEggGenerator),
      heapTestKind<FruitsBoatManager, FruitsBoatParams>("FruitsBoat", &makeFruitsBoat),
  };
}

// The placements' sine table, made on the process's heap before any test heap is current.
void enemy8HeapSineTable() { ASSERT_TRUE(gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12)); }

TEST(Enemy8Heap, MadeAndInitialisedOnASolidHeapTheyGiveNothingBack) {
  enemy8HeapSineTable();
  reportMissingFileOnTheProcessHeap();
  for (const HeapTestKind& k : enemy8HeapKinds()) {
    SCOPED_TRACE(k.what);
    ZCOSolidHeap* heap = makeSolidTestHeap(0x80000);
    ASSERT_NE(heap, nullptr);
    EnemyManager* manager = k.manager();
    TGenericEnemy* enemy = nullptr;
    const std::string said = saidOnHeap(heap, [&] {
      enemy = k.make(manager);
      if (enemy != nullptr) enemy->init(manager);
    });
    ASSERT_NE(enemy, nullptr) << said;
    EXPECT_EQ(said.find("cannot free memory block"), std::string::npos) << said;
    enemy->mManager = nullptr;
    k.dropManager(manager);
    destroySolidTestHeap(heap);
  }
}

TEST(Enemy8Heap, OnAHeapThatRunsOutEachIsMadeWholeOrNotAtAll) {
  enemy8HeapSineTable();
  reportMissingFileOnTheProcessHeap();
  expectEachMadeWholeOrNone(enemy8HeapKinds(), 32);
}

}  // namespace
