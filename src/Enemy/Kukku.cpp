/*
 * Flies a bird from node to node of its path, lets it drop balls while the player is in range, and
 * answers water with a push downwards that spills coins. The fly nerve steers and then turns the
 * heading into velocity; hitByWater swaps in the push, which ends in death on the ground or in a
 * recovery that leads back to flying. The balls belong to the bird, are run from its perform and
 * are used again after they land. The coin count lasts over several hits and decides when the held
 * mushroom comes out, so reset is what starts the spill afresh.
 */
#include "Enemy/Kukku.h"

#include <cmath>
#include <new>

#include "Enemy/RailGraph.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjBase.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Strategic/ActorKinds.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/ParticleMgr.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zscene/ZSGViewObj.h"
#include "Zutil/ZTLNameTable.h"
#include "port/game_rand.h"
#include "port/route.h"

namespace {
namespace kukku_local {

constexpr char kKukkuTrace[] = "enemy8";
constexpr char kKukkuModel[] = "tori.bmd";
constexpr char kKukkuBallModel[] = "torifun.bmd";
constexpr char kKukkuMushroom[] = "mushroom1upR";
constexpr char kKukkuCenterJoint[] = "center";
constexpr char kKukkuGoopTexture[] = "/scene/map/pollution/H_ma_rak.bti";
constexpr char kKukkuGoopDummy[] = "K_name_dummy";
constexpr std::uint32_t kKukkuMsgContact = 14;
// Past this the push has decayed and the bird flies again.
constexpr float kKukkuPushSpent = -0.1f;
constexpr float kKukkuBallDrag = 0.94f;
constexpr float kKukkuBallFall = 0.9f;
constexpr float kKukkuBallProbe = 30.0f;
constexpr float kKukkuBallContact = 1.05f;
// Indexed by the clamped draw in dropCoins, which never picks the first entry.
constexpr std::int32_t kKukkuCoinCounts[4] = {3, 3, 1, 2};

// Unchecked, so these nerves belong only on a Kukku's spine.
Kukku& birdOf(TSpineBase* spine) { return *static_cast<Kukku*>(spine->getOwner()); }

// Without a pollution map the stain is silently left out.
void kukkuStamp(std::uint16_t kind, const Vec& at, float size) {
  if (TPollution* goop = TPollution::current()) goop->stamp(kind, at.x, at.y, at.z, size);
}

void kukkuTrace(const char* event, const char* name, const Vec& at) {
  // Leaves early when the family is off, so the name is not turned into hex for nothing.
  if (!port::trace_family_on(kKukkuTrace)) return;
  char hex[96];
  enemyNameHex(name, hex, sizeof hex);
  port::trace_family(kKukkuTrace, "%s %s at %.3f %.3f %.3f", event, hex, at.x, at.y, at.z);
}

// v turned about the world x axis, then about the vertical, by degrees.
Vec kukkuTurnX(const Vec& v, float degrees) {
  // Positive degrees tip the forward direction down: (0, 0, 1) turned by 90 gives (0, -1, 0).
  const float s = sinDegTable(degrees), c = cosDegTable(degrees);
  return {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
}
Vec kukkuTurnY(const Vec& v, float degrees) {
  // Positive degrees turn +z towards +x: (0, 0, 1) by 90 gives (1, 0, 0), the same sense as the
  // yaw used for headings.
  const float s = sinDegTable(degrees), c = cosDegTable(degrees);
  return {v.x * c + v.z * s, v.y, v.z * c - v.x * s};
}

}  // namespace kukku_local
}  // namespace

KukkuParams::KukkuParams() : TMinorEnemyParams("/enemy/kukku.prm", false) {
  // Runs in the body, when the parameter fields exist to be filled; the ranges are worked out from
  // what was loaded.
  load();
  refreshRanges();
}

// ---- the dropping -------------------------------------------------------------------------------

KukkuBall::KukkuBall(TAnmModel* model, const char* name) : HitActor(name), mModel(model) {}

void KukkuBall::setUp() {
  setupHit(Kukku::kKind, 1, Kukku::kHitFlags, kSize, kSize, 0.0f, 0.0f);
  // A new ball takes no part in hit checks. launch clears the first of these flags and leaves the
  // second one set.
  mHitFlags |= kHitNoCheck | kHitNotTarget;
  if (TViewObjPtrListT* group = findSceneEnemyGroup()) group->append(this);
  // The dropping wears the stage's goop.
  Z3DModelInstance* model = mModel != nullptr ? mModel->mModel : nullptr;
  if (model == nullptr || model->mModel == nullptr) return;
  // When the stage has no such texture the ball keeps its own.
  if (void* image = ZCOFileLoader::getResourceByPath(kukku_local::kKukkuGoopTexture))
    replaceModelTexture(model->mModel, kukku_local::kKukkuGoopDummy, static_cast<const ZTLImageHeader*>(image), true);
}

// Puts a free ball back into play by undoing both halves of deactivate. Position and velocity are
// overwritten, so nothing of the last fall remains.
void KukkuBall::launch(const Vec& at, const Vec& velocity) {
  mHitFlags &= ~kHitNoCheck;
  mState &= ~kInactive;
  mPosition = at;
  mVelocity = velocity;
}

void KukkuBall::deactivate() {
  mHitFlags |= kHitNoCheck;
  mState |= kInactive;
}

// An inactive ball does nothing in any pass, which is what lets the bird keep its balls and launch
// them again.
void KukkuBall::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((mState & kInactive) != 0) return;
  Z3DModelInstance* model = mModel != nullptr ? mModel->mModel : nullptr;
  if ((passFlags & kZSGPassCalc) != 0 && model != nullptr) {
    // The matrix holds a translation alone, so the ball never turns; its scale is handed to the
    // model separately.
    MTXMakeTranslation(model->mBaseMatrix, mPosition.x, mPosition.y, mPosition.z);
    model->mScale = mScale;
    mModel->calc();
  }
  if ((passFlags & kZSGPassControl) != 0) {
    // The loop also stops once a hit has deactivated the ball, so one dropping sends the player
    // one contact message however many entries name him.
    for (std::uint16_t i = 0; i < mHitCount && (mState & kInactive) == 0; ++i) {
      const HitActor* other = mHitList[i];
      if (other == nullptr || other->mActorKind != kActorKindPlayer) continue;
      sendPlayerMessage(this, kukku_local::kKukkuMsgContact);
      deactivate();
      kukku_local::kukkuStamp(kStampKind, mPosition, kStampSize);
      kukku_local::kukkuTrace("dropping-hit", mOwner != nullptr ? mOwner->mName : mName, mPosition);
    }
    move();
  }
  if ((mState & kHidden) == 0 && mModel != nullptr) mModel->perform(passFlags, &context);
}

