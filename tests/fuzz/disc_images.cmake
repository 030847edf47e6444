# Fuzz targets of the disc-image readers. The fuzz tree adds only platform and tests/fuzz, so
# the disc library is added here, built with the tree's fuzzing flags.
if(NOT TARGET kvr_disc)
  add_subdirectory(${CMAKE_SOURCE_DIR}/port/disc ${CMAKE_BINARY_DIR}/port/disc)
endif()
kvr_add_fuzz_target(disc_ciso SOURCES disc_ciso.cpp LIBS kvr_disc)
kvr_add_fuzz_target(disc_tvd_tck SOURCES disc_tvd_tck.cpp LIBS kvr_disc)
kvr_add_fuzz_target(disc_kxz SOURCES disc_kxz.cpp LIBS kvr_disc)
