// The player's body: its set-up from the hero archive, the animation rows, the hand sets, the
// upper-body overlay and the passes that pose, enter and draw it.
#include "Player/RuvioModel.h"

#include <cstdio>
#include <new>

#include "Player/Ruvio.h"
#include "Player/RuvioHeadGear.h"
#include "StandIn/RuvioPartsStandIn.h"
#include "Strategic/ActorAnmSound.h"
#include "Strategic/AnmModelData.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DAnimLoader.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTexture.h"
#include "Z3D/Z3DTransform.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zsound/ZSIAudioManager.h"
#include "Zutil/ZTLNameTable.h"
#include "port/console/os/os.h"

namespace ruvio {

namespace {

constexpr const char* kNamedJoints[kNamedJointCount] = {
    "center",     "jnt_chest",  "chn_chest", "jnt_arm_R1", "jnt_arm_L1", "jnt_hand_R", "jnt_hand_L",
    "chn_foot_R", "jnt_foot_R", "chn_foot_L", "jnt_foot_L", "jnt_head",  "M_head"};
constexpr const char* kEyeMaterialNames[2] = {"_mat_eye_L", "_mat_eye_R"};
// Frame controls: whole body, upper body, eyes.
enum : std::uint8_t { kCtrlBody, kCtrlUpper, kCtrlEyes };
constexpr std::uint16_t kPumpAnm = 68;
constexpr std::uint16_t kCarryAnm = 75;
constexpr std::uint16_t kDgrunAnm = 74;
constexpr std::uint16_t kInitialBodyAnm = 62;   // "wait"
constexpr std::uint16_t kInitialUpperAnm = 65;  // "walk"
constexpr std::int32_t kRideWaitRow = 90;
constexpr std::uint16_t kRideTalkAnm = 184;
constexpr std::uint32_t kPumpForwardSound = 0x816;
constexpr std::uint32_t kPumpBackSound = 0x817;

// The body's channels before the player sets its own animations.
constexpr TRuvioAnimChannel kInitialChannels[TRuvioAnimBlend::kChannelCount] = {
    {0, 2, 0, {20, 65}, kCtrlBody, 0},
    {TRuvioAnimChannel::kNoJoint, 2, 1, {0, 0}, kCtrlUpper, 0},
};

// An animation file of the hero archive, or null when it is absent or refused (the loader says why).
Z3DAnimation* loadAnimation(const char* path, std::uint32_t kind) {
  void* image = ZCOFileLoader::getResourceByPath(path);
  if (image == nullptr) return nullptr;
  Z3DAnimation* anim = Z3DAnimLoader::load(image, ZCOFileLoader::getResourceSize(image, nullptr), path);
  if (anim != nullptr && anim->mKind != kind) {
    OSPrintReport("[player] %s is an animation of kind %u, not %u; left out\n", path, anim->mKind, kind);
    delete anim;
    return nullptr;
  }
  return anim;
}

std::int32_t nameIndex(const ZTLNameTable* names, const char* name, std::uint32_t count) {
  if (names == nullptr) return -1;
  const std::int32_t i = names->indexOf(name);
  return i >= 0 && static_cast<std::uint32_t>(i) < count ? i : -1;
}

}  // namespace

const char* const kBodyModelPath = "/ruvio/bmd/ruv_mdl1.bmd";
const char* const kHandModelPaths[kHandCount] = {"/ruvio/bmd/ruv_hnd2r.bmd", "/ruvio/bmd/ruv_hnd2l.bmd",
                                                  "/ruvio/bmd/ruv_hnd3r.bmd", "/ruvio/bmd/ruv_hnd3l.bmd",
                                                  "/ruvio/bmd/ruv_hnd4r.bmd"};

const char* namedJointName(std::uint8_t joint) { return joint < kNamedJointCount ? kNamedJoints[joint] : nullptr; }

TRuvioModelSet::TRuvioModelSet() {
  for (std::uint8_t& j : mJoints) j = kNoJoint;
}

TRuvioModelSet::~TRuvioModelSet() {
  for (Z3DAnimTransform* anim : mJointAnmsOwned) delete anim;
  for (TEyeAnm& eye : mEyes) delete eye.mAnm;
  mOpaque.release();
  mTranslucent.release();
}

void TRuvioModelSet::reportGap(const char* file, const std::string& what) {
  OSPrintReport("[player] %s: %s; skipped\n", file, what.c_str());
  mGaps.push_back(std::string(file) + ": " + what);
}

const Mtx* TRuvioModelSet::jointMatrix(std::uint8_t named) const {
  if (named >= kNamedJointCount || mBody == nullptr || mBody->mJointMatrices == nullptr) return nullptr;
  const std::uint8_t j = mJoints[named];
  return j != kNoJoint ? &mBody->mJointMatrices[j] : nullptr;
}

void TRuvioModelSet::showModel(Z3DModelInstance* model, bool shown) {
  if (model == nullptr || model->mModel == nullptr || model->mModel->mShapes == nullptr) return;
  const Z3DModelResource& m = *model->mModel;
  for (std::uint16_t s = 0; s < m.mShapeCount; ++s) {
    if (Z3DShape* shape = m.mShapes[s]) shape->mFlags = shown ? (shape->mFlags & ~1u) : (shape->mFlags | 1u);
  }
}

void TRuvioModelSet::showBodyShape(std::uint16_t shape, bool shown) {
  if (mBodyData == nullptr || shape >= mBodyData->mShapeCount || mBodyData->mShapes[shape] == nullptr) return;
  Z3DShape& s = *mBodyData->mShapes[shape];
  s.mFlags = shown ? (s.mFlags & ~1u) : (s.mFlags | 1u);
}

// The body's first texture becomes the part's first (hands and caps are drawn with the body's
// skin): its header copied over theirs, its image and palette where the body has them.
void shareBodyTexture(TRuvioModelSet& set, Z3DModelInstance* part, const char* file) {
  const Z3DTextureTable* from = set.mBodyData != nullptr ? set.mBodyData->mTextures : nullptr;
  Z3DTextureTable* to = part != nullptr && part->mModel != nullptr ? part->mModel->mTextures : nullptr;
  if (from == nullptr || from->header(0) == nullptr) {
    set.reportGap(kBodyModelPath, std::string("no texture to lend ") + file);
    return;
  }
  if (to == nullptr || to->header(0) == nullptr) {
    set.reportGap(file, "no texture to take the body's");
    return;
  }
  to->replace(0, *from->header(0), from->image(0), from->palette(0));
}

}  // namespace ruvio

