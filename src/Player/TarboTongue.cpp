// The ride creature's tongue: shot, homing, catch, pull-back and swallow, and its two models.
#include "Player/TarboTongue.h"

#include <cmath>
#include <new>

#include "Map/Map.h"
#include "MapObj/MapObjNames.h"
#include "Player/RuvioModel.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/Chain.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zcore/ZCOHeap.h"
#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGViewObj.h"
#include "Zsound/ZSISoundHandle.h"
#include "port/console/os/os.h"
#include "port/region.h"

namespace {

constexpr std::uint32_t kLoaderFlags = 0x10040000;
constexpr std::uint32_t kInstanceFlags = 0x10000;
// Floor for squared lengths: a vector at or below it is not normalised, which would divide by
// nearly zero.
constexpr float kTiny = 0.0000038146973f;
// How near the tip must be to a target's centre before it is asked to be eaten.
constexpr float kCatchReach = 200.0f;
// Also the starting best distance in findTarget, so a target exactly this far or farther is not
// picked.
constexpr float kTargetRange = 10000.0f;
// The tip keeps this far from walls, the ground and the roof; the wall probe stands above the tip.
constexpr float kTipClearance = 50.0f;
constexpr float kWallProbeRise = 10.0f;
// The chain ends this far above the tip.
constexpr float kTipRise = 50.0f;
constexpr float kMinScale = 0.01f;
// Frames a catch is held before the pull-back.
constexpr std::uint16_t kHoldFrames = 11;
constexpr std::int16_t kFlashFrames = 3;

// "タルボ舌in鏡", "タルボ舌先in鏡"
constexpr char kTongueMirrorName[] = "\x83\x5E\x83\x8B\x83\x7B\x90\xE3" "in\x8B\xBE";
constexpr char kTipMirrorName[] = "\x83\x5E\x83\x8B\x83\x7B\x90\xE3\x90\xE6" "in\x8B\xBE";

// Kinds the Japanese release refuses to touch: the shot is called off.
constexpr std::uint32_t kRefusedKinds[2] = {0x4000000A, 0x10000024};

// The tongues alive, whose catches the gone hook clears (game thread only); a new stage forgets
// the last one's.
TTarboTongue* sTongues = nullptr;

Vec scaled(const Vec& v, float s) { return {v.x * s, v.y * s, v.z * s}; }

// mPosition is the foot of the hit cylinder, so the centre lies half its height up. shoot and move
// apply the reverse to the tongue's own position.
Vec centreOf(const HitActor& actor) {
  return {actor.mPosition.x, actor.mPosition.y + actor.mAttackHeight * 0.5f, actor.mPosition.z};
}

// Only a TLiveActor can count as dead; for null or another kind of HitActor the cast gives null
// and the answer is false.
bool isDead(const HitActor* actor) {
  const auto* live = dynamic_cast<const TLiveActor*>(actor);
  return live != nullptr && (live->mLiveFlag & TLiveActor::LIVE_DEAD) != 0;
}

// The first range is edible in both modes, the rest only in eatMode. The three listed kinds lack
// bit 0x10000000, so the bit test alone would turn them down. 0x10000024 passes here for Japan,
// but findTarget has called off the shot before asking.
bool isEdible(std::uint32_t kind, bool eatMode, bool japan) {
  if (kind >= 0x40000390 && kind <= 0x40000396) return true;
  if (!eatMode) return false;
  if (kind == 0x20000001 || kind == 0x20000002 || kind == 0x4000005A) return true;
  if ((kind & 0x10000000) != 0) return japan || kind != 0x10000024;
  return false;
}

// A stage's solid heap frees its models itself.
void dropModel(Z3DModelInstance* model) {
  if (model == nullptr || ZCOHeap::inSolidHeap(model)) return;
  model->release();
  delete model;
}

// A model file with every shape hidden; null (reported with its file) when it cannot be made.
Z3DModelInstance* loadTongueModel(const char* path) {
  Z3DModelResource* resource = loadModelResource(path, kLoaderFlags);
  Z3DModelInstance* instance = nullptr;
  if (resource != nullptr) {
    instance = new (std::nothrow) Z3DModelInstance();
    // A failed setup still leaves an allocated instance, so it is dropped before the pointer is
    // cleared; both failures then share the one report below.
    if (instance != nullptr && !instance->setup(resource, kInstanceFlags, 1)) {
      dropModel(instance);
      instance = nullptr;
    }
  }
  if (instance == nullptr) {
    OSPrintReport("[tongue] %s: the tongue model could not be made; the tongue catches without it\n", path);
    return nullptr;
  }
  ruvio::TRuvioModelSet::showModel(instance, false);
  return instance;
}

}  // namespace

