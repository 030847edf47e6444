// Archives mounted from the disc in all four modes return the same resources; path resolution
// through the volume calls, reuse of mounted archives, images in memory, finders, refusals.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "Zcore/ZCOArchive.h"
#include "Zcore/ZCOMemArchive.h"
#include "tests/libs/Zorvane/Zcore/dvdfile/zcore_disc_env.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/archive/compression.h"
#include "tools/fixtures/archive/sample_data.h"

namespace {

using kvr::fixtures::ArchiveBuilder;
using kvr::fixtures::ArchiveImage;
using kvr::fixtures::Compression;
using zcore_disc::Bytes;
using zcore_disc::ConsoleBuffer;
using zcore_disc::ReportOf;

// The sound directory is found by this code, the first four letters of its name in capitals.
// Lookups with it see wave.bin and far.bin and nothing from the other directories.
constexpr std::uint32_t kTypeSound = 0x534F554E;  // 'SOUN'

// The name has 304 characters, more than the 256 by which volume names are compared, so a file
// name cut at that length would not be found.
const std::string kLongName = std::string(300, 'l') + ".dat";

Bytes Texture() {
  Bytes t = kvr::fixtures::randomData(96, 3);
  // The random fill can leave any value in this byte, so it is cleared by hand; otherwise the
  // header could pass for swapped before a loader has touched it.
  t[25] = 0;  // not yet marked as swapped
  return t;
}

// Every file with its contents as a loader sees them (textures swapped) and its compression.
struct TFile {
  // Holds the decoded bytes at their exact length, also for entries that are stored compressed, so
  // one comparison serves every mode.
  Bytes contents;
  // Describes the entry inside the archive, not the compression of the whole archive file, which
  // the mount table lists separately.
  Compression compression;
  // Where mode 4 keeps the entry: 0x10 main memory, 0x20 ARAM, 0x40 the disc.
  uint8_t placement;
};

struct TTestArchive {
  ArchiveImage image;
  std::map<std::string, TFile> files;  // by path from the root
};

// Unpadded metadata ends off a 32-byte boundary, so the file data starts at an unaligned offset.
TTestArchive MakeArchive(bool padMetadata) {
  TTestArchive a;
  ArchiveBuilder b("common");
  b.setInfoTail({0, 1, 0, 0, 0, 0});  // the pseudo-node holds the first entry only
  b.setPadMetadata(padMetadata);
  // Added first so that it becomes the root's first entry, the only one the pseudo-node holds.
  // That is why "/common/../timg/question.bti" resolves and "/common/../root.txt" does not.
  const size_t timg = b.addDirectory(0, "timg");
  const size_t sound = b.addDirectory(0, "sound");
  const size_t deep = b.addDirectory(timg, "deep");
  // Feeds the builder and the table of expected contents from the same arguments, so the two
  // cannot drift apart. The path is the key in the table, the name is what the archive stores.
  auto add = [&](size_t dir, const std::string& path, const std::string& name, Bytes data, Compression c,
                 uint8_t placement) {
    b.addFile(dir, name, data, {c, placement, {}});
    // This must come after addFile, because the data is moved away here.
    a.files[path] = {std::move(data), c, placement};
  };
  // Each placement gets at least one stored and one compressed entry, so mode 4 meets both kinds
  // in main memory, in ARAM and on the disc.
  add(timg, "/timg/question.bti", "question.bti", Texture(), Compression::kNone, 0x10);
  add(timg, "/timg/packed.bin", "packed.bin", kvr::fixtures::mixedData(5000, 1), Compression::kYaz0, 0x20);
  add(sound, "/sound/wave.bin", "wave.bin", kvr::fixtures::randomData(3000, 2), Compression::kNone, 0x20);
  add(sound, "/sound/far.bin", "far.bin", kvr::fixtures::mixedData(4000, 3), Compression::kNone, 0x40);
  add(deep, "/timg/deep/small.szp", "small.szp", kvr::fixtures::mixedData(2000, 4), Compression::kYay0, 0x40);
  add(deep, "/timg/deep/packed.szs", "packed.szs", kvr::fixtures::mixedData(2500, 6), Compression::kYaz0, 0x10);
  // At 33 bytes this is one past a 32-byte unit, so a copy of it reports 64 bytes while its
  // resource size stays 33.
  add(0, "/root.txt", "root.txt", Bytes(33, 'r'), Compression::kNone, 0x10);
  add(0, "/" + kLongName, kLongName, kvr::fixtures::randomData(100, 5), Compression::kNone, 0x40);
  a.image = b.build();
  // What a fetch delivers: the texture header swapped once.
  Bytes& texture = a.files["/timg/question.bti"].contents;
  // Only the expected copy is swapped, after the image was built. The image keeps the raw header,
  // so a fetch matches only if the loader swaps exactly once: no swap or a second one gives
  // different bytes.
  ZCOArcTables::swapLoadedResource("question.bti", texture.data(), static_cast<std::uint32_t>(texture.size()), nullptr);
  return a;
}

// Objects in one source file are initialised from top to bottom, so this must stay below kLongName
// and above the disc environment, which copies its bytes.
const TTestArchive kArchive = MakeArchive(true);
// Only the bytes are kept. The fixture data comes from fixed seeds, so kArchive.files describes
// the contents of this image too.
const Bytes kUnpadded = MakeArchive(false).image.bytes;

// Takes the image by value, so the shared archive stays intact. The node count follows the 32-byte
// header in big-endian order, and its low byte turns the four directories, root included, into
// 255.
Bytes Corrupt(Bytes image) {
  image[0x20 + 3] = 0xFF;  // 255 nodes: the node table runs past the metadata
  return image;
}

// The header's file-data length (the entries stay inside it).
Bytes WithDataLength(Bytes image, std::uint32_t length) {
  // Writes the length in big-endian order: for 0xFFFFFFF0 the shifts 24, 16, 8 and 0 give FF, FF,
  // FF and F0.
  for (int i = 0; i < 4; ++i) image[0x10 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  return image;
}

// Reads the field that WithDataLength writes, so a case can be set a few bytes past the true
// length. Each byte is widened to unsigned before the shift, because a high byte shifted by 24
// would reach the sign bit of an int.
std::uint32_t DataLength(const Bytes& image) {
  return std::uint32_t(image[0x10]) << 24 | std::uint32_t(image[0x11]) << 16 | std::uint32_t(image[0x12]) << 8 |
         image[0x13];
}

// A second archive whose root name is 256 characters long.
Bytes LongVolume() {
  ArchiveBuilder b(std::string(256, 'v'));
  b.addFile(0, "f.bin", Bytes(40, 'f'));
  return b.build().bytes;
}

// An archive whose Yaz0 entries claim 0xFFFFFFF0 decoded bytes, one in each placement.
Bytes LyingEntries() {
  ArchiveBuilder b("lying");
  for (const auto& [name, placement] : {std::pair{"main.szs", 0x10}, {"aram.szs", 0x20}, {"disc.szs", 0x40}}) {
    b.addFile(0, name, kvr::fixtures::mixedData(5000, 7), {Compression::kYaz0, static_cast<uint8_t>(placement), {}});
  }
  // The entries are encoded honestly first; their headers can be changed only in the finished
  // image, where the offsets are known.
  ArchiveImage image = b.build();
  for (const char* path : {"/main.szs", "/aram.szs", "/disc.szs"}) {
    // File entries are 20 bytes each and lie one after another, so entry 2 starts 40 bytes behind
    // entryOffset.
    const std::size_t entry = image.entryOffset + image.entryIndex.at(path) * 20;
    // Bytes 8 to 11 of an entry hold the big-endian offset of its data, counted from the start of
    // the file data and not from the start of the image.
    const std::size_t data = image.dataOffset + (std::size_t(image.bytes[entry + 8]) << 24 |
                                                 std::size_t(image.bytes[entry + 9]) << 16 |
                                                 std::size_t(image.bytes[entry + 10]) << 8 | image.bytes[entry + 11]);
    // Rounding this up to 32 in 32 bits wraps: 0xFFFFFFF0 + 31 is 0x0F, which masks down to 0. The
    // four bytes replace the decoded size that follows the "Yaz0" magic; the stream behind it
    // still decodes to 5000 bytes.
    const std::uint8_t claimed[4] = {0xFF, 0xFF, 0xFF, 0xF0};
    std::memcpy(&image.bytes[data + 4], claimed, 4);
  }
  return image.bytes;
}

// The pointer exists only so that the registration runs before main; GoogleTest owns the
// environment and deletes it. The keys become disc paths with a leading slash, and the finder test
// lists this whole directory, so a new file here must be added there as well.
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new zcore_disc::Environment({
    {"arc/plain.arc", kArchive.image.bytes},
    {"arc/yaz0.arc", kvr::fixtures::encodeYaz0(kArchive.image.bytes)},
    {"arc/yay0.arc", kvr::fixtures::encodeYay0(kArchive.image.bytes)},
    {"arc/bad.arc", Corrupt(kArchive.image.bytes)},
    {"arc/lying.arc", LyingEntries()},
    {"arc/data_wraps.arc", WithDataLength(kArchive.image.bytes, 0xFFFFFFF0)},
    {"arc/data_past_end.arc", WithDataLength(kArchive.image.bytes, DataLength(kArchive.image.bytes) + 0x20)},
    {"arc/data_past_end_yaz0.arc",
     kvr::fixtures::encodeYaz0(WithDataLength(kArchive.image.bytes, DataLength(kArchive.image.bytes) + 1))},
    {"arc/unpadded.arc", kUnpadded},
    {"arc/unpadded_yaz0.arc", kvr::fixtures::encodeYaz0(kUnpadded)},
    {"arc/unpadded_yay0.arc", kvr::fixtures::encodeYay0(kUnpadded)},
}));

// 33 gives 64, 32 stays 32 and 0 stays 0.
std::uint32_t RoundUp32(std::size_t v) { return static_cast<std::uint32_t>((v + 31) & ~std::size_t{31}); }

// The volume list and the ARAM heap are shared by the whole process, so the fixture empties the
// one and checks the other around each test.
class ArchiveMount : public ::testing::Test {
protected:
  // Blocks that an earlier test left behind after a failed assertion would otherwise take space
  // from this one.
  void SetUp() override { ZCOAram::manager()->blockHeap()->releaseAll(); }
  void TearDown() override {
    // A volume left behind would do harm in the next test: its name would still be found, and a
    // second mount of the same path would return it with its old mode.
    EXPECT_EQ(ZCOFileLoader::volumeList().count(), 0u) << "a test left a volume mounted";
  }
};

TEST_F(ArchiveMount, EveryModeReturnsTheSameResources) {
  // The low byte of the big-endian metadata length is enough for this check, since the higher
  // bytes add multiples of 256, which 32 divides. A length ending in 0x2C, for example, leaves 12.
  ASSERT_NE(kUnpadded[0x0F] % 32, 0) << "the unpadded archive's metadata length must not be a multiple of 32";
  const struct {
    const char* path;
    std::uint8_t mode;
    // What archiveCompression reports for the archive file itself: 0 for none, 1 for Yay0, 2 for
    // Yaz0.
    std::int32_t compression;
  } mounts[] = {
      {"/arc/plain.arc", 1, 0}, {"/arc/plain.arc", 2, 0}, {"/arc/plain.arc", 3, 0}, {"/arc/plain.arc", 4, 0},
      {"/arc/yaz0.arc", 1, 2},  {"/arc/yaz0.arc", 2, 2},  {"/arc/yaz0.arc", 3, 2},  {"/arc/yaz0.arc", 4, 2},
      {"/arc/yay0.arc", 1, 1},  {"/arc/yay0.arc", 4, 1},
      {"/arc/unpadded.arc", 1, 0}, {"/arc/unpadded.arc", 2, 0}, {"/arc/unpadded.arc", 3, 0},
      {"/arc/unpadded.arc", 4, 0}, {"/arc/unpadded_yaz0.arc", 4, 2}, {"/arc/unpadded_yay0.arc", 4, 1},
  };
  for (const auto& m : mounts) {
    SCOPED_TRACE(testing::Message() << m.path << " in mode " << int(m.mode));
    ZCOArchive* archive = ZCOArchive::mountArchive(m.path, m.mode, nullptr, 1);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->mountMode(), m.mode);
    EXPECT_EQ(archive->archiveCompression(), m.compression);
    // The volume goes by the name of the archive's root directory, so plain.arc and yaz0.arc both
    // mount as "common" and cannot be told apart by name.
    EXPECT_EQ(ZCOFileLoader::volumeByName("common"), archive);
    for (const auto& [path, file] : kArchive.files) {
      SCOPED_TRACE(path);
      // A compressed archive's disc part cannot be read from a Yay0 file (fatal, tested apart).
      if (m.mode == 4 && m.compression == 1 && file.placement == 0x40) continue;
      const std::string full = "/common" + path;
      const Bytes& expected = file.contents;
      // Copies deliver decoded bytes in every mode.
      ConsoleBuffer buffer(RoundUp32(expected.size()) + 64);
      const std::uint32_t copied = archive->copyResourceAt(buffer.data(), buffer.size(), path.c_str());
      // A stored entry is copied in whole 32-byte units, so 33 bytes report 64. A compressed entry
      // reports its decoded size as it is: 5000, not 5024.
      const std::uint32_t wantCopied =
          file.compression == Compression::kNone ? RoundUp32(expected.size()) : static_cast<std::uint32_t>(expected.size());
      EXPECT_EQ(copied, wantCopied);
      EXPECT_TRUE(buffer.bytes(static_cast<std::uint32_t>(expected.size())) == expected) << "copied bytes differ";
      // Fetches of compressed entries depend on the mode, so the pointer checks below cover stored
      // entries only.
      if (file.compression != Compression::kNone) continue;
      // Stored files by path through the volume calls, twice: the second fetch is the same
      // pointer and the texture stays swapped once.
      const auto* data = static_cast<const std::uint8_t*>(ZCOFileLoader::getResourceByPath(full.c_str()));
      ASSERT_NE(data, nullptr);
      EXPECT_TRUE(Bytes(data, data + expected.size()) == expected) << "fetched bytes differ";
      EXPECT_EQ(ZCOFileLoader::getResourceByPath(full.c_str()), data);
      EXPECT_TRUE(Bytes(data, data + expected.size()) == expected) << "a second fetch changed the bytes";
      EXPECT_EQ(ZCOFileLoader::getResourceSize(data, nullptr), expected.size());
    }
    // An archive held in main memory hands out a compressed entry as it is stored, which
    // AnImageIsMountedOnceAndCanBeRemounted checks, so mode 1 is left out here.
    if (m.mode != 1) {
      // Compressed entries fetched from ARAM or the disc are decoded as well.
      const TFile& packed = kArchive.files.at("/timg/packed.bin");
      const auto* data = static_cast<const std::uint8_t*>(archive->acquireResourceAt("/timg/packed.bin"));
      ASSERT_NE(data, nullptr);
      EXPECT_TRUE(Bytes(data, data + packed.contents.size()) == packed.contents);
    }
    archive->releaseAllResources();
    // The volume must be gone before the next row. The rows share one volume name, and mounting
    // the same path again would return this archive in its old mode instead of creating one in the
    // new mode.
    archive->releaseMount();
    EXPECT_EQ(ZCOFileLoader::volumeByName("common"), nullptr);
  }
}


