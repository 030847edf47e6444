// Hooks the engine asks of the layers below the game: the video interface of the scene framework,
// the pad layer of the game-pad wrapper and the retrace wait of the disc rippers.
#pragma once

// Once, at the start of the game's main.
void installPcGlue();
