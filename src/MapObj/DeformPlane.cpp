/*
 * Keeps a square height field that sinks where it is pounded or wetted. load checks the texture
 * and the height map, then build fills the heights, the normals and the collision triangles, which
 * must agree from then on. A message reaches sink, which lowers the four points around the sender
 * and recomputes the normals and triangles that depend on them. Drawing reads the heights and
 * normals afresh each time, so a change needs no further step to become visible.
 */
#include "MapObj/DeformPlane.h"

#include <cmath>
#include <new>

#include "Map/MapCollision.h"
#include "MapObj/HeightMapBmp.h"
#include "MapObj/MapObjUtil.h"
#include "Strategic/gxstate/GXConstants.h"
#include "System/NameRefGen.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zscene/ZSGViewObj.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/objects.h"
#include "port/console/os/os.h"

namespace {

constexpr const char* kRockTexture = "/scene/map/map/RockPlane.bti";
constexpr const char* kSandTexture = "/scene/map/map/SandPlane.bti";
constexpr const char* kRockHeightMap = "/scene/map/map/RockPlane.bmp";
constexpr const char* kSandHeightMap = "/scene/map/map/SandPlane.bmp";
// A triangle normal this short (squared) is no direction and adds nothing.
constexpr float kTinyNormal2 = 1.0f / 262144.0f;

// The unit normal of the triangle spanned by a and b (b after a, turning about +y), or zero.
Vec unitCross(const Vec& a, const Vec& b) {
  const Vec n = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  const float n2 = n.x * n.x + n.y * n.y + n.z * n.z;
  // The negated test also catches a result that is not a number, which a plain "less than" would
  // let through to the division.
  if (!(n2 > kTinyNormal2)) return {0.0f, 0.0f, 0.0f};
  const float inv = 1.0f / std::sqrt(n2);
  return {n.x * inv, n.y * inv, n.z * inv};
}

}  // namespace

MapObjHeightPlane::MapObjHeightPlane(const char* name, Kind kind) : TLiveActor(name), mKind(kind) {}

// The player may stand on the surface's triangles: it lets go of them before they are freed.
MapObjHeightPlane::~MapObjHeightPlane() { tellGone(); }

const char* MapObjHeightPlane::texturePath() const { return mKind == Kind::kRock ? kRockTexture : kSandTexture; }

const char* MapObjHeightPlane::heightMapPath() const {
  return mKind == Kind::kRock ? kRockHeightMap : kSandHeightMap;
}

void MapObjHeightPlane::trace(const char* what) const { traceMapObj("mapobj5", what, *this, mPosition); }

void MapObjHeightPlane::load(ZSPInputStream& stream) {
  // The qualified call runs TSceneActor's load directly and passes over any override in the
  // classes between.
  TSceneActor::load(stream);
  mGroundPoly = getNoGroundTriangle();
  mCell = 100.0f;
  mCount = 64;
  void* image = ZCOFileLoader::getResourceByPath(texturePath());
  if (image == nullptr) {
    trace("plane-absent");
    return;
  }
  const std::uint32_t imageSize = ZCOFileLoader::getResourceSize(image, nullptr);
  auto texture = std::unique_ptr<ZTLTexture>(new (std::nothrow) ZTLTexture());
  // A size of 0xFFFFFFFF means that none is known: the texture is then given 0, whereas the height
  // map below is refused, because its reader needs the real size.
  if (texture == nullptr || !texture->setImage(image, imageSize == 0xFFFFFFFFu ? 0 : imageSize)) {
    OSPrintReport("[mapobj] %s refused; the plane is absent\n", texturePath());
    trace("plane-absent");
    return;
  }
  void* map = ZCOFileLoader::getResourceByPath(heightMapPath());
  const std::uint32_t mapSize = map != nullptr ? ZCOFileLoader::getResourceSize(map, nullptr) : 0xFFFFFFFFu;
  if (map == nullptr || mapSize == 0xFFFFFFFFu) {
    OSPrintReport("[mapobj] %s is missing; the plane is absent\n", heightMapPath());
    trace("plane-absent");
    return;
  }
  const auto* file = static_cast<const std::uint8_t*>(map);
  if (const char* why = checkHeightMapBmp(file, mapSize, mCount)) {
    OSPrintReport("[mapobj] %s refused: %s; the plane is absent\n", heightMapPath(), why);
    trace("plane-absent");
    return;
  }
  // Members are set only once both files have passed, so a refused plane keeps neither a texture
  // nor heights.
  mTexture = std::move(texture);
  mHeightMap = map;
  build(file, mapSize);
  trace(mSurface != nullptr ? "plane-built" : "plane-no-collision");
}

