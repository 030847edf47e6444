// The sea wave over a synthetic sea (wave water over floors of several depths, dry land and still
// water) with the real player, and the platforms floating on it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Camera/CubeVolume.h"
#include "Isle/Isle.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjFloatOnSea.h"
#include "MapObj/MapObjManager.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/MapObjWave.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "System/Application.h"
#include "port/interp_arrays.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/gx_enums.h"
#include "nimbus/gx/state.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tools/fixtures/map/map_obj_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace wave_test {

using namespace mapobj_test;
namespace fx = kvr::fixtures;

// The surface-height test expects the wave's moving height over floors of this kind, and the
// probed height of the triangle over kStillWater.
constexpr std::uint16_t kWaveWater = 258;
constexpr std::uint16_t kStillWater = 256;
// A floor of this kind counts as deep whatever its height: slot 5 lies only 50 down, where the
// depth rule would give 5 + 35 · 0.125 = 9.375 in area 4, yet the test expects the far 40.
constexpr std::uint16_t kFarFloor = 0x700;

// Sea-floor squares under the wave water, 400 wide along x at z -200..200: slot i is centred at
// x = kSlotX0 + 500 i.
struct Slot {
  // The wave water lies at height 0, so a floor at −200 means a depth of 200.
  float floorY;
  std::uint16_t kind;
};
constexpr float kSlotX0 = -2800.0f;
// The tests pick slots by index, so a new square goes at the end. The centres run from −2800 to
// −300 in steps of 500 and each square reaches 200 either side, so neighbours stay 100 apart and a
// player at a centre stands over one square alone.
constexpr Slot kSlots[] = {{-400.0f, 0}, {-200.0f, 0}, {0.0f, 0}, {-75.0f, 0}, {-500.0f, 0}, {-50.0f, kFarFloor}};
float slotX(int i) { return kSlotX0 + 500.0f * static_cast<float>(i); }

// Land at y 100 over x 1000..3000 with no water under it; still water at y -20 over x 3000..4000.
constexpr float kLandY = 100.0f;
constexpr float kStillY = -20.0f;

// An 8 x 8 image of 8-bit intensity whose header is already in host order.
std::vector<std::uint8_t> waveImage() {
  // A 32-byte header and 64 texels, one byte for each of the 8 x 8 pixels. The fill with 0x80
  // covers the whole buffer first, and the clearing after it must stop at 32 or it would blank the
  // picture.
  std::vector<std::uint8_t> bti(96, 0x80);
  std::memset(bti.data(), 0, 32);
  bti[0] = 1;
  bti[2] = 8, bti[4] = 8;
  bti[25] = 0x5A;
  // The pixels start right behind the header, so the offset stored at byte 28 is the header's own
  // length.
  const std::uint32_t offset = 32;
  std::memcpy(&bti[28], &offset, 4);
  return bti;
}

// The floors overlap on purpose: a point over a slot has the water at 0, the slot's floor and the
// sea floor at −1000 below it, and the depth rule needs both a surface and a floor. The wave water
// runs on to z 9000 because the calm corner's cases stand at z 7800 and 8040.
fx::ColFile seaTerrain() {
  fx::ColFile t;
  fx::col_add_floor(t, 0, -9000, -9000, 9000, 9000, -1000.0f);  // the deep sea floor everywhere
  fx::col_add_floor(t, kWaveWater, -6000, -6000, 1000, 9000, 0.0f);
  for (int i = 0; i < static_cast<int>(std::size(kSlots)); ++i)
    fx::col_add_floor(t, kSlots[i].kind, slotX(i) - 200, -200, slotX(i) + 200, 200, kSlots[i].floorY);
  fx::col_add_floor(t, 0, 1000, -3000, 3000, 3000, kLandY);
  fx::col_add_floor(t, kStillWater, 3000, -3000, 4000, 3000, kStillY);
  return t;
}

// The sea stage in an area, with or without the wave texture, and one wave from the scene.
class Sea {
public:
  // The members are initialised in the order they are declared, so the area is saved before the
  // stage is built.
  explicit Sea(std::uint8_t area, bool texture = true)
      : mSavedArea(gApplication.mCurArea),
        stage(seaTerrain(),
              [texture](fx::ArchiveBuilder& b, size_t map) {
                // Without this file the wave's mTexture stays null, which is the case the tests
                // call bare: heights of 0 and a movement pass that changes nothing.
                if (texture) b.addFile(b.addDirectory(map, "map"), "wave.bti", waveImage());
              },
              20) {
    // This has to come before the load, since the wave takes its amplitudes from the current area
    // then. Set later, area 4 would keep another area's far and near values.
    gApplication.mCurArea = area;
    SceneBlock root("GroupObj", "root");
    root.child(managerBlock("MapObjManager", kTerrainManager, 16, 3000.0f, 500.0f))
        .child(SceneBlock("GroupObj", kObjectGroup).childCount(0))
        .child(SceneBlock("MapObjWave", "wave"));
    // A constructor cannot use gtest's fatal assertions, so the result is kept here and ASSERT_SEA
    // checks it in the test's body.
    loaded = stage.load(root) != nullptr;
    wave = stage.find<MapObjWave>("wave");
  }
  // The application object is shared by all tests, so the area goes back here. The stage is
  // destroyed after this body has run, hence with the earlier area in force.
  ~Sea() { gApplication.mCurArea = mSavedArea; }

  TRuvio& playerAt(float x, float y, float z) { return stage.player({x, y, z}); }
  // A fixed phase, so that heights are known.
  void fixPhase(float x, float z) {
    wave->mPhase[0] = x;
    wave->mPhase[1] = z;
  }

private:
  std::uint8_t mSavedArea;

public:
  Stage stage;
  bool loaded = false;
  MapObjWave* wave = nullptr;
};

// This is a macro so that a failed check returns from the test itself, before a null wave is used.
#define ASSERT_SEA(s)                         \
  ASSERT_TRUE((s).loaded) << (s).stage.mReport; \
  ASSERT_TRUE((s).stage.mapReady());            \
  ASSERT_NE((s).wave, nullptr) << (s).stage.mReport

