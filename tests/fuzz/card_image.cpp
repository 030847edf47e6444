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
    std::memcpy(m.header.bytes.data(), &image[0], kBlockSize);
    std::memcpy(m.dirs[0].data(), &image[kBlockSize], kBlockSize);
    std::memcpy(m.dirs[1].data(), &image[2 * kBlockSize], kBlockSize);
    std::memcpy(m.maps[0].data(), &image[3 * kBlockSize], kBlockSize);
    std::memcpy(m.maps[1].data(), &image[4 * kBlockSize], kBlockSize);
    m.header.update_checksums();
    for (int i = 0; i < 2; ++i) {
      m.dirs[i].update_checksums();
      m.maps[i].update_checksums();
    }
    std::memcpy(&image[0], m.header.bytes.data(), kBlockSize);
    std::memcpy(&image[kBlockSize], m.dirs[0].data(), kBlockSize);
    std::memcpy(&image[2 * kBlockSize], m.dirs[1].data(), kBlockSize);
    std::memcpy(&image[3 * kBlockSize], m.maps[0].data(), kBlockSize);
    std::memcpy(&image[4 * kBlockSize], m.maps[1].data(), kBlockSize);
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
