# Fuzz target of the tightropes' wire volumes and the wire manager's scene data, compiled from the
# wire's units with the drawing calls stubbed. Seeds: build/tools/fixtures/map/kvr_mkwireseeds
# tests/fuzz/corpus/map_wire.
set(zsrc ${CMAKE_SOURCE_DIR}/libs/Zorvane/src)
kvr_add_fuzz_target(map_wire SOURCES map_wire.cpp UNITS map_wire_stubs.cpp map_fuzz_stubs.cpp
  ${CMAKE_SOURCE_DIR}/src/Map/objects/MapWire.cpp ${CMAKE_SOURCE_DIR}/src/Map/CollisionBody.cpp
  ${CMAKE_SOURCE_DIR}/src/Map/MapCollision.cpp
  ${CMAKE_SOURCE_DIR}/src/Strategic/MathHelpers.cpp ${zsrc}/Zmath/ZMath.cpp ${app_fuzz_scene})
set_tests_properties(map_wire PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
