// Projection builders: 4x4 camera projections and 3x4 texture projections. Every element a
// builder does not name is written as 0.
#include <cmath>
#include <cstring>

#include "port/console/mtx/mtx.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// 1 / tan(fovY / 2), fovY in degrees; shared by the camera and texture perspectives.
float CotangentOfHalf(float fovY) { return 1.0f / std::tan(fovY * 0.5f * kDegreesToRadians); }

}  // namespace

void MTXMakeFrustumProjection(Mtx44 m, float t, float b, float l, float r, float n, float f) {
  std::memset(m, 0, sizeof(Mtx44));
  m[0][0] = 2.0f * n / (r - l);
  // The off-centre terms multiply z, so the later division by w = -z turns them into a constant
  // shift; a window symmetric about the axis makes them 0. The pairs r and l, t and b, and f and n
  // must differ, as their differences are divisors.
  m[0][2] = (r + l) / (r - l);
  m[1][1] = 2.0f * n / (t - b);
  m[1][2] = (t + b) / (t - b);
  // With n = 1 and f = 11 the row is (-0.1, -1.1): z = -1 gives -1 over w = 1, and z = -11 gives 0
  // over w = 11.
  m[2][2] = -n / (f - n);
  m[2][3] = -(n * f) / (f - n);
  m[3][2] = -1.0f;
}

void MTXMakePerspectiveProjection(Mtx44 m, float fovY, float aspect, float n, float f) {
  float k = CotangentOfHalf(fovY);
  std::memset(m, 0, sizeof(Mtx44));
  m[0][0] = k / aspect;
  m[1][1] = k;
  m[2][2] = -n / (f - n);
  m[2][3] = -(n * f) / (f - n);
  m[3][2] = -1.0f;
}

void MTXMakeOrthoProjection(Mtx44 m, float t, float b, float l, float r, float n, float f) {
  std::memset(m, 0, sizeof(Mtx44));
  m[0][0] = 2.0f / (r - l);
  // w stays 1 here, so the window's offset sits in the translation column instead of the z column.
  m[0][3] = -(r + l) / (r - l);
  m[1][1] = 2.0f / (t - b);
  m[1][3] = -(t + b) / (t - b);
  m[2][2] = -1.0f / (f - n);
  m[2][3] = -f / (f - n);
  m[3][3] = 1.0f;
}

void MTXMakeTextureFrustum(Mtx m, float t, float b, float l, float r, float n, float scaleS,
                           float scaleT, float transS, float transT) {
  std::memset(m, 0, sizeof(Mtx));
  m[0][0] = (2.0f * n / (r - l)) * scaleS;
  // The third row yields -z as the divisor, so transS is subtracted here to come out added after
  // the division. With scaleS and transS both 0.5, the window's edges l and r land on 0 and 1.
  m[0][2] = ((r + l) / (r - l)) * scaleS - transS;
  m[1][1] = (2.0f * n / (t - b)) * scaleT;
  m[1][2] = ((t + b) / (t - b)) * scaleT - transT;
  m[2][2] = -1.0f;
}

void MTXMakeTexturePerspective(Mtx m, float fovY, float aspect, float scaleS, float scaleT,
                               float transS, float transT) {
  float k = CotangentOfHalf(fovY);
  std::memset(m, 0, sizeof(Mtx));
  m[0][0] = (k / aspect) * scaleS;
  m[0][2] = -transS;
  m[1][1] = k * scaleT;
  m[1][2] = -transT;
  m[2][2] = -1.0f;
}

void MTXMakeTextureOrtho(Mtx m, float t, float b, float l, float r, float scaleS, float scaleT,
                         float transS, float transT) {
  std::memset(m, 0, sizeof(Mtx));
  m[0][0] = (2.0f / (r - l)) * scaleS;
  // The divisor is the constant 1 from the last row, so the translation is added with its own
  // sign.
  m[0][3] = -((r + l) / (r - l)) * scaleS + transS;
  m[1][1] = (2.0f / (t - b)) * scaleT;
  m[1][3] = -((t + b) / (t - b)) * scaleT + transT;
  m[2][3] = 1.0f;
}
