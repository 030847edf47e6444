// The rooted flower-headed enemy: it hides underground under a flower it borrows from the flower
// manager, bursts up when the player comes within mSLAppearDist, turns to face him and lunges with
// its head when he is close, and hides again when he leaves. Only its head can be hit: a stomp on
// the head defeats it, water on the head stuns it (or makes its next lunge one pass longer). It
// never leaves its home spot. Killed while it waits in animation 7 it drops three coins.
//
// Factory keys "HanaSamboManager" and "HanaSambo"; the manager loads "/enemy/hanasambo.prm". With
// KVR_PORT_TRACE containing "enemy7" it logs its nerve starts and key events (flower, lunge, kill).
#pragma once

#include <cstdint>

#include "Enemy/MinorEnemy.h"
#include "Strategic/HitActor.h"
#include "Strategic/script/SpineBase.h"

class HanaSambo;
class SamboFlower;
class TBindShadow;

class HanaSamboParams : public TMinorEnemyParams {
public:
  explicit HanaSamboParams(const char* path);

  TParamT<float> mSLAttackDist{this, "mSLAttackDist", 200.0f};
  TParamT<std::int32_t> mSLAttackInterval{this, "mSLAttackInterval", 200};
  TParamT<float> mSLAppearDist{this, "mSLAppearDist", 800.0f};
  TParamT<float> mSLHideDist{this, "mSLHideDist", 1000.0f};
  TParamT<std::int32_t> mSLAttackingTime{this, "mSLAttackingTime", 30};
  TParamT<float> mSLHeadAttackRadius{this, "mSLHeadAttackRadius", 60.0f};
  TParamT<float> mSLHeadAttackHeight{this, "mSLHeadAttackHeight", 20.0f};
  TParamT<float> mSLHeadDamageRadius{this, "mSLHeadDamageRadius", 80.0f};
  TParamT<float> mSLHeadDamageHeight{this, "mSLHeadDamageHeight", 40.0f};
};

// The head's hit body: the part of the enemy that can be hit and that hurts.
class HanaSamboHead : public HitActor {
public:
  static constexpr std::uint32_t kHitKind = 0x1000001B;
  static constexpr std::uint32_t kHitFlags = 0x80000000u;

  explicit HanaSamboHead(HanaSambo* owner,
                         const char* name = "\x83\x6E\x83\x69\x83\x54\x83\x93\x83\x7B\x93\xAA\x82\xA0\x82\xBD\x82\xE8");  // ハナサンボ頭あたり
  // Only while its owner is alive and shown.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // 0 and 1 kill the owner; 15 wets its head (and stuns it while it watches).
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;

  HanaSambo* mOwner;
};

class HanaSambo : public TMinorEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x1000001A;
  static constexpr std::uint32_t kBehaviour = 0x11;
  static constexpr std::uint32_t kPlayerKind = 0x80000001;
  static constexpr std::uint32_t kLungeSound = 0x291B;
  // Frames of the hide nerve at which the flower is placed.
  static constexpr std::int32_t kPlaceFlowerAt = 75;
  // The player counts as level with it below this height over its feet.
  static constexpr float kLevelHeight = 100.0f;
  // Frames the die nerve waits at most for the defeat animation.
  static constexpr std::int32_t kLongestDefeat = 300;
  // The head joint and the joint of the head effect.
  static constexpr std::int32_t kHeadJoint = 3;
  static constexpr std::int32_t kEffectJoint = 6;
  static constexpr float kEffectOffset = 200.0f;
  // The frame of the wait animation at which the head effect plays.
  static constexpr float kWatchEffectFrame = 16.0f;
  static constexpr std::int32_t kWatchCoins = 3;
  enum : std::int32_t {
    kAnmDown = 0,
    kAnmLunge = 1,
    kAnmLungeEnd = 2,
    kAnmLungeStart = 3,
    kAnmHide = 4,
    kAnmStun = 5,
    kAnmSet = 6,
    kAnmWait = 7,
    kAnmHit = 8,
    kAnmIdle = 9,
    kAnmDownAttacking = 10,
    kAnmCount = 11,
  };

  explicit HanaSambo(const char* name = "\x83\x6E\x83\x69\x83\x54\x83\x93\x83\x7B");  // ハナサンボ
  ~HanaSambo() override;

  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void init(TActorManagerBase* manager) override;
  void control() override;
  void entryModel(TGfxContext& context) override;
  void kill() override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  void hitByWater(HitActor* sender) override { (void)sender; }
  void startDefeat() override;
  void setWaitAnm() override;
  void createModel() override;
  bool isAttackable(std::uint32_t message) override;
  bool canBePushed(const TLiveActor* other) const override { (void)other; return false; }

  // A flower from the flower manager under it (once), put on the ground below it.
  void placeFlower();
  // The head effect of the watch (particle 178, raised) and of the lunge (179, ahead).
  void emitHeadEffect();
  // The player within mSLAttackDist and less than 100 above its feet.
  bool playerInReach() const;
  // Squared distance to the player (0 without one).
  float playerDist2() const;
  // Turn toward the player, at most `limit` degrees (walkToTarget at speed 0).
  void facePlayer(float limit);
  // The displayed model: 0 the live one, 1 the one after defeat.
  void showModel(std::int32_t which);
  bool inNerve(const TNerveBase* nerve) const { return mSpine->getCurrentNerve() == nerve; }
  HanaSamboParams* getHanaParams() const { return mParams; }
  void trace(const char* event) const { traceEvent(event, mPosition); }

  HanaSamboHead* mHead = nullptr;
  HanaSamboParams* mParams = nullptr;
  Vec mHome = {0.0f, 0.0f, 0.0f};
  SamboFlower* mFlower = nullptr;
  TBindShadow* mShadow = nullptr;
  std::uint8_t mAttacking = 0;
  // The head was watered (mFamilyFlag2 of the base).
  std::uint8_t& headWet() { return mFamilyFlag2; }
  TAnmModel* mModels[2] = {};
  // Whether the head joined the enemy group (it is the group's then).
  std::uint8_t mHeadListed = 0;
};

class HanaSamboManager : public TMinorEnemyManager {
public:
  static constexpr std::uint32_t kModelFlags = 0x10220000;

  explicit HanaSamboManager(
      const char* name = "\x83\x6E\x83\x69\x83\x54\x83\x93\x83\x7B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // ハナサンボマネージャー
  ~HanaSamboManager() override;
  void load(ZSPInputStream& stream) override;
  // "sambo.bmd" and "samboD.bmd".
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  HanaSamboParams* getHanaParams() const { return static_cast<HanaSamboParams*>(mParams); }
};

struct HanaSamboNerveHide : TNerveT<HanaSamboNerveHide> {
  bool execute(TSpineBase* spine) const override;
};
struct HanaSamboNerveAppear : TNerveT<HanaSamboNerveAppear> {
  bool execute(TSpineBase* spine) const override;
};
struct HanaSamboNerveWatch : TNerveT<HanaSamboNerveWatch> {
  bool execute(TSpineBase* spine) const override;
};
struct HanaSamboNerveAttack : TNerveT<HanaSamboNerveAttack> {
  bool execute(TSpineBase* spine) const override;
};
struct HanaSamboNerveHeadWet : TNerveT<HanaSamboNerveHeadWet> {
  bool execute(TSpineBase* spine) const override;
};
struct HanaSamboNerveDie : TNerveT<HanaSamboNerveDie> {
  bool execute(TSpineBase* spine) const override;
};
