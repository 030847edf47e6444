/*
 * Gives map objects their shared life cycle: setup from a table record found by name, appearing,
 * dying, animation, sound and collision. Setup saves the placement, joins a manager, builds
 * models, hit sizes and collision, and leaves the object dead; makeObjAppeared then brings it to
 * life. perform filters the pass flags by state, visibility and frozen animation before it hands
 * them to the live actor. Much of the shared state sits in mMapObjFlags, which setup copies from
 * the record, and in mLiveFlag and mHitFlags, which the appear, hide and die methods change
 * together.
 */
#include "MapObj/MapObjBase.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjManager.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "MapObj/MapObjUtil.h"
#include "StandIn/StandIns.h"
#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/screenfx/Mirror.h"
#include "Strategic/screenfx/ScreenFX.h"
#include "System/NameRefGen.h"
#include "System/RenderMode.h"
#include "System/RuvDirector.h"
#include "System/SceneNames.h"
#include "Z3D/Z3DAnimLoader.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLNameTable.h"
#include "port/console/os/os.h"
#include "port/region.h"
#include "port/route.h"

namespace {

// "地形オブジェ": the actor name a map object has until its object name replaces it.
constexpr char kDefaultActorName[] = "\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46";
// A sound list entry with this value stands for silence.
constexpr std::uint32_t kObjNoSound = 0xFFFFFFFFu;
// Models whose first texture shows the screen texture.
constexpr std::uint32_t kScreenTextureModelFlag = 0x1000000u;
constexpr std::uint32_t kJointModelLoaderFlags = 0x240000u;
// Mirror doubles: always drawn (0x20) or only by the player's side of the mirror.
constexpr std::uint16_t kMirrorFlagsAlways = 26, kMirrorFlags = 24;
// The one kind whose screen-texture flag leaves its model alone.
constexpr std::uint32_t kKindPipeGate = 0x40000084u;
// Joint-animation angles to degrees.
constexpr float kAngleToDegrees = 360.0f / 65536.0f;
// Live flags a dead map object carries.
constexpr std::uint32_t kDeadLiveFlags = 0xD9u;

}  // namespace

MapObjBase::MapObjBase(const char* name) : TLiveActor(name) {}

MapObjBase::~MapObjBase() {
  delete mCollision;
  releaseMapObjName();
}

void MapObjBase::releaseMapObjName() {
  // The actor's name may be this very buffer (it replaced the default name): it goes back to the
  // default, which a new object name replaces again.
  if (mName == mMapObjName) mName = kDefaultActorName;
  delete[] mMapObjName;
  // Cleared so that a second release, such as the destructor's, finds nothing to delete.
  mMapObjName = nullptr;
}

// The bit differs by region, so hiding, showing and the test in perform must all ask here; a fixed
// bit in one of them would miss the others.
std::uint32_t MapObjBase::hiddenLiveFlag() {
  return port::game_behaviour() == port::kBehaviourEurope ? 0x8000u : 0x4000u;
}

// Reads the record in stream order: base fields, object name, extra fields, then a hit height for
// the kinds that have one. On a refused record the object ends up dead and mRecordRefused keeps
// afterLoad from tracing it as placed.
void MapObjBase::load(ZSPInputStream& stream) {
  TSceneActor::load(stream);
  releaseMapObjName();
  mMapObjName = readMapObjName(stream);
  if (mMapObjName == nullptr) {
    OSPrintReport("[mapobj] %s: the scene record ends before its object name; the object stays dead\n", mName);
    mRecordRefused = true;
    makeObjDead();
    return;
  }
  port::trace_object("mapobj", mMapObjName, reinterpret_cast<const std::uint8_t*>(mName),
                     mName != nullptr ? std::strlen(mName) : 0, {mPosition.x, mPosition.y, mPosition.z});
  loadExtra(stream);
  initMapObj();
  // An unknown name yields a record of kind 0 rather than a null pointer, so mObjData can be read
  // without a test.
  if (mObjData->actorKind == 0) {
    mRecordRefused = true;  // said by initMapObj
    return;
  }
  // Done after setup, which copies the flags from the table: an object placed by a scene record
  // has no limited life, whatever its entry says.
  mMapObjFlags &= ~kFlagLimitedLife;
  makeObjAppeared();
  if ((mMapObjFlags & kFlagHitHeight) != 0) {
    float h = 0.0f;
    if (!readMapObjHitHeight(stream, &h)) {
      OSPrintReport("[mapobj] %s (%s): no usable hit height in the scene record; the object stays dead\n",
                    mMapObjName, mName);
      mRecordRefused = true;
      makeObjDead();
      return;
    }
    // These follow makeObjAppeared, which applies the table's sizes and would overwrite them. The
    // bound radius is worked out again after each change.
    mDamageHeight = h;
    calcBoundRadius();
    mAttackHeight = h;
    calcBoundRadius();
    // Setup turns these checks off when a height is 0; with a height from the record they come on
    // again.
    mHitFlags &= ~(kHitNoAttack | kHitNotTarget);
  }
  // The object has already appeared by now, so a stream that failed on the way is answered by
  // making it dead again.
  if (stream.hasError()) {
    OSPrintReport("[mapobj] %s (%s): the scene record is cut short; the object stays dead\n", mMapObjName, mName);
    mRecordRefused = true;
    makeObjDead();
  }
}

