// The audio disc thread and its requests.
#include "Zsound/ZSIDiscLoader.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "Zsound/ZSIAudioHeap.h"
#include "port/console/aram/ar.h"
#include "port/console/dvd/dvd.h"
#include "port/console/os/os.h"
#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_sync.h"
#include "port/console/os/os_thread.h"

namespace {

// Requests copy their arguments into a ring of command records and queue a pointer to the record;
// one disc thread takes each message, runs the record's function and reports through Finish.
// audioDiscLoaderInit must run before that thread starts, and requests are refused until the
// thread has its buffers and sets ready. Loads and markers queue at the back, transfers at the
// front. The synchronous loads use the same queue and wait on a flag, while discFileSize and
// discReadFile reach the disc on the calling thread. Both routes open files with the help of
// discEntryOf's path cache.
constexpr int kRecords = 32;
constexpr int kCacheEntries = 32;
constexpr int kCachePath = 64;
constexpr int kTransferRecords = 4;
constexpr std::uintptr_t kLoadOwnerTag = 0x12345678;

struct CommandArgs {
  std::uint32_t id;
  // Holds a copy because the command runs after the request has returned, when the caller's string
  // may be gone.
  char path[kAudioDiscPathMax + 1];
  std::uintptr_t address;  // main memory, or the ARAM destination of a load into ARAM
  std::uint32_t offset;    // file offset (loads) or ARAM address (transfers)
  std::uint32_t length;
  std::int32_t* result;
  AudioDiscCallback callback;
  std::atomic<int>* done;  // set when the command has completed (synchronous callers)
};

struct CommandRecord {
  void (*function)(CommandArgs* args);
  CommandArgs args;
  // Set by the poster, cleared by the disc thread once the command has run: a record is never
  // taken again while queued or running.
  std::atomic<bool> busy;
};

// The ring index, the records' contents and the cache are changed with interrupts blocked or by
// the disc thread alone; `ready` and `paused` are read by any thread.
struct Loader {
  CommandRecord* records = nullptr;
  OSMessage* messages = nullptr;
  OSMessageRing queue{};
  int next = 0;
  std::atomic<bool> ready{false};
  char (*cachePaths)[kCachePath] = nullptr;
  std::int32_t* cacheEntries = nullptr;
  int cacheCount = 0;
  std::uint8_t* buffers[2] = {};
  int currentBuffer = 0;
  std::atomic<int> inFlight{0};
  std::atomic<int> transfersInFlight{0};
  ARQTransferRecord transfers[kTransferRecords]{};
  int nextTransfer = 0;
  std::atomic<bool> paused{false};
  OSThreadQueueRecord pauseQueue{};
  // Waiters for a free record and for synchronous completions.
  OSThreadQueueRecord recordFreed{};
  OSThreadQueueRecord completed{};
  std::atomic<AudioDiscErrorCallback> errorCallback{nullptr};
  std::atomic<OSThreadRecord*> thread{nullptr};
};
Loader sLoader;

std::int32_t DefaultLookup(const char* path) { return DVDLookupPath(path); }
std::int32_t DefaultRead(DVDFileRecord* file, void* destination, std::int32_t length, std::uint32_t offset) {
  return DVDReadBlocking(file, destination, length, offset);
}
const AudioDiscIo kDiscIo{DefaultLookup, DVDOpenEntry, DVDOpen, DefaultRead, DVDReleaseFile};
std::atomic<const AudioDiscIo*> sIo{&kDiscIo};
const AudioDiscIo& Io() { return *sIo.load(std::memory_order_acquire); }

bool CanSleep() { return OSHostThreadRunsEmulatedThread() != 0 && OSInInterruptContext() == 0; }

// Waits for `done` by sleeping on `queue` (woken by the disc thread) or, where the caller cannot
// sleep, by spinning through scheduling points.
void WaitUntil(const std::atomic<int>& done, OSThreadQueueRecord* queue) {
  if (!CanSleep()) {
    while (done.load(std::memory_order_acquire) == 0) {
      OSPreemptionCheck();
      std::this_thread::yield();
    }
    return;
  }
  // The flag is tested with the scheduler lock held, and the disc thread sets it before WakeAll
  // takes that lock, so a completion cannot fall between the test and the sleep.
  OSSchedulerLock lock;
  while (done.load(std::memory_order_acquire) == 0) OSSleepOnQueueLocked(queue, lock);
}

void WakeAll(OSThreadQueueRecord* queue) {
  OSSchedulerLock lock;
  OSWakeQueueLocked(queue, lock);
  OSRescheduleIfNeeded(lock);
}

// Waits until the count is at most `above`. The transfer callbacks only decrement a counter and
// wake no queue, so this polls instead of sleeping.
void SpinWhile(const std::atomic<int>& count, int above) {
  while (count.load(std::memory_order_acquire) > above) {
    OSPreemptionCheck();
    std::this_thread::yield();
  }
}

// The result word is written first so that the callback can read it. The callback runs on the disc
// thread, so a slow one delays the commands queued behind it.
void Finish(CommandArgs* args, std::int32_t result, std::uint32_t callbackValue) {
  if (args->result != nullptr) *args->result = result;
  if (args->callback != nullptr) args->callback(callbackValue);
}

// Opens by cached entry number when there is one, otherwise by path, which also covers a full
// cache.
bool OpenFile(const char* path, DVDFileRecord* file) {
  const std::int32_t entry = discEntryOf(path);
  return (entry >= 0 ? Io().openEntry(entry, file) : Io().open(path, file)) != 0;
}

// A load stopped here occupies the disc thread, so transfers and markers behind it wait too. The
// flag is read again under the lock because resumeDiscLoading may clear it after the first test.
void WaitWhilePaused() {
  if (!sLoader.paused.load(std::memory_order_acquire)) return;
  OSSchedulerLock lock;
  while (sLoader.paused.load(std::memory_order_acquire)) OSSleepOnQueueLocked(&sLoader.pauseQueue, lock);
}

// A failed read is retried after the error callback, a bounded number of times.
std::int32_t ReadWithRetries(DVDFileRecord* file, const char* path, void* destination, std::int32_t length,
                             std::uint32_t offset, bool waitForResume) {
  // Attempt 0 is the first read, so with kAudioDiscReadRetries at 8 a failing read is tried nine
  // times and the error callback runs eight times before -1 is returned.
  for (int attempt = 0;; ++attempt) {
    if (waitForResume) WaitWhilePaused();
    const std::int32_t result = Io().read(file, destination, length, offset);
    // Only -1 is retried; any other value, negative ones included, goes straight back.
    if (result != -1) return result;
    AudioDiscErrorCallback callback = sLoader.errorCallback.load(std::memory_order_acquire);
    if (callback == nullptr) return -1;
    if (attempt == kAudioDiscReadRetries) {
      OSPrintReport("audio disc: reading %s failed %d times; giving up\n", path, attempt + 1);
      return -1;
    }
    callback(path, destination);
  }
}

// Reads the whole request with one call. The result word gets the read's return value and the
// callback gets the id; on failure both get -1, which the callback sees as 0xFFFFFFFF.
void LoadToMemory(CommandArgs* a) {
  DVDFileRecord file{};
  if (!OpenFile(a->path, &file)) {
    Finish(a, -1, static_cast<std::uint32_t>(-1));
    return;
  }
  // Has to come before the unsigned subtraction below, which would wrap for an offset past the
  // end.
  if (file.length == 0 || a->offset > file.length) {
    if (file.length != 0) {
      OSPrintReport("audio disc: offset 0x%x lies past the end of %s (0x%x)\n", a->offset, a->path, file.length);
    }
    Io().close(&file);
    Finish(a, -1, static_cast<std::uint32_t>(-1));
    return;
  }
  // Length 0 means the rest of the file: offset 0x1000 in a file of 0x9000 bytes reads 0x8000.
  const std::uint32_t length = a->length != 0 ? a->length : file.length - a->offset;
  const std::int32_t result = ReadWithRetries(&file, a->path, reinterpret_cast<void*>(a->address),
                                              static_cast<std::int32_t>(length), a->offset, true);
  Io().close(&file);
  Finish(a, result, result == -1 ? static_cast<std::uint32_t>(-1) : a->id);
}

void TransferDone(ARQTransferRecord*) { sLoader.inFlight.fetch_sub(1, std::memory_order_acq_rel); }
void SingleTransferDone(ARQTransferRecord*) { sLoader.transfersInFlight.fetch_sub(1, std::memory_order_acq_rel); }

// Streams the file through two buffers: while one is being transferred to audio memory, the next
// chunk is read into the other. A request of 0x12345 bytes becomes two chunks of 0x8000 and a tail
// of 0x2345, rounded up to 0x2360.
void LoadToAram(CommandArgs* a) {
  DVDFileRecord file{};
  if (!OpenFile(a->path, &file)) {
    Finish(a, -1, static_cast<std::uint32_t>(-1));
    return;
  }
  std::uint32_t remaining = a->length;
  if (file.length == 0 || a->offset > file.length) {
    Io().close(&file);
    Finish(a, -1, static_cast<std::uint32_t>(-1));
    return;
  }
  if (remaining == 0) remaining = file.length - a->offset;
  // Whole chunks and the rounded tail must fit in audio memory; the queue stops fatally otherwise.
  const std::uint64_t end = (std::uint64_t{a->address} & kARAddressMask) + ((std::uint64_t{remaining} + 31) & ~31ull);
  // The sum is 64-bit so that a large length cannot wrap round and pass. Testing before the first
  // read means a refused load changes nothing in audio memory.
  if (end > kARMemorySize) {
    OSPrintReport("audio disc: 0x%x bytes of %s at ARAM 0x%x run past the end of audio memory (0x%x)\n", remaining,
                  a->path, static_cast<unsigned>(a->address), kARMemorySize);
    Io().close(&file);
    Finish(a, -1, static_cast<std::uint32_t>(-1));
    return;
  }
  std::uint32_t fileOffset = a->offset;
  std::uint32_t destination = static_cast<std::uint32_t>(a->address);
  std::int32_t result = 0;
  while (remaining != 0) {
    std::uint8_t* buffer = sLoader.buffers[sLoader.currentBuffer];
    sLoader.currentBuffer ^= 1;
    // At most one transfer may be outstanding here: with two, the older one may still be sending
    // from the buffer about to be overwritten.
    SpinWhile(sLoader.inFlight, 1);
    std::uint32_t length;
    if (remaining < kAudioDiscChunk) {
      // As remaining is below 0x8000 here, the rounded length is at most 0x8000 and fits the
      // buffer.
      length = (remaining + 31u) & ~31u;
      result = ReadWithRetries(&file, a->path, buffer, static_cast<std::int32_t>(length), fileOffset, true);
      remaining = 0;
    } else {
      length = kAudioDiscChunk;
      result = ReadWithRetries(&file, a->path, buffer, static_cast<std::int32_t>(length), fileOffset, true);
      fileOffset += kAudioDiscChunk;
      remaining -= kAudioDiscChunk;
    }
    if (result == -1) break;
    // Four records serve at most two transfers in flight, so this one is no longer in use.
    ARQTransferRecord* record = &sLoader.transfers[sLoader.nextTransfer];
    sLoader.nextTransfer = (sLoader.nextTransfer + 1) % kTransferRecords;
    // Counted before submission, so that a transfer finishing at once cannot decrement the count
    // first.
    sLoader.inFlight.fetch_add(1, std::memory_order_acq_rel);
    ARQSubmitTransfer(record, kLoadOwnerTag, 0, 1, reinterpret_cast<std::uintptr_t>(buffer), destination, length,
                      TransferDone);
    destination += length;
  }
  Io().close(&file);
  // The file is no longer needed once its data is in the buffers, but completion must wait for the
  // transfers, also after a failed read. The next load relies on finding both buffers free.
  SpinWhile(sLoader.inFlight, 0);
  Finish(a, result, result == -1 ? static_cast<std::uint32_t>(-1) : a->id);
}

// Direction 0 moves main memory to audio memory, 1 the other way. In both, a->address is the main
// memory side and a->offset the audio memory side. The wait before Finish means the reported
// length has been moved.
void Transfer(CommandArgs* a, std::uint32_t direction) {
  ARQTransferRecord* record = &sLoader.transfers[sLoader.nextTransfer];
  sLoader.nextTransfer = (sLoader.nextTransfer + 1) % kTransferRecords;
  sLoader.transfersInFlight.fetch_add(1, std::memory_order_acq_rel);
  const std::uintptr_t source = direction == 0 ? a->address : a->offset;
  const std::uintptr_t destination = direction == 0 ? a->offset : a->address;
  ARQSubmitTransfer(record, reinterpret_cast<std::uintptr_t>(a), direction, 1, source, destination, a->length,
                    SingleTransferDone);
  SpinWhile(sLoader.transfersInFlight, 0);
  Finish(a, static_cast<std::int32_t>(a->length), a->id);
}

void AramToMemory(CommandArgs* a) { Transfer(a, 1); }
void MemoryToAram(CommandArgs* a) { Transfer(a, 0); }
// Queued at the back, a marker reports its id only after the loads posted before it have
// completed.
void Marker(CommandArgs* a) { Finish(a, static_cast<std::int32_t>(a->id), a->id); }

bool Refuse(const char* what, const char* why) {
  OSPrintReport("audio disc: %s refused: %s\n", what, why);
  return false;
}

// Claims the record at the ring index, fills it and queues it. Interrupts are blocked for the
// claim so that two posters cannot take the same record; after that the busy flag reserves it for
// this poster until it is queued.
bool Post(void (*function)(CommandArgs*), const CommandArgs& args, bool front, const char* what) {
  if (!sLoader.ready.load(std::memory_order_acquire)) return Refuse(what, "the audio disc thread is not running");
  // The disc thread must not wait for a record, because it is the one that frees them; a callback
  // that posts while the next record is busy is refused.
  const bool mayWait = CanSleep() && OSCurrentThread() != sLoader.thread.load(std::memory_order_acquire);
  CommandRecord* record = nullptr;
  for (;;) {
    const int enabled = OSBlockInterrupts();
    CommandRecord* candidate = &sLoader.records[sLoader.next];
    if (!candidate->busy.load(std::memory_order_acquire)) {
      sLoader.next = (sLoader.next + 1) % kRecords;
      candidate->busy.store(true, std::memory_order_release);
      record = candidate;
    }
    OSSetInterruptState(enabled);
    if (record != nullptr) break;
    if (!mayWait) return Refuse(what, "all 32 command records are in use");
    OSSchedulerLock lock;
    // The disc thread clears busy before waking this queue, so testing again under the lock
    // catches a record freed since the first test. The loop then claims afresh, as another poster
    // may have been quicker.
    if (candidate->busy.load(std::memory_order_acquire)) OSSleepOnQueueLocked(&sLoader.recordFreed, lock);
  }
  // Cleared after the claim, so a refusal leaves the word alone, and before queueing, so it cannot
  // erase a result. A marker's word keeps its old value until the id is written.
  if (args.result != nullptr && function != Marker) *args.result = 0;
  record->function = function;
  record->args = args;
  const auto message = static_cast<OSMessage>(record);
  // A free record means a free message slot (each queued message holds a busy record), so the
  // posts below never find the ring full.
  if (front) OSPushMessageFront(&sLoader.queue, message, kOSMessageBlock);
  else OSPostMessage(&sLoader.queue, message, kOSMessageBlock);
  return true;
}

// Main memory a load or transfer writes or reads: never address 0, which a buffer whose allocation
// failed would name.
bool HasMemory(const void* memory, const char* what) {
  return memory != nullptr || Refuse(what, "no main memory to read or write (a null address)");
}

// audioRootPath cuts at 63 characters, which is still over the limit of 35, so an overlong path is
// refused rather than opened in shortened form.
bool CopyPath(CommandArgs& args, const char* path, const char* what) {
  char full[kCachePath];
  audioRootPath(full, path);
  const std::size_t n = std::strlen(full);
  if (n > kAudioDiscPathMax) {
    OSPrintReport("audio disc: %s of %s refused: the path has %zu characters, at most %u fit\n", what, full, n,
                  kAudioDiscPathMax);
    return false;
  }
  std::memcpy(args.path, full, n + 1);
  return true;
}

}  // namespace

