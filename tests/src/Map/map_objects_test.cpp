// The map's simple objects: the static-object kind rows, their sound, particle and collision set-up
// through a stage's scene data, and the ambient sound rails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Isle/Isle.h"
#include "Map/Map.h"
#include "Map/CollisionBody.h"
#include "Map/objects/MapStaticObj.h"
#include "Map/objects/MapWire.h"
#include "Map/objects/Mirror.h"
#include "System/Application.h"
#include "Z3D/Z3DModel.h"
#include "System/NameRefGen.h"
#include "System/RuvDirector.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "port/region.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/map/col_writer.h"
#include "tools/fixtures/map/map_object_writer.h"
#include "tests/src/Map/isle_test_support.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"

namespace {

KVR_TEST_ROOT_HEAP();

using Bytes = std::vector<uint8_t>;
using kvr::fixtures::col_add_floor;
using kvr::fixtures::ColFile;

// This initialiser runs before the test bodies do. The short circuit keeps a sine table that is
// already there, and otherwise builds one, so code that rotates by table lookup finds it filled.
const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

TGfxContext& noContext() {
  static TGfxContext* context = nullptr;
  return *context;
}

// Loads a scene block into `object` (header, then its own data) and runs its after-load.
void loadBlock(TNameRef& object, const kvr::fixtures::SceneBlock& block) {
  // The buffer has its own local because the parent stream is opened on its pointer; it has to
  // stay alive until both load steps below are done.
  const Bytes bytes = block.build();
  ZSPMemoryInputStream parent(bytes.data(), static_cast<int32_t>(bytes.size()));
  ZSPMemoryInputStream sub;
  // Reading the header is also what sets up the sub stream that load() then reads, so it cannot be
  // skipped. A failure here returns from this helper only; the calling test carries on with an
  // object that was never loaded.
  ASSERT_NE(TNameRef::readBlockHeader(parent, sub), nullptr);
  object.load(sub);
  object.afterLoad();
}

// ---- Kind rows --------------------------------------------------------------------------------

TEST(MapStaticObjKinds, ChosenRows) {
  // One expected kind row. An empty string in the model or collision column stands for a null
  // pointer in the real row, and collisionFolder is compared only when the kind has a collision
  // name.
  struct Row {
    const char* name;
    uint32_t actorKind;
    const char* modelPath;  // "" for none
    uint32_t modelFlags;
    const char* collision;  // "" for none
    const char* collisionFolder;
    uint32_t sound;
    uint16_t particle;
    uint8_t emitMode;
    uint32_t drawFlags;
  };
  // In the sound column 0xffffffff marks a kind with no sound; it is the same bit pattern as the
  // -1 that silent objects show in mSoundId further down.
  const Row rows[] = {
      {"SeaIndirect", 0, "/scene/map/map/SeaIndirect.bmd", 0x11210000, "", "", 0xffffffff, 0, 0, 0x41},
      {"sun_mirror", 0, "/common/map/sun_mirror.bmd", 0x10220000, "", "", 0xffffffff, 0, 0, 0x62},
      {"TargetArrow", 0, "/scene/mapObj/TargetArrow.bmd", 0x10210000, "", "", 0xffffffff, 0, 0, 0x04},
      {"falls", 0, "", 0x10210000, "", "", 0x3022, 0, 0, 0},
      {"SoundObjWaterIntoWater", 0, "", 0x10210000, "", "", 0x5010, 0, 0, 0},
      {"TopOfVavido", 0x40000024, "", 0x10210000, "", "", 0xffffffff, 326, 1, 0},
      {"RozereBossEffectLight", 0, "", 0x10210000, "", "", 0xffffffff, 337, 1, 0},
      {"RozereAirWall", 0, "", 0x10210000, "BiaAirWall", "/mapObj", 0xffffffff, 0, 0, 0x02},
      {"BiaWaterPollution", 0, "/scene/map/map/BiaWaterPollution.bmd", 0x11220000, "", "", 0xffffffff, 0, 0, 0x40},
      {"mareSeaPollutionS34567", 0, "", 0x10210000, "mareSeaPollutionS34567", "/map/map", 0xffffffff, 0, 0, 0},
      {"MonteRiver", 0, "/scene/map/map/MonteRiver.bmd", 0x10210000, "MonteRiver", "/map/map", 0xffffffff, 0, 0, 0x40},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TMapStaticObjKind* kind = findMapStaticObjKind(r.name);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->mActorKind, r.actorKind);
    // The buffer starts empty so that a kind without a model, for which no path is built, still
    // compares equal to the "" in its row.
    char path[128] = "";
    if (kind->mModel != nullptr) mapStaticObjModelPath(*kind, path, sizeof path);
    EXPECT_STREQ(path, r.modelPath);
    EXPECT_EQ(kind->mModelFlags, r.modelFlags);
    // A null name is turned into "" first, because EXPECT_STREQ treats a null pointer and an empty
    // string as different.
    EXPECT_STREQ(kind->mCollision != nullptr ? kind->mCollision : "", r.collision);
    if (kind->mCollision != nullptr) {
      EXPECT_STREQ(mapStaticObjCollisionFolder(*kind), r.collisionFolder);
    }
    EXPECT_EQ(kind->mSound, r.sound);
    EXPECT_EQ(kind->mParticleId, r.particle);
    EXPECT_EQ(kind->mEmitMode, r.emitMode);
    EXPECT_EQ(kind->mDrawFlags, r.drawFlags);
  }
  // The result is used without a null check because the loop above has already asserted that this
  // name is found.
  const TMapStaticObjKind* vavido = findMapStaticObjKind("TopOfVavido");
  EXPECT_STREQ(vavido->mParticlePath, "/scene/mapObj/ms_vavidosmoke.zpa");
  EXPECT_STREQ(findMapStaticObjKind("sea")->mGroup, "\x83\x7D\x83\x62\x83\x76\x83\x4F\x83\x8B\x81\x5B\x83\x76");
  EXPECT_EQ(findMapStaticObjKind("Falls"), nullptr) << "names are compared exactly";
  // This name is a proper prefix of the row mareSeaPollutionS34567, so a lookup that compared only
  // the first characters would wrongly find it.
  EXPECT_EQ(findMapStaticObjKind("mareSeaPollutionS3"), nullptr);
  int named = 0;
  for (int i = 0; i < kMapStaticObjKindCount; ++i) {
    // Each comparison adds 1 only if the lookup returns this very row. If two rows shared a name,
    // the lookup would give one address for both and one of them would add 0. Adding or removing a
    // uniquely named row changes the expected total below.
    named += findMapStaticObjKind(mapStaticObjKinds()[i].mName) == &mapStaticObjKinds()[i];
  }
  EXPECT_EQ(named, 28) << "every row is found by its own name";
}

