// Model instances: set-up, the per-frame calculation and entry, view matrices and envelopes.
#include "Z3D/Z3DModelInstance.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "Z3D/Z3DDeformer.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "port/console/os/os.h"

namespace {

// T must need no destructor, because DeleteArray hands the block back without running any. A count
// of zero gives null, just as a failed allocation does, so setup tests the count before it treats
// null as an error.
template <typename T>
T* NewArray(std::size_t count) {
  // The trailing parentheses zero the elements. The nested matrix tables rely on this: after a
  // failure halfway, the entries not yet filled are null and release can walk them.
  return count != 0 ? new (std::align_val_t{32}, std::nothrow) T[count]() : nullptr;
}

template <typename T>
void DeleteArray(T* p) {
  ::operator delete[](p, std::align_val_t{32});
}

// Objects with a virtual table, constructed one by one in 32-byte aligned storage.
template <typename T>
T* NewObjects(std::size_t count) {
  if (count == 0) return nullptr;
  // Raw storage keeps the objects at the very start of the block, with no element count in front,
  // so DeleteObjects can free the same pointer it was given.
  void* raw = ::operator new[](count * sizeof(T), std::align_val_t{32}, std::nothrow);
  if (raw == nullptr) return nullptr;
  T* objects = static_cast<T*>(raw);
  for (std::size_t i = 0; i < count; ++i) new (objects + i) T();
  return objects;
}

// The count must be the one NewObjects was called with, since nothing in the block records it.
template <typename T>
void DeleteObjects(T* objects, std::size_t count) {
  if (objects == nullptr) return;
  for (std::size_t i = 0; i < count; ++i) objects[i].~T();
  ::operator delete[](static_cast<void*>(objects), std::align_val_t{32});
}

void Identity(Mtx* m, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) MTXMakeIdentity(m[i]);
}

// The counting pass and the slot numbering in setup, and both NBT passes in calcView, choose their
// materials through this one test, so they agree on which materials own a slot.
const Z3DNBTScaleInfo* NBTScaleOf(const Z3DMaterial* m) {
  if (m == nullptr || m->mTexCoordBlock == nullptr) return nullptr;
  const Z3DNBTScaleInfo* nbt = m->mTexCoordBlock->getNBTScale();
  return nbt != nullptr && nbt->mEnable == 1 ? nbt : nullptr;
}

// The length of a column of the 3x3 part is the scale along that axis; a column of (0, 3, 4) gives
// 5. Translation, in column 3, is not measured.
float ColumnLength(const Mtx m, int c) {
  return std::sqrt(m[0][c] * m[0][c] + m[1][c] * m[1][c] + m[2][c] * m[2][c]);
}

// A zero vector is left as it is, which avoids a division by zero.
void Normalize(Vec& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (l != 0.0f) v = {v.x / l, v.y / l, v.z / l};
}

}  // namespace

