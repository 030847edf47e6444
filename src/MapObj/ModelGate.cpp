/*
 * Runs a gate whose visibility is one number, mFade, from 0 to 1, and which offers to take a hero
 * who jumps into it. afterLoad picks the kind, builds the model and derives from its centre joint
 * the matrix and facing that later tests use. Until the kind's flag or startOpen sets kOpen,
 * perform returns at once; after that move runs in the control pass and calcFade in the calc pass,
 * sharing mFade and mHoldLeft with the water hits in receiveMessage. A full fade loads mHoldLeft,
 * and while that count lasts in steady mode calcFade stops draining the fade.
 */
#include "MapObj/ModelGate.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Camera/PolarSubCamera.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Player/RuvioModel.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "System/FlagStore.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGViewObj.h"
#include "port/game_rand.h"
#include "port/console/os/os.h"
#include "port/route.h"

namespace {

constexpr char kGateFolder[] = "/scene/map/map/gate";
constexpr std::uint32_t kGateModelFlags = 0x11100000u;
constexpr char kGateMapGroup[] = "\x83\x7D\x83\x62\x83\x76\x83\x4F\x83\x8B\x81\x5B\x83\x76";  // マップグループ
constexpr std::uint32_t kGateHeroKind = 0x80000001u;
constexpr std::uint32_t kGateSprayKind = 0x1000001u;
constexpr std::uint32_t kGateMsgTake = 4, kGateMsgTouch = 14;
constexpr std::int32_t kWindEffects[4] = {305, 306, 307, 308};
constexpr std::int32_t kHitEffects[2] = {477, 478};
constexpr std::uint32_t kWindSounds[2] = {12406, 12407};
constexpr float kNearHero = 1000.0f;
constexpr float kFadeInStep = 0.01f;
constexpr float kGatePi = 3.14159265f;

struct GateParticle {
  std::int32_t id;
  const char* file;
};
// Registered together in afterLoad. The ids in kWindEffects and kHitEffects are emitted by this
// class, so each must keep a row here.
constexpr GateParticle kGateParticles[] = {
    {26, "ms_ruviowp_body.zpa"},   {27, "ms_ruviowp_head.zpa"},   {28, "ms_ruviowp_cap.zpa"},
    {29, "ms_ruviowp_rhand.zpa"},  {30, "ms_ruviowp_lhand.zpa"},  {31, "ms_ruviowp_rleg.zpa"},
    {32, "ms_ruviowp_rfoot.zpa"},  {33, "ms_ruviowp_lleg.zpa"},   {34, "ms_ruviowp_lfoot.zpa"},
    {35, "ms_ruviowp_watgun.zpa"}, {60, "ms_ruviowp_dust.zpa"},   {81, "ms_ruviowp_senko.zpa"},
    {305, "ms_gatewind_a.zpa"},    {306, "ms_gatewind_a2.zpa"},   {307, "ms_gatewind_a3.zpa"},
    {308, "ms_gatewind_b.zpa"},    {477, "ms_gatehit_a.zpa"},     {478, "ms_gatehit_b.zpa"},
};

float gateClamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

}  // namespace

// Built on the first call and shared by every gate: if several open gates are performed in one
// frame, the last to run calcScreenEffect decides what it holds.
ScreenWarpEffect& screenWarpEffect() {
  static ScreenWarpEffect effect;
  return effect;
}

// 0 is both the plain gate and the answer for a null or unknown name, so the result is always a
// valid index into kKinds.
std::uint8_t TModelGate::kindOfName(const char* name) {
  if (name == nullptr) return 0;
  for (std::uint8_t k = 0; k < 5; ++k)
    if (std::strcmp(name, kKinds[k].sceneName) == 0) return k;
  return 0;
}

TModelGate::TModelGate(const char* name) : TLiveActor(name) {}

TModelGate::~TModelGate() {
  delete mModel;
  delete mPartsTable;
}

void TModelGate::load(ZSPInputStream& stream) {
  TSceneActor::load(stream);
  mGroundPoly = getNoGroundTriangle();
}

