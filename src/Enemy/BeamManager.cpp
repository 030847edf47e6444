#include "Enemy/BeamManager.h"

#include <algorithm>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Strategic/MathHelpers.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"
#include "port/route.h"

namespace {

// Below this squared length the beam runs along the y axis and takes the fixed side vectors.
constexpr float kBeamVerticalLimit = 3.8146973e-6f;
constexpr float kBeamDegToS16 = 182.04445f;

// GX values the passes use.
constexpr std::uint32_t kBeamBlend = 1;
constexpr std::uint32_t kBeamZero = 0, kBeamOne = 1, kBeamSrcAlpha = 4, kBeamDstAlpha = 6;
constexpr std::uint32_t kBeamLogicOp = 5;
constexpr std::uint32_t kBeamCullNone = 0, kBeamCullFront = 1, kBeamCullBack = 2;
constexpr std::uint32_t kBeamLequal = 3, kBeamGequal = 6, kBeamAlways = 7;
constexpr std::uint32_t kBeamColour0A0 = 4;

}  // namespace

// ---- one beam ---------------------------------------------------------------------------------

void BeamRecord::calcRing(std::int32_t n) {
  n = std::clamp(n, std::int32_t{1}, kMaxSegments);
  mSegmentsUsed = n;
  Vec d = {mBase.x - mApex.x, mBase.y - mApex.y, mBase.z - mApex.z};
  Vec u = {-d.z, 0.0f, d.x};
  Vec v;
  if (u.x * u.x + u.y * u.y + u.z * u.z <= kBeamVerticalLimit) {
    v = {1.0f, 0.0f, 0.0f};
    u = {0.0f, 0.0f, 1.0f};
  } else {
    v = vec3Cross(u, d);
    VECNormalizeFast(&u, &u);
    VECNormalizeFast(&v, &v);
  }
  const float half = mWidth * 0.5f;
  float spread = 0.0f;
  Vec dir = d;
  Vec normal = {0.0f, 0.0f, 0.0f};
  float planeD = 0.0f;
  if (mHitTriangle != nullptr) {
    const float len = VECLengthFast(&d);
    spread = ZMathSinS16(atan2S16(len, mWidth));
    VECNormalizeFast(&d, &dir);
    normal = {mHitTriangle->mNormal.x, mHitTriangle->mNormal.y, mHitTriangle->mNormal.z};
    planeD = mHitTriangle->mD;
  }
  const float step = 360.0f / static_cast<float>(n);
  for (std::int32_t i = 0; i <= n; ++i) {
    const auto angle = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::int32_t>(static_cast<float>(i) * step * kBeamDegToS16)));
    const float s = ZMathSinS16(angle);
    const float c = ZMathCosS16(angle);
    // The circle of the given width around the base, at right angles to the beam.
    Vec& p = mRing[i];
    p = {mBase.x + s * half * v.x + c * half * u.x, mBase.y + s * half * v.y + c * half * u.y,
         mBase.z + s * half * v.z + c * half * u.z};
    if (mHitTriangle == nullptr) continue;
    // The spreading cone's footprint on the cutting plane. A ray along the plane never meets it: it
    // keeps its circle point.
    const Vec r = {dir.x + spread * (s * v.x + c * u.x), dir.y + spread * (s * v.y + c * u.y),
                   dir.z + spread * (s * v.z + c * u.z)};
    const float along = normal.x * r.x + normal.y * r.y + normal.z * r.z;
    if (along == 0.0f) continue;
    const float t = -(normal.x * mApex.x + normal.y * mApex.y + normal.z * mApex.z + planeD) / along;
    p = {mApex.x + t * r.x, mApex.y + t * r.y, mApex.z + t * r.z};
  }
}

void BeamRecord::drawFans(const GXColor& colour, bool fadeApex) const {
  const std::int32_t n = mSegmentsUsed;
  const auto count = static_cast<std::uint16_t>(n + 2);
  GXBegin(GX_TRIANGLEFAN, 0, count);
  GXVtxPos3f32(mApex.x, mApex.y, mApex.z);
  GXVtxClr4u8(colour.r, colour.g, colour.b, fadeApex ? 0 : colour.a);
  for (std::int32_t i = 0; i <= n; ++i) {
    GXVtxPos3f32(mRing[i].x, mRing[i].y, mRing[i].z);
    GXVtxClr4u8(colour.r, colour.g, colour.b, colour.a);
  }
  GXEnd();
  GXBegin(GX_TRIANGLEFAN, 0, count);
  GXVtxPos3f32(mBase.x, mBase.y, mBase.z);
  GXVtxClr4u8(colour.r, colour.g, colour.b, colour.a);
  for (std::int32_t i = 0; i <= n; ++i) {
    GXVtxPos3f32(mRing[i].x, mRing[i].y, mRing[i].z);
    GXVtxClr4u8(colour.r, colour.g, colour.b, colour.a);
  }
  GXEnd();
}

