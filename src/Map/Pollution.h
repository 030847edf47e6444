// The stage's goop: the manager made from the goop table, the queues of the frame's stamps, decals,
// models and shapes that the graphics side draws into the layers' textures, the layers that map
// world points onto their grids, and the polluted-texel counts that come back from the graphics side.
#pragma once

#include <cstdint>

#include "Map/JointModel.h"
#include "Map/PollutionDraw.h"
#include "Map/PollutionMask.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "System/FrameMeter.h"
#include "Zscene/ZSGViewObj.h"

class TPollutionLayer;
class ZTLTexture;
struct Z3DModelInstance;

// A queued stamp.
struct TPollutionStamp {
  std::uint8_t mLayer = 0;
  std::uint16_t mColumn = 0;
  std::uint16_t mRow = 0;
  std::uint16_t mSize = 0;
  std::uint16_t mLevel = 0;
};

struct TPollutionStampKind {
  std::uint16_t mValue = 0;  // 0: the kind cleans
  ZTLTexture* mTexture = nullptr;  // the brush
  std::int32_t mCount = 0;
  std::int32_t mCapacity = 0;
  TPollutionStamp* mStamps = nullptr;
};

struct TPollutionDecal {
  std::int32_t mState = 0;  // 0: enabled
  std::int32_t mLayer = 0;
  std::uint16_t mX = 0, mY = 0, mWidth = 0, mHeight = 0;
  const void* mImage = nullptr;
  std::int32_t mTimer = 0;
  std::int32_t mPeriod = 0;  // 0 or less: every frame
};

class TPollutionJoint;

class TPollutionRenderer : public TDrawSyncHandler {
public:
  static constexpr std::uint16_t kMaxModels = 20;
  static constexpr std::uint16_t kMaxShapes = 20;

  struct ModelEntry {
    std::uint8_t mLayer = 0;
    Z3DModelInstance* mModel = nullptr;
  };
  struct ShapeEntry {
    std::uint8_t mColour = 0;
    std::uint8_t mLayer = 0;
    TPollutionJoint* mJoint = nullptr;
  };

  static constexpr std::uint16_t kFirstToken = 126;

  ~TPollutionRenderer() override;
  // Token 126 + i: the count of layer i's update pass.
  void onToken(std::uint16_t token) override;
  bool setup(std::int32_t layerCount, std::uint16_t kindCapacity, std::uint16_t decalCapacity);
  void registerLayer(TPollutionLayer* layer);
  // Answers the kind's index; 0 (nothing registered) when there is no room for another kind.
  std::uint16_t addStampKind(std::uint16_t value, std::uint16_t capacity, ZTLTexture* brush);
  // Dropped when the kind's queue is full or the kind does not exist.
  void pushStamp(std::uint16_t kind, std::uint8_t layer, std::uint16_t size, std::uint16_t column,
                 std::uint16_t row, std::uint16_t level);
  bool isCleaningKind(std::uint16_t kind) const { return kind < mKindCount && mKinds[kind].mValue == 0; }
  // Answers the decal's index; beyond the room for decals nothing is registered and the answer is
  // the capacity.
  std::uint16_t addDecal(std::int32_t layer, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                         std::uint16_t height, std::int32_t period, const void* image);
  void addModel(std::uint8_t layer, Z3DModelInstance* model);
  // False when this frame's shape queue is full.
  bool addShape(std::uint8_t colour, std::uint8_t layer, TPollutionJoint* joint);
  void disableLayer(std::int32_t layer);
  // Stores a pixel count that came back for layer `index`.
  void receiveCount(std::int32_t index, std::int32_t pixels);
  // After the frame's last layer update.
  void clearQueues();
  // One update of the decal's layer: whether the decal is drawn (every `period` updates).
  static bool decalDue(TPollutionDecal& decal);

  std::int32_t mLayerCount = 0;
  std::int32_t mRegistered = 0;
  std::int32_t** mCounts = nullptr;
  std::uint8_t* mStates = nullptr;
  TPollutionLayer** mLayers = nullptr;
  std::uint16_t mKindCapacity = 0;
  std::uint16_t mKindCount = 0;
  TPollutionStampKind* mKinds = nullptr;
  std::uint16_t mDecalCapacity = 0;
  std::uint16_t mDecalCount = 0;
  TPollutionDecal* mDecals = nullptr;
  std::uint16_t mModelCount = 0;
  std::uint16_t* mLayerModelCounts = nullptr;
  ModelEntry mModels[kMaxModels];
  std::uint16_t mShapeCount = 0;
  ShapeEntry mShapes[kMaxShapes];
  std::uint8_t* mActive = nullptr;
};

