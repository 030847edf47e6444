# Fuzz target of the goop table and the goop image reader. Seeds: tools/fixtures/map/make_fuzz_seeds.sh.
kvr_add_fuzz_target(map_goop SOURCES map_goop.cpp UNITS ${CMAKE_SOURCE_DIR}/src/Map/PollutionMask.cpp)
set_tests_properties(map_goop PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
