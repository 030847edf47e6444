// What animated models are made of: the animation files of a model folder (per kind, sorted by
// name, found by a 16-bit name hash), named and decoded access to a loaded model's joints,
// materials and shapes, models shared by several instances (one loaded copy, optionally one set of
// material display lists and one batched draw per material), the model creation functions, and
// texture-SRT animations played on a model for all its instances at once.
//
// Game thread only; everything is made while a stage is set up and lives with the stage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "Strategic/HostScratch.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModelInstance.h"

class Z3DModelResource;
class Z3DMaterial;
class Z3DShape;
class Z3DNode;
struct Z3DPacketBuffer;
class TAnmModel;

// Animation kinds in the order the folder scan counts them.
enum : std::int32_t { kAnmScanBck, kAnmScanBlk, kAnmScanBpk, kAnmScanBtp, kAnmScanBtk, kAnmScanBrk, kAnmScanKinds };

// h = h * 5 + c over the name's signed bytes, cut to 16 bits.
std::int16_t anmNameHash(const char* name);
// Animation-name order: bytes compared signed, 'a'-'z' folded to upper case, the end of a name a 0.
std::int32_t anmNameCompare(const char* a, const char* b);

// The animations of one kind of a model folder, in name order.
struct TAnmList {
  // -1 when no entry has that name: a unique hash is taken without comparing strings, several
  // entries with the hash are told apart by the string.
  std::int32_t lookup(const char* name) const;
  // The animation of an entry; null for an index out of range or a file that did not load.
  Z3DAnimation* animAt(std::int32_t index) const;

  std::int32_t mCount = 0;
  std::vector<std::int16_t> mHashes;
  std::vector<std::vector<char>> mNames;
  std::vector<Z3DAnimation*> mAnims;
};

class TModelPartsTable;

class TAnmModelData {
public:
  struct ExtraTarget {
    std::int16_t mJoint;
    std::vector<char> mName;
  };

  TAnmModelData() = default;
  ~TAnmModelData();
  TAnmModelData(const TAnmModelData&) = delete;
  TAnmModelData& operator=(const TAnmModelData&) = delete;

  // Lists and loads the animation files of `folder` and of the extra names (null-ended; one that
  // begins with "/" is a full path).
  void load(const char* folder, const char* const* extraNames);
  void addExtraBck(const char* name, std::int16_t joint);
  std::int32_t indexOfExtraName(const char* name) const;

  // The list of an animation kind as the wrapper numbers them (0 bck, 1 blk, 2 bpk, 3 btp, 4 btk,
  // 5 brk); null when the folder has none.
  TAnmList* listOfKind(std::int32_t kind) const;

  std::int32_t mExtraCount = 0;
  std::int32_t mScanCounts[kAnmScanKinds] = {};
  std::int32_t mExtraNodeCount = 0;
  std::vector<ExtraTarget> mExtras;
  TAnmList* mBck = nullptr;
  TAnmList* mBpk = nullptr;
  TAnmList* mBtp = nullptr;
  TAnmList* mBtk = nullptr;
  TAnmList* mBrk = nullptr;
  TAnmList* mBlk = nullptr;
  std::uint32_t mUnused = 0;
  TModelPartsTable* mPartsTable = nullptr;
};

// Decoded colour-channel control word.
struct TColorChanRecord {
  std::uint8_t mLighting, mMaterialSource, mLightMask, mDiffuse, mAttenuation, mAmbientSource, mPad[2];
};
TColorChanRecord decodeColorChan(std::uint16_t control);
// An array made on the current heap, which may refuse: it is then empty.
template <typename T>
struct TAnmArray {
  TAnmArray() = default;
  TAnmArray(const TAnmArray&) = delete;
  TAnmArray& operator=(const TAnmArray&) = delete;
  ~TAnmArray() { delete[] mItems; }
  // n copies of the value; false (and empty) when the heap refused.
  bool assign(std::size_t n, const T& value) {
    delete[] mItems;
    mItems = nullptr;
    mSize = 0;
    if (n == 0) return true;
    mItems = new (std::nothrow) T[n];
    if (mItems == nullptr) return false;
    mSize = n;
    for (std::size_t i = 0; i < n; ++i) mItems[i] = value;
    return true;
  }
  std::size_t size() const { return mSize; }
  bool empty() const { return mSize == 0; }
  T* data() { return mItems; }
  T& operator[](std::size_t i) { return mItems[i]; }
  const T& operator[](std::size_t i) const { return mItems[i]; }
  T* begin() { return mItems; }
  T* end() { return mItems + mSize; }
  const T* begin() const { return mItems; }
  const T* end() const { return mItems + mSize; }
  T* mItems = nullptr;
  std::size_t mSize = 0;
};

// Decoded TEV stage (the eight packed bytes of a stage).
struct TTevStageRecord {
  std::uint8_t mBytes[18];
};
TTevStageRecord decodeTevStage(const std::uint8_t stage[8]);

class TModelPartsTable {
public:
  struct MaterialEntry;
  struct ShapeEntry {
    Z3DShape* mShape = nullptr;
    std::uint8_t mVisible = 0;
  };
  struct MaterialEntry {
    Z3DMaterial* mMaterial = nullptr;
    const char* mName = nullptr;
    void* mUser = nullptr;
    ShapeEntry* mShape = nullptr;
    std::uint32_t mMatColor0 = 0;
    TColorChanRecord mChannels[4] = {};
    std::uint8_t mTevColor0[3] = {};
    // A TEV block holds at most 16 stages.
    TTevStageRecord mStages[16] = {};
    std::uint8_t mStageCount = 0;
  };
  struct JointEntry {
    Z3DNode* mNode = nullptr;
    const char* mName = nullptr;
    JointEntry* mChild = nullptr;
    JointEntry* mSibling = nullptr;
    MaterialEntry* mMaterial = nullptr;
    std::uint32_t mBounds[7] = {};
  };