TTarboTongue::TTarboTongue(TTarbo* creature) : HitActor("HitActor"), mCreature(creature) {
  setupHit(kTongueKind, 5, 0x70000000, 1000.0f, 500.0f, 50.0f, 500.0f);
  mHitFlags &= ~kHitNoCheck;
  mTongueModel = loadTongueModel(kTonguePath);
  mTipModel = loadTongueModel(kTipPath);
  // A function-local static is initialised once, so the hook is registered by the first tongue
  // only, however many are made later.
  static const bool hooked = TLiveActor::addGoneHook(&actorGone);
  (void)hooked;
  mNextTongue = sTongues;
  sTongues = this;
}

// Unlinks this tongue first, so the gone hook cannot walk into freed memory. After forgetAll the
// walk does not find it and changes nothing.
TTarboTongue::~TTarboTongue() {
  for (TTarboTongue** link = &sTongues; *link != nullptr; link = &(*link)->mNextTongue) {
    if (*link == this) {
      *link = mNextTongue;
      break;
    }
  }
  ruvio::dropMirror(mTongueMirror);
  ruvio::dropMirror(mTipMirror);
  dropModel(mTongueModel);
  dropModel(mTipModel);
}

void TTarboTongue::forgetAll() { sTongues = nullptr; }

// Compares addresses only and sends no message, since the actor is already on its way out.
void TTarboTongue::actorGone(TLiveActor* actor) {
  for (TTarboTongue* tongue = sTongues; tongue != nullptr; tongue = tongue->mNextTongue)
    if (tongue->mCaught == actor) tongue->mCaught = nullptr;
}

void TTarboTongue::joinScene() {
  const char* name = mapobj_names::kEnemyGroup;
  // A missing name and an object of another type both end as null here. The mirrors below are made
  // either way.
  auto* group = dynamic_cast<TViewObjPtrListT*>(TNameRefFactory::searchRoot(TNameRef::hashName(name), name));
  if (group != nullptr) {
    group->append(this);
  } else {
    OSPrintReport("[tongue] the scene has no enemy group; the tongue meets no actor\n");
  }
  if (mTongueMirror == nullptr)
    mTongueMirror = ruvio::makeMirror(mTongueModel, kTongueMirrorName, ruvio::kMirrorByPlayer);
  if (mTipMirror == nullptr) mTipMirror = ruvio::makeMirror(mTipModel, kTipMirrorName, ruvio::kMirrorByPlayer);
}

const float (*TTarboTongue::getRootMtx() const)[4] {
  if (mTongueModel == nullptr || mTongueModel->mJointMatrices == nullptr) return nullptr;
  return mTongueModel->mJointMatrices[0];
}

// Restarting mFrame with each change lets the shot's time limit and the hold both count from zero.
void TTarboTongue::setState(std::int16_t state) {
  mState = state;
  mFrame = 0;
}

void TTarboTongue::setFlash(std::int16_t value) {
  mFlashValue = value;
  mFlashCounter = kFlashFrames;
}

// The velocity is the shot speed along the direction plus half the creature's own, with only y
// clamped. At speed 10, direction (0, 0, 1) and creature velocity (0, -120, 20) give (0, -60, 20),
// clamped to (0, -50, 20).
void TTarboTongue::shoot(const Vec& origin, const Vec& direction, const Vec& creatureVelocity) {
  if (mState != kStateIdle) return;
  setState(kStateShooting);
  mTip = origin;
  mPosition = origin;
  mPosition.y -= mAttackHeight * 0.5f;
  mMouth = origin;
  mDirection = direction;
  mVelocity = vec3Add(scaled(direction, mSpeed), scaled(creatureVelocity, 0.5f));
  mVelocity.y = std::fmin(std::fmax(mVelocity.y, -50.0f), 50.0f);
}

// Dead catches are dropped first so they get no message. mCaught is cleared before the release is
// sent, so a receiver that calls back into the tongue finds nothing held. mCaughtKind stays
// untouched: nothing was swallowed.
void TTarboTongue::cancel() {
  dropDeadCatch();
  if (HitActor* caught = mCaught) {
    mCaught = nullptr;
    caught->receiveMessage(this, kMsgRelease);
  }
  setState(kStateIdle);
  mTip = mMouth;
}

void TTarboTongue::dropDeadCatch() {
  if (mCaught != nullptr && isDead(mCaught)) mCaught = nullptr;
}

bool TTarboTongue::checkTip() {
  // placeModels refreshes mDirection while the tip flies, so a creature turning more than a right
  // angle away from the tip also ends the shot.
  if (vec3Dot(vec3Sub(mTip, mMouth), mDirection) < 0.0f) return false;
  const TMap* map = TMap::current();
  if (map == nullptr) return true;
  if (map->isTouchingWall(mTip.x, mTip.y + kWallProbeRise, mTip.z, kTipClearance)) return false;
  const TCollisionTriangle* face = nullptr;
  const float ground = map->checkGround(mTip.x, mTip.y, mTip.z, &face);
  if (mTip.y < ground + kTipClearance) mTip.y = ground + kTipClearance;
  const float roof = map->checkRoof(mTip.x, mTip.y, mTip.z, &face);
  // The roof is applied last and wins in a low gap: with ground at 0 and roof at 80, the tip is
  // lifted to 50 and then lowered to 30.
  if (mTip.y > roof - kTipClearance) mTip.y = roof - kTipClearance;
  return true;
}

