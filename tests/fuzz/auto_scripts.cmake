# Fuzz target of the automation scripts (pad and stick scripts, route files, navigation graphs,
# movement spans, story presets), compiled from their units with empty answers from the layers
# below. Seeds: tools/fixtures/automation/make_fuzz_seeds.sh.
kvr_add_fuzz_target(auto_scripts SOURCES auto_scripts.cpp UNITS auto_scripts_stubs.cpp
  ${CMAKE_SOURCE_DIR}/port/automation.cpp ${CMAKE_SOURCE_DIR}/port/pad_script.cpp
  ${CMAKE_SOURCE_DIR}/port/route.cpp ${CMAKE_SOURCE_DIR}/port/boss_bots.cpp
  ${CMAKE_SOURCE_DIR}/port/move_test.cpp)
set_tests_properties(auto_scripts PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
