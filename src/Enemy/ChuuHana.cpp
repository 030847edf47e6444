/*
 * Runs a flower that walks on a moving platform until it is shoved off, flipped over or falls.
 * Each frame control() runs the nerves through its base class and measures bounces, while
 * receiveMessage() starts a measurement or a water push; both steer the flower by pushing nerves
 * on its spine. The usual path is walk, push, teeter at the edge, then either back to walking or,
 * after a strong bounce, flip, lie and die. The manager puts the flowers on three rails, gives
 * those of one rail a shared flag that sends the walkers charging, and counts events to open hint
 * balloons.
 */
#include "Enemy/ChuuHana.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/RailGraph.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Screen/KXConsole.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/screenfx/Mirror.h"
#include "Map/objects/Mirror.h"
#include "Z3D/Z3DAnimation.h"
#include "System/RenderMode.h"
#include "System/RuvDirector.h"
#include "port/console/os/os.h"

namespace {

constexpr char kChuuParamsPath[] = "/enemy/chuuhana.prm";
constexpr char kChuuTraceFamily[] = "enemy6";
constexpr std::uint32_t kChuuModelFlags = 3;
constexpr std::uint32_t kChuuMsgAttack = 1;
constexpr std::uint32_t kChuuMsgContact = 14;
constexpr std::uint32_t kChuuMsgWater = 15;
constexpr std::uint32_t kChuuMsgLetGo = 8;
constexpr std::int32_t kChuuWaterParticle = 231;
constexpr std::uint32_t kChuuWaterSound = 0x6802;
constexpr std::int32_t kChuuTeeterParticle = 304;
constexpr std::int32_t kChuuLieParticle = 84;
// Cap in steps on the lie nerve, so that a flower that finds no ground to land on still dies.
constexpr std::int32_t kChuuLongestLie = 800;
// The standing balloon opens when the counter reaches exactly this value; updateBalloons() also
// sets the counter above it to silence that balloon.
constexpr std::int32_t kChuuStandCap = 900;
constexpr char kChuuMirrorName[] = "\x83\x60\x83\x85\x83\x45\x83\x6E\x83\x69in\x8B\xBE";  // チュウハナin鏡

// Indexed by animation number, so the order must follow the kAnm values; a null entry is an
// animation without a sound file.
const char* const kChuuSoundTable[ChuuHana::kAnmCount] = {
    "/scene/tyuhana/bas/tyuhana_chance_end.bas",
    nullptr,
    "/scene/tyuhana/bas/tyuhana_chance_start.bas",
    "/scene/tyuhana/bas/tyuhana_jump.bas",
    "/scene/tyuhana/bas/tyuhana_push.bas",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "/scene/tyuhana/bas/tyuhana_walk.bas",
};

// The flower last initialised, reset or posed. The flower's destructor and the manager's
// constructor clear it, so that it does not outlive its object.
ChuuHana* gCurrentChuuHana = nullptr;

HitActor* chuuPlayerHit() { return getPlayerActor(); }

ChuuHana& chuuOf(TSpineBase* spine) { return *static_cast<ChuuHana*>(spine->getOwner()); }

// Null both when there is no ground polygon and when the polygon belongs to no actor, that is,
// plain map ground.
TLiveActor* chuuGroundOwner(const TLiveActor& a) {
  return a.mGroundPoly != nullptr ? static_cast<TLiveActor*>(a.mGroundPoly->mOwner) : nullptr;
}

bool chuuAirborne(const TLiveActor& a) { return (a.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0; }

// A random node's position (one draw); the rail has nodes.
Vec randomNodeOf(const TRailGraph& rail) {
  auto node = static_cast<std::int32_t>(gameRandUnit() * static_cast<float>(rail.getNodeCount()));
  // With 4 nodes a draw of 0.9 gives node 3; a draw that rounds up to 1.0 would give 4, one past
  // the end, and is brought back to 3.
  if (node >= rail.getNodeCount()) node = rail.getNodeCount() - 1;
  Vec at = {0.0f, 0.0f, 0.0f};
  rail.getNodePosition(node, &at);
  return at;
}

void chuuBalloon(ChuuHanaManager& m, std::int32_t id) {
  // Recorded even if there is no console to show the message.
  m.mLastBalloon = id;
  TRuvDirector* director = TRuvDirector::current();
  if (director != nullptr && director->mConsole != nullptr) director->mConsole->startBalloonMessage(id, true);
}

}  // namespace

// ---- parameters ---------------------------------------------------------------------------------

ChuuHanaParams::ChuuHanaParams(const char* path) : TMarchEnemyParams(path, false) {
  // Loading happens in the body, when the parameter members of this class are constructed and can
  // take values; the ranges are refreshed after it.
  load();
  refreshRanges();
}

// The order of the four values is that of the Thresholds fields and runs from the strongest
// reaction to the weakest. Classes other than 0 and 1 get the L set.
ChuuHanaParams::Thresholds ChuuHanaParams::thresholdsOf(std::int32_t sizeClass) const {
  switch (sizeClass) {
    case 0:
      return {mSLReverseHeightS.get(), mSLStretchHeightS.get(), mSLMediumStretchHeightS.get(), mSLSmallStretchHeightS.get()};
    case 1:
      return {mSLReverseHeightM.get(), mSLStretchHeightM.get(), mSLMediumStretchHeightM.get(), mSLSmallStretchHeightM.get()};
    default:
      return {mSLReverseHeightL.get(), mSLStretchHeightL.get(), mSLMediumStretchHeightL.get(), mSLSmallStretchHeightL.get()};
  }
}

// ---- the flower ---------------------------------------------------------------------------------

ChuuHana::ChuuHana(const char* name) : TMarchEnemy(name) { mTraceFamily = kChuuTraceFamily; }

ChuuHana::~ChuuHana() {
  // Another flower may have become the current one since, and its pointer has to stay.
  if (gCurrentChuuHana == this) gCurrentChuuHana = nullptr;
}

// Null if the flower has no manager or one of another type; callers test for it.
ChuuHanaManager* ChuuHana::getChuuManager() const { return dynamic_cast<ChuuHanaManager*>(getEnemyManager()); }

// Index 0 is class 0, indices 1 and 2 are class 1, higher ones class 2. The manager splits rails
// and group flags in the same way, so the three places must change together.
std::int32_t ChuuHana::sizeClass() const {
  if (mManagerIndex == 0) return 0;
  return mManagerIndex <= 2 ? 1 : 2;
}

bool ChuuHana::isTeetering() const { return inNerve(ChuuHanaNerveTeeter::get()); }

void ChuuHana::init(TActorManagerBase* manager) {
  TMarchEnemy::init(manager);
  mActorKind = kActorKind;
  mBehaviourFlags = kBehaviourInit;
  mHitFlags &= ~kHitFlagCleared;
  if (mSpine != nullptr) mSpine->initNerve(ChuuHanaNerveWalk::get());
  mModelMtxMode = 1;
  // Blending is driven by hand: changeBck() sets the weight to 1 and control() lowers it.
  if (mAnmModel != nullptr && mAnmModel->mBck != nullptr) mAnmModel->mBck->enableManualBlend();
  const ChuuHanaManager* own = getChuuManager();
  // Stays null without a ChuuHanaManager or its parameter block; the readers of mParams then use
  // built-in values.
  mParams = own != nullptr ? own->getChuuParams() : nullptr;
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) {
    gCurrentChuuHana = this;
    mAnmModel->calc();
    // Built once only, so a second init() keeps the existing mirror model.
    if (mMirror == nullptr) {
      mMirror = std::make_unique<TMirrorModel>(kChuuMirrorName);
      mMirror->init(mAnmModel->mModel, TMirrorModel::kSharedCopy);
    }
  }
}

