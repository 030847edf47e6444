// The DVD layer's file table, shared by the file API and the request queue; not for use outside
// port/console/dvd.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file.h"

// One file or directory of the disc, numbered as on the disc (0 is the root).
struct DVDEntry {
  std::string name;
  std::string hostPath;  // extracted folder: the host path; image: empty
  std::uint8_t isDirectory = 0;
  std::int32_t parent = 0;
  std::int32_t end = 0;
  std::uint32_t length = 0;
  std::unique_ptr<platform::ReadFile> hostFile;  // extracted folder: opened on first read
  std::uint64_t discOffset = 0;
};

// Built once by DVDBuildEntryTable, read-only afterwards except for the host files, which are
// opened under the disc-read lock.
std::vector<DVDEntry>& DVDEntries();
// The table of an extracted disc whose files folder is `filesFolder`: the root, then every file and
// folder below it in pre-order, children in case-insensitive name order. Replaces `entries`.
void DVDBuildFolderTable(const std::string& filesFolder, std::vector<DVDEntry>& entries);
// The one lock for all file reads of the process.
std::mutex& DVDReadLock();
// A file entry's number, or -1 for 0, a negative number, one outside the table or a directory.
std::int32_t DVDFileEntryNumber(std::int32_t entry);
// Folder mode: the entry's host file, opened on first use; null when it cannot be opened. The
// disc-read lock is held.
platform::ReadFile* DVDHostFileLocked(DVDEntry& entry);
