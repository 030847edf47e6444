// The kind-2 solver: the group's centre seen from the +Z side, farther as the players spread.
#include <cmath>

#include "Camera/CameraMath.h"
#include "Camera/PolarSubCamera.h"

void CPolarSubCamera::solveMultiTarget() {
  const TCameraMultiTargets& list = mMultiTargets;
  if (list.mCount == 0) {
    mSolver.mDesiredTarget = mFinalTarget;
    mSolver.mBaseEye = mFinalEye;
  } else {
    Vec c{0.0f, 0.0f, 0.0f};
    for (std::uint8_t i = 0; i < list.mCount; ++i) {
      c.x += list.mEntries[i].position->x;
      c.y += list.mEntries[i].position->y;
      c.z += list.mEntries[i].position->z;
    }
    const float n = static_cast<float>(list.mCount);
    c = {c.x / n, c.y / n + mParams.mSLAtOffsetY, c.z / n};
    float spread = 0.0f;
    for (std::uint8_t i = 0; i < list.mCount; ++i) {
      for (std::uint8_t j = i + 1; j < list.mCount; ++j) {
        const Vec& a = *list.mEntries[i].position;
        const Vec& b = *list.mEntries[j].position;
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        spread = std::fmax(spread, std::sqrt(dx * dx + dy * dy + dz * dz));
      }
    }
    float f = 1.5f * spread + 300.0f;
    if (f > mParams.mSLDistMax) {
      f = mParams.mSLDistMax;
    } else if (f < mParams.mSLDistMin) {
      f = mParams.mSLDistMin;
    }
    const float range = mParams.mSLDistMax - mParams.mSLDistMin;
    const float t = range == 0.0f ? 0.0f : (f - mParams.mSLDistMin) / range;
    const std::int16_t pitch = static_cast<std::int16_t>(
        static_cast<std::int32_t>(mParams.mSLXAngleMin + (mParams.mSLXAngleMax - mParams.mSLXAngleMin) * t));
    mSolver.mDesiredTarget = c;
    polarToCartesian(c, &mSolver.mBaseEye, f, pitch, 0);
  }
  // The polar solve finishes the frame: it keeps this base eye and adds no lead or corrections,
  // but runs the holds, the height follow with the look point's jump offset, the blend and chases.
  polarSolve();
}
