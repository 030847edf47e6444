// The event scripts' builtins about the player, driven by assembled scripts: the area and fast cube
// tests at the player's raised position, and the first pad's input invalidation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "tests/src/Player/TestPlayer.h"
#include "Camera/CubeVolume.h"
#include "Map/MapCollision.h"
#include "StandIn/SceneObjects.h"
#include "StandIn/StandIns.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "System/FlagStore.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zmath/ZMath.h"
#include "tests/src/Sound/scoped_cubes.h"
#include "tools/fixtures/script/script_writer.h"
#include "tests/src/Strategic/script_run.h"

namespace {

using kvr::fixtures::ScriptAsm;
namespace op = kvr::fixtures;
using sound_test::ScopedCubeSet;

// Runs the script; it must leave exactly one integer, returned.
std::int32_t RunScript(const std::function<void(ScriptAsm&)>& body, const char* what) {
  // These checks are EXPECT because gtest's ASSERT macros need a function returning void; after a
  // failed check the value is still returned.
  const script_test::ScriptRun run = script_test::RunEventScript(body, "player.sb");
  EXPECT_EQ(run.count, 1) << what;
  EXPECT_EQ(run.top.mType, TSpcValue::kInt) << what;
  return run.top.mInt;
}

// A box standing on (x, 0, 0): 200 wide and deep, 100 high.
TCubeBox BoxAt(float x) {
  // The position is the centre of the base, so the box covers x - 100 to x + 100, 0 to 100 in
  // height and -100 to 100 in z.
  TCubeBox b;
  b.mPosition = {x, 0.0f, 0.0f};
  b.mSize = {200.0f, 100.0f, 200.0f};
  return b;
}

// Scope guard for the test player: leaving the scope removes the player again, so a loop iteration
// cannot hand its player to the next one. It takes an address, so the position should outlive the
// guard.
struct PlayerAt {
  explicit PlayerAt(const Vec* at) { placeTestPlayer(at, false); }
  ~PlayerAt() { placeTestPlayer(nullptr, false); }
};

TEST(EventPlayerBuiltins, CubeTestsTakeThePlayerTenUnitsAboveItsFeet) {
  // Area boxes 0 at x 0 and 1 at x 1000; the fast tables A, B and C one box each, at x 0, 1000
  // and 2000.
  ScopedCubeSet area(kCubeArea), fastA(kCubeFastA), fastB(kCubeFastB), fastC(kCubeFastC);
  area.mSet.mCount = 2;
  area.mSet.mCubes[0] = BoxAt(0.0f);
  area.mSet.mCubes[1] = BoxAt(1000.0f);
  // Each fast table gets its box at a different x, so a hit at one place tells which table was
  // asked.
  for (auto [set, x] : {std::pair{&fastA, 0.0f}, std::pair{&fastB, 1000.0f}, std::pair{&fastC, 2000.0f}}) {
    set->mSet.mCount = 1;
    set->mSet.mCubes[0] = BoxAt(x);
  }
  // Returns a script body; the index is captured by value because the body runs after this lambda
  // has returned.
  const auto cube = [](std::int32_t index) {
    return [index](ScriptAsm& a) { a.pushInt(index).native("isInsideCube", 1); };
  };
  // The table is pushed before the index, which is the order the builtin takes them in.
  const auto fast = [](std::int32_t table, std::int32_t index) {
    return [table, index](ScriptAsm& a) { a.pushInt(table).pushInt(index).native("isInsideFastCube", 2); };
  };
  // The raised point is y + 10 and both height bounds are exclusive: 89 gives 99, inside; 90 gives
  // 100, outside; -10 gives 0, outside. Strings read as 0 whatever they spell, so "B" still
  // selects table A, and floats lose their fraction, so 1.9 selects box 1 and 2.9 table C.
  struct Case {
    const char* what;
    Vec player;
    std::function<void(ScriptAsm&)> script;
    std::int32_t inside;
  } cases[] = {
      {"standing on the floor", {0, 0, 0}, cube(0), 1},
      {"ten below the floor: the raised point is on the base face", {0, -10, 0}, cube(0), 0},
      {"just under the ceiling", {0, 89, 0}, cube(0), 1},
      {"raised onto the ceiling", {0, 90, 0}, cube(0), 0},
      {"beside the box", {150, 0, 0}, cube(0), 0},
      {"the second box", {1000, 0, 0}, cube(1), 1},
      {"the second box, elsewhere", {0, 0, 0}, cube(1), 0},
      {"no third box", {0, 0, 0}, cube(2), 0},
      {"a negative index", {0, 0, 0}, cube(-1), 0},
      {"fast table A", {0, 0, 0}, fast(0, 0), 1},
      {"fast table B", {1000, 0, 0}, fast(1, 0), 1},
      {"fast table B, elsewhere", {0, 0, 0}, fast(1, 0), 0},
      {"fast table C", {2000, 0, 0}, fast(2, 0), 1},
      {"no fourth table", {0, 0, 0}, fast(3, 0), 0},
      {"a negative table", {0, 0, 0}, fast(-1, 0), 0},
      {"a string table names A", {0, 0, 0},
       [](ScriptAsm& a) { a.pushString("B").pushInt(0).native("isInsideFastCube", 2); }, 1},
      // Arguments of other types and counts.
      {"a string index reads as 0", {0, 0, 0}, [](ScriptAsm& a) { a.pushString("1").native("isInsideCube", 1); }, 1},
      {"a float index is cut toward zero", {1000, 0, 0},
       [](ScriptAsm& a) { a.pushFloat(1.9f).native("isInsideCube", 1); }, 1},
      {"no index: 0", {0, 0, 0}, [](ScriptAsm& a) { a.native("isInsideCube", 0); }, 1},
      {"a second index is dropped", {1000, 0, 0},
       [](ScriptAsm& a) { a.pushInt(1).pushInt(0).native("isInsideCube", 2); }, 1},
      {"a table without index: volume 0", {1000, 0, 0}, [](ScriptAsm& a) { a.pushInt(1).native("isInsideFastCube", 1); }, 1},
      {"a float table 2.9 is C", {2000, 0, 0},
       [](ScriptAsm& a) { a.pushFloat(2.9f).pushInt(0).native("isInsideFastCube", 2); }, 1},
      {"a third argument is dropped", {1000, 0, 0},
       [](ScriptAsm& a) { a.pushInt(1).pushInt(0).pushInt(5).native("isInsideFastCube", 3); }, 1},
      {"a player at no number", {std::nanf(""), 0, 0}, cube(0), 0},
      {"a player at infinity", {0, std::numeric_limits<float>::infinity(), 0}, cube(0), 0},
  };
  for (const Case& c : cases) {
    // Destroyed at the end of each iteration, so after the loop there is no player, which the next
    // check depends on.
    PlayerAt player(&c.player);
    EXPECT_EQ(RunScript(c.script, c.what), c.inside) << c.what;
  }
  // Without a player, or without the table, nothing is inside.
  EXPECT_EQ(RunScript(cube(0), "no player"), 0);
  const Vec origin{0, 0, 0};
  // Standing at the origin was inside box 0 in the first row, so a 0 from the area test below
  // comes from the cleared slot and not from the position.
  PlayerAt player(&origin);
  gCubeSets[kCubeArea] = nullptr;
  gCubeSets[kCubeFastB] = nullptr;
  EXPECT_EQ(RunScript(cube(0), "no area table"), 0);
  EXPECT_EQ(RunScript(fast(1, 0), "no table B"), 0);
}

TEST(EventPlayerBuiltins, TheStagesPlayerIsThePlayerTheCubeTestsAsk) {
  // The player the stage made, with nothing else telling where the player is.
  ScopedCubeSet area(kCubeArea);
  area.mSet.mCount = 1;
  // The box stands away from the origin, so a player position left at zero could not pass the
  // first check by accident.
  area.mSet.mCubes[0] = BoxAt(1000.0f);
  TRuvio player;
  player.mPosition = {1000.0f, 0.0f, 0.0f};
  TRuvio* const saved = gPlayerCurrent;
  // The global points at a local object, so the saved value has to be restored before player goes
  // out of scope.
  gPlayerCurrent = &player;
  const auto cube0 = [](ScriptAsm& a) { a.pushInt(0).native("isInsideCube", 1); };
  EXPECT_EQ(RunScript(cube0, "in the box"), 1);
  // Nothing is registered again after this move, so the second answer shows that the builtin reads
  // the position at the time of the call.
  player.mPosition = {0.0f, 0.0f, 0.0f};
  EXPECT_EQ(RunScript(cube0, "moved out"), 0);
  gPlayerCurrent = saved;
}

TEST(EventPlayerBuiltins, InvalidatePadStoresTheValueInTheDirectorsFirstPad) {
  ZCOExpHeap::buildRootHeap(1, false);
  // The store is created on the root heap, so the heap must be built first; an instance that
  // already exists is kept.
  if (TFlagStore::instance() == nullptr) TFlagStore::create(ZCOHeap::rootHeap());
  const auto invalidate = [](std::int32_t value) {
    return [value](ScriptAsm& a) { a.pushInt(value).native("invalidatePad", 1); };
  };
  // The builtin leaves the integer 0 on the stack even when there is no director to act on. The
  // same 0 comes back after a successful store, so the effect has to be read from the pad.
  EXPECT_EQ(RunScript(invalidate(5), "without a director"), 0);

  ZCOHeap* current = ZCOHeap::currentHeap();
  ZCOExpHeap* heap = ZCOExpHeap::create(0x100000, ZCOHeap::rootHeap(), false);
  // The new heap is current just while the director is constructed; the previous one is put back
  // before anything else is made.
  ZCOHeap::makeCurrentHeap(heap);
  auto* director = new TRuvDirector();
  ZCOHeap::makeCurrentHeap(current);
  TPlayerPad first(0), second(1);
  TPlayerPad* pads[4] = {&first, &second, nullptr, nullptr};
  // The director borrows this local array, so later changes to pads are visible to it without
  // another assignment.
  director->mPads = pads;
  EXPECT_EQ(RunScript(invalidate(0x1234), "a value"), 0);
  EXPECT_EQ(first.mInputInvalidation, 0x1234u);
  EXPECT_EQ(second.mInputInvalidation, 0u) << "only the first pad";
  // -1 converts to the unsigned field with all 32 bits set, so the value is stored whole and not
  // masked or clamped.
  EXPECT_EQ(RunScript(invalidate(-1), "all bits"), 0);
  EXPECT_EQ(first.mInputInvalidation, 0xFFFFFFFFu);
  EXPECT_EQ(RunScript([](ScriptAsm& a) { a.pushFloat(7.9f).native("invalidatePad", 1); }, "a float"), 0);
  EXPECT_EQ(first.mInputInvalidation, 7u) << "a float is cut to its integer";
  // The second slot is still filled; the call has to cope with the empty first slot and still
  // leave its 0.
  pads[0] = nullptr;
  EXPECT_EQ(RunScript(invalidate(9), "no first pad"), 0);
  // The director was made while this heap was current, so it is deleted before the heap is
  // destroyed.
  delete director;
  heap->destroy();
}

TEST(EventPlayerBuiltins, StartRuvioTalkingStandsThePlayerForATalk) {
  const auto talk = [](ScriptAsm& a) { a.native("startRuvioTalking", 0); };
  // Both globals are cleared so that a player left by another test cannot answer for the missing
  // one.
  gPlayerCurrent = gPlayer = nullptr;
  EXPECT_EQ(RunScript(talk, "without a player"), 0);
  TRuvio player;
  gPlayerCurrent = gPlayer = &player;
  player.mStatus = TRuvio::kStatusWait;
  player.mPosition = {0.0f, 50.0f, 0.0f};
  // Over ground that is no ground (the map's stand-in triangle) nothing changes.
  TCollisionTriangle none;
  // The flag makes the triangle count as no ground; the height of 50 and the wait status must both
  // survive the call.
  none.mFlags = TCollisionTriangle::kFlagNoGround;
  player.mGroundPoly = &none;
  EXPECT_EQ(RunScript(talk, "no ground"), 0);
  EXPECT_EQ(player.mStatus, TRuvio::kStatusWait);
  EXPECT_EQ(player.mPosition.y, 50.0f);
  TCollisionTriangle floor;
  player.mGroundPoly = &floor;
  // The feet end 1 above the ground height, so 40 gives the expected 41 and the old height of 50
  // is discarded.
  player.mGroundHeight = 40.0f;
  player.mStatus = 0x10001123;  // not interruptible: the talk wait is forced
  EXPECT_EQ(RunScript(talk, "on the ground"), 0);
  EXPECT_EQ(player.mStatus, TRuvio::kStatusTalk);
  EXPECT_EQ(player.mPosition.y, 41.0f);
  // player is a local object, and the globals must not keep its address past the end of the test.
  gPlayerCurrent = gPlayer = nullptr;
}

TEST(EventPlayerBuiltins, WarpsAndTheWaitActOnTheCurrentPlayer) {
  TRuvio player;
  gPlayerCurrent = gPlayer = &player;
  // A status that is not the wait, so the check below proves that the warp sets it.
  player.mStatus = 0x10001308;
  // Arguments are cut to integers first: (10.9, 20, -30.7) at 90.6 degrees.
  EXPECT_EQ(RunScript([](ScriptAsm& a) { a.pushFloat(10.9f).pushInt(20).pushFloat(-30.7f).pushFloat(90.6f).native("warpRuvio", 4); },
                      "warp"),
            0);
  EXPECT_EQ(player.mPosition.x, 10.0f);
  // Cutting goes toward zero: -30.7 becomes -30, where rounding down would give -31.
  EXPECT_EQ(player.mPosition.z, -30.0f);
  // A full turn is 0x10000 units, so 90 degrees is 65536 x 90 / 360 = 0x4000. Uncut, 90.6 degrees
  // would give 0x406D.
  EXPECT_EQ(player.mFacing, 0x4000);
  EXPECT_EQ(player.mStatus, TRuvio::kStatusWait);

  player.mStatus = 0x10001308;  // not interruptible: the builtin forces the wait
  EXPECT_EQ(RunScript([](ScriptAsm& a) { a.native("setRuvioWaiting", 0); }, "wait"), 0);
  EXPECT_EQ(player.mStatus, TRuvio::kStatusWait);

  // The scripts' own miss: the player dies where it stands.
  EXPECT_EQ(RunScript([](ScriptAsm& a) { a.native("startMiss", 0); }, "miss"), 0);
  EXPECT_NE(player.mFlags & TRuvio::kFlagDead, 0u);
  EXPECT_EQ(player.mHealth, 0);
  EXPECT_EQ(player.mStatus, TRuvio::kStatusDownOnLand);
  // The miss left the player dead, so the flag, health and status are reset by hand before the
  // same player is used for the next step.
  player.mFlags &= ~TRuvio::kFlagDead;
  player.mHealth = 8;
  player.mStatus = TRuvio::kStatusWait;

  // Facing 0 looks along +z: the object goes 400 ahead and turns back to face the player.
  ZCOExpHeap::buildRootHeap(1, false);
  // The step ahead is computed from the facing, so the sine table has to exist; it is built once
  // and kept if another test already made it.
  if (gZMathSinCos.mSin == nullptr) {
    ASSERT_TRUE(ZMathInitSinCosTable(12));
  }
  TSceneActor target("target");
  player.mFacing = 0;
  player.mPosition = {100.0f, 5.0f, 50.0f};
  // Scripts push 32-bit signed integers, so the handle is cast to that type.
  const std::int32_t handle = static_cast<std::int32_t>(SpcHandleOf(&target));
  EXPECT_EQ(RunScript([handle](ScriptAsm& a) { a.pushInt(handle).native("warpFrontToRuvio", 1); }, "front"), 0);
  EXPECT_NEAR(target.mPosition.x, 100.0f, 1e-3f);
  EXPECT_EQ(target.mPosition.y, 5.0f);
  // Facing 0 adds the whole 400 to z, 50 + 400 = 450, and nothing to x; the height is the player's
  // own.
  EXPECT_NEAR(target.mPosition.z, 450.0f, 1e-3f);
  EXPECT_FLOAT_EQ(target.mRotation.y, -180.0f);
  // Must run while player still exists, since the globals hold its address.
  clearPlayerGlobals();
}

}  // namespace
