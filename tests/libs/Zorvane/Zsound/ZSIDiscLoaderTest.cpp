// The audio disc thread over in-memory disc files: loads into main and audio memory, transfers,
// bounded retries, the path cache, a full command ring, and sequence archives read from the disc.
// The disc thread runs at a better priority than the test's thread, so each request has been
// carried out when the call that posted it returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "Zsound/ZSIArchive.h"
#include "Zsound/ZSIAudioThread.h"
#include "Zsound/ZSIDiscLoader.h"
#include "Zsound/ZSIWaveSystem.h"
#include "port/console/aram/ar.h"
#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_thread.h"
#include "tests/libs/Zorvane/Zsound/fake_disc.h"
#include "tests/libs/Zorvane/Zsound/zsound_env.h"
#include "tools/fixtures/audio/bank_fixtures.h"

namespace {

using zsound_test::gDisc;
using zsound_test::Pattern;

// Starts the disc thread once for the whole process, on top of the base environment that supplies
// the heap. The in-memory disc has to be installed before the thread starts, so that its first
// read already goes there. A test then adds files to gDisc, posts requests and at once checks the
// result word, the callbacks and the recorded reads, with no waiting in between. Only tests that
// pause the loading see requests pile up.
class DiscEnvironment : public zsound_test::Environment {
 public:
  void SetUp() override {
    zsound_test::Environment::SetUp();
    audioDiscSetIo(&zsound_test::kFakeIo);
    ::testing::internal::CaptureStderr();
    startAudioThreads(audioHeap(), 0, kStartDiscThread);
    ::testing::internal::GetCapturedStderr();
  }
};
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new DiscEnvironment);

std::vector<std::uint32_t> gCallbacks;
// Receives the value given with the request when it succeeds and 0xFFFFFFFF when a load fails, so
// the list shows both order and outcome.
void Note(std::uint32_t value) { gCallbacks.push_back(value); }

class AudioDisc : public ::testing::Test {
 protected:
  // Files added to gDisc outlive clearRecords, so only the records, the callback list and the
  // error handler are put back here. A handler left over from another test would change how a
  // failing read is treated.
  void SetUp() override {
    ASSERT_TRUE(audioDiscReady());
    gDisc.clearRecords();
    gCallbacks.clear();
    setDiscErrorCallback(nullptr);
  }
};

// The file has 0x10010 bytes: two full chunks of 0x8000 leave 0x10, which is read as 0x20 because
// lengths are rounded up to 32. The result word therefore holds the size of the last chunk and not
// that of the file.
TEST_F(AudioDisc, ALoadIntoAudioMemoryGoesThroughInChunksOf32KiB) {
  const std::vector<std::uint8_t> wave = Pattern(0x10010, 3);
  gDisc.add("/Wave/chunks.aw", wave);
  std::int32_t result = 99;
  ASSERT_TRUE(requestLoadToAram(7, "/Wave/chunks.aw", 0x20000, 0, 0, &result, Note));
  std::vector<std::int32_t> lengths;
  std::vector<std::uint32_t> offsets;
  for (const auto& r : gDisc.reads) {
    lengths.push_back(r.length);
    offsets.push_back(r.offset);
  }
  EXPECT_EQ(lengths, (std::vector<std::int32_t>{0x8000, 0x8000, 0x20}));
  EXPECT_EQ(offsets, (std::vector<std::uint32_t>{0, 0x8000, 0x10000}));
  EXPECT_EQ(result, 0x20) << "the last read's result";
  EXPECT_EQ(gCallbacks, (std::vector<std::uint32_t>{7}));
  const auto* aram = static_cast<const std::uint8_t*>(ARHostAddress(0x20000));
  EXPECT_TRUE(std::equal(wave.begin(), wave.end(), aram));
}

