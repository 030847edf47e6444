// The state of a live actor: its own nerve machine driven from C++ and from a script, the nerve
// machine's step count, the binder step after movement, the managers' frame-meter timing, and names
// that scripts keep after their objects are gone.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "MapObj/MapObjBase.h"
#include "StandIn/CategoryStandIn.h"
#include "Strategic/ActorManager.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/script/SpcActorNatives.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "Strategic/script/SpineBase.h"
#include "System/FrameMeter.h"
#include "Zscene/ZSGNameRef.h"
#include "port/console/os/os_local.h"
#include "tools/fixtures/script/script_writer.h"
#include "tests/src/Strategic/script_run.h"

namespace {

using kvr::fixtures::ScriptAsm;
namespace op = kvr::fixtures;

// A live actor subclass that adds nothing of the state machinery: only a nerve machine and a log
// its nerves write.
class StateWalker : public TLiveActor {
public:
  explicit StateWalker(const char* name = "walker") : TLiveActor(name) {
    mSpine = new TSpineBase(this);
    mLiveFlag |= LIVE_NO_GROUND_CHECK;
  }
  std::string mLog;
};

// Writes its letter each step; done after `steps` steps (0: never).
struct StateLetterNerve : TNerveBase {
  StateLetterNerve(char letter, int steps) : mLetter(letter), mSteps(steps) {}
  bool execute(TSpineBase* spine) const override {
    static_cast<StateWalker*>(spine->mOwner)->mLog += mLetter;
    return mSteps != 0 && spine->mStep + 1 >= mSteps;
  }
  char mLetter;
  int mSteps;
};

TEST(LiveActorState, TwoNervesSwitchThroughTheActorsOwnSpine) {
  static const StateLetterNerve walk('w', 0), run('r', 0);
  StateWalker w;
  w.mSpine->pushNerve(&walk);
  w.control();
  w.control();
  w.mSpine->pushNerve(&run);
  w.control();
  EXPECT_EQ(w.mLog, "wwr");
  EXPECT_EQ(w.mSpine->mLatest, &walk);
  ASSERT_EQ(w.mSpine->getStackCount(), 1);
  EXPECT_EQ(w.mSpine->mStack.mEntries[0], &walk) << "the switched-from nerve waits on the stack";
}

// The script leads while the nerve machine is idle; its "pushNerve" hands the actor to the nerve,
// which runs from the next frame until done, and then the script resumes.
TEST(LiveActorState, AScriptPushesNervesOntoTheActorsSpine) {
  static const StateLetterNerve once('o', 1);
  constexpr int32_t kId = 60;
  SpcRegisterScriptNerve(kId, &once);
  ScriptAsm a;
  a.label("again").pushInt(kId).native("pushNerve", 1).op(op::kOpDrop);
  a.native("yield", 0).op(op::kOpDrop).jump("again");
  std::vector<uint8_t> bin = a.build();
  TSpcActorScript script(bin.data(), static_cast<uint32_t>(bin.size()), "walker.sb");
  script.init();
  {
    StateWalker w;
    w.mScript = new TSpcInterpreter(&script, &w, 32, 32, 32, 32);
    struct Frame {
      const char* log;
      const TNerveBase* current;
    };
    const Frame frames[] = {{"", &once}, {"o", nullptr}, {"o", &once}, {"oo", nullptr}};
    for (const Frame& f : frames) {
      w.control();
      EXPECT_EQ(w.mLog, f.log);
      EXPECT_EQ(w.mSpine->mCurrent, f.current) << f.log;
    }
    // A script out of budget leaves the machine to its (empty) nerves.
    w.mScript->stop();
    ::testing::internal::CaptureStdout();
    w.control();
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("TSpineBase : broken nerve chain"), std::string::npos);
    EXPECT_EQ(w.mSpine->mCurrent, nullptr);
  }
  SpcRegisterScriptNerve(kId, nullptr);
}

// A nerve taken back from the stack starts counting its steps again from 0, and the count restarts
// at 1 once it would overflow.
TEST(NerveMachine, StepsRestartOnPopAndAfterOverflow) {
  struct StateStepLog : TNerveBase {
    bool execute(TSpineBase* spine) const override {
      steps.push_back(spine->mStep);
      return false;
    }
    mutable std::vector<int32_t> steps;
  };
  static StateStepLog base;
  static const StateLetterNerve detour('d', 2);
  base.steps.clear();
  StateWalker w;
  TSpineBase& spine = *w.mSpine;
  spine.pushNerve(&base);
  for (int i = 0; i < 3; ++i) spine.update();
  spine.pushNerve(&detour);
  spine.update();
  spine.update();  // the detour is done
  EXPECT_EQ(spine.mCurrent, nullptr);
  spine.update();  // the base nerve comes back
  const std::vector<int32_t> expected = {0, 1, 2, 0};
  EXPECT_EQ(base.steps, expected);
  spine.mStep = 0x7FFFFFFF;
  spine.update();
  EXPECT_EQ(spine.mStep, 1);
}

