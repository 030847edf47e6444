// The player's answers to the messages other actors send it, by the sender's kind: items, damage
// with the damage file of the attacker, being grabbed, carried and thrown, wires, doors and the
// surf creatures; and the helpers the answers share.
#include <cmath>
#include <cstdlib>

#include "Map/objects/MapWire.h"
#include "Player/Ruvio.h"
#include "Player/RuvioStateHelpers.h"
#include "Player/RuvioHeadGear.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "System/FlagStore.h"
#include "Z3D/Z3DAnimation.h"
#include "port/automation.h"
#include "port/boss_bots.h"

namespace {

using Dmg = ruvio::TPlayerParams;

// receiveMessage tests these bits in the order item, map object, enemy. A kind with none of them,
// such as 0x08000002, goes straight to answerOther.
constexpr std::uint32_t kItem = 0x20000000, kMapObject = 0x40000000, kEnemy = 0x10000000;
constexpr std::uint32_t kMsgGrab = 4, kMsgThrown = 6, kMsgShock = 9, kMsgBurn = 10, kMsgTouched = 14,
                        kMsgDoorBack = 17, kMsgFlatten = 3;
using ruvio::kMsgCatch, ruvio::kMsgLetGo, ruvio::kMsgReleased;
constexpr std::uint32_t kStatusReleased = 0x208B8, kStatusBurnt = 0x208B7, kStatusShocked = 0x20338,
                        kStatusThrown = 0x02000880, kStatusDoorFront = 0x1320, kStatusDoorBack = 0x1321,
                        kStatusHipDrop = 0x8008A9, kStatusSurf = 0x810446, kStatusRide = 0x133E,
                        kStatusSwing = 0x1336;
constexpr std::int32_t kNozzleItemFrames = 3600;
// Compared with appearedFrames(): an item at 119 frames is still refused, one at 120 can be taken.
constexpr std::int32_t kItemReadyFrames = 120;

// Items that say nothing as they are touched (their own answers make their sounds).
constexpr std::uint32_t kQuietItems[] = {0x2000000E, 0x2000000F, 0x20000010, 0x20000011, 0x20000013,
                                         0x2000001F, 0x20000022, 0x20000026, 0x2000002A};

// N is deduced from the array, so a kind can be added to a list without keeping a count beside it.
template <std::size_t N>
bool isOneOf(std::uint32_t kind, const std::uint32_t (&kinds)[N]) {
  for (const std::uint32_t k : kinds) {
    if (k == kind) return true;
  }
  return false;
}

// The enemies that deal the common damage on touch and push the player out otherwise.
constexpr std::uint32_t kCommonEnemies[] = {
    0x10000004, 0x10000006, 0x10000007, 0x10000008, 0x10000009, 0x1000000C, 0x10000010, 0x10000012,
    0x10000014, 0x10000016, 0x10000017, 0x10000018, 0x10000019, 0x1000001A, 0x1000001B, 0x1000001C,
    0x1000001D, 0x10000020, 0x10000022, 0x10000024, 0x10000025, 0x10000029, 0x1000002A, 0x1000002C,
    0x1000002D, 0x1000002E, 0x1000002F, 0x10000033, 0x10000036};
// A touch from these gives plain fire damage; their shock and burn messages add burnFollowUp on
// top.
constexpr std::uint32_t kFireEnemies[] = {0x10000005, 0x1000000E, 0x10000011, 0x1000001E, 0x10000026};
// Their shock message changes the player's status without costing health; for other messages, or
// while the player is not free, they just push.
constexpr std::uint32_t kShockEnemies[] = {0x1000000B, 0x10000021, 0x10000034};
// The grabbing tentacles and hands: they hurt, grab and let go.
constexpr std::uint32_t kGrabbers[] = {0x08000003, 0x08000004, 0x08000006, 0x08000007, 0x08000008, 0x0800001F,
                                       0x08000022, 0x08000023, 0x08000027, 0x1000000F, 0x10000035};
// Poles and trees: letting go of them stands the player up.
constexpr std::uint32_t kPoles[] = {0x4000002D, 0x4000002E, 0x40000032, 0x40000034, 0x40000035, 0x40000036,
                                    0x40000037, 0x40000039, 0x4000003A, 0x4000005A};

// Within 0x1FFF of the facing either way.
bool faces(std::int16_t angle, std::int16_t facing) { return std::abs(static_cast<std::int16_t>(angle - facing)) <= 0x1FFF; }

}  // namespace