void MapObjBase::afterLoad() {
  placeAfterLoad();
  if (mMapObjName != nullptr && !mRecordRefused)
    port::trace_object("mapobj-placed", mMapObjName, reinterpret_cast<const std::uint8_t*>(mName),
                       mName != nullptr ? std::strlen(mName) : 0, {mPosition.x, mPosition.y, mPosition.z});
}

// The search starts at the top of the body, not at its foot. Without a map, the no-ground triangle
// and height are stored, so mGroundPoly can be read without a null test after a probe.
void MapObjBase::probeGround() {
  const TMap* map = TMap::current();
  const TCollisionTriangle* ground = getNoGroundTriangle();
  float h = TMapCollisionGrid::kNoGroundHeight;
  if (map != nullptr) h = map->checkGround(mPosition.x, mPosition.y + mBodyHeight, mPosition.z, &ground);
  mGroundPoly = ground;
  mGroundHeight = h;
}

// Setup for an object that has no scene record. It copies the name, so the caller keeps its own,
// and leaves the object dead until makeObjAppeared is called.
void MapObjBase::initMapObjWithName(const char* name) {
  releaseMapObjName();
  if (name != nullptr) {
    const std::size_t n = std::strlen(name);
    mMapObjName = new (std::nothrow) char[n + 1];
    if (mMapObjName != nullptr) std::memcpy(mMapObjName, name, n + 1);
  }
  initMapObj();
  if (mObjData->groupName == nullptr) return;
  auto* group = dynamic_cast<TViewObjPtrListT*>(
      TNameRefFactory::searchRoot(TNameRef::hashName(mObjData->groupName), mObjData->groupName));
  if (group != nullptr) group->append(this);
}

