// The conductor over hand-made managers, enemies and actors: what registers with it, the order of
// one frame's performs (the managers and actors with collision first), the view test of actors
// without a manager, look-ups by name, objects that go before it, enemies made to appear by name,
// at random around the player and killed around a point, the boss test, the stage enemy table and
// the script builtins that reach enemies.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Camera/PolarSubCamera.h"
#include "Enemy/Conductor.h"
#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Enemy/StageEnemyInfo.h"
#include "Strategic/ActorManager.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/script/SpcActorNatives.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "Strategic/script/SpineBase.h"
#include "System/NameRefGen.h"
#include "System/RuvDirector.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "port/game_rand.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tools/fixtures/scene/scene_writer.h"
#include "tools/fixtures/script/script_writer.h"
#include "tests/src/Strategic/script_run.h"

namespace {

using kvr::fixtures::SceneBlock;
using kvr::fixtures::ScriptAsm;
namespace op = kvr::fixtures;
using Bytes = std::vector<std::uint8_t>;

KVR_TEST_ROOT_HEAP();
// The game's sine table, as the application makes it at start-up.
const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

std::vector<std::string> gPerformed;

class TestManager : public LiveManager {
public:
  TestManager(const char* name, bool collision) : LiveManager(name), mCollision(collision) {}
  bool firstActorHasBinder() const override { return mCollision; }
  void perform(std::uint32_t passFlags, TGfxContext&) override {
    gPerformed.push_back(std::string(mName) + ":" + std::to_string(passFlags));
  }
  bool mCollision;
};

class TestActor : public TLiveActor {
public:
  TestActor(const char* name, bool collision) : TLiveActor(name), mCollision(collision) {}
  bool hasBinder() const override { return mCollision; }
  void perform(std::uint32_t passFlags, TGfxContext&) override {
    gPerformed.push_back(std::string(mName) + ":" + std::to_string(passFlags));
  }
  bool mCollision;
};

class TestObj : public TViewObj {
public:
  explicit TestObj(const char* name) : TViewObj(name) {}
  void perform(std::uint32_t passFlags, TGfxContext&) override {
    gPerformed.push_back(std::string(mName) + ":" + std::to_string(passFlags));
  }
};

// A conductor made current for one test and taken down with it.
struct Current {
  Current() : conductor(std::make_unique<Conductor>()) { gConductor = conductor.get(); }
  ~Current() {
    conductor.reset();
    EXPECT_EQ(gConductor, nullptr);
  }
  std::unique_ptr<Conductor> conductor;
};

TEST(Conductor, PerformsWhatRegisteredInItsOrderCollisionFirst) {
  Current c;
  TestManager plainManager("plain manager", false), collisionManager("collision manager", true);
  TestActor plainActor("plain actor", false), collisionActor("collision actor", true);
  // Initialised twice without a manager, each actor is registered once.
  for (TestActor* a : {&plainActor, &collisionActor, &plainActor}) a->init(nullptr);
  TestObj generator("generator"), other("other"), area("area");
  c.conductor->registerGenerator(&generator);
  c.conductor->registerOtherObj(&other);
  c.conductor->registerArea(&area);
  EXPECT_EQ(c.conductor->count(Conductor::kManagers), 2);
  EXPECT_EQ(c.conductor->count(Conductor::kActors), 2);

  gPerformed.clear();
  TGfxContext context;
  c.conductor->perform(kZSGPassControl, context);
  EXPECT_EQ(gPerformed, (std::vector<std::string>{"collision manager:1", "collision actor:1", "plain manager:1",
                                                  "plain actor:1", "generator:1", "other:1", "area:1"}));
}

TEST(Conductor, AnActorThatJoinsAManagerLeavesItsList) {
  Current c;
  TestManager manager("manager", false);
  TestActor actor("actor", false);
  actor.init(nullptr);
  ASSERT_TRUE(c.conductor->holds(Conductor::kActors, &actor));
  manager.mCapacity = 1;
  manager.mActors = new TLiveActor*[1]{};
  actor.init(&manager);
  EXPECT_FALSE(c.conductor->holds(Conductor::kActors, &actor));
  EXPECT_EQ(c.conductor->count(Conductor::kActors), 0);
}

// Without a game camera there is no view: an actor without a manager is never clipped, whether it
// asks for the view test or not, and a clipped mark from before is taken away.
TEST(Conductor, ActorsWithoutAManagerAreInViewWithoutACamera) {
  Current c;
  TestActor tested("tested", false), untested("untested", false);
  tested.init(nullptr);
  untested.init(nullptr);
  tested.mLiveFlag |= TLiveActor::LIVE_CLIP_TEST | TLiveActor::LIVE_CLIPPED;
  untested.mLiveFlag = (untested.mLiveFlag & ~static_cast<std::uint32_t>(TLiveActor::LIVE_CLIP_TEST)) |
                       TLiveActor::LIVE_CLIPPED;
  TGfxContext context;
  c.conductor->perform(kZSGPassCalc, context);
  EXPECT_EQ(tested.mLiveFlag & TLiveActor::LIVE_CLIPPED, 0u);
  EXPECT_EQ(untested.mLiveFlag & TLiveActor::LIVE_CLIPPED, 0u);
}

// Look-ups: itself by name, then the managers (or their actors), the actors, the areas and the
// other objects, in that order; a manager by name only among the managers.
TEST(Conductor, SearchesItselfThenWhatItHolds) {
  Current c;
  TestManager manager("twin", false);
  TestActor actor("twin", false);
  actor.init(nullptr);
  TestObj area("area"), other("other");
  c.conductor->registerArea(&area);
  c.conductor->registerOtherObj(&other);
  auto find = [&](const char* name) { return c.conductor->search(TNameRef::hashName(name), name); };
  EXPECT_EQ(find(c.conductor->mName), c.conductor.get());
  EXPECT_EQ(find("twin"), &manager);
  EXPECT_EQ(find("area"), &area);
  EXPECT_EQ(find("other"), &other);
  EXPECT_EQ(find("nobody"), nullptr);
  EXPECT_EQ(c.conductor->findManagerByName("twin"), &manager);
  EXPECT_EQ(c.conductor->findManagerByName("area"), nullptr);
  EXPECT_EQ(c.conductor->findManagerByName(nullptr), nullptr);
}

// What goes before the conductor leaves it: a later frame performs only what is left.
TEST(Conductor, ManagersAndActorsThatGoAreForgotten) {
  Current c;
  auto manager = std::make_unique<TestManager>("manager", true);
  auto actor = std::make_unique<TestActor>("actor", true);
  actor->init(nullptr);
  TestActor stays("stays", false);
  stays.init(nullptr);
  manager.reset();
  actor.reset();
  EXPECT_EQ(c.conductor->count(Conductor::kManagers), 0);
  EXPECT_EQ(c.conductor->count(Conductor::kActors), 1);
  gPerformed.clear();
  TGfxContext context;
  c.conductor->perform(kZSGPassControl, context);
  EXPECT_EQ(gPerformed, (std::vector<std::string>{"stays:1"}));
}

// An actor that goes during a frame's sweep: a free actor, itself or the one after it, and a
// manager's actor in its manager's pass. The rest of the frame performs everything still there,
// each once, and nothing left behind is performed.
class GoingActor : public TestActor {
public:
  GoingActor(const char* name, bool collision) : TestActor(name, collision) {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override {
    TestActor::perform(passFlags, context);
    if (mVictim != nullptr) {
      TLiveActor* victim = mVictim;
      mVictim = nullptr;
      delete victim;  // may be this
    }
  }
  TLiveActor* mVictim = nullptr;
};

TEST(Conductor, AnActorThatGoesDuringTheSweepLeavesTheRestPerformed) {
  struct Case {
    const char* what;
    int victim;  // index of the actor the first one deletes
  } cases[] = {{"itself", 0}, {"the next", 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Current c;
    TestActor* actors[3] = {new GoingActor("first", false), new TestActor("second", false),
                            new TestActor("third", false)};
    for (TestActor* a : actors) a->init(nullptr);
    static_cast<GoingActor*>(actors[0])->mVictim = actors[k.victim];
    gPerformed.clear();
    TGfxContext context;
    c.conductor->perform(kZSGPassControl, context);
    std::vector<std::string> expected = {"first:1", "second:1", "third:1"};
    if (k.victim == 1) expected = {"first:1", "third:1"};
    EXPECT_EQ(gPerformed, expected);
    EXPECT_EQ(c.conductor->count(Conductor::kActors), 2);
    gPerformed.clear();
    c.conductor->perform(kZSGPassControl, context);
    expected = k.victim == 0 ? std::vector<std::string>{"second:1", "third:1"} : std::vector<std::string>{"first:1", "third:1"};
    EXPECT_EQ(gPerformed, expected);
    for (int i = 0; i < 3; ++i) {
      if (i != k.victim) delete actors[i];
    }
  }
}

TEST(Conductor, AManagersActorThatGoesInItsPassLeavesTheRestPerformed) {
  Current c;
  LiveManager manager("manager");
  manager.mCapacity = 3;
  manager.mActors = new TLiveActor*[3]{};
  auto* first = new GoingActor("first", false);
  TestActor second("second", false), third("third", false);
  for (TestActor* a : {static_cast<TestActor*>(first), &second, &third}) a->init(&manager);
  ASSERT_EQ(manager.mCount, 3u);
  first->mVictim = first;
  gPerformed.clear();
  TGfxContext context;
  c.conductor->perform(kZSGPassControl, context);
  EXPECT_EQ(gPerformed, (std::vector<std::string>{"first:1", "second:1", "third:1"}));
  EXPECT_EQ(manager.mCount, 2u);
}

// Without a current conductor nothing registers, and nothing breaks.
TEST(Conductor, NothingRegistersWithoutOne) {
  ASSERT_EQ(gConductor, nullptr);
  TestManager manager("manager", false);
  TestActor actor("actor", false);
  actor.init(nullptr);
  Current c;
  EXPECT_EQ(c.conductor->count(Conductor::kManagers), 0);
  EXPECT_EQ(c.conductor->count(Conductor::kActors), 0);
}

// ---- The stage enemy table -------------------------------------------------------------------------

// Seeds the game's random numbers so that the next draw is `value`: the sequence from a seed is
// read once, and the seed given again.
std::uint32_t seedGiving(const std::vector<int>& draws) {
  for (std::uint32_t seed = 1; seed < 2000000; ++seed) {
    port::game_srand(seed);
    bool all = true;
    for (int want : draws) {
      if (port::game_rand() != want) {
        all = false;
        break;
      }
    }
    if (all) return seed;
  }
  ADD_FAILURE() << "no seed found";
  return 0;
}

// The first seed whose first draw d satisfies trunc(sum * d / 32768) == target.
std::uint32_t seedForPick(std::int64_t sum, std::int64_t target) {
  for (std::uint32_t seed = 1; seed < 2000000; ++seed) {
    port::game_srand(seed);
    const std::int64_t d = sum * port::game_rand() / 32768;
    if (d == target) return seed;
  }
  ADD_FAILURE() << "no seed for " << target << " of " << sum;
  return 0;
}

struct Entry {
  const char* manager;
  std::uint32_t mask;
  std::int32_t weight;
};

// A table of entries made by hand (the members go with the test).
struct Table {
  explicit Table(const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
      auto info = std::make_unique<TStageEnemyInfo>();
      info->mManagerName = new char[std::strlen(e.manager) + 1];
      std::strcpy(info->mManagerName, e.manager);
      info->mMask = e.mask;
      info->mWeight = e.weight;
      table.append(info.get());
      members.push_back(std::move(info));
    }
  }
  // The manager of the pick for the random draw that makes trunc(sum * r) equal d; "" for none.
  std::string pickFor(std::int64_t sum, std::int64_t d, std::uint32_t mask = 1) {
    port::game_srand(seedForPick(sum, d));
    const TStageEnemyInfo* picked = table.pickEntry(mask);
    return picked != nullptr ? picked->mManagerName : "";
  }
  TStageEnemyInfoTable table;
  std::vector<std::unique_ptr<TStageEnemyInfo>> members;
};

TEST(StageEnemyTable, PicksByWeightTheFirstWinningOnItsOwnWeight) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::uint32_t mask;
    std::int64_t sum;                    // of the weights that take part
    std::vector<std::string> expected;  // the pick for d = 0, 1, ..., sum - 1
  } cases[] = {
      {"5 and 5: the first for 6 of the 10 draws", {{"a", 1, 5}, {"b", 1, 5}}, 1, 10,
       {"a", "a", "a", "a", "a", "a", "b", "b", "b", "b"}},
      // The last entry has one draw less than its weight: with a weight of 1 it never wins.
      {"2 and 1: the second never", {{"a", 1, 2}, {"b", 1, 1}}, 1, 3, {"a", "a", "a"}},
      {"other masks take no part", {{"x", 2, 7}, {"a", 3, 1}, {"b", 1, 3}}, 1, 4, {"a", "a", "b", "b"}},
      {"a negative weight counts as 0 and never wins", {{"n", 1, -5}, {"a", 1, 1}, {"b", 1, 3}}, 1, 4,
       {"a", "a", "b", "b"}},
      {"a weight of 0 never wins", {{"z", 1, 0}, {"a", 1, 1}, {"b", 1, 3}}, 1, 4, {"a", "a", "b", "b"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Table t(k.entries);
    std::vector<std::string> picks;
    for (std::int64_t d = 0; d < k.sum; ++d) picks.push_back(t.pickFor(k.sum, d, k.mask));
    EXPECT_EQ(picks, k.expected);
  }
}

TEST(StageEnemyTable, NothingToPickGivesNullWithoutADraw) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
  } cases[] = {
      {"empty", {}},
      {"weights summing to 0", {{"a", 1, 0}, {"b", 1, 0}}},
      {"only negative weights (their sum is not a chance)", {{"a", 1, -3}, {"b", 1, -9}}},
      {"no entry of the mask", {{"a", 2, 5}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Table t(k.entries);
    port::game_srand(77);
    const int next = port::game_rand();
    port::game_srand(77);
    EXPECT_EQ(t.table.pickEntry(1), nullptr);
    EXPECT_EQ(port::game_rand(), next) << "no draw was made";
  }
}

// Weights whose 32-bit sum wraps to 0 still pick by their true sum (2^32).
TEST(StageEnemyTable, LargeWeightsAreSummedWithoutWrapping) {
  Table t({{"a", 1, 0x7FFFFFFF}, {"b", 1, 0x7FFFFFFF}, {"c", 1, 2}});
  struct Case {
    int draw;
    const char* expected;
  } cases[] = {{0, "a"}, {16383, "a"}, {16384, "b"}, {32767, "b"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.draw);
    port::game_srand(seedGiving({k.draw}));
    const TStageEnemyInfo* picked = t.table.pickEntry(1);
    ASSERT_NE(picked, nullptr);
    EXPECT_STREQ(picked->mManagerName, k.expected);
  }
}

// The table and its entries come from the scene through the game's factory; the table becomes the
// conductor's.
TEST(StageEnemyTable, LoadsFromTheSceneAndRegistersWithTheConductor) {
  Current c;
  const std::vector<std::uint8_t> bytes =
      SceneBlock("StageEnemyInfoHeader", "table")
          .child(SceneBlock("StageEnemyInfo", "first").str("manager A").u32(1).s32(4))
          .child(SceneBlock("StageEnemyInfo", "second").str("manager B").u32(6).s32(-2))
          .child(SceneBlock("StageEnemyInfo", "third").str("").u32(0xFFFFFFFF).s32(0))
          .build();
  TRuvNameRefGen factory;
  TNameRefFactory::setInstance(&factory);
  ZSPMemoryInputStream in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  auto* table = dynamic_cast<TStageEnemyInfoTable*>(factory.loadRoot(in));
  TNameRefFactory::setInstance(nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(c.conductor->mStageEnemyInfoTable, table);
  ASSERT_EQ(table->size(), 3u);
  struct Want {
    const char* name;
    const char* manager;
    std::uint32_t mask;
    std::int32_t weight;
  } wants[] = {{"first", "manager A", 1, 4}, {"second", "manager B", 6, -2}, {"third", "", 0xFFFFFFFF, 0}};
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(wants[i].name);
    auto* entry = dynamic_cast<TStageEnemyInfo*>(table->at(i));
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->mName, wants[i].name);
    ASSERT_NE(entry->mManagerName, nullptr);
    EXPECT_STREQ(entry->mManagerName, wants[i].manager);
    EXPECT_EQ(entry->mMask, wants[i].mask);
    EXPECT_EQ(entry->mWeight, wants[i].weight);
    EXPECT_EQ(table->search(TNameRef::hashName(wants[i].name), wants[i].name), entry);
  }
  EXPECT_EQ(table->search(TNameRef::hashName("table"), "table"), table);
  EXPECT_EQ(table->search(TNameRef::hashName("nobody"), "nobody"), nullptr);
  delete table;
  EXPECT_EQ(c.conductor->mStageEnemyInfoTable, nullptr) << "a table that goes leaves the conductor";
}

// ---- The view test of actors without a manager -------------------------------------------------

// With a game camera looking down -z from the origin (the identity view), an actor behind it is
// outside the view when it asks for the test; one that does not ask is always in view, and one in
// front is in view either way. A sphere that reaches into the view counts as inside.
TEST(Conductor, ActorsWithoutAManagerAreClippedOnlyWhenTheyAskForIt) {
  Current c;
  CPolarSubCamera camera("camera");
  camera.mFovy = 60.0f;
  camera.mAspect = 1.0f;
  gpCamera = &camera;
  struct Case {
    const char* what;
    Vec position;
    bool clipTest;
    bool clipped;
  } cases[] = {
      {"in front, tested", {0.0f, 0.0f, -1000.0f}, true, false},
      {"behind, tested", {0.0f, 0.0f, 1000.0f}, true, true},
      {"behind, not tested", {0.0f, 0.0f, 1000.0f}, false, false},
      {"beyond the far clip, tested", {0.0f, 0.0f, -5400.0f}, true, true},
      {"beyond the far clip by less than the radius", {0.0f, 0.0f, -5200.0f}, true, false},
      {"beyond the far clip, not tested", {0.0f, 0.0f, -9000.0f}, false, false},
  };
  std::vector<std::unique_ptr<TestActor>> actors;
  for (const Case& k : cases) {
    actors.push_back(std::make_unique<TestActor>(k.what, false));
    TestActor& a = *actors.back();
    a.init(nullptr);
    a.mPosition = k.position;
    // Each starts marked the other way.
    a.mLiveFlag = k.clipped ? a.mLiveFlag & ~static_cast<std::uint32_t>(TLiveActor::LIVE_CLIPPED)
                            : a.mLiveFlag | TLiveActor::LIVE_CLIPPED;
    if (k.clipTest) a.mLiveFlag |= TLiveActor::LIVE_CLIP_TEST;
    else a.mLiveFlag &= ~static_cast<std::uint32_t>(TLiveActor::LIVE_CLIP_TEST);
  }
  TGfxContext context;
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 4; ++col) context.view[r][col] = r == col ? 1.0f : 0.0f;
  context.nearZ = 1.0f;
  c.conductor->perform(kZSGPassCalc, context);
  gpCamera = nullptr;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ((actors[i]->mLiveFlag & TLiveActor::LIVE_CLIPPED) != 0, cases[i].clipped) << cases[i].what;
  }
}

