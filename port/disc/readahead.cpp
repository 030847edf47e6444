// The read-ahead cache. All state is under one lock that is released during every disc or file
// read; a reader that needs a chunk being loaded waits for that load instead of reading twice.
#include "port/disc/readahead.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "port/disc/disc.h"
#include "platform/file.h"
#include "platform/thread.h"
#include "platform/malloc_scope.h"

namespace port::disc {
namespace {

// Serves small reads from chunk-sized slots and loads the following chunk early when a source is
// read in order. Both public entry points meet in readahead_read, which clips the request, settles
// the mode and goes either straight to the source or through cached_read. cached_read copies from
// slots, filling missing ones, and records where the read ended. A later read that continues from
// there queues a prefetch, which the worker thread loads through the same load_slot.
constexpr int kStreams = 8;
constexpr std::size_t kQueueMost = 8;
constexpr int kPrefetchesInFlight = 2;
constexpr std::uint64_t kDiscReadLimit = 0x100000000ull;

// Undecided lasts until the first read. Verify serves reads as On does, then repeats them directly
// and compares.
enum class Mode { Undecided, Off, On, Verify };

// While valid and loading are both set, the slot is claimed but its buffer is being filled without
// the lock: nobody may copy from it or reuse it. valid_length can be less than a chunk, for
// instance at the end of a file.
struct Slot {
  std::uint64_t key = 0;
  std::uint64_t start = 0;
  std::int32_t valid_length = 0;
  bool valid = false;
  bool loading = false;
  std::uint64_t stamp = 0;
  std::unique_ptr<std::uint8_t[]> buffer;
};

// Where the last cached read of a key ended. An end of 0 means no history, which the key alone
// cannot show, because an unused entry has the disc's key 0.
struct Stream {
  std::uint64_t key = 0;
  std::uint64_t end = 0;
};

// The file is borrowed, so it must stay open until the worker has finished with the entry.
struct Prefetch {
  std::uint64_t key;
  std::uint64_t start;
  std::uint64_t read_limit;
  platform::ReadFile* file;
};

struct Cache {
  std::mutex lock;
  Mode mode = Mode::Undecided;
  Slot slots[kReadaheadSlots];
  std::uint64_t uses = 0;
  Stream streams[kStreams];
  int next_stream = 0;
  std::vector<Prefetch> queue;
  // Counts queued prefetches plus the one the worker is handling.
  int outstanding = 0;
  ReadaheadStats stats;
  std::condition_variable loaded;
  std::condition_variable work;
  bool worker_started = false;
  platform::HostThread worker;
};

// Lives for the whole process: the worker never ends, so the cache is never destroyed.
Cache& cache() {
  static Cache* c = platform::host_new<Cache>();
  return *c;
}

std::int32_t direct_read(platform::ReadFile* file, std::uint64_t offset, void* buffer, std::int32_t n) {
  if (file == nullptr) return read(offset, buffer, n);
  const std::int64_t got = file->read_at(offset, buffer, static_cast<std::size_t>(n));
  return got < 0 ? -1 : static_cast<std::int32_t>(got);
}

// Also returns a slot that is still loading, so callers must check that before they use the
// buffer.
Slot* find_slot(Cache& c, std::uint64_t key, std::uint64_t start) {
  for (Slot& s : c.slots) {
    if (s.valid && s.key == key && s.start == start) return &s;
  }
  return nullptr;
}

// The first free slot, else the least recently used one that is not loading; null when all load.
Slot* choose_slot(Cache& c) {
  for (Slot& s : c.slots) {
    if (!s.valid && !s.loading) return &s;
  }
  Slot* oldest = nullptr;
  for (Slot& s : c.slots) {
    if (s.valid && !s.loading && (oldest == nullptr || s.stamp < oldest->stamp)) oldest = &s;
  }
  return oldest;
}

// Called and returns with the lock held; reads with it released.
bool load_slot(Cache& c, std::unique_lock<std::mutex>& held, Slot& slot, platform::ReadFile* file,
               std::uint64_t read_limit) {
  // Set before the lock is released, so that choose_slot passes over this slot during the read.
  slot.loading = true;
  const std::uint64_t start = slot.start;
  held.unlock();
  std::int32_t got = 0;
  if (start < read_limit) {
    const std::uint64_t want = std::min<std::uint64_t>(read_limit - start, kReadaheadChunk);
    got = direct_read(file, start, slot.buffer.get(), static_cast<std::int32_t>(want));
  }
  held.lock();
  slot.loading = false;
  slot.valid_length = got < 0 ? 0 : got;
  slot.stamp = ++c.uses;
  // A failed load is not kept: the next reader finds no slot and tries the source itself. The
  // state is settled before the waiters wake, and all are woken because one condition serves every
  // slot.
  if (got < 0) slot.valid = false;
  c.loaded.notify_all();
  return got >= 0;
}

void prefetch_worker() {
  Cache& c = cache();
  std::unique_lock<std::mutex> held(c.lock);
  for (;;) {
    while (c.queue.empty()) c.work.wait(held);
    const Prefetch p = c.queue.front();
    c.queue.erase(c.queue.begin());
    // A reader may have loaded the chunk while the entry was queued. The entry is also dropped
    // when every slot is loading; either way it stops counting as outstanding.
    if (find_slot(c, p.key, p.start) == nullptr) {
      if (Slot* slot = choose_slot(c)) {
        slot->valid = true;
        slot->key = p.key;
        slot->start = p.start;
        slot->valid_length = 0;
        slot->stamp = ++c.uses;
        load_slot(c, held, *slot, p.file, p.read_limit);
        ++c.stats.prefetched;
      }
    }
    --c.outstanding;
  }
}

Mode decide_mode(Cache& c) {
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.mode != Mode::Undecided) return c.mode;
  const char* value = std::getenv("KVR_PORT_DVD_READAHEAD");
  // Only the first character counts: '0' turns the cache off, 'v' selects Verify, and an unset
  // variable leaves it on.
  c.mode = value == nullptr ? Mode::On : value[0] == '0' ? Mode::Off : value[0] == 'v' ? Mode::Verify : Mode::On;
  if (c.mode != Mode::Off) {
    for (Slot& s : c.slots) s.buffer.reset(new std::uint8_t[kReadaheadChunk]);
  }
  return c.mode;
}

// Returns the bytes copied, which may be fewer than n when the source ends early, or -1 on
// failure. The caller has already clipped n to read_limit.
std::int32_t cached_read(Cache& c, std::uint64_t key, platform::ReadFile* file, std::uint64_t offset,
                         std::uint64_t read_limit, std::uint64_t prefetch_limit, std::uint8_t* buffer, std::int32_t n) {
  std::unique_lock<std::mutex> held(c.lock);
  bool sequential = false;
  for (const Stream& s : c.streams) {
    // A forward gap of less than one chunk still counts as sequential; a step backwards does not.
    // This is judged before the stream entry is updated below.
    if (s.key == key && s.end != 0 && s.end <= offset && offset < s.end + kReadaheadChunk) sequential = true;
  }
  std::int32_t done = 0;
  while (done < n) {
    const std::uint64_t p = offset + static_cast<std::uint64_t>(done);
    const std::uint64_t chunk = p - p % kReadaheadChunk;
    Slot* slot = find_slot(c, key, chunk);
    if (slot != nullptr && slot->loading) {
      Slot* waited = slot;
      c.loaded.wait(held, [&] { return !(waited->loading && waited->valid && waited->key == key && waited->start == chunk); });
      // Looked up afresh because the slot may have been given to another chunk before this thread
      // got the lock back. If the load failed, nothing is found and this reader loads the chunk
      // itself.
      slot = find_slot(c, key, chunk);
      if (slot != nullptr) ++c.stats.prefetch_waits;
      if (slot != nullptr && !slot->loading) ++c.stats.hits;
      else slot = nullptr;
    } else if (slot != nullptr) {
      ++c.stats.hits;
    }
    if (slot == nullptr) {
      slot = choose_slot(c);
      if (slot == nullptr) {
        // Every slot is loading, so the rest of the request bypasses the cache.
        held.unlock();
        const std::int32_t got = direct_read(file, p, buffer + done, n - done);
        return got < 0 ? -1 : done + got;
      }
      // The slot is labelled before the load releases the lock, so other readers of this chunk
      // find it and wait.
      slot->valid = true;
      slot->key = key;
      slot->start = chunk;
      slot->valid_length = 0;
      ++c.stats.misses;
      if (!load_slot(c, held, *slot, file, read_limit)) return -1;
    }
    slot->stamp = ++c.uses;
    const std::uint64_t into = p - chunk;
    // The chunk came up short before this position. Stopping here returns a short count; going on
    // would copy nothing and never end.
    if (into >= static_cast<std::uint64_t>(slot->valid_length)) break;
    const std::int32_t piece =
        std::min<std::int32_t>(slot->valid_length - static_cast<std::int32_t>(into), n - done);
    std::memcpy(buffer + done, slot->buffer.get() + into, static_cast<std::size_t>(piece));
    done += piece;
  }

  Stream* stream = nullptr;
  for (Stream& s : c.streams) {
    if (s.key == key) stream = &s;
  }
  if (stream == nullptr) {
    // A new key takes over the entries in turn, replacing the oldest assignment.
    stream = &c.streams[c.next_stream];
    c.next_stream = (c.next_stream + 1) % kStreams;
    stream->key = key;
  }
  stream->end = offset + static_cast<std::uint64_t>(done);

  if (sequential) {
    const std::uint64_t end = offset + static_cast<std::uint64_t>(done);
    // An end inside chunk 2 gives the start of chunk 3.
    const std::uint64_t next = end - end % kReadaheadChunk + kReadaheadChunk;
    bool queued = false;
    for (const Prefetch& q : c.queue) queued = queued || (q.key == key && q.start == next);
    if (c.outstanding < kPrefetchesInFlight && next < read_limit && next < prefetch_limit &&
        c.queue.size() < kQueueMost && find_slot(c, key, next) == nullptr && !queued) {
      // The worker starts with the first prefetch. If that fails, reads carry on without
      // prefetching, and the next sequential read that qualifies tries again.
      if (!c.worker_started) {
        std::string error;
        c.worker.set_stack_size(64 * 1024);
        if (c.worker.start("kvr_readahead", platform::ThreadPriority::BelowNormal, prefetch_worker, error)) {
          c.worker_started = true;
        } else {
          std::fprintf(stderr, "[port] read-ahead: the prefetch worker cannot start: %s\n", error.c_str());
        }
      }
      if (c.worker_started) {
        c.queue.push_back({key, next, read_limit, file});
        ++c.outstanding;
        c.work.notify_one();
      }
    }
  }
  return done;
}

void verify(Cache& c, std::uint64_t key, platform::ReadFile* file, std::uint64_t offset, std::uint64_t read_limit,
            const std::uint8_t* buffer, std::int32_t n, std::int32_t got) {
  std::vector<std::uint8_t> again(static_cast<std::size_t>(n));
  const std::int32_t direct = offset < read_limit ? direct_read(file, offset, again.data(), n) : 0;
  // The counts must match as well as the bytes, so a cached read that stops too early is a
  // mismatch. The outcome is only counted and logged; the caller still gets the cached result.
  const bool same = got == direct && (got <= 0 || std::memcmp(buffer, again.data(), static_cast<std::size_t>(got)) == 0);
  std::lock_guard<std::mutex> guard(c.lock);
  ++c.stats.verify_checked;
  if (!same) {
    ++c.stats.verify_mismatches;
    std::fprintf(stderr, "[port] read-ahead VERIFY MISMATCH: key %llx offset 0x%llx length %d: %d vs %d\n",
                 static_cast<unsigned long long>(key), static_cast<unsigned long long>(offset), n, got, direct);
  }
  if (c.stats.verify_checked % 1024 == 0) {
    std::fprintf(stderr, "[port] read-ahead verify: %lld reads checked, %lld mismatches\n",
                 static_cast<long long>(c.stats.verify_checked), static_cast<long long>(c.stats.verify_mismatches));
  }
}

// read_limit clips the request itself, while prefetch_limit only stops reading ahead.
std::int32_t readahead_read(std::uint64_t key, platform::ReadFile* file, std::uint64_t offset, std::uint64_t read_limit,
                            std::uint64_t prefetch_limit, void* buffer, std::int32_t length) {
  if (length < 1 || offset >= read_limit) return 0;
  // For example, 100 bytes at offset 950 with a limit of 1000 become 50.
  const std::int32_t n =
      static_cast<std::int32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(length), read_limit - offset));
  // The game reads with a stage's heap current; what the cache takes (its buffers, its queue, its
  // worker) outlives the stage, so it comes from the process heap.
  const platform::MallocScope scope;
  Cache& c = cache();
  const Mode mode = decide_mode(c);
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::int32_t got;
  // Requests of a chunk or more go direct and leave the stream history alone, so a cached read
  // touches at most two chunks.
  if (mode == Mode::Off || n >= static_cast<std::int32_t>(kReadaheadChunk)) {
    {
      std::lock_guard<std::mutex> guard(c.lock);
      ++c.stats.direct_reads;
    }
    got = direct_read(file, offset, out, n);
  } else {
    got = cached_read(c, key, file, offset, read_limit, prefetch_limit, out, n);
  }
  if (mode == Mode::Verify) verify(c, key, file, offset, read_limit, out, n, got);
  return got;
}

}  // namespace

std::int32_t readahead_read_disc(std::uint64_t offset, std::uint64_t prefetch_limit, void* buffer, std::int32_t length) {
  // Key 0 stands for the disc and cannot clash with a file's key, which is the address of its
  // ReadFile.
  return readahead_read(0, nullptr, offset, kDiscReadLimit, prefetch_limit, buffer, length);
}

std::int32_t readahead_read_file(platform::ReadFile* file, std::uint32_t file_length, std::uint32_t offset, void* buffer,
                                 std::int32_t length) {
  // The file's length serves as both limits, so prefetching stops at its end.
  return readahead_read(reinterpret_cast<std::uintptr_t>(file), file, offset, file_length, file_length, buffer, length);
}

void readahead_stats(ReadaheadStats& out) {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  out = c.stats;
}

}  // namespace port::disc
