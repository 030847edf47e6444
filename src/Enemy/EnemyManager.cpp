/*
 * Fills a stage with enemies of one kind and then drives them each frame. Loading reads a count of
 * animation copies, and creation adds enemies up to the manager's limits, entering them in the
 * scene's enemy group when there is one. A frame takes one of two paths: each active actor runs
 * its own passes, or, once shared animation sets exist, a few copies are animated and their
 * matrices are handed to the visible enemies playing the same animation. Both paths and the
 * searches treat the first activeCount() actors as the active ones, and the dead bit in mLiveFlag
 * marks an enemy as free.
 */
#include "Enemy/EnemyManager.h"

#include <cmath>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/GenericEnemy.h"
#include "MapObj/MapObjNames.h"
#include "Strategic/ActorAnmSound.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/ModelKeeper.h"
#include "System/NameRefGen.h"
#include "System/FrameMeter.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DSys.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"
#include "port/console/os/os_time.h"
#include "port/region.h"

std::int32_t EnemyManager::sMissingGroupReports = 0;

// Searches from the root on each call and keeps no pointer, so the result follows a change of
// scene. The cast gives null both when nothing has the name and when the object found is no such
// list.
TViewObjPtrListT* findSceneEnemyGroup() {
  return dynamic_cast<TViewObjPtrListT*>(
      TNameRefFactory::searchRoot(TNameRef::hashName(mapobj_names::kEnemyGroup), mapobj_names::kEnemyGroup));
}

// True means the object is in the group, whether it was just added or already there; false means
// only that the group is missing.
bool joinSceneEnemyGroup(TViewObj* object) {
  TViewObjPtrListT* group = findSceneEnemyGroup();
  if (group == nullptr) return false;
  for (auto it = group->mChildren.begin(); it != group->mChildren.end(); it = it->mNext) {
    if (it->mValue == static_cast<TNameRef*>(object)) return true;
  }
  group->append(object);
  return true;
}

namespace {

// The stage a missing enemy group was last reported for (its conductor and scene root).
const void* sReportedConductor = nullptr;
// The pair of pointers identifies the stage. Both may be null, so sReported is needed to tell
// "reported with null pointers" from "not reported yet".
const void* sReportedRoot = nullptr;
bool sReported = false;

// Frame-meter samples of a timed manager (flag bit 0) while a meter exists.
void meterMark(const EnemyManager& manager, std::uint32_t colour) {
  if ((manager.mFlags & TActorManagerBase::kFlagFrameMeter) == 0) return;
  if (TFrameMeter* meter = TFrameMeter::instance()) meter->addSample(TFrameMeter::kCpuList, OSTickNow(), colour);
}

// The model's axes scaled by the actor's scale; the translation stays where the actor is.
void scaleAxes(const Mtx in, const Vec& scale, Mtx out) {
  // Scales the columns, not the rows: a scale of (2, 1, 1) doubles column 0, the model's x axis,
  // and leaves the position in column 3 as it was.
  for (int r = 0; r < 3; ++r) {
    out[r][0] = in[r][0] * scale.x;
    out[r][1] = in[r][1] * scale.y;
    out[r][2] = in[r][2] * scale.z;
    out[r][3] = in[r][3];
  }
}

bool hasModel(const TLiveActor* actor) { return actor->mAnmModel != nullptr && actor->mAnmModel->mModel != nullptr; }

std::int32_t bckIndexOf(const TLiveActor* actor) {
  return actor->mAnmModel != nullptr ? actor->mAnmModel->getCurAnmIndex(kAnmBck) : -1;
}

}  // namespace

EnemyManager::EnemyManager(const char* name) : LiveManager(name) {
  if (gConductor != nullptr) gConductor->registerEnemyManager(this);
}

// Only the keeper and the pointer array of a set are deleted here; the members belong to the
// keeper and must not be deleted one by one.
EnemyManager::~EnemyManager() {
  if (mSharedAnimSets != nullptr) {
    for (std::int32_t s = 0; s < mSharedSetCount; ++s) {
      delete mSharedAnimSets[s].mKeeper;
      delete[] mSharedAnimSets[s].mMembers;
    }
    delete[] mSharedAnimSets;
  }
}

// The manager owns the block from here on, since the next call deletes it. Pass a block other than
// the one held, because the old one goes first.
void EnemyManager::resetParams(TGenericEnemyParams* params) {
  delete mParams;
  mParams = params;
}

void EnemyManager::forgetStage() {
  sReported = false;
  sReportedConductor = nullptr;
  sReportedRoot = nullptr;
}

