// Vertex jiggle over a model instance with a synthetic position array: the spring over frames, the
// frame countdown, scatter, fixed-point positions, and formats it refuses to bind.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Strategic/gxstate/VertexJiggle.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "nimbus/gx/gx.h"
#include "port/game_rand.h"

namespace {

// Drives TVertexJiggle through small hand-made model instances and compares what it writes with
// motion worked out again in the test. Each moving case first draws the expected velocities, then
// reseeds the game's generator so that start or scatter takes the same numbers. The results are
// read through lastOutput and through the instance's position pointers, which show whether the
// moved copy or the rest array is in use.
constexpr std::uint32_t kSeed = 12345;

// An instance whose vertex data holds `count` positions of the given format.
struct JiggleModel {
  // The second entry, with attribute 0xFF, ends the format list. The instance points at data and
  // data at formats within the same object, so a copied JiggleModel would still point into the one
  // it came from.
  Z3DVtxFormat formats[2];
  Z3DVertexData data;
  Z3DModelInstance instance;

  JiggleModel(void* positions, std::uint32_t count, std::uint32_t components, std::uint32_t type,
              std::uint8_t fraction) {
    formats[0] = Z3DVtxFormat{GX_VA_POS, components, type, fraction, {}};
    formats[1] = Z3DVtxFormat{0xFF, 0, 0, 0, {}};
    data.mFormats = formats;
    data.mPositionCount = positions != nullptr ? count : 0;
    data.mArrays[Z3DVertexData::kPositions] = positions;
    instance.mVertexBuffer.mData = &data;
    instance.mVertexBuffer.mPositions[0] = positions;
    instance.mVertexBuffer.mCurrentPositions = positions;
  }
};

// The velocities start draws: (r x 2 / 32768 - 1) x amplitude per component, r from the game's
// generator seeded the same way.
std::vector<float> drawnVelocities(std::size_t n, float amplitude) {
  // This leaves the generator n draws on, so a caller must seed it again before start or scatter
  // for the two sequences to match.
  port::game_srand(kSeed);
  std::vector<float> v(n);
  // With amplitude 4, r = 0 gives -4, r = 16384 gives 0 and r = 24576 gives 2.
  for (float& x : v) x = (static_cast<float>(port::game_rand()) * 2.0f / 32768.0f - 1.0f) * amplitude;
  return v;
}

TEST(VertexJiggle, SpringsBackOverTheFramesAndStopsOnTheLast) {
  float rest[6] = {1, 2, 3, -4, 5, 6};
  JiggleModel m(rest, 2, GX_POS_XYZ, GX_F32, 0);
  TVertexJiggle j;
  j.init(&m.instance);
  ASSERT_TRUE(j.isBound());
  EXPECT_EQ(j.flags(), TVertexJiggle::kFloat);

  const float spring = 0.25f, damping = 0.5f;
  std::vector<float> vel = drawnVelocities(6, 4.0f);
  port::game_srand(kSeed);
  j.start(4.0f, spring, damping, 3);
  std::vector<float> cur(rest, rest + 6);
  std::vector<std::vector<float>> frames;
  // Frames 3: two frames of motion, then the third update stops.
  for (int f = 0; f < 2; ++f) {
    for (int i = 0; i < 6; ++i) {
      // Pull, damping, then move, in that order, because the results are compared exactly. From
      // rest the first pull is zero, so a drawn velocity v moves the vertex 0.5v; in the second
      // frame the velocity is (0.5v - 0.125v) x 0.5 = 0.1875v, which puts it 0.6875v from rest.
      vel[i] += (rest[i] - cur[i]) * spring;
      vel[i] *= damping;
      cur[i] += vel[i];
    }
    j.update();
    ASSERT_TRUE(j.isRunning());
    const auto* out = static_cast<const float*>(j.lastOutput());
    EXPECT_EQ(std::vector<float>(out, out + 6), cur) << "frame " << f;
    // While it runs, both the current pointer and slot 0 must lead to the moved copy; the rest
    // array stays the spring's target.
    EXPECT_EQ(m.instance.mVertexBuffer.mCurrentPositions, j.lastOutput());
    EXPECT_EQ(m.instance.mVertexBuffer.mPositions[0], j.lastOutput());
    frames.push_back(cur);
  }
  // Double buffering: frame 0's buffer still holds frame 0 while frame 1 is shown.
  const auto* shown = static_cast<const float*>(j.lastOutput());
  EXPECT_NE(std::memcmp(shown, frames[0].data(), sizeof rest), 0);
  j.update();
  EXPECT_FALSE(j.isRunning());
  EXPECT_EQ(m.instance.mVertexBuffer.mCurrentPositions, static_cast<void*>(rest));

  // Frames 1: the first update stops, nothing moves.
  j.start(4.0f, spring, damping, 1);
  j.update();
  EXPECT_FALSE(j.isRunning());
  EXPECT_EQ(m.instance.mVertexBuffer.mCurrentPositions, static_cast<void*>(rest));
}

TEST(VertexJiggle, ScatterHoldsItsDisplacementUntilStop) {
  float rest[3] = {10, 20, 30};
  JiggleModel m(rest, 1, GX_POS_XYZ, GX_F32, 0);
  TVertexJiggle j;
  j.init(&m.instance);
  j.scatter(0.0f);
  for (int f = 0; f < 5; ++f) j.update();
  EXPECT_TRUE(j.isRunning()) << "static: no countdown";
  const auto* out = static_cast<const float*>(j.lastOutput());
  EXPECT_EQ(std::vector<float>(out, out + 3), std::vector<float>(rest, rest + 3)) << "amplitude 0 shows the rest shape";

  const std::vector<float> vel = drawnVelocities(3, 2.0f);
  port::game_srand(kSeed);
  j.scatter(2.0f);
  j.update();
  // The second update shows that the displacement is applied to the rest shape each time and does
  // not add up: the result is rest + v, not rest + 2v.
  j.update();
  // Fetched again because the output alternates between buffers, so the earlier pointer may not be
  // the one now shown.
  out = static_cast<const float*>(j.lastOutput());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], rest[i] + vel[i]) << i;
  j.stop();
  EXPECT_FALSE(j.isRunning());
  EXPECT_EQ(m.instance.mVertexBuffer.mCurrentPositions, static_cast<void*>(rest));
}

