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
#include "tests/libs/Zorvane/Zcore/heap/solid_test_heap.h"

namespace {

// A family's manager with its block of no file and no model files, made on the process's heap.
template <class Base>
struct Enemy7HeapManager : Base {
  Enemy7HeapManager() {
    this->mCapacity = 4;
    this->mActors = new TLiveActor*[4]{};
  }
  ~Enemy7HeapManager() override { this->mCount = 0; }
  void makeModelDataList() override {}
};

struct Enemy7HeapKind {
  const char* what;
  std::function<TMinorEnemyManager*()> manager;
  std::function<void(TMinorEnemyManager*)> dropManager;
  // Makes the enemy on the current heap: its manager's, or (a kind only the scene makes) its
  // factory maker's.
  TNameRef* (*maker)(const char*) = nullptr;
  TGenericEnemy* make(TMinorEnemyManager* m) const {
    return maker != nullptr ? dynamic_cast<TGenericEnemy*>(maker("enemy")) : m->createEnemy();
  }
};

template <class M, class P>
Enemy7HeapKind enemy7HeapKind(const char* what, TNameRef* (*maker)(const char*) = nullptr) {
  return {what,
          [] {
            auto* m = new Enemy7HeapManager<M>();
            if constexpr (std::is_constructible_v<P, const char*>) {
              m->mParams = new P("/enemy/none.prm");
            } else {
              m->mParams = new P();
            }
            return static_cast<TMinorEnemyManager*>(m);
          },
          [](TMinorEnemyManager* m) { delete static_cast<Enemy7HeapManager<M>*>(m); }, maker};
}

// A nerve that does nothing, for a traced step of the spine alone.
struct Enemy7HeapIdle : TNerveT<Enemy7HeapIdle> {
  bool execute(TSpineBase*) const override { return false; }
};

// The first report of a missing file opens the crash log on the process's heap (see the squids'
// heap test).
void enemy7ReportOnTheProcessHeap() {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(createSharedModelData("/scene/none/none.bmd", 0), nullptr);
  ::testing::internal::GetCapturedStderr();
}

std::vector<Enemy7HeapKind> enemy7HeapKinds() {
  return {
      enemy7HeapKind<KazekunManager, KazekunParams>("Kazekun"),
      enemy7HeapKind<RocketManager, RocketParams>("Rocket"),
      enemy7HeapKind<YumboManager, YumboParams>("Yumbo", &makeYumbo),
      enemy7HeapKind<HauntLegManager, TMarchEnemyParams>("HauntLeg"),
      enemy7HeapKind<EffectEnemyManager, TMarchEnemyParams>("EffectEnemy"),
      enemy7HeapKind<KumokunManager, KumokunParams>("Kumokun"),
      enemy7HeapKind<HanaSamboManager, HanaSamboParams>("HanaSambo"),
      enemy7HeapKind<SamboHeadManager, SamboHeadParams>("SamboHead"),
      enemy7HeapKind<KukkuManager, KukkuParams>("Kukku", &makeKukku),
      enemy7HeapKind<AmenboManager, AmenboParams>("Amenbo", &makeAmenbo),
      enemy7HeapKind<AmiNokoManager, AmiNokoParams>("AmiNoko", &makeAmiNoko),
  };
}

TEST(Enemy7Heap, MadeAndInitialisedOnASolidHeapTheyGiveNothingBack) {
  enemy7ReportOnTheProcessHeap();
  for (const Enemy7HeapKind& k : enemy7HeapKinds()) {
    SCOPED_TRACE(k.what);
    ZCOSolidHeap* heap = makeSolidTestHeap(0x80000);
    ASSERT_NE(heap, nullptr);
    TMinorEnemyManager* manager = k.manager();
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
  enemy7ReportOnTheProcessHeap();
  ZCOHeap* root = ZCOHeap::rootHeap();
  if (root == nullptr) {
    ::testing::internal::CaptureStdout();
    root = ZCOExpHeap::buildRootHeap(1, false);
    ::testing::internal::GetCapturedStdout();
  }
  ASSERT_NE(root, nullptr);
  for (const Enemy7HeapKind& k : enemy7HeapKinds()) {
    SCOPED_TRACE(k.what);
    int made = 0, refused = 0;
    for (std::uint32_t room = 0; room <= 16384; room += 32) {
      TMinorEnemyManager* manager = k.manager();
      ZCOHeap* const previous = ZCOHeap::currentHeap();
      ZCOExpHeap* heap = ZCOExpHeap::create(0x20000, root, false);
      ZCOHeap::makeCurrentHeap(previous);
      ASSERT_NE(heap, nullptr);
      const std::uint32_t free = heap->getFreeSize();
      if (free > room + 64) heap->alloc(free - room - 64, 4);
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

}  // namespace
