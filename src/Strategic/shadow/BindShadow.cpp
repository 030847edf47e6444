// The shadow manager: requests, their placement on the ground, groups and the destination-alpha
// drawing.
#include "Strategic/shadow/BindShadow.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

#include "Camera/PolarSubCamera.h"
#include "Map/Map.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/HitActor.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/gxstate/GXDefaults.h"
#include "Strategic/gxstate/Light.h"
#include "System/Application.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zutil/ZTLNameTable.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSys.h"
#include "nimbus/gx/gx.h"
#include "port/interp_shadows.h"

// Draws ground shadows by collecting requests during a frame, placing them on the ground and
// painting them through the frame buffer's destination alpha. The view-calculation pass
// interpolates the requests, turns each into a view-space volume with a flat footprint, and pours
// overlapping footprints into groups. The draw pass then clears, marks and shades one group at a
// time, and the requests are dropped once a draw carrying the actors' pass bit is done. Bind
// shadows feed this: each follows the joints of one model, projects them along the light and files
// a circle request per part. They find the manager through this global and hang on its linked
// list, so either side can be destroyed first.
TMBindShadowManager* gShadowManager = nullptr;

// The frame interpolation reads the requests through its own view of their leading bytes.
static_assert(offsetof(TShadowRequestRecord, x) == offsetof(port::interp::ShadowRequestHead, x) &&
              offsetof(TShadowRequestRecord, radiusX) == offsetof(port::interp::ShadowRequestHead, radius) &&
              offsetof(TShadowRequestRecord, radiusZ) == offsetof(port::interp::ShadowRequestHead, second) &&
              offsetof(TShadowRequestRecord, angle) == offsetof(port::interp::ShadowRequestHead, third) &&
              offsetof(TShadowRequestRecord, kind) == offsetof(port::interp::ShadowRequestHead, subtype) &&
              offsetof(TShadowRequestRecord, value) == offsetof(port::interp::ShadowRequestHead, type));

namespace {

// The order is fixed by the drawing code: 0 is the circle for near groups, 1 the circle for far
// ones, 2 the box for a flat request without an outline, 3 the ship.
constexpr const char* kModelPaths[4] = {"/common/shadowCircle.bmd", "/common/shadowCircleLow.bmd",
                                        "/common/shadowCube.bmd", "/common/ShipShadow.bmd"};
constexpr std::uint32_t kModelLoaderFlags = 0x10210000;

// GX enumeration values.
constexpr std::uint32_t kCullNone = 0, kCullFront = 1, kCullBack = 2;
constexpr std::uint32_t kBlend = 1;
constexpr std::uint32_t kFactorZero = 0, kFactorOne = 1, kFactorDstAlpha = 6, kFactorInvDstAlpha = 7;
constexpr std::uint32_t kLessEqual = 3, kGreaterEqual = 6, kAlways = 7;
constexpr std::uint32_t kColor0Alpha0 = 4;
constexpr std::uint32_t kTevPassColour = 4;
constexpr std::uint32_t kNull = 0xFF;

constexpr float kFarFlat2 = 2.0e7f;        // flat boxes farther are refused; nearer circles use model 0
constexpr float kFar2 = 1.2e8f;
constexpr float kFarSpecial2 = 2.0e8f;
constexpr float kMinRadius = 0.01f;
constexpr float kFlatSweep = 100.0f;       // half of the 200-unit sweep along the light
constexpr float kPrismHalfHeight = 50.0f;
// Two footprints whose ground heights differ by more than this are not joined, even when they
// overlap seen from above.
constexpr float kGroupHeightGap = 50.0f;

bool isPlayer(std::int32_t value) { return value == TMBindShadowManager::kPlayerValue; }

bool finiteBox(const TShadowBox& b) {
  return std::isfinite(b.minX) && std::isfinite(b.maxX) && std::isfinite(b.minZ) && std::isfinite(b.maxZ) &&
         std::isfinite(b.groundY) && std::isfinite(b.halfHeight);
}

// Without a camera the distance is 0, which passes every distance limit and counts as near.
float distance2FromEye(float x, float y, float z) {
  if (gpCamera == nullptr) return 0.0f;
  const Vec& eye = gpCamera->mFinalEye;
  const float dx = x - eye.x, dy = y - eye.y, dz = z - eye.z;
  return dx * dx + dy * dy + dz * dz;
}

// Convex hull of the points (x, z) into out, in the order that faces +y for the front-face test;
// its size (at most 8).
std::uint32_t hull(const float (*in)[2], std::uint32_t n, float (*out)[2]) {
  // Monotone chain: sort the points, build one side of the outline left to right, then the other
  // side on the way back. `n` must be at least 1, because the second pass starts from n - 1.
  struct P {
    float x, z;
  };
  P points[8];
  n = std::min<std::uint32_t>(n, 8);
  for (std::uint32_t i = 0; i < n; ++i) points[i] = {in[i][0], in[i][1]};
  // The chain needs this order; the tie on x is broken by z so that points on one vertical edge
  // also come in sequence.
  std::sort(points, points + n, [](const P& a, const P& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
  // Positive for a turn one way, negative for the other, zero for points in line. The loops drop a
  // point on zero too, which removes duplicates and points in the middle of an edge.
  auto cross = [](const P& o, const P& a, const P& b) { return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x); };
  P h[17];
  std::uint32_t k = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], points[i]) <= 0) --k;
    h[k++] = points[i];
  }
  // `lower` keeps the way back from popping the side already built. Example: the squares -1..1 and
  // 29..31 in x, both -1..1 in z, give (-1,-1), (31,-1), (31,1), (-1,1); the four inner corners
  // lie on the long edges and are dropped.
  for (std::uint32_t i = n - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(h[k - 2], h[k - 1], points[i]) <= 0) --k;
    h[k++] = points[i];
  }
  // The way back ends on the starting point again, so the last entry is a repeat and is not
  // counted.
  const std::uint32_t count = std::min<std::uint32_t>(k > 1 ? k - 1 : k, 8);
  for (std::uint32_t i = 0; i < count; ++i) out[i][0] = h[i].x, out[i][1] = h[i].z;
  return count;
}

