# Fuzz target of the GX texel and palette decoders, compiled from their unit directly. Seeds:
# tools/fixtures/gx (kvr_mkgxtexels tests/fuzz/corpus/gx_texels).
find_package(fmt REQUIRED)
kvr_add_fuzz_target(gx_texels SOURCES gx_texels.cpp UNITS nimbus_fuzz_quiet.cpp
  ${CMAKE_SOURCE_DIR}/nimbus/gx_gpu/texture_convert.cpp ${CMAKE_SOURCE_DIR}/nimbus/log.cpp
  TREE_STUBS nimbus_fuzz_config.cpp LIBS fmt::fmt)
