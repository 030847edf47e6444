// The wipes' own picture files from a synthetic disc: a game-over picture that fits the picture
// buffer is read and masks the screen; a title picture one byte over the buffer is left unread,
// said so, and the mark wipe runs on with what the buffer held.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Screen/Wipe.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Zcore/dvdfile/zcore_disc_env.h"
#include "tests/nimbus/gx/gx_test_support.h"

namespace {

using zcore_disc::Bytes;

// A picture in the texture-header form: 8-bit intensity, width x height, data right after the
// 32-byte header, padded to `size` bytes.
Bytes picture(std::uint16_t width, std::uint16_t height, std::size_t size) {
  Bytes p(size, 0x80);
  std::fill(p.begin(), p.begin() + 32, 0);
  p[0] = 1;  // I8
  p[2] = static_cast<std::uint8_t>(width >> 8), p[3] = static_cast<std::uint8_t>(width);
  p[4] = static_cast<std::uint8_t>(height >> 8), p[5] = static_cast<std::uint8_t>(height);
  p[20] = p[21] = 1;
  p[31] = 32;
  return p;
}

// Built twice: with whole pictures, and with both files cut short after 40 bytes (a damaged disc).
#ifndef WIPE_PICTURES_CUT_SHORT
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new zcore_disc::Environment({
    {"data/wipe_gameover.bti", picture(64, 64, 32 + 64 * 64)},
    {"data/title_mini.bti", picture(64, 32, kWipePictureBufferSize + 1)},
}));
#else
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new zcore_disc::Environment({
    {"data/wipe_gameover.bti", picture(64, 64, 40)},
    {"data/title_mini.bti", picture(128, 32, 40)},
}));
#endif

class WipeDisc : public gxtest::GxFixture {
protected:
  void SetUp() override {
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    GXFlushAndWait();
    wipeInit(640, 448);
  }
  // The quads of one drawn frame.
  static int quadsOfOneFrame() {
    GXFlushAndWait();
    gxtest::recorder().draws.clear();
    wipeUpdate(30.0f);
    GXFlushAndWait();
    int quads = 0;
    for (const auto& d : gxtest::recorder().draws) quads += d.primitive == GX_QUADS ? 1 : 0;
    return quads;
  }
  // Frames of the running wipe that draw a quad from the corner (x, y), read as host or disc order.
  static int framesWithQuadAt(int frames, float x, float y) {
    int found = 0;
    for (int frame = 0; frame < frames; ++frame) {
      GXFlushAndWait();
      gxtest::recorder().draws.clear();
      wipeUpdate(30.0f);
      GXFlushAndWait();
      bool hit = false;
      for (const auto& d : gxtest::recorder().draws) {
        if (d.primitive != GX_QUADS || d.vertices.size() < 8) continue;
        for (const bool swap : {false, true}) {
          std::uint8_t b[8];
          std::memcpy(b, d.vertices.data(), 8);
          if (swap) std::swap(b[0], b[3]), std::swap(b[1], b[2]), std::swap(b[4], b[7]), std::swap(b[5], b[6]);
          float v[2];
          std::memcpy(v, b, 8);
          hit = hit || (v[0] == x && v[1] == y);
        }
      }
      found += hit ? 1 : 0;
    }
    return found;
  }
};

#ifdef WIPE_PICTURES_CUT_SHORT
// A picture file shorter than its header says is no picture: the wipes draw without it rather than
// show whatever the buffer held past the file's end.
TEST_F(WipeDisc, APictureFileCutShortIsNoPicture) {
  wipeStart(13, 0);
  EXPECT_EQ(quadsOfOneFrame(), 0) << "no mask";
  wipeStart(12, 0);
  EXPECT_EQ(framesWithQuadAt(40, 160.0f, 205.0f), 0) << "no title";
}
#else
TEST_F(WipeDisc, TheGameOverPictureIsReadAndMasksTheScreen) {
  wipeStart(13, 0);
  EXPECT_EQ(quadsOfOneFrame(), 1) << "the mask over the whole screen";
}

TEST_F(WipeDisc, ATitlePictureOverThePictureBufferIsNotRead) {
  ::testing::internal::CaptureStderr();
  wipeStart(12, 0);
  for (int frame = 0; frame < 8; ++frame) quadsOfOneFrame();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("/data/title_mini.bti: 13057 bytes do not fit the 13056-byte picture buffer"), std::string::npos)
      << log;
  EXPECT_EQ(wipeProbe().state, kWipeRunning);
}

// A picture file left unread leaves no picture behind: the mark wipe after a game-over wipe draws no
// title from the game-over picture still in the buffer.
TEST_F(WipeDisc, AnUnreadTitleDrawsNoTitleFromTheBuffersLastPicture) {
  wipeStart(13, 0);
  ASSERT_EQ(quadsOfOneFrame(), 1);
  ::testing::internal::CaptureStderr();
  wipeStart(12, 0);
  const int titled = framesWithQuadAt(40, 160.0f, 205.0f);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(titled, 0);
}
#endif

}  // namespace
