// Model data lists and keepers over a synthetic archive: the manager's list is shared by its
// actors' keepers, files are appended on demand, and models are found again by file name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/ModelKeeper.h"
#include "System/SmallObjects.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGNameRef.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;

// "ab" and "b_" share the name key: 97 x 3 + 98 = 98 x 3 + 95 = 389.
constexpr const char* kTwinA = "ab.bmd";
constexpr const char* kTwinB = "b_.bmd";

// Volume "scene" with folder "crowd": default.bmd, extra.bmd and ab.bmd, no animations.
class ModelKeeperTest : public ::testing::Test {
protected:
  void SetUp() override {
    static const bool table = ZMathInitSinCosTable(12);
    ASSERT_TRUE(table);
    kvr::fixtures::ArchiveBuilder builder("scene");
    const size_t dir = builder.addDirectory(0, "crowd");
    for (const char* name : {"default.bmd", "extra.bmd", kTwinA}) builder.addFile(dir, name, fx::model_file(fx::material_row(1)));
    const std::vector<std::uint8_t> image = builder.build().bytes;
    mBuffer = static_cast<std::uint8_t*>(std::aligned_alloc(32, (image.size() + 31) / 32 * 32));
    std::memcpy(mBuffer, image.data(), image.size());
    ASSERT_TRUE(mArchive.mountImage(mBuffer, static_cast<std::uint32_t>(image.size()), 0));
    std::strcpy(mChara.mFolder, "/scene/crowd");
    mManager.mCharacter = &mChara;
  }
  void TearDown() override {
    mManager.releaseModelData();
    mArchive.unmountImage();
    std::free(mBuffer);
  }

  std::uint8_t* mBuffer = nullptr;
  ZCOMemArchive mArchive;
  TSmplChara mChara;
  LiveManager mManager{"crowd"};
};

TEST_F(ModelKeeperTest, KeepersOfOneManagerShareItsList) {
  TAnmModelKeeper first(&mManager, 4);
  TAnmModelKeeper second(&mManager, 4);
  ASSERT_NE(first.mList, nullptr);
  EXPECT_EQ(first.mList, second.mList);
  EXPECT_EQ(first.mAnmData, second.mAnmData);
  EXPECT_EQ(mManager.mModelCount, 1) << "the default table: default.bmd";
  EXPECT_EQ(first.mList->countEntries(), 1);

  TAnmModel* extra = first.create("extra.bmd", 0);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(first.mList->countEntries(), 2);
  EXPECT_EQ(second.mList->indexOf("extra.bmd"), 1) << "appended through one, listed for the other";
  EXPECT_EQ(second.find("extra.bmd"), nullptr) << "but the other made no model from it";
  TAnmModel* again = second.create("extra.bmd", 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(second.mList->countEntries(), 2) << "a listed file is not loaded twice";
  EXPECT_EQ(static_cast<TSharedDataModel*>(again->mModel)->mShared,
            static_cast<TSharedDataModel*>(extra->mModel)->mShared);
  EXPECT_EQ(first.find("extra.bmd"), extra);
  EXPECT_EQ(first.find("never.bmd"), nullptr) << "a name the list lacks finds nothing";
}

TEST_F(ModelKeeperTest, FindingByName) {
  TAnmModelKeeper keeper(&mManager, 4);
  TModelDataList* list = keeper.mList;
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->append(kTwinA, 0), nullptr);
  EXPECT_EQ(TNameRef::hashName(kTwinA), TNameRef::hashName(kTwinB));
  EXPECT_EQ(list->indexOf(kTwinB), -1) << "an equal key with other characters";
  EXPECT_EQ(list->findByName(kTwinA), list->getAt(1));
  EXPECT_EQ(list->getAt(2), nullptr);

  // A model made from shared data keeps list index 0: the first entry's name finds it while it
  // stands before the model made from that entry.
  TAnmModel* shared = keeper.createFromSharedData(list->getAt(1), 0);
  TAnmModel* fromDefault = keeper.create("default.bmd", 0);
  ASSERT_NE(shared, nullptr);
  ASSERT_NE(fromDefault, nullptr);
  EXPECT_EQ(keeper.find("default.bmd"), shared);
  EXPECT_EQ(keeper.find(kTwinA), nullptr);
}

TEST_F(ModelKeeperTest, AKeeperWithoutManagerLoadsItsFolderAndFindsItsFirstModel) {
  TAnmModelKeeper keeper(nullptr, 2);
  EXPECT_EQ(keeper.find("default.bmd"), nullptr);
  TAnmModel* model = keeper.createFromFolder("/scene/crowd", 0);
  ASSERT_NE(model, nullptr);
  EXPECT_NE(keeper.mAnmData, nullptr);
  EXPECT_EQ(keeper.find("anything"), model);
  EXPECT_EQ(keeper.create("extra.bmd", 0), nullptr) << "no list to add to";
}

// Past the keeper's room, or a file that does not load: nothing is made and nothing is listed.
TEST_F(ModelKeeperTest, FullKeepersAndMissingFilesMakeNothing) {
  TAnmModelKeeper keeper(&mManager, 1);
  ASSERT_NE(keeper.create("default.bmd", 0), nullptr);
  EXPECT_EQ(keeper.create("extra.bmd", 0), nullptr);
  EXPECT_EQ(keeper.mCount, 1);
  EXPECT_EQ(keeper.mList->countEntries(), 2) << "the file was listed before the keeper was found full";
  EXPECT_EQ(keeper.mList->append("missing.bmd", 0), nullptr);
  EXPECT_EQ(keeper.mList->countEntries(), 2);
  EXPECT_EQ(keeper.mList->append("extra.bmd", 0) != nullptr, true) << "the chain still ends in an empty entry";
  EXPECT_EQ(keeper.mList->countEntries(), 3);

  TAnmModelKeeper all(&mManager, 0);
  all.initFromManager(&mManager);
  EXPECT_EQ(all.mCapacity, 3);
  all.createAll(0);
  EXPECT_EQ(all.mCount, 3);
  EXPECT_EQ(all.mListIndex[2], 2);
}

}  // namespace
