// The stage start by kind, the arrival, doors, warps, shocks, talks and holding an actor, over a
// flat synthetic floor, with the director's part watched by the player's own hooks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Player/RuvioEffect.h"
#include "StandIn/PlayerStandIn.h"
#include "Zmath/ZMath.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Player/collision_map.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;

constexpr std::uint32_t kWait = TRuvio::kStatusWait;
// The arrival status. Its argument carries the effect choice in the high byte and the variant in
// the low one: the entry with effect 1 gives 0x102 when the facing is kept and 0x101 when it is
// turned round, and the plain entry gives 0x200.
constexpr std::uint32_t kArrive = 0x1337;

// An actor that records the messages it gets and answers as told.
struct Actor : TLiveActor {
  Actor() : TLiveActor("actor") {}
  std::vector<std::uint32_t> messages;
  bool accepts = true;
  // The message is recorded before the answer, so a refused message counts as sent too; the
  // lifting test relies on this.
  bool receiveMessage(HitActor*, std::uint32_t message) override {
    messages.push_back(message);
    return accepts;
  }
};

// A player whose animation does not advance by itself: a test sets frame and atEnd, and the status
// handlers read them back through the overrides. What the handlers ask of the director is answered
// from plain fields, and what they request is stored in order.
struct EventPlayer : TRuvio {
  EventPlayer() {
    // The sine table is shared by the whole program, so it is filled when it is still null and
    // otherwise left as it is. The 12 is a power of two: 4096 steps a turn.
    if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
  }
  std::int32_t row = -1;
  float frame = 0.0f;
  bool atEnd = false;
  bool locked = false, exitsClosed = false;
  std::int32_t mode = 0;
  TLiveActor* partner = nullptr;
  std::vector<std::uint32_t> voices;
  std::vector<std::uint16_t> areas;
  std::vector<std::uint8_t> talkStates;
  float playAnimation(std::int32_t r, float) override {
    // Keeps the last row asked for and returns the frame the test has set. Until a handler plays
    // something, row is -1, which playingAnimation() reports as 0xFFFF.
    row = r;
    return frame;
  }
  std::uint16_t playingAnimation() const override { return static_cast<std::uint16_t>(row); }
  float playingAnimFrame() const override { return frame; }
  bool playingAnimAtEnd() const override { return atEnd; }
  void startVoice(std::uint32_t id) override { voices.push_back(id); }
  bool isLockedArea() const override { return locked; }
  std::int32_t eventMode() const override { return mode; }
  bool isCartStage() const override { return false; }
  TLiveActor* talkPartner() const override { return partner; }
  void setTalkState(std::uint8_t s) override { talkStates.push_back(s); }
  void requestAreaChange(std::uint16_t area, TLiveActor*) override { areas.push_back(area); }
  void requestEventDemo(TLiveActor*) override {}
  bool plazaExitsClosed() const override { return exitsClosed; }
};

void flatFloor(fx::ColFile& c) { fx::col_add_floor(c, 0, -3000, -3000, 3000, 3000, 0.0f); }

// The base is built before the member p, so the floor at height 0 is already there when the player
// is constructed.
struct Stage : CollisionMap {
  EventPlayer p;
  Stage() : CollisionMap(flatFloor, "event.col") {}
  // Writes the fields directly, so no status change runs. Timer and phase go back to 0 so that the
  // next pass is the first one of the status. Held actor, holder, partner, voices, row, frame and
  // atEnd are left alone: a test that places the player twice has to reset those it depends on.
  void place(Vec at, std::uint32_t status, std::uint32_t arg = 0) {
    p.mPosition = p.mPrevPosition = at;
    p.mFacing = p.mModelYaw = 0;
    p.mStatus = status;
    p.mStatusArg = arg;
    p.mStatusTimer = p.mStatusPhase = 0;
    p.mGroundHeight = 0.0f;
  }
  // One pass of the status's group handler with these inputs.
  std::int32_t handle(std::uint32_t input = 0) {
    // The last position is taken over as the previous one before the pass, and the input is
    // replaced whole, so a jump given to one pass does not last into the next.
    p.mPrevPosition = p.mPosition;
    p.mInputFlags = input;
    // Bits 6 to 8 of the status name the group. For 0x387, 0x387 >> 6 is 14 and 14 & 7 is 6, the
    // hold group; 0x1337 gives 76 & 7 = 4 and goes to the event group.
    return ((p.mStatus >> 6) & 7) == 6 ? p.runHoldGroup() : p.runEventGroup();
  }
};

