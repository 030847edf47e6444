// The one-up mushroom and the springboard through the game's factory over a synthetic stage with
// the real player: the mushroom's walk by variant, its circling once taken and its blinking; the
// springboard's take, stomp, spray and throw by state, and its return from water.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Map/MapCollision.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/Mushroom1up.h"
#include "Player/Ruvio.h"
#include "System/FlagStore.h"
#include "tests/src/MapObj/placed_stage.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace mushroom_test {

using namespace mapobj_test;

constexpr MapObjHitSize kSize[] = {{60.0f, 60.0f, 60.0f, 60.0f}};
constexpr MapObjHitInfo kHit = {1, 0x80000000u, 0.0f, kSize};
constexpr MapObjAnimInfo kNoModel = {0, 0, nullptr};
constexpr MapObjData record(const char* name, std::uint32_t kind) {
  return {.name = name, .actorKind = kind, .managerName = mapobj_names::kTerrainManager,
          .groupName = mapobj_names::kObjectGroup, .anim = &kNoModel, .hit = &kHit};
}
constexpr MapObjData kMushroomRow = record("testmushroom", 0x20000005);
constexpr MapObjData kBoardRow = record("testboard", 0x40000E11);
const std::vector<const MapObjData*> kRows = {&kMushroomRow, &kBoardRow};

constexpr float kPi = 3.14159265f;

