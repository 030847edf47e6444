/*
 * Runs the motion of four map devices and draws the ropes and the cord vertex by vertex with GX.
 * The pans only gather weight; the balance turns the difference between them into beam speed and
 * writes both pans' heights, while stomps and the hero's touch change that same mBeamSpeed from
 * the pan's side. Water hits drive the tree's mFrame up and executeState winds it back, with
 * height, collision and held object following the frame. The bell looks up its wire again at each
 * update. Classes that draw lines or ropes copy the view in perform before calling the base,
 * because drawExtra receives no context.
 */
#include "MapObj/Devices.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Map/objects/MapWire.h"
#include "MapObj/HangingBridge.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjManager.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/gxstate/GXConstants.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "port/region.h"
#include "port/route.h"

namespace {

constexpr char kPlateName[] = "cogwheel_plate";
constexpr char kPotName[] = "cogwheel_pot";
// 天秤上: the upper balance, lighter and slower.
constexpr char kUpperBalanceName[] = "\x93\x56\x94\x89\x8F\xE3";

void ropeVertex(float x, float y, float z, float u, float v) {
  GXVtxPos3f32(x, y, z);
  GXVtxTex2f32(u, v);
}

// The joint animation's frame player of the object's model; null without one.
Z3DFramePlayer* bckFrames(const MapObjBase& object) {
  return object.mAnmModel != nullptr ? object.mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr;
}

// Cogwheel and WireBell each delete the texture they got from here, so every call has to hand out
// one that nobody else owns. Without a manager the image passed on is null.
ZTLTexture* cogwheelRopeTexture() {
  MapObjManager* manager = MapObjManager::current();
  return makeRopeTexture(manager != nullptr ? manager->mCogwheelRope : nullptr);
}

}  // namespace

// ---- The balance ----------------------------------------------------------------------------------

Cogwheel::~Cogwheel() { delete mRope; }

void Cogwheel::initMapObj() {
  MapObjBase::initMapObj();
  const float r = mRotation.y * kParkDeviceDegToRad;
  const float c = std::cos(r), s = std::sin(r);
  const Vec one = {1.0f, 1.0f, 1.0f};
  // The anchors lie on the balance's own x axis turned by its yaw: at 90 degrees the plate hangs
  // at z - 800 and the pot at z + 800. Both keep the balance's y, which drawRope relies on for the
  // upper end.
  mPlateAnchor = {mPosition.x + kPanApart * c, mPosition.y, mPosition.z - kPanApart * s};
  mPotAnchor = {mPosition.x - kPanApart * c, mPosition.y, mPosition.z + kPanApart * s};
  // A balance without a name gets the second set of values. The beam starts at half its travel,
  // 1975 of 3950 or 1900 of 3800, which lies between the low stop at 1000 and the high stop at
  // mTravel - mHighMargin, 2050 or 2000.
  const bool upper = mName != nullptr && std::strcmp(mName, kUpperBalanceName) == 0;
  mWeightGain = upper ? 0.003f : 0.008f;
  mDamping = upper ? 0.99f : 0.98f;
  mTravel = upper ? 3800.0f : 3950.0f;
  mHighMargin = upper ? 1800.0f : 1900.0f;
  mBeamOffset = mTravel * 0.5f;
  struct PanSetup {
    const char* name;
    const Vec& anchor;
    CogwheelPan** slot;
    bool plate;
  } pans[] = {{kPlateName, mPlateAnchor, &mPlate, true}, {kPotName, mPotAnchor, &mPot, false}};
  for (const PanSetup& p : pans) {
    MapObjBase* made = makeMapObjByName(p.name, p.anchor, mRotation, one);
    auto* pan = dynamic_cast<CogwheelPan*>(made);
    // A result of another class is deleted and the slot stays null. The update and the ropes test
    // mPlate and mPot before use, so the balance still runs with one pan or none, a missing pan
    // weighing 0.
    if (pan == nullptr) {
      delete made;
      continue;
    }
    pan->mBalance = this;
    pan->mIsPlate = p.plate;
    pan->mBaseWeight = p.plate ? 10.0f : 0.0f;
    pan->mStandWeight = 0.0f;
    // With capacity 0 the plate takes no water and keeps its base weight of 10, so the pot
    // outweighs an unloaded plate once it holds more than 10 of its 14 units.
    pan->mWaterCapacity = p.plate ? 0.0f : 14.0f;
    pan->appear();
    *p.slot = pan;
  }
}

