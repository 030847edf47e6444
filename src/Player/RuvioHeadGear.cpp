// The player's head gear: caps, diver helmet and sunglasses.
#include "Player/RuvioHeadGear.h"

#include <cmath>
#include <new>

#include "Player/Ruvio.h"
#include "Player/RuvioModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "Z3D/Z3DModelInstance.h"

namespace {

// Loads the two caps, the helmet and the sunglasses, ties them to the body's head joints and draws
// those in use. The caps and sunglasses follow one joint, the helmet another. On the update pass,
// perform picks the current cap, and the later view and draw passes work on that choice, so the
// update has to come first. Each model may be missing. mCurrentCap only points at one of the two
// owned caps, and the mirrors are separate objects that the destructor drops.
constexpr const char* kCap1Path = "/ruvio/bmd/ruv_cap1.bmd";
constexpr const char* kCap3Path = "/ruvio/bmd/ruv_cap3.bmd";
constexpr const char* kHelmetPath = "/ruvio/watergun2/body/diver_helm.bmd";
constexpr const char* kSunglassesPath = "/ruvio/bmd/ruv_glass1.bmd";
// Moving farther than this in a frame counts as flying fast.
constexpr float kFastMove = 20.0f;

// A missing model is reported and returned as null, so the rest of the head gear must test each
// part before using it. The caller takes ownership.
Z3DModelInstance* loadPart(ruvio::TRuvioModelSet& body, const char* path) {
  Z3DModelInstance* model = ruvio::loadPart(path);
  if (model == nullptr) body.reportGap(path, "no head-gear model");
  return model;
}

void place(Z3DModelInstance* model, const Mtx* joint) {
  if (model == nullptr) return;
  // Without a joint the model keeps its own base matrix, but its joints are still calculated.
  if (joint != nullptr) MTXCopyMatrix(*joint, model->mBaseMatrix);
  model->calcJointsAlt();
}

void show(Z3DModelInstance* model, bool shown) { ruvio::TRuvioModelSet::showModel(model, shown); }

// Each cap swings its brim, joint 1.
constexpr std::uint8_t kCapEffectTypes[1] = {0};
// Both caps' tables keep pointers to these arrays, so they must outlive the tables and must not be
// written through the casts below.
constexpr std::uint16_t kCapEffectJoints[1] = {1};

void initCapEffects(TMtxEffectTable& table, Z3DModelInstance* cap) {
  if (cap == nullptr) return;
  table.mCount = 1;
  table.mTypes = const_cast<std::uint8_t*>(kCapEffectTypes);
  table.mJoints = const_cast<std::uint16_t*>(kCapEffectJoints);
  table.init(cap, "Ruvio/RuvioCap");
}

// "ルヴィオ帽子in鏡"
constexpr char kCapMirrorName[] = "\x83\x8B\x83\x94\x83\x42\x83\x49\x96\x58\x8E\x71" "in\x8B\xBE";

// With the stage's goop texture the cap takes it and its lists are recorded once and locked.
void takeGoop(ruvio::TRuvioModelSet& body, Z3DModelInstance* cap, const char* file) {
  if (cap == nullptr || body.mGraffiti == nullptr) return;
  body.takeGraffiti(cap->mModel, file);
  lockModelMaterials(cap);
}

}  // namespace

TRuvioHeadGear::TRuvioHeadGear(TRuvio* player, ruvio::TRuvioModelSet& body) : mPlayer(player), mBody(&body) {
  mCap1.reset(loadPart(body, kCap1Path));
  mCap3.reset(loadPart(body, kCap3Path));
  // The shared body texture goes in before takeGoop, which records and locks the cap's lists; a
  // later material change would not reach them.
  if (mCap1 != nullptr) ruvio::shareBodyTexture(body, mCap1.get(), kCap1Path);
  if (mCap3 != nullptr) ruvio::shareBodyTexture(body, mCap3.get(), kCap3Path);
  takeGoop(body, mCap1.get(), kCap1Path);
  takeGoop(body, mCap3.get(), kCap3Path);
  mHelmet.reset(loadPart(body, kHelmetPath));
  mSunglasses.reset(loadPart(body, kSunglassesPath));
  const Mtx* head = body.jointMatrix(ruvio::kJointMHead);
  const Mtx* helmet = body.jointMatrix(ruvio::kJointHead);
  place(mCap1.get(), head);
  place(mCap3.get(), head);
  place(mHelmet.get(), helmet);
  initCapEffects(mCap1Effects, mCap1.get());
  initCapEffects(mCap3Effects, mCap3.get());
  mFlags = kCapWorn;
  mCurrentCap = mCap1.get();
  // Only the first cap jiggles, which is why perform scatters and updates it only while that cap
  // is worn.
  if (mCap1 != nullptr) mCapJiggle.init(mCap1.get());
  mJiggleAmplitude = 4.0f;
  ruvio::refreshMaterialCallbacks(mCap1.get());
  ruvio::refreshMaterialCallbacks(mCap3.get());
}

void TRuvioHeadGear::createMirrorModels() {
  // One existing mirror is enough to stop here, so a second call does not overwrite pointers that
  // are still owned.
  if (mCapMirrors[0] != nullptr || mCapMirrors[1] != nullptr) return;
  mCapMirrors[0] = ruvio::makeMirror(mCap1.get(), kCapMirrorName, ruvio::kMirrorByPlayer);
  mCapMirrors[1] = ruvio::makeMirror(mCap3.get(), kCapMirrorName, ruvio::kMirrorByPlayer);
}

