// Small animators of layout panes that the screens call once per frame: a linear 2D tween, a pane
// driven by two tweens and an alpha ramp, and a pane moved and resized along quadratic curves.
// Each `update` answers true when its animation has finished.
#pragma once

#include <cstdint>

#include "Zutil/ZTLRect.h"

class Z2DPaneNode;

struct TLinearTween2D {
  // Steps are (target - start) / frames; 0 frames or fewer: no steps, the next update snaps.
  void start(std::int32_t frames, float targetX, float targetY, float startX, float startY);
  // Moves each axis one step's size toward its target; at both targets the steps become 0.
  bool update();

  float x = 0.0f, y = 0.0f;
  float targetX = 0.0f, targetY = 0.0f;
  float stepX = 0.0f, stepY = 0.0f;
};

// Rounding of the screens' animated values: half away from zero, then truncation.
std::int32_t roundPaneValue(float v);

class Z2DScreen;

class TAnimPane {
public:
  // The screen's pane of that id; an id the screen lacks leaves an inert object (reported once).
  TAnimPane(Z2DScreen* screen, std::uint32_t id);
  // The owner sets the pane, the alpha fields and the flags before the first update.
  TAnimPane() = default;

  bool update();

  Z2DPaneNode* pane = nullptr;
  ZTLRect baseRect;
  TLinearTween2D moveTween;
  TLinearTween2D sizeTween;
  float alpha = 255.0f;
  float alphaStep = 0.0f;
  std::int16_t alphaTarget = 255;
  std::uint8_t moveActive = 0, sizeActive = 0, alphaActive = 0;
};

struct TCurvePoint {
  std::int32_t x = 0, y = 0;
};

class TCurvePane {
public:
  void startMove(std::int32_t frames, TCurvePoint p0, TCurvePoint p1, TCurvePoint p2);
  void startSize(std::int32_t frames, TCurvePoint q0, TCurvePoint q1, TCurvePoint q2);
  // The first update applies the start point; the one that finds t above 1 applies the end point.
  bool update();

  Z2DPaneNode* pane = nullptr;
  ZTLRect baseRect;
  TCurvePoint offset;
  TCurvePoint sizeOffset;
  std::uint8_t moveActive = 0, sizeActive = 0;
  float moveT = 0.0f, moveDt = 0.0f;
  float sizeT = 0.0f, sizeDt = 0.0f;
  TCurvePoint movePoints[3];
  TCurvePoint sizePoints[3];
};
