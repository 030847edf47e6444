// The fruit cargo ships loaded from scene records through the game's factory over the synthetic
// small-enemy stage, each kind's model and collision (a deck 1200 wide each way, 200 up) in the
// stage's files, with the real player: the kind comes from the manager whatever the ship's key,
// boarding starts the rocking by the distance from the centre and the rocking stays within 8
// degrees, the collision follows the hull only with something near, the player rides the deck as
// the ship moves, the pitch in a stage without a sea wave, the rail's stop nodes, and the trace.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/FruitsBoat.h"
#include "Enemy/RailGraph.h"
#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "MapObj/MapObjWave.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Player/Tarbo.h"
#include "StandIn/StandInRegistry.h"
#include "Strategic/AnmModel.h"
#include "Strategic/shadow/BindShadow.h"
#include "System/NameRefGen.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DAnimation.h"
#include "tests/src/Enemy/family_stage.h"
#include "tests/src/Enemy/trace_order.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"
#include "tools/fixtures/game_disc/rail_file.h"

namespace {

namespace fx = kvr::fixtures;

// The deck builder and the ground probes both work from these, so changing one moves the other.
// With the ship at x 0 the floor spans -1200 to 1200; after a move of 300 it spans -900 to 1500,
// which is why a probe at -1100 can tell the two places apart.
constexpr float kBoatDeck = 200.0f;
constexpr float kBoatHalf = 1200.0f;
const Vec kBoatAt = {0.0f, 0.0f, 0.0f};

// Archives store their names in lower case (lookups fold the case).
std::string boatArchiveName(const char* name) {
  std::string out(name);
  // The cast through unsigned char is needed because std::tolower is undefined for a negative char
  // value.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// One row per ship kind: the two scene keys that create the pair, the files that kind needs, and
// the numbers its hit cylinder must come out with.
struct BoatKindCase {
  const char* managerKey;
  const char* shipKey;
  std::uint32_t kind;
  const char* model;
  const char* folder;  // under /scene
  const char* collision;
  // Compared with mAttackRadius and mAttackHeight of the loaded ship.
  float radius, height;
};
// The index equals the kind, and tests pick rows by index ([2] is the default, [3] the exception
// for kind 3), so the order matters. In each row the ship key carries a different suffix from the
// manager key, e.g. FruitsBoatManagerC with FruitsBoatB, so a ship that took its kind from its own
// key would fail.
const BoatKindCase kBoatKinds[] = {
    {"FruitsBoatManager", "FruitsBoatD", 0, "ShipBrenzo.bmd", "fruitsboat", "ShipBrenzo.col", 850.0f, 600.0f},
    {"FruitsBoatManagerB", "FruitsBoat", 1, "ShipBrenzo2.bmd", "fruitsboatb", "ShipBrenzo2.col", 750.0f, 480.0f},
    {"FruitsBoatManagerC", "FruitsBoatB", 2, "ShipBrenzo3.bmd", "fruitsboatc", "ShipBrenzo3.col", 1000.0f, 300.0f},
    {"FruitsBoatManagerD", "FruitsBoatC", 3, "ShipBrenzo4.bmd", "fruitsboatd", "ShipBrenzo4.col", 760.0f, 270.0f},
};

// The stage with one manager of the case's kind and one ship bound to it at kBoatAt, only that
// kind's model and collision among the files (a wrong kind finds neither); the real player far away.
struct BoatStage {
  // Builds the archive and the scene first, then looks the objects up by the names scene() gave
  // them. A test normally runs frame() once, places the player with standOn() or heroAt(), and
  // runs frame() again so that the ship notices him.
  explicit BoatStage(const BoatKindCase& k = kBoatKinds[2], std::uint16_t deckKind = 0, const std::string& rail = "",
                     const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files = {})
      : s(2, 2, minor_test::terrain(), {}, collisionFiles(k, deckKind), scene(k, rail, files)) {
    // After a failed load the three pointers stay null and ok() is false, so tests assert ok()
    // before they use them.
    if (!s.loaded) return;
    manager = s.stage.find<FruitsBoatManager>("ship manager");
    ship = s.stage.find<FruitsBoat>("ship");
    // About 7071 units from the ship, far beyond the range of 1000 tried in the collision test, so
    // he has no effect on the ship until a test moves him.
    hero = &s.stage.player({5000.0f, 0.0f, 5000.0f});
    hero->mStatus = TRuvio::kStatusWait;
  }
  static mapobj_test::Stage::FolderFiles collisionFiles(const BoatKindCase& k, std::uint16_t deckKind) {
    // The case and the deck kind are captured by value because the stage calls this function after
    // collisionFiles has returned.
    return [k, deckKind](fx::ArchiveBuilder& builder, std::size_t) {
      fx::ColFile deck;
      // A single flat floor with no walls. deckKind becomes its ground kind, which is how a test
      // gets a deck of kind 7.
      fx::col_add_floor(deck, deckKind, -kBoatHalf, -kBoatHalf, kBoatHalf, kBoatHalf, kBoatDeck);
      const std::size_t folder = builder.addDirectory(0, k.folder);
      builder.addFile(folder, boatArchiveName(k.collision), fx::col_file(deck));
    };
  }
  // The ship finds its manager through the name "ship manager", and the constructor looks both
  // objects up by the same strings, so the names here and there must agree. An empty rail gives a
  // ship that has no path.
  static minor_test::MinorStageScene scene(const BoatKindCase& k, const std::string& rail,
                                           const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
    minor_test::MinorStageScene out;
    fx::EnemyManagerBlockSpec m;
    m.type = k.managerKey;
    m.name = "ship manager";
    m.character = minor_test::kCharacter;
    m.capacity = 2;
    out.blocks.push_back(fx::enemy_manager_block(m));
    fx::EnemyBlockSpec e;
    e.type = k.shipKey;
    e.name = "ship";
    e.position = {kBoatAt.x, kBoatAt.y, kBoatAt.z};
    e.manager = "ship manager";
    e.rail = rail;
    out.blocks.push_back(fx::enemy_block(e));
    out.files = {{boatArchiveName(k.model), fx::model::model_file(fx::model::material_row(1))}};
    // Extra files go into the same list as the model; the animation tests add their .bck files
    // this way.
    out.files.insert(out.files.end(), files.begin(), files.end());
    return out;
  }
  bool ok() const { return s.loaded && manager != nullptr && ship != nullptr && hero != nullptr; }

  // The player standing at (x, deck, z), landed on what lies under him.
  void standOn(float x, float z) {
    // The previous position is set as well, so the jump leaves no displacement between the two.
    hero->mPosition = hero->mPrevPosition = {x, kBoatDeck, z};
    hero->mStatus = TRuvio::kStatusWait;
    float h = 0.0f;
    const TCollisionTriangle* t = nullptr;
    // Probes from y 225, a little above the deck at 200, and takes whatever is found as the
    // player's ground. The ship only learns of him in its next frame, so aboard() does not change
    // here.
    hero->checkGroundAt(x, kBoatDeck + 25.0f, z, &h, &t);
    hero->mGroundHeight = h;
    hero->mGroundPoly = t;
    refreshPlayerGlobals();
  }
  void heroAt(const Vec& at) {
    hero->mPosition = hero->mPrevPosition = at;
    // A real triangle that does not belong to the ship, not null, so code can still read its
    // owner. To the ship he is then no longer on its deck.
    hero->mGroundPoly = getNoGroundTriangle();
    refreshPlayerGlobals();
  }
  // One game frame of the ship: the map's per-frame lists emptied, the movement and calculation passes.
  void frame() {
    // Cleared before the passes and not after them, so what the ship puts in the map this frame is
    // still there for standOn() and groundOwnerAt() once frame() returns.
    if (TMapCollisionGrid* grid = TMapCollisionGrid::current()) grid->clearFrameLists();
    family_test::passes(*ship, 1);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // The owner of the ground the map finds at (x, z) from above the deck, and its height.
  static const void* groundOwnerAt(float x, float z, float* height = nullptr) {
    const TCollisionTriangle* t = nullptr;
    // Starts at y 300, so the deck at 200 lies under the probe and is met before the terrain below
    // it.
    const float h = TMap::current()->checkGround(x, kBoatDeck + 100.0f, z, &t);
    if (height != nullptr) *height = h;
    // Only the address is compared, with the ship's; no ground at all gives null.
    return t != nullptr ? t->mOwner : nullptr;
  }

  // The rail file the stage's conductor reads (a test's own rails); it outlives the test's ships.
  std::vector<std::uint8_t> railFile;
  // Declared after railFile and therefore destroyed before it, so the stage's conductor never
  // outlives the rail bytes it was given. Swapping the two members would break that.
  minor_test::MinorStage s;
  FruitsBoatManager* manager = nullptr;
  FruitsBoat* ship = nullptr;
  TRuvio* hero = nullptr;
};

TEST(FruitsBoat, TheManagersKindChoosesModelCollisionAndCylinderWhateverTheShipsKey) {
  for (const BoatKindCase& k : kBoatKinds) {
    SCOPED_TRACE(k.managerKey);
    BoatStage st(k);
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    EXPECT_EQ(st.manager->mKind, k.kind);
    EXPECT_EQ(st.ship->shipKind(), k.kind);
    // The manager's kind is the ship's own; to the scene it stays an actor.
    EXPECT_EQ(static_cast<const TStageObject&>(*st.ship).kind(), TStageObject::kActor);
    EXPECT_NE(st.ship->mAnmModel, nullptr) << "its model is " << k.model;
    ASSERT_NE(st.ship->body(), nullptr) << "its collision is /scene/" << k.folder << "/" << k.collision;
    // One frame has to run before the probe, so that the collision is in the map's lists.
    st.frame();
    float h = 0.0f;
    EXPECT_EQ(BoatStage::groundOwnerAt(500.0f, -500.0f, &h), st.ship);
    EXPECT_FLOAT_EQ(h, kBoatDeck);
    EXPECT_EQ(st.ship->mAttackRadius, k.radius);
    EXPECT_EQ(st.ship->mAttackHeight, k.height);
    EXPECT_EQ(st.ship->mDamageRadius, 0.0f);
    EXPECT_EQ(st.ship->mActorKind, FruitsBoat::kActorKind);
    // Full equality, so an extra flag fails as well as a missing one.
    EXPECT_EQ(st.ship->mHitFlags, FruitsBoat::kHitFlags) << "on the hit grid";
    EXPECT_NE(st.manager->boatParams(), nullptr);
    EXPECT_EQ(st.ship->mMoveSpeed, 4.0f);
    EXPECT_EQ(st.ship->mTurnSpeed, 0.1f);
    EXPECT_TRUE(st.ship->stopped()) << "no rail: it waits";
    // Neither clip bit may be set: the ship is not put up for the clip test and does not start out
    // clipped.
    EXPECT_EQ(st.ship->mLiveFlag & (TLiveActor::LIVE_CLIP_TEST | TLiveActor::LIVE_CLIPPED), 0u);
    EXPECT_EQ(dynamic_cast<TStandInMark*>(static_cast<TNameRef*>(st.ship)), nullptr);
  }
}

// A landing pushes by distance times 0.0003, so 1000 units give 0.3 and 500 give 0.15. The landing
// frame adds the push to the angle and then damps the speed by 0.99, leaving an angle of 0.3 and a
// speed of 0.297.
TEST(FruitsBoat, LandingOffTheCentreRocksItBy0p0003PerUnitAndTheCentreDoesNothing) {
  struct Case {
    float x, z;
    float firstAngle;  // after the landing frame
    Vec axis;
  };
  // The axis is the landing offset turned a quarter turn in the plane, (z, 0, -x) divided by its
  // length: (1000, 0) gives (0, 0, -1) and (0, -500) gives (-1, 0, 0). At the centre there is no
  // direction to take, so the axis stays at (1, 0, 0) and the angle at 0.
  const Case cases[] = {
      {1000.0f, 0.0f, 0.3f, {0.0f, 0.0f, -1.0f}},
      {0.0f, 1000.0f, 0.3f, {1.0f, 0.0f, 0.0f}},
      {0.0f, -500.0f, 0.15f, {-1.0f, 0.0f, 0.0f}},
      {0.0f, 0.0f, 0.0f, {1.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    // One of the two offsets is 0 in each row, so the sum names the case.
    SCOPED_TRACE(c.x + c.z);
    BoatStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    st.frame();
    st.standOn(c.x, c.z);
    ASSERT_EQ(st.hero->mGroundPoly->mOwner, st.ship);
    // Standing on the deck changes nothing by itself; the ship leaves its wait in its own next
    // frame.
    EXPECT_TRUE(st.ship->stopped());
    st.frame();
    EXPECT_TRUE(st.ship->aboard());
    EXPECT_FALSE(st.ship->stopped()) << "boarding ends the wait";
    EXPECT_FLOAT_EQ(st.ship->mTiltAngle, c.firstAngle);
    EXPECT_FLOAT_EQ(st.ship->mTiltSpeed, 0.99f * c.firstAngle);
    EXPECT_NEAR(st.ship->mTiltAxis.x, c.axis.x, 1e-6f);
    EXPECT_NEAR(st.ship->mTiltAxis.z, c.axis.z, 1e-6f);
    // Aboard, no second push: the pendulum only swings on.
    const float speed = st.ship->mTiltSpeed;
    st.frame();
    EXPECT_LE(std::fabs(st.ship->mTiltSpeed), std::fabs(speed) + 1e-6f);
    // Leaving the deck clears aboard.
    st.heroAt({5000.0f, 0.0f, 5000.0f});
    st.frame();
    EXPECT_FALSE(st.ship->aboard());
  }
}

TEST(FruitsBoat, RockingStaysWithinEightDegreesAndTurnsAtTheLimits) {
  // A deck of ground kind 7 boards the player again every frame: each frame pushes 0.3 more.
  for (const BoatKindCase* k : {&kBoatKinds[2], &kBoatKinds[3]}) {
    SCOPED_TRACE(k->managerKey);
    BoatStage st(*k, 7);
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    st.frame();
    st.standOn(1000.0f, 0.0f);
    float lo = 0.0f, hi = 0.0f;
    int turns = 0;
    for (int i = 0; i < 400; ++i) {
      const float before = st.ship->mTiltSpeed;
      st.frame();
      EXPECT_FALSE(st.ship->aboard()) << "kind 7 boards anew each frame";
      lo = std::min(lo, st.ship->mTiltAngle);
      hi = std::max(hi, st.ship->mTiltAngle);
      if ((before > 0.0f) != (st.ship->mTiltSpeed > 0.0f)) ++turns;
      // An assert and not an expectation, so a runaway angle ends the test at its first frame
      // instead of reporting hundreds.
      ASSERT_LE(std::fabs(st.ship->mTiltAngle), FruitsBoat::kTiltLimit) << "frame " << i;
    }
    // Exact equality on purpose: a swing that would pass the limit has to be set to the limit
    // itself, not merely stay somewhere below it.
    EXPECT_EQ(hi, FruitsBoat::kTiltLimit);
    EXPECT_GT(turns, 0) << "the speed reverses at the limit";
  }
  // Hand-set swings: the angle never leaves the band either way.
  for (float speed : {-20.0f, -3.0f, 3.0f, 20.0f}) {
    BoatStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    st.ship->mTiltSpeed = speed;
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0; i < 300; ++i) {
      st.frame();
      lo = std::min(lo, st.ship->mTiltAngle);
      hi = std::max(hi, st.ship->mTiltAngle);
    }
    EXPECT_GE(lo, -FruitsBoat::kTiltLimit) << speed;
    EXPECT_LE(hi, FruitsBoat::kTiltLimit) << speed;
    // Looks at the side of the first swing: hi for a positive start, -lo for a negative one. That
    // swing must reach the limit exactly.
    EXPECT_EQ(speed > 0.0f ? hi : -lo, FruitsBoat::kTiltLimit) << speed;
  }
}

TEST(FruitsBoat, TheCollisionFollowsTheHullOnlyWithSomethingNear) {
  // What is close to the ship after it has been moved. The numbers are the player's distance
  // straight up from it.
  enum class Near { kHero999, kHero1001, kTarbo, kTarboFar, kHit, kNothing };
  struct Case {
    Near near;
    bool follows;
  };
  // The player counts below a distance of 1000 in space. The creature counts by x and z
  // separately: 999 and -999 is near although that is about 1413 in a straight line and it hangs
  // 3000 up, while -1000 on one axis is already too far. An actor on the hit list is enough by
  // itself.
  const Case cases[] = {{Near::kHero999, true}, {Near::kHero1001, false}, {Near::kTarbo, true},
                        {Near::kTarboFar, false}, {Near::kHit, true}, {Near::kNothing, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.near));
    BoatStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    // Lets the hull matrix and the collision settle at the starting place, so that the later x of
    // the body shows this move alone.
    st.frames(2);
    TTarbo* tarbo = getPlayerTarbo();
    ASSERT_NE(tarbo, nullptr);
    // Takes the creature out of the picture, so the cases about the player, the hit and nothing
    // are not decided by where it happens to be.
    tarbo->mState = TTarbo::kStateAbsent;
    const float moved = 300.0f;
    st.ship->mPosition.x += moved;
    // The player 3D distance from the ship's new place; the creature beside it in x and z.
    switch (c.near) {
      case Near::kHero999: st.heroAt({st.ship->mPosition.x, 999.0f, 0.0f}); break;
      case Near::kHero1001: st.heroAt({st.ship->mPosition.x, 1001.0f, 0.0f}); break;
      case Near::kTarbo:
      case Near::kTarboFar:
        st.heroAt({5000.0f, 0.0f, 5000.0f});
        tarbo->mState = TTarbo::kStateWaiting;
        tarbo->mPosition = {st.ship->mPosition.x + 999.0f, 3000.0f,
                            c.near == Near::kTarbo ? -999.0f : -1000.0f};
        break;
      case Near::kHit: st.heroAt({5000.0f, 0.0f, 5000.0f}); break;
      case Near::kNothing: st.heroAt({5000.0f, 0.0f, 5000.0f}); break;
    }
    // The movement pass moves the body with the matrix of the previous calculation: two frames.
    for (int i = 0; i < 2; ++i) {
      if (c.near == Near::kHit) {
        // Written again before each of the two movement passes, so the second one, which has the
        // new matrix to apply, sees the hit as well.
        st.ship->mHitList[0] = st.hero;
        st.ship->mHitCount = 1;
      }
      if (TMapCollisionGrid* grid = TMapCollisionGrid::current()) grid->clearFrameLists();
      // In the first round this still applies the matrix for x 0, and the perform(0x2) after it
      // works out the one for x 300. The second round's control() then carries the body to 300;
      // with a single round a following body would look as if it had stayed.
      st.ship->control();
      TGfxContext context;
      st.ship->perform(0x2, context);
    }
    // Column 3 of the 3x4 matrix holds the translation, so this is the body's world x.
    const float bodyX = st.ship->body()->mMatrix[0][3];
    EXPECT_FLOAT_EQ(bodyX, c.follows ? kBoatAt.x + moved : kBoatAt.x);
    // Still there for standing on, where it was left or where it went.
    EXPECT_EQ(BoatStage::groundOwnerAt(kBoatAt.x - 1100.0f + (c.follows ? moved : 0.0f), 0.0f), st.ship);
    // The opposite probe. A body that followed must be gone from x -1100. One left behind must not
    // be at x 1350, which is past its edge at 1200 but would lie on the deck had it moved.
    EXPECT_NE(BoatStage::groundOwnerAt(kBoatAt.x - 1100.0f + (c.follows ? 0.0f : kBoatHalf * 2 + 50.0f), 0.0f),
              st.ship);
    tarbo->mState = TTarbo::kStateAbsent;
  }
}

TEST(FruitsBoat, TheRealPlayerRidesTheDeckAsTheShipMoves) {
  BoatStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  st.frames(2);
  // Off the centre: the ship rocks under him as it sails, and he goes with the deck.
  st.standOn(400.0f, 300.0f);
  // Where he stands in the hull's frame.
  const auto local = [&] {
    Mtx inverse;
    MTXInvertMatrix(st.ship->getTakeMtx(), inverse);
    Vec out;
    MTXTransformPoint(inverse, &st.hero->mPosition, &out);
    return out;
  };
  const Vec start = st.hero->mPosition;
  const int n = 60;
  Vec boarded = {};
  for (int i = 0; i < n; ++i) {
    // This ship has no rail, so the test moves it: 60 frames of 4 make 240 units.
    st.ship->mPosition.x += 4.0f;  // sailing 4 a frame along x
    st.frame();
    // The player runs after the ship, so he is carried by the deck as it stands in this frame.
    st.hero->control();
    // The reference is taken after the second frame and not at standOn(), which keeps the settling
    // of the landing out of the drift measured at the end.
    if (i == 1) boarded = local();
  }
  EXPECT_EQ(st.hero->mRiddenActor, st.ship);
  EXPECT_EQ(st.hero->mGroundPoly->mOwner, st.ship) << "standing on its collision";
  EXPECT_TRUE(st.ship->aboard());
  EXPECT_NE(st.ship->mTiltAngle, 0.0f) << "his landing rocks it";
  // Carried with the hull: the same place on the deck after 240 units of sailing and the rocking.
  EXPECT_GT(st.hero->mPosition.x - start.x, 200.0f);
  const Vec now = local();
  EXPECT_NEAR(now.x, boarded.x, 5.0f);
  EXPECT_NEAR(now.y, boarded.y, 5.0f);
  EXPECT_NEAR(now.z, boarded.z, 5.0f);
  // The check before it compares two moments, and both could be wrong by the same amount; this one
  // ties him to the real deck height.
  EXPECT_NEAR(now.y, kBoatDeck, 5.0f) << "on the deck";
}

TEST(FruitsBoat, WithoutASeaWaveTheSeaIsFlatAndThePitchSettlesAtOneDegreeAFrame) {
  BoatStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  // The rest of the test rests on this: with a wave object the sea height, and so the pitch the
  // ship aims for, need not be 0.
  ASSERT_EQ(gpMapObjWave, nullptr);
  EXPECT_EQ(seaWaveHeight(300.0f, 300.0f), 0.0f);
  // The third start is 362 degrees, which has to be treated as 2: the pitch reads 1 after one step
  // and 0 after two, never 361.
  for (float start : {3.5f, -2.25f, 360.0f + 2.0f}) {
    st.ship->mRotation.x = start;
    std::vector<float> seen;
    for (int i = 0; i < 5; ++i) {
      st.ship->pitchWithWave();
      seen.push_back(st.ship->mRotation.x);
    }
    const float s = start > 180.0f ? start - 360.0f : start;
    for (int i = 0; i < 5; ++i) {
      // Moves one degree a step toward 0 and stops there without crossing: 3.5 gives 2.5, 1.5,
      // 0.5, 0, 0 and -2.25 gives -1.25, -0.25, 0, 0, 0.
      const float want = s > 0.0f ? std::max(0.0f, s - (i + 1)) : std::min(0.0f, s + (i + 1));
      EXPECT_FLOAT_EQ(seen[i], want) << start << " step " << i;
    }
  }
  // A pitch of any size (a damaged record) is a turn or so from level after one frame, in no time.
  for (float start : {4.35e26f, -2.4e27f, 3.0e38f}) {
    st.ship->mRotation.x = start;
    st.ship->pitchWithWave();
    // Half a turn is the largest wrapped angle; the extra degree leaves room for the step and for
    // rounding.
    EXPECT_LE(std::fabs(st.ship->mRotation.x), 181.0f) << start;
  }
}

// A ship of the stage's manager made by the test on a rail of its own, in the stage's conductor.
std::unique_ptr<FruitsBoat> boatOnRail(BoatStage& st, const fx::RailSpec& rail, const Vec& at) {
  // The bytes are kept in the stage and not in a local because the conductor's rails are read from
  // them. A second call on the same stage would replace them under the first rail, so use it once
  // per stage.
  st.railFile = fx::rail_file({rail});
  st.s.conductor->createRailGraphGroup(st.railFile.data(), static_cast<std::uint32_t>(st.railFile.size()));
  TRailGraph* graph = st.s.conductor->getGraphByName(rail.name.c_str());
  // An unknown name may come back as a null rail instead of a null pointer; both count as failure,
  // and the caller asserts on the result.
  if (graph == nullptr || graph->isNullRail()) return nullptr;
  auto ship = std::unique_ptr<FruitsBoat>(makeWhole<FruitsBoat>());
  ship->mPosition = at;
  // The rail and the ground are set before init(), because init() acts on them: right after it the
  // ship is already stopped or under way according to its first node.
  ship->mTracer->setGraph(graph);
  ship->mGroundPoly = getNoGroundTriangle();
  ::testing::internal::CaptureStdout();
  ship->init(st.manager);
  ::testing::internal::GetCapturedStdout();
  return ship;
}

TEST(FruitsBoat, TheRealPlayerBoardsAWaitingShipAndSailsWithItAlongItsRail) {
  BoatStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  // The scene's own ship reaches x 1200 and this one spans 1400 to 3800, so the two decks do not
  // overlap and a ground probe finds one owner.
  constexpr std::int16_t kRideX = 2600;
  fx::RailSpec rail;
  rail.name = "ride rail";
  fx::RailNodeSpec a, b, c;
  a.x = kRideX, a.z = 0, a.flags = FruitsBoat::kNodeWaitAtStart;
  b.x = kRideX, b.z = 1500;
  c.x = kRideX, c.z = 3000;
  // Links are node indices, and each neighbour names the other: 0 to 1, 1 to both ends, 2 back to
  // 1.
  a.links = {{1, -1.0f}};
  b.links = {{0, -1.0f}, {2, -1.0f}};
  c.links = {{1, -1.0f}};
  rail.nodes = {a, b, c};
  std::unique_ptr<FruitsBoat> ship = boatOnRail(st, rail, {kRideX, 0.0f, 0.0f});
  ASSERT_NE(ship, nullptr);
  ASSERT_TRUE(ship->stopped());
  const auto frame = [&] {
    if (TMapCollisionGrid* grid = TMapCollisionGrid::current()) grid->clearFrameLists();
    family_test::passes(*ship, 1);
    st.hero->control();
  };
  // Puts the new ship's deck in the map before the player is set on it.
  frame();
  st.standOn(kRideX + 300.0f, 0.0f);
  ASSERT_EQ(st.hero->mGroundPoly->mOwner, ship.get());
  const Vec start = st.hero->mPosition;
  for (int i = 0; i < 200; ++i) frame();
  EXPECT_FALSE(ship->stopped()) << "boarding set it sailing";
  // At 4 units a frame 200 frames allow about 800; 700 leaves room for getting under way.
  EXPECT_GT(ship->mPosition.z, 700.0f);
  EXPECT_EQ(st.hero->mRiddenActor, ship.get());
  EXPECT_EQ(st.hero->mGroundPoly->mOwner, ship.get());
  // He went the ship's way and stands where he landed on its deck.
  EXPECT_NEAR(st.hero->mPosition.z - start.z, ship->mPosition.z, 20.0f);
  EXPECT_NEAR(st.hero->mPosition.x, kRideX + 300.0f, 20.0f);
  EXPECT_NEAR(st.hero->mPosition.y, kBoatDeck, 20.0f);
}

TEST(FruitsBoat, AStartNodeFlagged0x80WaitsForThePlayerAndA0x100NodeStopsItAgain) {
  BoatStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  fx::RailSpec rail;
  rail.name = "ship rail";
  // Beside the scene's ship, clear of its deck.
  constexpr std::int16_t kRailX = 2600;
  fx::RailNodeSpec a, b, c;
  a.x = kRailX, a.z = 0, a.flags = FruitsBoat::kNodeWaitAtStart;
  b.x = kRailX, b.z = 400, b.flags = FruitsBoat::kNodeStop;
  c.x = kRailX, c.z = 2000;
  a.links = {{1, -1.0f}};
  b.links = {{0, -1.0f}, {2, -1.0f}};
  c.links = {{1, -1.0f}};
  rail.nodes = {a, b, c};
  std::unique_ptr<FruitsBoat> ship = boatOnRail(st, rail, {kRailX, 0.0f, 0.0f});
  ASSERT_NE(ship, nullptr);
  // Only the movement pass, which is enough to follow the rail; the calculation pass is left out.
  const auto shipFrame = [&] {
    if (TMapCollisionGrid* grid = TMapCollisionGrid::current()) grid->clearFrameLists();
    ship->control();
  };
  ASSERT_TRUE(ship->stopped());
  for (int i = 0; i < 30; ++i) shipFrame();
  EXPECT_EQ(ship->mPosition.z, 0.0f) << "waiting at its start";
  // The player boards: it sails on toward node 1 (400 along z) and stops there, 100 short.
  st.standOn(kRailX, 0.0f);
  ASSERT_EQ(st.hero->mGroundPoly->mOwner, ship.get());
  shipFrame();
  EXPECT_FALSE(ship->stopped());
  // The player leaves at once, which shows that the ship sails on without him and that he cannot
  // set it going again at the stop node.
  st.heroAt({5000.0f, 0.0f, 5000.0f});
  int f = 0;
  ::setenv("KVR_PORT_TRACE", "enemy8", 1);
  ::testing::internal::CaptureStdout();
  while (!ship->stopped() && f < 400) shipFrame(), ++f;
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("KVR_PORT_TRACE");
  ASSERT_TRUE(ship->stopped()) << ship->mPosition.z;
  // The ship's default name in hex.
  EXPECT_NE(out.find("stop 8374838b815b8363895e94c09144 at 2600.000 0.000 30"), std::string::npos) << out;
  // The node is at 400 and counts as reached from 100 away, so the first position at or past 300
  // is the last. It can exceed 300 by no more than about one step.
  EXPECT_GE(ship->mPosition.z, 300.0f);
  EXPECT_LT(ship->mPosition.z, 310.0f);
  EXPECT_EQ(ship->mTracer->mCurrent, 2) << "it picked its next node before stopping";
  const float z = ship->mPosition.z;
  for (int i = 0; i < 30; ++i) shipFrame();
  EXPECT_EQ(ship->mPosition.z, z);
}

TEST(FruitsBoat, OnASplineRailItLandsOnTheCurveEachFrameHeightIncludedAndHeadsAlongIt) {
  BoatStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  constexpr std::int16_t kSplineX = 2600;
  fx::RailSpec rail;
  rail.name = "S_ship";
  // The curve is level up to z 1000 and climbs 100 by z 2000, so only a ship that takes its height
  // from the curve can pass the last check.
  const std::int16_t zs[] = {0, 1000, 2000, 3000};
  const std::int16_t ys[] = {0, 0, 100, 100};
  for (int i = 0; i < 4; ++i) {
    fx::RailNodeSpec n;
    n.x = kSplineX, n.y = ys[i], n.z = zs[i];
    if (i > 0) n.links.push_back({static_cast<std::uint16_t>(i - 1), -1.0f});
    if (i < 3) n.links.push_back({static_cast<std::uint16_t>(i + 1), -1.0f});
    rail.nodes.push_back(n);
  }
  std::vector<std::uint8_t> file = fx::rail_file({rail});
  st.s.conductor->createRailGraphGroup(file.data(), static_cast<std::uint32_t>(file.size()));
  TRailGraph* graph = st.s.conductor->getGraphByName("S_ship");
  ASSERT_NE(graph, nullptr);
  ASSERT_NE(graph->getSpline(), nullptr);
  auto ship = std::unique_ptr<FruitsBoat>(makeWhole<FruitsBoat>());
  // Deliberately off the first node by 50 in x and 30 in z, so that being put on it shows.
  ship->mPosition = {kSplineX + 50.0f, 0.0f, 30.0f};
  ship->mTracer->setGraph(graph);
  ship->mGroundPoly = getNoGroundTriangle();
  ::testing::internal::CaptureStdout();
  ship->init(st.manager);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(ship->mPosition.x, kSplineX) << "put on its first node";
  EXPECT_EQ(ship->mPosition.z, 0.0f);
  EXPECT_EQ(ship->mTracer->mCurrent, 1) << "heading for the next";
  EXPECT_FALSE(ship->stopped());
  float lastZ = ship->mPosition.z;
  float topY = 0.0f;
  for (int i = 0; i < 500; ++i) {
    if (TMapCollisionGrid* grid = TMapCollisionGrid::current()) grid->clearFrameLists();
    ship->control();
    Vec p, dir;
    // Reads the curve again at the ship's own parameter after the move; the position must be that
    // point and not one chasing it.
    graph->getSpline()->getPointAndDir(ship->mTracer->mSplineParam, &p, &dir);
    ASSERT_NEAR(ship->mPosition.x, p.x, 0.01f) << "frame " << i;
    ASSERT_NEAR(ship->mPosition.y, p.y, 0.01f) << "frame " << i;
    ASSERT_NEAR(ship->mPosition.z, p.z, 0.01f) << "frame " << i;
    const float step = ship->mPosition.z - lastZ;
    // The ship moves about 4 a frame, but the step along z varies with the curve, hence a band and
    // not one value.
    EXPECT_GT(step, 2.0f) << "frame " << i;
    EXPECT_LT(step, 6.0f) << "frame " << i;
    lastZ = ship->mPosition.z;
    topY = std::max(topY, ship->mPosition.y);
    // Makes the yaw signed, so 359.5 counts as half a degree off and not as nearly a full turn.
    const float yaw = ship->mRotation.y > 180.0f ? ship->mRotation.y - 360.0f : ship->mRotation.y;
    EXPECT_NEAR(yaw, 0.0f, 1.0f) << "heading +z, frame " << i;
  }
  EXPECT_GT(ship->mPosition.z, 1800.0f);
  // The climb is halfway, at about 50, near z 1500, and the ship has passed 1800 by now.
  EXPECT_GT(topY, 50.0f) << "the curve's height carries it";
}

TEST(FruitsBoat, AKind7DeckPlaysTheShipAnimationExceptOnKind3) {
  namespace fm = fx::model;
  // Both animations are in the files for each case, so kind 3 playing none cannot be put down to a
  // missing file.
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
      {"shipbrenzo3.bck", fm::anim_joints({fm::JointTracks{}}, 50)},
      {"shipbrenzo4.bck", fm::anim_joints({fm::JointTracks{}}, 50)}};
  struct Case {
    const BoatKindCase* kind;
    std::uint16_t deck;
    const char* plays;  // null: none
  };
  // 0x8007 must behave like 7: the high bit of the ground kind is not part of the comparison.
  const Case cases[] = {{&kBoatKinds[2], 7, "shipbrenzo3"},
                        {&kBoatKinds[2], 0x8007, "shipbrenzo3"},
                        {&kBoatKinds[2], 0, nullptr},
                        {&kBoatKinds[3], 7, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind->managerKey) + " deck " + std::to_string(c.deck));
    BoatStage st(*c.kind, c.deck, "", files);
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    ASSERT_NE(st.ship->mAnmModel, nullptr);
    st.frame();
    st.standOn(600.0f, 0.0f);
    st.frame();
    // Both names are checked for each case, so playing the other kind's animation fails too.
    for (const char* name : {"shipbrenzo3", "shipbrenzo4"}) {
      const bool want = c.plays != nullptr && std::string(c.plays) == name;
      EXPECT_EQ(st.ship->mAnmModel->checkCurAnm(name, kAnmBck), want) << name;
    }
    EXPECT_NE(st.ship->mTiltSpeed, 0.0f) << "it rocks all the same";
  }
}

TEST(FruitsBoat, ARailNameThatIsAnAnimationOfTheManagerMovesTheShipAlongIt) {
  namespace fm = fx::model;
  // Joint 0 runs along x at 10 units a frame of the animation, joint 1 holds it 50 along z and
  // doubles its height scale.
  fm::JointTracks run{}, offset{};
  // Track 2 is the x translation, 3 the y scale and 8 the z translation. The keys hold time, value
  // and slope: 0 to 2000 over 200 frames at a slope of 10 is a straight line.
  run[2] = fm::KeyTrack::hermite({{0.0f, 0.0f, 10.0f}, {200.0f, 2000.0f, 10.0f}});
  offset[8] = fm::KeyTrack::constant(50.0f);
  offset[3] = fm::KeyTrack::constant(2.0f);
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
      {"shippath.bck", fm::anim_joints({run, offset}, 200)}};
  // "shippat" is the real name less its last letter: a partial match must be refused just like an
  // unknown name.
  for (const char* rail : {"shippath", "shippat", "no such rail"}) {
    SCOPED_TRACE(rail);
    BoatStage st(kBoatKinds[2], 0, rail, files);
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    const bool follows = std::string(rail) == "shippath";
    EXPECT_EQ(st.ship->mPathAnm != nullptr, follows);
    // The report complains exactly when the name leads nowhere; an animation name must not be
    // reported as a missing rail.
    EXPECT_EQ(st.s.stage.mReport.find("neither a rail nor an animation") != std::string::npos, !follows)
        << st.s.stage.mReport;
    if (!follows) {
      st.frames(20);
      EXPECT_EQ(st.ship->mPosition.x, kBoatAt.x) << "idle";
      continue;
    }
    ASSERT_NE(st.ship->mPathFrames, nullptr);
    const float rate = st.ship->mPathFrames->mRate;
    EXPECT_FLOAT_EQ(rate, getSixtiethsPerFrame() * 0.2f);
    st.frames(10);
    // Ten frames at the rate, times 10 units per animation frame. With a rate of 0.2 the animation
    // stands at frame 2 and the ship at x 20.
    EXPECT_NEAR(st.ship->mPosition.x, 10.0f * 10.0f * rate, 0.01f);
    EXPECT_FLOAT_EQ(st.ship->mPosition.z, 50.0f);
    EXPECT_FLOAT_EQ(st.ship->mScale.y, 2.0f);
    EXPECT_EQ(st.ship->getSpine()->getCurrentNerve(), FruitsBoatNerveAnmMove::get());
  }
}

