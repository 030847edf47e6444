// The event scripts' builtins that act on the stage, driven by assembled scripts over a director and
// a small scene.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "System/Application.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zscene/ZSGNameRef.h"
#include "port/console/os/os_time.h"
#include "tools/fixtures/script/script_writer.h"

namespace {

using kvr::fixtures::ScriptAsm;
namespace op = kvr::fixtures;
using Bytes = std::vector<uint8_t>;

// A director over a small scene: an NPC to talk to, wood boxes 1 and 2 (box 2 dead, box 3 missing)
// and a watermelon. Scripts run through an event watcher's script kind with a large budget.
struct Stage {
  Stage() {
    // The director's lists go with the stage heap, as in the game.
    static const bool kRoot = [] {
      testing::internal::CaptureStdout();
      ZCOExpHeap::buildRootHeap(1, false);
      testing::internal::GetCapturedStdout();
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
    for (TLiveActor* a : {&talker, &box1, &box2, &melon}) root.append(a);
    box2.mLiveFlag |= TLiveActor::LIVE_DEAD;
    gApplication.mNextArea = gApplication.mNextScenario = 0xEE;
  }
  ~Stage() {
    TNameRefFactory::setInstance(saved);
    for (TLiveActor* a : {&talker, &box1, &box2, &melon}) SpcPortForgetPtr(static_cast<TNameRef*>(a));
    delete director;
    heap->destroy();
  }
  TSpcValue run(const std::function<void(ScriptAsm&)>& body, int32_t* count = nullptr) {
    ScriptAsm a;
    body(a);
    a.op(op::kOpEnd);
    bin = a.build();
    TSpcEventScript script(bin.data(), static_cast<uint32_t>(bin.size()), "stage.sb");
    script.init();
    TSpcInterpreter interp(&script, nullptr, 1000, 32, 32, 32);
    interp.run();
    if (count != nullptr) *count = interp.mValues.count();
    last = interp.mValues.top();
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
      box2{"\x83Q\x81[\x83\x80\x96\xd8\x94\xa0" "2"}, melon{"melon"};
  Bytes bin;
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
      {"every number: wraps to 0, minus the dead box", none,
       [](ScriptAsm& a) {
         a.pushInt(std::numeric_limits<int32_t>::min()).pushInt(std::numeric_limits<int32_t>::max()).native("checkWoodBox", 2);
       },
       -1, none},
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

}  // namespace
