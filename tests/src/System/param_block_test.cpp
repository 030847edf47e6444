// Parameter files read over a block's defaults: matched by hash and name, undeclared entries
// passed over by their stored size, and entries stored with a size their type does not have.
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "System/ParamBlock.h"
#include "Zstream/ZSPStream.h"
#include "tools/fixtures/game_disc/game_disc.h"

namespace {

using kvr::fixtures::be16;
using kvr::fixtures::be32;
using kvr::fixtures::be_float;
using kvr::fixtures::param_file;
using kvr::fixtures::param_name_hash;
using Entry = kvr::fixtures::ParamFileEntry;

// The stored size comes from the value itself, so entries built here agree with their bytes; a
// test that needs a different hash writes its Entry out by hand. The braces evaluate left to
// right, so the size is read before the value is moved from.
Entry entry(const std::string& name, std::vector<std::uint8_t> value) {
  return {param_name_hash(name), name, static_cast<std::uint32_t>(value.size()), std::move(value)};
}

// A block with one value of each type, and a second entry of the same name as the first.
struct Owner {
  // Must stay the first member: members are constructed in declaration order, and each parameter
  // below is handed the address of this block when it is constructed.
  TParamBlock block{"/enemy/test.prm"};
  TParamT<float> farClip{&block, "mSLFarClip", 1000.0f};
  TParamT<std::int32_t> count{&block, "mCount", 5};
  TParamT<std::int16_t> kind{&block, "mKind", -1};
  TParamT<std::uint8_t> flag{&block, "mFlag", 0};
  TParamT<TParamVec> offset{&block, "mOffset", {1.0f, 2.0f, 3.0f}};
  // Shares its name, and so its hash, with count, but has a different default (9 against 5), so
  // the tests can tell which of the two a file's mCount reached.
  TParamT<std::int32_t> countAgain{&block, "mCount", 9};

