#include "Enemy/CubicSpline.h"

#include <cmath>
#include <initializer_list>
#include <new>

namespace {

constexpr float kTiny = 0.0001f;

}  // namespace

TCubicSpline3::TCubicSpline3(std::int32_t count) : mCount(count > 0 ? count : 0) {
  const std::int32_t n = mCount > 0 ? mCount : 1;
  float** arrays[] = {&mX, &mY, &mZ, &mTermX, &mTermY, &mTermZ, &mT, &mH, &mWork};
  bool room = true;
  for (float** a : arrays) {
    *a = new (std::nothrow) float[n]();
    room = room && *a != nullptr;
  }
  // The game's heaps give null when full: then the curve holds nothing (hasRoom() says so).
  if (!room) {
    for (float** a : arrays) {
      delete[] *a;
      *a = nullptr;
    }
    mCount = 0;
    return;
  }
  for (std::int32_t i = 0; i < mCount; ++i) mX[i] = mY[i] = mZ[i] = static_cast<float>(i);
}

TCubicSpline3::~TCubicSpline3() {
  for (float* a : {mX, mY, mZ, mTermX, mTermY, mTermZ, mT, mH, mWork}) delete[] a;
}

void TCubicSpline3::build() {
  const std::int32_t n = mCount;
  // Two points need their parameters (0 and 1) too, though they are joined by a line.
  if (n >= 2) {
    mT[0] = 0.0f;
    for (std::int32_t i = 1; i < n; ++i) {
      const float dx = mX[i] - mX[i - 1], dy = mY[i] - mY[i - 1], dz = mZ[i] - mZ[i - 1];
      mT[i] = mT[i - 1] + std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    // All points in one place: every parameter stays 0 and the curve is that point.
    const float total = mT[n - 1];
    if (total > 0.0f) {
      for (std::int32_t i = 1; i < n; ++i) mT[i] /= total;
    }
    if (n > 2) {
      solveAxis(mX, mTermX);
      solveAxis(mY, mTermY);
      solveAxis(mZ, mTermZ);
    }
  }
  mReady = 1;
}

void TCubicSpline3::solveAxis(const float* v, float* z) {
  const std::int32_t n = mCount;
  float* const t = mT;
  float* const h = mH;
  float* const s = mWork;
  for (std::int32_t i = 0; i < n - 1; ++i) {
    h[i] = t[i + 1] - t[i];
    s[i] = std::fabs(h[i]) < kTiny ? 0.0f : (v[i + 1] - v[i]) / h[i];
  }
  z[0] = 0.0f;
  z[n - 1] = 0.0f;
  // The right-hand sides go into z and the diagonal into the work array as the slopes are used up.
  float* const d = mWork;
  float previousSlope = s[0];
  float slope = s[1];
  d[1] = 2.0f * (t[2] - t[0]);
  z[1] = slope - previousSlope - h[0] * z[0];
  for (std::int32_t i = 1; i <= n - 3; ++i) {
    if (std::fabs(d[i]) < kTiny) d[i] = kTiny;
    const float c = h[i] / d[i];
    const float nextSlope = s[i + 1];
    z[i + 1] = (nextSlope - slope) - c * z[i];
    d[i + 1] = 2.0f * (t[i + 2] - t[i]) - c * h[i];
    slope = nextSlope;
  }
  z[n - 2] -= h[n - 2] * z[n - 1];
  // The last pivot is held off zero like the others.
  if (std::fabs(d[n - 2]) < kTiny) d[n - 2] = kTiny;
  for (std::int32_t i = n - 2; i >= 1; --i) z[i] = (z[i] - h[i] * z[i + 1]) / d[i];
}

float TCubicSpline3::evaluate(float t, const float* params, const float* v, const float* z) const {
  const std::int32_t n = mCount;
  if (n <= 0) return 0.0f;
  if (n == 1) return v[0];
  if (n == 2) return (1.0f - t) * v[0] + t * v[1];
  std::int32_t lo = 0, hi = n - 1;
  while (lo < hi) {
    const std::int32_t mid = (lo + hi) / 2;
    if (t > params[mid]) lo = mid + 1;
    else hi = mid;
  }
  const std::int32_t i = lo > 0 ? lo - 1 : 0;
  const float u = t - params[i];
  const float h = params[i + 1] - params[i];
  // An interval of no length is its first point.
  if (std::fabs(h) < kTiny) return v[i];
  return v[i] + u * ((v[i + 1] - v[i]) / h - (2.0f * z[i] + z[i + 1]) * h + u * (3.0f * z[i] + (z[i + 1] - z[i]) * u / h));
}

void TCubicSpline3::getPoint(float t, Vec* out) {
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  if (mReady == 0) build();
  *out = {evaluate(t, mT, mX, mTermX), evaluate(t, mT, mY, mTermY), evaluate(t, mT, mZ, mTermZ)};
}
