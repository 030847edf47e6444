// The map-object base: scene records read as their record's flags ask, damaged records refused,
// the hit cylinders and height offset from the record, appearing and dying, messages, touches,
// collision that follows while touched, and the world held still during a talk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "MapObj/MapObjBase.h"
#include "MapObj/MapObjData.h"
#include "System/RuvDirector.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zmath/ZMath.h"
#include "Zstream/ZSPStream.h"
#include "port/region.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/map/col_writer.h"
#include "tools/fixtures/map/event_writer.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"

namespace {

KVR_TEST_ROOT_HEAP();

using namespace kvr::fixtures;
using Bytes = std::vector<uint8_t>;

// Matrices are built through the game's sine table.
const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

// ---- The records of the test table ---------------------------------------------------------------

constexpr MapObjHitSize kPlainSize[] = {{50.0f, 100.0f, 40.0f, 80.0f}};
constexpr MapObjHitInfo kPlainHit = {1, 0, 0.0f, kPlainSize};
constexpr MapObjHitSize kPoleSize[] = {{0.0f, 0.0f, 10.0f, 0.0f}};
constexpr MapObjHitInfo kPoleHit = {1, 0, 0.0f, kPoleSize};
constexpr MapObjHitInfo kSunkHit = {1, 0, -100.0f, kPlainSize};
constexpr MapObjCollisionEntry kBoxBodies[] = {{"box", 1}};
constexpr MapObjCollisionInfo kBoxCollision = {1, 1, kBoxBodies};

constexpr MapObjData kPlain = {"plain", 0x40000001, nullptr, nullptr, nullptr, &kPlainHit, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0.0f, 0};
constexpr MapObjData kPole = {"pole", 0x4000002F, nullptr, nullptr, nullptr, &kPoleHit, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0.0f, 0x1C0};
constexpr MapObjData kSunk = {"sunk", 0x40000002, nullptr, nullptr, nullptr, &kSunkHit, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0.0f, 0};
constexpr MapObjData kTouchBox = {"touchbox", 0x40000003, nullptr, nullptr, nullptr, &kPlainHit, &kBoxCollision,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, 0.0f, 0x2};
constexpr MapObjData kFullBox = {"fullbox", 0x40000004, nullptr, nullptr, nullptr, &kPlainHit, &kBoxCollision,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, 0.0f, 0x0};
constexpr MapObjData kSrtBox = {"srtbox", 0x40000005, nullptr, nullptr, nullptr, &kPlainHit, &kBoxCollision,
                                nullptr, nullptr, nullptr, nullptr, nullptr, 0.0f, 0x4};
constexpr const MapObjData* kTable[] = {&kPlain, &kPole, &kSunk, &kTouchBox, &kFullBox, &kSrtBox, nullptr};

// The test table for the life of a test; the stage's collision files when it has a map.
class Stage {
public:
  explicit Stage(bool withMap = false) {
    setMapObjDataTable(kTable);
    if (!withMap) return;
    ArchiveBuilder builder("scene");
    const size_t folder = builder.addDirectory(0, "mapobj");
    builder.addFile(folder, "box.col", building_col(0.0f, 0.0f, 20.0f, 0.0f));
    mScene = std::make_unique<Mounted>(builder);
    ::testing::internal::CaptureStdout();
    mMap = std::make_unique<TMap>("map");
    MapSceneData data;
    data.columns = 8;
    data.entries = 4096;
    const Bytes block = map_scene_block(data).build();
    ZSPMemoryInputStream parent(block.data(), static_cast<int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    if (TNameRef::readBlockHeader(parent, sub) != nullptr) mMap->load(sub);
    ::testing::internal::GetCapturedStdout();
  }
  ~Stage() {
    mMap.reset();
    mScene.reset();
    setMapObjDataTable(nullptr);
  }
  void frame() {
    TGfxContext* none = nullptr;
    if (mMap != nullptr) mMap->perform(kZSGPassControl, *none);
  }
  bool ready() const { return mScene == nullptr || (mScene->ok() && mMap != nullptr); }
  // The ground height under (x, z) from high above.
  float ground(float x, float z) const {
    const TCollisionTriangle* t;
    return mMap->checkGround(x, 5000.0f, z, &t);
  }

private:
  std::unique_ptr<Mounted> mScene;
  std::unique_ptr<TMap> mMap;
};

// An actor that records the messages it gets.
struct Listener : TLiveActor {
  explicit Listener(std::uint32_t kind) : TLiveActor("listener") { mActorKind = kind; }
  bool receiveMessage(HitActor* sender, std::uint32_t message) override {
    messages.push_back(message);
    return true;
  }
  std::vector<std::uint32_t> messages;
};

// An actor that answers message 8 by killing the map object that sent it.
struct KillsBack : Listener {
  KillsBack() : Listener(0) {}
  bool receiveMessage(HitActor* sender, std::uint32_t message) override {
    Listener::receiveMessage(sender, message);
    if (message == MapObjBase::kMsgLost && messages.size() < 4) {
      if (auto* obj = dynamic_cast<MapObjBase*>(sender)) obj->kill();
    }
    return true;
  }
};

// A map object that records its hooks and takes water as told.
struct Probe : MapObjBase {
  Probe() : MapObjBase("probe") {}
  bool hitByWater(HitActor* sender) override {
    waterFrom.push_back(sender);
    return takesWater;
  }
  void controlWhileDead() override { ++deadPasses; }
  void calcExtra() override { ++calcPasses; }
  void executeState() override {
    MapObjBase::executeState();
    mFrameMove.x += step;
  }
  std::vector<HitActor*> waterFrom;
  bool takesWater = true;
  int deadPasses = 0;
  int calcPasses = 0;
  float step = 0.0f;
};

struct LoadResult {
  std::int32_t remaining = -1;
  bool error = false;
  std::string report;
};

// Loads the block's body into the object (less `drop` bytes at its end).
template <class T>
LoadResult loadInto(T& object, const SceneBlock& block, std::int32_t drop = 0) {
  const Bytes bytes = block.build();
  ZSPMemoryInputStream parent(bytes.data(), static_cast<int32_t>(bytes.size()));
  ZSPMemoryInputStream sub;
  LoadResult r;
  if (TNameRef::readBlockHeader(parent, sub) == nullptr) return r;
  std::vector<uint8_t> body(static_cast<size_t>(sub.remaining()));
  sub.read(body.data(), static_cast<int32_t>(body.size()));
  body.resize(body.size() - static_cast<size_t>(drop));
  ZSPMemoryInputStream in(body.data(), static_cast<int32_t>(body.size()));
  ::testing::internal::CaptureStdout();
  object.load(in);
  r.report = ::testing::internal::GetCapturedStdout();
  r.remaining = in.remaining();
  r.error = in.hasError();
  return r;
}

MapObjRecord record(const std::string& objName, SceneActorPlace place = {}) {
  MapObjRecord r;
  r.name = "scene-obj";
  r.objName = objName;
  r.place = place;
  return r;
}

// ---- Scene records --------------------------------------------------------------------------------

TEST(MapObjBaseLoad, RecordsReadAsTheirFlagsAsk) {
  Stage stage;
  struct Case {
    const char* what;
    MapObjRecord rec;
    std::optional<float> trailing;  // a float after the record, not part of it
    std::int32_t remaining;
    float attackHeight, damageHeight;
    std::uint32_t hitFlagsClear;  // hit flags that must be clear
  };
  MapObjRecord plain = record("plain", {0, 0, 0, 0, 0, 0, 2, 3, 1});
  MapObjRecord pole = record("pole");
  pole.hitHeight = 300.0f;
  const Case cases[] = {
      // Sizes at scale (2, 3, 1): radii × 2, heights × 3.
      {"no hit height", plain, std::nullopt, 0, 300.0f, 240.0f, MapObjBase::kHitNotTarget | MapObjBase::kHitNoAttack},
      {"the next record starts after the name", plain, 7.0f, 4, 300.0f, 240.0f, 0},
      {"the hit height of flag 0x80", pole, std::nullopt, 0, 300.0f, 300.0f,
       MapObjBase::kHitNoAttack | MapObjBase::kHitNotTarget},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneBlock block = map_obj_block(c.rec);
    if (c.trailing) block.f32(*c.trailing);
    Probe obj;
    const LoadResult r = loadInto(obj, block);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.remaining, c.remaining);
    EXPECT_STREQ(obj.mMapObjName, c.rec.objName.c_str());
    EXPECT_EQ(obj.mState, MapObjBase::kStateAppeared);
    EXPECT_EQ(obj.mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
    EXPECT_FLOAT_EQ(obj.mAttackHeight, c.attackHeight);
    EXPECT_FLOAT_EQ(obj.mDamageHeight, c.damageHeight);
    EXPECT_EQ(obj.mHitFlags & c.hitFlagsClear, 0u);
  }
  // Scale (2, 3, 1): the body from the damage cylinder (its radius is above 0).
  Probe obj;
  loadInto(obj, map_obj_block(plain));
  EXPECT_FLOAT_EQ(obj.mAttackRadius, 100.0f);
  EXPECT_FLOAT_EQ(obj.mDamageRadius, 80.0f);
  EXPECT_FLOAT_EQ(obj.mBodyRadius, 80.0f);
  EXPECT_FLOAT_EQ(obj.mBodyHeight, 240.0f);
  EXPECT_EQ(obj.mActorKind, 0x40000001u);
  EXPECT_FLOAT_EQ(obj.mInitialScale.y, 3.0f);
}

TEST(MapObjBaseLoad, DamagedRecordsLeaveTheObjectDead) {
  Stage stage;
  MapObjRecord pole = record("pole");
  pole.hitHeight = 300.0f;
  MapObjRecord nanPole = pole;
  nanPole.hitHeight = std::nanf("");
  MapObjRecord negativePole = pole;
  negativePole.hitHeight = -5.0f;
  struct Case {
    const char* what;
    MapObjRecord rec;
    std::int32_t drop;
    const char* says;
  };
  const Case cases[] = {
      {"hit height missing", pole, 4, "hit height"},
      {"hit height cut", pole, 1, "hit height"},
      {"hit height not a number", nanPole, 0, "hit height"},
      {"hit height below 0", negativePole, 0, "hit height"},
      {"object name cut", record("plain"), 2, "object name"},
      {"no object name", record("plain"), 7, "object name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe obj;
    const LoadResult r = loadInto(obj, map_obj_block(c.rec), c.drop);
    EXPECT_TRUE(obj.isDead());
    EXPECT_NE(r.report.find("scene-obj"), std::string::npos) << r.report;
    EXPECT_NE(r.report.find(c.says), std::string::npos) << r.report;
  }
  // A count no record can hold: a name of 65535 bytes in a short record.
  SceneBlock absurd("MapObjBase", "scene-obj");
  scene_position(absurd, 0, 0, 0);
  absurd.f32(0).f32(0).f32(0).f32(1).f32(1).f32(1).str("");
  scene_light_map(absurd, {});
  absurd.u16(0xFFFF).u32(0x41424344);
  Probe obj;
  const LoadResult r = loadInto(obj, absurd);
  EXPECT_TRUE(obj.isDead());
  EXPECT_NE(r.report.find("object name"), std::string::npos) << r.report;
}

// A name missing from the table gets the end record: it is named in a report, stays dead and
// joins no manager.
TEST(MapObjBaseLoad, UnknownNamesStayDead) {
  Stage stage;
  Probe obj;
  const LoadResult r = loadInto(obj, map_obj_block(record("nothing-of-that-name")));
  EXPECT_EQ(obj.mObjData, mapObjEndRecord());
  EXPECT_EQ(obj.mActorKind, 0u);
  EXPECT_TRUE(obj.isDead());
  EXPECT_EQ(obj.mManager, nullptr);
  EXPECT_NE(r.report.find("[port] unknown map object nothing-of-that-name"), std::string::npos) << r.report;
  EXPECT_EQ(mapObjNameKey("ab"), static_cast<uint16_t>('a' * 3 + 'b'));
}

// Objects keep the record they were made with when the table is replaced or taken away; objects
// made after that see only the table in force.
TEST(MapObjBaseLoad, ObjectsOutliveATableSwap) {
  Stage stage;
  Probe before;
  loadInto(before, map_obj_block(record("plain", {0, 0, 0, 0, 0, 0, 2, 1, 1})));
  ASSERT_EQ(before.mObjData, &kPlain);
  constexpr const MapObjData* kOther[] = {&kPole, nullptr};
  for (const MapObjData* const* table : {kOther, static_cast<const MapObjData* const*>(nullptr)}) {
    setMapObjDataTable(table);
    before.kill();
    before.appear();
    before.setHitSize(0);
    EXPECT_EQ(before.mObjData, &kPlain);
    EXPECT_FLOAT_EQ(before.mAttackRadius, 100.0f);
    EXPECT_EQ(before.mState, MapObjBase::kStateAppeared);
    Probe after;
    loadInto(after, map_obj_block(record("plain")));
    EXPECT_EQ(after.mObjData, mapObjEndRecord());
    EXPECT_EQ(findMapObjData("pole"), table != nullptr ? &kPole : mapObjEndRecord());
  }
}

// Height offset −100 at scale.y 2: the object stands 200 below its scene position, its collision
// origin at the scene position.
TEST(MapObjBaseLoad, HeightOffsetLowersTheObject) {
  Stage stage;
  Probe obj;
  loadInto(obj, map_obj_block(record("sunk", {10, 500, 20, 0, 0, 0, 1, 2, 1})));
  EXPECT_FLOAT_EQ(obj.mYOffset, -200.0f);
  EXPECT_FLOAT_EQ(obj.mPosition.y, 300.0f);
  EXPECT_FLOAT_EQ(obj.mInitialPos.y, 500.0f);
  EXPECT_FLOAT_EQ(obj.distanceTo({10, 500, 20}), 0.0f);
  EXPECT_FLOAT_EQ(obj.distanceTo({13, 504, 20}), 5.0f);
  obj.mPosition = {0, 0, 0};
  obj.mScale = {5, 5, 5};
  obj.resetToInitial();
  EXPECT_FLOAT_EQ(obj.mPosition.y, 300.0f);
  EXPECT_FLOAT_EQ(obj.mPosition.x, 10.0f);
  EXPECT_FLOAT_EQ(obj.mScale.y, 2.0f);
}

// ---- Life cycle -----------------------------------------------------------------------------------

TEST(MapObjBaseLife, DyingAndAppearing) {
  Stage stage;
  Probe obj;
  loadInto(obj, map_obj_block(record("plain")));
  Listener held(0), holder(0);
  obj.mHeldObj = &held;
  held.mHolder = &obj;
  obj.mHolder = &holder;
  holder.mHeldObj = &obj;
  obj.mTimer = 9;
  obj.kill();
  EXPECT_EQ(obj.mState, MapObjBase::kStateDead);
  EXPECT_EQ(obj.mLiveFlag & 0xD9u, 0xD9u);
  EXPECT_EQ(obj.mLastSound, 0xFFFF);
  EXPECT_TRUE(obj.isAnimEnd());
  EXPECT_NE(obj.mHitFlags & MapObjBase::kHitNoCheck, 0u);
  EXPECT_EQ(obj.mTimer, 0);
  EXPECT_EQ(held.messages, std::vector<std::uint32_t>{8});
  EXPECT_EQ(holder.messages, std::vector<std::uint32_t>{8});
  EXPECT_EQ(obj.mHeldObj, nullptr);
  EXPECT_EQ(obj.mHolder, nullptr);

  TGfxContext* none = nullptr;
  obj.perform(kZSGPassControl, *none);
  obj.perform(kZSGPassControl, *none);
  EXPECT_EQ(obj.deadPasses, 2) << "a dead object's movement pass";

  obj.appear();
  EXPECT_EQ(obj.mState, MapObjBase::kStateAppeared);
  EXPECT_EQ(obj.mLiveFlag & (TLiveActor::LIVE_DEAD | TLiveActor::LIVE_NO_SHADOW), 0u);
  EXPECT_EQ(obj.mLiveFlag & (TLiveActor::LIVE_NO_GROUND_CHECK | TLiveActor::LIVE_AIRBORNE),
            TLiveActor::LIVE_NO_GROUND_CHECK | TLiveActor::LIVE_AIRBORNE);
  EXPECT_EQ(obj.mLastSound, 0);
  EXPECT_EQ(obj.mHitFlags & MapObjBase::kHitNoCheck, 0u);
  obj.mTimer = 3;
  obj.perform(kZSGPassControl, *none);
  EXPECT_EQ(obj.mTimer, 2);
  EXPECT_EQ(obj.deadPasses, 2);
}

// A partner that kills the object again when told it was let go gets one message, not an endless
// exchange.
TEST(MapObjBaseLife, APartnerThatKillsBackHearsOnce) {
  Stage stage;
  Probe obj;
  loadInto(obj, map_obj_block(record("plain")));
  KillsBack held, holder;
  obj.mHeldObj = &held;
  held.mHolder = &obj;
  obj.mHolder = &holder;
  holder.mHeldObj = &obj;
  obj.kill();
  EXPECT_EQ(held.messages, std::vector<std::uint32_t>{8});
  EXPECT_EQ(holder.messages, std::vector<std::uint32_t>{8});
  EXPECT_EQ(obj.mHeldObj, nullptr);
  EXPECT_EQ(obj.mHolder, nullptr);
  EXPECT_TRUE(obj.isDead());
}

// An object made at run time twice under the default actor name takes the newer object name.
TEST(MapObjBaseLife, ReinitialisedObjectsKeepAValidName) {
  Stage stage;
  // "地形オブジェ"
  static constexpr char kDefault[] = "\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46";
  Probe obj;
  obj.mName = kDefault;
  obj.initMapObjWithName("plain");
  EXPECT_STREQ(obj.mName, "plain");
  obj.initMapObjWithName("a-name-long-enough-to-need-another-block-of-memory-sunk");
  EXPECT_STREQ(obj.mName, "a-name-long-enough-to-need-another-block-of-memory-sunk");
  obj.initMapObjWithName("pole");
  EXPECT_STREQ(obj.mName, "pole");
  EXPECT_EQ(obj.mActorKind, 0x4000002Fu);
}

// ---- Messages and touches ----------------------------------------------------------------------

TEST(MapObjBaseMessages, WaterHitsHangingAndOthers) {
  Stage stage;
  Listener sender(0x80000000u);
  struct Case {
    const char* objName;
    std::uint32_t message;
    bool takesWater;
    bool taken;
    std::size_t waterCalls;
    bool holds;
  };
  const Case cases[] = {
      {"plain", 15, true, true, 1, false},  {"plain", 15, false, false, 1, false},
      {"plain", 5, true, false, 0, false},  {"pole", 5, true, true, 0, true},
      {"plain", 1, true, false, 0, false},  {"plain", 14, true, false, 0, false},
      {"pole", 11, true, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.objName) + " message " + std::to_string(c.message));
    Probe obj;
    loadInto(obj, map_obj_block(record(c.objName)));
    obj.takesWater = c.takesWater;
    EXPECT_EQ(obj.receiveMessage(&sender, c.message), c.taken);
    ASSERT_EQ(obj.waterFrom.size(), c.waterCalls);
    if (c.waterCalls != 0) {
      EXPECT_EQ(obj.waterFrom[0], &sender);
    }
    EXPECT_EQ(obj.mHeldObj == &sender, c.holds);
  }
  MapObjBase plain("plain");
  EXPECT_FALSE(plain.receiveMessage(&sender, 15)) << "the base takes no water";
}

TEST(MapObjBaseMessages, TouchesByTheTouchedActorsKind) {
  Stage stage;
  Probe obj;
  loadInto(obj, map_obj_block(record("plain")));
  Listener player(0x80000001u), enemy(0x10000002u), other(0x08000003u), mapObj(0x40000004u), item(0x20000005u);
  for (Listener* l : {&player, &enemy, &other, &mapObj, &item}) obj.addHit(l);
  obj.executeState();
  EXPECT_EQ(player.messages, std::vector<std::uint32_t>{14});
  EXPECT_EQ(enemy.messages, std::vector<std::uint32_t>{14});
  EXPECT_EQ(other.messages, std::vector<std::uint32_t>{14});
  EXPECT_TRUE(mapObj.messages.empty());
  EXPECT_TRUE(item.messages.empty());
}

// ---- Collision that follows ------------------------------------------------------------------------

// With flag 0x2 the body follows while an actor touches the object and for 4 movement passes after.
TEST(MapObjBaseCollision, FollowsWhileTouchedAndFourPassesAfter) {
  Stage stage(true);
  ASSERT_TRUE(stage.ready());
  Probe obj;
  const LoadResult r = loadInto(obj, map_obj_block(record("touchbox")));
  ASSERT_NE(obj.mCollision, nullptr) << r.report;
  ASSERT_NE(obj.mCollision->mActive, nullptr);
  TCollisionBody& body = *obj.mCollision->mActive;
  ASSERT_FALSE(body.isInactive()) << "body 0 entered at appearance";
  ASSERT_NE(body.mTriangles, nullptr) << r.report;
  Listener toucher(0);
  TGfxContext* none = nullptr;
  obj.step = 10.0f;  // the object moves 10 along X each pass
  auto pass = [&](bool touched) {
    obj.mHitCount = 0;
    if (touched) obj.addHit(&toucher);
    stage.frame();
    obj.perform(kZSGPassControl, *none);
  };
  pass(false);
  EXPECT_FLOAT_EQ(obj.mPosition.x, 10.0f);
  EXPECT_FLOAT_EQ(body.mLastPosition.x, 0.0f) << "untouched: the body stays";
  pass(true);
  EXPECT_FLOAT_EQ(body.mLastPosition.x, 20.0f);
  for (int after = 1; after <= 4; ++after) {
    pass(false);
    EXPECT_FLOAT_EQ(body.mLastPosition.x, 20.0f + 10.0f * after) << after;
  }
  pass(false);
  EXPECT_FLOAT_EQ(obj.mPosition.x, 70.0f);
  EXPECT_FLOAT_EQ(body.mLastPosition.x, 60.0f) << "the fifth pass after the touch";
}

// A body that follows by translation, or by its full matrix, stands under the object wherever the
// scene put it, frame after frame.
TEST(MapObjBaseCollision, BodiesStandWhereTheObjectStands) {
  for (const char* name : {"fullbox", "srtbox", "touchbox"}) {
    SCOPED_TRACE(name);
    Stage stage(true);
    ASSERT_TRUE(stage.ready());
    Probe obj;
    loadInto(obj, map_obj_block(record(name, {300, 100, -200, 0, 0, 0, 1, 1, 1})));
    ASSERT_NE(obj.mCollision, nullptr);
    Listener toucher(0);
    TGfxContext* none = nullptr;
    for (int i = 0; i < 3; ++i) {
      obj.mHitCount = 0;
      obj.addHit(&toucher);
      stage.frame();
      obj.perform(kZSGPassControl, *none);
      // The floor (40 x 40 at height 0 in its file) under the object, nowhere else.
      EXPECT_FLOAT_EQ(stage.ground(300, -200), 100.0f) << i;
      EXPECT_LT(stage.ground(600, -400), 0.0f) << i;
    }
    obj.step = 50.0f;
    stage.frame();
    obj.perform(kZSGPassControl, *none);
    EXPECT_FLOAT_EQ(stage.ground(350, -200), 100.0f);
    EXPECT_LT(stage.ground(290, -200), 0.0f);
  }
}

// Hidden: no calculation, no hit checks, no collision; shown again: all three back. The hidden flag
// is 0x8000 in the European program and 0x4000 in the others.
TEST(MapObjBaseCollision, HiddenObjectsLeaveTheCollision) {
  Stage stage(true);
  ASSERT_TRUE(stage.ready());
  Probe obj;
  loadInto(obj, map_obj_block(record("fullbox", {300, 100, -200, 0, 0, 0, 1, 1, 1})));
  const std::uint32_t hidden = port::game_behaviour() == port::kBehaviourEurope ? 0x8000u : 0x4000u;
  TGfxContext* none = nullptr;
  auto frame = [&] {
    stage.frame();
    obj.perform(kZSGPassControl | kZSGPassCalc, *none);
  };
  frame();
  EXPECT_FLOAT_EQ(stage.ground(300, -200), 100.0f);
  EXPECT_EQ(obj.calcPasses, 1);
  obj.hideObj();
  EXPECT_EQ(obj.mLiveFlag & 0xC000u, hidden);
  EXPECT_NE(obj.mHitFlags & MapObjBase::kHitNoCheck, 0u);
  frame();
  EXPECT_LT(stage.ground(300, -200), 0.0f);
  EXPECT_EQ(obj.calcPasses, 1);
  obj.showObj();
  EXPECT_EQ(obj.mLiveFlag & 0xC000u, 0u);
  EXPECT_EQ(obj.mHitFlags & MapObjBase::kHitNoCheck, 0u);
  frame();
  EXPECT_FLOAT_EQ(stage.ground(300, -200), 100.0f);
  EXPECT_EQ(obj.calcPasses, 2);
}

// During a talk in single play the object does not move, but its body still follows it.
TEST(MapObjBaseCollision, ATalkHoldsTheObjectButNotItsBody) {
  ::testing::internal::CaptureStdout();
  auto director = std::make_unique<TRuvDirector>();
  ::testing::internal::GetCapturedStdout();
  Stage stage(true);
  ASSERT_TRUE(stage.ready());
  Probe obj;
  loadInto(obj, map_obj_block(record("fullbox")));
  ASSERT_NE(obj.mCollision, nullptr);
  TCollisionBody& body = *obj.mCollision->mActive;
  TGfxContext* none = nullptr;
  obj.step = 10.0f;
  for (std::uint8_t demo : {TRuvDirector::kDemoTalkStart, TRuvDirector::kDemoTalking}) {
    director->mDemoState = demo;
    const float x = obj.mPosition.x;
    obj.mPosition.z += 5.0f;  // moved by someone else
    stage.frame();
    obj.perform(kZSGPassControl, *none);
    EXPECT_FLOAT_EQ(obj.mPosition.x, x) << int(demo);
    EXPECT_FLOAT_EQ(body.mLastPosition.z, obj.mPosition.z) << int(demo);
  }
  director->mDemoState = TRuvDirector::kDemoCamera;  // not a talk
  const float x = obj.mPosition.x;
  stage.frame();
  obj.perform(kZSGPassControl, *none);
  EXPECT_FLOAT_EQ(obj.mPosition.x, x + 10.0f);
  EXPECT_FLOAT_EQ(body.mLastPosition.x, obj.mPosition.x);
}

}  // namespace
