// Fuzz target: the GX command decoder over arbitrary streams. Every read stays inside the input (the
// input is copied to a buffer of its exact size, so ASan sees any overread), every draw's data lies
// inside the input, and each decoder call either fails cleanly or makes progress, so a stream is
// always decoded to its end or to its first error.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "nimbus/gx/decode.h"
#include "nimbus/gx/processor_calls.h"
#include "nimbus/gx/state.h"
#include "nimbus/gx/viewport.h"

namespace {

const uint8_t* g_begin = nullptr;
const uint8_t* g_end = nullptr;

// Host memory the stream may name: addresses 0x100 to 0x100 + 4 KiB.
constexpr uint64_t kArenaBase = 0x100;
uint8_t g_arena[4096];

const uint8_t* host_bytes(uint64_t address, uint64_t size) {
  if (address < kArenaBase || address - kArenaBase > sizeof(g_arena) || size > sizeof(g_arena) - (address - kArenaBase)) {
    return nullptr;
  }
  return g_arena + (address - kArenaBase);
}

void check_inside(const uint8_t* p, uint64_t bytes) {
  if (bytes == 0) return;
  if (p < g_begin || p > g_end || static_cast<uint64_t>(g_end - p) < bytes) __builtin_trap();
}

void check_draw(const nimbus::gx::DrawRequest& r) {
  check_inside(r.vertices, uint64_t{r.vertexCount} * r.vertexSize);
  check_inside(r.indices, uint64_t{r.indexCount} * 2);
}

void install() {
  for (size_t i = 0; i < sizeof(g_arena); ++i) g_arena[i] = static_cast<uint8_t>(i * 7);
  nimbus::gx::ProcessorCalls& calls = nimbus::gx::processor_calls();
  calls.host_bytes = host_bytes;
  calls.draw = check_draw;
  calls.active_target_size = [] { return nimbus::gx::Size{1280, 1056}; };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (install(), true);
  (void)installed;
  if (size > 1 << 20) return 0;
  nimbus::gx::decoded_state() = nimbus::gx::DecodedGXState{};
  nimbus::gx::viewport_state() = nimbus::gx::ViewportState{};
  const std::vector<uint8_t> stream(data, data + size);
  g_begin = stream.data();
  g_end = stream.data() + size;
  uint32_t offset = 0;
  while (offset < size) {
    const auto left = static_cast<uint32_t>(size - offset);
    const auto d = nimbus::gx::fifo::try_decode(stream.data() + offset, left);
    if (d.error) {
      if (d.error->message.empty()) __builtin_trap();
      break;
    }
    // A call ends at the range's end or right after a draw-done write: never without progress.
    if (d.result.consumed == 0 || d.result.consumed > left || (d.result.consumed < left && !d.result.drawDone)) {
      __builtin_trap();
    }
    offset += d.result.consumed;
  }
  return 0;
}
