// Saves through the card save agent killed with SIGKILL at points spread over the save's own file
// events: the save read back afterwards is always the previous one or the new one, whole.
#include <signal.h>
#include <sys/inotify.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "System/CardSaveAgent.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/card/card_api.h"
#include "nimbus/config.h"
#include "tests/platform/kill_on_file_events.h"
#include "tests/platform/test_support.h"
#include "tools/fixtures/card/card_fixtures.h"
#include "tools/fixtures/save_file.h"

namespace {

namespace fs = std::filesystem;
namespace cs = kvr::fixtures::card_save;

constexpr int kRounds = 30;

// Each test runs once per card backend, the parameter being 0 or 1. A child process does the
// saving, so SIGKILL never hits the test itself, and readBack() then opens the same folder in this
// process.
class CardAgentKillTest : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    dir_ = platform::test::fresh_test_folder("card_agent_kill");
    // readBack() points the process-wide config at the test folder, so the former path is kept for
    // TearDown() to put back.
    saved_ = nimbus::config_path();
  }
  void TearDown() override {
    nimbus::card::reset_card_api();
    nimbus::InitConfig config{};
    config.configPath = saved_.c_str();
    nimbus::set_config(config);
    fs::remove_all(dir_);
  }

  // Runs the child to save one generation and counts the file events in the watched folder. A
  // killAfter of -1 lets the child run to its end.
  platform::test::KilledRun save(std::uint32_t generation, int killAfter, const fs::path& watched,
                                       const char* mode = nullptr) {
    std::vector<std::string> args = {dir_.string(), std::to_string(GetParam()), std::to_string(generation)};
    if (mode != nullptr) args.emplace_back(mode);
    return platform::test::run_killed_after_file_events(
        {.exe = CARD_AGENT_SAVE_CHILD, .args = args},
        watched.string(), IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_CLOSE_WRITE, killAfter);
  }

  // The generation whose data save 0 holds now, read by a fresh agent; 0 when it cannot be read.
  std::uint32_t readBack(std::uint32_t highest) {
    // The test calls this once per round in one process, so the card layer is reset before it is
    // configured and started again on what the child left on disk.
    nimbus::card::reset_card_api();
    nimbus::InitConfig config{};
    const std::string folder = dir_.string();
    config.configPath = folder.c_str();
    config.logLevel = 2;
    nimbus::set_config(config);
    CARDSelectBackend(GetParam());
    CARDInit("RQVE", "5X");
    alignas(32) static std::uint8_t buffer[8192];
    alignas(32) static std::uint8_t work[40960];
    TCardSaveAgent agent(buffer, work, 0, 14, nullptr, 0);
    CardSaveSummary summaries[3];
    agent.requestScan(summaries);
    std::int32_t result;
    while ((result = agent.pollResult()) == TCardSaveAgent::kBusy) OSYieldCurrent();
    if (result != 0) return 0;
    agent.requestReadSave(0);
    while ((result = agent.pollResult()) == TCardSaveAgent::kBusy) OSYieldCurrent();
    agent.unmount();
    if (result != 0) return 0;
    std::vector<std::uint8_t> data(buffer + 4, buffer + 4 + 1116);
    for (std::uint32_t g = 1; g <= highest; ++g) {
      // All 1116 bytes must match, so a mix of two generations equals none of them and ends as 0,
      // like a failed read.
      if (data == cs::data(1116, g)) return g;
    }
    return 0;
  }

  fs::path dir_;
  std::string saved_;
};

TEST_P(CardAgentKillTest, KilledSaveLeavesThePreviousSaveReadable) {
  // The folder in which the backend's files change. It must exist before the child starts, as
  // inotify can only watch an existing path.
  const fs::path watched = GetParam() == 0 ? dir_ : dir_ / "USA" / "Card A";
  fs::create_directories(watched);
  if (GetParam() == 0) {
    ASSERT_TRUE(fixtures::card::write_bytes((dir_ / "MemoryCardA.USA.raw").string(), fixtures::card::make_image({})));
  }
  ASSERT_EQ(save(1, -1, watched).status, 0);
  // An uninterrupted overwrite of an existing save, the same work as the rounds below, measures
  // how many events there are to spread the kills over.
  const auto calibration = save(2, -1, watched);
  ASSERT_EQ(calibration.status, 0);
  ASSERT_GT(calibration.events, 0);
  ASSERT_EQ(readBack(2), 2u);
  std::uint32_t previous = 2;
  int killed = 0;
  const int points = calibration.events + 2;
  for (int i = 0; i < kRounds; ++i) {
    const std::uint32_t generation = static_cast<std::uint32_t>(i) + 3;
    // Integer division spreads the rounds evenly from 0 up: with 13 events, points is 15 and the
    // 30 rounds use 0 to 14, each twice. The last points can lie past the save's final event, so a
    // round may also finish normally.
    const auto run = save(generation, i * points / kRounds, watched);
    ASSERT_TRUE(run.status == 0 || run.status == 128 + SIGKILL) << run.status;
    killed += run.status != 0 ? 1 : 0;
    const std::uint32_t found = readBack(generation);
    if (run.status == 0) {
      EXPECT_EQ(found, generation) << "round " << i;
    } else {
      // A kill may fall on either side of the point where the new save takes effect, so both
      // generations pass; 0, an unreadable or mixed save, equals neither.
      EXPECT_TRUE(found == previous || found == generation) << "round " << i << ": read " << found;
    }
    // A killed round may have landed its save, so the next round compares with what was really
    // found. After a failed read the last good generation stays.
    if (found != 0) previous = found;
  }
  // Without a kill the loop would only have tested ordinary saves.
  EXPECT_GT(killed, 0) << "some rounds must end in a kill";
}

// A process that exits (a closed window) while a save is being written: the agent's thread ends its
// command before the process's objects go, and the save lands.
TEST_P(CardAgentKillTest, ExitDuringASaveWaitsForTheCommand) {
  const fs::path watched = GetParam() == 0 ? dir_ : dir_ / "USA" / "Card A";
  fs::create_directories(watched);
  if (GetParam() == 0) {
    ASSERT_TRUE(fixtures::card::write_bytes((dir_ / "MemoryCardA.USA.raw").string(), fixtures::card::make_image({})));
  }
  ASSERT_EQ(save(1, -1, watched).status, 0);
  // The child ends with 86 if its write outlives the teardown, so 0 here rules that out, and the
  // read below shows that the data arrived.
  EXPECT_EQ(save(2, -1, watched, "exit").status, 0);
  EXPECT_EQ(readBack(2), 2u);
}

INSTANTIATE_TEST_SUITE_P(Backends, CardAgentKillTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "RawImage" : "KxiFolder"; });

}  // namespace
