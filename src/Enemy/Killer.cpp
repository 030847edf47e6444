/*
 * Runs a cannon bullet as three nerves on one spine: flying, chasing and exploding. Each frame the
 * current nerve sets speed, pitch and scale, checkGroundCollision turns them into a move and looks
 * for landings and walls, and setModelBaseMtx colours the drawn model from the current animation.
 * Touch, water, walls and landing lead to startExplode, whose nerve grows the hit size, waits for
 * the fall animation and then hands the bullet back dead with the default nerve ready. Flight
 * frames, drift, chase mode and the golden and homing marks are shared by all these steps, so
 * reset must run before each launch and applyLaunchColour after the homing mark is set.
 */
#include "Enemy/Killer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Camera/CameraQuake.h"
#include "Enemy/BombHei.h"
#include "Enemy/EffectObj.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/ActorHelpers.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/Rumble.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "System/Application.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DDeformer.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zutil/ZTLNameTable.h"

namespace {

constexpr char kKillerParamsPath[] = "/enemy/killer.prm";
constexpr char kKillerTraceFamily[] = "enemy6";
constexpr char kKillerModel[] = "killer_model1.bmd";
constexpr char kKillerDownModel[] = "downkiller_model1.bmd";
constexpr std::uint32_t kKillerModelLoadFlags = 0x10220000;
constexpr std::uint32_t kKillerModelFlags = 3;
constexpr char kKillerNoseMat[] = "_nosemat1";
constexpr char kKillerEyesMat[] = "_eyesmat1";
constexpr char kKillerBodyMat[] = "_body1";
// The colour register the tints are bound to.
constexpr std::uint32_t kKillerColourReg = 1;

constexpr std::uint32_t kKillerDyingFlag = 0x8;
constexpr std::uint32_t kKillerFatalEurope = 0x20000;
constexpr std::uint32_t kKillerShadowAlways = 0x400;
constexpr std::uint32_t kKillerReusable = 0x800;
constexpr std::uint16_t kKillerSandKind = 1793;
constexpr std::uint16_t kKillerStageLeaving = 0xF;

constexpr std::uint32_t kKillerMsgBlast = 10;
constexpr std::uint32_t kKillerMsgHide = 11;

constexpr std::uint8_t kKillerOwnedParticle = 1;
// Divides the player's velocity before it is added to the bullet's step: a player moving at 24
// along x carries it 2 units a frame.
constexpr float kKillerPlayerDrift = 12.0f;
constexpr float kKillerFlyGrowth = 1.05f;
constexpr float kKillerChaseGrowth = 1.1f;
constexpr float kKillerAimStretch = 1.1f;
constexpr float kKillerPlayerFarBelow = -100.0f;
constexpr float kKillerNearTarget = 100.0f;
constexpr float kKillerLowFlight = 100.0f;
constexpr float kKillerHighFlight = 200.0f;
constexpr float kKillerPitchDamp = 0.99f;
constexpr float kKillerDiveDamp = 0.9f;
constexpr float kKillerCoinRing = 30.0f;
constexpr float kKillerCoinOut = 3.0f;
constexpr float kKillerCoinUp = 20.0f;
constexpr float kKillerSinkAfterBlast = 200.0f;
constexpr std::int32_t kKillerQuake = 6;
constexpr std::int32_t kKillerRumble = 21;
constexpr std::int32_t kKillerRumbleLoops = 5;
constexpr std::int32_t kKillerBlastRumble = 19;
constexpr float kKillerWaterColumnScale = 2.0f;
constexpr Vec kKillerSandColumnScale = {0.6f, 0.9f, 0.6f};

// Indexed by the kAnm values, so the rows must stay in the order down, chase, fly, search; chase
// and fly have no sound file.
const char* const kKillerSoundTable[Killer::kAnmCount] = {
    "/scene/killer/bas/downkiller_down1.bas",
    nullptr,
    nullptr,
    "/scene/killer/bas/killer_search1.bas",
};

// The cast is unchecked, so these nerves may run only on a spine owned by a Killer.
Killer& killerOf(TSpineBase* spine) { return *static_cast<Killer*>(spine->getOwner()); }

// Clamps first, then cuts the fraction: 300 gives 255, -5 gives 0 and 165.7 gives 165. The pulsing
// sums can therefore never leave the range of a colour channel.
std::int16_t killerChannel(float v) { return static_cast<std::int16_t>(std::clamp(v, 0.0f, 255.0f)); }

// Alpha is left as it was; callers that want it changed must write the whole colour.
void killerTint(GXColorS10& c, float r, float g, float b) {
  c.r = killerChannel(r);
  c.g = killerChannel(g);
  c.b = killerChannel(b);
}

// Gives -1 when the model, its name table or any link between them is missing, which
// killerBindColour takes as nothing to bind.
std::int32_t killerMaterialIndex(const TAnmModel* model, const char* name) {
  const Z3DModelInstance* instance = model != nullptr ? model->mModel : nullptr;
  if (instance == nullptr || instance->mModel == nullptr || instance->mModel->mMaterialNames == nullptr) return -1;
  return instance->mModel->mMaterialNames->indexOf(name);
}

// The callback is given the address of the colour, not a copy made here, so later writes to the
// member show up in the drawing. The colour must stay at that address for as long as the model may
// be drawn.
void killerBindColour(TAnmModel* model, const char* material, const GXColorS10* colour) {
  const std::int32_t m = killerMaterialIndex(model, material);
  if (m >= 0) setMatTevColorCB(model->mModel, static_cast<std::uint32_t>(m), kKillerColourReg, colour);
}

}  // namespace

