// The crawling spider in the synthetic box: its manager's fixed hit sizes, the single-precision
// turn counts, random turns about the local up axis, the floor, wall and ceiling probes and their
// blocked frames, the rail's area, contact, sight, its answers to stomps, hits and water, and the
// drop off a ceiling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Enemy/Kumokun.h"
#include "Player/RuvioAccess.h"
#include "StandIn/StandInRegistry.h"
#include "System/NameRefGen.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "System/Application.h"
#include "System/ParamBlock.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DAnimation.h"
#include "port/game_rand.h"
#include "tests/src/Enemy/crawl_box_stage.h"
#include "tests/src/Enemy/enemy_params.h"
#include "tests/src/Enemy/family_stage.h"
#include "tests/src/Enemy/recording_player.h"
#include "tests/src/Enemy/walker_stage.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/rail_file.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures;
using crawl_box::BoxStage;
using family_test::passes;

// The spider's animations in their list's (alphabetical) order, each played once.
constexpr const char* kKumoAnims[] = {"kumo_down1",      "kumo_flying1_loop", "kumo_flyingdown1", "kumo_hit_end",
                                      "kumo_hit_loop",   "kumo_hit_start",    "kumo_run1_end",    "kumo_run1_loop",
                                      "kumo_run1_start", "kumo_turn1_end",    "kumo_turn1_loop",  "kumo_turn1_start",
                                      "kumo_wait1"};
constexpr std::int16_t kKumoAnimFrames = 10;

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> kumoFiles() {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  files.push_back({"kumo_model1.bmd", fx::model::model_file(fx::model::material_row(1))});
  for (const char* anim : kKumoAnims)
    files.push_back({std::string(anim) + ".bck", fx::model::anim_joints({fx::model::JointTracks{}}, kKumoAnimFrames)});
  return files;
}

// The spider's manager over its own folder, the block of no file (the defaults, the hit sizes
// fixed as the manager's load fixes them) and spiders made, initialised and owned here.
class KumoPool {
public:
  KumoPool() : folder("kumotest", kumoFiles()) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    params = std::make_unique<KumokunParams>("/enemy/kumokuntest.prm");
    KumokunManager::fixHitSizes(*params);
    manager.mParams = params.get();
    manager.mCapacity = 8;
    manager.mActors = new TLiveActor*[8]{};
    manager.mCharacter = folder.character();
    manager.afterLoad();
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
  }
  ~KumoPool() {
    for (auto& e : made) e->mManager = nullptr;
    manager.mCount = 0;
    made.clear();
    manager.mParams = nullptr;
  }
  KumoPool(const KumoPool&) = delete;
  KumoPool& operator=(const KumoPool&) = delete;
  // A spider at `at` on the rail `rail` (none: null), initialised in the manager.
  Kumokun& make(const Vec& at, TRailGraph* rail = nullptr) {
    made.push_back(std::make_unique<Kumokun>());
    Kumokun& e = *made.back();
    e.mPosition = at;
    e.mTracer->setGraph(rail);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    e.init(&manager);
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    return e;
  }
  family_test::CharacterFolder folder;
  std::unique_ptr<KumokunParams> params;
  KumokunManager manager;
  std::vector<std::unique_ptr<Kumokun>> made;
};

// The box, a recording player (current) at `playerAt` on no ground, the spiders' pool, the game's
// random numbers seeded.
struct KumoBox {
  explicit KumoBox(const Vec& playerAt = {0.0f, 0.0f, -5000.0f}, const crawl_box::Kinds& kinds = {}) : box(kinds) {
    gPlayerCurrent = gPlayer = &player;
    player.mPosition = playerAt;
    player.mGroundPoly = getNoGroundTriangle();
    refreshPlayerGlobals();
    port::game_srand(1234);
  }
  ~KumoBox() {
    gPlayerCurrent = gPlayer = nullptr;
    refreshPlayerGlobals();
  }
  KumoBox(const KumoBox&) = delete;
  KumoBox& operator=(const KumoBox&) = delete;
  bool ok() const { return box.ok() && pool.folder.ok(); }
  BoxStage box;
  RecordingPlayer player;
  KumoPool pool;
};

// One crawl step with `move` as the frame's walk: the spider's own probes, then the move.
void kumoCrawl(Kumokun& e, const Vec& move) {
  e.mFrameMove = move;
  e.checkGroundCollision();
  e.mPosition.x += e.mFrameMove.x;
  e.mPosition.y += e.mFrameMove.y;
  e.mPosition.z += e.mFrameMove.z;
}