// The plain start takes the player from any status tried here, while the entries need
// kStatusPlaced; otherwise they return false and leave position, facing, flags and status as they
// were.
TEST(PlayerEvent, StartKindsPlaceOnlyAPlayerWaitingToBePlaced) {
  const float point[3] = {300, 0, -700};
  struct Case {
    const char* what;
    int kind;  // 0 plain start, 1 entry, 2 entry with effect (facing kept), 3 the same turned round
    bool locked;
    std::uint32_t from, status, arg;
    float x;
    std::int16_t facing;
    std::uint32_t flags;
  } cases[] = {
      {"plain start", 0, false, TRuvio::kStatusPlaced, kWait, 0, 300, 0x4000, 0},
      {"plain start in any status", 0, false, TRuvio::kStatusWalk, kWait, 0, 300, 0x4000, 0},
      {"entry: arrival variant 0, effect 2", 1, false, TRuvio::kStatusPlaced, kArrive, 0x200, 300, 0x4000, 0},
      {"entry, already placed", 1, false, TRuvio::kStatusWalk, TRuvio::kStatusWalk, 0, 5, 0, 0},
      {"entry with effect, facing kept", 2, false, TRuvio::kStatusPlaced, kArrive, 0x102, 300, 0x4000, 0},
      // 270 degrees: 270 x 182.04445 = 49152.0 truncated, 0xC000.
      {"entry with effect, turned round", 3, false, TRuvio::kStatusPlaced, kArrive, 0x101, 300, -0x4000, 0},
      {"entry with effect, already placed", 2, false, kWait, kWait, 0, 5, 0, 0},
      // The locked areas dive where the scene put the player, helmet on and the gun worn.
      {"locked area", 0, true, TRuvio::kStatusPlaced, TRuvio::kStatusDive, 0, 5, 0, 0x1000 | 0x2000 | 0x8000},
      {"locked area, entry", 1, true, TRuvio::kStatusPlaced, TRuvio::kStatusDive, 0, 5, 0, 0x1000 | 0x2000 | 0x8000},
      {"locked area, entry with effect", 2, true, TRuvio::kStatusPlaced, TRuvio::kStatusDive, 0, 5, 0,
       0x1000 | 0x2000 | 0x8000},
  };
  for (const Case& c : cases) {
    Stage st;
    EventPlayer& p = st.p;
    p.locked = c.locked;
    st.place({5, 0, 5}, c.from);
    p.mDisplayFlags = 0;
    p.mFlags = 0;
    // A second nozzle that differs from the diving one: had the locked start left it alone,
    // changing to the second would end on 4 instead of 2.
    p.mWaterGun.mSecondNozzle = 4;
    bool placed = false;
    if (c.kind == 0) placed = p.setStartPosition(point, 90.0f);
    if (c.kind == 1) placed = p.enterStage(point, 90.0f);
    if (c.kind == 2) placed = p.enterStageWithEffect(point, 90.0f, true, 1);
    // With false the facing gets half a turn more: 90 degrees becomes 270, which is 0xC000 and
    // reads as -0x4000 in the signed 16-bit facing. With true it stays at 0x4000.
    if (c.kind == 3) placed = p.enterStageWithEffect(point, 90.0f, false, 1);
    // A refused start is one that leaves the status alone. The plain start reports true in every
    // case here, hence the exception for kind 0.
    EXPECT_EQ(placed, c.status != c.from || c.kind == 0) << c.what;
    EXPECT_EQ(p.mStatus, c.status) << c.what;
    EXPECT_EQ(p.mStatusArg, c.arg) << c.what;
    EXPECT_EQ(p.mPosition.x, c.x) << c.what;
    EXPECT_EQ(p.mFacing, c.facing) << c.what;
    EXPECT_EQ(p.mFlags, c.flags) << c.what;
    // The diving nozzle becomes the second one too, so the change to the second keeps it.
    EXPECT_EQ(p.mWaterGun.mNozzle, c.locked ? 2 : 0) << c.what << ": the second nozzle after the diving one";
    // Shown when placed standing or diving; the arrival shows the body from its own first frame.
    const bool shown = placed && c.status != kArrive;
    EXPECT_EQ(p.mDisplayFlags & 0x2, shown ? 0x2u : 0u) << c.what;
    if (c.status == kArrive) {
      EXPECT_EQ(p.mGroundHeight, 0.0f) << c.what;
      // Row 195 comes from the entry call itself, since no pass has run yet. For variant 0 the
      // first handled frame changes it to 302, as the arrival test shows.
      EXPECT_EQ(p.row, 195) << c.what;
    }
  }
}

