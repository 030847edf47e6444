// The ride creature with the real player over synthetic collision and the synthetic creature
// archive: eating and its colour, life running out under the rider, blinking and the director's
// hold, falling through pass-through floors, fluttering, animations that are already playing, the
// mount window and what riding refuses, and models without the creature's indexed joints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Player/Tarbo.h"
#include "Player/TarboTongue.h"
#include "Screen/KXConsole.h"
#include "Sound/RSound.h"
#include "Strategic/ActorAnmSound.h"
#include "Strategic/AnmModel.h"
#include "System/PlayerPad.h"
#include "Strategic/liveactor/LiveActor.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Player/collision_map.h"
#include "tests/src/Player/player_sounds.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;

constexpr std::uint32_t kWait = 0x0C400201, kFall = 0x88C, kGetOffForced = 0x89C;

// The player with the stage's queries answered here: a settable director mode, never locked.
struct Rider : TRuvio {
  std::int32_t mode = 0;
  std::vector<std::uint32_t> voices;
  bool isLockedArea() const override { return false; }
  std::int32_t eventMode() const override { return mode; }
};

// An item that says it is ready to be taken.
struct Item : TLiveActor, TRuvio::TContactFacts {
  explicit Item(std::uint32_t kind) : TLiveActor("item") { mActorKind = kind; }
  bool receiveMessage(HitActor*, std::uint32_t) override { return true; }
  std::int32_t appearedFrames() const override { return 1000; }
};

using Floors = std::vector<std::pair<std::uint16_t, float>>;

// The creature's archive (and, unless told otherwise, its model with `joints` joints) mounted, a
// map of the floors given (kind, height), and the current player at the origin with its creature.
struct Stage {
  std::unique_ptr<Mounted> creatureFiles;
  CollisionMap map;
  Rider p;
  std::string log;
  // `cut`: files of the archive kept only to their first 40 bytes.
  explicit Stage(const Floors& floors = {{0, 0.0f}}, int joints = fx::kTarboJoints, bool withArchive = true,
                 const std::vector<std::string>& cut = {})
      : creatureFiles(withArchive ? std::make_unique<Mounted>(
                                        fx::hero_archive(fx::cut_hero_files(fx::tarbo_files(joints), cut), "tarbo"))
                                  : nullptr),
        map([&](fx::ColFile& c) {
          for (const auto& [kind, y] : floors) fx::col_add_floor(c, kind, -2000, -2000, 2000, 2000, y);
        }, "tarbo.col") {
    gPlayerCurrent = gPlayer = &p;
    ::testing::internal::CaptureStdout();
    p.initValues();
    p.afterLoad();
    log = ::testing::internal::GetCapturedStdout();
    refreshPlayerGlobals();
  }
  ~Stage() { clearPlayerGlobals(); }
  TTarbo& t() { return *p.mTarbo; }
  // The creature waiting at `at` with its life full.
  void wait(Vec at) {
    p.mStatus = kWait;
    t().mState = TTarbo::kStateWaiting;
    t().mPosition = at;
    t().mLife = TTarbo::kLifeMax;
  }
  // The player falls onto the waiting creature from `above` units, `away` units off to the side.
  void fallOnto(float above, float away) {
    p.mStatus = kFall;
    p.mPosition = p.mPrevPosition = {t().mPosition.x + away, t().mPosition.y + above, t().mPosition.z};
    p.mVelocity = {0.0f, -5.0f, 0.0f};
    p.checkActorContacts();
  }
  void ride() {
    wait({0.0f, 0.0f, 0.0f});
    fallOnto(50.0f, 0.0f);
    ASSERT_TRUE(p.isRidingTarbo());
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      t().movement();
      t().calc();
    }
  }
};

class CreatureTest : public z3dtest::Z3DTest {};

constexpr float kJuice[4][3] = {{64, 161, 36}, {255, 140, 28}, {170, 76, 255}, {255, 160, 190}};

