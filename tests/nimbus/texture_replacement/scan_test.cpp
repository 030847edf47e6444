// The folder scan: which files of a tree become registrations, in which order, which file of a
// key wins, the dump folder left out, links and depth bounded, and rescans.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/texture_replacement/scan.h"
#include "tests/nimbus/texture_replacement/texture_test_support.h"
#include "tests/nimbus/texture_replacement/registry_fixture.h"
#include "tests/platform/test_support.h"
#include "tools/fixtures/texture_pack/texture_pack.h"

namespace {

namespace fs = std::filesystem;
using namespace nimbus::texture_replacement;
using namespace texture_replacement_test;
using namespace fixtures::texture_pack;
using platform::test::fresh_test_folder;

// The registered files of handles, relative to root, in handle order.
std::vector<std::string> registered_files(const std::vector<RegistrationHandle>& handles, const fs::path& root) {
  std::vector<std::string> out;
  std::lock_guard lock(replacement_state().registryMutex);
  for (const RegistrationHandle& h : handles) {
    const Registration* r = find_registration(h.key, h.id);
    if (r == nullptr) {
      out.push_back("(gone)");
      continue;
    }
    EXPECT_EQ(r->kind, RegistrationKind::File);
    EXPECT_EQ(r->label, "TextureReplacement " + r->path.filename().string());
    out.push_back(r->path.lexically_relative(root).generic_string());
  }
  return out;
}

size_t registration_count() {
  std::lock_guard lock(replacement_state().registryMutex);
  size_t n = 0;
  for (const auto& [key, list] : replacement_state().registrations) n += list.size();
  return n;
}

void touch(const fs::path& path) {
  const std::vector<uint8_t> bytes{1};
  ASSERT_TRUE(write_bytes(path, bytes)) << path;
}

class ScanTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    mRoot = fresh_test_folder("texreg_scan");
  }
  void TearDown() override {
    RegistryTest::TearDown();
    std::error_code ignored;
    fs::remove_all(mRoot, ignored);
  }
  fs::path mRoot;
};