// The height formula written out with the single-precision sine.
float goldenHeight(const MapObjWave& w, float x, float z) {
  // The factor 0.15915507 is 1 / 6.28318, the reciprocal of the wave's phase period. Callers
  // compare the result with EXPECT_EQ, so the order of the products and the single precision
  // matter: regrouping them could change the last bit. The first sine depends on x alone and the
  // second on z alone.
  return w.mAmp[0] * sinf(x * 0.15915507f * w.mFreq[0] + w.mPhase[0]) +
         w.mAmp[1] * sinf(z * 0.15915507f * w.mFreq[1] + w.mPhase[1]);
}

// ---- Heights ------------------------------------------------------------------------------------

TEST(MapObjWave, HeightsAreTheTwoSingleSinesAndZeroWithoutTheTexture) {
  Sea sea(3);
  ASSERT_SEA(sea);
  ASSERT_NE(sea.wave->mTexture, nullptr);
  EXPECT_EQ(gpMapObjWave, sea.wave);
  // At the origin the position terms vanish, so the phases alone decide the height: 25 · 0.84147 +
  // 20 · 0.90930 = 39.2227, whatever the frequencies are.
  sea.fixPhase(1.0f, 2.0f);
  // Area 3's far amplitudes, in force from the load.
  EXPECT_FLOAT_EQ(sea.wave->mAmp[0], 25.0f);
  EXPECT_FLOAT_EQ(sea.wave->mAmp[1], 20.0f);
  // At the origin: 25 sin 1 + 20 sin 2, worked out by hand.
  EXPECT_NEAR(sea.wave->getHeight(0.0f, 0.0f), 25.0f * 0.8414710f + 20.0f * 0.9092974f, 1e-4f);
  const struct {
    float x, z;
  } points[] = {{0, 0}, {100, -250}, {-4600, 7800}, {1234.5f, 987.25f}, {31415.9f, -27182.8f}, {-1e5f, 1e5f}};
  // The equality is exact even at coordinates of 100000, where a sine worked out in double
  // precision would give other last digits.
  for (const auto& p : points) {
    EXPECT_EQ(sea.wave->getHeight(p.x, p.z), goldenHeight(*sea.wave, p.x, p.z)) << p.x << ", " << p.z;
    EXPECT_EQ(TMap::waveHeight(p.x, p.z), goldenHeight(*sea.wave, p.x, p.z)) << "the map's hook";
  }

  Sea bare(3, false);
  ASSERT_SEA(bare);
  EXPECT_EQ(bare.wave->mTexture, nullptr);
  // The amplitudes of a wave without its texture are still those of its area, so the zero comes
  // from the missing texture and not from flat amplitudes.
  for (const auto& p : points) EXPECT_EQ(bare.wave->getHeight(p.x, p.z), 0.0f) << p.x << ", " << p.z;
}

TEST(MapObjWave, AmplitudesByArea) {
  // Areas 3 and 30 share a row of values, as do 9 and 52. Areas 1 and 6 both get 30 and 25 with
  // near values of 0, and area 13 differs from them in its near 5 alone.
  const struct {
    std::uint8_t area;
    float far[2], near[2];
  } cases[] = {{3, {25, 20}, {0, 0}},  {30, {25, 20}, {0, 0}}, {4, {40, 30}, {5, 0}}, {9, {10, 15}, {0, 0}},
               {52, {10, 15}, {0, 0}}, {13, {30, 25}, {5, 0}}, {1, {30, 25}, {0, 0}}, {6, {30, 25}, {0, 0}}};
  for (const auto& c : cases) {
    MapObjWave w("w");
    w.setAmplitudesForArea(c.area);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(w.mAmpFar[i], c.far[i]) << int(c.area);
      EXPECT_EQ(w.mAmpNear[i], c.near[i]) << int(c.area);
      EXPECT_EQ(w.mAmp[i], c.far[i]) << int(c.area);
    }
  }
  // Each w ends with its turn of the loop, so no wave of this test is alive here.
  EXPECT_EQ(gpMapObjWave, nullptr) << "a wave that goes leaves no pointer behind";
}

TEST(MapObjWave, SurfaceHeightIsYOffTheWaterTheWaveOverWaveWaterAndTheTriangleOverStillWater) {
  for (bool texture : {true, false}) {
    Sea sea(3, texture);
    ASSERT_SEA(sea);
    sea.fixPhase(0.5f, 1.5f);
    // Over wave water a missing texture gives the flat sea at 0 and not the starting y of 10, so
    // the point still counts as water.
    const float overWave = texture ? goldenHeight(*sea.wave, -1000.0f, 500.0f) : 0.0f;
    const struct {
      float x, y, z, expected;
      const char* what;
    } cases[] = {
        {2000.0f, 123.5f, 0.0f, 123.5f, "dry land: y itself, not the ground's 100"},
        {2000.0f, 100.0f, 0.0f, 100.0f, "on the land"},
        {-1000.0f, 10.0f, 500.0f, overWave, "wave water"},
        {-1000.0f, -300.0f, 500.0f, -300.0f, "below the wave water, over the floor: dry"},
        {3500.0f, 0.0f, 0.0f, kStillY, "still water: the probed height"},
    };
    // The starting y decides which floor is found. From y 10 the water at 0 is the first floor
    // below; from y −300 the water is overhead and the floor found is the sea floor at −1000,
    // which is dry, so y comes back unchanged.
    for (const auto& c : cases) {
      EXPECT_EQ(sea.wave->getSurfaceHeight(c.x, c.y, c.z), c.expected) << c.what << (texture ? "" : " (no texture)");
      // The map is asked for the dry rows and the wave water, not for the still water, whose −20
      // differs from its y of 0. The wave-water row is picked by its text, so rewording that label
      // would drop the map's check without a failure.
      if (std::strcmp(c.what, "wave water") == 0 || c.expected == c.y) {
        EXPECT_EQ(TMap::current()->surfaceHeight(c.x, c.y, c.z), c.expected) << "the map: " << c.what;
      }
    }
  }
}

