// The pane animators: tween steps and their snap to the target, the alpha ramp's late stop, the
// curve's points and finishing update, and an animator whose pane the layout lacks.
#include <vector>

#include <gtest/gtest.h>

#include "Screen/PaneAnim.h"
#include "Z2D/Z2DScreen.h"

namespace {

TEST(LinearTween2D, StepsTowardTheTargetAndSnapsTheLastBit) {
  struct Case {
    const char* name;
    std::int32_t frames;
    float from, to;
    float stepOverride;  // 0: the step start() computes
    std::vector<float> values;  // after each update; done on the last
  };
  const Case cases[] = {
      {"exact steps", 4, 0.0f, 100.0f, 0.0f, {25.0f, 50.0f, 75.0f, 100.0f}},
      // 10 / 3 in single precision sums to 10 exactly on the third step.
      {"a third", 3, 0.0f, 10.0f, 0.0f, {3.33333325f, 6.66666651f, 10.0f}},
      // A step a little short: three steps end just below, the fourth snaps.
      {"a short third", 3, 0.0f, 10.0f, 3.333333f, {3.333333f, 6.666666f, 9.999999f, 10.0f}},
      {"downward", 4, 10.0f, 0.0f, 0.0f, {7.5f, 5.0f, 2.5f, 0.0f}},
      {"downward with a step of the wrong sign", 4, 10.0f, 0.0f, 2.5f, {7.5f, 5.0f, 2.5f, 0.0f}},
      {"no frames", 0, 3.0f, 8.0f, 0.0f, {8.0f}},
      {"negative frames", -2, 3.0f, -8.0f, 0.0f, {-8.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLinearTween2D t;
    t.start(c.frames, c.to, -c.to, c.from, -c.from);
    if (c.stepOverride != 0.0f) {
      t.stepX = c.stepOverride;
      t.stepY = -c.stepOverride;
    }
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      const bool done = t.update();
      EXPECT_EQ(t.x, c.values[i]) << "update " << i + 1;
      EXPECT_EQ(t.y, -c.values[i]) << "update " << i + 1;
      EXPECT_EQ(done, i + 1 == c.values.size()) << "update " << i + 1;
    }
    EXPECT_EQ(t.stepX, 0.0f);
    EXPECT_EQ(t.stepY, 0.0f);
  }
}

struct AnimLayout {
  AnimLayout() {
    pane = new Z2DPaneNode(&screen, Z2DPaneNode::kKindPane, true, Z2DFourCC("mv_a"), ZTLRect{40, 30, 140, 80});
  }
  Z2DScreen screen;
  Z2DPaneNode* pane;  // owned by the screen
};

TEST(AnimPane, MovesAndResizesFromItsRectangle) {
  AnimLayout l;
  TAnimPane a(&l.screen, Z2DFourCC("mv_a"));
  ASSERT_EQ(a.pane, l.pane);
  a.moveTween.start(2, 11.0f, -3.0f, 0.0f, 0.0f);  // 5.5 rounds away from zero to 6
  a.sizeTween.start(2, 50.0f, 20.0f, 100.0f, 50.0f);
  a.moveActive = a.sizeActive = 1;
  EXPECT_FALSE(a.update());
  EXPECT_EQ(l.pane->mRect, (ZTLRect{46, 28, 46 + 75, 28 + 35}));  // -1.5 rounds to -2
  EXPECT_TRUE(a.update());
  EXPECT_EQ(l.pane->mRect, (ZTLRect{51, 27, 51 + 50, 27 + 20}));
}

TEST(AnimPane, AlphaRampStopsOneUpdateAfterItsTarget) {
  struct Case {
    float start, step;
    std::int16_t target;
    std::vector<int> alphas;  // pane alpha after each update; done on the last
  };
  const Case cases[] = {
      {0.0f, 51.0f, 255, {51, 102, 153, 204, 255, 255}},
      {255.0f, -100.0f, 0, {155, 55, 0, 0}},
      {200.0f, 30.0f, 100, {230}},  // already past: one update adds the step and stops
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    AnimLayout l;
    TAnimPane a(&l.screen, Z2DFourCC("mv_a"));
    a.alpha = c.start;
    a.alphaStep = c.step;
    a.alphaTarget = c.target;
    a.alphaActive = 1;
    for (std::size_t i = 0; i < c.alphas.size(); ++i) {
      const bool done = a.update();
      EXPECT_EQ(l.pane->mAlpha, c.alphas[i]) << "update " << i + 1;
      EXPECT_EQ(done, i + 1 == c.alphas.size()) << "update " << i + 1;
    }
    EXPECT_EQ(l.pane->mRect, (ZTLRect{40, 30, 140, 80})) << "an alpha ramp neither moves nor resizes";
  }
}

TEST(AnimPane, AnIdTheLayoutLacksGivesAnAnimationThatStillFinishes) {
  AnimLayout l;
  TAnimPane a(&l.screen, Z2DFourCC("none"));
  EXPECT_EQ(a.pane, nullptr);
  a.moveTween.start(2, 10.0f, 10.0f, 0.0f, 0.0f);
  a.moveActive = 1;
  a.alphaStep = -128.0f;
  a.alphaTarget = 0;
  a.alphaActive = 1;
  int updates = 1;
  while (!a.update()) ASSERT_LT(++updates, 10);
  EXPECT_EQ(updates, 3);
  EXPECT_EQ(l.pane->mRect, (ZTLRect{40, 30, 140, 80}));
  EXPECT_EQ(l.pane->mAlpha, 255);
}

TEST(CurvePane, FollowsTheCurveAndAppliesTheEndPointTwice) {
  AnimLayout l;
  TCurvePane c;
  c.pane = l.pane;
  c.baseRect = l.pane->mRect;
  c.startMove(2, {0, 0}, {100, 0}, {100, 100});
  c.startSize(1, {0, 0}, {-20, 10}, {-40, 20});
  const ZTLRect expected[] = {
      {40, 30, 140, 80},                        // t = 0 both
      {115, 55, 115 + 60, 55 + 70},             // move t = 0.5, size t = 1
      {140, 130, 140 + 60, 130 + 70},           // move t = 1, size ends (t > 1)
      {140, 130, 140 + 60, 130 + 70},           // move ends
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const bool done = c.update();
    EXPECT_EQ(l.pane->mRect, expected[i]) << "update " << i + 1;
    EXPECT_EQ(done, i == 3) << "update " << i + 1;
  }
  EXPECT_EQ(c.offset.x, 100);
  EXPECT_EQ(c.offset.y, 100);
}

TEST(CurvePane, NoFramesOrFewerEndsOnTheSecondUpdate) {
  for (std::int32_t frames : {0, -3}) {
    SCOPED_TRACE(frames);
    AnimLayout l;
    TCurvePane c;
    c.pane = l.pane;
    c.baseRect = l.pane->mRect;
    c.startMove(frames, {0, 0}, {5, 5}, {-10, 20});
    c.startSize(frames, {0, 0}, {5, 5}, {7, -9});
    EXPECT_FALSE(c.update());
    EXPECT_EQ(l.pane->mRect, (ZTLRect{40, 30, 140, 80}));
    EXPECT_TRUE(c.update());
    EXPECT_EQ(l.pane->mRect, (ZTLRect{30, 50, 30 + 107, 50 + 41}));
  }
}

}  // namespace
