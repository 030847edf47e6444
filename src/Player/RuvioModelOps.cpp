// The player's operations on its body and head gear: it hands the model what the player knows
// (its place, status, spray state, pad and whether it rides) and starts the sounds the model asks for.
#include "Player/Ruvio.h"

#include <new>

#include "Player/RuvioEffect.h"
#include "Player/RuvioHeadGear.h"
#include "Player/RuvioModel.h"
#include "Player/Tarbo.h"
#include "Strategic/ActorAnmSound.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DTransform.h"
#include "Zsound/ZSIAudioManager.h"
#include "port/console/os/os.h"

namespace {

// Row 90 is the one row that setAnimation still acts on while the player rides: it sends the
// creature into kAnmSlideEnd. With any other number the riding branch ignores the row.
constexpr std::int32_t kRideWaitRow = 90;
constexpr std::uint16_t kRideTalkAnm = 184;
constexpr std::uint32_t kHelmetSound = 6504;

// The body's place: the position turned by (angle x, model yaw, angle z), unit scale.
void baseMatrix(const TRuvio& p, Mtx out) {
  Z3DMakeRotTransMatrix(static_cast<std::uint16_t>(p.mAngleX), static_cast<std::uint16_t>(p.mModelYaw),
                        static_cast<std::uint16_t>(p.mAngleZ), p.mPosition.x, p.mPosition.y, p.mPosition.z, out);
}

}  // namespace

using ruvio::TRuvioModelSet;

// Deleting needs the full type so that the destructor runs, and RuvioModel.h supplies it here.
void ruvio::TRuvioModelSetDeleter::operator()(TRuvioModelSet* set) const { delete set; }

void TRuvio::initModel() {
  // A second call changes nothing, even when the first one got a set but no body.
  if (mModelSet != nullptr) return;
  // A failed allocation leaves the pointer null instead of throwing, so the methods that use the
  // set test for null before they touch it.
  mModelSet.reset(new (std::nothrow) TRuvioModelSet());
  if (mModelSet == nullptr) return;
  mModelSet->mSound.reset(new (std::nothrow) TActorAnmSoundPlayer(ZSIAudioManager::instance()));
  mModelSet->build();
  if (mModelSet->mBody == nullptr) return;
  Mtx base;
  baseMatrix(*this, base);
  mModelSet->pose(base);
  initPoseEffects();
}

// Returns the frame of controller 0 whether or not the animation is new, so a caller can ask for
// the same row again and read its progress. The sounds change only when the set answers kStarted.
float TRuvio::setAnimation(std::int32_t row, float speed) {
  if (mModelSet == nullptr) return 0.0f;
  TRuvioModelSet& set = *mModelSet;
  if (isRidingTarbo()) {
    // This comes before currentAnimation is read below, so the rider's pose is looked up after the
    // creature has been told to change.
    if (row == kRideWaitRow && mTarbo != nullptr) mTarbo->setAnimation(TTarbo::kAnmSlideEnd);
    // Spraying or talking wins and gives animation 184. Otherwise the rider follows the creature's
    // current animation, and tarboRemap gets -1 when there is no creature.
    const std::uint16_t anm =
        mWaterGun.isEmitting() || mStatus == kStatusTalk ? kRideTalkAnm : ruvio::tarboRemap(mTarbo != nullptr ? mTarbo->currentAnimation() : -1);
    if (set.playRiding(anm, speed) == TRuvioModelSet::RowResult::kStarted && set.mSound != nullptr) set.mSound->stopAll();
  } else if (set.playRow(row, speed) == TRuvioModelSet::RowResult::kStarted) {
    // The result of animRow is used without a null test, so this relies on kStarted coming back
    // only for a row that exists.
    const std::uint16_t anm = ruvio::animRow(row)->mJointAnm;
    // A speed of exactly 0 counts as forward.
    const std::int32_t direction = speed >= 0.0f ? 1 : -1;
    if (set.mSound != nullptr) set.mSound->setAnimation(set.mSoundAnms[anm], set.mSoundAnmSizes[anm], direction, 0.0f);
    set.mSoundAnm = anm;
    set.mSoundDirection = direction;
  }
  return set.mFrameCtrls[0].mFrame;
}