// ---- parameters ---------------------------------------------------------------------------------

KillerParams::KillerParams(const char* path) : TMarchEnemyParams(path, false) {
  // Loading waits for the constructor body because the parameter fields join the set as they are
  // constructed, after the base constructor has finished. The ranges are refreshed from the loaded
  // values, so that call comes second.
  load();
  refreshRanges();
}

// ---- the bullet ---------------------------------------------------------------------------------

Killer::Killer(const char* name) : TMarchEnemy(name) { mTraceFamily = kKillerTraceFamily; }

Killer::~Killer() = default;

bool Killer::isFlying() const { return mSpine->getCurrentNerve() == KillerNerveFly::get(); }
bool Killer::isChasing() const { return mSpine->getCurrentNerve() == KillerNerveChase::get(); }
bool Killer::isExploding() const { return mSpine->getCurrentNerve() == KillerNerveExplode::get(); }
// Narrower than isChasing: during the search animation at the start of a chase this is still
// false.
bool Killer::isChaseHit() const { return isChasing() && mCurBckIndex == kAnmChase; }

void Killer::trace(const char* event) const { traceEvent(event, mPosition); }

void Killer::startExplode() { mSpine->pushNerve(KillerNerveExplode::get()); }

float Killer::pitchOf(const Vec& dir) {
  float angles[3];
  const float d[3] = {dir.x, dir.y, dir.z};
  calcRotationFromDir(angles, d);
  return angles[0];
}

// Fetches the parameters once and keeps the pointer. Under a manager of another type mParams stays
// null, and the code that reads it falls back on built-in numbers or skips the step.
void Killer::init(TActorManagerBase* manager) {
  createPairOfModels(*this, kKillerModelFlags, kKillerModelFlags, mModels, manager);
  TMarchEnemy::init(manager);
  const auto* own = dynamic_cast<const KillerManager*>(getEnemyManager());
  mParams = own != nullptr ? own->getKillerParams() : nullptr;
  mActorKind = kActorKind;
  mBehaviourFlags = kBehaviourInit;
  if (mSpine != nullptr) mSpine->initNerve(KillerNerveFly::get());
  // Sets one flag and clears another in one go; the rest of the live flags, as the base init left
  // them, are kept.
  mLiveFlag = (mLiveFlag | kKillerShadowAlways) & ~kKillerReusable;
  mHitFlags |= kHitFlagInit;
  Z3DModelInstance* drawn = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  // A deformer is made only when neither the drawn model nor this actor has one, so a second init
  // does not replace one in use. The model gets a bare pointer while mSkinDeformer keeps
  // ownership, so the deformer must live as long as the model uses it.
  if (drawn != nullptr && drawn->mModel != nullptr && drawn->mSkinDeformer == nullptr && mSkinDeformer == nullptr) {
    mSkinDeformer.reset(new (std::nothrow) Z3DSkinDeformer());
    if (mSkinDeformer != nullptr) drawn->setSkinDeformer(mSkinDeformer.get());
  }
  if (mAnmModel != nullptr) mAnmModel->updateStaticMaterials();
  mBlockLiftScale = 0.0f;
}

