// Animations: passive tables in a converted animation file that their owner samples at a frame
// (full-frame tables and Hermite keys), the frame player that owners advance, and the material
// animator that applies material animations. The objects point into the file image, which must
// stay allocated and unmoved while they live; the loader (Z3DAnimLoader) checked every track
// against its value table, and the getters answer defaults for entries beyond their counts.
#pragma once

#include <cstdint>

#include "Z3D/Z3DTexMatrix.h"
#include "Z3D/Z3DTransform.h"
#include "nimbus/gx/objects.h"

class ZTLNameTable;
class Z3DMaterial;
class Z3DModelResource;

// Frame counter with start, end, loop start, rate and five play modes: 0 once, 1 once and rewind,
// 2 loop, 3 forward and back once, 4 forward and back for ever; other modes only advance.
struct Z3DFramePlayer {
  virtual ~Z3DFramePlayer() = default;

  // Loop mode 2, state 0, start 0, end `end`, loop start 0, rate 1, frame 0.
  void reset(std::int16_t end);
  // One step; the state tells what happened in it (0 none, 1 stopped at an end, 2 wrapped or
  // turned back at the start).
  void advance();
  // Whether frame x is crossed by the next step.
  bool passed(float x) const;

  std::uint8_t mMode = 2;
  std::uint8_t mState = 0;
  std::int16_t mStart = 0;
  std::int16_t mEnd = 0;
  std::int16_t mLoopStart = 0;
  float mRate = 1.0f;
  float mFrame = 0.0f;
};

// A keyed track: key count, first value index, tangent mode (0: {frame, value, tangent} keys,
// else {frame, value, in-tangent, out-tangent}).
struct Z3DKeyTrack {
  std::uint16_t mCount;
  std::uint16_t mFirst;
  std::uint16_t mTangentMode;
};
static_assert(sizeof(Z3DKeyTrack) == 6);

// A full-frame track: one value per frame.
struct Z3DFullTrack {
  std::uint16_t mCount;
  std::uint16_t mFirst;
};
static_assert(sizeof(Z3DFullTrack) == 4);

// Sampling at frame f: keyed tracks by their keys (count 0 gives `fallback`), full-frame tracks by
// the value of the frame (clamped to the track; a frame that is not a number takes the first).
float Z3DSampleKeyed(const Z3DKeyTrack& track, const float* values, float frame, float fallback);
float Z3DSampleKeyed(const Z3DKeyTrack& track, const std::int16_t* values, float frame, float fallback);
template <typename T>
T Z3DSampleFull(const Z3DFullTrack& track, const T* values, float frame) {
  if (!(frame >= 0.0f)) return values[track.mFirst];
  if (frame >= static_cast<float>(track.mCount)) return values[track.mFirst + track.mCount - 1];
  return values[track.mFirst + static_cast<std::uint32_t>(frame)];
}

class Z3DAnimation {
public:
  // Kinds: 0 joint transform, 1 material colour, 2 texture pattern, 3 cluster, 4 texture SRT,
  // 5 TEV registers, 6 visibility, 7 vertex colour.
  explicit Z3DAnimation(std::uint32_t kind) : mKind(kind) {}
  virtual ~Z3DAnimation() = default;

  std::uint8_t mLoopMode = 0;  // from the file; informative only
  std::int16_t mFrameCount = 0;
  float mFrame = 0.0f;  // set by the owner
  std::uint32_t mKind;
};

// ---- Joint transforms ------------------------------------------------------------------------------

class Z3DAnimTransform : public Z3DAnimation {
public:
  Z3DAnimTransform() : Z3DAnimation(0) {}
  // Joint `joint`'s transform at the current frame; the default transform (scale 1, no rotation,
  // no translation) for a joint the animation does not have.
  virtual void getTransform(std::uint16_t joint, Z3DTransformInfo& out) const = 0;

  const float* mScales = nullptr;
  const std::int16_t* mRotations = nullptr;
  const float* mTranslations = nullptr;
  std::uint16_t mJointCount = 0;
};

class Z3DAnimTransformKey : public Z3DAnimTransform {
public:
  void getTransform(std::uint16_t joint, Z3DTransformInfo& out) const override {
    getTransformAt(mFrame, joint, out);
  }
  virtual void getTransformAt(float frame, std::uint16_t joint, Z3DTransformInfo& out) const;

  std::uint32_t mRotationExponent = 0;
  const Z3DKeyTrack* mJoints = nullptr;  // 9 per joint: for x, y, z the scale, rotation, translation
};

class Z3DAnimTransformFull : public Z3DAnimTransform {
public:
  void getTransform(std::uint16_t joint, Z3DTransformInfo& out) const override;

