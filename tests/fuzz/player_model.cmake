# Fuzz target of the player's body: the model set-up and a frame of animation rows over the files of
# a hero archive from the input (tests/fuzz/z3d_common for the model library). Seeds:
# build/tools/fixtures/game_disc/kvr_mkheroseeds tests/fuzz/corpus/player_model.
include(${CMAKE_CURRENT_LIST_DIR}/z3d_common/sources.cmake)
set(psrc ${CMAKE_SOURCE_DIR}/src)
kvr_add_fuzz_target(player_model UNITS ${kvr_z3d_fuzz_units}
  player_model.cpp actor_fuzz_stubs.cpp player_model_look_stubs.cpp
  ${psrc}/Player/RuvioModel.cpp ${psrc}/Player/RuvioAnimBlend.cpp ${psrc}/Player/RuvioAnimTable.cpp
  ${psrc}/Player/RuvioHeadGear.cpp ${psrc}/Strategic/AnmChannelPlayer.cpp ${psrc}/Strategic/BlendMtxCalc.cpp
  ${psrc}/Strategic/AnmModelData.cpp ${psrc}/Strategic/gxstate/VertexJiggle.cpp
  LIBS fmt::fmt)
set_tests_properties(player_model PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
# The sound player and the player object are named, not linked: no class identity for them here.
set_source_files_properties(${psrc}/Player/RuvioModel.cpp ${psrc}/Player/RuvioHeadGear.cpp player_model.cpp
  PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
