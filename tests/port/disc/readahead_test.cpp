// The read-ahead cache over a plain image in the process-wide source, in the mode that
// KVR_PORT_DVD_READAHEAD selects for this program: hits after a sequential start, reads that
// bypass the cache, verify mode with and without mismatches.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "port/disc/readahead.h"
#include "platform/file.h"
#include "tests/port/disc/disc_test_util.h"

namespace {

namespace fx = fixtures::disc;
using port::disc::kReadaheadChunk;
using port::disc::kReadaheadSlots;
using port::disc::ReadaheadStats;

const fx::Bytes& disc() {
  static const fx::Bytes bytes = [] {
    fx::DiscLayout layout = fx::sample_disc_layout("RQVE5X", 0x400000);
    fx::Bytes b = fx::make_plain_disc(layout).bytes;
    port::disc::Source source;
    std::string id, message;
    EXPECT_EQ(port::disc::open_image(disc_test::scratch_file("ra.iso", b), source, id, message), port::disc::kOpened);
    port::disc::process_source() = std::move(source);
    return b;
  }();
  return bytes;
}

ReadaheadStats stats() {
  ReadaheadStats s;
  port::disc::readahead_stats(s);
  return s;
}

std::string mode() {
  const char* v = std::getenv("KVR_PORT_DVD_READAHEAD");
  if (v == nullptr || (v[0] != '0' && v[0] != 'v')) return "on";
  return v[0] == '0' ? "0" : "verify";
}

// Changes one byte in place, as a disc image edited under the running game would.
void patch(const std::string& path) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(0x10);
  f.put('\x01');
  ASSERT_TRUE(f.good()) << path;
}

void expect_read(std::uint32_t offset, std::int32_t length) {
  std::vector<std::uint8_t> got(static_cast<std::size_t>(length), 0xEE);
  const std::int32_t expected =
      static_cast<std::int32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(length), disc().size() - offset));
  ASSERT_EQ(port::disc::readahead_read_disc(offset, 0xFFFFFFFF, got.data(), length), expected)
      << "offset 0x" << std::hex << offset;
  EXPECT_EQ(std::memcmp(got.data(), disc().data() + offset, static_cast<std::size_t>(expected)), 0)
      << "bytes at offset 0x" << std::hex << offset;
}

// Opens a file for reading through the cache, which keys its chunks by the open file: it stays
// open for the rest of the process.
platform::ReadFile* open_kept(const std::string& path) {
  static auto* files = new std::vector<platform::ReadFile*>;
  auto* file = files->emplace_back(new platform::ReadFile);
  std::string error;
  EXPECT_TRUE(file->open(path, error)) << error;
  return file;
}

// Fills every slot with a chunk of a file opened anew, so that the disc's chunks are cold whatever
// ran before in this process (an earlier run of the same case left them cached). The file is read
// from its end backwards, which no stream takes for sequential, so nothing is read ahead.
void evict_every_chunk() {
  constexpr std::uint32_t kLength = kReadaheadChunk * kReadaheadSlots;
  static const std::string path = disc_test::scratch_file("evict.bin", fx::Bytes(kLength, 0x33));
  platform::ReadFile* file = open_kept(path);
  const ReadaheadStats before = stats();
  std::uint8_t byte = 0;
  for (std::uint32_t chunk = kReadaheadSlots; chunk-- > 0;) {
    ASSERT_EQ(port::disc::readahead_read_file(file, kLength, chunk * kReadaheadChunk, &byte, 1), 1)
        << "chunk " << chunk;
  }
  ASSERT_EQ(stats().misses - before.misses, kReadaheadSlots) << "every read of the new file loads a slot";
}

