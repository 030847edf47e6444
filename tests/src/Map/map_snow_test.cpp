// The underwater snow through the game's particle manager: one emitter kept for the object while it
// asks every calculation pass, following the object that follows the eye.
#include <gtest/gtest.h>

#include "Map/sky/Sky.h"
#include "Strategic/ParticleMgr.h"
#include "Zscene/ZSGViewObj.h"
#include "tests/libs/Zorvane/Zparticle/zpa_test_support.h"

namespace {

using namespace zpa_test;

class SnowTest : public ParticleTest {
protected:
  void SetUp() override {
    ParticleTest::SetUp();
    add(fx::ParticleFile{}, TMarineSnow::kParticle);
    mManager.mEmitterSystem = &system(256, 32, 8);
    mManager.initSlots(2);
    // Installing the local manager globally lets the snow, which is handed no manager, find this
    // one; the old pointer is kept so TearDown can put it back for later tests.
    mPrevious = gParticleManager;
    gParticleManager = &mManager;
  }
  void TearDown() override {
    gParticleManager = mPrevious;
    // mManager is a member and outlives this call, so its pointer to the emitter system is dropped
    // before the base fixture tears down.
    mManager.mEmitterSystem = nullptr;
    ParticleTest::TearDown();
  }
  RuvioParticleManager mManager;
  RuvioParticleManager* mPrevious = nullptr;
};

TEST_F(SnowTest, TheCalculationPassKeepsOneEmitterBoundToTheObject) {
  TMarineSnow snow("snow");
  TGfxContext context;
  // Fetched once and reread after the passes, so the checks below rely on the slots staying in
  // place.
  const RuvioParticleManager::Slot* slots = mManager.slotsOf(TMarineSnow::kParticle, 1);
  ASSERT_NE(slots, nullptr) << "331 is an id with owner slots";
  for (std::uint32_t flags : {0x1u, 0x4u, 0x8u, 0x200u}) snow.perform(flags, context);
  EXPECT_EQ(slots[0].emitter.get(), nullptr) << "only the calculation pass asks";
  EXPECT_EQ(slots[1].emitter.get(), nullptr);

  // The object asks before the manager runs, as within one frame; three rounds give a repeated
  // request the chance to fill slot 1.
  for (int frame = 0; frame < 3; ++frame) {
    snow.perform(kZSGPassCalc, context);
    mManager.perform(kZSGPassCalc, context);
  }
  ASSERT_NE(slots[0].emitter.get(), nullptr);
  EXPECT_EQ(slots[0].owner, &snow);
  EXPECT_EQ(slots[0].target, &snow.mPosition) << "bound to the object's position, not a copy";
  EXPECT_NE(slots[0].flags & RuvioParticleManager::kFollowPos, 0);
  EXPECT_EQ(slots[1].emitter.get(), nullptr) << "one emitter, however many frames ask";
}

}  // namespace
