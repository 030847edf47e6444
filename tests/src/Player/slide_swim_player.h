// The player of the slide and swim tests over a small map: the body stood in for (rows asked for,
// a frame, an end and a frame crossing set by the test), voices recorded.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "Player/Ruvio.h"
#include "Strategic/MathHelpers.h"
#include "Zmath/ZMath.h"
#include "tests/src/Player/collision_map.h"
#include "tools/fixtures/map/col_writer.h"

struct SlideSwimPlayer : TRuvio {
  SlideSwimPlayer() {
    if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
    // Plain ground allows the jump, as a stage's slip file says (the default is the missed jump).
    mParams.mSlip[ruvio::TPlayerParams::kSlipNormal].mMissJump.set(0);
  }
  std::int32_t row = -1;
  float rate = 0.0f;
  float frame = 0.0f;
  bool atEnd = false;
  bool passes = false;
  std::vector<std::uint32_t> voices;
  float playAnimation(std::int32_t r, float speed) override {
    row = r;
    rate = speed;
    return frame;
  }
  std::uint16_t playingAnimation() const override { return static_cast<std::uint16_t>(row); }
  float playingAnimFrame() const override { return frame; }
  bool playingAnimAtEnd() const override { return atEnd; }
  bool playingAnimPasses(float) const override { return passes; }
  void holdAnimFrameAtMost(float limit) override { frame = frame > limit ? limit : frame; }
  void startVoice(std::uint32_t id) override { voices.push_back(id); }
  bool isLockedArea() const override { return false; }
  std::int32_t eventMode() const override { return 0; }
};

// A map and the player on it; `handle` runs one pass of the status's group handler, `frame` a
// whole status loop.
struct SlideSwimStage : CollisionMap {
  SlideSwimPlayer p;
  explicit SlideSwimStage(const std::function<void(kvr::fixtures::ColFile&)>& build)
      : CollisionMap(build, "slideswim.col") {}
  void place(Vec at, std::uint32_t status, float speed, std::int16_t facing = 0) {
    p.mPosition = p.mPrevPosition = at;
    p.mFacing = p.mStickDirection = p.mModelYaw = p.mMoveDirection = facing;
    p.mStatus = status;
    p.mStatusTimer = p.mStatusPhase = 0;
    p.mStatusArg = 0;
    float h;
    const TCollisionTriangle* t;
    p.checkGroundAt(at.x, at.y + 30.0f, at.z, &h, &t);
    p.mGroundHeight = h;
    p.mGroundPoly = t;
    p.mSlopeDirection = atan2S16(t->mNormal.z, t->mNormal.x);
    p.setForwardSpeed(speed);
  }
  void handle(std::uint32_t input, float stick) {
    p.mPrevPosition = p.mPosition;
    p.mInputFlags = input;
    p.mStickMagnitude = stick;
    p.runGroup((p.mStatus >> 6) & 7);
  }
  void frame(std::uint32_t input, float stick) {
    p.mPrevPosition = p.mPosition;
    p.mInputFlags = input;
    p.mStickMagnitude = stick;
    p.runStatusLoop();
  }
};
