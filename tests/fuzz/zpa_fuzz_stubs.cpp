// What the particle units call outside themselves in the fuzz tree: an arena in place of the engine
// heaps (released whole after each input), reports that print nothing, no disc, and GX calls that
// do nothing. Texture data sizes are a stand-in that never understates one: four bytes a texel of
// the image rounded up to whole 8 x 8 tiles, for every mipmap level.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "Zcore/ZCOFileLoader.h"
#include "Zparticle/ZPAHeap.h"
#include "nimbus/gx/gx.h"

namespace {

std::vector<void*>& arena() {
  static std::vector<void*> blocks;
  return blocks;
}

// Serves each allocation entry point below. Returns null when the host has no memory, and null is
// not recorded. The caller never frees the block itself; it lives until the arena is released.
void* arenaAlloc(std::uint32_t size, std::int32_t alignment) {
  // A negative alignment counts by its magnitude, so -32 gives 32. Widening to 64 bits before the
  // negation keeps the most negative 32-bit value from overflowing.
  std::size_t a = alignment < 0 ? static_cast<std::size_t>(-static_cast<std::int64_t>(alignment)) : static_cast<std::size_t>(alignment);
  // The floor of 16 also covers alignment 0, which would otherwise divide by zero in the next
  // step.
  if (a < 16) a = 16;
  // The size is rounded up to a multiple of the alignment, as aligned_alloc traditionally
  // requires: 20 bytes at alignment 32 become (20 + 31) / 32 * 32 = 32.
  void* p = std::aligned_alloc(a, (std::size_t{size} + a - 1) / a * a);
  if (p != nullptr) arena().push_back(p);
  return p;
}

}  // namespace

// Call this only once every object that uses arena memory has been destroyed; the resource target
// does so after its bank and system have gone out of scope.
void zpaFuzzReleaseArena() {
  for (void* p : arena()) std::free(p);
  // Without the clear, the next release would free the same pointers again.
  arena().clear();
}

void* ZPAAlloc(ZCOHeap*, std::uint32_t size, std::int32_t alignment) { return arenaAlloc(size, alignment); }
ZCOHeap* ZPACurrentHeap() { return nullptr; }
// The arena's address is only a non-null token for a pool that was created. The pool functions
// here ignore it, and it must not be read as a real pool.
ZPAPool* ZPAPoolCreate(ZCOHeap*, std::uint32_t) { return reinterpret_cast<ZPAPool*>(&arena()); }
void* ZPAPoolAlloc(ZPAPool*, std::uint32_t size, std::int32_t alignment) { return arenaAlloc(size, alignment); }
// Blocks taken from a pool outlive it and go with the rest of the arena.
void ZPAPoolDestroy(ZPAPool*) {}
std::uint32_t ZPAPoolOverhead() { return 0; }

int ZCOReportf(const char*, ...) { return 0; }
void OSPanic(const char*, int, const char*, ...) { std::abort(); }
void DCStoreDataRange(void*, std::uint32_t) {}
void DCFlushDataRange(void*, std::uint32_t) {}
// Because this form is noexcept, a null result makes the new expression yield null without running
// the constructor. The block belongs to the arena, so a plain delete on it would lead to a second
// free.
void* operator new(std::size_t size, std::int32_t alignment) noexcept { return arenaAlloc(static_cast<std::uint32_t>(size), alignment); }
void* operator new[](std::size_t size, std::int32_t alignment) noexcept { return arenaAlloc(static_cast<std::uint32_t>(size), alignment); }
void* ZCOFileLoader::getResourceByPath(const char*) { return nullptr; }
std::uint32_t ZCOFileLoader::getResourceSize(const void*, ZCOArchive*) { return 0xFFFFFFFFu; }

