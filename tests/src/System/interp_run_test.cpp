// The real kvr_port on the synthetic disc, on lavapipe, with the program's test display (a
// virtual monitor and clock, KVR_PORT_TEST_DISPLAY_HZ) at monitor rates above the logic's 30 Hz:
// the presented pictures of a player running across a plain stage under its still camera, and of
// a camera following him over a striped floor, step evenly from one presented frame to the next,
// logic frames' pictures included.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/close_window.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/game_disc/pan_stage.h"
#include "tools/fixtures/game_disc/stage_gimmicks.h"
#include "tools/fixtures/game_disc/stage_lifts.h"

namespace {

using namespace game_process;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

constexpr const char* kWindowTitle = "Super Ruvio Solvane";

// One presented picture: the time it is presented for (virtual ms), its letter (L: the logic
// frame's at its retrace, S: the logic frame's in the display slot after its retrace, K: a display
// frame drawn over the logic frame's picture in its slot, I: a display frame between logic frames)
// and its dump.
struct Present {
  double ms = 0.0;
  char letter = 0;
  std::string dump;
};

std::vector<Present> presents_of(const std::string& err) {
  std::vector<Present> presents;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    char letter = 0;
    double ms = 0.0;
    char dump[64] = "";
    const int n = std::sscanf(line.c_str(), "[port] test display present %c %lf ms %63s", &letter, &ms, dump);
    if (n >= 2) presents.push_back({ms, letter, n == 3 ? dump : ""});
  }
  return presents;
}

// The torso's columns in the body colour along a frame row: first and one past the last.
bool torso_span(const Picture& p, int row, int& first, int& end) {
  const std::uint8_t* body = fx::kHeroBodyColor;
  first = -1;
  end = -1;
  for (int x = 0; x < p.width; ++x) {
    if (near(p.at(x, row), body[0], body[1], body[2], 3)) {
      if (first < 0) first = x;
      end = x + 1;
    }
  }
  return first >= 0;
}

// The monitor rates, and the display period each gives at KVR_PORT_FPS of the same number: 60 and
// 120 are the 59.94 Hz family (1001/1000 of the round period), the others round.
struct Rate {
  int hz;
  double period_ms;
};
constexpr Rate kRates[] = {{60, 1001.001 / 60}, {120, 1001.001 / 120}, {144, 1000.0 / 144}, {165, 1000.0 / 165}};

// The run: the stick held to the right from the 20th controller read after the stage's first
// control; the player turns, speeds up and runs across the still camera's view at his top speed
// from a little past the middle, leaving it at the right edge. Presented pictures are dumped from
// 50 game frames after play began, for 0.6 s of the monitor's frames.
constexpr int kDumpFrom = 50;
// The stretch of the frame where the run is at its top speed and the torso wholly in view.
constexpr int kSteadyFrom = 400, kSteadyTo = 590;
// The edge measured over the torso's rows is good to about a sixth of a pixel: every step between
// two presented frames lies within a quarter pixel of the mean step (a display frame repeated or
// drawn at the wrong fraction moves by a whole step or a large part of one), and every edge within
// half a pixel of the line of constant speed.
constexpr double kStepSlack = 0.25;
constexpr double kEdgeSlack = 0.5;

// The torso's left edge to a fraction of a pixel: the camera looks down, so the edge of the upright
// torso leans in the picture away from the middle, and its first body-coloured column steps across
// the rows at every phase of the pixel grid. The mean of the rows' first columns is the edge at the
// torso's middle row, wherever the run's bob puts it.
bool left_edge(const Picture& p, double& edge) {
  const std::uint8_t* body = fx::kHeroBodyColor;
  int rows = 0;
  double sum = 0.0;
  for (int row = 0; row < p.height; ++row) {
    for (int x = 0; x < p.width; ++x) {
      if (!near(p.at(x, row), body[0], body[1], body[2], 3)) continue;
      ++rows;
      sum += x;
      break;
    }
  }
  if (rows < 20) return false;
  edge = sum / rows;
  return true;
}

