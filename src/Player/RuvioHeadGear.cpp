// The player's head gear: caps, diver helmet and sunglasses, and the player operations that
// switch them.
#include "Player/RuvioHeadGear.h"

#include <cmath>
#include <new>

#include "Player/Ruvio.h"
#include "Player/RuvioModel.h"
#include "StandIn/RuvioPartsStandIn.h"
#include "Strategic/AnmModelData.h"
#include "Z3D/Z3DModelInstance.h"

namespace {

constexpr const char* kCap1Path = "/ruvio/bmd/ruv_cap1.bmd";
constexpr const char* kCap3Path = "/ruvio/bmd/ruv_cap3.bmd";
constexpr const char* kHelmetPath = "/ruvio/watergun2/body/diver_helm.bmd";
constexpr const char* kSunglassesPath = "/ruvio/bmd/ruv_glass1.bmd";
constexpr std::int32_t kHitParticle = 14;
constexpr std::uint32_t kHitSound = 6537;
constexpr std::uint32_t kHelmetSound = 6504;
// Moving farther than this in a frame counts as flying fast.
constexpr float kFastMove = 20.0f;

ruvio::TRuvioModelSet* modelSet(TRuvio& player) { return player.mModelSet.get(); }

Z3DModelInstance* loadPart(TRuvio& player, const char* path) {
  Z3DModelInstance* model = createModel(path, ruvio::kModelLoaderFlags);
  if (model == nullptr && modelSet(player) != nullptr) modelSet(player)->reportGap(path, "no head-gear model");
  return model;
}

void place(Z3DModelInstance* model, const Mtx* joint) {
  if (model == nullptr) return;
  if (joint != nullptr) MTXCopyMatrix(*joint, model->mBaseMatrix);
  model->calcJointsAlt();
}

void show(Z3DModelInstance* model, bool shown) { ruvio::TRuvioModelSet::showModel(model, shown); }

}  // namespace

TRuvioHeadGear::TRuvioHeadGear(TRuvio& player) : mPlayer(&player) {
  ruvio::TRuvioModelSet* set = modelSet(player);
  mCap1.reset(loadPart(player, kCap1Path));
  mCap3.reset(loadPart(player, kCap3Path));
  if (set != nullptr) {
    if (mCap1 != nullptr) ruvio::shareBodyTexture(*set, mCap1.get(), kCap1Path);
    if (mCap3 != nullptr) ruvio::shareBodyTexture(*set, mCap3.get(), kCap3Path);
  }
  mHelmet.reset(loadPart(player, kHelmetPath));
  mSunglasses.reset(loadPart(player, kSunglassesPath));
  const Mtx* head = set != nullptr ? set->jointMatrix(ruvio::kJointMHead) : nullptr;
  const Mtx* helmet = set != nullptr ? set->jointMatrix(ruvio::kJointHead) : nullptr;
  place(mCap1.get(), head);
  place(mCap3.get(), head);
  place(mHelmet.get(), helmet);
  mFlags = kCapWorn;
  mCurrentCap = mCap1.get();
  if (mCap1 != nullptr) mCapJiggle.init(mCap1.get());
  mJiggleAmplitude = 4.0f;
}

TRuvioHeadGear::~TRuvioHeadGear() = default;

float TRuvioHeadGear::capJiggleAmplitude(std::uint32_t status, float moved, float amplitude) {
  if (status == TRuvio::kStatusDive) return 0.0f;
  const bool fast = status == 0x81089B || status == 0x281089A ||
                    ((status & TRuvio::kStatusAirborne) != 0 && moved > kFastMove) ||
                    (status == 0x810446 && moved > kFastMove);
  return fast ? amplitude : 0.0f;
}

void TRuvioHeadGear::perform(std::uint32_t passFlags) {
  TRuvio& player = *mPlayer;
  if ((passFlags & 0x2) != 0) {
    if (player.currentAnimRow() == kCapDemoRow) {
      const bool onHead = player.getAnimFrame(0) >= kCapDemoFrame;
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
      mCapJiggle.scatter(mLastScatter);
    } else {
      mCurrentCap = mCap3.get();
      show(mCap1.get(), false);
      show(mCap3.get(), true);
    }
    if ((player.mFlags & TRuvio::kFlagHelmet) != 0) mFlags |= kHelmetShown;
    show(mHelmet.get(), (mFlags & kHelmetShown) != 0);
    if ((mFlags & kSunglassesShown) != 0 && mSunglasses != nullptr) mSunglasses->calcJointsAlt();
    if (mCurrentCap != nullptr) mCurrentCap->calcJointsAlt();
    if (mHelmet != nullptr) mHelmet->calcJointsAlt();
  }
  auto each = [this](auto&& op) {
    if (mCurrentCap != nullptr) op(*mCurrentCap);
    if ((mFlags & kHelmetShown) != 0 && mHelmet != nullptr) op(*mHelmet);
    if ((mFlags & kSunglassesShown) != 0 && mSunglasses != nullptr) op(*mSunglasses);
  };
  if ((passFlags & 0x4) != 0) each([](Z3DModelInstance& m) { m.calcView(); });
  if ((passFlags & 0x200) != 0) each([](Z3DModelInstance& m) { m.submit(); });
  if ((passFlags & 0x10000000) != 0 && (mFlags & kCapWorn) != 0) mCapJiggle.update();
}

void TRuvio::putOnDiverHelmet() {
  if (mHeadGear == nullptr) return;
  standin::ruvioHitEffect(*this, kHitParticle, kHitSound);
  standin::ruvioStartSound(*this, kHelmetSound);
  mHeadGear->mFlags |= TRuvioHeadGear::kHelmetShown;
}

void TRuvio::putOnSunglasses() {
  if (mHeadGear == nullptr) return;
  standin::ruvioHitEffect(*this, kHitParticle, kHitSound);
  mHeadGear->mFlags |= TRuvioHeadGear::kSunglassesShown;
}

void TRuvio::takeOffSunglasses() {
  if (mHeadGear == nullptr) return;
  standin::ruvioHitEffect(*this, kHitParticle, kHitSound);
  mHeadGear->mFlags &= static_cast<std::uint16_t>(~TRuvioHeadGear::kSunglassesShown);
}

bool TRuvio::hasCapOn() const { return mHeadGear == nullptr || (mHeadGear->mFlags & TRuvioHeadGear::kCapWorn) != 0; }

bool TRuvio::isDiverHelmetShown() const {
  return mHeadGear != nullptr && (mHeadGear->mFlags & TRuvioHeadGear::kHelmetShown) != 0;
}
