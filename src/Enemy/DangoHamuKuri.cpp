/*
 * Runs a tower of stacked enemies as a linked list: mAbove and mBelow join neighbours, mBase names
 * the bottom one, and the mHolder and mHeldObj pair repeats the same order for carrying. The base
 * builds the list when it starts walking, taking members from the conductor and adding them at the
 * top. From then on each carried member is placed from its carrier's matrix, with its own sway and
 * spin on top. Water hits and the fall-out check are where links are cut. Resetting a member
 * clears its links, so it must come before linking. Both managers borrow the walker manager's
 * models when they can.
 */
#include "Enemy/DangoHamuKuri.h"

#include "System/NameRefGen.h"

#include "Enemy/DoroHamuKuri.h"

#include <cmath>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/Launcher.h"
#include "Enemy/RailGraph.h"
#include "MapObj/Coin.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjBase.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModelInstance.h"

namespace {

constexpr std::uint32_t kLastMessage = 15;
constexpr std::uint32_t kNoRewardEurope = 0x40000;
constexpr float kDegToRad = 0.0174532925f;
// A knocked-off top member flies off at this speed, up at 1, lifted 20.
constexpr float kKnockOffSpeed = 5.0f;
// The base's hop with its tower.
constexpr float kHopLift = 10.0f;
constexpr float kHopSpeed = 2.0f;
constexpr std::int32_t kStackWaitRandomFrames = 30;

// The cast is unchecked, so a nerve that uses it may only run on the spine of a DangoHamuKuri or a
// class derived from it.
DangoHamuKuri& dangoOf(TSpineBase* spine) { return *static_cast<DangoHamuKuri*>(spine->getOwner()); }



}  // namespace

// The parent is told not to load because mSLNumArray is constructed only after it. Loading waits
// for this body, when the block is complete.
BossDangoHamuKuriParams::BossDangoHamuKuriParams(const char* path, bool loadNow) : HamuKuriParams(path, false) {
  if (!loadNow) return;
  load();
  refreshRanges();
}

// ---- a tower member -------------------------------------------------------------------------------

DangoHamuKuri::DangoHamuKuri(const char* name) : HamuKuri(name) {}

void DangoHamuKuri::init(TActorManagerBase* manager) {
  HamuKuri::init(manager);
  // Comes after the parent's init so that this nerve is the one that stands. The base goes through
  // here too and then puts its own nerve in its place.
  if (mSpine != nullptr) mSpine->initNerve(HamuKuriNerveStackWait::get());
  mActorKind = kActorKind;
}

// Calls TMarchEnemy's reset directly and skips HamuKuri's, so the inherited chestnut fields have
// to be set by hand here.
void DangoHamuKuri::reset() {
  TMarchEnemy::reset();
  mLiveFlag &= ~LIVE_HIDDEN;
  const HamuKuriParams* params = getHamuParams();
  mGiveUpLength = params != nullptr ? params->mSLGiveUpLength.get() : 2000.0f;
  mFellHigh = 0;
  mChained = 0;
  mKicked = 0;
  mBase = nullptr;
  mAbove = nullptr;
  mBelow = nullptr;
  // A random starting phase keeps the members from swaying in step.
  mSwayPhase = gameRandUnit();
  if (mAnmModel != nullptr) mAnmModel->calc();
}

void DangoHamuKuri::perform(std::uint32_t passFlags, TGfxContext& context) {
  // A chestnut that never joined a tower is neither moved nor drawn.
  if (mBase == nullptr) return;
  // While the base is still in its walk-start nerve the tower is being put together, so its
  // members wait.
  if (mBase->getSpine() != nullptr && mBase->getSpine()->getCurrentNerve() == TMarchEnemyNerveWalkStart::get()) return;
  TMinorEnemy::perform(passFlags, context);
}

bool DangoHamuKuri::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message > kLastMessage) return false;
  if (message == kMsgTake && isTowerBase()) return false;
  return TMinorEnemy::receiveMessage(sender, message);
}

