// Opening images: result codes, refusal texts, the CISO block map and the TVD header copy.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "port/disc/disc_search.h"
#include "port/disc/endian.h"
#include "port/disc/kxz_reader.h"
#include "port/disc/tvd_tck_reader.h"
#include "tests/port/disc/disc_test_util.h"

namespace {

using namespace fixtures::disc;
using disc_test::scratch_file;
using port::disc::load_be32;
using port::disc::load_be64;
using port::disc::store_be32;
using port::disc::store_be64;

struct Opened {
  int result = -1;
  std::string id;
  std::string message;
  port::disc::Source source;
};

Opened open_path(const std::string& path) {
  Opened o;
  o.result = port::disc::open_image(path, o.source, o.id, o.message);
  return o;
}

const Disc& small_disc() {
  static const Disc disc = make_plain_disc(sample_disc_layout("RQVE5X", 0x100000));
  return disc;
}

Bytes disc_with_id(const char* id) {
  Bytes b = small_disc().bytes;
  std::memcpy(b.data(), id, 6);
  return b;
}

constexpr std::size_t kH2 = port::disc::kTvdHeader1Bytes;

TEST(OpenImage, ResultCodesOfPlainImagesAndNames) {
  Bytes no_magic = small_disc().bytes;
  no_magic[0x1C] ^= 0xFF;
  const std::string tdxl = scratch_file("disc.TDXL", small_disc().bytes);
  // With no writer, a blocking open of a FIFO would never return.
  const std::string fifo = disc_test::scratch_dir() + "/fifo.iso";
  ASSERT_EQ(disc_test::make_fifo(fifo), 0) << std::strerror(errno);
  const std::string missing = disc_test::scratch_dir() + "/missing.iso";
  const struct {
    const char* name;
    std::string path;
    int result;
    const char* id;
    std::string message;  // empty, or a part of it
  } cases[] = {
      {"tdxl in capitals, not even opened", disc_test::scratch_dir() + "/missing.TdXl", port::disc::kRefused, "", ""},
      {"tdxl holding a good disc", tdxl, port::disc::kRefused, "", ""},
      {"missing file", missing, port::disc::kCannotOpen, "", "\"" + missing + "\" for reading: No such file"},
      {"a folder", disc_test::scratch_dir(), port::disc::kCannotOpen, "", "it is a folder, not a regular file"},
      {"a FIFO", fifo, port::disc::kCannotOpen, "", "\"" + fifo + "\" for reading: it is a FIFO, not a regular file"},
      {"shorter than 32 bytes", scratch_file("short.iso", Bytes(31, 0x41)), port::disc::kNotDiscImage, "", ""},
      {"text file", scratch_file("text.iso", Bytes(4000, 'x')), port::disc::kNotDiscImage, "", ""},
      {"no disc magic", scratch_file("nomagic.iso", no_magic), port::disc::kNotDiscImage, "", ""},
      {"another game", scratch_file("other.iso", disc_with_id("RQVX5X")), port::disc::kOtherGame, "RQVX5X", ""},
      {"another game in a TVD", scratch_file("other.tvd", make_tvd(make_plain_disc(sample_disc_layout("QQQE01", 0x100000)), {})),
       port::disc::kOtherGame, "QQQE01", ""},
      {"European disc", scratch_file("eu.iso", disc_with_id("RQVP5X")), port::disc::kOpened, "RQVP5X", ""},
      {"Japanese disc", scratch_file("jp.iso", disc_with_id("RQVJ5X")), port::disc::kOpened, "RQVJ5X", ""},
  };
  for (const auto& c : cases) {
    Opened o = open_path(c.path);
    EXPECT_EQ(o.result, c.result) << c.name;
    EXPECT_EQ(o.id, c.id) << c.name;
    if (c.message.empty()) {
      EXPECT_EQ(o.message, "") << c.name;
    } else {
      EXPECT_NE(o.message.find(c.message), std::string::npos) << c.name << ": " << o.message;
    }
  }
}

TEST(OpenImage, ABootFileThatIsNoRegularFileGivesNoGameId) {
  const std::string root = disc_test::scratch_dir() + "/fifo_boot";
  std::filesystem::create_directories(root + "/sys");
  std::filesystem::create_directories(root + "/files");
  ASSERT_EQ(disc_test::make_fifo(root + "/sys/boot.bin"), 0) << std::strerror(errno);
  std::string id = "stale";
  EXPECT_FALSE(port::disc::read_boot_header(root + "/files", id));
  EXPECT_EQ(id, "");
}

TEST(OpenImage, RefusalLeavesTheGivenSourceUntouched) {
  port::disc::Source source;
  std::string id, message;
  ASSERT_EQ(port::disc::open_image(scratch_file("keep.iso", small_disc().bytes), source, id, message),
            port::disc::kOpened);
  const std::int64_t size = source.disc_size();
  ASSERT_EQ(port::disc::open_image(scratch_file("refused.iso", disc_with_id("RQVX5X")), source, id, message),
            port::disc::kOtherGame);
  EXPECT_EQ(source.disc_size(), size);
  EXPECT_TRUE(source.has_file());
  std::uint8_t head[6];
  ASSERT_EQ(source.read(0, head, 6), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 6), "RQVE5X");
}

