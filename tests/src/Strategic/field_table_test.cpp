// Name-keyed field tables: the name key, the in-place conversion from disc order (once, packed
// words once), lookups, and images that must be refused untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Strategic/FieldTable.h"
#include "tools/fixtures/actor/field_table_writer.h"

namespace {

using kvr::fixtures::actor::FieldSpec;
using kvr::fixtures::actor::FieldTableSpec;
using kvr::fixtures::actor::field_table;

// 4-byte aligned copy, as the loader hands files out.
struct Image {
  explicit Image(const std::vector<std::uint8_t>& b) : size(static_cast<std::uint32_t>(b.size())), words((b.size() + 3) / 4 + 1) {
    if (!b.empty()) std::memcpy(words.data(), b.data(), b.size());
  }
  std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(words.data()); }
  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> b(size);
    if (size != 0) std::memcpy(b.data(), words.data(), size);
    return b;
  }
  std::uint32_t size;
  std::vector<std::uint32_t> words;
};

// Three entries of 12 bytes: a 32-bit frame at 0, a 16-bit count at 4, a byte at 6, a type-7 word
// at 8 that stays as it is on the disc.
FieldTableSpec MixedTable() {
  FieldTableSpec s;
  s.entrySize = 12;
  s.fields = {{"start_frame", 0, 0}, {"count", 4, 4}, {"tag", 6, 1}, {"raw", 8, 7}};
  s.values = {{0x01020304, 0x0506, 0x07, 0x08090A0B}, {100, 2, 3, 0x11223344}, {0xFFFFFFFF, 0xFFFF, 0xFF, 0}};
  return s;
}

TEST(FieldTable, NameKeyIsTakenModuloWithSignedBytes) {
  struct Case {
    const char* name;
    std::uint32_t key;
  } cases[] = {
      {"", 0},
      {"type", 7960891},            // 1954115685 mod 33554393
      {"\xE3\x81", 1270401},         // -29 wraps to 4963 after the modulus; 4963*256 - 127
      {"start_frame", 4424848},
  };
  for (const Case& c : cases) EXPECT_EQ(hashFieldName(c.name), c.key) << c.name;
}

