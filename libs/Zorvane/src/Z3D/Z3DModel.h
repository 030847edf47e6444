// A loaded model: its vertex arrays, envelopes and draw matrices as they lie in the converted file
// image, the joint tree built from the file's hierarchy stream, its materials, shapes and
// textures, and the joint-matrix calculator of its scale style. Any number of instances share one
// resource. A material-table file loads into a Z3DMaterialTable that can re-dress a model.
//
// The resource points into the file image, which must stay allocated and unmoved while the
// resource lives. Threads: the game's main thread only.
#pragma once

#include <cstdint>

#include "Z3D/Z3DTexture.h"
#include "Z3D/Z3DTransform.h"
#include "port/console/mtx/mtx.h"

class ZTLNameTable;
class Z3DMaterial;
class Z3DAnimColor;
class Z3DAnimTexPattern;
class Z3DAnimTexSRT;
class Z3DAnimTevReg;
class Z3DTexPatternLink;
struct Z3DColorLink;
struct Z3DTexSRTLink;
struct Z3DTevRegLink;
class Z3DShape;
class Z3DJoint;
struct Z3DJointMatrixCalc;

// A vertex format record of the file: attribute (9 position ... 0x19 NBT, 0xFF end), component
// count and type, fraction bits.
struct Z3DVtxFormat {
  std::uint32_t mAttr;
  std::uint32_t mCount;
  std::uint32_t mType;
  std::uint8_t mFraction;
  std::uint8_t mPad[3];
};
static_assert(sizeof(Z3DVtxFormat) == 16);

struct Z3DVertexData {
  // Array pointers, in the order of the file's offsets.
  enum : std::uint32_t { kPositions, kNormals, kNbt, kColor0, kColor1, kTexCoord0 };
  // Byte sizes, in their own order.
  enum : std::uint32_t { kSizePositions, kSizeNormals, kSizeColor0, kSizeColor1, kSizeTexCoord0, kSizeNbt = 12 };

  // Bytes of the array of a size index that the graphics layer may read from `base`: for
  // positions, the position count times the stride where that is smaller than the stored size or
  // the base is a deformed copy; otherwise the stored size (0 for no base).
  std::uint32_t arraySize(std::uint32_t sizeIndex, const void* base, std::uint32_t stride) const;
  // The format record of an attribute, or null.
  const Z3DVtxFormat* format(std::uint32_t attr) const;
  // The stride positions or normals (9 or 10) are bound with: 12 for floats or no record, else 6,
  // whatever the component count and size. The load's count check uses it too, so the arrays are
  // held to what the draw reads.
  std::uint32_t xyzStride(std::uint32_t attr) const;

  std::uint32_t mPositionCount = 0;
  std::uint32_t mNormalCount = 0;
  std::uint32_t mColorCount = 0;
  const Z3DVtxFormat* mFormats = nullptr;  // ends with attribute 0xFF
  void* mArrays[13] = {};
  std::uint32_t mSizes[13] = {};
};

// The matrix slots that shapes name: kind 0 a joint's matrix, kind 1 an envelope's blend.
struct Z3DDrawMatrixTable {
  std::uint16_t mCount = 0;
  std::uint16_t mFirstEnvelope = 0;  // the first entry of kind 1, or the count
  const std::uint8_t* mKinds = nullptr;
  const std::uint16_t* mIndices = nullptr;
};

// A node of a model's joint tree. The callback runs with phase 0 before the node's children are
// visited and 1 after them.
class Z3DNode {
public:
  using Callback = void (*)(Z3DNode* node, std::int32_t phase);

  virtual void hook() {}
  // This node's matrix and the entry of its materials; then undo what it changed.
  virtual void calcIn() {}
  virtual void calcOut() {}
  // The entry of its materials only.
  virtual void entryIn() {}
  // The matrix only; then undo.
  virtual void calcMatrixIn() {}
  virtual void calcMatrixOut() {}
  virtual std::uint32_t getType() const { return 0x4E4E4F4E; }  // NNON
  virtual ~Z3DNode() = default;

  // Appended after the last child.
  void addChild(Z3DNode* child);

  void* mUserData = nullptr;
  Callback mCallback = nullptr;
  Z3DNode* mChild = nullptr;
  Z3DNode* mNext = nullptr;
};

class Z3DJoint final : public Z3DNode {
public:
  void calcIn() override;
  void calcOut() override;
  void entryIn() override;
  void calcMatrixIn() override;
  void calcMatrixOut() override;
  std::uint32_t getType() const override { return 0x4E4A4E54; }  // NJNT

  // Put at the head of the joint's material list.
  void addMaterial(Z3DMaterial* material);

  std::uint16_t mIndex = 0;
  // Low four bits from the record; the upper four 0x10 billboard, 0x20 Y-axis billboard.
  std::uint8_t mKind = 1;
  std::uint8_t mScaleCompensate = 0;
  Z3DTransformInfo mTransform = {{1.0f, 1.0f, 1.0f}, {0, 0, 0}, {0, 0}, {0.0f, 0.0f, 0.0f}};
  float mRadius = 0.0f;
  Vec mBoxMin = {0, 0, 0};
  Vec mBoxMax = {0, 0, 0};
  // Replaces the current calculator for this joint and its subtree; the one it replaced is kept
  // in mSavedCalc between calcIn and calcOut.
  Z3DJointMatrixCalc* mCalc = nullptr;
  Z3DJointMatrixCalc* mSavedCalc = nullptr;
  Z3DMaterial* mMaterials = nullptr;

private:
  void enterMaterials(bool fromSubmit);
};

