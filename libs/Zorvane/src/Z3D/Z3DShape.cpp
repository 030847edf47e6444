// Shapes, their matrix groups and vertex set-up lists, the sized array bindings, and the vertex
// buffer of an instance.
#include "Z3D/Z3DShape.h"

#include <cstring>
#include <new>

#include "Z3D/Z3DGDWriters.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "nimbus/gx/gx.h"
#include "port/console/gd/gd.h"

// Records each shape's vertex set-up as a display list, draws shapes from it, and manages an
// instance's vertex arrays. makeVtxArrayCmd must have filled the set-up list before draw replays
// it; draw then binds the current arrays over the recorded ones, publishes the matrix arrays, and
// loads each group's matrices ahead of that group's list. This variable carries the shape's matrix
// choice from draw to Z3DLoadMatrixSlot. Z3DVertexBuffer starts out on the model's own arrays and
// can allocate pairs of buffers for transformed vertices.
std::uint32_t gZ3DMatrixLoadKind = 0;
const std::uint32_t Z3DShape::kZeroIndex = 0;

namespace {

// A position matrix is 3 by 4 floats, 48 bytes; a normal matrix is 3 by 3, 36 bytes.
constexpr std::uint32_t kPosMtxStride = 48;
constexpr std::uint32_t kNrmMtxStride = 36;

// Matrix ids count rows, three to a matrix, so slot 2 is id 6.
void LoadPosIndexed(std::uint32_t slot, std::uint16_t index) { GXUploadPosMatrixIndexed(index, 3 * slot); }
void LoadNrmIndexed(std::uint32_t slot, std::uint16_t index) { Z3DPort().loadNrmMatrixIndexed(index, 3 * slot); }
// Loads the view matrix itself, so no array index is needed.
void LoadPosView(std::uint32_t slot) { GXUploadPosMatrix(gZ3DSys.mViewMatrix, 3 * slot); }
void LoadNrmView(std::uint32_t slot) { GXUploadNrmMatrix(gZ3DSys.mViewMatrix, 3 * slot); }

void ScaledCopy(const Vec& scale, const Mtx33& src, Mtx33& dst) {
  Z3DCopyMatrix33(src, dst);
  Z3DScaleMatrix33Columns(dst, scale);
}

}  // namespace

void Z3DLoadMatrixSlot(std::uint32_t slot, std::uint16_t index) {
  // Bit 0 takes the position matrix from the view, bit 1 the normal matrix; a clear bit takes it
  // from the indexed array.
  switch (gZ3DMatrixLoadKind & 3) {
    case 0:
      LoadPosIndexed(slot, index);
      LoadNrmIndexed(slot, index);
      break;
    case 1:
      LoadPosView(slot);
      LoadNrmIndexed(slot, index);
      break;
    case 2:
      LoadPosIndexed(slot, index);
      LoadNrmView(slot);
      break;
    default:
      LoadPosView(slot);
      LoadNrmView(slot);
      break;
  }
}

void Z3DDisplayList::call() const {
  // An empty or unset list is skipped before the hook is reached.
  if (mData != nullptr && mSize != 0) Z3DPort().callDisplayList(mData, mSize);
}

void Z3DShapeMtx::calcNBTScale(const Vec& scale, const Mtx33* src, Mtx33* dst) const {
  ScaledCopy(scale, src[mIndex], dst[mIndex]);
}

void Z3DShapeMtxMulti::load() const {
  for (std::uint32_t i = 0; i < mCount; ++i) {
    // 0xFFFF leaves the slot with the matrix an earlier group loaded, so the order of the groups
    // matters.
    if (mList[i] != 0xFFFF) Z3DLoadMatrixSlot(i, mList[i]);
  }
}

void Z3DShapeMtxMulti::calcNBTScale(const Vec& scale, const Mtx33* src, Mtx33* dst) const {
  for (std::uint32_t i = 0; i < mCount; ++i) {
    // Entries of 0xFFFF name no matrix, and using one as an index would read far outside the
    // array.
    if (mList[i] != 0xFFFF) ScaledCopy(scale, src[mList[i]], dst[mList[i]]);
  }
}

// ---- Vertex data ---------------------------------------------------------------------------------

