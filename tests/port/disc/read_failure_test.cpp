// Reads that cannot deliver the disc's bytes fail with a message naming the image, and are retried.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "port/disc/endian.h"
#include "port/disc/kxz_reader.h"
#include "port/disc/tvd_tck_reader.h"
#include "tests/port/disc/disc_test_util.h"

namespace {

using namespace fixtures::disc;
using disc_test::scratch_file;

const Disc& small_disc() {
  static const Disc disc = make_plain_disc(sample_disc_layout("RQVE5X", 0x100000));
  return disc;
}

port::disc::Source open_ok(const std::string& path) {
  port::disc::Source source;
  std::string id, message;
  EXPECT_EQ(port::disc::open_image(path, source, id, message), port::disc::kOpened) << path << ": " << message;
  return source;
}

// Overwrites bytes of a file in place, as a disc that changes under an open reader would.
void patch_file(const std::string& path, std::uint64_t offset, const Bytes& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good()) << path;
}

// Expects the read to fail with a message that names the image and contains `text`.
void expect_read_error(port::disc::Source& source, const std::string& path, std::uint64_t offset,
                       std::int32_t length, const std::string& text) {
  Bytes buffer(static_cast<std::size_t>(length));
  EXPECT_EQ(source.read(offset, buffer.data(), length), -1) << path << " at 0x" << std::hex << offset;
  const std::string error = port::disc::last_read_error();
  EXPECT_NE(error.find(path), std::string::npos) << "message does not name the image: " << error;
  EXPECT_NE(error.find(text), std::string::npos) << "expected \"" << text << "\" in: " << error;
}

TEST(ReadFailure, TruncatedPlainImage) {
  const std::string path = scratch_file("truncated.iso", small_disc().bytes);
  port::disc::Source source = open_ok(path);
  std::filesystem::resize_file(path, 0x80000);
  expect_read_error(source, path, 0x7F000, 0x2000, "the image ends at 0x80000, inside its disc of 0x100000 bytes");
  Bytes head(0x1000);
  EXPECT_EQ(source.read(0, head.data(), 0x1000), 0x1000) << "reads before the cut still work";
}

TEST(ReadFailure, TruncatedCisoImage) {
  const Bytes ciso = make_ciso(small_disc().bytes, 0x8000);
  const std::string path = scratch_file("truncated.ciso", Bytes(ciso.begin(), ciso.end() - 0x100));
  port::disc::Source source = open_ok(path);
  ASSERT_EQ(source.disc_size(), 0x100000);
  expect_read_error(source, path, 0x100000 - 0x200, 0x200, "but the file ends at");
}

struct TableGroup {
  std::uint64_t file_offset;
  std::uint32_t stored;
  std::uint32_t packed;
};

std::vector<TableGroup> tvd_groups(const Bytes& f, bool tck) {
  const std::uint8_t* h2 = f.data() + port::disc::kTvdHeader1Bytes;
  const std::uint32_t count = port::disc::load_be32(h2 + 0xC4);
  const std::size_t entry = tck ? 12 : 8;
  Bytes table(count * entry);
  EXPECT_TRUE(port::disc::decompress_group(port::disc::load_be32(h2 + 4), h2 + 0xD5, h2[0xD4],
                                           f.data() + port::disc::load_be64(h2 + 0xC8), port::disc::load_be32(h2 + 0xD0),
                                           table.data(), table.size()));
  std::vector<TableGroup> groups;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = table.data() + i * entry;
    groups.push_back({std::uint64_t(port::disc::load_be32(e)) * 4, port::disc::load_be32(e + 4) & 0x7FFFFFFF,
                      tck ? port::disc::load_be32(e + 8) : 0});
  }
  return groups;
}

