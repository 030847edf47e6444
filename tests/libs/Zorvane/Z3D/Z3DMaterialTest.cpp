// Materials: display-list size and recording order, frozen packets, the draw-time load, texture
// matrices and the change key.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DDisplayList.h"
#include "Z3D/Z3DIndirectBlock.h"
#include "Z3D/Z3DMatReader.h"
#include "Z3D/Z3DPacket.h"
#include "Z3D/Z3DPixelBlock.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTevBlock.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "Z3D/Z3DTexture.h"
#include "Zcore/ZCOArchivePri.h"
#include "Zcore/ZCOErrorText.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tools/fixtures/gx/gx_stream.h"
#include "tools/fixtures/model/mat_writer.h"
#include "tools/fixtures/model/tex_writer.h"

namespace {

using kvr::fixtures::GxStream;
using z3dtest::Bytes;
using z3dtest::MaterialPtr;

class Z3DMaterialTest : public z3dtest::Z3DTest {};

// The smallest kinds: unlit channels, one TEV stage, no indirect block, a fixed pixel kind.
MaterialPtr Smallest() {
  // The tests reach through these pointers directly, as with mTexCoordBlock->setNBTScale, and
  // recording goes from block to block, so the material is handed out only once all five are
  // filled.
  MaterialPtr m(new Z3DMaterial());
  m->mChannelBlock = new Z3DChannelBlockUnlit();
  m->mTexCoordBlock = new Z3DTexCoordBlockStd();
  m->mTevBlock = new Z3DTevBlockS1();
  m->mIndirectBlock = new Z3DIndirectBlockNone();
  m->mPixelBlock = new Z3DPixelBlockOpaque();
  return m;
}

// Records the material through a packet of its own; the bytes of the list.
Bytes Record(Z3DMaterial& m, Z3DMaterialPacket& packet) {
  // recordDisplayList takes no packet, so the order matters: the packet gets a buffer of
  // displayListSize() bytes, becomes the current packet in gZ3DSys, and only then is the list
  // recorded. It stays current afterwards, so a caller can go on with recordDisplayList or apply
  // on the same packet.
  packet.mDisplayListBuffer = m.makeDisplayListBuffer(m.displayListSize());
  EXPECT_NE(packet.mDisplayListBuffer, nullptr);
  gZ3DSys.mCurrentMaterialPacket = &packet;
  m.recordDisplayList();
  // The front pointer is read after recording, because recording switches between two buffers. The
  // returned bytes are a copy that later recordings can't change; mUsed includes the zero padding.
  const Z3DDisplayListBuffer& b = *packet.mDisplayListBuffer;
  return {b.mFront, b.mFront + b.mUsed};
}

// A BP write takes 5 bytes and an XF write of one word takes 9. The smallest material therefore
// gives 7 x 5 + 8 x 5 + 8 x 9 = 147 bytes, padded to 160. The indirect block adds 14 x 5 = 70,
// which makes 217, padded to 224.
TEST_F(Z3DMaterialTest, MaterialRecordsInBlockOrderPaddedTo32) {
  // TEV (order, coordinate scale of coordinate 0xFF, the default stage, no indirect stage), the
  // indirect block, pixel, generation mode (cull mode none written as none), channels, nothing of
  // the texture coordinates, zeros to 32.
  const Bytes tev = GxStream()
                        .bp(0x28387387)
                        .bp(0xFE03FFFF)
                        .bp(0x2E000000)
                        .bp(0x2F000000)
                        .bp(0xC008AFF0)
                        .bp(0xC108BF80)
                        .bp(0x10000000)
                        .data();
  GxStream indirect;
  for (int k = 0; k < 4; ++k) indirect.bp(0xFE03FFFF).bp(0x2E000000).bp(0x2F000000);
  indirect.bp(0x27FFFFFF).bp(0x0F000000);
  const Bytes rest = GxStream()
                         .bp(0xF33F0000)
                         .bp(0xFE00FFE3)
                         .bp(0x41003100)
                         .bp(0x40000017)
                         .bp(0xFE000040)
                         .bp(0x43000040)
                         .bp(0xFE07FC3F)
                         .bp(0x00000000)
                         .xf(0x1009, {0})
                         .xf(0x103F, {0})
                         .xf(0x100C, {0xFFFFFFFF})
                         .xf(0x100D, {0xFFFFFFFF})
                         .xf(0x100E, {0x7FFF})
                         .xf(0x1010, {0x7FFF})
                         .xf(0x100F, {0x7FFF})
                         .xf(0x1011, {0x7FFF})
                         .data();
  for (bool withIndirect : {false, true}) {
    MaterialPtr m = Smallest();
    if (withIndirect) {
      // The assignment that follows would lose the first block, so it is freed before the pointer
      // changes.
      delete m->mIndirectBlock;
      m->mIndirectBlock = new Z3DIndirectBlockFull();
    }
    // The size is an upper bound summed over the blocks, not the length of the recording: 1504
    // bytes are reserved without the indirect block and 1604 with it, while 160 and 224 are used.
    EXPECT_EQ(m->displayListSize(), 96u + 608 + 128 + (withIndirect ? 100 : 0) + 32 + 640);
    m->mChangeKey = 0x1234;
    Z3DMaterialPacket packet;
    const Bytes bytes = Record(*m, packet);
    Bytes expected = tev;
    if (withIndirect) expected.insert(expected.end(), indirect.data().begin(), indirect.data().end());
    expected.insert(expected.end(), rest.begin(), rest.end());
    expected.resize((expected.size() + 31) & ~std::size_t{31}, 0);
    EXPECT_EQ(bytes, expected) << "indirect block " << withIndirect;
    // Recording also hands the material's change key to the packet as its sort key.
    EXPECT_EQ(packet.mSortKey, 0x1234);
    EXPECT_EQ(GDCurrentList, nullptr) << "the list is closed";

    // Recording again writes into the other buffer; the first list stays intact.
    const std::uint8_t* first = packet.mDisplayListBuffer->mFront;
    // Called directly, since Record would give the packet a new buffer and there would be no
    // earlier list to compare with.
    m->recordDisplayList();
    EXPECT_NE(packet.mDisplayListBuffer->mFront, first);
    EXPECT_EQ(Bytes(first, first + expected.size()), expected);
  }
}

// Flag bit 0 of the packet makes recordDisplayList leave before it touches anything: the sort key
// stays 77 instead of becoming 5, the buffers are not switched and no byte is written. The packet
// has a proper buffer, so the flag alone accounts for this.
TEST_F(Z3DMaterialTest, FrozenPacketIsLeftAlone) {
  MaterialPtr m = Smallest();
  m->mChangeKey = 5;
  Z3DMaterialPacket packet;
  packet.mFlags = 1;
  packet.mSortKey = 77;
  packet.mDisplayListBuffer = m->makeDisplayListBuffer(m->displayListSize());
  const std::uint8_t* front = packet.mDisplayListBuffer->mFront;
  gZ3DSys.mCurrentMaterialPacket = &packet;
  m->recordDisplayList();
  EXPECT_EQ(packet.mSortKey, 77);
  EXPECT_EQ(packet.mDisplayListBuffer->mFront, front);
  EXPECT_EQ(packet.mDisplayListBuffer->mUsed, 0u);
}

// Everything the largest material of a file records, in the order of the blocks.
struct Largest {
  // Builds the material from a MAT3 block in host byte order, then prepares what recording looks
  // up: eight textures with palettes in the global texture set, and eight lights in the channel
  // block.
  Largest() {
    block = kvr::fixtures::model::mat3_block(kvr::fixtures::model::largest_material_spec(),
                                             kvr::fixtures::model::ByteOrder::Host);
    Z3DMat3Reader reader(block.data(), static_cast<std::uint32_t>(block.size()));
    ZCOErrorText error;
    material.reset(reader.makeMaterial(nullptr, 0, 0x55100000, &error));
    EXPECT_NE(material, nullptr) << error.text();
    std::vector<kvr::fixtures::TextureImageSpec> specs(
        8, {.format = 9, .width = 32, .height = 32, .paletteFlag = 1, .paletteCount = 256, .imageBytes = 1024});
    textures = kvr::fixtures::model::texture_headers(specs);
    for (int k = 0; k < 8; ++k) {
      ZCOErrorText error;
      // Each 32-byte header is converted in place on its own, as if it were a separate image file;
      // the offsets run from 0 to 224. This has to come before the table is built over the same
      // bytes.
      ZCOArcTables::swapLoadedResource("image.bti", textures.data() + 32 * k, 32, &error);
    }
    set = Z3DTextureTable(8, reinterpret_cast<const ZTLImageHeader*>(textures.data()));
    // The global keeps the address of a member, and the table was built from the address of the
    // header bytes. The object must therefore stay alive and in place while the material records.
    gZ3DSys.mTextureSet = &set;
    for (std::uint32_t k = 0; k < 8; ++k) {
      material->mChannelBlock->setLight(k, new Z3DLightObj{{1, 2, 3}, {0, -1, 0}, {9, 9, 9, 9}, {1, 0, 0}, {1, 0, 0}});
    }
  }
  Bytes block;
  Bytes textures;
  Z3DTextureTable set;
  // Declared last so that it is destroyed first, while the block, the headers and the table still
  // exist.
  MaterialPtr material;
};

TEST_F(Z3DMaterialTest, LargestMaterialFitsItsListAndDecodes) {
  Largest l;
  ASSERT_NE(l.material, nullptr);
  // The parts add up to 3172 bytes. Compared with the smallest material three of them grow, 96 to
  // 320, 128 to 1408 and 32 to 96, while 608 and 640 stay as they are.
  EXPECT_EQ(l.material->displayListSize(), 320u + 608 + 1408 + 100 + 96 + 640);
  std::vector<std::uint32_t> recording;
  // The two hooks below capture nothing, so they reach the local vector through a static pointer,
  // which is set anew on each run.
  static std::vector<std::uint32_t>* seen;
  seen = &recording;
  Z3DPort().setTexMtxRecording = [](std::uint32_t flag) { seen->push_back(flag); };
  // The value 2 can't be confused with the flags 1 and 0 of the other hook, so one vector shows
  // the order of both: span opened, eight matrices, span closed.
  Z3DPort().captureTexMatrix = [](const Z3DModelInstance*, const Z3DTexMatrix*, const void*, std::uint32_t, bool,
                                  const Z3DTexSRT*, const Mtx, const Mtx) { seen->push_back(2); };
  Z3DMaterialPacket packet;
  // No overflow handler: running out of room would stop the test.
  const Bytes bytes = Record(*l.material, packet);
  EXPECT_LE(bytes.size(), packet.mDisplayListBuffer->mCapacity);
  EXPECT_EQ(bytes.size() % 32, 0u);
  EXPECT_EQ(recording, (std::vector<std::uint32_t>{1, 2, 2, 2, 2, 2, 2, 2, 2, 0}))
      << "the eight texture matrices are loaded inside the recording span";
  const nimbus::gx::DecodedGXState& s = z3dtest::decode(bytes);
  EXPECT_EQ(s.tevStageCount, 16);
  EXPECT_EQ(s.texGenCount, 8);
  EXPECT_EQ(s.indStageCount, 4);
  EXPECT_EQ(s.colorChannelCount, 2);
  EXPECT_EQ(s.cullMode, 2u);
  // Several of these checks look at the last light, map, palette, stage and generator, so a loop
  // that stops one short is noticed.
  EXPECT_EQ(s.lights[7].position[2], 3.0f);
  EXPECT_EQ(s.textureMaps[7].width, 32u);
  EXPECT_EQ(s.tluts[7].entryCount, 256);
  EXPECT_EQ(s.tevStages[15].texMap, 7u);
  EXPECT_EQ(s.fogType, 2u);
  EXPECT_EQ(s.fogRangeEnabled, 1);
  EXPECT_EQ(s.depthUpdateEnabled, 0);
  EXPECT_EQ(s.texGens[7].source, 11u);
}

// Filled by the display-list hook, which captures nothing; the test clears it before each part
// that counts calls.
std::vector<std::pair<const void*, std::uint32_t>> gCalls;

TEST_F(Z3DMaterialTest, ApplyPublishesDrawModeCallsTheListAndPublishesTheNbtScale) {
  gCalls.clear();
  Z3DPort().callDisplayList = [](const void* data, std::uint32_t size) { gCalls.emplace_back(data, size); };
  MaterialPtr m = Smallest();
  m->mDrawMode = 4;
  m->mTexCoordBlock->setNBTScale(Z3DNBTScaleInfo{1, {}, {2, 3, 4}});
  Z3DMaterialPacket packet;
  // Only the side effects matter here: the packet now holds a recorded list and is the current
  // one, which is where apply finds it.
  Record(*m, packet);
  m->apply();
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].first, packet.mDisplayListBuffer->mFront);
  // The 147 bytes of the smallest material, padded to 32.
  EXPECT_EQ(gCalls[0].second, 160u);
  EXPECT_EQ(gZ3DSys.mDrawMode, 4u);
  ASSERT_NE(gZ3DNBTScale, nullptr);
  EXPECT_EQ(gZ3DNBTScale[1], 3.0f);

  // Flag bit 1: only the draw mode.
  gCalls.clear();
  // The scale in the texture-coordinate block is still enabled, so if apply went past the draw
  // mode this null would be replaced.
  gZ3DNBTScale = nullptr;
  gZ3DSys.mFlags = 2;
  m->mDrawMode = 2;
  m->apply();
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(gZ3DSys.mDrawMode, 2u);
  EXPECT_EQ(gZ3DNBTScale, nullptr);

  // An NBT scale that is not enabled publishes null.
  gZ3DSys.mFlags = 0;
  // Starts from a non-null pointer, so the null checked below must have been written by apply.
  gZ3DNBTScale = m->mTexCoordBlock->getNBTScale()->mScale;
  // The first field is now 2, which is not zero yet counts as not enabled: a plain test for
  // nonzero would fail here.
  m->mTexCoordBlock->setNBTScale(Z3DNBTScaleInfo{2, {}, {2, 3, 4}});
  m->apply();
  EXPECT_EQ(gZ3DNBTScale, nullptr);
}