void TModelGate::trace(const char* what) const {
  port::trace_family("gate", "gate %s %s fade %.9g mode %u hold %d open %u", mName != nullptr ? mName : "", what,
                     mFade, mFadeMode, mHoldLeft, mGateFlags & kOpen);
}

Vec TModelGate::toLocal(const Vec& w) const {
  return {mToLocal[0][0] * w.x + mToLocal[0][1] * w.y + mToLocal[0][2] * w.z + mToLocal[0][3],
          mToLocal[1][0] * w.x + mToLocal[1][1] * w.y + mToLocal[1][2] * w.z + mToLocal[1][3],
          mToLocal[2][0] * w.x + mToLocal[2][1] * w.y + mToLocal[2][2] * w.z + mToLocal[2][3]};
}

// Needs mGateKind, so afterLoad sets that first. After a failure mModel may be null, or set with a
// null inner model, which is why code that reads joints tests both.
void TModelGate::setUpModel() {
  const char* base = kKinds[mGateKind].model;
  char path[128];
  std::snprintf(path, sizeof path, "%s/%s.bmd", kGateFolder, base);
  mModel = createAnmModelWithAnims(kGateFolder, path, 0, kGateModelFlags);
  if (mModel == nullptr || mModel->mModel == nullptr) {
    OSPrintReport("[mapobj] %s: no gate model %s; the gate works unseen\n", mName != nullptr ? mName : "", path);
    return;
  }
  const std::int32_t centre = ruvio::jointIndex(mModel->mModel, "center");
  mCenterJoint = centre >= 0 ? static_cast<std::uint16_t>(centre) : 0;
  mModel->setBtk(base);
  mModel->setBrk(base);
  if (Z3DFramePlayer* frames = mModel->getAnmFrameCtrl(kAnmBrk)) frames->mFrame = 0.0f;
  if (mModel->mModel->mModel != nullptr) mPartsTable = new (std::nothrow) TModelPartsTable(mModel->mModel->mModel);
}

void TModelGate::afterLoad() {
  setupHit(kActorKind, 5, 0x80000000u, 300.0f, 400.0f, 300.0f, 400.0f);
  mHitFlags |= kHitNoCheck;
  mGateFlags = 0;
  mGateKind = kindOfName(mName);
  setUpModel();
  mFadeMode = kSteady;
  mScale = {1.0f, 1.0f, 1.0f};
  TNameRef* group = TNameRefFactory::searchRoot(TNameRef::hashName(kGateMapGroup), kGateMapGroup);
  if (auto* list = dynamic_cast<TViewObjPtrListT*>(group)) list->append(this);
  Mtx placed;
  makeSRTMtx(placed, mPosition.x, mPosition.y, mPosition.z, mRotation.x, mRotation.y, mRotation.z, 1.0f, 1.0f, 1.0f);
  // Starts as the placement and is replaced by the centre joint's matrix if there is one. That
  // matrix is read only after the base matrix is set and calc has run, so that it reflects where
  // the gate stands.
  Mtx centre;
  MTXCopyMatrix(placed, centre);
  if (mModel != nullptr && mModel->mModel != nullptr) {
    MTXCopyMatrix(placed, mModel->mModel->mBaseMatrix);
    mModel->calc();
    if (mModel->mModel->mJointMatrices != nullptr) MTXCopyMatrix(mModel->mModel->mJointMatrices[mCenterJoint], centre);
  }
  mFrontPoint = {centre[0][2] * 250.0f + centre[0][3], centre[1][2] * 250.0f + centre[1][3],
                 centre[2][2] * 250.0f + centre[2][3]};
  // A matrix with no inverse gives identity, and toLocal then returns world coordinates unchanged.
  if (MTXInvertMatrix(centre, mToLocal) == 0) MTXMakeIdentity(mToLocal);
  // Heading of the joint's Z axis in 16-bit units, 65536 to a turn: an axis along +X is 90
  // degrees, 16384. A half turn rounds to 32768 and wraps to -32768, the same direction.
  mFacing = static_cast<std::int16_t>(std::lround(std::atan2(centre[0][2], centre[2][2]) * (32768.0f / kGatePi)));
  for (const GateParticle& p : kGateParticles) {
    char file[96];
    std::snprintf(file, sizeof file, "%s/%s", kGateFolder, p.file);
    registerParticleOnce(file, p.id);
  }
  const TFlagStore* flags = TFlagStore::instance();
  // A gate whose flag is already set opens without kFadingIn, so the hero's nearness raises its
  // fade in move. Otherwise kFadingIn is set, and once opened the gate must first be filled by
  // water.
  if (flags != nullptr && flags->getBit(kKinds[mGateKind].openFlag)) {
    mGateFlags |= kOpen;
    mHitFlags &= ~kHitNoCheck;
  } else {
    mGateFlags = static_cast<std::uint8_t>((mGateFlags | kFadingIn) & ~kOpen);
    mHitFlags |= kHitNoCheck;
  }
  trace("set up");
}

