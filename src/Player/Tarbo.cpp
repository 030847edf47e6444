// The ride creature: its set-up from the creature's archive, the frame passes the player drives,
// the ride animations, eating, fluttering and vanishing.
#include "Player/Tarbo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "Map/Map.h"
#include "MapObj/EggTarbo.h"
#include "Player/ModelWater.h"
#include "Player/Ruvio.h"
#include "Player/RuvioEffect.h"
#include "Player/RuvioModel.h"
#include "Player/TarboTongue.h"
#include "Player/WaterGun.h"
#include "Sound/Bgm.h"
#include "Sound/RSound.h"
#include "Strategic/ActorAnmSound.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/shadow/BindShadow.h"
#include "Strategic/shadow/Markers.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DTevBlock.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zmath/ZMath.h"
#include "Zsound/ZSIAudioManager.h"
#include "port/console/os/os.h"
#include "port/game_rand.h"

namespace {

constexpr char kFolder[] = "/tarbo";
constexpr char kBodyPath[] = "/tarbo/tarbo_model.bmd";
constexpr char kHandLPath[] = "/tarbo/tarbo_hand2_l.bmd";
constexpr char kHandRPath[] = "/tarbo/tarbo_hand2_r.bmd";
constexpr char kEatTarget[] = "tarbo_eat";
constexpr std::uint32_t kCreatureLoaderFlags = 0x10040000;
// "タルボin鏡", "タルボ手in鏡": the mirror doubles of the body and of each hand.
constexpr char kBodyMirrorName[] = "\x83\x5E\x83\x8B\x83\x7B" "in\x8B\xBE";
constexpr char kHandMirrorName[] = "\x83\x5E\x83\x8B\x83\x7B\x8E\xE8" "in\x8B\xBE";
constexpr std::uint16_t kMirrorValue = 32;

// The sound animation of each body animation, in "/tarbo/bas" (null: none).
constexpr const char* kSoundNames[TTarbo::kAnmCount] = {
    "tarbo_born",     "tarbo_damage",   "tarbo_demo_shine_get", "tarbo_eat",        "tarbo_eat_end",
    "tarbo_goff",     "tarbo_hip_end",  nullptr,                "tarbo_hip_start",  "tarbo_hold_jump",
    "tarbo_jump",     "tarbo_jump_end", nullptr,                "tarbo_pivot",      "tarbo_ride",
    "tarbo_run",      "tarbo_sidewalk_l", "tarbo_sidewalk_r",   "tarbo_slide_end",  nullptr,
    nullptr,          nullptr,          "tarbo_wait",           "tarbo_wait_alone", "tarbo_walk",
    "tarbo_water_die"};

// Indexed by mJuiceType. Entry 0 is the colour without juice, which vanish() and a low life bring
// back.
constexpr float kBodyColours[4][3] = {{64, 161, 36}, {255, 140, 28}, {170, 76, 255}, {255, 160, 190}};

constexpr std::uint32_t kFruitFirst = 0x40000390, kFruitLast = 0x40000395;
// The kind must lie between kFruitFirst and kFruitLast, as it indexes the table unchecked; eat()
// tests that first. Kind 0x40000393 is index 3 and gives juice 2.
std::uint8_t juiceOfFruit(std::uint32_t kind) {
  static constexpr std::uint8_t kJuice[6] = {3, 1, 1, 2, 3, 2};
  return kJuice[kind - kFruitFirst];
}

// Ground kinds a waiting creature vanishes on (water and its edges, the deep).
bool isVanishGround(std::uint16_t kind) { return (kind >= 0x100 && kind <= 0x105) || kind == 0x4104; }
// findGround looks below surfaces of these kinds instead of stopping at them.
bool isPassThroughGround(std::uint16_t kind) {
  switch (kind) {
    case 0x201: case 0x203: case 0x400: case 0x800: case 0x801: case 0x8400: return true;
    default: return false;
  }
}


// The neck joint follows the current player's nozzle elevation.
void neckCallback(Z3DNode* node, std::int32_t phase) {
  // The callback gets just the joint, not the creature, so the nozzle is reached through the
  // current player. Without a player or a nozzle the joint keeps its animated pose.
  if (phase != 0 || gPlayerCurrent == nullptr) return;
  const TWaterNozzle* nozzle = gPlayerCurrent->mWaterGun.getCurrentNozzle();
  if (nozzle != nullptr) ruvio::turnCalcJointZ(node, static_cast<float>(nozzle->getAngle()));
}

// Bit 0 of the shape's flags hides it. The flag sits on the model resource, not on a single
// instance. A shape number past the model's count is ignored.
void hideShape(Z3DModelResource* model, std::uint16_t shape, bool hidden) {
  if (model == nullptr || shape >= model->mShapeCount || model->mShapes[shape] == nullptr) return;
  Z3DShape& s = *model->mShapes[shape];
  s.mFlags = hidden ? (s.mFlags | 1u) : (s.mFlags & ~1u);
}

// Writes the colour into register 2 of each material that has a TEV block; the others are passed
// over.
void setColourRegister2(Z3DModelResource* model, const GXColorS10& colour) {
  if (model == nullptr) return;
  for (std::uint16_t m = 0; m < model->mMaterialCount; ++m) {
    Z3DMaterial* material = model->mMaterials[m];
    if (material != nullptr && material->mTevBlock != nullptr) material->mTevBlock->setTevColor(2, colour);
  }
}


}  // namespace

TTarbo::TTarbo(TRuvio* player) : mPlayer(player) { mEatFrame.reset(0); }

// The body was built on mAnmData, so it goes before that data does.
TTarbo::~TTarbo() {
  delete mTongue;
  delete mBody;
  delete mAnmData;
}

