// A player whose body the test stands in for: the row and rate asked for, a frame and an end set by
// the test, voices recorded; plain ground allows the jump, as a stage's slip file says (the default
// is the missed jump).
#pragma once

#include <cstdint>
#include <vector>

#include "Player/Ruvio.h"
#include "Zmath/ZMath.h"

struct BodyStandInPlayer : TRuvio {
  BodyStandInPlayer() {
    if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
    mParams.mSlip[ruvio::TPlayerParams::kSlipNormal].mMissJump.set(0);
  }
  std::int32_t row = -1;
  float rate = 0.0f;
  float frame = 0.0f;
  bool atEnd = false;
  std::vector<std::uint32_t> voices;
  float playAnimation(std::int32_t r, float speed) override {
    row = r;
    rate = speed;
    return frame;
  }
  std::uint16_t playingAnimation() const override { return static_cast<std::uint16_t>(row); }
  float playingAnimFrame() const override { return frame; }
  bool playingAnimAtEnd() const override { return atEnd; }
  void startVoice(std::uint32_t id) override { voices.push_back(id); }
  bool isLockedArea() const override { return false; }
  std::int32_t eventMode() const override { return 0; }
};
