// The command FIFO: block growth, publication, the flush, display-list recording and the
// processor thread.
#include "nimbus/gx/fifo.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stop_token>
#include <thread>

#include "nimbus/gx/decode.h"
#include "nimbus/gx/processor_calls.h"
#include "nimbus/log.h"
#include "nimbus/thread_options.h"
#include "platform/cache_lines.h"
#include "platform/process_barrier.h"
#include "platform/word_wait.h"

namespace nimbus::gx::fifo {

detail::Producer detail::g_producer;

namespace {

constexpr Logger kFifoLog{"nimbus::gx::fifo"};
constexpr uint32_t kInitialCapacity = 65536;

// Everything else of the buffer, on cache lines by who writes them: a line that one thread writes
// at every draw or decoded range is not read by the other one on its own hot path, except
// `published`, which is how the draws get across.
struct Buffer {
  // The game thread's alone.
  bool recording = false;
  uint32_t blockCapacity = 0;  // the block's size while the producer's capacity is 0 for recording
  uint8_t* dlData = nullptr;
  uint32_t dlCapacity = 0;
  uint32_t dlLength = 0;
  bool dlOverflow = false;
  uint32_t dlOverflowItem = 0;  // size of the first item that did not fit
  bool streaming = false;
  uint64_t lastWokenSleep = 0;  // the processor's sleep that a publication last notified
  // Written by the game thread under `mutex`, or while no processor runs; read by both.
  alignas(64) uint64_t base = 0;
  uint8_t* block = nullptr;  // the producer's data pointer, for the processor
  bool processBarrier = false;  // the wake handshake's mode, chosen as the processor starts
  alignas(64) std::atomic<uint64_t> published{0};  // written by the game thread (release)
  // Block bytes up to which the processor may read (base + this); stored with `published`.
  std::atomic<uint32_t> publishedLength{0};
  // 0, or the number of the sleep that the processor announces before it waits on `wake`: see
  // publish_all.
  alignas(64) std::atomic<uint64_t> sleeping{0};
  std::atomic<uint32_t> wake{0};  // waited on by the processor, moved to wake it
  // Set by the game thread while it sleeps on `processed` in flush_and_wait.
  std::atomic<uint32_t> flushWaiting{0};
  // Set by the game thread for the whole of flush_and_wait: the processor then looks without pausing.
  std::atomic<uint32_t> hurry{0};
  alignas(64) std::atomic<uint64_t> processed{0};  // written by the processor, waited for by the game thread
  // The processor's: its sleeps so far, continued by the next processor so that none of its
  // announcements repeats one that a publication has already answered.
  uint64_t sleeps = 0;
  // The processor's: whether it evicts the block's lines once decoded (chosen as it starts), and the
  // position up to which it has.
  bool evictLines = false;
  uint64_t evictedTo = 0;
  alignas(64) std::mutex mutex;
  std::atomic<DrawDoneCallback> drawDone{nullptr};
  // Declared last so that it is joined before the fields it uses go at process exit.
  std::jthread processor;
};
Buffer g_buffer;

detail::Producer& producer() { return detail::g_producer; }

// A store-then-load between the two threads: each side stores its own word, then loads the other
// side's, and at least one of the two loads must see the other side's store. Fenced on both sides,
// or, where the host has a process-wide barrier, the frequent side (Hot) only keeps the compiler
// from reordering and the rare side (Cold) runs that barrier, which orders the other thread's store
// and load as a fence between them would.
enum class Side { Hot, Cold };

template <Side kSide, typename T, typename U>
U store_then_load(std::atomic<T>& mine, T value, const std::atomic<U>& theirs) {
  if (!g_buffer.processBarrier) {
    mine.store(value, std::memory_order_seq_cst);
    return theirs.load(std::memory_order_seq_cst);
  }
  mine.store(value, std::memory_order_release);
  if constexpr (kSide == Side::Hot) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
  } else if (!platform::process_barrier()) {
    log_fatal(kFifoLog, "the process-wide memory barrier failed after the host had enabled it");
  }
  return theirs.load(std::memory_order_acquire);
}

// Hands the block's lines decoded up to `decoded` back to memory, under the buffer mutex (the block
// may move otherwise). The game thread rewrites them from the start after every flush; a line that
// this processor's cache still holds then costs each first store to it a transfer between the two
// processors' caches, and with about one line per draw that was most of a streamed frame's cost on
// hosts where those transfers are slow. From memory the hardware prefetcher brings them in ahead of
// the stores instead. A line the game thread is still writing is left for the next call. The
// watermark stays inside the block: a first line that the block only starts in is never evicted,
// since part of it is not the block's.
void evict_decoded(Buffer& b, uint64_t decoded) {
  const uint8_t* from = b.block + (std::max(b.evictedTo, b.base) - b.base);
  const uint8_t* to = b.block + (decoded - b.base);
  platform::evict_lines(from, to);
  b.evictedTo = decoded - std::min<uint64_t>(reinterpret_cast<uintptr_t>(to) & 63, decoded - b.base);
}

// Decodes [processed, target) in as many decoder calls as the draw-done stops make.
void process_range(uint64_t target) {
  Buffer& b = g_buffer;
  uint64_t p = b.processed.load(std::memory_order_relaxed);
  while (p < target) {
    DecodeResult result;
    {
      std::lock_guard lock(b.mutex);
      const uint64_t end = b.base + b.publishedLength.load(std::memory_order_relaxed);
      if (p < b.base || target > end) {
        log_fatal(kFifoLog, "FIFO processing range [{}, {}) is outside buffered range [{}, {})", p, target, b.base, end);
      }
      result = decode(b.block + (p - b.base), static_cast<uint32_t>(target - p));
      if (b.evictLines) evict_decoded(b, p + std::min<uint64_t>(result.consumed, target - p));
    }
    if (result.consumed == 0 || result.consumed > target - p) {
      log_fatal(kFifoLog, "FIFO processor made invalid progress: processed {} of {} remaining bytes", result.consumed,
                target - p);
    }
    if (result.drawDone) {
      if (const DrawDoneCallback callback = b.drawDone.load(std::memory_order_acquire)) {
        callback();
      }
    }
    p += result.consumed;
    b.processed.store(p, std::memory_order_seq_cst);
    // A waiting flush has published all it waits for before raising its flag (so this sees it):
    // short of that, a wake would only cost the game thread another sleep.
    if (b.flushWaiting.load(std::memory_order_seq_cst) != 0 && p >= b.published.load(std::memory_order_acquire)) {
      b.flushWaiting.store(0, std::memory_order_seq_cst);
      platform::wake_word_waiters(b.flushWaiting);
    }
  }
}

// How the processor looks at `published`. Each look takes that line, and the block's last line,
// from the game thread, whose next store there waits for them to come back, so looks are spent where
// they find something: right after a decode that had a batch to do (the processor is behind, and the
// game thread has published more meanwhile), and otherwise only every kIdleLook, doubling up to
// kIdleLookMax while a look finds nothing, until kSpin has passed without work and the processor
// sleeps. A look that finds less than kLookBatch has caught up with the writer: looking again at once
// would find about one draw each time, and cost the game thread those two transfers at nearly every
// draw of a streamed frame; after the pause it finds a batch. A flush (`hurry`) ends any pause at
// once, so the game thread's wait for its last bytes is not stretched by it.
constexpr std::chrono::microseconds kSpin{30};
constexpr std::chrono::microseconds kIdleLook{5};
constexpr std::chrono::microseconds kIdleLookMax{10};
constexpr uint64_t kLookBatch = 2048;

// Spins, easing off the core between looks, until done() or until `until`.
template <typename Done>
void spin_until(std::chrono::steady_clock::time_point until, Done done) {
  while (!done() && std::chrono::steady_clock::now() < until) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
}

template <typename Done>
void spin_for(std::chrono::nanoseconds span, Done done) {
  spin_until(std::chrono::steady_clock::now() + span, done);
}

// Waits before the next look, unless a flush or the stop request ends it early.
void pause_before_look(const Buffer& b, std::chrono::nanoseconds pause, const std::stop_token& stop) {
  spin_for(pause, [&b, &stop] { return b.hurry.load(std::memory_order_relaxed) != 0 || stop.stop_requested(); });
}

bool work_arrives_soon(const Buffer& b, uint64_t done, const std::stop_token& stop) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  std::chrono::nanoseconds pause = kIdleLook;
  for (;;) {
    pause_before_look(b, pause, stop);
    if (b.published.load(std::memory_order_relaxed) != done) return true;
    if (stop.stop_requested() || std::chrono::steady_clock::now() >= until) return stop.stop_requested();
    pause = std::min<std::chrono::nanoseconds>(pause * 2, kIdleLookMax);
  }
}

