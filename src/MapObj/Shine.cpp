/*
 * Moves a shine from its first appearance to its being taken, and keeps its sound, light and glow
 * with it. startAppearing flies it along an arc to its placed position, and startRising sends it
 * straight up and back down; both enter kStatePause with hits off, and executeState then steps
 * through the phases until settling turns hits on again. A touch only tells the player, whose
 * answering message starts the get animation, after which the shine follows the player. The
 * ItemManager functions at the end look a shine up by name, place it and start the flight directly
 * or through a demo camera's callback.
 */
#include "MapObj/Shine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Camera/PolarSubCamera.h"
#include "MapObj/MapObjData.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Sound/Bgm.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/gxstate/LightManager.h"
#include "System/FlagStore.h"
#include "System/NameRefGen.h"
#include "System/RuvDirector.h"
#include "System/StageTables.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zmath/ZMath.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "port/boss_bots.h"
#include "port/console/os/os.h"
#include "port/disc/endian.h"
#include "port/region.h"
#include "port/retrace.h"

namespace {

// "シャイン（マニ屋用）": the shop's shine shows the full model even when its number was taken.
constexpr char kShopShineName[] = "\x83\x56\x83\x83\x83\x43\x83\x93\x81\x69\x83\x7D\x83\x6A\x89\xAE\x97\x70\x81\x6A";
// "シャイン（いきなり出現）カメラ": the sudden-appearance demo camera of a quick shine.
constexpr char kQuickCamera[] =
    "\x83\x56\x83\x83\x83\x43\x83\x93\x81\x69\x82\xA2\x82\xAB\x82\xC8\x82\xE8\x8F\x6F\x8C\xBB\x81\x6A\x83\x4A\x83\x81"
    "\x83\x89";
constexpr std::uint32_t kShineAppearSound = 18465;
constexpr std::uint32_t kTouchSound = 18452;
// Camera kind of a running camera animation.
constexpr std::int32_t kCameraAnimationKind = 73;
constexpr float kNoArcBase = 1000.0f;
constexpr float kSettleDecay = 0.99f;
constexpr float kSpinDecay = 0.1f;
constexpr float kGetGlowScale = 0.5f;
// Where the highlight goes while the shine is taken: nowhere near the stage.
constexpr Vec kFarAway = {200000.0f, 500000.0f, 200000.0f};
// Live flags that stop the glow: dead, clipped, frozen.
constexpr std::uint32_t kNoGlowFlags = TLiveActor::LIVE_DEAD | TLiveActor::LIVE_CLIPPED | TLiveActor::LIVE_FROZEN;

// The glow effects 295 to 298 (mGlow in this order) and their tuning per distance band.
constexpr std::int32_t kGlowFirst = 295;
constexpr float kBandLimits[] = {2000.0f, 4000.0f, 6000.0f};
// One row of kGlowBands, nearest band first. The first effect is tuned by particle lifetime and
// the other three by emission rate.
struct GlowBand {
  std::int16_t life295;
  float rate296, rate297, rate298;
};
constexpr GlowBand kGlowBands[4] = {{30, 0.15f, 1.0f, 1.0f}, {15, 0.1f, 0.6f, 1.0f}, {0, 0.05f, 0.3f, 0.0f},
                                    {0, 0.025f, 0.1f, 0.0f}};

// The trace's table: the last state logged for each of 32 shines.
struct TracedShine {
  // Null marks a free entry.
  const Shine* shine;
  std::uint16_t state;
};
constexpr std::uint32_t kTracedShines = 32;
TracedShine gTraced[kTracedShines] = {};

// Null for a null name, for a name not found, and for an object that is not a shine.
Shine* findShine(const char* name) {
  if (name == nullptr) return nullptr;
  return dynamic_cast<Shine*>(TNameRefFactory::searchRoot(TNameRef::hashName(name), name));
}

}  // namespace

// Shared by all shines: startRising sets it to 2, and both startAppearing and executeState read
// it.
float Shine::sRiseSpeed = 1.0f;

Shine::Shine(const char* name) : Item(name) {}

void Shine::startSoundHere(std::uint32_t id) {
  RSound* sound = RSound::instance();
  if (sound != nullptr && sound->passesGate(id)) startSoundAtPos(id, &mPosition, 4, nullptr, 0, 4);
}

