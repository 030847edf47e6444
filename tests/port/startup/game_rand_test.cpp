// The game's random numbers and the side stream.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/config.h"
#include "port/game_rand.h"
#include "port/replay.h"

namespace {

// Draws from whichever stream the calling thread is on and moves that stream on by n, so a
// sequence can be compared again only after a new game_srand.
std::vector<int> draw(int n) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(port::game_rand());
  return out;
}

class GameRandTest : public ::testing::Test {
 protected:
  // Puts the thread back on the main stream but does not seed it, so each test calls game_srand
  // before it draws.
  void SetUp() override {
    nimbus::InitConfig config{};
    port::replay::start(config);  // this thread is the game thread
    port::replay::set_thread_stream(false);
  }
};

TEST_F(GameRandTest, SequenceFromTheInitialState) {
  port::game_srand(1);
  EXPECT_EQ((std::vector<int>{16838, 5758, 10113, 17515, 31051}), draw(5));
  // From 0 one step leaves the state at 12345, below 65536, so a result taken from the bits above
  // the low 16 is 0.
  port::game_srand(0);
  EXPECT_EQ(0, port::game_rand());
  EXPECT_EQ(12345u, port::game_rand_state());
}

TEST_F(GameRandTest, SideStreamLeavesTheMainStreamAlone) {
  port::game_srand(99);
  const std::vector<int> expected = draw(6);
  port::game_srand(99);
  const std::vector<int> first = draw(2);
  port::replay::set_thread_stream(true);
  EXPECT_EQ(std::vector<int>(expected.begin() + 2, expected.begin() + 5), draw(3))
      << "the side stream gives what the main stream would have given";
  port::replay::set_thread_stream(false);
  // Picks up at index 2, where the main stream stood before the three side draws; had they moved
  // it, this would begin at index 5.
  EXPECT_EQ(std::vector<int>(expected.begin() + 2, expected.end()), draw(4));
  EXPECT_EQ(std::vector<int>(expected.begin(), expected.begin() + 2), first);
}

TEST_F(GameRandTest, OtherThreadsAdvanceTheMainStreamWhileTheSideIsOn) {
  port::game_srand(7);
  const std::vector<int> expected = draw(2);
  port::game_srand(7);
  port::replay::set_thread_stream(true);
  int from_loader = -1;
  std::thread loader([&] { from_loader = port::game_rand(); });
  // Joined before from_loader is read and before the next main draw, which must be the second
  // value.
  loader.join();
  EXPECT_EQ(expected[0], from_loader);
  port::replay::set_thread_stream(false);
  EXPECT_EQ(expected[1], port::game_rand());
}

}  // namespace