TEST_F(ScanTest, TheWriterTreeRegistersTheFirstFileOfEachKeyInSortedOrder) {
  // The expected order: case-blind by path element, raw bytes breaking ties, shorter lists first.
  const std::vector<std::string> expected = {
      "a/tex1_8x8_00000000000000aa_6.dds",        // a sub-folder sorting first beats the same name in root
      "pack/Sub/tex1_8x8_m_0000000000000011_$_9.png",  // the "_arb" form beside it has seven fields
      "pack/tex1_32x32_00000000000000ff_6.dds",   // its "_mip1" file is a level file
      "pack/tex1_64x64_00000000000000ee_6.png",
      "tex1_16x16_00000000000000cc_14.DDS",       // after the wrong-case prefix, which does not parse
      "tex1_16x16_00000000000000dd_14.dds",       // beats the .png of the same key
      "tex1_8x8_00000000000000BB_6.dds",          // upper case first
  };
  struct Case {
    const char* name;
    bool dumping;
    bool cacheIsRoot;  // the dump folder lies inside the root
  };
  const Case cases[] = {
      {"dump folder inside the root, dumping off", false, true},
      {"dump folder inside the root, dumping on", true, true},
      {"dump folder elsewhere", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    fs::remove_all(mRoot);
    const fs::path root = mRoot / "packs";
    const std::vector<TreeFile> written = write_replacement_tree(root);
    ASSERT_FALSE(written.empty());
    const fs::path elsewhere = mRoot / "cache";
    configure(c.cacheIsRoot ? root.string() : elsewhere.string(), c.dumping);
    LogCapture log;
    take_side_calls();
    const std::vector<RegistrationHandle> handles = load_registrations(root, 3);
    std::vector<std::string> want = expected;
    if (!c.cacheIsRoot) {
      // Outside the dump folder those files are ordinary replacements, sorted with the rest.
      // "tex1" sorts before "texture_dumps" ('1' < 't'); the upper-case folder name first.
      want.push_back("Texture_Dumps/sub/tex1_8x8_0000000000000abd_5.dds");
      want.push_back("texture_dumps/tex1_8x8_0000000000000abc_5.dds");
    }
    EXPECT_EQ(registered_files(handles, root), want);
    EXPECT_EQ(registration_count(), want.size());
    for (const RegistrationHandle& h : handles) {
      std::lock_guard lock(replacement_state().registryMutex);
      EXPECT_EQ(find_registration(h.key, h.id)->priority, 3);
    }
    // Each key is the one its file name spells.
    for (size_t i = 0; i < handles.size() && i < want.size(); ++i) {
      const std::optional<TextureKey> key = parse_replacement_file_name(fs::path(want[i]).filename().string());
      ASSERT_TRUE(key.has_value()) << want[i];
      EXPECT_TRUE(handles[i].key == ReplacementKey{*key}) << want[i];
    }
    EXPECT_EQ(take_side_calls().previewLoads.size(), handles.size()) << "offered to the load side, which keeps DDS";
    EXPECT_EQ(fs::is_directory(root / "texture_dumps"), true);
    if (c.dumping) {
      EXPECT_TRUE(fs::is_directory(dump_folder()));
    }
    const std::string line = "Loaded " + std::to_string(want.size()) + " texture replacement registrations from " +
                             root.string();
    bool logged = false;
    for (const LogLine& l : log.take()) logged = logged || (l.level == 1 && l.text == line);
    EXPECT_TRUE(logged) << line;
  }
}

TEST_F(ScanTest, TheListingOrderDoesNotDecide) {
  // Same key in several places: the winner is the one whose relative path sorts first, whatever
  // order the files were created in.
  const std::vector<std::string> places = {"z/tex1_4x4_01_6.png", "tex1_4x4_01_6.png", "B/tex1_4x4_01_6.dds",
                                           "b/tex1_4x4_01_6.dds", "b/a/tex1_4x4_01_6.dds", "A.png/tex1_4x4_01_6.png"};
  const std::vector<std::vector<size_t>> creationOrders = {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {3, 0, 5, 1, 4, 2}};
  for (const auto& order : creationOrders) {
    clear();
    fs::remove_all(mRoot);
    for (const size_t i : order) touch(mRoot / places[i]);
    for (const fs::path& root : {mRoot, fs::path(mRoot.string() + "/")}) {
      clear();
      const std::vector<RegistrationHandle> handles = load_registrations(root, 0);
      EXPECT_EQ(registered_files(handles, mRoot), std::vector<std::string>{"A.png/tex1_4x4_01_6.png"}) << root;
    }
  }
}

TEST_F(ScanTest, ARootThatDoesNotExistIsCreatedAndRegistersNothing) {
  const fs::path root = mRoot / "new" / "packs";
  LogCapture log;
  EXPECT_TRUE(load_registrations(root, 0).empty());
  EXPECT_TRUE(fs::is_directory(root));
  bool logged = false;
  for (const LogLine& l : log.take()) {
    logged = logged || l.text == "Loaded 0 texture replacement registrations from " + root.string();
  }
  EXPECT_TRUE(logged);
  EXPECT_TRUE(load_registrations(fs::path(), 0).empty()) << "an empty root";
}

TEST_F(ScanTest, ALinkBackToAnEnclosingFolderIsNotFollowed) {
  struct Case {
    const char* name;
    const char* linkAt;  // relative to the root
    const char* target;  // relative to the root ("." the root itself)
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"to the root", "a/loop", ".", {"a/tex1_4x4_02_6.dds", "tex1_4x4_01_6.dds"}},
      {"to its own folder", "a/self", "a", {"a/tex1_4x4_02_6.dds", "tex1_4x4_01_6.dds"}},
      {"to a sibling, followed", "a/to_c", "c",
       {"a/tex1_4x4_02_6.dds", "a/to_c/tex1_4x4_03_6.dds", "tex1_4x4_01_6.dds"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    fs::remove_all(mRoot);
    touch(mRoot / "tex1_4x4_01_6.dds");
    touch(mRoot / "a" / "tex1_4x4_02_6.dds");
    fs::create_directories(mRoot / "c");
    touch(mRoot / "c" / "tex1_4x4_03_6.dds");
    fs::create_directory_symlink(fs::absolute(mRoot / c.target), mRoot / c.linkAt);
    // Links that lead only to themselves or to each other, and one to nothing: skipped.
    fs::create_symlink("tex1_4x4_04_6.dds", mRoot / "tex1_4x4_04_6.dds");
    fs::create_symlink("tex1_4x4_06_6.dds", mRoot / "tex1_4x4_05_6.dds");
    fs::create_symlink("tex1_4x4_05_6.dds", mRoot / "tex1_4x4_06_6.dds");
    fs::create_symlink("missing.dds", mRoot / "tex1_4x4_07_6.dds");
    std::vector<RegistrationHandle> handles;
    std::vector<std::string> files;
    EXPECT_TRUE(finishes([&] { handles = load_registrations(mRoot, 0); }));
    files = registered_files(handles, mRoot);
    // c itself sorts after a/ and registers 03 only when the link did not.
    std::vector<std::string> want = c.expected;
    if (std::string(c.target) != "c") want.insert(want.end() - 1, "c/tex1_4x4_03_6.dds");
    EXPECT_EQ(files, want);
  }
}

TEST_F(ScanTest, FoldersDeeperThanTheLimitAreNotEntered) {
  fs::path folder = mRoot;
  for (uint32_t depth = 0; depth <= kMaxScanDepth + 3; ++depth) {
    touch(folder / ("tex1_4x4_" + std::to_string(100 + depth) + "_6.dds"));
    folder /= "d";
  }
  LogCapture log;
  const std::vector<RegistrationHandle> handles = load_registrations(mRoot, 0);
  EXPECT_EQ(handles.size(), kMaxScanDepth + 1u) << "the root and the folders down to the limit";
  const std::vector<std::string> files = registered_files(handles, mRoot);
  long deepest = -1;
  for (const std::string& f : files) deepest = std::max(deepest, static_cast<long>(std::count(f.begin(), f.end(), '/')));
  EXPECT_EQ(deepest, static_cast<long>(kMaxScanDepth));
  size_t warnings = 0;
  for (const LogLine& l : log.take()) warnings += l.text.find("folders deep") != std::string::npos;
  EXPECT_EQ(warnings, 1u);
}

TEST_F(ScanTest, RescanningReplacesThePreviousScanAndASecondRootAddsToIt) {
  const fs::path first = mRoot / "first";
  const fs::path second = mRoot / "second";
  touch(first / "tex1_4x4_01_6.dds");
  touch(first / "tex1_4x4_02_6.png");
  touch(second / "tex1_4x4_01_6.dds");
  std::vector<RegistrationHandle> handles;
  reload_registrations(first, handles, 0);
  ASSERT_EQ(handles.size(), 2u);
  const std::vector<RegistrationHandle> before = handles;
  reload_registrations(first, handles, 0);
  EXPECT_EQ(handles.size(), 2u);
  EXPECT_EQ(registration_count(), 2u) << "keys do not pile up";
  EXPECT_NE(handles[0].id, before[0].id);

  // The second root's file of the same key is later, so with the same priority it is current; a
  // lower priority leaves the first root's file current.
  const TextureKey k = std::get<TextureKey>(handles[0].key.value);
  for (const int32_t priority : {0, -1}) {
    SCOPED_TRACE(priority);
    std::vector<RegistrationHandle> more = load_registrations(second, priority);
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(registration_count(), 3u);
    const LookupResult r = find_for_palette_texture(texture_at(1), k);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->id, priority == 0 ? more[0].id : handles[0].id);
    unregister_all(more);
  }
}

TEST_F(ScanTest, NamesAndExtensionsThatAreNotReplacementsAreSkipped) {
  struct Case {
    const char* name;
    bool registered;
  };
  const Case cases[] = {
      {"tex1_4x4_01_6.dds", true},   {"tex1_4x4_02_6.PnG", true},     {"tex1_4x4_03_6.Dds", true},
      {"tex1_4x4_04_6_mip2.dds", false}, {"tex1_4x4_05_6_mip.dds", false}, {"tex1_4x4_06_6.tga", false},
      {"tex1_4x4_07_6.dds.bak", false},  {"TEX1_4x4_08_6.dds", false},     {"tex1_4x4_09_6", false},
  };
  for (const Case& c : cases) touch(mRoot / c.name);
  fs::create_directories(mRoot / "tex1_4x4_0a_6.dds");  // a folder named like a file
  const std::vector<std::string> files = registered_files(load_registrations(mRoot, 0), mRoot);
  for (const Case& c : cases) {
    EXPECT_EQ(std::count(files.begin(), files.end(), c.name), c.registered ? 1 : 0) << c.name;
  }
  EXPECT_EQ(files.size(), 3u);
}

}  // namespace

