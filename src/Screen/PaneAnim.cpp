#include "Screen/PaneAnim.h"

#include <limits>

#include "Z2D/Z2DScreen.h"
#include "port/console/os/os.h"

void TLinearTween2D::start(std::int32_t frames, float toX, float toY, float fromX, float fromY) {
  x = fromX;
  y = fromY;
  targetX = toX;
  targetY = toY;
  if (frames > 0) {
    stepX = (toX - fromX) / static_cast<float>(frames);
    stepY = (toY - fromY) / static_cast<float>(frames);
  } else {
    stepX = 0.0f;
    stepY = 0.0f;
  }
}

namespace {

// Only the step's size counts: the direction comes from where the target lies. A zero step (a
// tween started over no frames) snaps at once rather than standing still short of the target.
void stepToward(float& current, float target, float step) {
  const float d = target - current;
  const float s = step < 0.0f ? -step : step;
  if (s == 0.0f) {
    current = target;
  } else if (d <= 0.0f) {
    current = s + d < 0.0f ? current - s : target;
  } else {
    current = d - s > 0.0f ? current + s : target;
  }
}

}  // namespace

bool TLinearTween2D::update() {
  stepToward(x, targetX, stepX);
  stepToward(y, targetY, stepY);
  if (x != targetX || y != targetY) return false;
  stepX = 0.0f;
  stepY = 0.0f;
  return true;
}

std::int32_t roundPaneValue(float v) { return static_cast<std::int32_t>(v > 0.0f ? v + 0.5f : v - 0.5f); }

TAnimPane::TAnimPane(Z2DScreen* screen, std::uint32_t id) {
  pane = screen != nullptr ? screen->search(id) : nullptr;
  if (pane != nullptr) {
    baseRect = pane->mRect;
  } else {
    // The animation still runs and finishes, so the screen's own steps go on; nothing is shown.
    OSPrintReport("[screen] no pane '%c%c%c%c' (0x%08X) in the layout; its animation moves nothing\n",
                  static_cast<char>(id >> 24), static_cast<char>(id >> 16), static_cast<char>(id >> 8),
                  static_cast<char>(id), id);
  }
}

bool TAnimPane::update() {
  if (moveActive == 1) {
    if (moveTween.update()) moveActive = 0;
    if (pane != nullptr)
      pane->move(roundPaneValue(moveTween.x) + baseRect.x1, roundPaneValue(moveTween.y) + baseRect.y1);
  }
  if (sizeActive == 1) {
    if (sizeTween.update()) sizeActive = 0;
    if (pane != nullptr) pane->resize(roundPaneValue(sizeTween.x), roundPaneValue(sizeTween.y));
  }
  if (alphaActive == 1) {
    // The finish test looks at the value before this update's step, which is still added.
    if ((alphaStep < 0.0f && alpha <= alphaTarget) || (alphaStep >= 0.0f && alpha >= alphaTarget)) alphaActive = 0;
    alpha += alphaStep;
    if (pane != nullptr) {
      pane->mAlpha = alpha <= 0.0f ? 0 : alpha >= 255.0f ? 255 : static_cast<std::uint8_t>(alpha);
    }
  }
  if (moveActive != 0 || sizeActive != 0) return false;
  return alphaActive == 0;
}

namespace {

// No frames, or fewer: an infinite step, so the second update ends the curve. (A negative step
// would walk t away from 1 and the curve would never end.)
float curveDt(std::int32_t frames) {
  return frames > 0 ? 1.0f / static_cast<float>(frames) : std::numeric_limits<float>::infinity();
}

}  // namespace

void TCurvePane::startMove(std::int32_t frames, TCurvePoint p0, TCurvePoint p1, TCurvePoint p2) {
  moveT = 0.0f;
  moveDt = curveDt(frames);
  movePoints[0] = p0;
  movePoints[1] = p1;
  movePoints[2] = p2;
  moveActive = 1;
}

void TCurvePane::startSize(std::int32_t frames, TCurvePoint q0, TCurvePoint q1, TCurvePoint q2) {
  sizeT = 0.0f;
  sizeDt = curveDt(frames);
  sizePoints[0] = q0;
  sizePoints[1] = q1;
  sizePoints[2] = q2;
  sizeActive = 1;
}

namespace {

// One step along a curve: clamps t past 1 (which ends the curve) and returns the point at t.
TCurvePoint curveStep(float& t, float dt, std::uint8_t& active, const TCurvePoint (&p)[3]) {
  float u = t;
  if (u > 1.0f) {
    t = 1.0f;
    u = 1.0f;
    active = 0;
  }
  const float a = (1.0f - u) * (1.0f - u);
  const float b = 2.0f * (1.0f - u) * u;
  const float c = u * u;
  TCurvePoint out;
  out.x = roundPaneValue(a * static_cast<float>(p[0].x) + b * static_cast<float>(p[1].x) + c * static_cast<float>(p[2].x));
  out.y = roundPaneValue(a * static_cast<float>(p[0].y) + b * static_cast<float>(p[1].y) + c * static_cast<float>(p[2].y));
  t += dt;
  return out;
}

}  // namespace

bool TCurvePane::update() {
  if (moveActive == 1) {
    offset = curveStep(moveT, moveDt, moveActive, movePoints);
    if (pane != nullptr) pane->move(offset.x + baseRect.x1, static_cast<std::int16_t>(offset.y) + baseRect.y1);
  }
  if (sizeActive == 1) {
    sizeOffset = curveStep(sizeT, sizeDt, sizeActive, sizePoints);
    if (pane != nullptr)
      pane->resize(sizeOffset.x + baseRect.width(), static_cast<std::int16_t>(sizeOffset.y) + baseRect.height());
  }
  if (moveActive != 0) return false;
  return sizeActive == 0;
}
