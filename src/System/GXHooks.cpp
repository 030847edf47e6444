#include "System/GXHooks.h"

#include <new>

#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "Zscene/ZSGPort.h"
#include "port/main.h"

void installModelDisplayLists() { Z3DPort().callDisplayList = &port::call_display_list; }

namespace {

// A buffer that cannot get its buckets is no buffer: the draw buffer keeps null and draws nothing.
Z3DPacketBuffer* newPacketBuffer(std::uint32_t buckets) {
  auto* buffer = new (std::nothrow) Z3DPacketBuffer();
  if (buffer != nullptr && !buffer->setup(buckets)) {
    delete buffer;
    buffer = nullptr;
  }
  return buffer;
}

}  // namespace

void installSceneDrawBuffers() {
  ZSGModelLibrary& lib = ZSGModels();
  lib.newPacketBuffer = &newPacketBuffer;
  lib.clearPacketBuffer = [](Z3DPacketBuffer* buffer) { buffer->clear(); };
  lib.drawPacketBuffer = [](Z3DPacketBuffer* buffer) { buffer->drawAll(); };
  lib.setOpaqueBuffer = [](Z3DPacketBuffer* buffer) { gZ3DSys.mOpaqueBuffer = buffer; };
  lib.setTranslucentBuffer = [](Z3DPacketBuffer* buffer) { gZ3DSys.mTranslucentBuffer = buffer; };
  lib.setDrawMode = [](std::uint32_t mode) { gZ3DSys.mDrawMode = mode; };
  lib.setViewMatrix = [](const Mtx view) { MTXCopyMatrix(view, gZ3DSys.mViewMatrix); };
  lib.resetDrawState = [] { gZ3DSys.resetDrawState(); };
}
