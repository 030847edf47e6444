// Two water targets of the hub town that hide a shine each: the statue that turns with every
// water hit and, after the last one, spins out for two more turns and settles where it began; and
// the bells, which fade as water hits them, swing and ring when the hero touches them, and once
// emptied ring by themselves every few minutes.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"
#include "nimbus/gx/objects.h"

// What the statue and the bells share: the fading colour the model's first material reads, and
// the water hits still needed.
class TownWaterTarget : public MapObjBase {
public:
  static constexpr std::int32_t kHits = 1000;
  static constexpr std::uint8_t kFullAlpha = 100;
  static constexpr std::int32_t kSplashEffect = 231;
  static constexpr std::uint32_t kShineSound = 18506;

  TownWaterTarget(const char* name, std::uint32_t doneFlag) : MapObjBase(name), mDoneFlag(doneFlag) {}
  // The base's set-up; with the shine already taken, invisible and with no hits left.
  void initMapObj() override;
  // One hit less, the colour faded to match; true when that was the last.
  bool takeHit();
  bool isDone() const { return mHitsLeft == 0; }

  GXColor mKonstColor = {255, 255, 255, kFullAlpha};
  std::int32_t mHitsLeft = kHits;
  std::uint32_t mDoneFlag;
};

class MonumentShine : public TownWaterTarget {
public:
  static constexpr std::uint32_t kDoneFlag = 0x10063;
  static constexpr std::uint32_t kHitSound = 26626;
  static constexpr float kPush = 0.004f, kDecay = 0.9992f, kSettleSpeed = 0.1f, kSettleStep = 0.1f;
  // シャイン（モニュメントシャイン用）, モニュメントシャインカメラ
  static constexpr const char kShineName[] =
      "\x83\x56\x83\x83\x83\x43\x83\x93\x81\x69\x83\x82\x83\x6A\x83\x85\x83\x81\x83\x93\x83\x67\x83\x56\x83\x83\x83"
      "\x43\x83\x93\x97\x70\x81\x6A";
  static constexpr const char kShineCamera[] =
      "\x83\x82\x83\x6A\x83\x85\x83\x81\x83\x93\x83\x67\x83\x56\x83\x83\x83\x43\x83\x93\x83\x4A\x83\x81\x83\x89";

  explicit MonumentShine(const char* name) : TownWaterTarget(name, kDoneFlag) {}
  void initMapObj() override;
  bool hitByWater(HitActor* sender) override;
  void executeState() override;

  float mSpin = 0.0f;
  std::int32_t mTurns = 0;
  std::int8_t mSpinDir = 1;
  std::uint8_t mDone = 0;
};

class BellBrenzo : public TownWaterTarget {
public:
  enum : std::int32_t { kKindPolice = 0, kKindTV = 1 };
  static constexpr float kRingableBelow = 0.01f, kRingPush = 0.5f, kPull = 0.01f, kSwingLimit = 30.0f;
  static constexpr float kSwingKeep = 0.9995f, kSelfRingAhead = 100.0f;
  static constexpr std::int32_t kSelfRingFrames = 21600, kSelfRingSpread = 14400;
  // Dings of a bell with hits left, then of an emptied one, by side.
  static constexpr std::uint32_t kDings[2][2] = {{14504, 14505}, {14501, 14502}};

  BellBrenzo(const char* name, std::int32_t kind);
  void initMapObj() override;
  // Swung from the point, unless it still swings faster than kRingableBelow degrees a frame.
  void ring(const Vec& point);
  void touchPlayer(HitActor* actor) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  bool hitByWater(HitActor* sender) override;
  void executeState() override;
  void setModelBaseMtx() override;
  bool isPolice() const { return mKind == kKindPolice; }

  std::int32_t mKind;
  Vec mSwingAxis = {1.0f, 0.0f, 0.0f};
  float mSwingAngle = 0.0f;
  float mSwingSpeed = 0.0f;
  std::int32_t mSelfRingTimer = 0;
  std::uint8_t mDingSide = 0;
};