// Binds the four colour members to the materials of both models. The fallen model has just its
// body bound, so the nose and eye colours have no effect once drawModel(1) has switched over.
void Killer::createModel() {
  createPairOfModels(*this, kKillerModelFlags, kKillerModelFlags, mModels);
  drawModel(0);
  killerBindColour(mModels[0], kKillerNoseMat, &mNoseColour);
  killerBindColour(mModels[0], kKillerEyesMat, &mEyesColour);
  killerBindColour(mModels[0], kKillerBodyMat, &mBodyColour);
  killerBindColour(mModels[1], kKillerBodyMat, &mFallenBodyColour);
}

// When the wanted model is missing mAnmModel stays on the present one, although mDrawnModel still
// records the request.
void Killer::drawModel(std::uint8_t which) {
  mDrawnModel = which;
  if (which < 2 && mModels[which] != nullptr) mAnmModel = mModels[which];
}

// Clears what the last flight left behind, then draws for gold. The homing mark is cleared here
// too, so a launcher has to set it after this call, not before.
void Killer::reset() {
  TMarchEnemy::reset();
  mFlightFrames = 0;
  mChaseMode = kChaseTurn;
  mDrift = mParams != nullptr ? mParams->mSLNormalFlyGravityY.get() : 0.2f;
  mHoming = 0;
  mGolden = 0;
  mBodyColour = {0, 0, 0, 0};
  mFallenBodyColour = {0, 0, 0, 0};
  // A draw below 0.05 makes it golden, about one launch in twenty if the draws are even over 0 to
  // 1.
  if (gameRandUnit() < kGoldenChance) {
    mGolden = 1;
    killerTint(mBodyColour, 200.0f, 185.0f, 0.0f);
    killerTint(mFallenBodyColour, 255.0f, 225.0f, 70.0f);
    trace("golden");
  }
}

// Gold wins over homing: a golden bullet loses the homing mark and keeps the colours reset gave
// it.
void Killer::applyLaunchColour() {
  if (mGolden != 0) {
    mHoming = 0;
  } else if (mHoming != 0) {
    killerTint(mBodyColour, 70.0f, 20.0f, 70.0f);
    killerTint(mFallenBodyColour, 70.0f, 20.0f, 70.0f);
  }
}

void Killer::startFly() {
  drawModel(0);
  changeBck(kAnmFly);
  mFlightFrames = 0;
}

void Killer::startSearch() { changeBck(kAnmSearch); }

// Adds up the step from the present frame move, the velocity, the drift and a share of the
// player's movement, then tests the ground under its end point. The position itself is not
// written; the result goes back into mFrameMove as next minus position, so it already contains the
// velocity.
void Killer::flightStep() {
  const TRuvio* player = getPlayerActor();
  const Vec carried = player != nullptr ? Vec{player->mVelocity.x / kKillerPlayerDrift, mDrift,
                                              player->mVelocity.z / kKillerPlayerDrift}
                                        : Vec{0.0f, mDrift, 0.0f};
  Vec next = vec3Add(vec3Add(vec3Add(mPosition, mFrameMove), mVelocity), carried);
  const TMap* map = TMap::current();
  const TCollisionTriangle* ground = getNoGroundTriangle();
  float h = TMapCollisionGrid::kNoGroundHeight;
  // The probe starts one body height above the end point, so a step that ends slightly under the
  // floor still finds that floor. Without a map the height stays at kNoGroundHeight.
  if (map != nullptr) h = map->checkGround(next.x, next.y + mBodyHeight, next.z, &ground);
  mGroundPoly = ground;
  mGroundHeight = h + 1.0f;
  mFlightGround = mGroundHeight;
  if (next.y <= mGroundHeight) {
    // During the straight flight the bullet is neither stopped nor marked as landed, which lets it
    // pass through the floor. After frame 200 it is set on the ground and loses the airborne flag
    // that checkGroundCollision reads.
    if (mFlightFrames > kStraightFrames) {
      mLiveFlag &= ~LIVE_AIRBORNE;
      mVelocity = {0.0f, 0.0f, 0.0f};
      next.y = mGroundHeight;
    }
    // These two checks sit outside the frame test, so a map object or deadly ground counts even
    // while the bullet is still passing through floors.
    if (TLiveActor* owner = getGroundOwnerOfKind(ground, kMapObjKind)) owner->kill();
    if (isDeadlyTriangle(ground)) {
      trace("deadly-ground");
      kill();
    }
  } else {
    mLiveFlag |= LIVE_AIRBORNE;
  }
  mFrameMove = vec3Sub(next, mPosition);
}

