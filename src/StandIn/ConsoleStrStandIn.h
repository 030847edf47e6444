// Stand-in of the console strings (big stage texts), which the HUD carries for the director.
#pragma once

#include <cstdint>

#include "StandIn/StandInRegistry.h"
#include "Zscene/ZSGViewObj.h"

// The HUD's text display: its requests end at once (the title shows and is done).
class ConsoleStr : public TViewObj, public TStandInMark {
public:
  explicit ConsoleStr(const char* name) : TViewObj(name) {}
  const char* standInClass() const override { return "ConsoleStr"; }
  void perform(std::uint32_t passFlags, TGfxContext& context) override {}
  void startTitle(std::uint16_t flag) { mState = kTitleDone; }
  void showTitle() { mState = kTitleDone; }
  void beginPlay() {}
  void endStartCamera() { mState = kEntryDone; }
  void startMiss() {}
  void launchClearDemo() {}
  enum : std::int32_t { kTitleDone = 4, kEntryDone = 6 };
  std::int32_t mState = 0;
};
