// The shimmering gate the hero jumps through into another stage: closed (not performed at all)
// until its flag is set or a script opens it, then fading in (faster under water), pulling in a
// hero who jumps into it and fading out when touched. Its kind and model come from its scene name.
#pragma once

#include <cstdint>

#include "Strategic/liveactor/LiveActor.h"
#include "port/console/mtx/mtx.h"

class TAnmModel;
class TModelPartsTable;

// The screen-distortion effect the gate sets each frame it is performed.
struct ScreenWarpEffect {
  std::uint8_t mKind = 0;
  std::int32_t mStrength = 0;
  float mParam = 0.0f;
  Vec mDirection = {0.0f, 0.0f, 0.0f};
};
ScreenWarpEffect& screenWarpEffect();

// A hit actor with a model of its own; on the live actor only so that the hero's warp, which
// follows a live actor that holds him, can follow the gate. None of the live actor's steps run.
class TModelGate : public TLiveActor {
public:
  enum : std::uint8_t { kOpen = 0x1, kFadingIn = 0x2 };
  enum : std::uint8_t { kStarting = 0, kSteady = 1, kClosing = 2 };
  static constexpr std::uint32_t kActorKind = 0x80000C0u;
  struct Kind {
    const char* sceneName;
    const char* model;
    std::uint32_t openFlag;
  };
  static constexpr Kind kKinds[5] = {{"Gate", "05_gate01", 0x10385},
                                     {"GateToRedar", "05_gate02rico", 0x10386},
                                     {"GateToRozuv", "05_gate03manma", 0x10387},
                                     {"GateToMonte", "05_gate04monte", 0x10387},
                                     {"GateToMare", "05_gate05mare", 0x10387}};
  // The kind of a scene name; 0 for any other.
  static std::uint8_t kindOfName(const char* name);

  explicit TModelGate(const char* name);
  ~TModelGate() override;
  TModelGate(const TModelGate&) = delete;
  TModelGate& operator=(const TModelGate&) = delete;
  // The scene actor's record alone (no manager).
  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void startOpen();
  // World to gate space.
  Vec toLocal(const Vec& world) const;

  std::uint8_t mGateFlags = 0;
  std::uint8_t mGateKind = 0;
  std::uint16_t mCenterJoint = 0;
  std::int16_t mFacing = 0;
  TAnmModel* mModel = nullptr;
  Mtx mToLocal = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  Vec mFrontPoint = {0.0f, 0.0f, 0.0f};
  std::uint8_t mCycleOn = 0;
  std::int8_t mCycleStep = 0, mCycleShown = 0;
  std::int16_t mCycleTimer = 240, mCycleReload = 240;
  TModelPartsTable* mPartsTable = nullptr;
  std::uint8_t mFadeMode = kSteady;
  std::uint8_t mByte20 = 0x20, mByteFF = 255;
  std::int16_t mHold = 360, mHoldLeft = 0, mWindFrames = 0, mValue60 = 60;
  float mFade = 0.0f;
  float mWaterStep = 0.1f, mFadeOutSteady = 0.02f, mFadeOutClosing = 0.025f;
  std::uint8_t mEffectOn = 0;
  float mEffectLevel = 0.0f, mEffectRate = 0.01f, mEffectParam = 0.02f, mEffectNear = 500.0f, mEffectFar = 1000.0f;
  float mHitChance = 0.7f, mWaterZMax = 0.0f, mPushRadius = 200.0f;
  // The actor the gate holds (the hero whose warp it began).
  HitActor* mHeld = nullptr;

private:
  void setUpModel();
  void move();
  void calcFade();
  void calcScreenEffect();
  void trace(const char* what) const;
};
