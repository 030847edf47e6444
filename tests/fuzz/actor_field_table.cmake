# Fuzz target of the name-keyed field tables. Seeds: kvr_mkactor_seeds tests/fuzz/corpus
# (tools/fixtures/actor).
kvr_add_fuzzer(actor_field_table SOURCES actor_field_table.cpp ${CMAKE_SOURCE_DIR}/src/Strategic/FieldTable.cpp)
target_include_directories(actor_field_table PRIVATE ${CMAKE_SOURCE_DIR}/src)
set_tests_properties(actor_field_table PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