// The player's own speed wobbles by a few percent within each stride, so his steps are checked to
// the edge's resolution; the camera's pan below is the case checked to 1 % at every rate. The
// highest rate alone keeps the run test short: the most display frames between logic frames.
TEST(InterpRun, APlayerRunningAtTopSpeedStepsEvenlyOnEveryPresentedFrame) {
  for (const Rate& rate : {kRates[3]}) {
    SCOPED_TRACE(std::to_string(rate.hz) + " Hz");
    const int dumps = rate.hz * 3 / 5;
    ScratchDir dir;
    GameProcess game(dir,
                     {"KVR_PORT_WARP=7", "KVR_PORT_FPS=" + std::to_string(rate.hz),
                      "KVR_PORT_TEST_DISPLAY_HZ=" + std::to_string(rate.hz), "KVR_PORT_PADSCRIPT=+20-400:S90",
                      "KVR_PORT_SHOT_DISPLAY=+" + std::to_string(kDumpFrom) + ":" + std::to_string(dumps)},
                     write_stage_disc(dir));
    char last[32];
    std::snprintf(last, sizeof last, "disp_%03d_", dumps - 1);
    ASSERT_TRUE(game.wait_for("[port] screenshot " + std::string(last), true)) << game.both();
    ASSERT_TRUE(game.wait_until([&] { return game.err().find(".bmp: saved", game.err().find(last)) != std::string::npos; }));
    ASSERT_TRUE(close_window(kWindowTitle)) << "no window titled " << kWindowTitle;
    EXPECT_EQ(0, game.wait_exit()) << game.both();
    // Between the first and the last dumped present (the program's end may wait on the timer).
    const std::string err = game.err();
    const std::size_t from = err.find(" disp_000_"), to = err.find(last, from);
    ASSERT_NE(std::string::npos, from);
    ASSERT_NE(std::string::npos, to);
    EXPECT_EQ(std::string::npos, err.substr(from, to - from).find("[port] test display: retrace by the timer"))
        << "a retrace came from the timer during the dumps";

    // The dumped presents, in order, on the display period's grid.
    std::vector<Present> presents;
    for (const Present& p : presents_of(game.err())) {
      if (!p.dump.empty()) presents.push_back(p);
    }
    ASSERT_EQ(static_cast<std::size_t>(dumps), presents.size()) << game.err();
    for (std::size_t i = 1; i < presents.size(); ++i) {
      EXPECT_NEAR(presents[i].ms - presents[i - 1].ms, rate.period_ms, rate.period_ms * 0.01)
          << presents[i - 1].dump << " to " << presents[i].dump;
    }

    // The torso's left edge on the frames of the steady stretch, against the presented time.
    std::vector<double> t, x;
    int logic = 0;
    for (const Present& p : presents) {
      Picture picture;
      ASSERT_TRUE(read_bmp(dir / p.dump, picture)) << p.dump;
      int first = 0, end = 0;
      if (!torso_span(picture, 200, first, end) || first < kSteadyFrom || first > kSteadyTo) continue;
      double edge = 0.0;
      ASSERT_TRUE(left_edge(picture, edge)) << p.dump;
      t.push_back(p.ms);
      x.push_back(edge);
      if (p.letter != 'I') ++logic;
    }
    // The stretch is about 10 logic frames long: several display frames between each two, and the
    // logic frames' own pictures among them.
    ASSERT_GE(t.size(), static_cast<std::size_t>(8 * rate.hz / 60)) << "frames in the steady stretch";
    EXPECT_GE(logic, 8) << "logic frames' pictures in the steady stretch";
    // A constant speed puts every edge on one line of time: the least-squares line through them.
    const double n = static_cast<double>(t.size());
    double st = 0, sx = 0, stt = 0, stx = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      st += t[i], sx += x[i], stt += t[i] * t[i], stx += t[i] * x[i];
    }
    const double slope = (n * stx - st * sx) / (n * stt - st * st);
    const double offset = (sx - slope * st) / n;
    const double step = slope * rate.period_ms;
    double widest = 0.0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      EXPECT_NEAR(x[i], offset + slope * t[i], kEdgeSlack) << "at " << t[i] << " ms";
      if (i == 0) continue;
      const double d = x[i] - x[i - 1] - step * (t[i] - t[i - 1]) / rate.period_ms;
      EXPECT_LE(std::abs(d), kStepSlack) << "step to " << t[i] << " ms: " << x[i] - x[i - 1] << " pixels";
      widest = std::max(widest, std::abs(d));
    }
    std::printf("%d Hz: %zu frames (%d logic pictures), mean step %.3f px, widest off it %.3f px (%.1f %%)\n", rate.hz,
                t.size(), logic, step, widest, 100.0 * widest / step);
  }
}

// The camera following the player straight ahead over the pan stage's striped floor: the view
// moves along +z at the camera's steady speed, and every presented picture's view is read from the
// phase of the floor's stripes. A floor row of the 640 x 480 window shows one world z, the eye's z
// plus the row's reach (the eye's height over the tangent of the row's angle below the horizon),
// and its grey is kPanStripeMean + kPanStripeAmplitude x cos(2 pi z / kPanStripePeriod): a least-
// squares fit of that wave over the rows gives the eye's z to a few thousandths of a unit, against
// steps of 5 to 15 units a presented frame.
struct View {
  double eyeY = 0.0, pitch = 0.0, halfFovy = 0.0;
};

