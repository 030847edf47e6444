// Scene streams: name keys, group loading and skipping, refusal of damaged blocks, search, and
// the class data of the engine's types.
#include <gtest/gtest.h>

#include <algorithm>

#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOSolidHeap.h"
#include "Zscene/ZSGActor.h"
#include "Zscene/ZSGCamera.h"
#include "Zscene/ZSGDrawBuf.h"
#include "platform/thread.h"
#include "tests/libs/Zorvane/Zscene/zsg_test_support.h"
#include "tools/fixtures/scene/scene_writer.h"

namespace {

using kvr::fixtures::SceneBlock;
using zsg_test::childNames;
using zsg_test::SceneTest;

// The key is built as key * 3 + byte, so "ab" gives 97 * 3 + 98 = 389. The bytes above 0x7F matter
// because plain char may be signed: 0x80 would then count as -128 and give 65408 instead of 128.
TEST(ZSGNameKey, CountsBytesAsUnsigned) {
  const struct {
    const char* name;
    std::uint16_t key;
  } cases[] = {
      {"", 0},
      {"ab", 97 * 3 + 98},
      {"\x80", 128},
      {"\xFF\x01", 255 * 3 + 1},
      // Cut to 16 bits: 3^11 * 'a' and more overflows.
      {"aaaaaaaaaaaa", kvr::fixtures::scene_name_key("aaaaaaaaaaaa")},
  };
  for (const auto& c : cases) EXPECT_EQ(TNameRef::hashName(c.name), c.key) << '"' << c.name << '"';
}

TEST_F(SceneTest, GroupSkipsAnUnknownBlockBySizeAndKeepsStreamOrder) {
  std::vector<std::uint8_t> bytes = kvr::fixtures::sample_scene();
  // A second root block behind the first proves the parent stands right after the group.
  const auto trailer = SceneBlock("Viewport", "after").s32(1).s32(2).s32(3).s32(4).build();
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  ZSPMemoryInputStream stream;
  // The caller's stream is passed in so that its position after the root can be used below.
  auto* root = dynamic_cast<TViewObjPtrListT*>(loadRoot(bytes, &stream));
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(stream.hasError());
  EXPECT_STREQ(root->mName, "root");
  // The unknown block leaves no entry and no gap: the children after it are still found and keep
  // their order.
  EXPECT_EQ(childNames(*root),
            (std::vector<std::string>{"opaque", "sun", "lights", "ambient", "camera", "view", "scene"}));

  ZSPMemoryInputStream sub;
  // Creating and loading are two steps. createFromStream reads the header, makes the object and
  // sets sub to the block's body; the object takes its name and data only in load.
  TNameRef* next = TNameRef::createFromStream(stream, sub);
  ASSERT_NE(next, nullptr);
  next->load(sub);
  EXPECT_STREQ(next->mName, "after");
  EXPECT_EQ(static_cast<TViewport*>(next)->mRect, (ZTLRect{1, 2, 3, 4}));
  // The outer stream has moved past the whole block, although the body was read through sub.
  EXPECT_EQ(stream.remaining(), 0);
}

TEST_F(SceneTest, ChildCountOfZeroOrWithTheTopBitSetLoadsNoChildren) {
  // Read as signed 32-bit numbers, the last two counts are -2147483648 and -1, and they must act
  // like 0 rather than as huge counts.
  for (std::uint32_t count : {0u, 0x80000000u, 0xFFFFFFFFu}) {
    SceneBlock group("GroupObj", "empty");
    // A child block that a reader of the count would take.
    group.childCount(count).child(SceneBlock("Light", "ghost"));
    // The group's size still covers the ghost's bytes. If the parent went on from where the group
    // stopped reading, it would meet the ghost and not "next".
    auto* root = dynamic_cast<TViewObjPtrListT*>(loadRoot(
        SceneBlock("GroupObj", "root").child(group).child(SceneBlock("AmbColor", "next").u32(0x10203040)).build()));
    ASSERT_NE(root, nullptr) << count;
    ASSERT_EQ(childNames(*root), (std::vector<std::string>{"empty", "next"})) << count;
    auto* empty = static_cast<TViewObjPtrListT*>(root->mChildren.begin()->mValue);
    EXPECT_EQ(empty->mChildren.size(), 0u) << count;
    auto* next = static_cast<TAmbColor*>(root->mChildren.begin()->mNext->mValue);
    EXPECT_EQ(next->mColor.g, 0x20) << "the block after the group is read from its own offset";
  }
}

TEST_F(SceneTest, ObjectReadingLessThanItsBodyLeavesTheNextBlockInPlace) {
  // The first block's body holds 12 bytes of data, of which the colour takes 4. The parent has to
  // go on from the block's size; otherwise it would read 0xDEADBEEF as the next header.
  auto* root = dynamic_cast<TViewObjPtrListT*>(
      loadRoot(SceneBlock("GroupObj", "root")
                   .child(SceneBlock("AmbColor", "padded").u32(0x01020304).u32(0xDEADBEEF).u32(0xDEADBEEF))
                   .child(SceneBlock("AmbColor", "second").u32(0x05060708))
                   .build()));
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(childNames(*root), (std::vector<std::string>{"padded", "second"}));
  EXPECT_EQ(static_cast<TAmbColor*>(root->mChildren.begin()->mNext->mValue)->mColor.r, 5);
}

// A block size that does not fit its parent fails the whole load, however deep the block lies,
// instead of reading another block's bytes (or moving backwards).
TEST_F(SceneTest, BlockSizeOutsideItsParentIsRefused) {
  // An intact block stands on both sides of the bad one, so a wrong size has real neighbouring
  // data to run into, and an object already loaded before it must not save the scene.
  const auto good = SceneBlock("AmbColor", "good").u32(0x01020304);
  const struct {
    const char* what;
    std::uint32_t size;
  } cases[] = {{"size 0", 0}, {"size 3", 3}, {"one byte past the end", 0}, {"far past the end", 0x7FFFFFF0}};
  for (const auto& c : cases) {
    SceneBlock bad("AmbColor", "bad");
    bad.u32(0x0A0B0C0D);
    // From the start of the bad block its parent has room for that block and the good one after
    // it. With 30 bytes each that would be 60, and the size field would say 61. The row's own size
    // of 0 is not used in this case.
    const std::uint32_t trueSize = static_cast<std::uint32_t>(bad.build().size());
    if (std::string(c.what) == "one byte past the end")
      bad.sizeField(trueSize + 1 + static_cast<std::uint32_t>(good.build().size()));
    else
      bad.sizeField(c.size);
    // The bad block lies two levels down, so the failure has to travel up through the inner group
    // to the root.
    auto group = SceneBlock("GroupObj", "root").child(SceneBlock("GroupObj", "inner").child(good).child(bad).child(good));
    ZSPMemoryInputStream stream;
    EXPECT_EQ(loadRoot(group.build(), &stream), nullptr) << c.what;
    // A refused load must leave no half-built tree behind in the factory either.
    EXPECT_EQ(mFactory.mRoot, nullptr) << c.what;
    EXPECT_TRUE(stream.hasError()) << c.what;
  }
}

TEST_F(SceneTest, RootBlockLongerThanTheFileLoadsNothing) {
  // The root has no parent block to measure it against, so the end of the file is its limit.
  auto bytes = SceneBlock("GroupObj", "root").childCount(0).sizeField(1000).build();
  ZSPMemoryInputStream stream;
  EXPECT_EQ(loadRoot(bytes, &stream), nullptr);
  EXPECT_TRUE(stream.hasError());
}

// Every level of nesting costs the loading thread's stack, and the after-load, search and passes
// as much again. Groups are nested at most kZSGMaxGroupDepth deep, so that no file can overflow
// the 1 MiB stack an emulated loader thread runs on.
TEST_F(SceneTest, GroupsNestedPastTheLimitAreRefusedOnALoaderThreadsStack) {
  // The rows take the smallest depth, the last one allowed and the first one refused. The depth of
  // 200000 shows that refusal comes before the recursion has used up the stack.
  const struct {
    std::uint32_t depth;
    bool loads;
  } cases[] = {{1, true}, {kZSGMaxGroupDepth, true}, {kZSGMaxGroupDepth + 1, false}, {200000, false}};
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> bytes = kvr::fixtures::deep_scene(c.depth);
    const std::string deepest = "level" + std::to_string(c.depth);
    TNameRef* root = nullptr;
    TNameRef* found = nullptr;
    bool error = false;
    // Capturing starts before the thread does, because the refusal is printed by the loader.
    testing::internal::CaptureStdout();
    platform::HostThread loader;
    // 1 << 20 bytes is the 1 MiB stack; the size has to be set before the thread starts.
    loader.set_stack_size(1 << 20);
    std::string startError;
    // The lambda writes its results to locals by reference. They stay valid because the thread is
    // joined inside the same pass of the loop.
    ASSERT_TRUE(loader.start("scene loader", platform::ThreadPriority::Normal, [&] {
      ZSPMemoryInputStream stream;
      root = loadRoot(bytes, &stream);
      error = stream.hasError();
      // After a refusal there is no tree, and the calls below would go through a null pointer.
      if (root == nullptr) return;
      // After-load, search and a pass run here and not in the test's thread, because each of them
      // descends the nested groups and must fit the small stack too.
      root->afterLoad();
      found = root->search(TNameRef::hashName(deepest.c_str()), deepest.c_str());
      TGfxContext context;
      static_cast<TViewObj*>(root)->perform(kZSGPassCalc | kZSGPassDraw, context);
    }, startError)) << startError;
    // The results and the captured output are read only after the join, when the loader can no
    // longer be writing them.
    loader.join();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(root != nullptr, c.loads) << c.depth;
    EXPECT_EQ(error, !c.loads) << c.depth;
    if (c.loads) {
      // Finding the innermost group shows that the levels were loaded to the end and not cut off
      // at some depth.
      ASSERT_NE(found, nullptr) << c.depth;
      EXPECT_STREQ(found->mName, deepest.c_str());
      EXPECT_EQ(printed, "");
    } else {
      EXPECT_EQ(mFactory.mRoot, nullptr);
      EXPECT_NE(printed.find("groups nested deeper than " + std::to_string(kZSGMaxGroupDepth) +
                             " levels; the scene is refused"),
                std::string::npos)
          << printed;
    }
  }
}

