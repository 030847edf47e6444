// The game's view for the controller effects.
#include "port/fx_game.h"

namespace port::fx {
namespace {
GameViewSource g_source = nullptr;  // game thread
}  // namespace

void set_game_view_source(GameViewSource source) { g_source = source; }

GameView game_view() {
  GameView view;
  if (g_source != nullptr) g_source(view);
  return view;
}

}  // namespace port::fx
