/*
 * Runs a fish that patrols a rail graph, chases the player on sight and drags him away when it
 * touches him. Its nerves lead from patrol through notice and chase to return and back to patrol;
 * a touch during notice or chase switches to bite, dive and drag, which also end in return. Each
 * nerve sets a speed and calls steer, which turns the fish and builds its velocity;
 * checkGroundCollision then works out how much of that velocity the separate hit body can move.
 * The held player is shared state: touchRuvio sets it and releasePlayer clears it.
 */
#include "Enemy/TabePuku.h"

#include <cmath>
#include <new>

#include "Enemy/RailGraph.h"
#include "Enemy/NameKuri.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/ActorKinds.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "System/NameRefGen.h"
#include "System/RenderMode.h"
#include "Strategic/ParticleMgr.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zutil/ZTLNameTable.h"
#include "Zscene/ZSGViewObj.h"
#include "port/game_rand.h"

namespace {
namespace tabe_puku_local {

constexpr std::uint32_t kMsgTake = 4;
constexpr std::uint32_t kMsgLetGo = 8;
constexpr std::uint32_t kMsgRemove = 13;
constexpr std::uint32_t kBodyHitFlags = 0x80000000;
constexpr float kBodySize = 10.0f;
constexpr float kShadowRadius = 130.0f;
constexpr float kNodeReach = 100.0f;
constexpr float kChaseLift = 150.0f;
constexpr float kReturnLift = 10000.0f;
constexpr float kDiveFloor = 200.0f;
constexpr float kGroundContact = 0.05f;
// 2^-18: a direction or a quaternion shorter than this has none.
constexpr float kNoLengthSq = 0.000003814697265625f;
constexpr std::uint32_t kGrabSound = 0x2123;
constexpr std::uint32_t kBiteSound = 0x2922;
constexpr std::int32_t kBubbleParticle = 376;
constexpr char kMouthJoint[] = "jnt_mouth_up";

// The cast is unchecked, so these nerves may run only on the spine of a TabePuku.
TabePuku& fishOf(TSpineBase* spine) { return *static_cast<TabePuku*>(spine->getOwner()); }

// The constant true lets a nerve queue its successor and report itself finished in one return
// statement; a nerve that wants to go on returns false.
bool pushNext(TSpineBase* spine, const TNerveBase* next) {
  spine->pushNerveAfter(next);
  return true;
}

// The shortest rotation turning +z onto the unit direction d (a half turn about y for -z).
Quaternion rotationFromZ(const Vec& d) {
  // The axis is the cross product of +z and d, (-d.y, d.x, 0), and w is 1 plus their dot product;
  // normalising then gives the half angle. For d = (1, 0, 0) this is (0, 1, 0, 1), scaled to (0,
  // 0.707, 0, 0.707), a quarter turn about y. Near d.z = -1 both the axis and w vanish, hence the
  // fixed answer below.
  const float w = 1.0f + d.z;
  if (w <= kNoLengthSq) return {0.0f, 1.0f, 0.0f, 0.0f};
  Quaternion q = {-d.y, d.x, 0.0f, w};
  const float inverse = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.w * q.w);
  return {q.x * inverse, q.y * inverse, 0.0f, q.w * inverse};
}

// The orientation's local axes (columns of its rotation).
Vec localY(const Quaternion& q) {
  return {2.0f * (q.x * q.y - q.z * q.w), 1.0f - 2.0f * q.x * q.x - 2.0f * q.z * q.z, 2.0f * (q.y * q.z + q.x * q.w)};
}
Vec localZ(const Quaternion& q) {
  // Holds for unit quaternions only. The quarter turn (0, 0.707, 0, 0.707) gives x = 2 * 0.707 *
  // 0.707 = 1 and z = 1 - 1 = 0, so the fish faces +x.
  return {2.0f * (q.x * q.z + q.y * q.w), 2.0f * (q.y * q.z - q.x * q.w), 1.0f - 2.0f * q.x * q.x - 2.0f * q.y * q.y};
}

bool isFinite(const Quaternion& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

float playerDamageHeight(const HitActor* player) { return player != nullptr ? player->mDamageHeight : 0.0f; }
float playerDamageRadius(const HitActor* player) { return player != nullptr ? player->mDamageRadius : 0.0f; }

}  // namespace tabe_puku_local
}  // namespace

