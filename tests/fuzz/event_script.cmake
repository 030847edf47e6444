# Fuzz target of the event scripts' game builtins: arbitrary binaries run as event scripts over a
# small scene of live actors, with the game's factory units and no stage. Seeds: the script seeds
# (tools/fixtures/script/make_fuzz_seeds.sh).
kvr_add_fuzz_target(event_script SOURCES event_script.cpp UNITS ${app_fuzz_factory}
  ${CMAKE_SOURCE_DIR}/src/Strategic/script/SpcScript.cpp ${CMAKE_SOURCE_DIR}/src/Strategic/script/SpcInterpreter.cpp
  ${CMAKE_SOURCE_DIR}/src/Strategic/script/SpcNatives.cpp ${CMAKE_SOURCE_DIR}/src/Strategic/script/SpcGameNatives.cpp
  ${CMAKE_SOURCE_DIR}/src/Strategic/script/SpcStageNatives.cpp
  ${CMAKE_SOURCE_DIR}/src/Strategic/script/SpcPlayerNatives.cpp)
# The director, goop and sound are declared only: their classes have no identity here.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/Strategic/script/SpcStageNatives.cpp
  ${CMAKE_SOURCE_DIR}/src/Strategic/script/SpcPlayerNatives.cpp
  ${CMAKE_SOURCE_DIR}/src/Strategic/script/SpcGameNatives.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
set_tests_properties(event_script PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
