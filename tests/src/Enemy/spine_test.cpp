// The nerve machine: when a finished nerve's successor comes off the stack, what a full stack loses,
// what each way of switching does to the stack and the latest nerve, the step counter's restart
// and overflow, the broken-chain report, and the boss trace line an update gives.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/script/SpineBase.h"
#include "port/automation.h"
#include "port/boss_bots.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"

namespace {

KVR_TEST_ROOT_HEAP();

// Each run of a nerve writes its letter and the step it saw.
std::string gLog;

// Writes "<letter><step> "; done once it has run `steps` times (0: never).
struct LogNerve : TNerveBase {
  LogNerve(char letter, int steps) : letter(letter), steps(steps) {}
  bool execute(TSpineBase* spine) const override {
    gLog += letter + std::to_string(spine->getStep()) + " ";
    return steps != 0 && spine->getStep() + 1 >= steps;
  }
  char letter;
  int steps;
};

const LogNerve kOnce('a', 1), kTwice('b', 2), kForever('f', 0), kOther('o', 1);
const LogNerve kFill[8] = {{'0', 1}, {'1', 1}, {'2', 1}, {'3', 1}, {'4', 1}, {'5', 1}, {'6', 1}, {'7', 1}};

std::string captureUpdates(TSpineBase& spine, int updates) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < updates; ++i) spine.update();
  return ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
}

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Spine, AFinishedNervesSuccessorStartsOnTheNextUpdate) {
  gLog.clear();
  TSpineBase spine(nullptr);
  spine.pushNerveAfter(&kTwice);
  spine.setNerve(&kOnce);
  spine.update();
  EXPECT_EQ(gLog, "a0 ");
  EXPECT_EQ(spine.getStep(), 1);
  EXPECT_EQ(spine.getCurrentNerve(), nullptr);
  EXPECT_EQ(spine.getLatestNerve(), &kOnce);
  EXPECT_EQ(spine.getStackCount(), 1) << "the queued nerve waits for the next update";
  spine.update();
  EXPECT_EQ(gLog, "a0 b0 ");
  EXPECT_EQ(spine.getCurrentNerve(), &kTwice);
  EXPECT_EQ(spine.getLatestNerve(), &kTwice) << "the latest nerve is the current one while there is one";
  spine.update();
  EXPECT_EQ(gLog, "a0 b0 b1 ");
  EXPECT_EQ(spine.getStackCount(), 0);
}

// Each case starts from `forever` running at step 3 with `stacked` nerves queued behind it (the
// first `stacked` of kFill), and a finished `other` as the latest nerve when `latestSet`.
TEST(Spine, SwitchingLeavesTheStackAndTheLatestNerveAsEachWayMeans) {
  enum Op { kSet, kPush, kPushAfter, kInit, kPushWithNoCurrent };
  struct Case {
    const char* what;
    Op op;
    int stacked;
    int count;                    // after the operation
    const TNerveBase* current;    // after the operation
    const TNerveBase* latest;     // mLatest after the operation
    const TNerveBase* top;        // the stack's top after it (count > 0)
    int step;
  } cases[] = {
      {"set keeps the stack", kSet, 2, 2, &kOnce, &kForever, &kFill[1], 0},
      {"push suspends the current", kPush, 2, 3, &kOnce, &kForever, &kForever, 0},
      {"push on a full stack loses the current", kPush, 8, 8, &kOnce, &kForever, &kFill[7], 0},
      {"push after queues below the rest", kPushAfter, 2, 3, &kForever, &kOther, &kOnce, 3},
      {"push after on a full stack drops the nerve", kPushAfter, 8, 8, &kForever, &kOther, &kFill[7], 3},
      {"init empties the stack and forgets the latest", kInit, 5, 0, &kOnce, nullptr, nullptr, 0},
      {"push with no current pushes nothing", kPushWithNoCurrent, 2, 2, &kOnce, &kOther, &kFill[1], 0},
  };
  for (const Case& c : cases) {
    gLog.clear();
    TSpineBase spine(nullptr);
    spine.setNerve(&kOther);
    spine.update();  // kOther is done: the latest nerve
    for (int i = 0; i < c.stacked; ++i) spine.pushNerveAfter(&kFill[i]);
    if (c.op != kPushWithNoCurrent) {
      spine.setNerve(&kForever);
      spine.mLatest = &kOther;
      spine.mStep = 3;
    }
    switch (c.op) {
      case kSet: spine.setNerve(&kOnce); break;
      case kPush:
      case kPushWithNoCurrent: spine.pushNerve(&kOnce); break;
      case kPushAfter: spine.pushNerveAfter(&kOnce); break;
      case kInit: spine.initNerve(&kOnce); break;
    }
    EXPECT_EQ(spine.getStackCount(), c.count) << c.what;
    EXPECT_EQ(spine.getCurrentNerve(), c.current) << c.what;
    EXPECT_EQ(spine.mLatest, c.latest) << c.what;
    if (c.count > 0) {
      EXPECT_EQ(spine.mStack.mEntries[c.count - 1], c.top) << c.what;
    }
    EXPECT_EQ(spine.getStep(), c.step) << c.what;
    if (c.op == kInit) {
      EXPECT_EQ(spine.getDefaultNerve(), &kOnce) << c.what;
    }
  }
}

