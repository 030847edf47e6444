// The request queue: 256 slots served in order by one host worker, completions delivered as
// deferred completions at the modelled drive time, blocking reads through the same queue.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/malloc_scope.h"
#include "port/console/dvd/dvd.h"
#include "port/console/dvd/dvd_local.h"
#include "port/console/os/os.h"
#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_thread.h"
#include "platform/thread.h"

struct DVDRequest {
  DVDFileRecord* record;
  void* buffer;
  std::int32_t length;
  std::uint32_t offset;
  std::uint8_t command;  // 0 read, 1 seek
  std::uint8_t wait;
  std::uint8_t inUse;
  std::uint8_t cancelled;  // written under both locks, so the worker reads it under the queue lock
  std::uint8_t done;
  std::int32_t waitResult;
  std::int32_t progress;  // 0 queued, 1 being read, 2 finished; guarded by the queue lock
  std::int32_t result;    // guarded by the queue lock
  std::uint8_t completionPending;  // guarded by the queue lock
};

namespace {

constexpr int kCommandRead = 0;
constexpr int kCommandSeek = 1;
constexpr std::int32_t kResultCancelled = -3;
constexpr std::int32_t kStateQueuedFirst = 1;
constexpr std::int32_t kStateQueuedBehind = 2;
constexpr std::int32_t kStateCancelled = 10;
constexpr std::int32_t kBlockingIoBytes = 0x10000;

// Slot fields other than those guarded by the queue lock are written under the interrupt lock.
DVDRequest gSlots[kDVDQueueSlots];

// The worker sleeps on the condition until the process ends, so neither is ever destroyed.
struct QueueSync {
  std::mutex lock;
  std::condition_variable changed;
};
QueueSync& Sync() {
  static QueueSync* sync = platform::host_new<QueueSync>();
  return *sync;
}

DVDRequest* gRing[kDVDQueueSlots];  // guarded by Sync().lock
int gHead = 0;
int gCount = 0;
// Changed under the interrupt lock; atomic so that any thread may read the drive status.
std::atomic<int> gPending{0};
OSThreadQueueRecord gBlockedReaders;
std::once_flag gWorkerStarted;
platform::HostThread* gWorker = nullptr;

void DVDRequestWorker() {
  for (;;) {
    DVDRequest* request;
    bool read;
    {
      std::unique_lock<std::mutex> held(Sync().lock);
      Sync().changed.wait(held, [] { return gCount > 0; });
      request = gRing[gHead];
      gHead = (gHead + 1) % kDVDQueueSlots;
      --gCount;
      request->progress = 1;
      // A cancel from now on waits for this read to end.
      read = request->cancelled == 0 && request->command == kCommandRead;
    }
    std::int32_t result = 0;
    if (read) {
      result = DVDReadFromSource(request->record, request->buffer, request->length, request->offset);
    }
    bool completionWaits;
    {
      std::lock_guard<std::mutex> held(Sync().lock);
      request->result = result;
      request->progress = 2;
      completionWaits = request->completionPending != 0;
      Sync().changed.notify_all();
    }
    if (completionWaits) OSChargeTime(0);
  }
}

void StartWorker() {
  std::call_once(gWorkerStarted, [] {
    OSClearThreadQueue(&gBlockedReaders);
    // Runs until the process ends; its handle must outlive any engine heap the caller uses.
    platform::MallocScope scope;
    gWorker = new platform::HostThread;
    gWorker->set_stack_size(64 * 1024);
    std::string error;
    if (!gWorker->start("kvr_dvd_worker", platform::ThreadPriority::AboveNormal, DVDRequestWorker, error)) {
      OSPanic(__FILE__, __LINE__, "the DVD request worker cannot start: %s", error.c_str());
    }
  });
}

void DVDCompleteRequest(void* argument);

struct EnqueueArguments {
  DVDFileRecord* record;
  void* buffer;
  std::int32_t length;
  std::uint32_t offset;
  std::uint8_t command;
  std::uint8_t wait;
  DVDCallback callback;
  DVDRequest* slot;
};

// Interrupt lock held.
void DVDEnqueueRequest(void* argument) {
  auto* a = static_cast<EnqueueArguments*>(argument);
  DVDRequest* slot = nullptr;
  for (DVDRequest& s : gSlots) {
    if (s.inUse == 0) {
      slot = &s;
      break;
    }
  }
  if (slot == nullptr) return;
  {
    // The worker may still be leaving a slot freed by a completion that ran on another thread.
    std::lock_guard<std::mutex> held(Sync().lock);
    *slot = DVDRequest{a->record, a->buffer, a->length, a->offset, a->command, a->wait, 1, 0, 0, 0, 0, 0, 0};
  }
  if (a->wait == 0) a->record->callback = a->callback;
  a->record->cb.state = gPending.load() <= 0 ? kStateQueuedFirst : kStateQueuedBehind;
  gPending.fetch_add(1);
  {
    std::lock_guard<std::mutex> held(Sync().lock);
    gRing[(gHead + gCount) % kDVDQueueSlots] = slot;
    ++gCount;
    Sync().changed.notify_all();
  }
  OSPostDeferredCompletion(DVDCompleteRequest, slot);
  a->slot = slot;
}

// A deferred completion: interrupt context, interrupt lock held.
void DVDCompleteRequest(void* argument) {
  auto* request = static_cast<DVDRequest*>(argument);
  std::int32_t result;
  {
    std::lock_guard<std::mutex> held(Sync().lock);
    if (request->progress != 2) {
      request->completionPending = 1;
      OSPostDeferredCompletion(DVDCompleteRequest, request);
      return;
    }
    result = request->result;
  }
  DVDFileRecord* record = request->record;
  if (request->cancelled != 0) {
    gPending.fetch_sub(1);
    if (request->wait != 0) {
      request->waitResult = kResultCancelled;
      request->done = 1;
      OSWakeQueue(&gBlockedReaders);
      return;
    }
    request->inUse = 0;
  } else {
    record->cb.state = result < 0 ? -1 : 0;
    gPending.fetch_sub(1);
    if (request->wait != 0) {
      request->waitResult = result;
      request->done = 1;
      OSWakeQueue(&gBlockedReaders);
      return;
    }
    request->inUse = 0;
    if (record->callback != nullptr) record->callback(result, record);
  }
  if (gPending.load() == 0) OSWakeQueue(&gBlockedReaders);
}

struct CancelArguments {
  DVDFileRecord* record;
  bool found;
};

// Interrupt lock held.
void CancelFirstRequest(void* argument) {
  auto* a = static_cast<CancelArguments*>(argument);
  for (DVDRequest& s : gSlots) {
    if (s.inUse == 0 || s.record != a->record || s.cancelled != 0) continue;
    a->found = true;
    {
      std::unique_lock<std::mutex> held(Sync().lock);
      s.cancelled = 1;
      Sync().changed.wait(held, [&] { return s.progress != 1; });
    }
    a->record->cb.state = kStateCancelled;
    if (s.wait == 0 && a->record->callback != nullptr) a->record->callback(kResultCancelled, a->record);
    return;
  }
}

struct AsyncCancelArguments {
  CancelArguments cancel;
  DVDCallback callback;
};

void CancelAndReport(void* argument) {
  auto* a = static_cast<AsyncCancelArguments*>(argument);
  CancelFirstRequest(&a->cancel);
  if (a->callback != nullptr) a->callback(0, a->cancel.record);
}

bool SyncBlockMode() {
  static const bool on = [] {
    const char* value = std::getenv("KVR_PORT_DVD_SYNC_BLOCK");
    return value == nullptr || std::strcmp(value, "0") != 0;
  }();
  return on;
}

std::int32_t ReadDirect(DVDFileRecord* record, void* buffer, std::int32_t length, std::uint32_t offset) {
  int token = 0;
  bool declared = false;
  const std::int32_t entry = DVDFileEntryNumber(record->entry);
  if (length >= kBlockingIoBytes && entry >= 0) {
    bool readable = true;
    DVDEntry& e = DVDEntries()[static_cast<std::size_t>(entry)];
    if (!e.hostPath.empty()) {
      std::lock_guard<std::mutex> held(DVDReadLock());
      readable = DVDHostFileLocked(e) != nullptr;
    }
    if (readable) {
      token = OSBeginBlockingIo();
      declared = true;
    }
  }
  const std::int32_t result = DVDReadFromSource(record, buffer, length, offset);
  if (declared) OSEndBlockingIo(token);
  record->cb.state = result < 0 ? -1 : 0;
  OSPreemptionCheck();
  return result;
}

}  // namespace