// The input becomes the identity only when flag bits 2 and 3 are both set. With one of them or
// neither, the matrix passed to calcTexMatrices is used. The hook gets that model matrix in every
// case, even where the identity is the input.
TEST_F(Z3DMaterialTest, TextureMatrixInputFollowsTheDrawStateFlags) {
  const Mtx model = {{2, 0, 0, 5}, {0, 2, 0, 6}, {0, 0, 2, 7}};
  const Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  static const float* handed;
  Z3DPort().setTexMtxModelMatrix = [](const Mtx m) { handed = &m[0][0]; };
  const struct {
    std::uint32_t flags;
    std::uint8_t mode;
    const Mtx* input;
  } cases[] = {
      {0xC, 2, &identity}, {0xC, 8, &identity}, {0x4, 2, &model}, {0x8, 8, &model}, {0, 2, &model},
  };
  for (const auto& c : cases) {
    MaterialPtr m = Smallest();
    auto* matrix = new Z3DTexMatrix();
    matrix->mInfo.mMode = c.mode;
    m->mTexCoordBlock->setTexMatrix(0, matrix);
    gZ3DSys.mFlags = c.flags;
    handed = nullptr;
    m->calcTexMatrices(model);
    // Compares addresses, not values: the hook must receive the caller's own matrix.
    EXPECT_EQ(handed, &model[0][0]) << "the interpolation learns the model matrix";
    EXPECT_EQ(std::memcmp(matrix->mInput, *c.input, sizeof(Mtx)), 0) << c.flags << " mode " << int(c.mode);
  }
}

