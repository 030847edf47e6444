/*
 * Moves a ship along a rail or a path animation, pitches it with the sea and rocks it under the
 * player. Each frame control sets the pitch, looks for boarding, advances the rocking and then
 * runs the base enemy's frame; the two nerves do the travelling. kFlagStopped ties boarding to
 * travel: a rail node can set it, stepping aboard clears it, and the rail nerve moves only while
 * it is clear. setModelBaseMtx turns position, rocking and rotation into the model matrix, and
 * updateBinder hands the resulting pose to the collision the player stands on.
 */
#include "Enemy/FruitsBoat.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/MinorEnemy.h"
#include "Enemy/RailGraph.h"
#include "Map/CollisionBody.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjUtil.h"
#include "MapObj/MapObjWave.h"
#include "Player/RuvioAccess.h"
#include "Player/Tarbo.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/shadow/BindShadow.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DTransform.h"
#include "port/console/os/os.h"
#include "port/route.h"

namespace {

constexpr char kBoatTrace[] = "enemy8";
constexpr char kBoatParamsPath[] = "/enemy/fruitsBoat.prm";
// Below this squared length a direction counts as none.
constexpr float kBoatTinySq = 1.0f / 262144.0f;  // 2^-18
constexpr float kBoatDegToRad = 0.017453292f;
constexpr float kBoatRockDamping = 0.99f;
constexpr float kBoatRockPull = 0.01f;
constexpr float kBoatAxisFollow = 0.1f;
constexpr float kBoatPitchStep = 1.0f;

// The last ship has no animation name, so playShipAnm does nothing for it.
constexpr FruitsBoatKind kBoatKinds[FruitsBoatManager::kKindCount] = {
    {"ShipBrenzo.bmd", "ShipBrenzo.col", "/scene/fruitsboat", 850.0f, 600.0f, "shipbrenzo"},
    {"ShipBrenzo2.bmd", "ShipBrenzo2.col", "/scene/fruitsboatb", 750.0f, 480.0f, "shipbrenzo2"},
    {"ShipBrenzo3.bmd", "ShipBrenzo3.col", "/scene/fruitsboatc", 1000.0f, 300.0f, "shipbrenzo3"},
    {"ShipBrenzo4.bmd", "ShipBrenzo4.col", "/scene/fruitsboatd", 760.0f, 270.0f, nullptr},
};

FruitsBoat* boatOf(TSpineBase* spine) { return static_cast<FruitsBoat*>(spine->getOwner()); }

}  // namespace

// ---- parameters and manager ---------------------------------------------------------------------

FruitsBoatParams::FruitsBoatParams(const char* path) : TGenericEnemyParams(path, false) { load(path); }

// A kind past the end takes the last row, so the index stays within the table whatever number the
// manager was given.
const FruitsBoatKind& FruitsBoatManager::kindRow(std::uint32_t kind) {
  return kBoatKinds[kind < kKindCount - 1 ? kind : kKindCount - 1];
}

FruitsBoatManager::FruitsBoatManager(const char* name, std::uint32_t kind) : EnemyManager(name), mKind(kind) {}

FruitsBoatManager::~FruitsBoatManager() {
  resetParams();
}

void FruitsBoatManager::load(ZSPInputStream& stream) {
  // The parameters are set before the base load, so that anything it calls can already read them.
  // The allocation may give null, which is why the ship's code falls back on defaults.
  resetParams(new (std::nothrow) FruitsBoatParams(kBoatParamsPath));
  EnemyManager::load(stream);
}

void FruitsBoatManager::makeModelDataList() {
  const ModelRow models[] = {{kindRow(mKind).model, 0x10210000, 0}, {nullptr, 0, 0}};
  initModelDataList(models);
}

FruitsBoatParams* FruitsBoatManager::boatParams() const { return dynamic_cast<FruitsBoatParams*>(mParams); }

// ---- the ship ------------------------------------------------------------------------------------

FruitsBoat::FruitsBoat(const char* name) : TGenericEnemy(name) { mLiveFlag |= LIVE_NO_GROUND_CHECK; }

FruitsBoat::~FruitsBoat() {
  // Riders and the map may still point at the triangles: they hear of the ship first.
  tellGone();
  delete mCollision;
  delete mPathFrames;
}

// A ship under another type of manager, or under none, counts as kind 0.
std::uint32_t FruitsBoat::shipKind() const {
  const auto* manager = dynamic_cast<const FruitsBoatManager*>(mManager);
  return manager != nullptr ? manager->mKind : 0;
}

