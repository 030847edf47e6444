// The talk fuzz targets' answers from outside the window's text engine: a world that answers
// nothing, the stage-side steps left out, panes found in the tree alone, a silent report print.
#include <cstdarg>

#include "Screen/ScreenCommon.h"
#include "Screen/Talk2D.h"
#include "Z2D/Z2DPaneNode.h"
#include "port/console/os/os.h"

namespace {

struct QuietWorld : TTalkWorld {
  bool talking() override { return true; }
  TLiveActor* partner() override { return nullptr; }
  std::uint32_t partnerKind(TLiveActor*) override { return 0; }
  bool partnerHappy(TLiveActor*) override { return false; }
  Vec partnerScale(TLiveActor*) override { return {1, 1, 1}; }
  std::int32_t flag(std::uint32_t id) override { return static_cast<std::int32_t>(id * 2654435761u); }
  TNameRef* findObject(const char*) override { return nullptr; }
  std::int32_t fruitCount(TNameRef*, std::int32_t) override { return 0; }
  void sound(std::uint32_t) override {}
  void music(std::uint32_t) override {}
  void ducking(bool, bool) override {}
  std::int32_t cameraKind() override { return 0; }
  bool cameraSettled() override { return true; }
  void startTalkCamera(TLiveActor*) override {}
  void endTalkCamera() override {}
  void rumble(bool) override {}
  void hud(std::int32_t) override {}
  std::int32_t textSpeed() override { return 0; }
  std::int32_t behaviour() override { return 1; }
};

}  // namespace

TTalkWorld& stageTalkWorld() {
  static QuietWorld world;
  return world;
}
void TTalk2D2::load(ZSPInputStream&) {}
void TTalk2D2::afterLoad() {}
void TTalk2D2::draw(TGfxContext&) {}
// No pad: nothing is held or pressed.
std::uint32_t TTalk2D2::padHeld() const { return 0; }
std::uint32_t TTalk2D2::padPressed() const { return 0; }
Z2DPaneNode* findPane(Z2DPaneNode* root, std::uint32_t id) { return root != nullptr ? root->search(id) : nullptr; }
int OSPrintReport(const char*, ...) { return 0; }
