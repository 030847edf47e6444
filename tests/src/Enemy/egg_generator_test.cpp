// The egg machine loaded from scene records through the game's factory over the synthetic
// small-enemy stage, with the real player: its animation starts again in every frame the player is
// nearer than 500 (not at 500) while his ride creature is absent, the scene yaw turned by -90 into
// [0, 360), both keys making the same object, its hit body and flags, and the trace.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Enemy/EggGenerator.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Player/Tarbo.h"
#include "StandIn/StandInRegistry.h"
#include "Strategic/AnmModel.h"
#include "System/NameRefGen.h"
#include "tests/src/Enemy/family_stage.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"

namespace {

namespace fx = kvr::fixtures;

const char kEggGenName[] = "\x83\x5E\x83\x7D\x83\x53\x83\x57\x83\x46\x83\x6C\x83\x8C\x81\x5B\x83\x5E";  // タマゴジェネレータ
const Vec kEggGenAt = {200.0f, 0.0f, -300.0f};

struct EggGenPlaced {
  const char* key;
  float yaw;
};

// The stage with an egg machine manager and one machine per entry at kEggGenAt, read from the
// scene through the factory; the real player far away.
struct EggGenStage {
  explicit EggGenStage(const std::vector<EggGenPlaced>& eggs = {{"EggGenerator", 0.0f}})
      : s(2, 2, minor_test::terrain(), {}, {}, scene(eggs)) {
    if (!s.loaded) return;
    manager = s.stage.find<EggGenManager>("egg manager");
    for (std::size_t i = 0; i < eggs.size(); ++i) made.push_back(s.stage.find<EggGenerator>("egg " + std::to_string(i)));
    hero = &s.stage.player({kEggGenAt.x, 0.0f, kEggGenAt.z + 3000.0f});
  }
  static minor_test::MinorStageScene scene(const std::vector<EggGenPlaced>& eggs) {
    minor_test::MinorStageScene out;
    fx::EnemyManagerBlockSpec m;
    m.type = "EggGenManager";
    m.name = "egg manager";
    m.character = minor_test::kCharacter;
    m.capacity = 4;
    out.blocks.push_back(fx::enemy_manager_block(m));
    for (std::size_t i = 0; i < eggs.size(); ++i) {
      fx::EnemyBlockSpec e;
      e.type = eggs[i].key;
      e.name = "egg " + std::to_string(i);
      e.position = {kEggGenAt.x, kEggGenAt.y, kEggGenAt.z};
      e.rotation = {0.0f, eggs[i].yaw, 0.0f};
      e.manager = "egg manager";
      out.blocks.push_back(fx::enemy_block(e));
    }
    out.files = {{"gene_egg_model1.bmd", fx::model::model_file(fx::model::material_row(1))}};
    return out;
  }
  bool ok() const {
    if (!s.loaded || manager == nullptr || hero == nullptr) return false;
    for (const EggGenerator* e : made)
      if (e == nullptr) return false;
    return true;
  }
  // The player `d` units from the machine along x.
  void heroAt(float d) {
    hero->mPosition = {kEggGenAt.x + d, kEggGenAt.y, kEggGenAt.z};
    refreshPlayerGlobals();
  }
  float frameOf(const EggGenerator& e) const {
    const Z3DFramePlayer* f = family_test::bckOf(e);
    return f != nullptr ? f->mFrame : -1.0f;
  }

