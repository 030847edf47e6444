// The real kvr_port run by a test: a child process in a scratch folder with its own settings, user
// and cache folders, its standard output and error in files; and the window shots it saves, read
// back as pictures. The test program defines KVR_PORT_EXE, the program's path.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tools/fixtures/game_disc/game_disc.h"

namespace game_process {

using platform::test::ScratchDir;

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // One read of the size found: shots are megabytes, read many times a run.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0);
  if (in && size > 0) {
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), size);
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
  }
  in.clear();
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct WindowSize {
  int width = 640;
  int height = 480;
};

class GameProcess {
 public:
  enum class Stream { kOut, kErr, kBoth };

  // `exe`: a copy of the program, whose bug reports then go beside the copy.
  GameProcess(const ScratchDir& dir, const std::vector<std::string>& env, const std::string& disc,
              const std::string& exe = KVR_PORT_EXE, WindowSize window = {})
      : mOut(dir / "stdout.txt"), mErr(dir / "stderr.txt") {
    std::ofstream(dir / "port_settings.ini") << "[window]\nwidth = " << window.width << "\nheight = " << window.height
                                             << "\n";
    // Emptied before the fork: a wait that starts at once must not read an earlier run's output.
    std::ofstream(mOut, std::ios::trunc);
    std::ofstream(mErr, std::ios::trunc);
    const pid_t parent = getpid();
    mPid = fork();
    if (mPid != 0) return;
    // A test killed by CTest's time limit takes its program along (the waits give up only on silence).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(122);
    if (chdir(dir.path().c_str()) != 0) _exit(120);
    dup2(open(mOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open(mErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    // Switches of the test's own shell never reach the program: only `env` does.
    for (const char* name : {"KVR_PORT_DISC", "KVR_PORT_HANDOFF", "KVR_PORT_STANDIN_MAIN", "KVR_PORT_WARP",
                             "KVR_PORT_TEST_SELECT", "KVR_PORT_WIDESCREEN", "KVR_PORT_HUD_EDGES", "KVR_PORT_HUD_BALLOON",
                             "KVR_PORT_HUD_COINS"}) {
      unsetenv(name);
    }
    setenv("KVR_PORT_SETTINGS", (dir / "port_settings.ini").c_str(), 1);
    setenv("KVR_PORT_USER_DIR", (dir / "user").c_str(), 1);
    setenv("KVR_PORT_CACHE_DIR", (dir / "cache").c_str(), 1);
    // The bug-report recorder encodes every presented frame: a sixth of a run's processor time
    // under the thread sanitizer, spent on video no test looks at. A test of it asks for it.
    setenv("KVR_PORT_BUGREPORT", "0", 1);
    for (const std::string& assignment : env) putenv(const_cast<char*>(assignment.c_str()));
    execl(exe.c_str(), exe.c_str(), disc.c_str(), static_cast<char*>(nullptr));
    _exit(121);
  }
  // A free that an engine heap cannot take (a solid heap's) loses its bytes there until the heap
  // goes: whatever a run does, its program must not log one.
  ~GameProcess() {
    stop();
    for (const std::string& text : {out(), err()}) {
      const std::size_t at = text.find("free: cannot free memory block");
      if (at != std::string::npos) ADD_FAILURE() << "the program freed into a heap that cannot free: " << text.substr(at, 48);
    }
  }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  std::string out() const { return read_text(mOut); }
  std::string err() const { return read_text(mErr); }
  std::string both() const { return "standard output:\n" + out() + "\nstandard error:\n" + err(); }
  std::string text(Stream stream) const {
    return stream == Stream::kOut ? out() : stream == Stream::kErr ? err() : out() + err();
  }
  // Waits for the text or the end of the process. A loaded machine may run the program at a few
  // frames a second, so the budget is counted in the program's own frames, not in seconds: 18,000
  // (five minutes at its full 60 a second) from the call, as the frame count it logs every 600
  // frames shows; or five minutes in which it writes nothing at all (a hang).
  bool wait_for(const std::string& wanted, Stream stream = Stream::kOut) {
    return wait_until([&] { return text(stream).find(wanted) != std::string::npos; });
  }
  // Waits until `done()` holds or the process ends, within the same budget.
  template <class Done>
  bool wait_until(Done done) {
    Progress progress(*this);
    while (!exited() && !progress.stalled()) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
  }
  bool wait_for(const std::string& wanted, bool inErr) { return wait_for(wanted, inErr ? Stream::kErr : Stream::kOut); }
  // The exit code, or -1 when the process does not end within the same budget (it is killed then).
  int wait_exit() {
    Progress progress(*this);
    while (!exited() && !progress.stalled()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!exited()) return -1;
    return WIFEXITED(mStatus) ? WEXITSTATUS(mStatus) : 128 + WTERMSIG(mStatus);
  }
  bool running() { return !exited(); }
  // Ends the program at once (a run whose checks need nothing more of it); its output files and
  // shots stay to be read, and the waits then return at once.
  void stop() {
    if (mPid <= 0 || exited()) return;
    kill(mPid, SIGKILL);
    waitpid(mPid, &mStatus, 0);
    mExited = true;
  }
  pid_t pid() const { return mPid; }

 private:
  // The waits' budget: spent once the program has logged 18,000 frames more than at the start, or
  // once neither stream has grown for five minutes.
  class Progress {
   public:
    explicit Progress(const GameProcess& game)
        : mGame(game), mSize(size()), mFirstFrame(frame()), mSince(std::chrono::steady_clock::now()) {}
    bool stalled() {
      const std::uintmax_t now = size();
      const auto time = std::chrono::steady_clock::now();
      if (now != mSize) {
        mSize = now, mSince = time;
        if (frame() - mFirstFrame > 18000) return true;
      }
      return time - mSince > std::chrono::minutes(5);
    }

   private:
    std::uintmax_t size() const {
      std::error_code ignored;
      const std::uintmax_t out = std::filesystem::file_size(mGame.mOut, ignored);
      const std::uintmax_t err = std::filesystem::file_size(mGame.mErr, ignored);
      return (out == static_cast<std::uintmax_t>(-1) ? 0 : out) + (err == static_cast<std::uintmax_t>(-1) ? 0 : err);
    }
    // The last frame count the program logged ("[port] frame N (retrace R)"), 0 before the first.
    long frame() const {
      const std::string err = mGame.err();
      const std::string line = "[port] frame ";
      for (std::size_t at = err.rfind(line); at != std::string::npos; at = at == 0 ? std::string::npos : err.rfind(line, at - 1)) {
        char* end = nullptr;
        const long n = std::strtol(err.c_str() + at + line.size(), &end, 10);
        if (end != err.c_str() + at + line.size() && std::string_view(end).substr(0, 9) == " (retrace") return n;
      }
      return 0;
    }
    const GameProcess& mGame;
    std::uintmax_t mSize;
    long mFirstFrame;
    std::chrono::steady_clock::time_point mSince;
  };

  bool exited() {
    if (!mExited && mPid > 0 && waitpid(mPid, &mStatus, WNOHANG) == mPid) mExited = true;
    return mExited || mPid <= 0;
  }
  std::string mOut;
  std::string mErr;
  pid_t mPid = -1;
  int mStatus = 0;
  bool mExited = false;
};

// The synthetic game disc in the scratch folder; its path.
inline std::string write_disc(const ScratchDir& dir, const kvr::fixtures::GameDiscOptions& options = {}) {
  const std::string path = dir / "game.iso";
  ::fixtures::disc::write_file(path, ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout(options)).bytes);
  return path;
}

// The disc with a plain stage for area 7 (the synthetic stage scene: the player in its group, the
// HUD in the common scene's 2D group, the title stage's terrain), which KVR_PORT_WARP=7 enters.
// Area 7 has no start camera: play begins at once.
inline std::string write_stage_disc(const ScratchDir& dir) {
  kvr::fixtures::GameDiscOptions options;
  options.extraFiles.push_back({"data/scene/area7_0.arc", kvr::fixtures::stage_scene_archive(kvr::fixtures::stage_scene())});
  return write_disc(dir, options);
}

// The program frame at which the stage's play began; -1 before.
inline int play_start(const std::string& out) {
  const std::string control = "[port] PADSCRIPT: stage 0 control at frame ";
  const std::size_t at = out.find(control);
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + control.size());
}

// Window shots every 50 program frames from 250 to 1000, as KVR_PORT_SHOT lists them.
constexpr int kFirstPlayShot = 250, kLastPlayShot = 1000, kPlayShotStep = 50;
inline std::string play_shot_list() {
  std::string shots;
  for (int f = kFirstPlayShot; f <= kLastPlayShot; f += kPlayShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  return shots;
}
// The first of those shots at least 50 frames after the stage's play began, once play has begun;
// -1 when play did not begin or began after the last shot.
inline int shot_after_play(GameProcess& game) {
  if (!game.wait_for("[port] PADSCRIPT: stage 0 control at frame ")) return -1;
  const int start = play_start(game.out());
  int shot = kFirstPlayShot;
  while (shot < start + 50) shot += kPlayShotStep;
  return shot <= kLastPlayShot ? shot : -1;
}

// A saved window shot, top-down RGB.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  bool is(int x, int y, int r, int g, int b, int tolerance = 1) const {
    const std::uint8_t* p = at(x, y);
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
  }
};

