// The water gun's looks over the hero archive: the nozzle smoke (effect 269) made at the muzzle
// joints in frames whose emission took drops, and the backpack's skin that every nozzle wears in
// place of its placeholder texture.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Player/ModelWater.h"
#include "Player/Ruvio.h"
#include "Player/RuvioEffect.h"
#include "Player/RuvioModel.h"
#include "Player/WaterGun.h"
#include "Strategic/ParticleMgr.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DTexture.h"
#include "Zmath/ZMath.h"
#include "Zutil/ZTLNameTable.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/libs/Zorvane/Zparticle/zpa_test_support.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/game_disc/hero_backpack.h"

namespace {

namespace fx = kvr::fixtures;

constexpr std::int32_t kSmoke = 269;

class WaterGunLookTest : public zpa_test::ParticleTest {
protected:
  void SetUp() override {
    {
      // The test framework's trace list grows where the first traces are made: outside the
      // test's heap, which each test destroys.
      SCOPED_TRACE("1");
      SCOPED_TRACE("2");
      SCOPED_TRACE("3");
    }
    ParticleTest::SetUp();
    mZ3D.up();
    bank(16, 16);
    add(fx::particle::ParticleFile{}, kSmoke);
    mManager.mEmitterSystem = &system(1024, 32, 8);
    mManager.initSlots(2);
    gParticleManager = &mManager;
    gParticleBank = &bank();
    mArchive = std::make_unique<Mounted>(fx::hero_archive(fx::hero_files()));
    ASSERT_TRUE(mArchive->ok());
    mDrops = std::make_unique<TModelWaterManager>();
    mDrops->makeCurrent();
    // In this test's heap, which goes with the test: made again every time, let go in TearDown.
    ASSERT_TRUE(ZMathInitSinCosTable(12));
    mPlayer = std::make_unique<TRuvio>();
    ::testing::internal::CaptureStdout();
    mPlayer->initValues();
    ::testing::internal::GetCapturedStdout();
    mPlayer->mFlags = TRuvio::kFlagBackpack;
    ASSERT_NE(mPlayer->mWaterGun.mBody, nullptr);
    clearPlayerEffectRequests();
  }
  void TearDown() override {
    mPlayer.reset();
    mDrops.reset();
    mArchive.reset();
    gParticleManager = nullptr;
    gParticleBank = nullptr;
    mManager.initSlots(0);
    mManager.mEmitterSystem = nullptr;
    mZ3D.down();
    gZMathSinCos.mSin = gZMathSinCos.mCos = nullptr;
    mSystem.reset();
    mBank.reset();
    std::vector<std::vector<std::uint8_t>>().swap(mFiles);
    ParticleTest::TearDown();
  }
  // The live smoke emitters.
  std::vector<ZPAParticleEmitter*> smoke() {
    std::vector<ZPAParticleEmitter*> out;
    for (const ZSPPtrList& g : system().mGroups) {
      for (ZSPPtrLink* l = g.first(); l != nullptr; l = l->next()) out.push_back(l->objectAs<ZPAParticleEmitter>());
    }
    return out;
  }
  TWaterGun& gun() { return mPlayer->mWaterGun; }

  z3dtest::Z3DScope mZ3D;
  RuvioParticleManager mManager{"RuvioParticleManager"};
  std::unique_ptr<Mounted> mArchive;
  std::unique_ptr<TModelWaterManager> mDrops;
  std::unique_ptr<TRuvio> mPlayer;
};

// The body on an upright backpack joint at (100, 50, 200) leans by a = -6144 (|m[1][0]| is 0);
// every nozzle hangs on the body's "nozzle_center" (0, 60, -40), so a muzzle at offset o from
// there lies at (100, 50, 200) + Rz(a) x ((0, 60, -40) + o). The fixture's offsets: spray
// (0, 0, 40) (through "chn_muzzle_1"), rocket (0, 20, 30), hover (-15, 0, 30) and (15, 0, 30)
// (through "jnt_nozzle_L" and "_R"), turbo (0, 10, 35) (through "jnt_back_nozzle_neck"). Only the
// trigger nozzles (rocket, hover, turbo) and the main spray nozzle smoke; the diving nozzle and
// the creature's mouth never do.
TEST_F(WaterGunLookTest, NozzleSmokeSitsOnEachMuzzleOnlyInFramesThatEmitted) {
  struct Case {
    std::uint8_t kind;
    std::vector<std::array<double, 3>> muzzles;  // offsets from "nozzle_center"
  };
  const Case cases[] = {
      {kNozzleSpray, {{0, 0, 40}}},
      {kNozzleRocket, {{0, 20, 30}}},
      {kNozzlePlain, {}},
      {kNozzleTarboMouth, {}},
      {kNozzleHover, {{-15, 0, 30}, {15, 0, 30}}},
      {kNozzleTurbo, {{0, 10, 35}}},
  };
  const double a = -6144.0 / 32768.0 * 3.14159265358979323846;
  TWaterGun& g = gun();
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    mManager.initSlots(2);
    system().destroyAllEmitters();
    clearPlayerEffectRequests();
    g.changeNozzle(c.kind, true);
    g.mSwapSpeed = 0.0f;
    g.mPumpRatio = 0.0f;
    Mtx back;
    MTXMakeTranslation(back, 100.0f, 50.0f, 200.0f);
    g.setBodyMatrix(back);
    g.calcModels();
    TWaterNozzle& nozzle = *g.getCurrentNozzle();
    // A frame that emitted nothing asks for no smoke.
    g.mEmitted = 0;
    nozzle.animate(c.kind);
    EXPECT_EQ(playerEffectRequests(kSmoke), 0u);
    EXPECT_TRUE(smoke().empty());
    // Two frames that emitted: one smoke per muzzle, kept (not made again) the second frame.
    for (int frame = 1; frame <= 2; ++frame) {
      g.mEmitted = 3;
      nozzle.animate(c.kind);
      EXPECT_EQ(playerEffectRequests(kSmoke), c.muzzles.size() * frame) << "frame " << frame;
    }
    const std::vector<ZPAParticleEmitter*> made = smoke();
    ASSERT_EQ(made.size(), c.muzzles.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
      const ZPAParticleEmitter& e = *made[i];
      const auto& o = c.muzzles[i];
      const double x = o[0], y = 60.0 + o[1], z = -40.0 + o[2];
      EXPECT_EQ(e.followTarget(), static_cast<const void*>(g.getMuzzleMatrix(static_cast<std::int32_t>(i)))) << i;
      EXPECT_NEAR(e.mGlobalTranslation.x, 100.0 + x * std::cos(a) - y * std::sin(a), 0.05) << i;
      EXPECT_NEAR(e.mGlobalTranslation.y, 50.0 + x * std::sin(a) + y * std::cos(a), 0.05) << i;
      EXPECT_NEAR(e.mGlobalTranslation.z, 200.0 + z, 0.05) << i;
    }
  }
}

