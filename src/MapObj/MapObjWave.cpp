/*
 * Models the sea as two sine waves, one along x and one along z, and draws a glittering mesh of it
 * around the hero. The constructor hooks the wave into the map and the island code, and load sets
 * the mesh sizes, amplitudes and texture that later calls depend on. On the control pass perform
 * moves the phases and, in areas 4 and 6, fits the amplitudes to the hero's surroundings; on the
 * draw pass it blends the values for the display frame, draws, and puts them back. The mesh takes
 * its heights from heightOf, so mPhase and mAmp shape what is seen.
 */
#include "MapObj/MapObjWave.h"
#include "System/NameRefGen.h"

#include <cmath>
#include <new>

#include "Camera/CubeVolume.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "System/Application.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/gx_enums.h"
#include "port/console/os/os.h"
#include "port/interp_arrays.h"

MapObjWave* gpMapObjWave = nullptr;

// A plain function, so that its address fits TMap::sWaveHeight. It looks the wave up on each call:
// once the wave is destroyed, the hook stays in place and answers 0.
float seaWaveHeight(float x, float z) { return gpMapObjWave != nullptr ? gpMapObjWave->getHeight(x, z) : 0.0f; }

namespace {

port::isle::IsleWaves* isleWaveObject() { return gpMapObjWave != nullptr ? &gpMapObjWave->mIsleView : nullptr; }

// The wave value of the stream volume `index`: its record's value, or the set's own box's.
float streamWaveValue(const TCubeVolumeSet& set, std::int32_t index) {
  if (const auto* stream = dynamic_cast<const TCubeStreamInfo*>(set.record(index)))
    return static_cast<float>(stream->mStreamValue);
  return static_cast<float>(set.getCubeValue(index));
}

bool isWaterTriangle(const TCollisionTriangle* t) { return t != nullptr && TCollisionTriangle::isWaterKind(t->mKind); }

// blendByDepth treats a floor of this kind as deep water whatever its height.
constexpr std::uint16_t kKindFarFloor = 0x700;

// Depth blend: `near` at the surface, `far` from `depth` down.
float blendByDepth(float floorY, float depth, bool farFloor, float far, float near) {
  // The surface is taken as y = 0, so floorY is negative under water. With depth 400 and a floor
  // at -100, d is 300 and the factor 0.25: far 40 and near 5 give 35 * 0.25 + 5 = 13.75. A floor
  // at 0 gives near, one at -400 gives far.
  const float d = floorY + depth;
  if (d < 0.0f || farFloor) return far;
  return (far - near) * (1.0f - d / depth) + near;
}

}  // namespace

// ---- The island's view ---------------------------------------------------------------------------

bool MapObjWaveIsleView::hasWaveTexture() const { return mWave.mTexture != nullptr; }

// The reference leads to mCopy, not to the wave. Changes made through it reach the wave at the
// next updateAmplitudes(); calling amplitudes() again before that overwrites them.
port::isle::WaveAmplitudes& MapObjWaveIsleView::amplitudes() {
  pull();
  return mCopy;
}

// The order matters: the island's edits go in first, the update works from them, and the copy then
// takes the result. Pulling first would lose the edits.
void MapObjWaveIsleView::updateAmplitudes() {
  push();
  mWave.updateAmplitudeAroundPlayer();
  pull();
}

void MapObjWaveIsleView::pull() {
  for (int i = 0; i < 2; ++i) {
    // The two sides name the values differently: inWater is the wave's far amplitude, away its
    // near one. push() must keep the same pairing.
    mCopy.inWater[i] = mWave.mAmpFar[i];
    mCopy.away[i] = mWave.mAmpNear[i];
    mCopy.current[i] = mWave.mAmp[i];
  }
}

void MapObjWaveIsleView::push() {
  for (int i = 0; i < 2; ++i) {
    mWave.mAmpFar[i] = mCopy.inWater[i];
    mWave.mAmpNear[i] = mCopy.away[i];
    mWave.mAmp[i] = mCopy.current[i];
  }
}

// ---- The wave ------------------------------------------------------------------------------------