std::uint32_t Z3DVertexData::arraySize(std::uint32_t sizeIndex, const void* base, std::uint32_t stride) const {
  // There are 13 sizes, 0 to 12, the last for the NBT array. An absent array has size 0.
  if (base == nullptr || sizeIndex >= 13) return 0;
  const std::uint32_t stored = mSizes[sizeIndex];
  if (sizeIndex != kSizePositions || mPositionCount == 0) return stored;
  // Multiplied in 64 bits, so a large count is clamped to the 32-bit maximum and does not wrap.
  const std::uint64_t n = std::uint64_t{mPositionCount} * stride;
  const auto bytes = static_cast<std::uint32_t>(n > 0xFFFFFFFFu ? 0xFFFFFFFFu : n);
  // For 100 positions of 12 bytes the count gives 1200. A stored size of 1216 is kept for the
  // model's own array, but another base gets 1200, since the stored size describes only the
  // original. A stored 600 is too small and also gives 1200.
  if (stored == 0 || base != mArrays[kPositions] || bytes < stored) return bytes;
  return stored;
}

std::uint32_t Z3DVertexData::xyzStride(std::uint32_t attr) const {
  const Z3DVtxFormat* f = format(attr);
  // Three floats take 12 bytes, and so does a missing format; every other type counts as three
  // 16-bit values.
  return f != nullptr && f->mType != 4 ? 6 : 12;
}

const Z3DVtxFormat* Z3DVertexData::format(std::uint32_t attr) const {
  if (mFormats == nullptr) return nullptr;
  // The list has no count: the entry with attribute 0xFF ends it and must be there. The first
  // match wins.
  for (const Z3DVtxFormat* f = mFormats; f->mAttr != 0xFF; ++f) {
    if (f->mAttr == attr) return f;
  }
  return nullptr;
}

// ---- Shapes --------------------------------------------------------------------------------------

