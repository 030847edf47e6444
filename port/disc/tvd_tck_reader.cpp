// TVD and TCK images: header and table checks, group decoding, TCK unpacking and cached reads.
#include "port/disc/tvd_tck_reader.h"

#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "port/disc/disc_local.h"
#include "port/disc/endian.h"
#include "port/disc/junk.h"

namespace port::disc {
namespace {

// Decodes TVD and TCK disc images and serves byte reads from them. Opening checks both headers and
// builds two tables in memory: the disc ranges, sorted, and the groups that store their bytes. A
// read splits the request at range and group borders and takes each piece from the stored bytes,
// from the cache of decoded groups or from a fresh decode, where a TCK group may need unpacking
// after decompression. The cache, the scratch buffers and the noted file size are shared between
// reads, so one lock covers the whole walk. A failing group is reported where it fails and makes
// the read return -1.
void set_why(std::string* why, std::string text) {
  if (why) *why = std::move(text);
}

// The input is a run of segments followed by a 20-byte hash, which only marks where the segments
// end here. Each segment has an 8-byte header, the target offset and the size, and then its bytes:
// offset 0x10 with size 4 fills dst[0x10] to dst[0x13] and moves pos on by 12.
bool decode_purge(const std::uint8_t* src, std::size_t src_length, std::uint8_t* dst, std::size_t dst_length,
                  std::string* why) {
  if (src_length < kPurgeHashBytes) {
    set_why(why, format_text("purge data of 0x%zX bytes is shorter than its 0x14-byte hash", src_length));
    return false;
  }
  // Bytes that no segment covers are zeros, so the output is cleared first.
  std::memset(dst, 0, dst_length);
  const std::size_t end = src_length - kPurgeHashBytes;
  std::size_t pos = 0;
  while (pos < end) {
    if (end - pos < 8) {
      set_why(why, format_text("purge segment header at 0x%zX runs into the hash at 0x%zX", pos, end));
      return false;
    }
    // Both values are held in 64 bits so that `at + size` cannot wrap past the check against
    // dst_length.
    const std::uint64_t at = load_be32(src + pos);
    const std::uint64_t size = load_be32(src + pos + 4);
    pos += 8;
    if (size > end - pos) {
      set_why(why, format_text("purge segment at 0x%zX of 0x%llX bytes runs into the hash at 0x%zX", pos - 8,
                               static_cast<unsigned long long>(size), end));
      return false;
    }
    if (at + size > dst_length) {
      set_why(why, format_text("purge segment at 0x%llX + 0x%llX runs past the group's 0x%zX bytes",
                               static_cast<unsigned long long>(at), static_cast<unsigned long long>(size), dst_length));
      return false;
    }
    std::memcpy(dst + at, src + pos, static_cast<std::size_t>(size));
    pos += static_cast<std::size_t>(size);
  }
  return true;
}

bool decode_lzma(std::uint32_t type, const std::uint8_t* props, std::size_t props_length, const std::uint8_t* src,
                 std::size_t src_length, std::uint8_t* dst, std::size_t dst_length, std::string* why) {
  lzma_filter filters[2] = {};
  filters[0].id = type == kTvdLzma ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA2;
  // This entry ends the filter list; liblzma reads the array up to it.
  filters[1].id = LZMA_VLI_UNKNOWN;
  if (lzma_properties_decode(&filters[0], nullptr, props, props_length) != LZMA_OK) {
    set_why(why, format_text("the LZMA properties (%zu bytes) are invalid", props_length));
    return false;
  }
  // Nothing can refer further back than the output's start, so a larger dictionary than the group
  // is never used; the header's value could otherwise ask for gigabytes.
  auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
  // A header asking for 8 MiB on a 0x20000-byte group is lowered to 0x20000, while tiny outputs
  // still get the smallest dictionary liblzma accepts.
  const std::size_t wanted = std::max<std::size_t>(dst_length, LZMA_DICT_SIZE_MIN);
  if (options->dict_size > wanted) options->dict_size = static_cast<std::uint32_t>(wanted);
  lzma_stream stream = LZMA_STREAM_INIT;
  lzma_ret ret = lzma_raw_decoder(&stream, filters);
  // lzma_properties_decode allocated the options with malloc, as it was given no allocator. The
  // decoder no longer needs them once it is set up, and freeing before the check covers the
  // failing path too.
  std::free(filters[0].options);
  if (ret != LZMA_OK) {
    set_why(why, format_text("the LZMA decoder could not start (error %d)", static_cast<int>(ret)));
    return false;
  }
  stream.next_in = src;
  stream.avail_in = src_length;
  stream.next_out = dst;
  stream.avail_out = dst_length;
  ret = lzma_code(&stream, LZMA_FINISH);
  // Taken before lzma_end, which releases the decoder's state on success and failure alike.
  const std::uint64_t produced = stream.total_out;
  lzma_end(&stream);
  // A raw stream without an end marker stops with LZMA_OK once the output is full, so both results
  // pass and the byte count decides.
  if ((ret != LZMA_OK && ret != LZMA_STREAM_END) || produced != dst_length) {
    set_why(why, format_text("LZMA produced 0x%llX of 0x%zX bytes (result %d)",
                             static_cast<unsigned long long>(produced), dst_length, static_cast<int>(ret)));
    return false;
  }
  return true;
}

// KVR_PORT_DISCSTATS: time spent in reads, reported every 256 calls.
struct ReadStats {
  std::mutex lock;
  std::uint32_t calls = 0;
  double seconds = 0;
};

bool stats_enabled() {
  // The environment is looked up on the first call only; setting the variable later has no effect.
  static const bool enabled = std::getenv("KVR_PORT_DISCSTATS") != nullptr;
  return enabled;
}

void add_read_stats(std::chrono::steady_clock::time_point start) {
  static ReadStats stats;
  // Measured before taking the lock, so waiting for other threads' statistics is not counted as
  // read time.
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::lock_guard<std::mutex> lock(stats.lock);
  stats.seconds += elapsed;
  if (++stats.calls % 256 == 0) {
    std::fprintf(stderr, "[port] disc: %u reads, %.3f s in the TCK/TVD reader\n", stats.calls, stats.seconds);
  }
}

bool fits_in_file(std::uint64_t offset, std::uint64_t size, std::uint64_t file_size) {
  // Subtracting after the first test avoids the overflow that `offset + size` could have. In a
  // file of 0x100 bytes, offset 0xF0 with size 0x10 fits and with size 0x11 does not.
  return offset <= file_size && size <= file_size - offset;
}

}  // namespace

// Serves both the tables and the groups. Each case must fill dst exactly: too little output is a
// failure, and only the uncompressed case accepts surplus input, which it ignores.
bool decompress_group(std::uint32_t type, const std::uint8_t* compressor_data, std::size_t compressor_data_length,
                      const std::uint8_t* src, std::size_t src_length, std::uint8_t* dst, std::size_t dst_length,
                      std::string* why) {
  switch (type) {
    case kTvdNone:
      if (src_length < dst_length) {
        set_why(why, format_text("0x%zX stored bytes are fewer than the 0x%zX needed", src_length, dst_length));
        return false;
      }
      std::memcpy(dst, src, dst_length);
      return true;
    case kTvdPurge:
      return decode_purge(src, src_length, dst, dst_length, why);
    case kTvdBzip2: {
      // The bzip2 call takes its lengths as unsigned int, so larger values would be cut off by the
      // casts below.
      if (src_length > std::numeric_limits<unsigned>::max() || dst_length > std::numeric_limits<unsigned>::max()) {
        set_why(why, format_text("0x%zX bytes are too many for bzip2", std::max(src_length, dst_length)));
        return false;
      }
      // Goes in as the capacity of dst and comes back as the number of bytes written.
      unsigned produced = static_cast<unsigned>(dst_length);
      const int ret = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(dst), &produced,
                                                 const_cast<char*>(reinterpret_cast<const char*>(src)),
                                                 static_cast<unsigned>(src_length), 0, 0);
      if (ret != BZ_OK || produced != dst_length) {
        set_why(why, format_text("bzip2 produced 0x%X of 0x%zX bytes (result %d)", ret == BZ_OK ? produced : 0u,
                                 dst_length, ret));
        return false;
      }
      return true;
    }
    case kTvdLzma:
    case kTvdLzma2:
      return decode_lzma(type, compressor_data, compressor_data_length, src, src_length, dst, dst_length, why);
    case kTvdZstd: {
      // Content larger than dst makes zstd return an error code; smaller content succeeds and is
      // caught by the length test further down.
      const std::size_t produced = ZSTD_decompress(dst, dst_length, src, src_length);
      if (ZSTD_isError(produced)) {
        set_why(why, format_text("zstd failed: %s", ZSTD_getErrorName(produced)));
        return false;
      }
      if (produced != dst_length) {
        set_why(why, format_text("zstd produced 0x%zX of 0x%zX bytes", produced, dst_length));
        return false;
      }
      return true;
    }
    default:
      set_why(why, format_text("compression type %u is unknown", type));
      return false;
  }
}

