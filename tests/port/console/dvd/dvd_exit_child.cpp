// Reads the disc in the background and ends at once: queued reads of every file, and a sequential
// start that sets the read-ahead worker loading. The exit test runs it many times.
#include <cstdint>
#include <cstdio>

#include "port/console/dvd/dvd.h"

namespace {

constexpr int kMostFiles = 16;
constexpr std::size_t kFileBytesMost = 0x100000;

// Never freed: the DVD worker may still be writing into them while the process ends.
struct Reads {
  DVDFileRecord records[kMostFiles];
  std::uint8_t buffer[kMostFiles][kFileBytesMost];
};
Reads* g_reads = new Reads;

void Ignore(std::int32_t, DVDFileRecord*) {}

}  // namespace

int main() {
  std::freopen("/dev/null", "w", stdout);
  DVDPrepareEntryTable();
  int files = 0;
  for (std::int32_t entry = 1; entry < 4 * kMostFiles && files < kMostFiles; ++entry) {
    DVDFileRecord& record = g_reads->records[files];
    if (DVDOpenEntry(entry, &record) == 0) continue;
    const auto length = static_cast<std::int32_t>(record.length < kFileBytesMost ? record.length : kFileBytesMost);
    if (length >= 0x10000) {
      // Two small reads in a row: the second is sequential and has the next chunk read ahead.
      DVDReadFromSource(&record, g_reads->buffer[files], 0x8000, 0);
      DVDReadFromSource(&record, g_reads->buffer[files], 0x8000, 0x8000);
    }
    DVDStartRead(&record, g_reads->buffer[files], length, 0, Ignore);
    ++files;
  }
  return files > 0 ? 0 : 3;
}
