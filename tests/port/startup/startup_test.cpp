// Start-up's environment rules: automation defaults, off-screen and null placement, the null
// back-end check.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "nimbus/config.h"
#include "port/main.h"
#include "tests/platform/test_support.h"

namespace {

using platform::test::ScopedEnv;
using platform::test::ScratchDir;

// One row of the table: the variables set on top of an otherwise cleared environment, and what
// start-up must make of them. A row with `offscreen` false expects both coordinates to keep the -1
// they are given before the call.
struct Case {
  const char* name;
  std::vector<std::pair<const char*, const char*>> set;  // null value: unset
  const char* audio;                                     // expected KVR_PORT_AUDIO, null: unset
  bool offscreen;                                        // window placed at 30000, 30000
};

TEST(StartupEnvironment, AutomationDefaultsAndPlacement) {
  // Each row unsets all of these first, so a variable that a new row sets belongs in this list
  // too. KVR_PORT_AUDIO matters even for rows that never set it, because the call itself writes
  // it: the "shot alone" row ends with "0", which must not reach the next row.
  static const char* const kTouched[] = {"KVR_PORT_SHOT", "KVR_PORT_PADSCRIPT", "KVR_PORT_AUDIO", "KVR_PORT_OFFSCREEN",
                                         "KVR_PORT_VISIBLE", "KVR_PORT_NULLGFX", "KVR_PORT_CACHE_DIR",
                                         "KVR_PORT_GXTEST", "KVR_PORT_SETTINGS", "KVR_PORT_USER_DIR"};
  // The variables differ in what counts as set. An empty KVR_PORT_SHOT or KVR_PORT_CACHE_DIR is as
  // good as absent, while an empty KVR_PORT_VISIBLE or KVR_PORT_NULLGFX takes effect, and
  // KVR_PORT_OFFSCREEN takes effect even with the value "0".
  const Case cases[] = {
      {"nothing set", {}, nullptr, false},
      {"shot alone", {{"KVR_PORT_SHOT", "1"}}, "0", true},
      {"empty shot is no automation", {{"KVR_PORT_SHOT", ""}}, nullptr, false},
      {"visible with a pad script", {{"KVR_PORT_PADSCRIPT", "a.txt"}, {"KVR_PORT_VISIBLE", ""}}, "0", false},
      {"audio kept", {{"KVR_PORT_SHOT", "1"}, {"KVR_PORT_AUDIO", "1"}}, "1", true},
      {"offscreen 0 is still set", {{"KVR_PORT_OFFSCREEN", "0"}}, nullptr, true},
      {"null graphics", {{"KVR_PORT_NULLGFX", ""}}, nullptr, true},
      {"empty cache folder ignored", {{"KVR_PORT_CACHE_DIR", ""}}, nullptr, false},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<ScopedEnv>> env;
    // Clearing comes before the row's own values; the other way round it would wipe them. The
    // guards stay in `env` until the row's checks are done.
    for (const char* name : kTouched) env.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
    for (const auto& [name, value] : c.set) env.push_back(std::make_unique<ScopedEnv>(name, value));
    nimbus::InitConfig config{};
    config.windowPosX = config.windowPosY = -1;
    const bool null_gfx = port::apply_environment_to_config(config);
    const char* audio = std::getenv("KVR_PORT_AUDIO");
    // Whether the variable exists is compared first, so that a null on either side is reported
    // under the row's name; the text is compared only when both are there.
    EXPECT_EQ(c.audio != nullptr, audio != nullptr) << c.name;
    if (c.audio != nullptr && audio != nullptr) {
      EXPECT_STREQ(c.audio, audio) << c.name;
    }
    EXPECT_EQ(c.offscreen ? 30000 : -1, config.windowPosX) << c.name;
    EXPECT_EQ(c.offscreen ? 30000 : -1, config.windowPosY) << c.name;
    // Ties the backend to the return value: true must come with 8, false with the zero that the
    // config started from.
    EXPECT_EQ(null_gfx ? 8u : 0u, config.desiredBackend) << c.name;
    EXPECT_EQ(config.cachePath, nullptr) << c.name;
  }
}

TEST(StartupEnvironment, CacheAndUserFoldersAreCreated) {
  ScratchDir dir;
  // Nothing here creates "cache", so the call has to make the parent folder as well as the nested
  // one.
  const std::string cache = dir / "cache/nested";
  ScopedEnv cache_env("KVR_PORT_CACHE_DIR", cache);
  ScopedEnv user_env("KVR_PORT_USER_DIR", dir / "user");
  nimbus::InitConfig config{};
  port::apply_environment_to_config(config);
  // This has to stop the test on null, since comparing a std::string with a null pointer below is
  // undefined. The path is read after the call has returned, so it must not point into a local of
  // that call.
  ASSERT_NE(nullptr, config.cachePath);
  EXPECT_EQ(cache, config.cachePath);
  EXPECT_TRUE(std::filesystem::is_directory(cache));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "user"));
}

