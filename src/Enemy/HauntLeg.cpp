/*
 * Drives a leg that wanders the rail graph, climbs walls and hunts the objects it bumps into. The
 * push test canBePushed hands the other actor to huntTarget, which stores it in mTarget and
 * switches the spine to the grab nerve; that nerve hops twice and tries to take the target at the
 * second take-off. What it takes is kept in mHeldObj and mCarrying until letGo or the defeat
 * releases it. Drawing goes through setModelBaseMtx, which names the leg in gDrawnLeg for the
 * shared knee callback and moves the hit object to the foot. The manager places, resets and then
 * colours its legs.
 */
#include "Enemy/HauntLeg.h"

#include <cmath>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/RailGraph.h"
#include "Enemy/WalkerHook.h"
#include "Map/MapCollision.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGViewObj.h"
#include "port/console/os/os.h"

namespace {

constexpr char kLegParamsPath[] = "/enemy/hauntLeg.prm";
constexpr char kLegTrace[] = "enemy8";
constexpr char kLegModel[] = "hauntleg.bmd";
constexpr char kLegRail[] = "main";
// Take and let-go are sent to the target, and a true answer to take means that it agreed. Water
// reaches the foot's hit object, remove the leg itself.
constexpr std::uint32_t kLegMsgTake = 4;
constexpr std::uint32_t kLegMsgLetGo = 6;
constexpr std::uint32_t kLegMsgWater = 15;
constexpr std::uint32_t kLegMsgRemove = 13;
constexpr std::uint32_t kLegHuntHitFlags = 0x80000000u;
constexpr float kLegHuntSize = 30.0f;
constexpr float kLegRaise = 5.0f;

struct HauntLegColours {
  GXColorS10 a;
  GXColorS10 b;
};
constexpr HauntLegColours kLegColours[HauntLeg::kColourPairs] = {
    {{0, 0, 120, 255}, {0, 0, 250, 255}},       {{120, 0, 0, 255}, {250, 0, 0, 255}},
    {{0, 120, 0, 255}, {0, 250, 0, 255}},       {{120, 120, 0, 255}, {250, 250, 0, 255}},
    {{120, 0, 120, 255}, {250, 0, 250, 255}},   {{100, 200, 0, 255}, {150, 250, 0, 255}},
    {{0, 100, 200, 255}, {0, 150, 250, 255}},   {{200, 100, 150, 255}, {250, 150, 200, 255}},
};

// The leg whose model is being calculated (the knee callback belongs to the shared model data).
const HauntLeg* gDrawnLeg = nullptr;

// The cast is unchecked, so the grab nerve may run only on the spine of a HauntLeg.
HauntLeg* legOf(TSpineBase* spine) { return static_cast<HauntLeg*>(spine->getOwner()); }

// Knee (joint 1): bent while the leg hops at its target.
void hauntLegKneeCallback(Z3DNode* node, std::int32_t pass) {
  const HauntLeg* leg = gDrawnLeg;
  if (pass != 0 || leg == nullptr || node == nullptr || !leg->isGrabbing()) return;
  Mtx bend;
  makeRotMtxDeg(bend, 0.0f, 0.0f, leg->mKneeBend);
  const std::uint16_t joint = static_cast<Z3DJoint*>(node)->mIndex;
  Z3DModelInstance* model = leg->mAnmModel != nullptr ? leg->mAnmModel->mModel : nullptr;
  // The joint's stored matrix is bent only where the index lies inside the model's matrix array.
  if (model != nullptr && model->mJointMatrices != nullptr && model->mModel != nullptr && joint < model->mModel->mJointCount)
    MTXMultiplyMatrix(model->mJointMatrices[joint], bend, model->mJointMatrices[joint]);
  // The running matrix gets the same bend, so that joints calculated on from it follow the knee.
  MTXMultiplyMatrix(gZ3DCalcState.mMatrix, bend, gZ3DCalcState.mMatrix);
}

// The base matrix of the axes (columns) at the point.
void hauntLegFrame(Mtx out, const Vec& x, const Vec& y, const Vec& z, const Vec& at) {
  out[0][0] = x.x, out[0][1] = y.x, out[0][2] = z.x, out[0][3] = at.x;
  out[1][0] = x.y, out[1][1] = y.y, out[1][2] = z.y, out[1][3] = at.y;
  out[2][0] = x.z, out[2][1] = y.z, out[2][2] = z.z, out[2][3] = at.z;
}

}  // namespace