void TTarbo::trace(const char* what) const {
  if (!playerTraceHas("tarbo")) return;
  OSPrintReport("[trace] tarbo %s state %u life %d anim %d at %.9g %.9g %.9g\n", what, mState, mLife,
                currentAnimation(), mPosition.x, mPosition.y, mPosition.z);
}

// ---- Set-up ---------------------------------------------------------------------------------------

void TTarbo::init(TRuvio* player) {
  // The player is taken over even when the model is already there, so a later call can hand the
  // creature to another player without loading again. A non-null mBody is the mark of a finished
  // load, and the other methods test it.
  mPlayer = player;
  if (mBody != nullptr) return;
  mBodySound.reset(new (std::nothrow) TActorAnmSoundPlayer(ZSIAudioManager::instance()));
  mEatSound.reset(new (std::nothrow) TActorAnmSoundPlayer(ZSIAudioManager::instance()));
  Z3DModelResource* resource = loadModelResource(kBodyPath, kCreatureLoaderFlags);
  if (resource == nullptr) {
    OSPrintReport("[tarbo] %s did not load: the ride creature is left out\n", kBodyPath);
    return;
  }
  // Joints the creature's steps address by index: a model without one skips that step.
  const std::uint16_t joints = resource->mJointCount;
  mHasEatJoint = joints > kJointEat;
  mHasNeckJoint = joints > kJointNeck;
  // The hands come as a pair: a model lacking either joint goes without both.
  mHasHandJoints = joints > kJointHandL && joints > kJointHandR;
  if (!mHasEatJoint || !mHasNeckJoint || !mHasHandJoints) {
    OSPrintReport("[tarbo] %s has %u joints, without joint%s%s%s: %s%s%s left out\n", kBodyPath, joints,
                  mHasEatJoint ? "" : " 18", mHasNeckJoint ? "" : " 21", mHasHandJoints ? "" : " 32/37",
                  mHasEatJoint ? "" : "the eat overlay ", mHasNeckJoint ? "" : "the neck's aim ",
                  mHasHandJoints ? "" : "the hands ");
  }
  mAnmData = new (std::nothrow) TAnmModelData();
  auto* shared = new (std::nothrow) TSharedModelData(resource);
  if (mAnmData == nullptr || shared == nullptr) return;
  // runEatOverlay tests the same flag, so a model without the joint neither asks for this extra
  // target nor tries to play it.
  if (mHasEatJoint) mAnmData->addExtraBck(kEatTarget, static_cast<std::int16_t>(kJointEat));
  mAnmData->load(kFolder, nullptr);
  mBody = createAnmModelShared(shared, mAnmData, 0);
  // A body without a model instance counts as no body, so that testing mBody alone is enough
  // elsewhere before reading mBody->mModel.
  if (mBody == nullptr || mBody->mModel == nullptr) {
    delete mBody;
    mBody = nullptr;
    return;
  }
  // selectRideAnimation mixes walk and run by weights it sets itself, which needs the manual
  // blend.
  if (mBody->mBck != nullptr) mBody->mBck->enableManualBlend();
  mBody->unlockMaterials();
  ruvio::TRuvioModelSet::showModel(mBody->mModel, false);
  // At 0.5 the animation moves on half a frame per update, so 30 animation frames take 60 updates.
  mBody->setAnmRate(0.5f, kAnmBck);
  mBody->setAnmRate(0.5f, kAnmBtp);
  const Z3DModelInstance* body = mBody->mModel;
  // Turns a failed lookup into kNoJoint, the value that the users of these joints test before
  // indexing the matrices.
  const auto joint = [&](const char* name) {
    const std::int32_t j = ruvio::jointIndex(body, name);
    return j >= 0 ? static_cast<std::uint16_t>(j) : kNoJoint;
  };
  mJointTongue = joint("null_tongue");
  mJointFootL = joint("jnt_foot_L");
  mJointFootR = joint("jnt_foot_R");
  mJointCenter = joint("center");
  mJointMouth = joint("jnt_mouth");
  mJointNeck2 = joint("jnt_neck_2");
  if (mHasHandJoints) {
    mHandL = createModel(kHandLPath, kCreatureLoaderFlags);
    mHandR = createModel(kHandRPath, kCreatureLoaderFlags);
  }
  ruvio::TRuvioModelSet::showModel(mHandL, false);
  ruvio::TRuvioModelSet::showModel(mHandR, false);
  // Animations without a name are skipped. A file that is not found leaves a null entry with size
  // 0, and startSoundAnimation hands that pair on as it is.
  for (std::int32_t n = 0; n < kAnmCount; ++n) {
    if (kSoundNames[n] == nullptr) continue;
    char path[64];
    std::snprintf(path, sizeof path, "/tarbo/bas/%s.bas", kSoundNames[n]);
    mSoundAnms[n] = ZCOFileLoader::getResourceByPath(path);
    mSoundAnmSizes[n] = mSoundAnms[n] != nullptr ? ZCOFileLoader::getResourceSize(mSoundAnms[n], nullptr) : 0;
  }
  mTongue = new (std::nothrow) TTarboTongue(this);
  if (mBodySound != nullptr) mBodySound->setAnimation(nullptr, 0, 1, 0.0f);
  if (mEatSound != nullptr) mEatSound->setAnimation(nullptr, 0, 1, 0.0f);
  // Set on the body directly rather than through playAnimation, so no sound animation starts while
  // the creature is still out of play.
  if (mBody->mBck != nullptr) mBody->setBckByIndex(kAnmWaitAlone);
  // No pattern has the number -1, so the call below gets past its equality test and really sets
  // the face.
  mFacePattern = -1;
  setFacePattern(kAnmWaitAlone);
}

