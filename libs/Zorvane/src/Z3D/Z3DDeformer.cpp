// The skin deformer and the cluster deformer.
#include "Z3D/Z3DDeformer.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DShape.h"
#include "port/disc/endian.h"

namespace {

// Matrix slots whose last draw matrix initMaps remembers from one group to the next. Slots from 10
// on are looked up in their own group only.
constexpr std::uint32_t kSlots = 10;

// Float xyz records a vertex array can give: the maps' count, cut to the instance model's count
// (the maps stay those of the first model the deformer was given, and the transformed copies are
// sized by the instance's model) and to the array's bytes when it is the model's own.
std::uint32_t Usable(std::uint32_t count, std::uint32_t modelCount, const void* current, const void* own,
                     std::uint32_t ownBytes) {
  if (count > modelCount) count = modelCount;
  // With count 120, modelCount 100 and ownBytes 960 the result is 80. If current is another
  // buffer, ownBytes is not consulted and the result is 100.
  return current == own && count > ownBytes / 12 ? ownBytes / 12 : count;
}

// The input is read into locals first, so in and out may be the same record.
void Transform(const Mtx m, const float* in, float* out) {
  const float x = in[0], y = in[1], z = in[2];
  out[0] = m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3];
  out[1] = m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3];
  out[2] = m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3];
}

void Rotate(const Mtx33 m, const float* in, float* out) {
  const float x = in[0], y = in[1], z = in[2];
  out[0] = m[0][0] * x + m[0][1] * y + m[0][2] * z;
  out[1] = m[1][0] * x + m[1][1] * y + m[1][2] * z;
  out[2] = m[2][0] * x + m[2][1] * y + m[2][2] * z;
}

// A deformation table entry with the index's sign bits applied.
void Signed(const float* table, std::uint16_t index, float out[3]) {
  // For index 0xA005 the low 13 bits give entry 5, which starts at float 15, and bits 15 and 13
  // negate x and z.
  const float* v = table + 3u * (index & 0x1FFF);
  out[0] = (index & 0x8000) != 0 ? -v[0] : v[0];
  out[1] = (index & 0x4000) != 0 ? -v[1] : v[1];
  out[2] = (index & 0x2000) != 0 ? -v[2] : v[2];
}

void Normalize(float v[3]) {
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector has no direction and stays zero, which avoids dividing by zero.
  if (l == 0.0f) return;
  for (int k = 0; k < 3; ++k) v[k] /= l;
}

}  // namespace

// The matrix buffer comes from the 32-byte aligned new, so it has to go back through the matching
// aligned operator. Null members are fine here, as after a failed initMaps.
Z3DSkinDeformer::~Z3DSkinDeformer() {
  delete[] mPositionMap;
  delete[] mNormalMap;
  ::operator delete[](mNormalMatrices, std::align_val_t{32});
}