TabePukuParams::TabePukuParams() : TMinorEnemyParams("/enemy/tabepuku.prm", false) {
  load();
  refreshRanges();
}

TabePukuBody::TabePukuBody(TabePuku* owner, const char* name) : HitActor(name), mOwner(owner) {}

bool TabePukuBody::receiveMessage(HitActor* sender, std::uint32_t message) {
  // The body is an actor of its own, so what others send to it has to be passed on to act on the
  // fish.
  return mOwner != nullptr && mOwner->receiveMessage(sender, message);
}

TabePuku::TabePuku(const char* name) : TMinorEnemy(name) { mLiveFlag |= LIVE_GROUND_IGNORE_WATER; }

TabePuku::~TabePuku() { delete mBody; }

TabePukuParams* TabePuku::getTabeParams() const {
  const auto* fishes = dynamic_cast<const TabePukuManager*>(getEnemyManager());
  // The static cast relies on TabePukuManager::load having made mParams. Null comes back for a
  // manager of another class or when the parameters could not be allocated, so callers carry their
  // own default values.
  return fishes != nullptr ? static_cast<TabePukuParams*>(fishes->mParams) : nullptr;
}

void TabePuku::init(TActorManagerBase* manager) {
  TMinorEnemy::init(manager);
  // Every fish comes from the scene and is in play from the start.
  mLiveFlag &= ~LIVE_DEAD;
  mSpine->initNerve(TabePukuNervePatrol::get());
  mActorKind = kKind;
  // Contacts with the player are read from mBody's hit list in executeState, not from the fish's
  // own.
  mHitFlags |= kHitNoCheck;
  if (mBody == nullptr) mBody = new (std::nothrow) TabePukuBody(this);
  if (mBody != nullptr) {
    // These sizes serve only until checkGroundCollision copies the attack and damage sizes from
    // the parameters, which it does on each call.
    mBody->setupHit(kKind, 1, tabe_puku_local::kBodyHitFlags, tabe_puku_local::kBodySize, tabe_puku_local::kBodySize, tabe_puku_local::kBodySize, tabe_puku_local::kBodySize);
    mBody->calcBoundRadius();
    mBody->mHitFlags = (mBody->mHitFlags & ~0x1u) | 0x4u;
    if (TViewObjPtrListT* group = findSceneEnemyGroup()) group->append(mBody);
    mBody->mPosition = mPosition;
  }
  // The angles are read once here. From then on the facing lives in mOrientation, and steer writes
  // only mRotation.y back, from the velocity.
  const float degrees[3] = {mRotation.x, mRotation.y, mRotation.z};
  eulerDegToQuat(&mOrientation, degrees);
  // A record's angles that are no numbers give no facing: it starts facing +z.
  if (!tabe_puku_local::isFinite(mOrientation)) mOrientation = {0.0f, 0.0f, 0.0f, 1.0f};
  mMouthJoint = 0;
  const Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  if (model != nullptr && model->mModel != nullptr && model->mModel->mJointNames != nullptr) {
    const std::int32_t joint = model->mModel->mJointNames->indexOf(tabe_puku_local::kMouthJoint);
    // Joint 0 stays the choice when the name is not found or its index is beyond the model's
    // joints, since setModelBaseMtx uses the number to index the joint matrices.
    if (joint >= 0 && joint < model->mModel->mJointCount) mMouthJoint = static_cast<std::uint16_t>(joint);
  }
  if (mAnmSound == nullptr) createAnmSound();
}

void TabePuku::reset() { mShadowRadius = tabe_puku_local::kShadowRadius; }

void TabePuku::perform(std::uint32_t passFlags, TGfxContext& context) {
  if (mBody != nullptr) mBody->perform(passFlags, context);
  TMinorEnemy::perform(passFlags, context);
}

bool TabePuku::receiveMessage(HitActor* sender, std::uint32_t message) {
  // Messages 0 and 1 are refused here and do not reach the base class, whether sent to the fish or
  // to its body.
  if (message == 0 || message == 1) return false;
  // Taken out of play: a held player is let go first.
  if (message == tabe_puku_local::kMsgRemove) releasePlayer();
  return TMinorEnemy::receiveMessage(sender, message);
}

void TabePuku::kill() {
  releasePlayer();
  TMinorEnemy::kill();
}

