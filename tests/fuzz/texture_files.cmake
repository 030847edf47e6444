# Fuzz targets of texture replacement's file readers and name grammar, compiled from their units.
# Seeds: tools/fixtures/texture_pack (kvr_mktexturepack seeds tests/fuzz/corpus).
find_package(fmt REQUIRED)
find_package(PNG REQUIRED)
set(n ${CMAKE_SOURCE_DIR}/nimbus)
kvr_add_fuzz_target(dds_fuzz SOURCES dds_fuzz.cpp UNITS nimbus_fuzz_quiet.cpp
  ${n}/texture_replacement/dds.cpp ${n}/gx_gpu/texture_convert.cpp ${n}/gfx/raw_buffer.cpp ${n}/log.cpp
  TREE_STUBS nimbus_fuzz_config.cpp LIBS fmt::fmt)
kvr_add_fuzz_target(png_fuzz SOURCES png_fuzz.cpp UNITS nimbus_fuzz_quiet.cpp
  ${n}/texture_replacement/png.cpp ${n}/gfx/raw_buffer.cpp ${n}/log.cpp
  TREE_STUBS nimbus_fuzz_config.cpp LIBS fmt::fmt PNG::PNG)
kvr_add_fuzz_target(texture_name_fuzz SOURCES texture_name_fuzz.cpp UNITS ${n}/texture_replacement/texture_key.cpp
  LIBS fmt::fmt PkgConfig::XXHASH)
foreach(t dds_fuzz png_fuzz texture_name_fuzz)
  set_tests_properties(${t} PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endforeach()
