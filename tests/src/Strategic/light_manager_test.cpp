// The light manager over a synthetic scene: which sets a light pass reaches, the pairs and buffers
// of used sets only, the draw-buffer bracket, and the point light.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Strategic/gxstate/LightManager.h"
#include "Z3D/Z3DSys.h"
#include "Zscene/ZSGCamera.h"
#include "Zscene/ZSGDrawBuf.h"
#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGPort.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/state.h"
#include "tests/nimbus/gx/gx_test_support.h"

namespace {

// Packet buffers stand in as distinct addresses; drawing one records it.
char gBufferStorage[64];
// The counter wraps at 64 so the address stays inside gBufferStorage, and it runs on from test to
// test. Two buffers can only share an address when 64 or more calls lie between them.
int gNextBuffer = 0;
std::vector<const void*> gDrawn;
// The result is an identity to compare, not an object: these tests never read through it, and the
// requested size is ignored.
Z3DPacketBuffer* fakeBuffer(std::uint32_t) { return reinterpret_cast<Z3DPacketBuffer*>(&gBufferStorage[gNextBuffer++ % 64]); }
// Draws are appended in call order, so comparing gDrawn also checks the order of sets and pairs.
void recordDraw(Z3DPacketBuffer* b) { gDrawn.push_back(b); }

class LightManagerTest : public gxtest::GxFixture {
 protected:
  void SetUp() override {
    GxFixture::SetUp();
    // GX start-up writes state of its own; it is flushed and taken here so that a test starts with
    // nothing pending.
    GXStartup(nullptr, 0);
    GXFlushAndWait();
    gxtest::take_written();
    // The library is global. It is saved whole before two of its hooks are replaced, and TearDown
    // puts it back.
    savedLibrary = ZSGModels();
    ZSGModels().newPacketBuffer = fakeBuffer;
    ZSGModels().drawPacketBuffer = recordDraw;
    gDrawn.clear();
    // Light entries: 0 "sun-a", 1 the objects' sun, 2 the player's sun; ambients 0 "amb-x",
    // 1 the objects' first ambient, 2 "amb-y"; the player's ambient is missing.
    lights.mName = "Light Group";
    lights.mKey = TNameRef::hashName(lights.mName);
    lights.resize(3);
    // Kind 0's sun sits at entry 2, so a light base taken from the set number instead of the name
    // lookup would fail the player set's check.
    const char* lightNames[3] = {"sun-a", TLightSet::kKinds[1].sunLight, TLightSet::kKinds[0].sunLight};
    for (int k = 0; k < 3; ++k) {
      lights.mLights[k].mName = lightNames[k];
      lights.mLights[k].mPosition = Vec{10.0f * k, 0, 0};
      // Red equals the entry number, so a colour read back tells which entry it came from.
      GXSetupLightColor(&lights.mLights[k].mLightObj, GXColor{static_cast<std::uint8_t>(k), 0, 0, 200});
    }
    ambients.mName = "Ambient Group";
    ambients.mKey = TNameRef::hashName(ambients.mName);
    ambients.resize(3);
    const char* ambientNames[3] = {"amb-x", TLightSet::kKinds[1].firstAmbient, "amb-y"};
    for (int k = 0; k < 3; ++k) ambients.mColors[k].mName = ambientNames[k];
    root.append(&lights);
    root.append(&ambients);
    // Scene lookups go through the global factory instance, so the tree must be installed before a
    // test calls setupSets or afterLoad.
    factory.mRoot = &root;
    TNameRefFactory::setInstance(&factory);
    // An identity view: positions load unchanged unless a test adds a translation.
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) context.view[r][c] = r == c ? 1.0f : 0.0f;
    }
  }
  void TearDown() override {
    // The factory and its tree are members of the fixture, so the global pointer is cleared before
    // the arrays are deleted and the members end.
    TNameRefFactory::setInstance(nullptr);
    ZSGModels() = savedLibrary;
    delete[] lights.mLights;
    delete[] ambients.mColors;
    GxFixture::TearDown();
  }
  // The opaque buffers of a set's pairs.
  static std::vector<const void*> opaqueOf(const TLightSet& s) {
    // Valid only for a set that was marked used before setupSets; an unused set has no pairs to
    // read.
    return {s.mPairs[0]->mOpaque->mBuffer, s.mPairs[1]->mOpaque->mBuffer};
  }

  ZSGModelLibrary savedLibrary{};
  TLightAry lights;
  TAmbAry ambients;
  TNameRefPtrListT root;
  TNameRefFactory factory;
  TGfxContext context;
};

