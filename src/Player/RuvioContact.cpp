// The player's side of touching other actors each frame: mounting the ride creature, stomps,
// push-outs, poles, pick-ups and talks over the hit list, and the hold links kept mutual.
#include <cmath>

#include "Map/MapCollision.h"
#include "Player/ModelWater.h"
#include "Player/Ruvio.h"
#include "Player/RuvioStateHelpers.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/script/SpcGameNatives.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DAnimation.h"
#include "Zmath/ZMath.h"
#include "Zparticle/ZPAEmitter.h"

namespace {

// Works through the actors the player touches and decides what each touch does to both sides.
// checkActorContacts deals with the ride creature, then walks the hit list, sending NPCs to
// touchNpc and other kinds through a table that maps a kind to a reaction. The reactions share the
// player's status, position and velocity, so an earlier touch affects how later ones turn out.
// Other actors are told through receiveMessage, and in several places their answer decides whether
// the player reacts. validateHoldLinks is a separate step that drops held and holder links which
// have died, gone one-sided or no longer fit the status.
constexpr std::uint32_t kHipDrop = 0x8008A9, kPickUp = 0x383, kTouchHold = 0x560, kHang = 0x894, kTouchHoldOil = 0x40561,
                        kTouchPoleCatch = 0x10100341, kTouchBroadJump = 0x888, kBroadLand = 0x883, kStompJump = 0x02000890,
                        kTouchKnockBack = 0x208B0, kTouchFencePunch = 0x3000036A, kTouchGratingKick = 0x200347;
constexpr std::uint32_t kMsgStomp = 0, kMsgHipDrop = 1, kMsgRisingHit = 2, kMsgHeadBump = 3, kMsgTake = 4,
                        kMsgAttack = 12, kMsgWater = 15;
using ruvio::kMsgCatch, ruvio::kMsgLetGo, ruvio::kMsgReleased;
// Tested as a bit before the table is searched. No kind in kTouchRows has this bit set, so the two
// paths do not compete for an actor.
constexpr std::uint32_t kNpcCategory = 0x04000000;
constexpr std::uint32_t kTalkButton = 0x100;
// Row numbers for playAnimation, not joint numbers: rows 209 to 211 play "step1" to "step3", and
// 234 plays "hold".
constexpr std::int32_t kRowStep1 = 209, kRowStep2 = 210, kRowStep3 = 211, kRowHold = 234;
constexpr std::uint32_t kSoundStomp = 6168;

// What the hit list does with an actor of a kind (the NPC category goes first, by its bit).
enum class Touch : std::uint8_t {
  kPushOut, kPickUp, kTouch, kTouchBlock, kBlockOrTalk, kTalkingEnemy, kTouchBlockHipKick, kHipKick, kKick,
  kHipDrop, kPound, kTalkObject, kBar, kRefill, kPushTalk, kRisingHit, kOtherPlayer, kTouchPush,
};
// Both ends belong to the range: 0x40000390 to 0x40000392 covers three kinds.
struct TouchRow {
  std::uint32_t first, last;
  Touch touch;
};
// No two ranges overlap, so the order of the rows does not matter at present. With an overlap, the
// earlier row would win.
constexpr TouchRow kTouchRows[] = {
    {0x08000002, 0x08000002, Touch::kPushOut}, {0x08000005, 0x08000005, Touch::kPushOut},
    {0x08000007, 0x08000007, Touch::kPushOut}, {0x0800000B, 0x0800000C, Touch::kPushOut},
    {0x0800000F, 0x08000010, Touch::kPushOut}, {0x08000014, 0x08000015, Touch::kPushOut},
    {0x08000022, 0x08000023, Touch::kPushOut}, {0x10000022, 0x10000022, Touch::kPushOut},
    {0x10000027, 0x10000027, Touch::kPushOut}, {0x10000033, 0x10000033, Touch::kPushOut},
    {0x10000035, 0x10000035, Touch::kPushOut}, {0x20000009, 0x20000009, Touch::kPushOut},
    {0x40000010, 0x40000010, Touch::kPushOut}, {0x4000001B, 0x4000001B, Touch::kPushOut},
    {0x40000026, 0x40000026, Touch::kPushOut}, {0x40000030, 0x40000030, Touch::kPushOut},
    {0x40000046, 0x40000046, Touch::kPushOut}, {0x4000005D, 0x4000005D, Touch::kPushOut},
    {0x4000007E, 0x4000007E, Touch::kPushOut}, {0x4000009E, 0x400000A0, Touch::kPushOut},
    {0x400000DB, 0x400000DB, Touch::kPushOut}, {0x40000136, 0x40000136, Touch::kPushOut},
    {0x40000139, 0x40000139, Touch::kPushOut}, {0x400001A6, 0x400001A6, Touch::kPushOut},
    {0x40000228, 0x40000228, Touch::kPushOut}, {0x40000233, 0x40000233, Touch::kPushOut},
    {0x40000264, 0x40000264, Touch::kPushOut}, {0x40000396, 0x40000396, Touch::kPushOut},
    {0x08000006, 0x08000006, Touch::kPickUp}, {0x08000008, 0x08000008, Touch::kPickUp},
    {0x0800000D, 0x0800000D, Touch::kPickUp}, {0x08000083, 0x08000083, Touch::kPickUp},
    {0x10000028, 0x10000028, Touch::kPickUp},
    {0x08000001, 0x08000001, Touch::kTouch}, {0x08000003, 0x08000003, Touch::kTouch},
    {0x08000013, 0x08000013, Touch::kTouch}, {0x08000024, 0x08000024, Touch::kTouch},
    {0x10000001, 0x10000004, Touch::kTouch}, {0x1000000A, 0x1000000A, Touch::kTouch},
    {0x1000000C, 0x1000000D, Touch::kTouch}, {0x1000000F, 0x10000013, Touch::kTouch},
    {0x10000016, 0x10000017, Touch::kTouch}, {0x10000019, 0x1000001D, Touch::kTouch},
    {0x1000001F, 0x10000020, Touch::kTouch}, {0x10000025, 0x10000025, Touch::kTouch},
    {0x1000002E, 0x1000002E, Touch::kTouch}, {0x10000031, 0x10000031, Touch::kTouch},
    {0x10000037, 0x10000037, Touch::kTouch}, {0x20000008, 0x20000008, Touch::kTouch},
    {0x2000000A, 0x2000000A, Touch::kTouch}, {0x2000000C, 0x2000000C, Touch::kTouch},
    {0x4000019A, 0x4000019A, Touch::kTouch},
    {0x10000007, 0x10000007, Touch::kTouchBlock}, {0x1000000E, 0x1000000E, Touch::kTouchBlock},
    {0x10000015, 0x10000015, Touch::kTouchBlock}, {0x1000002A, 0x1000002A, Touch::kTouchBlock},
    {0x1000002D, 0x1000002D, Touch::kTouchBlock},
    {0x10000008, 0x10000008, Touch::kBlockOrTalk}, {0x10000018, 0x10000018, Touch::kTalkingEnemy},
    {0x1000001E, 0x1000001E, Touch::kTalkingEnemy}, {0x1000002C, 0x1000002C, Touch::kTouchBlockHipKick},
    {0x10000021, 0x10000021, Touch::kHipKick}, {0x10000034, 0x10000034, Touch::kKick},
    {0x08000011, 0x08000011, Touch::kHipDrop}, {0x40000002, 0x40000002, Touch::kPound},
    {0x400002BC, 0x400002BC, Touch::kPound}, {0x40000017, 0x40000017, Touch::kTalkObject},
    {0x4000002D, 0x4000002F, Touch::kBar}, {0x40000032, 0x40000032, Touch::kBar},
    {0x40000034, 0x40000037, Touch::kBar}, {0x40000039, 0x4000003A, Touch::kBar},
    {0x4000003C, 0x4000003C, Touch::kBar}, {0x40000047, 0x40000047, Touch::kBar},
    {0x40000049, 0x40000049, Touch::kBar}, {0x400000BB, 0x400000BB, Touch::kBar},
    {0x40000244, 0x40000244, Touch::kBar}, {0x40000246, 0x40000246, Touch::kBar},
    {0x4000005A, 0x4000005A, Touch::kRefill}, {0x4000005C, 0x4000005C, Touch::kRefill},
    {0x40000390, 0x40000392, Touch::kPushTalk}, {0x40000394, 0x40000395, Touch::kPushTalk},
    {0x40000393, 0x40000393, Touch::kRisingHit}, {0x40000064, 0x40000064, Touch::kRisingHit},
    {0x80000001, 0x80000001, Touch::kOtherPlayer}, {0x20000068, 0x20000068, Touch::kTouchPush},
};

// Scans from the top and returns the first range holding the kind: 0x40000392 gives kPushTalk,
// 0x40000393 gives kRisingHit. Null means the kind has no reaction, and the caller skips the
// actor.
const TouchRow* touchRowOf(std::uint32_t kind) {
  for (const TouchRow& row : kTouchRows) {
    if (kind >= row.first && kind <= row.last) return &row;
  }
  return nullptr;
}

// The contact facts are an interface that an actor may or may not implement. Null is an ordinary
// answer, and each caller picks its own default for it.
const TRuvio::TContactFacts* factsOf(const HitActor& actor) {
  return dynamic_cast<const TRuvio::TContactFacts*>(&actor);
}

// A live actor that died takes no more messages and is not touched; plain hit actors never die.
bool isDead(const HitActor& actor) {
  const auto* live = dynamic_cast<const TLiveActor*>(&actor);
  return live != nullptr && (live->mLiveFlag & TLiveActor::LIVE_DEAD) != 0;
}

// An actor without contact facts counts as not blocking.
bool blocksPlayer(const HitActor& actor) {
  const TRuvio::TContactFacts* facts = factsOf(actor);
  return facts != nullptr && facts->blocksPlayer();
}

bool isAirborne(const TRuvio& p) { return (p.mStatus & TRuvio::kStatusAirborne) != 0; }
// Strictly downward: at the very top of a jump, with a vertical speed of 0, the player is neither
// falling nor rising.
bool isFalling(const TRuvio& p) { return p.mVelocity.y < 0.0f; }
// Compares the two origins, not the tops of the bodies.
bool isAbove(const TRuvio& p, const HitActor& actor) { return p.mPosition.y > actor.mPosition.y; }

void pushOutOf(TRuvio& p, const HitActor& actor) { p.pushOutOfCylinder(actor.mPosition, actor.mDamageRadius, 0.0f); }

// The talk start of the contacts: the partner set and the pick-up/talk status 0x383.
void startTalkWith(TRuvio& p, HitActor& actor) {
  if (!p.checkTalkStart(actor)) return;
  p.setTalkPartner(dynamic_cast<TLiveActor*>(&actor));
  p.changeStatus(kPickUp, 0, false);
}

// The hip drop lands on the actor in the drop's falling phases (2 and 3).
void hipDropCheck(TRuvio& p, HitActor& actor) {
  if (p.mStatus == kHipDrop && (p.mStatusPhase == 2 || p.mStatusPhase == 3) && isAbove(p, actor))
    actor.receiveMessage(&p, kMsgHipDrop);
}

// The fence punch and the grating kick hit while their animations pass the striking frames.
void kickCheck(TRuvio& p, HitActor& actor) {
  // Both windows include their first frame and exclude their last: the punch hits from 5 up to but
  // not including 9, the kick from 9 up to 13. The message goes out on each call inside the
  // window, so one swing can reach the same actor several times.
  const float frame = p.playingAnimFrame();
  const bool punch = p.mStatus == kTouchFencePunch && frame >= 5.0f && frame < 9.0f;
  const bool kick = p.mStatus == kTouchGratingKick && frame >= 9.0f && frame < 13.0f;
  if (punch || kick) actor.receiveMessage(&p, kMsgAttack);
}

// The stomp's dust: at the player, or bound to it at half size on an NPC (a smaller puff).
void emitStompEffect(std::int32_t id, const Vec* at, const void* owner, bool npc) {
  if (gParticleManager == nullptr) return;
  if (!npc) {
    gParticleManager->emit(id, at, 0, owner);
    return;
  }
  ZPAParticleEmitter* e = gParticleManager->emitAndBindToPos(id, at, 0, owner);
  // The emitter may be missing, and the scaling below writes through the pointer.
  if (e == nullptr) return;
  const float scale = 0.5f;
  e->mGlobalScale = {scale, scale, scale};
  e->mGlobalParticleScale[0] = e->mGlobalParticleScale[1] = scale;
}

}  // namespace