float flatDistance(const Vec& a, const Vec& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The hero takes the mushroom: one more life, then 180 frames circling him 75 out and 200 up, the
// angle (180 − frames) × 5 degrees; the next frame it is gone.
TEST(Mushroom1up, ATakenMushroomCircles180FramesThenGoes) {
  if (TFlagStore::instance() == nullptr) TFlagStore::create(nullptr);
  PlacedStage s(0, kRows, {}, {{"Mushroom1up", "mushroom", "testmushroom", {.x = 300.0f}}});
  ASSERT_PLACED(s);
  auto* mushroom = s.find<Mushroom1up>("mushroom");
  ASSERT_NE(mushroom, nullptr);
  EXPECT_FLOAT_EQ(mushroom->mGravity, 0.35f);
  EXPECT_FLOAT_EQ(mushroom->mScale.y, 1.5f);
  TRuvio& hero = s.stage.player({0.0f, 0.0f, 0.0f});
  const std::int32_t lives = TFlagStore::instance()->getValue(TFlagStore::kLives);
  mushroom->touchPlayer(&hero);
  ASSERT_EQ(mushroom->mTaken, 1);
  EXPECT_EQ(TFlagStore::instance()->getValue(TFlagStore::kLives), lives + 1);
  mushroom->touchPlayer(&hero);
  EXPECT_EQ(TFlagStore::instance()->getValue(TFlagStore::kLives), lives + 1) << "taken once";
  for (int frame = 1; frame <= 180; ++frame) {
    SCOPED_TRACE(frame);
    Stage::moves(*mushroom, 1);
    ASSERT_FALSE(mushroom->isDead());
    const float a = static_cast<float>(180 - frame) * 5.0f * (kPi / 180.0f);
    EXPECT_NEAR(mushroom->mPosition.x, hero.mPosition.x + std::cos(a) * 75.0f, 1e-3f);
    EXPECT_NEAR(mushroom->mPosition.y, hero.mPosition.y + 200.0f, 1e-3f);
    EXPECT_NEAR(mushroom->mPosition.z, hero.mPosition.z + std::sin(a) * 75.0f, 1e-3f);
    if (HasFailure()) return;
  }
  Stage::moves(*mushroom, 1);
  EXPECT_TRUE(mushroom->isDead());
}

// Landed on the floor, variant 0 walks 3.8 a frame toward the hero, variant 1 away, turning by
// at most a degree a frame; variant 2 never moves and never blinks, whatever its timer says.
TEST(Mushroom1up, EachVariantWalksOrStaysAndOnlyTheWalkersBlink) {
  struct Case {
    const char* type;
    float closer;  // the frame's change of the distance to the hero, once walking
  } cases[] = {{"Mushroom1up", -3.8f}, {"Mushroom1upR", 3.8f}, {"Mushroom1upX", 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    PlacedStage s(0, kRows, {}, {{c.type, "mushroom", "testmushroom", {.x = 300.0f, .y = 0.0f, .z = 0.0f}}});
    ASSERT_PLACED(s);
    auto* mushroom = s.find<Mushroom1up>("mushroom");
    ASSERT_NE(mushroom, nullptr);
    TRuvio& hero = s.stage.player({0.0f, 0.0f, -1000.0f});
    Stage::moves(*mushroom, 30);  // landed and walking
    const Vec start = mushroom->mPosition;
    float yaw = mushroom->mRotation.y;
    for (int i = 0; i < 20; ++i) {
      const float before = flatDistance(mushroom->mPosition, hero.mPosition);
      Stage::moves(*mushroom, 1);
      EXPECT_NEAR(flatDistance(mushroom->mPosition, hero.mPosition) - before, c.closer, 0.05f);
      float turn = std::fabs(mushroom->mRotation.y - yaw);
      if (turn > 180.0f) turn = 360.0f - turn;
      EXPECT_LE(turn, 1.0f + 1e-4f);
      yaw = mushroom->mRotation.y;
    }
    if (c.closer == 0.0f) {
      EXPECT_EQ(mushroom->mPosition.x, start.x);
      EXPECT_EQ(mushroom->mPosition.y, start.y);
      EXPECT_EQ(mushroom->mPosition.z, start.z);
    }
    // Its last 239 frames: a walker shows on frames 0 to 2 of every 6 only.
    mushroom->mTimer = 239;
    for (int frame = 0; frame < 12; ++frame)
      EXPECT_EQ(mushroom->shownOnFrame(frame), c.closer == 0.0f || frame % 6 < 3) << frame;
    mushroom->mTimer = 240;
    for (int frame = 0; frame < 12; ++frame) EXPECT_TRUE(mushroom->shownOnFrame(frame));
    // Its life runs out untaken: it goes.
    mushroom->mTimer = 1;
    Stage::moves(*mushroom, 1);
    EXPECT_TRUE(mushroom->isDead());
  }
}

// Made by name at run time the record's name gives the variant.
TEST(Mushroom1up, MadeByNameTheRecordGivesTheVariant) {
  PlacedStage s(0, {}, {}, {});
  ASSERT_PLACED(s);
  const Vec zero = {0.0f, 0.0f, 0.0f}, one = {1.0f, 1.0f, 1.0f};
  for (auto [name, variant] : {std::pair{"mushroom1up", 0}, {"mushroom1upR", 1}, {"mushroom1upX", 2}}) {
    SCOPED_TRACE(name);
    auto* mushroom = dynamic_cast<Mushroom1up*>(makeMapObjByName(name, zero, zero, one));
    ASSERT_NE(mushroom, nullptr);
    EXPECT_EQ(mushroom->mVariant, variant);  // its group keeps it; the stage takes it down
  }
}

// A sender of a given kind: the hero's spray, or another actor.
struct Sender : HitActor {
  explicit Sender(std::uint32_t kind) : HitActor("sender") { mActorKind = kind; }
};

TEST(JumpBase, TakenOnlyFoldedStompedInAnyStateFoldedBySprayOnlySet) {
  using B = JumpBase;
  struct Case {
    std::uint8_t state;
    std::uint32_t from;
    std::uint32_t message;
    bool taken;
    std::uint8_t after;
  } cases[] = {
      {B::kFolded, 0x80000001, 4, true, B::kFolded},     {B::kFolding, 0x80000001, 4, false, B::kFolding},
      {B::kSettingUp, 0x80000001, 4, false, B::kSettingUp}, {B::kSet, 0x80000001, 4, false, B::kSet},
      {B::kJumping, 0x80000001, 4, false, B::kJumping},  {B::kThrown, 0x80000001, 4, false, B::kThrown},
      {B::kFolded, 0x80000001, 0, true, B::kJumping},    {B::kSet, 0x80000001, 0, true, B::kJumping},
      {B::kThrown, 0x80000001, 0, true, B::kJumping},    {B::kSet, 0x1000001, 15, true, B::kFolding},
      {B::kSet, 0x1000001, 1, true, B::kFolding},        {B::kFolded, 0x1000001, 15, false, B::kFolded},
      {B::kSettingUp, 0x1000001, 15, false, B::kSettingUp}, {B::kFolded, 0x80000001, 6, true, B::kSettingUp},
      {B::kFolded, 0x80000001, 8, true, B::kSettingUp},  {B::kFolded, 0x80000001, 7, true, B::kThrown},
      {B::kSet, 0x80000001, 14, false, B::kSet},         {B::kSet, 0x10000001, 0, false, B::kSet},
  };
  PlacedStage s(0, kRows, {}, {{"JumpBase", "board", "testboard"}});
  ASSERT_PLACED(s);
  auto* board = s.find<JumpBase>("board");
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->mJumpState, B::kSettingUp) << "made setting up";
  TRuvio& hero = s.stage.player({500.0f, 0.0f, 0.0f});
  Sender spray(0x1000001), enemy(0x10000001);
  for (const Case& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state) + " kind " + std::to_string(c.from) + " message " +
                 std::to_string(c.message));
    board->setState(c.state);
    board->mCounter = 5;
    HitActor* from = c.from == 0x80000001 ? static_cast<HitActor*>(&hero) : c.from == 0x1000001 ? &spray : &enemy;
    EXPECT_EQ(board->receiveMessage(from, c.message), c.taken);
    EXPECT_EQ(board->mJumpState, c.after);
    EXPECT_EQ(board->mCounter, c.after != c.state || (c.taken && c.message == 0) ? 0 : 5) << "a new state counts anew";
    const bool carried = c.from == 0x80000001 && c.message == 4 && c.taken;
    EXPECT_EQ(board->mCarrier, carried ? static_cast<HitActor*>(&hero) : nullptr);
    board->mCarrier = nullptr;
    hero.mHeldObj = nullptr;
  }
}

