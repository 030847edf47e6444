/*
 * Scatters grass blades over each group's placement and draws them as swaying triangles that face
 * the camera. A group's load reads a blade count, joins the manager that sInstance points to and
 * then rolls the blades, so the manager has to be constructed and loaded before the first group.
 * On the calculation pass the manager refreshes ten shared sway offsets and marks each group near
 * or far. On the drawing pass it derives the sideways offset of the blade bases from the view,
 * sends the near groups as floats, redefines the position format and sends the far groups as
 * 16-bit integers. The pole manager at the end only reads its record and sets GX state.
 */
#include "MapObj/Grass.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Camera/PolarSubCamera.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "Strategic/gxstate/GXConstants.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"
#include "port/game_rand.h"
#include "port/gx_arrays.h"
#include "port/route.h"

// Named, not anonymous: a unity batch puts other map objects' file-local helpers beside these.
namespace grassobj {

// Radians added per calculation pass. The phase climbs from 0 to about 6.28 in 157 passes, and the
// next sum, about 6.32, exceeds kPhaseEnd and becomes 0.
constexpr float kPhaseStep = 0.04f;
constexpr float kPhaseEnd = 6.28318f;
constexpr float kSwayAmplitude = 50.0f;
// Radians between neighbouring sway slots, so the ten slots span 1.8 radians, a little over a
// quarter turn.
constexpr float kSwayStep = 0.2f;
constexpr float kBillboardHalfWidth = 12.0f;
// The two indices count four-byte entries of kColourArray, the stride handed to GX with the array:
// 0 reads bytes 0 to 3, 1 reads bytes 4 to 7.
constexpr std::uint8_t kTipColour = 0;
constexpr std::uint8_t kBaseColour = 1;

const char* nameOf(const TNameRef& object) { return object.mName != nullptr ? object.mName : "(unnamed)"; }

// 0..1 from the game's generator, a fresh draw each call.
float unit() { return static_cast<float>(port::game_rand()) / 32768.0f; }

// Bytes r, g, b, a of the tips and the bases: one 32-bit colour each with red lowest, in host order.
alignas(32) constexpr std::uint8_t kColourArray[8] = {60, 200, 60, 255, 40, 100, 40, 255};

}  // namespace grassobj

const GXColor MapObjGrassManager::kBladeColours[2] = {{60, 200, 60, 255}, {40, 100, 40, 255}};

// The first test is written negated so that NaN fails it too and is turned into 0. Otherwise 40000
// gives 32767, -40000 gives -32768, and 12.9 gives 12, as the cast truncates toward zero.
std::int16_t grassS16(float value) {
  if (!(value > -32768.0f)) return value != value ? 0 : -32768;
  if (value >= 32767.0f) return 32767;
  return static_cast<std::int16_t>(value);
}

// ---- Groups --------------------------------------------------------------------------------------

MapObjGrassGroup::MapObjGrassGroup(const char* name) : HitActor(name) {}

// Leaves the manager before the blades are freed: unregisterGroup subtracts this group's
// mBladeCount from the total, and freeBlades sets that count to 0.
MapObjGrassGroup::~MapObjGrassGroup() {
  if (MapObjGrassManager* manager = MapObjGrassManager::instance()) manager->unregisterGroup(this);
  freeBlades();
}

// Works on a half-allocated group as well, since delete[] accepts null. Clearing the pointers lets
// it run again, and the zero count makes both draw loops pass the group over.
void MapObjGrassGroup::freeBlades() {
  delete[] mBladeTop;
  delete[] mBladeBaseS16;
  delete[] mBladeTopS16;
  mBladeTop = nullptr;
  mBladeBaseS16 = nullptr;
  mBladeTopS16 = nullptr;
  mBladeCount = 0;
}