// Besides searching, this can change the state. When a refused kind is in the hit list, the
// caller's shooting step still moves the tip once more with its old velocity, and the pull begins
// on the next move.
HitActor* TTarboTongue::findTarget(bool eatMode, bool frontOnly) {
  const bool japan = port::game_behaviour() == port::kBehaviourJapan;
  if (japan) {
    for (std::uint16_t i = 0; i < mHitCount; ++i) {
      const std::uint32_t kind = mHitList[i]->mActorKind;
      if (kind == kRefusedKinds[0] || kind == kRefusedKinds[1]) {
        setState(kStatePulling);
        return nullptr;
      }
    }
  }
  HitActor* best = nullptr;
  float bestDistance = kTargetRange;
  for (std::uint16_t i = 0; i < mHitCount; ++i) {
    HitActor* actor = mHitList[i];
    // A dead actor is never asked to be eaten.
    if (!isEdible(actor->mActorKind, eatMode, japan) || isDead(actor)) continue;
    const Vec to = vec3Sub(centreOf(*actor), mTip);
    const float sq = vec3Dot(to, to);
    // A target centred on the tip gives no direction to test, so it is passed over for this frame.
    if (sq <= kTiny) continue;
    const float distance = std::sqrt(sq);
    // A cosine above 0.5 keeps targets less than 60 degrees off the mouth's direction, measured
    // from the tip rather than the mouth.
    if (frontOnly && vec3Dot(scaled(to, 1.0f / distance), mDirection) <= 0.5f) continue;
    // The strict comparison lets the earlier entry of the hit list win a tie.
    if (distance < bestDistance) {
      best = actor;
      bestDistance = distance;
    }
  }
  return best;
}

// Runs in two passes: the first switch settles time limits, collisions and swallowing, the second
// moves the tip. A state set in the first is acted on by the second in the same frame, so a shot
// that meets a wall starts back at once.
void TTarboTongue::move() {
  if (mFlashCounter > 0) {
    --mFlashCounter;
    // Only the high 16 bits are replaced; the low half holds flags such as kHitNoAttack and must
    // survive.
    mHitFlags = (mHitFlags & 0xFFFFu) | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(mFlashValue)) << 16);
  }
  dropDeadCatch();

  switch (mState) {
    case kStateShooting:
      mAttackRadius = 1000.0f;
      calcBoundRadius();
      ++mFrame;
      // The count rises before the test, so with 60 shoot frames the 60th move turns the shot
      // back, without probing the map.
      if (mFrame >= mShootFrames || !checkTip()) setState(kStatePulling);
      break;
    case kStatePulling: {
      mAttackRadius = 10.0f;
      calcBoundRadius();
      const Vec back = vec3Sub(mTip, mMouth);
      const float r = std::sqrt(vec3Dot(back, back));
      // Shrinking starts inside mShrinkDistance and multiplies the scale each frame: 1, 0.8, 0.64
      // and so on. Only x is tested against the floor, but reaching it sets all three axes to
      // 0.01.
      if (mCaught != nullptr && r < mShrinkDistance) {
        Vec scale = mCaught->mScale;
        if (scale.x * mShrinkRate < kMinScale) {
          scale = {kMinScale, kMinScale, kMinScale};
        } else {
          scale = scaled(scale, mShrinkRate);
        }
        mCaught->setScale(&scale);
      }
      // r is measured before this frame's pull. With a still mouth and a pull rate of 0.7, a tip
      // 200 away goes to 140, 98 and 68.6, and the fourth frame finds it under 80 and ends the
      // pull, catch or no catch.
      if (r < mSwallowDistance) {
        if (mCaught != nullptr) {
          HitActor* caught = mCaught;
          mCaught = nullptr;
          // The kind is copied before the messages go out, because the receiver may change itself
          // in answer to them.
          mCaughtKind = caught->mActorKind;
          caught->receiveMessage(this, kMsgRelease);
          caught->receiveMessage(this, kMsgEaten);
        }
        setState(kStateIdle);
        mTip = mMouth;
      }
      break;
    }
    default:
      // Covers holding as well as idle.
      mAttackRadius = 300.0f;
      calcBoundRadius();
      mHitFlags &= ~kHitNoAttack;
      break;
  }

  switch (mState) {
    case kStateShooting: {
      HitActor* target = findTarget(true, true);
      if (target == nullptr || mCaught != nullptr) {
        mTip = vec3Add(mTip, mVelocity);
        break;
      }
      const Vec centre = centreOf(*target);
      // Each frame closes a twentieth of the gap to whichever target is nearest then. The step
      // also becomes the velocity, so if the target is lost the tip drifts on at that pace.
      const Vec step = scaled(vec3Sub(centre, mTip), mHomingRate);
      mTip = vec3Add(mTip, step);
      mVelocity = step;
      const Vec left = vec3Sub(centre, mTip);
      // The reach is tested after the step: a gap of 210 shrinks to 199.5 and the question is
      // asked. A target that refuses is asked again on later frames while it stays nearest and the
      // shot lasts.
      if (vec3Dot(left, left) < kCatchReach * kCatchReach && target->receiveMessage(this, kMsgAskEat)) {
        mCaught = target;
        if (RSound* sound = RSound::instance(); sound != nullptr && sound->passesGate(kCatchSound))
          startSoundAtPos(kCatchSound, &mTip, 0, nullptr, 0, kAllListeners);
        setState(kStateHolding);
      }
      break;
    }
    case kStateHolding:
      ++mFrame;
      // The tip stays still while holding; on the 11th frame the state changes, and the first pull
      // follows one frame later.
      if (mFrame >= kHoldFrames) setState(kStatePulling);
      break;
    case kStatePulling:
      // Scaling the offset from the current mouth keeps the pull homing on a creature that moves.
      mTip = vec3Add(mMouth, scaled(vec3Sub(mTip, mMouth), mPullRate));
      break;
    default:
      mTip = mMouth;
      break;
  }

  frameHook();
  mPosition = mTip;
  mPosition.y -= mAttackHeight * 0.5f;
}