  const Z3DFullTrack* mJoints = nullptr;
};

// ---- Material colours ------------------------------------------------------------------------------

// Entries that animate materials, named by a material name table and bound to a model's materials
// through the material index table. The table is the entries' own copy of the file's: binding
// writes it, and in the file its bytes may be shared with tables that were checked at load.
struct Z3DMaterialEntries {
  Z3DMaterialEntries() = default;
  Z3DMaterialEntries(const Z3DMaterialEntries&) = delete;
  Z3DMaterialEntries& operator=(const Z3DMaterialEntries&) = delete;
  ~Z3DMaterialEntries() { delete[] mMaterialIndex; }

  // Index table[i] = the model's material of entry i's name (0xFFFF when it has none).
  void bind(const Z3DModelResource& model);

  std::uint16_t mCount = 0;
  std::uint16_t* mMaterialIndex = nullptr;
  ZTLNameTable* mNames = nullptr;
};

class Z3DAnimColor : public Z3DAnimation {
public:
  Z3DAnimColor() : Z3DAnimation(1) {}
  ~Z3DAnimColor() override;
  virtual void getColor(std::uint16_t entry, GXColor* out) const = 0;
  void bindMaterials(const Z3DModelResource& model) { mEntries.bind(model); }

  std::uint16_t mUnread[4] = {};
  Z3DMaterialEntries mEntries;
};

class Z3DAnimColorKey : public Z3DAnimColor {
public:
  void getColor(std::uint16_t entry, GXColor* out) const override;

  const std::int16_t* mValues[4] = {};  // red, green, blue, alpha
  const Z3DKeyTrack* mTracks = nullptr;  // 4 per entry
};

class Z3DAnimColorFull : public Z3DAnimColor {
public:
  void getColor(std::uint16_t entry, GXColor* out) const override;

  const std::uint8_t* mValues[4] = {};
  const Z3DFullTrack* mTracks = nullptr;
};

// ---- Cluster weights ----------------------------------------------------------------------------------

class Z3DAnimCluster : public Z3DAnimation {
public:
  Z3DAnimCluster() : Z3DAnimation(3) {}
  // Weight `entry` at the current frame; 1 for an entry the animation does not have.
  virtual float getWeight(std::uint16_t entry) const = 0;

  const float* mWeights = nullptr;
  std::uint16_t mCount = 0;
};

class Z3DAnimClusterKey : public Z3DAnimCluster {
public:
  float getWeight(std::uint16_t entry) const override;
  const Z3DKeyTrack* mTracks = nullptr;
};

class Z3DAnimClusterFull : public Z3DAnimCluster {
public:
  float getWeight(std::uint16_t entry) const override;
  const Z3DFullTrack* mTracks = nullptr;
};

// ---- Vertex colours -------------------------------------------------------------------------------------

struct Z3DVtxColorList {
  std::uint16_t mCount;
  const std::uint16_t* mIndices;
};

class Z3DAnimVtxColor : public Z3DAnimation {
public:
  Z3DAnimVtxColor() : Z3DAnimation(7) {}
  ~Z3DAnimVtxColor() override;
  virtual void getColor(std::uint32_t set, std::uint16_t entry, GXColor* out) const = 0;

  std::uint16_t mCount[2] = {};
  Z3DVtxColorList* mLists[2] = {};  // at least one element each
};

class Z3DAnimVtxColorKey : public Z3DAnimVtxColor {
public:
  void getColor(std::uint32_t set, std::uint16_t entry, GXColor* out) const override;
  const Z3DKeyTrack* mTracks[2] = {};  // 4 per entry
  const std::int16_t* mValues[4] = {};
};

class Z3DAnimVtxColorFull : public Z3DAnimVtxColor {
public:
  void getColor(std::uint32_t set, std::uint16_t entry, GXColor* out) const override;
  const Z3DFullTrack* mTracks[2] = {};
  const std::uint8_t* mValues[4] = {};
};

// ---- Texture patterns, texture SRT, TEV registers, visibility -------------------------------------------

// A texture-pattern entry of the file: its track, the texture-number slot of the material it drives.
struct Z3DTexPatternEntry {
  Z3DFullTrack mTrack;
  std::uint8_t mSlot;
  std::uint8_t mUnread;
  std::uint16_t mUnread2;
};
static_assert(sizeof(Z3DTexPatternEntry) == 8);

class Z3DAnimTexPattern : public Z3DAnimation {
public:
  Z3DAnimTexPattern() : Z3DAnimation(2) {}
  ~Z3DAnimTexPattern() override;
  // Entry `entry`'s texture index at the current frame; unchanged for an entry it does not have.
  void getTexNo(std::uint16_t entry, std::uint16_t* out) const;
  void bindMaterials(const Z3DModelResource& model) { mEntries.bind(model); }