void TModelGate::startOpen() {
  mGateFlags |= kOpen | kFadingIn;
  mFadeMode = kStarting;
  if (mModel != nullptr) mModel->setBpk(kKinds[mGateKind].model);
  mHitFlags &= ~kHitNoCheck;
  trace("opens");
}

void TModelGate::move() {
  TRuvio* hero = gPlayerCurrent;
  if (hero == nullptr) return;
  if ((mGateFlags & kFadingIn) == 0) {
    const float dx = hero->mPosition.x - mPosition.x, dy = hero->mPosition.y - mPosition.y,
                dz = hero->mPosition.z - mPosition.z;
    // Near the hero, each call at full fade reloads the hold, so it can't run out. Beyond 1000
    // units the fade is taken from the shrinking hold: 360 becomes 359 and the fade 0.359.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < kNearHero) {
      mFade += kFadeInStep;
      if (mFade >= 1.0f) {
        mFade = 1.0f;
        mHoldLeft = mHold;
      }
    } else {
      mHoldLeft = mHoldLeft >= 2 ? static_cast<std::int16_t>(mHoldLeft - 1) : 0;
      mFade = static_cast<float>(mHoldLeft) / 1000.0f;
    }
  }
  const Vec l = toLocal(hero->mPosition);
  if (!(std::fabs(l.x) < 150.0f && l.y > -1000.0f && l.y < 150.0f && l.z > 0.0f && l.z < 300.0f)) return;
  const float hx = hero->mPosition.x - mPosition.x, hz = hero->mPosition.z - mPosition.z;
  const float d = std::sqrt(hx * hx + hz * hz);
  // With no hold left the gate pushes the hero out, keeping his direction and height but adding 10
  // units: at d = 190 the factor is 200/190. At d = 0 there is no direction, and the factor 0
  // avoids a division by zero.
  if (mHoldLeft < 1 && d < mPushRadius) {
    const float out = d > 0.0f ? (d + 10.0f) / d : 0.0f;
    hero->moveRequest({mPosition.x + hx * out, hero->mPosition.y, mPosition.z + hz * out});
    return;
  }
  if ((hero->getStatus() & TRuvio::kStatusAirborne) != 0 && hero->receiveMessage(this, kGateMsgTake)) {
    mHeld = hero;
    trace("takes the hero");
  }
}

void TModelGate::calcFade() {
  if (mFadeMode == kSteady) {
    if (mHoldLeft < 1) {
      mFade -= mFadeOutSteady;
      if (mFade < 0.0f) mFade = 0.0f;
    } else {
      if (gParticleManager != nullptr && mModel != nullptr && mModel->mModel != nullptr &&
          mModel->mModel->mJointMatrices != nullptr)
        for (std::int32_t e : kWindEffects)
          gParticleManager->emitAndBindToMtx(e, mModel->mModel->mJointMatrices[mCenterJoint], 1, this);
      --mHoldLeft;
      ++mWindFrames;
      for (std::uint32_t s : kWindSounds) startMapObjSoundAt(s, mPosition);
    }
  } else if (mFadeMode == kClosing) {
    mFade -= mFadeOutClosing;
  } else if (mModel == nullptr || mModel->isAnmFinished(kAnmBpk)) {
    mFadeMode = kSteady;
  }
  // Closing keeps subtracting below 0, and the fade is about to become a frame number: with mEnd
  // at 60, a fade of 0.5 shows frame 30.
  mFade = gateClamp01(mFade);
  if (mModel != nullptr)
    if (Z3DFramePlayer* frames = mModel->getAnmFrameCtrl(kAnmBrk))
      frames->mFrame = static_cast<float>(frames->mEnd) * mFade;
}