// On the cart stage both calls give the same riding status and show the body at once, even without
// a point; the entry does not go through the arrival.
TEST(PlayerEvent, TheCartStageStartsRidingWhateverTheKind) {
  struct Cart : EventPlayer {
    bool isCartStage() const override { return true; }
  };
  for (const int kind : {0, 1}) {
    Cart p;
    p.mStatus = TRuvio::kStatusPlaced;
    p.mDisplayFlags = 0;
    if (kind == 0) p.setStartPosition(nullptr, 0.0f);
    else p.enterStage(nullptr, 0.0f);
    EXPECT_EQ(p.mStatus, 0x800447u) << kind;
    EXPECT_NE(p.mDisplayFlags & 0x2, 0u) << kind;
  }
}

// The one-row statuses and the sand rows by their argument; the fatal falls land dying.
TEST(PlayerEvent, PoseRowsByStatusAndArgument) {
  struct Case {
    std::uint32_t status, arg;
    std::int32_t row;
    std::uint32_t input, argAfter;
  } cases[] = {
      {0x1310, 0, 290, 0, 0},  // into the bottle, as the map objects' builtin asks
      {0x21313, 0, 121, 0, 0},
      {0x2033C, 0, 293, 0, 0},
      {0x2033C, 0, 293, TRuvio::kInJump, 2},
      {0x2033C, 1, 291, TRuvio::kInJump, 3},
      {0x2033C, 2, 294, TRuvio::kInJump, 2},
      {0x2033C, 3, 292, 0, 3},
  };
  // In 0x2033C the row follows from the argument as it was before the input is read. A jump adds 2
  // to the stuck arguments 0 and 1, so the pass that takes it still plays 293 and leaves 2, which
  // stands for row 294. At 2 a further jump changes nothing.
  for (const Case& c : cases) {
    Stage st;
    st.place({0, 0, 0}, c.status, c.arg);
    st.handle(c.input);
    EXPECT_EQ(st.p.row, c.row) << std::hex << c.status << " " << c.arg;
    EXPECT_EQ(st.p.mStatus, c.status);
    EXPECT_EQ(st.p.mStatusArg, c.argAfter) << std::hex << c.status << " " << c.arg;
  }
  for (const std::uint32_t stuck : {0u, 1u}) {
    Stage st;
    st.place({0, 0, 0}, 0x2033C, stuck);
    st.p.atEnd = true;
    st.handle();
    EXPECT_EQ(st.p.mStatus, 0x2033Cu) << "the stuck rows wait for the jump";
  }
  Stage st;
  // Once the argument is 2 the player is free, and now the end of the row does lead to the wait.
  st.place({0, 0, 0}, 0x2033C, 2);
  st.p.atEnd = true;
  EXPECT_EQ(st.handle(), 1);
  EXPECT_EQ(st.p.mStatus, kWait);

  struct Fall {
    std::uint32_t status;
    std::int32_t row;
  } falls[] = {{0x10001123, 232}, {0x1000192A, 86}};
  for (const Fall& f : falls) {
    Stage fs;
    fs.place({0, 30, 0}, f.status);
    // A speed to lose: the fall must have set it to 0 after its very first pass.
    fs.p.setForwardSpeed(10.0f);
    int frames = 0;
    // The limit of 60 stops a fall that never lands; the status check after the loop then fails
    // instead of the test hanging.
    while (fs.p.mStatus == f.status && frames < 60) {
      fs.handle();
      ++frames;
      EXPECT_EQ(fs.p.mForwardSpeed, 0.0f);
      EXPECT_EQ(fs.p.mPosition.x, 0.0f);
    }
    EXPECT_EQ(fs.p.row, f.row);
    EXPECT_EQ(fs.p.mStatus, TRuvio::kStatusDying);
    EXPECT_EQ(fs.p.mPosition.y, 0.0f);
  }
}

