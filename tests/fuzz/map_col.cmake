# Fuzz target of the collision-file reader and the grid over what it read, compiled from the map's
# units with no mounted files. Seeds: tools/fixtures/map/make_fuzz_seeds.sh.
kvr_add_fuzz_target(map_col SOURCES map_col.cpp UNITS map_fuzz_stubs.cpp ${CMAKE_SOURCE_DIR}/src/Map/MapCollision.cpp
  ${CMAKE_SOURCE_DIR}/src/Map/CollisionBody.cpp ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zstream/ZSPStream.cpp
  ${CMAKE_SOURCE_DIR}/port/console/mtx/mtx.cpp ${CMAKE_SOURCE_DIR}/port/console/mtx/mtx_projection.cpp
  ${CMAKE_SOURCE_DIR}/port/console/mtx/vec.cpp ${CMAKE_SOURCE_DIR}/port/console/mtx/rsqrt_estimate.cpp
  TREE_STUBS os_fuzz_tree_stubs.cpp)
set_tests_properties(map_col PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
