// Fish launch pads: invisible points (usually under water) that throw a jumping fish of their
// manager out of the water whenever the last one they threw is gone. Heading and elevation come
// from the pad's rotation, the speed from its record. The fish pads draw from the jumping fish's
// manager, the fire pads from the fire fish's.
#pragma once

#include <cstdint>

#include "Enemy/MinorEnemy.h"

class TobiPuku;

// "/enemy/tobipukulaunch.prm" (both pad kinds): the small-enemy block and five entries read for
// the fish's sake (the pads use none of them).
class TobiPukuLaunchParams : public TMinorEnemyParams {
public:
  TobiPukuLaunchParams();
  TParamT<std::int32_t> mSLLaunchInterval{this, "mSLLaunchInterval", 300};
  TParamT<float> mSLLaunchVelocityY{this, "mSLLaunchVelocityY", 12.0f};
  TParamT<float> mSLFlyDist{this, "mSLFlyDist", 1000.0f};
  TParamT<float> mSLFlySpeed{this, "mSLFlySpeed", 30.0f};
  TParamT<float> mSLLaunchAngle{this, "mSLLaunchAngle", 45.0f};
};

class TobiPukuLaunchPad : public TMinorEnemy {
public:
  static constexpr std::uint32_t kKind = 0x10000012;

  explicit TobiPukuLaunchPad(const char* name = "\x82\xC6\x82\xD1\x83\x76\x83\x4E\x94\xAD\x8E\xCB\x91\xE4")  // とびプク発射台
      : TMinorEnemy(name) {}

  // Overridden, in the table order.
  // The small enemy's record, then the launch speed (f32), then reset. A record cut short (or not
  // a number for the speed) is refused with a report naming the pad, which stays dead.
  void load(ZSPInputStream& stream) override;
  // Neither drawn nor moved nor run by nerves: in the movement pass, unless frozen or dead, a new
  // fish when the last one is gone.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void init(TActorManagerBase* manager) override;
  void reset() override;

  // Appended.
  // One fish of the pad's manager (a dead one, else a reusable or clipped one) thrown; nothing
  // when there is none, and the next movement pass tries again.
  virtual void launch();

  // The fish placed at the pad, reset, with the pad's launch (also called by a fish that swam
  // back). Velocity (s cos rx sin ry, s sin rx, s cos rx cos ry) from the pad's heading ry and
  // elevation rx; launch height the pad's y; pitch that of the velocity (0 at rest).
  void launchFish(TGenericEnemy* fish);
  // The name of the manager its fish come from.
  virtual const char* fishManagerName() const;

  TobiPukuLaunchParams* mParams = nullptr;
  float mLaunchSpeed = 0.0f;
  // The fish thrown last (null after reset). Any enemy of the fish manager is kept; the launch
  // fields are written when it is a jumping fish.
  TGenericEnemy* mCurrentFish = nullptr;
};

class MoePukuLaunchPad : public TobiPukuLaunchPad {
public:
  explicit MoePukuLaunchPad(const char* name = "\x83\x82\x83\x47\x83\x76\x83\x4E\x94\xAD\x8E\xCB\x91\xE4")  // モエプク発射台
      : TobiPukuLaunchPad(name) {}
  const char* fishManagerName() const override;
};

class TobiPukuLaunchPadManager : public TMinorEnemyManager {
public:
  explicit TobiPukuLaunchPadManager(
      const char* name = "\x82\xC6\x82\xD1\x83\x76\x83\x4E\x94\xAD\x8E\xCB\x91\xE4\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B")  // とびプク発射台マネージャー
      : TMinorEnemyManager(name) {}
  ~TobiPukuLaunchPadManager() override;
  // The pads' block, then the small-enemy manager's load.
  void load(ZSPInputStream& stream) override;
  // The first min(count, mSLActiveEnemyNum) pads, with the same passes, never clipped.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  TGenericEnemy* createEnemy() override;
};

class MoePukuLaunchPadManager : public TobiPukuLaunchPadManager {
public:
  explicit MoePukuLaunchPadManager(
      const char* name = "\x83\x82\x83\x47\x83\x76\x83\x4E\x94\xAD\x8E\xCB\x91\xE4\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B")  // モエプク発射台マネージャー
      : TobiPukuLaunchPadManager(name) {}
  TGenericEnemy* createEnemy() override;
};

// The launch written into a jumping fish (velocity, launch height, pad, pitch); false, with
// nothing written, for any other enemy. Defined with the fish.
bool acceptFishLaunch(TGenericEnemy& fish, const Vec& velocity, float height, TobiPukuLaunchPad* pad, float pitch);

// とびプクマネージャー, モエプクマネージャー
inline constexpr char kTobiPukuManagerName[] = "\x82\xC6\x82\xD1\x83\x76\x83\x4E\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
inline constexpr char kMoePukuManagerName[] = "\x83\x82\x83\x47\x83\x76\x83\x4E\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