// A 24-bit BMP as the program saves its shots (bottom-up or top-down rows).
inline bool read_bmp(const std::string& path, Picture& picture) {
  const std::string data = read_text(path);
  if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') return false;
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(data[at + i]);
    return v;
  };
  const std::uint32_t offset = u32(10);
  const std::uint32_t info = u32(14);
  const int width = static_cast<int>(u32(18));
  const int height = static_cast<int>(u32(22));
  const std::uint32_t planes_bits = u32(26), compression = u32(30);
  // Anything else is not a shot: a negative width or INT_MIN height would size the picture by a
  // wrapped product, pixels inside the header would read as an image.
  constexpr int kLargest = 1 << 16;
  if (info < 40 || offset < 14ull + info || planes_bits != (24u << 16 | 1u) || compression != 0 || width <= 0 ||
      width > kLargest || height == 0 || height < -kLargest || height > kLargest) {
    return false;
  }
  const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  const std::size_t rows = static_cast<std::size_t>(height < 0 ? -height : height);
  if (data.size() < offset || (data.size() - offset) / row < rows) return false;
  picture.width = width;
  picture.height = static_cast<int>(rows);
  picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  // Plain pointers: this file compiles for debugging, where every indexing call stays a call, and
  // run tests read hundreds of whole-window shots.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  std::uint8_t* p = picture.rgb.data();
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* s = bytes + offset + row * static_cast<std::size_t>(height < 0 ? y : picture.height - 1 - y);
    for (const std::uint8_t* end = s + static_cast<std::size_t>(picture.width) * 3; s != end; s += 3, p += 3) {
      p[0] = s[2];
      p[1] = s[1];
      p[2] = s[0];
    }
  }
  return true;
}

