// The sound glue's rules that need no running audio: curve shapes and refusals, the generator,
// positional pan, surround and distance modes, the cross-fade ladder, scene waves of music, ground
// sounds, slide sounds, the sound test's list and the stage music rows.
#include <cmath>
#include <limits>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Sound/Bgm.h"
#include "Sound/MusicArea.h"
#include "Sound/PositionalHandle.h"
#include "Sound/RSound.h"
#include "Sound/SoundCurve.h"
#include "Sound/SoundEffect.h"
#include "StandIn/StandIns.h"
#include "port/console/mtx/mtx.h"
#include "port/sound_test_list.h"
#include "tests/src/Sound/scoped_cubes.h"

namespace {

TEST(SoundCurves, ShapesMapTheInputRangeOntoTheOutputRange) {
  // This is e to the power of d, so the two exponential expectations hold just for rows whose d is
  // 6.
  const float e6 = std::exp(6.0f);
  struct Case {
    float x, x0, x1, d, y0, y1;
    std::uint8_t shape;
    float expected;
  } cases[] = {
      // The water pitch row: 0.82 at 2000, 1.0 at 0 and below (a mirrored range).
      {2000, 2000, 0, 6, 0.82f, 1, 0, 0.82f},
      {0, 2000, 0, 6, 0.82f, 1, 0, 1.0f},
      {-500, 2000, 0, 6, 0.82f, 1, 0, 1.0f},
      // Halfway: shape 0 rises fast, shape 1 slowly, others linearly.
      {0.5f, 0, 1, 6, 0, 1, 0, (std::exp(3.0f) - e6) / (1 - e6)},
      {0.5f, 0, 1, 6, 0, 1, 1, (std::exp(3.0f) - 1) / (e6 - 1)},
      {0.5f, 0, 1, 6, 0.2f, 1, 2, 0.6f},
      {2.0f, 0, 1, 6, 0.2f, 1, 2, 1.0f},
      {-1.0f, 0, 1, 6, 0.2f, 1, 2, 0.2f},
      {0.0f, 0, 1, 6, 0.2f, 1, 1, 0.2f},
      {1.0f, 0, 1, 6, 0.2f, 1, 1, 1.0f},
  };
  for (const Case& c : cases) {
    // The shape is widened to int for the message because a std::uint8_t would be printed as a
    // character.
    EXPECT_NEAR(curveShape(c.x, c.x0, c.x1, c.d, c.y0, c.y1, c.shape), c.expected, 1e-4)
        << "x " << c.x << " shape " << int{c.shape} << " range " << c.x0 << ".." << c.x1;
  }
}

// On the rising range, flag 1 refuses input below x0 and flag 2 input above x1; with flags 0 even
// -5 is accepted. The falling range 2000..0 is tested with both flags set, so these rows do not
// fix which flag guards which of its ends.
TEST(SoundCurves, FlagsRefuseInputsBelowOrAboveTheRange) {
  struct Case {
    float x0, x1;
    std::uint8_t flags;
    float x;
    bool refused;
  } cases[] = {
      {0.01f, 50, 1, 0, true},    {0.01f, 50, 1, 100, false}, {0.01f, 50, 2, 100, true},
      {0.01f, 50, 2, 0, false},   {2000, 0, 3, -1, true},     {2000, 0, 3, 2001, true},
      {2000, 0, 3, 1000, false},  {0.01f, 50, 0, -5, false},
  };
  for (const Case& c : cases) {
    // The range ends and the flags are the sole arguments that differ between rows, so a changed
    // answer comes from the range check and not from the curve's shape or outputs.
    const SoundCurve curve(1, c.x0, c.x1, 1, 0, 1, 2, c.flags);
    EXPECT_EQ(curve.refuses(c.x), c.refused) << c.x0 << ".." << c.x1 << " flags " << int{c.flags} << " x " << c.x;
  }
}

TEST(SoundCurves, LinearMapClampsUnlessAsked) {
  EXPECT_FLOAT_EQ(linearMap(5, 0, 10, 0, 1, false), 0.5f);
  EXPECT_FLOAT_EQ(linearMap(20, 0, 10, 0, 1, false), 1.0f);
  EXPECT_FLOAT_EQ(linearMap(20, 0, 10, 0, 1, true), 2.0f);
  // With a falling output range the clamp still follows the input: -5 lies before the start of
  // 0..10 and takes the first output, 1, not the smaller one.
  EXPECT_FLOAT_EQ(linearMap(-5, 0, 10, 1, 0, false), 1.0f);
  EXPECT_FLOAT_EQ(linearMap(15, 0, 10, 1, 0, false), 0.0f);
}

TEST(SoundRandom, TheFirstDrawComesFromOneStepOfTheZeroState) {
  // The generator's state is shared by all draws, so it must be set here or the result would
  // depend on what was drawn before.
  setSoundRandomState(0);
  // Dropping 9 of 32 bits leaves a 23-bit number, and dividing by 2^23 puts it in 0 up to but not
  // including 1: 1013904223 >> 9 is 1980281, giving about 0.23607. A float holds such a value
  // exactly, so strict equality is right.
  EXPECT_EQ(random01(), static_cast<float>(1013904223u >> 9) / 8388608.0f);
  // The next state is x * 1664525 + 1013904223 of the first.
  const std::uint32_t second = 1013904223u * 1664525u + 1013904223u;
  // The product overflows 32 bits; unsigned arithmetic wraps modulo 2^32, and the generator has to
  // wrap in the same way to match.
  EXPECT_EQ(random01(), static_cast<float>(second >> 9) / 8388608.0f);
}

TEST(SoundRandom, SpreadSignFollowsTheBias) {
  // A fixed start state makes the 2000 rounds below repeat exactly, so this test cannot fail by
  // chance.
  setSoundRandomState(7);
  bool negative = false, positive = false;
  for (int i = 0; i < 2000; ++i) {
    // Bias 1 puts the whole spread on the positive side, 0 to 20 for these arguments; bias 0.5
    // below centres it, -10 to 10.
    const float v = randomSpread(10.0f, 1.0f, 1.0f);
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 20.0f);
    const float s = randomSpread(10.0f, 1.0f, 0.5f);
    ASSERT_LE(std::fabs(s), 10.0f);
    negative |= s < 0.0f;
    positive |= s > 0.0f;
  }
  // The bounds alone would also pass for a function that returned 0 each time, so both signs must
  // have been seen.
  EXPECT_TRUE(negative && positive);
}

