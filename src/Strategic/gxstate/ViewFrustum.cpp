/*
 * Turns a camera's field of view, aspect and depth range into six view-space planes and culls
 * spheres against them. The planes sit in one shared cache that the sphere test and the getter
 * read, so calcViewFrustumPlanes has to run first after a camera change. The sphere test brings
 * its point into view space, so the context's view matrix must belong to that same camera.
 */
#include "Strategic/gxstate/ViewFrustum.h"

#include <cmath>

#include "Strategic/MathHelpers.h"

namespace {

struct FrustumCache {
  float fov = 0.0f, aspect = 0.0f, nearZ = 0.0f, farZ = 0.0f;
  bool valid = false;
  TFrustumPlane planes[kFrustumPlanes] = {};
};
FrustumCache sFrustum;

// The plane through `corner` whose normal is (toA x toB), normalised.
TFrustumPlane planeFrom(const Vec& corner, const Vec& a, const Vec& b) {
  const Vec e1 = vec3Sub(a, corner);
  const Vec e2 = vec3Sub(b, corner);
  Vec n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
  VECMakeUnit(&n, &n);
  // The normal is already unit length, so n . v + d is a real distance that can be compared with a
  // radius.
  return TFrustumPlane{n, -(n.x * corner.x + n.y * corner.y + n.z * corner.z)};
}

}  // namespace

bool calcViewFrustumPlanes(float fovDegrees, float aspect, float nearZ, float farZ) {
  FrustumCache& c = sFrustum;
  if (c.valid && c.fov == fovDegrees && c.aspect == aspect && c.nearZ == nearZ && c.farZ == farZ) return false;
  c.fov = fovDegrees;
  c.aspect = aspect;
  c.nearZ = nearZ;
  c.farZ = farZ;
  c.valid = true;
  // The factor is pi / 360, half the angle in radians: 90 degrees with nearZ 10 gives h = 10.
  const float h = std::tan(fovDegrees * 0.008726647f) * nearZ;
  const float w = h * aspect;
  const float f = farZ / nearZ;
  const Vec ntl{-w, h, -nearZ}, ntr{w, h, -nearZ}, nbl{-w, -h, -nearZ}, nbr{w, -h, -nearZ};
  const Vec ftl{-w * f, h * f, -farZ}, ftr{w * f, h * f, -farZ}, fbl{-w * f, -h * f, -farZ},
      fbr{w * f, -h * f, -farZ};
  c.planes[kFrustumTop] = planeFrom(ntl, ftl, ntr);
  c.planes[kFrustumBottom] = planeFrom(nbl, nbr, fbl);
  c.planes[kFrustumLeft] = planeFrom(ntl, nbl, ftl);
  c.planes[kFrustumRight] = planeFrom(ntr, ftr, nbr);
  c.planes[kFrustumNear] = planeFrom(ntl, ntr, nbl);
  c.planes[kFrustumFar] = planeFrom(fbr, ftr, fbl);
  return true;
}

bool isSphereInViewFrustum(const TGfxContext& context, const Vec& p, float radius) {
  Vec v;
  MTXTransformPoint(context.view, &p, &v);
  for (const TFrustumPlane& plane : sFrustum.planes) {
    if (plane.normal.x * v.x + plane.normal.y * v.y + plane.normal.z * v.z + plane.d < -radius) return false;
  }
  return true;
}

const TFrustumPlane* viewFrustumPlanes() { return sFrustum.planes; }
