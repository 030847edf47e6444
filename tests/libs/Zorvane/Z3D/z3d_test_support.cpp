// Test support of the 3D library.
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"

#include <cstring>

#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DDisplayList.h"
#include "Z3D/Z3DIndirectBlock.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DModelLoader.h"
#include "Z3D/Z3DPixelBlock.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTevBlock.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "Zmath/ZMath.h"
#include "nimbus/gx/decode.h"
#include "nimbus/gx/fifo.h"
#include "tests/nimbus/gx/gx_test_support.h"

namespace z3dtest {

// Gives each test a known library state and owns what the tests allocate. A recorder makes its own
// list the current one and puts the previous one back when it dies, so recorders must be destroyed
// in reverse order of creation. Recorded bytes can then be run through the decoder to inspect the
// state they produce. The fixture resets the shared globals before a test and drops its list,
// hooks and FIFO bytes afterwards.
ListRecorder::ListRecorder(std::uint32_t size)
    : mStorage(new (std::align_val_t{32}) std::uint8_t[size]()), mPrevious(GDCurrentList) {
  GDInitListObject(&mList, mStorage.get(), size);
  GDCurrentList = &mList;
}

ListRecorder::~ListRecorder() {
  // The storage came from an aligned new, so it is released from the pointer and freed with the
  // matching aligned delete.
  GDCurrentList = mPrevious;
  ::operator delete[](mStorage.release(), std::align_val_t{32});
}

Bytes ListRecorder::written() const { return {mList.start, mList.cursor}; }

const nimbus::gx::DecodedGXState& decode(const Bytes& bytes) {
  // The state returned is shared: the next decode resets it, so values needed later must be
  // copied.
  gxtest::reset_decoded_state();
  const auto result = nimbus::gx::fifo::try_decode(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  EXPECT_FALSE(result.error.has_value()) << (result.error ? result.error->message : "");
  return nimbus::gx::decoded_state();
}

void releaseParts(Z3DMaterial& m) {
  // The tests' materials own the lights they were given.
  if (m.mChannelBlock != nullptr) {
    // Exchanging with null hands back the old light, or null, which delete accepts. This must come
    // before the blocks are released.
    for (std::uint32_t i = 0; i < 8; ++i) delete m.mChannelBlock->exchangeLight(i, nullptr);
  }
  Z3DReleaseMaterialParts(m);
}

void MaterialDeleter::operator()(Z3DMaterial* m) const {
  if (m == nullptr) return;
  releaseParts(*m);
  delete m;
}

void resetLibraryState() {
  // Being static, the table is built once per process and not for every test.
  static const bool table = ZMathInitSinCosTable(12);
  ASSERT_TRUE(table);
  gZ3DSys = Z3DSys();
  for (Z3DTexSize& s : gZ3DTexSizes) s = {1, 1, 0, 0};
  gZ3DNBTScale = nullptr;
  gZ3DCalcState = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {1, 1, 1}, {1, 1, 1}};
  gZ3DMatrixLoadKind = 0;
  resetZ3DPort();
  GDCurrentList = nullptr;
  GDInstallOverflowHandler(nullptr);
}

void resetLibrary() {
  resetLibraryState();
  nimbus::gx::fifo::clear_buffer();
  gxtest::reset_decoded_state();
}

AlignedBytes alignedCopy(const Bytes& file) {
  // The extra byte is zero, and it keeps the allocation non-empty for an empty file.
  AlignedBytes image(new (std::align_val_t{32}) std::uint8_t[file.size() + 1]());
  std::memcpy(image.get(), file.data(), file.size());
  return image;
}

LoadedModel::LoadedModel(const Bytes& file, std::uint32_t flags, const char* name) : mImage(alignedCopy(file)) {
  // Loading happens in the body, when mError is already constructed. The image stays a member
  // because it must live as long as the model.
  mModel = Z3DModelLoaderDataBase::load(mImage.get(), static_cast<std::uint32_t>(file.size()), flags, name, &mError);
}

// The model is disposed of in the body, before the members, and so the image, are destroyed.
LoadedModel::~LoadedModel() { Z3DDisposeModelResource(mModel); }

Instance::Instance(Z3DModelResource* model, std::uint32_t views, std::uint32_t setupFlags) {
  // A constructor cannot use ASSERT, which returns a value-less result, so a failed setup is only
  // reported.
  EXPECT_TRUE(setup(model, setupFlags, views));
}

Instance::~Instance() { release(); }

void Z3DTest::SetUp() { resetLibrary(); }

void Z3DTest::TearDown() {
  GDCurrentList = nullptr;
  GDInstallOverflowHandler(nullptr);
  resetZ3DPort();
  nimbus::gx::fifo::clear_buffer();
}

}  // namespace z3dtest
