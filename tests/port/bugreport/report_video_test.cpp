// The report's video: which samples are written, the audio's resampling, the parameter sets, the
// encoded ring, and a whole video.mp4 read back with ffprobe.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "port/bugreport_parts.h"
#include "port/bugreport_video.h"
#include "tests/platform/test_support.h"
#include "tools/fixtures/frames/frames.h"

namespace {

using namespace port::bugreport;
using testing::ElementsAre;
using testing::HasSubstr;

EncodedSample sample_at(std::int64_t seconds_x10, bool key, std::size_t size = 1) {
  EncodedSample s;
  s.time = seconds_x10 * kTicks / 10;
  s.duration = kTicks;
  s.key = key;
  s.bytes.assign(size, 0);
  return s;
}

TEST(BugReportVideo, TheVideoStartsAtAKeyFrameOfTheLastSeconds) {
  // Samples at 0..9 s, one second each (so E = 10 s), key frames at 0, 4 and 8 s.
  std::deque<EncodedSample> keyed, unkeyed;
  for (int t = 0; t < 10; ++t) {
    keyed.push_back(sample_at(t * 10, t % 4 == 0));
    unkeyed.push_back(sample_at(t * 10, false));
  }
  struct Case {
    const std::deque<EncodedSample>* ring;
    std::int32_t seconds;
    std::size_t start;
  } cases[] = {
      {&keyed, 20, 0},    // everything is recent
      {&keyed, 5, 8},     // first key frame at or after 5 s
      {&keyed, 6, 4},     // one exactly at E - 6 s = 4 s counts
      {&keyed, 1, 8},     // none at or after 9 s: the newest key frame
      {&unkeyed, 5, 0},   // no key frame: the oldest sample
  };
  for (const Case& c : cases) EXPECT_EQ(c.start, start_sample(*c.ring, c.seconds)) << c.seconds;
}

TEST(BugReportVideo, TheRingKeepsSecondsPlusTwoAnd64MiB) {
  EncodedRing ring(1);  // keeps 3 s
  for (int t : {0, 10, 20, 30, 35}) ring.add(sample_at(t, true));
  ASSERT_EQ(4u, ring.samples().size());
  EXPECT_EQ(kTicks, ring.samples().front().time);

  EncodedRing big(20);
  big.add(sample_at(0, true, 40u << 20));
  big.add(sample_at(1, true, 40u << 20));
  EXPECT_EQ(1u, big.samples().size());
  EXPECT_EQ(40u << 20, big.bytes());
}

std::vector<int> left(const std::vector<std::int16_t>& stereo) {
  std::vector<int> out;
  for (std::size_t i = 0; i < stereo.size(); i += 2) out.push_back(stereo[i]);
  return out;
}

TEST(BugReportVideo, AudioIsResampledTo48kHzLinearly) {
  struct Case {
    std::vector<std::int16_t> in;
    std::uint32_t rate;
    std::vector<int> left;
  } cases[] = {
      {{0, 0, 100, -100, 200, -200}, 24000, {0, 50, 100, 150, 200, 250}},  // the end extrapolates
      {{32000, -32000, 32700, -32700}, 24000, {32000, 32350, 32700, 32767}},  // clamped
      {{0, 0, -1, 1}, 16000, {0, 0, 0, -1, -1, -1}},                            // toward zero
      {{7, -7}, 8000, {7, 7, 7, 7, 7, 7}},                                      // a single frame
  };
  for (const Case& c : cases) {
    const auto out = resample_to_48k(c.in, c.rate);
    EXPECT_EQ(c.left, left(out)) << c.rate;
    // The right channel of the first case is the left's negative, clamped to -32,768.
    if (c.in[1] == -32000) {
      EXPECT_EQ(-32768, out.back());
    }
  }
}

TEST(BugReportVideo, ParameterSetsAreTakenFromTheByteStream) {
  const std::vector<std::uint8_t> stream = {0, 0, 0, 1, 0x67, 0xAA, 0xBB, 0, 0, 0, 1, 0x68, 0xCC,
                                            0, 0, 1, 0x65, 0xDD, 0, 0, 1, 0x06, 0xEE};
  EXPECT_THAT(parameter_sets(stream), ElementsAre(0, 0, 0, 1, 0x67, 0xAA, 0xBB, 0, 0, 0, 1, 0x68, 0xCC));
  EXPECT_TRUE(parameter_sets({0, 0, 1, 0x65, 1}).empty());
}

TEST(BugReportVideo, OnlyMainCompatibleBaselineParameterSetsAreMarkedMain) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> in, out;
  } cases[] = {
      // Sequence parameter set, profile 66 with constraint sets 0 and 1 (Constrained Baseline),
      // after a four-byte and after a three-byte start code; the slice after it stays as it is.
      {"constrained", {0, 0, 0, 1, 0x67, 66, 0xC0, 30, 0, 0, 1, 0x65, 66, 0xC0},
       {0, 0, 0, 1, 0x67, 77, 0xC0, 30, 0, 0, 1, 0x65, 66, 0xC0}},
      {"three-byte start", {0, 0, 1, 0x27, 66, 0x40, 30}, {0, 0, 1, 0x27, 77, 0x40, 30}},
      // Plain Baseline may use tools Main lacks: it stays Baseline.
      {"baseline", {0, 0, 0, 1, 0x67, 66, 0x80, 30}, {0, 0, 0, 1, 0x67, 66, 0x80, 30}},
      {"high", {0, 0, 0, 1, 0x67, 100, 0x40, 30}, {0, 0, 0, 1, 0x67, 100, 0x40, 30}},
      {"picture set", {0, 0, 0, 1, 0x68, 66, 0xC0}, {0, 0, 0, 1, 0x68, 66, 0xC0}},
      // Cut short after the profile: nothing is read or written past the end.
      {"cut", {0, 0, 0, 1, 0x67, 66}, {0, 0, 0, 1, 0x67, 66}},
  };
  for (Case& c : cases) {
    mark_main_profile(c.in);
    EXPECT_EQ(c.out, c.in) << c.name;
  }
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