std::unique_ptr<ImageReader> open_tvd_tck_image(const std::string& path, std::string& message) {
  std::unique_ptr<TvdTckImageReader> reader(new TvdTckImageReader());
  reader->m_path = path;
  std::uint8_t h1[kTvdHeader1Bytes];
  // A file that cannot be opened or is too short for header 1 is treated as another format: the
  // message stays empty, so the caller can try other openers.
  if (!open_image_header(path, reader->m_file, h1, sizeof h1)) return nullptr;
  reader->m_file_size = reader->m_file.size();
  if (std::memcmp(h1, "TVD\x01", 4) == 0) {
    reader->m_tck = false;
  } else if (std::memcmp(h1, "TCK\x01", 4) == 0) {
    reader->m_tck = true;
  } else {
    return nullptr;
  }
  // Must be set before open(), which puts the name into its refusal texts.
  reader->m_format = reader->m_tck ? "TCK" : "TVD";
  std::string refusal = reader->open(h1);
  if (!refusal.empty()) {
    message = std::move(refusal);
    return nullptr;
  }
  return reader;
}

// Checks run in order of dependence: the chunk size and disc size come before the ranges and
// groups measured against them, and the compression settings come before the tables decoded with
// them. Once this returns an empty string, read() relies on the results without checking again.
std::string TvdTckImageReader::open(const std::uint8_t* h1) {
  const std::string damaged = std::string("damaged ") + m_format + " file (";
  std::uint8_t h2[kTvdHeader2Bytes];
  const std::uint32_t h2_size = load_be32(h1 + 0x0C);
  // A longer header 2 is accepted, but only its first 220 bytes are read and used.
  if (h2_size < kTvdHeader2Bytes || !fits_in_file(kTvdHeader1Bytes, sizeof h2, m_file_size) ||
      !read_at(m_file, kTvdHeader1Bytes, h2, sizeof h2)) {
    return damaged + "disc header)";
  }
  m_disc_size = load_be64(h1 + 0x24);

  if (load_be32(h2 + 0x00) != 1 || load_be32(h2 + 0x90) != 0) {
    return std::string("a Tavi disc (") + m_format + "); this port needs the Korvabox game";
  }
  m_compression = load_be32(h2 + 0x04);
  if (m_compression > kTvdZstd) {
    return std::string(m_format) +
           " compressed with unknown, which this build cannot read; convert it again in Nautilo with Zstandard "
           "(TCK) or to ISO";
  }
  m_chunk_size = load_be32(h2 + 0x0C);
  // No upper bound: converters write chunks of 40 MiB and more. A group holds no more than the disc
  // has from the group's start, so that bounds what a read decodes.
  if (m_chunk_size < kTvdChunkUnit || m_chunk_size % kTvdChunkUnit != 0 || m_disc_size == 0 ||
      m_disc_size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return damaged + "chunk size)";
  }
  // read() serves the first 0x80 disc bytes from this copy and never from a group.
  std::memcpy(m_disc_head, h2 + 0x10, kTvdDiscHeadBytes);
  // The length byte can claim up to 255, so it is held to the 7 bytes the field has. Those start
  // at 0xD5 and end exactly with the 220-byte header.
  m_compressor_data_length = std::min<std::size_t>(h2[0xD4], kTvdCompressorDataBytes);
  std::memcpy(m_compressor_data, h2 + 0xD5, kTvdCompressorDataBytes);

  std::vector<std::uint8_t> table;
  const std::uint32_t raw_count = load_be32(h2 + 0xB4);
  if (!read_table(raw_count, load_be64(h2 + 0xB8), load_be32(h2 + 0xC0), kTvdRawEntryBytes, table)) {
    return damaged + "raw data table)";
  }
  for (std::uint32_t i = 0; i < raw_count; ++i) {
    const std::uint8_t* e = table.data() + i * kTvdRawEntryBytes;
    const std::uint64_t start = load_be64(e);
    const std::uint64_t size = load_be64(e + 8);
    // Empty ranges are dropped so that the search in read() never lands on one that holds nothing.
    if (size == 0) continue;
    // A range must lie on the disc: its groups' spans are computed from it.
    if (start > m_disc_size || size > m_disc_size - start) return damaged + "raw data entry)";
    // Groups are counted from the rounded-down start. A range beginning at 0x80 gets an aligned
    // start of 0, so byte 0x80 of its first group is the range's first byte.
    m_ranges.push_back(Range{start, start + size, start / kTvdChunkUnit * kTvdChunkUnit, load_be32(e + 16),
                             load_be32(e + 20)});
  }
  // The file's order is not relied on; the binary search in read() needs ascending starts.
  std::sort(m_ranges.begin(), m_ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });

  const std::size_t entry_bytes = m_tck ? kTckGroupEntryBytes : kTvdGroupEntryBytes;
  const std::uint32_t group_count = load_be32(h2 + 0xC4);
  if (!read_table(group_count, load_be64(h2 + 0xC8), load_be32(h2 + 0xD0), entry_bytes, table)) {
    return damaged + "group table)";
  }
  m_groups.reserve(group_count);
  const std::uint64_t largest_group = std::min<std::uint64_t>(m_chunk_size, m_disc_size);
  for (std::uint32_t i = 0; i < group_count; ++i) {
    const std::uint8_t* e = table.data() + i * entry_bytes;
    Group g;
    // Offsets are stored in units of 4 bytes and widened before multiplying: 0xFFFFFFFF becomes
    // 0x3FFFFFFFC instead of wrapping.
    g.file_offset = std::uint64_t(load_be32(e)) * 4;
    const std::uint32_t stored = load_be32(e + 4);
    // In TCK the top bit says whether this group is compressed and the other 31 bits are its size:
    // 0x80001234 is a compressed group of 0x1234 bytes. TVD has no such bit; there the image's
    // compression type applies to every group.
    g.stored_size = m_tck ? (stored & 0x7FFFFFFF) : stored;
    g.compressed = m_tck ? (stored & 0x80000000) != 0 : m_compression != kTvdNone;
    g.packed_size = m_tck ? load_be32(e + 8) : 0;
    // A stored size of 0 stands for a group of zeros, so its offset is never used and is not
    // checked.
    if (g.stored_size != 0 && !fits_in_file(g.file_offset, g.stored_size, m_file_size)) {
      return damaged + "group outside the file)";
    }
    // The packed form is a group plus segment headers; twice the largest group bounds what a read
    // allocates.
    if (g.packed_size > 2 * largest_group) return damaged + "group table)";
    m_groups.push_back(g);
  }

  for (const Range& r : m_ranges) {
    // Rounds up to whole groups. A range ending at 0x50000 with an aligned start of 0 and chunks
    // of 0x20000 needs 3, the last one partly filled.
    const std::uint64_t needed = (r.end - r.aligned_start + m_chunk_size - 1) / m_chunk_size;
    // Guarantees that each group index read() computes lies inside m_groups, which is then
    // accessed without a bounds check. The sum is 64-bit so that two large 32-bit values cannot
    // wrap.
    if (std::uint64_t(r.first_group) + r.group_count > group_count || r.group_count < needed) {
      return damaged + "raw data entry)";
    }
  }
  m_map = m_file.map();
  return {};
}