TEST_F(SceneTest, SearchNeedsKeyAndNameAndDescendsGroups) {
  // The hero lies inside a name group within the view group, so search has to go down through both
  // kinds. The lamp's stored key is set to 1234, which its name does not give.
  auto* root = loadRoot(SceneBlock("GroupObj", "root")
                            .child(SceneBlock("NameRefGrp", "chars").child(SceneBlock("SmplChara", "hero")))
                            .child(SceneBlock("Light", "lamp").key(1234).f32(0).f32(0).f32(0).u32(0))
                            .build());
  ASSERT_NE(root, nullptr);
  const std::uint16_t heroKey = TNameRef::hashName("hero");
  TNameRef* hero = root->search(heroKey, "hero");
  ASSERT_NE(hero, nullptr);
  EXPECT_NE(dynamic_cast<TCharacter*>(hero), nullptr);
  EXPECT_EQ(root->search(heroKey + 1, "hero"), nullptr) << "right name, other key";
  EXPECT_EQ(root->search(TNameRef::hashName("lamp"), "lamp"), nullptr) << "a stored key is not recomputed";
  EXPECT_NE(root->search(1234, "lamp"), nullptr);
  EXPECT_NE(root->search(0x10000 | 1234, "lamp"), nullptr) << "only the low 16 bits of the key count";
}

