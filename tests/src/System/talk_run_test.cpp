// The real kvr_port and kvr_port_eu on their synthetic discs, on lavapipe under Xvfb, in a stage of
// play (area 2, the title's scene): the stage intro's mask bars, the ready-go letters and, after a
// Start press, the pause menu's darkening mask, read from window shots at chosen pixels.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/layout/talk_layouts.h"

namespace {

using platform::test::ScratchDir;
namespace screens = kvr::fixtures::screens;

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  bool is(int x, int y, int r, int g, int b, int tolerance = 1) const {
    const std::uint8_t* p = at(x, y);
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
  }
};

bool read_bmp(const std::string& path, Picture& picture) {
  const std::string data = read_text(path);
  if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') return false;
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(data[at + i]);
    return v;
  };
  const std::uint32_t offset = u32(10);
  picture.width = static_cast<int>(u32(18));
  const int height = static_cast<int>(u32(22));
  picture.height = std::abs(height);
  const std::size_t row = (static_cast<std::size_t>(picture.width) * 3 + 3) & ~std::size_t{3};
  if (data.size() < offset + row * picture.height) return false;
  picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  for (int y = 0; y < picture.height; ++y) {
    const std::size_t source = offset + row * static_cast<std::size_t>(height < 0 ? y : picture.height - 1 - y);
    for (int x = 0; x < picture.width; ++x) {
      for (int c = 0; c < 3; ++c) picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3 + c] = data[source + x * 3 + 2 - c];
    }
  }
  return true;
}