  const std::uint16_t* mValues = nullptr;
  const Z3DTexPatternEntry* mTracks = nullptr;
  std::uint16_t mUnread = 0;
  Z3DMaterialEntries mEntries;
};

// One set of texture-matrix tracks of a texture SRT animation.
struct Z3DTexSRTSet {
  std::uint16_t mTrackCount = 0;  // 3 per animated texture matrix
  std::uint16_t mUnread[3] = {};
  const Z3DKeyTrack* mTracks = nullptr;  // 9 per entry
  Z3DMaterialEntries mEntries;             // mCount = mTrackCount / 3
  const std::uint8_t* mTexMatrixIds = nullptr;  // 0xFF: none
  const float* mCenters = nullptr;              // 3 per entry
  const float* mScales = nullptr;
  const std::int16_t* mRotations = nullptr;
  const float* mTranslations = nullptr;
};

class Z3DAnimTexSRT : public Z3DAnimation {
public:
  Z3DAnimTexSRT() : Z3DAnimation(4) {}
  ~Z3DAnimTexSRT() override;
  // Entry `entry`'s scale, rotation and translation at `frame`.
  void getSRT(float frame, std::uint16_t entry, Z3DTexSRT* out) const;
  void bindMaterials(const Z3DModelResource& model);
  std::uint16_t entryCount() const { return mSets[0].mEntries.mCount; }

  std::uint32_t mRotationExponent = 0;
  Z3DTexSRTSet mSets[2];  // the second one's names are null when the file has none
  std::uint8_t mModeFlag = 0;
};

// A TEV register or constant colour entry: the four keyed tracks and the register it drives.
struct Z3DTevRegEntry {
  Z3DKeyTrack mTracks[4];
  std::uint8_t mRegister;
  std::uint8_t mPad[3];
};
static_assert(sizeof(Z3DTevRegEntry) == 28);

class Z3DAnimTevReg : public Z3DAnimation {
public:
  Z3DAnimTevReg() : Z3DAnimation(5) {}
  ~Z3DAnimTevReg() override;
  void getColorReg(std::uint16_t entry, GXColorS10* out) const;
  void getKonstColor(std::uint16_t entry, GXColor* out) const;
  void bindMaterials(const Z3DModelResource& model);

  std::uint16_t mUnread[8] = {};
  Z3DMaterialEntries mRegisters;
  Z3DMaterialEntries mKonsts;
  const Z3DTevRegEntry* mRegisterTracks = nullptr;
  const Z3DTevRegEntry* mKonstTracks = nullptr;
  const std::int16_t* mRegisterValues[4] = {};
  const std::int16_t* mKonstValues[4] = {};
};

class Z3DAnimVisibility : public Z3DAnimation {
public:
  Z3DAnimVisibility() : Z3DAnimation(6) {}

  std::uint16_t mCount = 0;
  std::uint16_t mUnread = 0;
  const Z3DFullTrack* mTracks = nullptr;
  const std::uint8_t* mValues = nullptr;
};

// ---- The material animator ---------------------------------------------------------------------------

// Link records of animator slots: an entry of an animation.
struct Z3DColorLink {
  std::uint16_t mEntry;
  Z3DAnimColor* mAnim;
};
struct Z3DTexSRTLink {
  std::uint16_t mEntry;
  Z3DAnimTexSRT* mAnim;
};
struct Z3DTevRegLink {
  std::uint16_t mEntry;
  Z3DAnimTevReg* mAnim;
};
class Z3DTexPatternLink {
public:
  virtual ~Z3DTexPatternLink() = default;
  virtual void getTexNo(std::uint16_t* out) const { mAnim->getTexNo(mEntry, out); }

  std::uint16_t mEntry = 0;
  Z3DAnimTexPattern* mAnim = nullptr;
};

// The animations that drive one material.
class Z3DMaterialAnimator {
public:
  virtual ~Z3DMaterialAnimator() = default;
  // Material colours, texture numbers, TEV registers 0 to 2, constant colours, then texture SRTs.
  virtual void calc(Z3DMaterial* material) const;
  // Clears every slot.
  void init();

  const Z3DColorLink* mColor[2] = {};
  const Z3DTexSRTLink* mTexMatrix[8] = {};
  const Z3DTexPatternLink* mTexNo[8] = {};
  const Z3DTevRegLink* mTevColor[4] = {};
  const Z3DTevRegLink* mKonstColor[4] = {};
};