bool TvdTckImageReader::read_table(std::uint32_t count, std::uint64_t file_offset, std::uint32_t stored_size,
                                   std::size_t entry_bytes, std::vector<std::uint8_t>& out) {
  // The tables describe the groups this file stores, so a valid one never decodes to more bytes
  // than the file holds; checked before anything is allocated for it.
  const std::uint64_t bytes = std::uint64_t(count) * entry_bytes;
  if (bytes > kTvdMaxTableBytes || bytes > m_file_size || !fits_in_file(file_offset, stored_size, m_file_size)) {
    return false;
  }
  // The size was checked against the file just above, so this allocation is no larger than the
  // file.
  std::vector<std::uint8_t> stored(stored_size);
  if (stored_size != 0 && !read_at(m_file, file_offset, stored.data(), stored.size())) return false;
  out.assign(static_cast<std::size_t>(bytes), 0);
  // An empty table is valid and returns before the decoder, which could reject empty input.
  if (bytes == 0) return true;
  return decompress_group(m_compression, m_compressor_data, m_compressor_data_length, stored.data(), stored.size(),
                          out.data(), out.size());
}

// Returns the clipped length, 0 past the disc's end, or -1. After a failure the buffer may already
// hold the pieces before it, but their count is not returned.
std::int32_t TvdTckImageReader::read(std::uint64_t offset, void* buffer, std::int32_t length) {
  const std::uint64_t total = static_cast<std::uint64_t>(clip_read(offset, length, m_disc_size));
  if (total == 0) return 0;
  const bool stats = stats_enabled();
  // Taken before the lock, so the reported time includes waiting for other reads of this image.
  const auto start_time = stats ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  std::int32_t result = 0;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Makes the first mapped group of this read ask for the file's size again, as the file may
    // have shrunk since the last read.
    m_file_size_now_known = false;
    auto* dst = static_cast<std::uint8_t*>(buffer);
    std::uint64_t done = 0;
    while (done < total) {
      const std::uint64_t p = offset + done;
      const std::uint64_t left = total - done;
      std::uint64_t n;
      if (p < kTvdDiscHeadBytes) {
        n = std::min(left, kTvdDiscHeadBytes - p);
        std::memcpy(dst + done, m_disc_head + p, static_cast<std::size_t>(n));
      } else {
        // Finds the first range starting behind p, so the one before it is the only range that can
        // hold p. With ranges 0x80 to 0x50000 and 0x60000 to 0x80000, p = 0x55000 finds the
        // second; the first ends before p, so the bytes up to 0x60000 are a gap and read as zeros.
        auto next = std::upper_bound(m_ranges.begin(), m_ranges.end(), p,
                                     [](std::uint64_t v, const Range& r) { return v < r.start; });
        if (next != m_ranges.begin() && p < std::prev(next)->end) {
          const Range& r = *std::prev(next);
          // For p = 0x45000 in a range from aligned start 0 to 0x50000 with chunks of 0x20000, k
          // is 2 and the group starts at 0x40000. Its end is cut from 0x60000 to the range's end,
          // so this group decodes to only 0x10000 bytes.
          const std::uint64_t k = (p - r.aligned_start) / m_chunk_size;
          const std::uint64_t group_start = r.aligned_start + k * m_chunk_size;
          const std::uint64_t group_end = std::min(r.end, group_start + m_chunk_size);
          n = std::min(left, group_end - p);
          if (!copy_from_group(r.first_group + static_cast<std::uint32_t>(k), group_start,
                               static_cast<std::size_t>(group_end - group_start), p, dst + done,
                               static_cast<std::size_t>(n))) {
            result = -1;
            break;
          }
        } else {
          // Behind the last range the zeros run to the end of the disc.
          const std::uint64_t stop = next != m_ranges.end() ? next->start : m_disc_size;
          n = std::min(left, stop - p);
          std::memset(dst + done, 0, static_cast<std::size_t>(n));
        }
      }
      done += n;
    }
    if (result == 0) result = static_cast<std::int32_t>(done);
  }
  if (stats) add_read_stats(start_time);
  return result;
}