TEST_F(ArchiveMount, PathsResolveThroughTheVolumeCalls) {
  ZCOArchive* archive = ZCOArchive::mountArchive("/arc/plain.arc", 1, nullptr, 1);
  ASSERT_NE(archive, nullptr);
  // Kept as the reference pointer for the relative lookups below: a resource that is already
  // loaded comes back at the same address.
  auto* question = ZCOFileLoader::getResourceByPath("/common/timg/question.bti");
  ASSERT_NE(question, nullptr);
  const struct {
    const char* path;
    const char* finds;  // the file's path from the root, or null for none
  } cases[] = {
      {"/common/timg/question.bti", "/timg/question.bti"},
      {"/COMMON/timg/question.bti", "/timg/question.bti"},
      {"/common/TIMG/Question.BTI", "/timg/question.bti"},
      {"/common/timg/", nullptr},
      {"/common/timg/question.bti/", nullptr},
      {"/", nullptr},
      {"/common", nullptr},
      {"/common/", nullptr},
      {"/common/./timg/question.bti", "/timg/question.bti"},
      {"/common/timg/../timg/question.bti", "/timg/question.bti"},
      {"/common/timg/deep/../../root.txt", "/root.txt"},
      {"/common/../timg/question.bti", "/timg/question.bti"},  // the root's ".." leads to the pseudo-node
      {"/common/../root.txt", nullptr},                        // which holds only the first entry
      {"/nothere/root.txt", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    void* got = ZCOFileLoader::getResourceByPath(c.path);
    void* want = c.finds != nullptr ? archive->acquireResourceAt(c.finds) : nullptr;
    EXPECT_EQ(got, want);
    if (c.finds != nullptr) {
      // Two null pointers would satisfy the comparison above, so a path that should resolve must
      // also give a pointer.
      EXPECT_NE(got, nullptr);
    }
  }
  const std::string longPath = "/common/" + kLongName;
  const auto* longFile = static_cast<const std::uint8_t*>(ZCOFileLoader::getResourceByPath(longPath.c_str()));
  ASSERT_NE(longFile, nullptr) << "a 300-character name";
  EXPECT_TRUE(Bytes(longFile, longFile + 100) == kArchive.files.at("/" + kLongName).contents);

  // This lookup is exact, while the volume part of a path ignores case, as the
  // "/COMMON/timg/question.bti" row shows.
  EXPECT_EQ(ZCOFileLoader::volumeByName("COMMON"), nullptr) << "names are compared as they are";
  EXPECT_EQ(ZCOFileLoader::volumeByName("common"), archive);

  // Relative paths start at the current directory of the current volume.
  EXPECT_FALSE(ZCOFileLoader::changeDirectoryByPath("/common/timg/"));
  EXPECT_FALSE(ZCOFileLoader::changeDirectoryByPath("/"));
  // Sets the current volume and the current directory together; the relative lookups and the count
  // in "deep" below depend on both.
  ASSERT_TRUE(ZCOFileLoader::changeDirectoryByPath("/COMMON/timg"));
  EXPECT_EQ(ZCOFileLoader::currentVolume(), archive);
  EXPECT_EQ(ZCOFileLoader::getResourceByPath("question.bti"), question);
  EXPECT_EQ(ZCOFileLoader::getResourceByPath("deep/../question.bti"), question);
  EXPECT_EQ(ZCOFileLoader::getResourceByPath("/nothere/question.bti"), nullptr)
      << "a volume that is not mounted, even though the current one holds the rest";
  EXPECT_EQ(archive->fileCountIn("deep"), 4u) << "two files, \".\" and \"..\"";
  ASSERT_TRUE(ZCOFileLoader::changeDirectoryByPath("/common"));
  EXPECT_EQ(ZCOFileLoader::currentDirectory(), 0u);
  // Two directories, two files, "." and ".." make six. The leading slash means the archive's root
  // here, not a volume name.
  EXPECT_EQ(archive->fileCountIn("/"), 6u);
  EXPECT_EQ(ZCOFileLoader::getResourceByPath("timg/question.bti"), question);
  archive->releaseMount();
}

TEST_F(ArchiveMount, AVolumeNameIsComparedByItsFirst256Characters) {
  // The root name is 256 times 'v' and the path asks for 300 times 'V', so the lookup succeeds
  // only if case is ignored and everything past the 256th character is dropped.
  Bytes image = LongVolume();
  ConsoleBuffer copy(static_cast<std::uint32_t>(image.size()));
  std::memcpy(copy.data(), image.data(), image.size());
  // Declared after the buffer and so destroyed before it: the image outlives the archive even when
  // an assertion leaves the test early.
  ZCOMemArchive archive;
  ASSERT_TRUE(archive.mountImage(copy.data(), copy.size(), 0));
  const std::string path = "/" + std::string(300, 'V') + "/f.bin";
  const auto* f = static_cast<const std::uint8_t*>(ZCOFileLoader::getResourceByPath(path.c_str()));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Bytes(f, f + 40), Bytes(40, 'f'));
  archive.unmountImage();
}

