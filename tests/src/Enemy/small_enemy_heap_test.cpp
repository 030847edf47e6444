// Small enemies, walkers and launchers initialised on the stage's heaps through the game's operator
// new: on a solid heap (which frees nothing, so every block given back is a report) and on a heap
// that runs out at every point. The root heap lives in the console memory, so this program has
// the process to itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Enemy/BombHei.h"
#include "Enemy/HanaSambo.h"
#include "Enemy/Killer.h"
#include "Enemy/Launcher.h"
#include "Enemy/MarchEnemy.h"
#include "Enemy/MinorEnemy.h"
#include "Enemy/Rode.h"
#include "Enemy/WalkerHook.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOHeap.h"
#include "tests/libs/Zorvane/Zcore/heap/solid_test_heap.h"

namespace {

// A manager of room for a few small enemies or walkers, with the walker block of no file.
class AnyManager : public TMinorEnemyManager {
public:
  AnyManager() : TMinorEnemyManager("heap test manager") {
    mParams = mBlock.get();
    mCapacity = 4;
    mActors = new TLiveActor*[4]{};
  }
  ~AnyManager() override { mParams = nullptr; }
  // No model files: nothing is looked up (a lookup's own strings would be given back there too).
  void makeModelDataList() override {}
  AnyManager(const AnyManager&) = delete;
  AnyManager& operator=(const AnyManager&) = delete;
  std::unique_ptr<TMarchEnemyParams> mBlock = std::make_unique<TMarchEnemyParams>("/enemy/heaptest.prm");
};

// The stage heap is a solid one: what an enemy's init sets up there is set up once, not made and
// given back (which a solid heap cannot take, and says so).
TEST(SmallEnemyHeap, InitOnASolidHeapGivesNothingBack) {
  ZCOSolidHeap* heap = makeSolidTestHeap(0x40000);
  ASSERT_NE(heap, nullptr);
  struct Case {
    const char* what;
    TGenericEnemy* (*make)();
    bool minorManager;
  } cases[] = {
      {"small enemy", [] { return static_cast<TGenericEnemy*>(new (std::nothrow) TMinorEnemy("minor")); }, true},
      {"walker", [] { return static_cast<TGenericEnemy*>(new (std::nothrow) TMarchEnemy("walker")); }, true},
      {"common launcher", [] { return static_cast<TGenericEnemy*>(new (std::nothrow) CommonLauncher()); }, false},
      // Two models each: their keeper of two is the only one made.
      {"bomb", [] { return static_cast<TGenericEnemy*>(new (std::nothrow) BombHei("bomb")); }, true},
      {"bullet", [] { return static_cast<TGenericEnemy*>(new (std::nothrow) Killer("bullet")); }, true},
      {"flower stack", [] { return static_cast<TGenericEnemy*>(new (std::nothrow) HanaSambo("flower stack")); }, true},
      {"pump", [] { return static_cast<TGenericEnemy*>(new (std::nothrow) Rode("pump")); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnyManager minors;
    struct Launchers : CommonLauncherManager {
      Launchers() {
        mCapacity = 4;
        mActors = new TLiveActor*[4]{};
      }
      void makeModelDataList() override {}
    } launchers;
    TGenericEnemy* enemy = nullptr;
    const std::string said = saidOnHeap(heap, [&] {
      enemy = c.make();
      if (enemy == nullptr) return;
      if (c.minorManager) {
        enemy->init(&minors);
      } else {
        enemy->init(&launchers);
      }
    });
    ASSERT_NE(enemy, nullptr);
    EXPECT_EQ(said.find("cannot free memory block"), std::string::npos) << said;
    ASSERT_NE(enemy->mHitList, nullptr);
    ASSERT_NE(enemy->mModelKeeper, nullptr);
    EXPECT_EQ(enemy->mHitCapacity, c.minorManager ? 5 : 1);
    // The enemies stay where the heap keeps them (a solid heap frees nothing); they leave the
    // managers before the managers go.
    enemy->mManager = nullptr;
    minors.mCount = 0;
    launchers.mCount = 0;
  }
}

// A walker initialised where the heap runs out gets its ground hook or goes on without one; it is
// never set up through a refused block.
TEST(SmallEnemyHeap, AWalkerOnAFullHeapIsInitialisedWithOrWithoutItsHook) {
  int hooked = 0, without = 0;
  for (std::uint32_t room = 0; room <= 1024; room += 8) {
    SCOPED_TRACE(room);
    AnyManager m;
    auto walker = std::make_unique<TMarchEnemy>("walker");
    ZCOExpHeap* heap = makeRoomTestHeap(room, 0x10000);
    ASSERT_NE(heap, nullptr);
    saidOnHeap(heap, [&] { walker->init(&m); });
    if (walker->getWalkerHook() != nullptr) {
      ++hooked;
      EXPECT_EQ(walker->getWalkerHook()->mWaterEdgeHeight, TMarchEnemy::kWaterEdgeHeight);
    } else {
      ++without;
      EXPECT_EQ(walker->mGroundCheckHook, nullptr);
    }
    // The hook goes with the walker, back to the heap that made it.
    saidOnHeap(heap, [&] { walker.reset(); });
    m.mCount = 0;
    heap->destroy();
  }
  EXPECT_GT(hooked, 0) << "the largest room fits the hook";
  EXPECT_GT(without, 0) << "the smallest does not";
}

}  // namespace
