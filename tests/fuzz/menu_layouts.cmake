# Fuzz targets of the screens that run a menu over a layout: the scenario select's menu
# (select_layout) and the guide screen over its layout and messages (guide_layout). Each is compiled
# from its screen's units, the pane animators, the text buffers and the 2D library's (z2d.cmake,
# read after this file: the targets are made once every part has been read); the stage side answers
# from screen_layouts_stubs.cpp, the flag store, sounds and GX state from layout_fuzz_stubs.cpp, and
# what only one screen takes from its own <name>_stubs.cpp.
# Seeds: kvr_mkselectseeds tests/fuzz/corpus/select_layout, kvr_mkguideseeds tests/fuzz/corpus/guide_layout
# (the synthetic disc's layouts and messages).
function(kvr_add_layout_fuzz_target name)
  cmake_parse_arguments(L "" "" "UNITS" ${ARGN})
  set(zsrc ${CMAKE_SOURCE_DIR}/libs/Zorvane/src)
  kvr_add_fuzz_target(${name} SOURCES ${name}.cpp ${name}_stubs.cpp layout_fuzz_stubs.cpp
    UNITS ${L_UNITS} ${CMAKE_SOURCE_DIR}/src/Screen/PaneAnim.cpp ${CMAKE_SOURCE_DIR}/src/Screen/ScreenText.cpp
          ${CMAKE_SOURCE_DIR}/src/System/AreaHelpers.cpp
          ${zsrc}/Zscene/ZSGViewObj.cpp ${zsrc}/Zscene/ZSGPort.cpp ${zsrc}/Zscene/ZSGCamera.cpp
          ${zsrc}/Zscene/ZSGDrawBuf.cpp ${zsrc}/Zscene/ZSGRenderMode.cpp ${zsrc}/Zutil/ZTLControllerPad.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/screen_layouts_stubs.cpp ${kvr_z2d_fuzz_sources}
    LIBS kvr_platform fmt::fmt)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endfunction()

function(kvr_add_layout_fuzz_targets)
  set(ssrc ${CMAKE_SOURCE_DIR}/src/Screen)
  kvr_add_layout_fuzz_target(select_layout UNITS ${ssrc}/SelectMenu.cpp)
  kvr_add_layout_fuzz_target(guide_layout UNITS ${ssrc}/Guide.cpp ${ssrc}/BmgMessage.cpp)
endfunction()
cmake_language(DEFER CALL kvr_add_layout_fuzz_targets)
