// The winged chestnuts: they hover at a height above a base that follows the ground (or, for the
// rail flyer, its rail), bob up and down and swoop on their walk target. HaneHamuKuri wanders the
// rail graph in the air and dives; HaneHamuKuri2 flies its rail at the height of its nodes and
// ignores water; DoroHaneKuri, the winged mud chestnut, steals the player's cap on contact and
// flies off wearing the moustache (DoroHamuKuri.h has the moustache and the cap's return).
//
// Factory keys "HaneHamuKuri", "HaneHamuKuri2", "DoroHaneKuri", "HaneHamuKuriManager" (file
// "/enemy/hanehamukuri.prm") and "DoroHaneKuriManager" ("/enemy/dorohanekuri.prm").
#pragma once

#include <cstdint>

#include "Enemy/HamuKuri.h"
#include "Strategic/script/SpineBase.h"

class TMirrorActor;

class HaneHamuKuriParams : public HamuKuriParams {
public:
  explicit HaneHamuKuriParams(const char* path, bool loadNow = true);

  // Loaded; nothing the winged kinds do reads them.
  TParamT<float> mSLNormalJumpVy{this, "mSLNormalJumpVy", 8.0f};
  TParamT<float> mSLAttackJumpVy{this, "mSLAttackJumpVy", 4.0f};
  TParamT<float> mSLFlyBaseHeight{this, "mSLFlyBaseHeight", 100.0f};
  TParamT<float> mSLFlyBaseAmplitude{this, "mSLFlyBaseAmplitude", 50.0f};
  // The bobbing period, frames.
  TParamT<float> mSLFlyBaseFrequency{this, "mSLFlyBaseFrequency", 100.0f};
};

class HaneHamuKuri : public HamuKuri {
public:
  static constexpr std::uint32_t kActorKind = 0x1000000F;
  // The winged kinds' own animation table.
  enum : std::int32_t { kAnmHaneCrash = 0, kAnmHaneDown = 1, kAnmHaneRoll = 2, kAnmHaneWait = 3, kAnmHaneCount = 4 };
  static constexpr float kHeadHeight = 200.0f;
  // The walk target counts as reached within this horizontally.
  static constexpr float kNearNode = 100.0f;
  // The dive's landing.
  static constexpr std::int32_t kLandEffect = 20;
  static constexpr std::int32_t kLandRumble = 21;
  static constexpr std::int32_t kLandRumbleRepeats = 5;
  static constexpr std::uint32_t kLandSound = 6158;
  static constexpr std::uint32_t kTouchSound = 10597;
  // The dive's rise: +4 a frame for 50 steps, then -15; over after 100 steps.
  static constexpr std::int32_t kRiseSteps = 50;
  static constexpr std::int32_t kRiseEnd = 100;
  static constexpr std::int32_t kWingsLostSteps = 400;

  explicit HaneHamuKuri(const char* name = "\x82\xCD\x82\xCB\x83\x6E\x83\x80\x83\x4E\x83\x8A");  // はねハムクリ

  // Overridden, in the table order.
  void init(TActorManagerBase* manager) override;
  // The feet follow the ground below the shown height (the hover is added back).
  void checkGroundCollision() override;
  // The walker's frame only.
  void control() override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  bool isNearCurPathNode() const override;
  void adjustMove() override {}
  // Blown away from the player by water.
  void hitByWater(HitActor* sender) override;
  void startWalk() override {}
  void startWander() override;
  // Gives a carried cap back, then the death animation.
  void startDefeat() override;
  void setWaitAnm() override;
  void startChase() override;
  void touchRuvio() override;
  void createModel() override;
  // Hidden: refused; message 11 hides it; no trample.
  bool isAttackable(std::uint32_t message) override;
  bool canBePushed(const TLiveActor* other) const override;
  // The flight step: ground following, hover, bobbing and the dive.
  void walkByKind(std::int32_t kind, float factor) override;
  void playRollAnm() override;
  void startCrash() override;
  bool isOnGround() const override { return false; }

  HaneHamuKuriParams* getHaneParams() const { return mHaneParams; }
  // The shown height's parts from the params ({100, 50, 100} without them).
  float flyBaseHeight() const;
  float flyAmplitude() const;
  float flyFrequency() const;
  // The scales of the lost-wings and fly-away nerves: x and z shrink towards the body scale, y grows
  // back to it.
  void restoreScale();
  // The ground below (x, y + above, z) (the no-ground height without a map).
  float probeGround(float above) const;
  // The dive's landing: effect, rumble, sound, the player the target, the lost-wings nerve.
  void landFromDive();

