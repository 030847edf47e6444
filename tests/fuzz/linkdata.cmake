# Fuzz target of the copy's route-link reader (linkdata.bin). Seeds: tests/fuzz/corpus/linkdata,
# written by kvr_mklinkseeds (tools/fixtures/game_disc).
kvr_add_fuzz_target(linkdata SOURCES linkdata_fuzz.cpp UNITS ${CMAKE_SOURCE_DIR}/src/Enemy/RuvioCopyLinks.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zstream/ZSPStream.cpp)
set_tests_properties(linkdata PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