Vec kumoForward(const Kumokun& e) { return quatRotate(e.mOrientation, {0.0f, 0.0f, 1.0f}); }
Vec kumoUp(const Kumokun& e) { return quatRotate(e.mOrientation, {0.0f, 1.0f, 0.0f}); }

// Where a spider of each surface stands in the box, and what it should make of it.
struct KumoSurfaceCase {
  const char* what;
  Vec at;
  Kumokun::Mode mode;
  Vec normal;
};
const KumoSurfaceCase kKumoSurfaces[] = {
    {"floor", {0.0f, 1.0f, 0.0f}, Kumokun::Mode::kFloor, {0.0f, 1.0f, 0.0f}},
    {"wall x = -1000", {-995.0f, 300.0f, 0.0f}, Kumokun::Mode::kWall, {1.0f, 0.0f, 0.0f}},
    {"wall z = 1000", {0.0f, 300.0f, 995.0f}, Kumokun::Mode::kWall, {0.0f, 0.0f, -1.0f}},
    {"ceiling", {0.0f, 570.0f, 0.0f}, Kumokun::Mode::kCeiling, {0.0f, -1.0f, 0.0f}},
};

TEST(KumokunManager, SizesAre60_50_65_70WhateverTheFile) {
  const auto s32 = fx::s32_param;
  struct Case {
    const char* what;
    std::optional<std::vector<std::uint8_t>> prm;
  } cases[] = {
      {"no file (the defaults)", std::nullopt},
      {"a file of other sizes",
       fx::param_file({s32("mSLAttackRadius", 11), s32("mSLAttackHeight", 22), s32("mSLDamageRadius", 33),
                       s32("mSLDamageHeight", 44), fx::f32_param("mTorqueY", 0.5f)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<Mounted> files = enemy_params::MountEnemyParams("kumokun.prm", c.prm);
    fx::EnemyManagerBlockSpec manager;
    manager.type = "KumokunManager";
    manager.name = "spiders";
    manager.capacity = 4;
    fx::EnemyBlockSpec spider;
    spider.type = "Kumokun";
    spider.name = "spider";
    spider.position = {0.0f, 1.0f, 0.0f};
    spider.manager = "spiders";
    spider.carriedItem = fx::kCarriesNothing;
    BoxStage box({}, {{fx::enemy_manager_block(manager), fx::enemy_block(spider)}, {}});
    TParamBlock::unbindArchives();
    ASSERT_TRUE(box.ok()) << box.s.stage.mReport;
    auto* spiders = box.s.stage.find<KumokunManager>("spiders");
    auto* e = box.s.stage.find<Kumokun>("spider");
    ASSERT_NE(spiders, nullptr) << box.s.stage.mReport;
    ASSERT_NE(e, nullptr) << box.s.stage.mReport;
    const auto* p = static_cast<const KumokunParams*>(spiders->mParams);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->mTorqueY.get(), c.prm.has_value() ? 0.5f : 0.01f) << "the file was read";
    EXPECT_EQ(p->mSLAttackRadius.get(), 60);
    EXPECT_EQ(p->mSLAttackHeight.get(), 50);
    EXPECT_EQ(p->mSLDamageRadius.get(), 65);
    EXPECT_EQ(p->mSLDamageHeight.get(), 70);
    EXPECT_TRUE(family_test::alive(*e)) << "a placed spider is in play";
    e->control();
    EXPECT_EQ(e->mBodyScale, 1.0f);
    EXPECT_EQ(e->mAttackRadius, 60.0f);
    EXPECT_EQ(e->mAttackHeight, 50.0f);
    EXPECT_EQ(e->mDamageRadius, 65.0f);
    EXPECT_EQ(e->mDamageHeight, 70.0f);
    EXPECT_EQ(e->mActorKind, Kumokun::kActorKind);
    EXPECT_EQ(e->mode(), Kumokun::Mode::kFloor);
  }
}

// The manager's spares wait dead until something brings them into play; placed spiders (the
// factory's) start alive.
TEST(KumokunManager, SparesWaitDeadPlacedOnesStartAlive) {
  KumoBox k;
  ASSERT_TRUE(k.ok()) << k.box.s.stage.mReport;
  std::unique_ptr<TGenericEnemy> spare(k.pool.manager.createEnemy());
  ASSERT_NE(dynamic_cast<Kumokun*>(spare.get()), nullptr);
  EXPECT_FALSE(family_test::alive(*spare));
  std::unique_ptr<TNameRef> placed(makeLandedClass("Kumokun", "placed"));
  const auto* e = dynamic_cast<const Kumokun*>(placed.get());
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(family_test::alive(*e));
}

TEST(Kumokun, FactoryMakesTheRealClassesNoLongerStandIns) {
  for (const char* key : {"KumokunManager", "Kumokun"}) {
    EXPECT_TRUE(categoryClassLanded(key)) << key;
    std::unique_ptr<TNameRef> made(makeLandedClass(key, "made"));
    ASSERT_NE(made, nullptr) << key;
    EXPECT_EQ(dynamic_cast<TStandInMark*>(made.get()), nullptr) << key;
  }
  std::unique_ptr<TNameRef> spider(makeLandedClass("Kumokun", "made"));
  EXPECT_NE(dynamic_cast<Kumokun*>(spider.get()), nullptr);
}

// The turn's progress is a single-precision sum: 0.01 a frame reaches 1 on the 101st frame (a
// double sum of 0.01 would on the 100th), three times that on the 34th. The other rows are
// torques whose float sum and double sum of the same float step end on different frames
// (0.04: 25 against 26, 0.025: 41 against 40, 1/60: 61 against 60, 0.001: 1001 against 1000).
TEST(Kumokun, TurnEndsOnTheFrameItsSinglePrecisionSumReachesOne) {
  struct Case {
    float torque;
    std::uint8_t attack;
    int frames;
  } cases[] = {
      {0.01f, 0, 101}, {0.01f, 1, 34}, {0.04f, 0, 25}, {0.025f, 0, 41}, {1.0f / 60.0f, 0, 61}, {0.001f, 0, 1001},
  };
  KumoBox k;
  ASSERT_TRUE(k.ok()) << k.box.s.stage.mReport;
  Kumokun& e = k.pool.make({0.0f, 1.0f, 0.0f});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "torque " << c.torque << " attack " << int(c.attack));
    k.pool.params->mTorqueY.set(c.torque);
    e.startTurn();
    e.mAttackMode = c.attack;
    const Quaternion target = e.mTurnTo;
    int frames = 0;
    bool done = false;
    while (!done && frames < 5000) {
      done = e.updateTurn();
      ++frames;
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(e.mTurnProgress, 1.0f);
    const float d = std::fabs(e.mOrientation.x * target.x + e.mOrientation.y * target.y + e.mOrientation.z * target.z +
                              e.mOrientation.w * target.w);
    EXPECT_NEAR(d, 1.0f, 1e-5f) << "the turn ends at its target";
    EXPECT_TRUE(e.updateTurn()) << "a finished turn stays finished";
  }
}

// In the turn nerve: unseen, the march turn's progress reaches 1 on the nerve's 101st frame; with
// the player on its floor in sight, the turn toward him is an attack turn and does on its 34th.
TEST(Kumokun, TurnNerveFramesInMarchAndAttackMode) {
  struct Case {
    const char* what;
    bool seen;
    int frames;
  } cases[] = {{"player unseen", false, 101}, {"player seen on the floor", true, 34}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KumoBox k({400.0f, 1.0f, 300.0f});
    ASSERT_TRUE(k.ok()) << k.box.s.stage.mReport;
    if (c.seen) k.player.mGroundPoly = BoxStage::floorAt(400.0f, 300.0f);
    Kumokun& e = k.pool.make({0.0f, 1.0f, 0.0f});
    int frames = 0;
    while (e.mTurnProgress < 1.0f && frames < 500) {
      passes(e, 1);
      ++frames;
      ASSERT_EQ(family_test::ranLast(e), KumokunNerveTurn::get()) << "frame " << frames;
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(e.mAttackMode, c.seen ? 1 : 0);
    if (c.seen) {
      const Vec toPlayer = vec3NormalisedOrZero({400.0f, 0.0f, 300.0f});
      EXPECT_GT(vec3Dot(kumoForward(e), toPlayer), 0.999f) << "it turned to face him";
    }
    // The turn hands over to the run once its animations are through.
    const int runAt = [&] {
      for (int i = 1; i <= 100; ++i) {
        passes(e, 1);
        if (family_test::ranLast(e) == KumokunNerveRunStart::get()) return i;
      }
      return -1;
    }();
    EXPECT_GT(runAt, 0);
  }
}

TEST(Kumokun, RandomTurnsAreNinetyToTwoSeventyDegreesAboutLocalUp) {
  KumoBox k;
  ASSERT_TRUE(k.ok()) << k.box.s.stage.mReport;
  for (const KumoSurfaceCase& s : kKumoSurfaces) {
    SCOPED_TRACE(s.what);
    Kumokun& e = k.pool.make(s.at);
    float least = 360.0f, most = 0.0f;
    for (int i = 0; i < 200; ++i) {
      const Vec up = kumoUp(e);
      e.startTurn();
      ASSERT_EQ(e.mAttackMode, 0);
      const Quaternion from = e.mTurnFrom;
      const Quaternion r = quatMul({-from.x, -from.y, -from.z, from.w}, e.mTurnTo);
      EXPECT_NEAR(r.x, 0.0f, 1e-5f);
      EXPECT_NEAR(r.z, 0.0f, 1e-5f);
      const float degrees = 2.0f * std::atan2(std::fabs(r.y), r.w) * 180.0f / 3.1415927f;
      least = std::fmin(least, degrees);
      most = std::fmax(most, degrees);
      e.mOrientation = e.mTurnTo;
      const Vec upAfter = kumoUp(e);
      EXPECT_GT(vec3Dot(up, upAfter), 0.9999f) << "its up axis stays the surface's";
    }
    EXPECT_GE(least, 90.0f - 1e-3f);
    EXPECT_LE(most, 270.0f + 1e-3f);
    EXPECT_LT(least, 100.0f) << "the draws spread over the range";
    EXPECT_GT(most, 260.0f);
  }
}

// Attached at its place: the surface's mode and triangle, up along its normal; crawling forward
// it stays on the surface (a floor at 1, a wall's plane, a ceiling at 600 - 1 - 37.5) and moves
// two units a frame at speed 1 (both probes' moves).
TEST(Kumokun, CrawlsOnFloorWallAndCeilingOfTheBox) {
  KumoBox k;
  ASSERT_TRUE(k.ok()) << k.box.s.stage.mReport;
  for (const KumoSurfaceCase& s : kKumoSurfaces) {
    SCOPED_TRACE(s.what);
    Kumokun& e = k.pool.make(s.at);
    EXPECT_EQ(e.mode(), s.mode);
    ASSERT_NE(e.mSurface, nullptr);
    const Vec n = e.surfaceNormal();
    EXPECT_NEAR(vec3Dot(n, s.normal), 1.0f, 1e-5f);
    EXPECT_NEAR(vec3Dot(kumoUp(e), s.normal), 1.0f, 1e-5f) << "local up points away from the surface";
    const Vec forward = kumoForward(e);
    EXPECT_NEAR(vec3Dot(forward, s.normal), 0.0f, 1e-5f) << "forward lies in the surface";
    kumoCrawl(e, {0.0f, 0.0f, 0.0f});
    const Vec settled = e.mPosition;
    for (int i = 0; i < 100; ++i) {
      kumoCrawl(e, forward);
      ASSERT_EQ(e.mBlockedFrames, 0) << "step " << i;
      switch (s.mode) {
        case Kumokun::Mode::kFloor:
          ASSERT_EQ(e.mPosition.y, 1.0f) << "step " << i;
          break;
        case Kumokun::Mode::kCeiling:
          ASSERT_EQ(e.mPosition.y, crawl_box::kCeilingY - 1.0f - 37.5f) << "step " << i;
          break;
        case Kumokun::Mode::kWall:
          ASSERT_NEAR(std::fabs(vec3Dot(e.mPosition, s.normal)), crawl_box::kBoxHalf, 1e-3f) << "step " << i;
          break;
      }
    }
    const Vec moved = vec3Sub(e.mPosition, settled);
    EXPECT_NEAR(vec3Dot(moved, forward), 200.0f, 1e-2f);
    EXPECT_NEAR(vec3Length(&moved.x), 200.0f, 1e-2f) << "straight ahead";
  }
}

// A spider placed off its surface meets it on the first frame and stays: the probe ahead adds
// only its move along the surface, so the two probes do not overshoot it back and forth.
TEST(Kumokun, PlacedOffItsSurfaceItSettlesAtOnce) {
  struct Case {
    const char* what;
    Vec at;
    float settled;
    int axis;  // 0 x, 1 y
  } cases[] = {
      {"sunk 10 into the floor", {0.0f, -9.0f, 0.0f}, 1.0f, 1},
      {"10 below the ceiling", {0.0f, 590.0f, 0.0f}, crawl_box::kCeilingY - 38.5f, 1},
      {"70 below the ceiling", {0.0f, 530.0f, 0.0f}, crawl_box::kCeilingY - 38.5f, 1},
      {"8 off the wall", {-992.0f, 300.0f, 0.0f}, -crawl_box::kBoxHalf, 0},
  };
  KumoBox k;
  ASSERT_TRUE(k.ok()) << k.box.s.stage.mReport;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kumokun& e = k.pool.make(c.at);
    for (int i = 0; i < 5; ++i) {
      kumoCrawl(e, {0.0f, 0.0f, 0.0f});
      EXPECT_NEAR(c.axis == 0 ? e.mPosition.x : e.mPosition.y, c.settled, 1e-3f) << "frame " << i;
    }
  }
}

// Running into what stops it: a floor spider into a wall, a ceiling spider into a wall and a wall
// spider down into the floor stay clear of it and count blocked frames, so the run loop ends.
TEST(Kumokun, ProbesBlockAtWallsAndFloor) {
  struct Case {
    const char* what;
    Vec at;
    Vec move;
    int axis;
    float limit;  // the coordinate on `axis` it never passes (signed by the move)
  } cases[] = {
      {"floor spider into the wall z = 1000", {0.0f, 1.0f, 700.0f}, {0.0f, 0.0f, 1.0f}, 2, 900.0f},
      {"ceiling spider into the wall x = 1000", {700.0f, 570.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 0, 900.0f},
      {"wall spider down into the floor", {-995.0f, 200.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 1, 0.0f},
  };
  KumoBox k;
  ASSERT_TRUE(k.ok()) << k.box.s.stage.mReport;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kumokun& e = k.pool.make(c.at);
    int mostBlocked = 0;
    for (int i = 0; i < 300; ++i) {
      kumoCrawl(e, c.move);
      const float v = c.axis == 0 ? e.mPosition.x : (c.axis == 1 ? e.mPosition.y : e.mPosition.z);
      const float sign = c.axis == 1 ? -1.0f : 1.0f;
      ASSERT_LE(sign * v, sign * c.limit + 1e-3f) << "step " << i;
      mostBlocked = std::max(mostBlocked, e.mBlockedFrames);
    }
    EXPECT_GT(mostBlocked, Kumokun::kBlockedLimit);
  }
}

// A closed rail round the start gives one plane per edge, facing the start whichever way the
// nodes run; the spider crawling at random keeps at least 100 inside every edge, pushing against
// the border counts as blocked and ends runs. A rail that is open, missing or of no loop gives none.
TEST(Kumokun, KeepsOneHundredInsideItsRailPolygon) {
  KumoBox k;
  ASSERT_TRUE(k.ok()) << k.box.s.stage.mReport;
  walker_test::RailScope rails({fx::rail_chain("area", {{-400, 0, -400}, {400, 0, -400}, {400, 0, 400}, {-400, 0, 400}}, true),
                                fx::rail_chain("backwards", {{-400, 0, 400}, {400, 0, 400}, {400, 0, -400}, {-400, 0, -400}}, true),
                                fx::rail_chain("open", {{-400, 0, -400}, {400, 0, -400}, {400, 0, 400}}, false)});
  struct Case {
    const char* rail;
    bool area;
  } cases[] = {{"area", true}, {"backwards", true}, {"open", false}, {nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rail != nullptr ? c.rail : "no rail");
    TRailGraph* rail = c.rail != nullptr ? rails.graph(c.rail) : nullptr;
    if (c.rail != nullptr) {
      ASSERT_NE(rail, nullptr);
    }
    Kumokun& e = k.pool.make({0.0f, 1.0f, 0.0f}, rail);
    EXPECT_EQ(e.mArea != nullptr, c.area);
    if (!c.area) continue;
    ASSERT_EQ(e.mAreaCount, 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_GT(-e.mArea[i].mDistance, 0.0f) << "plane " << i << " faces the start";
      EXPECT_NEAR(e.mArea[i].mDistance, -400.0f, 1e-3f);
    }
    k.pool.params->mMarchTimer.set(400);
    k.pool.params->mWaitTimer.set(5);
    float reach = 0.0f;
    int blockedRunEnds = 0;
    int prevBlocked = 0;
    for (int f = 0; f < 6000; ++f) {
      passes(e, 1);
      ASSERT_LE(std::fabs(e.mPosition.x), 300.0f + 1e-3f) << "frame " << f;
      ASSERT_LE(std::fabs(e.mPosition.z), 300.0f + 1e-3f) << "frame " << f;
      reach = std::fmax(reach, std::fmax(std::fabs(e.mPosition.x), std::fabs(e.mPosition.z)));
      if (family_test::ranLast(e) == KumokunNerveRunEnd::get() && prevBlocked > Kumokun::kBlockedLimit) ++blockedRunEnds;
      prevBlocked = e.mBlockedFrames;
    }
    EXPECT_GT(reach, 299.0f) << "it went to the border";
    EXPECT_GT(blockedRunEnds, 0) << "pushing against the border ended a run";
  }
}

// Contact hurts the player (message 14) while it crawls, except from a ceiling while he is not
// below it by more than 5; falling it hurts nobody.
TEST(Kumokun, ContactHurtsWhileCrawling) {
  struct Case {
    const char* what;
    Vec at;
    float playerY;
    bool fall;
    bool hurts;
  } cases[] = {
      {"floor", {0.0f, 1.0f, 0.0f}, 0.0f, false, true},
      {"ceiling, player far below", {0.0f, 570.0f, 0.0f}, 100.0f, false, true},
      {"ceiling, player 4 below it", {0.0f, 570.0f, 0.0f}, crawl_box::kCeilingY - 38.5f - 4.0f, false, false},
      {"ceiling, player above", {0.0f, 570.0f, 0.0f}, 600.0f, false, false},
      {"floor, falling", {0.0f, 1.0f, 0.0f}, 0.0f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KumoBox k({0.0f, c.playerY, 0.0f});
    ASSERT_TRUE(k.ok()) << k.box.s.stage.mReport;
    Kumokun& e = k.pool.make(c.at);
    passes(e, 1);
    if (c.fall) {
      e.startFall();
      passes(e, 1);
    }
    k.player.clearMessages();
    e.touchRuvio();
    EXPECT_EQ(k.player.mMessages, c.hurts ? std::vector<std::uint32_t>{14} : std::vector<std::uint32_t>{});
  }
}

// Brought into play by an appearance (a spare, or one defeated before), a spider clings to the
// surface where it appears, has no speed of its own and starts from the turn: it crawls off as a
// placed one does.
TEST(Kumokun, GeneratedItClingsWhereItAppears) {
  KumoBox k;
  ASSERT_TRUE(k.ok()) << k.box.s.stage.mReport;
  for (const KumoSurfaceCase& s : kKumoSurfaces) {
    SCOPED_TRACE(s.what);
    Kumokun& e = k.pool.make({0.0f, 1.0f, 0.0f});
    ASSERT_TRUE(e.receiveMessage(&k.player, 0)) << "a floor spider stomped";
    passes(e, 200);
    ASSERT_FALSE(family_test::alive(e));
    e.generateAt(s.at);
    EXPECT_TRUE(family_test::alive(e));
    EXPECT_EQ(e.mode(), s.mode);
    EXPECT_NEAR(vec3Dot(kumoUp(e), s.normal), 1.0f, 1e-5f);
    EXPECT_EQ(e.mVelocity.y, 0.0f);
    EXPECT_EQ(family_test::ranLast(e), KumokunNerveTurn::get());
    passes(e, 150);
    EXPECT_TRUE(family_test::alive(e));
    EXPECT_NE(family_test::ranLast(e), TMinorEnemyNerveDie::get());
    const Vec before = e.mPosition;
    int blocked = 0;
    for (int i = 0; i < 40; ++i) {
      passes(e, 1);
      blocked = std::max(blocked, e.mBlockedFrames);
    }
    EXPECT_LE(blocked, 1) << "it runs clear";
    const Vec ran = vec3Sub(e.mPosition, before);
    EXPECT_GT(vec3Length(&ran.x), 20.0f) << "it ran";
  }
}

// Sight needs the player on its own surface (the same triangle's facing), within the band of its
// head height off it and within the search range.
TEST(Kumokun, SeesThePlayerOnlyOnItsOwnSurface) {
  struct Case {
    const char* what;
    Vec player;
    bool onFloor;
    bool seen;
  } cases[] = {
      {"on its floor, 500 away", {300.0f, 1.0f, 400.0f}, true, true},
      {"on its floor, 1200 away", {0.0f, 1.0f, -1200.0f}, true, false},
      {"over its floor, 80 up", {300.0f, 81.0f, 400.0f}, true, false},
      {"near, off the floor", {300.0f, 1.0f, 400.0f}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KumoBox k(c.player);
    ASSERT_TRUE(k.ok()) << k.box.s.stage.mReport;
    if (c.onFloor) k.player.mGroundPoly = BoxStage::floorAt(c.player.x, c.player.z);
    Kumokun& e = k.pool.make({0.0f, 1.0f, 0.0f});
    EXPECT_EQ(e.canSeePlayer(), c.seen);
  }
}

// Stomps and hits by surface: a floor spider is defeated by 0 and 1 ("kumo_down1"), a ceiling
// spider drops on 1, a wall spider ignores both; 12 drops it when the player clings to another
// wall or ceiling than the spider's.
TEST(Kumokun, AnswersStompsAndHitsBySurface) {
  struct Case {
    const char* what;
    int surface;  // index into kKumoSurfaces
    std::uint32_t message;
    std::uint32_t playerStatus;
    bool playerOnOtherWall;
    bool answered;
    const TNerveBase* nerve;
  } cases[] = {
      {"floor, stomp", 0, 0, 0, false, true, TMinorEnemyNerveDie::get()},
      {"floor, from above", 0, 1, 0, false, true, TMinorEnemyNerveDie::get()},
      {"wall, stomp", 1, 0, 0, false, false, nullptr},
      {"wall, from above", 1, 1, 0, false, false, nullptr},
      {"ceiling, stomp", 3, 0, 0, false, false, nullptr},
      {"ceiling, from above", 3, 1, 0, false, true, KumokunNerveFall::get()},
      {"wall, 12, player on another wall", 1, 12, 0x168, true, true, KumokunNerveFall::get()},
      {"wall, 12, player on its wall", 1, 12, 0x16A, false, false, nullptr},
      {"ceiling, 12, player hanging from no roof", 3, 12, 0x147, false, true, KumokunNerveFall::get()},
      {"floor, 12, player walking", 0, 12, 0, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KumoBox k;
    ASSERT_TRUE(k.ok()) << k.box.s.stage.mReport;
    Kumokun& e = k.pool.make(kKumoSurfaces[c.surface].at);
    passes(e, 1);
    const TNerveBase* before = family_test::nerveOf(e);
    k.player.mStatus = c.playerStatus;
    k.player.mWallPoly = c.playerOnOtherWall ? BoxStage::wallNear(990.0f, 300.0f, 0.0f) : e.mSurface;
    k.player.mRoofPoly = nullptr;
    EXPECT_EQ(e.receiveMessage(&k.player, c.message), c.answered);
    EXPECT_EQ(family_test::nerveOf(e), c.nerve != nullptr ? c.nerve : before);
    if (c.nerve == TMinorEnemyNerveDie::get()) {
      passes(e, 1);
      EXPECT_EQ(e.mFallMode, Kumokun::kFallDown);
      EXPECT_TRUE(e.mAnmModel->checkCurAnm("kumo_down1", kAnmBck));
      passes(e, 200);
      EXPECT_FALSE(family_test::alive(e)) << "the single hit point is gone";
      EXPECT_FALSE(e.receiveMessage(&k.player, 0)) << "a dead spider answers nothing";
    }
  }
}

// Water makes it flinch once per 30-frame lock; the flinch ends in the hit end and a turn. A
// spider on its way down or out keeps going.
TEST(Kumokun, WaterFlinchAndItsLock) {
  KumoBox k;
  ASSERT_TRUE(k.ok()) << k.box.s.stage.mReport;
  Kumokun& e = k.pool.make({0.0f, 1.0f, 0.0f});
  passes(e, 3);
  e.hitByWater(nullptr);
  EXPECT_EQ(family_test::nerveOf(e), KumokunNerveHit::get());
  EXPECT_EQ(e.mHitLock, Kumokun::kHitLockFrames);
  passes(e, 10);
  const std::int32_t step = e.getSpine()->getStep();
  e.hitByWater(nullptr);
  EXPECT_EQ(e.getSpine()->getStep(), step) << "the lock refuses a new flinch";
  EXPECT_EQ(e.mHitLock, Kumokun::kHitLockFrames - 10);
  const int endAt = [&] {
    for (int i = 1; i <= 40; ++i) {
      passes(e, 1);
      if (family_test::ranLast(e) == KumokunNerveHitEnd::get()) return i;
    }
    return -1;
  }();
  EXPECT_EQ(endAt, 21) << "the hit ends on the frame after the lock runs out";
  passes(e, 20);
  EXPECT_EQ(family_test::ranLast(e), KumokunNerveTurn::get());

  for (const TNerveBase* n : {static_cast<const TNerveBase*>(KumokunNerveFall::get()),
                              static_cast<const TNerveBase*>(KumokunNerveFly::get()),
                              static_cast<const TNerveBase*>(TMinorEnemyNerveDie::get())}) {
    Kumokun& s = k.pool.make({0.0f, 570.0f, 0.0f});
    s.getSpine()->setNerve(n);
    s.hitByWater(nullptr);
    EXPECT_EQ(family_test::nerveOf(s), n);
    EXPECT_EQ(s.mHitLock, 0);
  }
}

// A ceiling spider hit from below plays its hit start at double rate, flies down at 30 a frame
// along its ceiling's normal from 75 below, lands on the floor and dies with "kumo_flyingdown1".
TEST(Kumokun, CeilingSpiderDropsFliesAndDiesOnTheFloor) {
  KumoBox k;
  ASSERT_TRUE(k.ok()) << k.box.s.stage.mReport;
  Kumokun& e = k.pool.make({0.0f, 570.0f, 0.0f});
  passes(e, 2);
  const float hungAt = e.mPosition.y;
  ASSERT_TRUE(e.receiveMessage(&k.player, 1));
  passes(e, 1);
  EXPECT_EQ(family_test::ranLast(e), KumokunNerveFall::get());
  EXPECT_TRUE(e.mAnmModel->checkCurAnm("kumo_hit_start", kAnmBck));
  EXPECT_EQ(e.mAnmModel->getAnmFrameCtrl(kAnmBck)->mRate, getSixtiethsPerFrame());
  int flyAt = -1;
  for (int i = 1; i <= 30 && flyAt < 0; ++i) {
    passes(e, 1);
    if (family_test::ranLast(e) == KumokunNerveFly::get()) flyAt = i;
  }
  ASSERT_GT(flyAt, 0);
  EXPECT_NEAR(e.mPosition.y, hungAt - 75.0f - 30.0f, 1e-3f) << "moved 75 off the ceiling, then one frame's fall";
  EXPECT_EQ(e.mVelocity.y, -30.0f);
  int dieAt = -1;
  for (int i = 1; i <= 100 && dieAt < 0; ++i) {
    passes(e, 1);
    if (family_test::ranLast(e) == TMinorEnemyNerveDie::get()) dieAt = i;
    if (dieAt < 0) {
      ASSERT_EQ(family_test::ranLast(e), KumokunNerveFly::get());
    }
  }
  ASSERT_GT(dieAt, 0);
  EXPECT_EQ(e.mPosition.y, 1.0f) << "on the floor";
  EXPECT_EQ(e.mFallMode, Kumokun::kFallFlying);
  EXPECT_TRUE(e.mAnmModel->checkCurAnm("kumo_flyingdown1", kAnmBck));
  passes(e, 200);
  EXPECT_FALSE(family_test::alive(e));
}

// Under the trace a floor spider's round reads in order: the turn and the frame it is done, the
// run's three nerves and why it ended, the wait, the next turn.
TEST(Kumokun, TraceLinesFollowTheRound) {
  KumoBox k;
  ASSERT_TRUE(k.ok()) << k.box.s.stage.mReport;
  k.pool.params->mMarchTimer.set(50);
  k.pool.params->mWaitTimer.set(5);
  Kumokun& e = k.pool.make({0.0f, 1.0f, 0.0f});
  ::setenv("KVR_PORT_TRACE", "enemy8", 1);
  ::testing::internal::CaptureStdout();
  int turns = 0;
  for (int i = 0; i < 1000 && turns < 2; ++i) {
    passes(e, 1);
    if (e.getSpine()->getStep() == 1 && family_test::nerveOf(e) == KumokunNerveTurn::get()) ++turns;
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("KVR_PORT_TRACE");
  std::size_t at = 0;
  for (const char* line : {"nerve ", " turn at ", "turn-done ", " run-start at ", " run-loop at ", "run-over ",
                           " run-end at ", " wait at ", " turn at "}) {
    const std::size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "'" << line << "' after " << at << "\n" << out;
    EXPECT_EQ(out.rfind("[enemy8] ", found) != std::string::npos, true);
    at = found + 1;
  }
}

// The sound table by surface and area: the plain table on kind 266 outside area 8, else "_c".
TEST(Kumokun, SoundTableBySurfaceKindAndArea) {
  struct Case {
    std::uint16_t kind;
    std::uint8_t area;
    bool surface;
    const char* first;
  } cases[] = {
      {266, 1, true, "/scene/kumokun/bas/kumo_down1.bas"},
      {266, 8, true, "/scene/kumokun/bas/kumo_down1_c.bas"},
      {0, 1, true, "/scene/kumokun/bas/kumo_down1_c.bas"},
      {266, 1, false, "/scene/kumokun/bas/kumo_down1_c.bas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " area " << int(c.area) << " surface " << c.surface);
    KumoBox k({0.0f, 0.0f, -5000.0f}, {c.kind, 0, 0});
    ASSERT_TRUE(k.ok()) << k.box.s.stage.mReport;
    gApplication.mCurArea = c.area;
    Kumokun& e = k.pool.make({0.0f, 1.0f, 0.0f});
    if (!c.surface) e.mSurface = nullptr;
    const char* const* table = e.getAnmSoundTable();
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table[0], c.first);
    EXPECT_EQ(table[8], nullptr) << "run start";
    EXPECT_EQ(table[11], nullptr) << "turn start";
    EXPECT_EQ(table[13], nullptr);
    gApplication.mCurArea = 1;
  }
}

}  // namespace
