# Fuzz target of the port_settings.ini reader and writer, compiled from their units directly.
kvr_add_fuzz_target(port_settings SOURCES port_settings.cpp UNITS
  ${CMAKE_SOURCE_DIR}/port/settings_ini.cpp
  ${CMAKE_SOURCE_DIR}/port/gfx_api_names.cpp)
