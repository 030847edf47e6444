// The player's contacts with fake actors over a flat synthetic floor: the answers by sender kind
// (items not ready, damage or push-out during the flash, nozzle items while riding), the wire
// catch's end swap past a quarter turn, the door's sides and the kick with a held actor, the hold
// links cut when one-sided, and the hit list's kicks, stomps, pick-ups, push-outs and the ride
// creature's mount window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Map/objects/MapWire.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/liveactor/LiveActor.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Player/collision_map.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

// Runs the player's contact code one call at a time: each case builds a fresh Stage, writes the
// player's state straight into its fields, and then calls receiveMessage, validateHoldLinks or
// checkActorContacts once or twice. The senders record the messages they get and ContactPlayer
// records the rows, voices and jumps asked for, so a case can compare both sides of a contact as
// well as the final status and position. Stage::place has to come before the fields it resets,
// such as velocity and facing, are given their case values.
KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;

constexpr std::uint32_t kWait = 0x0C400201, kFall = 0x88C, kHold = 0x560, kWireStand = 0x350,
                        kWireHang = 0x10000357;

// An actor of a kind that records its messages and says what the contacts ask of it.
struct Fake : TLiveActor, TRuvio::TContactFacts {
  // The defaults put the sender at the origin with radius 50, and that 50 is one term of the
  // push-out and reach sums quoted in the tests. Changing it moves every expected x after a
  // push-out.
  explicit Fake(std::uint32_t kind, Vec at = {0, 0, 0}, float radius = 50.0f) : TLiveActor("fake") {
    mActorKind = kind;
    mPosition = at;
    mDamageRadius = radius;
  }
  std::vector<std::uint32_t> messages;
  // The answer given to every message. It decides whether an attempt takes hold: a refused stomp
  // leaves the player falling and a refused pick-up leaves the hands empty.
  bool accept = true;
  bool appearing = false;
  // Well past the 120 frames an extra life needs, so a sender counts as long out unless a case
  // lowers this.
  std::int32_t frames = 1000;
  // Null means that the actor names no one. The same link is returned for both values of
  // playerLink's argument, so a case sets it once whether the actor holds or is held.
  const HitActor* link = nullptr;
  bool receiveMessage(HitActor*, std::uint32_t message) override {
    // Recorded before the answer is given, so a refused message still shows up: the refused stomp
    // expects {0} in the list.
    messages.push_back(message);
    return accept;
  }
  bool isAppearing() const override { return appearing; }
  std::int32_t appearedFrames() const override { return frames; }
  const HitActor* playerLink(bool) const override { return link; }
};

// A live actor that knows nothing of the contacts: only its own links speak for it.
struct Plain : TLiveActor {
  Plain() : TLiveActor("plain") {}
  std::vector<std::uint32_t> messages;
  bool receiveMessage(HitActor*, std::uint32_t message) override {
    messages.push_back(message);
    return true;
  }
};

// The real player logic with its outside queries answered from plain fields. A case sets frame,
// riding, creature and spot, and afterwards reads what was recorded. startJump hands the requested
// code back unchanged, so the status after a stomp can be compared with the code that was asked
// for.
struct ContactPlayer : TRuvio {
  std::vector<std::int32_t> rows;
  std::vector<std::uint32_t> voices, starts;
  float frame = 0.0f;
  bool riding = false;
  bool creature = false;
  TRideSpot spot;
  std::uint32_t startJump(std::uint32_t code, std::uint32_t) override {
    starts.push_back(code);
    return code;
  }
  bool isLockedArea() const override { return false; }
  std::int32_t eventMode() const override { return 0; }
  void startVoice(std::uint32_t id) override { voices.push_back(id); }
  float playAnimation(std::int32_t row, float) override {
    rows.push_back(row);
    return 0.0f;
  }
  std::uint16_t playingAnimation() const override {
    // With nothing played this gives 0, which is also a valid row. Tests that must tell the two
    // apart look at rows.empty() instead, as the door test does with its -1.
    return rows.empty() ? 0 : static_cast<std::uint16_t>(rows.back());
  }
  float playingAnimFrame() const override { return frame; }
  bool isRidingTarbo() const override { return riding; }
  // The spot is filled in even when there is no creature; only the return value tells the caller
  // whether it counts.
  bool rideCreatureSpot(TRideSpot* out) const override {
    *out = spot;
    return creature;
  }
  std::int32_t mounted = 0;
  void mountCreature() override { ++mounted; }
  void setTalkPartner(TLiveActor*) override {}
};