// The order matters: the manager comes before the models, which are loaded through it, and the
// models come before static drawing, the mirror, the joint path and the materials, which work on
// them.
void MapObjBase::initMapObj() {
  // Saved before the vertical offset is added, so resetToInitial has to add it again.
  mInitialPos = mPosition;
  mInitialRot = mRotation;
  mInitialScale = mScale;

  mObjData = findMapObjData(mMapObjName);
  if (mMapObjName != nullptr && std::strcmp(mName, kDefaultActorName) == 0) {
    mName = mMapObjName;
    // The key is the hash of the name, so it has to change along with it.
    mKey = TNameRef::hashName(mMapObjName);
  }
  if (mObjData->actorKind == 0) {
    // Not in the table: nothing to set up from; the object stays dead and joins no manager.
    OSPrintReport("[port] unknown map object %s\n", mMapObjName != nullptr ? mMapObjName : "(none)");
    mMapObjFlags = 0;
    setupHit(0, 1, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    mBodyRadius = mBodyHeight = 0.0f;
    makeObjDead();
    return;
  }
  mMapObjFlags = mObjData->flags;
  if (mObjData->managerName != nullptr) {
    auto* manager = dynamic_cast<TActorManagerBase*>(
        TNameRefFactory::searchRoot(TNameRef::hashName(mObjData->managerName), mObjData->managerName));
    // The manager is remembered only if it took the object. The comparison keeps a second setup
    // from joining it twice.
    if (manager != nullptr && manager != mManager && manager->addActor(this)) mManager = manager;
  }
  const MapObjHitInfo* hit = mObjData->hit;
  if (hit != nullptr) {
    // With a factor of 50 and a height scale of 2 the position goes up by 100. setModelBaseMtx
    // takes the 100 off again, so the model stays where it was placed.
    mYOffset = mScale.y * hit->yOffsetFactor;
    mPosition.y += mYOffset;
  }
  mShadowRadius = mObjData->shadowSize * mScale.x;
  if ((mMapObjFlags & kFlagNeverClipped) != 0) mLiveFlag &= ~LIVE_CLIP_TEST;
  if ((mMapObjFlags & kFlagRideMode2) != 0) mRideMode = 2;

  initModel();
  if ((mMapObjFlags & kFlagStaticDraw) != 0 && mAnmModel != nullptr) enterStaticDraw();
  if ((mMapObjFlags & (kFlagMirror | kFlagMirrorAlways)) != 0 && mAnmModel != nullptr && mMirrorModel == nullptr) {
    mMirrorModel = new (std::nothrow) TMirrorModel(mName);
    const bool always = (mMapObjFlags & kFlagMirrorAlways) != 0;
    if (mMirrorModel != nullptr) mMirrorModel->init(mAnmModel->mModel, always ? kMirrorFlagsAlways : kMirrorFlags);
  }

  if (hit != nullptr) {
    // Sets the kind, the hit capacity and the flags with empty sizes; setHitSize then fills in the
    // scaled ones.
    setupHit(mObjData->actorKind, getMaxHits(), hit->hitFlags, 0.0f, 0.0f, 0.0f, 0.0f);
    setHitSize(0);
    // One radius has to serve both horizontal axes, so the larger scale counts: a radius of 50 at
    // scales 1 and 3 becomes 150.
    const float m = mScale.x > mScale.z ? mScale.x : mScale.z;
    const MapObjHitSize* size = hit->count > 0 ? &hit->sizes[0] : nullptr;
    // The body takes its size from the damage area and falls back to the attack area when the
    // damage radius is not above 0.
    if (size != nullptr && size->damageRadius > 0.0f) {
      mBodyRadius = m * size->damageRadius;
      mBodyHeight = mScale.y * size->damageHeight;
    } else if (size != nullptr) {
      mBodyRadius = m * size->attackRadius;
      mBodyHeight = mScale.y * size->attackHeight;
    } else {
      mBodyRadius = mBodyHeight = 0.0f;
    }
  } else {
    setupHit(0, 1, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    mBodyRadius = mBodyHeight = 0.0f;
  }
  // An area with no width or no height is switched off by flag, separately for attacking and for
  // being hit.
  if (mAttackRadius == 0.0f || mAttackHeight == 0.0f) mHitFlags |= kHitNoAttack;
  if (mDamageRadius == 0.0f || mDamageHeight == 0.0f) mHitFlags |= kHitNotTarget;

  initCollision();
  initJointAnim();
  initJointModel();
  setupMapObjMaterials(*this);
  afterInitMapObj();
  if (mAnmModel != nullptr && (mObjData->actorKind & 0x40000000u) != 0) mAnmModel->setLightSet(2);
  if (mObjData->shadowSize == 0.0f) mLiveFlag |= LIVE_NO_SHADOW;
  // Comes after the light set above, since a successful texture change selects light set 3 in its
  // place.
  if ((mMapObjFlags & kFlagScreenTexture) != 0 && mObjData->actorKind != kKindPipeGate) initScreenTexture();
  // Setup always ends dead; load calls makeObjAppeared next, and other callers have to do so
  // themselves.
  makeObjDead();
}

// The animation and its frame player are kept in the table record and not in the object, so
// objects with the same record read the same ones.
void MapObjBase::initJointAnim() {
  const MapObjJointAnimInfo* info = mObjData->jointAnim;
  if (info == nullptr) return;
  // Refilled by every object of the record: a missing file leaves nothing of an earlier stage.
  info->anim = nullptr;
  info->frames = nullptr;
  void* image = ZCOFileLoader::getResourceByPath(info->animPath);
  if (image == nullptr) {
    OSPrintReport("[mapobj] %s: no joint animation %s; the object stays where it is placed\n", mMapObjName,
                  info->animPath);
    return;
  }
  Z3DAnimation* anim = Z3DAnimLoader::load(image, ZCOFileLoader::getResourceSize(image, nullptr), info->animPath);
  if (anim == nullptr) return;  // the loader said why
  // The cast to a transform animation further down relies on this test.
  if (anim->mKind != 0) {
    // Left on the stage's heap, which may be one that frees nothing before the stage goes.
    OSPrintReport("[mapobj] %s: %s is an animation of kind %u, not a joint animation; left out\n", mMapObjName,
                  info->animPath, static_cast<unsigned>(anim->mKind));
    return;
  }
  auto* frames = new (std::nothrow) Z3DFramePlayer();
  if (frames == nullptr) return;
  // Joint 1 carries the path: the model's root becomes that joint at rest, so that the model is
  // not moved by the path a second time.
  Z3DModelResource* model = mAnmModel != nullptr && mAnmModel->mModel != nullptr ? mAnmModel->mModel->mModel : nullptr;
  if (model != nullptr && model->mJoints != nullptr && model->mJointCount >= 2 && model->mJoints[1] != nullptr) {
    // This changes the model resource itself. Doing it again for another object of the same model
    // gives the same result.
    model->mJoints[0] = model->mJoints[1];
    model->mJoints[1]->mTransform = {{1.0f, 1.0f, 1.0f}, {0, 0, 0}, {0, 0}, {0.0f, 0.0f, 0.0f}};
  }
  frames->reset(anim->mFrameCount);
  frames->mRate = getSixtiethsPerFrame();
  // Both pointers are filled in at the very end, so a failure on the way leaves both null and
  // followJointAnim does nothing.
  info->anim = static_cast<Z3DAnimTransform*>(anim);
  info->frames = frames;
}

// Loads a second model and finds the joint that will carry things. The three results are cleared
// first and set together, so a failed load or an unknown joint leaves all of them null.
void MapObjBase::initJointModel() {
  const MapObjJointModelInfo* info = mObjData->jointModel;
  if (info == nullptr) return;
  info->model = nullptr;
  info->instance = nullptr;
  info->jointMtx = nullptr;
  Z3DModelInstance* instance = createModel(info->modelPath, kJointModelLoaderFlags);
  if (instance == nullptr) return;  // the loader said so
  Z3DModelResource* model = instance->mModel;
  const std::int32_t joint =
      model->mJointNames != nullptr ? model->mJointNames->indexOf(info->jointName) : -1;
  if (joint < 0 || joint >= model->mJointCount || instance->mJointMatrices == nullptr) {
    OSPrintReport("[mapobj] %s: %s has no joint %s; the object is carried at its holder\n", mMapObjName,
                  info->modelPath, info->jointName);
    return;
  }
  info->model = model;
  info->instance = instance;
  // Points into the instance's own matrix array, so it follows the joint and is good only as long
  // as that instance exists.
  info->jointMtx = instance->mJointMatrices[joint];
}

void MapObjBase::initScreenTexture() {
  auto* screen = dynamic_cast<ScreenTexture*>(
      TNameRefFactory::searchRoot(TNameRef::hashName(kNameScreenTexture), kNameScreenTexture));
  if (screen == nullptr || mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  if (!screen->replaceFirstTexture(mAnmModel->mModel->mModel)) {
    OSPrintReport("[mapobj] %s: the model has no texture for the screen texture\n", mMapObjName);
    return;
  }
  mAnmModel->setLightSet(3);
}

// Hands the model over once, at setup. The probe supplies the ground triangle read below, and the
// matrix and calculation have to be done before the model is entered. perform drops the entry pass
// for such objects, so they are not drawn a second time.
void MapObjBase::enterStaticDraw() {
  const MapObjManager* manager = MapObjManager::current();
  if (manager == nullptr || mAnmModel->mModel == nullptr) return;
  probeGround();
  setModelBaseMtx();
  mAnmModel->calc();
  // Shaded ground draws the object in the shadow buffers, unless the object is always sun-lit.
  const bool sun = (mGroundPoly->mKind & 0x4000u) == 0 || (mMapObjFlags & kFlagSunLit) != 0;
  if (sun) {
    manager->enterStaticSun(mAnmModel->mModel);
  } else {
    manager->enterStaticShadow(mAnmModel->mModel);
  }
}

// There are three cases. A record that asks for 0 models gets none; an object without an animation
// record loads the file named after it, so an object called "bench" loads "bench.bmd"; the others
// load the models their entries name.
void MapObjBase::initModel() {
  const MapObjAnimInfo* anim = mObjData->anim;
  if (anim != nullptr && anim->modelCount == 0) return;
  if (mModelKeeper != nullptr || mManager == nullptr) return;  // models come from the manager's files
  mModelKeeper = new (std::nothrow) TAnmModelKeeper(mManager, anim != nullptr ? anim->modelCount : 1);
  if (mModelKeeper == nullptr) return;
  mModelKeeper->mLoaderFlags = kModelKeeperFlags;
  if ((mMapObjFlags & kFlagScreenTexture) != 0) mModelKeeper->mLoaderFlags |= kScreenTextureModelFlag;
  if (anim == nullptr) {
    char file[64];
    // The buffer has room for a name of 59 characters with its ending; a longer one is cut, not
    // written past the end.
    std::snprintf(file, sizeof file, "%s.bmd", mMapObjName != nullptr ? mMapObjName : "");
    mAnmModel = mModelKeeper->create(file, getModelFlags());
    return;
  }
  if (anim->count == 0) return;
  if (anim->entries[0].modelName != nullptr) mAnmModel = mModelKeeper->create(anim->entries[0].modelName, getModelFlags());
  // Starts at 1, as entry 0 was handled above and gave the current model. Several entries may name
  // one model, and the lookup keeps it from being created twice.
  for (std::uint16_t i = 1; i < anim->count; ++i) {
    const MapObjAnimEntry& entry = anim->entries[i];
    if (entry.soundAnim != nullptr) createAnmSound();
    if (entry.modelName == nullptr || mModelKeeper->find(entry.modelName) != nullptr) continue;
    mModelKeeper->create(entry.modelName, getModelFlags());
  }
}

void MapObjBase::initCollision() {
  const MapObjCollisionInfo* info = mObjData->collision;
  // A list that exists is kept, so a second setup does not add the bodies again.
  if (info == nullptr || mCollision != nullptr) return;
  mCollision = new (std::nothrow) TCollisionBodyList(info->capacity, "mapObj", this);
  if (mCollision == nullptr) return;
  for (std::uint16_t i = 0; i < info->count; ++i) {
    if (info->entries[i].fileName != nullptr)
      mCollision->addFromFile(info->entries[i].fileName, info->entries[i].bodyFlags, "mapObj");
  }
}

// Applies one size entry of the record at the object's scale. An index past the list, or an entry
// with a negative attack radius, leaves the present sizes as they are.
void MapObjBase::setHitSize(std::uint32_t index) {
  const MapObjHitInfo* hit = mObjData != nullptr ? mObjData->hit : nullptr;
  if (hit == nullptr || hit->count <= index) return;
  const MapObjHitSize& size = hit->sizes[index];
  if (size.attackRadius < 0.0f) return;
  const float m = mScale.x > mScale.z ? mScale.x : mScale.z;
  mAttackRadius = m * size.attackRadius;
  mAttackHeight = mScale.y * size.attackHeight;
  mDamageRadius = m * size.damageRadius;
  mDamageHeight = mScale.y * size.damageHeight;
  calcBoundRadius();
}

// perform asks for this on calculation passes, so the last setting is remembered and the model is
// touched only on a change.
void MapObjBase::setPacketsEnabled(bool on) {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr || mPacketsEnabled == on) return;
  if (on) {
    mAnmModel->mModel->clearPacketFlagAll();
  } else {
    mAnmModel->mModel->setPacketFlagAll();
  }
  mPacketsEnabled = on;
}

void MapObjBase::startSoundId(std::uint16_t index) {
  const MapObjSoundInfo* list = mObjData != nullptr ? mObjData->sound : nullptr;
  // The list and its length are chosen by the same test, so the bound always belongs to the list
  // that is read.
  const std::uint32_t* ids = list != nullptr && list->ids != nullptr ? list->ids : kMapObjDefaultSounds;
  const std::uint32_t count = list != nullptr && list->ids != nullptr ? list->count : kMapObjSoundCount;
  // Callers stay below the list's length; an index past it plays nothing.
  if (index >= count) return;
  const std::uint32_t id = ids[index];
  if (id == kObjNoSound) return;
  RSound* sound = RSound::instance();
  if (sound != nullptr && sound->passesGate(id)) startSoundAtPos(id, &mPosition, 4, nullptr, 0, 4);
}

void MapObjBase::startMapObjSound(std::uint16_t index) {
  // perform starts sound 0 again on each control pass while this is 0, so any other index ends
  // that repetition.
  mLastSound = index;
  startSoundId(index);
}

// Undoes what makeObjDead set, then restarts sound, animation and collision from their first
// entries.
void MapObjBase::makeObjAppeared() {
  mVelocity = {0.0f, 0.0f, 0.0f};
  mLiveFlag &= ~(LIVE_DEAD | LIVE_NO_SHADOW);
  mLiveFlag |= LIVE_NO_GROUND_CHECK | LIVE_AIRBORNE;
  mTimer = 0;
  mHitFlags &= ~kHitNoCheck;
  setHitSize(0);
  mLastSound = 0;
  startSoundId(0);
  // Probed before the object's own collision is entered below, so an object that was dead does not
  // find itself as the ground.
  probeGround();
  if (const MapObjJointAnimInfo* path = mObjData != nullptr ? mObjData->jointAnim : nullptr;
      path != nullptr && path->frames != nullptr) {
    // followJointAnim reads the frame before it steps, so the first pass takes the pose at the end
    // of the path.
    path->frames->mFrame = path->frames->mEnd;
    path->frames->mRate = getSixtiethsPerFrame();
  }
  startAnim(0);
  setPacketsEnabled(true);
  setCollision(0);
  mState = kStateAppeared;
}

// Stops the running animation and empties its slot on the current model. An entry without an
// animation name is left as it is, index included.
void MapObjBase::stopCurrentAnim() {
  const MapObjAnimInfo* anim = mObjData != nullptr ? mObjData->anim : nullptr;
  if (anim == nullptr || mAnimIndex >= anim->count) return;
  const MapObjAnimEntry& entry = anim->entries[mAnimIndex];
  if (entry.animName == nullptr) return;
  if (mAnmModel != nullptr) {
    if (Z3DFramePlayer* frames = mAnmModel->getAnmFrameCtrl(entry.animKind)) {
      frames->mRate = 0.0f;
      frames->mFrame = 0.0f;
    }
    if (TAnmSlot* slot = mAnmModel->slot(entry.animKind)) {
      slot->mIndex = -1;
      slot->mAnim = nullptr;
    }
  }
  mAnimIndex = kNone;
}

// Takes the object out of play: no speed, animation, hit checks, collision or drawing. Anything it
// holds or hangs from is told that it is gone.
void MapObjBase::makeObjDead() {
  mVelocity = {0.0f, 0.0f, 0.0f};
  mLiveFlag |= LIVE_NO_GROUND_CHECK;
  stopCurrentAnim();
  mLastSound = kNone;
  mHitFlags |= kHitNoCheck;
  removeCollision();
  mTimer = 0;
  // Each link is cut before its partner hears of it: a partner that answers by killing this object
  // again finds nothing left to tell.
  if (TLiveActor* held = mHeldObj) {
    mHeldObj = nullptr;
    held->receiveMessage(this, kMsgLost);
  }
  if (TLiveActor* holder = mHolder) {
    mHolder = nullptr;
    holder->receiveMessage(this, kMsgLost);
  }
  // Set after both partners have answered, so the object ends dead whatever they did to it in the
  // meantime.
  mLiveFlag |= kDeadLiveFlags;
  mState = kStateDead;
  setPacketsEnabled(false);
}

// Switches to an entry of the animation record. Kind 0 entries replace the model as well as the
// animation; the other kinds run on top of what is already playing.
void MapObjBase::startAnim(std::uint16_t index) {
  if (mAnmSound != nullptr && mAnmSoundName != nullptr) setAnmSound(nullptr);
  const MapObjAnimInfo* anim = mObjData != nullptr ? mObjData->anim : nullptr;
  if (mAnmModel == nullptr && anim != nullptr && anim->count > 0 && mModelKeeper != nullptr &&
      mModelKeeper->mCount != 0)
    mAnmModel = mModelKeeper->mModels[0];
  if (anim == nullptr || index >= anim->count) return;
  const MapObjAnimEntry& entry = anim->entries[index];
  if (entry.animKind == 0) {
    // Has to come before the model changes, because it clears the slot on the model that is
    // current now.
    stopCurrentAnim();
    stopAnmSound();
    if (mAnimIndex != index) {
      mAnimIndex = index;
      if (entry.modelName != nullptr && mModelKeeper != nullptr) {
        if (TAnmModel* model = mModelKeeper->find(entry.modelName)) mAnmModel = model;
      }
    }
  }
  if (entry.animName != nullptr) {
    // With the flag left on, perform would skip the calculation and the new animation would not
    // move.
    mMapObjFlags &= ~kFlagAnimFrozen;
    if (mAnmModel != nullptr) mAnmModel->setAnmByName(entry.animName, entry.animKind);
    if (entry.soundAnim != nullptr && mAnmSound != nullptr) setAnmSound(entry.soundAnim);
  }
  // Recorded even when the entry has no animation; isAnimEnd then reports it as ended.
  mAnimIndex = index;
}

void MapObjBase::startAnimHeld(std::uint16_t index) {
  startAnim(index);
  const MapObjAnimInfo* anim = mObjData != nullptr ? mObjData->anim : nullptr;
  if (anim == nullptr || index >= anim->count || mAnmModel == nullptr) return;
  // Stopped by rate and not by the frozen flag, so the model is still calculated at the held
  // frame.
  if (Z3DFramePlayer* frames = mAnmModel->getAnmFrameCtrl(anim->entries[index].animKind)) frames->mRate = 0.0f;
}

void MapObjBase::startSoundInWindow(std::uint32_t soundId, float frame, float window) {
  const Z3DFramePlayer* frames = mAnmModel != nullptr ? mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr;
  if (frames == nullptr) return;
  const float f = frames->mFrame;
  // The window includes its start and not its end: for frame 10 and window 1, frame 10.5 plays the
  // sound and 11 does not. A window wider than one animation step plays it on several passes.
  if (f <= frame && frame < f + window) startMapObjSoundAt(soundId, mPosition);
}

// True also for an entry that only changes the model; hasAnimName asks for an animation.
bool MapObjBase::hasAnimEntry(std::uint16_t index) const {
  const MapObjAnimInfo* anim = mObjData != nullptr ? mObjData->anim : nullptr;
  return anim != nullptr && index < anim->count &&
         (anim->entries[index].animName != nullptr || anim->entries[index].modelName != nullptr);
}

bool MapObjBase::hasAnimName(std::uint16_t index) const {
  const MapObjAnimInfo* anim = mObjData != nullptr ? mObjData->anim : nullptr;
  return anim != nullptr && index < anim->count && anim->entries[index].animName != nullptr;
}

bool MapObjBase::isAnimEnd() const {
  const MapObjAnimInfo* anim = mObjData != nullptr ? mObjData->anim : nullptr;
  // Having nothing to play counts as ended, so code that waits for the end is not held up.
  if (anim == nullptr || anim->count == 0 || mAnimIndex >= anim->count) return true;
  const MapObjAnimEntry& entry = anim->entries[mAnimIndex];
  if (entry.animName == nullptr || mAnmModel == nullptr) return true;
  return mAnmModel->willAnmEnd(entry.animKind, nullptr);
}

bool MapObjBase::activeBodyRegistered() const {
  return mCollision != nullptr && mCollision->mActive != nullptr && !mCollision->mActive->isInactive();
}

// Makes another body the active one and enters it at the object's present place. A missing entry
// or one without a file keeps the old body.
void MapObjBase::setCollision(std::uint16_t index) {
  const MapObjCollisionInfo* info = mObjData != nullptr ? mObjData->collision : nullptr;
  if (mCollision == nullptr || info == nullptr || index >= info->count || info->entries[index].fileName == nullptr)
    return;
  mCollision->setActive(index);
  updateCollisionMtx();
}

void MapObjBase::removeCollision() {
  // The body leaves the map but stays the active one, so showObj can enter it again.
  if (activeBodyRegistered()) mCollision->mActive->leave();
}

void MapObjBase::hideObj() {
  mLiveFlag |= hiddenLiveFlag();
  mHitFlags |= kHitNoCheck;
  removeCollision();
}

void MapObjBase::showObj() {
  mLiveFlag &= ~hiddenLiveFlag();
  mHitFlags &= ~kHitNoCheck;
  updateCollisionMtx();
}

void MapObjBase::updateCollisionMtx() {
  if (mCollision == nullptr || mCollision->mActive == nullptr) return;
  TCollisionBody* body = mCollision->mActive;
  Mtx m;
  // The base version is called by name because this class's own returns null for hangable objects.
  const float(*root)[4] = TLiveActor::getRootMtx();
  if ((mMapObjFlags & kFlagModelMtx) != 0 && root != nullptr) {
    MTXCopyMatrix(root, m);
  } else {
    const Vec o = collisionOrigin();
    makeSRTMtx(m, o.x, o.y, o.z, mRotation.x, mRotation.y, mRotation.z, mScale.x, mScale.y, mScale.z);
  }
  // Re-registered at the new matrix: bodies entered as a block take their place when they enter.
  MTXCopyMatrix(m, body->mMatrix);
  body->leave();
  body->enter();
  body->setMatrix(m);
}

// Carries the active body along with the object on each pass, unless it has left the map.
void MapObjBase::updateBinder() {
  if (!activeBodyRegistered()) return;
  // Such a body is moved only while something touches it and for a number of passes afterwards;
  // each new touch sets that number back to its full value.
  if ((mMapObjFlags & kFlagCollisionWhileTouched) != 0) {
    if (mHitCount == 0 && mCollisionKeepFrames == 0) return;
    if (mHitCount != 0) {
      mCollisionKeepFrames = kKeepCollisionFrames;
    } else {
      --mCollisionKeepFrames;
    }
  }
  TCollisionBody* body = mCollision->mActive;
  const float(*root)[4] = TLiveActor::getRootMtx();
  if ((mMapObjFlags & kFlagModelMtx) != 0 && root != nullptr) {
    body->setMatrix(root);
    return;
  }
  const Vec o = collisionOrigin();
  // With this flag the body takes rotation and scale too. Without it the body is only shifted, so
  // a turning object needs the flag.
  if ((mMapObjFlags & kFlagCollisionFull) != 0) {
    body->mFlags &= static_cast<std::uint16_t>(~(0x8000u | 0x4000u));
    Mtx m;
    makeSRTMtx(m, o.x, o.y, o.z, mRotation.x, mRotation.y, mRotation.z, mScale.x, mScale.y, mScale.z);
    body->setMatrix(m);
  } else {
    body->mFlags &= static_cast<std::uint16_t>(~0x4000u);
    body->moveTo({o.x, o.y, o.z});
  }
}

void MapObjBase::executeState() {
  // A touched actor may change the list (a message that kills): the count is read each time.
  for (std::uint16_t i = 0; i < mHitCount; ++i) touchActor(mHitList[i]);
  followJointAnim();
}

// Moves the object along joint 1 of its path animation, relative to where it was placed.
void MapObjBase::followJointAnim() {
  const MapObjJointAnimInfo* path = mObjData != nullptr ? mObjData->jointAnim : nullptr;
  if (path == nullptr || path->anim == nullptr || path->frames == nullptr) return;
  // The frame read is the one before the step: the first pass after appearing reads the end.
  path->anim->mFrame = path->frames->mFrame;
  path->frames->advance();
  Z3DTransformInfo joint;
  path->anim->getTransform(1, joint);
  // Stored as a step and not as a position: placed at 100 with the joint at 30 and now standing at
  // 125, the object gets a move of 5. The rotation below is set directly; a joint angle of 16384
  // adds 90 degrees.
  mFrameMove = {mInitialPos.x + joint.mTranslation[0] - mPosition.x,
                mInitialPos.y + joint.mTranslation[1] - mPosition.y,
                mInitialPos.z + joint.mTranslation[2] - mPosition.z};
  mRotation = {static_cast<float>(joint.mRotation[0]) * kAngleToDegrees + mInitialRot.x,
               static_cast<float>(joint.mRotation[1]) * kAngleToDegrees + mInitialRot.y,
               static_cast<float>(joint.mRotation[2]) * kAngleToDegrees + mInitialRot.z};
}

// The first matching bit decides, so an actor with the top bit is handled as a player whatever its
// other bits say. An actor with none of the three bits causes no reaction.
void MapObjBase::touchActor(HitActor* actor) {
  if (actor == nullptr) return;
  const std::uint32_t kind = actor->mActorKind;
  if ((kind & 0x80000000u) != 0) {
    touchPlayer(actor);
  } else if ((kind & 0x10000000u) != 0) {
    touchEnemy(actor);
  } else if ((kind & 0x08000000u) != 0) {
    touchOther(actor);
  }
}

bool MapObjBase::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message == kMsgWaterHit) return hitByWater(sender);
  if (message == kMsgHang && (mMapObjFlags & kFlagHangable) != 0) {
    // A sender that is not a live actor leaves null here, yet the message still counts as
    // accepted.
    mHeldObj = dynamic_cast<TLiveActor*>(sender);
    return true;
  }
  return false;
}

