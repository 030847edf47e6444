# Fuzz target of the stage's box records: a scene read through the game's factory, the box sets
# finding their tables, camera boxes their stage camera records, and every query on the sets.
# Seeds: tools/fixtures/scene (kvr_mkscene ... tests/fuzz/corpus/camera_cubes).
kvr_add_fuzz_target(camera_cubes SOURCES camera_cubes.cpp UNITS ${app_fuzz_factory})
set_tests_properties(camera_cubes PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
