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
#include "tests/src/Player/body_stand_in_player.h"
#include "tests/src/Player/collision_map.h"
#include "tools/fixtures/map/col_writer.h"

struct SlideSwimPlayer : BodyStandInPlayer {
  bool passes = false;
  bool playingAnimPasses(float) const override { return passes; }
  void holdAnimFrameAtMost(float limit) override { frame = frame > limit ? limit : frame; }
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