// Starts with reset, which only forgets pointers, so an instance that already holds arrays must be
// released first. A failed allocation does not end the function: it clears `ok`, and the later
// steps test the arrays they index.
bool Z3DModelInstance::setup(Z3DModelResource* model, std::uint32_t setupFlags, std::uint32_t viewBuffers,
                             bool displayLists) {
  reset();
  mModel = model;
  mSetupFlags = setupFlags;
  bool ok = true;
  const auto need = [&ok](const void* p) { ok = ok && p != nullptr; };
  const std::uint32_t joints = model->mJointCount;
  const std::uint32_t envelopes = model->mEnvelopeCount;
  const std::uint32_t draws = model->mDrawMatrices.mCount;
  if (joints != 0) {
    // The flags start at zero, which calcView reads as "may be scaled" and answers with the full
    // inverse transpose.
    mJointScaleFlags = NewArray<std::uint8_t>(joints);
    mJointMatrices = NewArray<Mtx>(joints);
    need(mJointScaleFlags);
    need(mJointMatrices);
    if (mJointMatrices != nullptr) Identity(mJointMatrices, joints);
    if (envelopes != 0) {
      mEnvelopeScaleFlags = NewArray<std::uint8_t>(envelopes);
      need(mEnvelopeScaleFlags);
    }
  }
  if (envelopes != 0) {
    mEnvelopeMatrices = NewArray<Mtx>(envelopes);
    need(mEnvelopeMatrices);
  }
  if (viewBuffers != 0) {
    mViewBufferCount = viewBuffers;
    for (int set = 0; set < 2; ++set) {
      mViewMatrices[set] = NewArray<Mtx*>(viewBuffers);
      mNormalMatrices[set] = NewArray<Mtx33*>(viewBuffers);
      need(mViewMatrices[set]);
      need(mNormalMatrices[set]);
    }
    // Testing `ok` here keeps the inner loop from indexing an outer table that was not allocated.
    for (int set = 0; set < 2 && ok && draws != 0; ++set) {
      for (std::uint32_t v = 0; v < viewBuffers; ++v) {
        mViewMatrices[set][v] = NewArray<Mtx>(draws);
        mNormalMatrices[set][v] = NewArray<Mtx33>(draws);
        need(mViewMatrices[set][v]);
        need(mNormalMatrices[set][v]);
      }
    }
  }

  // Shape packets come before material packets because each material packet is linked below to the
  // packet of its shape, found by the shape's index.
  mShapePackets = NewObjects<Z3DShapePacket>(model->mShapeCount);
  if (model->mShapeCount != 0) need(mShapePackets);
  for (std::uint32_t s = 0; mShapePackets != nullptr && s < model->mShapeCount; ++s) {
    mShapePackets[s].mShape = model->mShapes[s];
  }
  mMaterialPackets = NewObjects<Z3DMaterialPacket>(model->mMaterialCount);
  if (model->mMaterialCount != 0) need(mMaterialPackets);
  for (std::uint32_t i = 0; mMaterialPackets != nullptr && i < model->mMaterialCount; ++i) {
    Z3DMaterial* m = model->mMaterials[i];
    Z3DMaterialPacket& packet = mMaterialPackets[i];
    packet.mMaterial = m;
    packet.mTextureSet = model->mTextures;
    if (m == nullptr) continue;
    if (m->mShape != nullptr && mShapePackets != nullptr && m->mShape->mIndex < model->mShapeCount) {
      packet.addShapePacket(&mShapePackets[m->mShape->mIndex]);
    }
    if (!displayLists) continue;
    // With the shared flag the buffer belongs to the material and serves every instance set up
    // this way, so release must leave it alone. Otherwise each packet gets a buffer of its own,
    // which release deletes.
    if ((setupFlags & kSharedDisplayLists) != 0) {
      packet.mDisplayListBuffer = m->makeDisplayListBuffer(m->displayListSize());
    } else {
      auto* buffer = new (std::nothrow) Z3DDisplayListBuffer();
      if (buffer != nullptr && !buffer->newDoubleBuffer(m->displayListSize())) {
        delete buffer;
        buffer = nullptr;
      }
      packet.mDisplayListBuffer = buffer;
    }
    need(packet.mDisplayListBuffer);
  }

  // NBT: one entry per material whose NBT scale is on, numbered in material order.
  std::uint32_t nbtMaterials = 0, nbtMatrices = 0;
  // Materials without a shape are counted too, because the numbering below also gives them a slot.
  // The matrix total only decides whether any tables are needed.
  for (std::uint32_t i = 0; i < model->mMaterialCount; ++i) {
    const Z3DMaterial* m = model->mMaterials[i];
    if (NBTScaleOf(m) == nullptr) continue;
    ++nbtMaterials;
    if (m->mShape != nullptr) nbtMatrices += m->mShape->countMatrices();
  }
  if (nbtMaterials != 0) model->mNBTFlag = 1;
  if (viewBuffers != 0 && nbtMatrices != 0) {
    mNBTCount = nbtMaterials;
    for (int set = 0; set < 2; ++set) {
      mNBTMatrices[set] = NewArray<Mtx33**>(nbtMaterials);
      need(mNBTMatrices[set]);
      for (std::uint32_t n = 0; mNBTMatrices[set] != nullptr && n < nbtMaterials; ++n) {
        mNBTMatrices[set][n] = NewArray<Mtx33*>(viewBuffers);
        need(mNBTMatrices[set][n]);
        for (std::uint32_t v = 0; mNBTMatrices[set][n] != nullptr && v < viewBuffers && draws != 0; ++v) {
          mNBTMatrices[set][n][v] = NewArray<Mtx33>(draws);
          need(mNBTMatrices[set][n][v]);
        }
      }
    }
    std::uint32_t slot = 0;
    for (std::uint32_t i = 0; i < model->mMaterialCount; ++i) {
      Z3DMaterial* m = model->mMaterials[i];
      if (NBTScaleOf(m) == nullptr) continue;
      // The slot is stored in the shared shape, not in the instance. That works because it depends
      // only on the model's materials: with NBT on for materials 0, 2 and 3, their shapes get
      // slots 0, 1 and 2 whichever instance is set up.
      if (m->mShape != nullptr) m->mShape->mNBTSlot = slot;
      ++slot;
    }
  }

  mVertexBuffer.setup(&model->mVertexData);
  return ok;
}

