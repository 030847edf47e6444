// The game's view of one controller port: the engine pad's buttons, sticks and triggers turned
// into a word of game actions by the pad's mode, with press and release edges, a movement state
// with hysteresis, a stick fade-in after a suppression and a lock of some frames.
#pragma once

#include <cstdint>

#include "Zutil/ZTLControllerPad.h"

class TPlayerPad : public ZTLControllerPad {
public:
  // Mode bits.
  enum : std::uint16_t {
    kModeMenu = 0x1,
    kModePlay = 0x2,
    kModeBSpecial = 0x4,
    kModeFirstPerson = 0x8,
    kModePlayOff = 0x10,
    kModeBOff = 0x20,
    kModeUpdated = 0x40,
    kModePaused = 0x80,
  };
  // Buttons of the engine pad; the main stick's directions at bits 24 to 27.
  enum : std::uint32_t {
    kLeft = 0x1, kRight = 0x2, kDown = 0x4, kUp = 0x8, kZ = 0x10, kR = 0x20, kL = 0x40,
    kA = 0x100, kB = 0x200, kX = 0x400, kY = 0x800, kStart = 0x1000,
    kStickLeft = 0x1000000, kStickRight = 0x2000000, kStickDown = 0x4000000, kStickUp = 0x8000000,
  };

  explicit TPlayerPad(std::int32_t port) : ZTLControllerPad(port) {}

  // Direction repeat (delay 20 and rate 6 sixtieths, in game frames), no fade, no lock.
  void init();
  // Once per frame after the engine pads were read.
  void update();
  // The main stick after the fade-in that follows suppressStick; counts the fade down.
  void getStickFaded(float out[2]);
  void suppressStick() { mStickFade = 60; }

  float mStick[2] = {};
  float mTriggers[2] = {};
  float mStickRaw[2] = {};
  float mCStick[2] = {};
  float mMenuStick[2] = {};
  std::uint32_t mActions = 0;
  std::uint32_t mActionsStarted = 0;
  std::uint32_t mActionsEnded = 0;
  std::uint16_t mMoveActive = 0;
  std::uint16_t mMoveStarted = 0;
  std::uint16_t mMoveEnded = 0;
  std::uint16_t mMode = 0;
  std::uint16_t mStickFade = 0;
  std::int32_t mLockFrames = 0;
  // Set by the event scripts; the player reads which of its inputs to ignore.
  std::uint32_t mInputInvalidation = 0;

private:
  // The action is set when its button was pressed now, or is held and the action was set before.
  void act(std::uint32_t buttons, std::uint32_t action, std::uint32_t previous);
};
