// The natural cubic spline: chord-length parameters, the curve through its points, the ends, and
// degenerate point lists (coincident neighbours, all points in one place) that must not give NaN.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Enemy/CubicSpline.h"

namespace {

struct P {
  float x, y, z;
};

// The list must be as long as the count the spline was constructed with. The setPoint calls leave
// the spline not ready, so the caller either calls build() or lets the first getPoint do it.
void setPoints(TCubicSpline3& s, const std::vector<P>& points) {
  for (std::size_t i = 0; i < points.size(); ++i) s.setPoint(static_cast<std::int32_t>(i), points[i].x, points[i].y, points[i].z);
}

// Infinity fails as well as NaN, so a division by an interval of no length is caught whatever its
// numerator: 0/0 gives NaN, 1/0 gives infinity.
bool finite(const Vec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Both chords are 30 long (the root of 100 + 400 + 400) out of 60 in all, which puts the middle
// knot at 30/60 = 0.5.
TEST(CubicSpline, CollinearEvenPointsGiveHalfwayKnotsAndAStraightLine) {
  TCubicSpline3 s(3);
  setPoints(s, {{0, 0, 0}, {10, 20, -20}, {20, 40, -40}});
  s.build();
  EXPECT_FLOAT_EQ(s.getKnot(0), 0.0f);
  EXPECT_FLOAT_EQ(s.getKnot(1), 0.5f);
  EXPECT_FLOAT_EQ(s.getKnot(2), 1.0f);
  for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.7f, 1.0f}) {
    Vec p;
    s.getPoint(t, &p);
    EXPECT_NEAR(p.x, 20.0f * t, 1e-4f) << t;
    EXPECT_NEAR(p.y, 40.0f * t, 1e-4f) << t;
    EXPECT_NEAR(p.z, -40.0f * t, 1e-4f) << t;
  }
}

TEST(CubicSpline, TheCurvePassesItsPointsAndClampsTheParameter) {
  const std::vector<P> points = {{0, 0, 0}, {100, 50, 0}, {150, -30, 40}, {300, 0, 0}, {310, 90, -60}};
  TCubicSpline3 s(static_cast<std::int32_t>(points.size()));
  setPoints(s, points);
  Vec p;
  s.getPoint(0.0f, &p);  // builds on first use
  EXPECT_TRUE(s.isReady());
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(p.y, 0.0f);
  EXPECT_EQ(p.z, 0.0f) << "the first point exactly";
  for (std::size_t i = 0; i < points.size(); ++i) {
    // The chords differ in length, so the knots are not evenly spaced and point i has to be
    // sampled at its own knot, not at i/4.
    s.getPoint(s.getKnot(static_cast<std::int32_t>(i)), &p);
    EXPECT_NEAR(p.x, points[i].x, 1e-2f) << i;
    EXPECT_NEAR(p.y, points[i].y, 1e-2f) << i;
    EXPECT_NEAR(p.z, points[i].z, 1e-2f) << i;
  }
  Vec below, above;
  // Parameters outside 0 to 1 give the end points and do not extend the end cubics.
  s.getPoint(-3.0f, &below);
  s.getPoint(7.0f, &above);
  EXPECT_EQ(below.x, 0.0f);
  EXPECT_NEAR(above.x, 310.0f, 1e-2f);
  EXPECT_NEAR(above.z, -60.0f, 1e-2f);
  // A natural spline has no curvature at its ends: the second differences vanish there.
  const float e = 1e-3f;
  Vec a, b, c;
  s.getPoint(0.0f, &a);
  s.getPoint(e, &b);
  s.getPoint(2 * e, &c);
  // The second difference over e * e estimates the second derivative. The tolerance is wide
  // because dividing by 1e-6 magnifies float rounding a million times, and the curvature is only
  // zero at the very end, not at e.
  EXPECT_NEAR((c.y - 2 * b.y + a.y) / (e * e), 0.0f, 50.0f);
}

