// Mirror doubles over a synthetic archive: the actor double follows its actor's base or joint
// matrix and skips dead, hidden and clipped actors; the model double decides its visibility from
// the active mirror, the mirror volumes and the mirror's plane, and copies the source's matrices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Camera/CubeVolume.h"
#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/screenfx/Mirror.h"
#include "Strategic/screenfx/ScreenFX.h"
#include "Strategic/screenfx/Silhouette.h"
#include "Strategic/shadow/BindShadow.h"
#include "Strategic/shadow/Markers.h"
#include "System/SceneNames.h"
#include "System/SmallObjects.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacket.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DSys.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGDrawBuf.h"
#include "tests/src/Strategic/screenfx/screenfx_scene.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;
using Bytes = std::vector<std::uint8_t>;

// Runs before main. The left side of || skips the init call when a sine table already exists, so
// the constant is true if the table was there or could be made.
const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

// "/scene/chain/default.bmd": three joints one unit apart along y, with envelopes between them.
struct Archive {
  // Both buffers get one bucket, which is why the tests look only at mBuckets[0]. The 3D library's
  // current buffers then point at members of this object, so it must outlive every entry pass a
  // test runs.
  Archive() {
    kvr::fixtures::ArchiveBuilder b("scene");
    const size_t dir = b.addDirectory(0, "chain");
    b.addFile(dir, "default.bmd", fx::model_file(fx::skinned_chain(3)));
    mMounted = std::make_unique<Mounted>(b);
    ok = mMounted->ok();
    opaque.setup(1);
    translucent.setup(1);
    gZ3DSys.mOpaqueBuffer = &opaque;
    gZ3DSys.mTranslucentBuffer = &translucent;
  }
  // The library's pointers are cleared before the buffers are released, so nothing can record into
  // a released buffer. The mounted archive goes last.
  ~Archive() {
    gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = nullptr;
    opaque.release();
    translucent.release();
    mMounted.reset();
  }
  // A constructor cannot use ASSERT, so the mount result is kept here and each test asserts it
  // before loading a model.
  bool ok = false;
  Z3DPacketBuffer opaque, translucent;

private:
  std::unique_ptr<Mounted> mMounted;
};

struct Actor {
  // Builds an actor that loads its model through its manager. mFolder names the directory inside
  // the mounted archive, so an Archive must be alive first.
  Actor() : manager("chains") {
    std::strcpy(chara.mFolder, "/scene/chain");
    manager.mCharacter = &chara;
    // The trailing () sets both slots to null, and mCapacity must state the same number of slots
    // as the array has.
    manager.mActors = new TLiveActor*[2]();
    manager.mCapacity = 2;
    actor = std::make_unique<TLiveActor>("chain 1");
    actor->mLiveFlag |= TLiveActor::LIVE_NO_GROUND_CHECK;
    actor->init(&manager);
  }
  ~Actor() {
    // The actor has to go before the model data its model was built from. Left to the member
    // destructors it would go only after this body, and so after releaseModelData.
    actor.reset();
    manager.releaseModelData();
  }
  TSmplChara chara;
  LiveManager manager;
  std::unique_ptr<TLiveActor> actor;
};

// Compares all twelve floats exactly. A followed or copied matrix is carried over, not recomputed,
// so no tolerance is needed.
bool sameMatrix(const float (*a)[4], const float (*b)[4]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      if (a[r][c] != b[r][c]) return false;
  return true;
}

constexpr std::uint32_t kPasses = kZSGPassCalc | kZSGPassViewCalc | kZSGPassEntry;

