// The wind spirits, rockets, seed flowers, haunted legs, walking flames, spiders, the two
// flower-headed enemies, the birds, striders and fence crawlers made and initialised on the stage's heaps through the game's operator new:
// on a solid heap (which frees nothing, so every block given back is a report) and on heaps that
// run out at every point, where each is made whole or not at all and its init goes on without what
// did not fit. The boss trace is on (the program's environment), so each made enemy's nerves are
// traced too, their class names kept off the stage's heaps. The root heap lives in the console
// memory, so this program has the process to itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "Enemy/Amenbo.h"
#include "Enemy/AmiNoko.h"
#include "Enemy/EffectEnemy.h"
#include "Enemy/HanaSambo.h"
#include "Enemy/HauntLeg.h"
#include "Enemy/Kazekun.h"
#include "Enemy/Kukku.h"
#include "Enemy/Kumokun.h"
#include "Enemy/Rocket.h"
#include "Enemy/SamboHead.h"
#include "Enemy/Yumbo.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/script/SpineBase.h"
#include "System/NameRefGen.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOHeap.h"
#include "tests/src/Enemy/enemy_heap_kinds.h"

namespace {

// A nerve that does nothing, for a traced step of the spine alone.
struct Enemy7HeapIdle : TNerveT<Enemy7HeapIdle> {
  bool execute(TSpineBase*) const override { return false; }
};

std::vector<HeapTestKind> enemy7HeapKinds() {
  return {
      heapTestKind<KazekunManager, KazekunParams>("Kazekun"),
      heapTestKind<RocketManager, RocketParams>("Rocket"),
      heapTestKind<YumboManager, YumboParams>("Yumbo", &makeYumbo),
      heapTestKind<HauntLegManager, TMarchEnemyParams>("HauntLeg"),
      heapTestKind<EffectEnemyManager, TMarchEnemyParams>("EffectEnemy"),
      heapTestKind<KumokunManager, KumokunParams>("Kumokun"),
      heapTestKind<HanaSamboManager, HanaSamboParams>("HanaSambo"),
      heapTestKind<SamboHeadManager, SamboHeadParams>("SamboHead"),
      heapTestKind<KukkuManager, KukkuParams>("Kukku", &makeKukku),
      heapTestKind<AmenboManager, AmenboParams>("Amenbo", &makeAmenbo),
      heapTestKind<AmiNokoManager, AmiNokoParams>("AmiNoko", &makeAmiNoko),
  };
}

TEST(Enemy7Heap, MadeAndInitialisedOnASolidHeapTheyGiveNothingBack) {
  reportMissingFileOnTheProcessHeap();
  for (const HeapTestKind& k : enemy7HeapKinds()) {
    SCOPED_TRACE(k.what);
    ZCOSolidHeap* heap = makeSolidTestHeap(0x80000);
    ASSERT_NE(heap, nullptr);
    EnemyManager* manager = k.manager();
    TGenericEnemy* enemy = nullptr;
    const std::string said = saidOnHeap(heap, [&] {
      enemy = k.make(manager);
      if (enemy != nullptr) enemy->init(manager);
      // A traced nerve step (of a nerve that does nothing): the trace's first sight of the class.
      if (enemy != nullptr) {
        enemy->getSpine()->initNerve(Enemy7HeapIdle::get());
        enemy->getSpine()->update();
      }
    });
    ASSERT_NE(enemy, nullptr) << said;
    EXPECT_EQ(said.find("cannot free memory block"), std::string::npos) << said;
    enemy->mManager = nullptr;
    k.dropManager(manager);
    destroySolidTestHeap(heap);
  }
}

TEST(Enemy7Heap, OnAHeapThatRunsOutEachIsMadeWholeOrNotAtAll) {
  reportMissingFileOnTheProcessHeap();
  expectEachMadeWholeOrNone(enemy7HeapKinds(), 32);
}

}  // namespace
