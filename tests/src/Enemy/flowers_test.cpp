// The walking flowers: the platform flowers' placement on their three rails, their distance
// limits, bounce measurement and judgement, water pushes; the throwing flowers' sleep, the red
// kind's wakefulness, the throw's rumble and launch frames, and what the fruits ask of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Enemy/ChuuHana.h"
#include "Enemy/PoiHana.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "StandIn/StandInRegistry.h"
#include "System/Application.h"
#include "System/NameRefGen.h"
#include "Zmath/ZMath.h"
#include "port/game_rand.h"
#include "tests/src/Enemy/family_stage.h"
#include "tests/src/Enemy/ghost_stage.h"
#include "tests/src/Enemy/recording_player.h"
#include "tests/src/Enemy/walker_stage.h"

namespace {

namespace fx = kvr::fixtures;
using walker_test::RailScope;
using minor_test::MinorStage;

// A family manager with its block of no file (the defaults) and flowers made and owned here.
template <class Manager, class Params>
class FlowerPool : public Manager {
public:
  // The manager's own loading is not run, so the constructor does by hand what the tests need: a
  // parameter block, a capacity and an actor table whose slots start out null. The sine table is
  // shared by the whole process and is built only by the first pool that finds it absent. The
  // output of reading a block without a file is captured to keep the test log readable.
  FlowerPool(const char* path, std::uint32_t capacity) {
    // The steering reads the sine table.
    if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    mBlock = std::make_unique<Params>(path);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    this->mParams = mBlock.get();
    this->mCapacity = capacity;
    this->mActors = new TLiveActor*[capacity]{};
  }
  // The order matters. The flowers are cut loose from the manager before they are destroyed, so
  // that none of them reaches back into it, and the count is set to 0 so that the base class sees
  // no actors that are already gone. mParams is cleared because mBlock, which owns the block, is
  // destroyed before the base destructor runs.
  ~FlowerPool() override {
    for (auto& f : mMade) f->mManager = nullptr;
    this->mCount = 0;
    mMade.clear();
    this->mParams = nullptr;
  }
  // The base class holds plain pointers to the block and the flowers owned here, so a copy would
  // share them with an owner it does not know.
  FlowerPool(const FlowerPool&) = delete;
  FlowerPool& operator=(const FlowerPool&) = delete;

  // The flower joins the manager in init, gets its position and is then reset, so the reset
  // already sees the place it was given. Flowers take manager indices in the order they are made,
  // which the tests use to choose a size class or a sleeper. The returned reference stays good
  // when more flowers are made, because the list moves only the owning pointers.
  template <class Flower>
  Flower& make(const Vec& at) {
    auto owned = std::make_unique<Flower>();
    Flower& f = *owned;
    mMade.push_back(std::move(owned));
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    f.init(this);
    f.mPosition = at;
    f.reset();
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    return f;
  }
  Params& params() { return *mBlock; }
  std::vector<std::unique_ptr<TLiveActor>> mMade;

private:
  std::unique_ptr<Params> mBlock;
};

using ChuuPool = FlowerPool<ChuuHanaManager, ChuuHanaParams>;
using PoiPool = FlowerPool<PoiHanaManager, PoiHanaParams>;

constexpr char kChuuPath[] = "/enemy/chuuhana.prm";
constexpr char kPoiPath[] = "/enemy/poihana.prm";

fx::RailSpec chain(const char* name, const std::vector<std::array<std::int16_t, 3>>& points) {
  return fx::rail_chain(name, points, false);
}

// The rails lie apart in x and at heights 0, 10 and 20, so a flower's position alone tells which
// rail it was put on. They have two, three and four nodes, for one, two and three flowers.
std::vector<fx::RailSpec> allThreeRails() {
  return {chain("kohana0", {{{0, 0, 0}}, {{100, 0, 0}}}),
          chain("kohana1", {{{1000, 10, 0}}, {{1100, 10, 0}}, {{1200, 10, 0}}}),
          chain("kohana2", {{{2000, 20, 500}}, {{2100, 20, 500}}, {{2200, 20, 500}}, {{2300, 20, 500}}})};
}

// Whether the position is 50 above one of the rail's nodes.
bool aboveANode(const TRailGraph* rail, const Vec& p) {
  for (std::int32_t i = 0; i < rail->getNodeCount(); ++i) {
    Vec n = {0.0f, 0.0f, 0.0f};
    rail->getNodePosition(i, &n);
    // Exact comparison is sound here, since node coordinates are small whole numbers and adding 50
    // to them loses nothing in a float. A node at (1100, 10, 0) matches only (1100, 60, 0).
    if (n.x == p.x && n.z == p.z && n.y + 50.0f == p.y) return true;
  }
  return false;
}

// Each nerve is a single shared object, so comparing addresses is enough. A null nerve, as when
// the stack has run out, also gives "other".
const char* nerveName(const TNerveBase* n) {
  if (n == ChuuHanaNerveWalk::get()) return "walk";
  if (n == ChuuHanaNerveStretch::get()) return "stretch";
  if (n == ChuuHanaNerveTeeter::get()) return "teeter";
  if (n == ChuuHanaNervePush::get()) return "push";
  if (n == ChuuHanaNerveCharge::get()) return "charge";
  if (n == ChuuHanaNerveFlipJump::get()) return "flip-jump";
  if (n == ChuuHanaNerveLie::get()) return "lie";
  return "other";
}

// ---- ChuuHana -----------------------------------------------------------------------------------

TEST(ChuuHanaPlacement, SixAtMostEachOnTheRailOfItsClass) {
  // Eight flowers compete for six places: index 0 goes to the first rail, 1 and 2 to the second, 3
  // to 5 to the third. Each starts at its own z, so a flower left alone can be recognised by its
  // unchanged position.
  RailScope rails(allThreeRails());
  ChuuPool pool(kChuuPath, 8);
  std::vector<ChuuHana*> flowers;
  for (int i = 0; i < 8; ++i) flowers.push_back(&pool.make<ChuuHana>({-5000.0f, 0.0f, -5000.0f - i}));
  // The seed makes the draws repeatable. The check accepts any node of the right rail, so it does
  // not depend on which node a given seed picks.
  port::game_srand(4242);
  ::testing::internal::CaptureStdout();
  pool.initEnemyGroup();
  ::testing::internal::GetCapturedStdout();
  const char* railOf[6] = {"kohana0", "kohana1", "kohana1", "kohana2", "kohana2", "kohana2"};
  const int classOf[6] = {0, 1, 1, 2, 2, 2};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const ChuuHana& f = *flowers[i];
    EXPECT_EQ(f.rail(), rails.graph(railOf[i]));
    EXPECT_TRUE(aboveANode(rails.graph(railOf[i]), f.mPosition)) << f.mPosition.x << " " << f.mPosition.y;
    EXPECT_EQ(f.sizeClass(), classOf[i]);
    // Flowers of a size class share one flag in the manager, and each keeps a pointer to it. This
    // is how a water push on one of them is later noticed by the others.
    EXPECT_EQ(f.mGroupFlag, &pool.mGroupFlags[classOf[i]]);
    EXPECT_NE(f.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
  }
  for (int i = 6; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(flowers[i]->rail(), nullptr);
    EXPECT_EQ(flowers[i]->mGroupFlag, nullptr);
    EXPECT_EQ(flowers[i]->mPosition.z, -5000.0f - i) << "a seventh or later flower is never placed";
  }
}

// Through the game's factory and the conductor's group set-up: the manager of a scene record makes
// its flowers itself, each with its class's parameter block, and places the first six.
TEST(ChuuHanaPlacement, TheSceneManagerMakesAndPlacesItsOwnFlowers) {
  const char* managerName = "flower test manager";
  ghost_test::GhostStage gs({ghost_test::managerBlock("ChuuHanaManager", managerName, 8)});
  ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
  auto* manager = gs.find<ChuuHanaManager>(managerName);
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(manager->mParams, nullptr) << "its block is made at load";
  const std::vector<std::uint8_t> railFile = fx::rail_file(allThreeRails());
  std::vector<std::uint8_t> owned = railFile;
  // The rails must exist before initManagerLinks, because that call makes the flowers and looks up
  // their rails in the same pass.
  gs.s.conductor->createRailGraphGroup(owned.data(), static_cast<std::uint32_t>(owned.size()));
  port::game_srand(31);
  ::testing::internal::CaptureStdout();
  gs.s.conductor->initManagerLinks();
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(manager->mCount, 8u);
  int placed = 0;
  for (std::uint32_t i = 0; i < manager->mCount; ++i) {
    auto* f = dynamic_cast<ChuuHana*>(manager->mActors[i]);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->mActorKind, ChuuHana::kActorKind);
    EXPECT_EQ(f->mParams, manager->getChuuParams());
    // Counting the placed flowers over all eight also covers the last two: six in total, with the
    // first six each on their own rail, leaves none for indices 6 and 7.
    if (f->rail() != nullptr) ++placed;
    if (i < 6) { EXPECT_EQ(f->rail(), gs.s.conductor->getGraphByName(ChuuHanaManager::railNameOf(static_cast<int>(i)))); }
  }
  EXPECT_EQ(placed, 6);
}