void audioRootPath(char* destination, const char* path) {
  // No root folder is ever set: paths reach the disc unchanged.
  std::snprintf(destination, kCachePath, "%s", path);
}

void audioDiscLoaderInit() {
  if (sLoader.records != nullptr) return;
  sLoader.records = static_cast<CommandRecord*>(audioAlloc(sizeof(CommandRecord) * kRecords));
  sLoader.messages = static_cast<OSMessage*>(audioAlloc(sizeof(OSMessage) * kRecords));
  sLoader.cachePaths = static_cast<char (*)[kCachePath]>(audioAlloc(kCachePath * kCacheEntries));
  sLoader.cacheEntries = static_cast<std::int32_t*>(audioAlloc(sizeof(std::int32_t) * kCacheEntries));
  if (sLoader.records == nullptr || sLoader.messages == nullptr || sLoader.cachePaths == nullptr ||
      sLoader.cacheEntries == nullptr) {
    OSPanic(__FILE__, __LINE__, "audio disc: no audio heap memory for the loader's tables");
  }
  // The allocation is used as raw storage, so each record is constructed before its busy flag is
  // read.
  for (int i = 0; i < kRecords; ++i) {
    new (&sLoader.records[i]) CommandRecord{};
  }
  OSSetupMessageRing(&sLoader.queue, sLoader.messages, kRecords);
  OSClearThreadQueue(&sLoader.recordFreed);
  OSClearThreadQueue(&sLoader.completed);
  sLoader.cacheCount = 0;
}

