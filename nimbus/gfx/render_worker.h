// The render worker: one thread that runs the layer's GPU work items strictly in the order they
// were handed over, from a bounded queue of 256. With the worker stopped, or when the caller is
// the worker itself, an item runs at once on the calling thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace nimbus::gfx {

namespace render_worker {

enum class WorkKind : uint8_t {
  FrameBegin = 0,
  Op = 1,
  FrameEnd = 2,
  Task = 3,
  Shutdown = 4,
};

struct SyncState {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;  // guarded by mutex; goes to true once
};

// Move-only: the callable is moved in and out, never copied.
struct WorkItem {
  WorkKind kind = WorkKind::Task;
  uint64_t frameId = 0;
  uint32_t opIndex = 0;
  std::function<void()> task;
  std::shared_ptr<SyncState> sync;

  WorkItem() = default;
  WorkItem(WorkItem&&) = default;
  WorkItem& operator=(WorkItem&&) = default;
  WorkItem(const WorkItem&) = delete;
  WorkItem& operator=(const WorkItem&) = delete;
};

inline constexpr uint64_t kQueueCapacity = 256;

// Main thread (graphics core initialise and shutdown). start twice makes one thread; stop on a
// stopped worker does nothing. stop runs everything queued before it, then resets the queue; it
// must not be called on the worker.
void start();
void stop();

// Blocks while 256 items are queued.
void submit(WorkItem item);
void submit_frame_begin(uint64_t frameId, std::function<void()> task);
void submit_op(uint64_t frameId, uint32_t opIndex, std::function<void()> task);
void submit_frame_end(uint64_t frameId, std::function<void()> task);
void submit_task(std::function<void()> task);
// Runs the task on the worker, but never inside the caller's current call: on the worker it runs
// once the item being run has returned, elsewhere it is queued like submit_task. For WebGPU
// callbacks, which may come inside another WebGPU call that holds the device lock.
void defer(std::function<void()> task);

// Returns when every item submitted before the call has finished; at once on the worker.
void wait_until_idle();
bool is_worker_thread();
bool is_idle();
// How many waits for idleness (wait_until_idle off the worker) have begun; lets a test's task on
// the worker see that another thread has started to wait for it.
uint64_t idle_waits();
bool running();

}  // namespace render_worker

// Numbered slots taken lowest first; bounds the frames and staging buffers in flight.
class SlotPool {
 public:
  explicit SlotPool(uint64_t count);
  std::optional<uint64_t> try_acquire();
  // A slot at or above the count is ignored (a waiter is still woken).
  void release(uint64_t slot);
  void release_all();
  // Returns once a slot is free, a waiter is woken, or `timeout` has passed.
  void wait_for_release(std::chrono::nanoseconds timeout);
  void wake_waiters();
  uint64_t count() const { return mCount; }

 private:
  std::mutex mMutex;
  std::condition_variable mCv;
  std::vector<bool> mFree;  // guarded by mMutex
  uint64_t mCount;
};

}  // namespace nimbus::gfx
