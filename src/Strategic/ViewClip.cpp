// View frustum and cube-volume queries of the actor managers.
#include "Strategic/ViewClip.h"

#include "Camera/CubeVolume.h"

bool isVisibleFromCurrent(const TCubeVolumeSet* set, const Vec& point) {
  const auto* indexed = dynamic_cast<const TCubeIndexedSet*>(set);
  return indexed == nullptr || indexed->isVisibleFromCurrent(point);
}