// The grid is centred on the world's origin and takes no account of mPosition.x or z; sink maps
// positions back the same way. With 64 points 100 apart, column 0 lies at -3200, column 32 at 0
// and column 63 at 3100.
Vec MapObjHeightPlane::point(std::int32_t c, std::int32_t r) const {
  return {static_cast<float>(c) * mCell - mHalfSize, height(c, r), static_cast<float>(r) * mCell - mHalfSize};
}

void MapObjHeightPlane::build(const std::uint8_t* file, std::uint32_t size) {
  mSize = static_cast<float>(mCount) * mCell;
  mHalfSize = mSize / 2.0f;
  const std::size_t points = static_cast<std::size_t>(mCount) * static_cast<std::size_t>(mCount);
  mHeights.reset(new (std::nothrow) float[points]);
  mNormals.reset(new (std::nothrow) Vec[points]);
  // The texture goes along with the arrays, so that whenever mHeights is set, draw also has its
  // normals and its texture.
  if (mHeights == nullptr || mNormals == nullptr ||
      readHeightMapBmp(file, size, mCount, mPosition.y, mHeights.get()) != nullptr) {
    mHeights.reset();
    mNormals.reset();
    mTexture.reset();
    return;
  }
  // All heights must be read before this loop, since each normal looks at the neighbouring points.
  for (std::int32_t r = 0; r < mCount; ++r)
    for (std::int32_t c = 0; c < mCount; ++c) computeNormal(c, r);
  mSurface.reset(new (std::nothrow) TSurfaceGrid);
  // Without a surface the plane still draws and sinks; it only has no collision.
  if (mSurface == nullptr) return;
  mSurface->init(mCount, mCount, mCell);
  if (mSurface->mTriangles == nullptr) {
    mSurface.reset();
    return;
  }
  // 64 points a side make 63 cells, so the last row and column start none.
  for (std::int32_t r = 0; r < mCount - 1; ++r)
    for (std::int32_t c = 0; c < mCount - 1; ++c) setCell(c, r);
}

void MapObjHeightPlane::computeNormal(std::int32_t c, std::int32_t r) {
  // Neighbours out of the grid wrap around to the other side.
  auto h = [this](std::int32_t cc, std::int32_t rr) {
    // Adding mCount first keeps the remainder from going negative: -1 becomes 63, and 64 becomes
    // 0.
    return height((cc + mCount) % mCount, (rr + mCount) % mCount);
  };
  const float here = height(c, r);
  // Right, down (+z), left, up, as vectors from the point.
  const Vec around[4] = {{mCell, h(c + 1, r) - here, 0.0f},
                         {0.0f, h(c, r + 1) - here, mCell},
                         {-mCell, h(c - 1, r) - here, 0.0f},
                         {0.0f, h(c, r - 1) - here, -mCell}};
  Vec sum = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    // Taking the later neighbour first makes the normal point up: on flat ground, +z crossed with
    // +x gives +y.
    const Vec n = unitCross(around[(i + 1) % 4], around[i]);
    sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
  }
  // The average is not scaled back to length one. Flat ground gives (0, 1, 0), but a right
  // neighbour 100 higher gives about (-0.35, 0.85, 0), with a length near 0.92.
  mNormals[r * mCount + c] = {sum.x * 0.25f, sum.y * 0.25f, sum.z * 0.25f};
}