// ---- Amplitude and opacity around the player ----------------------------------------------------

TEST(MapObjWave, AmplitudesGoFromNearToFarOver400OfDepthAndOpacityOver150) {
  // The amplitude is near + t · (far − near) with t = depth / 400 held to 0..1. At 75 deep t is
  // 0.1875, which gives 5 + 0.1875 · 35 = 11.5625 and 0.1875 · 30 = 5.625. Opacity has its own
  // shorter ramp, 255 · 75 / 150 = 127.5.
  Sea sea(4);  // far (40, 30), near (5, 0)
  ASSERT_SEA(sea);
  const struct {
    int slot;
    float amp0, amp1, alpha;
  } cases[] = {
      {0, 40.0f, 30.0f, 255.0f},        // exactly 400 deep: far
      {1, 22.5f, 15.0f, 255.0f},        // 200 deep: half way; opacity full from 150
      {2, 5.0f, 0.0f, 0.0f},            // depth 0: near, opacity 0
      {3, 11.5625f, 5.625f, 127.5f},    // 75 deep: t = 0.1875; opacity half way
      {4, 40.0f, 30.0f, 255.0f},        // deeper than 400
      {5, 40.0f, 30.0f, 255.0f},        // a floor of kind 0x700 counts as deep
  };
  for (const auto& c : cases) {
    // Height 10 puts the player just above the water at 0, so that the water is the floor found
    // below.
    sea.playerAt(slotX(c.slot), 10.0f, 0.0f);
    sea.wave->updateAmplitudeAroundPlayer();
    EXPECT_NEAR(sea.wave->mAmp[0], c.amp0, 1e-4f) << "slot " << c.slot;
    EXPECT_NEAR(sea.wave->mAmp[1], c.amp1, 1e-4f) << "slot " << c.slot;
    EXPECT_NEAR(sea.wave->mAlpha, c.alpha, 1e-3f) << "slot " << c.slot;
  }
  // Off the water: near and opacity 0; the player's below-pool-water flag counts as over water.
  TRuvio& p = sea.playerAt(2000.0f, kLandY, 0.0f);
  sea.wave->updateAmplitudeAroundPlayer();
  EXPECT_EQ(sea.wave->mAmp[0], 5.0f);
  EXPECT_EQ(sea.wave->mAmp[1], 0.0f);
  EXPECT_EQ(sea.wave->mAlpha, 0.0f);
  // Nothing but the flag changes between the two updates: the player still stands on dry land, and
  // the depth is now taken down to the sea floor at −1000.
  p.mFlags |= TRuvio::kFlagInPool;
  sea.wave->updateAmplitudeAroundPlayer();
  EXPECT_EQ(sea.wave->mAmp[0], 40.0f) << "the floor 1100 below the land is deep";
  EXPECT_EQ(sea.wave->mAlpha, 255.0f);
}

TEST(MapObjWave, Area4sCalmCornerGivesTheNearAmplitudesAndNoGlitterOverDeepWater) {
  // All these points lie over the sea floor 1000 down, where the depth rule alone would give the
  // far amplitudes and full opacity. The first row can therefore get 5, 0 and 0 from the corner
  // alone.
  const struct {
    std::uint8_t area;
    float x, z, amp0, amp1, alpha;
  } cases[] = {
      {4, -4600.0f, 7800.0f, 5.0f, 0.0f, 0.0f},     // inside the corner
      {4, -4340.0f, 7800.0f, 40.0f, 30.0f, 255.0f},  // on its edge: bounds are exclusive
      {4, -4600.0f, 8040.0f, 40.0f, 30.0f, 255.0f},
      {4, -4951.0f, 7800.0f, 40.0f, 30.0f, 255.0f},
      {13, -4600.0f, 7800.0f, 30.0f, 25.0f, 255.0f},  // another area has no corner
  };
  for (const auto& c : cases) {
    // Each case needs a sea of its own, because the amplitudes are chosen for the area at load.
    Sea sea(c.area);
    ASSERT_SEA(sea);
    sea.playerAt(c.x, 10.0f, c.z);
    sea.wave->updateAmplitudeAroundPlayer();
    EXPECT_EQ(sea.wave->mAmp[0], c.amp0) << int(c.area) << " at " << c.x << ", " << c.z;
    EXPECT_EQ(sea.wave->mAmp[1], c.amp1) << int(c.area) << " at " << c.x << ", " << c.z;
    EXPECT_EQ(sea.wave->mAlpha, c.alpha) << int(c.area) << " at " << c.x << ", " << c.z;
  }
}

// A stream volume set made in code, current while it lives.
struct StreamVolume {
  // The global table is given the address of this object's own set, so the object must not be
  // copied or moved while it is current. The value is the boost at which the rise stops. The tests
  // declare it after the Sea, so it is destroyed, and the old set put back, while the stage still
  // stands.
  explicit StreamVolume(std::uint32_t waveValue) : saved(gCubeSets[kCubeStream]) {
    set.mCubes[0].mPosition = {-5000.0f, -500.0f, 0.0f};
    set.mCubes[0].mSize = {1000.0f, 2000.0f, 1000.0f};
    set.mCubes[0].mValue = waveValue;
    set.mCount = 1;
    gCubeSets[kCubeStream] = &set;
  }
  ~StreamVolume() { gCubeSets[kCubeStream] = saved; }
  TCubeVolumeSet set{"stream", nullptr};
  TCubeVolumeSet* saved;
};

