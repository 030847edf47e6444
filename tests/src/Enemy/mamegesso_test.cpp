// The small squid over a synthetic stage (a floor and a water ledge) with the real player: picked
// up stunned and thrown into water it floats as a platform he can stand on for its recover time;
// the player with a body lifting it by his pad, carrying it at his hand, throwing it the way he
// runs into water and standing on it, letting it go when hurt, and never lifting a dead one; which
// attacks defeat it; a placed squid's return home; the rest staggered by index; the factory.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Enemy/MameGesso.h"
#include "Enemy/NameKuri.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "StandIn/StandInRegistry.h"
#include "System/NameRefGen.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "port/game_rand.h"
#include "Zstream/ZSPStream.h"
#include "tests/src/Enemy/family_stage.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"

namespace {

using family_test::alive;
using family_test::nerveOf;
using family_test::ranLast;
using family_test::passes;
using minor_test::kLedge;
using minor_test::MinorStage;

using SquidPool = family_test::FamilyPool<MameGessoManager, MameGessoParams, MameGesso>;

// 19 animations; the hops and the float's start and end short, the float itself a loop of 40.
const std::vector<std::int16_t> kSquidAnims = {20, 20, 10, 10, 10, 20, 20, 20, 10, 10,
                                               10, 40, 40, 10, 20, 20, 40, 20, 10};


struct SmallSquidStage {
  SmallSquidStage() : folder("squidtest", "default.bmd", kSquidAnims) {
    player = &s.stage.player({-2500.0f, 0.0f, -2500.0f});
    player->mGroundPoly = getNoGroundTriangle();
    port::game_srand(4242);
  }
  bool ok() const { return s.loaded && folder.ok(); }
  // One frame of the squid: the map's per-frame collision emptied first, as each game frame does.
  void frame(MameGesso& e) {
    if (TMapCollisionGrid* grid = TMapCollisionGrid::current()) grid->clearFrameLists();
    passes(e, 1);
  }
  MinorStage s;
  family_test::CharacterFolder folder;
  TRuvio* player = nullptr;
};

// The ground under (x, z) seen from `from` above: its height and triangle.
float groundAt(float x, float z, float from, const TCollisionTriangle** t) {
  return TMap::current()->checkGround(x, from, z, t);
}

// Stunned, taken by the player and let go over the water ledge, the squid flies up and lands on
// the water: there it floats as a platform through its recover time (1000 frames), the model
// sinking to 20 below the surface and rising again after; each frame the two triangles of the platform are the ground
// the player stands on above it, at the model's top; afterwards it rises, recovers and rests.
TEST(MameGessoPlatform, ThrownIntoWaterItFloats1000FramesAsAPlatform) {
  SmallSquidStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  SquidPool pool(st.folder.character(), MameGessoParams::kPath);
  MameGesso& e = pool.make({1200.0f, kLedge, 0.0f});
  ASSERT_EQ(pool.params().mSLObjectRecoverTime.get(), 1000);
  for (int f = 0; f < 5; ++f) st.frame(e);
  ASSERT_TRUE(e.isOnWater());
  // The carrier (a live actor: the small-enemy base's take needs one). Not stunned, the squid
  // cannot be taken.
  TLiveActor carrier("carrier");
  EXPECT_FALSE(e.receiveMessage(&carrier, 4));
  e.mFamilyFlag1 = 1;
  ASSERT_TRUE(e.receiveMessage(&carrier, 4));
  carrier.mHeldObj = &e;
  st.frame(e);
  EXPECT_EQ(nerveOf(e), MameGessoNerveHeld::get());
  carrier.mHeldObj = nullptr;
  ASSERT_TRUE(e.receiveMessage(&carrier, 7));
  EXPECT_EQ(nerveOf(e), MameGessoNerveThrown::get());
  st.frame(e);
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
  int floatFrames = 0;
  float lowest = 0.0f;
  bool stoodOn = true;
  int platformStart = -1;
  for (int f = 0; f < 2000; ++f) {
    st.frame(e);
    if (ranLast(e) != MameGessoNervePlatform::get()) {
      if (platformStart >= 0) break;
      continue;
    }
    if (platformStart < 0) platformStart = f;
    ++floatFrames;
    lowest = std::fmin(lowest, e.mSink);
    if (nerveOf(e) != nullptr) {
      ASSERT_FLOAT_EQ(e.mPosition.y, e.mBaseHeight - e.mFloatOffset) << "the actor held under the surface";
    }
    if (e.mSpine->getStep() > 1 && e.mSpine->getStep() <= 1000 && nerveOf(e) != nullptr) {
      // The platform follows the model as the last calculation left it: one frame's sink behind.
      const float top = e.platformCorners()[0].y;
      const float modelTop = e.mBaseHeight + e.mSink + MameGesso::kPlatformTop;
      const TCollisionTriangle* t = nullptr;
      const float h = groundAt(e.mPosition.x, e.mPosition.z, kLedge + 500.0f, &t);
      const TCollisionTriangle* tris = e.platformBody().triangles();
      const bool onPlatform = tris != nullptr && (t == &tris[0] || t == &tris[1]) && std::fabs(h - top) < 1e-3f &&
                              std::fabs(top - modelTop) <= 1.0f;
      if (!onPlatform) {
        stoodOn = false;
        ADD_FAILURE() << "step " << e.mSpine->getStep() << ": ground " << h << " expected the platform at " << top
                      << " (the model's top " << modelTop << ")";
        break;
      }
    }
  }
  ASSERT_GE(platformStart, 0) << "never floated";
  EXPECT_TRUE(stoodOn);
  EXPECT_EQ(lowest, MameGesso::kMaxSink);
  // After the recover time it rises while the float loop (40 frames) and the end (10) play out.
  EXPECT_GT(floatFrames, 1000) << "the recover time";
  EXPECT_LE(floatFrames, 1000 + 1 + 40 + 10);
  EXPECT_GT(e.mSink, MameGesso::kMaxSink) << "rising";
  EXPECT_EQ(e.mFloatOffset, 0.0f);
  EXPECT_EQ(e.mHitFlags & HitActor::kHitNoCheck, 0u) << "hit-testable again";
  EXPECT_EQ(ranLast(e), MameGessoNerveRest::get());
  EXPECT_TRUE(alive(e));
}

// ---- Carried by the player ----

// The carry ground: a floor at 0 for z -2000..-1700 and water (kind 256) at 0 beyond it, out to
// z 4000, all across x -3000..3000.
kvr::fixtures::ColFile carryTerrain() {
  kvr::fixtures::ColFile t;
  kvr::fixtures::col_add_floor(t, 0, -3000, -2000, 3000, -1700, 0.0f);
  kvr::fixtures::col_add_floor(t, minor_test::kWaterKind, -3000, -1700, 3000, 4000, 0.0f);
  return t;
}

// The player's pad bits (the jump button is also his pick-up button, the action his throw).
constexpr std::uint32_t kPadJump = 0x80, kPadAction = 0x100;
constexpr std::uint32_t kLift = 0x383, kThrow = 0x80000588;

// The real player with a body (the synthetic hero archive: his lift, throw and put-down rows play
// and his right hand is his carry point) and a pad, a stage director that keeps his talk partner,
// and a squid lying stunned in front of him on the floor.
struct CarryStage {
  CarryStage()
      : hero(kvr::fixtures::hero_archive(kvr::fixtures::hero_files())),
        director(makeDirector()),
        s(2, 2, carryTerrain()),
        folder("squidcarry", "default.bmd", kSquidAnims),
        pool(folder.character(), MameGessoParams::kPath) {
    ::testing::internal::CaptureStdout();
    // Made away from the squid: his ride creature waits where he was made, its body a floor.
    player = &s.stage.player({-2500.0f, 0.0f, -1900.0f});
    player->setPad(&pad);
    player->mStatus = TRuvio::kStatusWait;
    ::testing::internal::GetCapturedStdout();
    port::game_srand(77);
    squid = &pool.make({0.0f, 0.0f, -1830.0f});
  }
  ~CarryStage() { player->setPad(nullptr); }
  bool ok() const { return hero.ok() && s.loaded && folder.ok() && player->mModelSet != nullptr; }
  // One game frame: the frame's collision emptied, the squid, then the player (his hit list holding
  // the squid while `touching`), each with its movement and calculation passes; the pad's presses
  // last the one frame.
  void frame(std::uint32_t pressed = 0, bool touching = false) {
    if (TMapCollisionGrid* grid = TMapCollisionGrid::current()) grid->clearFrameLists();
    passes(*squid, 1);
    pad.mActionsStarted = pressed;
    player->mHitCount = 0;
    if (touching && player->mHitList != nullptr && player->mHitCapacity > 0) {
      player->mHitList[0] = squid;
      player->mHitCount = 1;
    }
    TGfxContext context;
    ::testing::internal::CaptureStdout();
    player->perform(0x3, context);
    ::testing::internal::GetCapturedStdout();
    pad.mActionsStarted = 0;
    player->mHitCount = 0;
  }
  // Sprayed where it stands, the squid tumbles and lies stunned.
  void stun() {
    squid->receiveMessage(MinorStage::drop(), 15);
    for (int f = 0; f < 60 && nerveOf(*squid) != MameGessoNerveStunned::get(); ++f) frame();
  }
  // Standing at `at` facing +z, waiting.
  void place(const Vec& at) {
    player->mPosition = player->mPrevPosition = player->mSafePosition = at;
    player->mFacing = player->mModelYaw = 0;
    player->mVelocity = {0.0f, 0.0f, 0.0f};
    player->mForwardSpeed = 0.0f;
    player->changeStatus(TRuvio::kStatusWait, 0, true);
  }
  // The pick-up press beside the stunned squid, then the lift until the squid is in his hands.
  bool lift() {
    place({0.0f, 0.0f, -1900.0f});
    frame();
    frame(kPadJump, true);
    if (player->mStatus != kLift) return false;
    for (int f = 0; f < 120 && player->mStatus == kLift; ++f) frame();
    return player->mHeldObj == squid && player->mStatus == TRuvio::kStatusWait;
  }
  const Vec hand() const {
    const float(*m)[4] = player->getRootMtx();
    return {m[0][3], m[1][3], m[2][3]};
  }