// Chooses who moves the bullet, then looks for a reason to explode. The first 200 calls after a
// launch use flightStep; from the 201st a bullet that is not chasing moves by the live actor's own
// rule, and landings and walls begin to count. A chaser keeps using flightStep throughout.
void Killer::checkGroundCollision() {
  if (isChasing() || mFlightFrames < kStraightFrames) {
    flightStep();
  } else {
    TLiveActor::checkGroundCollision();
  }
  ++mFlightFrames;
  // Stops a blast already under way from being started again by the ground it lies on.
  if (isExploding()) return;
  const bool airborne = (mLiveFlag & LIVE_AIRBORNE) != 0;
  if (mFlightFrames > kStraightFrames) {
    if (!airborne) {
      trace("landed");
      startExplode();
      return;
    }
    if (const TMap* map = TMap::current()) {
      const TCollisionTriangle* wall = nullptr;
      TWallCheck check;
      check.mX = mPosition.x;
      check.mY = mPosition.y + mBodyHeight;
      check.mZ = mPosition.z;
      // The test reaches twice the body radius, so a radius of 50 finds walls up to 100 away. One
      // result is enough, as the first wall already ends the flight.
      check.mRadius = 2.0f * mBodyRadius;
      check.mMaxResults = 1;
      check.mResults = &wall;
      if (map->checkWalls(check) && check.mResultCount >= 1 && wall != nullptr) {
        if (TLiveActor* owner = getGroundOwnerOfKind(wall, kMapObjKind)) owner->kill();
        trace("wall");
        startExplode();
        return;
      }
    }
  }
  if (!airborne) return;
  startMapObjSoundAt(kSoundFly, mPosition);
  // Clamped before the trail matrix is built, so the trail tilts by the same limits as the model.
  mRotation.x = std::clamp(mRotation.x, kPitchMin, kPitchMax);
  makeRotTransMtx(mTrailMtx, mPosition.x, mPosition.y, mPosition.z, degToAngle16(mRotation.x),
                  degToAngle16(mRotation.y), degToAngle16(mRotation.z));
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToMtx(kTrailParticle, mTrailMtx, kKillerOwnedParticle, this);
}

// A chaser falls by mDrift, which the chase changes as it goes; otherwise the file's value counts
// and a changed mDrift has no effect here.
float Killer::getGravity() const {
  if (isChasing()) return mDrift;
  return mParams != nullptr ? mParams->mSLNormalFlyGravityY.get() : 0.2f;
}

const char* const* Killer::getAnmSoundTable() const { return kKillerSoundTable; }

bool Killer::findRuvio(float factor) { return canSeeRuvio(factor); }

// Picks a new aim and a way down. Called at the start of a chase and again by the chase nerve when
// the bullet is near its target or low in a dive, so each branch must stand being run several
// times in a row.
void Killer::setUpChaseMode() {
  const Vec* player = currentPlayerPosition();
  Vec d = player != nullptr ? vec3Sub(*player, mPosition) : Vec{0.0f, 0.0f, 0.0f};
  // Stretches the aim past the player on the ground plane: one 1000 units ahead gives a target
  // 1100 ahead. Height is not stretched, since the tests below compare it as it is.
  d.x *= kKillerAimStretch;
  d.z *= kKillerAimStretch;
  if (mHoming != 0) {
    const Vec target = vec3Add(mPosition, d);
    // Both the walk target and the path node are set to the fixed point, with their actors nulled,
    // so the bullet heads for where the player was and not for the player as he moves.
    mWalkTargetActor = nullptr;
    mWalkTargetPoint = target;
    mPathNodeTargetActor = nullptr;
    mPathNodeTargetPoint = target;
  }
  const float normal = mParams != nullptr ? mParams->mSLNormalFlyGravityY.get() : 0.2f;
  // The player is level, above, or less than 100 below; a missing player lands here too, as d is
  // then zero. A plain chaser just sinks by 1, while a homing one starts its dive unless it is
  // diving already or its water timer runs.
  if (d.y > kKillerPlayerFarBelow) {
    if (mHoming == 0) {
      mPosition.y -= 1.0f;
    } else if (mChaseMode != kChaseDive && mWaterHitTimer == 0) {
      mDrift = mParams != nullptr ? mParams->mSLChaseFlyGravityY.get() : 0.1f;
      mChaseMode = kChaseDive;
    }
    return;
  }
  // The player is 100 or more below. The first pass enters kChaseDive0 with the forced drift; a
  // bullet in kChaseDive keeps that mode, takes the normal drift and is lowered by 3.
  mDrift = normal;
  if (mChaseMode == kChaseDive) {
    mPosition.y -= 3.0f;
  } else {
    mChaseMode = kChaseDive0;
    mDrift = mParams != nullptr ? mParams->mSLForceGravityY.get() : 0.1f;
  }
  mVelocity = {0.0f, 0.0f, 0.0f};
}

