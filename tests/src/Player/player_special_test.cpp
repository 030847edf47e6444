// The special statuses over small synthetic maps: the wire walk's clamp, the wire jump waiting for
// the swing, the spin's stop and its random voice, the grating hang's timer and its blocked move,
// the sinking pole, pulling at the oil rates (and not at all without a pull file), the ledge's pull
// up without room, gone wires, poles, carriers and held actors, and the map wire grip's hold.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Map/objects/MapWire.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Player/RuvioAnimTable.h"
#include "Player/RuvioSpecialShared.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Zmath/ZMath.h"
#include "port/game_rand.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Player/collision_map.h"
#include "tests/src/Player/player_sounds.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;

constexpr std::uint32_t kWireStand = 0x350, kWireHang = 0x10000357, kWireSpin = 0x10000358, kWireJump = 0x892,
                        kDropFall = 0x208B6, kGratingCatch = 0x08200348, kGratingHang = 0x200349,
                        kGratingMove = 0x20054A, kPoleHold = 0x18100340, kHold = 0x560, kHoldOil = 0x40561,
                        kLedgeHang = 0x3800034B, kLedgeUp = 0x3000054C;

// An actor the player hangs on or holds: it records its messages and answers the position check.
struct Link : TLiveActor {
  explicit Link(std::uint32_t kind) : TLiveActor("link") { mActorKind = kind; }
  std::vector<std::uint32_t> messages;
  bool acceptMove = true;
  bool receiveMessage(HitActor*, std::uint32_t message) override {
    messages.push_back(message);
    return true;
  }
  bool moveRequest(const Vec& position) override {
    if (acceptMove) mPosition = position;
    return acceptMove;
  }
};

// A player whose jump starts store only the code, whose body is the test's (rows played, an end
// the test sets), on a stage that is never locked.
struct SpecialPlayer : TRuvio {
  struct Played {
    std::int32_t row;
    float rate;
  };
  std::vector<Played> played;
  std::vector<std::uint32_t> voices;
  std::vector<std::uint32_t> starts;
  bool atEnd = false;
  std::int32_t area = 1;
  std::uint32_t startJump(std::uint32_t code, std::uint32_t) override {
    starts.push_back(code);
    return code;
  }
  bool isLockedArea() const override { return false; }
  std::int32_t eventMode() const override { return 0; }
  std::int32_t currentAreaNumber() const override { return area; }
  void startVoice(std::uint32_t id) override { voices.push_back(id); }
  float playAnimation(std::int32_t row, float rate) override {
    played.push_back({row, rate});
    return 0.0f;
  }
  std::uint16_t playingAnimation() const override {
    return played.empty() ? 0 : static_cast<std::uint16_t>(played.back().row);
  }
  bool playingAnimAtEnd() const override { return atEnd; }
  float playAnimationReversed(std::int32_t row, float rate) override { return playAnimation(row, -rate); }
  bool playingAnimStopped() const override { return atEnd; }
};

// Sounds waiting for the wire's far end.
std::size_t laterSounds(const TRuvio& p, std::uint32_t id) {
  std::size_t n = 0;
  for (const TRuvio::TLaterSound& later : p.mLaterSounds) n += later.mCountdown > 0 && later.mId == id ? 1 : 0;
  return n;
}

struct SpecialStage : CollisionMap {
  SpecialPlayer player;
  explicit SpecialStage(const std::function<void(fx::ColFile&)>& build) : CollisionMap(build, "special.col") {
    gPlayerCurrent = gPlayer = &player;
    standin::clearPlayerCalls();
    player_sounds::Reset();
  }
  ~SpecialStage() { clearPlayerGlobals(); }
  void place(std::uint32_t status, Vec at) {
    player.mStatus = status;
    player.mStatusPhase = player.mStatusTimer = 0;
    player.mStatusArg = 0;
    player.mPosition = player.mPrevPosition = player.mSafePosition = at;
    player.mVelocity = {0.0f, 0.0f, 0.0f};
    player.mForwardSpeed = 0.0f;
    player.mFacing = 0;
  }
  // A wire from (0, 1000, 0) along +x of the given length, held by `wire`, at position t.
  void hangOnWire(std::uint32_t status, TLiveActor* wire, float length, float t) {
    place(status, {0, 840, 0});
    player.mHolder = wire;
    player.mWire = {};
    player.mWire.mStart = {0, 1000, 0};
    player.mWire.mEnd = {length, 1000, 0};
    player.mWire.mPosition = t;
  }
  // One frame of the special group with the input flags: the status loop's passes while the
  // status stays in the group.
  void frame(std::uint32_t input = 0) {
    player.mPrevPosition = player.mPosition;
    player.mInputFlags = input;
    for (int pass = 0; pass < TRuvio::kMaxLoopPasses && ((player.mStatus >> 6) & 7) == 5; ++pass) {
      if (player.runSpecialGroup() == 0) break;
    }
  }
  // The handler's first pass alone: the status a step chose, before that status runs.
  void pass(std::uint32_t input = 0) {
    player.mPrevPosition = player.mPosition;
    player.mInputFlags = input;
    player.runSpecialGroup();
  }
  void stick(std::int16_t direction, float magnitude) {
    player.mStickDirection = direction;
    player.mStickMagnitude = magnitude;
  }
};