void TTarboTongue::placeModels(const Mtx mouth) {
  setModelBaseMtx();
  // Taken from the translation column, with the direction from the first column. Both must be
  // updated before the early return below, because move pins the idle tip to mMouth even when the
  // models are hidden.
  mMouth = {mouth[0][3], mouth[1][3], mouth[2][3]};
  mDirection = {mouth[0][0], mouth[1][0], mouth[2][0]};
  const bool japan = port::game_behaviour() == port::kBehaviourJapan;
  const bool shown = japan ? mState != kStateShooting : mState != kStateIdle;
  ruvio::TRuvioModelSet::showModel(mTongueModel, shown);
  ruvio::TRuvioModelSet::showModel(mTipModel, shown);
  if (!shown) return;

  const Vec end = {mTip.x, mTip.y + kTipRise, mTip.z};
  layJointsAlongLine(mTongueModel, mMouth, mDirection, end);
  // The tip faces along the chain's last segment, turned about y only.
  Vec last = vec3Sub(end, mMouth);
  if (mTongueModel != nullptr && mTongueModel->mModel != nullptr && mTongueModel->mJointMatrices != nullptr &&
      mTongueModel->mModel->mJointCount >= 2) {
    // Read only after layJointsAlongLine has placed the chain. With fewer than two joints there is
    // no last segment, and the line from mouth to end stands in.
    const Mtx* joints = mTongueModel->mJointMatrices;
    const std::uint32_t n = mTongueModel->mModel->mJointCount;
    last = {joints[n - 1][0][3] - joints[n - 2][0][3], 0.0f, joints[n - 1][2][3] - joints[n - 2][2][3]};
  }
  last.y = 0.0f;
  Vec z = {0.0f, 0.0f, 1.0f};
  const float sq = vec3Dot(last, last);
  // A vertical segment has no heading once y is dropped, so z keeps its default instead of being
  // divided by zero.
  if (sq > kTiny) z = scaled(last, 1.0f / std::sqrt(sq));
  if (mTipModel == nullptr) return;
  Mtx& m = mTipModel->mBaseMatrix;
  // A pure turn about y that carries the model's +z onto z. For z = (1, 0, 0), local +z points
  // along world +x and local +x along world -z.
  m[0][0] = z.z, m[0][1] = 0.0f, m[0][2] = z.x, m[0][3] = end.x;
  m[1][0] = 0.0f, m[1][1] = 1.0f, m[1][2] = 0.0f, m[1][3] = end.y;
  m[2][0] = -z.x, m[2][1] = 0.0f, m[2][2] = z.z, m[2][3] = end.z;
  mTipModel->calcJointsAlt();
}

void TTarboTongue::viewCalc() {
  if (mState == kStateIdle) return;
  // Either model may be null after a failed load; the other is still handled.
  for (Z3DModelInstance* model : {mTongueModel, mTipModel})
    if (model != nullptr) model->calcView();
}

void TTarboTongue::entry() {
  if (mState == kStateIdle) return;
  for (Z3DModelInstance* model : {mTongueModel, mTipModel})
    if (model != nullptr) model->submit();
}