// An unchanging picture costs the encoder next to nothing once it has been sent: its later frames
// are not refined toward lossless with the bits the rate would allow.
TEST(BugReportVideo, AStillPictureIsNotRefinedFrameAfterFrame) {
  const std::int32_t width = 320, height = 240, fps = 30;
  H264Encoder encoder;
  std::string error;
  ASSERT_TRUE(encoder.open(width, height, fps, error)) << error;
  std::vector<std::uint8_t> nv12(static_cast<std::size_t>(width) * height * 3 / 2);
  // A busy picture of stripes and squares, in luma and chroma.
  for (std::int32_t y = 0; y < height * 3 / 2; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      nv12[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(((x * 2) ^ (y * 4)) + x / 3);
  EncodedRing ring(20);
  for (int i = 0; i < 2 * fps; ++i) ASSERT_TRUE(encoder.encode(nv12.data(), static_cast<std::int64_t>(i) * kTicks / fps, ring));
  ASSERT_EQ(static_cast<std::size_t>(2 * fps), ring.samples().size());
  // After a few steps down to the finest quantiser, the second half of each second is all but empty.
  std::size_t largest = 0;
  for (std::size_t i = 0; i < ring.samples().size(); ++i)
    if (i % fps >= static_cast<std::size_t>(fps / 2)) largest = std::max(largest, ring.samples()[i].bytes.size());
  EXPECT_GT(ring.samples()[0].bytes.size(), 10000u);  // the picture itself is costly
  EXPECT_LT(largest, 100u);
}

// The quantiser against a model encoder whose frames halve every 6 steps (a key frame four times a
// later frame's size): the rate is met where the quantisers allow it, else the nearest end holds.
TEST(BugReportVideo, TheQuantiserMeetsTheRateWithinItsRange) {
  const std::int32_t bit_rate = 2211840, fps = 30;
  struct Case {
    const char* name;
    double bytes_at_finest;  // a later frame's size at the finest quantiser
    int settles_at;          // the quantiser it ends at; 0 where the rate is met between the ends
  };
  const Case cases[] = {
      {"a picture the rate allows at a middle quantiser", 40000, 0},
      {"a busy picture", 400000, 0},
      {"a picture too plain to fill the rate", 1000, kFinestQuantiser},
      {"a picture too busy for the rate", 4e7, kCoarsestQuantiser},
  };
  for (const Case& c : cases) {
    QuantiserControl control(bit_rate, fps);
    double bytes = 0;
    int qp = 0;
    for (int frame = 0; frame < 20 * fps; ++frame) {
      const bool key = frame % fps == 0;
      qp = control.next(key);
      const double size = c.bytes_at_finest * (key ? 4 : 1) * std::exp2(-(qp - kFinestQuantiser) / 6.0);
      if (frame >= 10 * fps) bytes += size;
      control.sent(static_cast<std::size_t>(size), key);
    }
    const double rate = bytes * 8 / 10;
    if (c.settles_at == 0) {
      EXPECT_NEAR(bit_rate, rate, bit_rate * 0.05) << c.name;
    } else {
      EXPECT_EQ(c.settles_at, control.next(false)) << c.name;
    }
  }
}

// The real encoder on a moving picture that needs a quantiser of about 36 for the rate: after a
// second to settle, the stream holds its rate (the encoder bounds a frame's quantiser by its own
// settings, 23 to 29 by default, unless they are opened wide).
TEST(BugReportVideo, AMovingPictureIsEncodedAtTheBitRate) {
  const std::int32_t width = 320, height = 240, fps = 30;
  H264Encoder encoder;
  std::string error;
  ASSERT_TRUE(encoder.open(width, height, fps, error)) << error;
  EncodedRing ring(20);
  std::vector<std::uint8_t> nv12(static_cast<std::size_t>(width) * height * 3 / 2);
  for (int i = 0; i < 4 * fps; ++i) {
    for (std::int32_t y = 0; y < height * 3 / 2; ++y)
      for (std::int32_t x = 0; x < width; ++x)
        nv12[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>((x + i * 3) ^ (y * 3 + i));
    ASSERT_TRUE(encoder.encode(nv12.data(), static_cast<std::int64_t>(i) * kTicks / fps, ring));
  }
  std::size_t bytes = 0;
  for (std::size_t i = fps; i < ring.samples().size(); ++i) bytes += ring.samples()[i].bytes.size();
  EXPECT_NEAR(encoder.bit_rate() * 3.0, bytes * 8.0, encoder.bit_rate() * 3.0 * 0.2);
}

// Captured frames through the recorder's conversion (or as the graphics device converted them): a
// picture the same as the last lengthens its sample, but a key frame still comes each second; a
// changing picture is a sample a frame.
TEST(BugReportVideo, ARepeatedPictureLengthensItsSampleUntilAKeyFrameIsDue) {
  const std::int32_t width = 64, height = 48, fps = 30;
  struct Case {
    const char* name;
    bool moving;
    std::size_t samples;
    bool nv12;
  };
  for (const Case& c : {Case{"still", false, 2, false}, Case{"moving", true, 60, false}, Case{"still NV12", false, 2, true},
                        Case{"moving NV12", true, 60, true}}) {
    H264Encoder encoder;
    std::string error;
    ASSERT_TRUE(encoder.open(width, height, fps, error)) << error;
    EncodedRing ring(20);
    ColumnTable columns;
    ConvertedFrames nv12;
    FrameBuffer frame;
    frame.nv12 = c.nv12;
    for (int i = 0; i < 2 * fps; ++i) {
      // An NV12 frame's buffer comes back holding an earlier picture: it is filled anew.
      frame.pixels.resize(static_cast<std::size_t>(width) * height * (c.nv12 ? 3 : 8) / 2);
      for (std::size_t p = 0; p < frame.pixels.size(); ++p)
        frame.pixels[p] = static_cast<std::uint8_t>(p * 7 + (c.moving ? i * 5 : 0));
      ASSERT_TRUE(encode_captured(frame, width, height, static_cast<std::int64_t>(i) * kTicks / fps, columns, nv12,
                                  encoder, ring));
    }
    ASSERT_EQ(c.samples, ring.samples().size()) << c.name;
    const std::size_t per_second = c.samples / 2;
    for (std::size_t i = 0; i < ring.samples().size(); ++i) EXPECT_EQ(i % per_second == 0, ring.samples()[i].key) << c.name;
    // The samples cover the two seconds without a gap (frame times are whole ticks: within one).
    for (std::size_t i = 1; i < ring.samples().size(); ++i)
      EXPECT_NEAR(ring.samples()[i].time, ring.samples()[i - 1].time + ring.samples()[i - 1].duration, 1)
          << c.name << " " << i;
    EXPECT_NEAR(2 * kTicks, ring.samples().back().time + ring.samples().back().duration, 1) << c.name;
  }
}

// A picture the graphics device converted between two of the recorder's own (a screenshot in the
// same frame widened that capture): the sampled picture after it is compared with what was encoded
// last, not with the sampled pixels before it, and encoded.
TEST(BugReportVideo, APictureAfterOneConvertedOnTheDeviceIsEncodedAgain) {
  const std::int32_t width = 64, height = 48, fps = 30;
  H264Encoder encoder;
  std::string error;
  ASSERT_TRUE(encoder.open(width, height, fps, error)) << error;
  EncodedRing ring(20);
  ColumnTable columns;
  ConvertedFrames nv12;
  struct Step {
    bool nv12;
    std::uint8_t shade;
  };
  const Step steps[] = {{false, 40}, {true, 200}, {false, 40}, {false, 40}};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    FrameBuffer frame;
    frame.nv12 = steps[i].nv12;
    frame.bgra = true;
    frame.pixels.assign(static_cast<std::size_t>(width) * height * (steps[i].nv12 ? 3 : 8) / 2, steps[i].shade);
    ASSERT_TRUE(encode_captured(frame, width, height, static_cast<std::int64_t>(i) * kTicks / fps, columns, nv12,
                                encoder, ring));
  }
  // The last step repeats the one before it.
  ASSERT_EQ(3u, ring.samples().size());
  EXPECT_EQ(4 * kTicks / fps, ring.samples().back().time + ring.samples().back().duration);
}

TEST(BugReportVideo, Mp4HoldsH264AndAacWithTheRingsSizeRateAndLength) {
  platform::test::ScratchDir dir;
  const std::int32_t width = 96, height = 64, fps = 30;
  H264Encoder encoder;
  std::string error;
  ASSERT_TRUE(encoder.open(width, height, fps, error)) << error;
  EncodedRing ring(20);
  ColumnTable columns;
  std::vector<std::uint8_t> nv12(width * height * 3 / 2);
  // 60 frames (2 s) of a square moving over a grey picture.
  for (int i = 0; i < 60; ++i) {
    std::vector<fixtures::frames::Rgb> pixels(128 * 96, fixtures::frames::Rgb{90, 90, 90});
    for (int y = 20; y < 50; ++y)
      for (int x = i; x < i + 30; ++x) pixels[static_cast<std::size_t>(y * 128 + x)] = {250, 40, 40};
    const auto image = fixtures::frames::make_image(128, 96, pixels, true);
    convert_to_nv12(image.bytes.data(), 128, 96, image.row_bytes, true, width, height, columns, nv12.data());
    ASSERT_TRUE(encoder.encode(nv12.data(), static_cast<std::int64_t>(i) * kTicks / fps, ring));
  }
  // One sample per frame, each out at once; a key frame every second (fps frames) and only then.
  ASSERT_EQ(60u, ring.samples().size());
  for (std::size_t i = 0; i < ring.samples().size(); ++i) EXPECT_EQ(i % fps == 0, ring.samples()[i].key) << i;
  // 2 s of 32 kHz audio that ends with the last frame.
  ReportAudio audio;
  audio.rate = 32000;
  audio.end_time = ring.samples().back().time + ring.samples().back().duration;
  audio.samples.resize(64000 * 2);
  for (std::size_t i = 0; i < audio.samples.size(); ++i) audio.samples[i] = static_cast<std::int16_t>((i % 64) * 200);
  const std::string path = dir.path() + "/video.mp4";
  bool ok = false;
  const std::string status = write_mp4(path, ring.samples(), 20, width, height, fps, audio, ok);
  EXPECT_TRUE(ok) << status;
  EXPECT_THAT(status, HasSubstr("video.mp4 written: " + std::to_string(ring.samples().size()) + " frames"));
  EXPECT_THAT(status, HasSubstr(", with audio"));

  const std::string probe =
      run("ffprobe -v error -show_entries stream=codec_name,width,height,avg_frame_rate,sample_rate,duration "
          "-of default=noprint_wrappers=1 '" + path + "' 2>&1");
  EXPECT_THAT(probe, HasSubstr("codec_name=h264\nwidth=96\nheight=64\navg_frame_rate=30/1\n")) << probe;
  EXPECT_THAT(probe, HasSubstr("codec_name=aac\nsample_rate=48000\n")) << probe;
  // Main profile, as the stream says, and every frame decodes.
  const std::string decoded = run("ffprobe -v error -select_streams v -count_frames -show_entries "
                                  "stream=profile,nb_read_frames -of default=noprint_wrappers=1 '" + path + "' 2>&1");
  EXPECT_EQ("profile=Main\nnb_read_frames=60\n", decoded);
  // The video's duration is the ring's, 2 s, within a frame.
  const auto at = probe.find("duration=");
  ASSERT_NE(std::string::npos, at) << probe;
  EXPECT_NEAR(2.0, std::stod(probe.substr(at + 9)), 1.0 / fps) << probe;

  // The disk fills on the way (a file-size limit, in a child): a failure that names its cause.
  EXPECT_EXIT(
      {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 4096;
        signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        bool full_ok = true;
        std::fputs(write_mp4(dir.path() + "/full.mp4", ring.samples(), 20, width, height, fps, audio, full_ok).c_str(),
                   stderr);
        _exit(full_ok ? 1 : 0);
      },
      testing::ExitedWithCode(0),
      testing::MatchesRegex("video\\.mp4 FAILED: .* \\(write/finalize error: File too large\\)"));
}

}  // namespace