bool TvdTckImageReader::copy_from_group(std::uint32_t index, std::uint64_t group_start, std::size_t length,
                                        std::uint64_t p, std::uint8_t* dst, std::size_t count) {
  const Group& g = m_groups[index];
  const std::uint64_t in_group = p - group_start;
  if (g.stored_size == 0) {
    std::memset(dst, 0, count);
    return true;
  }
  // Such a group holds its disc bytes unchanged, so the wanted piece is read at the same offset
  // without loading the rest. One that stores too little goes on to decode_group, which reports
  // it.
  if (!g.compressed && g.packed_size == 0 && g.stored_size >= length) return read_stored(index, in_group, dst, count);
  // A read of the whole group (sequential reads are) gains nothing from a copy in the cache.
  if (count == length && !m_cache.find(GroupKey{index, group_start, length})) {
    return decode_group(index, group_start, dst, length);
  }
  const std::vector<std::uint8_t>* bytes = group_bytes(index, group_start, length);
  if (!bytes) return false;
  // The copy is made at once because the pointer is valid only until the next group_bytes call.
  std::memcpy(dst, bytes->data() + in_group, count);
  return true;
}

// The caller keeps offset and count within the group's stored bytes: either the whole stored size,
// or a piece of a group that stores its full length.
bool TvdTckImageReader::read_stored(std::uint32_t index, std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
  const Group& g = m_groups[index];
  if (read_at(m_file, g.file_offset + offset, dst, count)) return true;
  report_read_errorf("%s: %s group %u: reading 0x%zX bytes at file offset 0x%llX failed or came up short (the file "
                     "was 0x%llX bytes when opened).",
                     m_path.c_str(), m_format, index, count, static_cast<unsigned long long>(g.file_offset + offset),
                     static_cast<unsigned long long>(m_file_size));
  return false;
}

