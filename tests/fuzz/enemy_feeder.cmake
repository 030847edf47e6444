# Fuzz target of the scene records of what feeds enemies into a stage (generators, the stage
# enemy table, area cylinders, launchers, launch pads) through the game's factory. Seeds:
# build/tools/fixtures/game_disc/kvr_mkfeederseeds tests/fuzz/corpus/enemy_feeder.
set(gsrc ${CMAKE_SOURCE_DIR}/src)
set(enemy_feeder_units ${app_fuzz_factory})
list(REMOVE_ITEM enemy_feeder_units spine_fuzz_stubs.cpp)
kvr_add_fuzz_target(enemy_feeder SOURCES enemy_feeder_fuzz.cpp UNITS ${enemy_feeder_units}
  ${gsrc}/Enemy/GenericEnemy.cpp ${gsrc}/Enemy/EnemyManager.cpp ${gsrc}/Enemy/RailGraph.cpp ${gsrc}/Enemy/CubicSpline.cpp
  ${gsrc}/Enemy/Generator.cpp ${gsrc}/Enemy/Launcher.cpp ${gsrc}/Enemy/LaunchPad.cpp ${gsrc}/Enemy/MinorEnemy.cpp
  ${gsrc}/Enemy/MarchEnemy.cpp ${gsrc}/Enemy/WalkerHook.cpp ${gsrc}/Enemy/HamuKuri.cpp
  ${gsrc}/Strategic/script/SpineBase.cpp enemy_scene_fuzz_stubs.cpp enemy_feeder_fuzz_stubs.cpp chestnut_fuzz_stubs.cpp
  enemy_feeder_mapobj_type.cpp)
set_source_files_properties(${gsrc}/Enemy/Generator.cpp ${gsrc}/Enemy/Launcher.cpp ${gsrc}/Enemy/LaunchPad.cpp
  ${gsrc}/Enemy/MinorEnemy.cpp ${gsrc}/Enemy/MarchEnemy.cpp ${gsrc}/Enemy/WalkerHook.cpp ${gsrc}/Enemy/HamuKuri.cpp
  enemy_feeder_fuzz_stubs.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
set_tests_properties(enemy_feeder PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
