/*
 * Changes a model's fog, texture matrices, materials and packets in place, and draws or counts
 * parts of it. Two local helpers carry the guards: one visits the fog of the materials that have
 * it, the other looks up a material by index and gives null when it can't. The texture projections
 * build on each other, from explicit values to the camera's to the copy stored in a model. Camera
 * values come from gpCamera, with fixed defaults when there is none, and recording a single
 * material goes through the current-model fields of gZ3DSys.
 */
#include "Strategic/gxstate/ViewHelpers.h"

#include "Camera/PolarSubCamera.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPixelBlock.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTevBlock.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/gx.h"

void resetModelGXState() { gZ3DSys.resetDrawState(); }

namespace {

Z3DFogParams* fogOf(Z3DMaterial* material) {
  return material != nullptr && material->mPixelBlock != nullptr ? material->mPixelBlock->getFog() : nullptr;
}

template <typename F>
void eachFog(Z3DModelResource* model, F&& f) {
  if (model == nullptr || model->mMaterials == nullptr) return;
  for (std::uint32_t i = 0; i < model->mMaterialCount; ++i) {
    if (Z3DFogParams* fog = fogOf(model->mMaterials[i])) f(*fog);
  }
}

// Doubles as the bounds check for mMaterialPackets: callers index the packets with m only after
// this has returned a material.
Z3DMaterial* viewMaterialOf(const Z3DModelInstance* model, std::uint32_t m) {
  if (model == nullptr || model->mModel == nullptr || model->mModel->mMaterials == nullptr) return nullptr;
  return m < model->mModel->mMaterialCount ? model->mModel->mMaterials[m] : nullptr;
}

}  // namespace

void setModelFogAroundPos(Z3DModelResource* model, const Vec& point, const TGfxContext& context) {
  Vec view;
  MTXTransformPoint(context.view, &point, &view);
  const TRuvDirector* director = TRuvDirector::current();
  const std::uint32_t frame = director != nullptr ? director->mTick : 0;
  // 2184 * 30 is 65520, just short of the 65536 units of a full turn, so the sway repeats about
  // every 30 ticks. Keeping the low 16 bits drops whole turns, so a large tick count does no harm.
  const auto angle = static_cast<std::int16_t>(static_cast<std::uint16_t>(frame * 2184u));
  const float wave = 300.0f * ZMathSinS16(angle);
  const float nearZ = gpCamera != nullptr ? gpCamera->getNear() : 1.0f;
  const float farZ = gpCamera != nullptr ? gpCamera->getFar() : 10000.0f;
  eachFog(model, [&](Z3DFogParams& fog) {
    // View space looks down -z, so -view.z is the point's depth. With view.z = -2000 and no wave
    // the band runs from 1300 to 2500; the wave shifts both ends together and its width stays
    // 1200.
    fog.mStartZ = -700.0f - view.z + wave;
    fog.mEndZ = 500.0f - view.z + wave;
    fog.mNearZ = nearZ;
    fog.mFarZ = farZ;
  });
}

void clearModelFog(Z3DModelResource* model) {
  const float nearZ = gpCamera != nullptr ? gpCamera->getNear() : 1.0f;
  const float farZ = gpCamera != nullptr ? gpCamera->getFar() : 10000.0f;
  eachFog(model, [&](Z3DFogParams& fog) {
    fog.mNearZ = nearZ;
    fog.mFarZ = farZ;
    // The band is the last unit before the far plane, 9999 to 10000 with the defaults, so start
    // stays below end.
    fog.mStartZ = farZ - 1.0f;
    fog.mEndZ = farZ;
  });
}

void makeTexProjMtx(Mtx44 out, float fovY, float aspect, float nearZ, float farZ) {
  MTXMakePerspectiveProjection(out, fovY, aspect, nearZ, farZ);
  // Row 2 now yields -z, the perspective divisor, as the third texture coordinate: a point at z =
  // -50 gets 50. Rows 0 and 1 keep the perspective scaling.
  out[2][0] = 0.0f, out[2][1] = 0.0f, out[2][2] = -1.0f, out[2][3] = 0.0f;
  out[3][0] = 0.0f, out[3][1] = 0.0f, out[3][2] = 0.0f, out[3][3] = 1.0f;
}

