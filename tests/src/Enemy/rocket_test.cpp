// The rocket over a synthetic stage (a floor at 0, a wall in the plane x = 500 facing -x) with the
// real player, his gun's models from the hero archive and the stage director's first pad: one
// rocket at a time on the nozzle (also two touched in one frame), its seat on the muzzle, a held
// rocket that explodes against a wall but not over the floor, the trigger that wears its hit
// points down to 1, the launch along the muzzle, the straight flight to a wall, the floor or its
// time limit, the flight hit on an actor, the return of exploded rockets, the manager's rockets on
// the rail "main" (and staying put without it), a rocket removed without its explosion freeing the
// nozzle, a refused record staying dead, the boss-trace sample and the factory rows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/Rocket.h"
#include "Player/ModelWater.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Player/WaterGun.h"
#include "StandIn/StandInRegistry.h"
#include "System/NameRefGen.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "Zcore/ZCOExpHeap.h"
#include "port/boss_bots.h"
#include "port/game_rand.h"
#include "port/retrace.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Enemy/bombs_stage.h"
#include "tests/src/Enemy/walker_stage.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/game_disc/hero_archive.h"

namespace {

KVR_TEST_ROOT_HEAP();

using family_test::alive;
using family_test::nerveOf;
namespace fx = kvr::fixtures;

using RocketPool = family_test::FamilyPool<RocketManager, RocketParams, Rocket>;

// Animations: held, fly, charge, wait.
const std::vector<std::int16_t> kRocketAnims = {20, 40, 20, 30};
constexpr float kRocketTestWall = 500.0f;
constexpr float kRocketTestScale = 0.5f;

// The gun's body leans by -6144 about z; its muzzle lies (0, 60, 0) from the body's origin, its x
// axis (cos a, sin a, 0). The rocket sits 25 along that axis and 20 lower.
const double kRocketLean = -6144.0 / 32768.0 * 3.14159265358979323846;
const double kRocketSeatX = -60.0 * std::sin(kRocketLean) + 25.0 * std::cos(kRocketLean);
const double kRocketSeatY = 60.0 * std::cos(kRocketLean) + 25.0 * std::sin(kRocketLean) - 20.0;

fx::ColFile rocketTerrain() {
  fx::ColFile t;
  fx::col_add_floor(t, 0, -3000, -3000, 3000, 3000, 0.0f);
  fx::col_add_wall_x(t, 0, -3000, 3000, kRocketTestWall, -100.0f, 3000.0f, false);
  return t;
}

// The stage director, made before the stage (its making forgets the stage's objects) on a heap of
// its own, its first pad the test's.
struct RocketDirector {
  RocketDirector() {
    ZCOHeap* current = ZCOHeap::currentHeap();
    heap = ZCOExpHeap::create(0x100000, ZCOHeap::rootHeap(), false);
    ZCOHeap::makeCurrentHeap(heap);
    director = new TRuvDirector();
    ZCOHeap::makeCurrentHeap(current);
    director->mPads = pads;
  }
  ~RocketDirector() {
    director->mPads = nullptr;
    delete director;
    heap->destroy();
  }
  RocketDirector(const RocketDirector&) = delete;
  RocketDirector& operator=(const RocketDirector&) = delete;
  TPlayerPad pad{-1};
  TPlayerPad* pads[4] = {&pad, nullptr, nullptr, nullptr};
  ZCOExpHeap* heap = nullptr;
  TRuvDirector* director = nullptr;
};

struct RocketStage {
  RocketStage()
      : hero(fx::hero_archive(fx::hero_files())),
        s(2, 2, rocketTerrain()),
        folder("rockettest", "rocket.bmd", kRocketAnims),
        pool(folder.character(), "/enemy/rockettest.prm", 32) {
    ::testing::internal::CaptureStdout();
    player = &s.stage.player({-2000.0f, 0.0f, -2000.0f});
    ::testing::internal::GetCapturedStdout();
    player->mFlags |= TRuvio::kFlagBackpack;
    pool.params().mSLBodyScaleLow.set(kRocketTestScale);
    pool.params().mSLBodyScaleHigh.set(kRocketTestScale);
    pool.params().mSLActiveEnemyNum.set(40);
    pool.params().refreshRanges();
    pool.manager.mExplosionWater = new TWaterEmitParams("/enemy/rockettestwater.prm");
    port::game_srand(4321);
  }
  bool ok() const { return hero.ok() && s.loaded && folder.ok() && player->mWaterGun.mBody != nullptr; }

