/*
 * Keeps a stage's goop as one grid of 8-bit texels per layer and changes it by drawing into that
 * grid. Game code queues stamps, models, shapes and decals in one shared renderer;
 * TPollution::perform() then updates one layer per pass, where the pass of layer 0 enters the
 * queued models and the pass of the last layer empties the queues. Each layer's fade and each
 * joint's drawing is closed with a draw-sync token, whose pixel count comes back through
 * receiveCount(), possibly on another thread. A count of -1 means not counted yet. Questions such
 * as isPolluted() read the texels directly instead.
 */
#include "Map/Pollution.h"

#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Map/Map.h"
#include "Camera/CameraHero.h"
#include "Map/PollutionDraw.h"
#include "Map/events/MapEventSupport.h"
#include "Sound/RSound.h"
#include "System/Application.h"
#include "StandIn/StandIns.h"
#include "Strategic/ParticleMgr.h"
#include "System/FrameMeter.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DSys.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zutil/ZTLTexture.h"
#include "port/console/os/os.h"
#include "port/game_rand.h"
#include "port/region.h"
#include "port/gfx_hooks.h"

// Compared with "less than": 9 remaining texels are almost clean, 10 are not.
std::int32_t gPollutionAlmostCleanThreshold = 10;
TGoopSplashState gGoopSplash;
TPollution* TPollution::sCurrent = nullptr;

namespace {

// Pixel counts are stored by the draw-sync dispatch, which may run on its own worker, and read on
// the game thread: each is one relaxed 32-bit access.
std::int32_t loadCount(const std::int32_t& count) {
  // atomic_ref needs a non-const object; the cast is used for loading only and nothing is written
  // through it.
  return std::atomic_ref<std::int32_t>(const_cast<std::int32_t&>(count)).load(std::memory_order_relaxed);
}
void storeCount(std::int32_t& count, std::int32_t value) {
  std::atomic_ref<std::int32_t>(count).store(value, std::memory_order_relaxed);
}

// The pixel count of the pass a token closed; false while the frame-buffer emulation gives none.
bool readPixelMetric(std::int32_t* pixels) {
  return gGoopFrameBufferHooks.readPixelMetric != nullptr && gGoopFrameBufferHooks.readPixelMetric(pixels);
}

// Closes the pass just drawn with `token`, whose count the draw-sync dispatch routes back.
void countPass(std::uint16_t token) {
  // Two tokens are sent, the real one and then 0, and each is announced to the manager just before
  // it is set, so announcements and tokens stay paired.
  if (TDrawSyncManager* manager = TDrawSyncManager::instance()) manager->requestToken();
  port::set_draw_sync_token(token);
  if (TDrawSyncManager* manager = TDrawSyncManager::instance()) manager->requestToken();
  port::set_draw_sync_token(0);
}

constexpr const char* kLayerNames[TPollution::kMaxLayers] = {
    "pollution00", "pollution01", "pollution02", "pollution03", "pollution04", "pollution05", "pollution06",
    "pollution07", "pollution08", "pollution09", "pollution10", "pollution11", "pollution12", "pollution13",
    "pollution14", "pollution15", "pollution16", "pollution17", "pollution18", "pollution19"};
constexpr const char* kLayerNamesArea9[TPollution::kMaxLayersArea9] = {
    "pollution00", "pollution01", "pollution02", "pollution03", "pollution04",
    "pollution05", "pollution06", "pollutionA",  "pollutionB"};

// An unknown size becomes 0, so that the length checks of the callers refuse the data instead of
// accepting it as almost endless.
std::uint32_t resourceSize(const void* data) {
  const std::uint32_t size = ZCOFileLoader::getResourceSize(data, nullptr);
  return size == 0xFFFFFFFF ? 0 : size;
}

// The caller owns the result. Null stands for a missing file, a refused image or no memory, and
// only the missing file is reported.
ZTLTexture* loadBrush(const char* path) {
  void* image = ZCOFileLoader::getResourceByPath(path);
  if (image == nullptr) {
    OSPrintReport("[map] goop brush %s is missing\n", path);
    return nullptr;
  }
  auto* texture = new (std::nothrow) ZTLTexture();
  if (texture != nullptr && !texture->setImage(image, resourceSize(image))) {
    delete texture;
    return nullptr;
  }
  return texture;
}

}  // namespace

// ---- Renderer queues -------------------------------------------------------------------------

TPollutionRenderer::~TPollutionRenderer() {
  for (std::uint16_t i = 0; i < mKindCount; ++i) delete[] mKinds[i].mStamps;
  delete[] mKinds;
  delete[] mDecals;
  delete[] mCounts;
  delete[] mStates;
  delete[] mLayers;
  delete[] mLayerModelCounts;
  delete[] mActive;
}

bool TPollutionRenderer::setup(std::int32_t layerCount, std::uint16_t kindCapacity, std::uint16_t decalCapacity) {
  mLayerCount = layerCount;
  mCounts = new (std::nothrow) std::int32_t*[layerCount]();
  mStates = new (std::nothrow) std::uint8_t[layerCount];
  mLayers = new (std::nothrow) TPollutionLayer*[layerCount]();
  mLayerModelCounts = new (std::nothrow) std::uint16_t[layerCount]();
  mActive = new (std::nothrow) std::uint8_t[layerCount];
  mKinds = new (std::nothrow) TPollutionStampKind[kindCapacity];
  mDecals = new (std::nothrow) TPollutionDecal[decalCapacity];
  // All arrays or none: on failure the layer count goes back to 0 and the capacities are not set,
  // while the arrays already obtained wait for the destructor.
  if (mCounts == nullptr || mStates == nullptr || mLayers == nullptr || mLayerModelCounts == nullptr ||
      mActive == nullptr || mKinds == nullptr || mDecals == nullptr) {
    mLayerCount = 0;
    return false;
  }
  std::memset(mStates, 2, layerCount);
  std::memset(mActive, 1, layerCount);
  mKindCapacity = kindCapacity;
  mDecalCapacity = decalCapacity;
  return true;
}

void TPollutionRenderer::registerLayer(TPollutionLayer* layer) {
  if (mRegistered >= mLayerCount) return;
  // The place in this array is also the layer's token offset, so layers have to be registered in
  // model order for their counts to reach the right one. The renderer keeps a pointer into the
  // layer, which must outlive it.
  mLayers[mRegistered] = layer;
  mCounts[mRegistered] = &layer->mPollutedCount;
  layer->mPollutedCount = -1;
  ++mRegistered;
}

std::uint16_t TPollutionRenderer::addStampKind(std::uint16_t value, std::uint16_t capacity, ZTLTexture* image) {
  // 0 is returned when there is no room, yet it is also the index of the first kind. It can mean
  // failure only once a first kind exists, as it does after loadTable().
  if (mKindCapacity == 0 || mKindCount >= mKindCapacity) return 0;
  TPollutionStampKind& kind = mKinds[mKindCount];
  kind.mStamps = new (std::nothrow) TPollutionStamp[capacity];
  kind.mValue = value;
  kind.mTexture = image;
  kind.mCount = 0;
  // Without memory the kind still exists but has no capacity, so pushStamp() drops its stamps.
  kind.mCapacity = kind.mStamps != nullptr ? capacity : 0;
  return mKindCount++;
}