// The flush's wait. A sleep costs the game thread a system call each way and, where the host
// halts an idle processor, much more: measured at 11-14 microseconds of the thread's own CPU time
// on a virtual machine, 16-18 through std::atomic::wait, which spins and yields first. When little
// is left to decode (the processor's next look and a few microseconds of work), a short spin usually
// sees the end; with more left it sleeps at once, since a spin that long would cost more than it.
constexpr uint64_t kFlushSpinBytes = 4096;
constexpr std::chrono::microseconds kFlushSpin{3};

void wait_for_a_short_tail(const Buffer& b, uint64_t target) {
  spin_for(kFlushSpin, [&b, target] { return b.processed.load(std::memory_order_acquire) >= target; });
}

void processor_main(std::stop_token stop) {
  ThreadOptions{"Nimbus FIFO processor", 1, 1}.apply();
  Buffer& b = g_buffer;
  std::stop_callback wakeOnStop(stop, [] {
    g_buffer.wake.fetch_add(1, std::memory_order_seq_cst);
    g_buffer.wake.notify_all();
  });
  for (;;) {
    // Before the last look at the stop flag: see publish_all.
    const uint32_t w = b.wake.load(std::memory_order_acquire);
    const uint64_t done = b.processed.load(std::memory_order_relaxed);
    const uint64_t target = b.published.load(std::memory_order_acquire);
    if (done != target) {
      process_range(target);
      if (target - done < kLookBatch) pause_before_look(b, kIdleLook, stop);
      continue;
    }
    if (stop.stop_requested()) {
      return;
    }
    if (work_arrives_soon(b, done, stop)) {
      continue;
    }
    if (store_then_load<Side::Cold>(b.sleeping, ++b.sleeps, b.published) == done) {
      b.wake.wait(w, std::memory_order_acquire);
    }
    b.sleeping.store(0, std::memory_order_relaxed);
  }
}