TEST(SoundPositional, PanFollowsTheAngleAndNarrowsWithDistance) {
  struct Case {
    Vec view;
    float d, maxDistance, expected;
  } cases[] = {
      {{12, 0, 0}, 12, 8000, 0.998f},       // straight right, near
      {{8000, 0, 0}, 8000, 8000, 0.7485f},  // straight right, at the maximum distance
      {{0, 0, 0}, 0, 8000, 0.499f},         // at the listener
      {{-12, 0, 0}, 12, 8000, 0.0f},        // straight left, near
      {{6, 0, 0}, 6, 8000, 0.499f + 0.499f * 0.5f},  // right, half the near range
  };
  // Pan is 0.499 in the middle plus or minus a side part of up to 0.499. That part grows linearly
  // to full size at distance 12, then shrinks to half at the maximum distance: 0.499 + 0.499 x 0.5
  // = 0.7485 for straight right at 8000.
  for (const Case& c : cases) {
    EXPECT_NEAR(panFromViewPosition(c.view, c.d, c.maxDistance), c.expected, 2e-3)
        << c.view.x << " " << c.view.z << " d " << c.d;
  }
  // Off the sides the angle is shaped: x = d / 2 is table index 25 (acos(-0.5), so u = c / 3) and
  // w = c (1/3)^1.6394 = 0.08240; at d = 4006 the far factor is 0.75.
  const Case shaped[] = {
      {{6, 0, 10.392f}, 12, 8000, 0.58140f},
      {{-6, 0, 10.392f}, 12, 8000, 0.41660f},
      {{2003, 0, 3469.3f}, 4006, 8000, 0.56080f},
  };
  // The distance is passed separately and has to match the vector's length, as in 6² + 10.392² =
  // 12². The rows then give 0.499 + 0.0824, 0.499 - 0.0824 and, with the far factor, 0.499 +
  // 0.0824 x 0.75 = 0.5608.
  for (const Case& c : shaped) {
    EXPECT_NEAR(panFromViewPosition(c.view, c.d, c.maxDistance), c.expected, 1e-4) << c.view.x << " d " << c.d;
  }
}

