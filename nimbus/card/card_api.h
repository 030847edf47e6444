// The console's memory-card API: slots 0 (A) and 1 (B), each served by a back end of the kind
// selected before CARDInit, with the console's card result codes. Callers serialise their calls;
// everything runs on the calling thread, asynchronous forms included.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "nimbus/card/card_format.h"

using CARDStatRecord = nimbus::card::CARDStatRecord;
using CARDCallback = void (*)(int32_t slot, int32_t result);

// The game's handle of an open file. Open and create fill the first three fields; nothing else
// here writes it.
struct CARDFileHandle {
  int32_t slot;
  int32_t fileNumber;
  int32_t offset;
  int32_t length;
  uint32_t reserved;
};

// Set-up. The selector (0 raw card images, 1 KXI save folders, the default) and the paths are
// taken only before CARDInit.
void CARDSelectBackend(int32_t kind);
void CARDDetectNautilo(int32_t slot);
void CARDSetBasePath(const char* folder, int32_t slot);
void CARDInit(const char* gameCode, const char* makerCode);
void CARDSetCardIdentity(int32_t slot, const char* gameCode, const char* makerCode);

// Slots. Every per-slot call answers -128 for a slot other than 0 or 1 and -3 before CARDInit.
int32_t CARDIsCardPresent(int32_t slot);
int32_t CARDProbeSlot(int32_t slot, int32_t* sizeMegabits, int32_t* sectorSize);
int32_t CARDMountSlot(int32_t slot, void* workArea, CARDCallback detach);
int32_t CARDMountSlotAsync(int32_t slot, void* workArea, CARDCallback detach, CARDCallback attach);
int32_t CARDVerifySlot(int32_t slot);
int32_t CARDCheckSlot(int32_t slot);
int32_t CARDCheckSlotEx(int32_t slot, int32_t* xferBytes);
int32_t CARDCheckSlotAsync(int32_t slot, CARDCallback callback);
int32_t CARDCheckSlotExAsync(int32_t slot, int32_t* xferBytes, CARDCallback callback);
int32_t CARDSlotResultCode(int32_t slot);
int32_t CARDSlotIdleResult(int32_t slot);
int32_t CARDNoCardResult();
int32_t CARDFormatSlot(int32_t slot);
int32_t CARDFormatSlotAsync(int32_t slot, CARDCallback callback);
int32_t CARDQueryFreeSpace(int32_t slot, int32_t* freeBytes, int32_t* freeEntries);
int32_t CARDQuerySectorSize(int32_t slot, int32_t* size);
int32_t CARDQueryEncoding(int32_t slot, uint16_t* encoding);
int32_t CARDQuerySerialNumber(int32_t slot, uint64_t* serial);
int32_t CARDSetModeFlag(int32_t enable);
int32_t CARDGetModeFlag();

// Files. Every change is committed by the call that made it.
int32_t CARDMakeFile(int32_t slot, const char* name, uint32_t size, CARDFileHandle* handle);
int32_t CARDOpenFileAt(int32_t slot, int32_t fileNumber, CARDFileHandle* handle);
int32_t CARDOpenFileByName(int32_t slot, const char* name, CARDFileHandle* handle);
int32_t CARDCloseFileHandle(CARDFileHandle* handle);
int32_t CARDReadFileData(CARDFileHandle* handle, void* buffer, int32_t length, int32_t offset);
int32_t CARDWriteFileData(CARDFileHandle* handle, const void* data, int32_t length, int32_t offset);
int32_t CARDRemoveFileAt(int32_t slot, int32_t fileNumber);
int32_t CARDRemoveFile(int32_t slot, const char* name);
int32_t CARDRenameFile(int32_t slot, const char* oldName, const char* newName);
int32_t CARDQueryFileStatus(int32_t slot, int32_t fileNumber, CARDStatRecord* status);
int32_t CARDUpdateFileStatus(int32_t slot, int32_t fileNumber, const CARDStatRecord* status);
int32_t CARDMakeFileAsync(int32_t slot, const char* name, uint32_t size, CARDFileHandle* handle, CARDCallback callback);
int32_t CARDRemoveFileAtAsync(int32_t slot, int32_t fileNumber, CARDCallback callback);
int32_t CARDRemoveFileAsync(int32_t slot, const char* name, CARDCallback callback);
int32_t CARDRenameFileAsync(int32_t slot, const char* oldName, const char* newName, CARDCallback callback);
int32_t CARDUpdateFileStatusAsync(int32_t slot, int32_t fileNumber, const CARDStatRecord* status, CARDCallback callback);
int32_t CARDReadFileDataAsync(CARDFileHandle* handle, void* buffer, int32_t length, int32_t offset, CARDCallback callback);
int32_t CARDWriteFileDataAsync(CARDFileHandle* handle, const void* data, int32_t length, int32_t offset,
                               CARDCallback callback);

// Operations the PC has no use for: they log that they are stubbed and succeed.
int32_t CARDGetMemSize(int32_t slot, uint16_t* size);
int32_t CARDGetAttributes(int32_t slot, int32_t fileNumber, uint8_t* attributes);
int32_t CARDSetAttributes(int32_t slot, int32_t fileNumber, uint8_t attributes);
int32_t CARDSetAttributesAsync(int32_t slot, int32_t fileNumber, uint8_t attributes, CARDCallback callback);
int32_t __CARDGetStatusEx(int32_t slot, int32_t fileNumber, void* entry);
int32_t __CARDSetStatusEx(int32_t slot, int32_t fileNumber, void* entry);
int32_t CARDGetXferredBytes(int32_t slot);

// Card paths: kinds 1 (KXI save folder) and 2 (raw card image), 0 for none.
int32_t CARDGetSlotKind(int32_t slot);
// The path's UTF-8 length plus one (0 for none); the text is copied only into a buffer that holds
// it, and a given buffer always starts as an empty text.
uint64_t CARDGetCardPath(const char* gameCode, int32_t kind, int32_t slot, char* buffer, uint64_t bufferSize);
bool CARDReloadSlot(int32_t slot);

// Raw card images at any path, independent of the slots.
using CARDListCallback = void (*)(const char* name, void* user);
bool CARDListImageFiles(const char* imagePath, const char* gameCode, const char* makerCode, CARDListCallback callback,
                        void* user);
uint64_t CARDExportImageFile(const char* imagePath, const char* gameCode, const char* makerCode, const char* fileName,
                             uint8_t* buffer, uint64_t bufferSize);
bool CARDImportImageFile(const char* imagePath, const uint8_t* kxi, uint64_t kxiSize, bool overwrite);
bool CARDDeleteImageFile(const char* imagePath, const char* gameCode, const char* makerCode, const char* fileName);

namespace nimbus::card {

// "USA", "JAP" or "EUR" by a four-character game code's last letter; null for any other code.
const char* region_for_game_code(const char* gameCode);
// base / region / "Card A|B" (kind 1) or base / "MemoryCard{A|B}.{region}.raw" (other kinds); empty
// for an empty base or a code without a region.
std::filesystem::path default_card_path(const std::filesystem::path& base, const char* gameCode, int32_t kind,
                                        int32_t slot);

// Returns the layer to its state before CARDInit: back ends destroyed (committing what they hold),
// paths, selector, game code and mode flag reset. Lets each test start from a fresh layer.
void reset_card_api();

}  // namespace nimbus::card