// The view of the move trace's camera line at game frame f, and the eye's z at every traced frame.
bool traced_camera(const std::string& out, int f, View& view, std::vector<std::pair<int, double>>& eyeZ) {
  std::istringstream lines(out);
  bool have = false;
  for (std::string line; std::getline(lines, line);) {
    int frame = 0;
    double eye[3], at[3], up[3], fovy = 0.0;
    if (std::sscanf(line.c_str(), "[trace] f%d cam eye %lf %lf %lf at %lf %lf %lf up %lf %lf %lf fovy %lf", &frame, &eye[0],
                    &eye[1], &eye[2], &at[0], &at[1], &at[2], &up[0], &up[1], &up[2], &fovy) != 11) {
      continue;
    }
    eyeZ.emplace_back(frame, eye[2]);
    if (frame != f) continue;
    view.eyeY = eye[1];
    view.pitch = std::atan2(eye[1] - at[1], at[2] - eye[2]);
    view.halfFovy = fovy * kPi / 360.0;
    have = true;
  }
  return have;
}

// The eye's z modulo the stripe period, from the floor rows below the player, in the columns
// clear of him and of the HUD's boxes.
double eye_phase_z(const Picture& p, const View& v) {
  const double k = 2.0 * kPi / fx::kPanStripePeriod;
  double cc = 0, cs = 0, ss = 0, bc = 0, bs = 0;
  for (int row = 310; row < p.height; ++row) {
    double sum = 0.0;
    int n = 0;
    for (int x = 140; x < 620; ++x) {
      if (x >= 270 && x < 370) continue;
      sum += p.at(x, row)[0];
      ++n;
    }
    const double grey = sum / n - fx::kPanStripeMean;
    const double frameRow = (row + 0.5) * 448.0 / p.height;
    const double below = v.pitch + std::atan((frameRow - 224.0) / 224.0 * std::tan(v.halfFovy));
    const double reach = v.eyeY / std::tan(below);
    // grey = A cos(k (eye + reach)) = a cos(k reach) - b sin(k reach), a = A cos(k eye), b = A sin(k eye)
    const double c = std::cos(k * reach), s = -std::sin(k * reach);
    cc += c * c, cs += c * s, ss += s * s, bc += c * grey, bs += s * grey;
  }
  const double det = cc * ss - cs * cs;
  const double a = (bc * ss - bs * cs) / det, b = (cc * bs - cs * bc) / det;
  return std::atan2(b, a) / k;
}

// The dumped presents of a run, on the display period's grid.
std::vector<Present> dumped_presents(const std::string& err, const Rate& rate, int dumps) {
  std::vector<Present> presents;
  for (const Present& p : presents_of(err)) {
    if (!p.dump.empty()) presents.push_back(p);
  }
  EXPECT_EQ(static_cast<std::size_t>(dumps), presents.size()) << err;
  for (std::size_t i = 1; i < presents.size(); ++i) {
    EXPECT_NEAR(presents[i].ms - presents[i - 1].ms, rate.period_ms, rate.period_ms * 0.01)
        << presents[i - 1].dump << " to " << presents[i].dump;
  }
  return presents;
}

// The run: the stick held forward from the stage's first control on; from about the 80th game
// frame the camera follows at the player's top speed, steady to a few parts in a thousand, until
// he nears the floor's far edge some 150 frames after the dumps end.
constexpr int kPanDumpFrom = 100;
// Game frames of the move trace (four a logic frame, a logic frame two retraces of 59.94 Hz)
// over which the camera's speed is taken: they hold the dumped stretch.
constexpr int kPanTraceFrom = 240, kPanTraceTo = 400;
constexpr double kLogicFrameMs = 2.0 * 16.68335;
// Each presented step within 1 % of the camera's speed over the display period.
constexpr double kPanStepShare = 0.01;

