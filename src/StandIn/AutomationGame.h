// The game state the PC layer's test tools and quality-of-life options read and drive, answered
// from the application, the in-stage director, the flag store and the real current player. The
// camera and the scene's objects (turrets included) are not there yet: the tools see no camera, no
// object by name and no ridden turret.
#pragma once

namespace port::automation {
class GameState;
}

// The one instance, to be installed with port::automation::set_game.
port::automation::GameState& automationGameState();
