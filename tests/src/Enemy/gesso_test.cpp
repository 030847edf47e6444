// The squids over a synthetic stage (a floor, a water strip and a deadly strip), a synthetic squid
// model with its 23 animations, the real player and the real item manager: the placed yaw's sight
// and model offset, the spit's throw frame and the drop's goop on its tenth landed frame, the ring
// of five goop models and the water that takes none, the paralysing bounces, the water knock-off
// under the player, the surf death's board, the flip and the trace lines, and a manager without
// squids.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Camera/PolarSubCamera.h"
#include "Enemy/Conductor.h"
#include "Enemy/Gesso.h"
#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"
#include "Player/ModelWater.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/screenfx/Mirror.h"
#include "System/NameRefGen.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zstream/ZSPStream.h"
#include "port/automation.h"
#include "port/game_rand.h"
#include "tests/src/Enemy/recording_player.h"
#include "tests/src/Enemy/walker_stage.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"
#include "tools/fixtures/map/goop_writer.h"
#include "tools/fixtures/map/map_obj_writer.h"

namespace {

namespace fx = kvr::fixtures;

const std::string kManagerName = "squid test manager";
const std::string kCharacter = "squid test files";
constexpr std::uint16_t kWaterKind = 256;
// The floor at 0: plain for x below 800, water (kind 256) over 800..1600, deadly beyond.
constexpr float kWaterFrom = 800.0f;
constexpr float kDeadlyFrom = 1600.0f;

fx::ColFile terrain() {
  fx::ColFile t;
  fx::col_add_floor(t, 0, -3000, -3000, kWaterFrom, 3000, 0.0f);
  fx::col_add_floor(t, kWaterKind, kWaterFrom, -3000, kDeadlyFrom, 3000, 0.0f);
  fx::col_add_floor(t, 0, kDeadlyFrom, -3000, 3000, 3000, 0.0f);
  return t;
}

// The surf board in the item manager's pool (no model).
constexpr MapObjHitSize kBoardSize[] = {{60.0f, 100.0f, 60.0f, 100.0f}};
constexpr MapObjHitInfo kBoardHit = {1, 0x80000000u, 0.0f, kBoardSize};
constexpr MapObjAnimInfo kNoModel = {0, 0, nullptr};
constexpr MapObjData kBoardRecord = {.name = "squid_board", .actorKind = Gesso::kSurfBoardKind,
                                     .managerName = mapobj_names::kItemManager, .groupName = mapobj_names::kItemGroup,
                                     .anim = &kNoModel, .hit = &kBoardHit};

class RecordTable {
public:
  RecordTable() {
    mRecords = {&kBoardRecord};
    for (const MapObjData* const* at = builtInMapObjTable(); (*at)->actorKind != 0; ++at) mRecords.push_back(*at);
    mRecords.push_back(nullptr);
    setMapObjDataTable(mRecords.data());
  }
  ~RecordTable() { setMapObjDataTable(nullptr); }
  RecordTable(const RecordTable&) = delete;
  RecordTable& operator=(const RecordTable&) = delete;

private:
  std::vector<const MapObjData*> mRecords;
};

// The trace lines of the "enemy2" family while it lives.
class TraceLines {
public:
  TraceLines() {
    sLines = &mLines;
    setenv("KVR_PORT_TRACE", "enemy2", 1);
    port::automation::set_log_sink(&sink);
  }
  ~TraceLines() {
    port::automation::set_log_sink(nullptr);
    unsetenv("KVR_PORT_TRACE");
    sLines = nullptr;
  }
  TraceLines(const TraceLines&) = delete;
  TraceLines& operator=(const TraceLines&) = delete;
  // The lines holding `text`.
  std::vector<std::string> with(const std::string& text) const {
    std::vector<std::string> out;
    for (const std::string& l : mLines)
      if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
  }
  std::vector<std::string> mLines;

private:
  static void sink(int, const char* line) {
    if (sLines != nullptr) sLines->emplace_back(line);
  }
  static inline std::vector<std::string>* sLines = nullptr;
};

// The stage: map, player, item manager with one pooled surf board, the squids' manager of
// `capacity`, their files, and one goop layer over the whole floor.
class SquidStage {
public:
  explicit SquidStage(std::uint32_t capacity = 8, const Vec& playerAt = {0.0f, 0.0f, 2500.0f})
      : director(walker_test::stageDirector()), stage(terrain(), mapFiles) {
    port::game_srand(1234);
    conductor = std::make_unique<Conductor>();
    gConductor = conductor.get();
    files = std::make_unique<Mounted>(squidFiles());
    fx::SceneBlock root("GroupObj", "squid test stage");
    fx::SceneBlock character("ObjChara", kCharacter);
    character.str("/gessotest");
    fx::SceneBlock items("ItemManager", mapobj_names::kItemManager);
    items.str(kCharacter).u32(16).f32(3000.0f).f32(500.0f);
    root.child(character).child(items).child(fx::gesso_manager_block(kManagerName, kCharacter, capacity));
    fx::SceneBlock objects("GroupObj", mapobj_names::kObjectGroup);
    fx::MapObjRecord board;
    board.type = "Item";
    board.name = "board 0";
    board.objName = "squid_board";
    board.place = {0.0f, -5000.0f, 0.0f};
    objects.child(fx::map_obj_block(board));
    root.child(objects);
    // The enemies' group, which the drops join (and which frees them with the scene).
    root.child(fx::SceneBlock("GroupObj", mapobj_names::kEnemyGroup));
    ::testing::internal::CaptureStderr();
    loaded = files->ok() && stage.mapReady() && stage.load(root) != nullptr && gpItemManager != nullptr;
    manager = stage.find<GessoManager>(kManagerName);
    for (std::uint32_t i = 0; gpItemManager != nullptr && i < gpItemManager->mCount; ++i) {
      auto* o = dynamic_cast<MapObjBase*>(gpItemManager->mActors[i]);
      if (o != nullptr && o->mActorKind == Gesso::kSurfBoardKind) o->makeObjDead();
    }
    stage.mReport += ::testing::internal::GetCapturedStderr();
    loaded = loaded && manager != nullptr;
    player = &stage.player(playerAt);
    player->mFlags = 0;
    player->mGroundPoly = getNoGroundTriangle();
    water = std::make_unique<TModelWaterManager>();
    water->makeCurrent();
    water->mCount = 1;
    water->mAttack[0] = 1;
    TModelWaterManager::sDeliveredDrop = 0;
    fx::GoopLayer floor;
    floor.minU = floor.minV = -3000.0f;
    floor.maxU = floor.maxV = 3000.0f;
    floor.cellSize = 750.0f;
    std::vector<std::uint8_t> table = fx::goop_table({floor});
    ::testing::internal::CaptureStdout();
    goop = std::make_unique<TPollution>("goop");
    goopReady = goop->loadTable(table.data(), static_cast<std::uint32_t>(table.size()));
    ::testing::internal::GetCapturedStdout();
  }
  ~SquidStage() {
    for (auto& squid : squids) {
      if (squid->mManager != nullptr) squid->mManager->removeActor(squid.get());
    }
    squids.clear();
    goop.reset();
    TPollution::forgetCurrent();
    TModelWaterManager::forgetCurrent();
    clearPlayerGlobals();
    gConductor = nullptr;
  }
  SquidStage(const SquidStage&) = delete;
  SquidStage& operator=(const SquidStage&) = delete;