void TTarbo::initAfter() {
  if (mBody == nullptr) return;
  if (mTongue != nullptr) mTongue->joinScene();
  // Mirror doubles are made once, with the body's double as the mark. Joining the scene and
  // setting the neck callback are repeated on each call.
  if (mBodyMirror == nullptr) {
    mBodyMirror = ruvio::makeMirror(mBody->mModel, kBodyMirrorName, kMirrorValue);
    if (mHandL != nullptr) mHandMirrors[0] = ruvio::makeMirror(mHandL, kHandMirrorName, kMirrorValue);
    if (mHandR != nullptr) mHandMirrors[1] = ruvio::makeMirror(mHandR, kHandMirrorName, kMirrorValue);
  }
  if (mHasNeckJoint) mBody->setJointCallback(kJointNeck, &neckCallback);
}

// ---- Animations -----------------------------------------------------------------------------------

std::int32_t TTarbo::currentAnimation() const { return mBody != nullptr ? mBody->getCurAnmIndex(kAnmBck) : -1; }

Z3DFramePlayer* TTarbo::getAnimFrameCtrl() const { return mBody != nullptr ? mBody->getAnmFrameCtrl(kAnmBck) : nullptr; }

// Returns a pointer into the body's own matrix array, not a copy, so what it points at changes
// with the next calculation. Null means there is no body, no such joint or no matrices.
const Mtx* TTarbo::getFootMatrix(bool left) const {
  const std::uint16_t j = left ? mJointFootL : mJointFootR;
  const Z3DModelInstance* body = mBody != nullptr ? mBody->mModel : nullptr;
  if (j == kNoJoint || body == nullptr || body->mJointMatrices == nullptr) return nullptr;
  return &body->mJointMatrices[j];
}

const Mtx* TTarbo::getMouthMatrix() const {
  const Z3DModelInstance* body = mBody != nullptr ? mBody->mModel : nullptr;
  if (mJointMouth == kNoJoint || body == nullptr || body->mJointMatrices == nullptr) return nullptr;
  return &body->mJointMatrices[mJointMouth];
}

// Four animations have a face of their own and the rest share pattern 4. An unchanged pattern
// returns early, so that going from walk to run, say, does not start the face animation afresh.
void TTarbo::setFacePattern(std::int32_t animation) {
  const std::int16_t pattern = animation == kAnmBorn ? 0 : animation == kAnmDamage ? 1 : animation == kAnmHoldJump ? 2
                               : animation == kAnmWaterDie ? 3 : 4;
  if (pattern == mFacePattern) return;
  mFacePattern = pattern;
  if (mBody == nullptr || mBody->mBtp == nullptr) return;
  mBody->setBtpByIndex(pattern);
  mBody->setAnmRate(0.5f, kAnmBtp);
}

// Guards both tables against an index out of range, such as the -1 that currentAnimation gives
// without a body; the sound then stays as it was.
void TTarbo::startSoundAnimation(std::int32_t index) {
  if (mBodySound == nullptr || index < 0 || index >= kAnmCount) return;
  mBodySound->setAnimation(mSoundAnms[index], mSoundAnmSizes[index], 1, 0.0f);
}

// A body animation already running is left to run on, but the sound animation is set again at each
// call. setAnimation differs in that it does nothing at all for the current animation.
void TTarbo::playAnimation(std::int32_t index) {
  if (mBody == nullptr) return;
  if (!mBody->isCurBckIndex(index)) mBody->setBckByIndex(index);
  setFacePattern(index);
  startSoundAnimation(index);
}

void TTarbo::setAnimation(std::int32_t index) {
  if (mBody == nullptr || mBody->isCurBckIndex(index)) return;
  playAnimation(index);
}

// ---- Hatching, eating, riding ---------------------------------------------------------------------

void TTarbo::appearFromEgg(const Vec& point, float angleDegrees, TLiveActor* egg) {
  // Without its model the creature stays out; the egg still hatches.
  if (mBody == nullptr) return;
  mStartPosition = mPosition = {point.x, point.y + 1.0f, point.z};
  // 182.04445 is 65536 / 360, the 16-bit angle units in a degree. 90 degrees become 16384; 270
  // become 49152, which the narrowing wraps to -16384, the same direction. Going through 32 bits
  // first is what lets it wrap.
  mFacing = static_cast<std::int16_t>(static_cast<std::int32_t>(angleDegrees * 182.04445f));
  mState = kStateHatching;
  mVerticalSpeed = 0.0f;
  setAnimation(kAnmBorn);
  if (auto* eggObj = dynamic_cast<EggTarbo*>(egg); eggObj != nullptr && eggObj->mFruit != nullptr) {
    HitActor* fruit = eggObj->mFruit;
    // A fruit the player still carries is let go before it is eaten, so that the player does not
    // keep hold of it.
    if (mPlayer != nullptr && mPlayer->mHeldObj == fruit) {
      fruit->receiveMessage(mPlayer, 8);
      mPlayer->releaseHeldActor();
    }
    fruit->receiveMessage(mPlayer, 11);
    eat(fruit->mActorKind);
  }
  // eat() refills the life for fruit kinds alone, so a hatching without one needs this.
  mLife = mLifeMax;
  // Kept for the end of the creature's stay: movement() then calls startFruit on this egg.
  mEgg = egg;
  trace("hatch");
}

// The mouth effect plays for whatever was caught. Beyond that a kind outside the fruit range
// changes nothing, while a fruit sets the juice, and with it the body's colour, and refills the
// life.
void TTarbo::eat(std::uint32_t kind) {
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(61, &mMouthPosition, 0, this);
  if (kind < kFruitFirst || kind > kFruitLast) return;
  mJuiceType = juiceOfFruit(kind);
  mLife = mLifeMax;
  if (gParticleManager != nullptr) gParticleManager->emit(62, &mNeckPosition, 0, this);
  if (mPlayer != nullptr) mPlayer->startSoundAt(6471, mTongue != nullptr ? &mTongue->mTip : &mPosition);
  trace("eat");
}