// The copy count follows the base class's data in the stream, so the reading order is fixed. Until
// createSharedAnimSets runs, mSharedSetCount holds copies per set, not the number of sets;
// sharedSetsExist() also tests the array, so this interim value does not switch on the shared
// path.
void EnemyManager::load(ZSPInputStream& stream) {
  LiveManager::load(stream);
  makeModelDataList();
  const std::int32_t copies = ZSGReadS32(stream);
  if (stream.hasError()) {
    OSPrintReport("[enemy] %s: the manager's scene record is cut short; no shared animation copies\n",
                  mName != nullptr ? mName : "?");
    mSharedSetCount = 0;
    return;
  }
  // The keeper takes its size as 16 bits, so a larger count would be cut off: 65537 would become
  // 1. Zero and negative counts pass here and make createSharedAnimSets return without building
  // anything.
  if (copies > kMaxSharedCopies) {
    OSPrintReport("[enemy] %s: the manager's scene record asks for %d shared animation copies, above %d; none\n",
                  mName != nullptr ? mName : "?", static_cast<int>(copies), static_cast<int>(kMaxSharedCopies));
    mSharedSetCount = 0;
    return;
  }
  mSharedSetCount = copies;
}

std::uint32_t EnemyManager::sharedLiveFlag() { return TGenericEnemy::regionalLiveFlag(0x8000u); }

std::uint32_t EnemyManager::activeCount() const {
  if (mParams == nullptr) return mCount;
  const std::uint32_t cap = mParams->mSLActiveEnemyNum.get();
  return mCount < cap ? mCount : cap;
}

// Null covers both an index past the end and an actor that is not a TGenericEnemy, so callers need
// a single test.
TGenericEnemy* EnemyManager::enemyAt(std::uint32_t i) const {
  return i < mCount ? dynamic_cast<TGenericEnemy*>(mActors[i]) : nullptr;
}

// Works once, after load: it takes the copy count out of mSharedSetCount and then stores the
// number of names there. With 4 copies and 2 names the field goes from 4 to 2, and each of the two
// sets gets 4 members.
void EnemyManager::createSharedAnimSets(const char* const* bckNames) {
  const std::int32_t copies = mSharedSetCount;
  if (copies <= 0 || bckNames == nullptr || mSharedAnimSets != nullptr) return;
  std::int32_t names = 0;
  while (bckNames[names] != nullptr) ++names;
  mSharedSetCount = names;
  if (names == 0) return;
  mSharedAnimSets = new (std::nothrow) TSharedAnimSet[names]();
  if (mSharedAnimSets == nullptr) {
    mSharedSetCount = 0;
    return;
  }
  for (std::int32_t s = 0; s < names; ++s) {
    TSharedAnimSet& set = mSharedAnimSets[s];
    set.mKeeper = new (std::nothrow) TAnmModelKeeper(this, static_cast<std::uint16_t>(copies));
    set.mMembers = new (std::nothrow) TAnmModel*[copies]();
    // A set that could not be allocated keeps a count of 0, which the loops and lookups over
    // members skip. Whatever part was made is still freed by the destructor.
    if (set.mKeeper == nullptr || set.mMembers == nullptr) continue;
    set.mCount = copies;
    for (std::int32_t i = 0; i < copies; ++i) {
      TAnmModel* member = set.mKeeper->createByIndex(0, 0);
      set.mMembers[i] = member;
      if (member == nullptr) continue;
      member->setBck(bckNames[s]);
      if (Z3DFramePlayer* frames = member->getAnmFrameCtrl(kAnmBck)) {
        // Spreads the copies evenly over the animation so that enemies sharing it do not move in
        // step: with 4 copies and an end of 60 they start at frames 0, 15, 30 and 45.
        frames->mFrame = static_cast<float>(i) * (1.0f / static_cast<float>(copies) * static_cast<float>(frames->mEnd));
      }
    }
    // The first member's index stands for the whole set, as all members were given the same
    // animation name.
    set.mAnmIndex = set.mMembers[0] != nullptr ? set.mMembers[0]->getCurAnmIndex(kAnmBck) : -1;
  }
}

// If two sets carry the same index, the first one wins.
TSharedAnimSet* EnemyManager::findSharedAnimSet(std::int32_t bckIndex) const {
  if (!sharedSetsExist()) return nullptr;
  for (std::int32_t s = 0; s < mSharedSetCount; ++s) {
    if (mSharedAnimSets[s].mAnmIndex == bckIndex) return &mSharedAnimSets[s];
  }
  return nullptr;
}