  explicit TModelPartsTable(Z3DModelResource* model);

  Z3DModelResource* mModel;
  // Made on the current heap: when it refuses one of them, all three stay empty with zero counts.
  TAnmArray<JointEntry> mJoints;
  TAnmArray<MaterialEntry> mMaterials;
  TAnmArray<ShapeEntry> mShapes;
  JointEntry* mRoot = nullptr;
  std::uint16_t mJointCount = 0;
  std::uint16_t mMaterialCount = 0;
  std::uint16_t mShapeCount = 0;
  std::uint16_t mTextureCount = 0;

private:
  JointEntry* link(Z3DNode* node, std::uint32_t depth);
};

class TSharedDataModel;

class TSharedModelData {
public:
  struct Group {
    Z3DPacketBuffer* mKey[2];
    TSharedDataModel* mQueue;
  };

  explicit TSharedModelData(Z3DModelResource* model);
  ~TSharedModelData();
  TSharedModelData(const TSharedModelData&) = delete;
  TSharedModelData& operator=(const TSharedModelData&) = delete;

  // One material packet per material and draw-buffer pair, with every queued instance's shape
  // behind it; the queues are emptied.
  void drawShared();

  // Every shared model data alive, in the order they were made (the draw pass walks it). In host
  // memory: shared data are made while a stage's heap is current, and the list outlives it.
  static HostVector<TSharedModelData*>& registry();
  // Empties the registry: a stage's shared data go with its heap, never destroyed one by one, and
  // the next stage's draw pass must not reach them.
  static void forgetAll() { registry().clear(); }

  Z3DModelResource* mModel;
  TSharedDataModel* mOwner = nullptr;
  // Instances replaying the owner's display lists, in the order made (linked through their
  // mNextBorrower); the first inherits them when the owner goes first. A list of links, not a
  // vector: its growth would free blocks of the stage's solid heap, which cannot take them back.
  TSharedDataModel* mFirstBorrower = nullptr;
  TSharedDataModel* mLastBorrower = nullptr;
  void addBorrower(TSharedDataModel* model);
  void removeBorrower(TSharedDataModel* model);
  std::int32_t mGroupCount = 0;
  std::vector<Group> mGroups;
  std::uint8_t mSuspended = 0;

private:
  void drawNode(Group& group, Z3DNode* node, std::uint32_t depth);
  void drawBatch(Group& group, Z3DMaterial* material);
};

class TSharedDataModel : public Z3DModelInstance {
public:
  enum : std::uint8_t { kQueued = 1, kSharedLists = 2, kSingleBuffer = 4, kBatched = 8 };

  // Construction flags: 1 single-buffered lists, 2 lists shared with the owner, 4 batched drawing.
  TSharedDataModel(TSharedModelData* shared, std::uint32_t flags, std::uint32_t viewBuffers);
  void submit() override;
  virtual void swapViewBuffers();
  // Frees what construction made, leaving the owner's display lists to the owner (tools, tests).
  void releaseShared();

  TSharedModelData* mShared;
  TSharedDataModel* mNextQueued = nullptr;
  TSharedDataModel* mNextBorrower = nullptr;
  std::uint8_t mShareFlags = 0;
  bool mOk = false;
};

// The model file at `path` through the file loader; null (logged) when it does not resolve or is
// refused.
Z3DModelResource* loadModelResource(const char* path, std::uint32_t loaderFlags);

Z3DModelInstance* createModel(const char* path, std::uint32_t loaderFlags);
TSharedDataModel* createSharedModel(const char* path);
TSharedModelData* createSharedModelData(const char* path, std::uint32_t loaderFlags);
TAnmModel* createAnmModelShared(TSharedModelData* shared, TAnmModelData* data, std::uint32_t flags);
// `count` wrappers over one new shared data of the model; null when the model does not load.
TAnmModel** createAnmModels(const char* path, TAnmModelData* data, std::int32_t count, std::uint32_t flags,
                            std::uint32_t loaderFlags);
TAnmModel* createAnmModel(const char* path, TAnmModelData* data, std::uint32_t flags, std::uint32_t loaderFlags);
TAnmModel** createAnmModelsWithAnims(const char* folder, const char* path, std::int32_t count, std::uint32_t flags,
                                     std::uint32_t loaderFlags);
TAnmModel* createAnmModelWithAnims(const char* folder, const char* path, std::uint32_t flags,
                                   std::uint32_t loaderFlags);

// Binds a texture-SRT animation to the model's materials and attaches it (making the texture
// matrices a material lacks), giving every material a fresh animator first when `freshAnimators`.
void attachTexSRTAnimToModel(Z3DModelResource* model, Z3DAnimTexSRT* anim, bool freshAnimators);

// Texture-SRT animations played straight on a model resource.
class TMatAnmSet {
public:
  TMatAnmSet(std::int32_t count, Z3DModelResource* model);
  void setAnm(std::int32_t n, Z3DAnimTexSRT* anim);
  void update();

  std::int32_t mCount;
  std::vector<Z3DAnimTexSRT*> mAnims;
  Z3DModelResource* mModel;
  std::vector<Z3DFramePlayer> mFrames;
};
