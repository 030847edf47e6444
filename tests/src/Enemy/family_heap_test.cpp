// The squids, chestnuts and biting fish made and initialised on the stage's heaps through the
// game's operator new: on a solid heap (which frees nothing, so every block given back is a report)
// and on heaps that run out at every point, where each is made whole or not at all and its init
// goes on without what did not fit. The root heap lives in the console memory, so this program has
// the process to itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Enemy/DoroHamuKuri.h"
#include "Enemy/Gesso.h"
#include "Enemy/HamuKuri.h"
#include "Enemy/TabePuku.h"
#include "Strategic/AnmModelData.h"
#include "System/NameRefGen.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOHeap.h"
#include "tests/src/Enemy/enemy_heap_kinds.h"

namespace {

std::vector<HeapTestKind> kinds() {
  return {
      heapTestKind<HamuKuriManager>("HamuKuri", [](HamuKuriManager& m) { m.mParams = m.makeParams(); }),
      heapTestKind<DoroHamuKuriManager>("DoroHamuKuri", [](DoroHamuKuriManager& m) { m.mParams = m.makeParams(); }),
      heapTestKind<GessoManager>("Gesso", [](GessoManager& m) { m.mParams = new GessoParams(); }),
      heapTestKind<TabePukuManager>(
          "TabePuku", [](TabePukuManager& m) { m.mParams = new TabePukuParams(); }, &makeTabePuku),
  };
}

TEST(FamilyHeap, MadeAndInitialisedOnASolidHeapTheyGiveNothingBack) {
  reportMissingFileOnTheProcessHeap();
  ZCOSolidHeap* heap = makeSolidTestHeap(0x80000);
  ASSERT_NE(heap, nullptr);
  for (const HeapTestKind& k : kinds()) {
    SCOPED_TRACE(k.what);
    EnemyManager* manager = k.manager();
    TGenericEnemy* enemy = nullptr;
    const std::string said = saidOnHeap(heap, [&] {
      enemy = k.make(manager);
      if (enemy != nullptr) enemy->init(manager);
    });
    ASSERT_NE(enemy, nullptr) << said;
    EXPECT_EQ(said.find("cannot free memory block"), std::string::npos) << said;
    // The enemy stays where the solid heap keeps it; it leaves its manager first.
    enemy->mManager = nullptr;
    k.dropManager(manager);
  }
}

TEST(FamilyHeap, OnAHeapThatRunsOutEachIsMadeWholeOrNotAtAll) {
  reportMissingFileOnTheProcessHeap();
  expectEachMadeWholeOrNone(kinds(), 64);
}

}  // namespace