  // The stream is built over the caller's bytes, so the file has to live until the call returns; a
  // temporary passed as the argument does.
  void read(const std::vector<std::uint8_t>& file) {
    ZSPMemoryInputStream stream(file.data(), static_cast<std::int32_t>(file.size()));
    block.readValues(stream);
  }
};

TEST(ParamBlock, EntriesKeepTheirDeclarationOrder) {
  Owner o;
  std::vector<std::string> names;
  // Both mCount entries are expected in the list: a repeated name is linked again rather than
  // replacing the earlier entry.
  for (TParamEntry* e = o.block.mFirst; e != nullptr; e = e->mNext) names.emplace_back(e->mName);
  EXPECT_EQ(names, (std::vector<std::string>{"mSLFarClip", "mCount", "mKind", "mFlag", "mOffset", "mCount"}));
  EXPECT_EQ(o.farClip.mHash, param_name_hash("mSLFarClip"));
}

TEST(ParamBlock, ValuesReadOverTheDefaults) {
  // The value of mOffset as stored: x, y and z one after the other, 12 bytes in all, here -4.5,
  // 0.25 and 8.
  std::vector<std::uint8_t> vec = be_float(-4.5f);
  for (float v : {0.25f, 8.0f}) {
    const std::vector<std::uint8_t> more = be_float(v);
    vec.insert(vec.end(), more.begin(), more.end());
  }
  // 21 bytes longer than the 79 that are kept. Were those 21 not passed over, the mFlag entry
  // after it would be read from the wrong place and its 4 would not arrive.
  const std::string longName(100, 'n');
  // The fields after the file are what the block must hold once it is read; a value the file does
  // not set is listed with its default from Owner. The first case stores its entries in another
  // order than the block declares them, and its mKind bytes 0xFFFE read back as the signed value
  // -2.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    float farClip;
    std::int32_t count, countAgain;
    std::int16_t kind;
    std::uint8_t flag;
    TParamVec offset;
  } cases[] = {
      {"every type",
       param_file({entry("mSLFarClip", be_float(2500.0f)), entry("mKind", be16(0xFFFE)), entry("mFlag", {7}),
                   entry("mOffset", vec), entry("mCount", be32(0x01020304))}),
       2500.0f, 0x01020304, 9, -2, 7, {-4.5f, 0.25f, 8.0f}},
      {"no entry of the block", param_file({entry("mOther", be32(1)), entry("mMore", {1, 2, 3, 4, 5, 6, 7})}),
       1000.0f, 5, 9, -1, 0, {1.0f, 2.0f, 3.0f}},
      {"undeclared entries of any size around a known one",
       param_file({entry("mOdd", {1, 2, 3}), entry("mFlag", {1}), entry("mHuge", std::vector<std::uint8_t>(300, 9))}),
       1000.0f, 5, 9, -1, 1, {1.0f, 2.0f, 3.0f}},
      {"a name that matches with another hash is skipped",
       param_file({{static_cast<std::uint16_t>(param_name_hash("mCount") + 1), "mCount", 4, be32(77)},
                   entry("mFlag", {3})}),
       1000.0f, 5, 9, -1, 3, {1.0f, 2.0f, 3.0f}},
      {"an oversize name is cut to 79 bytes and the rest passed over",
       param_file({entry(longName, be32(1)), entry("mFlag", {4})}), 1000.0f, 5, 9, -1, 4, {1.0f, 2.0f, 3.0f}},
      {"a count of 0 reads nothing", param_file({entry("mFlag", {5})}, 0), 1000.0f, 5, 9, -1, 0, {1.0f, 2.0f, 3.0f}},
      {"a negative count reads nothing", param_file({entry("mFlag", {5})}, -3), 1000.0f, 5, 9, -1, 0,
       {1.0f, 2.0f, 3.0f}},
      {"a count past the entries stops at the end", param_file({entry("mFlag", {6})}, 1000), 1000.0f, 5, 9, -1, 6,
       {1.0f, 2.0f, 3.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh block for each case, so that a value read from one file cannot pass for a default in
    // the next.
    Owner o;
    o.read(c.file);
    EXPECT_EQ(o.farClip.get(), c.farClip);
    EXPECT_EQ(o.count.get(), c.count);
    EXPECT_EQ(o.countAgain.get(), c.countAgain) << "only the first of two entries of one name is read";
    EXPECT_EQ(o.kind.get(), c.kind);
    EXPECT_EQ(o.flag.get(), c.flag);
    EXPECT_EQ(o.offset.get().x, c.offset.x);
    EXPECT_EQ(o.offset.get().y, c.offset.y);
    EXPECT_EQ(o.offset.get().z, c.offset.z);
  }
}

// A known entry stored with a size its type does not have keeps its default and is passed over
// by its stored size, so the entries after it still read; the first one is reported.
TEST(ParamBlock, AnEntryStoredWithAnotherSizeIsPassedOver) {
  // The odd values differ from the default of 5 (the first four bytes of the wider one give 1, the
  // narrower one holds 3), so taking any of them over would show in count.
  struct Case {
    const char* what;
    Entry odd;
  } cases[] = {
      {"wider", {param_name_hash("mCount"), "mCount", 8, {0, 0, 0, 1, 0, 0, 0, 2}}},
      {"narrower", {param_name_hash("mCount"), "mCount", 2, {0, 3}}},
      {"empty", {param_name_hash("mCount"), "mCount", 0, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Owner o;
    ::testing::internal::CaptureStdout();
    // Two entries have a wrong size: the odd mCount and mKind, stored in 4 bytes for a 16-bit
    // type. The mFlag and mSLFarClip values behind them arrive only if each was passed over by
    // exactly its stored size.
    o.read(param_file({c.odd, entry("mFlag", {9}), {param_name_hash("mKind"), "mKind", 4, {0, 0, 0, 4}},
                       entry("mSLFarClip", be_float(3.0f))}));
    // Ends the capture, which has to happen before the next case starts one: googletest allows a
    // single stdout capture at a time.
    const std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(o.count.get(), 5);
    EXPECT_EQ(o.flag.get(), 9);
    EXPECT_EQ(o.kind.get(), -1);
    EXPECT_EQ(o.farClip.get(), 3.0f);
    EXPECT_NE(report.find("/enemy/test.prm: mCount is stored with "), std::string::npos) << report;
    EXPECT_EQ(report.find("mKind"), std::string::npos) << "reported once per file:\n" << report;
  }
}

TEST(ParamBlock, ABlockWithoutEntriesReadsNothing) {
  TParamBlock block("/empty.prm");
  const std::vector<std::uint8_t> file = param_file({entry("mFlag", {1})});
  ZSPMemoryInputStream stream(file.data(), static_cast<std::int32_t>(file.size()));
  block.readValues(stream);
  // Not even the entry count at the head of the file is consumed.
  EXPECT_EQ(stream.position(), 0);
}

// Floats that are not finite go back to the defaults of a fresh block of the same kind, each
// reported with the file; finite floats and the other types stay as read.
TEST(ParamBlock, FloatsThatAreNotFiniteGoBackToTheirDefaults) {
  // The value set, the value expected afterwards and the number of floats put back. The largest
  // finite float marks the boundary: it must be kept.
  struct Case {
    float value;
    float kept;
    std::int32_t restored;
  } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 1000.0f, 1},
               {std::numeric_limits<float>::infinity(), 1000.0f, 1},
               {-std::numeric_limits<float>::infinity(), 1000.0f, 1},
               {-3.5f, -3.5f, 0},
               {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Owner o;
    o.farClip.set(c.value);
    o.count.set(77);
    // A second block that nothing is read into or set on; its mSLFarClip of 1000 is the value that
    // is put back.
    const Owner defaults;
    ::testing::internal::CaptureStdout();
    // The result counts the floats restored. The three of mOffset are finite throughout, so it is
    // 1 when mSLFarClip is not finite and 0 otherwise.
    EXPECT_EQ(o.block.keepFiniteFloats(defaults.block), c.restored);
    const std::string report = ::testing::internal::GetCapturedStdout();
    // A NaN left in place would fail here too, since it compares unequal to everything.
    EXPECT_EQ(o.farClip.get(), c.kept);
    EXPECT_EQ(o.count.get(), 77);
    // Compares two truth values, so a report for a float that was kept fails just as a missing one
    // does.
    EXPECT_EQ(report.find("/enemy/test.prm: mSLFarClip is not a finite number") != std::string::npos,
              c.restored != 0)
        << report;
  }
}

}  // namespace