TEST(InterpRun, AFollowingCameraStepsEvenlyToOnePercentOnEveryPresentedFrame) {
  for (const Rate& rate : kRates) {
    SCOPED_TRACE(std::to_string(rate.hz) + " Hz");
    const int dumps = rate.hz * 3 / 5;  // 0.6 s of the monitor's frames
    ScratchDir dir;
    fx::GameDiscOptions options;
    options.performCamera = true;
    options.extraFiles.push_back({"data/scene/area7_0.arc", fx::pan_stage_archive()});
    GameProcess game(dir,
                     {"KVR_PORT_WARP=7", "KVR_PORT_FPS=" + std::to_string(rate.hz),
                      "KVR_PORT_TEST_DISPLAY_HZ=" + std::to_string(rate.hz), "KVR_PORT_PADSCRIPT=+1-900:S0",
                      "KVR_PORT_TRACE=move",
                      "KVR_PORT_SHOT_DISPLAY=+" + std::to_string(kPanDumpFrom) + ":" + std::to_string(dumps)},
                     write_disc(dir, options));
    char last[32];
    std::snprintf(last, sizeof last, "disp_%03d_", dumps - 1);
    ASSERT_TRUE(game.wait_for("[port] screenshot " + std::string(last), true)) << game.both();
    ASSERT_TRUE(game.wait_until([&] { return game.err().find(".bmp: saved", game.err().find(last)) != std::string::npos; }));
    ASSERT_TRUE(game.wait_until([&] { return game.out().find("[trace] f" + std::to_string(kPanTraceTo) + " cam eye") != std::string::npos; }));
    ASSERT_TRUE(close_window(kWindowTitle)) << "no window titled " << kWindowTitle;
    EXPECT_EQ(0, game.wait_exit()) << game.both();
    // A retrace by the timer (a game thread asleep on something else for a second, as a disc read
    // on a loaded machine) may fall in the dumps: the presents' grid and the steps below are what
    // must hold.
    const std::vector<Present> presents = dumped_presents(game.err(), rate, dumps);

    // The scene's speed, from the game's own camera: units a millisecond, each logic frame's step
    // within a fifth of the 1 % of the mean.
    View view;
    std::vector<std::pair<int, double>> eyeZ;
    ASSERT_TRUE(traced_camera(game.out(), kPanTraceFrom, view, eyeZ)) << game.out();
    double z0 = 0.0, z1 = 0.0;
    std::vector<double> logicSteps;
    for (std::size_t i = 0; i < eyeZ.size(); ++i) {
      const auto [f, z] = eyeZ[i];
      if (f == kPanTraceFrom) z0 = z;
      if (f == kPanTraceTo) z1 = z;
      if (f > kPanTraceFrom && f <= kPanTraceTo && f % 4 == kPanTraceFrom % 4 && i >= 4) logicSteps.push_back(z - eyeZ[i - 4].second);
    }
    const double speed = (z1 - z0) / ((kPanTraceTo - kPanTraceFrom) / 4.0 * kLogicFrameMs);
    ASSERT_GT(speed, 0.5) << "units a millisecond";
    for (const double step : logicSteps) ASSERT_NEAR(step, speed * kLogicFrameMs, speed * kLogicFrameMs * 0.002);

    // The eye's z on every presented picture, the stripes' phase unwrapped along the run.
    std::vector<double> t, z;
    int logic = 0;
    for (const Present& p : presents) {
      Picture picture;
      ASSERT_TRUE(read_bmp(dir / p.dump, picture)) << p.dump;
      double e = eye_phase_z(picture, view);
      if (!z.empty()) e += fx::kPanStripePeriod * std::round((z.back() - e) / fx::kPanStripePeriod);
      t.push_back(p.ms);
      z.push_back(e);
      if (p.letter != 'I') ++logic;
    }
    EXPECT_GE(logic, 15) << "logic frames' pictures among the dumps";
    const double expected = speed * rate.period_ms;
    double widest = 0.0, meanStep = (z.back() - z.front()) / (static_cast<double>(z.size()) - 1.0);
    EXPECT_NEAR(meanStep, expected, expected * kPanStepShare) << "mean step";
    for (std::size_t i = 1; i < z.size(); ++i) {
      const double d = z[i] - z[i - 1] - expected;
      EXPECT_LE(std::abs(d), expected * kPanStepShare)
          << "step to " << presents[i].dump << " at " << t[i] << " ms: " << z[i] - z[i - 1] << " units";
      widest = std::max(widest, std::abs(d));
    }
    std::printf("%d Hz: %zu frames (%d logic pictures), step %.4f units expected, mean %.4f, widest off it %.4f (%.2f %%)\n",
                rate.hz, z.size(), logic, expected, meanStep, widest, 100.0 * widest / expected);
  }
}

// The lifts' stage: the map object's buffers hold what the logic frame entered for every picture
// presented until the next one.
std::string lift_disc(const ScratchDir& dir, ::fixtures::disc::DiscFile stage) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.drawEntries.push_back({fx::kPoolName, 8});
  options.extraFiles.push_back(std::move(stage));
  return write_disc(dir, options);
}