// Names TMinorEnemy on purpose in the call, so an override in TMarchEnemy is not run.
void ChuuHana::createModel() { TMinorEnemy::createModel(); }

void ChuuHana::reset() {
  gCurrentChuuHana = this;
  TMarchEnemy::reset();
  mBodyHeight = kGroundProbe;
  // Until the flower has landed on a platform, the 200 unit fall tests measure from this starting
  // position.
  mPlatformRef = mPosition;
  mMinY = mMaxY = 0.0f;
  mMeasureFrames = 0;
  mPushCounter = 0;
  pickRandomNode();
}

// Puts the flower on a random node of the rail and restarts it there. On failure it returns false
// before touching anything, so the rail, the flag and the position stay as they were.
bool ChuuHana::placeOnRail(TRailGraph* rail, const char* railName, std::uint8_t* flag) {
  if (rail == nullptr || rail->isNullRail() || rail->getNodeCount() < 1) {
    char hex[64];
    enemyNameHex(mName, hex, sizeof hex);
    const bool missing = rail == nullptr || rail->isNullRail();
    OSPrintReport("ChuuHana %s (manager index %u): the rail \"%s\" %s; it needs at least 1 node, so the flower "
                  "stays where it is.\n",
                  hex, static_cast<unsigned>(mManagerIndex), railName != nullptr ? railName : "?",
                  missing ? "is missing" : "has no nodes");
    traceEvent("no-rail", mPosition);
    return false;
  }
  mGroupFlag = flag;
  mRail = rail;
  const Vec at = randomNodeOf(*rail);
  // Starts 50 units above the node and airborne, so it first drops onto what is below; the walk
  // nerve takes that actor as its platform.
  mPosition = {at.x, at.y + 50.0f, at.z};
  mLiveFlag |= LIVE_AIRBORNE;
  if (mTracer != nullptr) mTracer->setGraph(rail);
  // Has to come after the rail and the position are set: reset() picks a node from mRail and
  // copies mPosition as the fall reference.
  reset();
  traceEvent("placed", mPosition);
  return true;
}

void ChuuHana::pickRandomNode() {
  // Above the limit of 20 in distanceCheck(), so the next call there tests the distance at once.
  // The timer is set even if there is no rail to pick from.
  mNodeTimer = 400;
  if (mRail == nullptr || mRail->getNodeCount() < 1) return;
  setWalkTarget(randomNodeOf(*mRail));
  mWalkTargetActor = nullptr;
  mHeadingForNode = 1;
}

