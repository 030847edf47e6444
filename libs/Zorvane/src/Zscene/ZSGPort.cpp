// The default hooks: a headless console.
#include "Zscene/ZSGPort.h"

#include <atomic>

#include "nimbus/gx/gx.h"

namespace {

// Read by whichever thread waits for a retrace.
std::atomic<std::uint32_t> sRetraces{0};

// Builds the hook table that is in force until an owner replaces entries: a retrace counter that
// moves only when awaitRetrace is called, video calls that do nothing, and texture-copy calls
// forwarded to GX. ZSGPort() and ZSGModels() hand out process-wide tables by reference, so a hook
// is installed by assigning an entry and takes effect at the next call through it. The entries are
// plain function pointers, so any state, such as the counter, has to sit outside them.
ZSGPortHooks defaultHooks() {
  ZSGPortHooks h{};
  h.retraceCount = [] { return sRetraces.load(); };
  h.awaitRetrace = [] { sRetraces.fetch_add(1); };
  h.nextField = []() -> std::uint32_t { return 1; };
  h.configureMode = [](const ZSGRenderMode&) {};
  h.queueFrameBuffer = [](void*) {};
  h.setBlanking = [](bool) {};
  h.commitSettings = [] {};
  h.copyDisplay = [](void*, bool) {};
  h.widenCameraAspect = [](float*) {};
  h.widenOrthoSpan = [](float*, float*) {};
  h.copySource = [](std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height) {
    GXSetTexCopySource(left, top, width, height);
  };
  h.copyDestination = [](std::uint32_t width, std::uint32_t height, std::uint32_t format, bool mipmap) {
    GXSetTexCopyTarget(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), format, mipmap ? 1 : 0);
  };
  h.copyClear = [](std::uint32_t color, std::uint32_t depth) {
    // The top byte goes to the first field: 0x11223344 gives 0x11, 0x22, 0x33, 0x44.
    GXSetEfbClearValues(GXColor{static_cast<std::uint8_t>(color >> 24), static_cast<std::uint8_t>(color >> 16),
                                static_cast<std::uint8_t>(color >> 8), static_cast<std::uint8_t>(color)},
                        depth);
  };
  h.copyTex = [](void* image, bool clear) { GXCopyTex(image, clear ? 1 : 0); };
  return h;
}

ZSGPortHooks sHooks = defaultHooks();
// Value-initialised, so its entries start null and have to be tested before a call.
ZSGModelLibrary sModels{};

}  // namespace

ZSGPortHooks& ZSGPort() { return sHooks; }

void resetZSGPort() {
  // Entries an owner installed are lost here; the model library's table is left as it is.
  sHooks = defaultHooks();
  sRetraces.store(0);
}

ZSGModelLibrary& ZSGModels() { return sModels; }

float ZSGYScaleFactor(std::uint16_t fbHeight, std::uint16_t targetHeight) {
  // Keeps a mode with no lines from dividing by zero.
  if (fbHeight == 0) return 1.0f;
  return static_cast<float>(targetHeight) / static_cast<float>(fbHeight);
}

std::uint32_t ZSGXfbLineCount(std::uint16_t fbHeight, float scale) {
  // Adding 0.5 before the cut rounds to nearest, so a product just under 480 gives 480, not 479.
  return static_cast<std::uint32_t>(static_cast<float>(fbHeight) * scale + 0.5f);
}

ZSGTexObjInfo ZSGTexObjectInfo(const GXTextureObject& object) {
  return {GXQueryTexObjData(&object),
          static_cast<std::uint16_t>(GXQueryTexObjWidth(&object)),
          static_cast<std::uint16_t>(GXQueryTexObjHeight(&object)),
          GXQueryTexObjFmt(&object),
          GXQueryTexObjWrapS(&object),
          GXQueryTexObjWrapT(&object),
          GXQueryTexObjMipMap(&object)};
}
