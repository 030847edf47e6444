// The WebGPU implementation's blob cache on disk: Dawn's load and store functions over the SQLite
// database "dawn_cache.db" in the cache folder, entries compressed with zstd when that makes them
// smaller. The keys used in a run are remembered; once the pipeline warm-up has finished, prune
// deletes every entry this run did not use.
//
// Threads: load and store come from any Dawn thread, prune from the pipeline worker; one mutex
// serialises all of them with their whole database work. shutdown runs after the device is gone,
// when no hook can be called any more.
#pragma once

#include <cstddef>

namespace nimbus::gpu::cache {

// The largest entry a load hands to Dawn, far above any compiled artefact; a row that claims more
// is damaged.
inline constexpr size_t kMaxEntryBytes = size_t{256} << 20;

// The size of the stored data, 0 when there is no usable entry. The data is copied only when
// `value` is present and `valueSize` equals the stored size; a caller without a buffer learns the
// size and asks again.
size_t load(const void* key, size_t keySize, void* value, size_t valueSize);
void store(const void* key, size_t keySize, const void* value, size_t valueSize);
// Deletes the entries whose keys were not loaded or stored since start-up; vacuums when at least a
// quarter of the rows went.
void prune();
// Forgets the run's keys and closes the database. A cache that failed to open is tried again only
// after this.
void shutdown();

}  // namespace nimbus::gpu::cache