// Each case updates the real actor, builds a new double, marks its copy and performs the double
// once. Whether the mark survives tells whether the double followed.
TEST(MirrorActor, FollowsTheBaseOrAJointAndSkipsDeadHiddenAndClippedActors) {
  Archive archive;
  ASSERT_TRUE(archive.ok);
  Actor a;
  ASSERT_NE(a.actor->mAnmModel, nullptr);
  TModelDataList* list = a.manager.getModelDataList();
  ASSERT_NE(list, nullptr);
  const Z3DModelInstance* real = a.actor->getModel();
  ASSERT_EQ(real->mModel->mJointCount, 3);

  struct Case {
    const char* name;
    std::int32_t joint;
    std::uint32_t liveFlags;
    bool follows;
  } cases[] = {
      {"base matrix", -1, 0, true},
      {"joint 2", 2, 0, true},
      {"joint 1", 1, 0, true},
      {"a joint the model lacks", 3, 0, false},
      {"a negative joint other than -1", -2, 0, false},
      {"dead", 1, TLiveActor::LIVE_DEAD, false},
      {"hidden", 1, TLiveActor::LIVE_HIDDEN, false},
      {"clipped", 1, TLiveActor::LIVE_CLIPPED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the previous case, so the real actor is updated alive and visible every time. The
    // case's own flag is set only after that update, which leaves the double's decision as the one
    // thing under test.
    a.actor->mLiveFlag &= ~static_cast<std::uint32_t>(TLiveActor::LIVE_DEAD | TLiveActor::LIVE_HIDDEN |
                                                     TLiveActor::LIVE_CLIPPED);
    a.actor->mPosition = {10.0f, 20.0f, 30.0f};
    TGfxContext context{};
    a.actor->perform(kPasses, context);
    // Here the double gets an entry of the manager's model list and makes its own model from it,
    // so the test has to free that model at the end of the case.
    TMirrorActor double_(a.actor.get(), c.joint, list->getAt(0), 0, "double");
    ASSERT_NE(double_.mModel, nullptr);
    ASSERT_NE(double_.mModel->mModel, nullptr);
    EXPECT_EQ(double_.mModel->mData, a.manager.getAnmModelData()) << "the actor's animation data";
    Z3DModelInstance* copy = double_.mModel->mModel;
    // A mark the copy keeps unless the double is updated.
    copy->mBaseMatrix[0][3] = -777.0f;
    a.actor->mLiveFlag |= c.liveFlags;
    double_.perform(kPasses, context);
    // The inner condition only keeps the index in range: joints 3 and -2 read matrix 0, which is
    // then never compared because those cases do not follow.
    const float(*expected)[4] = c.joint == -1 ? real->mBaseMatrix : real->mJointMatrices[c.joint >= 0 && c.joint < 3 ? c.joint : 0];
    if (c.follows) {
      EXPECT_TRUE(sameMatrix(copy->mBaseMatrix, expected));
      // Posed from the followed matrix: its joint 1 sits one unit up from it.
      EXPECT_FLOAT_EQ(copy->mJointMatrices[1][1][3], expected[1][3] + 1.0f);
    } else {
      EXPECT_EQ(copy->mBaseMatrix[0][3], -777.0f);
    }
    if (c.liveFlags == 0 && c.follows) {
      // Compared by address, not by value: the double hands out the real model's own matrix, so a
      // caller sees later movement of the actor.
      EXPECT_EQ(double_.getFollowMtx(), expected);
    }
    double_.mModel->mModel = nullptr;  // the stage heap takes these in the game; here the test does
    // The cast relies on the copy being a TSharedDataModel. Its shared data is released first,
    // then the instance and the emptied wrapper are deleted.
    static_cast<TSharedDataModel*>(copy)->releaseShared();
    delete copy;
    delete double_.mModel;
    // The entry pass may have recorded packets of the copy just deleted, so both buffers are
    // emptied before the next case uses them.
    archive.opaque.clear();
    archive.translucent.clear();
  }
  // Joint 1 of the real model lies one unit above the actor at (10, 20, 30).
  EXPECT_FLOAT_EQ(real->mJointMatrices[1][1][3], 21.0f);
}

// The mirror volume set: one box of value 3 around the origin, 1000 units wide, from y 0 up.
struct MirrorWorld {
  // Static because the callbacks below capture nothing and can reach only static data. Two worlds
  // alive at once would therefore share these values.
  static inline std::int32_t current = -1;
  static inline float player[3] = {};
  TCubeVolumeSet set{"mirrors", "none"};
  // This initialiser runs before the constructor body, so it holds the earlier set when the body
  // installs its own.
  TCubeVolumeSet* saved = gCubeSets[kCubeMirror];
  MirrorWorld() {
    set.mCount = 1;
    set.mCubes[0].mSize = {1000.0f, 1000.0f, 1000.0f};
    // The volume's value is a mirror number: the same 3 that mirrorPlane answers for and that the
    // cases make current.
    set.mCubes[0].mValue = 3;
    gCubeSets[kCubeMirror] = &set;
    current = -1;
    gMirrorSources.currentMirror = [] { return current; };
    // Mirror 3 faces +z through the origin.
    gMirrorSources.mirrorPlane = [](std::int32_t mirror, Vec* n, float* d) {
      // With normal (0, 0, 1) and distance 0, the distance to the plane is simply z: a point at z
      // 100 is 100 in front, one at z -51 is 51 behind. For another mirror the outputs stay
      // unwritten.
      if (mirror != 3) return false;
      *n = {0.0f, 0.0f, 1.0f};
      *d = 0.0f;
      return true;
    };
    gMirrorSources.playerPosition = [] { return static_cast<const float*>(player); };
  }
  // Puts back the earlier volume set and empties the callbacks, so later tests do not see this
  // world.
  ~MirrorWorld() {
    gCubeSets[kCubeMirror] = saved;
    gMirrorSources = {};
  }
};

TEST(MirrorModel, VisibilityFollowsTheActiveMirrorItsVolumeAndItsPlane) {
  Archive archive;
  ASSERT_TRUE(archive.ok);
  MirrorWorld world;
  Z3DModelInstance* source = createModel("/scene/chain/default.bmd", 0);
  ASSERT_NE(source, nullptr);
  // Flag 0x4 tests the player's position instead of the source's: the last player case is visible
  // with its source at y 2000, outside the box, because the player stands at (0, 10, 60). The pair
  // at 49 and 51 brackets how far behind the plane still counts. With no active mirror the volume
  // test turns round, and being inside hides the double even with flag 0x20.
  struct Case {
    const char* name;
    std::uint16_t flags;
    std::int32_t current;
    Vec source, player;
    bool visible;
  } cases[] = {
      {"never shown", 0x1, 3, {0, 10, 0}, {}, false},
      {"in mirror 3's volume, in front", 0, 3, {0, 10, 100}, {}, true},
      {"49 behind the plane", 0, 3, {0, 10, -49}, {}, true},
      {"51 behind the plane", 0, 3, {0, 10, -51}, {}, false},
      {"another mirror active", 0, 5, {0, 10, 100}, {}, false},
      {"no mirror, outside every volume", 0, -1, {0, 2000, 0}, {}, false},
      {"no mirror, outside, flag 0x20", 0x20, -1, {0, 2000, 0}, {}, true},
      {"no mirror, outside, flag 0x4 (the player outside)", 0x4, -1, {0, 10, 0}, {0, 2000, 0}, true},
      {"by the player: the player behind the plane", 0x4, 3, {0, 10, 100}, {0, 10, -60}, false},
      {"by the player: the player in front", 0x4, 3, {0, 2000, 0}, {0, 10, 60}, true},
      {"inside the volume while no mirror is active", 0x20, -1, {0, 10, 0}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMirrorModel double_("double");
    double_.init(source, c.flags);
    ASSERT_NE(double_.mCopy, nullptr);
    MirrorWorld::current = c.current;
    MirrorWorld::player[0] = c.player.x, MirrorWorld::player[1] = c.player.y, MirrorWorld::player[2] = c.player.z;
    // Only the translation column is changed; the rest of the base matrix stays as createModel
    // left it.
    source->mBaseMatrix[0][3] = c.source.x, source->mBaseMatrix[1][3] = c.source.y, source->mBaseMatrix[2][3] = c.source.z;
    // The joint matrices come from the base matrix, so they must be recalculated after the move or
    // the copy would be compared with the previous case's pose.
    source->calcJoints();
    // Clears the three joints of the chain, so a height of 0 afterwards proves that nothing was
    // copied.
    std::memset(double_.mCopy->mJointMatrices, 0, sizeof(Mtx) * 3);
    TGfxContext context{};
    double_.perform(kZSGPassCalc, context);
    EXPECT_EQ(double_.mVisible, c.visible ? 1 : 0);
    // Copied only when visible.
    EXPECT_EQ(double_.mCopy->mJointMatrices[2][1][3], c.visible ? source->mJointMatrices[2][1][3] : 0.0f);
    // The last envelope is checked because a copy that stops early would miss it. The count must
    // be above 0, or the index would be -1.
    const std::uint16_t envelopes = source->mModel->mEnvelopeCount;
    if (c.visible && envelopes > 0) {
      EXPECT_TRUE(sameMatrix(double_.mCopy->mEnvelopeMatrices[envelopes - 1], source->mEnvelopeMatrices[envelopes - 1]));
    }
    double_.mCopy->release();
    delete double_.mCopy;
  }
  // Read while the source still exists, and disposed of last because the source and its doubles
  // are built on it.
  Z3DModelResource* resource = source->mModel;
  source->release();
  delete source;
  Z3DDisposeModelResource(resource);
}

// "Always" doubles show or hide their shape packets by the active mirror (or flags 0x4 and 0x20).
TEST(MirrorModel, AlwaysDoublesShowOrHideTheirPackets) {
  Archive archive;
  ASSERT_TRUE(archive.ok);
  MirrorWorld world;
  Z3DModelInstance* source = createModel("/scene/chain/default.bmd", 0);
  ASSERT_NE(source, nullptr);
  // Mirror 0 counts as active and only -1 means none. Flag 0x1 wins over 0x2 even while a mirror
  // is active. The source is never placed, since neither volume nor plane decides here.
  struct Case {
    std::uint16_t flags;
    std::int32_t current;
    bool shown;
  } cases[] = {{0x2, -1, false}, {0x2, 0, true}, {0x2 | 0x20, -1, true}, {0x2 | 0x4, -1, true}, {0x2 | 0x1, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " mirror " << c.current);
    TMirrorModel double_("double");
    double_.init(source, c.flags);
    ASSERT_NE(double_.mCopy, nullptr);
    const std::uint32_t shapes = double_.mCopy->mModel->mShapeCount;
    // Without shapes the packet loops would check nothing and still pass.
    ASSERT_GT(shapes, 0u);
    // Every packet starts in the opposite state to the expected one, so a pass that writes nothing
    // fails the test.
    for (std::uint32_t i = 0; i < shapes; ++i) double_.mCopy->mShapePackets[i].mVisible = c.shown ? 0 : 1;
    MirrorWorld::current = c.current;
    TGfxContext context{};
    double_.perform(kZSGPassCalc, context);
    EXPECT_EQ(double_.mVisible, c.shown ? 1 : 0);
    if ((c.flags & 0x1) == 0) {
      const std::uint32_t materials = double_.mCopy->mModel->mMaterialCount;
      // Stops at the smaller of the two counts, so only packets that have both a shape and a
      // material index are checked.
      for (std::uint32_t i = 0; i < shapes && i < materials; ++i)
        EXPECT_EQ(double_.mCopy->mShapePackets[i].mVisible, c.shown ? 1 : 0) << "packet " << i;
    }
    double_.mCopy->release();
    delete double_.mCopy;
  }
  Z3DModelResource* resource = source->mModel;
  source->release();
  delete source;
  Z3DDisposeModelResource(resource);
}

// A double joins the mirror scene; an "always" double is recorded once into the MirrorAlways
// buffers, and the 3D library's current buffers are given back afterwards.
TEST(MirrorModel, JoinsTheMirrorSceneAndRecordsAlwaysDoublesOnce) {
  Archive archive;
  ASSERT_TRUE(archive.ok);
  MirrorWorld world;
  // One array serves both the scene block and the lookup, because the search takes the name's hash
  // and its text and both must agree.
  const char kMirrorScene[] = "\x8B\xBE\x83V\x81[\x83\x93";
  kvr::fixtures::SceneBlock group("GroupObj", kMirrorScene);
  // The group starts empty, so whatever is in it later was put there by init.
  group.childCount(0);
  kvr::fixtures::SceneBlock opa("DrawBufObj", "DrawBuf MirrorAlways Opa"), xlu("DrawBufObj", "DrawBuf MirrorAlways Xlu");
  opa.u32(0).u32(1);
  xlu.u32(0).u32(1);
  screenfx_test::Scene scene({group, opa, xlu});
  ASSERT_NE(scene.root, nullptr);
  auto find = [&](const char* name) { return scene.root->search(TNameRef::hashName(name), name); };
  // dynamic_cast gives null both for a name that was not found and for an object of another type,
  // so the single assertion below covers both.
  auto* mirrorScene = dynamic_cast<TViewObjPtrListT*>(find(kMirrorScene));
  auto* opaque = dynamic_cast<TDrawBufObj*>(find("DrawBuf MirrorAlways Opa"));
  auto* translucent = dynamic_cast<TDrawBufObj*>(find("DrawBuf MirrorAlways Xlu"));
  ASSERT_TRUE(mirrorScene != nullptr && opaque != nullptr && translucent != nullptr);
  Z3DPacketBuffer always[2];
  always[0].setup(1);
  always[1].setup(1);
  opaque->mBuffer = &always[0];
  translucent->mBuffer = &always[1];

  Z3DModelInstance* source = createModel("/scene/chain/default.bmd", 0);
  ASSERT_NE(source, nullptr);
  TMirrorModel plain("plain"), kept("kept");
  // init reaches the scene through this process-wide instance, so it is set just around the init
  // calls. The tests above run without one and still get their copies.
  TNameRefFactory::setInstance(&scene.factory);
  plain.init(source, 0);
  // Checked before the second double is set up, since that one does fill this buffer.
  EXPECT_EQ(always[0].mBuckets[0], nullptr) << "a plain double records nothing";
  kept.init(source, TMirrorModel::kAlways);
  // Made once: a second init neither joins the scene again nor replaces the recorded copy.
  Z3DModelInstance* const keptCopy = kept.mCopy;
  plain.init(source, 0);
  kept.init(source, TMirrorModel::kAlways);
  EXPECT_EQ(kept.mCopy, keptCopy);
  TNameRefFactory::setInstance(nullptr);
  EXPECT_NE(always[0].mBuckets[0], nullptr) << "recorded into the MirrorAlways opaque buffer";
  EXPECT_EQ(archive.opaque.mBuckets[0], nullptr) << "not into the current buffer";
  EXPECT_EQ(gZ3DSys.mOpaqueBuffer, &archive.opaque);
  EXPECT_EQ(gZ3DSys.mTranslucentBuffer, &archive.translucent);
  std::vector<TNameRef*> children;
  for (auto* n = mirrorScene->mChildren.begin(); n != mirrorScene->mChildren.end(); n = n->mNext)
    children.push_back(static_cast<TNameRef*>(n->mValue));
  // Four init calls leave two children, which shows that the repeated ones added nothing.
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0], &plain);
  EXPECT_EQ(children[1], &kept) << "at the end of the list";
  // The entry pass does not enter an "always" double again.
  MirrorWorld::current = 3;
  TGfxContext context{};
  always[0].clear();
  kept.perform(kZSGPassCalc | kZSGPassEntry, context);
  // The double is shown, so the empty buffer checked next cannot be explained by a hidden double:
  // the entry pass passed it over.
  EXPECT_EQ(kept.mVisible, 1);
  EXPECT_EQ(archive.opaque.mBuckets[0], nullptr);

  // The doubles and the always buffers are locals declared after the scene and die before it. The
  // scene's list and draw buffer objects must let go of them first.
  mirrorScene->mChildren.clear();
  opaque->mBuffer = translucent->mBuffer = nullptr;
  always[0].release();
  always[1].release();
  for (TMirrorModel* m : {&plain, &kept}) {
    m->mCopy->release();
    delete m->mCopy;
  }
  Z3DModelResource* resource = source->mModel;
  source->release();
  delete source;
  Z3DDisposeModelResource(resource);
}