DVDRequest* DVDQueueRead(DVDFileRecord* record, void* buffer, std::int32_t length, std::uint32_t offset,
                         std::uint8_t command, std::uint8_t wait, DVDCallback callback) {
  StartWorker();
  EnqueueArguments a{record, buffer, length, offset, command, wait, callback, nullptr};
  OSRunWithInterruptsBlocked(DVDEnqueueRequest, &a);
  if (a.slot == nullptr) {
    std::fprintf(stderr, "[port] DVD: request queue full\n");
    return nullptr;
  }
  // 0.2 ms a request plus 20 MB/s.
  OSChargeTime(200'000 + 50 * static_cast<std::int64_t>(length > 0 ? length : 0));
  return a.slot;
}

int DVDStartRead(DVDFileRecord* record, void* buffer, std::int32_t length, std::uint32_t offset,
                 DVDCallback callback, std::int32_t) {
  return DVDQueueRead(record, buffer, length, offset, kCommandRead, 0, callback) != nullptr ? 1 : 0;
}

int DVDStartSeek(DVDFileRecord* record, std::int32_t, std::int32_t, DVDCallback callback) {
  return DVDQueueRead(record, nullptr, 0, 0, kCommandSeek, 0, callback) != nullptr ? 1 : 0;
}

std::int32_t DVDReadBlocking(DVDFileRecord* record, void* buffer, std::int32_t length, std::uint32_t offset,
                             std::int32_t) {
  if (OSHostThreadRunsEmulatedThread() != 0 && OSInInterruptContext() == 0) {
    if (!SyncBlockMode()) {
      StartWorker();
      // No earlier queued read is overtaken.
      const int state = OSBlockInterrupts();
      while (gPending.load() > 0) OSSleepOnQueue(&gBlockedReaders);
      OSSetInterruptState(state);
    } else if (DVDRequest* request = DVDQueueRead(record, buffer, length, offset, kCommandRead, 1, nullptr)) {
      const int state = OSBlockInterrupts();
      while (request->done == 0) OSSleepOnQueue(&gBlockedReaders);
      const std::int32_t result = request->waitResult;
      request->inUse = 0;
      OSSetInterruptState(state);
      return result;
    }
  }
  return ReadDirect(record, buffer, length, offset);
}

int DVDCancelRequest(DVDFileRecord* record) {
  CancelArguments a{record, false};
  OSRunWithInterruptsBlocked(CancelFirstRequest, &a);
  return 0;
}

int DVDCancelRequestAsync(DVDFileRecord* record, DVDCallback callback) {
  AsyncCancelArguments a{{record, false}, callback};
  OSRunWithInterruptsBlocked(CancelAndReport, &a);
  return 1;
}

int DVDHasPendingReads() { return gPending.load() > 0 ? 1 : 0; }
