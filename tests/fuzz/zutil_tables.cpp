// Fuzz target: the utility module's small tables from outside data. The first byte picks the
// kind: name tables of model files (every name looked up again), or map-file text (symbol
// lookups of several addresses in every section).
#include <cstdint>
#include <string>
#include <vector>

#include "Zutil/ZTLMapFile.h"
#include "Zutil/ZTLNameTable.h"

namespace {

class MemoryLines : public ZTLLineSource {
public:
  MemoryLines(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
  std::int32_t readLine(char* buffer, std::int32_t size) override {
    if (mAt >= mSize) return -1;
    std::int32_t n = 0;
    while (n < size - 1 && mAt < mSize) {
      buffer[n++] = static_cast<char>(mData[mAt++]);
      if (buffer[n - 1] == '\n') break;
    }
    buffer[n] = 0;
    return n;
  }

private:
  const std::uint8_t* mData;
  std::size_t mSize;
  std::size_t mAt = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  if (data[0] % 2 == 0) {
    ZTLNameTable table(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    for (std::uint32_t i = 0; i <= table.mCount; ++i)
      if (const char* name = table.nameAt(i)) table.indexOf(name);
    table.indexOf("");
  } else {
    for (std::uint32_t address : {0x80000000u, 0x80003010u, 0x80004000u, 0xFFFFFFFFu})
      for (std::int32_t section : {-1, 0, 1, 2}) {
        MemoryLines lines(bytes.data(), bytes.size());
        ZTLMapSymbol symbol;
        ZTLFindMapSymbol(lines, address, section, &symbol);
      }
  }
  return 0;
}