void Z3DShape::makeVtxArrayCmd() {
  GDListObject list;
  Z3DPort().initListWatched(&list, mVtxCmd, kVtxCmdSize);
  // The GD writers work on GDCurrentList, so the caller's list is set aside here and put back at
  // the end.
  GDListObject* previous = GDCurrentList;
  GDCurrentList = &list;

  GDWriteVertexDescriptorList(reinterpret_cast<const GXVtxDescList*>(mDescriptors));

  // Bases and strides by attribute 9 (position) to 20 (texture coordinate 7).
  const Z3DVertexData& data = *mVertexData;
  const void* bases[12] = {};
  std::uint32_t strides[12] = {};
  if (data.mFormats != nullptr) {
    for (const Z3DVtxFormat* f = data.mFormats; f->mAttr != 0xFF; ++f) {
      const bool isFloat = f->mType == 4;
      if (f->mAttr == 9) {
        bases[0] = data.mArrays[Z3DVertexData::kPositions];
        strides[0] = data.xyzStride(9);
      } else if (f->mAttr == 10) {
        bases[1] = data.mArrays[Z3DVertexData::kNormals];
        strides[1] = data.xyzStride(10);
      } else if (f->mAttr == 11 || f->mAttr == 12) {
        bases[f->mAttr - 9] = data.mArrays[Z3DVertexData::kColor0 + (f->mAttr - 11)];
        strides[f->mAttr - 9] = 4;
      } else if (f->mAttr >= 13 && f->mAttr <= 20) {
        bases[f->mAttr - 9] = data.mArrays[Z3DVertexData::kTexCoord0 + (f->mAttr - 13)];
        strides[f->mAttr - 9] = isFloat ? 8 : 4;
      }
    }
  }
  // Descriptors are pairs of attribute and type, ended by 0xFF. This loop must follow the one
  // above, because it triples the normal stride found there: an NBT entry holds three vectors, so
  // 12 becomes 36 and 6 becomes 18.
  for (const std::uint32_t* d = mDescriptors; d[0] != 0xFF; d += 2) {
    if (d[0] == 25 && d[1] != 0) {
      mNBT = 1;
      bases[1] = data.mArrays[Z3DVertexData::kNbt];
      strides[1] *= 3;
    }
  }
  for (std::uint32_t a = 0; a < 12; ++a) {
    const std::uint32_t attr = 9 + a;
    if (bases[a] != nullptr) {
      // The size index equals the array's position in the table, except that NBT data in the
      // normals' place uses size 12.
      const std::uint32_t sizeIndex = a == 0 ? 0 : a == 1 ? (mNBT != 0 ? 12u : 1u) : a;
      Z3DPort().gdSetArraySized(attr, bases[a], data.arraySize(sizeIndex, bases[a], strides[a]), strides[a]);
    } else {
      // Absent arrays still get a stride record, so no stride from an earlier shape is left in the
      // register.
      Z3DPort().gdSetArrayNull(attr, strides[a]);
    }
  }

  // The attribute format of format 0, from the defaults and the format list.
  std::uint32_t posCount = 1, posType = 4, posFrac = 0;
  // Defaults for attributes missing from the format list: float positions and texture coordinates,
  // and a normal count of 0.
  std::uint32_t nrmCount = 0, nrmType = 4, nrmIndex3 = 0;
  std::uint32_t clrCount[2] = {1, 1}, clrType[2] = {5, 5};
  std::uint32_t texCount[8], texType[8], texFrac[8];
  for (std::uint32_t n = 0; n < 8; ++n) {
    texCount[n] = 1;
    texType[n] = 4;
    texFrac[n] = 0;
  }
  if (data.mFormats != nullptr) {
    for (const Z3DVtxFormat* f = data.mFormats; f->mAttr != 0xFF; ++f) {
      if (f->mAttr == 9) {
        posCount = f->mCount;
        posType = f->mType;
        posFrac = f->mFraction;
      } else if (f->mAttr == 10 || f->mAttr == 25) {
        nrmType = f->mType;
        nrmIndex3 = f->mCount == 2 ? 1 : 0;
        // The count field is one bit wide. Count 2, separate indices for the three vectors, is
        // therefore stored as 1 with nrmIndex3 set.
        nrmCount = mNBT != 0 || f->mCount == 2 ? 1 : f->mCount;
      } else if (f->mAttr == 11 || f->mAttr == 12) {
        clrCount[f->mAttr - 11] = f->mCount;
        clrType[f->mAttr - 11] = f->mType;
      } else if (f->mAttr >= 13 && f->mAttr <= 20) {
        texCount[f->mAttr - 13] = f->mCount;
        texType[f->mAttr - 13] = f->mType;
        texFrac[f->mAttr - 13] = f->mFraction;
      }
    }
  }
  // The masks keep an oversized value from spilling into the neighbouring field.
  const auto bit = [](std::uint32_t v) { return v & 1; };
  const auto type = [](std::uint32_t v) { return v & 7; };
  const auto frac = [](std::uint32_t v) { return v & 31; };
  // Position count 1, type 3 and 8 fraction bits give 1 | 3 << 1 | 8 << 4, which is 0x87 in the
  // low bits.
  const std::uint32_t a = bit(posCount) | type(posType) << 1 | frac(posFrac) << 4 | bit(nrmCount) << 9 |
                          type(nrmType) << 10 | bit(clrCount[0]) << 13 | type(clrType[0]) << 14 |
                          bit(clrCount[1]) << 17 | type(clrType[1]) << 18 | bit(texCount[0]) << 21 |
                          type(texType[0]) << 22 | frac(texFrac[0]) << 25 | 1u << 30 | nrmIndex3 << 31;
  const std::uint32_t b = bit(texCount[1]) | type(texType[1]) << 1 | frac(texFrac[1]) << 4 | bit(texCount[2]) << 9 |
                          type(texType[2]) << 10 | frac(texFrac[2]) << 13 | bit(texCount[3]) << 18 |
                          type(texType[3]) << 19 | frac(texFrac[3]) << 22 | bit(texCount[4]) << 27 |
                          type(texType[4]) << 28 | 1u << 31;
  // Texture coordinate 4 is split: its count and type end the second word, its fraction starts
  // this one.
  const std::uint32_t c = frac(texFrac[4]) | bit(texCount[5]) << 5 | type(texType[5]) << 6 | frac(texFrac[5]) << 9 |
                          bit(texCount[6]) << 14 | type(texType[6]) << 15 | frac(texFrac[6]) << 18 |
                          bit(texCount[7]) << 23 | type(texType[7]) << 24 | frac(texFrac[7]) << 27;
  GDWriteCPRegister(0x70, a);
  GDWriteCPRegister(0x80, b);
  GDWriteCPRegister(0x90, c);

  // draw always runs kVtxCmdSize bytes, so the rest of the buffer is filled with zeros, which the
  // command processor skips as no-operations.
  GDPadTo32Bytes();
  while (list.cursor - list.start <= static_cast<std::ptrdiff_t>(kVtxCmdSize - 1)) GDWriteU8(0);
  GDFlushToMemory();
  // Restored last, because the padding and the flush still work on the list being built.
  GDCurrentList = previous;
}