TEST_F(SceneTest, EngineTableMakesEachTypeWithItsDefaults) {
  const struct {
    const char* type;
    const char* defaultName;
  } cases[] = {
      {"GroupObj", "<TViewObjPtrListT>"}, {"KvZ3DScn", "<KvZ3DScn>"},     {"PolarCamera", "<TPolarCamera>"},
      {"KvZ3DAct", "<KvZ3DAct>"},         {"SmplChara", "<TCharacter>"},   {"Light", "<Light>"},
      {"IdxLight", "<IdxLight>"},         {"LightAry", "<LightAry>"},      {"AmbColor", "<AmbColor>"},
      {"AmbAry", "<AmbAry>"},             {"NameRefGrp", "<TNameRefPtrListT>"}, {"DrawBufObj", "<DrawBufObj>"},
      {"EfbCtrlTex", "<EfbCtrlTex>"},     {"Viewport", "<Viewport>"},
  };
  for (const auto& c : cases) {
    // The object is checked before any load, so its name and key are the ones set at construction.
    TNameRef* object = TNameRefFactory::createEngineObject(c.type);
    ASSERT_NE(object, nullptr) << c.type;
    EXPECT_STREQ(object->mName, c.defaultName) << c.type;
    EXPECT_EQ(object->mKey, TNameRef::hashName(c.defaultName)) << c.type;
    // Only view objects have a pass mask; the cast passes over the other types.
    if (auto* view = dynamic_cast<TViewObj*>(object)) {
      EXPECT_EQ(view->mPassMask, 0) << c.type;
    }
    delete object;
  }
  EXPECT_EQ(TNameRefFactory::createEngineObject("groupobj"), nullptr) << "names compare case-sensitively";
  auto* camera = static_cast<TPolarCamera*>(TNameRefFactory::createEngineObject("PolarCamera"));
  EXPECT_EQ(camera->mNearZ, 50.0f);
  EXPECT_EQ(camera->mFarZ, 10000.0f);
  EXPECT_EQ(camera->mDistance, 1200.0f);
  EXPECT_EQ(camera->mAspect, 4.0f / 3.0f);
  delete camera;
  // Scenes made in the loop above have already taken buffer numbers. Fresh hooks start the count
  // again, so this scene's second buffer is number 2.
  zsg_test::installTracingHooks();
  auto* scene = static_cast<KvZ3DScn*>(TNameRefFactory::createEngineObject("KvZ3DScn"));
  EXPECT_EQ(scene->mBufferCount, 2);
  EXPECT_EQ(zsg_test::bufferNumber(scene->mBuffers[1]), 2u);
  delete scene;
}

