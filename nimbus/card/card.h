// The interface every memory-card back end offers the CARD API, its result codes and file handle,
// and the file class both back ends touch their files through.
#pragma once

#include <cstdint>
#include <filesystem>

#include "nimbus/card/card_format.h"
#include "nimbus/log.h"

namespace nimbus::card {

inline constexpr Logger kLog{"nimbus::card"};

// The console's card result codes; they reach the game unchanged.
enum : int32_t {
  kResultReady = 0,
  kResultNoCard = -3,
  kResultNoFile = -4,
  kResultIoError = -5,
  kResultBroken = -6,
  kResultExists = -7,
  kResultNoEntry = -8,
  kResultNoSpace = -9,
  kResultLimit = -11,
  kResultNameTooLong = -12,
  kResultFatal = -128,
};

// An open file: its directory index (or listing position) and the position of the next transfer.
struct FileHandle {
  int32_t index = -1;
  int32_t position = 0;
};

struct CardProbeResult {
  int32_t result = kResultNoCard;
  int32_t sizeMegabits = 0;
  int32_t sectorSize = 0;
};

// A file path and whether the file could be opened; no stream is kept, every access opens the file
// and closes it again.
class BackingFile {
 public:
  BackingFile() = default;
  // `create` makes or truncates the file ("w+b"); otherwise it must exist and is not changed.
  // `readOnly`: it need only be readable (for read_at alone: a save made read-only is still read).
  BackingFile(std::filesystem::path path, bool create, bool readOnly = false);
  BackingFile(BackingFile&& other) noexcept;
  BackingFile& operator=(BackingFile&& other) noexcept;
  BackingFile(const BackingFile&) = delete;
  BackingFile& operator=(const BackingFile&) = delete;

  bool valid() const { return mOpened && !mPath.empty(); }
  const std::filesystem::path& path() const { return mPath; }
  bool read_at(void* buffer, size_t length, int64_t offset) const;
  // Replaces the file whole through the atomic writer, starting from its current contents.
  bool write_at(const void* data, size_t length, int64_t offset) const;
  // 0 when the size cannot be taken.
  uint64_t size() const;

 private:
  std::filesystem::path mPath;
  bool mOpened = false;
};

// One memory-card slot's back end. Every call runs to completion on the calling thread; callers
// serialise their calls (the game's save code holds a lock of its own).
class ICard {
 public:
  virtual ~ICard() = default;
  virtual void set_identity(const char* gameCode, const char* makerCode) = 0;
  virtual int32_t open_by_index(int32_t index, FileHandle& handle) = 0;
  virtual int32_t open_by_name(const char* name, FileHandle& handle) = 0;
  virtual int32_t create_file(const char* name, uint32_t size, FileHandle& handle) = 0;
  virtual int32_t close_file(FileHandle& handle) = 0;
  virtual int32_t delete_by_index(int32_t index) = 0;
  virtual int32_t delete_by_name(const char* name) = 0;
  virtual void delete_by_handle(FileHandle& handle) = 0;
  virtual int32_t rename_file(const char* oldName, const char* newName) = 0;
  virtual int32_t write(FileHandle& handle, const void* data, int32_t length) = 0;
  virtual int32_t read(FileHandle& handle, void* buffer, int32_t length) = 0;
  // Mode 0 sets the position, 1 moves it, 2 sets it to the file's data size minus the offset.
  virtual void seek(FileHandle& handle, int32_t offset, int32_t mode) = 0;
  virtual int32_t get_status(int32_t index, CARDStatRecord& status) = 0;
  virtual int32_t get_status_of_handle(const FileHandle& handle, CARDStatRecord& status) = 0;
  virtual int32_t set_status(int32_t index, const CARDStatRecord& status) = 0;
  virtual int32_t set_status_of_handle(const FileHandle& handle, const CARDStatRecord& status) = 0;
  virtual void set_game_code(const char* code) = 0;
  virtual const char* game_code() const = 0;
  virtual void set_maker_code(const char* code) = 0;
  virtual const char* maker_code() const = 0;
  virtual void serial(uint64_t& serial) = 0;
  virtual void header_checksums(uint16_t& checksum, uint16_t& inverse) = 0;
  virtual void free_space(int32_t& freeBytes, int32_t& freeEntries) = 0;
  virtual void encoding(uint16_t& encoding) = 0;
  virtual int32_t format(uint16_t slot, uint16_t megabits, uint16_t encoding) = 0;
  virtual int32_t commit() = 0;
  virtual bool open(const std::filesystem::path& path) = 0;
  virtual void close() = 0;
  virtual std::filesystem::path path() const = 0;
  virtual int32_t verify() = 0;
  virtual void probe(const std::filesystem::path& path, CardProbeResult& result) = 0;
};

}  // namespace nimbus::card