void TabePuku::onDefeated() { releasePlayer(); }

void TabePuku::releasePlayer() {
  if (mHeldPlayer == nullptr) return;
  const HitActor* held = mHeldPlayer;
  // Cleared before the message goes out, so a call that comes back in here meanwhile finds nobody
  // held. This also makes repeated calls harmless: kill, onDefeated, the remove message and two
  // nerves all call it without checking first.
  mHeldPlayer = nullptr;
  // A player taken from it since (his side cut the hold, another grabber took him) is no longer
  // its to let go: the let-go would free him from his new holder.
  const TRuvio* player = getPlayerActor();
  if (player == held && player->mHolder != nullptr && player->mHolder != this) return;
  sendPlayerMessage(this, tabe_puku_local::kMsgLetGo);
  traceEnemy5Event(*this, "release");
}

const float (*TabePuku::getRootMtx() const)[4] {
  const Quaternion& q = mOrientation;
  MTXMakeFromQuaternion(mCarryMtx, &q);
  const TabePukuParams* params = getTabeParams();
  const float y = params != nullptr ? params->mCorrectY.get() : -40.0f;
  const float z = params != nullptr ? params->mCorrectZ.get() : 150.0f;
  const Vec ly = tabe_puku_local::localY(q);
  const Vec lz = tabe_puku_local::localZ(q);
  // The matrix sits at an offset along the fish's own axes and turns with it. With the default
  // values, a fish at the origin facing +z gives (0, -40, 150), and one facing +x gives (150, -40,
  // 0). The returned pointer is to a member that the next call overwrites.
  mCarryMtx[0][3] = mPosition.x + ly.x * y + lz.x * z;
  mCarryMtx[1][3] = mPosition.y + ly.y * y + lz.y * z;
  mCarryMtx[2][3] = mPosition.z + ly.z * y + lz.z * z;
  return mCarryMtx;
}

void TabePuku::setModelBaseMtx() {
  // While another actor holds the fish, the base class builds the matrix, and the bubbles below
  // are left out.
  if (mHolder != nullptr) {
    TGenericEnemy::setModelBaseMtx();
    return;
  }
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = mAnmModel->mModel;
  MTXMakeFromQuaternion(model->mBaseMatrix, &mOrientation);
  model->mBaseMatrix[0][3] = mPosition.x;
  model->mBaseMatrix[1][3] = mPosition.y;
  model->mBaseMatrix[2][3] = mPosition.z;
  model->mScale = mScale;
  if (gParticleManager == nullptr || model->mJointMatrices == nullptr || model->mModel == nullptr ||
      mMouthJoint >= model->mModel->mJointCount) {
    return;
  }
  ZPAParticleEmitter* bubbles = gParticleManager->emitAndBindToMtx(tabe_puku_local::kBubbleParticle, model->mJointMatrices[mMouthJoint], 1, this);
  if (bubbles == nullptr) return;
  bubbles->mGlobalScale = {1.0f, 1.0f, 1.0f};
  bubbles->mGlobalParticleScale[0] = bubbles->mGlobalParticleScale[1] = 1.0f;
  // Deeper, more bubbles.
  const std::int32_t b = 20 * static_cast<std::int32_t>(std::fmax(0.0f, mPosition.y / -100.0f));
  bubbles->mRate = b < 197 ? static_cast<float>(b + 2) : 200.0f;
  if (isChasing()) bubbles->mRateRandom = 0.1f;
}

void TabePuku::executeState() {
  TLiveActor::executeState();
  if (mBody != nullptr) {
    for (std::uint16_t i = 0; i < mBody->mHitCount; ++i) {
      const HitActor* other = mBody->mHitList[i];
      // The player may be listed more than once: after a successful grab the bite nerve is set,
      // and touchRuvio turns further contacts away.
      if (other != nullptr && other->mActorKind == kActorKindPlayer) touchRuvio();
    }
  }
  if (isGrabbing()) startMapObjSoundAt(tabe_puku_local::kGrabSound, mPosition);
}