// Cuts the request down to the free room, in 64 bits so that the sum cannot overflow. With 3
// actors, a capacity of 10 and an instance limit of 8, a request for 20 becomes 7 and then 5. If
// the limit is already below the count, k turns negative and the loop does not run.
void EnemyManager::createEnemies(std::int32_t n) {
  std::int64_t k = n > 0 ? n : 0;
  const std::int64_t count = mCount;
  if (count + k > static_cast<std::int64_t>(mCapacity)) k = static_cast<std::int64_t>(mCapacity) - count;
  if (mParams != nullptr) {
    const std::int64_t most = mParams->mSLInstanceNum.get();
    if (count + k > most) k = most - count;
  }
  for (std::int64_t i = 0; i < k; ++i) {
    TGenericEnemy* enemy = createEnemy();
    // An incomplete enemy is deleted before it reaches the group or init, so no list is left
    // pointing at it. The loop goes on, so fewer than k enemies may result.
    if (enemy != nullptr && !enemy->isWhole()) {
      delete enemy;
      enemy = nullptr;
    }
    if (enemy == nullptr) continue;
    if (TViewObjPtrListT* group = findSceneEnemyGroup()) {
      group->append(enemy);
    } else {
      // The enemy is still the manager's: it is performed by it, only not by the scene's group.
      const void* root = TNameRefFactory::instance() != nullptr ? TNameRefFactory::instance()->mRoot : nullptr;
      // Reports once per stage rather than once per enemy; a different conductor or root counts as
      // a new stage.
      if (!sReported || sReportedConductor != gConductor || sReportedRoot != root) {
        sReported = true;
        sReportedConductor = gConductor;
        sReportedRoot = root;
        ++sMissingGroupReports;
        OSPrintReport("[enemy] %s: the scene has no enemy group; its enemies join none\n", mName != nullptr ? mName : "?");
      }
    }
    enemy->init(this);
  }
}

// Without a parameter block the far distance comes from the conductor, or is 5000 if there is none
// either, and the radius is 300.
void EnemyManager::clipEnemies(const TGfxContext& context) {
  if (mParams != nullptr) {
    clipActors(context, mParams->mSLFarClip.get(), mParams->mSLClipRadius.get());
  } else {
    clipActors(context, gConductor != nullptr ? gConductor->mParams.mEnemyFarClip.get() : 5000.0f, 300.0f);
  }
}

// Looks only among the active actors, because one past the cap would not be performed after being
// brought back.
TGenericEnemy* EnemyManager::getDeadEnemy() const {
  const std::uint32_t n = activeCount();
  for (std::uint32_t i = 0; i < n; ++i) {
    if ((mActors[i]->mLiveFlag & TLiveActor::LIVE_DEAD) != 0) return enemyAt(i);
  }
  return nullptr;
}

TGenericEnemy* EnemyManager::getReusableEnemy() const {
  const std::uint32_t n = activeCount();
  TGenericEnemy* best = nullptr;
  for (std::uint32_t i = 0; i < n; ++i) {
    TGenericEnemy* enemy = enemyAt(i);
    if (enemy == nullptr) continue;
    // A dead enemy ends the search at once, even if a living candidate was already found at a
    // lower index.
    if ((enemy->mLiveFlag & TLiveActor::LIVE_DEAD) != 0) return enemy;
    // Both bits of 0x804 must be set for a living enemy to be taken; one with only 0x800 or only
    // 0x4 is passed over.
    if ((enemy->mLiveFlag & 0x804u) != 0x804u) continue;
    if (best == nullptr || enemy->mDistToRuvio < best->mDistToRuvio) best = enemy;
  }
  return best;
}

TGenericEnemy* EnemyManager::getNearestEnemy(const Vec& point) const {
  const std::uint32_t n = activeCount();
  TGenericEnemy* best = nullptr;
  float bestSq = 0.0f;
  for (std::uint32_t i = 0; i < n; ++i) {
    TGenericEnemy* enemy = enemyAt(i);
    if (enemy == nullptr || (enemy->mLiveFlag & TLiveActor::LIVE_DEAD) != 0) continue;
    const float dx = enemy->mPosition.x - point.x, dy = enemy->mPosition.y - point.y, dz = enemy->mPosition.z - point.z;
    const float sq = dx * dx + dy * dy + dz * dz;
    // Squared distances give the same order without a square root. bestSq means nothing until best
    // is set, and on a tie the lower index stays.
    if (best == nullptr || sq < bestSq) {
      best = enemy;
      bestSq = sq;
    }
  }
  return best;
}