void record_item(const void* src, uint32_t n) {
  Buffer& b = g_buffer;
  if (b.dlOverflow) {
    return;
  }
  if (b.dlCapacity - b.dlLength < n) {
    b.dlOverflow = true;
    b.dlOverflowItem = n;
    return;
  }
  std::memcpy(b.dlData + b.dlLength, src, n);
  b.dlLength += n;
}

}  // namespace

void detail::write_slow(const void* src, uint32_t n) {
  if (g_buffer.recording) {
    record_item(src, n);
  } else {
    write_data(src, n);
  }
}

void write_data(const void* src, uint32_t n) {
  detail::Producer& p = producer();
  const uint32_t length = p.length;
  const uint64_t needed = uint64_t{length} + n;
  if (needed > 0xFFFFFFFFu) {
    log_fatal(kFifoLog, "fifo::write_data: buffer size overflow");
  }
  const uint64_t newSize = std::min<uint64_t>(std::max<uint64_t>(needed, uint64_t{p.capacity} * 2), 0xFFFFFFFFu);
  const auto grow = [&] {
    void* grown = std::realloc(p.data, newSize);
    if (grown == nullptr) {
      log_fatal(kFifoLog, "fifo::write_data: failed to allocate {} bytes", newSize);
    }
    p.data = static_cast<uint8_t*>(grown);
    g_buffer.block = p.data;
  };
  if (g_buffer.processor.joinable()) {
    std::lock_guard lock(g_buffer.mutex);
    grow();
  } else {
    grow();
  }
  std::memcpy(p.data + length, src, n);
  p.capacity = static_cast<uint32_t>(newSize);
  p.length = static_cast<uint32_t>(needed);
}

uint32_t buffer_length() { return producer().length; }

void patch_u32(uint32_t offset, uint32_t value) {
  const uint32_t length = buffer_length();
  if (g_buffer.recording || offset > length || length - offset <= 3) {
    log_fatal(kFifoLog, "fifo::patch_u32: invalid patch offset {} (buffer size {})", offset, length);
  }
  if (g_buffer.base + offset < g_buffer.published.load(std::memory_order_relaxed)) {
    log_fatal(kFifoLog, "fifo::patch_u32: offset {} is below the published watermark", offset);
  }
  value = __builtin_bswap32(value);
  std::memcpy(producer().data + offset, &value, 4);
}

// Answers a sleep that the processor announced: off the publication's path, which runs at every
// ended draw and only rarely gets here.
[[gnu::noinline]] void wake_processor(Buffer& b, uint64_t sleep) {
  b.lastWokenSleep = sleep;
  b.wake.fetch_add(1, std::memory_order_relaxed);
  b.wake.notify_all();
}

