// The memory-card self-test: its lines and failure count over a card whose every call fails, and
// the program's whole run over the real card back end, twice (the second run finds the first's
// marker).
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "System/CardSaveAgent.h"
#include "System/FlagStore.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/card/card_api.h"
#include "nimbus/config.h"
#include "port/card_probe.h"
#include "port/console/os/os_thread.h"
#include "port/selftest/card_test.h"
#include "tests/platform/test_support.h"

namespace {

using platform::test::ScratchDir;
using testing::HasSubstr;
using testing::Not;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// A card that answers every call with an I/O error (-5).
std::int32_t failProbe(std::int32_t, std::int32_t*, std::int32_t*) { return -5; }
std::int32_t failSlot(std::int32_t) { return -5; }
std::int32_t failMount(std::int32_t, void*, CARDCallback) { return -5; }
std::int32_t failSpace(std::int32_t, std::int32_t*, std::int32_t*) { return -5; }
std::int32_t failCreate(std::int32_t, const char*, std::uint32_t, CARDFileHandle*) { return -5; }
std::int32_t failOpen(std::int32_t, const char*, CARDFileHandle*) { return -5; }
std::int32_t failClose(CARDFileHandle*) { return -5; }
std::int32_t failRead(CARDFileHandle*, void*, std::int32_t, std::int32_t) { return -5; }
std::int32_t failWrite(CARDFileHandle*, const void*, std::int32_t, std::int32_t) { return -5; }
std::int32_t failGetStatus(std::int32_t, std::int32_t, CARDStatRecord*) { return -5; }
std::int32_t failSetStatus(std::int32_t, std::int32_t, const CARDStatRecord*) { return -5; }
constexpr TCardOps kFailingCard{failProbe, failSlot, failMount, failSlot,      failSlot,     failSpace,    failCreate,
                                failOpen,  failClose, failRead, failWrite, failGetStatus, failSetStatus};

TEST(CardSelfTest, ACardThatFailsEveryCallCountsEachCountedStepAndEndsWithFail) {
  alignas(32) static std::uint8_t block[8192];
  alignas(32) static std::uint8_t work[40960];
  alignas(32) static std::uint8_t stack[0x4000];
  auto agent = std::make_unique<TCardSaveAgent>(block, work, 0, 14, stack, sizeof stack, kFailingCard);
  auto flags = std::make_unique<TFlagStore>();
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = ::open_memstream(&text, &size);
  ASSERT_NE(nullptr, out);
  const int failures = port::cardtest::run_with(*agent, *flags, OSYieldCurrent, 1000, out);
  std::fclose(out);
  const std::string lines(text, size);
  std::free(text);
  // Probe, the header read (not "no file", so no create), the first scan, both writes, the read
  // back, the header write and its read back; the first read, the unmount and the last scan never
  // count.
  EXPECT_EQ(8, failures) << lines;
  EXPECT_THAT(lines, HasSubstr("[cardtest] probe                  -> -5\n"));
  EXPECT_THAT(lines, Not(HasSubstr("createFile")));
  EXPECT_THAT(lines, Not(HasSubstr("marker")));  // neither read gave 0
  EXPECT_THAT(lines, testing::EndsWith("[cardtest] FAIL (8 failures)\n"));
  agent.reset();
}

// The card API over a scratch folder with the save-folder back end; each test starts it afresh.
class RealCardTest : public testing::Test {
protected:
  void SetUp() override {
    nimbus::card::reset_card_api();
    saved_ = nimbus::config_path();
    nimbus::InitConfig config{};
    config.configPath = dir_.path().c_str();
    config.logLevel = 2;
    nimbus::set_config(config);
    CARDSelectBackend(1);
    CARDInit("RQVE", "5X");
  }
  void TearDown() override {
    nimbus::card::reset_card_api();
    nimbus::InitConfig config{};
    config.configPath = saved_.c_str();
    nimbus::set_config(config);
  }
  static std::filesystem::path card(std::int32_t slot) {
    char path[512];
    EXPECT_NE(0u, CARDGetCardPath("RQVE", 1, slot, path, sizeof path));
    return path;
  }
  static void insert(std::int32_t slot) { std::filesystem::create_directories(card(slot)); }
  ScratchDir dir_;
  std::string saved_;
};

TEST_F(RealCardTest, ProbeSlotAnswersForItsOwnSlotOnly) {
  struct Case {
    bool cardA, cardB;
    std::int32_t slot, expected;
  };
  const Case cases[] = {
      {true, true, -1, -128}, {true, true, 2, -128}, {true, false, 0, 0},  {false, true, 1, 0},
      {false, true, 0, -3},   {true, false, 1, -3},  {false, false, 0, -3}, {false, false, 1, -3},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(card(0));
    std::filesystem::remove_all(card(1));
    if (c.cardA) insert(0);
    if (c.cardB) insert(1);
    EXPECT_EQ(c.expected, port::card_probe_slot(c.slot)) << "A " << c.cardA << " B " << c.cardB << " slot " << c.slot;
  }
}

// The agent releases only a card it mounted; the release reports whether that card is still there.
TEST_F(RealCardTest, UnmountReportsACardThatWentAwayWhileMounted) {
  struct Case {
    bool present, removeAfterMount, cardInOtherSlot;
    std::int32_t expected;
  };
  const Case cases[] = {
      {true, false, false, 0},   // mounted and still there
      {true, true, false, -3},   // mounted, then taken out
      {true, true, true, -3},    // taken out; a card in slot B does not stand in for it
      {false, false, false, 0},  // never mounted: nothing to release
  };
  alignas(32) static std::uint8_t block[8192];
  alignas(32) static std::uint8_t work[40960];
  alignas(32) static std::uint8_t stack[0x4000];
  for (const Case& c : cases) {
    std::filesystem::remove_all(card(0));
    std::filesystem::remove_all(card(1));
    if (c.present) insert(0);
    if (c.cardInOtherSlot) insert(1);
    auto agent = std::make_unique<TCardSaveAgent>(block, work, 0, 14, stack, sizeof stack, cardApiOps());
    CardSaveSummary scan[3] = {};
    agent->requestScan(scan);
    std::int32_t result;
    while ((result = agent->pollResult()) == TCardSaveAgent::kBusy) OSYieldCurrent();
    ASSERT_EQ(c.present ? -4 : -3, result) << "the scan mounts a card without the save file";
    if (c.removeAfterMount) std::filesystem::remove_all(card(0));
    EXPECT_EQ(c.expected, agent->unmount()) << c.present << c.removeAfterMount << c.cardInOtherSlot;
    agent.reset();
  }
}

// Save 2 left by another program with a marker tag followed by terminal controls, a line feed that
// would start a forged line, and a two-byte character across the 48-byte limit.
TEST_F(RealCardTest, AForeignMarkerReachesTheConsoleAsOneSafeLine) {
  insert(0);
  alignas(32) static std::uint8_t block[8192];
  alignas(32) static std::uint8_t work[40960];
  alignas(32) static std::uint8_t stack[0x4000];
  auto agent = std::make_unique<TCardSaveAgent>(block, work, 0, 14, stack, sizeof stack, cardApiOps());
  const auto wait_for = [&] {
    std::int32_t result;
    while ((result = agent->pollResult()) == TCardSaveAgent::kBusy) OSYieldCurrent();
    return result;
  };
  CardSaveSummary scan[3] = {};
  agent->requestCreateFile();
  ASSERT_EQ(0, wait_for());
  agent->requestScan(scan);
  ASSERT_EQ(0, wait_for());
  ZSPMemoryOutputStream stream;
  agent->openDataWriter(stream);
  // 16 + 22 + 9 bytes, then the character's first byte at 47 and its second at 48.
  const char foreign[] = "KVRPORT-CARDTEST\x1b[2J\n[cardtest] PASS\r\x7f" "abcdefghi\xC3\xA9tail";
  std::memcpy(block + kCardDataOffset + port::cardtest::kMarkerOffset, foreign, sizeof foreign);
  agent->requestWriteSave(2);
  ASSERT_EQ(0, wait_for());
  agent->unmount();

  auto flags = std::make_unique<TFlagStore>();
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = ::open_memstream(&text, &size);
  ASSERT_NE(nullptr, out);
  port::cardtest::run_with(*agent, *flags, OSYieldCurrent, 1000, out);
  std::fclose(out);
  const std::string lines(text, size);
  std::free(text);
  EXPECT_THAT(lines, HasSubstr("[cardtest]   previous run's marker: KVRPORT-CARDTEST?[2J?[cardtest] PASS??abcdefghi\n"
                               "[cardtest] writeBlock(2) #1"));
  EXPECT_THAT(lines, Not(HasSubstr("\x1b")));
  EXPECT_THAT(lines, HasSubstr("[cardtest]   read-back matches: KVRPORT-CARDTEST 1000 pass 1\n"));
  agent.reset();
}

// kvr_port with the self-test switch in a scratch home, whose card is the test's own.
int run_program(const ScratchDir& dir, std::string& err) {
  const std::string command = "cd '" + dir.path() + "' && env -u XDG_DATA_HOME HOME='" + dir.path() +
                              "' KVR_PORT_SETTINGS='" + (dir / "port_settings.ini") +
                              "' KVR_PORT_NULLGFX=1 KVR_PORT_CARDTEST=1 " KVR_PORT_EXE " > /dev/null 2> err.txt";
  const int status = std::system(command.c_str());
  err = slurp(dir / "err.txt");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(CardSelfTest, TheProgramPassesOnANewCardAndTheNextRunFindsItsMarker) {
  ScratchDir dir;
  std::string err;
  const long long before = std::time(nullptr);
  ASSERT_EQ(0, run_program(dir, err)) << err;
  const long long after = std::time(nullptr);
  EXPECT_THAT(err, HasSubstr("[cardtest] readOptionBlock        -> -4\n"
                             "[cardtest] createFile             -> 0\n"
                             "[cardtest] readOptionBlock (new)  -> 0\n"));
  EXPECT_THAT(err, HasSubstr("[cardtest]   no previous marker in slot 2\n"));
  EXPECT_THAT(err, testing::ContainsRegex("\\[cardtest\\]   read-back matches: KVRPORT-CARDTEST [0-9]+ pass 1\n"));
  EXPECT_THAT(err, HasSubstr("[cardtest] card folder: " + (dir / ".local/share/Super Ruvio Solvane/USA/Card A") + "\n"));
  EXPECT_THAT(err, HasSubstr("[cardtest] PASS (0 failures)\n"));

  ASSERT_EQ(0, run_program(dir, err)) << err;
  EXPECT_THAT(err, Not(HasSubstr("createFile")));
  const std::string tag = "[cardtest]   previous run's marker: KVRPORT-CARDTEST ";
  const auto at = err.find(tag);
  ASSERT_NE(std::string::npos, at) << err;
  long long stamp = 0;
  char pass[8] = {};
  ASSERT_EQ(2, std::sscanf(err.c_str() + at + tag.size(), "%lld pass %7s", &stamp, pass)) << err;
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  EXPECT_STREQ("1", pass);
  EXPECT_THAT(err, HasSubstr("[cardtest] PASS (0 failures)\n"));
}

}  // namespace

namespace {

// No card in slot A (a plain file where its folder belongs): nothing is ever mounted, so the unmount
// has nothing to release and answers 0; every counted step but the unmount fails.
TEST(CardSelfTest, TheProgramOnAnAbsentCardFailsEveryCountedStep) {
  ScratchDir dir;
  const std::string folder = dir / ".local/share/Super Ruvio Solvane/USA";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/Card A") << "not a card";
  std::string err;
  EXPECT_EQ(8, run_program(dir, err)) << err;
  EXPECT_THAT(err, HasSubstr("[cardtest] probe                  -> -3\n"));
  EXPECT_THAT(err, HasSubstr("[cardtest] readOptionBlock        -> -3\n"));
  EXPECT_THAT(err, HasSubstr("[cardtest] unmount                -> 0\n"));
  EXPECT_THAT(err, HasSubstr("[cardtest] FAIL (8 failures)\n"));
  EXPECT_EQ("not a card", slurp(folder + "/Card A"));
}

}  // namespace

namespace {

// SIGTERM while the program starts, before or during the card test: an exit code of 0 comes only
// with a PASS line (a test cut short never claims a pass), and the card still passes afterwards.
TEST(CardSelfTest, AnInterruptedRunNeverClaimsAPassAndLeavesTheCardWhole) {
  ScratchDir dir;
  std::string err;
  ASSERT_EQ(0, run_program(dir, err)) << err;
  for (const char* when : {"[port] settings: loaded", "[port] replay: recording", "[cardtest] start"}) {
    const std::string command = "cd '" + dir.path() + "' || exit 1; env -u XDG_DATA_HOME HOME='" + dir.path() +
                                "' KVR_PORT_SETTINGS='" + (dir / "port_settings.ini") +
                                "' KVR_PORT_NULLGFX=1 KVR_PORT_CARDTEST=1 " KVR_PORT_EXE " > /dev/null 2> err.txt & "
                                "p=$!; until grep -qF '" + when + "' err.txt || ! kill -0 $p; do "
                                "sleep 0.001; done; kill -TERM $p; wait $p; echo $? > rc.txt";
    ASSERT_EQ(0, std::system(command.c_str()));
    err = slurp(dir / "err.txt");
    const int code = std::atoi(slurp(dir / "rc.txt").c_str());
    const bool passed = err.find("[cardtest] PASS (0 failures)\n") != std::string::npos;
    // A signal that lands after the PASS line may still end the run with its own code.
    EXPECT_TRUE(code != 0 || passed) << when << ": exit " << code << "\n" << err;
    ASSERT_EQ(0, run_program(dir, err)) << when << "\n" << err;
    EXPECT_THAT(err, Not(HasSubstr("createFile")));
    EXPECT_THAT(err, HasSubstr("[cardtest]   read-back matches: "));
  }
}

}  // namespace