void BeamRecord::draw(const GXColor& colour, const Mtx view) const {
  const auto begin = [&] {
    GXUploadPosMatrix(view, 0);
    GXSelectPosMatrix(0);
  };
  // 1: destination alpha 0 under the whole cone.
  begin();
  GXEnableColorWrite(false);
  GXEnableAlphaWrite(true);
  GXSetDestAlphaConst(true, 0);
  GXSetFaceCulling(kBeamCullNone);
  GXSetBlendState(kBeamBlend, kBeamZero, kBeamOne, kBeamLogicOp);
  GXSetDepthTest(true, kBeamAlways, false);
  drawFans(colour, false);
  // 2: alpha 128 where the near side lies in front of the scene.
  begin();
  GXEnableColorWrite(false);
  GXEnableAlphaWrite(true);
  GXSetDestAlphaConst(true, 128);
  GXSetFaceCulling(kBeamCullBack);
  GXSetDepthTest(true, kBeamLequal, false);
  drawFans(colour, false);
  // 3: the far side's colour, weighted by that mark, where it lies behind the scene.
  begin();
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(false);
  GXSetDestAlphaConst(false, 0);
  GXSetFaceCulling(kBeamCullFront);
  GXSetBlendState(kBeamBlend, kBeamDstAlpha, kBeamOne, kBeamLogicOp);
  GXSetDepthTest(true, kBeamGequal, false);
  drawFans(colour, false);
  if (mExtraPass == 0) return;
  // 4: the near side once more, weighted by its vertex alpha.
  begin();
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(false);
  GXSetDestAlphaConst(false, 0);
  GXSetFaceCulling(kBeamCullBack);
  GXSetBlendState(kBeamBlend, kBeamSrcAlpha, kBeamOne, kBeamLogicOp);
  GXSetDepthTest(true, kBeamLequal, false);
  drawFans(colour, mFadeApex != 0);
}

// ---- the manager ------------------------------------------------------------------------------

BeamManager::BeamManager(const char* name) : TViewObj(name) {}
// The stage's current beam manager going with its stage leaves none behind, not a dangling one.
BeamManager::~BeamManager() {
  if (gpBeamManager == this) gpBeamManager = nullptr;
}

BeamManager* BeamManager::current() { return dynamic_cast<BeamManager*>(gpBeamManager); }

bool BeamManager::addBeamToCurrent(const Vec& apex, const Vec& base, float width, std::uint8_t extraPass,
                                   std::uint8_t fadeApex, std::uint8_t cutByMap) {
  BeamManager* manager = current();
  return manager != nullptr && manager->addBeam(apex, base, width, extraPass, fadeApex, cutByMap);
}

bool BeamManager::addBeam(const Vec& apex, const Vec& base, float width, std::uint8_t extraPass,
                          std::uint8_t fadeApex, std::uint8_t cutByMap) {
  if (mBeamCount >= kMaxBeams) {
    ++mDropped;
    if (mDropReported == 0) {
      mDropReported = 1;
      OSPrintReport("[enemy] beam manager: a request beyond the %d beams of one drawing pass is dropped\n",
                    static_cast<int>(kMaxBeams));
    }
    return false;
  }
  BeamRecord& beam = mBeams[mBeamCount++];
  beam.mExtraPass = extraPass;
  beam.mBase = base;
  beam.mHitTriangle = nullptr;
  if (cutByMap != 0 && TMap::current() != nullptr) {
    TMapVec hit = {base.x, base.y, base.z};
    const TCollisionTriangle* triangle =
        TMap::current()->intersectLine({apex.x, apex.y, apex.z}, {base.x, base.y, base.z}, 0, &hit);
    if (triangle != nullptr) {
      beam.mBase = {hit.x, hit.y, hit.z};
      beam.mHitTriangle = triangle;
    }
  }
  beam.mApex = apex;
  beam.mFadeApex = fadeApex;
  beam.mWidth = width;
  beam.calcRing(mRingSegments);
  return true;
}

void BeamManager::setupDrawState() const {
  GXSetTexGenCount(0);
  GXSetTevStageCount(1);
  GXSetTevStagePreset(0, 4);  // pass the colour
  GXSetTevStageSources(0, 0xFF, 0xFF, kBeamColour0A0);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGB, GX_RGBA8, 0);
  // The fans carry colours: channel 0 must be rasterised whatever the drawing before left.
  GXSetColorChannelCount(1);
  // Ambient from its register (left as it was), material from the vertices, no lights.
  GXConfigureColorChannel(kBeamColour0A0, true, 0, 1, 0, 2, 2);
  GXSetChannelMaterial(kBeamColour0A0, mColour);
}

void BeamManager::drawAll() {
  setupDrawState();
  for (std::int32_t i = 0; i < mBeamCount; ++i) mBeams[i].draw(mColour, gZ3DSys.mViewMatrix);
  mBeamCount = 0;
  if (mDropped != 0) {
    if (port::trace_family_on("enemy7")) port::trace_family("enemy7", "beams-dropped %d", static_cast<int>(mDropped));
    mDropped = 0;
  }
}

void BeamManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  (void)context;
  if ((passFlags & kZSGPassDraw) == 0) return;
  drawAll();
}