// A rail that cannot be used affects only its own flowers. In the first case flowers 1 and 2 stay
// put while 3 to 5, handled after them, still reach their rail. A flower left behind keeps its
// position in all three coordinates and has no rail.
TEST(ChuuHanaPlacement, AMissingOrEmptyRailLeavesItsFlowersWhereTheyAre) {
  struct Case {
    const char* what;
    std::vector<fx::RailSpec> rails;
    std::vector<int> unplaced;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"medium rail missing",
       {chain("kohana0", {{{0, 0, 0}}, {{100, 0, 0}}}), chain("kohana2", {{{2000, 0, 0}}, {{2100, 0, 0}}})},
       {1, 2},
       "the rail \"kohana1\" is missing"},
      {"large rail without nodes",
       {chain("kohana0", {{{0, 0, 0}}, {{100, 0, 0}}}), chain("kohana1", {{{1000, 0, 0}}, {{1100, 0, 0}}}),
        fx::RailSpec{"kohana2", {}}},
       {3, 4, 5},
       "the rail \"kohana2\""},  // the rail reader keeps no empty rail: it reads as missing
      {"no rails at all", {chain("other", {{{0, 0, 0}}, {{10, 0, 0}}})}, {0, 1, 2, 3, 4, 5},
       "the rail \"kohana0\" is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RailScope rails(c.rails);
    ChuuPool pool(kChuuPath, 6);
    std::vector<ChuuHana*> flowers;
    for (int i = 0; i < 6; ++i) flowers.push_back(&pool.make<ChuuHana>({-7000.0f, 5.0f, static_cast<float>(-i)}));
    port::game_srand(7);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    pool.initEnemyGroup();
    const std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      const bool unplaced = std::find(c.unplaced.begin(), c.unplaced.end(), i) != c.unplaced.end();
      if (unplaced) {
        EXPECT_EQ(flowers[i]->rail(), nullptr);
        EXPECT_EQ(flowers[i]->mPosition.x, -7000.0f);
        EXPECT_EQ(flowers[i]->mPosition.y, 5.0f);
        EXPECT_EQ(flowers[i]->mPosition.z, static_cast<float>(-i));
      } else {
        EXPECT_NE(flowers[i]->rail(), nullptr);
      }
    }
    std::size_t logged = 0;
    // One such report is expected per unplaced flower, so the medium rail alone gives two and no
    // usable rail gives six. The search moves on by one character after each find, so that it does
    // not count the same report twice.
    for (std::size_t at = out.find("stays where it is"); at != std::string::npos;
         at = out.find("stays where it is", at + 1))
      ++logged;
    EXPECT_EQ(logged, c.unplaced.size()) << out;
    EXPECT_NE(out.find(c.logged), std::string::npos) << out;
  }
}

// The limits are 650, 900 and 1100 for the three classes, and the rows with the argument 20 allow
// 250 more: 900 for the small class and 1350 for the large one. The comparison is strict, so a
// flower exactly at its limit is not far. Being far also turns the flower toward a node and sets
// the node timer to 400, whatever argument was passed.
TEST(ChuuHanaPlatform, TheDistanceLimitFollowsTheSizeClass) {
  struct Case {
    int index;
    std::int32_t value;
    float distance;
    bool far;
  };
  const Case cases[] = {
      {0, 400, 650.0f, false}, {0, 400, 651.0f, true},  {1, 400, 900.0f, false}, {2, 400, 901.0f, true},
      {3, 400, 1100.0f, false}, {5, 400, 1101.0f, true}, {0, 20, 900.0f, false},  {0, 20, 901.0f, true},
      {4, 20, 1350.0f, false}, {4, 20, 1351.0f, true},
  };
  RailScope rails(allThreeRails());
  ChuuPool pool(kChuuPath, 6);
  std::vector<ChuuHana*> flowers;
  for (int i = 0; i < 6; ++i) flowers.push_back(&pool.make<ChuuHana>({0.0f, 0.0f, 0.0f}));
  ::testing::internal::CaptureStdout();
  // The placement is run for the size classes it hands out. The positions it chooses do not
  // matter, as every case writes its own.
  pool.initEnemyGroup();
  ::testing::internal::GetCapturedStdout();
  TLiveActor platform("platform");
  platform.mPosition = {0.0f, 0.0f, 0.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " " << c.value << " " << c.distance);
    ChuuHana& f = *flowers[c.index];
    f.mPlatform = &platform;
    f.mPosition = {0.0f, 0.0f, c.distance};
    f.mHeadingForNode = 0;
    // A recognisable value that is neither 0 nor 400, so the check can tell a timer left alone
    // from one that was restarted.
    f.mNodeTimer = 3;
    EXPECT_EQ(f.checkPlatformDistance(c.value), c.far);
    EXPECT_EQ(f.mHeadingForNode, c.far ? 1 : 0);
    EXPECT_EQ(f.mNodeTimer, c.far ? 400 : 3);
    // The platform is a local object that is destroyed before the pool, so no flower may keep a
    // pointer to it.
    f.mPlatform = nullptr;
  }
  EXPECT_FALSE(flowers[0]->checkPlatformDistance(400)) << "without a platform nothing is far";
}