class Z3DMaterialTable;

class Z3DModelResource {
public:
  Z3DModelResource() = default;
  // Releases nothing: the resource's objects live as long as the heap they came from.
  virtual ~Z3DModelResource() = default;

  // Flag bit 0: materials of the table replace the model's materials of the same name; bit 1: a
  // table with images replaces the model's textures.
  void applyMaterialTable(const Z3DMaterialTable* table, std::uint32_t flags);

  // Material animations into the materials' animators, one link record per entry: made here
  // (New, and the texture SRT without records), or the caller's arrays in entry order. Entries
  // of material 0xFFFF (or no material of the model) are skipped; each returns true when some
  // animated material has no animator (its entries are skipped too), so that the caller can make
  // animators and attach again.
  bool attachColorAnimNew(Z3DAnimColor* anim);
  bool attachTevRegAnimNew(Z3DAnimTevReg* anim);
  bool attachColorAnim(Z3DAnimColor* anim, Z3DColorLink* links);
  bool attachTexPatternAnim(Z3DAnimTexPattern* anim, Z3DTexPatternLink* links);
  bool attachTevRegAnim(Z3DAnimTevReg* anim, Z3DTevRegLink* colorLinks, Z3DTevRegLink* konstLinks);
  // Makes the texture matrices a material lacks (driven by GX texture matrix 30 + 3 id).
  bool attachTexSRTAnim(Z3DAnimTexSRT* anim);
  bool attachTexSRTAnimWith(Z3DAnimTexSRT* anim, Z3DTexSRTLink* links);
  // Clear the slots again (the records stay their maker's).
  bool detachColorAnim(Z3DAnimColor* anim);
  bool detachTexPatternAnim(Z3DAnimTexPattern* anim);
  bool detachTexSRTAnim(Z3DAnimTexSRT* anim);
  bool detachTevRegAnim(Z3DAnimTevReg* anim);

  void* mImage = nullptr;
  const std::uint16_t* mHierarchy = nullptr;  // {command, index} pairs, ending with command 0
  std::uint32_t mFlags = 0;
  Z3DJoint* mRoot = nullptr;
  Z3DJointMatrixCalc* mCalc = nullptr;
  std::uint16_t mNBTFlag = 0;
  std::uint16_t mBillboardFlag = 0;
  std::uint16_t mJointCount = 0;
  Z3DJoint** mJoints = nullptr;
  std::uint16_t mMaterialCount = 0;
  Z3DMaterial** mMaterials = nullptr;
  std::uint16_t mShapeCount = 0;
  Z3DShape** mShapes = nullptr;
  std::uint16_t mUniqueMaterialCount = 0;
  Z3DMaterial* mSharedMaterials = nullptr;  // with load flag 0x200000
  Z3DVertexData mVertexData;
  std::uint32_t mInfoCount = 0;  // INF1's count at 0x0C, kept and never read
  std::uint16_t mEnvelopeCount = 0;
  const std::uint8_t* mMixCounts = nullptr;
  const std::uint16_t* mEnvelopeJoints = nullptr;
  const float* mEnvelopeWeights = nullptr;
  const Mtx* mInverseBind = nullptr;  // by joint index
  Z3DDrawMatrixTable mDrawMatrices;
  ZTLNameTable* mTextureNames = nullptr;
  Z3DTextureTable* mTextures = nullptr;
  ZTLNameTable* mJointNames = nullptr;
  ZTLNameTable* mMaterialNames = nullptr;
  ZTLNameTable* mShapeNames = nullptr;
  // What the loader made, for Z3DDisposeModelResource: the shapes' vertex set-up lists (384 bytes
  // each, in one allocation) and the file's own texture table and names.
  std::uint8_t* mShapeScratch = nullptr;
  Z3DTextureTable* mLoadedTextures = nullptr;
  ZTLNameTable* mLoadedTextureNames = nullptr;
};

class Z3DMaterialTable {
public:
  virtual ~Z3DMaterialTable() = default;

  std::uint16_t mMaterialCount = 0;
  Z3DMaterial** mMaterials = nullptr;
  Z3DTextureTable* mTextures = nullptr;
  ZTLNameTable* mMaterialNames = nullptr;
  ZTLNameTable* mTextureNames = nullptr;
};

// Builds the joint tree of a resource whose tables are loaded, from its hierarchy stream: joints
// become children of the joint whose open entry encloses them, materials join that joint's list
// and shapes go to the material named last before them. False (with the reason in `error`) for a
// stream that nests deeper than Z3DMaxJointDepth levels or names a joint twice.
struct ZCOErrorText;
inline constexpr std::uint32_t kZ3DMaxJointDepth = 512;
bool Z3DBuildJointTree(Z3DModelResource& model, ZCOErrorText* error);

// Frees everything a loader made for a resource or table: in the game they die with their heap,
// tools and tests release them with these. The file image is the caller's. A resource on a solid
// heap is left to it.
void Z3DDisposeModelResource(Z3DModelResource* model);
void Z3DDisposeMaterialTable(Z3DMaterialTable* table);