TEST_F(ArchiveMount, MountingTwiceCountsTwoAndTheLastReleaseUnmounts) {
  ZCOArchive* first = ZCOArchive::mountArchive("/arc/plain.arc", 1, nullptr, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->mMountCount, 1u);
  // The path is matched without regard to case, and the existing archive is returned with its
  // count raised. Each successful mount therefore needs its own releaseMount.
  EXPECT_EQ(ZCOArchive::mountArchive("/ARC/PLAIN.ARC", 3, nullptr, 2), first) << "mode, heap and direction are ignored";
  EXPECT_EQ(first->mMountCount, 2u);
  EXPECT_EQ(first->mountMode(), 1);
  first->releaseMount();
  EXPECT_EQ(ZCOFileLoader::volumeByName("common"), first);
  first->releaseMount();
  // From here on the pointer serves only for comparison, if at all; the lookup by name shows that
  // the volume is gone.
  EXPECT_EQ(ZCOFileLoader::volumeByName("common"), nullptr);

  EXPECT_EQ(ZCOArchive::mountArchive("/arc/none.arc", 1, nullptr, 1), nullptr);
  // The modes run from 1 to 4, so 5 is refused although the file exists.
  EXPECT_EQ(ZCOArchive::mountArchive("/arc/plain.arc", 5, nullptr, 1), nullptr);
  EXPECT_EQ(ZCOArchive::mountArchive("/arc", 1, nullptr, 1), nullptr) << "a directory";
}

