// The ride creature's tongue: the shot and its limits, walls, homing on a refusing target, the
// catch, shrinking and swallowing, the regional kinds, a catch that dies, the two models, and the
// waiting creature driving its tongue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Player/Tarbo.h"
#include "Player/TarboTongue.h"
#include "Strategic/AnmModel.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/screenfx/Mirror.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DShape.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGViewObj.h"
#include "port/game_rand.h"
#include "port/region.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Player/collision_map.h"
#include "tests/src/Player/player_sounds.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/game_disc/hero_archive.h"

namespace {

KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;

// The release behaviour for one test: set from the variable, forgotten again at the end.
struct Behaviour {
  explicit Behaviour(const char* name) {
    setenv("KVR_PORT_BEHAVIOUR", name, 1);
    port::reset_region_for_test();
    ::testing::internal::CaptureStderr();
    value = port::game_behaviour();  // says where it came from
    ::testing::internal::GetCapturedStderr();
  }
  ~Behaviour() {
    unsetenv("KVR_PORT_BEHAVIOUR");
    port::reset_region_for_test();
  }
  std::int32_t value;
};

// An actor the tongue may meet: its kind, whether it lets itself be eaten, the messages it got.
template <class Base>
struct Bite : Base {
  Bite(std::uint32_t kind, bool accepts, Vec at) : Base("bite"), accepts(accepts) {
    this->mActorKind = kind;
    this->mAttackHeight = 40.0f;
    this->mPosition = at;
  }
  bool receiveMessage(HitActor*, std::uint32_t message) override {
    messages.push_back(message);
    return message == TTarboTongue::kMsgAskEat ? accepts : true;
  }
  bool accepts;
  std::vector<std::uint32_t> messages;
};
using Morsel = Bite<HitActor>;
using LiveMorsel = Bite<TLiveActor>;

// A tongue without a disc: no models (their reports kept in `log`).
struct Tongue {
  Tongue() {
    if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
    ::testing::internal::CaptureStdout();
    tongue = std::make_unique<TTarboTongue>(nullptr);
    log = ::testing::internal::GetCapturedStdout();
  }
  TTarboTongue& operator*() { return *tongue; }
  TTarboTongue* operator->() { return tongue.get(); }
  std::unique_ptr<TTarboTongue> tongue;
  std::string log;
};

// Moves until the state is `state`; the number of moves (0: not within `limit`).
int movesUntil(TTarboTongue& t, std::int16_t state, int limit = 200) {
  for (int i = 1; i <= limit; ++i) {
    t.move();
    if (t.mState == state) return i;
  }
  return 0;
}

void expectNear(const Vec& v, float x, float y, float z, const std::string& what) {
  EXPECT_NEAR(v.x, x, 1e-3f) << what;
  EXPECT_NEAR(v.y, y, 1e-3f) << what;
  EXPECT_NEAR(v.z, z, 1e-3f) << what;
}

TEST(TarboTongue, AShotStartsOnlyWhenIdleWithItsSpeedAndLimitedRise) {
  struct Case {
    Vec direction, creature;
    Vec velocity;
  } cases[] = {
      {{0, 0, 1}, {0, 0, 0}, {0, 0, 10}},
      {{1, 0, 0}, {4, 0, -6}, {12, 0, -3}},
      // An upward 70 (and a downward 70) is limited to 50.
      {{0, 1, 0}, {0, 120, 0}, {0, 50, 0}},
      {{0, -1, 0}, {0, -120, 0}, {0, -50, 0}},
      {{0, 0.6f, 0.8f}, {0, 80, 0}, {0, 46, 8}},
  };
  for (const Case& c : cases) {
    Tongue t;
    t->shoot({1, 300, 2}, c.direction, c.creature);
    EXPECT_EQ(t->mState, TTarboTongue::kStateShooting);
    expectNear(t->mVelocity, c.velocity.x, c.velocity.y, c.velocity.z, "velocity");
    expectNear(t->mTip, 1, 300, 2, "tip at the origin");
    expectNear(t->mMouth, 1, 300, 2, "mouth");
    expectNear(t->mPosition, 1, 50, 2, "the actor half its height below");
    // A second shot while one is out changes nothing.
    t->shoot({9, 9, 9}, {0, 0, -1}, {0, 0, 0});
    expectNear(t->mTip, 1, 300, 2, "second shot");
    expectNear(t->mVelocity, c.velocity.x, c.velocity.y, c.velocity.z, "second shot");
  }
}

// Walls from the map's wall check and a tip behind the mouth end the shot; the first move that
// finds them pulls back. The shot goes along +z from (0, 100, 0) at 10 a frame.
TEST(TarboTongue, AWallOrATipBehindTheMouthPullsBack) {
  struct Case {
    const char* what;
    float wallZ;  // 0: no wall
    float creatureZ;
    int pullFrame;
  } cases[] = {
      {"a wall 30 ahead", 30.0f, 0.0f, 1},
      {"a wall 205 ahead: the tip at 160 is within 50", 205.0f, 0.0f, 17},
      {"backwards: the tip behind the mouth on the second check", 0.0f, -40.0f, 2},
      {"nothing in the way: the 60 frames", 0.0f, 0.0f, 60},
  };
  for (const Case& c : cases) {
    CollisionMap map(
        [&](fx::ColFile& f) {
          fx::col_add_floor(f, 0, -3000, -3000, 3000, 3000, -1000.0f);
          if (c.wallZ != 0.0f) fx::col_add_wall_z(f, 0, -1000, 1000, c.wallZ, -500, 800, false);
        },
        "tongue.col");
    Tongue t;
    t->shoot({0, 100, 0}, {0, 0, 1}, {0, 0, c.creatureZ});
    EXPECT_EQ(movesUntil(*t, TTarboTongue::kStatePulling), c.pullFrame) << c.what;
    // It comes back empty and ends idle at the mouth.
    EXPECT_GT(movesUntil(*t, TTarboTongue::kStateIdle), 0) << c.what;
    expectNear(t->mTip, 0, 100, 0, c.what);
    EXPECT_EQ(t->mCaughtKind, 0u) << c.what;
  }
}

TEST(TarboTongue, TheTipKeepsFiftyOffTheGroundAndTheRoof) {
  struct Case {
    float startY, y;
  } cases[] = {{20.0f, 50.0f}, {150.0f, 150.0f}, {280.0f, 250.0f}};
  for (const Case& c : cases) {
    CollisionMap map(
        [](fx::ColFile& f) {
          fx::col_add_floor(f, 0, -3000, -3000, 3000, 3000, 0.0f);
          fx::col_add_ceiling(f, 0, -3000, -3000, 3000, 3000, 300.0f);
        },
        "tunnel.col");
    Tongue t;
    t->shoot({0, c.startY, 0}, {0, 0, 1}, {0, 0, 0});
    t->move();
    ASSERT_EQ(t->mState, TTarboTongue::kStateShooting) << c.startY;
    expectNear(t->mTip, 0, c.y, 10, "after one move from " + std::to_string(c.startY));
  }
}

// A target 600 ahead: the tip closes 5% of the gap a frame and is within 200 from move 22 on
// (600 x 0.95^22 = 194.1). A refusing one is asked every frame until the 60 frames are over.
TEST(TarboTongue, ARefusingTargetIsHomedOnForSixtyFramesThenTheTongueComesBackEmpty) {
  struct Case {
    std::uint32_t kind;
  } cases[] = {{0x40000390}, {0x10000001}, {0x20000002}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Tongue t;
    Morsel target(c.kind, false, {0, -20, 600});
    t->addHit(&target);
    t->shoot({0, 0, 0}, {0, 0, 1}, {0, 0, 0});
    float gap = 600.0f;
    for (int frame = 1; frame < 60; ++frame) {
      t->move();
      gap *= 0.95f;
      ASSERT_EQ(t->mState, TTarboTongue::kStateShooting) << frame;
      EXPECT_NEAR(t->mTip.z, 600.0f - gap, 0.05f) << frame;
      EXPECT_NEAR(t->mVelocity.z, gap / 0.95f * 0.05f, 0.01f) << frame;
      EXPECT_EQ(target.messages.size(), frame < 22 ? 0u : static_cast<std::size_t>(frame - 21)) << frame;
    }
    t->move();
    EXPECT_EQ(t->mState, TTarboTongue::kStatePulling);
    EXPECT_EQ(t->mCaught, nullptr);
    EXPECT_GT(movesUntil(*t, TTarboTongue::kStateIdle), 0);
    EXPECT_EQ(t->mCaughtKind, 0u);
    EXPECT_EQ(target.messages, std::vector<std::uint32_t>(38, TTarboTongue::kMsgAskEat));
    EXPECT_EQ(target.mScale.x, 1.0f);
  }
}

// A target that accepts: caught on move 22 (with the catch sound at the tip), held 11 frames,
// pulled back at 0.7 a frame, shrinking by 0.8 each frame inside 580, swallowed inside 80.
TEST(TarboTongue, ACatchIsHeldPulledInShrunkAndSwallowedWithItsKind) {
  player_sounds::Reset();
  Tongue t;
  Morsel target(0x40000393, true, {0, -20, 600});
  t->addHit(&target);
  t->shoot({0, 0, 0}, {0, 0, 1}, {0, 0, 0});
  EXPECT_EQ(movesUntil(*t, TTarboTongue::kStateHolding), 22);
  EXPECT_EQ(t->mCaught, &target);
  EXPECT_EQ(player_sounds::Sounds(TTarboTongue::kCatchSound), 1u);
  const Vec caughtAt = t->mTip;
  EXPECT_EQ(movesUntil(*t, TTarboTongue::kStatePulling), 11);
  expectNear(t->mTip, caughtAt.x, caughtAt.y, caughtAt.z, "held in place");
  // r before each pull: 405.9, 284.1, 198.9, 139.2, 97.5 (pulled), 68.2 (swallowed): six shrinks.
  float r = caughtAt.z;
  int shrinks = 0;
  while (t->mState == TTarboTongue::kStatePulling) {
    ASSERT_EQ(target.messages, std::vector<std::uint32_t>{TTarboTongue::kMsgAskEat}) << r;
    t->move();
    shrinks += r < 580.0f ? 1 : 0;
    EXPECT_NEAR(target.mScale.x, std::pow(0.8f, static_cast<float>(shrinks)), 1e-5f) << r;
    if (r >= 80.0f) {
      EXPECT_NEAR(t->mTip.z, r * 0.7f, 0.01f);
    }
    r *= 0.7f;
    ASSERT_LT(shrinks, 10);
  }
  EXPECT_EQ(shrinks, 6);
  EXPECT_EQ(t->mState, TTarboTongue::kStateIdle);
  EXPECT_EQ(t->mCaughtKind, 0x40000393u);
  EXPECT_EQ(t->mCaught, nullptr);
  expectNear(t->mTip, 0, 0, 0, "back at the mouth");
  EXPECT_EQ(target.messages, (std::vector<std::uint32_t>{4, 8, 11}));
  // Nothing more reaches it.
  t->move();
  EXPECT_EQ(target.messages.size(), 3u);
}

// One pulling move with a catch r from the mouth.
TEST(TarboTongue, APulledCatchShrinksInside580AndIsSwallowedInside80) {
  struct Case {
    float r;
    Vec scale, after;
    bool swallowed;
  } cases[] = {
      {600.0f, {1, 1, 1}, {1, 1, 1}, false},
      {580.0f, {1, 1, 1}, {1, 1, 1}, false},
      {579.0f, {1, 2, 3}, {0.8f, 1.6f, 2.4f}, false},
      {80.0f, {1, 1, 1}, {0.8f, 0.8f, 0.8f}, false},
      {79.0f, {1, 1, 1}, {0.8f, 0.8f, 0.8f}, true},
      {300.0f, {0.02f, 2, 3}, {0.016f, 1.6f, 2.4f}, false},
      // x would fall below 0.01: all three become 0.01.
      {300.0f, {0.012f, 2, 3}, {0.01f, 0.01f, 0.01f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    Tongue t;
    Morsel target(0x20000001, true, {0, 0, c.r});
    target.mScale = c.scale;
    t->mMouth = {0, 0, 0};
    t->mDirection = {0, 0, 1};
    t->mTip = {0, 0, c.r};
    t->mState = TTarboTongue::kStatePulling;
    t->mCaught = &target;
    t->move();
    expectNear(target.mScale, c.after.x, c.after.y, c.after.z, "scale");
    EXPECT_EQ(t->mState, c.swallowed ? TTarboTongue::kStateIdle : TTarboTongue::kStatePulling);
    EXPECT_EQ(t->mCaughtKind, c.swallowed ? 0x20000001u : 0u);
    EXPECT_EQ(target.messages, c.swallowed ? (std::vector<std::uint32_t>{8, 11}) : std::vector<std::uint32_t>{});
    EXPECT_NEAR(t->mTip.z, c.swallowed ? 0.0f : c.r * 0.7f, 0.01f);
  }
}

// What the tongue may eat, by kind, mode and release.
TEST(TarboTongue, EdibleKindsByModeAndRelease) {
  struct Case {
    std::uint32_t kind;
    bool eatMode;
    bool us, japan;  // found under the US and under the Japanese behaviour
  } cases[] = {
      {0x40000390, false, true, true},  {0x40000396, false, true, true},  {0x40000397, true, false, false},
      {0x4000038F, true, false, false}, {0x20000001, true, true, true},   {0x20000001, false, false, false},
      {0x20000002, true, true, true},   {0x20000003, true, false, false}, {0x4000005A, true, true, true},
      {0x4000005A, false, false, false}, {0x10000001, true, true, true},  {0x10000001, false, false, false},
      {0x10000025, true, true, true},
  };
  for (const char* release : {"us", "eu", "jp"}) {
    Behaviour b(release);
    const bool japan = b.value == port::kBehaviourJapan;
    for (const Case& c : cases) {
      Tongue t;
      Morsel target(c.kind, true, {0, -20, 300});
      t->mDirection = {0, 0, 1};
      t->addHit(&target);
      EXPECT_EQ(t->findTarget(c.eatMode, false) == &target, japan ? c.japan : c.us)
          << release << std::hex << " kind 0x" << c.kind << " eat " << c.eatMode;
      EXPECT_EQ(t->mState, TTarboTongue::kStateIdle);
    }
  }
}

// Under the Japanese behaviour a touch of kind 0x4000000A or 0x10000024 calls the shot off, even
// beside a fruit; under the others neither kind is eaten and the shot goes on.
TEST(TarboTongue, TheJapaneseReleaseCancelsOnItsRefusedKinds) {
  struct Case {
    const char* release;
    std::uint32_t kind;
    bool cancels;
  } cases[] = {
      {"jp", 0x4000000A, true},  {"jp", 0x10000024, true},  {"jp", 0x10000023, false},
      {"us", 0x4000000A, false}, {"us", 0x10000024, false}, {"eu", 0x4000000A, false},
      {"eu", 0x10000024, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.release) + " " + std::to_string(c.kind));
    Behaviour b(c.release);
    Tongue t;
    Morsel fruit(0x40000391, true, {0, -20, 900});
    Morsel other(c.kind, true, {0, -20, 300});
    t->shoot({0, 0, 0}, {0, 0, 1}, {0, 0, 0});
    t->addHit(&fruit);
    t->addHit(&other);
    t->move();
    EXPECT_EQ(t->mState, c.cancels ? TTarboTongue::kStatePulling : TTarboTongue::kStateShooting);
    // The pulled-back tip never went out; a shot that goes on homes on the nearest edible one.
    const float homing = c.kind == 0x10000023 ? 15.0f : 45.0f;
    EXPECT_NEAR(t->mTip.z, c.cancels ? 10.0f : homing, 0.01f);
    if (c.cancels) {
      EXPECT_EQ(movesUntil(*t, TTarboTongue::kStateIdle), 1);
    }
    EXPECT_EQ(other.messages.size() + fruit.messages.size(), 0u);
  }
}

TEST(TarboTongue, TheNearestEdibleActorInFrontUnder10000IsTheTarget) {
  struct Case {
    const char* what;
    std::vector<Vec> at;  // actors' centres from the tip at the origin, looking along +z
    bool frontOnly;
    int found;  // index, -1 none
  } cases[] = {
      {"nearest of two", {{0, 0, 500}, {0, 0, 300}}, true, 1},
      {"45 degrees off is in front", {{300, 0, 300}}, true, 0},
      {"61 degrees off is not", {{874.6197f, 0, 484.8096f}}, true, -1},
      {"61 degrees off without the front rule", {{874.6197f, 0, 484.8096f}}, false, 0},
      {"behind", {{0, 0, -100}, {0, 0, 900}}, true, 1},
      {"behind without the front rule", {{0, 0, -100}, {0, 0, 900}}, false, 0},
      {"on the tip is skipped", {{0, 0, 0.001f}, {0, 0, 700}}, false, 1},
      {"10000 away is too far", {{0, 0, 10000}}, true, -1},
      {"9999 away is not", {{0, 0, 9999}}, true, 0},
  };
  Behaviour b("us");
  for (const Case& c : cases) {
    Tongue t;
    t->mDirection = {0, 0, 1};
    std::vector<std::unique_ptr<Morsel>> actors;
    for (const Vec& v : c.at) {
      actors.push_back(std::make_unique<Morsel>(0x40000390, true, Vec{v.x, v.y - 20.0f, v.z}));
      t->addHit(actors.back().get());
    }
    HitActor* found = t->findTarget(true, c.frontOnly);
    EXPECT_EQ(found, c.found < 0 ? nullptr : actors[static_cast<std::size_t>(c.found)].get()) << c.what;
  }
}

// A catch that dies (or goes) while held or pulled in is forgotten: never messaged again, no kind
// reported, no more shrinking; a dead actor is not a target at all.
TEST(TarboTongue, ACatchThatDiesOnTheWayIsForgotten) {
  struct Case {
    const char* what;
    std::int16_t at;  // the state in which it dies
    bool destroyed;
  } cases[] = {
      {"dies while held", TTarboTongue::kStateHolding, false},
      {"dies while pulled in", TTarboTongue::kStatePulling, false},
      {"destroyed while held", TTarboTongue::kStateHolding, true},
      {"destroyed while pulled in", TTarboTongue::kStatePulling, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tongue t;
    auto target = std::make_unique<LiveMorsel>(0x10000001, true, Vec{0, -20, 600});
    t->addHit(target.get());
    t->shoot({0, 0, 0}, {0, 0, 1}, {0, 0, 0});
    ASSERT_GT(movesUntil(*t, c.at), 0);
    if (c.at == TTarboTongue::kStatePulling) t->move();  // one shrink first
    const float scale = target->mScale.x;
    ASSERT_EQ(t->mCaught, target.get());
    if (c.destroyed) {
      target.reset();
      t->mHitCount = 0;
    } else {
      target->mLiveFlag |= TLiveActor::LIVE_DEAD;
    }
    EXPECT_EQ(t->mCaught, c.destroyed ? nullptr : target.get()) << "a destroyed one at once";
    EXPECT_GT(movesUntil(*t, TTarboTongue::kStateIdle), 0);
    EXPECT_EQ(t->mCaught, nullptr);
    EXPECT_EQ(t->mCaughtKind, 0u);
    if (target != nullptr) {
      EXPECT_EQ(target->messages, std::vector<std::uint32_t>{TTarboTongue::kMsgAskEat});
      EXPECT_EQ(target->mScale.x, scale);
    }
  }
  Tongue t;
  LiveMorsel dead(0x10000001, true, {0, -20, 300});
  dead.mLiveFlag |= TLiveActor::LIVE_DEAD;
  t->mDirection = {0, 0, 1};
  t->addHit(&dead);
  EXPECT_EQ(t->findTarget(true, true), nullptr);
}

// The get-off calls the tongue back at once: its catch is let go and never reached again, and the
// next shot homes on and catches as any other.
TEST(TarboTongue, ACancelledShotLetsItsCatchGo) {
  for (const std::int16_t at : {TTarboTongue::kStateHolding, TTarboTongue::kStatePulling}) {
    SCOPED_TRACE(at);
    Tongue t;
    Morsel first(0x40000390, true, {0, -20, 600});
    t->addHit(&first);
    t->shoot({0, 0, 0}, {0, 0, 1}, {0, 0, 0});
    ASSERT_GT(movesUntil(*t, at), 0);
    t->cancel();
    EXPECT_EQ(t->mState, TTarboTongue::kStateIdle);
    EXPECT_EQ(t->mCaught, nullptr);
    expectNear(t->mTip, 0, 0, 0, "at the mouth");
    EXPECT_EQ(first.messages, (std::vector<std::uint32_t>{4, 8}));
    Morsel second(0x40000391, true, {0, -20, 400});
    t->mHitCount = 0;
    t->addHit(&second);
    t->shoot({0, 0, 0}, {0, 0, 1}, {0, 0, 0});
    EXPECT_GT(movesUntil(*t, TTarboTongue::kStateHolding), 0);
    EXPECT_EQ(t->mCaught, &second);
    EXPECT_GT(movesUntil(*t, TTarboTongue::kStateIdle), 0);
    EXPECT_EQ(t->mCaughtKind, 0x40000391u);
    EXPECT_EQ(first.messages.size(), 2u);
    EXPECT_EQ(first.mScale.x, 1.0f) << "never shrunk by the next pull-back";
  }
}

// The tongue draws no random numbers, whatever it does.
TEST(TarboTongue, AWholeShotDrawsNoRandomNumber) {
  port::game_srand(777);
  const std::uint32_t before = port::game_rand_state();
  Tongue t;
  Morsel target(0x40000394, true, {0, -20, 400});
  t->addHit(&target);
  t->shoot({0, 0, 0}, {0, 0, 1}, {0, 0, 0});
  EXPECT_GT(movesUntil(*t, TTarboTongue::kStateHolding), 0);
  EXPECT_GT(movesUntil(*t, TTarboTongue::kStateIdle), 0);
  EXPECT_EQ(t->mCaughtKind, 0x40000394u);
  EXPECT_EQ(t->findTarget(false, false), &target);
  EXPECT_EQ(port::game_rand_state(), before);
}

TEST(TarboTongue, MissingModelsAreReportedOnceAndTheTongueStillCatches) {
  Tongue t;
  EXPECT_EQ(t->mTongueModel, nullptr);
  EXPECT_EQ(t->mTipModel, nullptr);
  EXPECT_EQ(t->getRootMtx(), nullptr);
  for (const char* file : {TTarboTongue::kTonguePath, TTarboTongue::kTipPath}) {
    const std::size_t at = t.log.find(file);
    EXPECT_NE(at, std::string::npos) << t.log;
    EXPECT_EQ(t.log.find(file, at + 1), std::string::npos) << t.log;
  }
  Morsel target(0x40000392, true, {0, -20, 300});
  t->addHit(&target);
  Mtx mouth = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}};  // first column +z
  ::testing::internal::CaptureStdout();
  t->placeModels(mouth);
  t->shoot({0, 0, 0}, {0, 0, 1}, {0, 0, 0});
  for (int i = 0; i < 100 && (i == 0 || t->mState != TTarboTongue::kStateIdle); ++i) {
    t->placeModels(mouth);
    t->move();
    t->viewCalc();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "nothing more is reported";
  EXPECT_EQ(t->mCaughtKind, 0x40000392u);
}

// The tongue and tip models from the hero archive, with the scene groups they join.
struct ModelledTongue : z3dtest::Z3DTest {
  void SetUp() override {
    z3dtest::Z3DTest::SetUp();
    if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
    old = TNameRefFactory::instance();
    TNameRefFactory::setInstance(&factory);
    root.append(&mirrorScene);
    root.append(&enemies);
    factory.mRoot = &root;
    fx::HeroFiles files;
    for (auto& file : fx::hero_files())
      if (file.first.rfind("bmd/tarbo_tongue", 0) == 0) files.push_back(std::move(file));
    EXPECT_EQ(files.size(), 2u);
    hero = std::make_unique<Mounted>(fx::hero_archive(files));
    ASSERT_TRUE(hero->ok());
    ::testing::internal::CaptureStdout();
    tongue = std::make_unique<TTarboTongue>(nullptr);
    log = ::testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    tongue.reset();
    hero.reset();
    TNameRefFactory::setInstance(old);
    z3dtest::Z3DTest::TearDown();
  }
  static bool allHidden(const Z3DModelInstance* m, bool hidden) {
    for (std::uint16_t s = 0; s < m->mModel->mShapeCount; ++s)
      if (((m->mModel->mShapes[s]->mFlags & 1u) != 0) != hidden) return false;
    return true;
  }
  TNameRefFactory factory;
  TNameRefFactory* old = nullptr;
  TViewObjPtrListT root{"stage"};
  TViewObjPtrListT mirrorScene{"\x8b\xbe\x83\x56\x81\x5b\x83\x93"};  // 鏡シーン
  TViewObjPtrListT enemies{"\x93\x47\x83\x4F\x83\x8B\x81\x5B\x83\x76"};  // 敵グループ
  std::unique_ptr<Mounted> hero;
  std::unique_ptr<TTarboTongue> tongue;
  std::string log;
};

TEST_F(ModelledTongue, BothModelsStartHiddenAndJoinTheSceneWithTheirDoubles) {
  ASSERT_NE(tongue->mTongueModel, nullptr) << log;
  ASSERT_NE(tongue->mTipModel, nullptr) << log;
  EXPECT_EQ(log, "");
  EXPECT_TRUE(allHidden(tongue->mTongueModel, true));
  EXPECT_TRUE(allHidden(tongue->mTipModel, true));
  EXPECT_STREQ(tongue->mName, "HitActor");
  EXPECT_EQ(tongue->mActorKind, 0x8000083u);
  EXPECT_EQ(tongue->mHitCapacity, 5);
  EXPECT_EQ(tongue->mHitFlags, 0x70000000u);
  EXPECT_EQ(tongue->getRootMtx(), tongue->mTongueModel->mJointMatrices[0]);
  tongue->joinScene();
  std::vector<TNameRef*> members;
  for (auto* n = enemies.mChildren.begin(); n != enemies.mChildren.end(); n = n->mNext)
    members.push_back(static_cast<TNameRef*>(n->mValue));
  EXPECT_EQ(members, std::vector<TNameRef*>{tongue.get()});
  ASSERT_NE(tongue->mTongueMirror, nullptr);
  ASSERT_NE(tongue->mTipMirror, nullptr);
  EXPECT_STREQ(tongue->mTongueMirror->mName, "\x83\x5E\x83\x8B\x83\x7B\x90\xE3" "in\x8B\xBE");
  EXPECT_STREQ(tongue->mTipMirror->mName, "\x83\x5E\x83\x8B\x83\x7B\x90\xE3\x90\xE6" "in\x8B\xBE");
  EXPECT_EQ(tongue->mTongueMirror->mSource, tongue->mTongueModel);
  EXPECT_EQ(tongue->mTipMirror->mSource, tongue->mTipModel);
  EXPECT_EQ(tongue->mTongueMirror->mFlags, 4);
  enemies.mChildren.clear();
}

// Hidden while idle (US and Europe) or while shooting out (Japan); otherwise the chain runs from
// the mouth to 50 above the tip and the tip model faces along its last segment, turned about y.
TEST_F(ModelledTongue, ThePlacedChainAndTipByStateAndRelease) {
  struct Case {
    const char* release;
    std::int16_t state;
    bool shown;
  } cases[] = {
      {"us", 0, false}, {"us", 1, true},  {"us", 2, true}, {"us", 3, true}, {"eu", 0, false},
      {"eu", 1, true},  {"jp", 0, true},  {"jp", 1, false}, {"jp", 2, true}, {"jp", 3, true},
  };
  ASSERT_NE(tongue->mTongueModel, nullptr) << log;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.release) + " state " + std::to_string(c.state));
    Behaviour b(c.release);
    tongue->mState = c.state;
    tongue->mTip = {130, 70, 250};
    // The mouth at (10, 20, 10), its first axis along +z.
    Mtx mouth = {{0, 0, -1, 10}, {0, 1, 0, 20}, {1, 0, 0, 10}};
    MTXMakeIdentity(tongue->mTipModel->mBaseMatrix);
    tongue->placeModels(mouth);
    expectNear(tongue->mMouth, 10, 20, 10, "mouth");
    expectNear(tongue->mDirection, 0, 0, 1, "direction");
    EXPECT_TRUE(allHidden(tongue->mTongueModel, !c.shown));
    EXPECT_TRUE(allHidden(tongue->mTipModel, !c.shown));
    const Mtx& tip = tongue->mTipModel->mBaseMatrix;
    if (!c.shown) {
      EXPECT_EQ(tip[0][3], 0.0f) << "left alone";
      continue;
    }
    // The chain's joints evenly from the mouth to (130, 120, 250).
    const Mtx* joints = tongue->mTongueModel->mJointMatrices;
    const std::uint32_t n = tongue->mTongueModel->mModel->mJointCount;
    ASSERT_EQ(n, static_cast<std::uint32_t>(fx::kTarboTongueJoints));
    for (std::uint32_t j = 0; j < n; ++j) {
      const float f = static_cast<float>(j) / static_cast<float>(n - 1);
      expectNear({joints[j][0][3], joints[j][1][3], joints[j][2][3]}, 10 + 120 * f, 20 + 100 * f, 10 + 240 * f,
                 "joint " + std::to_string(j));
    }
    // Its last segment runs along (120, 100, 240): horizontally (0.4472, 0, 0.8944).
    expectNear({tip[0][3], tip[1][3], tip[2][3]}, 130, 120, 250, "tip place");
    expectNear({tip[0][2], tip[1][2], tip[2][2]}, 0.4472136f, 0, 0.8944272f, "tip z axis");
    expectNear({tip[0][1], tip[1][1], tip[2][1]}, 0, 1, 0, "tip y axis");
    expectNear({tip[0][0], tip[1][0], tip[2][0]}, 0.8944272f, 0, -0.4472136f, "tip x axis");
  }
}