// A fruit caught while ridden with 100 frames of life left refills it and sets its juice; the
// colour then moves 1% of the way to that juice's colour each frame.
TEST_F(CreatureTest, FruitRefillsLifeAndTintsTowardsItsJuice) {
  struct Case {
    const char* what;
    std::uint32_t kind;
    std::int32_t life;  // after the frame (it counts down before the catch is eaten)
    std::uint8_t juice;
  };
  const Case cases[] = {
      {"coconut", 0x40000390, TTarbo::kLifeMax, 3}, {"papaya", 0x40000391, TTarbo::kLifeMax, 1},
      {"pine", 0x40000392, TTarbo::kLifeMax, 1},    {"durian", 0x40000393, TTarbo::kLifeMax, 2},
      {"banana", 0x40000394, TTarbo::kLifeMax, 3},  {"last fruit", 0x40000395, TTarbo::kLifeMax, 2},
      {"an enemy: no refill", 0x10000004, 99, 0},       {"past the fruit", 0x40000396, 99, 0},
  };
  for (const Case& c : cases) {
    Stage st;
    st.ride();
    TTarbo& t = st.t();
    t.mLife = 100;
    ASSERT_NE(t.mTongue, nullptr);
    t.mTongue->mCaughtKind = c.kind;
    const float before[3] = {t.mColour[0], t.mColour[1], t.mColour[2]};
    st.frames(1);
    EXPECT_EQ(t.mLife, c.life) << c.what;
    EXPECT_EQ(t.mJuiceType, c.juice) << c.what;
    EXPECT_EQ(t.mTongue->mCaughtKind, 0u) << c.what << ": the report is cleared";
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_FLOAT_EQ(t.mColour[ch], before[ch] + (kJuice[c.juice][ch] - before[ch]) * 0.01f) << c.what << " " << ch;
    }
    // The HUD reads the rider's juice and its colour index.
    THudWorld w;
    hudReadWorld(w);
    EXPECT_TRUE(w.riding) << c.what;
    EXPECT_EQ(w.juiceColour, c.juice) << c.what;
    EXPECT_EQ(w.juice, 2000u) << c.what;
  }
}

// Life running out under the rider throws the player off: into water the creature drowns (state
// 3, animation 25), on land it vanishes (state 4, then gone and absent).
TEST_F(CreatureTest, LifeRunningOutThrowsTheRiderOff) {
  struct Case {
    const char* what;
    std::uint32_t water;
    std::uint8_t state;
    std::int32_t anim;
  };
  const Case cases[] = {
      {"in water", 0x10000, TTarbo::kStateDrowning, TTarbo::kAnmWaterDie},
      {"under water", 0x20000, TTarbo::kStateDrowning, TTarbo::kAnmWaterDie},
      {"on land", 0, TTarbo::kStateVanishing, TTarbo::kAnmWait},
  };
  for (const Case& c : cases) {
    Stage st;
    st.ride();
    st.t().mLife = 1;
    st.t().mJuiceType = 2;
    st.p.mFlags |= c.water;
    st.t().movement();
    EXPECT_FALSE(st.p.isRidingTarbo()) << c.what;
    EXPECT_EQ(st.p.mStatus, kGetOffForced) << c.what;
    EXPECT_EQ(st.t().mState, c.state) << c.what;
    EXPECT_EQ(st.t().currentAnimation(), c.state == TTarbo::kStateDrowning ? c.anim : TTarbo::kAnmDamage) << c.what;
    EXPECT_EQ(st.t().mJuiceType, 0) << c.what;
  }
  // On land: gone the next frame, absent the one after; the player's nozzle is not the mouth's.
  Stage st;
  st.ride();
  st.t().mLife = 1;
  st.frames(3);
  EXPECT_EQ(st.t().mState, TTarbo::kStateAbsent);
  EXPECT_NE(st.p.mWaterGun.mNozzle, 3);
  EXPECT_FALSE(st.t().vanish()) << "an absent creature does not vanish";
}

