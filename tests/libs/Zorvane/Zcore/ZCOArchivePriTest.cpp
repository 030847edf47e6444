// 'RARC' archive tables: path resolution, finders, the in-place swaps and refusals of bad tables.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Zcore/ZCOArchivePri.h"
#include "tools/fixtures/archive/archive_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvr::fixtures::ArchiveBuilder;
using kvr::fixtures::ArchiveImage;
using kvr::fixtures::Compression;

// Builds small archives in memory with ArchiveBuilder, opens them through ZCOArcTables and checks
// lookups, byte swapping and refusals. The builder's image is big-endian and stays as built, so
// expected numbers are read from it with readBE32, while the swapped copy is read with native.
// Opened keeps that copy together with the tables that point into it, and its ok flag has to be
// checked before the tables are used. Tests of refusals corrupt a copy, try to open or swap it,
// and require the bytes to be the same afterwards.
constexpr uint32_t fourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint8_t(s[3]);
}

void putBE16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}

void putBE32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = uint8_t(v >> (24 - 8 * i));
}

uint32_t readBE32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Copies through memcpy because an offset into a byte vector need not be aligned for T, and
// reading through a cast pointer would break the aliasing rules. The result is in host order, so
// on a little-endian host it equals the value given to putBE16 or putBE32 only after a swap: bytes
// 00 40 read as 0x4000 before and 0x40 after.
template <class T>
T native(const Bytes& b, size_t at) {
  T v;
  std::memcpy(&v, &b[at], sizeof(T));
  return v;
}

// A texture header: width 0x40 at 2, height 0x20 at 4, u16 0x0102 at 10 and 26, u32 at 12 and 28.
Bytes textureBytes() {
  // The zero fill matters for byte 25, where the swap leaves its mark 'Z': a texture that already
  // carried the mark would be taken as swapped and left alone.
  Bytes b(64, 0);
  putBE16(b, 2, 0x40);
  putBE16(b, 4, 0x20);
  putBE16(b, 10, 0x0102);
  putBE32(b, 12, 0x11223344);
  putBE16(b, 26, 0x0304);
  putBE32(b, 28, 0x55667788);
  return b;
}

// A font of four blocks with a recognisable value in each field that gets swapped.
Bytes fontBytes() {
  // The header takes 32 bytes and the blocks 0x60, 0x80 in all: INF1 at 0x20, WID1 at 0x40, MAP1
  // at 0x50 and GLY1 at 0x60. Other tests patch and check fields at these offsets, so a change of
  // size or order here has to be carried over to them.
  Bytes b(32 + 0x20 + 0x10 + 0x10 + 0x20, 0);
  std::memcpy(&b[0], "FONTbfn1", 8);
  putBE32(b, 4, uint32_t(b.size()));
  putBE32(b, 12, 4);
  size_t at = 32;
  auto block = [&](const char* magic, uint32_t size) {
    std::memcpy(&b[at], magic, 4);
    putBE32(b, at + 4, size);
    size_t start = at;
    at += size;
    return start;
  };
  size_t inf = block("INF1", 0x20);
  putBE16(b, inf + 8, 0x0A0B);
  putBE16(b, inf + 18, 0x1A1B);
  size_t wid = block("WID1", 0x10);
  putBE16(b, wid + 10, 0x2A2B);
  size_t map = block("MAP1", 0x10);
  putBE16(b, map + 14, 0x3A3B);
  size_t gly = block("GLY1", 0x20);
  putBE32(b, gly + 16, 0x4A4B4C4D);
  putBE16(b, gly + 30, 0x5A5B);
  return b;
}

std::string repeated(char c, size_t n) {
  return std::string(n, c);
}

