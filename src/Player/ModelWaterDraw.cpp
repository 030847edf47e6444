// The drop manager's view pass and drawing: display-frame blending of the drop positions, the
// flying drops' streak quads, the stickers' matrices, and a plain look for all of them (tinted
// quads for flying drops, additive squares for wet floors and walls, flat sheets in area 1).
#include <cmath>
#include <new>

#include "Map/MapCollision.h"
#include "Player/ModelWater.h"
#include "System/Application.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "port/later_subsystems.h"

namespace {

constexpr const char* kTextureFiles[4] = {"/ruvio/timg/waterref.bti", "/ruvio/timg/waterMask.bti",
                                          "/ruvio/timg/waterSpec.bti", "/ruvio/timg/waterJumping.bti"};
enum { kWaterRef, kWaterMask, kWaterSpec, kWaterJumping };

// Drop body colours by juice index (red, green, blue, alpha).
constexpr std::uint8_t kJuiceColours[4][4] = {{60, 70, 120, 20}, {254, 168, 2, 110}, {155, 1, 253, 110}, {253, 98, 167, 110}};

// GX enumeration values.
constexpr std::uint32_t kTexGenMtx2x4 = 1, kTexGenSourceTex0 = 4, kIdentityTexMtx = 60;
constexpr std::uint32_t kColor0Alpha0 = 4;
constexpr std::uint32_t kTevModulate = 0, kTevPassColor = 4;
constexpr std::uint32_t kAlways = 7, kLessEqual = 3;
constexpr std::uint32_t kBlend = 1, kOne = 1, kSrcAlpha = 4, kInvSrcAlpha = 5;
constexpr std::uint32_t kCullNone = 0;

constexpr float kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

void concat(const float a[3][4], const float b[3][4], float out[3][4]) {
  float r[3][4];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + (j == 3 ? a[i][3] : 0.0f);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) out[i][j] = r[i][j];
}