// Past mSLChaseTimer steps the drift falls every frame, which ends long chases. With the default
// numbers a drift of 0.1 is -2.9 three frames after the limit.
void Killer::chaseStep() {
  if (mParams != nullptr) {
    mTurnSpeed = mParams->mSLTurnSpeedLow.get();
    if (mSpine->getStep() > mParams->mSLChaseTimer.get()) mDrift -= mParams->mSLWaterAddGravityY.get();
  }
  if (mCurBckIndex == kAnmSearch && isAnmEnd(kAnmBck)) changeBck(kAnmChase);
}

void Killer::setModelBaseMtx() {
  const TRuvDirector* director = TRuvDirector::current();
  // While any of these stage bits is set the bullet is marked dead and out of hit checks.
  if (director != nullptr && (director->mStageFlags & kKillerStageLeaving) != 0) {
    mLiveFlag |= LIVE_DEAD;
    mHitFlags |= kHitNoCheck;
  }
  // The pulse repeats every 60 steps: step 10 gives 0.5 and step 30 gives 1. For a homing chaser
  // that moves the nose from 70, 20, 70 through 135, 10, 35 to 200, 0, 0. The search uses a plain
  // blink instead, five steps on and five off.
  const float s = std::fabs(sinDegTable(static_cast<float>(mSpine->getStep()) * 3.0f));
  const bool firstHalf = mSpine->getStep() % 10 < 5;
  switch (mCurBckIndex) {
    case kAnmChase:
      if (mGolden != 0) {
        killerTint(mBodyColour, 170.0f, 140.0f, 0.0f);
        killerTint(mNoseColour, 160.0f + 10.0f * s, 140.0f + 30.0f * s, 150.0f * s);
      } else if (mHoming != 0) {
        killerTint(mBodyColour, 70.0f, 20.0f, 70.0f);
        killerTint(mFallenBodyColour, 70.0f, 20.0f, 70.0f);
        killerTint(mNoseColour, 70.0f + 130.0f * s, 20.0f - 20.0f * s, 70.0f - 70.0f * s);
      } else {
        mEyesColour = {0, 0, 0, mEyesColour.a};
        mNoseColour.g = mNoseColour.b = 0;
      }
      break;
    case kAnmSearch:
      if (mGolden != 0) {
        firstHalf ? killerTint(mNoseColour, 170.0f, 140.0f, 0.0f) : killerTint(mNoseColour, 180.0f, 140.0f, 150.0f);
      } else if (mHoming != 0) {
        if (firstHalf) {
          mEyesColour.r = 200;
          killerTint(mNoseColour, 200.0f, 0.0f, 0.0f);
        } else {
          killerTint(mNoseColour, 70.0f, 20.0f, 70.0f);
        }
      } else if (firstHalf) {
        mNoseColour = {0, 0, 0, mNoseColour.a};
        mEyesColour = {0, 0, 0, mEyesColour.a};
      } else {
        mEyesColour.r = 0;
        mNoseColour.g = mNoseColour.b = 0;
      }
      break;
    case kAnmFly:
      if (mGolden != 0) {
        killerTint(mEyesColour, 170.0f, 140.0f, 0.0f);
        killerTint(mNoseColour, 170.0f, 140.0f, 0.0f);
      } else {
        mNoseColour = {0, 0, 0, mNoseColour.a};
        mEyesColour = {0, 0, 0, mEyesColour.a};
      }
      break;
    default:
      break;
  }
  // Down is positive, so the nose may rise by 25 degrees at most but may point straight down.
  mRotation.x = std::clamp(mRotation.x, kPitchMin, kPitchMax);
  TGenericEnemy::setModelBaseMtx();
}

