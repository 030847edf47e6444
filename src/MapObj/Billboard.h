// The spinning billboard: an item-hiding object that spins away from whatever touches it or hits
// it with water, and throws its item out sideways when water hits it.
#pragma once

#include <cstdint>

#include "MapObj/HideObjBase.h"

class ZSISoundHandle;

class Billboard : public HideObjBase {
public:
  static constexpr float kSpinLockFrames = 33.0f;
  static constexpr std::uint32_t kSpinSound = 14415;
  enum : std::uint16_t { kAnimSpinLeft = 1, kAnimSpinRight = 2 };

  explicit Billboard(const char* name) : HideObjBase(name) {}

  void touchActor(HitActor* actor) override;
  // The spin; then the item, while held, flies out along the board's side.
  bool hitByWater(HitActor* sender) override;

  // Spins away from the actor's side, unless a spin is still in its first 33 frames.
  void spin(const HitActor& actor);

  ZSISoundHandle* mSpinSound = nullptr;
};
