// The conductor over hand-made managers and actors: what registers with it, the order of one
// frame's performs (the managers and actors with collision first), the view test of actors without
// a manager, look-ups by name, and objects that go before it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Enemy/Conductor.h"
#include "Strategic/ActorManager.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Zscene/ZSGViewObj.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"

namespace {

const auto* const kRootHeap = ::testing::AddGlobalTestEnvironment(new kvr_test::RootHeapEnvironment);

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

}  // namespace