  Rocket& rocket(const Vec& at, bool waiting = true) {
    Rocket& r = pool.make(at, waiting);
    if (waiting) frame();  // the wait nerve's first frame
    return r;
  }
  // The gun's body placed so that a rocket on the muzzle sits at `seat`.
  void seatAt(const Vec& seat) {
    Mtx body;
    MTXMakeTranslation(body, seat.x - static_cast<float>(kRocketSeatX), seat.y - static_cast<float>(kRocketSeatY), seat.z);
    player->mWaterGun.setBodyMatrix(body);
    player->mWaterGun.calcModels();
  }
  // A frame of the manager: movement and calculation passes of every rocket.
  void frame() {
    if (TMapCollisionGrid* grid = TMapCollisionGrid::current()) grid->clearFrameLists();
    TGfxContext context;
    pool.manager.perform(0x3, context);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // A waiting rocket seated at `seat` and locked on (its held nerve past its first frame).
  Rocket& held(const Vec& seat) {
    seatAt(seat);
    Rocket& r = rocket({seat.x, seat.y, seat.z + 300.0f});
    r.touchRuvio();
    frames(2);
    return r;
  }
  // Fires the held rocket: the frame that sees the fire action, then the launch frame.
  void fire() {
    pad.mActions = Rocket::kFireAction;
    frame();
    pad.mActions = 0;
    frame();
  }

  RocketDirector director;
  Mounted hero;
  minor_test::MinorStage s;
  family_test::CharacterFolder folder;
  RocketPool pool;
  TRuvio* player = nullptr;
  TPlayerPad& pad = director.pad;
};

void rocketTouching(TLiveActor& e, HitActor* other) { bombs_test::touching(e, other); }
void rocketUntouched(TLiveActor& e) { e.mHitCount = 0; }

TEST(Rocket, OneRocketRidesTheNozzleAtATime) {
  RocketStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  st.seatAt({0.0f, 500.0f, 0.0f});
  Rocket& a = st.rocket({0.0f, 500.0f, 300.0f});
  Rocket& b = st.rocket({0.0f, 500.0f, -300.0f});
  ASSERT_EQ(nerveOf(a), RocketNerveWait::get());
  ASSERT_EQ(nerveOf(b), RocketNerveWait::get());
  // Both touched in the same frame: the first claims the nozzle, the second stays.
  rocketTouching(a, st.player);
  rocketTouching(b, st.player);
  st.frames(3);
  EXPECT_EQ(nerveOf(a), RocketNerveHeld::get());
  EXPECT_EQ(a.mAttached, 1);
  EXPECT_EQ(st.pool.manager.mGrabFree, 0);
  EXPECT_EQ(nerveOf(b), RocketNerveWait::get()) << "touched while another rides";
  EXPECT_EQ(b.mAttached, 0);
  b.hitByWater(nullptr);
  st.frame();
  EXPECT_EQ(nerveOf(b), RocketNerveWait::get()) << "sprayed while another rides";
  // The held rocket tells the player every frame: his next spray is held back.
  st.player->mWaterGun.mFlags = 0;
  st.frame();
  EXPECT_NE(st.player->mWaterGun.mFlags & 0x4, 0);
  // Exploded, it frees the nozzle and the other may lock on.
  rocketUntouched(a);
  rocketUntouched(b);
  a.kill();
  st.frame();
  EXPECT_EQ(a.mAttached, 0);
  EXPECT_EQ(st.pool.manager.mGrabFree, 1);
  EXPECT_EQ(nerveOf(b), RocketNerveWait::get());
  rocketTouching(b, st.player);
  st.frame();
  rocketUntouched(b);
  st.frame();
  EXPECT_EQ(nerveOf(b), RocketNerveHeld::get());
  EXPECT_EQ(b.mAttached, 1);
  EXPECT_EQ(st.pool.manager.mGrabFree, 0);
}

TEST(Rocket, HeldItSitsOnTheMuzzleAndExplodesOnlyAgainstAWall) {
  struct Case {
    Vec seat;
    bool explodes;
  } cases[] = {
      // The held rocket's wall sphere: body scale 0.5 x wall radius 50.
      {{kRocketTestWall - 20.0f, 400.0f, 0.0f}, true},
      {{kRocketTestWall - 24.0f, 400.0f, 0.0f}, true},
      {{kRocketTestWall - 26.0f, 400.0f, 0.0f}, false},
      {{kRocketTestWall - 40.0f, 400.0f, 0.0f}, false},
      // Just over the floor, far from the wall.
      {{0.0f, 2.0f, 0.0f}, false},
  };
  for (const Case& c : cases) {
    RocketStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    const std::string what = "seat x " + std::to_string(c.seat.x) + " y " + std::to_string(c.seat.y);
    Rocket& r = st.held(c.seat);
    rocketUntouched(r);
    st.frames(3);
    EXPECT_EQ(nerveOf(r) == TMinorEnemyNerveDie::get(), c.explodes) << what;
    if (!c.explodes) {
      EXPECT_EQ(nerveOf(r), RocketNerveHeld::get()) << what;
      EXPECT_NEAR(r.mPosition.x, c.seat.x, 0.01) << what;
      EXPECT_NEAR(r.mPosition.y, c.seat.y, 0.01) << what;
      EXPECT_NEAR(r.mPosition.z, c.seat.z, 0.01) << what;
      EXPECT_EQ(st.pool.manager.mGrabFree, 0) << what;
    } else {
      EXPECT_EQ(r.mAttached, 0) << what;
      EXPECT_EQ(st.pool.manager.mGrabFree, 1) << what;
    }
  }
}

TEST(Rocket, TriggerPastTwentyWearsHitPointsDownToOne) {
  struct Case {
    float trigger;
    bool wears;
  } cases[] = {{0.0f, false}, {20.0f, false}, {20.9f, false}, {21.0f, true}, {255.0f, true},
               // Only the low byte of the whole value counts: 276 is 20, 277 is 21.
               {276.0f, false}, {277.0f, true}};
  for (const Case& c : cases) {
    RocketStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    st.pool.params().mSLHitPointMax.set(5);
    Rocket& r = st.held({0.0f, 600.0f, 0.0f});
    rocketUntouched(r);
    r.mHitPoints = 5;
    st.pad.mTriggers[1] = c.trigger;
    std::vector<int> points;
    for (int f = 0; f < 6; ++f) {
      st.frame();
      points.push_back(r.mHitPoints);
    }
    const std::vector<int> worn = {4, 3, 2, 1, 1, 1}, kept = {5, 5, 5, 5, 5, 5};
    EXPECT_EQ(points, c.wears ? worn : kept) << "trigger " << c.trigger;
    EXPECT_EQ(nerveOf(r), RocketNerveHeld::get()) << "the trigger alone never fires";
  }
}

TEST(Rocket, LaunchYawFromTheVelocity) {
  struct Case {
    float vx, vz, yaw;
  } cases[] = {{1, 0, 90}, {-1, 0, 270}, {0, 0, 90}, {0, 1, 0}, {0, -1, 180}, {1, 1, 45}, {1, -1, 135}, {-1, -1, 225},
               {-1, 1, 315}};
  for (const Case& c : cases) EXPECT_NEAR(Rocket::launchYaw(c.vx, c.vz), c.yaw, 0.01) << c.vx << " " << c.vz;
}

TEST(Rocket, FiredItFliesStraightAlongTheMuzzleToTheWallTheFloorOrItsTimeLimit) {
  const double vx = 10.0 * std::cos(kRocketLean), vy = 10.0 * std::sin(kRocketLean);
  // The flight's wall sphere is its body radius (30) and 1: the ground step keeps it 30 off.
  const double reach = kRocketTestWall - 31.0;
  enum End { kWall, kFloor, kTime };
  struct Case {
    Vec seat;
    End end;
  } cases[] = {{{300.0f, 600.0f, 0.0f}, kWall}, {{-100.0f, 900.0f, 40.0f}, kWall}, {{0.0f, 100.0f, 0.0f}, kFloor},
               {{-2700.0f, 2000.0f, 0.0f}, kTime}};
  for (const Case& c : cases) {
    RocketStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    const std::string what = "seat x " + std::to_string(c.seat.x);
    Rocket& r = st.held(c.seat);
    rocketUntouched(r);
    st.fire();
    ASSERT_TRUE(r.isFlying()) << what;
    EXPECT_EQ(st.pool.manager.mGrabFree, 1) << what;
    EXPECT_EQ(r.mAttached, 0) << what;
    EXPECT_NEAR(r.mVelocity.x, vx, 1e-3) << what;
    EXPECT_NEAR(r.mVelocity.y, vy, 1e-3) << what;
    EXPECT_NEAR(r.mVelocity.z, 0.0, 1e-3) << what;
    EXPECT_NEAR(r.mRotation.y, 90.0, 0.01) << what;
    EXPECT_NEAR(r.mRotation.x, 33.75, 0.05) << what << " (pitched down with the muzzle)";
    // The flight frame k tests the place after k moves.
    int expected = 0;
    double endX = 0.0;
    if (c.end == kWall) {
      expected = static_cast<int>(std::ceil((reach - c.seat.x) / vx));
      endX = std::fmin(c.seat.x + expected * vx, kRocketTestWall - 30.0);
    } else if (c.end == kFloor) {
      // Landed where the next place is within 0.05 of the floor's height 1.
      expected = static_cast<int>(std::ceil((1.05 - c.seat.y) / vy)) - 1;
    } else {
      expected = 301;
    }
    int k = 0;
    std::vector<Vec> path;
    while (r.isFlying() && k < 400) {
      path.push_back(r.mPosition);
      st.frame();
      ++k;
    }
    // The launch frame was flight frame 0; the loop ran flight frames 1 to the one that ended it.
    EXPECT_EQ(k, expected) << what;
    EXPECT_EQ(nerveOf(r), TMinorEnemyNerveDie::get()) << what;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      EXPECT_NEAR(path[i].y, c.seat.y + (i + 1) * vy, 0.05) << what << " straight at " << i;
      EXPECT_NEAR(path[i].z, c.seat.z, 0.01) << what;
    }
    if (c.end == kWall) { EXPECT_NEAR(r.mPosition.x, endX, 0.05) << what; }
  }
}

// An actor a flying rocket meets: it takes message 0 or refuses it.
class RocketTestTarget : public TLiveActor {
public:
  RocketTestTarget(std::uint32_t kind, bool takes) : TLiveActor("target"), mTakes(takes) { mActorKind = kind; }
  bool receiveMessage(HitActor*, std::uint32_t message) override {
    messages.push_back(message);
    return mTakes;
  }
  std::vector<std::uint32_t> messages;

private:
  bool mTakes;
};

TEST(Rocket, AFlyingRocketSmashesAnActorThatTakesTheHit) {
  struct Case {
    std::uint32_t kind;
    bool takes;
    bool messaged, killed;
  } cases[] = {{0x1000001F, true, true, true},  {0x08000001, true, true, true},   {0x18000005, true, true, true},
               {0x08000001, false, true, false}, {0x10000001, true, false, false}, {0x40000010, true, false, false}};
  for (const Case& c : cases) {
    RocketStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    RocketTestTarget target(c.kind, c.takes);
    // A waiting rocket says nothing to it.
    Rocket& waiting = st.rocket({-1500.0f, 500.0f, 900.0f});
    rocketTouching(waiting, &target);
    st.frame();
    rocketUntouched(waiting);
    EXPECT_TRUE(target.messages.empty()) << std::hex << c.kind;
    Rocket& r = st.held({-1500.0f, 1500.0f, 0.0f});
    rocketUntouched(r);
    st.fire();
    ASSERT_TRUE(r.isFlying());
    rocketTouching(r, &target);
    st.frame();
    rocketUntouched(r);
    EXPECT_EQ(!target.messages.empty(), c.messaged) << std::hex << c.kind;
    if (c.messaged) { EXPECT_EQ(target.messages, std::vector<std::uint32_t>{0}) << std::hex << c.kind; }
    EXPECT_EQ(nerveOf(r) == TMinorEnemyNerveDie::get(), c.killed) << std::hex << c.kind;
    EXPECT_EQ(r.isFlying(), !c.killed) << std::hex << c.kind;
  }
}

TEST(Rocket, AnExplodedRocketComesBackHomeOrWhereItExploded) {
  for (const bool scene : {true, false}) {
    RocketStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    Rocket& r = st.held({0.0f, 800.0f, 0.0f});
    rocketUntouched(r);
    const Vec home = {0.0f, 800.0f, 300.0f};
    if (scene) {
      r.mHome = home;
      r.mHasHome = 1;
    }
    r.kill();
    int f = 0;
    while (alive(r) && f < 400) {
      st.frame();
      ++f;
    }
    ASSERT_FALSE(alive(r)) << "the die nerve ends";
    const Vec died = r.mPosition;
    EXPECT_EQ(st.pool.manager.mGrabFree, 1);
    // The next movement pass puts it back, waiting.
    st.frame();
    EXPECT_TRUE(alive(r)) << scene;
    EXPECT_EQ(nerveOf(r), RocketNerveWait::get()) << scene;
    const Vec want = scene ? home : died;
    EXPECT_FLOAT_EQ(r.mPosition.x, want.x) << scene;
    EXPECT_FLOAT_EQ(r.mPosition.y, want.y) << scene;
    EXPECT_FLOAT_EQ(r.mPosition.z, want.z) << scene;
    EXPECT_NE(r.mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u) << "it floats again";
    // Waiting again, it locks on as before.
    r.touchRuvio();
    st.frame();
    EXPECT_EQ(nerveOf(r), RocketNerveHeld::get()) << scene;
  }
}

TEST(Rocket, ARocketTakenOutWithoutItsExplosionGivesTheNozzleBack) {
  RocketStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Rocket& r = st.held({0.0f, 800.0f, 0.0f});
  rocketUntouched(r);
  ASSERT_EQ(st.pool.manager.mGrabFree, 0);
  // The removal message: dead at once, no die nerve, no explosion.
  r.receiveMessage(nullptr, 13);
  ASSERT_FALSE(alive(r));
  st.frame();
  EXPECT_TRUE(alive(r));
  EXPECT_EQ(nerveOf(r), RocketNerveWait::get());
  EXPECT_EQ(r.mAttached, 0);
  EXPECT_EQ(st.pool.manager.mGrabFree, 1);
  Rocket& other = st.rocket({300.0f, 800.0f, 0.0f});
  other.touchRuvio();
  st.frame();
  EXPECT_EQ(nerveOf(other), RocketNerveHeld::get()) << "the nozzle is free again";
}

TEST(RocketManager, ARocketWhoseRecordWasRefusedStaysDead) {
  RocketStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Rocket& refused = st.pool.make({0.0f, 500.0f, 0.0f}, false);
  refused.mRecordRefused = true;
  Rocket& spent = st.pool.make({200.0f, 500.0f, 0.0f}, false);
  st.frames(2);
  EXPECT_FALSE(alive(refused));
  EXPECT_TRUE(alive(spent));
}

// The first draw after seeding `seed`: (x >> 16) & 0x7FFF of x = seed * 1103515245 + 12345.
int rocketFirstDraw(std::uint32_t seed) {
  const std::uint32_t x = seed * 1103515245u + 12345u;
  return static_cast<int>((x >> 16) & 0x7FFF);
}

TEST(RocketManager, OwnRocketsGoToARandomNodeOfMainOrStayWithoutIt) {
  const std::vector<Vec> nodes = {{100, 0, 200}, {-300, 0, 400}, {700, 0, -600}, {-900, 0, -100}, {50, 0, 50}};
  struct Case {
    std::uint32_t seed;
    int nodeCount;  // 0: the rail group has no "main"; -1: the stage has no rails at all
  } cases[] = {{1, 5}, {7, 5}, {99, 5}, {12345, 3}, {2026, 1}, {5, 0}, {5, -1}};
  for (const Case& c : cases) {
    RocketStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    std::vector<fx::RailSpec> rails;
    fx::RailSpec main{c.nodeCount > 0 ? "main" : "other", {}};
    const int n = c.nodeCount > 0 ? c.nodeCount : 2;
    for (int i = 0; i < n; ++i) {
      const auto next = static_cast<std::uint16_t>((i + 1) % n);
      main.nodes.push_back(walker_test::railNode(static_cast<std::int16_t>(nodes[i].x), static_cast<std::int16_t>(nodes[i].z),
                                                 {next}));
    }
    rails.push_back(main);
    std::unique_ptr<walker_test::RailScope> scope;
    if (c.nodeCount >= 0) scope = std::make_unique<walker_test::RailScope>(rails);
    const Vec made = {-1234.0f, 50.0f, 4321.0f};
    Rocket& placed = st.rocket({10.0f, 700.0f, 10.0f});
    Rocket& own = st.pool.make(made, false);
    ASSERT_FALSE(alive(own));
    port::game_srand(c.seed);
    st.pool.manager.initEnemyGroup();
    EXPECT_TRUE(alive(own)) << c.seed;
    EXPECT_EQ(nerveOf(own), RocketNerveWait::get());
    EXPECT_EQ(placed.mPosition.x, 10.0f) << "a rocket in play is left alone";
    Vec want = made;
    if (c.nodeCount > 0) {
      const int index = static_cast<int>(rocketFirstDraw(c.seed) / 32768.0 * c.nodeCount);
      want = {nodes[index].x, nodes[index].y + 5.0f, nodes[index].z};
    }
    EXPECT_FLOAT_EQ(own.mPosition.x, want.x) << c.seed << " " << c.nodeCount;
    EXPECT_FLOAT_EQ(own.mPosition.y, want.y) << c.seed << " " << c.nodeCount;
    EXPECT_FLOAT_EQ(own.mPosition.z, want.z) << c.seed << " " << c.nodeCount;
  }
}

TEST(RocketManager, BossTraceSamplesAtMostTwentyWaitingRocketsWithTheFrame) {
  struct Case {
    bool traced;
    int waiting;
  } cases[] = {{true, 24}, {true, 20}, {true, 3}, {false, 5}};
  for (const Case& c : cases) {
    if (c.traced) {
      setenv("KVR_PORT_BOSSTRACE", "1", 1);
    } else {
      unsetenv("KVR_PORT_BOSSTRACE");
    }
    port::boss::reset();
    {
      RocketStage st;
      ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
      std::vector<Rocket*> rockets;
      // A dead one and a held one first: neither is sampled.
      Rocket& dead = st.rocket({-2500.0f, 300.0f, -2500.0f});
      Rocket& held = st.held({-2000.0f, 900.0f, 2000.0f});
      rocketUntouched(held);
      for (int i = 0; i < c.waiting; ++i)
        rockets.push_back(&st.rocket({-2400.0f + 100.0f * i, 200.0f + i, 1000.0f - 10.0f * i}));
      dead.mLiveFlag |= TLiveActor::LIVE_DEAD;
      port::set_frame_count_for_test(4711);
      st.frame();
      const port::BossRocketTrace& t = port::boss_rocket_trace;
      if (!c.traced) {
        EXPECT_EQ(t.count, 0);
        EXPECT_EQ(t.sampleFrame, 0u) << "no sample unless traced";
        continue;
      }
      const int want = std::min(c.waiting, 20);
      EXPECT_EQ(t.count, want) << c.waiting;
      EXPECT_EQ(t.sampleFrame, 4711u);
      EXPECT_TRUE(t.rocketOnNozzle);
      for (int i = 0; i < want; ++i) {
        EXPECT_EQ(t.positions[i][0], rockets[i]->mPosition.x) << i;
        EXPECT_EQ(t.positions[i][1], rockets[i]->mPosition.y) << i;
        EXPECT_EQ(t.positions[i][2], rockets[i]->mPosition.z) << i;
      }
      // Fired, the nozzle is free and the sample says so the next frame.
      st.fire();
      port::set_frame_count_for_test(4712);
      st.frame();
      EXPECT_FALSE(t.rocketOnNozzle);
      EXPECT_EQ(t.sampleFrame, 4712u);
      // The dead one is back (after the sample) and is sampled from the next frame on.
      EXPECT_TRUE(alive(dead));
      st.frame();
      EXPECT_EQ(t.count, std::min(c.waiting + 1, 20));
    }
  }
  unsetenv("KVR_PORT_BOSSTRACE");
  port::boss::reset();
  port::set_frame_count_for_test(0);
}

TEST(Rocket, FactoryMakesTheRealClassesAndTheStandInsAreGone) {
  for (const char* key : {"RocketManager", "Rocket"}) {
    EXPECT_TRUE(categoryClassLanded(key)) << key;
    std::unique_ptr<TNameRef> made(makeLandedClass(key, "made"));
    ASSERT_NE(made, nullptr) << key;
    EXPECT_EQ(dynamic_cast<TStandInMark*>(made.get()), nullptr) << key;
  }
  std::unique_ptr<TNameRef> m(makeLandedClass("RocketManager", "m"));
  EXPECT_NE(dynamic_cast<RocketManager*>(m.get()), nullptr);
  std::unique_ptr<TNameRef> r(makeLandedClass("Rocket", "r"));
  auto* rocket = dynamic_cast<Rocket*>(r.get());
  ASSERT_NE(rocket, nullptr);
  EXPECT_EQ(rocket->mAttached, 0);
  EXPECT_EQ(rocket->mHasHome, 0);
}

}  // namespace
