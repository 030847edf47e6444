# Fuzz target of the 'RARC' archive tables (open, swap, lookups, resource swaps), compiled from the
# kernel's units directly: the fuzz tree builds no engine library.
kvr_add_fuzz_target(zcore_archive SOURCES zcore_archive.cpp UNITS
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zcore/ZCOArchivePri.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zcore/ZCOErrorText.cpp)
# Undefined behaviour fails the run instead of scrolling past in its log.
set_tests_properties(zcore_archive PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
