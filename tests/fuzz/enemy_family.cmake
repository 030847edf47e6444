# Fuzz target of the enemy families' scene records (a manager's or an enemy's) through the game's
# factory, then frames of them on a flat floor with a strip of water beside the player. Seeds:
# build/tools/fixtures/game_disc/kvr_mkfamilyseeds tests/fuzz/corpus/enemy_family.
set(gsrc ${CMAKE_SOURCE_DIR}/src)
set(enemy_family_units ${app_fuzz_factory})
list(REMOVE_ITEM enemy_family_units spine_fuzz_stubs.cpp)
# The families and what they stand on.
set(enemy_family_classes
  ${gsrc}/Enemy/GenericEnemy.cpp ${gsrc}/Enemy/EnemyManager.cpp ${gsrc}/Enemy/RailGraph.cpp ${gsrc}/Enemy/CubicSpline.cpp
  ${gsrc}/Enemy/MinorEnemy.cpp ${gsrc}/Enemy/MinorEnemyBlock.cpp ${gsrc}/Enemy/MarchEnemy.cpp ${gsrc}/Enemy/WalkerHook.cpp
  ${gsrc}/Enemy/SharedParts.cpp ${gsrc}/Enemy/ThrownObjBase.cpp
  ${gsrc}/Enemy/HamuKuri.cpp ${gsrc}/Enemy/FireHamuKuri.cpp ${gsrc}/Enemy/HamuKuriFactory.cpp
  ${gsrc}/Enemy/HaneHamuKuri.cpp ${gsrc}/Enemy/DangoHamuKuri.cpp ${gsrc}/Enemy/DoroHamuKuri.cpp
  ${gsrc}/Enemy/NameKuri.cpp ${gsrc}/Enemy/MameGesso.cpp ${gsrc}/Enemy/Gesso.cpp
  ${gsrc}/Enemy/Pakkun.cpp ${gsrc}/Enemy/ElecNokonoko.cpp ${gsrc}/Enemy/TobiPuku.cpp ${gsrc}/Enemy/TabePuku.cpp
  ${gsrc}/Enemy/Telesa.cpp ${gsrc}/Enemy/KageRuvioModoki.cpp ${gsrc}/Enemy/DebuTelesa.cpp
  ${gsrc}/Enemy/SceneScreenTexture.cpp ${gsrc}/Enemy/LaunchPad.cpp ${gsrc}/Enemy/Generator.cpp ${gsrc}/Map/CollisionBody.cpp
  ${gsrc}/Enemy/ChuuHana.cpp ${gsrc}/Enemy/PoiHana.cpp ${gsrc}/Enemy/FlowersFactory.cpp
  ${gsrc}/Enemy/RollingEnemy.cpp ${gsrc}/Enemy/Igaiga.cpp ${gsrc}/Enemy/Gorogoro.cpp ${gsrc}/Enemy/RollingFactory.cpp
  ${gsrc}/Enemy/TamaNoko.cpp ${gsrc}/Enemy/TamaNokoFactory.cpp ${gsrc}/Enemy/RedarHook.cpp ${gsrc}/Enemy/RedarHookFactory.cpp
  ${gsrc}/Enemy/BombHei.cpp ${gsrc}/Enemy/Killer.cpp ${gsrc}/Enemy/BombHeiFactory.cpp
  ${gsrc}/Enemy/Cannon.cpp ${gsrc}/Enemy/CannonFactory.cpp ${gsrc}/Enemy/Rode.cpp ${gsrc}/Enemy/RodeFactory.cpp
  ${gsrc}/Enemy/Kumokun.cpp ${gsrc}/Enemy/KumokunFactory.cpp ${gsrc}/Enemy/Rocket.cpp ${gsrc}/Enemy/RocketFactory.cpp
  ${gsrc}/Enemy/SamboFlower.cpp ${gsrc}/Enemy/HanaSambo.cpp ${gsrc}/Enemy/SamboHead.cpp ${gsrc}/Enemy/SamboFactory.cpp
  ${gsrc}/Enemy/Kazekun.cpp ${gsrc}/Enemy/BeamManager.cpp ${gsrc}/Enemy/KazekunFactory.cpp
  ${gsrc}/Enemy/Yumbo.cpp ${gsrc}/Enemy/YumboFactory.cpp ${gsrc}/Enemy/OrangeSeal.cpp ${gsrc}/Enemy/OrangeSealFactory.cpp
  ${gsrc}/Strategic/ActorHelpers.cpp
  ${gsrc}/Enemy/ERuvio.cpp ${gsrc}/Enemy/RuvioCopy.cpp ${gsrc}/Enemy/RuvioCopyLinks.cpp ${gsrc}/Enemy/ERuvioFactory.cpp
  ${gsrc}/Player/PadRecordPlayer.cpp ${gsrc}/Enemy/HinoKuri2.cpp ${gsrc}/Enemy/HinoKuri2Factory.cpp ${gsrc}/Enemy/LegIK.cpp
  ${gsrc}/Enemy/FruitsBoat.cpp ${gsrc}/Enemy/EggGenerator.cpp ${gsrc}/Enemy/FruitsBoatFactory.cpp
  ${gsrc}/Map/objects/MapWirePoint.cpp ${gsrc}/Map/objects/MapWire.cpp ${gsrc}/Enemy/WireTrap.cpp
  ${gsrc}/Enemy/Kukku.cpp ${gsrc}/Enemy/Amenbo.cpp ${gsrc}/Enemy/KukkuFactory.cpp ${gsrc}/Enemy/AmiNoko.cpp ${gsrc}/Enemy/WireTrapFactory.cpp ${gsrc}/Strategic/BlendMtxCalc.cpp
  ${gsrc}/Enemy/EffectEnemy.cpp ${gsrc}/Enemy/EffectEnemyFactory.cpp ${gsrc}/Enemy/HauntLeg.cpp ${gsrc}/Enemy/HauntLegFactory.cpp)
kvr_add_fuzz_target(enemy_family SOURCES enemy_family_fuzz.cpp UNITS ${enemy_family_units} ${enemy_family_classes}
  ${gsrc}/Strategic/script/SpineBase.cpp enemy_scene_fuzz_stubs.cpp minor_enemy_fuzz_stubs.cpp chestnut_fuzz_stubs.cpp chestnut_kinds_fuzz_stubs.cpp
  enemy_family_fuzz_stubs.cpp enemy_feeder_mapobj_type.cpp enemy_family_block_type.cpp map_wire_stubs.cpp)
# The map, the goop layer, the director and the models are stubs without class identity here: the
# vtable check is left out where they are named.
set_source_files_properties(${enemy_family_classes} enemy_family_fuzz_stubs.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
set_tests_properties(enemy_family PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