// mBladeCount stays 0 until the blades are filled in, so each early return leaves a group that
// draws nothing and adds nothing to the manager's total.
void MapObjGrassGroup::load(ZSPInputStream& stream) {
  HitActor::load(stream);
  // Loaded again: out of the manager's list (and its count) before the new blades.
  if (MapObjGrassManager* manager = MapObjGrassManager::instance()) manager->unregisterGroup(this);
  freeBlades();
  std::uint32_t count = 0;
  const char* why = nullptr;
  if (!readGrassBladeCount(stream, &count, &why)) {
    OSPrintReport("[mapobj] %s: the grass group's scene record %s (at most %u); it has no blades\n",
                  grassobj::nameOf(*this), why, kMaxGrassBlades);
    return;
  }
  MapObjGrassManager* manager = MapObjGrassManager::instance();
  if (manager == nullptr) {
    OSPrintReport("[mapobj] %s: no grass manager was made before the grass group; it has no blades\n",
                  grassobj::nameOf(*this));
    return;
  }
  // The three arrays run in parallel, one entry per blade: the float tip, the 16-bit base and the
  // 16-bit tip height. If one allocation fails, all three are given back.
  mBladeTop = new (std::nothrow) Vec[count];
  mBladeBaseS16 = new (std::nothrow) GrassS16[count];
  mBladeTopS16 = new (std::nothrow) std::int16_t[count];
  if (mBladeTop == nullptr || mBladeBaseS16 == nullptr || mBladeTopS16 == nullptr) {
    freeBlades();
    OSPrintReport("[mapobj] %s: no memory for %u grass blades; it has none\n", grassobj::nameOf(*this), count);
    return;
  }
  // Registration comes before the scatter, so a group that is turned away draws no random numbers
  // and leaves the sequence as it was for whatever loads next.
  if (!manager->registerGroup(this)) {
    freeBlades();
    return;
  }
  const Vec& p = mPosition;
  const Vec& s = mScale;
  for (std::uint32_t i = 0; i < count; ++i) {
    Vec& top = mBladeTop[i];
    // Spreads x and z over 100 times the scale to each side of the placement: at x 1000 with scale
    // 1, a draw of 0 gives 900 and a draw of 0.75 gives 1050. Each blade takes its draws in the
    // order x, z, height, and changing that order changes the whole field for a given seed.
    top.x = p.x - 100.0f * s.x + 2.0f * grassobj::unit() * 100.0f * s.x;
    top.z = p.z - 100.0f * s.z + 2.0f * grassobj::unit() * 100.0f * s.z;
    // The tip stands 100 above the placement plus up to 200 times the y scale, so a blade is at
    // least 100 high even where the scale is 0.
    top.y = p.y + 100.0f + grassobj::unit() * 200.0f * s.y;
    // The base height is the placement's own y, the same for the whole group; the ground below is
    // not probed.
    mBladeBaseS16[i] = {grassS16(top.x), grassS16(p.y), grassS16(top.z)};
    mBladeTopS16[i] = grassS16(top.y);
  }
  // Both counts change together here, and unregisterGroup takes the same number off again.
  mBladeCount = static_cast<std::int32_t>(count);
  manager->mBladeCount += mBladeCount;
  traceMapObj("mapobj8", "grass-group", *this, mPosition);
}

// ---- The grass manager ---------------------------------------------------------------------------

MapObjGrassManager* MapObjGrassManager::sInstance = nullptr;

// The manager constructed last becomes the one that groups find through instance().
MapObjGrassManager::MapObjGrassManager(const char* name) : TViewObj(name) { sInstance = this; }

// Deletes the list of pointers but not the groups in it. sInstance is cleared only if it still
// points here, so that a newer manager stays reachable.
MapObjGrassManager::~MapObjGrassManager() {
  delete[] mGroups;
  delete[] mSway;
  delete[] mSwayS16;
  if (sInstance == this) sInstance = nullptr;
}

// Allocates only the lists that are still null, so loading again keeps the groups already
// registered. The trailing parentheses zero the arrays, which gives still blades until the first
// calc.
void MapObjGrassManager::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  if (mGroups == nullptr) mGroups = new (std::nothrow) MapObjGrassGroup*[kMaxGroups]();
  if (mSway == nullptr) mSway = new (std::nothrow) float[kSwayCount]();
  if (mSwayS16 == nullptr) mSwayS16 = new (std::nothrow) std::int16_t[kSwayCount]();
  if (mGroups == nullptr || mSway == nullptr || mSwayS16 == nullptr) {
    OSPrintReport("[mapobj] %s: no memory for the grass manager's lists; no grass is drawn\n", grassobj::nameOf(*this));
  }
}

// Does not look for duplicates: a caller must take the group out first, as the group's load does,
// or it would be drawn twice.
bool MapObjGrassManager::registerGroup(MapObjGrassGroup* group) {
  if (mGroups == nullptr) {
    OSPrintReport("[mapobj] %s: the grass manager %s has not loaded; the group has no blades\n",
                  grassobj::nameOf(*group), grassobj::nameOf(*this));
    return false;
  }
  if (mGroupCount >= kMaxGroups) {
    // Said for every such group: each names the object the scene should lose.
    OSPrintReport("[mapobj] %s: the grass manager %s holds its %d groups already; the group has no blades\n",
                  grassobj::nameOf(*group), grassobj::nameOf(*this), kMaxGroups);
    return false;
  }
  mGroups[mGroupCount++] = group;
  return true;
}

