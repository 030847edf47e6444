# Fuzz target of 'FONT' resources, compiled from the font data unit and the archive layer's font
# conversion. Seeds: tools/fixtures/font (kvr_mkfont tests/fuzz/corpus/zutil_font).
set(zsrc ${CMAKE_SOURCE_DIR}/libs/Zorvane/src)
kvr_add_fuzz_target(zutil_font SOURCES zutil_font.cpp UNITS
  ${zsrc}/Zutil/ZTLFontData.cpp ${zsrc}/Zcore/ZCOArchivePri.cpp ${zsrc}/Zcore/ZCOErrorText.cpp
  TREE_STUBS ${CMAKE_CURRENT_SOURCE_DIR}/zutil_font_stubs.cpp)
set_tests_properties(zutil_font PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