// ---- the foot's hit object ----------------------------------------------------------------------

HauntLegHuntObject::HauntLegHuntObject(HauntLeg* owner, const char* name) : HitActor(name), mOwner(owner) {}

bool HauntLegHuntObject::receiveMessage(HitActor*, std::uint32_t message) {
  // The leg's destructor clears mOwner on a foot that stays in the scene group; such a foot
  // refuses all messages.
  if (mOwner == nullptr) return false;
  if (message == 0 || message == 1) {
    mOwner->traceEvent("foot-stomped", mPosition);
    mOwner->kill();
    return true;
  }
  return message == kLegMsgWater;
}

// ---- the leg ------------------------------------------------------------------------------------

HauntLeg::HauntLeg(const char* name) : TMarchEnemy(name) {
  mTraceFamily = kLegTrace;
  MTXMakeIdentity(mClippedRoot);
}

// The shared callback must not find a destroyed leg, so gDrawnLeg is cleared if it names this one.
// A foot in the scene group is still listed there: it is cut off from its owner instead of
// deleted. A foot that never joined belongs to the leg alone and is deleted.
HauntLeg::~HauntLeg() {
  if (gDrawnLeg == this) gDrawnLeg = nullptr;
  if (mHuntObject != nullptr && mHuntObject->mInSceneGroup) {
    mHuntObject->mOwner = nullptr;
  } else {
    delete mHuntObject;
  }
  mHuntObject = nullptr;
}

// Gives the foot joint's matrix, which takes a model of at least three joints. While clipped, or
// without that joint, it fills mClippedRoot with a plain translation; the returned pointer then
// refers to a member that the next such call rewrites.
auto HauntLeg::getRootMtx() const -> const float (*)[4] {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return nullptr;
  const Z3DModelInstance* model = mAnmModel->mModel;
  if ((mLiveFlag & LIVE_CLIPPED) != 0 || model->mJointMatrices == nullptr || model->mModel == nullptr ||
      model->mModel->mJointCount <= kFootJoint) {
    MTXMakeTranslation(mClippedRoot, mPosition.x, mPosition.y, mPosition.z);
    return mClippedRoot;
  }
  return model->mJointMatrices[kFootJoint];
}

void HauntLeg::init(TActorManagerBase* manager) {
  TMarchEnemy::init(manager);
  mActorKind = kActorKind;
  mBehaviourFlags = 0x3A;
  mHitFlags |= 0x60000000u;
  if (TWalkerGroundHook* hook = getWalkerHook()) hook->setMode(TWalkerGroundHook::kModeClimb);
  mModelMtxMode = 2;
  if (mAnmModel != nullptr) mAnmModel->setJointCallback(kKneeJoint, &hauntLegKneeCallback);
  if (mHuntObject == nullptr) mHuntObject = new (std::nothrow) HauntLegHuntObject(this);
  if (mHuntObject != nullptr) {
    // The flag keeps a second init from listing the foot twice, and later tells the destructor
    // whether the group refers to it.
    if (!mHuntObject->mInSceneGroup) {
      if (TViewObjPtrListT* group = findSceneEnemyGroup()) {
        group->append(mHuntObject);
        mHuntObject->mInSceneGroup = true;
      }
    }
    const float size = kLegHuntSize * mBodyScale;
    mHuntObject->setupHit(kActorKind, 2, kLegHuntHitFlags, size, size, size, size);
    mHuntObject->mPosition = mPosition;
    // A spare leg waits dead: its foot stays out of the hit check until the leg is in play.
    if ((mLiveFlag & LIVE_DEAD) != 0) mHuntObject->mHitFlags |= kHitNoCheck;
  }
}

