// The video flip's waits, in the region of the program that links this test: the European build
// settles 5 retraces after a TV-mode change and reaches 60 across a change of scan class; the
// others settle 1 and wait 60 more.
#include <gtest/gtest.h>

#include "Zscene/ZSGDrawBuf.h"
#include "port/build_info.h"

namespace {

TEST(ZSGVideoSync, FirstFlipWaitsForTheVideoModeToSettle) {
  const bool europe = port::build_region() == port::Region::Europe;
  // Retraces of the first flip: the settling, the scan-class wait, then the flip's own retrace.
  const struct {
    std::uint32_t tvMode;
    std::uint32_t retraces;
  } cases[] = {
      {ZSGRenderMode::kProgressive, europe ? 5u + 55u + 1u : 1u + 60u + 1u},
      {ZSGRenderMode::kInterlaced, europe ? 6u : 2u},
      {ZSGRenderMode::kNonInterlaced, europe ? 6u : 2u},
  };
  for (const auto& c : cases) {
    resetZSGPort();
    TVideoSync sync;
    ZSGRenderMode mode{};
    mode.tvMode = c.tvMode;
    sync.mNextMode = mode;
    const std::uint32_t before = ZSGPort().retraceCount();
    sync.flip(2);
    EXPECT_EQ(ZSGPort().retraceCount() - before, c.retraces) << "TV mode " << c.tvMode;
    EXPECT_EQ(sync.mTargetRetrace, ZSGPort().retraceCount() + 2);
    // The next flip with the same mode waits only for its frame.
    const std::uint32_t second = ZSGPort().retraceCount();
    sync.flip(2);
    EXPECT_EQ(ZSGPort().retraceCount() - second, 2u) << "TV mode " << c.tvMode;
  }
  resetZSGPort();
}

TEST(ZSGRenderMode, MaxViHeightFollowsTheBuild) {
  const bool europe = port::build_region() == port::Region::Europe;
  EXPECT_EQ(ZSGRenderMode::maxViHeight(ZSGRenderMode::kFormatPal), europe ? 574 : 480);
  EXPECT_EQ(ZSGRenderMode::maxViHeight(0), 480);
  ZSGRenderMode mode{};
  mode.tvMode = ZSGRenderMode::kFormatPal << 2;
  mode.viWidth = 640;
  mode.viHeight = 528;
  mode.centerViX();
  mode.centerViY();
  EXPECT_EQ(mode.viXOrigin, 40);
  EXPECT_EQ(mode.viYOrigin, europe ? 23 : static_cast<std::uint16_t>(-24)) << "(480 - 528) / 2 wraps in 16 bits";
}

}  // namespace