TEST(OpenImage, EmptyProcessSourceReadsNothing) {
  std::uint8_t b[4];
  EXPECT_EQ(port::disc::read(0, b, 4), 0);
}

Bytes ciso_with_map(std::uint32_t block_size, const std::vector<int>& present, std::size_t stored_blocks) {
  Bytes f(0x8000, 0);
  std::memcpy(f.data(), "CISO", 4);
  port::disc::store_le32(f.data() + 4, block_size);
  for (int b : present) f[8 + b] = 1;
  for (std::size_t i = 0; i < stored_blocks; ++i) {
    Bytes block(block_size, static_cast<std::uint8_t>(0x10 + i));
    if (i == 0) std::memcpy(block.data(), small_disc().bytes.data(), 0x40);
    f.insert(f.end(), block.begin(), block.end());
  }
  return f;
}

TEST(OpenImage, CisoBlockMapWithGaps) {
  Opened o = open_path(scratch_file("gaps.ciso", ciso_with_map(0x800, {0, 1, 5}, 3)));
  ASSERT_EQ(o.result, port::disc::kOpened);
  EXPECT_TRUE(o.source.is_ciso());
  EXPECT_EQ(o.source.disc_size(), 6 * 0x800);
  EXPECT_EQ(o.source.ciso_block_map(), (std::vector<std::int32_t>{0, 1, -1, -1, -1, 2}));
  Bytes disc(6 * 0x800, 0xEE);
  ASSERT_EQ(o.source.read(0, disc.data(), static_cast<std::int32_t>(disc.size())), 6 * 0x800);
  for (std::size_t block = 1; block < 6; ++block) {
    const std::uint8_t expected = block == 1 ? 0x11 : block == 5 ? 0x12 : 0x00;
    for (std::size_t i = block * 0x800; i < (block + 1) * 0x800; ++i) {
      ASSERT_EQ(disc[i], expected) << "block " << block << " byte " << i;
    }
  }
}

TEST(OpenImage, DamagedCisoImages) {
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"block size 0", ciso_with_map(0, {0}, 0)},
      {"all-zero map", ciso_with_map(0x800, {}, 0)},
      {"map cut short", [] {
         Bytes f = ciso_with_map(0x800, {0}, 1);
         f.resize(0x1000);
         return f;
       }()},
      {"first block missing from the file", ciso_with_map(0x800, {0, 1}, 0)},
      // The disc header reads, but no block of that size fits in the file.
      {"block size 2 GiB", [] {
         Bytes f = ciso_with_map(0x800, {0}, 1);
         port::disc::store_le32(f.data() + 4, 0x80000000);
         return f;
       }()},
      {"block size 4 GiB - 1", [] {
         Bytes f = ciso_with_map(0x800, {0}, 1);
         port::disc::store_le32(f.data() + 4, 0xFFFFFFFF);
         return f;
       }()},
  };
  for (const auto& c : cases) {
    Opened o = open_path(scratch_file("damaged.ciso", c.file));
    EXPECT_EQ(o.result, port::disc::kDamaged) << c.name;
  }
}

