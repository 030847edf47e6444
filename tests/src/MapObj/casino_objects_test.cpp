// The casino and hotel objects: the roulette's switch and stop, the casino game's sinking wheel,
// the curtain's wait for both slot machines by behaviour and talks, the fence sinking behind the
// open gate, the warp area's model sets by the player's vertical speed and its scene fields, and
// the two revolving shelves. Sounds through the real sound object; built once per behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/Conductor.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/CasinoObjects.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/RotatingPanel.h"
#include "System/Application.h"
#include "System/NameRefGen.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "Zstream/ZSPStream.h"
#include "port/region.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tests/src/Player/player_sounds.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/map/map_object_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace casino_objects_test {

using mapobj_test::SceneBlock;
using mapobj_test::Stage;
namespace fx = kvr::fixtures;
namespace names = mapobj_names;

bool japanese() { return port::game_behaviour() == port::kBehaviourJapan; }

// The director of the area and scenario, the real player standing at the origin with a pad.
struct World {
  World(std::uint8_t area, std::uint8_t scenario, bool withMap = false) : stage(withMap) {
    gApplication.mCurArea = area;
    director->mArea = area;
    director->mScenario = scenario;
    TRuvio& p = stage.player({0.0f, 0.0f, 0.0f});
    p.setPad(&pad);
    p.mGroundHeight = 0.0f;
  }
  TRuvio& player() { return *gPlayer; }
  std::unique_ptr<TRuvDirector> director = std::make_unique<TRuvDirector>();
  TPlayerPad pad{0};
  Stage stage;
};

template <class T>
std::unique_ptr<T> made(const char* record, const char* name = "object") {
  auto object = std::make_unique<T>(name);
  ::testing::internal::CaptureStdout();
  object->initMapObjWithName(record);
  object->makeObjAppeared();
  ::testing::internal::GetCapturedStdout();
  return object;
}

void control(MapObjBase& object, int n = 1) {
  for (int i = 0; i < n; ++i) object.control();
}

void switchPass(RouletteSwitch& s) {
  TGfxContext* none = nullptr;
  s.perform(kZSGPassControl, *none);
}

// ---- Roulette --------------------------------------------------------------------------------------

