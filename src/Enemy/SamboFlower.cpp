/*
 * Runs flowers that open when a water message hits them, groups of flowers that throw a ring of
 * coins once their members stand open together, and a small pool of leaves that fly off and land.
 * The manager's afterLoad makes the leaves and then ties flowers to groups, so the items and
 * flowers must be in place by then. Each grouped flower holds a pointer to its group's closed
 * counter, which open() lowers and control() raises when the flower closes. The manager's perform
 * checks the groups in pass 0x2 before its base class runs, and hands each pass on to the leaves
 * afterwards.
 */
#include "Enemy/SamboFlower.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/MinorEnemy.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/Coin.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjManager.h"
#include "MapObj/MapObjUtil.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/shadow/BindShadow.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGNameRef.h"
#include "port/console/os/os.h"
#include "port/game_rand.h"
#include "port/route.h"

namespace {

constexpr char kSamboFlowerParamsPath[] = "/enemy/samboflower.prm";
constexpr char kSamboFlowerTraceFamily[] = "enemy7";
constexpr char kSamboFlowerModel[] = "flower.bmd";
constexpr std::uint32_t kSamboFlowerModelMode = 3;
// "コイン（フラワー用）": the marker coin of a group.
constexpr char kSamboMarkerCoinName[] = "\x83\x52\x83\x43\x83\x93\x81\x69\x83\x74\x83\x89\x83\x8F\x81\x5B\x97\x70\x81\x6A";
// "フラワー（コイン用）": a flower that belongs to a group.
constexpr char kSamboCoinFlowerName[] = "\x83\x74\x83\x89\x83\x8F\x81\x5B\x81\x69\x83\x52\x83\x43\x83\x93\x97\x70\x81\x6A";
constexpr float kSamboLeafRise = 10.0f;
// In degrees: the first, second and third leaf of one spawn head for 0, 120 and 240.
constexpr float kSamboLeafAngleStep = 120.0f;
constexpr float kSamboLeafSpread = 0.2f;
// Extra upward speed, scaled by a coin's share of the ring: with four coins it adds 0, 2, 4 and 6.
constexpr float kSamboCoinRise = 8.0f;

// The flower has no behaviour of its own to run: its nerve only keeps the machine's chain whole
// when the conductor brings a flower into play.
struct SamboFlowerNerveStand : TNerveT<SamboFlowerNerveStand> {
  bool execute(TSpineBase*) const override { return false; }
};

// Matches a part anywhere in the name, so a numbered or otherwise extended name still counts; a
// null name matches nothing.
bool samboNameHas(const char* name, const char* part) { return name != nullptr && std::strstr(name, part) != nullptr; }

void samboTrace(const char* name, const char* event, const Vec& at) {
  // Leaves before the name is turned into hex, so a family that is switched off costs only this
  // test.
  if (!port::trace_family_on(kSamboFlowerTraceFamily)) return;
  char hex[96];
  enemyNameHex(name, hex, sizeof hex);
  port::trace_family(kSamboFlowerTraceFamily, "%s %s at %.3f %.3f %.3f", event, hex, at.x, at.y, at.z);
}

}  // namespace

// The check starts probe above the point, so that a point sunk slightly into the ground still
// finds the surface over it. Without a map the answer is kNoGroundHeight; the triangle found is
// dropped.
float samboGroundBelow(const Vec& at, float probe) {
  const TMap* map = TMap::current();
  const TCollisionTriangle* t = getNoGroundTriangle();
  return map != nullptr ? map->checkGround(at.x, at.y + probe, at.z, &t) : TMapCollisionGrid::kNoGroundHeight;
}

