# Fuzz target of the drop manager's outside data: emit records, drop-type files and remote spray
# records into the manager, with frames between, over the app fuzzers' stub world. Seeds:
# tests/fuzz/corpus/water_drops (written by build/tools/fixtures/game_disc/kvr_mkwaterseeds).
kvr_add_fuzz_target(water_drops SOURCES water_drops.cpp UNITS ${app_fuzz_factory})
set_source_files_properties(water_drops.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
set_tests_properties(water_drops PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
