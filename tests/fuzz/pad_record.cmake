# Fuzz target of the recorded-pad player (the .pad file's checks, swap and frame walk). Seeds:
# kvr_mkpadseeds (tools/fixtures/game_disc).
kvr_add_fuzz_target(pad_record SOURCES pad_record.cpp UNITS ${CMAKE_SOURCE_DIR}/src/Player/PadRecordPlayer.cpp
  TREE_STUBS os_fuzz_tree_stubs.cpp)
set_tests_properties(pad_record PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