bool audioDiscReady() { return sLoader.ready.load(std::memory_order_acquire); }

void* audioDiscThread(void*) {
  sLoader.thread.store(OSCurrentThread(), std::memory_order_release);
  sLoader.buffers[0] = static_cast<std::uint8_t*>(audioAlloc(2 * kAudioDiscChunk));
  if (sLoader.buffers[0] == nullptr) OSPanic(__FILE__, __LINE__, "audio disc: no audio heap memory for the buffers");
  sLoader.buffers[1] = sLoader.buffers[0] + kAudioDiscChunk;
  OSClearThreadQueue(&sLoader.pauseQueue);
  // Stored last, so a poster that sees it set also sees the buffers and the thread pointer.
  sLoader.ready.store(true, std::memory_order_release);
  for (;;) {
    OSMessage message = nullptr;
    OSTakeMessage(&sLoader.queue, &message, kOSMessageBlock);
    auto* record = static_cast<CommandRecord*>(message);
    record->function(&record->args);
    // Copied out before busy is cleared, because a poster may then refill the record at once.
    std::atomic<int>* done = record->args.done;
    record->busy.store(false, std::memory_order_release);
    // After this store a synchronous caller may return and its flag go out of scope, so below only
    // the pointer is tested, not what it points to.
    if (done != nullptr) done->store(1, std::memory_order_release);
    WakeAll(&sLoader.recordFreed);
    if (done != nullptr) WakeAll(&sLoader.completed);
  }
}

