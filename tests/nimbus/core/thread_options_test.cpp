// Thread options: names as the kernel shows them, priority mapping, cache-group search and pinning.
#include "nimbus/thread_options.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Checks thread options against what Linux itself reports: names are read back from /proc and the
// affinity from the scheduler, on short-lived threads so that the test's main thread keeps its own
// settings. The cache-group search runs on a small imitation of the kernel's processor tree,
// written to a temporary folder, so its results do not depend on the machine. The list parser and
// the priority mapping are checked with plain tables.
std::string comm_of(uint64_t tid) {
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(file, name);
  return name;
}

// Applies the options on a fresh thread and returns its name as /proc shows it.
std::string name_after_apply(const nimbus::ThreadOptions& options) {
  std::string before;
  std::string after;
  std::thread thread([&] {
    // The id is taken and both names are read inside the thread, because its /proc entry
    // disappears when it ends.
    const uint64_t tid = platform::current_thread_id();
    before = comm_of(tid);
    options.apply();
    after = comm_of(tid);
  });
  thread.join();
  // An empty name must leave the thread's name alone. What it is then called depends on the thread
  // that created it, so a fixed marker stands for "same as before".
  return options.name.empty() ? (after == before ? "<unchanged>" : after) : after;
}

TEST(ThreadOptionsTest, NamesAsTheKernelShowsThem) {
  struct Case {
    const char* name;
    const char* shown;
  };
  // Linux keeps 15 bytes; a UTF-8 sequence that would be cut is dropped whole.
  const Case cases[] = {
      {"Main thread", "Main thread"},
      {"Nimbus render", "Nimbus render"},
      {"Nimbus FIFO processor", "Nimbus FIFO pro"},
      {"Texture worke\xC3\xBC" "1", "Texture worke\xC3\xBC"},
      {"Texture worker\xC3\xBC", "Texture worker"},
      {"", "<unchanged>"},
  };
  // "Texture worke" has 13 bytes, so the two bytes of the accented letter fill it up to 15 and the
  // 1 is cut. "Texture worker" has 14; the letter would need bytes 15 and 16, so it is left out
  // whole.
  for (const Case& c : cases) {
    EXPECT_EQ(name_after_apply({c.name, 1, 0}), c.shown) << "name '" << c.name << "'";
  }
}

TEST(ThreadOptionsTest, PriorityMapping) {
  using P = platform::ThreadPriority;
  // Option 7 has no mapping of its own and falls back to Normal.
  const std::pair<uint32_t, P> cases[] = {{0, P::Lowest}, {1, P::Normal}, {2, P::Highest}, {7, P::Normal}};
  for (const auto& [option, expected] : cases) {
    EXPECT_EQ(nimbus::thread_priority(option), expected) << "priority option " << option;
  }
}

TEST(ThreadOptionsTest, ParseCpuList) {
  struct Case {
    const char* text;
    std::vector<int> cpus;
  };
  // Ranges include both ends. One bad part spoils the whole list: "0,x" gives nothing, not just
  // processor 0, and so does a range that runs backwards.
  const Case cases[] = {
      {"0", {0}},           {"0-3\n", {0, 1, 2, 3}}, {"0-1,8,10-11", {0, 1, 8, 10, 11}},
      {"", {}},             {"3-1", {}},             {"0,x", {}},
      {"-1", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nimbus::parse_cpu_list(c.text), c.cpus) << "'" << c.text << "'";
  }
}

class CacheTopologyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("KVR_PORT_TEST_TMP");
    root_ = fs::path(tmp != nullptr ? tmp : "/tmp") / ("nimbus_cpu_" + std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes one cache entry in the layout of /sys/devices/system/cpu, where each index folder
  // describes one cache and the processors that share it.
  void cache(int cpu, int index, int level, const char* type, const char* list) {
    const fs::path dir = root_ / ("cpu" + std::to_string(cpu)) / "cache" / ("index" + std::to_string(index));
    fs::create_directories(dir);
    std::ofstream(dir / "level") << level << "\n";
    std::ofstream(dir / "type") << type << "\n";
    std::ofstream(dir / "shared_cpu_list") << list << "\n";
  }

  fs::path root_;
};

TEST_F(CacheTopologyTest, InstructionCacheOnlyFindsNoGroup) {
  // The entry does name processor 0, so its type is the only reason to pass it over.
  cache(0, 0, 1, "Instruction", "0-3");
  const nimbus::CacheGroup group = nimbus::find_cache_group(root_, 0, {});
  EXPECT_FALSE(group.found);
  EXPECT_TRUE(group.cpus.empty());
}

TEST_F(CacheTopologyTest, HighestDataOrUnifiedLevelWins) {
  cache(1, 0, 1, "Data", "1");
  cache(1, 1, 1, "Instruction", "1");
  cache(1, 2, 2, "Unified", "0-1");
  cache(1, 3, 3, "Unified", "0-3");
  struct Case {
    std::vector<int> allowed;
    uint8_t level;
    std::vector<int> cpus;
  };
  // An empty list of allowed processors means no limit. With 1, 3 and 5 allowed, the shared group
  // 0-3 shrinks to 1 and 3; 5 is not added, as it does not share the cache.
  const Case cases[] = {
      {{}, 3, {0, 1, 2, 3}},
      {{1, 3, 5}, 3, {1, 3}},  // limited to where the thread may run
  };
  for (const Case& c : cases) {
    const nimbus::CacheGroup group = nimbus::find_cache_group(root_, 1, c.allowed);
    EXPECT_TRUE(group.found);
    EXPECT_EQ(group.level, c.level);
    EXPECT_EQ(group.cpus, c.cpus);
  }
  // A cache whose list does not name the processor is not its cache.
  cache(2, 0, 3, "Unified", "4-7");
  cache(2, 1, 2, "Data", "2");
  // Level 3 would win by number, but its list 4-7 leaves out processor 2, so the level 2 entry is
  // taken.
  const nimbus::CacheGroup other = nimbus::find_cache_group(root_, 2, {});
  EXPECT_EQ(other.level, 2);
  EXPECT_EQ(other.cpus, std::vector<int>{2});
}

TEST(ThreadPinningTest, ApplyCacheGroupSetsTheAffinity) {
  // The group is a processor the test may run on: a container's or CI's cpuset need not hold 0.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  // The search stops at CPU_SETSIZE - 1 to stay inside the set, so the assertion after it has to
  // tell a hit from a search that ran out.
  int mine = 0;
  while (mine < CPU_SETSIZE - 1 && !CPU_ISSET(mine, &allowed)) ++mine;
  ASSERT_TRUE(CPU_ISSET(mine, &allowed));
  std::vector<int> result;
  bool applied = false;
  // The scheduler calls act on the calling thread, so pinning happens on a separate one and the
  // rest of the tests keep their processors.
  std::thread thread([&] {
    nimbus::CacheGroup group;
    group.cpus = {mine};
    group.level = 3;
    group.found = true;
    applied = nimbus::apply_cache_group(group);
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof(set), &set);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &set)) {
        result.push_back(cpu);
      }
    }
    // A default group was not found and holds no processors, so it must be refused and not applied
    // as an empty set.
    EXPECT_FALSE(nimbus::apply_cache_group(nimbus::CacheGroup{}));
  });
  thread.join();
  EXPECT_TRUE(applied);
  EXPECT_EQ(result, std::vector<int>{mine});
}

}  // namespace
