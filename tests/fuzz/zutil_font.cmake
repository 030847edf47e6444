# Fuzz target of 'FONT' resources, compiled from the font data unit and the archive layer's font
# conversion. Seeds: tools/fixtures/font (kvr_mkfont tests/fuzz/corpus/zutil_font).
set(zsrc ${CMAKE_SOURCE_DIR}/libs/Zorvane/src)
kvr_add_fuzzer(zutil_font SOURCES zutil_font.cpp
  ${zsrc}/Zutil/ZTLFontData.cpp ${zsrc}/Zcore/ZCOArchivePri.cpp ${zsrc}/Zcore/ZCOErrorText.cpp)
target_sources(zutil_font PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/zutil_font_stubs.cpp)
target_include_directories(zutil_font PRIVATE ${zsrc})
set_tests_properties(zutil_font PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
