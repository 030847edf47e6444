// The command FIFO: publication and the flush, block growth and reuse, display-list recording and
// its overflow, draw-done stops, and a game thread writing while the processor decodes.
#include "nimbus/gx/fifo.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>

#include <csignal>

#include <gtest/gtest.h>

#include "nimbus/gx/gx.h"
#include "nimbus/gx/state.h"
#include "platform/cache_lines.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tests/platform/test_support.h"
#include "tools/fixtures/gx/gx_stream.h"

namespace {

namespace fifo = nimbus::gx::fifo;
using gxtest::recorder;
using kvr::fixtures::GxStream;
using nimbus::gx::decoded_state;

class FifoTest : public gxtest::GxFixture {};

void write(const GxStream& s) { fifo::write_bytes(s.data().data(), static_cast<uint32_t>(s.size())); }

TEST_F(FifoTest, FlushWithNothingWrittenReturnsAtOnceEvenWithoutProcessor) {
  fifo::shutdown();
  fifo::flush_and_wait();
  EXPECT_EQ(fifo::published(), 0u);
  EXPECT_EQ(fifo::processed(), 0u);
}

TEST_F(FifoTest, CommandsOutsideAFrameWaitForTheFlushAndDrawsPublishWhileStreaming) {
  write(GxStream().bp(0x40000016));
  EXPECT_EQ(fifo::published(), 0u) << "not streaming: nothing may reach the processor";
  fifo::flush_and_wait();
  EXPECT_EQ(decoded_state().depthFunc, 3u);
  EXPECT_EQ(fifo::buffer_length(), 0u);

  fifo::begin_streaming();
  GXBegin(GX_POINTS, 0, 0);
  GXEnd();
  EXPECT_EQ(fifo::published(), fifo::base() + 3) << "the ended draw is published at once";
  fifo::end_streaming();
  write(GxStream().bp(0x40000014));
  EXPECT_EQ(fifo::published(), fifo::base() + 3) << "end_streaming stops publication";
  fifo::flush_and_wait();
  EXPECT_EQ(decoded_state().depthFunc, 2u);
  EXPECT_EQ(recorder().events.back(), "reset frame draw state");
}

TEST_F(FifoTest, BlockGrowsToTheWriteAndIsReusedFromItsStartAfterAFlush) {
  std::vector<uint8_t> big(200000, 0);  // NOPs, more than twice the 64 KiB block
  fifo::write_bytes(big.data(), static_cast<uint32_t>(big.size()));
  EXPECT_EQ(fifo::capacity(), 200000u);
  fifo::write_u8(0);
  EXPECT_EQ(fifo::capacity(), 400000u) << "then it doubles";
  fifo::flush_and_wait();
  EXPECT_EQ(fifo::base(), 200001u);
  EXPECT_EQ(fifo::processed(), 200001u);
  write(GxStream().bp(0x40000016));
  EXPECT_EQ(fifo::written().size(), 5u) << "the next write lands at offset 0";
  EXPECT_EQ(fifo::written()[0], 0x61);
}

TEST_F(FifoTest, DisplayListsArePaddedToThirtyTwoBytes) {
  struct Case {
    uint32_t bytes;
    uint32_t size;
  };
  for (const Case c : {Case{40, 64}, Case{64, 64}, Case{0, 0}, Case{1, 32}}) {
    alignas(32) uint8_t list[128];
    std::fill(std::begin(list), std::end(list), 0xEE);
    fifo::begin_display_list(list, sizeof(list));
    for (uint32_t i = 0; i < c.bytes; ++i) fifo::write_u8(0x48);
    EXPECT_EQ(fifo::end_display_list(), c.size) << c.bytes;
    for (uint32_t i = c.bytes; i < c.size; ++i) EXPECT_EQ(list[i], 0) << "padding byte " << i;
    EXPECT_EQ(list[c.size], 0xEE) << "nothing after the padding";
  }
  EXPECT_TRUE(gxtest::written().empty()) << "recording never touches the block";
}

TEST_F(FifoTest, AnOverflowingDisplayListWritesNothingAfterTheFirstItemThatDoesNotFitAndReturnsZero) {
  alignas(32) uint8_t list[64];
  std::fill(std::begin(list), std::end(list), 0xEE);
  fifo::begin_display_list(list, 32);
  for (int i = 0; i < 7; ++i) fifo::write_u32(0x11111111);  // 28 bytes
  fifo::write_u64(0x2222222222222222);                          // does not fit
  fifo::write_u8(0x33);                                         // would fit, but the list is broken
  EXPECT_EQ(fifo::end_display_list(), 0u);
  EXPECT_EQ(list[28], 0xEE);
  EXPECT_EQ(list[32], 0xEE);
  EXPECT_TRUE(gxtest::logged("display list overflowed its 32-byte buffer: an item of 8 bytes did not fit after 28 bytes"));

  fifo::begin_display_list(list, 32);  // the next list starts clean
  fifo::write_u32(0x44444444);
  EXPECT_EQ(fifo::end_display_list(), 32u);
}

TEST_F(FifoTest, DrawDoneCallbackRunsBetweenTheCommandsAroundEachDrawDone) {
  static std::vector<uint32_t> seen;  // the depth function each time the callback ran
  seen.clear();
  fifo::set_draw_done_callback([] {
    seen.push_back(decoded_state().depthFunc);
    ++recorder().drawDoneCalls;
  });
  run(GxStream()
          .bp(0x40000002)
          .bp(0x45000002)
          .bp(0x40000004)
          .bp(0x45000002)
          .bp(0x40000006)
          .data());
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(decoded_state().depthFunc, 3u);
}

TEST_F(FifoTest, StopRequestWakesASleepingProcessor) {
  ASSERT_TRUE(fifo::processor_running());
  fifo::shutdown();  // returns only once the thread has ended
  EXPECT_FALSE(fifo::processor_running());
  write(GxStream().bp(0x40000016));
  fifo::flush_and_wait();  // decoded on the caller now
  EXPECT_EQ(decoded_state().depthFunc, 3u);
}

// Restarts the processor with a debug switch set or cleared for the scope (the processor reads its
// switches as it starts); the switch is as before again at its end.
class ProcessorWithSwitch {
 public:
  ProcessorWithSwitch(const char* variable, bool set)
      : switch_(variable, set ? std::optional<std::string>("1") : std::nullopt) {
    fifo::shutdown();
    fifo::start_processor();
  }