// ---- Sound and particles ----------------------------------------------------------------------

struct Recorder {
  // Everything here is static because the hooks are plain function pointers and carry no object to
  // record into. The lists therefore outlive a test, and the fixture clears them before the next
  // one.
  static inline std::vector<std::pair<uint32_t, int32_t>> sounds;
  static inline std::vector<Vec> soundPositions;
  static inline std::vector<std::pair<uint16_t, uint8_t>> emits;
  static inline ZPAParticleEmitter emitter;
  static inline bool gate = true;
  // The same answer is given for every sound id, so a test opens or shuts the gate for all sounds
  // at once.
  static bool passGate(uint32_t) { return gate; }
  static void play(uint32_t id, const Vec* p, int32_t index) {
    sounds.push_back({id, index});
    // The position is stored by value, so later changes to the caller's vector do not alter what
    // was recorded.
    soundPositions.push_back(*p);
  }
  static ZPAParticleEmitter* emit(uint16_t id, const Vec*, uint8_t mode, MapStaticObj*) {
    emits.push_back({id, mode});
    // The one emitter is shared by all calls, so its scales go back to 1 on each emit. A scale
    // read after perform() was then set by that same call: the smoke leaves 1.8 behind, and the
    // light tested after it still reads 1.0.
    emitter.mGlobalScale = {1, 1, 1};
    emitter.mGlobalParticleScale[0] = emitter.mGlobalParticleScale[1] = 1;
    return &emitter;
  }
};

// Routes the three static hooks of MapStaticObj to Recorder for the length of one test, then puts
// the earlier ones back so that tests outside this fixture are not affected.
class MapStaticObjPasses : public ::testing::Test {
protected:
  void SetUp() override {
    Recorder::sounds.clear();
    Recorder::soundPositions.clear();
    Recorder::emits.clear();
    Recorder::gate = true;
    MapStaticObj::sSoundGate = &Recorder::passGate;
    MapStaticObj::sPlaySound = &Recorder::play;
    MapStaticObj::sEmitParticle = &Recorder::emit;
  }
  void TearDown() override {
    MapStaticObj::sSoundGate = mGate;
    MapStaticObj::sPlaySound = mPlay;
    MapStaticObj::sEmitParticle = mEmit;
  }
  // These initialisers run when the fixture is constructed, which is before SetUp() replaces the
  // hooks, so they hold the earlier functions. Assigning them in SetUp() after the replacement
  // would save the recorder instead.
  bool (*mGate)(uint32_t) = MapStaticObj::sSoundGate;
  void (*mPlay)(uint32_t, const Vec*, int32_t) = MapStaticObj::sPlaySound;
  ZPAParticleEmitter* (*mEmit)(uint16_t, const Vec*, uint8_t, MapStaticObj*) = MapStaticObj::sEmitParticle;
};

TEST_F(MapStaticObjPasses, SoundEveryCalculationPassTheGateAllows) {
  MapStaticObj falls("falls");
  falls.mPosition = {10, 20, 30};
  falls.initFromKind("falls");
  EXPECT_EQ(falls.mModel, nullptr);
  EXPECT_EQ(falls.mCollision, nullptr);
  // Three passes have to give three sounds, which shows that the request is repeated on each
  // calculation pass and not made once at set-up.
  for (int i = 0; i < 3; ++i) falls.perform(kZSGPassCalc, noContext());
  // Several pass bits are set together but not the calculation bit, so this call must add nothing
  // to the count of three.
  falls.perform(kZSGPassEntry | kZSGPassViewCalc | kZSGPassControl, noContext());
  Recorder::gate = false;
  falls.perform(kZSGPassCalc, noContext());
  ASSERT_EQ(Recorder::sounds.size(), 3u) << "one per calculation pass, none with the gate shut";
  EXPECT_EQ(Recorder::sounds[0], (std::pair<uint32_t, int32_t>{0x3022, -1}));
  EXPECT_FLOAT_EQ(Recorder::soundPositions[0].z, 30.0f);
  EXPECT_TRUE(Recorder::emits.empty());
}