float TRuvio::setAnimationReversed(std::int32_t row, float speed) {
  if (mModelSet == nullptr || mModelSet->mBody == nullptr) return 0.0f;
  Z3DFramePlayer* ctrls = mModelSet->mFrameCtrls;
  // Only a change of row jumps to the end. Repeating the call with the same row lets the backward
  // play run on.
  if (row != mModelSet->mCurrentRow) {
    setAnimation(row, speed);
    // Controllers 0 and 2 are turned round, while 1 keeps what setAnimation gave it. With speed 1
    // and end 30 the rate becomes -0.5 and the frame 29.9, just inside the end.
    for (const int c : {0, 2}) {
      ctrls[c].mRate = speed * -0.5f;
      ctrls[c].mFrame = static_cast<float>(ctrls[c].mEnd) - 0.1f;
    }
  }
  return ctrls[0].mFrame;
}

void TRuvio::setHandModels(std::int32_t handSet) {
  if (mModelSet != nullptr) mModelSet->setHandSet(handSet);
}

void TRuvio::updateUpperBody() {
  if (mModelSet == nullptr) return;
  // The pad's right level scales the pump animation: level 0.5 with the default 0.01 gives a rate
  // of 0.005.
  const float pumpRate = mInput.mRightLevel * mParams.mUpperBody.mPumpAnmSpeed.get();
  // A sound number of 0 means there is nothing to start.
  if (const std::uint32_t sound = mModelSet->updateUpperBody(mSprayState, isRidingTarbo(), pumpRate, mWaterGun.hasWater())) {
    startSound(sound);
  }
}

void TRuvio::playUpperBodyDgrun() {
  if (mModelSet == nullptr || mModelSet->mBody == nullptr) return;
  mModelSet->playUpperDgrun();
  // The state changes only when a body was there to play the animation; updateUpperBody hands this
  // value to the set.
  mSprayState = 4;
}

// The pointer leads into the model set, which stays the owner, so it must not be kept longer than
// the set.
Z3DFramePlayer* TRuvio::getAnimFrameCtrl() { return mModelSet != nullptr ? &mModelSet->mFrameCtrls[0] : nullptr; }

float TRuvio::getAnimFrame(std::int32_t i) const {
  return mModelSet != nullptr && i >= 0 && i < 3 ? mModelSet->mFrameCtrls[i].mFrame : 0.0f;
}

// With end 30 this is true from frame 29.0 on. It also holds right after setAnimationReversed,
// which starts at 29.9.
bool TRuvio::isAnimationAtEnd() const {
  if (mModelSet == nullptr) return false;
  const Z3DFramePlayer& ctrl = mModelSet->mFrameCtrls[0];
  return ctrl.mFrame >= static_cast<float>(ctrl.mEnd) - 1.0f;
}

bool TRuvio::isAnimationStopped() const { return mModelSet != nullptr && (mModelSet->mFrameCtrls[0].mState & 3) != 0; }

std::int32_t TRuvio::getStepNumber() const {
  const std::uint16_t row = currentAnimRow();
  // Rows 209, 210 and 211 give steps 1, 2 and 3; other rows give 0.
  return row >= 209 && row <= 211 ? row - 208 : 0;
}

bool TRuvio::rowHasUpperBody(const ruvio::TRuvioAnimRow& row) { return row.mUpperAnm != ruvio::kNoJointAnm; }

std::uint16_t TRuvio::currentAnimRow() const { return mModelSet != nullptr ? mModelSet->mCurrentRow : ruvio::kWaitRow; }

