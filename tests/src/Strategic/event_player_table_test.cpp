// Every event-script builtin that acts on the player, run by assembled scripts against the real
// player made from the synthetic hero archive (so it has its head gear): one row per builtin and
// argument shape with the change it makes to the player or the object it moves; and the egg
// builtin, which leaves a dead egg and anything that is no egg as it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Camera/CubeVolume.h"
#include "Map/MapCollision.h"
#include "MapObj/EggTarbo.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Player/RuvioHeadGear.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "System/FlagStore.h"
#include "System/SceneNames.h"
#include "System/SmallObjects.h"
#include "Zcore/ZCOHeap.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGActor.h"
#include "Zscene/ZSGNameRef.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Sound/scoped_cubes.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/script/script_writer.h"
#include "tests/src/Strategic/script_run.h"

namespace {

KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;
using fx::ScriptAsm;

// "ＥＸビン", the bottle of the bottle demo.
constexpr char kBottleName[] = "\x82\x64\x82\x77\x83\x72\x83\x93";
// A single bit of the player's mFlags. The sunglasses rows expect it to follow shine 119,
// separately from whether the glasses are shown.
constexpr std::uint32_t kShineFlag = 0x100000;
constexpr std::uint8_t kTint[4] = {0, 0, 0, 0};

// The stage one row runs on: the player made from the hero archive at (100, 0, 200) facing +z on
// a floor, the current player; a scene root with the sunglasses tint, a target to move and the
// bottle; the flag store without shines.
enum : unsigned { kNoTint = 1, kNoBottle = 2 };

// Everything one row touches lives here, and a new Stage per row keeps the rows independent. The
// constructor fills the members and then publishes them through the player globals and the name
// factory; the destructor withdraws them before the members are destroyed.
struct Stage {
  // The argument is a bit mask, so 3 would leave out both the tint and the bottle. An object left
  // out is still constructed; it is just not listed under the root, so a search of the scene does
  // not find it.
  explicit Stage(unsigned without = 0) : hero(fx::hero_archive(fx::hero_files())) {
    if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
    // The store outlives a single row, which is why it is reset right after: shine 119 set by one
    // row would otherwise still be set in the next.
    if (TFlagStore::instance() == nullptr) TFlagStore::create(ZCOHeap::rootHeap());
    TFlagStore::instance()->resetAll();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Standard output and error are captured around this call, so what it prints stays out of the
    // test log.
    player.initValues();
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    player.mPosition = {100.0f, 0.0f, 200.0f};
    player.mFacing = 0;
    player.mStatus = TRuvio::kStatusWait;
    player.mGroundPoly = &floor;
    player.mGroundHeight = 0.0f;
    // The two globals are set together, so a builtin finds the same player whichever of them it
    // reads.
    gPlayerCurrent = gPlayer = &player;
    // A position that no warp in the table produces; rows expecting no move check that z is still
    // -5.
    target.mPosition = {-5.0f, -5.0f, -5.0f};
    // All three coordinates differ from the player's start, so each one proves that the player was
    // moved.
    bottle.mPosition = {300.0f, 40.0f, -700.0f};
    if ((without & kNoTint) == 0) root.append(&tint);
    root.append(&target);
    if ((without & kNoBottle) == 0) root.append(&bottle);
    factory.mRoot = &root;
    // Read before the replacement below, so the destructor can restore it.
    saved = TNameRefFactory::instance();
    TNameRefFactory::setInstance(&factory);
  }
  ~Stage() {
    // The factory and the player are members of this object, so both global references have to go
    // before the members do.
    TNameRefFactory::setInstance(saved);
    clearPlayerGlobals();
  }
  bool helmet() const { return player.isDiverHelmetShown(); }
  bool sunglasses() const {
    return (player.mHeadGear->mFlags & TRuvioHeadGear::kSunglassesShown) != 0;
  }