void floorAt0(fx::ColFile& c) { fx::col_add_floor(c, 0, -2000, -2000, 2000, 2000, 0.0f); }

// A ceiling grating at 400 over a floor that stops at x = 100.
void gratingOverShortFloor(fx::ColFile& c) {
  fx::col_add_floor(c, 0, -500, -500, 100, 500, 0.0f);
  fx::col_add_ceiling(c, 266, -500, -500, 500, 500, 400.0f);
}

// The number of draws of the game's generator between two of its states (at most 64).
int drawsBetween(std::uint32_t before, std::uint32_t after) {
  for (int n = 0; n <= 64; ++n) {
    if (before == after) return n;
    before = before * 1103515245u + 12345u;
  }
  return -1;
}

// Each step of 3 units on a 150-long wire clamps at 100 / 150 (the margins overlap); on a 1000-long
// wire 0.5 moves to 0.503 and near an end it stops 100 short.
TEST(PlayerSpecial, WireWalkClampsToItsMargins) {
  SpecialStage st(floorAt0);
  struct Case {
    float length, from, step, to;
    bool free;
  } cases[] = {
      {150.0f, 0.5f, 3.0f, 100.0f / 150.0f, false},    {150.0f, 0.5f, -3.0f, 100.0f / 150.0f, false},
      {150.0f, 0.0f, 3.0f, 100.0f / 150.0f, false},    {150.0f, 0.9f, -3.0f, 100.0f / 150.0f, false},
      {1000.0f, 0.5f, 3.0f, 0.5f + 3.0f / 1000.0f, true}, {1000.0f, 0.5f, -3.0f, 0.5f - 3.0f / 1000.0f, true},
      {1000.0f, 0.899f, 3.0f, 1.0f - 100.0f / 1000.0f, false}, {1000.0f, 0.101f, -3.0f, 100.0f / 1000.0f, false},
  };
  for (const Case& c : cases) {
    st.hangOnWire(kWireHang, nullptr, c.length, c.from);
    EXPECT_EQ(st.player.moveAlongWire(c.step), c.free) << c.length << " from " << c.from << " by " << c.step;
    EXPECT_EQ(st.player.mWire.mPosition, c.to) << c.length << " from " << c.from << " by " << c.step;
  }
  // The hang walks 3 units with the stick along the wire: row 229 when it moved, 227 when clamped.
  Link wire(0x40000098);
  for (const float length : {150.0f, 1000.0f}) {
    st.hangOnWire(kWireHang, &wire, length, 0.5f);
    // The wire runs along +x (angle 0x4000); the stick pointing along it walks forward.
    st.stick(0x4000, 20.0f);
    st.frame(TRuvio::kInStick);
    EXPECT_EQ(st.player.mStatus, kWireHang);
    ASSERT_FALSE(st.player.played.empty());
    EXPECT_EQ(st.player.played.back().row, length == 150.0f ? 227 : 229) << length;
    EXPECT_EQ(st.player.mWire.mPosition, length == 150.0f ? 100.0f / 150.0f : 0.5f + 3.0f / 1000.0f);
  }
}

