// Fuzz target: instrument bank files as the kernel loads them: conversion in place (twice, the
// second a no-op), the objects built from data exactly as large as given, and every program's key
// information over a grid of keys and velocities.
#include <cstdint>
#include <vector>

#include "Zsound/ZSIBank.h"
#include "tests/fuzz/zsound_fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x40000) return 0;
  zsound_fuzz::ResetEngine();
  std::vector<std::uint8_t> file(data, data + size);
  const auto n = static_cast<std::uint32_t>(size);
  if (!loadBank(0, file.empty() ? nullptr : file.data(), n)) return 0;
  loadBank(1, file.data(), n);
  std::uint32_t found = 0;
  for (std::uint32_t index : {0u, 1u}) {
    ZSIBank* bank = getBank(index);
    for (std::uint32_t p = 0; p < kBankPrograms && bank != nullptr; ++p) {
      ZSIProgram* program = bank->getProgram(p);
      if (program == nullptr) continue;
      for (std::int32_t key = 0; key < 130; key += 13) {
        for (std::int32_t velocity = 0; velocity < 128; velocity += 42) {
          ZSIKeyInfo info;
          if (program->getKeyInfo(key, velocity, &info)) found += info.mWaveId + info.mOscillatorCount;
          for (std::uint32_t k = 0; k < info.mOscillatorCount; ++k) {
            const ZSIOscillatorDef* d = info.mOscillators[k];
            if (d != nullptr && d->mAttackCount != 0) found += static_cast<std::uint16_t>(d->mAttack[d->mAttackCount - 1].mMode);
          }
        }
      }
    }
  }
  return found == 0xFFFFFFFFu ? 1 : 0;
}