TEST(Spine, AnInterruptedNerveLostToAFullStackNeverResumes) {
  gLog.clear();
  TSpineBase spine(nullptr);
  for (const LogNerve& n : kFill) spine.pushNerveAfter(&n);
  spine.setNerve(&kForever);
  spine.pushNerve(&kOnce);
  for (int i = 0; i < 12; ++i) captureUpdates(spine, 1);
  EXPECT_EQ(gLog, "a0 70 60 50 40 30 20 10 00 ");
}

TEST(Spine, AResumedNerveStartsAgainFromStepZero) {
  gLog.clear();
  TSpineBase spine(nullptr);
  spine.setNerve(&kForever);
  for (int i = 0; i < 3; ++i) spine.update();
  spine.pushNerve(&kTwice);
  for (int i = 0; i < 4; ++i) spine.update();
  EXPECT_EQ(gLog, "f0 f1 f2 b0 b1 f0 f1 ");
}

TEST(Spine, TheStepCounterWrapsToOneAndNeverGoesNegative) {
  struct Case {
    std::int32_t before, after;
  } cases[] = {{0, 1}, {INT_MAX - 1, INT_MAX}, {INT_MAX, 1}};
  for (const Case& c : cases) {
    TSpineBase spine(nullptr);
    spine.setNerve(&kForever);
    spine.mStep = c.before;
    gLog.clear();
    spine.update();
    EXPECT_EQ(spine.getStep(), c.after) << c.before;
    EXPECT_EQ(gLog, "f" + std::to_string(c.before) + " ") << "the nerve sees the step before the advance";
  }
}

TEST(Spine, ARunDryChainReportsOnEveryUpdateAndANullEntryIsConsumed) {
  gLog.clear();
  TSpineBase spine(nullptr);
  spine.pushNerveAfter(&kOnce);
  spine.pushNerveAfter(nullptr);
  // The null entry comes off first and nothing runs; then kOnce; then the chain is dry.
  const std::string report = captureUpdates(spine, 5);
  EXPECT_EQ(gLog, "a0 ");
  EXPECT_EQ(occurrences(report, "TSpineBase : broken nerve chain\n"), 4) << report;
  EXPECT_EQ(spine.getStackCount(), 0);
  EXPECT_EQ(spine.getStep(), 1) << "a dry update does not advance the step";
  EXPECT_EQ(spine.getLatestNerve(), &kOnce);
}

struct TNerveOne : TNerveT<TNerveOne> {
  bool execute(TSpineBase*) const override { return true; }
};
struct TNerveTwo : TNerveT<TNerveTwo> {
  bool execute(TSpineBase*) const override { return false; }
};

TEST(Spine, EachNerveKindIsOneInstance) {
  EXPECT_EQ(TNerveOne::get(), TNerveOne::get());
  EXPECT_NE(static_cast<const TNerveBase*>(TNerveOne::get()), static_cast<const TNerveBase*>(TNerveTwo::get()));
}

// A traced owner: the trace follows classes whose names hold "Boss".
class TBossOfTheTestPond : public TLiveActor {
public:
  TBossOfTheTestPond() : TLiveActor("pond boss") {}
};
struct TBossPondNerveRest : TNerveT<TBossPondNerveRest> {
  bool execute(TSpineBase*) const override { return false; }
};

std::vector<std::string> gTraceLines;

TEST(Spine, EachUpdateGivesTheBossTraceTheOwnerItsNerveAndPlace) {
  setenv("KVR_PORT_BOSSTRACE", "x", 1);
  port::boss::reset();
  gTraceLines.clear();
  port::automation::set_log_sink([](int, const char* line) { gTraceLines.emplace_back(line); });
  {
    TBossOfTheTestPond boss;
    boss.mPosition = {10.0f, 20.0f, 30.0f};
    boss.mRotation.y = 45.0f;
    TSpineBase spine(&boss);
    const std::uint8_t hitPoints = 3;
    spine.setTracedHitPoints(&hitPoints);
    spine.setNerve(TBossPondNerveRest::get());
    spine.update();
    spine.update();  // the same nerve again: the trace writes changes only
  }
  port::automation::set_log_sink(nullptr);
  unsetenv("KVR_PORT_BOSSTRACE");
  port::boss::reset();
  ASSERT_EQ(gTraceLines.size(), 1u);
  const std::string& line = gTraceLines[0];
  EXPECT_NE(line.find("TBossOfTheTestPond"), std::string::npos) << line;
  EXPECT_NE(line.find("nerve (anonymous namespace)::TBossPondNerveRest hp 3 pos 10 20 30 ry 45"), std::string::npos)
      << line;
}

}  // namespace
