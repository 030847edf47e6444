# Fuzz target of the actor framework's walks over loaded models: triangle counts, texture header
# swaps, material packet records, show/hide (tests/fuzz/z3d_common for the model library).
# Seeds: the model seeds (tools/fixtures/model/make_fuzz_seeds.sh).
include(${CMAKE_CURRENT_LIST_DIR}/z3d_common/sources.cmake)
kvr_add_fuzz_target(actor_model_walks UNITS ${kvr_z3d_fuzz_units} actor_model_walks.cpp
  ${CMAKE_SOURCE_DIR}/src/Strategic/gxstate/ViewHelpers.cpp ${CMAKE_SOURCE_DIR}/src/Strategic/gxstate/MatPacketCallbacks.cpp
  ${CMAKE_SOURCE_DIR}/src/Strategic/gxstate/MatPacketGX.cpp
  LIBS fmt::fmt)
set_tests_properties(actor_model_walks PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
# The camera and stage director are named but never made here: their class identities are not linked.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/Strategic/gxstate/ViewHelpers.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
