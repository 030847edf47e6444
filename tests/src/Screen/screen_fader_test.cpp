// The fader's requests, fade steps, reversals, colours and shine fade over a plain fader, and its
// quads as the GX path's recorder decodes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Screen/ScrnFader.h"
#include "Screen/Wipe.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/gx/gx.h"
#include "tests/nimbus/gx/gx_test_support.h"

namespace {

// The root fader's set-up at 30 frames a second.
ScrnFader rootFader() { return ScrnFader(0x000000FF, 30.0f, "fader"); }

TEST(ScrnFader, AFadeOutOfFourTenthsRunsTwelveStepsAndClosesAtTheThirteenth) {
  ScrnFader fader = rootFader();
  fader.setFadeState(ScrnFader::kOpen);
  fader.requestFadeOut(0.4f);
  for (int update = 1; update <= 12; ++update) {
    fader.update();
    SCOPED_TRACE(update);
    EXPECT_EQ(fader.mColor.a, update * 255 / 13);
    EXPECT_EQ(fader.mState, ScrnFader::kClosing);
  }
  EXPECT_EQ(fader.mColor.a, 235);
  fader.update();
  EXPECT_EQ(fader.mColor.a, 255);
  EXPECT_EQ(fader.mState, ScrnFader::kClosed);
}

// A fade in of n frames draws 255 on its first step and opens on its (n + 1)th.
TEST(ScrnFader, AFadeInStartsCoveredAndOpensAfterItsSteps) {
  ScrnFader fader = rootFader();
  fader.requestFadeIn(0.4f);
  fader.update();
  EXPECT_EQ(fader.mColor.a, 255);
  for (int update = 2; update <= 12; ++update) fader.update();
  EXPECT_EQ(fader.mState, ScrnFader::kOpening);
  fader.update();
  EXPECT_EQ(fader.mState, ScrnFader::kOpen);
  EXPECT_EQ(fader.mColor.a, 255 - 12 * 255 / 13);
}

// A reversal turns back from the reached level: the new length times the share still to go.
TEST(ScrnFader, AReversedFadeRestartsFromTheLevelReached) {
  const struct {
    const char* what;
    bool fadeOutFirst;
    float newTime;
    int expectedCount;  // before the step of the update that reverses
  } cases[] = {
      {"fade in during a fade out at 6 of 12, 24 frames", true, 0.8f, 24 * (12 - 6) / 12},
      {"fade in during a fade out at 6 of 12, 12 frames", true, 0.4f, 12 * (12 - 6) / 12},
      {"fade out during a fade in at 6 of 12, 6 frames", false, 0.2f, 6 * (12 - 6) / 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScrnFader fader = rootFader();
    if (c.fadeOutFirst) {
      fader.setFadeState(ScrnFader::kOpen);
      fader.requestFadeOut(0.4f);
    } else {
      fader.requestFadeIn(0.4f);
    }
    for (int i = 0; i < 6; ++i) fader.update();
    ASSERT_EQ(fader.mFadeCount, 6);
    if (c.fadeOutFirst) {
      fader.requestFadeIn(c.newTime);
    } else {
      fader.requestFadeOut(c.newTime);
    }
    fader.update();
    const auto frames = static_cast<int>(c.newTime * 30.0f);
    EXPECT_EQ(fader.mFadeFrames, frames);
    EXPECT_EQ(fader.mFadeCount, c.expectedCount + 1);
    if (c.fadeOutFirst) {
      EXPECT_EQ(fader.mState, ScrnFader::kOpening);
      EXPECT_EQ(fader.mColor.a, 255 - c.expectedCount * 255 / (frames + 1));
    } else {
      EXPECT_EQ(fader.mState, ScrnFader::kClosing);
      EXPECT_EQ(fader.mColor.a, (c.expectedCount + 1) * 255 / (frames + 1));
    }
  }
}

// A scene fader loaded with 0 frames and reversed before its first update: the old length counts
// as one step, the fade closes.
TEST(ScrnFader, ReversingAFadeOfLengthZeroClosesWithoutADivisionByZero) {
  const std::vector<std::uint8_t> record = {0x12, 0x34, 0, 1, 'f', 0, 0, 0, 0, 250, 20, 30, 40};
  ZSPMemoryInputStream stream(record.data(), static_cast<std::int32_t>(record.size()));
  ScrnFader fader(0, 60.0f, "<ScrnFader>");
  fader.load(stream);
  EXPECT_EQ(fader.mState, ScrnFader::kOpening);
  EXPECT_EQ(fader.mFadeFrames, 0);
  EXPECT_EQ(fader.mColor.r, 210);
  EXPECT_EQ(fader.mColor.g, 20);
  fader.requestFadeOut(0.5f);
  fader.update();
  EXPECT_EQ(fader.mState, ScrnFader::kClosing);
  for (int i = 0; i < 40 && fader.mState != ScrnFader::kClosed; ++i) fader.update();
  EXPECT_EQ(fader.mState, ScrnFader::kClosed);
}

// A fade asked for while a wipe runs has no reached level to turn back from (the counts are those
// of the last fade, finished or cut off by the wipe): it runs its whole length.
TEST(ScrnFader, AFadeReversingAWipeRunsItsWholeLength) {
  const struct {
    const char* what;
    std::int32_t wipe;
    bool fadeOut;
    int earlierSteps;  // of the earlier 10-frame fade the other way; 11 finishes it
  } cases[] = {
      {"fade out during an opening wipe", ScrnFader::kWipeIrisOpen, true, 11},
      {"fade in during a closing wipe", ScrnFader::kWipeIrisClose, false, 11},
      {"fade out during a wipe that cut a fade off", ScrnFader::kWipeIrisOpen, true, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScrnFader fader = rootFader();
    ScrnFader::setWipeScreenSize(640, 448);
    fader.setFadeState(c.fadeOut ? ScrnFader::kClosed : ScrnFader::kOpen);
    c.fadeOut ? fader.requestFadeIn(10.0f / 30.0f) : fader.requestFadeOut(10.0f / 30.0f);
    for (int i = 0; i < c.earlierSteps; ++i) fader.update();
    fader.setFadeState(c.fadeOut ? ScrnFader::kClosed : ScrnFader::kOpen);
    fader.requestWipe(c.wipe, 1.0f, 0.0f);
    fader.update();
    ASSERT_EQ(fader.mState, c.fadeOut ? ScrnFader::kOpening : ScrnFader::kClosing);
    c.fadeOut ? fader.requestFadeOut(1.0f) : fader.requestFadeIn(1.0f);
    const std::int32_t end = c.fadeOut ? ScrnFader::kClosed : ScrnFader::kOpen;
    int updates = 0;
    std::vector<int> alphas;
    while (fader.mState != end && updates < 100) {
      fader.update();
      alphas.push_back(fader.mColor.a);
      ++updates;
    }
    EXPECT_EQ(updates, 31);
    ASSERT_FALSE(alphas.empty());
    EXPECT_EQ(alphas.front(), c.fadeOut ? 255 / 31 : 255);
    for (std::size_t i = 1; i + 1 < alphas.size(); ++i) {
      EXPECT_TRUE(c.fadeOut ? alphas[i] >= alphas[i - 1] : alphas[i] <= alphas[i - 1]) << "step " << i;
    }
  }
}

TEST(ScrnFader, ColoursAreLimitedToGrey210AndTheAlphaIsTheFadesOwn) {
  const struct {
    std::uint32_t rgba;
    std::uint8_t r, g, b, a;
  } cases[] = {
      {0xFFFFFFFF, 210, 210, 210, 255},
      {0xD3D2D100, 210, 210, 209, 0},
      {0x00000080, 0, 0, 0, 128},
  };
  for (const auto& c : cases) {
    ScrnFader fader = rootFader();
    fader.setColor(c.rgba);
    EXPECT_EQ(fader.mColor.r, c.r) << std::hex << c.rgba;
    EXPECT_EQ(fader.mColor.g, c.g) << std::hex << c.rgba;
    EXPECT_EQ(fader.mColor.b, c.b) << std::hex << c.rgba;
    EXPECT_EQ(fader.mColor.a, c.a) << std::hex << c.rgba;
  }
}

// Delays count down by 1/30 in single precision: 2 s leaves a remainder just above 0 after 60.
TEST(ScrnFader, ARequestStartsAfterItsDelayInUpdates) {
  const struct {
    std::int32_t kind;
    float delay;
    int startsAt;
  } cases[] = {{13, 2.0f, 61}, {10, 2.2f, 67}, {15, 0.0f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ScrnFader fader = rootFader();
    fader.setFadeState(ScrnFader::kOpen);
    fader.requestWipe(c.kind, 0.0f, c.delay);
    for (int update = 1; update < c.startsAt; ++update) fader.update();
    EXPECT_EQ(fader.mRequest.kind, c.kind);
    fader.update();
    EXPECT_EQ(fader.mRequest.kind, ScrnFader::kNone);
    EXPECT_EQ(fader.mKind, c.kind);
  }
}

TEST(ScrnFader, QueuedRequestsAndStateJumps) {
  ScrnFader fader = rootFader();
  // A second request before the first has started replaces it.
  fader.requestWipe(ScrnFader::kWipeIrisClose, 0.0f, 1.0f);
  fader.requestFadeIn(0.5f);
  fader.update();
  EXPECT_EQ(fader.mKind, ScrnFader::kFadeIn);
  EXPECT_EQ(fader.mState, ScrnFader::kOpening);
  // Only open and closed can be jumped to; a jump drops the queued request.
  fader.requestFadeOut(0.5f);
  fader.setFadeState(ScrnFader::kClosing);
  EXPECT_EQ(fader.mState, ScrnFader::kOpening);
  EXPECT_EQ(fader.mRequest.kind, ScrnFader::kFadeOut);
  fader.setFadeState(ScrnFader::kOpen);
  EXPECT_EQ(fader.mRequest.kind, ScrnFader::kNone);
  EXPECT_EQ(fader.mColor.a, 0);
  // A fade in while open starts nothing; the border style chooses the border kinds once.
  fader.requestFadeIn(0.5f);
  fader.update();
  EXPECT_EQ(fader.mState, ScrnFader::kOpen);
  fader.mBorderStyle = 1;
  fader.requestFadeOut(0.5f);
  EXPECT_EQ(fader.mRequest.kind, ScrnFader::kBorderFadeOut);
  fader.update();
  EXPECT_EQ(fader.mBorderStyle, 0);
  EXPECT_EQ(fader.mState, ScrnFader::kClosing);
}

TEST(ShineFader, TheFadeOutHoldsItsAlphaThenRisesAndCloses) {
  ShineFader fader(0, 60.0f, "<ShineFader>");
  EXPECT_FALSE(fader.startDelayedFadeOut(60, 320)) << "only from the open state";
  fader.setFadeState(ScrnFader::kOpen);
  ASSERT_TRUE(fader.startDelayedFadeOut(60, 320));
  for (int update = 1; update <= 320; ++update) fader.update();
  EXPECT_EQ(fader.mColor.a, 0);
  fader.update();
  EXPECT_EQ(fader.mColor.a, 0);  // (321 - 1 - 320) x 255 / 60
  for (int update = 322; update <= 380; ++update) fader.update();
  EXPECT_EQ(fader.mColor.a, 59 * 255 / 60);
  EXPECT_EQ(fader.mState, ScrnFader::kClosing);
  fader.update();
  EXPECT_EQ(fader.mState, ScrnFader::kClosed);
  // Lengths 0 and 1 both run one step.
  fader.setFadeState(ScrnFader::kOpen);
  ASSERT_TRUE(fader.startDelayedFadeOut(0, 0));
  EXPECT_EQ(fader.mFadeFrames, 1);
}

// ---- Quads through the GX path -----------------------------------------------------------------

std::int16_t s16(const std::vector<std::uint8_t>& v, std::size_t at) {
  return static_cast<std::int16_t>(v[at] << 8 | v[at + 1]);
}
std::uint32_t u32(const std::vector<std::uint8_t>& v, std::size_t at) {
  return static_cast<std::uint32_t>(v[at]) << 24 | static_cast<std::uint32_t>(v[at + 1]) << 16 |
         static_cast<std::uint32_t>(v[at + 2]) << 8 | v[at + 3];
}

class FaderDraw : public gxtest::GxFixture {
protected:
  void SetUp() override {
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    GXFlushAndWait();
    gxtest::recorder().draws.clear();
  }
  const std::vector<gxtest::RecordedDraw>& drawn() {
    GXFlushAndWait();
    return gxtest::recorder().draws;
  }
};

// Vertices: s16 x, y, z, then the colour word (10 bytes).
TEST_F(FaderDraw, APlainFadeIsOneQuadInTheColourWithTheFadeAlpha) {
  ScrnFader fader = rootFader();
  fader.setColor(0x102030FF);
  fader.setFadeState(ScrnFader::kOpen);
  fader.requestFadeOut(0.4f);
  for (int i = 0; i < 6; ++i) fader.update();
  fader.draw(0, 0, 640, 480);
  const auto& draws = drawn();
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0].vertexCount, 4u);
  const auto& v = draws[0].vertices;
  EXPECT_EQ(u32(v, 6), 0x10203000u | (6 * 255 / 13));
  EXPECT_EQ(s16(v, 10), 640);
  EXPECT_EQ(s16(v, 22), 480);
}

TEST_F(FaderDraw, ABorderFadeAtHalfClosesAQuarterOfEachSide) {
  ScrnFader fader = rootFader();
  fader.mKind = ScrnFader::kBorderFadeOut;
  fader.mState = ScrnFader::kClosing;
  fader.mColor.a = 128;
  fader.draw(0, 0, 640, 480);
  const auto& draws = drawn();
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0].vertexCount, 16u);
  const auto& v = draws[0].vertices;
  const auto x = [&](int vertex) { return s16(v, vertex * 10); };
  const auto y = [&](int vertex) { return s16(v, vertex * 10 + 2); };
  // dx = trunc(320 x 128 / 255.0) = 160, dy = trunc(240 x 128 / 255.0) = 120.
  EXPECT_EQ(x(1), 640 - 160);  // top band's right edge
  EXPECT_EQ(y(2), 120);        // its bottom
  EXPECT_EQ(x(13), 160);       // left band's inner edge (ix1, iy1)
  EXPECT_EQ(y(13), 120);
  EXPECT_EQ(y(8), 480 - 120);  // bottom band's top
  EXPECT_EQ(u32(v, 6), 0x000000FFu) << "the bands are opaque black";
}

TEST_F(FaderDraw, WipesFinishInTheDrawPass) {
  const struct {
    std::int32_t kind;
    std::int32_t endState;
  } cases[] = {{ScrnFader::kWipeIrisClose, ScrnFader::kClosed}, {ScrnFader::kWipeIrisOpen, ScrnFader::kOpen}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ScrnFader fader = rootFader();
    ScrnFader::setWipeScreenSize(640, 448);
    fader.setFadeState(c.endState == ScrnFader::kOpen ? ScrnFader::kClosed : ScrnFader::kOpen);
    fader.requestWipe(c.kind, 0.0f, 0.0f);
    fader.update();
    const std::int32_t running = fader.mState;
    EXPECT_EQ(running, c.endState == ScrnFader::kOpen ? ScrnFader::kOpening : ScrnFader::kClosing);
    for (int i = 0; i < 100 && fader.mState == running; ++i) {
      fader.update();
      EXPECT_EQ(fader.mState, running) << "updates never finish a wipe";
      fader.draw(0, 0, 640, 480);
    }
    EXPECT_EQ(fader.mState, c.endState);
    GXFlushAndWait();
    gxtest::recorder().draws.clear();
  }
}

}  // namespace
