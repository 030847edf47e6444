# Fuzz target of the tightropes' wire volumes and the wire manager's scene data, compiled from the
# wire's units with the drawing calls stubbed. Seeds: build/tools/fixtures/map/kvr_mkwireseeds
# tests/fuzz/corpus/map_wire.
set(zsrc ${CMAKE_SOURCE_DIR}/libs/Zorvane/src)
kvr_add_fuzz_target(map_wire SOURCES map_wire.cpp UNITS map_wire_stubs.cpp ${app_fuzz_factory}
  ${CMAKE_SOURCE_DIR}/src/Map/objects/MapWire.cpp ${CMAKE_SOURCE_DIR}/src/Map/CollisionBody.cpp
  ${CMAKE_SOURCE_DIR}/src/Map/MapCollision.cpp)
# The grip's actors and the player are compiled over the factory's stub world.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/Map/objects/MapWire.cpp map_wire_stubs.cpp
  PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
set_tests_properties(map_wire PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