// A double follows a source it does not own. Whichever goes first, nothing reads freed memory (the
// address sanitizer runs this program): a source gone first leaves its double hidden and still;
// a double gone first is forgotten by the sources' owners.
TEST(MirrorDoubles, SourcesDestroyedBeforeOrAfterTheirDoubles) {
  Archive archive;
  ASSERT_TRUE(archive.ok);
  MirrorWorld world;
  MirrorWorld::current = 3;
  TGfxContext context{};
  // Both orders run the same setup. Everything is allocated on the heap or reset by hand, so the
  // test alone picks which side dies first.
  for (const bool sourceFirst : {true, false}) {
    SCOPED_TRACE(sourceFirst ? "source first" : "double first");
    // A model double of a source in front of mirror 3.
    Z3DModelInstance* source = createModel("/scene/chain/default.bmd", 0);
    ASSERT_NE(source, nullptr);
    Z3DModelResource* resource = source->mModel;
    // At (0, 10, 100) the source is inside the volume and in front of mirror 3, so the double
    // starts out visible and its later hiding is a real change.
    source->mBaseMatrix[1][3] = 10.0f;
    source->mBaseMatrix[2][3] = 100.0f;
    source->calcJoints();
    auto* model = new TMirrorModel("double");
    model->init(source, 0);
    ASSERT_NE(model->mCopy, nullptr);
    // Kept apart from the double, so the copy can still be examined and freed once the source is
    // gone.
    Z3DModelInstance* const copy = model->mCopy;
    model->perform(kPasses, context);
    EXPECT_EQ(model->mVisible, 1);

    // An actor double following the actor's base matrix.
    Actor a;
    ASSERT_NE(a.actor->mAnmModel, nullptr);
    auto* actorDouble = new TMirrorActor(a.actor.get(), -1, a.manager.getModelDataList()->getAt(0), 0, "actor double");
    ASSERT_NE(actorDouble->mModel, nullptr);
    Z3DModelInstance* const actorCopy = actorDouble->mModel->mModel;
    actorDouble->perform(kPasses, context);

    if (sourceFirst) {
      source->release();
      delete source;
      a.actor.reset();
      // Both doubles have been told by now: their source pointers are null, and the perform calls
      // below run without a source.
      EXPECT_EQ(model->mSource, nullptr);
      EXPECT_EQ(actorDouble->mActor, nullptr);
      // Zeroed joints and a marked base matrix would be overwritten by any further update, so
      // finding them unchanged proves the doubles stand still.
      std::memset(copy->mJointMatrices, 0, sizeof(Mtx) * 3);
      actorCopy->mBaseMatrix[0][3] = -777.0f;
      model->perform(kPasses, context);
      actorDouble->perform(kPasses, context);
      EXPECT_EQ(model->mVisible, 0) << "a double of a destroyed source is hidden";
      EXPECT_EQ(copy->mJointMatrices[2][1][3], 0.0f) << "and copies nothing";
      EXPECT_EQ(actorCopy->mBaseMatrix[0][3], -777.0f) << "the actor double stays still";
      // Any live instance would do as the argument; the existing copy makes init leave the double
      // as it is.
      model->init(copy, 0);
      EXPECT_EQ(model->mCopy, copy) << "and is not made again";
    }
    actorDouble->mModel->mModel = nullptr;
    static_cast<TSharedDataModel*>(actorCopy)->releaseShared();
    delete actorCopy;
    delete actorDouble->mModel;
    delete actorDouble;
    copy->release();
    // Cleared before the copy is deleted, so the double's destructor finds no pointer to freed
    // memory.
    model->mCopy = nullptr;
    delete copy;
    delete model;
    // The sources die after their doubles here, so any link to a double that was not removed would
    // be followed into freed memory.
    if (!sourceFirst) {
      source->release();
      delete source;
      a.actor.reset();
    }
    Z3DDisposeModelResource(resource);
    archive.opaque.clear();
    archive.translucent.clear();
  }
}

