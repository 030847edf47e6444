// The amusement park's objects through the game's factory over synthetic scenes: the Ferris wheel's
// wild start by behaviour, area and scenario and its slowing, the pirate ship's swing and loops,
// the shells opening over their coins (their sounds through the real sound object), the carousel's
// rider-only exit, the balloons and the water refill.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Map/CollisionBody.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjSpray.h"
#include "MapObj/ParkObjects.h"
#include "Player/Tarbo.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "Strategic/AnmModel.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModelInstance.h"
#include "port/region.h"
#include "tests/src/MapObj/placed_stage.h"
#include "tests/src/Player/player_sounds.h"
#include "tools/fixtures/model/anim_writer.h"

namespace park_objects_test {

using namespace mapobj_test;

// ---- The Ferris wheel -----------------------------------------------------------------------------

TEST(FerrisWheel, RunsWildOnlyInItsScenarios) {
  // The rows repeat an area and scenario under several behaviours, because one pair can mean
  // different things: area 5 scenario 4 is wild for Europe but not for the US or Japan, and area 1
  // scenario 2 is wild for the US but not for Europe.
  struct Case {
    std::int32_t behaviour;
    std::uint8_t area, scenario;
    bool fast;
  } cases[] = {
      {port::kBehaviourEurope, 5, 4, true},  {port::kBehaviourEurope, 13, 2, true},
      {port::kBehaviourEurope, 5, 2, false}, {port::kBehaviourEurope, 13, 4, false},
      {port::kBehaviourEurope, 1, 2, false}, {port::kBehaviourEurope, 5, 1, false},
      {port::kBehaviourUS, 5, 4, false},     {port::kBehaviourUS, 1, 2, true},
      {port::kBehaviourUS, 13, 2, true},     {port::kBehaviourJapan, 7, 2, true},
      {port::kBehaviourJapan, 5, 4, false},  {port::kBehaviourJapan, 13, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("behaviour " + std::to_string(c.behaviour) + " area " + std::to_string(c.area) + " scenario " +
                 std::to_string(c.scenario));
    EXPECT_EQ(ferrisStartsFast(c.behaviour, c.area, c.scenario), c.fast);
  }
  // The second argument is the frame length in sixtieths. At 1.2 Europe still expects the flat
  // 0.25, while the US scales it: 0.25 x 1.2 = 0.3.
  EXPECT_FLOAT_EQ(ferrisNormalSpeed(port::kBehaviourEurope, 1.2f), 0.25f);
  EXPECT_FLOAT_EQ(ferrisNormalSpeed(port::kBehaviourUS, 1.2f), 0.3f);
  EXPECT_FLOAT_EQ(ferrisNormalSpeed(port::kBehaviourJapan, 1.0f), 0.25f);
}

// The placed wheel under this run's behaviour, then the knock-off's callback slows it to normal.
TEST(FerrisWheel, APlacedWheelStartsAtItsSpeedAndSlowsAfterTheKnockOff) {
  const bool europe = port::game_behaviour() == port::kBehaviourEurope;
  // The expected normal speed comes from the function checked in the test above, so this test
  // holds under whichever behaviour the run uses.
  const float normal = ferrisNormalSpeed(port::game_behaviour(), getSixtiethsPerFrame());
  struct Case {
    std::uint8_t area, scenario;
    float speed;
  } cases[] = {{5, 4, europe ? 10.0f : normal}, {13, 2, 10.0f}, {1, 1, normal}};
  for (const Case& c : cases) {
    SCOPED_TRACE("area " + std::to_string(c.area) + " scenario " + std::to_string(c.scenario));
    // The scenario has to be set before the stage is built, since the wheel takes its starting
    // speed while it is placed. It is put back right after, ahead of the first ASSERT, because a
    // failing ASSERT returns at once and would leave the scenario set for later tests.
    gApplication.mCurScenario = c.scenario;
    PlacedStage s(c.area, {}, {}, {{"FerrisWheel", "FerrisWheel", "FerrisWheel", {0, 0, 0}}});
    gApplication.mCurScenario = 0;
    ASSERT_PLACED(s);
    auto* wheel = s.find<FerrisWheel>("FerrisWheel");
    ASSERT_NE(wheel, nullptr) << s.stage.mReport;
    EXPECT_FLOAT_EQ(wheel->mSpeed, c.speed);
    // Only a wild wheel has anything to slow, so the rest is skipped for the others. The exact
    // comparison is fine here: c.speed is either the literal 10.0f or the computed normal speed.
    if (c.speed != 10.0f) continue;
    Stage::moves(*wheel, 50);
    EXPECT_FLOAT_EQ(wheel->mSpeed, 10.0f) << "wild until the knock-off";
    FerrisWheel::demoCallback(wheel, 1);
    EXPECT_EQ(wheel->mState, FerrisWheel::kStateTurning) << "only phase 0 starts the slowing";
    FerrisWheel::demoCallback(wheel, 0);
    EXPECT_EQ(wheel->mState, FerrisWheel::kStateSlowing);
    EXPECT_EQ(wheel->mTimer, 120);
    Stage::moves(*wheel, 119);
    EXPECT_FLOAT_EQ(wheel->mSpeed, 10.0f) << "the camera's 120 frames first (the last one slows)";
    // The count takes in the last of the 120 waiting frames. With a normal speed of 0.25 the
    // slowing needs 9.75 / 0.015 = 650 steps, so about 651 frames are expected. The limit of 10000
    // ends the loop if the state never changes.
    int frames = 0;
    while (wheel->mState == FerrisWheel::kStateSlowing && frames < 10000) {
      Stage::moves(*wheel, 1);
      ++frames;
    }
    EXPECT_EQ(wheel->mState, FerrisWheel::kStateTurning);
    // The wheel may end slightly under its normal speed, but by less than one step of 0.015, so
    // the two bounds are checked instead of equality.
    EXPECT_LE(wheel->mSpeed, normal);
    EXPECT_GT(wheel->mSpeed, normal - 0.015f);
    EXPECT_NEAR(frames, std::ceil((10.0f - normal) / 0.015f) + 1, 2) << "0.015 a frame, then the state";
  }
}

// ---- Rides over their models' joints --------------------------------------------------------------

namespace model = kvr::fixtures::model;

// These tables point at one another, so each stands after the one it refers to. They live at
// namespace scope because the objects' data holds their addresses. The one hit entry serves the
// wheel, the carousel, the cup and the car.
constexpr MapObjHitSize kRideSize[] = {{100.0f, 100.0f, 100.0f, 100.0f}};
constexpr MapObjHitInfo kRideHit = {1, 0, 0.0f, kRideSize};
constexpr MapObjAnimEntry kWheelEntries[] = {{"wheel.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kWheelAnim = {1, 1, kWheelEntries};
constexpr MapObjAnimEntry kMerryEntries[] = {{"merry.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kMerryAnim = {1, 1, kMerryEntries};
// The name is what a placement's third string refers to, as "testWheel" does below. The first
// string picks the class and the second is the name that find looks for.
constexpr MapObjData kWheel = {.name = "testWheel", .actorKind = 0x4000012D,
                               .managerName = mapobj_names::kTerrainManager,
                               .groupName = mapobj_names::kObjectGroup, .anim = &kWheelAnim, .hit = &kRideHit};
constexpr MapObjData kMerry = {.name = "testMerry", .actorKind = 0x4000012C,
                               .managerName = mapobj_names::kTerrainManager,
                               .groupName = mapobj_names::kObjectGroup, .anim = &kMerryAnim, .hit = &kRideHit};

// Joint i of a flat model at (100 i, 1000 + 10 i, -50 i) from its parent, the root for all but the
// root: in the world the others stand at (100 i, 2000 + 10 i, -50 i).
model::ModelSpec jointRow(const std::vector<std::string>& names) {
  model::ModelSpec m = model::flat_joints(static_cast<std::uint32_t>(names.size()));
  m.jointNames = names;
  // Each joint differs from the others on all three axes, so a rider on the wrong joint shows up
  // in any coordinate. Joint 3 has the offset (300, 1030, -150) and, with the root's 1000 added,
  // stands at (300, 2030, -150).
  for (size_t i = 0; i < names.size(); ++i) {
    m.joints[i].translation[0] = 100.0f * static_cast<float>(i);
    m.joints[i].translation[1] = 1000.0f + 10.0f * static_cast<float>(i);
    m.joints[i].translation[2] = -50.0f * static_cast<float>(i);
  }
  return m;
}
// The order is mixed on purpose for the test: the eggs are joints 1 and 8, the warp is 4 and the
// poles are 2, 5, 9 and 10. The names "up", "down" and "KAGE_2" belong to none of these groups and
// must be passed over without shifting the indices.
const std::vector<std::string> kMerryJoints = {"root", "egg_a",  "pole1", "up",    "tarbo_warp", "pole2",
                                               "down", "KAGE_2", "egg_b", "pole3", "pole4"};
void addRideModels(kvr::fixtures::ArchiveBuilder& archive, size_t folder) {
  archive.addFile(folder, "wheel.bmd", model::model_file(jointRow({"root", "g1", "g2", "g3"})));
  archive.addFile(folder, "merry.bmd", model::model_file(jointRow(kMerryJoints)));
  // A single floor 100 units square is enough to give the poles' collision bodies some triangles,
  // which the test needs in order to look at their owner.
  kvr::fixtures::ColFile pole;
  kvr::fixtures::col_add_floor(pole, 0, -50, -50, 50, 50, 0.0f);
  archive.addFile(folder, "merry_tarbo.col", kvr::fixtures::col_file(pole));
}

TEST(RideJoints, GondolasRideTheWheelsJointsAndTheCarouselSortsItsJointsByName) {
  PlacedStage s(1, {&kWheel, &kMerry}, addRideModels,
                {{"FerrisWheel", "wheel", "testWheel", {0, 0, 0}}, {"Merrygoround", "merry", "testMerry", {0, 0, 0}}});
  ASSERT_PLACED(s);
  auto* wheel = s.find<FerrisWheel>("wheel");
  auto* merry = s.find<Merrygoround>("merry");
  ASSERT_NE(wheel, nullptr) << s.stage.mReport;
  ASSERT_NE(merry, nullptr) << s.stage.mReport;
  ASSERT_EQ(wheel->mGondolaCount, 3) << "one gondola per joint after the root" << s.stage.mReport;
  EXPECT_EQ(merry->mEggJoints[0], 1);
  EXPECT_EQ(merry->mEggJoints[1], 8);
  EXPECT_EQ(merry->mWarpJoint, 4);
  // Slots without a matching joint hold kNone, so four named poles leave the last five of the nine
  // entries empty.
  const std::uint16_t poles[Merrygoround::kPoles] = {2, 5, 9, 10, MapObjBase::kNone, MapObjBase::kNone,
                                                     MapObjBase::kNone, MapObjBase::kNone, MapObjBase::kNone};
  for (int i = 0; i < Merrygoround::kPoles; ++i) EXPECT_EQ(merry->mPoleJoints[i], poles[i]) << i;
  // The joints' matrices of an unturned pass, then a movement pass that places the riders.
  merry->mRotation.y = 0.0f;
  // The calculation pass must run before the movement, as the riders are placed from the joint
  // matrices it leaves behind. Taken with the carousel unturned, those matrices match the plain
  // numbers of jointRow.
  TGfxContext context;
  for (MapObjBase* ride : {static_cast<MapObjBase*>(wheel), static_cast<MapObjBase*>(merry)})
    ride->perform(kZSGPassCalc, context);
  Stage::moves(*wheel, 1);
  Stage::moves(*merry, 1);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("gondola " + std::to_string(i));
    ASSERT_NE(wheel->mGondolas[i], nullptr);
    // Joint 0 is the root and carries no gondola, so gondola i hangs on joint i + 1: gondola 0 is
    // expected at (100, 2010, -50).
    const float j = static_cast<float>(i + 1);
    EXPECT_NEAR(wheel->mGondolas[i]->mPosition.x, 100.0f * j, 1e-2f);
    EXPECT_NEAR(wheel->mGondolas[i]->mPosition.y, 2000.0f + 10.0f * j, 1e-2f);
    EXPECT_NEAR(wheel->mGondolas[i]->mPosition.z, -50.0f * j, 1e-2f);
  }
  // All nine slots are checked, including the five with no joint: each still has a body with
  // triangles. The triangles name the carousel as their owner, not the pole.
  for (int i = 0; i < Merrygoround::kPoles; ++i) {
    ASSERT_NE(merry->mPoleCollisions[i], nullptr) << i;
    ASSERT_GT(merry->mPoleCollisions[i]->triangleCount(), 0u) << i << s.stage.mReport;
    EXPECT_EQ(merry->mPoleCollisions[i]->triangles()[0].mOwner, static_cast<void*>(merry)) << i;
  }
  // Column 3 of the matrix holds the translation. Joint 5 stands at x = 100 x 5 = 500 and y = 2000
  // + 10 x 5 = 2050. The body stays at the joint's height, while the pole object checked next
  // hangs 600 lower.
  EXPECT_NEAR(merry->mPoleCollisions[1]->mMatrix[0][3], 500.0f, 1e-2f) << "pole 2's body on joint 5";
  EXPECT_NEAR(merry->mPoleCollisions[1]->mMatrix[1][3], 2050.0f, 1e-2f);
  ASSERT_NE(merry->mPoles[1], nullptr);
  EXPECT_NEAR(merry->mPoles[1]->mPosition.x, 500.0f, 1e-2f) << "pole 2 on joint 5";
  EXPECT_NEAR(merry->mPoles[1]->mPosition.y, 2050.0f - 600.0f, 1e-2f) << "600 below its joint";
  ASSERT_NE(merry->mEggs[1], nullptr);
  EXPECT_NEAR(merry->mEggs[1]->mPosition.y, 2080.0f, 1e-2f) << "the egg on its joint";
  ASSERT_NE(merry->mExit, nullptr);
  // The warp is joint 4, at x = 400 and y = 2040, so the exit belongs at y = 1440.
  EXPECT_NEAR(merry->mExit->mPosition.x, 400.0f, 1e-2f) << "the exit below the warp joint";
  EXPECT_NEAR(merry->mExit->mPosition.y, 2040.0f - 600.0f, 1e-2f);
}

// ---- The pirate ship ------------------------------------------------------------------------------

TEST(Viking, TheShipNamedZeroStartsTheOtherWayAndBothLoop) {
  PlacedStage s(1, {}, {},
                {{"Viking", "viking 0", "viking", {0, 2000, 0}}, {"Viking", "viking 1", "viking", {5000, 2000, 0}}});
  ASSERT_PLACED(s);
  // The two ships differ only in name and place, so the sign of the start speed, and with it the
  // first state, has to come from the name.
  struct Case {
    const char* name;
    float start;
    std::uint16_t state;
  } cases[] = {{"viking 0", -0.3f, Viking::kStateBack}, {"viking 1", 0.3f, Viking::kStateForward}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* ship = s.find<Viking>(c.name);
    ASSERT_NE(ship, nullptr) << s.stage.mReport;
    EXPECT_FLOAT_EQ(ship->mStartSpeed, c.start);
    // Speed and angle both begin at the start speed, so the ship is already 0.3 degrees off the
    // bottom before its first move.
    EXPECT_FLOAT_EQ(ship->mSpeed, c.start);
    EXPECT_FLOAT_EQ(ship->mAngle, c.start);
    EXPECT_EQ(ship->mState, c.state);
    EXPECT_FLOAT_EQ(ship->mInitialPos.y, 2000.0f - 1400.0f) << "hung 1400 below its place";
    // The first frame by hand: the speed grows by 1.001 and gravity pulls it back to the bottom.
    const float speed = c.start > 0.0f ? c.start * 1.001f - 0.001f : c.start * 1.001f + 0.001f;
    Stage::moves(*ship, 1);
    EXPECT_FLOAT_EQ(ship->mSpeed, speed);
    // The ship moves on a circle of radius 1400 around its placed point. With 0.3 + 0.2993 =
    // 0.5993 degrees, about 0.01045 radians, x shifts by about 14.6 and y rises by about 0.08.
    const float a = (c.start + speed) / 180.0f * 3.14f;
    EXPECT_NEAR(ship->mPosition.x, std::sin(a) * 1400.0f + ship->mInitialPos.x, 1e-2f);
    EXPECT_NEAR(ship->mPosition.y, (1.0f - std::cos(a)) * 1400.0f + ship->mInitialPos.y, 1e-2f);
    EXPECT_FLOAT_EQ(ship->mRotation.z, ship->mAngle);
    // Swings grow until it goes over the top, loops, and swings again once slow at the bottom.
    bool looped = false, swungAgain = false;
    float firstSide = 0.0f;
    // The long limit leaves room for the swings to build up slowly and still ends the test if the
    // ship never loops or never comes back to swinging.
    for (int frame = 0; frame < 200000 && !swungAgain; ++frame) {
      // This keeps the first angle seen beyond one degree and is then left alone, so later swings
      // to the other side cannot change it.
      if (firstSide == 0.0f && std::fabs(ship->mAngle) > 1.0f) firstSide = ship->mAngle;
      Stage::moves(*ship, 1);
      // The angle has to wrap while the ship goes over the top. ASSERT is used so that a runaway
      // angle stops the test instead of failing on every remaining frame.
      ASSERT_GE(ship->mAngle, -180.0f) << frame;
      ASSERT_LE(ship->mAngle, 180.0f) << frame;
      const bool loop = ship->mState == Viking::kStateLoopBack || ship->mState == Viking::kStateLoopForward;
      if (loop) looped = true;
      // The ship begins in a swinging state, so leaving the loop only counts after a loop has been
      // seen.
      if (looped && !loop) swungAgain = true;
    }
    EXPECT_TRUE(looped);
    EXPECT_TRUE(swungAgain);
    EXPECT_EQ(firstSide < 0.0f, c.start < 0.0f) << "the first swing goes the start speed's way";
  }
}

// ---- The shells -----------------------------------------------------------------------------------

TEST(ShellCup, AShellOpensUnderWaterWithTheSoundOfItsCoin) {
  RSound* sound = player_sounds::Reset();
  ASSERT_NE(sound, nullptr);
  MapObjBase blue("blue"), coin("coin"), taken("taken");
  blue.mActorKind = ShellCupShell::kBlueCoinKind;
  coin.mActorKind = 0x2000000E;
  // This coin has the blue coin's kind but is dead, which shows that a coin already gone counts as
  // no coin, whatever its kind.
  taken.mActorKind = ShellCupShell::kBlueCoinKind;
  taken.makeObjDead();
  ASSERT_TRUE(taken.isDead());
  struct Case {
    const char* what;
    MapObjBase* coin;
    std::uint32_t sound;
  } cases[] = {{"no coin", nullptr, 18493},
               {"its coin gone", &taken, 18493},
               {"the blue coin", &blue, 18495},
               {"a coin", &coin, 18451}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counts start afresh for each case, otherwise the 19 water sounds of one shell would add
    // to those of the next.
    player_sounds::Reset();
    ShellCupShell shell("shell");
    shell.mCoin = c.coin;
    int hits = 0;
    while (shell.mShellState == ShellCupShell::kClosed && hits < 100) {
      EXPECT_TRUE(shell.receiveMessage(nullptr, 15));
      ++hits;
    }
    // Eighteen hits bring the lid to exactly -90, which does not open it yet. The nineteenth takes
    // it past that, and after the next update the angle is back at -90.
    EXPECT_EQ(hits, 19) << "5 degrees a hit, past -90";
    EXPECT_EQ(player_sounds::Sounds(ShellCupShell::kWaterSound), 19u);
    EXPECT_FALSE(shell.receiveMessage(nullptr, 1)) << "only water opens a shell";
    shell.update();
    EXPECT_EQ(shell.mShellState, ShellCupShell::kOpen);
    EXPECT_FLOAT_EQ(shell.mAngle, -90.0f);
    EXPECT_EQ(shell.mOpenTimer, 360);
    EXPECT_EQ(player_sounds::Sounds(c.sound), 1u);
    // Only the sound that fits the coin may play, so the other two must have stayed silent.
    const std::uint32_t others[] = {18493, 18495, 18451};
    for (std::uint32_t other : others)
      if (other != c.sound) { EXPECT_EQ(player_sounds::Sounds(other), 0u) << other; }
  }
}

TEST(ShellCup, AnOpenShellSnapsShutAfter360FramesHurtingInItsLast45Degrees) {
  ShellCupShell shell("shell");
  shell.mDamage = new DamageObj("damage");  // the shell's own
  DamageObj& damage = *shell.mDamage;
  // The damage object starts with checking switched off, so any change in the steps below comes
  // from the shell's own update.
  damage.mHitFlags |= HitActor::kHitNoCheck;
  // The open state is written in directly, with the angle and timer a freshly opened shell has, so
  // the test does not need to spray it first.
  shell.mShellState = ShellCupShell::kOpen;
  shell.mAngle = -90.0f;
  shell.mOpenTimer = 360;
  for (int i = 0; i < 359; ++i) shell.update();
  EXPECT_EQ(shell.mShellState, ShellCupShell::kOpen);
  shell.update();
  EXPECT_EQ(shell.mShellState, ShellCupShell::kSnapping);
  // The lid closes by 8 degrees an update from -90, so eleven updates reach -2. The damage
  // switches on between -50 and -42, the first step inside the last 45 degrees.
  struct Step {
    float angle;
    bool hurts;
  } steps[] = {{-82, false}, {-74, false}, {-66, false}, {-58, false}, {-50, false}, {-42, true}, {-34, true},
               {-26, true},  {-18, true},  {-10, true},  {-2, true}};
  for (const Step& s : steps) {
    shell.update();
    EXPECT_FLOAT_EQ(shell.mAngle, s.angle);
    // The flag means "no check", so a cleared bit is the hurting state.
    EXPECT_EQ((damage.mHitFlags & HitActor::kHitNoCheck) == 0, s.hurts) << s.angle;
  }
  // Another 8 degrees from -2 would give +6, but the lid stops at 0 and the shell counts as
  // closed.
  shell.update();
  EXPECT_EQ(shell.mShellState, ShellCupShell::kClosed);
  EXPECT_FLOAT_EQ(shell.mAngle, 0.0f);
  EXPECT_NE(damage.mHitFlags & HitActor::kHitNoCheck, 0u) << "harmless once shut";
}

// The cup's coins: the blue coin in shell 0 unless taken, coins in shells 2 and 4.
TEST(ShellCup, TheCupPutsItsCoinsInShellsZeroTwoAndFour) {
  PlacedStage s(1, {}, {}, {{"ShellCup", "cup", "ShellCup", {0, 0, 0}}});
  ASSERT_PLACED(s);
  auto* cup = s.find<ShellCup>("cup");
  ASSERT_NE(cup, nullptr) << s.stage.mReport;
  ASSERT_NE(cup->mBlueCoin, nullptr) << s.stage.mReport;
  EXPECT_EQ(cup->mBlueCoin->mObjIndex, 2u);
  EXPECT_EQ(cup->mShells[0]->mCoin, cup->mBlueCoin);
  for (int i : {1, 3, 5}) EXPECT_EQ(cup->mShells[i]->mCoin, nullptr) << i;
  ASSERT_NE(cup->mShells[2]->mCoin, nullptr);
  ASSERT_NE(cup->mShells[4]->mCoin, nullptr);
  // Each of the two shells must have a coin of its own, as one shared coin would be handed out by
  // both.
  EXPECT_NE(cup->mShells[2]->mCoin, cup->mShells[4]->mCoin);
  EXPECT_NE(cup->mShells[2]->mCoin->mHitFlags & 0x10000000u, 0u);
  for (ShellCupShell* shell : cup->mShells) {
    EXPECT_EQ(shell->mActorKind, ShellCupShell::kKind);
    EXPECT_FLOAT_EQ(shell->mAttackRadius, 250.0f);
    EXPECT_FLOAT_EQ(shell->mAttackHeight, 400.0f);
    EXPECT_FLOAT_EQ(shell->mDamageHeight, 200.0f);
    // The starting timer is only held to the range from 0 to 1199, not to a set value for each
    // shell.
    EXPECT_GE(shell->mOpenTimer, 0);
    EXPECT_LE(shell->mOpenTimer, 1199);
  }
}

// The shells' bodies and the cup's ring, over the cup's joints: the cup's triangles, each shell's
// body turned with its shell while something touches it.
constexpr MapObjAnimEntry kCupEntries[] = {{"cup.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kCupAnim = {1, 1, kCupEntries};
constexpr MapObjData kCup = {.name = "testCup", .actorKind = 0x40000133, .managerName = mapobj_names::kTerrainManager,
                             .groupName = mapobj_names::kObjectGroup, .anim = &kCupAnim, .hit = &kRideHit};
void addCupFiles(kvr::fixtures::ArchiveBuilder& archive, size_t folder) {
  // The six joints after the root carry the six shells, so shell i sits on joint i + 1. The lid
  // and the ring are separate files because every shell has its own body while the cup has one
  // ring.
  archive.addFile(folder, "cup.bmd", model::model_file(jointRow({"root", "s1", "s2", "s3", "s4", "s5", "s6"})));
  kvr::fixtures::ColFile lid;
  kvr::fixtures::col_add_floor(lid, 0, -100, -100, 100, 100, 20.0f);
  archive.addFile(folder, "shellcup.col", kvr::fixtures::col_file(lid));
  kvr::fixtures::ColFile rink;
  kvr::fixtures::col_add_floor(rink, 0, -800, -800, 800, 800, 10.0f);
  archive.addFile(folder, "shellcup_rink.col", kvr::fixtures::col_file(rink));
}

TEST(ShellCup, ShellsAndRingAreTheCupsBodiesAndAShellsBodyTurnsWithItWhileTouched) {
  PlacedStage s(1, {&kCup}, addCupFiles, {{"ShellCup", "cup", "testCup", {0, 0, 0}}});
  ASSERT_PLACED(s);
  auto* cup = s.find<ShellCup>("cup");
  ASSERT_NE(cup, nullptr) << s.stage.mReport;
  ASSERT_NE(cup->mRink, nullptr);
  ASSERT_GT(cup->mRink->triangleCount(), 0u) << s.stage.mReport;
  EXPECT_EQ(cup->mRink->triangles()[0].mOwner, static_cast<void*>(cup));
  for (ShellCupShell* shell : cup->mShells) {
    ASSERT_NE(shell->mCollision, nullptr);
    ASSERT_GT(shell->mCollision->triangleCount(), 0u);
    // A shell's triangles name the cup as owner, not the shell, so whatever stands on a lid finds
    // the cup behind it.
    EXPECT_EQ(shell->mCollision->triangles()[0].mOwner, static_cast<void*>(cup));
    ASSERT_NE(shell->mJointMtx, nullptr);
  }
  TGfxContext context;
  // As with the rides, this pass fills the joint matrices that the movement below reads.
  cup->perform(kZSGPassCalc, context);
  ShellCupShell& shell = *cup->mShells[2];
  shell.mShellState = ShellCupShell::kOpen;
  // The timer only has to outlast the single move below, so that the shell is still open at -90
  // when its body is turned.
  shell.mOpenTimer = 100;
  shell.mAngle = -90.0f;
  TRuvio& hero = s.stage.player({0, 0, 0});
  ASSERT_NE(shell.mHitList, nullptr);
  // The touch is written straight into the shell's hit list in place of a real collision, which is
  // why the list is checked for null first.
  shell.mHitList[0] = &hero;
  shell.mHitCount = 1;
  Stage::moves(*cup, 1);
  const Mtx& m = shell.mCollision->mMatrix;
  // A turn of -90 degrees about x puts its cosine, 0, in [1][1] and its sine, -1, in [2][1].
  EXPECT_NEAR(m[1][1], 0.0f, 1e-4f) << "turned a quarter about x";
  EXPECT_NEAR(m[2][1], -1.0f, 1e-4f);
  EXPECT_NEAR(m[0][3], 300.0f, 1e-2f) << "at joint 3";
  // Shell 3 and the placing beside the cup: x = (joint x - cup x) x 0.7 + cup x, y = joint y - 100.
  EXPECT_NEAR(shell.mPosition.x, 300.0f * 0.7f, 1e-2f);
  EXPECT_NEAR(shell.mPosition.y, 2030.0f - 100.0f, 1e-2f);
  EXPECT_NEAR(shell.mPosition.z, -150.0f * 0.7f, 1e-2f);
  const Mtx& still = cup->mShells[1]->mCollision->mMatrix;
  EXPECT_NEAR(still[1][1], 1.0f, 1e-4f) << "an untouched shell's body stays";
  // The touch was made by hand, so it is taken back before the stage and its player go away.
  shell.mHitCount = 0;
}

// ---- The carousel ---------------------------------------------------------------------------------

TEST(Merrygoround, TheExitTakesOnlyARiderOfTheCreature) {
  PlacedStage s(1, {}, {}, {{"Merrygoround", "merry", "merry", {0, 0, 0}}});
  ASSERT_PLACED(s);
  auto* merry = s.find<Merrygoround>("merry");
  ASSERT_NE(merry, nullptr) << s.stage.mReport;
  MapObjChangeStageMerrygoround* exit = merry->mExit;
  ASSERT_NE(exit, nullptr) << s.stage.mReport;
  EXPECT_EQ(exit->mDestination, 41);
  EXPECT_FLOAT_EQ(exit->mScale.y, 1.5f);
  TRuvio& hero = s.stage.player({0, 0, 0});
  hero.mTarbo = std::make_unique<TTarbo>(&hero);
  struct Case {
    const char* what;
    // Being touchable and being let in are separate: any rider can touch the exit, but only juice
    // colour 1 gets through. A rider with colour 0 or 3 is turned away.
    std::uint8_t creatureState, colour;
    bool touchable, enters;
  } cases[] = {{"on foot", TTarbo::kStateAbsent, 0, false, false},
               {"riding, plain colour", TTarbo::kStateRidden, 0, true, false},
               {"riding, after a papaya", TTarbo::kStateRidden, 1, true, true},
               {"riding, after a coconut", TTarbo::kStateRidden, 3, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player_sounds::Reset();
    hero.mTarbo->mState = c.creatureState;
    hero.mTarbo->mJuiceType = c.colour;
    // The exit's wait from the previous case would make it ignore this touch, so both the flag and
    // the timer are cleared first.
    exit->mEntered = false;
    exit->mTimer = 0;
    // The carousel's move is what switches the exit's hit checking on or off from the creature's
    // state, so it has to come after the state is set.
    Stage::moves(*merry, 1);
    EXPECT_EQ((exit->mHitFlags & HitActor::kHitNoCheck) == 0, c.touchable);
    // The touch is called directly, without the hit check, so the case on foot also reaches the
    // exit and must be refused with its sound.
    exit->touchPlayer(&hero);
    EXPECT_EQ(exit->mEntered, c.enters);
    EXPECT_EQ(player_sounds::Sounds(MapObjChangeStageMerrygoround::kEnterSound), c.enters ? 1u : 0u);
    EXPECT_EQ(player_sounds::Sounds(MapObjChangeStageMerrygoround::kRefuseSound), c.enters ? 0u : 1u);
    // The wait of 600 starts after a refusal as well as after an entry.
    EXPECT_EQ(exit->mTimer, 600);
    exit->mEntered = false;
    exit->touchPlayer(&hero);
    EXPECT_FALSE(exit->mEntered) << "ignored while its timer runs";
  }
  // The creature was built with a pointer to this player, so it is removed while the player still
  // exists.
  hero.mTarbo.reset();
}

TEST(Merrygoround, TurnsByATenthOfADegreeAndWraps) {
  PlacedStage s(1, {}, {}, {{"Merrygoround", "merry", "merry", {0, 0, 0, 0, 359.95f, 0}}});
  ASSERT_PLACED(s);
  auto* merry = s.find<Merrygoround>("merry");
  ASSERT_NE(merry, nullptr) << s.stage.mReport;
  Stage::moves(*merry, 1);
  // One move adds 0.1 to the placed 359.95, giving 360.05, which wraps to 0.05.
  EXPECT_NEAR(merry->mRotation.y, 0.05f, 1e-3f);
}

// ---- The roller coaster ---------------------------------------------------------------------------

constexpr MapObjAnimEntry kCarEntries[] = {{"car.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kCarAnim = {1, 1, kCarEntries};
constexpr MapObjData kCar = {.name = "testCoaster", .actorKind = 0x40000139, .managerName = mapobj_names::kTerrainManager,
                             .groupName = mapobj_names::kObjectGroup, .anim = &kCarAnim, .hit = &kRideHit};
constexpr float kRailReach = 600.0f, kRailFrames = 60.0f;
void addCoasterFiles(kvr::fixtures::ArchiveBuilder& archive, size_t folder) {
  archive.addFile(folder, "car.bmd", model::model_file(model::flat_joints(1)));
  archive.addFile(folder, "coasterrail.bmd", model::model_file(model::flat_joints(1)));
  // The rail's joint goes kRailReach along +x over kRailFrames frames.
  model::JointTracks rail{};
  // The two keys hold a time, a value and a slope. The slope of 600 / 60 = 10 equals that of the
  // straight line between them, so the joint moves evenly and its place at any frame is simply 10
  // times the frame.
  rail[2] = model::KeyTrack::hermite(
      {{0.0f, 0.0f, kRailReach / kRailFrames}, {kRailFrames, kRailReach, kRailReach / kRailFrames}});
  archive.addFile(folder, "coasterrail.bck", model::anim_joints({rail}, static_cast<std::int16_t>(kRailFrames)));
}

// The car rides its rail's joint at a quarter of the frame length in sixtieths, and rumbles every
// other frame.
TEST(RedazCoaster, TheCarRidesItsRailAndRumblesEveryOtherFrame) {
  PlacedStage s(1, {&kCar}, addCoasterFiles, {{"RedazCoaster", "car", "testCoaster", {0, 500, 0}}});
  ASSERT_PLACED(s);
  auto* car = s.find<RedazCoaster>("car");
  ASSERT_NE(car, nullptr) << s.stage.mReport;
  ASSERT_NE(car->mRail, nullptr) << s.stage.mReport;
  Z3DFramePlayer* frames = car->mRail->getAnmFrameCtrl(kAnmBck);
  ASSERT_NE(frames, nullptr) << s.stage.mReport;
  EXPECT_FLOAT_EQ(frames->mRate, getSixtiethsPerFrame() * 0.25f);
  player_sounds::Reset();
  Stage::moves(*car, 40);
  // The position is worked out from the frame the player really reached, so the check fits any
  // frame length. With one sixtieth a frame, 40 moves at 0.25 reach frame 10, which is x = 100.
  const float frame = frames->mFrame;
  EXPECT_GT(frame, 0.0f);
  EXPECT_NEAR(car->mPosition.x, kRailReach * frame / kRailFrames, 1.0f);
  EXPECT_NEAR(car->mPosition.y, 500.0f, 1e-2f) << "the rail's base is the placement";
  EXPECT_EQ(player_sounds::Sounds(RedazCoaster::kRunSound), 20u);
  // The calculation pass keeps the car on the rail.
  TGfxContext context;
  car->perform(kZSGPassCalc, context);
  ASSERT_NE(car->mAnmModel, nullptr);
  EXPECT_NEAR(car->mAnmModel->mModel->mBaseMatrix[0][3], car->mPosition.x, 1.0f);
}

// ---- The creature on the wheel --------------------------------------------------------------------

// Asleep on a turning fence panel it flies off once the panel turns (states 3 to 6), and goes once
// it lands in water.
TEST(AmiKing, KnockedOffByTheTurningPanelItFallsIntoTheWater) {
  PlacedStage s(1, {}, {}, {{"AmiKing", "amiking", "amiking", {0, 500, 0}}});
  ASSERT_PLACED(s);
  auto* creature = s.find<AmiKing>("amiking");
  ASSERT_NE(creature, nullptr) << s.stage.mReport;
  MapObjBase panel("panel");
  panel.mActorKind = AmiKing::kFenceKind;
  MapObjBase other("other");
  other.mActorKind = 0x40000001;
  TCollisionTriangle ground{};
  // States 2 and 7 lie just outside the range that throws the creature off, and a null owner must
  // be survived. The case that flies comes last, because once it is flying, knockOff looks for a
  // landing instead.
  struct Case {
    MapObjBase* owner;
    std::uint16_t state;
    bool flies;
  } cases[] = {{&panel, 2, false}, {&other, 4, false}, {&panel, 7, false}, {nullptr, 4, false}, {&panel, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state));
    // Both objects get the same state, so only the kind of the owner can make the difference in
    // the second case.
    panel.mState = other.mState = c.state;
    ground.mOwner = c.owner;
    creature->mGroundPoly = &ground;
    creature->knockOff();
    EXPECT_EQ(creature->mFlying, c.flies);
  }
  EXPECT_FLOAT_EQ(creature->mVelocity.x, 5.0f);
  EXPECT_FLOAT_EQ(creature->mVelocity.y, 10.0f);
  EXPECT_FLOAT_EQ(creature->mVelocity.z, -10.0f);
  // Landing on dry ground or still in the air: it flies on.
  TCollisionTriangle water{};
  water.mKind = 257;
  creature->mGroundPoly = &ground;
  // The creature goes only when it is down and the ground is water. Each condition is tried alone
  // first, and both together last, as that ends it.
  creature->mLiveFlag &= ~TLiveActor::LIVE_AIRBORNE;
  creature->knockOff();
  EXPECT_FALSE(creature->isDead()) << "dry ground";
  creature->mGroundPoly = &water;
  creature->mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
  creature->knockOff();
  EXPECT_FALSE(creature->isDead()) << "still in the air";
  creature->mLiveFlag &= ~TLiveActor::LIVE_AIRBORNE;
  creature->knockOff();
  EXPECT_TRUE(creature->isDead()) << "in the water";
}

// ---- Balloons and the water refill ----------------------------------------------------------------

TEST(BalloonGraskJr, AnyTouchPopsItAndCountsIt) {
  PlacedStage s(1, {}, {}, {{"BalloonGraskJr", "balloon", "balloonGraskJr", {0, 800, 0}}});
  ASSERT_PLACED(s);
  auto* balloon = s.find<BalloonGraskJr>("balloon");
  ASSERT_NE(balloon, nullptr) << s.stage.mReport;
  TFlagStore* flags = TFlagStore::instance();
  // The popped balloons are compared with the count from before the touch, as the store may
  // already hold some. The store itself can be null, and then only the balloon's end is checked.
  const std::int32_t before = flags != nullptr ? flags->getValue(BalloonGraskJr::kBalloonFlag) : 0;
  MapObjBase other("other");
  balloon->touchActor(&other);
  EXPECT_TRUE(balloon->isDead());
  if (flags != nullptr) { EXPECT_EQ(flags->getValue(BalloonGraskJr::kBalloonFlag), before + 1); }
}

TEST(WaterRecoverObj, RefillsThePlayerOnceIn600Frames) {
  PlacedStage s(1, {}, {}, {{"WaterRecoverObj", "refill", "WaterRecoverObj", {0, 0, 0}}});
  ASSERT_PLACED(s);
  auto* refill = s.find<WaterRecoverObj>("refill");
  ASSERT_NE(refill, nullptr) << s.stage.mReport;
  TRuvio& hero = s.stage.player({0, 0, 0});
  // The refill goes by the toucher's kind, so this is confirmed first. Otherwise a player of
  // another kind would fail the checks below for an unrelated reason.
  ASSERT_EQ(hero.mActorKind, WaterRecoverObj::kPlayerKind);
  refill->touchPlayer(&hero);
  EXPECT_EQ(refill->mTimer, 600);
  // A timer of 1 is the last value that still has to refuse. An accepted touch would have set it
  // back to 600.
  refill->mTimer = 1;
  refill->touchPlayer(&hero);
  EXPECT_EQ(refill->mTimer, 1) << "not before the wait is over";
  MapObjBase other("other");
  other.mActorKind = 0x80000002;
  // With the timer at 0 the refill is ready again, so only the kind of the toucher can keep it
  // from starting a new wait.
  refill->mTimer = 0;
  refill->touchPlayer(&other);
  EXPECT_EQ(refill->mTimer, 0) << "only the player's kind";
}

}  // namespace park_objects_test