void KukkuBall::move() {
  mVelocity.x = kukku_local::kKukkuBallDrag * mVelocity.x;
  // The fall is added before the drag, so from rest the speed goes -0.846, then about -1.64, and
  // levels out near -14.1, where drag and fall balance.
  mVelocity.y = kukku_local::kKukkuBallDrag * (mVelocity.y - kukku_local::kKukkuBallFall);
  mVelocity.z = kukku_local::kKukkuBallDrag * mVelocity.z;
  Vec next = vec3Add(mPosition, mVelocity);
  const TMap* map = TMap::current();
  // Without a map there is nothing to land on, and the ball simply moves.
  if (map == nullptr) {
    mPosition = next;
    return;
  }
  const TCollisionTriangle* ground = getNoGroundTriangle();
  // Probes from 30 above the end point, so a fast ball that ends a little below the floor in one
  // step still finds it.
  const float g = map->checkGround(next.x, next.y + kukku_local::kKukkuBallProbe, next.z, &ground);
  // Counts as landed slightly above the floor: with ground at 100 the ball stops at 101.05 or
  // lower.
  if (next.y <= g + kukku_local::kKukkuBallContact) {
    // The stain goes where the ball was before it touched.
    deactivate();
    kukku_local::kukkuStamp(kStampKind, mPosition, kStampSize);
    kukku_local::kukkuTrace("dropping-land", mOwner != nullptr ? mOwner->mName : mName, mPosition);
  }
  // Walls may shift x and z through the pointers, so the position is stored only afterwards.
  map->resolveWall(&next.x, next.y + kukku_local::kKukkuBallProbe, &next.z, kSize);
  mPosition = next;
}