TEST(MapObjWave, AStreamVolumeRaisesTheAmplitudesByATenthAFrameOverTheDepthRuleAndLowersThemAfter) {
  Sea sea(4);
  ASSERT_SEA(sea);
  StreamVolume stream(1);
  sea.playerAt(-5000.0f, 10.0f, 0.0f);  // deep water inside the volume
  // The boost grows by 0.1 a frame on top of the amplitudes the deep water gives: 40.1 and 30.1
  // after the first frame, about 41 and 31 after the tenth.
  for (int frame = 1; frame <= 10; ++frame) {
    sea.wave->updateAmplitudeAroundPlayer();
    EXPECT_NEAR(sea.wave->mAmp[0], 40.0f + 0.1f * frame, 1e-4f) << "frame " << frame;
    EXPECT_NEAR(sea.wave->mAmp[1], 30.0f + 0.1f * frame, 1e-4f) << "frame " << frame;
  }
  // Ten additions of 0.1 in single precision need not give exactly 1, so the value reached is read
  // back and used as the base for the checks below.
  const float top = sea.wave->mStreamBoost;
  EXPECT_NEAR(top, 1.0f, 0.1f);
  for (int frame = 0; frame < 5; ++frame) sea.wave->updateAmplitudeAroundPlayer();
  EXPECT_EQ(sea.wave->mStreamBoost, top) << "it stays at the value while inside";

  // Out of the volume over the 200-deep slot, whose depth rule gives 22.5: the boost still rules.
  sea.playerAt(slotX(1), 10.0f, 0.0f);
  // While any boost is left the amplitudes keep counting from the 40 they rose from, not from the
  // 22.5 of this slot. The loop stops at nine frames because the tenth may use the boost up, and
  // the amplitude then drops at once to the depth rule's value.
  for (int frame = 1; frame <= 9; ++frame) {
    sea.wave->updateAmplitudeAroundPlayer();
    EXPECT_NEAR(sea.wave->mAmp[0], 40.0f + top - 0.1f * frame, 1e-4f) << "leaving, frame " << frame;
  }
  // These frames use up the last tenth and any rounding left over, and the boost must end on
  // exactly 0 and not below it.
  for (int frame = 0; frame < 3; ++frame) sea.wave->updateAmplitudeAroundPlayer();
  EXPECT_NEAR(sea.wave->mAmp[0], 22.5f, 1e-4f) << "the depth rule again once the boost is gone";
  EXPECT_EQ(sea.wave->mStreamBoost, 0.0f);
}

TEST(MapObjWave, TheMovementPassAdvancesAndUpdatesOnlyInAreas4And6AndNothingWithoutTheTexture) {
  TGfxContext* none = nullptr;
  for (std::uint8_t area : {3, 4, 6}) {
    Sea sea(area);
    ASSERT_SEA(sea);
    sea.playerAt(2000.0f, kLandY, 0.0f);  // dry: the update would give the near amplitudes
    // The phase 359 is far beyond the period to show that a frame takes off one period and no
    // more: 359.02 − 6.28318 = 352.73682, still above 6.28318. The second phase moves by 0.03 and
    // does not wrap.
    sea.fixPhase(359.0f, 0.5f);
    // With a step of 0.0015 a frame the offset passes 1 and wraps: 0.9995 + 0.0015 − 1 = 0.001.
    sea.wave->mTexOffset[0] = 0.9995f;
    sea.wave->perform(kZSGPassControl, *none);
    EXPECT_FLOAT_EQ(sea.wave->mPhase[0], 359.0f + 0.02f - 6.28318f) << "one period off per frame";
    EXPECT_FLOAT_EQ(sea.wave->mPhase[1], 0.53f);
    EXPECT_NEAR(sea.wave->mTexOffset[0], 0.001f, 1e-6f);
    const bool updated = area != 3;
    // Area 3 moves its phases but keeps the far amplitudes from the load, although the player
    // stands on dry land; areas 4 and 6 switch to their near ones.
    EXPECT_EQ(sea.wave->mAmp[0], updated ? sea.wave->mAmpNear[0] : sea.wave->mAmpFar[0]) << int(area);
  }
  // Area 4 is used because it would update: on dry land its first amplitude would fall from 40 to
  // 5, so the unchanged 40 shows that the update did not run.
  Sea bare(4, false);
  ASSERT_SEA(bare);
  bare.playerAt(2000.0f, kLandY, 0.0f);
  bare.fixPhase(1.0f, 2.0f);
  bare.wave->perform(kZSGPassControl, *none);
  EXPECT_EQ(bare.wave->mPhase[0], 1.0f);
  EXPECT_EQ(bare.wave->mAmp[0], 40.0f);
}

TEST(MapObjWave, CalmFlattensTheSeaWhichAStreamCanRaiseToTheBoostAlone) {
  Sea sea(4);
  ASSERT_SEA(sea);
  sea.wave->calm();
  EXPECT_EQ(sea.wave->getHeight(123.0f, 456.0f), 0.0f);
  StreamVolume stream(1);
  sea.playerAt(-5000.0f, 10.0f, 0.0f);
  // The player is over deep water, where area 4 would give 40. The result of 0.1 shows that calm
  // also flattens the values the depth rule works from, leaving the stream's first step alone.
  sea.wave->updateAmplitudeAroundPlayer();
  EXPECT_NEAR(sea.wave->mAmp[0], 0.1f, 1e-6f);
  EXPECT_NEAR(sea.wave->mAmp[1], 0.1f, 1e-6f);
}

// ---- The glitter mesh ---------------------------------------------------------------------------

