# Fuzz target of the material factory over MAT3 and MAT2 blocks (tests/fuzz/z3d_common/sources.cmake).
# Seeds: tools/fixtures/model (make_fuzz_seeds.sh).
include(${CMAKE_CURRENT_LIST_DIR}/z3d_common/sources.cmake)
kvr_add_fuzz_target(z3d_material UNITS ${kvr_z3d_fuzz_units} z3d_material.cpp LIBS fmt::fmt)
set_tests_properties(z3d_material PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