// Positions alone, sent directly as three floats. The box and the prism both set this before
// GXBegin, so neither depends on the vertex format that the previous draw left behind.
void positionOnly() {
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
}

void vertex(const float v[3]) { GXVtxPos3f32(v[0], v[1], v[2]); }

// Quads with their corners counter-clockwise seen from outside.
void drawBoxWorld(const TShadowBox& b, const Mtx view) {
  GXUploadPosMatrix(view, 0);
  GXSelectPosMatrix(0);
  positionOnly();
  const float y0 = b.groundY - b.halfHeight, y1 = b.groundY + b.halfHeight;
  const float c[8][3] = {{b.minX, y0, b.minZ}, {b.maxX, y0, b.minZ}, {b.maxX, y0, b.maxZ}, {b.minX, y0, b.maxZ},
                         {b.minX, y1, b.minZ}, {b.maxX, y1, b.minZ}, {b.maxX, y1, b.maxZ}, {b.minX, y1, b.maxZ}};
  static constexpr std::uint8_t kFaces[6][4] = {{4, 7, 6, 5}, {0, 1, 2, 3}, {3, 2, 6, 7},
                                                {0, 4, 5, 1}, {1, 5, 6, 2}, {0, 3, 7, 4}};
  // Six faces of four corners: the count announced here must match the vertices sent before GXEnd.
  GXBegin(GX_QUADS, 0, 24);
  for (const auto& face : kFaces)
    for (std::uint8_t corner : face) vertex(c[corner]);
  GXEnd();
}

// The closed prism over the outline, kPrismHalfHeight above and below the shape's origin.
void drawPrism(const TShadowFlatQuad& quad, const Mtx placement) {
  const std::uint32_t n = quad.count;
  // Fewer than three corners enclose no volume.
  if (n < 3) return;
  GXUploadPosMatrix(placement, 0);
  GXSelectPosMatrix(0);
  positionOnly();
  const float h = kPrismHalfHeight;
  // Two caps of n - 2 triangles and n sides of two. A four-cornered outline gives 4 + 8 = 12
  // triangles, or 36 vertices.
  const std::uint32_t triangles = 2 * (n - 2) + 2 * n;
  GXBegin(GX_TRIANGLES, 0, static_cast<std::uint16_t>(triangles * 3));
  auto top = [&](std::uint32_t i, float y) {
    const float v[3] = {quad.corners[i][0], y, quad.corners[i][1]};
    vertex(v);
  };
  for (std::uint32_t i = 1; i + 1 < n; ++i) top(0, h), top(i + 1, h), top(i, h);
  // The bottom cap swaps the last two corners of each triangle against the top one, so that it
  // faces down; the marking and shading steps tell front from back by this winding.
  for (std::uint32_t i = 1; i + 1 < n; ++i) top(0, -h), top(i, -h), top(i + 1, -h);
  for (std::uint32_t i = 0; i < n; ++i) {
    // The last side closes back to corner 0.
    const std::uint32_t j = (i + 1) % n;
    top(i, -h), top(j, h), top(j, -h);
    top(i, -h), top(i, h), top(j, h);
  }
  GXEnd();
}

void drawModel(const TSharedModelData* data, const Mtx placement) {
  if (data != nullptr) drawModelShapes(data->mModel, placement);
}

}  // namespace

// The placement already contains the view, so it is loaded as the whole position matrix. A null
// model draws nothing, and null shapes or shapes without a vertex command list are passed over.
void drawModelShapes(const Z3DModelResource* model, const Mtx placement) {
  if (model == nullptr) return;
  GXUploadPosMatrix(placement, 0);
  GXSelectPosMatrix(0);
  // No instance draws these models: the shapes read the resource's own vertex arrays, not those of
  // whichever instance was drawn last.
  const Z3DVertexData& vertices = model->mVertexData;
  gZ3DSys.mPositionArray = vertices.mArrays[Z3DVertexData::kPositions];
  gZ3DSys.mNormalArray = vertices.mArrays[Z3DVertexData::kNormals];
  gZ3DSys.mColorArray = vertices.mArrays[Z3DVertexData::kColor0];
  for (std::uint16_t s = 0; s < model->mShapeCount; ++s) {
    Z3DShape* shape = model->mShapes != nullptr ? model->mShapes[s] : nullptr;
    if (shape == nullptr || shape->mVtxCmd == nullptr) continue;
    Z3DPort().callDisplayList(shape->mVtxCmd, Z3DShape::kVtxCmdSize);
    shape->bindVertexArrays();
    for (std::uint32_t g = 0; g < shape->mGroupCount; ++g) {
      if (shape->mLists != nullptr) shape->mLists[g].call();
    }
  }
}

