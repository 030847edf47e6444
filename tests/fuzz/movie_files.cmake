# Fuzz targets of the movies' side files: the rumble tables (movie_rumble_table: the field table's
# whole-image check and conversion, then every row read as the movie rumble reads it) and the
# subtitle files (movie_subtitles: the message table's load, then every line's text converted for
# the text boxes). Seeds: kvr_mkmovieseeds tests/fuzz/corpus (tools/fixtures/movie).
set(kvr_movie_fuzz_units ${CMAKE_SOURCE_DIR}/src/Strategic/FieldTable.cpp ${CMAKE_SOURCE_DIR}/src/Screen/MovieSubtitleData.cpp
    ${CMAKE_SOURCE_DIR}/src/Screen/BmgTable.cpp ${CMAKE_SOURCE_DIR}/src/Screen/BmgMessage.cpp movie_fuzz_stubs.cpp)
kvr_add_fuzz_target(movie_rumble_table SOURCES movie_rumble_table.cpp UNITS ${kvr_movie_fuzz_units}
  TREE_STUBS os_fuzz_tree_stubs.cpp)
set_tests_properties(movie_rumble_table PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
kvr_add_fuzz_target(movie_subtitles SOURCES movie_subtitles.cpp UNITS ${kvr_movie_fuzz_units}
  TREE_STUBS os_fuzz_tree_stubs.cpp)
set_tests_properties(movie_subtitles PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