// ---- the bird -----------------------------------------------------------------------------------

Kukku::Kukku(const char* name) : TMinorEnemy(name) { mTraceFamily = kukku_local::kKukkuTrace; }

// The balls are the bird's own and go with it; the pointers are nulled as they are freed.
Kukku::~Kukku() {
  for (KukkuBall*& b : mBalls) {
    delete b;
    b = nullptr;
  }
}

KukkuParams* Kukku::getKukkuParams() const {
  // Looked up on each call and not kept, because the manager frees and replaces its parameters
  // when it loads again. Gives null under a manager of another type, so callers have to check.
  const auto* birds = dynamic_cast<const KukkuManager*>(getEnemyManager());
  return birds != nullptr ? static_cast<KukkuParams*>(birds->mParams) : nullptr;
}

void Kukku::init(TActorManagerBase* manager) {
  // The keeper is made before the base init, so it is already there while that runs; the bird's
  // own model is added afterwards if the base left none.
  if (mModelKeeper == nullptr && manager != nullptr) mModelKeeper = new (std::nothrow) TAnmModelKeeper(manager, 4);
  TMinorEnemy::init(manager);
  if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->create(kukku_local::kKukkuModel, 0);
  // Every bird comes from the scene and is in play from the start, at its own size.
  mLiveFlag &= ~LIVE_DEAD;
  mBodyScale = mBaseBodyScale = mCurBodyScale = 1.0f;
  mSpine->initNerve(KukkuNerveFly::get());
  if (mHeldItem == nullptr) {
    mHeldItem = makeMapObjByName(kukku_local::kKukkuMushroom, {0, 0, 0}, {0, 0, 0}, {1, 1, 1});
    // Carried out of sight until the spill brings it out.
    if (mHeldItem != nullptr) mHeldItem->makeObjDead();
  }
  createBalls();
  const TMinorEnemyParams* params = getMinorParams();
  // These sizes stand when there are no parameters. With them, setHitSizes takes over, and
  // fixSizes has given the parameters the same 30 and 100.
  setupHit(kKind, 1, kHitFlags, 30.0f, 30.0f, 100.0f, 100.0f);
  if (params != nullptr) {
    setHitSizes(1.0f);
    mBodyRadius = params->mSLBodyRadius.get();
    mHitPoints = params->mSLHitPointMax.get();
  }
  mHitFlags &= ~kHitNoCheck;
  if (mAnmSound == nullptr) createAnmSound();
  registerParticleOnce("/scene/tori/zpa/ms_cooc_ase.zpa", kEffectSweat);
  registerParticleOnce("/scene/tori/zpa/ms_cooc_hane.zpa", kEffectFeathers);
  // Stays -1 when the joint is missing or its index lies outside the model, and setModelBaseMtx
  // then emits no particles.
  mCenterJoint = -1;
  const Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  if (model != nullptr && model->mModel != nullptr && model->mModel->mJointNames != nullptr) {
    const std::int32_t joint = model->mModel->mJointNames->indexOf(kukku_local::kKukkuCenterJoint);
    if (joint >= 0 && joint < model->mModel->mJointCount) mCenterJoint = joint;
  }
  // Last, so the airborne flag and shadow size set there are not overwritten by the steps above.
  reset();
}

void Kukku::createBalls() {
  for (std::int32_t i = 0; i < kBallCount; ++i) {
    // Balls that exist are kept, so a repeated call only fills the gaps. A ball may be made
    // without a model; it then falls and hits unseen.
    if (mBalls[i] != nullptr) continue;
    TAnmModel* model = mModelKeeper != nullptr ? mModelKeeper->create(kukku_local::kKukkuBallModel, 3) : nullptr;
    mBalls[i] = new (std::nothrow) KukkuBall(model);
    if (mBalls[i] == nullptr) continue;
    mBalls[i]->mOwner = this;
    mBalls[i]->setUp();
  }
}