// A group that is not in the list changes nothing. Removing A from A, B, C moves B and C up and
// clears the third slot, so the entries below mGroupCount stay without gaps and in order.
void MapObjGrassManager::unregisterGroup(MapObjGrassGroup* group) {
  if (mGroups == nullptr) return;
  for (std::int32_t i = 0; i < mGroupCount; ++i) {
    if (mGroups[i] != group) continue;
    mBladeCount -= group->mBladeCount;
    for (std::int32_t k = i + 1; k < mGroupCount; ++k) mGroups[k - 1] = mGroups[k];
    mGroups[--mGroupCount] = nullptr;
    return;
  }
}

void MapObjGrassManager::calc() {
  if (mSway == nullptr || mSwayS16 == nullptr) return;
  for (std::int32_t k = 0; k < kSwayCount; ++k) {
    // Slot k runs 0.2 * k radians ahead of the phase. At phase 0, slot 0 is 0 and slot 5 is 50 *
    // sin(1), about 42.
    mSway[k] = grassobj::kSwayAmplitude * sinf(mSwayPhase + grassobj::kSwayStep * static_cast<float>(k));
    mSwayS16[k] = grassS16(mSway[k]);
  }
  // Restarts at 0 rather than wrapping by a turn.
  const float next = mSwayPhase + grassobj::kPhaseStep;
  mSwayPhase = next > grassobj::kPhaseEnd ? 0.0f : next;
  const bool alwaysNear = currentArea() == kAlwaysNearArea;
  for (std::int32_t i = 0; i < mGroupCount; ++i) {
    MapObjGrassGroup& group = *mGroups[i];
    bool far = false;
    // Without a camera, as in the always-near area, the group counts as near and takes the float
    // path.
    if (!alwaysNear && gpCamera != nullptr) {
      const float dx = group.mPosition.x - gpCamera->mPosition.x, dy = group.mPosition.y - gpCamera->mPosition.y,
                  dz = group.mPosition.z - gpCamera->mPosition.z;
      // Measured from the camera to the group's placement, not to single blades, so a whole group
      // switches at once. A distance of exactly 800 is already far.
      far = sqrtf(dx * dx + dy * dy + dz * dz) >= kFarDistance;
    }
    const std::uint8_t flag = far ? 1 : 0;
    // Compared before the new flag is stored, so the trace appears only on a change.
    if (flag != group.mFar) traceMapObj("mapobj8", far ? "grass-far" : "grass-near", group, group.mPosition);
    group.mFar = flag;
  }
}

void MapObjGrassManager::setRenderState(const Mtx view) {
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_INDEX8);
  // Matrix 0 takes the camera's view here: no draw pass of this program leaves it there, and
  // with a model's matrix left in it the blades would stand wherever that model was.
  GXUploadPosMatrix(view, 0);
  GXSelectPosMatrix(0);
  // Eight bytes at a stride of four: the two colours that the 8-bit index of each vertex selects.
  port::set_array_host_order(GX_VA_CLR0, grassobj::kColourArray, sizeof grassobj::kColourArray, 4);
  GXSetColorChannelCount(1);
  // Lighting is off and the material comes from the vertex, so the blade colours reach the TEV
  // stage unchanged.
  GXConfigureColorChannel(gxc::kChannelColor0Alpha0, false, gxc::kSourceVertex, gxc::kSourceVertex, 0,
                          gxc::kDiffuseNone, gxc::kAttenuationNone);
  GXConfigureColorChannel(gxc::kChannelColor1Alpha1, false, gxc::kSourceRegister, gxc::kSourceRegister, 0,
                          gxc::kDiffuseNone, gxc::kAttenuationNone);
  GXSetChannelMaterial(gxc::kChannelColor0Alpha0, GXColor{40, 200, 40, 255});
  GXSetTexGenCount(0);
  GXConfigureTexCoordGen(0, gxc::kTexGen2x4, gxc::kSourceTex0, gxc::kTexMatrixIdentity, false,
                         gxc::kPostMatrixIdentity);
  // Indirect stages another draw left would warp the blades.
  GXSetIndStageCount(0);
  GXClearTevIndirect(0);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, gxc::kNone, gxc::kNone, gxc::kChannelColor0Alpha0);
  // With the first three inputs zero the stage outputs its fourth, here the rasterised colour; the
  // alpha inputs below do the same.
  GXSetTevColorInputs(0, gxc::kCCZero, gxc::kCCZero, gxc::kCCZero, gxc::kCCRas);
  GXSetTevColorCombine(0, 0, 0, 0, true, 0);
  GXSetTevAlphaInputs(0, gxc::kCAZero, gxc::kCAZero, gxc::kCAZero, gxc::kCARas);
  GXSetTevAlphaCombine(0, 0, 0, 0, true, 0);
  // A source factor of one and a destination factor of zero overwrite the pixel, so the blades are
  // opaque.
  GXSetBlendState(gxc::kBlendBlend, gxc::kBlendOne, gxc::kBlendZero, gxc::kLogicCopy);
  GXSetAlphaTest(gxc::kCompareAlways, 0, gxc::kAlphaOpOr, gxc::kCompareAlways, 0);
  GXSetDepthTest(true, gxc::kCompareLessEqual, true);
  // Culls neither side, so the winding of a blade does not matter.
  GXSetFaceCulling(0);
}