// The lines in `order`, each after the one before, from `at`; the position after the last (npos,
// with a failure, for a line missing or out of order).
inline std::size_t in_order(const std::string& out, std::size_t at, const std::vector<std::string>& order) {
  for (const std::string& line : order) {
    const std::size_t next = out.find(line, at);
    EXPECT_NE(next, std::string::npos) << "missing, or out of order: " << line;
    if (next == std::string::npos) return std::string::npos;
    at = next + line.size();
  }
  return at;
}

inline bool near(const std::uint8_t* pixel, int r, int g, int b, int tolerance) {
  return std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance && std::abs(pixel[2] - b) <= tolerance;
}

// A point of the 2D screens' 640 x 480 layout in a 640 x 480 window shot: the window presents the
// 448-line frame 16/15 larger about its left edge's middle (x = 0, y = 240).
inline double screen_window_x(double x) { return x * 16.0 / 15.0; }
inline double screen_window_y(double y) { return (y - 240.0) * 16.0 / 15.0 + 240.0; }
// The shot's pixel at a layout point, rounded to the nearest, and its colour as "r,g,b" for messages.
inline int screen_column(float x) { return static_cast<int>(screen_window_x(x) + 0.5); }
inline int screen_row(float y) { return static_cast<int>(screen_window_y(y) + 0.5); }
inline std::string screen_pixel(const Picture& p, float x, float y) {
  const std::uint8_t* at = p.at(screen_column(x), screen_row(y));
  return std::to_string(at[0]) + "," + std::to_string(at[1]) + "," + std::to_string(at[2]);
}
// A line of the HUD's layout in a 640 x 480 window shot: the HUD draws into the scene's 640 x 448
// viewport, one layout unit a frame pixel, and the frame fills the 480 lines of the window (x is
// unchanged in a 4:3 window).
inline int hud_window_y(float y) { return static_cast<int>(y * 480.0f / 448.0f); }