// Although const, this recalculates the model and rewrites mCarryMtx. The result points into this
// object and changes with the next call, so a caller that needs it longer must copy it.
const float (*DangoHamuKuri::getTakeMtx() const)[4] {
  if (mAnmModel != nullptr) mAnmModel->calc();
  Vec joint = mPosition;
  getJointPos(mCarryJoint, &joint);
  if (isTowerBase()) joint.y += kBaseRaise;
  // Every member takes the base's yaw, so the tower turns as one. A chestnut without a base uses
  // its own.
  const float yaw = (mBase != nullptr ? mBase->mRotation.y : mRotation.y) * kDegToRad;
  MTXMakeRotation(mCarryMtx, 'y', yaw);
  mCarryMtx[0][3] = joint.x;
  mCarryMtx[1][3] = joint.y;
  mCarryMtx[2][3] = joint.z;
  return mCarryMtx;
}

void DangoHamuKuri::setModelBaseMtx() {
  Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  if (model != nullptr) model->mScale = mScale;
  // Both sides of the hold must agree. If the holder no longer names this member, it is placed
  // like a free enemy.
  const float(*carry)[4] = mHolder != nullptr && mHolder->mHeldObj == this ? mHolder->getTakeMtx() : nullptr;
  if (carry == nullptr) {
    TGenericEnemy::setModelBaseMtx();
    return;
  }
  // A wobble starts at 1 degree and gains 40 per call: 41, 81 and so on, until the ninth call
  // gives 361 and ends it. The rest angle is then -(10 + 10 * r), for example -15 for r = 0.5.
  if (mWobbling != 0) {
    mSpin += kWobbleSpin;
    if (mSpin > 360.0f) {
      mSpin = -(10.0f + 10.0f * gameRandUnit());
      mWobbling = 0;
    }
  }
  // The member directly above a wobbling one turns the opposite way: 121 below gives -121 here.
  // Once the carrier stops, the last copied angle stays.
  if (mBelow != nullptr && mBelow->mWobbling != 0) mSpin = -mBelow->mSpin;
  Mtx moved;
  MTXTranslateMatrix(carry, moved, 0.0f, 0.0f, 0.0f);
  // The sway in the carrier's frame, then the spin and the roll.
  Mtx local;
  makeRotMtxDeg(local, 0.0f, mSpin, mRoll);
  // The sway goes into the translation column, so this member's own spin does not turn it, while
  // the carrier's yaw does.
  local[0][3] = mSway.x;
  local[1][3] = mSway.y;
  local[2][3] = mSway.z;
  Mtx out;
  MTXMultiplyMatrix(moved, local, out);
  if (model != nullptr) MTXCopyMatrix(out, model->mBaseMatrix);
  // Written back so that sounds, distances to the player and a later knock-off start from where
  // the member is drawn.
  mPosition = {out[0][3], out[1][3], out[2][3]};
}

void DangoHamuKuri::sway() {
  // The wrap comes before the step: 1.005 becomes 0.005 and then 0.015. At 0.01 per call one full
  // circle takes 100 calls.
  mSwayPhase = (mSwayPhase > 1.0f ? mSwayPhase - 1.0f : mSwayPhase) + kSwayStep;
  const bool chasing = mBase != nullptr && mBase->isChasing();
  const float amplitude = chasing ? kSwayChasing : kSway;
  mSway.x = cosDegTable(mSwayPhase * 360.0f) * amplitude;
  mSway.y = 0.0f;
  mSway.z = sinDegTable(mSwayPhase * 360.0f) * amplitude;
  // As long as the base is in view its members are too, so the tower is not drawn with gaps.
  if (mBase != nullptr && mBase != this && (mBase->mLiveFlag & LIVE_CLIPPED) == 0) mLiveFlag &= ~LIVE_CLIPPED;
}

void DangoHamuKuri::control() {
  HamuKuri::control();
  sway();
}

void DangoHamuKuri::updateAnmSound() {
  HamuKuri::updateAnmSound();
  if (mBase != nullptr) mLiveFlag &= ~LIVE_CLIPPED;
}