void TRuvioHeadGear::applyDirtiness() {
  if (mPlayer == nullptr || mCurrentCap == nullptr) return;
  // Only the current cap receives the dirt, so perform must choose the cap before calling this.
  ruvio::setDirtAlpha(mCurrentCap->mModel, ruvio::dirtAlpha(mPlayer->mDirtiness));
}

// Copies matrices only. The joints are recalculated in the update pass of perform, so a new head
// pose shows on the models after that pass.
void TRuvioHeadGear::placeOnHead() {
  const Mtx* head = mBody->jointMatrix(ruvio::kJointMHead);
  const Mtx* helmet = mBody->jointMatrix(ruvio::kJointHead);
  if (head != nullptr && mCurrentCap != nullptr) MTXCopyMatrix(*head, mCurrentCap->mBaseMatrix);
  if (head != nullptr && mSunglasses != nullptr) MTXCopyMatrix(*head, mSunglasses->mBaseMatrix);
  if (helmet != nullptr && mHelmet != nullptr) MTXCopyMatrix(*helmet, mHelmet->mBaseMatrix);
}

TRuvioHeadGear::~TRuvioHeadGear() {
  // The mirrors are raw pointers and have to be dropped by hand. This body runs before the members
  // are destroyed, so the caps they were made from still exist.
  for (TMirrorModel* mirror : mCapMirrors) ruvio::dropMirror(mirror);
}

void TRuvioHeadGear::enableEffects() {
  mCap1Effects.setActive(true);
  mCap3Effects.setActive(true);
}

void TRuvioHeadGear::disableEffects() {
  mCap1Effects.setActive(false);
  mCap3Effects.setActive(false);
}

float TRuvioHeadGear::capJiggleAmplitude(std::uint32_t status, float moved, float amplitude) {
  // Tested first, so a dive keeps the cap still even when it would meet one of the conditions
  // below.
  if (status == TRuvio::kStatusDive) return 0.0f;
  // The first two statuses jiggle at any speed, the others only when moving more than 20 units a
  // frame. Airborne with an amplitude of 4, a move of 25 gives 4 and a move of exactly 20 gives 0.
  const bool fast = status == 0x81089B || status == 0x281089A ||
                    ((status & TRuvio::kStatusAirborne) != 0 && moved > kFastMove) ||
                    (status == 0x810446 && moved > kFastMove);
  return fast ? amplitude : 0.0f;
}

void TRuvioHeadGear::perform(std::uint32_t passFlags) {
  if ((passFlags & 0x2) != 0 && mPlayer != nullptr) {
    const TRuvio& player = *mPlayer;
    // The demo animation overrides the worn flag: the second cap shows until the frame reaches
    // kCapDemoFrame, then the first takes over.
    if (mBody->mCurrentRow == kCapDemoRow) {
      const bool onHead = mBody->mFrameCtrls[0].mFrame >= kCapDemoFrame;
      mCurrentCap = onHead ? mCap1.get() : mCap3.get();
      show(mCap1.get(), onHead);
      show(mCap3.get(), !onHead);
    } else if ((mFlags & kCapWorn) != 0) {
      mCurrentCap = mCap1.get();
      show(mCap1.get(), true);
      show(mCap3.get(), false);
      const Vec& p = player.mPosition;
      const Vec& q = player.mPrevPosition;
      const float moved = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
      mLastScatter = capJiggleAmplitude(player.mStatus, moved, mJiggleAmplitude);
      // Called with 0 as well, so the jiggle is told when the fast movement has ended.
      mCapJiggle.scatter(mLastScatter);
    } else {
      mCurrentCap = mCap3.get();
      show(mCap1.get(), false);
      show(mCap3.get(), true);
    }
    // The player's flag only switches the helmet on here; clearing it does not hide the helmet
    // again.
    if ((player.mFlags & TRuvio::kFlagHelmet) != 0) mFlags |= kHelmetShown;
    show(mHelmet.get(), (mFlags & kHelmetShown) != 0);
    if ((mFlags & kSunglassesShown) != 0 && mSunglasses != nullptr) mSunglasses->calcJointsAlt();
    // The joints are calculated after the cap has been chosen, so only the visible cap is worked
    // on.
    if (mCurrentCap != nullptr) mCurrentCap->calcJointsAlt();
    if (mHelmet != nullptr) mHelmet->calcJointsAlt();
    applyDirtiness();
  }
  // Gathers the parts in use, so the view and draw passes handle the same set and skip missing
  // models.
  auto each = [this](auto&& op) {
    if (mCurrentCap != nullptr) op(*mCurrentCap);
    if ((mFlags & kHelmetShown) != 0 && mHelmet != nullptr) op(*mHelmet);
    if ((mFlags & kSunglassesShown) != 0 && mSunglasses != nullptr) op(*mSunglasses);
  };
  // The pass bits are tested separately, so one call may carry several; they then run in the order
  // update, view, draw, jiggle.
  if ((passFlags & 0x4) != 0) each([](Z3DModelInstance& m) { m.calcView(); });
  if ((passFlags & 0x200) != 0) each([](Z3DModelInstance& m) { m.submit(); });
  if ((passFlags & 0x10000000) != 0 && (mFlags & kCapWorn) != 0) mCapJiggle.update();
}
