// Seeded simulations: every emission volume and every force field against the formulas, worked
// out here with the generator from the same seed; emission timing, emitter and particle life,
// the pools and their free-list order, and emitters whose owner goes away.
#include <algorithm>
#include <cmath>

#include "tests/libs/Zorvane/Zparticle/zpa_test_support.h"

namespace {

using namespace zpa_test;

// Absolute, not relative. Coordinates here reach about 12, where neighbouring floats lie about
// 1e-6 apart, so this forgives summed rounding but not a wrong draw.
constexpr float kEps = 1e-4f;

// Uses EXPECT, so all three axes are reported even when the first is off. A NaN component fails
// too, since no comparison with it holds.
void expectVec(const Vec& actual, const Vec& expected, const std::string& what, float eps = kEps) {
  EXPECT_NEAR(actual.x, expected.x, eps) << what << " x";
  EXPECT_NEAR(actual.y, expected.y, eps) << what << " y";
  EXPECT_NEAR(actual.z, expected.z, eps) << what << " z";
}

Vec scaled(const Vec& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
// Needs a vector that is not zero: the division would give infinity, and 0 times infinity is NaN.
Vec unitOf(const Vec& v) { return scaled(v, 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z)); }
Vec plus(const Vec& a, const Vec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

class SimulationTest : public ParticleTest {
protected:
  // Runs group 0 only; emitters made in other groups need their own calcGroup call.
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) system().calcGroup(0);
  }
  // The particle of the scenario line whose local z has the sign given.
  ZPAParticle* onSide(ZPAParticleEmitter* e, float sign) {
    // Searches from the head by the position after the last step's movement. A particle that
    // crossed z = 0 counts for its new side, and one at exactly 0 is on neither.
    for (ZPAParticle* p : particles(e->mParticles))
      if (p->mLocalPosition.z * sign > 0) return p;
    return nullptr;
  }
};

// The emission position of the first particle of a volume scenario, and the draws after it, from
// the emission rules: size N = 10, radius factor k = 0.75 u + 0.25 (minimum radius 0.25).
Vec expectedVolumePosition(std::uint8_t type, Lcg& g) {
  const float n = 10.0f;
  // Each call takes one draw, so where k() is called is part of the draw order. A draw of 0.5
  // gives 0.375 + 0.25 = 0.625.
  const auto k = [&] { return 0.75f * g.unit() + 0.25f; };
  switch (type) {
    case 0: {
      // The order is the point: declarators initialise from left to right, so z takes the first
      // draw, y the second and x the third. Listing them as x, y, z would swap the axes.
      const float z = n * (g.unit() - 0.5f), y = n * (g.unit() - 0.5f), x = n * (g.unit() - 0.5f);
      return {x, y, z};
    }
    case 1: {
      const std::uint16_t a1 = g.angle(), a2 = g.angle(), a3 = g.angle();
      // Rz(a1) Ry(a2) Rx(a3) times (0, 0, N k): its third column.
      const float sx = sinOf(a3), cx = cosOf(a3), sy = sinOf(a2), cy = cosOf(a2), sz = sinOf(a1), cz = cosOf(a1);
      // The radius is the fourth draw, after the three angles, and runs from 2.5 up to 10.
      const float r = n * k();
      return {r * (sz * sx + cz * sy * cx), r * (sz * sy * cx - cz * sx), r * (cy * cx)};
    }
    case 2: {
      const std::uint16_t t = g.angle();
      // Radius before height, again in draw order. The height spans the full size either way: h =
      // 0.25 gives y = 10 x (0.5 - 1) = -5.
      const float r = n * k(), h = g.unit();
      return {r * sinOf(t), n * (2.0f * h - 1.0f), r * cosOf(t)};
    }
    case 3: {
      const std::uint16_t t = g.angle(), phi = g.angle();
      // Here the minimum radius of 0.25 sets the tube's thickness and takes no draw. The tube
      // radius is 2.5, so points lie 7.5 to 12.5 from the y axis.
      const float tube = n * 0.25f;
      return {n * sinOf(t) + tube * cosOf(phi) * sinOf(t), tube * sinOf(phi), n * cosOf(t) + tube * cosOf(phi) * cosOf(t)};
    }
    case 5: {
      const std::uint16_t t = g.angle();
      // The circle spends a draw between angle and radius that its position does not use. Without
      // this skip the radius, and every value drawn later, would come from the wrong draw.
      g.next();
      const float r = n * k();
      return {r * sinOf(t), 0, r * cosOf(t)};
    }
    case 6: return {0, 0, n * (g.unit() - 0.5f)};
    // Volume 4 lands here: it starts at the origin and takes no draw, so its launch direction
    // cannot come from its position.
    default: return {0, 0, 0};
  }
}

