// The player's body: its set-up from the hero archive, the animation rows, the hand sets, the
// upper-body overlay and the passes that pose, enter and draw it. It knows nothing of the player
// object, which hands it what it needs (RuvioModelOps.cpp).
#include "Player/RuvioModel.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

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
#include "Zcore/ZCOHeap.h"
#include "Zutil/ZTLNameTable.h"
#include "Zutil/ZTLTexture.h"
#include "port/console/os/os.h"

namespace ruvio {

namespace {

// The order must match the joint enum in the header, because namedJointName indexes this table by
// those values: kJointHandR is 5 and picks "jnt_hand_R".
constexpr const char* kNamedJoints[kNamedJointCount] = {
    "center",     "jnt_chest",  "chn_chest", "jnt_arm_R1", "jnt_arm_L1", "jnt_hand_R", "jnt_hand_L",
    "chn_foot_R", "jnt_foot_R", "chn_foot_L", "jnt_foot_L", "jnt_head",  "M_head"};
// build keeps the indices of these two materials in mEyeMaterials, and lockBody uses them to leave
// the eyes unlocked.
constexpr const char* kEyeMaterialNames[2] = {"_mat_eye_L", "_mat_eye_R"};
// Frame controls: whole body, upper body, eyes.
enum : std::uint8_t { kCtrlBody, kCtrlUpper, kCtrlEyes };
constexpr std::uint16_t kCarryAnm = 75;
constexpr std::uint16_t kDgrunAnm = 74;
constexpr std::uint16_t kInitialBodyAnm = 62;   // "wait"
constexpr std::uint16_t kInitialUpperAnm = 65;  // "walk"
// updateUpperBody returns these to its caller and plays nothing itself.
constexpr std::uint32_t kPumpForwardSound = 0x816;
constexpr std::uint32_t kPumpBackSound = 0x817;

// The body's channels before the player sets its own animations.
constexpr TRuvioAnimChannel kInitialChannels[TRuvioAnimBlend::kChannelCount] = {
    {0, 2, 0, {20, 65}, kCtrlBody, 0},
    {TRuvioAnimChannel::kNoJoint, 2, 1, {0, 0}, kCtrlUpper, 0},
};

// What the set lets go of while it is built: freed, unless a stage's solid heap holds it. Such a
// heap frees no single block and refuses each free aloud; what it holds goes with it.
void dropPart(Z3DModelInstance* part) {
  if (part == nullptr || ZCOHeap::inSolidHeap(part)) return;
  part->release();
  delete part;
}
void dropAnimation(Z3DAnimation* anim) {
  // No null test here, unlike dropPart: both callers hold a loaded animation when they get here.
  if (!ZCOHeap::inSolidHeap(anim)) delete anim;
}

// An animation file of the hero archive, or null when it is absent or refused (the loader says why).
Z3DAnimation* loadAnimation(const char* path, std::uint32_t kind) {
  void* image = ZCOFileLoader::getResourceByPath(path);
  if (image == nullptr) return nullptr;
  Z3DAnimation* anim = Z3DAnimLoader::load(image, ZCOFileLoader::getResourceSize(image, nullptr), path);
  // The callers cast the result to the class that goes with the kind they asked for, so a file of
  // another kind has to be dropped here, or its data would be read through the wrong type.
  if (anim != nullptr && anim->mKind != kind) {
    OSPrintReport("[player] %s is an animation of kind %u, not %u; left out\n", path, anim->mKind, kind);
    dropAnimation(anim);
    return nullptr;
  }
  return anim;
}

// An index is good only below count, the size of the array the caller will index with it. With a
// count of 20, a name found at 20 gives -1, the same as a missing name or a missing table.
std::int32_t nameIndex(const ZTLNameTable* names, const char* name, std::uint32_t count) {
  if (names == nullptr) return -1;
  const std::int32_t i = names->indexOf(name);
  return i >= 0 && static_cast<std::uint32_t>(i) < count ? i : -1;
}

}  // namespace

const char* const kBodyModelPath = "/ruvio/bmd/ruv_mdl1.bmd";
// Indexed by the hand enum, so the order is right and left of set 2, right and left of set 3, then
// right of set 4.
const char* const kHandModelPaths[kHandCount] = {"/ruvio/bmd/ruv_hnd2r.bmd", "/ruvio/bmd/ruv_hnd2l.bmd",
                                                  "/ruvio/bmd/ruv_hnd3r.bmd", "/ruvio/bmd/ruv_hnd3l.bmd",
                                                  "/ruvio/bmd/ruv_hnd4r.bmd"};

const char* namedJointName(std::uint8_t joint) { return joint < kNamedJointCount ? kNamedJoints[joint] : nullptr; }

TRuvioModelSet::TRuvioModelSet() {
  // Zero is a valid joint index, so an unset joint needs the marker 255; jointMatrix gives null
  // for it.
  for (std::uint8_t& j : mJoints) j = kNoJoint;
}

TRuvioModelSet::~TRuvioModelSet() {
  for (Z3DAnimTransform* anim : mJointAnmsOwned) delete anim;
  for (TEyeAnm& eye : mEyes) delete eye.mAnm;
  if (mGraffiti != nullptr && !ZCOHeap::inSolidHeap(mGraffiti)) delete mGraffiti;
  // The mirrors double models that mBody and mHands own. Those members are destroyed only after
  // this destructor's body has run, so the sources still exist while the doubles go.
  dropMirror(mBodyMirror);
  for (TMirrorModel* mirror : mHandMirrors) dropMirror(mirror);
  mOpaque.release();
  mTranslucent.release();
}

void TRuvioModelSet::reportGap(const char* file, const char* format, ...) {
  // A longer text is cut to 119 characters and still ends in a null.
  char what[120];
  va_list args;
  va_start(args, format);
  std::vsnprintf(what, sizeof what, format, args);
  va_end(args);
  OSPrintReport("[player] %s: %s; skipped\n", file, what);
  // After 24 gaps the log still gets each new one, but none is kept, so hasGap cannot find it.
  if (mGapCount < kGapRoom) std::snprintf(mGaps[mGapCount++], sizeof mGaps[0], "%s: %s", file, what);
}

// Matches any part of a stored "file: text" line, so a path works as well as a joint name. Case
// counts.
bool TRuvioModelSet::hasGap(const char* text) const {
  for (std::uint32_t g = 0; g < mGapCount; ++g) {
    if (std::strstr(mGaps[g], text) != nullptr) return true;
  }
  return false;
}

void releasePart(Z3DModelInstance* part) { dropPart(part); }

std::int32_t jointIndex(const Z3DModelInstance* model, const char* name) {
  if (model == nullptr || model->mModel == nullptr) return -1;
  return nameIndex(model->mModel->mJointNames, name, model->mModel->mJointCount);
}

Z3DModelInstance* loadPart(const char* path) {
  Z3DModelResource* model = loadModelResource(path, kModelLoaderFlags);
  if (model == nullptr) return nullptr;
  auto* instance = new (std::nothrow) Z3DModelInstance();
  if (instance == nullptr) return nullptr;
  // An instance whose set-up failed is already allocated, so it goes through dropPart, which
  // respects the solid heap.
  if (!instance->setup(model, kModelLoaderFlags, 1)) {
    dropPart(instance);
    return nullptr;
  }
  instance->mFlags = kModelLoaderFlags;
  return instance;
}

// The pointer leads into the body's own matrix array, so what it shows changes with the next pose
// or calc. A caller must be ready for null: before the body is built, for an index out of range
// and for a joint the model lacks.
const Mtx* TRuvioModelSet::jointMatrix(std::uint8_t named) const {
  if (named >= kNamedJointCount || mBody == nullptr || mBody->mJointMatrices == nullptr) return nullptr;
  const std::uint8_t j = mJoints[named];
  return j != kNoJoint ? &mBody->mJointMatrices[j] : nullptr;
}

// Bit 0 of a shape's flags hides it: flags of 5 become 4 when shown and 5 again when hidden. The
// flags sit in the model resource, not in the instance, so every instance made from that resource
// is affected.
void TRuvioModelSet::showModel(Z3DModelInstance* model, bool shown) {
  if (model == nullptr || model->mModel == nullptr || model->mModel->mShapes == nullptr) return;
  const Z3DModelResource& m = *model->mModel;
  for (std::uint16_t s = 0; s < m.mShapeCount; ++s) {
    if (Z3DShape* shape = m.mShapes[s]) shape->mFlags = shown ? (shape->mFlags & ~1u) : (shape->mFlags | 1u);
  }
}

// A shape the body lacks is passed over, so setHandSet may ask for shapes 5 and 6 without checking
// the count.
void TRuvioModelSet::showBodyShape(std::uint16_t shape, bool shown) {
  if (mBodyData == nullptr || shape >= mBodyData->mShapeCount || mBodyData->mShapes[shape] == nullptr) return;
  Z3DShape& s = *mBodyData->mShapes[shape];
  s.mFlags = shown ? (s.mFlags & ~1u) : (s.mFlags | 1u);
}

// The body's first texture becomes the part's first (hands and caps are drawn with the body's
// skin): its header copied over theirs, its image and palette where the body has them.
void shareBodyTexture(TRuvioModelSet& set, Z3DModelInstance* part, const char* file) {
  // When either side has no first texture, the gap is logged against the file that lacks it and
  // the part keeps what it has.
  const Z3DTextureTable* from = set.mBodyData != nullptr ? set.mBodyData->mTextures : nullptr;
  Z3DTextureTable* to = part != nullptr && part->mModel != nullptr ? part->mModel->mTextures : nullptr;
  if (from == nullptr || from->header(0) == nullptr) {
    set.reportGap(kBodyModelPath, "no texture to lend %s", file);
    return;
  }
  if (to == nullptr || to->header(0) == nullptr) {
    set.reportGap(file, "no texture to take the body's");
    return;
  }
  // Kept to the part's table: the hero files stay mounted and are loaded again at the next stage.
  to->replace(0, *from->header(0), from->image(0), from->palette(0), true);
}


void TRuvioModelSet::build() {
  // Each early return before the body's set-up succeeds leaves mBody null. The methods that pose,
  // play and enter the body test for that and do nothing.
  if (!mOpaque.setup(32) || !mTranslucent.setup(32)) return;
  mBodyData = loadModelResource(kBodyModelPath, kModelLoaderFlags);
  if (mBodyData == nullptr) {
    reportGap(kBodyModelPath, "no body model");
    return;
  }
  Z3DModelResource& body = *mBodyData;
  // Must come before the takeGraffiti calls, which do nothing while mGraffiti is null.
  loadGraffiti();
  takeGraffiti(mBodyData, kBodyModelPath);
  for (std::uint8_t j = 0; j < kNamedJointCount; ++j) {
    const std::int32_t i = nameIndex(body.mJointNames, namedJointName(j), body.mJointCount);
    // The index is kept in one byte and 255 means none, so 255 and above count as missing.
    // Unchecked, 300 would be stored as 44, another joint.
    if (i < 0 || i >= kNoJoint) {
      reportGap(kBodyModelPath, "no joint \"%s\"", namedJointName(j));
      continue;
    }
    mJoints[j] = static_cast<std::uint8_t>(i);
  }
  mBody.reset(new (std::nothrow) Z3DModelInstance());
  if (mBody == nullptr) return;
  // A body that failed its set-up is removed again, because the other methods take a non-null
  // mBody as ready for use.
  if (!mBody->setup(mBodyData, kModelLoaderFlags, 1)) {
    mBody->release();
    mBody.reset();
    return;
  }
  mBody->mFlags = kModelLoaderFlags;

  for (std::uint8_t h = 0; h < kHandCount; ++h) {
    mHands[h].reset(loadPart(kHandModelPaths[h]));
    if (mHands[h] == nullptr) reportGap(kHandModelPaths[h], "no hand model");
  }
  mHandsMade = true;
  for (const auto& hand : mHands) mHandsMade = mHandsMade && hand != nullptr;
  // The pointer is taken out of its unique_ptr and handed to dropPart, since a plain reset would
  // delete it even when a solid heap holds it.
  if (!mHandsMade) {
    // All five or none: the ones made are dropped again.
    for (auto& hand : mHands) dropPart(hand.release());
  }
  for (std::uint8_t h = 0; mHandsMade && h < kHandCount; ++h) shareBodyTexture(*this, mHands[h].get(), kHandModelPaths[h]);
  // All five hands take the body's first texture, but only those of sets 2 and 3 are given the
  // goop texture.
  for (const std::uint8_t h : {kHand2R, kHand2L, kHand3R, kHand3L}) {
    if (mHandsMade) takeGraffiti(mHands[h]->mModel, kHandModelPaths[h]);
  }
  // A shape index needs a count above it: shape 4 needs at least five shapes, and the hand shapes
  // 5 and 6 need seven.
  if (body.mShapeCount > kHiddenBodyShape) {
    showBodyShape(kHiddenBodyShape, false);
  } else {
    reportGap(kBodyModelPath, "no shape %u", kHiddenBodyShape);
  }
  if (body.mShapeCount <= kBodyHandShapes[1]) reportGap(kBodyModelPath, "no hand shapes 5 and 6");

  char path[256];
  for (std::uint16_t n = 0; n < kJointAnmCount; ++n) {
    std::snprintf(path, sizeof path, "/ruvio/bck/ruv_%s.bck", jointAnmName(n));
    // A file that fails to load leaves null in its own slot, so the numbers of the other
    // animations do not shift.
    auto* anim = static_cast<Z3DAnimTransform*>(loadAnimation(path, 0));
    // The blender's set reads mJointAnms, while the destructor frees through mJointAnmsOwned, so
    // what is played and what is owned are kept apart.
    mJointAnms[n] = mJointAnmsOwned[n] = anim;
    std::snprintf(path, sizeof path, "/ruvio/bas/ruv_%s.bas", jointAnmName(n));
    void* sound = ZCOFileLoader::getResourceByPath(path);
    mSoundAnms[n] = sound;
    mSoundAnmSizes[n] = sound != nullptr ? ZCOFileLoader::getResourceSize(sound, nullptr) : 0;
  }
  for (std::uint16_t n = 0; n < kEyeAnmCount; ++n) {
    std::snprintf(path, sizeof path, "/ruvio/btp/ruv_%s_tx.btp", eyeAnmName(n));
    auto* anim = static_cast<Z3DAnimTexPattern*>(loadAnimation(path, 2));
    TEyeAnm& eye = mEyes[n];
    eye.mAnm = anim;
    if (anim != nullptr) {
      anim->bindMaterials(body);
      const std::uint16_t count = anim->mEntries.mCount;
      eye.mLinks.reset(count != 0 ? new (std::nothrow) Z3DTexPatternLink[count] : nullptr);
      // The count stays 0 when the records could not be allocated, so the loop below never touches
      // a null array.
      eye.mLinkCount = eye.mLinks != nullptr ? count : 0;
      for (std::uint16_t e = 0; e < eye.mLinkCount; ++e) {
        eye.mLinks[e].mEntry = e;
        eye.mLinks[e].mAnim = anim;
      }
      // Without its records the animation cannot be attached: it is left out.
      if (count != 0 && eye.mLinks == nullptr) {
        dropAnimation(anim);
        eye.mAnm = anim = nullptr;
      }
    }
    mEyeAnmList[n] = anim;
    // Only borrowed: the records belong to mEyes.
    mEyeLinkList[n] = eye.mLinks.get();
  }

  for (Z3DFramePlayer& ctrl : mFrameCtrls) ctrl.reset(0);
  // The set holds bare pointers into this object's arrays, which stay valid because the model set
  // cannot be copied.
  mAnimSet.mJointAnms = mJointAnms.data();
  mAnimSet.mJointAnmCount = kJointAnmCount;
  mAnimSet.mPatternAnms = mEyeAnmList.data();
  mAnimSet.mPatternLinks = mEyeLinkList.data();
  mAnimSet.mPatternAnmCount = kEyeAnmCount;

  for (std::uint8_t e = 0; e < 2; ++e) {
    const std::int32_t m = nameIndex(body.mMaterialNames, kEyeMaterialNames[e], body.mMaterialCount);
    Z3DMaterial* material = m >= 0 && body.mMaterials != nullptr ? body.mMaterials[m] : nullptr;
    if (material == nullptr) {
      reportGap(kBodyModelPath, "no material \"%s\"", kEyeMaterialNames[e]);
      continue;
    }
    auto* animator = new (std::nothrow) Z3DMaterialAnimator();
    if (animator == nullptr) continue;
    animator->init();
    material->markChanged();
    material->mAnimator = animator;
    // Recorded only once the animator is in place. An eye without one keeps kNoMaterial, and
    // lockBody then locks its material like the rest.
    mEyeMaterials[e] = static_cast<std::uint16_t>(m);
  }

  // A local copy, because the chest's index is known only now. Without a chest joint the upper
  // channel keeps kNoJoint.
  TRuvioAnimChannel channels[TRuvioAnimBlend::kChannelCount] = {kInitialChannels[0], kInitialChannels[1]};
  if (mJoints[kJointChest] != kNoJoint) channels[1].mJoint = mJoints[kJointChest];
  mBlend.init(&mAnimSet, mBody.get(), mFrameCtrls, 3, channels);
  mBlend.setAnimation(0, 0, kInitialBodyAnm);
  mBlend.setAnimation(1, 0, kInitialUpperAnm);
  // The upper body holds still until updateUpperBody or playUpperDgrun gives it a rate.
  mFrameCtrls[kCtrlUpper].mRate = 0.0f;
  mFrameCtrls[kCtrlEyes].mRate = getSixtiethsPerFrame();
  // The current row is already the wait row: this sets the rates alone.
  playRow(kWaitRow, 1.0f);

}

void TRuvioModelSet::pose(const Mtx base) {
  if (mBody == nullptr) return;
  // The base goes in before the joints are calculated from it, and the hands come last because
  // they copy the wrist matrices that calculation leaves.
  MTXCopyMatrix(base, mBody->mBaseMatrix);
  mBlend.update();
  mBody->calcJointsAlt();
  mBlend.clearChannelCalcs();
  placeHands();
}

void TRuvioModelSet::placeHands() {
  if (!mHandsMade) return;
  for (std::uint8_t h = 0; h < kHandCount; ++h) {
    const bool right = h == kHand2R || h == kHand3R || h == kHand4R;
    // Without its wrist joint a hand keeps its earlier base matrix, but is calculated all the
    // same.
    if (const Mtx* wrist = jointMatrix(right ? kJointHandR : kJointHandL)) MTXCopyMatrix(*wrist, mHands[h]->mBaseMatrix);
    mHands[h]->calcJointsAlt();
  }
}

// Asking for the current row again does not restart it, so a state may call this every frame just
// to change the speed. The result tells a real start from a change of rates.
TRuvioModelSet::RowResult TRuvioModelSet::playRow(std::int32_t row, float speed) {
  if (mBody == nullptr) return RowResult::kIgnored;
  const TRuvioAnimRow* entry = animRow(row);
  // The states never ask for these; nothing to play, so the body keeps what it plays.
  if (entry == nullptr || entry->mJointAnm >= kJointAnmCount) return RowResult::kIgnored;
  RowResult result = RowResult::kRatesOnly;
  if (row != mCurrentRow) {
    mCurrentRow = static_cast<std::uint16_t>(row);
    mBlend.setAnimation(0, 0, entry->mJointAnm);
    mAnimSet.mBlends[0].mWeight = 0.0f;
    // When the animation's file was missing, the control keeps the loop mode it had.
    if (const Z3DAnimTransform* anim = mAnimSet.jointAnm(entry->mJointAnm)) mFrameCtrls[kCtrlBody].mMode = anim->mLoopMode;
    // While the jiggle runs, the row's own eyes are passed over. Otherwise an eye number out of
    // range leaves the present eyes playing.
    if (mJiggleRunning) {
      mBlend.setPatternAnm(0, kHotEyeAnm);
    } else if (entry->mEyeAnm < kEyeAnmCount) {
      mBlend.setPatternAnm(0, entry->mEyeAnm);
    }
    setHandSet(entry->mHandSet);
    result = RowResult::kStarted;
  }
  // A speed of 1.0 gives a rate of 0.5. The upper body's rate is left alone; it has its own
  // control.
  mFrameCtrls[kCtrlBody].mRate = speed * 0.5f;
  mFrameCtrls[kCtrlEyes].mRate = speed * 0.5f;
  return result;
}

TRuvioModelSet::RowResult TRuvioModelSet::playRiding(std::uint16_t anm, float speed) {
  if (mBody == nullptr || anm >= kJointAnmCount) return RowResult::kIgnored;
  RowResult result = RowResult::kRatesOnly;
  if (anm != mCurrentRow) {
    // While riding, this field holds a joint animation number, where playRow stores a row number.
    // Both methods compare against it to tell a repeat from a start. The eye animation is not
    // changed here, only its rate.
    mCurrentRow = anm;
    mBlend.setAnimation(0, 0, anm);
    mAnimSet.mBlends[0].mWeight = 0.0f;
    if (const Z3DAnimTransform* anim = mAnimSet.jointAnm(anm)) mFrameCtrls[kCtrlBody].mMode = anim->mLoopMode;
    setHandSet(0);
    result = RowResult::kStarted;
  }
  mFrameCtrls[kCtrlBody].mRate = speed * 0.5f;
  mFrameCtrls[kCtrlEyes].mRate = speed * 0.5f;
  return result;
}

void TRuvioModelSet::setHandSet(std::int32_t handSet) {
  if (!mHandsMade) return;
  // Any other number, negative ones included, shows the body's own hands. If the hand models were
  // not made, the return above leaves those hands as they are.
  const bool own = handSet != 1 && handSet != 2;
  showBodyShape(kBodyHandShapes[0], own);
  showBodyShape(kBodyHandShapes[1], own);
  for (const std::uint8_t h : {kHand2R, kHand2L}) showModel(mHands[h].get(), handSet == 1);
  for (const std::uint8_t h : {kHand3R, kHand3L}) showModel(mHands[h].get(), handSet == 2);
  showModel(mHands[kHand4R].get(), false);
}

// Spray states 0 and 1 take the upper animation from the current row, 2 carries, 5 switches the
// channel off, and the others leave it as it was. Only state 0 on foot goes on to the pump and can
// return a sound.
std::uint32_t TRuvioModelSet::updateUpperBody(std::int32_t sprayState, bool riding, float pumpRate, bool hasWater) {
  if (mBody == nullptr) return 0;
  TRuvioAnimChannel& upper = mBlend.mBodyChannels[1];
  switch (sprayState) {
    case 0:
    case 1:
      if (riding) {
        upper.mCalc = TAnmChannelPlayer::kNone;
        return 0;
      }
      // A row that names no upper animation leaves the channel as the last call set it.
      if (const TRuvioAnimRow* row = animRow(mCurrentRow); row != nullptr && row->mUpperAnm != kNoJointAnm) {
        upper.mCalc = 1;
        mBlend.setAnimation(1, 0, row->mUpperAnm);
      }
      break;
    case 2:
      upper.mCalc = 1;
      mBlend.setAnimation(1, 0, kCarryAnm);
      break;
    case 5: upper.mCalc = TAnmChannelPlayer::kNone; break;
    default: break;
  }
  if (sprayState != 0 || riding) return 0;
  Z3DFramePlayer& ctrl = mFrameCtrls[kCtrlUpper];
  ctrl.mMode = 4;
  mPumpRate = pumpRate;
  // The sign is the direction of the stroke and must survive a change of speed: with a pump rate
  // of 0.5, a rate of -0.25 becomes -0.5. With water the control's rate is not touched.
  if (!hasWater) ctrl.mRate = ctrl.mRate >= 0.0f ? pumpRate : -pumpRate;
  // Each direction has its own frame, so passing 8 on the way back or 13 on the way forward stays
  // silent.
  if (ctrl.mRate >= 0.0f) return ctrl.passed(8.0f) ? kPumpForwardSound : 0;
  return ctrl.passed(13.0f) ? kPumpBackSound : 0;
}

void TRuvioModelSet::playUpperDgrun() {
  if (mBody == nullptr) return;
  mBlend.mBodyChannels[1].mCalc = 1;
  mBlend.setAnimation(1, 0, kDgrunAnm);
  Z3DFramePlayer& ctrl = mFrameCtrls[kCtrlUpper];
  // Each call rewinds to the first frame, so this is for starting the animation, not for every
  // frame.
  ctrl.mFrame = ctrl.mStart;
  ctrl.mRate = 0.5f;
}

void TRuvioModelSet::calc(const Mtx base) {
  if (mBody == nullptr) return;
  MTXCopyMatrix(base, mBody->mBaseMatrix);
  mBlend.perform(TAnmChannelPlayer::kPerformCalc);
  // After the blender, because the hands copy the wrist matrices of this same frame.
  placeHands();
}

void TRuvioModelSet::viewCalc() {
  if (mBody == nullptr) return;
  mBody->calcView();
  for (auto& hand : mHands) {
    if (hand != nullptr) hand->calcView();
  }
}

// Pair each call with endEntry. A second call before it would save the player's own buffers as the
// previous pair, and the real ones would be lost.
void TRuvioModelSet::beginEntry() {
  mOpaque.clear();
  mTranslucent.clear();
  mSavedOpaque = gZ3DSys.mOpaqueBuffer;
  mSavedTranslucent = gZ3DSys.mTranslucentBuffer;
  gZ3DSys.mOpaqueBuffer = &mOpaque;
  gZ3DSys.mTranslucentBuffer = &mTranslucent;
}

// Belongs between beginEntry and endEntry, while the global buffer pointers lead to the player's
// own.
void TRuvioModelSet::entry() {
  if (mBody == nullptr) return;
  mBlend.perform(TAnmChannelPlayer::kPerformEntry);
  for (auto& hand : mHands) {
    if (hand != nullptr) hand->submit();
  }
}

void TRuvioModelSet::endEntry() {
  // Puts back what beginEntry saved; without that call first, null or outdated pointers would
  // become the current buffers.
  gZ3DSys.mOpaqueBuffer = mSavedOpaque;
  gZ3DSys.mTranslucentBuffer = mSavedTranslucent;
}

void TRuvioModelSet::drawBuffer(bool opaque) {
  // The mode must match the buffer and be set before it is drawn. It keeps this value afterwards.
  gZ3DSys.mDrawMode = opaque ? 3 : 4;
  (opaque ? mOpaque : mTranslucent).drawAll();
}

}  // namespace ruvio
