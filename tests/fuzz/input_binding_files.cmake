# Fuzz targets of the three binding-file readers (keyboard_bindings.dat, controller mapping files,
# controller_ports.dat), compiled from their units directly: the fuzz tree has no SDL. Seeds come
# from tools/fixtures/input/make_fuzz_seeds.sh.
foreach(kind keyboard_bindings controller_mapping port_preferences)
  kvr_add_fuzzer(input_${kind} SOURCES input_binding_files.cpp
    ${CMAKE_SOURCE_DIR}/nimbus/input/binding_files.cpp
    ${CMAKE_SOURCE_DIR}/nimbus/input/pad_tables.cpp)
  string(TOUPPER ${kind} upper)
  target_compile_definitions(input_${kind} PRIVATE KVR_FUZZ_${upper}=1)
  set_tests_properties(input_${kind} PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endforeach()
