// Sequence archive headers: conversion and bounded entry look-up.
#include "Zsound/ZSIArchiveHeader.h"
#include "port/disc/endian.h"

#include <cstdio>
#include <cstring>

namespace {

// Converts an archive header to host order in place and then finds its data file name and entries
// by bounded reads. Conversion must run exactly once and before any entry look-up: the entry count
// is read in host order, and a second pass would swap the fields back.
std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

std::uint32_t archiveUsableEntries(const std::uint8_t* header, std::uint32_t size) {
  if (header == nullptr || size < kArchiveHeaderSize) return 0;
  const std::uint32_t count = Load32(header + 12);
  // A 100-byte header has room for (100 - 32) / 32 = 2 entries, so a stated count of 5 yields 2.
  const std::uint32_t fit = (size - kArchiveHeaderSize) / kArchiveEntrySize;
  return count < fit ? count : fit;
}

void archiveConvertHeader(std::uint8_t* header, std::uint32_t size) {
  if (header == nullptr || size < kArchiveHeaderSize) return;
  port::disc::swap_be32_in_place(header + 8);
  port::disc::swap_be32_in_place(header + 12);
  std::memset(header + 8, 0, 4);
  // Needs the count at 12 already swapped, since it is read here as a host-order word.
  const std::uint32_t entries = archiveUsableEntries(header, size);
  for (std::uint32_t i = 0; i < entries; ++i) {
    std::uint8_t* e = header + kArchiveHeaderSize + i * kArchiveEntrySize;
    port::disc::swap_be16_in_place(e + 12);
    port::disc::swap_be16_in_place(e + 14);
    for (int w = 16; w < 32; w += 4) port::disc::swap_be32_in_place(e + w);
  }
}

bool archiveDataName(const std::uint8_t* header, std::uint32_t size, char* out) {
  out[0] = '\0';
  if (header == nullptr || size < kArchiveHeaderSize) return false;
  // The field ends exactly at the 32-byte header size checked above, so the search stays inside
  // the block.
  const void* zero = std::memchr(header + 16, 0, kArchiveDataNameMax);
  if (zero == nullptr) {
    std::fprintf(stderr, "[port] ZSI archive: the data file name at offset 16 has no end within %u bytes\n",
                 kArchiveDataNameMax);
    return false;
  }
  std::memcpy(out, header + 16, static_cast<const std::uint8_t*>(zero) - (header + 16) + 1);
  return true;
}

const ArchiveEntry* archiveResolveEntry(const std::uint8_t* header, std::uint32_t size, std::uint32_t index) {
  const std::uint32_t entries = archiveUsableEntries(header, size);
  // A chain longer than the table can only be a loop.
  for (std::uint32_t hops = 0; hops <= entries; ++hops) {
    if (index >= entries) {
      std::fprintf(stderr, "[port] ZSI archive: entry %u is outside the %u entries of the header\n", index, entries);
      return nullptr;
    }
    const auto* entry = reinterpret_cast<const ArchiveEntry*>(header + kArchiveHeaderSize + index * kArchiveEntrySize);
    if (entry->mRedirect == -1) return entry;
    // Any value other than -1 is taken as an unsigned index, so -2 becomes 65534 and has to pass
    // the range test on the next hop. With 2 entries pointing at each other the loop gives up
    // after 3 hops.
    index = static_cast<std::uint16_t>(entry->mRedirect);
  }
  std::fprintf(stderr, "[port] ZSI archive: the redirections from entry %u form a loop\n", index);
  return nullptr;
}
