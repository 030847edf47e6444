// The rail platforms: the normal lift waits at nodes, changes speed and comes back after a pause;
// the rail block also turns to angles the nodes give while it travels; the wood block is a lift
// whose vanishing is a fade of its colour and a burst.
#pragma once

#include <cstdint>

#include "MapObj/RailObj.h"
#include "nimbus/gx/objects.h"

class NormalLift : public MapObjRailBase {
public:
  enum : std::uint32_t { kNodeWait = 0x800 };
  // Triangle kind of a lift's body when the record gives it a collision value.
  static constexpr std::uint16_t kLiftTriangleKind = 7;
  // Node value that leaves the speed (or the pause) as it is.
  static constexpr std::uint16_t kKeep = 0xFFFF;

  explicit NormalLift(const char* name);
  // The rail base's record, then the collision value, given to every triangle of the body.
  void load(ZSPInputStream& stream) override;
  void loadExtra(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void updateBinder() override;
  void executeState() override;
  void resetToStart() override;
  void onNodeReached() override;

  // Hidden after a reset for its pause.
  bool isPausing() const { return mRestarting != 0 && mPauseFrames != 0; }

  std::uint16_t mWaitFrames = 0;
  std::int16_t mPauseFrames = 0;
  float mCollisionValue = 0.0f;
  std::uint8_t mRestarting = 0;

protected:
  // Reads the lift's own fields after the rail's; false (with mFieldsRefused) when refused.
  bool loadLiftFields(ZSPInputStream& stream);
};

class RailBlock : public MapObjRailBase {
public:
  static constexpr std::uint16_t kKeep = 0xFFFF;
  static constexpr float kAttackRadius = 300.0f;
  static constexpr float kAttackHeight = 50.0f;
  // A turn matrix this close to the identity (each element) becomes it exactly.
  static constexpr float kIdentitySnap = 0.02f;
  // Bit of the live actor's 16-bit flag word set at initialisation.
  static constexpr std::uint16_t kLiveFlag16Bit = 0x400;

  explicit RailBlock(const char* name);
  auto getTakeMtx() const -> const float (*)[4] override;
  void setModelBaseMtx() override;
  void executeState() override;
  void initMapObj() override;

  // The model's rotation: the turn since the last node (Z·Y·X, degrees) after the earlier turns.
  void turnMatrix(Mtx out) const;

  Vec mTurnRate = {0.0f, 0.0f, 0.0f};
  Vec mTargetAngle = {0.0f, 0.0f, 0.0f};
  Vec mTurnAngle = {0.0f, 0.0f, 0.0f};
  Mtx mTurnMatrix = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};

protected:
  void placementMatrix(Mtx out) const override;

private:
  // At a reached node: the turns completed so far, and the new targets from the node.
  void takeNodeTurn();
};

class WoodBlock : public NormalLift {
public:
  static constexpr std::int32_t kBurstEffect = 109;

  explicit WoodBlock(const char* name);
  // The lift's record, then the colour; material 0 shows mShownColor.
  void load(ZSPInputStream& stream) override;
  void loadExtra(ZSPInputStream& stream) override;
  std::int32_t updateVanish() override;

  GXColorS10 mBaseColor = {255, 255, 255, 255};
  GXColorS10 mShownColor = {255, 255, 255, 255};
};
