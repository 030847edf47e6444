// The synthetic disc's file table and the extracted folder hold exactly the files they were given.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "port/disc/endian.h"
#include "tests/port/disc/disc_test_util.h"

namespace {

using namespace fixtures::disc;
using port::disc::load_be32;

// Every file of the disc's FST by full path, with its bytes; folders are checked on the way.
std::map<std::string, Bytes> files_on_disc(const Bytes& disc) {
  const std::uint32_t fst = load_be32(disc.data() + 0x424);
  const std::uint32_t fst_size = load_be32(disc.data() + 0x428);
  const std::uint8_t* e = disc.data() + fst;
  // The root entry's third word is the entry count, with the root itself included. The names start
  // right after the last entry, at count * 12.
  const std::uint32_t count = load_be32(e + 8);
  EXPECT_LE(count * 12u, fst_size);
  const char* names = reinterpret_cast<const char*>(e + count * 12);
  std::map<std::string, Bytes> files;
  // A stack of the folders still open at entry n. The root's end is count, which n never reaches,
  // so the loop below never pops it and back() stays valid.
  std::vector<std::pair<std::uint32_t, std::string>> folders{{count, ""}};  // end, path
  for (std::uint32_t n = 1; n < count; ++n) {
    while (folders.back().first <= n) folders.pop_back();
    const std::uint8_t* entry = e + 12 * n;
    // The top byte of the first word is the type; the mask leaves the 24-bit name offset.
    const std::string path = folders.back().second + (names + (load_be32(entry) & 0xFFFFFF));
    if (entry[0] != 0) {
      // A folder's third word is the number of the first entry after its contents: folder 1 with
      // end 4 holds entries 2 and 3. An end at or below n would be popped at the next entry, and
      // the contents would be listed under the parent.
      EXPECT_GT(load_be32(entry + 8), n) << path;
      folders.push_back({load_be32(entry + 8), path + "/"});
    } else {
      const std::uint32_t at = load_be32(entry + 4);
      files[path] = Bytes(disc.begin() + at, disc.begin() + at + load_be32(entry + 8));
    }
  }
  return files;
}

Bytes file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(FixtureWriters, DiscTableAndExtractedFolderHoldTheGivenFiles) {
  const DiscLayout layout = sample_disc_layout("RQVJ5X", 0x200000);
  const Disc disc = make_plain_disc(layout);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(disc.bytes.data()), 6), "RQVJ5X");
  EXPECT_EQ(load_be32(disc.bytes.data() + 0x1C), 0xC2339F3Du);

  const std::map<std::string, Bytes> on_disc = files_on_disc(disc.bytes);
  // The map holds each path once, so equal counts together with the lookups below prove that the
  // disc has no file beyond the given ones.
  ASSERT_EQ(on_disc.size(), layout.files.size());
  const std::filesystem::path root = disc_test::scratch_dir() + "/extracted";
  write_extracted_folder(root.string(), layout, disc);
  for (const DiscFile& f : layout.files) {
    const auto it = on_disc.find(f.path);
    ASSERT_NE(it, on_disc.end()) << f.path << " is missing from the disc's FST";
    EXPECT_TRUE(it->second == f.contents) << f.path << " differs on the disc";
    EXPECT_TRUE(file_bytes(root / "files" / f.path) == f.contents) << f.path << " differs in the folder";
  }
  EXPECT_TRUE(std::filesystem::is_directory(root / "files" / "data"));
  EXPECT_TRUE(std::filesystem::is_directory(root / "files" / "AudioRes"));
  const Bytes boot = file_bytes(root / "files" / ".." / "sys" / "boot.bin");
  // A file that can't be opened comes back from file_bytes empty, and std::equal over an empty
  // range is true, so the size has to be settled first.
  ASSERT_EQ(boot.size(), 0x440u);
  EXPECT_TRUE(std::equal(boot.begin(), boot.end(), disc.bytes.begin()));
}

}  // namespace
