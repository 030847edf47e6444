// The wind spirit: it hides unseen at its home point until the player comes near, shows itself,
// circles him a little above his height, flies a few vertical loops and dashes at the point where
// he was, slowing in the air until it stops and vanishes; then it stays hidden for a while and
// waits at home again. Touching it while it is active hurts the player; water sends it away for
// longer. Its orientation is a unit quaternion.
//
// Factory keys "KazekunManager" and "Kazekun"; the manager loads "/enemy/kazekun.prm". With
// KVR_PORT_TRACE containing "enemy7" it logs "[enemy7] f<frame> nerve <name hex> <nerve> at x y z"
// on the first frame of each nerve (hide, appear, circle, pose, dash, vanish, gone, hit).
#pragma once

#include <cstdint>

#include "Enemy/MinorEnemy.h"
#include "Strategic/script/SpineBase.h"

class KazekunParams : public TMinorEnemyParams {
public:
  explicit KazekunParams(const char* path);

  TParamT<float> mAppearDist{this, "mAppearDist", 1000.0f};
  TParamT<float> mAroundDist{this, "mAroundDist", 400.0f};
  TParamT<float> mAroundSpeed{this, "mAroundSpeed", 30.0f};
  TParamT<std::int32_t> mAroundTime{this, "mAroundTime", 600};
  TParamT<float> mAttackSpeed{this, "mAttackSpeed", 30.0f};
  TParamT<float> mAirFric{this, "mAirFric", 0.97f};
  TParamT<std::int32_t> mResetTime{this, "mResetTime", 300};
  TParamT<std::int32_t> mResetTimeHitting{this, "mResetTimeHitting", 1500};
  TParamT<std::int32_t> mPoseTime{this, "mPoseTime", 120};
  TParamT<float> mDicideTiming{this, "mDicideTiming", 0.1f};
  TParamT<float> mTurnOffsetY{this, "mTurnOffsetY", 200.0f};
  TParamT<float> mLostOffsetYUp{this, "mLostOffsetYUp", 500.0f};
  TParamT<float> mLostOffsetYDown{this, "mLostOffsetYDown", 500.0f};
  TParamT<float> mPoseSpeed{this, "mPoseSpeed", 7.6f};
  TParamT<float> mPoseOmegaRate{this, "mPoseOmegaRate", 0.04f};
};

class Kazekun : public TMinorEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x10000029;
  static constexpr std::uint32_t kMsgContact = 14;
  static constexpr std::uint32_t kSoundPose = 0x28B6;
  static constexpr std::uint32_t kSoundHit = 0x291D;
  static constexpr std::int32_t kEffectAppear = 207;
  static constexpr std::int32_t kEffectWind = 393;
  static constexpr std::int32_t kEffectBlur = 394;
  // The model's animation list.
  enum : std::int32_t { kAnmAppear = 0, kAnmAttack = 1, kAnmHit = 2, kAnmVanish = 3, kAnmWait = 4 };

  explicit Kazekun(const char* name = "\x82\xA9\x82\xBA\x82\xAD\x82\xF1");  // かぜくん
  ~Kazekun() override;

  // Replaces the small enemy's: no random size or turn speed; home is the place at init.
  void init(TActorManagerBase* manager) override;
  // Held: the generic matrix; else the orientation and the position, with the wind effects bound.
  void setModelBaseMtx() override;
  // No ground or wall test: the velocity is added to this frame's move.
  void checkGroundCollision() override;
  const char* const* getAnmSoundTable() const override;
  // Back home, upright and hidden.
  void reset() override;
  void hitByWater(HitActor* sender) override;
  void startDefeat() override;
  void touchRuvio() override;
  bool canBePushed(const TLiveActor* other) const override;

  // Circling, posing or dashing (the current nerve, or the last one when none is current).
  bool isActive() const;
  // isActive, or reeling from water: the wind effects show.
  bool isWindy() const;
  // One frame of circling the player: this frame's move.
  void moveAround();
  // One frame of the loops; `first` turns to fly at right angles to the player first.
  void pose(bool first);
  // One frame of the dash; `first` aims at the walk target first.
  void attackStep(bool first);

  KazekunParams* getKazekunParams() const;
  void trace(const char* nerve) const { traceNerve(nerve); }

  Vec mHome = {0.0f, 0.0f, 0.0f};
  Quaternion mOrientation = {0.0f, 0.0f, 0.0f, 1.0f};
  std::int32_t mHiddenTime = 0;
};

class KazekunManager : public TMinorEnemyManager {
public:
  explicit KazekunManager(const char* name = "\x82\xA9\x82\xBA\x82\xAD\x82\xF1\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83");  // かぜくんマネージャ
  ~KazekunManager() override;
  // The parameter block with the four hit sizes it always takes, then the small enemy's load;
  // no linger after a defeat.
  void load(ZSPInputStream& stream) override;
  // "kazekun.bmd" (0x10210000).
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  // The four hit sizes every wind spirit takes, whatever the file says.
  static void fixHitSizes(KazekunParams& params);
};

struct KazekunNerveHide : TNerveT<KazekunNerveHide> {
  bool execute(TSpineBase* spine) const override;
};
struct KazekunNerveAppear : TNerveT<KazekunNerveAppear> {
  bool execute(TSpineBase* spine) const override;
};
struct KazekunNerveWait : TNerveT<KazekunNerveWait> {
  bool execute(TSpineBase* spine) const override;
};
struct KazekunNervePose : TNerveT<KazekunNervePose> {
  bool execute(TSpineBase* spine) const override;
};
struct KazekunNerveAttack : TNerveT<KazekunNerveAttack> {
  bool execute(TSpineBase* spine) const override;
};
struct KazekunNerveVanish : TNerveT<KazekunNerveVanish> {
  bool execute(TSpineBase* spine) const override;
};
struct KazekunNerveGone : TNerveT<KazekunNerveGone> {
  bool execute(TSpineBase* spine) const override;
};
struct KazekunNerveHit : TNerveT<KazekunNerveHit> {
  bool execute(TSpineBase* spine) const override;
};
