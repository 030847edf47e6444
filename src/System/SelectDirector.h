// The scenario select of application state 8: the gradient, the 2D menu, the shine carousel and
// two particle systems over a scene built in code, run until a scenario is chosen or the player
// resets.
#pragma once

#include <cstdint>

#include "Screen/SelectMenu.h"
#include "Screen/SelectShine.h"
#include "System/Director.h"

class TFrameDisplay;
class TPlayerPad;
class TViewObj;
class ZCOMemArchive;
class ZPAEmitterSystem;
class ZPAResourceBank;

class TSelectDirector : public TDirector, public TSelectHost {
public:
  static constexpr const char* kArchivePath = "/data/select.arc";
  static constexpr std::uint16_t kPadSelectFlag = 0x1;

  explicit TSelectDirector(const char* archivePath = kArchivePath);
  ~TSelectDirector() override;

  // Starts the loader on the application's loader thread.
  void setup(TFrameDisplay* display, TPlayerPad* pad, std::uint8_t area);
  // 0 and 1 go on; 4 after a reset, 5 to go on to the stage.
  std::int32_t runFrame() override;
  // The loader thread's body: 0 with the scene built, 1 when the archive cannot be mounted.
  std::int32_t loadSelect();
  // The scene built over an archive already mounted (the director unmounts it when it goes).
  std::int32_t loadFrom(ZCOMemArchive* archive);
  // Once loaded: the menu set up, the shines placed, the intro and the fade-in started.
  void startScreen();
  void showMenuBehindShines() override;
  ZPAEmitterSystem* menuParticles() override { return mMenuParticles; }
  ZPAEmitterSystem* shineParticles() override { return mShineParticles; }

  TFrameDisplay* mDisplay = nullptr;
  TPlayerPad* mPad = nullptr;
  TSelectMenu* mMenu = nullptr;
  TSelectGrad* mGrad = nullptr;
  SelectShineManger* mShines = nullptr;
  ZCOMemArchive* mArchive = nullptr;
  ZPAResourceBank* mShineBank = nullptr;
  ZPAResourceBank* mMenuBank = nullptr;
  ZPAEmitterSystem* mShineParticles = nullptr;
  ZPAEmitterSystem* mMenuParticles = nullptr;
  std::uint8_t mLoaded = 0;
  std::uint8_t mArea = 0;
  TViewObj* mScreen2D[2] = {};
  std::uint8_t mResetHandled = 0;
  std::uint8_t mChoiceStored = 0;
  const char* mArchivePath;
  bool mLoaderRunning = false;

private:
  static void* loaderMain(void* director);
  // The frame's choice, reset and fader steps after the scene has run.
  std::int32_t leaveOrGoOn();
  // KVR_PORT_SCENARIO_SHOTS: a window shot once the menu has waited for input kRestFrames frames.
  void restingShot();
  static constexpr std::int32_t kRestFrames = 20;
  std::int32_t mRestFrames = 0;
  void buildScene();
};
