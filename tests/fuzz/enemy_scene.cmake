# Fuzz target of the enemies' scene blocks: a manager block and enemy blocks from arbitrary bytes
# (generic or small enemies, or the chestnut kinds' managers and their chestnuts), then passes of the loaded and created enemies on a flat floor. Seeds: build/tools/fixtures/game_disc/kvr_mkenemyseeds tests/fuzz/corpus/enemy_scene.
set(gsrc ${CMAKE_SOURCE_DIR}/src)
# The application's set with the nerve machine itself in place of its stub.
set(enemy_scene_units ${app_fuzz_factory})
list(REMOVE_ITEM enemy_scene_units spine_fuzz_stubs.cpp)
kvr_add_fuzz_target(enemy_scene SOURCES enemy_scene_fuzz.cpp UNITS ${enemy_scene_units}
  ${gsrc}/Enemy/GenericEnemy.cpp ${gsrc}/Enemy/EnemyManager.cpp ${gsrc}/Enemy/RailGraph.cpp ${gsrc}/Enemy/CubicSpline.cpp
  ${gsrc}/Enemy/MinorEnemy.cpp ${gsrc}/Enemy/MinorEnemyBlock.cpp
  ${gsrc}/Enemy/MarchEnemy.cpp ${gsrc}/Enemy/WalkerHook.cpp ${gsrc}/Enemy/HamuKuri.cpp
  ${gsrc}/Enemy/HaneHamuKuri.cpp ${gsrc}/Enemy/DangoHamuKuri.cpp ${gsrc}/Enemy/DoroHamuKuri.cpp
  ${gsrc}/Strategic/script/SpineBase.cpp enemy_scene_fuzz_stubs.cpp minor_enemy_fuzz_stubs.cpp
  chestnut_fuzz_stubs.cpp chestnut_kinds_fuzz_stubs.cpp enemy_feeder_mapobj_type.cpp)
# The map, the goop layer, the director and the models are stubs without class identity here: the
# vtable check is left out where they are named.
set_source_files_properties(${gsrc}/Enemy/GenericEnemy.cpp ${gsrc}/Enemy/EnemyManager.cpp ${gsrc}/Enemy/RailGraph.cpp
  ${gsrc}/Enemy/MinorEnemy.cpp ${gsrc}/Enemy/MinorEnemyBlock.cpp ${gsrc}/Enemy/MarchEnemy.cpp ${gsrc}/Enemy/WalkerHook.cpp
  ${gsrc}/Enemy/HamuKuri.cpp ${gsrc}/Enemy/HaneHamuKuri.cpp ${gsrc}/Enemy/DangoHamuKuri.cpp ${gsrc}/Enemy/DoroHamuKuri.cpp
  ${gsrc}/Enemy/Conductor.cpp ${gsrc}/Strategic/script/SpineBase.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
set_tests_properties(enemy_scene PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