// Puts the caller's own flower in place, or borrows one from the conductor when it has none. The
// caller must keep the returned pointer and pass it again next time, or it borrows another flower.
// Null comes back when there is no conductor or it yields no flower.
SamboFlower* placeSamboFlower(SamboFlower* flower, const Vec& at, bool joinHits) {
  if (flower == nullptr && gConductor != nullptr) {
    flower = dynamic_cast<SamboFlower*>(gConductor->makeOneEnemyAppear(at, kSamboFlowerManagerName, 1));
    if (flower != nullptr) flower->reset();
  }
  if (flower == nullptr) return nullptr;
  // Only clears the bit: with joinHits false the hit flags stay as they stand.
  if (joinHits) flower->mHitFlags &= ~HitActor::kHitNoCheck;
  // The height is set once, just below, and the no-ground-check flag keeps control() from probing
  // again on later frames. Clearing the hidden flag also undoes hide().
  flower->mLiveFlag =
      (flower->mLiveFlag | TLiveActor::LIVE_NO_GROUND_CHECK) & ~(TLiveActor::LIVE_DEAD | TLiveActor::LIVE_HIDDEN);
  flower->mPosition = {at.x, samboGroundBelow(at, SamboFlower::kGroundProbe), at.z};
  flower->trace("placed");
  return flower;
}

TAnmModel* createSamboFlowerModel(TAnmModelKeeper* keeper, Z3DMaterialTable* materials) {
  if (keeper == nullptr) return nullptr;
  // Looked up first, so that flowers sharing a keeper create the model once.
  TAnmModel* model = keeper->find(kSamboFlowerModel);
  if (model == nullptr) model = keeper->create(kSamboFlowerModel, 0);
  // applyTable does nothing without a model or a table.
  applyTable(model, materials, kSamboFlowerModelMode, false);
  return model;
}

SamboFlowerParams::SamboFlowerParams(const char* path) : TGenericEnemyParams(path, false) { load(); }

// ---- the group ----------------------------------------------------------------------------------

bool SamboFlowerGroup::reserve(std::int32_t capacity) {
  // Frees only the array of pointers; the flowers belong elsewhere. Count and capacity are zeroed
  // before the early returns, so an empty or failed reserve leaves a group that append() refuses.
  delete[] mMembers;
  mMembers = nullptr;
  mCount = 0;
  mCapacity = 0;
  if (capacity <= 0) return true;
  mMembers = new (std::nothrow) SamboFlower*[static_cast<std::size_t>(capacity)]{};
  if (mMembers == nullptr) return false;
  mCapacity = capacity;
  return true;
}

bool SamboFlowerGroup::append(SamboFlower* flower) {
  // A false return tells buildGroups to treat the flower as ungrouped.
  if (flower == nullptr || mCount >= mCapacity) return false;
  mMembers[mCount++] = flower;
  return true;
}

// ---- the leaf -----------------------------------------------------------------------------------

SamboLeaf::SamboLeaf(SamboFlowerManager* manager, const char* name) : TViewObj(name), mManager(manager) {
  if (manager != nullptr && manager->mLeafData != nullptr)
    mModel = createAnmModelShared(manager->mLeafData, nullptr, kSamboFlowerModelMode);
}

// The leaf owns its model instance; the model data it was made from stays with the manager.
SamboLeaf::~SamboLeaf() { delete mModel; }

void SamboLeaf::launch(const Vec& at, const Vec& rotation, const Vec& scale, const Vec& velocity) {
  mPosition = at;
  mRotation = rotation;
  mScale = scale;
  mVelocity = velocity;
  mActive = true;
}