MapObjWave::MapObjWave(const char* name) : TViewObj(name) {
  // Random phases and offsets give each wave object its own starting surface.
  mPhase[0] = gameRandUnit() * 360.0f;
  mPhase[1] = gameRandUnit() * 360.0f;
  mTexOffset[0] = gameRandUnit();
  mTexOffset[1] = gameRandUnit();
  // The newest wave takes over as the one the two hooks below answer for.
  gpMapObjWave = this;
  TMap::sWaveHeight = &seaWaveHeight;
  port::isle::gWaveObject = &isleWaveObject;
}

// drawInterpolated relies on this contract: the first pointer identifies the values, the blended
// ones are written to the second, and true means that a restore must follow. The periods are given
// for values that wrap and are null otherwise.
bool (*MapObjWave::sCaptureValues)(const void*, float*, std::int32_t, const float*) = &port::interp::capture_values;
void (*MapObjWave::sRestoreValues)(const void*, float*) = &port::interp::restore_values;

MapObjWave::~MapObjWave() {
  // If a newer wave has taken over, the global is its own and must stay.
  if (gpMapObjWave == this) gpMapObjWave = nullptr;
  delete mTexture;
}

void MapObjWave::setAmplitudesForArea(std::uint8_t area) {
  // Index 0 belongs to the wave along x, index 1 to the one along z.
  struct Row {
    float far[2], near[2];
  };
  Row row = {{30.0f, 25.0f}, {0.0f, 0.0f}};
  switch (area) {
    case 3: case 30: row = {{25.0f, 20.0f}, {0.0f, 0.0f}}; break;
    case 4: row = {{40.0f, 30.0f}, {5.0f, 0.0f}}; break;
    case 9: case 52: row = {{10.0f, 15.0f}, {0.0f, 0.0f}}; break;
    case 13: row = {{30.0f, 25.0f}, {5.0f, 0.0f}}; break;
    default: break;
  }
  for (int i = 0; i < 2; ++i) {
    mAmpFar[i] = row.far[i];
    mAmpNear[i] = row.near[i];
    // The current amplitude starts at the far value and keeps it wherever
    // updateAmplitudeAroundPlayer is not run.
    mAmp[i] = row.far[i];
  }
}

void MapObjWave::load(ZSPInputStream& stream) {
  TViewObj::load(stream);
  // Width over step gives the 26 rows drawGlitter draws, while the columns come from
  // mStripVertexPairs; change these values together.
  mWidth = 5200.0f;
  mHalfWidth = mWidth * 0.5f;
  mInvHalfWidth = 1.0f / mHalfWidth;
  mStep = 200.0f;
  mStripVertexPairs = 26;
  mFreq[0] = 0.02f, mFreq[1] = 0.03f;
  mAmpDepth = 400.0f;
  mAlphaDepth = 150.0f;
  mScrollSpeed = 0.0015f;
  mTexScale[0] = 0.0012f, mTexScale[1] = 0.0015f;
  setAmplitudesForArea(gApplication.mCurArea);
  // Without the texture the sea stays flat and nothing is drawn: not an error.
  void* image = ZCOFileLoader::getResourceByPath(kTexturePath);
  const std::uint32_t size = image != nullptr ? ZCOFileLoader::getResourceSize(image, nullptr) : 0xFFFFFFFFu;
  // A size of all ones means the lookup failed. A texture that is already held is kept, so a
  // second load neither leaks nor replaces it.
  if (image == nullptr || size == 0xFFFFFFFFu || mTexture != nullptr) return;
  auto* texture = new (std::nothrow) ZTLTexture();
  if (texture != nullptr && !texture->setImage(image, size)) {
    OSPrintReport("[mapobj] %s refused; the sea stays flat\n", kTexturePath);
    delete texture;
    texture = nullptr;
  }
  mTexture = texture;
}

// The result stays within the sum of both amplitudes, for example 55 either way with 30 and 25.
// mFreq serves twice, here as the wave's density in space and in advance() as its phase step, so
// changing it alters both wavelength and speed.
float MapObjWave::heightOf(float x, float z) const {
  // Single-precision sines, the x term first.
  return mAmp[0] * std::sin(x * kK * mFreq[0] + mPhase[0]) + mAmp[1] * std::sin(z * kK * mFreq[1] + mPhase[1]);
}

// The probe starts 50 above y, so a surface slightly over the point is still met. Without a map
// the caller gets its own y back.
float MapObjWave::getSurfaceHeight(float x, float y, float z) const {
  const TMap* map = TMap::current();
  if (map == nullptr) return y;
  const TCollisionTriangle* ground = nullptr;
  const float probed = map->checkGroundNear(x, y + 50.0f, z, &ground);
  return TMap::waterSurfaceOf(probed, ground, x, y, z);
}