// The jump asked for on a swinging wire waits until the swing angle is 0 or below; it leaves with
// message 8 to the wire, the swing's push and the swing's sound.
TEST(PlayerSpecial, WireJumpWaitsForTheSwing) {
  SpecialStage st(floorAt0);
  Link wire(0x40000098);
  st.hangOnWire(kWireStand, &wire, 1000.0f, 0.5f);
  st.player.mWire.mSwingAngle = 10.0f;
  st.player.mVelocity.y = 0.0f;
  const auto& w = st.player.mParams.mWire;
  float speed = 0.0f, angle = 10.0f;
  std::int32_t frames = 0;
  for (; frames < 100; ++frames) {
    st.frame(frames == 0 ? TRuvio::kInJump : 0u);
    const float previous = speed;
    speed = speed - w.mSwingRate.get() * angle;
    angle = (angle + speed) * w.mWireSwingBrake.get();
    if (angle <= 0.0f) {
      EXPECT_EQ(st.player.mStatus, kWireJump) << frames;
      EXPECT_EQ(st.player.mVelocity.y, 0.0f - w.mWireJumpMult.get() * speed + w.mWireJumpBase.get());
      (void)previous;
      break;
    }
    ASSERT_EQ(st.player.mStatus, kWireStand) << "frame " << frames << " angle " << angle;
    ASSERT_EQ(st.player.mWire.mSwingAngle, angle) << frames;
  }
  EXPECT_GT(frames, 10) << "the swing took some frames to come back";
  EXPECT_EQ(st.player.mHolder, nullptr);
  EXPECT_EQ(wire.messages, std::vector<std::uint32_t>{8});
  const std::uint32_t sound = speed < -10.0f ? 6162 : speed < -5.0f ? 6161 : 6160;
  EXPECT_EQ(player_sounds::Sounds(sound), 1u) << speed;
  EXPECT_EQ(st.player.starts, std::vector<std::uint32_t>{kWireJump});
}

// Standing on a wire along +x (angle 0x4000), the stick's angle d off the wire: within 8191 it walks
// 0.1 x magnitude (row 220 above magnitude 16, 219 below, at 0.05 x magnitude); from 8193 on either
// side it turns (0x352 or 0x353 with voice 30944); at exactly -8192 nothing happens.
TEST(PlayerSpecial, WireStandStickWindows) {
  SpecialStage st(floorAt0);
  Link wire(0x40000098);
  struct Case {
    std::int32_t d;
    float magnitude;
    std::uint32_t status;
    std::int32_t row;
  } cases[] = {{0, 20.0f, kWireStand, 220},      {8191, 10.0f, kWireStand, 219}, {-8191, 16.0f, kWireStand, 219},
               {-8193, 20.0f, 0x352, -1},        {8193, 20.0f, 0x353, -1},       {-8192, 20.0f, kWireStand, -1}};
  for (const Case& c : cases) {
    st.hangOnWire(kWireStand, &wire, 1000.0f, 0.5f);
    st.player.played.clear();
    st.player.voices.clear();
    st.stick(static_cast<std::int16_t>(0x4000 - c.d), c.magnitude);
    st.pass(TRuvio::kInStick);
    EXPECT_EQ(st.player.mStatus, c.status) << c.d;
    const bool turned = c.status != kWireStand;
    EXPECT_EQ(st.player.voices, turned ? std::vector<std::uint32_t>{30944} : std::vector<std::uint32_t>{}) << c.d;
    if (c.row < 0) {
      EXPECT_TRUE(st.player.played.empty()) << c.d;
      EXPECT_EQ(st.player.mWire.mPosition, 0.5f) << c.d;
      continue;
    }
    ASSERT_EQ(st.player.played.size(), 1u) << c.d;
    EXPECT_EQ(st.player.played[0].row, c.row) << c.d;
    EXPECT_EQ(st.player.played[0].rate, 0.05f * c.magnitude) << c.d;
    EXPECT_EQ(st.player.mWire.mPosition, 0.5f + 0.1f * c.magnitude / 1000.0f) << c.d;
    EXPECT_EQ(st.player.mFacing, 0x4000) << c.d;
  }
}

// The spin stops only with the angle within 511 of 0 and the speed within mRotStop (100) of it,
// both after this frame's gravity and advance.
TEST(PlayerSpecial, WireSpinStopsOnlyNearRestAndSlow) {
  SpecialStage st(floorAt0);
  Link wire(0x40000098);
  struct Case {
    std::int16_t angle, spin;
    bool stops;
  } cases[] = {{0, 100, true},     {0, 101, false},   {412, 100, true},   {413, 100, false},
               {-412, -100, true}, {-413, -100, false}, {0, -100, true}, {0, -101, false}};
  for (const Case& c : cases) {
    st.hangOnWire(kWireSpin, &wire, 1000.0f, 0.5f);
    st.player.mAngleX = c.angle;
    st.player.mSpinSpeed = c.spin;
    st.frame();
    const std::int32_t s = static_cast<std::int32_t>(static_cast<float>(c.spin) - 20.0f * ZMathSinS16(c.angle));
    const std::int32_t a = c.angle + s;
    ASSERT_EQ(c.stops, std::abs(a) <= 511 && std::abs(s) <= 100) << "the case's own numbers: " << c.angle;
    EXPECT_EQ(st.player.mStatus, c.stops ? kWireHang : kWireSpin) << c.angle << " " << c.spin;
    EXPECT_EQ(st.player.mAngleX, c.stops ? 0 : a) << c.angle << " " << c.spin;
    EXPECT_EQ(st.player.mSpinSpeed, c.stops ? 0 : s) << c.angle << " " << c.spin;
  }
}

