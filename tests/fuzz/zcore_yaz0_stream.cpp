// Fuzz target: the windowed Yaz0 decoder against the whole-buffer one, under a skip and a limit.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Zcore/ZCODecompService.h"
#include "Zcore/ZCODecompStream.h"

namespace {

struct TInput {
  const uint8_t* data;
  uint32_t length;
};

// Delivers `count` bytes and, like an ARAM transfer, fills the rest of the 32-byte unit.
bool fetch(void* context, uint32_t offset, uint8_t* into, uint32_t count) {
  const auto* input = static_cast<const TInput*>(context);
  if (offset > input->length || count > input->length - offset)
    __builtin_trap();
  std::memcpy(into, input->data + offset, count);
  std::memset(into + count, 0xA5, ((count + 31) & ~31u) - count);
  return true;
}

}  // namespace

// Input: u16 skip, u32 limit (little-endian), then the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint32_t kMostOutput = 1u << 20;
  if (size < 6 || size > 0x100000)
    return 0;
  uint16_t skip;
  uint32_t limit;
  std::memcpy(&skip, data, 2);
  std::memcpy(&limit, data + 2, 4);
  TInput input{data + 6, uint32_t(size - 6)};
  const uint32_t decoded = ZCODecompService::decodedLength(input.data, input.length);
  if (decoded > kMostOutput)
    return 0;
  const uint32_t count = skip <= decoded ? (decoded - skip < limit ? decoded - skip : limit) : 0;

  // Each buffer is exactly as large as the decoder may write.
  std::vector<uint8_t> expected(count);
  const bool expectedOk = ZCODecompService::decodeSZS(input.data, input.length, expected.data(), limit, skip);
  alignas(32) uint8_t window[ZCODecompStream::kWindowSize];
  std::vector<uint8_t> ring(ZCODecompStream::kRingSize);
  std::vector<uint8_t> out(count);
  uint32_t written = 0;
  ZCOErrorText error;
  const bool ok = ZCODecompStream::decodeYaz0(fetch, &input, input.length, window, ring.data(), out.data(), limit,
                                              skip, &written, &error);
  if (ok != expectedOk)
    __builtin_trap();
  if (ok && (written != count || (count && std::memcmp(out.data(), expected.data(), count) != 0)))
    __builtin_trap();
  return 0;
}