TEST_F(MapStaticObjPasses, SmokeEmitsAtScaleOnePointEightAndSilentKindsStaySilent) {
  MapStaticObj smoke("smoke");
  smoke.initFromKind("TopOfVavido");
  EXPECT_EQ(smoke.mActorKind, 0x40000024u);
  EXPECT_EQ(smoke.mHitCapacity, 5);
  smoke.perform(kZSGPassCalc, noContext());
  ASSERT_EQ(Recorder::emits.size(), 1u);
  EXPECT_EQ(Recorder::emits[0], (std::pair<uint16_t, uint8_t>{326, 1}));
  // The recorder handed the emitter over with scales of 1, so 1.8 here was written by perform()
  // after the emit hook returned.
  EXPECT_FLOAT_EQ(Recorder::emitter.mGlobalScale.x, 1.8f);
  EXPECT_FLOAT_EQ(Recorder::emitter.mGlobalScale.z, 1.8f);
  EXPECT_FLOAT_EQ(Recorder::emitter.mGlobalParticleScale[1], 1.8f);
  smoke.perform(kZSGPassEntry, noContext());
  EXPECT_EQ(Recorder::emits.size(), 1u) << "only the calculation pass emits";

  MapStaticObj light("light");
  light.initFromKind("RozereBossEffectLight");
  light.perform(kZSGPassCalc, noContext());
  ASSERT_EQ(Recorder::emits.size(), 2u);
  EXPECT_FLOAT_EQ(Recorder::emitter.mGlobalScale.x, 1.0f) << "only the smoke's kind scales its emitter";
  EXPECT_TRUE(Recorder::sounds.empty());
}

TEST_F(MapStaticObjPasses, RegionalSoundsOfTheRiverAndTheFalls) {
  // The region is fixed for the whole run, so one run checks just one of the two sound columns.
  const bool japan = port::game_behaviour() == port::kBehaviourJapan;
  struct Row {
    const char* kind;
    uint8_t area, scenario;
    int32_t other, japanese;
  };
  // Outside Japan the river differs only in area 13, and the falls depend on area and, in area 8,
  // on scenario: 0 and 6 give 0x5820, while 3 and 7 give 0x581b. Area 4 shows the plain 0x3000. In
  // the Japanese column each kind keeps one sound throughout.
  const Row rows[] = {
      {"SoundObjRiver", 13, 0, 0x3000, 0x500f}, {"SoundObjRiver", 12, 0, 0x500f, 0x500f},
      {"MareFalls", 2, 5, 0x5814, 0x3000},      {"MareFalls", 8, 0, 0x5820, 0x3000},
      {"MareFalls", 8, 6, 0x5820, 0x3000},      {"MareFalls", 8, 3, 0x581b, 0x3000},
      {"MareFalls", 8, 7, 0x581b, 0x3000},      {"MareFalls", 4, 0, 0x3000, 0x3000},
  };
  // The application's area and scenario are global, so they are saved here and restored after the
  // loop. The loop uses only a non-fatal check, so a mismatch cannot jump past the restore.
  const uint8_t area = gApplication.mCurArea, scenario = gApplication.mCurScenario;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.kind) + " area " + std::to_string(r.area) + " scenario " + std::to_string(r.scenario));
    // The stage has to be set before initFromKind(), since that call is where the sound id is
    // chosen.
    gApplication.mCurArea = r.area;
    gApplication.mCurScenario = r.scenario;
    MapStaticObj object("object");
    object.initFromKind(r.kind);
    EXPECT_EQ(object.mSoundId, japan ? r.japanese : r.other);
  }
  gApplication.mCurArea = area;
  gApplication.mCurScenario = scenario;
}

TEST_F(MapStaticObjPasses, AnUnknownKindStaysInertAndSaysSo) {
  MapStaticObj object("object");
  ::testing::internal::CaptureStderr();
  object.initFromKind("NoSuchKind");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("NoSuchKind"), std::string::npos) << err;
  EXPECT_EQ(object.mKind, nullptr);
  // With no kind row behind it the object still receives passes, so perform() has to cope with a
  // null mKind.
  object.perform(kZSGPassCalc | kZSGPassEntry, noContext());
  EXPECT_TRUE(Recorder::sounds.empty());
}

TEST_F(MapStaticObjPasses, ASecondSetUpKeepsTheFirst) {
  // A kind with a collision file: the list is made even when no file can be read.
  MapStaticObj object("object");
  ::testing::internal::CaptureStderr();
  object.initFromKind("redarSea");
  const TMapStaticObjKind* kind = object.mKind;
  TCollisionBodyList* collision = object.mCollision;
  // Without this check the later pointer comparison would also pass if both set-ups had made no
  // list at all.
  ASSERT_NE(collision, nullptr);
  // The second kind differs visibly from the first: falls has sound 0x3022, so an id still at -1
  // afterwards shows that this call changed nothing. afterLoad() is then run too, as another route
  // that must not set the object up again.
  object.initFromKind("falls");
  object.afterLoad();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(object.mKind, kind);
  EXPECT_EQ(object.mCollision, collision) << "one collision list, not a second one entered beside it";
  EXPECT_EQ(object.mSoundId, -1) << "still the silent kind";
}

