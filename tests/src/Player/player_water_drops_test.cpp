// The drop manager over small synthetic maps: the local limit, the emitted direction and its
// spread order, the side-speed cap, landings on water and plain floors against the game's numbers,
// merging, walls, remote drops on their own numbers, messages to the actors the hit-check grid
// finds, refused records, and the positions drawn on faked display frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "Map/MapCollision.h"
#include "Player/ModelWater.h"
#include "Player/Ruvio.h"
#include "Player/SplashManager.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/HitActor.h"
#include "Strategic/HitCheckGrid.h"
#include "Strategic/Strategy.h"
#include "System/SmallObjects.h"
#include "Zstream/ZSPStream.h"
#include "port/game_rand.h"
#include "port/later_subsystems.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Player/collision_map.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/game_disc/water_drops.h"
#include "tools/fixtures/map/col_writer.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "System/ParamBlock.h"
#include "Zcore/ZCOFileLoader.h"

namespace {

KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;
using M = TModelWaterManager;

constexpr std::uint16_t kWaterKind = 0x4104;

// The number of game numbers drawn since the generator was seeded with `seed`.
int drawsSince(std::uint32_t seed) {
  const std::uint32_t now = port::game_rand_state();
  for (int n = 0; n < 200; ++n) {
    port::game_srand(seed);
    for (int k = 0; k < n; ++k) port::game_rand();
    if (port::game_rand_state() == now) return n;
  }
  return -1;
}

// The manager without a player; the drops' map is whatever the test builds.
struct Drops {
  std::unique_ptr<M> m = std::make_unique<M>();
  TRuvio* savedPlayer = gPlayerCurrent;
  // The stage's splash sprites, which the drops' landings start.
  std::unique_ptr<SplashManager> splashes = std::make_unique<SplashManager>();
  Drops() {
    gPlayerCurrent = nullptr;
    standin::clearPlayerCalls();
    ::testing::internal::CaptureStdout();  // no splash texture here
    splashes->init();
    ::testing::internal::GetCapturedStdout();
  }
  ~Drops() { gPlayerCurrent = savedPlayer; }
  // One drop straight down from 1000 up, no spreads, no speed.
  static void fill(TWaterEmitParams& e, float size = 17.0f) {
    e.mNum.set(1);
    e.mPos.set({0.0f, 1000.0f, 0.0f});
    e.mDir.set({0.0f, -1.0f, 0.0f});
    e.mV.set({0.0f, 0.0f, 0.0f});
    e.mPow.set(0.0f);
    e.mDirTremble.set(0.0f);
    e.mPowTremble.set(0.0f);
    e.mSizeTremble.set(0.0f);
    e.mSize.set(size);
    e.mType.set(0);
  }
  // A drop placed by hand after one plain emission.
  std::int32_t place(Vec at, Vec vel, float size = 17.0f, std::uint16_t state = M::kFlying) {
    TWaterEmitParams e;
    Drops::fill(e, size);
    EXPECT_EQ(m->emitWater(e), 1);
    const std::int32_t i = m->count() - 1;
    m->mPos[i] = at;
    m->mVel[i] = vel;
    m->mFlags[i] = static_cast<std::uint16_t>((m->mFlags[i] & ~M::kStateMask) | state);
    for (Vec& h : m->mHistory[i]) h = at;
    return i;
  }
};

void flatFloor(std::uint16_t kind, fx::ColFile& c) { fx::col_add_floor(c, kind, -3000, -3000, 3000, 3000, 0.0f); }

const TCollisionTriangle* floorUnder(const CollisionMap& map, float x, float z) {
  const TCollisionTriangle* t = nullptr;
  map.map.checkGround(x, 100.0f, z, &t);
  return t;
}

TEST(WaterDrops, LocalLimitTakesOnlyWhatIsLeft) {
  struct Case {
    int local, remote, asked, added;
  };
  // 256 local drops at most, 512 in all; remote drops count only against the total.
  constexpr Case kCases[] = {{250, 0, 10, 6}, {250, 100, 10, 6}, {0, 0, 0, 0},   {0, 0, -3, 0},
                             {256, 0, 5, 0},  {200, 256, 100, 56}, {100, 256, 200, 156}};
  for (const Case& c : kCases) {
    Drops d;
    TWaterEmitParams e;
    Drops::fill(e);
    e.mNum.set(c.local);
    ASSERT_EQ(d.m->emitWater(e), c.local);
    TWaterRemoteSpray s{{0, 1000, 0}, {0, -1, 0}, {0, 0, 0}, 0, 0, 0, 17, 0, 255, 0, 0};
    ASSERT_EQ(d.m->addRemoteDrops(s, c.remote, 0), c.remote);
    e.mNum.set(c.asked);
    EXPECT_EQ(d.m->emitWater(e), c.added) << c.local << " local, " << c.remote << " remote, " << c.asked << " asked";
    EXPECT_EQ(d.m->localCount(), c.local + c.added);
  }
}

TEST(WaterDrops, EmissionDrawsItsSpreadsInOrder) {
  Drops d;
  TWaterEmitParams e;
    Drops::fill(e);
  e.mDir.set({0.0f, 0.0f, 0.0f});
  e.mPow.set(10.0f);
  ASSERT_EQ(d.m->emitWater(e), 1);
  EXPECT_EQ(d.m->mVel[0].x, 0.0f);
  EXPECT_EQ(d.m->mVel[0].y, -10.0f) << "no direction at all sprays straight down";
  EXPECT_EQ(d.m->mVel[0].z, 0.0f);
  EXPECT_EQ(d.m->mFlags[0], 1) << "bit 0 is forced on";

  // With spreads: x, y, z of the direction, then the power, then the size, one game number each.
  constexpr std::uint32_t kSeed = 12345;
  port::game_srand(kSeed);
  float r[5];
  for (float& v : r) v = static_cast<float>((port::game_rand() & 0xFF) - 128) / 128.0f;
  e.mDir.set({1.0f, 0.0f, 0.0f});
  e.mDirTremble.set(0.5f);
  e.mPow.set(20.0f);
  e.mPowTremble.set(4.0f);
  e.mSizeTremble.set(6.0f);
  e.mV.set({1.0f, 2.0f, 3.0f});
  e.mFlag.set(0x30);
  e.mAttack.set(7);
  port::game_srand(kSeed);
  ASSERT_EQ(d.m->emitWater(e), 1);
  EXPECT_EQ(drawsSince(kSeed), 5);
  float dx = r[0] * 0.5f + 1.0f, dy = r[1] * 0.5f, dz = r[2] * 0.5f;
  const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float speed = r[3] * 4.0f + 20.0f;
  EXPECT_FLOAT_EQ(d.m->mVel[1].x, dx / l * speed + 1.0f);
  EXPECT_FLOAT_EQ(d.m->mVel[1].y, dy / l * speed + 2.0f);
  EXPECT_FLOAT_EQ(d.m->mVel[1].z, dz / l * speed + 3.0f);
  EXPECT_FLOAT_EQ(d.m->mSize[1], r[4] * 6.0f + 17.0f);
  EXPECT_EQ(d.m->mFlags[1], 0x31);
  EXPECT_EQ(d.m->mAttack[1], 7);
  EXPECT_EQ(d.m->mLife[1], 255.0f);
}

TEST(WaterDrops, SideSpeedIsCappedBelowTheSize) {
  struct Case {
    float size;
    Vec v;
    float dx, dz;
  };
  // (size - 0.1) along the drop's own heading once the side speed passes the size.
  const Case kCases[] = {{17.0f, {40, 0, 0}, 16.9f, 0.0f},
                         {17.0f, {0, 0, -40}, 0.0f, -16.9f},
                         {17.0f, {30, 0, 40}, 16.9f * 0.6f, 16.9f * 0.8f},
                         {50.0f, {40, 0, 0}, 40.0f, 0.0f},
                         {17.0f, {17, 0, 0}, 17.0f, 0.0f}};
  CollisionMap map([](fx::ColFile& c) { flatFloor(0, c); }, "floor.col");
  for (const Case& c : kCases) {
    Drops d;
    d.place({0, 1000, 0}, c.v, c.size);
    d.m->update();
    ASSERT_EQ(d.m->count(), 1);
    EXPECT_NEAR(d.m->mPos[0].x, c.dx, 1e-4f) << c.size;
    EXPECT_NEAR(d.m->mPos[0].z, c.dz, 1e-4f) << c.size;
    EXPECT_FLOAT_EQ(d.m->mPos[0].y, 1000.0f - 0.4f) << "type 0 falls by its gravity";
  }
}

// A drop falling onto a floor, over many seeds: water takes it whatever the slide roll says;
// a plain floor lets it slide exactly when the second number after the emission is below one half.
TEST(WaterDrops, LandingFollowsTheRollsButWaterAlwaysTakesTheDrop) {
  for (std::uint16_t kind : {std::uint16_t{0}, kWaterKind}) {
    CollisionMap map([kind](fx::ColFile& c) { flatFloor(kind, c); }, "floor.col");
    int slid = 0, died = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
      port::game_srand(seed);
      for (int k = 0; k < 5; ++k) port::game_rand();  // the emission's spreads
      const bool first = port::game_rand() / 32768.0f < (kind == kWaterKind ? 0.3f : 0.5f);
      const bool slides = port::game_rand() / 32768.0f < 0.5f;
      Drops d;
      port::game_srand(seed);
      TWaterEmitParams e;
    Drops::fill(e);
      e.mPos.set({0.0f, 5.0f, 0.0f});
      e.mPow.set(10.0f);
      ASSERT_EQ(d.m->emitWater(e), 1);
      d.m->update();
      if (kind == kWaterKind) {
        EXPECT_EQ(d.m->count(), 0) << "seed " << seed << (slides ? ", a roll that would slide" : "");
        EXPECT_EQ(standin::countPlayerCalls("dropSound", M::kSoundWater), 1u);
        EXPECT_EQ(d.splashes->activeCount(), 0) << "water takes the drop without a splash sprite";
        EXPECT_EQ(drawsSince(seed), 6);
        slides ? ++slid : ++died;
        continue;
      }
      EXPECT_EQ(drawsSince(seed), 7) << "a landing draws the splash's and the slide's numbers";
      EXPECT_EQ(d.splashes->activeCount(), first ? 1 : 0);
      if (first) {
        EXPECT_EQ(d.splashes->mActive.first()->objectAs<SplashManager::TNode>()->splash.speedY, 5.0f);
      }
      ASSERT_EQ(d.m->count(), slides ? 1 : 0) << "seed " << seed;
      slides ? ++slid : ++died;
      if (!slides) continue;
      EXPECT_EQ(d.m->mFlags[0] & M::kStateMask, M::kSliding);
      EXPECT_FLOAT_EQ(d.m->mSize[0], 17.0f * 0.3f);
      EXPECT_FLOAT_EQ(d.m->mPos[0].y, 0.4f) << "it rests a gravity step above the floor";
      EXPECT_EQ(d.m->mLife[0], 254.0f);
      EXPECT_EQ(standin::countPlayerCalls("dropSound", M::kSoundSlide), 1u);
    }
    EXPECT_GT(slid, 5) << "the seeds cover both rolls";
    EXPECT_GT(died, 5);
  }
}

