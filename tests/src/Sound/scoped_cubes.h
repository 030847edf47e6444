// A test's own cube set in place of the stage's.
#pragma once

#include <cstdint>

#include "StandIn/SceneObjects.h"

namespace sound_test {

// A cube set of the kind that is the stage's current one while the object lives.
struct ScopedCubeSet {
  explicit ScopedCubeSet(std::uint32_t kind) : mKind(kind), mSaved(gCubeSets[kind]) { gCubeSets[kind] = &mSet; }
  ~ScopedCubeSet() { gCubeSets[mKind] = mSaved; }
  ScopedCubeSet(const ScopedCubeSet&) = delete;
  ScopedCubeSet& operator=(const ScopedCubeSet&) = delete;

  std::uint32_t mKind;
  TCubeVolumeSet* mSaved;
  TCubeVolumeSet mSet{"<test cubes>", ""};
};

}  // namespace sound_test