const std::uint8_t* TvdTckImageReader::stored_bytes(std::uint32_t index) {
  const Group& g = m_groups[index];
  // The file's size is asked once per read, not once per group: the call costs more than a small
  // group's copy did.
  if (m_map != nullptr && !m_file_size_now_known) {
    if (!m_file.current_size(m_file_size_now)) m_file_size_now = 0;  // then read without the map
    m_file_size_now_known = true;
  }
  // Touching mapped pages behind the end of a shrunken file would crash the process, while reading
  // the same bytes through the file fails in a way that can be reported.
  if (m_map != nullptr && g.file_offset + g.stored_size <= m_file_size_now) return m_map + g.file_offset;
  // The returned pointer then refers to m_stored and holds until the next group is loaded into it.
  m_stored.resize(g.stored_size);
  if (!read_stored(index, 0, m_stored.data(), m_stored.size())) return nullptr;
  return m_stored.data();
}

const std::vector<std::uint8_t>* TvdTckImageReader::group_bytes(std::uint32_t index, std::uint64_t first_byte,
                                                                std::size_t length) {
  const GroupKey key{index, first_byte, length};
  if (const std::vector<std::uint8_t>* hit = m_cache.find(key)) return hit;
  std::vector<std::uint8_t> bytes = m_cache.take_buffer(length);
  bytes.resize(length);
  // A failed decode is not put into the cache, so a later read of the group tries again.
  if (!decode_group(index, first_byte, bytes.data(), bytes.size())) return nullptr;
  return m_cache.insert(key, std::move(bytes));
}

