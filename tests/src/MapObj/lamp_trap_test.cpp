// The spike lamp's cycle and the iron-plate lamp's lit and dark times over a synthetic scene through
// the game's factory, with their hit areas in the item group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapObj/LampTrap.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"
#include "Strategic/AnmModel.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DAnimation.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tests/src/MapObj/placed_stage.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace lamp_trap_test {

using namespace mapobj_test;
namespace model = kvr::fixtures::model;

constexpr std::int16_t kUpFrames = 30, kDownFrames = 40;

constexpr MapObjHitSize kSize[] = {{100.0f, 100.0f, 100.0f, 100.0f}};
constexpr MapObjHitInfo kHit = {1, 0x80000000u, 0.0f, kSize};
constexpr MapObjAnimEntry kSpikeEntries[] = {{"lamp.bmd", nullptr, 0, nullptr, nullptr},
                                             {nullptr, "lamptrapspike_up", 0, nullptr, nullptr},
                                             {nullptr, "lamptrapspike_down", 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kSpikeAnim = {3, 1, kSpikeEntries};
constexpr MapObjAnimInfo kNoModel = {0, 0, nullptr};
constexpr MapObjData kSpikeRecord = {.name = "test_spike", .actorKind = LampTrapSpike::kKind,
                                     .managerName = mapobj_names::kTerrainManager,
                                     .groupName = mapobj_names::kObjectGroup, .anim = &kSpikeAnim, .hit = &kHit};
constexpr MapObjData kIronRecord = {.name = "test_iron", .actorKind = LampTrapIron::kKind,
                                    .managerName = mapobj_names::kTerrainManager,
                                    .groupName = mapobj_names::kObjectGroup, .anim = &kNoModel, .hit = &kHit};

void addModels(kvr::fixtures::ArchiveBuilder& archive, size_t folder) {
  archive.addFile(folder, "lamp.bmd", model::model_file(model::flat_joints(1)));
  archive.addFile(folder, "lamptrapspike_up.bck", model::anim_joints({model::JointTracks{}}, kUpFrames));
  archive.addFile(folder, "lamptrapspike_down.bck", model::anim_joints({model::JointTracks{}}, kDownFrames));
}

// An actor that keeps the messages it is sent.
struct Spy : HitActor {
  explicit Spy(std::uint32_t kind) : HitActor("spy") { mActorKind = kind; }
  bool receiveMessage(HitActor* sender, std::uint32_t message) override {
    from = sender;
    messages.push_back(message);
    return true;
  }
  HitActor* from = nullptr;
  std::vector<std::uint32_t> messages;
};

// A movement and a calculation pass (the animation steps in the second).
void pass(MapObjBase& lamp) {
  TGfxContext* none = nullptr;
  lamp.perform(kZSGPassControl | kZSGPassCalc, *none);
}

// Each pass of the first spike cycle: down for 120, shaking for 240, then rising from frame 6 at the
// normal rate to the end of its 30 frames, up for 360, lowering from 0 at 0.8 × the rate to the end
// of its 40 frames, down again. Dangerous, and the hero in the hit area told 14, only in the
// second halves of the rising and lowering and while up.
TEST(LampTrapSpike, TheCycleAndItsDangerousParts) {
  PlacedStage s(2, {&kSpikeRecord}, addModels, {{"LampTrapSpike", "lamp", "test_spike", {0.0f, 0.0f, 0.0f}}});
  ASSERT_PLACED(s);
  auto* lamp = s.find<LampTrapSpike>("lamp");
  ASSERT_NE(lamp, nullptr);
  ASSERT_NE(lamp->mHitArea, nullptr) << "in the item group";
  ASSERT_NE(lamp->mAnmModel, nullptr);
  EXPECT_EQ(lamp->mSpikeState, LampTrapSpike::kDown);
  Spy hero(0x80000001), other(0x10000001);
  const float rate = getSixtiethsPerFrame();
  std::vector<std::int32_t> states;
  int dangerous = 0, wrongDanger = 0, areaMessages = 0, wrongArea = 0;
  for (int n = 1; n <= 120 + 240 + 40; ++n) {
    lamp->mHitArea->mHitCount = 0;
    lamp->mHitArea->addHit(&hero);
    lamp->mHitArea->addHit(&other);
    const std::int32_t state = lamp->mSpikeState;
    pass(*lamp);
    states.push_back(state);
    dangerous += lamp->isDangerous() ? 1 : 0;
    wrongDanger += (state == LampTrapSpike::kDown || state == LampTrapSpike::kShaking) && lamp->isDangerous() ? 1 : 0;
    const bool told = !hero.messages.empty();
    areaMessages += told ? 1 : 0;
    // The area follows the state the pass left.
    const std::int32_t now = lamp->mSpikeState;
    wrongArea += told != (now == LampTrapSpike::kRising || now == LampTrapSpike::kLowering || now == LampTrapSpike::kUp)
                     ? 1
                     : 0;
    if (told) {
      EXPECT_EQ(hero.messages.back(), LampTrapSpike::kMsgAreaHurt);
    }
    hero.messages.clear();
  }
  EXPECT_TRUE(other.messages.empty()) << "only the hero";
  EXPECT_EQ(wrongDanger, 0);
  EXPECT_EQ(wrongArea, 0);
  auto firstOf = [&](std::int32_t st) {
    for (size_t i = 0; i < states.size(); ++i)
      if (states[i] == st) return static_cast<int>(i);
    return -1;
  };
  EXPECT_EQ(firstOf(LampTrapSpike::kShaking), 120) << "down for 120 passes";
  EXPECT_EQ(firstOf(LampTrapSpike::kRising), 360) << "the first rise after 120 + 240";
  // The rise: from frame 6 by `rate` a pass to the end (the pass that would reach it ends it).
  const int rising = firstOf(LampTrapSpike::kUp) - firstOf(LampTrapSpike::kRising);
  EXPECT_GT(rising, 0);
  EXPECT_LE(rising, static_cast<int>((kUpFrames - 6) / rate) + 2);
  EXPECT_GT(areaMessages, 0);
  EXPECT_GT(dangerous, 0);
}

// Rising: safe while the frame is in the first half, dangerous past it; up: always dangerous.
TEST(LampTrapSpike, DangerousOnlyPastHalfOfTheRise) {
  PlacedStage s(2, {&kSpikeRecord}, addModels, {{"LampTrapSpike", "lamp", "test_spike", {}}});
  ASSERT_PLACED(s);
  auto* lamp = s.find<LampTrapSpike>("lamp");
  ASSERT_NE(lamp, nullptr);
  ASSERT_NE(lamp->mAnmModel, nullptr);
  for (int n = 0; n < 360; ++n) pass(*lamp);
  ASSERT_EQ(lamp->mSpikeState, LampTrapSpike::kRising);
  int safe = 0, hot = 0;
  while (lamp->mSpikeState == LampTrapSpike::kRising && safe + hot < 100) {
    const float frame = lamp->mAnmModel->getAnmFrameCtrl(kAnmBck)->mFrame;
    const bool first = lamp->mCounter == 0;
    pass(*lamp);
    if (first) continue;  // the entry pass starts the animation at frame 6
    const bool pastHalf = frame > kUpFrames / 2.0f;
    EXPECT_EQ(lamp->isDangerous(), pastHalf) << "frame " << frame;
    (pastHalf ? hot : safe)++;
  }
  EXPECT_GT(safe, 0);
  EXPECT_GT(hot, 0);
  ASSERT_EQ(lamp->mSpikeState, LampTrapSpike::kUp);
  int up = 0;
  while (lamp->mSpikeState == LampTrapSpike::kUp && up < 1000) {
    pass(*lamp);
    EXPECT_TRUE(lamp->isDangerous());
    ++up;
  }
  EXPECT_EQ(up, 360);
}

// Sixty spray hits put the iron lamp out for 1200 passes; hits while dark change nothing; lit
// again, it takes sixty more. The hit area, 2300 above, tells a hero 10 only while lit.
TEST(LampTrapIron, TheSixtiethHitDarkensItFor1200) {
  PlacedStage s(2, {&kIronRecord}, {}, {{"LampTrapIron", "lamp", "test_iron", {10.0f, 20.0f, 30.0f}}});
  ASSERT_PLACED(s);
  auto* lamp = s.find<LampTrapIron>("lamp");
  ASSERT_NE(lamp, nullptr);
  ASSERT_NE(lamp->mHitArea, nullptr);
  Spy spray(LampTrapIron::kSprayKind), hero(0x80000001);
  for (int hit = 1; hit < 60; ++hit) EXPECT_TRUE(lamp->receiveMessage(&spray, 15));
  EXPECT_TRUE(lamp->isLit());
  EXPECT_EQ(lamp->mLitCounter, 1);
  lamp->mHitArea->addHit(&hero);
  pass(*lamp);
  EXPECT_FLOAT_EQ(lamp->mHitArea->mPosition.y, 20.0f + 2300.0f);
  EXPECT_FLOAT_EQ(lamp->mHitArea->mPosition.x, 10.0f);
  ASSERT_EQ(hero.messages.size(), 1u) << "lit: the area burns";
  EXPECT_EQ(hero.messages[0], LampTrapIron::kMsgBurn);
  EXPECT_TRUE(lamp->receiveMessage(&spray, 15));
  EXPECT_FALSE(lamp->isLit());
  EXPECT_EQ(lamp->mDarkTimer, 1200);
  EXPECT_TRUE(lamp->receiveMessage(&spray, 15));
  EXPECT_EQ(lamp->mDarkTimer, 1200) << "dark: a hit changes nothing";
  EXPECT_EQ(lamp->mLitCounter, 0);
  hero.messages.clear();
  int dark = 0;
  while (!lamp->isLit() && dark < 2000) {
    pass(*lamp);
    ++dark;
    if (!lamp->isLit()) {
      EXPECT_EQ(hero.messages.size(), 0u) << "no burn while dark, pass " << dark;
    }
  }
  EXPECT_EQ(dark, 1200);
  EXPECT_EQ(lamp->mLitCounter, 60);
  Spy other(0x10000001);
  EXPECT_FALSE(lamp->receiveMessage(&other, 15)) << "not the spray";
  EXPECT_EQ(lamp->mLitCounter, 60);
}

}  // namespace lamp_trap_test