// Blinking: below 360 frames of life the creature shows only where life has bit 3, from 360 to 599
// where it has bit 4; in director modes 1 to 4 it always shows and its life is held.
TEST_F(CreatureTest, BlinksByLifeUnlessTheDirectorHoldsIt) {
  struct Case {
    const char* what;
    std::int32_t mode, life, frames;
    bool ridden;
    std::uint32_t bit;  // 0: always shown
    bool held;
  };
  const Case cases[] = {
      {"life 350 waiting", 0, 350, 20, false, 8, false},  {"life 350 ridden", 0, 350, 20, true, 8, false},
      {"life 500", 0, 500, 40, false, 16, false},         {"life 700", 0, 700, 40, false, 0, false},
      {"mode 1", 1, 350, 20, false, 0, true},             {"mode 2", 2, 350, 20, true, 0, true},
      {"mode 3", 3, 350, 20, false, 0, true},             {"mode 4", 4, 350, 20, false, 0, true},
      {"mode 5 counts", 5, 350, 20, false, 8, false},
      {"the player's status has 0x1000", -1, 350, 20, false, 8, true},
  };
  for (const Case& c : cases) {
    Stage st;
    if (c.ridden) st.ride();
    else st.wait({0.0f, 0.0f, 0.0f});
    st.p.mode = c.mode < 0 ? 0 : c.mode;
    if (c.mode < 0) st.p.mStatus = 0x133F;
    st.t().mLife = c.life;
    for (int f = 0; f < c.frames; ++f) {
      st.t().movement();
      const std::int32_t life = st.t().mLife;
      EXPECT_EQ(life, c.held ? c.life : c.life - f - 1) << c.what << " frame " << f;
      const bool shown = c.bit == 0 || (c.mode >= 1 && c.mode <= 4) || (life & static_cast<std::int32_t>(c.bit)) != 0;
      EXPECT_EQ(st.t().isShownThisFrame(), shown) << c.what << " life " << life;
    }
    // Under 600 frames the juice turns back to plain when drawn.
    st.t().mJuiceType = 1;
    st.t().draw();
    EXPECT_EQ(st.t().mJuiceType, c.life < 600 ? 0 : 1) << c.what;
  }
}

// A waiting creature falls under the player's gravity; the ground found looks through up to four
// pass-through floors (0x400) to the solid one; a fifth counts as ground. Water and deep floors
// make it vanish instead of landing.
TEST_F(CreatureTest, WaitingCreatureFallsThroughPassThroughFloors) {
  struct Case {
    const char* what;
    Floors floors;
    float start;
    float rest;  // NAN: vanishes
  };
  const Case cases[] = {
      {"solid ground only", {{0, 0.0f}}, 300.0f, 0.0f},
      {"one pass-through floor", {{0, 0.0f}, {0x400, 100.0f}}, 300.0f, 0.0f},
      {"four pass-through floors", {{0, 0.0f}, {0x400, 100.0f}, {0x400, 140.0f}, {0x400, 180.0f}, {0x400, 220.0f}},
       300.0f, 0.0f},
      {"five: the fifth ask counts",
       {{0, 0.0f}, {0x400, 100.0f}, {0x400, 140.0f}, {0x400, 180.0f}, {0x400, 220.0f}, {0x400, 260.0f}},
       300.0f, 100.0f},
      {"water below", {{0x100, 0.0f}}, 300.0f, NAN},
      {"deep kind 0x4104", {{0x4104, 0.0f}}, 300.0f, NAN},
      {"water 0x105 under a pass-through floor", {{0x105, 0.0f}, {0x400, 100.0f}}, 300.0f, NAN},
  };
  for (const Case& c : cases) {
    Stage st(c.floors);
    st.wait({0.0f, c.start, 0.0f});
    for (int f = 0; f < 120 && st.t().mState == TTarbo::kStateWaiting; ++f) st.frames(1);
    if (std::isnan(c.rest)) {
      EXPECT_NE(st.t().mState, TTarbo::kStateWaiting) << c.what;
    } else {
      EXPECT_EQ(st.t().mState, TTarbo::kStateWaiting) << c.what;
      EXPECT_FLOAT_EQ(st.t().mPosition.y, c.rest) << c.what;
      EXPECT_FLOAT_EQ(st.t().mVerticalSpeed, 0.0f) << c.what;
    }
  }
}

// The flutter: falling faster than 5 with the jump button held starts it; it lifts the rider by 1.2
// for 120 frames, or until the button is let go, and is then spent until the next jump.
TEST_F(CreatureTest, FlutterLiftsForItsLength) {
  struct Case {
    const char* what;
    float vy;
    int releaseAt;  // frame the jump button is let go (-1: held)
    int lifts;
    std::uint8_t end;
  };
  const Case cases[] = {
      {"held to the end", -6.0f, -1, 120, TTarbo::kFlutterSpent},
      {"let go after 10 lifts", -6.0f, 11, 10, TTarbo::kFlutterSpent},
      {"not falling fast enough", -5.0f, -1, 0, TTarbo::kFlutterReady},
  };
  for (const Case& c : cases) {
    Stage st;
    st.ride();
    st.p.startJump(0x2000880, 0);
    EXPECT_EQ(st.t().mFlutterState, TTarbo::kFlutterReady) << c.what;
    EXPECT_EQ(st.t().mFlutterTimer, 120) << c.what;
    st.p.mVelocity.y = c.vy;
    int lifts = 0;
    for (int f = 0; f < 200; ++f) {
      st.p.mInput.mHeld = c.releaseAt >= 0 && f >= c.releaseAt ? 0u : 0x80u;
      const float before = st.p.mVelocity.y;
      st.t().flutter();
      if (st.p.mVelocity.y != before) {
        EXPECT_NEAR(st.p.mVelocity.y - before, 1.2f, 1e-4f) << c.what;
        ++lifts;
      }
    }
    EXPECT_EQ(lifts, c.lifts) << c.what;
    EXPECT_EQ(st.t().mFlutterState, c.end) << c.what;
    if (c.end == TTarbo::kFlutterSpent && c.releaseAt < 0) { EXPECT_EQ(st.t().mFlutterTimer, 0) << c.what; }
  }
}