// Hands [processed, base + length) to the processor, and wakes it if it has announced a sleep that
// no publication has answered yet: the game thread pays no syscall while the processor is awake,
// and at most one for each sleep.
//
// Why no publication is left undecoded. The processor reads `wake` (w), finds nothing published for
// kSpin, announces sleep N (a number never used before), looks at `published` once more and waits
// for `wake` to move from w only if that look found nothing. Announcement-then-look and
// publication-then-look are the two halves of store_then_load, so one of the two looks sees the
// other side's store:
// - the processor's look sees the publication: it decodes instead of waiting; or
// - the publication's look finds N (the processor writes `sleeping` again only once the wait is
//   over). If N was not answered yet, this publication moves `wake`, else an earlier one that found
//   N did. That move comes after the announcement was read (acquire), so after w was read: the
//   wait returns at once or is notified.
// A stale look (a sleep already answered or already over, or 0) skips the notify, and costs nothing
// later: the processor looks at `published` again after every wait, before any next sleep. A move
// meant for an earlier sleep only ends a later wait early. Only the processor lowers `sleeping`, and
// numbers never repeat, so no publication can silence a later sleep. The stop request moves `wake`
// and notifies, after setting the stop flag: w is read before the processor's last look at that flag,
// so a w that already counts the move comes with the flag seen.
// Returns whether it woke the processor. Inline: it runs at every ended draw of a streamed frame.
inline bool publish_all(Buffer& b, uint32_t length) {
  b.publishedLength.store(length, std::memory_order_relaxed);
  const uint64_t sleep = store_then_load<Side::Hot>(b.published, b.base + length, b.sleeping);
  if (sleep != 0 && sleep != b.lastWokenSleep) [[unlikely]] {
    wake_processor(b, sleep);
    return true;
  }
  return false;
}

// Publishes what was written since the last publication, while streaming and not recording.
inline void publish_new(Buffer& b, uint32_t length) {
  if (!b.streaming || b.recording || b.base + length <= b.published.load(std::memory_order_relaxed)) {
    return;
  }
  publish_all(b, length);
}

void publish() { publish_new(g_buffer, producer().length); }

// How far ahead of the write offset an ended draw asks for the block's lines for writing. While
// streaming, each line the game thread writes was last read by the processor (or handed back to
// memory), so a first store to it waits for the line; about a draw's worth of lines per draw, asked
// for some draws ahead, arrive before the stores do.
constexpr uint32_t kWriteAhead = 512;

// Asks for a line in the state a store needs, so the store does not wait for a second transfer
// that takes the line from the other caches. A plain prefetch, which the build's baseline
// instruction set would give, only asks to read it. Where the processor lacks the instruction, it
// runs as a no-op.
#if defined(__x86_64__) || defined(__i386__)
inline void prefetch_for_writing(const void* line) {
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(line)));
}
#else
inline void prefetch_for_writing(const void* line) { __builtin_prefetch(line, 1, 3); }
#endif

void note_draw_end() {
  Buffer& b = g_buffer;
  if (!b.streaming || b.recording) {
    return;
  }
  const detail::Producer& p = producer();
  const uint32_t length = p.length;
  if (uint64_t{length} + kWriteAhead + 128 <= p.capacity) {
    prefetch_for_writing(p.data + length + kWriteAhead);
    prefetch_for_writing(p.data + length + kWriteAhead + 64);
  }
  publish_new(b, length);
}

void flush_and_wait() {
  Buffer& b = g_buffer;
  const uint32_t length = buffer_length();
  if (length == 0) {
    return;
  }
  const uint64_t target = b.base + length;
  b.hurry.store(1, std::memory_order_relaxed);
  const bool wokeProcessor = publish_all(b, length);
  if (b.processor.joinable()) {
    // A processor just woken takes longer to get going than the spin lasts.
    if (!wokeProcessor && target - b.processed.load(std::memory_order_acquire) <= kFlushSpinBytes) {
      wait_for_a_short_tail(b, target);
    }
    // Announce the wait, then re-read: the processor notifies only while the flag is up.
    while (b.processed.load(std::memory_order_acquire) < target) {
      b.flushWaiting.store(1, std::memory_order_seq_cst);
      if (b.processed.load(std::memory_order_seq_cst) >= target) break;
      platform::wait_on_word(b.flushWaiting, 1);
    }
    b.flushWaiting.store(0, std::memory_order_relaxed);
  } else {
    // Nothing else would ever decode these bytes; waiting would never end.
    process_range(target);
  }
  {
    std::lock_guard lock(b.mutex);
    b.base = target;
    producer().length = 0;
    b.publishedLength.store(0, std::memory_order_relaxed);
  }
  b.hurry.store(0, std::memory_order_relaxed);
}

namespace {
uint32_t g_epoch = 0;  // game thread
}  // namespace

uint32_t stream_epoch() { return g_epoch; }

void clear_buffer() {
  ++g_epoch;
  Buffer& b = g_buffer;
  const uint64_t processedPos = b.processed.load(std::memory_order_acquire);
  if (processedPos != b.published.load(std::memory_order_relaxed)) {
    log_fatal(kFifoLog, "fifo::clear_buffer: published commands are still pending");
  }
  {
    std::lock_guard lock(b.mutex);
    b.base = processedPos;
    producer().length = 0;
    b.publishedLength.store(0, std::memory_order_relaxed);
  }
}