  float mFlyPhase = 0.0f;
  float mWave = 0.0f;
  float mBaseRate = 0.0f;
  float mPrevYaw = 0.0f;
  float mDiving = 0.0f;
  Vec mPrevPos = {0.0f, 0.0f, 0.0f};
  HaneHamuKuriParams* mHaneParams = nullptr;
  float mFlyBase = 0.0f;
  float mFlyHeight = 0.0f;

protected:
  // The reset shared by the kinds: the walker's, the head height, the ground as the base.
  void resetFlight();
  // Phase and height towards the hover, the bobbing offset.
  void stepHover();
};

class HaneHamuKuri2 : public HaneHamuKuri {
public:
  static constexpr float kNearNode = 20.0f;

  explicit HaneHamuKuri2(const char* name = "\x82\xCD\x82\xCB\x83\x6E\x83\x80\x83\x4E\x83\x8A\x32");  // はねハムクリ2

  // At its own height with the rail-fly nerve, ground check off.
  void reset() override;
  bool isNearCurPathNode() const override;
  void hitByWater(HitActor* sender) override {}
  void checkFallOut() override {}
  bool isAttackable(std::uint32_t message) override { return true; }
  void attackRuvio() override;
  // Hover and bobbing over its rail base; no ground following.
  void walkByKind(std::int32_t kind, float factor) override;
};

class DoroHaneKuri : public HaneHamuKuri {
public:
  static constexpr std::uint32_t kActorKind = 0x10000037;
  static constexpr std::int32_t kCoins = 5;
  static constexpr std::int32_t kStealEffect = 205;
  static constexpr std::uint8_t kCarryJointHane = 5;

  explicit DoroHaneKuri(const char* name = "\x83\x68\x83\x8D\x83\x6E\x83\x6C\x83\x4E\x83\x8A");  // ドロハネクリ

  void init(TActorManagerBase* manager) override;
  void reset() override;
  // Dying, it lets go of what it holds on the ground below.
  void adjustMove() override;
  // Spins down to the ground.
  void hitByWater(HitActor* sender) override;
  // Steals the cap of a player who wears it.
  void touchRuvio() override;
  void createModel() override;
  bool canBePushed(const TLiveActor* other) const override;
  // Carries the cap wearing the moustache (no carrier role in the manager).
  void takeCap() override;

  HaneHamuKuriParams* mDoroParams = nullptr;
};

class HaneHamuKuriManager : public HamuKuriManager {
public:
  explicit HaneHamuKuriManager(const char* name = "\x82\xCD\x82\xCB\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // はねハムクリマネージャー
  // "hanekuri.bmd" with 0x10250000; the animations of its own folder.
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  HamuKuriParams* makeParams() override;
};

class DoroHaneKuriManager : public HamuKuriManager {
public:
  explicit DoroHaneKuriManager(const char* name = "\x83\x68\x83\x8D\x83\x6E\x83\x6C\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // ドロハネクリマネージャー
  ~DoroHaneKuriManager() override;
  // The chestnut's, then the stage's cap item ("ruvio_cap").
  void afterLoad() override;
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  HamuKuriParams* makeParams() override;
  // The chestnuts, then the moustache.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  TMirrorActor* mMoustache = nullptr;
};

// The dive's first phase: up 200 over 50 frames, then down.
struct HamuKuriNerveRise : TNerveT<HamuKuriNerveRise> {
  bool execute(TSpineBase* spine) const override;
};
// Landed from a dive: squashed back to shape, facing the player, climbing back to the hover.
struct HamuKuriNerveWingsLost : TNerveT<HamuKuriNerveWingsLost> {
  bool execute(TSpineBase* spine) const override;
};
// HaneHamuKuri2's default: along its rail at the height of its nodes.
struct HamuKuriNerveRailFly : TNerveT<HamuKuriNerveRailFly> {
  bool execute(TSpineBase* spine) const override;
};
// DoroHaneKuri with the cap: up to 800 above the ground.
struct HamuKuriNerveFlyAway : TNerveT<HamuKuriNerveFlyAway> {
  bool execute(TSpineBase* spine) const override;
};
// DoroHaneKuri hit by water: spins down to the ground.
struct HamuKuriNerveWaterSpin : TNerveT<HamuKuriNerveWaterSpin> {
  bool execute(TSpineBase* spine) const override;
};
