// The rolling family (spiked ball and boulder) over a synthetic floor, hand-made rails and the real
// player: the measured fall and the bounce it gives (never on water), the death after 301 stuck
// frames, the ball's end of rail and its shrinking, the boulder's throw at the player or at a rail
// node, rails too short for a placement, the hit-point divisor and the goop trail.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Camera/CubeVolume.h"
#include "Enemy/Gorogoro.h"
#include "Enemy/Igaiga.h"
#include "Enemy/RailGraph.h"
#include "Enemy/WalkerHook.h"
#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "Map/events/MapEvent.h"
#include "Player/Ruvio.h"
#include "Strategic/MathHelpers.h"
#include "System/RuvDirector.h"
#include "port/game_rand.h"
#include "tests/src/Enemy/family_stage.h"
#include "tests/src/Enemy/walker_stage.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/map/goop_writer.h"

namespace {

namespace fx = kvr::fixtures;
using walker_test::RailScope;

// std::atan2 gives radians, while the aim and its tolerance in the throw test are in degrees.
constexpr float kRadToDeg = 57.2957795f;
// Serves both as the kind of a whole stage floor and as the kind of a hand-made triangle set as an
// enemy's ground; the case tables use 0 for ordinary ground.
constexpr std::uint16_t kWater = 256;

// A floor at y -1 (feet at 0) over ±3000 and the real player far away.
struct RollingStage {
  // The default place for the player is still over the floor but 2900 from the origin, so a
  // boulder at the origin finds him beyond the 2000 within which it aims at him. Tests of the
  // throw pass their own place.
  explicit RollingStage(std::uint16_t floorKind = 0, const Vec& playerAt = {0.0f, 0.0f, 2900.0f})
      : director(walker_test::stageDirector()), stage(terrain(floorKind), {}) {
    player = &stage.player(playerAt);
    player->mFlags = 0;
    // Each case begins with cleared player flags and the shared no-ground triangle as his ground,
    // whatever the stage set up when it placed him.
    player->mGroundPoly = getNoGroundTriangle();
  }
  static fx::ColFile terrain(std::uint16_t kind) {
    fx::ColFile f;
    fx::col_add_floor(f, kind, -3000.0f, -3000.0f, 3000.0f, 3000.0f, -1.0f);
    return f;
  }
  // Members are initialised in the order they are declared, so stageDirector() has run before the
  // stage is built. Keep this one above the stage.
  TRuvDirector& director;
  mapobj_test::Stage stage;
  // Points at the player held by the stage, so it must not be used after the stage is gone and is
  // not deleted here.
  TRuvio* player = nullptr;
};

// railNode takes just x, z and the links, so the height and the flags are filled in afterwards.
// The flags matter for rails with an end, such as one marked with Igaiga::kEndNodeFlag.
fx::RailNodeSpec node(std::int16_t x, std::int16_t y, std::int16_t z, std::vector<std::uint16_t> links,
                      std::uint32_t flags = 0) {
  fx::RailNodeSpec n = walker_test::railNode(x, z, std::move(links));
  n.y = y;
  n.flags = flags;
  return n;
}

// A chain of `count` nodes 100 apart along x, each linked to its neighbours.
fx::RailSpec chain(const char* name, int count) {
  fx::RailSpec r{name, {}};
  for (int i = 0; i < count; ++i) {
    std::vector<std::uint16_t> links;
    // The two end nodes get one link and the inner ones two: with count 3 the links are {1}, {0,
    // 2}, {1}. A count of 1 gives a single node without links, which is the rail too short to roll
    // on. The x must fit 16 signed bits, so count may go up to 328 (the last node at 32700).
    if (i > 0) links.push_back(static_cast<std::uint16_t>(i - 1));
    if (i + 1 < count) links.push_back(static_cast<std::uint16_t>(i + 1));
    r.nodes.push_back(node(static_cast<std::int16_t>(i * 100), 0, 0, links));
  }
  return r;
}

// A square loop of side 1600 round the origin.
fx::RailSpec loop(const char* name) {
  // Each corner links to both its neighbours and none carries an end flag, so an enemy can roll on
  // for thousands of frames without the rail stopping it. Tests that are not about rails use it
  // for that reason.
  return {name,
          {node(-800, 0, -800, {1, 3}), node(800, 0, -800, {0, 2}), node(800, 0, 800, {1, 3}), node(-800, 0, 800, {2, 0})}};
}

// A family's manager with the rolling block of no file (the defaults) and room for its enemies,
// which it makes, initialises, lists and owns.
template <class Manager, class Enemy>
class TestRollingManager : public Manager {
public:
  // The parameter block, the capacity and the list of actors are set before initEnemyGroup, so the
  // group set-up finds them in place. make() adds to the same list, so a test must ask for enough
  // room before making more enemies than the default of four.
  explicit TestRollingManager(std::uint32_t capacity = 4) {
    this->mParams = mBlock.get();
    this->mCapacity = capacity;
    // The empty braces set every slot to null, so a slot that no enemy has joined can be told from
    // a used one.
    this->mActors = new TLiveActor*[capacity]{};
    this->initEnemyGroup();
  }
  // The order matters. The enemies are first cut loose from the manager and the count is set to 0,
  // so nothing is listed when clear() destroys them. The parameter pointer is dropped because
  // mBlock is destroyed after this body but before the base destructor runs, which would otherwise
  // hold a dangling pointer.
  ~TestRollingManager() override {
    for (auto& e : mMade) e->mManager = nullptr;
    this->mCount = 0;
    mMade.clear();
    this->mParams = nullptr;
  }
  TRollingEnemyParams& params() { return *mBlock; }
  // Initialised in the manager at `at`; reset into play when `alive`.
  Enemy& make(const Vec& at, bool alive = true) {
    // The vector holds pointers, so an enemy keeps its address when the vector grows and
    // references returned by earlier calls stay valid.
    mMade.push_back(std::make_unique<Enemy>());
    Enemy& e = *mMade.back();
    e.mPosition = at;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Joining the manager lists it there.
    e.init(this);
    // The boulders take their rails from the group set-up.
    this->initEnemyGroup();
    if (alive) {
      e.reset();
    } else {
      // A dead enemy is initialised and listed but not reset, which is the state from which the
      // manager's generate() can bring it into play.
      e.mLiveFlag |= TLiveActor::LIVE_DEAD;
    }
    // Both captures have to be ended here, or the next call could not start new ones. The text is
    // added to that of earlier calls, so a test can search everything said while its enemies were
    // made.
    log += ::testing::internal::GetCapturedStderr();
    log += ::testing::internal::GetCapturedStdout();
    return e;
  }
  // As a member it exists before the constructor body runs, which is where the manager is pointed
  // at it.
  std::unique_ptr<TRollingEnemyParams> mBlock = std::make_unique<TRollingEnemyParams>("/enemy/rollingtest.prm");
  std::vector<std::unique_ptr<Enemy>> mMade;
  std::string log;
};

using Balls = TestRollingManager<IgaigaManager, Igaiga>;
using Boulders = TestRollingManager<GorogoroManager, Gorogoro>;

// Steps this one enemy and not its manager or the player. The director's step count goes up after
// each control(), so whatever is timed by that count moves on as well; a loop that calls control()
// by hand has to do the same.
void frames(RollingStage& s, TLiveActor& e, int n) {
  for (int i = 0; i < n; ++i) {
    e.control();
    ++s.director.mCalcSteps;
  }
}

bool isDead(const TLiveActor& e) { return (e.mLiveFlag & TLiveActor::LIVE_DEAD) != 0; }
// The flag is numbered within the enemy's own range, so it must go through regionalLiveFlag before
// it can be compared with bits of mLiveFlag.
bool inFatalMode(const TLiveActor& e) {
  return (e.mLiveFlag & TGenericEnemy::regionalLiveFlag(TRollingEnemy::kFatalDamageFlag)) != 0;
}

TEST(RollingEnemy, FallMeasuresHeightOver80WrappedAtTheLimit) {
  struct Case {
    float height, wrap, speed;
  };
  // The speed is the height over 80, less whole multiples of the wrap: 300 / 80 = 3.75, while 1500
  // / 80 = 18.75 comes back to 3.75 after taking off 15. 1200 / 80 is exactly 15 and so gives 0. A
  // wrap of zero or less gives 0 instead of a division by it.
  const Case cases[] = {{300.0f, 15.0f, 3.75f}, {1500.0f, 15.0f, 3.75f}, {1200.0f, 15.0f, 0.0f},
                        {80.0f, 15.0f, 1.0f},   {300.0f, 0.0f, 0.0f},    {300.0f, -2.0f, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(TRollingEnemy::measureFall(c.height, c.wrap), c.speed) << c.height << " wrap " << c.wrap;
  }
}

// A fall measured at `height` above the ground, then a landing on ground of `kind`.
struct Landing {
  float height;
  std::uint16_t kind;
  bool boulder;
  // When this is false the speed below is not compared with a bounce; the vertical velocity is
  // then expected to be exactly 0.
  bool bounces;
  float speed;
};

TEST(RollingEnemy, LandingBouncesAboveThresholdAndNeverOnWater) {
  const Landing cases[] = {
      {300.0f, 0, false, true, 3.75f},   // 3.75 > 2 (the ball's threshold)
      {300.0f, kWater, false, false, 0.0f},
      {140.0f, 0, false, false, 0.0f},   // 1.75 <= 2
      {140.0f, 0, true, true, 1.75f},    // the boulder's threshold is 1
      {300.0f, kWater, true, false, 0.0f},
  };
  for (const Landing& c : cases) {
    RollingStage s;
    // Both rails are present in every case, because either family may be made and each looks for a
    // rail of its own name.
    RailScope rails({loop("igaiga"), loop("gorogoro0")});
    Balls balls;
    Boulders boulders;
    TRollingEnemy& e = c.boulder ? static_cast<TRollingEnemy&>(boulders.make({0, 0, 0}))
                                 : static_cast<TRollingEnemy&>(balls.make({0, 0, 0}));
    TCollisionTriangle ground;
    ground.mKind = c.kind;
    e.mGroundPoly = &ground;
    e.mGroundHeight = 0.0f;
    e.mInJump = 1;
    // The enemy hangs at the case's height over a ground height of 0 and is marked airborne, so
    // the first walkByKind measures the fall: 140 gives 140 / 80 = 1.75.
    e.mPosition.y = c.height;
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    e.walkByKind(2, 1.0f);
    // Putting it down on the ground and clearing the airborne flag makes the second walkByKind see
    // a landing, with the speed measured by the first still stored.
    e.mPosition.y = 0.0f;
    e.mLiveFlag &= ~TLiveActor::LIVE_AIRBORNE;
    // With the velocity cleared, an upward speed found afterwards can come from nothing but the
    // bounce.
    e.mVelocity = {0.0f, 0.0f, 0.0f};
    e.walkByKind(2, 1.0f);
    SCOPED_TRACE(std::to_string(c.height) + (c.boulder ? " boulder" : " ball") + " kind " + std::to_string(c.kind));
    EXPECT_EQ((e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0, c.bounces);
    if (c.bounces) {
      EXPECT_FLOAT_EQ(e.mVelocity.y, c.speed);
      // A bounce also lifts the enemy 5 above the ground it landed on.
      EXPECT_FLOAT_EQ(e.mPosition.y, 5.0f);
      EXPECT_EQ(e.mBounceSpeed, 0.0f) << "the measure starts again";
    } else {
      EXPECT_EQ(e.mVelocity.y, 0.0f);
    }
    EXPECT_EQ(e.mInJump, c.kind == kWater ? 1 : 0) << "water ends no jump";
    // The triangle is a local declared after the managers, so it is destroyed before the enemy.
    // The enemy must not be left pointing at it.
    e.mGroundPoly = getNoGroundTriangle();
  }
}

TEST(RollingEnemy, StuckFor301FramesDiesInFatalMode) {
  struct Case {
    bool boulder;
    std::int32_t stuck;
    bool dies;
  };
  // The limit is passed at 301, not reached at 300, and it is the same for both families.
  const Case cases[] = {{false, 300, false}, {false, 301, true}, {true, 300, false}, {true, 301, true}};
  for (const Case& c : cases) {
    RollingStage s;
    RailScope rails({loop("igaiga"), loop("gorogoro0")});
    Balls balls;
    Boulders boulders;
    TRollingEnemy& e = c.boulder ? static_cast<TRollingEnemy&>(boulders.make({0, 0, 0}))
                                 : static_cast<TRollingEnemy&>(balls.make({0, 0, 0}));
    // During a jump the call does no walking, so the count set below stays as it is. Otherwise 300
    // could become 301 before it is compared.
    e.mInJump = 1;
    e.mFramesWithoutProgress = c.stuck;
    e.walkByKind(2, 1.0f);
    SCOPED_TRACE(std::to_string(c.stuck) + (c.boulder ? " boulder" : " ball"));
    EXPECT_EQ(inFatalMode(e), c.dies);
    // The families die through different nerves: the boulder has its own, the ball uses the one
    // shared by minor enemies. The casts give both branches of the choice one type.
    const TNerveBase* dying = c.boulder ? static_cast<const TNerveBase*>(GorogoroNerveDying::get())
                                        : static_cast<const TNerveBase*>(TMinorEnemyNerveDie::get());
    EXPECT_EQ(e.getSpine()->getCurrentNerve() == dying, c.dies);
  }
}

TEST(RollingEnemy, BallPinnedAgainstAWallDiesOnceStuckLongEnough) {
  RollingStage s;
  RailScope rails({loop("igaiga")});
  Balls balls;
  Igaiga& e = balls.make({0, 0, 0});
  frames(s, e, 5);
  // The target stays out of reach while the ball is held in place, as against a wall.
  int frame = 0;
  // The limit of 400 ends the loop if the ball does not die; the checks below then fail instead of
  // the test hanging.
  for (; frame < 400 && !inFatalMode(e); ++frame) {
    // Putting the ball back before each step undoes whatever it rolled, and with the target 2000
    // away and no actor to follow it makes no progress that counts.
    e.mPosition = {0.0f, 0.0f, 0.0f};
    e.mWalkTargetActor = nullptr;
    e.mWalkTargetPoint = {2000.0f, 0.0f, 0.0f};
    e.control();
    ++s.director.mCalcSteps;
  }
  EXPECT_TRUE(inFatalMode(e));
  // The stuck count may already have been running during the 5 frames before the loop, so the
  // earliest possible frame is 301 - 5 = 296. The upper bound leaves a few frames for the count to
  // start.
  EXPECT_GE(frame, 296) << "not before 301 frames without progress";
  EXPECT_LE(frame, 305);
}

TEST(Igaiga, EndNodeStopsAndKillsWithin50Above) {
  struct Case {
    std::int16_t endY;
    bool killed;
  };
  // The ball rolls on the floor (feet at 0): an end node more than 50 below it never kills it.
  const Case cases[] = {{0, true}, {-40, true}, {-60, false}, {-100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endY);
    RollingStage s;
    RailScope rails({{"igaiga",
                      {node(0, 0, 0, {1}), node(600, 0, 0, {0, 2}), node(1400, c.endY, 0, {1}, Igaiga::kEndNodeFlag)}}});
    Balls balls;
    Igaiga& e = balls.make({0, 0, 0});
    int frame = 0;
    // A ball that is not killed runs through all 3000 frames, which gives it time to cover the
    // 1400 to the end node and settle there.
    for (; frame < 3000 && !isDead(e); ++frame) {
      e.control();
      ++s.director.mCalcSteps;
      if (e.getSpine()->getCurrentNerve() == TMinorEnemyNerveDie::get()) break;
    }
    // The end node has become the current one in both outcomes, so a surviving ball did reach the
    // end and did not merely stop on the way.
    EXPECT_EQ(e.mTracer->mCurrent, 2);
    if (c.killed) {
      EXPECT_EQ(e.getSpine()->getCurrentNerve(), TMinorEnemyNerveDie::get()) << "killed at frame " << frame;
      EXPECT_EQ(e.mDefeatAnmSelect, 1);
    } else {
      EXPECT_NE(e.getSpine()->getCurrentNerve(), TMinorEnemyNerveDie::get());
      EXPECT_FALSE(isDead(e));
      const float dx = 1400.0f - e.mPosition.x;
      EXPECT_LT(std::fabs(dx), 300.0f) << "waits at the end";
      const float x = e.mPosition.x;
      // Being near the end is not enough, as the ball might still be creeping. 100 more frames
      // must move it by no more than 1.
      frames(s, e, 100);
      EXPECT_NEAR(e.mPosition.x, x, 1.0f) << "no walking at the rail's end";
    }
  }
}

TEST(Igaiga, ShrinksToHalfInAbout2500FramesAndStays) {
  RollingStage s;
  RailScope rails({loop("igaiga")});
  Balls balls;
  Igaiga& e = balls.make({0, 0, 0});
  const float base = e.mBaseBodyScale;
  // The size goes down evenly from 1: losing 0.25 in 1250 frames is 0.0002 a frame, which reaches
  // 0.5 at frame 2500.
  frames(s, e, 1250);
  EXPECT_NEAR(e.mSizeFactor, 0.75f, 0.001f);
  // This is frame 2480, where the size is about 0.504 and still above the half. The 40 frames
  // after it pass the limit at 2500, and the last 500 show that the size does not go below it.
  frames(s, e, 1230);
  EXPECT_GT(e.mSizeFactor, 0.5f);
  frames(s, e, 40);
  EXPECT_FLOAT_EQ(e.mSizeFactor, 0.5f);
  frames(s, e, 500);
  ASSERT_FALSE(isDead(e));
  EXPECT_FLOAT_EQ(e.mSizeFactor, 0.5f);
  // The drawn scale is the scale the ball started with times the size factor, so the start value
  // has to be read before any frame has run.
  EXPECT_FLOAT_EQ(e.mScale.x, base * 0.5f);
}

TEST(Igaiga, WaterGrowsItOnlyWhenTheRateAllowsAndFullGrowthBursts) {
  struct Case {
    float rate;
    bool bursts;
  };
  const Case cases[] = {{1.0f, false}, {1.6f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    RollingStage s;
    RailScope rails({loop("igaiga")});
    Balls balls;
    // Set before the ball is made, so the rate is in force from its set-up on.
    balls.params().mSLExpandRate.set(c.rate);
    Igaiga& e = balls.make({0, 0, 0});
    frames(s, e, 2);
    // One hit and one frame in turn, up to 60 times. At rate 1.0 the growth is still exactly 1
    // after all of them, while at 1.6 the ball must burst before they run out.
    for (int i = 0; i < 60 && !inFatalMode(e); ++i) {
      e.hitByWater(nullptr);
      frames(s, e, 1);
    }
    EXPECT_EQ(inFatalMode(e), c.bursts);
    if (!c.bursts) {
      EXPECT_FLOAT_EQ(e.mGrowth, 1.0f);
    }
  }
}

TEST(Gorogoro, GenerateRollingAimsAtThePlayerWithin2000ElseAtTheNearestNode) {
  struct Case {
    float playerDistance;
    bool atPlayer;
  };
  // The first two rows stand 1 to either side of the limit of 2000; the other two lie well inside
  // and well outside it.
  const Case cases[] = {{1999.0f, true}, {2001.0f, false}, {500.0f, true}, {2600.0f, false}};
  for (const Case& c : cases) {
    // The heading has a random part, so several seeds are tried and each must stay within 15
    // degrees of the aim.
    for (std::uint32_t seed : {1u, 77u, 4242u}) {
      SCOPED_TRACE(std::to_string(c.playerDistance) + " seed " + std::to_string(seed));
      // The player lies along +x from the point, the rail's nearest node along +z.
      RollingStage s(0, {c.playerDistance, 0.0f, 0.0f});
      // Both nodes lie along +z, at right angles to the player, so the two aims are 90 degrees
      // apart and the tolerance cannot confuse them. Node 0, at 900, is the nearest and must
      // become the current one in either case.
      RailScope rails({{"gorogoro0", {node(0, 0, 900, {1}), node(0, 0, 2500, {0})}}});
      Boulders boulders;
      Gorogoro& e = boulders.make({0, 0, 0});
      // Seeded after the boulder is made, so that numbers drawn during its set-up do not shift
      // those used for the throw.
      port::game_srand(seed);
      e.generateRolling({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
      // With x as the first argument, a heading of 0 points along +z and 90 along +x: a velocity
      // of (1, 0, 0) gives 90.
      const float heading = std::atan2(e.mVelocity.x, e.mVelocity.z) * kRadToDeg;
      const float aim = c.atPlayer ? 90.0f : 0.0f;
      EXPECT_LE(std::fabs(heading - aim), 15.0f) << "heading " << heading;
      EXPECT_GT(e.mVelocity.y, 0.0f);
      EXPECT_EQ(e.mInJump, 1);
      EXPECT_EQ(e.mTracer->mCurrent, 0);
      EXPECT_EQ(e.mWaypoints.mCount, c.atPlayer ? 1 : 0) << "the walk target saved only for the player";
      if (c.atPlayer) {
        EXPECT_EQ(e.mWalkTargetPoint.x, c.playerDistance);
      }
    }
  }
}

TEST(Gorogoro, GenerateRollingOntoItsOwnTargetJumpsStraightUpFacing90) {
  // The player stands on the very point of the throw, so there is no direction to him. The boulder
  // must then get no sideways speed and a fixed facing, not a value worked out from a zero-length
  // vector.
  RollingStage s(0, {0.0f, 0.0f, 0.0f});
  RailScope rails({{"gorogoro0", {node(0, 0, 900, {1}), node(0, 0, 2500, {0})}}});
  Boulders boulders;
  Gorogoro& e = boulders.make({0, 0, 0});
  e.generateRolling({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
  EXPECT_EQ(e.mVelocity.x, 0.0f);
  EXPECT_EQ(e.mVelocity.z, 0.0f);
  EXPECT_GT(e.mVelocity.y, 0.0f);
  EXPECT_EQ(e.mRotation.y, 90.0f);
}

TEST(Gorogoro, WaterFadesButNeverKillsAndTheHitPointDivisorIsAtLeastOne) {
  struct Case {
    std::uint8_t hitPointMax;
    std::uint8_t alpha;
  };
  // One hit of power 1 from full hit points.
  const Case cases[] = {{0, 0}, {1, 0}, {2, 127}, {4, 191}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.hitPointMax));
    RollingStage s;
    RailScope rails({loop("gorogoro0")});
    Boulders boulders;
    boulders.params().mSLHitPointMax.set(c.hitPointMax);
    Gorogoro& e = boulders.make({0, 0, 0});
    ASSERT_EQ(e.mHitPoints, c.hitPointMax);
    // The test takes the hit's one point off itself, since hitByWater works from what is already
    // left. The check for 0 keeps the unsigned byte from wrapping round to 255.
    e.mHitPoints = static_cast<std::uint8_t>(c.hitPointMax > 0 ? c.hitPointMax - 1 : 0);
    e.hitByWater(nullptr);
    EXPECT_EQ(e.mColour.a, c.alpha);
    // Even where the hit left 0 points, at maxima of 0 and 1, the call brings them back to at
    // least 1, though the alpha has dropped to 0.
    EXPECT_GE(e.mHitPoints, 1) << "water never kills it";
    EXPECT_FALSE(isDead(e));
  }
}

TEST(RollingEnemy, MissingOrShortRailsLeaveTheEnemyWhereItIsAndSaySo) {
  struct Case {
    const char* what;
    std::vector<fx::RailSpec> rails;
  };
  // In the first case there is a rail but not one with the ball's name; in the second the name
  // fits but the single node leads nowhere.
  const std::vector<Case> cases = {{"no rail", {chain("other", 3)}}, {"one node", {chain("igaiga", 1)}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RollingStage s;
    RailScope rails(c.rails);
    Balls balls;
    // A place away from every node, so a ball moved onto the rail would show up in the position
    // checks.
    Igaiga& e = balls.make({321.0f, 0.0f, -45.0f});
    EXPECT_EQ(e.mPosition.x, 321.0f);
    EXPECT_EQ(e.mPosition.z, -45.0f);
    EXPECT_NE(balls.log.find("\"igaiga\""), std::string::npos) << balls.log;
    EXPECT_EQ(e.mRailRefused, 1);
    // A refused ball must still be able to run its frames without a rail to follow.
    frames(s, e, 3);
    EXPECT_FALSE(isDead(e));
  }
}

TEST(GorogoroManager, FirstGenerationPlacesTwoBouldersAtNodes10And16WhenTheRailHasThem) {
  struct Case {
    const char* what;
    int nodes;
    int boulders;
    float firstX, secondX;
    bool refused;
  };
  // Node i lies at x = 100 i; a refused placement leaves the reset boulder on node 0 (y + 10).
  const Case cases[] = {{"long rail", 20, 2, 1000.0f, 1600.0f, false},
                        {"node 17 missing", 17, 2, 1000.0f, 0.0f, true},
                        {"node 11 missing", 11, 2, 0.0f, 0.0f, true},
                        {"one boulder", 20, 1, 1000.0f, 0.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RollingStage s;
    RailScope rails({chain("gorogoro0", c.nodes)});
    Boulders boulders;
    boulders.params().mSLGenerateInterval.set(0);
    // The first boulder starts dead and the second alive, which shows that the first generation
    // places both kinds.
    for (int i = 0; i < c.boulders; ++i) boulders.make({0, 0, 0}, i == 1);
    TMapEventSink event("sink");
    boulders.mStageEvent = &event;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    boulders.generate();
    std::string log = ::testing::internal::GetCapturedStdout();
    log += ::testing::internal::GetCapturedStderr();
    Gorogoro& first = *boulders.mMade[0];
    EXPECT_FALSE(isDead(first));
    EXPECT_FLOAT_EQ(first.mPosition.x, c.firstX);
    if (c.boulders > 1) {
      EXPECT_FLOAT_EQ(boulders.mMade[1]->mPosition.x, c.secondX) << "placed even though it was alive";
    }
    // A refusal may complain of too few nodes or of too few boulders, so either word in the output
    // counts.
    const bool said = log.find("nodes") != std::string::npos || log.find("boulders") != std::string::npos;
    EXPECT_EQ(said, c.refused) << log;
    // The flag is cleared in the refused cases as well, so the first placement is not tried again
    // on later calls.
    EXPECT_EQ(boulders.mFirstGeneration, 0);
  }
}

TEST(Gorogoro, DyingOpensOnceWhetherKilledBetweenFramesOrInsideAStep) {
  struct Case {
    const char* what;
    bool insideStep;
  };
  const Case cases[] = {{"killed between frames", false}, {"stuck inside its roll", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RollingStage s;
    RailScope rails({loop("gorogoro0")});
    // A model whose animations (defeat, fatal damage, roll) outlast the frames run here.
    family_test::CharacterFolder files("gorogorotest", "bosspaku_head.bmd", {200, 200, 200});
    ASSERT_TRUE(files.ok());
    Boulders boulders;
    // Set before the boulder is made, because its model is expected to be there straight after its
    // set-up.
    boulders.mCharacter = files.character();
    Gorogoro& e = boulders.make({0, 0, 0});
    ASSERT_NE(e.mAnmModel, nullptr);
    frames(s, e, 3);
    ASSERT_NE(boulders.mStampRing, nullptr);
    // Taken after the first frames, so that prints left while it was simply rolling are not
    // counted with those of the death.
    const int placed = boulders.mStampRing->mPlaced;
    if (c.insideStep) {
      // No walking this frame: the count of frames without progress stays where it is.
      e.mInJump = 1;
      // The next step finds the limit reached and starts the death from within the boulder's own
      // roll, whereas kill() below starts it from outside a step. Both must lead into the same
      // nerve.
      e.mFramesWithoutProgress = TRollingEnemy::kStuckFrames;
    } else {
      e.kill();
    }
    // More than one frame is run, so an opening that was repeated would leave a second print and
    // fail the count below.
    frames(s, e, 4);
    EXPECT_EQ(e.getSpine()->getCurrentNerve(), GorogoroNerveDying::get());
    EXPECT_EQ(e.mDyingOpened, 1);
    // A defeat leaves one print; the fatal damage none (its particle stays on the ground instead).
    EXPECT_EQ(boulders.mStampRing->mPlaced - placed, c.insideStep ? 0 : 1);
    EXPECT_EQ(e.mCurBckIndex, c.insideStep ? Gorogoro::kAnmFatal : Gorogoro::kAnmDefeat);
  }
}

TEST(Gorogoro, RollingOntoWaterDiesWithoutReward) {
  struct Case {
    std::uint16_t kind;
    bool dies;
  };
  const Case cases[] = {{0, false}, {kWater, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    RollingStage s(c.kind);
    RailScope rails({loop("gorogoro0")});
    Boulders boulders;
    Gorogoro& e = boulders.make({0, 0, 0});
    // The reset leaves the boulder a little above the floor, so it needs some frames to come down
    // and touch the water.
    frames(s, e, 30);
    const std::uint32_t noReward = TGenericEnemy::regionalLiveFlag(TRollingEnemy::kNoRewardFlag);
    // After 30 frames the death may be under way or already finished, so either state counts.
    EXPECT_EQ(e.getSpine()->getLatestNerve() == GorogoroNerveDying::get() || isDead(e), c.dies);
    EXPECT_EQ((e.mLiveFlag & noReward) != 0, c.dies);
  }
}

TEST(Igaiga, DefeatAnimationFollowsTheLethalMessage) {
  struct Case {
    std::uint32_t message;
    std::int32_t animation;
  };
  // Message 1 has an animation of its own; the other two lethal messages share the ordinary one.
  const Case cases[] = {{1, Igaiga::kAnmDownByStomp}, {0, Igaiga::kAnmDown}, {3, Igaiga::kAnmDown}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RollingStage s;
    RailScope rails({loop("igaiga")});
    Balls balls;
    Igaiga& e = balls.make({0, 0, 0});
    frames(s, e, 3);
    EXPECT_TRUE(e.receiveMessage(s.player, c.message));
    // The message picks the animation, but it is looked at only after the next frame has run.
    frames(s, e, 1);
    EXPECT_EQ(e.mCurBckIndex, c.animation);
  }
}

TEST(Igaiga, ShotFliesWithItsVelocityThenRollsOnceLanded) {
  RollingStage s;
  RailScope rails({loop("igaiga")});
  Balls balls;
  Igaiga& e = balls.make({0, 0, 0});
  // The reset puts the ball above its node, so it is given time to land. The shot must start from
  // the ground for the rise checked below to mean anything.
  frames(s, e, 40);
  ASSERT_EQ((e.mLiveFlag & TLiveActor::LIVE_AIRBORNE), 0u);
  // Switched on by hand, so that the check after the shot proves that shoot() itself clears it.
  // With it still set the ball could not find the floor to land on.
  e.mLiveFlag |= TLiveActor::LIVE_NO_GROUND_CHECK;
  e.shoot({3.0f, 12.0f, 0.0f});
  EXPECT_EQ(e.getSpine()->getCurrentNerve(), IgaigaNerveShot::get());
  EXPECT_EQ((e.mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK), 0u) << "ground checks back on";
  EXPECT_EQ(e.mInJump, 1);
  const float x = e.mPosition.x;
  frames(s, e, 1);
  EXPECT_EQ(e.mCurBckIndex, Igaiga::kAnmShoot);
  EXPECT_GT(e.mPosition.y, 10.0f) << "lifted and on its way up";
  int frame = 0;
  for (; frame < 400 && e.getSpine()->getCurrentNerve() == IgaigaNerveShot::get(); ++frame) frames(s, e, 1);
  EXPECT_LT(frame, 400);
  // At 3 a frame along x, more than 60 means the ball kept the shot's speed for over 20 frames of
  // flight.
  EXPECT_GT(e.mPosition.x - x, 3.0f * 20.0f) << "carried by the shot velocity";
  // The loop ends when the shot nerve is gone; one more frame lets the ball settle into its roll.
  frames(s, e, 1);
  EXPECT_EQ(e.getSpine()->getCurrentNerve(), IgaigaNerveRoll::get());
}

// An actor that counts the messages it is sent.
class CountingActor : public TLiveActor {
public:
  explicit CountingActor(std::uint32_t kind) : TLiveActor("counting") { mActorKind = kind; }
  // Returns false, so the sender is told that the message was not taken; the sender itself is not
  // recorded.
  bool receiveMessage(HitActor*, std::uint32_t message) override {
    messages.push_back(message);
    return false;
  }
  std::vector<std::uint32_t> messages;
};

TEST(RollingEnemy, PushedByTheCrusherItDiesAndOthersAreHit) {
  struct Case {
    std::uint32_t kind;
    bool dies;
  };
  // The first kind is the one that kills on a push; the other two stand for actors that are merely
  // bumped into.
  const Case cases[] = {{TRollingEnemy::kPushKillerKind, true}, {0x40000064, false}, {0x10000002, false}};
  for (const Case& c : cases) {
    for (bool boulder : {false, true}) {
      SCOPED_TRACE(std::to_string(c.kind) + (boulder ? " boulder" : " ball"));
      RollingStage s;
      RailScope rails({loop("igaiga"), loop("gorogoro0")});
      Balls balls;
      Boulders boulders;
      TRollingEnemy& e = boulder ? static_cast<TRollingEnemy&>(boulders.make({0, 0, 0}))
                                 : static_cast<TRollingEnemy&>(balls.make({0, 0, 0}));
      CountingActor other(c.kind);
      // The call does more than answer. It returns true and puts the enemy into its dying nerve
      // for the killing kind; for others it returns false and sends them one contact message.
      EXPECT_EQ(e.canBePushed(&other), c.dies);
      const TNerveBase* dying = boulder ? static_cast<const TNerveBase*>(GorogoroNerveDying::get())
                                        : static_cast<const TNerveBase*>(TMinorEnemyNerveDie::get());
      EXPECT_EQ(e.getSpine()->getCurrentNerve() == dying, c.dies);
      EXPECT_EQ(other.messages, c.dies ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{TRollingEnemy::kMsgContact});
    }
  }
}

TEST(Igaiga, DroppedFrom300ItBouncesBackAt375ButNotOnWater) {
  struct Case {
    std::uint16_t floorKind;
    bool bounces;
  };
  const Case cases[] = {{0, true}, {kWater, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.floorKind);
    RollingStage s(c.floorKind);
    // Its reset lifts the ball 30 above node 0: 300 above the feet's height of 0.
    const std::int16_t y = 270;
    RailScope rails({{"igaiga", {node(-800, y, -800, {1, 3}), node(800, y, -800, {0, 2}), node(800, y, 800, {1, 3}),
                                 node(-800, y, 800, {2, 0})}}});
    Balls balls;
    Igaiga& e = balls.make({0, 0, 0});
    ASSERT_FLOAT_EQ(e.mPosition.y, 300.0f);
    float measured = 0.0f;
    bool fell = false;
    bool rose = false;
    for (int i = 0; i < 200; ++i) {
      frames(s, e, 1);
      // The largest value is kept because landing clears the measure, so reading it at the end
      // would miss it.
      measured = std::fmax(measured, e.mBounceSpeed);
      if (e.mVelocity.y < 0.0f) fell = true;
      // Upward speed counts as a bounce only once the ball has been seen falling.
      if (fell && e.mVelocity.y > 0.0f) rose = true;
    }
    EXPECT_TRUE(fell);
    EXPECT_NEAR(measured, 3.75f, 0.02f) << "300 / 80";
    EXPECT_EQ(rose, c.bounces);
  }
}

// A stage event whose step 1 is pending while the test says so.
struct StepEvent : TMapEvent {
  StepEvent() : TMapEvent("step event") {}
  // Other step numbers report as done even while pending is set, so a manager asking about the
  // wrong step would not be held up.
  bool isStepPending(std::int32_t i) const override { return i == 1 && pending; }
  bool pending = false;
};

TEST(GorogoroManager, GeneratesAfterTheIntervalOnlyDeadBouldersAndWaitsForTheEvent) {
  struct Case {
    const char* what;
    bool withEvent;
    bool pending;
    bool anyDead;
    bool generated;
  };
  const Case cases[] = {{"no event", false, false, true, true},
                        {"event done", true, false, true, true},
                        {"event pending", true, true, true, false},
                        {"none dead", false, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RollingStage s;
    RailScope rails({chain("gorogoro0", 20)});
    Boulders boulders;
    boulders.params().mSLGenerateInterval.set(3);
    // The first boulder is the only one that may be dead. In the last row both are alive, and
    // nothing is left to generate.
    Gorogoro& a = boulders.make({0, 0, 0}, !c.anyDead);
    Gorogoro& b = boulders.make({0, 0, 0}, true);
    StepEvent event;
    event.pending = c.pending;
    if (c.withEvent) boulders.mStageEvent = &event;
    // With an interval of 3, three calls only count. The fourth is the first that may generate.
    for (int i = 0; i < 3; ++i) boulders.generate();
    EXPECT_TRUE(isDead(a) == c.anyDead) << "nothing before the interval has passed";
    boulders.generate();
    EXPECT_EQ(!isDead(a) && c.anyDead, c.generated);
    EXPECT_FALSE(isDead(b));
    if (c.pending) {
      // The counter stays at the full interval while the event is pending, so the boulder appears
      // on the first call after the step is done, without a second wait of 3.
      EXPECT_EQ(boulders.mGenerateCounter, 3) << "tried again on the next frame";
      event.pending = false;
      boulders.generate();
      EXPECT_FALSE(isDead(a)) << "generated once the step is done";
    }
  }
}

TEST(Igaiga, RollingIntoAnActorsWallOrOntoItsGroundHitsThatActor) {
  struct Case {
    bool wall;
    bool ground;
    std::size_t messages;
  };
  // Wall and ground are reported separately, so an actor that owns both gets two messages.
  const Case cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}, {true, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.wall) + " " + std::to_string(c.ground));
    RollingStage s;
    RailScope rails({loop("igaiga")});
    Balls balls;
    Igaiga& e = balls.make({0, 0, 0});
    // Long enough for the ball to land and be rolling before its contacts are replaced by hand.
    frames(s, e, 60);
    CountingActor owner(0x40000064);
    TCollisionTriangle wall;
    wall.mOwner = &owner;
    TCollisionTriangle ground;
    ground.mOwner = &owner;
    TWalkerGroundHook* hook = e.getWalkerHook();
    ASSERT_NE(hook, nullptr);
    // Walls left over from the frames above would add messages of their own.
    hook->mWallsMetCount = 0;
    if (c.wall) {
      hook->mWallsMet[0] = &wall;
      hook->mWallsMetCount = 1;
    }
    const TCollisionTriangle* before = e.mGroundPoly;
    if (c.ground) {
      e.mGroundPoly = &ground;
      // Without this an airborne ball would not be treated as rolling on the triangle just put
      // under it.
      e.mLiveFlag &= ~TLiveActor::LIVE_AIRBORNE;
    }
    e.walkByKind(2, 1.0f);
    EXPECT_EQ(owner.messages.size(), c.messages);
    for (std::uint32_t m : owner.messages) EXPECT_EQ(m, TRollingEnemy::kMsgContact);
    // Both triangles are locals declared after the ball's manager and so are destroyed first. The
    // hook and the ball must let go of them before the case ends.
    hook->mWallsMetCount = 0;
    e.mGroundPoly = before;
  }
}

TEST(Gorogoro, ClippedInsideAMirrorVolumeItIsStillPosedForTheReflection) {
  struct Case {
    bool inMirror;
    bool posed;
  };
  const Case cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inMirror);
    TCubeVolumeSet mirrors("mirrors", "table");
    mirrors.mCount = 1;
    mirrors.mCubes[0] = {{0.0f, -100.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1000.0f, 2000.0f, 1000.0f}, 0x80, 0};
    RollingStage s;
    // After the stage: its first set-up in a program clears the map's cube sets.
    gCubeSets[kCubeMirror] = &mirrors;
    RailScope rails({loop("gorogoro0")});
    family_test::CharacterFolder files("gorogoromirror", "bosspaku_head.bmd", {200, 200, 200});
    ASSERT_TRUE(files.ok());
    Boulders boulders;
    boulders.mCharacter = files.character();
    Gorogoro& e = boulders.make({0, 0, 0});
    ASSERT_NE(e.mAnmModel, nullptr);
    ASSERT_NE(e.mAnmModel->mModel, nullptr);
    const Vec at = c.inMirror ? Vec{100.0f, 0.0f, 50.0f} : Vec{2500.0f, 0.0f, 50.0f};
    e.mPosition = at;
    // A clipped boulder is normally not posed, so a changed matrix below can only come from the
    // check against the mirror volume.
    e.mLiveFlag |= TLiveActor::LIVE_CLIPPED;
    // A mark in the matrix's x translation that matches neither place used here, 100 or 2500. If
    // it is still there after perform(), the model was not posed.
    e.mAnmModel->mModel->mBaseMatrix[0][3] = -1.0f;
    TGfxContext context;
    e.perform(0x2, context);
    const float lift = boulders.params().mSLGroundOffsetY.get();
    if (c.posed) {
      EXPECT_EQ(e.mAnmModel->mModel->mBaseMatrix[0][3], at.x);
      EXPECT_EQ(e.mAnmModel->mModel->mBaseMatrix[1][3], at.y + lift) << "raised by the ground offset";
    } else {
      EXPECT_EQ(e.mAnmModel->mModel->mBaseMatrix[0][3], -1.0f);
    }
    // The volume set is a local of this case, so the global table must not keep pointing at it.
    gCubeSets[kCubeMirror] = nullptr;
  }
}

// The current goop layer over the floor, for the scope's life.
class FloorGoop {
public:
  FloorGoop() {
    fx::GoopLayer floor;
    // The layer reaches 4096 each way, past the floor's 3000, so no part of the floor lies outside
    // it.
    floor.minU = -4096.0f;
    floor.minV = -4096.0f;
    floor.maxU = 4096.0f;
    floor.maxV = 4096.0f;
    floor.cellSize = 1024.0f;
    std::vector<std::uint8_t> file = fx::goop_table({floor});
    ::testing::internal::CaptureStdout();
    mLoaded = mGoop.loadTable(file.data(), static_cast<std::uint32_t>(file.size()));
    ::testing::internal::GetCapturedStdout();
  }
  // This body runs before mGoop is destroyed, so the current layer is dropped while the object
  // still exists and later tests do not find a dead one.
  ~FloorGoop() { TPollution::forgetCurrent(); }
  bool ok() const { return mLoaded && TPollution::current() == &mGoop; }
  // Reads the stamps of the renderer's kind 1. A result of -1 means that the renderer has no such
  // kind, which differs from having it with 0 stamps.
  int trailStamps() const { return mGoop.mRenderer.mKindCount > 1 ? mGoop.mRenderer.mKinds[1].mCount : -1; }

private:
  TPollution mGoop{"goop"};
  bool mLoaded = false;
};

TEST(RollingEnemy, RollingOnTheGroundLaysAGoopTrailAndHighUpNone) {
  struct Case {
    bool boulder;
    bool high;
  };
  const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.boulder ? "boulder" : "ball") + (c.high ? " high" : " on the ground"));
    RollingStage s;
    RailScope rails({loop("igaiga"), loop("gorogoro0")});
    FloorGoop goop;
    ASSERT_TRUE(goop.ok());
    Balls balls;
    Boulders boulders;
    TRollingEnemy& e = c.boulder ? static_cast<TRollingEnemy&>(boulders.make({0, 0, 0}))
                                 : static_cast<TRollingEnemy&>(balls.make({0, 0, 0}));
    // With the ground check off, the enemy can be held above the floor without being brought back
    // to it.
    if (c.high) e.mLiveFlag |= TLiveActor::LIVE_NO_GROUND_CHECK;
    frames(s, e, 5);
    ASSERT_FALSE(isDead(e));
    const int before = goop.trailStamps();
    // At one stamp every 60 steps, 130 steps hold at least two, wherever in the interval the count
    // begins.
    for (int i = 0; i < 130; ++i) {
      if (c.high) e.mPosition.y = e.mGroundHeight + 200.0f;
      e.control();
      ++s.director.mCalcSteps;
    }
    // A dead enemy would lay no trail either, and the high cases would then pass for the wrong
    // reason.
    ASSERT_FALSE(isDead(e));
    if (c.high) {
      EXPECT_EQ(goop.trailStamps(), before);
    } else {
      EXPECT_GE(goop.trailStamps() - before, 2) << "one every 60 steps";
    }
  }
}

}  // namespace