// The program with its output in files; killed when the test is done with it.
class GameProcess {
 public:
  GameProcess(const ScratchDir& dir, const std::string& exe, const std::vector<std::string>& env, const std::string& disc)
      : mOut(dir / "stdout.txt"), mErr(dir / "stderr.txt") {
    std::ofstream(dir / "port_settings.ini") << "[window]\nwidth = 640\nheight = 480\n";
    mPid = fork();
    if (mPid != 0) return;
    if (chdir(dir.path().c_str()) != 0) _exit(120);
    dup2(open(mOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open(mErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    for (const char* name : {"KVR_PORT_DISC", "KVR_PORT_HANDOFF", "KVR_PORT_STANDIN_MAIN", "KVR_PORT_NULLGFX"}) unsetenv(name);
    setenv("KVR_PORT_SETTINGS", (dir / "port_settings.ini").c_str(), 1);
    setenv("KVR_PORT_USER_DIR", (dir / "user").c_str(), 1);
    setenv("KVR_PORT_CACHE_DIR", (dir / "cache").c_str(), 1);
    for (const std::string& assignment : env) putenv(const_cast<char*>(assignment.c_str()));
    execl(exe.c_str(), exe.c_str(), disc.c_str(), static_cast<char*>(nullptr));
    _exit(121);
  }
  ~GameProcess() {
    if (mPid > 0) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
  }
  std::string out() const { return read_text(mOut); }
  std::string both() const { return read_text(mOut) + read_text(mErr); }
  // Waits (at most five minutes, a guard against a hang) for the text in either output.
  bool wait_for(const std::string& text) {
    for (int i = 0; i < 3000; ++i) {
      if (both().find(text) != std::string::npos) return true;
      if (waitpid(mPid, nullptr, WNOHANG) == mPid) {
        mPid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return both().find(text) != std::string::npos;
  }

 private:
  std::string mOut, mErr;
  pid_t mPid = -1;
};

// The virtual screen's point (x, y) in the 640 x 480 window shot: the 2D screen is shown 16/15
// larger about its left edge's middle (x = 0, y = 240), as the window presents the 448-line frame.
int windowX(double x) { return static_cast<int>(x * 16 / 15); }
int windowY(double y) { return static_cast<int>((y - 240) * 16 / 15 + 240); }

// The frame of the first trace line with the text, -1 when none.
int traceFrame(const std::string& out, const std::string& text) {
  const std::size_t at = out.find(text);
  if (at == std::string::npos) return -1;
  const std::size_t f = out.rfind("[trace] f", at);
  return f == std::string::npos ? -1 : std::atoi(out.c_str() + f + 9);
}

constexpr int kFirstShot = 200, kLastShot = 1300, kShotStep = 4;

struct Build {
  const char* name;
  const char* exe;
  bool europe;
  int readyGoLetters;  // English in the European build: 3; the US build keeps 11
};

class TalkRun : public ::testing::TestWithParam<Build> {};

TEST_P(TalkRun, TheIntroReadyGoAndThePauseMenuAreDrawn) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string disc = dir / "disc.iso";
  kvr::fixtures::GameDiscOptions options;
  if (build.europe) {
    options.gameId = "RQVP5X";
    options.languageArchives = true;
  }
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout(options)).bytes);
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  GameProcess game(dir, build.exe,
                   {"KVR_PORT_SOFTWARE_GPU=1", "KVR_PORT_TRACE=1", "KVR_PORT_WARP=2", "KVR_PORT_PADSCRIPT=+300:START",
                    "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shots, "SDL_AUDIO_DRIVER=dummy"},
                   disc);
  ASSERT_TRUE(game.wait_for("screenshot shot_" + std::to_string(kLastShot) + ".bmp: saved")) << game.both();
  const std::string out = game.out();
  const int play = traceFrame(out, "dir state 4 ");
  const int pause = traceFrame(out, "dir state 5 ");
  ASSERT_GT(play, 0) << out;
  ASSERT_GT(pause, play) << out;

  // The floor's two colours, and under the mask: each channel times (255 - 160) / 255.
  const int floor[2][3] = {{200, 120, 40}, {40, 168, 96}};
  const int keep = 255 - screens::kMaskAlpha;
  auto dimmed = [&](int c) { return (c * keep + 127) / 255; };
  // A point on the floor under the bottom mask bar (clear of the HUD's water gauge in the corner),
  // and the letters' middle row.
  const int barX = 200, barY = windowY((screens::kBottomMaskTop + 480) / 2.0);
  const int letterRow = windowY(screens::kLetterY + screens::kLetterSize / 2.0);
  int barShots = 0, letterShots = 0, maskShots = 0, floorShots = 0;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) {
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), p)) << f;
    ASSERT_EQ(p.width, 640);
    if (p.is(barX, barY, 0, 0, 0, 0)) ++barShots;
    if (p.is(barX, barY, floor[0][0], floor[0][1], floor[0][2]) || p.is(barX, barY, floor[1][0], floor[1][1], floor[1][2])) {
      ++floorShots;
    }
    // Letters: every centre grey at the texture's level, and halfway between two letters no grey.
    bool letters = true;
    const int g = screens::kLetterLevel;
    for (int k = 0; k < 11; ++k) {
      const double centre = screens::kLetterX + screens::kLetterStep * k + screens::kLetterSize / 2.0;
      const bool grey = p.is(windowX(centre), letterRow, g, g, g, 0);
      if (grey != (k < build.readyGoLetters)) letters = false;
      if (p.is(windowX(centre + screens::kLetterStep / 2.0), letterRow, g, g, g, 0)) letters = false;
    }
    if (letters) ++letterShots;
    // Well inside the open pause menu: both halves of the floor under the mask.
    if (f > pause + 120 && f < pause + 200) {
      SCOPED_TRACE(::testing::Message() << "shot " << f);
      const int* left = p.at(100, 300)[0] == dimmed(floor[0][0]) ? floor[0] : floor[1];
      const int* right = left == floor[0] ? floor[1] : floor[0];
      EXPECT_TRUE(p.is(100, 300, dimmed(left[0]), dimmed(left[1]), dimmed(left[2])));
      EXPECT_TRUE(p.is(500, 300, dimmed(right[0]), dimmed(right[1]), dimmed(right[2])));
      ++maskShots;
    }
  }
  EXPECT_GT(barShots, 10) << "the intro's bottom bar covers the floor while the intro runs";
  EXPECT_GT(floorShots, 10);
  EXPECT_GT(letterShots, 0) << "no shot shows the " << build.readyGoLetters << " ready-go letters at rest";
  EXPECT_GT(maskShots, 10);
}

INSTANTIATE_TEST_SUITE_P(Builds, TalkRun,
                         ::testing::Values(Build{"us", KVR_PORT_EXE, false, 11}, Build{"eu", KVR_PORT_EU_EXE, true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