using ruvio::TRuvioModelSet;

void TRuvio::initModel() {
  if (mModelSet != nullptr) return;
  mModelSet = std::make_unique<TRuvioModelSet>();
  TRuvioModelSet& set = *mModelSet;
  set.mOpaque.setup(32);
  set.mTranslucent.setup(32);

  set.mBodyData = loadModelResource(ruvio::kBodyModelPath, ruvio::kModelLoaderFlags);
  if (set.mBodyData == nullptr) {
    set.reportGap(ruvio::kBodyModelPath, "no body model");
    return;
  }
  Z3DModelResource& body = *set.mBodyData;
  for (std::uint8_t j = 0; j < ruvio::kNamedJointCount; ++j) {
    const std::int32_t i = ruvio::nameIndex(body.mJointNames, ruvio::namedJointName(j), body.mJointCount);
    if (i < 0 || i >= ruvio::kNoJoint) {
      set.reportGap(ruvio::kBodyModelPath, std::string("no joint \"") + ruvio::namedJointName(j) + "\"");
      continue;
    }
    set.mJoints[j] = static_cast<std::uint8_t>(i);
  }
  set.mBody.reset(new (std::nothrow) Z3DModelInstance(set.mBodyData, ruvio::kModelLoaderFlags, 1));
  if (set.mBody == nullptr) return;
  set.mBody->mFlags = ruvio::kModelLoaderFlags;

  for (std::uint8_t h = 0; h < ruvio::kHandCount; ++h) {
    set.mHands[h].reset(createModel(ruvio::kHandModelPaths[h], ruvio::kModelLoaderFlags));
    if (set.mHands[h] == nullptr) set.reportGap(ruvio::kHandModelPaths[h], "no hand model");
  }
  set.mHandsMade = true;
  for (const auto& hand : set.mHands) set.mHandsMade = set.mHandsMade && hand != nullptr;
  if (!set.mHandsMade) {
    for (auto& hand : set.mHands) hand.reset();
  }
  for (std::uint8_t h = 0; set.mHandsMade && h < ruvio::kHandCount; ++h) {
    ruvio::shareBodyTexture(set, set.mHands[h].get(), ruvio::kHandModelPaths[h]);
  }
  if (body.mShapeCount > ruvio::kHiddenBodyShape) {
    set.showBodyShape(ruvio::kHiddenBodyShape, false);
  } else {
    set.reportGap(ruvio::kBodyModelPath, "no shape " + std::to_string(ruvio::kHiddenBodyShape));
  }
  if (body.mShapeCount <= ruvio::kBodyHandShapes[1]) set.reportGap(ruvio::kBodyModelPath, "no hand shapes 5 and 6");

  char path[256];
  for (std::uint16_t n = 0; n < ruvio::kJointAnmCount; ++n) {
    std::snprintf(path, sizeof path, "/ruvio/bck/ruv_%s.bck", ruvio::jointAnmName(n));
    auto* anim = static_cast<Z3DAnimTransform*>(ruvio::loadAnimation(path, 0));
    set.mJointAnms[n] = set.mJointAnmsOwned[n] = anim;
    std::snprintf(path, sizeof path, "/ruvio/bas/ruv_%s.bas", ruvio::jointAnmName(n));
    void* sound = ZCOFileLoader::getResourceByPath(path);
    set.mSoundAnms[n] = sound;
    set.mSoundAnmSizes[n] = sound != nullptr ? ZCOFileLoader::getResourceSize(sound, nullptr) : 0;
  }
  for (std::uint16_t n = 0; n < ruvio::kEyeAnmCount; ++n) {
    std::snprintf(path, sizeof path, "/ruvio/btp/ruv_%s_tx.btp", ruvio::eyeAnmName(n));
    auto* anim = static_cast<Z3DAnimTexPattern*>(ruvio::loadAnimation(path, 2));
    ruvio::TEyeAnm& eye = set.mEyes[n];
    eye.mAnm = anim;
    if (anim != nullptr) {
      anim->bindMaterials(body);
      eye.mLinks.resize(anim->mEntries.mCount);
      for (std::uint16_t e = 0; e < anim->mEntries.mCount; ++e) eye.mLinks[e] = {};
      for (std::uint16_t e = 0; e < anim->mEntries.mCount; ++e) {
        eye.mLinks[e].mEntry = e;
        eye.mLinks[e].mAnim = anim;
      }
    }
    set.mEyeAnmList[n] = anim;
    set.mEyeLinkList[n] = eye.mLinks.empty() ? nullptr : eye.mLinks.data();
  }

  for (Z3DFramePlayer& ctrl : set.mFrameCtrls) ctrl.reset(0);
  TRuvioAnimSet& anims = set.mAnimSet;
  anims.mJointAnms = set.mJointAnms.data();
  anims.mJointAnmCount = ruvio::kJointAnmCount;
  anims.mPatternAnms = set.mEyeAnmList.data();
  anims.mPatternLinks = set.mEyeLinkList.data();
  anims.mPatternAnmCount = ruvio::kEyeAnmCount;

  for (std::uint8_t e = 0; e < 2; ++e) {
    const std::int32_t m = ruvio::nameIndex(body.mMaterialNames, ruvio::kEyeMaterialNames[e], body.mMaterialCount);
    Z3DMaterial* material = m >= 0 && body.mMaterials != nullptr ? body.mMaterials[m] : nullptr;
    if (material == nullptr) {
      set.reportGap(ruvio::kBodyModelPath, std::string("no material \"") + ruvio::kEyeMaterialNames[e] + "\"");
      continue;
    }
    auto* animator = new (std::nothrow) Z3DMaterialAnimator();
    if (animator == nullptr) continue;
    animator->init();
    material->markChanged();
    material->mAnimator = animator;
    set.mEyeMaterials[e] = static_cast<std::uint16_t>(m);
  }

  TRuvioAnimChannel channels[TRuvioAnimBlend::kChannelCount] = {ruvio::kInitialChannels[0],
                                                                ruvio::kInitialChannels[1]};
  if (set.mJoints[ruvio::kJointChest] != ruvio::kNoJoint) channels[1].mJoint = set.mJoints[ruvio::kJointChest];
  set.mBlend.init(&anims, set.mBody.get(), set.mFrameCtrls, 3, channels);
  set.mBlend.setAnimation(0, 0, ruvio::kInitialBodyAnm);
  set.mBlend.setAnimation(1, 0, ruvio::kInitialUpperAnm);
  set.mFrameCtrls[ruvio::kCtrlUpper].mRate = 0.0f;
  set.mFrameCtrls[ruvio::kCtrlEyes].mRate = getSixtiethsPerFrame();

  set.mSound.reset(new (std::nothrow) TActorAnmSoundPlayer(ZSIAudioManager::instance()));
  // The current row is already the wait row: this sets the rates alone.
  setAnimation(ruvio::kWaitRow, 1.0f);

  Z3DMakeRotTransMatrix(static_cast<std::uint16_t>(mAngleX), static_cast<std::uint16_t>(mModelYaw),
                        static_cast<std::uint16_t>(mAngleZ), mPosition.x, mPosition.y, mPosition.z,
                        set.mBody->mBaseMatrix);
  set.mBlend.update();
  set.mBody->calcJointsAlt();
  set.mBlend.clearChannelCalcs();
  if (set.mHandsMade) {
    for (std::uint8_t h = 0; h < ruvio::kHandCount; ++h) {
      const bool right = h == ruvio::kHand2R || h == ruvio::kHand3R || h == ruvio::kHand4R;
      if (const Mtx* wrist = set.jointMatrix(right ? ruvio::kJointHandR : ruvio::kJointHandL)) {
        MTXCopyMatrix(*wrist, set.mHands[h]->mBaseMatrix);
      }
      set.mHands[h]->calcJointsAlt();
    }
  }
  set.mParts = std::make_unique<TModelPartsTable>(set.mBodyData);
}

