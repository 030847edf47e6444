// Fuzz target of the bound that readers check a zstd frame's stated size against: a frame the
// bound accepts never decodes to more than it, and every whole frame the decoder takes is accepted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "nimbus/zstd_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t bound = 0;
  const bool accepted = nimbus::zstd_frame_output_bound(data, size, bound);

  static ZSTD_DCtx* const context = ZSTD_createDCtx();
  ZSTD_DCtx_reset(context, ZSTD_reset_session_only);
  static std::vector<std::uint8_t> chunk(1 << 16);
  ZSTD_inBuffer in{data, size, 0};
  std::uint64_t produced = 0;
  bool failed = false;
  bool finished = false;
  while (!failed && !finished) {
    ZSTD_outBuffer out{chunk.data(), chunk.size(), 0};
    const std::size_t left = ZSTD_decompressStream(context, &out, &in);
    produced += out.pos;
    if (accepted && produced > bound) std::abort();
    failed = ZSTD_isError(left) != 0;
    // 0: a frame ended; the input must end with it to be one whole frame.
    finished = !failed && left == 0;
    if (!failed && !finished && out.pos == 0 && in.pos == in.size) break;  // cut short
  }
  ZSTD_frameHeader header;
  const bool one_frame = finished && in.pos == size && ZSTD_getFrameHeader(&header, data, size) == 0 &&
                         header.frameType == ZSTD_frame;
  if (one_frame && !accepted) std::abort();
  return 0;
}