void Shine::perform(std::uint32_t passFlags, TGfxContext& context) {
  // A shine in flight or taken is never left frozen by clipping; the item's touch delay and limited
  // life are not the shine's.
  if ((passFlags & kZSGPassCalc) != 0 && (mLiveFlag & LIVE_DEAD) == 0 && mState != kStateWaiting)
    mLiveFlag &= ~LIVE_FROZEN;
  // The frozen bit is cleared first, so the base class already sees a moving shine in this same
  // pass.
  MapObjGeneral::perform(passFlags, context);
}

bool Shine::receiveMessage(HitActor*, std::uint32_t message) {
  // Water sprayed at it is no answer: as for every item, it does not reach the shine (taken by
  // water, the shine would follow a player who never got it).
  if (message == kMsgWaterHit) return false;
  // Any message but water counts as the player's answer to touchPlayer, whoever sent it.
  startGetAnimation();
  return true;
}

void Shine::kill() {
  MapObjGeneral::kill();
  mAppearKind = kAppearHidden;
}

void Shine::initMapObj() {
  MapObjGeneral::initMapObj();
  mLifeTime = kLifeTime;
  mAppearDelay = kAppearDelay;
  mGlowBound = 0;
  mGlowScale = {1.0f, 1.0f, 1.0f};
  // startAppearing keeps these three lengths when it is given negative ones. Together they use 480
  // frames before any are left for the flight.
  mRiseFrames = 240;
  mDelayFrames = 0;
  mSettleFrames = 240;
}

void Shine::loadExtra(ZSPInputStream& stream) {
  // A cut record sets the stream's error bit; the base's load then refuses the object by name.
  ShineFields fields;
  if (!readShineFields(stream, &fields)) return;
  mAppearKind = fields.appearKind;
  mObjIndex = fields.number;
  mInsideGetCamera = fields.insideGetCamera;
}

void Shine::initModel() {
  if (mModelKeeper != nullptr || mManager == nullptr) return;  // models come from the manager's files
  mModelKeeper = new (std::nothrow) TAnmModelKeeper(mManager, 1);
  if (mModelKeeper == nullptr) return;
  mModelKeeper->mLoaderFlags = MapObjBase::kModelKeeperFlags;
  const TFlagStore* flags = TFlagStore::instance();
  // Only a flag number can have been taken: the store would answer for number 120 with shine 0's
  // flag, which would show a shine without a number empty.
  const bool taken =
      flags != nullptr && mObjIndex < kNoNumber && flags->hasShine(static_cast<std::int32_t>(mObjIndex));
  // The choice is remembered, because startGetAnimation needs the animation names that match the
  // model and calcExtra gives an empty shine only two of the four effects.
  mIsEmpty = taken && (mName == nullptr || std::strcmp(mName, kShopShineName) != 0) ? 1 : 0;
  mAnmModel = mModelKeeper->create(mIsEmpty != 0 ? "shine_empty.bmd" : "shine.bmd", getModelFlags());
}

void Shine::placeAfterLoad() {
  MapObjGeneral::placeAfterLoad();
  // A refused record is neither hidden nor started.
  if (mRecordRefused) return;
  if (mAppearKind == kAppearHidden) {
    makeObjDead();
  } else if (mAppearKind == kAppearQuick) {
    // The quick shine only waits here; executeState asks for its camera once the timer has run out
    // and no camera animation is in the way.
    mTimer = kQuickWait;
    mState = kStateQuickWait;
  }
}

// ---- Appearing ----------------------------------------------------------------------------------

