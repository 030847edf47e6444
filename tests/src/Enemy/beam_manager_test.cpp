// The beam manager through the real GX command path with a recording back end: the shared set-up
// once per drawing pass, then for every beam its passes (three, or four with the extra pass), each
// with its colour and alpha writes, destination alpha, culling, blend and depth test and two
// 12-vertex fans for 10 segments; the tip's alpha; the ring around a vertical, a slanted and a cut
// beam; requests beyond five, and requests without a beam manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/BeamManager.h"
#include "Map/MapCollision.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/state.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/nimbus/gx/gx_test_support.h"

namespace beam_stream_test {

KVR_TEST_ROOT_HEAP();

// What a fan was drawn with.
struct BeamDraw {
  std::uint32_t primitive, format, count, vertexSize;
  std::vector<std::uint8_t> vertices;
  std::uint8_t colourWrite, alphaWrite, depthTest, depthWrite;
  std::int32_t dstAlpha;
  std::uint32_t cull, blendMode, blendSrc, blendDst, logicOp, depthFunc;
  std::uint32_t tevStages, texGens, channels;
  nimbus::gx::ColorChannel colour0;
  float material[4];
  float view[3][4];
};
std::vector<BeamDraw> gBeamDraws;

float beamBeFloat(const std::vector<std::uint8_t>& b, std::size_t at) {
  const std::uint32_t w = std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

struct BeamVertex {
  Vec p;
  std::uint8_t rgba[4];
};
BeamVertex beamVertex(const BeamDraw& d, std::uint32_t i) {
  const std::size_t at = std::size_t{i} * 16;
  BeamVertex v{{beamBeFloat(d.vertices, at), beamBeFloat(d.vertices, at + 4), beamBeFloat(d.vertices, at + 8)}, {}};
  std::memcpy(v.rgba, &d.vertices[at + 12], 4);
  return v;
}

// XF writes of the tex-gen count (opcode 0x10, one word to 0x103F) in the bytes: one per set-up.
int beamSetUps(const std::vector<std::uint8_t>& bytes) {
  const std::uint8_t pattern[] = {0x10, 0x00, 0x00, 0x10, 0x3F};
  int n = 0;
  for (auto it = bytes.begin(); (it = std::search(it, bytes.end(), std::begin(pattern), std::end(pattern))) != bytes.end(); ++it) ++n;
  return n;
}

class BeamStream : public gxtest::GxFixture {
protected:
  void SetUp() override {
    gxtest::GxFixture::SetUp();
    GXStartup(nullptr, 0);
    GXFlushAndWait();
    ASSERT_TRUE(gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12));
    gBeamDraws.clear();
    nimbus::gx::processor_calls().draw = [](const nimbus::gx::DrawRequest& r) {
      const nimbus::gx::DecodedGXState& s = nimbus::gx::decoded_state();
      BeamDraw d{r.primitive, r.format, r.vertexCount, r.vertexSize,
                 std::vector<std::uint8_t>(r.vertices, r.vertices + r.vertexCount * r.vertexSize),
                 s.colorUpdateEnabled, s.alphaUpdateEnabled, s.depthTestEnabled, s.depthUpdateEnabled, s.dstAlpha,
                 s.cullMode, s.blendMode, s.blendSrcFactor, s.blendDstFactor, s.logicOp, s.depthFunc,
                 s.tevStageCount, s.texGenCount, s.colorChannelCount, s.channels[0], {}, {}};
      std::memcpy(d.material, s.channelColors[0].material, sizeof d.material);
      std::memcpy(d.view, s.matrices[s.currentMatrix].pos, sizeof d.view);
      gBeamDraws.push_back(std::move(d));
    };
    // A view another drawer would not use: the passes must load the 3D library's.
    const Mtx view = {{0, 0, 1, 5}, {0, 1, 0, -7}, {-1, 0, 0, -300}};
    MTXCopyMatrix(view, gZ3DSys.mViewMatrix);
    gxtest::take_written();
  }
  void TearDown() override {
    MTXMakeIdentity(gZ3DSys.mViewMatrix);
    gxtest::GxFixture::TearDown();
  }
  // One pass; the bytes it wrote (taken before the flush consumes them).
  std::vector<std::uint8_t> drawPass(BeamManager& m, std::uint32_t flags = kZSGPassDraw) {
    TGfxContext context;
    m.perform(flags, context);
    std::vector<std::uint8_t> bytes = gxtest::written();
    GXFlushAndWait();
    gxtest::take_written();
    return bytes;
  }
};

// The pass table: colour write, alpha write, destination alpha (-1 off), culling, blend source and
// destination, depth function.
struct BeamPassRow {
  std::uint8_t colour, alpha;
  std::int32_t dstAlpha;
  std::uint32_t cull, src, dst, depth;
};
constexpr BeamPassRow kBeamPasses[4] = {
    {0, 1, 0, 0, 0, 1, 7}, {0, 1, 128, 2, 0, 1, 3}, {1, 0, -1, 1, 6, 1, 6}, {1, 0, -1, 2, 4, 1, 3}};

TEST_F(BeamStream, SetUpOnceThenEachBeamsPassesWithTwoFans) {
  struct Case {
    const char* what;
    std::uint8_t extraPass, fadeApex;
    int passes;
    bool tipClearInLast;
  };
  const Case cases[] = {
      {"three passes", 0, 1, 3, false},
      {"three passes, no fade", 0, 0, 3, false},
      {"four passes, faded tip", 1, 1, 4, true},
      {"four passes, solid tip", 1, 0, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gBeamDraws.clear();
    BeamManager m;
    ASSERT_TRUE(m.addBeam({0, 500, 0}, {100, 0, 50}, 80, c.extraPass, c.fadeApex, 0));
    ASSERT_TRUE(m.addBeam({0, 500, 0}, {-100, 0, 0}, 60, c.extraPass, c.fadeApex, 0));
    const std::vector<std::uint8_t> bytes = drawPass(m);
    EXPECT_EQ(beamSetUps(bytes), 1) << "the set-up runs once for both beams";
    EXPECT_EQ(m.mBeamCount, 0) << "the pass forgets the requests";
    ASSERT_EQ(gBeamDraws.size(), static_cast<std::size_t>(2 * c.passes * 2));
    for (std::size_t k = 0; k < gBeamDraws.size(); ++k) {
      const BeamDraw& d = gBeamDraws[k];
      const int pass = static_cast<int>(k / 2) % c.passes;
      const bool side = k % 2 == 0;
      const BeamPassRow& row = kBeamPasses[pass];
      SCOPED_TRACE("fan " + std::to_string(k) + ", pass " + std::to_string(pass + 1));
      EXPECT_EQ(d.primitive, 0xA0u);
      EXPECT_EQ(d.format, 0u);
      EXPECT_EQ(d.count, 12u);
      EXPECT_EQ(d.vertexSize, 16u) << "position f32 x 3 and colour r g b a";
      EXPECT_EQ(d.colourWrite, row.colour);
      EXPECT_EQ(d.alphaWrite, row.alpha);
      EXPECT_EQ(d.dstAlpha, row.dstAlpha);
      EXPECT_EQ(d.cull, row.cull);
      EXPECT_EQ(d.blendMode, 1u);
      EXPECT_EQ(d.blendSrc, row.src);
      EXPECT_EQ(d.blendDst, row.dst);
      EXPECT_EQ(d.logicOp, 5u);
      EXPECT_EQ(d.depthTest, 1u);
      EXPECT_EQ(d.depthFunc, row.depth);
      EXPECT_EQ(d.depthWrite, 0u) << "depth writes are off in every pass";
      EXPECT_EQ(d.tevStages, 1u);
      EXPECT_EQ(d.texGens, 0u);
      EXPECT_EQ(d.colour0.lightingEnabled, 1u);
      EXPECT_EQ(d.colour0.ambientSource, 0u) << "ambient from its register";
      EXPECT_EQ(d.colour0.materialSource, 1u) << "material from the vertices";
      EXPECT_EQ(d.view[0][2], 1.0f);
      EXPECT_EQ(d.view[2][3], -300.0f) << "the 3D library's view";
      for (std::uint32_t i = 0; i < d.count; ++i) {
        const BeamVertex v = beamVertex(d, i);
        const bool tip = side && i == 0;
        const std::uint8_t alpha = tip && pass == 3 && c.tipClearInLast ? 0 : 255;
        EXPECT_EQ(v.rgba[0], 128);
        EXPECT_EQ(v.rgba[1], 128);
        EXPECT_EQ(v.rgba[2], 64);
        EXPECT_EQ(v.rgba[3], alpha) << "vertex " << i;
      }
      const BeamRecord& beam = m.mBeams[k < gBeamDraws.size() / 2 ? 0 : 1];
      const BeamVertex centre = beamVertex(d, 0);
      const Vec& want = side ? beam.mApex : beam.mBase;
      EXPECT_EQ(centre.p.x, want.x);
      EXPECT_EQ(centre.p.z, want.z);
      for (int i = 0; i <= 10; ++i) EXPECT_EQ(beamVertex(d, i + 1).p.x, beam.mRing[i].x) << i;
    }
  }
}

TEST_F(BeamStream, AnEmptyDrawingPassSetsUpAndDrawsNothingAndOtherPassesNeither) {
  BeamManager m;
  EXPECT_EQ(beamSetUps(drawPass(m)), 1);
  EXPECT_TRUE(gBeamDraws.empty());
  // Requests outside a drawing pass stay, and the next frame's add behind them.
  ASSERT_TRUE(m.addBeam({0, 100, 0}, {0, 0, 0}, 10, 0, 1, 0));
  EXPECT_EQ(beamSetUps(drawPass(m, kZSGPassCalc | kZSGPassControl)), 0);
  EXPECT_TRUE(gBeamDraws.empty());
  ASSERT_TRUE(m.addBeam({0, 100, 0}, {50, 0, 0}, 10, 0, 1, 0));
  EXPECT_EQ(m.mBeamCount, 2);
  drawPass(m);
  EXPECT_EQ(gBeamDraws.size(), 12u) << "two beams of three passes";
}

// A beam along y takes v = (1, 0, 0) and u = (0, 0, 1): ring point i is base + r (sin, 0, cos) of
// 36 i degrees; the last repeats the first.
TEST_F(BeamStream, TheRingsOfVerticalAndSlantedBeams) {
  struct Case {
    Vec apex, base;
    float width;
  };
  const Case cases[] = {{{0, 400, 0}, {10, 0, -20}, 40},
                        {{5, -100, 5}, {5, 300, 5}, 90},
                        {{0, 400, 0}, {300, 0, 100}, 50},
                        {{-50, 20, 70}, {400, 20, -30}, 120}};
  for (const Case& c : cases) {
    BeamManager m;
    ASSERT_TRUE(m.addBeam(c.apex, c.base, c.width, 0, 1, 0));
    const BeamRecord& b = m.mBeams[0];
    EXPECT_EQ(b.mSegmentsUsed, 10);
    EXPECT_EQ(b.mRing[10].x, b.mRing[0].x);
    EXPECT_EQ(b.mRing[10].y, b.mRing[0].y);
    EXPECT_EQ(b.mRing[10].z, b.mRing[0].z);
    const Vec d = {c.base.x - c.apex.x, c.base.y - c.apex.y, c.base.z - c.apex.z};
    const bool vertical = d.x == 0 && d.z == 0;
    const float r = c.width / 2;
    for (int i = 0; i <= 10; ++i) {
      SCOPED_TRACE("point " + std::to_string(i));
      const Vec p = {b.mRing[i].x - c.base.x, b.mRing[i].y - c.base.y, b.mRing[i].z - c.base.z};
      const float tol = 0.01f * c.width;
      EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), r, tol) << "on the circle";
      const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      EXPECT_NEAR((p.x * d.x + p.y * d.y + p.z * d.z) / len, 0.0f, tol) << "at right angles to the beam";
      if (vertical) {
        const double a = i * 36.0 * 3.14159265358979 / 180.0;
        EXPECT_NEAR(p.x, r * std::sin(a), tol);
        EXPECT_NEAR(p.y, 0.0f, 1e-4f);
        EXPECT_NEAR(p.z, r * std::cos(a), tol);
      }
    }
  }
}