// Asking for the animation already playing changes nothing: not its frame, not its sound
// animation; another one starts from its beginning.
TEST_F(CreatureTest, SetAnimationOnTheCurrentOneRestartsNothing) {
  Stage st;
  ASSERT_TRUE(st.t().isLoaded()) << st.log;
  st.wait({0.0f, 0.0f, 0.0f});
  st.t().setAnimation(TTarbo::kAnmWait);
  st.frames(7);
  Z3DFramePlayer* ctrl = st.t().getAnimFrameCtrl();
  ASSERT_NE(ctrl, nullptr);
  const float frame = ctrl->mFrame;
  ASSERT_GT(frame, 0.0f);
  void* sound = st.t().mBodySound->mData;
  EXPECT_NE(sound, nullptr) << "the wait's sound animation is bound";
  st.t().setAnimation(TTarbo::kAnmWait);
  EXPECT_EQ(st.t().currentAnimation(), TTarbo::kAnmWait);
  EXPECT_FLOAT_EQ(ctrl->mFrame, frame);
  EXPECT_EQ(st.t().mBodySound->mData, sound);
  st.t().setAnimation(TTarbo::kAnmWaitAlone);
  EXPECT_EQ(st.t().currentAnimation(), TTarbo::kAnmWaitAlone);
  EXPECT_FLOAT_EQ(st.t().getAnimFrameCtrl()->mFrame, 0.0f);
  EXPECT_EQ(st.t().mFacePattern, 4);
  st.t().setAnimation(TTarbo::kAnmWaterDie);
  EXPECT_EQ(st.t().mFacePattern, 3);
}

