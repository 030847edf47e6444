// The wipe module through the GX path's recorder: drawn frames per kind, the motion's end points,
// the iris's last frame and its widening, and the mark wipe's pause events.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Screen/Wipe.h"
#include "nimbus/gx/gx.h"
#include "port/widescreen.h"
#include "tests/nimbus/gx/gx_test_support.h"

namespace {

class Wipes : public gxtest::GxFixture {
protected:
  void SetUp() override {
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    GXFlushAndWait();
    wipeInit(640, 448);
  }
  void TearDown() override {
    port::set_widescreen_override_for_test(-1.0f, -1);
    GxFixture::TearDown();
  }
  // Frames drawn until the wipe reports done; 0 when it does not within `limit`.
  static int framesUntilDone(int limit) {
    for (int frame = 1; frame <= limit; ++frame) {
      const std::uint8_t state = wipeUpdate(30.0f);
      GXFlushAndWait();
      gxtest::recorder().draws.clear();
      if (state == kWipeDone) return frame;
      EXPECT_EQ(state, kWipeRunning);
    }
    return 0;
  }
};

TEST_F(Wipes, EachKindDrawsItsFrames) {
  const struct {
    std::int32_t kind;
    int frames;
  } cases[] = {{1, 30}, {2, 25}, {5, 20}, {6, 20}, {7, 38}, {8, 38}, {9, 44}, {10, 45}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    wipeStart(c.kind, 0);
    EXPECT_EQ(framesUntilDone(200), c.frames);
  }
  // The empty kind never finishes.
  wipeStart(0, 0);
  EXPECT_EQ(framesUntilDone(300), 0);
}

TEST_F(Wipes, CornerDiscsAndTilesEndAtTheirMotionsEnds) {
  const struct {
    std::int32_t kind;
    float endValue;
  } cases[] = {{4, 400.0f}, {3, 0.0f}, {6, 0.1705f}, {5, 1.3395f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    wipeStart(c.kind, 0);
    ASSERT_NE(framesUntilDone(200), 0);
    EXPECT_NEAR(wipeProbe().radius, c.endValue, 1e-3f);
  }
  // The tiles start at 1.51 times their half-size when shrinking.
  wipeStart(6, 0);
  wipeUpdate(30.0f);
  EXPECT_NEAR(wipeProbe().radius, 1.51f, 1e-5f);
}

// Lines: f32 x, y, z and the colour word (16 bytes a vertex).
float f32At(const std::vector<std::uint8_t>& v, std::size_t at) {
  const std::uint32_t bits = static_cast<std::uint32_t>(v[at]) << 24 | static_cast<std::uint32_t>(v[at + 1]) << 16 |
                             static_cast<std::uint32_t>(v[at + 2]) << 8 | v[at + 3];
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

TEST_F(Wipes, TheClosingIrisEndsOnAnAllBlackFrame) {
  wipeStart(2, 0);
  for (int frame = 1; frame < 25; ++frame) ASSERT_EQ(wipeUpdate(30.0f), kWipeRunning);
  GXFlushAndWait();
  gxtest::recorder().draws.clear();
  ASSERT_EQ(wipeUpdate(30.0f), kWipeDone);
  GXFlushAndWait();
  EXPECT_EQ(wipeProbe().radius, 0.0f);
  // Every row 0 to 448 is covered by a line from 0 to 640.
  std::vector<bool> covered(449, false);
  for (const auto& d : gxtest::recorder().draws) {
    if (d.primitive != GX_LINES) continue;
    for (std::uint32_t i = 0; i + 1 < d.vertexCount; i += 2) {
      const float x1 = f32At(d.vertices, i * 16), y = f32At(d.vertices, i * 16 + 4);
      const float x2 = f32At(d.vertices, (i + 1) * 16);
      if (x1 <= 0.0f && x2 >= 640.0f && y >= 0.0f && y <= 448.0f) covered[static_cast<std::size_t>(y)] = true;
    }
  }
  for (std::size_t row = 0; row <= 448; ++row) EXPECT_TRUE(covered[row]) << "row " << row;
}

TEST(WipeWidening, TheIrisRadiusGrowsWithTheDisplay) {
  const struct {
    float factor;
    std::uint32_t width, height;
    float radius;
  } cases[] = {{4.0f / 3.0f, 640, 448, 493.5f}, {4.0f / 3.0f, 640, 480, 489.5f}, {1.0f, 640, 448, 400.0f}};
  for (const auto& c : cases) {
    EXPECT_NEAR(wipeWidenRadius(400.0f, c.factor, c.width >> 1, c.height >> 1), c.radius, 0.1f)
        << c.factor << " on " << c.width << "x" << c.height;
  }
}

// With the pictures missing the mark wipe still runs its phases and raises each pause once.
TEST_F(Wipes, TheMarkWipeRaisesEachPauseOnce) {
  wipeStart(2, 0);
  EXPECT_EQ(wipeCheckMarkPause(), 0) << "outside the mark wipe";
  wipeClearTextures();
  wipeSetTexture(nullptr);
  wipeSetSubTexture(nullptr);
  wipeStart(12, 0);
  int writing = 0, fading = 0, frames = 0;
  while (frames < 2000) {
    ++frames;
    const std::uint8_t state = wipeUpdate(30.0f);
    GXFlushAndWait();
    gxtest::recorder().draws.clear();
    const std::int32_t pause = wipeCheckMarkPause();
    const TWipeProbe probe = wipeProbe();
    if (pause == 1) {
      ++writing;
      EXPECT_GE(probe.phase, 2u);
      EXPECT_LE(probe.phase, 5u);
    }
    if (pause == 2) {
      ++fading;
      EXPECT_TRUE(probe.phase > 6 || probe.countdown <= 192) << probe.countdown;
    }
    if (state == kWipeDone) break;
  }
  EXPECT_EQ(writing, 1);
  EXPECT_EQ(fading, 1);
  EXPECT_EQ(wipeProbe().state, kWipeDone);
}

}  // namespace