// Over the top, the first pass down through a quarter turn draws one random number for the voice;
// later passes reuse the choice, and passes without the over-the-top mark draw none.
TEST(PlayerSpecial, WireSpinVoiceDrawsOnceAStatus) {
  SpecialStage st(floorAt0);
  Link wire(0x40000098);
  st.hangOnWire(kWireSpin, &wire, 1000.0f, 0.5f);
  port::game_srand(12345);
  // Going down past the lowest point turns over the top.
  st.player.mAngleX = -32000;
  st.player.mSpinSpeed = -1000;
  std::uint32_t state = port::game_rand_state();
  st.frame();
  EXPECT_EQ(drawsBetween(state, port::game_rand_state()), 0);
  EXPECT_EQ(st.player.mStatusPhase & 0x2, 0x2) << st.player.mAngleX;
  std::uint32_t expectVoice = 0;
  for (int pass = 0; pass < 3; ++pass) {
    st.player.mAngleX = 0x4000 + 50;
    st.player.mSpinSpeed = -100;
    state = port::game_rand_state();
    if (pass == 0) expectVoice = (((state * 1103515245u + 12345u) >> 16) & 0x7FFF) < 0x4000 ? 30913 : 30916;
    st.player.voices.clear();
    standin::clearPlayerCalls();
    player_sounds::Reset();
    for (TRuvio::TLaterSound& later : st.player.mLaterSounds) later = {};
    st.frame();
    EXPECT_EQ(drawsBetween(state, port::game_rand_state()), pass == 0 ? 1 : 0) << pass;
    EXPECT_EQ(st.player.voices, std::vector<std::uint32_t>{expectVoice}) << pass;
    EXPECT_EQ(player_sounds::Sounds(6167), 1u) << pass;
    EXPECT_EQ(laterSounds(st.player, 14366), 1u) << pass;
  }
  // Without the mark a pass down through 0 plays its own sound and draws nothing.
  st.player.mStatusPhase = 0;
  st.player.mAngleX = 50;
  st.player.mSpinSpeed = -300;
  state = port::game_rand_state();
  standin::clearPlayerCalls();
  player_sounds::Reset();
    for (TRuvio::TLaterSound& later : st.player.mLaterSounds) later = {};
  st.frame();
  EXPECT_EQ(drawsBetween(state, port::game_rand_state()), 0);
  EXPECT_EQ(player_sounds::Sounds(6165), 1u);
  EXPECT_EQ(laterSounds(st.player, 14367), 1u);
}

// The grating catch becomes the hang after 120 frames only while the stick is tilted (its
// animation not yet at its end).
TEST(PlayerSpecial, GratingCatchHangsAfter120FramesOnlyWithTheStick) {
  SpecialStage st(gratingOverShortFloor);
  st.place(kGratingCatch, {0, 240, 0});
  for (int i = 0; i < 200; ++i) st.frame();
  EXPECT_EQ(st.player.mStatus, kGratingCatch) << "no stick: the catch goes on";
  st.place(kGratingCatch, {0, 240, 0});
  st.stick(0, 10.0f);
  for (int i = 1; i < 120; ++i) {
    st.frame(TRuvio::kInStick);
    ASSERT_EQ(st.player.mStatus, kGratingCatch) << i;
  }
  st.pass(TRuvio::kInStick);
  EXPECT_EQ(st.player.mStatus, kGratingHang);
}