const FruitsBoatParams* FruitsBoat::boatParams() const { return dynamic_cast<const FruitsBoatParams*>(getParams()); }

// Null when the collision list could not be made or holds no body; callers must test for it.
TCollisionBody* FruitsBoat::body() const {
  return mCollision != nullptr && mCollision->mCount > 0 ? mCollision->mBodies[0] : nullptr;
}

void FruitsBoat::trace(const char* event) const {
  if (!port::trace_family_on(kBoatTrace)) return;
  char hex[96];
  enemyNameHex(mName, hex, sizeof hex);
  port::trace_family(kBoatTrace, "%s %s at %.3f %.3f %.3f tilt %.3f", event, hex, mPosition.x, mPosition.y,
                     mPosition.z, mTiltAngle);
}

void FruitsBoat::load(ZSPInputStream& stream) {
  TSceneActor::load(stream);
  char railName[kMaxRecordName];
  if (!loadManagerAndRail(stream, railName, "the ship's scene record", "it")) return;
  const TRailGraph* graph = mTracer->mGraph;
  // The same name serves twice: when it gives no usable rail, it is tried as an animation name.
  if ((graph == nullptr || graph->isNullRail()) && !initPathAnm(railName))
    OSPrintReport("[enemy] %s: neither a rail nor an animation \"%s\"; the ship waits where it is\n",
                  mName != nullptr ? mName : "?", railName);
}

bool FruitsBoat::initPathAnm(const char* name) {
  if (mManager == nullptr || name == nullptr || name[0] == '\0') return false;
  const TAnmModelData* data = mManager->getAnmModelData();
  const TAnmList* list = data != nullptr ? data->mBck : nullptr;
  if (list == nullptr) return false;
  const std::int32_t i = list->lookup(name);
  // The name exactly, not only its hash.
  if (i < 0 || std::strcmp(list->mNames[static_cast<std::size_t>(i)].data(), name) != 0) return false;
  auto* anm = dynamic_cast<Z3DAnimTransform*>(list->animAt(i));
  if (anm == nullptr) return false;
  // A player left from an earlier call is used again, so a second call does not leak one.
  if (mPathFrames == nullptr) mPathFrames = new (std::nothrow) Z3DFramePlayer();
  if (mPathFrames == nullptr) return false;
  mPathAnm = anm;
  mPathFrames->reset(anm->mFrameCount);
  mPathFrames->mMode = anm->mLoopMode;
  const FruitsBoatParams* params = boatParams();
  // The speed is in animation frames per sixtieth of a second: at 0.2 and two sixtieths per game
  // frame, the path advances 0.4 frames each time.
  mPathFrames->mRate = getSixtiethsPerFrame() * (params != nullptr ? params->mSLBckMoveSpeed.get() : 0.2f);
  // init also sets the starting and default nerve, to the rail one. Whichever runs last decides,
  // so a ship on an animation needs this call to come after init.
  mSpine->initNerve(FruitsBoatNerveAnmMove::get());
  mSpine->setDefaultNerve(FruitsBoatNerveAnmMove::get());
  return true;
}

void FruitsBoat::followPathAnm() {
  if (mPathAnm == nullptr || mPathFrames == nullptr) return;
  mPathFrames->advance();
  // The animation object belongs to the manager's list and can be shared by several ships. This
  // ship's own frame is therefore written into it right before sampling.
  mPathAnm->mFrame = mPathFrames->mFrame;
  Z3DTransformInfo a{}, b{};
  mPathAnm->getTransform(0, a);
  mPathAnm->getTransform(1, b);
  // The two joints are combined part by part, not as matrices: translations add and scales
  // multiply, so the first joint's rotation does not swing the second's offset.
  mPosition = {a.mTranslation[0] + b.mTranslation[0], a.mTranslation[1] + b.mTranslation[1],
               a.mTranslation[2] + b.mTranslation[2]};
  const auto angle = [](std::int16_t p, std::int16_t q) {
    // The sum is cut back to 16 bits so that it wraps like an angle: 24576 + 24576 = 49152 becomes
    // -16384, the same direction.
    return static_cast<float>(static_cast<std::int16_t>(p + q)) * kAngle16ToDeg;
  };
  mRotation = {angle(a.mRotation[0], b.mRotation[0]), angle(a.mRotation[1], b.mRotation[1]),
               angle(a.mRotation[2], b.mRotation[2])};
  mScale = {a.mScale[0] * b.mScale[0], a.mScale[1] * b.mScale[1], a.mScale[2] * b.mScale[2]};
}

