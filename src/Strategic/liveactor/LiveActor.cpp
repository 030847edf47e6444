#include "Strategic/liveactor/LiveActor.h"

#include <cmath>
#include <cstring>

#include "Enemy/Conductor.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Strategic/ActorAnmSound.h"
#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpineBase.h"
#include "Strategic/shadow/BindShadow.h"
#include "Strategic/shadow/Markers.h"
#include "System/Application.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOHeap.h"
#include "port/console/os/os.h"
#include "port/region.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "port/console/mtx/mtx.h"

namespace {

constexpr std::uint8_t kCurrentAreaWithoutCubeCull = 8;

Vec apply(const Mtx m, const Vec& p) {
  return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
          m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
          m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

}  // namespace

TLiveActor::TLiveActor(const char* name) : HitActor(name), mGroundPoly(getNoGroundTriangle()) {
  if (gApplication.mCurArea != kCurrentAreaWithoutCubeCull) mLiveFlag |= LIVE_CUBE_CULL;
}

void TLiveActor::load(ZSPInputStream& stream) {
  TSceneActor::load(stream);
  char managerName[256];
  TNameRef* manager = stream.readStringInto(managerName, sizeof managerName) != nullptr
                          ? TNameRefFactory::searchRoot(TNameRef::hashName(managerName), managerName)
                          : nullptr;
  mGroundPoly = getNoGroundTriangle();
  // A name that is not a manager's leaves the actor free.
  init(dynamic_cast<TActorManagerBase*>(manager));
}

namespace {
TLiveActor::GoneHook sGoneHooks[4] = {};
}  // namespace

bool TLiveActor::addGoneHook(GoneHook hook) {
  for (GoneHook& h : sGoneHooks) {
    if (h == hook) return true;
    if (h == nullptr) {
      h = hook;
      return true;
    }
  }
  // A hook left out would leave its followers reading a freed actor: the places are a build-time
  // choice, so running out is a program fault.
  OSPanic(__FILE__, __LINE__, "TLiveActor: more than %zu gone hooks\n", sizeof sGoneHooks / sizeof sGoneHooks[0]);
  return false;
}

void TLiveActor::tellGone() {
  for (GoneHook h : sGoneHooks) {
    if (h != nullptr) h(this);
  }
}

TLiveActor::~TLiveActor() {
  tellGone();
  // The manager or the conductor would perform it again next frame.
  if (mManager != nullptr) mManager->removeActor(this);
  if (gConductor != nullptr) gConductor->forget(this);
  delete mAnmSound;
  delete mAnmSwitchTable;
  delete mModelKeeper;
  delete mSpine;
  delete mScript;
  delete mBinder;
}

void TLiveActor::init(TActorManagerBase* manager) {
  // A second init keeps the first model.
  if (mModelKeeper == nullptr) {
    if (manager != nullptr) {
      mModelKeeper = new (std::nothrow) TAnmModelKeeper(manager, 1);
    } else if (const char* folder = TActorManagerBase::folderOf(mCharacter)) {
      mModelKeeper = new (std::nothrow) TAnmModelKeeper(nullptr, 1);
      if (mModelKeeper != nullptr) mAnmModel = mModelKeeper->createFromFolder(folder, 0);
    }
  }
  // An actor its manager has no room for runs free; its model still comes from the manager's files.
  // A second init joins the manager once.
  if (manager != nullptr && manager != mManager) {
    if (mManager != nullptr) mManager->removeActor(this);
    mManager = manager->addActor(this) ? manager : nullptr;
  }
  if (manager != nullptr) {
    if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->createByIndex(0, 0);
  }
  // Without a manager the conductor performs it, once however often it is initialised.
  if (gConductor != nullptr) {
    if (mManager != nullptr) {
      gConductor->forget(this);
    } else if (!gConductor->holds(Conductor::kActors, this)) {
      gConductor->registerActor(this);
    }
  }
  // A switch table made before the model drives the model the actor now has.
  if (mAnmSwitchTable != nullptr && mAnmSwitchTable->mOwner == nullptr) mAnmSwitchTable->mOwner = mAnmModel;
  // Without its model the actor still moves and hits; it is drawn as nothing.
  if (mAnmModel == nullptr && (manager != nullptr || TActorManagerBase::folderOf(mCharacter) != nullptr)) {
    ZCOReportf("TLiveActor[%s] : no model\n", mName);
  }
  setupHit(0, 1, 0, mBodyRadius, mBodyHeight, mBodyRadius, mBodyHeight);
  mHitFlags |= kHitNoCheck;
  mLiveFlag &= ~LIVE_SHADOW_ALWAYS;
  if (mAnmSound == nullptr) createAnmSound();
}

Z3DModelInstance* TLiveActor::getModel() const { return mAnmModel->mModel; }

const float (*TLiveActor::getRootMtx() const)[4] {
  return mAnmModel != nullptr && mAnmModel->mModel != nullptr ? mAnmModel->mModel->mBaseMatrix : nullptr;
}

void TLiveActor::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((mLiveFlag & (LIVE_DEAD | LIVE_FROZEN)) != 0) return;
  if ((passFlags & 0x1) != 0) control();
  // Whole-frame posing is the European program's.
  const bool wholeFrame = (mLiveFlag & LIVE_WHOLE_FRAME_POSE) != 0 && port::game_behaviour() == port::kBehaviourEurope;
  Z3DFramePlayer* frames = nullptr;
  float frame = 0.0f;
  if ((passFlags & 0x2) != 0) {
    updateAnmSound();
    if (mAnmModel == nullptr) return;
    mAnmModel->updateFrames();
    if (wholeFrame && (frames = mAnmModel->getAnmFrameCtrl(kAnmBck)) != nullptr) {
      frame = frames->mFrame;
      frames->mFrame = std::trunc(frame);
    }
  } else if (mAnmModel == nullptr) {
    return;
  }
  if ((passFlags & 0x4) != 0) requestShadow();
  // Clipped and hidden actors move and animate but are neither posed nor drawn.
  if ((mLiveFlag & (LIVE_HIDDEN | LIVE_CLIPPED)) != 0) {
    if (frames != nullptr) frames->mFrame = frame;
    return;
  }
  if ((passFlags & 0x2) != 0) {
    setModelBaseMtx();
    mAnmModel->calc();
    if (frames != nullptr) frames->mFrame = frame;
  }
  if ((passFlags & 0x4) != 0) mAnmModel->viewCalc();
  if ((passFlags & 0x200) != 0) entryModel(context);
}

