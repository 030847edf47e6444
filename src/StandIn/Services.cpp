// Stand-ins of the services of later subsystems that the application calls.
#include "StandIn/StandIns.h"

#include "Strategic/liveactor/LiveActor.h"
#include "Zscene/ZSGPort.h"
#include "port/qol.h"
#include "port/route.h"

namespace standin {
namespace {

std::uint32_t gZ3DSysFlags = 0;

}  // namespace

// The quality-of-life options and the story presets are the PC layer's own.
void applyCameraOptions(float* x, float* y) { port::qol::apply_camera_options(x, y); }
bool skipIntro() { return port::qol::skip_intro(); }
bool skipCutscenes() { return port::qol::skip_cutscenes(); }
void storyFlagExpand(const char* presets) {
  if (presets != nullptr) port::story_flag_presets(presets);
}

std::uint32_t& z3dSysFlags() { return gZ3DSysFlags; }

std::int32_t mpApplyEnv(std::uint8_t*, std::uint8_t*) { return 0; }
void mpOnTitleScreen(std::int32_t, std::int32_t, std::int32_t) {}
std::int32_t mpOnAppState(std::int32_t, bool, std::int32_t*, std::uint8_t*, std::uint8_t*) { return 0; }
void mpGameFrame() {}
namespace {
bool gMpSessionForTest = false;
}  // namespace
bool mpSessionActive() { return gMpSessionForTest; }
void setMpSessionActiveForTest(bool active) { gMpSessionForTest = active; }


}  // namespace standin