// The two top bits of the key are marks. markChanged acts only if both are clear: it copies from
// the source, drops the animator and sets bit 63, so 0x300 becomes 0x8000000000000300. With either
// bit set the material stays as it was.
TEST_F(Z3DMaterialTest, ChangeKeys) {
  Z3DMaterial source;
  source.mDrawMode = 4;
  source.mAuxWord = 7;
  source.mChangeKey = 0x300;
  // Only the address is compared in this test, so any non-null pointer different from the expected
  // null will do.
  auto* animator = reinterpret_cast<Z3DMaterialAnimator*>(&source);

  const struct {
    std::uint64_t key;
    std::uint64_t after;
    bool copied;
  } cases[] = {
      {0xC000000000000000ull, 0xC000000000000000ull, false},
      {0x8000000000000300ull, 0x8000000000000300ull, false},
      {0x4000000000000300ull, 0x4000000000000300ull, false},
      {0x0000000000000300ull, 0x8000000000000300ull, true},
  };
  for (const auto& c : cases) {
    Z3DMaterial m;
    m.mSource = &source;
    m.mChangeKey = c.key;
    m.mAnimator = animator;
    m.markChanged();
    EXPECT_EQ(m.mChangeKey, c.after) << std::hex << c.key;
    // An untouched material keeps its initial draw mode 1 and aux word 0; the source's 4 and 7
    // show that the copy took place.
    EXPECT_EQ(m.mDrawMode, c.copied ? 4u : 1u) << std::hex << c.key;
    EXPECT_EQ(m.mAuxWord, c.copied ? 7u : 0u) << std::hex << c.key;
    EXPECT_EQ(m.mAnimator, c.copied ? nullptr : animator) << std::hex << c.key;
    // A second call does nothing.
    m.mDrawMode = 9;
    // After the first call at least one mark is set in each case, so the 9 must survive; another
    // copy would bring back the source's 4.
    m.markChanged();
    EXPECT_EQ(m.mDrawMode, 9u);
    EXPECT_EQ(m.mChangeKey, c.after);
  }

  MaterialPtr changed = Smallest();
  MaterialPtr copy = Smallest();
  changed->mChangeKey = 0x8000000000000440ull;
  // The copy takes the key without the mark in bit 63, so 0x8000000000000440 arrives as 0x440.
  copy->copyFrom(*changed);
  EXPECT_EQ(copy->mChangeKey, 0x440u);

  // Back to the source: its key, words and blocks.
  MaterialPtr shared = Smallest();
  shared->mChangeKey = 0x500;
  shared->mDrawMode = 2;
  shared->mChannelBlock->setMatColor(0, z3dtest::rgba(0x01020304));
  MaterialPtr own = Smallest();
  own->mSource = shared.get();
  own->mChangeKey = 0x8000000000000500ull;
  // The key comes back without its mark, so by the rule in the table above the next markChanged
  // would copy from the source again.
  own->copyFromSource();
  EXPECT_EQ(own->mChangeKey, 0x500u);
  EXPECT_EQ(own->mDrawMode, 2u);
  // The colour 0x01020304 has 3 as its blue byte, which shows that the contents of the blocks are
  // copied as well as the words.
  EXPECT_EQ(own->mChannelBlock->getMatColor(0)->b, 3);
}

TEST_F(Z3DMaterialTest, ShapeTakesTheGeneratorsMatrices) {
  MaterialPtr m = Smallest();
  Z3DShape shape;
  m->setShape(&shape);
  const Z3DTexCoordGen gen = {1, 4, 39, 0};
  m->mTexCoordBlock->setTexCoord(3, &gen);
  // Runs after the generator is set, because this call is what carries the matrix ids over to the
  // shape. Generator 3 names matrix 39, which lands in entry 3; entry 2, for which the test sets
  // no generator, reads 60.
  m->updateShapeTexMtxIds();
  EXPECT_EQ(shape.mTexMtxIds[3], 39);
  EXPECT_EQ(shape.mTexMtxIds[2], 60);
}

}  // namespace
