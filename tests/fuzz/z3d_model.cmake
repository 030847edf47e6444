# Fuzz target of the model loader: whole model and material-table files through the in-place swap
# and the loader, then instanced, posed and drawn (tests/fuzz/z3d_common/sources.cmake).
# Seeds: tools/fixtures/model (make_fuzz_seeds.sh).
include(${CMAKE_CURRENT_LIST_DIR}/z3d_common/sources.cmake)
kvr_add_fuzzer(z3d_model SOURCES z3d_model.cpp LIBS z3d_fuzz_objects)
set_tests_properties(z3d_model PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