// In view space positive z is behind the listener. Inside distance 12 the answer is drawn towards
// 0.5, so a sound passing through the listener does not jump from front to back: at z = 6 it is
// 0.5 + 0.5 x 6 / 12 = 0.75.
TEST(SoundPositional, SurroundIsZeroAheadHalfBesideOneBehind) {
  struct Case {
    Vec view;
    float d, expected;
  } cases[] = {
      {{0, 0, 100}, 100, 1.0f}, {{0, 0, -100}, 100, 0.0f}, {{100, 0, 0}, 100, 0.5f},
      {{0, 0, 6}, 6, 0.75f},  // behind but within the near range: halfway to the middle
      {{0, 0, 0}, 0, 0.5f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(surroundFromViewPosition(c.view, c.d), c.expected, 1e-3) << c.view.x << " " << c.view.z;
  }
  // Between the angles: z = -d / 5 is table index 60, acos(0.2) = 1.36944, a third of the way
  // from the front angle 1.0316 to the side; z = d / 5 is index 40, acos(-0.2), past the side.
  const Case between[] = {{{0, 0, -20}, 100, 0.31328f}, {{0, 0, 20}, 100, 0.68672f}};
  // For z = -20 the trace is (1.36944 - 1.0316) / (1.5708 - 1.0316) = 0.6266, and half of that is
  // 0.3133. The second row is its mirror image, so the two answers add up to 1.
  for (const Case& c : between) EXPECT_NEAR(surroundFromViewPosition(c.view, c.d), c.expected, 1e-4) << c.view.z;
}

TEST(SoundPositional, DistanceModesScaleTheRangeBeyondTheNearDistance) {
  // Category 0: maximum 8000; near 1200: r = 6800 changed by the mode; 7 takes the fourth value (150).
  const float r[8] = {6800, 6800 * 4.0f / 3, 6800 * 5.0f / 3, 13600, 5100, 3400, 1700, 150};
  // Volume is 1 - (d - 1200) / r, held within 0..1. In mode 0 that gives 0.5 at 4600 and 0 at
  // 8000; at twice the range the unclamped formula would give -1.
  for (std::uint32_t mode = 0; mode < 8; ++mode) {
    EXPECT_FLOAT_EQ(distanceVolumeByMode(1199, 8000, 1200, mode, 0), 1.0f) << mode;
    EXPECT_NEAR(distanceVolumeByMode(1200 + r[mode] / 2, 8000, 1200, mode, 0), 0.5f, 1e-4) << mode;
    EXPECT_NEAR(distanceVolumeByMode(1200 + r[mode], 8000, 1200, mode, 0), 0.0f, 1e-6) << mode;
    EXPECT_FLOAT_EQ(distanceVolumeByMode(1200 + 2 * r[mode], 8000, 1200, mode, 0), 0.0f) << mode;
  }
  // Category 2's fourth value is 500.
  EXPECT_NEAR(distanceVolumeByMode(1450, 6000, 1200, 7, 2), 0.5f, 1e-4);
}

// std::acos gives NaN outside -1..1, whereas the lookup must answer with the nearest end of its
// table, since rounding can push a ratio slightly past 1.
TEST(SoundPositional, ArcCosineTableEndsClampOutsideItsRange) {
  EXPECT_NEAR(acosLookup(-1.0f), 3.141592f, 1e-5);
  EXPECT_NEAR(acosLookup(-5.0f), 3.141592f, 1e-5);
  EXPECT_FLOAT_EQ(acosLookup(1.0f), 0.0f);
  EXPECT_FLOAT_EQ(acosLookup(3.0f), 0.0f);
  EXPECT_NEAR(acosLookup(0.0f), std::acos(0.0f), 1e-5);
}

// Positions from actors and the sound test may be huge, infinite or not numbers at all: the answers
// stay within their ranges, a table position that is no number takes the table's first value, and a
// distance that is no number counts as the listener's own place.
TEST(SoundPositional, UnmeasurablePositionsGiveAnswersInRange) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Lookup {
    float x, expected;
  } lookups[] = {{1e30f, 0.0f}, {inf, 0.0f}, {-1e30f, 3.141592f}, {-inf, 3.141592f}, {nan, 3.141592f}};
  // NaN compares false with everything, so an ordinary clamp can let it through, and converting
  // NaN or a huge float to an integer index is undefined behaviour. The lookup has to settle these
  // inputs before it forms an index.
  for (const Lookup& c : lookups) EXPECT_NEAR(acosLookup(c.x), c.expected, 1e-5) << c.x;
  // Unmeasurable distances: the listener's own place (pan 0.499, surround 0.5).
  for (const Vec& view : {Vec{nan, nan, nan}, Vec{0, 0, 0}, Vec{inf, 0, -inf}}) {
    EXPECT_NEAR(panFromViewPosition(view, nan, 8000), 0.499f, 1e-5) << view.x;
    EXPECT_NEAR(surroundFromViewPosition(view, nan), 0.5f, 1e-5) << view.x;
  }
  // Infinite places: some answer within the range.
  for (const Vec& view : {Vec{inf, 0, 0}, Vec{0, 0, -inf}, Vec{-inf, inf, inf}, Vec{nan, 0, 0}}) {
    // The two distances reach different trouble: infinity divided by infinity is NaN, while
    // infinity divided by 100 stays infinite.
    for (const float d : {inf, 100.0f}) {
      const float pan = panFromViewPosition(view, d, 8000), surround = surroundFromViewPosition(view, d);
      // Both comparisons are false for NaN, so this form also rejects an answer that is not a
      // number.
      EXPECT_TRUE(pan >= 0.0f && pan <= 1.0f) << view.x << " " << view.z << " at " << d << ": " << pan;
      EXPECT_TRUE(surround >= 0.0f && surround <= 1.0f) << view.x << " " << view.z << " at " << d << ": " << surround;
    }
  }
  // Volume treats a NaN distance differently from pan and surround: it is silent, not at full
  // volume as it would be at the listener's own place.
  for (const float d : {nan, inf, 1e30f}) EXPECT_EQ(distanceVolumeByMode(d, 8000, 1200, 0, 0), 0.0f) << d;
}