void Shine::startAppearing(std::int32_t totalFrames, std::int32_t delay, std::int32_t rise, std::int32_t settle) {
  Item::appear();
  if (TFlagStore* flags = TFlagStore::instance()) flags->setBit(1, kAppearFlag);
  if (delay >= 0) mDelayFrames = delay;
  if (rise >= 0) mRiseFrames = rise;
  if (settle >= 0) mSettleFrames = settle;
  // Timings that leave the flight proper no pass would divide by zero or fly backwards: it gets one.
  // Worked in 64 bits: a demo camera's length from the disc or a script's frames may be any s32.
  const std::int64_t n = std::int64_t{totalFrames} - (std::int64_t{mDelayFrames} + mRiseFrames + mSettleFrames);
  // With 0, 240 and 240 frames for the other phases, a total of 600 leaves 120 for the flight; a
  // total of 300 would leave -180 and gets 1.
  mFlightFrames = n <= 0 ? 1 : static_cast<std::int32_t>(std::min<std::int64_t>(n, INT32_MAX));
  mArcAngle = 0.0f;
  // The height the rise will end at: 240 frames at speed 1 put it 240 above the present position.
  const float startY = mPosition.y + static_cast<float>(mRiseFrames) * sRiseSpeed;
  const float frames = static_cast<float>(mFlightFrames);
  mFlightStep = {(mInitialPos.x - mPosition.x) / frames, (mInitialPos.y - startY) / frames,
                 (mInitialPos.z - mPosition.z) / frames};
  const float dx = mInitialPos.x - mPosition.x, dz = mInitialPos.z - mPosition.z;
  const float d2 = dx * dx + dz * dz;
  // The arc grows with the way to go: 600 across and 400 up from the top of the rise make 1000, so
  // the arc is 500 high. With no horizontal distance at all, 1000 stands in for it.
  mArcBase = d2 > 0.0f ? std::sqrt(d2) : kNoArcBase;
  if (mInitialPos.y > startY) mArcBase += mInitialPos.y - startY;
  mArcHeight = mArcBase * 0.5f;
  startSoundHere(kShineAppearSound);
  if (port::game_behaviour() != port::kBehaviourJapan) RSBgm::startBGM(kAppearMusic);
  mTimer = mDelayFrames;
  mState = kStatePause;
  // The shine cannot be taken on its way; the bit stays set until kStateSettle ends.
  mHitFlags |= kHitOff;
}

// The goal is the shine's own position, so it comes down as far as it went up: 60 frames at speed
// 2 are 120 up and 120 down. The straight kind set here makes kStateRise lead to kStateSink
// instead of the flight, which leaves the arc values unused.
void Shine::startRising(std::int32_t riseFrames) {
  Item::appear();
  if (TFlagStore* flags = TFlagStore::instance()) flags->setBit(1, kAppearFlag);
  mDelayFrames = kStraightPause;
  mSettleFrames = kStraightPause;
  mRiseFrames = riseFrames;
  mAppearKind = kAppearStraight;
  mArcAngle = mArcBase = mArcHeight = 0.0f;
  mInitialPos = mPosition;
  sRiseSpeed = 2.0f;
  startSoundHere(kShineAppearSound);
  if (port::game_behaviour() != port::kBehaviourJapan) RSBgm::startBGM(kAppearMusic);
  mTimer = kStraightPause;
  mState = kStatePause;
  mHitFlags |= kHitOff;
}

// Only stores the camera's length and asks for the camera; the flight begins when the callback
// gets phase 0. The start position must therefore be set before this call.
void Shine::startDemoAppearance(const char* cameraName) {
  // A name that names no camera leaves the length as it was; the director ignores such a camera.
  if (const TCameraMapTool* camera = cameraName != nullptr ? findMapCamera(cameraName) : nullptr)
    mDemoFrames = camera->mBlendFrames;
  if (TRuvDirector* director = TRuvDirector::current())
    director->requestDemoCamera(cameraName, &mPosition.x, -1, 0.0f, true, &Shine::demoCallback, this, nullptr,
                                nullptr);
}

// Phase 0 starts the flight with the camera's length as its total, the negative arguments keeping
// the stored phase lengths. The running flag set there is taken back in phase 1. The context is
// the shine that made the request, so it must still exist by then.
void Shine::demoCallback(void* context, std::int32_t phase) {
  auto* shine = static_cast<Shine*>(context);
  TRuvDirector* director = TRuvDirector::current();
  if (phase == 0) {
    shine->startAppearing(shine->mDemoFrames, -1, -1, -1);
    if (director != nullptr) director->mDemoFlags |= TRuvDirector::kDemoFlagRunning;
  } else if (phase == 1) {
    if (director != nullptr) director->mDemoFlags &= static_cast<std::uint16_t>(~TRuvDirector::kDemoFlagRunning);
  }
}