// A hold is valid only while both sides point at each other; a link that is no longer returned is
// cut here.
TLiveActor* MapObjBase::getHolder() {
  if (mHeldObj != nullptr && mHeldObj->mHolder != this) mHeldObj = nullptr;
  // Read before the check, so the call that cuts a stale link still returns the old holder and the
  // next one returns null.
  TLiveActor* const holder = mHolder;
  if (mHolder != nullptr && mHolder->mHeldObj != this) {
    mHolder = nullptr;
    // An object let go above or below its ground height has its ground check turned on again.
    if (mPosition.y != mGroundHeight) mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
  }
  return holder;
}

const float (*MapObjBase::getRootMtx() const)[4] {
  if ((mMapObjFlags & kFlagHangable) != 0) return nullptr;
  return TLiveActor::getRootMtx();
}

// Gives out the model's matrix when it differs from what the position alone would tell, for
// instance because of the vertical offset.
const float (*MapObjBase::getTakeMtx() const)[4] {
  if ((mMapObjFlags & kFlagModelMtx) != 0 || mYOffset != 0.0f) return TLiveActor::getRootMtx();
  return nullptr;
}

// Builds the matrix from position and rotation, with the vertical offset taken off. The scale goes
// to the model separately, as the matrix carries none.
void MapObjBase::setModelBaseMtx() {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = mAnmModel->mModel;
  makeRotTransMtx(model->mBaseMatrix, mPosition.x, mPosition.y - mYOffset, mPosition.z, degToAngle16(mRotation.x),
                  degToAngle16(mRotation.y), degToAngle16(mRotation.z));
  model->mScale = mScale;
}

