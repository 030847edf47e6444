// The rideable cloud: a coloured platform on a rail that sinks softly under the player, lets the
// player jump up through it, widens while sprayed, waits and changes speed where its nodes say,
// and blinks back to its rail's start at a restart node.
#pragma once

#include <cstdint>

#include "MapObj/RailObj.h"
#include "nimbus/gx/objects.h"

class RideCloud : public MapObjRailBase {
public:
  // Node flags of the flags byte the cloud reads (the restart one is the base's vanish node).
  enum : std::uint32_t { kNodeWait = 0x800 };
  static constexpr std::uint16_t kKeep = 0xFFFF;
  static constexpr float kRideStep = 0.015f;
  static constexpr float kSinkDepth = 80.0f;
  static constexpr float kStretchStep = 0.005f;
  static constexpr float kMaxStretch = 3.0f;
  static constexpr std::int32_t kWaterFrames = 10;
  static constexpr std::int32_t kMaxStretchFrames = 600;
  static constexpr float kDamageRadius = 300.0f;
  static constexpr float kDamageHeight = 50.0f;
  // The body's triangles while the player rises (passable from below) and otherwise.
  static constexpr std::uint16_t kPassKind = 0x400;

  explicit RideCloud(const char* name);
  // The rail base's record with the two colours; material 0 then shows them in TEV registers 1
  // and 2. No shadow of its own.
  void load(ZSPInputStream& stream) override;
  void loadExtra(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void setModelBaseMtx() override;
  void updateBinder() override;
  void executeState() override;
  std::uint8_t getShadowKind() const override { return 0; }
  void initMapObj() override;
  // Ten more frames of widening, up to 600.
  bool hitByWater(HitActor* sender) override;
  // The base's (a restart node starts the blinking), and a wait node's frames.
  void onNodeReached() override;

  // The smooth sink under a rider: 0 at blend 0 to -80 at blend 1.
  float sinkOffset() const;

  float mRideBlend = 0.0f;
  float mShadowRadius0 = 0.0f;
  std::int32_t mStretchFrames = 0;
  float mRailSpeed = 2.0f;
  Vec mStretch = {1.0f, 1.0f, 1.0f};
  std::uint16_t mWait = 0;
  GXColorS10 mColourA = {0, 0, 0, 0};
  GXColorS10 mColourB = {0, 0, 0, 0};

protected:
  void placementMatrix(Mtx out) const override;
};