// The last camera of the move trace.
bool last_camera(const std::string& out, camera::View& view) {
  std::istringstream lines(out);
  bool have = false;
  for (std::string line; std::getline(lines, line);) {
    camera::View v;
    if (camera::read_view(line, v)) view = v, have = true;
  }
  return have;
}

// The player stands at the start, the game camera settled behind him; the halted lift ahead is the
// breakable block's unlit board facing the camera, kLiftHalfX a side across and kLiftTop high about
// its placement (0, 0, kLiftStart.z): points of the board left and right of the player, clear of
// him, are the block's colour on every presented picture, logic frames' and display frames' alike,
// and the floor just past the board's sides is not.
constexpr int kHaltedLiftDumpFrom = 90;

TEST(InterpRun, AMapObjectIsInEveryPresentedPictureAboveTheLogicRate) {
  for (const Rate& rate : {kRates[0], kRates[3]}) {
    SCOPED_TRACE(std::to_string(rate.hz) + " Hz");
    const int dumps = rate.hz / 5;  // six logic frames
    ScratchDir dir;
    GameProcess game(dir,
                     {"KVR_PORT_WARP=" + std::to_string(fx::kLiftArea), "KVR_PORT_FPS=" + std::to_string(rate.hz),
                      "KVR_PORT_TEST_DISPLAY_HZ=" + std::to_string(rate.hz), "KVR_PORT_TRACE=move",
                      "KVR_PORT_SHOT_DISPLAY=+" + std::to_string(kHaltedLiftDumpFrom) + ":" + std::to_string(dumps)},
                     lift_disc(dir, fx::lift_stage_file()));
    char last[32];
    std::snprintf(last, sizeof last, "disp_%03d_", dumps - 1);
    ASSERT_TRUE(game.wait_for("[port] screenshot " + std::string(last), true)) << game.both();
    ASSERT_TRUE(game.wait_until([&] { return game.err().find(".bmp: saved", game.err().find(last)) != std::string::npos; }));
    ASSERT_TRUE(close_window(kWindowTitle)) << "no window titled " << kWindowTitle;
    EXPECT_EQ(0, game.wait_exit()) << game.both();
    const std::vector<Present> presents = dumped_presents(game.err(), rate, dumps);
    camera::View view{};
    ASSERT_TRUE(last_camera(game.out(), view)) << game.out().substr(0, 4000);

    const auto& block = fx::kBlockColour;
    const double middle = fx::kLiftTop / 2.0, z = fx::kLiftStart.z;
    int logic = 0, between = 0;
    for (const Present& p : presents) {
      SCOPED_TRACE(p.dump);
      Picture picture;
      ASSERT_TRUE(read_bmp(dir / p.dump, picture)) << p.dump;
      for (const double side : {-1.0, 1.0}) {
        const camera::FramePoint on = camera::project(view, side * fx::kLiftHalfX * 0.75, middle, z);
        const camera::FramePoint off = camera::project(view, side * fx::kLiftHalfX * 1.3, middle, z);
        const std::uint8_t* a = at_frame(picture, on.column, on.row);
        const std::uint8_t* b = at_frame(picture, off.column, off.row);
        EXPECT_TRUE(near(a, block[0], block[1], block[2], 3))
            << "the lift at frame (" << on.column << ", " << on.row << ") is " << int{a[0]} << "," << int{a[1]} << ","
            << int{a[2]};
        EXPECT_FALSE(near(b, block[0], block[1], block[2], 12)) << "the floor past the lift's side looks like the lift";
      }
      (p.letter == 'I' ? between : logic) += 1;
    }
    EXPECT_GE(logic, 5) << "logic frames' pictures";
    EXPECT_GE(between, 5) << "display frames between logic frames";
  }
}

// The running lift's board under the still camera, facing it: its rows show the stripes along its
// width at one depth, so the board's place along the camera's right is read from their phase, a
// least-squares fit of the stripes' wave over every board pixel (the grey ones on its rows, less a
// column at each end). Returns the board's place along world x (its centre's x plus its half width,
// less the eye's x; the camera's right is -x) modulo a stripe period, and the board's columns on its
// middle row.
// Units along the camera's right a frame column spans at the board's depth (the camera looks
// along +z, the board's middle at any x has the same depth).
double board_units_per_column(const camera::View& v) {
  const double forward[3] = {v.at[0] - v.eye[0], v.at[1] - v.eye[1], v.at[2] - v.eye[2]};
  const double n = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
  const double middle = fx::kRunningLiftHeight + fx::kRunningLiftHalfY;
  const double depth = ((middle - v.eye[1]) * forward[1] + (fx::kRunningLiftZ - v.eye[2]) * forward[2]) / n;
  return depth * std::tan(v.fovy * kPi / 360.0) * v.aspect / 320.0;
}

