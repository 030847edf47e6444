// Camera kinds: the kind table, the kind families, the parameter blocks read from "/Camera/" and
// the working parameter record the solver reads.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <new>

#include "System/ParamBlock.h"

// Sizes the name table and the blend entries of each block, and bounds the family tests.
inline constexpr std::int32_t kCameraKindCount = 73;
// Equal to the count, so it is the first number past the table: it has no name, no block file name
// and no family, and inbetFrames gives 1 for it. Adding a kind to the table means moving this
// number too.
inline constexpr std::int32_t kCameraKindAnimation = 73;

// Kind numbers the code names.
enum ECameraKind : std::int32_t {
  // Each value is an index into the name table in CameraKinds.cpp and a member of the family lists
  // there, so renumbering one place alone would pair a kind with another kind's file and families.
  // Some table entries, such as 22 to 37, have no enumerator and are reached by number only.
  kCamFollow = 0, kCamParallel = 1, kCamMultiPlayer = 2, kCamWallJump = 3, kCamHipAttack = 4, kCamRocketJump = 5,
  kCamWire = 6, kCamLNormal = 7, kCamMareUnderGround = 8, kCamDefiniteD2 = 9, kCamTalkE = 10, kCamLeanMirror = 11,
  kCamTalkA = 12, kCamUnderGround = 13, kCamIndoor = 14, kCamHang = 15, kCamWireHang = 16, kCamSandBird = 17,
  kCamHovering = 18, kCamJumpCode = 19, kCamCalvetta = 20, kCamClimb = 21, kCamExMap0 = 38, kCamSlider = 42,
  kCamDiving = 43, kCamTurbo = 44, kCamTalkB = 45, kCamJetCoaster = 46, kCamSurfing = 48, kCamSwimming = 49,
  kCamClimbJump = 50, kCamLookDown = 51, kCamRailFence = 52, kCamBossGeso = 57, kCamFence = 60,
  kCamMonteFence = 61, kCamMonteHang = 62, kCamTalkC = 63, kCamTalkD = 64, kCamTowerE = 65, kCamCalvettaB = 66,
  kCamCancan = 67, kCamAquaticTurbo = 68, kCamFollowD = 69, kCamParallelC = 71,
};

// The kind's name ("Follow" for 0); null outside 0..72.
const char* cameraKindName(std::int32_t kind);

// This one is a plain comparison with a single kind; the family tests after it look the kind up in
// bit sets. All of them give false for a number outside 0..72.
bool isLNormalKind(std::int32_t kind);
bool isTalkKind(std::int32_t kind);
bool isFixedKind(std::int32_t kind);
bool isDefiniteKind(std::int32_t kind);
bool isTowerKind(std::int32_t kind);
bool isFollowKind(std::int32_t kind);
bool isPlayerFollowingKind(std::int32_t kind);
bool isKeptInHipDropKind(std::int32_t kind);
bool isSlopeFollowingKind(std::int32_t kind);
bool isWithoutHeightFollowKind(std::int32_t kind);

