# Fuzz target of the player's parameter files: bytes as any of its files, the range checks, then
# frames of control (input, status loop, collision steps) over the app fuzzers' stub world.
kvr_add_fuzz_target(player_params SOURCES player_params.cpp UNITS ${app_fuzz_factory}
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zutil/ZTLControllerPad.cpp player_pad_stubs.cpp)
set_tests_properties(player_params PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
