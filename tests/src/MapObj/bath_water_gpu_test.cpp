// The bath water drawn on the software Vulkan device through its own draw pass. The balls: each
// adds its texture's alpha (128 here) into the frame's cleared alpha, and where the sum passes the
// threshold (200) the water's colour (120, 250, 20) lies over the frame at 5/8; so one ball alone
// shows nothing and two overlapping ones show water. The surface: the balls seen from above leave
// a depth copy that, read back, gives the heights of their tops. Expected values are worked out
// here from the fixture's sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MapObj/BathWater.h"
#include "MapObj/BathWaterDraw.h"
#include "MapObj/HangingBridge.h"
#include "MapObj/Bathtub.h"
#include "System/GXHooks.h"
#include "Z3D/Z3DPort.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGPort.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "port/efb_readback.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tests/src/MapObj/gpu_picture.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/layout/layout_samples.h"
#include "tools/fixtures/model/model_writer.h"

namespace bath_water_gpu_test {

KVR_TEST_ROOT_HEAP();
const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

constexpr std::uint8_t kBallAlpha = 128;
constexpr float kWater[3] = {120.0f, 250.0f, 20.0f};

class BathWaterGpuTest : public gxgpu::GxGpuTest {
 protected:
  void SetUp() override {
    GxGpuTest::SetUp();
    unsetenv("KVR_PORT_COPY_READBACK");
    port::efb::reset_for_tests();
    ZSGPortHooks& port = ZSGPort();
    mSaved = port;
    port.copySource = &port::efb::hook_copy_source;
    port.copyDestination = &port::efb::hook_copy_destination;
    port.copyTex = &port::efb::copy_tex;
    mSavedModelPort = Z3DPort();
    installModelDisplayLists();
  }
  void TearDown() override {
    port::efb::drain_for_tests(4000);
    port::efb::reset_for_tests();
    ZSGPort() = mSaved;
    Z3DPort() = mSavedModelPort;
    GxGpuTest::TearDown();
  }
  ZSGPortHooks mSaved{};
  Z3DPortHooks mSavedModelPort{};
};

// A cube of side 2 around its origin with its faces turned clockwise seen from outside, as the
// depth pass's back-face culling takes a front face: each face's strip of four vertices (a 3-byte
// header, then 6 bytes a vertex) with its second and third vertices swapped.
kvr::fixtures::model::Bytes ballModel() {
  kvr::fixtures::model::ModelSpec spec = kvr::fixtures::model::textured_lit_cube();
  kvr::fixtures::model::Bytes& list = spec.shapes.at(0).groups.at(0).displayList;
  for (std::size_t face = 0; face + 27 <= list.size() && list[face] == 0x98; face += 27)
    std::swap_ranges(list.begin() + face + 9, list.begin() + face + 15, list.begin() + face + 15);
  return kvr::fixtures::model::model_file(spec);
}

// The ball texture (every texel white at alpha 128) and the ball model (the cube above, so a
// drop's model top lies exactly at the drop's height plus dropRadius x modelScaleY).
kvr::fixtures::ArchiveBuilder ballArchive() {
  kvr::fixtures::ArchiveBuilder builder("scene");
  const std::size_t map = builder.addDirectory(0, "map");
  const std::size_t folder = builder.addDirectory(map, "map");
  std::vector<std::uint8_t> texels;
  for (int i = 0; i < 64; ++i) texels.insert(texels.end(), {255, 255, 255, kBallAlpha});
  builder.addFile(folder, "ball.bti", kvr::fixtures::rgba8_image(8, 8, texels));
  builder.addFile(folder, "ball.bmd", ballModel());
  std::vector<std::uint8_t> white, warp;
  for (int i = 0; i < 64; ++i) {
    white.insert(white.end(), {255, 255, 255, 255});
    warp.insert(warp.end(), {128, 128, 128, 255});
  }
  builder.addFile(folder, "water_ball.bti", kvr::fixtures::rgba8_image(8, 8, white));
  builder.addFile(folder, "water_warp.bti", kvr::fixtures::rgba8_image(8, 8, warp));
  builder.addFile(folder, "black.bti", kvr::fixtures::rgba8_image(8, 8, std::vector<std::uint8_t>(256, 0)));
  return builder;
}

std::array<std::uint8_t, 4> over(const std::uint8_t* dst) {
  std::array<std::uint8_t, 4> out{};
  for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(std::lround(0.625f * kWater[c] + 0.375f * dst[c]));
  out[3] = 255;
  return out;
}

// The water's blends round further than a flat draw: within 2.
::testing::AssertionResult pixelIs(const gxgpu::Image& image, int x, int y, const std::array<std::uint8_t, 4>& want,
                                   const std::string& what) {
  return mapobj_gpu::pixel_within(image, x, y, want.data(), 2, what);
}

// A water bound to a tub standing upright at `at`, its wave set holding `drops` (phase 0), the
// overflow set empty.
struct Water {
  Water(const Vec& at, float radius, const std::vector<Vec>& drops) {
    tub.mTubFrame.position = at;
    tub.mTubFrame.radius = radius;
    water.afterLoad();
    water.mTub = &tub;
    water.mWave.mCount = static_cast<std::int32_t>(drops.size());
    for (std::size_t i = 0; i < drops.size(); ++i) water.mWave.mDrops[i] = BathDrop{drops[i], {}, {}, {}, {}, {}, 0.0f, 0};
    water.mOverflow.mCount = 0;
  }
  ~Water() { water.mTub = nullptr; }
  Bathtub tub{"bathtub"};
  BathWater water{"water"};
};

const std::array<std::uint8_t, 4> kBackground = {gxgpu::kClear[0], gxgpu::kClear[1], gxgpu::kClear[2], 255};
constexpr std::array<std::uint8_t, 4> kWall = {200, 40, 40, 255};

// An opaque rectangle of one colour at view depth -z, one unit a pixel.
void flatQuad(float x0, float y0, float x1, float y1, float z, const std::array<std::uint8_t, 4>& colour) {
  mapobj_gpu::set_deep_pixel_projection();
  Mtx identity;
  MTXMakeIdentity(identity);
  GXUploadPosMatrix(identity, 0);
  GXSelectPosMatrix(0);
  gxgpu::describe_position_color();
  gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
  GXSetTexGenCount(0);
  GXSetBlendState(0, 1, 0, 5);
  GXSetDepthTest(true, 7, true);
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(true);
  GXBegin(GX_QUADS, 0, 4);
  for (const auto& c : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
    GXVtxPos3f32(c.first, c.second, -z);
    GXVtxClr4u8(colour[0], colour[1], colour[2], 255);
  }
  GXEnd();
}

// An opaque wall over columns 500..640, rows 300..400, nearer than the balls.
void wall() { flatQuad(500.0f, 300.0f, 640.0f, 400.0f, 100.0f, kWall); }

TEST_F(BathWaterGpuTest, OverlappingBallsPassTheThresholdAndShowTheWaterColour) {
  ASSERT_TRUE(kSineTable);
  Mounted archive(ballArchive());
  ASSERT_TRUE(archive.ok());
  // Seen from the front, one unit a pixel: column = x, row = y, view depth = z - 500. Drops of
  // radius 10 and texScale 3: squares turned 45 degrees with corners 30 from the centre.
  const std::vector<Vec> drops = {
      {160.0f, 200.0f, 0.0f},                          // alone
      {400.0f, 200.0f, 0.0f}, {420.0f, 200.0f, 0.0f},  // a pair overlapping about x = 410
      {560.0f, 350.0f, 0.0f}, {570.0f, 350.0f, 0.0f},  // a pair behind the wall
  };
  struct Case {
    std::uint8_t clearsAlpha, alpha;
    bool loneIsWater, emptyIsWater;
  };
  const Case cases[] = {
      {1, 200, false, false},  // the frame's alpha cleared: only the sum of two balls passes
      {1, 100, true, false},   // a lower threshold: one ball passes
      {0, 200, true, true},    // the frame's alpha left at 255: everything passes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "clearsAlpha " << int{c.clearsAlpha} << " alpha " << int{c.alpha});
    port::efb::reset_for_tests();
    Water w({320.0f, 240.0f, 0.0f}, 150.0f, drops);
    ASSERT_NE(w.water.mBallRenderer, nullptr);
    ASSERT_NE(w.water.mBallRenderer->mBall, nullptr);
    w.water.mParams.clearsAlpha.set(c.clearsAlpha);
    w.water.mParams.alpha.set(c.alpha);
    w.water.mParams.showsCap.set(0);
    w.water.mWaveParams.dropRadius.set(10.0f);
    TGfxContext context{};
    const Mtx view = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -500.0f}};
    std::memcpy(context.view, view, sizeof view);
    const gxgpu::Image image = draw_frame([&] {
      wall();
      w.water.perform(kZSGPassDraw, context);
    });
    ASSERT_GE(image.height, 480u);
    EXPECT_TRUE(problems().empty()) << problems().front();
    const auto water = over(kBackground.data());
    const auto lone = c.loneIsWater ? water : kBackground;
    const auto empty = c.emptyIsWater ? water : kBackground;
    struct Probe {
      int x, y;
      std::array<std::uint8_t, 4> want;
      const char* what;
    };
    const Probe probes[] = {
        {160, 200, lone, "the lone ball's centre"},
        {160, 222, lone, "inside the lone ball's corner"},
        {160, 236, empty, "below the lone ball"},
        {410, 200, water, "where the pair overlaps"},
        {410, 185, water, "where the pair overlaps, above its centre line"},
        {385, 200, lone, "the first of the pair alone"},
        {437, 200, lone, "the second of the pair alone"},
        {300, 100, empty, "far from every ball"},
        {565, 350, c.emptyIsWater ? over(kWall.data()) : kWall, "the pair hidden behind the wall"},
        {320, 460, kBackground, "below the 448 rows the water covers"},
    };
    for (const Probe& p : probes) EXPECT_TRUE(pixelIs(image, p.x, p.y, p.want, p.what));
    if (::testing::Test::HasFailure()) gxgpu::save_bmp(image, "bath_water_gpu.actual.bmp");
  }
}