// The ride animation picked from the rider's status, first rule that matches; the run blends in
// the walk by speed (all walk at 20 and below, none at 30) and runs at 0.045 x speed + 0.1.
TEST_F(CreatureTest, RideAnimationFollowsTheRider) {
  struct Case {
    const char* what;
    std::uint32_t status;
    std::uint16_t phase;
    float vy, forward;
    std::uint32_t held;
    float stick;          // magnitude, the stick turned `turn` from the facing
    std::int16_t turn;
    std::int32_t before;  // animation playing before (-1: the wait)
    bool flutter;
    std::int32_t anim;
    float weight;
  };
  const Case cases[] = {
      {"running slowly", 0x04000440, 0, 0, 10.0f, 0, 0, 0, -1, false, TTarbo::kAnmRun, 1.0f},
      {"running fast", 0x04000440, 0, 0, 30.0f, 0, 0, 0, -1, false, TTarbo::kAnmRun, 0.0f},
      {"belly slide", 0x4045E, 0, 0, 10.0f, 0, 0, 0, -1, false, TTarbo::kAnmSlide, 0.0f},
      {"status bit 0x40000", 0x840452, 0, 0, 10.0f, 0, 0, 0, -1, false, TTarbo::kAnmSlide, 0.0f},
      {"landing after the fall", 0x04000440, 0, 0, 10.0f, 0, 0, 0, TTarbo::kAnmFall, false, TTarbo::kAnmJumpEnd, 0.0f},
      {"rising", 0x2000880, 0, 5.0f, 0, 0, 0, 0, -1, false, TTarbo::kAnmJump, 0.0f},
      {"falling", 0x2000880, 0, -5.0f, 0, 0, 0, 0, -1, false, TTarbo::kAnmFall, 0.0f},
      {"fluttering", 0x2000880, 0, -5.0f, 0, 0, 0, 0, -1, true, TTarbo::kAnmHoldJump, 0.0f},
      {"ground pound start", 0x8008A9, 1, -5.0f, 0, 0, 0, 0, -1, false, TTarbo::kAnmHipStart, 0.0f},
      {"ground pound", 0x8008A9, 3, -5.0f, 0, 0, 0, 0, -1, false, TTarbo::kAnmHipLand, 0.0f},
      {"slide end", 0xC00023D, 0, 0, 0, 0, 0, 0, -1, false, TTarbo::kAnmSlideEnd, 0.0f},
      {"waiting", 0x0C400201, 0, 0, 0, 0, 0, 0, -1, false, TTarbo::kAnmWait, 0.0f},
      {"pound landing", 0x80023C, 0, 0, 0, 0, 0, 0, -1, false, TTarbo::kAnmHipEnd, 0.0f},
      {"shine", 0x1302, 0, 0, 0, 0, 0, 0, -1, false, 2, 0.0f},
      {"stance, side-step still", 0x0C008220, 0, 0, 0, 0x2000, 0.0f, 0, -1, false, TTarbo::kAnmWait, 0.0f},
      {"stance, side-step one way", 0x0C008220, 0, 0, 0, 0x2000, 1.0f, 0x4000, -1, false, TTarbo::kAnmSideR, 0.0f},
      {"stance, side-step the other", 0x0C008220, 0, 0, 0, 0x2000, 1.0f, -0x4000, -1, false, TTarbo::kAnmPivot, 0.0f},
      {"stance, side-step one way and turning", 0x0C008220, 0, 0, 0, 0x2400, 1.0f, 0x4000, -1, false,
       TTarbo::kAnmSideR, 0.0f},
      {"stance, turning", 0x0C008220, 0, 0, 0, 0x400, 0.0f, 0, -1, false, TTarbo::kAnmPivot, 0.0f},
      {"stance", 0x0C008220, 0, 0, 0, 0, 0.0f, 0, -1, false, TTarbo::kAnmWait, 0.0f},
  };
  for (const Case& c : cases) {
    Stage st;
    st.ride();
    TTarbo& t = st.t();
    if (c.before >= 0) t.setAnimation(c.before);
    st.p.mStatus = c.status;
    st.p.mStatusPhase = c.phase;
    st.p.mVelocity.y = c.vy;
    st.p.mForwardSpeed = c.forward;
    st.p.mInput.mHeld = c.held;
    st.p.mStickMagnitude = c.stick;
    st.p.mStickDirection = static_cast<std::int16_t>(st.p.mFacing + c.turn);
    t.mFlutterState = c.flutter ? TTarbo::kFlutterActive : TTarbo::kFlutterReady;
    EXPECT_EQ(t.selectRideAnimation(), c.anim) << c.what;
    EXPECT_EQ(t.currentAnimation(), c.anim) << c.what;
    EXPECT_FLOAT_EQ(t.mBlendWeight, c.weight) << c.what;
    if (c.anim == TTarbo::kAnmRun) { EXPECT_FLOAT_EQ(t.getAnimFrameCtrl()->mRate, 0.045f * c.forward + 0.1f) << c.what; }
  }
}