TEST(WaterDrops, NeighbouringSlidersMergeInsideTwoAndAHalfSizes) {
  struct Case {
    float apart;
    bool merge;
    int left;
  };
  constexpr Case kCases[] = {{49.0f, true, 1}, {51.0f, true, 2}, {49.0f, false, 2}};
  CollisionMap map([](fx::ColFile& c) { flatFloor(0, c); }, "floor.col");
  for (const Case& c : kCases) {
    Drops d;
    if (!c.merge) d.m->mDrawFlags &= ~M::kMerge;
    for (float x : {0.0f, c.apart}) {
      const std::int32_t i = d.place({x, 0.4f, 0}, {0, 0, 0}, 10.0f, M::kSliding);
      d.m->mSurface[i] = floorUnder(map, x, 0);
    }
    d.m->mLife[1] = 100.0f;
    d.m->update();
    ASSERT_EQ(d.m->count(), c.left) << c.apart;
    EXPECT_EQ(d.m->mPos[0].x, 0.0f) << "the earlier drop stays";
    if (c.left == 1) {
      EXPECT_EQ(d.m->mLife[0], 99.0f) << "and takes the later one's life";
    }
  }
}

// Slippery floors (kinds 0x500, 0x4004, 0x8004, 0xC004) keep a sliding drop's speed at 0.93 a frame
// and dry it by 2; every other floor keeps 0.7 and dries by 1.
TEST(WaterDrops, FloorKindsSetFrictionAndDrying) {
  struct Case {
    std::uint16_t kind;
    float x, life;
  };
  constexpr Case kCases[] = {{0, 7.0f, 254.0f}, {0x500, 9.3f, 253.0f}, {0x4004, 9.3f, 253.0f},
                             {0xC004, 9.3f, 253.0f}, {0x504, 7.0f, 254.0f}};
  for (const Case& c : kCases) {
    CollisionMap map([&](fx::ColFile& f) { flatFloor(c.kind, f); }, "floor.col");
    Drops d;
    const std::int32_t i = d.place({0, 0.4f, 0}, {10, 0, 0}, 17.0f, M::kSliding);
    d.m->mSurface[i] = floorUnder(map, 0, 0);
    d.m->update();
    ASSERT_EQ(d.m->count(), 1) << c.kind;
    EXPECT_FLOAT_EQ(d.m->mPos[0].x, c.x) << c.kind;
    EXPECT_EQ(d.m->mLife[0], c.life) << c.kind;
  }
}