void Kukku::reset() {
  mShotTimer = 0;
  mCoinsDropped = 0;
  mGravity = 0.0f;
  // The bird must start as airborne: the water nerve takes a missing flag as having hit the ground
  // and goes on to the death nerve.
  mLiveFlag |= LIVE_AIRBORNE;
  mShadowRadius = kShadow;
}

void Kukku::perform(std::uint32_t passFlags, TGfxContext& context) {
  TMinorEnemy::perform(passFlags, context);
  // Runs the balls whatever state the bird is in, so a dropping already in the air goes on falling
  // while its bird is pushed or dying.
  for (KukkuBall* b : mBalls)
    if (b != nullptr) b->perform(passFlags, context);
}

bool Kukku::receiveMessage(HitActor* sender, std::uint32_t message) {
  if ((mLiveFlag & LIVE_DEAD) != 0) return false;
  if (message == 0 || message == 1) {
    // Sets the hit points to 1 whatever was left, then goes straight to the death nerve; other
    // messages take the base's way.
    mHitPoints = 1;
    restartDie(TMinorEnemyNerveDie::get());
    return true;
  }
  return TMinorEnemy::receiveMessage(sender, message);
}

void Kukku::hitByWater(HitActor*) {
  const TNerveBase* n = mSpine->getCurrentNerve();
  // Water counts again only after the recovery is over, so a steady stream spills coins once per
  // push and not every frame.
  if (n == KukkuNerveWaterHit::get() || n == KukkuNerveRecover::get()) return;
  // Nothing once it is on its way out.
  if (n == TMinorEnemyNerveDie::get()) return;
  mSpine->clearStack();
  mSpine->setNerve(KukkuNerveWaterHit::get());
}

void Kukku::startDefeat() { changeBck(kAnmDown); }

void Kukku::emitDefeatEffect() {
  TMinorEnemy::emitDefeatEffect();
  const TMinorEnemyManager* manager = getMinorManager();
  // An index of 0 means no stain.
  if (manager != nullptr && manager->mStampIndex != 0)
    kukku_local::kukkuStamp(static_cast<std::uint16_t>(manager->mStampIndex), mPosition, kDefeatStampSize);
  traceEvent("defeat-stain", mPosition);
}

const char* const* Kukku::getAnmSoundTable() const {
  static const char* const kTable[] = {"/scene/tori/bas/tori_back.bas",     "/scene/tori/bas/tori_down.bas", nullptr,
                                       "/scene/tori/bas/tori_fall_end.bas", "/scene/tori/bas/tori_hit.bas",
                                       "/scene/tori/bas/tori_wait.bas",     nullptr};
  return kTable;
}

bool Kukku::isCurBck(std::int32_t index) const { return mAnmModel != nullptr ? mAnmModel->isCurBckIndex(index) : mCurBckIndex == index; }

bool Kukku::ruvioInRange() const {
  const Vec* player = currentPlayerPosition();
  const KukkuParams* p = getKukkuParams();
  if (player == nullptr || p == nullptr) return false;
  // Measured on the ground plane, so the height of the bird does not matter: 300 along x and 400
  // along z is a distance of 500.
  const float dx = player->x - mPosition.x, dz = player->z - mPosition.z;
  return std::sqrt(dx * dx + dz * dz) < p->mSearchRange.get();
}

