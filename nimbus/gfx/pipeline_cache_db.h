// The pipeline cache database: every pipeline configuration used, with the frame of its first use,
// kept in "pipeline_cache.db" in the cache folder from one run to the next. At start-up the stored
// records go to the remembered configurations of the pipeline tables, whose warm-up then makes
// their pipelines in the background; during the run, new records are queued for one writer
// thread, which stores them in batches. A read-only bundled "initial_pipeline_cache.db" in the
// program's folder is merged in each time the cache opens. Any failure closes the cache for the
// rest of the run; nothing depends on it for correctness.
//
// Threads: opening, seeding, pruning and loading run on the thread of pipeline_cache::initialize
// before the writer starts; afterwards only the writer uses the connection, and close at shutdown
// runs after the writer was joined. enqueue_write runs on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nimbus/gfx/pipeline.h"

struct sqlite3;

namespace nimbus::gfx::pipeline_cache {

inline constexpr const char* kCacheFileName = "pipeline_cache.db";
inline constexpr const char* kSeedFileName = "initial_pipeline_cache.db";
inline constexpr const char* kSeedVfsName = "nimbus_pipeline_cache_sdl_vfs";
inline constexpr int kSchemaVersion = 1;
// The two statements prepared for the life of the connection.
extern const char* const kLoadSql;
extern const char* const kUpsertSql;

// One row waiting for the writer.
struct PipelineCacheRow {
  ShaderType type = ShaderType::Gx;
  uint64_t hash = 0;
  uint32_t configVersion = 0;
  std::vector<uint8_t> config;
  uint32_t firstFrameUsed = 0;
};

// Judges a stored record of one kind before it is used: false with the reason when the record
// must not reach pipeline creation. Records of a kind without a check are not loaded.
using RecordCheck = bool (*)(const void* config, std::string& why);
void set_record_check(ShaderType type, RecordCheck check);

// The configured paths: the cache in the cache folder, the seed in the program's base folder.
std::string cache_file_path();
std::string seed_path();

// False at once when disabled, true at once when open; otherwise opens (checking integrity, moving
// a damaged file aside, making the schema), prepares the statements and merges the seed.
bool open();
// Sets the disabled flag and closes the connection.
void close();
bool disabled();
// Clears the disabled flag (start-up and the end of shutdown).
void enable();
// Deletes rows of older record versions.
void prune();
// Hands the stored records of one kind and its current version to record_config (without
// persisting), in first-use order; the number handed over.
uint32_t load(ShaderType type);
// open, prune, load clear then GX records; the number loaded.
uint32_t open_and_load();

// Merges the seed into the open cache.
void seed();
// The seed opened read-only through the seed VFS with a matching schema, or null.
sqlite3* open_seed(const std::string& path);
// Registers the read-only VFS over SDL file streams once per process; whether that succeeded.
bool register_seed_vfs();
// Whether `path` names something other than a regular file (a pipe, a device, a folder), which the
// seed VFS refuses: reading a pipe would block for ever. A path that cannot be looked up is no such
// thing; opening it reports what is wrong.
bool seed_path_not_regular(const char* path);

// Queues a row for the writer; dropped while the cache is disabled or closed.
void enqueue_write(PipelineCacheRow row);
// Binds one row to the upsert statement and runs it.
bool upsert_row(const PipelineCacheRow& row);
// Opens the cache and starts the writer thread; false when the cache cannot be opened.
bool start_writer();
// Lets the writer store what is queued, joins it and drops what is left.
void stop_writer();

}  // namespace nimbus::gfx::pipeline_cache
