// The one-up mushroom, which walks toward the hero (or away, or waits) and circles him once taken,
// and the springboard the hero carries, puts down and throws, stomps for a high jump and folds up
// with a spray.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"

class Mushroom1up : public MapObjBase {
public:
  enum : std::uint8_t { kTowards = 0, kAway = 1, kStays = 2 };
  static constexpr std::int32_t kLife = 1200, kBlinkFrom = 239, kCircleFrames = 180;
  static constexpr float kWalk = 3.8f, kCircleRadius = 75.0f, kCircleHeight = 200.0f, kScale = 1.5f;
  static constexpr std::uint32_t kAppearSound = 18516, kTakenSound = 18497;
  static constexpr std::int32_t kAppearEffects[2] = {229, 230};

  // `variant` < 0: taken from the record's name as it is set up (objects made by name at run time).
  explicit Mushroom1up(const char* name, std::int32_t variant = -1);
  void load(ZSPInputStream& stream) override;
  void initMapObj() override;
  void makeObjAppeared() override;
  void touchPlayer(HitActor* actor) override;
  void executeState() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // Drawn this frame: not while blinking on the director's frames 3 to 5 of every 6.
  bool shownOnFrame(std::int32_t frame) const;

  std::uint8_t mFollowing = 0;
  std::uint8_t mVariant = kTowards;
  std::uint8_t mTaken = 0;
  std::int32_t mCounter = 0;

private:
  bool mVariantFromRecord;
};

class JumpBase : public MapObjBase {
public:
  enum : std::uint8_t { kFolded, kFolding, kSettingUp, kSet, kJumping, kThrown };
  static constexpr std::uint16_t kTriangleKind = 7;
  static constexpr std::int16_t kTriangleAttribute = 10000;
  explicit JumpBase(const char* name) : MapObjBase(name) {}
  void initMapObj() override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  TLiveActor* getHolder() override;
  auto getTakeMtx() const -> const float (*)[4] override;
  void setModelBaseMtx() override;
  void executeState() override;
  void setState(std::uint8_t state);
  // Water, a killing floor and the like under the board.
  static bool isLostGround(const TCollisionTriangle* ground);

  std::uint8_t mJumpState = kSettingUp;
  std::int32_t mCounter = 0;
  HitActor* mCarrier = nullptr;

private:
  void enterState();
  void startBck(const char* name);
  void poseAtEnd(const char* name);
  bool bckEnded() const;
};