void Z3DModelInstance::reset() {
  mModel = nullptr;
  mFlags = 0;
  mCallback = nullptr;
  mScale = {1.0f, 1.0f, 1.0f};
  MTXMakeIdentity(mBaseMatrix);
  mJointScaleFlags = mEnvelopeScaleFlags = nullptr;
  mJointMatrices = mEnvelopeMatrices = nullptr;
  for (int set = 0; set < 2; ++set) {
    mViewMatrices[set] = nullptr;
    mNormalMatrices[set] = nullptr;
    mNBTMatrices[set] = nullptr;
  }
  mCurrentView = 0;
  mMaterialPackets = nullptr;
  mShapePackets = nullptr;
  mDeformData = nullptr;
  mSkinDeformer = nullptr;
  mHooks[0] = mHooks[1] = nullptr;
  mVertexBuffer = Z3DVertexBuffer();
  mResourceHook = nullptr;
  mViewBufferCount = 0;
  mNBTCount = 0;
  mSetupFlags = 0;
}

// Needs the model alive with unchanged counts, as well as the sizes and flags setup stored, so
// reset comes last. Inner arrays go before the tables that point to them, and the null tests let
// it clean up after a setup that failed partway.
void Z3DModelInstance::release() {
  DeleteArray(mJointScaleFlags);
  DeleteArray(mEnvelopeScaleFlags);
  DeleteArray(mJointMatrices);
  DeleteArray(mEnvelopeMatrices);
  for (int set = 0; set < 2; ++set) {
    for (std::uint32_t v = 0; v < mViewBufferCount; ++v) {
      if (mViewMatrices[set] != nullptr) DeleteArray(mViewMatrices[set][v]);
      if (mNormalMatrices[set] != nullptr) DeleteArray(mNormalMatrices[set][v]);
    }
    DeleteArray(mViewMatrices[set]);
    DeleteArray(mNormalMatrices[set]);
    for (std::uint32_t n = 0; mNBTMatrices[set] != nullptr && n < mNBTCount; ++n) {
      for (std::uint32_t v = 0; mNBTMatrices[set][n] != nullptr && v < mViewBufferCount; ++v) {
        DeleteArray(mNBTMatrices[set][n][v]);
      }
      DeleteArray(mNBTMatrices[set][n]);
    }
    DeleteArray(mNBTMatrices[set]);
  }
  // Display lists must be freed while the packets that point to them still exist. Whatever buffer
  // a packet holds now is deleted, including one a caller put there after a setup without display
  // lists.
  if (mMaterialPackets != nullptr && (mSetupFlags & kSharedDisplayLists) == 0) {
    for (std::uint32_t i = 0; i < mModel->mMaterialCount; ++i) {
      Z3DDisplayListBuffer* b = mMaterialPackets[i].mDisplayListBuffer;
      if (b == nullptr) continue;
      b->release();
      delete b;
    }
  }
  if (mModel != nullptr) {
    DeleteObjects(mMaterialPackets, mModel->mMaterialCount);
    DeleteObjects(mShapePackets, mModel->mShapeCount);
  }
  mVertexBuffer.release();
  reset();
}

