# Fuzz target of the mirror manager's and the static map objects' scene blocks, compiled from their
# units over the game factory's stubs. Seeds: build/tools/fixtures/map/kvr_mkmirrorseeds
# tests/fuzz/corpus/map_mirror_objects.
kvr_add_fuzz_target(map_mirror_objects SOURCES map_mirror_objects.cpp UNITS map_mirror_objects_stubs.cpp ${app_fuzz_factory}
  ${CMAKE_SOURCE_DIR}/src/Map/objects/Mirror.cpp ${CMAKE_SOURCE_DIR}/src/Map/objects/MapStaticObj.cpp)
# Classes the stubs stand for have no class identity here.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/Map/objects/Mirror.cpp ${CMAKE_SOURCE_DIR}/src/Map/objects/MapStaticObj.cpp
  map_mirror_objects_stubs.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
set_tests_properties(map_mirror_objects PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
