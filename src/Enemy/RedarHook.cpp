/*
 * Drives a hook along its rail and carries the player who hangs from the grip below it. On a
 * movement pass (flag 0x1) RedarHook::perform runs the base update, stores the step the hook made
 * and then performs the grip, which places itself under the new position. On a later pass without
 * that flag the grip requests the same step for the hanging player. The nerve picks the node,
 * moves the hook and sets the pause; perform counts the pause down.
 */
#include "Enemy/RedarHook.h"

#include <cmath>
#include <new>

#include "Enemy/MinorEnemy.h"
#include "Enemy/RailGraph.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Strategic/MathHelpers.h"
#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGViewObj.h"
#include "port/console/os/os.h"
#include "port/route.h"

namespace {

constexpr char kHookParamsPath[] = "/enemy/riccohook.prm";
constexpr char kHookTraceFamily[] = "enemy6";
constexpr char kHookModel[] = "riccohook.bmd";
constexpr std::uint32_t kHookModelLoadFlags = 0x10000000;
constexpr char kHookGripName[] = "\x83\x74\x83\x62\x83\x4E\x82\xC2\x82\xA9\x82\xDD";  // フックつかみ
constexpr char kHookObjectGroup[] =
    "\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4E\x83\x67\x83\x4F\x83\x8B\x81\x5B\x83\x76";  // オブジェクトグループ
constexpr std::uint32_t kHookGripHitFlags = 0x80000000;
constexpr std::uint32_t kHookMsgGrab = 5;
constexpr std::uint32_t kHookMsgRelease = 7;
constexpr std::uint32_t kHookMsgLetGo = 8;
constexpr float kHookTurnSpeed = 10.0f;

// The cast is unchecked, so the hook's nerve may run only on a spine whose owner is a RedarHook.
RedarHook& hookOf(TSpineBase* spine) { return *static_cast<RedarHook*>(spine->getOwner()); }

// The family test comes first, so an untraced run converts no name. The name is logged as hex
// because it can hold Shift-JIS bytes, as the default one does.
void traceHook(const TLiveActor& actor, const char* event) {
  if (!port::trace_family_on(kHookTraceFamily)) return;
  char hex[96];
  enemyNameHex(actor.mName, hex, sizeof hex);
  port::trace_family(kHookTraceFamily, "%s %s at %.3f %.3f %.3f", event, hex, actor.mPosition.x, actor.mPosition.y,
                     actor.mPosition.z);
}

}  // namespace

// The file is read in this body because the derived class's parameters are constructed only after
// the base constructor has returned.
RedarHookParams::RedarHookParams(const char* path) : TGenericEnemyParams(path, false) { load(); }

// ---- the grip -----------------------------------------------------------------------------------

RedarHookGrip::RedarHookGrip(const char* name, RedarHook* hook) : TLiveActor(name), mHook(hook) {
  // The hit size is taken from the parameters once, here. Without parameters it falls back to the
  // values RedarHookParams itself starts with.
  const RedarHookParams* params = hook != nullptr ? hook->getHookParams() : nullptr;
  const float radius = params != nullptr ? params->mSLHitRadius.get() : 120.0f;
  const float height = params != nullptr ? params->mSLHitHeight.get() : 900.0f;
  setupHit(kActorKind, 1, kHookGripHitFlags, radius, height, radius, height);
  mLiveFlag |= LIVE_NO_GROUND_CHECK;
}

// Read at each call, unlike the hit size, and still answered when mHook is null: the radius is
// then 30.
float RedarHookGrip::getDamageRadius() const {
  const RedarHookParams* params = mHook != nullptr ? mHook->getHookParams() : nullptr;
  return params != nullptr ? params->mSLHangRadius.get() : 30.0f;
}

