// View frustum and cube-volume queries of the actor managers.
#include "Strategic/ViewClip.h"

#include <cmath>

#include "Camera/CubeVolume.h"
#include "Zscene/ZSGViewObj.h"

namespace {

struct FrustumCache {
  bool mValid = false;
  float mFovy = 0.0f, mAspect = 0.0f, mNear = 0.0f, mFar = 0.0f;
  TViewFrustumPlane mPlanes[6] = {};
};
// Main thread only, like the camera it follows.
FrustumCache gFrustum;

TViewFrustumPlane PlaneFrom(const Vec& corner, const Vec& to1, const Vec& to2) {
  Vec e1, e2, n;
  VECDifference(&to1, &corner, &e1);
  VECDifference(&to2, &corner, &e2);
  VECCross(&e1, &e2, &n);
  VECMakeUnit(&n, &n);
  return {n, -VECDot(&n, &corner)};
}

}  // namespace

void calcViewFrustumPlanes(float fovy, float aspect, float nearZ, float farZ) {
  if (gFrustum.mValid && gFrustum.mFovy == fovy && gFrustum.mAspect == aspect && gFrustum.mNear == nearZ &&
      gFrustum.mFar == farZ) {
    return;
  }
  gFrustum.mValid = true;
  gFrustum.mFovy = fovy;
  gFrustum.mAspect = aspect;
  gFrustum.mNear = nearZ;
  gFrustum.mFar = farZ;
  const float h = std::tan(fovy * 0.008726647f) * nearZ;
  const float w = h * aspect;
  const float f = farZ / nearZ;
  const Vec ntl = {-w, h, -nearZ}, ntr = {w, h, -nearZ}, nbl = {-w, -h, -nearZ}, nbr = {w, -h, -nearZ};
  const Vec ftl = {-w * f, h * f, -farZ}, ftr = {w * f, h * f, -farZ}, fbl = {-w * f, -h * f, -farZ},
            fbr = {w * f, -h * f, -farZ};
  TViewFrustumPlane* p = gFrustum.mPlanes;
  p[0] = PlaneFrom(ntl, ftl, ntr);  // top
  p[1] = PlaneFrom(nbl, nbr, fbl);  // bottom
  p[2] = PlaneFrom(ntl, nbl, ftl);  // left
  p[3] = PlaneFrom(ntr, ftr, nbr);  // right
  p[4] = PlaneFrom(ntl, ntr, nbl);  // near
  p[5] = PlaneFrom(fbr, ftr, fbl);  // far
}

const TViewFrustumPlane* viewFrustumPlanes() { return gFrustum.mPlanes; }

bool isSphereInViewFrustum(const TGfxContext& context, const Vec& p, float radius) {
  const auto& m = context.view;
  const Vec v = {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                 m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                 m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
  for (const TViewFrustumPlane& plane : gFrustum.mPlanes) {
    if (VECDot(&plane.mNormal, &v) + plane.mD < -radius) return false;
  }
  return true;
}

bool isVisibleFromCurrent(const TCubeVolumeSet* set, const Vec& point) {
  const auto* indexed = dynamic_cast<const TCubeIndexedSet*>(set);
  return indexed == nullptr || indexed->isVisibleFromCurrent(point);
}
