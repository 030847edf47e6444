// Shapes of a model: each draws as a run of matrix groups that load the matrices they need and
// then call a display list of the file. A shape's vertex layout is declared by a 384-byte set-up
// list of its own, built once when the model's joint tree is built. Also the per-instance vertex
// buffer that deformers write into.
//
// Threads: the game's main thread only.
#pragma once

#include <cstdint>

#include "Z3D/Z3DTransform.h"
#include "port/console/mtx/mtx.h"

struct Z3DVertexData;

// The matrix-load kind of the shape being drawn: bits 2 and 3 of its flags (0 indexed position
// and normal matrices, 1 the view matrix as position matrix, 2 the view matrix's 3x3 part as
// normal matrix, 3 both from the view matrix).
extern std::uint32_t gZ3DMatrixLoadKind;
// Loads the matrices of slot `slot` (matrix id 3 slot) for draw matrix `index` by the current kind.
void Z3DLoadMatrixSlot(std::uint32_t slot, std::uint16_t index);

// A display list in the file image.
class Z3DDisplayList {
public:
  void call() const;

  std::uint32_t mSize = 0;
  const std::uint8_t* mData = nullptr;
};

// A matrix group: the draw matrices one display list of a shape uses.
class Z3DShapeMtxBase {
public:
  virtual ~Z3DShapeMtxBase() = default;
  virtual std::uint32_t getType() const = 0;
  virtual std::uint32_t getUseMtxNum() const = 0;
  virtual std::uint16_t getUseMtxIndex(std::uint32_t entry) const = 0;
  virtual void load() const = 0;
  // dst[index] = the 3x3 src[index] with its columns scaled, for each draw matrix of the group.
  virtual void calcNBTScale(const Vec& scale, const Mtx33* src, Mtx33* dst) const = 0;
};

class Z3DShapeMtx final : public Z3DShapeMtxBase {
public:
  explicit Z3DShapeMtx(std::uint16_t index) : mIndex(index) {}
  std::uint32_t getType() const override { return 0x534D5458; }  // SMTX
  std::uint32_t getUseMtxNum() const override { return 1; }
  std::uint16_t getUseMtxIndex(std::uint32_t) const override { return mIndex; }
  void load() const override { Z3DLoadMatrixSlot(0, mIndex); }
  void calcNBTScale(const Vec& scale, const Mtx33* src, Mtx33* dst) const override;

  std::uint16_t mIndex;
};

// One draw matrix per matrix slot; 0xFFFF leaves a slot as it is.
class Z3DShapeMtxMulti final : public Z3DShapeMtxBase {
public:
  Z3DShapeMtxMulti(std::uint16_t index, std::uint16_t count, const std::uint16_t* list)
      : mIndex(index), mCount(count), mList(list) {}
  std::uint32_t getType() const override { return 0x534D4D4C; }  // SMML
  std::uint32_t getUseMtxNum() const override { return mCount; }
  std::uint16_t getUseMtxIndex(std::uint32_t entry) const override { return mList[entry]; }
  void load() const override;
  void calcNBTScale(const Vec& scale, const Mtx33* src, Mtx33* dst) const override;

  std::uint16_t mIndex;
  std::uint16_t mCount;
  const std::uint16_t* mList;
};

class Z3DShape {
public:
  // The size of the vertex set-up list.
  static constexpr std::uint32_t kVtxCmdSize = 384;

  // Builds the vertex set-up list into mVtxCmd: the vertex descriptor, the array bases with their
  // sizes and strides, the attribute format of format 0, zero-padded to 384 bytes.
  void makeVtxArrayCmd();
  // Runs the set-up list, binds the current arrays and matrix arrays, writes the matrix indices
  // and draws every group.
  void draw();
  // Positions, normals (unless the shape reads NBT) and colour 0 from the current arrays.
  void bindVertexArrays() const;
  void calcNBTScale(const Vec& scale, const Mtx33* src, Mtx33* dst) const;
  std::uint32_t countMatrices() const;
  bool hidden() const { return (mFlags & 1) != 0; }

  std::uintptr_t mWord = 0;
  std::uint16_t mIndex = 0xFFFF;
  std::uint16_t mGroupCount = 0;
  // Bit 0 hidden; bits 2 and 3 the matrix-load kind; 0x10 no normals for the skin deformer.
  std::uint32_t mFlags = 0;
  float mRadius = 0.0f;
  Vec mBoxMin = {0, 0, 0};
  Vec mBoxMax = {0, 0, 0};
  std::uint8_t* mVtxCmd = nullptr;
  const std::uint32_t* mDescriptors = nullptr;  // {attribute, input type} pairs, ending with 0xFF
  std::uint8_t mNBT = 0;
  Z3DShapeMtxBase** mGroups = nullptr;
  Z3DDisplayList* mLists = nullptr;
  // Preset to 60, the identity texture matrix; rewritten by the material.
  std::uint8_t mTexMtxIds[8] = {60, 60, 60, 60, 60, 60, 60, 60};
  const Z3DVertexData* mVertexData = nullptr;
  const std::uint16_t* mDrawMatrixCount = nullptr;
  const std::uint8_t* mJointScaleFlags = nullptr;
  Mtx** mPosMatrices = nullptr;
  Mtx33** mNrmMatrices = nullptr;
  const std::uint32_t* mCurrentBuffer = &kZeroIndex;
  std::uint32_t mNBTSlot = 0;

  // The buffer index of shapes that no instance has set up: always 0.
  static const std::uint32_t kZeroIndex;
};

// The vertex arrays of one instance: the model's own, and the transformed copies that deformers
// write, each pair double-buffered by exchanging pointers.
class Z3DVertexBuffer {
public:
  Z3DVertexBuffer() = default;
  explicit Z3DVertexBuffer(const Z3DVertexData* data) { setup(data); }
  virtual ~Z3DVertexBuffer() = default;

  void setup(const Z3DVertexData* data);
  // Makes the transformed position and normal buffers (32-byte aligned); false when the heap
  // cannot give them. Nothing happens when they exist.
  bool allocTransformedBuffers();
  // Current arrays back to the model's own.
  void resetCurrent();
  // Frees the buffers this object allocated.
  void release();

  const Z3DVertexData* mData = nullptr;
  void* mPositions[2] = {};
  void* mNormals[2] = {};
  void* mColors[2] = {};
  void* mTransformedPositions[2] = {};
  void* mTransformedNormals[2] = {};
  void* mCurrentPositions = nullptr;
  void* mCurrentNormals = nullptr;
  void* mCurrentColors = nullptr;

private:
  bool mOwnsTransformed = false;
};