void HauntLeg::reset() {
  // Nothing stays held by a leg that starts over.
  letGo();
  // Cleared only after letGo, which needs mCarrying and mHeldObj to find what to release.
  mTarget = nullptr;
  mCarrying = 0;
  mFirstHop = 1;
  mKneeBend = 0.0f;
  TMarchEnemy::reset();
  if (mHuntObject != nullptr) {
    mHuntObject->mHitFlags &= ~kHitNoCheck;
    // The foot is placed only as the model is drawn: until then it is where the leg is.
    mHuntObject->mPosition = mPosition;
  }
}

void HauntLeg::control() {
  // The base's frame comes first, so that a clipped leg's foot copies the position this frame ends
  // with.
  TMarchEnemy::control();
  // Not drawn, the model places no foot: it goes with the leg.
  if (mHuntObject != nullptr && (mLiveFlag & LIVE_CLIPPED) != 0) mHuntObject->mPosition = mPosition;
}

void HauntLeg::createModel() {
  // Keeper and model are each made once, so a repeated call changes nothing. Without a manager
  // there is neither, which is why the other methods test mAnmModel for null.
  if (mModelKeeper == nullptr && mManager != nullptr) mModelKeeper = new (std::nothrow) TAnmModelKeeper(mManager, 1);
  if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->create(kLegModel, 3);
}

const char* const* HauntLeg::getAnmSoundTable() const {
  static const char* const kTable[] = {nullptr, nullptr, nullptr};
  return kTable;
}

void HauntLeg::startWalk() { changeBck(kAnmWalk); }
void HauntLeg::startWander() { changeBck(kAnmWander); }
void HauntLeg::setWaitAnm() { changeBck(kAnmWait); }
void HauntLeg::startChase() { changeBck(kAnmWander); }

void HauntLeg::startDefeat() {
  if (mTarget != nullptr) {
    mTarget->receiveMessage(this, kLegMsgLetGo);
    mHeldObj = nullptr;
    forgetHolder();
    traceEvent("let-go", mTarget->mPosition);
  }
  // The foot stays out of the hit check until reset clears the flag, so a leg already defeated
  // takes no further stomps through it.
  if (mHuntObject != nullptr) mHuntObject->mHitFlags |= kHitNoCheck;
}

void HauntLeg::touchRuvio() {
  updateDistToRuvio();
  // Compared as squares: at distance 90 the 8100 is below 10000 and he is hurt, at exactly 100 he
  // is not.
  if (mDistToRuvio * mDistToRuvio < kTouchDistSq) {
    traceEvent("hurt", mPosition);
    attackRuvio();
  }
}

void HauntLeg::letGo() {
  if (mCarrying != 0 && mHeldObj != nullptr) {
    TLiveActor* held = mHeldObj;
    // Cleared before the message goes out, so a handler that comes back to this leg finds nothing
    // held.
    mHeldObj = nullptr;
    held->receiveMessage(this, kLegMsgLetGo);
    traceEvent("let-go", held->mPosition);
  }
  mCarrying = 0;
}

bool HauntLeg::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message == kLegMsgRemove) letGo();
  return TMarchEnemy::receiveMessage(sender, message);
}

bool HauntLeg::isGrabbing() const { return mSpine != nullptr && mSpine->getCurrentNerve() == HauntLegNerveGrab::get(); }

// Asking is not a plain query: it can change the leg's target and nerve in spite of the const. The
// answer is false whether or not a hunt began.
bool HauntLeg::canBePushed(const TLiveActor* other) const {
  // The base asks this of every partner it meets: the hunt starts here.
  const_cast<HauntLeg*>(this)->huntTarget(const_cast<TLiveActor*>(other));
  return false;
}

bool HauntLeg::huntTarget(TLiveActor* other) {
  if (other == nullptr || isGrabbing() || mCarrying != 0 || (mLiveFlag & LIVE_CLIPPED) != 0) return false;
  // The upper half of the kind is tested against 0x4000 and 0x2000. A kind of 0x40000012 gives
  // 0x4000 and passes; another leg, 0x10000025, gives 0x1000 and is ignored.
  const std::uint32_t category = other->mActorKind >> 16;
  if ((category & (kHuntCategories[0] | kHuntCategories[1])) == 0) return false;
  // The last target is left alone while something holds it, but one that was missed and is free
  // can be hunted again.
  if (other == mTarget && other->mHolder != nullptr) return false;
  mTarget = other;
  mSpine->setNerve(HauntLegNerveGrab::get());
  traceEvent("hunt", other->mPosition);
  return true;
}

