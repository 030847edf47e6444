// Regional behaviour per build, the PAL settings in effect, the European video format, scheduled
// restarts and the re-execution of a restart.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "port/region.h"
#include "port/retrace.h"
#include "port/settings.h"
#include "tests/platform/test_support.h"

namespace {

using port::Region;
using platform::test::ScopedEnv;

// Setting 0 follows the build's own region, while 1, 2 and 3 force US, Japan and Europe whatever
// the build. The table lists the full product of four settings and three builds, so a new region
// or setting value needs its rows here.
TEST(Behaviour, MatrixOfTheThreeBuilds) {
  struct Case {
    Region build;
    std::int32_t setting;
    std::int32_t expected;
  };
  const Case cases[] = {
      {Region::Europe, 0, port::kBehaviourEurope}, {Region::US, 0, port::kBehaviourUS},
      {Region::Japan, 0, port::kBehaviourJapan},   {Region::Europe, 1, port::kBehaviourUS},
      {Region::US, 1, port::kBehaviourUS},         {Region::Japan, 1, port::kBehaviourUS},
      {Region::Europe, 2, port::kBehaviourJapan},  {Region::US, 2, port::kBehaviourJapan},
      {Region::Japan, 2, port::kBehaviourJapan},   {Region::Europe, 3, port::kBehaviourEurope},
      {Region::US, 3, port::kBehaviourEurope},     {Region::Japan, 3, port::kBehaviourEurope},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, port::behaviour_for(c.build, c.setting))
        << "build " << static_cast<int>(c.build) << ", setting " << c.setting;
  }
}

// The expected numbers are the same values the behaviour setting takes. Case does not matter, but
// the whole word must match: "usa" begins with "us" and still gives 0, the value that follows the
// disc build. An empty or unknown name gives 0 as well.
TEST(Behaviour, Names) {
  const std::pair<const char*, std::int32_t> cases[] = {{"us", 1},  {"US", 1},     {"jp", 2},   {"Japan", 2},
                                                        {"eu", 3},  {"EUROPE", 3}, {"PAL", 3},  {"", 0},
                                                        {"usa", 0}, {"disc", 0}};
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(expected, port::parse_behaviour_name(name)) << "name '" << name << "'";
  }
}

// The region code keeps values it has already worked out, and the settings record is global, so
// each test starts from a reset and default settings, and the reset is repeated afterwards for the
// tests that follow.
class RegionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port::reset_region_for_test();
    port::settings_record = port::settings::defaults();
  }
  void TearDown() override { port::reset_region_for_test(); }
};

// This test program is the US build.
TEST_F(RegionTest, UsBuildWithEuropeSettingLogsItsSource) {
  // A value left in the caller's environment would take precedence over the setting and change the
  // source named in the log.
  ScopedEnv unset("KVR_PORT_BEHAVIOUR", std::nullopt);
  port::settings_record.behaviour = 3;
  testing::internal::CaptureStderr();
  EXPECT_EQ(port::kBehaviourEurope, port::game_behaviour());
  // The second call must give the same answer without logging again: the exact comparison below
  // allows just one line.
  EXPECT_EQ(port::kBehaviourEurope, port::game_behaviour());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ("[port] game behaviour: Europe (settings; disc build US)\n", log);
}

TEST_F(RegionTest, EnvironmentOverride) {
  {
    ScopedEnv pal("KVR_PORT_BEHAVIOUR", "PAL");
    testing::internal::CaptureStderr();
    EXPECT_EQ(port::kBehaviourEurope, port::game_behaviour());
    EXPECT_EQ("[port] game behaviour: Europe (KVR_PORT_BEHAVIOUR; disc build US)\n",
              testing::internal::GetCapturedStderr());
    // While the override is in force it also beats a setting passed in directly: 2 would otherwise
    // mean Japan.
    EXPECT_EQ(port::kBehaviourEurope, port::behaviour_for_setting(2));
  }
  port::reset_region_for_test();
  // A variable that is set but empty still overrides. It reads as 0, match the disc, so the US
  // build answers US and the Japanese setting 2 stored on the next line is passed over.
  ScopedEnv empty("KVR_PORT_BEHAVIOUR", "");
  port::settings_record.behaviour = 2;
  testing::internal::CaptureStderr();
  EXPECT_EQ(port::kBehaviourUS, port::game_behaviour());
  EXPECT_EQ("[port] game behaviour: US (match disc; disc build US)\n", testing::internal::GetCapturedStderr());
}

TEST_F(RegionTest, PalValuesOutOfRangeFallBack) {
  {
    // Out-of-range values do not fall back alike: 7 becomes mode 1 for the video, 9 becomes
    // language 0. Both variables are restored at the end of this block, so the second half reads
    // the settings record.
    ScopedEnv pal60("KVR_PORT_PAL60", "7");
    ScopedEnv language("KVR_PORT_PAL_LANGUAGE", "9");
    EXPECT_EQ(1, port::pal60_mode());
    EXPECT_EQ(0, port::pal_language());
  }
  port::reset_region_for_test();
  port::settings_record.pal_video = 0;
  port::settings_record.pal_language = 2;
  EXPECT_EQ(0, port::pal60_mode());
  EXPECT_EQ(2, port::pal_language());
  // Pending means that the stored setting differs from the mode in effect: 0 against 0 is not
  // pending, and changing the record to 2 makes it so while the mode stays 0.
  EXPECT_FALSE(port::pal60_setting_pending());
  port::settings_record.pal_video = 2;
  EXPECT_TRUE(port::pal60_setting_pending());
  // Fixed at the first call.
  EXPECT_EQ(0, port::pal60_mode());
}

