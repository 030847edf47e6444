// Disc files for the audio disc loader held in memory, with a record of every lookup, open and read
// and a switch that makes reads of one path fail a given number of times.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Zsound/ZSIDiscLoader.h"
#include "port/console/dvd/dvd.h"

namespace zsound_test {

// State shared by the functions below through the one gDisc. It lasts for the whole test program,
// so records and the failure switch carry over from test to test unless they are reset.
struct FakeDisc {
  struct Read {
    std::string path;
    std::int32_t length;
    std::uint32_t offset;
  };
  std::vector<std::string> paths;  // entry number = index
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::vector<std::string> lookups;
  std::vector<std::string> opensByPath;
  std::vector<Read> reads;
  std::string failPath;
  int failuresLeft = 0;

  void add(const std::string& path, std::vector<std::uint8_t> bytes) {
    // Adding a path again replaces its bytes but keeps its entry number, so numbers already looked
    // up stay valid.
    if (files.count(path) == 0) paths.push_back(path);
    files[path] = std::move(bytes);
  }
  // Leaves the files and the failure switch as they are.
  void clearRecords() {
    lookups.clear();
    opensByPath.clear();
    reads.clear();
  }
};
inline FakeDisc gDisc;

inline std::int32_t FakeLookup(const char* path) {
  gDisc.lookups.emplace_back(path);
  for (std::size_t i = 0; i < gDisc.paths.size(); ++i) {
    if (gDisc.paths[i] == path) return static_cast<std::int32_t>(i);
  }
  return -1;
}
// Opens by entry number are not recorded; only FakeOpen, which ends up here too, notes its path.
inline int FakeOpenEntry(std::int32_t entry, DVDFileRecord* file) {
  if (entry < 0 || static_cast<std::size_t>(entry) >= gDisc.paths.size()) return 0;
  file->entry = entry;
  file->length = static_cast<std::uint32_t>(gDisc.files[gDisc.paths[entry]].size());
  return 1;
}
inline int FakeOpen(const char* path, DVDFileRecord* file) {
  gDisc.opensByPath.emplace_back(path);
  for (std::size_t i = 0; i < gDisc.paths.size(); ++i) {
    if (gDisc.paths[i] == path) return FakeOpenEntry(static_cast<std::int32_t>(i), file);
  }
  return 0;
}
inline std::int32_t FakeRead(DVDFileRecord* file, void* destination, std::int32_t length, std::uint32_t offset) {
  const std::string& path = gDisc.paths[file->entry];
  // Recorded before the failure check, so failed attempts count and a test can see retries.
  gDisc.reads.push_back({path, length, offset});
  // Each failing read uses up one failure; with failuresLeft at 2, the third read of the path
  // succeeds.
  if (path == gDisc.failPath && gDisc.failuresLeft > 0) {
    --gDisc.failuresLeft;
    return -1;
  }
  const std::vector<std::uint8_t>& bytes = gDisc.files[path];
  auto* out = static_cast<std::uint8_t*>(destination);
  for (std::int32_t i = 0; i < length; ++i) {
    // Added in 64 bits so that a large offset cannot wrap round to the start of the file. Bytes
    // past the end read as zero and the full length is still returned.
    const std::uint64_t at = std::uint64_t{offset} + i;
    out[i] = at < bytes.size() ? bytes[at] : 0;
  }
  return length;
}
inline int FakeClose(DVDFileRecord*) { return 1; }
inline const AudioDiscIo kFakeIo{FakeLookup, FakeOpenEntry, FakeOpen, FakeRead, FakeClose};

inline std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> b(n);
  // i * 7 alone repeats every 256 bytes; i >> 8 shifts each page by one, so data read from the
  // wrong page differs: with seed 1, byte 0 is 1 and byte 256 is 2.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

}  // namespace zsound_test
