// The island test mode's hooks in the PC layer. The mode runs the game's own map code, so it lives
// with the game (src/Isle) and only the programs link it; the program's entry hands its functions
// to the console layer (the boot-time switch) and to the settings menu (its Debug page section).
#pragma once

namespace port::isle {

// All in the game (src/Isle): the boot-time switch, the island's menu rows, and those rows under
// their own heading, disabled in a multiplayer lobby.
void enable_if_present();
void menu_page();
void menu_section();

// The island's section of the settings menu's Debug page; null (the default) draws nothing.
void set_debug_section(void (*draw)());
// Draws the section inside the current settings-menu window, when one was given.
void draw_debug_section();

}  // namespace port::isle