// The creature waiting with its tongue idle, over a floor, with a fruit in the tongue's reach
// when asked for.
struct WaitingCreature {
  std::unique_ptr<Mounted> files = std::make_unique<Mounted>(fx::hero_archive(fx::tarbo_files(), "tarbo"));
  CollisionMap map{[](fx::ColFile& c) { fx::col_add_floor(c, 0, -2000, -2000, 2000, 2000, 0.0f); }, "idle.col"};
  TRuvio p;
  Morsel fruit{0x40000390, true, {0, 0, 300}};
  WaitingCreature() {
    gPlayerCurrent = gPlayer = &p;
    ::testing::internal::CaptureStdout();
    p.initValues();
    p.afterLoad();
    ::testing::internal::GetCapturedStdout();
    refreshPlayerGlobals();
    TTarbo& t = *p.mTarbo;
    t.mState = TTarbo::kStateWaiting;
    t.mLife = TTarbo::kLifeMax;
  }
  ~WaitingCreature() { clearPlayerGlobals(); }
};

// The draws from `from` to `to` of the game's generator (-1: more than 16).
int drawsBetween(std::uint32_t from, std::uint32_t to) {
  for (int n = 0; n <= 16; ++n, from = from * 1103515245u + 12345u)
    if (from == to) return n;
  return -1;
}

