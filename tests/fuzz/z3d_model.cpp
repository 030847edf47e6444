// Fuzz target: whole model and material-table files through the in-place swap and the loader.
// A model that loads is loaded again from the converted image, set up as an instance, posed,
// viewed and drawn through a packet buffer: every display list it calls must lie inside the file
// or be a list the library recorded (which the GX decoder must read to its end), every array it
// binds from the file must lie inside the file, and every indexed matrix load must stay inside the
// matrix array bound for it. Material-table files load the same way.
// Input: the load flags (u32, little-endian), then the file as on the disc.
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DModelLoader.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"
#include "nimbus/gx/decode.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/state.h"
#include "port/console/gd/gd.h"
#include "tests/fuzz/z3d_common/model_input.h"
#include "tests/fuzz/z3d_fuzz_stubs.h"

namespace {

const std::uint8_t* gImage = nullptr;
std::uint32_t gLength = 0;

bool InsideImage(const void* data, std::uint32_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  return p >= gImage && p <= gImage + gLength && size <= static_cast<std::uint32_t>(gImage + gLength - p);
}

void CallList(const void* data, std::uint32_t size) {
  if (InsideImage(data, size)) return;  // a shape's list of the file: the GX decoder's own fuzz target
  nimbus::gx::decoded_state() = nimbus::gx::DecodedGXState{};
  if (nimbus::gx::fifo::try_decode(static_cast<const std::uint8_t*>(data), size).error) __builtin_trap();
}

void ArraySized(std::uint32_t, const void* base, std::uint32_t size) {
  if (base != nullptr && !InsideImage(base, size)) __builtin_trap();
}

void NrmIndexed(std::uint16_t index, std::uint32_t) {
  const z3dfuzz::BoundArray& a = z3dfuzz::gArrays[GX_NRM_MTX_ARRAY];
  if (a.base == nullptr || (std::uint64_t{index} + 1) * 36 > a.size) __builtin_trap();
}

void OverflowIsABug() { __builtin_trap(); }

void Draw(Z3DModelResource* model, std::uint32_t flags) {
  Z3DModelInstance instance;
  Z3DPacketBuffer buffer;
  if (!instance.setup(model, flags & Z3DModelInstance::kSharedDisplayLists, 1) || !buffer.setup(4)) {
    instance.release();
    return;
  }
  buffer.mSortMode = flags >> 29;  // modes 0 to 7
  gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = &buffer;
  instance.mFlags = flags & 0x1;
  Z3DMakeRotTransMatrix(0x1234, 0x2345, 0x3456, 1, 2, -8, gZ3DSys.mViewMatrix);
  for (int frame = 0; frame < 2; ++frame) {
    instance.calcJoints();
    instance.calcView();
    buffer.drawAll();
    buffer.clear();
    instance.calcJointsAlt();
    instance.submit();
    instance.calcView();
    buffer.drawAll();
    buffer.clear();
  }
  std::int32_t path[64];
  instance.jointIndexPath(path, 64);
  buffer.release();
  instance.release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool once = [] {
    ZMathInitSinCosTable(12);
    GDInstallOverflowHandler(OverflowIsABug);
    return true;
  }();
  (void)once;
  z3dfuzz::WithModelImage(data, size, [](std::uint8_t* image, std::uint32_t length, std::uint32_t flags) {
    gImage = image;
    gLength = length;
    gZ3DSys = Z3DSys();
    resetZ3DPort();
    Z3DPort().callDisplayList = CallList;
    Z3DPort().setArraySized = ArraySized;
    Z3DPort().loadNrmMatrixIndexed = NrmIndexed;
    for (z3dfuzz::BoundArray& a : z3dfuzz::gArrays) a = {};

    ZCOErrorText error;
    Z3DModelResource* model = Z3DModelLoaderDataBase::load(image, length, flags & 0x7FFFFFFF, "fuzz", &error);
    if (model != nullptr) {
      Z3DModelResource* again = Z3DModelLoaderDataBase::load(image, length, flags & 0x7FFFFFFF, "fuzz", &error);
      if (again == nullptr) __builtin_trap();  // the converted image reads the same
      Z3DDisposeModelResource(again);
      Draw(model, flags);
    }
    Z3DDisposeModelResource(model);
    Z3DDisposeMaterialTable(Z3DModelLoaderDataBase::loadMaterialTable(image, length, "fuzz", &error));
  });
  return 0;
}
