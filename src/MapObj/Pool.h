// Pools: flat squares of water standing on a map triangle that the player swims in and drains, and
// the one manager of a stage's pools that the water triangles name their pool through.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"
#include "MapObj/MapObjManager.h"
#include "nimbus/gx/objects.h"

class TCollisionTriangle;

class Pool : public MapObjBase {
public:
  static constexpr float kInitialHeight = 100.0f;
  static constexpr float kDrainStep = 1.0f;
  static constexpr float kEmptyBelow = 5.0f;
  static constexpr float kHalfSide = 200.0f;
  static constexpr GXColor kColour = {200, 200, 255, 200};

  explicit Pool(const char* name) : MapObjBase(name) {}
  // The base's set-up, then the pool joins the stage's pool manager when its record named no
  // other manager.
  void initMapObj() override;
  void makeObjAppeared() override;
  // The base's step, then a trace line whenever the player's water state over this pool changes.
  void executeState() override;
  // The base's passes; the draw pass also draws the water.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // The water surface drops by the drain step; below kEmptyBelow the pool is gone (false).
  bool drain();
  // The 400 x 400 square of water at the surface, in the given view.
  void draw(const Mtx view) const;
  float surfaceY() const { return mPosition.y + mHeight; }

  float mHeight = kInitialHeight;
  float mInitialHeight = kInitialHeight;
  float mDrainStep = kDrainStep;
  GXColor mColour = kColour;

private:
  // The player's water state over the pool when last traced (-1: not yet).
  std::int32_t mTracedPlayer = -1;
};

class PoolManager : public MapObjBaseManager {
public:
  static constexpr std::uint8_t kNoPool = 255;
  static constexpr float kNoPoolHeight = 99999.0f;
  static constexpr float kAboveTriangle = 100.0f;

  // Becomes the stage's pool manager.
  explicit PoolManager(const char* name);
  ~PoolManager() override;
  PoolManager(const PoolManager&) = delete;
  PoolManager& operator=(const PoolManager&) = delete;

  // The water height over a water triangle: 100 above it when it has no owner; 99999 when its
  // index names no pool; else the pool's surface.
  float getWaterHeight(const TCollisionTriangle* triangle) const;
  // Drains the triangle's pool one step; false when that emptied it.
  bool drainPool(const TCollisionTriangle* triangle) const;
  // The pool of a triangle's index; null for kNoPool, an index past the list or a dead slot.
  Pool* poolOf(const TCollisionTriangle& triangle) const;
  // The pool index a triangle carries (its attribute value's low byte).
  static std::uint8_t poolIndexOf(const TCollisionTriangle& triangle);
};

// The stage's pool manager; null between stages.
extern PoolManager* gpPoolManager;
