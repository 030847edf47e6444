// The player's body beyond its pose, over the synthetic hero archive and a stage scene archive:
// the dirt's alpha, the stage's goop texture in place of the skin's dummy, the locked body lists
// with the eyes left open and the live colour hung on every shape, the cap's dirt, and the
// doubles in the mirror scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "Player/Ruvio.h"
#include "Player/RuvioHeadGear.h"
#include "Player/RuvioModel.h"
#include "Strategic/screenfx/Mirror.h"
#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacket.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DTexture.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/game_disc/hero_archive.h"

namespace {

KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;
using ruvio::TRuvioModelSet;

// "鏡シーン", the group the mirror camera draws.
constexpr char kMirrorScene[] = "\x8b\xbe\x83\x56\x81\x5b\x83\x93";
constexpr char kBodyMirror[] = "\x83\x8B\x83\x94\x83\x42\x83\x49" "in\x8B\xBE";
constexpr char kHandMirror[] = "\x83\x8B\x83\x94\x83\x42\x83\x49\x8E\xE8" "in\x8B\xBE";
constexpr char kCapMirror[] = "\x83\x8B\x83\x94\x83\x42\x83\x49\x96\x58\x8E\x71" "in\x8B\xBE";
constexpr char kGunMirror[] = "\x90\x85\x93\x53\x96\x43" "in\x8B\xBE";

// The stage's scene archive holding only the goop texture (as given).
std::vector<std::uint8_t> goop_scene(const std::vector<std::uint8_t>& texture) {
  fx::ArchiveBuilder b("scene");
  const size_t map = b.addDirectory(0, "map");
  const size_t pollution = b.addDirectory(map, "pollution");
  b.addFile(pollution, "h_ruv_rak.bti", texture);  // archive names are stored in lower case
  return b.build().bytes;
}

// A stage root with its mirror scene, the factory's root while it lives.
struct StageRoot {
  StageRoot() {
    mOld = TNameRefFactory::instance();
    TNameRefFactory::setInstance(&factory);
    root.append(&mirror);
    factory.mRoot = &root;
  }
  ~StageRoot() { TNameRefFactory::setInstance(mOld); }
  TNameRefFactory factory;
  TViewObjPtrListT root{"stage"};
  TViewObjPtrListT mirror{kMirrorScene};
  TNameRefFactory* mOld;
};

// The player made over the hero archive (and, when given, the stage's scene archive), its scene
// loaded: initial values, then the after-load step.
// `sharedHero`: the hero archive is one already mounted (it stays from stage to stage), else its own.
struct LookPlayer {
  std::unique_ptr<StageRoot> stage = std::make_unique<StageRoot>();
  std::unique_ptr<Mounted> hero;
  std::unique_ptr<Mounted> scene;
  TRuvio player;
  std::string log;
  explicit LookPlayer(const std::vector<std::uint8_t>* goopTexture, bool sharedHero = false) {
    if (!sharedHero) hero = std::make_unique<Mounted>(fx::hero_archive(fx::hero_files()));
    if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
    if (goopTexture != nullptr) scene = std::make_unique<Mounted>(goop_scene(*goopTexture));
    ::testing::internal::CaptureStdout();
    player.initValues();
    player.afterLoad();
    log = ::testing::internal::GetCapturedStdout();
  }
  TRuvioModelSet& set() { return *player.mModelSet; }
};

class PlayerLookTest : public z3dtest::Z3DTest {};

// The first texel of an RGBA8 image: alpha and red in the first 4x4 block, green and blue 32
// bytes on.
std::array<int, 4> firstTexel(const Z3DModelInstance* model, std::uint32_t texture) {
  const std::uint8_t* p = model->mModel->mTextures->image(texture);
  if (p == nullptr) return {-1, -1, -1, -1};
  return {p[1], p[32], p[33], p[0]};
}
std::array<int, 4> rgba(const std::uint8_t* c) { return {c[0], c[1], c[2], c[3]}; }

std::uint8_t colourAlpha(const Z3DModelInstance* model, std::uint32_t m) {
  return model->mModel->mMaterials[m]->mChannelBlock->getMatColor(0)->a;
}

TEST(PlayerLook, TheDirtsAlphaIsTruncatedWithinAByte) {
  const struct {
    float dirt;
    int alpha;
  } cases[] = {{0.0f, 0},     {0.99f, 0},   {1.0f, 1},     {153.7f, 153}, {200.0f, 200},
               {254.99f, 254}, {255.0f, 255}, {300.0f, 255}, {-3.0f, 0},   {std::nanf(""), 0}};
  for (const auto& c : cases) EXPECT_EQ(ruvio::dirtAlpha(c.dirt), c.alpha) << c.dirt;
}

// With the stage's goop texture the body, the four hands of sets 2 and 3 and both caps draw it in
// place of their dummy; the right hand of set 4 keeps the dummy. Without it every dummy stays.
TEST_F(PlayerLookTest, TheStagesGoopTextureTakesTheDummysPlace) {
  const std::vector<std::uint8_t> texture = fx::hero_goop_texture();
  for (const bool withTexture : {true, false}) {
    SCOPED_TRACE(withTexture ? "with the goop texture" : "without");
    LookPlayer h(withTexture ? &texture : nullptr);
    ASSERT_NE(h.player.mModelSet, nullptr);
    TRuvioModelSet& s = h.set();
    ASSERT_NE(s.mBody, nullptr) << h.log;
    ASSERT_NE(h.player.mHeadGear, nullptr);
    EXPECT_EQ(s.mGraffiti != nullptr, withTexture);
    EXPECT_EQ(s.mGapCount, 0u) << s.mGaps[0];
    const auto goop = withTexture ? rgba(fx::kHeroGoopColor) : rgba(fx::kHeroGoopDummyColor);
    EXPECT_EQ(firstTexel(s.mBody.get(), 1), goop);
    EXPECT_EQ(firstTexel(s.mBody.get(), 0), rgba(fx::kHeroBodyColor)) << "the skin itself is the body's own";
    for (const std::uint8_t hand : {ruvio::kHand2R, ruvio::kHand2L, ruvio::kHand3R, ruvio::kHand3L})
      EXPECT_EQ(firstTexel(s.mHands[hand].get(), 1), goop) << "hand " << int(hand);
    EXPECT_EQ(firstTexel(s.mHands[ruvio::kHand4R].get(), 1), rgba(fx::kHeroGoopDummyColor));
    TRuvioHeadGear& gear = *h.player.mHeadGear;
    EXPECT_EQ(firstTexel(gear.mCap1.get(), 1), goop);
    EXPECT_EQ(firstTexel(gear.mCap3.get(), 1), goop);
    // The caps are locked only when they took the stage's texture.
    EXPECT_EQ(gear.mCap1->mMaterialPackets[0].mFlags & 1u, withTexture ? 1u : 0u);
    EXPECT_EQ(gear.mCap3->mMaterialPackets[0].mFlags & 1u, withTexture ? 1u : 0u);
  }
}

// The hero archive stays mounted while stages come and go: a stage's goop texture is drawn by that
// stage's player only. The next stage, without one, finds the hero files' dummies as they were
// (not pointing into the scene archive that went with the stage before).
TEST_F(PlayerLookTest, TheGoopTextureLeavesTheResidentHeroFilesAsTheyAre) {
  const std::vector<std::uint8_t> texture = fx::hero_goop_texture();
  const Mounted hero(fx::hero_archive(fx::hero_files()));
  {
    LookPlayer first(&texture, true);
    ASSERT_NE(first.set().mBody, nullptr) << first.log;
    ASSERT_EQ(firstTexel(first.set().mBody.get(), 1), rgba(fx::kHeroGoopColor));
  }
  LookPlayer next(nullptr, true);
  TRuvioModelSet& s = next.set();
  ASSERT_NE(s.mBody, nullptr) << next.log;
  const auto dummy = rgba(fx::kHeroGoopDummyColor);
  EXPECT_EQ(firstTexel(s.mBody.get(), 1), dummy);
  for (const std::uint8_t hand : {ruvio::kHand2R, ruvio::kHand2L, ruvio::kHand3R, ruvio::kHand3L}) {
    ASSERT_NE(s.mHands[hand], nullptr) << "hand " << int(hand) << next.log;
    EXPECT_EQ(firstTexel(s.mHands[hand].get(), 1), dummy) << "hand " << int(hand);
  }
  ASSERT_NE(next.player.mHeadGear, nullptr);
  EXPECT_EQ(firstTexel(next.player.mHeadGear->mCap1.get(), 1), dummy);
  EXPECT_EQ(firstTexel(next.player.mHeadGear->mCap3.get(), 1), dummy);
}

// A goop texture whose image runs past its file is refused and logged with the file; the dummy stays.
TEST_F(PlayerLookTest, AGoopTextureCutShortIsRefused) {
  std::vector<std::uint8_t> cut = fx::hero_goop_texture();
  cut.resize(40);
  LookPlayer h(&cut);
  ASSERT_NE(h.set().mBody, nullptr);
  EXPECT_EQ(h.set().mGraffiti, nullptr);
  EXPECT_TRUE(h.set().hasGap("/scene/map/pollution/H_ruv_rak.bti: not a sound texture image")) << h.log;
  EXPECT_EQ(firstTexel(h.set().mBody.get(), 1), rgba(fx::kHeroGoopDummyColor));
}

// After the scene loaded: the body's own hands shown, its seven material lists recorded and locked
// but the eyes' (materials 2 and 3), and every shape's draw record reading its material's colour
// 0 and fog where they live. The dirt 153.7 then reaches the alpha of every body material, the
// hands of sets 2 and 3 and the cap worn (153), not the right hand of set 4 or the cap put away.
TEST_F(PlayerLookTest, TheLockedBodyKeepsItsEyesOpenAndItsDirtLive) {
  const std::vector<std::uint8_t> texture = fx::hero_goop_texture();
  LookPlayer h(&texture);
  TRuvioModelSet& s = h.set();
  ASSERT_NE(s.mBody, nullptr) << h.log;
  Z3DModelInstance& body = *s.mBody;
  const Z3DModelResource& data = *s.mBodyData;
  ASSERT_EQ(data.mMaterialCount, 7);
  for (std::uint32_t m = 0; m < data.mMaterialCount; ++m) {
    EXPECT_EQ(body.mMaterialPackets[m].mFlags & 1u, m == 2 || m == 3 ? 0u : 1u) << "material " << m;
    const Z3DMaterial& material = *data.mMaterials[m];
    const Z3DShapePacket& packet = body.mShapePackets[material.mShape->mIndex];
    ASSERT_NE(packet.mCallback, nullptr) << "material " << m;
    ASSERT_NE(packet.mWord, 0u);
    // The record's first word is the live colour's address.
    const auto* live = *reinterpret_cast<const GXColor* const*>(packet.mWord);
    EXPECT_EQ(live, material.mChannelBlock->getMatColor(0)) << "material " << m;
  }
  for (const std::uint16_t shape : ruvio::kBodyHandShapes) EXPECT_FALSE(data.mShapes[shape]->hidden());
  for (const auto& hand : s.mHands) EXPECT_TRUE(hand->mModel->mShapes[0]->hidden());

  h.player.mDirtiness = 153.7f;
  h.player.applyDirtiness();
  ASSERT_NE(h.player.mHeadGear, nullptr);
  TRuvioHeadGear& gear = *h.player.mHeadGear;
  gear.perform(0x2);
  for (std::uint32_t m = 0; m < data.mMaterialCount; ++m) EXPECT_EQ(colourAlpha(&body, m), 153) << "material " << m;
  for (const std::uint8_t hand : {ruvio::kHand2R, ruvio::kHand2L, ruvio::kHand3R, ruvio::kHand3L})
    EXPECT_EQ(colourAlpha(s.mHands[hand].get(), 0), 153) << "hand " << int(hand);
  EXPECT_EQ(colourAlpha(s.mHands[ruvio::kHand4R].get(), 0), 255);
  ASSERT_EQ(gear.mCurrentCap, gear.mCap1.get());
  EXPECT_EQ(colourAlpha(gear.mCap1.get(), 0), 153);
  EXPECT_EQ(colourAlpha(gear.mCap3.get(), 0), 255);
  // Knocked off, the other cap takes the dirt.
  gear.mFlags &= static_cast<std::uint16_t>(~TRuvioHeadGear::kCapWorn);
  h.player.mDirtiness = 20.0f;
  gear.perform(0x2);
  EXPECT_EQ(colourAlpha(gear.mCap3.get(), 0), 20);
  EXPECT_EQ(colourAlpha(gear.mCap1.get(), 0), 153);
}

// The doubles: the body, the hands of sets 2 and 3 (right 2, left 2, right 3, left 3) and both
// caps by the player's position, and the water gun's body; made once, none while suppressed.
TEST_F(PlayerLookTest, TheDoublesJoinTheMirrorSceneOnce) {
  LookPlayer h(nullptr);
  TRuvioModelSet& s = h.set();
  ASSERT_NE(s.mBody, nullptr) << h.log;
  TViewObjPtrListT& mirror = h.stage->mirror;
  struct Expected {
    const char* name;
    Z3DModelInstance* source;
  };
  TRuvioHeadGear& gear = *h.player.mHeadGear;
  const Expected expected[] = {
      {kGunMirror, h.player.mWaterGun.mBody},       {kCapMirror, gear.mCap1.get()},
      {kCapMirror, gear.mCap3.get()},              {kBodyMirror, s.mBody.get()},
      {kHandMirror, s.mHands[ruvio::kHand2R].get()}, {kHandMirror, s.mHands[ruvio::kHand2L].get()},
      {kHandMirror, s.mHands[ruvio::kHand3R].get()}, {kHandMirror, s.mHands[ruvio::kHand3L].get()},
  };
  ASSERT_EQ(mirror.mChildren.size(), std::size(expected));
  std::size_t i = 0;
  for (auto* n = mirror.mChildren.begin(); n != mirror.mChildren.end(); n = n->mNext, ++i) {
    const auto* d = dynamic_cast<const TMirrorModel*>(static_cast<TNameRef*>(n->mValue));
    ASSERT_NE(d, nullptr) << i;
    EXPECT_STREQ(d->mName, expected[i].name) << i;
    EXPECT_EQ(d->mSource, expected[i].source) << i;
    ASSERT_NE(d->mCopy, nullptr) << i;
    EXPECT_EQ(d->mCopy->mModel, expected[i].source->mModel) << i;
    EXPECT_EQ(d->mFlags, TMirrorModel::kByPlayer) << i;
  }
  h.player.createMirrorModels();
  EXPECT_EQ(mirror.mChildren.size(), std::size(expected)) << "made once";

  // A player whose initial values are not set yet makes none.
  TRuvio fresh;
  EXPECT_EQ(fresh.mMirrorSuppress, 6);
  fresh.createMirrorModels();
  EXPECT_EQ(mirror.mChildren.size(), std::size(expected));
}

}  // namespace