 private:
  platform::test::ScopedEnv switch_;
};

// The two wake handshakes: a compiler barrier on the game thread against the host's process-wide
// barrier on the processor, and the fallback fenced on both sides, forced by the debug switch.
struct WakeMode {
  const char* name;
  bool processBarrier;
};
constexpr WakeMode kWakeModes[] = {{"process-wide barrier", true}, {"fenced fallback", false}};

class ProcessorInMode : public ProcessorWithSwitch {
 public:
  explicit ProcessorInMode(const WakeMode& mode)
      : ProcessorWithSwitch("KVR_PORT_NO_PROCESS_BARRIER", !mode.processBarrier) {}
};

// A game thread writing about 10,000 mixed commands past the first growth of the block while the
// processor decodes each published draw: every draw arrives once, in order, with the state set
// before it, whether the processor hands the lines it has decoded back to memory (while the block
// moves under it) or keeps them.
TEST_F(FifoTest, WriterThreadAndProcessorKeepOrderAcrossBlockGrowth) {
  constexpr uint32_t kDraws = 2500;
  for (const bool evict : {true, false}) {
    SCOPED_TRACE(evict ? "lines evicted" : "lines kept");
    fifo::init();  // a fresh 64 KiB block, so that the stream grows it again
    const ProcessorWithSwitch processor("KVR_PORT_KEEP_LINES", !evict);
    ASSERT_EQ(fifo::evicts_decoded_lines(), evict && platform::can_evict_lines());
    recorder().draws.clear();
    std::thread game([] {
      fifo::begin_streaming();
      GXStartup(nullptr, 0);
      GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
      for (uint32_t i = 0; i < kDraws; ++i) {
        GXSetDepthTest(true, i % 8, true);          // BP
        GXSetLineThickness(static_cast<uint8_t>(i), 0);  // BP
        GXSetColorChannelCount(i % 3);  // XF, and genMode at the draw
        GXBegin(GX_TRIANGLES, 0, 3);
        for (int v = 0; v < 3; ++v) GXVtxPos3f32(static_cast<float>(i), static_cast<float>(v), 0.0f);
        GXEnd();
      }
      fifo::flush_and_wait();
      fifo::end_streaming();
    });
    game.join();
    const auto& draws = recorder().draws;
    ASSERT_EQ(draws.size(), kDraws);
    for (uint32_t i = 0; i < kDraws; ++i) {
      ASSERT_EQ(draws[i].vertexCount, 3u);
      float x;
      const uint32_t bits = uint32_t{draws[i].vertices[0]} << 24 | draws[i].vertices[1] << 16 |
                            draws[i].vertices[2] << 8 | draws[i].vertices[3];
      std::memcpy(&x, &bits, 4);
      ASSERT_EQ(x, static_cast<float>(i)) << "draw " << i;
      ASSERT_EQ(draws[i].state.depthFunc, i % 8) << "draw " << i;
      ASSERT_EQ(draws[i].state.lineWidth, static_cast<uint8_t>(i)) << "draw " << i;
      ASSERT_EQ(draws[i].state.colorChannelCount, i % 3) << "draw " << i;
    }
    EXPECT_GT(fifo::processed(), 65536u) << "the stream crossed the first block size";
  }
}

// How far the processor has handed the block's lines back, after each flush of a case: to the start
// of the line that the last decoded byte ends in, but never before the block's start, wherever the
// block starts (a heap block's start is seldom on a line, a mapped one's never) and however its
// decoding stops inside the first line; never past what it has decoded, at each draw-done stop too;
// nowhere while it keeps them.
TEST_F(FifoTest, LinesAreHandedBackUpToWhatWasDecodedAndNoFurther) {
  static std::vector<uint64_t> evictedAtStops;
  fifo::set_draw_done_callback([] { evictedAtStops.push_back(fifo::evicted()); });
  const std::vector<uint8_t> depthMode = GxStream().bp(0x40000016).data();
  // A draw-done stop in the first line, then more than twice the block in one write: the block
  // grows past the allocator's mapping threshold while the range is decoded in two calls.
  std::vector<uint8_t> drawDoneThenMappedBlock = GxStream().bp(0x45000002).data();
  drawDoneThenMappedBlock.resize(40u << 20, 0);
  std::vector<uint8_t> endsMidLine(200, 0);
  const std::vector<uint8_t> drawDone = GxStream().bp(0x45000002).data();
  endsMidLine.insert(endsMidLine.end(), drawDone.begin(), drawDone.end());
  endsMidLine.resize(endsMidLine.size() + 7, 0);
  std::vector<std::vector<uint8_t>> everyEnd;  // from the block's start to each byte of two lines
  for (size_t n = 128; n < 256; ++n) everyEnd.emplace_back(n, 0);
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> flushes;  // each written then flushed, in order, on a fresh block
  };
  const Case cases[] = {
      {"one register write, then another", {depthMode, depthMode}},
      {"a draw-done stop in the first line, then a mapped block", {drawDoneThenMappedBlock, depthMode}},
      {"ranges ending inside a line", {std::vector<uint8_t>(100, 0), std::vector<uint8_t>(1, 0), endsMidLine}},
      {"ranges ending at each byte of a line", everyEnd},
  };
  for (const Case& c : cases) {
    for (const bool evict : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (evict ? ", lines evicted" : ", lines kept"));
      fifo::init();
      const ProcessorWithSwitch processor("KVR_PORT_KEEP_LINES", !evict);
      ASSERT_EQ(fifo::evicts_decoded_lines(), evict && platform::can_evict_lines());
      for (size_t i = 0; i < c.flushes.size(); ++i) {
        evictedAtStops.clear();
        const uint64_t start = fifo::base();
        fifo::write_bytes(c.flushes[i].data(), static_cast<uint32_t>(c.flushes[i].size()));
        fifo::flush_and_wait();
        const uint64_t done = fifo::processed();
        for (const uint64_t stop : evictedAtStops) EXPECT_LE(stop, done) << "at a draw-done stop, flush " << i;
        if (fifo::evicts_decoded_lines()) {
          // The start of the line that the last byte decoded ends in, or the block's start.
          const uintptr_t end = reinterpret_cast<uintptr_t>(fifo::written().data()) + (done - start);
          EXPECT_EQ(fifo::evicted(), done - std::min<uint64_t>(end % 64, done - start)) << "flush " << i;
        } else {
          EXPECT_EQ(fifo::evicted(), 0u) << "flush " << i;
        }
      }
    }
  }
}

