// The orange seal: a large seal stuck in the stage whose collision body blocks the way. It animates
// while the player is near, hurts him on contact, shrugs off plain water and is peeled off by the
// ride creature's juice, which switches its collision off at once and removes it for good.
//
// Factory keys "OrangeSeal" and "SealManager" (no parameter file). With KVR_PORT_TRACE containing
// "enemy8" it logs its nerve starts and the splash, juice and peel events.
#pragma once

#include <cstdint>

#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Strategic/script/SpineBase.h"

class TCollisionBody;
class TCollisionBodyList;

class OrangeSeal : public TGenericEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x10000024;
  static constexpr std::uint32_t kHitFlags = 0x81000000u;
  static constexpr const char* kCollisionFolder = "/scene/seal";
  static constexpr const char* kCollisionFile = "gene_orange_col1.col";
  static constexpr std::int32_t kEffectSplash = 231;
  static constexpr std::int32_t kEffectPeelA = 209;
  static constexpr std::int32_t kEffectPeelB = 210;
  static constexpr std::uint32_t kSoundSplash = 0x6802;
  static constexpr std::uint32_t kSoundJuice = 0x6809;
  static constexpr std::uint32_t kSoundPeel = 0x6010;
  static constexpr std::uint32_t kSoundNear = 0x2154;
  // The player nearer than this starts the animations; farther than the far one stops them.
  static constexpr float kNearDistance = 1000.0f;
  static constexpr float kFarDistance = 1500.0f;
  enum : std::int32_t { kAnmNone = -1, kAnmPeel = 0, kAnmStop = 1, kAnmLoop = 2, kAnmStart = 3 };

  explicit OrangeSeal(const char* name = "\x83\x56\x81\x5B\x83\x8B");  // シール
  ~OrangeSeal() override;

  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // Only message 15 from a water drop: a splash, and with juice the peel.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;

  // The collision body (null when its file did not load).
  TCollisionBody* body() const;
  void setBck(std::int32_t index);
  bool isCurBck(std::int32_t index) const;
  bool bckWillEnd() const;
  // "enemy8" lines: "<event> <name in hex> at ..." and "nerve <name in hex> <nerve> at ...".
  void trace(const char* event) const;
  void traceNerve(const char* nerve) const;

  std::int32_t mJuiceHits = 0;
  TCollisionBodyList* mCollision = nullptr;
  // Owner keys of the two peel effects.
  std::uint8_t mPeelKeys[2] = {};
};

class SealManager : public EnemyManager {
public:
  explicit SealManager(
      const char* name = "\x83\x56\x81\x5B\x83\x8B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83");  // シールマネージャ
  // "gene_orange_model1.bmd" (0x11210000).
  void makeModelDataList() override;
};

struct OrangeSealNerveIdle : TNerveT<OrangeSealNerveIdle> {
  bool execute(TSpineBase* spine) const override;
};
struct OrangeSealNerveNear : TNerveT<OrangeSealNerveNear> {
  bool execute(TSpineBase* spine) const override;
};
struct OrangeSealNervePeel : TNerveT<OrangeSealNervePeel> {
  bool execute(TSpineBase* spine) const override;
};
