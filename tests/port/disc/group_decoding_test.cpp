// Group decoding of TVD and TCK images: the codecs, purge data, the junk stream and TCK packed groups.
#include <gtest/gtest.h>

#include <cstring>

#include "port/disc/endian.h"
#include "port/disc/junk.h"
#include "port/disc/tvd_tck_reader.h"
#include "tests/port/disc/disc_test_util.h"

namespace {

using namespace fixtures::disc;
using disc_test::scratch_file;
using port::disc::store_be32;
using port::disc::store_be64;

// Blocks of 0x800 bytes take turns: zeros, noise, and a short repeating pattern. That gives purge
// zero runs to drop and the codecs both poorly and easily compressible input. The noise comes from
// a fixed start value, so each call with the same size returns the same bytes.
Bytes mixed_data(std::size_t size) {
  Bytes b(size);
  std::uint32_t x = 1;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245 + 12345;
    b[i] = (i / 0x800) % 3 == 0 ? 0 : (i / 0x800) % 3 == 1 ? static_cast<std::uint8_t>(x >> 16) : static_cast<std::uint8_t>(i % 7);
  }
  return b;
}

TEST(DecompressGroup, EveryTypeRoundTripsAndRefusesAShortResult) {
  const struct {
    const char* name;
    std::uint32_t type;
    bool detects_short;  // purge omits trailing zeros by design, so a longer target is fine
  } cases[] = {
      {"none", port::disc::kTvdNone, true},   {"purge", port::disc::kTvdPurge, false},
      {"bzip2", port::disc::kTvdBzip2, true}, {"lzma", port::disc::kTvdLzma, true},
      {"lzma2", port::disc::kTvdLzma2, true}, {"zstd", port::disc::kTvdZstd, true},
  };
  const Bytes data = mixed_data(0x9000);
  for (const auto& c : cases) {
    Bytes props;
    // The properties that the writer puts in props go to the decoder unchanged; the two belong
    // together.
    const Bytes packed = compress_group(c.type, data, &props);
    Bytes out(data.size());
    std::string why;
    EXPECT_TRUE(port::disc::decompress_group(c.type, props.data(), props.size(), packed.data(), packed.size(),
                                             out.data(), out.size(), &why))
        << c.name << ": " << why;
    EXPECT_TRUE(out == data) << c.name;
    if (!c.detects_short) continue;
    // The same packed bytes, now with a target of 0x9001 bytes: a decoder that runs out of data
    // one byte early must report it and not leave the last byte unset.
    Bytes longer(data.size() + 1);
    // Cleared so that the check for a reason below can't be met by text left from the first call.
    why.clear();
    EXPECT_FALSE(port::disc::decompress_group(c.type, props.data(), props.size(), packed.data(), packed.size(),
                                              longer.data(), longer.size(), &why))
        << c.name << " decoded 0x9000 bytes as 0x9001";
    EXPECT_FALSE(why.empty()) << c.name;
  }
}

TEST(DecompressGroup, BadInputsAreRefused) {
  Bytes out(0x100);
  const Bytes hash(20, 0);
  // Builds a purge stream: the given words in big-endian form as segment headers (offset, then
  // length), data_bytes bytes of data, and 20 bytes in the place of the closing hash.
  auto purge = [](std::initializer_list<std::uint32_t> words, std::size_t data_bytes) {
    Bytes b;
    for (std::uint32_t w : words) {
      std::uint8_t be[4];
      store_be32(be, w);
      b.insert(b.end(), be, be + 4);
    }
    b.insert(b.end(), data_bytes, 0x11);
    b.insert(b.end(), 20, 0);
    return b;
  };
  // The limits are hit from both sides. A segment at 0xF0 of 0x10 bytes ends exactly at the group
  // size 0x100, while one at 0xF8 would end at 0x108. A segment that claims 0x20 bytes with 0x10
  // present would take the rest from the hash, and so would a header of one word where two are
  // needed.
  const struct {
    const char* name;
    std::uint32_t type;
    Bytes props;
    Bytes src;
    bool ok;
  } cases[] = {
      {"purge with only the hash zero-fills", port::disc::kTvdPurge, {}, hash, true},
      {"purge shorter than its hash", port::disc::kTvdPurge, {}, Bytes(19, 0), false},
      {"purge segment that fits", port::disc::kTvdPurge, {}, purge({0xF0, 0x10}, 0x10), true},
      {"purge segment past the group", port::disc::kTvdPurge, {}, purge({0xF8, 0x10}, 0x10), false},
      {"purge segment into the hash", port::disc::kTvdPurge, {}, purge({0x0, 0x20}, 0x10), false},
      {"purge header into the hash", port::disc::kTvdPurge, {}, purge({0x0}, 0), false},
      {"lzma without properties", port::disc::kTvdLzma, {}, Bytes(64, 0), false},
      {"lzma2 with a bad property byte", port::disc::kTvdLzma2, {41}, Bytes(64, 0), false},
      {"bzip2 garbage", port::disc::kTvdBzip2, {}, Bytes(64, 0x42), false},
      {"zstd garbage", port::disc::kTvdZstd, {}, Bytes(64, 0x42), false},
      {"unknown type", 6, {}, Bytes(0x100, 0), false},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(port::disc::decompress_group(c.type, c.props.data(), c.props.size(), c.src.data(), c.src.size(),
                                           out.data(), out.size(), &why),
              c.ok)
        << c.name << ": " << why;
  }
}

