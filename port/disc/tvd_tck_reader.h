// TVD and TCK compressed disc images: the opener, the group decoder and the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "port/disc/decoded_cache.h"
#include "port/disc/disc.h"

namespace port::disc {

// Compression types of header 2.
enum TvdCompression : std::uint32_t {
  kTvdNone = 0,
  kTvdPurge = 1,
  kTvdBzip2 = 2,
  kTvdLzma = 3,
  kTvdLzma2 = 4,
  kTvdZstd = 5,
};

// Byte layout shared by the reader and the fixture writer.
inline constexpr std::size_t kTvdHeader1Bytes = 0x48;
inline constexpr std::size_t kTvdHeader2Bytes = 220;
inline constexpr std::size_t kTvdRawEntryBytes = 24;
inline constexpr std::size_t kTvdGroupEntryBytes = 8;
inline constexpr std::size_t kTckGroupEntryBytes = 12;
inline constexpr std::size_t kTvdDiscHeadBytes = 0x80;
inline constexpr std::size_t kTvdCompressorDataBytes = 7;
inline constexpr std::uint32_t kTvdChunkUnit = 0x8000;
// Larger decoded tables are refused; a disc of 1.4 GB in 32 KiB groups needs under 1 MiB.
inline constexpr std::size_t kTvdMaxTableBytes = 0x4000000;
// Decoded groups the cache keeps, at most: with large chunks fewer than 8, but always the last one.
inline constexpr std::size_t kTvdCacheBytes = 0x8000000;
inline constexpr std::size_t kPurgeHashBytes = 20;
inline constexpr std::size_t kTckJunkSegmentBytes = 4 + 68;

// Decodes `src` with the image's compression type into exactly `dst_length` bytes; false when the
// data is bad or does not produce exactly that many. `why`, when given, receives what went wrong.
bool decompress_group(std::uint32_t type, const std::uint8_t* compressor_data, std::size_t compressor_data_length,
                      const std::uint8_t* src, std::size_t src_length, std::uint8_t* dst, std::size_t dst_length,
                      std::string* why = nullptr);

// Unpacks a TCK packed group of `in_length` bytes into the `out_length` disc bytes that begin at
// disc offset `first_byte`: literal runs are copied, junk segments regenerated. False, with `why`
// set, when the packed form ends early.
bool unpack_tck_group(const std::uint8_t* in, std::size_t in_length, std::uint64_t first_byte, std::uint8_t* out,
                      std::size_t out_length, std::string& why);

// Null with `message` untouched when the file is no TVD or TCK image; null with `message` set
// when it is one that cannot be used.
std::unique_ptr<ImageReader> open_tvd_tck_image(const std::string& path, std::string& message);

class TvdTckImageReader final : public ImageReader {
 public:
  std::uint64_t size() const override { return m_disc_size; }
  std::int32_t read(std::uint64_t offset, void* buffer, std::int32_t length) override;

 private:
  friend std::unique_ptr<ImageReader> open_tvd_tck_image(const std::string& path, std::string& message);

  struct Range {
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t aligned_start;  // start rounded down to 0x8000
    std::uint32_t first_group;
    std::uint32_t group_count;
  };
  struct Group {
    std::uint64_t file_offset;
    std::uint32_t stored_size;
    bool compressed;
    std::uint32_t packed_size;  // TCK: size of the packed form, 0 when the group is not packed
  };
  // A decoded group; the disc position is part of the key because junk depends on it.
  struct GroupKey {
    std::uint32_t index;
    std::uint64_t first_byte;
    std::size_t length;
    bool operator==(const GroupKey&) const = default;
  };

  TvdTckImageReader() = default;
  // Checks header 1 (already read), header 2 and the tables; returns the refusal text, or empty.
  std::string open(const std::uint8_t* h1);
  bool read_table(std::uint32_t count, std::uint64_t file_offset, std::uint32_t stored_size,
                  std::size_t entry_bytes, std::vector<std::uint8_t>& out);
  // Copies `count` disc bytes at `p` out of table group `index`, which holds `length` disc bytes
  // from `group_start` on. Groups stored as the disc holds them are read straight into `dst`, and
  // so is a whole group that is not cached; the rest is decoded through the cache. False after
  // reporting a failure. m_lock held.
  bool copy_from_group(std::uint32_t index, std::uint64_t group_start, std::size_t length, std::uint64_t p,
                       std::uint8_t* dst, std::size_t count);
  bool read_stored(std::uint32_t index, std::uint64_t offset, std::uint8_t* dst, std::size_t count);
  // The decoded bytes of table group `index` holding the disc bytes from `first_byte` on; the
  // group's stored size is not 0. Null after reporting a failure. Valid until the next call.
  const std::vector<std::uint8_t>* group_bytes(std::uint32_t index, std::uint64_t first_byte, std::size_t length);
  // The stored bytes of a group whose stored size is not 0: straight from the file's map while the
  // file still holds them, else read into m_stored. Null after reporting a failure. m_lock held,
  // within one read().
  const std::uint8_t* stored_bytes(std::uint32_t index);
  bool decode_group(std::uint32_t index, std::uint64_t first_byte, std::uint8_t* out, std::size_t length);

  std::string m_path;
  platform::ReadFile m_file;
  std::uint64_t m_file_size = 0;
  bool m_tck = false;
  const char* m_format = "TVD";
  std::uint64_t m_disc_size = 0;
  std::uint32_t m_compression = kTvdNone;
  std::uint32_t m_chunk_size = 0;
  std::uint8_t m_compressor_data[kTvdCompressorDataBytes] = {};
  std::size_t m_compressor_data_length = 0;
  std::uint8_t m_disc_head[kTvdDiscHeadBytes] = {};
  std::vector<Range> m_ranges;  // sorted by start, none empty
  std::vector<Group> m_groups;
  const std::uint8_t* m_map = nullptr;  // the image file's bytes; null when it cannot be mapped

  std::mutex m_lock;  // serialises reads: the cache and the scratch buffers below
  DecodedCache<GroupKey, 8, kTvdCacheBytes> m_cache;
  // The image file's size as the current read found it (the map may not be read past it).
  bool m_file_size_now_known = false;
  std::uint64_t m_file_size_now = 0;
  std::vector<std::uint8_t> m_stored;
  std::vector<std::uint8_t> m_packed;
};

}  // namespace port::disc