// The kind entries the working record copies, in file order: type, name, default.
#define KVR_CAMERA_KIND_ENTRIES(X)                                    \
  X(float, mSLFovy, 50.0f)                                            \
  X(float, mSLNearClip, 10.0f)                                        \
  X(float, mSLDistMin, 450.0f)                                        \
  X(float, mSLDistMax, 2000.0f)                                       \
  X(float, mSLCushionMin, 350.0f)                                     \
  X(float, mSLCushionMax, 600.0f)                                     \
  X(std::int16_t, mSLXAngleMin, 894)                                  \
  X(std::int16_t, mSLXAngleMax, 10000)                                \
  X(float, mSLXRotRatioManualSpeed, 0.01f)                            \
  X(std::int16_t, mSLYAngleManualSpeedXMin, 250)                      \
  X(std::int16_t, mSLYAngleManualSpeedXMax, 250)                      \
  X(float, mSLAtOffsetY, kCameraAtOffsetY)                            \
  X(float, mSLXRotRatioAtOffsetY, 0.0f)                               \
  X(float, mSLTargetAtJumpOffsetY, -100.0f)                           \
  X(float, mSLAtJumpOffsetSpeed, 20.0f)                               \
  X(float, mSLHeightPanChaseRateY, 0.0f)                              \
  X(float, mSLSecureViewChase, 0.01f)                                 \
  X(float, mSLSecureViewDistXMin, 0.0f)                               \
  X(float, mSLSecureViewDistZMin, 0.0f)                               \
  X(float, mSLSecureViewDistXMax, 0.0f)                               \
  X(float, mSLSecureViewDistZMax, 0.0f)                               \
  X(float, mSLHoldAddDistXZMin, 350.0f)                               \
  X(float, mSLHoldAddDistXZMax, 0.0f)                                 \
  X(std::int16_t, mSLHoldOffsetAngleXMin, 0)                          \
  X(std::int16_t, mSLHoldOffsetAngleXMax, 0)                          \
  X(std::int16_t, mSLOffsetAngleX, 0)                                 \
  X(std::int16_t, mSLOffsetAngleY, 0)                                 \
  X(float, mSLOffsetLookatXZ, 0.0f)                                   \
  X(std::int16_t, mSLMaxAddAngleY, 0)                                 \
  X(std::int32_t, mSLAutoChaseStartFrame, 0)                          \
  X(std::int32_t, mSLAutoChaseCompleteFrame, 0)                       \
  X(float, mSLFollowSpeedXmin, 3.5f)                                  \
  X(float, mSLFollowSpeedXmax, 1.0f)                                  \
  X(float, mSLJumpFollowSpeedXmin, 2.0f)                              \
  X(float, mSLJumpFollowSpeedXmax, 0.0f)                              \
  X(float, mSLObstructMaginfXmin, 1.5f)                               \
  X(float, mSLObstructMaginfXmax, 1.2f)                               \
  X(float, mSLInHouseMaginfXmin, 1.7f)                                \
  X(float, mSLInHouseMaginfXmax, 1.3f)                                \
  X(float, mSLLFollowMaginfXmin, 4.0f)                                \
  X(float, mSLLFollowMaginfXmax, 1.5f)                                \
  X(float, mSLPosChaseRateXZ, 0.04f)                                  \
  X(float, mSLPosChaseRateXZ_C, 0.3f)                                 \
  X(float, mSLPosChaseRateY, 0.08f)                                   \
  X(float, mSLPosChaseRateY_C, 0.3f)                                  \
  X(float, mSLAtChaseRateXZ, 0.1f)                                    \
  X(float, mSLAtChaseRateY, 0.03f)

// The default look-point height: the float with the bits 0x430565E3 (133.398).
inline constexpr float kCameraAtOffsetY = std::bit_cast<float>(0x430565E3u);

// The working parameter record: the kind entries, without the blend frames.
struct TCameraParams {
// X(float, mSLFovy, 50.0f) becomes "float mSLFovy = 50.0f;", so a default-constructed record holds
// the listed defaults. The list names kCameraAtOffsetY, which is resolved where the macro is
// expanded; that constant therefore has to be declared before this struct.
#define KVR_CAMERA_FIELD(type, name, value) type name = value;
  KVR_CAMERA_KIND_ENTRIES(KVR_CAMERA_FIELD)
#undef KVR_CAMERA_FIELD

  // Linear interpolation of a Min/Max pair by the ratio; angles truncate.
  static float lerp(float min, float max, float ratio) { return min + (max - min) * ratio; }
  // The subtraction is done in int, so even the widest pair of 16-bit angles does not overflow.
  // With the defaults 894 and 10000, a ratio of 0.3 gives about 3625.8, cut to 3625. The ratio is
  // not clamped here: one outside 0..1 runs past the ends of the pair.
  static std::int16_t lerpAngle(std::int16_t min, std::int16_t max, float ratio) {
    return static_cast<std::int16_t>(static_cast<std::int32_t>(min + (max - min) * ratio));
  }
  // With the defaults 450 and 2000, ratio 0.5 gives 1225.
  float distance(float ratio) const { return lerp(mSLDistMin, mSLDistMax, ratio); }
  // Uses the same ratio as distance() but its own pair: the defaults 350 and 600 give 475 at 0.5.
  float cushion(float ratio) const { return lerp(mSLCushionMin, mSLCushionMax, ratio); }
  // The result is in 16-bit angle units, 65536 to the full turn: the defaults run from about 4.9
  // degrees at ratio 0 to about 54.9 degrees at ratio 1.
  std::int16_t pitch(float ratio) const { return lerpAngle(mSLXAngleMin, mSLXAngleMax, ratio); }
};

