# Fuzz target of the rock and sand planes' height-map reader, the game's own unit alone. Seeds:
# build/tools/fixtures/map/kvr_mkheightmapseeds tests/fuzz/corpus/height_map_bmp.
kvr_add_fuzz_target(height_map_bmp SOURCES height_map_bmp_fuzz.cpp UNITS ${CMAKE_SOURCE_DIR}/src/MapObj/HeightMapBmp.cpp)
set_tests_properties(height_map_bmp PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