void TRuvio::takeItemEffect() { emitHitEffect(); }

// Called after damageBy, so the burnt status is set after the knock-back status that receiveDamage
// chooses.
void TRuvio::burnFollowUp() {
  changeStatus(kStatusBurnt, 0, true);
  startSound(6163);
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(6, &mPosition, 0, this);
}

// The link is cleared before the message goes out, so code reached from the receiver's answer sees
// empty hands and a nested call returns at once. A dead actor is dropped without a message.
void TRuvio::releaseHeldActor() {
  TLiveActor* held = mHeldObj;
  if (held == nullptr) return;
  mHeldObj = nullptr;
  if ((held->mLiveFlag & TLiveActor::LIVE_DEAD) == 0) held->receiveMessage(this, kMsgReleased);
}

// Puts the effect point 50 units from the player towards the given point, whatever the real
// distance. With the player at the origin, a point at (100, 0, 0) gives scale 0.5 and one at (10,
// 0, 0) gives scale 5; both end at (50, 0, 0).
void TRuvio::setHitEffectPoint(const Vec& point) {
  const Vec d = vec3Sub(point, mPosition);
  const float squared = vec3Dot(d, d);
  // Below about 0.002 units there is no usable direction and the division would blow up, so the
  // player's own position serves.
  if (squared <= 3.8146973e-6f) {  // 2^-18
    mHitEffectPoint = mPosition;
    return;
  }
  const float scale = 50.0f / std::sqrt(squared);
  mHitEffectPoint = {mPosition.x + d.x * scale, mPosition.y + d.y * scale, mPosition.z + d.z * scale};
}

// Returns false while riding and changes nothing then. Otherwise the player gets the backpack, the
// nozzle, a fresh timer and a full tank; removeNozzleItem later undoes the nozzle, the timer and
// the item pointer but leaves the backpack flag set.
bool TRuvio::equipNozzleItem(HitActor& item, std::int32_t nozzle) {
  if (isRidingTarbo()) return false;
  mFlags |= kFlagBackpack;
  mWaterGun.changeNozzle(nozzle, true);
  mNozzleItemTimer = kNozzleItemFrames;
  mNozzleItem = &item;
  // Filled after changeNozzle, so tankSize is asked with the new nozzle in place.
  mWaterGun.mWater = mWaterGun.tankSize();
  takeItemEffect();
  return true;
}

void TRuvio::startSurfing(const HitActor& creature) {
  // Read as the status code 0x10000 (no state flag): a ride never starts from it.
  if (mStatus == 0x10000) return;
  mFacing = mModelYaw = degToAngle16(creature.mRotation.y);
  changeStatus(kStatusSurf, 0, true);
  // Set after changeStatus, so the status change cannot overwrite the freeze time.
  mStatusTimer = static_cast<std::uint16_t>(mParams.mRuvio.mSurfStartFreezeTime.get());
  takeItemEffect();
  // 0x400000C6 gives 1, 0x400000C7 gives 2, and 0x400000C5, the remaining kind answerMapObject
  // sends here, gives 0.
  mSurfColor = creature.mActorKind == 0x400000C6 ? 1 : creature.mActorKind == 0x400000C7 ? 2 : 0;
  // The creature models belong to the map objects' manager, which shows the one chosen.
  mSurfModel = mSurfColor;
  standin::playerCall("surfModel", mSurfColor, &mPosition);
}

// Health and the life bonus do not depend on the particle manager; without it just the sparkles
// are left out.
void TRuvio::collectCounterItem() {
  ++mCountedItems;
  if (gParticleManager != nullptr) {
    for (const std::int32_t id : {55, 56}) gParticleManager->emit(id, &mPosition, 0, this);
  }
  addHealth(1);
  // The item counts itself before it answers; no coins yet is no fiftieth.
  if (TFlagStore* flags = TFlagStore::instance()) {
    const std::int32_t coins = flags->getValue(TFlagStore::kAreaCoins);
    // The life comes at exact multiples: 50, 100 and 150 coins each give one, 51 gives none.
    if (coins > 0 && coins % 50 == 0) {
      flags->addLives(1);
      startSound(18497);
    }
  }
}

