// Actors that ask the HUD for a balloon-help message while the player touches them: BalloonHelp
// stays quiet while its watched object's first state bit is set, SwitchHelp once its watched
// switch is pressed.
#pragma once

#include <cstdint>

#include "Strategic/HitActor.h"
#include "port/build_info.h"

class TKXConsole2;

// The message id of a help actor whose data holds `value`: from entry 51 on (0xE0030, entry 48, in
// the Japanese build).
std::int32_t balloonHelpMessage(port::Region region, std::uint32_t value);

class BalloonHelp : public HitActor {
public:
  explicit BalloonHelp(const char* name);
  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // Whether the watched object keeps this help quiet.
  virtual bool isSuppressed() const;

  std::int32_t mMessage = -1;
  char mWatchedName[64] = {};
  TNameRef* mWatched = nullptr;
  TKXConsole2* mConsole = nullptr;
  std::uint8_t mShowing = 0;
};

class SwitchHelp : public BalloonHelp {
public:
  using BalloonHelp::BalloonHelp;
  bool isSuppressed() const override;
};