class TPollutionJointCounter : public TDrawSyncHandler {
public:
  static constexpr std::uint16_t kFirstToken = 146;
  static constexpr std::int32_t kCapacity = 30;
  // Only the first 20 entries have a draw-sync token of their own.
  static constexpr std::int32_t kCounted = 20;
  void add(TPollutionJoint* joint, std::int32_t* count);
  void receiveCount(std::int32_t index, std::int32_t pixels);
  // Token 146 + i: the count of entry i's joint.
  void onToken(std::uint16_t token) override;

  std::int32_t mCount = 0;
  TPollutionJoint* mJoints[kCapacity] = {};
  std::int32_t* mCounts[kCapacity] = {};
  // The counts last traced (goopTraceOn), by entry.
  std::int32_t mTracedCounts[kCounted] = {};
};

class TPollutionJoint : public TJointModelNode {
public:
  TJointModelNode* createChild() override { return new TPollutionJoint(); }
  // The columns and rows under the joint's bounding box, clamped to the grid; then the children's.
  void updateCellRange(TPollutionLayer* layer);
  bool isAlmostClean() const { return almostClean(pollutedCount()); }
  static bool almostClean(std::int32_t count);
  // The last count that came back (-1 before the first); the readback may store it meanwhile.
  std::int32_t pollutedCount() const;
  // The height-map cells under the joint from the map's ground (after its building moved).
  void recomputeHeights();

  std::int32_t mColumnBegin = 0, mColumnEnd = 0;
  std::int32_t mRowBegin = 0, mRowEnd = 0;
  std::int32_t mPollutedCount = -1;
  TPollutionLayer* mLayer = nullptr;
};

class TPollution;

// A floor layer (types 0 and 1); the walls and the sea layer below derive from it.
class TPollutionLayer : public TJointModel {
public:
  ~TPollutionLayer() override;
  TJointModelNode* createChild() override { return new TPollutionJoint(); }
  void init(TJointModelManager* manager, const char* name) override;
  std::uint32_t loadFlags() const override { return 0x11220000; }

  // Everything but the model: record, height map, texels, initial goop.
  void initLayer(TPollution* manager, const TPollutionLayerInfo& info, const char* name);
  virtual std::int32_t classType() const { return 0; }
  virtual std::int32_t columnOf(float u) const { return mMask.worldToCell(u - mMinX); }
  virtual std::int32_t rowOf(float v) const { return mMask.worldToCell(v - mMinZ); }
  virtual void initFromRecord(const TPollutionLayerInfo& info);
  virtual void stamp(std::uint16_t kind, float x, float y, float z, float size);
  virtual bool contains(float x, float y, float z) const;
  virtual bool containsWithMargin(float x, float y, float z, float m) const;
  void entryModelFilter(Z3DModelInstance* model);
  bool isPolluted(float x, float y, float z) const;
  bool isPollutedCell(std::int32_t column, std::int32_t row, float y) const;
  // After a cleaning stamp on a floor: every sixth such stamp looks for thick goop beside it.
  void splash(float x, float y, float z);
  // A polluted cell near the hero (up to 5 random tries over `range`); false when none was found
  // or the surface tried lies above the hero.
  bool findPollutedSpotNear(float range, float* out);
  // A polluted point in a square of `side` around the hero at its height (up to 5 random tries).
  bool findPollutedSquare(float side, float* out);
  // The floors' per-frame effects of the movement pass: sparks, glow, fumes and regrowth.
  void performEffects();

  // What the effects reach; the game's sound, particles and hero unless replaced.
  static void (*sEffectSound)(std::uint32_t id, const float* at);
  static void (*sEffectParticle)(std::int32_t id, const float* at, std::uint8_t mode, float scale, const std::int16_t* turnY,
                                 const void* owner);
  static bool (*sHero)(float* position, std::int16_t* facing);
  std::uint8_t texel(std::int32_t column, std::int32_t row) const { return mTexels[mMask.index(column, row)]; }
  TGoopFade fadeMode() const;

