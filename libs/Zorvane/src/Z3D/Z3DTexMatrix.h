// Texture matrices: the record of the material files (projection, mapping mode, centre, scale,
// rotation, translation, effect matrix) with the input matrix its owner supplies and the 3x4
// result that is loaded into a texture-matrix slot.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

struct Z3DTexSRT {
  float mScaleS, mScaleT;
  std::int16_t mRotation;  // 0x8000 is half a turn
  std::uint8_t mPad[2];
  float mTransS, mTransT;
};
static_assert(sizeof(Z3DTexSRT) == 20);

// The 100-byte texture-matrix record of the material files.
struct Z3DTexMatrixInfo {
  std::uint8_t mProjection;  // 1: a 2x4 matrix is loaded, else 3x4
  std::uint8_t mMode;        // bits 0-6 the mapping mode, bit 7 the offset form of the SRT matrix
  std::uint8_t mPad[2];
  float mCenter[3];
  Z3DTexSRT mSRT;
  float mEffect[4][4];
};
static_assert(sizeof(Z3DTexMatrixInfo) == 100);

class Z3DTexMatrix {
public:
  // Projection 1, mode 0, centre 0, scale 1, no rotation or translation, the identity effect.
  Z3DTexMatrix();
  explicit Z3DTexMatrix(const Z3DTexMatrixInfo& info);

  // The result matrix from the SRT, the effect matrix and the input matrix by the mapping mode.
  void calc();
  // Reports the matrix to the frame interpolation and writes it as texture matrix 30 + 3 * slot
  // into the current display list.
  void load(std::uint32_t slot) const;
  // The input matrix for the mapping mode from the model matrix and the view matrix; without
  // `useModel` the model matrix counts as the identity. Modes that take no input leave it alone.
  void setInputFromMode(const Mtx model, const Mtx view, bool useModel);
  // The result for a display frame between two logic frames, written to `out`; the record is left
  // bit for bit as it was.
  void calcBlended(const Mtx model, const Mtx view, std::uint32_t useModel, const Z3DTexSRT* previous,
                   const Z3DTexSRT& current, float weight, float out[12]);

  Z3DTexMatrixInfo mInfo;
  Mtx mResult;
  Mtx mInput;
};