TEST(WaterDrops, WallsStickOrKillFlyingDrops) {
  CollisionMap map([](fx::ColFile& c) { fx::col_add_wall_z(c, 0, -1000, 1000, 100.0f, -1000, 3000, false); },
                   "wall.col");
  int stuck = 0;
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    port::game_srand(seed);
    for (int k = 0; k < 5; ++k) port::game_rand();
    port::game_rand();  // the splash
    const bool sticks = port::game_rand() / 32768.0f < 0.5f;
    Drops d;
    port::game_srand(seed);
    d.place({0, 500, 80}, {0, 0, 10});
    d.m->update();
    EXPECT_EQ(drawsSince(seed), 7);
    ASSERT_EQ(d.m->count(), sticks ? 1 : 0) << seed;
    if (!sticks) continue;
    ++stuck;
    EXPECT_EQ(d.m->mFlags[0] & M::kStateMask, M::kSticking);
    EXPECT_NEAR(d.m->mPos[0].z, 100.0f, 1e-3f) << "moved onto the wall's plane";
    const float y = d.m->mPos[0].y;
    d.m->update();
    ASSERT_EQ(d.m->count(), 1);
    EXPECT_FLOAT_EQ(d.m->mPos[0].y, y - 1.0f) << "a plain wall runs it down by 1";
  }
  EXPECT_GT(stuck, 3);
}