void TTarbo::rumbleOnEat() {
  if (mState == kStateRidden && mPlayer != nullptr) startPlayerRumble(mPlayer, 21, 20);
}

void TTarbo::mount() {
  if (mBody == nullptr) return;
  mState = kStateRidden;
  setAnimation(kAnmWait);
  // Gives the water drops the creature's juice at once; movement() repeats it in each ridden pass,
  // so a fruit eaten on the way takes effect too.
  if (TModelWaterManager* drops = TModelWaterManager::current()) drops->mJuice = mJuiceType;
  if (mPlayer != nullptr) mPlayer->startSoundAt(31009, &mPosition);
  if (RSound* sound = RSound::instance()) sound->mCreatureFlag = 1;
  RSBgm::setRideTrack(true);
  if (TRuvDirector* director = TRuvDirector::current()) director->notifyTarboFirstRide(this);
  trace("mount");
}

// Acts in the ridden state alone, so a second call does nothing. The creature is left waiting
// where it stands, with no fall speed carried over from the ride.
void TTarbo::dismount(bool knockedOff) {
  if (mState != kStateRidden) return;
  mVerticalSpeed = 0.0f;
  mState = kStateWaiting;
  if (knockedOff) {
    setAnimation(kAnmDamage);
    if (mPlayer != nullptr) {
      mPlayer->startSoundAt(31000, &mPosition);
      startPlayerRumble(mPlayer, 21, 20);
    }
  } else {
    setAnimation(kAnmWaitAlone);
    if (mPlayer != nullptr) mPlayer->startSoundAt(31012, &mPosition);
  }
  // The ride moved the creature without the ground rider, so it is anchored afresh before the
  // waiting state follows the ground again.
  mGroundRider.reanchor(mPosition);
  if (RSound* sound = RSound::instance()) sound->mCreatureFlag = 1;
  RSBgm::setRideTrack(false);
  // A shot begun by the rider must not run on into the waiting state, which starts its own.
  if (mTongue != nullptr) mTongue->cancel();
  trace(knockedOff ? "dismount knocked" : "dismount");
}

// Begins the disappearance; movement() carries it through to the absent state over the following
// passes. The result is false when there was no creature to remove.
bool TTarbo::vanish() {
  if (mState == kStateAbsent) return false;
  // Must come before mState is overwritten, because dismount() returns at once outside the ridden
  // state.
  if (mState == kStateRidden && mPlayer != nullptr) mPlayer->getOffTarbo(true);
  // Either of these two player flags picks the drowning, which plays out its animation; otherwise
  // the creature goes within a few passes.
  if (mPlayer != nullptr && (mPlayer->mFlags & 0x30000) != 0) {
    mState = kStateDrowning;
    setAnimation(kAnmWaterDie);
  } else {
    mState = kStateVanishing;
  }
  mJuiceType = 0;
  // A gone creature moves its tongue no more: a catch left held would hang there, or be swallowed
  // from afar by the next creature.
  if (mTongue != nullptr) mTongue->cancel();
  trace(mState == kStateDrowning ? "drown" : "vanish");
  return true;
}

// The animation sounds are stopped after vanish(), since the drowning it may choose starts a sound
// animation itself.
bool TTarbo::vanishQuietly() {
  if (!vanish()) return false;
  if (mBodySound != nullptr) mBodySound->stopAll();
  if (mEatSound != nullptr) mEatSound->stopAll();
  return true;
}

// ---- Movement -------------------------------------------------------------------------------------

float TTarbo::findGround(const Vec& position, const TCollisionTriangle** ground) const {
  const TMap* map = TMap::current();
  *ground = getNoGroundTriangle();
  if (map == nullptr) return TMapCollisionGrid::kNoGroundHeight;
  // The search starts 200 above the position, so ground the creature has sunk below is still
  // found.
  float h = map->checkGround(position.x, position.y + 200.0f, position.z, ground);
  // Up to five questions in all. For a creature at y 100 the first starts at 300; if it meets a
  // pass-through surface at 120, the next starts at 119, just under it. What the fifth answer
  // gives is taken whatever its kind.
  for (std::int32_t ask = 1; ask < 5 && *ground != nullptr && isPassThroughGround((*ground)->mKind); ++ask) {
    h = map->checkGround(position.x, h - 1.0f, position.z, ground);
  }
  return h;
}

void TTarbo::newTongueWait() {
  // The wait is mWaitBase plus a random share of it. With a base of 120, a draw of 16384 gives 120
  // + 60 = 180 passes.
  mTongueWait = static_cast<std::int16_t>(mWaitBase + port::game_rand() * mWaitBase / 32768);
}

void TTarbo::shootTongue() {
  // The shot needs the joint matrices of an earlier calculation, so without them there is none.
  if (mTongue == nullptr || mBody == nullptr || mJointTongue == kNoJoint || mBody->mModel->mJointMatrices == nullptr)
    return;
  const Mtx& m = mBody->mModel->mJointMatrices[mJointTongue];
  const Vec origin = mtxTranslation(m);
  // The first matrix column is the joint's own x axis in the world: the tongue leaves along it,
  // from the joint's position.
  const Vec direction{m[0][0], m[1][0], m[2][0]};
  const Vec velocity = mPlayer != nullptr ? mPlayer->mVelocity : Vec{0.0f, 0.0f, 0.0f};
  mTongue->shoot(origin, direction, velocity);
  // Moves the tongue on within the same frame until its tip is more than mTongueReach from the
  // mouth, ten moves at most. The usual single move in movement() then follows on top.
  for (std::int32_t i = 0; i < 10; ++i) {
    const float dx = mTongue->mTip.x - origin.x, dy = mTongue->mTip.y - origin.y, dz = mTongue->mTip.z - origin.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > mTongueReach) break;
    mTongue->move();
  }
}

