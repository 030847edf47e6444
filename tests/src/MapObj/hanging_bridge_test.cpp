// Rope bridges and the swing board: the per-area set-up under each build, area 8's boards on their
// rest table through the game's factory, the push shared with the neighbours, the recorded post
// and rope strips, and the swing board's scene fields and pendulum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "Map/MapCollision.h"
#include "MapObj/HangingBridge.h"
#include "MapObj/MapObjData.h"
#include "System/RuvDirector.h"
#include "nimbus/gx/gx.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tests/src/MapObj/placed_stage.h"
#include "Zstream/ZSPStream.h"
#include "port/region.h"

namespace hanging_bridge_test {

using namespace mapobj_test;

// One hit shape serves the bridge boards and the swing board, and the animation info below carries
// no model, so a placed object differs from the next only in name and actor kind.
constexpr MapObjHitSize kSize[] = {{60.0f, 30.0f, 60.0f, 30.0f}};
constexpr MapObjHitInfo kHit = {1, 0x80000000u, 0.0f, kSize};
constexpr MapObjAnimInfo kNoModel = {0, 0, nullptr};
// Fields not named here are value-initialised. The record keeps pointers to kNoModel and kHit,
// which works in a constant because both are namespace-scope objects with static storage.
constexpr MapObjData record(const char* name, std::uint32_t kind) {
  return {.name = name, .actorKind = kind, .managerName = mapobj_names::kTerrainManager,
          .groupName = mapobj_names::kObjectGroup, .anim = &kNoModel, .hit = &kHit};
}
// The two bridge boards share one actor kind, so only the name tells them apart. The area 13 test
// relies on that when it checks which name was chosen.
constexpr MapObjData kBoard = record("HangingBridgeBoard", 0x40000B01);
constexpr MapObjData kOtherBoard = record("RedazHangingBridgeBoard", 0x40000B01);
constexpr MapObjData kSwing = record("SwingBoard", 0x40000B02);

// Scene data is big-endian, so the bytes are shifted out from the top whatever the host order. For
// example, 1.0f is 0x3F800000 and gives 3F 80 00 00.
std::vector<std::uint8_t> f32s(std::initializer_list<float> values) {
  std::vector<std::uint8_t> b;
  for (float f : values) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(u >> shift));
  }
  return b;
}

// The inverse of f32s, for reading recorded vertices. The caller must leave four readable bytes
// from `at`. Each high byte is widened to unsigned before its shift, since a plain byte would
// promote to signed int and `<< 24` could reach the sign bit.
float beFloat(const std::vector<std::uint8_t>& bytes, size_t at) {
  const std::uint32_t word = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                             std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
  float f;
  std::memcpy(&f, &word, 4);
  return f;
}

// ---- Set-up per area ------------------------------------------------------------------------------

