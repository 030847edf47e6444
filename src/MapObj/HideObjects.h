// The objects that hide an item and differ only in what lets it out: a touch from below, water, a
// fruit, a hip drop, the right fruit in a basket, a picture washed clean (alone or as one of a
// pair), and the boxes a hip drop breaks.
#pragma once

#include <cstdint>

#include "MapObj/HideObjBase.h"

class HideObj : public HideObjBase {
public:
  explicit HideObj(const char* name) : HideObjBase(name) {}
  // The hero rising into it from below, in the air.
  void touchPlayer(HitActor* actor) override;
};

class WaterHitHideObj : public HideObjBase {
public:
  explicit WaterHitHideObj(const char* name) : HideObjBase(name) {}
  bool hitByWater(HitActor* sender) override;
};

class FruitHitHideObj : public HideObjBase {
public:
  explicit FruitHitHideObj(const char* name) : HideObjBase(name) {}
  // A fruit touching it lets the item out and is killed.
  void touchActor(HitActor* actor) override;
};

class HipDropHideObj : public HideObjBase {
public:
  static constexpr std::uint32_t kHipDropStatus = 0x8008A9;

  explicit HipDropHideObj(const char* name) : HideObjBase(name) {}
  void touchPlayer(HitActor* actor) override;
};

class FruitBasket : public HideObjBase {
public:
  static constexpr std::uint32_t kAcceptSound = 14345, kRightSound = 18442, kEmptySound = 14414;
  static constexpr std::uint32_t kWrongSound = 18493;
  static constexpr std::uint32_t kFruitCount = 5;

  explicit FruitBasket(const char* name) : HideObjBase(name) {}
  // A tilted basket catches fruit from below: a wider, taller hit.
  void afterLoad() override;
  void touchActor(HitActor* actor) override;
  // The fruit lies in the basket (stands on it, or for a tilted basket is under it as its roof).
  virtual void checkFruit(MapObjBase& fruit);
  virtual void acceptFruit(MapObjBase& fruit);

  // The counter of fruit index 0 (banana) to 4 (coconut); a plain basket counts nothing (0).
  virtual std::uint32_t getFruitNum(std::uint32_t index) const;
  virtual void clearFruitNum() {}

  // 0: no particular fruit.
  std::uint32_t mWantedKind = 0;
};

class FruitBasketEvent : public FruitBasket {
public:
  explicit FruitBasketEvent(const char* name) : FruitBasket(name) {}
  void acceptFruit(MapObjBase& fruit) override;
  std::uint32_t getFruitNum(std::uint32_t index) const override;
  void clearFruitNum() override;

  // Banana, durian, papaya, pine, coconut.
  std::uint32_t mFruitNum[kFruitCount] = {};
};

class PictureHideObj : public HideObjBase {
public:
  enum : std::int16_t { kStateIdle = 0, kStateAuto = 1, kStateBarrel = 2, kStateDone = 3 };
  enum : std::uint8_t { kModeUp = 0, kModeDown = 1 };
  static constexpr std::uint32_t kBarrelKind = 0x4000005A;
  static constexpr std::uint32_t kPosterKind = 0x400001A1, kPictureKind = 0x400001A2;
  static constexpr std::int32_t kDropEffect = 231;
  static constexpr std::uint32_t kDropSound = 26626, kPosterSound = 10606, kPosterDoneSound = 10607;
  static constexpr std::uint32_t kDoneSound = 18509;

  explicit PictureHideObj(const char* name) : HideObjBase(name) {}
  void loadExtra(ZSPInputStream& stream) override;
  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  bool hitByWater(HitActor* sender) override;
  void executeState() override;
  void touchActor(HitActor* actor) override;

  virtual Vec releasePoint() const { return mPosition; }
  virtual void complete();
  virtual void addAlpha(float d);
  // Completes at once (a peer's world event).
  void finish();

  std::uint8_t mMode = kModeUp;
  float mStep = 1.8f;
  float mBarrelStep = 1.0f;
  float mSpeed = 0.4f;
  float mAlpha = 0.0f;
  float mAlphaMin = 0.0f;
  float mAlphaMax = 255.0f;
  std::uint8_t mColours[3][4] = {};
  std::uint8_t mAlphaByte = 0;
  std::int16_t mPictureState = kStateIdle;

protected:
  // The alpha into the byte and the materials.
  void storeAlpha();
  float farEnd() const { return mMode == kModeUp ? mAlphaMax : mAlphaMin; }
  bool mColoursMissing = false;
  const char* mColoursRefused = "";
};

// The Rudoza picture: once done it answers a close touch with a sound, at most once a second
// and once per touch; its completion has sounds of its own.
class PictureRudoza : public PictureHideObj {
public:
  static constexpr float kTouchRange = 200.0f;
  static constexpr std::int32_t kTouchWait = 60;
  static constexpr std::uint32_t kTouchSound = 10453, kDoneSoundAt = 10457;

  explicit PictureRudoza(const char* name) : PictureHideObj(name) {}
  void executeState() override;
  void touchActor(HitActor* actor) override;
  void complete() override;

  // Set by the touch that sounded; cleared once nothing touches the picture.
  bool mTouched = false;

private:
  bool isRudoza() const;
};

class PictureTwin : public PictureHideObj {
public:
  static constexpr std::uint32_t kCameraBytes = 24;
  static constexpr std::int32_t kCoinEffect = 88;
  static constexpr std::uint32_t kAppearSound = 18499;

  explicit PictureTwin(const char* name) : PictureHideObj(name) {}
  // Finds the partner by name: "ふたご落書きＢ" and the four bytes after "ふたご落書きＡ" in its own.
  void afterLoad() override;
  Vec releasePoint() const override { return mPartner != nullptr ? mPartner->mPosition : mPosition; }
  void complete() override;

  PictureTwin* mPartner = nullptr;
  // "<name>カメラ", cut to fit.
  char mCamera[kCameraBytes + 1] = {};
};

// The watermelon block and the wood box: a hip drop breaks them, and the item comes out when the
// break animation has played.
class BreakableHideBlock : public HideObjBase {
public:
  enum : std::uint16_t { kStateBreaking = 2 };
  static constexpr std::uint32_t kMsgHipDrop = 1;
  static constexpr std::uint32_t kMelonKind = 0x400002C3;
  static constexpr std::int32_t kMelonEffectA = 107, kMelonEffectB = 108;
  static constexpr std::uint32_t kMelonSound = 14499;

  explicit BreakableHideBlock(const char* name) : HideObjBase(name) {}
  void initMapObj() override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void kill() override;
  void executeState() override;
};

class WoodBox : public BreakableHideBlock {
public:
  static constexpr std::uint32_t kKind = 0x4000001C;
  static constexpr std::uint32_t kBreakSound = 14346;
  static constexpr float kProbeSide = 50.0f, kProbeAbove = 1000.0f, kStandWithin = 10.0f;

  explicit WoodBox(const char* name) : BreakableHideBlock(name) {}
  // Also breaks the other boxes the hero stands on.
  void kill() override;
};
