// The orange ground flowers. Water opens a closed flower. Flowers of a group (their scene record's
// group number, their name marking them as coin flowers) release a ring of coins round the group's
// marker coin once every member stands open at the same time; until then an open member closes
// again after mSLBloomTimer frames. The manager also lends flowers to the flower-headed enemies
// (HanaSambo, SamboHead), which stand one over the spot where they hide, and owns the 18 leaves
// those enemies throw out when they burst from the ground.
//
// Factory keys "SamboFlowerManager" and "SamboFlower"; the manager loads "/enemy/samboflower.prm"
// and "/scene/samboflower/flower_orange.bmt". With KVR_PORT_TRACE containing "enemy7" the family
// logs the flowers' openings and closings, a group's release and the leaves launched.
#pragma once

#include <cstdint>

#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Strategic/script/SpineBase.h"
#include "Zscene/ZSGViewObj.h"

class Item;
class SamboFlower;
class SamboFlowerManager;
class TAnmModel;
class TAnmModelKeeper;
class TSharedModelData;
class Z3DMaterialTable;

// The manager's name, which the flower-headed enemies ask the conductor for.
inline constexpr char kSamboFlowerManagerName[] =
    "\x83\x54\x83\x93\x83\x7B\x83\x74\x83\x89\x83\x8F\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";  // サンボフラワーマネージャー

// The keeper's "flower.bmd" with `materials` applied (mode 3, static materials rebuilt); the
// flowers and the other flower-showing enemies share it. Null without the keeper or the model.
TAnmModel* createSamboFlowerModel(TAnmModelKeeper* keeper, Z3DMaterialTable* materials);
// The map's ground height under `at`, probed from `probe` above it (the no-ground height off the map).
float samboGroundBelow(const Vec& at, float probe);
// The flower a flower-headed enemy hides under: `flower`, else one taken from the flower manager
// through the conductor (and reset); it stands shown, without ground snapping, on the ground
// under `at`, in the hit checks when `joinHits`. Null when the manager has none to give. Only dead
// flowers are lent while any is left (a hidden one still belongs to its enemy); with none left the
// conductor may hand out a clipped one.
SamboFlower* placeSamboFlower(SamboFlower* flower, const Vec& at, bool joinHits);

class SamboFlowerParams : public TGenericEnemyParams {
public:
  explicit SamboFlowerParams(const char* path);

  TParamT<float> mSLLeafVelocityXZ{this, "mSLLeafVelocityXZ", 4.0f};
  TParamT<float> mSLLeafVelocityY{this, "mSLLeafVelocityY", 6.0f};
  TParamT<float> mSLLeafGravity{this, "mSLLeafGravity", 0.2f};
  TParamT<float> mSLBudDist{this, "mSLBudDist", 2000.0f};
  TParamT<std::int32_t> mSLBloomTimer{this, "mSLBloomTimer", 300};
  TParamT<float> mSLCoinCircleR{this, "mSLCoinCircleR", 100.0f};
  TParamT<float> mSLCoinVelocityXZ{this, "mSLCoinVelocityXZ", 12.0f};
  TParamT<float> mSLCoinVelocityY{this, "mSLCoinVelocityY", 10.0f};
  TParamT<float> mSLSeedShootRange{this, "mSLSeedShootRange", 500.0f};
  TParamT<std::int32_t> mSLSeedShootInterval{this, "mSLSeedShootInterval", 200};
  TParamT<float> mSLSeedGravity{this, "mSLSeedGravity", 0.1f};
  TParamT<float> mSLSeedSpeedXZ{this, "mSLSeedSpeedXZ", 10.0f};
  TParamT<float> mSLSeedSpeedY{this, "mSLSeedSpeedY", 10.0f};
};

// One ring of coins: its member flowers, the marker coin that gives its place (cleared once it
// has fired) and the count of members still closed.
struct SamboFlowerGroup {
  SamboFlowerGroup() = default;
  ~SamboFlowerGroup() { delete[] mMembers; }
  SamboFlowerGroup(const SamboFlowerGroup&) = delete;
  SamboFlowerGroup& operator=(const SamboFlowerGroup&) = delete;
  // Room for `capacity` members; false (room for none) when the heap has none.
  bool reserve(std::int32_t capacity);
  bool append(SamboFlower* flower);

  SamboFlower** mMembers = nullptr;
  std::int32_t mCount = 0;
  std::int32_t mCapacity = 0;
  Vec mPosition = {0.0f, 0.0f, 0.0f};
  Item* mMarker = nullptr;
  std::int32_t mClosedCounter = 0;
};

// A falling leaf: launched by spawnLeaves, it flies under its gravity, tips along its flight and
// stops when it reaches the ground.
class SamboLeaf : public TViewObj {
public:
  static constexpr float kFallLimit = -20.0f;
  static constexpr float kGroundProbe = 20.0f;

