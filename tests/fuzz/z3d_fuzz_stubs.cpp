// What the model library's units call outside themselves in its fuzz targets: the console OS's
// panic, interrupt lock and cache flush, the command FIFO, and the few GX calls of a shape draw.
// A panic is a finding, and so is an indexed matrix load outside the matrix array bound for it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Zcore/ZCOHeap.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"
#include "port/console/os/os_interrupt.h"
#include "tests/fuzz/z3d_fuzz_stubs.h"

void OSPanic(const char*, int, const char*, ...) { __builtin_trap(); }
int OSBlockInterrupts() { return 0; }
int OSSetInterruptState(int) { return 0; }
void DCStoreDataRange(void*, std::uint32_t) {}
// The targets allocate from the host: nothing lies in a solid heap.
bool ZCOHeap::inSolidHeap(const void*) { return false; }

namespace nimbus::gx::fifo::detail {
Producer g_producer;  // no room: every write takes the slow path
void write_slow(const void*, uint32_t) {}
}  // namespace nimbus::gx::fifo::detail

namespace z3dfuzz {
BoundArray gArrays[26];
}

void GXSetArray(uint32_t attr, const void* base, uint32_t size, uint8_t stride, uint8_t) {
  if (attr < 26) z3dfuzz::gArrays[attr] = {base, size, stride};
}

void GXUploadPosMatrixIndexed(uint16_t index, uint32_t) {
  const z3dfuzz::BoundArray& a = z3dfuzz::gArrays[GX_POS_MTX_ARRAY];
  if (a.base == nullptr || (std::uint64_t{index} + 1) * 48 > a.size) __builtin_trap();
}

void GXUploadPosMatrix(const float[3][4], uint32_t) {}
void GXUploadNrmMatrix(const float[3][4], uint32_t) {}
// The screen texture matrix asks for the projection: a perspective of zeros.
void GXQueryProjection(float record[7]) {
  for (int i = 0; i < 7; ++i) record[i] = 0.0f;
}

// An upper bound of the real sizes (four bytes a texel, each level): the fuzz targets check that
// the loader keeps images inside the file, not the table of formats.
uint32_t GXComputeTexDataSize(uint16_t width, uint16_t height, uint32_t, bool mipmap, uint8_t levels) {
  uint64_t total = 0;
  uint32_t w = width, h = height;
  for (uint32_t level = 0; level < (mipmap ? levels : 1u); ++level) {
    total += uint64_t{w} * h * 4;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
}

int ZCOReportf(const char*, ...) { return 0; }
