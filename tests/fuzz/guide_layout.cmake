# Fuzz target of the guide screen over its layout and messages (guide_layout), compiled from the
# guide's unit, the pane animators, the text buffers, the message lookup and the 2D library's
# (z2d.cmake); the stage side answers from screen_layouts_stubs.cpp, the flag store, fader, sounds
# and window shots from guide_layout_stubs.cpp.
# Seeds: kvr_mkguideseeds tests/fuzz/corpus/guide_layout (the synthetic disc's layout and messages).
# Made at the end of the folder: the 2D library's unit list comes from z2d.cmake, included later.
function(kvr_add_guide_layout_fuzz_target)
  set(ssrc ${CMAKE_SOURCE_DIR}/src/Screen)
  set(zsrc ${CMAKE_SOURCE_DIR}/libs/Zorvane/src)
  kvr_add_fuzz_target(guide_layout SOURCES guide_layout.cpp guide_layout_stubs.cpp
    UNITS ${ssrc}/Guide.cpp ${ssrc}/PaneAnim.cpp ${ssrc}/ScreenText.cpp ${ssrc}/BmgMessage.cpp
          ${CMAKE_SOURCE_DIR}/src/System/AreaHelpers.cpp
          ${zsrc}/Zscene/ZSGViewObj.cpp ${zsrc}/Zscene/ZSGPort.cpp ${zsrc}/Zscene/ZSGCamera.cpp
          ${zsrc}/Zscene/ZSGDrawBuf.cpp ${zsrc}/Zscene/ZSGRenderMode.cpp ${zsrc}/Zutil/ZTLControllerPad.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/screen_layouts_stubs.cpp ${kvr_z2d_fuzz_sources}
    LIBS kvr_platform fmt::fmt)
  set_tests_properties(guide_layout PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endfunction()
cmake_language(DEFER CALL kvr_add_guide_layout_fuzz_target)