void TRuvio::collectNumberedItem() {
  addHealth(2);
  if (gParticleManager == nullptr) return;
  for (const std::int32_t id : {55, 56}) gParticleManager->emit(id, &mPosition, 0, this);
  const TFlagStore* flags = TFlagStore::instance();
  const std::int32_t n = flags != nullptr ? flags->getValue(0x60000) : 0;
  // The effect id follows the stored number: 0 gives 70, 3 gives 73. A missing flag store counts
  // as 0, and a negative number makes no effect.
  if (n >= 0) gParticleManager->emitAndBindToPos(70 + n, &mPosition, 0, this);
}

void TRuvio::collectHealItem() {
  addHealth(2);
  if (gParticleManager == nullptr) return;
  for (const std::int32_t id : {55, 56}) gParticleManager->emit(id, &mPosition, 0, this);
}

namespace {

// Spreads one damage record over receiveDamage's arguments, so each answer just picks the record
// that fits the attacker.
void damageBy(TRuvio& p, HitActor& attacker, const ruvio::TDamageParams& f) {
  p.receiveDamage(&attacker, f.mDamage.get(), f.mDownType.get(), f.mWaterEmit.get(), f.mMinSpeed.get(),
                  f.mMotor.get(), f.mDirty.get(), f.mInvincibleTime.get());
}

}  // namespace

// Tries the handlers in a fixed order. Each one returns whether it settled the message and puts
// the player's answer in result; when the map-object or enemy handler settles nothing, answerOther
// has the last word. The return value tells the sender whether the message was taken.
bool TRuvio::receiveMessage(HitActor* sender, std::uint32_t message) {
  // Wrapped in a lambda so that its many early returns all meet at one place, where the trace can
  // log the answer.
  const auto answer = [&]() -> bool {
    if ((mFlags & kFlagDead) != 0 || sender == nullptr) return false;
    const std::uint32_t kind = sender->mActorKind;
    if ((kind & kItem) != 0 && !isOneOf(kind, kQuietItems)) startSound(6156);
    // A release is handled before the kinds are split up, so it works the same for every sender
    // and the handlers below do not see this message.
    if (message == kMsgReleased) {
      // The mask joins the bits 0x80000000, 0x10000000, 0x08000000 and 0x04000000; the item and
      // map-object bits are not in it.
      if ((kind & 0x9C000000) != 0) startSound(6461);
      if (kind == 0x10000015) startVoice(30927);
      if ((kind & kMapObject) != 0 && !isVoicePlaying()) startVoice(30931);
      if (isRidingTarbo()) startSound(31004);
      changeStatus(kStatusReleased, 0, true);
      return true;
    }
    bool result = false;
    // Items stop here even when refused; they never reach the other handlers.
    if ((kind & kItem) != 0) return answerItem(*sender, message, &result) && result;
    // A map object that answerMapObject does not settle falls through to answerOther, which holds
    // the doors and poles.
    if ((kind & kMapObject) != 0 && answerMapObject(*sender, message, &result)) return result;
    if ((kind & kEnemy) != 0 && answerEnemy(*sender, message, &result)) return result;
    return answerOther(*sender, message);
  };
  const bool taken = answer();
  // The boss trace shows every hot hit and whether it burnt.
  if (message == kMsgBurn && sender != nullptr && port::boss::trace_enabled()) {
    port::automation::log(2, "[boss] f%u ruvio message 10 from %08x taken %d health %d\n",
                          port::automation::game().frame(), static_cast<unsigned>(sender->mActorKind), taken ? 1 : 0,
                          static_cast<int>(mHealth));
  }
  return taken;
}