// Each blade is one triangle: two base corners 12 units along the camera's right vector to either
// side, and a swaying tip. The vector's y part is left out, which keeps the base level when the
// camera rolls.
void MapObjGrassManager::drawNear() const {
  const float ox = mOffsetXY[0], oz = mOffsetZ;
  for (std::int32_t g = 0; g < mGroupCount; ++g) {
    const MapObjGrassGroup& group = *mGroups[g];
    if (group.mFar != 0 || group.mBladeCount == 0) continue;
    const float y = group.mPosition.y;
    // GX expects exactly this many vertices before GXEnd. The count is 16 bits wide, which limits
    // a group to 21845 blades (65535 / 3).
    GXBegin(GX_TRIANGLES, 0, static_cast<std::uint16_t>(3 * group.mBladeCount));
    // k walks the sway slots and starts over after the tenth, so blades 0, 10 and 20 of a group
    // lean alike.
    for (std::int32_t i = 0, k = 0; i < group.mBladeCount; ++i, k = k + 1 == kSwayCount ? 0 : k + 1) {
      const Vec& top = group.mBladeTop[i];
      GXVtxPos3f32(top.x - ox, y, top.z - oz);
      GXVtxClrIndex8(grassobj::kBaseColour);
      GXVtxPos3f32(top.x + mSway[k], top.y, top.z);
      GXVtxClrIndex8(grassobj::kTipColour);
      GXVtxPos3f32(top.x + ox, y, top.z + oz);
      GXVtxClrIndex8(grassobj::kBaseColour);
    }
    GXEnd();
  }
}

void MapObjGrassManager::drawFar() const {
  const std::int16_t ox = mOffsetXYS16[0], oz = mOffsetZS16;
  for (std::int32_t g = 0; g < mGroupCount; ++g) {
    const MapObjGrassGroup& group = *mGroups[g];
    // The opposite of drawNear's test, so a group with blades goes into exactly one of the two
    // batches.
    if (group.mFar == 0 || group.mBladeCount == 0) continue;
    GXBegin(GX_TRIANGLES, 0, static_cast<std::uint16_t>(3 * group.mBladeCount));
    for (std::int32_t i = 0, k = 0; i < group.mBladeCount; ++i, k = k + 1 == kSwayCount ? 0 : k + 1) {
      const GrassS16& base = group.mBladeBaseS16[i];
      // The offsets were truncated to whole units in draw: 8.4 becomes 8, so a far blade can be
      // slightly narrower than a near one.
      GXVtxPos3s16(static_cast<std::int16_t>(base.x - ox), base.y, static_cast<std::int16_t>(base.z - oz));
      GXVtxClrIndex8(grassobj::kBaseColour);
      GXVtxPos3s16(static_cast<std::int16_t>(base.x + mSwayS16[k]), group.mBladeTopS16[i], base.z);
      GXVtxClrIndex8(grassobj::kTipColour);
      GXVtxPos3s16(static_cast<std::int16_t>(base.x + ox), base.y, static_cast<std::int16_t>(base.z + oz));
      GXVtxClrIndex8(grassobj::kBaseColour);
    }
    GXEnd();
  }
}