TEST(PlayerEvent, AStartWithoutAPointKeepsThePositionAndProbesTheGroundAgain) {
  for (const int kind : {0, 1}) {
    Stage st;
    st.place({120, 300, -40}, TRuvio::kStatusPlaced);
    // Ground height, triangle and jump start get values the floor cannot give, so the checks below
    // pass only if the start has probed again. The player stands at 300 and the floor is at 0, so
    // the height found is 0, not the player's own.
    st.p.mGroundHeight = -32767.0f;
    st.p.mGroundPoly = getNoGroundTriangle();
    st.p.mJumpStartY = 999.0f;
    if (kind == 0) st.p.setStartPosition(nullptr, 45.0f);
    else st.p.enterStage(nullptr, 45.0f);
    EXPECT_EQ(st.p.mPosition.x, 120.0f) << kind;
    EXPECT_EQ(st.p.mPosition.y, 300.0f) << kind;
    EXPECT_EQ(st.p.mPosition.z, -40.0f) << kind;
    // Without a point the angle is dropped as well: 45 degrees were passed and the facing stays 0.
    EXPECT_EQ(st.p.mFacing, 0) << kind;
    EXPECT_EQ(st.p.mGroundHeight, 0.0f) << kind;
    EXPECT_NE(st.p.mGroundPoly, getNoGroundTriangle()) << kind;
    EXPECT_EQ(st.p.mJumpStartY, 0.0f) << kind;
  }
}

// enterStage's arrival: 112 frames of the appearing row (bit 0x200), then the fall onto the floor
// and the wait 0x0C000230; with the diving helmet it dives instead of falling.
TEST(PlayerEvent, TheArrivalWaitsThenLandsOrDives) {
  for (const bool helmet : {false, true}) {
    Stage st;
    EventPlayer& p = st.p;
    st.place({0, 0, 0}, TRuvio::kStatusPlaced);
    const float point[3] = {0, 40, 0};
    ASSERT_TRUE(p.enterStage(point, 0.0f));
    // Set after the entry, which still works because the helmet is looked at when the waiting
    // ends, not when the arrival begins.
    if (helmet) p.mFlags |= TRuvio::kFlagHelmet;
    // Whatever the entry itself has requested is cleared, so the count below belongs to the first
    // pass alone.
    standin::clearPlayerCalls();
    clearPlayerEffectRequests();
    st.handle();
    EXPECT_EQ(p.row, 302);
    EXPECT_EQ(playerEffectRequests(36), 1u) << "the body-joint particles of effect choice 2";
    for (int i = 2; i < 112; ++i) {
      st.handle();
      ASSERT_EQ(p.mStatusPhase, 1) << i;
      ASSERT_EQ(p.mPosition.y, 40.0f) << i;
    }
    st.handle();  // the 112th frame
    if (helmet) {
      EXPECT_EQ(p.mStatus, TRuvio::kStatusDive);
      continue;
    }
    ASSERT_EQ(p.mStatusPhase, 2);
    int frames = 0;
    // The fall starts at 40 above the floor. The limit again turns a missing landing into a failed
    // check on the phase.
    while (p.mStatusPhase == 2 && frames < 60) {
      st.handle();
      ++frames;
    }
    ASSERT_EQ(p.mStatusPhase, 3) << "never landed";
    EXPECT_EQ(p.row, 317);
    EXPECT_EQ(p.mPosition.y, 0.0f);
    // One pass after landing is enough: atEnd is false throughout, so the landing row is not
    // waited for.
    EXPECT_EQ(st.handle(), 1);
    EXPECT_EQ(p.mStatus, 0x0C000230u);
    EXPECT_NE(p.mDisplayFlags & 0x2, 0u);
  }
}

