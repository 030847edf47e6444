// The stacked chestnuts over the small-enemy stage: the base building its tower from the members'
// manager when it starts walking (and not beyond its count, nor without that manager), water on
// the top, a middle member and the base, who may be attacked, members no base took, and the ball
// search switched off by the boss manager; and the kinds' managers loaded from their blocks.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Enemy/DangoHamuKuri.h"
#include "Enemy/DoroHamuKuri.h"
#include "Enemy/HaneHamuKuri.h"
#include "System/NameRefGen.h"
#include "Zstream/ZSPStream.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"
#include "tests/src/Enemy/chestnut_stage.h"
#include "tests/src/Player/player_sounds.h"

namespace {

using chestnut_test::ChestnutStage;
using chestnut_test::Kit;
using chestnut_test::nerveOf;

constexpr std::uint32_t kMsgWater = 15;

// A base with `members` spare members (dead, waiting in their manager) and the tower it builds on
// its first walking frame.
struct Tower {
  explicit Tower(ChestnutStage& s, int members = 4, bool withMembers = true) {
    if (withMembers) {
      members_kit = std::make_unique<Kit<DangoHamuKuriManager>>(s.base);
      for (int i = 0; i < members; ++i) spares.push_back(&members_kit->make<DangoHamuKuri>({0.0f, 0.0f, 0.0f}, false));
    }
    base_kit = std::make_unique<Kit<BossDangoHamuKuriManager>>(s.base);
    base = &base_kit->make<BossDangoHamuKuri>({0.0f, 0.0f, 0.0f});
    base->control();
  }
  ~Tower() {
    base_kit.reset();
    members_kit.reset();
  }
  // The members from the base up.
  std::vector<DangoHamuKuri*> chain() const {
    std::vector<DangoHamuKuri*> out;
    for (DangoHamuKuri* m = base; m != nullptr; m = m->mAbove) out.push_back(m);
    return out;
  }
  std::unique_ptr<Kit<DangoHamuKuriManager>> members_kit;
  std::unique_ptr<Kit<BossDangoHamuKuriManager>> base_kit;
  std::vector<DangoHamuKuri*> spares;
  BossDangoHamuKuri* base = nullptr;
};

TEST(DangoHamuKuri, TheBaseStacksItsCountOfMembersWhenItStartsWalking) {
  ChestnutStage s;
  Tower t(s);
  EXPECT_FALSE(HamuKuriManager::sBallSearchOn) << "a boss manager switches the ball search off";
  const std::vector<DangoHamuKuri*> chain = t.chain();
  ASSERT_EQ(chain.size(), 4u) << "the base and mSLNumArray (3) members";
  EXPECT_EQ(t.base->mMemberCount, 3);
  for (std::size_t i = 1; i < chain.size(); ++i) {
    SCOPED_TRACE(i);
    DangoHamuKuri& m = *chain[i];
    EXPECT_EQ(m.mBelow, chain[i - 1]);
    EXPECT_EQ(m.mBase, t.base);
    EXPECT_EQ(m.mHolder, chain[i - 1]) << "held by the one below";
    EXPECT_EQ(chain[i - 1]->mHeldObj, &m);
    EXPECT_EQ(nerveOf(m), HamuKuriNerveStackWait::get());
    EXPECT_EQ(m.mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
    EXPECT_EQ(m.mHitFlags & HitActor::kHitNoCheck, 0u) << "hit checks on";
  }
  EXPECT_EQ(t.base->mBelow, nullptr);
  int spareLeft = 0;
  for (DangoHamuKuri* m : t.spares) spareLeft += (m->mLiveFlag & TLiveActor::LIVE_DEAD) != 0 ? 1 : 0;
  EXPECT_EQ(spareLeft, 1) << "one of the four still waits";
  // Asked for more than its count it adds none.
  t.base->addMember();
  EXPECT_EQ(t.chain().size(), 4u);
  EXPECT_EQ(t.base->mMemberCount, 3);
  // A member follows its carrier's carry point, 40 above the base's carry joint.
  DangoHamuKuri& first = *chain[1];
  first.setModelBaseMtx();
  EXPECT_NEAR(first.mPosition.y, t.base->mPosition.y + DangoHamuKuri::kBaseRaise, 1e-3f);
}

TEST(DangoHamuKuri, WithoutTheMembersManagerTheBaseWalksAlone) {
  ChestnutStage s;
  Tower t(s, 0, false);
  EXPECT_EQ(t.base->mAbove, nullptr);
  EXPECT_EQ(t.base->mMemberCount, 0);
  EXPECT_TRUE(t.base->isAttackable(0)) << "a lone base can be stomped";
}

// Water knocks the top member off, makes a middle one wobble and makes the base hop.
TEST(DangoHamuKuri, WaterKnocksTheTopOffWobblesTheMiddleAndHopsTheBase) {
  struct Case {
    const char* what;
    std::size_t hit;  // index in the chain
  } const cases[] = {{"top", 3}, {"middle", 2}, {"base", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChestnutStage s({0.0f, 0.0f, -500.0f});
    player_sounds::Reset();
    Tower t(s);
    std::vector<DangoHamuKuri*> chain = t.chain();
    ASSERT_EQ(chain.size(), 4u);
    for (DangoHamuKuri* m : chain) m->setModelBaseMtx();
    DangoHamuKuri& hit = *chain[c.hit];
    const Vec at = hit.mPosition;
    EXPECT_TRUE(hit.receiveMessage(minor_test::MinorStage::drop(), kMsgWater));
    switch (c.hit) {
      case 3:
        EXPECT_EQ(hit.mBelow, nullptr);
        EXPECT_EQ(chain[2]->mAbove, nullptr);
        EXPECT_EQ(chain[2]->mHeldObj, nullptr);
        EXPECT_EQ(hit.mHolder, nullptr);
        EXPECT_EQ(chain[2]->mWaterHitTimer, 1) << "the water on it is ignored a while";
        EXPECT_EQ(nerveOf(hit), TMarchEnemyNerveGraphWander::get());
        EXPECT_GT(hit.mVelocity.z, 4.0f) << "away from the player";
        EXPECT_EQ(hit.mVelocity.y, 1.0f);
        EXPECT_NEAR(hit.mPosition.y, at.y + 20.0f, 1e-3f);
        EXPECT_NE(hit.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
        EXPECT_EQ(hit.mBase, t.base) << "it keeps its base";
        EXPECT_TRUE(hit.isAttackable(0)) << "a lone chestnut now";
        EXPECT_EQ(t.chain().size(), 3u);
        break;
      case 2: {
        EXPECT_EQ(hit.mWobbling, 1);
        EXPECT_EQ(hit.mSpin, 1.0f);
        EXPECT_EQ(player_sounds::Sounds(DangoHamuKuri::kWobbleSound), 1u);
        EXPECT_EQ(t.chain().size(), 4u) << "nothing falls";
        // The wobble spins 40 a frame past 360, then settles back a little the other way; the one
        // above turns against it meanwhile.
        int frames = 0;
        while (hit.mWobbling != 0 && frames < 20) {
          hit.setModelBaseMtx();
          chain[3]->setModelBaseMtx();
          if (hit.mWobbling != 0) { EXPECT_EQ(chain[3]->mSpin, -hit.mSpin); }
          ++frames;
        }
        EXPECT_EQ(frames, 9);
        EXPECT_LE(hit.mSpin, -10.0f);
        EXPECT_GE(hit.mSpin, -20.0f);
        // A middle one whose carrier wobbles does not start.
        chain[1]->mWobbling = 1;
        chain[2]->mWaterHitTimer = 0;
        chain[2]->mSpin = 0.0f;
        chain[2]->receiveMessage(minor_test::MinorStage::drop(), kMsgWater);
        EXPECT_EQ(chain[2]->mWobbling, 0);
        break;
      }
      case 0:
        EXPECT_NEAR(hit.mPosition.y, at.y + 10.0f, 1e-3f);
        EXPECT_EQ(hit.mVelocity.x, 0.0f);
        EXPECT_EQ(hit.mVelocity.y, 2.0f);
        EXPECT_EQ(nerveOf(hit), TMinorEnemyNerveSpinJump::get());
        EXPECT_NE(hit.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
        EXPECT_EQ(t.chain().size(), 4u) << "the tower hops with it";
        break;
    }
  }
}

TEST(DangoHamuKuri, OnlyAChestnutOutsideAnyTowerCanBeAttacked) {
  ChestnutStage s;
  Tower t(s);
  const std::vector<DangoHamuKuri*> chain = t.chain();
  ASSERT_EQ(chain.size(), 4u);
  for (std::size_t i = 0; i < chain.size(); ++i) {
    EXPECT_FALSE(chain[i]->isAttackable(0)) << i;
    chain[i]->receiveMessage(nullptr, 0);
    EXPECT_NE(nerveOf(*chain[i]), TMinorEnemyNerveDie::get()) << "not stomped, " << i;
  }
  EXPECT_FALSE(t.base->receiveMessage(chain[1], 4)) << "the base is never taken";
  EXPECT_FALSE(chain[1]->receiveMessage(nullptr, 16)) << "messages above 15";
}

// A member no base took neither moves nor draws: its perform does nothing.
TEST(DangoHamuKuri, AMemberNoBaseTookIsNeverPerformed) {
  ChestnutStage s;
  Kit<DangoHamuKuriManager> kit(s.base);
  DangoHamuKuri& lone = kit.make<DangoHamuKuri>({100.0f, 0.0f, 0.0f});
  const std::int32_t step = lone.getSpine()->getStep();
  mapobj_test::Stage::moves(lone, 30);
  EXPECT_EQ(lone.getSpine()->getStep(), step);
  EXPECT_EQ(lone.mPosition.x, 100.0f);
}

// The tower goes with its base: once the base dies every member dies too, with no random item.
// A middle member taken out of play (message 13, or killed twice in a frame): the members above it
// must not hang on a holder that is gone; they go with it, as the tower goes with its base.
TEST(DangoHamuKuri, TheMembersAboveAMiddleMemberThatIsGoneGoWithIt) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> messages;
    int kills;
  };
  const Case cases[] = {{"removed", {13}, 0}, {"removed twice", {13, 13}, 0}, {"killed twice", {}, 2},
                        {"killed, then removed", {13}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChestnutStage s({0.0f, 0.0f, 3000.0f});
    Tower t(s);
    const std::vector<DangoHamuKuri*> chain = t.chain();
    ASSERT_EQ(chain.size(), 4u);
    DangoHamuKuri& middle = *chain[1];
    for (int k = 0; k < c.kills; ++k) middle.kill();
    for (std::uint32_t m : c.messages) middle.receiveMessage(nullptr, m);
    for (int f = 0; f < 400; ++f) {
      for (DangoHamuKuri* m : chain) m->control();
    }
    EXPECT_NE(middle.mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
    EXPECT_EQ(t.base->mLiveFlag & TLiveActor::LIVE_DEAD, 0u) << "the base below stays";
    EXPECT_NE(t.base->mAbove, &middle) << "the base forgets the member gone";
    for (std::size_t i = 2; i < chain.size(); ++i) {
      SCOPED_TRACE(i);
      const bool gone = (chain[i]->mLiveFlag & TLiveActor::LIVE_DEAD) != 0;
      EXPECT_TRUE(gone) << "a member above the gone one goes with it";
    }
  }
  // A top knocked off by water has no holder either, and walks on.
  ChestnutStage s({0.0f, 0.0f, 3000.0f});
  Tower t(s);
  const std::vector<DangoHamuKuri*> chain = t.chain();
  ASSERT_EQ(chain.size(), 4u);
  chain[3]->hitByWater(nullptr);
  ASSERT_EQ(chain[3]->mBelow, nullptr);
  for (int f = 0; f < 200; ++f) chain[3]->control();
  EXPECT_NE(nerveOf(*chain[3]), TMinorEnemyNerveDie::get());
  EXPECT_EQ(chain[3]->mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
}

TEST(DangoHamuKuri, TheMembersDieWithTheirBase) {
  ChestnutStage s({0.0f, 0.0f, 3000.0f});
  Tower t(s);
  const std::vector<DangoHamuKuri*> chain = t.chain();
  ASSERT_EQ(chain.size(), 4u);
  for (std::size_t i = 1; i < chain.size(); ++i) chain[i]->control();
  for (std::size_t i = 1; i < chain.size(); ++i) EXPECT_NE(nerveOf(*chain[i]), TMinorEnemyNerveDie::get()) << i;
  t.base->kill();
  ASSERT_EQ(nerveOf(*t.base), TMinorEnemyNerveDie::get());
  const std::uint32_t noItem = TGenericEnemy::regionalLiveFlag(0x40000);
  for (std::size_t i = 1; i < chain.size(); ++i) {
    SCOPED_TRACE(i);
    chain[i]->control();
    EXPECT_EQ(nerveOf(*chain[i]), TMinorEnemyNerveDie::get());
    EXPECT_NE(chain[i]->mLiveFlag & noItem, 0u) << "no random item";
  }
}

}  // namespace

namespace {

// The kinds' managers from their scene blocks: their own parameter blocks with the defaults when
// there is no file (the winged keys, the boss's member count), and the kind they make.
TEST(ChestnutKindManagers, LoadFromTheirBlocksWithTheirParameterBlocks) {
  struct Case {
    const char* type;
    bool (*makesItsKind)(TGenericEnemy*);
  } const cases[] = {
      {"HaneHamuKuriManager", [](TGenericEnemy* e) { return dynamic_cast<HaneHamuKuri*>(e) != nullptr; }},
      {"DoroHaneKuriManager", [](TGenericEnemy* e) { return dynamic_cast<DoroHaneKuri*>(e) != nullptr; }},
      {"DangoHamuKuriManager",
       [](TGenericEnemy* e) { return dynamic_cast<DangoHamuKuri*>(e) != nullptr && dynamic_cast<BossDangoHamuKuri*>(e) == nullptr; }},
      {"BossDangoHamuKuriManager", [](TGenericEnemy* e) { return dynamic_cast<BossDangoHamuKuri*>(e) != nullptr; }},
      {"DoroHamuKuriManager", [](TGenericEnemy* e) { return dynamic_cast<DoroHamuKuri*>(e) != nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    kvr::fixtures::EnemyManagerBlockSpec spec;
    spec.type = c.type;
    spec.name = "kinds";
    spec.capacity = 2;
    const std::vector<std::uint8_t> block = kvr::fixtures::enemy_manager_block(spec).build();
    ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    TNameRef::releaseTypeName(TNameRef::readBlockHeader(parent, sub));
    std::unique_ptr<TNameRef> made(makeLandedClass(c.type, "kinds"));
    auto* manager = dynamic_cast<HamuKuriManager*>(made.get());
    ASSERT_NE(manager, nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    manager->load(sub);
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(manager->getHamuParams(), nullptr);
    EXPECT_EQ(manager->getHamuParams()->mSLBoundNum.get(), 3) << "the chestnut's keys";
    EXPECT_EQ(manager->mCapacity, 2u);
    std::unique_ptr<TGenericEnemy> made2(manager->createEnemy());
    EXPECT_TRUE(c.makesItsKind(made2.get()));
    const std::string type = c.type;
    if (type == "HaneHamuKuriManager" || type == "DoroHaneKuriManager") {
      const auto* winged = static_cast<HaneHamuKuriParams*>(manager->getHamuParams());
      EXPECT_EQ(winged->mSLFlyBaseHeight.get(), 100.0f);
      EXPECT_EQ(winged->mSLFlyBaseAmplitude.get(), 50.0f);
      EXPECT_EQ(winged->mSLFlyBaseFrequency.get(), 100.0f);
      EXPECT_EQ(winged->mSLNormalJumpVy.get(), 8.0f);
      EXPECT_EQ(winged->mSLAttackJumpVy.get(), 4.0f);
    }
    if (type == "BossDangoHamuKuriManager") {
      EXPECT_EQ(static_cast<BossDangoHamuKuriParams*>(manager->getHamuParams())->mSLNumArray.get(), 3);
    }
    delete manager->mParams;
    manager->mParams = nullptr;
  }
}

}  // namespace