// Replays the emitter's draws in step with it. One generator runs on through both particles, so a
// draw too many or too few for the first also misplaces the second.
TEST_F(SimulationTest, EveryVolumePlacesAndLaunchesItsFirstParticleByTheFormulas) {
  for (std::uint8_t type = 0; type <= 6; ++type) {
    SCOPED_TRACE(::testing::Message() << "volume " << int(type));
    // The system goes before the bank because it was built over the bank's address. emitter() then
    // makes both anew, so id 7 can be registered again for each volume.
    mSystem.reset();
    mBank.reset();
    ZPAParticleEmitter* e = emitter(fx::volume_scenario(type), 12345);
    ASSERT_NE(e, nullptr);
    step();
    ASSERT_EQ(e->mParticles.count(), 1u);
    const ZPAParticle& p = *e->mParticles.first()->objectAs<ZPAParticle>();
    Lcg g{12345};
    const Vec pos = expectedVolumePosition(type, g);
    g.next();  // the draw kept for the velocity ratio
    Vec v;
    // The position is zero and gives no direction, so three more draws do. As with the box, the
    // first is z and the last is x; the result is scaled to speed 2.
    if (type == 4) {
      const float u1 = g.unit(), u2 = g.unit(), u3 = g.unit();
      v = scaled(unitOf({u3 - 0.5f, u2 - 0.5f, u1 - 0.5f}), 2.0f);
    } else {
      // The other volumes launch straight away from the origin at speed 2. A line particle placed
      // at z = 4 moves by 2 and is found at z = 6 after its first step.
      v = scaled(unitOf(pos), 2.0f);
    }
    expectVec(p.mBaseVelocity, v, "velocity");
    expectVec(p.mMovement, v, "this frame's movement");
    expectVec(p.mLocalPosition, plus(pos, v), "placed, then moved once in its first frame");
    expectVec(p.mGlobalPosition, plus(pos, v), "global position");
    expectVec(p.mInitialDirection, unitOf(v), "initial direction");
    // Air resistance, moment and the animation offset take one draw each: the second particle's
    // draws start after them.
    g.next(), g.next(), g.next();
    step();
    ASSERT_EQ(e->mParticles.count(), 2u);
    // New particles are put at the head of the list, so first() is now the second one.
    const ZPAParticle& second = *e->mParticles.first()->objectAs<ZPAParticle>();
    const Vec pos2 = expectedVolumePosition(type, g);
    // Volume 4 is left out because its position is zero, which unitOf cannot take. For the others
    // the position alone fixes the velocity, so no further draws are needed.
    if (type != 4) expectVec(second.mLocalPosition, plus(pos2, scaled(unitOf(pos2), 2.0f)), "second particle");
  }
}