// Searches downward from `probe` above the point, so that an actor slightly sunk into the floor
// still finds it. When the hit is water, a second search from y itself ignores water and the
// shadow lands on the bed. Without a map the result is -32767.
float shadowGroundBelow(float x, float y, float z, float probe) {
  const TMap* map = TMap::current();
  if (map == nullptr) return -32767.0f;
  const TCollisionTriangle* triangle = nullptr;
  const float g = map->checkGround(x, y + probe, z, &triangle);
  if (triangle != nullptr && TCollisionTriangle::isWaterKind(triangle->mKind))
    return map->checkGroundIgnoreWater(x, y, z, &triangle);
  return g;
}

TMBindShadowManager::TMBindShadowManager(const char* name) : TViewObj(name) {
  // Records, draw records and boxes share one index: entry i of each belongs to the same request.
  mOwnedRecords = new (std::nothrow) TShadowRequestRecord[kMaxRecords]();
  mRecords = mOwnedRecords;
  mDrawRecords = new (std::nothrow) TShadowDrawRecord[kMaxRecords];
  mGroups = new (std::nothrow) TShadowGroup[kMaxGroups];
  mBoxes = new (std::nothrow) TShadowBox[kMaxRecords];
  mFlatQuads = new (std::nothrow) TShadowFlatQuad[kMaxFlatQuads + 1];
  if (mRecords == nullptr || mDrawRecords == nullptr || mGroups == nullptr || mBoxes == nullptr ||
      mFlatQuads == nullptr) {
    // A stage short of memory goes without shadows: every request is refused.
    releaseBuffers();
  }
  // These two areas have a shadow colour of their own; elsewhere the member's initial colour
  // stays. The fourth component is the strength of the shadow, since it is what the marking step
  // writes as alpha.
  if (gApplication.mCurArea == 6) {
    mColor = {9, 9, 28, 116};
  } else if (gApplication.mCurArea == 7) {
    mColor = {45, 40, 60, 90};
  }
  // Set even when the buffers could not be had, so bind shadows can still join the list; store()
  // then refuses their requests.
  gShadowManager = this;
}

// mRecords points at the same block as mOwnedRecords, so just one of them is deleted. The pointers
// are nulled because the constructor may call this and the destructor calls it again.
void TMBindShadowManager::releaseBuffers() {
  delete[] mOwnedRecords;
  delete[] mDrawRecords;
  delete[] mGroups;
  delete[] mBoxes;
  delete[] mFlatQuads;
  mOwnedRecords = mRecords = nullptr;
  mDrawRecords = nullptr;
  mGroups = nullptr;
  mBoxes = nullptr;
  mFlatQuads = nullptr;
}

TMBindShadowManager::~TMBindShadowManager() {
  // No token may reach the receiver once it is gone (clearing the handler waits out a delivery).
  mDrawSync.forwardTo(nullptr);
  if (TDrawSyncManager* sync = TDrawSyncManager::instance()) sync->clearHandler(&mDrawSync);
  releaseBuffers();
  // Bind shadows may outlive the manager; without this their destructors would walk a list whose
  // head is gone.
  for (TBindShadow* b = mBindShadows; b != nullptr; b = b->mNext) b->mManager = nullptr;
  // A newer manager may have taken the global over, and it must keep it.
  if (gShadowManager == this) gShadowManager = nullptr;
}

void TMBindShadowManager::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  for (int i = 0; i < 4; ++i) mModels[i] = createSharedModelData(kModelPaths[i], kModelLoaderFlags);
  clearRequests();
}

void TMBindShadowManager::clearRequests() {
  mCount = 0;
  // Counter 0 tells that a special request is held, 1 is the number of group slots to draw, 2 the
  // number of flat outlines used.
  mCounters[0] = mCounters[1] = mCounters[2] = 0;
  // Lets the player's bind shadow file its requests again in the next frame.
  mFlags[1] = 0;
  mSpecialRequest = TShadowSpecialRequest{};
  mFlags[0] = 1;
}

// Returns false when there is no buffer or the table is full. The request is copied into the next
// free slot before its kind is looked at; a special one leaves mCount alone, so the next request
// overwrites that copy.
bool TMBindShadowManager::store(const TShadowRequestRecord& request, std::int32_t value, float distance2) {
  if (mRecords == nullptr || mCount >= kMaxRecords) return false;
  TShadowRequestRecord& slot = mRecords[mCount];
  slot = request;
  slot.distance2 = distance2;
  slot.value = value;
  if (request.kind != TShadowRequestRecord::kSpecial) {
    ++mCount;
    return true;
  }
  // A special request takes no slot of its own; only the first of a frame is held.
  if (mCounters[0] != 0) return false;
  mCounters[0] = 1;
  mSpecialRequest.position[0] = request.x;
  mSpecialRequest.position[1] = request.y;
  mSpecialRequest.position[2] = request.z;
  mSpecialRequest.size = request.radiusX;
  return true;
}