// Returns true when the flower is too far from its platform's centre, and has then already chosen
// a new node to walk to. The distance includes height. The argument is only a marker: 20, passed
// by the push nerve, widens the limit by kPushDistanceExtra. Within the limit, or without a
// platform, the flower counts as no longer heading for a node.
bool ChuuHana::checkPlatformDistance(std::int32_t value) {
  if (mPlatform == nullptr) {
    mHeadingForNode = 0;
    return false;
  }
  const Vec d = vec3Sub(mPosition, mPlatform->mPosition);
  const float dist = std::sqrt(vec3Dot(d, d));
  const float limit = kDistanceLimit[sizeClass()] + (value == 20 ? kPushDistanceExtra : 0.0f);
  if (dist > limit) {
    pickRandomNode();
    return true;
  }
  mHeadingForNode = 0;
  return false;
}

// Can push the lie nerve, so a nerve that calls this must check that it is still the current one
// before going on.
void ChuuHana::distanceCheck() {
  if (++mNodeTimer > 20) {
    mNodeTimer = 0;
    // Overwrites the 400 that pickRandomNode() has just set. From -100 the next test comes after
    // 121 calls instead of 21, which gives the flower time to walk back.
    if (checkPlatformDistance(400)) mNodeTimer = -100;
  }
  // Standing on plain map ground well below the platform means it has fallen: with the reference
  // at 1000, ground below 800 counts.
  if (!chuuAirborne(*this) && chuuGroundOwner(*this) == nullptr && mPosition.y < mPlatformRef.y - 200.0f) {
    mSpine->pushNerve(ChuuHanaNerveLie::get());
  }
}

// Turns the measured bounce into a reaction. With the fallback thresholds 15, 10, 7 and 3, a rate
// of 8 passes 7 but not 10 and gives the medium stretch; 16 flips the flower if it is teetering
// and otherwise gives the big stretch.
void ChuuHana::judgeBounce() {
  mMeasureFrames = 0;
  const float x = mBounceRate;
  const ChuuHanaParams::Thresholds t =
      mParams != nullptr ? mParams->thresholdsOf(sizeClass()) : ChuuHanaParams::Thresholds{15.0f, 10.0f, 7.0f, 3.0f};
  if (isTeetering() && x > t.reverse) {
    mFlipFlag = 1;
    traceEvent("flip", mPosition);
    // The stack runs last in, first out: the flip jump plays first, and when it ends the lie nerve
    // below it takes over.
    mSpine->pushNerve(ChuuHanaNerveLie::get());
    mSpine->pushNerve(ChuuHanaNerveFlipJump::get());
    return;
  }
  // Counted before the thresholds are tested, so a bounce too weak for an animation counts towards
  // the balloon as well.
  if (ChuuHanaManager* m = getChuuManager()) ++m->mStretchCount;
  std::int32_t anm = -1;
  if (x > t.stretch) {
    anm = kAnmStretchBig;
  } else if (x > t.medium) {
    anm = kAnmStretchMedium;
  } else if (x > t.small) {
    anm = kAnmStretchSmall;
  } else {
    return;
  }
  mFlipFlag = 0;
  // The stretch nerve only waits for the animation to end, so it must be chosen before that nerve
  // is pushed.
  changeBck(anm);
  traceEvent("stretch", mPosition);
  mSpine->pushNerve(ChuuHanaNerveStretch::get());
}

void ChuuHana::measureBounce() {
  // No measurement is running: the current height is kept as the baseline, so that a measurement
  // starts from the height before the bounce.
  if (mMeasureFrames <= 0) {
    mMinY = mMaxY = mPosition.y;
    mBounceRate = 0.0f;
    return;
  }
  ++mMeasureFrames;
  if (mPosition.y < mMinY) mMinY = mPosition.y;
  if (mPosition.y > mMaxY) mMaxY = mPosition.y;
  const std::int32_t check = mParams != nullptr ? mParams->mSLCheckFrame.get() : 5;
  // With a check frame of 5 the counter, started at 1 by the attack message, passes this on the
  // fifth call, at 6.
  if (mMeasureFrames <= check) return;
  const float range = std::fmax(mBounceRate, mMaxY - mMinY);
  if (mPosition.y < mMaxY) {
    // Coming down: the bounce is over.
    mBounceRate = range / static_cast<float>(mMeasureFrames);
    // A height range of 48 over 6 frames gives a rate of 8. judgeBounce() sets the counter back to
    // 0, which lets the next attack message start a new measurement.
    judgeBounce();
    return;
  }
  if (isTeetering()) changeBck(kAnmTeeterBounce);
  // Still at the highest point: a new window opens from this height. The value 1, not 0, keeps the
  // measurement running.
  mMeasureFrames = 1;
  mMinY = mMaxY = mPosition.y;
}

void ChuuHana::control() {
  TMarchEnemy::control();
  if ((mLiveFlag & LIVE_DEAD) != 0) return;
  measureBounce();
  // The previous animation fades out over about ten frames after a change.
  mBlendWeight = std::fmin(1.0f, std::fmax(0.0f, mBlendWeight - 0.1f));
  if (mAnmModel != nullptr && mAnmModel->mBck != nullptr) mAnmModel->mBck->setBlendWeight(mBlendWeight);
  mLastVelocity = mFrameMove;
  const TLiveActor* owner = chuuGroundOwner(*this);
  // Ground of no actor, or of an actor other than its platform. Before it has a platform the first
  // actor it lands on is taken as one by the walk nerve on the next frame, so that landing is no
  // fall off.
  const bool offPlatform = owner == nullptr || (mPlatform != nullptr && owner != mPlatform);
  // Airborne flowers are left alone, so a shove or a flip goes on until the flower comes down.
  if ((mLiveFlag & LIVE_KILLED) == 0 && !chuuAirborne(*this) && offPlatform) {
    traceEvent("off-platform", mPosition);
    kill();
  }
}

