# Fuzz targets of the three binding-file readers (keyboard_bindings.dat, controller mapping files,
# controller_ports.dat), compiled from their units directly: the fuzz tree has no SDL. Seeds come
# from tools/fixtures/input/make_fuzz_seeds.sh.
foreach(kind keyboard_bindings controller_mapping port_preferences)
  string(TOUPPER ${kind} upper)
  kvr_add_fuzz_target(input_${kind} SOURCES input_binding_files.cpp DEFINITIONS KVR_FUZZ_${upper}=1 UNITS
    ${CMAKE_SOURCE_DIR}/nimbus/input/binding_files.cpp
    ${CMAKE_SOURCE_DIR}/nimbus/input/pad_tables.cpp)
  set_tests_properties(input_${kind} PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endforeach()
