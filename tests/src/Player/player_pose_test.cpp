// The player's pose over the synthetic hero archive and synthetic collision: the ground tilt from
// its three probes, the pole, carried, sink and goop offsets of the base matrix, the feet on
// slopes, the head callback only for the current player, the chest swing held off for the first
// 1200 frames, the hand sets of the run and of the gate-out demo, and the GX set-up of the shock
// look, the head point and the silhouette.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Player/Ruvio.h"
#include "Player/RuvioModel.h"
#include "Strategic/screenfx/Silhouette.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tests/src/Player/collision_map.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/gx/gx_stream.h"

namespace {

KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;
using ruvio::TRuvioModelSet;

// The player over the hero archive with a director frame of its own choosing.
struct PosePlayer : TRuvio {
  std::uint32_t frame = 0;
  std::uint32_t directorFrame() const override { return frame; }
};

struct Hero {
  Mounted archive;
  PosePlayer player;
  TGfxContext context;
  Hero(float x, float y, float z) : archive(fx::hero_archive(fx::hero_files())) {
    if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
    player.mPosition = {x, y, z};
    ::testing::internal::CaptureStdout();
    player.initValues();
    ::testing::internal::GetCapturedStdout();
    player.mStatus = TRuvio::kStatusWait;
    context.movementPhase = 0x2;
  }
  ~Hero() {
    if (gPlayerCurrent == &player) gPlayerCurrent = nullptr;
  }
  TRuvioModelSet& set() { return *player.mModelSet; }
  const Mtx& joint(std::uint8_t named) { return *set().jointMatrix(named); }
  void calc() { player.calcAnim(0x2, context); }
  bool shown(Z3DModelInstance* m) const { return !m->mModel->mShapes[0]->hidden(); }
  bool bodyShapeShown(int s) { return !set().mBodyData->mShapes[s]->hidden(); }
};

// A plane y = slope * x over the whole test area (two triangles, facing up).
std::function<void(fx::ColFile&)> slopeAlongX(float slope) {
  return [slope](fx::ColFile& f) {
    const float e = 3000.0f;
    f.vertices = {{-e, -e * slope, -e}, {-e, -e * slope, e}, {e, e * slope, e}, {e, e * slope, -e}};
    f.groups.push_back({0, {{0, 1, 2}, {0, 2, 3}}, {}, 0, 0});
  };
}

struct Actor : TLiveActor {
  Actor() : TLiveActor("pole") {}
  using Matrix = const float (*)[4];
  Matrix root = nullptr;
  Matrix getRootMtx() const override { return root; }
};

class PlayerPoseTest : public z3dtest::Z3DTest {};

// On a slope y = x / 2 the probes at 60, 180 and 300 degrees from the facing (+z) lie 40 away at
// (34.641, 17.321, 20), (0, 0, -40) and (-34.641, -17.321, 20): the plane's normal is
// (-1, 2, 0) / sqrt 5, the x axis n x f = (2, 1, 0) / sqrt 5, z = x x y = (0, 0, 1); the height is
// the larger of the player's y and the probes' average 0. A probe that finds no ground within 120
// below the player counts as the player's height.
TEST_F(PlayerPoseTest, GroundTiltComesFromThreeProbes40Away) {
  struct Case {
    const char* what;
    float y;
    bool edge;  // the floor ends at z = -20: the probe behind finds nothing
    float up[3], ty;
  } cases[] = {
      {"on the slope", 0.0f, false, {-0.4472136f, 0.8944272f, 0.0f}, 0.0f},
      {"below the probes' average", -6.0f, false, {-0.4472136f, 0.8944272f, 0.0f}, 0.0f},
      // Flat floor at 0 ahead, nothing behind: the back probe counts as y = 30, the others 0.
      // Points (34.641, 0, 20), (0, 30, -40), (-34.641, 0, 20): n = (0, 2, 1) / sqrt 5; height
      // max(30, 10) = 30.
      {"at an edge", 30.0f, true, {0.0f, 0.8944272f, 0.4472136f}, 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollisionMap map(c.edge ? std::function<void(fx::ColFile&)>([](fx::ColFile& f) {
      fx::col_add_floor(f, 0, -3000, -20, 3000, 3000, 0.0f);
    })
                            : slopeAlongX(0.5f),
                     "tilt");
    Hero h(0.0f, c.y, 0.0f);
    h.player.mDisplayFlags |= 0x8;
    h.calc();
    const float(*m)[4] = h.player.getModelBaseMatrix();
    ASSERT_NE(m, nullptr);
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(m[r][1], c.up[r], 2e-3f) << "y axis row " << r;
    // The table sines put the side probes' average a few thousandths off 0.
    EXPECT_NEAR(m[1][3], c.ty, 1e-2f);
    EXPECT_NEAR(m[0][3], 0.0f, 1e-4f);
    // The x axis stays across the facing and square to the normal.
    EXPECT_NEAR(m[0][0] * c.up[0] + m[1][0] * c.up[1] + m[2][0] * c.up[2], 0.0f, 2e-3f);
    EXPECT_NEAR(m[2][0], 0.0f, 2e-3f);
    // Without the mark the body stands upright.
    h.player.mDisplayFlags &= ~0x8u;
    h.calc();
    EXPECT_NEAR(h.player.getModelBaseMatrix()[1][1], 1.0f, 1e-6f);
  }
}

// The base matrix's translation: 30 back from the pole along the model yaw (+x) on a pole; an
// actor's root matrix while held; sunk by 60 / 240 x 150 = 37.5 in goop; the goop sink offset
// replacing it.
TEST_F(PlayerPoseTest, PoleHeldAndSinkOffsets) {
  Mtx carried;
  MTXMakeTranslation(carried, 7.0f, 8.0f, 9.0f);
  struct Case {
    const char* what;
    std::uint32_t status;
    bool holder, root;
    float sink, sunk;
    float t[3];
  } cases[] = {
      {"on a pole", 0x10100341, true, false, 0.0f, 0.0f, {70.0f, 50.0f, 200.0f}},
      {"held by an actor", 0x10020370, true, true, 0.0f, 0.0f, {7.0f, 8.0f, 9.0f}},
      {"standing", TRuvio::kStatusWait, false, false, 0.0f, 0.0f, {100.0f, 50.0f, 200.0f}},
      {"sinking", TRuvio::kStatusWait, false, false, 60.0f, 0.0f, {100.0f, 12.5f, 200.0f}},
      {"goop offset wins", TRuvio::kStatusWait, false, false, 60.0f, -12.0f, {100.0f, 38.0f, 200.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hero h(100.0f, 50.0f, 200.0f);
    Actor pole;
    pole.mDamageRadius = 30.0f;
    pole.root = c.root ? carried : nullptr;
    h.player.mModelYaw = h.player.mFacing = 0x4000;
    h.player.mStatus = c.status;
    h.player.mHolder = c.holder ? &pole : nullptr;
    h.player.mSinkAmount = c.sink;
    h.player.mSunkDepth = c.sunk;
    Mtx out;
    h.player.calcBaseMatrix(out);
    EXPECT_NEAR(out[0][3], c.t[0], 1e-3f);
    EXPECT_NEAR(out[1][3], c.t[1], 1e-3f);
    EXPECT_NEAR(out[2][3], c.t[2], 1e-3f);
    h.player.mHolder = nullptr;
  }
}

// Feet at the player's height 20 to either side (right at x - 20, left at x + 20), on y = s x:
// each foot moves by ground - foot + 10, at most 15 either way; the tilt turns its y axis to the
// negated normal. Other statuses, a pass without foot callbacks and no ground keep the pose.
TEST_F(PlayerPoseTest, FeetFollowTheGroundWithinFifteen) {
  struct Case {
    const char* what;
    float slope;
    std::uint32_t status;
    std::uint16_t phase;
    bool floor;
    float right, left;
  } cases[] = {
      {"flat", 0.0f, TRuvio::kStatusWait, 2, true, 10.0f, 10.0f},
      {"right foot 10 above its ground", 0.5f, TRuvio::kStatusWait, 2, true, 0.0f, 15.0f},
      {"a quarter slope", 0.25f, TRuvio::kStatusWait, 2, true, 5.0f, 15.0f},
      {"steep: clamped both ways", 1.5f, TRuvio::kStatusWait, 2, true, -15.0f, 15.0f},
      {"walking", 0.5f, TRuvio::kStatusWalk, 2, true, 0.0f, 0.0f},
      {"asleep", 0.5f, 0x0C000203, 2, true, 0.0f, 0.0f},
      {"no foot pass", 0.5f, TRuvio::kStatusWait, 1, true, 0.0f, 0.0f},
      {"no ground", 0.0f, TRuvio::kStatusWait, 2, false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollisionMap map(c.floor ? slopeAlongX(c.slope) : std::function<void(fx::ColFile&)>([](fx::ColFile& f) {
      fx::col_add_floor(f, 0, 2000, 2000, 3000, 3000, 0.0f);
    }),
                     "feet");
    Hero h(0.0f, 0.0f, 0.0f);
    h.player.mStatus = c.status;
    h.context.movementPhase = c.phase;
    h.calc();
    EXPECT_NEAR(h.joint(ruvio::kJointFootR)[1][3], c.right, 1e-3f);
    EXPECT_NEAR(h.joint(ruvio::kJointFootL)[1][3], c.left, 1e-3f);
    const bool tilted = c.phase == 2 && c.floor && c.status == TRuvio::kStatusWait;
    const float n = 1.0f / std::sqrt(c.slope * c.slope + 1.0f);
    for (const std::uint8_t foot : {ruvio::kJointFootR, ruvio::kJointFootL}) {
      const Mtx& m = h.joint(foot);
      EXPECT_NEAR(m[0][1], tilted ? c.slope * n : 0.0f, 1e-4f);
      EXPECT_NEAR(m[1][1], tilted ? -n : 1.0f, 1e-4f);
    }
    // The callbacks are gone after the pass.
    for (const std::uint8_t j : {ruvio::kChainFootR, ruvio::kJointFootR, ruvio::kChainFootL, ruvio::kJointFootL,
                                 ruvio::kChainChest, ruvio::kJointHead}) {
      EXPECT_EQ(h.set().mBodyData->mJoints[h.set().mJoints[j]]->mCallback, nullptr) << ruvio::namedJointName(j);
    }
  }
}

// Standing with a drop ahead deeper than mFeelDeep (500) turns the head 8192 (45 degrees) about z:
// "M_head", 40 above "jnt_head" at (100, 130, 200), moves to (100 - 28.284, 130 + 28.284, 200).
// Only the current player's head turns.
TEST_F(PlayerPoseTest, OnlyTheCurrentPlayerTurnsItsHead) {
  for (const bool current : {true, false}) {
    SCOPED_TRACE(current ? "current player" : "another player");
    Hero h(100.0f, 0.0f, 200.0f);
    TRuvio other;
    gPlayerCurrent = current ? static_cast<TRuvio*>(&h.player) : &other;
    h.player.mDropAhead = 501.0f;
    h.calc();
    const Mtx& head = h.joint(ruvio::kJointMHead);
    EXPECT_NEAR(head[0][3], current ? 71.716f : 100.0f, 2e-2f);
    EXPECT_NEAR(head[1][3], current ? 158.284f : 170.0f, 2e-2f);
    EXPECT_NEAR(h.player.mHeadMtx[1][3], 130.0f, 1e-3f) << "the head joint itself stays";
    gPlayerCurrent = nullptr;
  }
}

// The chest and arm swing: off during the director's first 1200 frames and in spray states 0 and
// 1; after that on only in spray state 5 on a row with flag 0x2 (row 72 has it, row 270 not).
TEST_F(PlayerPoseTest, NoChestSwingInTheFirst1200Frames) {
  struct Case {
    std::uint32_t frame;
    std::int32_t spray;
    int row;
    bool on;
  } cases[] = {
      {0, 5, 72, false},    {1199, 5, 72, false}, {1200, 5, 72, true}, {5000, 5, 72, true},
      {5000, 1, 72, false}, {5000, 0, 72, false}, {5000, 3, 72, false}, {5000, 5, 270, false},
  };
  Hero h(0.0f, 0.0f, 0.0f);
  ASSERT_NE(h.player.mBodyEffects, nullptr);
  ASSERT_EQ(h.player.mBodyEffects->mCount, 3);
  for (const Case& c : cases) {
    h.player.frame = c.frame;
    h.player.mSprayState = c.spray;
    h.player.setAnimation(c.row, 1.0f);
    h.calc();
    for (int i = 0; i < 3; ++i) {
      const TMtxEffectBase* e = h.player.mBodyEffects->mEffects[i];
      ASSERT_NE(e, nullptr) << i;
      EXPECT_EQ((e->mFlags & TMtxEffectBase::kActive) != 0, c.on)
          << "frame " << c.frame << " spray " << c.spray << " row " << c.row << " effect " << i;
    }
  }
}

// Row 301: the body's hands and set 2 hidden, the left hand of set 3 shown; the right hand of set
// 4 until frame 158, of set 3 from it. The run (status 0x04000440) picks the set from the walk-run
// weight each frame: below 0.3 set 2, to 0.7 set 1, above set 0.
TEST_F(PlayerPoseTest, HandSetsOfTheGateOutRowAndTheRun) {
  Hero h(0.0f, 0.0f, 0.0f);
  TRuvioModelSet& s = h.set();
  auto hands = [&] {
    std::string v;
    for (int shape : {5, 6}) v += h.bodyShapeShown(shape) ? 'B' : 'b';
    for (int hand = 0; hand < ruvio::kHandCount; ++hand) v += h.shown(s.mHands[hand].get()) ? 'H' : 'h';
    return v;
  };
  h.player.setAnimation(301, 1.0f);
  ASSERT_EQ(s.mCurrentRow, 301);
  struct Frame {
    float frame;
    const char* hands;
  } frames[] = {{0.0f, "bbhhhHH"}, {157.99f, "bbhhhHH"}, {158.0f, "bbhhHHh"}, {200.0f, "bbhhHHh"}};
  for (const Frame& f : frames) {
    s.mFrameCtrls[0].mFrame = f.frame;
    s.mFrameCtrls[0].mRate = 0.0f;
    s.mFrameCtrls[0].mEnd = 400;
    h.calc();
    EXPECT_EQ(hands(), f.hands) << "frame " << f.frame;
  }
  h.player.setAnimation(72, 1.0f);
  h.player.mStatus = TRuvio::kStatusWalk;
  struct Weight {
    float w;
    const char* hands;
  } weights[] = {{0.0f, "bbhhHHh"}, {0.29f, "bbhhHHh"}, {0.3f, "bbHHhhh"}, {0.7f, "bbHHhhh"}, {0.71f, "BBhhhhh"}};
  for (const Weight& w : weights) {
    h.player.mWalkRunBlend = w.w;
    h.calc();
    EXPECT_EQ(hands(), w.hands) << "weight " << w.w;
  }
}

// ---- GX ----

// The pixel engine's mode register 0x41 holds blend enable (bit 0), logic enable (1), colour
// write (3), alpha write (4), destination factor (5-7), source factor (8-10) and the logic
// operation (12-15); the depth register 0x40 enable (0), function (1-3) and update (4).
std::vector<std::uint32_t> registerWrites(const std::vector<std::uint8_t>& stream, std::uint8_t reg) {
  std::vector<std::uint32_t> values;
  for (const std::string& line : fx::command_lines(stream)) {
    if (line.size() < 14 || line.compare(0, 2, "61") != 0) continue;
    if (std::stoul(line.substr(3, 2), nullptr, 16) != reg) continue;
    values.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(6, 2) + line.substr(9, 2) + line.substr(12, 2), nullptr, 16)));
  }
  return values;
}

TEST_F(PlayerPoseTest, TheShockLookDrawsDepthThenInvertedColour) {
  Hero h(0.0f, 0.0f, 0.0f);
  // The GX shadow registers from their start-up values (each write names its register).
  GXStartup(nullptr, 0);
  GXFlushPendingState();
  // The body entered into the player's buffers, as the entry pass leaves it.
  h.set().beginEntry();
  h.player.entryModels(h.context);
  h.set().endEntry();
  gxtest::take_written();
  h.player.mStatus = 0x20338;
  h.player.checkSpecialState(h.context);
  GXFlushPendingState();
  EXPECT_EQ(h.player.mShockFlag, 1);
  EXPECT_NE(h.player.mDisplayFlags & 0x20, 0u);
  const std::vector<std::uint8_t> stream = gxtest::take_written();
  std::vector<std::uint32_t> modes = registerWrites(stream, 0x41);
  modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
  ASSERT_GE(modes.size(), 2u);
  // Logic (bit 1), source 1, destination 0, operation 10; first without colour and alpha writes,
  // then with colour writes only. Dither (bit 2) is left as the library's reset leaves it.
  const std::uint32_t first = modes[modes.size() - 2] & ~0x4u, last = modes.back() & ~0x4u;
  EXPECT_EQ(first, 0xA102u) << std::hex << first;
  EXPECT_EQ(last, 0xA10Au) << std::hex << last;
  const std::vector<std::uint32_t> depth = registerWrites(stream, 0x40);
  ASSERT_FALSE(depth.empty());
  EXPECT_EQ(depth.back(), 0x17u) << "test on, less or equal, update on";
  EXPECT_EQ(gZ3DSys.mFlags & 0x2, 0u) << "the draw flag is cleared again";
  // Any other status clears the look without drawing anything.
  h.player.mStatus = TRuvio::kStatusWait;
  h.player.checkSpecialState(h.context);
  GXFlushPendingState();
  EXPECT_EQ(h.player.mShockFlag, 0);
  EXPECT_EQ(h.player.mDisplayFlags & 0x20, 0u);
  EXPECT_TRUE(registerWrites(gxtest::take_written(), 0x41).empty());
}

// An orthographic projection of scale 1/320 and 1/240 over a 640 x 480 viewport: the head point
// 80 above (64, -32, -5) is at (64, 48): clip (0.2, 0.2), screen (320 + 64, 240 - 48).
TEST_F(PlayerPoseTest, TheHeadPointIsProjectedAndDrawnWithoutDepthUpdate) {
  Hero h(64.0f, -32.0f, -5.0f);
  float ortho[4][4] = {{1.0f / 320, 0, 0, 0}, {0, 1.0f / 240, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  GXStartup(nullptr, 0);
  GXSetProjectionMatrix(ortho, 1);
  GXSetViewportRect(0, 0, 640, 480, 0, 1);
  gxtest::take_written();
  Mtx view;
  MTXMakeIdentity(view);
  h.player.setupHeadPointDraw(view);
  GXFlushPendingState();
  EXPECT_NEAR(h.player.mScreenPoint.x, 384.0f, 1e-3f);
  EXPECT_NEAR(h.player.mScreenPoint.y, 192.0f, 1e-3f);
  const std::vector<std::uint8_t> stream = gxtest::take_written();
  const std::vector<std::uint32_t> modes = registerWrites(stream, 0x41);
  ASSERT_FALSE(modes.empty());
  // Blend (bit 0), source 1, destination 0, logic operation 5 (copy).
  EXPECT_EQ(modes.back() & 0xFFE3u, 0x5101u) << std::hex << modes.back();
  const std::vector<std::uint32_t> depth = registerWrites(stream, 0x40);
  ASSERT_FALSE(depth.empty());
  EXPECT_EQ(depth.back(), 0x07u) << "test on, less or equal, no update";
  // The marker: register 0x42 holds the constant destination alpha (bits 0-7) and its enable
  // (bit 8): 16 switched on before the cube, with colour writes off and alpha writes on; then the
  // cube, one batch of 24 quad corners of three floats (command 0x80, count 24, 288 bytes); then
  // colour on, alpha off (two writes of 0x41) and the constant alpha off (61 42 00 00 00).
  h.player.drawHeadMarker(h.context, 16);
  GXFlushPendingState();
  const std::vector<std::uint8_t> marker = gxtest::take_written();
  const std::vector<std::uint32_t> before = registerWrites(marker, 0x42);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before.front(), 0x110u);
  const std::vector<std::uint32_t> writes = registerWrites(marker, 0x41);
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(writes[2] & 0x18u, 0x10u) << "the cube goes into the alpha alone";
  ASSERT_GE(marker.size(), 3u + 288u + 15u);
  const std::size_t draw = marker.size() - 15 - 288 - 3;
  EXPECT_EQ(std::vector<std::uint8_t>(marker.begin() + draw, marker.begin() + draw + 3),
            (std::vector<std::uint8_t>{0x80, 0x00, 0x18}));
  const std::vector<std::uint8_t> tail(marker.end() - 15, marker.end());
  EXPECT_EQ(tail[0], 0x61);
  EXPECT_EQ(tail[1], 0x41);
  EXPECT_EQ(tail[4] & 0x18u, 0x18u) << "colour writes on, alpha still on before its own write";
  EXPECT_EQ(tail[5], 0x61);
  EXPECT_EQ(tail[9] & 0x18u, 0x08u) << "colour on, alpha off";
  EXPECT_EQ(std::vector<std::uint8_t>(tail.begin() + 10, tail.end()), (std::vector<std::uint8_t>{0x61, 0x42, 0, 0, 0}));
}

// The silhouette pass at fade 100.7 (byte 100): the body's buffers go into the destination alpha
// alone, with the constant alpha 100 (register 0x42: 0x100 | 100), behind what is drawn (register
// 0x40: test on, greater or equal (6), no update: 0x0D); then the head point's cube blends the
// silhouette's colour in by the destination alpha: register 0x41 with blend (bit 0), colour and
// alpha writes (0x18), destination factor 7 (bits 5-7), source factor 6 (bits 8-10) and logic
// operation 5: 0x56F9, with the constant alpha 0 (0x100); at the end alpha writes and the constant
// alpha are off again.
// Without a stage silhouette, or with display flag 0x2 clear, nothing is written.
TEST_F(PlayerPoseTest, TheSilhouetteMasksTheHiddenBodyThenBlendsItsColourThere) {
  Hero h(0.0f, 0.0f, 0.0f);
  GXStartup(nullptr, 0);
  GXFlushPendingState();
  h.set().beginEntry();
  h.player.entryModels(h.context);
  h.set().endEntry();
  struct Case {
    bool silhouette;
    std::uint32_t displayFlags;
  };
  for (const Case c : {Case{true, 0x2}, Case{false, 0x2}, Case{true, 0x0}}) {
    SCOPED_TRACE(std::string(c.silhouette ? "silhouette" : "none") + " display " + std::to_string(c.displayFlags));
    TSilhouette silhouette;
    silhouette.mFade = 100.7f;
    silhouette.mColor[0] = 0, silhouette.mColor[1] = 39, silhouette.mColor[2] = 119, silhouette.mColor[3] = 100;
    gSilhouette = c.silhouette ? &silhouette : nullptr;
    h.player.mDisplayFlags = c.displayFlags;
    gxtest::take_written();
    h.player.performModel(0x80000000u, h.context);
    GXFlushPendingState();
    const std::vector<std::uint8_t> stream = gxtest::take_written();
    gSilhouette = nullptr;
    EXPECT_EQ(gZ3DSys.mFlags & 0x2, 0u) << "the draw flag is cleared again";
    if (!c.silhouette || c.displayFlags == 0) {
      EXPECT_TRUE(stream.empty()) << stream.size() << " bytes";
      continue;
    }
    const std::vector<std::uint32_t> alpha = registerWrites(stream, 0x42);
    // The register writes read up to the cube's vertices, which come last but for the two writes
    // that turn the alpha writes and the constant alpha off again (61 41 ..., 61 42 00 00 00).
    ASSERT_EQ(alpha.size(), 2u);
    EXPECT_EQ(alpha[0], 0x164u) << std::hex << alpha[0];
    EXPECT_EQ(alpha[1], 0x100u) << std::hex << alpha[1];
    ASSERT_GE(stream.size(), 10u);
    const std::vector<std::uint8_t> tail(stream.end() - 10, stream.end());
    EXPECT_EQ(tail[0], 0x61);
    EXPECT_EQ(tail[1], 0x41);
    EXPECT_EQ(tail[4] & 0x18u, 0x08u) << "colour on, alpha off";
    EXPECT_EQ(std::vector<std::uint8_t>(tail.begin() + 5, tail.end()), (std::vector<std::uint8_t>{0x61, 0x42, 0, 0, 0}));
    const std::vector<std::uint32_t> depth = registerWrites(stream, 0x40);
    ASSERT_FALSE(depth.empty());
    EXPECT_EQ(depth.front(), 0x0Du) << std::hex << depth.front();
    EXPECT_EQ(depth.back(), 0x0Du) << std::hex << depth.back();
    std::vector<std::uint32_t> modes = registerWrites(stream, 0x41);
    for (std::uint32_t& m : modes) m &= ~0x4u;
    EXPECT_NE(std::find(modes.begin(), modes.end(), 0x56F9u), modes.end());
    // The body's buffers: alpha writes alone.
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.front() & 0x18u, 0x10u) << std::hex << modes.front();
  }
}

}  // namespace
