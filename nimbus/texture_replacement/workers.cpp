// The worker pool on the load side of the replacement state: queues, the worker loop and the stop.
#include "nimbus/texture_replacement/workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "nimbus/texture_replacement/upload.h"
#include "nimbus/thread_options.h"

namespace nimbus::texture_replacement {
namespace {

// Read only when the pool starts, so a new value does not change workers that already run.
std::atomic<uint32_t> g_hardwareThreads{0};

// Files are judged by the last part of their path and virtual files by their name; other kinds
// never get a preview.
bool is_dds_source(const LoadRequest& request) {
  if (request.kind == RegistrationKind::File) return has_dds_extension(request.path.filename().string());
  if (request.kind == RegistrationKind::VirtualFile) return has_dds_extension(request.name);
  return false;
}

// Step 6 of a preview: a usable image goes into its registration while that still exists.
bool store_preview(const LoadRequest& request, dds::LimitedImage&& preview) {
  // The format and block checks need no shared state, so they run before the registry mutex is
  // taken.
  if (format_unsupported(preview.image.format) ||
      !check_block_alignment(preview.image.format, preview.image.width, preview.image.height, request.label)) {
    return false;
  }
  ReplacementState& s = replacement_state();
  std::lock_guard lock(s.registryMutex);
  Registration* registration = find_registration(request.key, request.registrationId);
  // The registration can vanish while its preview is decoded. Returning false leaves the result's
  // stored flag unset, and announce_previews then skips it.
  if (registration == nullptr) return false;
  registration->preview = std::move(preview.image);
  registration->previewFull = preview.full_size;
  return true;
}

// Each round takes one job under the pool mutex, loads it with no lock held, and hands the result
// to the finished queue under the mutex again, so slow reads never block callers that queue work.
void worker_loop(std::stop_token stop) {
  ReplacementState& s = replacement_state();
  // The condition variable knows nothing of stop tokens: a stop wakes every waiter itself.
  const std::stop_callback wake(stop, [&s] {
    // Taking the mutex closes the gap between a worker testing its condition and falling asleep,
    // where a bare notify would be lost. The callback runs inside request_stop, or right here if
    // the stop came first, so neither place may already hold the pool mutex.
    std::lock_guard lock(s.poolMutex);
    s.poolChanged.notify_all();
  });
  for (;;) {
    LoadJob job;
    {
      std::unique_lock lock(s.poolMutex);
      s.poolChanged.wait(lock, [&] {
        // A stop gets through even while paused; jobs do not.
        return stop.stop_requested() || (!s.paused && (!s.fullQueue.empty() || !s.previewQueue.empty()));
      });
      if (stop.stop_requested()) return;
      // The choice is made anew for each job: a full load that arrives during a preview waits for
      // that preview, then goes ahead of those still queued.
      std::deque<LoadJob>& queue = s.fullQueue.empty() ? s.previewQueue : s.fullQueue;
      job = std::move(queue.front());
      queue.pop_front();
    }

    LoadResult result{job.stage, std::move(job.request), std::nullopt, false};
    if (result.stage == LoadStage::Full) {
      // Other kinds leave the image empty, which the upload records as a failed load.
      if (result.request.kind == RegistrationKind::File || result.request.kind == RegistrationKind::VirtualFile) {
        result.image = load_texture(result.request);
      }
    } else if (std::optional<dds::LimitedImage> preview = load_preview(result.request)) {
      result.stored = store_preview(result.request, std::move(*preview));
    }

    {
      std::lock_guard lock(s.poolMutex);
      // After a stop request the result is dropped, as stop_workers empties these collections
      // anyway.
      if (!stop.stop_requested()) {
        // A preview id is free to be queued again from here. A full load stays in requested until
        // finish_request, because its upload is still to come.
        if (result.stage == LoadStage::Preview) s.previewIds.erase(result.request.registrationId);
        s.finished.push_back(std::move(result));
      }
    }
    // wait_for_completions sleeps on the same condition variable as the workers, so waking a
    // single waiter could miss it.
    s.poolChanged.notify_all();
  }
}

// Pool mutex held.
void start_locked(ReplacementState& s) {
  // An existing pool is kept, so callers can ask for a start before every job.
  if (!s.workers.empty()) return;
  const uint32_t forced = g_hardwareThreads.load();
  const uint32_t count = worker_count_for(s.workerCount, forced != 0 ? forced : std::thread::hardware_concurrency());
  s.workers.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    s.workers.emplace_back([i](std::stop_token stop) {
      ThreadOptions{fmt::format("Nimbus texture worker {}", i)}.apply();
      worker_loop(std::move(stop));
    });
  }
}

}  // namespace

uint32_t worker_count_for(uint32_t configured, uint32_t hardwareThreads) {
  if (configured != 0) return configured;
  const uint32_t h = hardwareThreads == 0 ? 1 : hardwareThreads;
  // 6 threads give 3 workers, 16 give 8 and are held to 4, and 1 gives 0 and is raised to 1.
  return std::clamp(h / 2, 1u, 4u);
}