// Cut by a plane, every ring point lies on it (the cone's footprint); a ray along the plane
// (N.r = 0) keeps its circle point instead of running off to infinity.
TEST_F(BeamStream, ACutRingLiesOnThePlaneAndARayAlongItIsSkipped) {
  TCollisionTriangle slope;
  slope.setFromPoints({-1000, -100, -1000}, {1000, 300, -1000}, {0, -100, 1000});
  BeamRecord b;
  b.mApex = {0, 600, 0};
  b.mBase = {40, 0, 30};
  b.mWidth = 200;
  b.mHitTriangle = &slope;
  b.calcRing(10);
  const TMapVec& n = slope.mNormal;
  for (int i = 0; i <= 10; ++i) {
    const Vec& p = b.mRing[i];
    EXPECT_NEAR(n.x * p.x + n.y * p.y + n.z * p.z + slope.mD, 0.0f, 0.05f) << "point " << i;
  }
  EXPECT_GT(std::fabs(b.mRing[3].x - b.mRing[8].x) + std::fabs(b.mRing[3].z - b.mRing[8].z), b.mWidth * 0.5f)
      << "the footprint spreads";

  // A horizontal beam along x over the floor y = -50: the rays of angle 0 and 360 run level.
  TCollisionTriangle floor;
  floor.setFromPoints({-1000, -50, -1000}, {0, -50, 1000}, {1000, -50, -1000});
  ASSERT_FLOAT_EQ(std::fabs(floor.mNormal.y), 1.0f);
  BeamRecord level;
  level.mApex = {0, 0, 0};
  level.mBase = {100, 0, 0};
  level.mWidth = 40;
  level.mHitTriangle = &floor;
  level.calcRing(10);
  for (int i : {0, 10}) {
    const Vec& p = level.mRing[i];
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
    EXPECT_NEAR(p.x, 100.0f, 1e-3f) << i;
    EXPECT_NEAR(p.y, 0.0f, 1e-3f) << i;
    EXPECT_NEAR(p.z, 20.0f, 1e-2f) << "the circle point " << i;
  }
  for (int i = 6; i <= 9; ++i) EXPECT_NEAR(level.mRing[i].y, -50.0f, 1e-2f) << "downward rays meet the floor " << i;
}