// Unlike setModelBaseMtx it leaves the model's scale untouched and uses the saturating angle
// conversion.
void MapObjBase::setBaseMtxNoScale() {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  makeRotTransMtx(mAnmModel->mModel->mBaseMatrix, mPosition.x, mPosition.y - mYOffset, mPosition.z,
                  degToAngle16Saturated(mRotation.x), degToAngle16Saturated(mRotation.y),
                  degToAngle16Saturated(mRotation.z));
}

void MapObjBase::setModelMtx(const Mtx matrix) {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  std::memcpy(mAnmModel->mModel->mBaseMatrix, matrix, sizeof(Mtx));
}

void MapObjBase::setPlacement(const Vec& position, const Vec& rotation, const Vec& scale) {
  Mtx m;
  makeSRTMtx(m, position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, scale.x, scale.y, scale.z);
  setMatrix(m);
}

void MapObjBase::setMatrix(const Mtx matrix) {
  // The matrix holds the model's origin, so the vertical offset is added to get the object's
  // position.
  mPosition = {matrix[0][3], matrix[1][3] + mYOffset, matrix[2][3]};
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) {
    // A frozen model is not calculated by perform, so it takes the matrix as given; otherwise the
    // pose is built again from the object's own fields.
    if ((mMapObjFlags & kFlagAnimFrozen) != 0) {
      setModelMtx(matrix);
    } else {
      setModelBaseMtx();
      mAnmModel->calc();
    }
  }
  removeCollision();
  updateCollisionMtx();
}

