# Fuzz target of the scenario select's menu over its layout (select_layout), compiled from the
# menu's unit, the pane animators and the 2D library's (z2d.cmake); the stage side answers from
# screen_layouts_stubs.cpp, the flag store, sounds and carousel from select_layout_stubs.cpp.
# Seeds: kvr_mkselectseeds tests/fuzz/corpus/select_layout (the synthetic disc's layout).
# Made at the end of the folder: the 2D library's unit list comes from z2d.cmake, included later.
function(kvr_add_select_layout_fuzz_target)
  set(ssrc ${CMAKE_SOURCE_DIR}/src/Screen)
  set(zsrc ${CMAKE_SOURCE_DIR}/libs/Zorvane/src)
  kvr_add_fuzz_target(select_layout SOURCES select_layout.cpp select_layout_stubs.cpp
    UNITS ${ssrc}/SelectMenu.cpp ${ssrc}/PaneAnim.cpp ${ssrc}/ScreenText.cpp ${CMAKE_SOURCE_DIR}/src/System/AreaHelpers.cpp
          ${zsrc}/Zscene/ZSGViewObj.cpp ${zsrc}/Zscene/ZSGPort.cpp ${zsrc}/Zscene/ZSGCamera.cpp
          ${zsrc}/Zscene/ZSGDrawBuf.cpp ${zsrc}/Zscene/ZSGRenderMode.cpp ${zsrc}/Zutil/ZTLControllerPad.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/screen_layouts_stubs.cpp ${kvr_z2d_fuzz_sources}
    LIBS kvr_platform fmt::fmt)
  set_tests_properties(select_layout PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endfunction()
cmake_language(DEFER CALL kvr_add_select_layout_fuzz_target)
