# Fuzz target of the KVR_PORT_SE_TEST list reader, compiled from its unit directly.
kvr_add_fuzz_target(sound_test_list SOURCES sound_test_list.cpp UNITS ${CMAKE_SOURCE_DIR}/port/sound_test_list.cpp)
