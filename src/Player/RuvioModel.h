// What the player looks like: the body model with its thirteen named joints and eye materials,
// the five hand models, the body's 199 joint animations with their sound animations, the 24 eye
// animations, the two-channel blender over them and the player's own draw buffers. Made once by
// TRuvio::initModel; game thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "Player/RuvioAnimBlend.h"
#include "Player/RuvioAnimTable.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DPacketBuffer.h"

class Z3DModelResource;
struct Z3DModelInstance;
class TActorAnmSound;
class TMirrorModel;
class ZTLTexture;

namespace ruvio {

// The body's named joints, in the order of their index bytes.
enum : std::uint8_t {
  kJointCenter, kJointChest, kChainChest, kJointArmR1, kJointArmL1, kJointHandR, kJointHandL, kChainFootR, kJointFootR,
  kChainFootL, kJointFootL, kJointHead, kJointMHead, kNamedJointCount
};
inline constexpr std::uint8_t kNoJoint = 255;
inline constexpr std::uint16_t kNoMaterial = 0xFFFF;
// Hand models: right and left of set 2, right and left of set 3, right of set 4.
enum : std::uint8_t { kHand2R, kHand2L, kHand3R, kHand3L, kHand4R, kHandCount };
// The body's own hands, hidden while a hand set shows its models, and the shape always hidden.
inline constexpr std::uint16_t kBodyHandShapes[2] = {5, 6};
inline constexpr std::uint16_t kHiddenBodyShape = 4;
inline constexpr std::uint32_t kModelLoaderFlags = 0x10100000;
inline constexpr std::uint16_t kWaitRow = 195;

const char* namedJointName(std::uint8_t joint);
// The stage's goop texture for the skin, and the texture of the body, hands and caps it replaces.
extern const char* const kGraffitiPath;
extern const char* const kGraffitiDummy;
extern const char* const kHandModelPaths[kHandCount];
extern const char* const kBodyModelPath;

// The body's eye (texture-pattern) animations with their animator records, one per animated
// material.
struct TEyeAnm {
  Z3DAnimTexPattern* mAnm = nullptr;
  std::unique_ptr<Z3DTexPatternLink[]> mLinks;
  std::uint16_t mLinkCount = 0;
};

struct TRuvioModelSet {
  TRuvioModelSet();
  ~TRuvioModelSet();
  TRuvioModelSet(const TRuvioModelSet&) = delete;
  TRuvioModelSet& operator=(const TRuvioModelSet&) = delete;

  // What a row request did.
  enum class RowResult { kIgnored, kRatesOnly, kStarted };

  // Loads the body, its hands and animations from the hero archive; what the files lack is logged
  // and left out.
  void build();
  // The first pose: the body at `base` through the blender once, the hands on its wrists.
  void pose(const Mtx base);
  // The row's animations, eyes and hands when it is not the current row, and the two rates in
  // any case. Rows outside 0 to 335 or without a joint animation change nothing.
  RowResult playRow(std::int32_t row, float speed);
  // Riding: the body plays joint animation `anm` itself, with the hands of set 0.
  RowResult playRiding(std::uint16_t anm, float speed);
  // Set 1 or 2 shows that set's models over the body's own hands; any other acts as 0.
  void setHandSet(std::int32_t set);
  // The upper-body channel by the spray state; the pump sound passed this frame, or 0.
  std::uint32_t updateUpperBody(std::int32_t sprayState, bool riding, float pumpRate, bool hasWater);
  void playUpperDgrun();
  // The body posed from `base` through the blender, then the hands on the wrists.
  void calc(const Mtx base);
  void viewCalc();
  // The player's buffers current (their previous pair saved), and back.
  void beginEntry();
  void entry();
  void endEntry();
  void drawBuffer(bool opaque);
  // Each hand model on its wrist joint, calculated.
  void placeHands();

  // The stage's goop texture, when its scene has a sound one; the body's dummy takes it.
  void loadGraffiti();
  // The goop texture in place of a model's dummy, when there is one; false when the model (the
  // file named) has no dummy to take it, which is logged.
  bool takeGraffiti(Z3DModelResource* model, const char* file);
  // The hands back to the body's own, every body material's list recorded once and locked but the
  // eyes' (their pattern changes every frame), and the locked lists' live colour and fog refreshed;
  // once. The number of materials locked (0 when already locked).
  std::uint32_t lockBody();
  // The mirror doubles of the body and the four hands of sets 2 and 3, once.
  void createMirrors();

