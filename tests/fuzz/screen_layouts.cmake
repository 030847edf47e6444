# Fuzz targets of the pause menu over its layout (pause_layout), of the console strings over the
# big texts' and the intro's layouts (console_layouts) and of the save screen over its layout
# (save_layout), compiled from the screens' units, the pane animators, the pad and the 2D library's
# (z2d.cmake); the stage side and the effects answer from screen_layouts_stubs.cpp, the save screen
# of the first two from screen_save_stubs.cpp, the card agent and flags of the last from
# save_layout_stubs.cpp.
# Seeds: kvr_mktalkseeds tests/fuzz/corpus/pause_layout pause,
# kvr_mktalkseeds tests/fuzz/corpus/console_layouts console, and
# kvr_mktalkseeds tests/fuzz/corpus/save_layout save,
# kvr_mktalkseeds tests/fuzz/corpus/card_load_layout load and
# kvr_mktalkseeds tests/fuzz/corpus/option_layout option (the synthetic disc's layouts).
# Made at the end of the folder: the 2D library's unit list comes from z2d.cmake, included later.
function(kvr_add_screen_layout_fuzz_targets)
  set(ssrc ${CMAKE_SOURCE_DIR}/src/Screen)
  set(zsrc ${CMAKE_SOURCE_DIR}/libs/Zorvane/src)
  set(common ${ssrc}/PaneAnim.cpp ${ssrc}/ScreenText.cpp ${CMAKE_SOURCE_DIR}/src/System/AreaHelpers.cpp
      ${zsrc}/Zscene/ZSGViewObj.cpp ${zsrc}/Zscene/ZSGPort.cpp ${zsrc}/Zscene/ZSGCamera.cpp ${zsrc}/Zscene/ZSGDrawBuf.cpp
      ${zsrc}/Zscene/ZSGRenderMode.cpp ${CMAKE_CURRENT_SOURCE_DIR}/screen_layouts_stubs.cpp ${kvr_z2d_fuzz_sources})
  kvr_add_fuzz_target(pause_layout SOURCES pause_layout.cpp
    UNITS ${ssrc}/PauseMenu.cpp ${zsrc}/Zutil/ZTLControllerPad.cpp ${CMAKE_CURRENT_SOURCE_DIR}/screen_save_stubs.cpp ${common}
    LIBS kvr_platform fmt::fmt)
  set_tests_properties(pause_layout PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  kvr_add_fuzz_target(console_layouts SOURCES console_layouts.cpp
    UNITS ${ssrc}/ConsoleStr.cpp ${CMAKE_CURRENT_SOURCE_DIR}/screen_save_stubs.cpp ${common}
    LIBS kvr_platform fmt::fmt)
  set_tests_properties(console_layouts PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  # The in-stage director is named where the screen finds its pad and has no class identity here:
  # the vtable check is left out in that file.
  set_source_files_properties(${ssrc}/CardSave.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
  kvr_add_fuzz_target(save_layout SOURCES save_layout.cpp
    UNITS ${ssrc}/CardSave.cpp ${ssrc}/CardSaveFlow.cpp ${ssrc}/CardSaveText.cpp ${ssrc}/ScreenGlyphs.cpp
          ${ssrc}/BmgMessage.cpp ${ssrc}/PauseMenu.cpp
          ${zsrc}/Zutil/ZTLControllerPad.cpp ${CMAKE_CURRENT_SOURCE_DIR}/save_layout_stubs.cpp ${common}
    LIBS kvr_platform fmt::fmt)
  set_tests_properties(save_layout PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  # The title screen's file select and its option menu, the stage answering from card_load_stubs.cpp.
  set(title ${ssrc}/CardLoad.cpp ${ssrc}/CardLoadStates.cpp ${ssrc}/CardLoadText.cpp ${ssrc}/OptionMenu.cpp
      ${ssrc}/OptionMenuText.cpp ${ssrc}/ScreenGlyphs.cpp ${ssrc}/BmgMessage.cpp ${zsrc}/Zutil/ZTLControllerPad.cpp
      ${zsrc}/Z3D/Z3DAnimation.cpp ${zsrc}/Zutil/ZTLNameTable.cpp ${zsrc}/Zmath/ZMath.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/card_load_stubs.cpp ${CMAKE_CURRENT_SOURCE_DIR}/save_layout_stubs.cpp ${common})
  # The option menu's stage world names the sound object and the director, which have no class
  # identity here: the vtable check is left out in that file.
  set_source_files_properties(${ssrc}/OptionMenu.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
  foreach(t card_load_layout option_layout)
    kvr_add_fuzz_target(${t} SOURCES ${t}.cpp UNITS ${title} LIBS kvr_platform fmt::fmt)
    set_tests_properties(${t} PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  endforeach()
endfunction()
cmake_language(DEFER CALL kvr_add_screen_layout_fuzz_targets)
