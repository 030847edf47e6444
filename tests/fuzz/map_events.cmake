# Fuzz target of the map events' scene data. Seeds: build/tools/fixtures/map/kvr_mkmapevents
# tests/fuzz/corpus/map_events.
kvr_add_fuzz_target(map_events SOURCES map_events.cpp UNITS ${CMAKE_SOURCE_DIR}/src/Map/events/MapEventData.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zstream/ZSPStream.cpp)
set_tests_properties(map_events PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
