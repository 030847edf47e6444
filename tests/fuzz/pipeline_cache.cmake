# Fuzz target of the pipeline cache's two row loaders (the seed merge and the cache load) with the
# record checks, the usage summary and the shader generator behind them. The fuzz tree builds no
# layer library, so the units are compiled here. Seeds: kvr_mkpcache (tools/fixtures/pipeline_cache).
find_package(SDL3 3.2 REQUIRED CONFIG)
find_package(fmt REQUIRED)
find_package(SQLite3 REQUIRED)
set(n ${CMAKE_SOURCE_DIR}/nimbus)
kvr_add_fuzz_target(pipeline_cache_rows SOURCES pipeline_cache_rows.cpp UNITS
  ${n}/gfx/pipeline_cache_db.cpp ${n}/gfx/pipeline_cache_seed_vfs.cpp ${n}/sqlite_util.cpp
  ${n}/gx/pipeline_config_check.cpp ${n}/gx/shader_gen.cpp ${n}/gx/shader_info.cpp ${n}/gx/shader_library.cpp
  ${n}/gx/decode.cpp ${n}/gx/encode.cpp ${n}/gx/processor_calls.cpp ${n}/gx/state.cpp ${n}/gx/stream.cpp
  ${n}/gx/viewport.cpp ${n}/gx/enum_names.cpp
  ${n}/config.cpp ${n}/io.cpp ${n}/log.cpp ${n}/thread_options.cpp
  LIBS kvr_platform SDL3::SDL3 fmt::fmt SQLite::SQLite3 PkgConfig::XXHASH)
set_tests_properties(pipeline_cache_rows PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