// Clearing mAmp alone would not last: updateAmplitudeAroundPlayer would rebuild it from the far
// and near values. A stream boost can still raise the sea afterwards.
void MapObjWave::calm() {
  for (int i = 0; i < 2; ++i) mAmpFar[i] = mAmpNear[i] = mAmp[i] = 0.0f;
}

void MapObjWave::advance() {
  // One subtraction a frame: start phases up to 360 come down to one period over many frames.
  for (int i = 0; i < 2; ++i) {
    mPhase[i] += mFreq[i];
    if (mPhase[i] > kPhasePeriod) mPhase[i] -= kPhasePeriod;
  }
  for (float& offset : mTexOffset) {
    offset += mScrollSpeed;
    if (offset > 1.0f) offset -= 1.0f;
  }
}

void MapObjWave::updateAmplitudeAroundPlayer() {
  const TMap* map = TMap::current();
  const TRuvio* player = gPlayerCurrent;
  if (map == nullptr || player == nullptr) return;
  const Vec p = player->mPosition;
  const TCollisionTriangle* at = nullptr;
  const TCollisionTriangle* near = nullptr;
  map->checkGroundAt(TMapVec{p.x, p.y, p.z}, &at);
  map->checkGroundNear(p.x, 10.0f, p.z, &near);
  // Any of three signs will do: the hero's pool flag, water in the triangle at the hero's
  // position, or water found from a height of 10, which also serves a hero far above the sea.
  const bool overWater = (player->mFlags & TRuvio::kFlagInPool) != 0 || isWaterTriangle(at) || isWaterTriangle(near);
  if (overWater) {
    const TCollisionTriangle* floor = nullptr;
    // Water triangles are left out so that the height is that of the bed, which the depth blends
    // need.
    const float floorY = map->checkGroundIgnoreWater(p.x, 0.0f, p.z, &floor);
    const bool farFloor = floor != nullptr && floor->mKind == kKindFarFloor;
    for (int i = 0; i < 2; ++i) mAmp[i] = blendByDepth(floorY, mAmpDepth, farFloor, mAmpFar[i], mAmpNear[i]);
    mAlpha = blendByDepth(floorY, mAlphaDepth, farFloor, mAlphaFar, mAlphaNear);
  } else {
    mAmp[0] = mAmpNear[0], mAmp[1] = mAmpNear[1];
    mAlpha = mAlphaNear;
  }
  // A calm corner of area 4, bounds exclusive.
  if (gApplication.mCurArea == 4 && p.x > -4950.0f && p.x < -4340.0f && p.z > 7660.0f && p.z < 8040.0f) {
    mAmp[0] = mAmpNear[0], mAmp[1] = mAmpNear[1];
    mAlpha = mAlphaNear;
  }
  const TCubeVolumeSet* streams = gCubeSets[kCubeStream];
  const std::int32_t stream = streams != nullptr ? streams->findCube(p) : -1;
  if (stream < 0) {
    // Out of a stream the boost has run out: it is set to exactly 0, as the last subtraction may
    // have gone below, and the amplitudes chosen above stand.
    if (!(mStreamBoost > 0.0f)) {
      mStreamBoost = 0.0f;
      return;
    }
    mStreamBoost -= mStreamBoostStep;
  } else if (streamWaveValue(*streams, stream) > mStreamBoost) {
    // Grows one step per call until it reaches the stream's value, which it may pass by less than
    // a step: value 10 and step 3 give 3, 6, 9, 12 and then hold.
    mStreamBoost += mStreamBoostStep;
  }
  if (mStreamBoost > 0.0f) {
    // Replaces the depth blend and the calm corner alike: in a stream, or while its boost fades,
    // the sea is the far amplitude plus the boost.
    for (int i = 0; i < 2; ++i) mAmp[i] = mAmpFar[i] + mStreamBoost;
  }
}

void MapObjWave::perform(std::uint32_t passFlags, TGfxContext& context) {
  // Without a texture the control pass is skipped as well, so the phases stand still.
  if (mTexture == nullptr) return;
  if ((passFlags & kZSGPassControl) != 0) {
    // Kept apart from drawing, so the speed of the sea follows the control passes and not the
    // number of frames displayed.
    advance();
    const std::uint8_t area = gApplication.mCurArea;
    if (area == 4 || area == 6) updateAmplitudeAroundPlayer();
  }
  if ((passFlags & kZSGPassDraw) != 0) drawInterpolated(context.view);
}