// One kind's block: "/Camera/kind<Name>.prm".
class TCameraKindBlock : public TParamBlock {
public:
  // Gives the entries their defaults but no file; setKind has to follow before the block has a
  // path to be read from.
  TCameraKindBlock();
  // Names the block's file after its kind.
  void setKind(std::int32_t kind);
  // A copy would go wrong twice over: every entry is built with a pointer to its own block, and
  // mPath points into the block's own mPathBuffer.
  TCameraKindBlock(const TCameraKindBlock&) = delete;
  TCameraKindBlock& operator=(const TCameraKindBlock&) = delete;
  // Writes every field of *out, so nothing of an earlier kind survives in the record. Blend frames
  // are not part of it and are asked for through inbetFrames.
  void copyTo(TCameraParams* out) const;
  // Blend frames from this kind to that one; 1 for a kind outside 0..72.
  std::int16_t inbetFrames(std::int32_t toKind) const;

// X(float, mSLFovy, 50.0f) becomes an entry built with this block, the string "mSLFovy" and 50.0f.
// The string is made from the member's name, so renaming a member also renames its entry. The same
// list makes the record's fields and the copying in copyTo, so one new line in it extends all
// three together.
#define KVR_CAMERA_ENTRY(type, name, value) TParamT<type> name{this, #name, value};
  KVR_CAMERA_KIND_ENTRIES(KVR_CAMERA_ENTRY)
#undef KVR_CAMERA_ENTRY
  ~TCameraKindBlock();
  // The storage is declared as bytes, so std::launder is needed to reach the entry that the
  // constructor placed there. kind is not checked and must be 0..72; the reference is valid from
  // the constructor's loop until the destructor's.
  TParamT<std::int16_t>& inbet(std::int32_t kind) {
    return *std::launder(reinterpret_cast<TParamT<std::int16_t>*>(mInbet[kind]));
  }
  // Same access for a const block, under the same range rule.
  const TParamT<std::int16_t>& inbet(std::int32_t kind) const {
    return *std::launder(reinterpret_cast<const TParamT<std::int16_t>*>(mInbet[kind]));
  }

private:
  // The 73 blend-frame entries, made in place: one allocation per block instead of 74.
  alignas(TParamT<std::int16_t>) unsigned char mInbet[kCameraKindCount][sizeof(TParamT<std::int16_t>)];
  // Has to live as long as the block, because mPath points here after setKind. The longest path,
  // for MareUnderGround, is 31 characters plus the terminator.
  char mPathBuffer[48];
};