// The waiting creature's own hunting, in steps held by mTongueIdle: count down, turn to a target,
// shoot, then wait for the tongue to come back. Finding no target starts a new random wait.
void TTarbo::idleTongue() {
  if (mTongue == nullptr) return;
  switch (mTongueIdle) {
    case 0:
      if (--mTongueWait > 0) break;
      if (HitActor* target = mTongue->findTarget(false, false)) {
        mTongueTarget = atan2S16(target->mPosition.z - mPosition.z, target->mPosition.x - mPosition.x);
        mTongueIdle = 1;
      } else {
        newTongueWait();
      }
      break;
    case 1: {
      // Narrowing the difference to 16 bits picks the shorter way round. From facing -28672 to
      // target 28672 the difference is 57344, which becomes -8192: a small turn across the half
      // circle instead of a long one back.
      const auto step = static_cast<std::int16_t>(
          static_cast<float>(static_cast<std::int16_t>(mTongueTarget - mFacing)) * mTurnRate);
      mFacing = static_cast<std::int16_t>(mFacing + step);
      // The test is on the step, not the angle left. With a turn rate of 0.1, a step of 255 means
      // about 2550 units, or 14 degrees, still to go when the tongue shoots.
      if (std::abs(step) <= 255) {
        shootTongue();
        mTongueIdle = 3;
        setAnimation(kAnmEat);
      }
      break;
    }
    case 2:
      if (mTongue->findTarget(false, true) != nullptr) {
        shootTongue();
        mTongueIdle = 3;
      } else {
        newTongueWait();
        mTongueIdle = 0;
      }
      break;
    case 3:
      if (mTongue->mCaughtKind != 0) {
        eat(mTongue->mCaughtKind);
        rumbleOnEat();
        mTongue->mCaughtKind = 0;
      }
      // The tongue is back, so the next wait begins and the eat animation gives way to the waiting
      // one.
      if (mTongue->mState == TTarboTongue::kStateIdle) {
        newTongueWait();
        mTongueIdle = 0;
        setAnimation(kAnmWaitAlone);
      }
      break;
    default:
      break;
  }
}

void TTarbo::movement() {
  const std::int32_t mode = mPlayer != nullptr ? mPlayer->eventMode() : 0;
  // Life stands still during event modes 1 to 4 and while this status bit is set, so the creature
  // does not run out of time in a scene the player cannot act in.
  const bool held = (mode >= 1 && mode <= 4) || (mPlayer != nullptr && (mPlayer->mStatus & 0x1000) != 0);
  if (mLife > 0 && !held) --mLife;
  // A catch is dealt with before the state steps below: a fruit swallowed on the last frame of
  // life refills it ahead of the tests that would make the creature vanish.
  if (mTongue != nullptr && mTongue->mCaughtKind != 0) {
    eat(mTongue->mCaughtKind);
    rumbleOnEat();
    mTongue->mCaughtKind = 0;
  }
  const std::uint8_t before = mState;
  switch (mState) {
    case kStateHatching:
      // An animation that did not load never plays: nothing to wait for.
      if (mBody == nullptr || !mBody->isCurBckIndex(kAnmBorn) || mBody->willAnmEnd(kAnmBck, nullptr)) {
        mState = kStateWaiting;
        setAnimation(kAnmWaitAlone);
      }
      break;
    case kStateDrowning: {
      // The burst comes as the drowning animation passes frame 60. The state ends with the
      // animation, or straight away if that animation is not the one playing.
      const Z3DFramePlayer* ctrl = getAnimFrameCtrl();
      if (ctrl != nullptr && ctrl->passed(60.0f) && gParticleManager != nullptr)
        gParticleManager->emit(63, &mCenterPosition, 0, this);
      if (mBody == nullptr || !mBody->isCurBckIndex(kAnmWaterDie) || mBody->isAnmFinished(kAnmBck))
        mState = kStateGone;
      break;
    }
    case kStateVanishing:
      if (gParticleManager != nullptr) gParticleManager->emit(63, &mCenterPosition, 0, this);
      mState = kStateGone;
      break;
    case kStateGone:
      // One pass after the creature is gone it counts as absent, and its egg, if it came from one,
      // may start its fruit again.
      mState = kStateAbsent;
      if (auto* egg = dynamic_cast<EggTarbo*>(mEgg)) egg->startFruit();
      break;
    case kStateWaiting: {
      // The waiting animation is started again by hand when it ends. setAnimation would not do it,
      // as the animation is still the current one.
      if (mBody != nullptr && mBody->isAnmFinished(kAnmBck) && mBody->isCurBckIndex(kAnmWaitAlone))
        mBody->setBckByIndex(kAnmWaitAlone);
      // The ground rider works in degrees and changes both position and angle in place, so the
      // facing is converted out and back: 16384 becomes 90 and returns as 16384.
      float degrees = static_cast<float>(mFacing) * 360.0f / 65536.0f;
      mGroundRider.follow(&mPosition, &degrees);
      mFacing = static_cast<std::int16_t>(static_cast<std::int32_t>(degrees * 182.04445f));
      if (mPlayer != nullptr) mVerticalSpeed -= mPlayer->mParams.mJump.mGravity.get();
      mPosition.y += mVerticalSpeed;
      const TCollisionTriangle* ground = nullptr;
      const float h = findGround(mPosition, &ground);
      // Ground counts when the creature has fallen below it. It is then set on top and its fall
      // speed cleared, which would otherwise keep growing with gravity.
      if (h > mPosition.y && ground != nullptr) {
        if ((ground->mFlags & 0x10) != 0 || isVanishGround(ground->mKind) || ground->mKind == 0x800) {
          vanish();
        } else {
          mPosition.y = h;
          mVerticalSpeed = 0.0f;
        }
      }
      // The landing above or the tongue's step may have changed the state, so it is tested again
      // before each further step; a creature already vanishing must not hunt or vanish twice.
      if (mState == kStateWaiting) idleTongue();
      if (mState == kStateWaiting && mLife < 1) vanish();
      break;
    }
    case kStateRidden:
      if (mPlayer != nullptr) {
        // A ridden creature has no fall or ground step of its own: it stands where the player
        // stands.
        mPosition = mPlayer->mPosition;
        mFacing = mPlayer->mFacing;
        if ((mPlayer->mInput.mPressed & 0x100) != 0) shootTongue();
      }
      if (mLife < 1) vanish();
      break;
    default:
      break;
  }
  if (mState != kStateAbsent) {
    const float* target = kBodyColours[mJuiceType & 3];
    // Closes a fixed share of the gap in each pass, so the colour glides. At a rate of 0.1, red
    // going from 64 to 255 moves by 19.1 first and by less each time after.
    for (int c = 0; c < 3; ++c) mColour[c] += (target[c] - mColour[c]) * mColourRate;
    if (mTongue != nullptr) mTongue->move();
    const TCollisionTriangle* ground = nullptr;
    // Asked again because the state steps may have moved the creature; the body's lighting goes by
    // the ground under its present position.
    const float h = findGround(mPosition, &ground);
    if (mBody != nullptr) mBody->updateLightType(ground, mPosition);
    if (mState == kStateWaiting && ground != nullptr && h > mPosition.y) {
      if (isVanishGround(ground->mKind)) vanish();
      else mPosition.y = h;
    }
    // Shows the hands along with the body for now; calc() hides them again unless the animation
    // uses them.
    if (mBody != nullptr) ruvio::TRuvioModelSet::showModel(mBody->mModel, true);
    ruvio::TRuvioModelSet::showModel(mHandL, true);
    ruvio::TRuvioModelSet::showModel(mHandR, true);
  } else {
    if (mBody != nullptr) ruvio::TRuvioModelSet::showModel(mBody->mModel, false);
    ruvio::TRuvioModelSet::showModel(mHandL, false);
    ruvio::TRuvioModelSet::showModel(mHandR, false);
  }
  if (mState == kStateRidden) {
    if (TModelWaterManager* drops = TModelWaterManager::current()) drops->mJuice = mJuiceType;
  }
  if (const Mtx* centre = mJointCenter != kNoJoint && mBody != nullptr && mBody->mModel->mJointMatrices != nullptr
                              ? &mBody->mModel->mJointMatrices[mJointCenter]
                              : nullptr)
    mCenterPosition = mtxTranslation(*centre);
  if (mState != before) trace("changed");
  // Where the ridden creature stands after each pass: under the rider, whose move line follows.
  else if (mState == kStateRidden) trace("ride");
}