// Tests the move with the hit body instead of the fish and leaves the result in mFrameMove.
// Without a body it returns at once and none of the fish's collision fields are refreshed.
void TabePuku::checkGroundCollision() {
  if (mBody == nullptr) return;
  TabePukuBody& b = *mBody;
  if (const TMinorEnemyParams* params = getMinorParams()) {
    b.mAttackRadius = static_cast<float>(params->mSLAttackRadius.get());
    b.mAttackHeight = static_cast<float>(params->mSLAttackHeight.get());
    b.mDamageRadius = static_cast<float>(params->mSLDamageRadius.get());
    b.mDamageHeight = static_cast<float>(params->mSLDamageHeight.get());
  }
  b.calcBoundRadius();
  const float heldHeight = tabe_puku_local::playerDamageHeight(mHeldPlayer);
  // A held player adds his height and radius to the probe, so the ground and wall tests make room
  // for him as well.
  b.mProbeHeight = b.mAttackHeight + heldHeight;
  b.mRadius = b.mAttackRadius + tabe_puku_local::playerDamageRadius(mHeldPlayer);
  const Vec ly = tabe_puku_local::localY(mOrientation);
  const float half = b.mAttackHeight / 2.0f;
  // Half the attack height along the fish's own up axis, then straight down by two thirds of it
  // plus the held player's height. For an upright fish with attack height 90 that is 45 - 60 = -15
  // from its position, and with a held height of 60 it is -75.
  const Vec centre = {mPosition.x + ly.x * half, mPosition.y + ly.y * half - (2.0f / 3.0f * b.mAttackHeight + heldHeight),
                      mPosition.z + ly.z * half};
  b.mStep = vec3Sub(centre, b.mPosition);
  // The body moves by its step and the fish's velocity; what it may do of the velocity is the
  // fish's move.
  Vec n = vec3Add(centre, mVelocity);
  const TMap* map = TMap::current();
  const TCollisionTriangle* ground = getNoGroundTriangle();
  float g = TMapCollisionGrid::kNoGroundHeight;
  // The search starts above the body by the probe height. Without a map the ground stays at
  // kNoGroundHeight with the no-ground triangle.
  if (map != nullptr) g = map->checkGroundIgnoreWater(n.x, n.y + b.mProbeHeight, n.z, &ground);
  b.mGroundY = g + 1.0f;
  b.mGroundTriangle = ground;
  // The body rests 1 above the surface. Over ground at 0, mGroundY is 1: a body at 1.04 is within
  // the tolerance and is set to 1, one at 1.06 counts as airborne.
  if (n.y <= b.mGroundY + tabe_puku_local::kGroundContact) {
    n.y = b.mGroundY;
    b.mAboveGround = 0;
  } else {
    b.mAboveGround = 1;
  }
  b.mWallHit = 0;
  if (map != nullptr) {
    const TCollisionTriangle* wall = nullptr;
    TWallCheck check;
    check.mX = n.x;
    check.mY = n.y + b.mProbeHeight * 0.5f;
    check.mZ = n.z;
    check.mRadius = b.mRadius;
    check.mMaxResults = 1;
    check.mResults = &wall;
    if (map->checkWalls(check) && check.mResultCount >= 1) {
      b.mWallHit = 1;
      // Only x and z are taken from the check, so a wall pushes the body sideways and the height
      // settled against the ground stands.
      n.x = check.mX;
      n.z = check.mZ;
    }
  }
  // Measured from centre, not from the body's old position, so the body's own catching up does not
  // move the fish. If the velocity is 10 downwards and the ground stops the body after 4, the fish
  // moves 4 down. mVelocity itself is left unchanged.
  const Vec moved = vec3Sub(n, centre);
  b.mPosition = n;
  mFrameMove = moved;
  mWallHit = b.mWallHit;
  if (b.mAboveGround != 0) {
    mLiveFlag |= LIVE_AIRBORNE;
  } else {
    mLiveFlag &= ~LIVE_AIRBORNE;
  }
  mGroundPoly = b.mGroundTriangle;
  mGroundHeight = b.mGroundY;
}

const char* const* TabePuku::getAnmSoundTable() const {
  static const char* const kTable[] = {"/scene/tabepuku/bas/pukupuku_chase.bas", "/scene/tabepuku/bas/pukupuku_search.bas",
                                       "/scene/tabepuku/bas/pukupuku_swim.bas"};
  return kTable;
}

bool TabePuku::isGrabbing() const {
  const TNerveBase* n = mSpine->getLatestNerve();
  return n == TabePukuNerveBite::get() || n == TabePukuNerveDive::get() || n == TabePukuNerveDrag::get();
}

