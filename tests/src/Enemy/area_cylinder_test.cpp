// The area cylinders through the game's factory: their record (both keys), the inclusive inside
// test, groups by area name (one per name, a new one beside another object of the name), a
// record cut short, and the conductor's random generation asking the appear areas' cylinders.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Enemy/AreaCylinder.h"
#include "Enemy/StageEnemyInfo.h"
#include "System/RuvDirector.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zmath/ZMath.h"
#include "port/game_rand.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Enemy/feeder_test_support.h"
#include "tools/fixtures/game_disc/feeder_blocks.h"

namespace {

namespace fx = kvr::fixtures;
using namespace feeder_test;

KVR_TEST_ROOT_HEAP();
// The short circuit keeps a sine table that already exists and builds one only when there is none.
// The result is a bool so that the generation test can assert it before it relies on the table.
const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

// The caller owns the cylinder. Each test declares it after its Stage, so it is destroyed first,
// while the conductor that lists its group still exists.
std::unique_ptr<TAreaCylinder> loadArea(const fx::AreaCylinderSpec& spec) {
  return std::unique_ptr<TAreaCylinder>(loadBlock<TAreaCylinder>(fx::area_cylinder_block(spec)));
}

// A view object of no interest but its name.
struct Stranger : TViewObj {
  explicit Stranger(const char* name) : TViewObj(name) {}
  void perform(std::uint32_t, TGfxContext&) override {}
};

// Null when the conductor has no cylinder group of that name, which the tests also use to show
// that a group has gone.
TAreaCylinderGroup* groupNamed(Conductor& conductor, const char* name) { return TAreaCylinderGroup::find(conductor, name); }

TEST(AreaCylinder, ReadsItsRecordUnderBothKeys) {
  // The key changes only the type name in the block. The same values must come out of the record
  // under either one.
  for (const char* key : {"AreaCylinder", "AreaSphere"}) {
    SCOPED_TRACE(key);
    Stage stage;
    fx::AreaCylinderSpec spec;
    spec.type = key;
    spec.name = "piece";
    spec.position = {100.0f, -20.0f, 300.0f};
    spec.rotation = {45.0f, 90.0f, 30.0f};
    spec.scale = {2.0f, 1.0f, 2.0f};
    spec.character = "ignored";
    // Strings of length 1, 2 and 0 give the pairs different sizes, so a reader that stepped over
    // them by a fixed size would lose its place in the record.
    spec.pairs = {{1, "a"}, {2, "bb"}, {3, ""}};
    spec.area = "zone";
    spec.percentage = 25;
    std::unique_ptr<TAreaCylinder> c = loadArea(spec);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->mName, "piece");
    EXPECT_EQ(c->mCentreX, 100.0f);
    EXPECT_EQ(c->mBaseY, -20.0f);
    EXPECT_EQ(c->mCentreZ, 300.0f);
    EXPECT_EQ(c->mRadius, 100.0f) << "scale x 2 is radius 100";
    EXPECT_EQ(c->mHeight, 50.0f) << "scale y 1 is height 50";
    // The record holds whole percent and the cylinder a fraction: 25 becomes 0.25.
    EXPECT_FLOAT_EQ(c->mProbability, 0.25f);
    TAreaCylinderGroup* group = groupNamed(*stage.conductor, "zone");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(c->mGroup, group);
    EXPECT_EQ(group->mCount, 1);
    EXPECT_TRUE(stage.conductor->holds(Conductor::kAreas, group));
  }
}

