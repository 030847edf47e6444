// The rail-patrol biting fish: an underwater fish that patrols its rail graph, notices the player,
// pauses, chases him, grabs him with its mouth, dives with him, drags him off in a random direction,
// lets him go and swims back to its rail. It steers by a rotation quaternion under water friction,
// and its body for collision is a separate hit actor carried at its mouth.
#pragma once

#include <cstdint>

#include "Enemy/MinorEnemy.h"
#include "Strategic/HitActor.h"
#include "Strategic/script/SpineBase.h"

class TabePuku;
class TCollisionTriangle;

// "/enemy/tabepuku.prm".
class TabePukuParams : public TMinorEnemyParams {
public:
  TabePukuParams();
  TParamT<float> mMarchSpeed{this, "mSLMarchSpeed", 0.15f};
  TParamT<float> mAttackSpeed{this, "mSLAttackSpeed", 0.22f};
  TParamT<float> mDiveSpeed{this, "mSLDiveSpeed", 0.4f};
  TParamT<float> mWaterFric{this, "mSLWaterFric", 0.95f};
  TParamT<float> mTurnSlerpRate{this, "mSLTurnSlerpRate", 0.05f};
  TParamT<float> mApartHeight{this, "mSLApartHeight", 500.0f};
  TParamT<float> mCorrectY{this, "mSLCorrectY", -40.0f};
  TParamT<float> mCorrectZ{this, "mSLCorrectZ", 150.0f};
  TParamT<float> mTerritoryRange{this, "mSLTerritoryRange", 1000.0f};
  TParamT<float> mDragLength{this, "mSLDragLength", 2500.0f};
};

// The fish's hit body: what it meets is met by the fish (messages go to it).
class TabePukuBody : public HitActor {
public:
  explicit TabePukuBody(TabePuku* owner,
                        const char* name = "\x83\x5E\x83\x78\x83\x76\x83\x4E\x97\x70\x93\x96\x82\xBD\x82\xE8");  // タベプク用当たり
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;

  TabePuku* mOwner;
  Vec mStep = {0.0f, 0.0f, 0.0f};
  float mProbeHeight = 0.0f;
  float mRadius = 0.0f;
  float mGroundY = 0.0f;
  const TCollisionTriangle* mGroundTriangle = nullptr;
  std::uint8_t mAboveGround = 0;
  std::uint8_t mWallHit = 0;
};

class TabePuku : public TMinorEnemy {
public:
  static constexpr std::uint32_t kKind = 0x10000035;
  enum : std::int32_t { kAnmChase = 0, kAnmSearch = 1, kAnmSwim = 2 };

  explicit TabePuku(const char* name = "\x83\x76\x83\x4E\x83\x76\x83\x4E\x28\x83\x8C\x81\x5B\x83\x8B\x8F\x84\x89\xF1\x29");  // プクプク(レール巡回)
  ~TabePuku() override;

  // Overridden, in the table order.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  auto getRootMtx() const -> const float (*)[4] override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void executeState() override;
  void checkGroundCollision() override;
  void kill() override;
  const char* const* getAnmSoundTable() const override;
  // Generating it again changes only its shadow.
  void reset() override;
  void hitByWater(HitActor*) override {}
  void touchRuvio() override;
  void checkFallOut() override {}
  void onDefeated() override;
  bool isCarriedLoad(const TNerveBase* nerve) const override;
  bool findRuvio(float factor) override;

  TabePukuParams* getTabeParams() const;
  // The current (or, between nerves, the last) nerve is the bite, the dive or the drag.
  bool isGrabbing() const;
  bool isChasing() const;
  // One steering step toward the direction, then the thrust step.
  void steer(const Vec& direction);
  // The chase is over: the player too high or low, too far, or the fish too far from its rail.
  bool givesUp() const;
  // A held player is let go (message 8) and forgotten.
  void releasePlayer();

  TabePukuBody* mBody = nullptr;
  Quaternion mOrientation = {0.0f, 0.0f, 0.0f, 1.0f};
  mutable Mtx mCarryMtx = {};
  std::uint16_t mMouthJoint = 0;
  std::uint8_t mWallHit = 0;
  float mDiveStartY = 0.0f;
  Vec mDragDir = {0.0f, 0.0f, 1.0f};
  // The player while he is held (he is no live actor, so not the live actor's held link).
  HitActor* mHeldPlayer = nullptr;
};

class TabePukuManager : public TMinorEnemyManager {
public:
  explicit TabePukuManager(
      const char* name = "\x83\x76\x83\x4E\x83\x76\x83\x4E\x28\x83\x8C\x81\x5B\x83\x8B\x8F\x84\x89\xF1\x29\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // プクプク(レール巡回)マネージャー
  ~TabePukuManager() override;
  void load(ZSPInputStream& stream) override;
  void makeModelDataList() override;
};

struct TabePukuNervePatrol : TNerveT<TabePukuNervePatrol> {
  bool execute(TSpineBase* spine) const override;
};
struct TabePukuNerveNotice : TNerveT<TabePukuNerveNotice> {
  bool execute(TSpineBase* spine) const override;
};
struct TabePukuNerveChase : TNerveT<TabePukuNerveChase> {
  bool execute(TSpineBase* spine) const override;
};
struct TabePukuNerveReturn : TNerveT<TabePukuNerveReturn> {
  bool execute(TSpineBase* spine) const override;
};
struct TabePukuNerveBite : TNerveT<TabePukuNerveBite> {
  bool execute(TSpineBase* spine) const override;
};
struct TabePukuNerveDive : TNerveT<TabePukuNerveDive> {
  bool execute(TSpineBase* spine) const override;
};
struct TabePukuNerveDrag : TNerveT<TabePukuNerveDrag> {
  bool execute(TSpineBase* spine) const override;
};
