// Decorative and hurting volumes: the water spray effect, the invisible damage volume and the
// upside-down basket that bursts when killed.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"
#include "Strategic/HitActor.h"

class MapObjWaterSpray : public MapObjBase {
public:
  static constexpr std::int32_t kCylinderEffect = 340;
  static constexpr std::int32_t kCubeEffect = 341;

  explicit MapObjWaterSpray(const char* name);

  // The record, then the rate, the effect's scale and the colour; the object name picks the effect.
  void load(ZSPInputStream& stream) override;
  // The effect follows the spray each pass with its rotation, scales, rate and colour.
  void calcExtra() override;

  std::int32_t mEffectId = kCylinderEffect;
  float mRate = 0.0f;
  Vec mEffectScale = {1.0f, 1.0f, 1.0f};
  std::uint8_t mColour[4] = {};
};

class DamageObj : public HitActor {
public:
  enum : std::uint32_t { kMsgTouch = 14 };

  explicit DamageObj(const char* name);

  // The actor, then the word that picks the kind ("normal", "water"; anything else never hurts).
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // The hit set-up of loading with the given kind, for volumes made at run time.
  void setupDamage(std::uint32_t kind);
};

class BasketReverse : public MapObjBase {
public:
  explicit BasketReverse(const char* name);

  // Placed 200 above its record.
  void initMapObj() override;
  void kill() override;
};