// Without a current director the partner is not recorded anywhere.
void TRuvio::setTalkPartner(TLiveActor* actor) {
  if (TRuvDirector* stage = TRuvDirector::current()) stage->mTalkPartner = actor;
}

// Leaves at once in a busy status, so neither the creature nor the hit list is looked at. Status,
// position and velocity are read afresh for each actor, which makes the order of the hit list
// matter: a stomp on one actor changes the status the next one is judged by.
void TRuvio::checkActorContacts() {
  if ((mStatus & kStatusBusy) != 0) return;
  // The ride creature waiting to be ridden: a fall onto it mounts, anything else in its height
  // window is pushed off it.
  TRideSpot spot;
  // The height window includes its bottom and excludes its top: with the spot at 200 it covers 200
  // up to but not including 300. Mounting also needs the player strictly above the spot, so at
  // exactly 200 the player is pushed off.
  if (rideCreatureSpot(&spot) && (spot.state == 2 || spot.state == 6) && mPosition.y >= spot.position.y &&
      mPosition.y < spot.position.y + 100.0f) {
    const float dx = mPosition.x - spot.position.x, dz = mPosition.z - spot.position.z;
    // The distance is horizontal only and must be under 180: offsets of 108 and 144 give exactly
    // 180 and do not mount.
    const bool mounts = isAirborne(*this) && mHeldObj == nullptr && isFalling(*this) && mPosition.y > spot.position.y &&
                        mStatus != 0x89C && mStatus != 0x208B8 && mStatus != kBroadLand &&
                        std::sqrt(dx * dx + dz * dz) < 180.0f;
    if (mounts) {
      // Position and both yaws are taken from the spot, so body and facing agree with the creature
      // from the start. The hit list below is still walked afterwards, from this new position.
      mPosition = spot.position;
      mFacing = mModelYaw = spot.angle;
      mountCreature();
      mFlags |= kFlagBackpack;
      mWaterGun.changeNozzle(3, true);
      changeStatus(kStatusWait, 0, true);
    } else {
      // This cylinder is narrower than the 180 mounting range, so a player inside that range but
      // farther out than 80 plus the wall radius is not moved.
      pushOutOfCylinder(spot.position, 80.0f, 0.0f);
    }
  }
  // Bounded by the capacity as well as the count, so a count larger than the list does not read
  // past its end.
  for (std::uint16_t i = 0; i < mHitCount && i < mHitCapacity; ++i) {
    HitActor* actor = mHitList[i];
    // An actor a touch before killed (a stomp) is not touched again.
    if (actor == nullptr || isDead(*actor)) continue;
    if ((actor->mActorKind & kNpcCategory) != 0) {
      touchNpc(*actor);
      continue;
    }
    const TouchRow* row = touchRowOf(actor->mActorKind);
    if (row == nullptr) continue;
    HitActor& a = *actor;
    switch (row->touch) {
      case Touch::kPushOut: pushOutOf(*this, a); break;
      case Touch::kPickUp:
        // The take message comes last because it may change the actor; it is sent only once the
        // player is known to be able to take it. If any test fails or the actor refuses, the
        // contact becomes an ordinary touch.
        if (mStatus != kTouchHold && mStatus != kHang && dynamic_cast<TLiveActor*>(&a) != nullptr && checkTalkStart(a) &&
            a.receiveMessage(this, kMsgTake)) {
          changeStatus(kTouchHold, 0, false);
          playAnimation(kRowHold, 1.0f);
          // kTouchHold, set above, is among the statuses validateHoldLinks accepts for a held
          // actor. Under a status outside that set the link would be cut again.
          mHeldObj = dynamic_cast<TLiveActor*>(&a);
        } else {
          touchActor(a);
        }
        break;
      case Touch::kTouch: touchActor(a); break;
      case Touch::kTouchBlock:
        touchActor(a);
        // Asked after the touch, so an actor whose answer the touch changes is treated by the new
        // answer.
        if (blocksPlayer(a)) pushOutOf(*this, a);
        break;
      case Touch::kBlockOrTalk:
        // Blocking rules out the rest: a blocking actor of this kind is only pushed against,
        // neither touched nor talked to.
        if (blocksPlayer(a)) pushOutOf(*this, a);
        else touchTalkingEnemy(a);
        break;
      case Touch::kTalkingEnemy: touchTalkingEnemy(a); break;
      case Touch::kTouchBlockHipKick:
        touchActor(a);
        if (blocksPlayer(a)) pushOutOf(*this, a);
        hipDropCheck(*this, a);
        kickCheck(*this, a);
        break;
      case Touch::kHipKick:
        hipDropCheck(*this, a);
        kickCheck(*this, a);
        break;
      case Touch::kKick: kickCheck(*this, a); break;
      case Touch::kHipDrop: hipDropCheck(*this, a); break;
      case Touch::kPound:
        // Relies on downward speed where hipDropCheck looks at the drop's phase.
        if (isAirborne(*this) && isFalling(*this) && mStatus == kHipDrop && isAbove(*this, a))
          a.receiveMessage(this, kMsgHipDrop);
        break;
      case Touch::kTalkObject: {
        pushOutOf(*this, a);
        const TContactFacts* facts = factsOf(a);
        // Actors without contact facts can be talked to; those with them only while this field
        // reads 0.
        if (facts == nullptr || facts->firstOwnField() == 0) startTalkWith(*this, a);
        break;
      }
      case Touch::kBar: tryCatchBar(a); break;
      case Touch::kRefill: touchRefillObject(a); break;
      case Touch::kPushTalk:
        // The push comes first, so the talk's distance and angle tests use the position the player
        // ends up in.
        pushOutOf(*this, a);
        startTalkWith(*this, a);
        break;
      case Touch::kRisingHit:
        // Only a player moving upward sends this hit; the ordinary touch follows in either case.
        if (isAirborne(*this) && mVelocity.y > 0.0f) a.receiveMessage(this, kMsgRisingHit);
        touchActor(a);
        break;
      case Touch::kOtherPlayer:
        // A player carried or carrying is neither pushed nor touched: the carry keeps them together.
        if (&a == mHeldObj || &a == mHolder) break;
        pushOutOf(*this, a);
        startTalkWith(*this, a);
        touchActor(a);
        // One push moves the player at most 50, so a deep overlap can be reduced by up to 100 in
        // one pass. If the first push was enough, this one returns without moving anything.
        pushOutOf(*this, a);
        break;
      case Touch::kTouchPush:
        touchActor(a);
        pushOutOf(*this, a);
        break;
    }
  }
}