std::uint8_t MapObjBase::getShadowKind() const {
  // The listed kinds come first: 0x40000035, for example, gives 2 whatever the flag says.
  if ((mActorKind >= 0x40000034u && mActorKind <= 0x40000037u) || mActorKind == 0x40000039u) return 2;
  return (mMapObjFlags & kFlagShadowKind1) != 0 ? 1 : 0;
}

void MapObjBase::resetToInitial() {
  mPosition = {mInitialPos.x, mInitialPos.y + mYOffset, mInitialPos.z};
  mRotation = mInitialRot;
  mScale = mInitialScale;
  mVelocity = {0.0f, 0.0f, 0.0f};
  mLiveFlag |= LIVE_NO_GROUND_CHECK;
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) {
    // Position, rotation and scale have to be restored by now, since the matrix is built from
    // them; the ground probe at the end needs the position as well.
    setModelBaseMtx();
    mAnmModel->calc();
  }
  probeGround();
}

float MapObjBase::distanceTo(const Vec& point) const {
  const Vec o = collisionOrigin();
  const float dx = point.x - o.x, dy = point.y - o.y, dz = point.z - o.z;
  const float d2 = dx * dx + dy * dy + dz * dz;
  return d2 > 0.0f ? std::sqrt(d2) : 0.0f;
}