struct StateLift : TLiveActorBindObj {
  void bind(Vec* position, Vec* rotation, Vec* scale) override {
    seen = *position;
    position->y = 5.0f;
    rotation->y = 90.0f;
    scale->x = 2.0f;
  }
  Vec seen{};
};

struct StatePusher : TNerveBase {
  bool execute(TSpineBase* spine) const override {
    static_cast<TLiveActor*>(static_cast<StateWalker*>(spine->mOwner))->mFrameMove.x += 3.0f;
    return false;
  }
};

TEST(LiveActorState, TheBinderSeesTheMovedActorAndMayOverwriteIt) {
  static const StatePusher push;
  StateWalker w;
  EXPECT_FALSE(w.hasBinder());
  w.mBinder = new TLiveActorBinder;
  w.mBinder->mBindObj = new StateLift;
  EXPECT_TRUE(w.hasBinder());
  w.mSpine->pushNerve(&push);
  w.control();
  EXPECT_EQ(static_cast<StateLift*>(w.mBinder->mBindObj)->seen.x, 3.0f) << "bound after this frame's movement";
  EXPECT_EQ(w.mPosition.x, 3.0f);
  EXPECT_EQ(w.mPosition.y, 5.0f);
  EXPECT_EQ(w.mRotation.y, 90.0f);
  EXPECT_EQ(w.mScale.x, 2.0f);

  StateWalker plain("plain");  // made before the manager, which reads its actors as it goes
  LiveManager manager("walkers");
  EXPECT_FALSE(manager.firstActorHasBinder()) << "no actors";
  manager.mActors = new TLiveActor*[2]{&w, &plain};
  manager.mCapacity = manager.mCount = 2;
  EXPECT_TRUE(manager.firstActorHasBinder());
  manager.mActors[0] = &plain;
  manager.mActors[1] = &w;
  EXPECT_FALSE(manager.firstActorHasBinder()) << "only the first actor counts";
}

// Timed managers bracket the actors' perform, and a live manager also its clipping and freezing,
// with a start sample (second word -1) and an end sample (0); the actors run whether or not a
// meter is there.
TEST(ActorManagerTiming, TimedPassesBracketTheirWorkWithTheFrameMeter) {
  static const StateLetterNerve step('s', 0);
  struct Case {
    bool live;
    uint32_t flags;
    bool meter;
    uint32_t passes;
    std::vector<uint32_t> seconds;
  };
  const std::vector<Case> cases = {
      {false, TActorManagerBase::kFlagFrameMeter, true, kZSGPassControl, {0xFFFFFFFFu, 0}},
      {true, TActorManagerBase::kFlagFrameMeter, true, kZSGPassControl, {0xFFFFFFFFu, 0}},
      {true, TActorManagerBase::kFlagFrameMeter, true, kZSGPassControl | kZSGPassCalc, {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0}},
      {true, 0, true, kZSGPassControl | kZSGPassCalc, {}},
      {true, TActorManagerBase::kFlagFrameMeter, false, kZSGPassControl | kZSGPassCalc, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "live " << c.live << " flags " << c.flags << " meter " << c.meter);
    TFrameMeter::destroy();
    if (c.meter) {
      ASSERT_NE(TFrameMeter::create(0x100), nullptr);
    }
    StateWalker w;
    w.mSpine->pushNerve(&step);
    std::unique_ptr<TActorManagerBase> manager =
        c.live ? std::make_unique<LiveManager>("timed") : std::make_unique<TActorManagerBase>("timed");
    manager->mActors = new TLiveActor*[1]{&w};
    manager->mCapacity = manager->mCount = 1;
    manager->mFlags = c.flags;
    TGfxContext context;
    manager->perform(c.passes, context);
    EXPECT_EQ(w.mLog, "s") << "the actor is performed";
    std::vector<uint32_t> seconds;
    if (TFrameMeter* meter = TFrameMeter::instance()) {
      TFrameMeter::Page& page = meter->currentPage();
      for (uint32_t i = 0; i < page.counts[TFrameMeter::kCpuList].load(); ++i)
        seconds.push_back(page.lists[TFrameMeter::kCpuList][i].second.load());
    }
    EXPECT_EQ(seconds, c.seconds);
    manager.reset();
  }
  TFrameMeter::destroy();
}

// An object that owns its name and frees it as it goes, as loaded and renamed objects do.
class OwnNameObject : public TNameRef {
public:
  explicit OwnNameObject(const char* name) : TNameRef(""), mOwned(new char[std::strlen(name) + 1]) {
    std::strcpy(mOwned.get(), name);
    mName = mOwned.get();
  }
  void rename(const char* name) {
    mOwned.reset(new char[std::strlen(name) + 1]);
    std::strcpy(mOwned.get(), name);
    mName = mOwned.get();
  }
  std::unique_ptr<char[]> mOwned;
};