// Tries the kinds of contact in order and mostly stops at the first that applies: landing from
// above, bumping the head, then attacking, with the water spray last. A landing the actor refuses
// falls through to the later ones, except in a hip drop, which ends here whatever the answer.
void TRuvio::touchActor(HitActor& actor) {
  if (isAirborne(*this) && isFalling(*this) && isAbove(*this, actor)) {
    if (mStatus == kHipDrop) {
      // Only this kind throws the player back up, and only if it accepted the hit. Otherwise the
      // drop simply carries on.
      if (actor.receiveMessage(this, kMsgHipDrop) && actor.mActorKind == 0x08000001) {
        jumpFromGround();
        mJumpFlags &= ~0x100u;
      }
      return;
    }
    if (stompActor(actor) == 1) return;
  }
  if ((mFlags & 0x200) != 0 && actor.mPosition.y > mPosition.y) {
    actor.receiveMessage(this, kMsgHeadBump);
    return;
  }
  if (mStatus == 0x800456 || mStatus == 0x84045D || mStatus == 0x80088A) {
    actor.receiveMessage(this, kMsgAttack);
    // The attack may have killed the actor, and a dead actor takes no stomp message.
    if (isDead(actor)) return;
    actor.receiveMessage(this, kMsgStomp);
  }
  if (mWaterGun.mNozzle == 0 && mWaterGun.mEmitted > 0 && !isDead(actor)) {
    if (HitActor* water = TModelWaterManager::waterHitActor()) {
      // The shared water actor, not the player, is the sender here, so it is first moved to 80
      // above the player's origin. A receiver that looks at the sender's position then finds this
      // contact and not an earlier one.
      water->mPosition = {mPosition.x, mPosition.y + 80.0f, mPosition.z};
      TModelWaterManager::sDeliveredDrop = 0;
      actor.receiveMessage(water, kMsgWater);
    }
  }
}

