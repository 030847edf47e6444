// A stage's tongues go with its heap, released whole without their destructors: the next stage's
// actors, deleted one by one, must not meet them.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "Player/TarboTongue.h"
#include "Strategic/liveactor/LiveActor.h"
#include "System/RuvDirector.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zmath/ZMath.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"

namespace {

KVR_TEST_ROOT_HEAP();

// One visit as the application runs it: the director, the scene's tongue made in the stage heap,
// the director gone, then the heap released whole.
void visit(ZCOExpHeap* stageHeap) {
  auto director = std::make_unique<TRuvDirector>();
  ZCOHeap* const previous = ZCOHeap::makeCurrentHeap(stageHeap);
  ::testing::internal::CaptureStdout();
  auto* tongue = new (std::nothrow) TTarboTongue(nullptr);
  ::testing::internal::GetCapturedStdout();
  ZCOHeap::makeCurrentHeap(previous);
  ASSERT_NE(tongue, nullptr);
  ASSERT_TRUE(ZCOHeap::findOwnerHeap(tongue) == stageHeap);
  director.reset();
  stageHeap->releaseAll();
}

// Two visits place their tongues at the same address; the second would find the first still
// listed. Guarded by the test's time limit: the fault hangs in the actor's destructor.
TEST(TarboTongueStage, AnActorDeletedAfterTwoStagesDoesNotMeetTheirTongues) {
  if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
  ZCOHeap* const current = ZCOHeap::currentHeap();
  ZCOExpHeap* stageHeap = ZCOExpHeap::create(0x200000, ZCOHeap::rootHeap(), false);
  ZCOHeap::makeCurrentHeap(current);
  ASSERT_NE(stageHeap, nullptr);
  visit(stageHeap);
  visit(stageHeap);
  {
    TLiveActor actor("actor");
  }
  stageHeap->destroy();
  SUCCEED();
}

}  // namespace