// With the bounce of 0.8, a speed of -10 comes back as 8, while -3 would give 2.4, under
// kStopFloor, and becomes 0. The beam therefore stops at a hit slower than 3.75 instead of
// trembling against the stop.
bool Cogwheel::reflectBeam() {
  mBeamSpeed = -mBeamSpeed * mBounce;
  if (std::fabs(mBeamSpeed) < kStopFloor) mBeamSpeed = 0.0f;
  return mBeamSpeed != 0.0f;
}

void Cogwheel::executeState() {
  MapObjBase::executeState();
  mBeamOffset += mBeamSpeed;
  const float plate = mPlate != nullptr ? mPlate->weight() : 0.0f;
  const float pot = mPot != nullptr ? mPot->weight() : 0.0f;
  mBeamSpeed = ((plate - pot) * mWeightGain + mBeamSpeed) * mDamping;
  // Only bounces are traced: a beam resting at a stop is reflected to 0 every frame.
  if (mBeamOffset < mLowStop && mBeamSpeed < 0.0f) {
    if (reflectBeam()) traceMapObj(kParkDeviceTrace, "balance-low-bounce", *this);
  } else if (mBeamOffset > mTravel - mHighMargin && mBeamSpeed > 0.0f) {
    if (reflectBeam()) traceMapObj(kParkDeviceTrace, "balance-high-bounce", *this);
  }
  // The two hanging lengths add up to mTravel, so one pan rises as far as the other sinks. Adding
  // mYOffset makes the plate's modelBase() come out at exactly mBeamOffset below the balance.
  if (mPlate != nullptr) mPlate->mPosition.y = mPosition.y - mBeamOffset + mPlate->mYOffset;
  if (mPot != nullptr) mPot->mPosition.y = mPosition.y - (mTravel - mBeamOffset);
  // A negative parameter means that no creak is played this frame.
  const float creak = cogwheelCreakParam(mBeamSpeed, port::game_behaviour());
  if (creak >= 0.0f) startMapObjSoundWithParam(kCreakSound, mPosition, creak);
}

void Cogwheel::calcExtra() {
  // One full turn takes 5024 units of travel and the sign is reversed, so an offset of 1256 tilts
  // the beam by -90 degrees.
  const float tilt = mBeamOffset * 360.0f / -5024.0f;
  Mtx yaw, roll;
  MTXMakeRotationSinCos(yaw, 'y', std::sin(mRotation.y * kParkDeviceDegToRad), std::cos(mRotation.y * kParkDeviceDegToRad));
  MTXMakeRotationSinCos(roll, 'z', std::sin(tilt * kParkDeviceDegToRad), std::cos(tilt * kParkDeviceDegToRad));
  // The roll is applied first and the yaw second, so the beam tilts in its own plane whichever way
  // the balance faces. Both factors are pure rotations, which is why the position can simply be
  // written into the last column afterwards.
  MTXMultiplyMatrix(yaw, roll, mBeamMtx);
  mBeamMtx[0][3] = mPosition.x;
  mBeamMtx[1][3] = mPosition.y;
  mBeamMtx[2][3] = mPosition.z;
}

// The calculation pass builds the model's matrix after calcExtra: the tilt, not the angles.
void Cogwheel::setModelBaseMtx() {
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) MTXCopyMatrix(mBeamMtx, mAnmModel->mModel->mBaseMatrix);
}