  TPollution* mPollution = nullptr;
  std::uint16_t mKind = 0;
  std::uint16_t mFlags = 0;
  std::int32_t mPollutedCount = -1;
  float mMinX = 0.0f, mMaxX = 0.0f, mMinZ = 0.0f, mMaxZ = 0.0f;
  std::int32_t mDepthTolerance = 2;
  std::int32_t mRegrowTimer = 0;
  std::uint8_t mThreshold = 30;
  std::uint8_t* mTexels = nullptr;
  TPollutionMask mMask;
  std::uint8_t mFadeStep = 8;
  std::uint8_t mFadeLevel = 50;
  std::uint32_t mExtra = 0;
  std::int32_t mEffectCount = 0;
  std::int32_t mEffectIndex = 0;
  std::int32_t mEffectSlots = 30;
  float mEffectPoints[30][3] = {};
  std::int32_t mSplashTimer = 0;
  std::int32_t mTracedCount = -2;
  // The packets of the models queued for this layer this frame (16 buckets); unused when the heap
  // could not give them.
  Z3DPacketBuffer mPackets;
  bool mPacketsReady = false;  // the count last traced (goopTraceOn); -2 before the first

protected:
  // The depth coordinate, column and row of a stamp at (x, y, z).
  virtual void stampCell(float x, float y, float z, std::int32_t* level, std::int32_t* column,
                         std::int32_t* row) const;

private:
  // Texels of their own when the model brings no fitting texture.
  std::uint8_t* mOwnTexels = nullptr;
};

// The walls: the Y range, a depth tolerance of 20, rows counted down from the top edge.
class TPollutionLayerWall : public TPollutionLayer {
public:
  void initFromRecord(const TPollutionLayerInfo& info) override;
  std::int32_t rowOf(float v) const override { return mMask.worldToCell(mMaxY - v); }

  float mMinY = 0.0f, mMaxY = 0.0f;
};

// Walls in the Z-Y plane, depth along X (type 3; type 2 counts columns from the far end).
class TPollutionLayerWallZY : public TPollutionLayerWall {
public:
  std::int32_t classType() const override { return 3; }
  std::int32_t columnOf(float u) const override { return mMask.worldToCell(u - mMinZ); }
  bool contains(float x, float y, float z) const override;
  bool containsWithMargin(float x, float y, float z, float m) const override;

protected:
  void stampCell(float x, float y, float z, std::int32_t* level, std::int32_t* column,
                 std::int32_t* row) const override;
};
class TPollutionLayerWallZYRev final : public TPollutionLayerWallZY {
public:
  std::int32_t classType() const override { return 2; }
  std::int32_t columnOf(float u) const override { return mMask.worldToCell(mMaxZ - u); }
};

// Walls in the X-Y plane, depth along Z (type 4; type 5 counts columns from the far end).
class TPollutionLayerWallXY : public TPollutionLayerWall {
public:
  std::int32_t classType() const override { return 4; }
  bool contains(float x, float y, float z) const override;
  bool containsWithMargin(float x, float y, float z, float m) const override;

protected:
  void stampCell(float x, float y, float z, std::int32_t* level, std::int32_t* column,
                 std::int32_t* row) const override;
};
class TPollutionLayerWallXYRev final : public TPollutionLayerWallXY {
public:
  std::int32_t classType() const override { return 5; }
  std::int32_t columnOf(float u) const override { return mMask.worldToCell(mMaxX - u); }
};

// The sea surface: no model (its texture is a file of its own), no splash.
class TPollutionLayerWave final : public TPollutionLayer {
public:
  std::int32_t classType() const override { return 6; }
  void init(TJointModelManager* manager, const char* name) override;
};

class TPollution : public TJointModelManager {
public:
  static constexpr std::int32_t kMaxLayers = 20;
  static constexpr std::int32_t kMaxLayersArea9 = 9;
  static constexpr std::int32_t kFirstLayerToken = TPollutionRenderer::kFirstToken;
  static constexpr std::int32_t kFirstJointToken = TPollutionJointCounter::kFirstToken;

  explicit TPollution(const char* name);
  ~TPollution() override;

  void load(ZSPInputStream& stream) override;
  // Builds the layers from a goop table already in memory (converted in place); false when the
  // table is refused (reported), and then the stage has no goop.
  bool loadTable(std::uint8_t* file, std::uint32_t size);
  void perform(std::uint32_t passFlags) override;
  TJointModel* createModel() override;
  // The joint counting pass: each counted joint drawn over its layer's texels, closed by its token.
  void countJoints();
  // Before layer 0's update: the queued models calculated and entered into their layers' packets.
  void entryQueuedModels();
  // Traces the layers' and the counted joints' counts that changed since the last frame.
  void traceCounts();

