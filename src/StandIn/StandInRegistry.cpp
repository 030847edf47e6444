// The registry of stand-ins. A subsystem that lands removes its rows with its stand-ins.
#include "StandIn/StandInRegistry.h"

#include <cstdlib>

#include "port/console/os/os.h"

namespace {

constexpr TStandIn kStandIns[] = {
    {"ScrnFader, setWipeScreenSize, wipeCheckMarkPause", "faders and wipes (2D game screens)"},
    {"ProgSelect", "the two-choice video screen (2D game screens)"},
    {"TSelectDirector", "the scenario-select director (2D game screens)"},
    {"TRumbleManager", "rumble (actor framework)"},
    {"resetGXDefaults, resetModelGXState", "the game's GX defaults (actor framework)"},
    {"cameraKindIsLNormal", "the game camera (camera)"},
    {"TCubeVolumeSet", "the stage's cube volumes (camera)"},
    {"currentPlayerPosition, isPlayerAirborne", "the current player (player character)"},
    {"getArea8Zone", "the area-8 zone (actor framework)"},
    {"z3dSysFlags", "the 3D library state (3D model library)"},
    {"TCardSaveAgent", "the memory-card save agent (application)"},
    {"TMovieDirector", "the movie and ending director (application)"},
    {"TRuvDirector", "the in-stage director (application)"},
    {"TTitleDirector", "the test stage-select director (application)"},
    {"setupExceptionScreen", "the crash-details screen (application)"},
    {"resetAutomation, runAutomation", "trace and pad-script tooling (application)"},
    {"applyCameraOptions, skipIntro, skipCutscenes, storyFlagExpand", "quality-of-life options (PC layer)"},
    {"digitalCableStatus, setProgressiveMode", "video-mode services (PC layer)"},
    {"setDrawSyncCallback, setDrawSyncToken, setPeekAlphaMode", "graphics enhancements (PC layer)"},
    {"mpApplyEnv, mpOnTitleScreen, mpOnAppState, mpGameFrame", "multiplayer session hooks (PC layer)"},
    {"isleStageArchive", "the island mode (map)"},
};

}  // namespace

std::uint32_t standInCount() { return sizeof kStandIns / sizeof kStandIns[0]; }

const TStandIn* standInAt(std::uint32_t index) { return index < standInCount() ? &kStandIns[index] : nullptr; }

void reportStandIns() {
  OSPrintReport("[port] game: %u stand-ins of later subsystems\n", standInCount());
  if (std::getenv("KVR_PORT_STANDINS") == nullptr) return;
  for (const TStandIn& s : kStandIns) OSPrintReport("[port]   %s: %s\n", s.name, s.standsInFor);
}
