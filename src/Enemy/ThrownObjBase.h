// The base of what an enemy carries and throws (goop drops, spit): it borrows its model from its
// owner's manager, follows the owner while held, flies under gravity growing from a speck to full
// size once thrown, ends its flight on landing, on a wall, on touching anything but the player
// (whom it hurts) and on leaving the map. Subclasses add the throw and their landing, touch and
// follow steps.
#pragma once

#include <cstdint>

#include "Enemy/GenericEnemy.h"

class TCollisionTriangle;

class TThrownObjBase : public TGenericEnemy {
public:
  enum State : std::int32_t { kIdle = 0, kHeld = 1, kFirstFlight = 2 };
  static constexpr float kHeldScale = 0.01f;
  static constexpr std::uint32_t kMsgTouch = 14;

  explicit TThrownObjBase(const char* name);
  ~TThrownObjBase() override;

  // Overridden, in the table's order.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override { return false; }
  void setModelBaseMtx() override;
  void checkGroundCollision() override;
  void control() override;
  void kill() override;

  // Appended, in order.
  // The model of that name from the owner's manager's models.
  virtual void attachTo(TGenericEnemy* owner, const char* modelName);
  virtual void hold();
  virtual void onLanded();
  // The player is hurt (message 14); anything else but the owner ends the object.
  virtual void checkTouch();
  virtual void followOwner();
  virtual void performIdle() {}
  virtual void land(float height);
  virtual void onWallHit(const TCollisionTriangle* wall);
  // Killing ground or outside the map: the object ends, and takes a hidden owner with it.
  virtual void checkFallOut();
  virtual void postMove() {}
  // Doubles the scale while below the grow-to scale, then sets it.
  virtual void grow();

  std::int32_t mState = kIdle;
  std::int32_t mCounter = 0;
  TGenericEnemy* mOwner = nullptr;
  float mGrowToScale = 1.0f;
  bool mGroundFrozen = false;
};