// The window's pixel at a point of the logos' 2D layout: 640 x 490 units, 5 above the 448-line
// frame, which fills the window.
inline const std::uint8_t* at_logo_layout(const Picture& p, float x, float y) {
  const float frameY = (y + 5.0f) * 448.0f / 490.0f;
  return p.at(static_cast<int>(x * p.width / 640.0f), static_cast<int>(frameY * p.height / 448.0f));
}

// The window's pixel at a point of the 640 x 448 frame, which fills the window; black outside it.
inline const std::uint8_t* at_frame(const Picture& p, double x, double y) {
  static const std::uint8_t kOutside[3] = {0, 0, 0};
  const int wx = static_cast<int>(x * p.width / 640.0), wy = static_cast<int>(y * p.height / 448.0);
  return wx >= 0 && wy >= 0 && wx < p.width && wy < p.height ? p.at(wx, wy) : kOutside;
}

// The disc has no camera parameter files, so the title area's camera keeps the defaults of its
// kind: at the starting ratio 0.2 the eye stands 450 + 0.2 x (2000 - 450) = 760 units from the
// hero's start at the origin, pitched down 894 + 0.2 x (10000 - 894) = 2715 angle units, which the
// 4096-entry sine table takes in steps of 16: 2704 units, 14.853 degrees; it looks along +z with the
// kind's vertical field of view of 50 degrees (the frame's post-processing puts it over the title
// camera's 40) over the 448-line frame. A plain stage's camera keeps the same defaults.
constexpr double kPi = 3.14159265358979;
constexpr double kCameraDistance = 760.0;
constexpr double kCameraPitch = 2704.0 * 2.0 * kPi / 65536.0;
constexpr double kHalfFovy = 25.0 * kPi / 180.0;

// The frame row of a point seen from that camera: its height over the view axis against the depth
// along it, over the tangent of half the field of view.
inline double frame_row(double y, double z) {
  const double eyeY = kCameraDistance * std::sin(kCameraPitch), eyeZ = -kCameraDistance * std::cos(kCameraPitch);
  const double vy = y - eyeY, vz = z - eyeZ;
  const double depth = -vy * std::sin(kCameraPitch) + vz * std::cos(kCameraPitch);
  const double up = vy * std::cos(kCameraPitch) + vz * std::sin(kCameraPitch);
  return (1.0 - up / depth / std::tan(kHalfFovy)) * 448.0 / 2.0;
}
// Columns from the middle: x over the depth, over the camera's 4:3 aspect across the 640-wide
// frame; looking along +z with y up, the frame's right is -x.
inline double frame_column_offset(double x, double y, double z) {
  const double eyeY = kCameraDistance * std::sin(kCameraPitch), eyeZ = -kCameraDistance * std::cos(kCameraPitch);
  const double depth = -(y - eyeY) * std::sin(kCameraPitch) + (z - eyeZ) * std::cos(kCameraPitch);
  return -x / (depth * std::tan(kHalfFovy) * (4.0 / 3.0)) * 320.0;
}

// The program frame in which the game copied the picture window shot `shot` holds, as the program
// logs it when it asks for the shot; -1 when the shot is not logged or holds no new picture.
inline int shot_copied_in(const std::string& text, int shot) {
  const std::string head = "[port] window shot shot_" + std::to_string(shot) + ".bmp: the picture copied in frame ";
  const std::size_t at = text.find(head);
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + head.size());
}