TEST_F(BathWaterGpuTest, TheCapAddsOneLayerAtTheWaterLevelInsideTheRim) {
  ASSERT_TRUE(kSineTable);
  Mounted archive(ballArchive());
  ASSERT_TRUE(archive.ok());
  // Seen from above, one unit a pixel: column = x, row = z. Tub radius 150 and water depth 90: the
  // cap's rim w = sqrt(150^2 - 90^2) = 120 around (320, 240). A ball over the cap passes the
  // threshold with it, a ball outside the rim does not.
  Water w({320.0f, 0.0f, 240.0f}, 150.0f, {{320.0f, -90.0f, 240.0f}, {500.0f, -90.0f, 240.0f}});
  w.tub.mTubFrame.waterDepth = 90.0f;
  w.water.mWaveParams.dropRadius.set(10.0f);
  TGfxContext context{};
  const Mtx view = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, -500.0f}};
  std::memcpy(context.view, view, sizeof view);
  const gxgpu::Image image = draw_frame([&] {
    mapobj_gpu::set_deep_pixel_projection();
    w.water.perform(kZSGPassDraw, context);
  });
  EXPECT_TRUE(problems().empty()) << problems().front();
  const auto water = over(kBackground.data());
  EXPECT_TRUE(pixelIs(image, 320, 240, water, "the ball over the cap"));
  EXPECT_TRUE(pixelIs(image, 330, 255, water, "inside that ball's square over the cap"));
  EXPECT_TRUE(pixelIs(image, 320, 300, kBackground, "the cap alone"));
  EXPECT_TRUE(pixelIs(image, 500, 240, kBackground, "the ball outside the rim"));
  EXPECT_TRUE(pixelIs(image, 320, 380, kBackground, "outside the rim"));
  if (::testing::Test::HasFailure()) gxgpu::save_bmp(image, "bath_water_cap_gpu.actual.bmp");
}

