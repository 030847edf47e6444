// The rolling boulder: rolls down the stage's rails "gorogoro0" and "gorogoro1", jumps their
// junctions, bounces after falls and lays a goop trail and prints where it lands. Water makes it
// fade (it loses hit points, never below 1) and grow when its block allows; it dies without reward
// when it rolls into water, in fatal-damage mode when stuck, or by the small enemies' attacks. Its
// manager generates boulders at an interval while the player is inside its area; the gate keepers
// throw boulders with Gorogoro::generateRolling.
//
// Factory key "GorogoroManager"; the manager loads "/enemy/gorogoro.prm" and makes its boulders.
#pragma once

#include <cstdint>

#include "Enemy/RollingEnemy.h"
#include "Strategic/script/SpineBase.h"
#include "nimbus/gx/objects.h"

class TAreaCylinderGroup;
class TMapEvent;

class Gorogoro : public TRollingEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x10000019;
  static constexpr std::uint32_t kBehaviourInit = 0x31;
  static constexpr std::uint32_t kHitFlagsCleared = 0x58000000;
  // Ground, roof or wall of this kind of actor slows the boulder.
  static constexpr std::uint32_t kSlowingKind = 0x4000009a;
  static constexpr float kTrailOffset = -10.0f;
  static constexpr float kBounceThreshold = 1.0f;
  // generateRolling: the player is aimed at within this, the throw's jitter and reach.
  static constexpr float kAimRange = 2000.0f;
  static constexpr float kAimJitter = 15.0f;
  static constexpr float kThrowReach = 1500.0f;
  static constexpr float kThrowUpSpeed = 15.0f;
  static constexpr float kWaterDeathHeight = 10.0f;
  enum : std::int32_t { kAnmDefeat = 0, kAnmFatal = 1, kAnmRoll = 2, kAnmCount = 3 };

  explicit Gorogoro(const char* name = "\x83\x53\x83\x8D\x83\x53\x83\x8D");  // ゴロゴロ
  ~Gorogoro() override;

  // Overridden, in the table order.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void kill() override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  void hitByWater(HitActor* sender) override;
  void startDefeat() override;
  void startFatalDamage() override;
  void checkFallOut() override;
  void createModel() override;
  void walkByKind(std::int32_t kind, float factor) override;
  void onLand() override;
  bool isRolling() const override;
  void onNearGround() override;
  void onBounce() override;

  // Thrown from `point` (a thrower's position) with the thrower's rotation (degrees): at the
  // player when he is within 2000, else at the rail node nearest to the point.
  void generateRolling(const Vec& point, const Vec& rotation);
  class GorogoroManager* getGorogoroManager() const;
  bool isDying() const;
  // The dying nerve becomes current with the default nerve behind it.
  void startDying();

  Mtx mFatalMatrix = {};
  GXColor mColour = {0, 0, 0, 255};
  // The dying nerve's opening actions ran (once, whichever step it starts on).
  std::uint8_t mDyingOpened = 0;
};

class GorogoroManager : public TMinorEnemyManager {
public:
  static constexpr std::int32_t kStampCount = 5;
  static constexpr std::int32_t kStampAnimation = 3;
  // The first generation after the stage event places two boulders at these rail nodes.
  static constexpr std::int32_t kFirstNodeA = 10;
  static constexpr std::int32_t kFirstNodeB = 16;

  explicit GorogoroManager(const char* name = "\x83\x53\x83\x8D\x83\x53\x83\x8D\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // ゴロゴロマネージャー
  ~GorogoroManager() override;

  void load(ZSPInputStream& stream) override;
  // Replaces the small-enemy manager's: no defeat stamp; the stage event and the area.
  void afterLoad() override;
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void initEnemyGroup() override;

  // One frame of the generation (the movement pass calls it).
  void generate();
  TRollingEnemyParams* getRollingParams() const;
  Gorogoro* boulderAt(std::int32_t i) const;

  std::int32_t mGenerateCounter = 0;
  TMapEvent* mStageEvent = nullptr;
  std::uint8_t mFirstGeneration = 1;
  TPollutionStampRing* mStampRing = nullptr;
  TAreaCylinderGroup* mGenerateArea = nullptr;
};

struct GorogoroNerveRoll : TNerveT<GorogoroNerveRoll> {
  bool execute(TSpineBase* spine) const override;
};
struct GorogoroNerveDying : TNerveT<GorogoroNerveDying> {
  bool execute(TSpineBase* spine) const override;
};
