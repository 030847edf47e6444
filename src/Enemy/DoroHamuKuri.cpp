/*
 * Drives the theft of the player's cap and what follows from it. A touch goes through stealCap,
 * which makes the cap item appear, then handCap, which picks a carrier and launches it; later a
 * push between two mud chestnuts can end in rob, which passes the cap on. The manager's
 * mCapCarrier is the state they share: it blocks a second theft, turns wandering chestnuts into
 * followers and is compared by the follow nerve at each step. Theft and robbery both go through
 * takeCap, which keeps the carrying flag, mCapCarrier and the moustache's owner in step.
 */
#include "Enemy/DoroHamuKuri.h"

#include "System/NameRefGen.h"

#include <new>

#include "Enemy/RailGraph.h"
#include "Map/MapCollision.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjBase.h"
#include "MapObj/MapObjFactory.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/screenfx/Mirror.h"

namespace {


DoroHamuKuri& doroOf(TSpineBase* spine) { return *static_cast<DoroHamuKuri*>(spine->getOwner()); }

// Its jump at `target` starting upward at `upSpeed`, under its own gravity.
void jumpAt(TLiveActor& e, const Vec& from, const Vec& target, float upSpeed) {
  const float to[3] = {target.x, target.y, target.z};
  const float start[3] = {from.x, from.y, from.z};
  float v[3];
  calcJumpVelocity(to, start, upSpeed, e.getGravity(), TLiveActor::kMaxFallSpeed, v);
  // The old velocity is replaced, not added to, so any speed the enemy had before the jump is
  // lost.
  e.mVelocity = {v[0], v[1], v[2]};
  e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
}


}  // namespace

