// Grass and poles: each grass group scatters blades over its placement's area, and the stage's one
// grass manager sways them all with one sine wave and draws them in two GX batches, float
// positions for near groups and 16-bit ones for far groups. Blades are camera-facing triangles,
// not models. The pole manager sets up its draw but no object ever gives it a pole.
#pragma once

#include <cstdint>

#include "Strategic/HitActor.h"
#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/objects.h"
#include "port/console/mtx/mtx.h"

class ZTLTexture;

struct GrassS16 {
  std::int16_t x, y, z;
};

class MapObjGrassGroup : public HitActor {
public:
  explicit MapObjGrassGroup(const char* name);
  ~MapObjGrassGroup() override;
  MapObjGrassGroup(const MapObjGrassGroup&) = delete;
  MapObjGrassGroup& operator=(const MapObjGrassGroup&) = delete;

  // The placement, the blade count, then the blades scattered with the game's random numbers and
  // the group registered with the manager. Without a manager, with a full one or with a refused
  // count the group makes no blades (reported under its name).
  void load(ZSPInputStream& stream) override;
  // Drawn only through the manager.
  void perform(std::uint32_t, TGfxContext&) override {}

  std::int32_t mBladeCount = 0;
  Vec* mBladeTop = nullptr;          // (x, tip y, z)
  GrassS16* mBladeBaseS16 = nullptr;  // (x, base y, z), saturated
  std::int16_t* mBladeTopS16 = nullptr;
  std::uint8_t mFar = 0;

private:
  void freeBlades();
};

class MapObjGrassManager : public TViewObj {
public:
  static constexpr std::int32_t kMaxGroups = 500;
  static constexpr std::int32_t kSwayCount = 10;
  static constexpr float kFarDistance = 800.0f;
  static constexpr std::uint8_t kAlwaysNearArea = 2;
  // Blade colours, red in the lowest byte: tips, then bases.
  static const GXColor kBladeColours[2];

  explicit MapObjGrassManager(const char* name);
  ~MapObjGrassManager() override;
  MapObjGrassManager(const MapObjGrassManager&) = delete;
  MapObjGrassManager& operator=(const MapObjGrassManager&) = delete;

  void load(ZSPInputStream& stream) override;
  // Calculation pass: the sway and each group's near or far; drawing pass: both batches.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // False when the manager has no room (the group then makes no blades).
  bool registerGroup(MapObjGrassGroup* group);
  // A group going away leaves the list (groups after it move up).
  void unregisterGroup(MapObjGrassGroup* group);
  void calc();
  void draw(const Mtx view);

  static MapObjGrassManager* instance() { return sInstance; }
  // A stage's heap goes without its destructors.
  static void forgetCurrent() { sInstance = nullptr; }

  std::int32_t mGroupCount = 0;
  std::int32_t mBladeCount = 0;
  MapObjGrassGroup** mGroups = nullptr;
  float mSwayPhase = 0.0f;
  float* mSway = nullptr;
  std::int16_t* mSwayS16 = nullptr;
  // The billboard offsets of this draw: 12 x the camera's right vector.
  float mOffsetXY[2] = {0.0f, 0.0f};
  float mOffsetZ = 0.0f;
  std::int16_t mOffsetXYS16[2] = {0, 0};
  std::int16_t mOffsetZS16 = 0;

private:
  // The blades' GX state, the camera's view in position matrix 0.
  static void setRenderState(const Mtx view);
  void drawNear() const;
  void drawFar() const;
  static MapObjGrassManager* sInstance;
};

class MapObjPoleManager : public TViewObj {
public:
  static constexpr std::int32_t kMaxPoles = 20;

  explicit MapObjPoleManager(const char* name);
  ~MapObjPoleManager() override;
  MapObjPoleManager(const MapObjPoleManager&) = delete;
  MapObjPoleManager& operator=(const MapObjPoleManager&) = delete;

  // The named-object block and a string that is not kept.
  void load(ZSPInputStream& stream) override;
  // The drawing pass sets the textured, alpha-tested state; no pole is ever registered.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  static void setRenderState(const Mtx view);

  static MapObjPoleManager* instance() { return sInstance; }
  static void forgetCurrent() { sInstance = nullptr; }

  std::int32_t mPoleCount = 0;
  TNameRef* mPoles[kMaxPoles] = {};
  ZTLTexture* mTexture = nullptr;

private:
  static MapObjPoleManager* sInstance;
};

// A value as the 16-bit pass carries it: truncated, and held at the ends of the range (a cast
// of a value outside it would be undefined).
std::int16_t grassS16(float value);