Vec transformPoint(const float m[3][4], const Vec& p) {
  return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
          m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
          m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

Vec rotate(const float m[3][4], const Vec& v) {
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

Vec lerp(const Vec& a, const Vec& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

void positionOnly() {
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
}

// One channel of plain colour, no texture.
void flatColour(GXColor colour) {
  GXSetTexGenCount(0);
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(kColor0Alpha0, false, 0, 0, 0, 0, 2);
  GXSetChannelMaterial(kColor0Alpha0, colour);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, 0xFF, 0xFF, kColor0Alpha0);
  GXSetTevStagePreset(0, kTevPassColor);
  GXSetAlphaTest(kAlways, 0, 0, kAlways, 0);
  GXSetZCompareBeforeTex(true);
  GXSetFaceCulling(kCullNone);
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(false);
}

}  // namespace

struct Assets {
  ZTLTexture* textures[4] = {};
};

TDropInterpFrame TModelWaterManager::portInterpFrame() {
  TDropInterpFrame f;
  f.displayFrame = port::interp::in_display_frame();
  f.interpolated = f.displayFrame && port::interp::uses_interpolated_positions();
  f.lag = f.interpolated ? port::interp::lag_enabled() : 0;
  f.alpha = f.interpolated ? port::interp::display_alpha() : 0.0f;
  return f;
}

void TModelWaterManager::loadAssets() {
  if (mAssets == nullptr) mAssets = new (std::nothrow) Assets;
  if (mAssets == nullptr) return;
  for (int t = 0; t < 4; ++t) {
    delete mAssets->textures[t];
    mAssets->textures[t] = nullptr;
    void* image = ZCOFileLoader::getResourceByPath(kTextureFiles[t]);
    if (image == nullptr) continue;
    const std::uint32_t size = ZCOFileLoader::getResourceSize(image, nullptr);
    auto* texture = new (std::nothrow) ZTLTexture();
    if (texture != nullptr && size != 0xFFFFFFFF && texture->setImage(image, size))
      mAssets->textures[t] = texture;
    else
      delete texture;
  }
}

void TModelWaterManager::buildStickerMatrix(std::int32_t i, const float view[3][4]) {
  const TCollisionTriangle* s = mSurface[i];
  const TMapVec n = s != nullptr ? s->mNormal : TMapVec{0.0f, 1.0f, 0.0f};
  const float scale =
      (mLife[i] / 256.0f * (1.0f - mStickerSizeFloor) + mStickerSizeFloor) * mSize[i];
  // Columns: the sticker's x, y (its normal) and z axes.
  Vec x, y, z;
  if ((mFlags[i] & kStateMask) == kSliding) {
    y = {n.x, n.y, n.z};
    // Any direction across the normal; x from world z keeps floors upright.
    x = {y.y * 1.0f - y.z * 0.0f, y.z * 0.0f - y.x * 1.0f, y.x * 0.0f - y.y * 0.0f};  // y × (0, 0, 1)
    const float lx = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
    if (lx < 1e-4f) {
      x = {1.0f, 0.0f, 0.0f};
    } else {
      x = {x.x / lx, x.y / lx, x.z / lx};
    }
    z = {x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x};
  } else {
    // A wall sticker stands upright, turned to the heading of the wall's normal.
    const float h = std::sqrt(n.x * n.x + n.z * n.z);
    z = h > 1e-4f ? Vec{n.x / h, 0.0f, n.z / h} : Vec{0.0f, 0.0f, 1.0f};
    y = {0.0f, 1.0f, 0.0f};
    x = {z.z, 0.0f, -z.x};
  }
  const Vec at = {mPos[i].x + n.x * 2.0f, mPos[i].y + n.y * 2.0f, mPos[i].z + n.z * 2.0f};
  const float m[3][4] = {{x.x * scale, y.x * scale, z.x * scale, at.x},
                         {x.y * scale, y.y * scale, z.y * scale, at.y},
                         {x.z * scale, y.z * scale, z.z * scale, at.z}};
  concat(view, m, mDrawMtx[i]);
}

void TModelWaterManager::prepareDraw(const float view[3][4]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) mView[r][c] = view[r][c];
  const TDropInterpFrame frame = sInterpFrame != nullptr ? sInterpFrame() : TDropInterpFrame{};
  // 1. Display frames draw the blend; the logic positions come back after the quads are built.
  Vec* saved = nullptr;
  static Vec sSaved[kMaxDrops];
  if (frame.interpolated) {
    saved = sSaved;
    for (std::int32_t i = 0; i < mCount; ++i) {
      saved[i] = mPos[i];
      mPos[i] = frame.lag == 1 ? lerp(mHistory[i][2], mHistory[i][1], frame.alpha)
                               : lerp(mHistory[i][1], mHistory[i][0], frame.alpha);
    }
  }
  // 2. Quads for flying drops past their first frame, in view space; stickers' matrices.
  mQuads.begin();
  mQuadCount = 0;
  for (std::int32_t i = 0; i < mCount; ++i) {
    const std::uint16_t state = mFlags[i] & kStateMask;
    if (state == kSliding || state == kSticking) {
      buildStickerMatrix(i, view);
      continue;
    }
    if (state != kFlying) continue;
    const TWaterTypeParams& type = *mTypes[mType[i]];
    if (!(mLife[i] < type.mAlive.get() - mDrawAge)) continue;
    const Vec p = transformPoint(view, mPos[i]);
    if (p.z > 0.0f || p.z < -mDropDepthLimit) continue;
    const Vec rv = rotate(view, mVel[i]);
    const float vx = rv.x * type.mExtension.get(), vy = rv.y * type.mExtension.get();
    const float h = mSize[i] * 0.5f * 1.414f;
    float (&c)[4][3] = mQuadCorners[mQuadCount];
    if (vx * vx + vy * vy <= 1.0f) {
      const float sq[4][2] = {{p.x - h, p.y + h}, {p.x + h, p.y + h}, {p.x + h, p.y - h}, {p.x - h, p.y - h}};
      for (int k = 0; k < 4; ++k) c[k][0] = sq[k][0], c[k][1] = sq[k][1], c[k][2] = p.z;
    } else {
      const float l = std::sqrt(vx * vx + vy * vy);
      const float wx = vx / l * h, wy = vy / l * h;
      const float sx = mStreak * vx, sy = mStreak * vy;
      const float d[4][2] = {{p.x + wx + sx, p.y + wy + sy}, {p.x + wy, p.y - wx}, {p.x - wx - sx, p.y - wy - sy},
                             {p.x - wy, p.y + wx}};
      for (int k = 0; k < 4; ++k) c[k][0] = d[k][0], c[k][1] = d[k][1], c[k][2] = p.z;
    }
    mQuadDrop[mQuadCount++] = i;
    mQuads.addQuad(c);
  }
  mQuads.end();
  if (saved != nullptr)
    for (std::int32_t i = 0; i < mCount; ++i) mPos[i] = saved[i];
  // 3. Only logic frames move the history on.
  if (!frame.displayFrame)
    for (std::int32_t i = 0; i < mCount; ++i) {
      mHistory[i][2] = mHistory[i][1];
      mHistory[i][1] = mHistory[i][0];
      mHistory[i][0] = mPos[i];
    }
}

