// Stand-ins for the classes and services of later subsystems that the application constructs or
// calls. Each keeps the name and the calls of what it stands in for, does the least the
// application needs of it, and has a row in the registry (StandInRegistry.cpp); a subsystem that
// lands replaces its stand-in and removes the row.
#pragma once

#include <cstdint>

#include "StandIn/StandInRegistry.h"
#include "Strategic/Rumble.h"
#include "System/Director.h"
#include "port/console/mtx/mtx.h"
#include "Zscene/ZSGViewObj.h"

class TFrameDisplay;
class TPlayerPad;
class ZCOHeap;
class ZSPInputStream;
class ZSPMemoryInputStream;
class ZSPOutputStream;

// ---- Player character and actor framework -------------------------------------------

// The current player's position, null without a player; whether it is in the air.
const Vec* currentPlayerPosition();
bool isPlayerAirborne();

// ---- 2D game screens -------------------------------------------------------------

// The root fader: covers the screen with its colour and uncovers it over a time.
class ScrnFader : public TViewObj, public TStandInMark {
public:
  enum : std::uint8_t { kCovered = 0, kShown = 1, kFadingOut = 2, kFadingIn = 3 };
  enum : std::int32_t { kWipeReset = 4, kWipeMark = 12, kWipeFadeIn = 14, kWipeFadeOut = 15 };

  ScrnFader(std::uint32_t rgba, float speed, const char* name);
  // Time and delay in seconds (frames at the fader's speed).
  void requestWipe(std::int32_t kind, float time, float delay);
  // The colour's red, green and blue; the cover's opacity is the fader's own.
  void setColor(std::uint32_t rgba) { mColor = rgba; }
  // Covered or shown at once.
  void setState(std::uint8_t state);
  void update();
  void draw(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  void perform(std::uint32_t passFlags, TGfxContext& context) override {}
  const char* standInClass() const override { return "ScrnFader"; }

  std::uint8_t mState = kCovered;
  std::uint32_t mColor;
  float mSpeed;
  std::int32_t mDelay = 0;      // frames before the running wipe moves
  std::int32_t mDuration = 0;   // frames of the running wipe
  std::int32_t mElapsed = 0;
};
void setWipeScreenSize(std::int32_t width, std::int32_t height);
// The mark wipe's pause step: 2 at once (the stand-in has no mark).
std::int32_t wipeCheckMarkPause();

// The two-choice video screen: stays hidden unless shown, never decides.
class ProgSelect : public TViewObj {
public:
  ProgSelect(std::int32_t initialChoice, const char* name) : TViewObj(name) {}
  void setPad(TPlayerPad* pad) { mPad = pad; }
  void setup(std::int32_t language) {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override {}

  std::uint16_t mHidden = 0xFFFF;
  std::uint8_t mDecided = 0;
  TPlayerPad* mPad = nullptr;
};

// ---- Game application, later Parts ---------------------------------------------------------------

// The scenario-select director of the 2D game screens: chooses the first scenario at once.
class TSelectDirector : public TDirector {
public:
  void setup(TFrameDisplay* display, TPlayerPad* pad, std::uint8_t area) {}
  std::int32_t runFrame() override { return 5; }
};

// The test stage-and-movie select: back to the opening at once.
class TTitleDirector : public TDirector {
public:
  void setup(TFrameDisplay* display, TPlayerPad* pad) {}
  std::int32_t runFrame() override { return 4; }
};

// ---- Services ---------------------------------------------------------------------------------

namespace standin {

// PC layer quality-of-life options.
void applyCameraOptions(float* x, float* y);
bool skipIntro();
bool skipCutscenes();
// Story presets of KVR_PORT_WARP_FLAGS.
void storyFlagExpand(const char* presets);
// VI: the digital-TV cable status; the PC has none.
std::int32_t digitalCableStatus();
void setProgressiveMode(std::int32_t flag);
// The 3D library state's flags word.
std::uint32_t& z3dSysFlags();
// Multiplayer.
std::int32_t mpApplyEnv(std::uint8_t* area, std::uint8_t* scenario);
void mpOnTitleScreen(std::int32_t state, std::int32_t area, std::int32_t scenario);
std::int32_t mpOnAppState(std::int32_t state, bool reset, std::int32_t* result, std::uint8_t* area,
                          std::uint8_t* scenario);
void mpGameFrame();
// Whether a multiplayer session runs (map objects keep moving through talks then).
bool mpSessionActive();
// The player the stand-ins above report.
void setCurrentPlayer(const Vec* position, bool airborne);
// Island mode: an archive image for an area and scenario.

}  // namespace standin