// Moves from ready to active to spent within a jump, and this method does not lead back to ready.
// It changes the player's velocity, not the creature's own.
void TTarbo::flutter() {
  if (mPlayer == nullptr) return;
  const bool jumpHeld = (mPlayer->mInput.mHeld & 0x80) != 0;
  switch (mFlutterState) {
    case kFlutterReady:
      if (mPlayer->mVelocity.y < mFlutterTrigger && jumpHeld) mFlutterState = kFlutterActive;
      break;
    case kFlutterActive: {
      // Letting go of the button spends the flutter even with time left, so pressing again does
      // not resume it.
      if (!jumpHeld) {
        mFlutterState = kFlutterSpent;
        break;
      }
      if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(281, &mMouthPosition, 0, this);
      if (mFlutterTimer > 0) {
        --mFlutterTimer;
        const float before = mPlayer->mVelocity.y;
        mPlayer->mVelocity.y += mFlutterLift;
        // The sound plays on the frame the fall turns into a rise. With a lift of 1, a speed of
        // -0.5 becomes 0.5 and sounds; the next step starts above zero and stays silent.
        if (before < 0.0f && mPlayer->mVelocity.y >= 0.0f) mPlayer->startSoundAt(31014, &mPosition);
      } else {
        mFlutterState = kFlutterSpent;
      }
      break;
    }
    default:
      mFlutterTimer = 0;
      break;
  }
}

// ---- Calculation and drawing ----------------------------------------------------------------------