// Moving hand over hand: the hands follow the probe where the grating goes on, and stop where the
// probe is blocked (no ground under the next point) instead of going on at the old height.
TEST(PlayerSpecial, GratingMoveStopsWhereTheProbeIsBlocked) {
  SpecialStage st(gratingOverShortFloor);
  st.place(kGratingMove, {0, 240, 0});
  st.player.mFacing = 0x4000;  // toward +x
  st.stick(0x4000, 10.0f);
  float x = 0.0f, s = 0.0f;
  for (int i = 0; i < 20; ++i) {
    st.frame(TRuvio::kInStick);
    s = std::min(4.0f, s + 1.0f);
    x += ZMathSinS16(0x4000) * s;
    ASSERT_EQ(st.player.mPosition.x, x) << i;
    ASSERT_EQ(st.player.mPosition.y, 240.0f) << i;
  }
  Vec over{99, 240, 0};
  EXPECT_EQ(st.player.probeRoofHang(&over), 0) << "still over the floor";
  Vec beyond{103, 240, 0};
  EXPECT_EQ(st.player.probeRoofHang(&beyond), 1);
  st.place(kGratingMove, {99, 240, 0});
  st.player.mFacing = 0x4000;
  st.player.mForwardSpeed = 3.0f;
  st.frame(TRuvio::kInStick);
  EXPECT_EQ(st.player.mPosition.x, 99.0f) << "blocked: the hands stay";
  EXPECT_EQ(st.player.mForwardSpeed, 0.0f);
  EXPECT_EQ(st.player.mStatus, kGratingMove);
}

// The pole of kind 0x400000BB lets the player sink 2 a frame while the stick is not pushed up,
// never below 200 above its base; another pole keeps the height.
TEST(PlayerSpecial, SinkingPoleStopsAt200) {
  SpecialStage st(floorAt0);
  Link sinking(0x400000BB), plain(0x40000039);
  sinking.mPosition = plain.mPosition = {10, 50, 20};
  for (Link* pole : {&sinking, &plain}) {
    st.place(kPoleHold, {10, 260, 20});
    st.player.mHolder = pole;
    st.player.mPoleHeight = 210.0f;
    float h = 210.0f;
    for (int i = 0; i < 10; ++i) {
      st.frame();
      if (pole == &sinking) h = std::max(200.0f, h - 2.0f);
      ASSERT_EQ(st.player.mPoleHeight, h) << pole->mActorKind << " frame " << i;
      ASSERT_EQ(st.player.mPosition.y, 50.0f + h) << i;
    }
    EXPECT_EQ(st.player.mStatus, kPoleHold);
  }
  // Sliding down with the stick pulled back stops there too.
  st.place(kPoleHold, {10, 260, 20});
  st.player.mHolder = &sinking;
  st.player.mPoleHeight = 230.0f;
  st.player.mInput.mShapedY = -64.0f;
  for (int i = 0; i < 40; ++i) {
    st.frame();
    ASSERT_GE(st.player.mPoleHeight, 200.0f) << i;
  }
  EXPECT_EQ(st.player.mPoleHeight, 200.0f);
}

// Climbing raises the height by stick y x mClimbSp (64 x 0.035) up to the kind's limit in the
// area; past the pole's top the player jumps off it.
TEST(PlayerSpecial, PoleClimbLimitsByKindAndArea) {
  SpecialStage st(floorAt0);
  struct Case {
    std::uint32_t kind;
    std::int32_t area;
    float from, limit;
  } cases[] = {{0x40000246, 8, 749.0f, 750.0f},  {0x40000246, 9, 749.0f, 750.0f}, {0x40000246, 4, 749.0f, 2500.0f},
               {0x40000246, 4, 2499.0f, 2500.0f}, {0x40000039, 1, 499.0f, 500.0f}, {0x40000246, 1, 2499.0f, 9000.0f}};
  for (const Case& c : cases) {
    Link pole(c.kind);
    pole.mDamageHeight = 8000.0f;
    st.place(0x10100343, {0, 0, 0});
    st.player.mHolder = &pole;
    st.player.area = c.area;
    st.player.mPoleHeight = c.from;
    st.player.mInput.mShapedY = 64.0f;
    st.pass();
    EXPECT_EQ(st.player.mPoleHeight, std::min(c.limit, c.from + 64.0f * 0.035f)) << std::hex << c.kind << " area " << c.area;
    EXPECT_EQ(st.player.mStatus, 0x10100343u);
  }
  Link pole(0x40000039);
  pole.mDamageHeight = 300.0f;
  st.place(0x10100343, {0, 0, 0});
  st.player.mHolder = &pole;
  st.player.mPoleHeight = 299.0f;
  st.player.mInput.mShapedY = 64.0f;
  st.pass();
  EXPECT_EQ(st.player.mStatus, 0x02000880u) << "over the top";
  EXPECT_EQ(st.player.mHolder, nullptr);
  EXPECT_EQ(pole.messages, std::vector<std::uint32_t>{8});
}