// A value past 32 bits is out of range too (not its low bits); a text that is no number keeps the
// setting.
TEST_F(RegionTest, PalLanguageTextsThatAreNoLanguage) {
  struct Case {
    const char* text;
    std::int32_t language;
  };
  // 4294967298 is 2^32 + 2 and -4294967295 is -2^32 + 1, so cutting them to 32 bits would give the
  // valid-looking languages 2 and 1. Both must give 0, while "French" and the empty text leave the
  // stored 3.
  for (const Case& c : {Case{"4294967298", 0}, Case{"-4294967295", 0}, Case{"French", 3}, Case{"", 3}}) {
    port::reset_region_for_test();
    port::settings_record.pal_language = 3;
    ScopedEnv language("KVR_PORT_PAL_LANGUAGE", c.text);
    EXPECT_EQ(c.language, port::pal_language()) << '"' << c.text << '"';
  }
}

TEST_F(RegionTest, VideoModeDoesNothingOutsideTheEuropeanBuild) {
  port::set_video_mode(5);
  EXPECT_EQ(0, port::video_mode());
  EXPECT_EQ(port::kNtscRetracePeriodNs, port::retrace_period_ns());
}

TEST_F(RegionTest, ScheduledRestartWaitsForItsFrame) {
  // KVR_PORT_RESTART_AT is read once per process; the launcher sets it to "300:jp" for this test.
  port::set_frame_count_for_test(299);
  // The query also acts: once the frame is reached it stores the requested region in the settings
  // record. At frame 299 the behaviour must therefore still be 0, and at 300 it becomes 2, for
  // "jp".
  EXPECT_FALSE(port::restart_scheduled());
  EXPECT_EQ(0, port::settings_record.behaviour);
  port::set_frame_count_for_test(300);
  EXPECT_TRUE(port::restart_scheduled());
  EXPECT_EQ(2, port::settings_record.behaviour);
  // The frame count was set by hand and outlasts this test unless put back.
  port::set_frame_count_for_test(0);
}

// Each case runs in a fresh process: the schedule is read once per process.
TEST(ScheduledRestartDeathTest, ATextWithoutAFrameNumberSchedulesNothing) {
  // The threadsafe style runs the test program anew for each death test instead of only forking,
  // so the child does not inherit a schedule the parent has already read.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* text;
    bool restarts_at_frame_0;
  } cases[] = {{"jp", false}, {"", false}, {":jp", false}, {"0:us", true}, {"-5", true}};
  // A number alone is enough, and "-5" counts as one: frame 0 is already past it, so the restart
  // is due at once. ":jp" names a region but no frame, so it is refused.
  for (const auto& c : cases) {
    // The child reports the answer as its exit code, 1 for a restart due. The anchored patterns
    // also fix its standard error: nothing for an accepted text, exactly one line for a refused
    // one.
    EXPECT_EXIT(
        {
          setenv("KVR_PORT_RESTART_AT", c.text, 1);
          unsetenv("KVR_PORT_RESTARTED");
          port::set_frame_count_for_test(0);
          std::fflush(stderr);
          std::_Exit(port::restart_scheduled() ? 1 : 0);
        },
        testing::ExitedWithCode(c.restarts_at_frame_0 ? 1 : 0),
        c.restarts_at_frame_0 ? std::string("^$")
                              : "^\\[port\\] KVR_PORT_RESTART_AT=" + std::string(c.text) +
                                    " has no frame number; no restart is scheduled\n$")
        << "KVR_PORT_RESTART_AT='" << c.text << "'";
  }
}

// The helper restarts itself once; the restarted run sees KVR_PORT_RESTARTED and its arguments.
TEST(Restart, ReExecutesWithTheRestartedMark) {
  platform::ChildProcess child;
  platform::SpawnOptions options;
  options.exe = KVR_RESTART_HELPER;
  options.args = {"first-argument", "second argument"};
  // Either variable inherited from the caller would alter the run: the next test shows that a
  // hand-off ends it with another code.
  options.env = {{"KVR_PORT_RESTARTED", std::nullopt}, {"KVR_PORT_HANDOFF", std::nullopt}};
  std::string error;
  ASSERT_TRUE(child.spawn(options, error)) << error;
  EXPECT_EQ(42, child.wait()) << "42: restarted with the arguments; 1: not restarted; 2: wrong arguments";
}

TEST(Restart, UnderAHandOffEndsWithTheRestartCode) {
  platform::ChildProcess child;
  platform::SpawnOptions options;
  options.exe = KVR_RESTART_HELPER;
  options.env = {{"KVR_PORT_RESTARTED", std::nullopt}, {"KVR_PORT_HANDOFF", "1"}};
  std::string error;
  ASSERT_TRUE(child.spawn(options, error)) << error;
  // With the hand-off variable set the helper does not go on to the restarted run, which would end
  // with 42, but exits with 82.
  EXPECT_EQ(82, child.wait());
}

}  // namespace