  // A squid of the factory key read from its record, then the manager's group set-up (its spares
  // and goop models) unless `later`.
  Gesso& place(const char* type, const Vec& at, float yaw, bool groupSetUp = true) {
    const std::vector<std::uint8_t> block =
        fx::gesso_block(type, "squid " + std::to_string(squids.size()), {at.x, at.y, at.z}, yaw, kManagerName).build();
    ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    TNameRef::releaseTypeName(TNameRef::readBlockHeader(parent, sub));
    TNameRef* made = makeEnemyObject(type);
    auto* squid = dynamic_cast<Gesso*>(made);
    if (squid == nullptr) {
      delete made;
      ADD_FAILURE() << type << " does not make a squid";
      static Gesso none;
      return none;
    }
    squids.emplace_back(squid);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    squid->load(sub);
    if (groupSetUp) manager->createEnemies(0);
    ::testing::internal::GetCapturedStdout();
    stage.mReport += ::testing::internal::GetCapturedStderr();
    return *squid;
  }
  // One frame of the manager: its squids, their drops and the goop models, moved and calculated.
  void frame() {
    TGfxContext* context = &mContext;
    manager->perform(0x3, *context);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  std::int32_t stampsOfKind1() const { return goop->mRenderer.mKinds[1].mCount; }
  GessoParams& params() const { return *manager->getGessoParams(); }

  static fx::ArchiveBuilder squidFiles() {
    fx::ArchiveBuilder b("gessotest");
    fx::gesso_files(b, 0);
    return b;
  }
  static void mapFiles(fx::ArchiveBuilder& b, size_t) { fx::gesso_goop_model_file(b, 0); }

  TRuvDirector& director;
  RecordTable table;
  mapobj_test::Stage stage;
  std::unique_ptr<Mounted> files;
  std::unique_ptr<Conductor> conductor;
  std::unique_ptr<TModelWaterManager> water;
  std::unique_ptr<TPollution> goop;
  GessoManager* manager = nullptr;
  TRuvio* player = nullptr;
  bool loaded = false;
  bool goopReady = false;
  std::vector<std::unique_ptr<Gesso>> squids;
  TGfxContext mContext;
};

const TNerveBase* nerveOf(const Gesso& e) { return e.getSpine()->getCurrentNerve(); }

// The drop's frames from a throw until it is idle: its landed frames and the one on which the
// stamp count grew (0: none).
struct Landing {
  int stampFrame = 0;
  int landedFrames = 0;
  Vec stampAt = {0.0f, 0.0f, 0.0f};
};
Landing flyAndLand(SquidStage& s, GessoPolluteObj& drop, int most = 3000) {
  Landing out;
  const std::int32_t before = s.stampsOfKind1();
  for (int f = 0; f < most && drop.mState != TThrownObjBase::kIdle; ++f) {
    TGfxContext context;
    drop.perform(0x3, context);
    // A landed frame: down on the ground it met (a frame just above it again does not count).
    if (drop.mGroundFrozen && (drop.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0) ++out.landedFrames;
    if (out.stampFrame == 0 && s.stampsOfKind1() > before) {
      out.stampFrame = out.landedFrames;
      out.stampAt = drop.mPosition;
    }
  }
  return out;
}

// A drop thrown straight down from 40 above (x, z).
void dropAt(GessoPolluteObj& drop, float x, float z) {
  drop.hold();
  drop.mPosition = {x, 40.0f, z};
  drop.mVelocity = {0.0f, 0.0f, 0.0f};
  drop.throwOut();
}

// Placed yaws: 90 looks along 90 with the model turned 90; -90 along 270 (offset 270); 0 and +180
// both along 0 (offset 0, axis-aligned); -180 is not axis-aligned: 270 and 270. The actor's own
// rotation starts at 0; the player ahead along the sight (20 below) makes it flip over, the player
// behind (inside the turn length) makes it turn round instead.
TEST(Gesso, PlacedYawGivesTheSightAndTheModelOffset) {
  struct Case {
    float yaw;
    float sight;
    float offset;
    bool aligned;
  } const cases[] = {{90.0f, 90.0f, 90.0f, false}, {-90.0f, 270.0f, 270.0f, false}, {0.0f, 0.0f, 0.0f, true},
                     {180.0f, 0.0f, 0.0f, true},   {-180.0f, 270.0f, 270.0f, false}};
  for (const Case& c : cases) {
    for (const bool ahead : {true, false}) {
      SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << (ahead ? " player ahead" : " player behind"));
      SquidStage s;
      ASSERT_TRUE(s.loaded) << s.stage.mReport;
      s.params().mSLSearchAwareOnObj.set(50.0f);
      Gesso& e = s.place("Gesso", {0.0f, 20.0f, 0.0f}, c.yaw);
      EXPECT_EQ(e.sightYaw(), c.sight);
      EXPECT_EQ(e.mYawOffset, c.offset);
      EXPECT_EQ(e.mAxisAligned, c.aligned ? 1 : 0);
      EXPECT_EQ(e.mRotation.y, 0.0f);
      EXPECT_EQ(e.mMode, Gesso::kAnchored);
      EXPECT_EQ(nerveOf(e), GessoNerveWait::get());
      const float along = ahead ? 250.0f : -250.0f;
      s.player->mPosition = {along * std::sin(c.sight * 3.14159265f / 180.0f), 0.0f,
                             along * std::cos(c.sight * 3.14159265f / 180.0f)};
      refreshPlayerGlobals();
      s.frame();
      // The model's base matrix carries the offset: its z axis turned by it.
      const Z3DModelInstance* model = e.mAnmModel->mModel;
      EXPECT_NEAR(model->mBaseMatrix[0][2], std::sin(c.offset * 3.14159265f / 180.0f), 1e-3f);
      s.frame();
      EXPECT_EQ(nerveOf(e), ahead ? static_cast<const TNerveBase*>(GessoNerveTurnOver::get())
                                  : static_cast<const TNerveBase*>(GessoNerveTurnAround::get()));
    }
  }
}

// The spit: the drop is held in the mouth from the spit's first frame and thrown on the frame on
// which the spit animation stands at 50; it lands, and on its tenth landed frame stamps goop of
// kind 1 and places the first goop model where it lies; after its twentieth it is idle. The trace
// shows the spit, the landing with the stamp position, and the nerves.
TEST(Gesso, ThrowsOnFrameFiftyAndStampsOnTheTenthLandedFrame) {
  TraceLines trace;
  SquidStage s(8, {100.0f, 0.0f, 230.0f});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  ASSERT_TRUE(s.goopReady);
  s.params().mSLPolluteObjSpeed.set(2.0f);
  s.params().mSLPolluteObjGravity.set(0.2f);
  Gesso& e = s.place("Gesso", {100.0f, 0.0f, 100.0f}, 0.0f);
  ASSERT_NE(e.mPolluteObj, nullptr);
  ASSERT_NE(s.manager->mPolluteModels, nullptr);
  GessoPolluteObj& drop = *e.mPolluteObj;
  int throwFrame = -1;
  bool heldFromTheStart = false;
  for (int f = 0; f < 800 && throwFrame < 0; ++f) {
    const bool spitting = nerveOf(e) == GessoNerveSpit::get();
    const float anmFrame = e.getAnmFrameValue(kAnmBck);
    const std::int32_t state = drop.mState;
    s.frame();
    if (!spitting && nerveOf(e) == GessoNerveSpit::get()) {
      s.frame();
      heldFromTheStart = drop.mState == TThrownObjBase::kHeld && drop.mScale.x == TThrownObjBase::kHeldScale &&
                         e.curAnm() == Gesso::kAnmSpit;
    } else if (state == TThrownObjBase::kHeld && drop.mState == TThrownObjBase::kFirstFlight) {
      throwFrame = static_cast<int>(anmFrame);
    }
  }
  EXPECT_TRUE(heldFromTheStart);
  EXPECT_EQ(throwFrame, Gesso::kThrowFrame);
  EXPECT_EQ(drop.mScale.x, GessoPolluteObj::kGrowTo);
  ASSERT_EQ(trace.with("spit").size(), 2u) << "the nerve and the throw";
  // Thrown from the mouth (joint 13, at the squid here) 100 ahead along its facing (+z).
  EXPECT_NE(trace.with("spit")[1].find("at 100.000 0.000 200.000"), std::string::npos) << trace.with("spit")[1];
  const Landing l = flyAndLand(s, drop);
  EXPECT_EQ(l.stampFrame, GessoPolluteObj::kStampFrame);
  EXPECT_EQ(l.landedFrames, GessoPolluteObj::kHideFrame);
  EXPECT_EQ(drop.mState, TThrownObjBase::kIdle);
  ASSERT_NE(s.manager->mPolluteModels->mParts[0], nullptr) << s.stage.mReport;
  const TSharedParts& first = *s.manager->mPolluteModels->mParts[0];
  EXPECT_TRUE(first.mActive);
  EXPECT_EQ(first.mPosition.x, l.stampAt.x);
  EXPECT_EQ(first.mPosition.z, l.stampAt.z);
  EXPECT_EQ(first.mFollower->mModel->getCurAnmIndex(kAnmBck), Gesso::kAnmGoopSpread);
  EXPECT_EQ(first.mPosition.y, 1.0f) << "on the ground it landed on (1 above the floor), not sunk below it";
  const std::vector<std::string> goopLines = trace.with("goop");
  ASSERT_EQ(goopLines.size(), 1u);
  char at[64];
  std::snprintf(at, sizeof at, "at %.3f %.3f %.3f", first.mPosition.x, first.mPosition.y, first.mPosition.z);
  EXPECT_NE(goopLines[0].find(at), std::string::npos) << goopLines[0] << " / " << at;
  EXPECT_FALSE(trace.with("nerve").empty());
  EXPECT_EQ(trace.with("[enemy4]").size(), 0u) << "squids trace in their own family";
}

// Six drops in a row on plain ground: the sixth takes the first goop model again. A drop on water
// or on deadly ground stamps goop all the same but places no model (and the ring moves on).
TEST(GessoManager, SixDropsReuseTheFirstGoopModelAndWaterTakesNone) {
  SquidStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  ASSERT_TRUE(s.goopReady);
  walker_test::markDeadlySquare(kDeadlyFrom, -3000.0f, 3000.0f, 3000.0f);
  Gesso& e = s.place("Gesso", {100.0f, 0.0f, 100.0f}, 0.0f);
  ASSERT_NE(s.manager->mPolluteModels, nullptr);
  GessoPolluteObj& drop = *e.mPolluteObj;
  TSharedParts** parts = s.manager->mPolluteModels->mParts;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    dropAt(drop, 20.0f + 30.0f * static_cast<float>(i), 50.0f);
    const Landing l = flyAndLand(s, drop);
    EXPECT_EQ(l.stampFrame, GessoPolluteObj::kStampFrame);
    EXPECT_EQ(parts[i % 5]->mPosition.x, l.stampAt.x) << "part " << i % 5;
  }
  EXPECT_EQ(s.manager->mPolluteModels->mRingIndex, 1);
  struct Case {
    const char* what;
    float x;
  } const cases[] = {{"water", 1200.0f}, {"deadly ground", 2000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int32_t ring = s.manager->mPolluteModels->mRingIndex;
    const Vec kept = parts[ring]->mPosition;
    const std::int32_t stamps = s.stampsOfKind1();
    dropAt(drop, c.x, 50.0f);
    const Landing l = flyAndLand(s, drop);
    EXPECT_EQ(s.stampsOfKind1(), stamps + 1) << "the goop is stamped";
    EXPECT_GT(l.landedFrames, GessoPolluteObj::kStampFrame - 1);
    EXPECT_EQ(parts[ring]->mPosition.x, kept.x) << "no model placed";
    EXPECT_EQ(s.manager->mPolluteModels->mRingIndex, (ring + 1) % 5) << "the ring moves on";
  }
}

// A paralysing water hit on a walker: it is knocked off the ground at 5, bounces at 1.5 and at
// 0.45, then stays down in its paralysis loop.
TEST(Gesso, ParalysisBouncesAtFiveThenOneAndAHalfThenPointFourFive) {
  SquidStage s(8, {0.0f, 0.0f, -300.0f});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  Gesso& e = s.place("LandGesso", {0.0f, 0.0f, 0.0f}, 0.0f);
  ASSERT_EQ(e.mMode, Gesso::kWalker);
  s.frames(5);
  ASSERT_EQ(e.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u) << "standing";
  EXPECT_TRUE(e.receiveMessage(TModelWaterManager::waterHitActor(), 15));
  EXPECT_EQ(nerveOf(e), GessoNerveParalysed::get());
  std::vector<float> takeOffs;
  bool wasAirborne = false;
  for (int f = 0; f < 250; ++f) {
    s.frame();
    const bool airborne = (e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0;
    if (airborne && !wasAirborne) takeOffs.push_back(e.mKnockVelocity.y);
    wasAirborne = airborne;
  }
  ASSERT_EQ(takeOffs.size(), 3u);
  EXPECT_FLOAT_EQ(takeOffs[0], 5.0f);
  EXPECT_FLOAT_EQ(takeOffs[1], 1.5f);
  EXPECT_FLOAT_EQ(takeOffs[2], 0.45f);
  EXPECT_EQ(nerveOf(e), GessoNerveParalysed::get());
  EXPECT_GT(e.mPosition.z, 0.0f) << "knocked away from the player";
}

// The water hit on an upright anchored squid knocks it off its perch away from the player, each
// horizontal component at least 5 with its sign (0 counts as negative), without vertical speed;
// right under the player the direction is +x: x = +12, z = -5.
TEST(Gesso, WaterKnocksAnAnchoredSquidOffAwayFromThePlayer) {
  struct Case {
    const char* what;
    Vec player;
    float vx, vz;
  } const cases[] = {
      {"right under him", {0.0f, 300.0f, 0.0f}, 12.0f, -5.0f},
      {"he stands at -x", {-100.0f, 0.0f, 0.0f}, 12.0f, -5.0f},
      {"he stands at +z", {0.0f, 0.0f, 100.0f}, -5.0f, -12.0f},
      {"he stands diagonally at -x -z", {-100.0f, 0.0f, -100.0f}, 12.0f * 0.70710677f, 12.0f * 0.70710677f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SquidStage s(8, c.player);
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    Gesso& e = s.place("Gesso", {0.0f, 200.0f, 0.0f}, 0.0f);
    EXPECT_TRUE(e.receiveMessage(TModelWaterManager::waterHitActor(), 15));
    EXPECT_EQ(nerveOf(e), GessoNerveFall::get());
    EXPECT_NEAR(e.mVelocity.x, c.vx, 1e-4f);
    EXPECT_NEAR(e.mVelocity.z, c.vz, 1e-4f);
    EXPECT_EQ(e.mVelocity.y, 0.0f);
    EXPECT_EQ(e.mPosition.y, 202.0f);
    EXPECT_EQ(e.mWaterHitTimer, 0) << "the next hit is taken at once";
  }
}

// Knocked off, the anchored squid falls, lands and becomes a walker on the rail graph's wander.
TEST(Gesso, AKnockedOffSquidFallsAndBecomesAWalker) {
  TraceLines trace;
  SquidStage s(8, {-300.0f, 0.0f, 0.0f});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  Gesso& e = s.place("Gesso", {0.0f, 200.0f, 0.0f}, 90.0f);
  e.receiveMessage(TModelWaterManager::waterHitActor(), 15);
  for (int f = 0; f < 600 && e.mMode != Gesso::kWalker; ++f) s.frame();
  EXPECT_EQ(e.mMode, Gesso::kWalker);
  EXPECT_EQ(e.mUpright, 1);
  EXPECT_EQ(e.mRotation.y, 0.0f);
  EXPECT_NEAR(e.mPosition.y, 0.0f, 2.0f) << "on the floor";
  EXPECT_EQ(trace.with(" walker ").size(), 1u);
  s.frames(2);
  EXPECT_EQ(nerveOf(e), TMarchEnemyNerveGraphWander::get());
}

// Knocked off over water the squid does not become a walker: it splashes in and dies hidden.
TEST(Gesso, AKnockedOffSquidLandingInWaterDrowns) {
  SquidStage s(8, {1400.0f, 0.0f, 0.0f});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  s.params().mSLHitWaterSpXZ.set(1.0f);
  Gesso& e = s.place("Gesso", {1300.0f, 200.0f, 0.0f}, 90.0f);
  e.receiveMessage(TModelWaterManager::waterHitActor(), 15);
  bool hidden = false, died = false;
  for (int f = 0; f < 900 && (e.mLiveFlag & TLiveActor::LIVE_DEAD) == 0; ++f) {
    s.frame();
    ASSERT_NE(e.mMode, Gesso::kWalker) << f;
    died = died || nerveOf(e) == TMinorEnemyNerveDie::get();
    hidden = hidden || (e.mLiveFlag & TLiveActor::LIVE_HIDDEN) != 0;
  }
  EXPECT_TRUE(died);
  EXPECT_TRUE(hidden) << "no death animation on water";
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
  EXPECT_GT(e.mPosition.x, kWaterFrom);
  EXPECT_LT(e.mPosition.x, kDeadlyFrom);
}

// The flip: an upright squid that sees the player more than 10 below turns over (16), comes out
// upside down waiting in 20 with its body hanging; a kill then does nothing, and the trace shows it.
TEST(Gesso, FlipsToFaceThePlayerBelowAndIgnoresKillUpsideDown) {
  TraceLines trace;
  SquidStage s(8, {0.0f, 0.0f, 200.0f});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  Gesso& e = s.place("Gesso", {0.0f, 300.0f, 0.0f}, 0.0f);
  s.frames(2);
  ASSERT_EQ(nerveOf(e), GessoNerveTurnOver::get());
  EXPECT_EQ(e.curAnm(), Gesso::kAnmTurnDown);
  EXPECT_EQ(e.mMode, Gesso::kTurningOver);
  for (int f = 0; f < 100 && nerveOf(e) != GessoNerveWait::get(); ++f) s.frame();
  EXPECT_EQ(e.mUpright, 0);
  EXPECT_EQ(e.mMode, Gesso::kAnchored);
  s.frame();
  EXPECT_EQ(e.curAnm(), Gesso::kAnmWaitDown);
  EXPECT_EQ(e.mHangOffset, e.mDamageHeight);
  EXPECT_EQ(trace.with("flip-down").size(), 1u);
  e.kill();
  EXPECT_NE(nerveOf(e), TMinorEnemyNerveDie::get());
  EXPECT_EQ(e.mLiveFlag & TLiveActor::LIVE_KILLED, 0u);
}

// Death: a surf squid on plain ground plays the surf death and leaves the surf board (0x400000BC)
// where it was; a plain squid plays the plain death and leaves none.
TEST(Gesso, ASurfDeathLeavesTheSurfBoard) {
  struct Case {
    const char* type;
    std::int32_t anm;
    bool board;
  } const cases[] = {{"SurfGesso", Gesso::kAnmSurfDeath, true}, {"LandGesso", Gesso::kAnmDeath, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    SquidStage s(8, {0.0f, 0.0f, 2500.0f});
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    Gesso& e = s.place(c.type, {300.0f, 0.0f, -200.0f}, 0.0f);
    s.frames(3);
    e.mGroundPoly = getNoGroundTriangle();
    const TCollisionTriangle* ground = nullptr;
    TMap::current()->checkGround(e.mPosition.x, 100.0f, e.mPosition.z, &ground);
    e.mGroundPoly = ground;
    e.kill();
    bool played = false;
    for (int f = 0; f < 500 && (e.mLiveFlag & TLiveActor::LIVE_DEAD) == 0; ++f) {
      s.frame();
      played = played || e.curAnm() == c.anm;
    }
    EXPECT_TRUE(played);
    EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
    MapObjBase* board = nullptr;
    for (std::uint32_t i = 0; i < gpItemManager->mCount; ++i) {
      auto* o = dynamic_cast<MapObjBase*>(gpItemManager->mActors[i]);
      if (o != nullptr && o->mActorKind == Gesso::kSurfBoardKind) board = o;
    }
    ASSERT_NE(board, nullptr);
    EXPECT_EQ((board->mLiveFlag & TLiveActor::LIVE_DEAD) == 0, c.board);
    if (c.board) {
      EXPECT_NEAR(board->mPosition.x, e.mPosition.x, 1e-3f);
      EXPECT_NEAR(board->mPosition.z, e.mPosition.z, 1e-3f);
    }
  }
}

// A surf squid never leaves its wander for a chase, whatever the player does in front of it.
TEST(Gesso, ASurfSquidNeverChases) {
  SquidStage s(8, {0.0f, 0.0f, 150.0f});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  Gesso& e = s.place("SurfGesso", {0.0f, 0.0f, 0.0f}, 0.0f);
  for (int f = 0; f < 300; ++f) {
    s.frame();
    ASSERT_NE(nerveOf(e), TMarchEnemyNerveChaseRuvio::get()) << f;
    ASSERT_NE(nerveOf(e), GessoNerveSearch::get()) << f;
  }
  Gesso& land = s.place("LandGesso", {0.0f, 0.0f, 40.0f}, 0.0f);
  bool chased = false;
  for (int f = 0; f < 300 && !chased; ++f) {
    s.frame();
    chased = nerveOf(land) == GessoNerveSearch::get() || nerveOf(land) == TMarchEnemyNerveChaseRuvio::get();
  }
  EXPECT_TRUE(chased) << "a land squid in the same place does";
}

// A manager whose group is set up without a squid makes no goop models (nothing to bind them
// to); a squid that joins later still stamps goop where its drop lands.
TEST(GessoManager, WithoutSquidsItMakesNoGoopModelsAndDropsStillStamp) {
  SquidStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  ASSERT_TRUE(s.goopReady);
  s.manager->createEnemies(0);
  EXPECT_EQ(s.manager->mCount, 0u);
  EXPECT_EQ(s.manager->mPolluteModels, nullptr);
  Gesso& e = s.place("Gesso", {100.0f, 0.0f, 100.0f}, 0.0f, false);
  ASSERT_NE(e.mPolluteObj, nullptr);
  const std::int32_t stamps = s.stampsOfKind1();
  dropAt(*e.mPolluteObj, 120.0f, 60.0f);
  const Landing l = flyAndLand(s, *e.mPolluteObj);
  EXPECT_EQ(l.stampFrame, GessoPolluteObj::kStampFrame);
  EXPECT_EQ(s.stampsOfKind1(), stamps + 1);
  s.frames(3);
}

// The player is pushed out of a squid's body only while it lies paralysed (animation 9) and he is
// not more than 50 above it.
TEST(Gesso, BlocksThePlayerOnlyWhileParalysed) {
  struct Case {
    std::int32_t anm;
    float playerAbove;
    bool blocks;
  } const cases[] = {{Gesso::kAnmParalysisLoop, 0.0f, true},   {Gesso::kAnmParalysisLoop, 50.0f, true},
                     {Gesso::kAnmParalysisLoop, 50.5f, false}, {Gesso::kAnmParalysisStart, 0.0f, false},
                     {Gesso::kAnmWait, 0.0f, false},           {Gesso::kAnmRun, -30.0f, false}};
  SquidStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  Gesso& e = s.place("LandGesso", {0.0f, 0.0f, 0.0f}, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "animation " << c.anm << " player above by " << c.playerAbove);
    e.playAnm(c.anm);
    s.player->mPosition = {30.0f, e.mPosition.y + c.playerAbove, 0.0f};
    refreshPlayerGlobals();
    const TRuvio::TContactFacts* facts = dynamic_cast<const TRuvio::TContactFacts*>(static_cast<HitActor*>(&e));
    ASSERT_NE(facts, nullptr) << "the player's contacts find the answer";
    EXPECT_EQ(facts->blocksPlayer(), c.blocks);
  }
  // Its hold links read as a plain live actor's: empty names the player, else the actor held.
  const TRuvio::TContactFacts& facts = e;
  EXPECT_EQ(facts.playerLink(true), static_cast<const HitActor*>(s.player));
  EXPECT_EQ(facts.playerLink(false), static_cast<const HitActor*>(s.player));
  e.mHolder = e.mPolluteObj;
  EXPECT_EQ(facts.playerLink(false), static_cast<const HitActor*>(e.mPolluteObj));
  e.mHolder = nullptr;
}

// Turning round: 7.2 degrees a frame for 25 frames (180 in all); when the animation then ends the
// squid looks the other way (its sight flips by 180).
TEST(Gesso, TurnsRoundInTwentyFiveStepsAndLooksTheOtherWay) {
  SquidStage s(8, {0.0f, 0.0f, -250.0f});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  s.params().mSLSearchAwareOnObj.set(50.0f);
  Gesso& e = s.place("Gesso", {0.0f, 0.0f, 0.0f}, 0.0f);
  EXPECT_EQ(e.sightYaw(), 0.0f);
  s.frames(2);
  ASSERT_EQ(nerveOf(e), GessoNerveTurnAround::get());
  EXPECT_NE(e.mHitFlags & HitActor::kHitNoCheck, 0u) << "no hits while it turns";
  s.frames(30);
  EXPECT_NEAR(e.mRotation.y, 180.0f, 1e-3f);
  for (int f = 0; f < 60 && nerveOf(e) == GessoNerveTurnAround::get(); ++f) s.frame();
  EXPECT_NEAR(e.mRotation.y, 180.0f, 1e-3f);
  EXPECT_EQ(e.sightYaw(), 180.0f);
  EXPECT_EQ(e.mHitFlags & HitActor::kHitNoCheck, 0u);
}

// The anchored squid spits only at a player inside its spit radius (200) and fan (180 degrees
// about its sight), and only once more than 300 frames have passed since the last spit (the spit
// nerve runs from the frame after the one on which the wait counted 301).
TEST(Gesso, SpitsOnlyWithinItsRadiusAndFanAfterItsInterval) {
  struct Case {
    const char* what;
    Vec player;
    bool spits;
  } const cases[] = {
      {"ahead within 200", {0.0f, 0.0f, 150.0f}, true},
      {"to the side within 200", {150.0f, 0.0f, 10.0f}, true},
      {"ahead beyond 200", {0.0f, 0.0f, 260.0f}, false},
      {"behind within 200", {0.0f, 0.0f, -150.0f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SquidStage s(8, c.player);
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    // Seen only inside the fan; no turning round.
    s.params().mSLSearchAwareOnObj.set(10.0f);
    s.params().mSLTurnLength.set(0.0f);
    Gesso& e = s.place("Gesso", {0.0f, 0.0f, 0.0f}, 0.0f);
    int firstSpit = -1;
    for (int f = 0; f < 420 && firstSpit < 0; ++f) {
      s.frame();
      if (nerveOf(e) == GessoNerveSpit::get()) firstSpit = f;
    }
    EXPECT_EQ(firstSpit >= 0, c.spits);
    // The spit timer passes 300 on the 301st frame of the wait (its animation long over).
    if (c.spits) {
      EXPECT_EQ(firstSpit + 1, 301);
    }
  }
}

// A walker falling more than 250 onto the ground while it wanders lands heavily (animation 14)
// before it goes on; from a lower fall it walks on at once.
TEST(Gesso, AHighFallEndsInAHeavyLanding) {
  struct Case {
    float from;
    bool heavy;
  } const cases[] = {{400.0f, true}, {200.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    SquidStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    Gesso& e = s.place("LandGesso", {0.0f, 0.0f, 0.0f}, 0.0f);
    s.frames(2);
    ASSERT_EQ(nerveOf(e), TMarchEnemyNerveGraphWander::get());
    e.mPosition.y = c.from;
    e.mVelocity = {0.0f, 0.0f, 0.0f};
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    bool landedHeavily = false;
    for (int f = 0; f < 200; ++f) {
      s.frame();
      landedHeavily = landedHeavily || (nerveOf(e) == GessoNerveLand::get() && e.curAnm() == Gesso::kAnmHighLand);
    }
    EXPECT_EQ(landedHeavily, c.heavy);
    EXPECT_EQ(e.mFellHigh, 0);
    EXPECT_NEAR(e.mPosition.y, 0.0f, 2.0f);
  }
}

// Touching the player: a walker punches (the after-attack wait beneath the punch) and hurts him
// once, on the frame its punch passes frame 10; an anchored squid hurts him at once and stops
// watching him for 200 frames.
TEST(Gesso, AWalkerPunchesAndAnAnchoredSquidStingsAtOnce) {
  SquidStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  RecordingPlayer player;
  player.mPosition = {0.0f, 0.0f, 60.0f};
  gPlayerCurrent = gPlayer = &player;
  refreshPlayerGlobals();
  Gesso& walker = s.place("LandGesso", {0.0f, 0.0f, 0.0f}, 0.0f);
  walker.touchRuvio();
  EXPECT_TRUE(player.mMessages.empty()) << "not before the punch lands";
  ASSERT_EQ(nerveOf(walker), GessoNervePunch::get());
  const TSpineBase& spine = *walker.getSpine();
  ASSERT_GE(spine.getStackCount(), 1);
  EXPECT_EQ(spine.mStack.mEntries[spine.getStackCount() - 1], TMarchEnemyNerveAttackWait::get());
  int hurtAt = -1;
  for (int f = 0; f < 40 && nerveOf(walker) == GessoNervePunch::get(); ++f) {
    const float frame = walker.getAnmFrameValue(kAnmBck);
    walker.touchRuvio();
    if (hurtAt < 0 && !player.mMessages.empty()) hurtAt = static_cast<int>(frame);
    s.frame();
  }
  EXPECT_EQ(hurtAt, 10);
  EXPECT_EQ(player.mMessages, std::vector<std::uint32_t>{14}) << "once in the punch";
  // In the wait after it a touch starts the next punch (no hurt yet); while paralysed there is no
  // punch, and a touch hurts him except in the paralysis loop (animation 9).
  s.frame();
  ASSERT_EQ(nerveOf(walker), TMarchEnemyNerveAttackWait::get());
  walker.touchRuvio();
  EXPECT_EQ(player.mMessages.size(), 1u);
  EXPECT_EQ(nerveOf(walker), GessoNervePunch::get());
  walker.getSpine()->setNerve(GessoNerveParalysed::get());
  struct Case {
    std::int32_t anm;
    std::size_t messages;
  } const paralysed[] = {{Gesso::kAnmParalysisStart, 2}, {Gesso::kAnmParalysisLoop, 2}, {Gesso::kAnmParalysisEnd, 3}};
  for (const Case& c : paralysed) {
    SCOPED_TRACE(c.anm);
    walker.playAnm(c.anm);
    walker.touchRuvio();
    EXPECT_EQ(player.mMessages.size(), c.messages);
    EXPECT_EQ(nerveOf(walker), GessoNerveParalysed::get());
  }

  player.clearMessages();
  Gesso& anchored = s.place("Gesso", {300.0f, 40.0f, 0.0f}, 0.0f);
  anchored.touchRuvio();
  EXPECT_EQ(player.mMessages, std::vector<std::uint32_t>{14});
  EXPECT_EQ(anchored.mAttackTimer, 1);
  // The player right below it would make it flip over, but not while it rests from the sting.
  player.mPosition = {300.0f, 0.0f, 50.0f};
  refreshPlayerGlobals();
  for (int f = 0; f < 150; ++f) {
    s.frame();
    ASSERT_EQ(nerveOf(anchored), GessoNerveWait::get()) << f;
  }
  for (int f = 0; f < 60 && nerveOf(anchored) == GessoNerveWait::get(); ++f) s.frame();
  EXPECT_EQ(nerveOf(anchored), GessoNerveTurnOver::get()) << "watching again after 200 frames";
  gPlayerCurrent = gPlayer = nullptr;
  clearPlayerGlobals();
}

// The manager's view test: a camera at (0, 100, 0) looks along +x. The squid ahead is in view, the
// ones behind are clipped, and so is a drop behind that is in flight or held, while an idle drop
// is left alone; a surf squid, clipped by the test, is calculated all the same.
TEST(GessoManager, ClipsSquidsAndTheirDropsButASurfSquidIsStillCalculated) {
  SquidStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  CPolarSubCamera camera("camera");
  camera.mFovy = 60.0f;
  camera.mAspect = 4.0f / 3.0f;
  camera.mFinalEye = {0.0f, 100.0f, 0.0f};
  camera.mFinalTarget = {1.0f, 100.0f, 0.0f};
  camera.mUp = {0.0f, 1.0f, 0.0f};
  camera.buildMatrices();
  camera.perform(kZSGPassViewCalc, s.mContext);
  ASSERT_EQ(gpCamera, &camera);
  Gesso& ahead = s.place("LandGesso", {1000.0f, 0.0f, 0.0f}, 0.0f);
  Gesso& behind = s.place("LandGesso", {-1000.0f, 0.0f, 0.0f}, 0.0f);
  Gesso& surf = s.place("SurfGesso", {-1000.0f, 0.0f, 500.0f}, 0.0f);
  behind.mPolluteObj->hold();
  behind.mPolluteObj->mPosition = behind.mPosition;
  surf.mPolluteObj->kill();
  surf.mPolluteObj->mPosition = surf.mPosition;
  surf.mPolluteObj->mLiveFlag &= ~static_cast<std::uint32_t>(TLiveActor::LIVE_CLIPPED);
  s.manager->clipEnemies(s.mContext);
  EXPECT_EQ(ahead.mLiveFlag & TLiveActor::LIVE_CLIPPED, 0u);
  EXPECT_NE(behind.mLiveFlag & TLiveActor::LIVE_CLIPPED, 0u);
  EXPECT_NE(surf.mLiveFlag & TLiveActor::LIVE_CLIPPED, 0u);
  EXPECT_NE(behind.mPolluteObj->mLiveFlag & TLiveActor::LIVE_CLIPPED, 0u) << "held, behind";
  EXPECT_EQ(surf.mPolluteObj->mLiveFlag & TLiveActor::LIVE_CLIPPED, 0u) << "idle: not tested";
  surf.perform(0x2, s.mContext);
  EXPECT_EQ(surf.mLiveFlag & TLiveActor::LIVE_CLIPPED, 0u);
  behind.perform(0x2, s.mContext);
  EXPECT_NE(behind.mLiveFlag & TLiveActor::LIVE_CLIPPED, 0u) << "only the surf squid";
  gpCamera = nullptr;
}

// The factory makes the real classes under their keys, with their default names.
TEST(GessoManager, TheFactoryMakesTheSquidClasses) {
  struct Case {
    const char* key;
    std::uint8_t variant;
  } const cases[] = {{"Gesso", 0}, {"LandGesso", 1}, {"SurfGesso", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    SquidStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    Gesso& e = s.place(c.key, {0.0f, 0.0f, 0.0f}, 0.0f);
    EXPECT_EQ(e.mVariant, c.variant);
    EXPECT_EQ(e.mMode, c.variant == 0 ? Gesso::kAnchored : Gesso::kWalker);
    EXPECT_EQ(e.mActorKind, Gesso::kActorKind);
    EXPECT_EQ(e.mManager, s.manager);
    // The drop joined the scene's enemy group, which frees it with the scene (not its squid).
    ASSERT_NE(e.mPolluteObj, nullptr);
    EXPECT_TRUE(e.mPolluteObj->mInSceneGroup);
    const TViewObjPtrListT* group = findSceneEnemyGroup();
    ASSERT_NE(group, nullptr);
    bool member = false;
    for (auto* n = group->mChildren.begin(); n != group->mChildren.end(); n = n->mNext)
      member = member || n->mValue == static_cast<TViewObj*>(e.mPolluteObj);
    EXPECT_TRUE(member);
  }
  std::unique_ptr<TNameRef> manager(makeEnemyObject("GessoManager"));
  EXPECT_NE(dynamic_cast<GessoManager*>(manager.get()), nullptr);
}

// The body bend: the bend base moves half a degree a frame towards the angle between the way to
// the player and the facing axis (0 ahead, 90 to the side, 180 behind), and joint 12 is turned
// about x by the base - 90, at most 40 either way.
TEST(Gesso, TheBodyBendsTowardThePlayer) {
  struct Case {
    const char* what;
    Vec player;
    int frames;
    float base;
    float bend;
  } const cases[] = {
      {"ahead, 20 frames", {0.0f, 0.0f, 400.0f}, 20, 80.0f, -10.0f},
      {"ahead, 120 frames", {0.0f, 0.0f, 400.0f}, 120, 30.0f, -40.0f},
      {"to the side", {400.0f, 0.0f, 0.0f}, 20, 90.0f, 0.0f},
      {"behind, 30 frames", {0.0f, 0.0f, -400.0f}, 30, 105.0f, 15.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SquidStage s(8, c.player);
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    // Nothing but watching: no flip (level with him), no turn, no spit.
    s.params().mSLTurnLength.set(0.0f);
    s.params().mSLPollutionLength.set(0.0f);
    Gesso& e = s.place("Gesso", {0.0f, 0.0f, 0.0f}, 0.0f);
    s.frames(c.frames);
    EXPECT_NEAR(e.mBodyAngle, c.base, 1e-3f);
    const Z3DModelInstance* model = e.mAnmModel->mModel;
    ASSERT_NE(model->mJointMatrices, nullptr);
    const float(*j11)[4] = model->mJointMatrices[11];
    const float(*j12)[4] = model->mJointMatrices[12];
    // Joint 11 is the model's unbent frame; joint 12's y axis is turned from it about x.
    const float y11 = std::atan2(j11[2][1], j11[1][1]);
    const float y12 = std::atan2(j12[2][1], j12[1][1]);
    EXPECT_NEAR(std::fabs(y12 - y11) * 180.0f / 3.14159265f, std::fabs(c.bend), 0.1f) << "the game's sine table is coarse";
  }
}

// A squid record cut short is refused with a report naming the squid, which stays dead; its yaw
// is not read (it keeps the constructor's facing).
TEST(Gesso, ACutRecordIsRefusedAndTheSquidStaysDead) {
  struct Case {
    const char* type;
    std::size_t cut;
  } const cases[] = {{"Gesso", 2}, {"LandGesso", 4}, {"SurfGesso", 30}};
  SquidStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " cut by " << c.cut);
    const std::vector<std::uint8_t> block =
        fx::gesso_block(c.type, "cut squid", {0.0f, 0.0f, 0.0f}, -90.0f, kManagerName).build();
    ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    TNameRef::releaseTypeName(TNameRef::readBlockHeader(parent, sub));
    sub.setMemory(sub.mBuffer + sub.mPosition, sub.mLength - sub.mPosition - static_cast<std::int32_t>(c.cut));
    std::unique_ptr<TNameRef> made(makeEnemyObject(c.type));
    auto* e = dynamic_cast<Gesso*>(made.get());
    ASSERT_NE(e, nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    e->load(sub);
    const std::string report = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(e->mRecordRefused);
    EXPECT_NE(e->mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
    EXPECT_NE(report.find("cut squid"), std::string::npos) << report;
    EXPECT_EQ(e->mFacingPositive, 1) << "the yaw of a refused record is not taken";
    if (e->mManager != nullptr) e->mManager->removeActor(e);
  }
}

// A squid its manager has no room for runs outside the manager's array: its model still comes
// from the manager's files, and with no squid count to spread the waits by it waits from frame 0
// (never from a frame that is not a number).
TEST(Gesso, OutsideItsManagersArrayItWaitsFromFrameZero) {
  SquidStage s(0);
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  Gesso& e = s.place("Gesso", {0.0f, 0.0f, 0.0f}, 0.0f, false);
  EXPECT_EQ(e.mManager, nullptr);
  ASSERT_NE(e.mAnmModel, nullptr);
  EXPECT_EQ(e.curAnm(), Gesso::kAnmWait);
  EXPECT_EQ(e.getAnmFrameValue(kAnmBck), 0.0f);
}

}  // namespace
