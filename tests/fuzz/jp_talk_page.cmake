# Fuzz target of the Japanese talk window's page parser and row layout (jp_talk_page), compiled from
# the window's units and the 2D library's (z2d.cmake, read after this file: the target is made once
# every part has been read); the stage side answers from talk_page_stubs.cpp.
# Seeds: tests/fuzz/corpus/jp_talk_page (two-byte rows, control codes, texts ending inside a character).
function(kvr_add_jp_talk_fuzz_target)
  set(ssrc ${CMAKE_SOURCE_DIR}/src/Screen)
  kvr_add_fuzz_target(jp_talk_page SOURCES jp_talk_page.cpp
    UNITS ${ssrc}/Talk2D.cpp ${ssrc}/Talk2DText.cpp ${ssrc}/PaneAnim.cpp ${ssrc}/BmgTable.cpp ${ssrc}/BmgMessage.cpp ${ssrc}/ScreenText.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/talk_page_stubs.cpp ${kvr_z2d_fuzz_sources}
    LIBS kvr_platform fmt::fmt)
  set_tests_properties(jp_talk_page PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endfunction()
cmake_language(DEFER CALL kvr_add_jp_talk_fuzz_target)