// The name a script took stays readable after the object renames itself or is destroyed (the
// address sanitizer catches a read of the freed buffer).
TEST(ScriptNames, ANameKeptByAScriptOutlivesItsObject) {
  auto object = std::make_unique<OwnNameObject>("lantern7");
  const auto handle = static_cast<int32_t>(SpcHandleOf(object.get()));
  ASSERT_NE(handle, 0);
  ScriptAsm a;
  a.pushInt(handle).native("getNameRefName", 1).op(op::kOpEnd);
  std::vector<uint8_t> bin = a.build();
  TSpcEventScript script(bin.data(), static_cast<uint32_t>(bin.size()), "names.sb");
  script.init();
  TSpcInterpreter first(&script, nullptr, 32, 32, 32, 32);
  first.run();
  object->rename("lantern8");
  TSpcInterpreter second(&script, nullptr, 32, 32, 32, 32);
  second.run();
  object.reset();
  ASSERT_EQ(first.mValues.count(), 1);
  ASSERT_EQ(second.mValues.count(), 1);
  EXPECT_STREQ(first.mValues.at(0).asString(), "lantern7");
  EXPECT_STREQ(second.mValues.at(0).asString(), "lantern8");
  EXPECT_EQ(SpcPortKeepString("lantern7"), first.mValues.at(0).asString()) << "equal names share one copy";
  EXPECT_STREQ(SpcPortKeepString(nullptr), "");
}

// Map objects that record what the builtins ask of them.
struct MapObjRecorder : MapObjBase {
  explicit MapObjRecorder(const char* name) : MapObjBase(name) {}
  void appear() override { log += "appear "; }
  void makeObjAppeared() override { log += "appeared "; }
  void makeObjDead() override { log += "dead "; }
  std::string log;
};

TEST(ScriptMapObjBuiltins, BoxesMushroomAndShineActOnTheirMapObjects) {
  // Wood boxes 0 and 2 are built, box 1 is still a stand-in; the shine takes the giver's place.
  const std::string box = "\x83Q\x81[\x83\x80\x96\xd8\x94\xa0";
  const std::string box0 = box + "0", box1 = box + "1", box2 = box + "2";
  MapObjRecorder b0(box0.c_str()), b2(box2.c_str()), mushroom("mushroom"), shine("shine");
  const TCategoryRow row{"WoodBox", "WoodBox", nullptr, box1.c_str(), 0, 0, 0, 0};
  TCategoryStandIn b1(row);
  TLiveActor giver("giver");
  giver.mPosition = {10.0f, 20.0f, 30.0f};
  TNameRefFactory factory;
  TNameRefPtrListT root("root");
  factory.mRoot = &root;
  TNameRefFactory* const saved = TNameRefFactory::instance();
  TNameRefFactory::setInstance(&factory);
  for (TNameRef* o : std::initializer_list<TNameRef*>{&b0, &b1, &b2, &mushroom, &shine, &giver}) root.append(o);

  struct Case {
    const char* what;
    std::function<void(ScriptAsm&)> code;
    std::string b0, b2, mushroom, shine;
    bool reportsStandIn;
  };
  const int32_t mushroomHandle = static_cast<int32_t>(SpcHandleOf(&mushroom));
  const int32_t giverHandle = static_cast<int32_t>(SpcHandleOf(&giver));
  const Case cases[] = {
      {"kill all", [](ScriptAsm& a) { a.pushInt(-5).pushInt(1000).native("killWoodBox", 2); }, "dead ", "dead ", "", "", true},
      {"refresh 1 to 2", [](ScriptAsm& a) { a.pushInt(1).pushInt(2).native("refreshWoodBox", 2); }, "", "appear ", "", "", true},
      {"refresh none", [](ScriptAsm& a) { a.pushInt(2).pushInt(0).native("refreshWoodBox", 2); }, "", "", "", "", false},
      {"mushroom", [&](ScriptAsm& a) { a.pushInt(mushroomHandle).native("appearMushroom1up", 1); }, "", "", "appear ", "", false},
      {"shine", [&](ScriptAsm& a) { a.pushString("shine").pushInt(giverHandle).native("appearShineFromNPCWithoutDemo", 2); },
       "", "", "", "appeared ", false},
  };
  for (const Case& c : cases) {
    for (MapObjRecorder* r : {&b0, &b2, &mushroom, &shine}) r->log.clear();
    const script_test::ScriptRun run = script_test::RunEventScript(c.code, "boxes.sb", script_test::Output::kCaptured);
    const std::string& out = run.printed;
    EXPECT_EQ(b0.log, c.b0) << c.what;
    EXPECT_EQ(b2.log, c.b2) << c.what;
    EXPECT_EQ(mushroom.log, c.mushroom) << c.what;
    EXPECT_EQ(shine.log, c.shine) << c.what;
    EXPECT_EQ(out.find("WoodBox is a stand-in") != std::string::npos, c.reportsStandIn) << c.what << ": " << out;
    ASSERT_EQ(run.count, 1) << c.what;
    EXPECT_EQ(run.top.asInt(), 0) << c.what;
  }
  EXPECT_EQ(shine.mPosition.x, 10.0f);
  EXPECT_EQ(shine.mPosition.y, 20.0f);
  EXPECT_EQ(shine.mPosition.z, 30.0f);
  TNameRefFactory::setInstance(saved);
}

}  // namespace
