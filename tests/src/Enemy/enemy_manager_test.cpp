// The enemy manager over hand-made enemies: the active cap of the movement pass, how many enemies
// it creates and where they go (with and without the scene's enemy group), which enemy it hands
// out for reuse, the nearest and living ones, kills, the shared-animation flags, its scene record
// and the factory key that makes it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "MapObj/MapObjNames.h"
#include "Strategic/AnmModel.h"
#include "System/NameRefGen.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"

namespace {

namespace fx = kvr::fixtures;

KVR_TEST_ROOT_HEAP();
// The table is built here only when it is not there yet: the || skips the build if mSin is already
// set. The result is kept so that a test can assert it before relying on it.
const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

// Indices of the enemies in the order their perform was entered. Nothing empties the log by
// itself, so a test clears it before the pass it wants to look at.
std::vector<int> gPerformed;

// The same kind of log for control. Comparing the two tells whether the manager ran an enemy
// through its perform or moved it directly.
std::vector<int> gControlled;

// Logs its index and then runs the base class's own step, so the manager under test still drives
// real enemy behaviour. The entry is written first and stands whatever the base does afterwards.
class TestEnemy : public TGenericEnemy {
public:
  explicit TestEnemy(int index) : TGenericEnemy("enemy"), mIndex(index) {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override {
    gPerformed.push_back(mIndex);
    TGenericEnemy::perform(passFlags, context);
  }
  void control() override {
    gControlled.push_back(mIndex);
    TGenericEnemy::control();
  }
  int mIndex;
};

// A manager that makes test enemies (every `nullEvery`-th attempt makes none) and owns them.
class TestManager : public EnemyManager {
public:
  // Sets by hand the capacity and the actor array, which a manager loaded from a record gets from
  // its block. The empty braces start each slot at null.
  explicit TestManager(std::uint32_t capacity, int nullEvery = 0) : EnemyManager("manager"), mNullEvery(nullEvery) {
    mCapacity = capacity;
    mActors = new TLiveActor*[capacity]{};
  }
  // The body runs while the members and the base part still exist, so each enemy is destroyed with
  // its manager intact. They go one at a time, last made first.
  ~TestManager() override {
    // The enemies leave the array as they go.
    while (!mMade.empty()) mMade.pop_back();
  }
  // The attempt is counted before the null case is decided, so a refused enemy still counts: with
  // mNullEvery 3, six attempts refuse the 3rd and 6th and make four. Zero is tested first because
  // it would otherwise be the divisor. The returned pointer stays good when mMade grows, since the
  // vector moves only the owning pointers.
  TGenericEnemy* createEnemy() override {
    ++mAttempts;
    if (mNullEvery != 0 && mAttempts % mNullEvery == 0) return nullptr;
    mMade.push_back(std::make_unique<TestEnemy>(static_cast<int>(mMade.size())));
    return mMade.back().get();
  }
  // n enemies made and initialised without the group search.
  void fill(std::uint32_t n) {
    // Calls init directly instead of going through createEnemies, so mAttempts stays 0 and later
    // counts only what createEnemies tried. The tests rely on init entering the enemy in the
    // manager's count.
    for (std::uint32_t i = 0; i < n; ++i) {
      mMade.push_back(std::make_unique<TestEnemy>(static_cast<int>(mMade.size())));
      mMade.back()->init(this);
    }
  }
  // Indexes by order of making, which is also the enemy's mIndex, so logged numbers can be used
  // here directly. There is no range check: i must be below the number made.
  TestEnemy& at(std::uint32_t i) { return *mMade[i]; }
  int mNullEvery;
  int mAttempts = 0;
  std::vector<std::unique_ptr<TestEnemy>> mMade;
};

// Parameters from no file: the defaults, then the test's values.
std::unique_ptr<TGenericEnemyParams> params(std::uint8_t instances, std::uint8_t active) {
  // The caller owns the block while the manager is given only a raw pointer to it, so the result
  // has to be kept as long as the manager reads its parameters. Both limits are 8-bit, 255 at
  // most.
  auto p = std::make_unique<TGenericEnemyParams>("/enemy/none.prm", false);
  p->mSLInstanceNum.set(instances);
  p->mSLActiveEnemyNum.set(active);
  return p;
}

// The scene's root for one test: a group that holds the enemy group when asked to.
struct SceneRoot {
  // Swaps in a factory whose root is this object's own member, so a SceneRoot must stay where it
  // was built. forgetStage comes last and makes the test count as a new stage, in which a missing
  // group is reported afresh.
  explicit SceneRoot(bool withGroup) {
    previous = TNameRefFactory::instance();
    factory.mRoot = &root;
    TNameRefFactory::setInstance(&factory);
    if (withGroup) root.append(&group);
    EnemyManager::forgetStage();
  }
  // The former factory is put back in the body, while the local factory and its groups are still
  // alive; they are destroyed only after it ends.
  ~SceneRoot() {
    TNameRefFactory::setInstance(previous);
    EnemyManager::forgetStage();
  }
  TNameRefFactory factory;
  TNameRefFactory* previous;
  TViewObjPtrListT root{"root"};
  TViewObjPtrListT group{mapobj_names::kEnemyGroup};
};

TEST(EnemyManagerCap, ActorsBeyondTheCapDieInEveryMovementPassAndAreNeverPerformed) {
  ASSERT_TRUE(kSineTable);
  TestManager m(15);
  // The instance limit of 100 is far above the 15 enemies, so only the active cap of 10 decides: 0
  // to 9 are performed and 10 to 14 die.
  auto p = params(100, 10);
  m.mParams = p.get();
  m.fill(15);
  TGfxContext context;
  for (int pass = 0; pass < 3; ++pass) {
    // Brought back in between: the next movement pass drops them again.
    for (std::uint32_t i = 0; i < 15; ++i) m.at(i).mLiveFlag &= ~TLiveActor::LIVE_DEAD;
    gPerformed.clear();
    m.perform(0x1, context);
    std::vector<int> expected;
    for (int i = 0; i < 10; ++i) expected.push_back(i);
    EXPECT_EQ(gPerformed, expected) << pass;
    for (std::uint32_t i = 0; i < 15; ++i) {
      EXPECT_EQ((m.at(i).mLiveFlag & TLiveActor::LIVE_DEAD) != 0, i >= 10) << pass << " actor " << i;
    }
    // Dead past the cap, not reusable: the manager hands none of them out.
    for (std::uint32_t i = 0; i < 10; ++i) m.at(i).mLiveFlag &= ~0x804u;
    // Enemies 10 to 14 are dead at this point, yet both searches must return null: they have to
    // stop at the active cap. Clearing 0x800 on the first ten just before keeps those from being
    // picked as reusable.
    EXPECT_EQ(m.getReusableEnemy(), nullptr);
    EXPECT_EQ(m.getDeadEnemy(), nullptr);
    EXPECT_EQ(m.countAliveEnemies(), 10);
  }
  // A pass without the movement bit drops nobody.
  for (std::uint32_t i = 0; i < 15; ++i) m.at(i).mLiveFlag &= ~TLiveActor::LIVE_DEAD;
  // The loop above has revived 10 to 14, which the last movement pass had dropped, so a live enemy
  // 14 here shows that this pass left it alone.
  m.perform(0x4, context);
  EXPECT_EQ(m.at(14).mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
  // Without parameters every actor is active.
  m.mParams = nullptr;
  gPerformed.clear();
  m.perform(0x1, context);
  EXPECT_EQ(gPerformed.size(), 15u);
  EXPECT_EQ(m.at(14).mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
}

// The attempts expected are the number asked for, held to the room left under the smaller of
// capacity and instance limit. In the first row that is min(30, 27) - 25 = 2 of the 20 asked. A
// count already past the limit, 25 against 20, must give 0 and not wrap round.
TEST(EnemyManagerCreate, CreatesWithinCapacityAndInstanceLimit) {
  struct Case {
    const char* what;
    std::uint32_t capacity, count;
    int instances;  // -1: no parameters
    std::int32_t n;
    int nullEvery;
    int attempts;
    std::uint32_t countAfter;
  } cases[] = {
      {"capacity 30, count 25, 27 instances: 2", 30, 25, 27, 20, 0, 2, 27},
      {"no parameters: up to the capacity", 30, 25, -1, 20, 0, 5, 30},
      {"fewer asked than room", 30, 5, 100, 3, 0, 3, 8},
      {"none asked", 30, 5, 100, 0, 0, 0, 5},
      {"a negative count", 30, 5, 100, -4, 0, 0, 5},
      {"already past the instance limit", 30, 25, 20, 5, 0, 0, 25},
      {"a null enemy still counts as an attempt", 30, 0, 100, 6, 3, 6, 4},
  };
  for (const Case& c : cases) {
    SceneRoot scene(true);
    TestManager m(c.capacity, c.nullEvery);
    std::unique_ptr<TGenericEnemyParams> p;
    if (c.instances >= 0) {
      // The cast is reached only for rows with parameters, and their largest value, 100, fits in 8
      // bits. For -1 the manager gets no block and capacity alone limits it.
      p = params(static_cast<std::uint8_t>(c.instances), 10);
      m.mParams = p.get();
    }
    m.fill(c.count);
    m.createEnemies(c.n);
    EXPECT_EQ(m.mAttempts, c.attempts) << c.what;
    EXPECT_EQ(m.mCount, c.countAfter) << c.what;
    // Covers the enemies from fill as well as those from createEnemies: whichever way one came in,
    // it must point back to this manager.
    for (std::uint32_t i = 0; i < m.mCount; ++i) EXPECT_EQ(m.mActors[i]->mManager, &m) << c.what;
  }
}

TEST(EnemyManagerCreate, EnemiesJoinTheEnemyGroupOrNoneWithOneLinePerStage) {
  struct Case {
    const char* what;
    bool group;
    std::int32_t reports;
  } cases[] = {{"with the group", true, 0}, {"without it", false, 1}};
  for (const Case& c : cases) {
    SceneRoot scene(c.group);
    // The report counter is static and keeps growing from test to test, so only its difference
    // from this value means anything.
    const std::int32_t before = EnemyManager::sMissingGroupReports;
    TestManager m(10), other(10);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    m.createEnemies(3);
    m.createEnemies(2);
    // A second manager joins in the same stage. The single report expected for the three calls
    // shows that the once-per-stage rule is shared by the managers, not kept by each.
    other.createEnemies(2);
    const std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(EnemyManager::sMissingGroupReports - before, c.reports) << c.what;
    // Initialised with the manager either way.
    EXPECT_EQ(m.mCount, 5u) << c.what;
    EXPECT_EQ(other.mCount, 2u) << c.what;
    // 3 + 2 from the first manager and 2 from the other make 7 children. Without the group in the
    // root, its list has to stay empty.
    EXPECT_EQ(scene.group.mChildren.size(), c.group ? 7u : 0u) << c.what;
    if (!c.group) {
      // The next stage says it again.
      EnemyManager::forgetStage();
      ::testing::internal::CaptureStdout();
      // One more call after forgetStage brings the difference to 2: one report for each stage,
      // however many enemies were asked for.
      other.createEnemies(1);
      ::testing::internal::GetCapturedStdout();
      EXPECT_EQ(EnemyManager::sMissingGroupReports - before, 2) << c.what;
    }
  }
}

// An alive enemy qualifies only with both the 0x800 bit and the clipped flag; a dead one needs
// neither and wins at any distance, as number 5 does at 900 against a reusable one at 1. Equal
// distances keep the earlier index.
TEST(EnemyManagerReuse, DeadFirstElseTheNearestReusableOutsideTheView) {
  constexpr std::uint32_t kDead = TLiveActor::LIVE_DEAD, kOut = TLiveActor::LIVE_CLIPPED, kReusable = 0x800u;
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint32_t, float>> enemies;  // flags, distance to the player
    int expected;                                          // -1: none
  } cases[] = {
      {"a dead one at 5 over an alive reusable at 2",
       {{0, 1}, {0, 1}, {kReusable | kOut, 1}, {0, 1}, {0, 1}, {kDead, 900}},
       5},
      {"the nearest reusable outside the view",
       {{kReusable | kOut, 50}, {kReusable | kOut, 20}, {kReusable | kOut, 30}},
       1},
      {"a tie keeps the first", {{kReusable | kOut, 20}, {kReusable | kOut, 20}}, 0},
      {"reusable in view or outside without reuse: none", {{kReusable, 1}, {kOut, 1}, {0, 1}}, -1},
      {"no enemies", {}, -1},
  };
  for (const Case& c : cases) {
    TestManager m(8);
    m.fill(static_cast<std::uint32_t>(c.enemies.size()));
    for (std::size_t i = 0; i < c.enemies.size(); ++i) {
      m.at(static_cast<std::uint32_t>(i)).mLiveFlag = c.enemies[i].first;
      // The stored distance is written directly, so the choice can be tested without a player in
      // the scene.
      m.at(static_cast<std::uint32_t>(i)).mDistToRuvio = c.enemies[i].second;
    }
    TGenericEnemy* got = m.getReusableEnemy();
    EXPECT_EQ(got, c.expected < 0 ? nullptr : &m.at(static_cast<std::uint32_t>(c.expected))) << c.what;
  }
}

TEST(EnemyManagerQueries, NearestAliveAndKills) {
  TestManager m(8);
  m.fill(4);
  const Vec positions[] = {{0, 0, 0}, {100, 0, 0}, {0, 0, 300}, {50, 0, 0}};
  for (std::uint32_t i = 0; i < 4; ++i) {
    m.at(i).mPosition = positions[i];
    m.at(i).mLiveFlag = 0;
  }
  m.at(3).mLiveFlag = TLiveActor::LIVE_DEAD;
  // Enemy 3 is only 10 away from x = 60 but dead, so the answer is enemy 1 at 40, ahead of enemy 0
  // at 60.
  EXPECT_EQ(m.getNearestEnemy({60, 0, 0}), &m.at(1));
  EXPECT_EQ(m.countAliveEnemies(), 3);
  EXPECT_EQ(m.getDeadEnemy(), &m.at(3));

  // Kills around a point only for enemy kinds (bit 0x08000000 or 0x10000000 of the first actor).
  struct Case {
    std::uint32_t kind;
    float radius;
    std::vector<bool> killed;
  } cases[] = {
      {0x08000001u, 100.0f, {true, true, false, true}},
      {0x10000001u, 99.0f, {true, false, false, true}},
      {0x20000001u, 1000.0f, {false, false, false, true}},
  };
  for (const Case& c : cases) {
    // Each row starts with 0 to 2 alive and 3 dead, so the last value in killed is true whatever
    // the call does. Radius 100 takes enemy 1 at exactly 100 and radius 99 does not: the edge is
    // included. In the third row 1000 would reach them all, but the kind forbids it.
    for (std::uint32_t i = 0; i < 4; ++i) m.at(i).mLiveFlag = i == 3 ? std::uint32_t{TLiveActor::LIVE_DEAD} : 0u;
    m.at(0).mActorKind = c.kind;
    m.killEnemiesWithin({0, 0, 0}, c.radius);
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ((m.at(i).mLiveFlag & TLiveActor::LIVE_DEAD) != 0, c.killed[i]) << c.kind << " " << i;
  }
  m.killAll();
  // Both bits of 0x41 must be set on each enemy, including number 3, which was dead before the
  // call.
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(m.at(i).mLiveFlag & 0x41u, 0x41u);
  EXPECT_EQ(m.countAliveEnemies(), 0);
  EXPECT_EQ(m.getNearestEnemy({0, 0, 0}), nullptr);
}

TEST(EnemyManagerShared, SharedFlagForNoAnimationOrASharedOne) {
  TestManager m(8);
  m.fill(4);
  TSharedAnimSet sets[1];
  sets[0].mAnmIndex = 2;
  // The manager is lent an array on the stack. It is declared before the array and so outlives it,
  // which is why the pointer and the count are cleared by hand further down.
  m.mSharedAnimSets = sets;
  m.mSharedSetCount = 1;
  const std::uint32_t shared = EnemyManager::sharedLiveFlag();
  // 0: no joint animation; 1: hidden; 2: clipped, flag set before; 3: no animation, in view.
  for (std::uint32_t i = 0; i < 4; ++i) m.at(i).mLiveFlag = 0;
  // These two start with the flag set and the others without it, so the update has to clear it as
  // well as set it.
  m.at(1).mLiveFlag = TLiveActor::LIVE_HIDDEN | shared;
  m.at(2).mLiveFlag = TLiveActor::LIVE_CLIPPED | shared;
  m.updateSharedFlags();
  EXPECT_NE(m.at(0).mLiveFlag & shared, 0u);
  EXPECT_EQ(m.at(1).mLiveFlag & shared, 0u);
  EXPECT_EQ(m.at(2).mLiveFlag & shared, 0u);
  EXPECT_NE(m.at(3).mLiveFlag & shared, 0u);
  EXPECT_EQ(m.findSharedAnimSet(2), &sets[0]);
  EXPECT_EQ(m.findSharedAnimSet(3), nullptr);
  EXPECT_EQ(m.findSharedAnimSet(-1), nullptr);
  m.mSharedAnimSets = nullptr;
  m.mSharedSetCount = 0;
  EXPECT_EQ(m.findSharedAnimSet(2), nullptr);
  // No copies asked for: no sets.
  const char* const names[] = {"walk", nullptr};
  m.createSharedAnimSets(names);
  EXPECT_EQ(m.mSharedAnimSets, nullptr);
}

// With a set present and a cap of 4 over 6 enemies, control is called directly on the living ones
// among the first four. A dead one does not pass its place on: with 1 dead, 0, 2 and 3 move and 4
// does not. When all four are dead the pass ends before the cap is applied, so 5 stays alive.
TEST(EnemyManagerShared, WithSharedSetsTheManagerMovesTheLivingActiveEnemiesItself) {
  TestManager m(8);
  auto p = params(100, 4);
  m.mParams = p.get();
  m.fill(6);
  TSharedAnimSet sets[1];
  sets[0].mAnmIndex = 0;
  m.mSharedAnimSets = sets;
  m.mSharedSetCount = 1;
  struct Case {
    const char* what;
    std::uint32_t passFlags;
    std::vector<std::uint32_t> dead;  // before the pass
    std::vector<int> controlled;
    bool capApplied;
  } cases[] = {
      {"movement: the first four but the dead one", 0x1, {1}, {0, 2, 3}, true},
      {"no movement bit: nobody moves, nobody dropped", 0x4, {}, {}, false},
      {"all active ones dead: nothing at all", 0x1, {0, 1, 2, 3}, {}, false},
  };
  TGfxContext context;
  for (const Case& c : cases) {
    // The flags of all six are reset, as a movement row leaves those past the cap dead and the
    // next row expects 5 alive.
    for (std::uint32_t i = 0; i < 6; ++i) m.at(i).mLiveFlag = 0;
    for (std::uint32_t i : c.dead) m.at(i).mLiveFlag = TLiveActor::LIVE_DEAD;
    gPerformed.clear();
    gControlled.clear();
    m.perform(c.passFlags, context);
    EXPECT_TRUE(gPerformed.empty()) << c.what;  // the shared path never performs them one by one
    EXPECT_EQ(gControlled, c.controlled) << c.what;
    EXPECT_EQ((m.at(5).mLiveFlag & TLiveActor::LIVE_DEAD) != 0, c.capApplied) << c.what;
  }
  m.mSharedAnimSets = nullptr;
  m.mSharedSetCount = 0;
}

TEST(EnemyManagerRecord, LoadReadsItsBlockAndTheFactoryMakesIt) {
  // The global conductor has to be in place before any manager is made, because a new manager is
  // expected in two of its lists at once.
  auto conductor = std::make_unique<Conductor>();
  gConductor = conductor.get();
  {
    struct Case {
      const char* what;
      // Bytes taken off the end of the record. Cutting 2 leaves the copy count incomplete: it must
      // read as 0 and be reported, while the capacity before it still loads as 12.
      std::size_t cut;
      std::int32_t asked;
      std::uint32_t capacity;
      std::int32_t copies;
      bool reported;
    } cases[] = {{"a whole block", 0, 3, 12, 3, false},
                 {"cut inside the copies", 2, 3, 12, 0, true},
                 {"as many copies as a model keeper holds", 0, 0xFFFF, 12, 0xFFFF, false},
                 {"one copy more", 0, 0x10000, 12, 0, true},
                 {"the largest count", 0, 0x7FFFFFFF, 12, 0, true}};
    for (const Case& c : cases) {
      fx::EnemyManagerBlockSpec spec;
      spec.name = "walkers";
      spec.capacity = 12;
      spec.sharedCopies = c.asked;
      std::vector<std::uint8_t> block = fx::enemy_manager_block(spec).build();
      ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
      ZSPMemoryInputStream sub;
      TNameRef::releaseTypeName(TNameRef::readBlockHeader(parent, sub));
      // The record cut short inside its block.
      sub.setMemory(sub.mBuffer + sub.mPosition, sub.mLength - sub.mPosition - static_cast<std::int32_t>(c.cut));
      // The unique_ptr owns the object through its base type; manager is only a typed view of it
      // and ends with made.reset().
      std::unique_ptr<TNameRef> made(makeEnemyObject("EnemyManager"));
      auto* manager = dynamic_cast<EnemyManager*>(made.get());
      ASSERT_NE(manager, nullptr);
      EXPECT_TRUE(conductor->holds(Conductor::kEnemyManagers, manager));
      EXPECT_TRUE(conductor->holds(Conductor::kManagers, manager));
      ::testing::internal::CaptureStdout();
      ::testing::internal::CaptureStderr();
      manager->load(sub);
      const std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(manager->mCapacity, c.capacity) << c.what;
      EXPECT_EQ(manager->mSharedSetCount, c.copies) << c.what;
      // A report is recognised by the record's own name in the output, so this also checks that
      // the name was read before the bad count was met.
      EXPECT_EQ(out.find("walkers") != std::string::npos, c.reported) << c.what << ": " << out;
      EXPECT_EQ(manager->mCachedAnimIndex, -1);
      EXPECT_EQ(manager->mFactor, 1.0f);
      manager->releaseModelData();
      made.reset();
      EXPECT_FALSE(conductor->holds(Conductor::kEnemyManagers, manager));
    }
  }
  conductor.reset();
  gConductor = nullptr;
}

}  // namespace
