// The rail platforms and the turning board through the game's factory over a synthetic stage, a
// synthetic rail file and the real player: straight and curved travel, snapping onto close nodes,
// halting until the player lands, waiting, blinking and vanishing, speeds and pauses from the
// nodes, the rail block's turns, the wood block's fade, the board's turn, and the scene fields'
// readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/RailGraph.h"
#include "Map/CollisionBody.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/RailLift.h"
#include "MapObj/RailObj.h"
#include "MapObj/RotatingBoard.h"
#include "Strategic/MathHelpers.h"
#include "System/NameRefGen.h"
#include "System/RuvDirector.h"
#include "Zstream/ZSPStream.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tests/src/MapObj/object_passes.h"
#include "tools/fixtures/game_disc/rail_file.h"
#include "tools/fixtures/map/map_obj_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace rail_objects_test {

using namespace mapobj_test;
using kvr::fixtures::RailNodeSpec;
using kvr::fixtures::RailSpec;

constexpr char kCharacter[] = "test rails";
constexpr char kRail[] = "lift rail";

// Test records: every platform stands on the stage helper's box body (120 high, 100 wide).
constexpr MapObjHitSize kSize[] = {{60.0f, 130.0f, 60.0f, 130.0f}};
constexpr MapObjHitInfo kHit = {1, 0x80000000u, 0.0f, kSize};
constexpr MapObjCollisionEntry kBoxBodies[] = {{"barrel", 1}};
constexpr MapObjCollisionInfo kBoxCollision = {1, 1, kBoxBodies};
constexpr MapObjAnimInfo kNoModel = {0, 0, nullptr};

constexpr MapObjData record(const char* name, std::uint32_t kind) {
  return {.name = name, .actorKind = kind, .managerName = mapobj_names::kTerrainManager,
          .groupName = mapobj_names::kObjectGroup, .anim = &kNoModel, .hit = &kHit, .collision = &kBoxCollision};
}
constexpr MapObjData kLiftRow = record("testlift", 0x40000B01);
constexpr MapObjData kBlockRow = record("testblock", 0x40000B02);
constexpr MapObjData kWoodRow = record("testwood", 0x40000B03);
constexpr MapObjData kBoardRow = record("testboard", 0x40000B04);

struct RailRows {
  RailRows() {
    for (const MapObjData* r : {&kLiftRow, &kBlockRow, &kWoodRow, &kBoardRow}) rows.push_back(r);
    for (const MapObjData* const* r = builtInMapObjTable(); *r != nullptr && (*r)->actorKind != 0; ++r)
      rows.push_back(*r);
    rows.push_back(nullptr);
    setMapObjDataTable(rows.data());
  }
  ~RailRows() { setMapObjDataTable(nullptr); }
  std::vector<const MapObjData*> rows;
};