TEST(WaterDrops, RemoteDropsNeverTouchTheGameNumbers) {
  CollisionMap map([](fx::ColFile& c) { flatFloor(0, c); }, "floor.col");
  Drops d;
  TWaterRemoteSpray s{{0, 30, 0}, {0.3f, -1, 0.2f}, {1, 0, 0}, 0.4f, 8, 2, 17, 5, 255, 0x12F7, 0};
  port::game_srand(777);
  const std::uint32_t before = port::game_rand_state();
  ASSERT_EQ(d.m->addRemoteDrops(s, 40, 0), 40);
  EXPECT_EQ(d.m->mFlags[0], (0x12F7 & 0x7FF0) | 0x8001);
  EXPECT_EQ(d.m->mAttack[0], 0);
  int landed = 0;
  for (int f = 0; f < 20; ++f) {
    d.m->update();
    for (std::int32_t i = 0; i < d.m->count(); ++i) landed += (d.m->mFlags[i] & M::kStateMask) == M::kSliding;
  }
  EXPECT_GT(landed, 0) << "some landed and slid on their own rolls";
  EXPECT_EQ(port::game_rand_state(), before);
  EXPECT_NE(d.m->mRandom, 0x2545F491u) << "their own generator turned";
  EXPECT_EQ(standin::countPlayerCalls("dropSound"), 0u) << "remote drops make no sound";
  EXPECT_EQ(d.m->remoteCount(), d.m->count());

  // The generator's first spreads from its seed, by hand: x ^= x << 13; x ^= x >> 17; x ^= x << 5,
  // then 2 × (x >> 8) / 2^24 - 1, in the local order (direction x, y, z, power, size).
  std::uint32_t x = 0x2545F491u;
  float r[5];
  for (float& v : r) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v = 2.0f * (static_cast<float>(x >> 8) / 16777216.0f) - 1.0f;
  }
  Drops e;
  const TWaterRemoteSpray t{{0, 1000, 0}, {1, 0, 0}, {0, 0, 0}, 0.5f, 10, 2, 17, 3, 255, 0, 0};
  ASSERT_EQ(e.m->addRemoteDrops(t, 1, 0), 1);
  const float dx = r[0] * 0.5f + 1.0f, dy = r[1] * 0.5f, dz = r[2] * 0.5f;
  const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float speed = r[3] * 2.0f + 10.0f;
  EXPECT_FLOAT_EQ(e.m->mVel[0].x, dx / l * speed);
  EXPECT_FLOAT_EQ(e.m->mVel[0].y, dy / l * speed);
  EXPECT_FLOAT_EQ(e.m->mVel[0].z, dz / l * speed);
  EXPECT_FLOAT_EQ(e.m->mSize[0], r[4] * 3.0f + 17.0f);
  EXPECT_EQ(e.m->mRandom, x);
}

