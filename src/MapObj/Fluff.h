// Dandelion fluff and its manager: 32 fluffs drift with a shared wind, sway and sink; one of them,
// the current one, starts at the manager to be ridden; when it has sunk far enough the manager
// raises a wind, lets it calm and starts the next current fluff at its own place.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"

class FluffManager;

class Fluff : public MapObjBase {
public:
  enum : std::uint16_t { kStateFloating = 1, kStateGrowing = 2, kStateShrinking = 3, kStateAway = 4 };
  static constexpr float kLimitX = 14848.0f, kLimitZ = 19968.0f;
  static constexpr float kRespawnY = 5000.0f, kLowest = -1000.0f, kWallRadius = 100.0f;
  static constexpr float kTinyScale = 0.0001f, kGrowStep = 0.01f, kShrinkStep = 0.05f, kGoneBelow = 0.1f;
  static constexpr std::int32_t kAwayFrames = 240, kGoneEffect = 229;
  static constexpr float kDamageRadius = 20.0f;
  static constexpr std::uint32_t kGoneSound = 14461;
  // The wind counts as still while its squared length is at most this.
  static constexpr float kStillWind = 0.0000038f;

  explicit Fluff(const char* name) : MapObjBase(name) {}
  // The base's set-up; a damage radius of 20.
  void initMapObj() override;
  // Appears growing from nothing at a random home, with a wind factor and sway of its own.
  void appear() override;
  void executeState() override;
  // Lets go of what hangs from it and shrinks away.
  void kill() override;
  // Pushed away from the drop.
  bool hitByWater(HitActor* sender) override;
  // Message 5: the sender hangs from it (the hero is no live actor, so the base's held link
  // cannot name it).
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  // What hangs from it gets message 8, and both links are cleared.
  void releaseHanging();

  float mSwayRadius = 300.0f;
  float mSinkSpeed = 0.5f;
  float mYawSin = 0.0f, mYawCos = 1.0f;
  float mSwayAngle = 0.0f;
  float mSwayStep = 0.3f;
  float mWindFactor = 1.0f;
  float mDrift[2] = {0.0f, 0.0f};
  float mPushFactor = 1.0f;
  float mDamping = 0.95f;
  FluffManager* mFluffManager = nullptr;
  std::uint8_t mRidden = 0;
  Vec mPushVelocity = {0.0f, 0.0f, 0.0f};
  HitActor* mHanging = nullptr;

private:
  void drift();
};

class FluffManager : public MapObjBase {
public:
  enum : std::uint16_t { kStateWaiting = 1, kStateBlowing = 2, kStateCalming = 3 };
  static constexpr std::int32_t kMaxFluffs = 32;
  static constexpr float kNextAbove = 100.0f, kNextAwayFromPlayer = 3000.0f, kCalmBelow = 1.0f;
  static constexpr std::uint32_t kWindSound = 14468;
  // １つ目のわた毛, ２つ目のわた毛, わた毛
  static constexpr const char kFirstName[] = "\x82\x50\x82\xC2\x96\xDA\x82\xCC\x82\xED\x82\xBD\x96\xD1";
  static constexpr const char kSecondName[] = "\x82\x51\x82\xC2\x96\xDA\x82\xCC\x82\xED\x82\xBD\x96\xD1";
  static constexpr const char kOtherName[] = "\x82\xED\x82\xBD\x96\xD1";

  explicit FluffManager(const char* name);
  ~FluffManager() override;
  FluffManager(const FluffManager&) = delete;
  FluffManager& operator=(const FluffManager&) = delete;
  // The ride drop, the wind's strength and how long it blows.
  void loadExtra(ZSPInputStream& stream) override;
  // The ground probe, then the fluffs are made.
  void placeAfterLoad() override;
  void executeState() override;
  // A random point of the fluff area: x and z within the spread, y up to the manager's height.
  Vec randomHome() const;

  // The wind every fluff of the stage drifts with; the stage's one manager keeps it.
  static Vec sWind;

  float mSpread[2] = {5000.0f, 5000.0f};
  std::int32_t mRideDrop = 0;
  float mWindStrength = 0.0f;
  std::int32_t mWindFrames = 0;
  Vec mWindPush = {0.0f, 0.0f, 0.0f};
  float mWindDecay = 0.998f;
  Fluff* mCurrent = nullptr;
  Fluff* mNext = nullptr;
  std::int32_t mFluffCount = 0;
  std::int32_t mFluffMax = kMaxFluffs;
  Fluff* mFluffs[kMaxFluffs] = {};

private:
  Fluff* makeFluff(const char* name);
  void chooseNext();
  void startNextCurrent();
};
