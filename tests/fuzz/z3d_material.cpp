// Fuzz target: MAT3 and MAT2 blocks through the material factory, then every material made is
// recorded into a display list of the size it asks for, which the GX decoder must read to its end;
// it is also copied onto a material of other kinds and its texture matrices are computed.
// Input: the load flags (u32, little-endian), then the block in host order (a tag "MAT2" picks the
// version-2 reader, anything else version 3).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DDisplayList.h"
#include "Z3D/Z3DIndirectBlock.h"
#include "Z3D/Z3DMatReader.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DPacket.h"
#include "Z3D/Z3DPixelBlock.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTevBlock.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "Z3D/Z3DTexture.h"
#include "Zcore/ZCOErrorText.h"
#include "Zmath/ZMath.h"
#include "nimbus/gx/decode.h"
#include "nimbus/gx/state.h"
#include "port/console/gd/gd.h"

namespace {

void Release(Z3DMaterial* m) {
  if (m == nullptr) return;
  Z3DReleaseMaterialParts(*m);
  delete m;
}

// A list that runs out of room is a writer that writes more than its block's command size allows.
void OverflowIsABug() { __builtin_trap(); }

// Two small textures (the first paletted), so that texture numbers 0 and 1 load and others are
// skipped. Headers are consecutive, each one's offsets counted from itself.
struct Textures {
  alignas(32) std::uint8_t bytes[64 + 32 + 64] = {};
  Z3DTextureTable table;
  Textures() {
    for (std::uint32_t k = 0; k < 2; ++k) {
      ZTLImageHeader h{};
      h.format = static_cast<std::uint8_t>(k == 0 ? 9 : 14);
      h.width = 8;
      h.height = 8;
      h.paletteFlag = static_cast<std::uint8_t>(k == 0);
      h.paletteCount = k == 0 ? 16 : 0;
      h.paletteOffset = k == 0 ? 64 : 0;
      h.mipmap = 1;
      h.imageCount = 2;
      h.hostOrder = 0x5A;
      h.imageOffset = 96 - 32 * k;
      std::memcpy(bytes + 32 * k, &h, sizeof h);
    }
    table = Z3DTextureTable(2, reinterpret_cast<const ZTLImageHeader*>(bytes));
  }
};

void Record(Z3DMaterial& m) {
  Z3DMaterialPacket packet;
  packet.mDisplayListBuffer = m.makeDisplayListBuffer(m.displayListSize());
  if (packet.mDisplayListBuffer == nullptr) return;
  gZ3DSys.mCurrentMaterialPacket = &packet;
  m.recordDisplayList();
  gZ3DSys.mCurrentMaterialPacket = nullptr;
  const Z3DDisplayListBuffer& b = *packet.mDisplayListBuffer;
  if (b.mUsed > b.mCapacity) __builtin_trap();
  nimbus::gx::decoded_state() = nimbus::gx::DecodedGXState{};
  if (nimbus::gx::fifo::try_decode(b.mFront, b.mUsed).error) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool once = [] {
    ZMathInitSinCosTable(12);
    GDInstallOverflowHandler(OverflowIsABug);
    return true;
  }();
  (void)once;
  static Textures textures;
  if (size < 4 || size > (1u << 20)) return 0;
  std::uint32_t flags;
  std::memcpy(&flags, data, 4);
  // An exact-size copy, so that a read past the end is caught.
  std::vector<std::uint8_t> block(data + 4, data + size);
  const auto length = static_cast<std::uint32_t>(block.size());
  const bool mat2 = length >= 4 && std::memcmp(block.data(), "MAT2", 4) == 0;
  gZ3DSys = Z3DSys();
  gZ3DSys.mFlags = flags & 0x8000000C;
  gZ3DSys.mTextureSet = &textures.table;
  const auto run = [&](const Z3DMatReader& reader) {
    const std::uint32_t count = reader.materialCount() < 6 ? reader.materialCount() : 6;
    for (std::uint32_t i = 0; i <= count; ++i) {
      delete reader.makeFog(i);
      for (std::uint32_t j = 0; j < 9; ++j) delete reader.makeTexMatrix(i, j);
      ZCOErrorText error;
      Z3DMaterial* m = reader.makeMaterial(nullptr, i, flags, &error);
      if (m == nullptr) continue;
      const Mtx model = {{1, 0, 0, 1}, {0, 2, 0, 2}, {0, 0, 3, 3}};
      m->calcTexMatrices(model);
      Record(*m);
      // Onto the other kinds of every block, and back.
      Z3DMaterial* other = reader.makeMaterial(nullptr, i, flags ^ 0x5510001F, &error);
      if (other != nullptr) {
        other->copyFrom(*m);
        Record(*other);
        m->copyFrom(*other);
        Record(*m);
      }
      Release(other);
      Release(m);
    }
  };
  if (mat2) {
    run(Z3DMat2Reader(block.data(), length));
  } else {
    run(Z3DMat3Reader(block.data(), length));
  }
  return 0;
}