TEST(WaterDrops, RefusedRecordsAddNothing) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Remote {
    TWaterRemoteSpray s;
    int n, preSteps, added;
  };
  const Remote kRemote[] = {
      {{{0, 0, 0}, {0, -1, 0}, {0, 0, 0}, 0, 1, 0, 17, 0, 255, 0, 17}, 3, 0, 0},   // type above 16
      {{{kNaN, 0, 0}, {0, -1, 0}, {0, 0, 0}, 0, 1, 0, 17, 0, 255, 0, 0}, 3, 0, 0},  // position
      {{{0, 0, 0}, {0, -1, 0}, {0, 0, kInf}, 0, 1, 0, 17, 0, 255, 0, 0}, 3, 0, 0},  // velocity
      {{{0, 0, 0}, {0, -1, 0}, {0, 0, 0}, 0, kNaN, 0, 17, 0, 255, 0, 0}, 3, 0, 0},  // power
      {{{0, 0, 0}, {0, -1, 0}, {0, 0, 0}, 0, 1, 0, 17, kInf, 255, 0, 0}, 3, 0, 0},  // size spread
      {{{0, 0, 0}, {0, -1, 0}, {0, 0, 0}, 0, 1, 0, 17, 0, 255, 0, 16}, 3, -9, 3},   // negative pre-steps: none
  };
  for (const Remote& r : kRemote) {
    Drops d;
    EXPECT_EQ(d.m->addRemoteDrops(r.s, r.n, r.preSteps), r.added) << "type " << int(r.s.mType);
  }
  // Pre-steps past 255 take 255 steps: the same place as asking for 255.
  Drops a, b;
  const TWaterRemoteSpray s{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, 0, 3, 0, 17, 0, 255, 0, 0};
  ASSERT_EQ(a.m->addRemoteDrops(s, 1, 1 << 30), 1);
  ASSERT_EQ(b.m->addRemoteDrops(s, 1, 255), 1);
  EXPECT_EQ(a.m->mPos[0].x, b.m->mPos[0].x);
  EXPECT_FLOAT_EQ(a.m->mPos[0].x, 3.0f * 255.0f);
  EXPECT_EQ(a.m->mPos[0].y, b.m->mPos[0].y);
  EXPECT_EQ(a.m->mHistory[0][2].x, a.m->mPos[0].x) << "the history starts where the catch-up ends";

  // The local path refuses the same way.
  for (std::int16_t type : {std::int16_t{-1}, std::int16_t{17}, std::int16_t{300}}) {
    Drops d;
    TWaterEmitParams e;
    Drops::fill(e);
    e.mType.set(type);
    EXPECT_EQ(d.m->emitWater(e), 0) << type;
  }
  Drops d;
  TWaterEmitParams e;
    Drops::fill(e);
  e.mDir.set({kNaN, 0, 0});
  EXPECT_EQ(d.m->emitWater(e), 0);
  Drops::fill(e);
  e.mPow.set(kInf);
  EXPECT_EQ(d.m->emitWater(e), 0);
  // Finite numbers whose drop leaves the float range: 3e38 of power plus 3e38 of the sprayer's own.
  Drops::fill(e);
  e.mNum.set(1 << 30);
  e.mDir.set({1, 0, 0});
  e.mPow.set(3e38f);
  e.mV.set({3e38f, 0, 0});
  EXPECT_EQ(d.m->emitWater(e), 0);
  EXPECT_EQ(d.m->count(), 0);
  const TWaterRemoteSpray huge{{0, 0, 0}, {1, 0, 0}, {3e38f, 0, 0}, 0, 3e38f, 0, 17, 0, 255, 0, 0};
  EXPECT_EQ(d.m->addRemoteDrops(huge, 1000, 0), 0);
  EXPECT_EQ(d.m->remoteCount(), 0);
}

