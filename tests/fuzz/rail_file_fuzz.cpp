// Fuzz target of the stage's rails: bytes as a rail file, read by a group (checked, swapped) and
// read again by a second group over the swapped bytes, which must find the same rails; names
// looked up, graphs initialised, every next-node choice run from each node of the first graphs,
// and their curves sampled and walked by a tracer. No choice may leave the rail.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Enemy/CubicSpline.h"
#include "Enemy/RailGraph.h"
#include "Map/Map.h"
#include "Strategic/MathHelpers.h"

// What the rails ask outside themselves: no map (no ground snapping), a player standing still,
// the sight fan as a plain range test, a private random sequence and silent reports.
int ZCOReportf(const char*, ...) { return 0; }
TMap* TMap::sCurrent = nullptr;
float TMap::checkGround(float, float y, float, const TCollisionTriangle** out) const {
  *out = nullptr;
  return y;
}
const Vec* currentPlayerPosition() {
  static const Vec player = {120.0f, 0.0f, -340.0f};
  return &player;
}
bool isInSightFan(const float position[3], float, const float target[3], float radius, float, float) {
  const float dx = target[0] - position[0], dy = target[1] - position[1], dz = target[2] - position[2];
  return dx * dx + dy * dy + dz * dz < radius * radius;
}
namespace port {
namespace {
std::uint32_t gState = 1;
}
int game_rand() {
  gState = gState * 1103515245u + 12345u;
  return static_cast<int>((gState >> 16) & 0x7FFF);
}
}  // namespace port

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// A choice is a node of the rail or -1.
void checkChoice(const TRailGraph& g, std::int32_t n) { check(n >= -1 && n < g.getNodeCount()); }

void finite(const Vec& v) { check(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)); }

void exercise(TRailGraph& g) {
  const std::int32_t count = g.getNodeCount() < 24 ? g.getNodeCount() : 24;
  const Vec dirs[2] = {{1, 0, 0}, {0, 0.5f, -1}};
  for (std::int32_t i = 0; i < count; ++i) {
    Vec at;
    g.getNodePosition(i, &at);
    const std::int32_t previous = g.getLinkCount(i) > 0 ? g.getNeighbour(i, 0) : -1;
    for (std::int32_t prev : {std::int32_t{-1}, previous}) {
      for (std::uint32_t mask : {0xFFFFFFFFu, g.getNodeFlags(i), 0x2u}) {
        checkChoice(g, g.getNearestNextNode(i, prev, mask));
        checkChoice(g, g.getRandomNextNode(i, prev, mask));
        checkChoice(g, g.getNextNodeAwayFrom(i, prev, at, mask));
        for (const Vec& d : dirs) {
          checkChoice(g, g.getNextNodeToward(i, prev, d, at, mask));
          checkChoice(g, g.getNextNodeInCone(i, prev, d, at, 40.0f, mask));
          checkChoice(g, g.getNextNodeInConeAwayFromRuvio(i, prev, d, at, 40.0f, mask));
        }
      }
      checkChoice(g, g.getRandomFlaggedNeighbour(i, prev, 0x2));
    }
    checkChoice(g, g.findNearestNode(at, g.getNodeFlags(i)));
    checkChoice(g, g.findNearestNodeInSight(at, 0.0f, 1000.0f, 90.0f, 0xFFFFFFFFu));
  }
  const Vec probe = {33.0f, -7.0f, 1000.0f};
  g.computeDistances(probe);
  checkChoice(g, g.mOriginNode);
  Vec nearest;
  g.getNearestPointOnRail(probe, &nearest);
  finite(nearest);
  if (TRailSpline* spline = g.getSpline()) {
    for (float t : {-1.0f, 0.0f, 0.3f, 0.999f, 1.0f, 7.5f}) {
      Vec p, d;
      spline->getPoint(t, &p);
      finite(p);
      spline->getPointAndDir(t, &p, &d);
      finite(p);
      finite(d);
      check(std::isfinite(spline->wrap(t)));
    }
    TRailGraphTracer tracer;
    tracer.setGraph(&g);
    tracer.setTo(0);
    tracer.moveTo(g.getNearestNextNode(0, -1, 0xFFFFFFFFu));
    for (int step = 0; step < 64; ++step) {
      const float speed = tracer.calcSplineSpeed(25.0f);
      check(std::isfinite(speed));
      if (tracer.traceSpline(speed)) tracer.moveTo(g.getRandomNextNode(tracer.mCurrent, tracer.mPrevious, 0xFFFFFFFFu));
      check(std::isfinite(tracer.mSplineParam));
      checkChoice(g, tracer.mCurrent);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  // An exact-size copy, so that a read past the end is caught.
  std::vector<std::uint8_t> file(data, data + size);
  const auto length = static_cast<std::uint32_t>(size);
  TRailGraphGroup group(file.empty() ? nullptr : file.data(), length);
  TRailGraphGroup again(file.empty() ? nullptr : file.data(), length);
  check(group.getGraphCount() == again.getGraphCount());
  for (std::int32_t i = 0; i < group.getGraphCount(); ++i) {
    check(std::strcmp(group.getGraphAt(i)->getName(), again.getGraphAt(i)->getName()) == 0);
    check(group.getGraphAt(i)->getNodeCount() == again.getGraphAt(i)->getNodeCount());
  }
  check(group.getGraph(nullptr) == group.getNullRail());
  check(group.getGraph("<no such rail>") != nullptr);
  if (group.getGraphCount() > 0) check(group.getGraph(group.getGraphAt(0)->getName()) == group.getGraphAt(0));
  group.initGraphs();
  for (std::int32_t i = 0; i < group.getGraphCount() && i < 4; ++i) exercise(*group.getGraphAt(i));
  exercise(*group.getNullRail());
  return 0;
}
