# Fuzz target of the Japanese balloon typewriter (sjis_typewriter), compiled from its unit alone.
# Seeds: tests/fuzz/corpus/sjis_typewriter (coloured and plain two-byte characters, short and long
# control sequences, texts ending inside a character).
kvr_add_fuzz_target(sjis_typewriter SOURCES sjis_typewriter.cpp UNITS ${CMAKE_SOURCE_DIR}/src/Screen/HudSjis.cpp)
set_tests_properties(sjis_typewriter PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