bool TabePuku::isChasing() const { return mSpine->getLatestNerve() == TabePukuNerveChase::get(); }

bool TabePuku::isCarriedLoad(const TNerveBase*) const { return !(isChasing() || isGrabbing()); }

bool TabePuku::findRuvio(float factor) { return canSeeRuvio(factor); }

void TabePuku::touchRuvio() {
  const TNerveBase* n = mSpine->getLatestNerve();
  // A patrolling or returning fish does not grab, and one that already grabs does not start again.
  if (isGrabbing() || n == TabePukuNervePatrol::get() || n == TabePukuNerveReturn::get()) return;
  // The player is recorded as held only after he accepts the message. The stack is then cleared so
  // that no nerve queued earlier takes over from the bite.
  if (!sendPlayerMessage(this, tabe_puku_local::kMsgTake)) return;
  mHeldPlayer = getPlayerActor();
  mSpine->clearStack();
  mSpine->setNerve(TabePukuNerveBite::get());
  traceEnemy5Event(*this, "grab");
}

void TabePuku::steer(const Vec& d) {
  const TabePukuParams* params = getTabeParams();
  // Too short a direction, such as the zero vector of the notice nerve, leaves the facing alone;
  // friction and thrust below still apply.
  if (vec3Dot(d, d) > tabe_puku_local::kNoLengthSq) {
    const Quaternion wanted = tabe_puku_local::rotationFromZ(vec3NormalisedOrZero(d));
    const Quaternion before = mOrientation;
    quatSlerp(&mOrientation, wanted, params != nullptr ? params->mTurnSlerpRate.get() : 0.05f);
    // A turn rate that is no number (or endless) gives no blend: the facing stays.
    if (!tabe_puku_local::isFinite(mOrientation)) mOrientation = before;
    Quaternion& q = mOrientation;
    const float lengthSq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (lengthSq <= tabe_puku_local::kNoLengthSq) {
      q = {0.0f, 0.0f, 0.0f, 0.0f};
    } else {
      // The axes read from the quaternion are right only at unit length, so the blend is
      // normalised again before use.
      const float inverse = 1.0f / std::sqrt(lengthSq);
      q = {q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse};
    }
  }
  const float friction = params != nullptr ? params->mWaterFric.get() : 0.95f;
  const Vec ahead = tabe_puku_local::localZ(mOrientation);
  // Thrust along the facing against friction gives a steady speed of mMoveSpeed / (1 - friction).
  // With the default values that is 0.15 / 0.05 = 3 per call on patrol, 0.22 / 0.05 = 4.4 in a
  // chase and 0.4 / 0.05 = 8 in a dive. Old velocity fades gradually, so the fish swings wide in a
  // turn.
  mVelocity.x = mVelocity.x * friction + mMoveSpeed * ahead.x;
  mVelocity.y = mVelocity.y * friction + mMoveSpeed * ahead.y;
  mVelocity.z = mVelocity.z * friction + mMoveSpeed * ahead.z;
  mRotation.y = headingDeg(mVelocity.x, mVelocity.z, false);
}

bool TabePuku::givesUp() const {
  const TMinorEnemyParams* params = getMinorParams();
  const TabePukuParams* tabe = getTabeParams();
  const Vec* player = currentPlayerPosition();
  // With no parameters or no player there is nothing to measure against, and the chase ends.
  if (params == nullptr || player == nullptr) return true;
  if (std::fabs(player->y - mPosition.y) > params->mSLGiveUpHeight.get()) return true;
  const Vec toTarget = vec3Sub(getWalkTargetPos(), mPosition);
  if (std::sqrt(vec3Dot(toTarget, toTarget)) > params->mSLGiveUpLength.get()) return true;
  if (mTracer->mGraph != nullptr && !mTracer->mGraph->isNullRail()) {
    // The territory is measured from the nearest point of the rail, not from where the chase
    // began, so the fish may follow a player along its route but not far off it. Starting from its
    // own position makes the distance 0 if no point is written.
    Vec nearest = mPosition;
    mTracer->mGraph->getNearestPointOnRail(mPosition, &nearest);
    const Vec away = vec3Sub(nearest, mPosition);
    const float range = tabe != nullptr ? tabe->mTerritoryRange.get() : 1000.0f;
    if (std::sqrt(vec3Dot(away, away)) >= range) return true;
  }
  return false;
}