// Spans 2000 each way in x and z at height 0, so every place used in these tests lies over it and
// agrees with the mGroundHeight of 0 that place writes.
void floorAt0(fx::ColFile& c) { fx::col_add_floor(c, 0, -2000, -2000, 2000, 2000, 0.0f); }

struct Stage : CollisionMap {
  ContactPlayer p;
  Stage() : CollisionMap(floorAt0, "contact.col") {
    gPlayerCurrent = gPlayer = &p;
    standin::clearPlayerCalls();
  }
  // Runs before the member p is destroyed, so the globals do not keep pointing at a player that is
  // gone.
  ~Stage() { clearPlayerGlobals(); }
  // Writes the status directly, so no status change code runs. The previous and safe positions
  // match the current one, which leaves no movement to be read from their difference. Health,
  // flash, spray state, flags, held links and mPrevStatus are left alone; a case that depends on
  // them sets them itself.
  void place(std::uint32_t status, Vec at) {
    p.mStatus = status;
    p.mStatusPhase = p.mStatusTimer = 0;
    p.mPosition = p.mPrevPosition = p.mSafePosition = at;
    p.mVelocity = {0.0f, 0.0f, 0.0f};
    p.mForwardSpeed = 0.0f;
    p.mFacing = 0;
    p.mGroundHeight = 0.0f;
  }
  // The hit list as the grid would leave it this frame.
  void touching(std::vector<HitActor*> actors) {
    // The list is the actor's own (freed with it), as the grid's set-up makes it.
    if (p.mHitList == nullptr) p.mHitList = new HitActor*[8]();
    // The array made above has eight slots, so a list may hold at most eight actors. The pointers
    // are only borrowed and must stay valid until the contact check has run. An empty list leaves
    // a non-null array with a count of 0.
    for (std::size_t i = 0; i < actors.size(); ++i) p.mHitList[i] = actors[i];
    p.mHitCapacity = 8;
    p.mHitCount = static_cast<std::uint16_t>(actors.size());
  }
};

// Health 3 of 8 on the ground at (60, 0, 0) facing +z, the sender at the origin with radius 50.
TEST(PlayerContact, AnswersBySenderKind) {
  struct Case {
    const char* what;
    std::uint32_t kind, message;
    std::int32_t frames;
    bool appearing, riding;
    std::int16_t flash;
    bool result;
    std::int32_t health;
    std::uint32_t status;
    float x;  // after a push-out: R = 30 + 50 + 50 = 130 from the origin, at most 50 a frame
  };
  // A push-out from x = 60 would need 130 - 60 = 70 to clear the sender, but the limit of 50 a
  // frame stops it at 110. The extra life turns from refused to taken between 119 and 120 frames,
  // and one still appearing is refused even at 5000. With the flash at 5, the enemy that would
  // take health from 3 to 2 pushes the player out instead, while the fire enemy gets no answer at
  // all.
  const Case cases[] = {
      {"extra life 119 frames out", 0x20000005, 14, 119, false, false, 0, false, 3, kWait, 60.0f},
      {"extra life 120 frames out", 0x20000005, 14, 120, false, false, 0, true, 8, kWait, 60.0f},
      {"extra life still appearing", 0x20000005, 14, 5000, true, false, 0, false, 3, kWait, 60.0f},
      {"extra life not touched", 0x20000006, 0, 5000, false, false, 0, false, 3, kWait, 60.0f},
      {"heart", 0x20000004, 14, 0, false, false, 0, true, 4, kWait, 60.0f},
      {"enemy touches: common damage", 0x10000004, 14, 0, false, false, 0, true, 2, 0x20462, 60.0f},
      {"enemy during the flash pushes out", 0x10000004, 14, 0, false, false, 5, true, 3, kWait, 110.0f},
      {"enemy's other message pushes out", 0x10000004, 0, 0, false, false, 0, true, 3, kWait, 110.0f},
      {"fire enemy during the flash", 0x10000005, 14, 0, false, false, 5, false, 3, kWait, 60.0f},
      {"nozzle 1 item while riding", 0x20000022, 0, 0, false, true, 0, false, 3, kWait, 60.0f},
      {"nozzle 0 item while riding", 0x2000001F, 0, 0, false, true, 0, true, 3, kWait, 60.0f},
      {"nozzle 4 item on foot", 0x20000026, 0, 0, false, false, 0, true, 3, kWait, 60.0f},
      {"pushing map object touched", 0x4000009C, 14, 0, false, false, 0, true, 3, kWait, 110.0f},
      {"unknown kind", 0x08000099, 14, 0, false, false, 0, false, 3, kWait, 60.0f},
  };
  for (const Case& c : cases) {
    // A new stage for each case, because a contact changes health, status and position, which
    // would alter the answer to the next one.
    Stage st;
    st.place(kWait, {60, 0, 0});
    st.p.mHealth = 3;
    st.p.mDamageFlash = c.flash;
    st.p.riding = c.riding;
    Fake sender(c.kind);
    sender.frames = c.frames;
    sender.appearing = c.appearing;
    EXPECT_EQ(st.p.receiveMessage(&sender, c.message), c.result) << c.what;
    EXPECT_EQ(st.p.mHealth, c.health) << c.what;
    EXPECT_EQ(st.p.mStatus, c.status) << c.what;
    EXPECT_FLOAT_EQ(st.p.mPosition.x, c.x) << c.what;
    EXPECT_FLOAT_EQ(st.p.mPosition.z, 0.0f) << c.what;
  }
  // The table's heart case answers true to this same kind and message; here the dead flag is set
  // first and the answer must be false.
  Stage st;
  st.place(kWait, {60, 0, 0});
  st.p.mFlags |= TRuvio::kFlagDead;
  Fake heart(0x20000004);
  EXPECT_FALSE(st.p.receiveMessage(&heart, 14)) << "a dead player takes nothing";
}

