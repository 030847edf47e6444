# Fuzz target of the card save file's reader: blocks, copies and summaries, and the flag store's
# reading of the chosen copies. Seeds: tools/fixtures/game_disc/make_fuzz_seeds.sh.
kvr_add_fuzz_target(app_save_file SOURCES app_save_file.cpp UNITS ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zstream/ZSPStream.cpp
  ${CMAKE_SOURCE_DIR}/src/System/CardSaveFile.cpp ${CMAKE_SOURCE_DIR}/src/System/FlagStore.cpp
  ${CMAKE_SOURCE_DIR}/src/System/AreaHelpers.cpp)
set_tests_properties(app_save_file PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