// root
//   common/            type COMM
//     timg/            type TIMG: question.bti, arrow.bti
//     Capital.txt      stored with a capital
//     ""               an empty name, which no path component reaches
//   readme.txt
//   font.bfn
//   packed.bti         Yaz0-compressed
//   <300 x 'n'>
//   special.dat        id 500
ArchiveImage sampleArchive() {
  // The braces after a file's bytes give its compression, attribute bits and id; without an id the
  // entry index is used. Id 500 is far above the entry indexes, so a lookup that used the id just
  // as an index would miss special.dat.
  ArchiveBuilder b("root");
  size_t common = b.addDirectory(0, "common");
  size_t timg = b.addDirectory(common, "timg");
  b.addFile(timg, "question.bti", textureBytes());
  b.addFile(timg, "arrow.bti", textureBytes());
  b.addFile(common, "Capital.txt", Bytes(5, 'C'));
  b.addFile(common, "", Bytes(1, 'e'));
  b.addFile(0, "readme.txt", Bytes(33, 'r'));
  b.addFile(0, "font.bfn", fontBytes());
  b.addFile(0, "packed.bti", textureBytes(), {Compression::kYaz0, 0x10, {}});
  b.addFile(0, repeated('n', 300), Bytes(3, 'n'));
  b.addFile(0, "special.dat", Bytes(7, 's'), {Compression::kNone, 0x40, 500});
  return b.build();
}

// An opened copy of an archive image; the bytes stay where the tables point.
struct Opened {
  Bytes bytes;
  ZCOArcTables tables;
  ZCOErrorText error;
  bool ok = false;

  // Copies the image's bytes, so a temporary image will do and the caller's one stays big-endian.
  // The copy has to be finished before openImage, which swaps it in place and leaves the tables
  // pointing into it; bytes is declared before tables and is therefore also destroyed after them.
  explicit Opened(const ArchiveImage& image, bool swapResources = true) : bytes(image.bytes) {
    ok = tables.openImage(bytes.data(), uint32_t(bytes.size()), swapResources, &error);
  }
};

std::string describe(const ZCOArcTables& t, const ZCOArcEntry* e) {
  return e ? std::string("entry ") + std::to_string(t.indexOf(e)) + " \"" + t.nameOf(e) + "\"" : "none";
}

// resolveFile(path, current) gives the entry at `expected` (a path from the root), or none when empty.
::testing::AssertionResult resolvesTo(const ZCOArcTables& t, const ArchiveImage& image,
                                      const std::string& path, uint32_t current,
                                      const std::string& expected) {
  const ZCOArcEntry* want = expected.empty() ? nullptr : t.entryAt(image.entryIndex.at(expected));
  const ZCOArcEntry* found = t.resolveFile(path.c_str(), current);
  if (found == want)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "expected " << describe(t, want) << ", found " << describe(t, found);
}

TEST(ZCOArcTables, ResolvesFilePaths) {
  ArchiveImage image = sampleArchive();
  Opened a(image);
  ASSERT_TRUE(a.ok) << a.error.text();
  const uint32_t commonNode = a.tables.indexOf(a.tables.resolveDirectory("/common", 0));
  const std::string longName = repeated('n', 300);
  struct Case {
    std::string path;
    uint32_t current;
    std::string expected;  // path of the entry from the root; empty for none
  };
  // A leading slash starts from the root and ignores the current node; otherwise the walk starts
  // at the current node. The requested path is folded to lower case but stored names are not,
  // which is why QUESTION.BTI is found and Capital.txt is missed in both spellings. A trailing
  // slash leaves an empty last component and gives none, even though common holds an entry with an
  // empty name. Node 9999 does not exist, so a relative path from it finds nothing.
  const Case cases[] = {
      {"/common/timg/question.bti", 0, "/common/timg/question.bti"},
      {"common/timg/question.bti", 0, "/common/timg/question.bti"},
      {"timg/question.bti", commonNode, "/common/timg/question.bti"},
      {"/common/timg/question.bti", commonNode, "/common/timg/question.bti"},
      {"/COMMON/Timg/QUESTION.BTI", 0, "/common/timg/question.bti"},
      {"/common/Capital.txt", 0, ""},  // stored capitals are never found
      {"/common/capital.txt", 0, ""},
      {"/common/timg/", 0, ""},
      {"/common/", 0, ""},
      {"/common/timg/question.bti/", 0, ""},
      {"/common/timg/question.bti/x", 0, ""},
      {"/common", 0, ""},
      {"/", 0, ""},
      {"", 0, ""},
      {"//readme.txt", 0, ""},
      {"./readme.txt", 0, "/readme.txt"},  // through the "." entry
      {"/common/./timg/arrow.bti", 0, "/common/timg/arrow.bti"},
      {"/common/timg/../../readme.txt", 0, "/readme.txt"},
      {"../readme.txt", commonNode, "/readme.txt"},
      {"/" + longName, 0, "/" + longName},
      {"/" + longName.substr(0, 299) + "m", 0, ""},  // same first 256 characters, other hash
      {"/missing.txt", 0, ""},
      {"readme.txt", 9999, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.path.substr(0, 40) + "\" from node " + std::to_string(c.current));
    EXPECT_TRUE(resolvesTo(a.tables, image, c.path, c.current, c.expected));
  }
}