// Returns 1 only if the actor accepted the stomp. On 0 this method has changed nothing on the
// player, and the caller goes on to other kinds of contact.
std::int32_t TRuvio::stompActor(HitActor& actor) {
  if (!isAirborne(*this) || mStatus == kStatusDive) return 0;
  if (!actor.receiveMessage(this, kMsgStomp)) return 0;
  if (mStatus == kTouchBroadJump) {
    changeStatus(kBroadLand, 0, true);
  } else {
    const std::int32_t current = playingAnimation();
    // Successive stomps step through the rows: from any other animation to 209, from 209 to 210,
    // from 210 to 211, and from 211 to 211 again.
    const std::int32_t next = current == kRowStep1 ? kRowStep2 : current == kRowStep2 || current == kRowStep3 ? kRowStep3
                                                                                                             : kRowStep1;
    playAnimation(next, 1.0f);
    // True only when the third step repeats. The frame is set back by hand so that the animation
    // starts over although its row has not changed.
    if (next == current) {
      if (Z3DFramePlayer* frames = getAnimFrameCtrl()) frames->mFrame = 0.0f;
    }
    changeStatus(kStompJump, 0, true);
  }
  startPlayerRumble(this, 21, mParams.mMotor.mMotorTrample.get());
  const bool npc = (actor.mActorKind & kNpcCategory) != 0;
  for (const std::int32_t id : {7, 8, 9}) {
    // NPCs go without effect 7 and get 8 and 9 at half size; other actors get all three.
    if (id != 7 || !npc) emitStompEffect(id, &mPosition, this, npc);
  }
  mJumpFlags &= ~0x100u;
  if (actor.mActorKind != 0x20000008 && actor.mActorKind != 0x2000000A) startSound(kSoundStomp);
  return 1;
}

