// Puts the input router, the SDL event translation and the controller registry into the graphics
// core's service table; the layer's start-up calls it before the window and the GUI exist.
#pragma once

namespace nimbus::input {
void install_services();
}