TEST_F(BeamStream, ASixthRequestBeforeADrawingPassIsDroppedAndReportedOnce) {
  BeamManager m;
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(m.addBeam({0, 100, 0}, {float(i) * 10, 0, 0}, 10, 0, 1, 0)) << i;
  EXPECT_FALSE(m.addBeam({0, 100, 0}, {99, 0, 0}, 10, 0, 1, 0));
  EXPECT_FALSE(m.addBeam({0, 100, 0}, {98, 0, 0}, 10, 0, 1, 0));
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(m.mBeamCount, 5);
  EXPECT_EQ(m.mBeams[4].mBase.x, 40.0f) << "the fifth keeps its place";
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = said.find("dropped", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 1u) << said;
  ::setenv("KVR_PORT_TRACE", "enemy7", 1);
  ::testing::internal::CaptureStdout();
  drawPass(m);
  const std::string traced = ::testing::internal::GetCapturedStdout();
  ::unsetenv("KVR_PORT_TRACE");
  EXPECT_NE(traced.find("[enemy7] "), std::string::npos) << traced;
  EXPECT_NE(traced.find(" beams-dropped 2"), std::string::npos) << traced;
  EXPECT_EQ(gBeamDraws.size(), 30u) << "five beams of three passes";
  EXPECT_EQ(m.mDropped, 0);
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(m.addBeam({0, 100, 0}, {1, 0, 0}, 10, 0, 1, 0)) << "after the pass there is room again";
  for (int i = 0; i < 5; ++i) m.addBeam({0, 100, 0}, {2, 0, 0}, 10, 0, 1, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout().find("dropped"), std::string::npos) << "reported once only";
}