// A stopped processor leaves the decoding to the caller, the game thread, which writes the block
// again from its start right after the flush: it keeps the lines, as its mode says.
TEST_F(FifoTest, BytesDecodedOnTheCallerKeepTheirLines) {
  const ProcessorWithSwitch processor("KVR_PORT_KEEP_LINES", false);
  fifo::shutdown();
  EXPECT_FALSE(fifo::evicts_decoded_lines());
  const std::vector<uint8_t> nops(1000, 0);
  for (int flush = 0; flush < 2; ++flush) {
    fifo::write_bytes(nops.data(), static_cast<uint32_t>(nops.size()));
    write(GxStream().bp(0x40000016));
    fifo::flush_and_wait();
    EXPECT_EQ(decoded_state().depthFunc, 3u);
    EXPECT_EQ(fifo::evicted(), 0u) << "flush " << flush;
  }
}

void spin_for(std::chrono::nanoseconds pause) {
  for (const auto until = std::chrono::steady_clock::now() + pause; std::chrono::steady_clock::now() < until;) {
  }
}

// The calling thread's sleeps so far: its voluntary switches, which a preemption is not.
long sleeps_of_this_thread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// A flush sleeps once, until its last byte is decoded: not again at each draw-done stop that the
// processor makes on the way, nor when it finishes a range published before the flush, and it
// does not spin instead. The processor takes a millisecond at each stop, so that the game thread
// is asleep at every one.
TEST_F(FifoTest, AFlushSleepsOnceHoweverOftenTheProcessorStopsOnTheWay) {
  fifo::set_draw_done_callback([] { spin_for(std::chrono::milliseconds(1)); });
  const std::vector<uint8_t> stop = GxStream().bp(0x45000002).data();
  struct Case {
    const char* name;
    int publishedStops;  // published before the flush, so that the processor is decoding them
    int flushedStops;
    uint32_t tailNops;  // after the last stop: past the short tail that the flush spins over
  };
  const Case cases[] = {
      {"stops in the flushed range, a short tail", 0, 6, 0},
      {"stops in the flushed range, a long tail", 0, 6, 65536},
      {"a range published before the flush still decoding", 3, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fifo::begin_streaming();
    for (int i = 0; i < c.publishedStops; ++i) fifo::write_bytes(stop.data(), static_cast<uint32_t>(stop.size()));
    fifo::publish();
    for (int i = 0; i < c.flushedStops; ++i) fifo::write_bytes(stop.data(), static_cast<uint32_t>(stop.size()));
    const std::vector<uint8_t> nops(c.tailNops, 0);
    if (!nops.empty()) fifo::write_bytes(nops.data(), static_cast<uint32_t>(nops.size()));
    const long before = sleeps_of_this_thread();
    fifo::flush_and_wait();
    EXPECT_EQ(sleeps_of_this_thread() - before, 1);
    EXPECT_EQ(fifo::processed(), fifo::base()) << "returned before the last byte was decoded";
    fifo::end_streaming();
  }
}

extern "C" void ignore_signal(int) {}

// SIGUSR1 caught for the scope by a handler that asks for no restart, so that each one sent to the
// game thread (the one that made this) ends a sleep of its flush early.
class FlushInterrupts {
 public:
  FlushInterrupts() {
    struct sigaction action {};
    action.sa_handler = ignore_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &old_);
  }
  ~FlushInterrupts() { sigaction(SIGUSR1, &old_, nullptr); }
  FlushInterrupts(const FlushInterrupts&) = delete;
  FlushInterrupts& operator=(const FlushInterrupts&) = delete;

  void interrupt() const { pthread_kill(game_, SIGUSR1); }

 private:
  pthread_t game_ = pthread_self();
  struct sigaction old_ {};
};

