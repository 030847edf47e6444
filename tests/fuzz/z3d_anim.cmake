# Fuzz target of the animation loader: whole animation files through the in-place swap and the
# loader, then sampled, bound and applied to synthetic models (tests/fuzz/z3d_common/sources.cmake).
# Seeds: tools/fixtures/model (make_fuzz_seeds.sh).
include(${CMAKE_CURRENT_LIST_DIR}/z3d_common/sources.cmake)
kvr_add_fuzzer(z3d_anim SOURCES z3d_anim.cpp LIBS z3d_fuzz_objects z3d_fuzz_fixtures)
set_tests_properties(z3d_anim PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