MapObjBase* makeStageCap() {
  MapObjBase* cap = makeMapObjByName("ruvio_cap", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
  if (cap != nullptr) cap->makeObjDead();
  return cap;
}

// ---- the moustache --------------------------------------------------------------------------------

TMirrorActor* makeMoustache(TLiveActor* chestnut, const TMoustacheModel& model) {
  // Without its model file nothing is made: a moustache made and given back would be freed on the
  // stage's solid heap, which refuses it aloud.
  TSharedModelData* shared = createSharedModelData(model.mPath, kMoustacheLoadFlags);
  if (shared == nullptr) return nullptr;
  auto* moustache = new (std::nothrow) TMirrorActor(chestnut, model.mJoint, shared, kMoustacheModelFlags,
                                                    "\x82\xD0\x82\xB0");  // ひげ
  // A mirror actor can be built and still hold no model. Dropping it here leaves callers with two
  // cases only: null, or a moustache that can be drawn.
  if (moustache != nullptr && moustache->mModel == nullptr) {
    delete moustache;
    return nullptr;
  }
  return moustache;
}

void bindMoustache(TMirrorActor* moustache, TLiveActor* chestnut) {
  if (moustache != nullptr) moustache->mActor = chestnut;
}

// The cast also covers a moustache bound to nothing or to some other actor: both give null and
// count as not shown. handCap starts a carrier with LIVE_HIDDEN set, so the moustache stays unseen
// until that bit is cleared.
bool isMoustacheShown(const TMirrorActor* moustache) {
  if (moustache == nullptr) return false;
  const auto* chestnut = dynamic_cast<const HamuKuri*>(moustache->mActor);
  constexpr std::uint32_t kGone = TLiveActor::LIVE_DEAD | TLiveActor::LIVE_HIDDEN | TLiveActor::LIVE_CLIPPED;
  return chestnut != nullptr && chestnut->mCarriesCap != 0 && (chestnut->mLiveFlag & kGone) == 0;
}

void performMoustache(TMirrorActor* moustache, std::uint32_t passFlags, TGfxContext& context) {
  if (isMoustacheShown(moustache)) moustache->perform(passFlags, context);
}

// ---- the chestnut ---------------------------------------------------------------------------------

DoroHamuKuri::DoroHamuKuri(const char* name) : HamuKuri(name) {}

DoroHamuKuriManager* DoroHamuKuri::getDoroManager() const { return dynamic_cast<DoroHamuKuriManager*>(mManager); }

void DoroHamuKuri::init(TActorManagerBase* manager) {
  HamuKuri::init(manager);
  mActorKind = kActorKind;
  DoroHamuKuriManager* own = getDoroManager();
  // One moustache serves the whole manager, so only the chestnut with index 0 makes it, and the
  // null test keeps a repeated init from making another. It starts out bound to that chestnut;
  // takeCap binds it to the real carrier later.
  if (own != nullptr && mManagerIndex == 0 && own->mMoustache == nullptr) own->mMoustache = makeMoustache(this, kDoroMoustache);
}

void DoroHamuKuri::reset() {
  // This names TMarchEnemy directly, so anything HamuKuri adds to reset does not run for a mud
  // chestnut.
  TMarchEnemy::reset();
  // Because the hidden bit is cleared here, handCap has to set it after calling reset, not before.
  mLiveFlag &= ~LIVE_HIDDEN;
  const HamuKuriParams* params = getHamuParams();
  mGiveUpLength = params != nullptr ? params->mSLGiveUpLength.get() : 2000.0f;
  mFellHigh = 0;
  mChained = 0;
  mKicked = 0;
  // Nerves pushed earlier, such as the chase after the carrier, are dropped first, so nothing is
  // left on the stack to return to after the walk start.
  mSpine->clearStack();
  mSpine->setDefaultNerve(TMarchEnemyNerveWalkStart::get());
  mSpine->setNerve(TMarchEnemyNerveWalkStart::get());
}

void DoroHamuKuri::adjustMove() {
  const DoroHamuKuriManager* own = getDoroManager();
  const HamuKuri* carrier = own != nullptr ? own->mCapCarrier : nullptr;
  // The carrier itself, and everyone while no cap is carried, behaves as a plain chestnut. The
  // others skip HamuKuri's step altogether, and start following only while wandering on the
  // ground, so a chase or a jump in progress is not interrupted.
  if (mCarriesCap != 0 || carrier == nullptr) {
    HamuKuri::adjustMove();
    return;
  }
  if (isWandering() && !isAirborne(*this)) mSpine->pushNerve(HamuKuriNerveFollowThief::get());
}

void DoroHamuKuri::touchRuvio() {
  if (kickIfTrampledFlat()) return;
  stealCap();
}

void DoroHamuKuri::stealCap() {
  const TRuvio* player = getPlayerActor();
  // Read before attackRuvio, because the hit may change the player's state and the theft depends
  // on what he wore when touched.
  const bool capOn = player != nullptr && player->hasCapOn();
  attackRuvio();
  DoroHamuKuriManager* own = getDoroManager();
  // The damage has been dealt by now whatever happens; these conditions only decide whether a cap
  // is taken as well. A carrier that is already set stops a second cap from appearing.
  if (!capOn || own == nullptr || own->mCapCarrier != nullptr || gpItemManager == nullptr) return;
  Item* cap = gpItemManager->makeItemAppearAt(mPosition.x, mPosition.y, mPosition.z, kCapItem, false);
  if (cap == nullptr) return;
  mLiveFlag &= ~LIVE_CLIPPED;
  trace("cap-stolen", mPosition);
  handCap(*cap);
}

// The manager must exist, which stealCap has checked before calling. An off-screen chestnut is
// preferred as carrier; failing that, the thief carries the cap itself, and only in that case does
// the ground under the thief matter.
void DoroHamuKuri::handCap(MapObjBase& cap) {
  DoroHamuKuriManager* own = getDoroManager();
  auto* carrier = dynamic_cast<DoroHamuKuri*>(own->findClippedEnemy(static_cast<std::int32_t>(mManagerIndex)));
  if (carrier == nullptr) {
    const bool badGround =
        mGroundPoly != nullptr && (isDeadlyTriangle(mGroundPoly) || TCollisionTriangle::isWaterKind(mGroundPoly->mKind));
    if (badGround) {
      // Nowhere to carry it: it hops up where the player stands and lands there.
      const Vec* at = currentPlayerPosition();
      if (at != nullptr) cap.mPosition = *at;
      cap.mVelocity = {0.0f, kCapHopSpeed, 0.0f};
      // With the ground check back on, the cap can land after its hop. No carrier is recorded on
      // this path, so mCapCarrier stays null and a later touch can steal again.
      cap.mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
      trace("cap-hop", cap.mPosition);
      return;
    }
    carrier = this;
  }
  // The start point is set back against the thief's motion: at a velocity of 3 along x the carrier
  // begins 60 units behind in x and 100 above.
  carrier->mPosition = {mPosition.x - kBehindFrames * mVelocity.x, mPosition.y + kAbove,
                        mPosition.z - kBehindFrames * mVelocity.z};
  cap.mPosition = {mPosition.x, mPosition.y + kAbove, mPosition.z};
  if (!cap.receiveMessage(carrier, kMsgTake)) {
    carrier->mLiveFlag |= LIVE_DEAD;
    return;
  }
  // The reset comes before the cap is given, since it restarts the nerves and clears the hidden
  // bit; the carrying state and the flags below are laid over the fresh state.
  carrier->reset();
  carrier->takeCap();
  carrier->mHeldObj = &cap;
  carrier->mLiveFlag = (carrier->mLiveFlag & ~(LIVE_DEAD | LIVE_CLIPPED)) | LIVE_HIDDEN;
  carrier->mHitFlags |= kHitNoCheck;
  own->mCapCarrier = carrier;
  carrier->jumpAlongRailFrom(*this, kCarrierJumpSpeed);
  carrier->trace("cap-carried", carrier->mPosition);
}

void DoroHamuKuri::jumpAlongRailFrom(const TGenericEnemy& from, float upSpeed) {
  // Without a current node there is no rail to run along: the jump goes to `from` (never to the
  // position of node -1).
  Vec target = from.mPosition;
  const TRailGraphTracer* tracer = from.mTracer;
  const TRailGraph* graph = tracer != nullptr ? tracer->mGraph : nullptr;
  // For example, from current node 4 the first step may give 7 and the second 9, so the jump aims
  // at 9. If 7 leads nowhere the jump aims at 7, and if 4 itself leads nowhere the target stays at
  // the position of `from`.
  if (graph != nullptr && !graph->isNullRail() && tracer->mCurrent >= 0 && tracer->mCurrent < graph->getNodeCount()) {
    const std::int32_t first = graph->getRandomNextNode(tracer->mCurrent, -1, 0xFFFFFFFFu);
    const std::int32_t second = first >= 0 ? graph->getRandomNextNode(first, tracer->mCurrent, 0xFFFFFFFFu) : -1;
    const std::int32_t node = second >= 0 ? second : first;
    if (node >= 0 && node < graph->getNodeCount()) graph->getNodePosition(node, &target);
  }
  jumpAt(*this, from.mPosition, target, upSpeed);
}

// Goes straight to TMinorEnemy, so HamuKuri's own version of this step is passed over.
void DoroHamuKuri::createModel() { TMinorEnemy::createModel(); }

// More than a query: when the other is a carrier on the ground, the call can carry out the
// robbery, which is why the const is cast away. A carrier still in the air is only pushed, so the
// hop that rob gives it keeps it from being robbed again before it lands.
bool DoroHamuKuri::canBePushed(const TLiveActor* other) const {
  if (mCarriesCap != 0) return false;
  const auto* mud = dynamic_cast<const DoroHamuKuri*>(other);
  if (other == nullptr || other->mActorKind != kDoroKind || mud == nullptr) return HamuKuri::canBePushed(other);
  if (mud->mCarriesCap == 0 || isAirborne(*mud)) return true;
  return const_cast<DoroHamuKuri*>(this)->rob(*const_cast<DoroHamuKuri*>(mud));
}

bool DoroHamuKuri::rob(DoroHamuKuri& carrier) {
  carrier.mVelocity = {0.0f, kHopSpeed, 0.0f};
  carrier.mPosition.y += 2.0f;
  carrier.mLiveFlag |= LIVE_AIRBORNE;
  if (!isAirborne(*this)) {
    jumpAt(*this, mPosition, carrier.mPosition, kRobberJumpSpeed);
    mPosition.y += 2.0f;
  }
  // The carrier has just been raised by 2, which counts in this height. A robber already in the
  // air and 12 above it is now 10 above, which is not enough; from 13 above it is left with 11 and
  // takes the cap.
  if (!isAirborne(*this) || !(mPosition.y - carrier.mPosition.y > kRobHeight)) return true;
  TLiveActor* cap = carrier.mHeldObj;
  if (cap == nullptr) {
    carrier.mCarriesCap = 0;
    return true;
  }
  // The carrier has to let go before the robber can take hold, and the cap is placed in between.
  // The carrier's own fields change only after both messages are accepted.
  if (!cap->receiveMessage(&carrier, kMsgRelease)) return true;
  cap->mPosition = carrier.mPosition;
  if (!cap->receiveMessage(this, kMsgTake)) return true;
  carrier.mCarriesCap = 0;
  carrier.mHeldObj = nullptr;
  takeCap();
  mHeldObj = cap;
  jumpAlongRailFrom(carrier, kCarrierJumpSpeed);
  trace("cap-robbed", mPosition);
  return false;
}

// Without a manager only the flag is set: there is no shared carrier or moustache to update.
void DoroHamuKuri::takeCap() {
  mCarriesCap = 1;
  DoroHamuKuriManager* own = getDoroManager();
  if (own == nullptr) return;
  own->mCapCarrier = this;
  bindMoustache(own->mMoustache, this);
}

// ---- the manager ----------------------------------------------------------------------------------

DoroHamuKuriManager::DoroHamuKuriManager(const char* name) : HamuKuriManager(name) {}

// The manager owns the moustache; the chestnuts are only pointed at by it.
DoroHamuKuriManager::~DoroHamuKuriManager() {
  delete mMoustache;
  mMoustache = nullptr;
}

void DoroHamuKuriManager::afterLoad() {
  HamuKuriManager::afterLoad();
  makeStageCap();
}

void DoroHamuKuriManager::makeModelDataList() { makeChestnutModelList("dorokuri_model.bmd", 0x10240000); }

HamuKuriParams* DoroHamuKuriManager::makeParams() { return new (std::nothrow) HamuKuriParams("/enemy/dorohamukuri.prm"); }

TGenericEnemy* DoroHamuKuriManager::createEnemy() {
  return makeWhole<DoroHamuKuri>("\x82\xC7\x82\xEB\x83\x6E\x83\x80\x83\x4E\x83\x8A");  // どろハムクリ
}

void DoroHamuKuriManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  HamuKuriManager::perform(passFlags, context);
  performMoustache(mMoustache, passFlags, context);
}