void Cogwheel::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassDraw) != 0) MTXCopyMatrix(context.view, mDrawView);
  MapObjBase::perform(passFlags, context);
}

// Draws one strip through four corners, each given a low and a high vertex: two sheets crossing on
// the diagonals, joined by one along the +x side. The texture repeats every 100 units measured
// from the pan's model base, so the pattern moves with the pan and the rope seems to run through
// its upper end. A plate 1975 below its anchor gets v from 6 to 19.75.
void Cogwheel::drawRope(const CogwheelPan& pan, const Vec& anchor, float start, const float (&u)[4]) const {
  const float base = pan.modelBase();
  const float low = base + start, high = mPlateAnchor.y;
  const float corners[4][2] = {{anchor.x - kRopeHalfX, anchor.z - kRopeHalfZ},
                               {anchor.x + kRopeHalfX, anchor.z + kRopeHalfZ},
                               {anchor.x + kRopeHalfX, anchor.z - kRopeHalfZ},
                               {anchor.x - kRopeHalfX, anchor.z + kRopeHalfZ}};
  // The count of 8 must match the four pairs sent below, since GX takes the following data as
  // vertices until it has that many.
  GXBegin(GX_TRIANGLESTRIP, 0, 8);
  for (int i = 0; i < 4; ++i) {
    ropeVertex(corners[i][0], low, corners[i][1], u[i], (low - base) * 0.01f);
    ropeVertex(corners[i][0], high, corners[i][1], u[i], (high - base) * 0.01f);
  }
  GXEnd();
}

void Cogwheel::drawExtra() {
  // Tried again at each draw for as long as no texture could be made.
  if (mRope == nullptr) mRope = cogwheelRopeTexture();
  HangingBridge::setRenderState(mDrawView, mRope, gxc::kCullBack);
  if (mPlate != nullptr) drawRope(*mPlate, mPlateAnchor, kPlateRopeStart, {0.0f, 1.0f, 2.0f, 3.0f});
  if (mPot != nullptr) drawRope(*mPot, mPotAnchor, kPotRopeStart, {0.0f, 1.0f, 0.0f, 1.0f});
}

// ---- The pans -------------------------------------------------------------------------------------

bool CogwheelPan::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message != kMsgStomp) return MapObjBase::receiveMessage(sender, message);
  if (mBalance != nullptr) mBalance->mBeamSpeed += mStompSpeed;
  return true;
}

// The load is cleared at every update, so it counts only while touchPlayer keeps setting it. Water
// drains by 0.01 per update and is held at 0, so 14 units last about 1400 updates; the drain sound
// gets the amount that is left.
void CogwheelPan::executeState() {
  mLoad = 0.0f;
  MapObjBase::executeState();
  if (mWater <= 0.0f) return;
  mWater -= kDrainStep;
  if (mWater < 0.0f) mWater = 0.0f;
  startMapObjSoundWithParam(kDrainSound, mPosition, mWater);
  if (mWater == 0.0f) traceMapObj(kParkDeviceTrace, "pan-drained", *this);
}

void CogwheelPan::touchPlayer(HitActor* actor) {
  if (isPlayerOnObj(*this)) mLoad = mStandWeight;
  const TRuvio* hero = getPlayerActor();
  // The hero must be more than 150 below the pan's model base, and the pan must be coming down:
  // for the plate that is a positive beam speed, for the pot a negative one. A pan moving away
  // from the hero is not reflected.
  if (mBalance != nullptr && hero != nullptr && modelBase() - hero->mPosition.y > kAboveHero) {
    const bool movesDown = mIsPlate ? mBalance->mBeamSpeed > 0.0f : mBalance->mBeamSpeed < 0.0f;
    if (movesDown) {
      mBalance->reflectBeam();
      // Scales the speed just reflected by the hero's own: at the default factor of 0.01, a hero
      // rising at 50 halves it.
      if (isPlayerBelowObjRising(*this)) mBalance->mBeamSpeed *= hero->mVelocity.y * mLiftFactor;
      traceMapObj(kParkDeviceTrace, "pan-stopped-by-hero", *this);
    }
  }
  (void)actor;
  if (mWater > 0.0f) traceMapObj(kParkDeviceTrace, "pan-emptied", *this);
  mWater = 0.0f;
}