// ---- Shared model data -----------------------------------------------------------------------------

// Shared model data register with the conductor as they are made (those made before it when it
// comes), and leave it when they go.
TEST(Conductor, SharedModelDataRegisterWhenMadeAndLeaveWhenGone) {
  TSharedModelData::forgetAll();
  auto before = std::make_unique<TSharedModelData>(nullptr);
  {
    Current c;
    EXPECT_TRUE(c.conductor->holds(Conductor::kSharedModelData, before.get()));
    auto after = std::make_unique<TSharedModelData>(nullptr);
    EXPECT_TRUE(c.conductor->holds(Conductor::kSharedModelData, after.get()));
    EXPECT_EQ(c.conductor->count(Conductor::kSharedModelData), 2);
    after.reset();
    EXPECT_EQ(c.conductor->count(Conductor::kSharedModelData), 1);
    // Without a model the batches draw nothing; the pass must still walk the list.
    TGfxContext context;
    c.conductor->perform(kZSGPassEntry, context);
  }
  before.reset();
  TSharedModelData::forgetAll();
}

// ---- Script builtins -------------------------------------------------------------------------------

struct FixedNerve : TNerveBase {
  bool execute(TSpineBase*) const override { return false; }
};

// The result of an event script (its top value) whose body the caller writes.
TSpcValue runEventScript(const std::function<void(ScriptAsm&)>& body) {
  return script_test::RunEventScript(body, "stage.sb").top;
}