// The order matters: hooks and the first deformer run before the joints are posed, envelopes need
// the finished joint matrices, and the skin deformer follows the envelopes. The callback comes
// last and sees the complete pose.
void Z3DModelInstance::calcCommon(bool entry) {
  gZ3DSys.mCurrentModel = this;
  // Only the two deform bits are taken from the instance; the rest of the draw state's flags stay.
  // State 0x15 with instance flags 0x8 becomes 0x19.
  gZ3DSys.mFlags = (gZ3DSys.mFlags & ~0xCu) | (mFlags & 0xCu);
  mVertexBuffer.resetCurrent();
  if (mResourceHook != nullptr) mResourceHook->run(mModel);
  if (mDeformData != nullptr) mDeformData->deform(this);
  for (Z3DInstanceHook* hook : mHooks) {
    if (hook != nullptr) hook->run(this);
  }
  Z3DJointMatrixCalc* calc = mModel->mCalc;
  if (calc != nullptr) {
    gZ3DSys.mCurrentMatrixCalc = calc;
    calc->init(mScale, mBaseMatrix);
    gZ3DSys.mTextureSet = mModel->mTextures;
    // The first walk poses the joints and enters their materials; the second only poses them,
    // leaving the entry to submit.
    if (entry) {
      calc->walkCalc(mModel->mRoot);
    } else {
      calc->walkCalcSecondary(mModel->mRoot);
    }
  }
  calcWeightedMatrices();
  if (mSkinDeformer != nullptr) mSkinDeformer->deform(this);
  if (mCallback != nullptr) mCallback(this, 0);
}

// Call it after setup, since the deformer builds its maps from the instance's model. The flag bits
// set here reach the draw state in calcCommon and submit, and the shapes in calcView.
void Z3DModelInstance::setSkinDeformer(Z3DSkinDeformer* deformer, std::int32_t) {
  mSkinDeformer = deformer;
  if (deformer == nullptr) {
    mFlags &= ~(kDeformPositions | kDeformNormals);
    return;
  }
  mFlags |= kDeformPositions | kDeformNormals;
  deformer->initMaps(mModel);
  mVertexBuffer.allocTransformedBuffers();
}

void Z3DModelInstance::calcJoints() { calcCommon(true); }

void Z3DModelInstance::calcJointsAlt() { calcCommon(false); }

// The draw state is set again because another instance may have been calculated since
// calcJointsAlt. Without a calculator nothing is entered.
void Z3DModelInstance::submit() {
  gZ3DSys.mCurrentModel = this;
  gZ3DSys.mFlags = (gZ3DSys.mFlags & ~0xCu) | (mFlags & 0xCu);
  gZ3DSys.mTextureSet = mModel->mTextures;
  Z3DJointMatrixCalc* calc = mModel->mCalc;
  if (calc == nullptr) return;
  gZ3DSys.mCurrentMatrixCalc = calc;
  calc->walkEntry(mModel->mRoot);
}

void Z3DModelInstance::calcWeightedMatrices() {
  const Z3DModelResource& m = *mModel;
  // Joints and weights of all envelopes lie in one flat list, so k runs on from one envelope to
  // the next. With mix counts 2 and 3, the first envelope reads entries 0 and 1 and the second
  // reads 2 to 4.
  std::uint32_t k = 0;
  for (std::uint32_t e = 0; e < m.mEnvelopeCount; ++e) {
    // A mix count of zero is read as one, so such an envelope still uses up one entry of the list.
    const std::uint32_t n = m.mMixCounts[e] != 0 ? m.mMixCounts[e] : 1;
    float sum[3][4] = {};
    // Stays 1 only if every joint of the blend has flag 1; a single other joint sends the envelope
    // down the inverse-transpose path in calcView.
    std::uint8_t flag = 1;
    for (std::uint32_t i = 0; i < n; ++i, ++k) {
      const std::uint16_t j = m.mEnvelopeJoints[k];
      const float w = m.mEnvelopeWeights[k];
      Mtx product;
      // The inverse bind matrix takes a vertex from its bind position into the joint's space, and
      // the joint matrix then moves it to the current pose. Weights 0.25 and 0.75 on products with
      // x translations 4 and 8 blend to 7.
      MTXMultiplyMatrix(mJointMatrices[j], m.mInverseBind[j], product);
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) sum[r][c] += w * product[r][c];
      }
      if (mJointScaleFlags[j] != 1) flag = 0;
    }
    std::memcpy(mEnvelopeMatrices[e], sum, sizeof(Mtx));
    mEnvelopeScaleFlags[e] = flag;
  }
}

