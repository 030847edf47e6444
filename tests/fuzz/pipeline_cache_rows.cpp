// Fuzz target: arbitrary rows for the pipeline cache's loaders. Each input becomes an SQLite file,
// which is merged as the bundled seed into a fresh cache and then loaded; and which is loaded as
// the cache itself. Every record the loaders hand on goes through the usage summary and the shader
// generator, which stop the process on a key they cannot draw: a record that passes the loaders'
// checks and still stops them is a crash here.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include <sqlite3.h>

#include "nimbus/config.h"
#include "nimbus/gfx/clear.h"
#include "nimbus/gfx/pipeline_cache.h"
#include "nimbus/gfx/pipeline_cache_db.h"
#include "nimbus/gx/pipeline_config_check.h"
#include "nimbus/gx/shader_gen.h"
#include "nimbus/gx/shader_info.h"
#include "tests/fuzz/pipeline_cache_fuzz_input.h"

namespace fs = std::filesystem;
namespace pc = nimbus::gfx::pipeline_cache;

// The loaders' consumer: what pipeline resolution would remember and later build.
void nimbus::gfx::pipeline_cache::record_config(ShaderType type, const void* config, size_t size, uint32_t, bool) {
  if (type == ShaderType::Gx) {
    if (size != sizeof(gx::PipelineConfig)) __builtin_trap();
    gx::PipelineConfig c;
    std::memcpy(&c, config, sizeof(c));
    const gx::ShaderInfo info = gx::compute_shader_info(c.shader);
    if (info.uniformSize == 0) __builtin_trap();
    gx::build_shader(c.shader, gx::kOutputNormal, -1);
    gx::build_shader(c.shader, gx::kOutputDualSource, 1);
  } else {
    if (size != sizeof(clear::PipelineConfig)) __builtin_trap();
    clear::PipelineConfig c;
    std::memcpy(&c, config, sizeof(c));
    // Reading the flags is undefined behaviour for any byte but 0 and 1.
    volatile bool any = c.color || c.alpha || c.depth;
    (void)any;
  }
}

namespace {

const fs::path& folder() {
  static const fs::path f = [] {
    const fs::path base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return base / ("kvr_pcache_fuzz_" + std::to_string(::getpid()));
  }();
  return f;
}

void setup() {
  fs::create_directories(folder() / "cache");
  fs::create_directories(folder() / "base");
  const std::string cache = (folder() / "cache").string();
  const std::string base = (folder() / "base").string();
  nimbus::InitConfig config{};
  config.cachePath = cache.c_str();
  config.configPath = cache.c_str();
  config.basePath = base.c_str();
  nimbus::set_config(config);
  // Messages are formatted (that code runs too) and dropped.
  nimbus::config().logHandler = [](uint32_t, const char*, const char*, uint32_t) {};
  nimbus::config().logLevel = 0;
  pc::set_record_check(nimbus::gfx::ShaderType::Gx, nimbus::gx::check_pipeline_config_record);
}

void bind(sqlite3_stmt* s, int index, const pcache_fuzz::Value& v) {
  using namespace pcache_fuzz;
  switch (v.tag) {
    case kInt: sqlite3_bind_int64(s, index, v.integer); break;
    case kReal: sqlite3_bind_double(s, index, v.real); break;
    case kBlob: sqlite3_bind_blob(s, index, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT); break;
    case kText:
      sqlite3_bind_text(s, index, reinterpret_cast<const char*>(v.bytes.data()), static_cast<int>(v.bytes.size()),
                        SQLITE_TRANSIENT);
      break;
    default: sqlite3_bind_null(s, index); break;
  }
}

bool write(const fs::path& path, const pcache_fuzz::Input& input) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  std::string sql = "BEGIN; CREATE TABLE nimbus_schema(value INTEGER);";
  if (input.schemaRow) sql += "INSERT INTO nimbus_schema VALUES (" + std::to_string(input.schemaValue) + ");";
  sql += input.typedTable
             ? "CREATE TABLE pipeline_cache (type INTEGER NOT NULL, hash INTEGER NOT NULL, config_version INTEGER "
               "NOT NULL, config_size INTEGER NOT NULL, config BLOB NOT NULL, first_frame_used INTEGER NOT NULL, "
               "PRIMARY KEY (type, hash)); CREATE INDEX pipeline_cache_load_order_idx ON pipeline_cache(type, "
               "config_version, first_frame_used);"
             : "CREATE TABLE pipeline_cache (type, hash, config_version, config_size, config, first_frame_used);";
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO pipeline_cache VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr) ==
      SQLITE_OK) {
    for (const pcache_fuzz::Row& row : input.rows) {
      for (int c = 0; c < 6; ++c) bind(insert, c + 1, pcache_fuzz::resolve(row, c));
      sqlite3_step(insert);  // a typed table refuses some rows; so would SQLite for any writer
      sqlite3_reset(insert);
    }
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return true;
}

void remove_cache() {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", ".corrupt"}) {
    fs::remove(pc::cache_file_path() + suffix, ec);
  }
}

void run_loaders() {
  pc::open_and_load();
  pc::close();
  pc::enable();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (setup(), true);
  (void)ready;
  const std::optional<pcache_fuzz::Input> input = pcache_fuzz::decode(data, size);
  if (!input) return 0;
  const fs::path seed = pc::seed_path();
  std::error_code ec;
  fs::remove(seed, ec);
  remove_cache();
  if (!write(seed, *input)) return 0;
  // The rows as the bundled seed, merged into a new cache, which is then loaded.
  run_loaders();
  // The same rows as the cache itself.
  remove_cache();
  fs::rename(seed, pc::cache_file_path(), ec);
  run_loaders();
  return 0;
}
