// The one drop manager of a stage: every sprayer (the backpack, enemies, map objects) fills an emit
// record and hands it over; the manager moves up to 512 drops (256 of them local, the rest copies
// of other players' spray), lets them fly, slide, stick, touch actors, clean goop, merge, splash
// and die, keeps their positions for display-frame interpolation and draws them.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Strategic/HitActor.h"
#include "Strategic/gxstate/QuadBatch.h"
#include "System/ParamBlock.h"
#include "Zscene/ZSGViewObj.h"
#include "port/console/mtx/mtx.h"

class TCollisionTriangle;
class TMap;

// What a sprayer asks for: one block, loaded from the sprayer's own file when it is made and
// overwritten before each emitWater.
struct TWaterEmitParams : TParamBlock {
  explicit TWaterEmitParams(const char* path = "/Ruvio/GunEmit.prm") : TParamBlock(path) {}
  TParamT<std::int32_t> mNum{this, "mNum", 1};
  TParamT<std::int16_t> mAlive{this, "mAlive", 255};
  TParamT<std::int16_t> mAttack{this, "mAttack", 1};
  TParamT<TParamVec> mDir{this, "mDir", {0.0f, 1.0f, 0.0f}};
  TParamT<TParamVec> mPos{this, "mPos", {0.0f, 0.0f, 0.0f}};
  TParamT<TParamVec> mV{this, "mV", {0.0f, 0.0f, 0.0f}};
  TParamT<float> mDirTremble{this, "mDirTremble", 0.0f};
  TParamT<float> mPow{this, "mPow", 0.0f};
  TParamT<float> mPowTremble{this, "mPowTremble", 0.0f};
  TParamT<float> mSize{this, "mSize", 17.0f};
  TParamT<float> mSizeTremble{this, "mSizeTremble", 0.0f};
  // Carried only: drops are tested with the shared hit actor's fixed cylinder.
  TParamT<float> mHitRadius{this, "mHitRadius", 50.0f};
  TParamT<float> mHitHeight{this, "mHitHeight", 80.0f};
  TParamT<std::int32_t> mFlag{this, "mFlag", 0};
  TParamT<std::int16_t> mType{this, "mType", 0};
  TParamT<std::int16_t> __padding{this, "__padding", 0};
};

// One drop type's look and fall.
struct TWaterTypeParams : TParamBlock {
  explicit TWaterTypeParams(const char* path) : TParamBlock(path) {}
  TParamT<float> mExtension{this, "mExtension", 0.5f};
  TParamT<float> mMagnify{this, "mMagnify", 0.3f};
  TParamT<float> mCleanSize{this, "mCleanSize", 12.0f};
  TParamT<float> mGravity{this, "mGravity", -0.4f};
  TParamT<float> mAlive{this, "mAlive", 255.0f};
  // Puts back the default of every value that is not finite, naming the file; returns how many.
  std::int32_t checkValues();
};

// Another player's spray as the session relays it.
struct TWaterRemoteSpray {
  float mPos[3];
  float mDir[3];
  float mV[3];
  float mDirTremble, mPow, mPowTremble, mSize, mSizeTremble;
  std::int16_t mAlive;
  std::uint16_t mFlag;
  std::uint8_t mType;
};

// What a display frame tells the drops: whether it is one at all, whether it blends positions, the
// lag answer (1: the live state is one logic frame ahead, so blend the older pair) and the alpha.
struct TDropInterpFrame {
  bool displayFrame = false;
  bool interpolated = false;
  std::int32_t lag = 0;
  float alpha = 0.0f;
};

class TModelWaterManager : public TViewObj {
public:
  static constexpr std::int32_t kMaxDrops = 512;
  static constexpr std::int32_t kMaxRemote = 256;
  static constexpr std::int16_t kTypeCount = 17;
  static constexpr std::int32_t kMaxPreSteps = 255;
  enum : std::uint16_t { kStateMask = 0xF, kFlying = 1, kSliding = 2, kSticking = 3, kRemote = 0x8000 };
  enum : std::uint16_t {
    kDrawDisc = 0x1, kDrawRefraction = 0x2, kDrawBody = 0x4, kDrawSpecular = 0x8, kDrawPerDropSticker = 0x10,
    kDrawBoxPasses = 0x20, kMerge = 0x40, kMeter = 0x80, kDrawSheets = 0x100, kDrawSheetsAlt = 0x200
  };
  enum : std::uint32_t { kMessageWater = 15, kSoundHit = 0x6800, kSoundWater = 0x6801, kSoundSlide = 2052 };

