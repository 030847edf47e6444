// Makes a model's vertices wobble on springs by writing jiggled copies of its position array into
// two alternating buffers and pointing the model at the newest; its display lists stay as they are.
#pragma once

#include <cstdint>
#include <memory>

struct Z3DModelInstance;

class TVertexJiggle {
 public:
  enum : std::uint8_t { kRunning = 0x1, kFloat = 0x2, kStatic = 0x4 };

  // Binds to the model's position array (three floats, or three 16-bit values with fraction bits).
  // Any other format, or no positions, leaves the jiggle unbound; then every operation does
  // nothing.
  void init(Z3DModelInstance* model);
  // A random velocity of up to `amplitude` per axis, springing back for `frames` updates.
  void start(float amplitude, float spring, float damping, std::int32_t frames);
  // A random displacement of up to `amplitude` that stays until stop.
  void scatter(float amplitude);
  void update();
  void stop();

  bool isBound() const { return mRest != nullptr; }
  bool isRunning() const { return (mFlags & kRunning) != 0; }
  std::uint8_t flags() const { return mFlags; }
  std::uint32_t count() const { return mCount; }
  // The buffer update wrote last (the model's position array while running).
  const void* lastOutput() const;

 private:
  // Points the model's position array, in the instance and in every shape packet, at `positions`.
  void point(void* positions);
  void resetToRest();

  Z3DModelInstance* mModel = nullptr;
  const void* mRest = nullptr;
  std::uint8_t mFlags = 0;
  std::uint8_t mOutputIndex = 0;
  std::uint8_t mFractionShift = 0;
  std::int32_t mScale = 1;
  std::int32_t mFramesLeft = 0;
  std::uint32_t mCount = 0;  // positions (three components each)
  std::unique_ptr<std::int16_t[]> mFixed[4];  // current, output A, output B, velocity
  std::int16_t mFixedSpring = 0, mFixedDamping = 0;
  std::unique_ptr<float[]> mFloat[4];
  float mDamping = 0.0f, mSpring = 0.0f;
};