// Outside the casino game a pressed switch stops a spinning wheel only with the player on the
// ground (less than 20 above it); in the air it stays pressed and the wheel spins on.
TEST(CasinoRoulette, TheSwitchStopsTheWheelOnlyWithThePlayerOnTheGround) {
  struct Case {
    const char* what;
    float height;  // the player above its ground
    float speed;
    bool stops;
  } cases[] = {
      {"standing", 0.0f, 3.0f, true},
      {"just above", 19.9f, 3.0f, true},
      {"in the air", 20.0f, 3.0f, false},
      {"high in the air", 300.0f, -2.0f, false},
      {"standing by a still wheel", 0.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player_sounds::Reset();
    World w(56, 0);
    auto wheel = made<CasinoRoulette>("rulet00");
    ASSERT_NE(wheel->mSwitch, nullptr);
    EXPECT_EQ(wheel->mBossSpin, 1);
    EXPECT_EQ(wheel->mCasinoGame, 0);
    wheel->startSpin(c.speed);
    EXPECT_EQ(wheel->mLamp.b, 255);
    w.player().mPosition.y = c.height;
    EXPECT_FALSE(wheel->mSwitch->receiveMessage(&w.player(), 14)) << "only an attack presses it";
    EXPECT_TRUE(wheel->mSwitch->receiveMessage(&w.player(), 1));
    switchPass(*wheel->mSwitch);
    EXPECT_EQ(wheel->mSpeed, c.stops ? 0.0f : c.speed);
    EXPECT_EQ(wheel->mSwitch->mPressed, c.stops ? 0 : 1);
    EXPECT_EQ(wheel->mLamp.b, c.stops ? 0 : 255);
    EXPECT_EQ(player_sounds::Sounds(CasinoRoulette::kStopSound), c.stops ? 1u : 0u);
    EXPECT_EQ(wheel->mStopped, 0) << "no casino game here";
    // The boss's wheel turns by its speed.
    const float before = wheel->mRotation.y;
    control(*wheel);
    EXPECT_EQ(wheel->mRotation.y, before + wheel->mSpeed);
  }
}

// In area 14 scenario 1 a press stops the game at once, in the air too; the wheel then sinks one
// unit a frame with the player's stick held off, without end.
TEST(CasinoRoulette, TheCasinoGameStopsAndSinks) {
  struct Case {
    std::uint8_t area, scenario;
    bool game;
    float radius;
  } cases[] = {{14, 1, true, 40.0f}, {14, 0, false, 40.0f}, {1, 1, false, 500.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("area " + std::to_string(c.area) + " scenario " + std::to_string(c.scenario));
    player_sounds::Reset();
    World w(c.area, c.scenario);
    auto wheel = made<CasinoRoulette>("casinorulet");
    wheel->mPosition.y = 0.0f;
    wheel->mInitialPos.y = 0.0f;
    EXPECT_EQ(wheel->mCasinoGame, c.game ? 1 : 0);
    EXPECT_EQ(wheel->mLamp.b, c.game ? 255 : 0);
    EXPECT_EQ(wheel->mSwitch->mDamageRadius, c.radius);
    EXPECT_EQ(wheel->mSwitch->mActorKind, CasinoRoulette::kKind);
    EXPECT_EQ(wheel->mSwitch->mHitFlags & 0x1u, 0u);
    w.player().mPosition.y = 500.0f;
    wheel->mSwitch->receiveMessage(&w.player(), 1);
    switchPass(*wheel->mSwitch);
    EXPECT_EQ(wheel->mStopped, c.game ? 1 : 0);
    EXPECT_EQ(wheel->mSwitch->mPressed, c.game ? 0 : 1);
    w.pad.mStickFade = 0;
    control(*wheel, 10);
    EXPECT_EQ(wheel->mPosition.y, c.game ? -10.0f : 0.0f);
    EXPECT_EQ(w.pad.mStickFade, c.game ? 5 : 0);
    EXPECT_EQ(player_sounds::Sounds(CasinoRoulette::kSinkSound), c.game ? 10u : 0u);
    EXPECT_EQ(wheel->mSwitch->mPosition.y, wheel->mPosition.y - 100.0f);
  }
}

TEST(CasinoRoulette, RaisedBy500AndBothNamesMakeTheWheel) {
  World w(1, 0);
  auto wheel = made<CasinoRoulette>("rulet01");
  EXPECT_EQ(wheel->mPosition.y, 500.0f);
  EXPECT_EQ(wheel->mActorKind, CasinoRoulette::kKind);
  for (const char* key : {"CasinoRoulette", "Roulette"}) {
    std::unique_ptr<TNameRef> object(makeMapObjObject(key));
    EXPECT_NE(dynamic_cast<CasinoRoulette*>(object.get()), nullptr) << key;
  }
}

// ---- Curtain ---------------------------------------------------------------------------------------

struct Curtain {
  Curtain() {
    curtain = made<Donchou>("Donchou");
    slot = made<SlotDrum>("srotdram");
    item = made<ItemSlotDrum>("itemsrotdram");
    curtain->mSlotDrum = slot.get();
    curtain->mItemSlotDrum = item.get();
  }
  // Frames until the curtain starts rising; -1 past the limit. `talk(frame)` is the director's
  // event mode that frame.
  int framesToRise(TRuvDirector& director, TPlayerPad& pad, const std::function<std::uint8_t(int)>& talk,
                   int* stickHeld) {
    for (int n = 1; n <= 400; ++n) {
      director.mDemoState = talk(n);
      pad.mStickFade = 0;
      curtain->setModelBaseMtx();
      if (pad.mStickFade == 5) ++*stickHeld;
      if (curtain->mCurtainUp) return n;
    }
    return -1;
  }
  std::unique_ptr<Donchou> curtain;
  std::unique_ptr<SlotDrum> slot;
  std::unique_ptr<ItemSlotDrum> item;
};

// Both machines cleared: the curtain rises on the frame its count passes 20 (US, Europe; talks
// pause the count and hold nothing then) or 100 (Japan, counting through talks, the stick free).
TEST(Donchou, RisesAfterBothMachinesByBehaviourAndTalks) {
  struct Case {
    const char* what;
    int talkFrom, talkTo;  // frames with a talk (mode 1 or 2)
    std::uint8_t mode;
    int western, japanese;
  } cases[] = {
      {"no talk", 0, -1, 0, 21, 101},
      {"a talk of 30 frames", 5, 34, 2, 51, 101},
      {"a talk starting", 1, 10, 1, 31, 101},
      {"a demo camera does not pause", 1, 10, 3, 21, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player_sounds::Reset();
    World w(14, 0);
    Curtain k;
    int held = 0;
    const auto talk = [&](int n) -> std::uint8_t { return n >= c.talkFrom && n <= c.talkTo ? c.mode : 0; };
    // One machine cleared is not enough.
    k.slot->mCleared = 1;
    for (int n = 0; n < 150; ++n) k.curtain->setModelBaseMtx();
    EXPECT_EQ(k.curtain->mRising, 0);
    EXPECT_FALSE(k.curtain->mCurtainUp);
    k.item->mCleared = 1;
    const int frames = k.framesToRise(*w.director, w.pad, talk, &held);
    const int expected = japanese() ? c.japanese : c.western;
    EXPECT_EQ(frames, expected);
    const bool paused = c.mode == 1 || c.mode == 2;
    const int talkFrames = c.talkTo >= c.talkFrom ? c.talkTo - c.talkFrom + 1 : 0;
    EXPECT_EQ(held, japanese() ? 0 : expected - 1 - (paused ? talkFrames : 0)) << "frames with the stick held";
    EXPECT_EQ(player_sounds::Sounds(Donchou::kRiseSound), 1u);
    ASSERT_NE(w.director->mRingWrite, w.director->mRingRead) << "the curtain's camera is asked for";
    EXPECT_STREQ(w.director->mRing[w.director->mRingRead].name, "\x82\xC7\x82\xF1\x92\xA0\x83\x4A\x83\x81\x83\x89");
    EXPECT_EQ(w.director->mRing[w.director->mRingRead].frames, -1);
    // Started once.
    for (int n = 0; n < 10; ++n) k.curtain->setModelBaseMtx();
    EXPECT_EQ(player_sounds::Sounds(Donchou::kRiseSound), 1u);
  }
}

// The curtain watches the machines of area 14 scenario 0 only; a scene without them leaves it
// down, said once.
TEST(Donchou, LooksForTheMachinesOnlyInTheCasinoScenario) {
  struct Case {
    std::uint8_t area, scenario;
    bool machines;
    bool watches;
  } cases[] = {{14, 0, true, true}, {14, 1, true, false}, {2, 0, true, false}, {14, 0, false, false}};
  std::string reports;
  for (const Case& c : cases) {
    SCOPED_TRACE("area " + std::to_string(c.area) + " scenario " + std::to_string(c.scenario) +
                 (c.machines ? "" : " without machines"));
    World w(c.area, c.scenario, true);
    SceneBlock root("GroupObj", "casino");
    SceneBlock group("GroupObj", names::kObjectGroup);
    const auto add = [&](const char* type, const char* name, const char* record) {
      fx::MapObjRecord r;
      r.type = type;
      r.name = name;
      r.objName = record;
      group.child(fx::map_obj_block(r));
    };
    if (c.machines) {
      add("SlotDrum", "srotdram", "srotdram");
      add("ItemSlotDrum", "itemsrotdram", "srotdram");
    }
    add("Donchou", "curtain", "Donchou");
    root.child(group);
    w.stage.load(root);
    reports += w.stage.mReport;
    auto* curtain = w.stage.find<Donchou>("curtain");
    ASSERT_NE(curtain, nullptr) << w.stage.mReport;
    EXPECT_EQ(curtain->mSlotDrum != nullptr && curtain->mItemSlotDrum != nullptr, c.watches);
    if (c.machines) {
      auto* slot = w.stage.find<SlotDrum>("srotdram");
      auto* item = w.stage.find<ItemSlotDrum>("itemsrotdram");
      ASSERT_NE(slot, nullptr);
      ASSERT_NE(item, nullptr);
      slot->mCleared = item->mCleared = 1;
    }
    for (int n = 0; n < 200; ++n) curtain->setModelBaseMtx();
    EXPECT_EQ(curtain->mCurtainUp, c.watches);
  }
  std::size_t said = 0;
  for (std::size_t at = reports.find("no object \"srotdram\""); at != std::string::npos;
       at = reports.find("no object \"srotdram\"", at + 1))
    ++said;
  EXPECT_LE(said, 1u) << reports;
}

// ---- Fence -----------------------------------------------------------------------------------------

TEST(SakuCasino, SinksForEverOnceTheGateIsOpen) {
  World w(14, 0);
  auto fence = made<SakuCasino>("SakuCasino");
  auto gate = made<CasinoPanelGate>("pazul");
  fence->mGate = gate.get();
  for (int n = 0; n < 5; ++n) fence->setModelBaseMtx();
  EXPECT_EQ(fence->mSinking, 0);
  EXPECT_EQ(fence->mHeightOffset, 0.0f);
  gate->mOpen = 1;
  const int frames = 300;
  for (int n = 0; n < frames; ++n) fence->setModelBaseMtx();
  EXPECT_EQ(fence->mSinking, 1);
  EXPECT_EQ(fence->mHeightOffset, -static_cast<float>(frames));
  EXPECT_NEAR(fence->mScale.y, std::pow(0.99, frames), 1e-3);
  gate->mOpen = 0;
  fence->setModelBaseMtx();
  EXPECT_EQ(fence->mHeightOffset, -static_cast<float>(frames + 1)) << "sinking goes on";
  // Without a gate it stands.
  auto alone = made<SakuCasino>("SakuCasino", "alone");
  for (int n = 0; n < 5; ++n) alone->setModelBaseMtx();
  EXPECT_EQ(alone->mHeightOffset, 0.0f);
}

// In a scene the fence finds the gate by its name; without one it stands, said once.
TEST(SakuCasino, FindsTheGateByNameOrGoesWithout) {
  std::string reports;
  for (bool withGate : {true, false, false}) {
    SCOPED_TRACE(withGate ? "with the gate" : "without");
    World w(14, 0, true);
    SceneBlock root("GroupObj", "casino");
    SceneBlock group("GroupObj", names::kObjectGroup);
    const auto add = [&](const char* type, const char* name, const char* record) {
      fx::MapObjRecord r;
      r.type = type;
      r.name = name;
      r.objName = record;
      group.child(fx::map_obj_block(r));
    };
    if (withGate) add("CasinoPanelGate", "pazul", "pazul");
    add("SakuCasino", "fence", "SakuCasino");
    root.child(group);
    w.stage.load(root);
    reports += w.stage.mReport;
    auto* fence = w.stage.find<SakuCasino>("fence");
    ASSERT_NE(fence, nullptr) << w.stage.mReport;
    auto* gate = w.stage.find<CasinoPanelGate>("pazul");
    EXPECT_EQ(fence->mGate, gate);
    EXPECT_EQ(gate != nullptr, withGate);
    if (gate != nullptr) gate->mOpen = 1;
    for (int n = 0; n < 3; ++n) fence->setModelBaseMtx();
    EXPECT_EQ(fence->mSinking, withGate ? 1 : 0);
  }
  std::size_t said = 0;
  for (std::size_t at = reports.find("no object \"pazul\""); at != std::string::npos;
       at = reports.find("no object \"pazul\"", at + 1))
    ++said;
  EXPECT_LE(said, 1u) << reports;
}

// ---- Warp area -------------------------------------------------------------------------------------

SceneBlock warpBlock(const std::string& name, std::uint32_t up, std::uint32_t down, float sx = 1.0f, float sy = 1.0f) {
  SceneBlock b("WarpArea", name);
  fx::scene_position(b, 0.0f, 0.0f, 0.0f);
  b.f32(0.0f).f32(0.0f).f32(0.0f).f32(sx).f32(sy).f32(1.0f).str("");
  fx::scene_light_map(b, {});
  b.u32(up).u32(down);
  return b;
}

// On the movement pass with something touching it: rising picks the up set, falling the down set,
// a vertical speed of exactly 0 or a set of -1 changes nothing.
TEST(WarpArea, ModelSetByTheVerticalSpeed) {
  struct Case {
    const char* what;
    std::uint32_t up, down;
    float vy;
    bool touched;
    std::uint32_t pass;
    std::int32_t set;  // the map's set after, from 0
  } cases[] = {
      {"rising", 3, 5, 10.0f, true, kZSGPassControl, 3},
      {"falling", 3, 5, -0.5f, true, kZSGPassControl, 5},
      {"still", 3, 5, 0.0f, true, kZSGPassControl, 0},
      {"rising, no up set", 0xFFFFFFFFu, 5, 10.0f, true, kZSGPassControl, 0},
      {"falling, no down set (high bits ignored)", 3, 0x1234FFFFu, -10.0f, true, kZSGPassControl, 0},
      {"untouched", 3, 5, 10.0f, false, kZSGPassControl, 0},
      {"not the movement pass", 3, 5, 10.0f, true, kZSGPassCalc, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w(1, 0, true);
    Conductor conductor;
    gConductor = &conductor;
    SceneBlock root("GroupObj", "warps");
    root.child(warpBlock("warp", c.up, c.down, 2.0f, 3.0f));
    w.stage.load(root);
    auto* warp = w.stage.find<WarpArea>("warp");
    ASSERT_NE(warp, nullptr) << w.stage.mReport;
    EXPECT_EQ(warp->mAttackRadius, 200.0f);
    EXPECT_EQ(warp->mAttackHeight, 300.0f);
    EXPECT_EQ(warp->mActorKind, WarpArea::kKind);
    EXPECT_TRUE(conductor.holds(Conductor::kOtherObjects, warp));
    TMap* map = TMap::current();
    ASSERT_NE(map, nullptr);
    map->mModelSets.mCurrent = 0;
    w.player().mVelocity.y = c.vy;
    warp->mHitCount = 0;
    if (c.touched) warp->addHit(&w.player());
    TGfxContext* none = nullptr;
    warp->perform(c.pass, *none);
    EXPECT_EQ(map->mModelSets.mCurrent, c.set);
    conductor.forget(warp);
    gConductor = nullptr;
  }
}

TEST(WarpArea, SceneFieldsAreTheLowHalvesOfTwoWords) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool ok;
    std::int16_t up, down;
  } cases[] = {
      {{0, 0, 0, 2, 0, 0, 0, 7}, true, 2, 7},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x00, 0x01}, true, -1, 1},
      {{0x00, 0x01, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFE}, true, -32768, -2},
      {{0, 0, 0, 2, 0, 0, 0}, false, -1, -1},
      {{0, 0, 0}, false, -1, -1},
      {{}, false, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes.size()) + " bytes");
    ZSPMemoryInputStream stream(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    WarpAreaFields f;
    const char* why = nullptr;
    EXPECT_EQ(readWarpAreaFields(stream, &f, &why), c.ok);
    if (!c.ok) {
      ASSERT_NE(why, nullptr);
      EXPECT_NE(std::string(why).find("ends before"), std::string::npos) << why;
      continue;
    }
    EXPECT_EQ(f.up, c.up);
    EXPECT_EQ(f.down, c.down);
  }
}

