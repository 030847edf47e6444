// The engine's handle of one file on the game disc: a blocking read over the disc layer's queued reads.
#pragma once

#include <cstdint>

#include "Zcontainer/ZSPPtrList.h"
#include "Zcore/ZCOFile.h"
#include "port/console/dvd/dvd.h"
#include "port/console/os/os_sync.h"

class ZCOAramRegion;
class ZSPFileInputStream;

// Lock rules: mMutex serialises the reads of one file (held while the reader waits for the disc);
// mAramMutex guards a copy of the file to ARAM (ZCODvdToAram). The list of open files is changed
// only by emulated threads, one at a time, and takes no lock.
class ZCODvdFile : public ZCOFile {
public:
  ZCODvdFile();
  explicit ZCODvdFile(const char* path);
  explicit ZCODvdFile(std::int32_t entry);
  // Closes an open file; a file never opened does not touch the disc layer.
  ~ZCODvdFile() override;

  bool openPath(const char* path) override;
  bool openEntry(std::int32_t entry) override;
  // A failing release of the disc record is fatal.
  void close() override;
  // Exactly `length` bytes, so a read never writes past the caller's buffer. -1 when the file is
  // closed, a read of this file is pending already, or the disc layer refuses the request; a
  // negative error of the disc layer otherwise. A caller that is no emulated thread (or runs a
  // handler) gets a direct read: over when this returns.
  std::int32_t readAt(void* buffer, std::int32_t length, std::uint32_t offset) override;
  std::int32_t writeAt(const void* buffer, std::int32_t length, std::uint32_t offset) override;
  std::uint32_t fileSize() const override { return mDisc.mRecord.length; }

  // Takes the result of a read started without waiting.
  std::int32_t waitRead();
  // Sets up the locks and queues again; clears the waiting thread and the busy mark.
  void resetSync();

  // The path given to openPath, or "disc entry <n>" for a file opened by entry: read failures name it.
  const char* name() const { return mName; }
  std::int32_t entry() const { return mDisc.mRecord.entry; }

  static ZSPPtrList& openFileList();

  // The completion finds its file through the pointer behind the record.
  struct TDiscRecord {
    DVDFileRecord mRecord;
    ZCODvdFile* mFile;
  };

  OSMutexRecord mMutex;
  OSMutexRecord mAramMutex;
  TDiscRecord mDisc;
  OSMessageRing mReadQueue;  // one slot: the read's result
  OSMessage mReadSlot;
  OSMessageRing mSpareQueue;  // set up, not used by the file itself
  OSMessage mSpareSlot;
  OSThreadRecord* mWaitingThread;
  // A copy of the file to ARAM in progress (ZCODvdToAram): its thread, its block, its stream.
  OSThreadRecord* mAramBusy;
  ZCOAramRegion* mAramBlock;
  ZSPFileInputStream* mStream;
  ZSPPtrLink mLink;
  char mName[128];

private:
  void setup();
  void opened(const char* path);
  static void readDone(std::int32_t result, DVDFileRecord* record);
};