// A new idle wait is one draw r: 120 + r x 120 / 32768 frames; counting down and turning to a
// target draw nothing.
TEST(TarboTongue, EachNewIdleWaitDrawsOneRandomNumber) {
  struct Case {
    const char* what;
    std::uint8_t idle;
    std::int16_t wait;
    bool target;
    int draws;
    std::uint8_t idleAfter;
  } cases[] = {
      {"counting down", 0, 5, false, 0, 0},
      {"the wait ends without a target", 0, 1, false, 1, 0},
      {"the wait ends with a target", 0, 1, true, 0, 1},
      {"looking in front, nothing there", 2, 0, false, 1, 0},
      {"the tongue is back", 3, 0, false, 1, 0},
  };
  for (const std::uint32_t seed : {1u, 4242u, 0x7FFF0000u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
      WaitingCreature w;
      TTarbo& t = *w.p.mTarbo;
      ASSERT_NE(t.mTongue, nullptr);
      t.mTongueIdle = c.idle;
      t.mTongueWait = c.wait;
      if (c.target) t.mTongue->addHit(&w.fruit);
      port::game_srand(seed);
      const std::uint32_t before = port::game_rand_state();
      t.movement();
      EXPECT_EQ(drawsBetween(before, port::game_rand_state()), c.draws);
      EXPECT_EQ(t.mTongueIdle, c.idleAfter);
      if (c.draws == 1) {
        const std::uint32_t next = before * 1103515245u + 12345u;
        const int r = static_cast<int>((next >> 16) & 0x7FFF);
        EXPECT_EQ(t.mTongueWait, 120 + r * 120 / 32768) << r;
      } else if (c.idle == 0 && !c.target) {
        EXPECT_EQ(t.mTongueWait, c.wait - 1);
      }
    }
  }
}

