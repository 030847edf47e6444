// The drops drawn on the software Vulkan device with the synthetic disc's flat drop art mounted:
// a frame with a flying drop and a drop on a wall differs from a dry frame only inside the drop's
// quad and the wall sticker's square, where the colours are the body tint and the glint over the
// clear colour and the juice tint laid over the wall through the sticker's alpha, worked out here
// by hand from the art's values; without the art nothing is drawn and each missing file is named.
// While the silhouette shows, a drop hidden behind a wall takes its colour at the drop alpha scaled
// by its fade, and a fading disc lies round the player.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Map/MapCollision.h"
#include "Map/objects/Mirror.h"
#include "Player/ModelWater.h"
#include "Player/Ruvio.h"
#include "Strategic/screenfx/Mirror.h"
#include "Strategic/screenfx/Silhouette.h"
#include "System/GXHooks.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tests/src/Player/TestPlayer.h"
#include "tools/fixtures/game_disc/drop_art.h"

namespace {

KVR_TEST_ROOT_HEAP();
using M = TModelWaterManager;

class WaterDropsGpuTest : public gxgpu::GxGpuTest {};

// The silhouette shown at a fade and colour for one test, the previous one back after it.
class ShownSilhouette {
public:
  ShownSilhouette(float fade, GXColor colour) : mSaved(gSilhouette) {
    mSilhouette.mFade = fade;
    mSilhouette.mColor[0] = colour.r, mSilhouette.mColor[1] = colour.g, mSilhouette.mColor[2] = colour.b;
    gSilhouette = &mSilhouette;
  }
  ~ShownSilhouette() { gSilhouette = mSaved; }
  TSilhouette mSilhouette;

private:
  TSilhouette* mSaved;
};

// One unit per pixel from the top-left corner (view y is the pixel row); the eye looks along -z,
// view depth 0 at the near end of the depth range and -200 at the far end (y and z both turned,
// so faces keep the winding they have under the game's own projections).
constexpr float kOrtho[4][4] = {
    {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, -1.0f / 200.0f, -1.0f}, {0, 0, 0, 1.0f}};
constexpr float kView[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

// The manager loaded from a one-word scene name, its load report kept.
std::unique_ptr<M> loaded(std::string* report) {
  auto m = std::make_unique<M>();
  std::uint8_t name[] = {0, 1, 0, 4, 'd', 'r', 'o', 'p'};
  ZSPMemoryInputStream stream(name, sizeof name);
  ::testing::internal::CaptureStdout();
  m->load(stream);
  *report = ::testing::internal::GetCapturedStdout();
  return m;
}

// A wall square from (50, 50) to (150, 150) at view depth -100 in `colour`, written to the depth
// buffer.
constexpr std::uint8_t kWall[4] = {200, 40, 40, 255};
void drawWall() {
  GXUploadPosMatrix(kView, 0);
  GXSelectPosMatrix(0);
  gxgpu::describe_position_color();
  gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
  GXSetBlendState(0, 1, 0, 5);
  GXSetDepthTest(true, 7, true);
  GXBegin(GX_QUADS, 0, 4);
  const float corners[4][2] = {{50, 50}, {150, 50}, {150, 150}, {50, 150}};
  for (const auto& c : corners) {
    GXVtxPos3f32(c[0], c[1], -100.0f);
    GXVtxClr4u8(kWall[0], kWall[1], kWall[2], kWall[3]);
  }
  GXEnd();
}

// Drop 0 flies at pixel (320, 240) (a square of half-width 40 x 0.5 x 1.414 = 28.28); drop 1
// sticks on the wall at (100, 100), facing the eye: life 256 and size 20 scale the sticker box
// (-1 .. 1 each way) to 20 each way round a point 2 out from the wall.
void placeDrops(M& m, TCollisionTriangle& wall) {
  TWaterEmitParams e;
  e.mNum.set(3);
  e.mSize.set(40.0f);
  ASSERT_EQ(m.emitWater(e), 3);
  m.mPos[0] = {320.0f, 240.0f, -100.0f};
  m.mVel[0] = {0.0f, 0.0f, 0.0f};
  m.mLife[0] = 200.0f;
  wall.mNormal = {0.0f, 0.0f, 1.0f};
  m.mFlags[1] = static_cast<std::uint16_t>((m.mFlags[1] & ~M::kStateMask) | M::kSticking);
  m.mSurface[1] = &wall;
  m.mPos[1] = {100.0f, 100.0f, -100.0f};
  m.mSize[1] = 20.0f;
  m.mLife[1] = 256.0f;
  // Drop 2 the same at (100, 300), where no wall is: its whole box lies in front of the frame, so
  // what its front faces add its back faces take off again.
  m.mFlags[2] = m.mFlags[1];
  m.mSurface[2] = &wall;
  m.mPos[2] = {100.0f, 300.0f, -100.0f};
  m.mSize[2] = 20.0f;
  m.mLife[2] = 256.0f;
}

TEST_F(WaterDropsGpuTest, DropsChangeTheFrameOnlyWhereTheyAreDrawn) {
  TRuvio* const savedPlayer = gPlayerCurrent;
  gPlayerCurrent = nullptr;
  const Mounted hero(kvr::fixtures::hero_archive(kvr::fixtures::with_drop_art({})));
  ASSERT_TRUE(hero.ok());
  installModelDisplayLists();  // the models' lists run as the program runs them
  std::string report;
  auto m = loaded(&report);
  // No screen texture outside a stage: the refraction is left out, the body and glint are drawn.
  EXPECT_EQ(report.find("[water]"), std::string::npos) << report;
  // The mask over each drop (the box pass would cover the whole test's depth range).
  m->mDrawFlags = static_cast<std::uint16_t>(m->mDrawFlags | M::kDrawPerDropSticker);
  TGfxContext context;
  const auto frame = [&] {
    return draw_frame([&] {
      GXSetProjectionMatrix(kOrtho, 1);
      drawWall();
      m->prepareDraw(kView);
      m->drawStickers(context);
      m->drawDrops(context);
    });
  };
  const gxgpu::Image dry = frame();
  ASSERT_GT(dry.width, 0u);
  TCollisionTriangle wall;
  placeDrops(*m, wall);
  const gxgpu::Image wet = frame();
  ASSERT_EQ(wet.width, dry.width);

  // Outside the two squares (a pixel of margin for rasterisation) nothing changed, the square of the
  // sticker without a wall neither.
  const auto inside = [](int x, int y, float cx, float cy, float h) {
    return x >= cx - h - 1 && x <= cx + h + 1 && y >= cy - h - 1 && y <= cy + h + 1;
  };
  int changed = 0;
  for (int y = 0; y < static_cast<int>(wet.height); ++y)
    for (int x = 0; x < static_cast<int>(wet.width); ++x) {
      if (inside(x, y, 320.0f, 240.0f, 28.28f) || inside(x, y, 100.0f, 100.0f, 20.0f)) continue;
      for (int c = 0; c < 3; ++c) changed += wet.at(x, y)[c] != dry.at(x, y)[c];
    }
  EXPECT_EQ(changed, 0);
  // The flying drop: juice 0's body (60, 70, 120) at its alpha 20 plus the drop alpha 80 = 100
  // over the clear grey 64 (60 x 100/255 + 64 x 155/255 = 62.4, 70 -> 66.4, 120 -> 86.0), then
  // the glint: the black glint texel picks the second specular colour (142, 142, 158), added at
  // the texel's alpha 64: + (35.6, 35.6, 39.7) = (98.0, 102.0, 125.7).
  for (const auto& [x, y] : {std::pair{320, 240}, std::pair{300, 220}}) {
    const std::uint8_t* drop = wet.at(x, y);
    EXPECT_NEAR(drop[0], 98, 2) << x << "," << y;
    EXPECT_NEAR(drop[1], 102, 2) << x << "," << y;
    EXPECT_NEAR(drop[2], 126, 2) << x << "," << y;
  }
  // The wall's sticker: the box's near face (depth -78) lies in front of the wall and its far one
  // (-118) behind it, so alpha 128 is left where the box cuts the wall, and the mask lays the juice
  // colour over the wall by it: (60 x 128 + 200 x 127) / 255 = 129.7, 55.1, 80.2.
  for (const auto& [x, y] : {std::pair{100, 100}, std::pair{85, 115}}) {
    const std::uint8_t* sticker = wet.at(x, y);
    EXPECT_NEAR(sticker[0], 130, 2) << x << "," << y;
    EXPECT_NEAR(sticker[1], 55, 2) << x << "," << y;
    EXPECT_NEAR(sticker[2], 80, 2) << x << "," << y;
  }
  EXPECT_EQ(wet.at(70, 100)[0], kWall[0]) << "beyond the sticker's half-width of 20";
  gPlayerCurrent = savedPlayer;
}

// Without the art on the disc every pass is left out (the frame does not change) and each of the
// nine files is named once in the load's report.
TEST_F(WaterDropsGpuTest, MissingArtLeavesItsPassOutAndNamesTheFile) {
  TRuvio* const savedPlayer = gPlayerCurrent;
  gPlayerCurrent = nullptr;
  std::string report;
  auto m = loaded(&report);
  for (const char* file : {"/ruvio/timg/waterref.bti", "/ruvio/timg/waterMask.bti", "/ruvio/timg/waterSpec.bti",
                           "/ruvio/timg/waterJumping.bti", "/ruvio/bmd/water_shadow_yuka.bmd",
                           "/ruvio/bmd/water_shadow_kabe.bmd", "/ruvio/bmd/watermask.bmd",
                           "/ruvio/bmd/water_hide_yuka_s.bmd", "/ruvio/bmd/water_hide_kabe_s.bmd"}) {
    const std::string line = std::string("[water] ") + file + " ";
    const std::size_t at = report.find(line);
    EXPECT_NE(at, std::string::npos) << file << " not named in:\n" << report;
    if (at != std::string::npos) {
      EXPECT_EQ(report.find(line, at + 1), std::string::npos) << file << " twice";
    }
  }
  m->mDrawFlags = static_cast<std::uint16_t>(m->mDrawFlags | M::kDrawPerDropSticker);
  TGfxContext context;
  const auto frame = [&] {
    return draw_frame([&] {
      GXSetProjectionMatrix(kOrtho, 1);
      drawWall();
      m->prepareDraw(kView);
      m->drawStickers(context);
      m->drawDrops(context);
    });
  };
  const gxgpu::Image dry = frame();
  TCollisionTriangle wall;
  placeDrops(*m, wall);
  const gxgpu::Image wet = frame();
  EXPECT_TRUE(gxgpu::images_match(wet, dry, 0, "without the art"));
  gPlayerCurrent = savedPlayer;
}

// A wall square in front of part of a flying drop (the wall at depth -450, the drop at -500, the
// depth range 1000 deep so that the tint's box, 200 round the drop, lies inside it): where
// the wall hides the drop the silhouette's colour is laid over the wall at the drop alpha 80 x fade
// / 256; where the drop is in view, and everywhere without the silhouette, nothing of it is drawn.
TEST_F(WaterDropsGpuTest, HiddenDropsTakeTheSilhouetteColourByItsFade) {
  TRuvio* const savedPlayer = gPlayerCurrent;
  gPlayerCurrent = nullptr;  // no player: no disc
  const Mounted hero(kvr::fixtures::hero_archive(kvr::fixtures::with_drop_art({})));
  ASSERT_TRUE(hero.ok());
  installModelDisplayLists();
  std::string report;
  auto m = loaded(&report);
  TWaterEmitParams e;
  e.mNum.set(1);
  e.mSize.set(40.0f);
  ASSERT_EQ(m->emitWater(e), 1);
  m->mPos[0] = {320.0f, 240.0f, -500.0f};
  m->mVel[0] = {0.0f, 0.0f, 0.0f};
  m->mLife[0] = 200.0f;
  m->calcBoundingBox();
  constexpr float kDeep[4][4] = {
      {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, -1.0f / 1000.0f, -1.0f}, {0, 0, 0, 1.0f}};
  constexpr std::uint8_t kNear[4] = {200, 40, 40, 255};
  TGfxContext context;
  const auto frame = [&] {
    return draw_frame([&] {
      GXSetProjectionMatrix(kDeep, 1);
      GXUploadPosMatrix(kView, 0);
      GXSelectPosMatrix(0);
      gxgpu::describe_position_color();
      gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
      GXSetBlendState(0, 1, 0, 5);
      GXSetDepthTest(true, 7, true);
      GXBegin(GX_QUADS, 0, 4);
      for (const auto& c : {std::pair{300.0f, 200.0f}, std::pair{400.0f, 200.0f}, std::pair{400.0f, 300.0f},
                            std::pair{300.0f, 300.0f}}) {
        GXVtxPos3f32(c.first, c.second, -450.0f);
        GXVtxClr4u8(kNear[0], kNear[1], kNear[2], kNear[3]);
      }
      GXEnd();
      m->prepareDraw(kView);
      m->drawStickers(context);
      m->drawDrops(context);
    });
  };
  const gxgpu::Image without = frame();
  gxgpu::Image faded;
  {
    const ShownSilhouette none(0.0f, GXColor{0, 200, 100, 0});
    faded = frame();
  }
  EXPECT_TRUE(gxgpu::images_match(faded, without, 0, "fade 0"));

  struct Case {
    float fade;
    GXColor colour;
    std::uint8_t expected[3];  // over the wall inside the drop's quad
  };
  // Fade 128: alpha 80 x 128 / 256 = 40 -> wall x 215/255 + colour x 40/255:
  // (168.6, 33.7 + 31.4, 33.7 + 15.7). Fade 200.7 counts as 200: alpha 62 -> (151.4, 30.3 + 0, 30.3 + 60.8).
  const Case cases[] = {{128.0f, {0, 200, 100, 0}, {169, 65, 49}}, {200.7f, {0, 0, 250, 0}, {151, 30, 91}}};
  for (const Case& c : cases) {
    const ShownSilhouette shown(c.fade, c.colour);
    const gxgpu::Image tinted = frame();
    for (const auto& [x, y] : {std::pair{310, 240}, std::pair{340, 215}}) {
      const std::uint8_t* px = tinted.at(x, y);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], c.expected[k], 2) << c.fade << " at " << x << "," << y << " " << k;
    }
    // The wall beyond the quad, and the drop where it is in view, are as without the silhouette.
    for (const auto& [x, y] : {std::pair{380, 240}, std::pair{295, 240}, std::pair{320, 275}})
      for (int k = 0; k < 3; ++k) EXPECT_EQ(tinted.at(x, y)[k], without.at(x, y)[k]) << c.fade << " at " << x << "," << y;
  }
  gPlayerCurrent = savedPlayer;
}

