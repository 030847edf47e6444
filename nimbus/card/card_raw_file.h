// A whole memory card kept in one raw image file, in the card's own layout.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "nimbus/card/card.h"

namespace nimbus::io {
class AtomicFileWriter;
}

namespace nimbus::card {

// Metadata (header, directories, maps) is held in memory and changed there; file data never is.
// Every data write and every commit of changed metadata rewrites the image through the atomic
// writer, so the image on disk is always the old or the new whole. An image whose metadata or
// size does not hold up is refused (-6) and never written, except by format.
class CardRawFile final : public ICard {
 public:
  CardRawFile();
  CardRawFile(CardRawFile&& other) noexcept;
  // Closes this card first (pending metadata is committed).
  CardRawFile& operator=(CardRawFile&& other) noexcept;
  ~CardRawFile() override;

  void set_identity(const char* gameCode, const char* makerCode) override;
  int32_t open_by_index(int32_t index, FileHandle& handle) override;
  int32_t open_by_name(const char* name, FileHandle& handle) override;
  int32_t create_file(const char* name, uint32_t size, FileHandle& handle) override;
  int32_t close_file(FileHandle& handle) override;
  int32_t delete_by_index(int32_t index) override;
  int32_t delete_by_name(const char* name) override;
  void delete_by_handle(FileHandle& handle) override;
  int32_t rename_file(const char* oldName, const char* newName) override;
  int32_t write(FileHandle& handle, const void* data, int32_t length) override;
  int32_t read(FileHandle& handle, void* buffer, int32_t length) override;
  void seek(FileHandle& handle, int32_t offset, int32_t mode) override;
  int32_t get_status(int32_t index, CARDStatRecord& status) override;
  int32_t get_status_of_handle(const FileHandle& handle, CARDStatRecord& status) override;
  int32_t set_status(int32_t index, const CARDStatRecord& status) override;
  int32_t set_status_of_handle(const FileHandle& handle, const CARDStatRecord& status) override;
  void set_game_code(const char* code) override { mIdentity.set_game_code(code, true); }
  const char* game_code() const override { return mIdentity.game_code(); }
  void set_maker_code(const char* code) override { mIdentity.set_maker_code(code, true); }
  const char* maker_code() const override { return mIdentity.maker_code(); }
  void serial(uint64_t& serial) override { serial = mMeta.header.serial(); }
  void header_checksums(uint16_t& checksum, uint16_t& inverse) override;
  void free_space(int32_t& freeBytes, int32_t& freeEntries) override;
  void encoding(uint16_t& encoding) override { encoding = mMeta.header.encoding(); }
  int32_t format(uint16_t slot, uint16_t megabits, uint16_t encoding) override;
  int32_t commit() override;
  bool open(const std::filesystem::path& path) override;
  void close() override;
  std::filesystem::path path() const override { return mPath; }
  int32_t verify() override { return ensure_loaded(); }
  void probe(const std::filesystem::path& path, CardProbeResult& result) override;

  // Files of the identity in directory order: {index, 0}, index -1 after the last. They read the
  // directory as held: run verify first.
  FileHandle first_file() const;
  FileHandle next_file(const FileHandle& handle) const;
  std::optional<std::array<char, kNameLength>> file_name(const FileHandle& handle) const;

  // The KXI image of a file (its entry and data): its size, written only when the buffer holds
  // it; 0 on failure.
  uint64_t export_kxi(const char* name, uint8_t* buffer, uint64_t capacity);
  // Adds a KXI image as a file under the image's own identity; with `replace`, a file of that name
  // is replaced. True when everything was written.
  bool import_kxi(const uint8_t* image, uint64_t size, bool replace);

  // The first-use load: picks the current metadata copies and checks the card. 0, -3 without an
  // image, -6 for a card whose checksums, capacity or size do not hold up.
  int32_t ensure_loaded();

 private:
  static constexpr int32_t kUnchecked = 1;

  void load_copies();
  int32_t check_health(bool withSize);
  void repair_legacy_image();
  void stage_metadata(const DirectoryBlock& dir, const AllocationMap& map);
  bool write_metadata(io::AtomicFileWriter& writer) const;
  void reopen();
  const DirectoryEntry* used_entry(int32_t index) const;
  int32_t delete_entry(int32_t index);
  int32_t transfer(FileHandle& handle, uint8_t* buffer, const uint8_t* data, int32_t length);
  int32_t chain_blocks(const DirectoryEntry& entry, int64_t position, int64_t length, std::vector<uint16_t>& blocks) const;

  CardMetadata mMeta;
  std::filesystem::path mPath;
  BackingFile mFile;
  uint32_t mBlockCount = kDefaultMegabits * 16u;
  CardIdentity mIdentity;
  bool mUnwritten = false;
  bool mLoaded = false;
  int32_t mHealth = kUnchecked;  // the result of the card checks since the last load
};

// The raw image ("MemoryCard{A|B}.{region}.raw") or card folder ("{region}/Card {A|B}") of the
// other emulator for a slot, below its user folder in the XDG data home; empty when not there.
std::string find_nautilo_card_path(int32_t slot, const std::string& region, bool folder);

}  // namespace nimbus::card
