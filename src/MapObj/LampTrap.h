// The two lamps that hurt the hero: the spike lamp raises and lowers its spikes on a fixed cycle;
// the iron-plate lamp is hot while lit, and sixty water hits put it out for a while. Each owns a
// hit area high above it, in the item group's hit checks.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"
#include "Strategic/HitActor.h"

class LampTrapHitArea : public HitActor {
public:
  static constexpr float kAbove = 2300.0f;
  static constexpr float kRadius = 500.0f, kHeight = 300.0f;

  LampTrapHitArea(const char* name, MapObjBase& owner, std::uint32_t kind);
  // The lamp drives the area (performOwned); the group it sits in for the hit checks does not.
  void perform(std::uint32_t, TGfxContext&) override {}
  bool receiveMessage(HitActor* sender, std::uint32_t message) override {
    return mOwner.receiveMessage(sender, message);
  }
  // Follows the lamp; while `dangerous`, every touching hero is sent `message`.
  void performOwned(std::uint32_t passFlags, bool dangerous, std::uint32_t message);

  MapObjBase& mOwner;
};

class LampTrapSpike : public MapObjBase {
public:
  enum : std::int32_t { kRising = 0, kLowering = 1, kUp = 2, kDown = 3, kShaking = 4 };
  static constexpr std::uint32_t kKind = 0x4000001E;
  static constexpr std::uint32_t kMsgHurt = 10, kMsgAreaHurt = 14;
  static constexpr std::uint32_t kUpSound = 14435;
  static constexpr std::int32_t kUpFrames = 360, kDownFrames = 120, kShakeFrames = 240;
  static constexpr float kShakeEndFrame = 6.0f;

  explicit LampTrapSpike(const char* name) : MapObjBase(name) {}
  void initMapObj() override;
  void afterLoad() override;
  void executeState() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // The spikes hurt a hero standing on the lamp now.
  bool isDangerous() const { return mDangerous; }

  std::int32_t mSpikeState = kDown;
  std::int32_t mCounter = 0;
  LampTrapHitArea* mHitArea = nullptr;

private:
  void setSpikeState(std::int32_t state);
  // The lamp's joint animation `name` from `frame` at `rateScale` × the normal rate.
  void playSpikes(const char* name, float frame, float rateScale);
  // The lamp's joint animation still at the last frame of `name`.
  void poseAtEnd(const char* name);
  bool mDangerous = false;
};

class LampTrapIron : public MapObjBase {
public:
  static constexpr std::uint32_t kKind = 0x4000001D;
  static constexpr std::uint32_t kSprayKind = 0x1000001;
  static constexpr std::uint32_t kMsgBurn = 10;
  static constexpr std::int32_t kLitHits = 60, kDarkFrames = 1200;
  static constexpr std::int32_t kOutEffect = 100, kGlowEffect = 497, kFlameEffect = 300;

  explicit LampTrapIron(const char* name) : MapObjBase(name) {}
  void initMapObj() override;
  void afterLoad() override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void executeState() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  bool isLit() const { return mDarkTimer <= 0; }

  LampTrapHitArea* mHitArea = nullptr;
  std::int32_t mLitCounter = kLitHits;
  std::int32_t mDarkTimer = 0;
};
