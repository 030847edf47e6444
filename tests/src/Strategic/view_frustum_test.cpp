// The cached view frustum: its planes for a 90-degree camera, the cache, and spheres touching planes.
#include <cmath>

#include <gtest/gtest.h>

#include "Strategic/gxstate/ViewFrustum.h"

namespace {

TGfxContext translatedView(float x, float y, float z) {
  TGfxContext c;
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 4; ++k) c.view[r][k] = r == k ? 1.0f : 0.0f;
  }
  c.view[0][3] = x;
  c.view[1][3] = y;
  c.view[2][3] = z;
  return c;
}

// A 90-degree field of view with aspect 1: the side planes pass through the eye at 45 degrees.
void ninetyDegreeCamera() {
  calcViewFrustumPlanes(60.0f, 1.5f, 2.0f, 50.0f);  // something else first: the next call computes
  ASSERT_TRUE(calcViewFrustumPlanes(90.0f, 1.0f, 1.0f, 100.0f));
}

TEST(ViewFrustum, PlanesPointInwardAndAreComputedOncePerProjection) {
  ninetyDegreeCamera();
  const float s = std::sqrt(0.5f);
  struct Want {
    int plane;
    float nx, ny, nz, d;
  };
  const Want wants[] = {
      {kFrustumTop, 0, -s, -s, 0},  {kFrustumBottom, 0, s, -s, 0}, {kFrustumLeft, s, 0, -s, 0},
      {kFrustumRight, -s, 0, -s, 0}, {kFrustumNear, 0, 0, -1, -1},  {kFrustumFar, 0, 0, 1, 100},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE("plane " + std::to_string(w.plane));
    const TFrustumPlane& p = viewFrustumPlanes()[w.plane];
    EXPECT_NEAR(p.normal.x, w.nx, 1e-5f);
    EXPECT_NEAR(p.normal.y, w.ny, 1e-5f);
    EXPECT_NEAR(p.normal.z, w.nz, 1e-5f);
    EXPECT_NEAR(p.d, w.d, 1e-4f);
  }
  EXPECT_FALSE(calcViewFrustumPlanes(90.0f, 1.0f, 1.0f, 100.0f)) << "the same four values: nothing to do";
  EXPECT_TRUE(calcViewFrustumPlanes(90.0f, 1.0f, 1.0f, 200.0f));
  EXPECT_NEAR(viewFrustumPlanes()[kFrustumFar].d, 200.0f, 1e-4f);
}

TEST(ViewFrustum, SpheresTouchingAPlaneFromOutsideCountAsInside) {
  ninetyDegreeCamera();
  // The view moves the world 5 along z, so world z = view z - 5.
  const TGfxContext view = translatedView(0, 0, 5);
  struct Case {
    const char* name;
    Vec p;
    float r;
    bool inside;
  };
  const Case cases[] = {
      {"on the axis", {0, 0, -55}, 1.0f, true},
      // Near plane z = -1 (view): centre at view z 1 is 2 outside it.
      {"touching the near plane", {0, 0, -4}, 2.0f, true},
      {"just short of the near plane", {0, 0, -4}, 1.99f, false},
      // Far plane z = -100 (view): centre at view z -103 is 3 outside it.
      {"touching the far plane", {0, 0, -108}, 3.0f, true},
      {"just short of the far plane", {0, 0, -108}, 2.9f, false},
      {"beside the left plane", {-30, 0, -25}, 5.0f, false},
      {"reaching over the left plane", {-30, 0, -25}, 8.0f, true},
      {"above the top plane", {0, 40, -35}, 1.0f, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isSphereInViewFrustum(view, c.p, c.r), c.inside) << c.name;
}

}  // namespace
