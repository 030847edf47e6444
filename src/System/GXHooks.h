// Graphics hooks that the programs install once GX runs.
#pragma once

// Display lists that the 3D library recorded (model materials and shapes) run through the PC
// layer's call of prepared lists; without this they are set up but never reach GX.
void installModelDisplayLists();
