#include "System/CardSaveAgent.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "System/FlagStore.h"
#include "Zstream/ZSPStream.h"
#include "port/build_info.h"
#include "port/card_probe.h"
#include "port/console/os/os_time.h"

namespace {

std::atomic<std::uint8_t> gDetached[2];

void onDetach(std::int32_t slot, std::int32_t) {
  if (slot == 0 || slot == 1) gDetached[slot].store(1);
}

constexpr std::uint32_t kTitleOffset = 4;
constexpr std::uint32_t kCommentOffset = 36;
constexpr std::uint32_t kBannerOffset = 68;
constexpr std::uint32_t kBannerBytes = 96 * 32 + 512;
constexpr std::uint32_t kIconOffset = 3652;
constexpr std::uint32_t kIconBytes = 2 * 32 * 32 + 512;
constexpr std::uint32_t kNoAddress = 0xFFFFFFFFu;

// The card API's calls as the agent needs them.
std::int32_t apiProbe(std::int32_t slot, std::int32_t* memorySize, std::int32_t* sectorSize) {
  std::int32_t size = 0;
  return CARDProbeSlot(slot, memorySize != nullptr ? memorySize : &size, sectorSize);
}
std::int32_t apiRelease(std::int32_t slot) { return port::card_probe_slot(slot); }
std::int32_t apiMount(std::int32_t slot, void* work, CARDCallback detach) { return CARDMountSlot(slot, work, detach); }
std::int32_t apiVerify(std::int32_t slot) { return CARDCheckSlot(slot); }
std::int32_t apiFormat(std::int32_t slot) { return CARDFormatSlot(slot); }
std::int32_t apiFreeSpace(std::int32_t slot, std::int32_t* bytes, std::int32_t* entries) {
  return CARDQueryFreeSpace(slot, bytes, entries);
}
std::int32_t apiCreate(std::int32_t slot, const char* name, std::uint32_t size, CARDFileHandle* file) {
  return CARDMakeFile(slot, name, size, file);
}
std::int32_t apiOpen(std::int32_t slot, const char* name, CARDFileHandle* file) {
  return CARDOpenFileByName(slot, name, file);
}
std::int32_t apiClose(CARDFileHandle* file) { return CARDCloseFileHandle(file); }
std::int32_t apiRead(CARDFileHandle* file, void* buffer, std::int32_t length, std::int32_t offset) {
  return CARDReadFileData(file, buffer, length, offset);
}
std::int32_t apiWrite(CARDFileHandle* file, const void* data, std::int32_t length, std::int32_t offset) {
  return CARDWriteFileData(file, data, length, offset);
}
std::int32_t apiGetStatus(std::int32_t slot, std::int32_t fileNumber, CARDStatRecord* status) {
  return CARDQueryFileStatus(slot, fileNumber, status);
}
std::int32_t apiSetStatus(std::int32_t slot, std::int32_t fileNumber, const CARDStatRecord* status) {
  return CARDUpdateFileStatus(slot, fileNumber, status);
}

constexpr TCardOps kCardApiOps{apiProbe,  apiRelease, apiMount, apiVerify,   apiFormat,  apiFreeSpace, apiCreate,
                               apiOpen,   apiClose,   apiRead,  apiWrite,    apiGetStatus, apiSetStatus};

}  // namespace

const TCardOps& cardApiOps() { return kCardApiOps; }

std::uint8_t cardDetachFlag(std::int32_t slot) { return slot == 0 || slot == 1 ? gDetached[slot].load() : 0; }

TCardSaveAgent::TCardSaveAgent(std::uint8_t* blockBuffer, void* workArea, std::int32_t slot, std::int32_t priority,
                               void* stack, std::uint32_t stackSize, const TCardOps& ops)
    : mSlot(slot), mWorkArea(workArea), mBuffer(blockBuffer), mOps(ops) {
  std::memset(mRecords, 0, sizeof mRecords);
  OSSetupMutex(&mMutex);
  OSClearCondition(&mCondition);
  void* stackTop = stack != nullptr ? static_cast<std::uint8_t*>(stack) + stackSize : nullptr;
  mThread = OSThreadRecord{};
  if (OSSpawnThread(&mThread, &TCardSaveAgent::threadMain, this, stackTop, stackSize,
                    static_cast<std::uint32_t>(priority), 0) != 0) {
    mRunning = true;
    OSUnsuspendThread(&mThread);
  }
}