TEST_F(AudioDisc, LoadsIntoMainMemoryAndTransfersBothWays) {
  const std::vector<std::uint8_t> file = Pattern(300, 9);
  gDisc.add("/Seq/small.bms", file);
  std::vector<std::uint8_t> buffer(400, 0xEE);
  std::int32_t result = 0;
  // Starts 100 bytes into a file of 300, so 200 bytes arrive, and they land at the start of the
  // buffer.
  ASSERT_TRUE(requestLoadToMemory(3, "/Seq/small.bms", buffer.data(), 100, 0, &result, Note));
  EXPECT_EQ(result, 200) << "length 0 reads to the end of the file";
  EXPECT_TRUE(std::equal(file.begin() + 100, file.end(), buffer.begin()));
  EXPECT_EQ(loadFileSync("/Seq/small.bms", buffer.data()), 300u);

  alignas(32) std::uint8_t out[64] = {};
  alignas(32) std::uint8_t back[64] = {};
  std::fill(std::begin(out), std::end(out), 0x5A);
  std::int32_t to = 0, from = 0;
  ASSERT_TRUE(requestMemoryToAram(11, out, 0x30000, 64, &to, Note));
  ASSERT_TRUE(requestAramToMemory(12, back, 0x30000, 64, &from, Note));
  EXPECT_EQ(to, 64);
  EXPECT_EQ(from, 64);
  EXPECT_TRUE(std::equal(std::begin(out), std::end(out), std::begin(back)));

  std::int32_t missing = 0;
  // Returning true only means that the request was queued. That the file is missing shows later,
  // as -1 in the result word and 0xFFFFFFFF in place of the value 5.
  ASSERT_TRUE(requestLoadToMemory(5, "/Seq/none.bms", buffer.data(), 0, 0, &missing, Note));
  EXPECT_EQ(missing, -1);
  std::int32_t past = 0;
  ::testing::internal::CaptureStdout();
  // One byte beyond the 300 of the file: 0x12d is 301 and 0x12c is 300.
  ASSERT_TRUE(requestLoadToMemory(6, "/Seq/small.bms", buffer.data(), 301, 0, &past, Note));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "audio disc: offset 0x12d lies past the end of /Seq/small.bms (0x12c)\n");
  EXPECT_EQ(past, -1);
  // The synchronous load in the middle leaves no entry, as it was given no callback.
  EXPECT_EQ(gCallbacks, (std::vector<std::uint32_t>{3, 11, 12, 0xFFFFFFFF, 0xFFFFFFFF}));
}

int gErrorCalls = 0;
void CountError(const char*, void*) { ++gErrorCalls; }

// Retrying depends on the error callback: without one, the first failure is final. With one, two
// failures cost two calls and the third read delivers the 64 bytes. A read that keeps failing is
// tried once and then repeated kAudioDiscReadRetries times, after which the thread gives up and
// reports it.
TEST_F(AudioDisc, AFailingReadIsRetriedABoundedNumberOfTimes) {
  gDisc.add("/Wave/flaky.aw", Pattern(64, 1));
  struct Case {
    bool callback;
    int failures;
    std::int32_t result;
    int reads;
    int errorCalls;
  } cases[] = {
      {false, 1, -1, 1, 0},
      {true, 2, 64, 3, 2},
      {true, 1000, -1, kAudioDiscReadRetries + 1, kAudioDiscReadRetries},
  };
  for (const Case& c : cases) {
    gDisc.clearRecords();
    gDisc.failPath = "/Wave/flaky.aw";
    gDisc.failuresLeft = c.failures;
    gErrorCalls = 0;
    setDiscErrorCallback(c.callback ? CountError : nullptr);
    std::vector<std::uint8_t> buffer(64);
    std::int32_t result = 0;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(requestLoadToMemory(1, "/Wave/flaky.aw", buffer.data(), 0, 0, &result, nullptr));
    const std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.result) << c.failures << " failures";
    EXPECT_EQ(static_cast<int>(gDisc.reads.size()), c.reads) << c.failures << " failures";
    EXPECT_EQ(gErrorCalls, c.errorCalls) << c.failures << " failures";
    EXPECT_EQ(report.find("giving up") != std::string::npos, c.reads == kAudioDiscReadRetries + 1) << report;
  }
  // The last case leaves most of its 1000 failures unused, and they would hit later reads of this
  // path, since gDisc is shared.
  gDisc.failuresLeft = 0;
}

TEST_F(AudioDisc, PathsBeyondTheCacheAreOpenedByPathEveryTime) {
  for (int i = 0; i < 40; ++i) gDisc.add("/cache/p" + std::to_string(i), Pattern(32, static_cast<std::uint8_t>(i)));
  // The returned entries are not needed; the lookups are made to fill the cache, so that the last
  // of the 40 paths finds no room.
  for (int i = 0; i < 40; ++i) discEntryOf(("/cache/p" + std::to_string(i)).c_str());
  gDisc.clearRecords();
  std::vector<std::uint8_t> buffer(32);
  EXPECT_EQ(discEntryOf("/cache/p39"), -1) << "the cache is full";
  for (int i = 0; i < 2; ++i) EXPECT_EQ(loadFileSync("/cache/p39", buffer.data()), 32u);
  // Two loads make two opens by path, so the first load did not get the path into the cache. The
  // failed lookup before them opened nothing.
  EXPECT_EQ(gDisc.opensByPath, (std::vector<std::string>{"/cache/p39", "/cache/p39"}));
  EXPECT_EQ(discEntryOf(std::string("/" + std::string(63, 'x')).c_str()), -1) << "64 characters or more";
}