bool requestLoadToMemory(std::uint32_t id, const char* path, void* destination, std::uint32_t offset,
                         std::uint32_t length, std::int32_t* result, AudioDiscCallback callback) {
  CommandArgs a{id, {}, reinterpret_cast<std::uintptr_t>(destination), offset, length, result, callback, nullptr};
  return CopyPath(a, path, "load") && HasMemory(destination, "load") && Post(LoadToMemory, a, false, "load");
}

bool requestLoadToAram(std::uint32_t id, const char* path, std::uint32_t aramAddress, std::uint32_t offset,
                       std::uint32_t length, std::int32_t* result, AudioDiscCallback callback) {
  CommandArgs a{id, {}, aramAddress, offset, length, result, callback, nullptr};
  return CopyPath(a, path, "load into audio memory") && Post(LoadToAram, a, false, "load into audio memory");
}

// Goes ahead of waiting loads but does not interrupt the running command. Of two transfers still
// waiting, the one posted last runs first.
bool requestAramToMemory(std::uint32_t id, void* destination, std::uint32_t aramAddress, std::uint32_t length,
                         std::int32_t* result, AudioDiscCallback callback) {
  const CommandArgs a{id, {}, reinterpret_cast<std::uintptr_t>(destination), aramAddress, length, result, callback,
                      nullptr};
  return HasMemory(destination, "transfer from audio memory") &&
         Post(AramToMemory, a, true, "transfer from audio memory");
}