TEST_F(BathWaterGpuTest, TheDepthCopyReadBackGivesTheHeightsOfTheBallTops) {
  ASSERT_TRUE(kSineTable);
  Mounted archive(ballArchive());
  ASSERT_TRUE(archive.ok());
  // The default tub of radius 3000 and water depth 826.91205 at y 1000; meshWidth 7000 over 80
  // pixels (87.5 each). Drops of radius 300 at phase 0: cubes of half-size 300 whose tops stand at
  // the drop's height + 300. The eye is 3 radii above the water level (9173.088), the depth range
  // four radii, so an empty pixel stands at 9173.088 - 12000.
  const std::vector<Vec> drops = {{0.0f, 500.0f, 0.0f}, {1500.0f, 0.0f, -1000.0f}, {-2000.0f, -1500.0f, 2000.0f}};
  const float level = 1000.0f - 826.91205f;
  const float floor = level + 9000.0f - 12000.0f;
  struct Probe {
    float x, z, height;
    const char* what;
  };
  struct Case {
    std::uint8_t showsCap;
    std::vector<Probe> probes;
  };
  // The rim: w = sqrt(3000^2 - 826.91205^2) = 2883.8; the lower fan reaches a pixel further
  // (2971.3 at its edges' middles) 1500 below the level.
  const Case cases[] = {
      {0,
       {{0.0f, 0.0f, 800.0f, "the first drop's top"},
        {1500.0f, -1000.0f, 300.0f, "the second drop's top"},
        {-2000.0f, 2000.0f, -1200.0f, "the third drop's top"},
        {1000.0f, 1000.0f, floor, "between the drops"},
        {3400.0f, -3400.0f, floor, "the grid's corner"}}},
      {1,
       {{0.0f, 0.0f, 800.0f, "the first drop above the cap"},
        {1500.0f, -1000.0f, 300.0f, "the second drop above the cap"},
        {-2000.0f, 2000.0f, level, "the cap over the third drop"},
        {1000.0f, 1000.0f, level, "the cap between the drops"},
        {-2940.0f, 0.0f, level - 1500.0f, "the lower fan outside the rim"},
        {3400.0f, -3400.0f, floor, "the grid's corner, outside both fans"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "showsCap " << int{c.showsCap});
    port::efb::reset_for_tests();
    Water w({0.0f, 1000.0f, 0.0f}, 3000.0f, drops);
    ASSERT_NE(w.water.mSurfaceRenderer, nullptr);
    ASSERT_NE(w.water.mSurfaceRenderer->mBallModel, nullptr);
    w.water.mParams.displaysMesh.set(1);
    w.water.mParams.showsCap.set(c.showsCap);
    EXPECT_EQ(w.water.gridSize(), 80);
    TGfxContext context{};
    draw_frame([&] {
      w.water.mView.perform(kZSGPassDraw, context);
      w.water.perform(kZSGPassDraw, context);
    });
    EXPECT_TRUE(problems().empty()) << problems().front();
    port::efb::drain_for_tests(4000);
    ASSERT_EQ(port::efb::in_flight(), 0u) << "readbacks still in flight";
    port::efb::resolve_copies();
    w.water.mSurfaceRenderer->readHeights(w.water);
    for (const Probe& p : c.probes)
      EXPECT_NEAR(w.water.getHeightAt(p.x, p.z), p.height, 2.0f) << p.what << " at (" << p.x << ", " << p.z << ")";
  }
}

TEST_F(BathWaterGpuTest, TheSurfaceShowsItsStagesWhereTheBallsAlphaPasses) {
  ASSERT_TRUE(kSineTable);
  Mounted archive(ballArchive());
  ASSERT_TRUE(archive.ok());
  // Seen from above on the game's 640 x 448 frame, one unit a pixel: column = x, row = z. The
  // grid of meshWidth 320 around (320, 224) covers columns 160..476 and rows 64..380. Drops of
  // radius 10 and texScale 3 (squares turned 45 degrees, corners 30 from the centre): a pair
  // overlapping at (255, 150) inside the grid, one alone at (400, 300), and a pair outside it at
  // (565, 150). The screen texture is black, the ball environment texture white, so the stages
  // give: mode 0, konstant + white x register 0; mode 1, black; mode 2, white.
  const std::vector<Vec> drops = {{250.0f, 0.0f, 150.0f},
                                  {260.0f, 0.0f, 150.0f},
                                  {400.0f, 0.0f, 300.0f},
                                  {560.0f, 0.0f, 150.0f},
                                  {570.0f, 0.0f, 150.0f}};
  // The stage's screen texture: black.
  const std::unique_ptr<ZTLTexture> black(makeRopeTexture(ZCOFileLoader::getResourceByPath("/scene/map/map/black.bti")));
  ASSERT_NE(black, nullptr);
  struct Case {
    std::uint8_t mode, mask;
    std::array<std::uint8_t, 3> konst, reg;
    std::array<std::uint8_t, 4> colour;
    bool wholeGrid;
  };
  const Case cases[] = {
      {0, 1, {144, 24, 0}, {0, 0, 0}, {144, 24, 0, 255}, false},      // the defaults
      {0, 1, {30, 60, 90}, {10, 20, 30}, {40, 80, 120, 255}, false},  // konstant + texture x register
      {0, 0, {144, 24, 0}, {0, 0, 0}, {144, 24, 0, 255}, true},       // no mask: the whole grid
      {1, 1, {144, 24, 0}, {50, 50, 50}, {0, 0, 0, 255}, false},      // stage 0 gives zero
      {2, 1, {144, 24, 0}, {0, 0, 0}, {255, 255, 255, 255}, true},    // one opaque stage
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << " mask " << int{c.mask} << " konstant "
                                    << int{c.konst[0]});
    port::efb::reset_for_tests();
    Water w({320.0f, 0.0f, 224.0f}, 150.0f, drops);
    w.tub.mTubFrame.waterDepth = 90.0f;
    BathSurfaceRenderer* surface = w.water.mSurfaceRenderer;
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->mWaterBall, nullptr);
    ASSERT_NE(surface->mWaterWarp, nullptr);
    surface->mScreen = black.get();
    BathWaterParams& P = w.water.mParams;
    P.displaysMesh.set(1);
    P.showsCap.set(0);
    P.meshWidth.set(320.0f);
    P.mode.set(c.mode);
    P.mask.set(c.mask);
    P.kRegR.set(c.konst[0]), P.kRegG.set(c.konst[1]), P.kRegB.set(c.konst[2]);
    P.regR.set(c.reg[0]), P.regG.set(c.reg[1]), P.regB.set(c.reg[2]);
    w.water.mWaveParams.dropRadius.set(10.0f);
    TGfxContext context{};
    const Mtx view = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, -500.0f}};
    std::memcpy(context.view, view, sizeof view);
    const gxgpu::Image image = draw_frame([&] {
      mapobj_gpu::set_deep_pixel_projection(448.0f);
      GXSetViewportRect(0.0f, 0.0f, 640.0f, 448.0f, 0.0f, 1.0f);
      w.water.perform(kZSGPassDraw, context);
    });
    EXPECT_TRUE(problems().empty()) << problems().front();
    const auto grid = c.wholeGrid ? c.colour : kBackground;
    EXPECT_TRUE(pixelIs(image, 255, 150, c.colour, "the pair overlapping inside the grid"));
    EXPECT_TRUE(pixelIs(image, 400, 300, grid, "the lone ball inside the grid"));
    EXPECT_TRUE(pixelIs(image, 320, 360, grid, "the grid without balls"));
    EXPECT_TRUE(pixelIs(image, 565, 150, kBackground, "the pair outside the grid"));
    EXPECT_TRUE(pixelIs(image, 100, 200, kBackground, "left of the grid"));
    EXPECT_TRUE(pixelIs(image, 320, 420, kBackground, "below the grid"));
    if (::testing::Test::HasFailure()) gxgpu::save_bmp(image, "bath_surface_gpu.actual.bmp");
  }
}