class CreatureTongueTest : public z3dtest::Z3DTest {};

// A waiting creature looking in front finds the fruit ahead of its tongue joint, shoots, catches,
// pulls it in and eats it: the fruit is asked, let go and eaten, and the creature takes its juice.
TEST_F(CreatureTongueTest, TheWaitingCreatureShootsCatchesAndEatsAFruitAhead) {
  fx::HeroFiles tongueFiles;
  for (auto& file : fx::hero_files())
    if (file.first.rfind("bmd/tarbo_tongue", 0) == 0) tongueFiles.push_back(std::move(file));
  Mounted hero(fx::hero_archive(tongueFiles));
  WaitingCreature w;
  TTarbo& t = *w.p.mTarbo;
  ASSERT_NE(t.mTongue, nullptr);
  ASSERT_NE(t.mTongue->mTongueModel, nullptr);
  ASSERT_NE(t.mJointTongue, TTarbo::kNoJoint);
  t.calc();
  const Mtx& joint = t.mBody->mModel->mJointMatrices[t.mJointTongue];
  const Vec mouth = {joint[0][3], joint[1][3], joint[2][3]};
  const Vec ahead = {joint[0][0], joint[1][0], joint[2][0]};
  // 300 ahead of the joint, its centre (half of its 40 high) on the line.
  w.fruit.mPosition = {mouth.x + ahead.x * 300.0f, mouth.y + ahead.y * 300.0f - 20.0f, mouth.z + ahead.z * 300.0f};
  t.mTongue->addHit(&w.fruit);
  t.mTongueIdle = 2;
  int frames = 0;
  bool shown = false;
  do {
    t.movement();
    t.calc();
    shown = shown || (t.mTongue->mTongueModel->mModel->mShapes[0]->mFlags & 1u) == 0;
  } while (t.mTongueIdle != 0 && ++frames < 200);
  EXPECT_LT(frames, 200);
  EXPECT_EQ(w.fruit.messages, (std::vector<std::uint32_t>{4, 8, 11}));
  EXPECT_EQ(t.mJuiceType, 3) << "the coconut's juice";
  EXPECT_EQ(t.mTongue->mCaughtKind, 0u) << "eaten and cleared";
  EXPECT_EQ(t.mTongue->mState, TTarboTongue::kStateIdle);
  EXPECT_TRUE(shown) << "the tongue was drawn while out";
}