TEST_F(BeamStream, WithoutABeamManagerRequestsDoNothing) {
  TNameRef* const before = gpBeamManager;
  gpBeamManager = nullptr;
  EXPECT_FALSE(BeamManager::addBeamToCurrent({0, 100, 0}, {0, 0, 0}, 10, 0, 1, 0));
  // Another object in the pointer (a stand-in of the class, say) is no beam manager: untouched.
  struct Other : TNameRef {
    Other() : TNameRef("other") {}
    std::uint8_t tail[sizeof(BeamManager)] = {};
  };
  auto other = std::make_unique<Other>();
  gpBeamManager = other.get();
  EXPECT_FALSE(BeamManager::addBeamToCurrent({0, 100, 0}, {0, 0, 0}, 10, 0, 1, 0)) << "no beam manager";
  EXPECT_TRUE(std::all_of(std::begin(other->tail), std::end(other->tail), [](std::uint8_t b) { return b == 0; }));
  BeamManager m;
  gpBeamManager = &m;
  EXPECT_TRUE(BeamManager::addBeamToCurrent({0, 100, 0}, {0, 0, 0}, 10, 1, 0, 0));
  EXPECT_EQ(m.mBeamCount, 1);
  EXPECT_EQ(m.mBeams[0].mExtraPass, 1);
  EXPECT_EQ(m.mBeams[0].mFadeApex, 0);
  gpBeamManager = before;
}

