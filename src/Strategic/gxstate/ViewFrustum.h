// The view frustum of the current camera, cached as six planes, and sphere culling against it.
#pragma once

#include "Zscene/ZSGViewObj.h"
#include "port/console/mtx/mtx.h"

// A plane in view space with its normal pointing into the frustum: inside where n . v + d >= 0.
struct TFrustumPlane {
  Vec normal;
  float d;
};

enum : int { kFrustumTop, kFrustumBottom, kFrustumLeft, kFrustumRight, kFrustumNear, kFrustumFar, kFrustumPlanes };

// Recomputes the cached planes unless the four values equal the cached ones; true when it did.
bool calcViewFrustumPlanes(float fovDegrees, float aspect, float nearZ, float farZ);
// True when the sphere at world point `p` touches the cached frustum (seen through the context's
// view matrix); a sphere exactly touching a plane from outside counts as inside.
bool isSphereInViewFrustum(const TGfxContext& context, const Vec& p, float radius);
const TFrustumPlane* viewFrustumPlanes();
