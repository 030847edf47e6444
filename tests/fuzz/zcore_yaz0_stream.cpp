// Fuzz target: the windowed Yaz0 decoder, held to the whole-buffer decoder's results on every call.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Zcore/ZCODecompStream.h"
#include "tests/fuzz/zcore_decode_check.h"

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

// The decoder form the shared check drives; `dst` is exactly as large as may be written.
bool decodeStreamed(const void* src, uint32_t length, void* dst, uint32_t limit, uint32_t skip, uint32_t* written,
                    ZCOErrorText* error) {
  TInput input{static_cast<const uint8_t*>(src), length};
  alignas(32) uint8_t window[ZCODecompStream::kWindowSize];
  std::vector<uint8_t> ring(ZCODecompStream::kRingSize);
  uint32_t count = 0;
  const bool ok = ZCODecompStream::decodeYaz0(fetch, &input, length, window, ring.data(), static_cast<uint8_t*>(dst),
                                              limit, skip, &count, error);
  if (written)
    *written = count;
  const uint32_t decoded = ZCODecompService::decodedLength(src, length);
  const uint32_t promised = skip <= decoded ? (decoded - skip < limit ? decoded - skip : limit) : 0;
  std::vector<uint8_t> expected(promised);
  uint32_t expectedCount = 0;
  const bool expectedOk = ZCODecompService::decodeSZS(src, length, expected.data(), limit, skip, &expectedCount);
  if (ok != expectedOk)
    __builtin_trap();
  if (ok && (count != expectedCount || (count && std::memcmp(expected.data(), dst, count) != 0)))
    __builtin_trap();
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return zcore_fuzz::check(data, size, &decodeStreamed, true);
}