// The row already playing decides the step: 0x1321 gives 150 ahead with row 96 and 150 back with
// row 0. Facing 0 points along +z, so x stays at 10.
TEST(PlayerEvent, DoorsMoveTheirStepAlongTheFacing) {
  struct Case {
    std::uint32_t status;
    std::int32_t row;
    float z;
  } cases[] = {{0x1320, 95, 150.0f}, {0x1321, 96, 150.0f}, {0x1320, 233, 150.0f}, {0x1321, 0, -150.0f}};
  for (const Case& c : cases) {
    Stage st;
    EventPlayer& p = st.p;
    st.place({10, 0, 0}, c.status);
    p.row = c.row;
    p.mForwardSpeed = 5.0f;
    // The voice starts once over the three passes and the position holds still; the whole step is
    // made in the pass where the row ends.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(st.handle(), 0);
    EXPECT_EQ(p.voices, std::vector<std::uint32_t>{30852}) << c.row;
    EXPECT_EQ(p.mForwardSpeed, 0.0f);
    EXPECT_EQ(p.mPosition.z, 0.0f);
    p.atEnd = true;
    EXPECT_EQ(st.handle(), 1);
    EXPECT_EQ(p.mStatus, kWait) << c.row;
    EXPECT_EQ(p.mPosition.z, c.z) << c.row;
    EXPECT_EQ(p.mPosition.x, 10.0f) << c.row;
  }
}

TEST(PlayerEvent, AWarpChangesTheAreaByItsKindUnlessThePlazaExitsAreClosed) {
  struct Case {
    bool closed;
    std::uint32_t kind;
    std::vector<std::uint16_t> areas;
    std::uint32_t status;
  } cases[] = {
      {false, 2, {4}, 0x1336}, {false, 0x101, {3}, 0x1336}, {false, 0, {2}, 0x1336}, {true, 2, {}, kWait},
  };
  for (const Case& c : cases) {
    Stage st;
    EventPlayer& p = st.p;
    Actor warp;
    warp.mActorKind = c.kind;
    warp.mPosition = {0, 500, 0};
    p.exitsClosed = c.closed;
    st.place({0, 0, 0}, 0x1336);
    // The warp is found through the holder: its kind selects the area and its position the point
    // the player is drawn to. With the exits closed the link is dropped, no area is asked for and
    // the player stays where it was.
    p.mHolder = &warp;
    p.mDisplayFlags = 0;
    st.handle();
    EXPECT_EQ(p.areas, c.areas) << c.kind;
    EXPECT_EQ(p.mStatus, c.status) << c.kind;
    EXPECT_NE(p.mDisplayFlags & 0x2, 0u);
    if (c.closed) {
      EXPECT_EQ(p.mHolder, nullptr);
      EXPECT_EQ(p.mPosition.y, 0.0f);
      continue;
    }
    // Two percent of the way to 80 below the warp point.
    EXPECT_EQ(p.mPosition.y, 420.0f * 0.02f);
    // Together with the pass above this makes 120, after which the next phase has begun.
    for (int i = 1; i < 120; ++i) st.handle();
    EXPECT_EQ(p.mStatusPhase, 1);
    EXPECT_EQ(p.areas.size(), 1u) << "the area is asked for once";
    // The captured message past 120 frames of the balls (the counter restarted).
    for (int i = 0; i < 121; ++i) st.handle();
    EXPECT_EQ(p.mStatusPhase, 3);
    EXPECT_EQ(warp.messages, std::vector<std::uint32_t>{14});
    EXPECT_EQ(p.mDisplayFlags & 0x2, 0u);
    // The flag comes one pass after the body is hidden and the message sent.
    st.handle();
    EXPECT_NE(p.mFlags & 0x200000, 0u);
  }
}

TEST(PlayerEvent, AShockEndsInTheFallAfter120Frames) {
  Stage st;
  EventPlayer& p = st.p;
  st.place({0, 0, 0}, 0x20338);
  const std::int32_t health = p.mHealth;
  // These are 119 passes still in the shock; the 120th, further down, ends it.
  for (int i = 1; i < 120; ++i) {
    st.handle();
    ASSERT_EQ(p.mStatus, 0x20338u) << i;
  }
  EXPECT_EQ(p.row, 122);
  EXPECT_EQ(p.voices, std::vector<std::uint32_t>{30788});
  EXPECT_EQ(p.mHealth, health - 1) << "the electric goop's damage, once";
  EXPECT_EQ(st.handle(), 1);
  EXPECT_EQ(p.mStatus, 0x88Du);
  // The size is asserted before voices[1] is read, as a shorter vector would be read past its end.
  // It is a lower bound because the fall adds to the list too.
  ASSERT_GE(p.voices.size(), 2u);
  EXPECT_EQ(p.voices[1], 30802u) << "the shock's end, before the fall's own voice";
  EXPECT_EQ(p.mHealth, health - 1);
}