// The capacity is tested before the unit is added, so a partly drained pot can end slightly above
// it: 13.99 becomes 14.99. The hit counts as taken even when the pan is full.
bool CogwheelPan::hitByWater(HitActor*) {
  if (mWater < mWaterCapacity) {
    mWater += 1.0f;
    if (mWater >= mWaterCapacity) traceMapObj(kParkDeviceTrace, "pan-full", *this);
  }
  return true;
}

// ---- The rubber cord ------------------------------------------------------------------------------

void MapObjElasticCode::initMapObj() {
  MapObjBase::initMapObj();
  mRiderWeight = 2.0f;
  mStiffness = 0.0005f;
  mDamping = 0.997f;
  mGravity = 0.01f;
}

// A damped spring about the starting height: 1000 units below it the pull is 0.5 per update. A
// held object adds a steady 2 downward, which the spring balances only 4000 units further down.
// The held object is sent to the height the cord's end reaches in this same update, so the two do
// not drift apart.
void MapObjElasticCode::executeState() {
  MapObjBase::executeState();
  float vy = mVelocity.y * mDamping;
  vy = (mInitialPos.y - mPosition.y) * mStiffness - getGravity() + vy;
  if (mHeldObj != nullptr) {
    vy -= mRiderWeight;
    mHeldObj->moveRequest({mPosition.x, mPosition.y + vy, mPosition.z});
  }
  mVelocity.y = vy;
  mPosition.y += vy;
}

void MapObjElasticCode::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassDraw) != 0) MTXCopyMatrix(context.view, mDrawView);
  MapObjBase::perform(passFlags, context);
}

// Sets all the state for one untextured, unlit line in the register colour, which replaces the
// pixels below it. It is tested against depth without writing it.
void MapObjElasticCode::drawExtra() {
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXUploadPosMatrix(mDrawView, 0);
  GXSelectPosMatrix(0);
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(gxc::kChannelColor0Alpha0, false, gxc::kSourceRegister, gxc::kSourceRegister, 0,
                          gxc::kDiffuseNone, gxc::kAttenuationNone);
  GXSetChannelMaterial(gxc::kChannelColor0Alpha0, GXColor{0, 0, 100, 255});
  GXSetTexGenCount(0);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, gxc::kNone, gxc::kNone, gxc::kChannelColor0Alpha0);
  GXSetTevStagePreset(0, gxc::kTevPresetPassColor);
  GXSetBlendState(gxc::kBlendBlend, gxc::kBlendOne, gxc::kBlendZero, gxc::kLogicCopy);
  GXSetAlphaTest(gxc::kCompareAlways, 0, gxc::kAlphaOpAnd, gxc::kCompareAlways, 0);
  GXSetDepthTest(true, gxc::kCompareLessEqual, false);
  GXSetFaceCulling(gxc::kCullNone);
  GXSetLineThickness(static_cast<std::uint8_t>(kLineWidth), 0);
  GXBegin(GX_LINES, 0, 2);
  GXVtxPos3f32(mInitialPos.x, mInitialPos.y + kTopAbove, mInitialPos.z);
  GXVtxPos3f32(mPosition.x, mPosition.y, mPosition.z);
  GXEnd();
}

// ---- The sprout tree ------------------------------------------------------------------------------

void MapObjGrowTree::placeAfterLoad() {
  MapObjBase::placeAfterLoad();
  // The sprout starts without collision; hitByWater puts it in place once the tree is full.
  removeCollision();
}