// "pushNerve" (the owner's) and "pushNerve4LiveActor" (a named actor's) interrupt the running
// nerve with the nerve of the script id; an id without a nerve, or an actor without a nerve
// machine, changes nothing.
TEST(ConductorBuiltins, PushNerveReachesTheActorsNerveMachine) {
  static const FixedNerve running, pushed;
  constexpr std::int32_t kId = 40;
  SpcRegisterScriptNerve(kId, &pushed);
  SpcRegisterScriptNerve(kId + 1, nullptr);
  struct Case {
    const char* what;
    bool named;  // pushNerve4LiveActor; else pushNerve by the owner
    std::int32_t id;
    bool withSpine;
    bool pushes;
  } cases[] = {
      {"own, registered id", false, kId, true, true},
      {"own, id without a nerve", false, kId + 1, true, false},
      {"own, id past the table", false, kScriptNerveCount, true, false},
      {"own, negative id", false, -1, true, false},
      {"own, no nerve machine", false, kId, false, false},
      {"named, registered id", true, kId, true, true},
      {"named, id without a nerve", true, kId + 1, true, false},
      {"named, no nerve machine", true, kId, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TLiveActor actor("scripted actor");
    if (k.withSpine) {
      actor.mSpine = new TSpineBase(&actor);
      actor.mSpine->setNerve(&running);
    }
    TNameRefFactory factory;
    TNameRefFactory* saved = TNameRefFactory::instance();
    TNameRefFactory::setInstance(&factory);
    factory.mRoot = &actor;
    TSpcValue result;
    if (k.named) {
      result = runEventScript([&](ScriptAsm& a) { a.pushString("scripted actor").pushInt(k.id).native("pushNerve4LiveActor", 2); });
    } else {
      ScriptAsm a;
      a.pushInt(k.id).native("pushNerve", 1).op(op::kOpEnd);
      Bytes bin = a.build();
      TSpcActorScript script(bin.data(), static_cast<std::uint32_t>(bin.size()), "actor.sb");
      script.init();
      TSpcInterpreter interp(&script, &actor, 1000, 32, 32, 32);
      interp.run();
      result = interp.mValues.top();
    }
    TNameRefFactory::setInstance(saved);
    SpcPortForgetPtr(static_cast<TNameRef*>(&actor));
    EXPECT_EQ(result.mType, TSpcValue::kInt);
    EXPECT_EQ(result.mInt, 0);
    if (!k.withSpine) continue;
    if (k.pushes) {
      EXPECT_EQ(actor.mSpine->getCurrentNerve(), &pushed);
      ASSERT_EQ(actor.mSpine->getStackCount(), 1);
      EXPECT_EQ(actor.mSpine->mStack.mEntries[0], &running) << "the running nerve resumes afterwards";
    } else {
      EXPECT_EQ(actor.mSpine->getCurrentNerve(), &running);
      EXPECT_EQ(actor.mSpine->getStackCount(), 0);
    }
  }
  SpcRegisterScriptNerve(kId, nullptr);
}

// ---- Enemies -------------------------------------------------------------------------------------

constexpr std::uint32_t kReusable = 0x800;
constexpr std::uint32_t kAppearMask = TLiveActor::LIVE_DEAD | TLiveActor::LIVE_CLIPPED | kReusable;

// ヒノクリ２マネージャー, ボスゲッソーマネージャー, ボスワンワンマネージャー, ナメクリ出現エリアマネージャー
const char kFireChestnut2[] = "\x83\x71\x83\x6d\x83\x4e\x83\x8a\x82\x51\x83\x7d\x83\x6c\x81\x5b\x83\x57\x83\x83\x81\x5b";
const char kSquidBoss[] = "\x83\x7b\x83\x58\x83\x51\x83\x62\x83\x5c\x81\x5b\x83\x7d\x83\x6c\x81\x5b\x83\x57\x83\x83\x81\x5b";
const char kFireDogBoss[] = "\x83\x7b\x83\x58\x83\x8f\x83\x93\x83\x8f\x83\x93\x83\x7d\x83\x6c\x81\x5b\x83\x57\x83\x83\x81\x5b";
const char kAppearAreas[] =
    "\x83\x69\x83\x81\x83\x4e\x83\x8a\x8f\x6f\x8c\xbb\x83\x47\x83\x8a\x83\x41\x83\x7d\x83\x6c\x81\x5b\x83\x57\x83\x83\x81\x5b";

// Appearances of test enemies, in order: (manager tag, enemy index, point).
struct Appearance {
  int enemy;
  Vec point;
};
std::vector<Appearance> gAppeared;

// An enemy whose appearance keeps the generic enemy's contract as far as the conductor sees it:
// alive, reusable and in view at the point. It logs its appearances and counts its model matrices.
class TestEnemy : public TGenericEnemy {
public:
  TestEnemy(const char* name, int index) : TGenericEnemy(name), mIndex(index) {}
  void generateAt(const Vec& point) override {
    gAppeared.push_back({mIndex, point});
    mPosition = point;
    mLiveFlag = (mLiveFlag & ~static_cast<std::uint32_t>(TLiveActor::LIVE_DEAD | TLiveActor::LIVE_CLIPPED |
                                                         TLiveActor::LIVE_KILLED)) |
                kReusable;
  }
  void setModelBaseMtx() override { ++mBaseMatrices; }
  // Its behaviour is not under test: its manager's frame leaves it alone.
  void perform(std::uint32_t, TGfxContext&) override {}
  int mIndex;
  int mBaseMatrices = 0;
};

// A manager of test enemies with the given flags, all of one actor kind, at the origin unless
// moved; it records the counts asked of createEnemies.
class TestEnemyManager : public EnemyManager {
public:
  TestEnemyManager(const char* name, const std::vector<std::uint32_t>& flags, std::uint32_t kind = 0x08000000)
      : EnemyManager(name) {
    mCapacity = static_cast<std::uint32_t>(flags.size()) + 1;
    mActors = new TLiveActor*[mCapacity]{};
    for (std::size_t i = 0; i < flags.size(); ++i) {
      enemies.push_back(std::make_unique<TestEnemy>("enemy", static_cast<int>(i)));
      TestEnemy& e = *enemies.back();
      e.mLiveFlag = flags[i];
      e.mActorKind = kind;
      addActor(&e);
      e.mManager = this;
    }
  }
  ~TestEnemyManager() override {
    // The enemies go first; the array no longer names them.
    for (auto& e : enemies) e->mManager = nullptr;
    mCount = 0;
    enemies.clear();
  }
  void createEnemies(std::int32_t n) override { created.push_back(n); }
  std::vector<std::unique_ptr<TestEnemy>> enemies;
  std::vector<std::int32_t> created;
};

std::vector<int> appearedEnemies() {
  std::vector<int> out;
  for (const Appearance& a : gAppeared) out.push_back(a.enemy);
  return out;
}

constexpr std::uint32_t kDead = TLiveActor::LIVE_DEAD;
constexpr std::uint32_t kOut = TLiveActor::LIVE_CLIPPED;

TEST(ConductorAppear, OneEnemyByModeTakesTheFirstFittingCandidate) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> flags;
    std::int32_t mode;
    int expected;  // index of the enemy that appears, -1 none
  } cases[] = {
      {"mode 0: the first dead one", {0, kReusable | kOut, kDead, kDead}, 0, 2},
      {"mode 0: none dead", {0, kReusable | kOut, kReusable}, 0, -1},
      {"mode 1: a dead one before an earlier reusable one", {kReusable | kOut, kDead}, 1, 1},
      {"mode 1: reusable in view", {0, kReusable, kOut}, 1, 1},
      {"mode 1: outside the view without the reusable mark", {0, kOut, kReusable}, 1, 1},
      {"mode 1: neither", {0, TLiveActor::LIVE_HIDDEN}, 1, -1},
      {"mode 2: else the first", {0, TLiveActor::LIVE_HIDDEN}, 2, 0},
      {"mode 2: no enemies", {}, 2, -1},
      {"mode 7 acts as 2", {TLiveActor::LIVE_KILLED}, 7, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Current c;
    TestEnemyManager manager("manager", k.flags);
    gAppeared.clear();
    const Vec point = {10.0f, 20.0f, 30.0f};
    TGenericEnemy* made = c.conductor->makeOneEnemyAppear(point, "manager", k.mode);
    if (k.expected < 0) {
      EXPECT_EQ(made, nullptr);
      EXPECT_TRUE(gAppeared.empty());
      continue;
    }
    EXPECT_EQ(made, manager.enemies[static_cast<std::size_t>(k.expected)].get());
    ASSERT_EQ(appearedEnemies(), std::vector<int>{k.expected});
    EXPECT_EQ(gAppeared[0].point.x, 10.0f);
    EXPECT_EQ(gAppeared[0].point.y, 20.0f);
    EXPECT_EQ(gAppeared[0].point.z, 30.0f);
  }
  Current c;
  TestEnemyManager manager("manager", {kDead});
  EXPECT_EQ(c.conductor->makeOneEnemyAppear({0.0f, 0.0f, 0.0f}, "other", 2), nullptr);
  EXPECT_EQ(c.conductor->makeEnemiesAppear({0.0f, 0.0f, 0.0f}, "other", 5, 2), 0);
  EXPECT_EQ(manager.mActors[0]->mLiveFlag, kDead) << "an unknown name changes nothing";
}

