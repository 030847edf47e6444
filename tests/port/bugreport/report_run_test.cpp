// The program's bug reports on the software Vulkan device: the test switch saves one at a frame and
// ends the program, a deliberate crash saves one with the crash's text.
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/port/startup/small_disc.h"
#include "tools/fixtures/selftest/gx_test_disc.h"

namespace {

using platform::test::ScratchDir;
using testing::HasSubstr;
using testing::MatchesRegex;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Runs a copy of kvr_port placed in <dir>/bin (so its reports go to <dir>/bin/bug_reports) with the
// stand-in game main for `retraces` retraces; returns the exit status and fills the standard error
// text. The window is the smallest the settings allow: every captured frame is read back and
// copied whole, which is most of a frame's cost on the software device (more so under a
// sanitizer), and the video's size does not depend on it.
int run_program(const ScratchDir& dir, int retraces, const std::string& env, std::string& err,
                const std::string& settings = "") {
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::copy_file(KVR_PORT_EXE, dir / "bin/kvr_port");
  startup_test::write_small_disc(dir / "us.iso", "RQVE5X");
  std::ofstream(dir / "port_settings.ini") << "[window]\nwidth=640\nheight=480\n" << settings;
  const std::string command = "cd '" + dir.path() + "' && env -u XDG_DATA_HOME HOME='" + dir.path() +
                              "' KVR_PORT_SETTINGS='" + (dir / "port_settings.ini") + "' KVR_PORT_STANDIN_MAIN=" +
                              std::to_string(retraces) + ":0 " + env + " bin/kvr_port us.iso > /dev/null 2> err.txt";
  const int status = std::system(command.c_str());
  err = slurp(dir / "err.txt");
  // A sanitizer's report (a race, a signal-unsafe call in the crash handler) fails every run.
  EXPECT_THAT(err, testing::Not(HasSubstr("Sanitizer")));
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The only report folder, or empty.
std::string report_folder(const std::string& base) {
  std::string found;
  if (!std::filesystem::is_directory(base)) return found;
  for (const auto& entry : std::filesystem::directory_iterator(base)) {
    if (!found.empty()) return "";
    found = entry.path().string();
  }
  return found;
}

std::string probe(const std::string& file) {
  std::string out;
  FILE* pipe = ::popen(("ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height,duration "
                        "-of default=noprint_wrappers=1 '" + file + "' 2>&1")
                           .c_str(),
                       "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

TEST(BugReportRun, TheTestSwitchSavesAReportAtItsFrameAndEndsTheProgram) {
  ScratchDir dir;
  std::string err;
  ASSERT_EQ(0, run_program(dir, 600, "KVR_PORT_TEST_F9=30", err)) << err;
  EXPECT_THAT(err, HasSubstr("[port] bugreport: KVR_PORT_TEST_F9 done, exiting\n"));
  const std::string folder = report_folder(dir / "bin/bug_reports");
  // One folder, with its name: the hidden one it was written in is gone.
  ASSERT_FALSE(folder.empty()) << err;
  EXPECT_THAT(folder, MatchesRegex(".*/[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}_f9"));
  EXPECT_THAT(err, HasSubstr("[port] bugreport: saved " + folder + "/log.txt\n"));
  const std::string log = slurp(folder + "/log.txt");
  EXPECT_THAT(log, HasSubstr("bug report (f9)\n"));
  EXPECT_THAT(log, HasSubstr("frame: 30 presented;"));
  // The game state follows the frame line: the game's lines, or that no game runs.
  EXPECT_THAT(log, testing::ContainsRegex(
                       "over the last 20 s\n(stage: [0-9]+ \\(|game state: none \\(no game running\\)\n)"));
  // The software Vulkan device names itself.
  EXPECT_THAT(log, testing::ContainsRegex("\nGPU: llvmpipe[^;\n]*; "));
  // The console lines reached the log with their time and frame.
  EXPECT_THAT(log, testing::ContainsRegex("\\[[0-9:.]+ f0\\] \\[port\\] bugreport: on \\(F9"));

  // The video holds what the recorder said it wrote: 640 x 480 H.264 of the stated length.
  const std::string mp4 = folder + "/video.mp4";
  const auto at = err.find("[port] bugreport: video.mp4 written: ");
  ASSERT_NE(std::string::npos, at) << err;
  unsigned frames = 0;
  double seconds = 0;
  ASSERT_EQ(2, std::sscanf(err.c_str() + at, "[port] bugreport: video.mp4 written: %u frames, %lf s", &frames, &seconds));
  EXPECT_GT(frames, 0u);
  const std::string p = probe(mp4);
  EXPECT_THAT(p, HasSubstr("codec_name=h264\nwidth=640\nheight=480\n")) << p;
  const auto d = p.find("duration=");
  ASSERT_NE(std::string::npos, d) << p;
  // The status rounds to 0.1 s; the file's length is the ring's, within a frame.
  EXPECT_NEAR(seconds, std::stod(p.substr(d + 9)), 0.05 + 1.0 / 30) << p;
}

// Without a graphics device the program runs on the Null back end, which presents no picture to
// capture: the report says so, not that the encoder is missing (it was never asked to start).
TEST(BugReportRun, AReportOfAProgramThatCapturedNoPictureSaysSo) {
  ScratchDir dir;
  std::string err;
  ASSERT_EQ(0, run_program(dir, 300,
                           "KVR_PORT_BACKEND=vulkan VK_DRIVER_FILES=/nonexistent VK_ICD_FILENAMES=/nonexistent "
                           "KVR_PORT_SOFTWARE_GPU=0 KVR_PORT_TEST_F9=20",
                           err))
      << err;
  ASSERT_THAT(err, HasSubstr("running on the Null back end")) << err;
  const std::string folder = report_folder(dir / "bin/bug_reports");
  ASSERT_FALSE(folder.empty()) << err;
  EXPECT_THAT(err, HasSubstr("[port] bugreport: no video (no picture captured, 0 samples)\n")) << err;
  // On the capture line, or on the result line after the log when the save did not wait for it.
  EXPECT_THAT(slurp(folder + "/log.txt"), HasSubstr(" no video (no picture captured, 0 samples)\n"));
}

// A video wider than the window's shape allows at the largest height keeps the shape: 1920 wide
// of a 4:3 window would be 1440 high, so it is 1440 x 1080.
TEST(BugReportRun, AWideVideoOfA43WindowKeepsItsShape) {
  ScratchDir dir;
  std::string err;
  ASSERT_EQ(0, run_program(dir, 300, "KVR_PORT_TEST_F9=150", err, "[bugreport]\nvideo_width=1920\nvideo_height=0\n"))
      << err;
  const std::string folder = report_folder(dir / "bin/bug_reports");
  ASSERT_FALSE(folder.empty()) << err;
  EXPECT_THAT(err, HasSubstr("[port] bugreport: capturing 1440x1080 at 30 fps"));
  const std::string p = probe(folder + "/video.mp4");
  EXPECT_THAT(p, HasSubstr("codec_name=h264\nwidth=1440\nheight=1080\n")) << p;
}

// Windows of other shapes and the video size settings at their limits: the video plays (ffprobe
// finds no error), is even-sized and keeps the window's shape, narrowed where a height left to
// the shape would pass 1080; a height that is set stays. Worked out: 2000 x 480 at 1920 wide is
// 460.8 high; 640 x 2000 would be 6000 high, so 1080 high and 345.6 wide; 640 x 4000 172.8 wide
// (at 160 wide, 1000 high); 641 wide is taken as 640, a height of 451 as 450.
TEST(BugReportRun, TheVideoKeepsTheWindowsShapeAtEvenSizes) {
  struct Case {
    int window_width, window_height;
    const char* bugreport;
    int width, height;
  } cases[] = {
      {2000, 480, "video_width=1920\nvideo_height=0\n", 1920, 460},
      {640, 2000, "video_width=1920\nvideo_height=0\n", 344, 1080},
      {640, 4000, "video_width=160\nvideo_height=0\n", 160, 1000},
      {640, 4000, "video_width=1920\nvideo_height=0\n", 172, 1080},
      {640, 480, "video_width=160\nvideo_height=0\n", 160, 120},
      {640, 480, "video_width=641\nvideo_height=0\n", 640, 480},
      {640, 480, "video_width=800\nvideo_height=451\n", 800, 450},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.window_width << " x " << c.window_height << " " << c.bugreport);
    ScratchDir dir;
    std::string err;
    const std::string settings = "[window]\nwidth=" + std::to_string(c.window_width) + "\nheight=" +
                                 std::to_string(c.window_height) + "\n[bugreport]\n" + c.bugreport;
    // The report well after the start: the encoder starts with the first captured picture, and on
    // a loaded machine a report 20 frames in came before it had a sample.
    ASSERT_EQ(0, run_program(dir, 300, "KVR_PORT_TEST_F9=150", err, settings)) << err;
    const std::string folder = report_folder(dir / "bin/bug_reports");
    ASSERT_FALSE(folder.empty()) << err;
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    EXPECT_THAT(err, HasSubstr("[port] bugreport: capturing " + size + " at 30 fps")) << err;
    const std::string p = probe(folder + "/video.mp4");
    EXPECT_EQ("codec_name=h264\nwidth=" + std::to_string(c.width) + "\nheight=" + std::to_string(c.height) + "\n",
              p.substr(0, p.find("duration="))) << p;
  }
}

// BT.601 studio range of an R, G, B colour: Y, U, V.
std::array<int, 3> yuv(const std::uint8_t* rgb) {
  const int r = rgb[0], g = rgb[1], b = rgb[2];
  return {((66 * r + 129 * g + 25 * b + 128) >> 8) + 16, ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128,
          ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128};
}

// The video shows what was drawn: the graphics self-test's scene (a quad of one colour at the
// picture's centre, its clear colour 30 50 80 around it) recorded, saved by the test switch and
// decoded, its last frame's luma and chroma within the codec's error of the colours' own. Worked
// out: the clear colour is Y (3168 + 10320 + 3200 + 128) >> 8 = 65, + 16 = 81; U (-1824 - 5920 +
// 14336 + 128) >> 8 = 26, + 128 = 154; V (5376 - 7520 - 2304 + 128) >> 8 = -17, + 128 = 111.
TEST(BugReportRun, TheVideoShowsTheDrawnScene) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::copy_file(KVR_PORT_EXE, dir / "bin/kvr_port");
  const std::string disc = kvr::fixtures::selftest::write_gx_test_disc(dir / "gx.iso");
  std::ofstream(dir / "port_settings.ini") << "[window]\nwidth=640\nheight=480\n";
  const std::string command = "cd '" + dir.path() + "' && env -u KVR_PORT_DISC -u XDG_DATA_HOME HOME='" + dir.path() +
                              "' KVR_PORT_SETTINGS='" + (dir / "port_settings.ini") +
                              "' KVR_PORT_AUDIO=0 KVR_PORT_GXTEST=1 KVR_PORT_BUGREPORT=1 KVR_PORT_TEST_F9=200 "
                              "bin/kvr_port '" + disc + "' > /dev/null 2> err.txt";
  const int status = std::system(command.c_str());
  const std::string err = slurp(dir / "err.txt");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
  const std::string folder = report_folder(dir / "bin/bug_reports");
  ASSERT_FALSE(folder.empty()) << err;
  const std::string frame = dir / "frame.yuv";
  const std::string decode = "ffmpeg -v error -sseof -0.2 -i '" + folder + "/video.mp4' -frames:v 1 -f rawvideo -pix_fmt "
                             "yuv420p '" + frame + "' 2>&1";
  ASSERT_EQ(0, std::system(decode.c_str())) << err;
  const std::string planes = slurp(frame);
  constexpr std::size_t kW = 640, kH = 480;
  ASSERT_EQ(kW * kH * 3 / 2, planes.size());
  // Y, U, V at a point of the picture, fractions from its top-left.
  const auto at = [&planes](double fx, double fy) {
    const auto x = static_cast<std::size_t>(fx * kW), y = static_cast<std::size_t>(fy * kH);
    const auto byte = [&planes](std::size_t i) { return static_cast<int>(static_cast<std::uint8_t>(planes[i])); };
    const std::size_t chroma = (y / 2) * (kW / 2) + x / 2;
    return std::array<int, 3>{byte(y * kW + x), byte(kW * kH + chroma), byte(kW * kH * 5 / 4 + chroma)};
  };
  const std::uint8_t clear[3] = {0x30, 0x50, 0x80};
  const auto& q = kvr::fixtures::selftest::kQuadColor;
  const std::uint8_t quad[3] = {q[0], q[1], q[2]};
  struct Point {
    double fx, fy;
    const std::uint8_t* rgb;
    const char* what;
  } points[] = {{0.5, 0.5, quad, "the quad's centre"}, {0.05, 0.05, clear, "a corner"},
                {0.95, 0.9, clear, "the opposite corner"}, {0.5, 0.56, quad, "inside the quad's lower edge"}};
  for (const Point& p : points) {
    const std::array<int, 3> got = at(p.fx, p.fy), want = yuv(p.rgb);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 6) << p.what << ", plane " << k;
  }
}

// Each program run pays the start-up: one run covers the restart and the crash. The first process
// restarts at frame 20; the restarted one (which restarts no more) crashes at frame 30.
TEST(BugReportRun, TheRestartedGameKeepsItsConsoleAndItsCrashSavesAReportWithTheCrashText) {
  ScratchDir dir;
  std::string err;
  EXPECT_EQ(128 + SIGSEGV, run_program(dir, 600, "KVR_PORT_RESTART_AT=20 KVR_PORT_TEST_CRASH=30", err)) << err;
  // The restart replaces the process image: the captured streams must be its own targets again,
  // not pipes whose readers went with the old image.
  const std::string on = "[port] bugreport: on (F9";
  const auto first = err.find(on);
  ASSERT_NE(std::string::npos, first) << err;
  EXPECT_NE(std::string::npos, err.find(on, first + 1)) << "the restarted game's lines are missing:\n" << err;

  EXPECT_THAT(err, HasSubstr("[port] bugreport: KVR_PORT_TEST_CRASH: crashing now\n"));
  const std::string folder = report_folder(dir / "bin/bug_reports");
  ASSERT_FALSE(folder.empty()) << err;
  EXPECT_THAT(folder, testing::EndsWith("_crash"));
  const std::string log = slurp(folder + "/log.txt");
  EXPECT_THAT(log, HasSubstr("bug report (crash)\n"));
  EXPECT_THAT(log, HasSubstr("\n---- crash ----\n"));
  EXPECT_THAT(log, HasSubstr("SIGSEGV"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/video.mp4")) << err;
}

}  // namespace