// An attack message starts a bounce measurement but is reported as not handled. Only water returns
// true.
bool ChuuHana::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message != kChuuMsgWater) {
    // A running measurement is not restarted by further attack messages, and only a walking or
    // teetering flower can start one.
    if (mMeasureFrames == 0 && message == kChuuMsgAttack &&
        (inNerve(ChuuHanaNerveWalk::get()) || isTeetering())) {
      mMeasureFrames = 1;
      traceEvent("measure", mPosition);
    }
    return false;
  }
  if (mWaterHitTimer == 0) {
    mWaterHitTimer = 1;
    hitByWater(sender);
  }
  const Vec at = sender != nullptr ? sender->mPosition : mPosition;
  // The splash and its sound come with each water message, even if the flower is not pushed by it.
  emitWithScale(sender, kChuuWaterParticle, 0, at, {1.0f, 1.0f, 1.0f});
  startMapObjSoundAt(kChuuWaterSound, mPosition);
  return true;
}

void ChuuHana::hitByWater(HitActor*) {
  // Water during a push restarts the hold time, so steady spraying keeps the push going.
  mPushCounter = 0;
  if (ChuuHanaManager* m = getChuuManager()) ++m->mWaterHitCount;
  const bool reacts = inNerve(ChuuHanaNerveWalk::get()) || inNerve(ChuuHanaNerveCharge::get()) ||
                      inNerve(ChuuHanaNerveRecover::get()) || inNerve(ChuuHanaNervePush::get());
  if (!reacts) return;
  // Alarms the group: the walk nerve of the flowers sharing this flag reads it and changes to
  // charging.
  setGroupFlag(1);
  const Vec* player = currentPlayerPosition();
  const Vec from = player != nullptr ? *player : mPosition;
  // A flat direction away from the player, so only the horizontal velocity is replaced. With the
  // player at x 0, the flower at x 300 and the same z, the power goes wholly into +x. Without a
  // player the direction is zero and the flower gets no horizontal speed.
  const Vec d = vec3NormalisedOrZero({mPosition.x - from.x, 0.0f, mPosition.z - from.z});
  const float pow = mParams != nullptr ? mParams->mSLGetWaterPow2.get() : 1.0f;
  mVelocity.x = d.x * pow;
  mVelocity.z = d.z * pow;
  if (!chuuAirborne(*this)) mPosition.y += 2.0f;
  mLiveFlag |= LIVE_AIRBORNE;
  // A second push nerve on the stack would make the flower go through the push again after the
  // first one ended.
  if (!inNerve(ChuuHanaNervePush::get())) mSpine->pushNerve(ChuuHanaNervePush::get());
  mWaterHitTimer = 0;
  traceEvent("pushed", mPosition);
}

void ChuuHana::touchRuvio() {
  if (inNerve(ChuuHanaNerveDead::get())) return;
  sendPlayerMessage(this, kChuuMsgContact);
}

// Kills the flower if the polygon below it is water or of the no-ground kind, or if it has left
// the map's bounds; any one is enough. There is no airborne test, so the polygon below counts in
// flight too. No polygon at all changes nothing.
void ChuuHana::checkFallOut() {
  const TCollisionTriangle* g = mGroundPoly;
  if (g == nullptr) return;
  const bool deadly = (g->mFlags & TCollisionTriangle::kFlagNoGround) != 0;
  const bool water = TCollisionTriangle::isWaterKind(g->mKind) || g->mKind == 2048;
  const TMap* map = TMap::current();
  const bool outside = map != nullptr && !map->isInsideBounds(mPosition.x, mPosition.z);
  if ((water && !deadly) || outside || deadly) kill();
}

bool ChuuHana::canBePushed(const TLiveActor* other) const {
  const auto* flower = dynamic_cast<const ChuuHana*>(other);
  // Of two flowers that meet, only the one with the lower index may turn away, and not while it is
  // already heading for a node or charging.
  if (flower != nullptr && mHeadingForNode == 0 && !inNerve(ChuuHanaNerveCharge::get()) &&
      mManagerIndex < flower->mManagerIndex) {
    const auto roll = static_cast<std::int32_t>(gameRandUnit() * 100.0f);
    // True for 25 of the 100 values (0, 4, up to 96), so a quarter of the contacts send it to a
    // new node. The cast is needed because this query is const but changes the walk target.
    if ((roll & 3) == 0) const_cast<ChuuHana*>(this)->pickRandomNode();
  }
  return !inNerve(ChuuHanaNerveDead::get());
}

