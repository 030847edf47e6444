// Fuzz target: wave-system files as the kernel loads them: conversion in place (twice), the
// objects built from data exactly as large as given, every wave id looked up, and each group
// placed in audio memory and taken out again.
#include <cstdint>
#include <vector>

#include "Zsound/ZSIWaveSystem.h"
#include "tests/fuzz/zsound_fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x40000) return 0;
  zsound_fuzz::ResetEngine();
  std::vector<std::uint8_t> file(data, data + size);
  const auto n = static_cast<std::uint32_t>(size);
  if (!loadWaveSystem(0, file.empty() ? nullptr : file.data(), n)) return 0;
  loadWaveSystem(1, file.data(), n);
  std::uint32_t sum = 0;
  for (std::uint32_t group = 0; group < 8; ++group) {
    if (attachWaveGroup(0, group, 0x100) != 0) sum += 1;
    for (std::uint32_t id = 0; id < 300; ++id) {
      if (ZSIWave* w = getWaveSystem(0)->getWave(id)) sum += w->getAddress() + w->getInfo()->mFormat;
    }
  }
  for (std::uint32_t group = 0; group < 8; ++group) unloadWaveGroup(0, group);
  for (std::uint32_t id = 0; id < 300; ++id) {
    if (ZSIWave* w = getWaveSystem(0)->getWave(id)) sum += w->getAddress();
  }
  return sum == 0xFFFFFFFFu ? 1 : 0;
}