TEST(MapObjWave, GlitterStripsFollowThePlayerFadeToTheEdgeAndRideTheWave) {
  // The mesh is a grid of 200-unit steps around the player. Strip i has its first row at pz + (i −
  // 13) · 200 and its second one step further, and vertex pairs run along x from px − 2600 to px +
  // 2400. Pair 13 of strip 13, vertex 26, is therefore the player's own point.
  Sea sea(3);
  ASSERT_SEA(sea);
  sea.fixPhase(0.25f, 0.75f);
  sea.wave->mTexOffset[0] = 0.125f, sea.wave->mTexOffset[1] = 0.5f;
  sea.wave->mAlpha = 200.0f;
  const float px = 310.0f, pz = -70.0f;
  MapObjWave::GlitterVertex v[MapObjWave::kMaxStripVertices];
  ASSERT_EQ(sea.wave->buildGlitterStrip(0, px, pz, v), 52);
  EXPECT_EQ(v[0].x, px - 2600.0f);
  EXPECT_EQ(v[0].z, pz - 2600.0f);
  EXPECT_EQ(v[1].z, pz - 2400.0f) << "the pair's second vertex is one step on in z";
  EXPECT_EQ(v[51].x, px + 2400.0f) << "the last column";
  EXPECT_EQ(v[0].alpha, 0);
  // Row 13 is the player's row (r = 0); column 13 the player's column (c = 0).
  ASSERT_EQ(sea.wave->buildGlitterStrip(13, px, pz, v), 52);
  const MapObjWave::GlitterVertex& centre = v[26];
  EXPECT_EQ(centre.x, px);
  EXPECT_EQ(centre.z, pz);
  EXPECT_EQ(centre.alpha, 200);
  // One step from the centre the fade leaves 1 − 200 / 2600 = 0.923 of the opacity, 184.6 out of
  // 200, and the cast cuts it to 184.
  EXPECT_EQ(v[27].alpha, static_cast<int>((1.0f - 200.0f / 2600.0f) * 200.0f));
  EXPECT_EQ(centre.y, goldenHeight(*sea.wave, px, pz));
  // Texture coordinates come from the world position, so the pattern stays put on the sea while
  // the mesh follows the player. Each offset slides one direction of one layer: the first moves
  // u0, here 0.372 + 0.125 = 0.497, and the second moves v1, while v0 and u1 have none.
  EXPECT_FLOAT_EQ(centre.u0, px * 0.0012f + 0.125f);
  EXPECT_FLOAT_EQ(centre.v0, pz * 0.0012f);
  EXPECT_FLOAT_EQ(centre.u1, px * 0.0015f * 0.8f);
  EXPECT_FLOAT_EQ(centre.v1, pz * 0.0015f + 0.5f);
  ASSERT_EQ(sea.wave->buildGlitterStrip(25, px, pz, v), 52);
  EXPECT_EQ(v[1].z, pz + 2600.0f) << "the last row ends at the half width";
}

// The glitter sets every GX state it draws with: a state left by other drawing changes nothing.
class GlitterGx : public gxtest::GxFixture {
 protected:
  void SetUp() override {
    // The base fixture comes first and the graphics start after it; what the start itself wrote is
    // then flushed and taken away, so it does not mix with the test's own commands.
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    GXFlushAndWait();
    gxtest::take_written();
  }
};