// "/Camera/camera_normal.prm", for all kinds.
class TCameraNormalBlock : public TParamBlock {
public:
  // The path is a string literal and the same for every instance, so unlike a kind block this one
  // needs no naming step after construction.
  TCameraNormalBlock() : TParamBlock("/Camera/camera_normal.prm") {}
  TParamT<float> mXRotStart{this, "mXRotStart", 0.2f};
  TParamT<float> mPanAfterMagnif{this, "mPanAfterMagnif", 0.01f};
  TParamT<float> mPanAfterMinHeight{this, "mPanAfterMinHeight", 1.5f};
  TParamT<std::int16_t> mPanWarpAngleX{this, "mPanWarpAngleX", -10000};
  TParamT<float> mSLMinCushionXZ{this, "mSLMinCushionXZ", 300.0f};
  TParamT<float> mSLWallCheckRadius{this, "mSLWallCheckRadius", 80.0f};
  TParamT<float> mSLWallRevisionRatio{this, "mSLWallRevisionRatio", 1.0f};
  TParamT<float> mGroundChangeY{this, "mGroundChangeY", 20.0f};
  TParamT<float> mSLGroundHeightNormal{this, "mSLGroundHeightNormal", 144.0f};
  TParamT<float> mSLGroundHeightReadyGun{this, "mSLGroundHeightReadyGun", 30.0f};
  TParamT<float> mSLRoofChangeY{this, "mSLRoofChangeY", 20.0f};
  TParamT<float> mSLRoofHeight{this, "mSLRoofHeight", 60.0f};
  // Held in 8 bits, so no value above 255 can be stored.
  TParamT<std::uint8_t> mInHouseMinFrame{this, "mInHouseMinFrame", 24};
  TParamT<std::int16_t> mYButtonRotateChase{this, "mYButtonRotateChase", 2};
  TParamT<std::int16_t> mLButtonRotateChase{this, "mLButtonRotateChase", 10};
  TParamT<std::int16_t> mSLAddAngleYSpeed{this, "mSLAddAngleYSpeed", 50};
  TParamT<float> mSLReproduceDemoNearClip{this, "mSLReproduceDemoNearClip", 30.0f};
  TParamT<std::int16_t> mSLHoldAngleXChase{this, "mSLHoldAngleXChase", 50};
  TParamT<float> mSLHoldDistChase{this, "mSLHoldDistChase", 0.02f};
  TParamT<std::int16_t> mSLAimAngleYChaseMin{this, "mSLAimAngleYChaseMin", 60};
  // The default is the largest value the type can hold, so it sets no bound of its own on a 16-bit
  // step.
  TParamT<std::int16_t> mSLAimAngleYChaseMax{this, "mSLAimAngleYChaseMax", 32767};
  // In 16-bit angle units this pair is about 87.2 degrees either way, short of the quarter turn
  // (16384) at which a line of sight is vertical and its yaw loses meaning.
  TParamT<std::int16_t> mSLLimitMinAngleX{this, "mSLLimitMinAngleX", -15872};
  TParamT<std::int16_t> mSLLimitMaxAngleX{this, "mSLLimitMaxAngleX", 15872};
  // 8192 is an eighth of a turn in 16-bit angle units, 45 degrees.
  TParamT<std::int16_t> mSLSlopeMaxAngleX{this, "mSLSlopeMaxAngleX", 8192};
  TParamT<std::int16_t> mSLSlopeSpeedAngleX{this, "mSLSlopeSpeedAngleX", 50};
  TParamT<float> mSLSlopeForwardDistXZ{this, "mSLSlopeForwardDistXZ", 50.0f};
};

// "/Camera/camera_bossA.prm": the lock-on.
class TCameraBossBlock : public TParamBlock {
public:
  TCameraBossBlock() : TParamBlock("/Camera/camera_bossA.prm") {}
  // The on default lies below the off default, 2500 against 4000, which leaves a band of 1500
  // between the two. The clip ratios that follow are paired the same way, 1.0 against 3.0.
  TParamT<float> mOnDist{this, "mOnDist", 2500.0f};
  TParamT<float> mOffDist{this, "mOffDist", 4000.0f};
  TParamT<float> mOnClipRatio{this, "mOnClipRatio", 1.0f};
  TParamT<float> mOffClipRatio{this, "mOffClipRatio", 3.0f};
  // A float, while mRotateYSpeed below it is a 16-bit integer; the two should not be assumed to
  // share a unit.
  TParamT<float> mOnDegree{this, "mOnDegree", 150.0f};
  TParamT<std::int16_t> mRotateYSpeed{this, "mRotateYSpeed", 300};
  TParamT<float> mRotateMinDistXZ{this, "mRotateMinDistXZ", 20.0f};
  TParamT<float> mRotateFastMinDistXZ{this, "mRotateFastMinDistXZ", 500.0f};
  TParamT<float> mRotateMagnifXmax{this, "mRotateMagnifXmax", 1.0f};
};
