// Effect objects the conductor performs: the placed particle fountains, the fires that burn the
// player and go out under water with their manager, and the short-lived effect actors (water
// column, explosion water column, sand column, explosion) that other code makes appear through
// their enemy managers.
#pragma once

#include <cstdint>
#include <new>

#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Strategic/HitActor.h"
#include "Zscene/ZSGViewObj.h"
#include "port/console/mtx/mtx.h"

// ---- Fountains ------------------------------------------------------------------------------------

// A particle fountain and its sound kept running at the placement.
class TEffectFountain : public TSceneActor {
public:
  static constexpr std::uint32_t kSound = 20486;

  TEffectFountain(const char* name, std::int32_t particle, const char* particleFile)
      : TSceneActor(name), mParticle(particle), mParticleFile(particleFile) {}
  ~TEffectFountain() override;
  TEffectFountain(const TEffectFountain&) = delete;
  TEffectFountain& operator=(const TEffectFountain&) = delete;
  // Registers the particle file (once per stage for each id) and joins the conductor's objects.
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  const std::int32_t mParticle;
  const char* const mParticleFile;
  // The emitter follows this matrix's translation between performs.
  Mtx mMatrix = {};
};

class EffectRedazFunsui : public TEffectFountain {
public:
  static constexpr std::int32_t kParticle = 424;
  explicit EffectRedazFunsui(const char* name)
      : TEffectFountain(name, kParticle, "/scene/map/map/ms_redaz_funsui.zpa") {}
};

class EffectRozereFunsui : public TEffectFountain {
public:
  static constexpr std::int32_t kParticle = 425;
  explicit EffectRozereFunsui(const char* name)
      : TEffectFountain(name, kParticle, "/scene/map/map/ms_bia_funsui.zpa") {}
};

// ---- Fires ----------------------------------------------------------------------------------------

class EffectObjBase : public HitActor {
public:
  enum State : std::int32_t { kIdle, kLit, kBurning, kOut };
  static constexpr std::uint32_t kKind = 0x10000005;
  static constexpr float kStrength = 200.0f;
  static constexpr std::uint32_t kMsgBurn = 10, kMsgWater = 15;
  static constexpr std::int32_t kFlameParticle = 501, kFlameParticleB = 452, kFlameParticleC = 453,
                                kOutParticle = 139;
  static constexpr std::uint32_t kBurnSound = 12466, kOutSound = 10437;

  explicit EffectObjBase(const char* name = "<EffectObjBase>") : HitActor(name) {}
  // The current manager forgets it.
  ~EffectObjBase() override;
  EffectObjBase(const EffectObjBase&) = delete;
  EffectObjBase& operator=(const EffectObjBase&) = delete;
  // The scene block, the hit set-up, then a place in the current manager's list.
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;

  virtual void setupHit();
  virtual void reset();
  virtual void douse();
  virtual void burn();

  std::int32_t mState = kIdle;
  float mTotal = kStrength;
  float mStrength = kStrength;
  std::int32_t mFramesBurning = 0;
};

class EffectObjManager : public TViewObj {
public:
  static constexpr std::int32_t kOwnFires = 5;

  explicit EffectObjManager(const char* name = "<EffectObjManager>");
  // Frees the list's nodes, never the listed fires (the scene's); its own five go with it.
  ~EffectObjManager() override;
  EffectObjManager(const EffectObjManager&) = delete;
  EffectObjManager& operator=(const EffectObjManager&) = delete;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // Lists a fire loaded from the scene; false when its node could not be made.
  bool add(EffectObjBase* fire);
  // A fire that goes before the manager leaves an empty node.
  void forget(const EffectObjBase* fire);

  struct Node {
    Node* next;
    EffectObjBase* fire;
  };
  std::int32_t mListed = 0;
  std::int32_t mAllFires = 0;
  Node* mFirst = nullptr;
  Node* mLast = nullptr;
  EffectObjBase* mOwnFires[kOwnFires] = {};
};

// The current effect-object manager (the newest made); null outside a stage.
extern EffectObjManager* gpEffectObjManager;

// ---- Effect actors --------------------------------------------------------------------------------

// What differs between the four kinds of effect actor and their managers.
struct TEffectEnemyKind {
  struct Particle {
    std::int32_t id;
    const char* file;
  };
  static constexpr std::uint32_t kMaxParticles = 3;
  const char* paramFile;
  const char* actorName;
  TActorManagerBase::ModelRow models[2];  // one model, then the end row
  const char* animation;
  bool withBpk;  // the pattern animation besides the joint, colour and texture animations
  Particle particles[kMaxParticles];
  std::uint32_t particleCount;
};

// A short-lived effect: dead until made to appear through the conductor, then it plays its
// animation once with its particles (started by startEffect) and marks itself dead and outside
// the view when the joint animation ends, ready for reuse. It is never hit and runs no nerves.
class TEffectEnemy : public TGenericEnemy {
public:
  static constexpr std::uint32_t kKind = 0x10000020;

