/*
 * Runs the moving scenery of a casino stage. A trigger sets a flag or state, and later passes act
 * on it a step at a time. The roulette's switch latches a press that checkSwitch() consumes; the
 * curtain and the fence poll objects found by name in afterLoad(), so those lookups must come
 * before their first useful pass. Curtain and fence advance inside setModelBaseMtx(), so their
 * timing counts calls of that method. The shelves and panels use a two-state cycle in which the
 * end of the animation brings back the resting state.
 */
#include "MapObj/CasinoObjects.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Enemy/Conductor.h"
#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "MapObj/RotatingPanel.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "System/NameRefGen.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLNameTable.h"
#include "port/console/os/os.h"
#include "port/region.h"

namespace casino_objects {
namespace {

// ルーレットスイッチ, オブジェクトグループ, どん帳カメラ.
constexpr char kSwitchName[] = "\x83\x8B\x81\x5B\x83\x8C\x83\x62\x83\x67\x83\x58\x83\x43\x83\x62\x83\x60";
constexpr char kObjectGroup[] = "\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4E\x83\x67\x83\x4F\x83\x8B\x81\x5B\x83\x76";
constexpr char kCurtainCamera[] = "\x82\xC7\x82\xF1\x92\xA0\x83\x4A\x83\x81\x83\x89";
constexpr char kCurtainBodyFile[] = "/scene/mapObj/Donchou.col";
constexpr char kFenceBodyFile[] = "/scene/mapObj/SakuCasino.col";
constexpr std::uint32_t kLampRegister = 1;

// Without a director this gives 0, the same as a real scenario 0: the curtain's test for scenario
// 0 then passes, while the roulette's test for scenario 1 fails.
std::uint8_t directorScenario() {
  const TRuvDirector* director = TRuvDirector::current();
  return director != nullptr ? director->mScenario : 0;
}

// The director holds a talk (event mode 1 or 2).
bool inTalk() {
  const TRuvDirector* director = TRuvDirector::current();
  return director != nullptr &&
         (director->mDemoState == TRuvDirector::kDemoTalkStart || director->mDemoState == TRuvDirector::kDemoTalking);
}

// The current player's stick held off, its fade kept at stage 5.
void holdPlayerStick() {
  TRuvio* player = getPlayerActor();
  if (player == nullptr || player->mPad == nullptr) return;
  player->mPad->suppressStick();
  player->mPad->mStickFade = 5;
}

// An object looked up by name after loading: null when the scene has none (or it is of another
// class), reported once per looker and name.
template <class T>
T* lookUp(const char* looker, const char* name, bool* reported) {
  // The cast turns both a missing object and one of the wrong class into null, so callers have a
  // single case to test.
  T* found = dynamic_cast<T*>(TNameRefFactory::searchRoot(TNameRef::hashName(name), name));
  if (found == nullptr && !*reported) {
    *reported = true;
    OSPrintReport("[port] %s: no object \"%s\" in the scene; it goes without\n", looker, name);
  }
  return found;
}

// The caller owns the body and deletes it in its destructor. Null comes back when the allocation
// fails, and the users of the body test for that.
TDynamicCollisionBody* loadBody(const char* file, void* owner, const Mtx at) {
  auto* body = new (std::nothrow) TDynamicCollisionBody();
  if (body == nullptr) return nullptr;
  body->initFromFile(file, 0, owner);
  body->enter();
  body->setMatrix(at);
  return body;
}

// The height is a parameter so that a caller can shift the matrix without changing mPosition.
// Scale is part of this matrix, unlike in baseMtxAt().
void modelMtxAt(const MapObjBase& object, float y, Mtx out) {
  makeSRTMtx(out, object.mPosition.x, y, object.mPosition.z, object.mRotation.x, object.mRotation.y,
             object.mRotation.z, object.mScale.x, object.mScale.y, object.mScale.z);
}

// The matrix holds rotation and translation alone; the scale goes to the model separately. The
// object's angles are in degrees and are converted to 16-bit angles first.
void baseMtxAt(MapObjBase& object, float y) {
  if (object.mAnmModel == nullptr || object.mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = object.mAnmModel->mModel;
  makeRotTransMtx(model->mBaseMatrix, object.mPosition.x, y, object.mPosition.z, degToAngle16(object.mRotation.x),
                  degToAngle16(object.mRotation.y), degToAngle16(object.mRotation.z));
  model->mScale = object.mScale;
}

}  // namespace
}  // namespace casino_objects

using namespace casino_objects;

// ---- Roulette -----------------------------------------------------------------------------------

CasinoRoulette::CasinoRoulette(const char* name) : MapObjBase(name) {}

CasinoRoulette::~CasinoRoulette() = default;

void CasinoRoulette::initMapObj() {
  // Raised before the base set-up, so that set-up already works from the raised position. Sinking
  // in control() takes off 1 per call, so 500 calls undo this.
  mPosition.y += 500.0f;
  MapObjBase::initMapObj();
  const std::uint8_t area = currentArea();
  // The sinking game needs both the casino area and scenario 1; the spin depends on the area
  // alone. With neither, the lamp's blue is left as it was.
  mCasinoGame = area == kCasinoArea && directorScenario() == 1 ? 1 : 0;
  mBossSpin = area == kBossArea ? 1 : 0;
  if (mCasinoGame != 0 || mBossSpin != 0) mLamp.b = 255;
  Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  if (model != nullptr && model->mModel != nullptr && model->mModel->mMaterialNames != nullptr) {
    const ZTLNameTable& names = *model->mModel->mMaterialNames;
    for (std::uint32_t m = 0; m < model->mModel->mMaterialCount; ++m) {
      const char* name = names.nameAt(m);
      // The lamp is handed over by address. startSpin() and checkSwitch() therefore change the
      // colour by writing to mLamp alone, and mLamp must stay where it is while the model is in
      // use.
      if (name != nullptr && std::strstr(name, "_switch") != nullptr) setMatTevColorCB(model, m, kLampRegister, &mLamp);
    }
  }
  // Made once and kept if set-up runs again. The group below gets a plain pointer; mSwitch remains
  // the owner.
  if (mSwitch == nullptr) mSwitch.reset(new (std::nothrow) RouletteSwitch(kSwitchName, this));
  if (mSwitch == nullptr) return;
  if (auto* group = dynamic_cast<TViewObjPtrListT*>(TNameRefFactory::searchRoot(TNameRef::hashName(kObjectGroup), kObjectGroup)))
    group->append(mSwitch.get());
  const bool casino = area == kCasinoArea;
  // The small size is for the casino area; any other area, not just the boss area, gets the wide
  // one.
  const float radius = casino ? 40.0f : 500.0f, height = casino ? 80.0f : 100.0f;
  mSwitch->setupHit(kKind, 2, 0x80000000u, radius, height, radius, height);
  mSwitch->mHitFlags &= ~0x1u;
}

void CasinoRoulette::perform(std::uint32_t passFlags, TGfxContext& context) {
  MapObjBase::perform(passFlags, context);
  // Passing all passes on matters: the switch's perform() calls checkSwitch(), so a press is
  // examined in each pass the roulette receives, not just in control.
  if (mSwitch != nullptr) mSwitch->perform(passFlags, context);
}

void CasinoRoulette::control() {
  MapObjBase::control();
  // The speed is in degrees per control pass: at 2.0 a full turn takes 180 passes.
  if (mBossSpin != 0) mRotation.y += mSpeed;
  // mStopped is set by checkSwitch() and stays set, so the stick is held and the roulette goes
  // down by 1 on each control pass from then on.
  if (mCasinoGame != 0 && mStopped != 0) {
    holdPlayerStick();
    startMapObjSoundAt(kSinkSound, mPosition);
    mPosition.y -= 1.0f;
  }
  if (mSwitch == nullptr) return;
  // Computed after the sinking step so that the switch keeps up with it. Joint 1 supplies x and z,
  // while the height is the roulette's own less 100; without a model the object's position stands
  // in for the joint.
  Vec joint = mPosition;
  if (mAnmModel != nullptr) getJointPos(1, &joint);
  mSwitch->mPosition = {joint.x, mPosition.y - 100.0f, joint.z};
}

void CasinoRoulette::setModelBaseMtx() { MapObjBase::setModelBaseMtx(); }

void CasinoRoulette::startSpin(float speed) {
  mSpeed = speed;
  mLamp.r = 0, mLamp.g = 0, mLamp.b = 255;
  // Drops a press left over from before, which would otherwise stop the new spin at once.
  if (mSwitch != nullptr) mSwitch->mPressed = 0;
}

void CasinoRoulette::checkSwitch() {
  if (mSwitch == nullptr) return;
  // Stopping a spin also needs the player less than 20 above the ground. Otherwise the press stays
  // latched and is tried again: at height 130 over ground 100 the difference is 30 and it waits;
  // at 115 it is 15 and the spin stops.
  if (mSwitch->mPressed != 0 && mSpeed != 0.0f) {
    const TRuvio* player = getPlayerActor();
    if (player != nullptr && player->mPosition.y - player->mGroundHeight < 20.0f) {
      mSwitch->mPressed = 0;
      mSpeed = 0.0f;
      mLamp.r = mLamp.g = mLamp.b = 0;
      startMapObjSoundAt(kStopSound, mPosition);
    }
  }
  // A press used up by the spin case above is already cleared, so one press cannot trigger both
  // cases.
  if (mSwitch->mPressed != 0 && mCasinoGame != 0) {
    mSwitch->mPressed = 0;
    mLamp.r = mLamp.g = mLamp.b = 0;
    startMapObjSoundAt(kStopSound, mPosition);
    mStopped = 1;
  }
}

// The press is merely recorded here; checkSwitch() decides later whether it counts. Messages other
// than 1 are refused.
bool RouletteSwitch::receiveMessage(HitActor*, std::uint32_t message) {
  if (message != 1) return false;
  mPressed = 1;
  return true;
}

void RouletteSwitch::perform(std::uint32_t passFlags, TGfxContext& context) {
  HitActor::perform(passFlags, context);
  if (mOwner != nullptr) mOwner->checkSwitch();
}

// ---- Curtain ------------------------------------------------------------------------------------

Donchou::~Donchou() { delete mCurtainBody; }

void Donchou::initMapObj() {
  mRising = 0;
  mHeightOffset = 0.0f;
  mSlotDrum = mItemSlotDrum = nullptr;
  mWaitCount = 0;
  mCurtainUp = mBodyGone = false;
  MapObjBase::initMapObj();
  Mtx at;
  // The offset has just been set to zero, so the body starts at the object's own height.
  modelMtxAt(*this, mPosition.y + 2.0f * mHeightOffset, at);
  if (mCurtainBody == nullptr) mCurtainBody = loadBody(kCurtainBodyFile, this, at);
}

void Donchou::afterLoad() {
  MapObjBase::afterLoad();
  // Elsewhere both drum pointers keep the null from initMapObj(), and rise() then never takes the
  // drums as cleared.
  if (currentArea() != CasinoRoulette::kCasinoArea || directorScenario() != 0) return;
  static bool reported[2] = {false, false};
  mSlotDrum = lookUp<SlotDrum>("curtain", "srotdram", &reported[0]);
  mItemSlotDrum = lookUp<SlotDrum>("curtain", "itemsrotdram", &reported[1]);
}

void Donchou::setModelBaseMtx() {
  // The matrix is set before rise() runs, and rise() is stepped from here, so the wait before the
  // curtain goes up is counted in calls of this method.
  baseMtxAt(*this, mPosition.y + mHeightOffset);
  rise();
}

void Donchou::rise() {
  if (mCurtainBody != nullptr && !mBodyGone) mCurtainBody->enterWhereItStands();
  // Both drums must be cleared at the same moment, but mRising is then latched and no longer
  // depends on them.
  if (mSlotDrum != nullptr && mItemSlotDrum != nullptr && mSlotDrum->mCleared == 1 && mItemSlotDrum->mCleared == 1)
    mRising = 1;
  if (mRising == 0) return;
  const bool japanese = port::game_behaviour() == port::kBehaviourJapan;
  // The Japanese behaviour counts through a talk; the others pause the count until the talk is
  // over.
  if (japanese || !inTalk()) ++mWaitCount;
  // The test is strict, so the curtain starts on the call that brings the count to one more than
  // the limit. That call starts sound, animation and camera; later ones take the mCurtainUp
  // branch.
  if (mWaitCount > (japanese ? kWaitJapanese : kWaitWestern)) {
    if (mCurtainUp) {
      // The collision stays in place until the animation is about to end. mBodyGone makes the
      // removal happen once and also stops the re-entering at the top of this method.
      if (!mBodyGone && mAnmModel != nullptr && mAnmModel->willAnmEnd(kAnmBck, nullptr)) {
        if (mCurtainBody != nullptr) mCurtainBody->leave();
        mBodyGone = true;
      }
      return;
    }
    mCurtainUp = true;
    startMapObjSoundAt(kRiseSound, mPosition);
    if (mAnmModel != nullptr) mAnmModel->setBck("donchou");
    if (TRuvDirector* director = TRuvDirector::current())
      director->requestDemoCamera(kCurtainCamera, &mPosition.x, -1, 0.0f, false, nullptr, nullptr, nullptr, nullptr);
    if (mAnmModel != nullptr) {
      // Half rate makes the animation last twice as long. It comes after setBck() so that it
      // applies to the animation just chosen.
      if (Z3DFramePlayer* frames = mAnmModel->getAnmFrameCtrl(kAnmBck)) frames->mRate *= 0.5f;
    }
    return;
  }
  // Reached only while the wait is still running, so the stick is no longer held from here once
  // the curtain starts to rise.
  if (!japanese && !inTalk()) holdPlayerStick();
}

// ---- Fence --------------------------------------------------------------------------------------

SakuCasino::~SakuCasino() { delete mFenceBody; }

void SakuCasino::initMapObj() {
  mHeightOffset = 0.0f;
  mSinking = 0;
  MapObjBase::initMapObj();
  Mtx at;
  modelMtxAt(*this, mPosition.y, at);
  if (mFenceBody == nullptr) mFenceBody = loadBody(kFenceBodyFile, this, at);
}

void SakuCasino::afterLoad() {
  MapObjBase::afterLoad();
  static bool reported = false;
  mGate = lookUp<CasinoPanelGate>("fence", "pazul", &reported);
}

void SakuCasino::control() {
  MapObjBase::control();
  // The body is entered again on each control pass until mSinking is set; going on after that
  // would undo the leave() in setModelBaseMtx().
  if (mSinking == 0 && mFenceBody != nullptr) mFenceBody->enterWhereItStands();
}

void SakuCasino::setModelBaseMtx() {
  baseMtxAt(*this, mPosition.y + mHeightOffset);
  // mSinking is never cleared here, so the fence goes on sinking even if mOpen changes afterwards.
  if (mGate != nullptr && mGate->mOpen == 1) {
    mSinking = 1;
    if (mFenceBody != nullptr) mFenceBody->leave();
  }
  if (mSinking == 0) return;
  // Takes effect in the matrix on the next call, since the matrix above is already set. After 100
  // calls the fence is 100 lower and its height scale is about 0.37 of the initial one.
  mHeightOffset -= 1.0f;
  mScale.y *= 0.99f;
}

// ---- Warp area ----------------------------------------------------------------------------------

void WarpArea::load(ZSPInputStream& stream) {
  // Must come first: both readers take from the same stream, and the area's own fields are read
  // after the base record.
  HitActor::load(stream);
  WarpAreaFields f;
  const char* why = nullptr;
  if (!readWarpAreaFields(stream, &f, &why)) {
    OSPrintReport("[port] warp area %s: the scene record %s; it switches nothing\n", mName != nullptr ? mName : "(none)",
                  why);
  } else {
    mModelSetUp = f.up;
    mModelSetDown = f.down;
  }
  // Done even when the fields could not be read. The size follows the scale: a scale of 2 gives
  // 200.
  setupHit(kKind, 1, 0x80000000u, 100.0f * mScale.x, 100.0f * mScale.y, 0.0f, 0.0f);
  mHitFlags &= ~0x1u;
  if (gConductor != nullptr) gConductor->registerOtherObj(this);
}

void WarpArea::perform(std::uint32_t passFlags, TGfxContext& context) {
  HitActor::perform(passFlags, context);
  // Any hit counts here, and the direction then comes from the player's vertical speed: rising
  // picks one set, falling the other. A speed of exactly 0 switches nothing, and -1 means no set
  // for that direction.
  if (passFlags != kZSGPassControl || mHitCount == 0) return;
  const TRuvio* player = getPlayerActor();
  TMap* map = TMap::current();
  if (player == nullptr || map == nullptr) return;
  const float vy = player->mVelocity.y;
  if (vy > 0.0f && mModelSetUp != -1) map->changeModelSet(mModelSetUp);
  if (vy < 0.0f && mModelSetDown != -1) map->changeModelSet(mModelSetDown);
}

// ---- Walls and roof -----------------------------------------------------------------------------

ZezozebossWall::~ZezozebossWall() { delete mMatAnm; }

void ZezozebossWall::initMatAnm() {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  mAnmModel->unlockMaterials();
  // Lets the method run again without leaking the previous set. If the new allocation fails,
  // mMatAnm is null and perform() skips the update.
  delete mMatAnm;
  mMatAnm = new (std::nothrow) TMatAnmSet(3, mAnmModel->mModel->mModel);
  if (mMatAnm == nullptr) return;
  const TAnmList* list = mAnmModel->mData != nullptr ? mAnmModel->mData->mBtk : nullptr;
  // At most three animations are taken, and each keeps its list index as its slot; an entry that
  // is no texture animation leaves its slot unset.
  for (std::int32_t n = 0; n < 3 && list != nullptr && n < list->mCount; ++n) {
    if (auto* anim = dynamic_cast<Z3DAnimTexSRT*>(list->animAt(n))) mMatAnm->setAnm(n, anim);
  }
}

void ZezozebossWall::initMapObj() {
  MapObjBase::initMapObj();
  initMatAnm();
}

void ZezozebossWall::perform(std::uint32_t passFlags, TGfxContext& context) {
  // Advanced before the base class runs the same pass, so its calculation already sees the new
  // animation frame.
  if (passFlags == kZSGPassCalc && mMatAnm != nullptr) mMatAnm->update();
  MapObjBase::perform(passFlags, context);
}

void ZezozebossWall::entryModel(TGfxContext&) {
  if (mAnmModel != nullptr) mAnmModel->entry();
}

void ZezozeCasinoRoof::initMapObj() {
  ZezozebossWall::initMapObj();
  if (mAnmModel != nullptr) mAnmModel->setBrk("casino_lighting");
}

// Goes back to the general map object's way of entering the model, bypassing the direct entry() of
// the wall class.
void ZezozeCasinoRoof::entryModel(TGfxContext& context) { MapObjBase::entryModel(context); }

// ---- Revolving shelves --------------------------------------------------------------------------

bool ChestRevolve::hitByWater(HitActor*) {
  // Water during a turn is still accepted but does not restart the animation. Collision 1 is in
  // force while turning, and executeState() returns to 0 at the end.
  if (mState == kStateResting) {
    mState = kStateTurning;
    startAnim(1);
    setCollision(1);
  }
  return true;
}

void ChestRevolve::executeState() {
  MapObjBase::executeState();
  if (mState != kStateTurning || !isAnimEnd()) return;
  mState = kStateResting;
  setCollision(0);
}

// Shared by messages and the player's touch. The resting test keeps a second trigger from
// restarting the turn or its sound.
void PanelRevolve::turn() {
  if (mState != kStateResting) return;
  startMapObjSoundAt(kTurnSound, mPosition);
  mState = kStateTurning;
  startAnim(1);
  removeCollision();
}

// Any message from any sender is reported as taken, even when the panel is already turning.
bool PanelRevolve::receiveMessage(HitActor*, std::uint32_t) {
  turn();
  return true;
}

void PanelRevolve::touchPlayer(HitActor*) {
  if (!isPlayerStatus8008A9()) return;
  const TRuvio* player = getPlayerActor();
  if (player == nullptr || player->mGroundPoly == nullptr || player->mGroundPoly->mOwner != this) return;
  // The next step must carry the player below the ground height. With ground at 100 and the player
  // at 105, a speed of -8 gives 97 and turns the panel, while -3 gives 102 and does not.
  if (!(player->mGroundHeight > player->mPosition.y + player->mVelocity.y)) return;
  turn();
}

void PanelRevolve::executeState() {
  MapObjBase::executeState();
  if (mState != kStateTurning || !isAnimEnd()) return;
  mState = kStateResting;
  updateCollisionMtx();
}

// These makers return null when the allocation fails instead of throwing.
TNameRef* makeCasinoRoulette(const char* name) { return new (std::nothrow) CasinoRoulette(name); }
TNameRef* makeDonchou(const char* name) { return new (std::nothrow) Donchou(name); }
TNameRef* makeSakuCasino(const char* name) { return new (std::nothrow) SakuCasino(name); }
TNameRef* makeWarpArea(const char* name) { return new (std::nothrow) WarpArea(name); }
TNameRef* makeZezozebossWall(const char* name) { return new (std::nothrow) ZezozebossWall(name); }
TNameRef* makeZezozeCasinoRoof(const char* name) { return new (std::nothrow) ZezozeCasinoRoof(name); }
TNameRef* makeChestRevolve(const char* name) { return new (std::nothrow) ChestRevolve(name); }
TNameRef* makePanelRevolve(const char* name) { return new (std::nothrow) PanelRevolve(name); }
