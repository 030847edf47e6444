// The movie player at normal speed: its states and refusals, the retrace pacing, the frames it
// hands to the draw, audio-synchronised playback with its mix and volume, and its failure paths.
#include <unistd.h>

#include <gmock/gmock.h>

#include "tests/port/console/thp/thp_player_fixture.h"

namespace {

using namespace thp_test;

TEST_F(Player, StatesAndRefusalsInTheGamesOrderOfCalls) {
  EXPECT_EQ(host_.mix != nullptr, true) << "set-up registers the mix callback";
  EXPECT_EQ(host_.mixMode, 3);
  EXPECT_EQ(THPMovieOpen("/data/movie/missing.thp", 0), 0);
  ::testing::internal::CaptureStderr();
  // Both refused opens must leave the player free, or the good open below would be refused as a
  // second one.
  EXPECT_EQ(THPMovieOpen("/data/movie/bad.thp", 0), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("[port] THP open /data/movie/bad.thp: magic 54 48 50 58"),
            std::string::npos);

  ::testing::internal::CaptureStdout();
  ASSERT_EQ(THPMovieOpen("/data/movie/video.thp", 0), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[port] THP open /data/movie/video.thp: 64x48, 12 frames at 30.00 fps\n");
  EXPECT_EQ(THPMovieOpen("/data/movie/video.thp", 0), 0) << "already open";
  EXPECT_EQ(THPMovieTotalFrames(), 12u);
  THPVideoInfo video{};
  ASSERT_EQ(THPMovieVideoInfo(&video), 1);
  EXPECT_EQ(video.width, kWidth);
  EXPECT_EQ(video.height, kHeight);
  THPAudioInfo audio{};
  // The audio query succeeds on an open movie even without a sound track, whereas setting the
  // volume is refused.
  EXPECT_EQ(THPMovieAudioInfo(&audio), 1);
  EXPECT_EQ(THPMovieSetVolume(64, 0), 0) << "no audio";
  EXPECT_EQ(THPMoviePrepare(0, 0, 0), 0) << "no work memory attached";
  EXPECT_EQ(THPMoviePlay(), 0);
  EXPECT_EQ(THPMoviePause(), 0);
  EXPECT_EQ(THPMovieStop(), 0);
  EXPECT_EQ(THPMovieDrawCurrentFrame(nullptr, 0, 0, 640, 448), -1);
  THPMovieClose();

  ASSERT_TRUE(open_and_prepare("/data/movie/video.thp"));
  EXPECT_EQ(THPMovieState(), kTHPStatePrepared);
  // Preparing puts nothing on show, so a draw returns -1 until a retrace has picked a frame.
  EXPECT_EQ(THPMovieDrawCurrentFrame(nullptr, 0, 0, 640, 448), -1) << "nothing displayed before the first retrace";
  EXPECT_EQ(THPMovieAttachBuffer(memory_.data()), 0) << "not stopped";
  ASSERT_EQ(THPMoviePlay(), 1);
  EXPECT_EQ(THPMovieState(), kTHPStatePlaying);
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(RecordingHost::sPreviousCalls, 1) << "the step chains to the callback it replaced";
  // A playing movie has to be stopped before it can be closed; the refused close leaves it
  // playing, so the pause that follows still works.
  EXPECT_EQ(THPMovieClose(), 0) << "playing";
  EXPECT_EQ(THPMoviePause(), 1);
  EXPECT_EQ(THPMovieState(), kTHPStatePaused);
  EXPECT_EQ(THPMoviePlay(), 1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(THPMovieStop(), 1);
  // The line reports the state from before the stop, which is playing again after the pause, and
  // the frame last shown.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[port] THP stop: state 2, frame 0 of 12\n");
  EXPECT_EQ(host_.installed, &RecordingHost::Previous) << "stop gives the retrace chain back";
  EXPECT_EQ(THPMovieState(), kTHPStateStopped);
  EXPECT_EQ(THPMovieClose(), 1);
  // Closing drops what was known about the movie: size and frame count read as 0 and the video
  // query fails.
  EXPECT_EQ(THPMovieBufferSize(), 0u);
  EXPECT_EQ(THPMovieVideoInfo(&video), 0);
  EXPECT_EQ(THPMovieTotalFrames(), 0u);

  THPMovieShutdown();
  EXPECT_EQ(host_.mix, nullptr);
  EXPECT_EQ(THPMovieOpen("/data/movie/video.thp", 0), 0) << "not set up";
}

TEST(THPFrameIndex, DueFramesFollowTheFrameRate) {
  // The expected values fit rate * 100 * n / divisor, rounded down. At 30 fps and 5994, n = 3
  // gives 9000 / 5994 = 1.5, so 1, and n = 4 gives 12000 / 5994 = 2.002, so 2.
  const struct {
    float rate;
    std::int64_t divisor;
    std::int64_t indices[5];  // n = 1..5
  } cases[] = {
      {30.0f, 5994, {0, 1, 1, 2, 2}},
      {24.0f, 5994, {0, 0, 1, 1, 2}},
      {30.0f, 5000, {0, 1, 1, 2, 3}},
      {59.94f, 5994, {1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    for (int n = 1; n <= 5; ++n) {
      // The nearest float to 59.94 lies slightly below it. Rounding the exact product down would
      // give 0 for n = 1, so the 59.94 row also checks that such a tiny shortfall does not cost a
      // frame.
      EXPECT_EQ(port::thp::frame_index(c.rate, n, c.divisor), c.indices[n - 1]) << c.rate << " fps / " << c.divisor << ", n " << n;
    }
  }
}

TEST_F(Player, RetracesShowFramesAtTheMovieRate) {
  // The two TV formats part at retrace 5: format 0 follows the 5994 row of the index test, 15000 /
  // 5994 = 2.5, so frame 2, and format 1 the 5000 row, 15000 / 5000 = 3.
  const struct {
    const char* path;
    std::uint32_t tvFormat;
    std::int32_t shown[6];  // after retraces 0..5
  } cases[] = {
      {"/data/movie/video.thp", 0, {0, 0, 1, 1, 2, 2}},
      {"/data/movie/video.thp", 1, {0, 0, 1, 1, 2, 3}},
      // No fields on the PC: field-aligned movies keep the movie's rate.
      {"/data/movie/field1.thp", 0, {0, 0, 1, 1, 2, 2}},
      {"/data/movie/field2.thp", 0, {0, 0, 1, 1, 2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + ", TV format " + std::to_string(c.tvFormat));
    host_.tvFormat = c.tvFormat;
    ASSERT_TRUE(open_and_prepare(c.path));
    ASSERT_EQ(THPMoviePlay(), 1);
    for (int n = 0; n < 6; ++n) {
      EXPECT_EQ(frame(), c.shown[n]) << "retrace " << n;
      // The picture is checked as well as the index, so a right number with the wrong texture set
      // behind it still fails.
      EXPECT_EQ(drawn_level(), fx::level_for_frame(std::uint32_t(c.shown[n]))) << "retrace " << n;
    }
    THPMovieStop();
    THPMovieClose();
  }
}

TEST_F(Player, DrawHandsThePlanesAndTheSqueezedQuadUp) {
  ASSERT_TRUE(open_and_prepare("/data/movie/video.thp"));
  ASSERT_EQ(THPMoviePlay(), 1);
  retrace();
  // This is no real render mode, merely an address to compare with afterwards; nothing may read
  // through it.
  GXRenderModeRecord* mode = reinterpret_cast<GXRenderModeRecord*>(&host_);  // only passed through
  EXPECT_EQ(THPMovieDrawCurrentFrame(mode, 10.4f, 20.5f, 100.6f, 50.2f), 0);
  ASSERT_EQ(host_.draws.size(), 1u);
  const Draw& d = host_.draws[0];
  EXPECT_EQ(d.mode, mode);
  // x = 10.4 * 0.5 + 3.3 = 8.5 and width 50.3, rounded half away from zero.
  EXPECT_EQ(d.quad.x, 9);
  // Only x and width are squeezed. y goes from 20.5 to 21, where rounding half to even would give
  // 20, and the height from 50.2 to 50.
  EXPECT_EQ(d.quad.y, 21);
  EXPECT_EQ(d.quad.width, 50);
  EXPECT_EQ(d.quad.height, 50);
  EXPECT_EQ(d.planes.width, kWidth);
  EXPECT_EQ(d.planes.height, kHeight);
  EXPECT_EQ(drawn_level(), fx::level_for_frame(0));
  // Both chroma planes have half the width and height and are stored in tiles, so they are untiled
  // before the comparison. The picture is grey, which is 128 in each; the margin of 2 leaves room
  // for lossy coding.
  for (const std::uint8_t* chroma : {d.planes.u, d.planes.v}) {
    const Bytes c = fx::untile(chroma, kWidth / 2, kHeight / 2);
    for (std::uint8_t s : c) ASSERT_NEAR(s, 128, 2);
  }
  // Drawing does not wait for the graphics side; the wait belongs to the separate draw-done call.
  EXPECT_EQ(host_.waits, 0);
  THPMovieDrawDone();
  EXPECT_EQ(host_.waits, 1);
}

TEST_F(Player, PlaysToTheEndInStreamingAndInMemory) {
  for (int onMemory : {0, 1}) {
    SCOPED_TRACE(onMemory ? "in memory" : "streaming");
    ASSERT_TRUE(open_and_prepare("/data/movie/video.thp", 0, 0, 0, onMemory));
    ASSERT_EQ(THPMoviePlay(), 1);
    std::vector<std::int32_t> shown;
    for (int n = 0; n < 40 && THPMovieState() == kTHPStatePlaying; ++n) {
      const std::int32_t f = frame();
      // A 30 fps frame stays up for about two retraces, so repeats are folded and the list holds
      // changes only. A skipped frame then shows as a gap.
      if (shown.empty() || shown.back() != f) shown.push_back(f);
    }
    EXPECT_EQ(shown, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(THPMovieState(), kTHPStateEnded);
    THPMovieStop();
    THPMovieClose();
  }
}

TEST_F(Player, LoopsBackToTheFirstFrame) {
  // This movie has no frame offset table, which a loop back to frame 0 does not need.
  ASSERT_TRUE(open_and_prepare("/data/movie/notable.thp", 0, 1));
  ASSERT_EQ(THPMoviePlay(), 1);
  std::vector<std::int32_t> shown;
  for (int n = 0; n < 22; ++n) {
    const std::int32_t f = frame();
    if (shown.empty() || shown.back() != f) shown.push_back(f);
  }
  // Retrace 21, the last, is due index 21 * 3000 / 5994 = 10. Over four frames that is two full
  // rounds and then frame 2, so the pace carries on across the loop without a pause.
  EXPECT_EQ(shown, (std::vector<std::int32_t>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2}));
  EXPECT_EQ(THPMovieState(), kTHPStatePlaying);
}

TEST_F(Player, PrepareFromALaterFrameNeedsTheOffsetTable) {
  ASSERT_TRUE(open_and_prepare("/data/movie/video.thp", 10));
  ASSERT_EQ(THPMoviePlay(), 1);
  EXPECT_EQ(frame(), 10);
  EXPECT_EQ(drawn_level(), fx::level_for_frame(10));
  // Pacing counts from the starting frame: retraces 0 and 1 show frame 10, retrace 2 shows 11, and
  // by retrace 4 no frame is left.
  frame();
  EXPECT_EQ(frame(), 11);
  frame();
  frame();
  EXPECT_EQ(THPMovieState(), kTHPStateEnded);
  THPMovieStop();
  THPMovieClose();

  ASSERT_EQ(THPMovieOpen("/data/movie/video.thp", 0), 1);
  // The size of the work memory is known only once the movie is open, and the memory must be
  // attached before the prepare. Doing these steps by hand makes sure that it is the prepare that
  // refuses.
  memory_.assign(THPMovieBufferSize(), 0);
  ASSERT_EQ(THPMovieAttachBuffer(memory_.data()), 1);
  EXPECT_EQ(THPMoviePrepare(12, 0, 0), 0) << "past the last frame";
  THPMovieClose();
  EXPECT_FALSE(open_and_prepare("/data/movie/notable.thp", 2)) << "no frame offset table";
  // A refused prepare leaves the player stopped, not half prepared.
  EXPECT_EQ(THPMovieState(), kTHPStateStopped);
}

TEST_F(Player, AudioKeepsTheVideoAtMostTwoFramesAhead) {
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(open_and_prepare("/data/movie/audio.thp", 0, 0, 2)) << "track 2 of 2";
  // The close makes way for the next open, which is refused while a movie is still open.
  THPMovieClose();
  EXPECT_FALSE(open_and_prepare("/data/movie/audio.thp", 0, 0, -1));
  THPMovieClose();
  ASSERT_TRUE(open_and_prepare("/data/movie/audio.thp", 0, 0, 1));
  EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                "[port] THP open /data/movie/audio.thp: 64x48, 6 frames at 30.00 fps, audio 2 ch 32000 Hz, 2 track(s)\n"),
            std::string::npos);
  ASSERT_EQ(THPMoviePlay(), 1);
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(mix(kSamples), nullptr) << "the mix starts with the second retrace";
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(frame(), 1);
  // Two frames taken, no audio frame started: the video waits.
  for (int n = 0; n < 6; ++n) EXPECT_EQ(frame(), 1);
  // Mixing one audio frame's worth of samples starts audio frame 0, which lets exactly one more
  // video frame through: 0 and 1 with none started, then 2 with one started.
  const std::int16_t* out = mix(kSamples);
  ASSERT_NE(out, nullptr);
  const std::int16_t level = fx::audio_level_for_frame(0, 1);
  // The output holds pairs, so pair 500 sits at 1000 and 1001. The two channels carry opposite
  // signs, which shows up a swap.
  EXPECT_EQ(out[2 * 500], -level) << "second channel first";
  EXPECT_EQ(out[2 * 500 + 1], level);
  EXPECT_EQ(frame(), 1) << "not due on this retrace";
  EXPECT_EQ(frame(), 2);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(frame(), 2);

  // Volume: silence at once, then back; the gain table's ends.
  EXPECT_EQ(THPMovieSetVolume(-3, 0), 1);
  // A volume below 0 counts as 0, and a ramp of 0 ms applies from the first pair. The 100 pairs
  // are 200 values, all silent, and still use up the start of audio frame 1.
  out = mix(100);
  ASSERT_NE(out, nullptr);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_EQ(THPMovieSetVolume(127, 0), 1);
  // The remaining pairs of audio frame 1 come at full volume, where the samples pass through
  // unscaled.
  out = mix(kSamples - 100);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[1], fx::audio_level_for_frame(1, 1));

  // Runs to the end: the state turns ended once every audio frame has started and played out.
  std::vector<std::int32_t> shown = {2};
  for (int n = 0; n < 40 && THPMovieState() == kTHPStatePlaying; ++n) {
    // One audio frame for every two retraces matches a 30 fps movie, so the sound keeps releasing
    // video frames.
    if (n % 2 == 0) mix(kSamples);
    const std::int32_t f = frame();
    if (shown.back() != f) shown.push_back(f);
  }
  EXPECT_EQ(shown, (std::vector<std::int32_t>{2, 3, 4, 5}));
  EXPECT_EQ(THPMovieState(), kTHPStateEnded);
  EXPECT_EQ(mix(kSamples), nullptr) << "the audio state is ended too";
}

TEST_F(Player, StoppedAudioMovieGetsItsMixBackWhenPreparedAgain) {
  ASSERT_TRUE(open_and_prepare("/data/movie/audio.thp"));
  ASSERT_EQ(THPMovieStop(), 1);
  EXPECT_EQ(host_.mix, nullptr) << "stop removes the mix callback";
  // No buffer is attached again: the work memory outlives the stop, and the prepare alone puts the
  // mix callback back.
  ASSERT_EQ(THPMoviePrepare(0, 0, 0), 1);
  EXPECT_NE(host_.mix, nullptr);
  EXPECT_EQ(host_.mixMode, 3);
}

TEST_F(Player, SetupAgainStopsAndClosesTheMovieItFinds) {
  ASSERT_TRUE(open_and_prepare("/data/movie/video.thp"));
  ASSERT_EQ(THPMoviePlay(), 1);
  // Set-up is called on a playing movie with no stop or close before it, and has to do both
  // itself. The open at the end proves that the player is usable again.
  ASSERT_EQ(THPMovieSetup(nullptr), 1);
  EXPECT_EQ(host_.installed, &RecordingHost::Previous) << "the retrace chain is given back";
  EXPECT_EQ(THPMovieState(), kTHPStateStopped);
  EXPECT_EQ(THPMovieTotalFrames(), 0u);
  EXPECT_TRUE(open_and_prepare("/data/movie/video.thp"));
}

TEST(THPVolume, GainTableAndRamps) {
  const struct {
    // The gains fit 32768 * (volume / 127)^2, rounded down: 64 gives 32768 * 4096 / 16129 =
    // 8321.5, so 8321.
    std::int32_t volume, gain;
  } gains[] = {{0, 0}, {1, 2}, {64, 8321}, {127, 32768}};
  for (const auto& g : gains) EXPECT_EQ(port::thp::gain(g.volume), g.gain) << g.volume;

  port::thp::VolumeRamp ramp;
  ramp.set(-3, 0);
  EXPECT_EQ(ramp.next_gain(), 0) << "silenced at once";
  // The target 200 is cut to 127, and the length is counted in sample pairs: 100 ms * 32 = 3200.
  ramp.set(200, 100);
  EXPECT_EQ(ramp.remaining, 3200) << "to 127 over 100 ms of 32 pairs";
  std::int32_t previous = -1;
  // Each call uses up one pair of the ramp. The gain may repeat but must not fall, as a dip would
  // be heard in a rising volume.
  for (int i = 0; i < 3200; ++i) {
    const std::int32_t g = ramp.next_gain();
    ASSERT_GE(g, previous) << i;
    previous = g;
  }
  EXPECT_NEAR(ramp.current, 127.0f, 0.01f);
  // The float steps may miss 127 by a little, yet once the ramp is over the gain must be exactly
  // full.
  EXPECT_EQ(ramp.next_gain(), 32768);
  ramp.set(0, 90000);
  // Uncut, 90000 ms would be 2880000 pairs; the limit makes it 1920000.
  EXPECT_EQ(ramp.remaining, 60000 * 32) << "cut to 60000 ms";
}

TEST_F(Player, ReadFailureTurnsTheStateToError) {
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(open_and_prepare("/data/movie/badread.thp")) << "the first frame reads";
  ASSERT_EQ(THPMoviePlay(), 1);
  port::thp::wait_for_decoded(3);  // returns once the thread has stopped at the failed read
  // The log is complete before any retrace has run, because reading goes ahead of the display. The
  // state turns to error only when a retrace comes.
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[port] THP read failed: frame 1, offset 0x"), std::string::npos) << log;
  EXPECT_NE(log.find(", size 0x0\n"), std::string::npos) << log;
  retrace();
  EXPECT_EQ(THPMovieState(), kTHPStateError);
  retrace();
  EXPECT_EQ(THPMovieState(), kTHPStateError) << "stays until stopped";
  EXPECT_EQ(THPMovieStop(), 1);
  EXPECT_EQ(THPMovieState(), kTHPStateStopped);
}

TEST_F(Player, BadPictureIsCountedAndPlayGoesOn) {
  // The counter is not reset for each movie, so the test compares against its value from before
  // the open.
  const std::uint32_t before = port::thp::decode_error_count();
  ASSERT_TRUE(open_and_prepare("/data/movie/badvideo.thp"));
  ASSERT_EQ(THPMoviePlay(), 1);
  EXPECT_EQ(frame(), 0);
  frame();
  // The frame that fails to decode keeps its place in the count, so the later frames stay on time.
  // Its picture is not checked; frame 2 must be right again.
  EXPECT_EQ(frame(), 1);
  EXPECT_EQ(port::thp::decode_error_count(), before + 1);
  EXPECT_EQ(THPMovieState(), kTHPStatePlaying);
  frame();
  EXPECT_EQ(frame(), 2);
  EXPECT_EQ(drawn_level(), fx::level_for_frame(2));
}

// A window closed during a movie ends the process from the game thread while the decode thread
// waits for a free texture set or audio buffer: the exit must neither hang on nor tear down what
// that thread waits on.
TEST_F(Player, ExitWhileTheDecodeThreadWaitsEndsAtOnce) {
  // The threadsafe style starts the program afresh for the child instead of going on from a fork,
  // which would carry over only the calling thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* movie : {"/data/movie/video.thp", "/data/movie/audio.thp"}) {
    // Exit code 0 is not enough: the child's error output must also be free of ThreadSanitizer
    // reports, which would point to a race during the exit.
    EXPECT_EXIT(
        {
          alarm(20);  // a hang fails the test instead of the run
          if (!open_and_prepare(movie) || THPMoviePlay() != 1) std::_Exit(5);
          port::thp::wait_for_decoded(3);  // all sets decoded: the thread waits for one to come back
          std::exit(0);
        },
        testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("ThreadSanitizer")))
        << movie;
  }
}

}  // namespace
