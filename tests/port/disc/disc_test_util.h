// Shared helpers of the disc tests: a scratch folder per test program and whole-source reads.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "port/disc/disc.h"
#include "tools/fixtures/disc/disc_fixtures.h"

namespace disc_test {

using fixtures::disc::Bytes;

// Removes the scratch folders under `base` of processes that have ended: a death test's child that
// replaces itself with another program never runs its exit clean-up.
inline void remove_scratch_dirs_of_ended_processes(const std::filesystem::path& base) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
    const std::string name = entry.path().filename().string();
    constexpr std::string_view kPrefix = "disc_test_";
    if (name.rfind(kPrefix, 0) != 0 || name.size() == kPrefix.size()) continue;
    const std::string digits = name.substr(kPrefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    if (::kill(pid, 0) != 0 && errno == ESRCH) {
      std::error_code ignored;
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
}

// A folder under KVR_PORT_TEST_TMP (or /tmp) that only this process uses; removed at exit.
inline std::string scratch_dir() {
  static const std::string dir = [] {
    const char* base = std::getenv("KVR_PORT_TEST_TMP");
    const std::filesystem::path root(base && *base ? base : "/tmp");
    if (base && *base) remove_scratch_dirs_of_ended_processes(root);
    std::filesystem::path p = root / ("disc_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
  }();
  static const bool cleanup = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_dir(), ignored);
  }) == 0;
  (void)cleanup;
  return dir;
}

inline std::string scratch_file(const std::string& name, const Bytes& bytes) {
  const std::string path = scratch_dir() + "/" + name;
  fixtures::disc::write_file(path, bytes);
  return path;
}

// A FIFO at `path`, made anew: an earlier run of the same case in this process (a repeated or
// shuffled run) left one there. 0, or -1 with errno set.
inline int make_fifo(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return ::mkfifo(path.c_str(), 0600);
}

// The whole disc of a source in one buffer; empty when a read fails.
inline Bytes read_all(port::disc::Source& source) {
  Bytes out(static_cast<std::size_t>(source.disc_size()));
  std::size_t done = 0;
  while (done < out.size()) {
    const std::int32_t n = source.read(done, out.data() + done, 0x100000);
    if (n <= 0) return {};
    done += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace disc_test
