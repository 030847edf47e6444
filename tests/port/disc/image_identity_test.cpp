// Every image kind written by the fixture writers reads byte-identical to its plain disc.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include "port/disc/endian.h"
#include "port/disc/tvd_tck_reader.h"
#include "tests/port/disc/disc_test_util.h"

namespace {

using namespace fixtures::disc;
using disc_test::read_all;
using disc_test::scratch_file;

// Two discs: one a whole number of chunks and blocks, one whose last group and block are short.
const Disc& even_disc() {
  // Built on the first call and then shared by the tests that use it, which must not change it.
  // The size is 32 chunks of 0x20000.
  static const Disc disc = make_plain_disc(sample_disc_layout("RQVE5X", 0x400000));
  return disc;
}
const Disc& odd_disc() {
  // 0x418000 is 65.5 blocks of 0x10000, so the last block holds only 0x8000 bytes. In chunks of
  // 0x18000 it is 43 whole ones and a last one of 0x10000.
  static const Disc disc = make_plain_disc(sample_disc_layout("RQVJ5X", 0x418000));
  return disc;
}
// 128 CISO blocks of 0x9000: any block size but 0 is valid.
const Disc& disc_of_0x9000_blocks() {
  static const Disc disc = make_plain_disc(sample_disc_layout("RQVP5X", 0x480000));
  return disc;
}

// One row of the table below. The disc is given as a function, not as an object, so that filling
// the table at program start builds no disc; each is made when a test first asks for it.
struct ImageKind {
  const char* name;
  const Disc& (*disc)();
  std::function<Bytes(const Disc&)> write;
};

Bytes tvd(const Disc& d, bool tck, std::uint32_t compression, std::uint32_t chunk = 0x20000) {
  return make_tvd(d, TvdOptions{tck, compression, chunk});
}

// The names serve as file names and as test names, so they must be unique and consist of letters,
// digits and underscores. The rows on odd_disc with chunks of 0x18000 or 0x20000, or with blocks
// of 0x10000, cover a short last unit.
const ImageKind kKinds[] = {
    {"plain", even_disc, [](const Disc& d) { return d.bytes; }},
    {"ciso_32k", even_disc, [](const Disc& d) { return make_ciso(d.bytes, 0x8000); }},
    {"ciso_64k", even_disc, [](const Disc& d) { return make_ciso(d.bytes, 0x10000); }},
    {"ciso_36k", disc_of_0x9000_blocks, [](const Disc& d) { return make_ciso(d.bytes, 0x9000); }},
    {"ciso_32k_odd_disc", odd_disc, [](const Disc& d) { return make_ciso(d.bytes, 0x8000); }},
    {"tvd_none", even_disc, [](const Disc& d) { return tvd(d, false, port::disc::kTvdNone); }},
    {"tvd_purge", even_disc, [](const Disc& d) { return tvd(d, false, port::disc::kTvdPurge); }},
    {"tvd_bzip2", even_disc, [](const Disc& d) { return tvd(d, false, port::disc::kTvdBzip2); }},
    {"tvd_lzma", even_disc, [](const Disc& d) { return tvd(d, false, port::disc::kTvdLzma); }},
    {"tvd_lzma2", even_disc, [](const Disc& d) { return tvd(d, false, port::disc::kTvdLzma2); }},
    {"tvd_zstd", even_disc, [](const Disc& d) { return tvd(d, false, port::disc::kTvdZstd); }},
    {"tvd_zstd_chunk_0x18000", odd_disc, [](const Disc& d) { return tvd(d, false, port::disc::kTvdZstd, 0x18000); }},
    {"tck_none", even_disc, [](const Disc& d) { return tvd(d, true, port::disc::kTvdNone); }},
    {"tck_purge", even_disc, [](const Disc& d) { return tvd(d, true, port::disc::kTvdPurge); }},
    {"tck_bzip2", even_disc, [](const Disc& d) { return tvd(d, true, port::disc::kTvdBzip2); }},
    {"tck_lzma", even_disc, [](const Disc& d) { return tvd(d, true, port::disc::kTvdLzma); }},
    {"tck_lzma2", odd_disc, [](const Disc& d) { return tvd(d, true, port::disc::kTvdLzma2); }},
    {"tck_zstd", odd_disc, [](const Disc& d) { return tvd(d, true, port::disc::kTvdZstd, 0x8000); }},
    {"kxz_32k", even_disc, [](const Disc& d) { return make_kxz(d.bytes, KxzOptions{0x8000, 4}); }},
    {"kxz_64k_short_last", odd_disc, [](const Disc& d) { return make_kxz(d.bytes, KxzOptions{0x10000, 3}); }},
};

class ImageIdentity : public testing::TestWithParam<ImageKind> {};

// Every image is named .iso: the kind is recognised by content, not by name.
port::disc::Source open_kind(const ImageKind& kind, std::string* path_out = nullptr) {
  const Disc& disc = kind.disc();
  // The file is named after the kind, so kinds don't overwrite each other in the scratch folder
  // that the process shares.
  const std::string path = scratch_file(std::string(kind.name) + ".iso", kind.write(disc));
  if (path_out) *path_out = path;
  port::disc::Source source;
  std::string id, message;
  const int result = port::disc::open_image(path, source, id, message);
  EXPECT_EQ(result, port::disc::kOpened) << kind.name << ": message \"" << message << "\"";
  // The disc's id is its first six bytes, and it must come out the same whatever form the image
  // has.
  EXPECT_EQ(id, std::string(reinterpret_cast<const char*>(disc.bytes.data()), 6));
  return source;
}

TEST_P(ImageIdentity, WholeDiscAndRandomRangesMatchThePlainDisc) {
  const ImageKind& kind = GetParam();
  const Bytes& plain = kind.disc().bytes;
  port::disc::Source source = open_kind(kind);
  ASSERT_EQ(source.disc_size(), static_cast<std::int64_t>(plain.size()));
  EXPECT_TRUE(read_all(source) == plain) << kind.name << ": whole disc differs";

  // A fixed seed, so a range that fails comes up again in the next run.
  std::mt19937_64 rng(12345);
  Bytes buffer;
  for (int i = 0; i < 200; ++i) {
    // The offset may lie up to 0xFF bytes beyond the end, so reads that start past the disc can be
    // drawn too.
    const std::uint64_t offset = rng() % (plain.size() + 0x100);
    // Each third read may be up to 0x90000 bytes long and so cross several 0x20000 chunks; the
    // others stay within 0x3000 bytes. The added 1 keeps the length above zero.
    const std::int32_t length = static_cast<std::int32_t>(1 + rng() % (i % 3 == 0 ? 0x90000 : 0x3000));
    // Refilled before each read, so that bytes left by the previous one can't pass for a correct
    // result.
    buffer.assign(length, 0xCD);
    // A read is cut at the end of the disc: 16 bytes asked for 5 before the end give 5. The offset
    // is compared first because the unsigned subtraction would wrap for one past the end.
    const std::int32_t expected =
        offset >= plain.size() ? 0 : static_cast<std::int32_t>(std::min<std::uint64_t>(length, plain.size() - offset));
    ASSERT_EQ(source.read(offset, buffer.data(), length), expected)
        << kind.name << ": read of 0x" << std::hex << length << " at 0x" << offset;
    ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + expected, plain.begin() + static_cast<std::ptrdiff_t>(offset)))
        << kind.name << ": bytes differ for the read of 0x" << std::hex << length << " at 0x" << offset;
  }
  EXPECT_EQ(source.read(plain.size(), buffer.data(), 16), 0);
  EXPECT_EQ(source.read(plain.size() - 5, buffer.data(), 16), 5);
  // A length of zero or below is not an error: the result is 0, not the -1 of a failed read.
  EXPECT_EQ(source.read(0, buffer.data(), 0), 0);
  EXPECT_EQ(source.read(0, buffer.data(), -1), 0);
}