void MapObjHeightPlane::setCell(std::int32_t c, std::int32_t r) {
  auto raised = [this](std::int32_t cc, std::int32_t rr) {
    const Vec p = point(cc, rr);
    // Collision lies kCollisionLift above the drawn surface; the stored heights themselves are not
    // raised.
    return TMapVec{p.x, p.y + kCollisionLift, p.z};
  };
  const TMapVec p0 = raised(c, r), p1 = raised(c + 1, r), p2 = raised(c, r + 1), p3 = raised(c + 1, r + 1);
  TCollisionTriangle* t0 = mSurface->getTriangle(c, r, 0);
  TCollisionTriangle* t1 = mSurface->getTriangle(c, r, 1);
  if (t0 == nullptr || t1 == nullptr) return;
  // Both triangles are wound to face up and share the diagonal from p1 to p2, the same split that
  // the strips in draw produce.
  t0->setFromPoints(p0, p2, p1);
  t1->setFromPoints(p1, p2, p3);
  t0->mOwner = t1->mOwner = static_cast<TLiveActor*>(this);
}

void MapObjHeightPlane::sink(float x, float z, float amount) {
  if (mHeights == nullptr) return;
  const float u = (x + mHalfSize) / mCell;
  const float w = (z + mHalfSize) / mCell;
  // Stopping short of the last point keeps c + 1 and r + 1 inside the arrays: with 64 points, c is
  // at most 62.
  const float inner = static_cast<float>(mCount - 1);
  // Outside the inner cells (or no number): not a point of the plane.
  if (!(u >= 0.0f && u < inner && w >= 0.0f && w < inner)) return;
  const auto c = static_cast<std::int32_t>(u);
  const auto r = static_cast<std::int32_t>(w);
  const float fu = u - static_cast<float>(c);
  const float fw = w - static_cast<float>(r);
  // The four weights add up to 4 wherever the hit lands. With fu = 0.25 and fw = 0.5 the left
  // corners drop by 1.25 times the amount and the right ones by 0.75. Nothing limits the depth, so
  // repeated hits keep lowering the points.
  mHeights[r * mCount + c] -= ((1.0f - fu) + (1.0f - fw)) * amount;
  mHeights[r * mCount + c + 1] -= ((1.0f - fw) + fu) * amount;
  mHeights[(r + 1) * mCount + c] -= ((1.0f - fu) + fw) * amount;
  mHeights[(r + 1) * mCount + c + 1] -= (fu + fw) * amount;
  auto inGrid = [this](std::int32_t cc, std::int32_t rr) { return cc >= 0 && cc < mCount && rr >= 0 && rr < mCount; };
  // These are the four lowered points and their direct neighbours. The block's outer corners are
  // left out, because computeNormal does not read diagonal neighbours.
  const std::int32_t around[12][2] = {{c, r - 1},     {c + 1, r - 1}, {c - 1, r},     {c, r},
                                      {c + 1, r},     {c + 2, r},     {c - 1, r + 1}, {c, r + 1},
                                      {c + 1, r + 1}, {c + 2, r + 1}, {c, r + 2},     {c + 1, r + 2}};
  for (const auto& p : around)
    if (inGrid(p[0], p[1])) computeNormal(p[0], p[1]);
  if (mSurface == nullptr) return;
  // Nine cells touch a lowered point. Testing both the cell's first and its opposite corner drops
  // those over the edge: at c = 62, column 63 is skipped.
  for (std::int32_t rr = r - 1; rr <= r + 1; ++rr)
    for (std::int32_t cc = c - 1; cc <= c + 1; ++cc)
      if (inGrid(cc, rr) && inGrid(cc + 1, rr + 1)) setCell(cc, rr);
}

bool MapObjHeightPlane::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message != kMsgPound && message != kMsgWater) return false;
  // A pound or water message without a sender is still answered with true, but lowers nothing.
  if (sender != nullptr) {
    sink(sender->mPosition.x, sender->mPosition.z, message == kMsgPound ? kPoundSink : kWaterSink);
    if (message == kMsgPound) trace("plane-pound");
  }
  return true;
}

void MapObjHeightPlane::perform(std::uint32_t passFlags, TGfxContext& context) {
  // No base perform is called, so the other passes do nothing for this actor.
  if ((passFlags & kZSGPassDraw) != 0 && present() && mHeights != nullptr) draw(context.view);
}

