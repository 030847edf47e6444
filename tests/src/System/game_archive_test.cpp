// Game archives from a synthetic disc: the compressed form preferred, paths that do not fit the
// archive path buffer refused.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "System/GameArchive.h"
#include "System/NameRefGen.h"
#include "System/RuvDirector.h"
#include "System/StageTables.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOHeap.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zstream/ZSPStream.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tests/libs/Zorvane/Zcore/dvdfile/zcore_disc_env.h"
#include "tools/fixtures/archive/compression.h"
#include "tools/fixtures/game_disc/hero_archive.h"

namespace {

using zcore_disc::Bytes;

const Bytes kPlain(1000, 'p');
const Bytes kExpanded(3000, 'x');

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new zcore_disc::Environment({
    {"data/both.arc", kPlain},
    {"data/both.szs", kvr::fixtures::encodeYaz0(kExpanded)},
    {"data/plain.arc", kPlain},
    {"data/table.bin", kPlain},
    {"data/" + std::string(60, 'l') + ".arc", kPlain},
    {"data/hud.arc", kvr::fixtures::hero_archive({{"hud.bin", Bytes(64, 'h')}}, "hud")},
    {"data/map.arc", kvr::fixtures::hero_archive({{"map.bin", Bytes(96, 'm')}}, "map")},
}));

// The image's first bytes, and its heap block size (rounded up to 32).
Bytes head(void* image, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(image);
  return Bytes(bytes, bytes + count);
}