TEST(DecompressGroup, LzmaDictionaryLargerThanTheGroupIsNotNeeded) {
  const Bytes data = mixed_data(0x9000);
  for (std::uint32_t type : {port::disc::kTvdLzma, port::disc::kTvdLzma2}) {
    Bytes props;
    const Bytes packed = compress_group(type, data, &props);
    // The largest dictionary each property form can state (4 GiB - 1 and 1.5 GiB): decoding must
    // neither allocate it nor fail.
    if (type == port::disc::kTvdLzma) {
      // Bytes 1 to 4 of the LZMA properties are the dictionary size in little-endian order. All
      // bits are set, so the big-endian store gives the same bytes.
      store_be32(props.data() + 1, 0xFFFFFFFF);
    } else {
      // The highest value the property byte may have; BadInputsAreRefused expects 41 to fail.
      props[0] = 40;
    }
    Bytes out(data.size());
    std::string why;
    EXPECT_TRUE(port::disc::decompress_group(type, props.data(), props.size(), packed.data(), packed.size(), out.data(),
                                             out.size(), &why))
        << type << ": " << why;
    // Only the stated dictionary size was changed, not the packed data. No match can reach back
    // further than the 0x9000 bytes of the group, so the output must still be identical.
    EXPECT_TRUE(out == data) << type;
  }
}

TEST(JunkStream, RestartsAtEvery0x8000AndContinuesAcrossRounds) {
  port::disc::JunkSeed seed;
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = 0x9E3779B9u * static_cast<std::uint32_t>(i + 1);
  // The third buffer is 3000 bytes shorter, so a stream started at 3000 ends at the same 0x8000
  // boundary as the first.
  Bytes base(0x8000), later(0x8000), tail(0x8000 - 3000);
  port::disc::generate_junk(seed, 0, base.data(), base.size());
  port::disc::generate_junk(seed, 5 * 0x8000, later.data(), later.size());
  EXPECT_TRUE(base == later) << "the stream depends on the offset modulo 0x8000 only";
  port::disc::generate_junk(seed, 3000, tail.data(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), base.begin() + 3000)) << "a stream started at 3000 is the same stream";
  // A single bit in the last of the 17 seed words: the stream has to depend on the whole seed, up
  // to its end.
  seed[16] ^= 1;
  Bytes other(0x8000);
  port::disc::generate_junk(seed, 0, other.data(), other.size());
  EXPECT_FALSE(other == base);
  // Noise, not a fill.
  std::size_t zeros = 0;
  // Evenly spread bytes would give about 0x8000 / 256 = 128 zeros; the limit of 2048 leaves wide
  // room and still catches a buffer that is largely unfilled.
  for (std::uint8_t b : base) zeros += b == 0;
  EXPECT_LT(zeros, base.size() / 16);
}

