// The particle manager over a real emitter system and synthetic effects: owner slots kept up over
// frames, slot reuse, ids outside the owned tables, how bound emitters follow their targets, and
// the area colours.
#include <memory>
#include <set>
#include <utility>

#include "StandIn/SceneObjects.h"
#include "Strategic/ParticleMgr.h"
#include "tests/libs/Zorvane/Zparticle/zpa_test_support.h"

namespace {

using namespace zpa_test;

// Ids with endless effects (one particle a frame that lives ten frames).
constexpr std::int32_t kOwnedA = 253, kOwnedB = 466, kScreenA = 486, kScreenB = 504, kOneShot = 12;
// Effects that emit once and whose particle lives one frame.
constexpr std::int32_t kShortOwned = 300, kShortScreen = 500;

// The fixture registers its effects before any test body runs: five endless ones and two that run
// out after a single emission. The manager gets two slots per owned id, so a third owner of one id
// is enough to force a takeover. Tests speak to the manager through emit calls and frame(), and
// read the outcome from slot() and from the emitter system.
class ParticleManagerTest : public ParticleTest {
protected:
  void SetUp() override {
    ParticleTest::SetUp();
    fx::ParticleFile endless;
    for (std::int32_t id : {kOwnedA, kOwnedB, kScreenA, kScreenB, kOneShot}) add(endless, id);
    fx::ParticleFile brief;
    brief.emitter->maxFrame = 1;
    brief.emitter->lifetime = 1;
    add(brief, kShortOwned);
    add(brief, kShortScreen);
    mManager.mEmitterSystem = &system(256, 32, 8);
    mManager.initSlots(2);
  }
  void TearDown() override {
    // The manager is a member and is destroyed only after TearDown has returned, so its pointer to
    // the emitter system is cleared before the base class tears down.
    mManager.mEmitterSystem = nullptr;
    ParticleTest::TearDown();
  }
  // Runs the calculation pass alone. One call does the upkeep of the slots and steps the emitters
  // twice, so an emitter's mTick grows by 2 per call.
  void frame() {
    TGfxContext context;
    mManager.perform(kZSGPassCalc, context);
  }
  // slotsOf gives null for an id its mode does not own, and the index is not checked here. Callers
  // must pass a matching id and mode, and an i below the count last given to initSlots.
  const RuvioParticleManager::Slot& slot(std::int32_t id, std::uint8_t mode, int i) {
    return mManager.slotsOf(id, mode)[i];
  }
  // Both marks are required, the stop bit and a max frame of -1. A stopped emitter can outlive its
  // slot's hold on it, so tests keep their own pointer and ask here after the slot is empty.
  static bool stopped(const ZPAParticleEmitter* e) {
    return (e->mStatus & kZPAEmitterStopEmit) != 0 && e->mMaxFrame == -1;
  }

