// The model gate through the game's factory over a synthetic stage with the real player: its kind
// and opening flag by scene name, the script's opening, the water's speed-up of the fade-in, the
// touch that closes it, and the hero pushed out of it on the ground or taken into it in the air.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MapObj/ModelGate.h"
#include "Player/Ruvio.h"
#include "Strategic/script/SpcInterpreter.h"
#include "System/FlagStore.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tests/src/Strategic/script_run.h"
#include "tools/fixtures/script/script_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace model_gate_test {

using namespace mapobj_test;

SceneBlock gateBlock(const std::string& name, const Vec& at, float yaw = 0.0f) {
  SceneBlock b("JellyGate", name);
  kvr::fixtures::scene_position(b, at.x, at.y, at.z);
  b.f32(0.0f).f32(yaw).f32(0.0f).f32(1.0f).f32(1.0f).f32(1.0f).str("");
  kvr::fixtures::scene_light_map(b, {});
  return b;
}

// The stage's map and the gates (without the map group, which would hold them a second time); the
// opening flags as given.
struct GateStage {
  GateStage(const std::vector<SceneBlock>& gates, const std::vector<std::uint32_t>& setFlags) : stage(true) {
    if (TFlagStore::instance() == nullptr) TFlagStore::create(nullptr);
    for (const auto& kind : TModelGate::kKinds) TFlagStore::instance()->setBit(0, kind.openFlag);
    for (std::uint32_t f : setFlags) TFlagStore::instance()->setBit(1, f);
    SceneBlock root("GroupObj", "root");
    for (const SceneBlock& g : gates) root.child(g);
    loaded = stage.load(root) != nullptr;
  }
  TModelGate* gate(const std::string& name) { return stage.find<TModelGate>(name); }
  Stage stage;
  bool loaded = false;
};

void passes(TModelGate& gate, std::uint32_t flags, int n) {
  TGfxContext* none = nullptr;
  for (int i = 0; i < n; ++i) gate.perform(flags, *none);
}

TEST(ModelGate, KindAndOpeningFlagByName) {
  struct Case {
    const char* name;
    std::uint8_t kind;
    std::uint32_t flag;
  } cases[] = {{"Gate", 0, 0x10385},        {"GateToRedar", 1, 0x10386}, {"GateToRozuv", 2, 0x10387},
               {"GateToMonte", 3, 0x10387}, {"GateToMare", 4, 0x10387},  {"SomeGate", 0, 0x10385}};
  for (const Case& c : cases) {
    for (bool flagSet : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (flagSet ? " flag set" : " flag clear"));
      GateStage s({gateBlock(c.name, {0.0f, 0.0f, 0.0f})}, flagSet ? std::vector<std::uint32_t>{c.flag} : std::vector<std::uint32_t>{});
      ASSERT_TRUE(s.loaded) << s.stage.mReport;
      TModelGate* gate = s.gate(c.name);
      ASSERT_NE(gate, nullptr) << s.stage.mReport;
      EXPECT_EQ(gate->mGateKind, c.kind);
      EXPECT_EQ(gate->mActorKind, TModelGate::kActorKind);
      EXPECT_EQ((gate->mGateFlags & TModelGate::kOpen) != 0, flagSet);
      EXPECT_EQ((gate->mGateFlags & TModelGate::kFadingIn) != 0, !flagSet);
      EXPECT_EQ((gate->mHitFlags & HitActor::kHitNoCheck) == 0, flagSet) << "hit only while open";
      // Closed, it does nothing at all: the hero jumping in its box (more than 200 out) is not taken.
      TRuvio& hero = s.stage.player({140.0f, 50.0f, 250.0f});
      hero.mStatus = TRuvio::kStatusJump;
      passes(*gate, kZSGPassControl | kZSGPassCalc, 1);
      EXPECT_EQ(gate->mHeld, flagSet ? &hero : nullptr);
      EXPECT_EQ(hero.getStatus() == 0x1336u, flagSet);
    }
  }
}