TEST_F(GlitterGx, SetsItsWholeStateOverWhateverWasLeftAndDraws26StripsOf52) {
  Sea sea(3);
  ASSERT_SEA(sea);
  sea.playerAt(-1000.0f, 10.0f, 500.0f);
  // What other drawing may have left.
  GXSetFaceCulling(2);
  // The values left here differ from those expected below: no depth test, depth writes on, four
  // stages, a third texture coordinate. A setting that drawGlitter failed to make would show up as
  // one of them.
  GXSetDepthTest(false, GX_ALWAYS, true);
  GXSetBlendState(0, 1, 0, 0);
  GXSetAlphaTest(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetTevStageCount(4);
  GXSetTexGenCount(3);
  GXSetIndStageCount(2);
  GXSetColorChannelCount(2);
  GXDescribeVtxAttr(GX_VA_TEX2, GX_DIRECT);
  GXSetFogParams(2, 0.0f, 1.0f, 0.1f, 100.0f, GXColor{1, 2, 3, 4});
  // The flush must come before the clearing, so that the commands above are processed and the draw
  // list then holds the glitter's strips alone.
  GXFlushAndWait();
  gxtest::recorder().draws.clear();

  Mtx view;
  MTXMakeIdentity(view);
  sea.wave->drawGlitter(view);
  // The state is read from processed commands, so it is looked at after this second flush.
  GXFlushAndWait();
  const nimbus::gx::DecodedGXState& st = nimbus::gx::decoded_state();
  EXPECT_EQ(st.cullMode, 0u);
  EXPECT_EQ(st.depthTestEnabled, 1);
  EXPECT_EQ(st.depthFunc, static_cast<std::uint32_t>(GX_LEQUAL));
  // The glitter is tested against the depth already drawn but leaves none of its own.
  EXPECT_EQ(st.depthUpdateEnabled, 0);
  EXPECT_EQ(st.blendMode, 1u);
  EXPECT_EQ(st.blendSrcFactor, 4u) << "source alpha";
  EXPECT_EQ(st.blendDstFactor, 2u) << "source colour: an additive glow";
  EXPECT_EQ(st.logicOp, 3u);
  // The two comparisons are joined by OR, so a pixel passes with an alpha of 85 or more, or of 35
  // or less. The middle band from 36 to 84 is dropped: 60 fails both.
  EXPECT_EQ(st.alphaComp0, static_cast<std::uint32_t>(GX_GEQUAL));
  EXPECT_EQ(st.alphaRef0, 85u);
  EXPECT_EQ(st.alphaOp, static_cast<std::uint32_t>(GX_AOP_OR));
  EXPECT_EQ(st.alphaComp1, static_cast<std::uint32_t>(GX_LEQUAL));
  EXPECT_EQ(st.alphaRef1, 35u);
  EXPECT_EQ(st.tevStageCount, 2);
  EXPECT_EQ(st.texGenCount, 2);
  EXPECT_EQ(st.indStageCount, 0);
  EXPECT_EQ(st.colorChannelCount, 1);
  EXPECT_EQ(st.fogType, 0u);
  EXPECT_EQ(st.channels[0].materialSource, 1u) << "the vertex colour";
  EXPECT_EQ(st.channels[0].lightingEnabled, 0);
  EXPECT_EQ(st.tevStages[0].alphaB, 4u) << "stage 0: texture alpha";
  EXPECT_EQ(st.tevStages[0].alphaC, 5u) << "stage 0: times vertex alpha";
  EXPECT_EQ(st.tevStages[1].colorD, 10u) << "stage 1: the vertex colour";
  EXPECT_EQ(st.tevStages[1].colorScale, 1u) << "scaled by 2";
  EXPECT_EQ(st.tevStages[1].alphaC, 0u) << "stage 1: times the previous alpha";
  EXPECT_EQ(st.tevStages[1].texCoord, 1u);
  for (std::uint32_t attr : {GX_VA_POS, GX_VA_CLR0, GX_VA_TEX0, GX_VA_TEX1})
    EXPECT_EQ(st.vertexDesc[attr], static_cast<std::uint32_t>(GX_DIRECT)) << attr;
  EXPECT_EQ(st.vertexDesc[GX_VA_TEX2], 0u) << "nothing else is sent";
  const auto& draws = gxtest::recorder().draws;
  ASSERT_EQ(draws.size(), 26u);
  for (const auto& d : draws) {
    EXPECT_EQ(d.primitive, static_cast<std::uint32_t>(GX_TRIANGLESTRIP));
    EXPECT_EQ(d.vertexCount, 52u);
    EXPECT_EQ(d.vertexSize, 32u) << "three floats, four colour bytes, two pairs of floats";
  }
}

// A display frame draws the sea with its phases and offsets, amplitudes and opacity blended between
// two logic frames (the phases the shorter way round), and leaves the logic values behind.
namespace blend {
// The store and clock live at namespace scope because capture and restore are free functions and
// take no pointer to the test. They outlive a test, which must therefore reset them before use.
port::interp::ValueStore gStore;
port::interp::ArrayClock gClock;
struct Seen {
  float phase[2], offset[2], amp[2], alpha;
};
std::vector<Seen> gSeenAtRestore;
const MapObjWave* gWave = nullptr;
// The call goes on with the test's own clock, so the test decides whether a draw is a logic frame
// or a display frame.
bool capture(const void* key, float* values, std::int32_t count, const float* periods) {
  return gStore.capture(gClock, key, values, count, periods);
}
void restore(const void* key, float* values) {
  // The first restore comes right after the mesh: what the mesh was drawn with.
  if (gSeenAtRestore.empty())
    gSeenAtRestore.push_back({{gWave->mPhase[0], gWave->mPhase[1]}, {gWave->mTexOffset[0], gWave->mTexOffset[1]},
                              {gWave->mAmp[0], gWave->mAmp[1]}, gWave->mAlpha});
  // The snapshot has to be taken before this call, which puts logic values back. Values come back
  // one array at a time, so a snapshot at a later restore would mix blended and logic values.
  gStore.restore(key, values);
}
}  // namespace blend

TEST_F(GlitterGx, ADisplayFrameDrawsTheSeaBlendedBetweenLogicFramesAndRestoresIt) {
  Sea sea(3);
  ASSERT_SEA(sea);
  sea.playerAt(0.0f, 10.0f, 0.0f);
  MapObjWave& w = *sea.wave;
  blend::gStore = {};
  blend::gSeenAtRestore.clear();
  blend::gWave = &w;
  // The hooks are static and shared by every wave, so the earlier ones are kept to be put back
  // after the draws.
  const auto oldCapture = MapObjWave::sCaptureValues;
  const auto oldRestore = MapObjWave::sRestoreValues;
  MapObjWave::sCaptureValues = &blend::capture;
  MapObjWave::sRestoreValues = &blend::restore;
  Mtx view;
  MTXMakeIdentity(view);

  blend::gClock = {};
  blend::gClock.rate_is_logic_rate = false;
  // The first draw is stored as logic frame 7; from_state below names the same number so that the
  // display frame blends from these values.
  blend::gClock.logic_draw_count = 7;
  w.mPhase[0] = 6.2f, w.mPhase[1] = 1.0f, w.mTexOffset[0] = 0.9f, w.mTexOffset[1] = 0.2f;
  w.mAmp[0] = 30.0f, w.mAmp[1] = 20.0f, w.mAlpha = 100.0f;
  w.drawInterpolated(view);
  EXPECT_TRUE(blend::gSeenAtRestore.empty()) << "a logic frame stores, it blends nothing";

  // The next logic frame's values are live; a display frame halfway from frame 7 draws.
  w.mPhase[0] = 0.1f, w.mPhase[1] = 2.0f, w.mTexOffset[0] = 0.1f, w.mTexOffset[1] = 0.4f;
  w.mAmp[0] = 40.0f, w.mAmp[1] = 10.0f, w.mAlpha = 200.0f;
  blend::gClock.in_display_frame = true;
  blend::gClock.display_view_active = true;
  // Halfway between the two logic frames, so a value without a wrap ends at the plain mean, such
  // as 35 between 30 and 40.
  blend::gClock.alpha = 0.5f;
  blend::gClock.from_state = 7;
  blend::gClock.logic_draw_count = 8;
  blend::gClock.distance = 0;
  w.drawInterpolated(view);
  // The hooks go back before the next ASSERT, which could leave the test early and let later tests
  // run with these.
  MapObjWave::sCaptureValues = oldCapture;
  MapObjWave::sRestoreValues = oldRestore;

  ASSERT_EQ(blend::gSeenAtRestore.size(), 1u);
  const blend::Seen& s = blend::gSeenAtRestore[0];
  // From 6.2 to 0.1 the short way is forwards by 0.1 + 6.28318 − 6.2 = 0.18318, so halfway is
  // about 6.29159. The blended phase may lie beyond the period. Blending the plain numbers would
  // give 3.15, half a wave off.
  EXPECT_NEAR(s.phase[0], 6.2f + 0.5f * (0.1f + MapObjWave::kPhasePeriod - 6.2f), 1e-5f) << "forwards through the wrap";
  EXPECT_FLOAT_EQ(s.phase[1], 1.5f);
  EXPECT_NEAR(s.offset[0], 1.0f, 1e-5f) << "offsets wrap at 1";
  EXPECT_FLOAT_EQ(s.offset[1], 0.3f);
  EXPECT_FLOAT_EQ(s.amp[0], 35.0f);
  EXPECT_FLOAT_EQ(s.amp[1], 15.0f);
  EXPECT_FLOAT_EQ(s.alpha, 150.0f);
  // The wave must carry on from the newer logic values, not the blended ones, or drawing would
  // change the sea's motion.
  EXPECT_FLOAT_EQ(w.mPhase[0], 0.1f);
  EXPECT_FLOAT_EQ(w.mPhase[1], 2.0f);
  EXPECT_FLOAT_EQ(w.mTexOffset[0], 0.1f);
  EXPECT_FLOAT_EQ(w.mTexOffset[1], 0.4f);
  EXPECT_FLOAT_EQ(w.mAmp[0], 40.0f);
  EXPECT_FLOAT_EQ(w.mAmp[1], 10.0f);
  EXPECT_FLOAT_EQ(w.mAlpha, 200.0f);
}

// ---- The stage's pointer and the island ---------------------------------------------------------

TEST(MapObjWave, ThePointerGoesWithTheStageAndItsUsersAnswerZero) {
  Sea sea(3);
  ASSERT_SEA(sea);
  sea.fixPhase(1.0f, 1.0f);
  // A height other than 0 is required first, here 45 · sin 1 = 37.87, since otherwise the zeros
  // below would prove nothing.
  ASSERT_NE(TMap::waveHeight(0.0f, 0.0f), 0.0f);
  ASSERT_EQ(port::isle::gWaveObject(), &sea.wave->mIsleView);
  // The wave object itself still exists after this; what goes is the pointers through which the
  // others reach it.
  forgetMapObjStage();
  EXPECT_EQ(gpMapObjWave, nullptr);
  EXPECT_EQ(TMap::waveHeight(0.0f, 0.0f), 0.0f);
  EXPECT_EQ(seaWaveHeight(100.0f, 100.0f), 0.0f);
  EXPECT_EQ(port::isle::gWaveObject(), nullptr);
  WaveFloatState sink;
  sink.mSink = 3.0f;
  // A floating object without a wave still gets its sink taken off: 0 − 3 = −3.
  EXPECT_EQ(getWaveFloatHeight(sink, 0.0f, 0.0f), -3.0f);
  // Over wave water the map's surface is the flat sea at 0 until a wave registers again.
  EXPECT_EQ(TMap::current()->surfaceHeight(-1000.0f, 10.0f, 500.0f), 0.0f);
}

TEST(MapObjWave, TheIslandSetsItsAmplitudesOnTheWaveAndRunsItsUpdate) {
  Sea sea(3);
  ASSERT_SEA(sea);
  sea.playerAt(-5000.0f, 10.0f, 0.0f);  // deep water
  // Area 3 starts with far values of 25 and 20 and near ones of 0, and its movement pass does not
  // update them. Both the new values and the update must therefore come from this step.
  port::isle::waves_step(port::isle::gWaveObject(), true);
  EXPECT_EQ(sea.wave->mAmpFar[0], 40.0f);
  EXPECT_EQ(sea.wave->mAmpFar[1], 30.0f);
  EXPECT_EQ(sea.wave->mAmpNear[0], 5.0f);
  EXPECT_EQ(sea.wave->mAmp[0], 40.0f);
  sea.playerAt(2000.0f, kLandY, 0.0f);
  port::isle::waves_step(port::isle::gWaveObject(), true);
  EXPECT_EQ(sea.wave->mAmp[0], 5.0f) << "the wave's own update, off the water";
  EXPECT_EQ(sea.wave->mAmpFar[0], 40.0f) << "set only once per wave";
}

// ---- Floating platforms -------------------------------------------------------------------------

struct FloatStage : Sea {
  // The base class has loaded the sea by the time this body runs, so the wave exists when the
  // platform is loaded in a second pass. objName is the name by which the platform finds its row
  // of floating values.
  explicit FloatStage(const std::string& objName, bool texture = true) : Sea(3, texture) {
    fx::MapObjRecord r;
    r.type = "MapObjFloatOnSea";
    r.name = "float";
    r.objName = objName;
    r.place = {-1000.0f, 0.0f, 500.0f};
    SceneBlock root("GroupObj", "floats");
    root.child(fx::map_obj_block(r));
    floatLoaded = stage.load(root) != nullptr;
    platform = stage.find<MapObjFloatOnSea>("float");
  }
  // The player standing on the platform (its ground triangle is the platform's) or off it.
  void stand(TRuvio& player, bool on) {
    // Standing on the platform is told by the owner of the ground triangle. The triangle stays the
    // same in both cases, so the player has a ground even when off the platform.
    ground.mOwner = on ? platform : nullptr;
    player.mGroundPoly = &ground;
    player.mGroundHeight = player.mPosition.y;
    refreshPlayerGlobals();
  }
  bool floatLoaded = false;
  MapObjFloatOnSea* platform = nullptr;
  TCollisionTriangle ground;
};

#define ASSERT_FLOAT_STAGE(s)                       \
  ASSERT_SEA(s);                                    \
  ASSERT_TRUE((s).floatLoaded) << (s).stage.mReport; \
  ASSERT_NE((s).platform, nullptr) << (s).stage.mReport

TEST(MapObjFloatOnSea, ABuoySinksOneAFrameTo39UnderThePlayerAndComesBackAfter) {
  FloatStage s("Buoy");
  ASSERT_FLOAT_STAGE(s);
  s.fixPhase(0.3f, 0.6f);
  ASSERT_NE(s.platform->mFloat, nullptr);
  TRuvio& player = s.playerAt(-1000.0f, 40.0f, 500.0f);
  s.stand(player, true);
  for (int frame = 1; frame <= 60; ++frame) {
    s.platform->touchPlayer(&player);
    s.platform->executeState();
    // Each frame the buoy sinks by 2 and rises by 1, a gain of 1. At 39 the step to 41 is held at
    // the limit of 40 and the rise brings it back to 39, where it stays.
    EXPECT_EQ(s.platform->mFloat->mSink, static_cast<float>(frame < 39 ? frame : 39)) << "frame " << frame;
  }
  EXPECT_EQ(s.platform->mFloatHeight, goldenHeight(*s.wave, -1000.0f, 500.0f) - 39.0f) << "the wave less the sink";
  s.stand(player, false);
  for (int frame = 1; frame <= 45; ++frame) {
    // The touch is still delivered while the player is off, so this also shows that a touch alone
    // does not sink the buoy. It is back at 0 after 39 frames, and the last six check that it does
    // not rise above that.
    s.platform->touchPlayer(&player);
    s.platform->executeState();
    EXPECT_EQ(s.platform->mFloat->mSink, static_cast<float>(frame < 39 ? 39 - frame : 0)) << "off, frame " << frame;
  }
}

TEST(MapObjFloatOnSea, TheFloatTableSetsTheTiltAndSinkValuesByName) {
  const struct {
    const char* name;
    float halfX, halfZ, leanGain, returnGain, leanScale, maxSink, sinkStep, riseStep, ripple, base;
  } cases[] = {
      {"redarShip", 150, 400, 0.01f, 0.01f, 0.5f, 80, 3, 1, 0, 40},
      {"Buoy", 100, 100, 0.01f, 0.01f, 0.2f, 40, 2, 1, 3.2f, 40},
      {"redarYachtS", 250, 400, 0.001f, 0.005f, 0.15f, 40, 3, 1, 0, 40},
      {"redarShipBrz", 1000, 500, 0, 0, 0, 0, 1, 0.5f, 0, 100},
      {"mareWaterJump", 150, 400, 0.01f, 0.01f, 0.3f, 80, 3, 1, 6.5f, 40},
  };
  // The values are set when the platform is loaded, so each name gets a stage of its own.
  for (const auto& c : cases) {
    FloatStage s(c.name);
    ASSERT_FLOAT_STAGE(s);
    const MapObjFloatOnSea& p = *s.platform;
    ASSERT_NE(p.mFloat, nullptr) << c.name;
    EXPECT_EQ(p.mHalfX, c.halfX) << c.name;
    EXPECT_EQ(p.mHalfZ, c.halfZ) << c.name;
    EXPECT_EQ(p.mLeanGain, c.leanGain) << c.name;
    EXPECT_EQ(p.mReturnGain, c.returnGain) << c.name;
    EXPECT_EQ(p.mLeanScale, c.leanScale) << c.name;
    EXPECT_EQ(p.mFloat->mMaxSink, c.maxSink) << c.name;
    EXPECT_EQ(p.mFloat->mSinkStep, c.sinkStep) << c.name;
    EXPECT_EQ(p.mFloat->mRiseStep, c.riseStep) << c.name;
    EXPECT_EQ(p.mFloat->mBaseOffset, c.base) << c.name;
    EXPECT_EQ(p.mRippleScale, c.ripple) << c.name;
    EXPECT_EQ(p.mRipplePeriod, 15) << c.name;
    // The phase differs from platform to platform, so its range in degrees is checked and not a
    // value.
    EXPECT_GE(p.mFloat->mPhase, 0.0f);
    EXPECT_LT(p.mFloat->mPhase, 360.0f);
  }
}

TEST(MapObjFloatOnSea, ANameTheTableLacksKeepsTheTiltingBlocksValuesDoesNotSinkAndIsReported) {
  FloatStage s("redarPole");
  ASSERT_FLOAT_STAGE(s);
  const MapObjFloatOnSea& p = *s.platform;
  EXPECT_NE(s.stage.mReport.find("redarPole"), std::string::npos) << s.stage.mReport;
  EXPECT_NE(s.stage.mReport.find("no floating values"), std::string::npos) << s.stage.mReport;
  EXPECT_EQ(p.mHalfX, 50.0f * p.mScale.x);
  EXPECT_EQ(p.mHalfZ, 50.0f * p.mScale.z);
  EXPECT_EQ(p.mLeanGain, 0.01f);
  EXPECT_EQ(p.mReturnGain, 0.005f);
  EXPECT_EQ(p.mLeanScale, 1.0f);
  // A missing row is reported but does not stop the load: the platform still has its float state,
  // and twenty frames under the player leave the sink at 0.
  ASSERT_NE(p.mFloat, nullptr);
  TRuvio& player = s.playerAt(-1000.0f, 40.0f, 500.0f);
  s.stand(player, true);
  for (int frame = 0; frame < 20; ++frame) {
    s.platform->touchPlayer(&player);
    s.platform->executeState();
  }
  EXPECT_EQ(p.mFloat->mSink, 0.0f);
}

TEST(MapObjFloatOnSea, RipplesComeEvery17FramesAndWithoutAWaveItFloatsAtItsOwnHeight) {
  FloatStage s("redarShip", false);  // ripple scale 0: still counted
  ASSERT_FLOAT_STAGE(s);
  // The count starts over when it is already past the period of 15, so sixteen calls take it from
  // 1 to 16 and the seventeenth sets it back to 0.
  for (int frame = 1; frame <= 16; ++frame) s.platform->calcExtra();
  EXPECT_EQ(s.platform->mRippleCount, 16);
  s.platform->calcExtra();
  EXPECT_EQ(s.platform->mRippleCount, 0) << "the seventeenth frame sends the ripple";
  EXPECT_EQ(s.platform->mRipplePoint.x, -1000.0f);
  EXPECT_EQ(s.platform->mRipplePoint.y, 0.0f);
  EXPECT_EQ(s.platform->mRipplePoint.z, 500.0f);
  s.platform->executeState();
  EXPECT_EQ(s.platform->mFloatHeight, 0.0f) << "a wave without its texture is flat";
}

}  // namespace wave_test