void ChuuHana::changeBck(std::int32_t index) {
  mBlendWeight = 1.0f;
  if (mAnmModel != nullptr && mAnmModel->mBck != nullptr) {
    // The animation playing until now fades out under the new one.
    mAnmModel->mBck->setBlendWeight(1.0f);
    mAnmModel->mBck->setBlendAnm(static_cast<Z3DAnimTransform*>(mAnmModel->mBck->mAnim));
  }
  // Must come last: the lines above take the old animation from mAnim, which this call replaces.
  TMinorEnemy::changeBck(index);
}

void ChuuHana::startWander() {
  const std::int32_t previous = mCurBckIndex;
  changeBck(kAnmWalk);
  // A negative index means no animation has played yet. Only then is the walk cycle shifted, 10
  // frames per index (flower 3 starts at 30), so the flowers do not step in unison.
  if (previous < 0 && mAnmModel != nullptr) {
    if (Z3DFramePlayer* f = mAnmModel->getAnmFrameCtrl(kAnmBck)) f->mFrame = static_cast<float>(mManagerIndex) * 10.0f;
  }
}

// Gravity depends on the running nerve. The flip jump and the lie share one value because they are
// two halves of one flight, whose launch speed is computed with this same gravity.
float ChuuHana::getGravity() const {
  const TNerveBase* n = mSpine != nullptr ? mSpine->getCurrentNerve() : nullptr;
  if (mParams == nullptr) return mGravity;
  if (n == ChuuHanaNerveWalk::get() || n == ChuuHanaNerveTeeter::get() || n == ChuuHanaNerveStretch::get())
    return mParams->mSLWalkGravity.get();
  if (n == ChuuHanaNervePush::get()) return mParams->mSLWaterHitGravity.get();
  if (n == ChuuHanaNerveFlipJump::get() || n == ChuuHanaNerveLie::get()) return mParams->mSLJumpGravity.get();
  return mGravity;
}

const char* const* ChuuHana::getAnmSoundTable() const { return kChuuSoundTable; }

// A flipped flower must fall past its platform, so during the flip and the lie the normal ground
// check is replaced by one that ignores ground owned by actors.
void ChuuHana::checkGroundCollision() {
  if (!inNerve(ChuuHanaNerveFlipJump::get()) && !inNerve(ChuuHanaNerveLie::get())) {
    TMarchEnemy::checkGroundCollision();
    return;
  }
  // Moves with the velocity from before gravity; the line below prepares the next frame's.
  // kMaxFallSpeed is the lower bound of the vertical speed.
  Vec p = vec3Add(vec3Add(mPosition, mFrameMove), mVelocity);
  mVelocity.y = std::fmax(kMaxFallSpeed, mVelocity.y - getGravity());
  const TMap* map = TMap::current();
  // Starts as the no-ground triangle, not null, because its owner is read below even if there is
  // no map to search.
  const TCollisionTriangle* ground = getNoGroundTriangle();
  float h = TMapCollisionGrid::kNoGroundHeight;
  if (map != nullptr) h = map->checkGround(p.x, p.y + kGroundProbe, p.z, &ground);
  h += 1.0f;
  mGroundPoly = ground;
  mGroundHeight = h;
  // Lands only on plain map ground, and only once the flower is more than 200 below the platform
  // reference. Until then it stays airborne even if the ground is touched.
  if (p.y <= h + 0.05f && ground->mOwner == nullptr && mPosition.y < mPlatformRef.y - 200.0f) {
    mLiveFlag &= ~LIVE_AIRBORNE;
    p.y = h;
  } else {
    mLiveFlag |= LIVE_AIRBORNE;
  }
  if (map != nullptr) map->resolveWall(&p.x, p.y + mBodyRadius, &p.z, mBodyRadius);
  // Only the move is stored here; mPosition itself is not changed.
  mFrameMove = vec3Sub(p, mPosition);
}

void ChuuHana::setModelBaseMtx() {
  gCurrentChuuHana = this;
  if (inNerve(ChuuHanaNerveFlipJump::get()) || inNerve(ChuuHanaNerveLie::get())) {
    const Vec saved = mPosition;
    // Only the drawn model is shifted; the position is restored afterwards, so that collision and
    // movement do not see the offset.
    mPosition.y += mJumpOffset;
    TMarchEnemy::setModelBaseMtx();
    mPosition = saved;
  } else {
    TMarchEnemy::setModelBaseMtx();
  }
  if (isTeetering() && (mLiveFlag & LIVE_HIDDEN) == 0 && gParticleManager != nullptr) {
    Vec joint = mPosition;
    getJointPos(12, &joint);
    emitWithScale(this, kChuuTeeterParticle, 1, joint, {2.5f, 2.5f, 2.5f});
  }
  // One puff per lie: the lie nerve clears the mark when it starts. The test is for past frame 2,
  // not equal to it, so a skipped frame does not lose the puff.
  if (mCurBckIndex == kAnmLie && mLiePuffDone == 0 && getAnmFrameValue(kAnmBck) > 2.0f) {
    mLiePuffDone = 1;
    Vec joint = mPosition;
    getJointPos(1, &joint);
    emitWithScale(this, kChuuLieParticle, 0, joint, mScale);
  }
}

