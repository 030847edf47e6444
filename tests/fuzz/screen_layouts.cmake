# Fuzz targets of the pause menu over its layout (pause_layout) and of the console strings over the
# big texts' and the intro's layouts (console_layouts), compiled from the screens' units, the pane
# animators, the pad and the 2D library's (z2d.cmake); the stage side, the save screen and the
# effects answer from screen_layouts_stubs.cpp.
# Seeds: kvr_mktalkseeds tests/fuzz/corpus/pause_layout pause, and
# kvr_mktalkseeds tests/fuzz/corpus/console_layouts console (the synthetic disc's layouts).
# Made at the end of the folder: the 2D library's unit list comes from z2d.cmake, included later.
function(kvr_add_screen_layout_fuzz_targets)
  set(ssrc ${CMAKE_SOURCE_DIR}/src/Screen)
  set(zsrc ${CMAKE_SOURCE_DIR}/libs/Zorvane/src)
  set(common ${ssrc}/PaneAnim.cpp ${ssrc}/ScreenText.cpp ${CMAKE_SOURCE_DIR}/src/System/AreaHelpers.cpp
      ${zsrc}/Zscene/ZSGViewObj.cpp ${zsrc}/Zscene/ZSGPort.cpp ${zsrc}/Zscene/ZSGCamera.cpp ${zsrc}/Zscene/ZSGDrawBuf.cpp
      ${zsrc}/Zscene/ZSGRenderMode.cpp ${CMAKE_CURRENT_SOURCE_DIR}/screen_layouts_stubs.cpp ${kvr_z2d_fuzz_sources})
  kvr_add_fuzz_target(pause_layout SOURCES pause_layout.cpp
    UNITS ${ssrc}/PauseMenu.cpp ${zsrc}/Zutil/ZTLControllerPad.cpp ${common}
    LIBS kvr_platform fmt::fmt)
  set_tests_properties(pause_layout PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  kvr_add_fuzz_target(console_layouts SOURCES console_layouts.cpp
    UNITS ${ssrc}/ConsoleStr.cpp ${common}
    LIBS kvr_platform fmt::fmt)
  set_tests_properties(console_layouts PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endfunction()
cmake_language(DEFER CALL kvr_add_screen_layout_fuzz_targets)
