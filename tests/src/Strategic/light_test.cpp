// Scene lights over a synthetic "Light Group" and "Ambient Group": what setLight loads into GX, the
// copies, the player light's indexing, and lights over a scene that lacks the arrays.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "StandIn/SceneObjects.h"
#include "Strategic/gxstate/Light.h"
#include "Zscene/ZSGCamera.h"
#include "Zscene/ZSGNameRef.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/state.h"
#include "tests/nimbus/gx/gx_test_support.h"

namespace {

constexpr char kLightGroup[] = "Light Group";
constexpr char kAmbientGroup[] = "Ambient Group";

// Light k: position (10k + 1, 2, 3), colour (10 + k, 20 + k, 30 + k, 200).
// Ambient k: (k, 2k, 3k, 100 + k).
class LightTest : public gxtest::GxFixture {
 protected:
  void SetUp() override {
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    GXFlushAndWait();
    gxtest::take_written();
    lights.mName = kLightGroup;
    lights.mKey = TNameRef::hashName(kLightGroup);
    lights.resize(4);
    for (int k = 0; k < 4; ++k) {
      lights.mLights[k].mPosition = Vec{10.0f * k + 1, 2, 3};
      GXSetupLightColor(&lights.mLights[k].mLightObj,
                        GXColor{static_cast<std::uint8_t>(10 + k), static_cast<std::uint8_t>(20 + k),
                                static_cast<std::uint8_t>(30 + k), 200});
    }
    ambients.mName = kAmbientGroup;
    ambients.mKey = TNameRef::hashName(kAmbientGroup);
    ambients.resize(3);
    for (int k = 0; k < 3; ++k) {
      ambients.mColors[k].mColor = GXColor{static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(2 * k),
                                           static_cast<std::uint8_t>(3 * k), static_cast<std::uint8_t>(100 + k)};
    }
    root.append(&lights);
    root.append(&ambients);
    factory.mRoot = &root;
    TNameRefFactory::setInstance(&factory);
    // A view that moves everything 100 along x.
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) context.view[r][c] = r == c ? 1.0f : 0.0f;
    }
    context.view[0][3] = 100.0f;
  }
  void TearDown() override {
    TNameRefFactory::setInstance(nullptr);
    delete[] lights.mLights;
    delete[] ambients.mColors;
    GxFixture::TearDown();
  }
  const nimbus::gx::DecodedGXState& decodeWritten() {
    GXFlushAndWait();
    return nimbus::gx::decoded_state();
  }

  TLightAry lights;
  TAmbAry ambients;
  TNameRefPtrListT root;
  TNameRefFactory factory;
  TGfxContext context;
};

void expectColour(const float got[4], int r, int g, int b, int a, const char* what) {
  const int want[4] = {r, g, b, a};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], want[i] / 255.0f) << what << " component " << i;
}

