# Fuzz target of the HUD over its layout and balloon file (hud_layout): the HUD's console, the
# message table, the pane animators and the flag store over the 2D library's units, the game's ties
# answered by hud_fuzz_stubs.cpp. Seeds: tests/fuzz/corpus/hud_layout (kvr_mklayout hud SEEDS_DIR).
# Made at the end of the folder: the 2D library's unit list comes from z2d.cmake, included later.
function(kvr_hud_fuzz_target)
  set(gsrc ${CMAKE_SOURCE_DIR}/src)
  set(zsrc ${CMAKE_SOURCE_DIR}/libs/Zorvane/src)
  kvr_add_fuzz_target(hud_layout SOURCES hud_layout.cpp
    UNITS hud_fuzz_stubs.cpp ${gsrc}/Screen/KXConsole.cpp ${gsrc}/Screen/HudSjis.cpp ${gsrc}/Screen/BmgTable.cpp ${gsrc}/Screen/PaneAnim.cpp
          ${gsrc}/Screen/BmgMessage.cpp ${gsrc}/System/FlagStore.cpp ${gsrc}/System/AreaHelpers.cpp
          ${zsrc}/Zscene/ZSGViewObj.cpp ${zsrc}/Zscene/ZSGPort.cpp ${zsrc}/Zscene/ZSGCamera.cpp ${zsrc}/Zscene/ZSGDrawBuf.cpp
          ${zsrc}/Zscene/ZSGRenderMode.cpp ${kvr_z2d_fuzz_sources}
    LIBS kvr_platform fmt::fmt)
  set_tests_properties(hud_layout PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endfunction()
cmake_language(DEFER CALL kvr_hud_fuzz_target)
