// Reading the disc's file-system table; every field is checked against the table and the disc.
#include "port/disc/fst.h"

#include <cstring>

#include "port/disc/disc.h"
#include "port/disc/disc_local.h"
#include "port/disc/endian.h"

namespace port::disc {

// Turns the disc's file-system table into a flat list of entries with names, parents and directory
// ends. read_file_table finds the table through a pointer on the disc, checks its bounds and loads
// it whole; parse_fst then walks its 12-byte big-endian records in order, tracking the open
// directories on a stack. Both return false with a reason at the first bad value, and the caller's
// list is replaced only after the whole table has passed.
bool parse_fst(const std::uint8_t* fst, std::size_t size, std::uint64_t disc_size, std::vector<FstEntry>& list,
               std::string& reason) {
  if (size < 12) {
    reason = format_text("the file system table holds 0x%zx bytes, fewer than the 12 of its root entry", size);
    return false;
  }
  const std::uint32_t count = load_be32(fst + 8);
  // Multiplied in 64 bits: a count of 0x15555556 would wrap to 8 bytes in 32 bits and pass.
  if (count == 0 || static_cast<std::uint64_t>(count) * 12 > size) {
    reason = format_text("the file system table claims %u entries (0x%llx bytes), but holds 0x%zx bytes", count,
                         static_cast<unsigned long long>(count) * 12, size);
    return false;
  }
  if (fst[0] == 0) {
    reason = "entry 0, the root, is a file instead of a directory";
    return false;
  }
  // Names follow the last record: with 3 entries in a 50-byte table they start at byte 36 and take
  // 14 bytes.
  const std::size_t strings = static_cast<std::size_t>(count) * 12;
  const std::size_t string_bytes = size - strings;

  std::vector<FstEntry> out;
  out.reserve(count);
  std::vector<std::int32_t> open_dirs;
  for (std::uint32_t n = 0; n < count; ++n) {
    const std::uint8_t* e = fst + static_cast<std::size_t>(n) * 12;
    FstEntry entry;
    if (n > 0) {
      // The record's top byte is the directory flag, so only the low 24 bits are the name offset.
      const std::uint32_t name_offset = load_be32(e) & 0xFFFFFF;
      if (name_offset >= string_bytes) {
        reason = format_text("entry %u: name offset 0x%x is past the end of the string table (0x%zx bytes)", n,
                             name_offset, string_bytes);
        return false;
      }
      const char* name = reinterpret_cast<const char*>(fst + strings + name_offset);
      const std::size_t room = string_bytes - name_offset;
      const void* nul = std::memchr(name, 0, room);
      // A name without a terminating zero ends with the table, which keeps the copy inside the
      // buffer.
      entry.name.assign(name, nul != nullptr ? static_cast<const char*>(nul) - name : room);
    }
    // A directory's end is the number of the first entry after it. If entry 1 is a directory with
    // end 3, entry 2 belongs to it, and it is popped before entry 3 is read. Several directories
    // may close at once.
    while (!open_dirs.empty() && out[static_cast<std::size_t>(open_dirs.back())].end <= static_cast<std::int32_t>(n)) {
      open_dirs.pop_back();
    }
    // These words mean parent and end for a directory, but disc offset and length for a file.
    const std::uint32_t word1 = load_be32(e + 4);
    const std::uint32_t word2 = load_be32(e + 8);
    if (e[0] != 0) {
      entry.is_dir = 1;
      entry.parent = static_cast<std::int32_t>(word1);
      entry.end = static_cast<std::int32_t>(word2);
      // An end of n + 1 is the smallest allowed and marks an empty directory.
      if (word2 <= n || word2 > count) {
        reason = format_text("entry %u: directory end %u is not above the entry's own number and at most the "
                             "entry count (%u)", n, word2, count);
        return false;
      }
      // Lookups follow ".." through the parent, so it must name a directory already read.
      if (n > 0 && (word1 >= n || out[word1].is_dir == 0)) {
        reason = format_text("entry %u: parent %u is not a directory before it", n, word1);
        return false;
      }
    } else {
      // Files carry no parent number, so it comes from the innermost directory still open.
      entry.parent = open_dirs.empty() ? 0 : open_dirs.back();
      entry.end = static_cast<std::int32_t>(n + 1);
      entry.disc_offset = word1;
      entry.length = word2;
      // Summed in 64 bits, since 0xFFFFFFF0 + 0x20 would wrap to 0x10 and look valid.
      if (static_cast<std::uint64_t>(word1) + word2 > disc_size) {
        reason = format_text("entry %u: offset 0x%x + length 0x%x runs past the end of the disc (0x%llx)", n, word1,
                             word2, static_cast<unsigned long long>(disc_size));
        return false;
      }
    }
    out.push_back(std::move(entry));
    // Reads the flag from the stored copy, because `entry` has been moved from.
    if (out.back().is_dir != 0) open_dirs.push_back(static_cast<std::int32_t>(n));
  }
  // The root's own parent word was not checked, so it is overwritten; climbing from the root stays
  // at the root.
  out[0].parent = 0;
  list = std::move(out);
  return true;
}

bool read_file_table(Source& source, std::vector<FstEntry>& list, std::string& reason) {
  std::uint8_t pointer[8];
  if (source.read(kFstPointerOffset, pointer, 8) != 8) {
    reason = "the file system table's location at disc offset 0x424 cannot be read";
    return false;
  }
  const std::uint32_t offset = load_be32(pointer);
  const std::uint32_t size = load_be32(pointer + 4);
  const std::uint64_t disc_size = static_cast<std::uint64_t>(source.disc_size());
  // Checked before the buffer is allocated, so a corrupt size cannot demand an arbitrary amount of
  // memory.
  if (size < 12 || size > kFstMaxSize) {
    reason = format_text("the file system table's size 0x%x is outside 0xc .. 0x%x bytes", size, kFstMaxSize);
    return false;
  }
  if (static_cast<std::uint64_t>(offset) + size > disc_size) {
    reason = format_text("the file system table at 0x%x + size 0x%x runs past the end of the disc (0x%llx)", offset,
                         size, static_cast<unsigned long long>(disc_size));
    return false;
  }
  std::vector<std::uint8_t> fst(size);
  const std::int32_t got = source.read(offset, fst.data(), static_cast<std::int32_t>(size));
  // A short read is refused, because the rest of the buffer would be zeros and parse as entries.
  if (got != static_cast<std::int32_t>(size)) {
    reason = format_text("the file system table at 0x%x could not be read whole: %d of 0x%x bytes", offset, got, size);
    return false;
  }
  return parse_fst(fst.data(), fst.size(), disc_size, list, reason);
}

}  // namespace port::disc