  explicit TModelWaterManager(const char* name = "<TModelWaterParticle>");
  ~TModelWaterManager() override;

  void load(ZSPInputStream& stream) override;
  void loadAfter();
  void afterLoad() override { loadAfter(); }
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // Resets every drop and constant; the load's first step, and what a test starts from.
  void reset();
  // The 17 type files; values that are not finite go back to their defaults (logged).
  void loadTypes();

  // Adds up to mNum local drops; returns how many. A type outside 0..16 or a value that is not
  // finite adds nothing.
  std::int32_t emitWater(const TWaterEmitParams& record);
  // Adds up to n remote drops, each advanced `preSteps` flying steps (clamped to 0..255); a record
  // with a value that is not finite or a type above 16 adds nothing.
  std::int32_t addRemoteDrops(const TWaterRemoteSpray& record, std::int32_t n, std::int32_t preSteps);

  // The movement pass: moves, collides, ages, merges and packs the drops.
  void update();
  void calcBoundingBox();
  // The view-calculation pass: blends positions on display frames, builds the flying quads and the
  // stickers' matrices, moves the history on logic frames.
  void prepareDraw(const float view[3][4]);
  bool isHitCheckFrame() const { return mHitCheckInterval == 0 || mHitCheckFrame % mHitCheckInterval == 0; }
  // The hit-check grid's water test: the first bucket actor each flying local drop touches.
  void findTouchedActors();
  void shiftDrops(const Vec& delta);
  bool hasSlidingDropNear(const Vec& point) const;
  // A type's mAlive as a drop life: clamped to 0..32767, 0 for a value that is not finite or a type
  // out of range.
  std::int16_t lifeOfType(std::int32_t type) const;
  const TWaterTypeParams& typeParams(std::int32_t type) const { return *mTypes[type]; }

  // Drawing (ModelWaterDraw.cpp).
  // The silhouette's mask of the drops and the fading disc, then the wet floors and walls.
  void drawStickers(TGfxContext& context);
  // While the silhouette shows: the drops into its mask, the disc, the tint over the drops' box.
  void drawSilhouetteMask();
  // The fading disc around the current player, for the frame's colour and the mask's alpha.
  void drawDisc();
  // The unit box (-1 .. 1) onto the drops' bounding box in view space.
  void boxMatrix(float out[3][4]) const;
  // The flying drops' passes (refraction, body, glint), then the sheets.
  void drawDrops(TGfxContext& context);
  void drawSheets();

  std::int32_t count() const { return mCount; }
  std::int32_t remoteCount() const { return mRemoteCount; }
  std::int32_t localCount() const { return mCount - mRemoteCount; }

  static TModelWaterManager* current() { return sCurrent; }
  // The manager every sprayer hands its drops to (its stage's load makes it so).
  void makeCurrent() { sCurrent = this; }
  // A stage's heap goes without running destructors: each new stage starts without drops.
  static void forgetCurrent() { sCurrent = nullptr; }
  // The shared actor that stands for a drop in messages, and the drop it speaks for.
  static HitActor* waterHitActor();
  static std::int32_t sDeliveredDrop;
  // The multiplayer spray hook (record, drops added); null outside a session.
  static void (*sSprayHook)(const TWaterEmitParams& record, std::int32_t added);
  // The display frame's interpolation state (the PC layer's queries unless replaced).
  static TDropInterpFrame (*sInterpFrame)();
  static TDropInterpFrame portInterpFrame();
  // Splash sprites still free (the splash manager's; the remote drops splash only above 16).
  static std::int32_t (*sFreeSplashSprites)();