double board_phase(const Picture& p, const camera::View& v, int& columns) {
  const double k = 2.0 * kPi / fx::kRunningLiftStripePeriod;
  const double middle = fx::kRunningLiftHeight + fx::kRunningLiftHalfY;
  const double unitsPerColumn = board_units_per_column(v);
  const double top = camera::project(v, 0.0, middle + fx::kRunningLiftHalfY, fx::kRunningLiftZ).row;
  const double bottom = camera::project(v, 0.0, middle - fx::kRunningLiftHalfY, fx::kRunningLiftZ).row;
  const double centre = (top + bottom) / 2.0;
  double cc = 0, cs = 0, ss = 0, bc = 0, bs = 0;
  columns = 0;
  for (int row = static_cast<int>(top * p.height / 448.0) + 2; row < bottom * p.height / 448.0 - 2; ++row) {
    const auto grey = [&](int x) {
      const std::uint8_t* c = p.at(x, row);
      return std::abs(c[0] - c[1]) <= 2 && std::abs(c[1] - c[2]) <= 2 && c[0] >= 20;
    };
    int first = -1, end = -1;
    for (int x = 0; x < p.width; ++x) {
      if (!grey(x)) continue;
      if (first < 0) first = x;
      end = x + 1;
    }
    if (first < 0) continue;
    if (std::abs((row + 0.5) * 448.0 / p.height - centre) < 1.0) columns = end - first;
    for (int x = first + 1; x < end - 1; ++x) {
      const double u = ((x + 0.5) * 640.0 / p.width - 320.0) * unitsPerColumn;
      const double g = p.at(x, row)[0] - fx::kLiftStripeMean;
      const double c = std::cos(k * u), s = -std::sin(k * u);
      cc += c * c, cs += c * s, ss += s * s, bc += c * g, bs += s * g;
    }
  }
  const double det = cc * ss - cs * cs;
  const double a = (bc * ss - bs * cs) / det, b = (cc * bs - cs * bc) / det;
  return std::atan2(b, a) / k;
}

// The running lift at kRunningLiftSpeed units a calculation step, four steps a logic frame, across
// the still camera's view, wholly in it on every presented picture from a few logic frames after it
// sets off. Its step from one presented picture to the next is that speed over the display period,
// some 7 to 20 units against the stripes' period of 50: each phase is unwrapped about the step.
constexpr int kRunningLiftDumpFrom = 40;
constexpr double kStepsPerLogicFrame = 4.0;

// A run of the running lift's stage with the display at `rate` on a test monitor of `monitorHz`:
// the dumped presents, on the display period's grid, and the board's step between each two within
// 1 % of the lift's speed over the display period. `err` is the run's standard error.
void expect_even_lift_steps(const Rate& rate, int monitorHz, int dumps, std::vector<Present>& presents, std::string& err) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kLiftArea), "KVR_PORT_FPS=" + std::to_string(rate.hz),
                    "KVR_PORT_TEST_DISPLAY_HZ=" + std::to_string(monitorHz), "KVR_PORT_TRACE=move",
                    "KVR_PORT_SHOT_DISPLAY=+" + std::to_string(kRunningLiftDumpFrom) + ":" + std::to_string(dumps)},
                   lift_disc(dir, fx::running_lift_stage_file()));
  char last[32];
  std::snprintf(last, sizeof last, "disp_%03d_", dumps - 1);
  ASSERT_TRUE(game.wait_for("[port] screenshot " + std::string(last), true)) << game.both();
  ASSERT_TRUE(game.wait_until([&] { return game.err().find(".bmp: saved", game.err().find(last)) != std::string::npos; }));
  ASSERT_TRUE(close_window(kWindowTitle)) << "no window titled " << kWindowTitle;
  EXPECT_EQ(0, game.wait_exit()) << game.both();
  err = game.err();
  presents = dumped_presents(err, rate, dumps);
  camera::View view{};
  ASSERT_TRUE(last_camera(game.out(), view));

  const double expected = kStepsPerLogicFrame * fx::kRunningLiftSpeed * rate.period_ms / kLogicFrameMs;
  // The board wholly in view: its width over the camera's distance to it.
  const int wide = static_cast<int>(2.0 * fx::kRunningLiftHalfX / board_units_per_column(view)) - 3;
  std::vector<double> t, x;
  int logic = 0;
  for (const Present& p : presents) {
    SCOPED_TRACE(p.dump);
    Picture picture;
    ASSERT_TRUE(read_bmp(dir / p.dump, picture)) << p.dump;
    int columns = 0;
    double e = board_phase(picture, view, columns);
    ASSERT_GE(columns, wide) << "the board is not wholly in view";
    if (!x.empty()) {
      e += fx::kRunningLiftStripePeriod * std::round((x.back() + expected - e) / fx::kRunningLiftStripePeriod);
    }
    t.push_back(p.ms);
    x.push_back(e);
    if (p.letter != 'I') ++logic;
  }
  EXPECT_GE(logic, 10) << "logic frames' pictures among the dumps";
  double widest = 0.0, meanStep = (x.back() - x.front()) / (static_cast<double>(x.size()) - 1.0);
  EXPECT_NEAR(meanStep, expected, expected * kPanStepShare) << "mean step";
  for (std::size_t i = 1; i < x.size(); ++i) {
    const double d = x[i] - x[i - 1] - expected;
    EXPECT_LE(std::abs(d), expected * kPanStepShare)
        << "step to " << presents[i].dump << " at " << t[i] << " ms: " << x[i] - x[i - 1] << " units";
    widest = std::max(widest, std::abs(d));
  }
  // A game thread asleep on something else for a second gets its retraces from the test display's
  // timer.
  const std::size_t from = err.find(" disp_000_"), to = err.find(last, from);
  int timed = 0;
  for (std::size_t at = err.find("retrace by the timer", from); at < to; at = err.find("retrace by the timer", at + 1)) ++timed;
  std::printf("%d Hz on %d Hz: %zu frames (%d logic pictures), step %.4f units expected, mean %.4f, widest off it %.4f "
              "(%.2f %%), %d retraces by the timer\n",
              rate.hz, monitorHz, x.size(), logic, expected, meanStep, widest, 100.0 * widest / expected, timed);
}

