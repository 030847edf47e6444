// Stand-ins of the services of later subsystems that the application calls.
#include "StandIn/StandIns.h"

#include <cstddef>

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
// A null list means no presets and is not passed on.
void storyFlagExpand(const char* presets) {
  if (presets != nullptr) port::story_flag_presets(presets);
}

// Hands out the word itself, so callers change flags in place and all of them see the same state.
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

namespace {
// Game thread only, as its callers.
TMpHookCalls gMpHookCalls[static_cast<std::size_t>(MpHook::kCount)];
// The count adds up over calls while the arguments are overwritten. The bell and menu hooks pass
// no object or hero, so theirs stay null.
void countMpHook(MpHook hook, std::int32_t value, const void* object = nullptr, const void* hero = nullptr) {
  TMpHookCalls& calls = gMpHookCalls[static_cast<std::size_t>(hook)];
  ++calls.count;
  calls.value = value;
  calls.object = object;
  calls.hero = hero;
}
}  // namespace
// The kind is kept as the hook's value; the two pointers are stored as given and not read here, so
// they may outlive their objects.
void mpReportEvent(const void* object, const void* hero, std::int32_t kind) {
  countMpHook(MpHook::kEvent, kind, object, hero);
}
void mpSetupBell(bool police) { countMpHook(MpHook::kSetupBell, police ? 1 : 0); }
void mpRingBell(bool police) { countMpHook(MpHook::kRingBell, police ? 1 : 0); }
void mpBlockMenu(std::int32_t slot) { countMpHook(MpHook::kBlockMenu, slot); }
// Refers to the live entry: later calls and the clearing change what the caller sees, so copy it
// to compare before and after. The index is not checked, so kCount must not be passed.
const TMpHookCalls& mpHookCalls(MpHook hook) { return gMpHookCalls[static_cast<std::size_t>(hook)]; }
void clearMpHookCallsForTest() {
  // Puts back the defaults: no calls, value 0 and null pointers.
  for (TMpHookCalls& calls : gMpHookCalls) calls = TMpHookCalls{};
}


}  // namespace standin
