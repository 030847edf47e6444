// A 3D curve through a list of points: a natural cubic spline per axis over the common chord-length
// parameter, 0 at the first point and 1 at the last. Degenerate input never gives NaN: an interval
// shorter than 0.0001 in parameter is flat at its first point, and a curve whose points all
// coincide is that point.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

class TCubicSpline3 {
public:
  // Points at (i, i, i), not built.
  explicit TCubicSpline3(std::int32_t count);
  ~TCubicSpline3();
  TCubicSpline3(const TCubicSpline3&) = delete;
  TCubicSpline3& operator=(const TCubicSpline3&) = delete;

  void setPoint(std::int32_t i, float x, float y, float z) {
    mX[i] = x;
    mY[i] = y;
    mZ[i] = z;
    mReady = 0;
  }
  // The parameters and the three axes' second-derivative terms; marks the spline ready.
  void build();
  // One axis at parameter t: `values` and `terms` are that axis's points and terms.
  float evaluate(float t, const float* params, const float* values, const float* terms) const;
  // The point at t clamped to [0, 1], building the spline first when it is not ready.
  void getPoint(float t, Vec* out);

  std::int32_t getCount() const { return mCount; }
  // The parameter of point i (valid once built).
  float getKnot(std::int32_t i) const { return mT[i]; }
  bool isReady() const { return mReady != 0; }
  // False when its arrays found no room: it then holds no points and must not be used.
  bool hasRoom() const { return mT != nullptr; }

  std::int32_t mCount;
  float* mX;
  float* mY;
  float* mZ;
  // Second derivatives divided by 6, per axis.
  float* mTermX;
  float* mTermY;
  float* mTermZ;
  float* mT;
  float* mH;
  float* mWork;
  std::int32_t mReady = 0;

private:
  void solveAxis(const float* values, float* terms);
};
