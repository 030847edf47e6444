// Thread names, priorities and pinning to the processors that share the last-level cache.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/thread.h"

namespace nimbus {

// Each long-lived thread of the layer applies its record once, at its start.
struct ThreadOptions {
  std::string name;       // empty: the thread is not named
  uint32_t priority = 1;  // 0 low, 1 normal, 2 high; other values count as normal
  uint32_t affinity = 0;  // 1 pins the thread to the cache group

  // Name (when not empty), priority, then pinning when affinity is 1. Failures are silent.
  void apply() const;
};

// Processors (Linux CPU numbers; Linux has no processor groups) that share one data or unified
// cache, and that cache's level.
struct CacheGroup {
  std::vector<int> cpus;
  uint8_t level = 0;
  bool found = false;
};

// Names the calling thread; Linux keeps the first 15 bytes of the name.
void set_thread_name(const std::string& name);
platform::ThreadPriority thread_priority(uint32_t priority);

// The first thread to pin chooses the group from the processor it runs on; every later thread with
// affinity 1 joins that group. When the first search finds nothing or cannot apply it, no thread
// is pinned for the rest of the process.
void pin_to_cache_group();

// The highest-level data or unified cache of the calling thread's current processor, limited to
// the processors the thread may run on.
CacheGroup find_cache_group();
// The same search over a sysfs cpu folder ("<root>/cpu<N>/cache/index<K>/{level,type,
// shared_cpu_list}") for a given processor and its allowed set (empty: no limit).
CacheGroup find_cache_group(const std::filesystem::path& cpu_root, int cpu, const std::vector<int>& allowed);
bool apply_cache_group(const CacheGroup& group);

// Parses a kernel cpu list such as "0-3,8,10-11"; empty for malformed text.
std::vector<int> parse_cpu_list(const std::string& text);

}  // namespace nimbus