TEST(FruitsBoat, ARecordWithAnOverlongManagerNameIsRefusedNamingTheShip) {
  // Uses BoatStage's builders but not BoatStage itself, because the second ship has to be in the
  // scene before it loads.
  minor_test::MinorStageScene scene = BoatStage::scene(kBoatKinds[2], "", {});
  fx::EnemyBlockSpec bad;
  bad.type = "FruitsBoatC";
  bad.name = "long ship";
  bad.manager = std::string(300, 'm');
  scene.blocks.push_back(fx::enemy_block(bad));
  minor_test::MinorStage s(2, 2, minor_test::terrain(), {}, BoatStage::collisionFiles(kBoatKinds[2], 0), scene);
  auto* ship = s.stage.find<FruitsBoat>("long ship");
  // A refused ship is still created and can be found by name; it is only left dead and without a
  // collision.
  ASSERT_NE(ship, nullptr) << s.stage.mReport;
  EXPECT_TRUE(ship->mRecordRefused);
  EXPECT_FALSE(family_test::alive(*ship));
  EXPECT_EQ(ship->body(), nullptr) << "no collision for a refused ship";
  EXPECT_NE(s.stage.mReport.find("long ship: the ship's scene record has no usable manager or rail name"),
            std::string::npos)
      << s.stage.mReport;
  // The good ship beside it loads as usual.
  auto* good = s.stage.find<FruitsBoat>("ship");
  ASSERT_NE(good, nullptr);
  EXPECT_FALSE(good->mRecordRefused);
}