// A stomp needs a fall from above, no helmet flag and an NPC whose facts allow it. In all other
// cases, including a refused stomp, the NPC pushes the player out and may start a talk.
void TRuvio::touchNpc(HitActor& npc) {
  // One masked comparison checks two bits: the airborne bit must be set and the in-water bit
  // clear.
  if ((mFlags & kFlagHelmet) == 0 && (mStatus & (kStatusAirborne | kStatusInWater)) == kStatusAirborne &&
      mStatus != kHipDrop && isFalling(*this) && isAbove(*this, npc)) {
    const TContactFacts* facts = factsOf(npc);
    if (facts != nullptr && facts->canBeStomped() && stompActor(npc) == 1) return;
  }
  pushOutOf(*this, npc);
  const auto* live = dynamic_cast<const TLiveActor*>(&npc);
  if (live != nullptr && (live->mLiveFlag & SpcNpcCanTakeBit()) != 0) startTalkWith(*this, npc);
}

void TRuvio::tryCatchBar(HitActor& actor) {
  // kTouchPoleCatch contains this bit, so a player already on a pole is neither caught again nor
  // pushed away from it.
  if ((mStatus & 0x100000) != 0) return;
  auto* pole = dynamic_cast<TLiveActor*>(&actor);
  // The mask accepts statuses whose low nine bits run from 0x80 to 0x9F: 0x888 and 0x894 pass,
  // while the hip drop 0x8008A9 gives 0xA0 and does not. The 0x200000 bit is a second way in.
  if (pole != nullptr && mHeldObj == nullptr && !isRidingTarbo() &&
      ((mStatus & 0x1E0) == 0x80 || (mStatus & 0x200000) != 0)) {
    const float dx = actor.mPosition.x - mPosition.x, dz = actor.mPosition.z - mPosition.z;
    float d = std::sqrt(dx * dx + dz * dz);
    // Avoids a division by zero on the pole's axis. The offsets are 0 there, so the facing value
    // comes out as 0.
    if (d == 0.0f) d = 1.0f;
    const ruvio::TBarParams& bar = mParams.mBar;
    // Cosine of the angle between the facing and the direction to the pole: 1 straight ahead, 0
    // side on, negative behind. The catch parameter is compared with this cosine, so 0.5 would
    // mean within 60 degrees.
    const float facing = (dx / d) * ZMathSinS16(mFacing) + (dz / d) * ZMathCosS16(mFacing);
    // The pole's height is the top of its cylinder: a pole is caught anywhere along it.
    if (d <= actor.mDamageRadius + 50.0f + bar.mCatchRadius.get() &&
        mPosition.y < actor.mPosition.y + actor.mDamageHeight + 100.0f && facing >= bar.mCatchAngle.get() &&
        (mPrevStatus & 0x100000) == 0) {
      releaseHeldActor();
      // The low nine bits of kTouchPoleCatch are 0x141, inside the range where validateHoldLinks
      // keeps a holder, so the link lasts while the player is in that status.
      mHolder = pole;
      mVelocity.y = 0.0f;
      mForwardSpeed = 0.0f;
      changeStatus(kTouchPoleCatch, 0, true);
      actor.receiveMessage(this, kMsgCatch);
      // Height is measured from the pole's origin: a player at 350 on a pole at 100 starts at 250.
      mPoleHeight = mPosition.y - actor.mPosition.y;
      return;
    }
  }
  const TContactFacts* facts = factsOf(actor);
  // A negative radius means the actor gives none at this height, and the damage radius is used
  // instead.
  const float radius = facts != nullptr ? facts->radiusAt(mPosition.y) : -1.0f;
  pushOutOfCylinder(actor.mPosition, radius >= 0.0f ? radius : actor.mDamageRadius, 0.0f);
}