// The mount window with the real creature waiting at (0, 100, 0); once ridden, the gun sprays from
// the creature's mouth (nozzle 3) and nozzle items other than the spray are refused.
TEST_F(CreatureTest, MountingAndWhatRidingRefuses) {
  struct Case {
    const char* what;
    float above, away;
    std::uint8_t state;
    bool mounts;
  };
  const Case cases[] = {
      {"99 above, 170 away", 99.0f, 170.0f, TTarbo::kStateWaiting, true},
      {"99 above, 179 away", 99.0f, 179.0f, TTarbo::kStateWaiting, true},
      {"hatching, 10 above", 10.0f, 0.0f, TTarbo::kStateHatching, true},
      {"100 above", 100.0f, 0.0f, TTarbo::kStateWaiting, false},
      {"99 above, 180 away", 99.0f, 180.0f, TTarbo::kStateWaiting, false},
      {"drowning", 50.0f, 0.0f, TTarbo::kStateDrowning, false},
  };
  for (const Case& c : cases) {
    Stage st;
    st.wait({0.0f, 100.0f, 0.0f});
    st.t().mState = c.state;
    st.t().mFacing = 0x2345;
    st.fallOnto(c.above, c.away);
    EXPECT_EQ(st.p.isRidingTarbo(), c.mounts) << c.what;
    EXPECT_EQ(st.t().mState, c.mounts ? static_cast<std::uint8_t>(TTarbo::kStateRidden) : c.state) << c.what;
    if (!c.mounts) continue;
    EXPECT_EQ(st.p.mStatus, kWait) << c.what;
    EXPECT_EQ(st.p.mFacing, 0x2345) << c.what;
    EXPECT_EQ(st.p.mWaterGun.mNozzle, 3) << c.what;
    EXPECT_EQ(st.p.mWaterGun.mWater, st.t().mJuice) << c.what;
    EXPECT_EQ(st.t().currentAnimation(), TTarbo::kAnmWait) << c.what;
    EXPECT_EQ(getPlayerTarbo(), &st.t()) << c.what;
  }
  struct Refusal {
    std::uint32_t kind;
    bool taken;
  };
  for (const Refusal& r : {Refusal{0x20000022, false}, Refusal{0x20000026, false}, Refusal{0x2000002A, false},
                           Refusal{0x2000001F, true}}) {
    Stage st;
    st.ride();
    Item item(r.kind);
    EXPECT_EQ(st.p.receiveMessage(&item, 0), r.taken) << std::hex << r.kind;
    EXPECT_EQ(st.p.mWaterGun.mNozzle, 3) << std::hex << r.kind << ": still the mouth";
  }
  Stage st;
  st.ride();
  EXPECT_EQ(st.p.getSoundKind(), 1) << "the riding voice set";
  // Getting off by the pad: the creature waits where it was left and the gun is back to hover.
  st.p.getOffTarbo(false);
  EXPECT_EQ(st.t().mState, TTarbo::kStateWaiting);
  EXPECT_EQ(st.t().currentAnimation(), TTarbo::kAnmWaitAlone);
  EXPECT_EQ(st.p.mWaterGun.mNozzle, 4);
}

// Getting off in a control step: the pad's own get-off action (0x200000, pressed this frame) lets
// the creature go, left waiting; other presses and a held bit keep the player riding.
TEST_F(CreatureTest, ThePadsGetOffActionEndsTheRide) {
  struct Case {
    std::uint32_t held, pressed;
    bool getsOff;
  };
  for (const Case& c : {Case{0x200000, 0x200000, true}, Case{0x200000, 0, false}, Case{0x400, 0x400, false},
                        Case{0x80, 0x80, false}}) {
    Stage st;
    st.ride();
    TPlayerPad pad(0);
    pad.mActions = c.held;
    pad.mActionsStarted = c.pressed;
    st.p.setPad(&pad);
    st.p.control();
    st.p.setPad(nullptr);
    EXPECT_EQ(st.p.isRidingTarbo(), !c.getsOff) << std::hex << c.pressed;
    EXPECT_EQ(st.t().mState, c.getsOff ? TTarbo::kStateWaiting : TTarbo::kStateRidden) << std::hex << c.pressed;
  }
}

// While riding no voice starts and the ride's sounds play at the creature, not the rider: its
// mount, the take-off, the lift over zero in a flutter.
TEST_F(CreatureTest, RideSoundsPlayAtTheCreature) {
  player_sounds::Reset();
  Stage st;
  st.ride();
  const float* creature = &st.t().mPosition.x;
  const auto atCreature = [&](std::uint32_t id) {
    const std::vector<const float*> points = player_sounds::PlayingAt(id);
    return !points.empty() && std::all_of(points.begin(), points.end(), [&](const float* p) { return p == creature; });
  };
  EXPECT_TRUE(atCreature(31009)) << "the mount";
  st.p.mStatus = kWait;
  st.p.updateSounds();
  st.p.mStatus = 0x2000880;
  st.p.updateSounds();
  EXPECT_TRUE(atCreature(31005)) << "the take-off";
  st.t().mFlutterState = TTarbo::kFlutterActive;
  st.t().mFlutterTimer = 5;
  st.p.mInput.mHeld = 0x80;
  st.p.mVelocity.y = -0.5f;
  st.t().flutter();
  EXPECT_TRUE(atCreature(31014)) << "the flutter's lift over zero";
  st.p.startVoice(30905);
  EXPECT_EQ(player_sounds::Voices(), 0u);
}