void begin_streaming() { g_buffer.streaming = true; }

void end_streaming() {
  g_buffer.streaming = false;
  call_out(processor_calls().reset_frame_draw_state);
}

void begin_display_list(void* buffer, uint32_t capacity) {
  Buffer& b = g_buffer;
  if (!b.recording) b.blockCapacity = producer().capacity;
  b.recording = true;
  producer().capacity = 0;
  b.dlData = static_cast<uint8_t*>(buffer);
  b.dlCapacity = capacity;
  b.dlLength = 0;
  b.dlOverflow = false;
  b.dlOverflowItem = 0;
}

uint32_t end_display_list() {
  Buffer& b = g_buffer;
  const uint32_t size = (b.dlLength + 31) & ~31u;
  static constexpr uint8_t kNop = 0;
  while (!b.dlOverflow && b.dlLength < size) {
    record_item(&kNop, 1);
  }
  const bool overflowed = b.dlOverflow;
  const uint32_t kept = b.dlLength;
  const uint32_t capacity = b.dlCapacity;
  const uint32_t item = b.dlOverflowItem;
  if (b.recording) producer().capacity = b.blockCapacity;
  b.recording = false;
  b.dlData = nullptr;
  b.dlCapacity = 0;
  b.dlLength = 0;
  b.dlOverflow = false;
  if (overflowed) {
    log(kFifoLog, LogLevel::Error,
        "display list overflowed its {}-byte buffer: an item of {} bytes did not fit after {} bytes; the list "
        "is dropped",
        capacity, item, kept);
    return 0;
  }
  return size;
}

bool is_recording_display_list() { return g_buffer.recording; }

DrawDoneCallback set_draw_done_callback(DrawDoneCallback callback) {
  return g_buffer.drawDone.exchange(callback, std::memory_order_acq_rel);
}

void init() {
  shutdown();
  ++g_epoch;
  Buffer& b = g_buffer;
  detail::Producer& p = producer();
  std::free(p.data);
  p.data = static_cast<uint8_t*>(std::malloc(kInitialCapacity));
  if (p.data == nullptr) {
    log_fatal(kFifoLog, "fifo::init: failed to allocate {} bytes", kInitialCapacity);
  }
  b.block = p.data;
  p.capacity = kInitialCapacity;
  p.length = 0;
  b.recording = false;
  b.publishedLength.store(0, std::memory_order_relaxed);
  b.dlData = nullptr;
  b.dlCapacity = 0;
  b.dlLength = 0;
  b.dlOverflow = false;
  b.streaming = false;
  b.base = 0;
  b.published.store(0, std::memory_order_relaxed);
  b.processed.store(0, std::memory_order_relaxed);
  b.evictedTo = 0;
  b.wake.store(0, std::memory_order_relaxed);
  b.sleeping.store(0, std::memory_order_relaxed);
  b.flushWaiting.store(0, std::memory_order_relaxed);
  b.hurry.store(0, std::memory_order_relaxed);
  start_processor();
}

void shutdown() {
  Buffer& b = g_buffer;
  if (b.processor.joinable()) {
    b.processor.request_stop();
    b.processor.join();
    b.processor = std::jthread();
  }
  // What is decoded from now on is decoded on the game thread, which writes those lines next.
  b.evictLines = false;
}

void start_processor() {
  if (!g_buffer.processor.joinable()) {
    g_buffer.processBarrier = platform::enable_process_barrier();
    g_buffer.evictLines = platform::can_evict_lines();
    g_buffer.processor = std::jthread(processor_main);
  }
}

bool processor_running() { return g_buffer.processor.joinable(); }

std::span<const uint8_t> written() { return {producer().data, buffer_length()}; }
uint32_t capacity() { return g_buffer.recording ? g_buffer.blockCapacity : producer().capacity; }
uint64_t base() { return g_buffer.base; }
uint64_t published() { return g_buffer.published.load(std::memory_order_acquire); }
uint64_t processed() { return g_buffer.processed.load(std::memory_order_acquire); }
uint64_t evicted() {
  std::lock_guard lock(g_buffer.mutex);
  return g_buffer.evictedTo;
}
bool wake_uses_process_barrier() { return g_buffer.processor.joinable() && g_buffer.processBarrier; }
bool evicts_decoded_lines() { return g_buffer.processor.joinable() && g_buffer.evictLines; }

}  // namespace nimbus::gx::fifo
