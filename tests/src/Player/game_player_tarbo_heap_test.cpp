// The ride creature made on a stage heap that runs out at any point: left out or made, and its
// frames on that heap reach nothing that was not made.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Player/Tarbo.h"
#include "Strategic/screenfx/Mirror.h"
#include "Zcore/ZCOExpHeap.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Player/collision_map.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/game_disc/hero_archive.h"

namespace {

KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;

class CreatureHeapTest : public z3dtest::Z3DTest {};

// The creature's whole life on a heap of `room` bytes: whether it was made; the bytes its making
// took in `took`.
bool liveOn(TRuvio& p, std::uint32_t room, std::uint32_t* took) {
  ZCOHeap* const current = ZCOHeap::currentHeap();
  ZCOExpHeap* heap = ZCOExpHeap::create(kZCOExpHeapRecordSpace + room, ZCOHeap::rootHeap(), false);
  ZCOHeap::makeCurrentHeap(current);
  if (heap == nullptr) return false;
  const std::int32_t before = heap->getFreeSize();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  ZCOHeap::makeCurrentHeap(heap);
  auto* t = new (std::nothrow) TTarbo(&p);
  bool made = false;
  if (t != nullptr) {
    t->init(&p);
    t->initAfter();
    made = t->isLoaded();
    if (took != nullptr) *took = static_cast<std::uint32_t>(before - heap->getFreeSize());
    t->appearFromEgg({0.0f, 0.0f, 0.0f}, 0.0f, nullptr);
    for (int i = 0; i < 60; ++i) {
      t->movement();
      t->calc();
      t->viewCalc();
      t->draw();
    }
    t->mount();
    p.mStatus = 0x04000440;
    p.mForwardSpeed = 25.0f;
    for (int i = 0; i < 10; ++i) {
      t->flutter();
      t->shootTongue();
      t->movement();
      t->calc();
      t->viewCalc();
      t->draw();
    }
    t->eat(0x40000391);
    t->mLife = 1;
    for (int i = 0; i < 5; ++i) {
      t->movement();
      t->calc();
    }
  }
  ZCOHeap::makeCurrentHeap(current);
  delete t;
  ::testing::internal::GetCapturedStderr();
  ::testing::internal::GetCapturedStdout();
  heap->destroy();
  // The creature's mirror doubles lay in that heap.
  forgetMirrorDoubles();
  return made;
}

TEST_F(CreatureHeapTest, MadeOnAHeapThatRunsOut) {
  Mounted files(fx::hero_archive(fx::tarbo_files(), "tarbo"));
  CollisionMap map([](fx::ColFile& c) { fx::col_add_floor(c, 0, -2000, -2000, 2000, 2000, 0.0f); }, "heap.col");
  auto p = std::make_unique<TRuvio>();
  gPlayerCurrent = gPlayer = p.get();
  ::testing::internal::CaptureStdout();
  p->initValues();
  p->afterLoad();
  ::testing::internal::GetCapturedStdout();
  refreshPlayerGlobals();
  std::uint32_t need = 0;
  ASSERT_TRUE(liveOn(*p, 0x800000, &need));
  ASSERT_GT(need, 0u);
  int made = 0, out = 0;
  for (std::uint32_t k = 0; k <= 96; ++k) (liveOn(*p, need * k / 96, nullptr) ? made : out) += 1;
  EXPECT_GT(made, 0);
  EXPECT_GT(out, 0);
  p.reset();
  clearPlayerGlobals();
}

}  // namespace