TEST(ZCOArcTables, ResolvesDirectoryPaths) {
  ArchiveImage image = sampleArchive();
  Opened a(image);
  ASSERT_TRUE(a.ok) << a.error.text();
  const ZCOArcTables& t = a.tables;
  // Entry records are 20 bytes long, and in a directory's record the word at 8 is its node index.
  // Reading it from the unswapped image gives an expected value that does not depend on the code
  // under test.
  const uint32_t common = readBE32(image.bytes, image.entryOffset + image.entryIndex.at("/common") * 20 + 8);
  const uint32_t timg =
      readBE32(image.bytes, image.entryOffset + image.entryIndex.at("/common/timg") * 20 + 8);
  struct Case {
    const char* path;
    uint32_t current;
    int64_t expected;  // node index, -1 for none
  };
  const Case cases[] = {
      {"/", timg, 0},
      {"/common", timg, common},
      {"/COMMON/TIMG", 0, timg},
      {"common/timg", 0, timg},
      {"timg", common, timg},
      {"/common/", 0, -1},
      {"/common/timg/..", 0, common},
      {"/..", 0, ZCOArcTables::kPseudoNode},
      {"/readme.txt", 0, -1},
      {"", 0, -1},
  };
  for (const Case& c : cases) {
    const ZCOArcNode* node = t.resolveDirectory(c.path, c.current);
    int64_t found = node ? int64_t(t.indexOf(node)) : -1;
    EXPECT_EQ(found, c.expected) << "\"" << c.path << "\" from node " << c.current;
  }
  EXPECT_STREQ(t.rootName(), "root");
  EXPECT_EQ(t.findDirectory(nullptr, timg), t.nodeAt(timg)) << "no path names the given node";
}