  // A part the body or a hand lacks: logged with the file, kept for the tests and skipped. Set-up
  // runs on the stage heap, which may fail: the record takes no memory of its own.
  void reportGap(const char* file, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Whether a gap logged holds the text.
  bool hasGap(const char* text) const;
  // The joint's finished matrix, null when the body lacks the joint.
  const Mtx* jointMatrix(std::uint8_t named) const;
  // Sets or clears the hide bit of every shape of a model (null: nothing).
  static void showModel(Z3DModelInstance* model, bool shown);
  // One shape of the body, when it has it.
  void showBodyShape(std::uint16_t shape, bool shown);

  Z3DPacketBuffer mOpaque;
  Z3DPacketBuffer mTranslucent;
  Z3DPacketBuffer* mSavedOpaque = nullptr;
  Z3DPacketBuffer* mSavedTranslucent = nullptr;

  Z3DModelResource* mBodyData = nullptr;
  std::unique_ptr<Z3DModelInstance> mBody;
  // All five, or none: the hand copies and calcs take all of them once one exists.
  std::array<std::unique_ptr<Z3DModelInstance>, kHandCount> mHands;
  bool mHandsMade = false;
  std::uint8_t mJoints[kNamedJointCount];
  std::uint16_t mEyeMaterials[2] = {kNoMaterial, kNoMaterial};

  std::array<Z3DAnimTransform*, kJointAnmCount> mJointAnms{};
  std::array<Z3DAnimTransform*, kJointAnmCount> mJointAnmsOwned{};
  // The .bas images, by joint animation (null: none).
  std::array<void*, kJointAnmCount> mSoundAnms{};
  std::array<std::uint32_t, kJointAnmCount> mSoundAnmSizes{};
  std::array<TEyeAnm, kEyeAnmCount> mEyes;
  std::array<Z3DAnimTexPattern*, kEyeAnmCount> mEyeAnmList{};
  std::array<Z3DTexPatternLink*, kEyeAnmCount> mEyeLinkList{};

  Z3DFramePlayer mFrameCtrls[3];
  TRuvioAnimSet mAnimSet;
  TRuvioAnimBlend mBlend;
  std::unique_ptr<TActorAnmSound> mSound;
  // The sound animation started last: its joint animation and direction (kNoJointAnm: none yet).
  std::uint16_t mSoundAnm = kNoJointAnm;
  std::int32_t mSoundDirection = 0;

  // The stage's goop texture (null: its scene has none).
  ZTLTexture* mGraffiti = nullptr;
  bool mBodyLocked = false;
  TMirrorModel* mBodyMirror = nullptr;
  std::array<TMirrorModel*, 4> mHandMirrors{};

  std::uint16_t mCurrentRow = kWaitRow;
  float mPumpRate = 0.0f;
  // Whether the body's vertex jiggle runs (it forces the hot-wait eyes).
  bool mJiggleRunning = false;
  static constexpr std::uint32_t kGapRoom = 24;
  char mGaps[kGapRoom][160] = {};
  std::uint32_t mGapCount = 0;
};

// A model file of the hero archive as a drawable instance; null (nothing kept) when the file is
// absent or refused or the heap fails.
Z3DModelInstance* loadPart(const char* path);
// Lets go of a part made by loadPart (a stage's solid heap keeps it until the heap goes).
void releasePart(Z3DModelInstance* part);
// The index of a model's joint by name; -1 when the model (or its names) lack it.
std::int32_t jointIndex(const Z3DModelInstance* model, const char* name);
// The body's first texture lent to a hand or cap model, which is drawn with the body's skin.
void shareBodyTexture(TRuvioModelSet& set, Z3DModelInstance* part, const char* file);

// The alpha the player's dirtiness gives a material's colour 0: truncated, within 0 to 255.
std::uint8_t dirtAlpha(float dirtiness);
// The alpha of colour 0 of every material of the model (null: nothing).
void setDirtAlpha(Z3DModelResource* model, std::uint8_t alpha);
// A locked material list keeps the colour and fog it was recorded with: every material's shape of
// the instance gets a draw record that writes the material's colour 0 and fog as they are now
// (dirt, damage fog) right before the shape. The number of records hung.
std::uint32_t refreshMaterialCallbacks(Z3DModelInstance* model);
// A mirror double of the model in the mirror scene; null without a model or memory. Doubles stay
// in the scene's list as long as the stage (its heap frees them).
TMirrorModel* makeMirror(Z3DModelInstance* model, const char* name, std::uint16_t flags);
// Lets go of a double made by makeMirror before its source goes, unless a stage's solid heap holds
// it (the heap frees it with the scene's lists, which still point at it).
void dropMirror(TMirrorModel* mirror);
// Doubles that decide by the player's position.
inline constexpr std::uint16_t kMirrorByPlayer = 0x4;

}  // namespace ruvio