  RuvioParticleManager mManager{"RuvioParticleManager"};
  Vec mPos[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  // Only the addresses of these elements matter: an owner is recognised by its pointer, and the
  // values are never read.
  int mOwner[4] = {};
};

TEST_F(ParticleManagerTest, AnOwnerKeepsItsEmitterOnlyWhileItAsksEveryFrame) {
  for (const auto& [id, mode] : {std::pair{kOwnedA, 1}, std::pair{kOwnedB, 1}, std::pair{kScreenA, 3},
                                 std::pair{kScreenB, 3}}) {
    SCOPED_TRACE(id);
    const auto m = static_cast<std::uint8_t>(mode);
    ZPAParticleEmitter* first = mManager.emit(id, &mPos[0], m, &mOwner[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mGroup, mode);
    for (int f = 0; f < 3; ++f) {
      frame();
      EXPECT_EQ(mManager.emit(id, &mPos[0], m, &mOwner[0]), first) << "frame " << f;
    }
    // This call uses up the request made at the end of the loop's last round. Only the next one
    // finds the slot without a request, stops the emitter and clears owner, target and handle.
    frame();
    frame();  // a frame without a request
    EXPECT_TRUE(stopped(first));
    EXPECT_EQ(slot(id, m, 0).owner, nullptr);
    EXPECT_EQ(slot(id, m, 0).target, nullptr);
    EXPECT_EQ(slot(id, m, 0).emitter.get(), nullptr);
    // The new emitter may reuse the old one's address, so a pointer comparison alone could not
    // tell them apart. Address and generation together identify one emitter.
    const ZPAEmitterHandle old = first->handle();
    ZPAParticleEmitter* again = mManager.emit(id, &mPos[1], m, &mOwner[0]);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again == old.emitter && again->handle().generation == old.generation);
    EXPECT_FALSE(stopped(again));
    // Nobody asks during these frames, so the endless emitter is stopped before the next id has
    // its turn.
    frame();
    frame();
    frame();
  }
}

TEST_F(ParticleManagerTest, SlotsAreChosenByOwnerThenFreeThenTheFirst) {
  ZPAParticleEmitter* a = mManager.emit(kOwnedA, &mPos[0], 1, &mOwner[0]);
  ZPAParticleEmitter* b = mManager.emit(kOwnedA, &mPos[1], 1, &mOwner[1]);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(slot(kOwnedA, 1, 0).owner, &mOwner[0]);
  EXPECT_EQ(slot(kOwnedA, 1, 1).owner, &mOwner[1]);
  // Both busy: a third owner takes over slot 0 and its live emitter.
  EXPECT_EQ(mManager.emit(kOwnedA, &mPos[2], 1, &mOwner[2]), a);
  EXPECT_EQ(slot(kOwnedA, 1, 0).owner, &mOwner[2]);
  EXPECT_EQ(slot(kOwnedA, 1, 0).target, &mPos[2]);
  // Three owners have asked by now but only two emitters exist: the takeover changed the slot's
  // owner and target and kept the emitter.
  EXPECT_EQ(system().countEmitters(), 2u);
  // The owner of slot 1 is found again; other ids have slots of their own.
  EXPECT_EQ(mManager.emit(kOwnedA, &mPos[1], 1, &mOwner[1]), b);
  // Owner 0 lost its slot under kOwnedA, yet it gets slot 0 here, because the search for an owner
  // stays within the slots of one id.
  ZPAParticleEmitter* other = mManager.emit(kOwnedB, &mPos[0], 1, &mOwner[0]);
  EXPECT_NE(other, nullptr);
  EXPECT_EQ(slot(kOwnedB, 1, 0).owner, &mOwner[0]);

  // Slot 0's owner stops asking: after the upkeep the slot is free and goes to the next newcomer.
  frame();
  // Owner 2's last request was used up by the frame before, and only owner 1 renews its own. The
  // next frame therefore frees slot 0 and leaves slot 1 with emitter b.
  mManager.emit(kOwnedA, &mPos[1], 1, &mOwner[1]);
  frame();
  EXPECT_EQ(slot(kOwnedA, 1, 0).emitter.get(), nullptr);
  ZPAParticleEmitter* d = mManager.emit(kOwnedA, &mPos[3], 1, &mOwner[3]);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(slot(kOwnedA, 1, 0).owner, &mOwner[3]);
  EXPECT_EQ(slot(kOwnedA, 1, 0).emitter.get(), d);
  EXPECT_EQ(slot(kOwnedA, 1, 1).emitter.get(), b);
}

TEST_F(ParticleManagerTest, AnEffectThatRunsOutWhileAskedForStartsAgain) {
  // Keyed by address and generation, so a restart that lands on the same address still counts as a
  // new emitter.
  std::set<std::pair<ZPAParticleEmitter*, std::uint32_t>> seen;
  for (int f = 0; f < 12; ++f) {
    ZPAParticleEmitter* e = mManager.emit(kShortOwned, &mPos[0], 1, &mOwner[0]);
    ASSERT_NE(e, nullptr) << "frame " << f;
    EXPECT_FALSE(stopped(e)) << "frame " << f;
    seen.insert({e, e->handle().generation});
    frame();
    // Asked for in this frame and the one before: the upkeep itself restarts it.
    if (f > 0) {
      EXPECT_NE(slot(kShortOwned, 1, 0).emitter.get(), nullptr) << "frame " << f;
    }
  }
  // Twelve frames must show at least three different emitters. The bound is loose on purpose of
  // the rule being checked: restarts happen repeatedly, whatever frame each falls on.
  EXPECT_GE(seen.size(), 3u);
}

TEST_F(ParticleManagerTest, ARestartStartsWhereTheOwnerLastAskedWithoutReadingItsPointerAgain) {
  // Callers may pass a temporary for an effect that does not follow: it is gone by the upkeep that
  // restarts an effect which ran out, so that restart must use the value it was given.
  enum Call { kEmit, kUserData };
  // The cases cover both owned modes and both ways of asking, since each must store the position
  // by value for a later restart.
  const struct {
    std::int32_t id;
    std::uint8_t mode;
    Call call;
  } cases[] = {{kShortOwned, 1, kEmit}, {kShortScreen, 3, kEmit}, {kShortOwned, 1, kUserData}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    int restarts = 0;
    for (int f = 0; f < 8; ++f) {
      // The position changes every frame, for example (3, 6, -3) in frame 3, so a restart from an
      // older request would show up as a wrong coordinate.
      const Vec asked = {float(f), float(2 * f), float(-f)};
      // The position lives on the heap, is overwritten with 1e9 and is then freed before the
      // upkeep runs. A restart that read through the pointer again could not find the right value
      // by luck.
      auto temporary = std::make_unique<Vec>(asked);
      ZPAParticleEmitter* e = c.call == kEmit ? mManager.emit(c.id, temporary.get(), c.mode, &mOwner[0])
                                              : mManager.emitWithUserData(c.id, temporary.get(), c.mode, &mOwner[1],
                                                                          &mOwner[0]);
      ASSERT_NE(e, nullptr) << "frame " << f;
      *temporary = {1e9f, 1e9f, 1e9f};
      temporary.reset();
      // Taken before the frame, because the upkeep may replace the emitter and e must not be
      // relied on afterwards.
      const ZPAEmitterHandle before = e->handle();
      frame();
      ZPAParticleEmitter* now = slot(c.id, c.mode, 0).emitter.get();
      // Frames without a restart are skipped: either the slot is empty, or it holds the same
      // emitter with the same generation.
      if (now == nullptr || (now == before.emitter && now->handle().generation == before.generation)) continue;
      ++restarts;
      EXPECT_FLOAT_EQ(now->mGlobalTranslation.x, asked.x) << "frame " << f;
      EXPECT_FLOAT_EQ(now->mGlobalTranslation.y, asked.y) << "frame " << f;
      EXPECT_FLOAT_EQ(now->mGlobalTranslation.z, asked.z) << "frame " << f;
    }
    // Without this count the loop could pass by skipping every frame and comparing nothing.
    EXPECT_GE(restarts, 2);
    // The first and third cases share an id and an owner address, so slots and emitters are
    // cleared to keep one case from finding the other's emitter.
    mManager.initSlots(2);
    system().destroyAllEmitters();
  }
}

TEST_F(ParticleManagerTest, SlotsLetGoAreStoppedNotLeftRunning) {
  // Endless effects: nothing but the slots' upkeep would ever stop them.
  Vec target = {1, 2, 3};
  ZPAParticleEmitter* plain = mManager.emit(kOwnedA, &mPos[0], 1, &mOwner[0]);
  ZPAParticleEmitter* bound = mManager.emitAndBindToPos(kScreenA, &target, 3, &mOwner[1]);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(bound, nullptr);
  // Setting the slots up again drops the old ones, and dropping a slot has to stop its emitter. A
  // bound emitter must also lose its follow target, as the caller is free to let the target go
  // once no slot holds it.
  mManager.initSlots(3);
  EXPECT_TRUE(stopped(plain));
  EXPECT_TRUE(stopped(bound));
  EXPECT_EQ(bound->followTarget(), nullptr);
  // Index 2 exists only since the count was raised to 3, and it starts out empty.
  EXPECT_EQ(mManager.slotsOf(kOwnedA, 1)[2].emitter.get(), nullptr);
  ZPAParticleEmitter* fresh = mManager.emit(kOwnedA, &mPos[0], 1, &mOwner[0]);
  ASSERT_NE(fresh, nullptr);
  EXPECT_FALSE(stopped(fresh));

  // Declared outside the block so the emitter can still be examined after the manager that made it
  // has been destroyed.
  ZPAParticleEmitter* left = nullptr;
  {
    RuvioParticleManager local("local");
    local.mEmitterSystem = &system();
    local.initSlots(1);
    left = local.emit(kOwnedB, &mPos[1], 1, &mOwner[2]);
    ASSERT_NE(left, nullptr);
  }
  EXPECT_TRUE(stopped(left)) << "its manager is gone";
  EXPECT_FALSE(stopped(fresh)) << "another manager's slots";

  // The global manager going leaves no pointer behind for the effect helpers to follow.
  {
    RuvioParticleManager global("global");
    global.mEmitterSystem = &system();
    gParticleManager = &global;
  }
  EXPECT_EQ(gParticleManager, nullptr);
  // With no global manager the helper reports failure instead of following a null pointer.
  EXPECT_FALSE(emitEffectPair53(&mPos[0]));
}

TEST_F(ParticleManagerTest, OwnersComingAndGoingForThousandsOfFramesNeverUseUpTheSystem) {
  // Three owners on two slots of each of two ids, each asking in runs of its own length; the system
  // holds 32 emitters, so any emitter left behind by a slot would use it up within the run.
  for (int f = 0; f < 3000; ++f) {
    for (int k = 0; k < 3; ++k) {
      // Owner k asks for k + 1 frames and then stays silent for as long. Owner 2 asks in frames 0
      // to 2, is silent in 3 to 5 and asks again from 6. In frame 0 all three want kOwnedA, which
      // has two slots, so takeovers occur as well as releases.
      if ((f / (k + 1)) % 2 != 0) continue;
      // Owner 1 uses an endless screen effect while owners 0 and 2 share one that runs out, which
      // mixes restarts by the upkeep with slots that are let go.
      const std::int32_t id = (k & 1) != 0 ? kScreenA : kShortScreen;
      ZPAParticleEmitter* e = mManager.emitAndBindToPos(kOwnedA, &mPos[k], 1, &mOwner[k]);
      ZPAParticleEmitter* s = mManager.emit(id, &mPos[k], 3, &mOwner[k]);
      ASSERT_NE(e, nullptr) << "frame " << f << " owner " << k;
      ASSERT_NE(s, nullptr) << "frame " << f << " owner " << k;
      ASSERT_FALSE(stopped(e)) << "frame " << f;
    }
    frame();
  }
}

TEST_F(ParticleManagerTest, IdsOutsideTheOwnedTablesMakeNothing) {
  // Mode 1 accepts 253 and 466 but not 252 or 467; mode 3 accepts 486 and 504 but not 485 or 505.
  // The rows {486, 1} and {253, 3} name effects that are registered, so there only the mode's
  // table can be the cause of the refusal.
  const struct {
    std::int32_t id;
    std::uint8_t mode;
  } cases[] = {{252, 1}, {467, 1}, {486, 1}, {-1, 1}, {485, 3}, {505, 3}, {253, 3}, {0x7fffffff, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(mManager.slotsOf(c.id, c.mode), nullptr);
    EXPECT_EQ(mManager.emit(c.id, &mPos[0], c.mode, &mOwner[0]), nullptr);
    EXPECT_EQ(mManager.emitAndBindToPos(c.id, &mPos[0], c.mode, &mOwner[0]), nullptr);
    EXPECT_EQ(mManager.emitWithUserData(c.id, &mPos[0], c.mode, &mOwner[1], &mOwner[0]), nullptr);
  }
  EXPECT_EQ(system().countEmitters(), 0u);
  frame();
  // Modes outside 0 to 3, and owned modes before any slots exist.
  EXPECT_EQ(mManager.emit(kOneShot, &mPos[0], 4, nullptr), nullptr);
  RuvioParticleManager bare("bare");
  bare.mEmitterSystem = &system();
  EXPECT_EQ(bare.emit(kOwnedA, &mPos[0], 1, &mOwner[0]), nullptr);
  // Zero slots leave no slot 0 to take over, so the request must end in null just as it does
  // before any setup.
  bare.initSlots(0);
  EXPECT_EQ(bare.emit(kOwnedA, &mPos[0], 1, &mOwner[0]), nullptr);
  bare.mEmitterSystem = nullptr;
  EXPECT_EQ(system().countEmitters(), 0u);
}

TEST_F(ParticleManagerTest, BoundEmittersFollowTheirTargets) {
  // Axes of length 2 and 3 and 4; the emitter is made at the translation and then follows it.
  Mtx m = {{2, 0, 0, 1}, {0, 3, 0, 2}, {0, 0, 4, 3}};
  // Whether a matrix's axis lengths become the scale depends on both call and mode. One-shots take
  // them from emitAndBindToMtx, owned emitters in mode 1 from emitAndBindToMtxPos; the other rows
  // stay at scale 1.
  enum Call { kPos, kMtxPos, kMtx };
  const struct {
    const char* what;
    Call call;
    std::uint8_t mode;
    Vec scale;
  } cases[] = {
      {"one-shot at a position", kPos, 0, {1, 1, 1}},
      {"one-shot at a matrix's translation", kMtxPos, 0, {1, 1, 1}},
      {"one-shot at a matrix", kMtx, 2, {2, 3, 4}},
      {"owned at a position", kPos, 1, {1, 1, 1}},
      {"owned at a matrix's translation", kMtxPos, 1, {2, 3, 4}},
      {"owned at a matrix", kMtx, 3, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Vec p = {1, 2, 3};
    // The previous case moved the translation, so it is put back before the emitter is made.
    m[0][3] = 1, m[1][3] = 2, m[2][3] = 3;
    // Each mode needs an id it accepts: modes 0 and 2 take the one-shot, mode 1 an id from its own
    // table and mode 3 one from the screen table.
    const std::int32_t id = c.mode == 0 || c.mode == 2 ? kOneShot : c.mode == 1 ? kOwnedA : kScreenA;
    ZPAParticleEmitter* e = c.call == kPos      ? mManager.emitAndBindToPos(id, &p, c.mode, &mOwner[0])
                            : c.call == kMtxPos ? mManager.emitAndBindToMtxPos(id, m, c.mode, &mOwner[0])
                                                : mManager.emitAndBindToMtx(id, m, c.mode, &mOwner[0]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->mGroup, c.mode);
    EXPECT_FLOAT_EQ(e->mGlobalTranslation.x, 1);
    EXPECT_FLOAT_EQ(e->mGlobalTranslation.z, 3);
    p = {-5, 6, 7};
    m[0][3] = -5, m[1][3] = 6, m[2][3] = 7;
    // The system is calculated directly, without the manager's pass, so the move to the new target
    // comes from the emitter's own binding and not from slot upkeep.
    system().calcAll();
    EXPECT_FLOAT_EQ(e->mGlobalTranslation.x, -5);
    EXPECT_FLOAT_EQ(e->mGlobalTranslation.y, 6);
    EXPECT_FLOAT_EQ(e->mGlobalTranslation.z, 7);
    EXPECT_FLOAT_EQ(e->mGlobalScale.x, c.scale.x);
    EXPECT_FLOAT_EQ(e->mGlobalScale.y, c.scale.y);
    EXPECT_FLOAT_EQ(e->mGlobalScale.z, c.scale.z);
    // p ends with this round and the emitter may still follow it, so the emitter has to go first.
    // Two cases also share kOwnedA and its owner, and would otherwise be handed the same live
    // emitter.
    system().destroyAllEmitters();
    mManager.initSlots(2);
  }
}

TEST_F(ParticleManagerTest, AskingAgainKeepsHowALiveEmitterFollows) {
  Vec first = {1, 1, 1}, second = {9, 9, 9};
  ZPAParticleEmitter* e = mManager.emitAndBindToPos(kOwnedA, &first, 1, &mOwner[0]);
  ASSERT_NE(e, nullptr);
  frame();
  EXPECT_EQ(mManager.emitAndBindToPos(kOwnedA, &second, 1, &mOwner[0]), e);
  // The slot records the newest target, but the live emitter stays bound to the first one: after
  // the next frame it stands at (2, 3, 4), not at (9, 9, 9).
  EXPECT_EQ(slot(kOwnedA, 1, 0).target, &second);
  first = {2, 3, 4};
  frame();
  EXPECT_FLOAT_EQ(e->mGlobalTranslation.x, 2);
  EXPECT_FLOAT_EQ(e->mGlobalTranslation.z, 4);
  // Unbound one-shots stay where they were made; rotation and user data are set as asked.
  Mtx m = {{0, -1, 0, 5}, {1, 0, 0, 6}, {0, 0, 1, 7}};
  ZPAParticleEmitter* placed = mManager.emitWithMtx(kOneShot, m, 0);
  ASSERT_NE(placed, nullptr);
  EXPECT_FLOAT_EQ(placed->mGlobalTranslation.y, 6);
  EXPECT_NEAR(placed->mGlobalRotation[1][0], 1, 1e-6);
  // The placing calls each serve certain modes and return null for others: this one refuses mode
  // 1, emitWithRotation refuses mode 3 and emitWithUserData refuses mode 0.
  EXPECT_EQ(mManager.emitWithMtx(kOneShot, m, 1), nullptr);
  // Angles are 16-bit with 0x10000 as a full turn, so 0x4000 is 90 degrees and the rotation's
  // [0][1] is -sin 90 = -1.
  ZPAParticleEmitter* turned = mManager.emitWithRotation(kOneShot, &mPos[0], 0, 0, 0x4000, 2);
  ASSERT_NE(turned, nullptr);
  EXPECT_EQ(turned->mGlobalAngles[2], 0x4000);
  EXPECT_NEAR(turned->mGlobalRotation[0][1], -1, 1e-4);  // a quarter turn about z
  EXPECT_EQ(mManager.emitWithRotation(kOneShot, &mPos[0], 0, 0, 0, 3), nullptr);
  ZPAParticleEmitter* tagged = mManager.emitWithUserData(kScreenA, &mPos[0], 3, &mOwner[3], &mOwner[0]);
  ASSERT_NE(tagged, nullptr);
  EXPECT_EQ(tagged->mUserData, &mOwner[3]);
  EXPECT_EQ(mManager.emitWithUserData(kOneShot, &mPos[0], 0, &mOwner[3], &mOwner[0]), nullptr);
}

TEST_F(ParticleManagerTest, TheCalculationRunsTwiceAGameFrameAndTheDrawUsesItsView) {
  ZPAParticleEmitter* e = mManager.emit(kOneShot, &mPos[0], 0, nullptr);
  ASSERT_NE(e, nullptr);
  frame();
  EXPECT_FLOAT_EQ(e->mTick, 2.0f);
  TGfxContext context;
  mManager.perform(kZSGPassDraw | 0x80000000u, context);
  EXPECT_FLOAT_EQ(ZPACalcContext::current().viewFieldOfView, 45.0f);
  EXPECT_FLOAT_EQ(ZPACalcContext::current().viewAspect, 1.218f);
  // Drawing can leave commands in the graphics buffer, which is shared state, so it is emptied for
  // the tests that follow.
  nimbus::gx::fifo::clear_buffer();
}

TEST(ParticleAreaColorTest, EntriesAndAreas) {
  // Area 1 is the one listed twice, because its scenario decides: scenario 5 gives entry 3 and
  // scenario 4 gives entry 2. Areas 4 and 33 fall to entry 0.
  const struct {
    std::uint8_t area, scenario, entry;
  } areas[] = {{0, 0, 1}, {9, 0, 1}, {57, 3, 1}, {1, 5, 3}, {1, 4, 2}, {2, 0, 2}, {55, 0, 2}, {3, 0, 3},
               {6, 0, 5}, {7, 0, 5}, {14, 0, 5}, {56, 0, 5}, {8, 0, 4}, {4, 0, 0}, {33, 0, 0}};
  for (const auto& a : areas) EXPECT_EQ(areaColorEntry(a.area, a.scenario), a.entry) << int(a.area);

  // Entry 7 writes black, while entry 8 leaves the emitter's starting colours 1, 2, 3 and 4, 5, 6
  // in place. Alpha stays 9 in every row, so only the three colour channels are ever replaced.
  const struct {
    std::uint8_t entry;
    GXColor first;
    std::uint8_t second[3];
  } colours[] = {{0, {181, 132, 102, 9}, {98, 14, 0}},    {1, {255, 227, 168, 9}, {216, 48, 96}},
                 {2, {181, 132, 102, 9}, {98, 14, 0}},    {3, {110, 103, 87, 9}, {0, 0, 0}},
                 {4, {239, 176, 46, 9}, {183, 36, 8}},    {5, {176, 191, 48, 9}, {0, 115, 108}},
                 {7, {0, 0, 0, 9}, {0, 0, 0}},            {8, {1, 2, 3, 9}, {4, 5, 6}}};
  for (const auto& c : colours) {
    ZPAParticleEmitter e;
    e.mGlobalPrmColour = {1, 2, 3, 9};
    e.mGlobalEnvColour[0] = 4, e.mGlobalEnvColour[1] = 5, e.mGlobalEnvColour[2] = 6;
    setEmitterColorByArea(&e, c.entry);
    EXPECT_EQ(e.mGlobalPrmColour.r, c.first.r) << int(c.entry);
    EXPECT_EQ(e.mGlobalPrmColour.g, c.first.g);
    EXPECT_EQ(e.mGlobalPrmColour.b, c.first.b);
    EXPECT_EQ(e.mGlobalPrmColour.a, 9);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(e.mGlobalEnvColour[i], c.second[i]);
  }
  // A null emitter must be accepted quietly, since an emit call can return null.
  setEmitterColorByArea(nullptr, 1);
}

TEST_F(ParticleManagerTest, ScreenModesDrawWithTheScreenImage) {
  // Texture names differ: the bank shares a texture between files that repeat a name.
  const struct {
    std::int32_t id;
    const char* texture;
  } effects[] = {{20, "sc20"}, {21, "sc21"}, {490, "sc490"}};
  for (const auto& e : effects) {
    fx::ParticleFile textured;
    textured.shape->textured = true;
    textured.textures = {fx::rgba_texture(e.texture, 4, 4, std::vector<fx::Rgba>(16))};
    add(textured, e.id);
  }
  kvr::fixtures::TextureImageSpec screenSpec;
  screenSpec.width = 16;
  screenSpec.height = 8;
  std::vector<std::uint8_t> screen = kvr::fixtures::texture_image(screenSpec);
  screen.resize(32 + 16 * 8);  // the header, then 16 x 8 one-byte texels
  // particleScreenImage() is shared and points into the local vector. This object is declared
  // after the vector and so destroyed before it, which clears the pointer in time even when an
  // assertion leaves the test early.
  struct Restore {
    ~Restore() { particleScreenImage() = {}; }
  } restore;
  particleScreenImage() = {screen.data(), static_cast<std::uint32_t>(screen.size())};
  // The width tells the images apart: 4 is an effect's own texture, 16 the screen image. A missing
  // texture or header gives -1, which matches neither.
  auto width = [](ZPAParticleEmitter* e) {
    const ZPATexture* t = ZPABankTexture(e->mDraw.work, static_cast<std::uint32_t>(e->textureIndexOf(0)));
    return t != nullptr && t->mTexture.mHeader != nullptr ? int{t->mTexture.mHeader->width} : -1;
  };
  ZPAParticleEmitter* plain = mManager.emit(21, &mPos[0], 0, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(width(plain), 4);
  ZPAParticleEmitter* onScreen = mManager.emit(20, &mPos[0], 2, nullptr);
  ASSERT_NE(onScreen, nullptr);
  EXPECT_EQ(width(onScreen), 16);
  EXPECT_EQ(width(plain), 4) << "each effect has its own texture";
  ZPAParticleEmitter* owned = mManager.emit(490, &mPos[0], 3, &mOwner[0]);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(width(owned), 16);
}

TEST(ParticleScreenImageTest, AStageTornDownTakesTheScreenImageWithIt) {
  // The image lives on the stage heap: the next stage's screen effects must not draw with it.
  alignas(32) static std::uint8_t image[64];
  particleScreenImage() = {image, sizeof image};
  standin::clearStageObjectPointers();
  EXPECT_EQ(particleScreenImage().image, nullptr);
  EXPECT_EQ(particleScreenImage().size, 0u);
}

TEST_F(ParticleManagerTest, EffectSetsAreWholeOnlyWhenEveryPartIsMade) {
  // Sets the global manager for this test and clears it on every way out, including a failed
  // assertion, so no later test sees a pointer to this fixture's member.
  struct Global {
    explicit Global(RuvioParticleManager* m) { gParticleManager = m; }
    ~Global() { gParticleManager = nullptr; }
  } global(&mManager);
  fx::ParticleFile endless;
  Mtx m = {{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}};
  EXPECT_FALSE(emitEffectPair53(&mPos[0]));
  add(endless, 53);
  EXPECT_FALSE(emitEffectPair53(&mPos[0])) << "54 missing";
  add(endless, 54);
  EXPECT_TRUE(emitEffectPair53(&mPos[0]));
  // Effect 489 is made together with 266 and 267, so all three are registered. 488 is left out,
  // and its set must report failure.
  for (std::int32_t id : {489, 266, 267}) add(endless, id);
  EXPECT_TRUE(emitMtxEffectSet489(m, &mOwner[0]));
  EXPECT_FALSE(emitMtxEffectSet488(m, &mOwner[0]));
  // All three follow the matrix under the one owner.
  for (const auto& [id, mode] : {std::pair{489, 3}, std::pair{266, 1}, std::pair{267, 1}}) {
    const RuvioParticleManager::Slot& s = slot(id, static_cast<std::uint8_t>(mode), 0);
    EXPECT_EQ(s.owner, &mOwner[0]) << id;
    // The request flag is still set because no frame has run since the call; the upkeep is what
    // uses it up.
    EXPECT_EQ(s.flags, RuvioParticleManager::kRequested | RuvioParticleManager::kFollowMtxScaled) << id;
    ASSERT_NE(s.emitter.get(), nullptr);
    EXPECT_FLOAT_EQ(s.emitter.get()->mGlobalTranslation.z, 7.0f);
  }
}

TEST_F(ParticleManagerTest, TheScreenEffectsViewCalculatesTwiceAndDrawsItsFixedView) {
  ZPAParticleEmitter* e = system().createEmitter(kOneShot, 5, 0, nullptr, nullptr);
  ASSERT_NE(e, nullptr);
  EmitterViewObj view(&system());
  TGfxContext context;
  view.perform(kZSGPassCalc, context);
  EXPECT_FLOAT_EQ(e->mTick, 2.0f) << "every group, twice";
  // The context is shared and may still hold the aspect from an earlier draw, so it is zeroed
  // first. Only this draw can then bring back 1.218.
  ZPACalcContext::current().viewAspect = 0.0f;
  view.perform(kZSGPassDraw, context);
  EXPECT_FLOAT_EQ(ZPACalcContext::current().viewFieldOfView, 45.0f);
  EXPECT_FLOAT_EQ(ZPACalcContext::current().viewAspect, 1.218f);
  // A view without a system must get through both passes without touching an emitter.
  EmitterViewObj empty(nullptr);
  empty.perform(kZSGPassCalc | kZSGPassDraw, context);
  nimbus::gx::fifo::clear_buffer();
}

}  // namespace
