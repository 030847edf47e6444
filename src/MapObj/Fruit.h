// The island's fruit: balls that never run out. Eaten, lost in water or goop, or left lying too
// long, a fruit vanishes and grows again at its home; the random fruit is one of four kinds drawn
// once; the covered pineapple is eaten once for the whole game.
#pragma once

#include <cstdint>

#include "MapObj/Football.h"

class ResetFruit : public Football {
 public:
  static constexpr std::int32_t kFruitLifetime = 14400;
  static constexpr std::int32_t kRespawnFrames = 360;
  static constexpr std::int32_t kVanishFrames = 240;
  static constexpr float kGrowFactor = 1.05f;
  static constexpr float kSquashFactor = 0.96f;
  static constexpr float kSmallestScale = 0.2f;
  enum : std::uint32_t { kMsgEaten = 11, kMsgKill = 13 };

  explicit ResetFruit(const char* name);

  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void executeState() override;
  void makeObjAppeared() override;
  void drawExtra() override;
  void touchActor(HitActor* actor) override;
  bool hitByWater(HitActor* sender) override;
  std::int32_t getLifetime() const override { return kFruitLifetime; }
  void stepResting() override {}
  void stepAppearing() override;
  void stepBreaking() override;
  void checkRespawn() override;
  void takeObj(HitActor* taker) override;
  void throwObj() override;
  void checkGround(Vec* point) override;
  void landOn(Vec* point) override;
  void onLandInWater() override;
  void onLandInGoop() override;
  void onJumpedOn(HitActor* actor) override;

  // Shot out by the fruit launcher: moving with a lifetime of `frames`.
  void startMoving(std::int32_t frames);
  // Set free by a hiding place.
  void release();
  // Back to the home position at once, dead until it grows again.
  void respawnNow();

  bool isPersistent() const { return (mMapObjFlags & kFlagPersistent) != 0; }

  // Material 0's TEV colour register 1.
  std::int16_t mTint[4] = {255, 255, 255, 255};
  // One of the five fruits of the area-3 launcher: it stays dead until the launcher brings it out.
  std::uint8_t mTankFruit = 0;

 protected:
  float modelCentreHeight() const override;
  void startLifetime();
  void checkLifetime();
  void startVanishing();
  // The object trace's line of the fruit's `event` ("taken", "thrown", "water"), at its place.
  void traceFruit(const char* event) const;
};

class RandomFruit : public ResetFruit {
 public:
  explicit RandomFruit(const char* name);
  // Draws the kind and makes its record name the object name before the fruit's initialisation.
  void initMapObj() override;

  char mFruitName[32] = {};
};

class CoverFruit : public MapObjBase {
 public:
  static constexpr std::uint32_t kEatenFlag = 0x1038B;
  enum : std::uint32_t { kMsgTake = 4, kMsgEaten = 11, kTakerKind = 0x8000083 };

  explicit CoverFruit(const char* name);

  void afterLoad() override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  TLiveActor* getHolder() override;
  void setModelBaseMtx() override;

  HitActor* mHolderActor = nullptr;
};