void TRuvio::performModel(std::uint32_t passFlags, TGfxContext& context) {
  if (mModelSet == nullptr || mModelSet->mBody == nullptr) {
    // A player without a body still has its creature drawn where it waits.
    if ((passFlags & 0x4) != 0 && mTarbo != nullptr) mTarbo->viewCalc();
    if ((passFlags & 0x200) != 0 && mTarbo != nullptr && !isRidingTarbo()) mTarbo->draw();
    return;
  }
  TRuvioModelSet& set = *mModelSet;
  // A running freeze timer stops only the animation; the view calculation and the drawing below go
  // on.
  if ((passFlags & 0x2) != 0 && mFreezeTimer <= 0) calcAnim(0x2, context);
  if ((passFlags & 0x4) != 0) {
    viewCalcModels(context);
    mWaterGun.perform(0x4, context);
    if (mTarbo != nullptr) mTarbo->viewCalc();
  }
  if ((passFlags & 0x10000000) != 0) {
    set.beginEntry();
    if (mHeadGear != nullptr) mHeadGear->perform(0x10000000);
  }
  // Dirt and fog are applied before entryModels. When the body is hidden by either flag, the
  // branch below still draws a creature that is not being ridden.
  if ((passFlags & 0x200) != 0 && (mFlags & 0x4) == 0 && (mDisplayFlags & 0x2) != 0) {
    applyDirtiness();
    applyFog(context);
    if ((mFlags & kFlagBackpack) != 0) mWaterGun.perform(0x200, context);
    entryModels(context);
    if (mTarbo != nullptr) mTarbo->draw();
  } else if ((passFlags & 0x200) != 0 && mTarbo != nullptr && !isRidingTarbo()) {
    mTarbo->draw();
  }
  if ((passFlags & 0x08000000) != 0) set.endEntry();
  if ((mDisplayFlags & 0x10) != 0) {
    if ((passFlags & 0x40000000) != 0) set.drawBuffer(true);
    if ((passFlags & 0x20000000) != 0) set.drawBuffer(false);
  }
  if ((passFlags & 0x01000000) != 0) checkSpecialState(context);
  // The head marker: alpha 16 left where the head point is seen (read back by the screen
  // visibility test), then 0 in the later pass.
  if ((mDisplayFlags & 0x400) != 0) {
    if ((passFlags & 0x02000000) != 0) drawHeadMarker(context, 16);
    if ((passFlags & 0x800000) != 0) drawHeadMarker(context, 0);
  }
  if ((passFlags & 0x80000000) != 0 && (mDisplayFlags & 0x2) != 0) drawSilhouette(context);
}

// Calling this again with the helmet already on repeats the effect and the sound.
void TRuvio::putOnDiverHelmet() {
  if (mHeadGear == nullptr) return;
  emitHitEffect();
  startSound(kHelmetSound);
  mHeadGear->mFlags |= TRuvioHeadGear::kHelmetShown;
}

void TRuvio::putOnSunglasses() {
  if (mHeadGear == nullptr) return;
  emitHitEffect();
  mHeadGear->mFlags |= TRuvioHeadGear::kSunglassesShown;
}

void TRuvio::takeOffSunglasses() {
  if (mHeadGear == nullptr) return;
  emitHitEffect();
  mHeadGear->mFlags &= static_cast<std::uint16_t>(~TRuvioHeadGear::kSunglassesShown);
}

// Without head gear the cap counts as on, whereas the helmet query below answers false.
bool TRuvio::hasCapOn() const { return mHeadGear == nullptr || (mHeadGear->mFlags & TRuvioHeadGear::kCapWorn) != 0; }

bool TRuvio::isDiverHelmetShown() const {
  return mHeadGear != nullptr && (mHeadGear->mFlags & TRuvioHeadGear::kHelmetShown) != 0;
}

// The mirror models are made before the materials are locked, so the trace in lockBodyMaterials
// can report whether the body has one.
void TRuvio::afterLoad() {
  HitActor::afterLoad();
  if (mTarbo != nullptr) mTarbo->initAfter();
  createMirrorModels();
  lockBodyMaterials();
}

void TRuvio::createMirrorModels() {
  if (mMirrorSuppress != 0 || mModelSet == nullptr || mModelSet->mBody == nullptr) return;
  if (mHeadGear != nullptr) mHeadGear->createMirrorModels();
  mModelSet->createMirrors();
}

void TRuvio::lockBodyMaterials() {
  if (mModelSet == nullptr || mModelSet->mBody == nullptr) return;
  const std::uint32_t locked = mModelSet->lockBody();
  if (playerTraceHas("look")) {
    OSPrintReport("[trace] body look: goop texture %u, %u materials locked, mirror %u\n",
                  mModelSet->mGraffiti != nullptr ? 1u : 0u, locked, mModelSet->mBodyMirror != nullptr ? 1u : 0u);
  }
}