// Turns the bird towards its path target by at most one frame's turn. It changes the rotation
// alone; flyAlongNose must follow to make it count.
void Kukku::steer() {
  const KukkuParams* p = getKukkuParams();
  if (p == nullptr) return;
  const Vec d = vec3Sub(getWalkTargetPos(), mPosition);
  const float dist = std::sqrt(vec3Dot(d, d));
  // Very close to the target the direction would swing wildly, so the heading is kept.
  if (!(dist < TGenericEnemy::kNearPathNodeDistance)) {
    float rate = p->mTurnSpeed.get();
    // A near target is reached on a tighter circle.
    if (dist <= 2.0f * calcTurnRadius(p->mMarchSpeed.get(), p->mTurnSpeed.get()))
      rate = calcTurnAngleForRadius(p->mMarchSpeed.get(), dist / 2.0f);
    float degrees[3] = {mRotation.x, mRotation.y, mRotation.z};
    const float dir[3] = {d.x, d.y, d.z};
    turnEulerTowardDir(degrees, dir, p->mMarchSpeed.get(), rate);
    mRotation = {degrees[0], degrees[1], degrees[2]};
  }
  if (mSpine->getCurrentNerve() == KukkuNerveWaterHit::get()) mRotation.x = mRotation.z = 0.0f;
}

void Kukku::flyAlongNose() {
  const KukkuParams* p = getKukkuParams();
  if (p == nullptr) return;
  Quaternion q;
  const float degrees[3] = {mRotation.x, mRotation.y, mRotation.z};
  eulerDegToQuat(&q, degrees);
  // Replaces the whole velocity with the march speed along the nose, so nothing of an earlier push
  // survives a call.
  mVelocity = quatRotate(q, {0.0f, 0.0f, p->mMarchSpeed.get()});
}

// Waits by counting calls, and the fly nerve calls it only with the player in range, so the wait
// stands still while he is away. An interval of 3 puts five calls between two shots, since the
// timer runs down to -1 before the next one.
void Kukku::tryShoot() {
  if (mShotTimer >= 0) {
    --mShotTimer;
    return;
  }
  const KukkuParams* p = getKukkuParams();
  if (p == nullptr) return;
  for (KukkuBall* b : mBalls) {
    // When no ball is free the timer is left alone, and the next call tries again.
    if (b == nullptr || !b->isFree()) continue;
    b->launch(mPosition, {0.0f, p->mShootSpeed.get(), 0.0f});
    mShotTimer = p->mShootInterval.get();
    startMapObjSoundAt(kSoundShoot, mPosition);
    traceEvent("dropping", mPosition);
    return;
  }
}

void Kukku::dropCoins() {
  // Past this count the mushroom has had its turn and further hits spill nothing until reset.
  if (mCoinsDropped > kCoinsBeforeMushroom) return;
  if (mCoinsDropped == kCoinsBeforeMushroom) {
    // Counted even when there is no held item, so the bird does not come back to this step on each
    // hit.
    mCoinsDropped = kCoinsBeforeMushroom + 1;
    if (mHeldItem != nullptr) {
      mHeldItem->appear();
      mHeldItem->mPosition = mPosition;
      mHeldItem->mVelocity = {0.0f, 0.0f, 0.0f};
      mHeldItem->mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
      traceDrop("mushroom", *mHeldItem);
    }
    return;
  }
  const KukkuParams* p = getKukkuParams();
  if (p == nullptr || gpItemManager == nullptr) return;
  // Scales the draw to four steps and joins the lower two: a draw under 16384 gives index 1 and
  // three coins, 16384 gives index 2 and one coin, 24576 gives index 3 and two coins.
  std::int32_t a = static_cast<std::int32_t>(static_cast<float>(port::game_rand()) / 32768.0f * 4.0f);
  if (a < 2) a = 1;
  if (a > 3) a = 3;
  const std::int32_t n = kukku_local::kKukkuCoinCounts[a];
  const float step = 360.0f / static_cast<float>(n);
  const float speed = p->mDropSpeed.get();
  Vec v = {sinDegTable(mRotation.y) * speed, 0.0f, cosDegTable(mRotation.y) * speed};
  v = kukku_local::kukkuTurnX(v, p->mDropAngleX.get() * 180.0f);
  for (std::int32_t i = 0; i < n; ++i) {
    // Turned before each coin, so three coins leave 120 degrees apart and a single one makes a
    // full turn back to the heading.
    v = kukku_local::kukkuTurnY(v, step);
    Item* coin = gpItemManager->appearItemOfKind(ItemManager::kCoinKind);
    if (coin == nullptr) return;
    coin->mPosition = mPosition;
    coin->mVelocity = v;
    coin->mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
    ++mCoinsDropped;
    traceDrop("coin", *coin);
    // Cuts the spill short at the limit, so the count meets the mushroom test exactly and the next
    // hit brings it out.
    if (mCoinsDropped >= kCoinsBeforeMushroom) return;
  }
}