std::int32_t EnemyManager::countAliveEnemies() const {
  const std::uint32_t n = activeCount();
  std::int32_t alive = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if ((mActors[i]->mLiveFlag & TLiveActor::LIVE_DEAD) == 0) ++alive;
  }
  return alive;
}

// Runs over the full count, so actors past the active cap are marked too. It sets flags only and
// calls nothing on the actors.
void EnemyManager::killAll() {
  for (std::uint32_t i = 0; i < mCount; ++i) mActors[i]->mLiveFlag |= TLiveActor::LIVE_DEAD | TLiveActor::LIVE_KILLED;
}

void EnemyManager::killEnemiesWithin(const Vec& point, float radius) {
  // The first actor's kind decides for the whole manager. A kind such as 0x1000000A has a bit of
  // the mask and goes on; a kind with neither bit makes the call do nothing.
  if (mCount == 0 || (mActors[0]->mActorKind & 0x18000000u) == 0) return;
  const float r2 = radius * radius;
  for (std::uint32_t i = 0; i < mCount; ++i) {
    TLiveActor* actor = mActors[i];
    const float dx = actor->mPosition.x - point.x, dy = actor->mPosition.y - point.y, dz = actor->mPosition.z - point.z;
    // An actor exactly at the radius is included.
    if (dx * dx + dy * dy + dz * dz <= r2) actor->mLiveFlag |= TLiveActor::LIVE_DEAD | TLiveActor::LIVE_KILLED;
  }
}

// Applies only if the enemy plays the cached animation at a frame the cache holds; on false the
// caller has to pose the model itself.
bool EnemyManager::calcFromAnimCache(TGenericEnemy* enemy, std::uint32_t, TGfxContext&) {
  if (enemy == nullptr || mAnimCache == nullptr || !hasModel(enemy)) return false;
  if (bckIndexOf(enemy) != mCachedAnimIndex) return false;
  const float frame = enemy->getAnmFrameValue(kAnmBck);
  // Fractions are dropped, not blended, so frame 12.7 uses entry 12. The negated test that follows
  // also turns away a NaN, before the value is converted to an integer.
  const float whole = std::trunc(frame);
  // A frame the cache does not hold poses the usual way.
  if (!(whole >= 0.0f) || whole >= static_cast<float>(mCachedFrameCount)) return false;
  const auto f = static_cast<std::int32_t>(whole);
  enemy->setModelBaseMtx();
  enemy->updateAnmSound();
  enemy->mAnmModel->updateFrames();
  Z3DModelInstance* model = enemy->mAnmModel->mModel;
  Mtx base;
  scaleAxes(model->mBaseMatrix, enemy->mScale, base);
  std::int32_t joints = mCachedJointCount;
  const std::int32_t modelJoints = model->mModel != nullptr ? model->mModel->mJointCount : 0;
  // Stops at the smaller joint count, so neither the cached row nor the model's matrix array is
  // overrun.
  if (joints > modelJoints) joints = modelJoints;
  if (model->mJointMatrices == nullptr || mAnimCache[f] == nullptr) return false;
  for (std::int32_t j = 0; j < joints; ++j) MTXMultiplyMatrix(base, mAnimCache[f][j], model->mJointMatrices[j]);
  // Has to follow the joint loop, as the weighted matrices are built from the joint matrices just
  // written.
  if (model->mModel->mEnvelopeCount != 0 && model->mEnvelopeMatrices != nullptr) model->calcWeightedMatrices();
  return true;
}

// Acts only in passes with bit 0x1. With a cap of 8 and 12 actors, indices 8 to 11 are marked
// dead, and getDeadEnemy does not offer them because it stops at the cap.
void EnemyManager::dropBeyondCap(std::uint32_t passFlags) {
  if ((passFlags & 0x1u) == 0 || mParams == nullptr) return;
  for (std::uint32_t i = mParams->mSLActiveEnemyNum.get(); i < mCount; ++i) mActors[i]->mLiveFlag |= TLiveActor::LIVE_DEAD;
}

void EnemyManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  beforePerform();
  if (sharedSetsExist()) {
    performShared(passFlags, context);
    afterPerform();
    return;
  }
  meterMark(*this, 0xFFFFFFFFu);
  // Clipping comes before the actors run, so their passes see this frame's clip flags.
  if ((passFlags & 0x2u) != 0) {
    clipEnemies(context);
    freezeActorsOutsideArea();
  }
  meterMark(*this, 0);
  meterMark(*this, 0xff0000ffu);
  // Counts runs, not indices: with n = 5, if the actor at index 2 leaves, index 2 is run again and
  // the loop still ends after five runs, so the sixth actor is not pulled in.
  const std::uint32_t n = activeCount();
  dropBeyondCap(passFlags);
  // An actor that leaves the array in its pass closes the gap: the one moved up is next.
  for (std::uint32_t i = 0, done = 0; i < mCount && done < n; ++done) {
    TLiveActor* actor = mActors[i];
    runMasked(actor, passFlags, context);
    if (i < mCount && mActors[i] == actor) ++i;
  }
  afterPerform();
  meterMark(*this, 0);
}

void EnemyManager::performShared(std::uint32_t passFlags, TGfxContext& context) {
  meterMark(*this, 0xFFFFFFFFu);
  const std::uint32_t n = activeCount();
  std::uint32_t alive = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if ((mActors[i]->mLiveFlag & TLiveActor::LIVE_DEAD) == 0) ++alive;
  }
  // With no active enemy alive the whole pass is skipped, the copies' animation included; perform
  // still calls afterPerform.
  if (alive == 0) {
    meterMark(*this, 0);
    return;
  }
  if ((passFlags & 0x2u) != 0) {
    clipEnemies(context);
    for (std::int32_t s = 0; s < mSharedSetCount; ++s) {
      const TSharedAnimSet& set = mSharedAnimSets[s];
      for (std::int32_t m = 0; m < set.mCount; ++m) {
        // Each copy is advanced and calculated once here, however many enemies use it, which is
        // where the shared path saves work.
        if (set.mMembers[m] != nullptr) set.mMembers[m]->updateAndCalc();
      }
    }
    // Order matters: the flags depend on the clip result above, and the sounds read the animations
    // the copies have just advanced.
    updateSharedFlags();
    animateSharedSounds();
  }
  if ((passFlags & 0x4u) != 0) poseSharedModels();
  meterMark(*this, 0);
  meterMark(*this, 0xff0000ffu);
  dropBeyondCap(passFlags);
  const std::uint32_t shared = sharedLiveFlag();
  for (std::uint32_t i = 0; i < n && i < mCount; ++i) {
    TGenericEnemy* enemy = enemyAt(i);
    if (enemy == nullptr || (enemy->mLiveFlag & TLiveActor::LIVE_DEAD) != 0) continue;
    if ((passFlags & 0x1u) != 0) enemy->control();
    // The steps below, those for bits 0x4 and 0x200 included, run only when 0x2 is set in the same
    // call.
    if ((passFlags & 0x2u) == 0) continue;
    const bool visible = (enemy->mLiveFlag & 0x6u) == 0;
    const bool usesShared = (enemy->mLiveFlag & shared) != 0;
    enemy->updateDistToRuvio();
    enemy->setModelBaseMtx();
    TAnmModel* model = enemy->mAnmModel;
    if (model != nullptr) {
      if (usesShared) {
        // Only the material animation advances on the enemy's own model; its joints come from the
        // shared copy.
        model->updateMaterialFrames();
      } else {
        model->updateFrames();
        if (visible) {
          model->calc();
          enemy->updateAnmSound();
        }
      }
    }
    if ((passFlags & 0x4u) != 0) {
      // Requested before the visibility test, so a clipped enemy still asks for its shadow.
      enemy->requestShadow();
      if (!visible) continue;
      // Enemies on a shared set are left out because poseSharedModels has already filled their
      // draw matrices, which a calculation from their own joints would replace.
      if (!usesShared && model != nullptr) model->viewCalc();
    }
    if ((passFlags & 0x200u) != 0 && visible && model != nullptr) {
      model->updateLightType(enemy->mGroundPoly, enemy->mPosition);
      model->entry();
    }
  }
  meterMark(*this, 0);
}

// Clears the bit on every actor first, so one that was clipped or changed to an animation without
// a set loses it. The result holds until the next pass with bit 0x2.
void EnemyManager::updateSharedFlags() {
  const std::uint32_t shared = sharedLiveFlag();
  for (std::uint32_t i = 0; i < mCount; ++i) {
    TLiveActor* actor = mActors[i];
    actor->mLiveFlag &= ~shared;
    if ((actor->mLiveFlag & 0x6u) != 0) continue;
    const std::int32_t bck = bckIndexOf(actor);
    // An actor with no joint animation also counts as shared; the sound and posing steps give it
    // set 0.
    if (bck < 0 || findSharedAnimSet(bck) != nullptr) actor->mLiveFlag |= shared;
  }
}