TEST(ConductorAppear, ManyEnemiesStepByStepUpToTheMost) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> flags;
    std::int32_t most;
    std::int32_t mode;
    std::vector<int> expected;  // enemies in the order they appeared
  } cases[] = {
      {"mode 0: the dead ones only", {kDead, kReusable | kOut, kDead}, 5, 0, {0, 2}},
      {"mode 0: stops at the most", {kDead, kDead, kDead}, 2, 0, {0, 1}},
      {"mode 1: then the reusable ones outside the view", {kReusable | kOut, kReusable, kDead, kOut}, 5, 1, {2, 0}},
      // The dead one is alive, reusable and in view after the first step: the last takes it again.
      {"mode 2: one enemy counted twice", {kDead}, 5, 2, {0, 0}},
      {"mode 2: every step", {kReusable | kOut, kReusable, kDead}, 10, 2, {2, 0, 0, 1, 2}},
      {"mode 2: the most counts each appearance", {kReusable | kOut, kReusable, kDead}, 3, 2, {2, 0, 0}},
      {"a most of 0", {kDead}, 0, 2, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Current c;
    TestEnemyManager manager("manager", k.flags);
    gAppeared.clear();
    const std::int32_t made = c.conductor->makeEnemiesAppear({1.0f, 2.0f, 3.0f}, "manager", k.most, k.mode);
    EXPECT_EQ(made, static_cast<std::int32_t>(k.expected.size()));
    EXPECT_EQ(appearedEnemies(), k.expected);
  }
}

