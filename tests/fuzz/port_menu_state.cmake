# Fuzz target of the settings menu's KVR_PORT_MENU_TEST reader and its key capture over keyboard
# states, compiled from their unit with the calls it makes below stubbed.
kvr_add_fuzz_target(port_menu_state SOURCES port_menu_state.cpp UNITS ${CMAKE_SOURCE_DIR}/port/menu_state.cpp)