void MapObjWave::drawInterpolated(const float (*view)[4]) {
  // A display frame between logic frames draws the sea blended between them; the logic frame's
  // values come back after the mesh. The phases and offsets travel as one array (each wraps).
  static constexpr float kPhasePeriods[4] = {kPhasePeriod, kPhasePeriod, 1.0f, 1.0f};
  // mPhase and mTexOffset are separate members, so they are gathered into a local array, and
  // mPhase's address serves as the key for all four.
  float phases[4] = {mPhase[0], mPhase[1], mTexOffset[0], mTexOffset[1]};
  const auto setPhases = [this](const float (&p)[4]) {
    mPhase[0] = p[0], mPhase[1] = p[1], mTexOffset[0] = p[2], mTexOffset[1] = p[3];
  };
  const bool phasesBlended = sCaptureValues(mPhase, phases, 4, kPhasePeriods);
  if (phasesBlended) setPhases(phases);
  // Amplitudes and alpha are contiguous, so they are blended in place and need no local copy.
  const bool ampsBlended = sCaptureValues(mAmp, mAmp, 2, nullptr);
  const bool alphaBlended = sCaptureValues(&mAlpha, &mAlpha, 1, nullptr);
  // The mesh reads the members directly, which is why the blended values had to be written into
  // them first.
  drawGlitter(view);
  if (phasesBlended) {
    sRestoreValues(mPhase, phases);
    setPhases(phases);
  }
  // Without this the next control pass would go on from blended values and the motion would drift.
  if (ampsBlended) sRestoreValues(mAmp, mAmp);
  if (alphaBlended) sRestoreValues(&mAlpha, &mAlpha);
}

// Writes two vertices per column, one on each edge of the row, in the zigzag order a triangle
// strip needs. The buffer must hold kMaxStripVertices, and the pair count is clamped to that.
// Returns the number of vertices written.
std::int32_t MapObjWave::buildGlitterStrip(std::int32_t row, float centreX, float centreZ,
                                           GlitterVertex* out) const {
  std::int32_t pairs = mStripVertexPairs;
  if (pairs > kMaxStripVertices / 2) pairs = kMaxStripVertices / 2;
  if (pairs < 0) pairs = 0;
  const float r = -mHalfWidth + static_cast<float>(row) * mStep;
  const float z0 = centreZ + r;
  const float rows[2] = {r, r + mStep};
  const float zs[2] = {z0, z0 + mStep};
  const bool active = mTexture != nullptr;
  GlitterVertex* v = out;
  for (std::int32_t column = 0; column < pairs; ++column) {
    const float c = -mHalfWidth + static_cast<float>(column) * mStep;
    const float x = centreX + c;
    for (int k = 0; k < 2; ++k, ++v) {
      const float z = zs[k];
      const float ac = std::fabs(c), ar = std::fabs(rows[k]);
      // Fades the mesh out in a square: the larger of the two distances decides. At the centre the
      // edge is 1, at 1000 of 2600 about 0.62, at the rim 0, so the border does not show.
      const float edge = 1.0f - (ac > ar ? ac : ar) * mInvHalfWidth;
      const auto alpha = static_cast<std::int32_t>(edge * mAlpha);
      v->x = x;
      v->y = active ? heightOf(x, z) : 0.0f;
      v->z = z;
      v->alpha = static_cast<std::uint8_t>(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha));
      // Texture coordinates come from world positions, as do the heights, so the pattern stays put
      // on the sea while the mesh follows the hero. The first layer scrolls along u, the second
      // along v.
      v->u0 = x * mTexScale[0] + mTexOffset[0];
      v->v0 = z * mTexScale[0];
      v->u1 = x * mTexScale[1] * 0.8f;
      v->v1 = z * mTexScale[1] + mTexOffset[1];
    }
  }
  return pairs * 2;
}