// A case that breaks out of the switch is a refusal: result becomes false and the item should
// count as not taken. The cases that return true leave result as set at the top, or as
// equipNozzleItem reports it.
bool TRuvio::answerItem(HitActor& item, std::uint32_t message, bool* result) {
  const std::uint32_t kind = item.mActorKind;
  const bool touched = message == kMsgTouched;
  const bool gun = (mFlags & kFlagBackpack) != 0;
  const std::int32_t top = mParams.mRuvio.mHPMax.get();
  *result = true;
  switch (kind) {
    case 0x20000001:
      if (!touched) break;
      // Without the backpack nothing is filled, yet the item still counts as taken.
      if (gun) {
        const std::int32_t tank = mWaterGun.tankSize();
        // Adds half a tank and stops at full. With a tank of 100, 30 becomes 80, while 70 would
        // become 120 and is held at 100.
        mWaterGun.mWater = mWaterGun.mWater + tank / 2 > tank ? tank : mWaterGun.mWater + tank / 2;
        emitWaterRefill();
      }
      return true;
    case 0x20000002:
      if (!touched) break;
      if (gun) {
        mWaterGun.mWater = mWaterGun.tankSize();
        emitWaterRefill();
      }
      return true;
    case 0x20000003:
      if (!touched) break;
      addHealth(4);
      if (gun) mWaterGun.mWater = mWaterGun.tankSize();
      takeItemEffect();
      return true;
    case 0x20000004:
    case 0x2000002C:
      if (!touched) break;
      addHealth(kind == 0x20000004 ? 1 : 8);
      takeItemEffect();
      return true;
    case 0x20000005:
    case 0x20000006:
    case 0x20000007: {
      if (!touched) break;
      // Just out of its block the item cannot be taken yet: it stays in the world.
      const TContactFacts* facts = dynamic_cast<const TContactFacts*>(&item);
      // An item that offers no TContactFacts skips the waiting time and can be taken at once.
      if (facts != nullptr && (facts->isAppearing() || facts->appearedFrames() < kItemReadyFrames)) break;
      // Written directly instead of through addHealth, which would fill the air rather than the
      // health under water or with the helmet on.
      mHealth = top;
      mWaterGun.mWater = mWaterGun.tankSize();
      if (TFlagStore* flags = TFlagStore::instance()) flags->addLives(1);
      takeItemEffect();
      return true;
    }
    // These three do not look at the message number: whatever the item sends, apart from a
    // release, collects it.
    case 0x2000000E: collectCounterItem(); return true;
    case 0x2000000F: collectNumberedItem(); return true;
    case 0x20000010: collectHealItem(); return true;
    case 0x20000013:
      // The status test keeps a second touch from starting the sequence again while it runs.
      if (!touched || mStatus == kStatusShine) break;
      setTalkPartner(dynamic_cast<TLiveActor*>(&item));
      // The player is moved over the item in x and z; the height stays the player's own.
      mPosition.x = item.mPosition.x;
      mPosition.z = item.mPosition.z;
      mFacing = mModelYaw = degToAngle16(item.mRotation.y);
      mForwardSpeed = 0.0f;
      mHealth = top;
      mAir = mAirMax;
      changeStatus(kStatusShine, 0, true);
      return true;
    case 0x2000001F: equipNozzleItem(item, 0); return true;
    case 0x20000022: *result = equipNozzleItem(item, 1); return true;
    case 0x20000026: *result = equipNozzleItem(item, 4); return true;
    case 0x2000002A: *result = equipNozzleItem(item, 5); return true;
    case 0x2000002B:
      changeStatus(kStatusDive, 0, false);
      *result = equipNozzleItem(item, 2);
      return true;
    case 0x2000003C:
      if (mHeadGear != nullptr) mHeadGear->mFlags |= TRuvioHeadGear::kCapWorn;
      mHealth = top;
      takeItemEffect();
      return true;
    default: break;
  }
  *result = false;
  return false;
}

