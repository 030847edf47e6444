# Fuzz target of the map objects' scene-record fields and record lookup: the object name and its
# record, the hit height, the hide parameters and the bumpy wall's building number. Seeds: build/tools/fixtures/map/kvr_mkmapobjseeds tests/fuzz/corpus/map_obj_record.
set(zsrc ${CMAKE_SOURCE_DIR}/libs/Zorvane/src)
kvr_add_fuzz_target(map_obj_record SOURCES map_obj_record.cpp UNITS ${CMAKE_SOURCE_DIR}/src/MapObj/MapObjData.cpp
  ${CMAKE_SOURCE_DIR}/src/MapObj/MapObjTable.cpp
  ${CMAKE_SOURCE_DIR}/src/Map/events/MapEventData.cpp ${zsrc}/Zstream/ZSPStream.cpp
  TREE_STUBS zcore_fuzz_tree_stubs.cpp)
set_tests_properties(map_obj_record PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