float TRuvio::setAnimation(std::int32_t row, float speed) {
  if (mModelSet == nullptr || mModelSet->mBody == nullptr) return 0.0f;
  TRuvioModelSet& set = *mModelSet;
  Z3DFramePlayer* ctrls = set.mFrameCtrls;
  const bool riding = isRidingTarbo();
  std::int32_t number = row;
  if (riding) {
    if (row == ruvio::kRideWaitRow) standin::tarboPlayAnm(18);
    number = mWaterGun.mFiring || mStatus == kStatusTalk ? ruvio::kRideTalkAnm : ruvio::tarboRemap(standin::tarboJointAnm());
  } else {
    const ruvio::TRuvioAnimRow* entry = ruvio::animRow(row);
    // The states never ask for these; nothing to play, so the body keeps what it plays.
    if (entry == nullptr || entry->mJointAnm >= ruvio::kJointAnmCount) return ctrls[ruvio::kCtrlBody].mFrame;
  }
  if (number != set.mCurrentRow) {
    set.mCurrentRow = static_cast<std::uint16_t>(number);
    TBlendMtxCalc* blend0 = set.mAnimSet.blend(0);
    if (riding) {
      set.mBlend.setAnimation(0, 0, static_cast<std::uint16_t>(number));
      blend0->mWeight = 0.0f;
      if (const Z3DAnimTransform* anim = set.mAnimSet.jointAnm(static_cast<std::uint16_t>(number))) {
        ctrls[ruvio::kCtrlBody].mMode = anim->mLoopMode;
      }
      setHandModels(0);
      if (set.mSound != nullptr) set.mSound->stopAll();
    } else {
      const ruvio::TRuvioAnimRow& entry = *ruvio::animRow(row);
      set.mBlend.setAnimation(0, 0, entry.mJointAnm);
      blend0->mWeight = 0.0f;
      if (const Z3DAnimTransform* anim = set.mAnimSet.jointAnm(entry.mJointAnm)) {
        ctrls[ruvio::kCtrlBody].mMode = anim->mLoopMode;
      }
      if (set.mJiggleRunning) {
        set.mBlend.setPatternAnm(0, ruvio::kHotEyeAnm);
      } else if (entry.mEyeAnm < ruvio::kEyeAnmCount) {
        set.mBlend.setPatternAnm(0, entry.mEyeAnm);
      }
      const std::int32_t direction = speed >= 0.0f ? 1 : -1;
      if (set.mSound != nullptr) {
        set.mSound->setAnimation(set.mSoundAnms[entry.mJointAnm], set.mSoundAnmSizes[entry.mJointAnm], direction, 0.0f);
      }
      set.mSoundAnm = entry.mJointAnm;
      set.mSoundDirection = direction;
      setHandModels(entry.mHandSet);
    }
  }
  ctrls[ruvio::kCtrlBody].mRate = speed * 0.5f;
  ctrls[ruvio::kCtrlEyes].mRate = speed * 0.5f;
  return ctrls[ruvio::kCtrlBody].mFrame;
}

