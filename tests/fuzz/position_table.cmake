# Fuzz target of the player's position table (its load, through the game's factory and alone).
# Seeds: kvr_mkpadseeds (tools/fixtures/game_disc).
kvr_add_fuzz_target(position_table SOURCES position_table.cpp UNITS ${app_fuzz_factory})
set_tests_properties(position_table PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