// Reads the shapes' display lists the way the hardware would: the descriptors give the vertex
// layout, the group turns a matrix slot into a draw matrix index, and that index is stored for the
// vertex's position and normal. Where several vertices share a position, the last one read
// decides.
void Z3DSkinDeformer::initMaps(Z3DModelResource* model) {
  if (mPositionMap != nullptr || mNormalMap != nullptr) return;
  const Z3DVertexData& v = model->mVertexData;
  mPositionCount = v.mPositionCount;
  mNormalCount = v.mArrays[Z3DVertexData::kNormals] != nullptr ? v.mNormalCount : 0;
  mDrawCount = model->mDrawMatrices.mCount;
  // The extra element keeps the request non-empty for a model without positions. The entries start
  // at zero, so a position that no display list names uses draw matrix 0.
  mPositionMap = new (std::nothrow) std::uint16_t[mPositionCount + 1]();
  mNormalMap = mNormalCount != 0 ? new (std::nothrow) std::uint16_t[mNormalCount]() : nullptr;
  mNormalMatrices = mDrawCount != 0 ? new (std::align_val_t{32}, std::nothrow) Mtx33[mDrawCount]() : nullptr;
  if (mPositionMap == nullptr || (mNormalCount != 0 && mNormalMap == nullptr) ||
      (mDrawCount != 0 && mNormalMatrices == nullptr)) {
    // Zero counts make deform return at once, so a map left over from a partly failed allocation
    // is never used.
    mPositionCount = mNormalCount = mDrawCount = 0;
    return;
  }

  for (std::uint32_t s = 0; s < model->mShapeCount; ++s) {
    Z3DShape* shape = model->mShapes[s];
    if (shape == nullptr) continue;
    // The byte size of a vertex and where its matrix index, position and normal lie in it.
    std::uint32_t size = 0;
    std::int32_t matrixAt = -1, positionAt = -1, normalAt = -1;
    // Descriptors are pairs of attribute and type, ended by 0xFF. The pairs (0,1), (9,3), (10,3)
    // give matrixAt 0, positionAt 1, normalAt 3 and a vertex size of 5.
    for (const std::uint32_t* d = shape->mDescriptors; d[0] != 0xFF; d += 2) {
      if ((d[0] == 9 || d[0] == 10) && d[1] != 3) goto finish;  // only 16-bit indices are mapped
      if (d[0] == 0) matrixAt = static_cast<std::int32_t>(size);
      if (d[0] == 9) positionAt = static_cast<std::int32_t>(size);
      if (d[0] == 10) normalAt = static_cast<std::int32_t>(size);
      size += d[1] == 0 ? 0 : d[1] == 3 ? 2 : 1;
    }
    {
      // Lives as long as the shape, not the group: a group can give 0xFFFF for a slot, meaning
      // that the matrix an earlier group put there still applies.
      std::uint16_t remembered[kSlots] = {};
      for (std::uint32_t g = 0; g < shape->mGroupCount; ++g) {
        const Z3DShapeMtxBase* group = shape->mGroups[g];
        const Z3DDisplayList& list = shape->mLists[g];
        if (group == nullptr || list.mData == nullptr) continue;
        const std::uint8_t* p = list.mData;
        const std::uint8_t* end = list.mData + list.mSize;
        // Each draw starts with an opcode byte and a big-endian 16-bit vertex count. Any other
        // byte, such as zero padding, ends the list.
        while (end - p >= 3 && (p[0] == 0x98 || p[0] == 0xA0)) {
          const std::uint32_t count = port::disc::load_be16(p + 1);
          p += 3;
          // The remaining bytes are checked as well as the count, so a count too large for the
          // list cannot lead the reader past its end.
          for (std::uint32_t n = 0; n < count && static_cast<std::uint32_t>(end - p) >= size; ++n, p += size) {
            // The stored matrix index counts in threes, so a byte of 6 means slot 2. Without a
            // matrix attribute all vertices use slot 0.
            const std::uint32_t slot = matrixAt >= 0 ? p[matrixAt] / 3u : 0;
            std::uint16_t index = slot < group->getUseMtxNum() ? group->getUseMtxIndex(slot) : 0xFFFF;
            if (slot < kSlots) {
              if (index == 0xFFFF) index = remembered[slot];
              if (matrixAt >= 0) remembered[slot] = index;
            } else if (index == 0xFFFF) {
              index = 0;
            }
            if (positionAt >= 0) {
              const std::uint16_t at = port::disc::load_be16(p + positionAt);
              if (at < mPositionCount) mPositionMap[at] = index;
            }
            if (normalAt >= 0 && mNormalMap != nullptr) {
              const std::uint16_t at = port::disc::load_be16(p + normalAt);
              if (at < mNormalCount) mNormalMap[at] = index;
            }
          }
          if (static_cast<std::uint32_t>(end - p) < size) break;
        }
      }
    }
    if (normalAt < 0) shape->mFlags = (shape->mFlags | 0x10) & ~0x08u;
  }
finish:
  // Entries are brought into range once here, so that deform can use them as table indices without
  // a check per vertex. The jump to finish comes through here too.
  for (std::uint32_t i = 0; i < mPositionCount; ++i) {
    if (mPositionMap[i] >= mDrawCount) mPositionMap[i] = 0;
  }
  for (std::uint32_t i = 0; i < mNormalCount; ++i) {
    if (mNormalMap[i] >= mDrawCount) mNormalMap[i] = 0;
  }
}