bool FruitsBoat::receiveMessage(HitActor*, std::uint32_t) { return false; }

// Gives the first joint's matrix, or the base matrix when there are no joint matrices. The pointer
// leads into the model and is valid only as long as the model is.
const float (*FruitsBoat::getTakeMtx() const)[4] {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return nullptr;
  const Z3DModelInstance* model = mAnmModel->mModel;
  return model->mJointMatrices != nullptr ? model->mJointMatrices[0] : model->mBaseMatrix;
}

void FruitsBoat::init(TActorManagerBase* manager) {
  if (mModelKeeper == nullptr && manager != nullptr) mModelKeeper = new (std::nothrow) TAnmModelKeeper(manager, 1);
  TGenericEnemy::init(manager);
  const FruitsBoatKind& row = FruitsBoatManager::kindRow(shipKind());
  setupHit(kActorKind, 1, kHitFlags, 0.0f, 0.0f, 0.0f, 0.0f);
  mHitFlags &= ~kHitNoCheck;

  // The first node: the nearest; on a spline the ship starts on it, heading for the next.
  mTracer->mPrevious = -1;
  mTracer->mCurrent = -1;
  goToNextGraphNode();
  const TRailGraph* graph = mTracer->mGraph;
  if (graph != nullptr && !graph->isNullRail() && graph->getSpline() != nullptr && mTracer->mCurrent >= 0) {
    graph->getNodePosition(mTracer->mCurrent, &mPosition);
    mTracer->moveTo(graph->getNearestNextNode(mTracer->mCurrent, mTracer->mPrevious, 0xFFFFFFFFu));
    Vec next;
    graph->getNodePosition(mTracer->mCurrent, &next);
    setWalkTarget(next);
  }

  if (mCollision == nullptr) {
    // The owner given here is what checkBoarding compares with the ground's owner to tell this
    // ship from other floors.
    mCollision = new (std::nothrow) TCollisionBodyList(1, row.folder, this);
    if (mCollision != nullptr) mCollision->addFromFile(row.collision, 1, nullptr);
  }
  if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->create(row.model, 0);
  // The hit was set up with zero sizes, so the row's sizes must be in place before the bound
  // radius is worked out.
  mAttackRadius = row.attackRadius;
  mAttackHeight = row.attackHeight;
  calcBoundRadius();
  if (TCollisionBody* b = body()) {
    Mtx m;
    makeActorSRTMtx(*this, m);
    b->enter();
    b->setMatrix(m);
  }

  mSpine->initNerve(FruitsBoatNerveRailMove::get());
  mSpine->setDefaultNerve(FruitsBoatNerveRailMove::get());
  // On a spline mCurrent already names the node ahead, so the wait flag is read from that one. A
  // ship without a rail starts stopped too.
  const bool waits = graph == nullptr || graph->isNullRail() ||
                     (mTracer->mCurrent >= 0 && (graph->getNodeFlags(mTracer->mCurrent) & kNodeWaitAtStart) != 0);
  if (waits) mLiveFlag |= kFlagStopped;
  else mLiveFlag &= ~kFlagStopped;
  if (const FruitsBoatParams* params = boatParams()) {
    mMoveSpeed = params->mSLMoveSpeed.get();
    mTurnSpeed = params->mSLRotSpeed.get();
  }
  mLiveFlag &= ~(LIVE_CLIPPED | LIVE_CLIP_TEST);
  mLiveFlag |= kFlagSet;
  if (mAnmModel != nullptr) {
    mAnmModel->setLightSet(2);
    // The base matrix has to be set before calc, which works from it.
    setModelBaseMtx();
    mAnmModel->calc();
  }
}