TEST(FruitsBoat, ItsShadowIsAShipShapeOfItsOwnSizeAtItsOwnHeight) {
  BoatStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  TMBindShadowManager shadows("boat shadows");
  // Creating the manager makes it the current one, which is where requestShadow() puts its record.
  ASSERT_EQ(gShadowManager, &shadows);
  st.ship->mPosition = {100.0f, 40.0f, -200.0f};
  st.ship->mRotation.y = 30.0f;
  // Far from the ship's y of 40, so a shadow placed by the ground would show at once.
  st.ship->mGroundHeight = -500.0f;
  // Only the second size is changed: radiusZ has to follow it while radiusX keeps the ship's 800.
  st.ship->mShadowSize[1] = 600.0f;
  st.ship->requestShadow();
  ASSERT_EQ(shadows.mCount, 1u);
  const TShadowRequestRecord& r = shadows.mRecords[0];
  EXPECT_EQ(r.kind, TShadowRequestRecord::kShip);
  EXPECT_EQ(r.radiusX, 800.0f);
  EXPECT_EQ(r.radiusZ, 600.0f);
  EXPECT_EQ(r.x, 100.0f);
  EXPECT_EQ(r.y, 40.0f) << "never the ground height";
  EXPECT_EQ(r.z, -200.0f);
  EXPECT_EQ(r.angle, 30.0f);
  EXPECT_EQ(r.value, static_cast<std::int32_t>(FruitsBoat::kActorKind));
  // Hidden or shadowless ships ask for none.
  for (std::uint32_t flag : {TLiveActor::LIVE_DEAD, TLiveActor::LIVE_HIDDEN, TLiveActor::LIVE_NO_SHADOW}) {
    st.ship->mLiveFlag |= flag;
    st.ship->requestShadow();
    st.ship->mLiveFlag &= ~flag;
  }
  EXPECT_EQ(shadows.mCount, 1u);
}

TEST(FruitsBoat, ShipsAnswerNoMessageAndTheTraceLogsBoardingAndRocking) {
  BoatStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  for (std::uint32_t m : {0u, 1u, 2u, 4u, 14u, 15u}) EXPECT_FALSE(st.ship->receiveMessage(st.hero, m)) << m;
  EXPECT_TRUE(categoryClassLanded("FruitsBoat"));
  EXPECT_TRUE(categoryClassLanded("FruitsBoatManager"));
  st.frame();
  ::setenv("KVR_PORT_TRACE", "enemy8", 1);
  ::testing::internal::CaptureStdout();
  st.standOn(1000.0f, 0.0f);
  st.frame();
  st.heroAt({5000.0f, 0.0f, 5000.0f});
  st.frame();
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("KVR_PORT_TRACE");
  // "ship" in hex.
  const char* const order[] = {"rock 73686970 at 0.000 0.000 0.000 tilt 0.000", "board 73686970 at",
                               "ashore 73686970 at"};
  // Rocking is logged before boarding and with a tilt of 0.000: the line is written before the
  // push has moved the angle. Changing the order of these steps in the ship would break this test.
  enemy_trace::ExpectInOrder(out, order);
}

}  // namespace