// The generic enemy itself: brought into play by the first step, it is alive, reusable and in view,
// and the last step of mode 2 takes it again.
TEST(ConductorAppear, AGenericEnemyMadeToAppearIsTakenAgainByTheLastStep) {
  Current c;
  EnemyManager manager("generic");
  manager.mCapacity = 1;
  manager.mActors = new TLiveActor*[1]{};
  TGenericEnemy enemy("enemy");
  enemy.mLiveFlag = kDead | kOut;
  manager.addActor(&enemy);
  enemy.mManager = &manager;
  EXPECT_EQ(c.conductor->makeEnemiesAppear({4.0f, 5.0f, 6.0f}, "generic", 5, 2), 2);
  EXPECT_EQ(enemy.mLiveFlag & kAppearMask, kReusable);
  EXPECT_EQ(enemy.mPosition.x, 4.0f);
  EXPECT_EQ(enemy.mPosition.z, 6.0f);
  manager.mCount = 0;
  enemy.mManager = nullptr;
}

// Every enemy manager but the chained fire-dog boss's kills its enemies within the radius; a
// manager whose first enemy's kind has neither of the two enemy bits kills none.
TEST(ConductorAppear, KillAroundSkipsTheBossManagerAndManagersOfOtherKinds) {
  Current c;
  TestEnemyManager boss(kFireDogBoss, {0, 0}, 0x08000000);
  TestEnemyManager kindA("kind A", {0, 0}, 0x08000000);
  TestEnemyManager kindB("kind B", {0, 0}, 0x10000000);
  TestEnemyManager other("other kind", {0, 0}, 0x20000000);
  for (TestEnemyManager* m : {&boss, &kindA, &kindB, &other}) m->enemies[1]->mPosition = {300.0f, 0.0f, 400.0f};
  c.conductor->killEnemiesAround({0.0f, 0.0f, 0.0f}, 499.0f);
  struct Want {
    const char* what;
    TestEnemyManager* manager;
    std::uint32_t near;
    std::uint32_t far;
  } wants[] = {{"boss", &boss, 0, 0}, {"kind A", &kindA, 0x41, 0}, {"kind B", &kindB, 0x41, 0}, {"other", &other, 0, 0}};
  for (const Want& w : wants) {
    EXPECT_EQ(w.manager->enemies[0]->mLiveFlag & 0x41u, w.near) << w.what;
    EXPECT_EQ(w.manager->enemies[1]->mLiveFlag & 0x41u, w.far) << w.what << " at 500";
  }
  c.conductor->killEnemiesAround({0.0f, 0.0f, 0.0f}, 500.0f);
  EXPECT_EQ(kindA.enemies[1]->mLiveFlag & 0x41u, 0x41u) << "the radius is included";
}