TEST_F(ArchiveMount, AnImageIsMountedOnceAndCanBeRemounted) {
  Bytes image = kArchive.image.bytes;
  // Mounting swaps the texture header inside the image, so it works on a copy and the shared
  // kArchive stays unswapped for the other tests.
  ConsoleBuffer copy(static_cast<std::uint32_t>(image.size()));
  std::memcpy(copy.data(), image.data(), image.size());
  ZCOMemArchive first;
  ZCOMemArchive second;
  ASSERT_TRUE(first.mountImage(copy.data(), copy.size(), 0));
  EXPECT_FALSE(second.mountImage(copy.data(), copy.size(), 0));
  // The refused mount is still counted on the archive that holds the image, while the second
  // object stays unmounted.
  EXPECT_EQ(first.mMountCount, 2u);
  EXPECT_FALSE(second.mMounted);
  // The texture was swapped at mount; a fetch finds the mark and leaves it.
  const TFile& texture = kArchive.files.at("/timg/question.bti");
  const auto* t = static_cast<const std::uint8_t*>(first.acquireResourceAt("/timg/question.bti"));
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(Bytes(t, t + texture.contents.size()) == texture.contents);
  // A compressed entry is fetched as stored; a copy into 64 bytes decodes 64.
  const auto* packed = static_cast<const std::uint8_t*>(first.acquireResourceAt("/timg/packed.bin"));
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(std::memcmp(packed, "Yaz0", 4), 0);
  ConsoleBuffer small(64 + 32);
  // A limit of 70 is cut down to whole 32-byte units, which gives 64. The buffer has 96 bytes, so
  // the last 32 show whether anything was written behind that point, bytes 64 to 69 included.
  EXPECT_EQ(first.copyResourceAt(small.data(), 70, "/timg/packed.bin"), 64u);
  EXPECT_TRUE(small.bytes(64) == Bytes(kArchive.files.at("/timg/packed.bin").contents.begin(),
                                       kArchive.files.at("/timg/packed.bin").contents.begin() + 64));
  EXPECT_EQ(Bytes(small.data() + 64, small.data() + 96), Bytes(32, 0xEE)) << "written past 64";
  // One call unmounts the image although the count stands at 2, unlike releaseMount, which has to
  // be called once for each mount.
  first.unmountImage();
  EXPECT_EQ(ZCOFileLoader::volumeByName("common"), nullptr);
  ASSERT_TRUE(second.mountImage(copy.data(), copy.size(), 0)) << "the image is swapped already; it mounts again";
  EXPECT_NE(second.acquireResourceAt("/root.txt"), nullptr);
  second.unmountImage();
}