TEST_F(LightTest, SetLightLoadsDiffuseSpecularAndAmbientAtTheShininess) {
  struct Case {
    float shininess;
    float k0, k2;
  };
  // Specular distance attenuation (shininess / 2, 0, 1 - shininess / 2).
  for (const Case c : {Case{50.0f, 25.0f, -24.0f}, Case{10.0f, 5.0f, -4.0f}}) {
    SCOPED_TRACE("shininess " + std::to_string(c.shininess));
    TLightCommon light;
    light.afterLoad();
    EXPECT_EQ(light.mShininess, 50.0f) << "after-load sets it";
    light.mShininess = c.shininess;
    light.mLightAlphaScale = 0.5f;
    light.mAmbientAlphaScale = 2.0f;
    light.setLight(context, 1);
    const auto& s = decodeWritten();

    // Index 1: light entry 2 at (21, 2, 3) seen through the view, alpha 200 x 0.5.
    const auto& diffuse = s.lights[0];
    EXPECT_FLOAT_EQ(diffuse.position[0], 121.0f);
    EXPECT_FLOAT_EQ(diffuse.position[1], 2.0f);
    EXPECT_FLOAT_EQ(diffuse.position[2], 3.0f);
    expectColour(diffuse.color, 12, 22, 32, 100, "diffuse");
    const float diffuseAtt[6] = {1, 0, 0, 1, 0, 0};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(diffuse.angleAtt[k], diffuseAtt[k]);
      EXPECT_EQ(diffuse.distAtt[k], diffuseAtt[3 + k]);
    }
    const auto& specular = s.lights[2];
    EXPECT_EQ(specular.angleAtt[0], 0.0f);
    EXPECT_EQ(specular.angleAtt[1], 0.0f);
    EXPECT_EQ(specular.angleAtt[2], 1.0f);
    EXPECT_FLOAT_EQ(specular.distAtt[0], c.k0);
    EXPECT_EQ(specular.distAtt[1], 0.0f);
    EXPECT_FLOAT_EQ(specular.distAtt[2], c.k2);
    expectColour(specular.color, 12, 22, 32, 100, "specular");
    // Far out along the light's direction from the eye: 2^20 x the unit vector of (121, 2, 3).
    const float len = std::sqrt(121.0f * 121.0f + 4.0f + 9.0f);
    EXPECT_NEAR(specular.position[0], 1048576.0f * 121.0f / len, 1.0f);
    EXPECT_NEAR(specular.position[1], 1048576.0f * 2.0f / len, 1.0f);
    // Ambient 1 (the undoubled index) with alpha 101 x 2.
    expectColour(s.channelColors[0].ambient, 1, 2, 3, 202, "ambient");
  }
}

// The stage's heap goes without destructors: tearing it down forgets its light arrays, so the
// next stage's readers (the shadows' light direction) find no sun until a light loads.
TEST_F(LightTest, StageTeardownForgetsTheArrays) {
  TLightCommon light;
  light.afterLoad();
  ASSERT_NE(getSunPosition(), nullptr);
  standin::clearStageObjectPointers();
  EXPECT_EQ(getSunPosition(), nullptr);
  EXPECT_EQ(currentLightArray(), nullptr);
  EXPECT_EQ(currentAmbientArray(), nullptr);
}

TEST_F(LightTest, CopiesKeepTheirAfterLoadValuesAndPlainLightsFollowTheArray) {
  TLightCommon light;
  light.mLightBase = 1;
  light.afterLoad();
  ASSERT_NE(getSunPosition(), nullptr);
  EXPECT_EQ(getSunPosition()->x, 1.0f) << "the sun is entry 0 whatever the base";

  GXSetupLightColor(&lights.mLights[1].mLightObj, GXColor{1, 2, 3, 4});
  ambients.mColors[0].mColor = GXColor{9, 9, 9, 9};
  const GXColor plain = light.getLightColor(0);
  EXPECT_EQ(plain.r, 1) << "copies off: the array's current value";
  EXPECT_EQ(light.getAmbientColor(0).r, 9);

  light.mUseCopies = 1;
  const GXColor copy = light.getLightColor(0);
  EXPECT_EQ(copy.r, 11) << "copies on: entry 1 as it was at after-load";
  EXPECT_EQ(light.getLightColor(5).r, 11) << "beyond the four copies: copy 0";
  EXPECT_EQ(light.getLightColor(2).r, 13);
  EXPECT_EQ(light.getLightColor(3).r, 0) << "copy 3 came from entry 4, past the array: black";
  EXPECT_EQ(light.getAmbientColor(2).b, 0) << "beyond the two ambient copies: copy 0";
  EXPECT_EQ(light.getAmbientColor(1).b, 3);

  light.mUsePositionCopies = 1;
  lights.mLights[1].mPosition.x = -7.0f;
  EXPECT_EQ(light.getLightPosition(0).x, 11.0f);
  EXPECT_EQ(light.getLightPosition(9).x, 11.0f);
  light.mUsePositionCopies = 0;
  EXPECT_EQ(light.getLightPosition(0).x, -7.0f);
}

