// What the rock plane and the balance draw, worked out by hand for tests that read their pixels
// back (the GPU tests and the program's window shots): the plane's lit colour at a point of view
// space, its grid points, the balance's rope bands and the beam's free run between its stops.
// Plain numbers only, so that tests of the whole program can use them without the game's headers.
#pragma once

#include <algorithm>
#include <cmath>

namespace device_draw_rules {

// ---- The rock plane --------------------------------------------------------------------------------

// 64 points a side, 100 apart, centred on the origin: point c lies at c x 100 - 3200.
constexpr int kPlanePoints = 64;
constexpr double kPlaneCell = 100.0, kPlaneHalf = 3200.0;
constexpr double plane_grid(int c) { return c * kPlaneCell - kPlaneHalf; }
// The far edge of the grid (its last point), each way.
constexpr double kPlaneLast = plane_grid(kPlanePoints - 1);
// A pixel of its height map stands pixel x 3000 / 255 over the plane's placement.
constexpr float plane_height(int pixel, float placementY) {
  return static_cast<float>(pixel) * 3000.0f / 255.0f + placementY;
}

// The unit normal of the triangle from a point to two of its neighbours (b after a, turning about
// +y), or zero when it is no direction (a squared length of at most 2^-18).
inline void plane_triangle_normal(const double (&a)[3], const double (&b)[3], double (&n)[3]) {
  const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double c2 = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
  for (int i = 0; i < 3; ++i) n[i] = c2 > 1.0 / 262144.0 ? c[i] / std::sqrt(c2) : 0.0;
}
// The normal of a grid point (world space) from its height and its four neighbours' (along +x,
// +z, -x, -z): a quarter of the sum of the unit normals of the four triangles it makes with each
// pair of successive neighbours.
inline void plane_normal(double here, double right, double down, double left, double up, double (&n)[3]) {
  const double around[4][3] = {{kPlaneCell, right - here, 0.0},
                               {0.0, down - here, kPlaneCell},
                               {-kPlaneCell, left - here, 0.0},
                               {0.0, up - here, -kPlaneCell}};
  n[0] = n[1] = n[2] = 0.0;
  for (int i = 0; i < 4; ++i) {
    double t[3];
    plane_triangle_normal(around[(i + 1) % 4], around[i], t);
    for (int k = 0; k < 3; ++k) n[k] += 0.25 * t[k];
  }
}

// The lit grey of a point (view space) with the unit normal n (view space): ambient 70 and the
// white light's clamped diffuse from (20000, 20000, 20000), at most 255.
inline double plane_lit(const double (&p)[3], const double (&n)[3]) {
  const double l[3] = {20000.0 - p[0], 20000.0 - p[1], 20000.0 - p[2]};
  const double length = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
  const double cosine = (l[0] * n[0] + l[1] * n[1] + l[2] * n[2]) / length;
  return std::min(255.0, 70.0 + 255.0 * std::max(0.0, cosine));
}
// That grey times a texel's channel.
inline int plane_channel(double lit, int texel) { return static_cast<int>(std::lround(lit * texel / 255.0)); }

// A pound on a grid point lowers it by 2 x 50, its neighbours along +x and +z by 50, the one
// between them not at all.
constexpr double kPoundSink = 50.0;
inline double pound_drop(int dc, int dr) {
  if (dc == 0 && dr == 0) return 2.0 * kPoundSink;
  return (dc == 1 && dr == 0) || (dc == 0 && dr == 1) ? kPoundSink : 0.0;
}

// ---- The balance -----------------------------------------------------------------------------------

// Each rope is a box 2 x 10 across x and 2 x 7 across z about its anchor, from 600 above the
// plate's model base (1200 above the pot's) up to the anchors' height.
constexpr double kRopeHalfX = 10.0, kRopeHalfZ = 7.0;
constexpr double kPlateRopeStart = 600.0, kPotRopeStart = 1200.0;
constexpr double kPanApart = 800.0;

// The beam of the plain balance between its stops, frame by frame: the offset moves by the last
// speed, the pans' weights pull (0.008 a unit) and the speed is damped by 0.98; past the low stop
// (1000) moving down or past the high one (3950 - 1900) moving up it is reflected by 0.8, and a
// reflected speed below 3 stops it. The plate's model base is the beam's height less the offset,
// the pot's the height less (3950 - offset).
struct Beam {
  static constexpr float kTravel = 3950.0f;
  float offset = kTravel * 0.5f;
  float speed = 0.0f;

  // One frame; true when a stop reflected it (or stopped it).
  bool step(float plateWeight, float potWeight) {
    offset += speed;
    speed = ((plateWeight - potWeight) * 0.008f + speed) * 0.98f;
    if ((offset < 1000.0f && speed < 0.0f) || (offset > kTravel - 1900.0f && speed > 0.0f)) {
      speed = -speed * 0.8f;
      if (std::fabs(speed) < 3.0f) speed = 0.0f;
      return true;
    }
    return false;
  }
  float plate_base(float beamY) const { return beamY - offset; }
  float pot_base(float beamY) const { return beamY - (kTravel - offset); }
};

// Where the plain balance's beam comes to rest left alone from its start, with an empty pot and
// the plate's own weight of 10 (it does within the frames given).
inline Beam resting_beam(int frames = 3000) {
  Beam beam;
  for (int i = 0; i < frames; ++i) beam.step(10.0f, 0.0f);
  return beam;
}

}  // namespace device_draw_rules