// Big-endian fields after the object name.
struct Fields {
  Fields& str(const std::string& s) {
    u16(static_cast<std::uint16_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  Fields& u16(std::uint16_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    bytes.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Fields& u32(std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
    return *this;
  }
  Fields& f32(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u32(u);
  }
  std::vector<std::uint8_t> bytes;
};

Fields liftFields(const std::string& rail, float collisionValue = 0.0f) {
  return Fields().str(rail).f32(collisionValue);
}

struct Placed {
  std::string type;
  std::string record;
  kvr::fixtures::SceneActorPlace place = {};
  std::vector<std::uint8_t> extra = {};
};

// A rail of nodes along +x at height y, each `step` apart from x0, that leave every speed as it is.
RailSpec rowRail(const std::string& name, int count, std::int16_t x0, std::int16_t step, std::int16_t y = 200) {
  std::vector<std::array<std::int16_t, 3>> points;
  for (int i = 0; i < count; ++i) points.push_back({static_cast<std::int16_t>(x0 + i * step), y, 0});
  RailSpec rail = kvr::fixtures::rail_chain(name, points, false);
  for (RailNodeSpec& n : rail.nodes) n.b = n.d = 0xFFFF;
  return rail;
}

// The stage's conductor with the rail file (made before the scene, which looks its rails up), the
// terrain manager and the groups, then one object named "obj".
struct RailStage {
  RailStage(const std::vector<RailSpec>& rails, const Placed& object) : stage(true) {
    railFile = kvr::fixtures::rail_file(rails);
    ::testing::internal::CaptureStdout();
    conductor = std::make_unique<Conductor>();
    ::testing::internal::GetCapturedStdout();
    gConductor = conductor.get();
    conductor->createRailGraphGroup(railFile.data(), static_cast<std::uint32_t>(railFile.size()));
    conductor->initRailGraphs();
    SceneBlock character("ObjChara", kCharacter);
    character.str("/scene/mapObj");
    SceneBlock manager("MapObjManager", kTerrainManager);
    manager.str(kCharacter).u32(32).f32(3000.0f).f32(500.0f);
    SceneBlock root("GroupObj", "root");
    root.child(character).child(manager).child(SceneBlock("GroupObj", kObjectGroup).childCount(0));
    kvr::fixtures::MapObjRecord r;
    r.type = object.type;
    r.name = "obj";
    r.objName = object.record;
    r.place = object.place;
    r.extra = object.extra;
    root.child(kvr::fixtures::map_obj_block(r));
    loaded = stage.load(root) != nullptr;
  }
  template <class T>
  T* obj() {
    return stage.find<T>("obj");
  }

  // Taken down in reverse: the objects, then the conductor and its rails, then the records.
  RailRows rows;
  std::vector<std::uint8_t> railFile;
  std::unique_ptr<Conductor> conductor;
  Stage stage;
  bool loaded = false;
};

#define ASSERT_STAGE(s)                         \
  ASSERT_TRUE((s).loaded) << (s).stage.mReport; \
  ASSERT_TRUE((s).stage.mapReady()) << (s).stage.mReport

// Movement passes until the tracer heads past node `node` (it reached it); -1 past `limit`.
int passesToReach(MapObjRailBase& p, std::int32_t node, int limit = 2000) {
  for (int n = 1; n <= limit; ++n) {
    Stage::moves(p, 1);
    if (p.mRailTracer->mPrevious == node) return n;
  }
  return -1;
}

// ---- Factory ------------------------------------------------------------------------------------

TEST(RailObjects, TheFactoryMakesEachClassByItsKey) {
  struct Case {
    const char* key;
    bool (*is)(TNameRef*);
  };
  auto lift = [](TNameRef* o) { return dynamic_cast<NormalLift*>(o) != nullptr && dynamic_cast<WoodBlock*>(o) == nullptr; };
  auto block = [](TNameRef* o) { return dynamic_cast<RailBlock*>(o) != nullptr; };
  auto wood = [](TNameRef* o) { return dynamic_cast<WoodBlock*>(o) != nullptr; };
  auto board = [](TNameRef* o) { return dynamic_cast<RollBlock*>(o) != nullptr; };
  const Case cases[] = {
      {"NormalLift", lift}, {"EXKickBoard", lift},  {"Kamaboko", lift},   {"Uirou", lift},
      {"Castella", lift},   {"Hikidashi", lift},    {"EXRollCube", block}, {"RailBlock", block},
      {"RailBlockR", block}, {"RailBlockY", block}, {"RailBlockB", block}, {"WoodBlock", wood},
      {"TarboBlock", wood}, {"RollBlock", board},   {"RollBlockR", board}, {"RollBlockY", board},
      {"RollBlockB", board}, {"Umaibou", board},    {"GetaGreen", board},  {"GetaOrange", board},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::unique_ptr<TNameRef> made(makeMapObjObject(c.key));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(c.is(made.get()));
  }
}

// ---- Travel -------------------------------------------------------------------------------------

// At 10 a pass a node nearer than 10·√2 (14.14) is taken the same pass; at 15 the platform first
// moves 10 and arrives on the next pass. Either way it ends exactly on the node.
TEST(MapObjRailBase, SnapsOntoANodeCloserThanSpeedTimesRootTwo) {
  struct Case {
    const char* type;
    const char* record;
    std::int16_t nodeX;
    int passes;
    float xAfterOnePass;
  };
  const Case cases[] = {
      {"NormalLift", "testlift", 14, 1, 14.0f}, {"NormalLift", "testlift", 15, 2, 10.0f},
      {"RailBlock", "testblock", 14, 1, 14.0f}, {"RailBlock", "testblock", 15, 2, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " node at " + std::to_string(c.nodeX));
    RailSpec rail = kvr::fixtures::rail_chain(kRail, {{0, 200, 0}, {c.nodeX, 200, 0}, {400, 200, 0}}, false);
    for (RailNodeSpec& n : rail.nodes) n.b = n.d = 1000;  // 10 a pass, for lifts (b) and blocks (d)
    RailStage s({rail}, {c.type, c.record, {.x = 0.0f, .y = 200.0f, .z = 0.0f}, liftFields(kRail).bytes});
    ASSERT_STAGE(s);
    auto* p = s.obj<MapObjRailBase>();
    ASSERT_NE(p, nullptr) << s.stage.mReport;
    ASSERT_EQ(passesToReach(*p, 0), 1) << "the start node is under it";
    EXPECT_FLOAT_EQ(p->mSpeed, 10.0f);
    Stage::moves(*p, 1);
    EXPECT_FLOAT_EQ(p->mPosition.x, c.xAfterOnePass);
    if (c.passes == 2) Stage::moves(*p, 1);
    EXPECT_EQ(p->mRailTracer->mPrevious, 1) << "node 1 reached";
    EXPECT_EQ(p->mRailTracer->mCurrent, 2);
    EXPECT_EQ(p->mPosition.x, static_cast<float>(c.nodeX));
    EXPECT_FLOAT_EQ(p->mPosition.y, 200.0f);
  }
}

// A node's speed (hundredths, at byte 14 for lifts, 18 for rail blocks) is taken when the
// platform heads for it; 0xFFFF keeps the speed it has.
TEST(MapObjRailBase, ANodeSpeedOf0xFFFFKeepsTheSpeed) {
  struct Case {
    const char* type;
    const char* record;
    bool speedAt18;
  };
  const Case cases[] = {{"NormalLift", "testlift", false}, {"RailBlock", "testblock", true},
                        {"WoodBlock", "testwood", false}};
  const std::uint16_t speeds[] = {0xFFFF, 500, 0xFFFF, 200, 0xFFFF};
  const float expected[] = {5.0f, 5.0f, 2.0f, 2.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    RailSpec rail = rowRail(kRail, 6, 0, 100);
    for (int i = 0; i < 5; ++i) {
      std::uint16_t& mine = c.speedAt18 ? rail.nodes[i].d : rail.nodes[i].b;
      std::uint16_t& other = c.speedAt18 ? rail.nodes[i].b : rail.nodes[i].d;
      mine = speeds[i];
      other = 100;  // the other class's field: a lift ignores 18, a block takes 14 as a turn
    }
    Fields f = liftFields(kRail);
    if (std::strcmp(c.type, "WoodBlock") == 0) f.u32(10).u32(20).u32(30).u32(0);
    if (c.speedAt18) f = Fields().str(kRail);
    RailStage s({rail}, {c.type, c.record, {.y = 200.0f}, f.bytes});
    ASSERT_STAGE(s);
    auto* p = s.obj<MapObjRailBase>();
    ASSERT_NE(p, nullptr) << s.stage.mReport;
    for (int node = 0; node < 4; ++node) {
      ASSERT_GT(passesToReach(*p, node), 0) << "node " << node;
      EXPECT_FLOAT_EQ(p->mSpeed, expected[node]) << "heading for node " << node + 1;
    }
  }
}

// A rail the stage has not, or none: the platform stands at its placement and never vanishes.
TEST(MapObjRailBase, WithoutItsRailThePlatformStandsStill) {
  for (const char* name : {"no such rail", ""}) {
    SCOPED_TRACE(name);
    RailSpec rail = rowRail(kRail, 3, 0, 100);
    rail.nodes[0].flags = MapObjRailBase::kNodeVanish;
    RailStage s({rail}, {"NormalLift", "testlift", {.x = 5.0f, .y = 200.0f}, liftFields(name).bytes});
    ASSERT_STAGE(s);
    auto* p = s.obj<NormalLift>();
    ASSERT_NE(p, nullptr) << s.stage.mReport;
    EXPECT_FALSE(p->isDead());
    EXPECT_EQ(p->usableGraph(), nullptr);
    Stage::moves(*p, 300);
    EXPECT_FLOAT_EQ(p->mPosition.x, 5.0f);
    EXPECT_EQ(p->mVanishState, MapObjRailBase::kVanishNone);
    EXPECT_EQ(p->mVisible, 1);
  }
}

// On a curved ("S_") rail the platform follows the curve through every node and stays on it.
TEST(MapObjRailBase, OnACurvedRailItFollowsTheCurveNodeToNode) {
  RailSpec rail =
      kvr::fixtures::rail_chain("S_curve", {{0, 200, 0}, {300, 200, 200}, {600, 200, 0}, {900, 200, 200}}, false);
  for (RailNodeSpec& n : rail.nodes) n.b = 500;
  RailStage s({rail}, {"NormalLift", "testlift", {.x = 20.0f, .y = 200.0f, .z = 10.0f}, liftFields("S_curve").bytes});
  ASSERT_STAGE(s);
  auto* p = s.obj<NormalLift>();
  ASSERT_NE(p, nullptr) << s.stage.mReport;
  ASSERT_NE(p->usableGraph(), nullptr);
  EXPECT_FLOAT_EQ(p->mPosition.x, 0.0f) << "snapped onto its first node";
  EXPECT_EQ(p->mRailTracer->mCurrent, 1);
  EXPECT_FLOAT_EQ(p->mInitialPos.x, 20.0f) << "its reset goes back to the placement";
  Vec last = p->mPosition;
  float longestStep = 0.0f;
  int passes = 0;
  while (p->mRailTracer->mCurrent != 3 && passes < 2000) {
    Stage::moves(*p, 1);
    ++passes;
    const float dx = p->mPosition.x - last.x, dz = p->mPosition.z - last.z;
    longestStep = std::fmax(longestStep, std::sqrt(dx * dx + dz * dz));
    last = p->mPosition;
    EXPECT_FLOAT_EQ(p->mPosition.y, 200.0f);
  }
  EXPECT_EQ(p->mRailTracer->mCurrent, 3) << "passed nodes 1 and 2";
  EXPECT_GT(passes, 100) << "about 5 a pass over some 800 of curve";
  EXPECT_LT(longestStep, 15.0f);
}

// The body follows the platform: the player finds it under the platform's new place, and the
// stage's floor where it was.
TEST(MapObjRailBase, ItsBodyFollowsItAlongTheRail) {
  for (const char* type : {"NormalLift", "RailBlock"}) {
    SCOPED_TRACE(type);
    RailSpec rail = rowRail(kRail, 3, 0, 600);
    for (RailNodeSpec& n : rail.nodes) n.b = n.d = 1000;
    const bool lift = std::strcmp(type, "NormalLift") == 0;
    RailStage s({rail}, {type, lift ? "testlift" : "testblock", {.y = 200.0f},
                         lift ? liftFields(kRail).bytes : Fields().str(kRail).bytes});
    ASSERT_STAGE(s);
    auto* p = s.obj<MapObjRailBase>();
    ASSERT_NE(p, nullptr) << s.stage.mReport;
    Stage::moves(*p, 41);
    ASSERT_FLOAT_EQ(p->mPosition.x, 400.0f);
    TRuvio& player = s.stage.player({400.0f, 320.0f, 0.0f});
    probePlayerGround(player);
    ASSERT_NE(player.mGroundPoly, nullptr);
    EXPECT_EQ(player.mGroundPoly->mOwner, p);
    EXPECT_FLOAT_EQ(player.mGroundHeight, 320.0f);
    player.mPosition = {0.0f, 320.0f, 0.0f};
    probePlayerGround(player);
    EXPECT_FLOAT_EQ(player.mGroundHeight, 0.0f) << "nothing left at its start";
  }
}

// Counting up (state 1, which a derived platform enters) it stands still until its timer reaches
// 180, then runs, shown.
TEST(MapObjRailBase, CountingUpItStandsStillUntil180ThenRuns) {
  RailSpec rail = rowRail(kRail, 3, 0, 300);
  for (RailNodeSpec& n : rail.nodes) n.d = 1000;
  RailStage s({rail}, {"RailBlock", "testblock", {.y = 200.0f}, Fields().str(kRail).bytes});
  ASSERT_STAGE(s);
  auto* p = s.obj<RailBlock>();
  ASSERT_NE(p, nullptr) << s.stage.mReport;
  p->mVanishState = MapObjRailBase::kVanishReappear;
  p->mVanishTimer = 100;
  int still = 0;
  while (p->mVanishState == MapObjRailBase::kVanishReappear && still < 1000) {
    Stage::moves(*p, 1);
    ++still;
    if (p->mVanishState == MapObjRailBase::kVanishReappear) { EXPECT_FLOAT_EQ(p->mPosition.x, 0.0f); }
  }
  EXPECT_EQ(still, 81) << "80 passes counting 100 up to 180, then one that ends it and runs";
  EXPECT_EQ(p->mVanishTimer, MapObjRailBase::kVanishFrames);
  EXPECT_EQ(p->mVisible, 1);
  Stage::moves(*p, 5);
  EXPECT_GT(p->mPosition.x, 0.0f);
}

// ---- Halting and the rider ----------------------------------------------------------------------

// A lift halts at a node with 0x100 and starts again only when the player lands on it with the
// landing status 0x200 and without 0x200000.
TEST(MapObjRailBase, AHaltedLiftStartsWhenThePlayerLandsOnIt) {
  struct Case {
    const char* what;
    std::uint32_t status;
    float playerX;
    bool starts;
  };
  const Case cases[] = {
      {"landing", 0x200, 200.0f, true},
      {"landing with 0x200000", 0x200 | 0x200000, 200.0f, false},
      {"standing without the landing bit", 0x0, 200.0f, false},
      {"landing beside it", 0x200, 600.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RailSpec rail = rowRail(kRail, 4, 0, 200);
    for (RailNodeSpec& n : rail.nodes) n.b = 1000;
    rail.nodes[1].flags = MapObjRailBase::kNodeHalt;
    RailStage s({rail}, {"NormalLift", "testlift", {.y = 200.0f}, liftFields(kRail).bytes});
    ASSERT_STAGE(s);
    auto* p = s.obj<NormalLift>();
    ASSERT_NE(p, nullptr) << s.stage.mReport;
    ASSERT_GT(passesToReach(*p, 1), 0);
    EXPECT_TRUE(p->isHalted());
    Stage::moves(*p, 30);
    ASSERT_FLOAT_EQ(p->mPosition.x, 200.0f) << "halted on the node";
    TRuvio& player = s.stage.player({c.playerX, 320.0f, 0.0f});
    probePlayerGround(player);
    player.mStatus = c.status;
    Stage::moves(*p, 1);
    Stage::moves(*p, 3);
    EXPECT_EQ(!p->isHalted(), c.starts);
    EXPECT_EQ(p->mPosition.x > 200.0f, c.starts) << p->mPosition.x;
    EXPECT_EQ((p->mRailFlags & MapObjRailBase::kRailRidden) != 0, c.starts);
  }
}

// A platform placed at a node with 0x80 waits there for the player from the start.
TEST(MapObjRailBase, ANodeWith0x80HoldsAPlatformPlacedOnIt) {
  for (std::uint32_t flags : {0x80u, 0x0u}) {
    SCOPED_TRACE(flags);
    RailSpec rail = rowRail(kRail, 3, 0, 200);
    rail.nodes[0].flags = flags;
    RailStage s({rail}, {"RailBlock", "testblock", {.y = 200.0f}, Fields().str(kRail).bytes});
    ASSERT_STAGE(s);
    auto* p = s.obj<RailBlock>();
    ASSERT_NE(p, nullptr) << s.stage.mReport;
    EXPECT_EQ(p->isHalted(), flags != 0);
    Stage::moves(*p, 20);
    EXPECT_EQ(p->mPosition.x > 0.0f, flags == 0) << p->mPosition.x;
  }
}

// ---- Vanishing ----------------------------------------------------------------------------------

// Visibility over the 180 vanishing passes, the director's frame counter starting at 64 on the
// first: 1 visible, 0 not.
std::string blinkPattern(MapObjRailBase& p, TRuvDirector* director) {
  std::string seen;
  for (int k = 0; k < 180; ++k) {
    if (director != nullptr) director->mTick = 64u + static_cast<std::uint32_t>(k);
    Stage::moves(p, 1);
    seen += p.mVisible != 0 ? '1' : '0';
  }
  return seen;
}

// At a node with 0x1000 the lift stands still for 180 passes: in the first 90 it is hidden one
// frame-counter quarter in four (every fourth group of 4 frames), in the last 90 every other one;
// its body stays. Then it is back at its start, shown.
TEST(MapObjRailBase, AtAVanishNodeItBlinksFasterInItsLast90PassesThenReturns) {
  ::testing::internal::CaptureStdout();
  auto director = std::make_unique<TRuvDirector>();
  ::testing::internal::GetCapturedStdout();
  RailSpec rail = rowRail(kRail, 4, 0, 100);
  for (RailNodeSpec& n : rail.nodes) n.b = 1000;
  rail.nodes[2].flags = MapObjRailBase::kNodeVanish;
  RailStage s({rail}, {"NormalLift", "testlift", {.x = 0.0f, .y = 200.0f}, liftFields(kRail).bytes});
  ASSERT_STAGE(s);
  auto* p = s.obj<NormalLift>();
  ASSERT_NE(p, nullptr) << s.stage.mReport;
  ASSERT_GT(passesToReach(*p, 2), 0);
  ASSERT_EQ(p->mVanishState, MapObjRailBase::kVanishOut);
  EXPECT_EQ(p->mPauseFrames, 0) << "a pause of 0xFFFF is none";
  const std::string seen = blinkPattern(*p, director.get());
  const std::string slow = seen.substr(0, 90), fast = seen.substr(90);
  EXPECT_EQ(slow.substr(0, 32), "00001111111111110000111111111111") << slow;
  EXPECT_EQ(std::count(slow.begin(), slow.end(), '1'), 66) << slow;
  EXPECT_EQ(fast.substr(0, 18), "001111000011110000") << fast;
  EXPECT_EQ(std::count(fast.begin(), fast.end(), '1'), 44) << fast;
  EXPECT_FLOAT_EQ(p->mPosition.x, 200.0f) << "it stood on the node";
  EXPECT_TRUE(bodyIn(*p)) << "its body stays while it blinks";
  EXPECT_EQ(p->mVanishTimer, 0);
  Stage::moves(*p, 1);
  EXPECT_EQ(p->mVanishState, MapObjRailBase::kVanishNone);
  EXPECT_EQ(p->mVisible, 1);
  EXPECT_LT(p->mPosition.x, 15.0f) << "back at its start";
  EXPECT_GT(passesToReach(*p, 1), 0) << "and running again";
}

// Without a director (frame 0) a vanishing platform is never shown.
TEST(MapObjRailBase, WithoutAFrameCounterAVanishingPlatformIsHidden) {
  RailSpec rail = rowRail(kRail, 3, 0, 100);
  rail.nodes[1].flags = MapObjRailBase::kNodeVanish;
  RailStage s({rail}, {"RailBlock", "testblock", {.y = 200.0f}, Fields().str(kRail).bytes});
  ASSERT_STAGE(s);
  auto* p = s.obj<RailBlock>();
  ASSERT_NE(p, nullptr) << s.stage.mReport;
  ASSERT_GT(passesToReach(*p, 1), 0);
  ASSERT_EQ(p->mVanishState, MapObjRailBase::kVanishOut);
  EXPECT_EQ(blinkPattern(*p, nullptr), std::string(180, '0'));
}

// A node with 0x800 and 0x1000: the lift waits there (shown), blinks 180 passes, reappears at its
// start hidden for the node's pause, then runs.
TEST(NormalLift, WaitsThenVanishesAtOneNodeAndPausesHiddenAtItsStart) {
  RailSpec rail = rowRail(kRail, 4, 0, 100);
  for (RailNodeSpec& n : rail.nodes) n.b = 1000;
  rail.nodes[2].flags = static_cast<std::uint32_t>(NormalLift::kNodeWait) | static_cast<std::uint32_t>(MapObjRailBase::kNodeVanish);
  rail.nodes[2].a = 20;  // wait
  rail.nodes[2].c = 30;  // pause
  RailStage s({rail}, {"NormalLift", "testlift", {.y = 200.0f}, liftFields(kRail).bytes});
  ASSERT_STAGE(s);
  auto* p = s.obj<NormalLift>();
  ASSERT_NE(p, nullptr) << s.stage.mReport;
  ASSERT_GT(passesToReach(*p, 2), 0);
  EXPECT_EQ(p->mWaitFrames, 20);
  EXPECT_EQ(p->mPauseFrames, 30);
  int waited = 0, blinked = 0, paused = 0;
  while (p->mWaitFrames != 0 && waited < 1000) {
    Stage::moves(*p, 1);
    ++waited;
    EXPECT_EQ(p->mVisible, 1);
    EXPECT_EQ(p->mVanishTimer, MapObjRailBase::kVanishFrames);
  }
  while (p->mVanishState == MapObjRailBase::kVanishOut && blinked < 1000) {
    Stage::moves(*p, 1);
    ++blinked;
    if (p->mVanishState == MapObjRailBase::kVanishOut) { EXPECT_FLOAT_EQ(p->mPosition.x, 200.0f); }
  }
  EXPECT_EQ(waited, 20);
  EXPECT_EQ(blinked, 181) << "180 passes of blinking, then the reset";
  EXPECT_TRUE(p->isPausing());
  const float startX = p->mPosition.x;
  EXPECT_LT(startX, 1.0f);
  while (p->isPausing() && paused < 1000) {
    Stage::moves(*p, 1);
    ++paused;
    EXPECT_FLOAT_EQ(p->mPosition.x, startX) << "hidden, it stays";
  }
  EXPECT_EQ(paused, 30);
  Stage::moves(*p, 2);
  EXPECT_GT(p->mPosition.x, startX) << "then it runs";
}

// ---- Lift fields --------------------------------------------------------------------------------

// A collision value above 0 gives every triangle of the body kind 7, the lift as owner and the
// value truncated as attribute; 0 or below keeps the file's kinds.
TEST(NormalLift, ACollisionValueAbove0MarksItsTriangles) {
  struct Case {
    float value;
    std::uint16_t kind;
    std::int16_t attribute;
  };
  const Case cases[] = {{3.7f, 7, 3}, {0.0f, 0, 0}, {-2.0f, 0, 0}, {1.0e9f, 7, 32767}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    RailStage s({rowRail(kRail, 3, 0, 100)}, {"NormalLift", "testlift", {.y = 200.0f}, liftFields(kRail, c.value).bytes});
    ASSERT_STAGE(s);
    auto* p = s.obj<NormalLift>();
    ASSERT_NE(p, nullptr) << s.stage.mReport;
    ASSERT_TRUE(bodyIn(*p));
    const TCollisionBody* body = p->mCollision->mActive;
    ASSERT_GT(body->triangleCount(), 0u);
    for (std::uint32_t i = 0; i < body->triangleCount(); ++i) {
      EXPECT_EQ(body->triangles()[i].mKind, c.kind);
      if (c.kind == 7) { EXPECT_EQ(body->triangles()[i].mAttribute, c.attribute); }
    }
  }
}

// A record cut before its rail name or its lift fields, or with a value that is no number, is
// refused under its names and the object stays dead.
TEST(NormalLift, ACutOrBadRecordIsRefused) {
  struct Case {
    const char* type;
    const char* record;
    std::vector<std::uint8_t> extra;
    const char* said;
  };
  const Case cases[] = {
      {"NormalLift", "testlift", {}, "cut short"},
      {"NormalLift", "testlift", Fields().str(kRail).bytes, "cut short"},
      {"NormalLift", "testlift", Fields().str(kRail).f32(std::numeric_limits<float>::quiet_NaN()).bytes,
       "has a lift collision value that is not a number"},
      {"WoodBlock", "testwood", Fields().str(kRail).f32(0.0f).u32(1).bytes, "cut short"},
      {"RailBlock", "testblock", Fields().u16(9).bytes, "cut short"},
      {"RollBlock", "testboard", {0, 0}, "cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.said);
    RailStage s({rowRail(kRail, 3, 0, 100)}, {c.type, c.record, {.y = 200.0f}, c.extra});
    auto* p = s.obj<MapObjBase>();
    ASSERT_NE(p, nullptr) << s.stage.mReport;
    EXPECT_TRUE(p->isDead());
    EXPECT_TRUE(p->mRecordRefused);
    EXPECT_NE(s.stage.mReport.find(c.said), std::string::npos) << s.stage.mReport;
    EXPECT_NE(s.stage.mReport.find(std::string(c.record) + " (obj)"), std::string::npos) << s.stage.mReport;
  }
}

// ---- Rail block ---------------------------------------------------------------------------------

// The block turns toward the angles of the node it heads for; at a halted node it forgets the
// turns it made and stands with its placement's rotation.
TEST(RailBlock, OnAHaltedNodeItForgetsItsTurn) {
  struct Case {
    float yaw;
    std::uint32_t secondFlags;
    float expectedYaw;
  };
  const Case cases[] = {{0.0f, MapObjRailBase::kNodeHalt, 0.0f}, {30.0f, MapObjRailBase::kNodeHalt, 30.0f},
                        {0.0f, 0u, 90.0f}, {30.0f, 0u, 120.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.yaw) + (c.secondFlags != 0 ? " halted" : " running"));
    RailSpec rail = rowRail(kRail, 5, 0, 100);
    for (RailNodeSpec& n : rail.nodes) n.d = 1000;
    rail.nodes[1].b = 90;  // a quarter turn about y on the way to node 1
    rail.nodes[2].b = 0;
    rail.nodes[2].flags = c.secondFlags;
    rail.nodes[3].b = 0;
    RailStage s({rail}, {"RailBlock", "testblock", {.y = 200.0f, .ry = c.yaw}, Fields().str(kRail).bytes});
    ASSERT_STAGE(s);
    auto* p = s.obj<RailBlock>();
    ASSERT_NE(p, nullptr) << s.stage.mReport;
    ASSERT_GT(passesToReach(*p, 0), 0);
    EXPECT_FLOAT_EQ(p->mTurnRate.y, 9.0f) << "90 degrees over 10 passes";
    Stage::moves(*p, 4);
    EXPECT_FLOAT_EQ(p->mTurnAngle.y, 36.0f);
    EXPECT_NEAR(p->mRotation.y, std::fmod(c.yaw + 36.0f, 360.0f), 1e-3f);
    ASSERT_GT(passesToReach(*p, 2), 0);
    EXPECT_EQ(p->isHalted(), c.secondFlags != 0);
    Mtx shown, want;
    p->turnMatrix(shown);
    makeRotMtxDeg(want, 0.0f, c.expectedYaw, 0.0f);
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col) EXPECT_NEAR(shown[r][col], want[r][col], 2e-3f) << r << "," << col;
    EXPECT_FLOAT_EQ(p->mTurnAngle.y, 0.0f);
  }
}

// A target is reached the short way: 270 is a quarter turn back.
TEST(RailBlock, TurnsTheShortWayToItsTarget) {
  struct Case {
    std::uint16_t target;
    float rate;
  };
  const Case cases[] = {{90, 9.0f}, {270, -9.0f}, {180, 18.0f}, {450, 9.0f}, {0, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    RailSpec rail = rowRail(kRail, 3, 0, 100);
    for (RailNodeSpec& n : rail.nodes) n.d = 1000;
    rail.nodes[1].a = c.target;
    RailStage s({rail}, {"RailBlock", "testblock", {.y = 200.0f}, Fields().str(kRail).bytes});
    ASSERT_STAGE(s);
    auto* p = s.obj<RailBlock>();
    ASSERT_NE(p, nullptr) << s.stage.mReport;
    ASSERT_GT(passesToReach(*p, 0), 0);
    EXPECT_FLOAT_EQ(p->mTurnRate.x, c.rate);
  }
}

// ---- Wood block ---------------------------------------------------------------------------------

// Vanishing, the block's colour fades from the record's over 180 passes (alpha with it); then it
// bursts and is back at its start in its full colour.
TEST(WoodBlock, FadesItsColourWhileVanishingAndComesBackWhole) {
  RailSpec rail = rowRail(kRail, 3, 0, 100);
  rail.nodes[1].flags = MapObjRailBase::kNodeVanish;
  rail.nodes[1].b = rail.nodes[2].b = 1000;
  const Fields f = liftFields(kRail).u32(0x11223390).u32(0xFF60).u32(0x30).u32(77);
  RailStage s({rail}, {"WoodBlock", "testwood", {.y = 200.0f}, f.bytes});
  ASSERT_STAGE(s);
  auto* p = s.obj<WoodBlock>();
  ASSERT_NE(p, nullptr) << s.stage.mReport;
  EXPECT_EQ(p->mBaseColor.r, 0x90);
  EXPECT_EQ(p->mBaseColor.g, 0x60);
  EXPECT_EQ(p->mBaseColor.b, 0x30);
  EXPECT_EQ(p->mBaseColor.a, 255);
  ASSERT_GT(passesToReach(*p, 1), 0);
  struct Point {
    int passes;
    std::int16_t r, a;
  };
  // After n passes the timer is 180 - n: 144 × t / 180 and 255 × t / 180, truncated.
  const Point points[] = {{1, 143, 253}, {89, 72, 128}, {179, 0, 1}, {180, 0, 0}};
  int done = 0;
  for (const Point& pt : points) {
    Stage::moves(*p, pt.passes - done);
    done = pt.passes;
    SCOPED_TRACE(pt.passes);
    EXPECT_EQ(p->mShownColor.r, pt.r);
    EXPECT_EQ(p->mShownColor.a, pt.a);
    EXPECT_EQ(p->mVisible, 1) << "it fades, it does not blink";
    EXPECT_FLOAT_EQ(p->mPosition.x, 100.0f);
  }
  Stage::moves(*p, 1);
  EXPECT_EQ(p->mVanishState, MapObjRailBase::kVanishNone);
  EXPECT_LT(p->mPosition.x, 15.0f) << "back at its start";
  Stage::moves(*p, 1);
  EXPECT_EQ(p->mShownColor.r, 0x90);
  EXPECT_EQ(p->mShownColor.a, 255);
}

// ---- Turning board ------------------------------------------------------------------------------

// The board's angle turns by the scene value ÷ 100 each pass and wraps into [0, 360): −150 turns
// −1.5 a pass through 358.5. Its matrix turns the board's x axis about z by the angle.
TEST(RollBlock, TurnsByItsRateAndWrapsInto0To360) {
  struct Case {
    std::int32_t value;
    int passes;
    float angle;
  };
  const Case cases[] = {{-150, 1, 358.5f}, {-150, 2, 357.0f}, {-150, 60, 270.0f}, {250, 3, 7.5f},
                        {36000, 1, 0.0f},  {9000, 5, 90.0f},  {0, 10, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " x" + std::to_string(c.passes));
    RailStage s({rowRail(kRail, 2, 0, 100)},
                {"RollBlock", "testboard", {.x = 500.0f, .y = 100.0f}, Fields().u32(static_cast<std::uint32_t>(c.value)).bytes});
    ASSERT_STAGE(s);
    auto* b = s.obj<RollBlock>();
    ASSERT_NE(b, nullptr) << s.stage.mReport;
    EXPECT_FLOAT_EQ(b->mSpeed, static_cast<float>(c.value) * 0.01f);
    Stage::moves(*b, c.passes);
    EXPECT_NEAR(b->mRollAngle, c.angle, 1e-3f);
    EXPECT_GE(b->mRollAngle, 0.0f);
    EXPECT_LT(b->mRollAngle, 360.0f);
    Mtx m;
    b->boardMatrix(m);
    const float rad = c.angle * 0.017453292f;
    EXPECT_NEAR(m[0][0], std::cos(rad), 2e-3f);
    EXPECT_NEAR(m[1][0], std::sin(rad), 2e-3f);
    EXPECT_FLOAT_EQ(m[0][3], 500.0f);
  }
}

// A board that does not turn still places its body every pass: moved by hand, the player finds it
// at its new place.
TEST(RollBlock, AStillBoardPlacesItsBodyEveryPass) {
  RailStage s({rowRail(kRail, 2, 0, 100)}, {"RollBlock", "testboard", {.x = 500.0f, .y = 100.0f}, Fields().u32(0).bytes});
  ASSERT_STAGE(s);
  auto* b = s.obj<RollBlock>();
  ASSERT_NE(b, nullptr) << s.stage.mReport;
  Stage::moves(*b, 1);
  TRuvio& player = s.stage.player({500.0f, 220.0f, 0.0f});
  probePlayerGround(player);
  ASSERT_NE(player.mGroundPoly, nullptr);
  EXPECT_EQ(player.mGroundPoly->mOwner, b);
  b->mPosition.x = -500.0f;
  Stage::moves(*b, 1);
  player.mPosition = {-500.0f, 220.0f, 0.0f};
  probePlayerGround(player);
  ASSERT_NE(player.mGroundPoly, nullptr);
  EXPECT_EQ(player.mGroundPoly->mOwner, b);
  EXPECT_FLOAT_EQ(player.mGroundHeight, 220.0f);
}

// ---- Readers ------------------------------------------------------------------------------------

TEST(RailFields, ReadersTakeTheirFieldsAndRefuseCutOrBadOnes) {
  {
    const std::vector<std::uint8_t> b = Fields().str(std::string(300, 'r')).u32(7).bytes;
    ZSPMemoryInputStream in(b.data(), static_cast<std::int32_t>(b.size()));
    char name[MapObjRailBase::kRailNameBytes + 1];
    const char* why = nullptr;
    ASSERT_TRUE(readRailName(in, name, sizeof name, &why));
    EXPECT_EQ(std::strlen(name), 256u) << "kept to 256 bytes, the rest read past";
    std::int32_t after = 0;
    ASSERT_TRUE(readRecordS32(in, &after));
    EXPECT_EQ(after, 7);
  }
  struct Case {
    std::vector<std::uint8_t> bytes;
    int reader;  // 0 rail name, 1 collision value, 2 colour, 3 rate
    bool ok;
    float value;
  };
  const Case cases[] = {
      {Fields().str("abc").bytes, 0, true, 0.0f},
      {{0, 5, 'a'}, 0, false, 0.0f},
      {{0}, 0, false, 0.0f},
      {Fields().f32(2.5f).bytes, 1, true, 2.5f},
      {Fields().f32(std::numeric_limits<float>::infinity()).bytes, 1, false, 0.0f},
      {{0, 0, 0}, 1, false, 0.0f},
      {Fields().u32(0x1FF).u32(0x80).u32(0x7F).u32(0).bytes, 2, true, 0.0f},
      {Fields().u32(1).u32(2).u32(3).bytes, 2, false, 0.0f},
      {Fields().u32(static_cast<std::uint32_t>(-150)).bytes, 3, true, -1.5f},
      {Fields().u32(0x7FFFFFFF).bytes, 3, true, 21474836.0f},
      {{1, 2}, 3, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "reader " << c.reader << " of " << c.bytes.size() << " bytes");
    ZSPMemoryInputStream in(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    const char* why = nullptr;
    bool ok = false;
    float value = 0.0f;
    std::uint8_t rgb[3] = {};
    char name[MapObjRailBase::kRailNameBytes + 1];
    switch (c.reader) {
    case 0: ok = readRailName(in, name, sizeof name, &why); break;
    case 1: ok = readLiftCollisionValue(in, &value, &why); break;
    case 2: ok = readWoodBlockColour(in, rgb, &why); break;
    default: ok = readRollSpeed(in, &value, &why); break;
    }
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(why == nullptr, c.ok) << (why != nullptr ? why : "");
    if (c.ok && c.reader == 0) { EXPECT_STREQ(name, "abc"); }
    if (c.ok && c.reader == 2) {
      EXPECT_EQ(rgb[0], 0xFF);
      EXPECT_EQ(rgb[1], 0x80);
      EXPECT_EQ(rgb[2], 0x7F);
    }
    if (c.ok && (c.reader == 1 || c.reader == 3)) { EXPECT_FLOAT_EQ(value, c.value); }
  }
}

}  // namespace rail_objects_test
