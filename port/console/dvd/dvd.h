// The console's disc drive API: the file table, path lookup, open and directory calls, blocking and
// queued reads with completions in the emulated OS's interrupt context.
#pragma once

#include <cstdint>

struct DVDFileRecord;

// Called as callback(result, record) in interrupt context with the interrupt lock held: result is
// the requested length after a read, -1 after a failed read, 0 for a seek, -3 for a cancelled
// request. It may queue new requests.
using DVDCallback = void (*)(std::int32_t result, DVDFileRecord* record);

// The head of the game's file record. This layer writes only `state` and `transferred`; the other
// fields belong to the caller and are never touched.
struct DVDCommandBlock {
  DVDCommandBlock* next;
  DVDCommandBlock* prev;
  std::uint32_t command;
  // 0 open or done; 1 while the file's request is the first outstanding one, 2 while it waits
  // behind others; -1 after a failed read; 10 after its request was cancelled.
  std::int32_t state;
  std::uint32_t transferred;  // length of the last successful read
  void* userData;
};

// Allocated and owned by the caller; the engine keeps a pointer to its own object directly behind
// the record, so this layer never writes past `callback`.
struct DVDFileRecord {
  DVDCommandBlock cb;
  std::int32_t entry;      // entry number in the file table
  std::uint32_t length;    // file length in bytes
  DVDCallback callback;    // completion of the file's last queued read; null on open
};

// An open directory being listed.
struct DVDFolderRecord {
  std::uint32_t entry;  // the directory
  std::uint32_t next;   // next entry to report
  std::uint32_t end;    // first entry after the directory's contents
};

// One child reported by DVDNextFolderEntry; `name` is owned by the file table.
struct DVDFolderEntry {
  std::uint32_t entry;
  std::uint32_t isDirectory;  // 0 or 1
  const char* name;
};

inline constexpr int kDVDQueueSlots = 256;

// File table, path lookup and the file API. Paths are byte strings with "/" as the only separator.
// The first call builds the table (finding the disc first); the game's start-up calls
// DVDPrepareEntryTable before any other thread touches the disc.
void DVDPrepareEntryTable();
void DVDBuildEntryTable();
std::int32_t DVDLookupPath(const char* path);
int DVDOpen(const char* path, DVDFileRecord* record);
int DVDOpenEntry(std::int32_t entry, DVDFileRecord* record);
int DVDReleaseFile(DVDFileRecord* record);
int DVDEnterDirectory(const char* path);
int DVDOpenFolder(const char* path, DVDFolderRecord* folder);
int DVDNextFolderEntry(DVDFolderRecord* folder, DVDFolderEntry* entry);
int DVDReleaseFileRecord(DVDFolderRecord* folder);
int DVDDiscPresent();
std::int32_t DVDFileState(const DVDFileRecord* record);
// Reads `length` bytes at `offset` of the file under the process's disc-read lock. Returns
// `length` (any part not on the disc or past the end of a folder file is zero-filled) or -1, also
// when a folder file no longer holds the bytes its table entry promises.
std::int32_t DVDReadFromSource(DVDFileRecord* record, void* buffer, std::int32_t length, std::uint32_t offset);

// Request queue. `priority` is accepted for the engine's callers and has no effect: requests are
// served strictly in the order they were queued.
struct DVDRequest;
DVDRequest* DVDQueueRead(DVDFileRecord* record, void* buffer, std::int32_t length, std::uint32_t offset,
                         std::uint8_t command, std::uint8_t wait, DVDCallback callback);
int DVDStartRead(DVDFileRecord* record, void* buffer, std::int32_t length, std::uint32_t offset,
                 DVDCallback callback, std::int32_t priority = 2);
int DVDStartSeek(DVDFileRecord* record, std::int32_t unused1, std::int32_t unused2, DVDCallback callback);
std::int32_t DVDReadBlocking(DVDFileRecord* record, void* buffer, std::int32_t length, std::uint32_t offset,
                             std::int32_t priority = 2);
int DVDCancelRequest(DVDFileRecord* record);
int DVDCancelRequestAsync(DVDFileRecord* record, DVDCallback callback);
// The drive status the game reads: 1 while any queued request has not completed, else 0.
int DVDHasPendingReads();
