// The sun of stages that show one: the manager (colours read by other subsystems, the depth-sample
// token, the sun warp of the hub stage), the sun model drawn far away whose 17 depth samples drive
// its brightness, and the glow and lens flare made by the stage set-up.
#pragma once

#include <atomic>
#include <cstdint>

#include "Map/sky/SkyEnv.h"
#include "System/FrameMeter.h"
#include "Zscene/ZSGActor.h"

class MapStaticObj;
class TAnmModel;

// Reads the depth at a pixel of the 640 × 448 virtual screen (0xFFFFFF: nothing nearer than the
// far plane); false when no depth is available for the pixel. Called on the draw-sync side with
// the sampling lock held: it must answer without waiting on the game thread.
using TSunDepthPeek = bool (*)(std::uint16_t x, std::uint16_t y, std::uint32_t* depth);
// The graphics layer's depth read; null until one is installed (every point then counts as hidden).
extern std::atomic<TSunDepthPeek> gSunDepthPeek;
// How the program hands the graphics layer's depth read to the game (the PC layer cannot name it).
void installSunDepthPeek(TSunDepthPeek peek);

// q(a, r): a at r = 0, 255 at r = 1, rising along a parabola.
float sunCurve(float a, float r);

class TSunModel : public TSceneActor {
public:
  static constexpr std::int32_t kPoints = 17;
  static constexpr float kFarDistance = 250000.0f;
  static constexpr float kSampleRadius = 0.014f;

  TSunModel(const char* name, bool sunset);
  ~TSunModel() override;
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // The movement pass: colours, dazzle, the far position, the 17 screen points and their pixels,
  // and the visible count from the last sampling.
  void movement(const TSkyEnv& env);
  // After a frame is drawn: which of the 17 points see the sky.
  void sampleVisibility(bool heroOnShadedGround, TSunDepthPeek peek);
  // Drawn while the hero is off shaded ground and the sun lies within ±3 screens.
  bool visibleForDrawing(const TSkyEnv& env) const;

  // The virtual-screen pixel of a normalised screen coordinate, -1 off screen.
  static std::int32_t pixelX(float sx);
  static std::int32_t pixelY(float sy);

  // The current colours into the alpha of the first two materials' TEV colour (before entry).
  void applyMaterialColours();
  // The copy of the sun drawn in the mirror scene: a map object of kind "sun_mirror" placed as the
  // sun is, added to the mirror scene when the stage has one.
  void makeMirrorCopy();

  TAnmModel* mModel = nullptr;
  MapStaticObj* mMirror = nullptr;
  bool mSunset;
  float mColourMax = 255.0f, mColourMin = 50.0f;
  float mColourRise = 0.1f, mColourFall = 0.01f;
  float mDazzleMax;
  float mDazzleUp = 3.0f, mDazzleDown = 2.0f;
  float mSampleRadius = kSampleRadius;
  float mDrawBound = 3.0f;
  Vec mWorldPosition{0.0f, 0.0f, 0.0f};
  float mScreen[kPoints][2] = {};
  std::int32_t mPixels[kPoints][2] = {};
  // Written by the sampling (draw-sync side); the movement pass takes a copy of it into mCounted.
  std::uint8_t mVisible[kPoints] = {};
  // The points the last movement pass counted: the glow's centre is taken from the same set.
  std::uint8_t mCounted[kPoints] = {};
  std::int32_t mVisibleCount = 0;
  float mVisibleRatio = 0.0f;
  float mColour1 = 0.0f, mColour1Target = 0.0f;
  float mColour2 = 0.0f, mColour2Target = 0.0f;
  float mDazzle = 0.0f, mDazzleTarget = 0.0f;
  Mtx mBaseMatrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  // Written by the movement pass, read when the sampling token arrives on the draw-sync worker.
  std::atomic<bool> mHeroOnShadedGround{false};

  // The stage's sun model (null without one).
  static TSunModel* current() { return sCurrent.load(std::memory_order_acquire); }
  // A new stage starts without the last one's (whose heap goes without destructors). Waits for a
  // sampling in progress: once this returns, the draw-sync side no longer touches the old model.
  static void forgetCurrent();
  // The sampling token: samples the current model, if any, under the sampling lock.
  static void sampleCurrent();

private:
  static std::atomic<TSunModel*> sCurrent;
};

class TSunMgr : public TViewObj, public TDrawSyncHandler {
public:
  static constexpr std::uint16_t kToken = 125;
  static constexpr std::uint8_t kWarpEnabled = 1, kSunset = 2;
  static constexpr float kWarpRadiusSquared = 160000.0f;  // 400 units
  static constexpr float kWarpScreenBound = 0.30f;

  explicit TSunMgr(const char* name);
  ~TSunMgr() override;
  void load(ZSPInputStream& stream) override;
  void loadAfter();
  void afterLoad() override { loadAfter(); }
  // The sun-warp check, run by the director's movement pass.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void onToken(std::uint16_t token) override;

  // Reads the colours and value (after the object header).
  void readStream(ZSPInputStream& stream);
  // Whether the warp fires for this snapshot with the sun at screen (sx, sy); no side effects.
  bool warpFires(const TSkyEnv& env, float sx, float sy) const;
  // One movement pass of the warp check: diagnostics, then the stage-change request when it fires.
  // `graphicsReady` is bit 1 of the frame's graphics context word. True when it fired.
  bool warpCheck(const TSkyEnv& env, bool graphicsReady);

  std::int32_t getDazzle() const;

  // Also read by the token handler on the draw-sync side.
  std::atomic<std::uint8_t> mHasSunModel{0};
  std::uint8_t mSunFlags = 0;
  std::uint8_t mColourA[4] = {}, mColourB[4] = {};
  float mValue = 0.0f;
  Vec mWarpPoint{0.0f, 0.0f, 0.0f};
  std::uint32_t mDiagnosticCalls = 0;
  // Asked to change the stage; the director's by default.
  void (*mRequestStage)(std::uint16_t code);

  static TSunMgr* current() { return sCurrent; }
  static void forgetCurrent() { sCurrent = nullptr; }

private:
  static TSunMgr* sCurrent;
};

// The glow behind the sun, in the 640 × 448 virtual screen with its origin at the centre.
class TSunGlow : public TViewObj {
public:
  TSunGlow(std::uint8_t sunset, const char* name);
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool visible(const TSkyEnv& env, const TSunModel& sun) const;
  void movement(const TSunModel& sun);
  // The base matrix: scale (s / widescreen, s, 1) at the glow's screen position.
  void calc(float widescreen);

  std::uint8_t mSunset;
  float mAlpha = 0.0f;
  float mScale = 0.02f;
  float mOffset[2] = {};
  float mScreenPos[2] = {};
  Mtx mBaseMatrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

// The lens flare streak from the sun towards the camera's near plane; none for the sunset.
class TSunLensFlare : public TViewObj {
public:
  explicit TSunLensFlare(const char* name);
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool visible(const TSkyEnv& env, const TSunModel& sun) const;
  // The brightness target for the sun's state.
  static float brightnessTarget(const TSunModel& sun);
  void movement(const TSunModel& sun);
  // The aim point on the near plane and the streak's base matrix.
  void calc(const TSkyEnv& env, const TSunModel& sun);

  float mBrightness = 0.0f;
  Vec mAim{0.0f, 0.0f, 0.0f};
  float mAngles[2] = {};
  Mtx mBaseMatrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};