// Replaces the bases recorded in the set-up list with the arrays current in gZ3DSys, so it must
// run after that list. The strides here only serve the size calculation; the registers keep those
// from the list.
void Z3DShape::bindVertexArrays() const {
  const Z3DVertexData& data = *mVertexData;
  const std::uint32_t posStride = data.xyzStride(9);
  Z3DPort().setArraySized(9, gZ3DSys.mPositionArray, data.arraySize(0, gZ3DSys.mPositionArray, posStride));
  // With NBT data the normals base from the set-up list stays bound.
  if (mNBT == 0) {
    const std::uint32_t nrmStride = data.xyzStride(10);
    Z3DPort().setArraySized(10, gZ3DSys.mNormalArray, data.arraySize(1, gZ3DSys.mNormalArray, nrmStride));
  }
  Z3DPort().setArraySized(11, gZ3DSys.mColorArray, data.arraySize(2, gZ3DSys.mColorArray, 4));
}

void Z3DShape::draw() {
  Z3DPort().callDisplayList(mVtxCmd, kVtxCmdSize);
  // Bits 2 and 3 of the flags: 0x8 gives kind 2, indexed positions with normals from the view. It
  // must be set before any group loads.
  gZ3DMatrixLoadKind = (mFlags >> 2) & 3;
  bindVertexArrays();

  // The index behind mCurrentBuffer picks one of the matrix sets; it must be valid whenever either
  // table is set.
  Mtx* pos = mPosMatrices != nullptr ? mPosMatrices[*mCurrentBuffer] : nullptr;
  Mtx33* nrm = mNrmMatrices != nullptr ? mNrmMatrices[*mCurrentBuffer] : nullptr;
  gZ3DSys.mPosMatrixArray = pos;
  gZ3DSys.mNrmMatrixArray = nrm;
  // A known count gives exact sizes: 10 matrices are 480 and 360 bytes. Without one, finding the
  // size is left to the hook.
  if (mDrawMatrixCount != nullptr && *mDrawMatrixCount != 0) {
    Z3DPort().setArrayHostOrder(GX_POS_MTX_ARRAY, pos, *mDrawMatrixCount * kPosMtxStride, kPosMtxStride);
    Z3DPort().setArrayHostOrder(GX_NRM_MTX_ARRAY, nrm, *mDrawMatrixCount * kNrmMtxStride, kNrmMtxStride);
  } else {
    Z3DPort().setArrayUnsized(GX_POS_MTX_ARRAY, pos, kPosMtxStride);
    Z3DPort().setArrayUnsized(GX_NRM_MTX_ARRAY, nrm, kNrmMtxStride);
  }
  Z3DWriteMatrixIndices(0, mTexMtxIds);
  for (std::uint32_t i = 0; i < mGroupCount; ++i) {
    // A missing group skips its list as well, which would otherwise draw with the matrices of the
    // group before.
    if (mGroups == nullptr || mGroups[i] == nullptr) continue;
    // Load first: the vertices in the list refer to the matrix slots filled here.
    mGroups[i]->load();
    if (mLists != nullptr) mLists[i].call();
  }
}

void Z3DShape::calcNBTScale(const Vec& scale, const Mtx33* src, Mtx33* dst) const {
  // Unlike draw, this does not test mGroups itself, so the table must be set whenever mGroupCount
  // is not 0.
  for (std::uint32_t i = 0; i < mGroupCount; ++i) {
    if (mGroups[i] != nullptr) mGroups[i]->calcNBTScale(scale, src, dst);
  }
}