void FruitsBoat::setModelBaseMtx() {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = mAnmModel->mModel;
  Mtx translation, tilt, rotation, tilted;
  MTXMakeTranslation(translation, mPosition.x, mPosition.y, mPosition.z);
  if (mTiltAxis.x * mTiltAxis.x + mTiltAxis.y * mTiltAxis.y + mTiltAxis.z * mTiltAxis.z > 0.0f) {
    MTXMakeRotationAboutAxis(tilt, &mTiltAxis, mTiltAngle * kBoatDegToRad);
  } else {
    MTXMakeIdentity(tilt);  // no axis: nothing to rock about
  }
  makeRotMtxDeg(rotation, mRotation.x, mRotation.y, mRotation.z);
  // The tilt stands left of the rotation, so its axis is in world directions. In the other order
  // the axis would turn with the ship's heading and the wrong side would dip. The scale is kept
  // apart in mScale.
  MTXMultiplyMatrix(translation, tilt, tilted);
  MTXMultiplyMatrix(tilted, rotation, model->mBaseMatrix);
  model->mScale = mScale;
}

// Moving the collision is spared while nobody is near. The player is measured by straight
// distance, height included, but Tarbo by x and z separately, so his range is a square of any
// height.
bool FruitsBoat::collisionFollows() const {
  if (mHitCount > 0) return true;
  if (const Vec* hero = currentPlayerPosition()) {
    if (VECDistanceBetween(hero, &mPosition) < kFollowDistance) return true;
  }
  const TTarbo* tarbo = getPlayerTarbo();
  return tarbo != nullptr && tarbo->mState != TTarbo::kStateAbsent &&
         std::fabs(tarbo->mPosition.x - mPosition.x) < kFollowDistance &&
         std::fabs(tarbo->mPosition.z - mPosition.z) < kFollowDistance;
}

void FruitsBoat::updateBinder() {
  TCollisionBody* b = body();
  if (b == nullptr) return;
  if (!collisionFollows()) {
    // Left where it was last put; the map's per-frame lists still need it.
    if (auto* dynamic = dynamic_cast<TDynamicCollisionBody*>(b)) dynamic->enterWhereItStands();
    return;
  }
  const float(*take)[4] = getTakeMtx();
  if (take != nullptr) {
    // The joint matrix carries the pitch and rocking as drawn, so the floor underfoot matches the
    // visible deck. The matrix built from the actor is only for a ship without a model.
    b->setMatrix(take);
    return;
  }
  Mtx m;
  makeActorSRTMtx(*this, m);
  b->setMatrix(m);
}

// Takes the sea height at two points, kPitchProbe ahead and behind along the heading, and leans
// the ship by half the slope between them, at most one degree per call. With a slope angle of 20
// the target is 10, reached from 0 in ten calls.
void FruitsBoat::pitchWithWave() {
  const float s = sinDegTable(mRotation.y);
  const float c = cosDegTable(mRotation.y);
  const float frontX = mPosition.x + kPitchProbe * s;
  const float frontZ = mPosition.z + kPitchProbe * c;
  const float backX = mPosition.x - kPitchProbe * s;
  const float backZ = mPosition.z - kPitchProbe * c;
  // A stage without a sea wave reads a flat sea at 0.
  const float dir[3] = {frontX - backX, seaWaveHeight(frontX, frontZ) - seaWaveHeight(backX, backZ), frontZ - backZ};
  float rot[3];
  calcRotationFromDir(rot, dir);
  const float target = rot[0] * 0.5f;
  // A pitch that is no number starts over at the sea's; one far out of a turn is wrapped at once
  // (the steps below would never get there).
  if (!std::isfinite(mRotation.x)) mRotation.x = target;
  // The pitch is brought within half a turn of the target so that the step takes the short way: at
  // 350 with a target of 10 it becomes -10 and climbs, instead of falling through 340 degrees.
  if (std::fabs(mRotation.x - target) > 540.0f) mRotation.x = target + wrapDegrees360(mRotation.x - target);
  while (mRotation.x < target - 180.0f) mRotation.x += 360.0f;
  while (mRotation.x > target + 180.0f) mRotation.x -= 360.0f;
  float step = target - mRotation.x;
  if (step > kBoatPitchStep) step = kBoatPitchStep;
  if (step < -kBoatPitchStep) step = -kBoatPitchStep;
  mRotation.x += step;
}