void set_hardware_threads_for_test(uint32_t threads) { g_hardwareThreads.store(threads); }

void start_workers() {
  ReplacementState& s = replacement_state();
  std::lock_guard lock(s.poolMutex);
  start_locked(s);
}

void queue_full_load(const LoadRequest& request) {
  ReplacementState& s = replacement_state();
  std::lock_guard lock(s.poolMutex);
  start_locked(s);
  const uint64_t n = ++s.requestCounter;
  const auto [it, inserted] = s.requested.try_emplace(request.registrationId, n);
  if (!inserted) {
    // The id may be queued, loading or waiting for upload. In all three cases the new number moves
    // it forward in the upload order without a second load.
    it->second = n;
    return;
  }
  s.fullQueue.push_back({LoadStage::Full, request});
  s.poolChanged.notify_one();
}

void queue_preview_load(const LoadRequest& request) {
  // Tested before the pool is started, so registering other sources creates no threads.
  if (!is_dds_source(request)) return;
  ReplacementState& s = replacement_state();
  std::lock_guard lock(s.poolMutex);
  start_locked(s);
  if (!s.previewIds.insert(request.registrationId).second) return;
  s.previewQueue.push_back({LoadStage::Preview, request});
  s.poolChanged.notify_one();
}

void cancel_jobs(uint64_t registrationId) {
  ReplacementState& s = replacement_state();
  std::lock_guard lock(s.poolMutex);
  const auto ofId = [registrationId](const LoadJob& job) { return job.request.registrationId == registrationId; };
  // The id is forgotten only if a job was really taken out of the queue. For a job already
  // running, the entry stays until finish_request, so the id is not loaded twice at once.
  if (std::erase_if(s.fullQueue, ofId) != 0) s.requested.erase(registrationId);
  if (std::erase_if(s.previewQueue, ofId) != 0) s.previewIds.erase(registrationId);
}

void finish_request(uint64_t registrationId) {
  ReplacementState& s = replacement_state();
  std::lock_guard lock(s.poolMutex);
  s.requested.erase(registrationId);
}

uint64_t requested_count() {
  ReplacementState& s = replacement_state();
  std::lock_guard lock(s.poolMutex);
  return s.requested.size();
}

void stop_workers() {
  if (inside_reader_callback()) return;
  ReplacementState& s = replacement_state();
  std::vector<std::jthread> threads;
  {
    std::lock_guard lock(s.poolMutex);
    s.fullQueue.clear();
    s.previewQueue.clear();
    // Moving the threads out under the lock leaves the pool empty for other callers while the
    // joins run without it.
    threads.swap(s.workers);
  }
  // Joined without the lock: a worker that finishes its job takes it once more to see the stop.
  for (std::jthread& t : threads) t.request_stop();
  {
    std::lock_guard lock(s.poolMutex);
    s.poolChanged.notify_all();
  }
  for (std::jthread& t : threads) {
    if (t.joinable()) t.join();
  }
  threads.clear();
  {
    // Cleared only after the joins, when none of these workers can add another result.
    std::lock_guard lock(s.poolMutex);
    s.finished.clear();
    s.requested.clear();
    s.previewIds.clear();
    s.requestCounter = 0;
    // A pause does not outlive the stop: the next pool begins running.
    s.paused = false;
  }
  clear_pending_uploads();
}

void set_paused(bool paused) {
  ReplacementState& s = replacement_state();
  std::lock_guard lock(s.poolMutex);
  s.paused = paused;
  s.poolChanged.notify_all();
}

void set_worker_count(uint32_t count) {
  ReplacementState& s = replacement_state();
  std::lock_guard lock(s.poolMutex);
  // The count is used when threads are created, so a call made while the pool exists is ignored,
  // not saved for later.
  if (s.workers.empty()) s.workerCount = count;
}

bool wait_for_completions(uint64_t registrationId, uint32_t count, uint32_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point now = Clock::now();
  const auto timeout = std::chrono::milliseconds(timeoutMs);
  // Comparing the remaining range with the timeout avoids overflowing the clock in now + timeout.
  const Clock::time_point deadline = Clock::time_point::max() - now < timeout ? Clock::time_point::max() : now + timeout;
  ReplacementState& s = replacement_state();
  const auto reached = [&] {
    // Only results still in the finished queue count; upload_completed empties it, so wait before
    // calling that.
    const auto n = std::count_if(s.finished.begin(), s.finished.end(),
                                 [&](const LoadResult& r) { return r.request.registrationId == registrationId; });
    // A count of 0 is reached at once.
    return static_cast<uint64_t>(n) >= count;
  };
  std::unique_lock lock(s.poolMutex);
  for (;;) {
    if (reached()) return true;
    if (Clock::now() >= deadline) return reached();
    // The loop rechecks after each wake, since the variable also signals new jobs, pauses and
    // other ids.
    s.poolChanged.wait_until(lock, deadline);
  }
}

size_t worker_thread_count() {
  ReplacementState& s = replacement_state();
  std::lock_guard lock(s.poolMutex);
  return s.workers.size();
}

}  // namespace nimbus::texture_replacement