// A TCK image of one 0x8000 chunk, compression none, whose only group is given as stored.
Bytes one_group_tck(const Bytes& disc_head, const Bytes& stored, bool compressed, std::uint32_t packed) {
  // The image is laid out as header 1, header 2, the stored group, padding to 4 bytes, the raw
  // data table and the group table. The tables come last, so their offsets are known only once the
  // group is in place.
  Bytes f(port::disc::kTvdHeader1Bytes + port::disc::kTvdHeader2Bytes, 0);
  std::memcpy(f.data(), "TCK\x01", 4);
  store_be32(f.data() + 0x0C, port::disc::kTvdHeader2Bytes);
  store_be64(f.data() + 0x24, 0x8000);
  std::uint8_t* h2 = f.data() + port::disc::kTvdHeader1Bytes;
  store_be32(h2, 1);
  store_be32(h2 + 0x0C, 0x8000);
  // The first 0x80 bytes of the disc are kept in header 2. The raw data range below therefore
  // starts at 0x80 and covers the remaining 0x7F80 bytes.
  std::memcpy(h2 + 0x10, disc_head.data(), 0x80);
  const std::uint64_t group_at = f.size();
  f.insert(f.end(), stored.begin(), stored.end());
  while (f.size() % 4) f.push_back(0);
  // The insertions above may have moved the buffer, which would leave the old pointer dangling, so
  // it is taken again.
  h2 = f.data() + port::disc::kTvdHeader1Bytes;
  Bytes raw(24), group(12);
  store_be64(raw.data(), 0x80);
  store_be64(raw.data() + 8, 0x8000 - 0x80);
  store_be32(raw.data() + 20, 1);
  // The group's offset is stored divided by 4, so group_at has to be a multiple of 4.
  store_be32(group.data(), static_cast<std::uint32_t>(group_at / 4));
  // The size counts the stored bytes without the padding, and the top bit marks the group as
  // compressed.
  store_be32(group.data() + 4, static_cast<std::uint32_t>(stored.size()) | (compressed ? 0x80000000u : 0));
  // The size of the packed form; 0 marks a group that holds plain disc data.
  store_be32(group.data() + 8, packed);
  store_be32(h2 + 0xB4, 1);
  // f.size() is where the raw data table will land, and the group table follows its 24 bytes. Both
  // offsets must be written before the two insertions below, which change the size and may
  // invalidate h2.
  store_be64(h2 + 0xB8, f.size());
  store_be32(h2 + 0xC0, 24);
  store_be32(h2 + 0xC4, 1);
  store_be64(h2 + 0xC8, f.size() + 24);
  store_be32(h2 + 0xD0, 12);
  f.insert(f.end(), raw.begin(), raw.end());
  f.insert(f.end(), group.begin(), group.end());
  return f;
}

TEST(TckPackedGroup, SegmentsAndTheirLimits) {
  const Bytes& disc = make_plain_disc(sample_disc_layout("RQVE5X", 0x10000)).bytes;
  const Bytes chunk(disc.begin(), disc.begin() + 0x8000);
  port::disc::JunkSeed seed;
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = 0x01000193u * static_cast<std::uint32_t>(i + 7);
  Bytes with_junk = chunk;
  // The stream is started at 0x100, its position on the disc, because junk depends on the offset
  // within 0x8000.
  port::disc::generate_junk(seed, 0x100, with_junk.data() + 0x100, 0x8000 - 0x100);

  auto be = [](std::uint32_t v) {
    Bytes b(4);
    store_be32(b.data(), v);
    return b;
  };
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  Bytes seed_bytes;
  for (std::uint32_t w : seed) seed_bytes = cat({seed_bytes, be(w)});
  // A literal segment: a length with the top bit clear, then that many bytes as they are.
  const Bytes literal_head = cat({be(0x100), Bytes(chunk.begin(), chunk.begin() + 0x100)});

  // A junk segment has the top bit set in its length and is followed by the 68 seed bytes, not by
  // data. The mixed case adds up to a full group: 0x100 literal + 0x7F00 junk = 0x8000. A literal
  // header of 0x9000 is still expected to read, as the 0x8000 bytes behind it fill the group.
  const struct {
    const char* name;
    Bytes stored;
    bool packed;
    const Bytes* expected;  // null: the read fails
  } cases[] = {
      {"stored as is, top bit clear", chunk, false, &chunk},
      {"one literal segment", cat({be(0x8000), chunk}), true, &chunk},
      {"literal longer than the group", cat({be(0x9000), chunk}), true, &chunk},
      {"literal then junk", cat({literal_head, be(0x80000000u | 0x7F00), seed_bytes}), true, &with_junk},
      {"header cut after 3 bytes", cat({literal_head, Bytes{0, 0, 0}}), true, nullptr},
      {"literal shorter than its header says", cat({literal_head, be(0x7F00), Bytes(0x100, 1)}), true, nullptr},
      {"junk with 67 seed bytes", cat({literal_head, be(0x80000000u | 0x7F00), Bytes(seed_bytes.begin(), seed_bytes.end() - 1)}), true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch_file("one_group.tck", one_group_tck(chunk, c.stored, false, c.packed ? static_cast<std::uint32_t>(c.stored.size()) : 0));
    port::disc::Source source;
    std::string id, message;
    // Opening must succeed for the damaged groups as well: a group's contents are judged when it
    // is read.
    ASSERT_EQ(port::disc::open_image(path, source, id, message), port::disc::kOpened) << message;
    Bytes out(0x8000);
    if (!c.expected) {
      // Offset 0x80 is the first byte that comes from the group and not from header 2.
      EXPECT_EQ(source.read(0x80, out.data(), 0x100), -1);
      EXPECT_NE(port::disc::last_read_error().find("bad packed form"), std::string::npos) << port::disc::last_read_error();
      continue;
    }
    ASSERT_EQ(source.read(0, out.data(), 0x8000), 0x8000);
    EXPECT_TRUE(out == *c.expected);
  }
}

}  // namespace