// Reads the current arrays and then makes its own output current. Blended cluster output is
// therefore skinned if Z3DDeformData::deform ran before, and the current arrays must be set back
// before the next call, or the matrices would be applied to positions already moved.
void Z3DSkinDeformer::deform(Z3DModelInstance* instance) {
  const Z3DModelResource& model = *instance->mModel;
  const Z3DDrawMatrixTable& draws = model.mDrawMatrices;
  // A table with fewer draw matrices than the maps were built for would be read past its end.
  if (mDrawCount == 0 || draws.mCount < mDrawCount) return;
  Z3DVertexBuffer& vb = instance->mVertexBuffer;
  const Z3DVertexData& v = model.mVertexData;
  // Kind 0 takes the matrix from the joints, other kinds from the envelopes; the index counts
  // within the chosen array.
  const auto matrixOf = [&](std::uint16_t draw) -> const Mtx& {
    const std::uint16_t index = draws.mIndices[draw];
    return draws.mKinds[draw] == 0 ? instance->mJointMatrices[index] : instance->mEnvelopeMatrices[index];
  };
  if ((instance->mFlags & Z3DModelInstance::kDeformPositions) != 0 && vb.mTransformedPositions[1] != nullptr) {
    // Swapping first keeps the previous result intact in the second buffer while the new one is
    // written.
    std::swap(vb.mTransformedPositions[0], vb.mTransformedPositions[1]);
    auto* target = static_cast<float*>(vb.mTransformedPositions[0]);
    const auto* source = static_cast<const float*>(vb.mCurrentPositions);
    const std::uint32_t n = Usable(mPositionCount, v.mPositionCount, source, v.mArrays[Z3DVertexData::kPositions], v.mSizes[0]);
    for (std::uint32_t i = 0; i < n; ++i) Transform(matrixOf(mPositionMap[i]), source + 3 * i, target + 3 * i);
    vb.mCurrentPositions = target;
  }
  if ((instance->mFlags & Z3DModelInstance::kDeformNormals) != 0 && vb.mTransformedNormals[1] != nullptr &&
      mNormalMap != nullptr) {
    std::swap(vb.mTransformedNormals[0], vb.mTransformedNormals[1]);
    // The 3x3 matrices are worked out once per draw matrix, then shared by the normals mapped to
    // it.
    for (std::uint32_t d = 0; d < mDrawCount; ++d) {
      const std::uint16_t index = draws.mIndices[d];
      const std::uint8_t flag =
          draws.mKinds[d] == 0 ? instance->mJointScaleFlags[index] : instance->mEnvelopeScaleFlags[index];
      // Flag 1 lets the upper 3x3 part serve as it is. Otherwise the inverse transpose keeps
      // normals perpendicular to the surface under uneven scale. The results are not brought back
      // to unit length.
      if (flag == 1) {
        Z3DCopyMatrix33From34(matrixOf(static_cast<std::uint16_t>(d)), mNormalMatrices[d]);
      } else {
        Z3DMatrixInverseTranspose33(matrixOf(static_cast<std::uint16_t>(d)), mNormalMatrices[d]);
      }
    }
    auto* target = static_cast<float*>(vb.mTransformedNormals[0]);
    const auto* source = static_cast<const float*>(vb.mCurrentNormals);
    const std::uint32_t n = Usable(mNormalCount, v.mNormalCount, source, v.mArrays[Z3DVertexData::kNormals], v.mSizes[1]);
    for (std::uint32_t i = 0; i < n; ++i) Rotate(mNormalMatrices[mNormalMap[i]], source + 3 * i, target + 3 * i);
    vb.mCurrentNormals = target;
  }
}

// ---- Clusters -----------------------------------------------------------------------------------------

void Z3DDeformData::setAnimation(Z3DAnimCluster* anim) {
  for (std::uint32_t c = 0; c < mClusterCount; ++c) {
    if (mClusters[c].mDeformer != nullptr) mClusters[c].mDeformer->mAnim = anim;
  }
}

// Fills the buffer that was not current and makes it current only at the end. Clusters write just
// the positions and normals they list, so the other entries keep what that buffer already held.
void Z3DDeformData::deform(Z3DModelInstance* instance) {
  Z3DVertexBuffer& vb = instance->mVertexBuffer;
  std::swap(vb.mPositions[0], vb.mPositions[1]);
  std::swap(vb.mNormals[0], vb.mNormals[1]);
  // Animation weights are numbered across all clusters. With key counts 3 and 2, the second
  // cluster's weights start at 3. The base advances for skipped clusters too, or later ones would
  // read the wrong weights.
  std::uint32_t keyBase = 0;
  for (std::uint16_t c = 0; c < mClusterCount; ++c) {
    const Z3DCluster& cluster = mClusters[c];
    Z3DClusterDeformer* deformer = cluster.mDeformer;
    if (deformer != nullptr && deformer->mAnim != nullptr && deformer->mWeights != nullptr) {
      for (std::uint32_t k = 0; k < cluster.mKeyCount; ++k) {
        // Fetched anew on each call because the cluster's deform rescales this array in place.
        deformer->mWeights[k] = deformer->mAnim->getWeight(static_cast<std::uint16_t>(keyBase + k));
      }
      deformer->deform(instance, c, deformer->mWeights);
    }
    keyBase += cluster.mKeyCount;
  }
  vb.mCurrentPositions = vb.mPositions[0];
  vb.mCurrentNormals = vb.mNormals[0];
}