// ---- Revolving shelves -----------------------------------------------------------------------------

// Water turns the chest and a message turns the panel while they rest; a trigger while turning is
// ignored; the panel's turn sounds.
TEST(RevolvingShelves, TurnOnlyFromRest) {
  player_sounds::Reset();
  World w(14, 0);
  auto chest = made<ChestRevolve>("ChestRevolve");
  ASSERT_EQ(chest->mState, ChestRevolve::kStateResting);
  EXPECT_TRUE(chest->receiveMessage(&w.player(), MapObjBase::kMsgWaterHit));
  EXPECT_EQ(chest->mState, ChestRevolve::kStateTurning);
  EXPECT_TRUE(chest->receiveMessage(&w.player(), MapObjBase::kMsgWaterHit)) << "taken, but nothing starts again";
  EXPECT_EQ(chest->mState, ChestRevolve::kStateTurning);
  // Without an animation the turn has ended at once.
  chest->executeState();
  EXPECT_EQ(chest->mState, ChestRevolve::kStateResting);

  auto panel = made<PanelRevolve>("PanelRevolve");
  ASSERT_EQ(panel->mState, PanelRevolve::kStateResting);
  EXPECT_TRUE(panel->receiveMessage(&w.player(), 1));
  EXPECT_EQ(panel->mState, PanelRevolve::kStateTurning);
  EXPECT_TRUE(panel->receiveMessage(&w.player(), 7));
  EXPECT_EQ(player_sounds::Sounds(PanelRevolve::kTurnSound), 1u) << "a trigger while turning is ignored";
  panel->executeState();
  EXPECT_EQ(panel->mState, PanelRevolve::kStateResting);
  EXPECT_TRUE(panel->receiveMessage(&w.player(), 0));
  EXPECT_EQ(player_sounds::Sounds(PanelRevolve::kTurnSound), 2u);
}

