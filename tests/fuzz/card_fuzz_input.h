// Shared by the card fuzz targets: the back ends read files by path, so each input becomes a file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "nimbus/config.h"

namespace card_fuzz {

// A folder of this process in memory-backed /dev/shm when there is one, emptied per input.
inline const std::filesystem::path& work_folder() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::filesystem::path f = base / ("kvr_card_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

inline void fresh_folder() {
  std::error_code ec;
  std::filesystem::remove_all(work_folder(), ec);
  std::filesystem::create_directories(work_folder(), ec);
}

inline bool put(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// Messages are formatted (that code is fuzzed too) and dropped.
inline void quiet_log() {
  nimbus::config().logHandler = [](uint32_t, const char*, const char*, uint32_t) {};
  nimbus::config().logLevel = 0;
}

}  // namespace card_fuzz
