# Fuzz target of the actor models' animation resources and wrapper: a model folder of animation
# files from the input, listed, loaded and played on a fixed model (tests/fuzz/z3d_common for the
# model library). Seeds: tools/fixtures/model/make_actor_fuzz_seeds.sh.
include(${CMAKE_CURRENT_LIST_DIR}/z3d_common/sources.cmake)
kvr_add_fuzz_target(actor_anm_model UNITS ${kvr_z3d_fuzz_units} ${kvr_z3d_fuzz_fixture_units}
  actor_anm_model.cpp actor_fuzz_stubs.cpp
  ${CMAKE_SOURCE_DIR}/src/Strategic/AnmModel.cpp ${CMAKE_SOURCE_DIR}/src/Strategic/AnmModelData.cpp
  ${CMAKE_SOURCE_DIR}/src/Strategic/BlendMtxCalc.cpp
  LIBS fmt::fmt)
set_tests_properties(actor_anm_model PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
# The shadow-cube lookup names a scene object, and the shared model data the stage's conductor, whose
# class identities the target does not link.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/Strategic/AnmModel.cpp
  ${CMAKE_SOURCE_DIR}/src/Strategic/AnmModelData.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