TEST(WaterDrops, TypeLifeIsClampedAndTypeFilesKeepNumbers) {
  struct Case {
    float alive;
    std::int16_t life;
  };
  const Case kCases[] = {{255.0f, 255}, {1e9f, 32767}, {-5.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
                         {40.7f, 40}};
  Drops d;
  for (const Case& c : kCases) {
    d.m->mTypes[3]->mAlive.set(c.alive);
    EXPECT_EQ(d.m->lifeOfType(3), c.life) << c.alive;
  }
  EXPECT_EQ(d.m->lifeOfType(17), 0);
  EXPECT_EQ(d.m->lifeOfType(-1), 0);
  d.m->mTypes[5]->mGravity.set(std::numeric_limits<float>::infinity());
  d.m->mTypes[5]->mMagnify.set(std::numeric_limits<float>::quiet_NaN());
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(d.m->mTypes[5]->checkValues(), 2);
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("/Ruvio/WTP05_Sinper.prm"), std::string::npos) << log;
  EXPECT_EQ(d.m->mTypes[5]->mGravity.get(), -0.4f);
  EXPECT_EQ(d.m->mTypes[5]->mMagnify.get(), 0.3f);
}

// A boss's gust moves only flying drops; the player asks for local sliding drops within 300 counted
// as |dx| + |dy| + |dz|.
TEST(WaterDrops, ShiftMovesFlyersAndNearCountsLocalSliders) {
  Drops d;
  d.place({0, 0, 0}, {1, 0, 0});
  d.place({0, 0, 0}, {1, 0, 0}, 17.0f, M::kSliding);
  d.m->shiftDrops({2, 3, 4});
  EXPECT_EQ(d.m->mVel[0].x, 3.0f);
  EXPECT_EQ(d.m->mVel[0].z, 4.0f);
  EXPECT_EQ(d.m->mVel[1].x, 1.0f) << "a sliding drop keeps its speed";
  d.m->mPos[1] = {100, 100, 99};
  EXPECT_TRUE(d.m->hasSlidingDropNear({0, 0, 0})) << "299 away";
  d.m->mPos[1] = {100, 100, 100};
  EXPECT_FALSE(d.m->hasSlidingDropNear({0, 0, 0})) << "300 away";
  Drops r;
  const TWaterRemoteSpray s{{0, 0, 0}, {0, -1, 0}, {0, 0, 0}, 0, 0, 0, 17, 0, 255, 0, 0};
  ASSERT_EQ(r.m->addRemoteDrops(s, 1, 0), 1);
  r.m->mFlags[0] = static_cast<std::uint16_t>((r.m->mFlags[0] & ~M::kStateMask) | M::kSliding);
  EXPECT_FALSE(r.m->hasSlidingDropNear({0, 0, 0})) << "remote drops are not the player's concern";
}

// The 17 type files of the synthetic disc's parameter archive, read at load over the defaults.
TEST(WaterDrops, TypeFilesComeFromTheParameterArchive) {
  fx::ArchiveBuilder params("params");
  fx::add_water_drop_type_files(params);
  Mounted mounted(params);
  ASSERT_TRUE(mounted.ok());
  ASSERT_NE(ZCOFileLoader::getResourceByPath("/params/Ruvio/WTP05_Sinper.prm"), nullptr);
  TParamBlock::bindArchives();
  Drops d;
  d.m->loadTypes();
  TParamBlock::unbindArchives();
  // Type i: gravity -0.4 - 0.01 i, life 255 - i.
  EXPECT_FLOAT_EQ(d.m->typeParams(0).mGravity.get(), -0.4f);
  EXPECT_FLOAT_EQ(d.m->typeParams(5).mGravity.get(), -0.45f);
  EXPECT_FLOAT_EQ(d.m->typeParams(16).mGravity.get(), -0.56f);
  EXPECT_EQ(d.m->lifeOfType(5), 250);
  EXPECT_EQ(d.m->lifeOfType(16), 239);
  // A type-16 drop falls by its own gravity.
  TWaterEmitParams e;
  Drops::fill(e);
  e.mType.set(16);
  ASSERT_EQ(d.m->emitWater(e), 1);
  d.m->update();
  EXPECT_FLOAT_EQ(d.m->mVel[0].y, -0.56f);
}

