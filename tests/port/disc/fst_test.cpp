// The file-system table parser: a well-formed tree, the smallest table, and each refusal with its
// reason.
#include <gtest/gtest.h>

#include <vector>

#include "port/disc/endian.h"
#include "port/disc/fst.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One record of the table before encoding. For a directory word1 is the parent's number and word2
// the end, the first entry number after its contents; for a file they are the disc offset and the
// length.
struct Entry {
  bool dir;
  std::uint32_t name_offset;
  std::uint32_t word1;
  std::uint32_t word2;
};

Bytes table(const std::vector<Entry>& entries, const std::string& names) {
  Bytes out(entries.size() * 12);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The type sits in the top byte and the name offset in the low 24 bits, so an offset has to
    // stay below 0x1000000 or it would change the type.
    port::disc::store_be32(out.data() + i * 12, (entries[i].dir ? 0x01000000u : 0) | entries[i].name_offset);
    port::disc::store_be32(out.data() + i * 12 + 4, entries[i].word1);
    port::disc::store_be32(out.data() + i * 12 + 8, entries[i].word2);
  }
  // The names follow the entries with nothing added, so the string table ends exactly where the
  // buffer does.
  out.insert(out.end(), names.begin(), names.end());
  return out;
}

// The explicit length keeps the embedded zero bytes; without it the string would stop after "d".
// The names start at offsets 0, 2 and 8, and 8 is the last valid offset.
const std::string kNames("d\0f.arc\0g", 9);  // the last name runs to the end of the table

TEST(FileSystemTable, ATreeReadsInPreOrderWithParents) {
  // Entry 1 holds entries 2 and 3. Entry 3 is an empty directory, as its end 4 is its own number
  // plus one, and entry 4 is back under the root. Entries 3 and 4 share the name at offset 8.
  const Bytes fst = table({{true, 0, 0, 5}, {true, 0, 0, 4}, {false, 2, 0x1000, 0x20}, {true, 8, 1, 4}, {false, 8, 0x2000, 0}},
                          kNames);
  std::vector<port::disc::FstEntry> list;
  std::string reason;
  ASSERT_TRUE(port::disc::parse_fst(fst.data(), fst.size(), 0x10000, list, reason)) << reason;
  ASSERT_EQ(list.size(), 5u);
  const struct {
    const char* name;
    // The table stores neither parent nor end for a file. The parent comes from the directory that
    // encloses it, and the end is its own number plus one: 3 for entry 2, 5 for entry 4.
    int dir, parent, end;
  } expected[] = {{"", 1, 0, 5}, {"d", 1, 0, 4}, {"f.arc", 0, 1, 3}, {"g", 1, 1, 4}, {"g", 0, 0, 5}};
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].name, expected[i].name) << "entry " << i;
    EXPECT_EQ(list[i].is_dir, expected[i].dir) << "entry " << i;
    EXPECT_EQ(list[i].parent, expected[i].parent) << "entry " << i;
    EXPECT_EQ(list[i].end, expected[i].end) << "entry " << i;
  }
  EXPECT_EQ(list[2].disc_offset, 0x1000u);
  EXPECT_EQ(list[2].length, 0x20u);

  // The list still holds the five entries of the first parse, so a size of 1 also shows that a
  // successful parse replaces the contents instead of appending.
  const Bytes root = table({{true, 0, 0, 1}}, "");
  ASSERT_TRUE(port::disc::parse_fst(root.data(), root.size(), 0x10000, list, reason)) << reason;
  EXPECT_EQ(list.size(), 1u) << "a table of 12 bytes holds only the root";
}

TEST(FileSystemTable, DamagedTablesAreRefusedAndTheListIsKept) {
  // Each table breaks one rule, several by the smallest step: name offset 9 is the first one
  // outside the 9 bytes of kNames, and 0xFFF0 + 0x20 = 0x10010 passes the 0x10000 disc by 0x10. In
  // the parent case, entry 1 does come earlier but is a file.
  const struct {
    const char* name;
    Bytes fst;
    const char* reason;
  } cases[] = {
      {"count beyond the size", table({{true, 0, 0, 3}, {false, 0, 0, 0}}, ""),
       "the file system table claims 3 entries (0x24 bytes), but holds 0x18 bytes"},
      {"count 0", table({{true, 0, 0, 0}}, ""), "the file system table claims 0 entries (0x0 bytes), but holds 0xc bytes"},
      {"root is a file", table({{false, 0, 0, 1}}, ""), "entry 0, the root, is a file instead of a directory"},
      {"directory end not above itself", table({{true, 0, 0, 3}, {true, 0, 0, 1}, {false, 0, 0, 0}}, kNames),
       "entry 1: directory end 1 is not above the entry's own number and at most the entry count (3)"},
      {"directory end beyond the count", table({{true, 0, 0, 2}, {true, 0, 0, 3}}, kNames),
       "entry 1: directory end 3 is not above the entry's own number and at most the entry count (2)"},
      {"parent not an earlier directory", table({{true, 0, 0, 3}, {false, 0, 0, 0}, {true, 0, 1, 3}}, kNames),
       "entry 2: parent 1 is not a directory before it"},
      {"file beyond the disc", table({{true, 0, 0, 2}, {false, 2, 0xFFF0, 0x20}}, kNames),
       "entry 1: offset 0xfff0 + length 0x20 runs past the end of the disc (0x10000)"},
      {"name offset beyond the strings", table({{true, 0, 0, 2}, {false, 9, 0, 0}}, kNames),
       "entry 1: name offset 0x9 is past the end of the string table (0x9 bytes)"},
      {"shorter than the root", Bytes(11, 0), "the file system table holds 0xb bytes, fewer than the 12 of its root entry"},
  };
  for (const auto& c : cases) {
    // One marked element stands for the result of an earlier parse; a refusal must leave both the
    // count and the name as they were.
    std::vector<port::disc::FstEntry> list(1);
    list[0].name = "kept";
    std::string reason;
    EXPECT_FALSE(port::disc::parse_fst(c.fst.data(), c.fst.size(), 0x10000, list, reason)) << c.name;
    // The whole text is compared, so a change of wording or number format in the parser has to be
    // made here too.
    EXPECT_EQ(reason, c.reason) << c.name;
    ASSERT_EQ(list.size(), 1u) << c.name;
    EXPECT_EQ(list[0].name, "kept") << c.name;
  }
}

}  // namespace
