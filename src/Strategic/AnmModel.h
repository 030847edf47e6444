// The model and animation wrapper: one drawable instance bound to the animation lists of its
// model, playing up to six kinds of animation at once through one slot per kind (joint, cluster,
// material colour, texture pattern, texture SRT, TEV register), recording the display lists of
// materials no animation can touch once and locking them, and choosing the light type the model is
// drawn with. TAnmSwitchTable picks joint and pattern animations by row.
//
// Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "Strategic/AnmModelData.h"
#include "Strategic/AnmSoundFrameSource.h"
#include "Z3D/Z3DAnimation.h"

struct Z3DModelInstance;
struct Z3DJointMatrixCalc;
class Z3DDeformData;
class TCollisionTriangle;
struct TAnmBlendHolder;
class Z3DAnimTransform;

// Animation kinds of the wrapper.
enum : std::int32_t { kAnmBck, kAnmBlk, kAnmBpk, kAnmBtp, kAnmBtk, kAnmBrk, kAnmKinds };

// The marker value of a material no animation drives.
inline constexpr std::int16_t kAnmNotAnimated = 50;
// The marker that marks material m: m itself, except that material 50 takes another value so
// that it does not read as the sentinel.
constexpr std::int16_t anmMarkerFor(std::int32_t m) {
  return m == kAnmNotAnimated ? static_cast<std::int16_t>(-kAnmNotAnimated) : static_cast<std::int16_t>(m);
}

class TAnmSlot {
public:
  TAnmSlot(TAnmList* list) : mList(list) { mFrame.reset(0); }
  virtual ~TAnmSlot() = default;

  virtual void setModel(Z3DModelInstance* model) { mModel = model; }
  virtual void apply() {}
  virtual void remove() {}
  virtual void mapMaterials(std::int16_t* markers) {}
  virtual void markMaterials(std::int16_t* markers) {}
  virtual void setByIndex(std::int32_t index, std::int16_t* markers);
  virtual void setByName(const char* name, std::int16_t* markers) { setByIndex(lookup(name), markers); }
  virtual const char* matchExtension(const char* fileName) const = 0;

  std::int32_t lookup(const char* name) const { return mList != nullptr ? mList->lookup(name) : -1; }

  std::int32_t mIndex = -1;
  Z3DFramePlayer mFrame;
  Z3DModelInstance* mModel = nullptr;
  TAnmList* mList;
  Z3DAnimation* mAnim = nullptr;

protected:
  // Index, animation and frame control as every slot selects; false (slot idle) for an index
  // outside the list or an entry whose file did not load.
  bool select(std::int32_t index);
  std::uint16_t materialCount() const;
  void markIndexTable(const std::uint16_t* table, std::uint32_t count, std::int16_t* markers) const;
  void mapNames(const Z3DMaterialEntries& entries, std::uint32_t count, bool storeIndex, std::int16_t* markers) const;
  // mapNames over each animation of the list of that kind; markIndexTable of the selected one.
  template <typename A>
  void mapListNames(std::uint32_t kind, bool storeIndex, std::int16_t* markers) const;
  template <typename A>
  void markSelected(std::uint32_t kind, std::int16_t* markers) const;
};

// The joint slot also answers the owner's sound animation: its frame and rate while it plays.
class TAnmSlotBck : public TAnmSlot, public TAnmSoundFrameSource {
public:
  TAnmSlotBck(TAnmList* list, std::uint16_t joint) : TAnmSlot(list), mJoint(joint) {}
  ~TAnmSlotBck() override;

  bool anmSoundFrame(float* frame, float* rate) const override;

  void setModel(Z3DModelInstance* model) override;
  void apply() override;
  void remove() override;
  void setByIndex(std::int32_t index, std::int16_t* markers) override;
  const char* matchExtension(const char* fileName) const override;
  void setCalcMode(std::int32_t mode);
  // Blending (calculation mode 2): a timed fade over n sixtieths of a second from each selection
  // on (the first call's duration stays), or a weight the owner sets.
  void startBlend(std::int32_t n);
  void enableManualBlend();
  float getBlendWeight() const;
  void setBlendWeight(float weight);
  Z3DAnimTransform* getBlendAnm() const;
  void setBlendAnm(Z3DAnimTransform* anim);
  float getBlendAnmFrame() const;