void TPollutionRenderer::pushStamp(std::uint16_t kindIndex, std::uint8_t layer, std::uint16_t size,
                                   std::uint16_t column, std::uint16_t row, std::uint16_t level) {
  if (kindIndex >= mKindCount) return;
  TPollutionStampKind& kind = mKinds[kindIndex];
  // One queue per kind serves all layers, so a stamp that reaches three layers takes three places.
  // Stamps beyond the capacity are dropped silently until the queues are cleared.
  if (kind.mCount >= kind.mCapacity) return;
  TPollutionStamp& s = kind.mStamps[kind.mCount++];
  s.mLayer = layer;
  s.mSize = size;
  s.mColumn = column;
  s.mRow = row;
  s.mLevel = level;
}

std::uint16_t TPollutionRenderer::addDecal(std::int32_t layer, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                                           std::uint16_t height, std::int32_t period, const void* image) {
  if (mDecalCount >= mDecalCapacity) {
    OSPrintReport("[map] goop: no room for another decal\n");
    // Valid indices end at capacity - 1, so this value never names a decal, and clearImageStamp()
    // ignores it.
    return mDecalCapacity;
  }
  TPollutionDecal& d = mDecals[mDecalCount];
  d = TPollutionDecal{};
  d.mLayer = layer;
  d.mX = x;
  d.mY = y;
  d.mWidth = width;
  d.mHeight = height;
  d.mPeriod = period;
  d.mImage = image;
  return mDecalCount++;
}

void TPollutionRenderer::addModel(std::uint8_t layer, Z3DModelInstance* model) {
  if (mModelCount >= kMaxModels || layer >= mLayerCount) return;
  mModels[mModelCount++] = ModelEntry{layer, model};
  // updateLayer() reads this count to decide whether the layer needs its height mask drawn.
  ++mLayerModelCounts[layer];
}

bool TPollutionRenderer::addShape(std::uint8_t colour, std::uint8_t layer, TPollutionJoint* joint) {
  if (mShapeCount >= kMaxShapes) return false;
  mShapes[mShapeCount++] = ShapeEntry{colour, layer, joint};
  return true;
}

void TPollutionRenderer::disableLayer(std::int32_t layer) {
  if (layer < 0 || layer >= mLayerCount) return;
  // Against a count arriving on the draw-sync worker meanwhile (see receiveCount): one total order.
  std::atomic_ref<std::uint8_t>(mActive[layer]).store(0);
  // The flag above must go first. If receiveCount() stored its pixels before this 0, the 0
  // replaces them; if it stores them later, its second look at the flag finds the layer off and it
  // writes the 0 itself.
  if (mCounts[layer] != nullptr) std::atomic_ref<std::int32_t>(*mCounts[layer]).store(0);
}

void TPollutionRenderer::receiveCount(std::int32_t index, std::int32_t pixels) {
  if (index < 0 || index >= mRegistered || mCounts[index] == nullptr) return;
  // A disabled layer stays at 0, even for the late count of a pass drawn before it went; a layer
  // disabled while the count is stored gets its 0 back.
  std::atomic_ref<std::uint8_t> active(mActive[index]);
  std::atomic_ref<std::int32_t> count(*mCounts[index]);
  if (active.load() == 0) return;
  // An exchange, so that the log below can tell a changed count from a repeated one.
  const std::int32_t before = count.exchange(pixels);
  if (active.load() == 0) {
    count.store(0);
    return;
  }
  // Tests of the program read the counts that reach the layers here: the layer's own value.
  static const bool log = std::getenv("KVR_PORT_GOOP_LOG") != nullptr;
  const std::int32_t stored = count.load();
  if (log && before != stored) std::fprintf(stderr, "[map] goop layer %d: %d texels counted\n", index, stored);
}

void TPollutionRenderer::onToken(std::uint16_t token) {
  std::int32_t pixels = 0;
  // Without a measured value nothing is stored and the layer keeps its earlier count.
  if (readPixelMetric(&pixels)) receiveCount(static_cast<std::int32_t>(token) - kFirstToken, pixels);
}

void TPollutionRenderer::clearQueues() {
  // Only the counts are reset; the arrays are kept for the next frame. Decals are not touched:
  // they stay until clearImageStamp().
  for (std::uint16_t i = 0; i < mKindCount; ++i) mKinds[i].mCount = 0;
  for (std::int32_t i = 0; i < mLayerCount; ++i) mLayerModelCounts[i] = 0;
  mModelCount = 0;
  mShapeCount = 0;
}

void TPollutionJointCounter::add(TPollutionJoint* joint, std::int32_t* count) {
  if (mCount >= kCapacity) {
    OSPrintReport("[map] goop: no room for another counted joint\n");
    return;
  }
  // The count is kept by address and written later by receiveCount(), so the caller's variable
  // must outlive the counter.
  mJoints[mCount] = joint;
  mCounts[mCount] = count;
  *count = -1;
  ++mCount;
}

void TPollutionJointCounter::receiveCount(std::int32_t index, std::int32_t pixels) {
  // The counter can hold more joints than it has tokens for. Those from kCounted on are never
  // measured and keep their -1.
  if (index < 0 || index >= mCount || index >= kCounted) return;
  const std::int32_t before = loadCount(*mCounts[index]);
  storeCount(*mCounts[index], pixels);
  static const bool log = std::getenv("KVR_PORT_GOOP_LOG") != nullptr;
  if (log && before != pixels) std::fprintf(stderr, "[map] goop joint %d: %d texels counted\n", index, pixels);
}

void TPollutionJointCounter::onToken(std::uint16_t token) {
  std::int32_t pixels = 0;
  if (readPixelMetric(&pixels)) receiveCount(static_cast<std::int32_t>(token) - kFirstToken, pixels);
}

// ---- Joints ----------------------------------------------------------------------------------

void TPollutionJoint::updateCellRange(TPollutionLayer* layer) {
  mLayer = layer;
  if (mJoint != nullptr) {
    // The range is half-open, from begin up to but not including end. A joint without model data
    // keeps the range it had, and only the clamping below applies to it.
    mColumnBegin = layer->columnOf(mJoint->mBoxMin.x);
    mColumnEnd = layer->columnOf(mJoint->mBoxMax.x);
    mRowBegin = layer->rowOf(mJoint->mBoxMin.z);
    mRowEnd = layer->rowOf(mJoint->mBoxMax.z);
  }
  if (mColumnBegin < 0) mColumnBegin = 0;
  if (mRowBegin < 0) mRowBegin = 0;
  // A box wholly beyond the grid ends up with begin at or past end, which the loops over the range
  // treat as empty.
  if (mColumnEnd > layer->mMask.mWidth) mColumnEnd = layer->mMask.mWidth;
  if (mRowEnd > layer->mMask.mHeight) mRowEnd = layer->mMask.mHeight;
  // The whole subtree gets the same layer. The cast relies on the children having been created as
  // TPollutionJoint.
  for (std::int32_t i = 0; i < mChildCount; ++i) static_cast<TPollutionJoint*>(mChildren[i])->updateCellRange(layer);
}