void RedarHookGrip::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & 0x1) != 0 && mHook != nullptr) {
    // Placed from the hook's position instead of by adding steps, so the distance cannot drift: a
    // hook at height 1500 puts the grip at 600.
    mPosition = {mHook->mPosition.x, mHook->mPosition.y - kDrop, mHook->mPosition.z};
  }
  HitActor::perform(passFlags, context);
  // Carried once per hook frame, however many lists perform the grip.
  if ((passFlags & 0x1) == 0 || mHook == nullptr || mHanging == nullptr || mCarriedFrame == mHook->mMoveFrames) return;
  // Marked before the move, so a second perform in the same hook frame stops at the test above.
  // Both counters start at 0, so nothing is carried before the hook's first movement pass.
  mCarriedFrame = mHook->mMoveFrames;
  const Vec& move = mHook->mFrameMove;
  // The step is added to the player's own position, which keeps his offset from the grip: a step
  // of (4, 0, 0) asks a player at x 100 to go to x 104.
  const Vec to = {mHanging->mPosition.x + move.x, mHanging->mPosition.y + move.y, mHanging->mPosition.z + move.z};
  if (auto* live = dynamic_cast<TLiveActor*>(mHanging)) {
    live->moveRequest(to);
  } else if (auto* player = dynamic_cast<TRuvio*>(mHanging)) {
    player->moveRequest(to);
  }
}

// The sender's kind must match exactly. A grab while someone hangs replaces the pointer, and a
// let-go clears it even if nobody hangs.
bool RedarHookGrip::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (sender == nullptr || sender->mActorKind != kPlayerKind) return false;
  if (message == kHookMsgGrab) {
    mHanging = sender;
    traceHook(*this, "grabbed");
    return true;
  }
  if (message == kHookMsgRelease || message == kHookMsgLetGo) {
    mHanging = nullptr;
    traceHook(*this, "let-go");
    return true;
  }
  return false;
}

// ---- the hook -----------------------------------------------------------------------------------

RedarHook::RedarHook(const char* name) : TGenericEnemy(name) {}

RedarHook::~RedarHook() {
  if (mGrip == nullptr) return;
  // A listed grip belongs to its group (and the stage heap) from then on: it is only cut loose.
  mGrip->mHook = nullptr;
  // With mHook null a surviving grip keeps its last place and carries nobody, so it does not reach
  // into the destroyed hook.
  mGrip->mHanging = nullptr;
  if (mGripListed == 0) delete mGrip;
}

RedarHookParams* RedarHook::getHookParams() const { return static_cast<RedarHookParams*>(getParams()); }

float RedarHook::moveSpeed() const {
  const RedarHookParams* params = getHookParams();
  return params != nullptr ? params->mSLMoveSpeed.get() : 4.0f;
}

void RedarHook::init(TActorManagerBase* manager) {
  TGenericEnemy::init(manager);
  if (mSpine != nullptr) mSpine->initNerve(RedarHookNerveMove::get());
  mHitFlags |= kHitNoCheck;
  // Made once even if init runs again, and after the base init, since the grip's constructor asks
  // this hook for its parameters.
  if (mGrip == nullptr) {
    mGrip = new (std::nothrow) RedarHookGrip(kHookGripName, this);
    if (mGrip != nullptr) mGrip->mPosition = {mPosition.x, mPosition.y - RedarHookGrip::kDrop, mPosition.z};
  }
  listGrip();
  if (mTracer != nullptr) {
    mTracer->mPrevious = -1;
    if (hasUsableRail()) goToNextGraphNode();
  }
  mMoveSpeed = moveSpeed();
  mTurnSpeed = kHookTurnSpeed;
  mLiveFlag |= LIVE_NO_GROUND_CHECK;
}

// Appends at most once. When the group is not found the flag stays 0, so afterLoad can try again
// and the destructor still deletes the grip.
void RedarHook::listGrip() {
  if (mGrip == nullptr || mGripListed != 0) return;
  if (auto* group = dynamic_cast<TViewObjPtrListT*>(
          TNameRefFactory::searchRoot(TNameRef::hashName(kHookObjectGroup), kHookObjectGroup))) {
    group->append(mGrip);
    mGripListed = 1;
  }
}

void RedarHook::afterLoad() {
  TGenericEnemy::afterLoad();
  listGrip();
}

// A true result also guarantees that mTracer and its graph are not null, which the nerve relies on
// when it reads them on arrival.
bool RedarHook::hasUsableRail() {
  const TRailGraph* rail = mTracer != nullptr ? mTracer->mGraph : nullptr;
  if (rail != nullptr && !rail->isNullRail() && rail->getNodeCount() >= 2) return true;
  if (mRailRefused == 0) {
    mRailRefused = 1;
    char hex[96];
    enemyNameHex(mName, hex, sizeof hex);
    const std::int32_t count = rail != nullptr && !rail->isNullRail() ? rail->getNodeCount() : 0;
    OSPrintReport("[enemy] %s: rail \"%s\" has %d nodes, 2 are needed; the hook stays where it is\n", hex,
                  rail != nullptr && rail->getName() != nullptr ? rail->getName() : "", static_cast<int>(count));
    traceHook(*this, "rail-refused");
  }
  return false;
}

