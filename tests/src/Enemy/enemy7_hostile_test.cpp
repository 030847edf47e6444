// Enemies placed by scene records with odd numbers, over the synthetic small-enemy stage: a rocket
// or wind spirit read at a place that is no number must not come back there over and over; a seal
// or egg machine turned by a yaw far out of one turn (or infinite) loads, within one turn, and a
// ship pitched so comes to the sea's pitch; a haunted leg taken out of play in odd ways lets go of
// what it carries; a spider's turn ends whatever its turning step; a flower's leaf sent off to no
// place does not stay in flight for good.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Enemy/HauntLeg.h"
#include "Enemy/Kazekun.h"
#include "Enemy/Kumokun.h"
#include "Enemy/Rocket.h"
#include "Map/MapCollision.h"
#include "tests/src/Enemy/bombs_stage.h"
#include "tests/src/Enemy/family_stage.h"
#include "tests/src/Enemy/minor_enemy_stage.h"
#include "tests/src/Enemy/sambo_stage.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"
#include "Strategic/MathHelpers.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures;

struct HostilePlacedCase {
  const char* what;
  const char* managerType;
  const char* enemyType;
  const char* model;
  std::array<float, 3> at;
  bool refused;  // the record is refused, logged with the enemy's name
  std::array<float, 3> rotation = {0.0f, 0.0f, 0.0f};
  bool small = true;  // a small enemy's record (with its carried item)
};

// A manager and one enemy it owns, placed at `c.at`, loaded through the game's factory.
struct HostilePlacedStage {
  explicit HostilePlacedStage(const HostilePlacedCase& c) : s(2, 2, minor_test::terrain(), {}, {}, scene(c)) {}
  static minor_test::MinorStageScene scene(const HostilePlacedCase& c) {
    fx::EnemyManagerBlockSpec manager;
    manager.type = c.managerType;
    manager.name = "hostile manager";
    manager.character = minor_test::kCharacter;
    manager.capacity = 2;
    fx::EnemyBlockSpec placed;
    placed.type = c.enemyType;
    placed.name = "hostile one";
    placed.position = c.at;
    placed.rotation = c.rotation;
    placed.manager = "hostile manager";
    if (c.small) placed.carriedItem = fx::kCarriesNothing;
    minor_test::MinorStageScene out;
    out.blocks = {fx::enemy_manager_block(manager), fx::enemy_block(placed)};
    out.files = {{c.model, fx::model::model_file(fx::model::material_row(1))}};
    return out;
  }
  minor_test::MinorStage s;
};

TEST(EnemyPlacedAtNoNumber, ItNeverComesBackToPlayAtThatPlace) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const HostilePlacedCase cases[] = {
      {"rocket at NaN x", "RocketManager", "Rocket", "rocket.bmd", {nan, 100.0f, 0.0f}, true},
      {"rocket at infinite y", "RocketManager", "Rocket", "rocket.bmd", {0.0f, inf, 0.0f}, true},
      {"wind spirit at NaN z", "KazekunManager", "Kazekun", "kazekun.bmd", {0.0f, 100.0f, nan}, false},
      {"wind spirit at -inf x", "KazekunManager", "Kazekun", "kazekun.bmd", {-inf, 100.0f, 0.0f}, false},
      {"seed flower at NaN y", "YumboManager", "Yumbo", "yumbo.bmd", {0.0f, nan, -1500.0f}, false},
      {"bird at NaN x", "KukkuManager", "Kukku", "tori.bmd", {nan, 300.0f, 0.0f}, false},
      {"strider at infinite z", "AmenboManager", "Amenbo", "amenbo_model1.bmd", {0.0f, 0.0f, inf}, false},
  };
  for (const HostilePlacedCase& c : cases) {
    SCOPED_TRACE(c.what);
    HostilePlacedStage st(c);
    ASSERT_TRUE(st.s.loaded) << st.s.stage.mReport;
    auto* e = st.s.stage.find<TMinorEnemy>("hostile one");
    auto* m = st.s.stage.find<TMinorEnemyManager>("hostile manager");
    ASSERT_NE(e, nullptr) << st.s.stage.mReport;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(e->mRecordRefused, c.refused);
    if (c.refused) { EXPECT_NE(st.s.stage.mReport.find("hostile one"), std::string::npos) << st.s.stage.mReport; }
    // Whatever the family does, an enemy in play (neither dead nor dying) stands somewhere, and one
    // taken out for its place does not come back to it (to die, and explode, again and again).
    int liveAtNoPlace = 0;
    int comebacks = 0;
    auto inPlay = [&] { return (e->mLiveFlag & (TLiveActor::LIVE_DEAD | TLiveActor::LIVE_KILLED)) == 0; };
    bool wasDead = !family_test::alive(*e);
    ::testing::internal::CaptureStdout();
    for (int f = 0; f < 240; ++f) {
      if (TMapCollisionGrid* grid = TMapCollisionGrid::current()) grid->clearFrameLists();
      TGfxContext context;
      m->perform(0x3, context);
      if (inPlay() && !vec3IsFinite(e->mPosition)) ++liveAtNoPlace;
      const bool nowDead = !family_test::alive(*e);
      if (wasDead && !nowDead) ++comebacks;
      wasDead = nowDead;
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(liveAtNoPlace, 0) << "in play at no place";
    EXPECT_EQ(comebacks, 0) << "back in play at its place that is no number";
  }
}

