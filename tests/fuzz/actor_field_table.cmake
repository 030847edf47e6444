# Fuzz target of the name-keyed field tables. Seeds: kvr_mkactor_seeds tests/fuzz/corpus
# (tools/fixtures/actor).
kvr_add_fuzz_target(actor_field_table SOURCES actor_field_table.cpp UNITS ${CMAKE_SOURCE_DIR}/src/Strategic/FieldTable.cpp)
set_tests_properties(actor_field_table PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