void makeScreenTexMtx(float m[3][4]) {
  float p[7];
  // Reads the projection GX holds at this moment, so the one wanted must be loaded before the
  // call.
  GXQueryProjection(p);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = 0.0f;
  if (p[0] == 0.0f) {  // perspective: w = -z
    m[0][0] = 0.5f * p[1];
    // The -0.5 is multiplied by z and later divided by -z, which makes it the +0.5 that moves
    // -1..1 to 0..1. The orthographic branch divides by 1 and so adds 0.5 directly.
    m[0][2] = 0.5f * p[2] - 0.5f;
    m[1][1] = -0.5f * p[3];
    m[1][2] = -0.5f * p[4] - 0.5f;
    m[2][2] = -1.0f;
  } else {  // orthographic: w = 1
    m[0][0] = 0.5f * p[1];
    m[0][3] = 0.5f * p[2] + 0.5f;
    m[1][1] = -0.5f * p[3];
    m[1][3] = -0.5f * p[4] + 0.5f;
    m[2][3] = 1.0f;
  }
}

void makeCameraTexProjMtx(Mtx44 out) {
  if (gpCamera == nullptr) return makeTexProjMtx(out, 45.0f, 4.0f / 3.0f, 1.0f, 10000.0f);
  makeTexProjMtx(out, gpCamera->getFovy(), gpCamera->getAspect(), gpCamera->getNear(), gpCamera->getFar());
}

void lockModelMaterials(Z3DModelInstance* model) {
  if (model == nullptr || model->mModel == nullptr || model->mMaterialPackets == nullptr) return;
  Mtx identity;
  MTXMakeIdentity(identity);
  for (std::uint32_t i = 0; i < model->mModel->mMaterialCount; ++i) {
    if (Z3DMaterial* material = viewMaterialOf(model, i)) material->calcTexMatrices(identity);
  }
  // Recording comes after the loop because the lists are to hold the matrices just calculated, and
  // the lock bit is set only once the lists exist.
  model->recordMaterialDisplayLists();
  for (std::uint32_t i = 0; i < model->mModel->mMaterialCount; ++i) model->mMaterialPackets[i].mFlags |= 1;
}

void setShapeListVisible(Z3DMaterial* first, bool visible) {
  for (Z3DMaterial* m = first; m != nullptr; m = m->mNext) {
    if (m->mShape == nullptr) continue;
    // Only bit 0 changes; the shape's other flags are kept.
    m->mShape->mFlags = visible ? (m->mShape->mFlags & ~1u) : (m->mShape->mFlags | 1u);
  }
}

void unifyMaterialTexture(Z3DModelInstance* model) {
  const Z3DMaterial* first = viewMaterialOf(model, 0);
  if (first == nullptr) return;
  const std::uint64_t word = first->mChangeKey & ~kZ3DKeyChanged;
  // 0xFFFF marks a first material without a TEV block; the other materials then keep their own
  // texture 0.
  const std::uint16_t texture = first->mTevBlock != nullptr ? first->mTevBlock->getTexNo(0) : 0xFFFF;
  for (std::uint32_t i = 0; i < model->mModel->mMaterialCount; ++i) {
    Z3DMaterial* material = viewMaterialOf(model, i);
    if (material == nullptr) continue;
    material->mChangeKey = word;
    // The packet has its own copy of the key, so it is updated together with the material's.
    if (model->mMaterialPackets != nullptr) model->mMaterialPackets[i].mSortKey = static_cast<std::int64_t>(word);
    if (material->mTevBlock != nullptr && texture != 0xFFFF) material->mTevBlock->setTexNo(0, texture);
  }
}

void drawBox(const Vec& a, const Vec& b) {
  // Corner i takes x from b when bit 0 is set, y with bit 1, z with bit 2.
  static constexpr std::uint8_t kFaces[6][4] = {
      {0, 2, 6, 4}, {1, 5, 7, 3},  // x = a, x = b
      {0, 4, 5, 1}, {2, 3, 7, 6},  // y = a, y = b
      {0, 1, 3, 2}, {4, 6, 7, 5},  // z = a, z = b
  };
  // The count must equal the 6 * 4 positions sent below. Nothing but positions is sent, so the
  // caller's vertex format must expect no other attribute. Swapping a and b along a single axis
  // reverses the winding of the faces, which matters when culling is on.
  GXBegin(GX_QUADS, 0, 24);
  for (const auto& face : kFaces) {
    for (const std::uint8_t c : face) {
      GXVtxPos3f32((c & 1) != 0 ? b.x : a.x, (c & 2) != 0 ? b.y : a.y, (c & 4) != 0 ? b.z : a.z);
    }
  }
  GXEnd();
}