TEST(EnemyPlacedTurnedFarOutOfOneTurn, ItLoadsWithinOneTurn) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    HostilePlacedCase placed;
    bool finite;
  } cases[] = {
      {{"seal at 1e10", "SealManager", "OrangeSeal", "gene_orange_model1.bmd", {0.0f, 0.0f, 800.0f}, false,
        {0.0f, 1.0e10f, 0.0f}, false},
       true},
      {{"seal at -3e12", "SealManager", "OrangeSeal", "gene_orange_model1.bmd", {0.0f, 0.0f, 800.0f}, false,
        {0.0f, -3.0e12f, 0.0f}, false},
       true},
      {{"seal at infinity", "SealManager", "OrangeSeal", "gene_orange_model1.bmd", {0.0f, 0.0f, 800.0f}, false,
        {0.0f, inf, 0.0f}, false},
       false},
      {{"egg machine at 1e10", "EggGenManager", "EggGenerator", "gene_egg_model1.bmd", {0.0f, 0.0f, 800.0f}, false,
        {0.0f, 1.0e10f, 0.0f}, false},
       true},
      {{"egg machine at -inf", "EggGenManager", "EggGenerator", "gene_egg_model1.bmd", {0.0f, 0.0f, 800.0f}, false,
        {0.0f, -inf, 0.0f}, false},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.placed.what);
    HostilePlacedStage st(c.placed);
    ASSERT_TRUE(st.s.loaded) << st.s.stage.mReport;
    auto* e = st.s.stage.find<TLiveActor>("hostile one");
    ASSERT_NE(e, nullptr) << st.s.stage.mReport;
    if (!c.finite) continue;
    EXPECT_GE(e->mRotation.y, 0.0f);
    EXPECT_LT(e->mRotation.y, 360.0f);
  }
}

// The ship's pitch follows the sea's by whole turns: a scene pitch far out of one turn, or one that
// is no number, comes to the sea's within one turn in a frame.
TEST(EnemyPlacedTurnedFarOutOfOneTurn, AShipPitchedSoComesToTheSeasPitch) {
  const float inf = std::numeric_limits<float>::infinity();
  const float pitches[] = {1.0e10f, -4.0e11f, -inf, std::numeric_limits<float>::quiet_NaN()};
  for (const float pitch : pitches) {
    SCOPED_TRACE(pitch);
    const HostilePlacedCase placed = {"ship", "FruitsBoatManagerC", "FruitsBoatB", "shipbrenzo3.bmd",
                                      {0.0f, 0.0f, 800.0f}, false, {pitch, 0.0f, 0.0f}, false};
    HostilePlacedStage st(placed);
    ASSERT_TRUE(st.s.loaded) << st.s.stage.mReport;
    auto* ship = st.s.stage.find<TLiveActor>("hostile one");
    ASSERT_NE(ship, nullptr) << st.s.stage.mReport;
    for (int f = 0; f < 3; ++f) {
      if (TMapCollisionGrid* grid = TMapCollisionGrid::current()) grid->clearFrameLists();
      family_test::passes(*ship, 1);
    }
    EXPECT_TRUE(std::isfinite(ship->mRotation.x));
    EXPECT_LE(std::fabs(ship->mRotation.x), 180.0f);
  }
}

// Something a leg may carry: taken (message 4) when free, let go (message 6).
class HostileLegLoad : public TLiveActor {
public:
  explicit HostileLegLoad(const Vec& at) : TLiveActor("hostile load") {
    mActorKind = 0x40000001;
    mPosition = at;
  }
  bool receiveMessage(HitActor* sender, std::uint32_t message) override {
    if (message == 4) {
      if (mHolder != nullptr) return false;
      mHolder = dynamic_cast<TLiveActor*>(sender);
      return mHolder != nullptr;
    }
    if (message == 6) {
      letGo = true;
      mHolder = nullptr;
      return true;
    }
    return false;
  }
  bool letGo = false;
};

const std::vector<std::int16_t> kHostileLegAnims = {20, 40, 20};

