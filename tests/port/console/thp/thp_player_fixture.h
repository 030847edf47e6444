// The movie player's test bench: a disc of synthetic movies, a host that records what the player
// hands up (retrace callback, mix callback, draws) and drives retraces and mixes by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "port/console/dvd/dvd.h"
#include "port/console/os/os_interrupt.h"
#include "port/console/thp/thp.h"
#include "port/console/thp/thp_host.h"
#include "port/console/thp/thp_local.h"
#include "port/disc/endian.h"
#include "tests/port/disc/disc_test_util.h"
#include "tools/fixtures/disc/disc_fixtures.h"
#include "tools/fixtures/thp/thp_fixtures.h"

namespace thp_test {

namespace fx = fixtures::thp;
using fx::Bytes;

inline constexpr std::uint32_t kWidth = 64;
inline constexpr std::uint32_t kHeight = 48;
inline constexpr std::uint32_t kSamples = 1067;  // audio pairs per frame

// File offset of frame `index` (through the frame offset table).
inline std::size_t frame_offset(const Bytes& movie, std::uint32_t index) {
  const std::uint32_t first = port::disc::load_be32(movie.data() + 40);
  if (index == 0) return first;
  const std::uint32_t table = port::disc::load_be32(movie.data() + 36);
  return first + port::disc::load_be32(movie.data() + table + 4 * (index - 1));
}

inline Bytes movie_with_video_type(std::uint32_t type) {
  Bytes m = fx::write_movie(fx::flat_movie(kWidth, kHeight, 12, false));
  port::disc::store_be32(m.data() + 64 + 20 + 8, type);
  return m;
}

// data/movie/: video.thp (12 frames, no audio), field1.thp and field2.thp (the same with video
// types 1 and 2), audio.thp (6 frames, stereo in two tracks), notable.thp (4 frames, no frame
// offset table), badread.thp (frame 0 gives frame 1 the size 0), badvideo.thp (frame 1's picture
// is an extended-sequential JPEG) and bad.thp (wrong magic).
inline fixtures::disc::DiscLayout movie_disc_layout() {
  fixtures::disc::DiscLayout layout = fixtures::disc::sample_disc_layout("RQVE5X", 0x400000);
  const auto add = [&](const char* name, Bytes bytes) { layout.files.push_back({std::string("data/movie/") + name, std::move(bytes)}); };
  add("video.thp", movie_with_video_type(0));
  add("field1.thp", movie_with_video_type(1));
  add("field2.thp", movie_with_video_type(2));
  add("audio.thp", fx::write_movie(fx::flat_movie(kWidth, kHeight, 6, true, kSamples, 2)));
  fx::MovieSpec noTable = fx::flat_movie(kWidth, kHeight, 4, false);
  noTable.offsetTable = false;
  add("notable.thp", fx::write_movie(noTable));
  Bytes badRead = fx::write_movie(fx::flat_movie(kWidth, kHeight, 4, false));
  port::disc::store_be32(badRead.data() + frame_offset(badRead, 0), 0);
  add("badread.thp", badRead);
  Bytes badVideo = fx::write_movie(fx::flat_movie(kWidth, kHeight, 4, false));
  const std::size_t video = frame_offset(badVideo, 1) + 12;
  const fx::Bytes frame1(badVideo.begin() + std::ptrdiff_t(video), badVideo.end());
  badVideo[video + std::size_t(fx::find_marker(frame1, 0xC0)) + 1] = 0xC1;
  add("badvideo.thp", badVideo);
  Bytes bad = fx::write_movie(fx::flat_movie(kWidth, kHeight, 2, false));
  bad[3] = 'X';
  add("bad.thp", bad);
  return layout;
}

// Writes the disc once per process and points the disc search at it.
inline void use_movie_disc() {
  static const bool done = [] {
    const fixtures::disc::DiscLayout layout = movie_disc_layout();
    const std::string path = disc_test::scratch_file("movies.iso", fixtures::disc::make_plain_disc(layout).bytes);
    setenv("KVR_PORT_DISC", path.c_str(), 1);
    DVDPrepareEntryTable();
    return true;
  }();
  (void)done;
}

struct Draw {
  const GXRenderModeRecord* mode;
  port::thp::FramePlanes planes;
  port::thp::FrameQuad quad;
};

// Records the player's calls; the previous post-retrace callback counts its calls.
class RecordingHost final : public port::thp::MovieHost {
 public:
  static inline int sPreviousCalls = 0;
  static void Previous(std::uint32_t) { ++sPreviousCalls; }