TEST_F(ArchiveMount, FindersListDirectoriesOfArchivesAndOfTheDisc) {
  ZCOArchive* archive = ZCOArchive::mountArchive("/arc/plain.arc", 3, nullptr, 1);
  ASSERT_NE(archive, nullptr);
  // Takes ownership of the finder and deletes it. A null finder gives an empty string, so a
  // missing directory has to be compared with nullptr directly.
  auto names = [](ZCOFileFinder* finder) {
    std::string all;
    // A new finder already stands on its first entry, so the loop reads before it advances.
    for (bool more = finder != nullptr && finder->mAvailable; more; more = finder->findNextFile()) {
      all += std::string(finder->mName) + (finder->mIsDirectory ? "/ " : " ");
    }
    delete finder;
    return all;
  };
  EXPECT_EQ(names(ZCOFileLoader::openDirectoryByPath("/common/timg")), "deep/ question.bti packed.bin ./ ../ ");
  EXPECT_EQ(names(archive->openDirectory("/")), "timg/ sound/ root.txt " + kLongName + " ./ ../ ");
  EXPECT_EQ(ZCOFileLoader::openDirectoryByPath("/common/nothere"), nullptr);
  // A listing by type holds files only, while a listing by path also ends with "." and "..".
  EXPECT_EQ(names(archive->openDirectoryByType(kTypeSound)), "wave.bin far.bin ");
  EXPECT_EQ(names(archive->openDirectoryByType(0x4E4F4E45)), "") << "no directory of that type";
  ZCOArcFinder empty(archive, 3, 0);
  EXPECT_FALSE(empty.mAvailable);
  EXPECT_FALSE(empty.findNextFile());
  // Counts the eight files of the whole archive; unlike fileCountIn it leaves out directories, "."
  // and "..".
  EXPECT_EQ(archive->countFiles(), 8u);
  EXPECT_EQ(archive->countFilesInType(kTypeSound), 2u);

  EXPECT_EQ(names(new ZCODvdFinder("/arc")),
            "bad.arc data_past_end.arc data_past_end_yaz0.arc data_wraps.arc lying.arc plain.arc unpadded.arc "
            "unpadded_yay0.arc unpadded_yaz0.arc yay0.arc yaz0.arc ");
  ZCODvdFinder notDirectory("/arc/plain.arc");
  EXPECT_FALSE(notDirectory.mAvailable);

  // By type, by name, by index and by id.
  const TFile& wave = kArchive.files.at("/sound/wave.bin");
  const auto* byType = static_cast<const std::uint8_t*>(ZCOFileLoader::getResourceByType(kTypeSound, "WAVE.BIN", nullptr));
  ASSERT_NE(byType, nullptr);
  EXPECT_TRUE(Bytes(byType, byType + wave.contents.size()) == wave.contents);
  EXPECT_EQ(ZCOFileLoader::getResourceByName("wave.bin", nullptr), byType);
  EXPECT_EQ(archive->acquireResource(ZCOArchive::kAnyType, "wave.bin"), byType);
  const std::uint32_t index = kArchive.image.entryIndex.at("/sound/wave.bin");
  // The resource is loaded already, so every way of asking returns the same pointer. In this
  // archive a file's id equals its entry index.
  EXPECT_EQ(archive->getResourceByIndex(index), byType);
  EXPECT_EQ(archive->getResourceById(index), byType);
  EXPECT_EQ(archive->fileAttribute(index) & ZCO_ARC_FILE, ZCO_ARC_FILE);
  // question.bti exists, but in timg: a lookup by type searches only the directory of that type.
  EXPECT_EQ(ZCOFileLoader::getResourceByType(kTypeSound, "question.bti", nullptr), nullptr);
  EXPECT_EQ(archive->resourceSize(byType), wave.contents.size());
  EXPECT_TRUE(ZCOFileLoader::releaseResourceAnywhere(const_cast<std::uint8_t*>(byType), nullptr));
  // After the release the archive no longer knows the pointer, and 0xFFFFFFFF stands for an
  // unknown size. The pointer is only a key from here on; its bytes must not be read.
  EXPECT_EQ(archive->resourceSize(byType), 0xFFFFFFFFu);
  EXPECT_FALSE(archive->releaseResource(const_cast<std::uint8_t*>(byType))) << "released already";
  archive->releaseMount();
}