TEST_F(SceneTest, ClassDataOfLightsCamerasAndActors) {
  SceneBlock actor("KvZ3DAct", "actor");
  // After the position come the rotation, the scale and the character's name, with the light map
  // last; the values differ so that a swapped field shows up.
  kvr::fixtures::scene_position(actor, 1, 2, 3).f32(10).f32(20).f32(30).f32(4).f32(5).f32(6).str("lamp");
  kvr::fixtures::scene_light_map(actor, {{3, "lamp"}, {4, "nobody"}});
  SceneBlock camera("PolarCamera", "cam");
  kvr::fixtures::scene_position(camera, 0, 0, 0).f32(30).f32(-15);
  SceneBlock lampBlock("Light", "lamp");
  kvr::fixtures::scene_position(lampBlock, 7, 8, 9).u8(1).u8(2).u8(3).u8(4);
  // Names are looked up while the actor loads, so the lamp has to come before it in the stream.
  // Placed after the actor, it would not be found.
  auto* root = dynamic_cast<TViewObjPtrListT*>(loadRoot(
      SceneBlock("GroupObj", "root")
          .child(lampBlock)
          .child(camera)
          .child(actor)
          .build()));
  ASSERT_NE(root, nullptr);
  auto it = root->mChildren.begin();
  auto* lamp = static_cast<TLight*>(it->mValue);
  auto* cam = static_cast<TPolarCamera*>(it->mNext->mValue);
  auto* act = static_cast<KvZ3DAct*>(it->mNext->mNext->mValue);
  EXPECT_EQ(lamp->mPosition.z, 9.0f);
  EXPECT_EQ(lamp->mLightObj.color[3], 4);
  EXPECT_EQ(cam->mAngleY, 30.0f) << "angle Y comes first";
  EXPECT_EQ(cam->mAngleX, -15.0f);
  EXPECT_EQ(cam->mDistance, 1200.0f) << "not in the stream";
  EXPECT_EQ(act->mRotation.z, 30.0f);
  EXPECT_EQ(act->mScale.x, 4.0f);
  // The name given belongs to a light, and the field takes it all the same: the search goes by key
  // and name.
  EXPECT_EQ(act->mCharacter, lamp) << "found by name in the root loaded so far";
  ASSERT_NE(act->mLightMap, nullptr);
  // The entry for "nobody" still counts, which is why the code that runs a light map has to pass
  // over entries without an object.
  ASSERT_EQ(act->mLightMap->mCount, 2);
  EXPECT_EQ(act->mLightMap->mEntries[0].object, lamp);
  EXPECT_EQ(act->mLightMap->mEntries[1].object, nullptr) << "a name not found stays null";
}