TCardSaveAgent::~TCardSaveAgent() { requestShutdown(); }

void* TCardSaveAgent::threadMain(void* agent) {
  static_cast<TCardSaveAgent*>(agent)->commandLoop();
  return nullptr;
}

void TCardSaveAgent::commandLoop() {
  for (;;) {
    OSLockMutex(&mMutex);
    while (mCommand == 0) OSAwaitCondition(&mCondition, &mMutex);
    if (mCommand == kCmdShutdown) {
      mCommand = 0;
      OSReleaseMutex(&mMutex);
      return;
    }
    mLastResult = runCommand(mCommand);
    mCommand = 0;
    OSReleaseMutex(&mMutex);
  }
}

std::int32_t TCardSaveAgent::runCommand(std::int32_t command) {
  switch (command) {
    case kCmdFormat: return format();
    case kCmdCreate: return create();
    case kCmdScan: return scan();
    case kCmdReadSave: return readSave(mSaveIndex);
    case kCmdWriteSave: return writeSave(mSaveIndex);
    case kCmdReadHeader: return readHeader();
    case kCmdWriteHeader: return writeHeader();
    default: return mLastResult;
  }
}

void TCardSaveAgent::postCommand(std::int32_t command, std::int32_t saveIndex) {
  if (!mRunning) return;
  OSLockMutex(&mMutex);
  mSaveIndex = saveIndex;
  mCommand = command;
  mLastResult = kBusy;
  mResultPending = true;
  OSReleaseMutex(&mMutex);
  OSNotifyCondition(&mCondition);
}

void TCardSaveAgent::requestScan(CardSaveSummary* summaries) {
  if (!mRunning) return;
  OSLockMutex(&mMutex);
  mSummaries = summaries;
  mCommand = kCmdScan;
  mLastResult = kBusy;
  mResultPending = true;
  OSReleaseMutex(&mMutex);
  OSNotifyCondition(&mCondition);
}

std::int32_t TCardSaveAgent::pollResult() {
  if (OSTryAcquireMutex(&mMutex) == 0) return kBusy;
  const std::int32_t result = mLastResult;
  if (result != kBusy) mResultPending = false;
  OSReleaseMutex(&mMutex);
  return result;
}

std::int32_t TCardSaveAgent::awaitResult() {
  std::int32_t result = pollResult();
  while (result == kBusy) {
    OSYieldCurrent();
    result = pollResult();
  }
  return result;
}

std::int32_t TCardSaveAgent::probeSector() {
  std::int32_t sectorSize = 0;
  const std::int32_t result = mOps.probe(mSlot, nullptr, &sectorSize);
  if (result != 0) return result;
  return sectorSize == static_cast<std::int32_t>(kCardBlockSize) ? 0 : kBadSectorSize;
}

std::int32_t TCardSaveAgent::probe() {
  if (OSTryAcquireMutex(&mMutex) == 0) return kBusy;
  // A probe made while waiting for a command may come before the agent took it up or just after it
  // ended: the command's result must still reach the next poll, not the probe's.
  const std::int32_t result = probeSector();
  if (!mResultPending) mLastResult = result;
  OSReleaseMutex(&mMutex);
  return result;
}

std::int32_t TCardSaveAgent::unmount() {
  OSLockMutex(&mMutex);
  const std::int32_t result = mMounted != 0 ? mOps.release(mSlot) : 0;
  mMounted = 0;
  mCheckPassed = 0;
  if (mSlot == 0 || mSlot == 1) gDetached[mSlot].store(0);
  mLastResult = result;
  mResultPending = false;
  OSReleaseMutex(&mMutex);
  return result;
}

void TCardSaveAgent::requestShutdown() {
  if (!mRunning) return;
  OSLockMutex(&mMutex);
  if (mMounted != 0) mOps.release(mSlot);
  mMounted = 0;
  mCheckPassed = 0;
  mCommand = kCmdShutdown;
  OSReleaseMutex(&mMutex);
  OSNotifyCondition(&mCondition);
  OSWaitForThread(&mThread, nullptr);
  mRunning = false;
}

