// The talk fuzz targets' answers from outside the window's text engine: a world that answers
// nothing, the stage-side steps left out, panes found in the tree alone, a silent report print.
#include <cstdarg>

#include "Screen/ScreenCommon.h"
#include "Screen/Talk2D.h"
#include "Z2D/Z2DPaneNode.h"
#include "port/console/os/os.h"
#include "tests/fuzz/talk_page_fake.h"

TTalkWorld& stageTalkWorld() {
  static talk_fuzz::QuietWorld world;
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