void EnemyManager::animateSharedSounds() {
  if (mCount == 0 || mActors[0]->mAnmSound == nullptr || !sharedSetsExist()) return;
  for (std::uint32_t i = 0; i < mCount; ++i) {
    TLiveActor* actor = mActors[i];
    if ((actor->mLiveFlag & 0x6u) != 0 || actor->mAnmSound == nullptr || actor->mAnmSoundName == nullptr) continue;
    const std::int32_t bck = bckIndexOf(actor);
    const TSharedAnimSet* set = bck < 0 ? &mSharedAnimSets[0] : findSharedAnimSet(bck);
    if (set == nullptr || set->mCount <= 0) continue;
    // The manager index picks the copy: index 7 with 3 copies gives member 1. poseSharedModels
    // picks the same way, so an enemy's sounds match the pose it shows.
    const TAnmModel* member = set->mMembers[actor->mManagerIndex % static_cast<std::uint32_t>(set->mCount)];
    if (member != nullptr && member->mBck != nullptr) actor->mAnmSound->animateFrom(*member->mBck, &actor->mPosition);
  }
}

// Draws a copy at an enemy's place by putting view times enemy base into the global view matrix
// while the copy calculates its view. One copy serves several enemies in turn, so its matrices
// must be taken over before the next enemy uses it.
void EnemyManager::poseSharedModels() {
  if (!sharedSetsExist()) return;
  const std::uint32_t shared = sharedLiveFlag();
  Mtx kept;
  MTXCopyMatrix(gZ3DSys.mViewMatrix, kept);
  const std::uint32_t n = activeCount();
  for (std::uint32_t i = 0; i < n && i < mCount; ++i) {
    TLiveActor* actor = mActors[i];
    // Passes only actors with the shared bit set and both bits of 0x6 clear, in one comparison.
    if ((actor->mLiveFlag & (shared | 0x6u)) != shared || !hasModel(actor)) continue;
    const std::int32_t bck = bckIndexOf(actor);
    const TSharedAnimSet* set = bck < 0 ? &mSharedAnimSets[0] : findSharedAnimSet(bck);
    if (set == nullptr || set->mCount <= 0) continue;
    TAnmModel* member = set->mMembers[actor->mManagerIndex % static_cast<std::uint32_t>(set->mCount)];
    if (member == nullptr || member->mModel == nullptr) continue;
    Z3DModelInstance* own = actor->mAnmModel->mModel;
    Z3DModelInstance* copy = member->mModel;
    Mtx base;
    scaleAxes(own->mBaseMatrix, actor->mScale, base);
    MTXMultiplyMatrix(kept, base, gZ3DSys.mViewMatrix);
    copy->calcView();
    // The own model's buffers turn over and its normals and packets follow; its draw matrices
    // are then the copy's.
    own->calcView();
    if (copy->mViewBufferCount == 0 || own->mViewBufferCount == 0) continue;
    // A current view outside the buffer count falls back to buffer 0, which exists since both
    // counts were just found to be nonzero.
    const std::uint32_t cv = copy->mCurrentView < copy->mViewBufferCount ? copy->mCurrentView : 0;
    const std::uint32_t ov = own->mCurrentView < own->mViewBufferCount ? own->mCurrentView : 0;
    const std::uint32_t copyDraws = copy->mModel != nullptr ? copy->mModel->mDrawMatrices.mCount : 0;
    const std::uint32_t ownDraws = own->mModel != nullptr ? own->mModel->mDrawMatrices.mCount : 0;
    // The two models may differ in their number of draw matrices; the smaller one keeps the
    // copying within both arrays.
    const std::uint32_t draws = copyDraws < ownDraws ? copyDraws : ownDraws;
    for (std::uint32_t d = 0; d < draws; ++d) MTXCopyMatrix(copy->mViewMatrices[1][cv][d], own->mViewMatrices[1][ov][d]);
  }
  // The global view matrix must be put back, or everything calculated afterwards would be placed
  // relative to the last enemy. Skipped actors use continue, not return, so this line is reached.
  MTXCopyMatrix(kept, gZ3DSys.mViewMatrix);
}

// Gives null when memory runs out instead of throwing.
TNameRef* makeEnemyManager(const char* defaultName) { return new (std::nothrow) EnemyManager(defaultName); }
