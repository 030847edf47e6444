// The movie director and the controller rumble: a rumble of the stage before is gone when the movie
// is set up, rumbles run one step per frame once the movie is loaded, and none outlives the
// director. A real loader thread opens a synthetic movie on a
// synthetic disc.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Screen/ScrnFader.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/MovieDirector.h"
#include "System/PlayerPad.h"
#include "System/RenderMode.h"
#include "StandIn/StandIns.h"
#include "Strategic/Rumble.h"
#include "Zscene/ZSGDrawBuf.h"
#include "Zcore/ZCOExpHeap.h"
#include "port/console/dvd/dvd.h"
#include "port/console/os/os_thread.h"
#include "tests/port/disc/disc_test_util.h"
#include "tools/fixtures/disc/disc_fixtures.h"
#include "tools/fixtures/thp/thp_fixtures.h"

namespace {

// A movie number whose own file the disc lacks: the director plays the fallback movie.
constexpr std::uint32_t kMovie = 4;
constexpr std::int32_t kFull = 3;  // a curve that holds 1.0

class MovieDiscEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    ZCOExpHeap::buildRootHeap(1, false);
    ::testing::internal::GetCapturedStdout();
    fixtures::disc::DiscLayout layout = fixtures::disc::sample_disc_layout("RQVE5X", 0x400000);
    layout.files.push_back({"data/EX128x144_q0.thp", fixtures::thp::write_movie(fixtures::thp::flat_movie(64, 48, 30, false))});
    setenv("KVR_PORT_DISC", disc_test::scratch_file("movie_rumble.iso", fixtures::disc::make_plain_disc(layout).bytes).c_str(),
           1);
    DVDPrepareEntryTable();
    if (TFlagStore::instance() == nullptr) TFlagStore::create(nullptr);
    gApplication.mFader = new ScrnFader(0, 60.0f, "<ScrnFader>");
    static std::vector<std::uint8_t> stack(0x10000 + 32);
    gApplication.mLoaderStack = stack.data() + (32 - reinterpret_cast<std::uintptr_t>(stack.data()) % 32) % 32;
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new MovieDiscEnvironment);

int Busy(const TRumbleManager& m) {
  int n = 0;
  for (const TRumbleChannel& c : m.mChannelSets[0]->mChannels) n += c.mCurve != nullptr;
  return n;
}

TEST(MovieRumble, ClearedAtSetUpAndEndAndSteppedOncePerFrameAfterLoading) {
  static const bool kPort0[4] = {true, false, false, false};
  TRumbleManager rumble(kPort0);
  rumble.init();
  gApplication.mRumble = &rumble;
  gApplication.mMovieNo = kMovie;
  const float strength = 1.0f;
  std::vector<std::uint8_t> buffer(64);
  ZSGRenderMode initial{};
  TFrameDisplay display(2, buffer.data(), buffer.data(), initial);
  TPlayerPad pad(0);

  rumble.startLoop(kFull, -1, &strength);
  ASSERT_EQ(Busy(rumble), 1);
  auto* director = new TMovieDirector();
  director->setup(&display, &pad);
  EXPECT_EQ(Busy(rumble), 0) << "the stage's rumble does not carry into the movie";

  // Started while the loader works: it waits for the movie.
  rumble.startLoop(kFull, -1, &strength);
  const TRumbleChannel& channel = rumble.mChannelSets[0]->mChannels[0];
  ASSERT_NE(channel.mCurve, nullptr);
  OSWaitForThread(&gApplication.mLoaderThread, nullptr);
  const float step = 1.0f / getGameFrameRate();
  int frames = 0;
  for (; frames < 2; ++frames) {
    ASSERT_EQ(director->runFrame(), 1) << "frame " << frames;
  }
  EXPECT_NEAR(channel.mTime, frames * step, 1e-5f) << "one step in each frame after loading";

  delete director;
  EXPECT_EQ(Busy(rumble), 0) << "no rumble outlives the movie";
  gApplication.mRumble = nullptr;
}

TEST(MovieRumble, TornDownBeforeOrDuringLoadingItLeavesNoRumbleAndFreesThePad) {
  static const bool kPort0[4] = {true, false, false, false};
  TRumbleManager rumble(kPort0);
  rumble.init();
  gApplication.mRumble = &rumble;
  gApplication.mMovieNo = kMovie;
  const float strength = 1.0f;
  std::vector<std::uint8_t> buffer(64);
  ZSGRenderMode initial{};
  TFrameDisplay display(2, buffer.data(), buffer.data(), initial);
  TPlayerPad pad(0);

  // Never set up: no loader to wait for, no pad to give back.
  rumble.startLoop(kFull, -1, &strength);
  delete new TMovieDirector();
  EXPECT_EQ(Busy(rumble), 0);

  // Set up and destroyed at once: the loader has not run yet and the director waits for it. The
  // pad's other mode bits were cleared by the set-up; the destructor takes the menu bit.
  for (int round = 0; round < 3; ++round) {
    pad.mMode = 0x42;
    auto* director = new TMovieDirector();
    director->setup(&display, &pad);
    EXPECT_EQ(pad.mMode, 0x1) << "round " << round;
    rumble.startLoop(kFull, -1, &strength);
    delete director;
    EXPECT_TRUE(gApplication.loaderHasEnded()) << "round " << round << ": the loader ran out before the director went";
    EXPECT_EQ(Busy(rumble), 0) << "round " << round;
    EXPECT_EQ(pad.mMode, 0x0) << "round " << round;
  }

  // A rumble started after the end runs on the manager, which the next movie clears again.
  rumble.startLoop(kFull, -1, &strength);
  auto* next = new TMovieDirector();
  next->setup(&display, &pad);
  EXPECT_EQ(Busy(rumble), 0);
  OSWaitForThread(&gApplication.mLoaderThread, nullptr);
  EXPECT_EQ(next->runFrame(), 1);
  delete next;
  gApplication.mRumble = nullptr;
}

}  // namespace