struct TvdRefusal {
  const char* name;
  bool tck;
  std::function<void(Bytes&)> damage;
  const char* message;
};

Bytes tvd_none(bool tck) { return make_tvd(small_disc(), TvdOptions{tck, port::disc::kTvdNone, 0x10000}); }

void set_h2(Bytes& f, std::size_t field, std::uint32_t v) { store_be32(f.data() + kH2 + field, v); }
std::uint8_t* group_entry(Bytes& f, bool tck, std::size_t n) {
  return f.data() + load_be64(f.data() + kH2 + 0xC8) + n * (tck ? 12 : 8);
}
std::uint8_t* raw_entry(Bytes& f, std::size_t n) { return f.data() + load_be64(f.data() + kH2 + 0xB8) + n * 24; }

TEST(OpenImage, TvdAndTckRefusals) {
  const TvdRefusal cases[] = {
      {"partition entry", false, [](Bytes& f) { set_h2(f, 0x90, 1); }, "a Tavi disc (TVD); this port needs the Korvabox game"},
      {"other disc type", true, [](Bytes& f) { set_h2(f, 0x00, 2); }, "a Tavi disc (TCK); this port needs the Korvabox game"},
      {"compression type 6", true, [](Bytes& f) { set_h2(f, 0x04, 6); },
       "TCK compressed with unknown, which this build cannot read; convert it again in Nautilo with Zstandard (TCK) or to ISO"},
      {"chunk size 0x9000", false, [](Bytes& f) { set_h2(f, 0x0C, 0x9000); }, "damaged TVD file (chunk size)"},
      {"chunk size 0", false, [](Bytes& f) { set_h2(f, 0x0C, 0); }, "damaged TVD file (chunk size)"},
      {"disc size 0", false, [](Bytes& f) { store_be64(f.data() + 0x24, 0); }, "damaged TVD file (chunk size)"},
      {"header 2 size 219", true, [](Bytes& f) { store_be32(f.data() + 0x0C, 219); }, "damaged TCK file (disc header)"},
      {"header 2 cut off", false, [](Bytes& f) { f.resize(0x100); }, "damaged TVD file (disc header)"},
      {"truncated image", false, [](Bytes& f) { f.resize(f.size() / 2); }, "damaged TVD file (raw data table)"},
      {"raw table past the file", false, [](Bytes& f) { store_be64(f.data() + kH2 + 0xB8, f.size() - 4); },
       "damaged TVD file (raw data table)"},
      {"raw table of 2^32-1 entries", false, [](Bytes& f) { set_h2(f, 0xB4, 0xFFFFFFFF); }, "damaged TVD file (raw data table)"},
      {"raw table shorter than its count", true, [](Bytes& f) { set_h2(f, 0xB4, load_be32(f.data() + kH2 + 0xB4) + 1); },
       "damaged TCK file (raw data table)"},
      {"group table shorter than its count", false, [](Bytes& f) { set_h2(f, 0xC4, load_be32(f.data() + kH2 + 0xC4) + 1); },
       "damaged TVD file (group table)"},
      {"group past the end of the file", false,
       [](Bytes& f) {
         std::uint8_t* g = group_entry(f, false, 0);
         store_be32(g, static_cast<std::uint32_t>(f.size() / 4));
       },
       "damaged TVD file (group outside the file)"},
      {"group size past the end of the file", true,
       [](Bytes& f) {
         std::uint8_t* g = group_entry(f, true, 0);
         store_be32(g + 4, 0x7FFFFFFF);
       },
       "damaged TCK file (group outside the file)"},
      {"packed size beyond twice the largest group", true, [](Bytes& f) { store_be32(group_entry(f, true, 0) + 8, 0x20001); },
       "damaged TCK file (group table)"},
      {"range with too few groups", false, [](Bytes& f) { store_be32(raw_entry(f, 0) + 20, 1); },
       "damaged TVD file (raw data entry)"},
      {"range past the group table", true, [](Bytes& f) { store_be32(raw_entry(f, 0) + 16, 1000); },
       "damaged TCK file (raw data entry)"},
      {"range past the disc", false, [](Bytes& f) { store_be64(raw_entry(f, 0) + 8, 0xFFFFFFFFFFFFFF00ull); },
       "damaged TVD file (raw data entry)"},
  };
  for (const TvdRefusal& c : cases) {
    Bytes f = tvd_none(c.tck);
    c.damage(f);
    Opened o = open_path(scratch_file("refused.iso", f));
    EXPECT_EQ(o.result, port::disc::kRefused) << c.name;
    EXPECT_EQ(o.message, c.message) << c.name;
    EXPECT_EQ(o.id, "") << c.name;
  }
}