  TEffectEnemy(const char* name, const TEffectEnemyKind& kind) : TGenericEnemy(name), mKind(kind) {}
  void init(TActorManagerBase* manager) override;
  void reset() override;
  void executeState() override {}
  void control() override;
  void setModelBaseMtx() override;
  // The kind's start at the point (where the conductor made it appear) with a size.
  virtual void startEffect(const Vec& point, const Vec& size) = 0;

  const TEffectEnemyKind& mKind;

protected:
  // The kind's animations, from their first frames when `rewind`.
  void setAnimations(bool rewind);
  // Each particle at the point, one-shot (`mode`), with both scale vectors := scale.
  void emitAt(const std::int32_t* ids, std::uint32_t count, std::uint8_t mode, const Vec& point, const Vec& scale);
};

class TEffectEnemyManager : public EnemyManager {
public:
  TEffectEnemyManager(const char* name, const TEffectEnemyKind& kind) : EnemyManager(name), mKind(kind) {}
  ~TEffectEnemyManager() override;
  TEffectEnemyManager(const TEffectEnemyManager&) = delete;
  TEffectEnemyManager& operator=(const TEffectEnemyManager&) = delete;
  // The kind's parameter file, then the manager's record.
  void load(ZSPInputStream& stream) override;
  // The kind's particle files, once per stage for each id.
  void afterLoad() override;
  void makeModelDataList() override;

  const TEffectEnemyKind& mKind;
};

class EffectColumWater : public TEffectEnemy {
public:
  static const TEffectEnemyKind kKind;
  explicit EffectColumWater(const char* name) : TEffectEnemy(name, kKind) {}
  // Scale := size x 1.3; particles 137 and 138.
  void startEffect(const Vec& point, const Vec& size) override;
};
class EffectBombColumWater : public TEffectEnemy {
public:
  static const TEffectEnemyKind kKind;
  explicit EffectBombColumWater(const char* name) : TEffectEnemy(name, kKind) {}
  // Scale := size; particles 47 and 48, and 468 drawn with the screen texture.
  void startEffect(const Vec& point, const Vec& size) override;
};
class EffectColumSand : public TEffectEnemy {
public:
  static const TEffectEnemyKind kKind;
  explicit EffectColumSand(const char* name) : TEffectEnemy(name, kKind) {}
  // Scale := size; particle 126 at the uniform scale size.x.
  void startEffect(const Vec& point, const Vec& size) override;
};
class EffectExplosion : public TEffectEnemy {
public:
  static const TEffectEnemyKind kKind;
  explicit EffectExplosion(const char* name) : TEffectEnemy(name, kKind) {}
  // Scale := size; particles 196, 197, 198 and 162 at the uniform scale size.x.
  void startEffect(const Vec& point, const Vec& size) override;
};

template <class TActor>
class TEffectManagerOf : public TEffectEnemyManager {
public:
  explicit TEffectManagerOf(const char* name) : TEffectEnemyManager(name, TActor::kKind) {}
  TGenericEnemy* createEnemy() override { return new (std::nothrow) TActor(mKind.actorName); }
};
class EffectColumWaterManager : public TEffectManagerOf<EffectColumWater> {
public:
  using TEffectManagerOf::TEffectManagerOf;
};
class EffectBombColumWaterManager : public TEffectManagerOf<EffectBombColumWater> {
public:
  using TEffectManagerOf::TEffectManagerOf;
};
class EffectColumSandManager : public TEffectManagerOf<EffectColumSand> {
public:
  using TEffectManagerOf::TEffectManagerOf;
};
class EffectExplosionManager : public TEffectManagerOf<EffectExplosion> {
public:
  using TEffectManagerOf::TEffectManagerOf;
};

// The managers' scene names.
// エフェクト水柱マネージャー
inline constexpr char kEffectColumWaterManagerName[] =
    "\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x90\x85\x92\x8C\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
// エフェクト爆発水柱マネージャー
inline constexpr char kEffectBombColumWaterManagerName[] =
    "\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x94\x9A\x94\xAD\x90\x85\x92\x8C\x83\x7D\x83\x6C\x81\x5B\x83\x57"
    "\x83\x83\x81\x5B";
// エフェクト砂柱マネージャー
inline constexpr char kEffectColumSandManagerName[] =
    "\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x8D\xBB\x92\x8C\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
// エフェクト爆発マネージャー
inline constexpr char kEffectExplosionManagerName[] =
    "\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x94\x9A\x94\xAD\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";

// One actor of the named effect manager made to appear at the point (conductor mode `mode`) and
// started with the size; null when the stage has no such manager or no actor was free.
TEffectEnemy* startEffectAt(const char* managerName, const Vec& point, const Vec& size, std::int32_t mode);
// The water column where an object falls into water: mode 0, at the object's position and scale.
TEffectEnemy* startWaterColumn(const TSceneActor& object);
