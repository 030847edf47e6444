# Fuzz target of the camera simulator's script reader: lines to commands and the bounded read of a
# script stream; no simulation runs. Seeds: the checked-in scripts of tests/src/Camera/golden
# (copied into tests/fuzz/corpus/camera_camsim_script by tools/camsim/make_fuzz_seeds.sh).
kvr_add_fuzz_target(camera_camsim_script SOURCES camera_camsim_script.cpp UNITS ${CMAKE_SOURCE_DIR}/tools/camsim/camsim_script.cpp)
set_tests_properties(camera_camsim_script PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
