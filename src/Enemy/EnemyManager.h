// The manager of one kind of enemy in a stage: loads their parameter block, creates them up to a
// limit, performs at most mSLActiveEnemyNum of them each frame, clips them, hands out dead or
// reusable ones for new appearances, and can animate many from a few phase-shifted shared copies.
#pragma once

#include <cstdint>

#include "Strategic/ActorManager.h"
#include "port/console/mtx/mtx.h"

class TAnmModel;
class TAnmModelKeeper;
class TGenericEnemy;
class TGenericEnemyParams;
class TViewObj;
class TViewObjPtrListT;

// The scene's group named "敵グループ" that performs the enemies and the objects handled with
// them; null when the scene has none.
TViewObjPtrListT* findSceneEnemyGroup();
// Appends the object to that group unless it is already one of its children (a scene may place it
// there itself; a second entry would perform it twice a frame). False without the group.
bool joinSceneEnemyGroup(TViewObj* object);

// N animated copies of the manager's first model playing one joint animation, copy i started at
// frame i * (end / N).
struct TSharedAnimSet {
  TAnmModel** mMembers = nullptr;
  std::int32_t mCount = 0;
  std::int32_t mAnmIndex = -1;
  // Makes and holds the copies' models.
  TAnmModelKeeper* mKeeper = nullptr;
};

class EnemyManager : public LiveManager {
public:
  explicit EnemyManager(
      const char* name = "\x83\x47\x83\x6C\x83\x7E\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x8A\xEE\x92\xEA\x8C\x5E");  // エネミーマネージャ基底型
  ~EnemyManager() override;

  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // Appended, in order.
  // Makes one new enemy; none in the base.
  virtual TGenericEnemy* createEnemy() { return nullptr; }
  virtual void clipEnemies(const TGfxContext& context);
  virtual void afterPerform() {}
  virtual void createEnemies(std::int32_t n);
  virtual void beforePerform() {}

  // The shared sets, one per name of the null-terminated list of joint animations.
  void createSharedAnimSets(const char* const* bckNames);
  TSharedAnimSet* findSharedAnimSet(std::int32_t bckIndex) const;

  TGenericEnemy* getDeadEnemy() const;
  // The first dead active enemy, else the reusable one outside the view nearest to the player.
  TGenericEnemy* getReusableEnemy() const;
  TGenericEnemy* getNearestEnemy(const Vec& point) const;
  std::int32_t countAliveEnemies() const;
  void killAll();
  void killEnemiesWithin(const Vec& point, float radius);
  // The enemy's model posed from the animation cache; false when the cache does not hold its
  // current joint animation.
  bool calcFromAnimCache(TGenericEnemy* enemy, std::uint32_t passFlags, TGfxContext& context);

  void performShared(std::uint32_t passFlags, TGfxContext& context);
  void updateSharedFlags();
  void animateSharedSounds();
  void poseSharedModels();

  // How many actors are performed: min(count, mSLActiveEnemyNum), all without params.
  std::uint32_t activeCount() const;
  TGenericEnemy* enemyAt(std::uint32_t i) const;
  // The flag bit of actors animated from a shared set (regional numbering).
  static std::uint32_t sharedLiveFlag();

  // Deletes the block mParams holds (always the manager's own) and holds `params` instead.
  void resetParams(TGenericEnemyParams* params = nullptr);

  // The most shared animation copies a record may ask for: what one model keeper holds.
  static constexpr std::int32_t kMaxSharedCopies = 0xFFFF;

  TGenericEnemyParams* mParams = nullptr;
  float mFactor = 1.0f;
  TSharedAnimSet* mSharedAnimSets = nullptr;
  std::int32_t mSharedSetCount = 0;
  // mAnimCache[frame][joint]: joint matrices relative to the model's base matrix, per whole frame.
  Mtx** mAnimCache = nullptr;
  std::int32_t mCachedAnimIndex = -1;
  std::int32_t mCachedJointCount = 0;
  // Whole frames the cache holds; a frame past them poses the usual way.
  std::int32_t mCachedFrameCount = 0;

  // How many times createEnemies found no enemy group in the scene (tools and tests read it).
  static std::int32_t sMissingGroupReports;
  // A new stage reports a missing enemy group once again.
  static void forgetStage();

private:
  // The active cap of the movement pass: actors past it are dropped.
  void dropBeyondCap(std::uint32_t passFlags);
  bool sharedSetsExist() const { return mSharedAnimSets != nullptr && mSharedSetCount > 0; }
};
