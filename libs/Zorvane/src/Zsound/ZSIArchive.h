// The registry of sequence archives: their header files and the entries they describe.
#pragma once

#include <cstdint>

#include "Zsound/ZSIArchiveHeader.h"
#include "Zsound/ZSIDiscLoader.h"

inline constexpr int kArchiveSlots = 16;
inline constexpr std::uint32_t kArchiveFolderMax = 63;
inline constexpr std::uint32_t kArchiveNameMax = 31;

void archiveTablesInit();
// Without a header the file is read and converted; a given header is taken as converted, with
// `headerSize` bounding its entries. 1, or 0 when the file cannot be read, the table is full, or
// the folder or name does not fit its field.
int registerArchive(const char* path, void* header, std::uint32_t headerSize = 0);
// Archive index << 16, or -1.
std::int32_t findArchive(const char* headerName);
int archiveCount();
const char* archiveFolder(int index);
const char* archiveHeaderName(int index);
// id = archive << 16 | entry; null when either is out of range.
const ArchiveEntry* archiveEntry(std::uint32_t id);
std::uint32_t archiveEntrySize(std::uint32_t id);
// Bytes read; `length` 0 reads to the end of the entry, and a range past the entry is cut to it.
std::uint32_t loadArchiveEntrySync(std::uint32_t id, void* destination, std::uint32_t offset, std::uint32_t length);
std::uint32_t loadArchiveEntry(std::uint32_t id, void* destination, std::uint32_t offset, std::uint32_t length,
                               AudioDiscCallback callback, std::uint32_t callbackId);
// The folder / header-name split of a registered path.
void archiveSplitPath(const char* path, char* folder, char* name);