// Filters before storing: position, distance by kind, size and the map's bounds. False means that
// no shadow was filed.
bool TMBindShadowManager::requestShadow(const TShadowRequestRecord& request, std::int32_t value) {
  if (std::isnan(request.x) || std::isnan(request.z)) return false;
  const float d2 = distance2FromEye(request.x, request.y, request.z);
  const float limit = request.kind == TShadowRequestRecord::kFlatBox  ? kFarFlat2
                      : request.kind == TShadowRequestRecord::kSpecial ? kFarSpecial2
                                                                       : kFar2;
  // Written as a negated test so that a distance that is not a number, from a bad y for instance,
  // is refused too. The radius test below works the same way.
  if (!(d2 <= limit)) return false;
  if (!(request.radiusX >= kMinRadius) || !(request.radiusZ >= kMinRadius)) return false;
  const TMap* map = TMap::current();
  if (map == nullptr || !map->isInsideBounds(request.x, request.z)) return false;
  return store(request, value, d2);
}

// Skips the distance, size and bounds tests; what can still refuse it is store().
bool TMBindShadowManager::requestShadowAlways(const TShadowRequestRecord& request, std::int32_t value) {
  return store(request, value, distance2FromEye(request.x, request.y, request.z));
}

void TMBindShadowManager::updateLightDirection() {
  const Vec* sun = getSunPosition();
  // A sun that gives no direction (at the origin, not a number, infinitely far) leaves the last one.
  if (sun == nullptr) return;
  // A copy, so that the scaling does not touch the sun's own position.
  float v[3] = {sun->x, sun->y, sun->z};
  if (!vec3ScaleIntoRange(v)) return;
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A unit vector from the origin towards the sun: (0, 3, 4) gives (0, 0.6, 0.8). Shadows fall the
  // other way, hence the minus signs where it is used.
  for (int i = 0; i < 3; ++i) mLightDir[i] = v[i] / length;
}

void TMBindShadowManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassViewCalc) != 0) {
    mFlags[0] = 0;
    updateLightDirection();
    const auto count = static_cast<std::int32_t>(std::min(mCount, kMaxRecords));
    // Must run before prepare(), because placement moves and shrinks the records in place.
    if (mRecords != nullptr) port::interp::interpolate_shadows(mRecords, count, kRecordSize);
    prepare(context.view);
  }
  if ((passFlags & kZSGPassDraw) != 0) {
    drawGroups(passFlags, context.view);
    // A draw for the map objects alone keeps the requests, since the groups still point at them
    // and the actors' draw has yet to come.
    if ((passFlags & kPassActors) != 0) clearRequests();
  }
}

