/*
 * Makes a model's vertices wobble by giving each coordinate a random velocity and a damped spring
 * back to its rest value. init binds to the model's position array and picks float or 16-bit
 * fixed-point buffers to match its format; start or scatter sets the motion up, and each update
 * advances it and points the model at the result. Results alternate between two output buffers,
 * while the simulation keeps its own working copy. stop, called directly or when the frames run
 * out, points the model back at its rest array.
 */
#include "Strategic/gxstate/VertexJiggle.h"

#include <cstring>
#include <new>

#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacket.h"
#include "nimbus/gx/gx.h"
#include "port/game_rand.h"

namespace {

// Indices into both the float and the fixed-point buffers: the working positions, the two outputs
// the model is pointed at in turn, and the velocities.
enum { kCurrent, kOutA, kOutB, kVelocity };

// (r x 2 / 32768 - 1) x amplitude: -amplitude up to just below +amplitude.
float randomOffset(float amplitude) {
  return (static_cast<float>(port::game_rand()) * 2.0f / 32768.0f - 1.0f) * amplitude;
}

// Keeps the low 16 bits, so a value out of range wraps and is not clamped: 40000 becomes -25536.
std::int16_t toS16(std::int32_t v) { return static_cast<std::int16_t>(v); }

}  // namespace

// mRest and mCount are set only once all four buffers exist, so an early return leaves them null
// and zero.
void TVertexJiggle::init(Z3DModelInstance* model) {
  mModel = model;
  mRest = nullptr;
  mFlags = 0;
  mCount = 0;
  if (model == nullptr || model->mVertexBuffer.mData == nullptr) return;
  const Z3DVertexData& data = *model->mVertexBuffer.mData;
  const Z3DVtxFormat* format = data.format(GX_VA_POS);
  const void* rest = data.mArrays[Z3DVertexData::kPositions];
  if (format == nullptr || rest == nullptr || data.mPositionCount == 0 || format->mCount != GX_POS_XYZ) return;
  const std::uint32_t values = data.mPositionCount * 3;
  if (format->mType == GX_F32) {
    mFlags = kFloat;
    mFractionShift = 0;
    for (auto& b : mFloat) b.reset(new (std::nothrow) float[values]());
    // The heap may fail at a stage's set-up: the jiggle then stays unbound.
    for (auto& b : mFloat) {
      if (b == nullptr) return;
    }
    // The outputs start as copies of the rest pose too, so they hold valid positions before the
    // first update.
    for (int b = kCurrent; b <= kOutB; ++b) std::memcpy(mFloat[b].get(), rest, values * sizeof(float));
  } else if (format->mType == GX_S16 && format->mFraction < 15) {
    mFractionShift = format->mFraction;
    for (auto& b : mFixed) b.reset(new (std::nothrow) std::int16_t[values]());
    for (auto& b : mFixed) {
      if (b == nullptr) return;
    }
    for (int b = kCurrent; b <= kOutB; ++b) std::memcpy(mFixed[b].get(), rest, values * sizeof(std::int16_t));
  } else {
    return;
  }
  // The value of 1.0 in the model's fixed-point format. With 8 fraction bits it is 256, and a
  // spring of 0.25 is stored as 64. Fractions below 15 keep it within 16 bits.
  mScale = 1 << mFractionShift;
  mRest = rest;
  mCount = data.mPositionCount;
  mFramesLeft = 0;
  mOutputIndex = 0;
}

// Only the working set is written once drawing has begun: the graphics side may still be reading
// the output a frame drew (the command processor reads vertex arrays on its own thread), and the
// next update writes the other output from the working set.
void TVertexJiggle::resetToRest() {
  const std::uint32_t values = mCount * 3;
  if ((mFlags & kFloat) != 0) {
    std::memcpy(mFloat[kCurrent].get(), mRest, values * sizeof(float));
  } else {
    std::memcpy(mFixed[kCurrent].get(), mRest, values * sizeof(std::int16_t));
  }
}

void TVertexJiggle::start(float amplitude, float spring, float damping, std::int32_t frames) {
  if (!isBound()) return;
  mFlags |= kRunning;
  const std::uint32_t values = mCount * 3;
  if ((mFlags & kFloat) != 0) {
    mSpring = spring;
    mDamping = damping;
    for (std::uint32_t i = 0; i < values; ++i) mFloat[kVelocity][i] = randomOffset(amplitude);
  } else {
    mFixedSpring = toS16(static_cast<std::int32_t>(static_cast<float>(mScale) * spring));
    mFixedDamping = toS16(static_cast<std::int32_t>(static_cast<float>(mScale) * damping));
    for (std::uint32_t i = 0; i < values; ++i) {
      mFixed[kVelocity][i] = toS16(static_cast<std::int32_t>(randomOffset(amplitude) * static_cast<float>(mScale)));
    }
  }
  resetToRest();
  // The update that finds the counter at 1 or less stops the motion instead of advancing it, so 3
  // frames give two moved poses and then the rest pose.
  mFramesLeft = frames;
  mFlags &= static_cast<std::uint8_t>(~kStatic);
}