// A contact counts only from above the player. An explosion under way sends the blast message;
// otherwise the contact itself starts the explosion and attacks.
void Killer::touchRuvio() {
  const Vec* player = currentPlayerPosition();
  if (player == nullptr || !(mPosition.y > player->y)) return;
  if (isExploding()) {
    sendPlayerMessage(this, kKillerMsgBlast);
    return;
  }
  trace("hit-player");
  startExplode();
  attackRuvio();
}

bool Killer::canBePushed(const TLiveActor* other) const {
  // The query doubles as the contact event, which is why const is cast away: asking may kill the
  // other actor or start this one's explosion.
  const_cast<Killer*>(this)->meet(const_cast<TLiveActor*>(other));
  return true;
}

void Killer::meet(TLiveActor* other) {
  if (other == nullptr) return;
  if (other->mActorKind == kMapObjKind) other->kill();
  if (isChasing()) {
    trace("touched");
    startExplode();
  }
}

void Killer::hitByWater(HitActor*) {
  // Coins must be handled before startExplode, because after it the nerve is no longer flying or
  // chasing and the test would fail.
  if (isFlying() || isChasing()) dropCarriedItem();
  if (isExploding()) return;
  trace("doused");
  startExplode();
  // Out of hit checks from the first frame of the blast, whereas other blasts get this flag from
  // the nerve once they are fully grown.
  mHitFlags |= kHitNoCheck;
  mVelocity = {0.0f, 0.0f, 0.0f};
}

bool Killer::isAttackable(std::uint32_t message) {
  if (message == kKillerMsgHide) {
    mLiveFlag |= LIVE_DEAD;
    mHitFlags |= kHitNoCheck;
    dropCarriedItem();
    trace("vanish");
  } else {
    // Any other message pulls the bullet down: a drift of 0.2 becomes -11.8, and repeated messages
    // add up.
    mDrift -= kAttackDrop;
  }
  return false;
}

// Spaces the coins evenly on a ring of 30 units. Two coins sit at 180 and 360 degrees, so at z -30
// and +30; eight golden ones are 45 degrees apart. A coin that cannot be made is skipped and
// leaves its place empty.
void Killer::dropCarriedItem() {
  if (gpItemManager == nullptr) return;
  const std::int32_t n = mGolden != 0 ? kGoldenCoins : kPlainCoins;
  for (std::int32_t i = 1; i <= n; ++i) {
    const float angle = static_cast<float>(i) * 360.0f / static_cast<float>(n);
    const Vec offset = {kKillerCoinRing * sinDegTable(angle), 0.0f, kKillerCoinRing * cosDegTable(angle)};
    Item* coin = gpItemManager->makeItemAppearAt(mPosition.x + offset.x, mPosition.y, mPosition.z + offset.z,
                                                 kCoinKind, true);
    if (coin == nullptr) continue;
    coin->mPosition.y = mPosition.y;
    const Vec dir = vec3NormalisedOrZero(offset);
    coin->mVelocity = {dir.x * kKillerCoinOut, kKillerCoinUp, dir.z * kKillerCoinOut};
    coin->mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
    traceDrop("coin", *coin);
  }
}

void Killer::leaveBlock() {
  // It vanishes with the block: the base's kill then finds it dead.
  mLiveFlag |= LIVE_DEAD;
  mHitFlags |= kHitNoCheck;
  dropCarriedItem();
  trace("out-of-block");
  TMinorEnemy::leaveBlock();
}

void Killer::startDefeat() {
  // The model is switched first so that mAnmModel is already the fallen one when the fall
  // animation is asked for.
  drawModel(1);
  changeBck(kAnmDown);
  startEffectAt(kEffectExplosionManagerName, mPosition, mScale, 1);
  if (gpQuakeSet != nullptr) gpQuakeSet->start(kKillerQuake, 1.0f);
  if (gApplication.mRumble != nullptr) gApplication.mRumble->startLoop(kKillerRumble, kKillerRumbleLoops, nullptr);
}