TEST(BeamManagerMade, ConstructionAndTheFactory) {
  BeamManager m;
  EXPECT_EQ(m.mColour.r, 128);
  EXPECT_EQ(m.mColour.g, 128);
  EXPECT_EQ(m.mColour.b, 64);
  EXPECT_EQ(m.mColour.a, 255);
  EXPECT_EQ(m.mRingSegments, 10);
  EXPECT_EQ(m.mBeamCount, 0);
  for (const BeamRecord& b : m.mBeams) {
    EXPECT_EQ(b.mExtraPass, 0);
    EXPECT_EQ(b.mFadeApex, 1);
    EXPECT_EQ(b.mWidth, 0.0f);
  }
  EXPECT_STREQ(m.mName, "\x83\x72\x81\x5B\x83\x80\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83");
  TNameRef* const before = gpBeamManager;
  TNameRef* made = makeEnemyObject("BeamManager");
  ASSERT_NE(dynamic_cast<BeamManager*>(made), nullptr) << "the real class, no stand-in";
  EXPECT_EQ(BeamManager::current(), made);
  delete made;
  gpBeamManager = before;
}

// The current beam manager deleted with its stage leaves none (no dangling one that a later
// stage's requests would reach); an older one deleted leaves the current one as it is.
TEST(BeamManagerMade, DeletedItIsCurrentNoMore) {
  TNameRef* const before = gpBeamManager;
  TNameRef* older = makeEnemyObject("BeamManager");
  TNameRef* newer = makeEnemyObject("BeamManager");
  ASSERT_NE(dynamic_cast<BeamManager*>(newer), nullptr);
  delete older;
  EXPECT_EQ(gpBeamManager, newer) << "the newest stays current";
  delete newer;
  EXPECT_EQ(gpBeamManager, nullptr);
  EXPECT_EQ(BeamManager::current(), nullptr);
  EXPECT_FALSE(BeamManager::addBeamToCurrent({0, 100, 0}, {0, 0, 0}, 10, 0, 1, 0));
  gpBeamManager = before;
}

}  // namespace beam_stream_test