void TModelGate::calcScreenEffect() {
  float target = 0.0f;
  if (const TRuvio* hero = gPlayerCurrent) {
    const Vec l = toLocal(hero->mPosition);
    if (std::fabs(l.x) <= 250.0f && std::fabs(l.y) <= 250.0f && l.z >= 0.0f && l.z <= mEffectFar) {
      target = l.z <= mEffectNear ? 1.0f : (mEffectFar - l.z) / (mEffectFar - mEffectNear);
    }
    if (gpCamera != nullptr) {
      // Narrowing to 16 bits gives the short way round: 0x7000 less -0x7000 is 0xE000, read as
      // -0x2000, which is 45 degrees and not 315.
      const auto turn = static_cast<std::int16_t>(gpCamera->mFinalYaw - mFacing);
      if (std::abs(static_cast<std::int32_t>(turn)) >= 0x2AAB) target = 0.0f;  // 60 degrees
    }
  }
  target *= static_cast<float>(mEffectOn);
  mEffectLevel += (target - mEffectLevel) * mEffectRate;
  ScreenWarpEffect& effect = screenWarpEffect();
  effect.mKind = 2;
  effect.mStrength = static_cast<std::int32_t>(mEffectLevel);
  effect.mParam = mEffectParam;
  if (gPlayerFacing != nullptr) {
    const float a = static_cast<float>(*gPlayerFacing) * (kGatePi / 32768.0f);
    effect.mDirection = {std::sin(a), 0.0f, std::cos(a)};
  }
}

void TModelGate::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((mGateFlags & kOpen) == 0) return;
  // Performed before calcFade, so within one call the model works from the brk frame set by the
  // previous one.
  if (mModel != nullptr) mModel->perform(passFlags, &context);
  if ((passFlags & kZSGPassControl) != 0) move();
  if ((passFlags & kZSGPassCalc) != 0) {
    calcFade();
    if (port::trace_family_on("gate")) trace("frame");
  }
  if ((passFlags & kZSGPassViewCalc) != 0) calcScreenEffect();
  HitActor::perform(passFlags, context);
}

bool TModelGate::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (sender == nullptr) return false;
  if (sender->mActorKind == kGateHeroKind && message == kGateMsgTouch) {
    // With mHold at 0, a gate that fills up again gets no hold time; nothing in this class puts
    // the 360 back.
    mHold = 0;
    mFadeMode = kClosing;
    return true;
  }
  if (sender->mActorKind != kGateSprayKind) return false;
  const Vec* at = getDropPosition(sender);
  const Vec drop = at != nullptr ? *at : sender->mPosition;
  const Vec l = toLocal(drop);
  // A cylinder of radius 200 (40000 is its square) about the gate's axis, from 100 units behind
  // its plane up to mWaterZMax.
  if (!(l.x * l.x + l.y * l.y < 40000.0f && l.z > -100.0f && l.z < mWaterZMax)) return false;
  if ((mGateFlags & kFadingIn) != 0) {
    mFade += mWaterStep;
    // At 0.95 a drop adds 0.1, the fade is cut to 1 and the hold loads. Clearing kFadingIn hands
    // the fade to the hero's distance in move; later drops only splash.
    if (mFade > 1.0f) {
      mFade = 1.0f;
      mHoldLeft = mHold;
      mGateFlags &= static_cast<std::uint8_t>(~kFadingIn);
    }
  }
  // At a chance of 0.7, random values up to 22937 pass, since 0.7 times 32768 is 22937.6. The hit
  // returns true either way.
  if (static_cast<float>(port::game_rand()) / 32768.0f < mHitChance && gParticleManager != nullptr)
    for (std::int32_t e : kHitEffects) gParticleManager->emitWithRotation(e, &drop, 0, mFacing, 0, 0);
  return true;
}

TNameRef* makeModelGate(const char* name) { return new (std::nothrow) TModelGate(name); }