// The map wire grip offers a wire from (0, 1000, 0) to (1000, 1000, 0), heading 0x4000; the player
// at x = 300 takes it at 0.3, or at 0.7 with the ends swapped.
TEST(PlayerContact, WireCatchSwapsEndsPastAQuarterTurn) {
  struct Case {
    std::int16_t facing;
    float vy;
    bool swapped;
    std::uint32_t status;
  };
  // Falling, the size of the angle decides: facing 0 is 0x4000 from the wire's heading and is
  // kept, facing -0x100 is 0x4100 away and swaps. Rising, the sign decides: heading minus facing
  // is 0x4000 for facing 0 and swaps, but -0x100 for facing 0x4100 and is kept. The vertical speed
  // also picks the final status, standing on the wire when falling and hanging from it when
  // rising.
  const Case cases[] = {
      {0, -10.0f, false, kWireStand},  // exactly a quarter turn off: kept
      {-0x100, -10.0f, true, kWireStand},
      {0x100, -10.0f, false, kWireStand},
      {0x4000, -10.0f, false, kWireStand},
      {-0x4000, -10.0f, true, kWireStand},
      {0x4000, 10.0f, false, kWireHang},  // rising: swapped whenever the wire heads left of the facing
      {0, 10.0f, true, kWireHang},
      {-0x100, 10.0f, true, kWireHang},
      {0x4100, 10.0f, false, kWireHang},
  };
  for (const Case& c : cases) {
    Stage st;
    TMapWire wire;
    // The ends, delta and length are all written by hand and must agree with each other. At x =
    // 300 the catch lies at 300 / 1000 = 0.3 from the start, or 700 / 1000 = 0.7 once the ends are
    // swapped.
    wire.mStart = {0, 1000, 0};
    wire.mEnd = {1000, 1000, 0};
    wire.mDelta = {1000, 0, 0};
    wire.mLength = 1000.0f;
    MapWireManager manager("wires");
    // The grip array and its capacity are in place before addGrip is called, with room for the
    // single grip the case uses.
    manager.mGrips = new TMapWireGrip*[1]();
    manager.mGripCapacity = 1;
    TMapWireGrip& grip = *manager.addGrip(&st.p);
    grip.mWire = &wire;
    st.place(kFall, {300, 900, 0});
    st.p.mVelocity.y = c.vy;
    st.p.mFacing = c.facing;
    ASSERT_TRUE(st.p.receiveMessage(&grip.mHit, 4)) << c.facing;
    EXPECT_EQ(st.p.mHolder, &grip.mHit);
    EXPECT_EQ(st.p.mStatus, c.status) << c.facing;
    EXPECT_FLOAT_EQ(st.p.mWire.mPosition, c.swapped ? 0.7f : 0.3f) << c.facing;
    EXPECT_FLOAT_EQ(st.p.mWire.mStart.x, c.swapped ? 1000.0f : 0.0f) << c.facing;
    Fake loose(0x40000098);
    // Drops the link from the catch just made, so that the second answer concerns only the new
    // sender, whose hit actor belongs to no grip in the manager.
    st.p.mHolder = nullptr;
    EXPECT_FALSE(st.p.receiveMessage(&loose, 4)) << "a wire the grips do not know";
  }
}

