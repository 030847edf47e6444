// The camera-animation player.
#include "Camera/CameraAnimPlayer.h"

#include <cmath>
#include <new>

#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DTransform.h"
#include "Zutil/ZTLNameTable.h"

namespace {

constexpr char kCameraModel[] = "/common/camera/camera_model.bmd";
constexpr char kStageAnimations[] = "/scene/map/camera";
// The closing nullptr marks the end, as load is given no count.
const char* const kCommonAnimations[] = {
    "/common/camera/camera_demo_shine_get_inside.bck",
    "/common/camera/camera_demo_shine_get_outside.bck",
    "/common/camera/camera_demo_gate_in.bck",
    nullptr,
};

// Gives -1 for a missing model, name table or name, and for an index past the model's joints, so a
// result of 0 or more can index the joint matrices.
std::int32_t jointIndex(const Z3DModelResource* model, const char* name) {
  if (model == nullptr || model->mJointNames == nullptr) return -1;
  const std::int32_t i = model->mJointNames->indexOf(name);
  return i >= 0 && i < model->mJointCount ? i : -1;
}

}  // namespace

// Stops at the first part that fails. The other methods test mAnmModel, so such a player reports
// itself finished and a caller waiting for the end does not hang.
TCameraAnimPlayer::TCameraAnimPlayer() {
  mInstance = createSharedModel(kCameraModel);
  if (mInstance == nullptr) return;  // the loader has said which file is missing
  mModelData = new (std::nothrow) TAnmModelData();
  if (mModelData == nullptr) return;
  mModelData->load(kStageAnimations, kCommonAnimations);
  mAnmModel = new (std::nothrow) TAnmModel(mModelData);
  if (mAnmModel == nullptr) return;
  mAnmModel->setModel(mInstance, 0);
  const Z3DModelResource* model = mInstance->mModel;
  mPositionJoint = jointIndex(model, "cam_position");
  const std::int32_t interest = jointIndex(model, "cam_interest");
  // Both pointers are set together or not at all, which lets update test just one. They point into
  // the instance's matrices and last only as long as it does.
  if (mInstance->mJointMatrices != nullptr && mPositionJoint >= 0 && interest >= 0) {
    mPositionMatrix = &mInstance->mJointMatrices[mPositionJoint];
    mInterestMatrix = &mInstance->mJointMatrices[interest];
  }
}

TCameraAnimPlayer::~TCameraAnimPlayer() {
  // The player was built on the model data and the instance, so it goes first.
  delete mAnmModel;
  delete mModelData;
  if (mInstance != nullptr) {
    // The camera owns its model outright: nothing else shares it.
    TSharedModelData* shared = mInstance->mShared;
    // The shared data and model pointers are copied out now, because they are needed after the
    // instance is deleted.
    Z3DModelResource* model = mInstance->mModel;
    mInstance->releaseShared();
    delete mInstance;
    delete shared;
    if (model != nullptr) Z3DDisposeModelResource(model);
  }
}

const Z3DFramePlayer* TCameraAnimPlayer::frameCtrl() const {
  return mAnmModel != nullptr ? mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr;
}

bool TCameraAnimPlayer::hasAnimation(const char* name) const {
  return mAnmModel != nullptr && name != nullptr && mAnmModel->hasAnm(name, kAnmBck);
}

bool TCameraAnimPlayer::isPlaying() const {
  // Tells whether an animation is selected, not whether it still moves; isFinished answers that.
  return mAnmModel != nullptr && mAnmModel->getCurAnmIndex(kAnmBck) >= 0;
}

// The origin is kept as a pointer and read on every update, so the caller's three floats must
// outlive the animation or a call to stop.
void TCameraAnimPlayer::setAnimation(const char* name, const float* origin) {
  if (mAnmModel == nullptr || name == nullptr) return;
  mAnmModel->setBck(name);
  // The origin belongs to the caller's demo: kept only while its animation plays.
  mOrigin = isPlaying() ? origin : nullptr;
}

std::int32_t TCameraAnimPlayer::getFrames() const {
  const Z3DFramePlayer* f = frameCtrl();
  if (f == nullptr) return 0;
  // Modes 2 and 4 have no length to report and give -1, distinct from the 0 of no controller.
  if (f->mMode == 2 || f->mMode == 4) return -1;
  // An mEnd of 59 gives 120.
  return 2 * f->mEnd + 2;
}

bool TCameraAnimPlayer::isFinished() const {
  const Z3DFramePlayer* f = frameCtrl();
  return f == nullptr || (f->mState & 1) != 0;
}

void TCameraAnimPlayer::stop() {
  if (mAnmModel != nullptr) mAnmModel->setBckByIndex(-1);
  // Dropped with the animation, so the pointer is not read once the caller's array may be gone.
  mOrigin = nullptr;
}

// The frame is not clamped to the animation's range; lastFrame gives its end.
void TCameraAnimPlayer::setFrame(float frame) {
  // A frame that is not a number would never reach the end.
  if (!isPlaying() || !std::isfinite(frame)) return;
  mAnmModel->getAnmFrameCtrl(kAnmBck)->mFrame = frame;
}

float TCameraAnimPlayer::lastFrame() const {
  const Z3DFramePlayer* f = frameCtrl();
  return f != nullptr ? static_cast<float>(f->mEnd) : 0.0f;
}

// Advances the animation first, so the matrices read below belong to the new frame. Any output may
// be null, and one without a valid new value keeps what the caller had. Returns true when finished
// or without a player.
bool TCameraAnimPlayer::update(Vec* eye, Vec* target, Vec* up, float* fovy) {
  if (mAnmModel == nullptr) return true;
  mAnmModel->updateAndCalc();
  const Vec o = mOrigin != nullptr ? Vec{mOrigin[0], mOrigin[1], mOrigin[2]} : Vec{0.0f, 0.0f, 0.0f};
  if (mPositionMatrix != nullptr) {
    const Mtx& p = *mPositionMatrix;
    const Mtx& t = *mInterestMatrix;
    // A point that is not finite (damaged data) keeps the last one: the view would be lost.
    const auto put = [](Vec* out, const Vec& v) {
      if (out != nullptr && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) *out = v;
    };
    // Column 3 is the joint's translation: 100 with an origin of 50 gives 150.
    put(eye, {p[0][3] + o.x, p[1][3] + o.y, p[2][3] + o.z});
    put(target, {t[0][3] + o.x, t[1][3] + o.y, t[2][3] + o.z});
    // The second column is the joint's y axis, a direction, so the origin is not added.
    put(up, {p[0][1], p[1][1], p[2][1]});
  }
  if (fovy != nullptr && mPositionJoint >= 0 && mAnmModel->mBck != nullptr) {
    Z3DAnimation* anim = mAnmModel->mBck->mAnim;
    // The cast below relies on kind 0.
    if (anim != nullptr && anim->mKind == 0 && isPlaying()) {
      // The animation takes the player's current frame before its transform is sampled, so the
      // field of view matches the matrices.
      anim->mFrame = mAnmModel->mBck->mFrame.mFrame;
      Z3DTransformInfo info;
      static_cast<Z3DAnimTransform*>(anim)->getTransform(static_cast<std::uint16_t>(mPositionJoint), info);
      // A field of view no projection can have (an animation damaged or never meant for a camera)
      // keeps the last one.
      const float f = info.mScale[1];
      if (std::isfinite(f) && f > 0.0f && f < 180.0f) *fovy = f;
    }
  }
  return isFinished();
}