// ---- nerves -------------------------------------------------------------------------------------

bool KillerNerveFly::execute(TSpineBase* spine) const {
  Killer& e = killerOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("fly");
    e.startFly();
  }
  // Gold never passes this test, and the others must have flown more than 100 frames and see the
  // player before the distance is measured.
  if (e.mGolden == 0 && e.findRuvio(1.0f) && e.mFlightFrames > Killer::kChaseDelay) {
    e.updateDistToRuvio();
    const KillerParams* params = e.getKillerParams();
    if (e.mDistToRuvio < (params != nullptr ? params->mSLChaseDist.get() : 2000.0f)) {
      e.trace("chase");
      spine->pushNerveAfter(KillerNerveChase::get());
      return true;
    }
  }
  e.mRotation.x = Killer::pitchOf(e.mVelocity);
  // Grows by 5 percent a frame up to the body scale: from 0.5 to 1 takes 15 frames. The growth
  // multiplies, so a scale of 0 would stay 0.
  const float grown = std::fmin(e.mBodyScale, e.mScale.x * kKillerFlyGrowth);
  e.mScale = {grown, std::fmin(e.mBodyScale, e.mScale.y * kKillerFlyGrowth),
              std::fmin(e.mBodyScale, e.mScale.z * kKillerFlyGrowth)};
  return false;
}

bool KillerNerveChase::execute(TSpineBase* spine) const {
  Killer& e = killerOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("chase");
    // Saved before setUpChaseMode, which may set the velocity to zero; the walk factor below needs
    // the launch speed.
    e.mLaunchVelocity = e.mVelocity;
    e.setUpChaseMode();
    e.startSearch();
  }
  float a = 1.0f;
  if (e.mHoming != 0) {
    a = e.mChaseMode == Killer::kChaseDive0 ? 2.0f : 1.0f;
  } else {
    const Vec& v = e.mLaunchVelocity;
    // For a plain chaser the factor follows the launch speed: a horizontal 6 and 8 gives about 10,
    // and with a move speed of 5 that is 10 / 25 * 2.5, so about 1.
    const float speedSq = e.mMoveSpeed * e.mMoveSpeed;
    // A walk speed of 0 from the file leaves the launch's speed out.
    if (speedSq > 0.0f) a = std::sqrt(v.x * v.x + 0.01f + v.z * v.z) / speedSq * 2.5f;
  }
  e.walkByKind(2, a);
  const Vec target = e.getWalkTargetPos();
  const float dx = target.x - e.mPosition.x;
  const float dz = target.z - e.mPosition.z;
  // Re-aims a homing bullet within 100 units of its target, measured on the ground plane, and any
  // bullet in kChaseDive0 less than 100 above the ground. It runs before the mode is read, so a
  // change of mode counts in the same frame.
  if ((e.mHoming != 0 && std::sqrt(dx * dx + dz * dz) < kKillerNearTarget) ||
      (e.mChaseMode == Killer::kChaseDive0 && e.mPosition.y - e.mGroundHeight < kKillerLowFlight)) {
    e.setUpChaseMode();
  }
  if (e.mChaseMode == Killer::kChaseDive) {
    // In the dive the old velocity dies away by a tenth each frame, 10 to 9 to 8.1, while the
    // steering below takes over.
    e.mVelocity = {e.mVelocity.x * kKillerDiveDamp, e.mVelocity.y * kKillerDiveDamp, e.mVelocity.z * kKillerDiveDamp};
    const float from[3] = {e.mPosition.x, e.mPosition.y, e.mPosition.z};
    const Vec aim = e.getWalkTargetPos();
    const float to[3] = {aim.x, aim.y, aim.z};
    turnYawToward(from, to, e.mTurnSpeed, &e.mRotation.y);
    // Yaw 0 looks along +z, hence sine for x and cosine for z.
    e.mFrameMove.x += sinDegTable(e.mRotation.y) * e.mMoveSpeed;
    e.mFrameMove.z += cosDegTable(e.mRotation.y) * e.mMoveSpeed;
    e.mRotation.x *= kKillerPitchDamp;
  } else {
    e.walkByKind(3, 1.0f);
    // High up the nose follows the real motion, fall included; within 200 of the ground it is
    // levelled by 1 percent a frame.
    if (e.mPosition.y - e.mGroundHeight > kKillerHighFlight) {
      e.mRotation.x = Killer::pitchOf({e.mFrameMove.x, e.getGravity(), e.mFrameMove.z});
    } else {
      e.mRotation.x *= kKillerPitchDamp;
    }
  }
  e.chaseStep();
  e.mScale = {std::fmin(e.mBodyScale, e.mScale.x * kKillerChaseGrowth),
              std::fmin(e.mBodyScale, e.mScale.y * kKillerChaseGrowth),
              std::fmin(e.mBodyScale, e.mScale.z * kKillerChaseGrowth)};
  return false;
}

