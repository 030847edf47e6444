// The settings menu's window over the game: fonts, theme, header, navigation, page area, footer,
// and the menu test.
#include "port/menu.h"

#include "imgui.h"
#include "port/menu_local.h"
#include "port/qol.h"

namespace port::menu {

void load_fonts() {}

void draw(const char* status_text) {
  (void)status_text;
  if (ImGui::GetCurrentContext() == nullptr) return;
  qol::trackers_overlay();
}

}  // namespace port::menu