// The creature going while its tongue is out lets the catch go and calls the tongue back: a fruit
// is never left held by a creature that is gone, nor swallowed from afar when the next one hatches.
TEST_F(CreatureTongueTest, AVanishingCreatureLetsItsCatchGo) {
  struct Case {
    const char* what;
    std::int16_t tongueAt;  // the tongue's state when the creature goes
    bool drowns;
  } cases[] = {
      {"life runs out while shooting", TTarboTongue::kStateShooting, false},
      {"life runs out while holding", TTarboTongue::kStateHolding, false},
      {"life runs out while pulling", TTarboTongue::kStatePulling, false},
      {"drowns while holding", TTarboTongue::kStateHolding, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WaitingCreature w;
    TTarbo& t = *w.p.mTarbo;
    ASSERT_NE(t.mTongue, nullptr);
    ASSERT_NE(t.mJointTongue, TTarbo::kNoJoint);
    t.calc();
    const Mtx& joint = t.mBody->mModel->mJointMatrices[t.mJointTongue];
    const Vec mouth = {joint[0][3], joint[1][3], joint[2][3]};
    const Vec ahead = {joint[0][0], joint[1][0], joint[2][0]};
    // Far enough that the shot's first moves do not reach it.
    w.fruit.mPosition = {mouth.x + ahead.x * 2000.0f, mouth.y + ahead.y * 2000.0f - 20.0f, mouth.z + ahead.z * 2000.0f};
    t.mTongue->addHit(&w.fruit);
    t.mTongueIdle = 2;
    int frames = 0;
    while (t.mTongue->mState != c.tongueAt && ++frames < 300) {
      t.movement();
      t.calc();
    }
    ASSERT_EQ(t.mTongue->mState, c.tongueAt);
    if (c.drowns) w.p.mFlags |= 0x10000;
    ASSERT_TRUE(t.vanish());
    for (frames = 0; t.mState != TTarbo::kStateAbsent && frames < 300; ++frames) {
      t.movement();
      t.calc();
    }
    ASSERT_EQ(t.mState, TTarbo::kStateAbsent);
    EXPECT_EQ(t.mTongue->mState, TTarboTongue::kStateIdle);
    EXPECT_EQ(t.mTongue->mCaught, nullptr);
    EXPECT_EQ(t.mTongue->mCaughtKind, 0u);
    const std::vector<std::uint32_t> expected =
        c.tongueAt == TTarboTongue::kStateShooting ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{4, 8};
    EXPECT_EQ(w.fruit.messages, expected) << "let go, never eaten";
    EXPECT_EQ(t.mJuiceType, 0);
  }
}

}  // namespace
