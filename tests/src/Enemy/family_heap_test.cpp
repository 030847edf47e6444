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
#include "tests/libs/Zorvane/Zcore/heap/solid_test_heap.h"

namespace {

// A family's manager with its block of no file and no model files, made on the process's heap.
template <class Base>
struct Manager : Base {
  Manager() {
    this->mCapacity = 4;
    this->mActors = new TLiveActor*[4]{};
  }
  ~Manager() override { this->mCount = 0; }
  void makeModelDataList() override {}
};

struct Kind {
  const char* what;
  // Makes the manager (its block included) on the process's heap.
  std::function<TMinorEnemyManager*()> manager;
  std::function<void(TMinorEnemyManager*)> dropManager;
  // Makes the enemy on the current heap: its manager's, or (a kind only the scene makes) its
  // factory maker's.
  std::function<TGenericEnemy*(TMinorEnemyManager*)> make;
};

template <class M>
Kind kind(const char* what, std::function<void(M&)> blocks, TNameRef* (*maker)(const char*) = nullptr) {
  return {what,
          [blocks] {
            auto* m = new Manager<M>();
            blocks(*m);
            return static_cast<TMinorEnemyManager*>(m);
          },
          [](TMinorEnemyManager* m) { delete static_cast<Manager<M>*>(m); },
          [maker](TMinorEnemyManager* m) {
            return maker != nullptr ? dynamic_cast<TGenericEnemy*>(maker("fish")) : m->createEnemy();
          }};
}

// The first report of a missing file opens the crash log, whose path strings come from the current
// heap (a test heap given back, or a solid heap that refuses them): one on the process's heap
// first, so that the reports on the test heaps only write.
void reportOnTheProcessHeap() {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(createSharedModelData("/scene/none/none.bmd", 0), nullptr);
  ::testing::internal::GetCapturedStderr();
}

std::vector<Kind> kinds() {
  return {
      kind<HamuKuriManager>("HamuKuri", [](HamuKuriManager& m) { m.mParams = m.makeParams(); }),
      kind<DoroHamuKuriManager>("DoroHamuKuri", [](DoroHamuKuriManager& m) { m.mParams = m.makeParams(); }),
      kind<GessoManager>("Gesso", [](GessoManager& m) { m.mParams = new GessoParams(); }),
      kind<TabePukuManager>("TabePuku", [](TabePukuManager& m) { m.mParams = new TabePukuParams(); }, &makeTabePuku),
  };
}

TEST(FamilyHeap, MadeAndInitialisedOnASolidHeapTheyGiveNothingBack) {
  reportOnTheProcessHeap();
  ZCOSolidHeap* heap = makeSolidTestHeap(0x80000);
  ASSERT_NE(heap, nullptr);
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.what);
    TMinorEnemyManager* manager = k.manager();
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
  reportOnTheProcessHeap();
  ZCOHeap* root = ZCOHeap::rootHeap();
  if (root == nullptr) {
    ::testing::internal::CaptureStdout();
    root = ZCOExpHeap::buildRootHeap(1, false);
    ::testing::internal::GetCapturedStdout();
  }
  ASSERT_NE(root, nullptr);
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.what);
    int made = 0, refused = 0;
    for (std::uint32_t room = 0; room <= 16384; room += 64) {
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