// ---- The state machine --------------------------------------------------------------------------

bool Shine::cameraBusy() const {
  return gpCamera != nullptr && (gpCamera->isCameraAnimationQueued() || gpCamera->mKind == kCameraAnimationKind);
}

void Shine::lightHere() {
  if (gLightManager == nullptr) return;
  Vec at = mPosition;
  // The translation column of the first joint follows the animated model; mPosition serves when
  // there are no matrices.
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr && mAnmModel->mModel->mJointMatrices != nullptr) {
    const Mtx& joint = mAnmModel->mModel->mJointMatrices[0];
    at = {joint[0][3], joint[1][3], joint[2][3]};
  }
  gLightManager->mPointPosition = at;
  gLightManager->mPointOn = 1;
}

// Each moving phase shifts the shine, then tests mTimer, and loads the timer for the next phase as
// it hands over.
void Shine::executeState() {
  // Once taken, the shine only copies the player's position; neither the base class nor the phases
  // below run.
  if (mState == kStateTaken) {
    if (const TRuvio* player = gPlayerCurrent) mPosition = player->mPosition;
    return;
  }
  MapObjGeneral::executeState();
  traceState();
  const float r = sRiseSpeed;
  switch (mState) {
    case kStateWaiting:
      mRotation.y += mSpinSpeed;
      hum();
      lightHere();
      break;
    case kStatePause:
      if (mTimer <= 0) {
        // Both flags are dropped before the first movement, as the pause ends.
        mMapObjFlags &= ~(static_cast<std::uint32_t>(kFlagAnimFrozen) | kFlagSharedMtx);
        mTimer = mRiseFrames;
        mState = kStateRise;
      }
      break;
    case kStateRise:
      hum();
      mPosition.y += r;
      if (mAppearKind == kAppearStraight) mRotation.y += kFastSpin;
      if (mTimer <= 0) {
        if (mAppearKind == kAppearStraight) {
          mTimer = mRiseFrames;
          mState = kStateSink;
        } else {
          // The flight's arc is built on the height actually reached, not on the one
          // startAppearing worked out.
          mFlightStartY = mPosition.y;
          mTimer = mFlightFrames;
          mState = kStateFlight;
        }
      }
      break;
    case kStateFlight: {
      hum();
      const float n = static_cast<float>(mFlightFrames);
      // The angle runs from 0 to 180 degrees over the flight, so the sine adds nothing at either
      // end and the full arc height in the middle.
      mArcAngle += 180.0f / n;
      mPosition.x += mFlightStep.x;
      mPosition.z += mFlightStep.z;
      const float before = mPosition.y;
      // Arc plus a straight line from start to goal, with the elapsed share taken from the timer.
      // Starting at 240 with goal 440, arc height 300 and 60 of 120 frames left, Y is 300 + 240 +
      // 100 = 640.
      mPosition.y = mArcHeight * ZMathSinS16(degToAngle16(mArcAngle)) + mFlightStartY +
                    (mInitialPos.y - mFlightStartY) * (n - static_cast<float>(mTimer)) / n;
      // The speed of the last flight frame is left over for kStateSettle to carry on with.
      mSettleSpeedY = mPosition.y - before;
      mRotation.y += kFastSpin;
      if (mTimer <= 0) {
        mSpinSpeed = kFastSpin;
        mTimer = mSettleFrames;
        mState = kStateSettle;
      }
      break;
    }
    case kStateSink:
      hum();
      // Uses the same speed and frame count as the rise, which brings the shine back to where it
      // began.
      mPosition.y -= r;
      mRotation.y += kFastSpin;
      if (mTimer <= 0) {
        mSpinSpeed = kFastSpin;
        mTimer = mSettleFrames;
        mState = kStateSettle;
      }
      break;
    case kStateSettle:
      hum();
      // While above the goal it keeps the flight's vertical speed, losing one percent per frame;
      // at or below the goal it is put exactly on it.
      if (mPosition.y > mInitialPos.y) {
        mPosition.y += mSettleSpeedY;
        mSettleSpeedY *= kSettleDecay;
      } else {
        mPosition.y = mInitialPos.y;
      }
      // Takes 0.1 per frame off the fast spin and stops at the normal speed.
      mSpinSpeed = mSpinSpeed > kSpinSpeed ? mSpinSpeed - kSpinDecay : kSpinSpeed;
      mRotation.y += mSpinSpeed;
      if (mTimer <= 0) {
        if ((mMapObjFlags & kFlagMusicBack) != 0) RSBgm::setSlotVolume(0, 1.0f, 10, 0);
        // From here on the shine can be touched.
        mHitFlags &= ~kHitOff;
        mState = kStateReady;
      }
      break;
    case kStateReady:
      mRotation.y += mSpinSpeed;
      hum();
      break;
    case kStateQuickWait:
      // Going to kStateReady at once keeps the request from being repeated next frame. When the
      // camera starts, startAppearing replaces that state with kStatePause.
      if (!cameraBusy() && mTimer <= 0) {
        startDemoAppearance(kQuickCamera);
        mState = kStateReady;
      }
      break;
    default: break;
  }
}

