// Stand-ins for the classes and services of later subsystems that the application constructs or
// calls. Each keeps the name and the calls of what it stands in for, does the least the
// application needs of it, and has a row in the registry (StandInRegistry.cpp); a subsystem that
// lands replaces its stand-in and removes the row.
#pragma once

#include <cstdint>

#include "StandIn/StandInRegistry.h"
#include "Strategic/Rumble.h"
#include "System/Director.h"
#include "port/console/mtx/mtx.h"
#include "Zscene/ZSGViewObj.h"

class TFrameDisplay;
class TLiveActor;
class TPlayerPad;
class ZCOHeap;
class ZSPInputStream;
class ZSPMemoryInputStream;
class ZSPOutputStream;

// ---- Services ---------------------------------------------------------------------------------

namespace standin {

// PC layer quality-of-life options.
void applyCameraOptions(float* x, float* y);
bool skipIntro();
bool skipCutscenes();
// Story presets of KVR_PORT_WARP_FLAGS.
void storyFlagExpand(const char* presets);
// The 3D library state's flags word.
std::uint32_t& z3dSysFlags();
// Multiplayer.
std::int32_t mpApplyEnv(std::uint8_t* area, std::uint8_t* scenario);
void mpOnTitleScreen(std::int32_t state, std::int32_t area, std::int32_t scenario);
std::int32_t mpOnAppState(std::int32_t state, bool reset, std::int32_t* result, std::uint8_t* area,
                          std::uint8_t* scenario);
void mpGameFrame();
// Whether a multiplayer session runs (map objects keep moving through talks then).
bool mpSessionActive();
// Tests: what mpSessionActive answers until the PC layer's session exists (false at start).
void setMpSessionActiveForTest(bool active);
// The world event of an object (kind 8: a washed picture, with the hero), a town bell set up and
// rung (told whether it is the police bell), and the block mode's slots 3 and 4 hit (its menus):
// until the PC layer's modes exist each call is only counted, with its last arguments.
enum class MpHook : std::uint8_t { kEvent, kSetupBell, kRingBell, kBlockMenu, kCount };
struct TMpHookCalls {
  std::uint32_t count = 0;
  std::int32_t value = 0;  // the event's kind, 1 for the police bell, the block's slot
  const void* object = nullptr;
  const void* hero = nullptr;
};
void mpReportEvent(const void* object, const void* hero, std::int32_t kind);
void mpSetupBell(bool police);
void mpRingBell(bool police);
void mpBlockMenu(std::int32_t slot);
const TMpHookCalls& mpHookCalls(MpHook hook);
void clearMpHookCallsForTest();


}  // namespace standin