// Radius 100 round (0, 0), height 50 from y 10; rotation makes no difference.
TEST(AreaCylinder, InsideIsInclusiveAtBottomTopAndSide) {
  Stage stage;
  fx::AreaCylinderSpec spec;
  spec.type = "AreaSphere";
  spec.position = {0.0f, 10.0f, 0.0f};
  spec.rotation = {90.0f, 45.0f, 0.0f};
  // Only scale x sets the radius, 2 * 50 = 100. If scale z counted, 7 * 50 = 350 would take in the
  // case at z 300, so that point tells the two readings apart.
  spec.scale = {2.0f, 1.0f, 7.0f};
  spec.area = "zone";
  std::unique_ptr<TAreaCylinder> c = loadArea(spec);
  ASSERT_NE(c, nullptr);
  const TAreaCylinderGroup* group = c->mGroup;
  struct Case {
    const char* what;
    Vec point;
    bool inside;
  } cases[] = {
      {"centre", {0.0f, 30.0f, 0.0f}, true},
      {"on the bottom face", {0.0f, 10.0f, 0.0f}, true},
      {"on the top face", {0.0f, 60.0f, 0.0f}, true},
      {"on the side", {100.0f, 30.0f, 0.0f}, true},
      {"on the side (diagonal 60, 80)", {-60.0f, 30.0f, 80.0f}, true},
      {"on the rim of the top", {0.0f, 60.0f, -100.0f}, true},
      {"just below", {0.0f, 9.99f, 0.0f}, false},
      {"above the top within the radius", {0.0f, 60.01f, 0.0f}, false},
      {"just outside the side", {100.01f, 30.0f, 0.0f}, false},
      {"outside a corner of the square round it", {71.0f, 30.0f, 71.0f}, false},
      {"z scale 7 is no depth", {0.0f, 30.0f, 300.0f}, false},
  };
  // The group has this one cylinder, so both group queries must agree with its own test. The side
  // is judged by distance from the axis: (-60, 80) gives 3600 + 6400 = 10000, exactly 100 squared
  // and inside, while (71, 71) gives 10082 and is outside although each coordinate is below 100.
  for (const Case& k : cases) {
    EXPECT_EQ(c->contains(k.point), k.inside) << k.what;
    EXPECT_EQ(TAreaCylinder::isInside(group, k.point), k.inside) << k.what;
    EXPECT_EQ(TAreaCylinder::findContaining(group, k.point), k.inside ? c.get() : nullptr) << k.what;
  }
  // A null group and a group without cylinders are both valid arguments and hold no point.
  EXPECT_FALSE(TAreaCylinder::isInside(nullptr, {0.0f, 30.0f, 0.0f}));
  TAreaCylinderGroup empty("empty", nullptr);
  EXPECT_FALSE(TAreaCylinder::isInside(&empty, {0.0f, 30.0f, 0.0f}));
}

// Cylinders of one area name join one group in load order; another name makes another group.
TEST(AreaCylinder, CylindersOfOneAreaShareAGroupInLoadOrder) {
  Stage stage;
  auto spec = [](const char* name, float x, const char* area, std::int32_t percent) {
    fx::AreaCylinderSpec s;
    s.name = name;
    s.position = {x, 0.0f, 0.0f};
    // Radius 100 and height 100. West then covers x -250 to -50 and east -50 to 150, so they touch
    // at x -50 alone, where load order decides which is found.
    s.scale = {2.0f, 2.0f, 1.0f};
    s.area = area;
    s.percentage = percent;
    return s;
  };
  std::unique_ptr<TAreaCylinder> west = loadArea(spec("west", -150.0f, "zone", 10));
  std::unique_ptr<TAreaCylinder> east = loadArea(spec("east", 50.0f, "zone", 90));
  std::unique_ptr<TAreaCylinder> elsewhere = loadArea(spec("elsewhere", 0.0f, "other zone", 50));
  ASSERT_TRUE(west && east && elsewhere);
  TAreaCylinderGroup* zone = groupNamed(*stage.conductor, "zone");
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->mCount, 2);
  EXPECT_EQ(east->mGroup, zone);
  EXPECT_NE(elsewhere->mGroup, zone);
  // The list counts groups, not cylinders: three cylinders under two area names make two entries.
  EXPECT_EQ(stage.conductor->count(Conductor::kAreas), 2);
  struct Case {
    const char* what;
    Vec point;
    const TAreaCylinder* first;
  } cases[] = {
      {"only in the west one", {-200.0f, 50.0f, 0.0f}, west.get()},
      {"only in the east one", {120.0f, 50.0f, 0.0f}, east.get()},
      {"on both sides (x -50): the first loaded", {-50.0f, 50.0f, 0.0f}, west.get()},
      {"in neither", {400.0f, 50.0f, 0.0f}, nullptr},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(TAreaCylinder::findContaining(zone, k.point), k.first) << k.what;
    EXPECT_EQ(TAreaCylinder::isInside(zone, k.point), k.first != nullptr) << k.what;
  }
  // The group made by the first goes with it; the others forget it.
  west.reset();
  // East's pointer has to be cleared because the group is destroyed along with west, which made
  // it. The local zone pointer is dangling from here on and must not be used again.
  EXPECT_EQ(east->mGroup, nullptr);
  EXPECT_EQ(groupNamed(*stage.conductor, "zone"), nullptr);
  EXPECT_EQ(stage.conductor->count(Conductor::kAreas), 1);
}