void MapObjWave::drawGlitter(const float (*view)[4]) const {
  const TRuvio* player = gPlayerCurrent;
  if (player == nullptr || mTexture == nullptr) return;
  // GX values of the glitter's recipe; the whole state is set, nothing is taken over.
  enum : std::uint32_t {
    kChannelColor0A0 = 4, kDiffuseNone = 0, kAttenuationNone = 2,
    kCPrev = 0, kRasColour = 10, kZero = 15, kAPrev = 0, kTexAlpha = 4, kRasAlpha = 5, kAlphaZero = 7,
    kBlend = 1, kSrcAlpha = 4, kSrcColour = 2, kLogicCopy = 3, kCullNone = 0, kFogNone = 0,
  };
  // The vertices are already in world space, so the view matrix alone serves as the position
  // matrix.
  GXUploadPosMatrix(view, 0);
  GXSelectPosMatrix(0);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX1, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX1, GX_TEX_ST, GX_F32, 0);
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(kChannelColor0A0, false, GX_SRC_VTX, GX_SRC_VTX, 0, kDiffuseNone, kAttenuationNone);
  GXSetTexGenCount(2);
  GXConfigureTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, false, GX_PTIDENTITY);
  GXConfigureTexCoordGen(1, GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY, false, GX_PTIDENTITY);
  mTexture->loadToUnit(GX_TEXMAP0);
  GXSetIndStageCount(0);
  GXSetTevStageCount(2);
  for (std::uint32_t stage = 0; stage < 2; ++stage) {
    GXClearTevIndirect(stage);
    GXSelectTevSwap(stage, GX_TEV_SWAP0, GX_TEV_SWAP0);
    // Both stages sample the same texture through different coordinates, so the glitter appears
    // where the two moving layers are bright together.
    GXSetTevStageSources(stage, stage, GX_TEXMAP0, kChannelColor0A0);
  }
  GXSetTevSwapTableEntry(GX_TEV_SWAP0, 0, 1, 2, 3);
  // Stage 0: no colour; alpha = texture alpha x vertex alpha.
  GXSetTevColorInputs(0, kZero, kZero, kZero, kZero);
  GXSetTevColorCombine(0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
  GXSetTevAlphaInputs(0, kAlphaZero, kTexAlpha, kRasAlpha, kAlphaZero);
  GXSetTevAlphaCombine(0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
  // Stage 1: vertex colour x 2; alpha = texture alpha x previous alpha x 2, both clamped.
  GXSetTevColorInputs(1, kZero, kZero, kZero, kRasColour);
  GXSetTevColorCombine(1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, true, GX_TEVPREV);
  GXSetTevAlphaInputs(1, kAlphaZero, kTexAlpha, kAPrev, kAlphaZero);
  GXSetTevAlphaCombine(1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, true, GX_TEVPREV);
  // An additive glow; the alpha test keeps the bright and the faint texels only.
  GXSetBlendState(kBlend, kSrcAlpha, kSrcColour, kLogicCopy);
  // An alpha of 90 or of 20 passes, one of 60 is dropped.
  GXSetAlphaTest(GX_GEQUAL, 85, GX_AOP_OR, GX_LEQUAL, 35);
  GXSetZCompareBeforeTex(false);
  // Tests depth without writing it: nearer things hide the glitter, but it never hides what is
  // drawn later.
  GXSetDepthTest(true, GX_LEQUAL, false);
  GXSetFaceCulling(kCullNone);
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(false);
  GXSetFogParams(kFogNone, 0.0f, 0.0f, 0.0f, 0.0f, GXColor{0, 0, 0, 0});
  GlitterVertex strip[kMaxStripVertices];
  // Rows from -half width while r <= half width - step.
  const auto rows = static_cast<std::int32_t>(mWidth / mStep);
  for (std::int32_t row = 0; row < rows; ++row) {
    const std::int32_t count = buildGlitterStrip(row, player->mPosition.x, player->mPosition.z, strip);
    // The count must equal the vertices sent before GXEnd, and each vertex must send position,
    // colour and both coordinate pairs in the order described above.
    GXBegin(GX_TRIANGLESTRIP, 0, static_cast<std::uint16_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
      const GlitterVertex& v = strip[i];
      GXVtxPos3f32(v.x, v.y, v.z);
      GXVtxClr4u8(200, 200, 255, v.alpha);
      GXVtxTex2f32(v.u0, v.v0);
      GXVtxTex2f32(v.u1, v.v1);
    }
    GXEnd();
  }
}

// Gives null when memory runs out, because the allocation does not throw.
TNameRef* makeMapObjWave(const char* defaultName) { return new (std::nothrow) MapObjWave(defaultName); }