TEST(ArchiveMountDeathTest, TheDiscPartOfAYay0CompressedArchiveIsFatal) {
  // In this style GoogleTest starts the test program again for the child instead of continuing in
  // a forked copy, so the disc environment and its threads are set up afresh there. The mount
  // happens only in the child and leaves nothing to release here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ZCOArchive* archive = ZCOArchive::mountArchive("/arc/yay0.arc", 4, nullptr, 1);
        archive->acquireResourceAt("/sound/far.bin");
      },
      ::testing::ExitedWithCode(3), "libs/Zorvane/src/Zcore/ZCODvdArchive:608: Sorry, not prepared for SZP archive\\.");
}

// A decoded length within 31 bytes of 4 GiB must not round to a tiny buffer that the decoder
// then overruns.
TEST_F(ArchiveMount, AnEntryClaimingNearly4GiBDecodedIsNotFetched) {
  const struct {
    std::uint8_t mode;
    const char* path;
  } cases[] = {{2, "/aram.szs"}, {3, "/disc.szs"}, {4, "/aram.szs"}, {4, "/disc.szs"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " in mode " << int(c.mode));
    ZCOArchive* archive = ZCOArchive::mountArchive("/arc/lying.arc", c.mode, nullptr, 1);
    ASSERT_NE(archive, nullptr);
    // Starts as a value that is not null, so the check below proves that the fetch ran and
    // answered null.
    void* data = reinterpret_cast<void*>(1);
    // Measured after the mount, so the archive's own memory is not counted and any difference
    // comes from the refused fetch.
    const std::uint32_t before = zcore_disc::FreeBytes();
    ReportOf([&] { data = archive->acquireResourceAt(c.path); });
    EXPECT_EQ(data, nullptr);
    EXPECT_TRUE(ZCOHeap::currentHeap()->check()) << "the heap was overrun";
    EXPECT_EQ(zcore_disc::FreeBytes(), before);
    archive->releaseMount();
  }
}