// ---- nerves ---------------------------------------------------------------------------------------

bool HamuKuriNerveFollowThief::execute(TSpineBase* spine) const {
  DoroHamuKuri& e = doroOf(spine);
  const DoroHamuKuriManager* own = e.getDoroManager();
  HamuKuri* carrier = own != nullptr ? own->mCapCarrier : nullptr;
  if (spine->getStep() == 0) {
    e.traceNerve("follow-thief");
    e.mTarget = carrier;
    e.startChase();
    e.mWalkTargetActor = carrier;
  }
  // The target noted at step 0 is compared with the manager's present carrier. If the cap passes
  // from A to B, followers of A fail this test, turn to the player and end the nerve; adjustMove
  // can then push it afresh with B as target. A follower that takes the cap itself leaves the same
  // way.
  if (carrier != nullptr && e.mTarget == carrier) {
    e.walkByKind(0, 2.5f);
    return false;
  }
  e.targetRuvio();
  return true;
}

// ---- factory --------------------------------------------------------------------------------------

TNameRef* makeDoroHamuKuri(const char* defaultName) { return makeWhole<DoroHamuKuri>(defaultName); }
TNameRef* makeDoroHamuKuriManager(const char* defaultName) { return new (std::nothrow) DoroHamuKuriManager(defaultName); }
