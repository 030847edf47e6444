// Palm trees whose leaves are platforms: every leaf has its own collision body on one joint of the
// tree model and bends down and springs back under the player; and the tree that waits tiny in
// goop and grows up, shaking the ground, once the goop at its foot is cleaned or it is sprayed.
#pragma once

#include <cstdint>

#include "MapObj/MapObjGeneral.h"

class TDynamicCollisionBody;
class TMapEventSink;

// The leaves' spring of a kind of tree; a kind without a row keeps what the tree holds.
struct PalmKind {
  std::uint32_t actorKind;
  float radiusTop, radiusBottom;
  std::int32_t leaves;
  float heroPush, creaturePush, spring, damping;
};
const PalmKind* findPalmKind(std::uint32_t actorKind);

struct PalmLeaf {
  float mLeafAngle = 0.0f;  // radians
  float mLeafSpeed = 0.0f;
  TDynamicCollisionBody* mLeafBody = nullptr;
  Mtx mLeafRest = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
};

class PalmTree : public MapObjGeneral {
public:
  static constexpr std::int32_t kMaxLeaves = 16;

  explicit PalmTree(const char* name) : MapObjGeneral(name) {}
  ~PalmTree() override;
  void initMapObj() override;
  void touchPlayer(HitActor* actor) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  float getDamageRadius() const override;

  // The per-kind values of the tree's actor kind.
  void applyKind();
  // One frame of leaf i: true when it is at rest afterwards.
  bool stepLeaf(std::int32_t i);
  // Trunk radius at height h.
  float trunkRadiusAt(float h) const;

  float mRadiusTop = 0.0f, mRadiusBottom = 0.0f;
  std::int32_t mLeafCount = 0;
  PalmLeaf mLeaves[kMaxLeaves];
  float mHeroPush = 0.0f, mCreaturePush = 0.0f, mLeafSpring = 0.0f, mLeafDamping = 0.0f;
  bool mLeavesAsleep = true;
};

class MapObjTreeScale : public PalmTree {
public:
  enum : std::uint16_t { kStateWaiting = 11, kStateGrowingUp = 12, kStateGrowingOut = 13 };
  static constexpr std::uint32_t kWaitingKind = 0x4000003B, kGrownKind = 0x40000039;
  static constexpr std::uint32_t kGrowSound = 12303;
  static constexpr std::int32_t kRumble = 19, kQuake = 5, kEffect = 475, kEffectRing = 30;
  static constexpr std::uint8_t kGrowArea = 4;

  explicit MapObjTreeScale(const char* name) : PalmTree(name) {}
  void placeAfterLoad() override;
  void executeState() override;
  bool hitByWater(HitActor* sender) override;
  // Shown again and growing (from the wait).
  void startGrowing();

  TMapEventSink* mSinkEvent = nullptr;
  Vec mEffectPoints[kEffectRing] = {};
  std::int32_t mEffectIndex = 0;
  std::int32_t mFrames = 0;

private:
  void shake();
};
