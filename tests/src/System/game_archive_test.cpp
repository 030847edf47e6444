// Game archives from a synthetic disc: the compressed form preferred, paths that do not fit the
// archive path buffer refused.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "System/GameArchive.h"
#include "Zcore/ZCOHeap.h"
#include "tests/libs/Zorvane/Zcore/dvdfile/zcore_disc_env.h"
#include "tools/fixtures/archive/compression.h"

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

}  // namespace
