// The rail-patrol biting fish in a lake on a square rail 500 under the water line, with a player
// that records what it is sent: it patrols, notices the player and waits for its search, chases,
// grabs him through its body, dives, drags and lets him go (always before it turns back), gives
// up on a player too far, too high or too low or when it strays from its rail, and lets go when it
// is killed or removed holding him.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/RailGraph.h"
#include "Enemy/TabePuku.h"
#include "Enemy/TobiPuku.h"
#include "StandIn/SceneObjects.h"
#include "System/NameRefGen.h"
#include "Player/RuvioAccess.h"
#include "Strategic/MathHelpers.h"
#include "port/game_rand.h"
#include "tests/src/Enemy/fish_stage.h"
#include "tests/src/Enemy/recording_player.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"
#include "Zstream/ZSPStream.h"

namespace tabe_puku_test {

using fish_test::FishManager;
using fish_test::FishStage;
using Fishes = FishManager<TabePukuManager, TabePukuParams, TabePuku>;

// Message numbers as RecordingPlayer logs them in mMessages. The tests compare the whole log or
// count one number, so a second take or a second release shows up as a failure.
constexpr std::uint32_t kMsgTake = 4;
constexpr std::uint32_t kMsgLetGo = 8;
constexpr float kRailY = -500.0f;

// The links are indexes into the node list of the same rail. In the square below, {1, 3} on node 0
// joins it to its two neighbours, and each link is given from both ends. The height is set here
// because railNode takes only x and z.
fish_test::fx::RailNodeSpec node(std::int16_t x, std::int16_t z, std::vector<std::uint16_t> links) {
  fish_test::fx::RailNodeSpec n = walker_test::railNode(x, z, std::move(links));
  n.y = static_cast<std::int16_t>(kRailY);
  return n;
}

// The lake, a square rail "main" (x 1500..2500, z 0..1000) at y -500, and a recording player.
struct Lake {
  // Both player globals must point at the recorder before refreshPlayerGlobals runs. The player
  // starts about 4060 from the nearest rail corner, so a fish on patrol doesn't meet him until a
  // test moves him.
  explicit Lake(const std::function<void(fish_test::fx::ColFile&)>& walls = {})
      : stage({0, 0, 0}, false, walls),
        rails({{"main", {node(1500, 0, {1, 3}), node(2500, 0, {0, 2}), node(2500, 1000, {1, 3}), node(1500, 1000, {2, 0})}}}) {
    gPlayerCurrent = gPlayer = &player;
    refreshPlayerGlobals();
    player.mPosition = {-2000.0f, 0.0f, -2000.0f};
  }
  // The globals are cleared in the destructor body, before the members go, so they never point at
  // a destroyed player. The globals are shared by the whole program, so keep only one Lake alive
  // at a time.
  ~Lake() { clearPlayerGlobals(); }
  // The graph is set before the patrol nerve starts, since the patrol reads its nodes from the
  // tracer. Tests that need another state call initNerve again on the fish they get back.
  TabePuku& fish(const Vec& at) {
    TabePuku& f = fishes.make(at);
    f.mTracer->setGraph(rails.graph("main"));
    f.getSpine()->initNerve(TabePukuNervePatrol::get());
    return f;
  }
  // Only control() runs here, not a perform pass, so the director's step count is advanced by hand
  // after it.
  void frame(TabePuku& f) {
    f.control();
    ++stage.director.mCalcSteps;
  }
  // One frame in which the fish's body meets the player.
  void touchFrame(TabePuku& f) {
    // The hit is put straight into the body's list, so the contact doesn't depend on how close the
    // two are. The count is zeroed after the frame to make the touch last exactly one frame.
    f.mBody->addHit(&player);
    frame(f);
    f.mBody->mHitCount = 0;
  }
  // Members are destroyed in reverse order: the fishes go first, while the player, rails and stage
  // they refer to still exist. Keep the pool last.
  FishStage stage;
  walker_test::RailScope rails;
  RecordingPlayer player;
  Fishes fishes;
};

// The latest nerve is the one that last ran, while getCurrentNerve may already have moved on.
// After a change the current nerve differs at once, but the latest one follows a frame later,
// which is why several tests run one more frame before checking it.
const TNerveBase* latest(const TabePuku& f) { return f.getSpine()->getLatestNerve(); }

int countOf(const std::vector<std::uint32_t>& messages, std::uint32_t m) {
  return static_cast<int>(std::count(messages.begin(), messages.end(), m));
}

TEST(TabePuku, PatrolsNoticesChasesBitesDivesDragsAndLetsGoBeforeItReturns) {
  // A fixed seed makes the random choices repeat, so the frame limits below hold on every run.
  port::game_srand(21);
  Lake lake;
  TabePuku& f = lake.fish({1500.0f, kRailY, 0.0f});
  EXPECT_EQ(f.mActorKind, TabePuku::kKind);
  EXPECT_EQ(f.mBody->mActorKind, TabePuku::kKind);
  // Patrol: from node to node along the rail, the player out of sight.
  std::vector<std::int32_t> nodes;
  // A node is added only when the tracer's current node changes, so three entries mean at least
  // two moves along the rail. The assertion inside the loop stops at the first frame in which the
  // patrol is left.
  for (int i = 0; i < 4000; ++i) {
    lake.frame(f);
    ASSERT_EQ(latest(f), TabePukuNervePatrol::get()) << "frame " << i;
    if (nodes.empty() || nodes.back() != f.mTracer->mCurrent) nodes.push_back(f.mTracer->mCurrent);
  }
  EXPECT_GE(nodes.size(), 3u) << "node to node";
  EXPECT_TRUE(lake.player.mMessages.empty());
  // The player comes within its awareness: it notices, waits for its search, then chases.
  lake.player.mPosition = vec3Add(f.mPosition, {300.0f, 0.0f, 0.0f});
  lake.frame(f);
  EXPECT_EQ(latest(f), TabePukuNervePatrol::get()) << "the patrol that saw him has ended";
  lake.frame(f);
  EXPECT_EQ(latest(f), TabePukuNerveNotice::get());
  // The wait before the chase may take a few frames, so up to three are allowed. The assertion
  // after the loop fails if the chase hasn't begun by then.
  for (int i = 0; i < 3 && latest(f) != TabePukuNerveChase::get(); ++i) lake.frame(f);
  ASSERT_EQ(latest(f), TabePukuNerveChase::get());
  EXPECT_EQ(f.mWalkTargetActor, &lake.player);
  // The starting distance is measured before the 60 frames, because the fish has already moved
  // since the player was placed 300 away.
  const float before = std::sqrt(vec3Dot(vec3Sub(lake.player.mPosition, f.mPosition), vec3Sub(lake.player.mPosition, f.mPosition)));
  for (int i = 0; i < 60; ++i) lake.frame(f);
  ASSERT_EQ(latest(f), TabePukuNerveChase::get());
  const Vec gap = vec3Sub(lake.player.mPosition, f.mPosition);
  EXPECT_LT(std::sqrt(vec3Dot(gap, gap)), before) << "closing in";
  // Its mouth meets him: take, bite, dive, drag, let go, back to the rail.
  lake.touchFrame(f);
  ASSERT_EQ(lake.player.mMessages, std::vector<std::uint32_t>{kMsgTake});
  EXPECT_EQ(f.mHeldPlayer, &lake.player);
  EXPECT_EQ(f.getSpine()->getCurrentNerve(), TabePukuNerveBite::get());
  std::vector<const TNerveBase*> order;
  float diveStart = 0.0f, dragStartY = 0.0f;
  Vec dragStart = {0, 0, 0}, released = {0, 0, 0};
  // The loop ends once the patrol is running again, and the limit keeps a stuck fish from hanging
  // the test. Values are sampled on the first frame of each nerve, when now differs from was.
  for (int i = 0; i < 20000 && latest(f) != TabePukuNervePatrol::get(); ++i) {
    const TNerveBase* was = latest(f);
    lake.frame(f);
    const TNerveBase* now = latest(f);
    if (now != was) order.push_back(now);
    if (now == TabePukuNerveDive::get() && was != now) diveStart = f.mDiveStartY;
    if (now == TabePukuNerveDrag::get() && was != now) {
      dragStart = f.mWalkTargetPoint;
      dragStartY = f.mPosition.y;
    }
    // Checked on every frame of the return, not just at its start: the single release must already
    // be in the log and the held pointer cleared.
    if (now == TabePukuNerveReturn::get()) {
      ASSERT_EQ(countOf(lake.player.mMessages, kMsgLetGo), 1) << "let go before it returns";
      ASSERT_EQ(f.mHeldPlayer, nullptr);
      if (was != now) released = f.mPosition;
    }
    if (f.mHeldPlayer != nullptr) {
      ASSERT_TRUE(f.isGrabbing());
      ASSERT_FALSE(f.isCarriedLoad(nullptr));
    }
  }
  // The bite is not in this list because it was already the latest nerve when the loop began, and
  // only changes are recorded.
  const std::vector<const TNerveBase*> expected = {TabePukuNerveDive::get(), TabePukuNerveDrag::get(),
                                                    TabePukuNerveReturn::get(), TabePukuNervePatrol::get()};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(lake.player.mMessages, (std::vector<std::uint32_t>{kMsgTake, kMsgLetGo}));
  // Either test of depth will do: more than 500 below where the dive began, or within 200 of the
  // bed. From -500 the first needs the drag to begin below -1000.
  EXPECT_TRUE(dragStartY - diveStart < -500.0f || dragStartY - fish_test::kLakeBed < 200.0f) << "dived deep";
  const Vec dragged = vec3Sub(released, dragStart);
  EXPECT_GT(std::sqrt(vec3Dot(dragged, dragged)), 2500.0f) << "dragged the whole length";
  EXPECT_TRUE(f.isCarriedLoad(nullptr));
}

TEST(TabePuku, GivesUpOnAPlayerTooFarTooHighOrTooLowAndOffItsTerritory) {
  struct Case {
    const char* what;
    Vec fishAt;
    Vec playerOffset;
    bool givesUp;
  };
  // The cases bracket each limit from both sides: 600 up is kept and 700 is not, and 990 off the
  // rail is kept but 1100 is not. The height cases are only about 710 away at most, so distance
  // can't be what ends them.
  const Case cases[] = {
      {"near and level", {1500, kRailY, 0}, {300, 0, 0}, false},
      {"too far", {1500, kRailY, 0}, {0, 0, 2100}, true},
      {"too high", {1500, kRailY, 0}, {100, 700, 0}, true},
      {"too low", {1500, kRailY, 0}, {100, -700, 0}, true},
      {"high but within", {1500, kRailY, 0}, {100, 600, 0}, false},
      {"off its territory", {1500, kRailY, -1100}, {200, 0, 0}, true},
      {"at the edge of its territory", {1500, kRailY, -990}, {200, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port::game_srand(4);
    Lake lake;
    TabePuku& f = lake.fish(c.fishAt);
    lake.player.mPosition = vec3Add(c.fishAt, c.playerOffset);
    f.getSpine()->initNerve(TabePukuNerveChase::get());
    lake.frame(f);
    EXPECT_EQ(f.getSpine()->getCurrentNerve() != TabePukuNerveChase::get(), c.givesUp);
    if (c.givesUp) {
      lake.frame(f);
      EXPECT_EQ(latest(f), TabePukuNerveReturn::get());
    }
    // No touch is ever fed in here, so neither giving up nor carrying on may send the player
    // anything.
    EXPECT_TRUE(lake.player.mMessages.empty());
  }
}

TEST(TabePuku, TouchesGrabOnlyWhenItHuntsAndWaterDoesNothing) {
  struct Case {
    const TNerveBase* nerve;
    bool grabs;
  };
  const Case cases[] = {{TabePukuNervePatrol::get(), false},
                        {TabePukuNerveReturn::get(), false},
                        {TabePukuNerveNotice::get(), true},
                        {TabePukuNerveChase::get(), true}};
  for (const Case& c : cases) {
    port::game_srand(8);
    Lake lake;
    TabePuku& f = lake.fish({2000.0f, kRailY, 0.0f});
    // The player is far from the fish and touchRuvio is called directly, so the nerve alone
    // decides whether it grabs.
    lake.player.mPosition = {-2000.0f, 3000.0f, -2000.0f};
    f.getSpine()->initNerve(c.nerve);
    f.touchRuvio();
    EXPECT_EQ(f.mHeldPlayer != nullptr, c.grabs);
    EXPECT_EQ(countOf(lake.player.mMessages, kMsgTake), c.grabs ? 1 : 0);
    EXPECT_EQ(f.getSpine()->getCurrentNerve(), c.grabs ? TabePukuNerveBite::get() : c.nerve);
    // Grabbing, a second touch takes nothing more.
    f.touchRuvio();
    EXPECT_EQ(countOf(lake.player.mMessages, kMsgTake), c.grabs ? 1 : 0);
  }
  // Each Lake in the loop cleared the player globals when it went, so this one sets them up
  // afresh.
  Lake lake;
  TabePuku& f = lake.fish({2000.0f, kRailY, 0.0f});
  lake.player.mPosition = {-2000.0f, 3000.0f, -2000.0f};
  f.getSpine()->initNerve(TabePukuNerveChase::get());
  const Quaternion q = f.mOrientation;
  // The water message is answered with true yet leaves the chase running, while messages 0 and 1
  // are refused.
  EXPECT_TRUE(f.receiveMessage(nullptr, 15));
  EXPECT_FALSE(f.receiveMessage(nullptr, 0)) << "no stomp";
  EXPECT_FALSE(f.receiveMessage(nullptr, 1));
  EXPECT_EQ(f.getSpine()->getCurrentNerve(), TabePukuNerveChase::get());
  // Generated again, only its shadow changes.
  f.reset();
  EXPECT_EQ(f.getSpine()->getCurrentNerve(), TabePukuNerveChase::get());
  EXPECT_EQ(f.mOrientation.w, q.w);
  EXPECT_EQ(f.mShadowRadius, 130.0f);
}

TEST(TabePuku, LetsThePlayerGoWhenItIsKilledOrRemovedHoldingHim) {
  struct Case {
    const char* what;
    std::uint32_t message;
  };
  for (const Case c : {Case{"attacked", 3}, Case{"removed", 13}}) {
    SCOPED_TRACE(c.what);
    port::game_srand(6);
    Lake lake;
    TabePuku& f = lake.fish({2000.0f, kRailY, 0.0f});
    f.getSpine()->initNerve(TabePukuNerveChase::get());
    lake.player.mPosition = f.mPosition;
    lake.touchFrame(f);
    lake.frame(f);
    ASSERT_EQ(f.mHeldPlayer, &lake.player);
    f.receiveMessage(nullptr, c.message);
    EXPECT_EQ(f.mHeldPlayer, nullptr);
    EXPECT_EQ(lake.player.mMessages, (std::vector<std::uint32_t>{kMsgTake, kMsgLetGo}));
    // The frames after the release run on to show that whatever follows doesn't send a second one.
    for (int i = 0; i < 500; ++i) lake.frame(f);
    EXPECT_EQ(countOf(lake.player.mMessages, kMsgLetGo), 1) << "let go once";
  }
}

// A wall across the lake at x = 2800 (facing -x, from the bed to the surface) ends a chase or a
// drag into it at once; the drag's end lets the player go before the fish turns back.
TEST(TabePuku, AWallEndsTheChaseAndTheDragAndThePlayerIsLetGo) {
  const auto wall = [](fish_test::fx::ColFile& f) {
    fish_test::fx::col_add_wall_x(f, 0, -3000.0f, 3000.0f, 2800.0f, fish_test::kLakeBed, 0.0f, false);
  };
  {
    SCOPED_TRACE("chase");
    port::game_srand(31);
    Lake lake(wall);
    // The fish starts 150 short of the wall and the player is 100 behind it. He is level and only
    // 250 away, so the wall is what ends the chase.
    TabePuku& f = lake.fish({2650.0f, kRailY, 500.0f});
    lake.player.mPosition = {2900.0f, kRailY, 500.0f};
    f.getSpine()->initNerve(TabePukuNerveChase::get());
    int frames = 0;
    while (f.getSpine()->getCurrentNerve() == TabePukuNerveChase::get() && frames < 600) {
      lake.frame(f);
      ++frames;
    }
    EXPECT_LT(frames, 600);
    EXPECT_EQ(f.mWallHit, 1);
    EXPECT_LT(f.mPosition.x, 2800.0f) << "held on its side of the wall";
    lake.frame(f);
    EXPECT_EQ(latest(f), TabePukuNerveReturn::get());
  }
  {
    SCOPED_TRACE("drag");
    port::game_srand(32);
    Lake lake(wall);
    TabePuku& f = lake.fish({2400.0f, -1500.0f, 500.0f});
    lake.player.mPosition = f.mPosition;
    f.getSpine()->initNerve(TabePukuNerveChase::get());
    lake.touchFrame(f);
    ASSERT_EQ(f.mHeldPlayer, &lake.player);
    // The bite and the dive are skipped, but the touch before this is still needed: it sets the
    // held player whom the end of the drag must release.
    f.getSpine()->initNerve(TabePukuNerveDrag::get());
    // The drag's first frame runs before its start point is read and its direction is overwritten,
    // so the nerve's own first step can't replace the test's direction.
    lake.frame(f);
    // Toward the wall.
    f.mDragDir = {1.0f, 0.0f, 0.0f};
    const Vec start = f.mWalkTargetPoint;
    int frames = 0;
    while (f.getSpine()->getCurrentNerve() == TabePukuNerveDrag::get() && frames < 2000) {
      lake.frame(f);
      ++frames;
    }
    EXPECT_LT(frames, 2000);
    // Its body (radius 80 and the held player's 40) met the wall.
    EXPECT_GT(f.mPosition.x, 2800.0f - 150.0f);
    EXPECT_LT(f.mPosition.x, 2800.0f);
    EXPECT_LT(f.mPosition.x - start.x, 2500.0f) << "ended by the wall, not the length";
    EXPECT_EQ(f.mHeldPlayer, nullptr);
    // The release is in the log as soon as the drag ends, before the next frame runs the return.
    EXPECT_EQ(lake.player.mMessages, (std::vector<std::uint32_t>{kMsgTake, kMsgLetGo}));
    lake.frame(f);
    EXPECT_EQ(latest(f), TabePukuNerveReturn::get());
  }
}

TEST(TabePuku, TurnsTowardItsWayAndThrustsAlongItsFacing) {
  port::game_srand(2);
  Lake lake;
  TabePuku& f = lake.fish({2000.0f, kRailY, 0.0f});
  f.mVelocity = {0, 0, 0};
  f.mMoveSpeed = 1.0f;
  // Facing +z, asked for +x: a twentieth of the way per step, and the thrust along the new facing.
  f.steer({10.0f, 0.0f, 0.0f});
  // A twentieth of 90 degrees is a 4.5 degree turn, and a quaternion holds half of it: 2.25
  // degrees, about 0.0393 radians. The velocity uses the full turn, hence 2 * half, giving about
  // (0.078, 0, 0.997). Its length is the move speed of 1, not the 10 passed in.
  const float half = 0.05f * 90.0f * 0.5f * 0.017453292f;
  EXPECT_NEAR(f.mOrientation.y, std::sin(half), 1e-4f);
  EXPECT_NEAR(f.mOrientation.w, std::cos(half), 1e-4f);
  EXPECT_NEAR(f.mVelocity.x, std::sin(2 * half), 1e-4f);
  EXPECT_NEAR(f.mVelocity.z, std::cos(2 * half), 1e-4f);
  // No direction: only friction and thrust.
  const Quaternion q = f.mOrientation;
  f.steer({0.0f, 0.0f, 0.0f});
  EXPECT_EQ(f.mOrientation.y, q.y);
  // Friction keeps 0.95 of the old velocity and the thrust adds 1 along the same facing, so 1
  // becomes 1.95.
  EXPECT_NEAR(f.mVelocity.z, std::cos(2 * half) * 1.95f, 1e-4f);
  // Straight behind: a half turn about y, no roll.
  for (int i = 0; i < 400; ++i) f.steer({0.0f, 0.0f, -5.0f});
  // Opposite quaternions describe the same rotation, so the sign of y is ignored.
  EXPECT_NEAR(std::fabs(f.mOrientation.y), 1.0f, 1e-3f);
  EXPECT_NEAR(f.mOrientation.z, 0.0f, 1e-4f);
}

}  // namespace

namespace tabe_puku_test {

// The enemy factory makes the real fish classes under their default names.
TEST(FishFactory, MakesTheRealClassesByKey) {
  struct Case {
    const char* key;
    const char* name;  // Shift-JIS
    bool (*isClass)(const TNameRef*);
  };
  // dynamic_cast also accepts a derived class, so the default name is compared as well, byte for
  // byte.
  const Case cases[] = {
      {"TobiPukuManager", "\x82\xC6\x82\xD1\x83\x76\x83\x4E\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B",  // とびプクマネージャー
       [](const TNameRef* o) { return dynamic_cast<const TobiPukuManager*>(o) != nullptr; }},
      {"MoePukuManager", "\x83\x82\x83\x47\x83\x76\x83\x4E\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B",  // モエプクマネージャー
       [](const TNameRef* o) { return dynamic_cast<const MoePukuManager*>(o) != nullptr; }},
      {"PukuPuku", "\x83\x76\x83\x4E\x83\x76\x83\x4E",  // プクプク
       [](const TNameRef* o) { return dynamic_cast<const PukuPuku*>(o) != nullptr; }},
      {"MoePuku", "\x83\x82\x83\x47\x83\x76\x83\x4E",  // モエプク
       [](const TNameRef* o) { return dynamic_cast<const MoePuku*>(o) != nullptr; }},
      {"TabePukuManager",
       "\x83\x76\x83\x4E\x83\x76\x83\x4E\x28\x83\x8C\x81\x5B\x83\x8B\x8F\x84\x89\xF1\x29\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B",  // プクプク(レール巡回)マネージャー
       [](const TNameRef* o) { return dynamic_cast<const TabePukuManager*>(o) != nullptr; }},
      {"TabePuku", "\x83\x76\x83\x4E\x83\x76\x83\x4E\x28\x83\x8C\x81\x5B\x83\x8B\x8F\x84\x89\xF1\x29",  // プクプク(レール巡回)
       [](const TNameRef* o) { return dynamic_cast<const TabePuku*>(o) != nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TNameRef* made = makeEnemyObject(c.key);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(c.isClass(made));
    EXPECT_EQ(standInMarkOf(made), nullptr);
    EXPECT_STREQ(made->mName, c.name);
    delete made;
  }
}

}  // namespace

namespace fish_record_test {

// The placed fish read the small enemy's record: a whole one places them in play, the biting fish
// facing its record's rotation once initialised; a record cut short is refused under its name
// and the fish stays dead.
TEST(FishRecords, PlacedFishReadTheSmallEnemyRecord) {
  struct Case {
    const char* type;
    // Bytes taken off the end of the record; 0 leaves it whole.
    std::size_t cut;
    bool refused;
  };
  const Case cases[] = {{"PukuPuku", 0, false}, {"PukuPuku", 2, true}, {"TabePuku", 0, false}, {"TabePuku", 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " cut " << c.cut);
    port::game_srand(41);
    // Declared before the fish, so the lake outlives it.
    tabe_puku_test::Lake lake;
    kvr::fixtures::EnemyBlockSpec spec;
    spec.type = c.type;
    spec.name = "placed fish";
    spec.position = {1800.0f, -300.0f, 200.0f};
    spec.rotation = {0.0f, 90.0f, 0.0f};
    spec.manager = "nobody";
    spec.rail = "main";
    spec.carriedItem = 101;
    std::vector<std::uint8_t> block = kvr::fixtures::enemy_block(spec).build();
    ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    TNameRef::releaseTypeName(TNameRef::readBlockHeader(parent, sub));
    // The stream is pointed at its own unread rest, less the cut. With 100 bytes, 20 read and a
    // cut of 3, it holds 77. The loss is at the end, so the name is still readable for the refusal
    // message.
    sub.setMemory(sub.mBuffer + sub.mPosition, sub.mLength - sub.mPosition - static_cast<std::int32_t>(c.cut));
    std::unique_ptr<TNameRef> made(makeEnemyObject(c.type));
    auto* fish = dynamic_cast<TMinorEnemy*>(made.get());
    ASSERT_NE(fish, nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    fish->load(sub);
    ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(fish->mRecordRefused, c.refused);
    if (c.refused) {
      EXPECT_NE(fish->mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
      EXPECT_NE(out.find("placed fish"), std::string::npos) << out;
      continue;
    }
    EXPECT_FLOAT_EQ(fish->mPosition.x, 1800.0f);
    EXPECT_FLOAT_EQ(fish->mPosition.y, -300.0f);
    EXPECT_EQ(fish->mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
    // This fish is already swimming after load alone, while the biting fish needs init before its
    // facing and nerve can be checked.
    if (auto* puku = dynamic_cast<PukuPuku*>(fish)) {
      EXPECT_EQ(puku->getSpine()->getCurrentNerve(), PukuPukuNerveSwim::get());
      continue;
    }
    auto* tabe = dynamic_cast<TabePuku*>(fish);
    ASSERT_NE(tabe, nullptr);
    ::testing::internal::CaptureStderr();
    tabe->init(&lake.fishes);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(tabe->mLiveFlag & TLiveActor::LIVE_DEAD, 0u) << "in play from the start";
    // A turn of 90 degrees has a half angle of 45, whose sine and cosine are both 0.7071.
    EXPECT_NEAR(tabe->mOrientation.y, 0.70710678f, 1e-5f) << "a quarter turn about y";
    EXPECT_NEAR(tabe->mOrientation.w, 0.70710678f, 1e-5f);
    EXPECT_EQ(tabe->getSpine()->getCurrentNerve(), TabePukuNervePatrol::get());
    // init put the fish in the lake's manager, but made owns it and is destroyed first. Emptying
    // the count keeps the manager from reaching a deleted fish.
    lake.fishes.mCount = 0;
  }
}

}  // namespace fish_record_test
