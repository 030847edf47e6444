// The crash screen: the unlock sequence over a scripted pad, and the reporter as the application
// sets it up for this build.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "System/CrashScreen.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zutil/ZTLExceptionReporter.h"
#include "Zutil/ZTLTextConsole.h"
#include "port/build_info.h"
#include "port/settings.h"

namespace {

constexpr std::uint32_t A = 0x0100, B = 0x0200, X = 0x0400, S = 0x1000;
// The first button comes back in the middle, so a wrong press can itself be the first button.
constexpr std::uint32_t kSequence[5] = {A, B, A, X, S};

// The scripted pad: its reads, then the whole sequence over and over; every wait is recorded.
struct ScriptedPad {
  std::vector<std::uint32_t> script;
  std::size_t reads = 0;
  std::vector<std::int32_t> waits;
};
ScriptedPad* gPad = nullptr;

std::uint32_t scriptedRead() {
  const std::size_t n = gPad->reads++;
  return n < gPad->script.size() ? gPad->script[n] : kSequence[(n - gPad->script.size()) % 5];
}
void recordWait(std::int32_t ms) { gPad->waits.push_back(ms); }

class CrashSequenceTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::memcpy(mSaved, gCrashDetailsSequence, sizeof mSaved);
    std::memcpy(gCrashDetailsSequence, kSequence, sizeof kSequence);
    gPad = &mPad;
    setCrashSequenceIo(scriptedRead, recordWait);
  }
  void TearDown() override {
    setCrashSequenceIo(nullptr, nullptr);
    gPad = nullptr;
    std::memcpy(gCrashDetailsSequence, mSaved, sizeof mSaved);
  }
  ScriptedPad mPad;
  std::uint32_t mSaved[5];
};

TEST_F(CrashSequenceTest, FivePressesInARowUnlock) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> script;
    std::size_t readsToUnlock;  // reads of the script plus those of the sequence fed after it
  };
  const Case cases[] = {
      {"in a row", {A, B, A, X, S}, 5},
      {"reads without a button change nothing", {0, A, 0, 0, B, A, 0, X, 0, S}, 10},
      {"only the low 16 bits are compared", {0x10000 | A, B, A, X, 0xFFFF0000 | S}, 5},
      {"a wrong press starts again", {A, B, X}, 3 + 5},
      // The fourth press (A for X) starts again without counting as the first: B, A, X, S
      // then match nothing and the whole sequence follows.
      {"a wrong press that is the first button does not count as it", {A, B, A, A, B, A, X, S}, 8 + 5},
      {"the first button twice", {A, A}, 2 + 5},
      {"a wrong last press", {A, B, A, X, A}, 5 + 5},
      {"two buttons at once are a wrong press", {A, B | A}, 2 + 5},
      {"a start again, then the sequence", {A, B, B, A, B, A, X, S}, 8},
  };
  for (const Case& c : cases) {
    mPad = ScriptedPad{c.script};
    EXPECT_EQ(waitForCrashDetailsSequence(), 5) << c.what;
    EXPECT_EQ(mPad.reads, c.readsToUnlock) << c.what;
    // 100 ms before each read.
    EXPECT_EQ(mPad.waits, std::vector<std::int32_t>(mPad.reads, 100)) << c.what;
  }
}

// The application's set-up runs once in a process; the reporter and its console live on.
const std::uint32_t kSettingSequence[5] = {0x0008, 0x0004, 0x0002, 0x0001, 0x0800};

void setUpCrashScreenOnce() {
  static const bool done = [] {
    ZCOHeap* const current = ZCOHeap::currentHeap();
    ZCOHeap* const system = ZCOHeap::systemHeap();
    if (ZCOHeap::rootHeap() == nullptr) {
      ::testing::internal::CaptureStdout();
      ZCOExpHeap::buildRootHeap(1, false);
      ::testing::internal::GetCapturedStdout();
    }
    ZCOHeap* heap = ZCOExpHeap::create(0x40000, ZCOHeap::rootHeap(), false);
    ZCOHeap::makeSystemHeap(heap);
    ZCOHeap::makeCurrentHeap(heap);
    const port::Settings saved = port::settings_record;
    std::memcpy(port::settings_record.crash_details_sequence, kSettingSequence, sizeof kSettingSequence);
    setupExceptionScreen();
    port::settings_record = saved;
    ZCOHeap::makeCurrentHeap(current);
    ZCOHeap::makeSystemHeap(system);
    return true;
  }();
  (void)done;
}

TEST(CrashScreenSetup, TheReporterWaitsForTheSequenceAndPrintsOnlyTheTrace) {
  setUpCrashScreenOnce();
  ZTLExceptionReporter* reporter = ZTLExceptionReporter::instance();
  ASSERT_NE(reporter, nullptr);
  // The pad source is every port (0xFFFFFFFF), no single port, and only the TRACE section.
  EXPECT_TRUE(reporter->mAllPads);
  EXPECT_EQ(reporter->mPadPort, -1);
  EXPECT_EQ(reporter->mSectionMask, 0x08u);
  EXPECT_TRUE(reporter->isPadConfigured());

  // The report console: 50 columns over 5,120 bytes, drawn straight into the frame buffer.
  ZTLTextConsole* console = ZTLExceptionReport::console();
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->mColumns, 50u);
  EXPECT_EQ(console->mLines, ZTLTextConsole::linesFor(5120, 50));
  EXPECT_LT(ZTLTextConsole::linesFor(5120 - 52, 50), console->mLines);
  ASSERT_NE(ZTLConsoleManager::instance(), nullptr);
  EXPECT_EQ(ZTLConsoleManager::instance()->directConsole(), console);

  // The sequence comes from the settings.
  EXPECT_EQ(0, std::memcmp(gCrashDetailsSequence, kSettingSequence, sizeof kSettingSequence));

  // The installed callback is the sequence wait: it returns once the sequence was pressed.
  ZTLExceptionCallback callback = ZTLExceptionReport::preCallback();
  ASSERT_NE(callback, nullptr);
  ScriptedPad pad{{0x0008, 0x0004, 0x0002, 0x0001, 0x0800}};
  gPad = &pad;
  setCrashSequenceIo(scriptedRead, recordWait);
  callback(3, nullptr, 0, 0);
  setCrashSequenceIo(nullptr, nullptr);
  gPad = nullptr;
  EXPECT_EQ(pad.reads, 5u);
}

TEST(CrashScreenSetup, TheBuildsMapFileIsListed) {
  setUpCrashScreenOnce();
  const char* expected = port::build_region() == port::Region::Europe ? "/ruvioEU.MAP"
                         : port::build_region() == port::Region::US   ? "/ruvioUS.MAP"
                                                                      : "/ruvio.MAP";
  EXPECT_STREQ(crashMapFileName(), expected);
  // Listed once: listing it again adds nothing, another name does.
  ASSERT_EQ(ZTLExceptionReport::mapFileCount(), 1u);
  ZTLExceptionReport::appendMapFile(expected);
  EXPECT_EQ(ZTLExceptionReport::mapFileCount(), 1u);
  ZTLExceptionReport::appendMapFile("/other.MAP");
  EXPECT_EQ(ZTLExceptionReport::mapFileCount(), 2u);
  ZTLExceptionReport::forgetMapFiles();
  ZTLExceptionReport::appendMapFile(expected);
}

}  // namespace