TEST(ReadFailure, TruncatedTvdImage) {
  // Groups are decoded straight from the file's map: one the file no longer holds must fail the
  // read, not touch the map past the file's end.
  const Bytes f = make_tvd(small_disc(), TvdOptions{false, port::disc::kTvdZstd, 0x10000});
  const std::string path = scratch_file("truncated.tvd", f);
  port::disc::Source source = open_ok(path);
  const std::vector<TableGroup> groups = tvd_groups(f, false);
  // The disc's files fill its first chunks, so group n holds disc bytes n * 0x10000 on.
  const TableGroup& cut = groups.at(2);
  ASSERT_NE(cut.stored, 0u);
  std::filesystem::resize_file(path, cut.file_offset + cut.stored / 2);
  expect_read_error(source, path, 2 * 0x10000 + 0x100, 0x10, "TVD group 2: reading");
  Bytes b(0x100);
  ASSERT_EQ(source.read(0x10000, b.data(), 0x100), 0x100) << "groups before the cut still read";
  EXPECT_EQ(std::memcmp(b.data(), small_disc().bytes.data() + 0x10000, 0x100), 0);
}

TEST(ReadFailure, TvdGroupShorterThanItsSpan) {
  // Compression none: the group table is stored as is, so a group's stored size can be cut.
  Bytes f = make_tvd(small_disc(), TvdOptions{false, port::disc::kTvdNone, 0x10000});
  const std::uint64_t table = port::disc::load_be64(f.data() + port::disc::kTvdHeader1Bytes + 0xC8);
  port::disc::store_be32(f.data() + table + 8 + 4, 0x8000);  // group 1 keeps half its bytes
  const std::string path = scratch_file("short_group.tvd", f);
  port::disc::Source source = open_ok(path);
  expect_read_error(source, path, 0x18000, 0x10, "TVD group 1 (disc 0x10000) stores 0x8000 bytes, fewer than the 0x10000 it must hold");
}

TEST(ReadFailure, TckUncompressedGroupShorterThanItsSpan) {
  Bytes f = make_tvd(small_disc(), TvdOptions{true, port::disc::kTvdNone, 0x10000});
  const std::uint64_t table = port::disc::load_be64(f.data() + port::disc::kTvdHeader1Bytes + 0xC8);
  port::disc::store_be32(f.data() + table + 12 + 4, 0x100);
  const std::string path = scratch_file("short_group.tck", f);
  port::disc::Source source = open_ok(path);
  expect_read_error(source, path, 0x10000, 0x10, "TCK group 1 (disc 0x10000) stores 0x100 bytes, fewer than the 0x10000");
}

TEST(ReadFailure, TvdGroupThatFailsIsDecodedAgainOnTheNextRead) {
  const Bytes good = make_tvd(small_disc(), TvdOptions{false, port::disc::kTvdZstd, 0x10000});
  const TableGroup group = tvd_groups(good, false).at(2);
  ASSERT_NE(group.stored, 0u);
  Bytes bad = good;
  for (std::size_t i = 0; i < 8; ++i) bad[group.file_offset + i] ^= 0x5A;
  const std::string path = scratch_file("flaky.tvd", bad);
  port::disc::Source source = open_ok(path);
  expect_read_error(source, path, 0x20000, 0x100, "TVD group 2");
  expect_read_error(source, path, 0x20010, 0x100, "TVD group 2");
  patch_file(path, group.file_offset, Bytes(good.begin() + group.file_offset, good.begin() + group.file_offset + 8));
  Bytes buffer(0x100);
  ASSERT_EQ(source.read(0x20000, buffer.data(), 0x100), 0x100);
  EXPECT_EQ(std::memcmp(buffer.data(), small_disc().bytes.data() + 0x20000, 0x100), 0);
}

