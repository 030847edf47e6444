// The bath water's drawings: soft balls composited through an alpha copy of the frame, and the
// depth pass whose copy, read back into memory, gives the height field of the water's surface.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

struct TubFrame;
class BathWater;
class ZTLTexture;
class Z3DModelResource;

// The frame's alpha to 0 over 640 x 448, colours untouched.
void bathClearAlpha();
// The mist: the frame copied at half size into `buffer` (320 x 224 RGB565), then each pixel raised
// to a four-tap blur of that copy where the blur is brighter.
void bathDrawMist(void* buffer);

class BathBallRenderer {
public:
  static constexpr std::uint32_t kCopyBytes = 0x14a000;
  BathBallRenderer();
  ~BathBallRenderer();
  BathBallRenderer(const BathBallRenderer&) = delete;
  BathBallRenderer& operator=(const BathBallRenderer&) = delete;
  // The alpha clear, the balls and cap added into the alpha, its copy, and the water's colour
  // where the copy passes the threshold.
  void draw(const BathWater& water, const Mtx view);

  ZTLTexture* mBall = nullptr;
  // 32-byte aligned, kCopyBytes: the 640 x 448 alpha copy, then the mist's half-size copy.
  std::uint8_t* mCopy = nullptr;
};

class BathSurfaceRenderer {
public:
  static constexpr std::int32_t kMaxGrid = 128;
  static constexpr std::uint32_t kDepthBytes = 0x10000;
  static constexpr std::uint32_t kColourCopyBytes = 349800;
  static constexpr std::uint32_t kListBytes = 196643;
  BathSurfaceRenderer();
  ~BathSurfaceRenderer();
  BathSurfaceRenderer(const BathSurfaceRenderer&) = delete;
  BathSurfaceRenderer& operator=(const BathSurfaceRenderer&) = delete;
  // The balls seen from straight above into the depth buffer's corner, copied as 24-bit depth.
  void drawDepth(const BathWater& water);
  // The grid's heights from the depth image the last read-back left, and its place.
  void readHeights(const BathWater& water);
  // The grid's height at (x, z), clamped to the grid.
  float heightAt(float x, float z) const;
  // The balls' alpha copied, then the height field lit and textured where that alpha passes.
  void draw(const BathWater& water, const Mtx view);
  // Every buffer was allocated.
  bool ready() const;
  // Positions, normals and texture coordinates of the grid from its heights; the strips' list
  // when the grid's side changed.
  void buildGrid(const BathWater& water);

  Z3DModelResource* mBallModel = nullptr;
  ZTLTexture* mBall = nullptr;
  ZTLTexture* mWaterBall = nullptr;
  ZTLTexture* mWaterWarp = nullptr;
  const ZTLTexture* mScreen = nullptr;  // the stage's screen texture, not owned
  std::uint8_t* mDepth = nullptr;  // 32-byte aligned, kDepthBytes
  std::uint8_t* mColourCopy = nullptr;
  std::uint8_t* mMist = nullptr;
  std::uint8_t* mList = nullptr;
  std::uint32_t mListSize = 0;
  std::int32_t mListGrid = 0;
  float (*mPositions)[3] = nullptr;
  float (*mNormals)[3] = nullptr;
  float (*mTexCoords)[2] = nullptr;
  float mHeights[kMaxGrid * kMaxGrid] = {};
  std::int32_t mSize = 0;
  float mStep = 1.0f;
  float mOrigin[3] = {0.0f, 0.0f, 0.0f};
  // Draws traced so far (KVR_PORT_TRACE=mapobj6): the first few after the water is bound.
  std::int32_t mTracedDraws = 0;
};