TEST(Readahead, ASequentialStartIsReadAheadAndThenHits) {
  if (mode() != "on") GTEST_SKIP() << "runs in the program with the cache on";
  disc();
  ASSERT_NO_FATAL_FAILURE(evict_every_chunk());
  const ReadaheadStats before = stats();
  expect_read(0, 0x8000);                  // miss, no stream yet
  expect_read(0x8000, 0x8000);             // sequential: the next chunk is queued
  EXPECT_EQ(stats().misses - before.misses, 1);
  EXPECT_EQ(stats().hits - before.hits, 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (stats().prefetched == before.prefetched && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(stats().prefetched - before.prefetched, 1) << "the worker loaded the next chunk";
  const ReadaheadStats mid = stats();
  for (std::uint32_t at = 0x10000; at < kReadaheadChunk + 0x20000; at += 0x8000) expect_read(at, 0x8000);
  EXPECT_EQ(stats().misses, mid.misses) << "every read after the start was served from the cache";

  // Reading inside the second chunk has queued the third.
  while (stats().prefetched == mid.prefetched && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(stats().prefetched - mid.prefetched, 1);
  const ReadaheadStats far = stats();
  expect_read(0x300000, 0x1000);  // 300 KiB and more after the last read: not sequential
  expect_read(0x300000 + 0x1000 + 300 * 1024, 0x1000);
  EXPECT_EQ(stats().prefetched, far.prefetched);

  const ReadaheadStats big = stats();
  expect_read(0x100, 300 * 1024);
  EXPECT_EQ(stats().direct_reads - big.direct_reads, 1) << "300 KiB bypasses the cache";
  expect_read(kReadaheadChunk * 3 - 50 * 1024, 100 * 1024);  // straddles a chunk boundary
  expect_read(static_cast<std::uint32_t>(disc().size()) - 0x10, 0x100);
}

TEST(Readahead, OffReadsEverythingDirectly) {
  if (mode() != "0") GTEST_SKIP() << "runs in the program with the cache off";
  disc();
  const ReadaheadStats before = stats();
  for (std::uint32_t at = 0; at < 0x40000; at += 0x8000) expect_read(at, 0x8000);
  EXPECT_EQ(stats().direct_reads - before.direct_reads, 8);
  EXPECT_EQ(stats().hits + stats().misses, 0);
}

TEST(Readahead, VerifyModeFindsNoMismatchAndReportsEvery1024thCheck) {
  if (mode() != "verify") GTEST_SKIP() << "runs in the program in verify mode";
  disc();
  const ReadaheadStats before = stats();
  // Up to the next multiple of 1024 checks, whatever ran before.
  const std::int64_t reads = 1024 - before.verify_checked % 1024;
  ::testing::internal::CaptureStderr();
  for (std::int64_t i = 0; i < reads; ++i) expect_read((i * 0x3000) % 0x3F0000, 0x2000 + (i % 7) * 0x100);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[port] read-ahead verify: " + std::to_string(before.verify_checked + reads) + " reads checked, " +
                     std::to_string(before.verify_mismatches) + " mismatches\n");
}

TEST(Readahead, VerifyModeCatchesACachedChunkThatNoLongerMatches) {
  if (mode() != "verify") GTEST_SKIP() << "runs in the program in verify mode";
  const struct {
    const char* name;
    std::function<void(const std::string& path)> change;
    std::int32_t direct;  // what the direct read gets afterwards
  } cases[] = {
      {"a byte changed", [](const std::string& path) { patch(path); }, 0x1000},
      {"the file cut short", [](const std::string& path) { std::filesystem::resize_file(path, 0x800); }, 0x800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = disc_test::scratch_file("verify.bin", fx::Bytes(0x3000, 0x5A));
    platform::ReadFile* file = open_kept(path);
    ASSERT_TRUE(file->is_open());
    std::vector<std::uint8_t> got(0x1000);
    ASSERT_EQ(port::disc::readahead_read_file(file, 0x3000, 0, got.data(), 0x1000), 0x1000);
    c.change(path);
    const ReadaheadStats before = stats();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(port::disc::readahead_read_file(file, 0x3000, 0, got.data(), 0x1000), 0x1000) << "the cached count";
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, std::vector<std::uint8_t>(0x1000, 0x5A)) << "the caller gets the cached bytes";
    char line[160];
    std::snprintf(line, sizeof line, "[port] read-ahead VERIFY MISMATCH: key %llx offset 0x0 length 4096: 4096 vs %d\n",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(file)), c.direct);
    EXPECT_EQ(err.substr(0, std::strlen(line)), line);
    EXPECT_EQ(stats().verify_mismatches - before.verify_mismatches, 1);
  }
}

}  // namespace
