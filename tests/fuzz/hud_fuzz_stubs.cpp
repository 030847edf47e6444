// What the HUD's fuzz target takes from the running game: a quiet world, no sounds or sparkles,
// no stage archives and no placement of the HUD's groups.
#include "Screen/KXConsole.h"

#include <cstdarg>

#include "port/build_info.h"
#include "port/console/os/os.h"
#include "port/console/os/os_time.h"
#include "port/retrace.h"

THudOutputs gHudOutputs{};

void hudReadWorld(THudWorld& world) { world = THudWorld{}; }
void TKXConsole2::loadScreen() {}
void TKXConsole2::findTextDisplay() {}
void TKXConsole2::perform(std::uint32_t passFlags, TGfxContext& context) {}
void TKXConsole2::sparkleStart(std::int32_t which, float) { mSparkles[which].running = true; }
void TKXConsole2::sparkleStop(std::int32_t which) { mSparkles[which].running = false; }
void TKXConsole2::sparkleFollow(std::int32_t, const Z2DPaneNode*) {}

namespace port {
std::int32_t hud_side(float x, float width) { return x < width * 0.375f ? -1 : x > width * 0.625f ? 1 : 0; }
// Edges on, as at 16:9 with mode 2, so that the placement's walk over the root's children runs.
float hud_edge_offset(std::int32_t side, float width) { return static_cast<float>(side) * width / 6.0f; }
}  // namespace port

int OSPrintReport(const char*, ...) { return 0; }
std::int64_t OSTimeNow() { return 0; }
std::uint32_t OSTickNow() { return 0; }
std::int32_t OSSoundMode() { return 0; }
void OSSetSoundModeValue(std::int32_t) {}
std::int32_t OSQueryPalLanguage() { return 0; }
namespace port {
Region build_region() { return Region::US; }
}  // namespace port

// The ticker's trace line names the frame; no frames pass here.
std::uint32_t port::frame_count() { return 0; }
