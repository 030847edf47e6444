// The texture workers: a small pool of threads that read and decode replacement images in the
// background. Full loads (the whole image of a registration, asked for by lookups) go before
// previews (the small levels of a DDS replacement, asked for when it is registered). Results wait
// in the finished-load queue for the per-frame upload (upload.h). The pool starts with the first
// job and stops at shutdown.
//
// Locks: the load side of the replacement state (registry.h) is guarded by the pool mutex, which
// each operation here takes itself. None of them takes the registry mutex, so they may be called
// while it is held (registry, then pool); a worker takes the registry mutex only to store a
// preview, and never while it holds the pool mutex.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nimbus/texture_replacement/registry.h"

namespace nimbus::texture_replacement {

// Workers for a configured count (0: automatic) on a machine reporting `hardwareThreads` (0 when
// it does not know): half the threads, at least 1 and at most 4.
uint32_t worker_count_for(uint32_t configured, uint32_t hardwareThreads);
// What the automatic count takes as the machine's threads; 0 (the default) asks the platform.
void set_hardware_threads_for_test(uint32_t threads);

void start_workers();
// Repeated requests for an id still requested only renew its request number.
void queue_full_load(const LoadRequest& request);
// DDS sources only (a file path or virtual name ending in ".dds", any case); one per id at a time.
void queue_preview_load(const LoadRequest& request);
// Removes the id's queued jobs; a job already running finishes and its result is kept.
void cancel_jobs(uint64_t registrationId);
void finish_request(uint64_t registrationId);
uint64_t requested_count();
// Empties both queues, stops and joins every worker (a running job ends first and its result is
// dropped), and resets the load side and the pending uploads; the configured count stays. Never
// from a reader callback (it would wait for itself): refused there.
void stop_workers();

void set_paused(bool paused);
// Takes effect at the next start only: changes nothing while workers exist.
void set_worker_count(uint32_t count);
// At least `count` results of the id in the finished-load queue before the timeout passes.
bool wait_for_completions(uint64_t registrationId, uint32_t count, uint32_t timeoutMs);

// Running worker threads, for tests and statistics.
size_t worker_thread_count();

}  // namespace nimbus::texture_replacement