std::int32_t TTarbo::selectRideAnimation() {
  // calc() has tested mPlayer before this call; nothing here does.
  const TRuvio& p = *mPlayer;
  const std::uint32_t s = p.mStatus;
  const std::int32_t current = currentAnimation();
  const std::uint32_t held = p.mInput.mHeld;
  std::int32_t chosen = -1;
  bool walkRun = false;
  if ((s & 0x400) != 0) {
    // Chosen in the first pass after a fall. In the next one the current animation is already the
    // landing, so the slide or walk tests take over.
    if (current == kAnmFall) chosen = kAnmJumpEnd;
    else if (s == 0x4045E || s == 0x800456 || s == 0x84045D || (s & 0x40000) != 0) chosen = kAnmSlide;
    else walkRun = true;
  } else if ((s & 0x800) != 0) {
    // The order matters: the flutter wins over the ground pound, whose phases win over the plain
    // choice between rising and falling.
    if (mFlutterState == kFlutterActive) chosen = kAnmHoldJump;
    else if (s == 0x8008A9 && p.mStatusPhase <= 1) chosen = kAnmHipStart;
    else if (s == 0x8008A9 && p.mStatusPhase <= 3) chosen = kAnmHipLand;
    else chosen = p.mVelocity.y > 0.0f ? kAnmJump : kAnmFall;
  } else if ((s & 0x200) != 0 && (s == 0xC00023D || s == 0xC00023E || s == 0x386)) {
    chosen = kAnmSlideEnd;
  } else if ((s & 0x8000) != 0) {
    // The side-step of the spray stance: 0 standing, 1 to the one side, 2 to the other.
    std::int32_t d = -1;
    if ((held & 0x2000) != 0) {
      // A stick that is at rest, or points straight ahead or behind, gives 0. Otherwise the sign
      // of the wrapped difference picks the side: facing 0 with the stick at -16384 gives 1, at
      // 16384 gives 2.
      const auto diff = static_cast<std::int16_t>(p.mStickDirection - p.mFacing);
      d = p.mStickMagnitude * ZMathSinS16(diff) == 0.0f ? 0 : diff < 1 ? 1 : 2;
    }
    if (d == 0) chosen = kAnmWait;
    else if (d == 1) chosen = kAnmPivot;
    else if (d == 2) chosen = kAnmSideR;
    else if ((held & 0x400) != 0) chosen = kAnmPivot;
  }
  // Reached when no test above decided: -1 stands for undecided, and the walk and run case settles
  // its own animation below.
  if (chosen < 0 && !walkRun) chosen = s == 0x80023C ? kAnmHipEnd : s == 0x1302 ? 2 : kAnmWait;
  // The player's own animation rate, so that rider and creature keep the same pace outside the
  // speed-driven run.
  const float r = p.mModelSet != nullptr ? p.mModelSet->mFrameCtrls[0].mRate : 0.5f;
  if (walkRun) {
    // Leaves the run as the current animation, so playAnimation below finds it set and does not
    // start it over.
    if (current != kAnmRun && current != kAnmWalk && mBody != nullptr) {
      mBody->setBckByIndex(kAnmWalk);
      mBody->setBckByIndex(kAnmRun);
    }
    chosen = kAnmRun;
  }
  playAnimation(chosen);
  if (mBody != nullptr && mBody->mBck != nullptr) {
    TAnmSlotBck& bck = *mBody->mBck;
    if (chosen == kAnmRun) {
      // The walk's share shrinks as speed grows. With limits 10 and 30, a speed of 15 gives t =
      // 0.25 and a walk weight of 0.75; at 30 or more it is all run. The two limits must differ.
      const float t = std::clamp((p.mForwardSpeed - mBlendLow) / (mBlendHigh - mBlendLow), 0.0f, 1.0f);
      mBlendWeight = 1.0f - t;
      if (mAnmData != nullptr && mAnmData->mBck != nullptr)
        bck.setBlendAnm(static_cast<Z3DAnimTransform*>(mAnmData->mBck->animAt(kAnmWalk)));
      bck.setBlendWeight(mBlendWeight);
      // The walk is sampled at the run's frame, so the legs of both stay in step while they are
      // mixed.
      if (bck.mBlend != nullptr) bck.mBlend->mCalc.mSourceFrame = bck.mFrame.mFrame;
      bck.mFrame.mRate = s == 0x4045C ? r : mRateFactor * p.mForwardSpeed + mRateBase;
    } else {
      // Without this the walk would stay mixed into the jump or the wait that follows a run.
      mBlendWeight = 0.0f;
      bck.setBlendWeight(0.0f);
      bck.mFrame.mRate = r;
    }
  }
  return chosen;
}

// While the creature is ridden, the next calc() sets both values again from the player's speed.
void TTarbo::setBlend(float weight, float rate) {
  if (mBody == nullptr || mBody->mBck == nullptr) return;
  mBody->mBck->enableManualBlend();
  mBody->mBck->setBlendWeight(weight);
  mBody->mBck->mFrame.mRate = rate;
}

// Plays the eat animation on one joint over whatever the body does. mEatPhase is 0 for none, 1
// while the mouth is open and 2 while it closes.
void TTarbo::runEatOverlay() {
  if (!mHasEatJoint || mBody == nullptr || mBody->mExtraBcks.empty() || mBody->mExtraBcks[0] == nullptr) return;
  TAnmSlotBck& eat = *mBody->mExtraBcks[0];
  // Spraying water opens the mouth as well as a tongue that is out.
  const bool eating = (mTongue != nullptr && mTongue->mState != TTarboTongue::kStateIdle) ||
                      (mPlayer != nullptr && mPlayer->mWaterGun.isEmitting());
  if (eating) {
    // Set on entering the phase and not again, otherwise the overlay would stay at its first
    // frame. Spraying again while the mouth closes also comes through here.
    if (mEatPhase != 1) {
      eat.setByIndex(kAnmEat, nullptr);
      eat.mFrame.mRate = 0.5f;
      if (mEatSound != nullptr) mEatSound->setAnimation(mSoundAnms[kAnmEat], mSoundAnmSizes[kAnmEat], 1, 0.0f);
      mEatPhase = 1;
    }
  } else if (mEatPhase == 1) {
    eat.setByIndex(kAnmEatEnd, nullptr);
    eat.mFrame.mRate = 0.5f;
    eat.mFrame.mMode = 0;
    if (mEatSound != nullptr) mEatSound->setAnimation(mSoundAnms[kAnmEatEnd], mSoundAnmSizes[kAnmEatEnd], 1, 0.0f);
    mEatPhase = 2;
  } else if (mEatPhase == 2 && (eat.mIndex < 0 || eat.mFrame.mFrame + 0.1f >= static_cast<float>(eat.mFrame.mEnd))) {
    eat.setByIndex(-1, nullptr);
    mEatPhase = 0;
  }
  mEatFrame = eat.mFrame;
}