void drawModelMaterial(Z3DModelInstance* model, std::uint32_t m) {
  if (viewMaterialOf(model, m) == nullptr || model->mMaterialPackets == nullptr) return;
  model->mMaterialPackets[m].draw();
}

void drawModelMaterialShapes(Z3DModelInstance* model, std::uint32_t m) {
  if (viewMaterialOf(model, m) == nullptr || model->mMaterialPackets == nullptr) return;
  // Draws the shape packets alone; the material packet's own draw is not called.
  for (Z3DPacket* p = model->mMaterialPackets[m].mFirstShape; p != nullptr; p = p->mNext) p->draw();
}

void calcMaterialNow(Z3DModelInstance* model, std::uint32_t m) {
  Z3DMaterial* material = viewMaterialOf(model, m);
  if (material == nullptr || model->mMaterialPackets == nullptr) return;
  // The animator runs before recording so that the new list contains its changes.
  if (material->mAnimator != nullptr) material->mAnimator->calc(material);
  // recordDisplayList takes no arguments, so the model, texture set and packet are put in gZ3DSys
  // first. They remain set after the return.
  gZ3DSys.mCurrentModel = model;
  gZ3DSys.mTextureSet = model->mModel->mTextures;
  gZ3DSys.mCurrentMaterialPacket = &model->mMaterialPackets[m];
  material->recordDisplayList();
}

std::uint32_t countModelTriangles(const Z3DModelResource* model) {
  if (model == nullptr || model->mShapes == nullptr) return 0;
  // Saturates: shapes without vertex data can claim more than 32 bits of triangles.
  std::uint64_t triangles = 0;
  for (std::uint32_t s = 0; s < model->mShapeCount; ++s) {
    const Z3DShape* shape = model->mShapes[s];
    if (shape == nullptr || shape->mLists == nullptr) continue;
    std::uint32_t stride = 0;
    for (const std::uint32_t* d = shape->mDescriptors; d != nullptr && d[0] != 0xFF; d += 2) {
      // Adds up the bytes one vertex takes in the list: type 3 counts two, any other non-zero type
      // one, and zero none. Types 1, 3, 3 give a stride of 5.
      stride += d[1] == 3 ? 2 : d[1] != 0 ? 1 : 0;
    }
    for (std::uint32_t g = 0; g < shape->mGroupCount; ++g) {
      const Z3DDisplayList& list = shape->mLists[g];
      std::uint64_t at = 0;
      // The size test comes before the byte reads, so a three-byte header is read only when it
      // fits. The walk ends at the first byte that is neither opcode.
      while (list.mData != nullptr && at + 3 <= list.mSize && (list.mData[at] == 0xA0 || list.mData[at] == 0x98)) {
        const std::uint32_t n = std::uint32_t{list.mData[at + 1]} << 8 | list.mData[at + 2];
        // Skips the header and the vertices: 10 vertices with a stride of 5 advance 53 bytes and
        // count 8 triangles. The 64-bit offset cannot wrap here.
        at += 3 + std::uint64_t{n} * stride;
        // A primitive cut short by the list's end draws nothing.
        if (at > list.mSize) break;
        // Fewer than three vertices make no triangle.
        if (n >= 2) triangles += n - 2;
        if (triangles >= 0xFFFFFFFFu) return 0xFFFFFFFFu;
      }
    }
  }
  return static_cast<std::uint32_t>(triangles);
}

// Stores a copy of the projection, so it has to be called again when the camera's values change.
void followCameraTexProjection(Z3DModelResource* model) {
  if (model == nullptr || model->mMaterialCount == 0 || model->mMaterials[0]->mTexCoordBlock == nullptr) return;
  Z3DTexMatrix* matrix = model->mMaterials[0]->mTexCoordBlock->getTexMatrix(1);
  if (matrix == nullptr) return;
  Mtx44 projection;
  makeCameraTexProjMtx(projection);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) matrix->mInfo.mEffect[r][c] = projection[r][c];
  matrix->mInfo.mEffect[3][0] = matrix->mInfo.mEffect[3][1] = matrix->mInfo.mEffect[3][2] = 0.0f;
  matrix->mInfo.mEffect[3][3] = 1.0f;
}
