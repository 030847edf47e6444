# Fuzz target of the map events' scene data. Seeds: build/tools/fixtures/map/kvr_mkmapevents
# tests/fuzz/corpus/map_events.
kvr_add_fuzzer(map_events SOURCES map_events.cpp ${CMAKE_SOURCE_DIR}/src/Map/events/MapEventData.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zstream/ZSPStream.cpp)
target_include_directories(map_events PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/libs/Zorvane/src)
set_tests_properties(map_events PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