// Gives the level axis about which a positive tilt lowers the side where the point lies: a point
// 100 along +x gives (0, 0, -1) and distance 100. When the point is straight above or below, it
// returns false and leaves the axis unset, so callers must check the result.
bool FruitsBoat::tiltAxisToward(const Vec& at, Vec* axis, float* distance) const {
  const float dx = at.x - mPosition.x;
  const float dz = at.z - mPosition.z;
  const float lengthSq = dx * dx + dz * dz;
  const float length = std::sqrt(lengthSq);
  *distance = length;
  if (length == 0.0f) return false;
  float ux = 0.0f, uz = 0.0f;
  // A very short but nonzero offset still returns true, with a zero axis; setModelBaseMtx then
  // draws no tilt.
  if (lengthSq > kBoatTinySq) {
    ux = dx / length;
    uz = dz / length;
  }
  // (0, 1, 0) x u, normalised.
  const float axisSq = uz * uz + ux * ux;
  if (axisSq > kBoatTinySq) {
    const float n = std::sqrt(axisSq);
    *axis = {uz / n, 0.0f, -ux / n};
  } else {
    *axis = {0.0f, 0.0f, 0.0f};
  }
  return true;
}

void FruitsBoat::checkBoarding() {
  const TCollisionTriangle* ground = getPlayerGroundPolygon();
  const bool onThis = ground != nullptr && ground->mOwner == static_cast<const void*>(this) && isPlayerOnGround();
  // The flag remembers the last frame's answer, so the kick below comes on stepping aboard and not
  // on every frame spent standing there.
  if (aboard()) {
    if (!onThis) {
      mLiveFlag &= ~kFlagAboard;
      trace("ashore");
    }
  } else if (onThis) {
    const Vec* hero = currentPlayerPosition();
    Vec axis;
    float distance = 0.0f;
    if (hero != nullptr && tiltAxisToward(*hero, &axis, &distance)) {
      mTiltAxis = axis;
      // The kick is added to the rocking already under way and grows with the distance from the
      // middle, so boarding at the edge rocks the ship harder.
      mTiltSpeed += kTiltPerUnit * distance;
      trace("rock");
    }
    // Boarding is what sets a waiting ship off, both at the start and after a stop node.
    mLiveFlag &= ~kFlagStopped;
    mLiveFlag |= kFlagAboard;
    trace("board");
    if ((ground->mKind & 0x7FFF) == kShipAnmGround) {
      playShipAnm();
      // With the flag cleared, the next frame on this ground counts as a new boarding, so the
      // animation is asked for again while the player stays there.
      mLiveFlag &= ~kFlagAboard;
    }
  }
  if (aboard()) {
    const Vec* hero = currentPlayerPosition();
    Vec axis;
    float distance = 0.0f;
    if (hero != nullptr && tiltAxisToward(*hero, &axis, &distance)) {
      // The axis moves a tenth of the way toward the player's side each frame: a difference of 1
      // shrinks to 0.9, then 0.81. The rocking thus swings round smoothly as the player walks
      // about.
      mTiltAxis.x += (axis.x - mTiltAxis.x) * kBoatAxisFollow;
      mTiltAxis.y += (axis.y - mTiltAxis.y) * kBoatAxisFollow;
      mTiltAxis.z += (axis.z - mTiltAxis.z) * kBoatAxisFollow;
    }
  }
}

void FruitsBoat::playShipAnm() {
  const char* anm = FruitsBoatManager::kindRow(shipKind()).shipAnm;
  if (anm == nullptr || mAnmModel == nullptr) return;
  // Repeated requests are ignored until the running animation is about to end; otherwise each
  // frame would start it over.
  if (mAnmModel->checkCurAnm(anm, kAnmBck) && !mAnmModel->willAnmEnd(kAnmBck, nullptr)) return;
  mAnmModel->setBck(anm);
}

// A damped pendulum in degrees: the pull grows with the sine of the tilt and each frame keeps 99
// percent of the speed. From rest at 0, a speed of 0.5 gives a tilt of 0.5 and leaves 0.495.
void FruitsBoat::rock() {
  float v = -kBoatRockPull * sinDegTable(mTiltAngle) + mTiltSpeed;
  mTiltAngle += v;
  if (mTiltAngle < -kTiltLimit) {
    // At the limit the tilt is held and the speed turned round, so the ship bounces back instead
    // of resting there.
    mTiltAngle = -kTiltLimit;
    v = -v;
  } else if (mTiltAngle > kTiltLimit) {
    mTiltAngle = kTiltLimit;
    v = -v;
  }
  mTiltSpeed = kBoatRockDamping * v;
}

void FruitsBoat::control() {
  pitchWithWave();
  // Boarding comes before the rocking step, so that its kick already shows in the same frame.
  checkBoarding();
  rock();
  TGenericEnemy::control();
}

