# Fuzz target of the GX command decoder, compiled from its units directly (the fuzz tree builds no
# graphics layer). Seeds: tools/fixtures/gx (kvr_mkgxstream tests/fuzz/corpus/gx_decoder).
find_package(fmt REQUIRED)
set(gx ${CMAKE_SOURCE_DIR}/nimbus/gx)
kvr_add_fuzz_target(gx_decoder SOURCES gx_decoder.cpp UNITS nimbus_fuzz_quiet.cpp
  ${gx}/decode.cpp ${gx}/encode.cpp ${gx}/processor_calls.cpp ${gx}/state.cpp ${gx}/stream.cpp ${gx}/viewport.cpp
  ${CMAKE_SOURCE_DIR}/nimbus/log.cpp
  TREE_STUBS nimbus_fuzz_config.cpp LIBS fmt::fmt)
