// A small stage for the player's environment, goop and damage tests: a map whose collision is a
// synthetic file (optionally owned by an actor, as a platform's), and a current player whose stage
// queries and status handler the test chooses. Frames run the player's whole control.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Player/Ruvio.h"
#include "Player/RuvioEffect.h"
#include "Player/RuvioAccess.h"
#include "StandIn/PlayerStandIn.h"
#include "Zmath/ZMath.h"
#include "Zstream/ZSPStream.h"
#include "tests/src/Player/collision_map.h"
#include "tests/src/Player/player_sounds.h"
#include "tools/fixtures/map/col_writer.h"

namespace env_test {

namespace fx = kvr::fixtures;

struct EnvPlayer : TRuvio {
  bool locked = false;
  std::int32_t mode = 0;
  std::uint32_t frame = 0;
  // Runs as the status handler of every frame (the movement states are not part of these tests).
  std::function<void(EnvPlayer&)> handler;
  bool isLockedArea() const override { return locked; }
  std::int32_t eventMode() const override { return mode; }
  std::uint32_t directorFrame() const override { return frame; }
  std::int32_t runGroup(std::uint32_t) override {
    if (handler) handler(*this);
    return 0;
  }
};

struct EnvStage : CollisionMap {
  EnvPlayer player;

  // The collision that `build` writes; its triangles owned by `owner` (null: the map's own).
  explicit EnvStage(const std::function<void(fx::ColFile&)>& build, void* owner = nullptr)
      : CollisionMap(build, "env.col", owner) {
    gPlayerCurrent = gPlayer = &player;
    standin::clearPlayerCalls();
    player_sounds::Reset();
    clearPlayerEffectRequests();
  }
  ~EnvStage() { clearPlayerGlobals(); }

  // Standing in the wait at the point, facing +z.
  void standAt(Vec at) {
    player.mPosition = player.mPrevPosition = at;
    player.mStatus = TRuvio::kStatusWait;
    player.mFacing = 0;
    float h;
    const TCollisionTriangle* t;
    player.checkGroundAt(at.x, at.y + 25.0f, at.z, &h, &t);
    player.mGroundHeight = h;
    player.mGroundPoly = t;
  }
  // `n` frames of control, the director's frame counter counting along.
  void frames(std::int32_t n, const std::function<void(std::int32_t)>& after = nullptr) {
    for (std::int32_t i = 1; i <= n; ++i) {
      ++player.frame;
      player.control();
      if (after) after(i);
    }
  }
};

// A floor over the whole test area at height 0.
inline void flatFloor(fx::ColFile& c, std::uint16_t kind = 0) {
  fx::col_add_floor(c, kind, -1500, -1500, 1500, 1500, 0.0f);
}

}  // namespace env_test