// ---- Taking -------------------------------------------------------------------------------------

void Shine::touchPlayer(HitActor* actor) {
  if (actor == nullptr) return;
  // The player answers with the message that starts the get animation (receiveMessage).
  actor->receiveMessage(this, kMsgTouch);
  if (gLightManager != nullptr) gLightManager->mPointPosition = kFarAway;
  startSoundHere(kTouchSound);
  if (mAnmModel != nullptr) mAnmModel->setBck("shine_float");
  // Hits go off so that one touch is not followed by another on the next frames.
  mHitFlags |= kHitOff;
}

void Shine::startGetAnimation() {
  mMapObjFlags &= ~kFlagSharedMtx;
  if (const TRuvio* player = gPlayerCurrent) {
    mPosition = player->mPosition;
    // Turns the 16-bit facing into degrees: 16384 becomes 90.
    mRotation.y = static_cast<float>(player->mFacing) * 180.0f / 32768.0f;
  }
  // Comes after the position and yaw are copied, so that the matrix is made at the player's place.
  setBaseMtxNoScale();
  if (mAnmModel != nullptr) {
    const bool empty = mIsEmpty != 0;
    if (isPlayerRidingTarbo()) {
      mAnmModel->setBck(empty ? "shine_empty_demo_shine_get_ta" : "shine_demo_shine_get_ta");
    } else {
      mAnmModel->setBck(empty ? "shine_empty_demo_shine_get" : "shine_demo_shine_get");
    }
  }
  // Halves the glow; calcExtra hands the new scale to the emitters on its next run.
  mGlowScale = {kGetGlowScale, kGetGlowScale, kGetGlowScale};
  mState = kStateTaken;
}

// ---- Glow ---------------------------------------------------------------------------------------

void Shine::calcExtra() {
  // A shine that is dead, clipped or frozen asks for no emitters.
  if ((mLiveFlag & kNoGlowFlags) != 0 || gParticleManager == nullptr) return;
  const float(*joint)[4] = nullptr;
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr && mAnmModel->mModel->mJointMatrices != nullptr)
    joint = mAnmModel->mModel->mJointMatrices[0];
  // The owner's emitter is reused: asking every frame keeps one of each.
  for (std::int32_t i = 0; i < 4; ++i) {
    const std::int32_t id = kGlowFirst + i;
    // An empty shine keeps only 296 and 297. The other two entries become null, which is why the
    // code below tests each one.
    const bool wanted = mIsEmpty == 0 || id == 296 || id == 297;
    mGlow[i] = wanted ? gParticleManager->emitAndBindToMtxPos(id, joint, 1, this) : nullptr;
  }
  float d = 0.0f;
  if (gpCamera != nullptr) {
    const float dx = mPosition.x - gpCamera->mPosition.x, dy = mPosition.y - gpCamera->mPosition.y,
                dz = mPosition.z - gpCamera->mPosition.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    d = d2 > 0.0f ? std::sqrt(d2) : 0.0f;
  }
  // Counts the limits already reached: 5000 passes 2000 and 4000 and gives band 2, while exactly
  // 2000 is already band 1. Without a camera the distance stays 0 and the nearest band applies.
  std::uint32_t band = 0;
  while (band < 3 && d >= kBandLimits[band]) ++band;
  const GlowBand& b = kGlowBands[band];
  if (mGlow[0] != nullptr) mGlow[0]->mLifetime = b.life295;
  if (mGlow[1] != nullptr) mGlow[1]->mRate = b.rate296;
  if (mGlow[2] != nullptr) mGlow[2]->mRate = b.rate297;
  if (mGlow[3] != nullptr) mGlow[3]->mRate = b.rate298;
  for (ZPAParticleEmitter* e : mGlow) {
    if (e == nullptr) continue;
    e->mGlobalParticleScale[0] = mGlowScale.x;
    e->mGlobalParticleScale[1] = mGlowScale.y;
    e->mGlobalScale = mGlowScale;
  }
  mGlowBound = 1;
}

