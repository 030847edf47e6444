// The burning chestnut: a chestnut walker that glows through its material colours, carries fire
// effects, burns the player on contact and cannot be stomped while it burns. Water knocks it back
// and, once its hit points are spent, puts the fire out (it then behaves as a plain chestnut and
// does not chase); after a recovery time of walking it gets up and burns again.
//
// Factory keys "FireHamuKuri" and "FireHamuKuriManager"; the manager loads "/enemy/firehamukuri.prm"
// and binds the glow colours to each chestnut's materials.
#pragma once

#include <cstdint>

#include "Enemy/HamuKuri.h"
#include "nimbus/gx/objects.h"

class FireHamuKuriParams : public HamuKuriParams {
public:
  explicit FireHamuKuriParams(const char* path);

  TParamT<std::int32_t> mSLRecoverTimer{this, "mSLRecoverTimer", 500};
};

class FireHamuKuri : public HamuKuri {
public:
  static constexpr std::uint32_t kActorKind = HamuKuri::kFireKind;
  // The fire state in the small-enemy behaviour flags.
  static constexpr std::uint32_t kBehaveBurning = 0x1;
  static constexpr std::uint32_t kBehaveOut = 0x2;
  static constexpr std::int32_t kGlowCold = 30;
  // Frames until a second water hit is taken after a knock-back of the burning chestnut (of the
  // small enemy's pause of 30).
  static constexpr std::int32_t kWaterHitTimerAfterKnock = 20;
  static constexpr GXColorS10 kColourAStart = {500, 200, 120, 255};
  static constexpr GXColorS10 kColourBStart = {500, -40, -70, 255};

  explicit FireHamuKuri(const char* name = "\x83\x84\x83\x4C\x83\x4F\x83\x8A");  // ヤキグリ
  ~FireHamuKuri() override;

  // Overridden, in the table order.
  void init(TActorManagerBase* manager) override;
  // The generic matrix; while burning and in view the fire effects follow the carry joint.
  void setModelBaseMtx() override;
  // The chestnut's frame, then the glow.
  void control() override;
  void reset() override;
  // A burning one is knocked back, and its fire goes out when its hit points are spent.
  void hitByWater(HitActor* sender) override;
  // The walk without the look-around.
  void startWander() override;
  // The model with the goop texture, without the body colour of the plain chestnut.
  void createModel() override;
  // Message 11 always; any other attack is refused while it burns.
  bool isAttackable(std::uint32_t message) override;
  // Message 10 (a hot hit) while burning, else 14.
  void attackRuvio() override;
  // The walk counts the recovery time; it lights on its first step.
  void walkByKind(std::int32_t kind, float factor) override;

  // Non-virtual.
  void putOut();
  // The glow colours from the glow level.
  void updateGlowColours();
  FireHamuKuriParams* getFireParams() const { return mFireParams; }

  FireHamuKuriParams* mFireParams = nullptr;
  std::uint8_t mBurning = 0;
  std::int32_t mRecoverTimer = 0;
  std::int32_t mGlowLevel = 0;
  GXColorS10 mColourA = kColourAStart;
  GXColorS10 mColourB = kColourBStart;
};

class FireHamuKuriManager : public HamuKuriManager {
public:
  explicit FireHamuKuriManager(
      const char* name = "\x83\x84\x83\x4C\x83\x4F\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // ヤキグリマネージャー

  HamuKuriParams* makeParams() override;
  // "default.bmd" with 0x10240000 and the chestnut animations.
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  // After the group is made: the glow colours bound.
  void initEnemyGroup() override { bindGlowColours(); }

  // Every chestnut's glow colours to their start and onto its materials (the callbacks read the
  // fields at every draw).
  void bindGlowColours();
};

// Getting up after the fire was out: then it burns again.
struct HamuKuriNerveRecover : TNerveT<HamuKuriNerveRecover> {
  bool execute(TSpineBase* spine) const override;
};