// Turns request i into a draw record: finds the ground, builds the model's placement in view space
// and lays out the footprint from which the groups are made. It writes its results back into the
// request.
void TMBindShadowManager::placeRecord(std::uint32_t i, const Mtx view) {
  TShadowRequestRecord& r = mRecords[i];
  TShadowDrawRecord& d = mDrawRecords[i];
  d = TShadowDrawRecord{};
  d.request = &r;
  const float x0 = r.x, z0 = r.z;
  float dx = 0.0f, dz = 0.0f;
  if (r.kind == TShadowRequestRecord::kFlatBox) {
    // Moves the footprint away from the sun. With a light x of 0.6, dx is -60.
    dx = -mLightDir[0] * kFlatSweep;
    dz = -mLightDir[2] * kFlatSweep;
    r.x += dx;
    r.z += dz;
  }
  // A request that is not in the air is taken to stand on the ground at its own y.
  float g = r.y;
  if (r.inAir != 0) {
    // A flat box keeps its own y so that the test further down can see whether it lies within 1
    // unit of the ground.
    g = shadowGroundBelow(r.x, r.y, r.z, mProbeHeight);
    if (r.kind != TShadowRequestRecord::kFlatBox) r.y = g;
  }
  // Far or turned shadows get a fifth of the volume's height; the player's gets half as much again
  // on the next line.
  const float thin = (r.distance2 > kFarFlat2 || r.angle != 0.0f) ? 0.2f : 1.0f;
  const float last = isPlayer(r.value) ? 1.5f : 1.0f;
  float scale[3], rotX;
  if (r.kind != TShadowRequestRecord::kShip) {
    // The models are scaled from the requested radius, before the radii are reduced below: 50
    // gives a scale of 4.
    scale[0] = r.radiusX * 0.08f;
    scale[1] = r.radiusZ * 0.08f;
    scale[2] = thin * std::max(r.radiusX, r.radiusZ) * 0.08f * last;
    rotX = 90.0f;
  } else {
    scale[0] = r.radiusZ * 0.0016f;
    scale[1] = 0.2f;
    scale[2] = r.radiusX * 0.0016f * last;
    rotX = 0.0f;
    // The scale has taken what it needs, so the radii are dropped to 1. A ship's footprint box is
    // therefore tiny (0.8 each way) and its model reaches far outside it, which is why
    // drawGroups() clears ships separately.
    r.radiusX = r.radiusZ = 1.0f;
  }
  r.radiusX *= 0.8f;
  r.radiusZ *= 0.8f;
  const float widest = std::max(r.radiusX, r.radiusZ);
  // 220 is 200 * 1.1, so the cap joins the slope without a jump: 50 requested becomes 40 and culls
  // at 44, while a reduced radius of 300 stops at 220.
  d.cullRadius = widest > 200.0f ? 220.0f : widest * 1.1f;

  float px = r.x, py = r.y, pz = r.z;
  // A flat box that hovers, or that comes after the outlines have run out, gets no outline and is
  // drawn with the box model instead.
  if (r.kind == TShadowRequestRecord::kFlatBox && std::fabs(g - r.y) < 1.0f && mCounters[2] < kMaxFlatQuads) {
    TShadowFlatQuad& quad = mFlatQuads[mCounters[2]++];
    float hx = r.radiusX, hz = r.radiusZ;
    if (dx > 0.0f || dz > 0.0f) hx = hz = 1.0f;
    float points[8][2] = {{-hx, -hz},          {hx, -hz},          {hx, hz},          {-hx, hz},
                          {dx - hx, dz - hz}, {dx + hx, dz - hz}, {dx + hx, dz + hz}, {dx - hx, dz + hz}};
    // The outline spans the box at its origin and the same box moved by (dx, dz), as one convex
    // shape.
    quad.count = hull(points, 8, quad.corners);
    d.flat = &quad;
    // The outline is in world units around the unmoved origin and already contains the sweep, so
    // the placement goes back to x0, z0 without the model scale or the 90 degree turn.
    px = x0, pz = z0;
    scale[0] = scale[1] = 1.0f;
    scale[2] = last;
    rotX = 0.0f;
  }
  Mtx srt;
  // The circle and cube models stand along z; turned 90 degrees about x their height is y.
  makeSRTMtx(srt, px, py, pz, rotX, r.angle, 0.0f, scale[0], scale[1], scale[2]);
  MTXMultiplyMatrix(view, srt, d.placement);
  const float corners[4][2] = {{r.x - r.radiusX, r.z - r.radiusZ},
                               {r.x + r.radiusX, r.z - r.radiusZ},
                               {r.x + r.radiusX, r.z + r.radiusZ},
                               {r.x - r.radiusX, r.z + r.radiusZ}};
  for (int k = 0; k < 4; ++k) {
    d.ground[k][0] = corners[k][0];
    d.ground[k][1] = g;
    d.ground[k][2] = corners[k][1];
  }
}

void TMBindShadowManager::prepare(const Mtx view) {
  if (mDrawRecords == nullptr || mRecords == nullptr) return;
  const std::uint32_t count = std::min(mCount, kMaxRecords);
  mCount = count;
  // The redraw between logic frames prepares the same requests again: the flat quads are laid anew.
  mCounters[2] = 0;
  // All requests are placed first, because grouping compares the finished footprints with each
  // other.
  for (std::uint32_t i = 0; i < count; ++i) placeRecord(i, view);
  gatherGroups();
}

// Starts with one group per shadow and then pours groups into each other where their boxes meet.
// Shadows beyond kMaxGroups join no group and are not drawn.
void TMBindShadowManager::gatherGroups() {
  const std::uint32_t n = std::min(mCount, kMaxGroups);
  for (std::uint32_t i = 0; i < n; ++i) {
    const TShadowDrawRecord& d = mDrawRecords[i];
    TShadowBox& b = mBoxes[i];
    b = TShadowBox{};
    b.minX = d.ground[0][0];
    b.maxX = d.ground[0][0];
    b.minZ = d.ground[0][2];
    b.maxZ = d.ground[0][2];
    for (int k = 1; k < 4; ++k) {
      b.minX = std::min(b.minX, d.ground[k][0]);
      b.maxX = std::max(b.maxX, d.ground[k][0]);
      b.minZ = std::min(b.minZ, d.ground[k][2]);
      b.maxZ = std::max(b.maxZ, d.ground[k][2]);
    }
    b.groundY = d.ground[0][1];
    b.halfHeight = d.cullRadius + 20.0f;
    mDrawRecords[i].next = nullptr;
    TShadowGroup& g = mGroups[i];
    g = TShadowGroup{};
    // A box that is not finite is drawn in no group: an infinite one would take in every shadow
    // near its height, and its clearing box would be no box at all.
    if (!finiteBox(b)) continue;
    // The request's value decides in which draw pass the group appears.
    g.passBit = (d.request->value & kPassMapObjects) != 0 ? kPassMapObjects : kPassActors;
    g.first = g.last = &mDrawRecords[i];
    g.firstBox = g.lastBox = &b;
  }
  mCounters[1] = n;
  // Group a is emptied into the first group it meets, which may meet others in its own turn. Boxes
  // spanning 0..10, 8..18 and 16..26 in x: the first goes into the second (0..18), that into the
  // third (0..26), and one group remains with the chain third, second, first.
  for (std::uint32_t a = 0; a < n; ++a) {
    for (std::uint32_t bi = 0; bi < n && mGroups[a].first != nullptr; ++bi) {
      TShadowGroup& A = mGroups[a];
      TShadowGroup& B = mGroups[bi];
      if (bi == a || B.first == nullptr) continue;
      TShadowBox& ab = *A.firstBox;
      TShadowBox& bb = *B.firstBox;
      const bool near = std::fabs(bb.groundY - ab.groundY) <= kGroupHeightGap;
      // Boxes that merely touch count as overlapping.
      if (!near || !(ab.maxX >= bb.minX && bb.maxX >= ab.minX && ab.maxZ >= bb.minZ && bb.maxZ >= ab.minZ)) continue;
      // The group's first box carries the union; the members' boxes follow it.
      bb.minX = std::min(bb.minX, ab.minX);
      bb.maxX = std::max(bb.maxX, ab.maxX);
      bb.minZ = std::min(bb.minZ, ab.minZ);
      bb.maxZ = std::max(bb.maxZ, ab.maxZ);
      bb.groundY = std::min(bb.groundY, ab.groundY);
      bb.halfHeight = std::max(bb.halfHeight, ab.halfHeight);
      // The old tail must be linked before B.last moves on, or A's chain would be lost.
      B.last->next = A.first;
      B.last = A.last;
      B.lastBox->next = A.firstBox;
      B.lastBox = A.lastBox;
      // One map object shadow moves the whole group into the map objects' pass, as a group is
      // drawn as a unit.
      if (A.passBit == kPassMapObjects) B.passBit = kPassMapObjects;
      // The empty slot stays in the array; its null `first` ends the inner loop here and makes
      // later loops skip it.
      A = TShadowGroup{};
    }
  }
}