void TRuvio::touchTalkingEnemy(HitActor& enemy) {
  const TContactFacts* facts = factsOf(enemy);
  // Without talk data, or with the player in the air, it is touched like any other enemy.
  // Otherwise it only pushes and talks, and touchActor is not called.
  if (facts == nullptr || !facts->hasTalkData() || isAirborne(*this)) {
    touchActor(enemy);
    if (blocksPlayer(enemy)) pushOutOf(*this, enemy);
    return;
  }
  pushOutOf(*this, enemy);
  startTalkWith(*this, enemy);
}

void TRuvio::touchRefillObject(HitActor& actor) {
  pushOutOf(*this, actor);
  startTalkWith(*this, actor);
  if (isAirborne(*this) && isFalling(*this) && mStatus == kHipDrop && isAbove(*this, actor)) {
    actor.receiveMessage(this, kMsgHipDrop);
    // The refill does not depend on the actor's answer, only on wearing the backpack.
    if ((mFlags & kFlagBackpack) != 0) mWaterGun.mWater = mWaterGun.tankSize();
  }
}

// Changes nothing and does not look at the button; checkTalkStart adds that. The null test comes
// first because the angle and distance tests read the actor.
bool TRuvio::canStartTalk(const HitActor* actor) const {
  if (actor == nullptr || mDamageFlash > 0 || (mStatus & 0x90000000) != 0 || mStatus == 0x800456 ||
      isRidingTarbo() || mSprayState != 5 || mHeldObj != nullptr || mHolder != nullptr) {
    return false;
  }
  // Within about 60 degrees of the facing either side.
  if (static_cast<std::uint16_t>(angleToActor(*actor) - mFacing - 10922) <= 43692) return false;
  // Height counts in this distance, unlike in the push-outs.
  const Vec d = vec3Sub(actor->mPosition, mPosition);
  return std::sqrt(vec3Dot(d, d)) <= mAttackRadius + actor->mDamageRadius;
}

