# Fuzz target of the windowed Yaz0 decoder, checked against the whole-buffer decoder.
kvr_add_fuzz_target(zcore_yaz0_stream SOURCES zcore_yaz0_stream.cpp UNITS
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zcore/ZCODecompStream.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zcore/ZCODecompService.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zcore/ZCOErrorText.cpp)
set_tests_properties(zcore_yaz0_stream PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