TEST(HauntLegTakenOut, ItLetsGoOfWhatItCarries) {
  enum class Out { kRemoved, kRemovedThenBack, kResetAtOnce };
  for (const Out out : {Out::kRemoved, Out::kRemovedThenBack, Out::kResetAtOnce}) {
    SCOPED_TRACE(static_cast<int>(out));
    bombs_test::Stage st("hostilelegs", "hauntleg.bmd", "unused.bmd", kHostileLegAnims, {0.0f, 0.0f, 3000.0f});
    family_test::FamilyPool<HauntLegManager, TMarchEnemyParams, HauntLeg> pool(st.folder.character(),
                                                                               "/enemy/hostileleg.prm", 4);
    HauntLeg& leg = pool.make({0.0f, 0.0f, 0.0f});
    bombs_test::frames(leg, 2);
    HostileLegLoad load({80.0f, 0.0f, 0.0f});
    leg.canBePushed(&load);
    bombs_test::framesUntil(leg, 400, [&] { return family_test::nerveOf(leg) != HauntLegNerveGrab::get(); });
    ASSERT_EQ(load.mHolder, &leg) << "carried";
    if (out == Out::kResetAtOnce) {
      leg.reset();
    } else {
      leg.receiveMessage(nullptr, 13);
      EXPECT_FALSE(family_test::alive(leg));
      bombs_test::frames(leg, 2);
      if (out == Out::kRemovedThenBack) leg.reset();
    }
    EXPECT_EQ(load.mHolder, nullptr) << "still held by a leg out of play";
    EXPECT_TRUE(load.letGo);
    EXPECT_EQ(leg.mHeldObj, nullptr);
    EXPECT_EQ(leg.mCarrying, 0);
  }
}

// A turning step that is no positive number (zero, negative, no number) would never bring the
// turn's sum to one: the turn ends at once, facing a finite, whole way.
TEST(KumokunTurnStep, ATurnEndsWhateverItsStep) {
  struct Case {
    float torque;
    std::uint8_t attack;
  } cases[] = {{0.0f, 0}, {0.0f, 1}, {-0.01f, 0}, {-1.0e30f, 1}, {std::numeric_limits<float>::quiet_NaN(), 0},
               {std::numeric_limits<float>::quiet_NaN(), 1}};
  bombs_test::Stage st("hostilekumo", "kumo_model1.bmd", "unused.bmd", {}, {0.0f, 0.0f, -5000.0f});
  family_test::FamilyPool<KumokunManager, KumokunParams, Kumokun> pool(st.folder.character(), "/enemy/hostilekumo.prm",
                                                                       4);
  Kumokun& e = pool.make({0.0f, 1.0f, 0.0f});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "torque " << c.torque << " attack " << int(c.attack));
    pool.params().mTorqueY.set(c.torque);
    e.mOrientation = {0.0f, 0.0f, 0.0f, 1.0f};
    e.startTurn();
    e.mAttackMode = c.attack;
    int frames = 0;
    bool done = false;
    while (!done && frames < 5000) {
      done = e.updateTurn();
      ++frames;
    }
    EXPECT_TRUE(done) << "the turn never ends";
    EXPECT_LE(frames, 2);
    const Quaternion& q = e.mOrientation;
    ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-4f);
    EXPECT_TRUE(e.updateTurn()) << "a finished turn stays finished";
  }
}

// Leaves fly until they reach the ground: one whose place becomes no number (a speed or gravity
// of the block that is none, a spawn at no place) never would, and the pool of eighteen would run
// dry for good.
TEST(SamboLeafAtNoPlace, ItLandsAndTheLeavesFlyAgain) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    float vy, vxz, gravity;
    Vec at;
  } cases[] = {
      {"upward speed no number", nan, 4.0f, 0.2f, {200.0f, 0.0f, 200.0f}},
      {"outward speed infinite", 6.0f, inf, 0.2f, {200.0f, 0.0f, 200.0f}},
      {"gravity no number", 6.0f, 4.0f, nan, {200.0f, 0.0f, 200.0f}},
      {"spawned at no place", 6.0f, 4.0f, 0.2f, {nan, 0.0f, 200.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sambo_test::Stage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    SamboFlowerManager& m = st.flowers.manager;
    st.flowers.params().mSLLeafVelocityY.set(c.vy);
    st.flowers.params().mSLLeafVelocityXZ.set(c.vxz);
    st.flowers.params().mSLLeafGravity.set(c.gravity);
    for (int call = 0; call < 6; ++call) ASSERT_EQ(m.spawnLeaves(c.at, {1.0f, 1.0f, 1.0f}), 3) << call;
    sambo_test::frames(m, 200);
    int flying = 0;
    for (const SamboLeaf* leaf : m.mLeaves) flying += leaf->mActive ? 1 : 0;
    EXPECT_EQ(flying, 0) << "leaves still in flight";
    EXPECT_EQ(m.spawnLeaves({200.0f, 0.0f, 200.0f}, {1.0f, 1.0f, 1.0f}), 3) << "the leaves fly again";
  }
}

}  // namespace