void TLiveActor::requestShadow() {
  if ((mLiveFlag & (LIVE_DEAD | LIVE_HIDDEN | LIVE_NO_SHADOW)) != 0) return;
  const bool always = (mLiveFlag & LIVE_SHADOW_ALWAYS) != 0;
  const bool inView = (mLiveFlag & (LIVE_CLIPPED | LIVE_FROZEN)) == 0;
  // An actor with no place (a broken calculation) has no ground to shade, even on the always-path.
  const bool placed = std::isfinite(mPosition.x) && std::isfinite(mPosition.y) && std::isfinite(mPosition.z);
  if ((always || inView) && placed && gShadowManager != nullptr) {
    const bool airborne = (mLiveFlag & LIVE_AIRBORNE) != 0;
    TShadowRequestRecord r{};
    r.x = mPosition.x;
    r.y = airborne ? mPosition.y : mGroundHeight;
    r.z = mPosition.z;
    r.radiusX = r.radiusZ = mShadowRadius;
    r.angle = mRotation.y;
    r.kind = getShadowKind();
    r.inAir = airborne ? 1 : 0;
    const auto value = static_cast<std::int32_t>(mActorKind);
    if (always) {
      gShadowManager->requestShadowAlways(r, value);
    } else {
      gShadowManager->requestShadow(r, value);
    }
  }
  if (inView && (mActorKind & 0x40000000u) == 0 && gQuestionManager != nullptr)
    gQuestionManager->request(mPosition, mShadowRadius);
}

void TLiveActor::performView(std::uint32_t passFlags, TGfxContext& context) {
  if ((mLiveFlag & (LIVE_DEAD | LIVE_FROZEN)) != 0 || mAnmModel == nullptr) return;
  if ((mLiveFlag & (LIVE_HIDDEN | LIVE_CLIPPED)) != 0) return;
  if ((passFlags & 0x2) != 0) {
    setModelBaseMtx();
    mAnmModel->calc();
  }
  if ((passFlags & 0x4) != 0) mAnmModel->viewCalc();
  if ((passFlags & 0x200) != 0) entryModel(context);
}