  minor_test::MinorStage s;
  EggGenManager* manager = nullptr;
  std::vector<EggGenerator*> made;
  TRuvio* hero = nullptr;
};

TEST(EggGenerator, ItRestartsOnlyWithThePlayerNearerThan500) {
  struct Case {
    float distance;
    bool restarts;
  };
  // 500 squared is 250000 exactly; 499.9 squared is below it.
  const Case cases[] = {{0.0f, true}, {250.0f, true}, {499.9f, true}, {500.0f, false}, {500.1f, false}, {2000.0f, false}};
  for (const Case& c : cases) {
    EggGenStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    EggGenerator& egg = *st.made[0];
    ASSERT_NE(egg.mAnmModel, nullptr);
    st.heroAt(c.distance);
    family_test::passes(egg, 6);
    EXPECT_EQ(egg.mRestarts, c.restarts ? 6u : 0u) << c.distance;
    // Restarted in the movement pass, it has advanced one step (two frames) in the calculation pass
    // since; six steps unrestarted go far past that.
    if (c.restarts) {
      EXPECT_LE(st.frameOf(egg), 2.0f) << c.distance;
    } else {
      EXPECT_GT(st.frameOf(egg), 6.0f) << c.distance;
    }
  }
}

TEST(EggGenerator, ARideCreatureOutOrThePlayerLeavingLetsTheAnimationPlayOn) {
  EggGenStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  EggGenerator& egg = *st.made[0];
  st.heroAt(100.0f);
  family_test::passes(egg, 3);
  EXPECT_EQ(egg.mRestarts, 3u);
  TTarbo* tarbo = getPlayerTarbo();
  ASSERT_NE(tarbo, nullptr);
  for (std::uint8_t state : {TTarbo::kStateHatching, TTarbo::kStateWaiting, TTarbo::kStateRidden}) {
    tarbo->mState = state;
    const std::uint32_t before = egg.mRestarts;
    const float frame = st.frameOf(egg);
    family_test::passes(egg, 4);
    EXPECT_EQ(egg.mRestarts, before) << int(state);
    EXPECT_GT(st.frameOf(egg), frame) << int(state);
  }
  tarbo->mState = TTarbo::kStateAbsent;
  family_test::passes(egg, 2);
  EXPECT_EQ(egg.mRestarts, 5u) << "back to restarting";
  st.heroAt(600.0f);
  family_test::passes(egg, 4);
  EXPECT_EQ(egg.mRestarts, 5u);
}

TEST(EggGenerator, SceneYawTurnsBackByNinetyIntoOneTurn) {
  const float yaws[] = {45.0f, 90.0f, 400.0f, 0.0f, -30.0f, 720.0f};
  const float want[] = {315.0f, 0.0f, 310.0f, 270.0f, 240.0f, 270.0f};
  std::vector<EggGenPlaced> placed;
  for (float y : yaws) placed.push_back({"EggGenerator", y});
  EggGenStage st(placed);
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  for (std::size_t i = 0; i < placed.size(); ++i) EXPECT_EQ(st.made[i]->mRotation.y, want[i]) << yaws[i];
}

// A scene yaw of any size (a damaged record) still ends within one turn, in no time.
TEST(EggGenerator, AHugeSceneYawEndsWithinOneTurn) {
  std::vector<EggGenPlaced> placed;
  for (float y : {4.35e26f, -2.4e27f, 3.0e38f}) placed.push_back({"EggGenerator", y});
  EggGenStage st(placed);
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    EXPECT_GE(st.made[i]->mRotation.y, 0.0f) << i;
    EXPECT_LT(st.made[i]->mRotation.y, 360.0f) << i;
  }
}

TEST(EggGenerator, BothKeysMakeTheSameMachineWithItsHitBodyAndNoNerve) {
  EggGenStage st({{"EggGenerator", 0.0f}, {"WickedEggGenerator", 0.0f}});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  EXPECT_TRUE(categoryClassLanded("EggGenerator"));
  EXPECT_TRUE(categoryClassLanded("EggGenManager"));
  ASSERT_NE(st.manager->mParams, nullptr) << "its own block";
  EXPECT_EQ(st.manager->mCount, 2u);
  for (EggGenerator* egg : st.made) {
    EXPECT_EQ(dynamic_cast<TStandInMark*>(static_cast<TNameRef*>(egg)), nullptr);
    EXPECT_EQ(egg->mManager, st.manager);
    EXPECT_EQ(egg->mActorKind, EggGenerator::kActorKind);
    EXPECT_EQ(egg->mHitFlags & ~HitActor::kHitNoCheck, EggGenerator::kHitFlags);
    EXPECT_EQ(egg->mHitCapacity, 1);
    EXPECT_EQ(egg->mAttackRadius, 10.0f);
    EXPECT_EQ(egg->mAttackHeight, 10.0f);
    EXPECT_EQ(egg->mDamageRadius, 10.0f);
    EXPECT_EQ(egg->mDamageHeight, 10.0f);
    EXPECT_EQ(egg->mLiveFlag & 0x18u, 0x18u);
    EXPECT_EQ(egg->getSpine()->getCurrentNerve(), nullptr);
    // The generic init's sizes are not taken from the block.
    EXPECT_EQ(egg->mBodyRadius, 25.0f);
  }
  for (const char* key : {"EggGenerator", "WickedEggGenerator"}) {
    std::unique_ptr<TNameRef> made(makeEnemyObject(key));
    auto* egg = dynamic_cast<EggGenerator*>(made.get());
    ASSERT_NE(egg, nullptr) << key;
    EXPECT_STREQ(egg->mName, kEggGenName) << key;
  }
  std::unique_ptr<TNameRef> manager(makeEnemyObject("EggGenManager"));
  EXPECT_NE(dynamic_cast<EggGenManager*>(manager.get()), nullptr);
}

TEST(EggGenerator, TraceLogsEachRestart) {
  EggGenStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  EggGenerator& egg = *st.made[0];
  ::setenv("KVR_PORT_TRACE", "enemy8", 1);
  ::testing::internal::CaptureStdout();
  st.heroAt(1000.0f);
  family_test::passes(egg, 2);
  st.heroAt(10.0f);
  family_test::passes(egg, 3);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("KVR_PORT_TRACE");
  std::size_t lines = 0;
  // "egg 0" in hex.
  for (std::size_t at = out.find("restart 6567672030 at"); at != std::string::npos;
       at = out.find("restart 6567672030 at", at + 1))
    ++lines;
  EXPECT_EQ(lines, 3u) << out;
}

}  // namespace