TEST(FieldTable, AttachConvertsEachTypeByItsWidthAndLookupsReadWholeWords) {
  Image img(field_table(MixedTable()));
  TFieldTable t;
  ASSERT_TRUE(t.attach(img.data(), img.size));
  std::int32_t v = 0;
  ASSERT_TRUE(t.getValue(1, "start_frame", &v));
  EXPECT_EQ(v, 100);
  ASSERT_TRUE(t.getValue(0, "start_frame", &v));
  EXPECT_EQ(v, 0x01020304);
  // Offset 4 holds the 16-bit count (now host order) and the unconverted byte: the lookup gives
  // the whole word, mask and shift are the caller's.
  ASSERT_TRUE(t.getValue(0, "count", &v));
  EXPECT_EQ(static_cast<std::uint32_t>(v), 0x00070506u);
  void* address = nullptr;
  ASSERT_TRUE(t.getFieldAddress(1, "raw", &address));
  const std::uint8_t disc[4] = {0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(std::memcmp(address, disc, 4), 0) << "type 7 stays in disc order";
  ASSERT_TRUE(t.getFieldAddress(2, "tag", &address));
  EXPECT_EQ(static_cast<std::uint8_t*>(address) - img.data(), 0x10 + 4 * 12 + 2 * 12 + 6);
  // The header is in host order after the attach.
  std::int32_t header[4];
  std::memcpy(header, img.data(), 16);
  EXPECT_EQ(header[0], 3);
  EXPECT_EQ(header[1], 4);
  EXPECT_EQ(header[2], 0x10 + 4 * 12);
  EXPECT_EQ(header[3], 12);
}

TEST(FieldTable, PackedFieldsSharingAnOffsetAreSwappedOnce) {
  FieldTableSpec s;
  s.entrySize = 4;
  s.fields = {{"high", 0, 0, 0xFFFF0000u, 16}, {"low", 0, 3, 0x0000FFFFu, 0}, {"mid", 0, 4}};
  s.values = {{0x12345678}, {0xCAFEF00D}};
  Image img(field_table(s));
  TFieldTable t;
  ASSERT_TRUE(t.attach(img.data(), img.size));
  for (const char* name : {"high", "low", "mid"}) {
    std::int32_t v = 0;
    ASSERT_TRUE(t.getValue(1, name, &v)) << name;
    EXPECT_EQ(static_cast<std::uint32_t>(v), 0xCAFEF00Du) << name;
    ASSERT_TRUE(t.getValue(0, name, &v)) << name;
    EXPECT_EQ(static_cast<std::uint32_t>(v), 0x12345678u) << name;
  }
}

TEST(FieldTable, ConvertedOrFieldlessImagesAreAttachedAsTheyAre) {
  Image img(field_table(MixedTable()));
  TFieldTable first;
  ASSERT_TRUE(first.attach(img.data(), img.size));
  const auto converted = img.bytes();
  TFieldTable second;
  ASSERT_TRUE(second.attach(img.data(), img.size));
  EXPECT_EQ(img.bytes(), converted) << "a second attach converts nothing";
  std::int32_t v = 0;
  ASSERT_TRUE(second.getValue(0, "start_frame", &v));
  EXPECT_EQ(v, 0x01020304);

  FieldTableSpec none;
  none.values = {{}, {}};
  Image empty(field_table(none));
  const auto before = empty.bytes();
  TFieldTable t;
  EXPECT_TRUE(t.attach(empty.data(), empty.size));
  EXPECT_EQ(empty.bytes(), before) << "a field count of 0 leaves the image in disc order";
  EXPECT_FALSE(t.getValue(0, "type", &v));
}

TEST(FieldTable, MissingNamesAndEntriesGiveFalseWithTheOutputUntouched) {
  Image img(field_table(MixedTable()));
  TFieldTable t;
  std::int32_t v = 77;
  EXPECT_FALSE(t.getValue(0, "start_frame", &v)) << "nothing attached";
  EXPECT_FALSE(t.attach(nullptr, 64));
  ASSERT_TRUE(t.attach(img.data(), img.size));
  for (std::int32_t index : {0, -1, 3, 0x7FFFFFFF}) {
    const char* name = index == 0 ? "end_frame" : "start_frame";
    EXPECT_FALSE(t.getValue(index, name, &v)) << index;
    EXPECT_EQ(v, 77);
  }
  void* address = &v;
  EXPECT_FALSE(t.getFieldAddress(0, "type", &address));
  EXPECT_EQ(address, &v);
}

// Patches a big-endian word of an image.
void PutBE(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

TEST(FieldTable, ImagesThatCannotHoldWhatTheyNameAreRefusedUntouched) {
  const std::vector<std::uint8_t> good = field_table(MixedTable());
  struct Case {
    const char* what;
    std::size_t at;  // word patched (SIZE_MAX: the image is cut instead)
    std::uint32_t value;
    std::size_t cut;
  } cases[] = {
      {"header cut short", SIZE_MAX, 0, 15},
      {"descriptors past the end", 4, 0x1000, 0},
      {"last entry past the end", SIZE_MAX, 0, good.size() - 7},
      {"too many entries", 0, 4, 0},
      {"entries overlap their fields", 12, 4, 0},
      {"entries before the file", 8, 0xFFFFFFF0u, 0},
      {"entries over the descriptors", 8, 0x10 + 4 * 12 - 1, 0},
      {"entries over the header", 8, 0, 0},
      {"huge entry count", 0, 0x7FFFFFFF, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    if (c.at == SIZE_MAX) bytes.resize(c.cut);
    else PutBE(bytes, c.at, c.value);
    Image img(bytes);
    TFieldTable t;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(t.attach(img.data(), img.size)) << c.what;
    EXPECT_NE(testing::internal::GetCapturedStdout().find("field table:"), std::string::npos) << c.what;
    EXPECT_EQ(img.bytes(), bytes) << c.what << ": a refused image is not changed";
    std::int32_t v = 5;
    EXPECT_FALSE(t.getValue(0, "start_frame", &v)) << c.what;
  }
}


TEST(FieldTable, EveryCutOfTheImageIsRefusedUntouchedOrReadsOnlyWhatItHolds) {
  // The mixed table: 3 entries of 12 bytes from byte 0x40, so its entries end at byte 100: a table
  // is taken only with its entries whole (a string field may run to the end of its entry).
  const std::vector<std::uint8_t> good = field_table(MixedTable());
  ASSERT_EQ(good.size(), 100u);
  for (std::size_t cut = 0; cut <= good.size(); ++cut) {
    const std::vector<std::uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    Image img(bytes);
    TFieldTable t;
    testing::internal::CaptureStdout();
    const bool attached = t.attach(img.data(), img.size);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(attached, cut == 100) << cut;
    if (!attached) {
      EXPECT_EQ(img.bytes(), bytes) << cut;
      continue;
    }
    std::int32_t v = 0;
    EXPECT_TRUE(t.getValue(2, "count", &v)) << cut;
    EXPECT_TRUE(t.getValue(2, "raw", &v)) << cut;
  }
}

TEST(FieldTable, CollidingNamesFindTheFirstFieldAndOddOffsetsAreConverted) {
  // "type" is 0x74797065 and "vyp>" that plus the modulus 33554393 (0x1FFFFD9): the same key.
  ASSERT_EQ(hashFieldName("type"), hashFieldName("vyp>"));
  FieldTableSpec s;
  s.entrySize = 11;  // entries at odd addresses too
  s.fields = {{"vyp>", 1, 0}, {"type", 5, 4}, {"odd", 7, 3}};
  s.values = {{0x01020304, 0x0506, 0x0708090A}, {0x11121314, 0x1516, 0x1718191A}};
  Image img(field_table(s));
  TFieldTable t;
  ASSERT_TRUE(t.attach(img.data(), img.size));
  struct Case {
    std::int32_t index;
    const char* name;
    std::uint32_t value;
  } cases[] = {
      {0, "type", 0x01020304}, {1, "vyp>", 0x11121314}, {0, "odd", 0x0708090A}, {1, "odd", 0x1718191A},
  };
  for (const Case& c : cases) {
    std::int32_t v = 0;
    ASSERT_TRUE(t.getValue(c.index, c.name, &v)) << c.name;
    EXPECT_EQ(static_cast<std::uint32_t>(v), c.value) << c.index << " " << c.name;
  }
  // The 16-bit field at 5 follows its 32-bit neighbour in host order.
  std::uint16_t count = 0;
  std::memcpy(&count, img.data() + 0x10 + 3 * 12 + 11 + 5, 2);
  EXPECT_EQ(count, 0x1516);
}

TEST(FieldTable, AttachingTwiceChangesTheImageAtMostOnce) {
  // Field counts whose converted word still reads as disc order (negative, or 0x10000 and more)
  // would be swapped back by a second attach, or refused by it after the first accepted them.
  struct Case {
    const char* what;
    std::int32_t fields;
  } cases[] = {{"-1 fields", -1}, {"most negative", INT32_MIN}, {"0x10000 fields", 0x10000}, {"70000 fields", 70000}};
  for (const Case& c : cases) {
    FieldTableSpec s;  // no entries: only the header and descriptors are converted
    std::vector<std::uint8_t> bytes = field_table(s);
    PutBE(bytes, 4, static_cast<std::uint32_t>(c.fields));
    if (c.fields > 0) bytes.resize(0x10 + 12 * static_cast<std::size_t>(c.fields), 0);
    Image img(bytes);
    TFieldTable first, second;
    testing::internal::CaptureStdout();
    const bool once = first.attach(img.data(), img.size);
    const auto afterFirst = img.bytes();
    const bool twice = second.attach(img.data(), img.size);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(twice, once) << c.what;
    EXPECT_EQ(img.bytes(), afterFirst) << c.what << ": the second attach changed the image";
  }
}

}  // namespace
