// The message lookup over written files: both section orders, extra sections, entry sizes, absent
// texts, the header's length bound, and broken files that end the walk instead of looping.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Screen/BmgMessage.h"
#include "tools/fixtures/bmg/bmg_writer.h"

namespace {

namespace bmg = kvr::fixtures::bmg;
using Bytes = std::vector<std::uint8_t>;

// Message 0 is flagged to have no text, so it gets offset 0 in the index; messages 1 and 2 have
// texts, and the tests look those up.
bmg::File threeMessages() {
  bmg::File f;
  f.messages = {{"", true}, {"Harbour"}, {"\x93\xfa\x96\x7b"}};  // message 2 is Shift-JIS bytes
  return f;
}

const char* lookup(const Bytes& bytes, std::uint32_t n) {
  return getBmgMessage(bytes.data(), static_cast<std::uint32_t>(bytes.size()), n, "test.bmg");
}

TEST(BmgMessage, FindsEachTextWhateverTheLayoutAroundIt) {
  struct Case {
    const char* name;
    bmg::Order order;
    std::uint16_t entrySize;
    std::vector<bmg::Section> extras;
  };
  // The text section may come before or after the index, and unknown sections may lie between, so
  // the walk has to pass over tags it does not know by their size.
  const Case cases[] = {
      {"index first", bmg::Order::kInfFirst, 12, {}},
      {"texts first", bmg::Order::kDatFirst, 12, {}},
      {"unknown section between", bmg::Order::kInfFirst, 12, {{"FLW1", Bytes(24, 0xEE)}}},
      {"texts first, two between", bmg::Order::kDatFirst, 12, {{"FLI1", Bytes(4, 1)}, {"STR1", {}}}},
      {"entries of 8", bmg::Order::kInfFirst, 8, {}},
      {"entries of 8, texts first", bmg::Order::kDatFirst, 8, {{"ZZZZ", Bytes(40, 0)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bmg::File f = threeMessages();
    f.order = c.order;
    f.entrySize = c.entrySize;
    f.extras = c.extras;
    const bmg::Image image = bmg::write(f);
    // Starts at 1 because entry 0 has no text, which is checked on its own below.
    for (std::uint32_t n = 1; n < 3; ++n) {
      const char* text = lookup(image.bytes, n);
      ASSERT_NE(text, nullptr) << n;
      // The result points into the image itself, not at a copy. Text offsets count from the end of
      // the text section's 8-byte header, hence the + 8.
      EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(text), image.bytes.data() + image.datOffset + 8 + image.textOffsets[n]);
      EXPECT_STREQ(text, f.messages[n].text.c_str());
    }
    EXPECT_EQ(lookup(image.bytes, 0), nullptr) << "an entry of offset 0 has no text";
    EXPECT_EQ(lookup(image.bytes, 3), nullptr) << "past the count";
    // The number has to be held against the count before it is scaled: 0xFFFFFFFF * 12 wraps in 32
    // bits to -12, just before the entries.
    EXPECT_EQ(lookup(image.bytes, 0xFFFFFFFFu), nullptr);
  }
  EXPECT_EQ(getBmgMessage(nullptr, 1), nullptr);
  EXPECT_EQ(getBmgMessage(nullptr, 100, 1, "x"), nullptr);
}

TEST(BmgMessage, SectionsAreLookedForOnlyWithinTheLengthField) {
  // Padded to 0x120 bytes: nine 32-byte units.
  bmg::File f = threeMessages();
  // The file is 32 bytes of header, 56 of index, 24 of texts and this section's own 8-byte header;
  // the 168 left are its payload. It sits between the two, so the texts begin at 264.
  f.extras = {{"PADD", Bytes(0x120 - 32 - 56 - 24 - 8, 0)}};
  bmg::Image image = bmg::write(f);
  ASSERT_EQ(image.bytes.size(), 0x120u);
  EXPECT_EQ(image.bytes[11], 9);
  EXPECT_STREQ(lookup(image.bytes, 1), "Harbour");
  // One unit less cuts the text section off: the walk stops rather than read past the length.
  image.bytes[11] = 8;
  // 8 units are 256 bytes, and the text section starts at 264.
  EXPECT_EQ(lookup(image.bytes, 1), nullptr);
  // A length beyond the bytes held is bounded by them.
  image.bytes[11] = 9;
  // The field is big-endian, so this sets its top byte: 0x7F000009 units, which times 32 does not
  // even fit 32 bits.
  image.bytes[8] = 0x7F;
  EXPECT_STREQ(lookup(image.bytes, 1), "Harbour");
  // Keeps the text section's header and 4 bytes of its 24, so its size now runs past the bytes
  // held.
  image.bytes.resize(image.datOffset + 12);
  EXPECT_EQ(lookup(image.bytes, 1), nullptr);
}

TEST(BmgMessage, BrokenFilesEndTheWalkWithNull) {
  const bmg::Image good = bmg::write(threeMessages());
  const std::uint32_t inf = good.infOffset, dat = good.datOffset;
  auto setU32 = [](Bytes& b, std::uint32_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  struct Case {
    const char* name;
    std::uint32_t at;  // offset of a u32 to overwrite
    std::uint32_t value;
    std::size_t cutTo;  // bytes held (0: all)
  };
  // Size 0 would leave the walk in place for good, and 0xFFFFFFF8 would step it back 8 bytes. inf
  // + 16 + 12 is the text offset of entry 1, after the 8-byte section header, 8 bytes of index
  // header and entry 0. 0x00030100 declares 3 entries of 256 bytes in a section of 56.
  const Case cases[] = {
      {"first section of size 0", inf + 4, 0, 0},
      {"first section of size 4", inf + 4, 4, 0},
      {"second section of size 0", dat + 4, 0, 0},
      {"section past the end", dat + 4, 0x1000, 0},
      {"section size wraps", dat + 4, 0xFFFFFFF8u, 0},
      {"header cut short", 0, 0, 20},
      {"entry offset past the texts", inf + 16 + 12, 0x10000, 0},
      {"entries past their section", inf + 8, 0x00030100, 0},
      {"index under its header", inf + 4, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = good.bytes;
    // Offset 0 means no overwrite, as in the case that only cuts the file.
    if (c.at != 0) setU32(b, c.at, c.value);
    if (c.cutTo != 0) b.resize(c.cutTo);
    EXPECT_EQ(lookup(b, 1), nullptr);
  }
  // A text without its terminator inside the texts.
  Bytes b = good.bytes;
  const std::uint32_t textEnd = dat + (static_cast<std::uint32_t>(b[dat + 6]) << 8 | b[dat + 7]);
  // Runs on through the section's padding, since a zero left there would end the text. Message 1
  // lies before it and keeps its terminator.
  for (std::uint32_t i = dat + 8 + good.textOffsets[2]; i < textEnd; ++i) b[i] = 'x';
  EXPECT_EQ(lookup(b, 2), nullptr);
  EXPECT_STREQ(lookup(b, 1), "Harbour");
}

TEST(BmgMessage, CardResultsMapToTheSaveScreensMessages) {
  // The first six codes have messages of their own along with -13 and -256; success and the codes
  // without one share message 4.
  const std::pair<std::int32_t, std::int32_t> cases[] = {{-3, 3},  {-4, 14},  {-5, 45}, {-6, 6},   {-8, 13}, {-9, 12},
                                                         {-13, 7}, {-256, 5}, {0, 4},   {-1, 4},   {-7, 4},  {-255, 4}};
  for (const auto& [code, message] : cases) EXPECT_EQ(cardResultMessageIndex(code), message) << code;
}

}  // namespace
