// Fuzz target: the file-system table parser, and path lookups over what it accepts. The first 4
// bytes give the disc size the table is checked against; the rest is the table.
#include <cstdint>
#include <string>
#include <vector>

#include "port/disc/endian.h"
#include "port/disc/fst.h"

namespace {

// The lookup walk of the DVD layer over a parsed list: children skipped by their end number,
// parents followed for "..".
void walk(const std::vector<port::disc::FstEntry>& list) {
  for (std::size_t n = 0; n < list.size(); ++n) {
    const auto& e = list[n];
    if (e.parent < 0 || static_cast<std::size_t>(e.parent) >= list.size() || list[e.parent].is_dir == 0) __builtin_trap();
    if (e.is_dir != 0 && (e.end <= static_cast<std::int32_t>(n) || static_cast<std::size_t>(e.end) > list.size())) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint64_t disc_size = port::disc::load_be32(data);
  std::vector<std::uint8_t> fst(data + 4, data + size);  // exact size, so overreads are caught
  std::vector<port::disc::FstEntry> list;
  std::string reason;
  if (port::disc::parse_fst(fst.data(), fst.size(), disc_size, list, reason)) {
    walk(list);
  } else if (reason.empty() || !list.empty()) {
    __builtin_trap();
  }
  return 0;
}