// The disc around the player, seen from above at four units a pixel (the player at pixel (320,
// 240), the rim 250 pixels out): white over the clear grey at alpha 150 at the centre, fading to 0
// at the rim; left out on a ground triangle with flag 0x10, while a mirror shows, without flag 0x1
// and while the silhouette does not show.
TEST_F(WaterDropsGpuTest, FadingDiscAroundThePlayer) {
  TRuvio* const savedPlayer = gPlayerCurrent;
  TRuvio* const savedPlayerAlias = gPlayer;
  const Vec at{1280.0f, 50.0f, 960.0f};
  placeTestPlayer(&at, false);
  TCollisionTriangle ground;
  ground.setFromPoints({0.0f, 50.0f, 0.0f}, {0.0f, 50.0f, 100.0f}, {100.0f, 50.0f, 0.0f});
  ASSERT_NEAR(ground.heightAt(5000.0f, -300.0f), 50.0f, 1e-3f);
  gPlayerCurrent->mGroundPoly = &ground;
  std::string report;
  auto m = loaded(&report);  // no art mounted: the disc needs none
  constexpr float kFar[4][4] = {
      {2.0f / 2560.0f, 0, 0, -1.0f}, {0, -2.0f / 1920.0f, 0, 1.0f}, {0, 0, -1.0f / 200.0f, -1.0f}, {0, 0, 0, 1.0f}};
  // View x is world x, view y world z, the eye 150 above the ground's zero.
  constexpr float kDown[3][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, -150.0f}};
  TGfxContext context;
  const auto frame = [&] {
    return draw_frame([&] {
      GXSetProjectionMatrix(kFar, 1);
      m->prepareDraw(kDown);
      m->drawStickers(context);
    });
  };
  std::optional<ShownSilhouette> shown;
  shown.emplace(128.0f, GXColor{0, 0, 0, 0});
  const gxgpu::Image disc = frame();
  // Centre pixel (sampled 2.8 units off the player): alpha 149.6 -> 149.6 + 64 x 105.4 / 255 = 176.1.
  // Pixel (545, 240), 902 units along the first spoke: alpha 150 x (1 - 902 x cos 22.37 / (1000 x
  // cos 22.5)) = 14.6 -> 14.6 + 64 x 240.4 / 255 = 74.9. Past the rim (pixel 630) the clear grey.
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(disc.at(320, 240)[k], 176, 2) << k;
    EXPECT_NEAR(disc.at(545, 240)[k], 75, 2) << k;
    EXPECT_EQ(disc.at(630, 240)[k], gxgpu::kClear[k]) << k;
    EXPECT_NEAR(disc.at(320, 465)[k], 75, 2) << "the spoke a quarter turn on, " << k;
  }

  const auto blank = [&](const char* why) {
    const gxgpu::Image image = frame();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(image.at(320, 240)[k], gxgpu::kClear[k]) << why;
  };
  ground.mFlags = TCollisionTriangle::kFlagNoGround;
  blank("ground flag 0x10");
  ground.mFlags = 0;
  {
    const auto sources = gMirrorSources;
    TMirrorModelManager mirror("mirror");
    mirror.mCurrent = 0;
    blank("a mirror shows");
    mirror.mCurrent = -1;
    const gxgpu::Image again = frame();
    EXPECT_NEAR(again.at(320, 240)[0], 176, 2) << "a mirror manager without a current mirror";
    gMirrorSources = sources;
  }
  m->mDrawFlags = static_cast<std::uint16_t>(m->mDrawFlags & ~M::kDrawDisc);
  blank("without flag 0x1");
  m->mDrawFlags = static_cast<std::uint16_t>(m->mDrawFlags | M::kDrawDisc);
  shown.reset();
  blank("no silhouette");
  shown.emplace(0.0f, GXColor{0, 0, 0, 0});
  blank("fade 0");
  shown.reset();
  gPlayerCurrent->mGroundPoly = nullptr;
  gPlayerCurrent = savedPlayer;
  gPlayer = savedPlayerAlias;
}

}  // namespace
