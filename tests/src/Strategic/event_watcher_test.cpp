// Event watchers over synthetic script folders, and the game builtins of the event scripts driven
// by assembled scripts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Map/Pollution.h"
#include "Strategic/EventWatcher.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "System/Application.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "Zcore/ZCOMemArchive.h"
#include "port/console/os/os_time.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/map/goop_writer.h"
#include "tools/fixtures/script/script_writer.h"

namespace {

using kvr::fixtures::ScriptAsm;
namespace op = kvr::fixtures;
using Bytes = std::vector<uint8_t>;

// An archive image mounted as a volume for the life of the object.
class Mounted {
public:
  explicit Mounted(const kvr::fixtures::ArchiveBuilder& builder) {
    const Bytes image = builder.build().bytes;
    mBuffer = static_cast<uint8_t*>(std::aligned_alloc(32, (image.size() + 31) / 32 * 32));
    std::memcpy(mBuffer, image.data(), image.size());
    mOk = mArchive.mountImage(mBuffer, static_cast<uint32_t>(image.size()), 0);
  }
  ~Mounted() {
    mArchive.unmountImage();
    std::free(mBuffer);
  }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;
  bool ok() const { return mOk; }

private:
  uint8_t* mBuffer = nullptr;
  ZCOMemArchive mArchive;
  bool mOk = false;
};

// Sets global 0 to `start` (three instructions), then adds 1 to it once an instruction: after 32
// instructions it holds start + 29, after 64 start + 61.
Bytes counter(int32_t start) {
  ScriptAsm a;
  a.setGlobals(1);
  a.pushInt(start).store(0, 0).op(op::kOpDrop);
  for (int i = 0; i < 100; ++i) a.inc(0, 0);
  a.op(op::kOpEnd);
  return a.build();
}

std::vector<EventWatcher*> childrenOf(TViewObjPtrListT& group) {
  std::vector<EventWatcher*> out;
  for (auto* n = group.mChildren.begin(); n != group.mChildren.end(); n = n->mNext)
    out.push_back(static_cast<EventWatcher*>(static_cast<TNameRef*>(n->mValue)));
  return out;
}

void dropChildren(TViewObjPtrListT& group) {
  const std::vector<EventWatcher*> watchers = childrenOf(group);
  group.mChildren.clear();
  for (EventWatcher* w : watchers) delete w;
}

int32_t global0(const EventWatcher& w) { return const_cast<EventWatcher&>(w).mInterpreter->mVars.at(0).asInt(); }

TEST(EventWatcher, EveryScriptOfTheStagesFoldersRunsThirtyTwoInstructionsPerMovementPass) {
  kvr::fixtures::ArchiveBuilder common("common");
  common.addFile(common.addDirectory(0, "sp"), "first.sb", counter(1000));
  kvr::fixtures::ArchiveBuilder scene("scene");
  const size_t sp = scene.addDirectory(scene.addDirectory(0, "map"), "sp");
  scene.addFile(sp, "one.sb", counter(1));
  scene.addFile(sp, "notes.txt", counter(50));
  scene.addFile(sp, "two.sbx", counter(7));  // the extension only begins with the letters: still a script
  Mounted commonVolume(common), sceneVolume(scene);
  ASSERT_TRUE(commonVolume.ok());
  ASSERT_TRUE(sceneVolume.ok());

  TViewObjPtrListT group("events");
  EXPECT_EQ(makeStageEventWatchers(&group), 3);
  const std::vector<EventWatcher*> watchers = childrenOf(group);
  ASSERT_EQ(watchers.size(), 3u);
  // The common folder's scripts come first, each watcher under the default name.
  const int32_t starts[] = {1000, 1, 7};
  for (size_t i = 0; i < watchers.size(); ++i) {
    EXPECT_STREQ(watchers[i]->mName, "<EventWatcher>");
    ASSERT_NE(watchers[i]->mInterpreter, nullptr) << i;
    EXPECT_EQ(watchers[i]->mInterpreter->mOwner, watchers[i]) << "the builtins act for the watcher";
    EXPECT_EQ(watchers[i]->mInterpreter->mValues.capacity(), 32);
    EXPECT_EQ(watchers[i]->mInterpreter->mVars.capacity(), 32);
    EXPECT_EQ(watchers[i]->mInterpreter->mCalls.capacity(), 32);
  }
  EXPECT_STREQ(watchers[1]->mScript->fileName(), "/scene/map/sp/one.sb") << "reports name the whole path";

  TGfxContext context;
  for (uint32_t pass : {uint32_t{kZSGPassCalc}, kZSGPassViewCalc | kZSGPassDraw, kZSGPassEntry | kZSGPassDrawBuf})
    group.perform(pass, context);
  for (EventWatcher* w : watchers) EXPECT_EQ(global0(*w), 0) << "only the movement pass runs scripts";
  group.perform(kZSGPassControl, context);
  for (size_t i = 0; i < watchers.size(); ++i) EXPECT_EQ(global0(*watchers[i]), starts[i] + 29) << i;
  group.perform(kZSGPassControl | kZSGPassCalc, context);
  for (size_t i = 0; i < watchers.size(); ++i) EXPECT_EQ(global0(*watchers[i]), starts[i] + 61) << i;
  dropChildren(group);
}

TEST(EventWatcher, AMissingScriptLeavesAWatcherThatNeverRunsAndAnEndedScriptStaysIdle) {
  kvr::fixtures::ArchiveBuilder scene("scene");
  ScriptAsm ending;
  ending.setGlobals(1);
  ending.pushInt(5).store(0, 0).op(op::kOpDrop).native("exit", 0).pushInt(9).store(0, 0).op(op::kOpEnd);
  scene.addFile(scene.addDirectory(0, "ev"), "end.sb", ending.build());
  Mounted volume(scene);
  ASSERT_TRUE(volume.ok());
  TGfxContext context;

  EventWatcher missing("<EventWatcher>", "/scene/ev/none.sb");
  EXPECT_EQ(missing.mScript, nullptr);
  EXPECT_EQ(missing.mInterpreter, nullptr);
  missing.perform(kZSGPassControl, context);  // nothing to run, nothing to crash on

  EventWatcher bare;
  EXPECT_STREQ(bare.mName, "<EventWatcher>");
  EXPECT_EQ(bare.mInterpreter, nullptr);
  bare.perform(kZSGPassControl, context);

  EventWatcher ended("<EventWatcher>", "/scene/ev/end.sb");
  ASSERT_NE(ended.mInterpreter, nullptr);
  for (int frame = 0; frame < 3; ++frame) {
    ended.perform(kZSGPassControl, context);
    EXPECT_EQ(global0(ended), 5) << frame;
    EXPECT_EQ(ended.mInterpreter->mValues.count(), 1) << "exit's result only; nothing ran after it";
  }
}

// ---- game builtins acting on the stage ----

// A director over a small scene: an NPC to talk to, wood boxes 1 and 2 (box 2 dead, box 3 missing)
// and a watermelon. Scripts run through an event watcher's script kind with a large budget.
struct Stage {
  Stage() {
    director = std::make_unique<TRuvDirector>();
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
    director.reset();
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
  std::unique_ptr<TRuvDirector> director;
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

// Bit 0x1 of every layer's flags follows the script; the other bits stay.
TEST(EventStageBuiltins, TheMultipliedGoopBitFollowsTheScriptOnEveryLayer) {
  Stage stage;
  kvr::fixtures::GoopLayer floor;
  floor.flags = 2;
  kvr::fixtures::GoopLayer wall = floor;
  wall.flags = 0x11;
  wall.minU = 512.0f, wall.maxU = 768.0f;
  Bytes table = kvr::fixtures::goop_table({floor, wall});
  const uint8_t area = gApplication.mCurArea;
  gApplication.mCurArea = 2;
  testing::internal::CaptureStdout();
  auto goop = std::make_unique<TPollution>("goop");
  const bool loaded = goop->loadTable(table.data(), static_cast<uint32_t>(table.size()));
  testing::internal::GetCapturedStdout();
  gApplication.mCurArea = area;
  ASSERT_TRUE(loaded);
  ASSERT_EQ(goop->mModelCount, 2);
  stage.run([](ScriptAsm& a) { a.pushInt(1).native("setGraffitoMultiplied", 1); });
  EXPECT_EQ(goop->layer(0)->mFlags, 3);
  EXPECT_EQ(goop->layer(1)->mFlags, 0x11);
  stage.run([](ScriptAsm& a) { a.pushFloat(0.5f).native("setGraffitoMultiplied", 1); });
  EXPECT_EQ(goop->layer(0)->mFlags, 2) << "0.5 is false";
  EXPECT_EQ(goop->layer(1)->mFlags, 0x10);
}

}  // namespace