TEST_F(SceneTest, ArrayCountsBeyondTheirBlockAreRefused) {
  // A count the block cannot hold asks for no memory; zero loads nothing.
  for (std::uint32_t count : {0u, 3u, 0x7FFFFFFFu}) {
    SceneBlock lights("LightAry", "lights");
    lights.u32(count);
    if (count == 3)
      for (int i = 0; i < 3; ++i) {
        SceneBlock element("IdxLight", "l" + std::to_string(i));
        // Elements are complete blocks with a header and name of their own, placed one after
        // another behind the count.
        lights.bytes(kvr::fixtures::scene_position(element, 0, 0, static_cast<float>(i)).u32(0xFFFFFFFF).build());
      }
    auto* array = dynamic_cast<TLightAry*>(loadRoot(lights.build()));
    ASSERT_NE(array, nullptr);
    if (count == 3) {
      ASSERT_EQ(array->mCount, 3);
      // The index is the element's place in the array; no 2 is written for it in the stream.
      EXPECT_EQ(array->mLights[2].mIndex, 2u);
      EXPECT_EQ(array->mLights[2].mPosition.z, 2.0f);
      // Search on the array also looks through its elements.
      EXPECT_NE(array->search(TNameRef::hashName("l1"), "l1"), nullptr);
    } else {
      // The array object itself still loads; a bad count costs it only its elements.
      EXPECT_EQ(array->mLights, nullptr) << count;
    }
  }
  SceneBlock map("KvZ3DScn", "scene");
  // The first number in the scene's own data is its light map's count. The map is still made, but
  // with no entries.
  map.u32(0x40000000);
  auto* scene = dynamic_cast<KvZ3DScn*>(loadRoot(map.build()));
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->mLightMap, nullptr);
  EXPECT_EQ(scene->mLightMap->mCount, 0);
}