// Bit 0x1 moves the leaf, 0x2 builds its matrix, and 0x4 or 0x200 submits it for drawing. An idle
// leaf skips them all and waits in the pool for the next launch().
void SamboLeaf::perform(std::uint32_t passFlags, TGfxContext&) {
  if (!mActive) return;
  if ((passFlags & 0x1) != 0) {
    // Moves before gravity acts, so the first step uses the full launch speed: with 6 up and a
    // gravity of 0.2 the leaf rises 6, then 5.8.
    mPosition = vec3Add(mPosition, mVelocity);
    const SamboFlowerParams* p = mManager != nullptr ? mManager->getFlowerParams() : nullptr;
    // The limit is tested before the subtraction, so the final speed can pass kFallLimit by up to
    // one step of gravity.
    if (mVelocity.y > kFallLimit) mVelocity.y -= p != nullptr ? p->mSLLeafGravity.get() : 0.2f;
    // A leaf at no place would never reach the ground: it is put out with the landed ones.
    if (!vec3IsFinite(mPosition) || samboGroundBelow(mPosition, kGroundProbe) > mPosition.y) mActive = false;
  }
  Z3DModelInstance* model = mModel != nullptr ? mModel->mModel : nullptr;
  if (model == nullptr) return;
  if ((passFlags & 0x2) != 0) {
    // Tipped along the flight: minus the velocity's pitch about z, after the yaw.
    const float horizontal = std::sqrt(mVelocity.x * mVelocity.x + mVelocity.z * mVelocity.z);
    // atan2 copes with a leaf going straight up, where the horizontal speed is zero. Equal rise
    // and horizontal speed give 45 degrees, so the model is tipped by -45.
    const float pitch = radToDeg(std::atan2(mVelocity.y, horizontal));
    Mtx yaw;
    Mtx tip;
    MTXMakeRotation(yaw, 'y', degToRad(mRotation.y));
    MTXMakeRotation(tip, 'z', degToRad(-pitch));
    MTXMultiplyMatrix(yaw, tip, model->mBaseMatrix);
    // Written after the product, which fills the fourth column too.
    model->mBaseMatrix[0][3] = mPosition.x;
    model->mBaseMatrix[1][3] = mPosition.y;
    model->mBaseMatrix[2][3] = mPosition.z;
    model->mScale = mScale;
    mModel->calc();
  }
  if ((passFlags & 0x4) != 0 || (passFlags & 0x200) != 0) {
    mModel->viewCalc();
    mModel->entry();
  }
}

// ---- the flower ---------------------------------------------------------------------------------

SamboFlower::SamboFlower(const char* name) : TGenericEnemy(name) {}
SamboFlower::~SamboFlower() = default;

SamboFlowerManager* SamboFlower::getFlowerManager() const { return dynamic_cast<SamboFlowerManager*>(getEnemyManager()); }

void SamboFlower::trace(const char* event) const { samboTrace(mName, event, mPosition); }

void SamboFlower::load(ZSPInputStream& stream) {
  TGenericEnemy::load(stream);
  if (mRecordRefused) return;
  // Read into locals, so that a short record leaves the flower's fields untouched. The order is
  // the record's order.
  const std::int32_t coinValue = ZSGReadS32(stream);
  const std::int32_t groupIndex = ZSGReadS32(stream);
  if (stream.hasError()) {
    OSPrintReport("[enemy] %s: the scene record ends before its coin value and group (4 bytes each); the flower "
                  "stays dead\n",
                  mName != nullptr ? mName : "?");
    mRecordRefused = true;
    mLiveFlag |= LIVE_DEAD;
    return;
  }
  mCoinValue = coinValue;
  mGroupIndex = groupIndex;
  // Provisional: buildGroups clears it again for a flower that finds no group.
  mInGroup = 1;
  reset();
  mLiveFlag &= ~0x800u;
}

void SamboFlower::afterLoad() {
  TGenericEnemy::afterLoad();
  // A negative coin value means the flower carries no coin. The test of mCoin keeps a repeated
  // call from making a second one.
  if (mRecordRefused || mCoinValue < 0 || mCoin != nullptr) return;
  const Vec zero = {0.0f, 0.0f, 0.0f};
  // The place does not matter yet; checkGroup positions the coin when the ring is thrown.
  mCoin = dynamic_cast<Item*>(makeMapObjByName("coin", zero, zero, {1.0f, 1.0f, 1.0f}));
}