// ---- Trace --------------------------------------------------------------------------------------

void Shine::traceState() {
  if (!port::boss::trace_enabled()) return;
  // The goal hint is written only while the shine is at rest, never from the middle of a flight.
  if (mState == kStateWaiting || mState == kStateReady) {
    port::boss::Hints& hints = port::boss::hints();
    hints.goal_x = mPosition.x;
    hints.goal_y = mPosition.y;
    hints.goal_z = mPosition.z;
    hints.goal_frame = port::frame_count();
    hints.goal_set = true;
  }
  TracedShine* entry = nullptr;
  for (TracedShine& t : gTraced) {
    // Entries fill from the front and are cleared all together, so a shine's own entry comes
    // before any free one.
    if (t.shine == this || t.shine == nullptr) {
      entry = &t;
      break;
    }
  }
  if (entry == nullptr) return;  // a full table logs no newcomer
  // 0xFFFF stands for no earlier state, so a shine's first entry is logged whatever its state.
  const std::uint16_t previous = entry->shine == nullptr ? 0xFFFF : entry->state;
  if (entry->shine != nullptr && previous == mState) return;
  OSPrintReport("[boss] f%u shine %p state %x -> %x pos %.0f %.0f %.0f\n", port::frame_count(),
                static_cast<const void*>(this), static_cast<unsigned>(previous), static_cast<unsigned>(mState),
                static_cast<double>(mPosition.x), static_cast<double>(mPosition.y), static_cast<double>(mPosition.z));
  entry->shine = this;
  entry->state = mState;
}

// Entries are matched by address. Emptying the table lets a later shine at a reused address start
// with a fresh entry.
void forgetShineTrace() {
  for (TracedShine& t : gTraced) t = {};
}

// ---- The item manager's shine appearances -------------------------------------------------------

Shine* ItemManager::makeShineAppearWithDemo(const char* shineName, const char* cameraName, float x, float y,
                                            float z) {
  Shine* shine = findShine(shineName);
  if (shine == nullptr) return nullptr;
  // The coordinates are where the appearance starts, not where it ends: the flight leads from
  // mPosition to mInitialPos.
  shine->mPosition = {x, y, z};
  shine->startDemoAppearance(cameraName);
  return shine;
}

Shine* ItemManager::makeShineAppearWithDemoOffset(const char* shineName, const char* cameraName, float dx, float dy,
                                                  float dz) {
  Shine* shine = findShine(shineName);
  if (shine == nullptr) return nullptr;
  // The offset is added to the present position, so a second call before the shine has moved would
  // shift it further.
  shine->mPosition = {shine->mPosition.x + dx, shine->mPosition.y + dy, shine->mPosition.z + dz};
  shine->startDemoAppearance(cameraName);
  return shine;
}

// Starts the flight at once, without a camera, so the caller gives the total length. Negative
// phase lengths keep the stored ones.
Shine* ItemManager::makeShineAppearAt(const char* shineName, std::int32_t totalFrames, float x, float y, float z,
                                      std::int32_t delay, std::int32_t rise, std::int32_t settle) {
  Shine* shine = findShine(shineName);
  if (shine == nullptr) return nullptr;
  shine->mPosition = {x, y, z};
  shine->startAppearing(totalFrames, delay, rise, settle);
  return shine;
}

// Null when memory runs out.
TNameRef* makeShine(const char* defaultName) { return new (std::nothrow) Shine(defaultName); }
