// The real kvr_port on lavapipe: a stage whose drawn floor hides a pit of its collision. The player,
// placed on the pit's bottom, stands under the floor; its head marker is covered, the stage's
// silhouette fades in, and the floor shows the player's body in the silhouette's colour, mixed in
// by the fade; placed back in view, the fade falls and the body keeps its own colour. Each frame
// the player's shock look and head markers run before its silhouette. Read from the move and look
// traces and window shots.

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/game_disc/silhouette_stage.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace fx = kvr::fixtures;

// The silhouette's load colour, kept on a stage without a sun.
constexpr int kSilhouetteColor[3] = {0, 39, 119};
// The fade climbs toward 128 and never reaches it: its alpha byte ends at 127.
constexpr int kFullFade = 127;

struct Fade {
  float value = 0.0f;
  unsigned alpha = 0, frame = 0;
  int color[3] = {};
};

std::vector<Fade> fades_of(const std::string& out) {
  std::vector<Fade> fades;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    Fade f;
    if (std::sscanf(line.c_str(), "[trace] silhouette fade %f alpha %u colour %d %d %d frame %u", &f.value, &f.alpha,
                    &f.color[0], &f.color[1], &f.color[2], &f.frame) == 6) {
      fades.push_back(f);
    }
  }
  return fades;
}

struct Move {
  unsigned frame = 0;
  float pos[3] = {};
};
std::vector<Move> moves_of(const std::string& out) {
  std::vector<Move> moves;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    Move m;
    unsigned status = 0;
    if (std::sscanf(line.c_str(), "[trace] f%u move st %x pos %f %f %f", &m.frame, &status, &m.pos[0], &m.pos[1],
                    &m.pos[2]) == 5) {
      moves.push_back(m);
    }
  }
  return moves;
}

struct View {
  unsigned frame = 0;
  double eye[3] = {}, at[3] = {}, up[3] = {};
  double fovy = 0.0, aspect = 0.0;
};
std::vector<View> views_of(const std::string& out) {
  std::vector<View> views;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    View v;
    float f[11];
    if (std::sscanf(line.c_str(), "[trace] f%u cam eye %f %f %f at %f %f %f up %f %f %f fovy %f aspect %f", &v.frame,
                    &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &f[10]) == 12) {
      for (int i = 0; i < 3; ++i) v.eye[i] = f[i], v.at[i] = f[3 + i], v.up[i] = f[6 + i];
      v.fovy = f[9], v.aspect = f[10];
      views.push_back(v);
    }
  }
  return views;
}

