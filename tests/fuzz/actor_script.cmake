# Fuzz target of the script loader and interpreter: arbitrary binaries run with the core builtins and
# fake game builtins, a few frames each. Seeds: tools/fixtures/script/make_fuzz_seeds.sh.
kvr_add_fuzz_target(actor_script SOURCES actor_script.cpp UNITS ${CMAKE_SOURCE_DIR}/src/Strategic/script/SpcScript.cpp
  ${CMAKE_SOURCE_DIR}/src/Strategic/script/SpcInterpreter.cpp ${CMAKE_SOURCE_DIR}/src/Strategic/script/SpcNatives.cpp
  TREE_STUBS zcore_fuzz_tree_stubs.cpp)
set_tests_properties(actor_script PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
