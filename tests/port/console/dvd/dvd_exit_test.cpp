// A program that ends while the DVD worker and the read-ahead worker are reading must end cleanly:
// what the workers use outlives them. The child is run many times over each image kind, since the
// window in which a worker touches a destroyed object is short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/port/console/dvd/dvd_test_disc.h"

namespace {

namespace fx = fixtures::disc;

TEST(DVDExit, EndingWhileReadsAreInFlightIsClean) {
  const fx::DiscLayout layout = fx::sample_disc_layout("RQVE5X", 0x800000);
  const fx::Disc disc = fx::make_plain_disc(layout);
  const std::string folder = disc_test::scratch_dir() + "/extracted";
  fx::write_extracted_folder(folder, layout, disc);
  const std::vector<std::string> discs = {
      disc_test::scratch_file("exit.iso", disc.bytes),
      disc_test::scratch_file("exit.tvd", fx::make_tvd(disc, fx::TvdOptions{})),
      folder,
  };
  constexpr int kRuns = DVD_EXIT_RUNS;
  // A few children at a time: each spends much of its life starting and ending, and one after
  // another they took most of the time-out on a busy two-processor machine.
  constexpr int kInFlight = 4;
  int clean = 0;
  std::vector<std::string> failures;
  struct Slot {
    platform::ChildProcess child;
    int run = -1;
  };
  Slot slots[kInFlight];
  const auto reap = [&](Slot& slot) {
    if (slot.run < 0) return;
    const int status = slot.child.wait();
    if (status == 0) {
      ++clean;
    } else if (failures.size() < 8) {
      failures.push_back("run " + std::to_string(slot.run) + " (" +
                         discs[static_cast<std::size_t>(slot.run) % discs.size()] + "): status " +
                         std::to_string(status));
    }
    slot = Slot{};
  };
  for (int run = 0; run < kRuns; ++run) {
    Slot& slot = slots[run % kInFlight];
    reap(slot);
    platform::SpawnOptions options;
    options.exe = DVD_EXIT_CHILD;
    options.env = {{"KVR_PORT_DISC", discs[static_cast<std::size_t>(run) % discs.size()]},
                   {"KVR_PORT_DVD_READAHEAD", "1"}};
    std::string error;
    ASSERT_TRUE(slot.child.spawn(options, error)) << error;
    slot.run = run;
  }
  for (Slot& slot : slots) reap(slot);
  std::string list;
  for (const std::string& f : failures) list += "\n  " + f;
  EXPECT_EQ(clean, kRuns) << "clean exits out of " << kRuns << list;
}

}  // namespace