TEST(PlayerEvent, TalkingStepsBackToItsDistanceTurnsAndWaitsWhenThePartnerGoes) {
  Stage st;
  EventPlayer& p = st.p;
  Actor partner;
  partner.mPosition = {30, 0, 40};  // 50 away along (0.6, 0.8) from the player at the origin
  p.partner = &partner;
  st.place({0, 0, 0}, TRuvio::kStatusTalk);
  p.mFacing = 0x4000;
  // The first pass already moves the player back to 100 from the partner: 50 away along (0.6, 0.8)
  // becomes (30 - 60, 40 - 80) = (-30, -40). It stays on the same line, so the direction to turn
  // to does not change.
  st.handle();
  EXPECT_EQ(p.row, 217);
  EXPECT_NEAR(p.mPosition.x, 30.0f - 60.0f, 1e-4f);
  EXPECT_NEAR(p.mPosition.z, 40.0f - 80.0f, 1e-4f);
  // Facing the partner (+0.6, +0.8) from 0x4000 turns by 1024 a frame until within.
  int frames = 0;
  // The partner lies at about 36.9 degrees, angle 6712, so from 0x4000 = 16384 there are 9672 to
  // turn: nine full steps of 1024 and a rest of about 456. The rest is why the step is checked
  // only while the phase is still 1.
  while (p.mStatusPhase == 1 && frames < 40) {
    const std::int16_t before = p.mFacing;
    st.handle();
    if (p.mStatusPhase == 1) {
      ASSERT_EQ(static_cast<std::int16_t>(before - p.mFacing), 1024);
    }
    ++frames;
  }
  EXPECT_EQ(p.talkStates, std::vector<std::uint8_t>{2});
  // A nonzero event mode, here 2, keeps the talk going; at 0 the next pass goes back to the wait.
  p.mode = 2;
  st.handle();
  EXPECT_EQ(p.mStatus, TRuvio::kStatusTalk);
  p.mode = 0;
  st.handle();
  EXPECT_EQ(p.mStatus, kWait);

  // A partner that is dead, or none, is never read: the player waits.
  for (const bool none : {false, true}) {
    st.place({0, 0, 0}, TRuvio::kStatusTalk);
    partner.mLiveFlag |= TLiveActor::LIVE_DEAD;
    p.partner = none ? nullptr : &partner;
    EXPECT_EQ(st.handle(), 1);
    EXPECT_EQ(p.mStatus, kWait);
    // Stepping back from the partner at (30, 0, 40) would have put x at -30.
    EXPECT_EQ(p.mPosition.x, 0.0f);
  }
}

// The let-go frame is tried from one frame before it. Two passes on the frame itself show that the
// message is sent once, and the status lasts until atEnd although the hands are already empty.
TEST(PlayerEvent, HoldingLetsGoAtItsFrameAndFallsWhenTheActorIsGone) {
  struct Case {
    const char* what;
    std::uint32_t status;
    float letGoFrame;
    std::uint32_t message;
    std::vector<std::uint32_t> voices;
  } cases[] = {
      {"put down", 0x80000387, 20.0f, 6, {}},
      {"throw", 0x80000588, 4.0f, 7, {30863}},
  };
  for (const Case& c : cases) {
    Stage st;
    EventPlayer& p = st.p;
    Actor held;
    st.place({0, 0, 0}, c.status);
    p.mHeldObj = &held;
    p.frame = c.letGoFrame - 1.0f;
    st.handle();
    EXPECT_TRUE(held.messages.empty()) << c.what;
    p.frame = c.letGoFrame;
    st.handle();
    st.handle();
    EXPECT_EQ(held.messages, std::vector<std::uint32_t>{c.message}) << c.what << ": once";
    EXPECT_EQ(p.mHeldObj, nullptr) << c.what;
    EXPECT_EQ(p.voices, c.voices) << c.what;
    EXPECT_EQ(p.mStatus, c.status) << c.what << ": the row plays out";
    p.atEnd = true;
    st.handle();
    EXPECT_EQ(p.mStatus, kWait) << c.what;

    // Gone before the frame: dead or its link cleared as it went. It is not sent anything.
    for (const bool dead : {true, false}) {
      Actor other;
      st.place({0, 0, 0}, c.status);
      // Left true by the part above, since place does not reset it.
      p.atEnd = false;
      p.frame = c.letGoFrame;
      if (dead) other.mLiveFlag |= TLiveActor::LIVE_DEAD;
      p.mHeldObj = dead ? &other : nullptr;
      // The missing actor is noticed in the first pass, which falls at once instead of playing the
      // row.
      EXPECT_EQ(st.handle(), 1) << c.what;
      EXPECT_EQ(p.mStatus, 0x208B6u) << c.what << (dead ? ": dead" : ": went");
      EXPECT_TRUE(other.messages.empty()) << c.what;
      EXPECT_EQ(p.mHeldObj, nullptr) << c.what;
    }
  }
}