float TRuvio::setAnimationReversed(std::int32_t row, float speed) {
  if (mModelSet == nullptr || mModelSet->mBody == nullptr) return 0.0f;
  Z3DFramePlayer* ctrls = mModelSet->mFrameCtrls;
  if (row != mModelSet->mCurrentRow) {
    setAnimation(row, speed);
    for (const std::uint8_t c : {ruvio::kCtrlBody, ruvio::kCtrlEyes}) {
      ctrls[c].mRate = speed * -0.5f;
      ctrls[c].mFrame = static_cast<float>(ctrls[c].mEnd) - 0.1f;
    }
  }
  return ctrls[ruvio::kCtrlBody].mFrame;
}

void TRuvio::setHandModels(std::int32_t handSet) {
  if (mModelSet == nullptr || !mModelSet->mHandsMade) return;
  TRuvioModelSet& set = *mModelSet;
  const bool own = handSet != 1 && handSet != 2;
  set.showBodyShape(ruvio::kBodyHandShapes[0], own);
  set.showBodyShape(ruvio::kBodyHandShapes[1], own);
  for (const std::uint8_t h : {ruvio::kHand2R, ruvio::kHand2L}) TRuvioModelSet::showModel(set.mHands[h].get(), handSet == 1);
  for (const std::uint8_t h : {ruvio::kHand3R, ruvio::kHand3L}) TRuvioModelSet::showModel(set.mHands[h].get(), handSet == 2);
  TRuvioModelSet::showModel(set.mHands[ruvio::kHand4R].get(), false);
}

