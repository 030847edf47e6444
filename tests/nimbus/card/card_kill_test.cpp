// Saves killed with SIGKILL at points spread over the save's own file events: the card always holds
// the previous save or the new one, whole, and verifies.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "nimbus/card/card_kxi_folder.h"
#include "nimbus/card/card_raw_file.h"
#include "platform/sanitizers.h"
#include "platform/process.h"
#include "tests/platform/kill_on_file_events.h"
#include "tests/nimbus/card/card_test_support.h"

namespace {

using namespace nimbus::card;
using card_test::CardTest;
namespace fs = std::filesystem;
namespace fx = fixtures::card;

constexpr int kKills = 50;
// Under a sanitizer each round costs many times more: there every kill point is taken once,
// elsewhere the points are spread over kKills rounds, so that each is hit at differing moments.
#if KVR_ADDRESS_SANITIZER || KVR_THREAD_SANITIZER
constexpr bool kEachKillPointOnce = true;
#else
constexpr bool kEachKillPointOnce = false;
#endif

struct Saved {
  uint32_t dataGeneration;
  uint32_t statusGeneration;
};

using SaveRun = platform::test::KilledRun;

class CardKillTest : public CardTest {
 protected:
  // Runs one save of `generation`; sends SIGKILL once `killAfter` file events were seen in `watched`
  // (never when killAfter is negative). Events, not time, decide the moment.
  SaveRun save(int backend, int generation, int killAfter, const fs::path& watched) {
    fs::create_directories(watched);
    return platform::test::run_killed_after_file_events(
        {.exe = CARD_SAVE_CHILD, .args = {dir_.string(), std::to_string(backend), std::to_string(generation)}},
        watched.string(), IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_CLOSE_WRITE, killAfter);
  }

  // The save as the card holds it now; fails the test when the card does not verify.
  std::optional<Saved> read_back(int backend) {
    std::unique_ptr<ICard> card;
    if (backend == 0) {
      card = std::make_unique<CardRawFile>();
    } else {
      card = std::make_unique<CardKxiFolder>();
    }
    card->set_identity("ABCE", "7Q");
    const fs::path path = backend == 0 ? dir_ / "MemoryCardA.USA.raw" : dir_ / "USA" / "Card A";
    if (!card->open(path) || card->verify() != 0) {
      ADD_FAILURE() << "the card does not verify\n" << all_lines();
      return std::nullopt;
    }
    if (backend == 0) {
      const fx::Bytes image = fx::read_bytes(path.string());
      for (fx::Block b : {fx::Block::Header, fx::Block::Directory, fx::Block::BackupDirectory, fx::Block::Map,
                          fx::Block::BackupMap}) {
        EXPECT_TRUE(fx::checksums_valid(image, b)) << int(b);
      }
    }
    FileHandle h;
    if (card->open_by_name("save", h) != 0) return std::nullopt;
    fx::Bytes data(8 * 8192);
    card->seek(h, 0, 0);
    EXPECT_EQ(card->read(h, data.data(), static_cast<int32_t>(data.size())), 0);
    CARDStatRecord status{};
    EXPECT_EQ(card->get_status(h.index, status), 0);
    for (uint32_t g = 0; g <= kKills + 1; ++g) {
      if (data == fx::pattern(data.size(), g)) return Saved{g, status.commentAddress};
    }
    ADD_FAILURE() << "the save holds a mixture of generations";
    return std::nullopt;
  }

  // Leftover temporary files of killed writers, removed so that each round starts alike.
  int sweep() {
    int found = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      if (entry.path().filename().string().find(".tmp-") != std::string::npos) ++found;
    }
    for (bool again = true; again;) {
      again = false;
      for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) {
          fs::remove(entry.path());
          again = true;
          break;
        }
      }
    }
    return found;
  }

  void kill_saves(int backend) {
    const fs::path watched = backend == 0 ? dir_ : dir_ / "USA" / "Card A";
    if (backend == 0) {
      // Every write rewrites the whole image: the smallest card keeps each round cheap, and the
      // save's file events few enough for the kill points to fall densely on them.
      ASSERT_TRUE(fx::write_bytes((dir_ / "MemoryCardA.USA.raw").string(), fx::make_image({})));
    }
    const SaveRun first = save(backend, 0, -1, watched);
    ASSERT_EQ(first.status, 0);
    const SaveRun calibration = save(backend, 1, -1, watched);
    ASSERT_EQ(calibration.status, 0);
    ASSERT_GT(calibration.events, 0);
    uint32_t previous = 1;
    int killedRuns = 0;
    int keptOld = 0;
    int keptNew = 0;
    int leftovers = 0;
    const int points = calibration.events + 2;
    const int rounds = kEachKillPointOnce ? std::min(kKills, points) : kKills;
    for (int i = 0; i < rounds; ++i) {
      const int generation = i + 2;
      // Kill points spread over the whole save, from before its first event to just after its last.
      const int killAfter = i * points / rounds;
      const SaveRun run = save(backend, generation, killAfter, watched);
      ASSERT_TRUE(run.status == 0 || run.status == 128 + SIGKILL) << run.status;
      killedRuns += run.status != 0 ? 1 : 0;
      const std::optional<Saved> saved = read_back(backend);
      ASSERT_TRUE(saved.has_value()) << "round " << i << ", killed after " << killAfter << " events";
      const uint32_t g = static_cast<uint32_t>(generation);
      if (run.status == 0) {
        EXPECT_EQ(saved->dataGeneration, g);
        EXPECT_EQ(saved->statusGeneration, g);
      } else {
        keptOld += saved->dataGeneration == previous ? 1 : 0;
        keptNew += saved->dataGeneration == g ? 1 : 0;
        EXPECT_TRUE(saved->dataGeneration == previous || saved->dataGeneration == g) << saved->dataGeneration;
        // The status is written after the data: it never runs ahead of it.
        EXPECT_TRUE(saved->statusGeneration == previous ||
                    (saved->statusGeneration == g && saved->dataGeneration == g))
            << saved->statusGeneration;
      }
      previous = saved->statusGeneration == g ? g : saved->dataGeneration;
      if (saved->dataGeneration != saved->statusGeneration) {
        // Finish the interrupted save as the game would on its next attempt.
        ASSERT_EQ(save(backend, generation, -1, watched).status, 0);
        previous = g;
      }
      leftovers += sweep();
    }
    RecordProperty("killed_runs", killedRuns);
    RecordProperty("killed_keeping_the_previous_data", keptOld);
    RecordProperty("killed_keeping_the_new_data", keptNew);
    RecordProperty("leftover_temporary_files", leftovers);
    // How many kills land before the save ends depends on how soon this process runs after each
    // event: only some are required. The short window between the data's commit and the end of the
    // save is missed altogether on a loaded machine, so kills landing there are recorded above, not
    // required; every round still checks that the save read back is whole.
    EXPECT_GT(killedRuns, 0) << "some rounds must end in a kill";
    EXPECT_GT(keptOld, 0) << "some kills must land before the data is committed";
  }
};

TEST_F(CardKillTest, KilledKxiSavesLeaveAWholeSave) { kill_saves(1); }

TEST_F(CardKillTest, KilledRawImageSavesLeaveAWholeSave) { kill_saves(0); }

}  // namespace