void SamboFlower::init(TActorManagerBase* manager) {
  TGenericEnemy::init(manager);
  const SamboFlowerManager* own = getFlowerManager();
  mParams = own != nullptr ? own->getFlowerParams() : nullptr;
  // The fallbacks let a flower without its manager's parameters still get a usable hit shape.
  const float radius = mParams != nullptr ? mParams->mSLBodyRadius.get() : 30.0f;
  const float height = mParams != nullptr ? mParams->mSLHeadHeight.get() : 120.0f;
  setupHit(kActorKind, 1, kHitFlags, radius, height, radius, height);
  calcBoundRadius();
  if (mAnmSound == nullptr) createAnmSound();
  mActorKind = kActorKind;
  mAnmModel = createSamboFlowerModel(mModelKeeper, own != nullptr ? own->materials() : nullptr);
  mOpen = 0;
  if (mSpine != nullptr) mSpine->initNerve(SamboFlowerNerveStand::get());
  // A flower starts out dead; placeSamboFlower clears the flag when it brings one into play.
  mLiveFlag |= LIVE_DEAD;
}

void SamboFlower::reset() {
  TGenericEnemy::reset();
  play(kAnmWait);
  mHitFlags &= ~kHitNoCheck;
  mLiveFlag &= ~0x811u;
}

const char* SamboFlower::currentAnm() const { return mCurAnm; }

// Compares the text, not the address, so mCurAnm must never be null.
bool SamboFlower::playing(const char* anm) const { return std::strcmp(mCurAnm, anm) == 0; }

void SamboFlower::play(const char* anm) {
  // Keeps the pointer, not a copy, so the name must outlive its use. It is recorded even without a
  // model, because checkGroup goes by this name.
  mCurAnm = anm;
  if (mAnmModel != nullptr) mAnmModel->setBck(anm);
}

void SamboFlower::hide() {
  mHitFlags |= kHitNoCheck;
  play(kAnmOpenWait);
  // Hidden, not dead: a dead flower is the next one the conductor lends, and this one is still
  // the enemy's that stands on it.
  mLiveFlag |= LIVE_HIDDEN;
  trace("hide");
}

void SamboFlower::open() {
  // Water on an open flower must not lower the group's counter twice.
  if (mOpen != 0) return;
  mOpen = 1;
  mOpenTimer = 0;
  emitWithScale(this, kOpenParticle, 0, mPosition, mScale);
  play(kAnmHit);
  trace("open");
  if (mInGroup == 0 || mGroupCounter == nullptr) return;
  // The counter drops before the sound is chosen: three closed flowers opened in turn play
  // kOpenSoundBase + 2, + 1 and + 0.
  --*mGroupCounter;
  // The pitch rises as the group's closed flowers run out.
  startMapObjSoundAt(kOpenSoundBase + static_cast<std::uint32_t>(*mGroupCounter), mPosition);
}

// Water counts as taken even when the flower is already open; other messages are left to the
// sender.
bool SamboFlower::receiveMessage(HitActor*, std::uint32_t message) {
  if (message != kMsgWater) return false;
  open();
  return true;
}

void SamboFlower::control() {
  // No nerves and no movement of its own: only the opening, closing and the ground.
  if (mOpen != 0 && playing(kAnmHit) && isAnmEnd(kAnmBck)) play(kAnmOpenWait);
  if (mOpen != 0 && mInGroup != 0) {
    ++mOpenTimer;
    // The count starts at open() and so includes the opening animation. With 300, the limit is
    // passed on the 301st call.
    const std::int32_t bloom = mParams != nullptr ? mParams->mSLBloomTimer.get() : 300;
    if (mOpenTimer > bloom) {
      if (playing(kAnmOpenWait)) {
        mOpen = 0;
        // Gives back what open() took, so the counter again equals the number of closed members.
        if (mGroupCounter != nullptr) ++*mGroupCounter;
        // The opening played backwards from its last frame: the flower closes.
        play(kAnmHit);
        if (mAnmModel != nullptr) {
          if (Z3DFramePlayer* f = mAnmModel->getAnmFrameCtrl(kAnmBck)) f->mFrame = static_cast<float>(f->mEnd);
          mAnmModel->setAnmRate(-getSixtiethsPerFrame(), kAnmBck);
        }
        trace("close");
      } else if (getAnmFrameValue(kAnmBck) < 1.0f) {
        mOpenTimer = 0;
        play(kAnmWait);
      }
    }
  }
  if ((mLiveFlag & LIVE_NO_GROUND_CHECK) == 0) mPosition.y = samboGroundBelow(mPosition, kGroundProbe);
}