// A flat box uses its outline when it got one and the box model otherwise. Every kind not named
// here is drawn as the circle chosen for the group.
void TMBindShadowManager::drawShape(const TShadowDrawRecord& record, const TSharedModelData* circle) const {
  const TShadowRequestRecord& r = *record.request;
  if (r.kind == TShadowRequestRecord::kShip) {
    drawModel(mModels[3], record.placement);
  } else if (r.kind == TShadowRequestRecord::kFlatBox && record.flat != nullptr) {
    drawPrism(*record.flat, record.placement);
  } else if (r.kind == TShadowRequestRecord::kFlatBox) {
    drawModel(mModels[2], record.placement);
  } else {
    drawModel(circle, record.placement);
  }
}

void TMBindShadowManager::drawGroups(std::uint32_t passFlags, const Mtx view) {
  resetGXDefaults();
  positionOnly();
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(kColor0Alpha0, false, 0, 0, 0, 0, 2);
  GXSetChannelMaterial(kColor0Alpha0, mColor);
  GXSetTexGenCount(0);
  // One stage that passes the material colour through: no texture and no lighting.
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, kNull, kNull, kColor0Alpha0);
  GXSetTevStagePreset(0, kTevPassColour);
  GXEnableAlphaWrite(true);
  GXUploadPosMatrix(view, 0);
  GXSelectPosMatrix(0);

  if (mGroups == nullptr) return;
  const std::uint32_t groups = std::min(mCounters[1], kMaxGroups);
  for (std::uint32_t i = 0; i < groups; ++i) {
    const TShadowGroup& g = mGroups[i];
    // Skips slots emptied by merging and groups that belong to the other pass.
    if (g.first == nullptr || (g.passBit & passFlags) == 0) continue;
    const TShadowBox& box = *g.firstBox;
    // Clear the destination alpha inside the group's box.
    GXSetFaceCulling(kCullNone);
    GXEnableColorWrite(false);
    GXSetDestAlphaConst(true, 0);
    // The depth test passes everywhere and writes nothing, so alpha becomes 0 over the whole box
    // on screen while colour and depth stay as they were.
    GXSetDepthTest(true, kAlways, false);
    GXSetBlendState(kBlend, kFactorOne, kFactorOne, 0);
    drawBoxWorld(box, view);
    // Mark: front faces in front of the scene surface write the shadow's alpha.
    const TSharedModelData* circle = g.first->request->distance2 < kFarFlat2 ? mModels[0] : mModels[1];
    // Constant alpha goes off so that the shadow colour's own alpha reaches the buffer.
    GXSetDestAlphaConst(false, 0);
    GXSetDepthTest(true, kLessEqual, false);
    GXSetFaceCulling(kCullBack);
    // One and zero replace the stored alpha instead of adding to it: where two shadows of strength
    // 116 overlap the mark is still 116, so overlaps do not get darker.
    GXSetBlendState(kBlend, kFactorOne, kFactorZero, 0);
    // Marking and shading must draw the same volumes, so both loops use the one circle model
    // picked from the first shadow's distance.
    for (const TShadowDrawRecord* d = g.first; d != nullptr; d = d->next) drawShape(*d, circle);
    // Shade: back faces behind the surface blend the colour by the marked alpha.
    GXSetBlendState(kBlend, kFactorDstAlpha, kFactorInvDstAlpha, 0);
    // A pixel is shaded where the surface lies between the front and back faces of a volume. Where
    // the surface is behind the whole volume, the mark is written but the back face fails this
    // test.
    GXSetDepthTest(true, kGreaterEqual, false);
    GXSetFaceCulling(kCullFront);
    // Shading sets the alpha back to 0 as it goes. When a second volume of the group covers the
    // same pixel it blends with 0 and changes nothing.
    GXSetDestAlphaConst(true, 0);
    GXEnableColorWrite(true);
    for (const TShadowDrawRecord* d = g.first; d != nullptr; d = d->next) drawShape(*d, circle);
    // Ships leave marks of their own outside the box: clear them.
    GXSetFaceCulling(kCullBack);
    GXEnableColorWrite(false);
    GXSetDestAlphaConst(true, 0);
    GXSetDepthTest(true, kAlways, false);
    for (const TShadowDrawRecord* d = g.first; d != nullptr; d = d->next) {
      if (d->request->kind == TShadowRequestRecord::kShip) drawModel(mModels[3], d->placement);
    }
    // Wipes the marks that were not shaded, so they cannot show up in a later group whose box does
    // not cover them.
    drawBoxWorld(box, view);
  }
  GXSetZCompareBeforeTex(false);
  // Draws that follow find colour writing off and a constant alpha of 0, and must turn colour on
  // for themselves.
  GXEnableColorWrite(false);
  GXEnableAlphaWrite(true);
  GXSetDestAlphaConst(true, 0);
}