void Kukku::setModelBaseMtx() {
  Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  if (model != nullptr && mSpine->getCurrentNerve() == TMinorEnemyNerveDie::get()) {
    // Lying on the ground's slope, still facing its way.
    Vec n = {0.0f, 1.0f, 0.0f};
    if (mGroundPoly != nullptr) n = vec3NormalisedOrZero({mGroundPoly->mNormal.x, mGroundPoly->mNormal.y, mGroundPoly->mNormal.z});
    Quaternion tilt = {0.0f, 0.0f, 0.0f, 1.0f};
    // Builds the turn from straight up to the ground normal out of their cross product and 1 plus
    // their dot product, scaled to length 1. A normal of (0, 0, 1) gives about (0.707, 0, 0,
    // 0.707), a quarter turn about x.
    const Vec axis = vec3Cross({0.0f, 1.0f, 0.0f}, n);
    const float w = 1.0f + n.y;
    // For a normal pointing straight down the sum is 0 and no axis can be found, so the bird is
    // left untilted.
    if (w > 0.000003814697265625f) {
      const float inv = 1.0f / std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z + w * w);
      tilt = {axis.x * inv, axis.y * inv, axis.z * inv, w * inv};
    }
    const float half = degToRad(mRotation.y) * 0.5f;
    const Quaternion yaw = {0.0f, std::sin(half), 0.0f, std::cos(half)};
    const Quaternion q = quatMul(tilt, yaw);
    MTXMakeFromQuaternion(model->mBaseMatrix, &q);
    model->mBaseMatrix[0][3] = mPosition.x;
    model->mBaseMatrix[1][3] = mPosition.y;
    model->mBaseMatrix[2][3] = mPosition.z;
    model->mScale = mScale;
  } else {
    TGenericEnemy::setModelBaseMtx();
  }
  if (gParticleManager == nullptr || model == nullptr || model->mJointMatrices == nullptr || mCenterJoint < 0) return;
  const float(*center)[4] = model->mJointMatrices[mCenterJoint];
  if (mSpine->getCurrentNerve() == KukkuNerveWaterHit::get())
    gParticleManager->emitAndBindToMtx(kEffectFeathers, center, 1, &mEffectKeys[1]);
  // The two effects use separate keys, so feathers and sweat are told apart while bound to the
  // same joint.
  if (isCurBck(kAnmBack)) gParticleManager->emitAndBindToMtx(kEffectSweat, center, 1, &mEffectKeys[0]);
}

// ---- nerves -------------------------------------------------------------------------------------

bool KukkuNerveFly::execute(TSpineBase* spine) const {
  Kukku& k = kukku_local::birdOf(spine);
  if (spine->getStep() == 0) {
    k.traceNerve("fly");
    k.mVelocity = {0.0f, 0.0f, 0.0f};
    // Cleared before the next node is asked for, so the choice starts without a node the bird came
    // from.
    k.mTracer->mPrevious = -1;
    k.goToNextGraphNode();
    // After a recovery the back animation is kept, and with it the sweat, until the bird reaches a
    // node and changes to the wait animation there.
    if (!k.isCurBck(Kukku::kAnmBack)) k.changeBck(Kukku::kAnmWait);
  }
  if (k.isNearCurPathNode()) {
    k.goToRandomNextGraphNode();
    if (!k.isCurBck(Kukku::kAnmWait)) k.changeBck(Kukku::kAnmWait);
  }
  if (k.ruvioInRange()) k.tryShoot();
  // Heading first, then velocity from that heading; the other way round the bird would fly a frame
  // behind its nose.
  k.steer();
  k.flyAlongNose();
  return false;
}