void DangoHamuKuri::hitByWater(HitActor* sender) {
  if (mAbove != nullptr) {
    if (mBelow != nullptr) {
      // If the carrier is already wobbling this member is mirroring its spin, so no second wobble
      // is started.
      if (mBelow->mWobbling == 0) {
        mWobbling = 1;
        mSpin = 1.0f;
        startMapObjSoundAt(kWobbleSound, mPosition);
        trace("wobble", mPosition);
      }
    } else if (!isAirborne(*this)) {
      // The base hops, and the tower with it.
      mPosition.y += kHopLift;
      mLiveFlag |= LIVE_AIRBORNE;
      mVelocity = {0.0f, kHopSpeed, 0.0f};
      mSpine->pushNerve(TMinorEnemyNerveSpinJump::get());
      trace("tower-hop", mPosition);
    }
    // Whatever carries another member stops here. The release below is only for the top, which has
    // nothing resting on it.
    return;
  }
  if (mBelow == nullptr) {
    HamuKuri::hitByWater(sender);
    return;
  }
  // The top of a tower.
  DangoHamuKuri* carrier = mBelow;
  // The timer is tested first, so no release message is sent while it is above 1. If the release
  // is refused, all links stay as they were.
  if (mWaterHitTimer > 1 || !receiveMessage(carrier, kMsgRelease)) return;
  // The hold and the tower links are cut on both sides, because placing tests the first and
  // hitByWater the second. mBase stays set: perform skips a member without one, and checkFallOut
  // still lets this one die with the base.
  mHolder = nullptr;
  if (carrier->mHeldObj == this) carrier->mHeldObj = nullptr;
  carrier->mAbove = nullptr;
  mBelow = nullptr;
  // A value of 1 passes the timer test above, so the carrier, now the top, can be knocked off in
  // its turn.
  carrier->mWaterHitTimer = 1;
  mSpine->setNerve(TMarchEnemyNerveGraphWander::get());
  mSpin = 0.0f;
  mRoll = 0.0f;
  const Vec* player = currentPlayerPosition();
  // Without a player the difference is zero and the member only goes up. Height counts in the
  // normalising: an offset of (30, 40, 0) gives (0.6, 0.8, 0), so a sideways speed of 3 and not 5.
  const Vec away = vec3NormalisedOrZero(vec3Sub(mPosition, player != nullptr ? *player : mPosition));
  mVelocity = {kKnockOffSpeed * away.x, 1.0f, kKnockOffSpeed * away.z};
  mPosition.y += 20.0f;
  mLiveFlag |= LIVE_AIRBORNE;
  mWobbling = 0;
  trace("knocked-off", mPosition);
}

bool DangoHamuKuri::becomeBlock() {
  if (mBelow != nullptr) return false;
  return TMinorEnemy::becomeBlock();
}

void DangoHamuKuri::startChase() { changeBck(mAbove != nullptr ? kAnmWalk : kAnmRun); }

void DangoHamuKuri::touchRuvio() {
  const Vec* player = currentPlayerPosition();
  const bool playerAbove = player != nullptr && player->y - mPosition.y >= kAboveHeight;
  if (mBelow != nullptr || !playerAbove) {
    HamuKuri::touchRuvio();
    return;
  }
  // With the player on top of the lowest or a loose member, ordinary contact is skipped and only a
  // chasing base makes it attack.
  if (mBase != nullptr && mBase->isChasing()) attackRuvio();
}

void DangoHamuKuri::checkFallOut() {
  // A carried member gets its position from its carrier, so only one with nothing below runs the
  // fall-out test.
  if (mBelow == nullptr) TMinorEnemy::checkFallOut();
  // A member above that is gone (removed, or dead) is forgotten: the tower ends below it.
  if (mAbove != nullptr && (mAbove->mLiveFlag & LIVE_DEAD) != 0) {
    if (mHeldObj == mAbove) mHeldObj = nullptr;
    // Cleared only if it still points here, so a member already linked to another carrier keeps
    // that link.
    if (mAbove->mBelow == this) mAbove->mBelow = nullptr;
    mAbove = nullptr;
  }
  if (mBase == nullptr || mBase == this || isDying()) return;
  // The members above one that is gone or dying go with it, as the tower goes with its base.
  const bool holderGone = mBelow != nullptr && ((mBelow->mLiveFlag & LIVE_DEAD) != 0 || mBelow->isDying());
  // A death climbs one member at a time through mBelow, while the test on the base reaches the
  // whole tower at once. The isDying test above keeps the death from being restarted on each call.
  if (!holderGone && !mBase->isDying() && !mBase->isCrashing()) return;
  // The tower goes with its base.
  restartDie(mSpine->getDefaultNerve());
  mLiveFlag |= regionalLiveFlag(kNoRewardEurope);
}

