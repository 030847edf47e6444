// The fat ghost: a large ghost that stays on its spot playing its wait animation, drools and glows
// at its hand, hurts the player on contact, shrugs off stomps, some attacks and water, and dies
// from the attacks the small enemy accepts. Every one comes from the scene; the manager makes none.
#pragma once

#include <cstdint>

#include "Enemy/MinorEnemy.h"

class DebuTelesaManager : public TMinorEnemyManager {
public:
  // デブテルサマネージャー
  static constexpr const char* kDefaultName =
      "\x83\x66\x83\x75\x83\x65\x83\x8B\x83\x54\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
  static constexpr const char* kParamPath = "/enemy/debuTelesa.prm";
  // The hit sizes every fat ghost has, whatever its file says.
  static constexpr std::int32_t kAttackRadius = 240;
  static constexpr std::int32_t kAttackHeight = 330;
  static constexpr std::int32_t kDamageRadius = 220;
  static constexpr std::int32_t kDamageHeight = 300;
  static constexpr float kNearClip = 350.0f;

  explicit DebuTelesaManager(const char* name = kDefaultName);
  ~DebuTelesaManager() override;
  // The block with the fixed sizes and body scale 1, the small-enemy manager's load, no linger.
  void load(ZSPInputStream& stream) override;
  void makeModelDataList() override;
  // The view from the camera with near 350 and the block's far clip.
  void clipEnemies(const TGfxContext& context) override;
  // The block's sizes and body-scale range set over what the file gave.
  static void fixParams(TMinorEnemyParams& params);
};

class DebuTelesa : public TMinorEnemy {
public:
  // デブテルサ
  static constexpr const char* kDefaultName = "\x83\x66\x83\x75\x83\x65\x83\x8B\x83\x54";
  static constexpr std::uint32_t kActorKind = 0x10000033;
  static constexpr const char* kWaitAnm = "debutelesa_wait";
  static constexpr std::int32_t kHandParticle = 292;
  static constexpr std::int32_t kDroolParticle = 391;
  static constexpr std::uint32_t kAttackSound = 0x2938;

  explicit DebuTelesa(const char* name = kDefaultName);
  ~DebuTelesa() override;

  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  const char* const* getAnmSoundTable() const override;
  // It is placed once and keeps its state.
  void reset() override {}
  void hitByWater(HitActor*) override {}
  bool becomeBlock() override { return false; }
  void startDefeat() override;
  void touchRuvio() override { attackRuvio(); }
  bool canBePushed(const TLiveActor*) const override { return false; }
  bool isCarriedLoad(const TNerveBase*) const override { return true; }

  // Whether the drool and hand effects are due this frame (not held, not dying).
  bool emitsEffects() const;

  std::int32_t mDroolJoint = -1;
  std::int32_t mHandJoint = -1;
  Vec mHandPos = {0.0f, 0.0f, 0.0f};
};

// Plays the wait animation and never ends.
struct DebuTelesaNerveWait : TNerveT<DebuTelesaNerveWait> {
  bool execute(TSpineBase* spine) const override;
};