bool KukkuNerveWaterHit::execute(TSpineBase* spine) const {
  Kukku& k = kukku_local::birdOf(spine);
  const KukkuParams* p = k.getKukkuParams();
  if (spine->getStep() == 0) {
    k.traceNerve("water-hit");
    k.changeBck(Kukku::kAnmWait);
    // Plays the animation at twice its normal speed for the push.
    if (k.mAnmModel != nullptr) k.mAnmModel->setAnmRate(getSixtiethsPerFrame() * 2.0f, kAnmBck);
    k.mVelocity = {0.0f, p != nullptr ? -p->mWaterPowerY.get() : 0.0f, 0.0f};
    // Inside step 0, so each push spills once.
    k.dropCoins();
  }
  k.mRotation.x = k.mRotation.z = 0.0f;
  // Tested before the push is allowed to fade, so a bird that reaches the ground dies even in the
  // frame where it would have recovered.
  if ((k.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0) {
    for (std::int32_t id : {Kukku::kEffectLandA, Kukku::kEffectLandB})
      emitWithScale(&k, id, 0, k.mPosition, {1.0f, 1.0f, 1.0f});
    k.traceEvent("grounded", k.mPosition);
    spine->clearStack();
    spine->pushNerveAfter(TMinorEnemyNerveDie::get());
    return true;
  }
  if (p == nullptr) return false;
  const float fric = p->mAirFric.get();
  k.mVelocity.x *= fric;
  k.mVelocity.z *= fric;
  // Friction shrinks the push and the lift works against it: with 0.9 and 0.5, a speed of -10
  // becomes -8.5, then -7.15, and passes -0.1 on the eleventh step.
  k.mVelocity.y = k.mVelocity.y * fric + p->mUpperVelocityY.get();
  if (!(k.mVelocity.y > kukku_local::kKukkuPushSpent)) return false;
  k.mVelocity.y = 0.0f;
  spine->pushNerveAfter(KukkuNerveRecover::get());
  return true;
}

bool KukkuNerveRecover::execute(TSpineBase* spine) const {
  Kukku& k = kukku_local::birdOf(spine);
  if (spine->getStep() == 0) {
    k.traceNerve("recover");
    k.changeBck(Kukku::kAnmBack);
    k.mVelocity = {0.0f, 0.0f, 0.0f};
  }
  k.steer();
  k.flyAlongNose();
  const KukkuParams* p = k.getKukkuParams();
  // Steering and flight already work here, but water is ignored until this many steps have passed.
  // Without parameters the limit is 0 and it ends on step 1.
  if (!(spine->getStep() > (p != nullptr ? p->mHabatakiTimer.get() : 0))) return false;
  spine->pushNerveAfter(KukkuNerveFly::get());
  return true;
}

// ---- manager ------------------------------------------------------------------------------------

KukkuManager::KukkuManager(const char* name) : TMinorEnemyManager(name) {}

KukkuManager::~KukkuManager() { delete mParams; }

// Overrides five sizes whatever the file says, so it has to run after the constructor has loaded
// them.
void KukkuManager::fixSizes(KukkuParams& params) {
  params.mSLAttackRadius.set(30);
  params.mSLAttackHeight.set(30);
  params.mSLDamageRadius.set(100);
  params.mSLDamageHeight.set(100);
  params.mSLBodyRadius.set(5.0f);
}

void KukkuManager::load(ZSPInputStream& stream) {
  // The manager owns the parameters, so the old set is freed before a new one is made and loading
  // twice does not leak.
  delete mParams;
  auto* params = new (std::nothrow) KukkuParams();
  if (params != nullptr) fixSizes(*params);
  mParams = params;
  TMinorEnemyManager::load(stream);
}

void KukkuManager::makeModelDataList() {
  // The row with the null name marks the end of the list.
  static const ModelRow kModels[] = {{kukku_local::kKukkuModel, 0x10210000, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}