// The panel turns under a hip drop onto its own ground that the player reaches this frame (the
// ground above the player's height plus its vertical speed); any other touch leaves it.
TEST(RevolvingShelves, ThePanelTurnsUnderAHipDropOntoIt) {
  struct Case {
    const char* what;
    std::uint32_t status;
    bool ownGround;
    float y, vy;  // the ground at 100
    bool turns;
  } cases[] = {
      {"landing", 0x8008A9, true, 110.0f, -20.0f, true},
      {"still above", 0x8008A9, true, 130.0f, -20.0f, false},
      {"exactly reaching", 0x8008A9, true, 120.0f, -20.0f, false},
      {"another status", 0x800456, true, 110.0f, -20.0f, false},
      {"someone else's ground", 0x8008A9, false, 110.0f, -20.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player_sounds::Reset();
    World w(14, 0);
    auto panel = made<PanelRevolve>("PanelRevolve");
    TCollisionTriangle ground;
    int other = 0;
    ground.mOwner = c.ownGround ? static_cast<void*>(panel.get()) : static_cast<void*>(&other);
    TRuvio& p = w.player();
    p.mStatus = c.status;
    p.mGroundPoly = &ground;
    p.mGroundHeight = 100.0f;
    p.mPosition.y = c.y;
    p.mVelocity.y = c.vy;
    panel->touchPlayer(&p);
    EXPECT_EQ(panel->mState, c.turns ? PanelRevolve::kStateTurning : PanelRevolve::kStateResting);
    EXPECT_EQ(player_sounds::Sounds(PanelRevolve::kTurnSound), c.turns ? 1u : 0u);
    p.mGroundPoly = nullptr;
  }
}

}  // namespace casino_objects_test