// A measurement started by an attack while walking or teetering: the flower rises to `peak` over
// four frames and comes down on the fifth, so the rate is peak / 6 (the frame count at judgement).
TEST(ChuuHanaBounce, TheMeasuredRateStretchesOrFlipsByTheClassThresholds) {
  // The peak divided by 6 is the rate that gets judged: 18 gives 3.0, 18.6 gives 3.1, 45 gives
  // 7.5, 72 gives 12 and 96 gives 16. The same 16 only stretches a walking flower but flips a
  // teetering one, so the nerve at the moment of judgement counts as much as the rate.
  struct Case {
    const char* what;
    int index;
    bool teetering;
    float peak;
    const char* nerve;
    std::int32_t anm;
    std::uint8_t flip;
  };
  const Case cases[] = {
      {"3.0 does nothing (strict)", 0, false, 18.0f, "walk", ChuuHana::kAnmWalk, 0},
      {"just above 3 is the small stretch", 0, false, 18.6f, "stretch", ChuuHana::kAnmStretchSmall, 0},
      {"7.5 the medium stretch", 1, false, 45.0f, "stretch", ChuuHana::kAnmStretchMedium, 0},
      {"12 stretches a small one", 0, false, 72.0f, "stretch", ChuuHana::kAnmStretchBig, 0},
      {"16 while walking only stretches", 0, false, 96.0f, "stretch", ChuuHana::kAnmStretchBig, 0},
      {"16 flips a teetering one", 0, true, 96.0f, "flip-jump", ChuuHana::kAnmTeeterBounce, 1},
      {"15 exactly does not flip", 3, true, 90.0f, "stretch", ChuuHana::kAnmStretchBig, 0},
      {"a large one flips above its own threshold", 4, true, 126.0f, "flip-jump", ChuuHana::kAnmTeeterBounce, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RailScope rails(allThreeRails());
    ChuuPool pool(kChuuPath, 6);
    // With this threshold at 20, the peak of 126 in the last case, a rate of 21, lies just above
    // it.
    pool.params().mSLReverseHeightL.set(20.0f);
    std::vector<ChuuHana*> flowers;
    for (int i = 0; i < 6; ++i) flowers.push_back(&pool.make<ChuuHana>({0.0f, 0.0f, 0.0f}));
    ChuuHana& f = *flowers[c.index];
    if (c.teetering) f.mSpine->setNerve(ChuuHanaNerveTeeter::get());
    const std::int32_t before = f.mCurBckIndex;
    f.mPosition.y = 0.0f;
    // A call before the attack, at height 0, runs with no measurement open. The attack then opens
    // one at frame 1, and the five heights below bring the count to 6, where the first fall ends
    // it. For a peak of 96 the heights are 24, 48, 72, 96 and 95.
    f.measureBounce();
    // The message reports false even though it starts the measurement, so a caller cannot learn
    // from the result that the attack had an effect.
    EXPECT_FALSE(f.receiveMessage(nullptr, 1)) << "an attack is never taken";
    ASSERT_EQ(f.mMeasureFrames, 1);
    const float ys[] = {c.peak / 4.0f, c.peak / 2.0f, 3.0f * c.peak / 4.0f, c.peak, c.peak - 1.0f};
    for (float y : ys) {
      f.mPosition.y = y;
      f.measureBounce();
    }
    EXPECT_EQ(f.mMeasureFrames, 0);
    EXPECT_STREQ(nerveName(f.mSpine->getCurrentNerve()), c.nerve);
    EXPECT_EQ(f.mFlipFlag, c.flip);
    if (std::string(c.nerve) == "walk") {
      // A rate too low for any reaction must leave the running animation as it was, so it is
      // compared with the one noted before the attack.
      EXPECT_EQ(f.mCurBckIndex, before);
    } else if (std::string(c.nerve) == "stretch") {
      EXPECT_EQ(f.mCurBckIndex, c.anm);
    }
    if (c.flip != 0) {
      // Lying waits under the flip jump, and the nerve that was running under lying.
      ASSERT_GE(f.mSpine->getStackCount(), 2);
      // The last entry of the stack is the nerve that follows when the current one ends, so the
      // flip jump must lead straight into lying.
      EXPECT_EQ(f.mSpine->mStack.mEntries[f.mSpine->getStackCount() - 1], ChuuHanaNerveLie::get());
    }
  }
}

// Flipped while teetering: the jump aims past the platform's centre (the point mirrored through
// it, raised by the jump height), and a flower that never lands dies lying on its 801st step.
TEST(ChuuHanaBounce, AFlippedFlowerJumpsOverThePlatformAndDiesLying) {
  RailScope rails(allThreeRails());
  ChuuPool pool(kChuuPath, 1);
  ChuuHana& f = pool.make<ChuuHana>({0.0f, 0.0f, 0.0f});
  ::testing::internal::CaptureStdout();
  pool.initEnemyGroup();
  ::testing::internal::GetCapturedStdout();
  f.mPosition = {300.0f, 0.0f, 0.0f};
  // The platform's centre is written by hand, as no platform actor exists in this test. With the
  // flower at x 300 and the centre at 0, the mirrored point lies at x -300, hence the negative
  // velocity expected after the jump's first step.
  f.mPlatformRef = {0.0f, 0.0f, 0.0f};
  f.mSpine->setNerve(ChuuHanaNerveTeeter::get());
  f.measureBounce();
  f.receiveMessage(nullptr, 1);
  // A peak of 96 over six frames is a rate of 16, enough to flip a teetering flower of this class.
  for (float y : {24.0f, 48.0f, 72.0f, 96.0f, 95.0f}) {
    f.mPosition.y = y;
    f.measureBounce();
  }
  ASSERT_TRUE(f.inNerve(ChuuHanaNerveFlipJump::get()));
  f.mPosition.y = 0.0f;
  f.mSpine->update();
  EXPECT_LT(f.mVelocity.x, 0.0f) << "toward the far side of the platform";
  EXPECT_GT(f.mVelocity.y, 10.0f) << "up, with 10 added";
  EXPECT_FLOAT_EQ(f.mPosition.y, 10.0f);
  EXPECT_NE(f.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
  EXPECT_EQ(f.mModelMtxMode, 0);
  int frames = 0;
  // Only the nerves are run, without movement or ground, so the flower cannot land and lying ends
  // by its own count. Steps 0 to 801 make 802 updates; the limit of 2000 stops the loop if the
  // dying nerve is not reached.
  while (!f.inNerve(TMinorEnemyNerveDie::get()) && frames < 2000) {
    f.mSpine->update();
    ++frames;
  }
  EXPECT_EQ(frames, 802) << "lying from step 0 to its 801st step";
}

// Message 1 is the attack; 0 and 4 start nothing even while walking. Charging and pushing flowers
// do not measure at all. One flower serves every case, so the frame count is cleared before each
// message.
TEST(ChuuHanaBounce, AMeasurementStartsOnlyOnAnAttackWhileWalkingOrTeetering) {
  struct Case {
    const TNerveBase* nerve;
    std::uint32_t message;
    std::int32_t frames;
  };
  const Case cases[] = {
      {ChuuHanaNerveWalk::get(), 1, 1},    {ChuuHanaNerveTeeter::get(), 1, 1}, {ChuuHanaNerveWalk::get(), 0, 0},
      {ChuuHanaNerveCharge::get(), 1, 0},  {ChuuHanaNervePush::get(), 1, 0},   {ChuuHanaNerveWalk::get(), 4, 0},
  };
  RailScope rails(allThreeRails());
  ChuuPool pool(kChuuPath, 1);
  ChuuHana& f = pool.make<ChuuHana>({0.0f, 0.0f, 0.0f});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << nerveName(c.nerve) << " message " << c.message);
    f.mSpine->setNerve(c.nerve);
    f.mMeasureFrames = 0;
    EXPECT_FALSE(f.receiveMessage(nullptr, c.message));
    EXPECT_EQ(f.mMeasureFrames, c.frames);
  }
}

// Walking and charging flowers go over to the push and raise their group's flag, while the pause
// timer stays at 0. Teetering and stretching ones keep their nerve and leave the flag down, but
// their timer starts at 1. The manager counts the hit in all four cases, and a fresh pool per case
// keeps that count at exactly 1.
TEST(ChuuHanaWater, AWalkingFlowerPushesBackAndATeeteringOneOnlyStartsThePause) {
  struct Case {
    const TNerveBase* nerve;
    const char* after;
    std::int32_t timer;
    std::uint8_t groupFlag;
  };
  const Case cases[] = {
      {ChuuHanaNerveWalk::get(), "push", 0, 1},
      {ChuuHanaNerveCharge::get(), "push", 0, 1},
      {ChuuHanaNerveTeeter::get(), "teeter", 1, 0},
      {ChuuHanaNerveStretch::get(), "stretch", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nerveName(c.nerve));
    RailScope rails(allThreeRails());
    ChuuPool pool(kChuuPath, 1);
    ChuuHana& f = pool.make<ChuuHana>({0.0f, 0.0f, 0.0f});
    ::testing::internal::CaptureStdout();
    // Placement comes first because it connects the flower to its group's flag; an unplaced flower
    // has a null pointer there.
    pool.initEnemyGroup();
    ::testing::internal::GetCapturedStdout();
    f.mSpine->setNerve(c.nerve);
    EXPECT_TRUE(f.receiveMessage(nullptr, 15));
    EXPECT_STREQ(nerveName(f.mSpine->getCurrentNerve()), c.after);
    EXPECT_EQ(f.mWaterHitTimer, c.timer);
    EXPECT_EQ(pool.mGroupFlags[0], c.groupFlag);
    EXPECT_EQ(pool.mWaterHitCount, 1);
  }
}

