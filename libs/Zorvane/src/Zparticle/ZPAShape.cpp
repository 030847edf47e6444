// One particle as geometry: its draw data, the eleven shapes with their vertices and texture
// coordinates, and the direction and rotation helpers they use.
#include <cstring>

#include "Zparticle/ZPADraw.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zparticle/ZPAGX.h"
#include "Zparticle/ZPAMath.h"

namespace {

// Both helpers draw from the emitter's own seed, so the order of the calls decides which property
// gets which random value. A draw of 0.25 gives 0.25 here and -0.5 from r11.
float r01(ZPAParticleEmitter& e) { return ZPARandomUnit(e.mSeed); }
float r11(ZPAParticleEmitter& e) { return 2.0f * ZPARandomUnit(e.mSeed) - 1.0f; }

struct Quad {
  float x0, x1, y0, y1;
};

// The base size is a half extent, and the pivot shifts the quad without resizing it: w = 10, px =
// 2 and a scale of 1 give x from -12 to 8, still 20 wide. Scaling comes last, so the pivot offset
// grows with the particle. y0 is the upper edge.
Quad quadOf(const ZPAParticle& p) {
  const ZPADrawContext& c = ZPADrawCtx();
  const float w = c.baseSize[0], h = c.baseSize[1], px = c.pivot[0], py = c.pivot[1];
  const float sx = p.mDrawData.scaleX, sy = p.mDrawData.scaleY;
  return {-(w + px) * sx, (w - px) * sx, (h + py) * sy, -(h - py) * sy};
}

// The corners c0..c3 (and for crossed shapes the second quad), as local points.
int cornersOf(const Quad& q, bool crossed, Vec out[8]) {
  // The corners go round the outline, as GX_QUADS needs, and in the order in which emitQuads hands
  // out the texture coordinates. Callers with room for only four points must pass crossed as
  // false.
  out[0] = {q.x0, q.y0, 0};
  out[1] = {q.x1, q.y0, 0};
  out[2] = {q.x1, q.y1, 0};
  out[3] = {q.x0, q.y1, 0};
  if (!crossed) return 4;
  // The second quad stands in the plane x = m, through the middle of the first, and is as wide in
  // z as the first is in x. For x from -12 to 8, m is -2 and e is 10.
  const float m = (q.x0 + q.x1) / 2.0f, e = (q.x1 - q.x0) / 2.0f;
  out[4] = {m, q.y0, e};
  out[5] = {m, q.y0, -e};
  out[6] = {m, q.y1, -e};
  out[7] = {m, q.y1, e};
  return 8;
}

void emitQuads(const Vec* v, int n) {
  const ZPADrawContext& c = ZPADrawCtx();
  GXBegin(GX_QUADS, 0, static_cast<std::uint16_t>(n));
  for (int i = 0; i < n; ++i) {
    GXVtxPos3f32(v[i].x, v[i].y, v[i].z);
    // The mask repeats the four coordinates for the second quad of a crossed shape, so vertex 5
    // takes entry 1. n has to be a multiple of four.
    GXVtxTex2f32(c.texCoords[i & 3][0], c.texCoords[i & 3][1]);
  }
  GXEnd();
}

bool hidden(const ZPAParticle& p) { return (p.mStatus & kZPAParticleHidden) != 0; }

// Turns a corner by the particle's angle in its own plane.
Vec turnedCorner(const Vec& v, std::uint16_t angle) {
  // With s = 1 and c = 0 the corner (1, 0) becomes (0, 1). z passes through unchanged, so this
  // suits flat quads only.
  const float s = ZPASin(angle), c = ZPACos(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

// The centre is taken into view space first and the corners are added there, so the quad stays
// parallel to the screen and all its corners share one depth. The vertices sent are therefore
// view-space points, unlike those of placed, which are built around the global position.
void billboard(ZPAParticle& p, bool rotating) {
  if (hidden(p)) return;
  const Vec q = ZPATransform(ZPADrawCtx().viewMtx, p.mGlobalPosition);
  Vec v[4];
  cornersOf(quadOf(p), false, v);
  for (Vec& corner : v) {
    const Vec t = rotating ? turnedCorner(corner, p.mDrawData.angle) : corner;
    corner = {q.x + t.x, q.y + t.y, q.z};
  }
  emitQuads(v, 4);
}

void yBillboard(ZPAParticle& p, bool rotating) {
  if (hidden(p)) return;
  const ZPADrawContext& c = ZPADrawCtx();
  // The position is only rotated by the view, while the corners below go through ZPATransform with
  // yBillboardMtx. Transforming both would let a translation count twice in the sum.
  const Vec offset = ZPARotate(c.viewMtx, p.mGlobalPosition);
  Vec v[4];
  cornersOf(quadOf(p), false, v);
  for (Vec& corner : v) {
    const Vec t = rotating ? turnedCorner(corner, p.mDrawData.angle) : corner;
    corner = ZPAAdd(ZPATransform(c.yBillboardMtx, t), offset);
  }
  emitQuads(v, 4);
}

// The frame of a directional particle; false (axis kept) when it cannot be made this frame.
bool directionFrame(ZPAParticle& p, ZPAParticleEmitter& e, Mtx m) {
  // Builds a right-angled frame whose columns are x, d and c, so the quad's height runs along the
  // direction d. The last axis fixes the roll: axis (1, 0, 0) with d = (0, 1, 0) gives c = (0, 0,
  // 1) and the identity matrix. A zero direction, or one parallel to the axis, has no such frame.
  const ZPADirRoutine dir = ZPADrawCtx().dirRoutine;
  if (dir == nullptr) return false;
  Vec d = dir(p, e);
  if (!ZPANormalize(d)) return false;
  Vec c = ZPACross(p.mDrawData.axis, d);
  if (!ZPANormalize(c)) return false;
  const Vec x = ZPANormalized(ZPACross(d, c));
  // The new x is kept as the reference for the next call, so the frame follows a turning direction
  // from its last orientation. It is stored only after both normalizations succeed; a zero vector
  // here would make every later cross product fail.
  p.mDrawData.axis = x;
  const float rows[3][4] = {{x.x, d.x, c.x, 0}, {x.y, d.y, c.y, 0}, {x.z, d.z, c.z, 0}};
  // The size comes from the local array because m is a pointer inside this function, and sizeof m
  // would give the pointer's size.
  std::memcpy(m, rows, sizeof rows);
  return true;
}

void placed(ZPAParticle& p, const Mtx m, bool crossed) {
  Vec v[8];
  const int n = cornersOf(quadOf(p), crossed, v);
  for (int i = 0; i < n; ++i) v[i] = ZPAAdd(p.mGlobalPosition, ZPARotate(m, v[i]));
  emitQuads(v, n);
}

void directional(ZPADrawWork& work, ZPAParticle& p, bool rotating, bool crossed) {
  if (hidden(p)) return;
  const ZPARotRoutine rot = ZPADrawCtx().rotRoutine;
  // This is checked before directionFrame runs, because that call changes the particle's stored
  // axis even if nothing is drawn afterwards.
  if (rotating && rot == nullptr) return;
  Mtx m;
  if (!directionFrame(p, *work.emitter, m)) return;
  if (rotating) {
    Mtx r;
    rot(ZPASin(p.mDrawData.angle), ZPACos(p.mDrawData.angle), r);
    // The spin stands to the right of the frame, so it turns the corners in local space before the
    // frame points them along the direction. Swapping the factors would spin the finished frame
    // about world axes.
    MTXMultiplyMatrix(m, r, m);
  }
  placed(p, m, crossed);
}

// Uses the rotation routine alone, with no direction, so the orientation depends on nothing but
// the particle's angle and its stored axis is left untouched.
void rotation(ZPAParticle& p, bool crossed) {
  if (hidden(p)) return;
  const ZPARotRoutine rot = ZPADrawCtx().rotRoutine;
  if (rot == nullptr) return;
  Mtx r;
  rot(ZPASin(p.mDrawData.angle), ZPACos(p.mDrawData.angle), r);
  placed(p, r, crossed);
}

// Walks the pass's list in draw order with the stripe's texture coordinate t.
template <class F>
void stripeWalk(ZPADrawWork& work, F each) {
  ZSPPtrList& list = *work.particleList;
  const std::uint32_t n = list.count();
  // Reversing changes the order of the vertices, not the texture: the first particle has t = 0 and
  // the last about 1 in either direction.
  const bool reverse = (work.shape->mDrawFlags & 1) != 0;
  // Needs at least two particles, which stripeDrawable ensures before any strip begins; one
  // particle would divide by zero. Five particles give a step of 0.25.
  const float step = 1.0f / static_cast<float>(n - 1);
  float t = reverse ? 1.0f : 0.0f;
  for (ZSPPtrLink* l = reverse ? list.last() : list.first(); l != nullptr; l = reverse ? l->prev() : l->next()) {
    each(*l->objectAs<ZPAParticle>(), t);
    t = reverse ? t - step : t + step;
  }
}

// The fallback is returned as it is, so callers must pass a unit vector.
Vec normalizedOr(const Vec& v, const Vec& fallback) {
  Vec n = v;
  return ZPANormalize(n) ? n : fallback;
}

// The first strip of both stripe shapes; `cFallback` is the side axis taken when it degenerates.
void firstStrip(ZPADrawWork& work, const Vec& cFallback) {
  const ZPADrawContext& ctx = ZPADrawCtx();
  const std::uint32_t n = work.particleList->count();
  // The count promised to GX must match what the callback sends, which is exactly two vertices for
  // each particle in the list.
  GXBegin(GX_TRIANGLESTRIP, 0, static_cast<std::uint16_t>(2 * n));
  stripeWalk(work, [&](ZPAParticle& p, float t) {
    const float w = ctx.baseSize[0], px = ctx.pivot[0];
    const float a0 = -(w + px) * p.mDrawData.scaleX, a1 = (w - px) * p.mDrawData.scaleX;
    // Without a direction routine the zero vector fails to normalize and the strip runs along +y.
    // Unlike directionFrame, a strip cannot skip a particle, since the vertex count is already
    // fixed; hence the fallbacks.
    const Vec d = normalizedOr(ctx.dirRoutine != nullptr ? ctx.dirRoutine(p, *work.emitter) : Vec{0, 0, 0}, {0, 1, 0});
    const Vec c = normalizedOr(ZPACross(p.mDrawData.axis, d), cFallback);
    const Vec e = ZPANormalized(ZPACross(d, c));
    // Stored for the next frame, and also read by the second strip of the crossed stripe, which
    // runs later in the same draw.
    p.mDrawData.axis = e;
    const float s = ZPASin(p.mDrawData.angle), co = ZPACos(p.mDrawData.angle);
    // The angle swings the strip's width around the direction: at angle 0 the side is c, and at s
    // = 1 it is e.
    const Vec side = ZPAAdd(ZPAScale(e, s), ZPAScale(c, co));
    const Vec v0 = ZPAAdd(p.mGlobalPosition, ZPAScale(side, a0));
    const Vec v1 = ZPAAdd(p.mGlobalPosition, ZPAScale(side, a1));
    GXVtxPos3f32(v0.x, v0.y, v0.z);
    GXVtxTex2f32(0.0f, t);
    GXVtxPos3f32(v1.x, v1.y, v1.z);
    GXVtxTex2f32(1.0f, t);
  });
  GXEnd();
}

}  // namespace

// ---- Draw data --------------------------------------------------------------------------------------------

void ZPAEmitterDraw::initParticleDrawData(ZPAParticle& p) {
  ZPAParticleEmitter& e = *work.emitter;
  ZPAParticleDrawData& d = p.mDrawData;
  const ZPACalcContext& ctx = ZPACalcContext::current();
  // The starting axis is the second row of the current rotation matrix; the direction shapes and
  // stripes later refine it.
  d.axis = {ctx.rotation[1][0], ctx.rotation[1][1], ctx.rotation[1][2]};
  d.prmColour = work.prmColour;
  d.envColour = work.envColour;
  d.alpha = 1.0f;
  d.texIndex = work.currentTexture;
  // Truncation keeps the offset below a positive range: 8 with a draw of 0.6 gives 4. The range is
  // read as signed, so 0xFFFF counts as -1.
  d.animOffset = ZPATrunc(static_cast<float>(static_cast<std::int16_t>(work.shape->mAnimRandomRange)) * r01(e));
  const ZPAShapeAnimBlock* a = work.shapeAnim;
  d.angle = 0;
  d.angleSpeed = 0;
  if (a != nullptr && a->mRotateOn != 0) {
    // mRotateAngle counts in units of 32768, so 0.5 gives 16384. The random part is centred on
    // that value, and the cast to 16 bits wraps results outside the range, so -16384 becomes
    // 49152.
    d.angle = static_cast<std::uint16_t>(ZPATrunc(a->mRotateAngle * 32768.0f + (r01(e) - 0.5f) * a->mRotateAngleRandom * 65536.0f));
    // A direction of 0 gives plus for a negative draw and minus otherwise; moving it towards 1
    // makes plus more frequent.
    const float sign = a->mRotateDirection > r11(e) ? 1.0f : -1.0f;
    d.angleSpeed = static_cast<std::int16_t>(ZPATrunc(sign * a->mRotateSpeed * (1.0f + r11(e) * a->mRotateSpeedRandom) * 32768.0f));
  }
  if (a != nullptr) {
    // baseScale keeps the starting size apart from scaleX and scaleY, which begin equal to it. A
    // base of 2 with a draw of 0.5 and a randomness of 0.5 gives 2.5.
    d.baseScale = d.scaleX = d.scaleY = work.baseScale * (1.0f + r11(e) * a->mScaleRandom);
    d.auxFactor = 1.0f + r11(e) * a->mAlphaWaveRandom;
  } else {
    d.baseScale = d.scaleX = d.scaleY = work.baseScale;
    d.auxFactor = 1.0f;
  }
}

void ZPAEmitterDraw::initChildDrawData(ZPAParticle& parent, ZPAParticle& child) {
  const ZPAChildBlock& b = *work.child;
  const ZPAParticleDrawData& pd = parent.mDrawData;
  ZPAParticleDrawData& d = child.mDrawData;
  d.axis = pd.axis;
  d.alpha = 1.0f;
  d.animOffset = 0;
  d.texIndex = pd.texIndex;
  // Fractions are dropped: 255 at 0.5 gives 127.
  const auto part = [](std::uint8_t v, float k) { return static_cast<std::uint8_t>(ZPATrunc(static_cast<float>(v) * k)); };
  if ((b.mChildInheritFlags & 4) != 0) {
    const float k = b.mChildColourInherit;
    // The zero alpha is only a filler. The alpha step below sets both alphas in either branch, so
    // it must stay after the colours are assigned.
    d.prmColour = {part(pd.prmColour.r, k), part(pd.prmColour.g, k), part(pd.prmColour.b, k), 0};
    d.envColour = {part(pd.envColour.r, k), part(pd.envColour.g, k), part(pd.envColour.b, k), 0};
  } else {
    d.prmColour = b.mChildPrmColour;
    d.envColour = b.mChildEnvColour;
  }
  if ((b.mChildInheritFlags & 2) != 0) {
    // The parent's current alpha is folded into the colours, because the child's own alpha
    // restarts at 1. A parent alpha of 0.5, an inherit factor of 0.5 and a colour alpha of 200
    // give 50.
    const float k = pd.alpha * b.mChildAlphaInherit;
    d.prmColour.a = part(pd.prmColour.a, k);
    d.envColour.a = part(pd.envColour.a, k);
  } else {
    d.prmColour.a = b.mChildPrmColour.a;
    d.envColour.a = b.mChildEnvColour.a;
  }
  if ((b.mChildInheritFlags & 1) != 0) {
    d.baseScale = d.scaleX = pd.scaleX * b.mChildScaleInherit;
    // For a child, auxFactor holds the starting height scale and baseScale the starting width,
    // since the parent's two scales may differ. In initParticleDrawData the same field is a random
    // factor around 1.
    d.scaleY = d.auxFactor = pd.scaleY * b.mChildScaleInherit;
  } else {
    d.baseScale = d.scaleX = d.scaleY = d.auxFactor = 1.0f;
  }
  d.angle = pd.angle;
  d.angleSpeed = b.mChildRotate != 0 ? static_cast<std::int16_t>(ZPATrunc(b.mChildRotateSpeed * 32768.0f)) : 0;
}

// ---- Direction and rotation helpers ------------------------------------------------------------------------

Vec ZPADirMovement(ZPAParticle& p, ZPAParticleEmitter&) { return p.mMovement; }
Vec ZPADirPosition(ZPAParticle& p, ZPAParticleEmitter&) { return p.mLocalPosition; }
Vec ZPADirInvPosition(ZPAParticle& p, ZPAParticleEmitter&) { return ZPAScale(p.mLocalPosition, -1.0f); }
Vec ZPADirEmitter(ZPAParticle&, ZPAParticleEmitter& e) { return e.mDirection; }
// Points from this particle to the one before it in the list. The first particle has none, so it
// points to the emitter's world position.
Vec ZPADirPrevParticle(ZPAParticle& p, ZPAParticleEmitter& e) {
  Vec previous;
  if (ZSPPtrLink* l = p.mLink.prev())
    previous = l->objectAs<ZPAParticle>()->mGlobalPosition;
  else
    e.worldPosition(&previous);
  return ZPASub(previous, p.mGlobalPosition);
}

// Routines are picked by position, so reordering the entries changes the meaning of any stored
// index. The same goes for kZPARotRoutines.
const ZPADirRoutine kZPADirRoutines[5] = {&ZPADirMovement, &ZPADirPosition, &ZPADirInvPosition, &ZPADirEmitter,
                                          &ZPADirPrevParticle};

namespace {

void rows(Mtx out, float a, float b, float c, float d, float e, float f, float g, float h, float i) {
  const float m[3][4] = {{a, b, c, 0}, {d, e, f, 0}, {g, h, i, 0}};
  std::memcpy(out, m, sizeof m);
}

}  // namespace

// With s = 1 and c = 0 this carries local x to +z. All these matrices have a zero translation
// column, because the position is added separately.
void ZPARotMtxY(float s, float c, Mtx out) { rows(out, c, 0, -s, 0, 1, 0, s, 0, c); }
void ZPARotMtxX(float s, float c, Mtx out) { rows(out, 1, 0, 0, 0, c, -s, 0, s, c); }
void ZPARotMtxZ(float s, float c, Mtx out) { rows(out, c, -s, 0, s, c, 0, 0, 0, 1); }
// Turns about the diagonal (1, 1, 1), where 0.57735 is one over the square root of three. At 120
// degrees c is -0.5, so k is 0.5, d is 0 and q is about 0.5: x goes to y, y to z and z to x.
void ZPARotMtxXYZ(float s, float c, Mtx out) {
  const float k = (1.0f - c) * 0.333333f, d = c + k, q = 0.57735f * s;
  rows(out, d, k - q, k + q, k + q, d, k - q, k - q, k + q, d);
}
// Equals ZPARotMtxY times a fixed 12 degree turn about x, whose sine and cosine are 0.207912 and
// 0.978148. The tilt acts first, so the spin carries the tilted shape round.
void ZPARotMtxYTilted(float s, float c, Mtx out) {
  rows(out, c, -0.207912f * s, -0.978148f * s, 0, 0.978148f, -0.207912f, s, 0.207912f * c, 0.978148f * c);
}

const ZPARotRoutine kZPARotRoutines[5] = {&ZPARotMtxY, &ZPARotMtxX, &ZPARotMtxZ, &ZPARotMtxXYZ, &ZPARotMtxYTilted};

// ---- Shapes ------------------------------------------------------------------------------------------------

void ZPADrawExecPoint(ZPADrawWork&, ZPAParticle& p) {
  if (hidden(p)) return;
  GXBegin(GX_POINTS, 0, 1);
  GXVtxPos3f32(p.mGlobalPosition.x, p.mGlobalPosition.y, p.mGlobalPosition.z);
  GXVtxTex2f32(0.0f, 0.0f);
  GXEnd();
}

void ZPADrawExecLine(ZPADrawWork&, ZPAParticle& p) {
  if (hidden(p)) return;
  Vec m = p.mMovement;
  if (!ZPANormalize(m)) return;
  const Vec& a = p.mGlobalPosition;
  // The line trails behind the particle, against its movement. The movement is normalized first,
  // so speed does not affect the length; a particle at rest has no line.
  const Vec b = ZPASub(a, ZPAScale(m, ZPADrawCtx().baseSize[1] * p.mDrawData.scaleY));
  GXBegin(GX_LINES, 0, 2);
  GXVtxPos3f32(a.x, a.y, a.z);
  GXVtxTex2f32(0.0f, 0.0f);
  GXVtxPos3f32(b.x, b.y, b.z);
  GXVtxTex2f32(0.0f, 1.0f);
  GXEnd();
}

void ZPADrawExecBillboard(ZPADrawWork&, ZPAParticle& p) { billboard(p, false); }
void ZPADrawExecRotBillboard(ZPADrawWork&, ZPAParticle& p) { billboard(p, true); }
void ZPADrawExecYBillboard(ZPADrawWork&, ZPAParticle& p) { yBillboard(p, false); }
void ZPADrawExecRotYBillboard(ZPADrawWork&, ZPAParticle& p) { yBillboard(p, true); }
void ZPADrawExecDirection(ZPADrawWork& w, ZPAParticle& p) { directional(w, p, false, false); }
void ZPADrawExecRotDirection(ZPADrawWork& w, ZPAParticle& p) { directional(w, p, true, false); }
void ZPADrawExecDirectionCross(ZPADrawWork& w, ZPAParticle& p) { directional(w, p, false, true); }
void ZPADrawExecRotDirectionCross(ZPADrawWork& w, ZPAParticle& p) { directional(w, p, true, true); }
void ZPADrawExecRotation(ZPADrawWork&, ZPAParticle& p) { rotation(p, false); }
void ZPADrawExecRotationCross(ZPADrawWork&, ZPAParticle& p) { rotation(p, true); }

void ZPADrawExecDirBillboard(ZPADrawWork& work, ZPAParticle& p) {
  if (hidden(p)) return;
  const ZPADrawContext& c = ZPADrawCtx();
  if (c.dirRoutine == nullptr) return;
  const Vec d = c.dirRoutine(p, *work.emitter);
  // The third row of the view matrix is the camera's depth axis in world space. Crossing the
  // direction with it gives a vector lying in the screen plane, at right angles to the direction
  // as seen.
  const Vec look = {c.viewMtx[2][0], c.viewMtx[2][1], c.viewMtx[2][2]};
  Vec u = ZPACross(d, look);
  // A zero direction, or one pointing straight along the line of sight, has no visible heading, so
  // nothing is drawn.
  if (!ZPANormalize(u)) return;
  const Vec s = ZPARotate(c.viewMtx, u);
  const Vec q = ZPATransform(c.viewMtx, p.mGlobalPosition);
  Vec v[4];
  cornersOf(quadOf(p), false, v);
  // s is the quad's x axis on screen, and (-s.y, s.x) its y axis, which follows the direction. For
  // s = (1, 0) the corners stay unturned.
  for (Vec& corner : v) corner = {q.x + corner.x * s.x - corner.y * s.y, q.y + corner.x * s.y + corner.y * s.x, q.z};
  emitQuads(v, 4);
}

namespace {

// Two vertices a particle must fit the 16-bit vertex count of one strip.
bool stripeDrawable(const ZPADrawWork& work) {
  const std::uint32_t n = work.particleList->count();
  // At 0x7fff particles the strip has 65534 vertices; one more particle would make 65536, which
  // becomes 0 in 16 bits. The lower limit protects the division in stripeWalk.
  return n >= 2 && n <= 0x7fff;
}

}  // namespace

void ZPADrawExecStripe(ZPADrawWork& work) {
  if (!stripeDrawable(work)) return;
  firstStrip(work, {1, 0, 0});
}

void ZPADrawExecStripeCross(ZPADrawWork& work) {
  if (!stripeDrawable(work)) return;
  firstStrip(work, {0, 1, 0});
  const ZPADrawContext& ctx = ZPADrawCtx();
  const std::uint32_t n = work.particleList->count();
  GXBegin(GX_TRIANGLESTRIP, 0, static_cast<std::uint16_t>(2 * n));
  stripeWalk(work, [&](ZPAParticle& p, float t) {
    const float h = ctx.baseSize[1], py = ctx.pivot[1];
    // This strip follows the movement itself, whereas the first one follows the direction routine.
    const Vec d = normalizedOr(p.mMovement, {0, 1, 0});
    const Vec c = normalizedOr(ZPACross(p.mDrawData.axis, d), {0, 1, 0});
    const Vec e = ZPANormalized(ZPACross(d, c));
    p.mDrawData.axis = e;
    const float s = ZPASin(p.mDrawData.angle), co = ZPACos(p.mDrawData.angle);
    // When both strips have the same d, c and e, this side is at right angles to the first strip's
    // e*s + c*co at any angle, which forms the cross. At angle 0 it is e.
    const Vec side = ZPASub(ZPAScale(e, co), ZPAScale(c, s));
    const float b0 = (h + py) * p.mDrawData.scaleY, b1 = -(h - py) * p.mDrawData.scaleY;
    const Vec v0 = ZPAAdd(p.mGlobalPosition, ZPAScale(side, b0));
    const Vec v1 = ZPAAdd(p.mGlobalPosition, ZPAScale(side, b1));
    GXVtxPos3f32(v0.x, v0.y, v0.z);
    GXVtxTex2f32(0.0f, t);
    GXVtxPos3f32(v1.x, v1.y, v1.z);
    GXVtxTex2f32(1.0f, t);
  });
  GXEnd();
}