// A help option counts even after a disc path, whereas "-" alone and whatever follows "--" are
// plain arguments. An unknown option gives 64 although a disc path follows it.
TEST(StartupOptions, HelpAndVersionEndTheRunAndOtherOptionsAreRefused) {
  const struct {
    std::vector<std::string> args;
    int code;  // -1: the program goes on
    const char* out;
    const char* err;
  } cases[] = {
      {{}, -1, "", ""},
      {{"/games/disc.iso"}, -1, "", ""},
      {{"--help"}, 0, "Usage: kvr_port [DISC]\n", ""},
      {{"/games/disc.iso", "-h"}, 0, "Usage: kvr_port [DISC]\n", ""},
      {{"--version"}, 0, "kvr_port ", ""},
      {{"--window", "/games/disc.iso"}, 64, "", "kvr_port: unknown option '--window'\nTry 'kvr_port --help' for more information.\n"},
      {{"-"}, -1, "", ""},
      {{"--", "-disc.iso"}, -1, "", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> storage = {"kvr_port"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // The pointers are taken only once `storage` is complete; a later insertion could move the
    // strings and leave them dangling. No null pointer closes the array, so the count passed along
    // is its only bound.
    for (std::string& arg : storage) argv.push_back(arg.data());
    // Only the call runs under capture. GoogleTest prints failed expectations to stdout, so the
    // checks wait until both streams are released.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = port::handle_options(static_cast<int>(argv.size()), argv.data());
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string name = storage.size() > 1 ? storage[1] : "(none)";
    EXPECT_EQ(c.code, code) << name;
    // Searching backwards from position 0 can match only at the start, so `out` is a required
    // beginning: "kvr_port " accepts any version after it. The error text must match in full.
    EXPECT_EQ(0u, out.rfind(c.out, 0)) << name << ": " << out;
    EXPECT_EQ(c.err, err) << name;
  }
}

TEST(StartupDeathTest, NoDisplayIsOneLineAndItsOwnExitCode) {
  // In this style the child process starts the test binary afresh and runs this test up to the
  // statement. The variables are unset in the child alone, and GoogleTest puts the flag back after
  // the test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEO_DRIVER");
        std::exit(port::check_display() ? 0 : port::kExitNoDisplay);
      },
      testing::ExitedWithCode(5),
      "^kvr_port: no display to open the game window on \\(neither DISPLAY nor WAYLAND_DISPLAY is set\\); "
      "run it in a desktop session, or under xvfb-run\n$");
}

TEST(StartupDeathTest, NullGraphicsNotSelectedExitsWithFour) {
  // The argument returns in the message as "got 4". The pattern has no anchors, so other output
  // may surround it.
  EXPECT_EXIT(port::check_null_backend_selected(4), testing::ExitedWithCode(4),
              "\\[port\\] KVR_PORT_NULLGFX: Nimbus did not select the Null backend \\(got 4\\); exiting\n");
}

}  // namespace