TEST(InterpRun, AnObjectAtConstantSpeedStepsEvenlyToOnePercentOnEveryPresentedFrame) {
  for (const Rate& rate : kRates) {
    SCOPED_TRACE(std::to_string(rate.hz) + " Hz");
    std::vector<Present> presents;
    std::string err;
    expect_even_lift_steps(rate, rate.hz, rate.hz * 2 / 5, presents, err);  // 0.4 s of the monitor's frames
  }
}

// A display rate of 50 on a 60 Hz monitor: the retraces (59.94 a second) fall off the 20 ms grid
// of display slots, so the logic frame's picture takes the slot the retrace wait kept for it, the
// first after its retrace (a present S), drawn at that slot's time: every present on the grid, every
// step even, and no logic picture presented at its retrace (L) once the stage runs. The retraces'
// grid is that of the logos' presents, each at its retrace.
TEST(InterpRun, TheLogicPictureTakesTheDisplaySlotAfterItsRetraceOffTheGrid) {
  const Rate rate = {50, 20.0};
  const double retrace = 1001.001 / 60.0;
  std::vector<Present> presents;
  std::string err;
  expect_even_lift_steps(rate, 60, 30, presents, err);
  if (::testing::Test::HasFatalFailure()) return;
  const std::vector<Present> all = presents_of(err);
  ASSERT_FALSE(all.empty());
  ASSERT_EQ('L', all.front().letter);
  const double origin = all.front().ms;
  int kept = 0;
  for (const Present& p : presents) {
    EXPECT_NE('L', p.letter) << p.dump << " at " << p.ms << " ms: a logic picture off the display grid";
    if (p.letter != 'S') continue;
    ++kept;
    const double after = std::fmod(p.ms - origin, retrace);
    EXPECT_GT(after, 0.0) << p.dump << " at " << p.ms << " ms";
    EXPECT_LT(after, rate.period_ms / 2.0) << p.dump << " at " << p.ms << " ms: not the slot after a retrace";
  }
  // A slot after a retrace comes every 100 ms (five slots, six retraces).
  EXPECT_GE(kept, 5) << "logic pictures in kept slots among the dumps";
}

// The default disc holds no stage for area 7: the warp ends at the disc error message, where no
// stage runs to be redrawn, so only the logic frames' pictures are presented, at any monitor rate.
TEST(InterpRun, AWarpToAStageTheDiscLacksPresentsOnlyLogicFrames) {
  ScratchDir dir;
  GameProcess game(dir, {"KVR_PORT_WARP=7", "KVR_PORT_FPS=165", "KVR_PORT_TEST_DISPLAY_HZ=165"}, write_disc(dir));
  ASSERT_TRUE(game.wait_for("[port] the data of area 7 scenario 0 could not be loaded from the disc")) << game.both();
  // Half a second of the message's frames after the logos'.
  ASSERT_TRUE(game.wait_until([&] { return presents_of(game.err()).size() > 130; })) << game.err();
  ASSERT_TRUE(close_window(kWindowTitle)) << "no window titled " << kWindowTitle;
  EXPECT_EQ(0, game.wait_exit()) << game.both();
  for (const Present& p : presents_of(game.err())) EXPECT_EQ('L', p.letter) << "at " << p.ms << " ms";
}