bool KillerNerveExplode::execute(TSpineBase* spine) const {
  Killer& e = killerOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("explode");
    const KillerParams* params = e.getKillerParams();
    e.mBlastTarget =
        blastTargetScale(params != nullptr ? params->mSLBombRange.get() : 300.0f, e.mBodyScale, e.mAttackRadius);
    e.mRotation.x = 0.0f;
    e.startDefeat();
    // The column effect depends on the ground, so it is left out for a blast in the air.
    if ((e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0) {
      const std::uint16_t kind = e.mGroundPoly != nullptr ? e.mGroundPoly->mKind : 0;
      if (TCollisionTriangle::isWaterKind(kind)) {
        startEffectAt(kEffectBombColumWaterManagerName, e.mPosition,
                      {kKillerWaterColumnScale, kKillerWaterColumnScale, kKillerWaterColumnScale}, 1);
      } else if ((kind & 0x3FFF) == kKillerSandKind) {
        startEffectAt(kEffectColumSandManagerName, e.mPosition, kKillerSandColumnScale, 1);
      }
    }
    if (gApplication.mRumble != nullptr) gApplication.mRumble->startAtPos(kKillerBlastRumble, &e.mPosition);
    e.trace("blast");
  }
  // Decided before the growth, so the last step may overshoot: from 1 towards 4 the scale reaches
  // 3.71 after five steps and 4.83 after six, then stops. A scale of 0 counts as grown, since
  // multiplying could never end it.
  const bool growing = e.mCurBodyScale < e.mBlastTarget && e.mCurBodyScale > 0.0f;
  if (growing) e.mCurBodyScale *= Killer::kBlastGrowth;
  e.scaleHitSize();
  if (growing) return false;
  // The blast can no longer hit once it has its full size; the nerve then just waits for the
  // animation to end.
  e.mHitFlags |= HitActor::kHitNoCheck;
  if (!e.isAnmEnd(kAnmBck)) return false;
  e.mLiveFlag = (e.mLiveFlag & ~TGenericEnemy::regionalLiveFlag(kKillerFatalEurope)) | TLiveActor::LIVE_DEAD |
                kKillerDyingFlag;
  e.mHolder = nullptr;
  if (e.mAnmSound != nullptr) e.stopAnmSound();
  e.trace("blast-end");
  // The stack is emptied and the default nerve put back, so the next launch starts from flying and
  // not from the blast.
  spine->clearStack();
  if (const TNerveBase* def = spine->getDefaultNerve()) spine->pushNerveAfter(def);
  e.mPosition.y -= kKillerSinkAfterBlast;
  return true;
}

// ---- the manager --------------------------------------------------------------------------------

KillerManager::KillerManager(const char* name) : TMinorEnemyManager(name) {}

KillerManager::~KillerManager() = default;

// The cast relies on load having stored a KillerParams; before that it gives null.
KillerParams* KillerManager::getKillerParams() const { return static_cast<KillerParams*>(mParams); }

void KillerManager::load(ZSPInputStream& stream) {
  // Made once and kept on a second load, because bullets hold on to this pointer from their init.
  if (mParams == nullptr) mParams = new (std::nothrow) KillerParams(kKillerParamsPath);
  TMinorEnemyManager::load(stream);
}

void KillerManager::makeModelDataList() {
  // The row with the null name ends the list and must stay last.
  static const ModelRow kModels[] = {
      {kKillerModel, kKillerModelLoadFlags, 0}, {kKillerDownModel, kKillerModelLoadFlags, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* KillerManager::createEnemy() {
  return makeWhole<Killer>();
}
