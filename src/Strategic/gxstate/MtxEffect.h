// Secondary motion of single joints: a swing that lags behind and springs back, and a pendulum
// that hangs from the joint. A table lists a model's joints, makes one effect per joint with its
// own parameter file and installs the joint callbacks that rewrite the joint's matrix.
#pragma once

#include <cstdint>

#include "System/ParamBlock.h"
#include "port/console/mtx/mtx.h"

struct Z3DModelInstance;
class Z3DNode;

class TMtxEffectBase {
 public:
  enum : std::uint16_t { kActive = 0x1, kResetPending = 0x2 };

  virtual ~TMtxEffectBase() = default;
  virtual TParamBlock* getParams() = 0;
  // Reads the effect's file (mPath) over its defaults; a value that is not finite keeps its
  // default, reported with the file.
  virtual void loadParams() = 0;
  // One calculation of the joint whose current matrix is `j`. A state that has become non-finite
  // (a zero length, a zero rotation) writes nothing and starts again from the joint's next state.
  virtual void apply(Mtx j) = 0;
  void setActive(bool on) {
    mFlags = static_cast<std::uint16_t>(on ? (mFlags | kActive) : (mFlags & ~kActive));
  }
  bool isActive() const { return (mFlags & kActive) != 0; }

  std::uint16_t mFlags = 0;
  // The instance and joint the callback writes back to (beside the library's current matrix).
  Z3DModelInstance* mModel = nullptr;
  std::uint16_t mJoint = 0;
  char mPath[64] = {};
};

class TMtxSwingEffect : public TMtxEffectBase {
 public:
  struct TParams : TParamBlock {
    explicit TParams(const char* path) : TParamBlock(path) {}
    TParamT<float> mPosAccel{this, "mPosAccel", 0.0f};
    TParamT<float> mPosBrake{this, "mPosBrake", 0.0f};
    TParamT<float> mPosLimit{this, "mPosLimit", 0.0f};
    TParamT<float> mQuatAccel{this, "mQuatAccel", 0.0f};
    TParamT<float> mQuatBrake{this, "mQuatBrake", 0.0f};
  };

  TMtxSwingEffect() : mParams(mPath) {}
  TParamBlock* getParams() override { return &mParams; }
  void loadParams() override;
  void apply(Mtx j) override;
  // How far the written translation lies from the joint's animated one (zero while inactive).
  Vec appliedOffset() const;

  Vec mVelocity = {0, 0, 0};
  Vec mPosition = {0, 0, 0};
  Quaternion mRotVelocity = {0, 0, 0, 0};
  Quaternion mRotation = {0, 0, 0, 1};
  TParams mParams;
  // The joint's animated translation at the latest call.
  Vec mJointPos = {0, 0, 0};
};

class TMtxVibrationEffect : public TMtxEffectBase {
 public:
  struct TParams : TParamBlock {
    explicit TParams(const char* path) : TParamBlock(path) {}
    TParamT<TParamVec> mAcc{this, "mAcc", TParamVec{0.0f, -4.0f, 0.0f}};
    TParamT<float> mL{this, "mL", 50.0f};
    TParamT<float> mBrake{this, "mBrake", 0.7f};
    TParamT<float> mVelScale{this, "mVelScale", 1.0f};
  };

  // negate: type 2, which writes the negated axes.
  explicit TMtxVibrationEffect(bool negate) : mParams(mPath), mNegate(negate) {}
  TParamBlock* getParams() override { return &mParams; }
  void loadParams() override;
  void apply(Mtx j) override;

  Vec mTip = {0, 0, 0};
  Vec mVelocity = {0, 0, 0};
  TParams mParams;
  bool mNegate;
};

// The standard conversion of a rotation matrix to a quaternion.
Quaternion mtxToQuat(const Mtx m);

class TMtxEffectTable {
 public:
  TMtxEffectTable() = default;
  ~TMtxEffectTable();
  TMtxEffectTable(const TMtxEffectTable&) = delete;
  TMtxEffectTable& operator=(const TMtxEffectTable&) = delete;

  // Makes the effects, loads "/<folder>/MtxEffect<joint>.prm" for each and installs the
  // callbacks. Joints the model does not have and unknown types are skipped (their entry empty).
  void init(Z3DModelInstance* model, const char* folder);
  // Binds each effect to its joint again after the model's joints were set up anew.
  void rebindJoints();
  // The effect of entry `i` (null: none made).
  TMtxEffectBase* effect(std::uint16_t i) const { return mEffects != nullptr && i < mCount ? mEffects[i] : nullptr; }
  // Switches every effect, or that of entry `i`, on or off.
  void setActive(bool on);
  void setActive(std::uint16_t i, bool on);

  std::uint16_t mCount = 0;
  std::uint8_t* mTypes = nullptr;
  std::uint16_t* mJoints = nullptr;
  Z3DModelInstance* mModel = nullptr;
  TMtxEffectBase** mEffects = nullptr;
};