bool TRuvio::answerMapObject(HitActor& sender, std::uint32_t message, bool* result) {
  const std::uint32_t kind = sender.mActorKind;
  // Read once before damage is dealt, because receiveDamage starts the damage flash, and a later
  // call could then answer differently.
  const bool free = !cannotBeInterrupted();
  *result = true;
  if (kind == 0x4000001D && message == kMsgBurn && free) {
    damageBy(*this, sender, mParams.mDamage[Dmg::kDmgLampTrapIron]);
    burnFollowUp();
    return true;
  }
  if (kind == 0x4000001E && message == kMsgTouched && free) {
    damageBy(*this, sender, mParams.mDamage[Dmg::kDmgLampTrapSpike]);
    return true;
  }
  if (kind == TMapWireGripActor::kActorKind) {
    // The map's wire grip offers its current wire; the manager knows the grip by its hit actor.
    const MapWireManager* wires = MapWireManager::instance();
    TMapWireGrip* grip = wires != nullptr ? wires->gripOfHit(&sender) : nullptr;
    // Left unset until getWireEnds fills them; the && order makes sure catchWire reads them after
    // that has succeeded.
    Vec start, end;
    *result = grip != nullptr && grip->getWireEnds(&start, &end) && catchWire(&grip->mHit, start, end);
    // Settled even when no wire was caught: result then carries false, and answerOther is not
    // asked.
    return true;
  }
  if (kind >= 0x400000C5 && kind <= 0x400000C7) {
    startSurfing(sender);
    return true;
  }
  if (kind == 0x40000258 && message == kMsgGrab) {
    if (auto* ride = dynamic_cast<TLiveActor*>(&sender)) mHolder = ride;
    changeStatus(kStatusRide, 0, true);
    return true;
  }
  // While the player is not free, this returns true with result false, so the message ends here as
  // refused.
  if (kind == 0x4000025B && message == kMsgBurn) {
    *result = free;
    if (!free) return true;
    damageBy(*this, sender, mParams.mDamage[Dmg::kDmgFire]);
    startVoice(30927);
    // Comes after damageBy, so the released status replaces the knock-back one.
    changeStatus(kStatusReleased, 0, true);
    return true;
  }
  return false;
}

// Returning false hands the message on to answerOther, which knows two kinds with the enemy bit,
// 0x1000000F and 0x10000035. The shared pushOut keeps the player outside the sender's damage
// radius when no harm is done.
bool TRuvio::answerEnemy(HitActor& sender, std::uint32_t message, bool* result) {
  const std::uint32_t kind = sender.mActorKind;
  const bool free = !cannotBeInterrupted();
  const bool touched = message == kMsgTouched;
  const auto& dmg = mParams.mDamage;
  const auto pushOut = [&] { pushOutOfCylinder(sender.mPosition, sender.mDamageRadius, 30.0f); };
  *result = true;
  if (kind == 0x10000002 || kind == 0x10000003) {
    if (!touched || !free) return false;
    damageBy(*this, sender, dmg[kind == 0x10000002 ? Dmg::kDmgHamukuri : Dmg::kDmgNamekuri]);
    return true;
  }
  if (isOneOf(kind, kCommonEnemies)) {
    // Touched while the damage flash runs (or otherwise not free) the enemy only pushes.
    if (touched && free) damageBy(*this, sender, dmg[Dmg::kDmgEnemyCommon]);
    else pushOut();
    return true;
  }
  if (isOneOf(kind, kFireEnemies)) {
    if (!free || (!touched && message != kMsgShock && message != kMsgBurn)) return false;
    damageBy(*this, sender, dmg[Dmg::kDmgFire]);
    if (!touched) burnFollowUp();
    return true;
  }
  // Kind 0x1000000A joins the shock enemies for the shock message alone; its other messages are
  // answered further down with a touch or a push.
  if (isOneOf(kind, kShockEnemies) || (kind == 0x1000000A && message == kMsgShock)) {
    if (message == kMsgShock && free) {
      emitElectricShock();
      changeStatus(kStatusShocked, 0, false);
    } else {
      pushOut();
    }
    return true;
  }
  if (kind == 0x1000000A) {
    if (touched && free) damageBy(*this, sender, dmg[Dmg::kDmgHamukuri]);
    else pushOut();
    return true;
  }
  // There is no return here: the flag is set on the water gun, and the message still runs on and
  // ends as not taken.
  if ((kind == 0x1000000D || kind == 0x1000002B) && message == kMsgCatch && (mFlags & kFlagBackpack) != 0)
    mWaterGun.mFlags |= 0x4;
  if ((kind == 0x10000013 || kind == 0x10000037) && touched && free) {
    if (mHeadGear != nullptr) mHeadGear->mFlags &= ~TRuvioHeadGear::kCapWorn;
    damageBy(*this, sender, dmg[Dmg::kDmgEnemyCommon]);
    return true;
  }
  if (kind == 0x10000015 && touched && free) {
    damageBy(*this, sender, dmg[Dmg::kDmgPoihana]);
    return true;
  }
  // Unlike the fire enemies above, a plain touch from this kind burns as well.
  if (kind == 0x1000001F && (touched || message == kMsgBurn) && free) {
    damageBy(*this, sender, dmg[Dmg::kDmgKiller]);
    burnFollowUp();
    return true;
  }
  return false;
}