TEST_F(LightTest, PlayerLightIndexesFromItsBaseAndCarriesTheAlphaMultiplier) {
  TLightRuvio light;
  light.afterLoad();
  light.mLightBase = 1;
  light.mAmbientBase = 0;
  light.mAlphaMultiplier = 0.5f;
  // i = 0: k = 1, then entry k + base = 2.
  const GXColor c = light.getLightColor(0);
  EXPECT_EQ(c.r, 12);
  EXPECT_EQ(c.a, 100);
  // Ambient: k = i + light base = 1, entry k + ambient base = 1; alpha 101 x 0.5.
  const GXColor a = light.getAmbientColor(0);
  EXPECT_EQ(a.g, 2);
  EXPECT_EQ(a.a, 50);
  // Copies: copy k; ambient copy k (k = 2 is past the two copies: copy 0). Both take the
  // multiplier; the copies were taken at base 0.
  light.mUseCopies = 1;
  EXPECT_EQ(light.getLightColor(0).r, 11);
  EXPECT_EQ(light.getLightColor(0).a, 100);
  EXPECT_EQ(light.getAmbientColor(1).a, 50);
}

TEST_F(LightTest, PassFlagsChooseWhatEachLightLoads) {
  // The shadow light's light pass loads index 1: diffuse from entry 2.
  TLightShadow shadow;
  shadow.afterLoad();
  shadow.perform(kZSGPassSetup, context);
  EXPECT_TRUE(gxtest::take_written().empty()) << "the shadow light ignores the setup pass";
  shadow.perform(kZSGPassLight, context);
  EXPECT_FLOAT_EQ(decodeWritten().lights[0].position[0], 121.0f);

  // The common light's setup pass: entry 0 untransformed, no attenuation, into lights 0 to 2.
  TLightCommon common;
  common.afterLoad();
  common.perform(kZSGPassSetup, context);
  const auto& s = decodeWritten();
  for (int l = 0; l < 3; ++l) {
    SCOPED_TRACE("light " + std::to_string(l));
    EXPECT_FLOAT_EQ(s.lights[l].position[0], 1.0f);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(s.lights[l].angleAtt[k], 0.0f);
      EXPECT_EQ(s.lights[l].distAtt[k], 0.0f);
    }
  }
  // The player light loads the index the player publishes.
  TLightRuvio player;
  player.afterLoad();
  gPlayerLightIndex = 1;
  player.perform(kZSGPassLight, context);
  gPlayerLightIndex = 0;
  EXPECT_FLOAT_EQ(decodeWritten().lights[0].position[0], 121.0f);
}

TEST_F(LightTest, MissingArraysAndBasesOutsideThemReadBlack) {
  // A base of -1 (a set's name not found) and indices past the end read black, not outside.
  TLightCommon light;
  light.mLightBase = -1;
  light.mAmbientBase = -1;
  light.afterLoad();
  for (const std::int32_t i : {0, 5, 100}) {
    SCOPED_TRACE("index " + std::to_string(i));
    const GXColor c = light.getLightColor(i);
    EXPECT_EQ(c.r + c.g + c.b + c.a, 0);
    const GXColor a = light.getAmbientColor(i);
    EXPECT_EQ(a.r + a.g + a.b + a.a, 0);
    EXPECT_EQ(light.getLightPosition(i).x, 0.0f);
  }
  EXPECT_EQ(light.getLightColor(1).r, 10) << "index 1 at base -1 is entry 0";

  // A scene without either array: nothing to point at, and drawing still loads a black light.
  TNameRefPtrListT empty;
  factory.mRoot = &empty;
  TLightCommon bare;
  bare.afterLoad();
  EXPECT_EQ(getSunPosition(), nullptr);
  EXPECT_EQ(currentLightArray(), nullptr);
  bare.setLight(context, 0);
  const auto& s = decodeWritten();
  expectColour(s.lights[0].color, 0, 0, 0, 0, "diffuse");
  expectColour(s.channelColors[0].ambient, 0, 0, 0, 0, "ambient");
}

}  // namespace
