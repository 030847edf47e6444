/*
 * Runs a family of blob enemies that crawl, climb walls, leap at the player and vanish when their
 * lifetime runs out. The manager loads parameters and the model, then gives the blobs colours and
 * a brain part at joint 2. Once the player is found, control passes through a chain of nerves:
 * approach, aim, jump attack, and after a missed leap the base die nerve. Hooks called by the base
 * classes choose animations, sounds and bursts, and live-flag bits carry the kind of death between
 * them. The joint callback receives no actor, so sCurrent must name the blob whose model is being
 * calculated.
 */
#include "Enemy/NameKuri.h"

#include "Enemy/SceneScreenTexture.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "Enemy/WalkerHook.h"
#include "Map/MapCollision.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Player/WaterGun.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Strategic/screenfx/Mirror.h"
#include "Strategic/screenfx/ScreenFX.h"
#include "Strategic/AnmModelData.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOHeap.h"
#include "Zutil/ZTLTexture.h"
#include "Strategic/script/SpcActorNatives.h"
#include "System/NameRefGen.h"
#include "System/SceneNames.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGNameRef.h"
#include "Zutil/ZTLNameTable.h"
#include "port/console/os/os.h"
#include "port/route.h"

namespace {

// Live-flag bits by their European numbers (TGenericEnemy::regionalLiveFlag).
constexpr std::uint32_t kBlobFatalEurope = 0x20000;
constexpr std::uint32_t kBlobNoRewardEurope = 0x40000;
// The constants hold European bit numbers and the running region may place them elsewhere, so both
// bits must pass through here whenever they are set or tested on mLiveFlag.
std::uint32_t blobFlag(std::uint32_t europeanBit) { return TGenericEnemy::regionalLiveFlag(europeanBit); }

constexpr std::uint32_t kBlobMeetsCarried = 0x40000000;
// 0x3A is 0x20 + 0x10 + 0x08 + 0x02, so it includes kBehaveStampOnDamage (0x20) and
// kBehaveBackToRail (0x02).
constexpr std::uint32_t kBlobBehaviour = 0x3A;
constexpr std::uint32_t kBlobCarriedCategory = 0x4000;
constexpr std::uint32_t kBlobMsgContact = 14;
constexpr std::uint32_t kBlobMsgWater = 15;
constexpr std::uint32_t kBlobMsgHide = 11;
constexpr std::uint32_t kBlobCrawlSound = 0x2006;
constexpr std::uint32_t kBlobDefeatSound = 0x2800;
constexpr std::uint32_t kBlobWashedSound = 0x2802;
constexpr std::int32_t kBlobDefeatParticles[] = {132, 131};
constexpr std::int32_t kBlobBrainJoint = 2;
constexpr std::uint32_t kBlobScreenTexMatrix = 2;
constexpr float kBlobFatalGravity = 0.01f;
constexpr float kBlobApproachTurn = 3.0f;
constexpr float kBlobLeapTurn = 6.0f;
constexpr float kBlobAimRange = 100000.0f;
constexpr float kBlobAimFan = 30.0f;
constexpr float kBlobFallFloor = -40.0f;

const char* const kBodyTextureDummy = "H_ma_rak_dummy";
const char* const kBlobModelFile = "name.bmd";
const char* const kBlobBodyMaterial = "_mat_body";
const char* const kBrainModel = "/scene/namekuri2/brain.bmd";
const char* const kBrainTextureDummy = "K_name_dummy";
const char* const kGoopTexture = "/scene/map/pollution/H_ma_rak.bti";
constexpr std::uint32_t kBrainLoaderFlags = 0x10210000;
constexpr std::uint32_t kBrainModelFlags = 3;
// The brain parts' object name.
const char* const kSharedPartsName = "<TSharedParts>";

// The goop texture of the brains; null when the disc lacks it or it is no texture image.
ZTLTexture* loadGoopTexture() {
  void* image = ZCOFileLoader::getResourceByPath(kGoopTexture);
  if (image == nullptr) return nullptr;
  const std::uint32_t size = ZCOFileLoader::getResourceSize(image, nullptr);
  auto* texture = new (std::nothrow) ZTLTexture();
  if (texture == nullptr) return nullptr;
  // A size of 0xFFFFFFFF is the loader's answer for an unknown resource, and it is handed on as 0
  // rather than as a huge length.
  if (!texture->setImage(image, size == 0xFFFFFFFFu ? 0 : size)) {
    OSPrintReport("[enemy] %s is no texture image; the blobs' brains keep their own texture\n", kGoopTexture);
    // An object in a solid heap cannot be freed on its own, so it is deleted only when it came
    // from another heap.
    if (!ZCOHeap::inSolidHeap(texture)) delete texture;
    return nullptr;
  }
  return texture;
}

// The cast is unchecked: the nerves below may run only on a spine whose owner is a NameKuri.
NameKuri& blobOf(TSpineBase* spine) { return *static_cast<NameKuri*>(spine->getOwner()); }

constexpr std::uint16_t kBlobStretchJoint = 1;

// Joint 1's calculation: while the current blob spins, its body stretches tall and thin.
void spinStretchCallback(Z3DNode*, std::int32_t phase) {
  // The callback gets a node and a phase but no actor, so it relies on setModelBaseMtx having
  // stored the blob just before its joints are calculated. It acts in phase 0 alone and only
  // during the spin jump nerve.
  NameKuri* blob = NameKuri::sCurrent;
  if (phase != 0 || blob == nullptr || !blob->inNerve(TMinorEnemyNerveSpinJump::get())) return;
  Mtx stretch;
  MTXMakeScale(stretch, 0.4f, 4.0f, 0.4f);
  Z3DModelInstance* model = blob->mAnmModel != nullptr ? blob->mAnmModel->mModel : nullptr;
  if (model != nullptr && model->mJointMatrices != nullptr && model->mModel != nullptr &&
      model->mModel->mJointCount > kBlobStretchJoint) {
    MTXMultiplyMatrix(model->mJointMatrices[kBlobStretchJoint], stretch, model->mJointMatrices[kBlobStretchJoint]);
  }
  // The running matrix of the calculation is stretched as well as the stored one, so that joints
  // calculated from it follow the stretched body. The factors 0.4, 4 and 0.4 make the body four
  // times as tall and less than half as wide.
  MTXMultiplyMatrix(gZ3DCalcState.mMatrix, stretch, gZ3DCalcState.mMatrix);
}

// Alpha is left as it is; only init and reset write it.
void setFlashRgb(NameKuri& e, std::int16_t c) {
  e.mFlashColour.r = c;
  e.mFlashColour.g = c;
  e.mFlashColour.b = c;
}

}  // namespace