  port::thp::RetraceCallback install_post_retrace_callback(port::thp::RetraceCallback callback) override {
    const port::thp::RetraceCallback old = installed;
    installed = callback;
    return old;
  }
  std::uint32_t tv_format() override { return tvFormat; }
  void squeeze_2d_span(float* x, float* width) override {
    *x = *x * 0.5f + 3.3f;
    *width *= 0.5f;
  }
  void set_external_mix_callback(port::thp::MixCallback callback, std::int32_t m) override {
    mix = callback;
    mixMode = m;
  }
  void draw_frame(const GXRenderModeRecord* mode, const port::thp::FramePlanes& planes,
                  const port::thp::FrameQuad& quad) override {
    draws.push_back({mode, planes, quad});
  }
  void wait_draw_complete() override { ++waits; }

  port::thp::RetraceCallback installed = Previous;
  std::uint32_t tvFormat = 0;
  port::thp::MixCallback mix = nullptr;
  std::int32_t mixMode = -1;
  std::vector<Draw> draws;
  int waits = 0;
};

// Each test starts from a set-up player with a fresh host and ends with nothing open.
class Player : public ::testing::Test {
 protected:
  void SetUp() override {
    use_movie_disc();
    RecordingHost::sPreviousCalls = 0;
    port::thp::set_movie_host(&host_);
    ASSERT_EQ(THPMovieSetup(nullptr), 1);
  }
  void TearDown() override {
    THPMovieStop();
    THPMovieClose();
    THPMovieShutdown();
    port::thp::set_movie_host(nullptr);
  }

  // The game's order of calls up to a prepared movie; the work memory lives in the fixture.
  bool open_and_prepare(const char* path, std::int32_t frame = 0, std::int32_t flags = 0, std::int32_t track = 0,
                        int onMemory = 0) {
    if (THPMovieOpen(path, onMemory) != 1) return false;
    const std::uint32_t size = THPMovieBufferSize();
    memory_.assign(size + 32, 0);
    auto* aligned = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(memory_.data()) + 31) & ~std::uintptr_t(31));
    return THPMovieAttachBuffer(aligned) == 1 && THPMoviePrepare(frame, flags, track) == 1;
  }

  // One retrace as the post-retrace interrupt runs it.
  void retrace() {
    ASSERT_NE(host_.installed, nullptr);
    struct Call {
      port::thp::RetraceCallback callback;
      std::uint32_t count;
    } call{host_.installed, ++retraces_};
    OSRunWithInterruptsBlocked([](void* a) { static_cast<Call*>(a)->callback(static_cast<Call*>(a)->count); }, &call);
  }

  // The game's frame: hand drawn frames back to the decoder and let it catch up, one retrace, then
  // draw. Returns the frame drawn.
  std::int32_t frame() {
    THPMovieDrawDone();
    port::thp::wait_for_decoded(1);
    retrace();
    return THPMovieDrawCurrentFrame(nullptr, 0, 0, 640, 448);
  }

  std::int16_t* mix(std::uint32_t pairs) { return host_.mix != nullptr ? host_.mix(pairs, nullptr, nullptr) : nullptr; }

  // The luma level of the last drawn frame (all its samples, which must agree within 2).
  int drawn_level() {
    if (host_.draws.empty()) return -1;
    const port::thp::FramePlanes& p = host_.draws.back().planes;
    const Bytes y = fx::untile(p.y, p.width, p.height);
    int lo = 255, hi = 0;
    for (std::uint8_t s : y) {
      lo = std::min<int>(lo, s);
      hi = std::max<int>(hi, s);
    }
    return hi - lo <= 2 ? (lo + hi) / 2 : -2;
  }

  RecordingHost host_;
  std::vector<std::uint8_t> memory_;
  std::uint32_t retraces_ = 0;
};

}  // namespace thp_test
