// Fuzz target: the flag store's game-data block and option block read from a save, in the build
// region the first byte picks; the store is then written back and normalised again.
#include <cstdint>
#include <new>
#include <vector>

#include "System/FlagStore.h"
#include "Zstream/ZSPStream.h"
#include "port/build_info.h"

namespace {
port::Region gRegion = port::Region::US;
}

namespace port {
Region build_region() { return gRegion; }
}  // namespace port
std::int64_t OSTimeNow() { return 0x123456789; }
std::int32_t OSSoundMode() { return 1; }
void OSSetSoundModeValue(std::int32_t) {}
std::int32_t OSQueryPalLanguage() { return 2; }
// The store is made on the stack here, never on an engine heap.
class ZCOHeap;
void* operator new(std::size_t size, ZCOHeap*, int) noexcept { return ::operator new(size, std::nothrow); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  gRegion = static_cast<port::Region>(data[0] % 3);
  // An exact-size copy, so that a read past the end is caught.
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  TFlagStore store;
  ZSPMemoryInputStream game(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  store.readGameData(game);
  // The option block is the 9 bytes after the game-data block.
  ZSPMemoryInputStream options(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  options.skip(TFlagStore::kGameDataSize);
  store.readOptionData(options);
  std::vector<std::uint8_t> out(TFlagStore::kGameDataSize + TFlagStore::kOptionSize);
  ZSPMemoryOutputStream writer(out.data(), static_cast<std::int32_t>(out.size()));
  store.writeGameData(writer);
  store.writeOptionData(writer);
  store.restoreBackup();
  store.setBlueCoin(bytes.empty() ? 0 : bytes[0], bytes.size() > 1 ? bytes[1] : 0);
  store.addCoins(bytes.size() > 2 ? bytes[2] : 0, 1);
  return 0;
}