void Z3DClusterDeformer::deform(Z3DModelInstance* instance, std::uint16_t index, float* weights) {
  const Z3DVertexData& v = instance->mModel->mVertexData;
  const Z3DVtxFormat* position = v.format(9);
  const Z3DVtxFormat* normal = v.format(10);
  // The code below handles the arrays as packed float triples, so other formats are left
  // untouched. A normal format is required even when only positions are to be blended.
  if ((mFlags & kPositions) == 0 || position == nullptr || position->mCount != 1 || position->mType != 4 ||
      normal == nullptr || normal->mType != 4) {
    return;
  }
  const Z3DDeformData& data = *mData;
  const Z3DCluster& cluster = data.mClusters[index];
  std::uint32_t firstKey = 0;
  // The key table holds one entry more per cluster than there are weights. With key counts 3 and
  // 2, the second cluster's keys start at 4, while its weights start at 3.
  for (std::uint32_t c = 0; c < index; ++c) firstKey += data.mClusters[c].mKeyCount + 1u;
  const Z3DClusterKey* keys = data.mKeys + firstKey;

  float sum = 0.0f;
  for (std::uint32_t k = 0; k < cluster.mKeyCount; ++k) sum += weights[k];
  for (std::uint32_t k = 0; k < cluster.mKeyCount; ++k) weights[k] /= sum;
  

  Z3DVertexBuffer& vb = instance->mVertexBuffer;
  auto* positions = static_cast<float*>(vb.mPositions[0]);
  for (std::uint32_t i = 0; positions != nullptr && i < cluster.mPositionCount; ++i) {
    float* out = positions + 3u * cluster.mPositions[i];
    // Keys hold whole positions, not offsets, so the sum starts from zero and replaces the old
    // value. Key values 2 and 6 with weights 0.25 and 0.75 give 5.
    out[0] = out[1] = out[2] = 0.0f;
    for (std::uint32_t k = 0; k < cluster.mKeyCount; ++k) {
      float d[3];
      Signed(data.mPositionTable, keys[k].mPositions[i], d);
      for (int c = 0; c < 3; ++c) out[c] += d[c] * weights[k];
    }
  }

  if ((mFlags & kNormals) == 0 || cluster.mHasNormals == 0 || mNormals == nullptr) return;
  // All cluster normals are blended into the scratch array before any group is smoothed, because
  // groups refer to them by index and in any order.
  for (std::uint32_t i = 0; i < cluster.mNormalCount; ++i) {
    float* n = mNormals + 3 * i;
    n[0] = n[1] = n[2] = 0.0f;
    for (std::uint32_t k = 0; k < cluster.mKeyCount; ++k) {
      float d[3];
      Signed(data.mNormalTable, keys[k].mNormals[i], d);
      for (int c = 0; c < 3; ++c) n[c] += d[c] * weights[k];
    }
    Normalize(n);
  }
  auto* normals = static_cast<float*>(vb.mNormals[0]);
  for (std::uint32_t g = 0; normals != nullptr && g < cluster.mGroupCount; ++g) {
    const Z3DNormalGroup& group = cluster.mGroups[g];
    float mean[3] = {};
    for (std::uint32_t m = 0; m < group.mCount; ++m) {
      for (int c = 0; c < 3; ++c) mean[c] += mNormals[3 * group.mMembers[m] + c];
    }
    Normalize(mean);
    for (std::uint32_t m = 0; m < group.mCount; ++m) {
      // A member without a target still counted towards the mean above; it just has no vertex
      // normal to receive the result.
      if (group.mTargets[m] == 0xFFFF) continue;
      const float* member = mNormals + 3 * group.mMembers[m];
      const float dot = mean[0] * member[0] + mean[1] * member[1] + mean[2] * member[2];
      // Rounding can push the dot product of two unit vectors slightly past 1 or -1, where acos
      // gives NaN, so both ends are handled apart.
      const float angle = dot >= 1.0f ? 0.0f : dot <= -1.0f ? 180.0f : std::acos(dot) * 180.0f / 3.1415f;
      float* out = normals + 3u * group.mTargets[m];
      if (angle <= cluster.mMinAngle) {
        for (int c = 0; c < 3; ++c) out[c] = mean[c];
      } else if (angle > cluster.mMaxAngle) {
        for (int c = 0; c < 3; ++c) out[c] = member[c];
      } else {
        // Between the thresholds the normal moves from the mean to the member's own: with 30 and
        // 60 degrees, an angle of 45 gives t = 0.5. Equal thresholds never get here, so the
        // divisor is not zero.
        const float t = (angle - cluster.mMinAngle) / (cluster.mMaxAngle - cluster.mMinAngle);
        for (int c = 0; c < 3; ++c) out[c] = mean[c] * (1.0f - t) + member[c] * t;
      }
    }
  }
}
