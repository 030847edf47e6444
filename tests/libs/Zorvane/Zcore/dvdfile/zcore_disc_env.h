// Test environment of the kernel's disc users: the engine heaps, the ARAM manager with its stream
// and decompression service, and a synthetic disc holding the test's files, offered to the disc
// search through KVR_PORT_DISC as the DVD tests do.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Zcore/ZCOAram.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOMallocScope.h"
#include "port/console/dvd/dvd.h"
#include "tests/port/disc/disc_test_util.h"
#include "tools/fixtures/disc/disc_fixtures.h"

namespace zcore_disc {

using Bytes = std::vector<std::uint8_t>;

// Builds the heaps, starts the ARAM manager (a 12 MiB graphics part) and writes the disc once.
class Environment : public ::testing::Environment {
public:
  explicit Environment(std::vector<fixtures::disc::DiscFile> files) : mFiles(std::move(files)) {}

  void SetUp() override {
    ::testing::internal::CaptureStdout();
    ZCOExpHeap::buildRootHeap(1, false);
    ::testing::internal::GetCapturedStdout();
    ZCOAram::startManager(0x400000, -1, 8, 8, 8);
    fixtures::disc::DiscLayout layout;
    layout.disc_size = 0x2000000;
    layout.junk_padding = false;
    layout.zero_gaps = false;
    layout.files = mFiles;
    const fixtures::disc::Disc disc = fixtures::disc::make_plain_disc(layout);
    setenv("KVR_PORT_DISC", disc_test::scratch_file("zcore.iso", disc.bytes).c_str(), 1);
    // The disc layer starts its worker on the first read and frees the worker's start record on
    // that host thread: the record must come from the process heap, not the engine heap.
    ZCOMallocScope hostMemory;
    DVDPrepareEntryTable();
    DVDFileRecord record{};
    std::uint8_t byte = 0;
    if (!mFiles.empty() && DVDOpen(("/" + mFiles.front().path).c_str(), &record) != 0) {
      DVDReadBlocking(&record, &byte, 1, 0);
      DVDReleaseFile(&record);
    }
  }

private:
  std::vector<fixtures::disc::DiscFile> mFiles;
};

// A 32-byte aligned buffer in console memory (ARAM transfers need both), freed with the object.
class ConsoleBuffer {
public:
  explicit ConsoleBuffer(std::uint32_t size, std::uint8_t fill = 0xEE) : mSize(size) {
    mData = static_cast<std::uint8_t*>(ZCOHeap::alloc(size != 0 ? size : 32, 32, nullptr));
    std::memset(mData, fill, size);
  }
  ~ConsoleBuffer() { ZCOHeap::free(mData, nullptr); }
  ConsoleBuffer(const ConsoleBuffer&) = delete;
  ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;
  std::uint8_t* data() const { return mData; }
  std::uint32_t size() const { return mSize; }
  Bytes bytes(std::uint32_t count) const { return Bytes(mData, mData + count); }

private:
  std::uint8_t* mData;
  std::uint32_t mSize;
};

// The report print goes to standard output: captured around a call, returned as text.
template <class TCall>
std::string ReportOf(TCall call) {
  ::testing::internal::CaptureStdout();
  call();
  return ::testing::internal::GetCapturedStdout();
}

inline std::uint32_t FreeBytes() { return static_cast<std::uint32_t>(ZCOHeap::currentHeap()->totalFreeSize()); }

}  // namespace zcore_disc