// The paused load keeps its record while it waits at its read, and 31 markers take the others, so
// all 32 are in use. Callbacks that later come in posting order, each with its own value, show
// that no waiting record was overwritten.
TEST_F(AudioDisc, AFullCommandRingRefusesCallersThatCannotWaitAndReusesNoQueuedRecord) {
  gDisc.add("/Seq/held.bms", Pattern(16, 2));
  std::vector<std::uint8_t> buffer(16);
  std::int32_t results[32] = {};
  // Has to come before the first request: the disc thread would otherwise finish each one at once
  // and hand its record back.
  pauseDiscLoading();
  ASSERT_TRUE(requestLoadToMemory(100, "/Seq/held.bms", buffer.data(), 0, 0, &results[0], Note));
  for (std::uint32_t i = 1; i < 32; ++i) ASSERT_TRUE(requestMarker(100 + i, &results[i], Note));
  struct Refusal {
    // Starts as true, so the check below fails if the function is never run.
    bool queued = true;
    std::string report;
  } refusal;
  ::testing::internal::CaptureStdout();
  // With interrupts blocked the caller cannot sleep until a record is free, so it must be refused.
  // The function takes a plain pointer and can capture nothing, hence the struct passed through
  // it.
  OSRunWithInterruptsBlocked(
      [](void* r) { static_cast<Refusal*>(r)->queued = requestMarker(999, nullptr, Note); }, &refusal);
  refusal.report = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(refusal.queued);
  EXPECT_EQ(refusal.report, "audio disc: marker refused: all 32 command records are in use\n");
  EXPECT_TRUE(gCallbacks.empty()) << "the first load waits at its read";
  // The disc thread takes over inside this call and works off the whole ring, so the 32 callbacks
  // are complete when it returns.
  resumeDiscLoading();
  ASSERT_EQ(gCallbacks.size(), 32u);
  for (std::uint32_t i = 0; i < 32; ++i) EXPECT_EQ(gCallbacks[i], 100 + i);
  EXPECT_EQ(results[0], 16);
  // A marker's result word receives the marker's own value, where a load's receives a byte count.
  for (int i = 1; i < 32; ++i) EXPECT_EQ(results[i], 100 + i);
}

// Holds everything the extra thread uses, its stack included, so it must live until that thread
// has ended.
struct Poster {
  OSThreadRecord thread{};
  alignas(32) std::uint8_t stack[0x4000] = {};
  std::atomic<bool> posted{false};
};

// The flag is set only after the request returns, so while it is false the thread is still asleep
// inside requestMarker.
void* PostOneMore(void* argument) {
  auto* poster = static_cast<Poster*>(argument);
  requestMarker(999, nullptr, Note);
  poster->posted.store(true);
  return nullptr;
}

// The same full ring as in the test before, but this caller may sleep. It is held until a record
// is given back, and its marker then runs as the 33rd, behind those already queued.
TEST_F(AudioDisc, AFullCommandRingMakesACallerThatCanWaitWaitForAFreeRecord) {
  std::int32_t results[32] = {};
  pauseDiscLoading();
  gDisc.add("/Seq/held.bms", Pattern(16, 2));
  std::vector<std::uint8_t> buffer(16);
  ASSERT_TRUE(requestLoadToMemory(200, "/Seq/held.bms", buffer.data(), 0, 0, &results[0], Note));
  for (std::uint32_t i = 1; i < 32; ++i) ASSERT_TRUE(requestMarker(200 + i, &results[i], Note));
  // A better thread than this one: it runs at once and sleeps in its request. Its own record for
  // each run: a repeated test starts a new thread.
  const auto owned = std::make_unique<Poster>();
  Poster& poster = *owned;
  const std::int32_t mine = OSCurrentThread()->priority;
  // The stack is passed by its upper end, since it grows downwards. A smaller number is a better
  // priority, so mine - 1 puts the thread ahead of this one.
  OSSpawnThread(&poster.thread, PostOneMore, &poster, poster.stack + sizeof poster.stack, sizeof poster.stack,
                static_cast<std::uint32_t>(mine - 1), 0);
  // The new thread is created suspended. This call lets it run at once, and control comes back
  // when it goes to sleep in its request.
  OSUnsuspendThread(&poster.thread);
  EXPECT_FALSE(poster.posted.load()) << "all 32 records are queued or running";
  resumeDiscLoading();
  // Must come before the poster is destroyed at the end of the test, as the thread runs on the
  // stack inside it.
  OSWaitForThread(&poster.thread, nullptr);
  EXPECT_TRUE(poster.posted.load());
  ASSERT_EQ(gCallbacks.size(), 33u);
  for (std::uint32_t i = 0; i < 32; ++i) EXPECT_EQ(gCallbacks[i], 200 + i);
  EXPECT_EQ(gCallbacks[32], 999u) << "its own record, after the others";
}