void ChuuHana::perform(std::uint32_t passFlags, TGfxContext& context) {
  TMarchEnemy::perform(passFlags, context);
  if ((mLiveFlag & LIVE_CLIPPED) == 0 || mAnmModel == nullptr) return;
  const Vec* player = currentPlayerPosition();
  // Either the flower or the player inside the mirror cube is enough; without a player the flower
  // alone decides.
  if (!isPointInMirrorCube(mPosition) && (player == nullptr || !isPointInMirrorCube(*player))) return;
  // Clipped from the view but seen in the mirror: the model is still posed and entered.
  if ((passFlags & 0x2u) != 0) {
    setModelBaseMtx();
    mAnmModel->calc();
  }
  if ((passFlags & 0x4u) != 0) entryModel(context);
}

void ChuuHana::kill() {
  // Dead, or already dying: nothing more to let go of.
  if ((mLiveFlag & (LIVE_DEAD | LIVE_KILLED)) != 0) return;
  mLiveFlag |= LIVE_HIDDEN;
  // The platform is told once that the flower lets go, and the pointer is dropped so that nothing
  // refers to it after death.
  if (mPlatform != nullptr) {
    mPlatform->receiveMessage(this, kChuuMsgLetGo);
    mPlatform = nullptr;
  }
  traceEvent("killed", mPosition);
  TMarchEnemy::kill();
}

// ---- nerves -------------------------------------------------------------------------------------

bool ChuuHanaNerveWalk::execute(TSpineBase* spine) const {
  // Wanders on the platform, or waits to land on one if it has none yet. It ends only when the
  // group flag calls for a charge.
  ChuuHana& e = chuuOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("walk");
    e.startWander();
    // Clears the alarm for the whole group, so a flower that starts walking does not charge at
    // once on an old alarm.
    e.setGroupFlag(0);
  }
  if (e.mPlatform != nullptr) {
    e.walkByKind(2, 1.0f);
  } else if (!chuuAirborne(e) && chuuGroundOwner(e) != nullptr) {
    e.mPlatform = chuuGroundOwner(e);
    e.mPlatformRef = e.mPlatform->mPosition;
    e.traceEvent("platform", e.mPlatformRef);
  }
  e.distanceCheck();
  // distanceCheck() may have pushed the lie nerve; this step must then not go on choosing targets
  // or nerves.
  if (spine->getCurrentNerve() != ChuuHanaNerveWalk::get()) return false;
  const Vec target = e.getWalkTargetPos();
  const float dx = target.x - e.mPosition.x;
  const float dz = target.z - e.mPosition.z;
  // Close to the target: the next one lies 1000 units ahead, up to 30 degrees to either side.
  // Facing 90, a draw of 0.75 gives 90 + 15 = 105 degrees. The timer value of 400 makes the next
  // step test the distance from the platform.
  if (dx * dx + dz * dz < 100.0f * 100.0f) {
    const float yaw = e.mRotation.y + (gameRandUnit() * 60.0f - 30.0f);
    e.setWalkTarget({e.mPosition.x + 1000.0f * sinDegTable(yaw), e.mPosition.y, e.mPosition.z + 1000.0f * cosDegTable(yaw)});
    e.mWalkTargetActor = nullptr;
    e.mNodeTimer = 400;
    e.mHeadingForNode = 0;
  }
  if (e.mGroupFlag != nullptr && *e.mGroupFlag != 0) {
    spine->pushNerveAfter(ChuuHanaNerveCharge::get());
    return true;
  }
  return false;
}

bool ChuuHanaNerveStretch::execute(TSpineBase* spine) const {
  ChuuHana& e = chuuOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("stretch");
    e.pickRandomNode();
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  // Without this the nerve that was interrupted, possibly the teeter, would still lie on the stack
  // under the walk.
  spine->clearStack();
  spine->pushNerveAfter(ChuuHanaNerveWalk::get());
  return true;
}

bool ChuuHanaNerveTeeter::execute(TSpineBase* spine) const {
  ChuuHana& e = chuuOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("teeter");
    if (ChuuHanaManager* m = e.getChuuManager()) ++m->mTeeterCount;
    e.changeBck(ChuuHana::kAnmChanceStart);
    // Steps back by ten times its last move: a last move of 3 units along x puts it 30 back.
    e.mPosition.x -= 10.0f * e.mLastVelocity.x;
    e.mPosition.z -= 10.0f * e.mLastVelocity.z;
  }
  // Set on each step, so that another flower of the group that clears the flag does not end the
  // alarm while this one teeters.
  e.setGroupFlag(1);
  if (!e.isAnmEnd(kAnmBck)) return false;
  switch (e.mCurBckIndex) {
    case ChuuHana::kAnmChanceEnd:
    case ChuuHana::kAnmTeeterBounce:
      spine->clearStack();
      spine->pushNerveAfter(ChuuHanaNerveWalk::get());
      e.pickRandomNode();
      return true;
    case ChuuHana::kAnmBalance: {
      const std::int32_t keep = e.mParams != nullptr ? e.mParams->mSLKeepBalanceTime.get() : 200;
      // The balance animation repeats until the keep time is over. With 200, an end at step 180
      // plays it again and an end at step 210 leads to the closing animation, after which the
      // flower walks.
      e.changeBck(spine->getStep() <= keep ? ChuuHana::kAnmBalance : ChuuHana::kAnmChanceEnd);
      break;
    }
    case ChuuHana::kAnmChanceStart:
      e.changeBck(ChuuHana::kAnmBalance);
      break;
    default:
      break;
  }
  return false;
}