// A door 100 ahead (+z); its angle in degrees, the player facing 0.
TEST(PlayerContact, DoorSidesAndTheKickWithAHeldActor) {
  struct Case {
    const char* what;
    float doorZ, doorDegrees;
    std::uint32_t message;
    bool action, held, result;
    std::uint32_t status;
    std::int32_t row;  // -1: none played
    std::int32_t spray;
  };
  // Holding an actor gives row 233 and spray state 2 from either side; free hands give row 95 from
  // the front or 96 from the back and leave the spray state at 5. A false answer does not mean
  // that nothing happened: from the back, a message other than 17 still enters 0x1321 with row
  // 313, but only with free hands.
  const Case cases[] = {
      {"front", 100, 0, 14, true, false, true, 0x1320, 95, 5},
      {"front with a held actor", 100, 0, 14, true, true, true, 0x1320, 233, 2},
      {"front without the action", 100, 0, 14, false, false, false, kWait, -1, 5},
      {"back, message 17", 100, 180, 17, true, false, true, 0x1321, 96, 5},
      {"back, message 17 held", 100, 180, 17, true, true, true, 0x1321, 233, 2},
      {"back, other message", 100, 180, 14, true, false, false, 0x1321, 313, 5},
      {"back, other message held", 100, 180, 14, true, true, false, kWait, -1, 5},
      {"side on", 100, 90, 14, true, false, false, kWait, -1, 5},
      {"door behind the player", -100, 0, 14, true, false, false, kWait, -1, 5},
  };
  for (const Case& c : cases) {
    Stage st;
    st.place(kWait, {0, 0, 0});
    // Starts at 5 so that the change to 2 with a held actor can be seen.
    st.p.mSprayState = 5;
    st.p.mInputFlags = c.action ? static_cast<std::uint32_t>(TRuvio::kInActionAir) : 0u;
    Fake box(0x08000006);
    if (c.held) st.p.mHeldObj = &box;
    Fake door(0x4000002C, {0, 0, c.doorZ});
    door.mRotation.y = c.doorDegrees;
    EXPECT_EQ(st.p.receiveMessage(&door, c.message), c.result) << c.what;
    EXPECT_EQ(st.p.mStatus, c.status) << c.what;
    EXPECT_EQ(st.p.rows.empty() ? -1 : st.p.rows.back(), c.row) << c.what;
    EXPECT_EQ(st.p.mSprayState, c.spray) << c.what;
    // A row was played, so the player has taken the door: he is moved to its position and ends up
    // facing 0 from either side. The voice goes with a true answer only, so row 313 stays silent.
    if (c.row >= 0) {
      EXPECT_FLOAT_EQ(st.p.mPosition.z, c.doorZ) << c.what << ": at the door";
      EXPECT_EQ(st.p.mFacing, 0) << c.what << ": through the door";
      EXPECT_EQ(st.p.voices, c.result ? std::vector<std::uint32_t>{30949} : std::vector<std::uint32_t>{}) << c.what;
    }
  }
}