TEST(GameArchive, TheCompressedFormComesFirst) {
  struct Case {
    const char* what;
    std::string path;
    const Bytes* expected;
  } cases[] = {
      {"both forms: the .szs, expanded", "/data/both.arc", &kExpanded},
      {"only the .arc: loaded as it is", "/data/plain.arc", &kPlain},
      {"no .arc in the path: unchanged", "/data/table.bin", &kPlain},
      {"63 characters fit", "/data/" + std::string(53, 'l') + ".arc", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* image = mountGameArchive(c.path.c_str(), nullptr, 0, nullptr);
    if (c.expected == nullptr) {
      EXPECT_EQ(c.path.size(), 63u);
      EXPECT_EQ(image, nullptr) << "no such file on the disc";
      continue;
    }
    ASSERT_NE(image, nullptr);
    EXPECT_GE(ZCOHeap::getSize(image, nullptr), static_cast<std::int32_t>(c.expected->size()));
    EXPECT_EQ(head(image, c.expected->size()), *c.expected);
    ZCOHeap::free(image, nullptr);
  }
}

// A path of 64 characters or more would not fit the path buffer: refused with a message, and
// nothing read (the disc has the file).
TEST(GameArchive, APathThatDoesNotFitIsRefused) {
  const std::string path = "/data/" + std::string(60, 'l') + ".arc";
  const std::string report = zcore_disc::ReportOf([&] { EXPECT_EQ(mountGameArchive(path.c_str(), nullptr, 0, nullptr), nullptr); });
  EXPECT_NE(report.find("has 70 characters, more than the 63 an archive path may have"), std::string::npos) << report;
  TAramArchive holder;
  EXPECT_NE(zcore_disc::ReportOf([&] { holder.load(path.c_str()); }).find("70 characters"), std::string::npos);
  EXPECT_EQ(holder.mBlock, nullptr);
}

TEST(GameArchive, AramHoldersKeepTheFormTheyLoaded) {
  TAramArchive both;
  both.load("/data/both.arc");
  ASSERT_NE(both.mBlock, nullptr);
  EXPECT_EQ(both.mCompressed, 1);
  TAramArchive plain;
  plain.load("/data/plain.arc");
  ASSERT_NE(plain.mBlock, nullptr);
  EXPECT_EQ(plain.mCompressed, 0);
}

// The stage list read into a heap too small for it, each allocation failing in turn as the heap
// grows: the factory gives up on what found no room (a shorter list, or none), nothing is written
// outside the heap, and once the heap is large enough the whole list is there.
TEST(GameArchive, AStageListInAHeapThatRunsOut) {
  const std::vector<std::vector<std::string>> areas = {{"a0.arc", "a0b.arc"}, {}, {"a2.arc"}};
  const Bytes list = kvr::fixtures::stage_list(areas);
  const std::string tableName = kvr::fixtures::stage_list_table_name();
  ZCOHeap* const before = ZCOHeap::currentHeap();
  ZCOHeap* const system = ZCOHeap::systemHeap();
  bool whole = false;
  int short_loads = 0;
  for (std::uint32_t size = 0x100; size <= 0x4000 && !whole; size += 8) {
    SCOPED_TRACE(size);
    // Too small for the heap's own record: no heap at all.
    ::testing::internal::CaptureStdout();
    ZCOExpHeap* heap = ZCOExpHeap::create(size, ZCOHeap::rootHeap(), false);
    // The first heap under the root takes the current and system roles: given back at once.
    ZCOHeap::makeCurrentHeap(before);
    ZCOHeap::makeSystemHeap(system);
    ::testing::internal::GetCapturedStdout();
    if (heap == nullptr) continue;
    TRuvNameRefGen factory;
    TNameRef* table = nullptr;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    {
      // Only the load runs with the small heap current: the test's own memory comes from elsewhere.
      ZSPMemoryInputStream stream(list.data(), static_cast<std::int32_t>(list.size()));
      ZCOHeap::makeCurrentHeap(heap);
      TNameRefFactory::setInstance(&factory);
      if (TNameRef* root = factory.loadRoot(stream)) table = root->search(TNameRef::hashName(tableName.c_str()), tableName.c_str());
      TNameRefFactory::setInstance(nullptr);
      ZCOHeap::makeCurrentHeap(before);
    }
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    std::vector<std::vector<std::string>> loaded;
    if (auto* areaList = dynamic_cast<NameRefPtrAryT*>(table)) {
      for (std::uint32_t a = 0; a < areaList->size(); ++a) {
        loaded.emplace_back();
        auto* names = dynamic_cast<ScenarioArchiveNameTable*>(areaList->at(a));
        for (std::uint32_t s = 0; names != nullptr && s < names->size(); ++s) {
          const char* file = names->at(s).mFileName;
          loaded.back().emplace_back(file != nullptr ? file : "(none)");
        }
      }
    }
    EXPECT_TRUE(heap->check());
    heap->destroy();
    ASSERT_LE(loaded.size(), areas.size());
    whole = loaded == areas;
    short_loads += whole ? 0 : 1;
  }
  EXPECT_TRUE(whole) << "a heap of 16 KiB holds the whole list";
  EXPECT_GT(short_loads, 20) << "the smaller heaps ran out at each allocation in turn";
  EXPECT_TRUE(ZCOHeap::rootHeap()->check());
}

// The director's stage buffer holds one image at a time: an archive whose image lay there is
// unmounted before another image is copied over it (it read the new bytes as its own tables, and
// the next one could not mount on the same buffer), whether the new image goes to another volume
// or to the same one again.
TEST(GameArchive, AStageBufferImageReplacedUnmountsTheOldOne) {
  for (const bool sameVolume : {false, true}) {
    SCOPED_TRACE(sameVolume ? "the same volume again" : "another volume");
    auto director = std::make_unique<TRuvDirector>();
    director->mLoadBuffer = ZCOHeap::alloc(TRuvDirector::kLoadBufferSize, 32, nullptr);
    ASSERT_NE(director->mLoadBuffer, nullptr);
    TAramArchive hud, map;
    hud.load("/data/hud.arc");
    map.load("/data/map.arc");
    ASSERT_TRUE(hud.mBlock != nullptr && map.mBlock != nullptr);
    ZCOMemArchive hudVolume, mapVolume;
    ASSERT_EQ(remountArchiveOnStageHeap(&hudVolume, &hud), &hudVolume);
    ASSERT_NE(ZCOFileLoader::getResourceByPath("/hud/hud.bin"), nullptr);
    ZCOMemArchive* next = &hudVolume;
    if (!sameVolume) {
      // The other volume mounted first from its own copy, as a screen mounts it from the disc.
      std::uint32_t size = 0;
      void* image = mountGameArchive("/data/map.arc", nullptr, 0, nullptr, &size);
      ASSERT_TRUE(image != nullptr && mapVolume.mountImage(image, size, 0));
      next = mountArchiveOnStageHeap("map", &map);
      EXPECT_EQ(next, &mapVolume);
      EXPECT_EQ(hudVolume.mImage, nullptr) << "unmounted";
      EXPECT_EQ(ZCOFileLoader::volumeByName("hud"), nullptr);
    } else {
      next = mountArchiveOnStageHeap("hud", &hud);
      EXPECT_EQ(next, &hudVolume) << "mounted again";
    }
    const char* path = sameVolume ? "/hud/hud.bin" : "/map/map.bin";
    const void* file = ZCOFileLoader::getResourceByPath(path);
    ASSERT_NE(file, nullptr) << path;
    EXPECT_EQ(ZCOFileLoader::getResourceSize(file, nullptr), sameVolume ? 64u : 96u);
    EXPECT_EQ(*static_cast<const std::uint8_t*>(file), sameVolume ? 'h' : 'm');
    // Every volume listed names itself from a live image.
    for (ZSPPtrLink* link = ZCOFileLoader::volumeList().first(); link != nullptr; link = link->next()) {
      const auto* volume = link->objectAs<ZCOFileLoader>();
      const auto* memory = dynamic_cast<const ZCOMemArchive*>(volume);
      EXPECT_TRUE(memory == nullptr || memory->mImage != nullptr);
    }
    hudVolume.unmountImage();
    mapVolume.unmountImage();
    ZCOHeap::free(director->mLoadBuffer, nullptr);
    director->mLoadBuffer = nullptr;
  }
}

}  // namespace
