// The shadow requests of a display frame drawn between two logic frames: what is stored, when a
// display frame blends, and how each live request finds its partner in the older frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "port/interp_shadows.h"

namespace {

using port::interp::ShadowClock;
using port::interp::ShadowRequestHead;
using port::interp::ShadowStore;
using port::interp::ShadowSwitches;

ShadowRequestHead request(float x, float y, float z, float radius = 10.0f, std::int32_t type = 5,
                          std::uint8_t subtype = 0) {
  ShadowRequestHead r{};
  r.x = x, r.y = y, r.z = z;
  r.radius = radius;
  r.second = radius;
  r.type = type;
  r.subtype = subtype;
  return r;
}

// A logic frame's draw pass at display rate 60: the requests are stored as state `frame`.
ShadowClock logicFrame(std::uint32_t frame) {
  ShadowClock c;
  c.rate_is_logic_rate = false;
  c.state_frame = frame;
  c.logic_draw_count = frame + 1;
  return c;
}

// A display frame between states `from` and from + 1, the live scene `ahead` states past the to state.
ShadowClock displayFrame(std::uint32_t from, float alpha, std::uint32_t ahead = 0) {
  ShadowClock c;
  c.rate_is_logic_rate = false;
  c.in_display_frame = true;
  c.display_view_active = true;
  c.alpha = alpha;
  c.from_state = from;
  c.state_frame = from + 1 + ahead;
  c.logic_draw_count = from + 1 + ahead;
  return c;
}

void store(ShadowStore& s, std::uint32_t frame, std::vector<ShadowRequestHead> requests) {
  s.interpolate(logicFrame(frame), {}, requests.data(), static_cast<std::int32_t>(requests.size()),
                sizeof(ShadowRequestHead));
}

std::vector<ShadowRequestHead> blended(ShadowStore& s, const ShadowClock& clock, std::vector<ShadowRequestHead> live,
                                       const ShadowSwitches& switches = {}) {
  s.interpolate(clock, switches, live.data(), static_cast<std::int32_t>(live.size()), sizeof(ShadowRequestHead));
  return live;
}

bool sameBytes(const ShadowRequestHead& a, const ShadowRequestHead& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ShadowInterpolation, PositionRadiiAndAngleMovePartOfTheWay) {
  ShadowRequestHead from = request(0, 0, 0, 10);
  from.second = 20, from.third = 30;
  ShadowRequestHead to = request(100, -40, 60, 30);
  to.second = 40, to.third = 60;
  // An angle that turned by 50 is not blended: it keeps the newer value.
  ShadowRequestHead turnedFrom = request(500, 0, 0), turnedTo = request(500, 0, 0);
  turnedFrom.third = 0, turnedTo.third = 50;
  struct Case {
    float alpha;
    float x, y, z, radius, second, third;
  } cases[] = {
      {0.0f, 0, 0, 0, 10, 20, 30},
      {0.25f, 25, -10, 15, 15, 25, 37.5f},
      {0.5f, 50, -20, 30, 20, 30, 45},
      {1.0f, 100, -40, 60, 30, 40, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    ShadowStore s;
    store(s, 7, {from, turnedFrom});
    const auto out = blended(s, displayFrame(7, c.alpha), {to, turnedTo});
    EXPECT_FLOAT_EQ(out[0].x, c.x);
    EXPECT_FLOAT_EQ(out[0].y, c.y);
    EXPECT_FLOAT_EQ(out[0].z, c.z);
    EXPECT_FLOAT_EQ(out[0].radius, c.radius);
    EXPECT_FLOAT_EQ(out[0].second, c.second);
    EXPECT_FLOAT_EQ(out[0].third, c.third);
    EXPECT_EQ(out[0].type, 5);
    EXPECT_FLOAT_EQ(out[1].third, 50.0f);
  }
}

// Seventeen requests 1000 apart, stored in one order and live one place on (each moved 10 along
// x): every one finds its partner up to sixteen places away. Requests without a partner of their
// kind within 200 units stay where they are.
TEST(ShadowInterpolation, PartnersAreFoundNearbyByKindAndDistance) {
  std::vector<ShadowRequestHead> older, live;
  for (int i = 0; i < 17; ++i) older.push_back(request(1000.0f * i, 0, 0));
  for (int i = 0; i < 17; ++i) live.push_back(request(1000.0f * ((i + 1) % 17) + 10.0f, 0, 0));
  // Beyond the search reach: request 17's partner would be at index 0, seventeen places back.
  older.push_back(request(50000, 0, 0));
  live.push_back(request(10, 0, 0));
  // A different subtype, a different type, and one 200 units away (not less): no partner.
  live.push_back(request(2000, 0, 0, 10, 5, 1));
  live.push_back(request(3000, 0, 0, 10, 6, 0));
  live.push_back(request(4200, 0, 0));
  ShadowStore s;
  store(s, 7, older);
  const auto out = blended(s, displayFrame(7, 0.5f), live);
  for (int i = 0; i < 17; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(out[i].x, 1000.0f * ((i + 1) % 17) + 5.0f);
  }
  for (std::size_t i = 17; i < live.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(sameBytes(out[i], live[i])) << out[i].x;
  }
}

TEST(ShadowInterpolation, TheNearestPartnerAndTheFirstOfEqualOnes) {
  // Live request 0 at x 100: the same index (x 320) is too far; of 150 and 50 (both 50 away) the
  // first wins; 130 (30 away) is nearer still but of another type.
  ShadowStore s;
  store(s, 3, {request(320, 0, 0), request(150, 0, 0), request(50, 0, 0), request(130, 0, 0, 10, 9)});
  EXPECT_FLOAT_EQ(blended(s, displayFrame(3, 0.5f), {request(100, 0, 0)})[0].x, 125.0f);
  // With the same index in range (about 180 away) it is taken even when another lies nearer.
  ShadowStore t;
  store(t, 3, {request(0, 0, 150), request(100, 0, 0)});
  EXPECT_FLOAT_EQ(blended(t, displayFrame(3, 0.5f), {request(100, 0, 0)})[0].x, 50.0f);
}

// The live scene one state past the to state (lag on): the stored to state replaces as many live
// requests as it has, and is blended from the from state.
TEST(ShadowInterpolation, ALiveSceneAheadBlendsTheTwoStoredStates) {
  ShadowStore s;
  store(s, 7, {request(0, 0, 0), request(1000, 0, 0)});
  store(s, 8, {request(100, 0, 0)});
  const auto out = blended(s, displayFrame(7, 0.5f, 1), {request(180, 0, 0), request(1100, 0, 0)});
  EXPECT_FLOAT_EQ(out[0].x, 50.0f);
  EXPECT_FLOAT_EQ(out[1].x, 1050.0f) << "past the stored to state's count the live request stays the to side";
}

// Every mismatch leaves the live requests as the logic frame left them.
TEST(ShadowInterpolation, MismatchesLeaveTheLiveRequestsAlone) {
  struct Case {
    const char* what;
    void (*change)(ShadowClock& logic, ShadowClock& display, ShadowSwitches& switches, std::uint32_t& size);
    bool toStored = true;  // state 8 is stored after state 7
  } cases[] = {
      {"display rate 30", [](ShadowClock& l, ShadowClock& d, ShadowSwitches&, std::uint32_t&) {
         l.rate_is_logic_rate = d.rate_is_logic_rate = true;
       }},
      {"shadows switched off", [](ShadowClock&, ShadowClock&, ShadowSwitches& s, std::uint32_t&) { s.enabled = false; }},
      {"camera not interpolated", [](ShadowClock&, ShadowClock& d, ShadowSwitches&, std::uint32_t&) {
         d.display_view_active = false;
       }},
      {"request size below 36", [](ShadowClock&, ShadowClock&, ShadowSwitches&, std::uint32_t& n) { n = 32; }},
      {"from state not stored", [](ShadowClock&, ShadowClock& d, ShadowSwitches&, std::uint32_t&) {
         d.from_state = 9, d.logic_draw_count = 10;
       }},
      {"live scene two states ahead", [](ShadowClock&, ShadowClock& d, ShadowSwitches&, std::uint32_t&) {
         d.logic_draw_count = 10;
       }},
      {"one state ahead without lag", [](ShadowClock&, ShadowClock& d, ShadowSwitches&, std::uint32_t&) {
         d.logic_draw_count = 9, d.lag = false;
       }},
      {"one state ahead, to state not stored", [](ShadowClock&, ShadowClock& d, ShadowSwitches&, std::uint32_t&) {
         d.logic_draw_count = 9;
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShadowClock logic = logicFrame(7), display = displayFrame(7, 0.5f);
    ShadowSwitches switches;
    std::uint32_t size = sizeof(ShadowRequestHead);
    c.change(logic, display, switches, size);
    ShadowStore s;
    std::vector<ShadowRequestHead> older = {request(0, 0, 0)};
    s.interpolate(logic, switches, older.data(), 1, size);
    if (c.toStored) {
      std::vector<ShadowRequestHead> to = {request(50, 0, 0)};
      ShadowClock next = logic;
      next.state_frame = 8;
      s.interpolate(next, switches, to.data(), 1, size);
    }
    std::vector<ShadowRequestHead> live = {request(100, 0, 0)};
    const std::vector<ShadowRequestHead> before = live;
    s.interpolate(display, switches, live.data(), 1, size);
    EXPECT_TRUE(sameBytes(live[0], before[0])) << live[0].x;
  }
  // A display frame whose requests are longer than the stored ones is refused.
  ShadowStore s;
  store(s, 7, {request(0, 0, 0)});
  std::vector<std::uint8_t> longer(40);
  const ShadowRequestHead live = request(100, 0, 0);
  std::memcpy(longer.data(), &live, sizeof live);
  s.interpolate(displayFrame(7, 0.5f), {}, longer.data(), 1, 40);
  EXPECT_EQ(std::memcmp(longer.data(), &live, sizeof live), 0);
}

// Longer requests: the bytes past the blended fields, the distance and the carried bytes
// included, reach the display frame as the live request had them; the slots hold two frames.
TEST(ShadowInterpolation, LongerRequestsCarryTheirOtherBytes) {
  constexpr std::uint32_t kSize = 44;
  auto make = [](float x, std::uint8_t fill) {
    std::vector<std::uint8_t> r(kSize, fill);
    ShadowRequestHead h = request(x, 0, 0);
    h.unused = static_cast<float>(fill);
    h.carried[0] = h.carried[1] = h.carried[2] = fill;
    std::memcpy(r.data(), &h, sizeof h);
    return r;
  };
  ShadowStore s;
  std::vector<std::uint8_t> stale = make(5000, 0x11), older = make(0, 0x22), newer = make(40, 0x33);
  s.interpolate(logicFrame(5), {}, stale.data(), 1, kSize);
  s.interpolate(logicFrame(6), {}, stale.data(), 1, kSize);
  s.interpolate(logicFrame(7), {}, older.data(), 1, kSize);  // takes state 5's slot
  std::vector<std::uint8_t> live = newer;
  s.interpolate(displayFrame(7, 0.25f), {}, live.data(), 1, kSize);
  ShadowRequestHead h;
  std::memcpy(&h, live.data(), sizeof h);
  EXPECT_FLOAT_EQ(h.x, 10.0f);
  EXPECT_TRUE(std::equal(live.begin() + 24, live.end(), newer.begin() + 24));
  EXPECT_EQ(s.slots[1].label, 7) << "state 7 is kept in slot 7 mod 2";
  EXPECT_EQ(s.slots[0].label, 6);
}

}  // namespace
