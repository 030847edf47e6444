# Fuzz target of the model loader: whole model and material-table files through the in-place swap
# and the loader, then instanced, posed and drawn (tests/fuzz/z3d_common/sources.cmake).
# Seeds: tools/fixtures/model (make_fuzz_seeds.sh).
include(${CMAKE_CURRENT_LIST_DIR}/z3d_common/sources.cmake)
kvr_add_fuzz_target(z3d_model UNITS ${kvr_z3d_fuzz_units} z3d_model.cpp LIBS fmt::fmt)
set_tests_properties(z3d_model PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
