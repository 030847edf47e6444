// The movie player under KVR_PORT_THP_SPEED=3 (set for this program): audio off, and every third
// frame decoded with the last one kept.
#include "tests/port/console/thp/thp_player_fixture.h"

namespace {

using namespace thp_test;

TEST(THPSpeed, ValuesBelowTwoOrNotNumbersMeanNormalSpeed) {
  const struct {
    // The whole text must be a number: "3x" gives 1, not 3, and "-4" and "0" also fall back to 1.
    // From 2 upwards the value is taken as it stands.
    const char* text;
    std::int32_t speed;
  } cases[] = {{nullptr, 1}, {"", 1}, {"x", 1}, {"3x", 1}, {"-4", 1}, {"0", 1}, {"1", 1}, {"2", 2}, {"3", 3}, {"16", 16}};
  for (const auto& c : cases) EXPECT_EQ(port::thp::parse_speed(c.text), c.speed) << (c.text ? c.text : "(unset)");
  EXPECT_EQ(port::thp::speed(), 3) << "this program runs with KVR_PORT_THP_SPEED=3";
}

TEST_F(Player, FastSpeedSkipsFramesAndMutesTheAudio) {
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(open_and_prepare("/data/movie/audio.thp", 0, 0, 1));
  // The open line still counts both tracks, but marks them as off because of the speed.
  EXPECT_NE(::testing::internal::GetCapturedStdout().find(", 2 track(s) (off: KVR_PORT_THP_SPEED)\n"), std::string::npos);
  ASSERT_EQ(THPMoviePlay(), 1);
  std::vector<std::int32_t> shown;
  // The limit of 20 retraces ends the loop if the movie never does.
  for (int n = 0; n < 20 && THPMovieState() == kTHPStatePlaying; ++n) {
    const std::int32_t f = frame();
    EXPECT_EQ(mix(kSamples), nullptr) << "no audio is mixed";
    if (shown.empty() || shown.back() != f) shown.push_back(f);
  }
  // The movie has frames 0 to 5. After 3 the next step would be 6, past the end, so it stops at 5.
  EXPECT_EQ(shown, (std::vector<std::int32_t>{0, 3, 5})) << "the last stretch is cut so frame 5 is still shown";
  EXPECT_EQ(THPMovieState(), kTHPStateEnded);
  THPMovieStop();
  THPMovieClose();

  ASSERT_TRUE(open_and_prepare("/data/movie/video.thp"));
  ASSERT_EQ(THPMoviePlay(), 1);
  shown.clear();
  for (int n = 0; n < 30 && THPMovieState() == kTHPStatePlaying; ++n) {
    const std::int32_t f = frame();
    if (shown.empty() || shown.back() != f) shown.push_back(f);
  }
  // With 12 frames the steps reach 9; 12 is past the end, so frame 11 closes the movie.
  EXPECT_EQ(shown, (std::vector<std::int32_t>{0, 3, 6, 9, 11}));
  EXPECT_EQ(drawn_level(), fx::level_for_frame(11));
  EXPECT_EQ(THPMovieState(), kTHPStateEnded);
}

}  // namespace
