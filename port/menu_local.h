// What the menu's window (port/menu.cpp) and its layout kit (port/menu_kit.cpp) share: the loaded
// fonts and the scale of the frame being drawn. Game thread.
#pragma once

#include "imgui.h"
#include "port/menu_kit.h"

namespace port::menu::detail {

// The fonts at their sizes as loaded (34, 29.92, 34 and 49.3 px); null when not loaded.
struct Fonts {
  ImFont* base = nullptr;
  ImFont* small = nullptr;
  ImFont* bold = nullptr;
  ImFont* title = nullptr;
  bool icons = false;
};
Fonts& fonts();
void set_scale(float s);

}  // namespace port::menu::detail