bool DangoHamuKuri::isAttackable(std::uint32_t message) {
  (void)message;
  return !isInTower();
}

bool DangoHamuKuri::canBePushed(const TLiveActor* other) const { return TMinorEnemy::canBePushed(other); }

// ---- the tower's base -----------------------------------------------------------------------------

BossDangoHamuKuri::BossDangoHamuKuri(const char* name) : DangoHamuKuri(name) {}

// Goes past DangoHamuKuri's perform on purpose: the base is its own mBase, so the walk-start test
// there would stop it in that nerve and it would never leave.
void BossDangoHamuKuri::perform(std::uint32_t passFlags, TGfxContext& context) { TMinorEnemy::perform(passFlags, context); }

void BossDangoHamuKuri::init(TActorManagerBase* manager) {
  DangoHamuKuri::init(manager);
  // Only the boss manager makes the boss block (the parameter blocks have no type of their own).
  mBossParams = dynamic_cast<BossDangoHamuKuriManager*>(mManager) != nullptr
                    ? static_cast<BossDangoHamuKuriParams*>(getHamuParams())
                    : nullptr;
  if (mSpine != nullptr) mSpine->initNerve(TMarchEnemyNerveWalkStart::get());
  mBase = this;
}

void BossDangoHamuKuri::reset() {
  DangoHamuKuri::reset();
  // The parent's reset has just cleared this. Without it isTowerBase would be false and the base
  // could be taken.
  mBase = this;
  mMemberCount = 0;
}

void BossDangoHamuKuri::control() {
  HamuKuri::control();
  sway();
}

std::int32_t BossDangoHamuKuri::memberLimit() const {
  return mBossParams != nullptr ? mBossParams->mSLNumArray.get() : kDefaultMembers;
}

void BossDangoHamuKuri::startWalk() {
  changeBck(kAnmSet);
  // Makes one attempt per wanted member. A failed one is not repeated, so the tower may end up
  // shorter.
  for (std::int32_t i = 0, n = memberLimit(); i < n; ++i) addMember();
}

void BossDangoHamuKuri::addMember() {
  // With a limit of 3 the counts 0, 1 and 2 pass. Knocking a member off does not lower the count,
  // so it is not replaced until the base is reset.
  if (mMemberCount >= memberLimit() || gConductor == nullptr) return;
  auto* member = dynamic_cast<DangoHamuKuri*>(gConductor->makeOneEnemyAppear(mPosition, kDangoManagerName, 0));
  if (member == nullptr || member == this) return;
  // Must come before the linking below, since it clears mBase, mAbove and mBelow.
  member->reset();
  member->getSpine()->clearStack();
  member->getSpine()->setNerve(HamuKuriNerveStackWait::get());
  // The carrier's matrix places it.
  member->mPosition = {0.0f, 0.0f, 0.0f};
  // Sharing the base's graph lets a member that is knocked off wander the same rail.
  member->mTracer->setGraph(mTracer->mGraph);
  ++mMemberCount;
  DangoHamuKuri* top = this;
  while (top->mAbove != nullptr) top = top->mAbove;
  top->mAbove = member;
  member->mBelow = top;
  // The carrier records the member only if the take is accepted; setModelBaseMtx needs both sides
  // to place it on the tower.
  if (member->receiveMessage(top, kMsgTake)) top->mHeldObj = member;
  member->mBase = this;
  member->mHitFlags &= ~kHitNoCheck;
  member->trace("stacked", mPosition);
}

void BossDangoHamuKuri::dropCarriedItem() {
  if (mCarriedItem == nullptr) return;
  MapObjBase* item = mCarriedItem;
  if (item->mActorKind == ItemManager::kCoinKind) {
    // For a coin a fresh one is requested and the carried one only tells the kind, so mCarriedItem
    // is kept unless the manager returns that same object. Other items are released themselves and
    // then forgotten.
    item = gpItemManager != nullptr ? gpItemManager->appearItemOfKind(ItemManager::kCoinKind) : nullptr;
  } else {
    item->appear();
  }
  // With no item to be had, mCoinsToDrop is left unchanged.
  if (item == nullptr) return;
  item->mPosition = mPosition;
  item->mVelocity = {0.0f, 20.0f, 0.0f};
  item->mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
  --mCoinsToDrop;
  if (item == mCarriedItem) mCarriedItem = nullptr;
}