void TPollutionJoint::recomputeHeights() {
  TMap* map = TMap::current();
  // mLayer is set by updateCellRange(), so a joint that has not been through it is left alone.
  if (mLayer == nullptr || map == nullptr) return;
  TPollutionMask& mask = mLayer->mMask;
  // The lambda captures nothing and gets the map through its context argument. It starts far above
  // the stage and looks down, and only the ground height is used, not the triangle.
  auto probe = [](void* context, float x, float z) {
    const TCollisionTriangle* triangle = nullptr;
    return static_cast<TMap*>(context)->checkGround(x, 9999999.0f, z, &triangle);
  };
  // Only the cells under this joint's own box are measured again; child joints are not visited.
  for (std::int32_t r = mRowBegin; r < mRowEnd; ++r) {
    for (std::int32_t c = mColumnBegin; c < mColumnEnd; ++c)
      mask.mLevels[mask.index(c, r)] = mask.computeCellLevel(c, r, mLayer->mMinX, mLayer->mMinZ, probe, map);
  }
}

std::int32_t TPollutionJoint::pollutedCount() const { return loadCount(mPollutedCount); }

// Unsigned: a joint not yet counted (-1) is never clean.
bool TPollutionJoint::almostClean(std::int32_t count) {
  // As unsigned, -1 becomes 4294967295, which is far from below 10, while 9 passes.
  return static_cast<std::uint32_t>(count) < static_cast<std::uint32_t>(gPollutionAlmostCleanThreshold);
}

bool goopTraceOn() {
  // The variable is read once, on the first call, and that answer holds for the rest of the run.
  static const bool on = [] {
    const char* trace = std::getenv("KVR_PORT_TRACE");
    return trace != nullptr && std::strstr(trace, "goop") != nullptr;
  }();
  return on;
}

// ---- Layers ----------------------------------------------------------------------------------

TPollutionLayer::~TPollutionLayer() {
  mPackets.release();
  // mTexels is not freed itself: it points either at this array or into a loaded file, which does
  // not belong to the layer.
  delete[] mOwnTexels;
}

void TPollutionLayer::init(TJointModelManager* manager, const char* name) {
  // The base set-up comes first because initLayer() looks for the goop texture in the model data.
  // The joints come last because their cell ranges need the grid that initLayer() sets up.
  TJointModel::init(manager, name);
  auto* pollution = static_cast<TPollution*>(manager);
  initLayer(pollution, pollution->mLayerInfo[mIndex], name);
  for (std::int32_t i = 0; i < mChildCount; ++i) static_cast<TPollutionJoint*>(mChildren[i])->updateCellRange(this);
}

void TPollutionLayerWave::init(TJointModelManager* manager, const char* name) {
  // The base set-up is skipped, so the sea layer has no model data from it; initLayer() takes this
  // class's texture from a file of its own.
  mManager = manager;
  auto* pollution = static_cast<TPollution*>(manager);
  initLayer(pollution, pollution->mLayerInfo[mIndex], name);
}

void TPollutionLayer::initLayer(TPollution* manager, const TPollutionLayerInfo& info, const char* name) {
  mPollution = manager;
  initFromRecord(info);
  mMask.setup(&mDepthTolerance, info.mDepthBase, info.mCellSize, info.mHeightMap, info.mLog2Width, info.mLog2Height);
  mExtra = info.mExtra;

  // The goop texture: the model's first texture (the sea layer's own file); 8-bit intensity of the
  // grid's size, or the layer keeps texels of its own.
  const ZTLImageHeader* header = nullptr;
  const std::uint8_t* texels = nullptr;
  const std::uint32_t texelCount = static_cast<std::uint32_t>(mMask.mWidth) * mMask.mHeight;
  char path[96];
  if (classType() == 6) {
    std::snprintf(path, sizeof path, "/scene/map/pollution/%s.bti", name);
    const auto* base = static_cast<const std::uint8_t*>(ZCOFileLoader::getResourceByPath(path));
    const std::uint64_t available = base != nullptr ? resourceSize(base) : 0;
    if (available >= sizeof(ZTLImageHeader)) {
      header = reinterpret_cast<const ZTLImageHeader*>(base);
      // Added in 64 bits so that a damaged offset cannot wrap round to a small sum. An offset of
      // 32 and a 256x256 grid need 65568 bytes in the file.
      if (std::uint64_t{ZTLImageOffset(*header)} + texelCount <= available) texels = base + ZTLImageOffset(*header);
    }
  } else if (mModelData != nullptr && mModelData->mTextures != nullptr && mModelData->mTextures->mCount > 0) {
    // The model's textures were checked against its file when it loaded; the draw reads the same texels.
    header = mModelData->mTextures->header(0);
    texels = mModelData->mTextures->image(0);
  }
  // A texture is used in place only if its header is in host order and its format and size match
  // the grid exactly, since drawing and lookups share these texels.
  if (header != nullptr && texels != nullptr && header->hostOrder == 0x5A && header->format == 1 &&
      header->width == mMask.mWidth && header->height == mMask.mHeight) {
    // The loaded image itself becomes the goop grid and is drawn into, hence the casts away from
    // const here and below.
    const_cast<ZTLImageHeader*>(header)->transparency = 2;
    mTexels = const_cast<std::uint8_t*>(texels);
  } else {
    // Zeroed, so a layer without a fitting texture starts clean until the picture below is
    // applied.
    mOwnTexels = new (std::nothrow) std::uint8_t[texelCount]();
    mTexels = mOwnTexels;
    if (mTexels == nullptr) OSPanic(__FILE__, __LINE__, "goop layer %s: no memory for its texels", name);
  }

  // Only floor layers take models (entryModel); the buffer lives as long as the stage's heap.
  if (classType() == 0) mPacketsReady = mPackets.setup(16);

  std::snprintf(path, sizeof path, "/scene/map/pollution/%s.bmp", name);
  const auto* image = static_cast<const std::uint8_t*>(ZCOFileLoader::getResourceByPath(path));
  // A missing picture is no error: the texels stay as the texture or the zeroed array left them.
  if (image != nullptr && !readInitialGoop(mMask, mTexels, image, resourceSize(image), manager->mArea == 9))
    OSPrintReport("[map] goop image %s refused: too short for a %dx%d grid\n", path, mMask.mWidth, mMask.mHeight);
  // The sparks of this kind's goop.
  if (mKind == 4) registerParticleOnDemand("/scene/map/pollution/ms_thunder_s.zpa", 111);
}

void TPollutionLayer::initFromRecord(const TPollutionLayerInfo& info) {
  mKind = info.mKind;
  mFlags = info.mFlags;
  mMinX = info.mMinU;
  mMinZ = info.mMinV;
  mMaxX = info.mMaxU;
  mMaxZ = info.mMaxV;
  mDepthTolerance = 2;
  // Kind 4 depends on the regional behaviour: threshold and fade level are 128 outside the
  // Japanese one, but 30 and 50 within it.
  const bool westernFour = info.mKind == 4 && port::game_behaviour() != port::kBehaviourJapan;
  if (info.mKind == 1 || westernFour) {
    // A texel counts as polluted only above the threshold: here 129 does and 128 does not.
    mThreshold = 128;
    mFadeLevel = 128;
  } else if (info.mKind == 7) {
    mThreshold = 200;
    mFadeLevel = 160;
  } else {
    mThreshold = 30;
    mFadeLevel = 50;
  }
  mEffectSlots = 30;
  std::memset(mEffectPoints, 0, sizeof mEffectPoints);
}