// ---- Bind shadows --------------------------------------------------------------------------------

namespace {

constexpr std::uint32_t kKindLongTail = 0x8000001;
constexpr std::uint32_t kKindSmall = 0x8000002;
constexpr std::uint32_t kKindPlayer = 0x80000001;
// Each coordinate of the actor this near the player's: the player's own bind shadow.
constexpr float kPlayerTolerance = 0.0000038146973f;

bool smallKind(std::uint32_t kind) { return kind == kKindSmall || kind == kKindPlayer; }

// The fourth column of the joint's matrix is its position.
Vec translation(const Mtx* m) { return {(*m)[0][3], (*m)[1][3], (*m)[2][3]}; }

}  // namespace

// Picks the joints that cast a shadow and pairs each with its parent, so that a part can span the
// bone between them. The parts keep pointers into the model's joint matrices, so the model must
// stay alive while the shadow is updated.
TBindShadow::TBindShadow(HitActor* actor, Z3DModelInstance* model, float size) : mActor(actor) {
  const std::uint32_t kind = actor != nullptr ? actor->mActorKind : 0;
  float a0 = 50.0f, a1 = 50.0f;
  if (kind == kKindLongTail) {
    a0 = 280.0f, a1 = 50.0f;
  } else if (smallKind(kind)) {
    a0 = 38.0f, a1 = 18.0f;
  }
  // For a size of 1 a small kind gets 38 and 18, the long-tailed kind 280 and 50, everything else
  // 50 and 50.
  mLongSize = size * a0;
  mShortSize = size * a1;
  mPartSize = smallKind(kind) ? 25.0f : 50.0f;
  if (actor != nullptr) mActorName = actor->mName;

  const Z3DModelResource* resource = model != nullptr ? model->mModel : nullptr;
  if (resource != nullptr && resource->mJoints != nullptr && model->mJointMatrices != nullptr) {
    const std::uint32_t n = resource->mJointCount;
    std::vector<std::int32_t> parents(n, -1);
    // An incomplete parent table is thrown away as a whole; each joint then stands as its own
    // parent.
    if (n != 0 && model->jointIndexPath(parents.data(), n) != n) parents.assign(n, -1);
    mParts.reserve(n);
    for (std::uint32_t j = 0; j < n; ++j) {
      const Z3DJoint* joint = resource->mJoints[j];
      if (joint == nullptr || (joint->mKind & 0xF) != 1) continue;
      if (kind == kKindLongTail && j == 23) continue;
      const bool isLong = (kind == kKindLongTail && j == 19) || (smallKind(kind) && j == 26);
      const bool isWide = smallKind(kind) && (j == 2 || j == 14);
      // A joint without a valid parent is paired with itself, which makes a part of no length
      // whose size comes from the minimum alone.
      const std::int32_t parent = parents[j] >= 0 && static_cast<std::uint32_t>(parents[j]) < n ? parents[j] : j;
      const char* name = resource->mJointNames != nullptr ? resource->mJointNames->nameAt(j) : nullptr;
      addPart(&model->mJointMatrices[j], &model->mJointMatrices[parent], isLong, isWide, name);
    }
  }
  // Joins at the head of the list. Without a manager it belongs to no list and the destructor has
  // nothing to unlink.
  if (gShadowManager != nullptr) {
    mManager = gShadowManager;
    mNext = mManager->mBindShadows;
    mManager->mBindShadows = this;
    ++mManager->mBindShadowCount;
  }
}

TBindShadow::~TBindShadow() {
  // The list it joined, even when another manager has become the current one since.
  if (mManager == nullptr) return;
  // Walks the links rather than the nodes, so that the head and a middle entry are removed in the
  // same way.
  for (TBindShadow** link = &mManager->mBindShadows; *link != nullptr; link = &(*link)->mNext) {
    if (*link != this) continue;
    *link = mNext;
    --mManager->mBindShadowCount;
    break;
  }
}

