# Fuzz target of the replay file reader, compiled from its unit directly. Seeds:
# tools/fixtures/replay/make_fuzz_seeds.sh.
kvr_add_fuzz_target(replay_file SOURCES replay_file.cpp UNITS ${CMAKE_SOURCE_DIR}/port/replay_file.cpp LIBS PkgConfig::ZSTD)
set_tests_properties(replay_file PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