// The view of a window shot, read from the move trace (a namespace of its own: some tests have a
// view of their own).
namespace camera {

// The camera of a move-trace line: eye, target, vertical field of view (degrees) and aspect.
struct View {
  double eye[3], at[3], fovy, aspect;
};
inline bool read_view(const std::string& line, View& v) {
  unsigned frame = 0;
  double up[3];
  return std::sscanf(line.c_str(), "[trace] f%u cam eye %lf %lf %lf at %lf %lf %lf up %lf %lf %lf fovy %lf aspect %lf",
                     &frame, &v.eye[0], &v.eye[1], &v.eye[2], &v.at[0], &v.at[1], &v.at[2], &up[0], &up[1], &up[2],
                     &v.fovy, &v.aspect) == 12;
}
// The camera line before the trace's position line of the shot's frame.
inline bool view_at_shot(const std::string& out, int shot, View& view) {
  std::istringstream lines(out);
  bool have = false;
  for (std::string line; std::getline(lines, line);) {
    unsigned frame = 0;
    int used = 0;
    // The whole prefix: the move trace's lines count game frames, not the shots' program frames.
    if (std::sscanf(line.c_str(), "[trace] f%u ruvio pos%n", &frame, &used) == 1 && used > 0 &&
        static_cast<int>(frame) >= shot)
      return have;
    View v;
    if (read_view(line, v)) view = v, have = true;
  }
  return false;
}

// The frames of the trace whose stage the window shots show, read once from the program's
// output. The program prints, as it asks for a shot, the frame in which the game copied the
// picture it will show (standard error); a stage frame draws the logic of the frame before it, so
// the picture copied in frame C holds the frame of the last position line ("ruvio pos", traced
// every frame with "pos") before C.
class ShotStates {
 public:
  ShotStates(const std::string& out, const std::string& err) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      unsigned frame = 0;
      int used = 0;
      if (std::sscanf(line.c_str(), "[trace] f%u ruvio pos%n", &frame, &used) == 1 && used > 0) mPositions.push_back(frame);
    }
    std::sort(mPositions.begin(), mPositions.end());
    const std::string head = "[port] window shot shot_";
    for (std::size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
      unsigned shot = 0, copied = 0;
      if (std::sscanf(err.c_str() + at, "[port] window shot shot_%u.bmp: the picture copied in frame %u", &shot,
                      &copied) == 2)
        mCopied.push_back({shot, copied});
    }
  }
  // The frame shot `shot` shows; -1 while the shot or the frame before its copy is not logged.
  int state(int shot) const {
    for (const auto& [named, copied] : mCopied) {
      if (static_cast<int>(named) != shot) continue;
      const auto after = std::lower_bound(mPositions.begin(), mPositions.end(), copied);
      if (after == mPositions.begin() || after == mPositions.end()) return -1;
      return static_cast<int>(*(after - 1));
    }
    return -1;
  }
  // The first of the shots `first`, `first` + `step` .. `last` that shows frame `frame`; -1 when none does.
  int shot_showing(int frame, int first, int last, int step = 1) const {
    for (int shot = first; shot <= last; shot += step)
      if (state(shot) == frame) return shot;
    return -1;
  }

 private:
  std::vector<unsigned> mPositions;
  std::vector<std::pair<unsigned, unsigned>> mCopied;  // shot, frame of its copy
};

// The frame shot `shot` shows, once the program has asked for the shot; -1 when it never does or the
// shot holds no new picture.
inline int wait_shot_state(GameProcess& game, int shot) {
  const std::string name = "shot_" + std::to_string(shot) + ".bmp: ";
  if (!game.wait_for("[port] window shot " + name, GameProcess::Stream::kErr)) return -1;
  // The file is written after the copy's line (on a loaded machine, a while after): callers read it.
  game.wait_until([&] {
    const std::string err = game.err();
    return err.find("[port] screenshot " + name + "saved") != std::string::npos ||
           err.find("[port] screenshot " + name + "FAILED") != std::string::npos;
  });
  // The error first: the trace then holds every frame a logged shot's copy needs.
  const std::string err = game.err();
  return ShotStates(game.out(), err).state(shot);
}

// A point of the world in the 640 x 448 frame the view draws: the frame's right is the view's
// right-hand side, up the view's up, the field of view spanning the frame's height.
struct FramePoint {
  double column, row;
};
inline FramePoint project(const View& v, double x, double y, double z) {
  const auto sub = [](const double* a, const double* b) { return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
  const auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  const auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };
  const auto unit = [&](std::array<double, 3> a) {
    const double n = std::sqrt(dot(a, a));
    return std::array<double, 3>{a[0] / n, a[1] / n, a[2] / n};
  };
  const std::array<double, 3> forward = unit(sub(v.at, v.eye));
  const std::array<double, 3> right = unit(cross(forward, {0.0, 1.0, 0.0}));
  const std::array<double, 3> up = cross(right, forward);
  const double p[3] = {x, y, z};
  const std::array<double, 3> d = sub(p, v.eye);
  const double depth = dot(d, forward), t = std::tan(v.fovy * kPi / 360.0);
  return {320.0 + dot(d, right) / (depth * t * v.aspect) * 320.0, 224.0 - dot(d, up) / (depth * t) * 224.0};
}

}  // namespace camera

}  // namespace game_process