TBindShadowPart& TBindShadow::addPart(const Mtx* joint, const Mtx* parent, bool isLong, bool isWide,
                                      const char* name) {
  TBindShadowPart& part = mParts.emplace_back();
  part.mOwner = this;
  part.mJointName = name;
  part.mJoint = joint;
  part.mParent = parent;
  part.mLong = isLong ? 1 : 0;
  part.mWide = isWide ? 1 : 0;
  part.mSize = isWide ? mPartSize : mShortSize;
  return part;
}

// Finds the ground under the actor once and hands that height to the active parts. No ground, or
// ground flagged as none, means no shadow this frame.
void TBindShadow::updateGround() {
  TMBindShadowManager* manager = gShadowManager;
  if (mActor == nullptr || manager == nullptr) return;
  const Vec& at = mActor->mPosition;
  if (gPlayerCurrent != nullptr) {
    const Vec& player = gPlayerCurrent->mPosition;
    if (std::fabs(at.x - player.x) <= kPlayerTolerance && std::fabs(at.y - player.y) <= kPlayerTolerance &&
        std::fabs(at.z - player.z) <= kPlayerTolerance) {
      // An actor at the player's own position counts as the player, and the first bind shadow
      // there takes the frame; others at that spot file nothing until clearRequests() resets the
      // flag.
      if (manager->mFlags[1] != 0) return;
      manager->mFlags[1] = 1;
    }
  }
  const TMap* map = TMap::current();
  if (map == nullptr) return;
  const TCollisionTriangle* triangle = nullptr;
  float ground = map->checkGround(at.x, at.y + manager->mProbeHeight, at.z, &triangle);
  if (triangle != nullptr && TCollisionTriangle::isWaterKind(triangle->mKind))
    ground = map->checkGround(at.x, at.y - 50.0f, at.z, &triangle);
  if (triangle == nullptr || (triangle->mFlags & TCollisionTriangle::kFlagNoGround) != 0) return;
  for (TBindShadowPart& part : mParts) {
    if (part.mActive != 0) part.update(ground);
  }
}

// Projects the joint and its parent along the light onto the height `g`, and files a circle
// stretched over the stretch between them.
void TBindShadowPart::update(float g) {
  const TMBindShadowManager* manager = gShadowManager;
  if (manager == nullptr || mOwner == nullptr || mOwner->mActor == nullptr || mJoint == nullptr || mParent == nullptr)
    return;
  const HitActor& actor = *mOwner->mActor;
  const float h = std::fabs(actor.mPosition.y - g);
  const float sx = manager->mLightDir[0], sz = manager->mLightDir[2];
  const Vec q = translation(mJoint), p = translation(mParent);
  // For an actor above the ground, h + g is its own y, so these are heights above the actor and a
  // jump does not slide the shadow sideways. Actor at 150, ground at 100, joint at 190: hq is 40,
  // and a light x of 0.6 shifts the joint's shadow by 24.
  const float hq = q.y - h - g, hp = p.y - h - g;
  const float xq = q.x - sx * hq, zq = q.z - sz * hq;
  const float xp = p.x - sx * hp, zp = p.z - sz * hp;
  const float cx = (xq + xp) / 2.0f, cz = (zq + zp) / 2.0f;
  // Measured from the middle to one end, so these are half extents and serve directly as radii:
  // ends at z 60 and 0 give a middle of 30 and a length of 30.
  const float length = std::fabs(cz - zp), width = std::fabs(cx - xp);
  // The least radius of the part; a wide part takes precedence over a long one.
  const float o = mWide != 0 ? mOwner->mPartSize : mLong != 0 ? mOwner->mLongSize : mOwner->mShortSize;
  float u = std::max(o, length), t = std::max(o, width);
  const bool plain = mLong == 0 && mWide == 0;
  if (plain) {
    // A plain part that is longer one way is narrowed to its least radius across, and lengthened
    // when the ratio is exceeded. With a minimum of 50, a length of 120 and a width of 60, the
    // width becomes 50. Equal sides stay a circle.
    if (u > t) {
      if (manager->mRatio * t < u) u *= manager->mStretch;
      t = std::min(t, o);
    } else if (u < t) {
      if (manager->mRatio * u < t) t *= manager->mStretch;
      u = std::min(u, o);
    }
  }
  TShadowRequestRecord r{};
  r.x = cx, r.y = g, r.z = cz;
  r.radiusX = t;
  r.radiusZ = u;
  r.kind = TShadowRequestRecord::kCircle;
  // Makes placeRecord() look for the ground again under the part's own centre, which may be at
  // another height than under the actor.
  r.inAir = 1;
  const std::uint32_t kind = actor.mActorKind;
  if (plain && !smallKind(kind)) {
    // The angle comes as 16 bits to the full turn, so 16384 becomes 90 degrees. A non-zero angle
    // also makes placeRecord() flatten the volume.
    r.angle = static_cast<float>(atan2S16(zq - zp, xq - xp)) * 360.0f / 65536.0f;
    // The longer radius is then the x one, a quarter turn away from z.
    if (u < t) r.angle -= 90.0f;
  }
  // The actor's kind travels as the request's value, from which the manager tells the player and
  // chooses the draw pass. A refusal is ignored: the part has no shadow this frame.
  gShadowManager->requestShadow(r, static_cast<std::int32_t>(kind));
}