void TLiveActor::setModelBaseMtx() {
  Z3DModelInstance* model = getModel();
  if (model == nullptr) return;
  makeRotTransMtx(model->mBaseMatrix, mPosition.x, mPosition.y, mPosition.z, degToAngle16(mRotation.x),
                  degToAngle16(mRotation.y), degToAngle16(mRotation.z));
  model->mScale = mScale;
}

void TLiveActor::entryModel(TGfxContext&) {
  if ((mLiveFlag & (LIVE_DEAD | LIVE_HIDDEN)) != 0 || mAnmModel == nullptr) return;
  mAnmModel->updateLightType(mGroundPoly, mPosition);
  mAnmModel->entry();
}

void TLiveActor::createAnmSound() {
  if (mAnmSound != nullptr) return;
  mAnmSound = makeActorAnmSound((mActorKind & 0x04000000u) != 0);
  if (mAnmSound != nullptr) mAnmSound->setAnimation(nullptr, 0, 1, 0.0f);
}

void TLiveActor::setAnmSound(const char* path) {
  if (mAnmSound == nullptr) OSPanic(__FILE__, __LINE__, "TLiveActor[%s] : mAnmSound == NULL\n", mName);
  mAnmSoundName = path;
  void* data = path != nullptr ? ZCOFileLoader::getResourceByPath(path) : nullptr;
  const std::uint32_t size = data != nullptr ? ZCOFileLoader::getResourceSize(data, nullptr) : 0;
  mAnmSound->setAnimation(data, size, 1, 0.0f);
}

void TLiveActor::setAnmSoundFromBck() {
  const std::int32_t index = mAnmModel != nullptr ? mAnmModel->getCurAnmIndex(kAnmBck) : -1;
  const char* const* table = getAnmSoundTable();
  setAnmSound(index >= 0 && table != nullptr ? table[index] : nullptr);
}

void TLiveActor::stopAnmSound() {
  if (mAnmSound != nullptr) mAnmSound->stopAll();
}

void TLiveActor::updateAnmSound() {
  if (mAnmSound == nullptr || mAnmSoundName == nullptr || mAnmModel == nullptr || mAnmModel->mBck == nullptr) return;
  mAnmSound->animateFrom(*mAnmModel->mBck, &mPosition);
}

std::int32_t TLiveActor::getJointPos(std::int32_t n, Vec* out) const {
  const Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  if (model == nullptr) {
    *out = mPosition;
    return -1;
  }
  // A joint the model does not have reads as the actor's position.
  const bool joint = n >= 0 && model->mModel != nullptr && n < model->mModel->mJointCount && model->mJointMatrices != nullptr;
  if ((mLiveFlag & LIVE_CLIPPED) != 0 || !joint) {
    *out = mPosition;
    return n;
  }
  const float(*m)[4] = model->mJointMatrices[n];
  *out = {m[0][3], m[1][3], m[2][3]};
  return n;
}

void TLiveActor::initAnmSwitchTable(const std::int32_t* table, std::int32_t column, float value) {
  if (mAnmSwitchTable == nullptr) mAnmSwitchTable = new (std::nothrow) TAnmSwitchTable(mAnmModel, table, column, value);
}

TLiveActor* TLiveActor::getHolder() {
  if (mHeldObj != nullptr && mHeldObj->mHolder != this) mHeldObj = nullptr;
  TLiveActor* const holder = mHolder;
  if (mHolder != nullptr && mHolder->mHeldObj != this) mHolder = nullptr;
  return holder;
}

bool TLiveActor::moveRequest(const Vec& position) {
  mPosition = position;
  return true;
}

bool TLiveActor::isOnRideableGround() const {
  return mGroundPoly != nullptr && (mGroundPoly->mFlags & TCollisionTriangle::kFlagNoGround) == 0 &&
         mGroundPoly->mOwner != nullptr && (mLiveFlag & LIVE_AIRBORNE) == 0;
}

void TLiveActor::rideMatrix(const TLiveActor& owner, Mtx out) {
  const float(*take)[4] = owner.getTakeMtx();
  if (take != nullptr) {
    std::memcpy(out, take, sizeof(Mtx));
    return;
  }
  makeActorSRTMtx(owner, out);
}

void TLiveActor::calcRideLocalPos() {
  if (mRideActor == nullptr) return;
  Mtx m, inverse;
  rideMatrix(*mRideActor, m);
  if (MTXInvertMatrix(m, inverse) == 0) return;  // a flattened matrix keeps the last local position
  mRideLocalPos = apply(inverse, mPosition);
}

