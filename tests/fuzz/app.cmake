# Fuzz targets of the application's loaders: the stage list through the game's factory, parameter
# files and the flag store's card blocks, compiled from their units with empty answers from the
# layers below. Seeds: tools/fixtures/game_disc/make_fuzz_seeds.sh.
set(zsrc ${CMAKE_SOURCE_DIR}/libs/Zorvane/src)
set(gsrc ${CMAKE_SOURCE_DIR}/src)
set(app_fuzz_scene
  ${zsrc}/Zscene/ZSGActor.cpp ${zsrc}/Zscene/ZSGCamera.cpp ${zsrc}/Zscene/ZSGDrawBuf.cpp
  ${zsrc}/Zscene/ZSGFactory.cpp ${zsrc}/Zscene/ZSGNameRef.cpp ${zsrc}/Zscene/ZSGPort.cpp
  ${zsrc}/Zscene/ZSGRenderMode.cpp ${zsrc}/Zscene/ZSGViewObj.cpp
  ${zsrc}/Zstream/ZSPStream.cpp ${zsrc}/Zcontainer/ZGTNodeList.cpp ${zsrc}/Zcontainer/ZGTPtrVector.cpp
  ${CMAKE_SOURCE_DIR}/port/console/mtx/mtx.cpp ${CMAKE_SOURCE_DIR}/port/console/mtx/mtx_projection.cpp
  ${CMAKE_SOURCE_DIR}/port/console/mtx/vec.cpp ${CMAKE_SOURCE_DIR}/port/console/mtx/rsqrt_estimate.cpp
  zscene_fuzz_stubs.cpp)

# The game's factory with what the objects it makes need (shared with the box-record fuzzer).
set(app_fuzz_factory app_fuzz_stubs.cpp spine_fuzz_stubs.cpp ${app_fuzz_scene}
  ${gsrc}/System/StageTables.cpp ${gsrc}/System/NameRefGen.cpp ${gsrc}/System/DrawStateObj.cpp
  ${gsrc}/System/SmallObjects.cpp ${gsrc}/System/CategoryFactories.cpp ${gsrc}/StandIn/SceneObjects.cpp ${gsrc}/Screen/ScrnFader.cpp hud_app_fuzz_stubs.cpp
  ${gsrc}/Strategic/ActorManager.cpp ${gsrc}/Strategic/HitActor.cpp ${gsrc}/Strategic/HitCheckGrid.cpp
  ${gsrc}/Strategic/MathHelpers.cpp ${gsrc}/Strategic/Strategy.cpp ${gsrc}/Strategic/liveactor/LiveActor.cpp
  ${gsrc}/Strategic/ViewClip.cpp ${gsrc}/System/StageAreaQueries.cpp ${gsrc}/Enemy/Conductor.cpp ${gsrc}/Enemy/StageEnemyInfo.cpp ${gsrc}/Enemy/AreaCylinder.cpp
  ${gsrc}/Player/Ruvio.cpp ${gsrc}/Player/RuvioInput.cpp ${gsrc}/Player/RuvioParams.cpp ${gsrc}/Player/RuvioAccess.cpp
  ${gsrc}/Player/RuvioProbes.cpp ${gsrc}/Player/RuvioJump.cpp ${gsrc}/Player/RuvioGround.cpp
  ${gsrc}/Player/RuvioWait.cpp ${gsrc}/Player/RuvioAir.cpp ${gsrc}/Player/RuvioAirSpecial.cpp ${gsrc}/Player/RuvioSlide.cpp
  ${gsrc}/Player/RuvioSwim.cpp ${gsrc}/Player/RuvioEvent.cpp ${gsrc}/Player/RuvioSpecial.cpp
  ${gsrc}/Player/RuvioSpecialWire.cpp
  ${gsrc}/Player/ModelWater.cpp ${gsrc}/Player/ModelWaterView.cpp water_drops_fuzz_stubs.cpp
  ${gsrc}/Player/WaterGun.cpp ${gsrc}/Player/RuvioEffect.cpp ${gsrc}/Player/SplashManager.cpp
  ${gsrc}/Player/RuvioPositionObj.cpp
  player_fuzz_stubs.cpp player_body_stubs.cpp player_effect_stubs.cpp gun_anim_stubs.cpp ${zsrc}/Z3D/Z3DSys.cpp
  ${gsrc}/Strategic/gxstate/Light.cpp ${gsrc}/Strategic/gxstate/LightManager.cpp ${gsrc}/Strategic/gxstate/ViewFrustum.cpp
  ${zsrc}/Zcontainer/ZSPPtrList.cpp app_camera_stubs.cpp ${gsrc}/System/ParamBlock.cpp ${gsrc}/Camera/CameraKinds.cpp
  ${gsrc}/Camera/CameraQuake.cpp ${gsrc}/Camera/CameraMath.cpp ${gsrc}/Camera/CubeVolume.cpp ${zsrc}/Zmath/ZMath.cpp)
kvr_add_fuzz_target(app_stage_list SOURCES app_stage_list.cpp UNITS ${app_fuzz_factory})
# The live actor asks the map for ground; the fuzzer's map is a stub with no class identity, so
# the vtable check is left out where the map is named.
set_source_files_properties(${gsrc}/Strategic/liveactor/LiveActor.cpp app_fuzz_stubs.cpp
  PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
# So does the player (the map, the stage director and the pad are stubs or left out).
set_source_files_properties(${gsrc}/Player/Ruvio.cpp ${gsrc}/Player/RuvioInput.cpp ${gsrc}/Player/RuvioProbes.cpp
  ${gsrc}/Player/RuvioJump.cpp ${gsrc}/Player/RuvioGround.cpp ${gsrc}/Player/RuvioWait.cpp ${gsrc}/Player/RuvioAir.cpp
  ${gsrc}/Player/RuvioAirSpecial.cpp ${gsrc}/Player/RuvioSlide.cpp ${gsrc}/Player/RuvioSwim.cpp ${gsrc}/Player/RuvioEvent.cpp
  ${gsrc}/Player/RuvioSpecial.cpp ${gsrc}/Player/RuvioAccess.cpp ${gsrc}/System/StageAreaQueries.cpp player_fuzz_stubs.cpp player_body_stubs.cpp
  player_params.cpp ${gsrc}/Player/RuvioSpecialWire.cpp
  ${gsrc}/Player/ModelWater.cpp ${gsrc}/Player/ModelWaterView.cpp water_drops_fuzz_stubs.cpp
  ${gsrc}/Player/WaterGun.cpp ${gsrc}/Player/RuvioEffect.cpp ${gsrc}/Player/SplashManager.cpp player_effect_stubs.cpp
  PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
kvr_add_fuzz_target(app_param_file SOURCES app_param_file.cpp UNITS ${app_fuzz_scene} ${gsrc}/System/ParamBlock.cpp)
kvr_add_fuzz_target(app_flag_blocks SOURCES app_flag_blocks.cpp UNITS ${zsrc}/Zstream/ZSPStream.cpp
  ${gsrc}/System/FlagStore.cpp ${gsrc}/System/AreaHelpers.cpp)
foreach(t app_stage_list app_param_file app_flag_blocks)
  set_tests_properties(${t} PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endforeach()
