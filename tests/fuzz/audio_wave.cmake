# Fuzz target of the DSP mixer's wave reading, compiled from the mixer's units and the engine's DSP
# tables and voice setters.
kvr_add_fuzz_target(audio_wave SOURCES audio_wave.cpp UNITS
  ${CMAKE_SOURCE_DIR}/port/audio/dsp_mixer_voices.cpp
  ${CMAKE_SOURCE_DIR}/port/audio/dsp_mixer_output.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIDspTables.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zsound/ZSIDspVoiceBlock.cpp)
set_tests_properties(audio_wave PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