bool TRuvio::checkTalkStart(const HitActor& actor) const {
  return (mInput.mPressed & kTalkButton) != 0 && canStartTalk(&actor);
}

// holdsPlayer picks the direction: true asks whether the actor is holding the player, false
// whether the player is its holder. Without contact facts the link stands only while the actor's
// own slot for that role is empty.
bool TRuvio::linkNamesPlayer(const TLiveActor& actor, bool holdsPlayer) const {
  if (const TContactFacts* facts = factsOf(actor)) return facts->playerLink(holdsPlayer) == this;
  return holdsPlayer ? actor.mHeldObj == nullptr : actor.mHolder == nullptr;
}

// The first half clears dead and one-sided links, the second lets go of live ones the status no
// longer supports. The second half sends messages, so it has to come after the first.
void TRuvio::validateHoldLinks() {
  // Dead links are forgotten without a message (dead actors take none); the statuses that need
  // them fall for the gone actor on their own. One-sided links are cut without a message too: the
  // other side no longer knows of the player.
  if (mHeldObj != nullptr && ((mHeldObj->mLiveFlag & TLiveActor::LIVE_DEAD) != 0 || !linkNamesPlayer(*mHeldObj, false))) {
    noteLostActor("held actor");
    mHeldObj = nullptr;
  }
  if (mHolder != nullptr && ((mHolder->mLiveFlag & TLiveActor::LIVE_DEAD) != 0 || !linkNamesPlayer(*mHolder, true))) {
    noteLostActor("holder");
    mHolder = nullptr;
  }
  const bool holding = mStatus == kTouchHold || mStatus == kHang || mStatus == kTouchHoldOil || (mStatus & 0x80000000) != 0 ||
                       mStatus == kPickUp || mSprayState == 2 || mSprayState == 3;
  if (mHeldObj != nullptr && !holding) {
    TLiveActor* held = mHeldObj;
    // Cleared before the messages go out, so an actor that calls back into the player already
    // finds the link gone.
    mHeldObj = nullptr;
    held->receiveMessage(this, kMsgReleased);
    // The first message may kill the actor, so it is checked again before the second.
    if ((held->mLiveFlag & TLiveActor::LIVE_DEAD) == 0) held->receiveMessage(this, kMsgLetGo);
  }
  // These nine bits identify the hanging and climbing statuses whatever the higher flags are:
  // 0x10100341 reduces to 0x141.
  const std::uint32_t low = mStatus & 0x1FF;
  const bool held = mStatus == kStatusCarried || (mStatus & kStatusBusy) != 0 || (low >= 0x140 && low <= 0x143) ||
                    (low >= 0x150 && low <= 0x15C);
  if (mHolder != nullptr && !held) {
    TLiveActor* holder = mHolder;
    mHolder = nullptr;
    // The two messages go in the opposite order to those for a held actor.
    holder->receiveMessage(this, kMsgLetGo);
    if ((holder->mLiveFlag & TLiveActor::LIVE_DEAD) == 0) holder->receiveMessage(this, kMsgReleased);
  }
}