// An actor that answers the water message as it is told and keeps what it got.
struct Target : HitActor {
  explicit Target(bool accepts) : HitActor("<target>"), accepts(accepts) {}
  bool receiveMessage(HitActor* sender, std::uint32_t message) override {
    got.push_back({sender, message, TModelWaterManager::sDeliveredDrop, sender->mPosition});
    return accepts;
  }
  struct Got {
    HitActor* sender;
    std::uint32_t message;
    std::int32_t drop;
    Vec at;
  };
  bool accepts;
  std::vector<Got> got;
};

TEST(WaterDrops, TheGridFindsTheActorAndTheDropDeliversMessage15) {
  for (bool accepts : {true, false}) {
    TStrategy strategy("<TStrategy>");
    THitCheckGrid grid;
    gpStrategy = &strategy;
    IdxGroupObj groups[16];
    for (std::uint32_t i = 0; i < 16; ++i) strategy.mGroups[i] = &groups[i];
    Target target(accepts);
    target.setupHit(0x00010001, 2, 0, 30, 100, 30, 100);
    target.mPosition = {500, 0, 300};
    groups[7].append(&target);
    Drops d;
    std::uint8_t bytes[] = {0, 1, 0, 4, 'd', 'r', 'o', 'p'};
    ZSPMemoryInputStream stream(bytes, sizeof bytes);
    ::testing::internal::CaptureStdout();
    d.m->load(stream);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(M::current(), d.m.get());
    d.place({0, 900, 0}, {0, 0, 0});               // far away: nothing
    d.place({520, 50, 290}, {0, 0, 0});            // inside the target's cylinder
    d.place({520, 50, 290}, {0, 0, 0}, 17, M::kSliding);  // only flying drops are tested
    grid.checkAll();
    EXPECT_EQ(d.m->mTouched[0], nullptr);
    EXPECT_EQ(d.m->mTouched[1], &target);
    EXPECT_EQ(d.m->mTouched[2], nullptr);
    d.m->update();
    ASSERT_EQ(target.got.size(), 1u);
    EXPECT_EQ(target.got[0].sender, M::waterHitActor());
    EXPECT_EQ(target.got[0].message, 15u);
    EXPECT_EQ(target.got[0].drop, 1);
    EXPECT_EQ(target.got[0].at.x, 520.0f) << "the shared actor stands at the drop";
    EXPECT_EQ(M::waterHitActor()->mActorKind, 0x01000001u);
    EXPECT_EQ(M::waterHitActor()->mHitFlags, 0x5C000000u);
    EXPECT_EQ(d.m->count(), accepts ? 2 : 3) << "an accepted hit takes the drop";
    EXPECT_EQ(standin::countPlayerCalls("dropSound", M::kSoundHit), accepts ? 1u : 0u);
    for (auto& slot : strategy.mGroups) slot = nullptr;
    for (auto& g : groups) g.mChildren.clear();
    gpStrategy = nullptr;
    d.m.reset();
    EXPECT_EQ(M::current(), nullptr) << "the global pointer goes with its manager";
  }
}

// Display frames faked between logic frames.
TDropInterpFrame gFrame;
TDropInterpFrame fakeFrame() { return gFrame; }

