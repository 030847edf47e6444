# Fuzz targets of the audio interface's readers: the init data, build file and info tables, and the
# interface's start-up on them with the DSP mixer over the echo buses it sets up; stream file
# headers and blocks; sound-animation files with their player. Each is compiled from the units it
# reads with (the animation player's few calls into the interface are stood in for; the init data
# target uses the kernel's units of zsound_banks.cmake).
set(kvr_zsound_interface_units
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIAudioManager.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIAudioParams.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIArchiveHeader.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIInitData.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSISeManager.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSISeqManager.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSISoundHandle.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIStreamFile.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIStreamManager.cpp
  ${CMAKE_SOURCE_DIR}/port/audio/dsp_mixer_output.cpp
  ${CMAKE_SOURCE_DIR}/port/console/mtx/mtx.cpp
  ${CMAKE_SOURCE_DIR}/port/console/mtx/rsqrt_estimate.cpp
  ${CMAKE_SOURCE_DIR}/port/console/mtx/vec.cpp
  ${CMAKE_SOURCE_DIR}/port/audio/dsp_mixer_voices.cpp)
# The player's base start calls the manager, which the target stands in for without its type
# information; the init data target stands in for the engine heaps the same way.
kvr_add_fuzz_target(zsound_aaf SOURCES zsound_aaf.cpp UNITS ${kvr_zsound_fuzz_units} ${kvr_zsound_interface_units}
  OPTIONS -fno-sanitize=vptr)
kvr_add_fuzz_target(zsound_stream SOURCES zsound_stream.cpp UNITS ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIStreamFile.cpp)
kvr_add_fuzz_target(zsound_bas SOURCES zsound_bas.cpp UNITS ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIAnimSound.cpp
  OPTIONS -fno-sanitize=vptr)
foreach(target zsound_aaf zsound_stream zsound_bas)
  set_tests_properties(${target} PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endforeach()