void Z3DModelInstance::calcView() {
  const Z3DModelResource& model = *mModel;
  const std::uint32_t joints = model.mJointCount, envelopes = model.mEnvelopeCount;
  const std::uint32_t interp = Z3DPort().captureModelJoints(this, mJointMatrices, joints, mEnvelopeMatrices, envelopes);
  // A result of 2 means the envelopes must be blended again from the joint matrices as they stand
  // after the capture call.
  if (interp == 2) calcWeightedMatrices();
  Z3DPort().applyInterpolationState(this, mJointMatrices, joints, &gZ3DSys);

  if (mViewBufferCount == 0) return;
  const std::uint32_t v = mCurrentView < mViewBufferCount ? mCurrentView : 0;
  // After the swap set 0 holds the previous calculation and set 1 the one before it, which is
  // overwritten below. Only the current view's pair is exchanged, and no matrix is copied.
  std::swap(mViewMatrices[0][v], mViewMatrices[1][v]);
  std::swap(mNormalMatrices[0][v], mNormalMatrices[1][v]);
  Mtx* draws = mViewMatrices[1][v];
  Mtx33* normals = mNormalMatrices[1][v];

  const Z3DDrawMatrixTable& table = model.mDrawMatrices;
  // With 10 draw matrices, the first envelope at 6 and 5 envelopes, 4 are blended; with 3
  // envelopes, 3 are. The comparison with `first` keeps the unsigned subtraction from wrapping.
  const std::uint32_t count = table.mCount, first = table.mFirstEnvelope;
  // Draw matrices from F on are the envelopes in order, as many as there are slots for.
  const std::uint32_t blended = count > first ? (envelopes < count - first ? envelopes : count - first) : 0;
  // Without the view matrix the draw matrices are plain copies of the joint and envelope matrices,
  // so the camera has no part in them.
  if ((mFlags & kNoViewMatrix) != 0) {
    for (std::uint32_t i = 0; i < first; ++i) MTXCopyMatrix(mJointMatrices[table.mIndices[i]], draws[i]);
    for (std::uint32_t e = 0; e < blended; ++e) MTXCopyMatrix(mEnvelopeMatrices[e], draws[first + e]);
  } else {
    Z3DConcatMatrixIndexed(gZ3DSys.mViewMatrix, mJointMatrices, table.mIndices, draws, first);
    Z3DConcatMatrixArray(gZ3DSys.mViewMatrix, mEnvelopeMatrices, draws + first, blended);
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint16_t index = table.mIndices[i];
    const std::uint8_t flag = table.mKinds[i] == 0 ? mJointScaleFlags[index] : mEnvelopeScaleFlags[index];
    // The 3x3 part can serve for normals directly only when it holds no scale. Otherwise the
    // inverse transpose keeps normals perpendicular to the surface: a scale of 2 along x scales
    // the normal's x by 0.5.
    if (flag == 1) {
      Z3DCopyMatrix33From34(draws[i], normals[i]);
    } else {
      Z3DMatrixInverseTranspose33(draws[i], normals[i]);
    }
  }

  // Billboards are made from the finished view-space matrices, and both the draw matrix and its
  // normal matrix are replaced. Entries that blend envelopes are left out.
  if (model.mBillboardFlag == 1) {
    for (std::uint32_t i = 0; i < first; ++i) {
      if (table.mKinds[i] != 0) continue;
      const std::uint8_t kind = model.mJoints[table.mIndices[i]]->mKind & 0xF0;
      if (kind != 0x10 && kind != 0x20) continue;
      Mtx& d = draws[i];
      // The lengths must be measured before the columns are overwritten, as they are all that is
      // kept of the old scale.
      const float sx = ColumnLength(d, 0), sy = ColumnLength(d, 1), sz = ColumnLength(d, 2);
      // A full billboard drops the rotation and keeps scale and position, so the joint's axes line
      // up with the view's. For such a diagonal matrix the inverse transpose is just the
      // reciprocals.
      if (kind == 0x10) {
        const float t[3] = {d[0][3], d[1][3], d[2][3]};
        const float diag[3] = {sx, sy, sz};
        for (int r = 0; r < 3; ++r) {
          for (int c = 0; c < 3; ++c) d[r][c] = r == c ? diag[r] : 0.0f;
          d[r][3] = t[r];
        }
        std::memset(normals[i], 0, sizeof(Mtx33));
        normals[i][0][0] = 1.0f / sx;
        normals[i][1][1] = 1.0f / sy;
        normals[i][2][2] = 1.0f / sz;
      } else {
        // The Y-axis billboard keeps its Y direction, sets X along the view's x axis and derives Z
        // from both. For Y = (0, 0.6, 0.8), Z becomes (0, -0.8, 0.6).
        Vec y = {d[0][1], d[1][1], d[2][1]};
        Normalize(y);
        Vec z = {0.0f, -y.z, y.y};  // (1, 0, 0) x Y
        // The cross product is shorter than 1 whenever Y leans towards x, so it is normalized
        // before the z scale is applied.
        Normalize(z);
        for (int r = 0; r < 3; ++r) d[r][0] = 0.0f;
        d[0][0] = sx;
        d[0][1] = sy * y.x;
        d[1][1] = sy * y.y;
        d[2][1] = sy * y.z;
        d[0][2] = sz * z.x;
        d[1][2] = sz * z.y;
        d[2][2] = sz * z.z;
        // When Y has an x part, X and Y are not perpendicular, so reciprocals of the scales would
        // not do here.
        Z3DMatrixInverseTranspose33(d, normals[i]);
      }
    }
  }

  // Runs after the billboards because it scales the final normal matrices. The slot test skips
  // shapes numbered beyond the tables this instance allocated.
  if (model.mNBTFlag == 1 && mNBTMatrices[1] != nullptr) {
    for (std::uint32_t i = 0; i < model.mMaterialCount; ++i) {
      const Z3DMaterial* m = model.mMaterials[i];
      const Z3DNBTScaleInfo* nbt = NBTScaleOf(m);
      if (nbt == nullptr || m->mShape == nullptr || m->mShape->mNBTSlot >= mNBTCount) continue;
      const Vec scale = {nbt->mScale[0], nbt->mScale[1], nbt->mScale[2]};
      m->mShape->calcNBTScale(scale, normals, mNBTMatrices[1][m->mShape->mNBTSlot][v]);
    }
  }

  for (std::uint32_t s = 0; s < model.mShapeCount; ++s) {
    Z3DShape* shape = model.mShapes[s];
    if (shape == nullptr) continue;
    // Shapes are shared by all instances of the model, so this pointer and the flags below belong
    // to whichever instance ran calcView last. The packets carry what is private to the instance.
    shape->mJointScaleFlags = mJointScaleFlags;
    std::uint32_t flags = (shape->mFlags & ~0xCu) | (mFlags & 4u);
    // Shape flag 0x10 keeps the deformed-normals bit off for that shape. With instance flags 0xC,
    // a shape holding 0x10 ends with 0x14, while one holding 0 ends with 0xC.
    if ((shape->mFlags & 0x10) == 0) flags |= mFlags & 8u;
    shape->mFlags = flags;
    Z3DShapePacket& packet = mShapePackets[s];
    packet.mPositions = mVertexBuffer.mCurrentPositions;
    packet.mNormals = mVertexBuffer.mCurrentNormals;
    packet.mColors = mVertexBuffer.mCurrentColors;
    packet.mPosMatrices = mViewMatrices[1];
    packet.mNrmMatrices = mNormalMatrices[1];
    // The packet keeps the address of the view index, not its value, so the instance must not move
    // while its packets are in use.
    packet.mCurrentBuffer = &mCurrentView;
  }
  // Must follow the loop above, which gives every shape the ordinary normal matrices; NBT shapes
  // get their scaled ones here instead.
  for (std::uint32_t i = 0; mNBTMatrices[1] != nullptr && i < model.mMaterialCount; ++i) {
    const Z3DMaterial* m = model.mMaterials[i];
    if (NBTScaleOf(m) == nullptr || m->mShape == nullptr || m->mShape->mNBTSlot >= mNBTCount) continue;
    mShapePackets[m->mShape->mIndex].mNrmMatrices = mNBTMatrices[1][m->mShape->mNBTSlot];
  }

  // The captured pose is put back only after everything above has been computed from the matrices
  // in place.
  if (interp != 0) Z3DPort().restoreModelJoints(this, mJointMatrices, joints, mEnvelopeMatrices, envelopes);
  // The graphics hardware reads main memory, so matrices still in the processor's cache are
  // written out before a draw can use them.
  if (count != 0) {
    DCStoreDataRange(draws, count * sizeof(Mtx));
    DCStoreDataRange(normals, count * sizeof(Mtx33));
  }
}