// The mist raises each pixel to a blur of the half-size copy where that is brighter: register 0's
// 3, plus half of each of four samples 4 pixels left and right and 2 up and down, halved. On a dark
// red field (66, exact in RGB565 like 198) with a bright right half from column 320: far out the
// blur is (3 + 4 x 66 / 2) / 2 = 67.5; two pixels left of the edge, one sample bright, (3 + (3 x 66
// + 198) / 2) / 2 = 100.5; just inside, three bright, 166.5 under the 198 kept; deep inside
// (3 + 4 x 198 / 2) / 2 = 199.5. Green and blue, 0 everywhere, become 1.5.
TEST_F(BathWaterGpuTest, TheMistRaisesPixelsToTheBlurWhereItIsBrighter) {
  auto* buffer = static_cast<std::uint8_t*>(std::aligned_alloc(32, 320 * 224 * 2));
  ASSERT_NE(buffer, nullptr);
  const gxgpu::Image image = draw_frame([&] {
    flatQuad(0.0f, 0.0f, 640.0f, 480.0f, 500.0f, {66, 0, 0, 255});
    flatQuad(320.0f, 0.0f, 640.0f, 480.0f, 400.0f, {198, 0, 0, 255});
    bathDrawMist(buffer);
  });
  std::free(buffer);
  EXPECT_TRUE(problems().empty()) << problems().front();
  struct Probe {
    int x, y;
    std::uint8_t red;
    const char* what;
  };
  const Probe probes[] = {
      {100, 200, 68, "far out in the dark field"},  {318, 200, 100, "two pixels left of the edge"},
      {321, 200, 198, "just inside the bright half"}, {500, 200, 200, "deep inside the bright half"},
  };
  for (const Probe& p : probes) EXPECT_TRUE(pixelIs(image, p.x, p.y, {p.red, 1, 1, 255}, p.what));
  EXPECT_TRUE(pixelIs(image, 100, 460, {66, 0, 0, 255}, "below the 448 rows the mist covers"));
  if (::testing::Test::HasFailure()) gxgpu::save_bmp(image, "bath_mist_gpu.actual.bmp");
}

}  // namespace bath_water_gpu_test
