// Thread options: host naming and priority through the platform layer, cache-group pinning from
// the kernel's cache topology in sysfs.
#include "nimbus/thread_options.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <mutex>

#include <sched.h>

namespace nimbus {
namespace {

// Guards the first search and the reads of the chosen group.
struct PinState {
  std::mutex mutex;
  // Set after the first attempt whether or not it succeeded; haveGroup tells the two apart.
  bool computed = false;
  bool haveGroup = false;
  CacheGroup group;
};

// Never destroyed: a worker (the GX FIFO's processor, say) may start and pin itself while the
// process runs its exit-time destructors.
PinState& pin_state() {
  static PinState* const state = new PinState;
  return *state;
}

bool read_line(const std::filesystem::path& path, std::string& line) {
  std::ifstream file(path);
  // An empty file fails here just like a missing one. The line comes back without its newline.
  return file && std::getline(file, line);
}

std::vector<int> allowed_cpus() {
  std::vector<int> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  // Pid 0 means the calling thread. If the call fails the list stays empty, which find_cache_group
  // takes as no limit.
  if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &set)) {
        cpus.push_back(cpu);
      }
    }
  }
  return cpus;
}

}  // namespace

void ThreadOptions::apply() const {
  if (!name.empty()) {
    set_thread_name(name);
  }
  platform::set_current_thread_priority(thread_priority(priority));
  if (affinity == 1) {
    pin_to_cache_group();
  }
}

void set_thread_name(const std::string& name) {
  if (name.empty()) {
    return;
  }
  platform::set_current_thread_name(name);
}

platform::ThreadPriority thread_priority(uint32_t priority) {
  switch (priority) {
    case 0: return platform::ThreadPriority::Lowest;
    case 2: return platform::ThreadPriority::Highest;
    default: return platform::ThreadPriority::Normal;
  }
}

std::vector<int> parse_cpu_list(const std::string& text) {
  std::vector<int> cpus;
  const char* p = text.data();
  const char* end = p + text.size();
  // The kernel ends the list with a newline, which the comma check below would otherwise reject.
  while (end > p && (end[-1] == '\n' || end[-1] == ' ')) {
    --end;
  }
  while (p < end) {
    int first = 0;
    auto r = std::from_chars(p, end, first);
    // from_chars accepts a minus sign, so a negative number has to be refused separately.
    if (r.ec != std::errc() || first < 0) {
      return {};
    }
    // A single number is a range of one. "0-3,8" first gives 0 to 3, then 8 with last equal to
    // first.
    int last = first;
    p = r.ptr;
    if (p < end && *p == '-') {
      r = std::from_chars(p + 1, end, last);
      // Bounding the span keeps a malformed range from filling memory.
      if (r.ec != std::errc() || last < first || last - first > CPU_SETSIZE) {
        return {};
      }
      p = r.ptr;
    }
    for (int cpu = first; cpu <= last; ++cpu) {
      cpus.push_back(cpu);
    }
    if (p < end) {
      if (*p != ',') {
        return {};
      }
      ++p;
    }
  }
  return cpus;
}

CacheGroup find_cache_group(const std::filesystem::path& cpu_root, int cpu, const std::vector<int>& allowed) {
  CacheGroup best;
  std::error_code error;
  const std::filesystem::path cache = cpu_root / ("cpu" + std::to_string(cpu)) / "cache";
  // With the error code, a folder that cannot be opened yields no entries, and the result stays
  // not found.
  for (const auto& entry : std::filesystem::directory_iterator(cache, error)) {
    const std::string leaf = entry.path().filename().string();
    if (leaf.rfind("index", 0) != 0) {
      continue;
    }
    std::string type, levelText, list;
    if (!read_line(entry.path() / "type", type) || !read_line(entry.path() / "level", levelText) ||
        !read_line(entry.path() / "shared_cpu_list", list)) {
      continue;
    }
    // Instruction caches are passed over.
    if (type != "Data" && type != "Unified") {
      continue;
    }
    int level = 0;
    const auto r = std::from_chars(levelText.data(), levelText.data() + levelText.size(), level);
    // Only a higher level replaces the best so far, so folder order does not matter: levels 1, 3,
    // 2 end at 3. The upper bound keeps the level within its uint8_t.
    if (r.ec != std::errc() || level <= best.level || level > 255) {
      continue;
    }
    std::vector<int> cpus = parse_cpu_list(list);
    // This also turns away malformed lists, which parse to empty.
    if (std::find(cpus.begin(), cpus.end(), cpu) == cpus.end()) {
      continue;
    }
    if (!allowed.empty()) {
      std::erase_if(cpus, [&](int c) { return std::find(allowed.begin(), allowed.end(), c) == allowed.end(); });
    }
    // A cache with no allowed processor is skipped, leaving a lower-level one in place.
    if (!cpus.empty()) {
      best.cpus = std::move(cpus);
      best.level = static_cast<uint8_t>(level);
      best.found = true;
    }
  }
  return best;
}

CacheGroup find_cache_group() {
  const int cpu = ::sched_getcpu();
  if (cpu < 0) {
    // Without a current processor there is no starting point, so the group is returned as not
    // found.
    return {};
  }
  return find_cache_group("/sys/devices/system/cpu", cpu, allowed_cpus());
}

bool apply_cache_group(const CacheGroup& group) {
  return group.found && platform::set_current_thread_affinity(group.cpus);
}

void pin_to_cache_group() {
  PinState& state = pin_state();
  // Held through the search as well, so two threads starting together cannot choose different
  // groups.
  std::lock_guard lock(state.mutex);
  if (state.computed) {
    if (state.haveGroup) {
      apply_cache_group(state.group);
    }
    return;
  }
  CacheGroup group = find_cache_group();
  // The group is stored only once it has been applied to this thread; later threads then reuse it
  // without searching.
  if (group.found && apply_cache_group(group)) {
    state.group = std::move(group);
    state.haveGroup = true;
  }
  state.computed = true;
}

}  // namespace nimbus