// Replaces a table of a zstd TVD with one that has `extra` zero entries more, compressed to a few
// bytes and stored at the end of the file.
void inflate_table(Bytes& f, std::size_t count_field, std::size_t entry_bytes, std::uint32_t extra) {
  const std::uint8_t* h2 = f.data() + kH2;
  const std::uint32_t count = load_be32(h2 + count_field);
  Bytes table(count * entry_bytes);
  ASSERT_TRUE(port::disc::decompress_group(port::disc::kTvdZstd, nullptr, 0, f.data() + load_be64(h2 + count_field + 4),
                                           load_be32(h2 + count_field + 12), table.data(), table.size()));
  table.resize(table.size() + std::size_t(extra) * entry_bytes, 0);
  const Bytes stored = compress_group(port::disc::kTvdZstd, table);
  set_h2(f, count_field, count + extra);
  store_be64(f.data() + kH2 + count_field + 4, f.size());
  set_h2(f, count_field + 12, static_cast<std::uint32_t>(stored.size()));
  f.insert(f.end(), stored.begin(), stored.end());
}

TEST(OpenImage, TvdTablesThatDecodeToMoreThanTheFileAreRefused) {
  const Bytes good = make_tvd(small_disc(), TvdOptions{false, port::disc::kTvdZstd, 0x10000});
  const struct {
    const char* name;
    std::size_t count_field;
    std::size_t entry_bytes;
    const char* message;
  } cases[] = {
      {"raw data table", 0xB4, 24, "damaged TVD file (raw data table)"},
      {"group table", 0xC4, 8, "damaged TVD file (group table)"},
  };
  for (const auto& c : cases) {
    // Zero entries describe nothing, so a few of them are harmless; a table larger than the whole
    // file cannot belong to it.
    Bytes few = good;
    inflate_table(few, c.count_field, c.entry_bytes, 16);
    EXPECT_EQ(open_path(scratch_file("few.tvd", few)).result, port::disc::kOpened) << c.name;
    Bytes many = good;
    inflate_table(many, c.count_field, c.entry_bytes, static_cast<std::uint32_t>(2 * good.size() / c.entry_bytes));
    Opened o = open_path(scratch_file("many.tvd", many));
    EXPECT_EQ(o.result, port::disc::kRefused) << c.name;
    EXPECT_EQ(o.message, c.message) << c.name;
  }
}

TEST(OpenImage, LargeChunksOpenAndReadAsTheDisc) {
  // Converters write TVD chunks of any multiple of 2 MiB and TCK chunks of any power of two from
  // 32 KiB; on a small disc one group holds it all.
  const struct {
    bool tck;
    std::uint32_t compression;
    std::uint32_t chunk;
  } cases[] = {
      {false, port::disc::kTvdZstd, 0x2800000},  {false, port::disc::kTvdPurge, 0x600000},
      {false, port::disc::kTvdNone, 0x1000000},  {true, port::disc::kTvdZstd, 0x40000000},
      {true, port::disc::kTvdNone, 0x40000000},  {true, port::disc::kTvdLzma2, 0x100000},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(c.tck ? "TCK" : "TVD") + " type " + std::to_string(c.compression) +
                             " chunk 0x" + [&] { char b[16]; std::snprintf(b, sizeof b, "%X", c.chunk); return std::string(b); }();
    Opened o = open_path(scratch_file("large_chunk.img", make_tvd(small_disc(), TvdOptions{c.tck, c.compression, c.chunk})));
    ASSERT_EQ(o.result, port::disc::kOpened) << name << ": " << o.message;
    EXPECT_TRUE(disc_test::read_all(o.source) == small_disc().bytes) << name;
    Bytes piece(0x300);
    ASSERT_EQ(o.source.read(0x7FF00, piece.data(), 0x300), 0x300) << name;
    EXPECT_EQ(std::memcmp(piece.data(), small_disc().bytes.data() + 0x7FF00, 0x300), 0) << name;
  }
}