  std::uint16_t mJoint;
  std::uint8_t mCalcMode = 1;
  Z3DJointMatrixCalc* mCalc0 = nullptr;
  Z3DJointMatrixCalc* mCalc1 = nullptr;
  TAnmBlendHolder* mBlend = nullptr;
  Z3DJointMatrixCalc* mCustomCalc = nullptr;
};

// One row of links per animation of a list, made on the current heap. A heap may refuse: the rows
// it refused stay null and their animations are never attached.
template <typename Link>
struct TAnmLinkRows {
  TAnmLinkRows() = default;
  TAnmLinkRows(const TAnmLinkRows&) = delete;
  TAnmLinkRows& operator=(const TAnmLinkRows&) = delete;
  ~TAnmLinkRows() { clear(); }
  void clear() {
    for (std::uint32_t i = 0; mRows != nullptr && i < mCount; ++i) delete[] mRows[i];
    delete[] mRows;
    delete[] mSizes;
    mRows = nullptr;
    mSizes = nullptr;
    mCount = 0;
  }
  // The links of row i (0 for a row that is not there).
  std::uint16_t size(std::int32_t i) const { return row(i) != nullptr ? mSizes[i] : 0; }
  Link* row(std::int32_t i) const {
    return mRows != nullptr && i >= 0 && static_cast<std::uint32_t>(i) < mCount ? mRows[i] : nullptr;
  }
  Link** mRows = nullptr;
  std::uint16_t* mSizes = nullptr;
  std::uint32_t mCount = 0;
};

class TAnmSlotBlk : public TAnmSlot {
public:
  using TAnmSlot::TAnmSlot;
  void apply() override;
  void remove() override;
  void setByIndex(std::int32_t index, std::int16_t* markers) override;
  const char* matchExtension(const char* fileName) const override;

  Z3DDeformData* mDeformer = nullptr;
};

class TAnmSlotBpk : public TAnmSlot {
public:
  explicit TAnmSlotBpk(TAnmList* list);
  void apply() override;
  void remove() override;
  void mapMaterials(std::int16_t* markers) override;
  void markMaterials(std::int16_t* markers) override;
  const char* matchExtension(const char* fileName) const override;

  TAnmLinkRows<Z3DColorLink> mLinks;
};

class TAnmSlotBtp : public TAnmSlot {
public:
  explicit TAnmSlotBtp(TAnmList* list);
  void apply() override;
  void remove() override;
  void mapMaterials(std::int16_t* markers) override;
  void markMaterials(std::int16_t* markers) override;
  const char* matchExtension(const char* fileName) const override;

  TAnmLinkRows<Z3DTexPatternLink> mLinks;
};

class TAnmSlotBtk : public TAnmSlot {
public:
  explicit TAnmSlotBtk(TAnmList* list);
  void apply() override;
  void remove() override;
  void mapMaterials(std::int16_t* markers) override;
  void markMaterials(std::int16_t* markers) override;
  const char* matchExtension(const char* fileName) const override;

  TAnmLinkRows<Z3DTexSRTLink> mLinks;
};

class TAnmSlotBrk : public TAnmSlot {
public:
  explicit TAnmSlotBrk(TAnmList* list);
  void apply() override;
  void remove() override;
  void mapMaterials(std::int16_t* markers) override;
  void markMaterials(std::int16_t* markers) override;
  const char* matchExtension(const char* fileName) const override;

  TAnmLinkRows<Z3DTevRegLink> mColorLinks;
  TAnmLinkRows<Z3DTevRegLink> mKonstLinks;
};

class TAnmModel {
public:
  explicit TAnmModel(TAnmModelData* data);
  ~TAnmModel();
  TAnmModel(const TAnmModel&) = delete;
  TAnmModel& operator=(const TAnmModel&) = delete;

  // Flag 0x10000 leaves locking disabled.
  void setModel(Z3DModelInstance* model, std::uint32_t flags);
  // Flag 2: updateAndCalc; 4: view calc; 0x200: entry.
  void perform(std::uint32_t flags, void* context);
  void updateFrames();
  void updateAndCalc();
  void calc();
  void applyJointAnims();
  void removeJointAnims();
  void viewCalc();
  void entry();
  void updateMaterialFrames();

