// Rails of odd shapes walked by the tracer as the enemies walk them: two-node rails, open and
// closed, rails of coincident points; each walk must reach the nodes it heads for within a bounded
// number of steps, with finite parameters. Rails and enemies made on a stage heap that runs out.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/CubicSpline.h"
#include "Enemy/RailGraph.h"
#include "Enemy/TestWalker.h"
#include "System/NameRefGen.h"
#include "Strategic/script/SpineBase.h"
#include "Zcore/ZCOHeap.h"
#include "tests/libs/Zorvane/Zcore/heap/solid_test_heap.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tools/fixtures/game_disc/rail_file.h"

namespace {

KVR_TEST_ROOT_HEAP();

using Points = std::vector<std::array<std::int16_t, 3>>;

// Steps the tracer by the link's speed; on each arrival heads for the next node along the rail
// (round for a closed one). Returns the nodes arrived at; the parameters seen go to `params`.
std::vector<std::int32_t> walkAlong(TRailGraphTracer& tracer, int steps, float speed, std::vector<float>& params) {
  std::vector<std::int32_t> arrived;
  const std::int32_t n = tracer.mGraph->getNodeCount();
  for (int i = 0; i < steps && arrived.size() < 8; ++i) {
    if (tracer.traceSpline(tracer.calcSplineSpeed(speed))) {
      arrived.push_back(tracer.mCurrent);
      const std::int32_t next = tracer.mCurrent + 1;
      if (tracer.mGraph->getSpline()->mClosed) tracer.moveTo(next % n);
      else if (next < n) tracer.moveTo(next);
      else break;
    }
    params.push_back(tracer.mSplineParam);
  }
  return arrived;
}

TEST(RailHostile, OddRailsAreWalkedToEveryNode) {
  const struct {
    const char* what;
    Points points;
    bool closed;
    bool lastOneWay;  // the last node keeps no link back, so that two nodes make an open rail
    std::vector<std::int32_t> arrivals;
  } cases[] = {
      // Two nodes linked both ways are a loop.
      {"two nodes", {{0, 0, 0}, {300, 0, 0}}, false, false, {1, 0, 1, 0, 1, 0, 1, 0}},
      {"two nodes far apart", {{-32768, 0, -32768}, {32767, 0, 32767}}, false, false, {1, 0, 1, 0, 1, 0, 1, 0}},
      {"closed, two nodes", {{0, 0, 0}, {300, 0, 0}}, true, false, {1, 0, 1, 0, 1, 0, 1, 0}},
      {"open, two nodes", {{0, 0, 0}, {300, 0, 0}}, false, true, {1}},
      {"open, a doubled node", {{0, 0, 0}, {100, 0, 0}, {100, 0, 0}, {200, 0, 0}}, false, false, {1, 2, 3}},
      {"open, three coincident", {{50, 50, 50}, {50, 50, 50}, {50, 50, 50}}, false, false, {1, 2}},
      {"closed, three coincident", {{50, 50, 50}, {50, 50, 50}, {50, 50, 50}}, true, false, {1, 2, 0, 1, 2, 0, 1, 2}},
      {"closed, a doubled node", {{0, 0, 0}, {100, 0, 0}, {100, 0, 0}, {100, 0, 100}}, true, false,
       {1, 2, 3, 0, 1, 2, 3, 0}},
  };
  for (const auto& c : cases) {
    kvr::fixtures::RailSpec rail = kvr::fixtures::rail_chain("S_odd", c.points, c.closed);
    if (c.lastOneWay) rail.nodes.back().flags |= kRailNodeOneWay;
    std::vector<std::uint8_t> file = kvr::fixtures::rail_file({rail});
    TRailGraphGroup group(file.data(), static_cast<std::uint32_t>(file.size()));
    TRailGraph* graph = group.getGraph("S_odd");
    ASSERT_NE(graph->getSpline(), nullptr) << c.what;
    TRailGraphTracer tracer;
    tracer.setGraph(graph);
    tracer.setTo(0);
    tracer.moveTo(1);
    tracer.mSplineParam = graph->getSpline()->wrap(graph->getSpline()->getKnot(c.closed ? 1 : 0));
    std::vector<float> params;
    EXPECT_EQ(walkAlong(tracer, 400000, 5.0f, params), c.arrivals) << c.what;
    for (float t : params) ASSERT_TRUE(std::isfinite(t)) << c.what;
  }
}

TEST(RailHostile, ATwoPointCurveRunsFromZeroToOne) {
  const struct {
    const char* what;
    Vec a, b;
    float lastKnot;
  } cases[] = {
      {"apart", {0, 0, 0}, {10, 0, 0}, 1.0f},
      {"coincident", {3, 3, 3}, {3, 3, 3}, 0.0f},
  };
  for (const auto& c : cases) {
    TCubicSpline3 spline(2);
    spline.setPoint(0, c.a.x, c.a.y, c.a.z);
    spline.setPoint(1, c.b.x, c.b.y, c.b.z);
    Vec mid;
    spline.getPoint(0.5f, &mid);
    EXPECT_FLOAT_EQ(spline.getKnot(0), 0.0f) << c.what;
    EXPECT_FLOAT_EQ(spline.getKnot(1), c.lastKnot) << c.what;
    EXPECT_FLOAT_EQ(mid.x, (c.a.x + c.b.x) / 2.0f) << c.what;
  }
}

// A smooth rail made on a stage heap with only `room` bytes left: at every point where the room
// runs out the group is made without what did not fit, never through a null block.
TEST(RailHostile, ACurvedRailOnAFullHeap) {
  const Points square = {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}};
  std::vector<std::uint8_t> file = kvr::fixtures::rail_file({kvr::fixtures::rail_chain("S_full", square, true)});
  int withCurve = 0;
  // The heap's reports of each refused block are expected here.
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  for (std::uint32_t room = 0; room <= 2048; room += 4) {
    std::vector<std::uint8_t> bytes = file;
    ZCOHeap* previous = ZCOHeap::currentHeap();
    ZCOExpHeap* heap = makeRoomTestHeap(room, 0x10000);
    if (heap == nullptr) {
      ADD_FAILURE() << "no test heap";
      break;
    }
    ZCOHeap::makeCurrentHeap(heap);
    auto* group = new (std::nothrow) TRailGraphGroup(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    ZCOHeap::makeCurrentHeap(previous);
    if (group != nullptr) {
      if (group->getGraphCount() == 1 && group->getGraphAt(0)->getSpline() != nullptr) {
        Vec p;
        group->getGraphAt(0)->getSpline()->getPoint(0.5f, &p);
        EXPECT_TRUE(std::isfinite(p.x)) << room;
        ++withCurve;
      }
      delete group;
    }
    heap->destroy();
  }
  ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  EXPECT_GT(withCurve, 0) << "the largest room fits the whole rail";
  EXPECT_LT(withCurve, 513) << "the smallest rooms fit no curve";
}

// Runs `make` on a stage heap left with `room` bytes for each room up to `most`, the heap's reports
// kept out of the output; `make` returns whether what it made was whole.
template <class Make>
int madeWholeOnFullHeaps(std::uint32_t most, Make make) {
  int whole = 0;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  for (std::uint32_t room = 0; room <= most; room += 4) {
    ZCOHeap* previous = ZCOHeap::currentHeap();
    ZCOExpHeap* heap = makeRoomTestHeap(room);
    if (heap == nullptr) break;
    ZCOHeap::makeCurrentHeap(heap);
    const bool made = make(previous);
    ZCOHeap::makeCurrentHeap(previous);
    whole += made ? 1 : 0;
    heap->destroy();
  }
  ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  return whole;
}

// An enemy made where the heap runs out is made whole (its tracer and nerve machine) or not at all.
TEST(EnemyHostile, AnEnemyOnAFullHeapIsWholeOrNone) {
  int broken = 0;
  const int whole = madeWholeOnFullHeaps(4096, [&](ZCOHeap* previous) {
    auto* walker = static_cast<TGenericEnemy*>(makeTestWalker("<walker>"));
    if (walker == nullptr) return false;
    const bool parts = walker->mTracer != nullptr && walker->mSpine != nullptr;
    if (!parts) ++broken;
    delete walker;
    return parts;
  });
  EXPECT_EQ(broken, 0);
  EXPECT_GT(whole, 0) << "the largest room fits a walker";
}

}  // namespace
