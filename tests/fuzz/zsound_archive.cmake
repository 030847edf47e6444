# Fuzz target of the audio kernel's sequence archive headers, compiled from the kernel's unit.
kvr_add_fuzz_target(zsound_archive SOURCES zsound_archive.cpp UNITS
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIArchiveHeader.cpp)
set_tests_properties(zsound_archive PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