void TCardSaveAgent::openDataReader(ZSPMemoryInputStream& stream) const {
  stream.setMemory(mBuffer + kCardDataOffset, static_cast<std::int32_t>(kCardSealedBytes - kCardDataOffset));
}

void TCardSaveAgent::openDataWriter(ZSPMemoryOutputStream& stream) {
  std::memset(mBuffer + kCardDataOffset, 0, kCardSealedBytes - kCardDataOffset);
  stream.setMemory(mBuffer + kCardDataOffset, static_cast<std::int32_t>(kCardSealedBytes - kCardDataOffset));
}

void TCardSaveAgent::openOptionReader(ZSPMemoryInputStream& stream) const {
  stream.setMemory(mBuffer + kCardOptionOffset, static_cast<std::int32_t>(kCardOptionBytes));
}

void TCardSaveAgent::openOptionWriter(ZSPMemoryOutputStream& stream) {
  std::memset(mBuffer + kCardDataOffset, 0, kCardSealedBytes - kCardDataOffset);
  buildHeader();
  stream.setMemory(mBuffer + kCardOptionOffset, static_cast<std::int32_t>(kCardOptionBytes));
}

void TCardSaveAgent::buildHeader() {
  OSDateRecord date{};
  OSTicksToDate(OSTimeNow(), &date);
  const TFlagStore* flags = TFlagStore::instance();
  const std::int32_t language = flags != nullptr ? flags->getValue(TFlagStore::kLanguage) : 0;
  cardHeaderTexts(port::build_region() == port::Region::Japan, language, date.month + 1, date.dayOfMonth,
                  reinterpret_cast<char*>(mBuffer + kTitleOffset), reinterpret_cast<char*>(mBuffer + kCommentOffset));
  if (mBanner != nullptr) std::memcpy(mBuffer + kBannerOffset, mBanner, kBannerBytes);
  if (mIcon != nullptr) std::memcpy(mBuffer + kIconOffset, mIcon, kIconBytes);
}

void TCardSaveAgent::dropMount() {
  if (mMounted != 0) mOps.release(mSlot);
  mMounted = 0;
  mCheckPassed = 0;
}

std::int32_t TCardSaveAgent::dropOnIoError(std::int32_t result) {
  if (result == kIoError) dropMount();
  return result;
}

std::int32_t TCardSaveAgent::ensureMounted(bool mustPassCheck) {
  const bool validSlot = mSlot == 0 || mSlot == 1;
  if (validSlot && gDetached[mSlot].load() != 0 && mMounted != 0) {
    dropMount();
    gDetached[mSlot].store(0);
  }
  if (mMounted != 0) {
    if (!mustPassCheck || mCheckPassed != 0) return 0;
    dropMount();
  }
  mCheckPassed = 0;
  std::int32_t result = probeSector();
  while (result == kBusy) {
    OSYieldCurrent();
    result = probeSector();
  }
  if (result != 0) return result;
  for (CardBlockRecord& record : mRecords) record.state = CardBlockRecord::kUnread;
  result = mOps.mount(mSlot, mWorkArea, &onDetach);
  if (result == kEncoding) {
    mMounted = 1;
    return result;
  }
  if (result != 0 && result != kBroken) return result;
  result = mOps.verify(mSlot);
  switch (result) {
    case kBroken: mMounted = 1; return result;
    case kIoError: mMounted = 1; dropMount(); return result;
    case 0: mMounted = 1; mCheckPassed = 1; return 0;
    default: return result;
  }
}

void TCardSaveAgent::markAllBlank() {
  for (CardBlockRecord& record : mRecords) {
    record.state = CardBlockRecord::kBlank;
    record.generation = 0;
    std::memset(record.summary, 0, sizeof record.summary);
  }
}

std::int32_t TCardSaveAgent::openFile() {
  std::int32_t result = ensureMounted(true);
  if (result != 0) return result;
  mUnfinished = 0;
  result = mOps.open(mSlot, kCardSaveFileName, &mFile);
  if (result == kNoFile) {
    std::int32_t bytes = 0;
    std::int32_t entries = 0;
    const std::int32_t space = mOps.freeSpace(mSlot, &bytes, &entries);
    if (space != 0) return space;
    if (bytes < static_cast<std::int32_t>(kCardFileSize)) return kNoSpace;
    return entries < 1 ? kNoEntry : kNoFile;
  }
  if (result != 0) return result;
  CARDStatRecord status{};
  result = mOps.getStatus(mSlot, mFile.fileNumber, &status);
  if (result != 0) {
    mOps.close(&mFile);
    return result;
  }
  if (status.iconAddress == kNoAddress || status.commentAddress == kNoAddress) {
    mUnfinished = 1;
    markAllBlank();
  }
  return 0;
}

