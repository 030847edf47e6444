// Disc rippers: a whole file (or its rest from an offset) into main memory or into ARAM in one
// call, decoding a file that is Yaz0 or Yay0 as a whole on the way.
#pragma once

#include <cstdint>

#include "Zcontainer/ZSPPtrList.h"

class ZCOAramRegion;
class ZCODvdFile;
class ZCOHeap;
class ZSPFileInputStream;
struct ZCOAramStreamCommand;

// Expand switch of every rip: 1 decodes a file that is compressed as a whole (looked up in its
// first 32 bytes); 0 and 2 read the bytes as stored. Allocation direction: 1 takes a buffer the
// ripper allocates from the head of the heap (alignment 32), anything else from the tail.
enum : std::int32_t { kZCORipExpand = 1 };

// Waits for the next video retrace.
using ZCORetraceWait = void (*)();

class ZCODvdRipper {
public:
  // Failed disc reads are retried this many times in all (while the retry switch is on), one
  // retrace apart, then the rip fails with the file named in the report print.
  static constexpr std::uint32_t kReadAttempts = 5;

  // The retrace wait of both rippers' retries. The retrace wait of the console layer lives above
  // the engine, so the program installs it here; null restores the stand-in, which lets one
  // retrace period of OS time pass.
  static void setRetraceWait(ZCORetraceWait wait);

  // Decoding: at most min(decompressed length, sizeLimit) bytes (offset counts in decoded bytes; a
  // Yay0 file read from an offset is fatal). Stored: the file's length rounded up to 32 from
  // `offset`, or sizeLimit bytes when that is smaller; bytes past the end of the file are zero.
  // Returns the buffer (allocated on `heap` when none is given), or null when the file cannot be
  // read, the memory cannot be had or the data is refused; an allocated buffer is freed then.
  // `outCompression` receives the file's compression (0 unless expanding), `outSize` the bytes
  // delivered.
  static void* readToMemory(ZCODvdFile* file, void* buffer, std::int32_t expandSwitch, std::uint32_t sizeLimit,
                            ZCOHeap* heap, std::int32_t direction, std::uint32_t offset,
                            std::int32_t* outCompression = nullptr, std::uint32_t* outSize = nullptr);
  // The same over a temporary file opened by path or entry; null when it cannot be opened.
  static void* readPathToMemory(const char* path, void* buffer, std::int32_t expandSwitch, std::uint32_t sizeLimit,
                                ZCOHeap* heap, std::int32_t direction, std::uint32_t offset,
                                std::int32_t* outCompression = nullptr, std::uint32_t* outSize = nullptr);
  static void* readEntryToMemory(std::int32_t entry, void* buffer, std::int32_t expandSwitch,
                                 std::uint32_t sizeLimit, ZCOHeap* heap, std::int32_t direction, std::uint32_t offset,
                                 std::int32_t* outCompression = nullptr, std::uint32_t* outSize = nullptr);
  // Decodes the Yaz0 file at `fileOffset` while it streams in through the read buffer: decoded
  // bytes from `skip` on go to dst, at most min(decompressed length - skip, limit) of them. 0, or
  // -1 when the data is refused or cannot be read (the report print says why).
  static std::int32_t decodeSZSStream(ZCODvdFile* file, void* dst, std::uint32_t fileLength, std::uint32_t limit,
                                      std::uint32_t skip, std::uint32_t fileOffset);

  // What a rip with the expand switch on delivers from offset 0: the decompressed length of a file
  // compressed as a whole, else the file's length. False when its first bytes cannot be read.
  static bool expandedLength(ZCODvdFile* file, std::uint32_t* length);

  // Exactly `length` bytes at `offset`, retried as the switch says; false after reporting.
  static bool readRetrying(ZCODvdFile* file, void* buffer, std::uint32_t length, std::uint32_t offset, bool retry);

  // Disc reads of the streaming decoder come in pieces of this size (at least 1 KiB; 1024 at start).
  static void setReadBufferSize(std::uint32_t size);
  static std::uint32_t readBufferSize();
  static void setRetry(bool on);
};

class ZCODvdToAramCommand;
using ZCODvdToAramCallback = void (*)(ZCODvdToAramCommand* command);

// One copy of a disc file to ARAM, on the system heap from its tail.
class ZCODvdToAramCommand {
public:
  ZCODvdToAramCommand();

  ZSPPtrLink mLink;  // in the list of finished commands nobody has collected yet
  ZCODvdFile* mFile;
  bool mOwnsFile;
  std::uint32_t mOffset;
  std::uint32_t mSizeLimit;  // 0: none
  std::uint32_t mAramAddress;
  ZCOAramRegion* mBlock;  // allocated by the command, or null
  std::int32_t mExpandSwitch;
  ZCODvdToAramCallback mCallback;
  ZCOAramStreamCommand* mStreamRequest;
  bool mFailed;  // the copy did not deliver every byte
};

class ZCODvdToAram {
public:
  // Runs a command synchronously over a temporary file: the block the command allocated (no
  // address given), kZCOAramAddressGiven (an address given), or null when the file cannot be
  // opened or the copy fails (a block allocated for it is freed again).
  static ZCOAramRegion* load(const char* path, std::uint32_t aramAddress, std::int32_t expandSwitch,
                             std::uint32_t offset, std::uint32_t sizeLimit);
  static ZCOAramRegion* loadEntry(std::int32_t entry, std::uint32_t aramAddress, std::int32_t expandSwitch,
                                  std::uint32_t offset, std::uint32_t sizeLimit);
  // Starts a copy of the file from `offset` (at most sizeLimit bytes; decoded bytes when
  // expanding Yaz0). Yay0 reaches ARAM as stored. Null when the file is busy with another copy,
  // no address or block can be had, or a read or decode fails.
  static ZCODvdToAramCommand* start(ZCODvdFile* file, std::uint32_t aramAddress, std::int32_t expandSwitch,
                                    ZCODvdToAramCallback callback, std::uint32_t offset, std::uint32_t sizeLimit);
  // Waits for the copy (non-blocking: false while it runs) and releases what the copy held; the
  // caller then reads mFailed and destroys the command with destroy.
  static bool sync(ZCODvdToAramCommand* command, bool nonBlocking);
  static void destroy(ZCODvdToAramCommand* command);
  // Opens the file and closes it again.
  static std::int32_t loadAsync(const char* path);
  // Streams the Yaz0 file into ARAM from `aramAddress` through a 256-byte staging buffer, whole
  // 32-byte units each. 0, or -1 when refused or unreadable (the report print says why).
  static std::int32_t streamYaz0(ZCODvdFile* file, std::uint32_t aramAddress, std::uint32_t fileLength,
                                 std::uint32_t limit, std::uint32_t skip, std::uint32_t fileOffset);

  static ZSPPtrList& finishedList();
  static void setReadBufferSize(std::uint32_t size);
  static std::uint32_t readBufferSize();
  static void setRetry(bool on);
};