// A KXZ image from explicit blocks: {stored uncompressed, bytes as stored}.
Bytes kxz_from_blocks(std::uint64_t disc_size, std::uint32_t block_size, const std::vector<std::pair<bool, Bytes>>& blocks) {
  Bytes f(port::disc::kKxzHeaderBytes + 12 * blocks.size(), 0);
  Bytes data;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    port::disc::store_le64(f.data() + 32 + 8 * i, data.size() | (blocks[i].first ? port::disc::kKxzStoredFlag : 0));
    data.insert(data.end(), blocks[i].second.begin(), blocks[i].second.end());
  }
  port::disc::store_le32(f.data(), port::disc::kKxzMagic);
  port::disc::store_le64(f.data() + 0x08, data.size());
  port::disc::store_le64(f.data() + 0x10, disc_size);
  port::disc::store_le32(f.data() + 0x18, block_size);
  port::disc::store_le32(f.data() + 0x1C, static_cast<std::uint32_t>(blocks.size()));
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

Bytes zlib(const Bytes& data) {
  uLongf size = compressBound(data.size());
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), 6), Z_OK);
  out.resize(size);
  return out;
}

Bytes header_block(std::size_t size) {
  Bytes b(size, 0x33);
  std::memcpy(b.data(), small_disc().bytes.data(), 0x40);
  return b;
}

TEST(ReadFailure, KxzBlocksThatHoldTooLittle) {
  const struct {
    const char* name;
    std::pair<bool, Bytes> block1;
    const char* error;
  } cases[] = {
      {"stored block shorter than the block size", {true, Bytes(100, 0x44)}, "KXZ block 1 holds 0x64 bytes, but the disc needs 0x200 from it"},
      {"compressed block that decodes short", {false, zlib(Bytes(300, 0x44))}, "KXZ block 1 holds 0x12C bytes, but the disc needs 0x200 from it"},
      {"compressed block that decodes long", {false, zlib(Bytes(513, 0x44))}, "KXZ block 1 (0x"},
      {"compressed block larger than the block size + 1024", {false, Bytes(512 + 1025, 0x44)}, "which is not 0 to 0x600 bytes"},
      {"garbage instead of zlib data", {false, Bytes(40, 0x44)}, "does not decompress (zlib error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch_file("short_block.kxz", kxz_from_blocks(2048, 512, {{true, header_block(512)}, c.block1,
                                                                                          {true, Bytes(512, 0x55)}, {true, Bytes(512, 0x66)}}));
    port::disc::Source source = open_ok(path);
    expect_read_error(source, path, 500, 20, c.error);
    Bytes b(12);
    EXPECT_EQ(source.read(1030, b.data(), 12), 12) << "other blocks still read";
  }
}

TEST(ReadFailure, KxzLastBlockMayEndWithTheDisc) {
  // 1000 bytes in two blocks of 512: the last one needs only 488 bytes.
  const std::string path = scratch_file("short_last.kxz", kxz_from_blocks(1000, 512, {{true, header_block(512)}, {true, Bytes(488, 0x77)}}));
  port::disc::Source source = open_ok(path);
  Bytes b(600, 0);
  ASSERT_EQ(source.read(400, b.data(), 600), 600);
  EXPECT_EQ(b[111], 0x33);
  EXPECT_EQ(b[112], 0x77);
  EXPECT_EQ(b[599], 0x77);
}

TEST(ReadFailure, KxzBlockThatFailsIsDecodedAgainOnTheNextRead) {
  const Bytes good_block = zlib(Bytes(512, 0x44));
  Bytes bad_block = good_block;
  bad_block[0] ^= 0xFF;
  const std::string path = scratch_file("flaky.kxz", kxz_from_blocks(1024, 512, {{true, header_block(512)}, {false, bad_block}}));
  port::disc::Source source = open_ok(path);
  expect_read_error(source, path, 512, 16, "KXZ block 1");
  expect_read_error(source, path, 520, 16, "KXZ block 1");
  patch_file(path, port::disc::kKxzHeaderBytes + 24 + 512, good_block);
  Bytes b(16, 0);
  ASSERT_EQ(source.read(512, b.data(), 16), 16);
  EXPECT_EQ(b, Bytes(16, 0x44));
}

}  // namespace
