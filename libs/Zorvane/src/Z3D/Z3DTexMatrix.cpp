// Texture-matrix calculation, loading and the blended calculation of display frames.
#include "Z3D/Z3DTexMatrix.h"

#include <cmath>
#include <cstring>

#include "Z3D/Z3DGDWriters.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTransform.h"
#include "Zmath/ZMath.h"
#include "port/console/gd/gd.h"

namespace {

// Builds the 3x4 matrix that turns a texture generator's input into texture coordinates. The mode
// in mInfo decides both steps: setInputFromMode derives mInput from the model and view matrices,
// then calc combines it with the scale, rotation and translation into mResult, which load writes.
// calcBlended runs the same two steps for an in-between frame and puts the object's state back.
constexpr Mtx kProjectionMatrix = {{0.5f, 0.0f, 0.5f, 0.0f}, {0.0f, -0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
// Maps x from -1..1 to 0..1 and flips y. The offset sits in column 3, whereas the projection
// matrix has it in column 2, where it scales with z and survives the division by z.
constexpr Mtx kOrthoMatrix = {{0.5f, 0.0f, 0.0f, 0.5f}, {0.0f, -0.5f, 0.0f, 0.5f}, {0.0f, 0.0f, 1.0f, 0.0f}};

void ClearTranslation(Mtx m) { m[0][3] = m[1][3] = m[2][3] = 0.0f; }

}  // namespace

// Mode 0 with unit scale and an identity effect matrix; mResult stays zero until calc runs.
Z3DTexMatrix::Z3DTexMatrix() : mInfo{}, mResult{}, mInput{} {
  mInfo.mProjection = 1;
  mInfo.mSRT.mScaleS = 1.0f;
  mInfo.mSRT.mScaleT = 1.0f;
  for (int i = 0; i < 4; ++i) mInfo.mEffect[i][i] = 1.0f;
}

Z3DTexMatrix::Z3DTexMatrix(const Z3DTexMatrixInfo& info) : mInfo(info), mResult{}, mInput{} {}

void Z3DTexMatrix::calc() {
  const Z3DTexSRT& t = mInfo.mSRT;
  const float s = ZMathSinS16(t.mRotation);
  const float c = ZMathCosS16(t.mRotation);
  const float cx = mInfo.mCenter[0];
  const float cy = mInfo.mCenter[1];
  float a00, a01, a10, a11, t0, t1;
  // The top mode bit chooses the texture-matrix convention; the remaining bits choose the mapping.
  if ((mInfo.mMode & 0x80) == 0) {
    a00 = t.mScaleS * c;
    a01 = -t.mScaleS * s;
    a10 = t.mScaleT * s;
    a11 = t.mScaleT * c;
    // Rotation and scale act around the centre: the point (cx, cy) lands on itself plus the
    // translation.
    t0 = t.mTransS + cx - t.mScaleS * (c * cx - s * cy);
    t1 = t.mTransT + cy - t.mScaleT * (s * cx + c * cy);
  } else {
    a00 = t.mScaleS * c;
    a01 = t.mScaleT * s;
    a10 = -t.mScaleS * s;
    a11 = t.mScaleT * c;
    t0 = (t.mTransS - 0.5f) * c - (t.mTransT - 0.5f + t.mScaleT) * s + 0.5f;
    // The T axis runs the other way here. Without rotation this is 1 - mTransT - mScaleT, so a
    // scale of 2 and a translation of 0.25 give -1.25. The centre is not used.
    t1 = -(t.mTransS - 0.5f) * s - (t.mTransT - 0.5f + t.mScaleT) * c + 0.5f;
  }
  // S: the translation in column 3; P: in column 2, for projections.
  const Mtx srt = {{a00, a01, 0.0f, t0}, {a10, a11, 0.0f, t1}, {0.0f, 0.0f, 1.0f, 0.0f}};
  const Mtx proj = {{a00, a01, t0, 0.0f}, {a10, a11, t1, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  Mtx m;
  // Products apply from right to left: the input first, then the effect matrix, then the
  // projection, and the scale and rotation last.
  switch (mInfo.mMode & 0x7F) {
    case 1: MTXMultiplyMatrix(srt, mInput, mResult); return;
    case 2:
    case 3:
    case 5:
      Z3DConcatMatrix34x44(srt, mInfo.mEffect, m);
      MTXMultiplyMatrix(m, mInput, mResult);
      return;
    // This mode does not read mInput, which setInputFromMode leaves unchanged for it.
    case 4: Z3DConcatMatrix34x44(srt, mInfo.mEffect, mResult); return;
    case 6:
      MTXMultiplyMatrix(srt, kOrthoMatrix, m);
      MTXMultiplyMatrix(m, mInput, mResult);
      return;
    case 7:
      MTXMultiplyMatrix(proj, kProjectionMatrix, m);
      MTXMultiplyMatrix(m, mInput, mResult);
      return;
    case 8:
    case 9:
    case 11:
      MTXMultiplyMatrix(proj, kProjectionMatrix, m);
      // m is both source and destination, so this relies on Z3DConcatMatrix34x44 accepting
      // overlap.
      Z3DConcatMatrix34x44(m, mInfo.mEffect, m);
      MTXMultiplyMatrix(m, mInput, mResult);
      return;
    case 10:
      MTXMultiplyMatrix(srt, kOrthoMatrix, m);
      Z3DConcatMatrix34x44(m, mInfo.mEffect, m);
      MTXMultiplyMatrix(m, mInput, mResult);
      return;
    default: std::memcpy(mResult, srt, sizeof(Mtx)); return;
  }
}

void Z3DTexMatrix::load(std::uint32_t slot) const {
  const Z3DSys& sys = gZ3DSys;
  const std::uint32_t bits23 = 0xC;
  // The matrix words follow a five-byte command header. The address must be taken before
  // Z3DWriteTexMatrix moves the cursor.
  const void* words = GDCurrentList != nullptr ? GDCurrentList->cursor + 5 : nullptr;
  Z3DPort().captureTexMatrix(sys.mCurrentModel, this, words, mInfo.mProjection == 1 ? 8 : 12,
                             (sys.mFlags & bits23) != bits23, &mInfo.mSRT, mResult, sys.mViewMatrix);
  // A matrix takes three rows, so slot 0 loads at 30 and slot 7 at 51.
  Z3DWriteTexMatrix(mResult, 30 + 3 * slot, mInfo.mProjection);
}

void Z3DTexMatrix::setInputFromMode(const Mtx model, const Mtx view, bool useModel) {
  switch (mInfo.mMode & 0x7F) {
    case 1:
    case 6:
    case 7:
      if (useModel) {
        MTXMultiplyMatrix(view, model, mInput);
      } else {
        MTXCopyMatrix(view, mInput);
      }
      // Without translation the mapping depends on orientation and scale, not on position.
      ClearTranslation(mInput);
      return;
    case 2:
    case 8:
      if (useModel) {
        MTXCopyMatrix(model, mInput);
      } else {
        // With the model matrix switched off, identity takes its place.
        MTXMakeIdentity(mInput);
      }
      return;
    case 3:
    case 9:
      if (useModel) {
        MTXMultiplyMatrix(view, model, mInput);
      } else {
        MTXCopyMatrix(view, mInput);
      }
      return;
    case 5:
    case 10:
    case 11:
      if (useModel) {
        MTXCopyMatrix(model, mInput);
        ClearTranslation(mInput);
      } else {
        MTXMakeIdentity(mInput);
      }
      return;
    // The modes that end here are those for which calc ignores mInput.
    default: return;
  }
}

void Z3DTexMatrix::calcBlended(const Mtx model, const Mtx view, std::uint32_t useModel, const Z3DTexSRT* previous,
                               const Z3DTexSRT& current, float weight, float out[12]) {
  // Everything calc and setInputFromMode overwrite is saved, so the regular matrix is unchanged
  // afterwards.
  const Z3DTexSRT savedSRT = mInfo.mSRT;
  Mtx savedInput, savedResult;
  std::memcpy(savedInput, mInput, sizeof(Mtx));
  std::memcpy(savedResult, mResult, sizeof(Mtx));

  Z3DTexSRT srt = current;
  // Without a previous frame, or at full weight, the current values are used as they are.
  if (previous != nullptr && weight < 1.0f) {
    const Z3DTexSRT& p = *previous;
    srt.mScaleS = (current.mScaleS - p.mScaleS) * weight + p.mScaleS;
    srt.mScaleT = (current.mScaleT - p.mScaleT) * weight + p.mScaleT;
    // The signed 16-bit difference takes the shorter way round.
    const auto turn = static_cast<std::int16_t>(current.mRotation - p.mRotation);
    // From 30000 to -30000 the difference wraps to 5536; at weight 0.5 the sum is 32768, which the
    // cast wraps to -32768, halfway along the short arc.
    srt.mRotation = static_cast<std::int16_t>(Z3DTruncate(static_cast<float>(turn) * weight + p.mRotation));
    // Both axes must pass the test: S going from 0.95 to 0.05 keeps the current S and T unblended,
    // while 0.2 to 0.4 at weight 0.5 gives 0.3.
    const float ds = current.mTransS - p.mTransS;
    const float dt = current.mTransT - p.mTransT;
    // A jump of half a texture or more is a cut, not a movement.
    if (std::fabs(ds) < 0.5f && std::fabs(dt) < 0.5f) {
      srt.mTransS = ds * weight + p.mTransS;
      srt.mTransT = dt * weight + p.mTransT;
    }
  }
  // Installed only now, after the last read of current, so current may refer to mInfo.mSRT itself.
  mInfo.mSRT = srt;
  setInputFromMode(model, view, useModel != 0);
  calc();
  // out receives the three rows of four floats one after another.
  std::memcpy(out, mResult, sizeof(Mtx));

  mInfo.mSRT = savedSRT;
  std::memcpy(mInput, savedInput, sizeof(Mtx));
  std::memcpy(mResult, savedResult, sizeof(Mtx));
}