bool ChuuHanaNervePush::execute(TSpineBase* spine) const {
  ChuuHana& e = chuuOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("push");
    e.changeBck(ChuuHana::kAnmPush);
    e.mWalkTargetActor = chuuPlayerHit();
    if (const Vec* p = currentPlayerPosition()) e.mWalkTargetPoint = *p;
    e.setGroupFlag(1);
  }
  ++e.mPushCounter;
  // mPushCounter is used instead of the nerve's step because new water sets it back to 0.
  const std::int32_t hold = e.mParams != nullptr ? e.mParams->mSLHitWaterTimer.get() : 60;
  if (e.mPushCounter <= hold && e.isAnmEnd(kAnmBck)) e.changeBck(ChuuHana::kAnmPush);
  // Past the widened limit the flower is at the edge: the teeter replaces the push.
  if (e.checkPlatformDistance(20)) {
    spine->pushNerveAfter(ChuuHanaNerveTeeter::get());
    return true;
  }
  e.walkByKind(3, 0.2f);
  if (e.mPushCounter > hold && e.isAnmEnd(kAnmBck)) {
    e.setGroupFlag(0);
    // When the recovery ends, the nerve that the push interrupted goes on.
    spine->pushNerveAfter(ChuuHanaNerveRecover::get());
    return true;
  }
  return false;
}

bool ChuuHanaNerveCharge::execute(TSpineBase* spine) const {
  ChuuHana& e = chuuOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("charge");
    e.changeBck(ChuuHana::kAnmWalk);
    if (e.mAnmModel != nullptr) e.mAnmModel->setAnmRate(2.0f * getSixtiethsPerFrame(), kAnmBck);
    e.mWalkTargetActor = chuuPlayerHit();
    if (const Vec* p = currentPlayerPosition()) e.mWalkTargetPoint = *p;
  }
  const TCollisionTriangle* playerGround = getPlayerGroundPolygon();
  const TLiveActor* playerOn = playerGround != nullptr ? static_cast<TLiveActor*>(playerGround->mOwner) : nullptr;
  // The alarm is called off once the player is not on this platform. This flower still charges
  // until its own timer runs out.
  if (e.mPlatform == nullptr || playerOn != e.mPlatform) e.setGroupFlag(0);
  const std::int32_t timer = e.mParams != nullptr ? e.mParams->mSLAttackTimer.get() : 300;
  if (spine->getStep() >= timer) {
    // Pushed in reverse: recover runs first, then walk.
    spine->pushNerveAfter(ChuuHanaNerveWalk::get());
    spine->pushNerveAfter(ChuuHanaNerveRecover::get());
    return true;
  }
  e.distanceCheck();
  if (spine->getCurrentNerve() != ChuuHanaNerveCharge::get()) return false;
  const Vec target = e.getWalkTargetPos();
  const float dx = target.x - e.mPosition.x;
  const float dz = target.z - e.mPosition.z;
  // Having reached its target, it aims at the player again; without a player the old point is
  // kept.
  if (dx * dx + dz * dz < 100.0f * 100.0f) {
    e.mWalkTargetActor = chuuPlayerHit();
    if (const Vec* p = currentPlayerPosition()) e.mWalkTargetPoint = *p;
  }
  e.walkByKind(2, e.mParams != nullptr ? e.mParams->mSLDashRate.get() : 2.0f);
  return false;
}

bool ChuuHanaNerveFlipJump::execute(TSpineBase* spine) const {
  ChuuHana& e = chuuOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("flip-jump");
    e.changeBck(ChuuHana::kAnmJump);
    Vec joint = e.mPosition;
    e.getJointPos(5, &joint);
    // Shifts the drawn model so that joint 5 sits at the flower's position: position 100 and joint
    // 160 give -60.
    e.mJumpOffset = e.mPosition.y - joint.y;
  }
  if (spine->getStep() == 0) e.mFlipLaunched = 0;
  // The launch waits for frame 10 of the jump animation, and the mark keeps it to one launch per
  // flip.
  if (e.mFlipLaunched == 0 && e.bckPasses(10.0f)) {
    e.mFlipLaunched = 1;
    const float jumpHeight = e.mParams != nullptr ? e.mParams->mSLJumpHeight.get() : 300.0f;
    const float sp = e.mParams != nullptr ? e.mParams->mSLJumpSp.get() : 12.0f;
    // The point opposite the flower, seen from the platform reference: reference x 1000 and flower
    // x 1400 give 600. The flower is thus thrown across the platform.
    const float target[3] = {2.0f * e.mPlatformRef.x - e.mPosition.x,
                             2.0f * e.mPlatformRef.y - e.mPosition.y + jumpHeight,
                             2.0f * e.mPlatformRef.z - e.mPosition.z};
    const float start[3] = {e.mPosition.x, e.mPosition.y, e.mPosition.z};
    float v[3] = {};
    calcJumpVelocity(target, start, sp, e.getGravity(), TLiveActor::kMaxFallSpeed, v);
    e.mVelocity = {v[0], v[1] + 10.0f, v[2]};
    e.mPosition.y += 10.0f;
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    e.mModelMtxMode = 0;
    e.setGroupFlag(0);
    e.traceEvent("flip-launch", e.mPosition);
  }
  // Ending here hands over to the lie nerve that judgeBounce() pushed first.
  return e.isAnmEnd(kAnmBck);
}

