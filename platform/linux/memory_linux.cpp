// Fixed-address mappings on Linux with MAP_FIXED_NOREPLACE; shared views of one anonymous memory.
#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/linux/error_text.h"

namespace platform {
namespace {

using detail::errno_text;
using detail::hex;

// MAP_FIXED_NOREPLACE never replaces an existing mapping (MAP_FIXED would silently destroy it).
// Kernels before 4.17 ignore the flag and treat the address as a hint, so the result is checked
// against the request as well.
bool map_fixed(std::uintptr_t address, std::size_t size, int prot, int flags, int fd,
               const char* what, std::string& error) {
  void* want = reinterpret_cast<void*>(address);
  void* got = mmap(want, size, prot, flags | MAP_FIXED_NOREPLACE, fd, 0);
  if (got == MAP_FAILED) {
    const int err = errno;
    error = "Could not map " + hex(size) + " bytes of " + what + " at " + hex(address) + ": " +
            errno_text(err) + (err == EEXIST ? " (the range is already in use)." : ".");
    errno = err;
    return false;
  }
  if (got != want) {
    munmap(got, size);
    error = "Could not map " + hex(size) + " bytes of " + what + " at " + hex(address) +
            ": the system placed it at " + hex(reinterpret_cast<std::uintptr_t>(got)) +
            " instead (the range is in use or the kernel lacks MAP_FIXED_NOREPLACE).";
    errno = EEXIST;
    return false;
  }
  return true;
}

// The readable fixed mappings made here, for readable_span.
struct Mapping {
  std::uintptr_t address;
  std::size_t size;
};
std::mutex g_mappings_lock;
std::vector<Mapping> g_mappings;

void note_mapping(std::uintptr_t address, std::size_t size) {
  const std::lock_guard lock(g_mappings_lock);
  g_mappings.push_back({address, size});
}

bool check_page_multiples(std::uintptr_t address, std::size_t size, std::string& error) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (size == 0 || size % page != 0 || address % page != 0) {
    error = "Cannot map " + hex(size) + " bytes at " + hex(address) +
            ": address and size must be non-zero multiples of the page size (" + hex(page) + ").";
    errno = EINVAL;
    return false;
  }
  return true;
}

}  // namespace

bool map_shared_at(std::size_t size, std::initializer_list<std::uintptr_t> addresses,
                   std::string& error) {
  for (std::uintptr_t address : addresses) {
    if (!check_page_multiples(address, size, error)) return false;
  }
  // Shared anonymous memory, and each further view a second mapping of its pages (mremap with an
  // old size of 0). No file backs it, so a file-size limit (ulimit -f) does not apply, as it would
  // to a memory file. Each further view first takes its range as a placeholder, which refuses a
  // range in use; the placeholder is then replaced by the view.
  std::vector<std::uintptr_t> mapped;
  auto undo = [&] {
    const int err = errno;
    for (std::uintptr_t done : mapped) unmap_at(done, size);
    errno = err;
  };
  for (std::uintptr_t address : addresses) {
    if (mapped.empty()) {
      if (!map_fixed(address, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, "shared memory", error)) {
        return false;
      }
      mapped.push_back(address);
      continue;
    }
    if (!map_fixed(address, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, "shared memory",
                   error)) {
      undo();
      return false;
    }
    void* view = mremap(reinterpret_cast<void*>(mapped.front()), 0, size, MREMAP_MAYMOVE | MREMAP_FIXED,
                        reinterpret_cast<void*>(address));
    if (view == MAP_FAILED) {
      const int err = errno;
      error = "Could not map a second view of " + hex(size) + " bytes of shared memory at " + hex(address) + ": " +
              errno_text(err) + ".";
      unmap_at(address, size);
      errno = err;
      undo();
      return false;
    }
    mapped.push_back(address);
  }
  for (std::uintptr_t address : mapped) note_mapping(address, size);
  return true;
}

bool reserve_at(std::uintptr_t address, std::size_t size, std::string& error) {
  return check_page_multiples(address, size, error) &&
         map_fixed(address, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1,
                   "reserved address space", error);
}

bool map_anonymous_at(std::uintptr_t address, std::size_t size, std::string& error) {
  if (!check_page_multiples(address, size, error) ||
      !map_fixed(address, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, "private memory", error)) {
    return false;
  }
  note_mapping(address, size);
  return true;
}

void unmap_at(std::uintptr_t address, std::size_t size) {
  munmap(reinterpret_cast<void*>(address), size);
  const std::lock_guard lock(g_mappings_lock);
  std::erase_if(g_mappings, [&](const Mapping& m) { return m.address >= address && m.address - address < size; });
}

std::size_t readable_span(std::uintptr_t address, std::size_t limit) {
  if (address == 0) return 0;
  const std::lock_guard lock(g_mappings_lock);
  for (const Mapping& m : g_mappings) {
    if (address >= m.address && address - m.address < m.size) return std::min(limit, m.size - (address - m.address));
  }
  return 0;
}

void limit_malloc_arenas() {
  // Two: the main arena and one more, so the game, render and audio threads seldom wait on one lock.
  mallopt(M_ARENA_MAX, 2);
}

bool address_space_available(std::size_t size) {
  void* probe = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (probe == MAP_FAILED) return false;
  munmap(probe, size);
  return true;
}

std::uint64_t address_space_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace platform