// The root's ".." leads to the 16 bytes in front of the node table, whose count and first entry
// are the never-swapped tail of the info block; the range is cut to the entry table.
TEST(ZCOArcTables, PseudoNodeInFrontOfTheNodeTable) {
  ArchiveBuilder b("root");
  size_t dir = b.addDirectory(0, "dir");
  b.addFile(dir, "inner.txt", Bytes(4, 'i'));
  b.addFile(0, "outer.txt", Bytes(4, 'o'));
  // Built once just to learn the index of inner.txt, which the tails below need. The later builds
  // change only the info tail, so the index stays valid; it is stored in one byte, so the archive
  // has to stay small.
  ArchiveImage probe = b.build();
  const uint32_t first = probe.entryIndex.at("/dir/inner.txt");

  const uint32_t entries = uint32_t(probe.entryIndex.size() + 4);  // with "." and ".." of both
  struct Case {
    const char* name;
    std::array<uint8_t, 6> tail;
    const char* path;
    const char* expected;
    uint32_t first;  // the pseudo-node's range after the cut
    uint32_t count;
  };
  // The tail holds a big-endian 16-bit count followed by a 32-bit first entry. With FF FF 00 00 00
  // 01 the count 65535 from entry 1 is cut to entries - 1, so the range ends exactly at the
  // table's end. With 00 01 7F 00 00 00 the first entry is 0x7F000000, past the table, and both
  // numbers become 0.
  const Case cases[] = {
      {"range over dir's entries",
       {0, 2, 0, 0, 0, uint8_t(first)},
       "/../inner.txt",
       "/dir/inner.txt",
       first,
       2},
      {"outside the range", {0, 2, 0, 0, 0, uint8_t(first)}, "/../outer.txt", nullptr, first, 2},
      {"count cut to the table", {0xFF, 0xFF, 0, 0, 0, 0}, "/../inner.txt", "/dir/inner.txt", 0, entries},
      {"cut count, name missing", {0xFF, 0xFF, 0, 0, 0, 1}, "/../missing.txt", nullptr, 1, entries - 1},
      {"first past the table", {0, 1, 0x7F, 0, 0, 0}, "/../inner.txt", nullptr, 0, 0},
      {"empty", {0, 0, 0, 0, 0, 0}, "/../outer.txt", nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b.setInfoTail(c.tail);
    ArchiveImage image = b.build();
    Opened a(image);
    ASSERT_TRUE(a.ok) << a.error.text();
    const ZCOArcNode* pseudo = a.tables.nodeAt(ZCOArcTables::kPseudoNode);
    ASSERT_NE(pseudo, nullptr);
    EXPECT_EQ(pseudo->mFirstEntry, c.first);
    EXPECT_EQ(pseudo->mEntryCount, c.count);
    EXPECT_TRUE(resolvesTo(a.tables, image, c.path, 0, c.expected ? c.expected : ""));
  }
}

TEST(ZCOArcTables, FindsEntriesByTypeNameIndexAndId) {
  ArchiveImage image = sampleArchive();
  Opened a(image);
  ASSERT_TRUE(a.ok) << a.error.text();
  const ZCOArcTables& t = a.tables;
  auto entry = [&](const char* path) { return t.entryAt(image.entryIndex.at(path)); };

  EXPECT_EQ(t.findTypedFile(fourCC("TIMG"), "question.bti"), entry("/common/timg/question.bti"));
  EXPECT_EQ(t.findTypedFile(fourCC("TIMG"), "QUESTION.bti"), entry("/common/timg/question.bti"));
  EXPECT_EQ(t.findTypedFile(fourCC("TIMG"), "timg/question.bti"), nullptr) << "the name is one component";
  EXPECT_EQ(t.findTypedFile(fourCC("COMM"), "timg"), nullptr) << "a directory is not a file";
  EXPECT_EQ(t.findTypedFile(fourCC("NONE"), "question.bti"), nullptr);
  EXPECT_EQ(t.findTypedFile(0, "question.bti"), nullptr);
  EXPECT_EQ(t.directoryByType(fourCC("TIMG")), t.resolveDirectory("/common/timg", 0));
  EXPECT_EQ(t.directoryByType(fourCC("XXXX")), nullptr);

  EXPECT_EQ(t.findNamedFile("arrow.bti"), entry("/common/timg/arrow.bti"));
  EXPECT_EQ(t.findNamedFile("timg"), entry("/common/timg")) << "directories match by name too";
  EXPECT_EQ(t.findNamedFile("nothing"), nullptr);

  ASSERT_NE(t.entryAt(t.entryCount() - 1), nullptr);
  EXPECT_EQ(t.indexOf(t.entryAt(t.entryCount() - 1)), t.entryCount() - 1);
  EXPECT_EQ(t.entryAt(t.entryCount()), nullptr);
  EXPECT_EQ(t.entryAt(0xFFFFFFFF), nullptr);

  const uint32_t readme = image.entryIndex.at("/readme.txt");
  EXPECT_EQ(t.entryById(readme), entry("/readme.txt")) << "ids default to the entry index";
  EXPECT_EQ(t.entryById(500), entry("/special.dat")) << "found by scanning";
  EXPECT_EQ(t.entryById(image.entryIndex.at("/common")), nullptr) << "directories have no id";
  EXPECT_EQ(t.entryById(0xFFFF), nullptr);
  EXPECT_EQ(t.entryById(501), nullptr);

  uint8_t attributes = 0;
  uint16_t id = 0;
  const char* name = nullptr;
  ASSERT_TRUE(t.dirEntryInfo(readme, &attributes, &id, &name));
  EXPECT_EQ(attributes, 0x11);
  EXPECT_EQ(id, readme);
  EXPECT_STREQ(name, "readme.txt");
  EXPECT_FALSE(t.dirEntryInfo(t.entryCount(), &attributes, &id, &name));
  // The 0x10 was passed to the builder, which added the other bits; with Yaz0 they make
  // compression() give 2. The uncompressed special.dat gets just 0x01 on top of its 0x40.
  EXPECT_EQ(t.fileAttribute(image.entryIndex.at("/packed.bti")), 0x80 | 0x04 | 0x10 | 0x01);
  EXPECT_EQ(t.fileAttribute(t.entryCount()), 0);
  EXPECT_EQ(entry("/packed.bti")->compression(), 2);
  EXPECT_EQ(entry("/special.dat")->attribute(), 0x41);

  // The nine are the addFile calls of sampleArchive. Directories do not count, nor do their "."
  // and ".." entries: COMM holds timg as well but gives 2, for Capital.txt and the empty name.
  EXPECT_EQ(t.countFiles(), 9u);
  EXPECT_EQ(t.countFilesInType(fourCC("TIMG")), 2u);
  EXPECT_EQ(t.countFilesInType(fourCC("COMM")), 2u);
  EXPECT_EQ(t.countFilesInType(fourCC("XXXX")), 0u);
}

TEST(ZCOArcTables, SideTableFindsLoadedPointers) {
  Opened a(sampleArchive());
  ASSERT_TRUE(a.ok) << a.error.text();
  ZCOArcTables& t = a.tables;
  int resource = 0;
  for (uint32_t i = 0; i < t.entryCount(); ++i)
    EXPECT_EQ(t.loadedPointer(t.entryAt(i)), nullptr) << "entry " << i << " starts loaded";
  const ZCOArcEntry* e = t.findNamedFile("readme.txt");
  t.setLoadedPointer(e, &resource);
  EXPECT_EQ(t.entryOf(&resource), e);
  // Unloaded entries have a null loaded pointer, so a plain search for null would hit one of them;
  // entryOf has to turn null away.
  EXPECT_EQ(t.entryOf(nullptr), nullptr) << "null names no entry";
  EXPECT_EQ(t.entryOf(&a), nullptr);
  t.setLoadedPointer(e, nullptr);
  EXPECT_EQ(t.entryOf(&resource), nullptr);
}

// The header mark makes the table swap safe to repeat; the texture and font marks do the same for
// resources, which are swapped once at open (but not while compressed).
TEST(ZCOArcTables, SwapsOnceAndMarksWhatItSwapped) {
  ArchiveImage image = sampleArchive();
  Bytes bytes = image.bytes;
  ASSERT_TRUE(ZCOArcTables::swapImage(bytes.data(), uint32_t(bytes.size()), nullptr));
  EXPECT_EQ(native<uint32_t>(bytes, 0), kZCOArcMagic);
  EXPECT_EQ(native<uint32_t>(bytes, image.infoOffset + 8), readBE32(image.bytes, image.infoOffset + 8));
  const Bytes once = bytes;
  ASSERT_TRUE(ZCOArcTables::swapImage(bytes.data(), uint32_t(bytes.size()), nullptr));
  EXPECT_EQ(bytes, once) << "a second swap changed the image";

  Opened a(image);
  ASSERT_TRUE(a.ok) << a.error.text();
  // The first open has swapped tables and resources in this buffer. Opening it again has to
  // recognise the marks on both, or the fields would turn back to big-endian.
  const Bytes opened = a.bytes;
  {
    ZCOArcTables again;
    ZCOErrorText error;
    ASSERT_TRUE(again.openImage(a.bytes.data(), uint32_t(a.bytes.size()), true, &error)) << error.text();
    EXPECT_EQ(a.bytes, opened) << "opening a swapped image changed it";
  }

  const size_t data = image.dataOffset;
  const ZCOArcEntry* tex = a.tables.findNamedFile("question.bti");
  // Data offsets in entries count from the start of the file data, not of the archive, hence the
  // added dataOffset.
  const size_t t0 = data + tex->mDataOffset;
  EXPECT_EQ(a.bytes[t0 + 25], 'Z');
  EXPECT_EQ(native<uint16_t>(a.bytes, t0 + 2), 0x40);
  EXPECT_EQ(native<uint16_t>(a.bytes, t0 + 4), 0x20);
  EXPECT_EQ(native<uint16_t>(a.bytes, t0 + 10), 0x0102);
  EXPECT_EQ(native<uint32_t>(a.bytes, t0 + 12), 0x11223344u);
  EXPECT_EQ(native<uint16_t>(a.bytes, t0 + 26), 0x0304);
  EXPECT_EQ(native<uint32_t>(a.bytes, t0 + 28), 0x55667788u);

  const ZCOArcEntry* font = a.tables.findNamedFile("font.bfn");
  const size_t f0 = data + font->mDataOffset;
  // On a little-endian host the swap reverses the magic as one 32-bit word, so FONT in the file
  // becomes TNOF in memory, and that doubles as the mark of a swapped font.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&a.bytes[f0]), 4), "TNOF");
  EXPECT_EQ(native<uint32_t>(a.bytes, f0 + 12), 4u);
  const size_t inf = f0 + 32, wid = inf + 0x20, map = wid + 0x10, gly = map + 0x10;
  EXPECT_EQ(native<uint32_t>(a.bytes, inf), fourCC("INF1"));
  EXPECT_EQ(native<uint32_t>(a.bytes, inf + 4), 0x20u);
  EXPECT_EQ(native<uint16_t>(a.bytes, inf + 8), 0x0A0B);
  EXPECT_EQ(native<uint16_t>(a.bytes, inf + 18), 0x1A1B);
  EXPECT_EQ(native<uint16_t>(a.bytes, wid + 10), 0x2A2B);
  EXPECT_EQ(native<uint16_t>(a.bytes, map + 14), 0x3A3B);
  EXPECT_EQ(native<uint32_t>(a.bytes, gly + 16), 0x4A4B4C4Du);
  EXPECT_EQ(native<uint16_t>(a.bytes, gly + 30), 0x5A5B);

  // Swapping has to wait until the data is unpacked: here the bytes at the header offsets belong
  // to the Yaz0 stream, and changing them would corrupt it.
  const ZCOArcEntry* packed = a.tables.findNamedFile("packed.bti");
  const size_t p0 = data + packed->mDataOffset;
  EXPECT_EQ(Bytes(a.bytes.begin() + p0, a.bytes.begin() + p0 + packed->mDataLength),
            Bytes(image.bytes.begin() + p0, image.bytes.begin() + p0 + packed->mDataLength))
      << "compressed bytes were swapped";

  // A fetch swaps again: the marks keep every byte as it is.
  for (const char* name : {"question.bti", "font.bfn", "readme.txt"}) {
    const ZCOArcEntry* e = a.tables.findNamedFile(name);
    Bytes before = a.bytes;
    EXPECT_TRUE(
        ZCOArcTables::swapLoadedResource(name, &a.bytes[data + e->mDataOffset], e->mDataLength, nullptr));
    EXPECT_EQ(a.bytes, before) << name << " was swapped twice";
  }
}

TEST(ZCOArcTables, ResourceSwapNeedsANameAHeaderAndFittingBlocks) {
  struct Case {
    const char* name;
    Bytes data;
    bool ok;
    bool changed;
    const char* message;
  };
  Bytes badBlock = fontBytes();
  putBE32(badBlock, 32 + 0x20 + 4, 0x1000);  // WID1 runs past the font
  // INF1's last swapped field is the 16-bit value at 18, so the block needs 20 bytes, the 0x14 in
  // the message; 0x0C is less.
  Bytes shortBlock = fontBytes();
  putBE32(shortBlock, 32 + 4, 0x0C);  // INF1 without room for its fields
  Bytes manyBlocks = fontBytes();
  putBE32(manyBlocks, 12, 0xFFFFFFFF);  // the walk ends at the font's end, not at the count
  // The eight zero bytes added at 0x80 read as a block header with length 0, which ends the walk
  // without an error, where manyBlocks, lacking them, is refused at the same place. The size field
  // at 4 still says 0x80, so it is the length passed in that bounds the walk.
  Bytes endsAtZero = fontBytes();
  putBE32(endsAtZero, 12, 0xFFFFFFFF);
  endsAtZero.resize(endsAtZero.size() + 8, 0);
  // ok and changed are separate because a resource that is not for swapping is a success too:
  // another or no extension, a texture of 31 bytes, shorter than its header, or a .bfn without the
  // FONT magic. The extension is compared without regard to case. For the refused fonts changed is
  // false, so the whole font is checked before its first byte is swapped: bad.bfn is at fault in
  // block 1, yet block 0 stays as it was.
  const Case cases[] = {
      {"a.BTI", textureBytes(), true, true, ""},
      {"a.bti", Bytes(31, 1), true, false, ""},
      {"bti", textureBytes(), true, false, ""},
      {"a.txt", textureBytes(), true, false, ""},
      {"a.Bfn", fontBytes(), true, true, ""},
      {"a.bfn", Bytes(textureBytes()), true, false, ""},  // not "FONT"
      {"bad.bfn", badBlock, false, false,
       "bad.bfn: font block 1 (0x57494431) at 0x40 with length 0x1000 runs past the end of the font (0x80)."},
      {"short.bfn", shortBlock, false, false, "is 0xC bytes long, shorter than its 0x14 bytes of fields"},
      {"many.bfn", manyBlocks, false, false,
       "font block 4 at 0x80 needs its 8-byte header, but the font ends at 0x80"},
      {"zero.bfn", endsAtZero, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = c.data;
    ZCOErrorText error;
    EXPECT_EQ(ZCOArcTables::swapLoadedResource(c.name, data.data(), uint32_t(data.size()), &error), c.ok)
        << error.text();
    EXPECT_EQ(data != c.data, c.changed);
    if (!c.ok) {
      EXPECT_NE(std::string(error.text()).find(c.message), std::string::npos) << error.text();
    }
  }
}

// Metadata read apart from the file data: the header is swapped on its own and the tables always.
TEST(ZCOArcTables, OpensMetadataReadApart) {
  ArchiveImage image = sampleArchive();
  Bytes header(image.bytes.begin(), image.bytes.begin() + 32);
  ASSERT_TRUE(ZCOArcTables::swapHeader(header.data(), nullptr));
  ASSERT_TRUE(ZCOArcTables::swapHeader(header.data(), nullptr)) << "a swapped header stays as it is";
  ZCOArcHeader h;
  std::memcpy(&h, header.data(), 32);
  EXPECT_EQ(h.mMagic, kZCOArcMagic);
  Bytes metadata(image.bytes.begin() + 32, image.bytes.begin() + image.dataOffset);
  // Rounds the size up to a multiple of 32 and fills with zeros, for example 45 to (45 + 31) & ~31
  // = 64. The buffer may therefore be longer than the metadata length in the header, but not
  // shorter, as the 40-byte copy below shows.
  metadata.resize((metadata.size() + 31) & ~size_t(31), 0);
  ZCOArcTables t;
  ZCOErrorText error;
  ASSERT_TRUE(t.openMetadata(h, metadata.data(), uint32_t(metadata.size()), &error)) << error.text();
  EXPECT_EQ(t.resolveFile("/common/timg/question.bti", 0),
            t.entryAt(image.entryIndex.at("/common/timg/question.bti")));
  EXPECT_EQ(t.header().mFileDataLength, readBE32(image.bytes, 0x10));

  Bytes shortMetadata(metadata.begin(), metadata.begin() + 40);
  ZCOArcTables u;
  EXPECT_FALSE(u.openMetadata(h, shortMetadata.data(), uint32_t(shortMetadata.size()), &error));
  EXPECT_NE(std::string(error.text()).find("buffer of 0x28 bytes is shorter than the metadata length"),
            std::string::npos)
      << error.text();
  Bytes notRarc(32, 'x');
  EXPECT_FALSE(ZCOArcTables::swapHeader(notRarc.data(), &error));
  EXPECT_EQ(notRarc, Bytes(32, 'x'));
}

TEST(ZCOArcTables, RefusesBadTablesAndLeavesThemUntouched) {
  const ArchiveImage image = sampleArchive();
  const size_t info = image.infoOffset;
  const uint32_t entries = readBE32(image.bytes, info + 8);
  // The positions are worked out from the untouched image, in big-endian, because the cases patch
  // the bytes before any swap. In a file's entry record the word at 8 is its data offset and the
  // word at 12 its length.
  const size_t readmeEntry = image.entryOffset + image.entryIndex.at("/readme.txt") * 20;
  const size_t commonEntry = image.entryOffset + image.entryIndex.at("/common") * 20;
  const size_t fontData =
      image.dataOffset + readBE32(image.bytes, image.entryOffset + image.entryIndex.at("/font.bfn") * 20 + 8);
  const uint32_t fileData = readBE32(image.bytes, 0x10);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> corrupt;
    std::string message;
  };
  // The node count 0x10000000 times 16 bytes is 2^32, which wraps to 0 in 32 bits, so a size check
  // in 32-bit arithmetic would let it through. In the entry name case byte 5 is the top byte of
  // the name offset, and 0x7F there throws it far past the string table. A length of fileData + 1
  // cannot fit at any offset. Messages are searched as substrings, so a case can give just the
  // part that names the fault.
  const Case cases[] = {
      {"too short", [](Bytes& b) { b.resize(20); },
       "Archive of 0x14 bytes is shorter than its 32-byte header."},
      {"bad magic", [](Bytes& b) { b[0] = 'X'; },
       "Archive begins with 0x58415243, not \"RARC\" (0x52415243)."},
      {"header length", [](Bytes& b) { putBE32(b, 8, 0x10); }, "header length 0x10 is not a multiple of 4"},
      {"metadata past the end", [](Bytes& b) { putBE32(b, 0x0C, 0x7FFFFFF0); },
       "runs past the end of the archive"},
      {"file data past the end", [](Bytes& b) { b.resize(b.size() - 1); }, "file data at"},
      {"no nodes", [&](Bytes& b) { putBE32(b, info, 0); }, "Archive has 0 directory nodes"},
      {"node count", [&](Bytes& b) { putBE32(b, info, 0x10000000); },
       "node table at 0x20 + 268435456 records of 16 bytes runs past the end of the metadata"},
      {"entry count", [&](Bytes& b) { putBE32(b, info + 8, entries + 1000); }, "entry table at"},
      {"node table alignment", [&](Bytes& b) { putBE32(b, info + 4, 0x22); },
       "node table at 0x22 is not 4-byte aligned"},
      {"string table", [&](Bytes& b) { putBE32(b, info + 0x10, 0x100000); }, "string table at"},
      {"tables overlap", [&](Bytes& b) { putBE32(b, info + 0x0C, 0x20); }, "node table (0x20 to 0x"},
      {"node entries", [&](Bytes& b) { putBE32(b, image.nodeOffset + 0x0C, entries - 1); },
       "node 0: entries " + std::to_string(entries - 1) + " + "},
      {"node name", [&](Bytes& b) { putBE32(b, image.nodeOffset + 0x04, 0xFFFF); },
       "node 0: name offset 0xFFFF lies outside"},
      {"entry name", [&](Bytes& b) { b[readmeEntry + 5] = 0x7F; }, "name offset 0x7F"},
      {"directory node", [&](Bytes& b) { putBE32(b, commonEntry + 8, 99); },
       "directory node 99 does not exist (3 nodes)"},
      {"file data range", [&](Bytes& b) { putBE32(b, readmeEntry + 12, fileData + 1); },
       "entry " + std::to_string(image.entryIndex.at("/readme.txt")) + ": offset 0x"},
      {"font block", [&](Bytes& b) { putBE32(b, fontData + 32 + 4, 0x10000); },
       "font.bfn: font block 0 (0x494E4631)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = image.bytes;
    c.corrupt(bytes);
    const Bytes before = bytes;
    ZCOArcTables t;
    ZCOErrorText error;
    EXPECT_FALSE(t.openImage(bytes.data(), uint32_t(bytes.size()), true, &error));
    EXPECT_NE(std::string(error.text()).find(c.message), std::string::npos)
        << "expected \"" << c.message << "\" in: " << error.text();
    EXPECT_EQ(bytes, before) << "a refused archive was changed";
    EXPECT_FALSE(t.isOpen());
    // The font case has intact tables; its damage lies inside a resource, which is examined by
    // openImage with swapResources set, so no refusal is expected of swapImage there.
    if (c.message.find("font") == std::string::npos) {
      EXPECT_FALSE(ZCOArcTables::swapImage(bytes.data(), uint32_t(bytes.size()), nullptr));
      EXPECT_EQ(bytes, before) << "a refused swap changed the archive";
    }
  }
}

TEST(ZCOArcTables, ArchiveWithoutEntriesFindsNothing) {
  ArchiveImage image = ArchiveBuilder("empty").build();
  Bytes bytes = image.bytes;
  // Both counts have to go to 0: with the entry table emptied but the root still claiming its
  // entries, the open would be refused like the node entries case above.
  putBE32(bytes, image.infoOffset + 8, 0);
  putBE16(bytes, image.nodeOffset + 0x0A, 0);
  ZCOArcTables t;
  ZCOErrorText error;
  ASSERT_TRUE(t.openImage(bytes.data(), uint32_t(bytes.size()), true, &error)) << error.text();
  EXPECT_EQ(t.entryCount(), 0u);
  EXPECT_EQ(t.resolveFile("/x", 0), nullptr);
  EXPECT_EQ(t.findNamedFile("x"), nullptr);
  EXPECT_EQ(t.entryOf(&t), nullptr);
  EXPECT_EQ(t.resolveDirectory("/", 0), t.nodeAt(0));
  EXPECT_EQ(t.resolveDirectory("/..", 0), nullptr) << "the root's \"..\" is gone with the entries";
}

}  // namespace