void TRuvio::updateUpperBody() {
  if (mModelSet == nullptr || mModelSet->mBody == nullptr) return;
  TRuvioModelSet& set = *mModelSet;
  TRuvioAnimChannel& upper = set.mBlend.mBodyChannels[1];
  const bool riding = isRidingTarbo();
  switch (mSprayState) {
    case 0:
    case 1:
      if (riding) {
        upper.mCalc = TAnmChannelPlayer::kNone;
        return;
      }
      if (const ruvio::TRuvioAnimRow* row = ruvio::animRow(set.mCurrentRow); row != nullptr && rowHasUpperBody(*row)) {
        upper.mCalc = 1;
        set.mBlend.setAnimation(1, 0, row->mUpperAnm);
      }
      break;
    case 2:
      upper.mCalc = 1;
      set.mBlend.setAnimation(1, 0, ruvio::kCarryAnm);
      break;
    case 5: upper.mCalc = TAnmChannelPlayer::kNone; break;
    default: break;
  }
  if (mSprayState != 0 || riding) return;
  Z3DFramePlayer& ctrl = set.mFrameCtrls[ruvio::kCtrlUpper];
  ctrl.mMode = 4;
  set.mPumpRate = mInput.mRightLevel * mParams.mUpperBody.mPumpAnmSpeed.get();
  if (!mWaterGun.hasWater()) ctrl.mRate = ctrl.mRate >= 0.0f ? set.mPumpRate : -set.mPumpRate;
  if (ctrl.mRate >= 0.0f) {
    if (ctrl.passed(8.0f)) standin::ruvioStartSound(*this, ruvio::kPumpForwardSound);
  } else if (ctrl.passed(13.0f)) {
    standin::ruvioStartSound(*this, ruvio::kPumpBackSound);
  }
}

void TRuvio::playUpperBodyDgrun() {
  if (mModelSet == nullptr || mModelSet->mBody == nullptr) return;
  TRuvioModelSet& set = *mModelSet;
  set.mBlend.mBodyChannels[1].mCalc = 1;
  set.mBlend.setAnimation(1, 0, ruvio::kDgrunAnm);
  Z3DFramePlayer& ctrl = set.mFrameCtrls[ruvio::kCtrlUpper];
  ctrl.mFrame = ctrl.mStart;
  ctrl.mRate = 0.5f;
  mSprayState = 4;
}

Z3DFramePlayer* TRuvio::getAnimFrameCtrl() {
  return mModelSet != nullptr ? &mModelSet->mFrameCtrls[ruvio::kCtrlBody] : nullptr;
}

float TRuvio::getAnimFrame(std::int32_t i) const {
  return mModelSet != nullptr && i >= 0 && i < 3 ? mModelSet->mFrameCtrls[i].mFrame : 0.0f;
}

bool TRuvio::isAnimationAtEnd() const {
  if (mModelSet == nullptr) return false;
  const Z3DFramePlayer& ctrl = mModelSet->mFrameCtrls[ruvio::kCtrlBody];
  return ctrl.mFrame >= static_cast<float>(ctrl.mEnd) - 1.0f;
}