TEST(WaterDrops, DisplayFramesBlendTheHistoryAndLeaveIt) {
  Drops d;
  M::sInterpFrame = &fakeFrame;
  constexpr float kView[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  const std::int32_t i = d.place({0, 0, -1000}, {0, 0, 0});
  d.m->mLife[i] = 100.0f;  // old enough to be drawn
  // Three logic frames with the drop at x = 10, 20, 40 (no map, no gravity: moved by hand).
  gFrame = {};
  for (float x : {10.0f, 20.0f, 40.0f}) {
    d.m->mPos[i].x = x;
    d.m->prepareDraw(kView);
  }
  const auto centreX = [&] {
    float s = 0.0f;
    for (const auto& corner : d.m->mQuadCorners[0]) s += corner[0];
    return s / 4.0f;
  };
  EXPECT_EQ(d.m->mHistory[i][0].x, 40.0f);
  EXPECT_EQ(d.m->mHistory[i][1].x, 20.0f);
  EXPECT_EQ(d.m->mHistory[i][2].x, 10.0f);
  struct Case {
    int lag;
    float alpha;
    float x;
  };
  // lag 1 (the option on, the live state one ahead): two and one logic frames back; else one back
  // and the latest.
  constexpr Case kCases[] = {{1, 0.25f, 12.5f}, {0, 0.25f, 25.0f}, {99, 0.5f, 30.0f}, {1, 1.0f, 20.0f}};
  for (const Case& c : kCases) {
    gFrame = {true, true, c.lag, c.alpha};
    d.m->prepareDraw(kView);
    ASSERT_EQ(d.m->mQuadCount, 1);
    EXPECT_FLOAT_EQ(centreX(), c.x) << "lag " << c.lag << " alpha " << c.alpha;
    EXPECT_EQ(d.m->mPos[i].x, 40.0f) << "the logic position comes back";
    EXPECT_EQ(d.m->mHistory[i][0].x, 40.0f) << "display frames leave the history";
    EXPECT_EQ(d.m->mHistory[i][2].x, 10.0f);
  }
  gFrame = {true, false, 0, 0.0f};
  d.m->prepareDraw(kView);
  EXPECT_FLOAT_EQ(centreX(), 40.0f) << "a display frame without interpolation draws the live drop";
  EXPECT_EQ(d.m->mHistory[i][1].x, 20.0f);
  gFrame = {};
  d.m->prepareDraw(kView);
  EXPECT_EQ(d.m->mHistory[i][2].x, 20.0f) << "the next logic frame moves it on";
  M::sInterpFrame = &M::portInterpFrame;

  // The lag query answers 1 only with the option on and the draw count two past the from state.
  EXPECT_EQ(port::interp::lag_answer(true, 7, 5), 1);
  EXPECT_EQ(port::interp::lag_answer(false, 7, 5), 99);
  EXPECT_EQ(port::interp::lag_answer(true, 6, 5), 0);
  EXPECT_EQ(port::interp::lag_answer(false, 6, 5), 0);
}

TEST(WaterDrops, FlyingQuadsStretchAlongTheScreenVelocity) {
  Drops d;
  M::sInterpFrame = [] { return TDropInterpFrame{}; };
  constexpr float kView[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  d.place({0, 0, -100}, {0, 0, 0}, 10.0f);
  d.place({0, 0, -100}, {10, 0, 0}, 10.0f);
  d.place({0, 0, 100}, {0, 0, 0}, 10.0f);     // behind the eye
  d.place({0, 0, -7000}, {0, 0, 0}, 10.0f);   // past the depth limit
  d.place({0, 0, -100}, {0, 0, 0}, 10.0f);    // fresh: not drawn yet
  d.place({3e38f, 0, -100}, {0, 0, 0}, 3e38f);  // its corners leave the float range
  for (int k = 0; k < 4; ++k) d.m->mLife[k] = 200.0f;
  d.m->mLife[5] = 200.0f;
  d.m->prepareDraw(kView);
  M::sInterpFrame = &M::portInterpFrame;
  ASSERT_EQ(d.m->mQuadCount, 2);
  const float h = 10.0f * 0.5f * 1.414f;
  EXPECT_FLOAT_EQ(d.m->mQuadCorners[0][0][0], -h);
  EXPECT_FLOAT_EQ(d.m->mQuadCorners[0][0][1], h);
  // v = (10, 0) × 0.5 = (5, 0): w = (h, 0), s = 4 × (5, 0) = (20, 0).
  EXPECT_FLOAT_EQ(d.m->mQuadCorners[1][0][0], h + 20.0f);
  EXPECT_FLOAT_EQ(d.m->mQuadCorners[1][1][1], -h);
  EXPECT_FLOAT_EQ(d.m->mQuadCorners[1][2][0], -h - 20.0f);
  EXPECT_FLOAT_EQ(d.m->mQuadCorners[1][3][1], h);
  EXPECT_FLOAT_EQ(d.m->mQuadCorners[1][3][2], -100.0f);
}

}  // namespace