namespace {

// A link named like a replacement whose target cannot exist is an entry that is not there: the
// scan skips it and keeps the pack's other files, whatever error the link's status gives.
TEST_F(ScanTest, LinksToNamesThatCannotExistAreSkipped) {
  struct Case {
    const char* name;
    std::string target;  // relative to the link's folder
  };
  const Case cases[] = {
      {"to nothing", "missing.dds"},
      {"through a plain file", "plain/tex1_4x4_03_6.dds"},
      {"to a name too long for the file system", std::string(300, 'n') + ".dds"},
      {"through a too-long folder name", std::string(300, 'f') + "/tex1_4x4_03_6.dds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    fs::remove_all(mRoot);
    touch(mRoot / "tex1_4x4_01_6.dds");
    touch(mRoot / "plain");
    touch(mRoot / "z" / "tex1_4x4_09_6.dds");
    fs::create_symlink(c.target, mRoot / "tex1_4x4_02_6.dds");
    std::vector<RegistrationHandle> handles;
    EXPECT_NO_THROW(handles = load_registrations(mRoot, 0));
    const std::vector<std::string> want = {"tex1_4x4_01_6.dds", "z/tex1_4x4_09_6.dds"};
    EXPECT_EQ(registered_files(handles, mRoot), want);
  }
}

}  // namespace

namespace {

// Links that never lead back into their own path but join again below ("diamonds") are no cycle:
// a chain of folders each holding two links to the next would have the walk take every one of the
// 2^depth paths. Each folder's files are still found, under the path that sorts first.
TEST_F(ScanTest, LinksThatJoinAgainAreNotWalkedOncePerPath) {
  constexpr uint32_t kFolders = 31;  // d00 .. d30: the last one's file is 31 deep through the links
  for (uint32_t k = 0; k < kFolders; ++k) {
    char folder[8];
    std::snprintf(folder, sizeof folder, "d%02u", k);
    touch(mRoot / folder / ("tex1_4x4_" + std::to_string(100 + k) + "_6.dds"));
    if (k + 1 < kFolders) {
      char next[8];
      std::snprintf(next, sizeof next, "d%02u", k + 1);
      for (const char* link : {"x", "y", "z"}) fs::create_directory_symlink(fs::absolute(mRoot / next), mRoot / folder / link);
    }
  }
  std::vector<RegistrationHandle> handles;
  EXPECT_TRUE(finishes([&] { handles = load_registrations(mRoot, 0); }));
  std::vector<std::string> want;
  std::string path = "d00";
  for (uint32_t k = 0; k < kFolders; ++k) {
    want.push_back(path + "/tex1_4x4_" + std::to_string(100 + k) + "_6.dds");
    path += "/x";
  }
  EXPECT_EQ(registered_files(handles, mRoot), want);
}

}  // namespace