void TPollutionLayerWall::initFromRecord(const TPollutionLayerInfo& info) {
  // The base reads the record as a floor and puts V into z. On a wall V is the height, so y takes
  // it next.
  TPollutionLayer::initFromRecord(info);
  mMinY = info.mMinV;
  mMaxY = info.mMaxV;
  // Types 2 and 3 become the ZY walls in createModel(). There U runs along z, so z takes the U
  // range in place of V; x gets the same range, and contains() on those walls does not test x.
  if (info.mType == 2 || info.mType == 3) {
    mMinZ = info.mMinU;
    mMaxZ = info.mMaxU;
    mMinX = info.mMinU;
    mMaxX = info.mMaxU;
  }
  // Replaces the floor's tolerance of 2, so it has to follow the base call.
  mDepthTolerance = 20;
}

// Height is ignored and both edges belong to the layer, so a point on a shared edge lies in two
// neighbours at once.
bool TPollutionLayer::contains(float x, float, float z) const {
  return mMinX <= x && x <= mMaxX && mMinZ <= z && z <= mMaxZ;
}
bool TPollutionLayer::containsWithMargin(float x, float, float z, float m) const {
  return mMinX - m <= x && x <= mMaxX + m && mMinZ - m <= z && z <= mMaxZ + m;
}
// Each wall class tests the two axes of its plane and ignores the distance from it; the level test
// in isPollutedCell() is a separate step.
bool TPollutionLayerWallZY::contains(float, float y, float z) const {
  return mMinZ <= z && z <= mMaxZ && mMinY <= y && y <= mMaxY;
}
bool TPollutionLayerWallZY::containsWithMargin(float, float y, float z, float m) const {
  return mMinZ - m <= z && z <= mMaxZ + m && mMinY - m <= y && y <= mMaxY + m;
}
bool TPollutionLayerWallXY::contains(float x, float y, float) const {
  return mMinX <= x && x <= mMaxX && mMinY <= y && y <= mMaxY;
}
bool TPollutionLayerWallXY::containsWithMargin(float x, float y, float, float m) const {
  return mMinX - m <= x && x <= mMaxX + m && mMinY - m <= y && y <= mMaxY + m;
}

// The level comes from the axis at right angles to the layer: y on a floor, x on a ZY wall, z on
// an XY wall. Column and row are the two axes that remain, with y as the row on both walls.
void TPollutionLayer::stampCell(float x, float y, float z, std::int32_t* level, std::int32_t* column,
                                std::int32_t* row) const {
  *level = mMask.heightToLevel(y);
  *column = columnOf(x);
  *row = rowOf(z);
}
void TPollutionLayerWallZY::stampCell(float x, float y, float z, std::int32_t* level, std::int32_t* column,
                                      std::int32_t* row) const {
  *level = mMask.heightToLevel(x);
  *column = columnOf(z);
  *row = rowOf(y);
}
void TPollutionLayerWallXY::stampCell(float x, float y, float z, std::int32_t* level, std::int32_t* column,
                                      std::int32_t* row) const {
  *level = mMask.heightToLevel(z);
  *column = columnOf(x);
  *row = rowOf(y);
}

void TPollutionLayer::stamp(std::uint16_t kind, float x, float y, float z, float size) {
  // The margin is the stamp's full size, so a stamp centred just outside the layer still paints
  // its edge.
  if (!containsWithMargin(x, y, z, size)) return;
  std::int32_t level, column, row;
  stampCell(x, y, z, &level, &column, &row);
  // Queued as computed: a centre within the margin may lie outside the grid (negative on 16 bits).
  // A negative size covers nothing, and a stamp that cannot reach the grid is queued with no size.
  std::int64_t cells = mMask.worldToCell(size);
  if (cells < 0) cells = 0;
  std::int64_t half = cells / 2;
  std::int64_t c = column, r = row;
  // With 10 cells, half is 5: a centre at column -5 reaches up to 0 and covers nothing, while -4
  // still covers column 0. A stamp that covers nothing still takes a place in the queue.
  if (c + half <= 0 || c - half >= mMask.mWidth || r + half <= 0 || r - half >= mMask.mHeight) half = cells = 0;
  // The record holds 16 bits. A stamp whose centre or size does not fit is queued as the stamp
  // that covers the same cells of the grid: its half cut to the grid's larger side, each centre
  // moved so that an end lying on the grid stays where it was.
  if (c < -32768 || c > 32767 || r < -32768 || r > 32767 || cells > 0xFFFF) {
    // On a 256x256 grid, a centre at column -40000 with 80200 cells has half 40100 and ends at
    // column 100. Cut to 256, its centre moves to 100 - 256 = -156, which still ends at 100, and
    // its size becomes 512.
    const std::int64_t cut = std::min<std::int64_t>(half, std::max(mMask.mWidth, mMask.mHeight));
    auto recentre = [&](std::int64_t centre, std::int64_t extent) {
      if (centre - half > 0) return centre - half + cut;        // the low end lies on the grid
      if (centre + half < extent) return centre + half - cut;   // the high end does
      return extent / 2;                                        // it covers the whole side
    };
    c = recentre(c, mMask.mWidth);
    r = recentre(r, mMask.mHeight);
    half = cut;
    cells = 2 * cut;
  }
  // A stamp of no size can keep a centre beyond 16 bits, and the level is not checked before.
  // Clamping turns 40000 into 32767, where a plain cast would wrap it to -25536.
  auto signed16 = [](std::int64_t v) {
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v));
  };
  mPollution->mRenderer.pushStamp(kind, static_cast<std::uint8_t>(mIndex), static_cast<std::uint16_t>(cells),
                                  signed16(c), signed16(r), signed16(level));
  if (goopTraceOn())
    OSPrintReport("[trace] goop stamp layer %d kind %u at %.9g %.9g %.9g size %.9g\n", static_cast<int>(mIndex),
                  static_cast<unsigned>(kind), x, y, z, size);
  // Only washing goop off a floor splashes.
  if (classType() == 0 && mPollution->mRenderer.isCleaningKind(kind)) splash(x, y, z);
}