// ---- nerves -------------------------------------------------------------------------------------

bool TabePukuNervePatrol::execute(TSpineBase* spine) const {
  TabePuku& f = tabe_puku_local::fishOf(spine);
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(f, "patrol");
    f.mTracer->mPrevious = -1;
    f.goToNextGraphNode();
    f.changeBck(TabePuku::kAnmSwim);
    const TabePukuParams* params = f.getTabeParams();
    f.mMoveSpeed = params != nullptr ? params->mMarchSpeed.get() : 0.15f;
  }
  // Done before steering, so the fish turns towards the new node in the same call.
  if (f.isNearCurPathNode()) f.goToRandomNextGraphNode();
  f.steer(vec3Sub(f.getWalkTargetPos(), f.mPosition));
  if (!f.findRuvio(1.0f)) return false;
  traceEnemy5Event(f, "notice");
  return tabe_puku_local::pushNext(spine, TabePukuNerveNotice::get());
}

bool TabePukuNerveNotice::execute(TSpineBase* spine) const {
  TabePuku& f = tabe_puku_local::fishOf(spine);
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(f, "search");
    f.changeBck(TabePuku::kAnmSearch);
    f.mMoveSpeed = 0.0f;
  }
  // With no direction and no speed the fish coasts in its present facing. At the default friction
  // of 0.95 about half its speed is left after 14 calls, since 0.95 to the 14th is 0.49.
  f.steer({0.0f, 0.0f, 0.0f});
  if (!f.isAnmEnd(kAnmBck)) return false;
  return tabe_puku_local::pushNext(spine, TabePukuNerveChase::get());
}

bool TabePukuNerveChase::execute(TSpineBase* spine) const {
  TabePuku& f = tabe_puku_local::fishOf(spine);
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(f, "chase");
    f.changeBck(TabePuku::kAnmChase);
    f.mWalkTargetActor = getPlayerActor();
    // Without a player the old point stays, but givesUp is then true and the chase ends in this
    // same call.
    if (const Vec* player = currentPlayerPosition()) f.mWalkTargetPoint = *player;
    const TabePukuParams* params = f.getTabeParams();
    f.mMoveSpeed = params != nullptr ? params->mAttackSpeed.get() : 0.22f;
  }
  const Vec target = f.getWalkTargetPos();
  f.steer(vec3Sub({target.x, target.y + tabe_puku_local::kChaseLift, target.z}, f.mPosition));
  if (!f.givesUp() && f.mWallHit == 0) return false;
  traceEnemy5Event(f, f.mWallHit != 0 ? "give-up-wall" : "give-up");
  return tabe_puku_local::pushNext(spine, TabePukuNerveReturn::get());
}

bool TabePukuNerveReturn::execute(TSpineBase* spine) const {
  TabePuku& f = tabe_puku_local::fishOf(spine);
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(f, "return");
    // Whatever brought it here, nobody is held on the way back.
    f.releasePlayer();
    f.mTracer->mPrevious = -1;
    f.mTracer->mCurrent = -1;
    f.goToNextGraphNode();
    const TabePukuParams* params = f.getTabeParams();
    f.mMoveSpeed = params != nullptr ? params->mMarchSpeed.get() : 0.15f;
  }
  Vec target = f.getWalkTargetPos();
  // On the ground or against a wall the aim goes 10000 higher, which is almost straight up: for a
  // node 1000 away on the level the slope is 10 to 1. The fish thus rises until it is clear and
  // then heads for the node again.
  if ((f.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0 || f.mWallHit != 0) target.y += tabe_puku_local::kReturnLift;
  f.steer(vec3Sub(target, f.mPosition));
  // Read again because target may have been raised; arrival has to be measured to the node itself.
  const Vec node = f.getWalkTargetPos();
  const Vec d = vec3Sub(node, f.mPosition);
  // Written as a negated comparison so that a distance that is no number counts as not arrived.
  if (!(vec3Dot(d, d) < tabe_puku_local::kNodeReach * tabe_puku_local::kNodeReach)) return false;
  return tabe_puku_local::pushNext(spine, TabePukuNervePatrol::get());
}

