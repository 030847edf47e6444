/*
 * Runs an egg that asks for one kind of fruit with a picture in a balloon and, once given it,
 * brings out the player's creature. load decides whether the egg is there and what it wants;
 * touches lead to checkFruit, which starts the pleased or refusing state, and runState waits for
 * that animation to end before moving on. Messages carry, drop or show the egg. All of these share
 * mState, which also decides in perform whether the balloon is processed.
 */
#include "MapObj/EggTarbo.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Sound/SoundEffect.h"
#include "Player/Tarbo.h"
#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModelInstance.h"
#include "port/route.h"

namespace {

constexpr char kBalloonModel[] = "/scene/mapObj/eggTarbo_fukidashi.bmd";
constexpr char kBalloonWait[] = "eggtarbo_fukidashi_wait";
constexpr char kBalloonPictures[] = "eggtarbo_fukidashi";
constexpr std::uint32_t kBalloonFlags = 3;
constexpr std::uint32_t kBalloonLoaderFlags = 0x10210000;
constexpr char kEventRecord[] = "eggTarboEvent";
// タルボの卵（影ルヴィオ用）: the egg of the shadow's chase, which always wants a banana.
constexpr char kShadowEggName[] =
    "\x83\x5E\x83\x8B\x83\x7B\x82\xCC\x97\x91\x81\x69\x89\x65\x83\x8B\x83\x94\x83\x42\x83\x49\x97\x70\x81\x6A";
constexpr std::uint32_t kEggEventFlag = 0x60003;
constexpr std::uint32_t kStoryBit = 0x1038F;
constexpr std::int32_t kShineNeeded = 33;
constexpr std::uint32_t kPlayerKind = 0x80000001;
constexpr std::uint32_t kRightFruitSound = 18496;
constexpr std::uint32_t kWrongFruitSound = 18494;
constexpr float kDropSpeed = 10.0f;
constexpr std::uint16_t kAnimPleased = 1;
constexpr std::uint16_t kAnimRefuse = 2;
constexpr std::uint16_t kAnimHatch = 3;

}  // namespace

std::int16_t EggTarbo::pictureOf(std::uint32_t fruit) {
  switch (fruit) {
    case kCoconut: return 9;
    case kPapaya: return 5;
    case kPineapple: return 7;
    case kDurian: return 3;
    case kBanana: return 1;
    default: return 0;
  }
}

// Fixed wishes are tested first; the rest is an even draw among four fruits, without the durian. A
// draw of 0.6 gives index 2, the pineapple. The mask keeps the index inside the table even if the
// draw were exactly 1, when 4 & 3 gives 0.
std::uint32_t EggTarbo::chooseWantedFruit() const {
  const std::uint8_t area = gApplication.mCurArea;
  if (area == 3) return kDurian;
  if (area == 7 && gApplication.mCurScenario == 1) return kPineapple;
  if (area == 1 && mName != nullptr && std::strcmp(mName, kShadowEggName) == 0) return kBanana;
  const auto r = static_cast<std::int32_t>(gameRandUnit() * 4.0f);
  static constexpr std::uint32_t kByDraw[] = {kBanana, kPapaya, kPineapple, kCoconut};
  return kByDraw[r & 3];
}

// The number is remembered even when there is no balloon to show it.
void EggTarbo::setBalloonPicture(std::int16_t frame) {
  mBalloonPicture = frame;
  if (mBalloon == nullptr) return;
  if (Z3DFramePlayer* pictures = mBalloon->getAnmFrameCtrl(kAnmBtp)) pictures->mFrame = static_cast<float>(frame);
}

void EggTarbo::askAgain() {
  mWantedFruit = chooseWantedFruit();
  setBalloonPicture(pictureOf(mWantedFruit));
}

void EggTarbo::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  if (mRecordRefused) return;

  const TFlagStore* flags = TFlagStore::instance();
  if (mMapObjName != nullptr && std::strcmp(mMapObjName, kEventRecord) == 0) {
    // Without a flag store the egg is dead on both paths. Loading goes on after makeObjDead all
    // the same, so the balloon already exists if a message makes the egg appear later.
    if (flags == nullptr || flags->getValue(kEggEventFlag) != 1) makeObjDead();
    else mState = kStateEventWait;
  } else {
    // Not there until the story has come this far.
    const bool available = flags != nullptr && (gApplication.mCurArea == 1 ? flags->getBit(kStoryBit)
                                                                           : flags->hasShine(kShineNeeded));
    if (!available) makeObjDead();
  }

  TAnmModelData* data = mManager != nullptr ? mManager->getAnmModelData() : nullptr;
  mBalloon = createAnmModel(kBalloonModel, data, kBalloonFlags, kBalloonLoaderFlags);
  if (mBalloon != nullptr) {
    placeBalloon();
    mBalloon->setBck(kBalloonWait);
    mBalloon->setBtp(kBalloonPictures);
    // A rate of 0 stops the picture animation from running by itself; its frame then serves as a
    // picture number that setBalloonPicture writes.
    mBalloon->setAnmRate(0.0f, kAnmBtp);
  }

  mWantedFruit = chooseWantedFruit();
  // An egg waiting for its event gets its picture from askAgain, when kMsgStartFruit arrives.
  if (mState != kStateEventWait) setBalloonPicture(pictureOf(mWantedFruit));
  traceState();
}

// The balloon takes the matrix of the egg's first joint, so it follows the egg's animation and not
// just its position.
void EggTarbo::placeBalloon() {
  if (mBalloon == nullptr || mBalloon->mModel == nullptr || mAnmModel == nullptr || mAnmModel->mModel == nullptr)
    return;
  const Z3DModelInstance* egg = mAnmModel->mModel;
  if (egg->mJointMatrices == nullptr) return;
  MTXCopyMatrix(egg->mJointMatrices[0], mBalloon->mModel->mBaseMatrix);
}

