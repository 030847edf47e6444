// Player pad 0 over scripted controller statuses: port 0 has a controller, the others none.
#pragma once

#include <cstdint>
#include <memory>

#include "System/PlayerPad.h"
#include "Zutil/ZTLControllerPad.h"

namespace pad_test {

// What the pads read each frame (the reader is a plain function, so the statuses are global).
inline PADStatusRecord gStatus[4];

// Resets the pads, feeds them gStatus and makes pad 0.
inline std::unique_ptr<TPlayerPad> StartScriptedPad() {
  ZTLResetPads();
  for (PADStatusRecord& s : gStatus) s = PADStatusRecord{}, s.err = PAD_ERR_NO_CONTROLLER;
  gStatus[0].err = PAD_ERR_NONE;
  ZTLPadPort().readPads = [](PADStatusRecord status[4]) {
    for (int p = 0; p < 4; ++p) status[p] = gStatus[p];
  };
  auto pad = std::make_unique<TPlayerPad>(0);
  pad->init();
  return pad;
}

inline void StopScriptedPad(std::unique_ptr<TPlayerPad>& pad) {
  pad.reset();
  ZTLResetPads();
}

// One frame with these buttons held on port 0 and the main stick at (x, 0) in raw units (54 is
// full); the pad's actions after it.
inline std::uint32_t ScriptedFrame(TPlayerPad& pad, std::uint16_t buttons, std::int8_t stickX = 0) {
  gStatus[0].button = buttons;
  gStatus[0].stickX = stickX;
  ZTLControllerPad::readAll();
  pad.update();
  return pad.mActions;
}

}  // namespace pad_test