void MapObjGrowTree::initMapObj() {
  MapObjBase::initMapObj();
  mFullHeight = 1000.0f;
  mGrowStep = 0.5f;
  mShrinkStep = 0.1f;
  mHoldFrames = 360;
  // Has to be read here, before applyHeight starts to overwrite mDamageHeight with the grown
  // height.
  mRestHeight = mDamageHeight;
  if (mAnmModel != nullptr) mAnmModel->setBtp("moyasi_wink");
}

float MapObjGrowTree::endFrame() const {
  const Z3DFramePlayer* frames = bckFrames(*this);
  return frames != nullptr && frames->mEnd > 0 ? static_cast<float>(frames->mEnd) : kDefaultEndFrame;
}

// Flat up to frame 90, then linear up to frame 175, and flat again. With a rest height of 100,
// frame 132.5 gives 42.5 * 900 / 85 + 100 = 550.
float MapObjGrowTree::heightAt(float f) const {
  if (f <= kRestEndFrame) return mRestHeight;
  if (f > kFullFrame) return mFullHeight;
  return (f - kRestEndFrame) * (mFullHeight - mRestHeight) / kGrowFrames + mRestHeight;
}

// mFrame and the model's frame player must change together, or the drawn tree and its hit height
// would part.
void MapObjGrowTree::setFrame(float f) {
  mFrame = f;
  if (Z3DFramePlayer* frames = bckFrames(*this)) frames->mFrame = f;
}

void MapObjGrowTree::applyHeight() {
  mDamageHeight = heightAt(mFrame);
  calcBoundRadius();
}

void MapObjGrowTree::moveHeld(float dy) {
  if (mHeldObj == nullptr) return;
  const Vec& at = mHeldObj->mPosition;
  mHeldObj->moveRequest({at.x, at.y + dy, at.z});
}

// Each accepted hit advances the tree by half a frame, so it takes 351 hits from frame 0 to pass
// frame 175. The height limit uses the rest height even when the tree is tall, so only water near
// the foot counts. A sender without a drop position is accepted.
bool MapObjGrowTree::hitByWater(HitActor* sender) {
  const Vec* drop = getDropPosition(sender);
  if (drop != nullptr && drop->y > mPosition.y + mRestHeight) return false;
  if (mState == kStateSmall) {
    startAnimHeld(1);
    setFrame(0.0f);
    mState = kStateGrown;
    traceMapObj(kParkDeviceTrace, "tree-grows", *this);
  }
  // A sound belongs to the step whose start has reached its frame and whose end lies beyond it, so
  // each plays once on the way up: frame 3 sounds on the step from 3 to 3.5. Between frames 90 and
  // 175 a held object is lifted by 0.5 * 1000 / 85, about 5.9, per hit.
  if (mFrame < endFrame()) {
    for (int i = 0; i < 4; ++i)
      if (mFrame <= kGrowSoundFrames[i] && kGrowSoundFrames[i] < mFrame + mGrowStep)
        startMapObjSoundAt(kGrowSounds[i], mPosition);
    setFrame(mFrame + mGrowStep);
    applyHeight();
    if (mFrame > kRestEndFrame && mFrame < kFullFrame) moveHeld(mGrowStep * mFullHeight / kGrowFrames);
  }
  // Every further hit on a full tree sets the hold back to 360; the trace is written only if the
  // hold had run out.
  if (mFrame > kFullFrame) {
    if (mTimer <= 0) traceMapObj(kParkDeviceTrace, "tree-full", *this);
    setCollision(0);
    mTimer = mHoldFrames;
  }
  return true;
}

