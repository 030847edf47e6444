// Fuzz target: a KXI image imported into a small blank card and exported back (the two must agree),
// and the same bytes as a file in a KXI folder, listed, read, written, renamed and deleted.
#include <cstdint>
#include <cstring>
#include <vector>

#include "nimbus/card/card_kxi_folder.h"
#include "nimbus/card/card_raw_file.h"
#include "tests/fuzz/card_fuzz_input.h"

using namespace nimbus::card;

namespace {

// A formatted 2-megabit card, made once.
const std::vector<std::uint8_t>& blank_card() {
  // Formatting happens on the first call only; later inputs reuse the bytes held in memory.
  static const std::vector<std::uint8_t> bytes = [] {
    const std::filesystem::path path = card_fuzz::work_folder() / "blank.raw";
    {
      // The inner scope destroys the card before the file is opened again for reading.
      CardRawFile card;
      card.open(path);
      card.format(0, 2, 0);
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    // Two megabits are 256 KiB, which makes 32 blocks of 8 KiB; a shorter file traps.
    std::vector<std::uint8_t> out(32 * kBlockSize);
    if (f == nullptr || std::fread(out.data(), 1, out.size(), f) != out.size()) __builtin_trap();
    std::fclose(f);
    return out;
  }();
  return bytes;
}

void import_and_export(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path path = card_fuzz::work_folder() / "card.raw";
  // Each input starts from the blank image again, so no earlier import can take up space or clash
  // by name.
  if (!card_fuzz::put(path, blank_card().data(), blank_card().size())) return;
  CardRawFile card;
  if (!card.open(path) || card.verify() != kResultReady || !card.import_kxi(data, size, true)) return;
  DirectoryEntry entry;
  // Copies a whole entry without a size test, so it relies on import_kxi having refused anything
  // shorter.
  std::memcpy(entry.bytes.data(), data, kEntrySize);
  const std::string name(entry.name());
  std::vector<std::uint8_t> back(size);
  // An empty card takes the file at block 5, where a KXI file's entry puts it.
  if (card.export_kxi(name.c_str(), back.data(), back.size()) != size) __builtin_trap();
  // These two bytes may differ after the import, so they take the input's values; every other byte
  // has to come back unchanged.
  back[0x36] = data[0x36];
  back[0x37] = data[0x37];
  if (std::memcmp(back.data(), data, size) != 0) __builtin_trap();
}

void list_folder(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path folder = card_fuzz::work_folder() / "Card A";
  std::filesystem::create_directories(folder);
  // This name stays when the input is too short for an entry or its entry yields no canonical
  // name, so such bytes still reach the folder reader.
  std::string fileName = "7Q-ABCE-x.kxi";
  if (size >= kEntrySize) {
    DirectoryEntry entry;
    std::memcpy(entry.bytes.data(), data, kEntrySize);
    const std::string canonical = canonical_kxi_name(entry.game_code(), entry.maker_code(), entry.name());
    if (!canonical.empty()) fileName = canonical;
  }
  if (!card_fuzz::put(folder / fileName, data, size)) return;
  CardKxiFolder card;
  card.set_identity("ABCE", "7Q");
  if (!card.open(folder)) return;
  std::vector<std::uint8_t> buffer(2 * kBlockSize);
  for (std::size_t i = 0; i < card.listing().size(); ++i) {
    FileHandle h;
    // A listed file may still fail to open; it is skipped and the rest are tried.
    if (card.open_by_index(static_cast<std::int32_t>(i), h) != kResultReady) continue;
    CARDStatRecord status;
    card.get_status(h.index, status);
    card.read(h, buffer.data(), static_cast<std::int32_t>(buffer.size()));
    card.seek(h, 10, 2);
    card.write(h, buffer.data(), 10);
    // The status goes back as it was read except for this field.
    status.iconAddress = 0;
    card.set_status(h.index, status);
    card.commit();
    card.close_file(h);
  }
  // These results are ignored on purpose: "x" or index 0 may not exist, and the calls must cope
  // with that too.
  FileHandle h;
  card.open_by_name("x", h);
  card.rename_file("x", "y");
  card.delete_by_index(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  card_fuzz::quiet_log();
  blank_card();
  std::error_code ec;
  // Clears only what the two passes write. With an error code, a path that is not there yet does
  // not throw.
  std::filesystem::remove(card_fuzz::work_folder() / "card.raw", ec);
  std::filesystem::remove_all(card_fuzz::work_folder() / "Card A", ec);
  import_and_export(data, size);
  list_folder(data, size);
  return 0;
}