// Pulling in 0x40561 uses the oil rates (0.1 back, 0.01 sideways) and plays at speed 5, in 0x560
// the plain ones (0.3, 0.05) at speed 1; a kind without a pull file is not pulled.
TEST(PlayerSpecial, PullRatesByStatusAndKind) {
  SpecialStage st(floorAt0);
  struct Case {
    std::uint32_t status, kind;
    float back, side;
    float rate;
  } cases[] = {
      {kHoldOil, 0x08000008, 0.1f, 0.01f, 5.0f}, {kHold, 0x08000008, 0.3f, 0.05f, 1.0f},
      {kHoldOil, 0x10000028, 0.1f, 0.01f, 5.0f}, {kHold, 0x08000083, 0.0f, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    for (const std::int16_t r : {std::int16_t{0}, std::int16_t{0x2000}}) {
      Link held(c.kind);
      st.place(c.status, {0, 0, 0});
      st.player.mHeldObj = &held;
      st.player.mInput.mHeld = 0x200;
      st.player.mFlags = c.status == kHoldOil ? TRuvio::kFlagOnGoop : 0u;
      // Behind the player (facing +z) is 0x8000; the stick r off it.
      st.stick(static_cast<std::int16_t>(0x8000 + r), 32.0f);
      st.frame(TRuvio::kInStick);
      EXPECT_EQ(st.player.mStatus, c.status);
      const float along = ZMathCosS16(r) * 32.0f * c.back, across = ZMathSinS16(r) * 32.0f * c.side;
      const std::int16_t back = static_cast<std::int16_t>(0x8000), side = static_cast<std::int16_t>(0xC000);
      EXPECT_EQ(st.player.mPosition.x, ZMathSinS16(back) * along + ZMathSinS16(side) * across) << c.kind << " r " << r;
      EXPECT_EQ(st.player.mPosition.z, ZMathCosS16(back) * along + ZMathCosS16(side) * across) << c.kind << " r " << r;
      ASSERT_FALSE(st.player.played.empty());
      if (c.back > 0.0f) {
        EXPECT_EQ(st.player.played.back().row, 236) << "pulled back: hold_back";
        EXPECT_EQ(st.player.played.back().rate, c.rate);
      } else {
        EXPECT_EQ(st.player.played.back().row, 235) << "not moved: hold_wait";
      }
    }
  }
}

// A wire, pole, carrier or held actor that goes (destroyed, or dead) ends the status by the fall
// 0x208B6; nothing reads it afterwards.
TEST(PlayerSpecial, GoneLinksFall) {
  struct Case {
    std::uint32_t status, kind;
    bool held;
  } cases[] = {{kWireStand, 0x40000098, false}, {kWireSpin, 0x40000098, false}, {kPoleHold, 0x400000BB, false},
               {TRuvio::kStatusCarried, 0x10000001, false}, {kHold, 0x08000008, true}};
  ::testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    for (const bool destroyed : {true, false}) {
      SpecialStage st(floorAt0);
      auto link = std::make_unique<Link>(c.kind);
      st.place(c.status, {0, 100, 0});
      st.player.mInput.mHeld = 0x200;
      (c.held ? st.player.mHeldObj : st.player.mHolder) = link.get();
      if (destroyed) link.reset();
      else link->mLiveFlag |= TLiveActor::LIVE_DEAD;
      st.frame();
      EXPECT_EQ(st.player.mStatus, kDropFall) << std::hex << c.status << " destroyed " << destroyed;
      EXPECT_EQ(st.player.starts, std::vector<std::uint32_t>{kDropFall});
      EXPECT_EQ(st.player.mHolder, nullptr);
      EXPECT_EQ(st.player.mHeldObj, nullptr);
      if (link) {
        EXPECT_TRUE(link->messages.empty()) << "a dead link takes no message";
      }
    }
  }
  ::testing::internal::GetCapturedStderr();
}

// A ledge wall ahead (facing +z) with the ledge top at 0: the stick straight ahead pulls up only
// with room above; without room the player does not move at all.
void ledgeAhead(fx::ColFile& c) {
  fx::col_add_floor(c, 0, -500, 20, 500, 500, 0.0f);
  fx::col_add_wall_z(c, 0, -500, 500, 20, -1000, 0, false);
}

TEST(PlayerSpecial, LedgeStraightAheadNeedsRoom) {
  for (const bool room : {true, false}) {
    SpecialStage st(ledgeAhead);
    st.place(kLedgeHang, {0, 0, 0});
    st.player.mStatusTimer = 50;
    st.player.mGroundHeight = 0.0f;
    st.player.mRoofHeight = room ? 1000.0f : 120.0f;
    st.stick(0, 32.0f);
    const Vec before = st.player.mPosition;
    st.pass(TRuvio::kInStick);
    EXPECT_EQ(st.player.mStatus, room ? kLedgeUp : kLedgeHang) << room;
    if (!room) {
      EXPECT_EQ(st.player.mPosition.x, before.x);
      EXPECT_EQ(st.player.mPosition.z, before.z);
      EXPECT_EQ(st.player.played.back().row, 51) << "hanging still";
    }
  }
}

