# Fuzz targets of the audio interface's readers: the init data, build file and info tables; stream
# file headers and blocks; sound-animation files with their player. Each is compiled from the units
# it reads with (the animation player's few calls into the interface are stood in for).
kvr_add_fuzzer(zsound_aaf SOURCES zsound_aaf.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIInitData.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIArchiveHeader.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIFileSwap.cpp)
kvr_add_fuzzer(zsound_stream SOURCES zsound_stream.cpp ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIStreamFile.cpp)
kvr_add_fuzzer(zsound_bas SOURCES zsound_bas.cpp ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIAnimSound.cpp)
foreach(target zsound_aaf zsound_stream zsound_bas)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/libs/Zorvane/src)
  set_tests_properties(${target} PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endforeach()
# The player's base start calls the manager, which the target stands in for without its type
# information.
target_compile_options(zsound_bas PRIVATE -fno-sanitize=vptr)