// The gun's own frame: a held R sprays one drop through the spray nozzle each frame, and the
// gun's movement pass (after the player's emission) smokes on exactly those frames.
TEST_F(WaterGunLookTest, SprayNozzleSmokesInTheFramesItsEmissionTookDrops) {
  TWaterGun& g = gun();
  g.mPumpRatio = 0.0f;
  g.mWater = g.tankSize();
  std::uint32_t dropFrames = 0;
  for (int frame = 0; frame < 12; ++frame) {
    TRuvioInput in;
    // Pressed on frame 2, let go from frame 8.
    in.mRightLevel = frame >= 2 && frame < 8 ? 1.0f : 0.0f;
    g.mEmitted = 0;
    mDrops->reset();
    g.readPad(in);
    g.emit();
    dropFrames += g.mEmitted > 0 ? 1 : 0;
    const std::uint32_t before = playerEffectRequests(kSmoke);
    g.movement();
    EXPECT_EQ(playerEffectRequests(kSmoke) - before, g.mEmitted > 0 ? 1u : 0u) << "frame " << frame;
  }
  EXPECT_EQ(dropFrames, 6u);
}

// Every nozzle model holds its own texture and the placeholder "H_watergun_main_dummy"; the
// placeholder becomes the body's texture 0 (the backpack's skin), the nozzle's own texture stays,
// and the file's headers are left alone: the same file loaded again still holds its placeholder,
// and loads (the hero archive stays mounted from stage to stage; two kinds share the hover file).
TEST_F(WaterGunLookTest, EveryNozzleWearsTheBodysSkinInPlaceOfItsPlaceholder) {
  const TWaterGun& g = gun();
  const Z3DTextureTable* skin = g.mBody->mModel->mTextures;
  ASSERT_NE(skin, nullptr);
  ASSERT_NE(skin->image(0), nullptr);
  const char* const folders[kNozzleKinds] = {"normal_wg", "rocket_wg", "hover_wg", "dummy_wg", "hover_wg", "back_wg"};
  for (std::uint8_t kind = 0; kind < kNozzleKinds; ++kind) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    const Z3DModelInstance* nozzle = g.mNozzles[kind]->mModel;
    ASSERT_NE(nozzle, nullptr);
    const Z3DModelResource& model = *nozzle->mModel;
    ASSERT_EQ(model.mTextures->mCount, 2u);
    ASSERT_STREQ(model.mTextureNames->nameAt(1), fx::kNozzleDummyTexture);
    EXPECT_EQ(model.mTextures->image(1), skin->image(0));
    EXPECT_EQ(model.mTextures->header(1)->width, skin->header(0)->width);
    EXPECT_NE(model.mTextures->image(0), skin->image(0)) << "the nozzle's own texture is kept";
    // Its own texture's first texel (RGBA8: A and R, then G and B 32 bytes on) is still its own.
    const std::uint8_t* own = model.mTextures->image(0);
    EXPECT_EQ(own[1], fx::kNozzleOwnColor[0]);
    EXPECT_EQ(own[32], fx::kNozzleOwnColor[1]);
    const std::uint8_t* worn = model.mTextures->image(1);
    EXPECT_EQ(worn[1], fx::kBackpackSkinColor[0]);
    EXPECT_EQ(worn[32], fx::kBackpackSkinColor[1]);
    EXPECT_EQ(worn[33], fx::kBackpackSkinColor[2]);

    const std::string file = std::string("/ruvio/watergun2/") + folders[kind] + "/" + folders[kind] + ".bmd";
    Z3DModelInstance* again = ruvio::loadPart(file.c_str());
    ASSERT_NE(again, nullptr) << file << " no longer loads";
    const std::uint8_t* placeholder = again->mModel->mTextures->image(1);
    EXPECT_EQ(placeholder[1], fx::kNozzleDummyColor[0]);
    EXPECT_EQ(placeholder[32], fx::kNozzleDummyColor[1]);
    ruvio::releasePart(again);
  }
}

}  // namespace
