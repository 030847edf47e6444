// Line eviction with CLFLUSHOPT (x86): unlike CLFLUSH it is not ordered with the other evictions,
// so a run of lines costs little more than issuing the instructions.
#include "platform/cache_lines.h"

#include <cstdint>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

namespace {
constexpr std::uintptr_t kLine = 64;

bool has_clflushopt() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ebx & (1u << 23)) != 0;
#else
  return false;
#endif
}
}  // namespace

bool can_evict_lines() { return std::getenv("KVR_PORT_KEEP_LINES") == nullptr && has_clflushopt(); }

void evict_lines(const void* begin, const void* end) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool supported = has_clflushopt();
  if (!supported) return;
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + kLine - 1) & ~(kLine - 1);
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(kLine - 1);
  for (std::uintptr_t line = first; line < last; line += kLine) {
    asm volatile("clflushopt %0" : "+m"(*reinterpret_cast<volatile char*>(line)));
  }
#else
  (void)begin;
  (void)end;
#endif
}

}  // namespace platform