// Works in up to two steps: decompression to n bytes, then TCK unpacking to length bytes. A group
// of 0x20000 disc bytes with a packed size of 0x9000 decompresses to 0x9000 bytes in m_packed and
// unpacks from there into out. Either step is skipped when the group does not use it.
bool TvdTckImageReader::decode_group(std::uint32_t index, std::uint64_t first_byte, std::uint8_t* out,
                                     std::size_t length) {
  const Group& g = m_groups[index];
  const std::uint8_t* stored = stored_bytes(index);
  if (stored == nullptr) return false;
  const std::size_t n = g.packed_size != 0 ? g.packed_size : length;
  const std::uint8_t* data = stored;
  if (g.compressed) {
    // Without a packed form the decompressed bytes are the disc bytes, so they go straight to out.
    // m_packed is separate from m_stored because the decoder reads from one while writing to the
    // other.
    std::uint8_t* target = out;
    if (g.packed_size != 0) {
      m_packed.resize(n);
      target = m_packed.data();
    }
    std::string why;
    if (!decompress_group(m_compression, m_compressor_data, m_compressor_data_length, stored, g.stored_size, target,
                          n, &why)) {
      report_read_errorf("%s: %s group %u (disc 0x%llX, 0x%zX bytes) does not decode to its 0x%zX bytes: %s.",
                         m_path.c_str(), m_format, index, static_cast<unsigned long long>(first_byte), length, n,
                         why.c_str());
      return false;
    }
    data = target;
  } else if (g.stored_size < n) {
    report_read_errorf("%s: %s group %u (disc 0x%llX) stores 0x%X bytes, fewer than the 0x%zX it must hold.",
                       m_path.c_str(), m_format, index, static_cast<unsigned long long>(first_byte), g.stored_size,
                       n);
    return false;
  }
  if (g.packed_size == 0) {
    // Only an uncompressed group still has its bytes elsewhere; a decompressed one is already in
    // out.
    if (data != out) std::memcpy(out, data, length);
    return true;
  }
  std::string why;
  if (!unpack_tck_group(data, n, first_byte, out, length, why)) {
    report_read_errorf("%s: %s group %u (disc 0x%llX, 0x%zX bytes) has a bad packed form: %s.", m_path.c_str(),
                       m_format, index, static_cast<unsigned long long>(first_byte), length, why.c_str());
    return false;
  }
  return true;
}