void TPollutionLayer::splash(float x, float y, float z) {
  static constexpr std::int8_t kJitterX[10] = {-1, 0, 2, 4, 1, -1, -2, 0, 3, -3};
  static constexpr std::int8_t kJitterZ[10] = {-1, -1, 0, 2, -2, -3, 0, 3, 0, 1};
  TGoopSplashState& s = gGoopSplash;
  // The state is shared by all layers, so five calls in six end here whichever layer they come
  // from.
  if (++s.mCalls < 6) return;
  s.mCalls = 0;
  float* point = s.mPoints[s.mRing];
  point[0] = x + 32.0f * kJitterX[s.mJitterX];
  point[1] = y;
  point[2] = z + 32.0f * kJitterZ[s.mJitterZ];
  // The z index moves by 3, which has no common factor with 10, so both tables are run through
  // completely in ten steps. They move on even when the point turns out clean.
  if ((s.mJitterX += 1) >= 10) s.mJitterX -= 10;
  if ((s.mJitterZ += 3) >= 10) s.mJitterZ -= 10;
  if (!isPolluted(point[0], point[1], point[2])) return;
  // On top of the layer's own threshold: with a threshold of 30, a thin texel of 60 counts as
  // polluted but does not splash.
  if (texel(columnOf(point[0]), rowOf(point[2])) < 101) return;
  if (mSplashTimer <= 0) mSplashTimer = 200;
  sEffectSound(0x6809, point);
  // The splash particle comes with every sixteenth splash.
  if (s.mParticleCounter == 0) {
    const std::int32_t particle = mPollution->mArea == 5 ? 106 : 475;
    if (goopTraceOn())
      OSPrintReport("[trace] goop splash particle %d at %.9g %.9g %.9g\n", static_cast<int>(particle), point[0],
                    point[1], point[2]);
    sEffectParticle(particle, point, 0, 1.0f, nullptr, this);
  }
  if (++s.mParticleCounter > 15) s.mParticleCounter = 0;
  // The ring has eleven places, 0 to 10, and moves on only when a splash really happened.
  if (++s.mRing > 10) s.mRing = 0;
}

namespace {

void effectSound(std::uint32_t id, const float* at) {
  if (RSound* sound = RSound::instance()) {
    const Vec v{at[0], at[1], at[2]};
    sound->startSoundGated(id, &v, 0, 0.0f, 0, 0, 0);
  }
}

void effectParticle(std::int32_t id, const float* at, std::uint8_t mode, float scale, const std::int16_t* turnY,
                    const void* owner) {
  const Vec v{at[0], at[1], at[2]};
  // The cases exclude one another: a scaled effect ignores the turn and the owner, and a turned
  // one ignores the owner.
  if (scale != 1.0f) {
    mapevent::emitParticleScaled(id, &v, mode, {scale, scale, scale});
  } else if (turnY != nullptr) {
    if (gParticleManager != nullptr) gParticleManager->emitWithRotation(id, &v, 0, *turnY, 0, mode);
  } else {
    mapevent::emitParticle(id, &v, mode, owner);
  }
}

bool heroOfTheGame(float* position, std::int16_t* facing) {
  const TCameraHero* hero = gpCameraHero;
  // Without a hero the outputs stay unset, so callers have to test the result before they use
  // them.
  if (hero == nullptr) return false;
  position[0] = hero->mPosition.x;
  position[1] = hero->mPosition.y;
  position[2] = hero->mPosition.z;
  *facing = hero->mFacing;
  return true;
}

// A random number of 16384 gives 0.5. The divisor is one more than the largest 15-bit value, so
// 1.0 is not reached.
float unitRandom() { return static_cast<float>(port::game_rand()) * (1.0f / 32768.0f); }

}  // namespace

// Within these functions it is true only while performEffects() stamps its own regrowth.
bool gGoopLocalRegrowth = false;
void (*TPollutionLayer::sEffectSound)(std::uint32_t, const float*) = &effectSound;
void (*TPollutionLayer::sEffectParticle)(std::int32_t, const float*, std::uint8_t, float, const std::int16_t*,
                                         const void*) = &effectParticle;
bool (*TPollutionLayer::sHero)(float*, std::int16_t*) = &heroOfTheGame;

bool TPollutionLayer::findPollutedSpotNear(float range, float* out) {
  float hero[3];
  std::int16_t facing;
  if (!sHero(hero, &facing)) return false;
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Separate variables fix the order in which the random numbers are drawn; within one
    // expression the compiler could choose it. The factors lie in -0.5..0.5 and 0.7..1.7, so with
    // a range of 1000 the spot is at most 850 units from the hero on each axis.
    const float a = unitRandom() - 0.5f, b = unitRandom() + 0.7f;
    const float x = b * a * range + hero[0];
    const float c = unitRandom() - 0.5f, d = unitRandom() + 0.7f;
    const float z = d * c * range + hero[2];
    if (!contains(x, 0.0f, z)) continue;
    const std::int32_t column = columnOf(x), row = rowOf(z);
    if (!mMask.inGrid(column, row)) continue;
    const float y = mMask.sampleHeight(column, row);
    // A spot above the hero ends the whole search, not just this attempt, so fewer random numbers
    // may be drawn.
    if (y > hero[1]) return false;
    // Any trace of goop will do here; the layer's threshold is not applied.
    if (texel(column, row) == 0) continue;
    out[0] = x, out[1] = y, out[2] = z;
    return true;
  }
  return false;
}

bool TPollutionLayer::findPollutedSquare(float side, float* out) {
  float hero[3];
  std::int16_t facing;
  if (!sHero(hero, &facing)) return false;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const float x = (unitRandom() - 0.5f) * side + hero[0];
    const float z = (unitRandom() - 0.5f) * side + hero[2];
    // Looks at the hero's own height, so unlike the search above it needs goop over the threshold
    // on ground near that level. The offsets reach half of side each way.
    if (isPolluted(x, hero[1], z)) {
      out[0] = x, out[1] = hero[1], out[2] = z;
      return true;
    }
  }
  return false;
}

void TPollutionLayer::performEffects() {
  // Moves on to the next stored position and wraps after mEffectSlots, which initFromRecord() sets
  // to 30.
  auto advance = [this] {
    if (++mEffectIndex >= mEffectSlots) mEffectIndex = 0;
  };
  float* slot = mEffectPoints[mEffectIndex];
  if (mKind == 4) {
    // The counter rises only when a spot is found, so effects come more often where more goop lies
    // around the hero. The sixteenth find plays them.
    if (findPollutedSpotNear(1000.0f, slot) && ++mEffectCount >= 16) {
      sEffectSound(0x3805, slot);
      sEffectParticle(111, slot, 0, 1.0f, nullptr, this);
      advance();
      mEffectCount = 0;
    }
  } else if (mKind == 3) {
    float unused[3];
    findPollutedSquare(1000.0f, unused);  // draws its random numbers; nothing uses the result
  } else if (mKind == 1) {
    if (findPollutedSpotNear(1600.0f, slot) && ++mEffectCount > 20) {
      sEffectSound(0x3803, slot);
      sEffectParticle(476, slot, 0, 1.5f, nullptr, this);
      sEffectParticle(101, slot, 0, 1.5f, nullptr, this);
      advance();
      mEffectCount = 0;
    }
  }
  // Read again, because advance() may have moved the index since the first look.
  slot = mEffectPoints[mEffectIndex];
  // The search stands first in the condition so that its random numbers are drawn for all kinds,
  // including 1 and 7, which never use the result. Swapping the tests would change the random
  // sequence.
  if (findPollutedSquare(2000.0f, slot) && mKind != 1 && mKind != 7) {
    if (mEffectCount >= 16) {
      float hero[3];
      std::int16_t facing = 0;
      sHero(hero, &facing);
      // A full turn is 65536, so a facing of 16384 gives 90 degrees and -16384 gives -90.
      const auto degrees = static_cast<std::int16_t>(static_cast<std::int32_t>(facing) * 360 / 65536);
      sEffectParticle(474, slot, 2, 1.0f, &degrees, this);
      advance();
      // Starts again at 1, unlike the 0 above: 15 more finds raise it to 16 and the next one plays
      // the effect. Kind 4 shares this counter with its own effect.
      mEffectCount = 1;
    } else {
      ++mEffectCount;
    }
  }
  if ((mFlags & 1u) != 0) {
    // The timer counts 0, 1, 2, 3, so from 0 goop tries to grow back on every fourth call.
    if (mRegrowTimer == 3) {
      mRegrowTimer = 0;
      float spot[3];
      if (findPollutedSpotNear(2000.0f, spot)) {
        gGoopLocalRegrowth = true;
        // Goes through the manager, so the stamp also reaches neighbouring layers that the spot's
        // margin touches.
        mPollution->stamp(1, spot[0], spot[1], spot[2], 128.0f);
        gGoopLocalRegrowth = false;
      }
    } else {
      ++mRegrowTimer;
    }
  }
}