void RedarHook::perform(std::uint32_t passFlags, TGfxContext& context) {
  // Saved before the base update, so mFrameMove is the distance really covered in this pass,
  // whatever moved the hook.
  const Vec before = mPosition;
  TGenericEnemy::perform(passFlags, context);
  if ((passFlags & 0x1) != 0) {
    // Count and step are both renewed before the grip is performed below; the new count is what
    // allows one more carry.
    ++mMoveFrames;
    mFrameMove = {mPosition.x - before.x, mPosition.y - before.y, mPosition.z - before.z};
  }
  if (mGrip != nullptr) mGrip->perform(passFlags, context);
  if ((passFlags & 0x1) == 0) return;
  // The pause shrinks once per movement pass, and the travel sound is left out meanwhile.
  if (mPauseCount > 0) {
    --mPauseCount;
    return;
  }
  startMapObjSoundAt((mManagerIndex % 2) == 0 ? kSoundEven : kSoundOdd, mPosition);
}

bool RedarHookNerveMove::execute(TSpineBase* spine) const {
  RedarHook& e = hookOf(spine);
  const bool railOk = e.hasUsableRail();
  // Yaw 0 gives the direction (0, 0, 1) and yaw 90 gives (1, 0, 0). The choice does not wait for
  // the pause to end, so a standing hook already has its next target.
  if (spine->getStep() == 0 && railOk) {
    e.goToGraphNodeToward({sinDegTable(e.mRotation.y), 0.0f, cosDegTable(e.mRotation.y)});
  }
  const Vec target = e.getWalkTargetPos();
  const Vec d = {target.x - e.mPosition.x, target.y - e.mPosition.y, target.z - e.mPosition.z};
  const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // With a usable rail dist is at least 10 in this branch, so the division below cannot be by
  // zero. At speed 4 a hook 12 away lands 8 away and has arrived at the next check. A speed under
  // 20 cannot jump across the arrival sphere: from 10 away it ends less than 10 beyond the node.
  if (!railOk || dist >= RedarHook::kArrivedDistance) {
    if (!railOk || e.mPauseCount > 0) return false;
    const float speed = e.moveSpeed();
    e.mPosition = {e.mPosition.x + d.x / dist * speed, e.mPosition.y + d.y / dist * speed,
                   e.mPosition.z + d.z / dist * speed};
    return false;
  }
  const TRailGraph* rail = e.mTracer->mGraph;
  const std::int32_t node = e.mTracer->mCurrent;
  // The tracer's node starts at -1, so the index is checked before the flags are read.
  if (node >= 0 && node < rail->getNodeCount() && (rail->getNodeFlags(node) & RedarHook::kPauseNodeFlag) != 0) {
    // The raw 16-bit value is used unscaled: 120 means a count of 120.
    e.mPauseCount = rail->getNode(node).mNode->mValueA;
    traceHook(e, "pause");
  } else {
    traceHook(e, "arrived");
  }
  // Pushing the same nerve again brings back step 0, which chooses the next node.
  spine->pushNerve(RedarHookNerveMove::get());
  return true;
}

// ---- the manager --------------------------------------------------------------------------------

RedarHookManager::RedarHookManager(const char* name) : EnemyManager(name) {}

RedarHookManager::~RedarHookManager() = default;

RedarHookParams* RedarHookManager::getHookParams() const { return static_cast<RedarHookParams*>(mParams); }

void RedarHookManager::load(ZSPInputStream& stream) {
  // Kept on a repeated load. A failed allocation leaves mParams null.
  if (mParams == nullptr) mParams = new (std::nothrow) RedarHookParams(kHookParamsPath);
  EnemyManager::load(stream);
}

void RedarHookManager::makeModelDataList() {
  static const ModelRow kModels[] = {{kHookModel, kHookModelLoadFlags, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}