// The last handler, so it returns the answer itself instead of a settled flag. Each branch tests
// the kind first, then the message, then whether the player is free.
bool TRuvio::answerOther(HitActor& sender, std::uint32_t message) {
  const std::uint32_t kind = sender.mActorKind;
  const bool free = !cannotBeInterrupted();
  const bool touched = message == kMsgTouched;
  const auto& dmg = mParams.mDamage;
  // Null when the sender is not a TLiveActor; the grabs check it because mHolder must point to
  // one.
  auto* live = dynamic_cast<TLiveActor*>(&sender);
  // A grab needs both links empty, so a player who carries something or is already held cannot be
  // picked up.
  const bool unlinked = mHeldObj == nullptr && mHolder == nullptr;
  if (kind == 0x08000001 || kind == 0x0800002A || kind == 0x0800002C) {
    if (message == kMsgFlatten && free) {
      mFlags |= 0x800;
      if ((mStatus & kStatusAirborne) == 0) startPlayerRumble(this, 21, 10);
      return true;
    }
    if (!touched || !free) return false;
    damageBy(*this, sender, dmg[kind == 0x08000001 ? Dmg::kDmgHinokuri : Dmg::kDmgEnemyCommon]);
    return true;
  }
  if (kind == 0x08000002 || kind == 0x80000001) {
    // The throw is message 6; message 7 from any sender was answered as a release above.
    if (message == kMsgThrown && free) {
      // The holder is cleared before the status change, and the speeds are written after it so
      // that the change cannot overwrite them.
      mHolder = nullptr;
      changeStatus(kStatusThrown, 0, true);
      mForwardSpeed = 40.0f;
      mVelocity.y = 10.0f;
      mJumpFlags &= ~0x100u;
      return true;
    }
    if (touched && free) {
      damageBy(*this, sender, dmg[Dmg::kDmgEnemyRuvio]);
      return true;
    }
    if (message == kMsgGrab && unlinked && live != nullptr) {
      mHolder = live;
      changeStatus(kStatusCarried, 0, true);
      return true;
    }
    return false;
  }
  if (isOneOf(kind, kGrabbers) || kind == 0x08000013) {
    if (touched && free) {
      damageBy(*this, sender, dmg[Dmg::kDmgBGTentacle]);
      return true;
    }
    if (message == kMsgLetGo) {
      // The status changes while mHolder is still set; the link is cleared afterwards.
      changeStatus((mFlags & kFlagHelmet) != 0 ? kStatusDive : kStatusWait, 0, true);
      mHolder = nullptr;
      return true;
    }
    // Kind 0x08000013 may take hold even of a player who is not free and leaves them in the wait
    // status. The other grabbers need a free player and put them in the carried status.
    if (message == kMsgGrab && unlinked && live != nullptr && (kind == 0x08000013 || free)) {
      mHolder = live;
      changeStatus(kind == 0x08000013 ? kStatusWait : kStatusCarried, 0, true);
      return true;
    }
    return false;
  }
  if (kind >= 0x0800000B && kind <= 0x0800000E && message == kMsgBurn && free) {
    damageBy(*this, sender, dmg[Dmg::kDmgFire]);
    burnFollowUp();
    return true;
  }
  if (kind == 0x08000029 && message == kMsgBurn) {
    // Answers true although no damage is dealt, so the sender sees its hit as taken.
    if (!free) return true;
    damageBy(*this, sender, dmg[Dmg::kDmgFire]);
    burnFollowUp();
    return true;
  }
  if ((kind == 0x08000014 || kind == 0x08000015) && touched && free) {
    damageBy(*this, sender, dmg[Dmg::kDmgHanachanBoss]);
    return true;
  }
  if (kind == 0x08000024 && touched && free) {
    // In phase 3 of the hip drop the player keeps the status receiveDamage chose; in every other
    // case the released status replaces it.
    if (mStatus == kStatusHipDrop && mStatusPhase == 3) {
      damageBy(*this, sender, dmg[Dmg::kDmgHanachanBoss]);
    } else {
      damageBy(*this, sender, dmg[Dmg::kDmgBGTentacle]);
      changeStatus(kStatusReleased, 0, true);
    }
    return true;
  }
  // The status test makes repeated grab messages harmless once the swing has begun.
  if (kind == 0x080000C0 && message == kMsgGrab && mStatus != kStatusSwing) {
    if (live != nullptr) mHolder = live;
    if ((mStatus & kStatusAirborne) == 0) {
      playAnimation(77, 1.0f);
      // Jumps to the animation's end frame, so the player shows its final pose at once.
      if (Z3DFramePlayer* frames = getAnimFrameCtrl()) frames->mFrame = static_cast<float>(frames->mEnd);
    }
    releaseAndChangeStatus(kStatusSwing, 0);
    return true;
  }
  if (kind == 0x4000002C) {
    // The door reacts when the action input is set and the player looks towards it within 0x1FFF,
    // just under 45 degrees.
    if ((mInputFlags & kInActionAir) == 0 || !faces(angleToActor(sender), mFacing)) return false;
    // Turns degrees into 16-bit angle units, where a full turn is 65536: 90 degrees becomes 16384,
    // or 0x4000.
    const std::int16_t e = angle16OfUnits(sender.mRotation.y * 65536.0f / 360.0f);
    // The opposite direction. The cast wraps it into the signed range: 0x4000 plus 0x8000 is
    // 0xC000, stored as -0x4000.
    const auto back = static_cast<std::int16_t>(e + 0x8000);
    const auto openDoor = [&](std::int16_t facing, std::uint32_t status, std::int32_t row) {
      mPosition = sender.mPosition;
      mFacing = mModelYaw = facing;
      changeStatus(status, 0, true);
      if (mHeldObj != nullptr) {
        // The carried actor leaves no hand free: the door is kicked open.
        mSprayState = 2;
        playAnimation(233, 1.0f);
      } else {
        playAnimation(row, 1.0f);
      }
      startVoice(30949);
      return true;
    };
    if (faces(e, mFacing)) return openDoor(e, kStatusDoorFront, 95);
    if (!faces(back, mFacing)) return false;
    if (message == kMsgDoorBack) return openDoor(back, kStatusDoorBack, 96);
    // From the back with any other message, a player with free hands takes the same place and
    // status but plays row 313. The answer is still false.
    if (mHeldObj == nullptr) {
      mPosition = sender.mPosition;
      mFacing = mModelYaw = back;
      changeStatus(kStatusDoorBack, 0, true);
      playAnimation(313, 1.0f);
    }
    return false;
  }
  if (isOneOf(kind, kPoles) && message == kMsgLetGo) {
    changeStatus(kStatusWait, 0, true);
    // Cleared directly, so the pole gets no release message in return, and the answer to it is
    // false.
    mHeldObj = nullptr;
    return false;
  }
  if (kind == 0x40000064 || kind == 0x40000393) {
    // While this timer runs the kick is refused, with no freeze, rumble or effect.
    if (mNoFreezeTimer >= 1) return false;
    mFreezeTimer = mParams.mRuvio.mKickFreezeTime.get();
    startPlayerRumble(this, 21, mParams.mMotor.mMotorWall.get());
    setHitEffectPoint(sender.mPosition);
    emitWallKick();
    return true;
  }
  if ((kind == 0x4000009C || kind == 0x400000A5) && touched) {
    pushOutOfCylinder(sender.mPosition, sender.mDamageRadius, 30.0f);
    return true;
  }
  return false;
}