bool TPollutionLayer::isPollutedCell(std::int32_t column, std::int32_t row, float y) const {
  // The level test keeps goop on one floor from counting for a point well above or below it in the
  // same cell.
  if (!mMask.isLevelNear(column, row, y)) return false;
  return texel(column, row) > mThreshold;
}

bool TPollutionLayer::isPolluted(float x, float y, float z) const {
  if (!contains(x, y, z)) return false;
  // The sea layer's goop has no effect on a point higher than 1 unit.
  if (classType() == 6 && y > 1.0f) return false;
  // Column from x and row from z for every class: on a wall the row rarely lands in the grid.
  return isPollutedCell(columnOf(x), rowOf(z), y);
}

void TPollutionLayer::entryModelFilter(Z3DModelInstance* model) {
  const float tx = model->mBaseMatrix[0][3], tz = model->mBaseMatrix[2][3];
  // The upper edges are left out here, unlike in contains(), so a model standing exactly on the
  // border of two adjoining layers is queued for one of them only.
  if (mMinX <= tx && tx < mMaxX && mMinZ <= tz && tz < mMaxZ)
    mPollution->mRenderer.addModel(static_cast<std::uint8_t>(mIndex), model);
}

// ---- Manager ---------------------------------------------------------------------------------

TPollution::TPollution(const char* name) : TJointModelManager(name) { sCurrent = this; }

TPollution::~TPollution() {
  // No token may reach the queues once they are gone.
  if (TDrawSyncManager* sync = TDrawSyncManager::instance()) {
    sync->clearHandler(&mRenderer);
    sync->clearHandler(&mJointCounter);
  }
  delete mPolluteTexture;
  delete mCleanTexture;
  // A newer manager may already have taken the place in its constructor, and its pointer must not
  // be lost.
  if (sCurrent == this) sCurrent = nullptr;
}

void TPollution::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  auto* file = static_cast<std::uint8_t*>(ZCOFileLoader::getResourceByPath("/scene/map/ymap.ymp"));
  // Without a table the stage gets no layers from here, and the loops over mModelCount have none
  // to visit.
  if (file == nullptr) return;
  loadTable(file, resourceSize(file));
}

TJointModel* TPollution::createModel() {
  // Called once per layer in record order.
  const std::int32_t i = mNextLayer++;
  // Record order matters because this counter picks the class from the same record that init()
  // later reads through mIndex. Types other than 2 to 6 become floor layers.
  switch (mLayerInfo[i].mType) {
    case 2: return new (std::nothrow) TPollutionLayerWallZYRev();
    case 3: return new (std::nothrow) TPollutionLayerWallZY();
    case 4: return new (std::nothrow) TPollutionLayerWallXY();
    case 5: return new (std::nothrow) TPollutionLayerWallXYRev();
    case 6: return new (std::nothrow) TPollutionLayerWave();
    default: return new (std::nothrow) TPollutionLayer();
  }
}

bool TPollution::loadTable(std::uint8_t* file, std::uint32_t size) {
  mArea = gApplication.mCurArea;
  mArea9 = mArea == 9 && gApplication.mCurScenario != 7;
  // The name table limits the layer count: nine names in the special case of area 9, twenty
  // otherwise.
  const std::int32_t names = mArea9 ? kMaxLayersArea9 : kMaxLayers;
  const char* reason = nullptr;
  const std::int32_t count = convertPollutionTable(file, size, mLayerInfo, names, &reason);
  if (count < 0) {
    OSPrintReport("[map] goop table /scene/map/ymap.ymp refused: %s\n", reason);
    return false;
  }
  // Both counters are set before createModels(), which calls createModel() once per layer and so
  // steps mNextLayer through the records.
  mModelCount = count;
  mNextLayer = 0;
  createModels("scene/map/pollution", mArea9 ? kLayerNamesArea9 : kLayerNames);
  if (mModelCount == 0) return true;
  for (std::int32_t i = 0; i < mModelCount; ++i) {
    // createModel() can return null, while the rest of this class uses layer(i) without a test, so
    // the program stops here instead.
    if (mModels[i] == nullptr) OSPanic(__FILE__, __LINE__, "goop: no memory for layer %d", static_cast<int>(i));
  }

  mPolluteTexture = loadBrush("/common/map/pollute.bti");
  mCleanTexture = loadBrush("/common/map/clean.bti");
  if (!mRenderer.setup(mModelCount, 15, 5)) OSPanic(__FILE__, __LINE__, "goop: no memory for the queues");
  for (std::int32_t i = 0; i < mModelCount; ++i) mRenderer.registerLayer(layer(i));
  // The order fixes the kind numbers: clean() stamps with 0 and the regrowth with 1. The value 0
  // is also what updateLayer() takes as the mark of a cleaning stamp.
  mRenderer.addStampKind(0, 255, mCleanTexture);
  mRenderer.addStampKind(1, 255, mPolluteTexture);
  return true;
}

std::uint16_t TPollution::addStampTexture(const char* path, std::uint16_t value, std::uint16_t capacity) {
  ZTLTexture* brush = loadBrush(path);
  if (brush == nullptr) return 0;
  // The new kind shares the limit of 15 set in loadTable(). A result of 0 means failure, and since
  // 0 is itself the cleaning kind, a caller must not go on to stamp with it.
  const std::uint16_t kind = mRenderer.addStampKind(value, capacity, brush);
  // Without room the texture has no user.
  if (kind == 0) delete brush;
  return kind;
}

void TPollution::perform(std::uint32_t passFlags) {
  // A pass with this bit only counts joints, even when the layer bit is set too.
  if ((passFlags & 0x1000000) != 0) {
    countJoints();
    return;
  }
  if ((passFlags & 0x2000000) == 0) {
    if ((passFlags & 1u) != 0) {
      for (std::int32_t i = 0; i < mModelCount; ++i) {
        if (layer(i)->classType() == 0) layer(i)->performEffects();
      }
    }
    TJointModelManager::perform(passFlags);
    return;
  }
  // Bits 16 to 23 hold the layer number: flags of 0x2030000 update layer 3.
  const std::int32_t i = static_cast<std::int32_t>((passFlags >> 16) & 0xff);
  // Once a frame, on the game thread: the layer updates run in the frame's graffito passes.
  if (i == 0 && goopTraceOn()) traceCounts();
  if (i >= mModelCount) return;
  // All queued models are entered before the first layer is drawn, so the pass of layer 0 has to
  // come first.
  if (i == 0) entryQueuedModels();
  if (mRenderer.mActive[i] != 0) updateLayer(i);
  // Clearing does not depend on the layer being active. If the last layer's pass were left out,
  // the stamps and models would stay queued and be drawn again.
  if (i == mModelCount - 1) {
    mRenderer.clearQueues();
    for (std::int32_t j = 0; j < mModelCount; ++j)
      if (layer(j)->mPacketsReady) layer(j)->mPackets.clear();
  }
}

