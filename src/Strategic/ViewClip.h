// What the actor managers ask each frame to clip and freeze their actors: the camera's view
// frustum (gxstate/ViewFrustum.h) and the stage's area volumes that freeze actors outside the
// current area.
#pragma once

#include "Strategic/gxstate/ViewFrustum.h"
#include "port/console/mtx/mtx.h"

class TCubeVolumeSet;

// The area set's own visibility rule; a missing set, or one that tracks no current volume, sees
// everything.
bool isVisibleFromCurrent(const TCubeVolumeSet* set, const Vec& point);