TEST(OpenImage, TvdServesTheFirst128BytesFromHeader2) {
  Bytes f = tvd_none(false);
  // Make the header's copy differ from the group that also holds these bytes.
  for (std::size_t i = 0x60; i < 0x80; ++i) f[kH2 + 0x10 + i] = 0xA5;
  Opened o = open_path(scratch_file("head.tvd", f));
  ASSERT_EQ(o.result, port::disc::kOpened);
  std::uint8_t b[0x20];
  ASSERT_EQ(o.source.read(0x70, b, 0x20), 0x20);
  for (std::size_t i = 0; i < 0x10; ++i) EXPECT_EQ(b[i], 0xA5) << "byte " << i;
  EXPECT_EQ(std::memcmp(b + 0x10, small_disc().bytes.data() + 0x80, 0x10), 0);
}

Bytes kxz_of(std::uint64_t disc_size, std::uint32_t block_size, std::uint32_t store_every = 0) {
  Bytes disc(static_cast<std::size_t>(disc_size), 0);
  std::memcpy(disc.data(), small_disc().bytes.data(), std::min<std::size_t>(0x440, disc.size()));
  for (std::size_t i = 0x440; i < disc.size(); ++i) disc[i] = static_cast<std::uint8_t>(i * 7);
  return make_kxz(disc, KxzOptions{block_size, store_every});
}

TEST(OpenImage, KxzHeaderChecks) {
  {
    Opened o = open_path(scratch_file("two_blocks.kxz", kxz_of(1000, 512)));
    EXPECT_EQ(o.result, port::disc::kOpened) << o.message;
    EXPECT_EQ(o.source.disc_size(), 1000);
  }
  const struct {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* message;
  } cases[] = {
      {"one block for 1000 bytes", [](Bytes& f) { port::disc::store_le32(f.data() + 0x1C, 1); }, "damaged KXZ file (header)"},
      {"block size 0", [](Bytes& f) { port::disc::store_le32(f.data() + 0x18, 0); }, "damaged KXZ file (header)"},
      {"block size above 16 MiB", [](Bytes& f) { port::disc::store_le32(f.data() + 0x18, 0x1000001); }, "damaged KXZ file (header)"},
      {"too many blocks", [](Bytes& f) { port::disc::store_le32(f.data() + 0x1C, 0x4000001); }, "damaged KXZ file (header)"},
      {"truncated data area", [](Bytes& f) { f.resize(f.size() - 1); }, "damaged KXZ file (header)"},
      {"truncated block table", [](Bytes& f) { f.resize(40); }, "damaged KXZ file (header)"},
      {"pointer past the data", [](Bytes& f) { port::disc::store_le64(f.data() + 40, 0x100000); }, "damaged KXZ file (block table)"},
  };
  for (const auto& c : cases) {
    Bytes f = kxz_of(1000, 512);
    c.damage(f);
    Opened o = open_path(scratch_file("refused.kxz", f));
    EXPECT_EQ(o.result, port::disc::kRefused) << c.name;
    EXPECT_EQ(o.message, c.message) << c.name;
  }
}

TEST(OpenImage, CompressedImageWithUnreadableHeaderIsDamaged) {
  Bytes f = kxz_of(0x10000, 0x8000);
  // Block 0 claims to be zlib data but is garbage.
  const std::uint64_t data_start = port::disc::kKxzHeaderBytes + 12 * 2;
  f[data_start] ^= 0xFF;
  f[data_start + 1] ^= 0xFF;
  Opened o = open_path(scratch_file("badblock0.kxz", f));
  EXPECT_EQ(o.result, port::disc::kDamaged);
  EXPECT_EQ(o.message, "");
  EXPECT_EQ(port::disc::last_read_error().find("badblock0.kxz"), std::string::npos)
      << "opening must stay silent, but it left: " << port::disc::last_read_error();
}

}  // namespace
