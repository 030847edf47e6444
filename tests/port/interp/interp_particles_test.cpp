// Particle positions between two logic frames: the age test that keeps a recycled particle from
// blending with the one before it, the live scene a state ahead, the restore and the pruning.
#include <gtest/gtest.h>

#include "port/interp_particles.h"
#include "tests/port/interp/array_clocks.h"

namespace {

using port::interp::ArrayClock;
using port::interp::ParticleStore;

// The address is what identifies the particle, not the value, so tests can share this one constant
// because each builds its own store.
const int kParticle = 0;

// Blending needs the live age to be above the stored age by at most eight: 30 to 38 blends, 39
// does not, and neither does an equal or smaller age.
TEST(ParticleInterpolation, OnlyTheSameParticleGrowingUpIsBlended) {
  struct Case {
    const char* name;
    float stored_age, live_age;
    bool blended;
  };
  const Case cases[] = {
      {"one frame older", 30.0f, 31.0f, true},
      {"eight frames older", 30.0f, 38.0f, true},
      {"nine frames older", 30.0f, 39.0f, false},
      {"recycled: age 30 then 2", 30.0f, 2.0f, false},
      {"same age", 30.0f, 30.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleStore store;
    float pos[3] = {0.0f, 10.0f, 20.0f};
    store.interpolate(interp_test::arrayLogicFrame(4), &kParticle, pos, c.stored_age);
    pos[0] = 100.0f;
    // The live position is the newer side here, so x becomes 0 + 0.25 x (100 - 0) = 25, while y is
    // 10 on both sides and stays 10 either way.
    store.interpolate(interp_test::arrayDisplayFrame(4, 0.25f), &kParticle, pos, c.live_age);
    EXPECT_FLOAT_EQ(pos[0], c.blended ? 25.0f : 100.0f);
    EXPECT_FLOAT_EQ(pos[1], 10.0f);
    store.restore();
    EXPECT_FLOAT_EQ(pos[0], 100.0f);
    // Read after the restore, so the count has to survive it.
    EXPECT_EQ(store.blended, c.blended ? 1u : 0u);
  }
}

// The game draws its particles in every logic frame, so the newest logic frame's record is the live
// scene's own and the display frames after it blend from the record before.
TEST(ParticleInterpolation, AParticleDrawnEveryLogicFrameBlendsFromTheFrameBefore) {
  struct Case {
    const char* name;
    float age4, age5;
    bool blended;
  };
  const Case cases[] = {
      {"grew by one", 30.0f, 31.0f, true},
      {"recycled between the frames", 30.0f, 2.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleStore store;
    float pos[3] = {0.0f, 10.0f, 20.0f};
    store.interpolate(interp_test::arrayLogicFrame(4), &kParticle, pos, c.age4);
    pos[0] = 100.0f;
    store.interpolate(interp_test::arrayLogicFrame(5), &kParticle, pos, c.age5);
    // The age is that of frame 5 again because the live scene has not advanced since that capture.
    // The older side must come from frame 4: blending from frame 5's own record would give 100 in
    // both cases.
    store.interpolate(interp_test::arrayDisplayFrame(4, 0.25f), &kParticle, pos, c.age5);
    EXPECT_FLOAT_EQ(pos[0], c.blended ? 25.0f : 100.0f);
    store.restore();
    EXPECT_FLOAT_EQ(pos[0], 100.0f);
  }
}

// With the live scene at frame 7, the display frame lies between stored frames 5 and 6. The blend
// is 0 + 0.5 x (40 - 0) = 20, and the live 500 takes no part in it. The age test then compares the
// two stored ages, so 10 to 11 passes and 50 to 11 fails.
TEST(ParticleInterpolation, ALiveSceneAheadBlendsTheTwoStoredStates) {
  struct Case {
    const char* name;
    bool skip_frame_5;  // frame 5 not captured: no previous state
    float age5;
    bool blended;
  };
  const Case cases[] = {
      {"both stored", false, 10.0f, true},
      {"older state missing", true, 10.0f, false},
      {"recycled between the stored states", false, 50.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleStore store;
    float pos[3] = {0.0f, 0.0f, 0.0f};
    if (!c.skip_frame_5) store.interpolate(interp_test::arrayLogicFrame(5), &kParticle, pos, c.age5);
    pos[0] = 40.0f;
    store.interpolate(interp_test::arrayLogicFrame(6), &kParticle, pos, 11.0f);
    pos[0] = 500.0f;  // live frame 7
    store.interpolate(interp_test::arrayDisplayFrame(5, 0.5f, 1), &kParticle, pos, 12.0f);
    EXPECT_FLOAT_EQ(pos[0], c.blended ? 20.0f : 500.0f);
    // The restore must bring back the live 500, not the stored 40 of frame 6.
    store.restore();
    EXPECT_FLOAT_EQ(pos[0], 500.0f);
  }
}

// The first call saves 80 and writes 40, halfway from 0. The second saves that 40 and writes 20.
// Undoing the second call first gives 40 and then 80; the opposite order would leave 40 behind.
TEST(ParticleInterpolation, RestoreGoesNewestFirstSoADoublyReplacedPositionEndsLive) {
  ParticleStore store;
  const int a = 0, b = 0;
  float pos[3] = {0.0f, 0.0f, 0.0f};
  // Two keys over one position (a particle listed twice): the first saved value is the live one.
  store.interpolate(interp_test::arrayLogicFrame(1), &a, pos, 1.0f);
  store.interpolate(interp_test::arrayLogicFrame(1), &b, pos, 1.0f);
  pos[0] = 80.0f;
  store.interpolate(interp_test::arrayDisplayFrame(1, 0.5f), &a, pos, 2.0f);
  store.interpolate(interp_test::arrayDisplayFrame(1, 0.5f), &b, pos, 2.0f);
  EXPECT_FLOAT_EQ(pos[0], 20.0f);
  store.restore();
  EXPECT_FLOAT_EQ(pos[0], 80.0f);
}

TEST(ParticleInterpolation, NothingHappensOffTheRulesOrAtTheLogicRate) {
  ArrayClock rate30 = interp_test::arrayDisplayFrame(4, 0.5f);
  rate30.rate_is_logic_rate = true;
  ArrayClock noView = interp_test::arrayDisplayFrame(4, 0.5f);
  noView.display_view_active = false;
  ArrayClock far = interp_test::arrayDisplayFrame(4, 0.5f);
  far.distance = 99;
  // The last clock runs from state 3 to 4, but only state 4 is stored, so there is no older side
  // to blend from.
  for (const ArrayClock& display : {rate30, noView, far, interp_test::arrayDisplayFrame(3, 0.5f)}) {
    ParticleStore store;
    float pos[3] = {0.0f, 0.0f, 0.0f};
    store.interpolate(interp_test::arrayLogicFrame(4), &kParticle, pos, 1.0f);
    pos[0] = 100.0f;
    store.interpolate(display, &kParticle, pos, 2.0f);
    EXPECT_FLOAT_EQ(pos[0], 100.0f);
  }
  ParticleStore store;
  float pos[3] = {100.0f, 0.0f, 0.0f};
  store.interpolate(interp_test::arrayDisplayFrame(4, 0.5f), &kParticle, pos, 2.0f);  // never stored
  EXPECT_FLOAT_EQ(pos[0], 100.0f);
  store.interpolate(interp_test::arrayLogicFrame(4), &kParticle, nullptr, 1.0f);
  // Zero entries covers both calls above: a display frame adds no record for an unknown particle,
  // and a null position is not stored.
  EXPECT_EQ(store.entries(), 0u);
}

TEST(ParticleInterpolation, StaleEntriesArePrunedOnlyWhenTheTableIsLarge) {
  ParticleStore store;
  static int keys[4200];
  float pos[3] = {};
  for (int& k : keys) store.interpolate(interp_test::arrayLogicFrame(60), &k, pos, 1.0f);
  // This key is already in the table, so its record is renewed and the count stays at 4200.
  store.interpolate(interp_test::arrayLogicFrame(63), &keys[0], pos, 2.0f);
  EXPECT_EQ(store.entries(), 4200u) << "not a 64th draw";
  // At draw 64 the records from draw 60 are four draws old and go, while keys[0] from draw 63 and
  // keys[1] from this draw remain.
  store.interpolate(interp_test::arrayLogicFrame(64), &keys[1], pos, 2.0f);
  EXPECT_EQ(store.entries(), 2u) << "only the two captured within two draws stay";
  // The records from draws 63 and 64 are long stale by now, yet they stay because the table holds
  // so few, and keys[2] makes three.
  store.interpolate(interp_test::arrayLogicFrame(128), &keys[2], pos, 2.0f);
  EXPECT_EQ(store.entries(), 3u) << "a small table is not pruned";
}

}  // namespace
