// What the screens' layout fuzz targets take from the stage: a quiet world (the targets give their
// own), no archives or sparkles, names from a fixed table (one too long for its box, one missing),
// panes found in the tree alone, a silent report print.
#include <cstring>
#include <new>
#include <string>

#include "Screen/ScreenCommon.h"
#include "System/Application.h"
#include "System/RenderMode.h"
#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DPaneNode.h"
#include "Z2D/Z2DScreen.h"
#include "Zcore/ZCOHeap.h"
#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/gx.h"
#include "port/build_info.h"
#include "port/console/os/os.h"
#include "port/console/os/os_time.h"

namespace {

struct QuietScreenWorld : TScreenWorld {
  std::int32_t directorState() override { return -1; }
  std::uint8_t area() override { return 2; }
  std::int32_t flag(std::uint32_t) override { return 0; }
  void sound(std::uint32_t) override {}
  void hud(std::int32_t) override {}
  void rumble(bool) override {}
  void pauseSound(std::int32_t) override {}
  TNameRef* findObject(const char*) override { return nullptr; }
  bool singleLevelMatch() override { return false; }
  bool exitLocked() override { return false; }
  bool usBuild() override { return false; }
  float widescreenFactor() override { return 1.0f; }
};

}  // namespace

TScreenWorld& stageScreenWorld() {
  static QuietScreenWorld world;
  return world;
}

TApplication gApplication;
TApplication::TApplication() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
float getGameFrameRate() { return 30.0f; }

ZCOArchive* screenArchive(const char*) { return nullptr; }
// As the stage draws it: the screen at (0, 0) in an orthographic context over the viewport (no
// widescreen here: the viewport is never widened).
void drawScreenInPass(Z2DScreen* screen, TGfxContext& context, bool) {
  if (screen == nullptr) return;
  Z2DOrthoContext ortho(context.viewportRect);
  ortho.prepareGX();
  screen->drawScreen(0, 0, &ortho);
}
Z2DPaneNode* findPane(Z2DPaneNode* root, std::uint32_t id) { return root != nullptr ? root->search(id) : nullptr; }

// No effect system: nothing is started or held.
bool TScreenSparkle::start(std::int32_t, float, float) {
  mHandle = {};
  return false;
}
ZPAParticleEmitter* TScreenSparkle::get() { return nullptr; }
void TScreenSparkle::stop() { mHandle = {}; }
void TScreenSparkle::destroy() { mHandle = {}; }
void startScreenEffect(std::int32_t, float, float) {}

// Message n: every third missing, every third longer than any name box.
const char* commonMessage(const char*, std::uint32_t index, bool) {
  static const std::string kLong(300, 'N');
  switch (index % 3) {
    case 0: return "NAME #1";
    case 1: return kLong.c_str();
    default: return nullptr;
  }
}
std::int32_t scenarioMessage(std::int32_t group, std::int32_t scenario) { return group < 2 ? -1 : group * 10 + scenario; }

// The engine pad outside any clock (and, through z2d_fuzz_env.cpp, any heap).
std::int64_t OSTimeNow() { return 0; }
std::uint32_t OSTickNow() { return 0; }
namespace port {
Region build_region() { return Region::US; }
}  // namespace port

int OSPrintReport(const char*, ...) { return 0; }