void SamboFlower::entryModel(TGfxContext& context) {
  // Comes before the shadow request, so a dead or hidden flower casts no shadow either.
  if ((mLiveFlag & (LIVE_DEAD | LIVE_HIDDEN)) != 0) return;
  if (gShadowManager != nullptr) {
    TShadowRequestRecord r{};
    r.x = mPosition.x;
    r.y = mPosition.y;
    r.z = mPosition.z;
    r.radiusX = r.radiusZ = kShadowSize;
    r.angle = mRotation.y;
    gShadowManager->requestShadow(r, static_cast<std::int32_t>(mActorKind));
  }
  TLiveActor::entryModel(context);
}

// ---- the manager --------------------------------------------------------------------------------

SamboFlowerManager::SamboFlowerManager(const char* name) : EnemyManager(name) {}

SamboFlowerManager::~SamboFlowerManager() {
  for (SamboLeaf*& leaf : mLeaves) {
    delete leaf;
    leaf = nullptr;
  }
  delete[] mGroups;
  resetParams();
}

void SamboFlowerManager::load(ZSPInputStream& stream) {
  // Made before the base load, so that code it calls can already reach the parameters.
  if (mParams == nullptr) mParams = new (std::nothrow) SamboFlowerParams(kSamboFlowerParamsPath);
  EnemyManager::load(stream);
  if (mMaterials == nullptr) mMaterials = loadMaterialTable(kMaterialPath);
}

