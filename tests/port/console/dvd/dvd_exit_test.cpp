// A program that ends while the DVD worker and the read-ahead worker are reading must end cleanly:
// what the workers use outlives them. The child is run many times over each image kind, since the
// window in which a worker touches a destroyed object is short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/platform/process.h"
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
  int clean = 0;
  std::vector<std::string> failures;
  for (int run = 0; run < kRuns; ++run) {
    port::platform::SpawnOptions options;
    options.exe = DVD_EXIT_CHILD;
    options.env = {{"KVR_PORT_DISC", discs[static_cast<std::size_t>(run) % discs.size()]},
                   {"KVR_PORT_DVD_READAHEAD", "1"}};
    port::platform::ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.spawn(options, error)) << error;
    const int status = child.wait();
    if (status == 0) {
      ++clean;
    } else if (failures.size() < 8) {
      failures.push_back("run " + std::to_string(run) + " (" + options.env[0].second.value() + "): status " +
                         std::to_string(status));
    }
  }
  std::string list;
  for (const std::string& f : failures) list += "\n  " + f;
  EXPECT_EQ(clean, kRuns) << "clean exits out of " << kRuns << list;
}

}  // namespace
