// The event scripts' builtins that act on the stage, driven by assembled scripts over a director and
// a small scene.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Strategic/EventWatcher.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zscene/ZSGNameRef.h"
#include "port/console/os/os_time.h"
#include "tools/fixtures/script/script_writer.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tests/src/Strategic/script_run.h"

namespace {

using kvr::fixtures::ScriptAsm;
namespace op = kvr::fixtures;
using Bytes = std::vector<uint8_t>;

// A director over a small scene: an NPC to talk to, wood boxes 1, 2 and 12 (2 and 12 dead, 3 missing),
// a dead object named like a box 100 (box numbers have two digits at most) and a watermelon. Scripts run through an event watcher's script kind with a large budget.
struct Stage {
  Stage() {
    // The director's lists go with the stage heap, as in the game.
    static const bool kRoot = [] {
      testing::internal::CaptureStdout();
      ZCOExpHeap::buildRootHeap(1, false);
      testing::internal::GetCapturedStdout();
      // The game's flags live for the whole run; finishing a stage writes some.
      TFlagStore::create(ZCOHeap::rootHeap());
      return true;
    }();
    (void)kRoot;
    ZCOHeap* current = ZCOHeap::currentHeap();
    heap = ZCOExpHeap::create(0x100000, ZCOHeap::rootHeap(), false);
    ZCOHeap::makeCurrentHeap(heap);
    director = new TRuvDirector();
    ZCOHeap::makeCurrentHeap(current);
    director->mArea = 5;
    director->mScenario = 3;
    director->mPads = pads;
    saved = TNameRefFactory::instance();
    TNameRefFactory::setInstance(&factory);
    factory.mRoot = &root;
    for (TLiveActor* a : {&talker, &box1, &box2, &box12, &box100, &melon}) root.append(a);
    for (TLiveActor* a : {&box2, &box12, &box100}) a->mLiveFlag |= TLiveActor::LIVE_DEAD;
    gApplication.mNextArea = gApplication.mNextScenario = 0xEE;
  }
  ~Stage() {
    TNameRefFactory::setInstance(saved);
    for (TLiveActor* a : {&talker, &box1, &box2, &box12, &box100, &melon}) SpcPortForgetPtr(static_cast<TNameRef*>(a));
    delete director;
    heap->destroy();
  }
  TSpcValue run(const std::function<void(ScriptAsm&)>& body, int32_t* count = nullptr) {
    ran = script_test::RunEventScript(body, "stage.sb");
    if (count != nullptr) *count = ran.count;
    last = ran.top;
    return last;
  }
  ZCOExpHeap* heap = nullptr;
  TRuvDirector* director = nullptr;
  TPlayerPad pad{0};
  TPlayerPad* pads[4] = {&pad, nullptr, nullptr, nullptr};
  TNameRefFactory factory;
  TNameRefFactory* saved = nullptr;
  TNameRefPtrListT root{"root"};
  // "ゲーム木箱" and the box number.
  TLiveActor talker{"talker"}, box1{"\x83Q\x81[\x83\x80\x96\xd8\x94\xa0" "1"},
      box2{"\x83Q\x81[\x83\x80\x96\xd8\x94\xa0" "2"}, box12{"\x83Q\x81[\x83\x80\x96\xd8\x94\xa0" "12"},
      box100{"\x83Q\x81[\x83\x80\x96\xd8\x94\xa0" "100"}, melon{"melon"};
  script_test::ScriptRun ran;  // the last run: its strings point into its image
  TSpcValue last;
};

TEST(EventStageBuiltins, EachBuiltinLeavesOneResultAndActsOnTheStage) {
  constexpr int64_t kSecond = 40500000;  // OS ticks
  struct Case {
    const char* what;
    std::function<void(Stage&)> before;
    std::function<void(ScriptAsm&)> script;
    int32_t result;
    std::function<void(Stage&)> after;
  };
  const auto none = [](Stage&) {};
  const Case cases[] = {
      {"next stage 2, scenario 1: code 0x301", none, [](ScriptAsm& a) { a.pushInt(2).pushInt(1).native("setNextStage", 2); }, 0,
       [](Stage&) {
         EXPECT_EQ(gApplication.mNextArea, 2);
         EXPECT_EQ(gApplication.mNextScenario, 1);
       }},
      {"only the low byte of each counts", none,
       [](ScriptAsm& a) { a.pushInt(0x104).pushInt(0x207).native("setNextStage", 2); }, 0,
       [](Stage&) {
         EXPECT_EQ(gApplication.mNextArea, 4);
         EXPECT_EQ(gApplication.mNextScenario, 7);
       }},
      {"a surplus argument is dropped from the top", none,
       [](ScriptAsm& a) { a.pushInt(2).pushInt(1).pushInt(9).native("setNextStage", 3); }, 0,
       [](Stage&) {
         EXPECT_EQ(gApplication.mNextArea, 2);
         EXPECT_EQ(gApplication.mNextScenario, 1);
       }},
      {"registering movie 0x102 finishes the stage with outcome 2", none,
       [](ScriptAsm& a) { a.pushInt(0x102).native("registerMovie", 1); }, 0,
       [](Stage& s) {
         EXPECT_NE(s.director->mStageFlags & TRuvDirector::kStageEnded, 0);
         EXPECT_EQ(gApplication.mNextArea, 0);
         EXPECT_EQ(gApplication.mNextScenario, 1);
       }},
      {"rest time right after the limit", none,
       [](ScriptAsm& a) { a.pushInt(3000).native("setTimeLimit", 1).op(op::kOpDrop).native("getRestTime", 0); }, 3000, none},
      {"the limit clears the stopwatch", [](Stage& s) { s.director->mEventStopwatch.total = 50 * kSecond; },
       [](ScriptAsm& a) { a.pushInt(3000).native("setTimeLimit", 1).op(op::kOpDrop).native("getRestTime", 0); }, 3000, none},
      {"one second later", [](Stage& s) { s.director->mTimeLimit = 3000; s.director->mEventStopwatch.total = kSecond; },
       [](ScriptAsm& a) { a.native("getRestTime", 0); }, 2900, none},
      {"parts of a hundredth are cut", [](Stage& s) { s.director->mTimeLimit = 3000; s.director->mEventStopwatch.total = kSecond + 404999; },
       [](ScriptAsm& a) { a.native("getRestTime", 0); }, 2900, none},
      {"past the limit the rest is negative", [](Stage& s) { s.director->mTimeLimit = 100; s.director->mEventStopwatch.total = 2 * kSecond; },
       [](ScriptAsm& a) { a.native("getRestTime", 0); }, -100, none},
      {"talk partner's name", [](Stage& s) { s.director->mTalkPartner = &s.talker; },
       [](ScriptAsm& a) { a.native("getTalkNPC", 0).native("getNameRefName", 1).pushString("talker").op(op::kOpEq); }, 1, none},
      {"no talk partner: handle 0", none, [](ScriptAsm& a) { a.native("getTalkNPC", 0); }, 0, none},
      {"no talk partner: empty name", none,
       [](ScriptAsm& a) { a.native("getTalkNPCName", 0).pushString("").op(op::kOpEq); }, 1, none},
      {"talk partner's name directly", [](Stage& s) { s.director->mTalkPartner = &s.talker; },
       [](ScriptAsm& a) { a.native("getTalkNPCName", 0).pushString("talker").op(op::kOpEq); }, 1, none},
      {"talk starting", [](Stage& s) { s.director->mDemoState = TRuvDirector::kDemoTalkStart; },
       [](ScriptAsm& a) { a.native("isTalkModeNow", 0); }, 1, none},
      {"talking", [](Stage& s) { s.director->mDemoState = TRuvDirector::kDemoTalking; },
       [](ScriptAsm& a) { a.native("isTalkModeNow", 0); }, 1, none},
      {"a demo camera is no talk", [](Stage& s) { s.director->mDemoState = TRuvDirector::kDemoCamera; },
       [](ScriptAsm& a) { a.native("isTalkModeNow", 0); }, 0, none},
      {"free play is no talk", none, [](ScriptAsm& a) { a.native("isTalkModeNow", 0); }, 0, none},
      {"neutral stick", none, [](ScriptAsm& a) { a.native("onNeutralRuvioKey", 0); }, 0,
       [](Stage& s) { EXPECT_EQ(s.pad.mStickFade, 60); }},
      {"boxes 1 to 3: box 2 dead, box 3 missing", none,
       [](ScriptAsm& a) { a.pushInt(1).pushInt(3).native("checkWoodBox", 2); }, 2, none},
      {"boxes 3 to 1: none looked at", none, [](ScriptAsm& a) { a.pushInt(3).pushInt(1).native("checkWoodBox", 2); }, -1, none},
      {"every number: wraps to 0, minus the two dead boxes", none,
       [](ScriptAsm& a) {
         a.pushInt(std::numeric_limits<int32_t>::min()).pushInt(std::numeric_limits<int32_t>::max()).native("checkWoodBox", 2);
       },
       -2, none},
      {"boxes 10 to 12: two-digit numbers", none, [](ScriptAsm& a) { a.pushInt(10).pushInt(12).native("checkWoodBox", 2); }, 2,
       none},
      {"boxes 99 to 100: no box 100", none, [](ScriptAsm& a) { a.pushInt(99).pushInt(100).native("checkWoodBox", 2); }, 2,
       none},
      {"melon at 300 on the ground plane", [](Stage& s) { s.melon.mPosition = {-4840.0f, 5000.0f, 12240.0f}; },
       [](ScriptAsm& a) { a.pushString("melon").native("getNameRefHandle", 1).native("isWaterMelonIsReached", 1); }, 1, none},
      {"melon just beyond", [](Stage& s) { s.melon.mPosition = {-4840.0f, 0.0f, 12241.0f}; },
       [](ScriptAsm& a) { a.pushString("melon").native("getNameRefHandle", 1).native("isWaterMelonIsReached", 1); }, 0, none},
      {"melon by name is no handle", [](Stage& s) { s.melon.mPosition = {-4660.0f, 0.0f, 12000.0f}; },
       [](ScriptAsm& a) { a.pushString("melon").native("isWaterMelonIsReached", 1); }, 0, none},
      {"no goop: level 0", none, [](ScriptAsm& a) { a.native("getPollutionLevel", 0); }, 0, none},
      {"no goop: not clean", none, [](ScriptAsm& a) { a.native("isGraffitoCoverage0", 0); }, 0, none},
  };
  for (const Case& c : cases) {
    Stage stage;
    c.before(stage);
    int32_t count = 0;
    const TSpcValue result = stage.run(c.script, &count);
    EXPECT_EQ(count, 1) << c.what;
    EXPECT_EQ(result.mType, TSpcValue::kInt) << c.what;
    EXPECT_EQ(result.mInt, c.result) << c.what;
    c.after(stage);
  }
}


// Every builtin of the stage, called the wrong way (no arguments, a surplus of mixed types, strings,
// not-a-number floats, the extreme integers, a handle whose object has gone, and more arguments
// claimed than the stack holds), with and without a stage: each leaves exactly one result of its
// kind, the script keeps running, and nothing outside the stage changes without one.
TEST(EventStageBuiltins, HostileCallsLeaveOneResultAndStopNothing) {
  struct Builtin {
    const char* name;
    uint32_t arity;
    bool stringResult;
    // Takes handles: a number never given out as one is an error of the script, which stops it.
    bool takesHandles = false;
    // Reads every argument it is given, not only as many as it takes.
    bool readsAll = false;
  };
  const Builtin builtins[] = {
      {"setTimeLimit", 1, false},     {"getRestTime", 0, false},        {"setNextStage", 2, false},
      {"registerMovie", 1, false},    {"getTalkNPC", 0, false},         {"getTalkNPCName", 0, true},
      {"isTalkModeNow", 0, false},    {"onNeutralRuvioKey", 0, false},  {"getPollutionLevel", 0, false},
      {"isGraffitoCoverage0", 0, false}, {"setGraffitoMultiplied", 1, false}, {"startBGM", 1, false},
      {"stopBGM", 1, false},          {"startSE", 1, false},            {"startEventSE", 1, false},
      {"startDidivuvuBGM", 0, false}, {"startDidivuvuFanfare", 0, false}, {"checkWoodBox", 2, false},
      {"isWaterMelonIsReached", 1, false, true}, {"isNearActors", 3, false, true, true},
      {"getNameRefName", 1, true, true}, {"isOnLiveActorFlag", 2, false, true},
  };
  // A handle given out for an object that has since been destroyed.
  int32_t stale = 0;
  {
    TLiveActor* gone = new TLiveActor("gone");
    stale = static_cast<int32_t>(SpcHandleOf(gone));
    delete gone;
  }
  ASSERT_NE(stale, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Shape {
    const char* what;
    bool foreignInts;  // integers that were never handles, at every argument or beyond them
    std::function<void(ScriptAsm&, uint32_t)> args;  // pushes the arguments, returns nothing
    std::function<uint32_t(uint32_t)> count;         // the argument count the call claims
  };
  const Shape shapes[] = {
      {"none", false, [](ScriptAsm&, uint32_t) {}, [](uint32_t) { return 0u; }},
      {"surplus of mixed types", true,
       [nan](ScriptAsm& a, uint32_t n) {
         for (uint32_t i = 0; i < n + 4; ++i) {
           if (i % 3 == 0) a.pushString("melon");
           else if (i % 3 == 1) a.pushFloat(nan);
           else a.pushInt(-7);
         }
       },
       [](uint32_t n) { return n + 4; }},
      {"strings", false, [](ScriptAsm& a, uint32_t n) { for (uint32_t i = 0; i < n; ++i) a.pushString("no such object"); },
       [](uint32_t n) { return n; }},
      {"not-a-number", false, [nan](ScriptAsm& a, uint32_t n) { for (uint32_t i = 0; i < n; ++i) a.pushFloat(nan); },
       [](uint32_t n) { return n; }},
      {"extremes", true,
       [](ScriptAsm& a, uint32_t n) {
         for (uint32_t i = 0; i < n; ++i)
           a.pushInt(i % 2 == 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max());
       },
       [](uint32_t n) { return n; }},
      {"stale handles", false, [stale](ScriptAsm& a, uint32_t n) { for (uint32_t i = 0; i < n; ++i) a.pushInt(stale); },
       [](uint32_t n) { return n; }},
      {"more claimed than pushed", false, [](ScriptAsm&, uint32_t) {}, [](uint32_t) { return 40u; }},
  };
  for (const bool withStage : {true, false}) {
    for (const Builtin& b : builtins) {
      for (const Shape& shape : shapes) {
        const std::string what = std::string(b.name) + ", " + shape.what + (withStage ? ", on a stage" : ", no stage");
        std::unique_ptr<Stage> stage = withStage ? std::make_unique<Stage>() : nullptr;
        gApplication.mNextArea = gApplication.mNextScenario = 0xEE;
        const script_test::ScriptRun run = script_test::RunEventScript(
            [&](ScriptAsm& a) {
              a.setGlobals(1);
              shape.args(a, b.arity);
              a.native(b.name, shape.count(b.arity));
              // Runs on after the call: the global proves the script was not stopped.
              a.pushInt(77).store(0, 0);
            },
            "hostile.sb");
        // Surplus arguments are dropped unread, except by the one builtin that reads them all once
        // its first names an object (the stage's melon).
        const bool refused =
            b.takesHandles && shape.foreignInts && (std::string(shape.what) == "extremes" || (b.readsAll && withStage));
        EXPECT_EQ(run.global0.asInt(), refused ? 0 : 77) << what;
        ASSERT_EQ(run.count, 1) << what;
        EXPECT_EQ(run.top.mType, b.stringResult ? TSpcValue::kString : TSpcValue::kInt) << what;
        if (!withStage) {
          EXPECT_EQ(gApplication.mNextArea, 0xEE) << what;
          if (b.stringResult) {
            EXPECT_STREQ(run.top.mString, "") << what;
          } else if (std::string(b.name) != "checkWoodBox") {
            EXPECT_EQ(run.top.mInt, 0) << what;
          }
        }
      }
    }
  }
}

// A time limit set during play counts from the moment it is set, though the stopwatch has been
// running since play began.
TEST(EventStageBuiltins, ATimeLimitSetDuringPlayCountsFromItsSetting) {
  constexpr int64_t kSecond = 40500000;  // OS ticks
  Stage stage;
  OSStopwatchBegin(&stage.director->mEventStopwatch);
  stage.director->mEventStopwatch.start -= 10 * kSecond;
  stage.run([](ScriptAsm& a) { a.pushInt(3000).native("setTimeLimit", 1).op(op::kOpDrop).native("getRestTime", 0); });
  EXPECT_GE(stage.last.mInt, 2990) << "ten seconds of play before the limit do not count";
  EXPECT_LE(stage.last.mInt, 3000);
  EXPECT_NE(stage.director->mEventStopwatch.running, 0u) << "the stopwatch keeps running";
  // A stopped stopwatch stays stopped and reads zero.
  OSStopwatchEnd(&stage.director->mEventStopwatch);
  stage.run([](ScriptAsm& a) { a.pushInt(500).native("setTimeLimit", 1).op(op::kOpDrop).native("getRestTime", 0); });
  EXPECT_EQ(stage.last.mInt, 500);
  EXPECT_EQ(stage.director->mEventStopwatch.running, 0u);
}

// Two stage changes asked for in one frame: the first holds; a finish after it keeps its stage.
TEST(EventStageBuiltins, TheFirstStageChangeOfAFrameHolds) {
  Stage stage;
  const uint8_t area = gApplication.mCurArea;
  gApplication.mCurArea = 2;
  stage.run([](ScriptAsm& a) {
    a.pushInt(2).pushInt(1).native("setNextStage", 2).op(op::kOpDrop);
    a.pushInt(7).pushInt(3).native("setNextStage", 2).op(op::kOpDrop);
    a.pushInt(2).native("registerMovie", 1);
  });
  gApplication.mCurArea = area;
  EXPECT_EQ(gApplication.mNextArea, 2);
  EXPECT_EQ(gApplication.mNextScenario, 1);
  EXPECT_EQ(gApplication.mMovieNo, 2);
}


// Counts the searches of the scene that reach it.
struct SearchCounter : TNameRef {
  SearchCounter() : TNameRef("counter") {}
  TNameRef* search(uint32_t, const char*) override {
    ++searches;
    return nullptr;
  }
  uint64_t searches = 0;
};

// A locked loop of scene lookups is stopped as stuck after a bounded amount of searching: each
// lookup weighs like many instructions, so a script cannot hold a frame for seconds.
TEST(EventStageBuiltins, LockedLoopsOfLookupsAreStoppedAfterBoundedSearching) {
  const std::function<void(ScriptAsm&)> lookups[] = {
      [](ScriptAsm& a) { a.pushInt(0).pushInt(99).native("checkWoodBox", 2); },
      [](ScriptAsm& a) { a.pushString("nobody").native("getNameRefHandle", 1); },
      [](ScriptAsm& a) { a.pushString("nobody").pushInt(1).native("setFlagNPCDead", 2); },
      [](ScriptAsm& a) { a.pushString("nobody").pushInt(1).native("setHide4LiveActor", 2); },
  };
  for (size_t i = 0; i < std::size(lookups); ++i) {
    Stage stage;
    SearchCounter counter;
    stage.root.append(&counter);
    ScriptAsm a;
    a.native("lock", 0).op(op::kOpDrop).label("top");
    lookups[i](a);
    a.op(op::kOpDrop).jump("top");
    Bytes bin = a.build();
    TSpcEventScript script(bin.data(), static_cast<uint32_t>(bin.size()), "locked.sb");
    script.init();
    TSpcInterpreter interp(&script, nullptr, 32, 32, 32, 32);
    testing::internal::CaptureStdout();
    interp.run();
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_EQ(interp.mBudget, 0) << i << ": the stuck script is stopped";
    EXPECT_NE(report.find("ran locked"), std::string::npos) << i << report;
    EXPECT_GT(counter.searches, 0u) << i;
    EXPECT_LE(counter.searches, uint64_t{1} << 15) << i;
    stage.root.mChildren.clear();
  }
}


// Sets global 0 to 5, then adds 1 to it once an instruction.
Bytes countingScript() {
  ScriptAsm a;
  a.setGlobals(1);
  a.pushInt(5).store(0, 0);
  for (int i = 0; i < 80; ++i) a.inc(0, 0);
  a.op(op::kOpEnd);
  return a.build();
}

// A watcher made in a stage heap that runs out anywhere while it loads its script either runs the
// script whole or keeps none; it never writes through memory it did not get.
TEST(EventWatcherMemory, RunningOutOfMemoryWhileLoadingLeavesAWatcherWithoutScript) {
  Stage stage;  // the root heap
  kvr::fixtures::ArchiveBuilder scene("scene");
  scene.addFile(scene.addDirectory(0, "ev"), "count.sb", countingScript());
  Mounted volume(scene);
  ASSERT_TRUE(volume.ok());
  TGfxContext context;
  int whole = 0, without = 0;
  for (uint32_t room = 0; room <= 0x1400; room += 0x10) {
    // A heap made under the root becomes the current one: the one before is kept to go back to.
    ZCOHeap* const current = ZCOHeap::currentHeap();
    ZCOExpHeap* heap = ZCOExpHeap::create(kZCOExpHeapRecordSpace + room, ZCOHeap::rootHeap(), false);
    ZCOHeap::makeCurrentHeap(current);
    if (heap == nullptr) continue;  // too small to hold a block
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ZCOHeap::makeCurrentHeap(heap);
    auto* watcher = new (std::nothrow) EventWatcher("<EventWatcher>", "/scene/ev/count.sb");
    ZCOHeap::makeCurrentHeap(current);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    if (watcher != nullptr) {
      watcher->perform(kZSGPassControl, context);
      if (watcher->mInterpreter != nullptr) {
        ++whole;
        EXPECT_EQ(watcher->mInterpreter->mValues.capacity(), 32) << room;
        EXPECT_EQ(watcher->mInterpreter->mVars.at(0).asInt(), 5 + 30) << room;
      } else {
        ++without;
        EXPECT_EQ(watcher->mScript, nullptr) << room;
      }
      delete watcher;
    }
    EXPECT_TRUE(heap->check()) << room;
    heap->destroy();
    ZCOHeap::makeCurrentHeap(current);
  }
  EXPECT_GT(whole, 0);
  EXPECT_GT(without, 0);
}

}  // namespace