// The band is the whole part of x times 19, less one: 0.5 gives 9.5, so band 8. Bands 0 to 16
// cover 1/19 up to but not including 18/19, and 255 means no band. For steps, a stored 0.5 lies
// between 9/19 and 10/19 and yields 9 or 10 depending on the side x is on.
TEST(MusicAreaLadder, BandsAndStepsFollowTheNineteenths) {
  struct Band {
    float x;
    std::uint32_t band;
  } bands[] = {{0.05f, 255}, {1.0f / 19, 0}, {0.5f, 8}, {0.9f, 16}, {0.95f, 255}, {18.0f / 19, 255}, {-1.0f, 255}};
  for (const Band& b : bands) EXPECT_EQ(areaBandIndex(b.x), b.band) << b.x;
  struct Step {
    float stored, x;
    std::uint32_t index;
  } steps[] = {{0.0f, 0.3f, 0}, {0.5f, 0.3f, 9}, {0.5f, 10.0f / 19, 10}, {0.96f, 0.3f, 255}};
  for (const Step& s : steps) EXPECT_EQ(areaStepIndex(&s.stored, s.x), s.index) << s.stored << " " << s.x;
}

TEST(MusicAreaLadder, StoredValueChangesOnlyInsideTheLadderForSetAndAlwaysForStep) {
  float blend = 0.3f;
  // 0.95 is just past 18/19, about 0.947, so the set is ignored and the earlier 0.3 survives.
  setAreaCrossFade(&blend, 0.95f);
  EXPECT_FLOAT_EQ(blend, 0.3f);
  setAreaCrossFade(&blend, 0.5f);
  EXPECT_FLOAT_EQ(blend, 0.5f);
  // 0.97 is outside the ladder too, yet the step stores it. The next step can then start from a
  // value that has no band.
  stepAreaCrossFade(&blend, 0.97f);
  EXPECT_FLOAT_EQ(blend, 0.97f);
}

