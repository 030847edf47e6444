// The two deformers that change an instance's vertex data on the processor: the skin deformer
// moves every position and normal by the matrix of its draw matrix; the cluster deformer blends
// shape keys by the weights of a cluster animation and smooths normals by angle thresholds.
//
// Threads: the game's main thread, inside Z3DModelInstance::calcJoints.
#pragma once

#include <cstdint>

#include "Z3D/Z3DTransform.h"

class Z3DModelResource;
struct Z3DModelInstance;
class Z3DAnimCluster;
class Z3DClusterDeformer;

class Z3DSkinDeformer {
public:
  Z3DSkinDeformer() = default;
  Z3DSkinDeformer(const Z3DSkinDeformer&) = delete;
  Z3DSkinDeformer& operator=(const Z3DSkinDeformer&) = delete;
  // Frees its maps and matrix buffer.
  virtual ~Z3DSkinDeformer();
  // Positions (flag bit 2) and normals (bit 3) of the instance, into its transformed arrays.
  virtual void deform(Z3DModelInstance* instance);

  // Maps every position and normal to the draw matrix of the display-list vertices that use it;
  // made once. Indices a display list gives beyond the maps are ignored.
  void initMaps(Z3DModelResource* model);

  std::uint16_t* mPositionMap = nullptr;
  std::uint16_t* mNormalMap = nullptr;
  Mtx33* mNormalMatrices = nullptr;
  std::uint32_t mMode = 3;

private:
  std::uint32_t mPositionCount = 0;
  std::uint32_t mNormalCount = 0;
  std::uint32_t mDrawCount = 0;
};

// Cluster (blend-shape) data of a model, made outside this library. An index of a key's lists
// uses its low 13 bits as the entry of a deformation table and bits 15, 14, 13 to negate x, y, z.
struct Z3DClusterKey {
  const std::uint16_t* mPositions;  // one per affected position
  const std::uint16_t* mNormals;    // one per cluster normal
};

struct Z3DNormalGroup {
  std::uint16_t mCount;
  const std::uint16_t* mMembers;  // cluster normals
  const std::uint16_t* mTargets;  // vertex normals, 0xFFFF for none
};

struct Z3DCluster {
  float mMaxAngle;  // degrees
  float mMinAngle;
  std::uint8_t mHasNormals;
  std::uint16_t mKeyCount;
  std::uint16_t mPositionCount;
  std::uint16_t mNormalCount;
  std::uint16_t mGroupCount;
  const std::uint16_t* mPositions;  // affected vertex positions
  const Z3DNormalGroup* mGroups;
  Z3DClusterDeformer* mDeformer;
};

class Z3DDeformData {
public:
  // Blends every cluster that has an animation into the first of the instance's position and
  // normal pairs and makes them current.
  void deform(Z3DModelInstance* instance);
  // Gives the animation (or none) to every cluster's deformer.
  void setAnimation(Z3DAnimCluster* anim);

  std::uint16_t mClusterCount = 0;
  Z3DCluster* mClusters = nullptr;
  Z3DClusterKey* mKeys = nullptr;
  const float* mPositionTable = nullptr;  // three floats an entry
  const float* mNormalTable = nullptr;
};

class Z3DClusterDeformer {
public:
  enum : std::uint32_t { kNormals = 1, kPositions = 2 };

  void deform(Z3DModelInstance* instance, std::uint16_t cluster, float* weights);

  Z3DDeformData* mData = nullptr;
  Z3DAnimCluster* mAnim = nullptr;
  float* mWeights = nullptr;  // one per key
  float* mNormals = nullptr;  // scratch: three floats per cluster normal
  std::uint32_t mFlags = kNormals | kPositions;
};