// The creature's indexed joints checked against its model: a model without them skips those
// steps with one report naming the file; without the model the creature stays out, and the egg's
// call leaves it absent.
TEST_F(CreatureTest, ModelsWithoutTheIndexedJointsOrNoModel) {
  struct Case {
    const char* what;
    bool archive;
    int joints;
    bool loaded, eat, neck, hands;
    const char* report;  // null: none
  };
  const Case cases[] = {
      {"full model", true, 40, true, true, true, true, nullptr},
      {"19 joints", true, 19, true, true, false, false, "/tarbo/tarbo_model.bmd has 19 joints, without joint 21 32/37"},
      {"33 joints", true, 33, true, true, true, false, "/tarbo/tarbo_model.bmd has 33 joints, without joint 32/37"},
      {"6 joints", true, 6, true, false, false, false, "/tarbo/tarbo_model.bmd has 6 joints, without joint 18 21 32/37"},
      {"no archive", false, 40, false, false, false, false, "/tarbo/tarbo_model.bmd did not load"},
  };
  for (const Case& c : cases) {
    Stage st({{0, 0.0f}}, c.joints, c.archive);
    TTarbo& t = st.t();
    EXPECT_EQ(t.isLoaded(), c.loaded) << c.what;
    EXPECT_EQ(t.mHasEatJoint, c.eat) << c.what;
    EXPECT_EQ(t.mHasNeckJoint, c.neck) << c.what;
    EXPECT_EQ(t.mHandL != nullptr && t.mHandR != nullptr, c.hands) << c.what;
    // Hatch, ride and run a while: nothing reaches a joint the model lacks.
    ::testing::internal::CaptureStdout();
    t.appearFromEgg({0.0f, 0.0f, 0.0f}, 90.0f, nullptr);
    EXPECT_EQ(t.mState, c.loaded ? TTarbo::kStateHatching : TTarbo::kStateAbsent) << c.what;
    if (c.loaded) {
      EXPECT_EQ(t.mFacing, 0x4000) << c.what;
      EXPECT_FLOAT_EQ(t.mPosition.y, 1.0f) << c.what;
      st.frames(90);
      EXPECT_EQ(t.mState, TTarbo::kStateWaiting) << c.what << ": hatched";
      st.fallOnto(50.0f, 0.0f);
      EXPECT_TRUE(st.p.isRidingTarbo()) << c.what;
      st.p.mStatus = 0x04000440;
      st.p.mForwardSpeed = 25.0f;
      st.frames(30);
      EXPECT_EQ(t.currentAnimation(), TTarbo::kAnmRun) << c.what;
      EXPECT_FLOAT_EQ(t.mBlendWeight, 0.5f) << c.what << ": half walk at 25";
    }
    const std::string later = ::testing::internal::GetCapturedStdout();
    const std::string all = st.log + later;
    if (c.report == nullptr) {
      EXPECT_EQ(all.find("[tarbo]"), std::string::npos) << c.what << "\n" << all;
    } else {
      const std::size_t at = all.find(c.report);
      EXPECT_NE(at, std::string::npos) << c.what << "\n" << all;
      EXPECT_EQ(all.find("[tarbo]", all.find("[tarbo]") + 1), std::string::npos) << c.what << ": reported once\n" << all;
    }
  }
}

// Damaged animation files: the creature still hatches into waiting, drowns into absent and rides,
// never stuck in a state whose animation did not load.
TEST_F(CreatureTest, DamagedAnimationsNeverHoldAState) {
  for (const char* file : {"tarbo_born.bck", "tarbo_water_die.bck", "tarbo_wait_alone.bck", "tarbo_damage.bck"}) {
    SCOPED_TRACE(file);
    Stage st({{0, 0.0f}}, fx::kTarboJoints, true, {file});
    TTarbo& t = st.t();
    ASSERT_TRUE(t.isLoaded());
    t.appearFromEgg({0.0f, 0.0f, 0.0f}, 0.0f, nullptr);
    int n = 0;
    for (; t.mState == TTarbo::kStateHatching && n < 600; ++n) st.frames(1);
    EXPECT_EQ(t.mState, TTarbo::kStateWaiting) << "hatched";
    st.fallOnto(50.0f, 0.0f);
    EXPECT_TRUE(st.p.isRidingTarbo());
    st.t().mLife = 1;
    st.p.mFlags |= 0x10000;
    for (n = 0; t.mState != TTarbo::kStateAbsent && n < 600; ++n) st.frames(1);
    EXPECT_EQ(t.mState, TTarbo::kStateAbsent) << "drowned";
  }
}

}  // namespace
