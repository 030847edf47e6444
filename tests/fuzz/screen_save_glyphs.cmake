# Fuzz target of the save screen's question text: the glyph expansion alone, from its unit.
# Seeds: tests/fuzz/corpus/screen_save_glyphs (hand-made: glyphs, a control code, a cut code).
kvr_add_fuzz_target(screen_save_glyphs SOURCES screen_save_glyphs.cpp UNITS ${CMAKE_SOURCE_DIR}/src/Screen/CardSaveText.cpp
  ${CMAKE_SOURCE_DIR}/src/Screen/ScreenGlyphs.cpp)
set_tests_properties(screen_save_glyphs PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