TEST_P(ImageIdentity, ConcurrentReadersSeeTheSameBytes) {
  const ImageKind& kind = GetParam();
  const Bytes& plain = kind.disc().bytes;
  // All four threads read through this one Source, so whatever it keeps between reads is used by
  // them at the same time.
  port::disc::Source source = open_kind(kind);
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value, as the loop goes on changing t. The rest is captured
    // by reference, which holds because the threads are joined before those objects go out of
    // scope.
    threads.emplace_back([&, t] {
      std::mt19937_64 rng(t);
      Bytes buffer(0x6000);
      for (int i = 0; i < 40; ++i) {
        // Leaving out the last 0x6000 bytes keeps each range inside the disc, so any count other
        // than the full one is a mismatch.
        const std::uint64_t offset = rng() % (plain.size() - buffer.size());
        if (source.read(offset, buffer.data(), static_cast<std::int32_t>(buffer.size())) !=
                static_cast<std::int32_t>(buffer.size()) ||
            !std::equal(buffer.begin(), buffer.end(), plain.begin() + static_cast<std::ptrdiff_t>(offset))) {
          // Counted in an atomic and checked once after the join, so a broken reader gives one
          // failure per kind and not up to 160.
          ++mismatches;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0) << kind.name;
}

INSTANTIATE_TEST_SUITE_P(AllKinds, ImageIdentity, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<ImageKind>& info) { return std::string(info.param.name); });

// The writers must exercise what the readers are there for: CISO gaps, several TVD raw data
// ranges, TCK junk segments.
TEST(ImageWriters, ProduceGapsRangesAndJunkSegments) {
  const Disc& disc = even_disc();
  const Bytes ciso = make_ciso(disc.bytes, 0x8000);
  const std::size_t blocks = disc.bytes.size() / 0x8000;
  std::size_t absent = 0;
  // In a CISO image the block map starts at byte 8, with one byte per block; 0 means the block is
  // not stored.
  for (std::size_t b = 0; b < blocks; ++b) absent += ciso[8 + b] == 0;
  EXPECT_GT(absent, 4u) << "the sample disc should have zero blocks that CISO leaves out";

  const Bytes tvd_none = tvd(disc, false, port::disc::kTvdNone);
  // Header 2 starts at 0x48, and its field at 0xB4 is the number of raw data ranges.
  EXPECT_GE(port::disc::load_be32(tvd_none.data() + 0x48 + 0xB4), 2u) << "raw data ranges";

  EXPECT_FALSE(disc.junk.empty());
  const Bytes tvd_zstd = tvd(disc, false, port::disc::kTvdZstd);
  // Disc, codec and chunk size are the same for both images, so the difference in size comes from
  // the format. The check below wants the TCK image under 90 percent of the TVD one.
  const Bytes tck_zstd = tvd(disc, true, port::disc::kTvdZstd);
  // Junk does not compress; packed as seeds it nearly vanishes.
  EXPECT_LT(tck_zstd.size() * 10, tvd_zstd.size() * 9) << "TCK " << tck_zstd.size() << " TVD " << tvd_zstd.size();

  port::disc::Source source;
  std::string id, message;
  ASSERT_EQ(port::disc::open_image(scratch_file("gaps.ciso", ciso), source, id, message), port::disc::kOpened);
  for (std::size_t b = 0; b < blocks; ++b) {
    if (ciso[8 + b] != 0) continue;
    // Filled with 0xEE so that the zeros found afterwards must have been written by the read; a
    // gap has to deliver its full 0x8000 bytes like any stored block.
    Bytes block(0x8000, 0xEE);
    ASSERT_EQ(source.read(b * 0x8000, block.data(), 0x8000), 0x8000);
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](std::uint8_t v) { return v == 0; })) << "gap block " << b;
  }
}

}  // namespace