  // Made before the stage: a new director forgets the current map.
  static std::unique_ptr<TRuvDirector> makeDirector() {
    ::testing::internal::CaptureStdout();
    auto director = std::make_unique<TRuvDirector>();
    ::testing::internal::GetCapturedStdout();
    return director;
  }

  Mounted hero;
  std::unique_ptr<TRuvDirector> director;
  MinorStage s;
  family_test::CharacterFolder folder;
  SquidPool pool;
  TPlayerPad pad{0};
  TRuvio* player = nullptr;
  MameGesso* squid = nullptr;
};

// The pick-up press lifts the stunned squid (his talk start is the lift: status 0x383 with the
// squid as the partner); at the lift's frame it takes him as holder and both links name the other;
// carried, it rides at his right hand through his frames, his hold check keeping the link; running
// with it and pressing the action throws it: it leaves along his facing at half his forward speed,
// 50 up, lands in the water beyond the floor and floats there as a platform he stands on.
TEST(MameGessoCarry, LiftedCarriedAndThrownIntoWaterItFloatsAsHisPlatform) {
  CarryStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  // A low throw: a squid falling faster than its body is high passes through the floor unseen by
  // the walker's ground probe.
  st.pool.params().mSLThrownVY.set(12.0f);
  for (int f = 0; f < 3; ++f) st.frame();
  // Not stunned, the press does not lift it.
  st.frame(kPadJump, true);
  EXPECT_NE(st.player->mStatus, kLift) << "a hopping squid is not lifted";
  EXPECT_EQ(st.squid->holderActor(), nullptr);
  st.stun();
  ASSERT_EQ(nerveOf(*st.squid), MameGessoNerveStunned::get());
  ASSERT_TRUE(st.squid->isStunned());
  ASSERT_TRUE(st.lift()) << "status " << std::hex << st.player->mStatus;
  EXPECT_EQ(st.squid->holderActor(), static_cast<HitActor*>(st.player));
  EXPECT_EQ(st.squid->mHolder, nullptr) << "the player is no live actor";
  EXPECT_EQ(nerveOf(*st.squid), MameGessoNerveHeld::get());
  EXPECT_NE(st.squid->mHitFlags & HitActor::kHitNoCheck, 0u) << "carried, it is out of the hit test";
  // Carried at his hand, frame after frame, while he stands holding it.
  for (int f = 0; f < 10; ++f) {
    st.frame();
    ASSERT_EQ(st.player->mHeldObj, st.squid) << "frame " << f << ": his hold check keeps the link";
    const Vec h = st.hand();
    EXPECT_NEAR(st.squid->mPosition.x, h.x, 1e-3f) << "frame " << f;
    EXPECT_NEAR(st.squid->mPosition.y, h.y, 1e-3f) << "frame " << f;
    EXPECT_NEAR(st.squid->mPosition.z, h.z, 1e-3f) << "frame " << f;
  }
  EXPECT_GT(st.squid->mPosition.y, 10.0f) << "up in his hand, off the floor";
  // He runs up the floor (the stick straight ahead) and throws.
  st.pad.mStick[1] = -1.0f;
  for (int f = 0; f < 60 && st.player->mForwardSpeed < 12.0f; ++f) st.frame();
  ASSERT_GE(st.player->mForwardSpeed, 12.0f);
  ASSERT_LT(st.player->mPosition.z, -1700.0f) << "still on the floor";
  ASSERT_EQ(st.player->mHeldObj, st.squid);
  st.pad.mStick[1] = 0.0f;
  st.frame(kPadAction);
  ASSERT_EQ(st.player->mStatus, kThrow);
  for (int f = 0; f < 20 && nerveOf(*st.squid) != MameGessoNerveThrown::get(); ++f) st.frame();
  ASSERT_EQ(nerveOf(*st.squid), MameGessoNerveThrown::get());
  EXPECT_EQ(st.player->mHeldObj, nullptr);
  EXPECT_EQ(st.squid->holderActor(), nullptr);
  // The throw's first frame: his facing and forward speed as they are then.
  const float speed = st.player->mForwardSpeed;
  const float yaw = angle16ToDeg(st.player->mFacing);
  st.frame();
  const auto& params = *st.squid->mParamsCache;
  EXPECT_NEAR(st.squid->mVelocity.x, sinDegTable(yaw) * speed * params.mSLThrownRateXZ.get(), 1e-3f);
  EXPECT_NEAR(st.squid->mVelocity.z, cosDegTable(yaw) * speed * params.mSLThrownRateXZ.get(), 1e-3f);
  EXPECT_GT(st.squid->mVelocity.z, 5.0f) << "it flies the way he faces";
  EXPECT_NE(st.squid->mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
  bool floats = false;
  for (int f = 0; f < 400 && !floats; ++f) {
    st.frame();
    floats = ranLast(*st.squid) == MameGessoNervePlatform::get();
  }
  ASSERT_TRUE(floats) << "landed at z " << st.squid->mPosition.z;
  EXPECT_GT(st.squid->mPosition.z, -1700.0f) << "in the water beyond the floor";
  EXPECT_TRUE(st.squid->isOnWater());
  // The platform he can stand on: over the next frames the ground above the squid is one of its
  // two triangles, at the top the model gives it.
  for (int f = 0; f < 20; ++f) {
    st.frame();
    ASSERT_EQ(ranLast(*st.squid), MameGessoNervePlatform::get()) << "frame " << f;
    const TCollisionTriangle* t = nullptr;
    const float h = groundAt(st.squid->mPosition.x, st.squid->mPosition.z, 500.0f, &t);
    const TCollisionTriangle* tris = st.squid->platformBody().triangles();
    ASSERT_NE(tris, nullptr);
    EXPECT_TRUE(t == &tris[0] || t == &tris[1]) << "frame " << f << ": the ground there is the platform";
    EXPECT_NEAR(h, st.squid->platformCorners()[0].y, 1e-3f) << "frame " << f;
    EXPECT_GT(h, 50.0f) << "frame " << f << ": above the water";
  }
}

// Letting go: hurt while he carries it (the squid waking in his hands after its pick-up time
// touches him), pressing the action while standing (a put-down), or dropped by a hurt from
// elsewhere: the squid is let go and both links are empty; it is thrown from his hands.
TEST(MameGessoCarry, HurtOrPuttingItDownHeLetsItGoAndBothLinksAreCleared) {
  struct Case {
    const char* what;
    int how;  // 0 waits past the pick-up time, 1 the action standing, 2 a contact from another enemy
  } cases[] = {{"woken in his hands", 0}, {"put down", 1}, {"hurt by another enemy", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CarryStage st;
    ASSERT_TRUE(st.ok());
    for (int f = 0; f < 3; ++f) st.frame();
    st.stun();
    ASSERT_TRUE(st.lift());
    const std::int32_t health = st.player->mHealth;
    if (c.how == 0) {
      for (int f = 0; f < 200 && st.player->mHeldObj != nullptr; ++f) st.frame();
      EXPECT_LT(st.player->mHealth, health) << "it touched him";
    } else if (c.how == 1) {
      st.frame(kPadAction);
      for (int f = 0; f < 40 && st.player->mHeldObj != nullptr; ++f) st.frame();
    } else {
      TLiveActor other("other enemy");
      other.mActorKind = 0x10000004;
      other.mPosition = {50.0f, 0.0f, st.player->mPosition.z};
      EXPECT_TRUE(st.player->receiveMessage(&other, 14));
      st.frame();
      EXPECT_LT(st.player->mHealth, health);
    }
    EXPECT_EQ(st.player->mHeldObj, nullptr);
    EXPECT_EQ(st.squid->holderActor(), nullptr);
    EXPECT_EQ(st.squid->mHolder, nullptr);
    // Let go, nothing carries it on: it leaves his hand.
    const Vec atRelease = st.squid->mPosition;
    for (int f = 0; f < 5; ++f) st.frame();
    EXPECT_EQ(st.player->mHeldObj, nullptr) << "not picked up again by itself";
    EXPECT_EQ(st.squid->holderActor(), nullptr);
    EXPECT_TRUE(st.squid->mPosition.x != atRelease.x || st.squid->mPosition.y != atRelease.y ||
                st.squid->mPosition.z != atRelease.z || c.how == 0)
        << "it moves by itself";
  }
}

// A dead squid is never held: defeated while he carries it, his link is cut in the next frame and
// it names no holder; dead on the floor, the press does not lift it and the take is refused.
TEST(MameGessoCarry, ADeadSquidIsNeverHeld) {
  CarryStage st;
  ASSERT_TRUE(st.ok());
  for (int f = 0; f < 3; ++f) st.frame();
  st.stun();
  ASSERT_TRUE(st.lift());
  st.squid->receiveMessage(MinorStage::drop(), 13);
  ASSERT_FALSE(alive(*st.squid));
  st.frame();
  EXPECT_EQ(st.player->mHeldObj, nullptr) << "his link to a dead squid is cut";
  // Dead and stunned on the floor in front of him: nothing lifts it.
  st.squid->mPosition = {0.0f, 0.0f, -1830.0f};
  st.squid->mFamilyFlag1 = 1;
  st.place({0.0f, 0.0f, -1900.0f});
  for (int f = 0; f < 30; ++f) st.frame(f == 0 ? kPadJump : 0, f == 0);
  EXPECT_EQ(st.player->mHeldObj, nullptr);
  EXPECT_FALSE(st.squid->receiveMessage(st.player, 4)) << "the take is refused";
  EXPECT_FALSE(st.squid->hasTalkData());
}

// A swimming player meets the floating squid with a body 2.5 times larger, and no platform is
// there for him.
TEST(MameGessoPlatform, ASwimmingPlayerMeetsALargerBodyAndNoPlatform) {
  SmallSquidStage st;
  ASSERT_TRUE(st.ok());
  SquidPool pool(st.folder.character(), MameGessoParams::kPath);
  MameGesso& e = pool.make({1200.0f, kLedge, 0.0f});
  for (int f = 0; f < 5; ++f) st.frame(e);
  e.mSpine->setNerve(MameGessoNervePlatform::get());
  e.mSpine->mStep = 0;
  for (int f = 0; f < 3; ++f) st.frame(e);
  st.player->mStatus = TRuvio::kStatusInWater;
  const float damage = e.mDamageRadius;
  st.frame(e);
  const auto* params = e.getMinorParams();
  EXPECT_FLOAT_EQ(e.mDamageRadius, static_cast<float>(params->mSLDamageRadius.get()) * 2.5f);
  EXPECT_GT(e.mDamageRadius, damage);
  EXPECT_EQ(e.mHitFlags & HitActor::kHitNoCheck, 0u);
  const TCollisionTriangle* t = nullptr;
  const float h = groundAt(e.mPosition.x, e.mPosition.z, kLedge + 500.0f, &t);
  EXPECT_FLOAT_EQ(h, kLedge) << "the water, not the platform";
  st.player->mStatus = 0;
}

// Only a stomp (message 1) while it hops, or a quick death while it hops, defeats it; any other
// attack knocks it over (the hit reaction first) or, stunned, restarts the stun after a hit.
TEST(MameGessoAttacks, OnlyAStompWhileItHopsDefeatsIt) {
  struct Case {
    const char* what;
    const TNerveBase* nerve;
    std::uint32_t message;  // 99: kill with quick death
    const TNerveBase* next;
    const TNerveBase* after;
    bool defeated;
  } cases[] = {
      {"stomp while hopping", MameGessoNerveHop::get(), 1, TMinorEnemyNerveDie::get(), nullptr, true},
      {"punch while hopping", MameGessoNerveHop::get(), 0, MameGessoNerveHit::get(), MameGessoNerveKnocked::get(), false},
      {"stomp while resting", MameGessoNerveRest::get(), 1, MameGessoNerveHit::get(), MameGessoNerveKnocked::get(), false},
      {"stomp while stunned", MameGessoNerveStunned::get(), 1, MameGessoNerveHit::get(), MameGessoNerveStunned::get(), false},
      {"quick death while hopping", MameGessoNerveHop::get(), 99, TMinorEnemyNerveDie::get(), nullptr, true},
      {"quick death while resting", MameGessoNerveRest::get(), 99, MameGessoNerveHit::get(), MameGessoNerveKnocked::get(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmallSquidStage st;
    ASSERT_TRUE(st.ok());
    SquidPool pool(st.folder.character(), MameGessoParams::kPath);
    MameGesso& e = pool.make({0.0f, 0.0f, 0.0f});
    for (int f = 0; f < 3; ++f) st.frame(e);
    e.mSpine->clearStack();
    e.mSpine->setNerve(c.nerve);
    if (c.nerve == MameGessoNerveStunned::get()) e.mFamilyFlag1 = 1;
    if (c.message == 99) {
      e.mQuickDeath = 1;
      e.kill();
    } else {
      e.receiveMessage(st.player, c.message);
    }
    EXPECT_EQ(nerveOf(e), c.next);
    if (c.after != nullptr) {
      ASSERT_GE(e.mSpine->getStackCount(), 1);
      EXPECT_EQ(e.mSpine->mStack.mEntries[e.mSpine->getStackCount() - 1], c.after) << "resumes after the hit";
    }
    bool dead = false;
    for (int f = 0; f < 400 && !dead; ++f) {
      st.frame(e);
      dead = !alive(e);
    }
    EXPECT_EQ(dead, c.defeated);
    EXPECT_EQ(e.mLiveFlag & TLiveActor::LIVE_KILLED, 0u) << "never the base's kill";
  }
}

// Spraying a hopping squid on land tumbles it and stuns it; it lies mSLFreezeWait frames, gets up,
// and rests before hopping again.
TEST(MameGessoAttacks, SprayedOnLandItTumblesLiesStunnedAndRecovers) {
  SmallSquidStage st;
  ASSERT_TRUE(st.ok());
  SquidPool pool(st.folder.character(), MameGessoParams::kPath);
  pool.params().mSLFreezeWait.set(100);
  MameGesso& e = pool.make({0.0f, 0.0f, 0.0f});
  for (int f = 0; f < 3; ++f) st.frame(e);
  ASSERT_EQ(nerveOf(e), MameGessoNerveHop::get());
  ASSERT_TRUE(e.receiveMessage(MinorStage::drop(), 15));
  EXPECT_EQ(nerveOf(e), MameGessoNerveKnocked::get());
  std::vector<const TNerveBase*> seen;
  int stunnedFrames = 0;
  for (int f = 0; f < 600; ++f) {
    st.frame(e);
    const TNerveBase* n = ranLast(e);
    if (n == MameGessoNerveStunned::get()) ++stunnedFrames;
    if (seen.empty() || seen.back() != n) seen.push_back(n);
    if (n == MameGessoNerveHop::get()) break;
  }
  const std::vector<const TNerveBase*> expected = {MameGessoNerveKnocked::get(), MameGessoNerveStunned::get(),
                                                   MameGessoNerveRest::get(), MameGessoNerveHop::get()};
  EXPECT_EQ(seen, expected);
  EXPECT_GT(stunnedFrames, 100) << "at least mSLFreezeWait";
  EXPECT_LT(stunnedFrames, 100 + 60);
  EXPECT_TRUE(alive(e));
  EXPECT_FALSE(e.isStunned());
}

// Defeated, a squid placed by the scene comes back at home (20 above it) once the manager's
// movement passes have counted past mSLGenerateInterval from the random start its reset drew; a
// squid of the manager's pool never comes back.
TEST(MameGessoRespawn, PlacedSquidsComeBackAtHomeAfterTheirTime) {
  for (const bool placed : {true, false}) {
    SCOPED_TRACE(placed ? "placed" : "from the pool");
    SmallSquidStage st;
    ASSERT_TRUE(st.ok());
    SquidPool pool(st.folder.character(), MameGessoParams::kPath);
    const Vec home = {300.0f, 0.0f, -200.0f};
    MameGesso& e = pool.make(home);
    e.mScenePlaced = placed ? 1 : 0;
    const std::int32_t start = e.mRespawnCounter;
    EXPECT_GE(start, 0);
    EXPECT_LT(start, 300);
    e.receiveMessage(MinorStage::drop(), 13);
    ASSERT_FALSE(alive(e));
    TGfxContext context;
    int back = -1;
    for (int f = 1; f <= 400 && back < 0; ++f) {
      pool.manager.perform(0x1, context);
      if (alive(e)) back = f;
    }
    if (!placed) {
      EXPECT_EQ(back, -1);
      continue;
    }
    EXPECT_EQ(back, 300 - start + 1);
    // Reset there, then one movement pass of the hop's start.
    EXPECT_NEAR(e.mPosition.x, home.x, 3.0f);
    EXPECT_NEAR(e.mPosition.z, home.z, 3.0f);
    EXPECT_GT(e.mPosition.y, home.y + 15.0f) << "20 above it";
  }
}

// Squids of one manager rest 10 frames longer per index, so a group does not hop in step.
TEST(MameGessoRest, TenFramesLongerPerIndex) {
  SmallSquidStage st;
  ASSERT_TRUE(st.ok());
  SquidPool pool(st.folder.character(), MameGessoParams::kPath);
  std::vector<int> lengths;
  for (int i = 0; i < 3; ++i) {
    MameGesso& e = pool.make({static_cast<float>(i) * 400.0f - 400.0f, 0.0f, 0.0f});
    ASSERT_EQ(e.mManagerIndex, i);
    for (int f = 0; f < 3; ++f) st.frame(e);
    e.mSpine->clearStack();
    e.mSpine->setNerve(MameGessoNerveRest::get());
    e.mSpine->mStep = 0;
    int n = 0;
    while (ranLast(e) == MameGessoNerveRest::get() && nerveOf(e) != nullptr && n < 500) {
      st.frame(e);
      ++n;
    }
    lengths.push_back(n);
  }
  EXPECT_EQ(lengths[1] - lengths[0], 10);
  EXPECT_EQ(lengths[2] - lengths[1], 10);
  EXPECT_EQ(lengths[0], 50 + 2) << "steps 0..51 on the ground";
}

// The scene record is the generic enemy's, with no carried item after it: a placed squid is in play
// at once, 20 above the record's position, its home and respawn point; a record cut short is
// refused and the squid stays dead (and never respawns).
TEST(MameGessoRecord, APlacedSquidPlaysAtOnceAndComesBackThere) {
  struct Case {
    const char* what;
    std::size_t cut;
    bool refused;
  } cases[] = {{"whole", 0, false}, {"cut inside the rail name", 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmallSquidStage st;
    ASSERT_TRUE(st.ok());
    SquidPool pool(st.folder.character(), MameGessoParams::kPath);
    kvr::fixtures::EnemyBlockSpec spec;
    spec.type = "MameGesso";
    spec.name = "placed squid";
    spec.position = {120.0f, 0.0f, -80.0f};
    spec.manager = "nobody";
    spec.rail = "none";
    std::vector<std::uint8_t> block = kvr::fixtures::enemy_block(spec).build();
    ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    TNameRef::releaseTypeName(TNameRef::readBlockHeader(parent, sub));
    sub.setMemory(sub.mBuffer + sub.mPosition, sub.mLength - sub.mPosition - static_cast<std::int32_t>(c.cut));
    MameGesso e("unnamed");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    e.load(sub);
    ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.mRecordRefused, c.refused);
    EXPECT_EQ(alive(e), !c.refused);
    EXPECT_EQ(e.mScenePlaced, c.refused ? 0 : 1);
    if (c.refused) {
      EXPECT_NE(out.find("placed squid"), std::string::npos) << out;
      continue;
    }
    EXPECT_FLOAT_EQ(e.mHome.x, 120.0f);
    EXPECT_FLOAT_EQ(e.mHome.z, -80.0f);
    EXPECT_FLOAT_EQ(e.mPosition.y, 20.0f);
    EXPECT_EQ(e.mCarriedItemId, -1) << "no item read";
    EXPECT_EQ(nerveOf(e), MameGessoNerveHop::get());
  }
}

TEST(MameGessoFactory, TheRowsMakeTheRealClasses) {
  std::unique_ptr<TNameRef> manager(makeEnemyObject("MameGessoManager"));
  std::unique_ptr<TNameRef> squid(makeEnemyObject("MameGesso"));
  ASSERT_NE(dynamic_cast<MameGessoManager*>(manager.get()), nullptr);
  ASSERT_NE(dynamic_cast<MameGesso*>(squid.get()), nullptr);
  EXPECT_STREQ(manager->mName, MameGessoManager::kDefaultName);
  EXPECT_STREQ(squid->mName, MameGesso::kDefaultName);
  EXPECT_EQ(findStandIn("MameGesso"), nullptr);
  EXPECT_EQ(findStandIn("MameGessoManager"), nullptr);
}

}  // namespace
