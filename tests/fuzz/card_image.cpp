// Fuzz target: a raw card image opened, checked and used as the CARD API would: every file listed,
// read and exported, then a create, a write, a rename and a delete committed. Inputs whose last
// byte is odd get fresh checksums on their system blocks first, so that mutated directories and
// block maps reach the chain walks instead of stopping at the checksum test.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "nimbus/card/card_raw_file.h"
#include "tests/fuzz/card_fuzz_input.h"

using namespace nimbus::card;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  card_fuzz::quiet_log();
  card_fuzz::fresh_folder();
  const std::filesystem::path path = card_fuzz::work_folder() / "card.raw";
  std::vector<std::uint8_t> image(data, data + size);
  if (size >= kSystemBlocks * kBlockSize && (data[size - 1] & 1) != 0) {
    CardMetadata m;
    for (std::uint32_t b = 0; b < kSystemBlocks; ++b) {
      std::memcpy(m.system_block(b), &image[b * kBlockSize], kBlockSize);
    }
    m.header.update_checksums();
    for (int i = 0; i < 2; ++i) {
      m.dirs[i].update_checksums();
      m.maps[i].update_checksums();
    }
    for (std::uint32_t b = 0; b < kSystemBlocks; ++b) {
      std::memcpy(&image[b * kBlockSize], m.system_block(b), kBlockSize);
    }
  }
  if (!card_fuzz::put(path, image.data(), image.size())) return 0;
  CardRawFile card;
  card.set_identity("ABCE", "7Q");
  if (!card.open(path) || card.verify() != kResultReady) return 0;

  std::vector<std::uint8_t> buffer(64 + 8 * kBlockSize);
  for (FileHandle h = card.first_file(); h.index != -1; h = card.next_file(h)) {
    CARDStatRecord status;
    card.get_status(h.index, status);
    const auto name = card.file_name(h);
    card.seek(h, 0, 0);
    card.read(h, buffer.data(), static_cast<std::int32_t>(std::min<std::uint32_t>(status.length, 8 * kBlockSize)));
    card.seek(h, 100, 2);
    card.read(h, buffer.data(), 100);
    if (name) {
      const std::string text(name->data(), strnlen(name->data(), name->size()));
      card.export_kxi(text.c_str(), buffer.data(), buffer.size());
    }
  }
  FileHandle h;
  if (card.create_file("fuzz", kBlockSize, h) == kResultReady) {
    card.write(h, buffer.data(), 100);
    card.rename_file("fuzz", "fuzzed");
  }
  card.delete_by_index(0);
  card.commit();
  int32_t freeBytes = 0;
  int32_t freeEntries = 0;
  card.free_space(freeBytes, freeEntries);
  return 0;
}