// Bit 0 freezes a packet: recordMaterialDisplayLists then leaves its list as it is until
// clearPacketFlagAll.
void Z3DModelInstance::setPacketFlagAll() {
  for (std::uint32_t i = 0; mMaterialPackets != nullptr && i < mModel->mMaterialCount; ++i) {
    mMaterialPackets[i].mFlags |= 1;
  }
}

void Z3DModelInstance::clearPacketFlagAll() {
  for (std::uint32_t i = 0; mMaterialPackets != nullptr && i < mModel->mMaterialCount; ++i) {
    mMaterialPackets[i].mFlags &= ~1u;
  }
}

void Z3DModelInstance::recordMaterialDisplayLists() {
  gZ3DSys.mCurrentModel = this;
  gZ3DSys.mTextureSet = mModel->mTextures;
  for (std::uint32_t i = 0; mMaterialPackets != nullptr && i < mModel->mMaterialCount; ++i) {
    Z3DMaterial* m = mModel->mMaterials[i];
    if (m == nullptr) continue;
    // The material records into the draw state's current packet, so this must be set before each
    // call. Packet i belongs to material i, and a null material leaves its packet untouched.
    gZ3DSys.mCurrentMaterialPacket = &mMaterialPackets[i];
    m->recordDisplayList();
  }
}

std::uint32_t Z3DModelInstance::jointIndexPath(std::int32_t* out, std::uint32_t capacity) const {
  const std::uint32_t joints = mModel->mJointCount;
  if (capacity < joints) return 0;
  // Filled beforehand so that joints the walk never reaches keep -2.
  for (std::uint32_t j = 0; j < joints; ++j) out[j] = -2;
  struct Walk {
    static void run(const Z3DNode* node, std::int32_t parent, std::int32_t* out) {
      // Siblings are followed in the loop and children by recursion, so stack use grows with the
      // depth of the tree, not with the number of joints.
      for (; node != nullptr; node = node->mNext) {
        std::int32_t self = parent;
        // The type tag is checked before the cast. Any other node passes its own parent's index
        // on, so joints below it report the nearest joint above: root 0 with children 1 and 2
        // gives -1, 0, 0.
        if (node->getType() == 0x4E4A4E54) {
          self = static_cast<const Z3DJoint*>(node)->mIndex;
          out[self] = parent;
        }
        run(node->mChild, self, out);
      }
    }
  };
  Walk::run(mModel->mRoot, -1, out);
  return joints;
}
