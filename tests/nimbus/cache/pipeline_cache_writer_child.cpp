// A run of the pipeline cache in a process of its own, so that a test can kill it part-way:
//   pipeline_cache_writer_child CACHE_FOLDER ROUND ROWS
// Starts the cache (loading what earlier rounds stored), records ROWS configurations of its own
// round with persisting, and shuts the cache down. Exit status: 0 done, 2 the cache did not open.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "nimbus/config.h"
#include "nimbus/gfx/pipeline_cache.h"
#include "nimbus/gfx/pipeline_cache_db.h"
#include "nimbus/gx/pipeline_config_check.h"
#include "tests/nimbus/gx/shader_keys.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: pipeline_cache_writer_child CACHE_FOLDER ROUND ROWS\n", stderr);
    return 64;
  }
  nimbus::InitConfig config{};
  config.cachePath = argv[1];
  config.configPath = argv[1];
  config.basePath = argv[1];
  config.logLevel = 3;
  nimbus::set_config(config);
  namespace pc = nimbus::gfx::pipeline_cache;
  pc::set_record_check(nimbus::gfx::ShaderType::Gx, nimbus::gx::check_pipeline_config_record);
  const auto round = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const auto rows = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));

  pc::initialize(false);
  if (pc::disabled()) return 2;
  std::mt19937 rng(round);
  for (uint32_t i = 0; i < rows; ++i) {
    nimbus::gx::PipelineConfig c;
    c.shader = gxtest::random_shader_key(rng);
    c.colorWrite = 1;
    pc::record_config(nimbus::gfx::ShaderType::Gx, &c, sizeof(c), round * 100000 + i, true);
  }
  pc::shutdown();
  return 0;
}