// Decides which passes reach the live actor by clearing bits in a copy of the flags. The tests
// build on each other, so their order counts.
void MapObjBase::perform(std::uint32_t passFlags, TGfxContext& context) {
  std::uint32_t passes = passFlags;
  bool skipMovement = false;
  if (isWorldHeldForTalk()) {
    if (mState == kStateDead || mActorKind == 0x4000003Bu) return;
    // While the world is held the object does not move, but its collision body is still brought up
    // to date.
    if ((passes & kZSGPassControl) != 0) {
      updateBinder();
      passes &= ~kZSGPassControl;
    }
    if ((passes & kZSGPassCalc) != 0 && mAnmModel != nullptr)
      setPacketsEnabled((mLiveFlag & (LIVE_CLIPPED | LIVE_FROZEN)) == 0);
    if ((mLiveFlag & LIVE_FROZEN) != 0) return;
    if (mCollision != nullptr) passes &= ~kZSGPassCalc;
    skipMovement = true;
  }
  if (!skipMovement && (passes & kZSGPassControl) != 0) {
    if (mTimer > 0) --mTimer;
    if (mLastSound == 0) startSoundId(0);
    // This may bring the object back to life. The state is tested again below, and a revived
    // object goes on with the rest of this pass.
    if (mState == kStateDead) controlWhileDead();
  }
  if (mState == kStateDead) return;
  if ((passes & kZSGPassDraw) != 0) drawExtra();
  if ((mLiveFlag & hiddenLiveFlag()) != 0) {
    passes &= ~(kZSGPassCalc | kZSGPassViewCalc | kZSGPassEntry);
  } else if ((passes & kZSGPassCalc) != 0) {
    // Called before the frozen test, so an override that sets or clears the flag takes effect in
    // this same pass.
    calcExtra();
    if (mAnmModel != nullptr) setPacketsEnabled((mLiveFlag & (LIVE_CLIPPED | LIVE_FROZEN)) == 0);
    if ((mMapObjFlags & kFlagAnimFrozen) != 0) {
      passes &= ~kZSGPassCalc;
    } else if ((mMapObjFlags & kFlagStopAtAnimEnd) != 0 && mAnmModel != nullptr &&
               mAnmModel->willAnmEnd(kAnmBck, nullptr)) {
      // The calculation bit is kept this time, so the last step is still calculated; the freeze
      // counts from the next pass on.
      mMapObjFlags |= kFlagAnimFrozen;
    }
  }
  if ((mMapObjFlags & (kFlagStaticDraw | kFlagDrawnByOther)) != 0) passes &= ~kZSGPassEntry;
  if ((mMapObjFlags & kFlagModelView) != 0 && mAnmModel != nullptr && (passes & kZSGPassViewCalc) != 0) {
    // Done here and its bit then cleared, so the live actor does not repeat it; the shadow is
    // asked for at the same point.
    mAnmModel->viewCalc();
    passes &= ~kZSGPassViewCalc;
    requestShadow();
  }
  TLiveActor::perform(passes, context);
  if ((passes & kZSGPassControl) != 0) tracePath();
}

void MapObjBase::tracePath() const {
  const MapObjJointAnimInfo* path = mObjData != nullptr ? mObjData->jointAnim : nullptr;
  if (path == nullptr || path->anim == nullptr) return;
  char frame[32];
  // Traces the frame that gave the present pose, not the one the player has already stepped on to.
  std::snprintf(frame, sizeof frame, "%.1f", static_cast<double>(path->anim->mFrame));
  port::trace_object("mapobj-path", frame, reinterpret_cast<const std::uint8_t*>(mName),
                     mName != nullptr ? std::strlen(mName) : 0, {mPosition.x, mPosition.y, mPosition.z});
}

TNameRef* makeMapObjBase(const char* defaultName) { return new (std::nothrow) MapObjBase(defaultName); }
