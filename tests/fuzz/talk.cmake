# Fuzz targets of the talk window: its page parser over message texts in both forms (talk_page),
# and a layout as the talk window and its board bind it (talk_layouts), compiled from the window's
# units and the 2D library's (z2d.cmake); the stage side answers from talk_page_stubs.cpp.
# Seeds: tests/fuzz/corpus/talk_page (texts with every control code), tests/fuzz/corpus/talk_layouts
# (the synthetic disc's window and board layouts: kvr_mktalkseeds tests/fuzz/corpus/talk_layouts).
# The 2D library's unit list comes from z2d.cmake, read after this file: the target is made once
# every part has been read.
function(kvr_add_talk_fuzz_targets)
  set(ssrc ${CMAKE_SOURCE_DIR}/src/Screen)
  kvr_add_fuzz_target(talk_page SOURCES talk_page.cpp
    UNITS ${ssrc}/Talk2D.cpp ${ssrc}/Talk2DText.cpp ${ssrc}/PaneAnim.cpp ${ssrc}/BmgTable.cpp ${ssrc}/BmgMessage.cpp ${ssrc}/ScreenText.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/talk_page_stubs.cpp ${kvr_z2d_fuzz_sources}
    LIBS kvr_platform fmt::fmt)
  set_tests_properties(talk_page PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  kvr_add_fuzz_target(talk_layouts SOURCES talk_layouts.cpp
    UNITS ${ssrc}/Talk2D.cpp ${ssrc}/Talk2DText.cpp ${ssrc}/PaneAnim.cpp ${ssrc}/BmgTable.cpp ${ssrc}/BmgMessage.cpp ${ssrc}/ScreenText.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/talk_page_stubs.cpp ${kvr_z2d_fuzz_sources}
    LIBS kvr_platform fmt::fmt)
  set_tests_properties(talk_layouts PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endfunction()
cmake_language(DEFER CALL kvr_add_talk_fuzz_targets)