void EggTarbo::perform(std::uint32_t passFlags, TGfxContext& context) {
  // The egg goes first, so that in the calculation pass placeBalloon copies joint matrices the egg
  // has already dealt with. In the states listed below the balloon gets no pass at all; a pleased
  // or refusing egg keeps it.
  MapObjGeneral::perform(passFlags, context);
  switch (mState) {
    case kStateDead: case kStateAppearing: case kStateHeld: case kStateHatching: case kStateEventWait:
    case kStateFalling: case kStateLanded:
      return;
    default: break;
  }
  if (mBalloon == nullptr) return;
  if ((passFlags & kZSGPassCalc) != 0) placeBalloon();
  mBalloon->perform(passFlags, &context);
}

bool EggTarbo::receiveMessage(HitActor* sender, std::uint32_t message) {
  switch (message) {
    case kMsgTake:
      takeObj(sender);
      return true;
    case kMsgDrop:
    case kMsgLost:
      // A dropped egg gets a small upward speed and its ground check back, then falls until
      // runState sees its vertical speed at 0. It does not ask again on landing: runState has no
      // step out of kStateLanded.
      mVelocity.y = kDropSpeed;
      mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
      mState = kStateFalling;
      return true;
    case kMsgShow:
      makeObjAppeared();
      askAgain();
      return false;
    case kMsgStartFruit: {
      // The vertical speed is kept across makeObjAppeared, so an egg started in motion carries on
      // with it.
      const float vy = mVelocity.y;
      makeObjAppeared();
      mVelocity.y = vy;
      mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
      askAgain();
      mState = kStateAsking;
      return true;
    }
    default:
      return false;
  }
}

// Fruit counts whether it touches the egg itself or is held by a player who does. Other states
// ignore it, so a pleased egg cannot be fed twice.
void EggTarbo::touchActor(HitActor* actor) {
  if (actor == nullptr || (mState != kStateAsking && mState != kStateRefusing)) return;
  if (actor->mActorKind == kPlayerKind) {
    if (const auto* player = dynamic_cast<const TRuvio*>(actor);
        player != nullptr && player->mHeldObj != nullptr && isFruitKind(*player->mHeldObj))
      checkFruit(*player->mHeldObj);
  }
  if (isFruitKind(*actor)) checkFruit(*actor);
}

void EggTarbo::checkFruit(HitActor& fruit) {
  if (mState == kStateHeld || mState == kStateEventWait) return;
  // The right fruit is accepted even in the middle of a refusal; only the wrong one has to wait
  // for the animation's end.
  if (fruit.mActorKind == mWantedFruit) {
    startAnim(kAnimPleased);
    setBalloonPicture(kPicturePleased);
    const std::int16_t toFruit = atan2S16(fruit.mPosition.z - mPosition.z, fruit.mPosition.x - mPosition.x);
    // The angle comes in 65536 steps to the turn, so 16384 becomes 90 degrees.
    mRotation.y = static_cast<float>(toFruit) * 360.0f / 65536.0f;
    mState = kStatePleased;
    mFruit = &fruit;
    startSoundNoPosGated(kRightFruitSound);
  } else if (isAnimEnd()) {
    // A refusal already playing ignores further wrong fruit.
    startAnim(kAnimRefuse);
    setBalloonPicture(kPictureRefused);
    startSoundNoPosGated(kWrongFruitSound);
    mState = kStateRefusing;
  }
}

// Writes a trace only when the state differs from the last one traced. Changes made by messages or
// touches show up at the next update, and if there were several, only the last is seen.
void EggTarbo::traceState() {
  if (mState == mTracedState) return;
  mTracedState = mState;
  char what[24];
  std::snprintf(what, sizeof what, "state-%u", static_cast<unsigned>(mState));
  port::trace_object("mapobj-egg", what, reinterpret_cast<const std::uint8_t*>(mName),
                     mName != nullptr ? std::strlen(mName) : 0, {mPosition.x, mPosition.y, mPosition.z});
}

void EggTarbo::executeState() {
  MapObjBase::executeState();
  runState();
  traceState();
}

void EggTarbo::runState() {
  switch (mState) {
    case kStatePleased:
      if (!isAnimEnd()) break;
      startAnim(kAnimHatch);
      // The egg hatches either way; the creature only comes out when it is not out already.
      if (TTarbo* creature = gPlayerCurrent != nullptr ? gPlayerCurrent->mTarbo.get() : nullptr;
          creature != nullptr && creature->mState == TTarbo::kStateAbsent) {
        // The creature receives the egg's place and heading and a pointer to the egg, which stays
        // alive until its hatching animation has ended.
        creature->appearFromEgg(mPosition, mRotation.y, this);
        creature->setEgg(this);
      }
      mState = kStateHatching;
      break;
    case kStateHatching:
      if (isAnimEnd()) makeObjDead();
      break;
    case kStateRefusing:
      if (!isAnimEnd()) break;
      startAnim(kAnimNormal);
      // Restores the picture of the same fruit after a refusal; a wrong offer does not change the
      // wish.
      setBalloonPicture(pictureOf(mWantedFruit));
      mState = kStateAsking;
      break;
    case kStateFalling:
      if (mVelocity.y == 0.0f) mState = kStateLanded;
      break;
    default:
      break;
  }
}

TNameRef* makeEggTarbo(const char* defaultName) { return new (std::nothrow) EggTarbo(defaultName); }