std::int32_t TCardSaveAgent::closeFile() { return mOps.close(&mFile); }

std::int32_t TCardSaveAgent::readBlock(std::uint32_t block) {
  const std::int32_t result =
      mOps.read(&mFile, mBuffer, static_cast<std::int32_t>(kCardBlockSize), static_cast<std::int32_t>(block * kCardBlockSize));
  if (result != 0) return result;
  cardEvaluateBlock(mBuffer, mRecords[block]);
  return 0;
}

std::int32_t TCardSaveAgent::writeBuffer(std::uint32_t block) {
  return mOps.write(&mFile, mBuffer, static_cast<std::int32_t>(kCardBlockSize),
                    static_cast<std::int32_t>(block * kCardBlockSize));
}

void TCardSaveAgent::clearAndSeal() {
  std::memset(mBuffer, 0, kCardSealedBytes);
  cardSealBlock(mBuffer);
}

std::int32_t TCardSaveAgent::finishFile() {
  std::int32_t result = 0;
  if (mRecords[0].state == CardBlockRecord::kBlank) {
    std::memset(mBuffer, 0, kCardSealedBytes);
    buildHeader();
    cardStoreLE32(mBuffer, 0);
    cardSealBlock(mBuffer);
    if ((result = writeBuffer(0)) != 0 || (result = readBlock(0)) != 0) return result;
  }
  for (std::uint32_t block = 1; block < kCardBlockCount; ++block) {
    if (mRecords[block].state != CardBlockRecord::kBlank) continue;
    clearAndSeal();  // a read-back in between refills the buffer
    if ((result = writeBuffer(block)) != 0 || (result = readBlock(block)) != 0) return result;
  }
  CARDStatRecord status{};
  if ((result = mOps.getStatus(mSlot, mFile.fileNumber, &status)) != 0) return result;
  status.bannerFormat = static_cast<std::uint8_t>((status.bannerFormat & ~3u) | 1u);
  status.iconFormats = 5;
  status.iconSpeeds = 0x000F;
  status.iconAddress = kBannerOffset;
  status.commentAddress = kTitleOffset;
  result = mOps.setStatus(mSlot, mFile.fileNumber, &status);
  if (result == 0) mUnfinished = 0;
  return result;
}

std::int32_t TCardSaveAgent::format() {
  std::int32_t result = ensureMounted(false);
  if (mMounted != 0) {
    result = mOps.format(mSlot);
    if (result == 0) mCheckPassed = 1;
  }
  return dropOnIoError(result);
}

std::int32_t TCardSaveAgent::create() {
  std::int32_t result = ensureMounted(true);
  if (result != 0) return dropOnIoError(result);
  result = mOps.create(mSlot, kCardSaveFileName, kCardFileSize, &mFile);
  if (result == 0) {
    markAllBlank();
    mUnfinished = 1;
    const std::int32_t finished = finishFile();
    const std::int32_t closed = closeFile();
    result = finished != 0 ? finished : closed;
  }
  return dropOnIoError(result);
}

std::int32_t TCardSaveAgent::scan() {
  std::int32_t result = ensureMounted(true);
  if (result != 0) return result;
  bool unread = false;
  for (std::uint32_t block = 1; block < kCardBlockCount; ++block) {
    unread = unread || mRecords[block].state == CardBlockRecord::kUnread;
  }
  if (unread) {
    if ((result = openFile()) != 0) return dropOnIoError(result);
    std::int32_t readResult = 0;
    for (std::uint32_t block = 1; mUnfinished == 0 && block < kCardBlockCount && readResult == 0; ++block) {
      if (mRecords[block].state == CardBlockRecord::kUnread) readResult = readBlock(block);
    }
    const std::int32_t closed = closeFile();
    if (readResult != 0) return dropOnIoError(readResult);
    if (closed != 0) return dropOnIoError(closed);
  }
  if (mSummaries != nullptr) {
    for (std::uint32_t save = 0; save < 3; ++save) {
      cardSummarize(mRecords[2 * save + 1], mRecords[2 * save + 2], mSummaries[save]);
    }
  }
  return 0;
}