// The stage's set-up makes every enemy manager's enemies up to its capacity, except the two boss
// managers that make their own; the appear-area group is found by name.
TEST(ConductorSetUp, ManagerLinksSkipTheTwoBossManagers) {
  Current c;
  TestEnemyManager chestnuts(kFireChestnut2, {0});
  TestEnemyManager squid(kSquidBoss, {0});
  TestEnemyManager plain("plain", {0, 0, 0});
  TestEnemyManager dog(kFireDogBoss, {});
  TestObj areas(kAppearAreas);
  c.conductor->registerArea(&areas);
  EXPECT_EQ(c.conductor->count(Conductor::kEnemyManagers), 4);
  c.conductor->initManagerLinks();
  EXPECT_TRUE(chestnuts.created.empty());
  EXPECT_TRUE(squid.created.empty());
  EXPECT_EQ(plain.created, std::vector<std::int32_t>{4});
  EXPECT_EQ(dog.created, std::vector<std::int32_t>{1});
  EXPECT_EQ(c.conductor->mAppearAreaGroup, &areas);
}

// A director made current for a test (its lists go with a heap of its own).
struct Director {
  Director() {
    ZCOHeap* current = ZCOHeap::currentHeap();
    heap = ZCOExpHeap::create(0x100000, ZCOHeap::rootHeap(), false);
    ZCOHeap::makeCurrentHeap(heap);
    director = new TRuvDirector();
    ZCOHeap::makeCurrentHeap(current);
  }
  ~Director() {
    delete director;
    heap->destroy();
  }
  ZCOExpHeap* heap = nullptr;
  TRuvDirector* director = nullptr;
};