void MapObjGrassManager::draw(const Mtx view) {
  if (mGroups == nullptr || mSway == nullptr || mSwayS16 == nullptr) return;
  Mtx inverse;
  // The first column of the inverted view is the camera's right vector in world space. If the view
  // cannot be inverted, the identity makes the blades spread along world x.
  if (MTXInvertMatrix(view, inverse) == 0) MTXMakeIdentity(inverse);
  mOffsetXY[0] = grassobj::kBillboardHalfWidth * inverse[0][0];
  mOffsetXY[1] = grassobj::kBillboardHalfWidth * inverse[1][0];
  mOffsetZ = grassobj::kBillboardHalfWidth * inverse[2][0];
  mOffsetXYS16[0] = grassS16(mOffsetXY[0]);
  mOffsetXYS16[1] = grassS16(mOffsetXY[1]);
  mOffsetZS16 = grassS16(mOffsetZ);
  setRenderState(view);
  drawNear();
  // Only the position format and the descriptor change between the batches; the matrix, colour
  // array and TEV setup from setRenderState stay in force. The shift of 0 makes one integer step
  // one world unit.
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_INDEX8);
  drawFar();
}

void MapObjGrassManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  // The calculation runs first, so a call carrying both flags draws with the new sway.
  if ((passFlags & kZSGPassCalc) != 0) calc();
  if ((passFlags & kZSGPassDraw) != 0) draw(context.view);
}

// ---- The pole manager ----------------------------------------------------------------------------

MapObjPoleManager* MapObjPoleManager::sInstance = nullptr;

MapObjPoleManager::MapObjPoleManager(const char* name) : TViewObj(name) { sInstance = this; }

MapObjPoleManager::~MapObjPoleManager() {
  if (sInstance == this) sInstance = nullptr;
}

void MapObjPoleManager::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  const char* why = nullptr;
  // A bad record is only reported; nothing else in this manager depends on it.
  if (!readPoleManagerFields(stream, &why)) {
    OSPrintReport("[mapobj] %s: the pole manager's scene record %s\n", grassobj::nameOf(*this), why);
  }
}

void MapObjPoleManager::setRenderState(const Mtx view) {
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  GXUploadPosMatrix(view, 0);
  GXSelectPosMatrix(0);
  GXSetColorChannelCount(0);
  GXConfigureColorChannel(gxc::kChannelColor0Alpha0, false, gxc::kSourceRegister, gxc::kSourceRegister, 0,
                          gxc::kDiffuseNone, gxc::kAttenuationNone);
  GXConfigureColorChannel(gxc::kChannelColor1Alpha1, false, gxc::kSourceRegister, gxc::kSourceRegister, 0,
                          gxc::kDiffuseNone, gxc::kAttenuationNone);
  GXSetChannelMaterial(gxc::kChannelColor0Alpha0, GXColor{255, 255, 255, 255});
  GXSetTexGenCount(1);
  GXConfigureTexCoordGen(0, gxc::kTexGen2x4, gxc::kSourceTex0, gxc::kTexMatrixIdentity, false,
                         gxc::kPostMatrixIdentity);
  GXSetIndStageCount(0);
  GXClearTevIndirect(0);
  GXSetTevStageCount(1);
  // Takes texture coordinate 0 and map 0 with no colour channel, and the inputs below pass the
  // texel straight through.
  GXSetTevStageSources(0, 0, 0, gxc::kNone);
  GXSetTevColorInputs(0, gxc::kCCZero, gxc::kCCZero, gxc::kCCZero, gxc::kCCTex);
  GXSetTevColorCombine(0, 0, 0, 0, true, 0);
  GXSetTevAlphaInputs(0, gxc::kCAZero, gxc::kCAZero, gxc::kCAZero, gxc::kCATex);
  GXSetTevAlphaCombine(0, 0, 0, 0, true, 0);
  GXSetBlendState(gxc::kBlendBlend, gxc::kBlendOne, gxc::kBlendZero, gxc::kLogicCopy);
  // Both halves ask for alpha above 0, so fully transparent texels are dropped.
  GXSetAlphaTest(gxc::kCompareGreater, 0, gxc::kAlphaOpAnd, gxc::kCompareGreater, 0);
  GXSetDepthTest(true, gxc::kCompareLessEqual, true);
  GXSetFaceCulling(0);
}

void MapObjPoleManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  // No object registers a pole, so there is never anything to draw after the state.
  if ((passFlags & kZSGPassDraw) != 0) setRenderState(context.view);
}

// This and the two makers below return null when memory runs out, and the constructor is then not
// run.
TNameRef* makeMapObjGrassManager(const char* defaultName) { return new (std::nothrow) MapObjGrassManager(defaultName); }
TNameRef* makeMapObjGrassGroup(const char* defaultName) { return new (std::nothrow) MapObjGrassGroup(defaultName); }
TNameRef* makeMapObjPoleManager(const char* defaultName) { return new (std::nothrow) MapObjPoleManager(defaultName); }
