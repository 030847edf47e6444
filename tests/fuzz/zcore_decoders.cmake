# Fuzz targets of the Yaz0 and Yay0 decoders. The fuzz tree adds only platform and tests/fuzz,
# so the decoder units are compiled here with the tree's fuzzing flags.
set(kvr_zcore_decoder_sources
    ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zcore/ZCODecompService.cpp
    ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zcore/ZCOErrorText.cpp)
kvr_add_fuzz_target(zcore_yaz0 SOURCES zcore_yaz0.cpp UNITS ${kvr_zcore_decoder_sources})
kvr_add_fuzz_target(zcore_yay0 SOURCES zcore_yay0.cpp UNITS ${kvr_zcore_decoder_sources})
# Undefined behaviour fails the run instead of scrolling past in its log.
set_tests_properties(zcore_yaz0 zcore_yay0 PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
