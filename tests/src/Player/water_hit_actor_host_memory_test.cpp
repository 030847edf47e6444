// The drops' one shared hit actor lives for the process, so what it takes comes from host memory:
// its first use comes from a stage's frame with that stage's heap current.
#include <gtest/gtest.h>

#include "Player/ModelWater.h"
#include "tests/platform/outside_scope_new.h"

namespace {

TEST(WaterHitActor, TheSharedActorTakesNothingOutsideTheHostScope) {
  outside_scope::g_watching = true;
  HitActor* actor = TModelWaterManager::waterHitActor();
  outside_scope::g_watching = false;
  ASSERT_NE(actor, nullptr);
  EXPECT_EQ(outside_scope::g_outside, 0);
  EXPECT_EQ(TModelWaterManager::waterHitActor(), actor);
}

}  // namespace
