// The memory-card save agent: owns the game's save file on the card in slot A and runs every card
// command on an emulated thread of its own. Callers post one request at a time, poll for its result
// and move data between the block buffer and the flag store through memory streams.
//
// The file: seven 8192-byte blocks. Block 0 is the header (title, comment, banner, icon, options);
// save n lives in blocks 2n + 1 and 2n + 2, written alternately by generation, so a write that
// fails or is cut short always leaves the other copy whole.
#pragma once

#include <cstdint>

#include "nimbus/card/card_api.h"
#include "port/console/os/os_sync.h"
#include "port/console/os/os_thread.h"

class ZSPMemoryInputStream;
class ZSPMemoryOutputStream;

inline constexpr char kCardSaveFileName[] = "super_ruvio_solvane";
inline constexpr std::uint32_t kCardBlockSize = 0x2000;
inline constexpr std::uint32_t kCardBlockCount = 7;
inline constexpr std::uint32_t kCardFileSize = kCardBlockSize * kCardBlockCount;  // 0xE000
inline constexpr std::uint32_t kCardSealedBytes = kCardBlockSize - 4;              // what the checksum covers
inline constexpr std::uint32_t kCardDataOffset = 4;
inline constexpr std::uint32_t kCardOptionOffset = 6212;
inline constexpr std::uint32_t kCardOptionBytes = 1976;
inline constexpr std::uint32_t kCardWorkAreaSize = 40960;

// Checksum word of a block: over its first 8188 bytes as little-endian 16-bit words, the plain sum
// in the high half and the sum of the complements in the low half.
std::uint32_t cardBlockChecksum(const std::uint8_t* block);
// Stores the checksum word at offset 8188.
void cardSealBlock(std::uint8_t* block);
bool cardBlockValid(const std::uint8_t* block);
std::uint32_t cardLoadLE32(const std::uint8_t* p);
void cardStoreLE32(std::uint8_t* p, std::uint32_t value);

struct CardBlockRecord {
  enum : std::int32_t { kUnread = 0, kBlank = 1, kDamaged = 2, kValid = 3 };
  std::int32_t state;
  std::uint32_t generation;
  std::uint8_t summary[32];  // bytes 4 to 35 of a valid block
};

// What the save screens see of one save.
struct CardSaveSummary {
  std::int32_t state;  // 0 readable or empty, 1 both copies damaged
  std::uint32_t version;
  std::uint64_t saveTime;
  std::uint64_t reserved0;
  std::uint32_t saveCount;
  std::uint16_t shineCount;
  std::uint16_t reserved1;
};
static_assert(sizeof(CardSaveSummary) == 32);

// A block's record as a read of its 8192 bytes sets it.
void cardEvaluateBlock(const std::uint8_t* block, CardBlockRecord& record);
// Whether a save is read from (and its generation based on) its second copy.
bool cardPrefersSecondCopy(const CardBlockRecord& first, const CardBlockRecord& second);
// The summary of a save from the records of its two copies.
void cardSummarize(const CardBlockRecord& first, const CardBlockRecord& second, CardSaveSummary& summary);

// The header's title and comment (32 bytes each, NUL-terminated) in a language's words; month 1 to 12.
void cardHeaderTexts(bool japan, std::int32_t language, std::int32_t month, std::int32_t day, char* title,
                     char* comment);

// The card calls the agent makes, each returning a card result code. The default set goes to the
// card API; tests put a fault-injecting card in its place.
struct TCardOps {
  std::int32_t (*probe)(std::int32_t slot, std::int32_t* memorySize, std::int32_t* sectorSize);
  std::int32_t (*release)(std::int32_t slot);
  std::int32_t (*mount)(std::int32_t slot, void* workArea, CARDCallback detach);
  std::int32_t (*verify)(std::int32_t slot);
  std::int32_t (*format)(std::int32_t slot);
  std::int32_t (*freeSpace)(std::int32_t slot, std::int32_t* bytes, std::int32_t* entries);
  std::int32_t (*create)(std::int32_t slot, const char* name, std::uint32_t size, CARDFileHandle* file);
  std::int32_t (*open)(std::int32_t slot, const char* name, CARDFileHandle* file);
  std::int32_t (*close)(CARDFileHandle* file);
  std::int32_t (*read)(CARDFileHandle* file, void* buffer, std::int32_t length, std::int32_t offset);
  std::int32_t (*write)(CARDFileHandle* file, const void* data, std::int32_t length, std::int32_t offset);
  std::int32_t (*getStatus)(std::int32_t slot, std::int32_t fileNumber, CARDStatRecord* status);
  std::int32_t (*setStatus)(std::int32_t slot, std::int32_t fileNumber, const CARDStatRecord* status);
};
const TCardOps& cardApiOps();