TEST(PlayerContact, OneSidedHoldLinksAreCut) {
  // How the other actor answers for its side of the link: a Fake naming the player, a Fake naming
  // no one, a Plain linked to a third actor, a Plain with no link, and a Fake flagged dead.
  enum Other { kKnows, kNamesNoOne, kPlainOther, kPlainNone, kDead };
  struct Case {
    const char* what;
    bool holder;
    Other other;
    std::uint32_t status;
    std::int32_t spray;
    bool kept;
    std::vector<std::uint32_t> messages;
  };
  // A Plain with no link of its own is given the benefit of the doubt and kept, while a Fake that
  // names no one is cut. A mutual link must also suit the player's status: a held actor survives
  // while lifting, throwing or in spray state 2, but not while merely standing. Cuts for an
  // unsuitable status send 7 then 8 to a held actor and 8 then 7 to a holder; one-sided and dead
  // links are cut without a message. The pole's 0x140 is the low nine bits of 0x18100340.
  const Case cases[] = {
      {"held, mutual, lifting", false, kKnows, kHold, 0, true, {}},
      {"held, not knowing it", false, kNamesNoOne, kHold, 0, false, {}},
      {"held by another", false, kPlainOther, kHold, 0, false, {}},
      {"held, plain, no holder of its own", false, kPlainNone, kHold, 0, true, {}},
      {"held, dead", false, kDead, kHold, 0, false, {}},
      {"held, mutual, standing", false, kKnows, kWait, 0, false, {7, 8}},
      {"held, mutual, carrying (spray state 2)", false, kKnows, kWait, 2, true, {}},
      {"held, mutual, throwing", false, kKnows, 0x80000588, 0, true, {}},
      {"holder, mutual, on a wire", true, kKnows, kWireStand, 0, true, {}},
      {"holder, not holding the player", true, kNamesNoOne, kWireStand, 0, false, {}},
      {"holder, holding another", true, kPlainOther, kWireStand, 0, false, {}},
      {"holder, mutual, standing", true, kKnows, kWait, 0, false, {8, 7}},
      {"holder, mutual, carried", true, kKnows, TRuvio::kStatusCarried, 0, true, {}},
      {"holder, mutual, pole 0x140", true, kKnows, 0x18100340, 0, true, {}},
      {"holder, mutual, 0x143", true, kKnows, 0x00000143, 0, true, {}},
      {"holder, mutual, 0x144", true, kKnows, 0x00000144, 0, false, {8, 7}},
      {"holder, mutual, 0x15C", true, kKnows, 0x0000015C, 0, true, {}},
      {"holder, mutual, 0x15D", true, kKnows, 0x0000015D, 0, false, {8, 7}},
  };
  for (const Case& c : cases) {
    Stage st;
    st.place(c.status, {0, 0, 0});
    st.p.mSprayState = c.spray;
    Fake fake(c.holder ? 0x40000098 : 0x08000006);
    Plain plain, someone;
    TLiveActor* actor = &fake;
    if (c.other == kKnows) fake.link = &st.p;
    if (c.other == kDead) fake.mLiveFlag |= TLiveActor::LIVE_DEAD;
    if (c.other == kPlainOther || c.other == kPlainNone) actor = &plain;
    // The back link is the opposite field: an actor that holds the player would name him in
    // mHeldObj, one held by him in mHolder. Pointing it at someone else makes the link one-sided.
    if (c.other == kPlainOther) (c.holder ? plain.mHeldObj : plain.mHolder) = &someone;
    (c.holder ? st.p.mHolder : st.p.mHeldObj) = actor;
    // Keeps anything validateHoldLinks writes to stderr out of the test output. The text is
    // dropped and no case checks it.
    testing::internal::CaptureStderr();
    st.p.validateHoldLinks();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.holder ? st.p.mHolder : st.p.mHeldObj, c.kept ? actor : nullptr) << c.what;
    // Fake and Plain each keep their own message list and the base pointer knows neither, so the
    // list is chosen by which object was linked.
    EXPECT_EQ(actor == &fake ? fake.messages : plain.messages, c.messages) << c.what;
  }
}

