// What the actor managers ask each frame to clip and freeze their actors: the camera's view
// frustum as six planes in view space (cached until the projection changes), a sphere test
// against it, and the stage's cube volumes that cull actors in other rooms and freeze actors
// outside the current area.
#pragma once

#include "port/console/mtx/mtx.h"

struct TGfxContext;
class TCubeVolumeSet;

struct TViewFrustumPlane {
  Vec mNormal;  // into the frustum
  float mD;
};

// Planes top, bottom, left, right, near, far for a field of view in degrees; recomputed only when
// one of the four values changed.
void calcViewFrustumPlanes(float fovy, float aspect, float nearZ, float farZ);
const TViewFrustumPlane* viewFrustumPlanes();
// The sphere at a world point touches the last computed frustum (a sphere exactly touching a plane
// from outside counts), the point taken to view space by the context's view matrix.
bool isSphereInViewFrustum(const TGfxContext& context, const Vec& point, float radius);

// The area set's own visibility rule; a missing set, or one that tracks no current volume, sees
// everything.
bool isVisibleFromCurrent(const TCubeVolumeSet* set, const Vec& point);