// A fence (kind 266) 40 ahead of a player facing +z; the other map has a plain wall there.
void fenceAhead(fx::ColFile& c) {
  fx::col_add_floor(c, 0, -500, -500, 500, 500, 0.0f);
  fx::col_add_wall_z(c, 266, -500, 500, 40, -500, 1000, false);
}
void plainWallAhead(fx::ColFile& c) {
  fx::col_add_floor(c, 0, -500, -500, 500, 500, 0.0f);
  fx::col_add_wall_z(c, 0, -500, 500, 40, -500, 1000, false);
}

// On a fence the stick climbs by mFenceSpeed (2) a frame only while the fence goes on there; with
// no wall ahead the catch falls 0x208B6 and the climb 0x88C, both turned round.
TEST(PlayerSpecial, FenceClimbNeedsTheFence) {
  {
    SpecialStage st(fenceAhead);
    st.place(0x38000368, {0, 100, 0});
    st.player.mInput.mShapedY = 64.0f;
    st.pass(TRuvio::kInStick);
    EXPECT_EQ(st.player.mStatus, 0x30000569u);
    EXPECT_EQ(st.player.mPosition.y, 100.0f + 64.0f / 64.0f * 2.0f);
    EXPECT_EQ(st.player.mFacing, 0) << "facing the fence";
    EXPECT_EQ(st.player.played.back().row, 254);
  }
  {
    SpecialStage st(plainWallAhead);
    st.place(0x38000368, {0, 100, 0});
    st.player.mInput.mShapedY = 64.0f;
    st.pass(TRuvio::kInStick);
    EXPECT_EQ(st.player.mStatus, 0x38000368u) << "no fence there: no climb";
    EXPECT_EQ(st.player.mPosition.y, 100.0f);
  }
  struct Case {
    std::uint32_t status, fall;
  } cases[] = {{0x3000036B, kDropFall}, {0x38000368, 0x88C}, {0x3000036A, 0x88C}};
  for (const Case& c : cases) {
    SpecialStage st(floorAt0);
    st.place(c.status, {0, 100, 0});
    st.pass();
    EXPECT_EQ(st.player.mStatus, c.fall) << std::hex << c.status;
    EXPECT_EQ(st.player.mFacing, static_cast<std::int16_t>(0x8000)) << std::hex << c.status;
  }
}

// The spray state: free with the trigger up it waits mPumpWaitTime (10) frames, then locks; the
// trigger frees it again; no water gun worn, or a busy status, locks it at once.
TEST(PlayerSpecial, SprayWhileMovingWaitsThenLocks) {
  SpecialStage st(floorAt0);
  std::int32_t upper = -1;
  for (std::int32_t row = 0; row < 336 && upper < 0; ++row) {
    if (const ruvio::TRuvioAnimRow* r = ruvio::animRow(row); r != nullptr && TRuvio::rowHasUpperBody(*r)) upper = row;
  }
  ASSERT_GE(upper, 0) << "a row with an upper-body animation";
  TRuvio& p = st.player;
  st.place(TRuvio::kStatusWalk, {0, 0, 0});
  st.player.playAnimation(upper, 1.0f);
  p.mFlags = TRuvio::kFlagBackpack;
  p.mSprayState = 0;
  p.mInput.mRightRaw = 0;
  p.updateSprayWhileMoving();
  EXPECT_EQ(p.mSprayState, 1);
  EXPECT_EQ(p.mSprayCountdown, 10);
  for (int i = 9; i >= 1; --i) {
    p.updateSprayWhileMoving();
    ASSERT_EQ(p.mSprayState, 1) << i;
    ASSERT_EQ(p.mSprayCountdown, i);
  }
  p.updateSprayWhileMoving();
  EXPECT_EQ(p.mSprayState, 5) << "the wait ran out";
  p.mInput.mRightRaw = 200;
  p.updateSprayWhileMoving();
  EXPECT_EQ(p.mSprayState, 0) << "the trigger frees it";
  struct Case {
    const char* what;
    std::function<void(TRuvio&)> change;
  } cases[] = {
      {"no water gun worn", [](TRuvio& q) { q.mFlags = 0; }},
      {"a busy status", [](TRuvio& q) { q.mStatus = 0x1302; }},
      {"sunk past the pump limit", [](TRuvio& q) { q.mSinkAmount = 240.0f * 0.25f + 1.0f; }},
  };
  for (const Case& c : cases) {
    st.place(TRuvio::kStatusWalk, {0, 0, 0});
    p.mFlags = TRuvio::kFlagBackpack;
    p.mSinkAmount = 0.0f;
    p.mSprayState = 0;
    c.change(p);
    p.updateSprayWhileMoving();
    EXPECT_EQ(p.mSprayState, 5) << c.what;
  }
}