TEST(VertexJiggle, FixedPointPositionsKeepTheirFormat) {
  // 8 fraction bits: 1.0 is 256.
  std::int16_t rest[3] = {256, -512, 1024};
  JiggleModel m(rest, 1, GX_POS_XYZ, GX_S16, 8);
  TVertexJiggle j;
  j.init(&m.instance);
  ASSERT_TRUE(j.isBound());
  EXPECT_EQ(j.flags(), 0);
  const std::vector<float> vel = drawnVelocities(3, 1.5f);
  port::game_srand(kSeed);
  j.scatter(1.5f);
  j.update();
  const auto* out = static_cast<const std::int16_t*>(j.lastOutput());
  for (int i = 0; i < 3; ++i) {
    // The displacement is cut to a whole fixed-point step before the integer addition: a velocity
    // of 0.7 gives 179.2, so 179, and 256 becomes 435. At amplitude 1.5 it stays within 384 steps,
    // so no sum here leaves 16 bits.
    EXPECT_EQ(out[i], static_cast<std::int16_t>(rest[i] + static_cast<std::int16_t>(vel[i] * 256.0f))) << i;
  }
}

TEST(VertexJiggle, OtherFormatsLeaveItUnboundAndInert) {
  float floats[6] = {};
  std::uint8_t bytes[6] = {};
  struct Case {
    const char* name;
    void* positions;
    std::uint32_t components, type;
  };
  const Case cases[] = {
      {"8-bit positions", bytes, GX_POS_XYZ, GX_U8},
      {"two components", floats, GX_POS_XY, GX_F32},
      {"no position array", nullptr, GX_POS_XYZ, GX_F32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JiggleModel m(c.positions, 2, c.components, c.type, 0);
    TVertexJiggle j;
    j.init(&m.instance);
    EXPECT_FALSE(j.isBound());
    // With nothing bound, each call must do nothing: no run begins, and the position pointer keeps
    // its starting value, null in the last case.
    j.start(1.0f, 0.5f, 0.5f, 10);
    j.scatter(1.0f);
    j.update();
    j.stop();
    EXPECT_FALSE(j.isRunning());
    EXPECT_EQ(m.instance.mVertexBuffer.mCurrentPositions, c.positions);
  }
}

}  // namespace
