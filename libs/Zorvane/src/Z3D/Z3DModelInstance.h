// A drawable copy of a model resource: its own pose (base matrix, scale, joint and envelope
// matrices), its view-space matrices for drawing in two sets that alternate, its material and
// shape packets, its vertex buffer, and optional deformers and hooks.
//
// Per logic frame the owner sets the base matrix and scale, calls calcJoints (or calcJointsAlt and
// later submit), then calcView once the camera's view matrix is in the draw state.
// Threads: the game's main thread only.
#pragma once

#include <cstdint>

#include "Z3D/Z3DPacket.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DTransform.h"
#include "port/console/mtx/mtx.h"

class Z3DModelResource;
struct Z3DModelInstance;
class Z3DSkinDeformer;
class Z3DDeformData;

// The hooks that owners hang on an instance.
class Z3DInstanceHook {
public:
  virtual void run(Z3DModelInstance* model) = 0;
  virtual ~Z3DInstanceHook() = default;
};

class Z3DResourceHook {
public:
  virtual void run(Z3DModelResource* model) = 0;
  virtual ~Z3DResourceHook() = default;
};

// Called as an instance is destroyed (game thread); null: nobody watches.
inline void (*gZ3DInstanceGone)(Z3DModelInstance* model) = nullptr;

struct Z3DModelInstance {
  using Callback = void (*)(Z3DModelInstance* model, std::int32_t phase);

  // Flag bits of the instance.
  enum : std::uint32_t { kNoViewMatrix = 1, kDeformPositions = 4, kDeformNormals = 8 };
  // Set-up flag: the material packets use the materials' own display lists.
  static constexpr std::uint32_t kSharedDisplayLists = 0x20000;

  Z3DModelInstance() = default;
  Z3DModelInstance(Z3DModelResource* model, std::uint32_t setupFlags, std::uint32_t viewBuffers) {
    setup(model, setupFlags, viewBuffers);
  }
  // Releases nothing: the instance's arrays live as long as their heap (see release). Tells the
  // game's instance watcher first, so that what follows the instance stops reading it.
  virtual ~Z3DModelInstance() {
    if (gZ3DInstanceGone != nullptr) gZ3DInstanceGone(this);
  }

  // Allocates the instance's arrays and packets for the model; false when the heap fails (the
  // instance then has what it got and must not be calculated). Without `displayLists` the material
  // packets get no display-list record: the caller gives them theirs (a heap that cannot free, as
  // a stage's is, would otherwise keep lists made only to be replaced).
  bool setup(Z3DModelResource* model, std::uint32_t setupFlags, std::uint32_t viewBuffers, bool displayLists = true);
  // The default field values (releasing nothing).
  void reset();

  // Poses the joints, runs their callbacks, enters the visible materials into the packet buffers
  // of the draw state and computes the envelopes.
  virtual void calcJoints();
  // Material entry alone, after calcJointsAlt.
  virtual void submit();
  // calcJoints without material entry.
  virtual void calcJointsAlt();
  // View and normal matrices into set B of the current view buffer (set A keeps the previous
  // calculation's), billboards, NBT matrices, and the shape packets' arrays.
  virtual void calcView();

  // Envelope matrices from the joint matrices, the model's weights and inverse bind matrices.
  void calcWeightedMatrices();
  // With a deformer: positions and normals are deformed on the processor (flag bits 2 and 3).
  void setSkinDeformer(Z3DSkinDeformer* deformer, std::int32_t unused = 1);
  void setPacketFlagAll();
  void clearPacketFlagAll();
  // Every material records its display list into its packet.
  void recordMaterialDisplayLists();
  // out[joint] = its parent's index (-1 at the top level, -2 outside the tree); the joint count,
  // or 0 without writing when `capacity` is below it.
  std::uint32_t jointIndexPath(std::int32_t* out, std::uint32_t capacity) const;
  // Frees what setup allocated; for tools and tests (in the game the heap does it).
  void release();

  Z3DModelResource* mModel = nullptr;
  std::uint32_t mFlags = 0;
  Callback mCallback = nullptr;
  Vec mScale = {1.0f, 1.0f, 1.0f};
  Mtx mBaseMatrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  std::uint8_t* mJointScaleFlags = nullptr;
  std::uint8_t* mEnvelopeScaleFlags = nullptr;
  Mtx* mJointMatrices = nullptr;
  Mtx* mEnvelopeMatrices = nullptr;
  // [set A, set B][view buffer] -> one matrix per draw matrix.
  Mtx** mViewMatrices[2] = {};
  Mtx33** mNormalMatrices[2] = {};
  // [set][NBT material][view buffer] -> one 3x3 matrix per draw matrix.
  Mtx33*** mNBTMatrices[2] = {};
  std::uint32_t mCurrentView = 0;
  Z3DMaterialPacket* mMaterialPackets = nullptr;
  Z3DShapePacket* mShapePackets = nullptr;
  Z3DDeformData* mDeformData = nullptr;
  Z3DSkinDeformer* mSkinDeformer = nullptr;
  Z3DInstanceHook* mHooks[2] = {};
  Z3DVertexBuffer mVertexBuffer;
  Z3DResourceHook* mResourceHook = nullptr;

  // Not part of the pose: what setup sized.
  std::uint32_t mViewBufferCount = 0;
  std::uint32_t mNBTCount = 0;
  std::uint32_t mSetupFlags = 0;

private:
  void calcCommon(bool entry);
};

// The instance's model resource; null for no instance.
inline Z3DModelResource* Z3DResourceOf(const Z3DModelInstance* model) { return model != nullptr ? model->mModel : nullptr; }