// The map's wire grip offers its wire by message 4: the player hangs on it (the grip as holder,
// the wire's ends and the projected position); the jump off lets the grip go by message 8.
TEST(PlayerSpecial, MapWireGripHoldAndRelease) {
  SpecialStage st(floorAt0);
  TMapWire wire;
  wire.mStart = {0, 1000, 0};
  wire.mEnd = {1000, 1000, 0};
  wire.mDelta = {1000, 0, 0};
  wire.mLength = 1000.0f;
  MapWireManager manager("wires");
  manager.mGrips = new TMapWireGrip*[1]();
  manager.mGripCapacity = 1;
  TMapWireGrip& grip = *manager.addGrip(&st.player);
  grip.mWire = &wire;
  Link other(TMapWireGripActor::kActorKind);
  EXPECT_FALSE(st.player.receiveMessage(&other, TMapWireGrip::kMessageTake)) << "not a grip of the wires";
  st.place(0x88C, {300, 900, 0});
  st.player.mVelocity.y = 10.0f;  // rising into it: the hands take it
  st.player.mFacing = 0x4000;
  EXPECT_TRUE(st.player.receiveMessage(&grip.mHit, TMapWireGrip::kMessageTake));
  grip.mAttached = &st.player;
  EXPECT_EQ(st.player.mHolder, &grip.mHit);
  EXPECT_EQ(st.player.mStatus, kWireHang);
  EXPECT_FLOAT_EQ(st.player.mWire.mPosition, 0.3f);
  EXPECT_FALSE(st.player.receiveMessage(&grip.mHit, TMapWireGrip::kMessageTake)) << "already holding on";
  // The grip's update keeps a player that hangs on it attached.
  {
    MapWireManager empty("no wires");
    grip.update(empty);
  }
  EXPECT_EQ(grip.mAttached, &st.player) << "the grip sees the player's hold";
  grip.mReleased = false;
  grip.mWire = &wire;
  st.player.mRoofHeight = 5000.0f;
  st.player.mGroundHeight = 0.0f;
  // The action button lets go.
  st.frame(0x8000);
  EXPECT_EQ(st.player.mStatus, 0x208BAu);
  EXPECT_EQ(st.player.mHolder, nullptr);
  EXPECT_EQ(grip.mAttached, nullptr);
  EXPECT_TRUE(grip.mReleased);
}

// The hang's stick windows at their edges, as offsets of the stick from the wire's heading
// (heading - stick, 16-bit): forward from -8191 to 13652, let go to 19114, back to 40959, climb
// to 57344 (-8192). The wire runs along +x (heading 0x4000) and is long enough for any step.
TEST(PlayerSpecial, WireHangStickWindowsMeetAtTheirEdges) {
  SpecialStage st(floorAt0);
  struct Case {
    std::uint16_t offset;
    std::int32_t walk;
    float step;
  } cases[] = {
      {0, ruvio::special::kWalkMoved, 3.0f},          {13652, ruvio::special::kWalkMoved, 3.0f},
      {13653, ruvio::special::kWalkLetGo, 0.0f},      {19114, ruvio::special::kWalkLetGo, 0.0f},
      {19115, ruvio::special::kWalkMoved, -3.0f},     {40959, ruvio::special::kWalkMoved, -3.0f},
      {40960, ruvio::special::kWalkClimb, 0.0f},      {57344, ruvio::special::kWalkClimb, 0.0f},
      {57345, ruvio::special::kWalkMoved, 3.0f},      {65535, ruvio::special::kWalkMoved, 3.0f},
  };
  for (const Case& c : cases) {
    st.hangOnWire(kWireHang, nullptr, 1000.0f, 0.5f);
    st.player.mStickDirection = static_cast<std::int16_t>(0x4000 - c.offset);
    float step = 99.0f;
    EXPECT_EQ(st.player.wireStickWalk(0x4000, &step), c.walk) << c.offset;
    EXPECT_EQ(step, c.step) << c.offset;
    EXPECT_EQ(st.player.mWire.mPosition, 0.5f + c.step / 1000.0f) << c.offset;
  }
}

}  // namespace
