// Disc files: open by path or entry, blocking reads through the disc layer's queue, the open-file list.
#include "Zcore/ZCODvdFile.h"

#include <cstdio>
#include <cstring>

#include "port/console/os/os.h"
#include "port/console/os/os_interrupt.h"

namespace {

// Cleared at exit by its destructor.
ZSPPtrList sOpenFiles;

}  // namespace

ZSPPtrList& ZCODvdFile::openFileList() { return sOpenFiles; }

ZCODvdFile::ZCODvdFile() : mLink(this) { setup(); }

ZCODvdFile::ZCODvdFile(const char* path) : mLink(this) {
  setup();
  openPath(path);
}

ZCODvdFile::ZCODvdFile(std::int32_t entry) : mLink(this) {
  setup();
  openEntry(entry);
}

ZCODvdFile::~ZCODvdFile() { close(); }

void ZCODvdFile::setup() {
  mDisc = {};
  mName[0] = '\0';
  resetSync();
}

void ZCODvdFile::resetSync() {
  OSSetupMutex(&mMutex);
  OSSetupMutex(&mAramMutex);
  OSSetupMessageRing(&mReadQueue, &mReadSlot, 1);
  OSSetupMessageRing(&mSpareQueue, &mSpareSlot, 1);
  mDisc.mFile = this;
  mWaitingThread = nullptr;
  mAramBusy = nullptr;
  mAramBlock = nullptr;
  mStream = nullptr;
}

void ZCODvdFile::opened(const char* path) {
  mOpen = true;
  if (path != nullptr) {
    std::snprintf(mName, sizeof mName, "%s", path);
  } else {
    std::snprintf(mName, sizeof mName, "disc entry %d", static_cast<int>(mDisc.mRecord.entry));
  }
  sOpenFiles.append(&mLink);
  DVDFileState(&mDisc.mRecord);
}

bool ZCODvdFile::openPath(const char* path) {
  if (mOpen) return true;
  if (path != nullptr && DVDOpen(path, &mDisc.mRecord) != 0) opened(path);
  return mOpen;
}

bool ZCODvdFile::openEntry(std::int32_t entry) {
  if (mOpen) return true;
  if (DVDOpenEntry(entry, &mDisc.mRecord) != 0) opened(nullptr);
  return mOpen;
}

void ZCODvdFile::close() {
  if (!mOpen) return;
  if (DVDReleaseFile(&mDisc.mRecord) == 0) OSPanic("libs/Zorvane/src/Zcore/ZCODvdFile", 212, "cannot close DVD file\n");
  mOpen = false;
  sOpenFiles.remove(&mLink);
}

void ZCODvdFile::readDone(std::int32_t result, DVDFileRecord* record) {
  ZCODvdFile* file = reinterpret_cast<TDiscRecord*>(record)->mFile;
  OSPostMessage(&file->mReadQueue, reinterpret_cast<OSMessage>(static_cast<std::intptr_t>(result)), 0);
}

std::int32_t ZCODvdFile::readAt(void* buffer, std::int32_t length, std::uint32_t offset) {
  if (!mOpen) return -1;
  OSLockMutex(&mMutex);
  if (mWaitingThread != nullptr) {
    OSReleaseMutex(&mMutex);
    return -1;
  }
  mWaitingThread = OSCurrentThread();
  std::int32_t result = -1;
  if (OSInInterruptContext() != 0) {
    // A host thread or a handler has no emulated thread to wait for the completion with: the disc
    // layer reads for it at once, so the bytes are in before this returns and no result is left in
    // the queue for the file's next reader.
    result = DVDReadBlocking(&mDisc.mRecord, buffer, length, offset);
  } else if (DVDStartRead(&mDisc.mRecord, buffer, length, offset, readDone, 2) != 0) {
    OSMessage message = nullptr;
    OSTakeMessage(&mReadQueue, &message, kOSMessageBlock);
    result = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(message));
  }
  mWaitingThread = nullptr;
  OSReleaseMutex(&mMutex);
  return result;
}

std::int32_t ZCODvdFile::writeAt(const void*, std::int32_t, std::uint32_t) { return -1; }

std::int32_t ZCODvdFile::waitRead() {
  OSLockMutex(&mMutex);
  OSMessage message = nullptr;
  OSTakeMessage(&mReadQueue, &message, kOSMessageBlock);
  mWaitingThread = nullptr;
  OSReleaseMutex(&mMutex);
  return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(message));
}
