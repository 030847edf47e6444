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

struct Enemy8HeapKind {
  const char* what;
  std::function<EnemyManager*()> manager;
  std::function<void(EnemyManager*)> dropManager;
  TNameRef* (*maker)(const char*);
};

// `P` is the manager's block, read from a file that is not there.
template <class M, class P>
Enemy8HeapKind enemy8HeapKind(const char* what, TNameRef* (*maker)(const char*)) {
  return {what,
          [] {
            auto* m = new HeapTestManager<M>();
            m->mParams = new P("/enemy/none.prm");
            return static_cast<EnemyManager*>(m);
          },
          [](EnemyManager* m) { delete static_cast<HeapTestManager<M>*>(m); }, maker};
}

std::vector<Enemy8HeapKind> enemy8HeapKinds() {
  return {
      enemy8HeapKind<SealManager, TGenericEnemyParams>("OrangeSeal", &makeOrangeSeal),
      enemy8HeapKind<EggGenManager, TGenericEnemyParams>("EggGenerator", &makeEggGenerator),
      enemy8HeapKind<FruitsBoatManager, FruitsBoatParams>("FruitsBoat", &makeFruitsBoat),
  };
}

TGenericEnemy* enemy8HeapMake(const Enemy8HeapKind& k) { return dynamic_cast<TGenericEnemy*>(k.maker("enemy")); }

// The placements' sine table, made on the process's heap before any test heap is current.
void enemy8HeapSineTable() { ASSERT_TRUE(gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12)); }

TEST(Enemy8Heap, MadeAndInitialisedOnASolidHeapTheyGiveNothingBack) {
  enemy8HeapSineTable();
  reportMissingFileOnTheProcessHeap();
  for (const Enemy8HeapKind& k : enemy8HeapKinds()) {
    SCOPED_TRACE(k.what);
    ZCOSolidHeap* heap = makeSolidTestHeap(0x80000);
    ASSERT_NE(heap, nullptr);
    EnemyManager* manager = k.manager();
    TGenericEnemy* enemy = nullptr;
    const std::string said = saidOnHeap(heap, [&] {
      enemy = enemy8HeapMake(k);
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
  for (const Enemy8HeapKind& k : enemy8HeapKinds()) {
    SCOPED_TRACE(k.what);
    int made = 0, refused = 0;
    for (std::uint32_t room = 0; room <= 16384; room += 32) {
      EnemyManager* manager = k.manager();
      ZCOExpHeap* heap = makeRoomTestHeap(room);
      ASSERT_NE(heap, nullptr);
      TGenericEnemy* enemy = nullptr;
      saidOnHeap(heap, [&] {
        enemy = enemy8HeapMake(k);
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

}  // namespace