// Shrinking waits until mTimer is below 1 and mHitCount is 0. At 0.1 frame per update it is five
// times slower than one hit's growth. Collision stays while the frame is 175 or more, where the
// height is still full, and goes before the tree starts to sink.
void MapObjGrowTree::executeState() {
  MapObjBase::executeState();
  if (mState != kStateGrown || mHitCount != 0 || mTimer >= 1 || mFrame <= 0.0f) return;
  if (mFrame < kFullFrame) removeCollision();
  setFrame(mFrame - mShrinkStep);
  if (mFrame < 0.0f) {
    setFrame(0.0f);
    startAnim(0);
    mState = kStateSmall;
    traceMapObj(kParkDeviceTrace, "tree-small", *this);
  }
  if (mFrame >= 67.0f && mFrame <= 240.0f) startMapObjSoundAt(kShrinkSound, mPosition);
  applyHeight();
  if (mFrame > kRestEndFrame && mFrame < kFullFrame) moveHeld(-mShrinkStep * mFullHeight / kGrowFrames);
}

// ---- The wire bell --------------------------------------------------------------------------------

WireBell::~WireBell() { delete mRope; }

void WireBell::placeAfterLoad() {
  MapObjBase::placeAfterLoad();
  // The wire is chosen once, from the placed position, and the index is kept; later updates follow
  // that wire only.
  mWireIndex = findWireCube(mPosition);
  if (mWireIndex < 0) traceMapObj(kParkDeviceTrace, "bell-without-wire", *this);
}

// Finds the point on the wire for the bell's present position and hangs the bell mHangLength below
// it. If there is no manager or no point, position, wire point and matrix stay as they were. The
// matrix is built again here because the base update ran before the bell moved.
void WireBell::executeState() {
  MapObjBase::executeState();
  const MapWireManager* wires = MapWireManager::instance();
  if (wires == nullptr || !wires->getPointOnWire(mWireIndex, mPosition, &mWirePoint)) return;
  mPosition = {mWirePoint.x, mWirePoint.y - mHangLength, mWirePoint.z};
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr)
    makeSRTMtx(mAnmModel->mModel->mBaseMatrix, mPosition.x, mPosition.y, mPosition.z, mRotation.x, mRotation.y,
               mRotation.z, mScale.x, mScale.y, mScale.z);
}

void WireBell::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassDraw) != 0) MTXCopyMatrix(context.view, mDrawView);
  MapObjBase::perform(passFlags, context);
}

void WireBell::drawExtra() {
  if (mRope == nullptr) mRope = cogwheelRopeTexture();
  HangingBridge::setRenderState(mDrawView, mRope, gxc::kCullNone);
  const float wx = mWirePoint.x, wz = mWirePoint.z;
  const float corners[4][2] = {{wx - mRopeHalfX, wz - mRopeHalfZ},
                               {wx + mRopeHalfX, wz + mRopeHalfZ},
                               {wx + mRopeHalfX, wz - mRopeHalfZ},
                               {wx - mRopeHalfX, wz + mRopeHalfZ}};
  const float u[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  GXBegin(GX_TRIANGLESTRIP, 0, 8);
  for (int i = 0; i < 4; ++i) {
    // v is 0 at the bell and grows towards the wire, reaching 2 for the default length of 200, so
    // the pattern stays fixed to the bell.
    ropeVertex(corners[i][0], mWirePoint.y, corners[i][1], u[i], (mWirePoint.y - mPosition.y) * mRopeTexScale);
    ropeVertex(corners[i][0], mPosition.y, corners[i][1], u[i], 0.0f);
  }
  GXEnd();
}

// These factories return null when memory runs out, so the caller has to check the result.
TNameRef* makeCogwheel(const char* defaultName) { return new (std::nothrow) Cogwheel(defaultName); }
TNameRef* makeCogwheelPan(const char* defaultName) { return new (std::nothrow) CogwheelPan(defaultName); }
TNameRef* makeMapObjElasticCode(const char* defaultName) { return new (std::nothrow) MapObjElasticCode(defaultName); }
TNameRef* makeMapObjGrowTree(const char* defaultName) { return new (std::nothrow) MapObjGrowTree(defaultName); }
TNameRef* makeWireBell(const char* defaultName) { return new (std::nothrow) WireBell(defaultName); }