void TVertexJiggle::scatter(float amplitude) {
  if (!isBound()) return;
  // With spring and damping at 0, the first update multiplies the velocity away and the vertices
  // stay where they were scattered. The frame count of 0 does not matter, because update skips the
  // countdown while kStatic is set.
  start(amplitude, 0.0f, 0.0f, 0);
  const std::uint32_t values = mCount * 3;
  if ((mFlags & kFloat) != 0) {
    const auto* rest = static_cast<const float*>(mRest);
    for (std::uint32_t i = 0; i < values; ++i) {
      const float v = rest[i] + mFloat[kVelocity][i];
      mFloat[kCurrent][i] = v;
    }
  } else {
    const auto* rest = static_cast<const std::int16_t*>(mRest);
    for (std::uint32_t i = 0; i < values; ++i) {
      const std::int16_t v = toS16(rest[i] + mFixed[kVelocity][i]);
      mFixed[kCurrent][i] = v;
    }
  }
  // Must come after start, which clears this flag.
  mFlags |= kStatic;
}

void TVertexJiggle::update() {
  if (!isBound() || (mFlags & kRunning) == 0) return;
  if ((mFlags & kStatic) == 0) {
    const std::int32_t before = mFramesLeft--;
    if (before <= 1) {
      stop();
      return;
    }
  }
  const std::uint32_t values = mCount * 3;
  const int out = mOutputIndex == 0 ? kOutA : kOutB;
  void* output;
  if ((mFlags & kFloat) != 0) {
    const auto* rest = static_cast<const float*>(mRest);
    float* cur = mFloat[kCurrent].get();
    float* vel = mFloat[kVelocity].get();
    for (std::uint32_t i = 0; i < values; ++i) {
      // The spring pulls first, then the damping scales the sum. With both at 0.5, a vertex at
      // rest with velocity 4 moves to 2, then to 2.5, then back to 2.125.
      vel[i] += (rest[i] - cur[i]) * mSpring;
      vel[i] *= mDamping;
      cur[i] += vel[i];
    }
    std::memcpy(mFloat[out].get(), cur, values * sizeof(float));
    output = mFloat[out].get();
  } else {
    const auto* rest = static_cast<const std::int16_t*>(mRest);
    std::int16_t* cur = mFixed[kCurrent].get();
    std::int16_t* vel = mFixed[kVelocity].get();
    for (std::uint32_t i = 0; i < values; ++i) {
      // The product of two fixed-point values has twice the fraction bits, and the shift brings it
      // back. With 8 bits, a distance of 512 (2.0) times a spring of 64 (0.25) is 32768, which
      // shifts down to 128 (0.5). The largest product, 65535 x 32768, still fits in 32 bits.
      vel[i] = toS16(vel[i] + (((rest[i] - cur[i]) * mFixedSpring) >> mFractionShift));
      vel[i] = toS16((vel[i] * mFixedDamping) >> mFractionShift);
      cur[i] = toS16(cur[i] + vel[i]);
    }
    std::memcpy(mFixed[out].get(), cur, values * sizeof(std::int16_t));
    output = mFixed[out].get();
  }
  point(output);
  // Switches only after the model has been pointed at this output, so the next update writes the
  // other buffer.
  mOutputIndex ^= 1;
}

void TVertexJiggle::stop() {
  if (!isBound()) return;
  const std::uint32_t values = mCount * 3;
  if ((mFlags & kFloat) != 0) {
    std::memset(mFloat[kVelocity].get(), 0, values * sizeof(float));
  } else {
    std::memset(mFixed[kVelocity].get(), 0, values * sizeof(std::int16_t));
  }
  // The outputs are left alone, as a frame already submitted may still read them.
  resetToRest();
  mFlags &= static_cast<std::uint8_t>(~kRunning);
  GXDiscardVtxCache();
  point(const_cast<void*>(mRest));
}

// The index names the buffer to be written next, so the latest result is in the other one. Before
// the first update that is the second output, which init filled with the rest pose.
const void* TVertexJiggle::lastOutput() const {
  const int last = mOutputIndex == 0 ? kOutB : kOutA;
  if ((mFlags & kFloat) != 0) return mFloat[last].get();
  return mFixed[last].get();
}

// Each shape packet holds its own position pointer beside those of the vertex buffer. All must
// change together, or some shapes would go on drawing the earlier array.
void TVertexJiggle::point(void* positions) {
  Z3DVertexBuffer& vb = mModel->mVertexBuffer;
  vb.mPositions[0] = positions;
  vb.mCurrentPositions = positions;
  if (mModel->mModel != nullptr && mModel->mShapePackets != nullptr) {
    for (std::uint32_t s = 0; s < mModel->mModel->mShapeCount; ++s) mModel->mShapePackets[s].mPositions = positions;
  }
}