// A stage file cut short at any byte loads what it can; taking the stage down leaves none of its
// screen and marker objects reachable through the process-wide pointers.
TEST(ScreenObjectsScene, CutShortAtEveryByteAndTakenDown) {
  using kvr::fixtures::SceneBlock;
  // Built once as plain bytes, so every shortened stage below is an exact prefix of the same valid
  // file.
  const std::vector<uint8_t> bytes =
      screenfx_test::Scene::group({SceneBlock("ScreenTexture", kNameScreenTexture), SceneBlock("AfterEffect", "after"),
                                   SceneBlock("Silhouette", "silhouette"), SceneBlock("QuestionManager", "marks"),
                                   SceneBlock("BindShadow", "shadows"), SceneBlock("TargetArrow", "arrow")})
          .build();
  auto unreachable = [](const char* when) {
    EXPECT_EQ(gpScreenTexture, nullptr) << when;
    EXPECT_EQ(gpAfterEffect, nullptr) << when;
    EXPECT_EQ(gSilhouette, nullptr) << when;
    EXPECT_EQ(gQuestionManager, nullptr) << when;
    EXPECT_EQ(gShadowManager, nullptr) << when;
    EXPECT_EQ(gTargetArrow, nullptr) << when;
  };
  {
    // The stage is taken down at the end of this block. Seeing pointers set while it lives gives
    // meaning to finding them null afterwards.
    screenfx_test::Scene whole(bytes);
    ASSERT_NE(whole.root, nullptr);
    EXPECT_NE(gpAfterEffect, nullptr);
    EXPECT_NE(gQuestionManager, nullptr);
    EXPECT_NE(gShadowManager, nullptr);
    EXPECT_NE(gTargetArrow, nullptr);
  }
  unreachable("whole");
  // Runs from an empty file to one that lacks only its last byte; the full length was covered
  // above.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    { screenfx_test::Scene cut(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n))); }
    unreachable(("cut at " + std::to_string(n)).c_str());
    // EXPECT does not leave the loop, so this stops at the first bad length instead of repeating
    // the failure for each one after it.
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
