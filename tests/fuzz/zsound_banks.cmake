# Fuzz targets of the audio kernel's banks, wave systems and sequence byte code, compiled from the
# kernel's units with the console stood in for (zsound_fuzz_env.cpp).
set(kvr_zsound_fuzz_units
  ${CMAKE_CURRENT_SOURCE_DIR}/zsound_fuzz_env.cpp
  ${CMAKE_SOURCE_DIR}/tools/fixtures/audio/bank_fixtures.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIAramBlock.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIBank.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIChannel.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIChannelVoice.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIDspTables.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIDspVoice.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIDspVoiceBlock.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIFileSwap.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIKernelCallbacks.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIOscillator.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSISeqCode.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSISeqTrack.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIWaveSystem.cpp)
foreach(target zsound_ibnk zsound_wsys zsound_seq zsound_seq_run)
  set(source ${target})
  set(definitions "")
  if(target STREQUAL "zsound_seq_run")
    set(source zsound_seq)
    set(definitions ZSOUND_SEQ_RUN)
  endif()
  kvr_add_fuzz_target(${target} SOURCES ${source}.cpp DEFINITIONS ${definitions} UNITS ${kvr_zsound_fuzz_units})
  set_tests_properties(${target} PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endforeach()