// ---- managers -------------------------------------------------------------------------------------

bool shareWalkerModels(HamuKuriManager& tower) {
  auto* walker = gConductor != nullptr ? dynamic_cast<HamuKuriManager*>(gConductor->findManagerByName(kHamuKuriManagerName))
                                       : nullptr;
  if (walker == nullptr || walker == &tower) return false;
  // The lists are shared by pointer, not copied, and the counts must go with them.
  tower.mModelList = walker->getModelDataList();
  tower.mAnmData = walker->getAnmModelData();
  tower.mModelCount = walker->mModelCount;
  tower.mFlaggedModelCount = walker->mFlaggedModelCount;
  // A walker manager without a list yet also counts as failure, and the caller then builds its
  // own.
  return tower.mModelList != nullptr;
}

DangoHamuKuriManager::DangoHamuKuriManager(const char* name) : HamuKuriManager(name) {}

void DangoHamuKuriManager::makeModelDataList() {
  if (!shareWalkerModels(*this)) HamuKuriManager::makeModelDataList();
}

TGenericEnemy* DangoHamuKuriManager::createEnemy() {
  return makeWhole<DangoHamuKuri>("\x82\xBE\x82\xF1\x82\xB2\x83\x6E\x83\x80\x83\x4E\x83\x8A");  // だんごハムクリ
}

HamuKuriParams* DangoHamuKuriManager::makeParams() { return new (std::nothrow) HamuKuriParams("/enemy/dangohamukuri.prm"); }

BossDangoHamuKuriManager::BossDangoHamuKuriManager(const char* name) : HamuKuriManager(name) {
  HamuKuriManager::switchBallSearchOff();
}

void BossDangoHamuKuriManager::makeModelDataList() {
  if (!shareWalkerModels(*this)) HamuKuriManager::makeModelDataList();
}

TGenericEnemy* BossDangoHamuKuriManager::createEnemy() {
  return makeWhole<BossDangoHamuKuri>("\x83\x7B\x83\x58\x82\xBE\x82\xF1\x82\xB2\x83\x6E\x83\x80\x83\x4E\x83\x8A");  // ボスだんごハムクリ
}

HamuKuriParams* BossDangoHamuKuriManager::makeParams() {
  // BossDangoHamuKuri's init casts this manager's block to this type without a check, so the type
  // made here must stay the same.
  return new (std::nothrow) BossDangoHamuKuriParams("/enemy/bossdangohamukuri.prm");
}

// ---- nerves ---------------------------------------------------------------------------------------

bool HamuKuriNerveStackWait::execute(TSpineBase* spine) const {
  DangoHamuKuri& e = dangoOf(spine);
  if (spine->getStep() == 0) e.traceNerve("stack-wait");
  // Runs on steps 0 and 1, so the frame is drawn twice and the second draw stands.
  if (spine->getStep() < 2) {
    e.setWaitAnm();
    Z3DFramePlayer* frames = e.mAnmModel != nullptr ? e.mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr;
    // The remainder by 31 gives 0 to 30 inclusive, so stacked members do not animate in unison.
    if (frames != nullptr) frames->mFrame = static_cast<float>(port::game_rand() % (kStackWaitRandomFrames + 1));
  }
  // Never finishes by itself; a member leaves it when another nerve is set, as on being knocked
  // off.
  return false;
}

// ---- factory --------------------------------------------------------------------------------------

TNameRef* makeBossDangoHamuKuri(const char* defaultName) { return makeWhole<BossDangoHamuKuri>(defaultName); }
TNameRef* makeDangoHamuKuriManager(const char* defaultName) { return new (std::nothrow) DangoHamuKuriManager(defaultName); }
TNameRef* makeBossDangoHamuKuriManager(const char* defaultName) {
  return new (std::nothrow) BossDangoHamuKuriManager(defaultName);
}