void TLiveActor::updateRide() {
  if (mRideMode == 0) return;
  if (!isOnRideableGround()) {
    mRideActor = nullptr;
    return;
  }
  // Ground owners are always live actors: only they enter owned collision.
  auto* owner = static_cast<TLiveActor*>(mGroundPoly->mOwner);
  if (mRideActor == owner) {
    Mtx m;
    rideMatrix(*owner, m);
    const Vec p = apply(m, mRideLocalPos);
    mFrameMove.x += p.x - mPosition.x;
    mFrameMove.y += p.y - mPosition.y;
    mFrameMove.z += p.z - mPosition.z;
    if (mRideMode >= 2) {
      const float yaw = owner->mRotation.y;
      // The change since last frame the short way round, in (-180, 180]: no jump of 360 at the
      // seam. Taken at once and exactly, since a loop of whole turns never ends once a yaw is
      // too large for 360 to move it; a yaw that is no number turns nothing.
      const double turn = std::remainder(static_cast<double>(yaw) - static_cast<double>(mRideYaw), 360.0);
      if (std::isfinite(turn)) mFrameTurn.y += static_cast<float>(turn == -180.0 ? 180.0 : turn);
      mRideYaw = yaw;
    }
    return;
  }
  mRideActor = owner;
  calcRideLocalPos();
  if (mRideMode >= 2) mRideYaw = owner->mRotation.y;
}

void TLiveActor::checkGroundCollision() {
  if ((mLiveFlag & LIVE_NO_GROUND_CHECK) != 0) return;
  if (mGroundCheckHook != nullptr) {
    mGroundCheckHook->check(this);
    return;
  }
  Vec p = {mPosition.x + mFrameMove.x + mVelocity.x, mPosition.y + mFrameMove.y + mVelocity.y,
           mPosition.z + mFrameMove.z + mVelocity.z};
  mVelocity.y = std::fmax(kMaxFallSpeed, mVelocity.y - getGravity());
  const TMap* map = TMap::current();
  const TCollisionTriangle* ground = getNoGroundTriangle();
  float h = TMapCollisionGrid::kNoGroundHeight;
  if (map != nullptr) {
    h = (mLiveFlag & LIVE_GROUND_IGNORE_WATER) != 0 ? map->checkGroundIgnoreWater(p.x, p.y + mBodyHeight, p.z, &ground)
                                                    : map->checkGround(p.x, p.y + mBodyHeight, p.z, &ground);
  }
  mGroundPoly = ground;
  mGroundHeight = h + 1.0f;
  if (p.y <= mGroundHeight + 0.05f) {
    if ((mGroundPoly->mFlags & TCollisionTriangle::kFlagNoGround) != 0) kill();  // fell out of the map
    mLiveFlag &= ~LIVE_AIRBORNE;
    mVelocity = {0.0f, 0.0f, 0.0f};
    p.y = mGroundHeight;
  } else {
    mLiveFlag |= LIVE_AIRBORNE;
  }
  if (map != nullptr) map->resolveWall(&p.x, p.y + mBodyHeight, &p.z, mBodyRadius);
  mFrameMove = {p.x - mPosition.x, p.y - mPosition.y, p.z - mPosition.z};
}

void TLiveActor::executeState() {
  // The script leads only while the nerve machine is idle: a pushed nerve takes over until the
  // nerves run out.
  const bool spineIdle = mSpine == nullptr || mSpine->isIdle();
  if (mScript != nullptr && mScript->mBudget != 0 && spineIdle) {
    mScript->run();
    return;
  }
  if (mSpine != nullptr) mSpine->update();
}

void TLiveActor::updateBinder() {
  if (mBinder != nullptr && mBinder->mBindObj != nullptr) mBinder->mBindObj->bind(&mPosition, &mRotation, &mScale);
}

void TLiveActor::control() {
  getHolder();
  mFrameMove = {0.0f, 0.0f, 0.0f};
  mFrameTurn = {0.0f, 0.0f, 0.0f};
  executeState();
  updateRide();
  checkGroundCollision();
  mPosition.x += mFrameMove.x;
  mPosition.y += mFrameMove.y;
  mPosition.z += mFrameMove.z;
  mRotation.x += mFrameTurn.x;
  mRotation.y += mFrameTurn.y;
  mRotation.z += mFrameTurn.z;
  updateBinder();
  calcRideLocalPos();
}
