// The registry of stand-ins. A subsystem that lands removes its rows with its stand-ins.
#include "StandIn/StandInRegistry.h"

#include <cstdlib>
#include <cstring>

#include "port/console/os/os.h"

namespace {

constexpr TStandIn kStandIns[] = {
    {"ScrnFader, setWipeScreenSize, wipeCheckMarkPause", "faders and wipes (2D game screens)"},
    {"ProgSelect", "the two-choice video screen (2D game screens)"},
    {"TSelectDirector", "the scenario-select director (2D game screens)"},
    {"TRumbleManager", "rumble (actor framework)"},
    {"resetGXDefaults, resetModelGXState", "the game's GX defaults (actor framework)"},
    {"currentPlayerPosition, isPlayerAirborne", "the current player (player character)"},
    {"getArea8Zone", "the area-8 zone (actor framework)"},
    {"z3dSysFlags", "the 3D library state (3D model library)"},
    {"TCardSaveAgent", "the memory-card save agent (application)"},
    {"TMovieDirector", "the movie and ending director (application)"},
    {"makeBossObject, makeEnemyObject", "the boss and enemy factory tables (bosses, enemies)"},
    {"makeNpcObject", "the NPC factory table (NPCs)"},
    {"makeMapSceneObject, makeMapObjObject", "the map-scene and map-object factory tables (map objects)"},
    {"registerCaterpillarBossParticles", "the caterpillar boss's effects (bosses)"},
    {"TTitleDirector", "the test stage-select director (application)"},
    {"setupExceptionScreen", "the crash-details screen (application)"},
    {"resetAutomation, runAutomation", "trace and pad-script tooling (application)"},
    {"applyCameraOptions, skipIntro, skipCutscenes, storyFlagExpand", "quality-of-life options (PC layer)"},
    {"digitalCableStatus, setProgressiveMode", "video-mode services (PC layer)"},
    {"setDrawSyncCallback, setDrawSyncToken, setPeekAlphaMode", "graphics enhancements (PC layer)"},
    {"mpApplyEnv, mpOnTitleScreen, mpOnAppState, mpGameFrame", "multiplayer session hooks (PC layer)"},
    {"isleStageArchive", "the island mode (map)"},
    {"TFlatBoxMap", "the map's ground and wall queries for the camera (map)"},
    {"TMBindShadowManager, TLightCommon, TLightShadow, TLightRuvio, TLightManager, LiveManager, QuestionManager, "
     "AfterEffect, ScreenTexture, TStrategy, HitActor, TLiveActor, TSilhouette, TTargetArrow, EventWatcher, "
     "RuvioParticleManager, THitCheckGrid, EmitterViewObj",
     "scene objects of the actor framework (actor framework)"},
    {"TRuvio, TModelWaterManager, SplashManager, RuvioPositionObj", "the player and its water (player)"},
    {"TMirrorCamera, TMirrorModelManager, MirrorMapDrawBuf, MapEventSinkInPollution, MapEventSinkInPollutionReset, "
     "MapEventSinkShadowRuvio, MapEventZezozeSink, MapEventSinkRozere, BrenzoEventRozereGate, BrenzoEventRedarGate, "
     "MareEventBumpyWall, MareEventWallRock, TPollution, TSunGlow, TSunLensFlare",
     "mirrors, map events, goop and the sun (map)"},
    {"TCubeVolumeSet, TCubeIndexedSet, TCubeGeneralInfo, TCubeCameraInfo, TCubeStreamInfo",
     "the cube volume sets and their records (camera)"},
    {"TKXConsole2, ConsoleStr, BalloonHelp, SwitchHelp, TPauseMenu, TCardSave, TCardLoad, Guide, TTalk2D2, "
     "ShineFader, SunGlass, Solvane",
     "the HUD and the 2D game screens (2D game screens)"},
    {"EffectObjManager, EffectObjBase, TGenerator, TOneShotGenerator, TAreaCylinder, TStageEnemyInfoTable, "
     "TStageEnemyInfo, Conductor",
     "the enemy framework, generators and areas (enemy framework)"},
};

}  // namespace

std::uint32_t standInCount() { return sizeof kStandIns / sizeof kStandIns[0]; }

const TStandIn* standInAt(std::uint32_t index) { return index < standInCount() ? &kStandIns[index] : nullptr; }

const TStandIn* findStandIn(const char* name) {
  const std::size_t length = std::strlen(name);
  for (const TStandIn& s : kStandIns) {
    for (const char* at = s.name; at != nullptr && *at != '\0';) {
      const char* end = std::strstr(at, ", ");
      const std::size_t n = end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at);
      if (n == length && std::strncmp(at, name, n) == 0) return &s;
      at = end != nullptr ? end + 2 : nullptr;
    }
  }
  return nullptr;
}

void reportStandIns() {
  OSPrintReport("[port] game: %u stand-ins of later subsystems\n", standInCount());
  if (std::getenv("KVR_PORT_STANDINS") == nullptr) return;
  for (const TStandIn& s : kStandIns) OSPrintReport("[port]   %s: %s\n", s.name, s.standsInFor);
}