class TCardSaveAgent {
public:
  enum : std::int32_t {
    kBusy = -1,
    kNoCard = -3,
    kNoFile = -4,
    kIoError = -5,
    kBroken = -6,
    kNoEntry = -8,
    kNoSpace = -9,
    kEncoding = -13,
    kBadSave = -128,
    kBadSectorSize = -256,
  };
  enum : std::int32_t {
    kCmdFormat = 1,
    kCmdCreate = 2,
    kCmdScan = 3,
    kCmdReadSave = 5,
    kCmdWriteSave = 6,
    kCmdReadHeader = 7,
    kCmdWriteHeader = 8,
    kCmdShutdown = 9,
  };

  // The block buffer (8192 bytes, 32-byte aligned) and the work area (40960 bytes) stay the
  // caller's and must outlive the agent. Starts the agent's thread.
  TCardSaveAgent(std::uint8_t* blockBuffer, void* workArea, std::int32_t slot, std::int32_t priority, void* stack,
                 std::uint32_t stackSize, const TCardOps& ops = cardApiOps());
  ~TCardSaveAgent();
  TCardSaveAgent(const TCardSaveAgent&) = delete;
  TCardSaveAgent& operator=(const TCardSaveAgent&) = delete;

  void requestFormat() { postCommand(kCmdFormat, 0); }
  void requestCreateFile() { postCommand(kCmdCreate, 0); }
  // `summaries`: three records, filled when the scan ends; may be null.
  void requestScan(CardSaveSummary* summaries);
  void requestReadSave(std::int32_t index) { postCommand(kCmdReadSave, index); }
  void requestWriteSave(std::int32_t index) { postCommand(kCmdWriteSave, index); }
  void requestReadHeader() { postCommand(kCmdReadHeader, 0); }
  void requestWriteHeader() { postCommand(kCmdWriteHeader, 0); }
  void postCommand(std::int32_t command, std::int32_t saveIndex);

  // -1 while a command runs, else the last result.
  std::int32_t pollResult();
  // The result of the command posted last, yielding while it runs.
  std::int32_t awaitResult();
  std::int32_t probe();
  std::int32_t unmount();
  void requestShutdown();

  // Between a result and the next request only.
  void openDataReader(ZSPMemoryInputStream& stream) const;
  void openDataWriter(ZSPMemoryOutputStream& stream);
  void openOptionReader(ZSPMemoryInputStream& stream) const;
  void openOptionWriter(ZSPMemoryOutputStream& stream);
  // Title, comment, banner and icon into the block buffer.
  void buildHeader();

  // Image data after the 32-byte headers of the two card images (3584 and 2560 bytes); may be null.
  void setIconAndBanner(const std::uint8_t* icon, const std::uint8_t* banner) {
    mIcon = icon;
    mBanner = banner;
  }
  const CardBlockRecord& blockRecord(std::uint32_t block) const { return mRecords[block]; }
  std::uint8_t* blockBuffer() const { return mBuffer; }

private:
  static void* threadMain(void* agent);
  void commandLoop();
  std::int32_t runCommand(std::int32_t command);
  std::int32_t probeSector();
  std::int32_t ensureMounted(bool mustPassCheck);
  void dropMount();
  std::int32_t dropOnIoError(std::int32_t result);
  std::int32_t openFile();
  std::int32_t closeFile();
  std::int32_t readBlock(std::uint32_t block);
  std::int32_t writeBuffer(std::uint32_t block);
  void clearAndSeal();
  void markAllBlank();
  std::int32_t finishFile();
  std::int32_t format();
  std::int32_t create();
  std::int32_t scan();
  std::int32_t readSave(std::int32_t index);
  std::int32_t writeSave(std::int32_t index);
  std::int32_t readHeader();
  std::int32_t writeHeader();

  std::int32_t mSlot;
  const std::uint8_t* mIcon = nullptr;
  const std::uint8_t* mBanner = nullptr;
  CardBlockRecord mRecords[kCardBlockCount];
  std::uint8_t mUnfinished = 0;
  std::uint8_t mMounted = 0;
  std::uint8_t mCheckPassed = 0;
  std::int32_t mLastResult = -3;
  // From a request until a poll takes its result: a probe leaves the result alone meanwhile.
  bool mResultPending = false;
  void* mWorkArea;
  std::uint8_t* mBuffer;
  OSThreadRecord mThread;
  std::int32_t mCommand = 0;
  OSMutexRecord mMutex;
  OSConditionRecord mCondition;
  CardSaveSummary* mSummaries = nullptr;
  std::int32_t mSaveIndex = 0;
  bool mRunning = false;
  const TCardOps& mOps;
  CARDFileHandle mFile{};
};

// Set by the card layer's detach callback, one byte per slot.
std::uint8_t cardDetachFlag(std::int32_t slot);