  explicit SamboLeaf(SamboFlowerManager* manager,
                     const char* name = "\x83\x54\x83\x93\x83\x7B\x83\x8A\x81\x5B\x83\x74");  // サンボリーフ
  ~SamboLeaf() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // Into flight at `at` (degrees for the rotation).
  void launch(const Vec& at, const Vec& rotation, const Vec& scale, const Vec& velocity);

  SamboFlowerManager* mManager;
  TAnmModel* mModel = nullptr;
  bool mActive = false;
  Vec mPosition = {0.0f, 0.0f, 0.0f};
  Vec mRotation = {0.0f, 0.0f, 0.0f};
  Vec mScale = {1.0f, 1.0f, 1.0f};
  Vec mVelocity = {0.0f, 0.0f, 0.0f};
};

class SamboFlower : public TGenericEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x10000027;
  static constexpr std::uint32_t kHitFlags = 0x80000000u;
  static constexpr std::uint32_t kMsgWater = 15;
  static constexpr std::int32_t kOpenParticle = 178;
  static constexpr std::uint32_t kOpenSoundBase = 0x89B9;
  static constexpr float kShadowSize = 120.0f;
  static constexpr float kGroundProbe = 100.0f;
  // The animations, by name in the model's folder.
  static constexpr const char* kAnmWait = "flower_wait";
  static constexpr const char* kAnmHit = "flower_hit";
  static constexpr const char* kAnmOpenWait = "flower_fwait";

  explicit SamboFlower(const char* name = "\x83\x54\x83\x93\x83\x7B\x83\x74\x83\x89\x83\x8F\x81\x5B");  // サンボフラワー
  ~SamboFlower() override;

  // The generic record, then coinValue and groupIndex (big-endian s32 each); a record that ends
  // before them is refused (reported) and the flower stays dead.
  void load(ZSPInputStream& stream) override;
  // A coin of its own when coinValue >= 0.
  void afterLoad() override;
  void init(TActorManagerBase* manager) override;
  // Only water (15) is taken; it opens a closed flower.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void control() override;
  void entryModel(TGfxContext& context) override;
  void reset() override;

  // Out of the hit checks, open and waiting, and hidden (a flower-headed enemy stands up from it);
  // it stays its enemy's until that enemy places it again.
  void hide();
  // Opens a closed flower (nothing when open): the particle, the opening animation, the count.
  void open();
  // The name of the current animation ("" without one).
  const char* currentAnm() const;
  bool playing(const char* anm) const;
  void play(const char* anm);
  SamboFlowerManager* getFlowerManager() const;
  SamboFlowerParams* getFlowerParams() const { return mParams; }
  // "enemy7" trace line: the event, the flower's name and place.
  void trace(const char* event) const;

  std::uint8_t mOpen = 0;
  std::int32_t mOpenTimer = 0;
  std::int32_t mGroupIndex = -1;
  std::int32_t mCoinValue = -1;
  std::uint8_t mInGroup = 0;
  std::int32_t* mGroupCounter = nullptr;
  Item* mCoin = nullptr;
  SamboFlowerParams* mParams = nullptr;
  // The current animation's name (kept without a model too).
  const char* mCurAnm = "";
};

class SamboFlowerManager : public EnemyManager {
public:
  static constexpr std::int32_t kLeafCount = 18;
  static constexpr std::int32_t kLeavesPerSpawn = 3;
  static constexpr std::uint32_t kRingSound = 0x4813;
  static constexpr std::uint32_t kLeafModelFlags = 0x10210000;
  static constexpr std::uint32_t kModelFlags = 0x10220000;
  static constexpr const char* kLeafModelPath = "/scene/samboflower/leaf.bmd";
  static constexpr const char* kMaterialPath = "/scene/samboflower/flower_orange.bmt";

  explicit SamboFlowerManager(const char* name = kSamboFlowerManagerName);
  ~SamboFlowerManager() override;

  void load(ZSPInputStream& stream) override;
  // The leaves, then the groups.
  void afterLoad() override;
  // On the calculation pass (bit 2) the groups are checked first; the leaves after the flowers.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;

  // Up to three free leaves launched from `at` (at 0, 120 and 240 degrees).
  std::int32_t spawnLeaves(const Vec& at, const Vec& scale);
  // The groups from the item manager's marker coins and this manager's coin flowers.
  void buildGroups();
  // One group's check: it fires once every member stands open.
  void checkGroup(SamboFlowerGroup& group);
  SamboFlowerParams* getFlowerParams() const { return static_cast<SamboFlowerParams*>(mParams); }
  Z3DMaterialTable* materials() const { return mMaterials; }

  SamboFlowerGroup* mGroups = nullptr;
  std::int32_t mGroupCount = 0;
  SamboLeaf* mLeaves[kLeafCount] = {};
  Z3DMaterialTable* mMaterials = nullptr;
  // The leaf model's data, loaded once.
  TSharedModelData* mLeafData = nullptr;
};
