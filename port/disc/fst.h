// The disc's file-system table: reading and checking it into a flat list of entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace port::disc {

class Source;

// One entry of the disc's file-system table, in table order (pre-order: each directory followed
// by its contents). Entry 0 is the root, with an empty name and parent 0.
struct FstEntry {
  std::string name;
  std::uint8_t is_dir = 0;
  std::int32_t parent = 0;
  std::int32_t end = 0;  // directory: first entry after its contents; file: own number + 1
  std::uint32_t disc_offset = 0;
  std::uint32_t length = 0;  // 0 for a directory
};

inline constexpr std::uint64_t kFstPointerOffset = 0x424;
inline constexpr std::uint32_t kFstMaxSize = 0x1000000;

// Checks the table held in `fst` (`size` bytes, as read from the disc) against a disc of
// `disc_size` bytes and fills `list`. On failure `list` is left as it was and `reason` says what
// was found and what was expected.
bool parse_fst(const std::uint8_t* fst, std::size_t size, std::uint64_t disc_size, std::vector<FstEntry>& list,
               std::string& reason);

// Reads the table's location from the disc header, then the table, through `source`. False with
// `reason` set when the table is missing, unreadable or damaged.
bool read_file_table(Source& source, std::vector<FstEntry>& list, std::string& reason);

}  // namespace port::disc