void HauntLeg::applyColours(std::int32_t index) {
  // The index wraps at eight: leg 9 wears pair 1, the red one. The pair is copied into the leg, so
  // the pointers given to the materials below refer to memory that lives as long as the leg.
  const HauntLegColours& pair = kLegColours[static_cast<std::uint32_t>(index) % kColourPairs];
  mColourA = pair.a;
  mColourB = pair.b;
  Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  if (model == nullptr || model->mModel == nullptr) return;
  for (std::uint16_t m = 0; m < model->mModel->mMaterialCount; ++m) setMatTevColor2CB(model, m, 1, &mColourA, 2, &mColourB);
}

void HauntLeg::setModelBaseMtx() {
  // Set before the early returns, so the knee callback sees this leg even when calcHeldMatrix
  // supplies the matrix.
  gDrawnLeg = this;
  if (calcHeldMatrix()) return;
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = mAnmModel->mModel;
  model->mScale = {mBodyScale, mBodyScale, mBodyScale};
  const TWalkerGroundHook* hook = getWalkerHook();
  const TWallClimbHook* climb = hook != nullptr ? hook->mClimbHook : nullptr;
  if (climb != nullptr && climb->mGrip > 0.0f && climb->mWall != nullptr) {
    // On a wall its normal serves as the leg's up axis. For a normal of (0, 0, 1), x becomes (-1,
    // 0, 0) and z (0, 1, 0), so the leg faces up the wall.
    const Vec n = {climb->mWall->mNormal.x, climb->mWall->mNormal.y, climb->mWall->mNormal.z};
    const Vec x = vec3NormalisedOrZero(vec3Cross(n, {0.0f, 1.0f, 0.0f}));
    const Vec z = vec3NormalisedOrZero(vec3Cross(x, n));
    hauntLegFrame(model->mBaseMatrix, x, n, z, mPosition);
    Mtx lean;
    // Full grip, 1, adds no lean and the leg stands straight out from the wall; a grip of 0.25
    // turns it 67.5 degrees back towards upright.
    makeRotMtxDeg(lean, (1.0f - climb->mGrip) * 90.0f, 0.0f, 0.0f);
    MTXMultiplyMatrix(model->mBaseMatrix, lean, model->mBaseMatrix);
  } else {
    // Without a ground polygon the leg stands upright. Otherwise the yaw's heading is squared to
    // the slope by the two cross products, so the feet lie flat while the facing is kept.
    const Vec n = mGroundPoly != nullptr ? Vec{mGroundPoly->mNormal.x, mGroundPoly->mNormal.y, mGroundPoly->mNormal.z}
                                         : Vec{0.0f, 1.0f, 0.0f};
    const Vec f = {sinDegTable(mRotation.y), 0.0f, cosDegTable(mRotation.y)};
    const Vec x = vec3NormalisedOrZero(vec3Cross(n, f));
    const Vec z = vec3NormalisedOrZero(vec3Cross(x, n));
    hauntLegFrame(model->mBaseMatrix, x, n, z, mPosition);
  }
  model->mBaseMatrix[0][3] = mPosition.x;
  model->mBaseMatrix[1][3] = mPosition.y;
  model->mBaseMatrix[2][3] = mPosition.z;
  if (mHuntObject == nullptr) return;
  const bool foot = (mLiveFlag & LIVE_CLIPPED) == 0 && model->mJointMatrices != nullptr && model->mModel != nullptr &&
                    model->mModel->mJointCount > kFootJoint;
  // This method only sets the base matrix, so the foot is taken from the joint matrices as last
  // calculated.
  mHuntObject->mPosition = foot ? mtxTranslation(model->mJointMatrices[kFootJoint]) : mPosition;
}

// ---- the manager --------------------------------------------------------------------------------

HauntLegManager::HauntLegManager(const char* name) : TMinorEnemyManager(name) { gDrawnLeg = nullptr; }

HauntLegManager::~HauntLegManager() {
  resetParams();
}