// A stage's scene loads onto a solid heap, which frees no single block and says so for each free.
// Loading frees nothing into it: the type name read from each block header stays on the heap like
// the objects' names, and goes with it.
TEST_F(SceneTest, LoadingOntoASolidHeapFreesNothingAndKeepsEachTypeName) {
  // The engine heaps as the game has them: a root heap (made once per process) with the solid heap
  // in it. The rest of the program keeps allocating from the process heap.
  ZCOHeap* const current = ZCOHeap::currentHeap();
  // Both heaps are remembered because building the engine heaps can replace them. They are put
  // back at once, so that the test's own vectors and strings stay off the small solid heap.
  ZCOHeap* const system = ZCOHeap::systemHeap();
  ::testing::internal::CaptureStdout();
  ZCOHeap* const rootHeap = ZCOExpHeap::buildRootHeap(1, false);
  ZCOSolidHeap* const heap = rootHeap != nullptr ? ZCOSolidHeap::create(0x4000, rootHeap, false) : nullptr;
  ZCOHeap::makeCurrentHeap(current);
  ZCOHeap::makeSystemHeap(system);
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(heap, nullptr);
  // A solid heap's head allocation: at least 4 bytes, rounded up to 16.
  const auto r16 = [](std::size_t n) {
    // One byte counts as 4 and takes 16, 16 bytes take 16, and 28 bytes take 32.
    return static_cast<std::int32_t>((std::max<std::size_t>(n, 4) + 15) & ~std::size_t{15});
  };

  // Blocks read one by one: three of unknown types (their type names only) and one object.
  std::vector<std::uint8_t> blocks;
  // The unknown types are chosen for their name lengths: 7, 0 and 27 characters, which need 8, 1
  // and 28 bytes with the terminator.
  for (const auto& block : {SceneBlock::raw("Nothing", {}), SceneBlock::raw("", {}),
                            SceneBlock::raw("AnUnknownTypeNameOf27Bytes!", {1, 2, 3}),
                            SceneBlock("AmbColor", "amb").u32(0x10203040)}) {
    const auto bytes = block.build();
    blocks.insert(blocks.end(), bytes.begin(), bytes.end());
  }
  // A tree with the arrays whose elements' headers are read without making objects.
  const auto tree = SceneBlock("GroupObj", "root")
                        .child(SceneBlock("AmbColor", "ambient").u32(0x01020304))
                        .child(SceneBlock("AmbAry", "colours")
                                   .u32(2)
                                   .bytes(SceneBlock("AmbColor", "c0").u32(1).build())
                                   .bytes(SceneBlock("AmbColor", "c1").u32(2).build()))
                        .child(SceneBlock("Unknown", "skipped"))
                        .build();
  // The streams and their bytes are prepared while the process heap is current, so none of this
  // counts in the measurement.
  ZSPMemoryInputStream stream;
  stream.setMemory(blocks.data(), static_cast<std::int32_t>(blocks.size()));
  ZSPMemoryInputStream treeStream;
  treeStream.setMemory(tree.data(), static_cast<std::int32_t>(tree.size()));

  ::testing::internal::CaptureStdout();
  // From here until the heap is switched back, the solid heap serves the allocations, so only the
  // loading itself may happen in between.
  ZCOHeap::makeCurrentHeap(heap);
  const std::int32_t before = heap->getFreeSize();
  TNameRef* made[4] = {};
  ZSPMemoryInputStream subs[4];
  // Four headers are read in a row before any body is loaded, which works because the outer stream
  // steps over a whole block at a time.
  for (int i = 0; i < 4; ++i) made[i] = TNameRef::createFromStream(stream, subs[i]);
  if (made[3] != nullptr) made[3]->load(subs[3]);
  // Measured before the tree is loaded, so the sum below covers only the four single blocks.
  const std::int32_t afterBlocks = heap->getFreeSize();
  TNameRef* loaded = mFactory.loadRoot(treeStream);
  // Switched back before the captured text is fetched, as that makes a string.
  ZCOHeap::makeCurrentHeap(current);
  const std::string printed = ::testing::internal::GetCapturedStdout();

  // The solid heap prints a line for a free, so an empty output means that none reached it.
  EXPECT_EQ(printed, "");
  EXPECT_EQ(made[0], nullptr);
  EXPECT_EQ(made[1], nullptr);
  EXPECT_EQ(made[2], nullptr);
  ASSERT_NE(made[3], nullptr);
  EXPECT_STREQ(made[3]->mName, "amb");
  // Type names of 8, 1 and 28 bytes with their terminators, the object, its type name and its name.
  EXPECT_EQ(before - afterBlocks, r16(8) + r16(1) + r16(28) + r16(sizeof(TAmbColor)) + r16(9) + r16(4));
  auto* group = dynamic_cast<TViewObjPtrListT*>(loaded);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(childNames(*group), (std::vector<std::string>{"ambient", "colours"}));
  auto* colours = static_cast<TAmbAry*>(group->mChildren.begin()->mNext->mValue);
  ASSERT_EQ(colours->mCount, 2);
  // The colour was written as the number 2, whose last byte is alpha.
  EXPECT_EQ(colours->mColors[1].mColor.a, 2);
  EXPECT_TRUE(heap->check());
  // The heap lies in memory taken from the root heap, so its destructor is called by hand first
  // and the block is given back afterwards. The loaded objects are not deleted one by one; their
  // memory goes with the heap.
  heap->~ZCOSolidHeap();
  rootHeap->free(heap);
}

}  // namespace