// A look-at view with a perspective of fovy (degrees, vertical): the point's place in the
// 640 x 448 frame; false behind the eye.
bool project(const View& v, const double p[3], double* x, double* y) {
  double f[3], d[3];
  for (int i = 0; i < 3; ++i) f[i] = v.at[i] - v.eye[i], d[i] = p[i] - v.eye[i];
  const auto normalise = [](double a[3]) {
    const double n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    for (int i = 0; i < 3; ++i) a[i] /= n;
  };
  const auto cross = [](const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
  };
  const auto dot = [](const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  normalise(f);
  double side[3], top[3];
  cross(f, v.up, side);
  normalise(side);
  cross(side, f, top);
  const double depth = dot(f, d);
  if (depth <= 0.0) return false;
  const double t = std::tan(v.fovy * 3.14159265358979323846 / 360.0);
  *x = (1.0 + dot(side, d) / depth / (t * v.aspect)) * 320.0;
  *y = (1.0 - dot(top, d) / depth / t) * 224.0;
  return true;
}

// The shot's pixel where the view draws the point q of the body standing at `feet` (facing 0 leaves
// the body's space unturned); `outside` when the point falls out of the picture.
const std::uint8_t* window_pixel(const Picture& p, const View& view, const double feet[3], const double q[3],
                                 const std::uint8_t* outside) {
  const double w[3] = {feet[0] + q[0], feet[1] + q[1], feet[2] + q[2]};
  double x = 0.0, y = 0.0;
  EXPECT_TRUE(project(view, w, &x, &y));
  const int wx = static_cast<int>(x * p.width / 640.0), wy = static_cast<int>(y * p.height / 448.0);
  EXPECT_TRUE(p.inside(wx, wy)) << wx << ", " << wy;
  return p.inside(wx, wy) ? p.at(wx, wy) : outside;
}

// The silhouette's colour S laid over the floor F by the destination alpha a (of 255):
// S a / 255 + F (1 - a / 255).
std::array<double, 3> over_floor(int alpha) {
  std::array<double, 3> c{};
  for (int i = 0; i < 3; ++i) {
    c[i] = (kSilhouetteColor[i] * alpha + fx::kSilhouetteFloorColor[i] * (255 - alpha)) / 255.0;
  }
  return c;
}

std::string rgb(const std::uint8_t* p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// Placed on the pit's bottom 30 reads into play, then back at the start 300 reads into play. The
// pit's bottom lies 600 under the drawn floor, so the whole body is hidden by it. Shots every 20
// frames; those whose neighbourhood of 20 frames each way the trace shows at the full fade are read
// at points of the torso, as the view places it, and beside it. The torso takes (0, 39, 119) x
// 127 / 255 over the floor's (200, 170, 60) x 128 / 255: (100.4, 104.7, 89.4); beside it the floor
// stays as it is. The shots after the fade began to fall show the body at the start in its own
// colour.
TEST(SilhouetteRun, ThePlayerUnderTheFloorShowsThroughItInTheSilhouettesColour) {
  constexpr int kFirstShot = 200, kShotStep = 20, kLastShot = 1400, kAround = 20, kBackAt = 300;
  const fx::SilhouettePit& pit = fx::kSilhouettePit;
  const float placeX = 0.0f, placeZ = 0.5f * (pit.z0 + pit.z1);
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  ScratchDir dir;
  fx::GameDiscOptions options;
  for (auto& file : fx::silhouette_stage_files()) options.extraFiles.push_back(file);
  char place[96];
  std::snprintf(place, sizeof place, "KVR_PORT_DEBUG_CALL=tp%d;%d;%d@+30|tp%d;%d;%d@+%d", static_cast<int>(placeX),
                static_cast<int>(pit.bottom), static_cast<int>(placeZ), static_cast<int>(fx::kMoveStartX),
                static_cast<int>(fx::kMoveFloorHeight), static_cast<int>(fx::kMoveStartZ), kBackAt);
  static_assert(fx::kSilhouetteStageArea == 7);
  GameProcess game(dir,
                   {"KVR_PORT_WARP=7", "KVR_PORT_TRACE=move,look", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shots,
                    place},
                   write_disc(dir, options));
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(kLastShot) + ".bmp: saved", true)) << game.both();
  const std::string out = game.out();

  // Placed, standing there, then back at the start, standing there to the end.
  const std::vector<Move> moves = moves_of(out);
  std::size_t placed = 0;
  while (placed < moves.size() && moves[placed].pos[1] != pit.bottom) ++placed;
  ASSERT_LT(placed, moves.size()) << "never placed on the pit's bottom; " << out;
  std::size_t back = placed;
  while (back < moves.size() && moves[back].pos[1] == pit.bottom) ++back;
  ASSERT_LT(back, moves.size()) << "never placed back at the start; " << out;
  for (std::size_t i = placed; i < moves.size(); ++i) {
    SCOPED_TRACE("game frame " + std::to_string(moves[i].frame));
    const bool inPit = i < back;
    ASSERT_EQ(moves[i].pos[0], inPit ? placeX : fx::kMoveStartX);
    ASSERT_EQ(moves[i].pos[1], inPit ? pit.bottom : fx::kMoveFloorHeight);
    ASSERT_EQ(moves[i].pos[2], inPit ? placeZ : fx::kMoveStartZ);
  }
  // The perform lists leave out the camera's passes: the frames are drawn with the view the stage
  // start made, the one logged before the placement (which moves the camera's record only).
  const std::vector<View> views = views_of(out);
  ASSERT_FALSE(views.empty()) << out;
  ASSERT_LT(views.front().frame, moves[placed].frame) << out;
  const View view = views.front();

  // The fade: its byte the value truncated, the colour the load colour, never past 128; it
  // reaches the full byte while the player stands under the floor.
  const std::vector<Fade> fades = fades_of(out);
  ASSERT_FALSE(fades.empty()) << out;
  for (const Fade& f : fades) {
    SCOPED_TRACE("frame " + std::to_string(f.frame));
    ASSERT_GE(f.value, 0.0f);
    ASSERT_LT(f.value, 128.0f);
    ASSERT_EQ(f.alpha, static_cast<unsigned>(f.value));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(f.color[i], kSilhouetteColor[i]);
  }
  // Each frame's player passes in the order the lists give them: the shock look and both head
  // markers in the GX list, then the silhouette in the silhouette list.
  {
    std::istringstream lines(out);
    std::vector<std::string> look;
    std::size_t checked = 0;
    for (std::string line; std::getline(lines, line);) {
      const auto is = [&](const char* head) { return line.rfind(head, 0) == 0; };
      if (is("[trace] shock look ")) look.push_back("shock");
      if (is("[trace] head marker 16 ")) look.push_back("marker 16");
      if (is("[trace] head marker 0 ")) look.push_back("marker 0");
      if (!is("[trace] silhouette fade ")) continue;
      ASSERT_GE(look.size(), 3u) << "silhouette pass " << checked;
      EXPECT_EQ(std::vector<std::string>(look.end() - 3, look.end()),
                (std::vector<std::string>{"shock", "marker 16", "marker 0"}))
          << "silhouette pass " << checked;
      look.clear();
      ++checked;
    }
    EXPECT_EQ(checked, fades.size());
  }
  // Back in view, the fade falls from the full byte, pass after pass, below 1.
  std::size_t fall = 1;
  while (fall < fades.size() && !(fades[fall - 1].alpha == static_cast<unsigned>(kFullFade) &&
                                   fades[fall].value < fades[fall - 1].value)) {
    ++fall;
  }
  ASSERT_LT(fall, fades.size()) << "the fade never fell from the full byte; " << out;
  for (std::size_t i = fall; i < fades.size(); ++i) {
    ASSERT_LE(fades[i].value, fades[i - 1].value) << "frame " << fades[i].frame;
  }
  EXPECT_EQ(fades.back().alpha, 0u) << fades.back().value;
  const int fallFrame = static_cast<int>(fades[fall].frame);
  // Shots at the full fade: every silhouette pass within kAround frames each way was drawn at 127.
  std::vector<int> full, fading;
  for (int shot = kFirstShot; shot <= kLastShot; shot += kShotStep) {
    if (shot > fallFrame + kAround) fading.push_back(shot);
    int before = 0, after = 0;
    bool all = true;
    for (const Fade& f : fades) {
      const int d = static_cast<int>(f.frame) - shot;
      if (d < -kAround || d > kAround) continue;
      (d <= 0 ? before : after) += 1;
      all = all && f.alpha == static_cast<unsigned>(kFullFade);
    }
    if (all && before > 0 && after > 0 && shot + kAround < fallFrame) full.push_back(shot);
  }
  ASSERT_GE(full.size(), 3u) << "too few shots at the full fade; " << out;
  ASSERT_GE(fading.size(), 3u) << "too few shots after the fade began to fall; " << out;

  const std::array<double, 3> hidden = over_floor(kFullFade);
  const std::uint8_t* floor = fx::kSilhouetteFloorColor;
  // Points of the torso (facing 0 leaves the body's space unturned), and points beside the body
  // inside the head point's shape (a cube of 200 about the point 80 above the feet), where the
  // destination alpha stays 0.
  const double torsoY = 0.5 * (fx::kHeroTorsoMin[1] + fx::kHeroTorsoMax[1]);
  const double torso[][3] = {{0.0, torsoY, 0.0}, {-20.0, torsoY - 30.0, 0.0}, {20.0, torsoY + 30.0, 0.0}};
  const double beside[][3] = {{-90.0, 60.0, 0.0}, {90.0, 60.0, 0.0}};
  for (const int shot : full) {
    SCOPED_TRACE("shot " + std::to_string(shot));
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot) + ".bmp"), p));
    const double feet[3] = {placeX, pit.bottom, placeZ};
    const auto pixel = [&](const double q[3]) { return window_pixel(p, view, feet, q, floor); };
    for (const auto& q : torso) {
      const std::uint8_t* c = pixel(q);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], hidden[i], 1.0) << "torso at " << q[0] << " " << q[1] << ": " << rgb(c);
    }
    for (const auto& q : beside) {
      const std::uint8_t* c = pixel(q);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(c[i], floor[i]) << "beside at " << q[0] << ": " << rgb(c);
    }
  }
  // Back at the start in full view while the fade falls: the silhouette passes still run, but the
  // body in sight keeps its own colour and the floor beside it its own.
  const std::uint8_t* body = fx::kHeroBodyColor;
  for (const int shot : fading) {
    SCOPED_TRACE("shot " + std::to_string(shot) + " after the fall began at frame " + std::to_string(fallFrame));
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot) + ".bmp"), p));
    const double feet[3] = {fx::kMoveStartX, fx::kMoveFloorHeight, fx::kMoveStartZ};
    const auto pixel = [&](const double q[3]) { return window_pixel(p, view, feet, q, floor); };
    for (const auto& q : torso) {
      const std::uint8_t* c = pixel(q);
      EXPECT_TRUE(near(c, body[0], body[1], body[2], 2)) << "torso at " << q[0] << " " << q[1] << ": " << rgb(c);
    }
    for (const auto& q : beside) {
      const std::uint8_t* c = pixel(q);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(c[i], floor[i]) << "beside at " << q[0] << ": " << rgb(c);
    }
  }
}

}  // namespace
