// The drop manager's view pass: display-frame blending of the drop positions against their
// history, the flying drops' streak quads in view space and the stickers' matrices.
#include <cmath>

#include "Map/MapCollision.h"
#include "Player/ModelWater.h"

namespace wview {

Vec lerp(const Vec& a, const Vec& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

}  // namespace wview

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
  MTXMultiplyMatrix(view, m, mDrawMtx[i]);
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
      mPos[i] = frame.lag == 1 ? wview::lerp(mHistory[i][2], mHistory[i][1], frame.alpha)
                               : wview::lerp(mHistory[i][1], mHistory[i][0], frame.alpha);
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
    Vec p, rv;
    MTXTransformPoint(view, &mPos[i], &p);
    if (p.z > 0.0f || p.z < -mDropDepthLimit) continue;
    MTXTransformVector(view, &mVel[i], &rv);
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
    // Huge but finite drops can give corners past the float range: not drawn.
    if (!allFinite(&c[0][0], 12)) continue;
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