TEST(MusicAreas, TheStageKindAndItsVolumesChooseTheObject) {
  sound_test::ScopedCubeSet cubes(kCubeSoundChange);
  TCubeVolumeSet* set = &cubes.mSet;
  struct Case {
    std::uint8_t stage, scenario;
    std::uint32_t volumes;
    bool made, cube;
  } cases[] = {
      {3, 4, 1, true, true},    // kind 3 with one volume: the switch
      {3, 4, 2, false, false},  // two volumes make no switch
      {2, 0, 0, false, false},  // kind 2 without volumes: nothing
      {2, 0, 3, true, true},    // kind 2: a box area
      {7, 3, 0, true, false},   // kind 1: a distance area
      {52, 0, 0, true, false},  // the loop
      {6, 0, 2, false, false},  // kind 0
  };
  for (const Case& c : cases) {
    // The count and the selected stage must both be in place before the area is created, because
    // the choice depends on the volume count as well as on the stage's kind.
    set->mCount = c.volumes;
    RSMainProc::selectStageMusic(c.stage, c.scenario);
    RSMusicArea* area = RSMainProc::createMusicAreas(c.stage, c.scenario);
    EXPECT_EQ(area != nullptr, c.made) << int{c.stage} << "/" << int{c.scenario};
    // An area can exist without being a cube area: the distance area and the loop are created
    // while this stays null.
    EXPECT_EQ(cubeMusicArea() != nullptr, c.cube) << int{c.stage} << "/" << int{c.scenario};
    // This holds for null results too, so the row with two volumes checks that the switch made by
    // the row before it is no longer current.
    EXPECT_EQ(currentMusicArea(), area);
  }
  // The comma operator fixes the order: set the count, select the stage, then create. Its last
  // value is the new area, and a null area would fail as well, since dynamic_cast of null is null.
  EXPECT_NE(dynamic_cast<RSMusicAreaSwitch*>((set->mCount = 1, RSMainProc::selectStageMusic(3, 4),
                                               RSMainProc::createMusicAreas(3, 4))),
            nullptr);
  // Stage 60 is not selected first, so the state still belongs to stage 3/4; the loop has to
  // follow from the stage argument.
  EXPECT_NE(dynamic_cast<RSMusicAreaLoop*>(RSMainProc::createMusicAreas(60, 0)), nullptr);
}

TEST(MusicAreas, CubeSetsCountOnlyTheirBoxesAndLeaveTheFacesOut) {
  sound_test::ScopedCubeSet cubes(kCubeSoundChange);
  TCubeVolumeSet& set = cubes.mSet;
  set.mCount = 1;
  set.mCubes[0].mPosition = {1000.0f, 0.0f, 0.0f};
  set.mCubes[0].mSize = {100.0f, 200.0f, 100.0f};
  // Box 1 keeps its default place at the origin but is not one of the set's boxes.
  struct Case {
    Vec point;
    std::int32_t cube;
  } cases[] = {
      {{1000.0f, 100.0f, 0.0f}, 0},   {{1049.0f, 199.0f, -49.0f}, 0},
      {{1050.0f, 100.0f, 0.0f}, -1},  {{1000.0f, 0.0f, 0.0f}, -1},
      {{1000.0f, 200.0f, 0.0f}, -1},  {{0.0f, 50.0f, 0.0f}, -1},
  };
  // A box is centred on its position in x and z but stands on it in y. This one spans 950..1050,
  // 0..200 and -50..50, so 1049 is inside while 1050, y = 0 and y = 200 lie on faces and give -1.
  for (const Case& c : cases) {
    EXPECT_EQ(set.findCube(c.point), c.cube) << c.point.x << " " << c.point.y << " " << c.point.z;
  }
  EXPECT_EQ(set.cube(1), nullptr);
  float x = -1.0f, y = -1.0f, z = -1.0f;
  // Each result is the fraction of the way through the box from its low side: (1025 - 950) / 100 =
  // 0.75, 50 / 200 = 0.25 and (-25 + 50) / 100 = 0.25.
  set.locateInCube({1025.0f, 50.0f, -25.0f}, 0, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 0.75f);
  EXPECT_FLOAT_EQ(y, 0.25f);
  EXPECT_FLOAT_EQ(z, 0.25f);
}