void FruitsBoat::requestShadow() {
  // These flags rule out a shadow in every case; the clipped and frozen ones below give way to
  // LIVE_SHADOW_ALWAYS.
  if ((mLiveFlag & (LIVE_DEAD | LIVE_HIDDEN | LIVE_NO_SHADOW)) != 0) return;
  const bool always = (mLiveFlag & LIVE_SHADOW_ALWAYS) != 0;
  if ((mLiveFlag & (LIVE_CLIPPED | LIVE_FROZEN)) != 0 && !always) return;
  if (gShadowManager == nullptr) return;
  TShadowRequestRecord r{};
  r.x = mPosition.x;
  r.y = mPosition.y;  // the hull's own height, never the ground's
  r.z = mPosition.z;
  r.radiusX = mShadowSize[0];
  r.radiusZ = mShadowSize[1];
  r.angle = mRotation.y;
  r.kind = TShadowRequestRecord::kShip;
  r.inAir = (mLiveFlag & LIVE_AIRBORNE) != 0 ? 1 : 0;
  const auto value = static_cast<std::int32_t>(mActorKind);
  if (always) {
    gShadowManager->requestShadowAlways(r, value);
  } else {
    gShadowManager->requestShadow(r, value);
  }
}

void FruitsBoat::moveAlongRail() {
  const FruitsBoatParams* params = boatParams();
  const float speed = params != nullptr ? params->mSLMoveSpeed.get() : mMoveSpeed;
  const TRailGraph* graph = mTracer->mGraph;
  const TRailSpline* spline = graph != nullptr ? graph->getSpline() : nullptr;
  if (spline != nullptr) {
    const float step = mTracer->calcSplineSpeed(speed);
    mTracer->traceSpline(step);
    Vec p, dir;
    spline->getPointAndDir(mTracer->mSplineParam, &p, &dir);
    // The path gives a position but the ship moves by mFrameMove, so the difference is added
    // there. This also draws a ship that has strayed back onto the spline.
    mFrameMove.x += p.x - mPosition.x;
    mFrameMove.y += p.y - mPosition.y;
    mFrameMove.z += p.z - mPosition.z;
    const float d[3] = {dir.x, dir.y, dir.z};
    float rot[3];
    calcRotationFromDir(rot, d);
    mRotation.y = rot[1];
    // A negative step runs against the spline's direction, so the ship is turned to face its
    // travel: 270 becomes 450 and wraps to 90.
    if (step < 0.0f) {
      mRotation.y += 180.0f;
      while (mRotation.y >= 360.0f) mRotation.y -= 360.0f;
      while (mRotation.y < 0.0f) mRotation.y += 360.0f;
    }
  } else {
    walkToTarget(speed, params != nullptr ? params->mSLRotSpeed.get() : mTurnSpeed, 0.0f);
  }
  startMapObjSoundAt(kSoundSail, mPosition);
}

// ---- nerve ----------------------------------------------------------------------------------------

bool FruitsBoatNerveRailMove::execute(TSpineBase* spine) const {
  FruitsBoat* b = boatOf(spine);
  const TRailGraph* graph = b->mTracer->mGraph;
  if (graph == nullptr || graph->isNullRail()) return false;
  if (!b->isNearCurPathNode()) {
    if (!b->stopped()) b->moveAlongRail();
    return false;
  }
  // The stop flag is read from the node just reached, before goToGraphNodeToward picks another.
  // The ship thus stops with its next goal already chosen and sails on when the flag clears.
  if (b->mTracer->mCurrent >= 0 && (graph->getNodeFlags(b->mTracer->mCurrent) & FruitsBoat::kNodeStop) != 0) {
    if (!b->stopped()) b->trace("stop");
    b->mLiveFlag |= FruitsBoat::kFlagStopped;
  }
  // The heading as a level direction, so that at a fork the choice follows the way the ship is
  // facing.
  b->goToGraphNodeToward({sinDegTable(b->mRotation.y), 0.0f, cosDegTable(b->mRotation.y)});
  if (!b->stopped()) b->moveAlongRail();
  // The nerve queues itself and ends, so each leg of the rail begins with a fresh run of it.
  spine->pushNerveAfter(FruitsBoatNerveRailMove::get());
  return true;
}

bool FruitsBoatNerveAnmMove::execute(TSpineBase* spine) const {
  // kFlagStopped is not looked at here: a ship on an animation keeps to its path whether or not
  // anyone is aboard, and the nerve does not end by itself.
  boatOf(spine)->followPathAnm();
  return false;
}
