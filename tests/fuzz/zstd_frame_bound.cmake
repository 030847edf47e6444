# Fuzz target of the zstd frame bound shared by the replay reader and the blob cache. Seeds:
# tools/fixtures/replay/make_fuzz_seeds.sh.
kvr_add_fuzz_target(zstd_frame_bound SOURCES zstd_frame_bound.cpp LIBS PkgConfig::ZSTD)
set_tests_properties(zstd_frame_bound PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