// A volume of another kind that answers every name with its marker.
class TOtherVolume : public ZCOFileCache {
public:
  void* acquireResource(std::uint32_t, const char*) override { return &mMarker; }
  // Only the address matters, as it identifies the answer; the value is never read.
  int mMarker = 0;
};

TEST_F(ArchiveMount, NameLookupsReachEveryVolumeKindAndTypeLookupsOnlyArchives) {
  TOtherVolume other;
  // Placed at the front, so a lookup that goes through the volumes meets this one first.
  ZCOFileLoader::volumeList().prepend(&other.mVolumeLink);
  EXPECT_EQ(ZCOFileLoader::getResourceByName("anything", nullptr), &other.mMarker);
  // This volume would answer any type, so null means that it was never asked.
  EXPECT_EQ(ZCOFileLoader::getResourceByType(kTypeSound, "anything", nullptr), nullptr);
  EXPECT_EQ(ZCOFileLoader::getResourceSize(&other.mMarker, nullptr), 0xFFFFFFFFu);
  // The object lives on the stack; without this the global list would keep a link to it after the
  // test ends.
  other.mVolumeLink.unlink();
}

TEST_F(ArchiveMount, ABadArchiveIsRefusedInEveryModeAndLeavesNothingBehind) {
  const struct {
    const char* path;
    // A part of the message that must appear, so that a mount failing for an unrelated reason does
    // not pass.
    const char* report;
  } cases[] = {
      {"/arc/bad.arc", "runs past the end of the metadata"},
      {"/arc/data_wraps.arc", "runs past the end"},
      {"/arc/data_past_end.arc", "runs past the end"},
      {"/arc/data_past_end_yaz0.arc", "runs past the end"},
  };
  for (const auto& c : cases) {
    for (std::uint8_t mode : {1, 2, 3, 4}) {
      SCOPED_TRACE(testing::Message() << c.path << " in mode " << int(mode));
      ZCOArchive* archive = reinterpret_cast<ZCOArchive*>(1);
      // Taken before the mount, so ARAM claimed by a mount that fails halfway shows up as a
      // difference.
      const std::uint32_t aramFree = ZCOAram::manager()->blockHeap()->totalFreeSize();
      const std::string report = ReportOf([&] { archive = ZCOArchive::mountArchive(c.path, mode, nullptr, 1); });
      EXPECT_EQ(archive, nullptr);
      EXPECT_NE(report.find(c.report), std::string::npos) << report;
      EXPECT_EQ(ZCOFileLoader::currentVolume(), nullptr);
      EXPECT_EQ(ZCOAram::manager()->blockHeap()->totalFreeSize(), aramFree);
      // If a mount succeeds against expectation, it is released so that the next mode does not get
      // the same archive back. The starting value 1 is not an object and must not be touched.
      if (archive != nullptr && archive != reinterpret_cast<ZCOArchive*>(1)) archive->releaseMount();
    }
  }
}

}  // namespace