// The boss test: the squid boss's manager in area 3 (no enemy alive), the second fire chestnuts'
// manager elsewhere (every actor killed); true without the manager. The script builtin answers
// the same as 1 or 0, and 1 without a conductor.
TEST(ConductorBoss, DoneByAreaAndTheBuiltinSaysSo) {
  struct Case {
    const char* what;
    std::uint8_t area;
    std::vector<std::uint32_t> squid;      // empty: no such manager
    std::vector<std::uint32_t> chestnuts;  // empty: no such manager
    bool done;
  } cases[] = {
      {"area 3: no squid manager", 3, {}, {0}, true},
      {"area 3: every squid enemy dead", 3, {kDead, kDead}, {0}, true},
      {"area 3: one alive", 3, {kDead, 0}, {TLiveActor::LIVE_KILLED}, false},
      {"area 3: killed but not dead still counts as alive", 3, {TLiveActor::LIVE_KILLED}, {}, false},
      {"area 5: no chestnut manager", 5, {0}, {}, true},
      {"area 5: every chestnut killed", 5, {0}, {0x41, TLiveActor::LIVE_KILLED}, true},
      {"area 5: one only dead", 5, {}, {0x41, kDead}, false},
      {"area 5: one alive", 5, {}, {0x41, 0}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Director d;
    d.director->mArea = k.area;
    Current c;
    std::unique_ptr<TestEnemyManager> squid, chestnuts;
    if (!k.squid.empty()) squid = std::make_unique<TestEnemyManager>(kSquidBoss, k.squid);
    if (!k.chestnuts.empty()) chestnuts = std::make_unique<TestEnemyManager>(kFireChestnut2, k.chestnuts);
    EXPECT_EQ(c.conductor->isBossManagerDone(), k.done);
    const TSpcValue result = runEventScript([](ScriptAsm& a) { a.native("isBossDefeated", 0); });
    EXPECT_EQ(result.mType, TSpcValue::kInt);
    EXPECT_EQ(result.mInt, k.done ? 1 : 0);
  }
  ASSERT_EQ(gConductor, nullptr);
  EXPECT_EQ(runEventScript([](ScriptAsm& a) { a.native("isBossDefeated", 0); }).mInt, 1);
}

// ---- Random generation around the player ---------------------------------------------------------

// The world the generation sees: the player at a fixed point, flat ground at a fixed height, goop
// everywhere or nowhere; the points it was asked about are kept.
struct World {
  World() {
    saved = gConductorWorld;
    current = this;
    gConductorWorld.playerPosition = [] { return static_cast<const Vec*>(&current->player); };
    gConductorWorld.groundHeight = [](float x, float y, float z) {
      current->groundAsked.push_back({x, y, z});
      return current->ground;
    };
    gConductorWorld.isPolluted = [](float x, float y, float z) {
      current->goopAsked.push_back({x, y, z});
      return current->goop;
    };
  }
  ~World() {
    gConductorWorld = saved;
    current = nullptr;
  }
  ConductorWorld saved;
  Vec player = {1000.0f, 50.0f, -2000.0f};
  float ground = 35.5f;
  bool goop = true;
  std::vector<Vec> groundAsked, goopAsked;
  static World* current;
};
World* World::current = nullptr;

// A stage that can generate: a director, a conductor with the table {"manager": weight 1} and
// probability 1, the manager's enemies as given.
struct GenerationStage {
  explicit GenerationStage(const std::vector<std::uint32_t>& flags) : manager("manager", flags) {
    c.conductor->mParams.mGenerateProp.set(1.0f);
  }
  Director d;
  World world;
  Current c;
  Table table{{{"manager", 1, 1}}};
  TestEnemyManager manager;
};

TEST(ConductorGeneration, TriedOnlyOnDueMovementFramesInNormalPlay) {
  struct Case {
    const char* what;
    std::int32_t frame;
    std::uint8_t demoState;
    std::uint32_t passFlags;
    bool enabled;
    bool goop;
    bool appears;
  } cases[] = {
      {"frame 1", 1, TRuvDirector::kDemoNone, kZSGPassControl, true, true, true},
      {"frame 301", 301, TRuvDirector::kDemoNone, kZSGPassControl | kZSGPassCalc, true, true, true},
      {"frame 601", 601, TRuvDirector::kDemoNone, kZSGPassControl, true, true, true},
      {"frame 0", 0, TRuvDirector::kDemoNone, kZSGPassControl, true, true, false},
      {"frame 300", 300, TRuvDirector::kDemoNone, kZSGPassControl, true, true, false},
      {"frame 302", 302, TRuvDirector::kDemoNone, kZSGPassControl, true, true, false},
      {"frame -299 (signed remainder)", -299, TRuvDirector::kDemoNone, kZSGPassControl, true, true, false},
      {"a talk", 301, TRuvDirector::kDemoTalking, kZSGPassControl, true, true, false},
      {"a talk starting", 301, TRuvDirector::kDemoTalkStart, kZSGPassControl, true, true, false},
      {"a demo camera", 301, TRuvDirector::kDemoCamera, kZSGPassControl, true, true, false},
      {"no movement pass", 301, TRuvDirector::kDemoNone, kZSGPassCalc, true, true, false},
      {"generation off", 301, TRuvDirector::kDemoNone, kZSGPassControl, false, true, false},
      {"no goop there", 301, TRuvDirector::kDemoNone, kZSGPassControl, true, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    GenerationStage s({kDead});
    s.d.director->mCalcSteps = k.frame;
    s.d.director->mDemoState = k.demoState;
    s.c.conductor->mGenerationEnabled = k.enabled ? 1 : 0;
    s.world.goop = k.goop;
    gAppeared.clear();
    TGfxContext context;
    s.c.conductor->perform(k.passFlags, context);
    EXPECT_EQ(gAppeared.size(), k.appears ? 1u : 0u);
    EXPECT_EQ(s.manager.enemies[0]->mBaseMatrices, k.appears ? 1 : 0);
  }
}

// The point: at a distance of min + (max - min) * r1 and a heading of r2 * 360 degrees from the
// player (the first two draws after the table's), on the ground + 1.
TEST(ConductorGeneration, ThePointComesFromTheTwoDrawsAndTheGround) {
  for (std::uint32_t seed : {1u, 99u, 12345u, 777777u}) {
    SCOPED_TRACE(seed);
    GenerationStage s({kReusable | kOut, kDead});
    s.d.director->mCalcSteps = 1;
    port::game_srand(seed);
    port::game_rand();  // the table's pick
    const int r1 = port::game_rand();
    const int r2 = port::game_rand();
    port::game_srand(seed);
    gAppeared.clear();
    s.c.conductor->generateEnemyAroundRuvio();
    const double distance = 200.0 + 800.0 * r1 / 32768.0;
    const double heading = r2 / 32768.0 * 2.0 * 3.14159265358979323846;
    const double x = 1000.0 + std::sin(heading) * distance;
    const double z = -2000.0 + std::cos(heading) * distance;
    ASSERT_EQ(s.world.groundAsked.size(), 1u);
    // The sine table's steps are a few thousandths of a radian apart.
    EXPECT_NEAR(s.world.groundAsked[0].x, x, 2.0);
    EXPECT_NEAR(s.world.groundAsked[0].z, z, 2.0);
    EXPECT_EQ(s.world.groundAsked[0].y, 50.0f) << "the ground is probed from the player's height";
    ASSERT_EQ(gAppeared.size(), 1u);
    EXPECT_EQ(gAppeared[0].enemy, 1) << "the manager's reusable enemy: the dead one first";
    EXPECT_EQ(gAppeared[0].point.x, s.world.groundAsked[0].x);
    EXPECT_EQ(gAppeared[0].point.y, 36.5f);
    EXPECT_EQ(gAppeared[0].point.z, s.world.groundAsked[0].z);
    ASSERT_EQ(s.world.goopAsked.size(), 1u);
    EXPECT_EQ(s.world.goopAsked[0].y, 36.5f) << "the goop is asked at the point on the ground";
  }
}

// Outside appear areas the conductor's probability decides with one more draw; a period of 0
// never comes round.
TEST(ConductorGeneration, TheProbabilityAndThePeriod) {
  struct Case {
    const char* what;
    float probability;
    std::int32_t period;
    int draw;  // the fourth draw
    bool appears;
  } cases[] = {
      {"draw below", 0.5f, 300, 16383, true},
      {"draw exactly at", 0.5f, 300, 16384, true},
      {"draw above", 0.5f, 300, 16385, false},
      {"probability 0, draw 0", 0.0f, 300, 0, true},
      {"probability 0", 0.0f, 300, 1, false},
      {"period 0", 1.0f, 0, 0, false},
      {"period 1 never comes round: the remainder is always 0", 1.0f, 1, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    GenerationStage s({kDead});
    s.d.director->mCalcSteps = 1;
    s.c.conductor->mParams.mGenerateProp.set(k.probability);
    s.c.conductor->mParams.mGenerateTime.set(k.period);
    std::uint32_t seed = 0;
    for (std::uint32_t candidate = 1; candidate < 4000000 && seed == 0; ++candidate) {
      port::game_srand(candidate);
      for (int i = 0; i < 3; ++i) port::game_rand();
      if (port::game_rand() == k.draw) seed = candidate;
    }
    ASSERT_NE(seed, 0u);
    port::game_srand(seed);
    gAppeared.clear();
    s.c.conductor->generateEnemyAroundRuvio();
    EXPECT_EQ(gAppeared.size(), k.appears ? 1u : 0u);
  }
}

// Without a table, without a manager of the picked name, or without a free enemy nothing appears.
TEST(ConductorGeneration, NothingWithoutTableManagerOrFreeEnemy) {
  {
    GenerationStage s({kDead});
    s.d.director->mCalcSteps = 1;
    s.c.conductor->setStageEnemyInfoTable(nullptr);
    gAppeared.clear();
    s.c.conductor->generateEnemyAroundRuvio();
    EXPECT_TRUE(gAppeared.empty());
    EXPECT_TRUE(s.world.groundAsked.empty());
  }
  {
    GenerationStage s({kDead});
    s.d.director->mCalcSteps = 1;
    std::strcpy(s.table.members[0]->mManagerName, "nobody!");
    gAppeared.clear();
    s.c.conductor->generateEnemyAroundRuvio();
    EXPECT_TRUE(gAppeared.empty());
    EXPECT_TRUE(s.world.groundAsked.empty());
  }
  {
    // Alive in view, or outside the view but not reusable: none is free.
    GenerationStage s({kReusable, kOut});
    s.d.director->mCalcSteps = 1;
    gAppeared.clear();
    s.c.conductor->generateEnemyAroundRuvio();
    EXPECT_TRUE(gAppeared.empty());
    EXPECT_EQ(s.world.goopAsked.size(), 1u);
  }
}

}  // namespace