// Adds up the groups' own counts, so a matrix used by two groups counts twice.
std::uint32_t Z3DShape::countMatrices() const {
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < mGroupCount; ++i) {
    if (mGroups[i] != nullptr) n += mGroups[i]->getUseMtxNum();
  }
  return n;
}

// ---- Vertex buffer -------------------------------------------------------------------------------

void Z3DVertexBuffer::setup(const Z3DVertexData* data) {
  // Only the pointer is kept, so the vertex data must outlive this buffer's use of it.
  mData = data;
  void* positions = data->mArrays[Z3DVertexData::kPositions];
  void* normals = data->mArrays[Z3DVertexData::kNormals];
  void* colors = data->mArrays[Z3DVertexData::kColor0];
  mPositions[0] = positions;
  mPositions[1] = nullptr;
  mNormals[0] = normals;
  mNormals[1] = nullptr;
  mColors[0] = colors;
  mColors[1] = nullptr;
  // Until buffers are allocated, slot 0 borrows the model's array and slot 1 is empty. Call
  // release before a repeated setup if transformed buffers were allocated, because their pointers
  // are overwritten here.
  mTransformedPositions[0] = positions;
  mTransformedPositions[1] = nullptr;
  mTransformedNormals[0] = normals;
  mTransformedNormals[1] = nullptr;
  resetCurrent();
}

// Goes back to slot 0 of the plain arrays and leaves the transformed buffers alone.
void Z3DVertexBuffer::resetCurrent() {
  mCurrentPositions = mPositions[0];
  mCurrentNormals = mNormals[0];
  mCurrentColors = mColors[0];
}

bool Z3DVertexBuffer::allocTransformedBuffers() {
  // Slot 1 is null after setup, so the borrowed array in slot 0 alone does not count as allocated.
  if (mTransformedPositions[0] != nullptr && mTransformedPositions[1] != nullptr) return true;
  // 12 bytes for three floats, whatever the format of the source data. Widening first keeps the
  // product from wrapping at 32 bits where size_t is larger.
  const std::size_t posBytes = std::size_t{mData->mPositionCount} * 12;
  const std::size_t nrmBytes = std::size_t{mData->mNormalCount} * 12;
  const auto make = [](std::size_t bytes) -> void* {
    return bytes != 0 ? new (std::align_val_t{32}, std::nothrow) std::uint8_t[bytes]() : nullptr;
  };
  void* pos0 = make(posBytes);
  void* pos1 = make(posBytes);
  void* nrm0 = make(nrmBytes);
  void* nrm1 = make(nrmBytes);
  // All or nothing: if one buffer fails, the others are freed and the members still hold what they
  // had. Deleting a null pointer does nothing, and a count of 0 is not a failure.
  if ((posBytes != 0 && (pos0 == nullptr || pos1 == nullptr)) ||
      (nrmBytes != 0 && (nrm0 == nullptr || nrm1 == nullptr))) {
    for (void* p : {pos0, pos1, nrm0, nrm1}) ::operator delete[](p, std::align_val_t{32});
    return false;
  }
  mTransformedPositions[0] = pos0;
  mTransformedPositions[1] = pos1;
  mTransformedNormals[0] = nrm0;
  mTransformedNormals[1] = nrm1;
  // Set once all four pointers are in place; from here on release has to free them.
  mOwnsTransformed = true;
  return true;
}

void Z3DVertexBuffer::release() {
  // Without this test the model's own arrays, borrowed in slot 0, would be freed.
  if (!mOwnsTransformed) return;
  for (void* p : {mTransformedPositions[0], mTransformedPositions[1], mTransformedNormals[0], mTransformedNormals[1]}) {
    ::operator delete[](p, std::align_val_t{32});
  }
  // Both slots become null and do not return to the model's arrays; only another setup restores
  // those.
  mTransformedPositions[0] = mTransformedPositions[1] = nullptr;
  mTransformedNormals[0] = mTransformedNormals[1] = nullptr;
  mOwnsTransformed = false;
}