TEST(SoundMusic, SceneWavesOfMusic) {
  struct Case {
    std::uint32_t id;
    std::int32_t wave;
  } cases[] = {{0x80010001, 0x201}, {0x80010009, 0x208}, {0x8001000A, 0x210}, {0x8001000E, 0x20A},
               {0x80010011, -1},    {0x80010013, 0x20D}, {0x8001002C, 0x206}, {0x8001002D, -1},
               {0x8001002F, 0x210}, {0x80010000, -1},    {0x80010030, -1},    {0x80020001, -1}};
  // Waves do not rise in step with the ids (0x80010009 gives 0x208, the next id 0x210), so they
  // cannot be computed from them. Ids just outside the range, gaps within it and another group all
  // give -1.
  for (const Case& c : cases) EXPECT_EQ(sceneWaveOfMusic(c.id), c.wave) << std::hex << c.id;
}

TEST(SoundMusic, StageMusicRows) {
  constexpr std::uint32_t kNone = kNoMusic;
  struct Case {
    std::uint8_t stage, scenario;
    std::int32_t wave;
    std::uint32_t music, demo;
    std::uint8_t flags;
    // 455 is 256 + 128 + 64 + 4 + 2 + 1. Each amount a row subtracts is made of bits from that
    // set, so subtraction simply clears them: 455 - 387 leaves 64 + 4.
    std::uint16_t mask;
    std::uint8_t kind;
    float threshold;
    std::uint32_t second;
    std::uint8_t secondStart, direction, panFollow;
  } cases[] = {
      {0, 0, 0x212, 0x8001001A, 0x80010017, 10, 455, 0, 0.15f, kNone, 2, 1, 1},
      {1, 1, 0x201, 0x80010001, 0x80010016, 0, 455 - 387, 0, 0.15f, kNone, 2, 1, 1},
      {1, 5, 0x201, 0x80010001, 0x80010017, 10, 455, 2, 0.34f, kNone, 2, 1, 1},
      {2, 6, 0x202, 0x80010002, 0x80010016, 3, 455 - 131, 1, 0.15f, kNone, 2, 0, 1},
      {3, 4, 0x208, 0x80010009, 0x80010017, 10, 455, 3, 0.28f, kNone, 2, 1, 1},
      {4, 2, 0x210, 0x8001000D, 0x8001000D, 0, 455, 0, 0.15f, kNone, 2, 1, 1},
      {5, 1, 0x204, 0x80010004, 0x80010017, 10, 455 - 4, 0, 0.15f, kNone, 2, 1, 1},
      {7, 3, 0x20D, 0x80010016, 0x80010017, 10, 455, 1, 0.15f, 0x80010013, 2, 0, 1},
      {8, 5, 0x206, 0x80010022, 0x80010017, 10, 455, 2, 0.15f, 0x80010018, 0, 1, 1},
      {8, 7, 0x206, 0x80010007, 0x80010017, 10, 455, 2, 0.28f, 0x8001002C, 2, 1, 0},
      {13, 6, 0x204, kNone, 0x80010017, 10, 455, 0, 0.15f, kNone, 2, 1, 1},
      {13, 7, 0x204, kNone, 0x80010017, 10, 455, 2, 0.12f, 0x80010023, 2, 1, 1},
      {58, 2, -1, kNone, 0x80010017, 10, 455, 0, 0.15f, kNone, 2, 1, 1},
      {59, 0, 0x208, 0x80010009, 0x80010017, 3, 455, 2, 0.15f, kNone, 2, 1, 1},
      {60, 0, 0x215, 0x8001002E, 0x8001002E, 0, 455 - 260, 0, 0.15f, kNone, 2, 1, 1},
      {99, 0, -1, kNone, 0x80010017, 10, 455, 0, 0.15f, kNone, 2, 1, 1},
  };
  for (const Case& c : cases) {
    // Rows share one state, so selecting a stage must also reset what it does not set itself: 13/6
    // expects no second track right after 8/7 set one, and the unknown stage 99 expects plain
    // defaults.
    RSMainProc::selectStageMusic(c.stage, c.scenario);
    const RSStageMusic& s = RSMainProc::state();
    SCOPED_TRACE(testing::Message() << "stage " << int{c.stage} << "/" << int{c.scenario});
    EXPECT_EQ(s.mSceneWave, c.wave);
    EXPECT_EQ(s.mStageMusic, c.music);
    EXPECT_EQ(s.mDemoMusic, c.demo);
    EXPECT_EQ(s.mFlags, c.flags);
    EXPECT_EQ(s.mMuteMask, c.mask);
    EXPECT_EQ(s.mAreaKind, c.kind);
    EXPECT_FLOAT_EQ(s.mAreaThreshold, c.threshold);
    EXPECT_EQ(s.mSecondTrack, c.second);
    EXPECT_EQ(s.mSecondStart, c.secondStart);
    EXPECT_EQ(s.mBlendDirection, c.direction);
    EXPECT_EQ(s.mPanFollow, c.panFollow);
  }
}

