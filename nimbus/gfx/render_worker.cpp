// The render worker thread, its bounded queue, and the slot pools.
#include "nimbus/gfx/render_worker.h"

#include <algorithm>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <stop_token>
#include <thread>

#include "nimbus/thread_options.h"

namespace nimbus::gfx {
namespace render_worker {
namespace {

// Producers put items in a mutex-guarded queue; one thread takes them out in order, runs each with
// the tasks it deferred, then signals whoever waits on it. The worker publishes its thread id so
// that submit, defer and wait_until_idle can tell when they are called on it, where queuing or
// waiting could block for good. stop ends the thread through a last queued item. SlotPool is
// separate and hands out numbered slots under its own mutex.
uint32_t current_thread_id() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

class WorkQueue {
 public:
  // The loop checks mClosed again after each wake-up, so close() frees a producer blocked on a
  // full queue, which then gets false.
  bool push(WorkItem item) {
    std::unique_lock lock(mMutex);
    while (!mClosed) {
      if (mItems.size() < kQueueCapacity) {
        mItems.push_back(std::move(item));
        lock.unlock();
        mNotEmpty.notify_one();
        return true;
      }
      mNotFull.wait(lock);
    }
    lock.unlock();
    return false;  // the item dies here, unrun and unsignalled
  }

  // Closing does not discard items: with one left, this call returns it with closedAndEmpty false,
  // and the next returns nullopt with the flag true. A plain timeout gives nullopt with the flag
  // false.
  std::optional<WorkItem> pop_for(std::chrono::milliseconds timeout, bool& closedAndEmpty) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mMutex);
    mNotEmpty.wait_until(lock, deadline, [&] { return mClosed || !mItems.empty(); });
    closedAndEmpty = mClosed && mItems.empty();
    if (mItems.empty()) {
      return std::nullopt;
    }
    WorkItem item = std::move(mItems.front());
    mItems.pop_front();
    lock.unlock();
    mNotFull.notify_one();
    return item;
  }

  void close() {
    {
      std::lock_guard lock(mMutex);
      mClosed = true;
    }
    mNotEmpty.notify_all();
    mNotFull.notify_all();
  }

  void reset() {
    // Old items leave the queue under the lock but are destroyed after it is released, since
    // destroying a callable runs its captures' destructors.
    std::deque<WorkItem> dropped;
    {
      std::lock_guard lock(mMutex);
      dropped.swap(mItems);
      mClosed = false;
    }
    mNotFull.notify_all();
  }

 private:
  std::mutex mMutex;  // guards mItems and mClosed; never held while a task runs
  std::condition_variable mNotEmpty;
  std::condition_variable mNotFull;
  std::deque<WorkItem> mItems;
  bool mClosed = false;
};

WorkQueue g_queue;
std::atomic<bool> g_running{false};
std::atomic<int64_t> g_pending{0};
std::atomic<uint32_t> g_worker_id{0};  // written only by the worker
std::atomic<uint64_t> g_idle_waits{0};
std::jthread g_thread;                 // main thread only

void signal(const std::shared_ptr<SyncState>& sync) {
  if (sync) {
    {
      std::lock_guard lock(sync->mutex);
      sync->done = true;
    }
    sync->cv.notify_all();
  }
}

// Tasks deferred on the worker while it runs an item; worker thread only.
thread_local std::vector<std::function<void()>> t_deferred;

// A deferred task may defer another, so each round runs a swapped-out batch; push_back on the
// vector being iterated could reallocate it. If A defers B, B runs in the second round.
void run_deferred() {
  while (!t_deferred.empty()) {
    std::vector<std::function<void()>> batch;
    batch.swap(t_deferred);
    for (auto& task : batch) {
      task();
    }
  }
}

void worker_loop(std::stop_token stop) {
  g_worker_id.store(current_thread_id(), std::memory_order_release);
  for (;;) {
    bool closedAndEmpty = false;
    std::optional<WorkItem> item = g_queue.pop_for(std::chrono::milliseconds(1), closedAndEmpty);
    if (item) {
      if (item->task) {
        item->task();
      }
      // Comes before the signal, so a thread waiting on this item also finds its deferred tasks
      // done.
      run_deferred();
      signal(item->sync);
      const bool last = item->kind == WorkKind::Shutdown;
      // Destroys the callable and its captures before the item stops being counted in g_pending.
      item.reset();
      g_pending.fetch_sub(1, std::memory_order_acq_rel);
      if (last) {
        break;
      }
    } else if (closedAndEmpty || stop.stop_requested()) {
      break;
    }
  }
  g_worker_id.store(0, std::memory_order_release);
}

// Leaves t_deferred alone: on the worker, deferred tasks wait for the outer item to return. Items
// run here are not counted in g_pending.
void run_now(WorkItem& item) {
  if (item.task) {
    item.task();
  }
  signal(item.sync);
}

void submit_kind(WorkKind kind, uint64_t frameId, uint32_t opIndex, std::function<void()> task) {
  WorkItem item;
  item.kind = kind;
  item.frameId = frameId;
  item.opIndex = opIndex;
  item.task = std::move(task);
  submit(std::move(item));
}

}  // namespace