std::int32_t TCardSaveAgent::readSave(std::int32_t index) {
  if (index < 0 || index > 2) return kBadSave;
  std::int32_t result = openFile();
  if (result != 0) return dropOnIoError(result);
  const std::uint32_t first = 2 * static_cast<std::uint32_t>(index) + 1;
  const std::uint32_t second = first + 1;
  for (std::uint32_t block : {first, second}) {
    if (mRecords[block].state == CardBlockRecord::kUnread && (result = readBlock(block)) != 0) {
      closeFile();
      return dropOnIoError(result);
    }
  }
  if (mRecords[first].state == CardBlockRecord::kBlank) {
    clearAndSeal();
  } else if (mRecords[first].state == CardBlockRecord::kDamaged && mRecords[second].state == CardBlockRecord::kDamaged) {
    closeFile();
    return kBadSave;
  } else if ((result = readBlock(cardPrefersSecondCopy(mRecords[first], mRecords[second]) ? second : first)) != 0) {
    closeFile();
    return dropOnIoError(result);
  }
  return dropOnIoError(closeFile());
}

std::int32_t TCardSaveAgent::writeSave(std::int32_t index) {
  if (index < 0 || index > 2) return kBadSave;
  // Opening mounts the card when it is not mounted, and every new mount forgets what was read: the
  // check comes after it, so a card swapped since the scan never gets a save based on another card.
  std::int32_t result = openFile();
  if (result != 0) return dropOnIoError(result);
  const std::uint32_t first = 2 * static_cast<std::uint32_t>(index) + 1;
  const std::uint32_t second = first + 1;
  const CardBlockRecord& a = mRecords[first];
  const CardBlockRecord& b = mRecords[second];
  if (a.state == CardBlockRecord::kUnread || b.state == CardBlockRecord::kUnread) {
    closeFile();
    return kBadSave;
  }
  // The base generation is that of the copy a read takes (none when both are damaged or the save
  // is blank).
  std::uint32_t base = 0;
  std::uint32_t newest = 0;
  if (a.state != CardBlockRecord::kBlank &&
      !(a.state == CardBlockRecord::kDamaged && b.state == CardBlockRecord::kDamaged)) {
    newest = cardPrefersSecondCopy(a, b) ? second : first;
    base = mRecords[newest].generation;
  }
  const std::uint32_t generation = base + 1;
  cardStoreLE32(mBuffer, generation);
  cardSealBlock(mBuffer);
  // Odd generations go to the second copy, even ones to the first; but the copy a read takes is
  // never overwritten, so that a torn write always leaves the previous save.
  std::uint32_t target = first + (generation & 1u);
  if (newest == target && mRecords[newest].state == CardBlockRecord::kValid) target = target == first ? second : first;
  if ((result = writeBuffer(target)) == 0) {
    mRecords[target].state = CardBlockRecord::kUnread;
    result = readBlock(target);
  }
  if (result == 0 && mUnfinished != 0) result = finishFile();
  const std::int32_t closed = closeFile();
  return dropOnIoError(result != 0 ? result : closed);
}

std::int32_t TCardSaveAgent::readHeader() {
  std::int32_t result = openFile();
  if (result != 0) return dropOnIoError(result);
  if (mRecords[0].state == CardBlockRecord::kBlank) {
    clearAndSeal();
  } else if ((result = readBlock(0)) != 0) {
    closeFile();
    return dropOnIoError(result);
  }
  return dropOnIoError(closeFile());
}

std::int32_t TCardSaveAgent::writeHeader() {
  std::int32_t result = openFile();
  if (result != 0) return dropOnIoError(result);
  cardStoreLE32(mBuffer, 0);
  cardSealBlock(mBuffer);
  if ((result = writeBuffer(0)) == 0) result = readBlock(0);
  if (result == 0 && mUnfinished != 0) result = finishFile();
  const std::int32_t closed = closeFile();
  return dropOnIoError(result != 0 ? result : closed);
}