// With 0x8000 bytes to fill, header 0x00000100 copies 0x100 literal bytes and moves pos to 0x104.
// Header 0x80007F00 then generates the remaining 0x7F00 bytes from its 68 seed bytes and moves pos
// to 0x14C.
bool unpack_tck_group(const std::uint8_t* in, std::size_t in_length, std::uint64_t first_byte, std::uint8_t* out,
                      std::size_t out_length, std::string& why) {
  std::size_t pos = 0;
  std::size_t s = 0;
  // pos never passes in_length, so the subtractions below cannot wrap. Each segment moves it by at
  // least 4 bytes, so even a run of zero-size segments comes to an end.
  while (s < out_length) {
    if (in_length - pos < 4) {
      why = format_text("the segment header at 0x%zX needs 4 bytes, 0x%zX remain", pos, in_length - pos);
      return false;
    }
    const std::uint32_t header = load_be32(in + pos);
    const std::size_t size = header & 0x7FFFFFFF;
    const std::size_t k = std::min(size, out_length - s);
    if ((header & 0x80000000) == 0) {
      if (in_length - pos - 4 < k) {
        why = format_text("literal segment at 0x%zX needs 0x%zX bytes, 0x%zX remain", pos, k, in_length - pos - 4);
        return false;
      }
      std::memcpy(out + s, in + pos + 4, k);
      // The segment's full size is skipped even where the group ends first.
      if (in_length - pos - 4 < size) {
        pos = in_length;
      } else {
        pos += 4 + size;
      }
    } else {
      if (in_length - pos - 4 < kTckJunkSegmentBytes - 4) {
        why = format_text("junk segment at 0x%zX needs 68 seed bytes, 0x%zX remain", pos, in_length - pos - 4);
        return false;
      }
      JunkSeed seed;
      for (std::size_t i = 0; i < kJunkSeedWords; ++i) seed[i] = load_be32(in + pos + 4 + 4 * i);
      // Junk depends on its place on the disc, so the generator gets the disc offset of this
      // segment: s = 0x100 in a group at 0x40000 gives 0x40100.
      generate_junk(seed, first_byte + s, out + s, k);
      // A junk segment takes 72 input bytes whatever size it generates.
      pos += kTckJunkSegmentBytes;
    }
    s += k;
  }
  return true;
}

}  // namespace port::disc