void start() {
  if (g_running.exchange(true)) {
    return;
  }
  g_queue.reset();
  g_pending.store(0);
  ThreadOptions options{"Nimbus render worker", 1, 1};
  std::jthread thread([options = std::move(options)](std::stop_token stop) mutable {
    options.apply();
    worker_loop(stop);
  });
  if (g_thread.joinable()) {
    g_thread.request_stop();
    g_thread.join();
  }
  g_thread = std::move(thread);
}

void stop() {
  if (!g_running.load()) {
    return;
  }
  WorkItem last;
  last.kind = WorkKind::Shutdown;
  // g_running must still be true here; otherwise submit would run this item on the calling thread,
  // the worker would not receive it, and the join would not return.
  submit(std::move(last));
  if (g_thread.joinable()) {
    g_thread.join();
  }
  g_running.store(false);
  g_queue.close();
  g_queue.reset();
  g_pending.store(0);
}

void submit(WorkItem item) {
  // The worker is the queue's only consumer, so pushing to a full queue from it would wait for
  // itself.
  if (is_worker_thread() || !g_running.load(std::memory_order_acquire)) {
    run_now(item);
    return;
  }
  // Counted before the push, since the worker may finish the item and subtract before push
  // returns.
  g_pending.fetch_add(1, std::memory_order_acq_rel);
  if (!g_queue.push(std::move(item))) {
    g_pending.fetch_sub(1, std::memory_order_acq_rel);
  }
}

void submit_frame_begin(uint64_t frameId, std::function<void()> task) {
  submit_kind(WorkKind::FrameBegin, frameId, 0, std::move(task));
}
void submit_op(uint64_t frameId, uint32_t opIndex, std::function<void()> task) {
  submit_kind(WorkKind::Op, frameId, opIndex, std::move(task));
}
void submit_frame_end(uint64_t frameId, std::function<void()> task) {
  submit_kind(WorkKind::FrameEnd, frameId, 0, std::move(task));
}
void submit_task(std::function<void()> task) { submit_kind(WorkKind::Task, 0, 0, std::move(task)); }

void defer(std::function<void()> task) {
  if (is_worker_thread()) {
    t_deferred.push_back(std::move(task));
    return;
  }
  submit_task(std::move(task));
}

// The marker carries no task; the queue is first in, first out, so its signal means everything
// ahead of it has run. If submit runs it at once, done is already true and the wait ends
// immediately.
void wait_until_idle() {
  if (is_worker_thread()) {
    return;
  }
  g_idle_waits.fetch_add(1, std::memory_order_acq_rel);
  auto sync = std::make_shared<SyncState>();
  WorkItem marker;
  marker.kind = WorkKind::Task;
  marker.sync = sync;
  submit(std::move(marker));
  std::unique_lock lock(sync->mutex);
  sync->cv.wait(lock, [&] { return sync->done; });
}

bool is_worker_thread() {
  const uint32_t id = g_worker_id.load(std::memory_order_acquire);
  return id != 0 && id == current_thread_id();
}

bool is_idle() { return g_pending.load(std::memory_order_acquire) == 0; }
uint64_t idle_waits() { return g_idle_waits.load(std::memory_order_acquire); }
bool running() { return g_running.load(std::memory_order_acquire); }

}  // namespace render_worker

SlotPool::SlotPool(uint64_t count) : mFree(count, true), mCount(count) {}

// Never waits for a slot: with 0 and 2 free, successive calls give 0, 2, then nullopt.
std::optional<uint64_t> SlotPool::try_acquire() {
  std::lock_guard lock(mMutex);
  for (uint64_t i = 0; i < mCount; ++i) {
    if (mFree[i]) {
      mFree[i] = false;
      return i;
    }
  }
  return std::nullopt;
}

void SlotPool::release(uint64_t slot) {
  {
    std::lock_guard lock(mMutex);
    if (slot < mCount) {
      mFree[slot] = true;
    }
  }
  mCv.notify_one();
}

void SlotPool::wait_for_release(std::chrono::nanoseconds timeout) {
  std::unique_lock lock(mMutex);
  const auto anyFree = [this] { return std::find(mFree.begin(), mFree.end(), true) != mFree.end(); };
  // One wait without a predicate, so wake_waiters can end it while no slot is free; callers must
  // try_acquire again.
  if (!anyFree()) mCv.wait_for(lock, timeout);
}

void SlotPool::wake_waiters() {
  { std::lock_guard lock(mMutex); }  // a waiter between its check and its wait is then waiting
  mCv.notify_all();
}

void SlotPool::release_all() {
  {
    std::lock_guard lock(mMutex);
    mFree.assign(mCount, true);
  }
  mCv.notify_all();
}

}  // namespace nimbus::gfx