// One contact check with one touched actor at the origin (radius 50).
TEST(PlayerContact, HitListTouches) {
  struct Case {
    const char* what;
    std::uint32_t status, kind;
    Vec at;
    float vy, frame;
    bool accept;
    std::vector<std::uint32_t> messages;
    std::uint32_t after;
    float x;
  };
  // The punch and the kick send message 12 only in part of their animation: the punch does at
  // frame 5 and not at 9, the kick at 12.5 and not at 8.9. A stomp needs the player to be moving
  // down, and the bounce status follows only if the actor accepts message 0; a refusal leaves him
  // in kFall.
  const Case cases[] = {
      {"fence punch at frame 5", 0x3000036A, 0x10000034, {60, 0, 0}, 0, 5.0f, true, {12}, 0x3000036A, 60},
      {"fence punch at frame 9", 0x3000036A, 0x10000034, {60, 0, 0}, 0, 9.0f, true, {}, 0x3000036A, 60},
      {"grating kick at frame 12.5", 0x200347, 0x10000034, {60, 0, 0}, 0, 12.5f, true, {12}, 0x200347, 60},
      {"grating kick at frame 8.9", 0x200347, 0x10000034, {60, 0, 0}, 0, 8.9f, true, {}, 0x200347, 60},
      {"stomp", kFall, 0x10000001, {0, 100, 0}, -10.0f, 0, true, {0}, 0x02000890, 0},
      {"stomp refused", kFall, 0x10000001, {0, 100, 0}, -10.0f, 0, false, {0}, kFall, 0},
      {"rising: no stomp", kFall, 0x10000001, {0, 100, 0}, 10.0f, 0, true, {}, kFall, 0},
      // R = 0 + 50 + 50: the probe at x = 100, reached from 60.
      {"push out only", kWait, 0x08000002, {60, 0, 0}, 0, 0, true, {}, kWait, 100},
      {"busy (door, 0x1000): nothing", 0x1320, 0x08000002, {60, 0, 0}, 0, 0, true, {}, 0x1320, 60},
      {"unknown kind", kWait, 0x08000099, {60, 0, 0}, 0, 0, true, {}, kWait, 60},
  };
  for (const Case& c : cases) {
    Stage st;
    st.place(c.status, c.at);
    st.p.mVelocity.y = c.vy;
    st.p.frame = c.frame;
    Fake actor(c.kind);
    actor.accept = c.accept;
    st.touching({&actor});
    st.p.checkActorContacts();
    EXPECT_EQ(actor.messages, c.messages) << c.what;
    EXPECT_EQ(st.p.mStatus, c.after) << c.what;
    EXPECT_FLOAT_EQ(st.p.mPosition.x, c.x) << c.what;
    if (c.after == 0x02000890u) {
      EXPECT_EQ(st.p.rows, std::vector<std::int32_t>{209}) << c.what << ": the first bounce row";
      EXPECT_EQ(st.p.starts, std::vector<std::uint32_t>{0x02000890}) << c.what;
    }
  }
  // A dead actor in the list is not touched.
  Stage st;
  // The same set-up as the "push out only" case, which ends at x = 100, so staying at 60 shows
  // that the dead flag made the check pass over the actor.
  st.place(kWait, {60, 0, 0});
  Fake dead(0x08000002);
  dead.mLiveFlag |= TLiveActor::LIVE_DEAD;
  st.touching({&dead});
  st.p.checkActorContacts();
  EXPECT_FLOAT_EQ(st.p.mPosition.x, 60.0f);
}

// A pole (radius 20, 500 tall) ahead at (0, 0, z) and a player falling at height 200 facing `facing`:
// caught within 20 + 50 + mCatchRadius 100 = 170 and a facing dot of at least mCatchAngle 0.8.
TEST(PlayerContact, PoleCatchReachAndFacing) {
  struct Case {
    const char* what;
    float z;
    std::int16_t facing;
    std::uint32_t previous;
    bool caught;
  };
  // With the pole straight ahead on +z, the dot is the cosine of the facing, at 65536 units a
  // turn: 0x1999 is 6553 units or about 36 degrees, 0x1A4F is 6735 units or about 37. The reach
  // includes its limit, so 170 is caught and 171 is not. A player whose previous status was on a
  // pole is not caught again, even within both limits.
  const Case cases[] = {
      {"ahead, 100 away", 100, 0, kWait, true},
      {"ahead, 170 away", 170, 0, kWait, true},
      {"ahead, 171 away", 171, 0, kWait, false},
      {"36 degrees off (dot 0.809)", 100, 0x1999, kWait, true},
      {"37 degrees off (dot 0.799)", 100, 0x1A4F, kWait, false},
      {"just left a pole", 100, 0, 0x18100340, false},
  };
  for (const Case& c : cases) {
    Stage st;
    st.place(kFall, {0, 200, 0});
    st.p.mVelocity.y = -5.0f;
    // Not zero, so that the 0 expected after a catch shows that the catch stopped him.
    st.p.mForwardSpeed = 10.0f;
    st.p.mFacing = c.facing;
    st.p.mPrevStatus = c.previous;
    Fake pole(0x4000002F, {0, 0, c.z}, 20.0f);
    // Tall enough that the player at 200 is beside the pole; with its foot at 0, a catch stores
    // his height on it as 200.
    pole.mDamageHeight = 500.0f;
    st.touching({&pole});
    st.p.checkActorContacts();
    EXPECT_EQ(st.p.mStatus, c.caught ? 0x10100341u : kFall) << c.what;
    EXPECT_EQ(st.p.mHolder, c.caught ? &pole : nullptr) << c.what;
    EXPECT_EQ(pole.messages, c.caught ? std::vector<std::uint32_t>{5} : std::vector<std::uint32_t>{}) << c.what;
    if (c.caught) {
      EXPECT_FLOAT_EQ(st.p.mPoleHeight, 200.0f) << c.what;
      EXPECT_FLOAT_EQ(st.p.mForwardSpeed, 0.0f) << c.what;
    }
  }
}

