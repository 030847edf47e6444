// Tightropes: set-up from a wire volume, the held and bouncing shapes, and the recorded strips.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "Camera/CubeVolume.h"
#include "Map/objects/MapWire.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Zmath/ZMath.h"
#include "nimbus/gx/gx.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tools/fixtures/scene/scene_writer.h"
#include "Zstream/ZSPStream.h"

namespace {

// Runs during static initialisation, before a test body needs a sine. Initialisation order between
// source files is unspecified, so the null check keeps a table that another file in the same
// binary has already built.
const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

constexpr float kPi = 3.14159265358979f;

// A wire volume at the origin, `length` along local Z, raised by `height`.
TCubeBox wireBox(float length, float height = 100.0f, float yaw = 0.0f) {
  TCubeBox box;
  box.mPosition = {0, 0, 0};
  box.mRotation = {0, yaw, 0};
  // The box is centred on its position in x and z but stands on it in y: length 450 spans z -225
  // to 225, and height 100 spans y 0 to 100. The wire's ends are at the top.
  box.mSize = {10, height, length};
  return box;
}

// A tolerance of 0 demands exact equality; the tests pass it where a position must be carried over
// unchanged rather than computed.
void expectVec(const Vec& v, float x, float y, float z, float tolerance = 1e-3f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

// Presses with an unrotated matrix whose last column is the contact point.
void holdAt(TMapWire& wire, float x, float y, float z) {
  Mtx m = {{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}};
  wire.press(m);
}

TEST(MapWire, SetUpFromItsVolume) {
  TMapWire wire;
  ASSERT_TRUE(wire.setUp(wireBox(450)));
  // 450 / 50 - 1 = 8 points; the ends 225 either side of the centre, 100 up; sag 50.
  EXPECT_EQ(wire.mBaseCount, 8);
  EXPECT_EQ(wire.mPointCount, 8);
  expectVec(wire.mStart, 0, 100, -225);
  expectVec(wire.mEnd, 0, 100, 225);
  EXPECT_FLOAT_EQ(wire.mSag, 50.0f);
  EXPECT_FLOAT_EQ(wire.mLength, 450.0f);
  expectVec(wire.mPoints[3].mPosition, 0, 50, 0);  // t = 0.5: the full sag
  // Point i rests at t = (i + 1) / 8, so index 1 is t = 0.25 and index 7 is the end itself. The
  // rest shape is a sine: 50 x sin(pi / 4) = 35.4 below the ends, at z = -225 + 450 x 0.25 =
  // -112.5.
  expectVec(wire.mPoints[1].mPosition, 0, 100 - 50 * std::sin(0.25f * kPi), -112.5f);
  EXPECT_FLOAT_EQ(wire.mPoints[7].mRestParam, 1.0f);
  EXPECT_FLOAT_EQ(wire.mYaw, 0.0f) << "start and end share x";
  // The side vector is horizontal, of length 1 and square to the wire: (-1, 0) for a wire along z,
  // (0, 1) after the quarter turn below. The ribbon is widened along it, so its sign decides which
  // edge comes first in a strip.
  EXPECT_NEAR(wire.mSideX, -1.0f, 1e-6f);
  EXPECT_NEAR(wire.mSideZ, 0.0f, 1e-6f);

  TMapWire turned;  // a quarter turn: along x
  ASSERT_TRUE(turned.setUp(wireBox(300, 40, 90)));
  expectVec(turned.mStart, -150, 40, 0, 0.05f);
  expectVec(turned.mEnd, 150, 40, 0, 0.05f);
  EXPECT_NEAR(turned.mYaw, 90.0f, 0.01f);
  EXPECT_NEAR(turned.mSideX, 0.0f, 1e-3f);
  EXPECT_NEAR(turned.mSideZ, 1.0f, 1e-6f);

  // The count is length / 50 - 1 with the fraction dropped and never below zero: 149 gives 1.98
  // and so 1 point, 150 gives exactly 2, and 40 gives -0.2 and so none. A wire without points is
  // still a valid set-up.
  const struct {
    float length;
    int points;
  } counts[] = {{99, 0}, {100, 1}, {149, 1}, {150, 2}, {40, 0}};
  for (const auto& c : counts) {
    TMapWire w;
    ASSERT_TRUE(w.setUp(wireBox(c.length))) << c.length;
    EXPECT_EQ(w.mBaseCount, c.points) << c.length;
  }
  // At 50 units a point, 1e9 would ask for about 20 million points. A NaN or infinite length has
  // no integer count at all, since converting such a float to an integer is undefined, so setUp
  // has to refuse it before counting.
  TMapWire huge;
  EXPECT_FALSE(huge.setUp(wireBox(1e9f))) << "a length beyond any wire is refused";
  EXPECT_FALSE(huge.setUp(wireBox(std::nanf(""))));
  EXPECT_FALSE(huge.setUp(wireBox(-INFINITY))) << "no end to place";
  EXPECT_FALSE(huge.setUp(wireBox(INFINITY)));
}

TEST(MapWire, ProjectionOnTheWire) {
  TMapWire wire;
  ASSERT_TRUE(wire.setUp(wireBox(450)));
  const struct {
    Vec p;
    // Only the distance along the wire counts: x = 30 or y = 70 changes nothing. Beyond the ends
    // the result is clamped, so z = -500 gives 0 and z = 1000 gives 1, while z = -112.5 gives (225
    // - 112.5) / 450 = 0.25.
    float t;
  } cases[] = {{{30, 0, 0}, 0.5f}, {{0, 0, -500}, 0.0f}, {{-9, 70, 1000}, 1.0f}, {{0, 0, -112.5f}, 0.25f}};
  for (const auto& c : cases) EXPECT_NEAR(wire.projectPoint(c.p), c.t, 1e-6f);
}

// While held, the eight rest points give way to two, both at the contact's height. At z = -215 the
// start is only 10 away, less than 26, so the left point falls on the contact and the right one
// goes to -215 + 26 = -189.
TEST(MapWire, PressingHoldsTheWireAroundTheContact) {
  struct Case {
    const char* what;
    float z;
    Vec left, right;
  };
  // 26 units either side of the contact on a 450 wire; an end nearer than 26 takes the contact.
  const Case cases[] = {
      {"the middle", 0, {0, 70, -26}, {0, 70, 26}},
      {"near the start", -215, {0, 70, -215}, {0, 70, -189}},
      {"near the end", 210, {0, 70, 184}, {0, 70, 210}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMapWire wire;
    ASSERT_TRUE(wire.setUp(wireBox(450)));
    holdAt(wire, 0, 70, c.z);
    EXPECT_EQ(wire.mState, TMapWire::kHeld);
    ASSERT_EQ(wire.mPointCount, 2);
    expectVec(wire.mPoints[0].mPosition, c.left.x, c.left.y, c.left.z);
    expectVec(wire.mPoints[1].mPosition, c.right.x, c.right.y, c.right.z);
  }
  TMapWire wire;
  ASSERT_TRUE(wire.setUp(wireBox(450)));
  holdAt(wire, 0, 70, 0);
  Vec p;
  // Parameters outside 0 to 1 are clamped to the ends, here -1 to the start and 2, further down,
  // to the end.
  wire.getPositionAt(-1, &p);
  expectVec(p, 0, 100, -225);
  // The left held point lies at t = 0.5 - 26 / 450 = 0.442. Half of that is midway along the
  // straight piece from the start, so the height is (100 + 70) / 2 = 85.
  wire.getPositionAt((0.5f - 26.0f / 450) / 2, &p);
  expectVec(p, 0, 85, -225 + 450 * (0.5f - 26.0f / 450) / 2);  // halfway from the start height to the contact
  // 0.51 falls between the held points at t = 0.442 and 0.558, where the wire is flat at the
  // contact's height.
  wire.getPositionAt(0.51f, &p);
  EXPECT_FLOAT_EQ(p.y, 70.0f);
  wire.getPositionAt(2, &p);
  expectVec(p, 0, 100, 225);
}

TEST(MapWire, ReleaseBouncesAndDiesAway) {
  TMapWire wire;
  ASSERT_TRUE(wire.setUp(wireBox(450)));
  holdAt(wire, 0, 70, 0);
  // Releasing brings back all eight points, which the hold had cut to two. The release also fixes
  // the gain and the decay for the whole bounce.
  wire.release(0.0f, 5.0f);
  EXPECT_EQ(wire.mState, TMapWire::kBouncing);
  EXPECT_EQ(wire.mPointCount, 8);
  EXPECT_FLOAT_EQ(wire.mGain, 100.0f) << "no upward speed";
  EXPECT_FLOAT_EQ(wire.mDecay, 0.0f) << "released at the middle";
  wire.bounceStep();
  // Amplitude 1: the sag is gone and the bounce offset is 100 cos(1.03 pi).
  const float offset = 100.0f * std::cos(1.03f * kPi);
  expectVec(wire.mPoints[3].mPosition, 0, 100 + offset, 0, 0.01f);
  // 0.75 equals 4 x 0.25 x (1 - 0.25); the sine of the rest shape would give 0.707 here. With the
  // offset at -99.6 the middle drops to about 0.4 and this point to about 25.3.
  expectVec(wire.mPoints[1].mPosition, 0, 100 + 0.75f * offset, -112.5f, 0.01f);
  // The decay grows with the distance of the contact from the middle and is 0 at t = 0.5, so the
  // amplitude stays at 1 however many steps run.
  for (int i = 0; i < 2000; ++i) wire.bounceStep();
  EXPECT_EQ(wire.mState, TMapWire::kBouncing) << "a release at the middle never dies away";
  // Had this release been accepted, its upward speed of 1 would have set the gain to 1.3 instead
  // of leaving it at 100.
  wire.release(1.0f, 1.0f);
  EXPECT_FLOAT_EQ(wire.mGain, 100.0f) << "a second release while bouncing changes nothing";

  TMapWire quarter;
  ASSERT_TRUE(quarter.setUp(wireBox(450)));
  holdAt(quarter, 0, 70, -112.5f);
  quarter.release(2.0f, 20.0f);
  EXPECT_FLOAT_EQ(quarter.mGain, 26.0f) << "1.3 x the speed when moving up";
  // |0.25 - 0.5| x 2 x 0.003 = 0.0015 a step. After 660 steps the amplitude is still 1 - 0.99 =
  // 0.01; ten more take it past the 0.001 limit.
  EXPECT_NEAR(quarter.mDecay, 0.0015f, 1e-7f);
  for (int i = 0; i < 660; ++i) quarter.bounceStep();
  EXPECT_EQ(quarter.mState, TMapWire::kBouncing);
  for (int i = 0; i < 10; ++i) quarter.bounceStep();
  EXPECT_EQ(quarter.mState, TMapWire::kRest) << "amplitude below 0.001 after 667 steps";
  // Coming to rest has to leave the exact rest positions, with no remainder of the last bounce,
  // hence the tolerance of 0.
  for (int i = 0; i < 8; ++i) {
    expectVec(quarter.mPoints[i].mPosition, quarter.mPoints[i].mRestPosition.x, quarter.mPoints[i].mRestPosition.y,
              quarter.mPoints[i].mRestPosition.z, 0);
  }
  holdAt(quarter, 0, 70, 0);
  EXPECT_EQ(quarter.mState, TMapWire::kHeld);
}

// ---- The grip -----------------------------------------------------------------------------------

// The player as the grip sees it: it takes hold when it accepts the grip's message 4 and keeps its
// hold link on the grip until it lets go.
class HangingPlayer : public TLiveActor {
public:
  HangingPlayer() : TLiveActor("player") { mActorKind = TMapWireGrip::kPlayerKind; }
  // Refusing leaves mHeldObj as it was. Accepting links the player to the sender, and that link is
  // what the grip looks for on later frames: a test that clears it makes the grip detach.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override {
    if (message != TMapWireGrip::kMessageTake || !mAccepts) return false;
    mHeldObj = dynamic_cast<TLiveActor*>(sender);
    return true;
  }
  bool mAccepts = false;
};

// One wire volume (450 long, 100 high, at the origin) as the stage's wire set, for one scope.
struct WireStage {
  // The wire set is a global that other tests share, so the previous pointer is kept here and put
  // back by the destructor, before the local volumes are destroyed.
  WireStage() : volumes("wire volumes", "table"), saved(gCubeSets[kCubeWire]) {
    volumes.mCount = 1;
    volumes.mCubes[0] = wireBox(450);
    gCubeSets[kCubeWire] = &volumes;
    manager.mWires = new TMapWire[1];
    manager.mWireCapacity = 1;
    manager.mWireCount = 1;
    // Wire i has to be built from volume i, because the index found by looking up a volume is used
    // directly as the wire's index.
    EXPECT_TRUE(manager.mWires[0].setUp(volumes.mCubes[0]));
    manager.mGripCapacity = 1;
    // The trailing parentheses set the slot to null; without them the pointer would be
    // indeterminate until addGrip fills it.
    manager.mGrips = new TMapWireGrip*[1]();
  }
  ~WireStage() { gCubeSets[kCubeWire] = saved; }
  TCubeVolumeSet volumes;
  TCubeVolumeSet* saved;
  MapWireManager manager{"wires"};
};

TEST(MapWireGrip, TakesPressesAndLetsGoOfTheWire) {
  enum Act { kNothing, kLetGoMessage, kDropHold };
  struct Frame {
    const char* what;
    Vec position;
    bool accepts;
    Act act;
    // Attachment and wire state are separate: a player who leaves the volume while holding stays
    // attached although the wire is already bouncing, whereas message 8 or a lost hold link ends
    // both.
    bool attached;
    std::int32_t state;
    bool hitOn;
    float t0;  // checked while held
  };
  // The volume spans x -5..5, y 0..100, z -225..225; the wire runs from z -225 to 225.
  const std::vector<std::vector<Frame>> runs = {
      {{"outside the volume: nothing to take", {0, 70, -300}, true, kNothing, false, TMapWire::kRest, false, 0},
       {"inside and taken", {0, 70, 0}, true, kNothing, true, TMapWire::kHeld, true, 0.5f},
       {"moved along while holding", {0, 60, 112.5f}, true, kNothing, true, TMapWire::kHeld, true, 0.75f},
       {"message 8 lets go", {0, 60, 112.5f}, false, kLetGoMessage, false, TMapWire::kBouncing, true, 0},
       {"inside without taking hold", {0, 60, 0}, false, kNothing, false, TMapWire::kBouncing, true, 0}},
      {{"taken", {0, 70, -112.5f}, true, kNothing, true, TMapWire::kHeld, true, 0.25f},
       {"leaving the volume while holding releases", {0, 70, 300}, false, kNothing, true, TMapWire::kBouncing,
        false, 0}},
      {{"taken", {0, 70, 0}, true, kNothing, true, TMapWire::kHeld, true, 0.5f},
       {"the hold link gone: detached and released", {0, 70, 0}, false, kDropHold, false, TMapWire::kBouncing, true,
        0}},
  };
  // Each run has its own stage, player and grip, but the frames within a run build on one another,
  // so their order matters.
  for (const auto& run : runs) {
    WireStage stage;
    HangingPlayer player;
    TMapWireGrip* grip = stage.manager.addGrip(&player);
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(grip->mHit.mActorKind, TMapWireGripActor::kActorKind);
    EXPECT_FLOAT_EQ(grip->mHit.mAttackRadius, 200.0f);
    grip->mHit.addHit(&player);  // what the hit check found this frame
    TGfxContext context{};
    for (const Frame& f : run) {
      SCOPED_TRACE(f.what);
      player.mPosition = f.position;
      player.mAccepts = f.accepts;
      // The message comes before the pass that acts on it. That frame also sets mAccepts to false,
      // since the player is still inside the volume and could otherwise be taken again.
      if (f.act == kLetGoMessage) {
        EXPECT_TRUE(grip->mHit.receiveMessage(&player, TMapWireGrip::kMessageLetGo));
      }
      if (f.act == kDropHold) player.mHeldObj = nullptr;
      stage.manager.perform(kZSGPassControl, context);
      const TMapWire& wire = stage.manager.mWires[0];
      EXPECT_EQ(grip->mAttached == &player, f.attached);
      EXPECT_EQ(wire.mState, f.state);
      // The flag is inverted: kHitNoCheck set means the grip's hit actor is out of the hit check,
      // as when the player is outside the volume.
      EXPECT_EQ((grip->mHit.mHitFlags & HitActor::kHitNoCheck) == 0, f.hitOn);
      if (f.hitOn) expectVec(grip->mHit.mPosition, f.position.x, f.position.y, f.position.z, 0);
      if (f.state == TMapWire::kHeld) {
        EXPECT_NEAR(wire.mT0, f.t0, 1e-6f);
        expectVec(wire.mContact, f.position.x, f.position.y, f.position.z, 0);
        EXPECT_NEAR(grip->getWireParam(), f.t0, 1e-6f);
        Vec start, end;
        ASSERT_TRUE(grip->getWireEnds(&start, &end));
        expectVec(start, 0, 100, -225);
        expectVec(end, 0, 100, 225);
      }
    }
  }
  // Only the attached actor's message 8 is taken, and nothing else.
  WireStage stage;
  HangingPlayer player, other;
  TMapWireGrip* grip = stage.manager.addGrip(&player);
  ASSERT_NE(grip, nullptr);
  EXPECT_FALSE(grip->mHit.receiveMessage(&other, TMapWireGrip::kMessageLetGo));
  // Attaching by hand, without a control pass, gives a grip with a player but no current wire, the
  // state that the getWireEnds check at the end needs.
  grip->mAttached = &player;
  EXPECT_FALSE(grip->mHit.receiveMessage(&player, TMapWireGrip::kMessageTake));
  EXPECT_FALSE(grip->mReleased);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(stage.manager.addGrip(&other), nullptr) << "room for one grip";
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("room for 1 grips"), std::string::npos);
  // The sevens show that a failed call leaves both outputs untouched.
  Vec start{7, 7, 7}, end{7, 7, 7};
  EXPECT_FALSE(grip->getWireEnds(&start, &end)) << "no current wire yet";
  expectVec(start, 7, 7, 7, 0);
}

TEST(MapWireGrip, TheGripFollowsTheWireUnderThePlayer) {
  // getPointOnWire and findWireCube: the volume index is the wire index.
  WireStage stage;
  EXPECT_EQ(findWireCube({0, 50, 100}), 0);
  EXPECT_EQ(findWireCube({0, 150, 100}), -1) << "above the volume";
  Vec at;
  // The point is projected onto the wire first: x = 3 is dropped, z = 0 gives t = 0.5, and the
  // height there is 100 - 50 = 50.
  ASSERT_TRUE(stage.manager.getPointOnWire(0, {3, 0, 0}, &at));
  expectVec(at, 0, 50, 0);  // the middle of the wire with its full sag
  // Index 1 equals the wire count and -1 is findWireCube's answer for no volume, so a failed
  // lookup can be passed straight in and is refused.
  EXPECT_FALSE(stage.manager.getPointOnWire(1, {3, 0, 0}, &at));
  EXPECT_FALSE(stage.manager.getPointOnWire(-1, {3, 0, 0}, &at));
}

// ---- Drawing ------------------------------------------------------------------------------------

float beFloat(const std::vector<uint8_t>& bytes, size_t at) {
  // The recorded bytes are big-endian. Each is widened before its shift because a plain uint8_t
  // becomes a signed int, and a top byte of 0x80 or more would not fit when shifted by 24.
  const uint32_t word = uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
                        bytes[at + 3];
  float f;
  std::memcpy(&f, &word, 4);
  return f;
}

// A NaN compares false with every limit, so one that reached the decay or the amplitude would keep
// the wire bouncing for good. The loop's cap of 400 frames makes that a failed expectation instead
// of a hang.
TEST(MapWire, AContactThatIsNotANumberStillComesToRest) {
  const float nan = std::nanf(""), inf = INFINITY;
  // Each contact gives no parameter on the wire: it counts as the start (t0 = 0), so the decay is
  // |0 - 0.5| x 2 x 0.003 = 0.003 a frame and the amplitude falls below 0.001 within 334 frames.
  const Vec contacts[] = {{nan, 70, 0}, {0, 70, nan}, {inf, 70, 0}, {-inf, 70, -inf}};
  for (const Vec& c : contacts) {
    TMapWire wire;
    ASSERT_TRUE(wire.setUp(wireBox(450)));
    holdAt(wire, c.x, c.y, c.z);
    wire.release(1.0f, 5.0f);
    for (int frame = 0; frame < 400 && wire.mState != TMapWire::kRest; ++frame) wire.bounceStep();
    EXPECT_EQ(wire.mState, TMapWire::kRest) << c.x << " " << c.z;
    ASSERT_EQ(wire.mPointCount, 8);
    expectVec(wire.mPoints[3].mPosition, 0, 50, 0);  // back to the full sag at t = 0.5
    Vec at;
    wire.getPositionAt(0.5f, &at);
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
  }
}

class MapWireDraw : public gxtest::GxFixture {};

TEST_F(MapWireDraw, RibbonAndSideStripsAreRecorded) {
  MapWireManager manager("wires");
  manager.mWires = new TMapWire[1];
  manager.mWireCapacity = 1;
  manager.mWireCount = 1;
  TMapWire& wire = manager.mWires[0];
  ASSERT_TRUE(wire.setUp(wireBox(120)));  // one point, at t = 1 (the end)
  ASSERT_EQ(wire.mPointCount, 1);
  // Set-up puts this point on the end itself, at height 100; moving it to 90 makes it
  // distinguishable from the end in the strips.
  wire.mPoints[0].mPosition = {0, 90, 60};  // placed by hand
  manager.mLook.mHalfWidth = 5;
  // The drop lowers only the centre vertex at the wire's end in the two side strips, 100 - 6 = 94.
  // The ribbon's end and the start's centre stay at 100.
  manager.mLook.mEndDrop = 6;
  Mtx view = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  manager.draw(view);
  GXFlushAndWait();
  const auto& draws = gxtest::recorder().draws;
  ASSERT_EQ(draws.size(), 3u);
  // o = side (-1, 0) x 5; start (0, 100, -60), the point (0, 90, 60), end (0, 100, 60).
  const std::vector<std::vector<Vec>> expected = {
      {{-5, 100, -60}, {5, 100, -60}, {-5, 90, 60}, {5, 90, 60}, {-5, 100, 60}, {5, 100, 60}},
      {{5, 100, -60}, {0, 100, -60}, {5, 90, 60}, {0, 90, 60}, {5, 100, 60}, {0, 94, 60}},
      {{0, 100, -60}, {-5, 100, -60}, {0, 90, 60}, {-5, 90, 60}, {0, 94, 60}, {-5, 100, 60}},
  };
  for (size_t d = 0; d < 3; ++d) {
    SCOPED_TRACE("strip " + std::to_string(d));
    EXPECT_EQ(draws[d].primitive, 0x98u);
    ASSERT_EQ(draws[d].vertexCount, 6u) << "2 x points + 4";
    // A vertex is three 4-byte floats, position only, hence 12 bytes and the offsets 0, 4 and 8
    // below.
    ASSERT_EQ(draws[d].vertices.size(), 6u * 12);
    for (size_t v = 0; v < 6; ++v) {
      EXPECT_NEAR(beFloat(draws[d].vertices, v * 12 + 0), expected[d][v].x, 1e-4f) << v;
      EXPECT_NEAR(beFloat(draws[d].vertices, v * 12 + 4), expected[d][v].y, 1e-4f) << v;
      EXPECT_NEAR(beFloat(draws[d].vertices, v * 12 + 8), expected[d][v].z, 1e-4f) << v;
    }
  }
  EXPECT_EQ(draws[0].state.depthFunc, 3u) << "less or equal";
  EXPECT_EQ(draws[0].state.colorChannelCount, 1);
}

// A display frame between logic frames: the interpolation lifts every point by 10 units, and the
// logic frame's points come back after the draw.
struct FakeInterpolation {
  // The manager's hooks are plain function pointers with no object behind them, so the state they
  // share has to be static. There is one saved copy, which the next capture overwrites.
  static inline bool between = false;
  static inline int restores = 0;
  static inline std::vector<float> logic;
  static bool capture(const void* key, float* points, std::uint32_t count, std::uint32_t stride, std::uint32_t flags) {
    EXPECT_EQ(stride, 9u);
    EXPECT_EQ(flags, 0x40000000u);
    // Saved before the points are changed, so restore can put back every float. Each point is seen
    // as nine floats with its y at index 1.
    logic.assign(points, points + count * stride);
    // Returning false means that nothing was changed: the draw uses the logic points and restore
    // is not called, which the first case checks with a count of 0.
    if (!between) return false;
    for (std::uint32_t i = 0; i < count; ++i) points[i * stride + 1] += 10.0f;
    return true;
  }
  static void restore(const void* key, float* points) {
    ++restores;
    std::copy(logic.begin(), logic.end(), points);
  }
};

TEST_F(MapWireDraw, DisplayFramesDrawInterpolatedPointsAndKeepTheLogicOnes) {
  MapWireManager manager("wires");
  manager.mWires = new TMapWire[1];
  manager.mWireCapacity = 1;
  manager.mWireCount = 1;
  TMapWire& wire = manager.mWires[0];
  ASSERT_TRUE(wire.setUp(wireBox(150)));  // two points: t 0.5 (y 50) and 1 (y 100)
  ASSERT_EQ(wire.mPointCount, 2);
  // The hooks are static members shared by every manager, so the earlier ones are put back once
  // the cases have run.
  const auto savedCapture = MapWireManager::sCapturePoints;
  const auto savedRestore = MapWireManager::sRestorePoints;
  MapWireManager::sCapturePoints = &FakeInterpolation::capture;
  MapWireManager::sRestorePoints = &FakeInterpolation::restore;
  struct Case {
    bool between;
    float pointY;
    int restores;
  } cases[] = {{false, 50, 0}, {true, 60, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.between ? "between logic frames" : "a logic frame");
    // The recorder keeps adding draws, so without this the second case would find six instead of
    // three.
    gxtest::recorder().draws.clear();
    FakeInterpolation::between = c.between;
    FakeInterpolation::restores = 0;
    TGfxContext context{};
    MTXMakeIdentity(context.view);
    manager.perform(kZSGPassDraw, context);
    GXFlushAndWait();
    const auto& draws = gxtest::recorder().draws;
    ASSERT_EQ(draws.size(), 3u);
    // The ribbon: start, the two points, end; the first point's pair are vertices 2 and 3.
    ASSERT_EQ(draws[0].vertexCount, 8u);
    EXPECT_NEAR(beFloat(draws[0].vertices, 2 * 12 + 4), c.pointY, 1e-4f);
    EXPECT_NEAR(beFloat(draws[0].vertices, 0 * 12 + 4), 100.0f, 1e-4f) << "the ends are not interpolated";
    EXPECT_EQ(FakeInterpolation::restores, c.restores);
    EXPECT_FLOAT_EQ(wire.mPoints[0].mPosition.y, 50.0f) << "the simulation keeps the logic frame's points";
  }
  MapWireManager::sCapturePoints = savedCapture;
  MapWireManager::sRestorePoints = savedRestore;
}

TEST(MapWireManagerLoad, ShortWiresDrawFromEndToEnd) {
  TMapWire wire;
  // 80 / 50 - 1 = 0.6, so there are no interior points and the ribbon is 2 x 0 + 4 = 4 vertices, a
  // pair at each end.
  ASSERT_TRUE(wire.setUp(wireBox(80)));
  std::vector<Vec> ribbon;
  TMapWireLook look;
  wire.stripVertices(0, look, &ribbon);
  ASSERT_EQ(ribbon.size(), 4u);
  expectVec(ribbon[0], -5, 100, -40);
  expectVec(ribbon[3], 5, 100, 40);
  // Pressing, releasing and stepping all have to cope with an empty point list.
  holdAt(wire, 0, 70, 0);
  EXPECT_EQ(wire.mPointCount, 0) << "no interior points to bend";
  wire.release(0, 0);
  for (int i = 0; i < 10; ++i) wire.bounceStep();
  EXPECT_EQ(wire.mPointCount, 0);
}

TEST(MapWireManagerLoad, SharedValuesFromTheSceneAndDamagedCountsRefused) {
  auto block = [](uint32_t wires, uint32_t grips) {
    kvr::fixtures::SceneBlock b("MapWireManager", "wires");
    b.str("unused").u32(wires).u32(grips).f32(7.5f).f32(3.0f);
    // Three words for the first colour, then three for the second. Only the low byte of each is
    // kept: 0x1234 becomes 0x34 and 0xff60 becomes 0x60. The alpha is not in the block and is
    // expected to be 255.
    for (uint32_t c : {0x1234u, 20u, 30u, 40u, 50u, 0xff60u}) b.u32(c);
    return b;
  };
  // One damaged count, of wires or of grips, refuses the whole block: capacity stays 0 and the
  // colours stay at 120 and 50 instead of taking the block's values.
  struct Case {
    uint32_t wires, grips;
    uint32_t capacity;
    uint8_t red1, blue2;
    bool refused;
  } cases[] = {{4, 1, 4, 0x34, 0x60, false}, {0x40000000u, 1, 0, 120, 50, true}, {4, 0xffffffffu, 0, 120, 50, true}};
  TCubeVolumeSet* saved = gCubeSets[kCubeWire];
  // Without a wire set a good block still loads its shared values and its capacity, silently, but
  // builds no wires.
  gCubeSets[kCubeWire] = nullptr;
  for (const Case& c : cases) {
    MapWireManager manager("wires");
    const std::vector<uint8_t> bytes = block(c.wires, c.grips).build();
    ZSPMemoryInputStream parent(bytes.data(), static_cast<int32_t>(bytes.size()));
    ZSPMemoryInputStream sub;
    const char* type = TNameRef::readBlockHeader(parent, sub);
    ASSERT_NE(type, nullptr);
    delete[] type;
    ::testing::internal::CaptureStderr();
    manager.load(sub);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The name read from the scene belongs to the stage's heap in the game; here it is freed.
    delete[] manager.mName;
    // The old pointer now refers to freed memory, so the manager gets a literal before anything
    // can read the name again.
    manager.mName = "wires";
    EXPECT_EQ(manager.mWireCapacity, c.capacity);
    EXPECT_EQ(manager.mLook.mColor1[0], c.red1);
    EXPECT_EQ(manager.mLook.mColor2[2], c.blue2);
    EXPECT_EQ(manager.mLook.mColor1[3], 255);
    EXPECT_EQ(!err.empty(), c.refused) << err;
    if (!c.refused) {
      EXPECT_FLOAT_EQ(manager.mLook.mHalfWidth, 7.5f);
    }
    EXPECT_EQ(manager.mWireCount, 0) << "no wire volumes";
  }
  gCubeSets[kCubeWire] = saved;
}

TEST(MapWireManagerLoad, ASecondBlockReplacesTheWiresOfTheFirst) {
  auto bytes = [](uint32_t wires) {
    kvr::fixtures::SceneBlock b("MapWireManager", "wires");
    b.str("unused").u32(wires).u32(0).f32(5.0f).f32(6.0f);
    for (int c = 0; c < 6; ++c) b.u32(100);
    return b.build();
  };
  auto load = [](MapWireManager& manager, const std::vector<uint8_t>& block) {
    ZSPMemoryInputStream parent(block.data(), static_cast<int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    const char* type = TNameRef::readBlockHeader(parent, sub);
    // A fatal assertion returns from the enclosing function, so it needs one returning void, and
    // here it leaves only the lambda, not the test.
    ASSERT_NE(type, nullptr);
    delete[] type;
    ::testing::internal::CaptureStderr();
    manager.load(sub);
    ::testing::internal::GetCapturedStderr();
    delete[] manager.mName;  // the stage heap's in the game
    manager.mName = "wires";
  };
  TCubeVolumeSet volumes("wire volumes", "table");
  volumes.mCount = 3;
  // Lengths 450, 550 and 650 give 8, 10 and 12 points, so a count of 8 identifies the first
  // volume's wire.
  for (uint32_t i = 0; i < 3; ++i) volumes.mCubes[i] = wireBox(450 + 100.0f * i);
  TCubeVolumeSet* saved = gCubeSets[kCubeWire];
  gCubeSets[kCubeWire] = &volumes;
  {
    MapWireManager manager("wires");
    load(manager, bytes(4));
    EXPECT_EQ(manager.mWireCount, 3);
    // The wires built are the smaller of the block's capacity and the volume count: first 3 of a
    // possible 4, now 1 although three volumes exist.
    load(manager, bytes(1));
    EXPECT_EQ(manager.mWireCapacity, 1u);
    EXPECT_EQ(manager.mWireCount, 1) << "room for one wire only";
    EXPECT_EQ(manager.mWires[0].mBaseCount, 8) << "the first volume's wire";
    load(manager, bytes(0x7fffffffu));
    EXPECT_EQ(manager.mWireCount, 0) << "a refused block leaves no wires";
    TGfxContext context{};
    // A control pass after the refused block has to run with no wires, without reaching for those
    // of the earlier loads.
    manager.perform(kZSGPassControl, context);
  }
  gCubeSets[kCubeWire] = saved;
}

}  // namespace
