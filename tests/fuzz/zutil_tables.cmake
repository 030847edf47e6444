# Fuzz target of name tables and map-file text, compiled from their units.
# Seeds: tools/fixtures/scene (kvr_mkscene tests/fuzz/corpus/zscene_stream tests/fuzz/corpus/zutil_tables).
set(zsrc ${CMAKE_SOURCE_DIR}/libs/Zorvane/src)
kvr_add_fuzz_target(zutil_tables SOURCES zutil_tables.cpp UNITS
  ${zsrc}/Zutil/ZTLNameTable.cpp ${zsrc}/Zutil/ZTLMapFile.cpp TREE_STUBS zutil_font_stubs.cpp)
set_tests_properties(zutil_tables PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
