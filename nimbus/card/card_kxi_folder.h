// A folder of KXI save files presented as a memory card: one file per save, each a directory entry
// followed by the save's data blocks, named after the save's identity.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "nimbus/card/card.h"

namespace nimbus::card {

// Behaves like a 128-megabit card with 2043 data blocks and 127 entries. The folder is listed once
// when opened; files that do not follow the naming and size rules are passed over and never
// touched. Deleted saves are moved into the subfolder "_deleted".
class CardKxiFolder final : public ICard {
 public:
  struct Entry {
    DirectoryEntry entry;
    uint64_t fileSize = 0;  // 64 plus the data blocks
    std::string fileName;   // inside the folder, UTF-8
    bool open = false;
    bool deleted = false;        // a tombstone: it keeps its position until create reuses it
    bool statusChanged = false;  // its entry is to be written back by commit
  };

  void set_identity(const char* gameCode, const char* makerCode) override;
  int32_t open_by_index(int32_t index, FileHandle& handle) override;
  int32_t open_by_name(const char* name, FileHandle& handle) override;
  int32_t create_file(const char* name, uint32_t size, FileHandle& handle) override;
  int32_t close_file(FileHandle& handle) override;
  int32_t delete_by_index(int32_t index) override;
  int32_t delete_by_name(const char* name) override;
  void delete_by_handle(FileHandle& handle) override { delete_by_index(handle.index); }
  int32_t rename_file(const char* oldName, const char* newName) override;
  int32_t write(FileHandle& handle, const void* data, int32_t length) override;
  int32_t read(FileHandle& handle, void* buffer, int32_t length) override;
  void seek(FileHandle& handle, int32_t offset, int32_t mode) override;
  int32_t get_status(int32_t index, CARDStatRecord& status) override;
  int32_t get_status_of_handle(const FileHandle& handle, CARDStatRecord& status) override {
    return get_status(handle.index, status);
  }
  int32_t set_status(int32_t index, const CARDStatRecord& status) override;
  int32_t set_status_of_handle(const FileHandle& handle, const CARDStatRecord& status) override {
    return set_status(handle.index, status);
  }
  void set_game_code(const char* code) override { mIdentity.set_game_code(code, false); }
  const char* game_code() const override { return mIdentity.game_code(); }
  void set_maker_code(const char* code) override { mIdentity.set_maker_code(code, false); }
  const char* maker_code() const override { return mIdentity.maker_code(); }
  void serial(uint64_t& serial) override { serial = 0; }
  void header_checksums(uint16_t& checksum, uint16_t& inverse) override { checksum = inverse = 0; }
  void free_space(int32_t& freeBytes, int32_t& freeEntries) override;
  void encoding(uint16_t& encoding) override { encoding = mEncoding; }
  int32_t format(uint16_t slot, uint16_t megabits, uint16_t encoding) override;
  int32_t commit() override;
  bool open(const std::filesystem::path& folder) override;
  void close() override;
  std::filesystem::path path() const override { return {}; }
  int32_t verify() override { return mState; }
  void probe(const std::filesystem::path& path, CardProbeResult& result) override;

  const std::vector<Entry>& listing() const { return mListing; }

 private:
  Entry* listed(int32_t index);
  int32_t find_listed(std::string_view name) const;
  std::filesystem::path path_of(const Entry& entry) const { return mFolder / entry.fileName; }
  int32_t transfer(const FileHandle& handle, int32_t length, Entry*& entry);
  void forget_if_gone(Entry& e);

  std::vector<Entry> mListing;
  std::filesystem::path mFolder;
  int32_t mState = kResultNoCard;  // 0 usable, -3 no folder, -5 input or output failure, -6 too many files
  uint16_t mEncoding = 0;
  CardIdentity mIdentity;
};

// "{maker}-{game}-{name}.kxi" with bytes below 0x20 and <>:"/\|?* made underscores; empty unless
// the codes have 4 and 2 characters, the name at most 32, and none holds a NUL.
std::string canonical_kxi_name(std::string_view gameCode, std::string_view makerCode, std::string_view name);
bool is_canonical_kxi_name(std::string_view fileName);
// 0 when nothing is at the path (links are not followed), -7 when anything is, -5 when the path
// cannot be inspected.
int32_t check_path_free(const std::filesystem::path& path);

}  // namespace nimbus::card