void TPollution::entryQueuedModels() {
  if (mRenderer.mModelCount == 0) return;
  // Each model is calculated under its layer's top-down view into that layer's packets; the 3D
  // library's view and buffers are the scene's again afterwards.
  Mtx view;
  std::memcpy(view, gZ3DSys.mViewMatrix, sizeof view);
  Z3DPacketBuffer* const opaque = gZ3DSys.mOpaqueBuffer;
  Z3DPacketBuffer* const translucent = gZ3DSys.mTranslucentBuffer;
  for (std::uint16_t m = 0; m < mRenderer.mModelCount; ++m) {
    const TPollutionRenderer::ModelEntry& entry = mRenderer.mModels[m];
    if (entry.mModel == nullptr || entry.mLayer >= mModelCount) continue;
    TPollutionLayer* l = layer(entry.mLayer);
    if (!l->mPacketsReady) continue;
    goopLayerView(l->mMinX, l->mMinZ, l->mMask.mCellSize, gZ3DSys.mViewMatrix);
    // Opaque and translucent packets go into the same buffer, so that one drawAll() of the layer
    // draws both.
    gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = &l->mPackets;
    entry.mModel->calcJoints();
    entry.mModel->calcView();
    if (goopTraceOn())
      OSPrintReport("[trace] goop model %u layer %u entered at %.9g %.9g %.9g\n", static_cast<unsigned>(m),
                    static_cast<unsigned>(entry.mLayer), entry.mModel->mBaseMatrix[0][3], entry.mModel->mBaseMatrix[1][3],
                    entry.mModel->mBaseMatrix[2][3]);
  }
  std::memcpy(gZ3DSys.mViewMatrix, view, sizeof view);
  gZ3DSys.mOpaqueBuffer = opaque;
  gZ3DSys.mTranslucentBuffer = translucent;
}

TGoopFade TPollutionLayer::fadeMode() const {
  // Kind 7 is tested first, so flag 2 does not change the way it fades.
  if (mKind == 7) return TGoopFade::kGrowAboveLevel;
  return (mFlags & 2) != 0 ? TGoopFade::kThinAll : TGoopFade::kThinBelowLevel;
}

bool TPollutionRenderer::decalDue(TPollutionDecal& decal) {
  if (decal.mPeriod <= 0) return true;
  // With a period of 3 the calls answer false, false, true and then start over. A period of 0 or
  // less is due each time.
  if (++decal.mTimer < decal.mPeriod) return false;
  decal.mTimer = 0;
  return true;
}

void TPollution::updateLayer(std::int32_t i) {
  TPollutionLayer* l = layer(i);
  const auto w = static_cast<std::uint16_t>(l->mMask.mWidth), h = static_cast<std::uint16_t>(l->mMask.mHeight);
  goopDrawFade(l->mTexels, w, h, (l->mFlags & 2) != 0 ? 2 : l->mFadeStep, l->mFadeLevel, l->fadeMode());
  // Sent right after the fade, so the count does not include this frame's models and stamps; they
  // show up in the count of the next update.
  countPass(static_cast<std::uint16_t>(kFirstLayerToken + i));

  // The models queued this frame (any layer's), drawn from this layer's packets.
  bool drew = false;
  if (mRenderer.mModelCount != 0 && l->mPacketsReady) {
    gZ3DSys.mDrawMode = 7;
    l->mPackets.drawAll();
    drew = true;
    if (goopTraceOn())
      OSPrintReport("[trace] goop layer %d drew %u queued models\n", static_cast<int>(i),
                    mRenderer.mLayerModelCounts != nullptr ? static_cast<unsigned>(mRenderer.mLayerModelCounts[i]) : 0u);
  }
  // The shapes queued for this layer, white or black.
  for (std::uint16_t s = 0; s < mRenderer.mShapeCount; ++s) {
    const TPollutionRenderer::ShapeEntry& shape = mRenderer.mShapes[s];
    if (shape.mLayer != i || shape.mJoint == nullptr) continue;
    goopDrawShape(*shape.mJoint, shape.mColour != 0, l->mMinX, l->mMinZ, l->mMask.mCellSize);
    drew = true;
  }
  // Models and shapes leave drawing state behind that the stamps below do not expect, so it is
  // reset, but only if something was drawn.
  if (drew) goopResetState();

  goopBindHeightMap(l->mMask.mLevels, w, h);
  // Kinds are drawn in index order. Where a cleaning and a polluting stamp meet in one frame, the
  // cleaning kind 0 goes first and the polluting kind 1 is drawn after it.
  for (std::uint16_t k = 0; k < mRenderer.mKindCount; ++k) {
    const TPollutionStampKind& kind = mRenderer.mKinds[k];
    if (kind.mCount == 0) continue;
    goopBindBrush(kind.mTexture);
    for (std::int32_t s = 0; s < kind.mCount; ++s) {
      const TPollutionStamp& stamp = kind.mStamps[s];
      if (stamp.mLayer != i) continue;
      // Centres left of or above the grid were queued on 16 bits.
      goopDrawStamp(kind.mValue == 0, static_cast<std::int16_t>(stamp.mColumn), static_cast<std::int16_t>(stamp.mRow),
                    stamp.mSize, static_cast<std::int16_t>(stamp.mLevel), l->mDepthTolerance, w, h);
    }
  }

  // A decal's timer runs in its own layer's update only, so that its period counts frames however
  // many layers the stage has.
  for (std::uint16_t d = 0; d < mRenderer.mDecalCount; ++d) {
    TPollutionDecal& decal = mRenderer.mDecals[d];
    if (decal.mLayer != i) continue;
    // decalDue() must come first: it moves the timer, which therefore keeps running for a decal
    // that has been cleared.
    if (!TPollutionRenderer::decalDue(decal) || decal.mState != 0) continue;
    goopDrawDecal(decal.mX, decal.mY, decal.mWidth, decal.mHeight);
  }

  // Needed only on layers that received models this frame, and drawn after everything else.
  if (mRenderer.mLayerModelCounts[i] != 0) goopDrawHeightMask(l->mMask.mLevels, w, h);
}

