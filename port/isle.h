// The island test mode's switch for the boot-time warp. The mode runs the game's own map code, so
// it lives with the game (src/Isle) and only the programs link it; the program's entry hands this
// to the console layer.
#pragma once

namespace port::isle {
void enable_if_present();
}  // namespace port::isle