bool TRuvio::isAnimationStopped() const {
  return mModelSet != nullptr && (mModelSet->mFrameCtrls[ruvio::kCtrlBody].mState & 3) != 0;
}

std::int32_t TRuvio::getStepNumber() const {
  const std::uint16_t row = currentAnimRow();
  return row >= 209 && row <= 211 ? row - 208 : 0;
}

bool TRuvio::rowHasUpperBody(const ruvio::TRuvioAnimRow& row) { return row.mUpperAnm != ruvio::kNoJointAnm; }

std::uint16_t TRuvio::currentAnimRow() const { return mModelSet != nullptr ? mModelSet->mCurrentRow : ruvio::kWaitRow; }

void TRuvio::performModel(std::uint32_t passFlags) {
  if (mModelSet == nullptr || mModelSet->mBody == nullptr) return;
  TRuvioModelSet& set = *mModelSet;
  Z3DModelInstance& body = *set.mBody;
  if ((passFlags & 0x2) != 0 && mFreezeTimer <= 0) {
    updateUpperBody();
    Z3DMakeRotTransMatrix(static_cast<std::uint16_t>(mAngleX), static_cast<std::uint16_t>(mModelYaw),
                          static_cast<std::uint16_t>(mAngleZ), mPosition.x, mPosition.y, mPosition.z,
                          body.mBaseMatrix);
    set.mBlend.perform(TAnmChannelPlayer::kPerformCalc);
    if (set.mHandsMade) {
      for (std::uint8_t h = 0; h < ruvio::kHandCount; ++h) {
        const bool right = h == ruvio::kHand2R || h == ruvio::kHand3R || h == ruvio::kHand4R;
        if (const Mtx* wrist = set.jointMatrix(right ? ruvio::kJointHandR : ruvio::kJointHandL)) {
          MTXCopyMatrix(*wrist, set.mHands[h]->mBaseMatrix);
        }
        set.mHands[h]->calcJointsAlt();
      }
    }
    if (mHeadGear != nullptr) {
      const Mtx* head = set.jointMatrix(ruvio::kJointMHead);
      const Mtx* helmet = set.jointMatrix(ruvio::kJointHead);
      if (head != nullptr && mHeadGear->mCurrentCap != nullptr) MTXCopyMatrix(*head, mHeadGear->mCurrentCap->mBaseMatrix);
      if (head != nullptr && mHeadGear->mSunglasses != nullptr) MTXCopyMatrix(*head, mHeadGear->mSunglasses->mBaseMatrix);
      if (helmet != nullptr && mHeadGear->mHelmet != nullptr) MTXCopyMatrix(*helmet, mHeadGear->mHelmet->mBaseMatrix);
      mHeadGear->perform(0x2);
    }
  }
  if ((passFlags & 0x4) != 0) {
    body.calcView();
    for (auto& hand : set.mHands) {
      if (hand != nullptr) hand->calcView();
    }
    if (mHeadGear != nullptr) mHeadGear->perform(0x4);
  }
  if ((passFlags & 0x10000000) != 0) {
    set.mOpaque.clear();
    set.mTranslucent.clear();
    set.mSavedOpaque = gZ3DSys.mOpaqueBuffer;
    set.mSavedTranslucent = gZ3DSys.mTranslucentBuffer;
    gZ3DSys.mOpaqueBuffer = &set.mOpaque;
    gZ3DSys.mTranslucentBuffer = &set.mTranslucent;
    if (mHeadGear != nullptr) mHeadGear->perform(0x10000000);
  }
  if ((passFlags & 0x200) != 0 && (mFlags & 0x4) == 0 && (mDisplayFlags & 0x2) != 0) {
    set.mBlend.perform(TAnmChannelPlayer::kPerformEntry);
    for (auto& hand : set.mHands) {
      if (hand != nullptr) hand->submit();
    }
    if (mHeadGear != nullptr) mHeadGear->perform(0x200);
  }
  if ((passFlags & 0x08000000) != 0) {
    gZ3DSys.mOpaqueBuffer = set.mSavedOpaque;
    gZ3DSys.mTranslucentBuffer = set.mSavedTranslucent;
  }
  if ((mDisplayFlags & 0x10) != 0) {
    if ((passFlags & 0x40000000) != 0) {
      gZ3DSys.mDrawMode = 3;
      set.mOpaque.drawAll();
    }
    if ((passFlags & 0x20000000) != 0) {
      gZ3DSys.mDrawMode = 4;
      set.mTranslucent.drawAll();
    }
  }
}