// The opening movie (64 x 48 flat frames at 30 a second, each a grey of its own, in the middle of
// the frame) under the test display: the presented pictures, each visible from the first refresh
// of the monitor at or after its time, give each movie frame floor(r) or ceil(r) refreshes (r the
// monitor's rate over the movie's), so spread that the count of refreshes after any run of movie
// frames stays within one of r times their number. The refreshes are put half a period off the
// presents' grid, so that no present lands on one.
// Before the stage the program presents at the logic rate whatever the monitor's: 182 presents
// from the 250th program frame reach past the movie's last frame, up to the stage.
constexpr int kMovieDumpFrom = 250, kMovieDumps = 182;

TEST(InterpRun, TheOpeningMovieShowsEachFrameForAnEvenShareOfRefreshes) {
  for (const Rate& rate : kRates) {
    SCOPED_TRACE(std::to_string(rate.hz) + " Hz");
    ScratchDir dir;
    GameProcess game(dir,
                     {"KVR_PORT_FPS=" + std::to_string(rate.hz), "KVR_PORT_TEST_DISPLAY_HZ=" + std::to_string(rate.hz),
                      "KVR_PORT_SHOT_DISPLAY=" + std::to_string(kMovieDumpFrom) + ":" + std::to_string(kMovieDumps)},
                     write_disc(dir), KVR_PORT_EXE, WindowSize{160, 120});
    char last[32];
    std::snprintf(last, sizeof last, "disp_%03d_", kMovieDumps - 1);
    ASSERT_TRUE(game.wait_for("[port] screenshot " + std::string(last), true)) << game.both();
    ASSERT_TRUE(close_window(kWindowTitle)) << "no window titled " << kWindowTitle;
    EXPECT_EQ(0, game.wait_exit()) << game.both();

    // Each present's time and the movie's grey in it (-1: no movie frame shown).
    std::vector<std::pair<double, int>> shown;
    for (const Present& p : presents_of(game.err())) {
      if (p.dump.empty()) continue;
      Picture picture;
      ASSERT_TRUE(read_bmp(dir / p.dump, picture)) << p.dump;
      const std::uint8_t* middle = at_frame(picture, 320.0, 224.0);
      const bool grey = middle[0] > 10 && std::abs(middle[0] - middle[1]) <= 2 && std::abs(middle[0] - middle[2]) <= 2 &&
                        near(at_frame(picture, 320.0 - 60.0, 224.0), 0, 0, 0, 2);
      shown.emplace_back(p.ms, grey ? middle[0] : -1);
    }
    ASSERT_FALSE(shown.empty());
    // The refreshes: the grey each shows, and the runs of one grey.
    std::vector<int> runs;
    int current = -2, length = 0;
    std::size_t at = 0;
    for (double r = shown.front().first + rate.period_ms / 2; r < shown.back().first; r += rate.period_ms) {
      while (at + 1 < shown.size() && shown[at + 1].first <= r) ++at;
      const int grey = shown[at].second;
      if (grey == current) {
        ++length;
        continue;
      }
      if (current >= 0) runs.push_back(length);
      current = grey;
      length = 1;
    }
    // The first frame's run may begin before the dumps; the last frame stays up after the movie.
    ASSERT_GE(runs.size(), 40u) << "movie frames seen";
    runs.erase(runs.begin());
    runs.pop_back();
    const double ratio = 1000.0 / rate.period_ms / 30.0;
    double sum = 0.0;
    std::string pattern;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      pattern += std::to_string(runs[i]);
      EXPECT_TRUE(runs[i] == static_cast<int>(std::floor(ratio)) || runs[i] == static_cast<int>(std::ceil(ratio)))
          << "movie frame " << i << ": " << runs[i] << " refreshes, r = " << ratio;
      sum += runs[i];
      EXPECT_LE(std::abs(sum - ratio * static_cast<double>(i + 1)), 1.0) << "after movie frame " << i;
    }
    std::printf("%d Hz: r %.3f, refreshes per movie frame %s\n", rate.hz, ratio, pattern.c_str());
  }
}

}  // namespace
