// The block-shaped map objects that react to the player: the block that breaks under a hip drop,
// sand that crumbles while stood on and grows back, the block that leans under the player's
// weight, ice that melts under water, the brick hit from below, the blocks tied to another actor
// and the block a super hip drop breaks; and the floating log's push of a swimmer.
#pragma once

#include <cstdint>

#include "MapObj/HideObjBase.h"
#include "MapObj/MapObjFloatOnSea.h"
#include "MapObj/MapObjGeneral.h"
#include "nimbus/gx/objects.h"

class ZPAParticleEmitter;

class BreakableBlock : public MapObjGeneral {
public:
  static constexpr std::int32_t kRumble = 21;
  static constexpr std::int32_t kRumblePasses = 20;

  explicit BreakableBlock(const char* name) : MapObjGeneral(name) {}
  // Breaks when the player hip-drops onto it; any other touch does nothing.
  void touchPlayer(HitActor* actor) override;
};

class SandBlock : public MapObjBase {
public:
  enum : std::uint16_t { kStateWhole = 1, kStateGrowing = 2, kStateWaiting = 3, kStateCrumbling = 4, kStateGone = 5 };
  static constexpr std::int32_t kCrumbleDelay = 40;
  static constexpr std::int32_t kGoneFrames = 400;
  static constexpr float kCrumbleStep = 0.0075f;
  static constexpr float kGrowStep = 0.075f;
  static constexpr float kVanishScale = 0.05f;
  static constexpr std::uint32_t kCrumbleSound = 12458;
  static constexpr std::int32_t kEffectA = 327, kEffectB = 328;

  explicit SandBlock(const char* name) : MapObjBase(name) {}
  void initMapObj() override;
  void touchPlayer(HitActor* actor) override;
  void executeState() override;
};

class LeanBlock : public MapObjBase {
public:
  explicit LeanBlock(const char* name) : MapObjBase(name) {}
  void initMapObj() override;
  // Any touching actor: the lean towards the player while the player stands on the block.
  void touchActor(HitActor* actor) override;
  void executeState() override;
  // The placement the tilt is applied to: the model's first joint matrix now.
  virtual void captureBaseMtx();

  float mHalfX = 0.0f;
  float mHalfZ = 0.0f;
  float mLeanGain = 0.01f;
  float mReturnGain = 0.005f;
  float mLeanScale = 1.0f;
  Vec mUp = {0.0f, 1.0f, 0.0f};
  Vec mPush = {0.0f, 0.0f, 0.0f};
  Mtx mBaseMtx = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};

protected:
  // The gathered push turns the top face; the tilt goes into the model's joint matrix `joint`
  // (the first for the plain block).
  void applyTilt(std::uint32_t joint = 0);
};

class IceBlock : public MapObjBase {
public:
  static constexpr std::int32_t kEffectA = 343, kEffectB = 344, kHitEffect = 231;
  static constexpr std::uint32_t kHitSound = 26626, kMeltSound = 12409;
  static constexpr float kWaterMelt = 0.003f;
  static constexpr float kSelfMelt = 0.004f;
  static constexpr float kSelfMeltShare = 0.2f;

  explicit IceBlock(const char* name) : MapObjBase(name) {}
  std::uint32_t getModelFlags() const override { return 0; }
  void initMapObj() override;
  void calcExtra() override;
  bool hitByWater(HitActor* sender) override;
  void executeState() override;

private:
  // All three axes less `step`, the height kept within [0.01, the initial height]; the shadow follows.
  void shrink(float step);
  ZPAParticleEmitter* mEmitters[2] = {nullptr, nullptr};
};

class BrickBlock : public HideObjBase {
public:
  static constexpr std::int32_t kEffects[3] = {96, 97, 98};
  static constexpr std::uint32_t kBreakSound = 14456;
  static constexpr std::uint32_t kTentacleKind = 0x8000005;

  explicit BrickBlock(const char* name) : HideObjBase(name) {}
  void initMapObj() override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void kill() override;
};

// The blocks that die with the actor they are linked to.
class LinkedBlock : public MapObjBase {
public:
  static constexpr std::uint32_t kJuiceKind = 0x400002C6;

  explicit LinkedBlock(const char* name) : MapObjBase(name) {}
  void kill() override;
  // Chosen by the regional behaviour: the Japanese program passes touches on as every map object
  // does; the others ignore juice blocks and anything that is no map object, and die when another
  // map object touches them.
  void touchActor(HitActor* actor) override;

  float mScaleX = 1.0f;
  float mScaleY = 1.0f;
  float mScaleZ = 1.0f;
  // Not owned; only a set link that dies kills the block.
  TLiveActor* mLink = nullptr;

protected:
  void followLink();
};

class JuiceBlock : public LinkedBlock {
public:
  explicit JuiceBlock(const char* name) : LinkedBlock(name) {}
  void control() override;
  void initMapObj() override;

  // TEV colour register 1 of the model's first material; whoever makes the block may set it first.
  GXColorS10 mColour = {255, 255, 255, 255};
};

class TelesaBlock : public LinkedBlock {
public:
  explicit TelesaBlock(const char* name) : LinkedBlock(name) {}
  void control() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void updateBinder() override;
};

class SuperHipDropBlock : public HideObjBase {
public:
  static constexpr std::uint32_t kGateBit = 0x1038C;
  static constexpr std::uint32_t kMsgSuperHipDrop = 3;
  static constexpr std::uint32_t kBreakSound = 14369;

  explicit SuperHipDropBlock(const char* name) : HideObjBase(name) {}
  void afterLoad() override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;

  std::uint8_t mIsGate = 0;
};

// The log floating on the sea: after it floats, a player swimming inside its body (in the space of
// the model's first joint matrix) is moved out to the nearer long side, 141 from its axis.
class RedarLog : public MapObjFloatOnSea {
public:
  static constexpr float kHalfWidth = 141.0f;
  static constexpr float kHalfLength = 441.0f;
  static constexpr float kBottom = -232.0f;

  explicit RedarLog(const char* name) : MapObjFloatOnSea(name) {}
  void executeState() override;
  // The push alone, for any object posed by its model's first joint matrix.
  static void pushSwimmerOut(const MapObjBase& log);
};
