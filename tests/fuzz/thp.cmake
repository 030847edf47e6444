# Fuzz targets of the movie parsers: the THP header and frame layout, the motion-JPEG frame decoder
# and the ADPCM audio decoder. Seeds come from tools/fixtures/thp (kvr_mkthp seeds).
if(NOT TARGET kvr_console_thp_codec)
  add_subdirectory(${CMAKE_SOURCE_DIR}/port/console/thp ${CMAKE_BINARY_DIR}/port/console/thp)
endif()
kvr_add_fuzz_target(thp_header SOURCES thp_header.cpp LIBS kvr_console_thp_codec)
kvr_add_fuzz_target(thp_jpeg SOURCES thp_jpeg.cpp LIBS kvr_console_thp_codec)
kvr_add_fuzz_target(thp_adpcm SOURCES thp_adpcm.cpp LIBS kvr_console_thp_codec)