// Another object of the area's name is never taken for the group: a group of its own is made
// beside it (and registered), and the next cylinder of the name joins that group.
TEST(AreaCylinder, AnotherObjectOfTheNameGetsAGroupBesideIt) {
  struct Case {
    const char* what;
    Conductor::List list;
  } cases[] = {{"an other object", Conductor::kOtherObjects}, {"an area of another class", Conductor::kAreas}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Stage stage;
    Stranger stranger("zone");
    if (k.list == Conductor::kAreas) {
      stage.conductor->registerArea(&stranger);
    } else {
      stage.conductor->registerOtherObj(&stranger);
    }
    fx::AreaCylinderSpec spec;
    spec.area = "zone";
    std::unique_ptr<TAreaCylinder> first = loadArea(spec);
    std::unique_ptr<TAreaCylinder> second = loadArea(spec);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->mGroup, nullptr);
    // The two classes are compared through their common base, since the question is whether they
    // are the same object.
    EXPECT_NE(static_cast<TNameRef*>(first->mGroup), static_cast<TNameRef*>(&stranger));
    EXPECT_STREQ(first->mGroup->mName, "zone");
    EXPECT_EQ(second->mGroup, first->mGroup);
    EXPECT_EQ(first->mGroup->mCount, 2);
    EXPECT_TRUE(stage.conductor->holds(Conductor::kAreas, first->mGroup));
    EXPECT_TRUE(stage.conductor->holds(k.list, &stranger)) << "the other object is left where it was";
    // The cylinder that only joined goes before the one that made the group, so the group is still
    // alive when its last other member leaves.
    second.reset();
    first.reset();
    // The stranger is a local that dies before the stage does, so the conductor must drop its
    // pointer first.
    stage.conductor->forget(&stranger);
  }
}

TEST(AreaCylinder, ARecordCutShortJoinsNoAreaAndHoldsNoPoint) {
  fx::AreaCylinderSpec spec;
  spec.scale = {2.0f, 2.0f, 2.0f};
  spec.pairs = {{1, "x"}};
  spec.area = "zone";
  spec.percentage = 100;
  // The length of the whole body. The loop below stops one byte short of it, so each case is a
  // true prefix, from nothing at all to all but the last byte.
  const std::size_t size = bodyOf(fx::area_cylinder_block(spec), "AreaCylinder").size();
  std::vector<std::pair<std::string, fx::SceneBlock>> cases;
  for (std::size_t keep = 0; keep < size; ++keep)
    cases.push_back({"cut to " + std::to_string(keep), cutBlock(fx::area_cylinder_block(spec), "AreaCylinder", keep)});
  fx::AreaCylinderSpec longName = spec;
  longName.area = std::string(256, 'a');
  cases.push_back({"an area name of 256 bytes", fx::area_cylinder_block(longName)});
  // The count claims 4294967295 pairs and one follows. The reader has to give up where the data
  // ends, whatever the count says.
  cases.push_back({"a pair count past the end", fx::SceneBlock("AreaCylinder", "area")
                                                     .f32(0).f32(0).f32(0).f32(0).f32(0).f32(0)
                                                     .f32(2).f32(2).f32(2).str("")
                                                     .u32(0xFFFFFFFF).u32(1).str("x")});
  for (const auto& [what, block] : cases) {
    SCOPED_TRACE(what);
    Stage stage;
    std::unique_ptr<TAreaCylinder> c(loadBlock<TAreaCylinder>(block));
    // Loading still yields an object when the record is refused. The refusal shows in its state:
    // no group, nothing registered and no size, even where the cut comes after the scale had been
    // read.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->mGroup, nullptr);
    EXPECT_EQ(stage.conductor->count(Conductor::kAreas), 0);
    EXPECT_FALSE(c->contains({0.5f, 0.5f, 0.5f})) << "a refused cylinder has no size";
  }
}

// ---- The conductor's random generation in the appear areas ----------------------------------------

// ナメクリ出現エリアマネージャー
const char kAppearAreas[] =
    "\x83\x69\x83\x81\x83\x4e\x83\x8a\x8f\x6f\x8c\xbb\x83\x47\x83\x8a\x83\x41\x83\x7d\x83\x6c\x81\x5b\x83\x57\x83\x83"
    "\x81\x5b";