void SamboFlowerManager::makeModelDataList() {
  static const ModelRow kModels[] = {{kSamboFlowerModel, kModelFlags, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* SamboFlowerManager::createEnemy() { return makeWhole<SamboFlower>(); }

void SamboFlowerManager::afterLoad() {
  EnemyManager::afterLoad();
  // Must come before the leaves: SamboLeaf's constructor reads this data once and does not look
  // again.
  if (mLeafData == nullptr) mLeafData = createSharedModelData(kLeafModelPath, kLeafModelFlags);
  for (SamboLeaf*& leaf : mLeaves) {
    if (leaf == nullptr) leaf = new (std::nothrow) SamboLeaf(this);
  }
  buildGroups();
}

// There are as many groups as marker coins, and both flowers and markers choose theirs by index.
// With two markers the valid indexes are 0 and 1; a flower numbered 2 stays ungrouped and a marker
// numbered 2 is passed over. Members are counted first, so each array is sized once.
void SamboFlowerManager::buildGroups() {
  delete[] mGroups;
  mGroups = nullptr;
  mGroupCount = 0;
  std::int32_t count = 0;
  for (std::uint32_t i = 0; gpItemManager != nullptr && i < gpItemManager->mCount; ++i) {
    const TLiveActor* item = gpItemManager->mActors[i];
    if (item != nullptr && samboNameHas(item->mName, kSamboMarkerCoinName)) ++count;
  }
  if (count > 0) {
    mGroups = new (std::nothrow) SamboFlowerGroup[static_cast<std::size_t>(count)];
    if (mGroups == nullptr) {
      OSPrintReport("[enemy] %s: no room for %d flower groups; the flowers release no coins\n", mName,
                    static_cast<int>(count));
      // With no groups, the code below marks the flowers as ungrouped: they still open, but do not
      // close.
      count = 0;
    }
  }
  // Set before grouped is called, since that test reads mGroupCount.
  mGroupCount = count;
  auto grouped = [&](const SamboFlower* f) {
    return f != nullptr && samboNameHas(f->mName, kSamboCoinFlowerName) && f->mGroupIndex >= 0 &&
           f->mGroupIndex < mGroupCount;
  };
  for (std::int32_t j = 0; j < mGroupCount; ++j) {
    std::int32_t capacity = 0;
    for (std::uint32_t i = 0; i < mCount; ++i) {
      const auto* f = dynamic_cast<const SamboFlower*>(mActors[i]);
      if (grouped(f) && f->mGroupIndex == j) ++capacity;
    }
    mGroups[j].reserve(capacity);
    // Taken from mCapacity rather than the local count, so a failed reserve gives zero.
    mGroups[j].mClosedCounter = mGroups[j].mCapacity;
  }
  for (std::uint32_t i = 0; gpItemManager != nullptr && i < gpItemManager->mCount; ++i) {
    auto* marker = dynamic_cast<FlowerCoin*>(gpItemManager->mActors[i]);
    if (marker == nullptr || !samboNameHas(marker->mName, kSamboMarkerCoinName)) continue;
    const std::int32_t j = marker->mFlowerValue;
    if (j < 0 || j >= mGroupCount) continue;
    mGroups[j].mMarker = marker;
    mGroups[j].mPosition = marker->mPosition;
    // The marker only gives the place: it is never seen.
    marker->kill();
  }
  // Each flower's counter pointer is rewritten here, because an earlier one would point into the
  // array freed above.
  for (std::uint32_t i = 0; i < mCount; ++i) {
    auto* f = dynamic_cast<SamboFlower*>(mActors[i]);
    if (f == nullptr) continue;
    if (grouped(f) && mGroups[f->mGroupIndex].append(f)) {
      f->mGroupCounter = &mGroups[f->mGroupIndex].mClosedCounter;
    } else {
      // Only a member of a group closes again.
      f->mInGroup = 0;
      f->mGroupCounter = nullptr;
    }
  }
}

// Throws the group's coins once, when its members are all in the open pose. A member still opening
// or already closing plays another animation and holds the ring back.
void SamboFlowerManager::checkGroup(SamboFlowerGroup& group) {
  if (group.mMarker == nullptr) return;
  for (std::int32_t i = 0; i < group.mCount; ++i) {
    if (!group.mMembers[i]->playing(SamboFlower::kAnmOpenWait)) return;
  }
  std::int32_t carriers = 0;
  for (std::int32_t i = 0; i < group.mCount; ++i) {
    // Out of the group, a flower no longer runs its bloom timer in control(), so it stays open.
    group.mMembers[i]->mInGroup = 0;
    // The total is needed before the first coin is placed, to space the ring evenly.
    if (group.mMembers[i]->mCoin != nullptr) ++carriers;
  }
  const SamboFlowerParams* p = getFlowerParams();
  const float r = p != nullptr ? p->mSLCoinCircleR.get() : 100.0f;
  const float vxz = p != nullptr ? p->mSLCoinVelocityXZ.get() : 12.0f;
  const float vy = p != nullptr ? p->mSLCoinVelocityY.get() : 10.0f;
  std::int32_t k = 0;
  for (std::int32_t i = 0; i < group.mCount; ++i) {
    Item* coin = group.mMembers[i]->mCoin;
    if (coin == nullptr) continue;
    // Counts carriers, not members, so flowers without a coin leave no gap: four carriers get
    // shares 0, 0.25, 0.5 and 0.75, or 0, 90, 180 and 270 degrees. A coin was found, so carriers
    // is not zero.
    const float share = static_cast<float>(k) / static_cast<float>(carriers);
    // Advanced before the coin is fetched, so a failed fetch leaves its place empty and the others
    // keep theirs.
    ++k;
    const float angle = degToRad(share * 360.0f);
    // For an ordinary coin the flower's own item only marks it as a carrier; the coin thrown comes
    // from the item manager. Another kind of item appears itself.
    if (coin->mActorKind == ItemManager::kCoinKind) {
      coin = gpItemManager != nullptr ? gpItemManager->appearItemOfKind(ItemManager::kCoinKind) : nullptr;
      if (coin == nullptr) continue;
    } else {
      coin->appear();
    }
    // Angle 0 points along +z and 90 degrees along +x. With the fallback values, the second of
    // four coins starts 100 along +x and leaves at 12 along +x and 10 + 0.25 * 8 = 12 upward.
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    coin->mPosition = {group.mPosition.x + r * s, group.mPosition.y, group.mPosition.z + r * c};
    coin->mVelocity = {vxz * s, share * kSamboCoinRise + vy, vxz * c};
    coin->mLiveFlag &= ~TLiveActor::LIVE_NO_GROUND_CHECK;
    if (port::trace_family_on(kSamboFlowerTraceFamily)) {
      port::trace_family(kSamboFlowerTraceFamily, "ring-coin %d at %.3f %.3f %.3f vel %.3f %.3f %.3f",
                         static_cast<int>(k - 1), coin->mPosition.x, coin->mPosition.y, coin->mPosition.z,
                         coin->mVelocity.x, coin->mVelocity.y, coin->mVelocity.z);
    }
  }
  if (carriers > 0) startSoundNoPosGated(kRingSound);
  samboTrace(group.mMarker->mName, "ring", group.mPosition);
  // Without a marker the group is skipped from now on, so the ring cannot come twice.
  group.mMarker = nullptr;
}

void SamboFlowerManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & 0x2) != 0) {
    for (std::int32_t j = 0; j < mGroupCount; ++j) checkGroup(mGroups[j]);
  }
  EnemyManager::perform(passFlags, context);
  for (SamboLeaf* leaf : mLeaves) {
    if (leaf != nullptr) leaf->perform(passFlags, context);
  }
}