// Signals that interrupt the flush's sleep (their handler asks for no restart) end it early: the
// flush sleeps again, and returns only once its last byte is decoded.
TEST_F(FifoTest, AFlushInterruptedBySignalsStillWaitsForItsLastByte) {
  const FlushInterrupts interrupts;
  fifo::set_draw_done_callback([] { spin_for(std::chrono::milliseconds(1)); });
  const std::vector<uint8_t> stop = GxStream().bp(0x45000002).data();
  std::atomic<bool> flushing{true};
  std::thread interrupter([&] {
    while (flushing.load()) {
      interrupts.interrupt();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  for (int round = 0; round < 10; ++round) {
    for (int i = 0; i < 6; ++i) fifo::write_bytes(stop.data(), static_cast<uint32_t>(stop.size()));
    fifo::flush_and_wait();
    EXPECT_EQ(fifo::processed(), fifo::base()) << "round " << round << ": returned before the last byte was decoded";
  }
  flushing.store(false);
  interrupter.join();
}

// Each round flushes a draw-done stop whose callback takes about as long as the flush spins over a
// short tail before it sleeps, swept across that spin, so that many last bytes are decoded just as
// the game thread falls asleep. A wake lost there would leave the flush asleep for good: a watchdog
// interrupts a flush that has lasted a second with a signal (the flush then sees its last byte), and
// the rounds end there.
TEST_F(FifoTest, EveryFlushReturnsEvenWhenItsLastByteIsDecodedAsTheGameThreadFallsAsleep) {
  constexpr int kRounds = 20000;
  const FlushInterrupts interrupts;
  static std::atomic<int64_t> pauseNs{0};
  fifo::set_draw_done_callback([] { spin_for(std::chrono::nanoseconds(pauseNs.load())); });
  const std::vector<uint8_t> stop = GxStream().bp(0x45000002).data();
  std::atomic<int64_t> flushSince{0};  // steady-clock nanoseconds, 0 between flushes
  std::atomic<bool> done{false};
  std::atomic<int> rescued{0};
  std::thread watchdog([&] {
    while (!done.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const int64_t since = flushSince.load();
      const int64_t now = std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1);
      if (since != 0 && now - since > 1'000'000'000) {
        rescued.fetch_add(1);
        interrupts.interrupt();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  });
  for (int round = 0; round < kRounds && rescued.load() == 0; ++round) {
    pauseNs.store(((round * 7919) % 97) * 60);  // 0 to 5.8 us
    fifo::write_bytes(stop.data(), static_cast<uint32_t>(stop.size()));
    flushSince.store(std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1));
    fifo::flush_and_wait();
    flushSince.store(0);
  }
  done.store(true);
  watchdog.join();
  EXPECT_EQ(rescued.load(), 0) << "a flush slept on after its last byte was decoded";
}

// Streams one point and watches, without publishing anything else, until it is decoded: nothing
// else would wake a processor that missed it. False after 10 s.
bool draw_is_decoded_unprompted(float x) {
  GXBegin(GX_POINTS, 0, 1);
  GXVtxPos3f32(x, 0.0f, 0.0f);
  GXEnd();
  const uint64_t target = fifo::published();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fifo::processed() < target && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  return fifo::processed() == target;
}

void start_point_stream() {
  GXStartup(nullptr, 0);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  fifo::flush_and_wait();
  fifo::begin_streaming();
}

// Each round publishes one draw and then only watches: a publication that lands as the processor
// goes to sleep and is missed shows as a draw never decoded. The pauses between rounds sweep across
// the processor's idle spin so that many of them end there.
TEST_F(FifoTest, EveryPublishedDrawIsDecodedEvenWhenItLandsAsTheProcessorFallsAsleep) {
  constexpr int kRounds = 4000;
  for (const WakeMode& mode : kWakeModes) {
    SCOPED_TRACE(mode.name);
    const ProcessorInMode processor(mode);
    ASSERT_EQ(fifo::wake_uses_process_barrier(), mode.processBarrier);
    recorder().draws.clear();
    start_point_stream();
    for (int round = 0; round < kRounds; ++round) {
      spin_for(std::chrono::nanoseconds(((round * 7919) % 97) * 400));  // 0 to 38.4 us
      ASSERT_TRUE(draw_is_decoded_unprompted(static_cast<float>(round)))
          << "round " << round << ": a published draw was left undecoded";
    }
    fifo::flush_and_wait();
    fifo::end_streaming();
    EXPECT_EQ(recorder().draws.size(), static_cast<size_t>(kRounds));
  }
}

// A publication wakes each sleep of the processor once; a restarted processor goes on numbering
// its sleeps, so its first one is not taken for a sleep that a publication already answered.
TEST_F(FifoTest, ARestartedProcessorIsWokenFromItsFirstSleep) {
  for (const WakeMode& mode : kWakeModes) {
    SCOPED_TRACE(mode.name);
    start_point_stream();
    for (int restart = 0; restart < 3; ++restart) {
      const ProcessorInMode processor(mode);
      ASSERT_EQ(fifo::wake_uses_process_barrier(), mode.processBarrier);
      spin_for(std::chrono::microseconds(500));  // well past the idle spin: the processor sleeps
      ASSERT_TRUE(draw_is_decoded_unprompted(1.0f)) << "restart " << restart;
    }
    fifo::end_streaming();
  }
}

}  // namespace