// Moves the player sideways out of an upright cylinder; height plays no part in the overlap. A
// player moving too fast is knocked back instead, and the position then stays as it was.
void TRuvio::pushOutOfCylinder(const Vec& centre, float radius, float extra) {
  const float reach = extra + radius + mWallRadius;
  const float dx = mPosition.x - centre.x, dz = mPosition.z - centre.z;
  float d = std::sqrt(dx * dx + dz * dz);
  if (!(d < reach)) return;
  if (d == 0.0f) d = 1.0f;
  const float clash = mParams.mRuvio.mClashSpeed.get();
  const float sideways = std::sqrt(mVelocity.x * mVelocity.x + mVelocity.z * mVelocity.z);
  // Either speed alone is enough, and both must exceed the limit strictly. A player riding the
  // creature skips this and is only pushed.
  if (!isRidingTarbo() && (sideways > clash || mForwardSpeed > clash)) {
    emitAtPlayer(12);
    releaseHeldActor();
    changeStatus(kTouchKnockBack, 0, false);
    return;
  }
  // A player exactly on the centre leaves along +x (the distance counted as 1, the offset 0).
  Vec probe{centre.x + (dx == 0.0f && dz == 0.0f ? reach : dx / d * reach), mPosition.y, centre.z + dz / d * reach};
  // Runs before the ground lookup because it may shift the probe, and the ground must be looked up
  // where the player would really end up.
  checkWallAt(&probe, 60.0f, mWallRadius);
  float height;
  const TCollisionTriangle* ground = nullptr;
  checkGroundAt(probe.x, probe.y + 30.0f, probe.z, &height, &ground);
  // Cancels the whole push when it would lead onto such a triangle.
  if (ground != nullptr && (ground->mFlags & TCollisionTriangle::kFlagNoGround) != 0) return;
  const float mx = probe.x - mPosition.x, mz = probe.z - mPosition.z;
  const float move = std::sqrt(mx * mx + mz * mz);
  // Limits one call to 50. With a reach of 100 and offsets of 15 and 20 the player is 25 from the
  // centre and needs 75, so the scale is 2/3 and the rest is left to later calls.
  const float scale = move > 50.0f ? 50.0f / move : 1.0f;
  mPosition.x += mx * scale;
  mPosition.z += mz * scale;
}