void HauntLegManager::load(ZSPInputStream& stream) {
  TMinorEnemyManager::load(stream);
  resetParams(new (std::nothrow) TMarchEnemyParams(kLegParamsPath));
}

void HauntLegManager::makeModelDataList() {
  // The row with the null name ends the table.
  static const ModelRow kModels[] = {{kLegModel, 0x10220000, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* HauntLegManager::createEnemy() { return makeWhole<HauntLeg>(); }

void HauntLegManager::initEnemyGroup() {
  for (std::uint32_t i = 0; i < mCount; ++i) {
    auto* leg = dynamic_cast<HauntLeg*>(mActors[i]);
    if (leg == nullptr) continue;
    const TRailGraph* rail = gConductor != nullptr ? gConductor->getGraphByName(kLegRail) : nullptr;
    if (rail == nullptr || !rail->hasNodes()) {
      // Nowhere to spread it: the leg starts where it was made.
      ++mNoRailReports;
      OSPrintReport("[enemy] %s: leg %u finds no rail \"%s\" with nodes; it stays at %.1f %.1f %.1f\n",
                    mName != nullptr ? mName : "?", i, kLegRail, leg->mPosition.x, leg->mPosition.y, leg->mPosition.z);
    } else {
      Vec at;
      // Nothing here keeps two legs from drawing the same node.
      rail->getNodePosition(rail->getRandomNode(), &at);
      at.y += kLegRaise;
      leg->mPosition = at;
    }
    leg->mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    // The position has to be final by now, because reset copies it to the foot.
    leg->reset();
    leg->applyColours(static_cast<std::int32_t>(i));
  }
}

// ---- the grab -----------------------------------------------------------------------------------

bool HauntLegNerveGrab::execute(TSpineBase* spine) const {
  HauntLeg* leg = legOf(spine);
  TLiveActor* target = leg->mTarget;
  // The first step only launches hop one and returns, so the landing test below cannot see the leg
  // still on the ground. Without a target the leg aims at its own position.
  if (spine->getStep() == 0) {
    leg->traceNerve("grab");
    const Vec to = target != nullptr ? target->mPosition : leg->mPosition;
    const float toArr[3] = {to.x, to.y, to.z};
    const float from[3] = {leg->mPosition.x, leg->mPosition.y, leg->mPosition.z};
    float v[3];
    calcJumpVelocity(toArr, from, HauntLeg::kHopSpeed, leg->getGravity(), TLiveActor::kMaxFallSpeed, v);
    leg->mVelocity = {v[0], v[1], v[2]};
    // Kept for the second hop, which repeats this velocity and is not aimed afresh at a target
    // that has moved.
    leg->mHopVelocity = leg->mVelocity;
    leg->mPosition.y += HauntLeg::kHopSpeed;
    leg->mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    leg->mFirstHop = 1;
    return false;
  }
  if ((leg->mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0) {
    // The first landing finds mFirstHop at 1, hops again and sets it to 0; the second finds 0,
    // straightens the knee and hands over to wandering, whether or not anything was taken.
    if (leg->mFirstHop == 0) {
      leg->mKneeBend = 0.0f;
      spine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
      return true;
    }
    leg->mVelocity = leg->mHopVelocity;
    leg->mPosition.y += HauntLeg::kHopSpeed;
    leg->mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    leg->mFirstHop = 0;
    // The order matters: the take message is sent only to a target that is nearer than 200 and
    // unheld, and its refusal counts as a miss.
    if (target != nullptr && vec3Distance(leg->mPosition, target->mPosition) < HauntLeg::kTakeDistance &&
        target->mHolder == nullptr && target->receiveMessage(leg, kLegMsgTake)) {
      leg->mHeldObj = target;
      leg->mCarrying = 1;
      leg->traceEvent("take", target->mPosition);
    } else {
      leg->traceEvent("miss", leg->mPosition);
    }
  }
  // The knee gains 2 degrees a frame: 40 frames bend it to 80, and 90 frames reach the first hop's
  // limit of 180. The second hop carries on from there, up to a full turn.
  const float most = leg->mFirstHop != 0 ? 180.0f : 360.0f;
  leg->mKneeBend = std::fmin(std::fmax(leg->mKneeBend + 2.0f, 0.0f), most);
  return false;
}