// Plays the end of one stage and the start of the next: managers vanish with their memory, and
// constructing the next director has to clear the static pointers that still name them.
TEST(StageTeardown, TheNextStageForgetsTheManagersItsHeapTookAway) {
  // A stage's heap is freed without running its objects' destructors.
  void* mirrorSpace = std::malloc(sizeof(TMirrorModelManager));
  // Raw memory with placement new lets the storage be released without a destructor call. An
  // ordinary delete would run the managers' own clean-up and leave nothing for the director to
  // clear.
  void* wireSpace = std::malloc(sizeof(MapWireManager));
  auto* mirrors = new (mirrorSpace) TMirrorModelManager("mirrors");
  new (wireSpace) MapWireManager("wires");
  // Any index other than the "none" value of -1 counts as a current mirror, so the hook below
  // reports true although no entry was added.
  mirrors->mCurrent = 0;
  ASSERT_TRUE(MapStaticObj::sMirrorActive());
  std::free(mirrorSpace);
  std::free(wireSpace);

  // The current name factory is remembered and set again after the director is deleted, so later
  // tests work with the same factory as before.
  TNameRefFactory* factory = TNameRefFactory::instance();
  // Nothing else runs between this constructor and the checks, so it is the constructor itself
  // that must reset both instances.
  auto* next = new TRuvDirector();
  EXPECT_EQ(TMirrorModelManager::instance(), nullptr);
  EXPECT_EQ(MapWireManager::instance(), nullptr);
  EXPECT_FALSE(MapStaticObj::sMirrorActive()) << "no mirror in a stage that has no manager";
  delete next;
  TNameRefFactory::setInstance(factory);
}

// ---- Through a stage ----------------------------------------------------------------------------