// The actor to lift is the talk partner the talk start chose (or one already held): it takes
// message 4 at frame 11 and becomes the held actor.
TEST(PlayerEvent, LiftingTakesAnActorThatAcceptsAtFrame11) {
  for (const bool accepts : {true, false})
  for (const bool partner : {true, false}) {
    SCOPED_TRACE(::testing::Message() << "accepts " << accepts << " partner " << partner);
    Stage st;
    EventPlayer& p = st.p;
    Actor box;
    box.accepts = accepts;
    st.place({0, 0, 0}, 0x383);
    if (partner) {
      p.partner = &box;
    } else {
      // The other way in: the actor is already held when the lift starts. If it refuses message 4,
      // the link is cleared here too.
      p.mHeldObj = &box;
    }
    p.mSprayState = 0;
    p.frame = 10.0f;
    st.handle();
    EXPECT_TRUE(box.messages.empty());
    p.frame = 11.0f;
    st.handle();
    // A second pass on frame 11 must not send the message again.
    st.handle();
    EXPECT_EQ(box.messages, std::vector<std::uint32_t>{4});
    EXPECT_EQ(p.row, 107);
    if (!accepts) {
      EXPECT_EQ(p.mStatus, kWait);
      EXPECT_EQ(p.mHeldObj, nullptr);
      EXPECT_TRUE(p.voices.empty());
      continue;
    }
    EXPECT_EQ(p.voices, std::vector<std::uint32_t>{30863});
    EXPECT_EQ(p.mStatus, 0x383u);
    // The row has to end before the player waits with the actor in hand; the spray state, set to 0
    // above, has become 2 by then.
    p.atEnd = true;
    st.handle();
    EXPECT_EQ(p.mStatus, kWait);
    EXPECT_EQ(p.mHeldObj, &box);
    EXPECT_EQ(p.mSprayState, 2);
  }
}

TEST(PlayerEvent, HighAboveTheGroundHoldingLetsGoAndFallsButGettingUpDoesNot) {
  Stage st;
  EventPlayer& p = st.p;
  Actor held;
  st.place({0, 300, 0}, 0x80000588);
  p.mGroundHeight = 0.0f;
  p.mHeldObj = &held;
  EXPECT_EQ(st.handle(TRuvio::kInHigh), 1);
  EXPECT_EQ(p.mStatus, 0x88Cu);
  EXPECT_EQ(p.mHeldObj, nullptr);
  EXPECT_EQ(held.messages, std::vector<std::uint32_t>{7}) << "let go with the release message";
  // The player now stands on the floor, at height 0, and still falls: the input bit decides, not
  // the position. Without that bit, below, the getting-up row 90 plays and the status stays.
  st.place({0, 0, 0}, 0x386);
  EXPECT_EQ(st.handle(TRuvio::kInHigh), 1);
  EXPECT_EQ(p.mStatus, 0x88Cu) << "getting up falls by its own rule";
  st.place({0, 0, 0}, 0x386);
  st.handle();
  EXPECT_EQ(p.row, 90);
  EXPECT_EQ(p.mStatus, 0x386u);
}

}  // namespace
