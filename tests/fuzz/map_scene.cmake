# Fuzz target of the map root's scene data (draw groups, grid record, warp points), compiled from its
# readers and the grid. Seeds: build/tools/fixtures/map/kvr_mkmapsceneseeds tests/fuzz/corpus/map_scene.
kvr_add_fuzz_target(map_scene SOURCES map_scene.cpp UNITS map_fuzz_stubs.cpp ${CMAKE_SOURCE_DIR}/src/Map/MapSceneData.cpp
  ${CMAKE_SOURCE_DIR}/src/Map/MapCollision.cpp ${CMAKE_SOURCE_DIR}/src/Map/CollisionBody.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zstream/ZSPStream.cpp
  ${CMAKE_SOURCE_DIR}/port/console/mtx/mtx.cpp ${CMAKE_SOURCE_DIR}/port/console/mtx/mtx_projection.cpp
  ${CMAKE_SOURCE_DIR}/port/console/mtx/vec.cpp ${CMAKE_SOURCE_DIR}/port/console/mtx/rsqrt_estimate.cpp
  TREE_STUBS os_fuzz_tree_stubs.cpp)
set_tests_properties(map_scene PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
