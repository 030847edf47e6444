# Fuzz targets of the memory-card readers: raw card images and KXI files. The fuzz tree builds no
# layer library, so the card units and the layer services they use are compiled here.
find_package(SDL3 3.2 REQUIRED CONFIG)
find_package(fmt REQUIRED)
set(kvr_card_fuzz_sources
  ${CMAKE_SOURCE_DIR}/nimbus/card/backing_file.cpp
  ${CMAKE_SOURCE_DIR}/nimbus/card/card_format.cpp
  ${CMAKE_SOURCE_DIR}/nimbus/card/card_kxi_folder.cpp
  ${CMAKE_SOURCE_DIR}/nimbus/card/card_raw_file.cpp
  ${CMAKE_SOURCE_DIR}/nimbus/config.cpp
  ${CMAKE_SOURCE_DIR}/nimbus/io.cpp
  ${CMAKE_SOURCE_DIR}/nimbus/log.cpp)
foreach(target card_image card_kxi)
  kvr_add_fuzz_target(${target} SOURCES ${target}.cpp UNITS ${kvr_card_fuzz_sources} LIBS kvr_platform SDL3::SDL3 fmt::fmt)
  # Undefined behaviour fails the run instead of scrolling past in its log.
  set_tests_properties(${target} PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endforeach()