TEST_F(SimulationTest, FixedIntervalVolumes) {
  const struct {
    const char* what;
    std::uint8_t type;
    // The size is the whole length of a line but the radius of a circle or sphere: 10 gives a line
    // from -5 to 5 and a circle 10 from its centre. Five divisions of the line include both ends,
    // so the gap is 10 / 4 = 2.5.
    std::uint16_t divisions, size;
    float minRadius;
    std::vector<Vec> expected;  // in any order
  } cases[] = {
      {"line of 5 over 10", 6, 5, 10, 0, {{0, 0, -5}, {0, 0, -2.5f}, {0, 0, 0}, {0, 0, 2.5f}, {0, 0, 5}}},
      {"line of 1: the centre", 6, 1, 10, 0, {{0, 0, 0}}},
      {"circle of 4 at full radius", 5, 4, 10, 1, {{0, 0, 10}, {10, 0, 0}, {0, 0, -10}, {-10, 0, 0}}},
      {"sphere of one division: a ring of 4 and the poles", 1, 1, 10, 1,
       {{0, 0, 10}, {10, 0, 0}, {0, 0, -10}, {-10, 0, 0}, {0, -10, 0}, {0, 10, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mSystem.reset();
    mBank.reset();
    fx::ParticleFile f;
    f.emitter->volumeType = c.type;
    f.emitter->flags = 0x02;
    f.emitter->divisionCount = c.divisions;
    f.emitter->volumeSize = c.size;
    f.emitter->minRadius = c.minRadius;
    f.emitter->lifetime = 50;
    ZPAParticleEmitter* e = emitter(f);
    ASSERT_NE(e, nullptr);
    step();
    std::vector<ZPAParticle*> ps = particles(e->mParticles);
    // With equal counts and expected points much further apart than the 1e-3 tolerance, finding
    // each expected point proves a one to one match, with no extra or doubled particle.
    ASSERT_EQ(ps.size(), c.expected.size());
    for (const Vec& want : c.expected) {
      const bool found = std::any_of(ps.begin(), ps.end(), [&](ZPAParticle* p) {
        const Vec& q = p->mLocalPosition;
        return std::fabs(q.x - want.x) < 1e-3f && std::fabs(q.y - want.y) < 1e-3f && std::fabs(q.z - want.z) < 1e-3f;
      });
      EXPECT_TRUE(found) << "no particle at " << want.x << ", " << want.y << ", " << want.z;
    }
  }
}

TEST_F(SimulationTest, DirectionalSpeedAlongTheTurnedDirection) {
  fx::ParticleFile f;
  f.emitter->velocityDirection = 3;
  f.emitter->direction[0] = 1;
  f.emitter->direction[1] = 0;
  f.emitter->rotation[1] = 90;  // degrees: the emitter's own rotation turns x onto -z
  ZPAParticleEmitter* e = emitter(f);
  ASSERT_NE(e, nullptr);
  step();
  const ZPAParticle& p = *e->mParticles.first()->objectAs<ZPAParticle>();
  // 90 x 182 = 16380 of the 16384 of a quarter turn.
  const float angle = 16380.0f / 65536.0f * 6.2831853f;
  // The wider tolerance covers the sine table. Its 13 bits put entries 8 angle units apart, so
  // 16380 lies 4 units from the nearest, about 0.00038 radians. At speed 3 that is 0.00115, more
  // than kEps allows.
  expectVec(p.mBaseVelocity, {3 * std::cos(angle), 0, -3 * std::sin(angle)}, "velocity", 2e-3f);
}

TEST_F(SimulationTest, EveryFieldKindChangesTheVelocityByItsFormula) {
  const struct {
    std::uint8_t kind;
    int steps;
    Vec plusSide, minusSide;  // movement of the particles at z = +4 and z = -4 after the steps
  } cases[] = {
      {0, 3, {0, -6, 0}, {0, -6, 0}},       // constant 2 down, kept: 2 more each step
      {1, 2, {0, 0, 1.5f}, {0, 0, 0}},      // wind into the base velocity, capped at 1.5; -4 is outside the cone
      {2, 1, {0, 0, -1}, {0, 0, 1}},        // toward the origin
      {3, 1, {0, 0, -2.5f}, {0, 0, 2.5f}},  // 10 x 4 / 16 at distance 4 with radius 2
      {4, 1, {-3, 0, 0}, {3, 0, 0}},        // 3 outside the ring, (r / |r|) x axis
      {6, 3, {0, 0, 0.125f}, {0, 0, -0.125f}},  // drag of 0.5 each step on an axis speed of 1
      {7, 1, {0, -1, 0.5f}, {0, -1, -0.5f}},    // roll about the ring of radius 2, pushed out by 0.5
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "field " << int(c.kind));
    mSystem.reset();
    mBank.reset();
    ZPAParticleEmitter* e = emitter(fx::field_scenario(c.kind));
    ASSERT_NE(e, nullptr);
    // Checked before stepping: without its field an emitter would only show wrong movements, which
    // would read as a wrong formula.
    ASSERT_EQ(e->mFieldList.mFields.count(), 1u);
    step(c.steps);
    // Looking up by side works because no case carries a particle over z = 0. The strongest pull,
    // 2.5, takes the one at +4 to 1.5.
    ZPAParticle* plusP = onSide(e, 1);
    ZPAParticle* minusP = onSide(e, -1);
    ASSERT_TRUE(plusP != nullptr && minusP != nullptr);
    // The movement is that of the last step, not the sum. The constant field gives 2, 4, then 6
    // down; the drag halves 1 to 0.5, 0.25, then 0.125.
    expectVec(plusP->mMovement, c.plusSide, "z = +4");
    expectVec(minusP->mMovement, c.minusSide, "z = -4");
  }
}

TEST_F(SimulationTest, KeptVelocityAccumulatesWhileThisFramesFieldVelocityDoesNot) {
  for (std::uint8_t mode : {0, 2}) {
    mSystem.reset();
    mBank.reset();
    fx::ParticleFile f = fx::field_scenario(0);
    f.fields[0].applyMode = mode;
    ZPAParticleEmitter* e = emitter(f);
    for (int n = 1; n <= 4; ++n) {
      step();
      const ZPAParticle& p = *onSide(e, 1);
      // In mode 0 each step's 2 is added to the kept velocity, and the field velocity includes it:
      // after step 3 both are -6. In mode 2 nothing is kept and the field velocity starts afresh,
      // so step 3 gives 0 and -2.
      EXPECT_FLOAT_EQ(p.mKeptVelocity.y, mode == 0 ? -2.0f * n : 0.0f) << "mode " << int(mode) << " step " << n;
      EXPECT_FLOAT_EQ(p.mFieldVelocity.y, mode == 0 ? -2.0f * n : -2.0f) << "mode " << int(mode) << " step " << n;
    }
  }
}

TEST_F(SimulationTest, JitterKicksOnItsCycleWithTheFieldGenerator) {
  for (std::uint8_t cycle : {0, 3}) {
    mSystem.reset();
    mBank.reset();
    // This seed is global and outlives the system, and SetUp clears it only once per test. Without
    // this the second cycle would go on from the first one's draws and no longer match Lcg{0}.
    ZPAFieldSeed() = 0;
    fx::ParticleFile f = fx::field_scenario(5);
    f.fields[0].cycle = cycle;
    ZPAParticleEmitter* e = emitter(f);
    Lcg g{0};
    for (int s = 1; s <= 7; ++s) {
      step();
      // Ages 0, 1, 2, ... in steps 1, 2, 3, ...: kicks at age 0 and at multiples of the cycle.
      const int age = s - 1;
      // The test for 0 comes first so that the remainder is never taken by zero. Cycle 0 kicks
      // only at age 0; cycle 3 kicks at ages 0, 3 and 6, in steps 1, 4 and 7.
      const bool kicked = age == 0 || (cycle != 0 && age % cycle == 0);
      // Each kicked particle takes three draws, so the sides must be visited in list order. At
      // most three kicks of up to 1 along z leave a particle from 4 at 1 or beyond, so onSide
      // keeps finding it.
      for (float side : {1.0f, -1.0f}) {  // the +4 particle heads the list
        Vec want = {0, 0, 0};
        if (kicked) {
          const float u1 = g.unit(), u2 = g.unit(), u3 = g.unit();
          want = {2 * (u3 - 0.5f), 2 * (u2 - 0.5f), 2 * (u1 - 0.5f)};
        }
        expectVec(onSide(e, side)->mMovement, want, "cycle " + std::to_string(cycle) + " step " + std::to_string(s));
      }
    }
  }
}

TEST_F(SimulationTest, FadeWeightsAndTheDistanceLimit) {
  fx::ParticleFile f = fx::field_scenario(0);
  f.emitter->lifetime = 10;
  // With nothing kept, a step's movement shows that step's weighted force alone; in mode 0 the
  // earlier steps would add up in it.
  f.fields[0].applyMode = 2;
  f.fields[0].flags = 0x08 | 0x20;
  f.fields[0].enterTime = 0.2f;
  // The weight rises in a straight line between the two times: at age ratio 0.3 it is (0.3 - 0.2)
  // / (0.4 - 0.2) = 0.5, which makes the force of 2 a movement of 1.
  f.fields[0].fadeInEnd = 0.4f;
  ZPAParticleEmitter* e = emitter(f);
  // Age ratio (s - 1) / 10 in step s: 0.1 gets nothing, 0.3 half, 0.5 all of the force of 2.
  const std::pair<int, float> checks[] = {{2, 0.0f}, {4, -1.0f}, {6, -2.0f}};
  int at = 0;
  for (const auto& [s, y] : checks) {
    // The checks name absolute steps, so only the difference to the last one is run.
    step(s - at);
    at = s;
    EXPECT_NEAR(onSide(e, 1)->mMovement.y, y, 1e-3f) << "step " << s;
  }

  mSystem.reset();
  mBank.reset();
  fx::ParticleFile g = fx::field_scenario(0);
  g.fields[0].applyMode = 2;
  g.fields[0].flags = 0x80;
  g.fields[0].maxDistance = 5;
  // Moved off centre so that one limit tells the sides apart: the distances become 4 - 1 = 3 and 4
  // + 1 = 5. Both are exact in float, so the boundary itself can be tested.
  g.fields[0].position[2] = 1;
  ZPAParticleEmitter* d = emitter(g);
  step();
  EXPECT_FLOAT_EQ(onSide(d, 1)->mMovement.y, -2.0f) << "3 away";
  EXPECT_FLOAT_EQ(onSide(d, -1)->mMovement.y, 0.0f) << "exactly 5 away is outside";
}

TEST_F(SimulationTest, FalloffPullsTenTimesInsideItsRadius) {
  fx::ParticleFile f = fx::field_scenario(3);
  // Distance 1 is inside the radius of 2. The rule used outside it would give 10 x 4 / 1 = 40
  // here, so the expected 10 shows that the pull is capped.
  f.emitter->volumeSize = 2;  // particles at distance 1
  ZPAParticleEmitter* e = emitter(f);
  // The particle from +1 moves by -10 to -9, so afterwards position and movement have the same
  // sign. The check therefore goes by the new side.
  step();
  // Each crosses the origin in its first step: pulled by 10 toward it from distance 1.
  for (ZPAParticle* p : particles(e->mParticles)) EXPECT_FLOAT_EQ(p->mMovement.z, p->mLocalPosition.z > 0 ? 10.0f : -10.0f);
}

TEST_F(SimulationTest, EmissionTiming) {
  const struct {
    const char* what;
    float rate;
    std::uint8_t rateStep;
    // Zero sets no end: the first two cases go on emitting past tick 0.
    std::int16_t maxFrame;
    std::vector<std::uint32_t> counts;  // live particles after each step
  } cases[] = {
      {"rate 0.5: the pending first emission, then every second step", 0.5f, 0, 0, {1, 2, 2, 3, 3, 4}},
      {"rate step 2: one step in three from the first", 1, 2, 0, {1, 1, 1, 2, 2, 2, 3}},
      {"max frame 10: ticks 0 to 9 emit", 1, 0, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10}},
      {"rate 0: nothing, not even the first", 0, 0, 0, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mSystem.reset();
    mBank.reset();
    fx::ParticleFile f;
    f.emitter->rate = c.rate;
    f.emitter->rateStep = c.rateStep;
    f.emitter->maxFrame = c.maxFrame;
    // Longer than the longest case of 12 steps, so no particle dies and the rise between two
    // counts is exactly what that step emitted.
    f.emitter->lifetime = 100;
    ZPAParticleEmitter* e = emitter(f);
    for (std::size_t s = 0; s < c.counts.size(); ++s) {
      step();
      EXPECT_EQ(e->mParticles.count(), c.counts[s]) << "after step " << s + 1;
    }
  }
}

TEST_F(SimulationTest, EmitterLifeAndTheSystemTick) {
  ZPAEmitterSystem& sys = system();
  sys.calcGroup(0);
  EXPECT_EQ(sys.mSystemTick, 0.0f) << "an empty group does not tick";

  fx::ParticleFile waiting;
  waiting.emitter->startFrame = 5;
  ZPAParticleEmitter* e = emitter(waiting);
  for (int s = 1; s <= 5; ++s) {
    step();
    EXPECT_EQ(e->mParticles.count(), 0u) << "still waiting in step " << s;
  }
  EXPECT_EQ(sys.mSystemTick, 5.0f) << "a group of waiting emitters ticks";
  step();
  EXPECT_EQ(e->mParticles.count(), 1u) << "first calculated on the sixth step";

  // Max frame -1: deleted on the first step, before emitting.
  fx::ParticleFile never;
  never.emitter->maxFrame = -1;
  add(never, 20);
  ASSERT_NE(sys.createEmitter(20, 1, 0, nullptr, nullptr), nullptr);
  sys.calcGroup(1);
  EXPECT_EQ(sys.mGroups[1].count(), 0u);

  // An ended emitter stays while its particles live and goes with the last one.
  fx::ParticleFile brief;
  brief.emitter->maxFrame = 2;
  brief.emitter->lifetime = 3;
  add(brief, 21);
  ZPAParticleEmitter* b = sys.createEmitter(21, 2, 0, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  std::vector<std::uint32_t> counts;
  // Stops as soon as the emitter has left the group, because its record is then back in the pool.
  // The bound of 8 ends the loop if it never leaves.
  for (int s = 0; s < 8 && sys.mGroups[2].count() == 1; ++s) {
    sys.calcGroup(2);
    // 99 stands for an emitter that is gone, whose particle list must not be read.
    counts.push_back(sys.mGroups[2].count() == 1 ? b->mParticles.count() : 99);
  }
  // Emits in steps 1 and 2; each is there after three steps (its first ageing is skipped) and
  // gone in its fourth; the emitter goes in the step after the last one.
  EXPECT_EQ(counts, (std::vector<std::uint32_t>{1, 2, 2, 1, 0, 99}));
}

TEST_F(SimulationTest, ParticleOfLifetimeOneLivesTwoSteps) {
  fx::ParticleFile f;
  f.emitter->lifetime = 1;
  // One emitting tick, so no second particle hides the end of the first in the count.
  f.emitter->maxFrame = 1;
  ZPAParticleEmitter* e = emitter(f);
  step();
  EXPECT_EQ(e->mParticles.count(), 1u);
  const ZPAParticle* p = e->mParticles.first()->objectAs<ZPAParticle>();
  EXPECT_EQ(p->mAge, 0.0f) << "the first step only clears the skip bit";
  step();
  EXPECT_EQ(e->mParticles.count(), 0u);
}

TEST_F(SimulationTest, SameSeedSameParticles) {
  const auto run = [&](std::uint32_t seed) {
    mSystem.reset();
    mBank.reset();
    fx::ParticleFile f = fx::volume_scenario(0);
    f.emitter->velocityRandom = 1;
    f.emitter->rateRandom = 0.5f;
    ZPAParticleEmitter* e = emitter(f, seed);
    step(5);
    std::vector<float> out;
    for (ZPAParticle* p : particles(e->mParticles)) out.insert(out.end(), {p->mLocalPosition.x, p->mLocalPosition.y, p->mLocalPosition.z});
    return out;
  };
  // Compared bit for bit on purpose: the same seed must repeat the same arithmetic, not merely
  // come close.
  EXPECT_EQ(run(99), run(99));
  EXPECT_NE(run(99), run(100));
}

TEST_F(SimulationTest, ParticlePoolRunsOutAndFreedParticlesComeBackFirst) {
  // Must come before emitter(): the first system() call fixes the pool sizes, and later calls
  // ignore their arguments. Otherwise the pool would hold the default 64.
  ZPAEmitterSystem& sys = system(5, 4, 8);
  fx::ParticleFile f;
  f.emitter->rate = 3;
  f.emitter->lifetime = 100;
  ZPAParticleEmitter* a = emitter(f);
  step();
  EXPECT_EQ(a->mParticles.count(), 3u);
  step();
  // The second step wants three more, but only two of the five are left.
  EXPECT_EQ(a->mParticles.count(), 5u) << "the emission stops when the pool is empty";
  EXPECT_TRUE(sys.mParticleFreeList.isEmpty());
  step();
  EXPECT_EQ(sys.countParticles(), 5u);

  // Copied now because destroying the emitter hands these particles to the free list.
  const std::vector<ZPAParticle*> before = particles(a->mParticles);
  sys.destroyEmitter(a);
  EXPECT_EQ(sys.countEmitters(), 0u);
  ASSERT_EQ(sys.mParticleFreeList.count(), 5u);
  // Each is put at the head in list order, so the free list holds them the other way round.
  std::vector<ZPAParticle*> expected(before.rbegin(), before.rend());
  EXPECT_EQ(particles(sys.mParticleFreeList), expected);
  for (ZPAParticle* p : particles(sys.mParticleFreeList)) EXPECT_EQ(p->mStatus, 0u) << "free particles are reset";

  // One particle per step, so the head of the new emitter's list is the first record taken. At
  // rate 3 it would be the third.
  f.emitter->rate = 1;
  add(f, 8);
  ZPAParticleEmitter* b = sys.createEmitter(8, 0, 0, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  step();
  EXPECT_EQ(b->mParticles.first()->objectAs<ZPAParticle>(), before.back()) << "the last freed is taken first";
}

TEST_F(SimulationTest, EmitterPoolAndGroups) {
  ZPAEmitterSystem& sys = system(16, 2, 4);
  add(fx::ParticleFile{}, 3);
  ZPAParticleEmitter* a = sys.createEmitter(3, 0, 0, nullptr, nullptr);
  // Group 7 is the last one accepted; group 8 is refused below.
  ZPAParticleEmitter* b = sys.createEmitter(3, 7, 0, nullptr, nullptr);
  ASSERT_TRUE(a != nullptr && b != nullptr);
  EXPECT_EQ(sys.createEmitter(3, 0, 0, nullptr, nullptr), nullptr) << "the pool of 2 is empty";
  const struct {
    const char* what;
    std::int32_t id;
    std::uint32_t group, bank;
  } refused[] = {{"group 8", 3, 8, 0}, {"bank 8", 3, 0, 8}, {"an empty bank slot", 3, 0, 1}, {"an unknown id", 4, 0, 0}};
  // Frees a record first, so that each refusal comes from the bad argument and not from the empty
  // pool.
  sys.destroyEmitter(a);
  for (const auto& r : refused) EXPECT_EQ(sys.createEmitter(r.id, r.group, r.bank, nullptr, nullptr), nullptr) << r.what;
  // Also shows that the refused calls took nothing from the pool.
  EXPECT_EQ(sys.createEmitter(3, 0, 0, nullptr, nullptr), a) << "the one just destroyed heads the free list";
  EXPECT_EQ(sys.countEmitters(), 2u);
  sys.destroyAllEmitters();
  EXPECT_EQ(sys.countEmitters(), 0u);
  EXPECT_EQ(sys.mEmitterFreeList.count(), 2u);
}

TEST_F(SimulationTest, CreateAtKeepsTheLastCreatedUntilItIsFreed) {
  ZPAEmitterSystem& sys = system();
  add(fx::ParticleFile{}, 3);
  EXPECT_FALSE(sys.createEmitterAt({1, 2, 3}, 3 + 1, nullptr, nullptr));
  EXPECT_EQ(sys.mLastCreatedValid, 0);
  ASSERT_TRUE(sys.createEmitterAt({1, 2, 3}, 3, nullptr, nullptr));
  ZPAParticleEmitter* made = sys.mLastCreated;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->mGlobalTranslation.y, 2.0f);
  EXPECT_FALSE(sys.createEmitterAt({0, 0, 0}, 99, nullptr, nullptr));
  EXPECT_EQ(sys.mLastCreated, made) << "a failed call keeps the previous one";
  sys.destroyEmitter(made);
  EXPECT_EQ(sys.mLastCreated, nullptr) << "a freed record is never handed out as the last created";
}

// Counts every call that reaches it; the counts outlive the object.
struct CountingCallback : ZPAEmitterCallback, ZPAParticleCallback {
  // One count for all instances, so the test sets it to zero before each stretch it measures.
  static int& calls() {
    static int n = 0;
    return n;
  }
  void beforeCalc(ZPAParticleEmitter*) override { ++calls(); }
  void afterCalc(ZPAParticleEmitter*) override { ++calls(); }
  void atCalc(ZPAParticleEmitter*, ZPAParticle*) override { ++calls(); }
};

// Members are destroyed in reverse order: callback is already gone when emitters goes, so nothing
// done at that point may call through it.
struct Owner {
  ZPAEmitterOwner emitters;
  CountingCallback callback;
  float position[3] = {4, 5, 6};
};

TEST_F(SimulationTest, AnEmitterWhoseOwnerIsGoneStopsAndDropsItsPointers) {
  ZPAEmitterSystem& sys = system();
  fx::ParticleFile f;
  f.emitter->lifetime = 3;
  f.emitter->flags = 0;
  add(f, 3);
  auto owner = std::make_unique<Owner>();
  // The same object is passed twice, but each argument converts to a different base: the emitter
  // callback and the particle callback.
  ZPAParticleEmitter* e = sys.createEmitter(3, 0, 0, &owner->callback, &owner->callback);
  ASSERT_NE(e, nullptr);
  // Set to show that this bit does not hold back an emitter whose owner has gone.
  e->mStatus |= kZPAEmitterKeep;
  e->bindOwner(&owner->emitters, owner->position);
  EXPECT_EQ(e->followTarget(), owner->position);
  EXPECT_EQ(owner->emitters.emitterCount(), 1u);
  CountingCallback::calls() = 0;
  step(2);
  EXPECT_GT(CountingCallback::calls(), 0);
  const std::uint32_t live = e->mParticles.count();
  ASSERT_GT(live, 0u);

  owner.reset();
  // Cleared after the owner's destruction, so the final check counts only calls made from here on.
  CountingCallback::calls() = 0;
  EXPECT_EQ(e->followTarget(), nullptr);
  EXPECT_EQ(e->mEmitterCallback, nullptr);
  for (ZPAParticle* p : particles(e->mParticles)) EXPECT_EQ(p->mCallback, nullptr);
  step();
  EXPECT_LE(e->mParticles.count(), live) << "no new particle";
  // Its particles finish their life, then the system frees it, keep bit or not.
  step(5);
  // The youngest particle was emitted in step 2, is gone in step 5, and the emitter follows in
  // step 6. Eight steps have run by now.
  EXPECT_EQ(sys.countEmitters(), 0u);
  EXPECT_EQ(CountingCallback::calls(), 0) << "nothing reached the object after it went";

  // An emitter freed first leaves its owner's list.
  Owner second;
  ZPAParticleEmitter* g = sys.createEmitter(3, 0, 0, nullptr, nullptr);
  g->bindOwner(&second.emitters, second.position);
  sys.destroyEmitter(g);
  EXPECT_EQ(second.emitters.emitterCount(), 0u);
}

TEST_F(SimulationTest, HandlesGoStaleWhenTheSystemFreesTheEmitter) {
  ZPAEmitterSystem& sys = system(16, 1, 2);
  fx::ParticleFile f;
  f.emitter->maxFrame = -1;
  add(f, 3);
  ZPAParticleEmitter* e = sys.createEmitter(3, 0, 0, nullptr, nullptr);
  const ZPAEmitterHandle kept = e->handle();
  EXPECT_EQ(kept.get(), e);
  step();
  EXPECT_EQ(kept.get(), nullptr) << "freed by its end test";
  ZPAParticleEmitter* again = sys.createEmitter(3, 0, 0, nullptr, nullptr);
  // An assertion, because the next check means something only when the record really was reused:
  // by address alone the old and the new emitter are the same.
  ASSERT_EQ(again, e) << "the pool of one gives the same record";
  EXPECT_EQ(kept.get(), nullptr) << "the record is another emitter now";
  EXPECT_EQ(again->handle().get(), again);
}

TEST_F(SimulationTest, WithoutAHeapThePoolsComeFromTheCurrentOne) {
  // Made first so that the bank's own memory is not part of the drop in free size measured below.
  bank();
  const std::int32_t before = mHeap->getFreeSize();
  {
    ZPAEmitterSystem own(&bank(), 8, 2, 2, nullptr);
    EXPECT_TRUE(own.valid());
    EXPECT_LT(mHeap->getFreeSize(), before) << "the current heap, not the root";
  }
  // A pool made inside the root while the root is current becomes the current heap; the system's
  // other pools must still come from the heap current when it was made.
  ZCOHeap* root = ZCOHeap::rootHeap();
  ZCOHeap::makeCurrentHeap(root);
  {
    ZPAEmitterSystem first(&bank(), 8, 2, 2, nullptr);
    EXPECT_TRUE(first.valid());
  }
  // Restored only after the system above has gone out of scope.
  ZCOHeap::makeCurrentHeap(mHeap);
}

TEST_F(SimulationTest, PlacementFromMatrices) {
  ZPAEmitterSystem& sys = system();
  add(fx::ParticleFile{}, 3);
  ZPAParticleEmitter* e = sys.createEmitter(3, 0, 0, nullptr, nullptr);
  // Scale is the length of each column: (0, 2, 0), (-2, 0, 0) and (0, 0, 3) give 2, 2 and 3.
  // Dividing them out leaves a quarter turn about z, and the fourth column is the translation.
  const Mtx m = {{0, -2, 0, 7}, {2, 0, 0, 8}, {0, 0, 3, 9}};
  e->placeScaledFromMatrix(m);
  const float rotation[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(e->mGlobalRotation[i][j], rotation[i][j]) << i << j;
  expectVec(e->mGlobalScale, {2, 2, 3}, "scale");
  expectVec(e->mGlobalTranslation, {7, 8, 9}, "translation");
  const Mtx zeroColumn = {{0, 0, 0, 1}, {0, 5, 0, 2}, {0, 0, 5, 3}};
  e->placeFromMatrix(zeroColumn);
  EXPECT_EQ(e->mGlobalRotation[0][0], 1.0f) << "a zero column stays as in the identity";
  // The second matrix has column lengths 0, 5 and 5, yet the scale is still that of the first.
  expectVec(e->mGlobalScale, {2, 2, 3}, "placeFromMatrix keeps the scale");
}

}  // namespace