  // Declared first, so the archive is mounted before the player is made from it and is released
  // after the player is destroyed.
  Mounted hero;
  TRuvio player;
  TCollisionTriangle floor;
  SunGlass tint{kNameSunglassFader, kTint};
  TSceneActor target{"target"};
  TLiveActor bottle{kBottleName};
  TNameRefFactory factory;
  TNameRefPtrListT root{"stage"};
  // Starts null and is filled in the constructor body, just before the row's own factory takes
  // over.
  TNameRefFactory* saved = nullptr;
};

// Runs the script; it must leave exactly one integer, returned.
std::int32_t RunScript(const std::function<void(ScriptAsm&)>& body) {
  // The script's output is captured here, unlike a plain run, so the many rows do not fill the
  // log.
  const script_test::ScriptRun run = script_test::RunEventScript(body, "player.sb", script_test::Output::kCaptured);
  EXPECT_EQ(run.count, 1);
  // With another count the top value may not be there to read. The marker equals no expected
  // result, which is 0 or 1 throughout, so the caller's own comparison fails too.
  if (run.count != 1) return -12345;
  EXPECT_EQ(run.top.mType, TSpcValue::kInt);
  return run.top.mInt;
}

// Script integers are 32-bit and signed, so a handle is pushed in that form; the builtin has to
// turn it back into the object.
std::int32_t HandleOf(TNameRef* object) { return static_cast<std::int32_t>(SpcHandleOf(object)); }

class EventPlayerTable : public z3dtest::Z3DTest {};

TEST_F(EventPlayerTable, EachPlayerBuiltinChangesTheRealPlayer) {
  using Script = std::function<void(ScriptAsm&, Stage&)>;
  using Check = std::function<void(Stage&)>;
  // Makes the script for one nozzle kind. The kind is captured by value because the script runs
  // after this lambda has returned.
  const auto nozzle = [](std::int32_t kind) {
    return [kind](ScriptAsm& a, Stage&) { a.pushInt(kind).native("changeNozzle", 1); };
  };
  // The argument reads inverted: 0 puts the glasses on and 1 takes them off, as the rows below
  // check.
  const auto sunglass = [](std::int32_t on) {
    return [on](ScriptAsm& a, Stage&) { a.pushInt(on).native("changeSunglass", 1); };
  };
  // A row runs in the order without, before, script, check: the stage is built without the named
  // objects, before adjusts it, the script acts, and check reads the result. The script also
  // receives the stage, so it can push handles of that row's own objects.
  struct Case {
    const char* what;
    unsigned without;
    std::function<void(Stage&)> before;
    Script script;
    Check check;
  } cases[] = {
      {"changeNozzle 7 puts on the diver helmet and keeps the nozzle", 0, nullptr, nozzle(7),
       [](Stage& s) {
         EXPECT_TRUE(s.helmet());
         // Kind 7 is handled apart from the nozzles: the helmet appears while the gun still holds
         // the spray nozzle it started with.
         EXPECT_EQ(s.player.mWaterGun.mNozzle, kNozzleSpray);
       }},
      {"changeNozzle 4 switches to the hover nozzle, swapped in at once", 0, nullptr, nozzle(4),
       [](Stage& s) {
         EXPECT_EQ(s.player.mWaterGun.mNozzle, 4);
         // The swap progress is already complete after one call, with no frame run in between.
         EXPECT_EQ(s.player.mWaterGun.mSwapProgress, 1.0f);
         EXPECT_FALSE(s.helmet());
       }},
      {"changeNozzle 7.9 is kind 7", 0, nullptr, [](ScriptAsm& a, Stage&) { a.pushFloat(7.9f).native("changeNozzle", 1); },
       [](Stage& s) { EXPECT_TRUE(s.helmet()); }},
      {"changeNozzle 0 back to the spray, swapped out", 0, [](Stage& s) { s.player.mWaterGun.changeNozzle(5, true); },
       nozzle(0),
       [](Stage& s) {
         // The row first switched to nozzle 5, so ending on the spray shows a real change and not
         // the starting state.
         EXPECT_EQ(s.player.mWaterGun.mNozzle, kNozzleSpray);
         EXPECT_EQ(s.player.mWaterGun.mSwapProgress, 0.0f);
       }},
      {"changeNozzle 8 is no kind: the gun stays", 0, [](Stage& s) { s.player.mWaterGun.changeNozzle(1, true); },
       nozzle(8),
       [](Stage& s) {
         // The row set nozzle 1 beforehand, so a kind that fell back to the spray would be caught
         // here.
         EXPECT_EQ(s.player.mWaterGun.mNozzle, 1);
         EXPECT_FALSE(s.helmet());
       }},
      {"changeNozzle -1 is no kind either", 0, nullptr, nozzle(-1),
       [](Stage& s) { EXPECT_EQ(s.player.mWaterGun.mNozzle, kNozzleSpray); }},
      {"startRuvioTalking stands the player for a talk, feet 1 above the ground", 0,
       [](Stage& s) { s.player.mGroundHeight = 30.0f; },
       [](ScriptAsm& a, Stage&) { a.native("startRuvioTalking", 0); },
       [](Stage& s) {
         EXPECT_EQ(s.player.mStatus, TRuvio::kStatusTalk);
         // The ground height was raised to 30, and the feet go 1 above it: 30 + 1 = 31.
         EXPECT_EQ(s.player.mPosition.y, 31.0f);
       }},
      {"setRuvioWaiting forces the wait out of a status that cannot be broken", 0,
       [](Stage& s) { s.player.mStatus = 0x10001308; }, [](ScriptAsm& a, Stage&) { a.native("setRuvioWaiting", 0); },
       [](Stage& s) { EXPECT_EQ(s.player.mStatus, TRuvio::kStatusWait); }},
      {"startMiss kills the player where it stands", 0, nullptr, [](ScriptAsm& a, Stage&) { a.native("startMiss", 0); },
       [](Stage& s) {
         EXPECT_NE(s.player.mFlags & TRuvio::kFlagDead, 0u);
         EXPECT_EQ(s.player.mHealth, 0);
         // Dying sets the flag, the health and the status together; x below shows that the player
         // is not moved by it.
         EXPECT_EQ(s.player.mStatus, TRuvio::kStatusDownOnLand);
         EXPECT_EQ(s.player.mPosition.x, 100.0f);
       }},
      {"warpRuvio truncates every argument", 0, [](Stage& s) { s.player.mStatus = 0x10001308; },
       [](ScriptAsm& a, Stage&) {
         a.pushFloat(10.9f).pushFloat(20.5f).pushFloat(-30.7f).pushFloat(90.9f).native("warpRuvio", 4);
       },
       [](Stage& s) {
         EXPECT_EQ(s.player.mPosition.x, 10.0f);
         // 20.5 is cut to 20, not rounded up, and the z of -30.7 goes toward zero to -30.
         EXPECT_EQ(s.player.mPosition.y, 20.0f);
         EXPECT_EQ(s.player.mPosition.z, -30.0f);
         // 90 x 65536 / 360 = 0x4000; the uncut 90.9 degrees would give 0x40A3.
         EXPECT_EQ(s.player.mFacing, 0x4000) << "90 degrees, not 90.9";
         EXPECT_EQ(s.player.mStatus, TRuvio::kStatusWait);
       }},
      {"warpRuvio with a string coordinate reads it as 0", 0, nullptr,
       [](ScriptAsm& a, Stage&) { a.pushInt(5).pushString("x").pushInt(7).pushInt(-90).native("warpRuvio", 4); },
       [](Stage& s) {
         EXPECT_EQ(s.player.mPosition.x, 5.0f);
         // The string fills its place in the argument list, so the 7 after it still lands in z.
         EXPECT_EQ(s.player.mPosition.y, 0.0f);
         EXPECT_EQ(s.player.mPosition.z, 7.0f);
         // The facing is signed, so -90 degrees is stored as -0x4000 and compares equal without
         // wrapping to 0xC000.
         EXPECT_EQ(s.player.mFacing, -0x4000);
       }},
      {"warpFrontToRuvio facing +z: 400 ahead on z, turned by -180", 0, nullptr,
       [](ScriptAsm& a, Stage& s) { a.pushInt(HandleOf(&s.target)).native("warpFrontToRuvio", 1); },
       [](Stage& s) {
         EXPECT_NEAR(s.target.mPosition.x, 100.0f, 1e-2f);
         EXPECT_EQ(s.target.mPosition.y, 0.0f);
         // The start is z 200, and facing 0 adds the whole 400 there. The object's turn is the
         // facing in degrees minus 180, here 0 - 180.
         EXPECT_NEAR(s.target.mPosition.z, 600.0f, 1e-2f);
         EXPECT_FLOAT_EQ(s.target.mRotation.y, -180.0f);
         EXPECT_EQ(s.player.mPosition.z, 200.0f) << "the player stays";
       }},
      {"warpFrontToRuvio facing +x: 400 ahead on x, turned by -90", 0,
       [](Stage& s) {
         // 0x4000 is a quarter turn, which points along +x.
         s.player.mFacing = 0x4000;
         // A height different from both zero and the target's own -5, so the check proves that it
         // is taken from the player.
         s.player.mPosition.y = 25.0f;
       },
       [](ScriptAsm& a, Stage& s) { a.pushInt(HandleOf(&s.target)).native("warpFrontToRuvio", 1); },
       [](Stage& s) {
         // 100 + 400 = 500 on x while z stays at 200. The tolerance allows for the small error of
         // the sine table, and the turn is 90 - 180 = -90.
         EXPECT_NEAR(s.target.mPosition.x, 500.0f, 1e-2f);
         EXPECT_EQ(s.target.mPosition.y, 25.0f);
         EXPECT_NEAR(s.target.mPosition.z, 200.0f, 1e-2f);
         EXPECT_FLOAT_EQ(s.target.mRotation.y, -90.0f);
       }},
      {"warpFrontToRuvio takes a handle only: the name moves nothing", 0, nullptr,
       [](ScriptAsm& a, Stage&) { a.pushString("target").native("warpFrontToRuvio", 1); },
       [](Stage& s) {
         // The target is listed in the scene under this very name, so it is the string argument
         // that is refused, not a name that cannot be found.
         EXPECT_EQ(s.target.mPosition.z, -5.0f);
         EXPECT_EQ(s.target.mRotation.y, 0.0f);
       }},
      {"warpFrontToRuvio on a handle of no stage object", 0, nullptr,
       [](ScriptAsm& a, Stage& s) { a.pushInt(HandleOf(&s.root)).native("warpFrontToRuvio", 1); },
       [](Stage& s) { EXPECT_EQ(s.target.mPosition.z, -5.0f); }},
      {"changeSunglass false puts the glasses on; without shine 119 flag 0x100000 stays clear", 0, nullptr,
       sunglass(0),
       [](Stage& s) {
         EXPECT_TRUE(s.sunglasses());
         // The glasses go on without the shine; the flag alone depends on it.
         EXPECT_EQ(s.player.mFlags & kShineFlag, 0u);
         // Mode 2: the tint darkens to 100.
         EXPECT_EQ(s.tint.mFadeTarget, SunGlass::kDarkAlpha);
         EXPECT_EQ(s.tint.mFadeRunning, 1);
       }},
      {"changeSunglass false after shine 119 also sets flag 0x100000", 0,
       [](Stage& s) { TFlagStore::instance()->setShine(119); }, sunglass(0),
       [](Stage& s) {
         EXPECT_TRUE(s.sunglasses());
         EXPECT_NE(s.player.mFlags & kShineFlag, 0u);
       }},
      {"changeSunglass true after shine 119 takes them off and clears the flag", 0,
       [](Stage& s) {
         // The shine, the glasses and the flag are all set up first, so clearing each of them is a
         // visible change.
         TFlagStore::instance()->setShine(119);
         s.player.putOnSunglasses();
         s.player.mFlags |= kShineFlag;
       },
       sunglass(1),
       [](Stage& s) {
         EXPECT_FALSE(s.sunglasses());
         EXPECT_EQ(s.player.mFlags & kShineFlag, 0u);
         // Mode 3: from the dark level back to the resting one.
         EXPECT_EQ(s.tint.mFadeStart, SunGlass::kDarkAlpha);
         EXPECT_EQ(s.tint.mFadeTarget, s.tint.hubLevel());
         EXPECT_EQ(s.tint.mFadeRunning, 1);
       }},
      {"changeSunglass without the tint in the scene changes nothing", kNoTint,
       [](Stage&) { TFlagStore::instance()->setShine(119); },
       sunglass(0),
       [](Stage& s) {
         // Shine 119 is set here as well, so the missing tint is the one thing that can hold back
         // the glasses and the flag.
         EXPECT_FALSE(s.sunglasses());
         EXPECT_EQ(s.player.mFlags & kShineFlag, 0u);
         // The tint object still exists as a member of the stage, so its fade state can be read
         // although it is not in the scene.
         EXPECT_EQ(s.tint.mFadeRunning, 0);
       }},
      {"startMareBottleDemo puts the player on the bottle in the bottle status", 0, nullptr,
       [](ScriptAsm& a, Stage&) { a.native("startMareBottleDemo", 0); },
       [](Stage& s) {
         EXPECT_EQ(s.player.mPosition.x, 300.0f);
         EXPECT_EQ(s.player.mPosition.y, 40.0f);
         EXPECT_EQ(s.player.mPosition.z, -700.0f);
         EXPECT_EQ(s.player.mStatus, 0x1310u);
       }},
      {"startMareBottleDemo without the bottle leaves the player", kNoBottle, nullptr,
       [](ScriptAsm& a, Stage&) { a.native("startMareBottleDemo", 0); },
       [](Stage& s) {
         // Without the bottle neither the position nor the status changes, so the player is not
         // put into the bottle status on the spot.
         EXPECT_EQ(s.player.mPosition.x, 100.0f);
         EXPECT_EQ(s.player.mStatus, TRuvio::kStatusWait);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for every row and destroyed before the next, which also restores the globals.
    Stage s(c.without);
    // Both assertions stop the test early: the player depends on the archive, and the sunglasses
    // check reads through the head gear pointer.
    ASSERT_TRUE(s.hero.ok());
    ASSERT_NE(s.player.mHeadGear, nullptr);
    // Many rows pass nullptr here, and calling an empty std::function throws.
    if (c.before) c.before(s);
    // Each of these builtins leaves the integer 0, including those that find nothing to act on, so
    // the effect is judged by check alone.
    EXPECT_EQ(RunScript([&](ScriptAsm& a) { c.script(a, s); }), 0);
    c.check(s);
  }
}

// The cube builtins ask the real player where it stands.
TEST_F(EventPlayerTable, TheCubeBuiltinsFollowTheRealPlayer) {
  sound_test::ScopedCubeSet area(kCubeArea), fast(kCubeFastB);
  for (auto* set : {&area, &fast}) {
    set->mSet.mCount = 1;
    // The box stands on the player's start position and covers 50 to 150 in x, 0 to 100 in height
    // and 150 to 250 in z; the player's point, raised by 10, lies inside.
    set->mSet.mCubes[0].mPosition = {100.0f, 0.0f, 200.0f};
    set->mSet.mCubes[0].mSize = {100.0f, 100.0f, 100.0f};
  }
  Stage s;
  // The script is run anew on each call, so the same lambda serves before and after the warp.
  const auto inCube = [] { return RunScript([](ScriptAsm& a) { a.pushInt(0).native("isInsideCube", 1); }); };
  const auto inFast = [] { return RunScript([](ScriptAsm& a) { a.pushInt(1).pushInt(0).native("isInsideFastCube", 2); }); };
  EXPECT_EQ(inCube(), 1);
  EXPECT_EQ(inFast(), 1);
  // Moves the player by a builtin and not by assignment, so the two sets of builtins must agree on
  // the same player. At (1000, 0, 0) both x and z are outside the box.
  RunScript([](ScriptAsm& a) { a.pushInt(1000).pushInt(0).pushInt(0).pushInt(0).native("warpRuvio", 4); });
  EXPECT_EQ(inCube(), 0) << "warped out";
  EXPECT_EQ(inFast(), 0);
}

// A dead egg, and objects that are no egg, are left as they are.
TEST_F(EventPlayerTable, TheEggBuiltinStartsOnlyALiveEgg) {
  // Locals are destroyed in reverse order, so an egg declared after the stage would be gone while
  // the root still listed it.
  EggTarbo egg("egg");  // outlives the scene that lists it
  Stage s;
  egg.mState = EggTarbo::kStateEventWait;
  s.root.append(&egg);
  // The egg's name and handle are both tried on a dead egg, so neither way of naming it gets round
  // the dead flag. The one row that may change the state comes last.
  struct Case {
    const char* what;
    bool dead;
    std::function<void(ScriptAsm&)> script;
    std::uint16_t state;
  } cases[] = {
      {"a dead egg", true, [&](ScriptAsm& a) { a.pushInt(HandleOf(&egg)).native("eggTarboStartFruit", 1); },
       EggTarbo::kStateEventWait},
      {"a dead egg by name", true, [](ScriptAsm& a) { a.pushString("egg").native("eggTarboStartFruit", 1); },
       EggTarbo::kStateEventWait},
      {"the player is no egg", false,
       [&](ScriptAsm& a) { a.pushInt(HandleOf(&s.player)).native("eggTarboStartFruit", 1); }, EggTarbo::kStateEventWait},
      {"a live actor is no egg", false,
       [&](ScriptAsm& a) { a.pushInt(HandleOf(&s.bottle)).native("eggTarboStartFruit", 1); }, EggTarbo::kStateEventWait},
      {"a float names nothing", false, [](ScriptAsm& a) { a.pushFloat(1.0f).native("eggTarboStartFruit", 1); },
       EggTarbo::kStateEventWait},
      {"the live egg asks for its fruit", false,
       [&](ScriptAsm& a) { a.pushInt(HandleOf(&egg)).native("eggTarboStartFruit", 1); }, EggTarbo::kStateAsking},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restored for each row, so a state changed by one row could not carry over into the next.
    egg.mState = EggTarbo::kStateEventWait;
    // Sets or clears the dead bit alone and leaves the egg's other flags as they were.
    egg.mLiveFlag = c.dead ? (egg.mLiveFlag | TLiveActor::LIVE_DEAD) : (egg.mLiveFlag & ~TLiveActor::LIVE_DEAD);
    const Vec bottleAt = s.bottle.mPosition;
    // Taken just before the script runs, so the comparisons below cover this row's effect on the
    // player and the bottle, which some rows pass in place of an egg.
    const std::uint32_t playerFlags = s.player.mFlags, bottleFlags = s.bottle.mLiveFlag;
    EXPECT_EQ(RunScript(c.script), 0);
    // With the dead bit clear and a handle to the egg, the state moves on to asking; the other
    // rows must leave it waiting.
    EXPECT_EQ(egg.mState, c.state);
    EXPECT_EQ(s.player.mFlags, playerFlags);
    EXPECT_EQ(s.bottle.mLiveFlag, bottleFlags);
    EXPECT_EQ(s.bottle.mPosition.x, bottleAt.x);
  }
}

}  // namespace