// Folded by the spray it plays its folding and rests folded; put down it sets up again.
TEST(JumpBase, SprayedItFoldsPutDownItSetsUp) {
  PlacedStage s(0, kRows, {}, {{"JumpBase", "board", "testboard"}});
  ASSERT_PLACED(s);
  auto* board = s.find<JumpBase>("board");
  ASSERT_NE(board, nullptr);
  TRuvio& hero = s.stage.player({500.0f, 0.0f, 0.0f});
  Stage::moves(*board, 3);
  EXPECT_EQ(board->mJumpState, JumpBase::kSet) << "without a model its animations end at once";
  Sender spray(0x1000001);
  ASSERT_TRUE(board->receiveMessage(&spray, 15));
  Stage::moves(*board, 3);
  EXPECT_EQ(board->mJumpState, JumpBase::kFolded);
  EXPECT_FLOAT_EQ(board->mShadowRadius, 50.0f);
  ASSERT_TRUE(board->receiveMessage(&hero, 4));
  ASSERT_TRUE(board->receiveMessage(&hero, 6));
  Stage::moves(*board, 1);
  EXPECT_FLOAT_EQ(board->mShadowRadius, 100.0f);
  Stage::moves(*board, 2);
  EXPECT_EQ(board->mJumpState, JumpBase::kSet);
}

// Thrown onto water or a floor that is no ground, the board goes back to its placement set up; onto
// plain floor it sets up where it lands.
TEST(JumpBase, ThrownIntoWaterItReturnsToItsPlacementSetUp) {
  struct Case {
    std::uint16_t kind;
    std::uint16_t flags;
    bool back;
  } cases[] = {{256, 0, true}, {259, 0, true}, {261, 0, true}, {16644, 0, true}, {0, 0x10, true},
               {262, 0, false}, {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " flags " + std::to_string(c.flags));
    TCollisionTriangle ground;
    ground.mKind = c.kind;
    ground.mFlags = c.flags;
    EXPECT_EQ(JumpBase::isLostGround(&ground), c.back);
  }
  // The same through the stage: the ledge at x 1000..1400, z -200..200, 300 up, is water.
  PlacedStage s(0, kRows, {}, {{"JumpBase", "board", "testboard", {.x = 100.0f}}}, {}, 257);
  ASSERT_PLACED(s);
  auto* board = s.find<JumpBase>("board");
  ASSERT_NE(board, nullptr);
  TRuvio& hero = s.stage.player({0.0f, 0.0f, 0.0f}, 0x4000);  // facing +x
  Stage::moves(*board, 3);
  ASSERT_EQ(board->mJumpState, JumpBase::kSet);
  board->setState(JumpBase::kFolded);
  ASSERT_TRUE(board->receiveMessage(&hero, 4));
  ASSERT_TRUE(board->receiveMessage(&hero, 7));
  Stage::moves(*board, 1);
  EXPECT_EQ(board->mJumpState, JumpBase::kThrown);
  EXPECT_GE(board->mPosition.x, 101.0f - 1e-3f) << "sent along the hero's facing";
  EXPECT_NEAR(board->mPosition.z, 0.0f, 1e-3f);
  Stage::moves(*board, 3);
  EXPECT_EQ(board->mJumpState, JumpBase::kSet) << "landed on the floor it sets up there";
  EXPECT_GE(board->mPosition.x, 101.0f - 1e-3f);
  board->setState(JumpBase::kThrown);
  // Dropped from over the water.
  board->mPosition = {1200.0f, 400.0f, 0.0f};
  bool back = false;
  for (int i = 0; i < 120 && !back; ++i) {
    Stage::moves(*board, 1);
    back = board->mPosition.x == 100.0f;
  }
  EXPECT_TRUE(back) << "at " << board->mPosition.x << " " << board->mPosition.y;
  EXPECT_EQ(board->mJumpState, JumpBase::kSettingUp);
  EXPECT_FALSE(board->isDead());
}

}  // namespace mushroom_test
