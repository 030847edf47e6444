# Fuzz target of the disc's file-system table parser.
if(NOT TARGET kvr_disc)
  add_subdirectory(${CMAKE_SOURCE_DIR}/port/disc ${CMAKE_BINARY_DIR}/port/disc)
endif()
kvr_add_fuzz_target(dvd_fst SOURCES dvd_fst.cpp LIBS kvr_disc)