// Has no step test because it finishes on its first call: it starts the animation and the sound
// and hands over to the dive.
bool TabePukuNerveBite::execute(TSpineBase* spine) const {
  TabePuku& f = tabe_puku_local::fishOf(spine);
  traceEnemy5Nerve(f, "bite");
  f.changeBck(TabePuku::kAnmSwim);
  startMapObjSoundAt(tabe_puku_local::kBiteSound, f.mPosition);
  return tabe_puku_local::pushNext(spine, TabePukuNerveDive::get());
}

bool TabePukuNerveDive::execute(TSpineBase* spine) const {
  TabePuku& f = tabe_puku_local::fishOf(spine);
  const TabePukuParams* params = f.getTabeParams();
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(f, "dive");
    f.mDiveStartY = f.mPosition.y;
    f.changeBck(TabePuku::kAnmSwim);
    if (f.mAnmModel != nullptr) f.mAnmModel->setAnmRate(2.0f * getSixtiethsPerFrame(), kAnmBck);
    f.mMoveSpeed = params != nullptr ? params->mDiveSpeed.get() : 0.4f;
  }
  // Steer normalises the direction, so only its sign counts: down while the ground lies below. The
  // turn is blended, so the fish tips over gradually instead of dropping at once.
  f.steer({0.0f, f.mGroundHeight - f.mPosition.y, 0.0f});
  const float apart = params != nullptr ? params->mApartHeight.get() : 500.0f;
  const bool deep = f.mPosition.y - f.mDiveStartY < -apart;
  const bool nearBed = f.mPosition.y - f.mGroundHeight < tabe_puku_local::kDiveFloor;
  // The dive ends at whichever comes first: depth, a bed nearer than 200, or touching the ground.
  // With the default of 500, a dive begun at height 1000 ends below 500 if the bed has not ended
  // it sooner.
  if (!deep && !nearBed && (f.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0) return false;
  return tabe_puku_local::pushNext(spine, TabePukuNerveDrag::get());
}

bool TabePukuNerveDrag::execute(TSpineBase* spine) const {
  TabePuku& f = tabe_puku_local::fishOf(spine);
  const TabePukuParams* params = f.getTabeParams();
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(f, "drag");
    const float theta = 3.14159265f * static_cast<float>(port::game_rand()) / 32768.0f;
    // Doubling theta makes the draw cover a full circle on the level: a draw of 8192 gives theta =
    // pi/4, so the angle is pi/2 and the direction (1, 0, 0).
    f.mDragDir = {std::sin(2.0f * theta), 0.0f, std::cos(2.0f * theta)};
    f.mWalkTargetActor = nullptr;
    // The walk target serves here as a note of where the drag began; the length below is the
    // straight distance from it, not the path swum.
    f.mWalkTargetPoint = f.mPosition;
    f.mMoveSpeed = params != nullptr ? params->mDiveSpeed.get() : 0.4f;
  }
  f.steer(f.mDragDir);
  const Vec from = vec3Sub(f.mPosition, f.mWalkTargetPoint);
  const float length = params != nullptr ? params->mDragLength.get() : 2500.0f;
  const bool far = std::sqrt(vec3Dot(from, from)) > length;
  if (f.mWallHit == 0 && (f.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0 && !far) return false;
  // The player is let go before the return is queued; the return nerve's own release then finds
  // nobody held.
  f.releasePlayer();
  return tabe_puku_local::pushNext(spine, TabePukuNerveReturn::get());
}

// ---- manager ------------------------------------------------------------------------------------

TabePukuManager::TabePukuManager(const char* name) : TMinorEnemyManager(name) {}

TabePukuManager::~TabePukuManager() { delete mParams; }

void TabePukuManager::load(ZSPInputStream& stream) {
  delete mParams;
  // Made before the base class loads, and always as TabePukuParams, which the cast in
  // getTabeParams depends on. Deleting the old set first lets load run more than once.
  mParams = new (std::nothrow) TabePukuParams();
  TMinorEnemyManager::load(stream);
}

void TabePukuManager::makeModelDataList() {
  // The row with a null name ends the table.
  static const ModelRow kModels[] = {{"tabepuku.bmd", 0x10210000, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TNameRef* makeTabePukuManager(const char* defaultName) { return new (std::nothrow) TabePukuManager(defaultName); }
TNameRef* makeTabePuku(const char* defaultName) {
  return makeWhole<TabePuku>(defaultName);
}