TEST(MapStaticObjStage, CollisionIsPlacedByTheObjectsScaleRotationAndPosition) {
  ColFile terrain;
  // This floor lies far from the points probed below, so the map has terrain of its own but cannot
  // be the source of any height found there.
  col_add_floor(terrain, 0, -2000, -2000, -1900, -1900, 0.0f);
  ColFile strip;  // 100 long in x, 40 wide in z, at the origin
  col_add_floor(strip, 0, 0, -20, 100, 20, 0.0f);
  kvr::fixtures::ArchiveBuilder builder("scene");
  const size_t map = builder.addDirectory(0, "map");
  builder.addFile(map, "map.col", kvr::fixtures::col_file(terrain));
  const size_t mapmap = builder.addDirectory(map, "map");
  builder.addFile(mapmap, "redarsea.col", kvr::fixtures::col_file(strip));
  // Declared before the map, so it is destroyed after it; the archive has to be mounted while both
  // the map and the object load their files.
  Mounted archive(builder.build().bytes);
  ASSERT_TRUE(archive.ok());

  kvr::fixtures::MapSceneData data;
  data.triangles = 64;
  data.entries = 256;
  // The map must be loaded before the object is, because the object's set-up enters its collision
  // into the map, and checkGround() on this map is how the result is seen.
  TMap root("map");
  {
    const Bytes block = kvr::fixtures::map_scene_block(data).build();
    ZSPMemoryInputStream parent(block.data(), static_cast<int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    ASSERT_NE(TNameRef::readBlockHeader(parent, sub), nullptr);
    ::testing::internal::CaptureStdout();
    root.load(sub);
    ::testing::internal::GetCapturedStdout();
  }

  TNameRef* made = makeMapObjObject("MapStaticObj");
  auto* object = dynamic_cast<MapStaticObj*>(made);
  ASSERT_NE(object, nullptr) << "the map-object factory makes the real class";
  kvr::fixtures::SceneActorPlace place;
  place.x = 500;
  place.y = 40;
  place.z = -300;
  place.ry = 90;
  place.sx = place.sy = place.sz = 2;
  loadBlock(*object, kvr::fixtures::map_static_obj_block("sea floor", "redarSea", place));
  EXPECT_STREQ(object->mKindName, "redarSea");
  ASSERT_NE(object->mKind, nullptr);
  ASSERT_NE(object->mCollision, nullptr);
  EXPECT_EQ(object->mCollision->mCount, 1);
  EXPECT_EQ(object->mSoundId, -1);
  // Scaled by 2 the strip runs x 0..200, z -40..40; a quarter turn about y takes x to -z, so it
  // covers x 460..540 and z -500..-300 at height 40.
  const TCollisionTriangle* t;
  // This point is 150 along the turned strip (-300 - 150 = -450) and on its centre line. The
  // unscaled strip would end at 100, so a hit also proves the scale; the height is the object's
  // own y.
  EXPECT_FLOAT_EQ(root.checkGround(500, 100, -450, &t), 40.0f);
  // Here the point is 10 along and 35 off the centre line. The half width is 20 unscaled and 40
  // when scaled by 2, so the hit shows that the width is scaled too.
  EXPECT_FLOAT_EQ(root.checkGround(535, 100, -310, &t), 40.0f);
  // Without the quarter turn the strip would cover x 500..700 and z -340..-260, which includes
  // this point. -32767 is what checkGround() returns where it finds no ground.
  EXPECT_FLOAT_EQ(root.checkGround(600, 100, -300, &t), -32767.0f) << "unrotated place stays empty";
  // 250 along the strip, past its scaled end at 200.
  EXPECT_FLOAT_EQ(root.checkGround(500, 100, -550, &t), -32767.0f);
  delete made;
}

// ---- Ambient sound rails ----------------------------------------------------------------------

TEST(SoundRail, EmitterPointsNearestTheCamera) {
  // A rail, a camera position and the expected points, one for each segment in rail order.
  struct Case {
    const char* what;
    std::vector<TSoundRailNode> nodes;
    Vec camera;
    std::vector<Vec> points;
  };
  // The number after each position is the node's link count. A point is the camera's foot on a
  // segment, clamped to its ends: for the sloped one, 50*100 / (100*100 + 100*100) = 0.25, giving
  // (0, 25, 25). Node 1 with one link closes its piece, so nodes 1 and 2 are not joined; with two
  // links it ends one segment and starts the next.
  const Case cases[] = {
      {"two nodes: the foot of the perpendicular", {{{0, 0, 0}, 1}, {{100, 0, 0}, 1}}, {30, 50, 7}, {{30, 0, 0}}},
      {"before the start: clamped", {{{0, 0, 0}, 1}, {{100, 0, 0}, 1}}, {-50, 0, 0}, {{0, 0, 0}}},
      {"past the end: clamped", {{{0, 0, 0}, 1}, {{100, 0, 0}, 1}}, {400, 0, 9}, {{100, 0, 0}}},
      {"one node: none", {{{5, 5, 5}, 0}}, {0, 0, 0}, {}},
      {"no nodes: none", {}, {0, 0, 0}, {}},
      {"a sloped segment", {{{0, 0, 0}, 1}, {{0, 100, 100}, 1}}, {0, 50, 0}, {{0, 25, 25}}},
      {"a node with one link ends a piece",
       {{{0, 0, 0}, 1}, {{100, 0, 0}, 1}, {{0, 0, 100}, 2}, {{100, 0, 100}, 1}},
       {50, 0, 50},
       {{50, 0, 0}, {50, 0, 100}}},
      {"linked nodes chain",
       {{{0, 0, 0}, 1}, {{100, 0, 0}, 2}, {{100, 0, 100}, 1}},
       {150, 0, 40},
       {{100, 0, 0}, {100, 0, 40}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vec out[8];
    const uint32_t n = soundRailPoints(c.nodes.data(), static_cast<uint32_t>(c.nodes.size()), c.camera, out, 8);
    // This has to be a fatal check, because the loop below uses n to index the expected points.
    ASSERT_EQ(n, c.points.size());
    for (uint32_t i = 0; i < n; ++i) {
      EXPECT_FLOAT_EQ(out[i].x, c.points[i].x) << i;
      EXPECT_FLOAT_EQ(out[i].y, c.points[i].y) << i;
      EXPECT_FLOAT_EQ(out[i].z, c.points[i].z) << i;
    }
  }
}

// Stands in for the rail lookup, the camera and the sound output. Static for the same reason as
// the recorder above: the hooks are bare function pointers.
struct RailStage {
  static inline std::vector<TSoundRailNode> rail;
  static inline std::vector<Vec> got;
  // Counted apart from the points, so that "never called" can be told from "called with no
  // points".
  static inline int calls = 0;
  static bool find(const char* name, const TSoundRailNode** nodes, uint32_t* count) {
    // Any other name gets the same rail, so a name that was misread would still find nodes. The
    // cut-short name test relies on this.
    if (std::strcmp(name, "nowhere") == 0) return false;
    *nodes = rail.data();
    *count = static_cast<uint32_t>(rail.size());
    return true;
  }
  static bool camera(Vec* out) {
    *out = {50, 0, 10};
    return true;
  }
  static void set(MapObjSoundGroup*, const Vec* const* points, uint32_t count) {
    ++calls;
    // Only the latest call's points are kept, and they are copied out of the pointers handed in.
    got.clear();
    for (uint32_t i = 0; i < count; ++i) got.push_back(*points[i]);
  }
};

class SoundRailGroup : public ::testing::Test {
protected:
  void SetUp() override {
    RailStage::got.clear();
    RailStage::calls = 0;
    MapObjSoundGroup::sFindRail = &RailStage::find;
    MapObjSoundGroup::sCameraPosition = &RailStage::camera;
    MapObjSoundGroup::sSetPoints = &RailStage::set;
  }
  void TearDown() override {
    MapObjSoundGroup::sFindRail = mFind;
    MapObjSoundGroup::sCameraPosition = mCamera;
    MapObjSoundGroup::sSetPoints = mSet;
  }
  // As in the fixture above, the earlier hooks are captured at construction, before SetUp()
  // overwrites them.
  decltype(MapObjSoundGroup::sFindRail) mFind = MapObjSoundGroup::sFindRail;
  decltype(MapObjSoundGroup::sCameraPosition) mCamera = MapObjSoundGroup::sCameraPosition;
  decltype(MapObjSoundGroup::sSetPoints) mSet = MapObjSoundGroup::sSetPoints;
};

TEST_F(SoundRailGroup, ARailNameCutShortNamesNoRail) {
  RailStage::rail = {{{0, 0, 0}, 1}, {{100, 0, 0}, 1}};
  // "ms_sea_far" is stored with its length (10) but the block ends after "ms_sea".
  kvr::fixtures::SceneBlock block("MapObjSoundGroup", "group");
  // The first two bytes are the length, high byte first: 0x000a is 10, but only six characters
  // follow.
  block.bytes({0x00, 0x0a, 'm', 's', '_', 's', 'e', 'a'});
  MapObjSoundGroup group("group");
  loadBlock(group, block);
  // The lookup would have succeeded for "ms_sea", so null nodes mean the shortened name was
  // refused before it was used.
  EXPECT_EQ(group.mNodes, nullptr);
  EXPECT_EQ(group.mSoundId, 0) << "not the sea's sound";
  group.perform(kZSGPassControl, noContext());
  EXPECT_EQ(RailStage::calls, 0);
}

TEST_F(SoundRailGroup, SoundByRailNameAndPointsOnTheMovementPassOnly) {
  RailStage::rail = {{{0, 0, 0}, 1}, {{100, 0, 0}, 1}};
  const struct {
    const char* rail;
    int32_t sound;
  } rows[] = {{"ms_sea", 0x5000}, {"ms_harbor", 0x5003}, {"ms_river", 0}};
  // ms_river has a rail but no sound id of its own, and it must still pass on its points; the two
  // are decided separately.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.rail);
    MapObjSoundGroup group("group");
    loadBlock(group, kvr::fixtures::sound_group_block("group", r.rail));
    EXPECT_EQ(group.mSoundId, r.sound);
    // Reset after loading, so that the count covers the passes alone.
    RailStage::calls = 0;
    group.perform(kZSGPassCalc | kZSGPassEntry, noContext());
    EXPECT_EQ(RailStage::calls, 0);
    group.perform(kZSGPassControl, noContext());
    ASSERT_EQ(RailStage::calls, 1);
    // The rail has one segment, so there is one point: the camera at (50, 0, 10) drops onto it at
    // (50, 0, 0).
    ASSERT_EQ(RailStage::got.size(), 1u);
    EXPECT_FLOAT_EQ(RailStage::got[0].x, 50.0f);
    EXPECT_FLOAT_EQ(RailStage::got[0].z, 0.0f);
  }
  MapObjSoundGroup none("none");
  loadBlock(none, kvr::fixtures::sound_group_block("none", "nowhere"));
  RailStage::calls = 0;
  none.perform(kZSGPassControl, noContext());
  EXPECT_EQ(RailStage::calls, 0) << "no rail, no points";
}

TEST_F(SoundRailGroup, ALongRailFillsTheBufferAndNoMore) {
  RailStage::rail.clear();
  // 300 nodes with two links each make 299 chained segments of length 10, which is more than the
  // 256 points that are passed on. Segment i runs from x = 10*i to 10*i + 10.
  for (int i = 0; i < 300; ++i) RailStage::rail.push_back({{static_cast<float>(i * 10), 0, 0}, 2});
  MapObjSoundGroup group("group");
  ::testing::internal::CaptureStderr();
  loadBlock(group, kvr::fixtures::sound_group_block("group", "ms_long"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The rail is named in the message at load time; the pass below then delivers the first 256
  // points and drops the rest.
  EXPECT_NE(err.find("ms_long"), std::string::npos) << err;
  group.perform(kZSGPassControl, noContext());
  ASSERT_EQ(RailStage::got.size(), 256u);
  EXPECT_FLOAT_EQ(RailStage::got[0].x, 10.0f) << "the camera lies past the first segment";
  EXPECT_FLOAT_EQ(RailStage::got[4].x, 50.0f) << "and on the fifth";
  EXPECT_FLOAT_EQ(RailStage::got[255].x, 2550.0f) << "later segments clamp to their start";
}

// ---- Mirrors ------------------------------------------------------------------------------------

namespace mirrors {

TEST(MirrorMath, PointsAreReflectedInThePlane) {
  struct Case {
    const char* what;
    TMirrorPlane plane;
    Vec p, expected;
  };
  // A plane is a unit normal n and a distance d, with n·p + d = 0 on it, and the image is p -
  // 2(n·p + d)n. For the wall, 13 - 10 = 3 in front becomes 3 behind, at x = 7. For the origin and
  // the sloped plane the distance is -5, so it moves by 10n to (6, 8, 0).
  const Case cases[] = {
      {"the ground", {{0, 1, 0}, 0}, {3, 5, 7}, {3, -5, 7}},
      {"a wall at x = 10", {{1, 0, 0}, -10}, {13, 1, 2}, {7, 1, 2}},
      {"a point on a sloped plane stays", {{0.6f, 0.8f, 0}, -5}, {3, 4, 0}, {3, 4, 0}},
      {"the origin across a sloped plane", {{0.6f, 0.8f, 0}, -5}, {0, 0, 0}, {6, 8, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vec r = mirrorReflect(c.plane, c.p);
    EXPECT_NEAR(r.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(r.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(r.z, c.expected.z, 1e-5f);
  }
}

TEST(MirrorMath, StoredNormalsHaveFourteenFractionBits) {
  struct Case {
    int16_t stored[3];
    Vec expected;
  };
  // The stored value is divided by 16384, so 11585 gives 0.70709229. The last row shows that the
  // full range of -2 to just under 2 comes through with no clamping and no rescaling to unit
  // length.
  const Case cases[] = {
      {{16384, 0, 0}, {1, 0, 0}},
      {{0, -16384, 0}, {0, -1, 0}},
      {{8192, 0, -4096}, {0.5f, 0, -0.25f}},
      {{11585, 11585, 0}, {0.70709229f, 0.70709229f, 0}},
      {{-32768, 32767, 1}, {-2.0f, 1.99993896f, 0.00006103516f}},
  };
  for (const Case& c : cases) {
    const Vec n = mirrorNormalFromS16(c.stored);
    EXPECT_FLOAT_EQ(n.x, c.expected.x);
    EXPECT_FLOAT_EQ(n.y, c.expected.y);
    EXPECT_FLOAT_EQ(n.z, c.expected.z);
  }
}

TEST(MirrorMath, PlaneFromTheFirstVertexOnlyWhereTheArraysHoldIt) {
  const int16_t s16[3] = {1, 2, 3};
  const float f32[3] = {1.5f, -2.0f, 3.0f};
  const int16_t up16[3] = {0, 16384, 0}, side16[3] = {-16384, 0, 0}, zero16[3] = {0, 0, 0};
  const float nanNormal[3] = {NAN, 0.0f, 0.0f};
  // Types 3 and 4 are s16 and f32, so a vector needs 6 or 12 bytes. An array that is too short
  // leaves the point as it was but sets the normal to straight up. A zero or NaN normal also falls
  // back to up, although its array is long enough, and the point is still read.
  struct Case {
    const char* what;
    uint32_t positionType;
    const void* positions;
    uint32_t positionBytes;
    uint32_t normalType;
    const void* normals;
    uint32_t normalBytes;
    Vec point, normal;
  } cases[] = {
      {"s16 both", 3, s16, 6, 3, side16, 6, {1, 2, 3}, {-1, 0, 0}},
      {"f32 position", 4, f32, 12, 3, side16, 6, {1.5f, -2, 3}, {-1, 0, 0}},
      {"arrays too short", 4, f32, 8, 3, side16, 4, {7, 7, 7}, {0, 1, 0}},
      {"f32 normal short", 3, s16, 5, 4, f32, 11, {7, 7, 7}, {0, 1, 0}},
      {"zero normal", 3, s16, 6, 3, zero16, 6, {1, 2, 3}, {0, 1, 0}},
      {"NaN normal", 3, s16, 6, 4, nanNormal, 12, {1, 2, 3}, {0, 1, 0}},
      {"up", 3, s16, 6, 3, up16, 6, {1, 2, 3}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    // The normal's format carries 14 fraction bits and the position's none, so s16 positions come
    // out as whole numbers. The 0xFF entry ends the list.
    const Z3DVtxFormat formats[] = {{9, 1, c.positionType, 0, {}}, {10, 0, c.normalType, 14, {}}, {0xFF, 0, 0, 0, {}}};
    Z3DVertexData data;
    data.mFormats = formats;
    data.mArrays[Z3DVertexData::kPositions] = const_cast<void*>(c.positions);
    data.mArrays[Z3DVertexData::kNormals] = const_cast<void*>(c.normals);
    data.mSizes[Z3DVertexData::kSizePositions] = c.positionBytes;
    data.mSizes[Z3DVertexData::kSizeNormals] = c.normalBytes;
    // The two outputs start with values no conversion here produces, so a point still at 7 was
    // left alone, while a normal of (0, 1, 0) was really written as the fallback.
    Vec point = {7, 7, 7}, normal = {9, 9, 9};
    mirrorPlaneFromVertices(data, &point, &normal);
    // Exact comparison is possible because the expected values are all exactly representable as
    // floats.
    EXPECT_TRUE(point.x == c.point.x && point.y == c.point.y && point.z == c.point.z) << c.what;
    EXPECT_TRUE(normal.x == c.normal.x && normal.y == c.normal.y && normal.z == c.normal.z) << c.what;
  }
}

TEST(MirrorCamera, ImageHeaderAndTheReflectedView) {
  TMirrorCamera camera("mirror camera");
  ASSERT_NE(camera.mImage, nullptr);
  // The image must start on a 32-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(camera.mImage) % 32, 0u);
  const uint8_t header[32] = {5, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 32};
  EXPECT_EQ(std::memcmp(camera.mImage, header, 32), 0);
  EXPECT_FLOAT_EQ(camera.mFovFactor, 1.3f);

  // The ground as mirror; eye 100 up and 500 back looking at the origin.
  camera.mPlane = {{0, 1, 0}, 0};
  // The arguments are eye, target and up. The target lies on the mirror plane and is its own
  // reflection; the eye and the up vector are both flipped in y.
  camera.updateReflectedView({0, 100, -500}, {0, 0, 0}, {0, 1, 0});
  EXPECT_FLOAT_EQ(camera.mReflectedEye.y, -100.0f);
  EXPECT_FLOAT_EQ(camera.mReflectedEye.z, -500.0f);
  // Look-at from (0, -100, -500) to the origin with up (0, -1, 0): z axis (0, -0.19612, -0.98058),
  // x axis (1, 0, 0), y axis (0, -0.98058, 0.19612); the eye 509.902 behind the target.
  const float k = 500.0f / 509.90195f, s = 100.0f / 509.90195f;
  // k and s are the cosine and sine of the view's tilt: 500 / 509.902 = 0.98058 and 100 / 509.902
  // = 0.19612. The flipped up vector is what makes the y axis entry negative.
  EXPECT_NEAR(camera.mViewMatrix[0][0], 1.0f, 1e-5f);
  EXPECT_NEAR(camera.mViewMatrix[1][1], -k, 1e-5f);
  EXPECT_NEAR(camera.mViewMatrix[1][2], s, 1e-5f);
  EXPECT_NEAR(camera.mViewMatrix[2][1], -s, 1e-5f);
  EXPECT_NEAR(camera.mViewMatrix[2][2], -k, 1e-5f);
  EXPECT_NEAR(camera.mViewMatrix[1][3], 0.0f, 1e-3f);
  // The camera looks down its own negative z axis, so the target's distance appears as a negative
  // translation.
  EXPECT_NEAR(camera.mViewMatrix[2][3], -509.90195f, 1e-2f);
}

TEST(MirrorModels, PathsAreaSevenAndTheCurrentMirror) {
  char path[64];
  TMirrorModelManager::modelPath(2, 3, path, sizeof path);
  EXPECT_STREQ(path, "/scene/map/mirror/mirror03.bmd");
  // Area 7 does not follow the two-digit pattern: index 0 gives 205 there, not 00.
  TMirrorModelManager::modelPath(7, 0, path, sizeof path);
  EXPECT_STREQ(path, "/scene/map/mirror/mirror205.bmd");

  // Builds a block with the three counts in the order the manager reads them. The places add up as
  // files + extra + 2 * pairs.
  auto block = [](uint32_t files, uint32_t extra, uint32_t pairs) {
    kvr::fixtures::SceneBlock b("MirrorModelManager", "mirrors");
    b.u32(files).u32(extra).u32(pairs);
    return b;
  };
  {
    TMirrorModelManager manager("mirrors");
    ::testing::internal::CaptureStderr();
    // The true total is 0x200000000, which wraps to 0 in 32 bits. A capacity of 0 alone would not
    // tell a detected overflow from a wrapped sum, so the message is checked as well.
    loadBlock(manager, block(1, 0xffffffffu, 0x80000000u));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager.mCapacity, 0) << "a damaged count gives no mirrors";
    EXPECT_NE(err.find("mirror places"), std::string::npos) << err;
  }
  TMirrorModelManager manager("mirrors");
  loadBlock(manager, block(0, 1, 2));
  // 0 + 1 + 2 * 2 = 5 places, all still empty because no file was named.
  EXPECT_EQ(manager.mCapacity, 5);
  EXPECT_EQ(manager.mCount, 0);
  EXPECT_FALSE(TMirrorModelManager::hasCurrentMirror());
  EXPECT_FALSE(MapStaticObj::sMirrorActive()) << "objects drawn only in mirrors read the manager";
  auto* entry = new TMirrorEntry();  // a ground-level mirror facing up
  entry->mNormal = {0, 1, 0};
  entry->mD = 0;
  // An accepted entry passes to the manager and is not deleted here. A refused one stays with the
  // caller, which is why the extra entry below is deleted by hand.
  ASSERT_TRUE(manager.addEntry(entry));
  EXPECT_FALSE(manager.isInFront({0, 10, 0})) << "no current mirror";
  // The current mirror is an index into the entries; the test picks entry 0 itself, as adding an
  // entry does not select it.
  manager.mCurrent = 0;
  EXPECT_TRUE(TMirrorModelManager::hasCurrentMirror());
  EXPECT_TRUE(MapStaticObj::sMirrorActive());
  // A point counts as in front down to 50 units behind the plane, with the limit itself included.
  EXPECT_TRUE(manager.isInFront({0, -50, 0}));
  EXPECT_FALSE(manager.isInFront({0, -50.5f, 0}));
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(manager.addEntry(new TMirrorEntry()));
  auto* extra = new TMirrorEntry();
  EXPECT_FALSE(manager.addEntry(extra)) << "the places are used up";
  delete extra;

  // A second block replaces the first: one place, filled by the model the block names.
  loadBlock(manager, block(1, 0, 0));
  EXPECT_EQ(manager.mCapacity, 1);
  EXPECT_EQ(manager.mCount, 1);
  // The index was 0 before this load. It must be cleared, as it referred to an entry of the list
  // that has just been replaced.
  EXPECT_EQ(manager.mCurrent, -1);
  EXPECT_FALSE(manager.addEntry(extra = new TMirrorEntry()));
  delete extra;
}

}  // namespace mirrors

// ---- The island archive, read into the engine heap --------------------------------------------

using isletest::EnvScope;
using isletest::IsleMode;

TEST_F(IsleMode, ArchiveReadOnlyForTheIslandStageWithTheModeOn) {
  const std::vector<uint8_t> bytes = {'R', 'A', 'R', 'C', 1, 2, 3, 4, 5, 6, 7};
  const std::string path = writeArchive(bytes);
  EnvScope env("KVR_PORT_ISLE", path.c_str());
  // The file already exists at this point, so the null comes from the mode being off and not from
  // a missing archive.
  EXPECT_EQ(port::isle::open_stage_archive(2, 0, nullptr), nullptr) << "mode off";
  port::isle::enable_if_present();
  ASSERT_TRUE(port::isle::is_enabled());
  // Only area 2 with scenario 0 qualifies: this call has the wrong scenario and the next one the
  // wrong area.
  EXPECT_EQ(port::isle::open_stage_archive(2, 1, nullptr), nullptr);
  EXPECT_EQ(port::isle::open_stage_archive(3, 0, nullptr), nullptr);
  ::testing::internal::CaptureStderr();
  uint32_t imageBytes = 99;
  void* image = port::isle::open_stage_archive(2, 0, &imageBytes);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(image, nullptr);
  // Eleven is not a multiple of 32, so a size rounded up for the heap would show here.
  EXPECT_EQ(imageBytes, 11u) << "the file's size, not the heap block's";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(image) % 32, 0u);
  EXPECT_EQ(std::memcmp(image, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(log, "[isle] stage archive: " + path + " (11 bytes)\n");

  gApplication.mCurArea = 2;
  gApplication.mCurScenario = 0;
  EXPECT_TRUE(port::isle::is_island_stage());
  gApplication.mCurScenario = 1;
  EXPECT_FALSE(port::isle::is_island_stage());

  // The file is now present but empty. That counts as a failed read: no image, a size of 0 in
  // place of the earlier 11, and a log line ending in FAILED.
  writeArchive({});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(port::isle::open_stage_archive(2, 0, &imageBytes), nullptr);
  EXPECT_EQ(imageBytes, 0u);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[isle] stage archive: " + path + " (0 bytes) FAILED\n");

  // A missing file, unlike an empty one, is a normal case even with the mode still on, so the call
  // returns null without logging.
  std::remove(path.c_str());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(port::isle::open_stage_archive(2, 0, nullptr), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a missing file says nothing";
}

}  // namespace