// The numbers in the header are big-endian, so setting one byte is enough: 0x10 in byte 26 makes
// the offset 0x1000. An entry is named by the archive's id with the entry index in its low 16
// bits, which are zero in what findArchive returns. The data file is named without a folder and is
// found beside the header.
TEST_F(AudioDisc, SequenceArchivesAreReadConvertedAndLoadedByEntry) {
  std::vector<std::uint8_t> header(32 + 2 * 32, 0);
  header[15] = 3;  // three entries claimed, two in the file
  // Twelve bytes are the eleven characters and the terminating zero.
  std::memcpy(header.data() + 16, "seqdata.arc", 12);
  for (int e = 0; e < 2; ++e) {
    std::uint8_t* entry = header.data() + 32 + 32 * e;
    entry[14] = entry[15] = 0xFF;
    entry[26] = static_cast<std::uint8_t>(0x10 * (e + 1));  // offset 0x1000 or 0x2000
    entry[31] = 0x40;                                        // size 0x40
  }
  gDisc.add("/AudioRes/Seqs/ZsiArcS.hed", header);
  const std::vector<std::uint8_t> data = Pattern(0x3000, 4);
  gDisc.add("/AudioRes/Seqs/seqdata.arc", data);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(registerArchive("/AudioRes/Seqs/ZsiArcS.hed", nullptr), 1);
  EXPECT_EQ(registerArchive("/AudioRes/Seqs/missing.hed", nullptr), 0);
  ::testing::internal::GetCapturedStdout();
  const std::int32_t archive = findArchive("ZsiArcS.hed");
  ASSERT_GE(archive, 0);
  EXPECT_EQ(archive & 0xFFFF, 0);
  const auto id = static_cast<std::uint32_t>(archive);
  EXPECT_EQ(archiveEntrySize(id | 1), 0x40u);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(archiveEntry(id | 2), nullptr) << "claimed but not in the file";
  ::testing::internal::GetCapturedStderr();

  gDisc.clearRecords();
  std::vector<std::uint8_t> buffer(0x40, 0);
  // Entry 1 starts at 0x2000 and has 0x40 bytes. Skipping 0x10 leaves 0x30, however much more is
  // asked for, and moves the read to 0x2010.
  EXPECT_EQ(loadArchiveEntrySync(id | 1, buffer.data(), 0x10, 0x1000), 0x30u) << "cut to the entry";
  ASSERT_EQ(gDisc.reads.size(), 1u);
  EXPECT_EQ(gDisc.reads[0].path, "/AudioRes/Seqs/seqdata.arc");
  EXPECT_EQ(gDisc.reads[0].offset, 0x2010u);
  EXPECT_TRUE(std::equal(data.begin() + 0x2010, data.begin() + 0x2040, buffer.begin()));
  ::testing::internal::CaptureStdout();
  // An offset of 0x41 is one past the 0x40 bytes of the entry, so nothing is loaded.
  EXPECT_EQ(loadArchiveEntrySync(id | 1, buffer.data(), 0x41, 0), 0u);
  ::testing::internal::GetCapturedStdout();
}

// The slash and 35 letters make 36 characters, one more than fits. The request is turned away
// before it is queued, so it causes neither a result nor a callback, unlike a load that fails on
// the disc.
TEST_F(AudioDisc, PathsLongerThanTheRecordAreRefused) {
  std::int32_t result = 5;
  const std::string path = "/" + std::string(35, 'p');
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(requestLoadToMemory(1, path.c_str(), nullptr, 0, 0, &result, Note));
  const std::string report = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(report.find("the path has 36 characters, at most 35 fit"), std::string::npos) << report;
  EXPECT_EQ(result, 5) << "a refused request leaves its result word alone";
  EXPECT_TRUE(gCallbacks.empty());
}

