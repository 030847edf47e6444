# Fuzz target of the animation loader: whole animation files through the in-place swap and the
# loader, then sampled, bound and applied to synthetic models (tests/fuzz/z3d_common/sources.cmake).
# Seeds: tools/fixtures/model (make_fuzz_seeds.sh).
include(${CMAKE_CURRENT_LIST_DIR}/z3d_common/sources.cmake)
kvr_add_fuzz_target(z3d_anim UNITS ${kvr_z3d_fuzz_units} ${kvr_z3d_fuzz_fixture_units} z3d_anim.cpp
  LIBS fmt::fmt)
set_tests_properties(z3d_anim PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