TEST_F(LightManagerTest, LightPassFlagsChooseTheSets) {
  TLightManager manager("lights");
  EXPECT_EQ(gLightManager, &manager);
  // setupSets builds pairs for used sets only, so the mark has to come first.
  for (TLightSet* s : manager.mSets) s->mUsed = 1;
  manager.setupSets();
  const auto set = [&](int i) { return opaqueOf(*manager.mSets[i]); };
  const auto join = [](std::vector<const void*> a, const std::vector<const void*>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::vector<const void*> drawn;
  };
  const Case cases[] = {
      {"plain light pass: player and object sets", kZSGPassLight | kLightPassOpaque, join(set(0), set(1))},
      {"map objects only", kZSGPassLight | kLightPassOpaque | kLightPassMapObjects, set(2)},
      {"indirect models only", kZSGPassLight | kLightPassOpaque | kLightPassIndirect, set(3)},
      {"indirect wins over map objects",
       kZSGPassLight | kLightPassOpaque | kLightPassIndirect | kLightPassMapObjects, set(3)},
      {"no opaque bit: lights only", kZSGPassLight, {}},
  };
  for (const Case& c : cases) {
    // recordDraw only appends, so without this a case would also see the draws of the one before.
    gDrawn.clear();
    manager.perform(c.flags, context);
    EXPECT_EQ(gDrawn, c.drawn) << c.name;
  }
  // An unused set never performs.
  manager.mSets[2]->mUsed = 0;
  gDrawn.clear();
  // The same flags drew set 2 in the table above and its pairs still exist, so the empty result
  // shows that mUsed is read at each perform, not just at set-up.
  manager.perform(kZSGPassLight | kLightPassOpaque | kLightPassMapObjects, context);
  EXPECT_TRUE(gDrawn.empty());
  gLightManager = nullptr;
}

TEST_F(LightManagerTest, UsedSetsGetPairsNamedAndLitFromTheScene) {
  TLightManager manager("lights");
  // Marked in the order 1, 2, 0 on purpose for the check below, which expects the buffers in the
  // order 0, 1, 2.
  manager.mSets[1]->mUsed = 1;
  manager.mSets[2]->mUsed = 1;
  manager.mSets[0]->mUsed = 1;
  manager.setupSets();
  EXPECT_EQ(manager.mSets[3]->mPairs, nullptr) << "an unused set has no pairs";

  // Object set: pairs named after ambient entries 1 and 2, sun at light 1.
  const TLightSet& objects = *manager.mSets[1];
  EXPECT_EQ(std::string(objects.mPairs[0]->mOpaqueName), std::string(TLightSet::kKinds[1].firstAmbient) + "opa");
  // Pair p takes the name of ambient entry base + p: base 1 and pair 1 give entry 2, "amb-y", plus
  // the suffix "xlu".
  EXPECT_STREQ(objects.mPairs[1]->mTranslucentName, "amb-yxlu");
  EXPECT_EQ(objects.mPairs[1]->mOpaque->mBucketCount, 256u);
  EXPECT_EQ(objects.mPairs[0]->mOpaque->mDrawMode, TDrawBufObj::kOpaque);
  EXPECT_EQ(objects.mPairs[0]->mTranslucent->mDrawMode, TDrawBufObj::kTranslucent);
  EXPECT_EQ(objects.mPairs[1]->mLight->mLightBase, 1);
  // Both bases belong to the set, not the pair: pair 1 is named after entry 2 but its light still
  // has base 1.
  EXPECT_EQ(objects.mPairs[1]->mLight->mAmbientBase, 1);
  EXPECT_EQ(objects.mPairs[1]->mLight->getLightColor(0).r, 1) << "copies follow the new base";
  // Map-object set: its own pair names.
  EXPECT_EQ(std::string(manager.mSets[2]->mPairs[1]->mOpaqueName),
            std::string(TLightSet::kKinds[2].pairNames[1]) + "opa");
  // Player set: its ambient is missing, so base -1; pair names empty; lights still read safely.
  const TLightSet& player = *manager.mSets[0];
  // Set 0 needs the player's own light type, which applies an alpha multiplier when colours are
  // read.
  EXPECT_NE(dynamic_cast<TLightRuvio*>(player.mPairs[0]->mLight), nullptr);
  EXPECT_EQ(player.mPairs[0]->mLight->mAmbientBase, -1);
  EXPECT_EQ(player.mPairs[0]->mLight->mLightBase, 2);
  EXPECT_STREQ(player.mPairs[0]->mOpaqueName, "opa");
  EXPECT_EQ(player.mPairs[0]->mOpaque->mBucketCount, 128u);
  const GXColor copy = player.mPairs[0]->mLight->mAmbientCopies[0];
  // The components are unsigned bytes added as int, so the sum is 0 only when all four are 0.
  EXPECT_EQ(copy.r + copy.g + copy.b + copy.a, 0) << "the copy of entry -1 is black";

  // Buffers of used sets in set order, each pair opaque then translucent.
  TViewObjPtrListT group;
  manager.addDrawBuffers(&group);
  std::vector<const TNameRef*> added;
  for (auto n = group.mChildren.begin(); n != group.mChildren.end(); n = n->mNext) {
    // Both lists hold base-class pointers, so equal entries mean the same draw-buffer object.
    added.push_back(static_cast<const TNameRef*>(n->mValue));
  }
  std::vector<const TNameRef*> want;
  // Three used sets with two pairs of two buffers give 12 entries; set 3 is unused and must add
  // none.
  for (int s : {0, 1, 2}) {
    for (int p = 0; p < 2; ++p) {
      want.push_back(manager.mSets[s]->mPairs[p]->mOpaque);
      want.push_back(manager.mSets[s]->mPairs[p]->mTranslucent);
    }
  }
  EXPECT_EQ(added, want);
  gLightManager = nullptr;
}