// A platform actor that counts the let-go messages (8) it receives.
class CountingPlatform : public TLiveActor {
public:
  CountingPlatform() : TLiveActor("platform") {}
  // Every message is answered as taken, but only the let-go message is counted.
  bool receiveMessage(HitActor*, std::uint32_t message) override {
    if (message == 8) ++mLetGo;
    return true;
  }
  int mLetGo = 0;
};

// The ground triangle under (x, z) given an owner (the map's data is the test's own); null: none.
void ownGround(float x, float z, TLiveActor* owner) {
  const TCollisionTriangle* t = nullptr;
  ASSERT_NE(TMap::current(), nullptr);
  // The search starts high above the floor and looks down. The owner belongs to the triangle that
  // is found, so it applies to the whole triangle and not just to this point. The assertions
  // return only from this helper, not from the test that calls it.
  TMap::current()->checkGround(x, 10000.0f, z, &t);
  ASSERT_NE(t, getNoGroundTriangle());
  const_cast<TCollisionTriangle*>(t)->mOwner = owner;
}

// The owner of the floor decides the outcome. A first landing on owned ground makes that owner the
// flower's platform, and landing there again is fine. Ground without an owner, or with a different
// one from the known platform, kills the flower. A flower that had a platform sends it a single
// let-go message, while one that never had any sends none.
TEST(ChuuHanaPlatform, LandingAnywhereButOnItsPlatformKillsIt) {
  struct Case {
    const char* what;
    bool groundOwned;     // the floor under it belongs to the platform actor
    bool platformKnown;   // it has taken that actor as its platform before
    bool otherOwner;      // the floor belongs to another actor
    bool survives;
  };
  const Case cases[] = {
      {"plain ground", false, false, false, false},
      {"plain ground after a platform", false, true, false, false},
      {"the platform's ground, first landing", true, false, false, true},
      {"the platform's ground again", true, true, false, true},
      {"another actor's ground", false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MinorStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    RailScope rails(allThreeRails());
    ChuuPool pool(kChuuPath, 1);
    ChuuHana& f = pool.make<ChuuHana>({200.0f, 0.0f, 200.0f});
    ::testing::internal::CaptureStdout();
    pool.initEnemyGroup();
    ::testing::internal::GetCapturedStdout();
    // Dropped onto the floor from a little above, as its placement drops it onto its rail.
    f.mPosition = {200.0f, 20.0f, 200.0f};
    // The airborne flag makes the frames that follow count as a fall and a landing, rather than as
    // standing on ground it already had.
    f.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    CountingPlatform platform;
    platform.mPosition = {0.0f, 0.0f, 0.0f};
    TLiveActor other("other");
    if (c.platformKnown) f.mPlatform = &platform;
    ownGround(200.0f, 200.0f, c.otherOwner ? &other : (c.groundOwned ? &platform : nullptr));
    family_test::passes(f, 30);
    // The triangle must not keep a pointer to the platform or the other actor, both of which end
    // with this turn of the loop.
    ownGround(200.0f, 200.0f, nullptr);
    // Depending on how far the death has got after 30 frames, it shows either as the killed flag
    // or as the dying nerve, so both are accepted.
    const bool dying = (f.mLiveFlag & TLiveActor::LIVE_KILLED) != 0 || f.inNerve(TMinorEnemyNerveDie::get());
    EXPECT_EQ(!dying, c.survives);
    if (c.survives) { EXPECT_EQ(f.mPlatform, &platform); }
    // A flower that had a platform lets go of it once as it dies, and forgets it.
    EXPECT_EQ(platform.mLetGo, (!c.survives && c.platformKnown) ? 1 : 0);
    if (!c.survives) { EXPECT_EQ(f.mPlatform, nullptr); }
    f.mPlatform = nullptr;
  }
}

// One flower of the large group pushes against water: the other large ones walking charge, the
// small one does not; a charge lasts the attack timer and, with the player on no platform of
// theirs, the group flag is cleared on its first frame, so no second charge follows.
TEST(ChuuHanaGroup, AWaterPushSendsTheWalkingMembersOfItsGroupCharging) {
  // Flower 3 is hit and flower 4 answers, both of the large class and so reading the same flag;
  // flower 0 has its own flag and keeps walking. The flag has to be seen by flower 4 during its
  // walk, which is why it gets one update before the charge frames are counted.
  RailScope rails(allThreeRails());
  ChuuPool pool(kChuuPath, 6);
  std::vector<ChuuHana*> flowers;
  for (int i = 0; i < 6; ++i) flowers.push_back(&pool.make<ChuuHana>({0.0f, 0.0f, 0.0f}));
  ::testing::internal::CaptureStdout();
  pool.initEnemyGroup();
  ::testing::internal::GetCapturedStdout();
  for (ChuuHana* f : flowers) f->mSpine->update();  // each walk's first frame
  ASSERT_TRUE(flowers[3]->receiveMessage(nullptr, 15));
  ASSERT_TRUE(flowers[3]->inNerve(ChuuHanaNervePush::get()));
  EXPECT_EQ(pool.mGroupFlags[2], 1);
  flowers[4]->mSpine->update();
  flowers[0]->mSpine->update();
  EXPECT_TRUE(flowers[0]->inNerve(ChuuHanaNerveWalk::get())) << "another group walks on";
  int chargeFrames = 0;
  // The 400 updates cover the 300 frames of the charge and leave room for the recovery. A second
  // charge would raise the count above 300 or leave the flower in another nerve than the walk at
  // the end.
  for (int i = 0; i < 400; ++i) {
    flowers[4]->mSpine->update();
    // The frame counts only if the nerve that ran is also the one still in force, which leaves out
    // the frame on which the charge hands over.
    if (flowers[4]->mSpine->getLatestNerve() == ChuuHanaNerveCharge::get() &&
        flowers[4]->mSpine->getCurrentNerve() == ChuuHanaNerveCharge::get())
      ++chargeFrames;
    if (i == 0) { EXPECT_EQ(pool.mGroupFlags[2], 0) << "cleared while the player is on none of their platforms"; }
  }
  EXPECT_EQ(chargeFrames, 300);
  EXPECT_TRUE(flowers[4]->inNerve(ChuuHanaNerveWalk::get())) << "recover, then walk, and no second charge";
}

// Pushed past its class's limit (plus 250 while pushing), the flower teeters: the chance start,
// then the balance loop while the teeter has run at most mSLKeepBalanceTime frames, the chance end,
// and it walks again toward a rail node; its group charges meanwhile.
TEST(ChuuHanaGroup, PushedOverTheEdgeItTeetersForTheBalanceTimeThenWalks) {
  // The teeter lasts three frames more than the balance time: step 0 starts it, steps 1 to keep +
  // 1 hold the balance, and step keep + 2 finds the end animation over. A balance time of 10 gives
  // 13, and even 0 gives 3.
  struct Case {
    std::int32_t keep;
    int teeterFrames;
  };
  // Every animation ends at once here: steps 0 (start, then the loop), 1..keep+1 (loop, then the
  // end), keep+2 (the end is over).
  const Case cases[] = {{200, 203}, {10, 13}, {0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    RailScope rails(allThreeRails());
    ChuuPool pool(kChuuPath, 1);
    pool.params().mSLKeepBalanceTime.set(c.keep);
    ChuuHana& f = pool.make<ChuuHana>({0.0f, 0.0f, 0.0f});
    ::testing::internal::CaptureStdout();
    pool.initEnemyGroup();
    ::testing::internal::GetCapturedStdout();
    TLiveActor platform("platform");
    platform.mPosition = {0.0f, 0.0f, 0.0f};
    f.mPlatform = &platform;
    // One unit beyond the small class's limit of 650 with the extra 250 of the push, so the first
    // push step already finds the flower too far out and leaves the push nerve.
    f.mPosition = {0.0f, 0.0f, 650.0f + 250.0f + 1.0f};
    f.mLastVelocity = {0.0f, 0.0f, 2.0f};
    f.mSpine->setNerve(ChuuHanaNervePush::get());
    f.mSpine->update();
    ASSERT_FALSE(f.inNerve(ChuuHanaNervePush::get()));
    int frames = 0;
    bool sawBalance = false;
    while (frames < 1000) {
      f.mSpine->update();
      // The nerve that ran in this update is asked for, so a frame on which the teeter ends is
      // still counted. If the stack is empty afterwards, the loop stops below, after the counting.
      if (f.mSpine->getLatestNerve() != ChuuHanaNerveTeeter::get()) break;
      ++frames;
      if (frames == 1) {
        EXPECT_FLOAT_EQ(f.mPosition.z, 901.0f - 20.0f) << "stepped back against its last move";
        EXPECT_EQ(pool.mTeeterCount, 1);
      }
      // The flag is checked on every teeter frame, because the rest of the group may charge for as
      // long as the flower struggles.
      EXPECT_EQ(pool.mGroupFlags[0], 1);
      if (f.mCurBckIndex == ChuuHana::kAnmBalance) sawBalance = true;
      if (f.mSpine->getCurrentNerve() == nullptr) break;
    }
    EXPECT_EQ(frames, c.teeterFrames);
    EXPECT_TRUE(sawBalance);
    EXPECT_EQ(f.mHeadingForNode, 1) << "a new node target";
  }
}

// Each message is held back from repeating by moving its counter beyond the value that triggers
// it. The sixtieth water hit jumps to 80, the fifth stretch goes to 6 and the tenth to 11. The
// first teeter moves its own count to 2 and also puts the water count at 80, so the water message
// can no longer follow it.
TEST(ChuuHanaBalloons, TheManagerCountsLeadToTheirMessagesOnce) {
  struct Case {
    const char* what;
    std::int32_t water, stretch, teeter;
    std::int32_t balloon;
    std::int32_t waterAfter, stretchAfter, teeterAfter;
  };
  const Case cases[] = {
      {"nothing yet", 59, 4, 0, -1, 59, 4, 0},
      {"the sixtieth water hit", 60, 0, 0, 47, 80, 0, 0},
      {"water counted past", 80, 0, 0, -1, 80, 0, 0},
      {"the fifth stretch", 0, 5, 0, 49, 0, 6, 0},
      {"the tenth stretch", 0, 10, 0, 49, 0, 11, 0},
      {"the first teeter", 10, 0, 1, 48, 80, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChuuPool pool(kChuuPath, 1);
    pool.mWaterHitCount = c.water;
    pool.mStretchCount = c.stretch;
    pool.mTeeterCount = c.teeter;
    pool.updateBalloons();
    EXPECT_EQ(pool.mLastBalloon, c.balloon);
    EXPECT_EQ(pool.mWaterHitCount, c.waterAfter);
    EXPECT_EQ(pool.mStretchCount, c.stretchAfter);
    EXPECT_EQ(pool.mTeeterCount, c.teeterAfter);
    // Cleared between the two calls, since a leftover number from the first would look like a
    // message shown again.
    pool.mLastBalloon = -1;
    pool.updateBalloons();
    EXPECT_EQ(pool.mLastBalloon, -1) << "a second frame shows nothing more";
  }
}

// ---- PoiHana ------------------------------------------------------------------------------------

// Frames of the nerve machine alone (the wander steps and sleep; no map or player needed).
template <class F>
int framesUntil(F& f, int limit, bool (*done)(const PoiHana&)) {
  // The result is the number of updates run, starting at 1, with -1 when the limit passes first.
  // The condition is looked at only after an update, so one that holds from the start still gives
  // 1.
  for (int i = 1; i <= limit; ++i) {
    f.mSpine->update();
    if (done(f)) return i;
  }
  return -1;
}

bool asleep(const PoiHana& f) { return f.inNerve(PoiHanaNerveSleep::get()); }

// The third flower is used because the test is about manager index 2, so two others are made
// before it. Its timer counts up from 0 and passes 2200 on the 2201st update. Falling asleep draws
// a new start from -500 up to 499, and the sleep runs until the timer passes 1000: a start of -200
// means about 1200 frames. Waking puts the timer back to 0.
TEST(PoiHanaSleep, IndexTwoFallsAsleepAfter2200WanderingFramesAndWakesAfterItsSleep) {
  PoiPool pool(kPoiPath, 3);
  pool.make<PoiHana>({0.0f, 0.0f, 0.0f});
  pool.make<PoiHana>({0.0f, 0.0f, 0.0f});
  PoiHana& f = pool.make<PoiHana>({0.0f, 0.0f, 0.0f});
  ASSERT_EQ(f.mManagerIndex, 2);
  ASSERT_EQ(f.mSleepTimer, 0);
  ASSERT_TRUE(f.inNerve(TMarchEnemyNerveGraphWander::get()));
  port::game_srand(99);
  // The wander step counts its frames; the first one with the timer above 2200 puts it to sleep.
  EXPECT_EQ(framesUntil(f, 5000, asleep), 2201);
  EXPECT_GE(f.mSleepTimer, -500);
  EXPECT_LT(f.mSleepTimer, 500);
  EXPECT_FALSE(f.isActive());
  const std::int32_t start = f.mSleepTimer;
  // Asleep until the timer passes 1000 (with every animation ending at once, the wake animation
  // follows at once and its end leaves the nerve).
  const int woke = framesUntil(f, 5000, [](const PoiHana& p) { return !asleep(p); });
  // Checked first because a result of -1 means it did not wake, and the sums below would then be
  // meaningless.
  ASSERT_GT(woke, 0);
  EXPECT_GE(start + woke, 1001) << "woke before the sleep was over";
  EXPECT_LE(start + woke, 1003);
  EXPECT_EQ(f.mSleepTimer, 0);
  EXPECT_TRUE(f.isActive());
}

TEST(PoiHanaSleep, ARedOneNeverSleeps) {
  PoiPool pool(kPoiPath, 3);
  pool.make<PoiHanaRed>({0.0f, 0.0f, 0.0f});
  pool.make<PoiHanaRed>({0.0f, 0.0f, 0.0f});
  PoiHanaRed& f = pool.make<PoiHanaRed>({0.0f, 0.0f, 0.0f});
  EXPECT_EQ(f.mCanSleep, 0);
  EXPECT_EQ(f.mBodyColour.r, 283);
  port::game_srand(5);
  int sleepAnm = 0;
  int inactive = 0;
  // Over 6000 frames the timer can pass 2200 twice, and 6000 / 2200 + 1 in whole numbers allows
  // three frames spent in the sleep nerve. A red flower that really slept would stay there for
  // hundreds of frames.
  for (int i = 0; i < 6000; ++i) {
    f.mSpine->update();
    if (f.mCurBckIndex == PoiHana::kAnmSleep || f.mCurBckIndex == PoiHana::kAnmSleepStart) ++sleepAnm;
    if (asleep(f)) ++inactive;
  }
  EXPECT_EQ(sleepAnm, 0) << "no sleep animation is ever played";
  // It passes through the sleep nerve for a frame at most each time and wanders on.
  EXPECT_LE(inactive, 6000 / 2200 + 1);
  EXPECT_TRUE(f.inNerve(TMarchEnemyNerveGraphWander::get()) || asleep(f));
}

// mWakesAlone separates this kind from the others. While it is 0 the sleep timer does not end the
// sleep, which the 4000 untouched frames show, since an ordinary sleep lasts some 1500 at most.
// The touch sets it to 1 for good, so the flower wakes, wanders and falls asleep again on the
// ordinary timer.
TEST(PoiHanaSleep, ASleepingKindWakesOnlyWhenTouchedAndThenSleepsByItself) {
  PoiPool pool(kPoiPath, 1);
  SleepPoiHana& f = pool.make<SleepPoiHana>({0.0f, 0.0f, 0.0f});
  EXPECT_EQ(f.mWakesAlone, 0);
  ASSERT_TRUE(asleep(f));
  EXPECT_EQ(framesUntil(f, 4000, [](const PoiHana& p) { return !asleep(p); }), -1) << "it sleeps on untouched";
  f.touchRuvio();
  EXPECT_EQ(f.mWakesAlone, 1);
  EXPECT_GT(framesUntil(f, 10, [](const PoiHana& p) { return !asleep(p); }), 0);
  EXPECT_TRUE(f.inNerve(TMarchEnemyNerveGraphWander::get()) || f.mSpine->getCurrentNerve() == nullptr);
  EXPECT_GT(framesUntil(f, 3000, asleep), 0) << "an ordinary flower now";
  // The touch that woke it is spent: this sleep lasts until its timer passes 1000 (500 frames at
  // the least from a start below 500).
  EXPECT_EQ(framesUntil(f, 499, [](const PoiHana& p) { return !asleep(p); }), -1);
}

// Animation lengths by index: every one short but the throw (8), which must outlast the count.
const std::vector<std::int16_t> kPoiAnims = {20, 20, 20, 20, 20, 20, 20, 20, 40, 20, 20, 20, 20, 20};

// The throw follows its animation, so this test needs a real model and real lengths, unlike those
// where every animation ends at once. The launch on frame 16 fits well within the 40 frames given
// to the throw animation.
TEST(PoiHanaThrow, TheRumbleComesOnTheThirdFrameAndTheLaunchOnTheSixteenth) {
  MinorStage s;
  family_test::CharacterFolder folder("poitest", "default.bmd", kPoiAnims);
  TRuvio* player = &s.stage.player({0.0f, 0.0f, 300.0f});
  ASSERT_TRUE(s.loaded && folder.ok()) << s.stage.mReport;
  family_test::FamilyPool<PoiHanaManager, PoiHanaParams, PoiHana> pool(folder.character(), kPoiPath, 2);
  PoiHana& f = pool.make({0.0f, 0.0f, 0.0f});
  ASSERT_NE(f.mAnmModel, nullptr) << "the throw needs its animation";
  // A touch turns into a throw only from the chase, so the chase is set first. The touch is called
  // directly, and the player's distance of 300 does not matter for it.
  f.mSpine->setNerve(TMarchEnemyNerveChaseRuvio::get());
  f.touchRuvio();
  ASSERT_TRUE(f.inNerve(PoiHanaNerveThrow::get()));
  EXPECT_TRUE(f.isActive());
  const float playerVyBefore = player->mVelocity.y;
  int rumble = -1;
  int launch = -1;
  float vyAtLaunch = playerVyBefore;
  ::setenv("KVR_PORT_TRACE", "enemy6", 1);
  for (int frame = 1; frame <= 40 && f.inNerve(PoiHanaNerveThrow::get()); ++frame) {
    ::testing::internal::CaptureStdout();
    // The nerve step comes before the animation moves on, so each frame the throw judges the
    // animation as the last frame left it. The order fixes the counts of 3 and 16 expected below.
    f.mSpine->update();
    f.mAnmModel->updateFrames();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The trace output is captured frame by frame, so finding one of these words gives the exact
    // frame of the event. A second occurrence fails at once, because the frame has already been
    // noted.
    if (out.find("rumble ") != std::string::npos) {
      EXPECT_EQ(rumble, -1) << "one rumble";
      rumble = frame;
    }
    if (out.find("launch ") != std::string::npos) {
      EXPECT_EQ(launch, -1) << "one launch";
      launch = frame;
      vyAtLaunch = player->mVelocity.y;
    }
  }
  ::unsetenv("KVR_PORT_TRACE");
  EXPECT_EQ(rumble, 3);
  EXPECT_EQ(launch, 16);
  EXPECT_EQ(f.mThrowCounter, 0);
  EXPECT_GT(vyAtLaunch, playerVyBefore) << "the player is thrown upward";
}

// The answer follows the nerve in force, so one flower can be moved through all the nerves without
// running a frame. The throw and the trap jump still count as active; only the two helpless states
// do not.
TEST(PoiHanaActive, FalseOnlyWhileSleepingOrKnockedOver) {
  struct Case {
    const TNerveBase* nerve;
    bool active;
  };
  const Case cases[] = {
      {PoiHanaNerveSleep::get(), false},          {PoiHanaNerveKnockedOver::get(), false},
      {TMarchEnemyNerveGraphWander::get(), true}, {TMarchEnemyNerveChaseRuvio::get(), true},
      {PoiHanaNerveThrow::get(), true},           {PoiHanaNerveTrapJump::get(), true},
  };
  PoiPool pool(kPoiPath, 1);
  PoiHana& f = pool.make<PoiHana>({0.0f, 0.0f, 0.0f});
  for (const Case& c : cases) {
    f.mSpine->setNerve(c.nerve);
    EXPECT_EQ(f.isActive(), c.active);
  }
}

// The hit is noted in mFamilyFlag2 even when the flower is not knocked over, so the flag alone
// does not tell that it fell. No sender is needed: the call is made with null.
TEST(PoiHanaWater, AWaterHitKnocksOverOnlyWhileWanderingChasingOrJumping) {
  struct Case {
    const TNerveBase* nerve;
    bool knocked;
  };
  const Case cases[] = {
      {TMarchEnemyNerveGraphWander::get(), true}, {TMarchEnemyNerveChaseRuvio::get(), true},
      {TMinorEnemyNerveJump::get(), true},        {PoiHanaNerveThrow::get(), false},
      {PoiHanaNerveSleep::get(), false},
  };
  for (const Case& c : cases) {
    PoiPool pool(kPoiPath, 1);
    PoiHana& f = pool.make<PoiHana>({0.0f, 0.0f, 0.0f});
    f.mSpine->setNerve(c.nerve);
    f.hitByWater(nullptr);
    EXPECT_EQ(f.mFamilyFlag2, 1);
    EXPECT_EQ(f.inNerve(PoiHanaNerveKnockedOver::get()), c.knocked);
  }
}

TEST(FlowerFactory, TheFactoryMakesTheRealFlowersNoLongerStandIns) {
  struct Case {
    const char* key;
    bool (*isKind)(const TNameRef*);
  };
  const Case cases[] = {
      {"ChuuHanaManager", [](const TNameRef* m) { return dynamic_cast<const ChuuHanaManager*>(m) != nullptr; }},
      {"PoiHanaManager", [](const TNameRef* m) { return dynamic_cast<const PoiHanaManager*>(m) != nullptr; }},
      {"PoiHana", [](const TNameRef* m) {
         // The red and the sleeping kinds are derived from this class, so a plain cast would
         // accept them too. Ruling them out proves that the key gives the ordinary flower itself.
         return dynamic_cast<const PoiHana*>(m) != nullptr && dynamic_cast<const PoiHanaRed*>(m) == nullptr &&
                dynamic_cast<const SleepPoiHana*>(m) == nullptr;
       }},
      {"PoiHanaRed", [](const TNameRef* m) { return dynamic_cast<const PoiHanaRed*>(m) != nullptr; }},
      {"SleepPoiHana", [](const TNameRef* m) { return dynamic_cast<const SleepPoiHana*>(m) != nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_TRUE(categoryClassLanded(c.key));
    EXPECT_EQ(findStandIn(c.key), nullptr) << "its stand-in row is gone";
    std::unique_ptr<TNameRef> made(makeLandedClass(c.key, "made"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(dynamic_cast<TStandInMark*>(made.get()), nullptr);
    EXPECT_TRUE(c.isKind(made.get()));
  }
}

// The question has a side effect: a fruit that meets a chasing flower also knocks it over within
// the same call. The ignored kinds neither push nor knock, even during a chase. Another enemy
// pushes only while it stands on the ground, whereas the fruit still pushes from the air.
TEST(PoiHanaPush, FruitsKnockAChasingFlowerOverAndIgnoredKindsPassThrough) {
  struct Case {
    std::uint32_t kind;
    bool chasing;
    bool otherAirborne;
    bool pushed;
    bool knocked;
  };
  const Case cases[] = {
      {0x40000390, true, false, true, true},    // a fruit while chasing
      {0x40000390, false, true, true, false},   // a fruit in the air while wandering: still pushes
      {0x40000012, true, false, false, false},  // a kind fruits ignore
      {0x400000d0, true, false, false, false},
      {0x4000019a, true, false, false, false},
      {0x10000002, false, false, true, false},  // another enemy on the ground
      {0x10000002, false, true, false, false},  // in the air
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.kind << " chasing " << c.chasing);
    PoiPool pool(kPoiPath, 1);
    PoiHana& f = pool.make<PoiHana>({0.0f, 0.0f, 0.0f});
    // The flower itself starts on the ground, so the airborne flag found after a knock-over must
    // come from the knock.
    f.mLiveFlag &= ~TLiveActor::LIVE_AIRBORNE;
    if (c.chasing) f.mSpine->setNerve(TMarchEnemyNerveChaseRuvio::get());
    f.mFrameMove = {1.0f, 0.5f, -2.0f};
    TLiveActor other("other");
    other.mActorKind = c.kind;
    if (c.otherAirborne) other.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    EXPECT_EQ(f.canBePushed(&other), c.pushed);
    EXPECT_EQ(f.inNerve(PoiHanaNerveKnockedOver::get()), c.knocked);
    if (c.knocked) {
      // The frame's move is turned round and doubled in the plane: 1 becomes -2 along x, and -2
      // becomes 4 along z. The upward part is positive, which lifts the flower off the ground.
      EXPECT_FLOAT_EQ(f.mVelocity.x, -2.0f);
      EXPECT_FLOAT_EQ(f.mVelocity.y, 2.5f);
      EXPECT_FLOAT_EQ(f.mVelocity.z, 4.0f);
      EXPECT_NE(f.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
    }
  }
}

TEST(PoiHanaManagerMaking, ItsOwnFlowersOnlyInArea56) {
  // The area belongs to the one application object that all tests share, so it is put back at the
  // end. The loop uses only checks that let the test go on, so the restoring line is reached after
  // a failure too.
  const std::uint8_t saved = gApplication.mCurArea;
  for (const auto& [area, makes] : {std::pair<std::uint8_t, bool>{56, true}, {55, false}, {1, false}}) {
    gApplication.mCurArea = area;
    PoiPool pool(kPoiPath, 1);
    std::unique_ptr<TGenericEnemy> made(pool.createEnemy());
    // Outside area 56 the manager answers null, so a caller has to be ready for no enemy at all.
    EXPECT_EQ(made != nullptr, makes) << int(area);
    if (made != nullptr) { EXPECT_NE(dynamic_cast<PoiHana*>(made.get()), nullptr); }
  }
  gApplication.mCurArea = saved;
}

// The trap launch from a trap higher than the last plain ground: away from the trap at the drawn
// speeds, 150 up; landing on plain ground after its 60th step kills it. From a trap no higher it
// only stops, and is knocked over once it lands.
TEST(PoiHanaTrap, AHighTrapLaunchesItAwayAndAPlainLandingKillsIt) {
  // The trap is the owner of the ground under the flower, and whether it counts as higher is
  // written straight into the flower. The flower stands 100 along x from the trap and is raised by
  // 150 before the direction is taken. The distance is then about 180.3, and the speed of 8 leaves
  // about 4.44 along x.
  struct Case {
    std::uint8_t higher;
    const TNerveBase* after;
  };
  const Case cases[] = {{1, TMinorEnemyNerveDie::get()}, {0, PoiHanaNerveKnockedOver::get()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.higher));
    PoiPool pool(kPoiPath, 1);
    PoiHana& f = pool.make<PoiHana>({100.0f, 0.0f, 0.0f});
    TLiveActor trap("trap");
    trap.mActorKind = PoiHana::kTrapKind;
    trap.mPosition = {0.0f, 0.0f, 0.0f};
    TCollisionTriangle trapGround;
    trapGround.mOwner = &trap;
    TCollisionTriangle plain;
    f.mGroundPoly = &trapGround;
    f.mLiveFlag &= ~TLiveActor::LIVE_AIRBORNE;
    f.mTrapHigher = c.higher;
    f.mSpine->pushNerve(PoiHanaNerveTrapJump::get());
    f.mSpine->update();
    EXPECT_EQ(f.mTrapUsed, 1);
    EXPECT_FLOAT_EQ(f.mPosition.y, 150.0f);
    EXPECT_NE(f.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
    if (c.higher != 0) {
      // Away from the trap at 8, the direction taken from the raised position.
      EXPECT_FLOAT_EQ(f.mVelocity.x, 8.0f * 100.0f / std::sqrt(100.0f * 100.0f + 150.0f * 150.0f));
      EXPECT_FLOAT_EQ(f.mVelocity.y, 10.0f);
      EXPECT_FLOAT_EQ(f.mVelocity.z, 0.0f);
      EXPECT_EQ(f.mCurBckIndex, PoiHana::kAnmFly);
      EXPECT_FLOAT_EQ(f.getGravity(), 1.0f);
    }
    // A triangle without an owner is plain ground, so from here on each landing is one away from
    // the trap.
    f.mGroundPoly = &plain;
    // `step` is the nerve's step of the next update (its step 0 ran above).
    int step = 1;
    for (; step < 200 && f.inNerve(PoiHanaNerveTrapJump::get()); ++step) {
      // Clearing the airborne flag stands for a landing. The one at step 30 is too early and the
      // flower is in the air again by step 31. From then on the flag is cleared before every
      // update, so the jump ends on the first step that accepts a landing. That is step 60, and
      // the loop counter has already moved to 61, hence the subtraction below.
      if (step == 30) f.mLiveFlag &= ~TLiveActor::LIVE_AIRBORNE;  // lands early: launched again
      if (step == 31) {
        EXPECT_NE(f.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u) << "a landing before step 60 launches again";
        f.mLiveFlag &= ~TLiveActor::LIVE_AIRBORNE;
      }
      if (step > 31) f.mLiveFlag &= ~TLiveActor::LIVE_AIRBORNE;
      f.mSpine->update();
    }
    EXPECT_EQ(step - 1, 60) << "the landing counts from step 60";
    if (c.after == PoiHanaNerveKnockedOver::get()) {
      // After the lower trap the jump ends first and the knock-over takes over on the next update,
      // while the death after a high launch is already in force when the loop stops.
      f.mSpine->update();
      EXPECT_TRUE(f.inNerve(c.after));
    } else {
      EXPECT_TRUE(f.inNerve(c.after));
    }
  }
}

// The player in the stage replaced by one that records its messages, for the scope's life.
struct RecordingPlayerScope {
  // Both player pointers are redirected, and the values derived from them are refreshed each time,
  // or the enemies would go on using the former player. The scope ends with no player at all
  // instead of bringing back an earlier one, so it has to be opened after the stage is made.
  RecordingPlayerScope() {
    gPlayerCurrent = gPlayer = &player;
    player.mPosition = {0.0f, 0.0f, 50.0f};
    refreshPlayerGlobals();
  }
  ~RecordingPlayerScope() {
    gPlayerCurrent = gPlayer = nullptr;
    refreshPlayerGlobals();
  }
  RecordingPlayer player;
};

// What a touch of the player does in each nerve: the chase turns into the throw (the red kind's
// contact hurts first), a sleeper only takes note, the throw and the knock-over do nothing, and
// anything else is the contact attack.
TEST(PoiHanaTouch, TheChaseThrowsTheRedKindAlsoHurtsAndASleeperWakes) {
  enum Kind { kBlue, kRed, kSleeper };
  struct Case {
    const char* what;
    Kind kind;
    const TNerveBase* nerve;
    std::vector<std::uint32_t> messages;
    const TNerveBase* after;
  };
  // Message 14 is the contact attack. The red kind sends it before it throws, which is the only
  // difference from the ordinary flower during a chase. In the sleep nerve the touch leaves the
  // nerve as it is, because the waking itself happens in a later update.
  const std::vector<Case> cases = {
      {"chase", kBlue, TMarchEnemyNerveChaseRuvio::get(), {}, PoiHanaNerveThrow::get()},
      {"red chase", kRed, TMarchEnemyNerveChaseRuvio::get(), {14}, PoiHanaNerveThrow::get()},
      {"wander", kBlue, TMarchEnemyNerveGraphWander::get(), {14}, TMarchEnemyNerveGraphWander::get()},
      {"red wander", kRed, TMarchEnemyNerveGraphWander::get(), {14}, TMarchEnemyNerveGraphWander::get()},
      {"throw", kBlue, PoiHanaNerveThrow::get(), {}, PoiHanaNerveThrow::get()},
      {"knocked over", kBlue, PoiHanaNerveKnockedOver::get(), {}, PoiHanaNerveKnockedOver::get()},
      {"asleep", kBlue, PoiHanaNerveSleep::get(), {}, PoiHanaNerveSleep::get()},
      {"sleeper", kSleeper, PoiHanaNerveSleep::get(), {}, PoiHanaNerveSleep::get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MinorStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    RecordingPlayerScope rec;
    PoiPool pool(kPoiPath, 1);
    PoiHana* f = nullptr;
    if (c.kind == kRed) {
      f = &pool.make<PoiHanaRed>({0.0f, 0.0f, 0.0f});
    } else if (c.kind == kSleeper) {
      f = &pool.make<SleepPoiHana>({0.0f, 0.0f, 0.0f});
    } else {
      f = &pool.make<PoiHana>({0.0f, 0.0f, 0.0f});
    }
    f->mSpine->setNerve(c.nerve);
    // Set for every case so that the sleeping ones can show that the touch clears it, which turns
    // the ground check on again for a flower about to wake.
    f->mLiveFlag |= TLiveActor::LIVE_NO_GROUND_CHECK;
    f->touchRuvio();
    EXPECT_EQ(rec.player.mMessages, c.messages);
    EXPECT_EQ(f->mSpine->getCurrentNerve(), c.after);
    if (c.nerve == PoiHanaNerveSleep::get()) {
      EXPECT_EQ(f->mWakeRequest, 1);
      EXPECT_EQ(f->mWakesAlone, 1) << "a touched sleeper wakes by itself from now on";
      EXPECT_EQ(f->mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u);
    }
  }
}

// The flower hurts the player once per touch in the walk and in the charge, and not at all when
// dead. Its x and z must stay exactly the same, as the contact does not throw it back.
TEST(ChuuHanaTouch, ItHurtsThePlayerWithoutBouncingUnlessDead) {
  MinorStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  RecordingPlayerScope rec;
  RailScope rails(allThreeRails());
  ChuuPool pool(kChuuPath, 1);
  ChuuHana& f = pool.make<ChuuHana>({0.0f, 0.0f, 0.0f});
  for (const auto& [nerve, messages] : {std::pair<const TNerveBase*, std::size_t>{ChuuHanaNerveWalk::get(), 1},
                                        {ChuuHanaNerveCharge::get(), 1},
                                        {ChuuHanaNerveDead::get(), 0}}) {
    // The recorder is shared by the three cases, so it is emptied before each one to make the
    // count belong to a single touch.
    rec.player.clearMessages();
    f.mSpine->setNerve(nerve);
    const Vec before = f.mPosition;
    f.touchRuvio();
    ASSERT_EQ(rec.player.mMessages.size(), messages);
    if (messages != 0) { EXPECT_EQ(rec.player.mMessages[0], 14u); }
    EXPECT_EQ(f.mPosition.x, before.x);
    EXPECT_EQ(f.mPosition.z, before.z);
  }
}

// The three kinds placed by the scene file and joined to their manager: each its own class and
// colour; the sleeping kind starts asleep, the others wander.
TEST(PoiHanaKinds, PlacedByTheSceneEachKindStartsAsItShould) {
  // The flowers find their manager by this name, so the manager's block and the three enemy blocks
  // must carry the same text.
  const char* managerName = "poi test manager";
  ghost_test::GhostStage gs({ghost_test::managerBlock("PoiHanaManager", managerName, 4),
                             ghost_test::enemyBlock("PoiHana", "blue", {0.0f, 0.0f, 0.0f}, managerName),
                             ghost_test::enemyBlock("PoiHanaRed", "red", {200.0f, 0.0f, 0.0f}, managerName),
                             ghost_test::enemyBlock("SleepPoiHana", "sleeper", {400.0f, 0.0f, 0.0f}, managerName)});
  ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
  auto* blue = gs.find<PoiHana>("blue");
  auto* red = gs.find<PoiHanaRed>("red");
  auto* sleeper = gs.find<SleepPoiHana>("sleeper");
  ASSERT_NE(blue, nullptr);
  ASSERT_NE(red, nullptr);
  ASSERT_NE(sleeper, nullptr);
  struct Row {
    PoiHana* f;
    std::int16_t r;
    std::uint8_t canSleep, wakesAlone;
    const TNerveBase* nerve;
  };
  // The sleeper has the same colour as the ordinary flower and may also sleep; what sets it apart
  // is that it does not wake alone and starts in the sleep nerve. The red one differs in its
  // colour and in not being able to sleep.
  const Row rows[] = {{blue, -191, 1, 1, TMarchEnemyNerveGraphWander::get()},
                      {red, 283, 0, 1, TMarchEnemyNerveGraphWander::get()},
                      {sleeper, -191, 1, 0, PoiHanaNerveSleep::get()}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.f->mName);
    EXPECT_EQ(row.f->mActorKind, PoiHana::kActorKind);
    EXPECT_NE(row.f->getPoiParams(), nullptr) << "the manager's block";
    EXPECT_EQ(row.f->mBodyColour.r, row.r);
    EXPECT_EQ(row.f->mCanSleep, row.canSleep);
    EXPECT_EQ(row.f->mWakesAlone, row.wakesAlone);
    EXPECT_EQ(row.f->mSpine->getCurrentNerve(), row.nerve);
    EXPECT_EQ(row.f->mSleepTimer, 0);
    EXPECT_NE(row.f->mCollision, nullptr);
  }
}

}  // namespace
