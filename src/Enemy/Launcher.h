// Launchers: stationary gimmicks that throw enemies of an existing manager into the stage at
// intervals, through a five-state machine of their own in place of the nerves. The walker
// launcher throws HamuKuri (ballistically when tilted), the goop-blob launcher NameKuri, and the
// common launcher, a visible machine with five hit points that grow back while it waits, any
// manager's enemies the scene names.
#pragma once

#include <cstdint>

#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Strategic/script/SpineBase.h"

// "/enemy/launcher.prm": the generic block and the period of the two simple launchers.
class TLauncherParams : public TGenericEnemyParams {
public:
  TLauncherParams();
  TParamT<std::int32_t> mSLLaunchPeriod{this, "mSLLaunchPeriod", 180};
};

// The one nerve a launcher's machine holds: it never runs anything.
struct TLauncherNerveEmpty : TNerveT<TLauncherNerveEmpty> {
  bool execute(TSpineBase*) const override { return false; }
};

class TLauncher : public TGenericEnemy {
public:
  enum State : std::int32_t { kStart, kDamaged, kWaiting, kLaunching, kBreaking };
  static constexpr std::uint32_t kKind = 0x10000014;
  static constexpr std::uint32_t kCategory = 0x01000000;
  static constexpr std::uint32_t kWaterMessage = 15;
  static constexpr std::int32_t kWaterParticle = 231;
  static constexpr std::uint32_t kWaterSound = 0x6802;
  // Frames the start, damaged, launching and breaking states last in the simple launchers.
  static constexpr std::int32_t kStateFrames = 12;

  explicit TLauncher(const char* name);

  // Overridden, in the table order.
  // Only the player's sprayed water, while alive and not breaking: particle and sound at the drop,
  // the damaged state unless already in it. Nothing else is taken.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void init(TActorManagerBase* manager) override;
  // The current state's handler, then the state switch asked for (or one more frame counted).
  void executeState() override;
  // Launchers never fall nor touch the ground.
  void checkGroundCollision() override {}

  // Appended, in order.
  // Recorded only; the switch comes at the end of the frame's executeState.
  virtual void setNextState(std::int32_t state) { mNextState = state; }
  virtual void stateStart();
  virtual void stateDamaged();
  virtual void stateWaiting();
  virtual void stateLaunching();
  virtual void stateBreaking();

  // launchTimer := the block's period, 0 without a block.
  void resetLaunchTimer();
  // The named manager's reusable enemy on the launcher's rail; null when either is missing.
  TGenericEnemy* takeEnemyFromManager(const char* managerName) const;
  // The named manager's reusable enemy, unless it is a launcher; null when there is none.
  static TGenericEnemy* findEnemyToLaunch(const char* managerName);
  // Whether the animation the state handlers wait for has ended: at once without a model. Tests
  // stand in their own animation.
  virtual bool isStateAnmEnd() const;
  // The period of the block (0 without one).
  std::int32_t paramPeriod() const;

  std::int32_t mState = kWaiting;
  std::int32_t mNextState = kStart;
  std::int32_t mStateFrames = 0;
  std::int32_t mLaunchTimer = 0;
};

class HamukuriLauncher : public TLauncher {
public:
  // Frames of the tilted launcher's arc and the distance it throws.
  static constexpr float kArcFrames = 90.0f;
  static constexpr float kArcDistance = 200.0f;

  explicit HamukuriLauncher(const char* name = "\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x89\x83\x93\x83\x60\x83\x83\x81\x5B")  // ハムクリランチャー
      : TLauncher(name) {}
  void stateLaunching() override;
  // The launch velocity before the launcher's rotation: still unless tilted (the integer part of
  // its x rotation no multiple of 180), then an arc of kArcFrames frames down to the ground below.
  Vec localVelocity(float gravity, bool* tilted) const;
};

class NamekuriLauncher : public TLauncher {
public:
  explicit NamekuriLauncher(const char* name = "\x83\x69\x83\x81\x83\x4E\x83\x8A\x83\x89\x83\x93\x83\x60\x83\x83\x81\x5B")  // ナメクリランチャー
      : TLauncher(name) {}
  void stateLaunching() override;
};

class CommonLauncher : public TLauncher {
public:
  static constexpr std::uint8_t kHitPoints = 5;
  static constexpr std::int32_t kRegrowFrames = 1201;
  static constexpr std::int32_t kLaunchFrame = 62;
  static constexpr std::uint32_t kContactMessage = 14;
  static constexpr std::int32_t kDefaultPeriod = 120;
  enum Anm : std::int32_t { kAnmLaunch, kAnmDamage, kAnmBreak, kAnmWait };
  static constexpr std::int32_t kDamageParticle = 301;
  static constexpr std::int32_t kBreakParticles[3] = {208, 228, 230};
  static constexpr const char* kModel = "generator_model1.bmd";

  explicit CommonLauncher(const char* name = "\x83\x52\x83\x82\x83\x93\x83\x89\x83\x93\x83\x60\x83\x83\x81\x5B")  // コモンランチャー
      : TLauncher(name) {}
  ~CommonLauncher() override;

  // Overridden, in the table order.
  // The generic record, then the target manager's name and the launch period; a record cut
  // short or naming a manager of more than 255 bytes is refused with a report (it launches none).
  void load(ZSPInputStream& stream) override;
  // The regrowth while waiting and the contact attack on the player, after the generic perform.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void init(TActorManagerBase* manager) override;
  const char* const* getAnmSoundTable() const override;
  void stateStart() override;
  void stateDamaged() override;
  void stateWaiting() override;
  void stateLaunching() override;
  void stateBreaking() override;

  // The current joint animation (-1: none played yet).
  std::int32_t mCurAnm = -1;
  std::int32_t mRegrowCounter = 0;
  char* mTargetManagerName = nullptr;  // owned
  std::int32_t mLaunchPeriod = kDefaultPeriod;

private:
  void playAnm(std::int32_t index);
};

// The manager of both simple launcher keys: "/enemy/launcher.prm", then the enemy manager's load;
// the model "default.bmd".
class TLauncherManager : public EnemyManager {
public:
  explicit TLauncherManager(const char* name) : EnemyManager(name) {}
  ~TLauncherManager() override;
  void load(ZSPInputStream& stream) override;
  void makeModelDataList() override;
};

// No parameter block; the model "generator_model1.bmd".
class CommonLauncherManager : public EnemyManager {
public:
  explicit CommonLauncherManager(
      const char* name = "\x83\x52\x83\x82\x83\x93\x83\x89\x83\x93\x83\x60\x83\x83\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B")  // コモンランチャーマネージャー
      : EnemyManager(name) {}
  void makeModelDataList() override;
};

// The managers the simple launchers take from.
// ハムクリマネージャー
inline constexpr char kHamuKuriManagerName[] = "\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
// ナメクリマネージャー
inline constexpr char kNameKuriManagerName[] = "\x83\x69\x83\x81\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