bool requestMemoryToAram(std::uint32_t id, const void* source, std::uint32_t aramAddress, std::uint32_t length,
                         std::int32_t* result, AudioDiscCallback callback) {
  const CommandArgs a{id, {}, reinterpret_cast<std::uintptr_t>(source), aramAddress, length, result, callback, nullptr};
  return HasMemory(source, "transfer to audio memory") && Post(MemoryToAram, a, true, "transfer to audio memory");
}

bool requestMarker(std::uint32_t id, std::int32_t* result, AudioDiscCallback callback) {
  const CommandArgs a{id, {}, 0, 0, 0, result, callback, nullptr};
  return Post(Marker, a, false, "marker");
}

std::uint32_t loadFileSync(const char* path, void* destination) { return loadRangeSync(path, destination, 0, 0); }

// The result and the flag live on this stack frame, so the function must not return before the
// flag is set. The disc thread must not call it, as it would wait for a command only it can run.
// Negative results come back as 0.
std::uint32_t loadRangeSync(const char* path, void* destination, std::uint32_t offset, std::uint32_t length) {
  std::int32_t result = 0;
  std::atomic<int> done{0};
  CommandArgs a{0, {}, reinterpret_cast<std::uintptr_t>(destination), offset, length, &result, nullptr, &done};
  if (!CopyPath(a, path, "load") || !HasMemory(destination, "load") || !Post(LoadToMemory, a, false, "load")) return 0;
  WaitUntil(done, &sLoader.completed);
  return result > 0 ? static_cast<std::uint32_t>(result) : 0;
}

