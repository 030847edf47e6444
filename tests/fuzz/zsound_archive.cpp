// Fuzz target: sequence archive headers as the audio kernel registers them: conversion in place,
// the data file name, and every entry's look-up through its redirections.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Zsound/ZSIArchiveHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x10000) return 0;
  // A buffer of exactly the input's size, so reads past it are caught.
  std::vector<std::uint8_t> header(data, data + size);
  std::uint8_t* h = header.empty() ? nullptr : header.data();
  const auto n = static_cast<std::uint32_t>(size);
  archiveConvertHeader(h, n);
  char name[kArchiveDataNameMax + 1];
  archiveDataName(h, n, name);
  const std::uint32_t entries = archiveUsableEntries(h, n);
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i <= entries + 1 && i < 600; ++i) {
    if (const ArchiveEntry* e = archiveResolveEntry(h, n, i)) sum += e->mOffset + e->mSize;
  }
  archiveResolveEntry(h, n, 0xFFFF);
  return sum == 0xFFFFFFFFu ? 1 : 0;
}