void TModelWaterManager::drawStickers(TGfxContext&) {
  // Wet floors and walls: a square in each sticker's matrix, added to the frame.
  bool any = false;
  for (std::int32_t i = 0; i < mCount && !any; ++i) {
    const std::uint16_t state = mFlags[i] & kStateMask;
    any = state == kSliding || state == kSticking;
  }
  if (!any) return;
  positionOnly();
  flatColour(GXColor{mStickerAlpha, mStickerAlpha, mStickerAlpha, 255});
  GXSetBlendState(kBlend, kOne, kOne, 0);
  GXSetDepthTest(true, kLessEqual, false);
  GXSelectPosMatrix(0);
  for (std::int32_t i = 0; i < mCount; ++i) {
    const std::uint16_t state = mFlags[i] & kStateMask;
    if (state != kSliding && state != kSticking) continue;
    if (mDrawMtx[i][2][3] < -mStickerDepthLimit) continue;
    GXUploadPosMatrix(mDrawMtx[i], 0);
    // Floors lie in the sticker's x-z plane, walls in its x-y plane.
    const bool floor = state == kSliding;
    GXBegin(GX_QUADS, 0, 4);
    const float k[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : k) GXVtxPos3f32(c[0], floor ? 0.0f : c[1], floor ? c[1] : 0.0f);
    GXEnd();
  }
}

void TModelWaterManager::drawDrops(TGfxContext&) {
  // The flying drops: the streak quads in view space tinted by the juice colour.
  if (mQuads.quadCount() > 0) {
    const std::uint8_t* c = kJuiceColours[mJuice & 3];
    GXUploadPosMatrix(kIdentity, 0);
    GXSelectPosMatrix(0);
    ZTLTexture* body = mAssets != nullptr ? mAssets->textures[kWaterJumping] : nullptr;
    flatColour(GXColor{c[0], c[1], c[2], static_cast<std::uint8_t>(c[3] + mDropAlpha > 255 ? 255 : c[3] + mDropAlpha)});
    if (body != nullptr) {
      GXSetTexGenCount(1);
      GXConfigureTexCoordGenDefault(0, kTexGenMtx2x4, kTexGenSourceTex0, kIdentityTexMtx);
      body->loadToUnit(0);
      GXSetTevStageSources(0, 0, 0, kColor0Alpha0);
      GXSetTevStagePreset(0, kTevModulate);
    }
    GXSetBlendState(kBlend, kSrcAlpha, kInvSrcAlpha, 0);
    GXSetDepthTest(true, kLessEqual, false);
    mQuads.draw();
  }
  // The layered sheets of area 1: a flat square round the player's area at each height.
  if (!mSheets || (mDrawFlags & kDrawSheets) == 0 || gApplication.mCurArea != 1) return;
  GXUploadPosMatrix(mView, 0);
  GXSelectPosMatrix(0);
  positionOnly();
  flatColour(GXColor{mSheetColor[0], mSheetColor[1], mSheetColor[2], mSheetAlpha});
  GXSetBlendState(kBlend, kSrcAlpha, kInvSrcAlpha, 0);
  GXSetDepthTest(true, kLessEqual, false);
  constexpr float kHalf = 20000.0f;
  for (std::int32_t s = 0; s < mSheetCount; ++s) {
    const float y = mSheetBase + mSheetStep * static_cast<float>(s) / static_cast<float>(mSheetCount - 1);
    GXBegin(GX_QUADS, 0, 4);
    GXVtxPos3f32(-kHalf, y, -kHalf);
    GXVtxPos3f32(kHalf, y, -kHalf);
    GXVtxPos3f32(kHalf, y, kHalf);
    GXVtxPos3f32(-kHalf, y, kHalf);
    GXEnd();
  }
}