// Lifting: the talk button, facing the box within reach (attack radius 50 + its 50), spray state 5.
TEST(PlayerContact, PickUpTakesAnAcceptingBoxAndFallsBackToTheTouch) {
  struct Case {
    const char* what;
    std::uint32_t pressed;
    Vec box;
    bool accept;
    bool lifted;
  };
  // The reach of 100 lies between the boxes at 90 and 101. The last two boxes stay 90 away and
  // only turn around the player, which puts the angle limit between 59 and 61 degrees. A box that
  // refuses leaves the player in kWait with nothing held.
  const Case cases[] = {
      {"in front, button", 0x100, {0, 0, 90}, true, true},
      {"in front, no button", 0, {0, 0, 90}, true, false},
      {"refuses", 0x100, {0, 0, 90}, false, false},
      {"out of reach", 0x100, {0, 0, 101}, true, false},
      {"61 degrees off", 0x100, {90.0f * std::sin(61.0f * 3.14159265f / 180.0f), 0, 90.0f * std::cos(61.0f * 3.14159265f / 180.0f)}, true, false},
      {"59 degrees off", 0x100, {90.0f * std::sin(59.0f * 3.14159265f / 180.0f), 0, 90.0f * std::cos(59.0f * 3.14159265f / 180.0f)}, true, true},
  };
  for (const Case& c : cases) {
    Stage st;
    st.place(kWait, {0, 0, 0});
    st.p.mSprayState = 5;
    st.p.mAttackRadius = 50.0f;
    st.p.mInput.mPressed = c.pressed;
    Fake box(0x08000006, c.box);
    box.accept = c.accept;
    st.touching({&box});
    st.p.checkActorContacts();
    EXPECT_EQ(st.p.mHeldObj, c.lifted ? &box : nullptr) << c.what;
    EXPECT_EQ(st.p.mStatus, c.lifted ? kHold : kWait) << c.what;
    if (c.lifted) {
      EXPECT_EQ(st.p.rows, std::vector<std::int32_t>{234}) << c.what;
    }
  }
}

// The ride creature waiting at (0, 100, 0): a fall onto it within 180 mounts, from 100 above
// nothing, anything else in its window is pushed out by 80 (R = 80 + 50).
TEST(PlayerContact, RideCreatureMountWindow) {
  struct Case {
    const char* what;
    Vec at;
    float vy;
    std::int32_t state;
    bool mounts;
    float x;
  };
  // The height limit is exclusive: 199 - 100 = 99 mounts and 100 does not. That second case also
  // stays at x = 170, because 170 is already outside R = 130. From x = 50 the push-out would need
  // 80 but moves only 50, to 100. States 2 and 6 can be mounted; in state 3 the creature neither
  // takes the player nor pushes him.
  const Case cases[] = {
      {"falling from 99 above, 170 away", {170, 199, 0}, -5.0f, 2, true, 0},
      {"falling from 99 above, state 6", {170, 199, 0}, -5.0f, 6, true, 0},
      {"falling from 100 above", {170, 200, 0}, -5.0f, 2, false, 170},
      {"not falling, 50 away", {50, 150, 0}, 0.0f, 2, false, 100},
      {"not waiting to be ridden", {50, 150, 0}, -5.0f, 3, false, 50},
  };
  for (const Case& c : cases) {
    Stage st;
    st.place(kFall, c.at);
    st.p.mVelocity.y = c.vy;
    st.p.creature = true;
    st.p.spot.position = {0, 100, 0};
    // Differs from the facing of 0 that place sets, so the check can tell that a mount takes over
    // the creature's angle.
    st.p.spot.angle = 0x1234;
    st.p.spot.state = c.state;
    // No touched actors at all: the creature is found through rideCreatureSpot, not through the
    // hit list.
    st.touching({});
    st.p.checkActorContacts();
    EXPECT_EQ(st.p.mStatus, c.mounts ? kWait : kFall) << c.what;
    EXPECT_FLOAT_EQ(st.p.mPosition.x, c.x) << c.what;
    EXPECT_EQ(st.p.mFacing, c.mounts ? 0x1234 : 0) << c.what;
    EXPECT_EQ(st.p.mounted, c.mounts ? 1 : 0) << c.what;
    EXPECT_EQ((st.p.mFlags & TRuvio::kFlagBackpack) != 0, c.mounts) << c.what;
  }
}

}  // namespace