bool ChuuHanaNerveLie::execute(TSpineBase* spine) const {
  ChuuHana& e = chuuOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("lie");
    e.mLiePuffDone = 0;
    e.changeBck(ChuuHana::kAnmLie);
  }
  // Shrinks by 2 percent a step, so the model eases back to its position: -60 is about -30 after
  // 35 steps.
  e.mJumpOffset *= 0.98f;
  if ((spine->getStep() > 0 && !chuuAirborne(e)) || spine->getStep() > kChuuLongestLie) {
    // The dead nerve is set on an emptied stack before kill(), so no earlier nerve can resume.
    spine->clearStack();
    spine->setNerve(ChuuHanaNerveDead::get());
    e.kill();
  }
  return false;
}

bool ChuuHanaNerveRecover::execute(TSpineBase* spine) const {
  ChuuHana& e = chuuOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("recover");
    e.changeBck(ChuuHana::kAnmRecover);
    // The end test begins one step after the animation was changed.
    return false;
  }
  return e.isAnmEnd(kAnmBck);
}

// Does not end by itself; touchRuvio() and canBePushed() test for it to leave a dead flower out.
bool ChuuHanaNerveDead::execute(TSpineBase*) const { return false; }

// ---- the manager --------------------------------------------------------------------------------

ChuuHanaManager::ChuuHanaManager(const char* name) : TMinorEnemyManager(name) { gCurrentChuuHana = nullptr; }

ChuuHanaManager::~ChuuHanaManager() {
  // The block is always its own (the parameter blocks have no virtual destructor).
  delete getChuuParams();
  // The base destructor still runs after this and must not see the freed block.
  mParams = nullptr;
}

void ChuuHanaManager::load(ZSPInputStream& stream) {
  TMinorEnemyManager::load(stream);
  // An existing block is kept. If the allocation fails the pointer stays null and the flowers use
  // their fallback values.
  if (mParams == nullptr) mParams = new (std::nothrow) ChuuHanaParams(kChuuParamsPath);
}

void ChuuHanaManager::makeModelDataList() {
  static const ModelRow kModels[] = {{"default.bmd", kChuuModelFlags, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* ChuuHanaManager::createEnemy() {
  return makeWhole<ChuuHana>();
}

const char* ChuuHanaManager::railNameOf(std::int32_t entry) {
  if (entry == 0) return "kohana0";
  return entry <= 2 ? "kohana1" : "kohana2";
}

void ChuuHanaManager::initEnemyGroup() {
  // Bounded by the placements as well as the actor count; actors beyond them get no rail and no
  // flag.
  for (std::uint32_t i = 0; i < mCount && i < static_cast<std::uint32_t>(kPlacements); ++i) {
    auto* e = dynamic_cast<ChuuHana*>(mActors[i]);
    if (e == nullptr) continue;
    const auto entry = static_cast<std::int32_t>(i);
    // Without a conductor the rail is null, which placeOnRail() reports and refuses.
    TRailGraph* rail = gConductor != nullptr ? gConductor->getGraphByName(railNameOf(entry)) : nullptr;
    // Flowers on the same rail share one flag, so an alarm stays within the rail: flowers 1 and 2
    // rouse each other, flower 0 only itself.
    std::uint8_t* flag = &mGroupFlags[entry == 0 ? 0 : (entry <= 2 ? 1 : 2)];
    e->placeOnRail(rail, railNameOf(entry), flag);
  }
}

void ChuuHanaManager::updateBalloons() {
  const TCollisionTriangle* g = getPlayerGroundPolygon();
  const auto* on = g != nullptr ? static_cast<TLiveActor*>(g->mOwner) : nullptr;
  // Standing time adds up over several visits, since leaving does not reset the counter. It stops
  // at the cap, so the balloon opens once.
  if (on != nullptr && on->mActorKind == kStandKind && mStandCounter < kChuuStandCap) {
    if (++mStandCounter == kChuuStandCap) chuuBalloon(*this, 46);
  }
  if (mWaterHitCount >= 60 && mWaterHitCount < 80) {
    // Past the cap, so the standing balloon can no longer open; a hit count of 80 leaves the
    // window and keeps this one from repeating.
    mStandCounter = 1000;
    mWaterHitCount = 80;
    chuuBalloon(*this, 47);
  }
  if (mStretchCount == 5 || mStretchCount == 10) {
    // The extra count keeps the balloon from opening again on the next frame. After the fifth it
    // stands at 6, so four more bounces bring the second one at 10.
    ++mStretchCount;
    chuuBalloon(*this, 49);
  }
  if (mTeeterCount == 1) {
    mTeeterCount = 2;
    // The first teeter also silences the water balloon, by moving its count out of the window.
    mWaterHitCount = 80;
    chuuBalloon(*this, 48);
  }
}

void ChuuHanaManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  // Only passes with this flag count, so the standing time is measured in such passes.
  if ((passFlags & 0x2u) != 0) updateBalloons();
  TMinorEnemyManager::perform(passFlags, context);
}
