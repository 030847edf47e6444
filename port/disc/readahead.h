// The read-ahead cache between the DVD layer and the disc source or the host files of an
// extracted disc: 16 chunks of 256 KiB, a prefetch worker for sequential reads, a verify mode.
#pragma once

#include <cstdint>

namespace platform {
class ReadFile;
}

namespace port::disc {

inline constexpr std::uint32_t kReadaheadChunk = 0x40000;
inline constexpr int kReadaheadSlots = 16;

struct ReadaheadStats {
  std::int64_t hits = 0;
  std::int64_t misses = 0;
  std::int64_t prefetch_waits = 0;
  std::int64_t prefetched = 0;
  std::int64_t direct_reads = 0;
  // Verify mode only.
  std::int64_t verify_checked = 0;
  std::int64_t verify_mismatches = 0;
};

// A read of the disc through the cache; chunks past `prefetch_limit` are never read ahead. Returns
// the count read (short only at the disc's end, 0 past it) or -1.
std::int32_t readahead_read_disc(std::uint64_t offset, std::uint64_t prefetch_limit, void* buffer, std::int32_t length);
// A read of an open host file of `file_length` bytes through the cache, keyed by the file; the
// file must stay open for the rest of the process.
std::int32_t readahead_read_file(platform::ReadFile* file, std::uint32_t file_length, std::uint32_t offset, void* buffer,
                                 std::int32_t length);
void readahead_stats(ReadaheadStats& out);

}  // namespace port::disc