TEST_F(LightManagerTest, LightDrawBracketUsesPairZeroBeyondThePairs) {
  TLightManager manager("lights");
  TLightSet& set = *manager.mSets[1];
  set.mUsed = 1;
  manager.setupSets();
  Z3DPacketBuffer* const opaque = gZ3DSys.mOpaqueBuffer;
  Z3DPacketBuffer* const translucent = gZ3DSys.mTranslucentBuffer;
  Z3DPacketBuffer* outerOpaque = reinterpret_cast<Z3DPacketBuffer*>(&gBufferStorage[60]);
  Z3DPacketBuffer* outerTranslucent = reinterpret_cast<Z3DPacketBuffer*>(&gBufferStorage[61]);
  // Distinct non-null outer buffers show that the end of the bracket restores what was there,
  // rather than clearing it.
  gZ3DSys.mOpaqueBuffer = outerOpaque;
  gZ3DSys.mTranslucentBuffer = outerTranslucent;
  for (const std::int32_t type : {1, 2}) {
    // The set has pairs 0 and 1, so type 2 is the first one out of range and falls back to pair 0.
    const int pair = type == 1 ? 1 : 0;
    set.beginLightDraw(type);
    EXPECT_EQ(gZ3DSys.mOpaqueBuffer, set.mPairs[pair]->mOpaque->mBuffer) << "light type " << type;
    EXPECT_EQ(gZ3DSys.mTranslucentBuffer, set.mPairs[pair]->mTranslucent->mBuffer);
    set.endLightDraw();
    EXPECT_EQ(gZ3DSys.mOpaqueBuffer, outerOpaque);
    EXPECT_EQ(gZ3DSys.mTranslucentBuffer, outerTranslucent);
  }
  gZ3DSys.mOpaqueBuffer = opaque;
  gZ3DSys.mTranslucentBuffer = translucent;
  gLightManager = nullptr;
}

TEST_F(LightManagerTest, PointLightLoadsIntoLightOneOnlyWhenOn) {
  TLightManager manager("lights");
  // This sets the point position from the scene, so it must run before the test assigns its own.
  manager.afterLoad();
  EXPECT_EQ(manager.mPointPosition.x, 0.0f) << "entry 0's position";
  manager.mPointPosition = Vec{1, 2, 3};
  manager.mPointColor = GXColor{10, 20, 30, 200};
  manager.mPointAlphaScale = 0.5f;
  // The view now adds 5 to y, so the point at y = 2 has to arrive in GX at 7.
  context.view[1][3] = 5.0f;
  TLightCommon light;
  light.afterLoad();

  light.setLight(context, 0);
  GXFlushAndWait();
  EXPECT_EQ(nimbus::gx::decoded_state().lights[1].position[1], 0.0f) << "off: light 1 untouched";

  manager.mPointOn = 1;
  // The light is not handed the manager; it reaches the point light through gLightManager, which
  // the constructor set.
  light.setLight(context, 0);
  GXFlushAndWait();
  const auto& p = nimbus::gx::decoded_state().lights[1];
  EXPECT_FLOAT_EQ(p.position[1], 7.0f);
  // Alpha is 200 x 0.5 = 100, and the decoded state holds it as a fraction of 255.
  EXPECT_FLOAT_EQ(p.color[3], 100 / 255.0f);
  EXPECT_EQ(p.angleAtt[0], 1.0f);
  EXPECT_EQ(p.angleAtt[1], 0.0f);
  // Distance 1000, brightness 0.5, steep: k = (1, 0, (1 - 0.5) / (0.5 x 1000^2)).
  EXPECT_EQ(p.distAtt[0], 1.0f);
  EXPECT_EQ(p.distAtt[1], 0.0f);
  EXPECT_FLOAT_EQ(p.distAtt[2], 1e-6f);

  manager.mPointEnabled = 0;
  // A load would now give 50 + 5 = 55, so a y still at 7 proves that nothing was loaded although
  // mPointOn is still 1.
  manager.mPointPosition.y = 50.0f;
  light.setLight(context, 0);
  GXFlushAndWait();
  EXPECT_FLOAT_EQ(nimbus::gx::decoded_state().lights[1].position[1], 7.0f) << "second switch off";
  // The manager is a local of the test, so the global pointer must not outlive it.
  gLightManager = nullptr;
}

}  // namespace