// Settles the animation and base matrix first, then calculates the joints, and last places what
// hangs on them: the hands, the tongue and the effect positions.
void TTarbo::calc() {
  if (mBody == nullptr || mState == kStateAbsent) return;
  Z3DModelInstance* body = mBody->mModel;
  if (mState == kStateRidden && mPlayer != nullptr) {
    selectRideAnimation();
    // The rider's base matrix is used as it is, so that the two models cannot drift apart.
    MTXCopyMatrix(mPlayer->mModelBaseMtx, body->mBaseMatrix);
  } else if (mState != kStateVanishing) {
    // The body keeps its last matrix for the one frame of vanishing on land.
    Mtx m;
    makeRotMtxDeg(m, 0.0f, static_cast<float>(mFacing) * kAngle16ToDeg, 0.0f);
    m[0][3] = mPosition.x;
    m[1][3] = mPosition.y;
    m[2][3] = mPosition.z;
    MTXCopyMatrix(m, body->mBaseMatrix);
  }
  // Must precede updateAndCalc, so that the overlay is part of this frame's pose.
  if (mState == kStateRidden) runEatOverlay();
  const std::int32_t anim = currentAnimation();
  // In these three animations the separate hand models stand in for shapes 0 and 1 of the body, so
  // one set is hidden exactly when the other shows.
  const bool handsOut = anim == kAnmJump || anim == kAnmFall || anim == kAnmRun;
  hideShape(Z3DResourceOf(body), 0, handsOut);
  hideShape(Z3DResourceOf(body), 1, handsOut);
  ruvio::TRuvioModelSet::showModel(mHandL, handsOut);
  ruvio::TRuvioModelSet::showModel(mHandR, handsOut);
  mBody->updateAndCalc();
  if (body->mJointMatrices != nullptr) {
    if (mHasHandJoints) {
      if (mHandL != nullptr) {
        // The hands are models of their own: each takes its joint's fresh matrix as its base
        // before its own joints are calculated.
        MTXCopyMatrix(body->mJointMatrices[kJointHandL], mHandL->mBaseMatrix);
        mHandL->calcJointsAlt();
      }
      if (mHandR != nullptr) {
        MTXCopyMatrix(body->mJointMatrices[kJointHandR], mHandR->mBaseMatrix);
        mHandR->calcJointsAlt();
      }
    }
    if (mTongue != nullptr && mJointTongue != kNoJoint) mTongue->placeModels(body->mJointMatrices[mJointTongue]);
    if (mJointMouth != kNoJoint) mMouthPosition = mtxTranslation(body->mJointMatrices[mJointMouth]);
    if (mJointNeck2 != kNoJoint) mNeckPosition = mtxTranslation(body->mJointMatrices[mJointNeck2]);
  }
  if (mBodySound != nullptr) {
    const Z3DFramePlayer* ctrl = getAnimFrameCtrl();
    if (ctrl != nullptr) mBodySound->animate(&mPosition, ctrl->mFrame, ctrl->mRate, 0, 4);
  }
  if (mEatSound != nullptr && mEatPhase != 0) mEatSound->animate(&mMouthPosition, mEatFrame.mFrame, mEatFrame.mRate, 0, 4);
}

void TTarbo::viewCalc() {
  if (mBody == nullptr || mState == kStateAbsent) return;
  mBody->viewCalc();
  if (mHandL != nullptr) mHandL->calcView();
  if (mHandR != nullptr) mHandR->calcView();
  if (mTongue != nullptr) mTongue->viewCalc();
}

// Blinks as a warning when life runs low. Below 600 the picture changes every 16 frames of life,
// below 360 every 8: lives 359 to 352 are hidden, 351 to 344 shown. Events show it regardless,
// since life stands still there and a blink could freeze on hidden.
bool TTarbo::isShownThisFrame() const {
  if (mState != kStateWaiting && mState != kStateRidden) return true;
  const std::int32_t mode = mPlayer != nullptr ? mPlayer->eventMode() : 0;
  if (mode >= 1 && mode <= 4) return true;
  if (mLife < 360) return (mLife & 8) != 0;
  if (mLife < 600) return (mLife & 16) != 0;
  return true;
}

void TTarbo::draw() {
  if (mBody == nullptr || mState == kStateAbsent) return;
  // Done before the blink test, so the juice is lost on a hidden frame too; movement() then lets
  // the colour glide back to entry 0.
  if (mLife < 600) mJuiceType = 0;
  if (!isShownThisFrame()) return;
  // Converting a float outside the 16-bit range would be undefined, hence the clamp before the
  // cast.
  const auto channel = [](float v) {
    return static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
  };
  const GXColorS10 colour{channel(mColour[0]), channel(mColour[1]), channel(mColour[2]), 255};
  setColourRegister2(Z3DResourceOf(mBody->mModel), colour);
  setColourRegister2(Z3DResourceOf(mHandL), colour);
  setColourRegister2(Z3DResourceOf(mHandR), colour);
  mBody->entry();
  if (mHandL != nullptr) mHandL->submit();
  if (mHandR != nullptr) mHandR->submit();
  if (mTongue != nullptr) mTongue->entry();
  // A frame hidden by the blink has returned above, so the shadow blinks together with the body.
  if (gShadowManager != nullptr) {
    TShadowRequestRecord r{};
    r.x = mPosition.x;
    r.y = mPosition.y;
    r.z = mPosition.z;
    r.radiusX = r.radiusZ = mShadowRadius;
    r.angle = static_cast<float>(mFacing) * 360.0f / 65536.0f;
    r.kind = TShadowRequestRecord::kCircle;
    gShadowManager->requestShadow(r, 0);
  }
  if (gQuestionManager != nullptr) gQuestionManager->request(mPosition, 80.0f);
}
