// Items: the map objects the player collects by touching them. They spin in step with every other
// item, cannot be touched for a while after they appear, and those made while the stage runs
// vanish after a limited life. The item manager turns the shared rotation, keeps the pool of
// run-time coins and the one invisible coin, finds free items of a kind and makes shines appear.
#pragma once

#include <cstdint>

#include "MapObj/MapObjGeneral.h"
#include "MapObj/MapObjManager.h"

class Coin;
class Shine;

class Item : public MapObjGeneral {
public:
  // Item bits of mMapObjFlags.
  enum : std::uint32_t {
    kFlagGrowIn = 0x2000000,
    kFlagNoSpin = 0x4000000,
    kFlagSharedMtx = 0x8000000,
    kFlagNeverExpires = 0x10000000,
    kFlagMusicBack = 0x20000000,
  };
  // Hit flag 0x1: off the hit grid (untouchable).
  static constexpr std::uint32_t kHitOff = 0x1;
  static constexpr std::int32_t kLifeTime = 480;
  static constexpr std::int32_t kAppearDelay = 120;
  static constexpr std::uint32_t kPlayerKind = 0x80000001;
  static constexpr std::uint32_t kTongueKind = 0x08000083;
  static constexpr std::uint32_t kMsgExpired = 5;

  explicit Item(const char* name);

  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void setModelBaseMtx() override;
  void appear() override;
  void initMapObj() override;
  void calcExtra() override;
  void touchPlayer(HitActor* actor) override;
  void stepAppearing() override;
  void stepResting() override;

  // Restarts the item's phases: untouchable for mAppearDelay, then `frames` of life.
  void setLifeTime(std::int32_t frames);
  // The generic collection: the collector is told (message 14), the item dies and a respawning
  // one comes back at its initial placement.
  virtual void collect(HitActor* collector);

  // The item's movement-pass step: touchable when the delay is over, and the life then starts.
  void stepTouchability();
  // The shared rotation copied into the model (the calculation pass's start).
  void applySharedRotation();
  bool isTouchable() const { return (mHitFlags & kHitOff) == 0; }
  // Collected already (breaking or dead), expired, or waiting dead in a pool: a collection message
  // then counts nothing. A held item stays collectable (the creature's tongue takes, then swallows).
  bool isCollectable() const { return (mLiveFlag & LIVE_DEAD) == 0 && mState != kStateBreaking; }

  HitActor* mOwner = nullptr;
  std::int32_t mLifeTime = 0;
  std::int32_t mAppearDelay = 0;
};

class ItemManager : public MapObjBaseManager {
public:
  static constexpr std::uint32_t kCoinKind = 0x2000000E;
  static constexpr std::uint32_t kNozzleBoxKind = 0x20000068;
  static constexpr std::uint32_t kPooledCoins = 20;
  static constexpr std::uint32_t kGroundNoDrop = 0x10;

  // Becomes the stage's item manager, unless the stage has one already (reported).
  explicit ItemManager(const char* name);
  ~ItemManager() override;
  // The base manager's fields, then the shared invisible coin.
  void load(ZSPInputStream& stream) override;
  // The pooled coins and the two large bottles, behind the placed items.
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  static bool isFreeItemOfKind(const TLiveActor* item, std::uint32_t kind);
  Item* findFreeItemOfKind(std::uint32_t kind) const;
  // The free item a drop makes appear; a pooled coin forgets the owner of its last drop.
  Item* takeFreeItemOfKind(std::uint32_t kind) const;
  // Null over ground that forbids drops, or when no item of the kind is free.
  Item* makeItemAppearAt(float x, float y, float z, std::uint32_t kind, bool toGround);
  // The same over every map object of the manager, items or not (the fruit are balls).
  MapObjBase* findFreeObjOfKind(std::uint32_t kind) const;
  MapObjBase* makeObjAppearAt(float x, float y, float z, std::uint32_t kind, bool toGround);
  Item* appearItemOfKind(std::uint32_t kind);
  Item* makeItemAppearedOfKind(std::uint32_t kind);
  // Null when no scene object of the name exists.
  Shine* makeShineAppearWithDemo(const char* shineName, const char* cameraName, float x, float y, float z);
  Shine* makeShineAppearWithDemoOffset(const char* shineName, const char* cameraName, float dx, float dy, float dz);
  Shine* makeShineAppearAt(const char* shineName, std::int32_t totalFrames, float x, float y, float z,
                           std::int32_t delay, std::int32_t rise, std::int32_t settle);
  void reopenNozzleBoxes(std::int32_t nozzleKind);
  // Blue coins 0-49, the red coin 200, the invisible coin 100; null for any other code.
  Coin* makeCoinOfCode(std::uint32_t code);
  Coin* makeCoin();

  const float (*sharedRotation() const)[4] { return mSharedRotation; }

  // The height an item dropped at (x, y, z) appears at; false over ground that forbids drops.
  bool dropHeight(float x, float* y, float z, bool toGround) const;

  float mSharedRotation[3][4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  float mRotationSpeed = 2.0f;
  float mRotationAngle = 0.0f;
  Coin* mEmptyCoin = nullptr;
  // The items the scene placed (the pool follows them in the actor list).
  std::uint32_t mPlacedCount = 0;
};

// The stage's item manager (its first); null between stages (cleared with the stage).
extern ItemManager* gpItemManager;