// Senders whose angle is far past a turn (a scene file's huge rotation): the player faces what the
// shared angle helpers make of it, as every other rotation read from a scene does, never the
// overflowed conversion (which on this machine reads 0).
TEST(PlayerContact, HugeSenderAnglesTurnThroughTheAngleHelpers) {
  // In 16-bit angle units this is about 3.0e7 * 65536 / 360 = 5.46e9, beyond what a 32-bit integer
  // holds, so converting it directly would overflow.
  const float huge = 3.0e7f;
  const std::int16_t degrees = degToAngle16(huge);
  const std::int16_t door = angle16OfUnits(huge * 65536.0f / 360.0f);
  // These three checks guard the test itself. The angles must lie more than 0x1FFF from 0, or a
  // wrong result of 0 could pass for the right one; the door's must also stay below 0x6001, which
  // leaves it between 45 and 135 degrees to either side.
  ASSERT_GT(std::abs(static_cast<int>(degrees)), 0x1FFF) << "the test's angle must not read as 0";
  ASSERT_GT(std::abs(static_cast<int>(door)), 0x1FFF);
  ASSERT_LT(std::abs(static_cast<int>(door)), 0x8000 - 0x1FFF) << "the door's back must not face the player";
  {
    Stage st;
    st.place(kWait, {0, 0, 0});
    Fake creature(0x400000C5);
    creature.mRotation.y = huge;
    // The answer is not checked here; the status and the two angles show that the surf began. The
    // body's facing and the model's yaw must turn together.
    st.p.receiveMessage(&creature, 0);
    EXPECT_EQ(st.p.mStatus, 0x810446u) << "the surf start";
    EXPECT_EQ(st.p.mFacing, degrees) << "the surf start";
    EXPECT_EQ(st.p.mModelYaw, degrees) << "the surf start";
  }
  {
    Stage st;
    st.place(kWait, {0, 0, 0});
    Fake shine(0x20000013, {10, 0, 20});
    // A negative angle covers the other direction of the overflow. The expected facing comes from
    // the sender's rotation alone; its offset of (10, 0, 20) plays no part in it.
    shine.mRotation.y = -huge;
    EXPECT_TRUE(st.p.receiveMessage(&shine, 14));
    EXPECT_EQ(st.p.mFacing, degToAngle16(-huge)) << "the shine";
  }
  {
    // The door 100 away along its own heading, the player facing it: the front side opens.
    Stage st;
    st.place(kWait, {0, 0, 0});
    st.p.mSprayState = 5;
    st.p.mFacing = door;
    st.p.mInputFlags = TRuvio::kInActionAir;
    // Turns the 16-bit angle into radians, 32768 units being half a turn. Angle 0 points along +z
    // and 0x4000 along +x, so x takes the sine and z the cosine.
    const float a = static_cast<float>(door) * 3.14159265f / 32768.0f;
    Fake sender(0x4000002C, {100.0f * std::sin(a), 0, 100.0f * std::cos(a)});
    sender.mRotation.y = huge;
    EXPECT_TRUE(st.p.receiveMessage(&sender, 14)) << "the door at " << door;
    EXPECT_EQ(st.p.mStatus, 0x1320u) << "the door";
    EXPECT_EQ(st.p.mFacing, door) << "the door";
  }
}