  // ---- the drops, packed in 0 .. mCount - 1 ----
  std::int16_t mLocalLimit = 256;
  std::int16_t mCount = 0;
  float mLife[kMaxDrops];
  std::uint16_t mFlags[kMaxDrops];
  std::int16_t mAttack[kMaxDrops];
  Vec mPos[kMaxDrops];
  Vec mVel[kMaxDrops];
  float mSize[kMaxDrops];
  std::uint8_t mType[kMaxDrops];
  HitActor* mTouched[kMaxDrops];
  const TCollisionTriangle* mSurface[kMaxDrops];
  // The emit record a local drop came from (objects hit by it read its direction); null for
  // other players' drops.
  const TWaterEmitParams* mEmitter[kMaxDrops];
  float mDrawMtx[kMaxDrops][3][4];
  Vec mHistory[kMaxDrops][3];  // latest, one before, oldest

  float mStreak = 4.0f;
  float mIndirectScale = 0.07f;
  std::uint8_t mSpecular[2][4] = {{188, 204, 220, 255}, {142, 142, 158, 255}};
  float mDropDepthLimit = 6000.0f;
  float mStickerDepthLimit = 6000.0f;
  TQuadBatch mQuads;
  std::uint8_t mStickerAlpha = 128;
  std::uint8_t mDropAlpha = 80;
  std::uint8_t mJuice = 0;
  std::uint16_t mDrawFlags = 0x16F;
  std::uint8_t mStickerRepeat[2] = {1, 1};
  std::uint8_t mDiscAlpha = 150;
  std::uint8_t mIndirectAlpha = 255;
  float mSlideLifeCap = 256.0f;
  float mStickLifeCap = 256.0f;
  Vec mBoxMin = {}, mBoxMax = {};
  float mSlideChance = 0.5f;
  float mSlideChanceLNormal = 0.35f;
  float mStickChance = 0.5f;
  float mSplashActorChance = 0.3f;
  float mSplashLandChance = 0.5f;
  float mSplashWallChance = 0.8f;
  float mSplashWaterChance = 0.3f;
  float mBoxLimit = 10000.0f;
  float mStickerSizeFloor = 0.0f;
  float mMergeFactor = 2.5f;
  float mDrawAge = 1.0f;
  float mLockedGravity = 0.08f;
  TWaterTypeParams* mTypes[kTypeCount] = {};
  std::int32_t mHitCheckFrame = 0;
  std::uint8_t mHitCheckInterval = 1;
  float mPlayerDistance = 5000.0f;
  float mSheetBase = 6000.0f;
  bool mSheets = true;
  float mView[3][4] = {};
  float mSheetStep = 100.0f;
  std::int32_t mSheetCount = 5;
  std::uint8_t mSheetAlpha = 132;
  std::uint8_t mSheetColor[3] = {0, 20, 40};
  std::int16_t mRemoteCount = 0;
  std::uint32_t mRandom = 0x2545F491u;

  // The flying quads of the last view pass (drop index and corners), for drawing and tests.
  std::int32_t mQuadCount = 0;
  std::int32_t mQuadDrop[kMaxDrops];
  float mQuadCorners[kMaxDrops][4][3];
  // The textures the disc has (the drawing's own; none is required).
  struct TModelWaterAssets* mAssets = nullptr;

private:
  struct Pass;
  // False (nothing kept) when the drop's speed or size leaves the float range.
  bool addDrop(const float pos[3], const float dir[3], const float vel[3], float dirTremble, float pow,
               float powTremble, float size, float sizeTremble, float life, std::uint16_t flags,
               std::int16_t attack, std::uint8_t type, float (*r)(std::uint32_t&));
  void collidePass(bool remote);
  void removeDead();
  float gravityOf(std::int32_t type) const;
  void buildStickerMatrix(std::int32_t i, const float view[3][4]);
  void loadAssets();
  void releaseAssets();

  bool mDead[kMaxDrops];
  static TModelWaterManager* sCurrent;
};

// Whether every one of n floats is finite: the one test of records, drops, quads and matrices.
inline bool allFinite(const float* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// The manager's own numbers: the raw xorshift step, its value in 0 .. 1 (the top 24 bits) and the
// spread 2 × value - 1.
float waterXorshiftValue(std::uint32_t& state);
float waterXorshiftSpread(std::uint32_t& state);
std::uint32_t waterXorshiftStep(std::uint32_t& state);