  void setBck(const char* name);
  void setBckByIndex(std::int32_t i);
  void setBpk(const char* name);
  void setBpkByIndex(std::int32_t i);
  void setBtp(const char* name);
  void setBtpByIndex(std::int32_t i);
  void setBtk(const char* name);
  void setBtkByIndex(std::int32_t i);
  void setBrk(const char* name);
  void setBrkByIndex(std::int32_t i);
  void setBlk(const char* name);
  void setBlkByIndex(std::int32_t i);
  void setAnmByName(const char* name, std::int32_t kind);
  void setAnmRate(float rate, std::int32_t kind);

  Z3DFramePlayer* getAnmFrameCtrl(std::int32_t kind) const;
  std::int32_t getCurAnmIndex(std::int32_t kind) const;
  bool isCurAnmIndex(std::int32_t i, std::int32_t kind) const;
  bool isCurBckIndex(std::int32_t i) const;
  bool checkCurAnm(const char* name, std::int32_t kind) const;
  bool hasAnm(const char* name, std::int32_t kind) const;
  bool isAnmFinished(std::int32_t kind) const;
  bool willAnmEnd(std::int32_t kind, const char* extraName) const;
  bool bckPassedFrame(float frame) const;

  void rebuildStaticMaterials();
  void updateStaticMaterials();
  void unlockAnimatedMaterials();
  void unlockMaterials();
  void rebuildAnimatedMaterials();
  void setJointCallback(std::uint16_t joint, void (*callback)(Z3DNode*, std::int32_t));

  void setLightType(std::int16_t type) { mLightType = type; }
  void updateLightType(const TCollisionTriangle* ground, const Vec& position);
  void setLightSet(std::int32_t n);

  // The slot of a kind, null when the data has no animation of it.
  TAnmSlot* slot(std::int32_t kind) const { return kind >= 0 && kind < kAnmKinds ? mSlots[kind] : nullptr; }
  // Whether material m is to be recorded once and locked.
  bool isStatic(std::uint32_t m) const;

  TAnmModelData* mData;
  Z3DModelInstance* mModel = nullptr;
  Z3DJointMatrixCalc* mRootCalc = nullptr;
  TAnmSlotBck* mBck = nullptr;
  // One per extra target of the data, null where the heap refused.
  TAnmArray<TAnmSlotBck*> mExtraBcks;
  TAnmSlotBpk* mBpk = nullptr;
  TAnmSlotBtp* mBtp = nullptr;
  TAnmSlotBtk* mBtk = nullptr;
  TAnmSlotBrk* mBrk = nullptr;
  TAnmSlotBlk* mBlk = nullptr;
  TAnmSlot* mSlots[kAnmKinds] = {};
  TAnmArray<std::int16_t> mAnmMarkers;
  TAnmArray<std::uint16_t> mTexMtxMarkers;
  std::int32_t mMaterialCount = 0;
  std::uint8_t mLockingEnabled = 0;
  std::uint8_t mActive = 1;
  std::int32_t mLightType = 0xFFFF;
  std::uint8_t mAutoLightType = 1;
  std::int32_t mLightSetIndex = 1;

private:
  void setMaterialKind(TAnmSlot* s, std::int32_t index, const char* name, bool byName);
};

// Rows of {joint animation column 0, joint animation column 1, pattern column 0, pattern column 1};
// a row whose first value is below -1 ends the table. Remaps are {from, to} pairs ended by a
// negative from.
class TAnmSwitchTable {
public:
  TAnmSwitchTable(TAnmModel* owner, const std::int32_t* rows, std::int32_t column, float unused);
  // True when the joint animation changed.
  bool setRow(std::int32_t row);
  bool setBckRow(std::int32_t row);
  bool setBtpRow(std::int32_t row);

  TAnmModel* mOwner;
  const std::int32_t* mRows;
  std::int32_t mColumn;
  float mUnused;
  std::int32_t mRowCount = 0;
  std::int32_t mCurrentRow = -1;
  const std::int32_t* mJointRemap = nullptr;
  const std::int32_t* mPatternRemap = nullptr;

private:
  std::int32_t value(std::int32_t row, std::int64_t column) const;
};
