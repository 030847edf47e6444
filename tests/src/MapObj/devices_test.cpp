// The balance scale, its pans, the rubber cord and the sprout tree through the game's factory over
// synthetic scenes: the beam's stops and their reflection, the pot's fourteen hits, draining and
// emptying, the stomp, the creak by regional behaviour through the real sound object, the recorded
// rope strips and cord line, and the tree's growth, hold and shrinking.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Camera/CubeVolume.h"
#include "Map/objects/MapWire.h"
#include "MapObj/Devices.h"
#include "MapObj/MapObjData.h"
#include "System/RuvDirector.h"
#include "nimbus/gx/gx.h"
#include "port/region.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tests/src/MapObj/device_draw_rules.h"
#include "tests/src/MapObj/placed_stage.h"
#include "tests/src/Player/player_sounds.h"

namespace devices_test {

using namespace mapobj_test;

bool japanese() { return port::game_behaviour() == port::kBehaviourJapan; }

float beFloat(const std::vector<std::uint8_t>& bytes, size_t at) {
  const std::uint32_t word = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                             std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
  float f;
  std::memcpy(&f, &word, 4);
  return f;
}

// A balance at (0, 3000, 0) turned by `yaw`, with its two pans made by name.
struct Balance {
  explicit Balance(float yaw = 0.0f, std::uint8_t area = 1, const Stage::FolderFiles& files = {},
                   const std::string& name = "balance")
      : s(area, {}, files, {{"Cogwheel", name, "cogwheel", {0, 3000, 0, 0, yaw, 0}}}) {
    if (!s.loaded) return;
    balance = s.find<Cogwheel>(name);
  }
  PlacedStage s;
  Cogwheel* balance = nullptr;
};

#define ASSERT_BALANCE(b)                                   \
  ASSERT_PLACED((b).s);                                     \
  ASSERT_NE((b).balance, nullptr) << (b).s.stage.mReport;   \
  ASSERT_NE((b).balance->mPlate, nullptr) << (b).s.stage.mReport; \
  ASSERT_NE((b).balance->mPot, nullptr) << (b).s.stage.mReport

TEST(CogwheelSetUp, PansHangAtTheirAnchorsByTheYaw) {
  struct Case {
    float yaw;
    Vec plate, pot;
  } cases[] = {{0.0f, {800, 3000, 0}, {-800, 3000, 0}}, {90.0f, {0, 3000, -800}, {0, 3000, 800}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("yaw " + std::to_string(c.yaw));
    Balance b(c.yaw);
    ASSERT_BALANCE(b);
    Cogwheel& w = *b.balance;
    EXPECT_NEAR(w.mPlateAnchor.x, c.plate.x, 1e-2f);
    EXPECT_NEAR(w.mPlateAnchor.z, c.plate.z, 1e-2f);
    EXPECT_NEAR(w.mPotAnchor.x, c.pot.x, 1e-2f);
    EXPECT_NEAR(w.mPotAnchor.z, c.pot.z, 1e-2f);
    EXPECT_FLOAT_EQ(w.mBeamOffset, 1975.0f) << "half the travel";
    EXPECT_TRUE(w.mPlate->mIsPlate);
    EXPECT_FALSE(w.mPot->mIsPlate);
    EXPECT_EQ(w.mPlate->mBalance, &w);
    EXPECT_EQ(w.mPot->mBalance, &w);
    EXPECT_FLOAT_EQ(w.mPlate->mBaseWeight, 10.0f);
    EXPECT_FLOAT_EQ(w.mPot->mBaseWeight, 0.0f);
    EXPECT_FLOAT_EQ(w.mPot->mWaterCapacity, 14.0f);
    EXPECT_FALSE(w.mPlate->isDead());
    EXPECT_FALSE(w.mPot->isDead());
  }
}

// The upper balance (天秤上) is lighter and slower; any other name is the ordinary balance.
TEST(CogwheelSetUp, TheUpperBalanceHasItsOwnConstants) {
  struct Case {
    std::string name;
    float gain, damping, travel, margin;
  } cases[] = {{"\x93\x56\x94\x89\x8F\xE3", 0.003f, 0.99f, 3800.0f, 1800.0f},
               {"\x93\x56\x94\x89", 0.008f, 0.98f, 3950.0f, 1900.0f},
               {"\x93\x56\x94\x89\x8F\xE3\x82\xDC", 0.008f, 0.98f, 3950.0f, 1900.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Balance b(0.0f, 1, {}, c.name);
    ASSERT_BALANCE(b);
    const Cogwheel& w = *b.balance;
    EXPECT_FLOAT_EQ(w.mWeightGain, c.gain);
    EXPECT_FLOAT_EQ(w.mDamping, c.damping);
    EXPECT_FLOAT_EQ(w.mTravel, c.travel);
    EXPECT_FLOAT_EQ(w.mHighMargin, c.margin);
    EXPECT_FLOAT_EQ(w.mBeamOffset, c.travel / 2.0f);
    EXPECT_FLOAT_EQ(w.mBounce, 0.8f);
    EXPECT_FLOAT_EQ(w.mLowStop, 1000.0f);
  }
}

// One frame: offset += the last speed, the weights' pull and damping, then the stops.
TEST(CogwheelBeam, TheStopsReflectTheSpeedByPointEight) {
  struct Case {
    const char* what;
    float offset, speed, potWater;
    float offsetAfter, speedAfter;
  } cases[] = {
      // (10 x 0.008 + 5) x 0.98 = 4.9784, past 3950 - 1900 = 2050: reflected by 0.8.
      {"past the high stop", 2051, 5, 0, 2056, -4.9784f * 0.8f},
      {"short of the high stop", 2040, 5, 0, 2045, 4.9784f},
      {"the high stop, too slow to bounce", 2051, 2, 0, 2053, 0.0f},
      // ((10 - 14) x 0.008 - 5) x 0.98 = -4.93136, below 1000.
      {"past the low stop", 1003, -5, 14, 998, 4.93136f * 0.8f},
      {"short of the low stop", 1010, -5, 14, 1005, -4.93136f},
      {"moving away from the high stop", 2100, -5, 14, 2095, -4.93136f},
  };
  Balance b;
  ASSERT_BALANCE(b);
  Cogwheel& w = *b.balance;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.mBeamOffset = c.offset;
    w.mBeamSpeed = c.speed;
    w.mPot->mWater = c.potWater;
    Stage::moves(w, 1);
    EXPECT_FLOAT_EQ(w.mBeamOffset, c.offsetAfter);
    EXPECT_NEAR(w.mBeamSpeed, c.speedAfter, 1e-4f);
    EXPECT_FLOAT_EQ(w.mPlate->mPosition.y, 3000.0f - c.offsetAfter);
    EXPECT_FLOAT_EQ(w.mPot->mPosition.y, 3000.0f - (3950.0f - c.offsetAfter));
  }
}

// Left alone with an empty pot, the plate sinks until the beam passes 2050 and stops there; a full
// pot drives it back to the low stop at 1000. The frames follow a model of the rule kept here.
TEST(CogwheelBeam, AnEmptyPotLetsThePlateSinkToTwoThousandFifty) {
  struct Case {
    const char* what;
    float potWater;
    float restLow, restHigh;
  } cases[] = {{"empty pot", 0.0f, 2050.0f, 2055.0f}, {"full pot", 14.0f, 990.0f, 1000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Balance b;
    ASSERT_BALANCE(b);
    Cogwheel& w = *b.balance;
    w.mPot->mWater = c.potWater;
    device_draw_rules::Beam beam;
    int reflections = 0;
    for (int frame = 0; frame < 3000; ++frame) {
      if (beam.step(10.0f, c.potWater)) ++reflections;
      Stage::moves(w, 1);
      ASSERT_NEAR(w.mBeamOffset, beam.offset, 1e-2f) << "frame " << frame;
      ASSERT_NEAR(w.mBeamSpeed, beam.speed, 1e-4f) << "frame " << frame;
    }
    EXPECT_GT(reflections, 0);
    EXPECT_GE(w.mBeamOffset, c.restLow);
    EXPECT_LE(w.mBeamOffset, c.restHigh);
  }
}

// The beam's matrix: the yaw times the tilt of offset x 360 / -5024 degrees about z, at the place.
TEST(CogwheelBeam, TheBeamTiltsByItsTravel) {
  struct Case {
    float yaw, offset;
  } cases[] = {{0.0f, 1975.0f}, {90.0f, 1975.0f}, {30.0f, 1000.0f}, {200.0f, 2050.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("yaw " + std::to_string(c.yaw) + " offset " + std::to_string(c.offset));
    Balance b(c.yaw);
    ASSERT_BALANCE(b);
    Cogwheel& w = *b.balance;
    w.mBeamOffset = c.offset;
    TGfxContext context;
    w.perform(kZSGPassCalc, context);
    const double r = c.yaw * 3.14159265358979 / 180.0, t = c.offset * 360.0 / -5024.0 * 3.14159265358979 / 180.0;
    const double cy = std::cos(r), sy = std::sin(r), cz = std::cos(t), sz = std::sin(t);
    const double expected[3][4] = {{cy * cz, -cy * sz, sy, 0.0}, {sz, cz, 0.0, 3000.0}, {-sy * cz, sy * sz, cy, 0.0}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(w.mBeamMtx[i][j], expected[i][j], 1e-4) << i << ", " << j;
  }
}

TEST(CogwheelPans, ThePotTakesFourteenHitsAndThePlateNone) {
  Balance b;
  ASSERT_BALANCE(b);
  CogwheelPan& pot = *b.balance->mPot;
  CogwheelPan& plate = *b.balance->mPlate;
  for (int hit = 1; hit <= 15; ++hit) {
    EXPECT_TRUE(pot.hitByWater(nullptr)) << hit;
    EXPECT_TRUE(plate.hitByWater(nullptr)) << "the plate takes the water and keeps none";
    EXPECT_FLOAT_EQ(pot.mWater, hit <= 14 ? static_cast<float>(hit) : 14.0f) << hit;
  }
  EXPECT_FLOAT_EQ(plate.mWater, 0.0f);
  EXPECT_FLOAT_EQ(pot.weight(), 14.0f);
  // Drains at 0.01 a frame, and no further than empty.
  Stage::moves(pot, 100);
  EXPECT_NEAR(pot.mWater, 13.0f, 1e-3f);
  pot.mWater = 0.015f;
  Stage::moves(pot, 2);
  EXPECT_FLOAT_EQ(pot.mWater, 0.0f);
  // The player's touch empties it at once.
  pot.mWater = 9.0f;
  TRuvio& hero = b.s.stage.player({-800, 0, 0});
  pot.touchPlayer(&hero);
  EXPECT_FLOAT_EQ(pot.mWater, 0.0f);
}

TEST(CogwheelPans, AStompPushesTheBeamAndOtherMessagesGoToTheBase) {
  Balance b;
  ASSERT_BALANCE(b);
  Cogwheel& w = *b.balance;
  for (CogwheelPan* pan : {w.mPlate, w.mPot}) {
    w.mBeamSpeed = 1.0f;
    EXPECT_TRUE(pan->receiveMessage(nullptr, CogwheelPan::kMsgStomp));
    EXPECT_FLOAT_EQ(w.mBeamSpeed, 6.0f) << "the stomp adds 5 whichever pan it lands on";
    EXPECT_FALSE(pan->receiveMessage(nullptr, 7)) << "a throw is not the pan's";
    EXPECT_FLOAT_EQ(w.mBeamSpeed, 6.0f);
  }
}

// The pan's model base more than 150 above the hero and the beam bringing that pan down: the beam
// bounces back as at a stop.
TEST(CogwheelPans, APanComingDownOnTheHeroBounces) {
  struct Case {
    const char* what;
    bool plate;
    float speed, heroY;
    float speedAfter;
  } cases[] = {{"plate coming down", true, 5.0f, 0.0f, -4.0f},     {"plate going up", true, -5.0f, 0.0f, -5.0f},
               {"pot coming down", false, -5.0f, 0.0f, 4.0f},      {"pot going up", false, 5.0f, 0.0f, 5.0f},
               {"hero up beside the plate", true, 5.0f, 1000.0f, 5.0f}, {"slow: stopped", true, 2.0f, 0.0f, 0.0f}};
  Balance b;
  ASSERT_BALANCE(b);
  Cogwheel& w = *b.balance;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CogwheelPan& pan = c.plate ? *w.mPlate : *w.mPot;
    pan.mPosition.y = 1025.0f;
    TRuvio& hero = b.s.stage.player({pan.mPosition.x, c.heroY, 0});
    w.mBeamSpeed = c.speed;
    pan.touchPlayer(&hero);
    EXPECT_NEAR(w.mBeamSpeed, c.speedAfter, 1e-4f);
  }
}

TEST(CogwheelCreak, ParameterByBehaviour) {
  struct Case {
    float speed;
    std::int32_t behaviour;
    float param;  // negative: silent
  } cases[] = {{2.0f, port::kBehaviourJapan, -1.0f},   {2.0f, port::kBehaviourEurope, 20.0f},
               {2.0f, port::kBehaviourUS, 20.0f},      {-2.0f, port::kBehaviourUS, 20.0f},
               {3.5f, port::kBehaviourJapan, 3.5f},    {3.0f, port::kBehaviourJapan, -1.0f},
               {0.005f, port::kBehaviourEurope, -1.0f}, {0.02f, port::kBehaviourUS, 0.2f},
               {0.0f, port::kBehaviourJapan, -1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("speed " + std::to_string(c.speed) + " behaviour " + std::to_string(c.behaviour));
    const float p = cogwheelCreakParam(c.speed, c.behaviour);
    if (c.param < 0.0f)
      EXPECT_LT(p, 0.0f);
    else
      EXPECT_NEAR(p, c.param, 1e-5f);
  }
}

// A beam moving at 2 through the real sound object: a creak outside the Japanese behaviour only.
TEST(CogwheelCreak, ABeamAtSpeedTwoCreaksOnlyOutsideTheJapaneseBehaviour) {
  Balance b;
  ASSERT_BALANCE(b);
  RSound* sound = player_sounds::Reset();
  ASSERT_NE(sound, nullptr);
  Cogwheel& w = *b.balance;
  struct Case {
    float speedAfter;
    bool creaks;
  } cases[] = {{2.0f, !japanese()}, {4.0f, true}, {0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("speed " + std::to_string(c.speedAfter));
    player_sounds::Reset();
    w.mPot->mWater = 10.0f;  // equal weights: the speed only damps
    w.mBeamOffset = 1975.0f;
    w.mBeamSpeed = c.speedAfter / 0.98f;
    Stage::moves(w, 1);
    ASSERT_NEAR(w.mBeamSpeed, c.speedAfter, 1e-4f);
    EXPECT_EQ(player_sounds::Sounds(Cogwheel::kCreakSound), c.creaks ? 1u : 0u);
  }
}

// ---- Drawing --------------------------------------------------------------------------------------

class DevicesDraw : public gxtest::GxFixture {};

struct V {
  float x, y, z, u, v;
};
void expectStrip(const gxtest::RecordedDraw& d, const std::vector<V>& expected) {
  ASSERT_EQ(d.vertices.size(), expected.size() * 20);
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE("vertex " + std::to_string(k));
    const size_t at = k * 20;
    EXPECT_NEAR(beFloat(d.vertices, at + 0), expected[k].x, 1e-3f);
    EXPECT_NEAR(beFloat(d.vertices, at + 4), expected[k].y, 1e-3f);
    EXPECT_NEAR(beFloat(d.vertices, at + 8), expected[k].z, 1e-3f);
    EXPECT_NEAR(beFloat(d.vertices, at + 12), expected[k].u, 1e-4f);
    EXPECT_NEAR(beFloat(d.vertices, at + 16), expected[k].v, 1e-4f);
  }
}

// The balance's rope image: 8 x 8 of 8-bit intensity, its header already in host order.
void addRopeImage(kvr::fixtures::ArchiveBuilder& archive, size_t folder) {
  std::vector<std::uint8_t> bti(96, 0xC0);
  std::memset(bti.data(), 0, 32);
  bti[0] = 1;
  bti[2] = 8, bti[4] = 8;
  bti[25] = 0x5A;
  const std::uint32_t offset = 32;
  std::memcpy(&bti[28], &offset, 4);
  archive.addFile(folder, "cogwheel_rope.bti", bti);
}

// The ropes through the balance's own draw pass: a strip of 8 around each anchor, from 600 above
// the plate's model base (1200 above the pot's) up to the anchors' height, v by 0.01 per unit.
TEST_F(DevicesDraw, TheBalancesRopesAreTwoStripsAroundTheAnchors) {
  ::testing::internal::CaptureStdout();
  auto director = std::make_unique<TRuvDirector>();
  ::testing::internal::GetCapturedStdout();
  director->mArea = 9;
  Balance b(0.0f, 9, addRopeImage);
  ASSERT_BALANCE(b);
  Cogwheel& w = *b.balance;
  // Offset 1975: both pans' model bases at 3000 - 1975 = 1025.
  w.mPlate->mPosition.y = 1025.0f;
  w.mPot->mPosition.y = 1025.0f;
  gxtest::recorder().draws.clear();
  TGfxContext context{};
  MTXMakeIdentity(context.view);
  w.perform(kZSGPassDraw, context);
  GXFlushAndWait();
  EXPECT_NE(w.mRope, nullptr) << "the area's rope texture" << b.s.stage.mReport;
  const auto& draws = gxtest::recorder().draws;
  ASSERT_EQ(draws.size(), 2u);
  for (const auto& d : draws) {
    EXPECT_EQ(d.primitive, static_cast<std::uint32_t>(GX_TRIANGLESTRIP));
    EXPECT_EQ(d.vertexCount, 8u);
    EXPECT_EQ(d.state.depthFunc, 3u) << "less or equal";
  }
  expectStrip(draws[0], {{790, 1625, -7, 0, 6},  {790, 3000, -7, 0, 19.75f}, {810, 1625, 7, 1, 6},
                         {810, 3000, 7, 1, 19.75f}, {810, 1625, -7, 2, 6}, {810, 3000, -7, 2, 19.75f},
                         {790, 1625, 7, 3, 6},  {790, 3000, 7, 3, 19.75f}});
  expectStrip(draws[1], {{-810, 2225, -7, 0, 12}, {-810, 3000, -7, 0, 19.75f}, {-790, 2225, 7, 1, 12},
                         {-790, 3000, 7, 1, 19.75f}, {-790, 2225, -7, 0, 12}, {-790, 3000, -7, 0, 19.75f},
                         {-810, 2225, 7, 1, 12}, {-810, 3000, 7, 1, 19.75f}});
}

TEST_F(DevicesDraw, OutsideAreaNineTheRopesDrawWithoutTheImage) {
  Balance b(0.0f, 1, addRopeImage);
  ASSERT_BALANCE(b);
  gxtest::recorder().draws.clear();
  TGfxContext context{};
  MTXMakeIdentity(context.view);
  b.balance->perform(kZSGPassDraw, context);
  GXFlushAndWait();
  EXPECT_EQ(b.balance->mRope, nullptr) << "the manager loads the image in area 9 only";
  EXPECT_EQ(gxtest::recorder().draws.size(), 2u);
}

TEST_F(DevicesDraw, TheCordIsOneWideLineFromAThousandAboveItsPlace) {
  PlacedStage s(1, {}, {}, {{"MapObjElasticCode", "cord", "ElasticCode", {100, 500, -50}}});
  ASSERT_PLACED(s);
  auto* cord = s.find<MapObjElasticCode>("cord");
  ASSERT_NE(cord, nullptr) << s.stage.mReport;
  cord->mPosition = {100, 420, -50};
  gxtest::recorder().draws.clear();
  TGfxContext context{};
  MTXMakeIdentity(context.view);
  cord->perform(kZSGPassDraw, context);
  GXFlushAndWait();
  const auto& draws = gxtest::recorder().draws;
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].primitive, static_cast<std::uint32_t>(GX_LINES));
  ASSERT_EQ(draws[0].vertexCount, 2u);
  std::uint8_t width = 0;
  std::uint32_t texOffset = 0;
  GXQueryLineWidth(&width, &texOffset);
  EXPECT_EQ(width, 24u) << "GX lines of width 24";
  ASSERT_EQ(draws[0].vertices.size(), 24u);
  const float expected[6] = {100, 1500, -50, 100, 420, -50};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(beFloat(draws[0].vertices, i * 4), expected[i]) << i;
}

// The bell's rope: the balance's state without culling, one strip of 8 around the wire point from
// its height down to the bell's, v by 0.01 per unit above the bell.
TEST_F(DevicesDraw, TheBellsRopeHangsFromTheWirePoint) {
  PlacedStage s(1, {}, {}, {{"WireBell", "bell", "WireBellPurple", {0, 1000, 0}}});
  ASSERT_PLACED(s);
  auto* bell = s.find<WireBell>("bell");
  ASSERT_NE(bell, nullptr) << s.stage.mReport;
  EXPECT_EQ(bell->mWireIndex, -1) << "no wire volume in this stage";
  Stage::moves(*bell, 3);
  EXPECT_FLOAT_EQ(bell->mPosition.y, 1000.0f) << "without a wire it stays where it is placed";
  bell->mWirePoint = {50, 1200, -20};
  bell->mPosition = {50, 1000, -20};
  gxtest::recorder().draws.clear();
  TGfxContext context{};
  MTXMakeIdentity(context.view);
  bell->perform(kZSGPassDraw, context);
  GXFlushAndWait();
  const auto& draws = gxtest::recorder().draws;
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].primitive, static_cast<std::uint32_t>(GX_TRIANGLESTRIP));
  expectStrip(draws[0], {{40, 1200, -25, 0, 2}, {40, 1000, -25, 0, 0}, {60, 1200, -15, 1, 2}, {60, 1000, -15, 1, 0},
                         {60, 1200, -25, 0, 2}, {60, 1000, -25, 0, 0}, {40, 1200, -15, 1, 2}, {40, 1000, -15, 1, 0}});
}

// A wire volume at the origin 450 long along z (its wire 100 up, sagging 50 at the middle) and the
// wire manager over it.
struct WireStage {
  WireStage() : volumes("wire volumes", "table"), saved(gCubeSets[kCubeWire]) {
    TCubeBox box;
    box.mPosition = {0, 0, 0};
    box.mRotation = {0, 0, 0};
    box.mSize = {10, 100, 450};
    volumes.mCount = 1;
    volumes.mCubes[0] = box;
    gCubeSets[kCubeWire] = &volumes;
    manager.mWires = new TMapWire[1];
    manager.mWireCapacity = 1;
    manager.mWireCount = 1;
    ok = manager.mWires[0].setUp(volumes.mCubes[0]);
  }
  ~WireStage() { gCubeSets[kCubeWire] = saved; }
  TCubeVolumeSet volumes;
  TCubeVolumeSet* saved;
  MapWireManager manager{"wires"};
  bool ok = false;
};

// The bell finds the wire of the volume it hangs in and hangs 200 below the wire's point over it,
// following the wire as it bends.
TEST(WireBell, HangsBelowItsWiresPointAndFollowsTheWire) {
  WireStage wire;
  ASSERT_TRUE(wire.ok);
  PlacedStage s(1, {}, {}, {{"WireBell", "bell", "WireBellPurple", {3, 50, 0}}});
  ASSERT_PLACED(s);
  auto* bell = s.find<WireBell>("bell");
  ASSERT_NE(bell, nullptr) << s.stage.mReport;
  EXPECT_EQ(bell->mWireIndex, 0);
  Stage::moves(*bell, 1);
  EXPECT_NEAR(bell->mWirePoint.y, 50.0f, 1e-2f) << "the middle of the wire, at its full sag";
  EXPECT_NEAR(bell->mPosition.x, 0.0f, 1e-2f);
  EXPECT_NEAR(bell->mPosition.y, 50.0f - 200.0f, 1e-2f);
  EXPECT_NEAR(bell->mPosition.z, 0.0f, 1e-2f);
  // The wire pressed down by a weight at its middle: the bell goes down with it.
  const Mtx weight = {{1, 0, 0, 0}, {0, 1, 0, 20}, {0, 0, 1, 0}};
  wire.manager.mWires[0].press(weight);
  Vec bent;
  ASSERT_TRUE(wire.manager.getPointOnWire(0, bell->mPosition, &bent));
  ASSERT_LT(bent.y, 49.0f) << "the weight bends the wire";
  Stage::moves(*bell, 1);
  EXPECT_NEAR(bell->mWirePoint.y, bent.y, 1e-3f);
  EXPECT_NEAR(bell->mPosition.y, bent.y - 200.0f, 1e-3f);
}

// ---- The rubber cord ------------------------------------------------------------------------------

TEST(ElasticCode, SpringsBackToItsPlaceAndSagsUnderARider) {
  PlacedStage s(1, {}, {}, {{"MapObjElasticCode", "cord", "ElasticCode", {0, 500, 0}}});
  ASSERT_PLACED(s);
  auto* cord = s.find<MapObjElasticCode>("cord");
  ASSERT_NE(cord, nullptr) << s.stage.mReport;
  EXPECT_FLOAT_EQ(cord->getGravity(), 0.01f);
  // One frame by hand: vy = vy x 0.997, then (y0 - y) x 0.0005 - 0.01 + vy.
  cord->mPosition.y = 400.0f;
  cord->mVelocity.y = 1.0f;
  Stage::moves(*cord, 1);
  const float vy = (500.0f - 400.0f) * 0.0005f - 0.01f + 1.0f * 0.997f;
  EXPECT_FLOAT_EQ(cord->mVelocity.y, vy);
  EXPECT_FLOAT_EQ(cord->mPosition.y, 400.0f + vy);
  // A rider weighs 2 a frame.
  MapObjBase rider("rider");
  rider.mHolder = cord;
  cord->mHeldObj = &rider;
  cord->mPosition.y = 500.0f;
  cord->mVelocity.y = 0.0f;
  Stage::moves(*cord, 1);
  EXPECT_FLOAT_EQ(cord->mVelocity.y, -0.01f - 2.0f);
  cord->mHeldObj = nullptr;
}

// ---- The sprout tree ------------------------------------------------------------------------------

constexpr MapObjHitSize kTreeSize[] = {{100.0f, 300.0f, 100.0f, 300.0f}};
constexpr MapObjHitInfo kTreeHit = {1, 0x80000000u, 0.0f, kTreeSize};
constexpr MapObjAnimInfo kNoModel = {0, 0, nullptr};
constexpr MapObjData kTree = {.name = "testMoyasi", .actorKind = 0x4000003C,
                              .managerName = mapobj_names::kTerrainManager,
                              .groupName = mapobj_names::kObjectGroup, .anim = &kNoModel, .hit = &kTreeHit};

TEST(GrowTree, HeightFollowsTheFrame) {
  PlacedStage s(1, {&kTree}, {}, {{"MapObjGrowTree", "tree", "testMoyasi", {0, 0, 0}}});
  ASSERT_PLACED(s);
  auto* tree = s.find<MapObjGrowTree>("tree");
  ASSERT_NE(tree, nullptr) << s.stage.mReport;
  EXPECT_FLOAT_EQ(tree->mRestHeight, 300.0f);
  struct Case {
    float frame, height;
  } cases[] = {{0, 300}, {90, 300}, {90.5f, 300 + 0.5f * 700 / 85}, {132.5f, 650}, {175, 1000}, {176, 1000}};
  for (const Case& c : cases) EXPECT_NEAR(tree->heightAt(c.frame), c.height, 1e-3f) << c.frame;
}

// Watered to frame 176 the tree stays full for 360 frames, then shrinks by 0.1 a frame while
// nothing touches it.
TEST(GrowTree, WateredToFrame176ItStaysFullFor360Frames) {
  PlacedStage s(1, {&kTree}, {}, {{"MapObjGrowTree", "tree", "testMoyasi", {0, 0, 0}}});
  ASSERT_PLACED(s);
  auto* tree = s.find<MapObjGrowTree>("tree");
  ASSERT_NE(tree, nullptr) << s.stage.mReport;
  EXPECT_EQ(tree->mState, MapObjGrowTree::kStateSmall);
  int hits = 0;
  while (tree->frame() < 176.0f && hits < 1000) {
    EXPECT_TRUE(tree->hitByWater(nullptr));
    ++hits;
  }
  EXPECT_EQ(hits, 352) << "0.5 a hit";
  EXPECT_EQ(tree->mState, MapObjGrowTree::kStateGrown);
  EXPECT_FLOAT_EQ(tree->mDamageHeight, 1000.0f);
  EXPECT_EQ(tree->mTimer, 360);
  Stage::moves(*tree, 359);
  EXPECT_FLOAT_EQ(tree->frame(), 176.0f) << "held";
  Stage::moves(*tree, 1);
  EXPECT_NEAR(tree->frame(), 175.9f, 1e-4f) << "the 360th frame starts the shrinking";
  // A touch holds it.
  TRuvio& hero = s.stage.player({0, 0, 0});
  ASSERT_NE(tree->mHitList, nullptr);
  tree->mHitList[0] = &hero;
  tree->mHitCount = 1;
  TGfxContext context;
  tree->perform(kZSGPassControl, context);
  EXPECT_NEAR(tree->frame(), 175.9f, 1e-4f);
  tree->mHitCount = 0;
  // Back to small after 1759 more frames of 0.1.
  Stage::moves(*tree, 1760);
  EXPECT_EQ(tree->mState, MapObjGrowTree::kStateSmall);
  EXPECT_FLOAT_EQ(tree->frame(), 0.0f);
  EXPECT_FLOAT_EQ(tree->mDamageHeight, 300.0f);
}

}  // namespace devices_test