TEST(ModelGate, TheScriptOpensItByNameAndWaterSpeedsItsFadeIn) {
  GateStage s({gateBlock("GateToRedar", {0.0f, 0.0f, 0.0f})}, {});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  TModelGate* gate = s.gate("GateToRedar");
  ASSERT_NE(gate, nullptr);
  const script_test::ScriptRun run = script_test::RunEventScript(
      [](kvr::fixtures::ScriptAsm& a) { a.pushString("GateToRedar").native("startOpenModelGate", 1); }, "gate.sb",
      script_test::Output::kCaptured);
  ASSERT_EQ(run.count, 1);
  EXPECT_EQ(gate->mGateFlags, TModelGate::kOpen | TModelGate::kFadingIn);
  EXPECT_EQ(gate->mFadeMode, TModelGate::kStarting);
  EXPECT_EQ(gate->mHitFlags & HitActor::kHitNoCheck, 0u);
  // Fading in, the hero's nearness adds nothing; drops inside the gate's disc add 0.1 each, and the
  // one that passes 1 ends the fade-in with the hold counter full. Drops beside it do nothing.
  TRuvio& hero = s.stage.player({0.0f, 0.0f, 100.0f});
  passes(*gate, kZSGPassControl, 30);
  EXPECT_EQ(gate->mFade, 0.0f);
  struct Drop : HitActor {
    Drop() : HitActor("drop") { mActorKind = 0x1000001; }
  } drop;
  drop.mPosition = {250.0f, 0.0f, -50.0f};
  EXPECT_FALSE(gate->receiveMessage(&drop, 15)) << "outside the disc of radius 200";
  drop.mPosition = {0.0f, 100.0f, 50.0f};
  EXPECT_FALSE(gate->receiveMessage(&drop, 15)) << "in front of the gate (z 0 and up)";
  drop.mPosition = {0.0f, 100.0f, -50.0f};
  int drops = 0;
  while ((gate->mGateFlags & TModelGate::kFadingIn) != 0 && drops < 20) {
    ASSERT_TRUE(gate->receiveMessage(&drop, 15));
    ++drops;
  }
  EXPECT_EQ(drops, 10);
  EXPECT_EQ(gate->mFade, 1.0f);
  EXPECT_EQ(gate->mHoldLeft, 360);
  (void)hero;
}

// Touched by the hero, a gate closes: its calculation step takes 0.025 off the fade a frame, 1 to
// 0 in 40 frames, and the gate stays open (performed), its fade held at 0.
TEST(ModelGate, ATouchedGateFadesTo0In40FramesAndStaysPerformed) {
  GateStage s({gateBlock("Gate", {0.0f, 0.0f, 0.0f})}, {});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  TModelGate* gate = s.gate("Gate");
  ASSERT_NE(gate, nullptr);
  TRuvio& hero = s.stage.player({0.0f, 0.0f, 600.0f});
  // Opened by the script and brought to full by water.
  gate->startOpen();
  struct Drop : HitActor {
    Drop() : HitActor("drop") { mActorKind = 0x1000001; }
  } drop;
  drop.mPosition = {0.0f, 100.0f, -50.0f};
  for (int i = 0; i < 10; ++i) gate->receiveMessage(&drop, 15);
  passes(*gate, kZSGPassCalc, 1);
  ASSERT_EQ(gate->mFade, 1.0f);
  ASSERT_EQ(gate->mFadeMode, TModelGate::kSteady) << "without a colour animation the opening ends at once";
  EXPECT_TRUE(gate->receiveMessage(&hero, 14));
  EXPECT_EQ(gate->mFadeMode, TModelGate::kClosing);
  EXPECT_EQ(gate->mHold, 0);
  for (int frame = 1; frame <= 45; ++frame) {
    passes(*gate, kZSGPassCalc, 1);
    // (Forty single-precision steps of 0.025 leave a few ten-millionths; the next clamps to 0.)
    if (frame < 40) { EXPECT_GT(gate->mFade, 0.02f) << frame; }
    if (frame >= 40) { EXPECT_LT(gate->mFade, 1e-6f) << frame; }
    if (frame >= 41) { EXPECT_EQ(gate->mFade, 0.0f) << frame; }
  }
  EXPECT_NE(gate->mGateFlags & TModelGate::kOpen, 0) << "still open";
  EXPECT_EQ(gate->mHitFlags & HitActor::kHitNoCheck, 0u);
}

// The hero in the gate's box (x ±150, y −1000..150, z 0..300 in front of it): on the ground with
// the hold counter at 0 he is pushed 10 further out; jumping with the counter running he is taken.
TEST(ModelGate, TheHeroIsPushedOutOnTheGroundOrTakenInTheAir) {
  GateStage s({gateBlock("Gate", {0.0f, 0.0f, 0.0f})}, {0x10385});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  TModelGate* gate = s.gate("Gate");
  ASSERT_NE(gate, nullptr);
  TRuvio& hero = s.stage.player({0.0f, 0.0f, 150.0f});
  gate->mHoldLeft = 0;
  gate->mFade = 0.5f;
  passes(*gate, kZSGPassControl, 1);
  EXPECT_NEAR(hero.mPosition.z, 160.0f, 1e-3f) << "pushed out along the same line";
  EXPECT_EQ(hero.mHolder, nullptr);
  // Outside the box nothing happens to him.
  hero.mPosition = {0.0f, 0.0f, 350.0f};
  passes(*gate, kZSGPassControl, 1);
  EXPECT_EQ(hero.mPosition.z, 350.0f);
  // In the air with the counter running, the gate takes him.
  gate->mHoldLeft = 300;
  hero.mPosition = {0.0f, 50.0f, 150.0f};
  hero.mStatus = TRuvio::kStatusJump;
  passes(*gate, kZSGPassControl, 1);
  EXPECT_EQ(gate->mHeld, &hero);
  EXPECT_EQ(hero.mHolder, gate) << "the gate carries his warp";
  EXPECT_EQ(hero.getStatus(), 0x1336u) << "his warp began";
}

}  // namespace model_gate_test