// A 9 x 8 image rounds up to 16 x 8, so one level counts 16 * 8 * 4 = 512 bytes, and three mipmap
// levels count 1536 because each is charged as much as the largest.
uint32_t GXComputeTexDataSize(uint16_t width, uint16_t height, uint32_t, bool mipmap, uint8_t levels) {
  const std::uint64_t level0 = ((width + 7u) / 8u * 8u) * std::uint64_t{(height + 7u) / 8u * 8u} * 4u;
  const std::uint64_t total = level0 * (mipmap && levels > 1 ? levels : 1);
  // The largest image, 65535 x 65535, rounds to 65536 x 65536 and needs 2^34 bytes for one level.
  // Hence the 64-bit arithmetic, and the clamp in place of a wrap to a small number.
  return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
}
void GXSetupTexObj(GXTextureObject*, void*, uint16_t, uint16_t, uint32_t, uint32_t, uint32_t, bool) {}
void GXSetupTexObjWithTlut(GXTextureObject*, void*, uint16_t, uint16_t, uint32_t, uint32_t, uint32_t, bool, uint32_t) {}
void GXSetupTexObjLOD(GXTextureObject*, uint32_t, uint32_t, float, float, float, bool, bool, uint32_t) {}
void GXUploadTexObj(GXTextureObject*, uint32_t) {}
void GXSetupTlutObj(GXTlutObject*, void*, uint32_t, uint16_t) {}
void GXUploadTlut(GXTlutObject*, uint32_t) {}
void GXBegin(uint8_t, uint8_t, uint16_t) {}
void GXEnd() {}
// The state calls from here on drop their arguments unread, so an odd enum or matrix value goes
// unnoticed at this boundary; only the code that computes it is exercised.
void GXResetVtxDescriptor() {}
void GXDescribeVtxAttr(uint32_t, uint32_t) {}
void GXDefineVtxAttrFormat(uint32_t, uint32_t, uint32_t, uint32_t, uint8_t) {}
void GXSelectPosMatrix(uint32_t) {}
void GXUploadPosMatrix(const float[3][4], uint32_t) {}
void GXUploadTexMatrix(const float[3][4], uint32_t, uint32_t) {}
void GXSetColorChannelCount(uint32_t) {}
void GXConfigureColorChannel(uint32_t, bool, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void GXClearTevIndirect(uint32_t) {}
void GXSetCoplanarMode(bool) {}
void GXSetBlendState(uint32_t, uint32_t, uint32_t, uint32_t) {}
void GXSetAlphaTest(uint32_t, uint8_t, uint32_t, uint32_t, uint8_t) {}
void GXSetDepthTest(bool, uint32_t, bool) {}
void GXSetZCompareBeforeTex(bool) {}
void GXEnableAlphaWrite(bool) {}
void GXEnableColorWrite(bool) {}
void GXSetFaceCulling(uint32_t) {}
void GXSetClipping(uint32_t) {}
void GXSetPointDiameter(uint8_t, uint32_t) {}
void GXSetLineThickness(uint8_t, uint32_t) {}
void GXSetTexGenCount(uint32_t) {}
void GXSetTevStageCount(uint32_t) {}
void GXSetIndStageCount(uint32_t) {}
void GXConfigureTexCoordGen(uint32_t, uint32_t, uint32_t, uint32_t, bool, uint32_t) {}
void GXSetTexCoordOffsets(uint32_t, bool, bool) {}
void GXSetTevColorInputs(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void GXSetTevAlphaInputs(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void GXSetTevColorCombine(uint32_t, uint32_t, uint32_t, uint32_t, bool, uint32_t) {}
void GXSetTevAlphaCombine(uint32_t, uint32_t, uint32_t, uint32_t, bool, uint32_t) {}
void GXSetTevStageSources(uint32_t, uint32_t, uint32_t, uint32_t) {}
void GXSetTevRegColor(uint32_t, GXColor) {}
void GXSetIndStageSources(uint32_t, uint32_t, uint32_t) {}
void GXSetIndCoordScale(uint32_t, uint32_t, uint32_t) {}
void GXSetIndirectMatrix(uint32_t, const float[2][3], int8_t) {}
void GXSetTevIndirectStage(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool, bool, uint32_t) {}

// Vertex data goes to a small block that starts over whenever it is full.
namespace nimbus::gx::fifo::detail {
namespace {
uint8_t gBlock[4096];
}  // namespace
Producer g_producer = {gBlock, 0, sizeof gBlock};
// The write that found no room is dropped, not stored. Resetting the length is what lets the
// following writes use the block again; nothing here reads its contents back.
void write_slow(const void*, uint32_t) { g_producer.length = 0; }
}  // namespace nimbus::gx::fifo::detail
