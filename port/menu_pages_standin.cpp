// Stand-ins for the settings menu's seven pages until they are written: each draws nothing.
#include "port/menu_kit.h"

namespace port::menu {

void display_page(Settings&) {}
void graphics_page(Settings&) {}
void controller_page(Settings&) {}
void keyboard_mouse_page(Settings&) {}
void audio_page(Settings&) {}
void game_page(Settings&) {}
void debug_page(Settings&) {}

}  // namespace port::menu