void MapObjHeightPlane::draw(const float view[3][4]) const {
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_NRM, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  // The points are already in world space, so the view matrix serves unchanged for positions and
  // normals.
  GXUploadPosMatrix(view, 0);
  GXUploadNrmMatrix(view, 0);
  GXSelectPosMatrix(0);
  // Lit from one far white light over a grey ambient; the alpha channel is unlit.
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(gxc::kChannelColor0, true, gxc::kSourceRegister, gxc::kSourceRegister, gxc::kLight0,
                          gxc::kDiffuseClamp, gxc::kAttenuationSpot);
  GXConfigureColorChannel(gxc::kChannelAlpha0, false, gxc::kSourceRegister, gxc::kSourceRegister, 0, gxc::kDiffuseNone,
                          gxc::kAttenuationNone);
  GXSetChannelAmbient(gxc::kChannelColor0Alpha0, GXColor{70, 70, 70, 255});
  GXSetChannelMaterial(gxc::kChannelColor0Alpha0, GXColor{255, 255, 255, 255});
  GXLightObject light{};
  GXSetupLightPos(&light, 20000.0f, 20000.0f, 20000.0f);
  GXSetupLightColor(&light, GXColor{255, 255, 255, 255});
  // The constant terms are 1 and the rest 0, so neither angle nor distance weakens the light.
  GXSetupLightAttn(&light, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
  GXUploadLightObj(&light, gxc::kLight0);
  GXSetTexGenCount(1);
  GXConfigureTexCoordGen(0, gxc::kTexGen2x4, gxc::kSourceTex0, gxc::kTexMatrixIdentity, false,
                         gxc::kPostMatrixIdentity);
  mTexture->loadToUnit(0);
  GXSetIndStageCount(0);
  GXClearTevIndirect(0);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, 0, 0, gxc::kChannelColor0Alpha0);
  GXSelectTevSwap(0, 0, 0);
  GXSetTevSwapTableEntry(0, 0, 1, 2, 3);
  GXSelectTevKonstAlpha(0, gxc::kKonstAlphaOne);
  // Multiplies the texture by the lit colour. Alpha comes from the constant one below, so the
  // blend covers what lies behind and the texture's own alpha has no effect.
  GXSetTevColorInputs(0, gxc::kCCZero, gxc::kCCTex, gxc::kCCRas, gxc::kCCZero);
  GXSetTevColorCombine(0, 0, 0, 0, true, 0);
  GXSetTevAlphaInputs(0, gxc::kCAZero, gxc::kCAZero, gxc::kCAZero, gxc::kCAKonst);
  GXSetTevAlphaCombine(0, 0, 0, 0, true, 0);
  GXSetBlendState(gxc::kBlendBlend, gxc::kBlendSrcAlpha, gxc::kBlendInvSrcAlpha, gxc::kLogicCopy);
  GXEnableColorWrite(true);
  GXSetAlphaTest(gxc::kCompareGreater, 0, gxc::kAlphaOpAnd, gxc::kCompareAlways, 0);
  GXSetZCompareBeforeTex(false);
  GXSetFogParams(gxc::kFogNone, 0.0f, 0.0f, 0.0f, 0.0f, GXColor{0, 0, 0, 0});
  GXSetDepthTest(true, gxc::kCompareLessEqual, true);
  GXSetFaceCulling(gxc::kCullNone);
  for (std::int32_t r = 0; r + 1 < mCount; ++r) {
    // The count must equal the vertices sent below: two for each column, 128 for 64 points.
    GXBegin(GX_TRIANGLESTRIP, 0, static_cast<std::uint16_t>(2 * mCount));
    for (std::int32_t c = 0; c < mCount; ++c) {
      for (std::int32_t rr = r; rr <= r + 1; ++rr) {
        const Vec p = point(c, rr);
        const Vec& n = normal(c, rr);
        GXVtxPos3f32(p.x, p.y, p.z);
        GXVtxNrm3f32(n.x, n.y, n.z);
        // Texture coordinates follow the grid indices and not the heights, so the pattern keeps
        // its place on the grid when the ground sinks.
        GXVtxTex2f32(kTexScale * static_cast<float>(c), kTexScale * static_cast<float>(rr));
      }
    }
    GXEnd();
  }
}

TNameRef* makeRockPlane(const char* name) {
  return new (std::nothrow) MapObjHeightPlane(name, MapObjHeightPlane::Kind::kRock);
}
TNameRef* makeSandPlane(const char* name) {
  return new (std::nothrow) MapObjHeightPlane(name, MapObjHeightPlane::Kind::kSand);
}