// A director at a due frame, the player at the origin on flat goop-covered ground, the table
// {"manager": 1}; the conductor's own probability as given.
struct Generation {
  explicit Generation(float conductorProbability) : manager("manager", {TLiveActor::LIVE_DEAD}) {
    ZCOHeap* current = ZCOHeap::currentHeap();
    heap = ZCOExpHeap::create(0x100000, ZCOHeap::rootHeap(), false);
    // The director is built with a heap of its own as the current one, so what it takes from the
    // current heap can be released as a whole in the destructor. The previous heap is put back
    // straight afterwards.
    ZCOHeap::makeCurrentHeap(heap);
    director = new TRuvDirector();
    ZCOHeap::makeCurrentHeap(current);
    // A new director starts a stage without a conductor: this test's is the current one again.
    gConductor = stage.conductor.get();
    director->mCalcSteps = 1;
    // These hooks are global, so the old set is kept here and restored in the destructor;
    // otherwise later tests would run on this flat, polluted ground.
    saved = gConductorWorld;
    gConductorWorld.playerPosition = [] {
      // Static because the hook returns its address, which must stay valid after the call.
      static const Vec origin = {0.0f, 0.0f, 0.0f};
      return &origin;
    };
    gConductorWorld.groundHeight = [](float, float, float) { return 0.0f; };
    gConductorWorld.isPolluted = [](float, float, float) { return true; };
    stage.conductor->mParams.mGenerateProp.set(conductorProbability);
    entry.mManagerName = new char[8]{"manager"};
    entry.mMask = 1;
    entry.mWeight = 1;
    table.append(&entry);
    stage.conductor->setStageEnemyInfoTable(&table);
  }
  ~Generation() {
    // The stage is the first member and so is destroyed last, after the table. Without this the
    // conductor would be left pointing at a dead table.
    stage.conductor->setStageEnemyInfoTable(nullptr);
    gConductorWorld = saved;
    // The director must be deleted before the heap it was built in is destroyed.
    delete director;
    heap->destroy();
  }
  // A cylinder of the appear areas round the player out to 2000 (every generation point).
  std::unique_ptr<TAreaCylinder> cover(std::int32_t percentage) {
    fx::AreaCylinderSpec spec;
    spec.position = {0.0f, -100.0f, 0.0f};
    // Radius 40 * 50 = 2000 and height 10 * 50 = 500. From y -100 that reaches y 400, so the
    // ground at height 0 lies well inside and not on a face.
    spec.scale = {40.0f, 10.0f, 1.0f};
    spec.area = kAppearAreas;
    spec.percentage = percentage;
    return std::unique_ptr<TAreaCylinder>(loadBlock<TAreaCylinder>(fx::area_cylinder_block(spec)));
  }
  // Whether an enemy appeared over a spread of seeds, one try each.
  std::size_t appearancesOver(int seeds) {
    // Returns the number of appearances, not just whether there was one. The seeds are fixed, so
    // every run makes the same draws.
    for (int seed = 1; seed <= seeds; ++seed) {
      port::game_srand(static_cast<std::uint32_t>(seed) * 7919u);
      // The manager has a single enemy, so it is marked dead again before each try; one still
      // alive from the try before could not appear anew.
      manager.enemies[0]->mLiveFlag |= TLiveActor::LIVE_DEAD;
      stage.conductor->generateEnemyAroundRuvio();
    }
    return manager.appearances();
  }
  Stage stage;
  ZCOExpHeap* heap = nullptr;
  TRuvDirector* director = nullptr;
  ConductorWorld saved;
  RecordingManager manager;
  TStageEnemyInfo entry;
  TStageEnemyInfoTable table;
};

TEST(AreaCylinder, TheConductorsGenerationTakesTheProbabilityOfTheAppearAreaHoldingThePoint) {
  ASSERT_TRUE(kSineTable);
  struct Case {
    const char* what;
    float conductorProbability;
    int percentage;  // -1: no appear area
    bool outside;    // the area lies away from every generation point
    bool some, all;
  } cases[] = {
      {"no area: the conductor's 0", 0.0f, -1, false, false, false},
      {"no area: the conductor's 1", 1.0f, -1, false, true, true},
      {"inside an area of 100 overrides the conductor's 0", 0.0f, 100, false, true, true},
      {"inside an area of 0 overrides the conductor's 1", 1.0f, 0, false, false, false},
      {"an area that holds no point leaves the conductor's 1", 1.0f, 0, true, true, true},
  };
  // The probabilities are only 0 or 1, so chance cannot sway the outcome: twenty tries must give
  // twenty appearances or none.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Generation g(k.conductorProbability);
    std::unique_ptr<TAreaCylinder> area;
    if (k.percentage >= 0) {
      area = g.cover(k.percentage);
      ASSERT_NE(area, nullptr);
      // Moved only after loading, so the area's group exists and has a member but holds no
      // generation point, x now running from 98000 to 102000. This is a different path from having
      // no group, and it must fall back to the conductor's own probability too.
      if (k.outside) area->mCentreX = 100000.0f;
    }
    g.stage.conductor->initManagerLinks();
    const std::size_t made = g.appearancesOver(20);
    if (k.all) {
      EXPECT_EQ(made, 20u);
    } else if (!k.some) {
      EXPECT_EQ(made, 0u);
    }
  }
}

}  // namespace
