// A hit actor's list set up again with more room, as an actor's init does after its base's: on a
// stage's solid heap (which frees no single block and says so for each one given back) and on a
// heap that frees (which gets every block back).
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "Strategic/HitActor.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOHeap.h"
#include "Zcore/ZCOSolidHeap.h"
#include "tests/libs/Zorvane/Zcore/heap/solid_test_heap.h"

namespace {

// The capacities an actor asks for, one set-up after another.
struct Growth {
  const char* what;
  std::uint16_t first, second;
};
constexpr Growth kGrowths[] = {
    {"one, then four", 1, 4},
    {"one, then five", 1, 5},
    {"three, then three", 3, 3},
    {"four, then one", 4, 1},
    {"none, then two", 0, 2},
    {"two, then none", 2, 0},
};

TEST(HitListHeap, ALargerListOnASolidHeapGivesNothingBack) {
  ZCOSolidHeap* const heap = makeSolidTestHeap();
  ASSERT_NE(heap, nullptr);
  for (const Growth& g : kGrowths) {
    SCOPED_TRACE(g.what);
    HitActor* actor = nullptr;
    const std::string said = saidOnHeap(heap, [&] {
      actor = new (std::nothrow) HitActor("<hit>");
      if (actor == nullptr) return;
      actor->setupHit(0x10000001u, g.first, 0, 10.0f, 10.0f, 10.0f, 10.0f);
      actor->setupHit(0x10000001u, g.second, 0, 20.0f, 20.0f, 20.0f, 20.0f);
    });
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(said.find("cannot free memory block"), std::string::npos) << said;
    ASSERT_EQ(actor->mHitCapacity, g.second);
    // The whole list takes hits.
    std::unique_ptr<HitActor> others[5];
    for (std::uint16_t i = 0; i < g.second; ++i) {
      others[i] = std::make_unique<HitActor>("<other>");
      actor->addHit(others[i].get());
    }
    EXPECT_EQ(actor->mHitCount, g.second);
    for (std::uint16_t i = 0; i < g.second; ++i) EXPECT_EQ(actor->mHitList[i], others[i].get());
    // Its end gives nothing back either: the heap takes the list when it goes.
    const std::string ended = saidOnHeap(heap, [&] { actor->~HitActor(); });
    EXPECT_EQ(ended.find("cannot free memory block"), std::string::npos) << ended;
  }
  destroySolidTestHeap(heap);
}

TEST(HitListHeap, AHeapThatFreesGetsEveryListBack) {
  ZCOHeap* root = ZCOHeap::rootHeap();
  if (root == nullptr) {
    ::testing::internal::CaptureStdout();
    root = ZCOExpHeap::buildRootHeap(1, false);
    ::testing::internal::GetCapturedStdout();
  }
  ASSERT_NE(root, nullptr);
  ZCOHeap* const previous = ZCOHeap::currentHeap();
  ZCOExpHeap* const heap = ZCOExpHeap::create(0x10000, root, false);
  ZCOHeap::makeCurrentHeap(previous);
  ASSERT_NE(heap, nullptr);
  const std::int32_t before = heap->getFreeSize();
  for (const Growth& g : kGrowths) {
    SCOPED_TRACE(g.what);
    const std::string said = saidOnHeap(heap, [&] {
      auto actor = std::make_unique<HitActor>("<hit>");
      actor->setupHit(0x10000001u, g.first, 0, 10.0f, 10.0f, 10.0f, 10.0f);
      actor->setupHit(0x10000001u, g.second, 0, 20.0f, 20.0f, 20.0f, 20.0f);
      EXPECT_EQ(actor->mHitCapacity, g.second);
    });
    EXPECT_EQ(said, "");
    EXPECT_EQ(heap->getFreeSize(), before) << "a list set up again and the actor's end give back every block";
  }
  heap->~ZCOExpHeap();
  root->free(heap);
}

}  // namespace