void traceEnemy5Nerve(const TLiveActor& actor, const char* nerve) {
  // Tested first so that the name is not turned into hex every time when the trace family is off.
  if (!port::trace_family_on("enemy5")) return;
  char hex[96];
  enemyNameHex(actor.mName, hex, sizeof hex);
  port::trace_family("enemy5", "nerve %s %s at %.3f %.3f %.3f", hex, nerve, actor.mPosition.x, actor.mPosition.y,
                     actor.mPosition.z);
}

void traceEnemy5Event(const TLiveActor& actor, const char* event) {
  if (!port::trace_family_on("enemy5")) return;
  char hex[96];
  enemyNameHex(actor.mName, hex, sizeof hex);
  port::trace_family("enemy5", "%s %s at %.3f %.3f %.3f", event, hex, actor.mPosition.x, actor.mPosition.y,
                     actor.mPosition.z);
}

// ---- parameters ---------------------------------------------------------------------------------

NameKuriParams::NameKuriParams(const char* path) : TMarchEnemyParams(path, false) {
  // The base constructor runs before this class's own entries exist, so it is told not to load.
  // Reading the file in this body, after the entries are constructed, lets it fill them, and the
  // ranges must be refreshed afterwards because they are copies of the loaded bounds.
  load();
  refreshRanges();
}

// ---- managers -----------------------------------------------------------------------------------

const NameKuriColour NameKuriManager::kBodyColours[kColourCount] = {
    {100, 0, 10, 169}, {0, 0, 100, 169}, {93, 84, 0, 169}, {0, 76, 16, 169},
    {99, 4, 96, 169},  {0, 68, 117, 169}, {100, 40, 0, 169},
};

NameKuri* NameKuri::sCurrent = nullptr;

NameKuriManager::NameKuriManager(const char* name) : TMinorEnemyManager(name) {
  // A defeated blob goes as soon as its animation ends.
  mLingerTime = 0;
  // The pointer is static and outlives a group of enemies, so a new manager starts it at null
  // instead of with whichever blob set it last.
  NameKuri::sCurrent = nullptr;
}

NameKuriManager::~NameKuriManager() = default;

void NameKuriManager::load(ZSPInputStream& stream) {
  // Made before the base load and only when no block is set, so a block that is already there is
  // kept.
  if (mParams == nullptr) mParams = new (std::nothrow) NameKuriParams(paramPath());
  TMinorEnemyManager::load(stream);
}

