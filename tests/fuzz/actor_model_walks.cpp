// Fuzz target: the actor framework's walks over a loaded model. A model file that loads has its
// display lists' triangles counted, every texture name of its table swapped for a fixed header
// (and a name it lacks), a record hung on every material's shape packet and run in both phases,
// all shape packets hidden and shown, and every material given the first one's texture. Records
// write only into the FIFO, the model's own headers keep pointing at data that exists.
// Input: the load flags (u32, little-endian), then the file as on the disc (the model seeds).
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Camera/PolarSubCamera.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DModelLoader.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"
#include "Zutil/ZTLNameTable.h"
#include "Zutil/ZTLTexture.h"
#include "port/console/os/os.h"
#include "port/main.h"
#include "tests/fuzz/z3d_common/model_input.h"

// What the walked units reach outside the model library: no stage, no camera, no display list
// calls (a record's list is the caller's own).
CPolarSubCamera* gpCamera = nullptr;
TRuvDirector* TRuvDirector::sCurrent = nullptr;
int OSPrintReport(const char*, ...) { return 0; }
namespace port {
void call_display_list(const void*, std::uint32_t) {}
void gd_init_list_watched(GDListObject*, void*, std::uint32_t) {}
}  // namespace port
void GXBegin(std::uint8_t, std::uint8_t, std::uint16_t) {}
void GXEnd() {}
void Z3DSys::resetDrawState() {}

namespace {

void Walk(Z3DModelResource* model) {
  countModelTriangles(model);

  // A header with its image right after it, in host order and in file order.
  alignas(32) std::uint8_t given[64] = {};
  ZTLImageHeader h{};
  h.width = h.height = 4;
  h.imageOffset = 32;
  h.hostOrder = 0x5A;
  std::memcpy(given, &h, sizeof h);
  const std::uint32_t textures = model->mTextures != nullptr ? model->mTextures->mCount : 0;
  for (std::uint32_t j = 0; j < textures && model->mTextureNames != nullptr; ++j) {
    if (const char* name = model->mTextureNames->nameAt(j)) {
      given[25] = (j & 1) != 0 ? 0x5A : 0;
      replaceModelTexture(model, name, reinterpret_cast<const ZTLImageHeader*>(given));
    }
  }
  replaceModelTexture(model, "\x01", reinterpret_cast<const ZTLImageHeader*>(given));

  Z3DModelInstance instance;
  if (!instance.setup(model, 0, 1)) {
    instance.release();
    return;
  }
  GXColor colour{1, 2, 3, 4};
  GXColorS10 tev{5, 6, 7, 8};
  std::vector<TMatCmdRecord*> records;
  for (std::uint32_t m = 0; m <= model->mMaterialCount; ++m) {
    records.push_back(setMatKonstFogRangeCB(&instance, m, m & 3, nullptr));
    records.push_back(setMatTevColor2KonstCB(&instance, m, m & 3, &tev, m & 7, &tev, &colour));
    records.push_back(setMatFogRangeCB(&instance, m));
  }
  for (std::uint32_t s = 0; s < model->mShapeCount && instance.mShapePackets != nullptr; ++s) {
    Z3DShapePacket& packet = instance.mShapePackets[s];
    if (packet.mCallback == nullptr) continue;
    for (std::int32_t phase : {0, 1}) packet.mCallback(&packet, phase);
  }
  clearMaterialPacketFlags(&instance);
  setMaterialPacketFlags(&instance);
  unifyMaterialTexture(&instance);
  for (TMatCmdRecord* r : records) delete r;
  instance.release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool once = [] {
    ZMathInitSinCosTable(12);
    return true;
  }();
  (void)once;
  z3dfuzz::WithModelImage(data, size, [](std::uint8_t* image, std::uint32_t length, std::uint32_t flags) {
    gZ3DSys = Z3DSys();
    ZCOErrorText error;
    Z3DModelResource* model = Z3DModelLoaderDataBase::load(image, length, flags & 0x7FFFFFFF, "fuzz", &error);
    if (model != nullptr) Walk(model);
    Z3DDisposeModelResource(model);
  });
  return 0;
}
