// The view under the sea: a filter model held in front of the camera while the camera is below the
// water surface, and a model whose first texture samples the copy of the screen. The map makes
// both for stages with sea and calls their set-up.
#pragma once

#include <cstdint>

#include "Zscene/ZSGActor.h"

class TAnmModel;

class UnderwaterFilterModel : public TSceneActor {
public:
  static constexpr std::uint32_t kLoaderFlags = 0x11210000;
  // The camera kind of a camera animation (a demo): no filter then.
  static constexpr std::int32_t kDemoCameraKind = 73;

  explicit UnderwaterFilterModel(const char* name);
  ~UnderwaterFilterModel() override;
  UnderwaterFilterModel(const UnderwaterFilterModel&) = delete;
  UnderwaterFilterModel& operator=(const UnderwaterFilterModel&) = delete;

  // "/common/map/UnderWaterFilter.bmd" with the map objects' animation data; false when it does
  // not load (said; the filter never shows).
  bool setup();
  // Nothing without a model, in a talk or demo, with a camera animation, or above the water;
  // otherwise the model is fixed in camera space and performed.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // Whether the camera at (x, y, z) is under the water: always below y 0.
  static bool cameraUnderwater(float x, float y, float z);

  TAnmModel* mModel = nullptr;
  // Whether the last pass showed the filter (the trace's state).
  bool mShown = false;
};

class UnderwaterIndirectModel : public TSceneActor {
public:
  static constexpr std::uint32_t kLoaderFlags = 0x11210000;

  explicit UnderwaterIndirectModel(const char* name);
  ~UnderwaterIndirectModel() override;
  UnderwaterIndirectModel(const UnderwaterIndirectModel&) = delete;
  UnderwaterIndirectModel& operator=(const UnderwaterIndirectModel&) = delete;

  // "/common/map/UNDERwater.bmd" with its texture-matrix animation "underwater", its first texture
  // replaced by the screen copy's image. False when the model does not load (said).
  bool setup();
  // This object draws nothing itself.
  void perform(std::uint32_t, TGfxContext&) override {}

  TAnmModel* mModel = nullptr;
};