// A buffer whose allocation failed is a null address: nothing is read to or from it.
TEST_F(AudioDisc, RequestsWithoutMainMemoryAreRefused) {
  // The file exists, so a refusal cannot be put down to a missing one.
  gDisc.add("/Seq/small.bms", Pattern(300, 9));
  struct Case {
    const char* what;
    bool (*request)(std::int32_t* result);
    const char* report;
  } cases[] = {
      {"load", [](std::int32_t* r) { return requestLoadToMemory(1, "/Seq/small.bms", nullptr, 0, 0, r, Note); },
       "audio disc: load refused: no main memory to read or write (a null address)\n"},
      {"synchronous load", [](std::int32_t*) { return loadFileSync("/Seq/small.bms", nullptr) != 0; },
       "audio disc: load refused: no main memory to read or write (a null address)\n"},
      {"transfer from audio memory", [](std::int32_t* r) { return requestAramToMemory(2, nullptr, 0x30000, 64, r, Note); },
       "audio disc: transfer from audio memory refused: no main memory to read or write (a null address)\n"},
      {"transfer to audio memory", [](std::int32_t* r) { return requestMemoryToAram(3, nullptr, 0x30000, 64, r, Note); },
       "audio disc: transfer to audio memory refused: no main memory to read or write (a null address)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gDisc.clearRecords();
    std::int32_t result = 5;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(c.request(&result));
    // Compared as a whole, so a second message for the same request would fail too.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.report);
    EXPECT_EQ(result, 5);
    EXPECT_TRUE(gDisc.reads.empty());
  }
  EXPECT_TRUE(gCallbacks.empty());
}

// Three groups cover the outcomes: loads.aw fits, missing.aw is not on the disc, and large.aw has
// 0x1000 bytes for an area of 0x800. A group that fails to load must leave its waves unregistered,
// so that nobody plays audio memory that was never filled.
TEST_F(AudioDisc, AWaveGroupLoadsItsArchiveFromTheBanksFolderIntoTheWaveArea) {
  static bool tables = false;
  // The table is set up once per process, so a repeated run of the test skips it, while the wave
  // area below is made anew each time.
  if (!tables) initWaveSystemTable(4);
  tables = true;
  AramBlock::reset(getWaveArea());
  AramBlock::initHeap(getWaveArea(), 0x40000, 0x800, 0);
  fixtures::audio::WaveSpec a, b;
  b.offset = 0x40;
  fixtures::audio::Bytes system = fixtures::audio::wsys(
      {{{"loads.aw", {a, b}, {1, 2}}, {"missing.aw", {a}, {3}}, {"large.aw", {a}, {4}}}});
  ASSERT_TRUE(loadWaveSystem(0, system.data(), static_cast<std::uint32_t>(system.size())));
  const std::vector<std::uint8_t> archive = Pattern(0x100, 5);
  gDisc.add("/Banks/loads.aw", archive);
  gDisc.add("/Banks/large.aw", Pattern(0x1000, 6));
  setBanksFolder("/Banks");

  ASSERT_TRUE(loadWaveGroup(0, 0));
  ZSIWave* second = getWaveSystem(0)->getWave(2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(*second->getInfo()->mLoaded, 0x100) << "the disc thread has written the loaded word";
  // Wave 2 lies 0x40 into its archive, so taking that off its address gives the place where the
  // whole file was loaded.
  const std::uint32_t at = second->getAddress() - 0x40;
  const auto* aram = static_cast<const std::uint8_t*>(ARHostAddress(at));
  EXPECT_TRUE(std::equal(archive.begin(), archive.end(), aram));

  EXPECT_FALSE(loadWaveGroup(0, 1)) << "no such file";
  EXPECT_FALSE(loadWaveGroup(0, 2)) << "larger than the wave area's room";
  EXPECT_EQ(getWaveSystem(0)->getWave(3), nullptr) << "nothing registered for a failed load";
  EXPECT_EQ(getWaveSystem(0)->getWave(4), nullptr);
  EXPECT_TRUE(unloadWaveGroup(0, 0));
  // The wave found earlier can still be read after the unload: its loaded word goes back to 0, and
  // only the lookup by number stops finding it.
  EXPECT_EQ(*second->getInfo()->mLoaded, 0);
  EXPECT_EQ(getWaveSystem(0)->getWave(2), nullptr);
}

}  // namespace
