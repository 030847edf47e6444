# Fuzz target of the stage's rails (the rail file's checks and swap, every next-node choice, the
# curves and the tracer). Seeds: kvr_mkrailseeds (tools/fixtures/game_disc). The map is a stub
# with no class identity, so the vtable check is left out.
kvr_add_fuzz_target(rail_file SOURCES rail_file_fuzz.cpp UNITS ${CMAKE_SOURCE_DIR}/src/Enemy/RailGraph.cpp
  ${CMAKE_SOURCE_DIR}/src/Enemy/CubicSpline.cpp OPTIONS -fno-sanitize=vptr)
set_tests_properties(rail_file PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