TEST(CubicSpline, ChangedPointsAreRebuilt) {
  TCubicSpline3 s(3);
  setPoints(s, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  Vec p;
  s.getPoint(1.0f, &p);
  EXPECT_NEAR(p.x, 2.0f, 1e-5f);
  // Moving the last point changes the knots too: the chords become 1 and 7, so the middle knot
  // goes from 0.5 to 0.125.
  s.setPoint(2, 8.0f, 0.0f, 0.0f);
  EXPECT_FALSE(s.isReady());
  s.getPoint(1.0f, &p);
  EXPECT_NEAR(p.x, 8.0f, 1e-4f);
}

TEST(CubicSpline, DegeneratePointListsGiveNoNaN) {
  struct Case {
    const char* what;
    std::vector<P> points;
    // The points expected at parameters 0 and 1.
    P atStart, atEnd;
  } cases[] = {
      {"two coincident neighbours", {{0, 0, 0}, {50, 0, 0}, {50, 0, 0}, {100, 0, 0}}, {0, 0, 0}, {100, 0, 0}},
      {"coincident first pair", {{5, 5, 5}, {5, 5, 5}, {5, 25, 5}}, {5, 5, 5}, {5, 25, 5}},
      {"coincident last pair", {{0, 0, 0}, {0, 0, 30}, {0, 0, 30}}, {0, 0, 0}, {0, 0, 30}},
      {"the last three in one place (a zero last pivot)", {{0, 0, 0}, {10, 4, 0}, {10, 4, 0}, {10, 4, 0}}, {0, 0, 0}, {10, 4, 0}},
      {"all points in one place", {{7, -3, 2}, {7, -3, 2}, {7, -3, 2}, {7, -3, 2}}, {7, -3, 2}, {7, -3, 2}},
      {"one point", {{4, 5, 6}}, {4, 5, 6}, {4, 5, 6}},
      {"two points", {{0, 0, 0}, {10, 0, 0}}, {0, 0, 0}, {10, 0, 0}},
  };
  for (const Case& c : cases) {
    TCubicSpline3 s(static_cast<std::int32_t>(c.points.size()));
    setPoints(s, c.points);
    // Steps of 0.01 take in both ends and exactly 0.5, where the coincident pair of the first case
    // lies.
    for (int k = 0; k <= 100; ++k) {
      Vec p;
      s.getPoint(static_cast<float>(k) / 100.0f, &p);
      ASSERT_TRUE(finite(p)) << c.what << " at " << k;
    }
    Vec start, end;
    s.getPoint(0.0f, &start);
    s.getPoint(1.0f, &end);
    EXPECT_NEAR(start.x, c.atStart.x, 1e-3f) << c.what;
    EXPECT_NEAR(start.y, c.atStart.y, 1e-3f) << c.what;
    EXPECT_NEAR(start.z, c.atStart.z, 1e-3f) << c.what;
    EXPECT_NEAR(end.x, c.atEnd.x, 1e-3f) << c.what;
    EXPECT_NEAR(end.y, c.atEnd.y, 1e-3f) << c.what;
    EXPECT_NEAR(end.z, c.atEnd.z, 1e-3f) << c.what;
  }
}

TEST(CubicSpline, AFlatIntervalIsItsFirstPoint) {
  // The coincident pair sits at parameter 0.5; just past it the curve leaves from there, not
  // from a slope computed over nothing.
  TCubicSpline3 s(4);
  setPoints(s, {{0, 0, 0}, {50, 0, 0}, {50, 0, 0}, {100, 0, 0}});
  s.build();
  // Chords of 50, 0 and 50 give the knots 0, 0.5, 0.5 and 1.
  EXPECT_FLOAT_EQ(s.getKnot(1), s.getKnot(2));
  // An interval of no length in a hand-made parameter list: its first point, no division.
  const float values[3] = {3.0f, 9.0f, 12.0f};
  const float terms[3] = {1.0f, 1.0f, 1.0f};
  TCubicSpline3 flat(3);
  flat.mT[0] = flat.mT[1] = flat.mT[2] = 0.0f;
  // 0.25 is past all three knots, so the last interval is used and the answer is its first value,
  // values[1].
  EXPECT_EQ(flat.evaluate(0.25f, flat.mT, values, terms), 9.0f);
  Vec p;
  s.getPoint(0.5f, &p);
  EXPECT_NEAR(p.x, 50.0f, 1e-3f);
}

}  // namespace
