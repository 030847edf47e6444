// The water strider over a synthetic stage of a shore (solid floor at 0 for x < -1000) and a
// stretch of water (kind 256 at 0 beyond), its platform a 200-wide box 100 high in the stage's
// "/scene/amenbo/col" folder, with the real player: the glide of a stroke, the attack stroke's
// wind-up and push, the headings (home, the player in the water, at random), the flip that only a
// strong drop gives and its platform, stomps, death out of water, sizes, trace and factory rows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Enemy/Amenbo.h"
#include "Map/Map.h"
#include "Player/Ruvio.h"
#include "StandIn/CategoryStandIn.h"
#include "System/NameRefGen.h"
#include "System/RenderMode.h"
#include "Strategic/screenfx/Mirror.h"
#include "port/game_rand.h"
#include "tests/src/Enemy/enemy_params.h"
#include "tests/src/Enemy/family_stage.h"
#include "tests/src/Enemy/minor_enemy_stage.h"
#include "System/ParamBlock.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tests/src/Enemy/recording_player.h"
#include "tests/src/Enemy/trace_order.h"

namespace {

namespace fx = kvr::fixtures;

// Both floors of the test terrain take this edge, so they meet without a gap: a strider put at x =
// 1000 is 2000 units out over the water, one at x = -2000 is 1000 units inland.
constexpr float kAmenboTestShore = -1000.0f;
// The height of the box's top in its own space. Tests add it to the strider's y to get the ground
// that a flipped strider offers.
constexpr float kAmenboTestPlatformTop = 100.0f;
// Where a strider floating on the water stands: the ground 1 above the surface, its head below.
constexpr float kAmenboTestFloat = 1.0f - Amenbo::kHeadHeight;

// Both floors lie at height 0, so the kind is all that tells shore from water, and a result that
// differs between them cannot come from the height.
fx::ColFile amenboTestTerrain() {
  fx::ColFile t;
  fx::col_add_floor(t, 0, -3000, -3000, kAmenboTestShore, 3000, 0.0f);
  fx::col_add_floor(t, minor_test::kWaterKind, kAmenboTestShore, -3000, 3000, 3000, 0.0f);
  return t;
}

// Handed to the stage as its hook for extra archive files. The box is only its top face, a floor
// from -100 to 100 in x and z: enough for ground checks, while walls are not part of these tests.
void amenboTestFiles(kvr::fixtures::ArchiveBuilder& builder, std::size_t) {
  kvr::fixtures::ColFile box;
  kvr::fixtures::col_add_floor(box, 0, -100, -100, 100, 100, kAmenboTestPlatformTop);
  const std::size_t amenbo = builder.addDirectory(0, "amenbo");
  const std::size_t col = builder.addDirectory(amenbo, "col");
  builder.addFile(col, "amenbo.col", kvr::fixtures::col_file(box));
}

// A manager filled by hand instead of from a scene block. It owns the striders it makes, and holds
// parameters that have passed through the same fixSizes the sizes test checks.
class AmenboTestManager : public AmenboManager {
public:
  AmenboTestManager() {
    auto* params = new AmenboParams();
    AmenboManager::fixSizes(*params);
    mParams = params;
    mCapacity = 4;
    mActors = new TLiveActor*[4]{};
  }
  // The striders are destroyed in this body, before the base class's destructor runs. Each one's
  // link to the manager is cut first, so that none reaches back into a manager that is being taken
  // down.
  ~AmenboTestManager() override {
    for (auto& a : mStriders) a->mManager = nullptr;
    mCount = 0;
    mStriders.clear();
  }
  // Places a strider and initialises it under this manager. The returned reference stays good when
  // more are made, because the vector holds pointers and only those move when it grows.
  Amenbo& make(const Vec& at) {
    mStriders.push_back(std::make_unique<Amenbo>());
    Amenbo& a = *mStriders.back();
    // Set before init, so that init already finds the strider where the test wants it.
    a.mPosition = at;
    ::testing::internal::CaptureStderr();
    a.init(this);
    ::testing::internal::GetCapturedStderr();
    return a;
  }
  std::vector<std::unique_ptr<Amenbo>> mStriders;
};

// The stage, a manager and the real player together. Members are destroyed in reverse order, so
// the striders go while the stage and its map still exist; keep `s` declared ahead of `striders`.
struct AmenboStage {
  // The default spot is on the shore, 3500 units in x from a strider at x = 1000. With the flags
  // cleared as well, the player draws no attack unless a test moves him or sets kFlagInWater.
  explicit AmenboStage(const Vec& playerAt = {-2500.0f, 0.0f, 2500.0f})
      : s(2, 2, amenboTestTerrain(), {}, &amenboTestFiles) {
    player = &s.stage.player(playerAt);
    player->mFlags = 0;
    player->mGroundPoly = getNoGroundTriangle();
  }
  bool ok() const { return s.loaded; }
  Amenbo& strider(const Vec& at) { return striders.make(at); }
  // Only the control pass is asked for, so one call is one step of the strider's logic. The player
  // does not move here; a test that needs him moving calls his control itself.
  void frame(Amenbo& a) {
    TGfxContext* none = nullptr;
    a.perform(kZSGPassControl, *none);
  }
  // Sends message 15 with drop 0 as the sender. Despite the name, `flags` decides whether the drop
  // is a strong one, and it is written after setDrop so that it is what the strider reads.
  void strongHit(Amenbo& a, std::uint16_t flags) {
    s.setDrop(1, 0);
    s.water->mFlags[0] = flags;
    a.receiveMessage(minor_test::MinorStage::drop(), 15);
    // Cleared so that the next drop is not held back by this one. mHitLock is left alone, which
    // leaves it as the lock that the 45-frame test measures.
    a.mWaterHitTimer = 0;
  }
  // Looks down from y = 1000, above anything in these tests, so the highest surface answers: the
  // platform's top where there is one, otherwise the terrain's 0.
  float groundAt(float x, float z) const {
    const TCollisionTriangle* t = nullptr;
    return TMap::current()->checkGround(x, 1000.0f, z, &t);
  }
  minor_test::MinorStage s;
  AmenboTestManager striders;
  TRuvio* player = nullptr;
};

const TNerveBase* amenboNerve(const Amenbo& a) { return a.getSpine()->getLatestNerve(); }
bool ranLastStroke(const Amenbo& a) { return amenboNerve(a) == AmenboNerveStroke::get(); }

// Frames until the strider leaves `nerve` (counted from its current frame), at most `limit`.
int amenboFramesIn(AmenboStage& st, Amenbo& a, const TNerveBase* nerve, int limit) {
  int n = 0;
  while (n < limit && amenboNerve(a) == nerve) {
    st.frame(a);
    // A frame counts while either the nerve just run or the one set for the next frame is still
    // `nerve`. The frame that leaves it in both senses is not counted and ends the loop, so every
    // turn either counts or finishes. A result equal to `limit` means the nerve may still be
    // running.
    if (a.getSpine()->getCurrentNerve() == nerve || amenboNerve(a) == nerve) ++n;
  }
  return n;
}

// The glide's frame count in the strider's own sums: push, then the friction until below 1.
int amenboExpectedGlide(float speed) {
  // Friction comes before the test, so the result is the first frame on which the slowed speed is
  // below 1. From 10 that is frame 460, since ln 10 / -ln 0.995 is about 459.4; from 15 it is
  // frame 541. A result of -1 means the speed never got there.
  float v = speed;
  for (int n = 1; n < 100000; ++n) {
    v = v * 0.995f;
    if (1.0f > v * v) return n;
  }
  return -1;
}

float amenboYawDeg(const Quaternion& q) {
  // Turns the forward axis +z and reads its heading in the xz plane: +z gives 0 and +x gives 90.
  // The result lies between -180 and 180, so callers must wrap differences themselves.
  const Vec z = quatRotate(q, {0.0f, 0.0f, 1.0f});
  return std::atan2(z.x, z.z) * 180.0f / 3.1415927f;
}

TEST(Amenbo, AStrokeOfTenGlidesAbout460FramesOnTheWater) {
  AmenboStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  // Starts far back in z because the glide covers about 1790 units: it ends near z = -210, well
  // before the water stops at 3000.
  Amenbo& a = st.strider({1000.0f, kAmenboTestFloat, -2000.0f});
  const int expected = amenboExpectedGlide(10.0f);
  // Pins the helper's own sum to a window around 460, so that the comparison below is not merely
  // the helper agreeing with itself.
  EXPECT_GE(expected, 458);
  EXPECT_LE(expected, 462);
  // This one frame both pushes and glides: the speed has already had friction once. That is why
  // the count below starts from 1.
  st.frame(a);
  EXPECT_NEAR(a.mVelocity.z, 10.0f * 0.995f, 1e-4f) << "pushed at 10 along +z";
  const int glide = 1 + amenboFramesIn(st, a, AmenboNerveGlide::get(), 2000);
  EXPECT_EQ(glide, expected);
  EXPECT_NEAR(a.mPosition.y, kAmenboTestFloat, 1e-3f) << "it rides the surface";
  EXPECT_GT(a.mPosition.z, -2000.0f + 1500.0f);
  EXPECT_EQ(a.mOutOfWater, 0);
  EXPECT_EQ(amenboNerve(a), AmenboNerveTurn::get());
}

TEST(Amenbo, TurnsHomeOutsideItsTerritoryToAPlayerInTheWaterElseAtRandom) {
  struct Case {
    const char* what;
    Vec home;
    Vec playerAt;
    std::uint32_t playerFlags;
    float yaw;  // expected heading in degrees; NAN for the random turn
    std::uint8_t attack;
  };
  // The player in the first row is in the water and only 500 away, yet the expected heading is
  // home, so home takes precedence. Each of the last three rows spoils one condition of the
  // second: the water flag, the distance (1100 instead of 500) or the height.
  const Case cases[] = {
      {"home beyond 5000", {1000.0f, kAmenboTestFloat, -5500.0f}, {1500.0f, 0.0f, 0.0f}, TRuvio::kFlagInWater, 180.0f, 0},
      {"player in the water", {1000.0f, kAmenboTestFloat, 0.0f}, {1500.0f, -40.0f, 0.0f}, TRuvio::kFlagInWater, 90.0f, 1},
      {"player on the shore", {1000.0f, kAmenboTestFloat, 0.0f}, {1500.0f, -40.0f, 0.0f}, 0, NAN, 0},
      {"player too far", {1000.0f, kAmenboTestFloat, 0.0f}, {2100.0f, -40.0f, 0.0f}, TRuvio::kFlagInWater, NAN, 0},
      {"player too high", {1000.0f, kAmenboTestFloat, 0.0f}, {1500.0f, 200.0f, 0.0f}, TRuvio::kFlagInWater, NAN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::uint32_t seed : {3u, 99u, 2024u}) {
      // Seeded before the stage is built, so that each run is repeatable. Three seeds are tried
      // because one random turn could fall inside the range by luck.
      port::game_srand(seed);
      AmenboStage st(c.playerAt);
      ASSERT_TRUE(st.ok());
      st.player->mFlags = c.playerFlags;
      Amenbo& a = st.strider({1000.0f, kAmenboTestFloat, 0.0f});
      // Replaces whatever home init gave it. Only the distance between home and strider matters,
      // so home may lie outside the terrain, as z = -5500 does.
      a.mHome = c.home;
      a.getSpine()->initNerve(AmenboNerveTurn::get());
      st.frame(a);
      EXPECT_EQ(a.mAttackMode, c.attack);
      if (std::isnan(c.yaw)) {
        // The two yaws each lie between -180 and 180, so their difference may be negative. A turn
        // from 100 to -100 reads as -200 and wraps to 160, inside the expected 90 to 270.
        float turn = amenboYawDeg(a.mTurnTo) - amenboYawDeg(a.mTurnFrom);
        while (turn < 0.0f) turn += 360.0f;
        EXPECT_GT(turn, 89.9f);
        EXPECT_LE(turn, 270.1f);
      } else {
        float d = std::fabs(amenboYawDeg(a.mTurnTo) - c.yaw);
        // Takes the shorter way round. Heading 180 may also be measured as -180, which gives a
        // difference of 360 and becomes 0 here.
        if (d > 180.0f) d = 360.0f - d;
        EXPECT_LT(d, 0.01f) << amenboYawDeg(a.mTurnTo);
      }
    }
  }
}

TEST(Amenbo, AnAttackStrokeWindsUpFor90FramesThenPushesAt15) {
  AmenboStage st({1000.0f, -40.0f, 800.0f});
  ASSERT_TRUE(st.ok());
  st.player->mFlags = TRuvio::kFlagInWater;
  Amenbo& a = st.strider({1000.0f, kAmenboTestFloat, 0.0f});
  a.getSpine()->initNerve(AmenboNerveTurn::get());
  st.frame(a);
  ASSERT_EQ(a.mAttackMode, 1);
  EXPECT_EQ(a.mSearchPause, 240);
  // Turn and stroke come before the wind-up. The loop stops once a wind-up frame has run, which is
  // why the count that follows is 91 and not 92.
  for (int i = 0; i < 5 && amenboNerve(a) != AmenboNervePreAttack::get(); ++i) st.frame(a);
  ASSERT_EQ(amenboNerve(a), AmenboNervePreAttack::get());
  // Steps 0..91: the 92nd frame is past the 90-frame wind-up.
  const int windUp = amenboFramesIn(st, a, AmenboNervePreAttack::get(), 500);
  EXPECT_EQ(windUp, 91) << "with its first frame, steps 0..91: past the 90-frame wind-up";
  ASSERT_EQ(a.getSpine()->getCurrentNerve(), AmenboNerveGlide::get());
  // The push and the first friction fall in the same frame, so 15 is already 14.925. The length is
  // taken over x and z because the stroke is aimed at the player, not along a fixed axis.
  EXPECT_NEAR(std::hypot(a.mVelocity.x, a.mVelocity.z), 15.0f * 0.995f, 1e-3f);
  EXPECT_GT(a.mVelocity.z, 14.0f) << "toward the player";
  // Its first glide frame has run.
  EXPECT_EQ(amenboExpectedGlide(15.0f), 1 + amenboFramesIn(st, a, AmenboNerveGlide::get(), 2000));
}

TEST(Amenbo, OnlyAStrongDropFlipsItAndAFlipLocksFlipsFor45Frames) {
  struct Case {
    std::uint16_t flags;
    bool flips;
  };
  // Bit 0x40 alone decides. 0x41 shows that another bit does not spoil it, and 0xBF, which is the
  // low byte with only that bit clear, shows that no other bit there can stand in for it.
  for (const Case c : {Case{0x0, false}, Case{0x1, false}, Case{0x40, true}, Case{0x41, true}, Case{0xBF, false}}) {
    SCOPED_TRACE(c.flags);
    AmenboStage st;
    ASSERT_TRUE(st.ok());
    Amenbo& a = st.strider({1000.0f, kAmenboTestFloat, 0.0f});
    st.frame(a);
    st.strongHit(a, c.flags);
    EXPECT_EQ(a.getSpine()->getCurrentNerve() == AmenboNerveFlipped::get(), c.flips);
    EXPECT_EQ(a.mHitLock, c.flips ? 45 : 0);
  }
  AmenboStage st;
  ASSERT_TRUE(st.ok());
  Amenbo& a = st.strider({1000.0f, kAmenboTestFloat, 0.0f});
  st.strongHit(a, 0x40);
  // The lock starts at 45 and loses one a frame, so after 44 frames one is left and the next drop
  // must still be refused.
  for (int i = 0; i < 44; ++i) st.frame(a);
  // No frame runs between this reading and the drop, so an ignored drop leaves the step as it was,
  // while an accepted one would start the nerve again at 0.
  const std::int32_t step = a.getSpine()->getStep();
  st.strongHit(a, 0x40);
  EXPECT_EQ(a.getSpine()->getStep(), step) << "locked: the flip runs on";
  st.frame(a);
  st.strongHit(a, 0x40);
  EXPECT_EQ(a.getSpine()->getStep(), 0) << "after 45 frames a strong drop flips it again";
}

TEST(Amenbo, FlippedItIsAPlatformThatHurtsNobodyThenRightsItselfAfter600Frames) {
  AmenboStage st({1000.0f, 0.0f, 3000.0f});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Amenbo& a = st.strider({1000.0f, kAmenboTestFloat, 0.0f});
  ASSERT_NE(a.mPlatform, nullptr);
  st.frame(a);
  // Taken before the flip, so that the height found afterwards can only come from the platform.
  EXPECT_FLOAT_EQ(st.groundAt(1000.0f, 0.0f), 0.0f) << "no platform upright";
  st.strongHit(a, 0x40);
  st.frame(a);
  st.frame(a);
  EXPECT_TRUE(a.isFlipped());
  EXPECT_TRUE(a.isCarriedLoad(nullptr));
  EXPECT_FLOAT_EQ(st.groundAt(1000.0f, 0.0f), kAmenboTestFloat + kAmenboTestPlatformTop);
  EXPECT_EQ(a.mDamageRadius, 215.0f);
  EXPECT_EQ(a.mDamageHeight, 120.0f);
  // Moved (by a push), the platform follows it.
  a.mPosition.x = 1500.0f;
  st.frame(a);
  EXPECT_FLOAT_EQ(st.groundAt(1500.0f, 0.0f), kAmenboTestFloat + kAmenboTestPlatformTop);
  EXPECT_FLOAT_EQ(st.groundAt(1000.0f, 0.0f), 0.0f);
  // Touching it hurts nobody while flipped.
  RecordingPlayer recorder;
  recorder.mPosition = st.player->mPosition;
  // Puts the recorder in the real player's place, so that damage sent to the player is logged as
  // messages. The globals derived from the player are refreshed to match.
  gPlayerCurrent = gPlayer = &recorder;
  refreshPlayerGlobals();
  a.addHit(&recorder);
  st.frame(a);
  // Drops the touch added by hand, so that later frames do not handle it again.
  a.mHitCount = 0;
  EXPECT_TRUE(recorder.mMessages.empty());
  // Four frames have run since the drop: two before the platform was checked, one after the move
  // and one with the touch.
  int frames = 4;
  while (frames < 2000 && amenboNerve(a) == AmenboNerveFlipped::get()) {
    st.frame(a);
    ++frames;
  }
  EXPECT_GT(frames, 600);
  EXPECT_LT(frames, 610);
  EXPECT_EQ(amenboNerve(a), AmenboNerveTurn::get());
  st.frame(a);
  EXPECT_FALSE(a.isFlipped());
  EXPECT_FLOAT_EQ(st.groundAt(1500.0f, 0.0f), 0.0f) << "the platform went";
  EXPECT_EQ(a.mDamageRadius, 100.0f);
  EXPECT_EQ(a.mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u);
  // Upright again, a touch hurts.
  a.addHit(&recorder);
  st.frame(a);
  a.mHitCount = 0;
  // The same touch that sent nothing while flipped now sends exactly one message, 14, so the
  // silence before was due to the flip and not to the recorder.
  EXPECT_EQ(recorder.mMessages, std::vector<std::uint32_t>{14u});
  // The recorder is a local, so the globals must let go of it before it is destroyed at the end of
  // the test.
  clearPlayerGlobals();
}

// Calls checkSplashAttack directly, as the dive. The player's in-water flag stays clear
// throughout, so the charge does not depend on it.
TEST(Amenbo, ADiveInsideItsTerritoryMakesItTurnAndRowAtOnceUnlessPausedFlippedOrFar) {
  struct Case {
    const char* what;
    Vec homeOffset;
    std::int32_t searchPause;
    bool flipped;
    bool charges;
  };
  const Case cases[] = {
      {"inside, not paused", {0.0f, 0.0f, 0.0f}, 0, false, true},
      {"turned to him less than 240 frames ago", {0.0f, 0.0f, 0.0f}, 1, false, false},
      {"beyond its territory", {0.0f, 0.0f, 5001.0f}, 0, false, false},
      {"flipped", {0.0f, 0.0f, 0.0f}, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AmenboStage st({1800.0f, -40.0f, 0.0f});
    ASSERT_TRUE(st.ok());
    Amenbo& a = st.strider({1000.0f, kAmenboTestFloat, 0.0f});
    st.frame(a);
    if (c.flipped) {
      st.strongHit(a, 0x40);
      st.frame(a);
    }
    // Measured from where the strider is now, as its first frame has already moved it. An offset
    // of 5001 is then just past the 5000 limit.
    a.mHome = vec3Add(a.mPosition, c.homeOffset);
    a.mSearchPause = c.searchPause;
    const TNerveBase* before = a.getSpine()->getCurrentNerve();
    a.checkSplashAttack();
    if (c.charges) {
      EXPECT_EQ(a.getSpine()->getCurrentNerve(), AmenboNerveStroke::get());
      EXPECT_EQ(a.getSpine()->getStep(), 0);
      EXPECT_EQ(a.mAttackMode, 1);
      EXPECT_EQ(a.mSearchPause, 240);
      // The glide it was in is cut off: both speeds are 0 until the stroke pushes it again.
      EXPECT_EQ(a.mVelocity.x, 0.0f);
      EXPECT_EQ(a.mVelocity.z, 0.0f);
      const float toPlayer = std::atan2(1800.0f - a.mPosition.x, 0.0f - a.mPosition.z) * 180.0f / 3.1415927f;
      EXPECT_NEAR(amenboYawDeg(a.mTurnTo), toPlayer, 0.01f) << "toward the player";
    } else {
      EXPECT_EQ(a.getSpine()->getCurrentNerve(), before);
      EXPECT_EQ(a.mSearchPause, c.searchPause);
    }
  }
}

TEST(Amenbo, TheRealPlayerStandsOnAFlippedStriderUntilItRightsItself) {
  AmenboStage st({-2500.0f, 0.0f, 2500.0f});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Amenbo& a = st.strider({1000.0f, kAmenboTestFloat, 0.0f});
  st.frame(a);
  st.strongHit(a, 0x40);
  st.frame(a);
  st.frame(a);
  ASSERT_TRUE(a.isFlipped());
  const float top = kAmenboTestFloat + kAmenboTestPlatformTop;
  TRuvio& hero = *st.player;
  // Off the centre by 30 and 20, well inside the 200-wide box. The previous position is set too,
  // so that the jump from the shore does not count as movement in his first frame.
  hero.mPosition = hero.mPrevPosition = {1030.0f, top, 20.0f};
  hero.mStatus = TRuvio::kStatusWait;
  float h = 0.0f;
  const TCollisionTriangle* t = nullptr;
  // Looks from 25 above the top, so that the platform is found beneath him and not missed for
  // starting level with it. Height and triangle are then stored as his ground, as the fixture had
  // left him with none.
  hero.checkGroundAt(1030.0f, top + 25.0f, 20.0f, &h, &t);
  hero.mGroundHeight = h;
  hero.mGroundPoly = t;
  refreshPlayerGlobals();
  for (int i = 0; i < 120; ++i) {
    // The strider goes first, so that its platform is in place for this frame before the player
    // looks for ground.
    st.frame(a);
    hero.control();
    ASSERT_NEAR(hero.mPosition.y, top, 1.0f) << "frame " << i;
  }
  EXPECT_NEAR(hero.mGroundHeight, top, 0.01f) << "on the platform, above the water";
  while (amenboNerve(a) == AmenboNerveFlipped::get()) {
    st.frame(a);
    hero.control();
  }
  // Righted, its platform goes and he drops toward the water.
  for (int i = 0; i < 60; ++i) {
    st.frame(a);
    hero.control();
  }
  EXPECT_LT(hero.mPosition.y, top - 20.0f);
}

TEST(Amenbo, StompsDoNothing) {
  // The sender is null, so the answer can rest on the message alone. It must be false, and the
  // glide must run on as if nothing had come.
  for (std::uint32_t message : {0u, 1u}) {
    AmenboStage st;
    ASSERT_TRUE(st.ok());
    Amenbo& a = st.strider({1000.0f, kAmenboTestFloat, 0.0f});
    st.frame(a);
    EXPECT_FALSE(a.receiveMessage(nullptr, message));
    st.frame(a);
    EXPECT_EQ(amenboNerve(a), AmenboNerveGlide::get());
    EXPECT_FALSE(a.mLiveFlag & TLiveActor::LIVE_DEAD);
  }
}

TEST(Amenbo, SixHundredFramesOutOfWaterKillItWithoutReward) {
  struct Case {
    const char* what;
    float x;
    bool dies;
  };
  // Height and nerves are the same in both rows and only x differs, so the ground's kind is what
  // decides. The loop runs to 700, which leaves 100 frames for a death that comes late; -1 means
  // it lived.
  for (const Case& c : {Case{"on the shore", -2000.0f, true}, Case{"on the water", 1000.0f, false}}) {
    SCOPED_TRACE(c.what);
    AmenboStage st;
    ASSERT_TRUE(st.ok());
    Amenbo& a = st.strider({c.x, 1.0f - Amenbo::kHeadHeight, 0.0f});
    a.getSpine()->initNerve(AmenboNerveFlipped::get());
    a.getSpine()->initNerve(AmenboNerveTurn::get());
    int dieAt = -1;
    for (int i = 1; i <= 700 && dieAt < 0; ++i) {
      st.frame(a);
      if (a.getSpine()->getCurrentNerve() == TMinorEnemyNerveDie::get()) dieAt = i;
    }
    EXPECT_EQ(dieAt, c.dies ? 600 : -1);
  }
}

TEST(Amenbo, AStrongDropOnADyingStriderLeavesItDying) {
  AmenboStage st;
  ASSERT_TRUE(st.ok());
  Amenbo& a = st.strider({1000.0f, kAmenboTestFloat, 0.0f});
  st.frame(a);
  a.kill();
  ASSERT_EQ(a.getSpine()->getCurrentNerve(), TMinorEnemyNerveDie::get());
  st.strongHit(a, 0x40);
  EXPECT_EQ(a.getSpine()->getCurrentNerve(), TMinorEnemyNerveDie::get()) << "not flipped back into play";
  // A refused flip must not start the lock either.
  EXPECT_EQ(a.mHitLock, 0);
}

TEST(Amenbo, HitSizesAndWallRadiusStayWhateverTheBlockSays) {
  // Each value differs from the others and from the fixed sizes, so a size that fixSizes skipped
  // or swapped would show. The second half checks that the sizes reach a strider in play.
  AmenboParams params;
  params.mSLAttackRadius.set(1);
  params.mSLAttackHeight.set(2);
  params.mSLDamageRadius.set(3);
  params.mSLDamageHeight.set(4);
  params.mSLWallRadius.set(5.0f);
  AmenboManager::fixSizes(params);
  EXPECT_EQ(params.mSLAttackRadius.get(), 60);
  EXPECT_EQ(params.mSLAttackHeight.get(), 120);
  EXPECT_EQ(params.mSLDamageRadius.get(), 100);
  EXPECT_EQ(params.mSLDamageHeight.get(), 150);
  EXPECT_EQ(params.mSLWallRadius.get(), 150.0f);
  AmenboStage st;
  ASSERT_TRUE(st.ok());
  Amenbo& a = st.strider({1000.0f, kAmenboTestFloat, 0.0f});
  st.frame(a);
  EXPECT_EQ(a.mAttackRadius, 60.0f);
  EXPECT_EQ(a.mAttackHeight, 120.0f);
  EXPECT_EQ(a.mDamageRadius, 100.0f);
  EXPECT_EQ(a.mDamageHeight, 150.0f);
  EXPECT_EQ(a.mWallRadius, 150.0f);
  EXPECT_EQ(a.mActorKind, Amenbo::kKind);
}

TEST(Amenbo, TraceLogsItsStrokesAndTheFlip) {
  port::game_srand(5);
  AmenboStage st;
  ASSERT_TRUE(st.ok());
  Amenbo& a = st.strider({1000.0f, kAmenboTestFloat, -2000.0f});
  ::setenv("KVR_PORT_TRACE", "enemy8", 1);
  ::testing::internal::CaptureStdout();
  // The first glide lasts 460 frames, so 470 leave room for the random turn and the next stroke,
  // and the drop then lands during the second glide.
  for (int i = 0; i < 470; ++i) st.frame(a);
  st.strongHit(a, 0x40);
  st.frame(a);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("KVR_PORT_TRACE");
  // アメンボくん in hex.
  const std::string name = "834183818393837b82ad82f1";
  const std::string order[] = {"nerve " + name + " glide", "nerve " + name + " turn", "turn-random " + name,
                               "nerve " + name + " stroke", "nerve " + name + " glide", "flip " + name,
                               "nerve " + name + " flipped"};
  enemy_trace::ExpectInOrder(out, order);
}

TEST(AmenboManager, SizesAre60_120_100_150WhateverTheFileAndAPlacedOneIsInPlay) {
  const auto s32 = fx::s32_param;
  struct Case {
    const char* what;
    std::optional<std::vector<std::uint8_t>> prm;
  } cases[] = {
      {"no file (the defaults)", std::nullopt},
      {"a file of other sizes",
       fx::param_file({s32("mSLAttackRadius", 11), s32("mSLAttackHeight", 22), s32("mSLDamageRadius", 33),
                       s32("mSLDamageHeight", 44), fx::f32_param("mSLWallRadius", 999.0f), fx::f32_param("mSpeed", 7.5f)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Mounted before the stage is built, because the manager reads its parameter file while the
    // scene loads.
    const std::unique_ptr<Mounted> files = enemy_params::MountEnemyParams("amenbo.prm", c.prm);
    fx::EnemyManagerBlockSpec manager;
    manager.type = "AmenboManager";
    manager.name = "amenbo manager";
    manager.capacity = 4;
    fx::EnemyBlockSpec placed;
    placed.type = "Amenbo";
    placed.name = "amenbo one";
    placed.position = {1000.0f, kAmenboTestFloat, 0.0f};
    placed.manager = "amenbo manager";
    placed.carriedItem = fx::kCarriesNothing;
    minor_test::MinorStage st(2, 2, amenboTestTerrain(), {}, &amenboTestFiles,
                              {{fx::enemy_manager_block(manager), fx::enemy_block(placed)}, {}});
    TParamBlock::unbindArchives();
    ASSERT_TRUE(st.loaded) << st.stage.mReport;
    auto* made = st.stage.find<AmenboManager>("amenbo manager");
    auto* e = st.stage.find<Amenbo>("amenbo one");
    ASSERT_NE(made, nullptr) << st.stage.mReport;
    ASSERT_NE(e, nullptr) << st.stage.mReport;
    const auto* p = static_cast<const AmenboParams*>(made->mParams);
    ASSERT_NE(p, nullptr);
    // Speed is the witness: 7.5 from the file against the default 10. Without it, unchanged sizes
    // could simply mean that the file was never found.
    EXPECT_EQ(p->mSpeed.get(), c.prm.has_value() ? 7.5f : 10.0f) << "the file was read";
    EXPECT_EQ(p->mSLAttackRadius.get(), 60);
    EXPECT_EQ(p->mSLAttackHeight.get(), 120);
    EXPECT_EQ(p->mSLDamageRadius.get(), 100);
    EXPECT_EQ(p->mSLDamageHeight.get(), 150);
    EXPECT_EQ(p->mSLWallRadius.get(), 150.0f);
    EXPECT_FALSE(e->mLiveFlag & TLiveActor::LIVE_DEAD) << "a placed one is in play";
    e->control();
    EXPECT_EQ(e->mAttackRadius, 60.0f);
    EXPECT_EQ(e->mAttackHeight, 120.0f);
    EXPECT_EQ(e->mDamageRadius, 100.0f);
    EXPECT_EQ(e->mDamageHeight, 150.0f);
  }
}

// With its model: the turn of a stroke is tied to the rowing animation's first 63 frames, and its
// double in the mirrors goes with it.
TEST(Amenbo, WithItsModelTheStrokeTurnsAlongTheRowingAnimationAndItsDoubleIsHiddenWhenKilled) {
  AmenboStage st;
  ASSERT_TRUE(st.ok());
  // hit1 end, loop, start, run1, wait1 end, loop, start (the folder's order).
  family_test::CharacterFolder folder("amenbotest", "amenbo_model1.bmd", {20, 20, 20, 100, 20, 20, 20});
  ASSERT_TRUE(folder.ok());
  // Must be set before the strider is made, as init builds the model from the manager's character.
  st.striders.mCharacter = folder.character();
  Amenbo& a = st.strider({1000.0f, kAmenboTestFloat, 0.0f});
  ASSERT_NE(a.mAnmModel, nullptr);
  ASSERT_NE(a.mReflection, nullptr);
  port::game_srand(77);
  a.getSpine()->initNerve(AmenboNerveTurn::get());
  // The turn, then the stroke's first frame.
  family_test::passes(a, 2);
  ASSERT_EQ(a.mCurBckIndex, Amenbo::kAnmRun) << "rowing";
  std::vector<float> progress;
  // Records the turn's progress before each pass for as long as the stroke lasts. The cap of 400
  // keeps a stroke that never ends from hanging the test.
  for (int i = 0; i < 400 && ranLastStroke(a); ++i) {
    progress.push_back(a.mTurnProgress);
    family_test::passes(a, 1);
  }
  // How far the animation advances in a frame. At a rate of 2 the 63 animation frames take about
  // 31.5 passes, and the last progress recorded must be above 59/63, about 0.94.
  const float rate = getSixtiethsPerFrame();
  ASSERT_GT(rate, 0.0f);
  // It rows until the animation's next step would pass frame 63.
  EXPECT_NEAR(static_cast<float>(progress.size()), 63.0f / rate, 1.5f);
  for (std::size_t i = 1; i < progress.size(); ++i) ASSERT_GE(progress[i], progress[i - 1]);
  EXPECT_GT(progress.back(), (63.0f - 2.0f * rate) / 63.0f);
  EXPECT_LT(progress.front(), 0.05f);
  EXPECT_EQ(amenboNerve(a), AmenboNerveGlide::get());
  a.kill();
  EXPECT_NE(a.mReflection->mFlags & TMirrorModel::kNeverShown, 0) << "its double is hidden";
}

TEST(Amenbo, FactoryMakesTheRealClassesNoLongerStandIns) {
  for (const char* key : {"AmenboManager", "Amenbo"}) {
    EXPECT_TRUE(categoryClassLanded(key)) << key;
    std::unique_ptr<TNameRef> made(makeEnemyObject(key));
    ASSERT_NE(made, nullptr) << key;
    EXPECT_EQ(dynamic_cast<TStandInMark*>(made.get()), nullptr) << key;
  }
  std::unique_ptr<TNameRef> strider(makeEnemyObject("Amenbo"));
  EXPECT_NE(dynamic_cast<Amenbo*>(strider.get()), nullptr);
}

}  // namespace
