// The stacked chestnuts: a base chestnut walks carrying a tower of chestnuts on its head, each held
// by the one below, swaying and wobbling. A water hit knocks the top one off, makes a middle one
// wobble or makes the base hop with the whole tower. DangoHamuKuri is a tower member (never
// performed until a base takes it); BossDangoHamuKuri is the base, which builds its tower from the
// stage's "だんごハムクリマネージャー" when it starts walking.
//
// Factory keys "DangoHamuKuriManager" (file "/enemy/dangohamukuri.prm"), "BossDangoHamuKuri" and
// "BossDangoHamuKuriManager" ("/enemy/bossdangohamukuri.prm"); the members are made by their
// manager only (the game's factory has no row for them). Making a boss manager switches the ball
// search of every chestnut manager off.
#pragma once

#include <cstdint>

#include "Enemy/HamuKuri.h"
#include "Strategic/script/SpineBase.h"

class BossDangoHamuKuriParams : public HamuKuriParams {
public:
  explicit BossDangoHamuKuriParams(const char* path, bool loadNow = true);
  // Members stacked on the base.
  TParamT<std::int32_t> mSLNumArray{this, "mSLNumArray", 3};
};

class DangoHamuKuri : public HamuKuri {
public:
  static constexpr std::uint32_t kActorKind = 0x10000010;
  // The base's carry point is raised this far above its carry joint.
  static constexpr float kBaseRaise = 40.0f;
  static constexpr float kSwayStep = 0.01f;
  static constexpr float kSway = 10.0f;
  static constexpr float kSwayChasing = 16.0f;
  static constexpr float kWobbleSpin = 40.0f;
  static constexpr std::uint32_t kWobbleSound = 10590;
  // The player counts as above a member from this height difference.
  static constexpr float kAboveHeight = 20.0f;

  explicit DangoHamuKuri(const char* name = "\x82\xBE\x82\xF1\x82\xB2\x83\x6E\x83\x80\x83\x4E\x83\x8A");  // だんごハムクリ

  // Overridden, in the table order.
  // A member only with a base that is not starting to walk.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // The small enemy's, but the base is never taken and messages above 15 are refused.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  // The carry joint's point (raised on the base), turned by the base's yaw: the member above follows it.
  auto getTakeMtx() const -> const float (*)[4] override;
  void init(TActorManagerBase* manager) override;
  // Held by its carrier: the carrier's matrix with the sway, spin and roll.
  void setModelBaseMtx() override;
  // The chestnut's frame, then the sway.
  void control() override;
  // A tower member is never clipped.
  void updateAnmSound() override;
  void reset() override;
  // Top knocked off, middle wobbles, base hops; a lone one reacts as a chestnut.
  void hitByWater(HitActor* sender) override;
  bool becomeBlock() override;
  void startChase() override;
  void touchRuvio() override;
  void checkFallOut() override;
  // Only outside any tower.
  bool isAttackable(std::uint32_t message) override;
  bool canBePushed(const TLiveActor* other) const override;

  bool isInTower() const { return mAbove != nullptr || mBelow != nullptr; }
  bool isTowerBase() const { return mBase == this; }
  // The sway step shared by the base and its members.
  void sway();

  float mSwayPhase = 0.0f;
  float mSpin = 0.0f;
  float mRoll = 0.0f;
  Vec mSway = {0.0f, 0.0f, 0.0f};
  DangoHamuKuri* mAbove = nullptr;
  DangoHamuKuri* mBelow = nullptr;
  std::uint8_t mWobbling = 0;
  DangoHamuKuri* mBase = nullptr;
};

class BossDangoHamuKuri : public DangoHamuKuri {
public:
  static constexpr std::int32_t kDefaultMembers = 3;

  explicit BossDangoHamuKuri(const char* name = "\x83\x7B\x83\x58\x82\xBE\x82\xF1\x82\xB2\x83\x6E\x83\x80\x83\x4E\x83\x8A");  // ボスだんごハムクリ

  // The small enemy's perform.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void init(TActorManagerBase* manager) override;
  void control() override;
  void reset() override;
  // The placed item only, without the ring.
  void dropCarriedItem() override;
  bool becomeBlock() override { return false; }
  // The walk-start animation, then the tower.
  void startWalk() override;
  // It never sees the player: the base only wanders its rail.
  bool findRuvio(float factor) override { return false; }

  // One more member on top of the tower (nothing once mSLNumArray are stacked).
  void addMember();
  std::int32_t memberLimit() const;

  std::int32_t mMemberCount = 0;
  BossDangoHamuKuriParams* mBossParams = nullptr;
};

class DangoHamuKuriManager : public HamuKuriManager {
public:
  explicit DangoHamuKuriManager(const char* name = "\x82\xBE\x82\xF1\x82\xB2\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // だんごハムクリマネージャー
  // The walker manager's model list when the stage has one, else the chestnut's own.
  void makeModelDataList() override;
  // Tower chestnuts are never clipped by their manager.
  void clipEnemies(const TGfxContext& context) override {}
  TGenericEnemy* createEnemy() override;
  HamuKuriParams* makeParams() override;
};

class BossDangoHamuKuriManager : public HamuKuriManager {
public:
  // Switches the ball search of every chestnut manager off for the rest of the run.
  explicit BossDangoHamuKuriManager(const char* name = "\x83\x7B\x83\x58\x82\xBE\x82\xF1\x82\xB2\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // ボスだんごハムクリマネージャー
  void makeModelDataList() override;
  void clipEnemies(const TGfxContext& context) override {}
  TGenericEnemy* createEnemy() override;
  HamuKuriParams* makeParams() override;
};

// The walker manager's model list and animations for a tower manager; false when the stage has no
// such manager (the tower manager then builds its own).
bool shareWalkerModels(HamuKuriManager& tower);

inline constexpr char kDangoManagerName[] =
    "\x82\xBE\x82\xF1\x82\xB2\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";  // だんごハムクリマネージャー

// A member's default: the wait animation from a random frame; it is moved only by its carrier.
struct HamuKuriNerveStackWait : TNerveT<HamuKuriNerveStackWait> {
  bool execute(TSpineBase* spine) const override;
};