TEST(HangingBridgeSetup, AreasAndBuildsGiveTheirValues) {
  // Area 8 differs between builds only in where the drawn bridge ends (z 17623 or 17743). Area 13
  // also differs in rope height, width, start point and lowering. Area 2 stands for an area
  // without a bridge, where the whole set-up is zero.
  struct Case {
    std::uint8_t area;
    bool japanese;
    std::int32_t boards;
    float ropeHeight, halfWidth, nearPush;
    Vec drawStart, drawEnd;
    bool lowered;
  } cases[] = {
      {8, false, 19, 1000, 315, 1.0f, {0, 0, 11356}, {0, -750, 17623}, false},
      {8, true, 19, 1000, 315, 1.0f, {0, 0, 11356}, {0, -750, 17743}, false},
      {13, true, 14, 200, 150, 0.8f, {1350, 2980, -9410}, {3650, 2455, -9410}, false},
      {13, false, 14, 150, 160, 0.8f, {1436.32f, 3051.477f, -9417.205f}, {3656.32f, 2481.477f, -9417.205f}, true},
      {2, false, 0, 0, 0, 0.0f, {0, 0, 0}, {0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("area " + std::to_string(c.area) + (c.japanese ? " japanese" : " other"));
    const HangingBridgeSetup s = hangingBridgeSetup(c.area, c.japanese);
    EXPECT_EQ(s.boards, c.boards);
    EXPECT_FLOAT_EQ(s.ropeHeight, c.ropeHeight);
    EXPECT_FLOAT_EQ(s.halfWidth, c.halfWidth);
    EXPECT_FLOAT_EQ(s.nearPush, c.nearPush);
    // At a z near 17623 neighbouring floats are about 0.002 apart, so there this tolerance accepts
    // only the exact value.
    EXPECT_NEAR(s.drawStart.y, c.drawStart.y, 1e-3f);
    EXPECT_NEAR(s.drawStart.x, c.drawStart.x, 1e-3f);
    EXPECT_NEAR(s.drawEnd.z, c.drawEnd.z, 1e-3f);
    EXPECT_NEAR(s.drawEnd.y, c.drawEnd.y, 1e-3f);
    EXPECT_EQ(s.lowered, c.lowered);
  }
}

// ---- Boards through the factory -------------------------------------------------------------------

TEST(HangingBridgeBoards, AreaEightRestsItsNineteenBoardsOnTheTableAndLinksThem) {
  // Both board records are registered, so the bridge can make its boards by name while it is being
  // placed. The scene block itself names only the bridge.
  PlacedStage s(8, {&kBoard, &kOtherBoard}, {}, {}, {SceneBlock("HangingBridge", "bridge")});
  ASSERT_PLACED(s);
  auto* bridge = s.find<HangingBridge>("bridge");
  ASSERT_NE(bridge, nullptr) << s.stage.mReport;
  // Must be fatal: the loop below indexes mBoards up to 18.
  ASSERT_EQ(bridge->mBoardCount, 19) << s.stage.mReport;
  for (std::int32_t i = 0; i < 19; ++i) {
    SCOPED_TRACE("board " + std::to_string(i));
    const HangingBridgeBoard& b = *bridge->mBoards[i];
    EXPECT_EQ(b.mBridge, bridge);
    EXPECT_FLOAT_EQ(b.mPosition.x, 0.0f);
    EXPECT_FLOAT_EQ(b.mPosition.y, kArea8BoardRest[i].y);
    EXPECT_FLOAT_EQ(b.mPosition.z, kArea8BoardRest[i].z);
    EXPECT_FLOAT_EQ(b.mRotation.x, kArea8BoardRest[i].xRot);
    // The rest height is also kept in the rest matrix, row 1, column 3. The spring and hero tests
    // measure from that value because mPosition moves.
    EXPECT_FLOAT_EQ(b.mRestMtx[1][3], kArea8BoardRest[i].y);
    // Links that would run off either end are null: board 0 has no previous board, and boards 17
    // and 18 have no second next. Board 16 links to 18, the last.
    EXPECT_EQ(b.mPrev, i >= 1 ? bridge->mBoards[i - 1] : nullptr);
    EXPECT_EQ(b.mNext2, i + 2 < 19 ? bridge->mBoards[i + 2] : nullptr);
    EXPECT_NEAR(b.mLeftRope.y, b.mPosition.y + 70.0f, 1e-2f);
  }
  // The side vector points to the left ropes: with mSideX at -1 and a half width of 315, the left
  // side lies at x = -315, as in the strip test.
  EXPECT_FLOAT_EQ(bridge->mSideX, -1.0f) << "the bridge runs along +z";
}

TEST(HangingBridgeBoards, OtherAreasMakeNoBoardsAndAreaThirteenTakesTheBuildsValues) {
  // Area 2 covers the case with no boards at all, area 13 the one whose boards use the other name
  // and whose values depend on the build.
  for (std::uint8_t area : {std::uint8_t{2}, std::uint8_t{13}}) {
    SCOPED_TRACE("area " + std::to_string(area));
    PlacedStage s(area, {&kBoard, &kOtherBoard}, {}, {}, {SceneBlock("HangingBridge", "bridge")});
    ASSERT_PLACED(s);
    auto* bridge = s.find<HangingBridge>("bridge");
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->mBoardCount, area == 13 ? 14 : 0);
    // Area 2 has zero boards, so mBoards[0] below may be read only for area 13.
    if (area != 13) continue;
    EXPECT_STREQ(bridge->mBoards[0]->mMapObjName, "RedazHangingBridgeBoard");
    // The running build's values: the Japanese bridge is narrower, with higher ropes and posts
    // standing on the boards.
    const bool japanese = port::game_behaviour() == port::kBehaviourJapan;
    EXPECT_FLOAT_EQ(bridge->mHalfWidth, japanese ? 150.0f : 160.0f);
    // The rope height is a static member shared by all bridges, so it holds whatever was set last.
    // Here that is the placement just above, while the strip test writes its own value before
    // drawing.
    EXPECT_FLOAT_EQ(HangingBridge::sRopeHeight, japanese ? 200.0f : 150.0f);
    EXPECT_EQ(bridge->mLowered, !japanese);
    EXPECT_NEAR(bridge->mStart.x, japanese ? 1350.0f : 1436.32f, 1e-3f);
  }
}

TEST(HangingBridgeBoards, APushOnTheFirstBoardGoesForwardOnlyAndSpringsBack) {
  PlacedStage s(8, {&kBoard, &kOtherBoard}, {}, {}, {SceneBlock("HangingBridge", "bridge")});
  ASSERT_PLACED(s);
  auto* bridge = s.find<HangingBridge>("bridge");
  ASSERT_NE(bridge, nullptr);
  ASSERT_EQ(bridge->mBoardCount, 19);
  struct Case {
    std::int32_t board;
    // Fraction of the push each board receives: the pushed board and its neighbour take all of it,
    // the second neighbour half, and those further away none.
    float share;
  } cases[] = {{0, 1.0f}, {1, 1.0f}, {2, 0.5f}, {3, 0.0f}, {18, 0.0f}};
  // Pushed twice from the first board: speeds add.
  bridge->mBoards[0]->push(0.15f);
  bridge->mBoards[0]->push(0.15f);
  for (const Case& c : cases) {
    SCOPED_TRACE("board " + std::to_string(c.board));
    // A push counts as downward speed, hence the minus sign. Two pushes of 0.15 give boards 0 and
    // 1 a speed of -0.3 and board 2 a speed of -0.15.
    EXPECT_NEAR(bridge->mBoards[c.board]->mBobSpeed, -0.3f * c.share, 1e-6f);
  }
  HangingBridgeBoard& b = *bridge->mBoards[1];
  const float rest = b.mRestMtx[1][3];
  // The step moves the board by its old speed first, then pulls the speed back by 0.005 of the new
  // displacement and damps it by 0.98. From rest at -0.3 the board sinks 0.3 and its speed becomes
  // (0.0015 - 0.3) * 0.98 = -0.29253.
  b.stepSpring();
  EXPECT_NEAR(b.mPosition.y, rest - 0.3f, 1e-3f);
  EXPECT_NEAR(b.mBobSpeed, (0.3f * 0.005f - 0.3f) * 0.98f, 1e-5f);
  // The damping shrinks the swing by about one percent a step, so after 3000 steps what is left
  // lies far below the tolerance.
  for (int n = 0; n < 3000; ++n) b.stepSpring();
  EXPECT_NEAR(b.mPosition.y, rest, 1e-2f) << "the spring brings it back to rest";
}

// The hero standing on board 5 pushes it by 0.15 and its neighbours by their shares, both ways.
TEST(HangingBridgeBoards, TheHeroOnABoardPushesItAndItsNeighbours) {
  PlacedStage s(8, {&kBoard, &kOtherBoard}, {}, {}, {SceneBlock("HangingBridge", "bridge")});
  ASSERT_PLACED(s);
  auto* bridge = s.find<HangingBridge>("bridge");
  ASSERT_NE(bridge, nullptr);
  ASSERT_EQ(bridge->mBoardCount, 19);
  HangingBridgeBoard& board = *bridge->mBoards[5];
  TRuvio& hero = s.stage.player(board.mPosition);
  // A stand-alone triangle owned by the board is enough to make it the hero's ground. The hero is
  // also put at the board's own height, so he stands on it instead of hanging above it.
  TCollisionTriangle ground{};
  ground.mOwner = static_cast<HitActor*>(&board);
  hero.mGroundPoly = &ground;
  hero.mGroundHeight = board.mPosition.y;
  const float rest = board.mRestMtx[1][3];
  // Only board 5 runs its state. It has therefore already moved by its push, while its neighbours
  // have received speed but have not stepped yet.
  board.executeState();
  // The triangle is a local that dies before the stage does, so the hero must not keep pointing at
  // it.
  hero.mGroundPoly = nullptr;
  EXPECT_NEAR(board.mPosition.y, rest - 0.15f, 1e-3f);
  for (int i = 1; i <= 9; ++i) {
    // Board 5 is covered by the position check above. Its speed has already been through a spring
    // step and is no longer the plain -0.15.
    if (i == 5) continue;
    SCOPED_TRACE("board " + std::to_string(i));
    const float share = i == 4 || i == 6 ? 1.0f : i == 3 || i == 7 ? 0.5f : 0.0f;
    EXPECT_NEAR(bridge->mBoards[i]->mBobSpeed, -0.15f * share, 1e-6f);
  }
}

// ---- Strips ---------------------------------------------------------------------------------------

class HangingBridgeDraw : public gxtest::GxFixture {};

// One expected vertex in recorded order: position, then texture coordinates. Five floats make the
// 20-byte stride used by expectStrip and stripLog.
struct V {
  float x, y, z, s, t;
};
// Compares a run of vertices starting at vertex `first`, so a test can check the middle of a long
// strip. The size check comes first because beFloat does not test its range. A failure there
// leaves only this helper, not the calling test.
void expectStrip(const gxtest::RecordedDraw& d, const std::vector<V>& expected, size_t first = 0) {
  ASSERT_GE(d.vertices.size(), (first + expected.size()) * 20);
  for (size_t k = 0; k < expected.size(); ++k) {
    const size_t at = (first + k) * 20;
    const V& e = expected[k];
    SCOPED_TRACE("vertex " + std::to_string(first + k));
    EXPECT_NEAR(beFloat(d.vertices, at + 0), e.x, 1e-3f);
    EXPECT_NEAR(beFloat(d.vertices, at + 4), e.y, 1e-3f);
    EXPECT_NEAR(beFloat(d.vertices, at + 8), e.z, 1e-3f);
    EXPECT_NEAR(beFloat(d.vertices, at + 12), e.s, 1e-4f);
    EXPECT_NEAR(beFloat(d.vertices, at + 16), e.t, 1e-4f);
  }
}

// One board between (0, 0, 0) and (0, 0, 1000): posts of 8 vertices, ropes of 2m(n + 2).
TEST_F(HangingBridgeDraw, PostsAndRopesGiveTheirStrips) {
  for (bool lowered : {false, true}) {
    SCOPED_TRACE(lowered ? "lowered" : "level");
    // The recorder outlives one pass of the loop. Without clearing, the lowered pass would also
    // count the fourteen draws of the level one.
    gxtest::recorder().draws.clear();
    HangingBridge bridge("bridge");
    HangingBridgeBoard board("board");
    // The bridge is wired by hand instead of being placed: one board on the stack, with its rope
    // points set directly below.
    bridge.mBoards = new HangingBridgeBoard*[1]{&board};
    bridge.mBoardCount = 1;
    bridge.mStart = {0, 0, 0};
    bridge.mEnd = {0, 0, 1000};
    bridge.mSideX = -1.0f;
    bridge.mSideZ = 0.0f;
    bridge.mHalfWidth = 315.0f;
    bridge.mLowered = lowered;
    HangingBridge::sRopeHeight = 1000.0f;
    board.mLeftRope = {-315, 70, 500};
    board.mRightRope = {315, 70, 500};
    Mtx view = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    bridge.draw(view);
    GXFlushAndWait();
    EXPECT_EQ(bridge.mRope, nullptr) << "no map-object manager, no rope image";
    const auto& draws = gxtest::recorder().draws;
    ASSERT_EQ(draws.size(), 2u + 6u + 6u) << "two posts, then 3 faces x 2 sides, lower and upper";
    // With one board, 2m(n + 2) is 6m: the lower ropes use m = 10 and give 60, the upper ones m =
    // 1 and give 6. The order is posts 0 and 1, lower ropes 2 to 7, upper ropes 8 to 13, each rope
    // group left side first.
    const std::vector<std::uint32_t> counts = {8, 8, 60, 60, 60, 60, 60, 60, 6, 6, 6, 6, 6, 6};
    for (size_t d = 0; d < draws.size(); ++d) {
      EXPECT_EQ(draws[d].primitive, 0x98u) << d;
      EXPECT_EQ(draws[d].vertexCount, counts[d]) << d;
    }
    // Lowering drops the foot of the post by 60 but leaves its top at 70 + 1000. The texture runs
    // one unit per 100 of height, so the extra 60 ends at t = -0.6.
    const float b = lowered ? 10.0f : 70.0f, tb = lowered ? -0.6f : 0.0f;
    // The post is a three-sided tube with corners at (0, 7), (-10, -7) and (10, -7) around the
    // rope point. The fourth pair repeats the first to close it, with s going on to 3 so that the
    // texture does not run backwards.
    expectStrip(draws[0], {{-315, 1070, 507, 0, 10}, {-315, b, 507, 0, tb},
                           {-325, 1070, 493, 1, 10}, {-325, b, 493, 1, tb},
                           {-305, 1070, 493, 2, 10}, {-305, b, 493, 2, tb},
                           {-315, 1070, 507, 3, 10}, {-315, b, 507, 3, tb}});
    // Upper rope, left side, first face: pairs (c − o, c − 10 y) with o = (−10, 0, 0).
    expectStrip(draws[8], {{-305, 1000, 0, 0, -3.15f}, {-315, 990, 0, 1, -3.15f},
                           {-305, 1070, 500, 0, 1.85f}, {-315, 1060, 500, 1, 1.85f},
                           {-305, 1000, 1000, 0, 6.85f}, {-315, 990, 1000, 1, 6.85f}});
    // Lower rope, left side, second face, halfway along the first span: sagged by 50 sin(1.57).
    const float y = 35.0f - 50.0f * std::sin(1.57f) - (lowered ? 60.0f : 0.0f);
    // Each span has ten pairs, so pair 5, which starts at vertex 10, lies at z = 250. Its t is
    // (250 - 315) / 100 = -0.65.
    expectStrip(draws[3], {{-315, y - 10.0f, 250, 0, -0.65f}, {-325, y, 250, 1, -0.65f}}, 10);
    // The right side starts at the start point moved the other way.
    expectStrip(draws[11], {{-305 + 630, 1000, 0, 0, 3.15f}}, 0);
    EXPECT_EQ(draws[0].state.depthFunc, 3u) << "less or equal";
    // The board is declared after the bridge and so is destroyed first. Zeroing the count leaves
    // the bridge no boards to visit once the array's pointer is stale.
    bridge.mBoardCount = 0;
  }
}

// The whole bridge of area 8 as a log of its strips (primitive, count, then x y z s t per vertex),
// against the golden log of the running build (KVR_UPDATE_GOLDEN=1 rewrites it).
std::string stripLog(const std::vector<gxtest::RecordedDraw>& draws) {
  // Rounding to two decimals, three for t, keeps tiny floating-point differences out of the text
  // comparison. A trailing piece shorter than one vertex is not logged.
  std::string log;
  char line[160];
  for (const gxtest::RecordedDraw& d : draws) {
    std::snprintf(line, sizeof line, "strip %u %u\n", d.primitive, d.vertexCount);
    log += line;
    for (size_t at = 0; at + 20 <= d.vertices.size(); at += 20) {
      std::snprintf(line, sizeof line, "%.2f %.2f %.2f %.2f %.3f\n", beFloat(d.vertices, at),
                    beFloat(d.vertices, at + 4), beFloat(d.vertices, at + 8), beFloat(d.vertices, at + 12),
                    beFloat(d.vertices, at + 16));
      log += line;
    }
  }
  return log;
}

// The stage's rope image: 8 x 8 of 8-bit intensity, its header already in host order.
void addRopeImage(kvr::fixtures::ArchiveBuilder& archive, size_t folder) {
  // A 32-byte header followed by 64 texels of one byte each, all mid-grey. The offset stored at
  // byte 28 points just past the header.
  std::vector<std::uint8_t> bti(96, 0x80);
  std::memset(bti.data(), 0, 32);
  bti[0] = 1;
  // Width and height are two bytes each. Only the low byte is written, which comes first on a
  // little-endian host.
  bti[2] = 8, bti[4] = 8;
  bti[25] = 0x5A;
  const std::uint32_t offset = 32;
  std::memcpy(&bti[28], &offset, 4);
  archive.addFile(folder, "mon_bri_rope.bti", bti);
}

TEST_F(HangingBridgeDraw, AreaEightsBridgeMatchesItsGoldenLog) {
  // The director first: the map-object manager loads the rope image of its area.
  ::testing::internal::CaptureStdout();
  auto director = std::make_unique<TRuvDirector>();
  ::testing::internal::GetCapturedStdout();
  // Must be set before the stage is built, for the reason above, and must match the area given to
  // PlacedStage.
  director->mArea = 8;
  PlacedStage s(8, {&kBoard, &kOtherBoard}, addRopeImage, {}, {SceneBlock("HangingBridge", "bridge")});
  ASSERT_PLACED(s);
  auto* bridge = s.find<HangingBridge>("bridge");
  ASSERT_NE(bridge, nullptr);
  ASSERT_EQ(bridge->mBoardCount, 19);
  // Drops anything recorded while the stage was being placed, so that the count and the log hold
  // this draw alone.
  gxtest::recorder().draws.clear();
  TGfxContext context{};
  MTXMakeIdentity(context.view);
  // Goes through the scene-graph draw pass, unlike the hand-built bridge above, whose draw is
  // called directly.
  bridge->perform(kZSGPassDraw, context);
  GXFlushAndWait();
  const auto& draws = gxtest::recorder().draws;
  // Two posts for each of the 19 boards make 38. The ropes add 12 however many boards there are,
  // since each face is one strip along the whole bridge.
  ASSERT_EQ(draws.size(), 38u + 12u);
  EXPECT_NE(bridge->mRope, nullptr) << "the stage's rope texture" << s.stage.mReport;
  const std::string log = stripLog(draws);
  const bool japanese = port::game_behaviour() == port::kBehaviourJapan;
  const std::string path =
      std::string(KVR_MAPOBJ_GOLDEN_DIR) + (japanese ? "/bridge_area8_japan.golden" : "/bridge_area8.golden");
  // In rewrite mode the test returns before comparing, so a pass then says nothing about the log.
  if (std::getenv("KVR_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary) << log;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(log, golden.str()) << "differs from " << path << " (KVR_UPDATE_GOLDEN=1 rewrites it)";
}

// ---- The swing board ------------------------------------------------------------------------------

TEST(SwingBoardFields, TheReaderStandsInForUnsetValuesAndRefusesBadOnes) {
  const float nan = std::nanf("");
  // Negative length and zero factor mean unset and give 5000 and 0.003. A factor of 10 is still
  // accepted, while 11 falls back to the default. Data cut short, a NaN and a length of exactly
  // zero are refused.
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool ok;
    float length, factor;
  } cases[] = {
      {f32s({-1.0f, 0.0f}), true, 5000.0f, 0.003f},
      {f32s({1200.0f, 11.0f}), true, 1200.0f, 0.003f},
      {f32s({1200.0f, 10.0f}), true, 1200.0f, 10.0f},
      {f32s({1200.0f, 0.5f}), true, 1200.0f, 0.5f},
      {f32s({1200.0f}), false, 0, 0},
      {f32s({nan, 1.0f}), false, 0, 0},
      {f32s({0.0f, 1.0f}), false, 0, 0},
  };
  for (const Case& c : cases) {
    ZSPMemoryInputStream stream(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    SwingBoardFields f;
    const char* why = nullptr;
    ASSERT_EQ(readSwingBoardFields(stream, &f, &why), c.ok);
    if (!c.ok) {
      // A refusal must come with a reason. The field values are not compared in that case.
      EXPECT_NE(why, nullptr);
      continue;
    }
    EXPECT_FLOAT_EQ(f.ropeLength, c.length);
    EXPECT_FLOAT_EQ(f.pushFactor, c.factor);
  }
}

// Adds nothing to the recording fixture and only gives the swing board's drawing a suite of its
// own.
class SwingBoardDraw : public gxtest::GxFixture {};

// Hanging straight (angle 0) under a pivot 1000 up: two ropes of 8 vertices, 315 either side along
// the board's x axis, from the pivot's height down to 60 above the board.
TEST_F(SwingBoardDraw, TwoRopesHangFromThePivotSide) {
  SwingBoard board("swing");
  board.mInitialPos = {100, 200, 300};
  board.mPosition = {100, 200, 300};
  board.mRopeLength = 1000.0f;
  // Built without the factory, so the pivot has to be set by hand to agree with the rope: 200 +
  // 1000 = 1200.
  board.mPivot = {100, 1200, 300};
  board.mSwingAngle = 0.0f;
  board.mSwingSpeed = 0.0f;
  board.mMaxSpeed = 1.0f;
  // With angle and speed both zero the step leaves the board in place. It runs so that drawExtra
  // works from a board that has been through its normal update.
  board.swing();
  ASSERT_NEAR(board.mPosition.y, 200.0f, 1e-3f);
  board.drawExtra();
  GXFlushAndWait();
  const auto& draws = gxtest::recorder().draws;
  ASSERT_EQ(draws.size(), 2u);
  for (size_t d = 0; d < 2; ++d) {
    SCOPED_TRACE("rope " + std::to_string(d));
    // The first rope is on the +x side, at 100 + 315, the second at 100 - 315. Each has the same
    // three-sided section as the bridge posts.
    const float x = d == 0 ? 415.0f : -215.0f;
    EXPECT_EQ(draws[d].vertexCount, 8u);
    expectStrip(draws[d], {{x, 1200, 307, 0, 10}, {x, 260, 307, 0, 0},
                           {x - 10, 1200, 293, 1, 10}, {x - 10, 260, 293, 1, 0},
                           {x + 10, 1200, 293, 2, 10}, {x + 10, 260, 293, 2, 0},
                           {x, 1200, 307, 3, 10}, {x, 260, 307, 3, 0}});
  }
}

TEST(SwingBoardSwing, TheFactoryBoardTakesItsFieldsAndSwingsAsAPendulum) {
  PlacedStage s(1, {&kSwing}, {},
                {{"SwingBoard", "swing", "SwingBoard", {0, 100, 0, 0, 90, 0}, f32s({1000.0f, 11.0f})},
                 {"SwingBoard", "cut", "SwingBoard", {}, f32s({1000.0f})}});
  ASSERT_PLACED(s);
  auto* board = s.find<SwingBoard>("swing");
  ASSERT_NE(board, nullptr) << s.stage.mReport;
  EXPECT_FLOAT_EQ(board->mPushFactor, 0.003f) << "a factor above 10 stands for the default";
  EXPECT_FLOAT_EQ(board->mRopeLength, 1000.0f);
  EXPECT_FLOAT_EQ(board->mPivot.y, 1100.0f);
  // The starting angle and speed are checked only against their limits. Exact values are set by
  // hand further down.
  EXPECT_LE(std::fabs(board->mSwingAngle), 10.0f);
  EXPECT_LE(std::fabs(board->mSwingSpeed), board->mMaxSpeed);
  // This comes from the second object, "cut", whose data holds one float where two are needed.
  EXPECT_NE(s.stage.mReport.find("rope length and push factor"), std::string::npos) << s.stage.mReport;
  // A frame from angle 5 and speed 0.01: the speed turns back by 0.0001 of the angle.
  board->mSwingAngle = 5.0f;
  board->mSwingSpeed = 0.01f;
  board->mMaxSpeed = 1.0f;
  board->swing();
  // The angle moves first by the old speed, and the speed is then corrected with the new angle:
  // 0.01 - 5.01 * 0.0001 = 0.009499. The other order would use 5 and miss this value.
  EXPECT_FLOAT_EQ(board->mSwingAngle, 5.01f);
  EXPECT_FLOAT_EQ(board->mSwingSpeed, 0.01f - 5.01f * 0.0001f);
  EXPECT_FLOAT_EQ(board->mRotation.x, -5.01f);
  // Hanging from the pivot: a rope length away, the rope turned about the board's x axis.
  const float dx = board->mPosition.x - board->mPivot.x, dy = board->mPosition.y - board->mPivot.y,
              dz = board->mPosition.z - board->mPivot.z;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 1000.0f, 0.05f);
  // The drop depends on the angle alone, not on the board's 90 degree heading: 1000 * cos(0.0874)
  // is about 996.18 below the pivot.
  EXPECT_NEAR(dy, -1000.0f * std::cos(5.01f * 3.14f / 180.0f), 0.05f);
  // Faster than its most: braked by 0.998.
  board->mMaxSpeed = 0.001f;
  board->mSwingAngle = 0.0f;
  board->mSwingSpeed = 0.5f;
  board->swing();
  // The limit brakes gradually and does not clamp: 0.5 first loses 0.00005 to the pendulum, then
  // is scaled to about 0.49895, still far above the limit of 0.001.
  EXPECT_FLOAT_EQ(board->mSwingSpeed, (0.5f - 0.5f * 0.0001f) * 0.998f);
}

}  // namespace hanging_bridge_test