void TPollution::traceCounts() {
  for (std::int32_t i = 0; i < mModelCount; ++i) {
    TPollutionLayer* l = layer(i);
    const std::int32_t count = loadCount(l->mPollutedCount);
    // Prints only changes, so a steady count does not fill the log.
    if (count != l->mTracedCount) OSPrintReport("[trace] goop layer %d count %d\n", static_cast<int>(i), count);
    l->mTracedCount = count;
  }
  TPollutionJointCounter& c = mJointCounter;
  for (std::int32_t i = 0; i < std::min(c.mCount, TPollutionJointCounter::kCounted); ++i) {
    const std::int32_t count = loadCount(*c.mCounts[i]);
    if (count != c.mTracedCounts[i]) OSPrintReport("[trace] goop joint %d count %d\n", static_cast<int>(i), count);
    c.mTracedCounts[i] = count;
  }
}

void TPollution::countJoints() {
  // Entries past the counted ones have no token of their own (146 + 20 is another handler's).
  const std::int32_t n = std::min(mJointCounter.mCount, TPollutionJointCounter::kCounted);
  for (std::int32_t i = 0; i < n; ++i) {
    const TPollutionJoint* joint = mJointCounter.mJoints[i];
    const TPollutionLayer* l = joint != nullptr ? joint->mLayer : nullptr;
    // A joint that cannot be drawn sends no token and keeps the count it had.
    if (l == nullptr || l->mTexels == nullptr || joint->mJoint == nullptr) continue;
    goopDrawJointCount(*joint, joint->mJoint->mBoxMin.x, joint->mJoint->mBoxMin.z, l->mTexels,
                       static_cast<std::uint16_t>(l->mMask.mWidth), static_cast<std::uint16_t>(l->mMask.mHeight));
    // The token uses the joint's place in the list, not the number of joints drawn so far, so
    // skipped entries do not shift the later ones.
    countPass(static_cast<std::uint16_t>(kFirstJointToken + i));
  }
}

void TPollution::stamp(std::uint16_t kind, float x, float y, float z, float size) {
  // Offered to all layers; each one turns down stamps that miss its area, so one call can mark
  // several layers.
  for (std::int32_t i = 0; i < mModelCount; ++i) layer(i)->stamp(kind, x, y, z, size);
}

void TPollution::clean(float x, float y, float z, float size) {
  // In area 1 nothing is washed off below a height of -10.
  if (y < -10.0f && mArea == 1) return;
  stamp(0, x, y, z, size);
}

void TPollution::stampFloors(std::uint16_t kind, float x, float y, float z, float size) {
  for (std::int32_t i = 0; i < mModelCount; ++i) {
    if (layer(i)->classType() == 0) layer(i)->stamp(kind, x, y, z, size);
  }
}

bool TPollution::isPolluted(float x, float y, float z) const {
  for (std::int32_t i = 0; i < mModelCount; ++i) {
    if (layer(i)->isPolluted(x, y, z)) return true;
  }
  return false;
}

std::uint16_t TPollution::getSurfaceCodeAt(float x, float y, float z) const {
  for (std::int32_t i = 0; i < mModelCount; ++i) {
    // The first layer in record order wins, and the answer is its kind whether or not goop lies at
    // the point. Outside all layers the code is 10.
    if (layer(i)->contains(x, y, z)) return layer(i)->mKind;
  }
  return 10;
}

void TPollution::entryModel(Z3DModelInstance* model) {
  for (std::int32_t i = 0; i < mModelCount; ++i) {
    // Only floor layers set up a packet buffer for models.
    if (layer(i)->classType() == 0) layer(i)->entryModelFilter(model);
  }
}

std::uint16_t TPollution::addImageStamp(std::int32_t layer, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                                       std::uint16_t height, std::uint32_t value, const void* image) {
  if (layer < 0 || layer >= mModelCount) {
    OSPrintReport("[map] goop: no layer %d for an image stamp\n", static_cast<int>(layer));
    // An index that no decal has, the same answer as for a full list, so passing it to
    // clearImageStamp() later does nothing.
    return mRenderer.mDecalCapacity;
  }
  // Kept inside the layer's texels: its update draws into an area of the layer's size only.
  const TPollutionMask& mask = this->layer(layer)->mMask;
  const auto clip = [](std::uint16_t at, std::uint16_t size, std::int32_t limit) -> std::uint16_t {
    // On a side of 256 texels, a decal of size 20 at 250 is cut to 6, and one at 300 to 0.
    const std::int32_t room = at < limit ? limit - at : 0;
    return static_cast<std::uint16_t>(std::min<std::int32_t>(size, room));
  };
  width = clip(x, width, mask.mWidth);
  height = clip(y, height, mask.mHeight);
  // A value beyond the s32 range would be a period that never comes round: it is held there.
  const std::int32_t period = value > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(value);
  return mRenderer.addDecal(layer, x, y, width, height, period, image);
}

void TPollution::clearImageStamp(std::uint16_t index) {
  // Clearing one never added is harmless: events clear theirs whether or not the stage made it.
  if (index >= mRenderer.mDecalCount) return;
  // The slot is marked, not freed, so the indices of other decals stay valid. A cleared decal
  // therefore still counts toward the five that setup() allows.
  mRenderer.mDecals[index].mState = 1;
  if (goopTraceOn()) OSPrintReport("[trace] goop image stamp %u cleared\n", static_cast<unsigned>(index));
}

bool TPollution::addExtraModel(std::uint8_t colour, std::uint8_t layer, TPollutionJoint* model) {
  // An accepted shape lasts until the last layer's pass empties the queues, so a lasting one has
  // to be added again each frame.
  if (model == nullptr) return false;
  if (!mRenderer.addShape(colour, layer, model)) {
    OSPrintReport("[map] goop: no room for another extra model this frame (%u at most)\n",
                  static_cast<unsigned>(TPollutionRenderer::kMaxShapes));
    return false;
  }
  if (goopTraceOn())
    OSPrintReport("[trace] goop extra model layer %u colour %u\n", static_cast<unsigned>(layer),
                  static_cast<unsigned>(colour));
  return true;
}

std::int32_t TPollution::countPolluted() const {
  std::int32_t sum = 0;
  // A layer not counted yet adds its -1, so three such layers give -3.
  for (std::int32_t i = 0; i < mModelCount; ++i) sum += loadCount(layer(i)->mPollutedCount);
  return sum;
}

bool TPollution::isAlmostClean() const {
  // A layer not counted yet (-1) cannot be almost clean, whatever the others hold.
  std::uint32_t sum = 0;
  for (std::int32_t i = 0; i < mModelCount; ++i) {
    const std::int32_t count = loadCount(layer(i)->mPollutedCount);
    if (count < 0) return false;
    sum += static_cast<std::uint32_t>(count);
  }
  // The limit applies to the sum: two layers with 6 and 5 texels make 11 and are not almost clean.
  // A stage without layers gives 0 and passes.
  return sum < static_cast<std::uint32_t>(gPollutionAlmostCleanThreshold);
}

void TPollution::receiveToken(std::int32_t token, std::int32_t pixels) {
  // The layer range ends where the joint tokens begin, and each receiver gets an index from 0.
  // Tokens outside both ranges are ignored.
  if (token >= kFirstLayerToken && token < kFirstJointToken) mRenderer.receiveCount(token - kFirstLayerToken, pixels);
  else if (token >= kFirstJointToken && token < kFirstJointToken + TPollutionJointCounter::kCounted)
    mJointCounter.receiveCount(token - kFirstJointToken, pixels);
}