void NameKuriManager::afterLoad() {
  TMinorEnemyManager::afterLoad();
  makeMapObjByName("bottle_short", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
}

void NameKuriManager::makeModelDataList() {
  // The row with a null name ends the list. createModel asks the keeper for the same file name, so
  // the two have to stay in step.
  static const ModelRow kModels[] = {{kBlobModelFile, 0x15300000, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* NameKuriManager::createEnemy() { return makeWhole<NameKuri>(); }

// Needs the actors to exist already, because it walks mActors. The brain model data and the goop
// texture are loaded once and shared by the whole group; if either is missing, the blobs still get
// their body colours.
void NameKuriManager::initEnemyGroup() {
  TSharedModelData* brain = createSharedModelData(kBrainModel, kBrainLoaderFlags);
  // The texture lives with the stage heap, as the brain model does.
  ZTLTexture* goop = loadGoopTexture();
  for (std::uint32_t i = 0; i < mCount; ++i) {
    auto* blob = dynamic_cast<NameKuri*>(mActors[i]);
    if (blob == nullptr) continue;
    // The palette repeats over the group: with seven colours, blob 7 gets colour 0 again. This is
    // only the starting colour, since reset takes another from the manager's cursor.
    blob->mBodyColour = kBodyColours[i % kColourCount];
    Z3DModelInstance* model = blob->mAnmModel != nullptr ? blob->mAnmModel->mModel : nullptr;
    const ZTLNameTable* names = model != nullptr && model->mModel != nullptr ? model->mModel->mMaterialNames : nullptr;
    const std::int32_t m = names != nullptr ? names->indexOf(kBlobBodyMaterial) : -1;
    // The addresses of the two colours are registered, not their values, so later writes by
    // takeNextColour and setFlashRgb need no new registration. A body without the named material
    // gives -1 and is skipped.
    if (m >= 0)
      setMatTevColor2CB(model, static_cast<std::uint32_t>(m), 1, &blob->mBodyColour, 2, &blob->mFlashColour);
    // A blob that already has a brain part keeps it, so a second call neither replaces nor leaks
    // one.
    if (blob->mBrainPart == nullptr && brain != nullptr)
      blob->mBrainPart = new (std::nothrow) TMirrorActor(blob, kBlobBrainJoint, brain, kBrainModelFlags, kSharedPartsName);
    TAnmModel* brainModel = blob->mBrainPart != nullptr ? blob->mBrainPart->mModel : nullptr;
    if (goop != nullptr && brainModel != nullptr && brainModel->mModel != nullptr)
      replaceModelTexture(brainModel->mModel->mModel, kBrainTextureDummy, goop->mHeader, true);
  }
}

DiffusionNameKuriManager::~DiffusionNameKuriManager() = default;

TGenericEnemy* DiffusionNameKuriManager::createEnemy() { return makeWhole<DiffusionNameKuri>(); }

// ---- the blob -----------------------------------------------------------------------------------

NameKuri::NameKuri(const char* name) : TMarchEnemy(name) {}

NameKuri::~NameKuri() {
  // Without this the joint callback could follow a pointer to a destroyed blob.
  if (sCurrent == this) sCurrent = nullptr;
  if (mBrainPart != nullptr && !ZCOHeap::inSolidHeap(mBrainPart)) delete mBrainPart;
  mBrainPart = nullptr;
}

DiffusionNameKuri::~DiffusionNameKuri() = default;

const Z3DFramePlayer* NameKuri::bckFrames() const {
  return mAnmModel != nullptr ? mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr;
}

// Each half runs only while its pointer is null, so repeated calls make nothing twice. Without a
// manager or on failed allocation mAnmModel stays null, which is why the other methods test it
// before use.
void NameKuri::createModel() {
  if (mModelKeeper == nullptr && mManager != nullptr) mModelKeeper = new (std::nothrow) TAnmModelKeeper(mManager, 1);
  if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->create(kBlobModelFile, 0);
}

// The base init must come first, as the code below uses the manager and the model. The hit flag is
// added to those already set, whereas the behaviour flags replace them entirely.
void NameKuri::init(TActorManagerBase* manager) {
  TMarchEnemy::init(manager);
  mActorKind = kActorKind;
  mHitFlags |= kBlobMeetsCarried;
  mBehaviourFlags = kBlobBehaviour;
  // Climbing mode: the wall-climb hook sticks the blob to walls.
  if (TWalkerGroundHook* hook = getWalkerHook()) hook->setMode(TWalkerGroundHook::kModeClimb);
  const auto* own = dynamic_cast<const NameKuriManager*>(getMinorManager());
  // Null under any other kind of manager. Users of the cache must therefore test it; most have a
  // fallback value, while the approach nerve simply keeps walking.
  mParamsCache = own != nullptr ? own->getNameKuriParams() : nullptr;
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) {
    mAnmModel->setJointCallback(kBlobStretchJoint, &spinStretchCallback);
    mAnmModel->updateStaticMaterials();
    mAnmModel->setLightSet(3);
    // Without it the body keeps its own texture; said once, not once per blob.
    useSceneScreenTexture(mAnmModel->mModel->mModel, kBodyTextureDummy, "the blobs");
  }
  mFlashColour = {0, 0, 0, 168};
}

void NameKuri::takeNextColour() {
  auto* manager = dynamic_cast<NameKuriManager*>(getMinorManager());
  if (manager == nullptr) return;
  // The cursor belongs to the manager, so blobs that reset one after another get successive
  // colours. It moves before it is used: from 0 the blob takes colour 1, and from 6 it wraps to
  // colour 0.
  manager->mColourCursor = manager->mColourCursor + 1 >= NameKuriManager::kColourCount ? 0 : manager->mColourCursor + 1;
  mBodyColour = NameKuriManager::kBodyColours[manager->mColourCursor];
}

// Makes a used blob fit for another life. The base reset runs first, and the scale is then set
// evenly from mBodyScale, which undoes any swelling or stretching left from before.
void NameKuri::reset() {
  sCurrent = this;
  TMarchEnemy::reset();
  mSavedScale = 1.0f;
  mLifeFrames = 0;
  mKilledByAttack = 0;
  mVelocity = {0.0f, 0.0f, 0.0f};
  mScale = {mBodyScale, mBodyScale, mBodyScale};
  mFlashColour = {0, 0, 0, 0};
  takeNextColour();
  // startDefeat and startFatalDamage set this bit; left on, a reused blob would go on without its
  // ground check.
  mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
}

void NameKuri::control() {
  TMarchEnemy::control();
  if ((mLiveFlag & LIVE_DEAD) != 0) return;
  const TNerveBase* current = mSpine->getCurrentNerve();
  // A crawling blob that falls from high up gets the landing nerve on top of its present one. With
  // the fallback of 500, a blob at height 900 over ground at 300 qualifies, being 600 above it.
  // Once pushed, the land nerve is current, so the test fails and it is not pushed again each
  // frame.
  if (mVelocity.y < 0.0f &&
      (current == TMarchEnemyNerveGraphWander::get() || current == TMarchEnemyNerveGoToRail::get())) {
    const float landHeight = mParamsCache != nullptr ? mParamsCache->mSLLandHeight.get() : 500.0f;
    if (mPosition.y - mGroundHeight > landHeight) mSpine->pushNerve(NameKuriNerveLand::get());
  }
  if ((mLiveFlag & LIVE_AIRBORNE) == 0 && mCurBckIndex == kAnmCrawl) startMapObjSoundAt(kBlobCrawlSound, mPosition);
  // A hidden blob, such as one encased in a juice block, does not age: its life counter and its
  // swelling stand still until it shows again.
  if ((mLiveFlag & LIVE_HIDDEN) != 0) return;
  const std::int32_t aliveTime = mParamsCache != nullptr ? mParamsCache->mSLAliveTime.get() : 2000;
  const std::int32_t before = mLifeFrames++;
  // In the last kSwellFrames frames of its life the blob grows by a constant factor each frame, as
  // a warning. Growth stops once the width has reached twice the body scale, and the last step may
  // go slightly past it.
  if (before + kSwellFrames + 1 > aliveTime && mScale.x < 2.0f * mBodyScale) {
    const float s = mScale.z * kSwellRate;
    mScale = {s, s, s};
  }
  if (mLifeFrames > aliveTime) {
    // The equality limits the trace to the first frame past the lifetime, for example frame 2001
    // with the fallback of 2000, even if the kill is repeated.
    if (mLifeFrames == aliveTime + 1) traceEnemy5Event(*this, "expire");
    kill();
  }
}

// The fatal bit is tested first, so a blob washed away in mid-leap uses the tiny gravity. The jump
// attack nerve computes its launch from this same method, which keeps the planned arc and the
// flown one in agreement.
float NameKuri::getGravity() const {
  if ((mLiveFlag & blobFlag(kBlobFatalEurope)) != 0) return kBlobFatalGravity;
  if (inNerve(NameKuriNerveJumpAttack::get()))
    return mParamsCache != nullptr ? mParamsCache->mSLJumpAttackGravity.get() : 0.1f;
  return TLiveActor::getGravity();
}

const char* const* NameKuri::getAnmSoundTable() const {
  static const char* const kTable[8] = {nullptr, nullptr, nullptr, "/scene/namekuri2/bas/name_jump_start.base",
                                        nullptr, nullptr, nullptr, nullptr};
  return kTable;
}

void NameKuri::setModelBaseMtx() {
  // Set before the early returns, so the joint callback finds the right blob even when it is held.
  sCurrent = this;
  if (calcHeldMatrix()) return;
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = mAnmModel->mModel;
  // The base matrix written below holds only rotation and position; the size reaches the model
  // through this field.
  model->mScale = mScale;
  mOnWall = 0;
  Mtx& m = model->mBaseMatrix;
  const TWalkerGroundHook* hook = getWalkerHook();
  const TWallClimbHook* climb = hook != nullptr ? hook->mClimbHook : nullptr;
  Vec right, up, forward;
  if (climb != nullptr && climb->mGrip > 0.0f && mAlignPolygon != nullptr) {
    mOnWall = 1;
    // Builds a frame on the wall. For a wall normal of (0, 0, 1), right becomes (-1, 0, 0) and
    // forward (0, 1, 0), so the blob lies on the wall facing up it.
    up = {mAlignPolygon->mNormal.x, mAlignPolygon->mNormal.y, mAlignPolygon->mNormal.z};
    right = vec3NormalisedOrZero(vec3Cross(up, {0.0f, 1.0f, 0.0f}));
    forward = vec3NormalisedOrZero(vec3Cross(right, up));
    // Turned about its own x axis from upright to lying flat on the wall as the grip grows.
    const float a = (1.0f - climb->mGrip) * 90.0f;
    const float c = cosDegTable(a);
    const float s = sinDegTable(a);
    const Vec u2 = {up.x * c + forward.x * s, up.y * c + forward.y * s, up.z * c + forward.z * s};
    const Vec f2 = {forward.x * c - up.x * s, forward.y * c - up.y * s, forward.z * c - up.z * s};
    up = u2;
    forward = f2;
  } else {
    const TCollisionTriangle* ground = mGroundPoly != nullptr ? mGroundPoly : getNoGroundTriangle();
    up = {ground->mNormal.x, ground->mNormal.y, ground->mNormal.z};
    const Vec facing = {sinDegTable(mRotation.y), 0.0f, cosDegTable(mRotation.y)};
    // The yaw direction is bent to the slope: right is perpendicular to both the ground normal and
    // the facing, and forward is then derived from right and up. On flat ground with yaw 0 this
    // yields the identity rotation.
    right = vec3NormalisedOrZero(vec3Cross(up, facing));
    forward = vec3NormalisedOrZero(vec3Cross(right, up));
  }
  m[0][0] = right.x, m[1][0] = right.y, m[2][0] = right.z;
  m[0][1] = up.x, m[1][1] = up.y, m[2][1] = up.z;
  m[0][2] = forward.x, m[1][2] = forward.y, m[2][2] = forward.z;
  m[0][3] = mPosition.x, m[1][3] = mPosition.y, m[2][3] = mPosition.z;
}

void NameKuri::perform(std::uint32_t passFlags, TGfxContext& context) {
  TMarchEnemy::perform(passFlags, context);
  // Performed after the body, whose joint 2 carries the brain, so that the brain can take up the
  // joint's position of the same pass.
  if (mBrainPart != nullptr) mBrainPart->perform(passFlags, context);
  if ((passFlags & 0x2u) == 0 || mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  // The body's texture matrix 2 draws the screen behind the blob straight, without an effect.
  Z3DModelResource* model = mAnmModel->mModel->mModel;
  if (model == nullptr || model->mMaterialCount == 0 || model->mMaterials[0]->mTexCoordBlock == nullptr) return;
  Z3DTexMatrix* matrix = model->mMaterials[0]->mTexCoordBlock->getTexMatrix(kBlobScreenTexMatrix);
  if (matrix == nullptr) return;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) matrix->mInfo.mEffect[r][c] = r == c ? 1.0f : 0.0f;
}

void NameKuri::hitByWater(HitActor*) {
  const TNerveBase* current = mSpine->getCurrentNerve();
  // A blob that is spinning, dying or swelling ignores water, so a steady spray does not push the
  // die nerve over and over.
  if (current == TMinorEnemyNerveSpinJump::get() || current == TMinorEnemyNerveDie::get() ||
      current == NameKuriNerveSwell::get()) {
    return;
  }
  mSpine->pushNerve(TMinorEnemyNerveDie::get());
  // This bit also keeps emitDefeatEffect from leaving a bottle.
  mLiveFlag |= blobFlag(kBlobNoRewardEurope);
  // On the ground it is washed away whatever its hit points; in the air it takes the damage path.
  if ((mLiveFlag & LIVE_AIRBORNE) == 0) {
    mLiveFlag |= blobFlag(kBlobFatalEurope);
    traceEnemy5Event(*this, "washed");
  } else {
    traceEnemy5Event(*this, "sprayed");
  }
}

void NameKuri::startWalk() {
  changeBck(kAnmAppear);
  mVelocity = {0.0f, 0.0f, 0.0f};
}

void NameKuri::startWander() { changeBck(kAnmCrawl); }

namespace {
void emitBurst(NameKuri& e) {
  if (gParticleManager == nullptr || e.mAnmModel == nullptr || e.mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = e.mAnmModel->mModel;
  // The burst hangs on joint 2, so the model needs at least three joints.
  if (model->mJointMatrices == nullptr || model->mModel == nullptr || model->mModel->mJointCount <= kBlobBrainJoint) return;
  for (const std::int32_t id : kBlobDefeatParticles) {
    ZPAParticleEmitter* emitter = gParticleManager->emitAndBindToMtxPos(id, model->mJointMatrices[kBlobBrainJoint], 0, &e);
    if (emitter == nullptr) continue;
    // The burst takes the blob's present scale, so a swollen blob bursts larger.
    emitter->mGlobalScale = e.mScale;
    emitter->mGlobalParticleScale[0] = e.mScale.x;
    emitter->mGlobalParticleScale[1] = e.mScale.y;
  }
}
}  // namespace

void NameKuri::startDefeat() {
  changeBck(kAnmDefeat);
  startMapObjSoundAt(kBlobDefeatSound, mPosition);
  emitBurst(*this);
  mVelocity = {0.0f, 0.0f, 0.0f};
  // The velocity is zero and the ground check is off, so the blob stays where it died while the
  // animation plays. reset clears the bit again.
  mLiveFlag |= LIVE_NO_GROUND_CHECK;
  traceEnemy5Event(*this, "death");
}

void NameKuri::startFatalDamage() {
  changeBck(kAnmWashed);
  emitBurst(*this);
  mVelocity = {0.0f, 0.0f, 0.0f};
  mLiveFlag |= LIVE_NO_GROUND_CHECK;
  startMapObjSoundAt(kBlobWashedSound, mPosition);
  traceEnemy5Event(*this, "death");
}

void NameKuri::setWaitAnm() { changeBck(kAnmTurn); }

// Returns all three axes to the body scale, whatever the spin jump left in them.
void NameKuri::endSpinJump() { mScale = {mBodyScale, mBodyScale, mBodyScale}; }

void NameKuri::emitDefeatEffect() {
  if (mKilledByAttack == 0 || (mLiveFlag & blobFlag(kBlobNoRewardEurope)) != 0) return;
  const TWaterGun* gun = getPlayerWaterGun();
  if (gun == nullptr || gpItemManager == nullptr) return;
  // A bottle is left only when the tank is less than half full. Doubling the water avoids a
  // rounded division: with a tank of 1000, 499 qualifies and 500 does not.
  if (!(2 * gun->mWater < gun->tankSize())) return;
  if (Item* bottle = gpItemManager->makeItemAppearAt(mPosition.x, mPosition.y, mPosition.z, kBottleKind, true))
    traceDrop("bottle", *bottle);
}

void NameKuri::touchRuvio() {
  // Sent on every contact, whatever the blob is doing; only a leaping blob goes on to destroy
  // itself.
  sendPlayerMessage(this, kBlobMsgContact);
  if (!inNerve(NameKuriNerveJumpAttack::get())) return;
  // A leap that reaches the player destroys the blob, without rewards.
  mVelocity = {0.0f, 0.0f, 0.0f};
  mLiveFlag |= blobFlag(kBlobNoRewardEurope);
  traceEnemy5Event(*this, "bite");
  kill();
}

// More than a query: it records whether the last message was something other than water, which
// emitDefeatEffect reads later, and it may hide the blob.
bool NameKuri::isAttackable(std::uint32_t message) {
  mKilledByAttack = message != kBlobMsgWater ? 1 : 0;
  const bool wasHidden = (mLiveFlag & LIVE_HIDDEN) != 0;
  // Hidden under every regional behaviour (the base hides only outside Japan).
  if (message == kBlobMsgHide && !wasHidden) mLiveFlag |= LIVE_HIDDEN;
  // Answers with the state from before the message, so the message that hides the blob is itself
  // accepted and those that follow are refused.
  return !wasHidden;
}

bool NameKuri::canBePushed(const TLiveActor* other) const {
  if (other == nullptr) return false;
  // The category is the upper half of the kind: 0x40000012 shifted right by 16 gives 0x4000.
  if ((other->mActorKind >> 16) == kBlobCarriedCategory) {
    // A leap into such an object ends the blob; the base's hook is const, the blob's kill is not.
    if (inNerve(NameKuriNerveJumpAttack::get())) const_cast<NameKuri*>(this)->kill();
    return true;
  }
  // The flags are combined first, so one airborne partner is enough to refuse the push.
  return ((mLiveFlag | other->mLiveFlag) & LIVE_AIRBORNE) == 0;
}

void NameKuri::onFindRuvio() {
  // The wander goes in first and the approach second, so the approach runs next and the wander
  // remains behind it to return to.
  mSpine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
  mSpine->pushNerveAfter(NameKuriNerveApproach::get());
}

// ---- nerves -------------------------------------------------------------------------------------

bool NameKuriNerveNone::execute(TSpineBase* spine) const {
  traceEnemy5Nerve(blobOf(spine), "none");
  return true;
}

bool NameKuriNerveLand::execute(TSpineBase* spine) const {
  NameKuri& e = blobOf(spine);
  if (spine->getStep() == 0) traceEnemy5Nerve(e, "land");
  // Tested before the ground, so the end of the animation is asked for no earlier than the step
  // after the change. Until the blob touches down it keeps its old animation and the nerve waits.
  if (e.mCurBckIndex == NameKuri::kAnmLand) return e.isAnmEnd(kAnmBck);
  if ((e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0) e.changeBck(NameKuri::kAnmLand);
  return false;
}

bool NameKuriNerveApproach::execute(TSpineBase* spine) const {
  NameKuri& e = blobOf(spine);
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(e, "approach");
    e.targetRuvio();
  }
  e.walkToTarget(e.mMoveSpeed, kBlobApproachTurn, 0.0f);
  const Vec* player = currentPlayerPosition();
  const NameKuriParams* params = e.mParamsCache;
  // Without a player or parameters the nerve does not end by itself; the blob keeps walking
  // towards the target taken at step 0.
  if (player == nullptr || params == nullptr) return false;
  if (!e.isInSight(*player, params->mSLJumpAttackRadius.get(), params->mSLJumpAttackAngle.get(), 0.0f)) return false;
  spine->pushNerveAfter(NameKuriNerveAim::get());
  return true;
}

bool NameKuriNerveAim::execute(TSpineBase* spine) const {
  NameKuri& e = blobOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) traceEnemy5Nerve(e, "aim");
  if (step == 1) {
    e.targetRuvio();
    e.changeBck(NameKuri::kAnmTurn);
    return false;
  }
  if (e.mCurBckIndex != NameKuri::kAnmTurn) return false;
  const Vec* player = currentPlayerPosition();
  // The range is so large that in practice the 30 degree fan decides: the blob must face the
  // player. Otherwise it turns on the spot below, with a walking speed of 0, until it does.
  if (player != nullptr && e.isInSight(*player, kBlobAimRange, kBlobAimFan, 0.0f) &&
      (e.mLiveFlag & TLiveActor::LIVE_CLIPPED) == 0) {
    // Off the ground or on a wall it only waits: a blob on a wall never leaps.
    if ((e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0 || e.mOnWall != 0) return false;
    spine->pushNerveAfter(NameKuriNerveJumpAttack::get());
    return true;
  }
  const float turn = e.mParamsCache != nullptr ? e.mParamsCache->mSLJumpAttackTurnSp.get() : 2.0f;
  e.walkToTarget(0.0f, turn, 0.0f);
  return false;
}

// Goes through three stages told apart by the current animation: turn, leap and splat. The first
// two steps only take the target and remember the scale, and the launch waits for kLeapFrame of
// the leap animation.
bool NameKuriNerveJumpAttack::execute(TSpineBase* spine) const {
  NameKuri& e = blobOf(spine);
  const std::int32_t step = spine->getStep();
  if (step < 2) {
    if (step == 0) traceEnemy5Nerve(e, "jump-attack");
    e.targetRuvio();
    e.mSavedScale = e.mScale.y;
    return false;
  }
  if (e.mCurBckIndex == NameKuri::kAnmTurn) e.changeBck(NameKuri::kAnmLeap);
  if (e.mCurBckIndex == NameKuri::kAnmLeap) {
    const Z3DFramePlayer* frames = e.bckFrames();
    const Vec* player = currentPlayerPosition();
    // The animation moves only in the calculation pass, which several movement steps may share:
    // the leap is taken once, on the first of them.
    const bool grounded = (e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0;
    if (frames != nullptr && frames->passed(NameKuri::kLeapFrame) && player != nullptr && grounded) {
      float velocity[3];
      const float target[3] = {player->x, player->y, player->z};
      const float start[3] = {e.mPosition.x, e.mPosition.y, e.mPosition.z};
      const float upSpeed = e.mParamsCache != nullptr ? e.mParamsCache->mSLJumpAttackSp.get() : 20.0f;
      calcJumpVelocity(target, start, upSpeed, e.getGravity(), kBlobFallFloor, velocity);
      e.mVelocity = {velocity[0], velocity[1], velocity[2]};
      // Lifting the blob and marking it airborne by hand takes it off the ground at once, and
      // makes the grounded test fail in later steps that still see the same animation frame.
      e.mPosition.y += 2.0f;
      e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
      e.setWalkTarget(*player);
      traceEnemy5Event(e, "leap");
    }
    e.walkToTarget(0.0f, kBlobLeapTurn, 0.0f);
    const std::int32_t rate = e.mParamsCache != nullptr ? e.mParamsCache->mSLColorChangeRate.get() : 25;
    std::int32_t c;
    if (frames == nullptr || frames->mFrame <= NameKuri::kLeapFrame) {
      // Up to the leap frame the body pulses: at rate 25, step 2 gives sin 50 degrees x 255 = 195
      // and step 4 gives 251. After that frame the flash fades by the rate each step, 195 to 170
      // and so on, and stops at 0.
      c = static_cast<std::int32_t>(std::fabs(sinDegTable(static_cast<float>(rate * step))) * 255.0f);
    } else {
      c = e.mFlashColour.r - rate;
      c = c < 0 ? 0 : (c > 255 ? 255 : c);
    }
    setFlashRgb(e, static_cast<std::int16_t>(c));
    if ((e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0) {
      e.mScale.x = e.mSavedScale;
    } else if (e.isAnmEnd(kAnmBck)) {
      e.changeBck(NameKuri::kAnmSplat);
      traceEnemy5Event(e, "splat");
      return false;
    }
  }
  if (e.mCurBckIndex == NameKuri::kAnmSplat && e.isAnmEnd(kAnmBck)) {
    TEnemyWaypointStack& saved = e.mWaypoints;
    if (saved.mCount > 0) {
      // The count is lowered first because the entries start at 0: with two saved targets, entry 1
      // is restored.
      --saved.mCount;
      e.mWalkTargetActor = saved.mEntries[saved.mCount].mActor;
      e.mWalkTargetPoint = saved.mEntries[saved.mCount].mPoint;
    }
    // A blob that missed the player dies of its own leap, so it must be marked as giving no reward
    // before the die nerve takes over.
    e.mLiveFlag |= blobFlag(kBlobNoRewardEurope);
    spine->pushNerveAfter(TMinorEnemyNerveDie::get());
    return true;
  }
  return false;
}

bool NameKuriNerveSwell::execute(TSpineBase* spine) const {
  NameKuri& e = blobOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) traceEnemy5Nerve(e, "swell");
  // Held at half the body scale for steps 0 to 7, then enlarged by 1.2 a step. Starting from 0.5,
  // seven enlargements give about 1.79 and the eighth about 2.15, so the nerve ends at step 15,
  // slightly past twice the body scale.
  if (step <= 7) {
    const float s = e.mBodyScale * 0.5f;
    e.mScale = {s, s, s};
    return false;
  }
  if (e.mScale.x < 2.0f * e.mBodyScale) {
    const float s = e.mScale.z * 1.2f;
    e.mScale = {s, s, s};
  }
  return !(e.mScale.x < 2.0f * e.mBodyScale);
}

bool NameKuriNerveWaitFlag::execute(TSpineBase* spine) const {
  NameKuri& e = blobOf(spine);
  if (spine->getStep() == 0) traceEnemy5Nerve(e, "wait-flag");
  return (e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0;
}

// Scripts pick nerves by these numbers, so an id must keep its nerve. The ids start at 10, clear
// of 0 to 3, which the base small-enemy nerves use.
void registerNameKuriNerves() {
  struct Row {
    std::int32_t id;
    const TNerveBase* nerve;
  };
  const Row rows[] = {
      {10, NameKuriNerveNone::get()},  {11, NameKuriNerveLand::get()},     {12, NameKuriNerveJumpAttack::get()},
      {13, NameKuriNerveAim::get()},   {14, NameKuriNerveSwell::get()},    {15, NameKuriNerveWaitFlag::get()},
      {16, NameKuriNerveApproach::get()},
  };
  for (const Row& row : rows) SpcRegisterScriptNerve(row.id, row.nerve);
}

// ---- factory makers -----------------------------------------------------------------------------

TNameRef* makeNameKuriManager(const char* defaultName) { return new (std::nothrow) NameKuriManager(defaultName); }

TNameRef* makeDiffusionNameKuriManager(const char* defaultName) {
  return new (std::nothrow) DiffusionNameKuriManager(defaultName);
}

TNameRef* makeNameKuri(const char* defaultName) {
  return makeWhole<NameKuri>(defaultName);
}