// Launches up to kLeavesPerSpawn idle leaves and returns how many went; the number is lower, even
// zero, when the pool is busy.
std::int32_t SamboFlowerManager::spawnLeaves(const Vec& at, const Vec& scale) {
  const SamboFlowerParams* p = getFlowerParams();
  const float vy = p != nullptr ? p->mSLLeafVelocityY.get() : 6.0f;
  const float vxz = p != nullptr ? p->mSLLeafVelocityXZ.get() : 4.0f;
  std::int32_t launched = 0;
  for (SamboLeaf* leaf : mLeaves) {
    if (launched >= kLeavesPerSpawn) break;
    if (leaf == nullptr || leaf->mActive) continue;
    // Uses the number launched, not the slot, so busy leaves in between do not upset the even
    // spacing.
    const float a = kSamboLeafAngleStep * static_cast<float>(launched);
    const float r1 = gameRandUnit();
    const float r2 = gameRandUnit();
    // Each random number only scales its own speed: with 6 and a draw of 0.5 the leaf rises at
    // 6.6.
    const float up = vy * (1.0f + kSamboLeafSpread * r1);
    const float out = vxz * (1.0f + kSamboLeafSpread * r2);
    // (0, up, out) turned about y by a.
    const Vec velocity = {out * std::sin(degToRad(a)), up, out * std::cos(degToRad(a))};
    // The yaw of a - 90 turns the model's x axis onto the outward heading (sin a, cos a) in x and
    // z.
    leaf->launch({at.x, at.y + kSamboLeafRise, at.z}, {0.0f, a - 90.0f, 0.0f}, scale, velocity);
    if (port::trace_family_on(kSamboFlowerTraceFamily)) {
      port::trace_family(kSamboFlowerTraceFamily, "leaf %d at %.3f %.3f %.3f vel %.3f %.3f %.3f",
                         static_cast<int>(launched), leaf->mPosition.x, leaf->mPosition.y, leaf->mPosition.z,
                         velocity.x, velocity.y, velocity.z);
    }
    ++launched;
  }
  return launched;
}