std::uint32_t discFileSize(const char* path) {
  char full[kCachePath];
  audioRootPath(full, path);
  DVDFileRecord file{};
  if (!OpenFile(full, &file)) return 0;
  const std::uint32_t length = file.length;
  Io().close(&file);
  return length;
}

std::uint32_t discReadFile(const char* path, void* destination) {
  char full[kCachePath];
  audioRootPath(full, path);
  DVDFileRecord file{};
  if (!OpenFile(full, &file)) return 0;
  const std::uint32_t length = file.length;
  // Passing false means a pause does not hold this read, which runs on the calling thread.
  const std::int32_t result = ReadWithRetries(&file, full, destination, static_cast<std::int32_t>(length), 0, false);
  Io().close(&file);
  return result == -1 ? 0 : length;
}

void pauseDiscLoading() { sLoader.paused.store(true, std::memory_order_release); }

// The flag is cleared before the wake, so a woken thread does not go back to sleep.
void resumeDiscLoading() {
  sLoader.paused.store(false, std::memory_order_release);
  if (OSHostThreadRunsEmulatedThread() != 0 || OSInInterruptContext() != 0) WakeAll(&sLoader.pauseQueue);
}

void setDiscErrorCallback(AudioDiscErrorCallback callback) {
  sLoader.errorCallback.store(callback, std::memory_order_release);
}

// Looks a path up on its first use and answers from the cache afterwards. Besides a failed lookup,
// -1 also stands for a path of 64 characters or more, or an uncached one when the cache is full or
// not yet set up; failures are not stored.
std::int32_t discEntryOf(const char* path) {
  if (std::strlen(path) >= kCachePath) return -1;
  const int enabled = OSBlockInterrupts();
  for (int i = 0; i < sLoader.cacheCount; ++i) {
    if (std::strcmp(sLoader.cachePaths[i], path) == 0) {
      const std::int32_t entry = sLoader.cacheEntries[i];
      OSSetInterruptState(enabled);
      return entry;
    }
  }
  OSSetInterruptState(enabled);
  if (sLoader.cachePaths == nullptr || sLoader.cacheCount >= kCacheEntries) return -1;
  const std::int32_t entry = Io().lookup(path);
  if (entry < 0) return -1;
  // Interrupts were enabled during the lookup, so another thread may have added entries and the
  // count is tested again. The same path stored twice does no harm, as the search stops at the
  // first match.
  const int again = OSBlockInterrupts();
  if (sLoader.cacheCount < kCacheEntries) {
    std::snprintf(sLoader.cachePaths[sLoader.cacheCount], kCachePath, "%s", path);
    sLoader.cacheEntries[sLoader.cacheCount] = entry;
    ++sLoader.cacheCount;
  }
  OSSetInterruptState(again);
  return entry;
}

// The pointer is kept, not a copy, so the table must stay alive while it is in use.
void audioDiscSetIo(const AudioDiscIo* io) { sIo.store(io != nullptr ? io : &kDiscIo, std::memory_order_release); }
