// The shine: the spinning prize that ends a scenario. It is placed visible, hidden until game code
// makes it fly in from where it is put to its home position (mostly under a demo camera), appears
// by itself shortly after the stage starts, or rises straight up and sinks back. Taking it is the
// player's and the director's business; the shine follows the player and plays its get animation.
#pragma once

#include <cstdint>

#include "MapObj/Item.h"

class ZPAParticleEmitter;

class Shine : public Item {
public:
  enum : std::uint16_t {
    kStateWaiting = 1,
    kStatePause = 11,
    kStateRise = 12,
    kStateFlight = 13,
    kStateSink = 14,
    kStateSettle = 15,
    kStateTaken = 16,
    kStateReady = 17,
    kStateQuickWait = 18,
  };
  enum : std::int32_t { kAppearNormal = 0, kAppearHidden = 1, kAppearQuick = 2, kAppearStraight = 3 };
  static constexpr std::uint32_t kKind = 0x20000013;
  // mObjIndex of a shine without a flag number.
  static constexpr std::uint32_t kNoNumber = 120;
  static constexpr std::int32_t kQuickWait = 240;
  static constexpr std::int32_t kStraightPause = 60;
  static constexpr float kSpinSpeed = 2.0f;
  static constexpr float kFastSpin = 7.0f;
  static constexpr std::uint32_t kAppearFlag = 0x50000;
  static constexpr std::uint32_t kAppearMusic = 0x8001002D;

  explicit Shine(const char* name);

  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // Any message but water is the player's answer to the touch: the get animation starts.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void executeState() override;
  void kill() override;
  void initMapObj() override;
  void loadExtra(ZSPInputStream& stream) override;
  void initModel() override;
  void calcExtra() override;
  void touchPlayer(HitActor* actor) override;
  void placeAfterLoad() override;

  // The flight home over `totalFrames` passes; a negative delay, rise or settle keeps its value.
  void startAppearing(std::int32_t totalFrames, std::int32_t delay, std::int32_t rise, std::int32_t settle);
  // The flight under the named demo camera, started by the camera's start.
  void startDemoAppearance(const char* cameraName);
  // Rises straight up for `riseFrames` passes, turns, and sinks back where it stands.
  void startRising(std::int32_t riseFrames);
  void startGetAnimation();

  // The rise speed of every shine's rise, per pass: 1.0 until the first straight rise sets it to
  // 2.0, which then stays for the rest of the run (kept as the game has it).
  static float sRiseSpeed;

  std::int32_t mAppearKind = 0;
  float mArcAngle = 0.0f;
  float mArcBase = 0.0f;
  float mArcHeight = 0.0f;
  float mFlightStartY = 0.0f;
  std::int32_t mFlightFrames = 0;
  float mSpinSpeed = kSpinSpeed;
  std::int32_t mRiseFrames = 0;
  std::int32_t mDelayFrames = 0;
  std::int32_t mSettleFrames = 0;
  Vec mFlightStep = {0.0f, 0.0f, 0.0f};
  float mSettleSpeedY = 0.0f;
  std::int32_t mDemoFrames = 0;
  std::uint8_t mInsideGetCamera = 0;
  ZPAParticleEmitter* mGlow[4] = {};
  std::uint8_t mGlowBound = 0;
  Vec mGlowScale = {0.0f, 0.0f, 0.0f};
  std::uint8_t mIsEmpty = 0;

private:
  static void demoCallback(void* context, std::int32_t phase);
  void startSoundHere(std::uint32_t id);
  void hum() { startSoundHere(kHumSound); }
  void lightHere();
  bool cameraBusy() const;
  void traceState();
  static constexpr std::uint32_t kHumSound = 33217;
};

// The shine trace's table forgets the shines of the stage that ends (their addresses are reused).
void forgetShineTrace();