TEST(SoundEffects, GroundSoundsFollowTheGroundCode) {
  // The remap goes by the code's high byte; the low byte 3 does not affect it here. The offset
  // function below reads the low byte instead, adding 24 for kind 3 and nothing for kind 0.
  EXPECT_EQ(remapGroundSound(6176, 0x0203), 6440u);  // special ground 2
  EXPECT_EQ(remapGroundSound(6180, 0x0700), 6438u);  // special ground 7
  EXPECT_EQ(remapGroundSound(6176, 0x0100), 6436u);
  EXPECT_EQ(offsetGroundSound(6176, 0x0003), 6200u);  // ground kind 3
  EXPECT_EQ(offsetGroundSound(6176, 0x0000), 6176u);
}

TEST(SoundPlayer, SlideSoundsBySpeedAndSurface) {
  struct Case {
    std::int32_t surface;
    float speed;
    std::uint32_t id;
  } cases[] = {{28, 20, 6146}, {28, 10, 6475}, {28, 30, 6147}, {0, 14.9f, 6474}, {0, 15, 6473}, {3, 40, 6472}};
  // A speed equal to a limit belongs to the faster sound: on surface 0, 14.9 gives 6474 and 15
  // gives 6473. Surface 28 has its own set of three ids.
  for (const Case& c : cases) EXPECT_EQ(RSound::getSlideSoundId(c.surface, c.speed), c.id) << c.surface << " " << c.speed;
}

TEST(SoundTestList, EntriesMayCarryADistanceAndAnAngle) {
  using port::sound::parse_sound_test;
  // Entries are separated by commas. The id after the colon is read as hexadecimal, while the
  // distance after @ and the angle after the semicolon are decimal.
  const auto two = parse_sound_test("3:1803@500;90,5:80010001");
  // This must be an ASSERT: the lines below index the vector, and reading past its end would be
  // undefined behaviour.
  ASSERT_EQ(two.size(), 2u);
  EXPECT_TRUE(two[0].positioned);
  EXPECT_FLOAT_EQ(two[0].distance, 500.0f);
  EXPECT_FLOAT_EQ(two[0].degrees, 90.0f);
  EXPECT_EQ(two[0].id, 0x1803u);
  EXPECT_FALSE(two[1].positioned);
  EXPECT_EQ(two[1].id, 0x80010001u);
  const auto noAngle = parse_sound_test("4:10@250.5");
  ASSERT_EQ(noAngle.size(), 1u);
  EXPECT_FLOAT_EQ(noAngle[0].distance, 250.5f);
  EXPECT_FLOAT_EQ(noAngle[0].degrees, 0.0f);
  // In order: a distance that is not a number, an empty angle, an infinite distance, an angle
  // without a distance, a word where the leading number belongs, and text left over after the
  // angle. Each makes the result empty.
  for (const char* bad : {"4:10@x", "4:10@5;", "4:10@inf", "4:10;5", "sound:1803", "4:10@5;90x"}) {
    EXPECT_TRUE(parse_sound_test(bad).empty()) << bad;
  }
}

}  // namespace