  void stamp(std::uint16_t kind, float x, float y, float z, float size);
  // A stamp kind of `value` drawn with the texture file at `path` (kept for the stage), with
  // `capacity` queue slots; its index, 0 when the texture is missing or there is no room.
  std::uint16_t addStampTexture(const char* path, std::uint16_t value, std::uint16_t capacity);
  void clean(float x, float y, float z, float size);
  void stampFloors(std::uint16_t kind, float x, float y, float z, float size);
  bool isPolluted(float x, float y, float z) const;
  std::uint16_t getSurfaceCodeAt(float x, float y, float z) const;
  void entryModel(Z3DModelInstance* model);
  // A decal over (x, y, width, height) of a layer, brightened every `value` updates of that layer:
  // the revival graffiti's. The rectangle is clipped to the layer's texels. The decal's index; the
  // decal capacity when there is no room or no such layer (said).
  std::uint16_t addImageStamp(std::int32_t layer, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                              std::uint16_t height, std::uint32_t value, const void* image);
  // The decal is no longer drawn; its entry stays, so the other decals keep their indices. The
  // layer's texels keep what the decal has already drawn and fade from there.
  void clearImageStamp(std::uint16_t index);
  // A layer joint drawn into layer `layer` in this frame's update, white (colour not 0: goop) or
  // black (clean); what it draws stays in the texels. At most 20 a frame: beyond them it is
  // refused (said) and the answer is false.
  bool addExtraModel(std::uint8_t colour, std::uint8_t layer, TPollutionJoint* model);
  std::int32_t layerCount() const { return mModelCount; }
  std::int32_t countPolluted() const;
  bool isAlmostClean() const;

  TPollutionLayer* layer(std::int32_t i) const { return static_cast<TPollutionLayer*>(mModels[i]); }
  // Draw-sync answers: token 126 + i for layer i, 146 + i for joint-counter entry i.
  void receiveToken(std::int32_t token, std::int32_t pixels);
  // The texture update of layer i (flags 0x2000000 | i << 16), drawn through GX.
  void updateLayer(std::int32_t i);

  static TPollution* current() { return sCurrent; }
  // A stage's heap goes without running destructors: each new stage starts without goop.
  static void forgetCurrent() { sCurrent = nullptr; }

  TPollutionLayerInfo mLayerInfo[kMaxLayers + 1];
  TPollutionRenderer mRenderer;
  TPollutionJointCounter mJointCounter;
  ZTLTexture* mPolluteTexture = nullptr;
  ZTLTexture* mCleanTexture = nullptr;
  // Whether the stage is area 9 (the small name table and a clean border around each layer); set
  // from the current area at load.
  bool mArea9 = false;
  // The current area at load (clean does nothing below the sea in area 1).
  std::uint8_t mArea = 0;

private:
  std::int32_t mNextLayer = 0;
  static TPollution* sCurrent;
};

// The thick-goop splash's process-wide state: the cleaning-stamp counter, the ring of recent splash
// points and its jitter indices, and the counter that spaces the splash particles.
struct TGoopSplashState {
  std::int32_t mCalls = 1;
  std::int32_t mRing = 0;
  std::int32_t mJitterX = 0;
  std::int32_t mJitterZ = 0;
  float mPoints[11][3] = {};
  std::int32_t mParticleCounter = 0;
};
extern TGoopSplashState gGoopSplash;
// Set while a layer's own regrowth stamps; the multiplayer goop sync reads it.
extern bool gGoopLocalRegrowth;

// Tests of the program follow the goop through "[trace] goop ..." lines (KVR_PORT_TRACE holding
// "goop"): the stamps queued, the splash particles, the counts the game thread reads.
bool goopTraceOn();

// The almost-clean threshold shared by the goop and the map events.
extern std::int32_t gPollutionAlmostCleanThreshold;

// The goop manager is a named object, not a view object: this hands it the passes of the draw lists
// it sits in.
class TPollutionPass final : public TViewObj {
public:
  explicit TPollutionPass(TPollution* pollution) : TViewObj("<TPollutionPass>"), mPollution(pollution) {}
  void perform(std::uint32_t passFlags, TGfxContext&) override { mPollution->perform(passFlags); }

  TPollution* mPollution;
};

// "PollutionTest": a named object that does nothing.
class TPollutionTest final : public TNameRef {
public:
  explicit TPollutionTest(const char* name) : TNameRef(name) {}
};
