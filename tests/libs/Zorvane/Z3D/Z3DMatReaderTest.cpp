// MAT3 and MAT2 readers: block kinds from flags and records, the values every block receives, the
// indirect-record rule, shared-record counts and refused blocks and materials.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DIndirectBlock.h"
#include "Z3D/Z3DMatReader.h"
#include "Z3D/Z3DPixelBlock.h"
#include "Z3D/Z3DTevBlock.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "Zcore/ZCOErrorText.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tools/fixtures/model/mat_writer.h"

namespace {

namespace fx = kvr::fixtures::model;
using fx::ByteOrder;
using z3dtest::Bytes;
using z3dtest::MaterialPtr;

// Writes MAT3 and MAT2 blocks from a description, reads them back and checks the material that
// results. In such a block a material goes through the remap table to a record, and the record
// holds indexes into tables of values; the tests check both the resolved values and the defaults
// used where an index is absent. The flags, together with the record, decide which kind of block
// the material gets, and the kind limits what it can store. A material or block with bad data must
// be refused as a whole, with an exact message. Make and Make3 serve the cases that should
// succeed, while the refusal tests call the reader directly.
class Z3DMatReaderTest : public z3dtest::Z3DTest {};

// A null first argument makes the reader create the material, which the returned pointer then
// owns. The check here does not stop the test, because gtest's ASSERT macros need a function
// returning void, so callers test the pointer before using it.
MaterialPtr Make(const Z3DMatReader& reader, std::uint32_t i, std::uint32_t flags) {
  ZCOErrorText error;
  MaterialPtr m(reader.makeMaterial(nullptr, i, flags, &error));
  EXPECT_NE(m, nullptr) << error.text();
  return m;
}

// The block's bytes and the reader are gone when this returns. The material may therefore hold
// copies only, never pointers into the block.
MaterialPtr Make3(const fx::MatBlockSpec& spec, std::uint32_t flags, std::uint32_t i = 0) {
  const Bytes block = fx::mat3_block(spec, ByteOrder::Host);
  return Make(Z3DMat3Reader(block.data(), static_cast<std::uint32_t>(block.size())), i, flags);
}

TEST_F(Z3DMatReaderTest, StageCountAndFlagsChooseTheTevBlock) {
  // The kind has to hold the largest of the stage count, the number of textures and the minimum at
  // bit 16 of the flags, rounded up to 1, 2, 4 or 16. One stage with three textures needs 3 and
  // gets the four-stage kind, yet its stage count stays 1. Without an index the count plays no
  // part in the choice and then fills the kind: a minimum of 3 gives the four-stage kind and 4
  // stages.
  const struct {
    const char* name;
    std::uint8_t stageEntry;  // kNone8: no stage-count index
    int textures;
    std::uint32_t flags;
    std::uint32_t kind;
    std::uint8_t stages;
  } cases[] = {
      {"stage count 1 and three textures", 1, 3, 0, Z3DTevBlockS4::kKind, 1},
      {"the same with a minimum of 16 in the flags", 1, 3, 16u << 16, Z3DTevBlockS16::kKind, 1},
      {"stage count 0, no textures, no minimum", 0, 0, 0, Z3DTevBlockS1::kKind, 1},
      {"two stages", 2, 0, 0, Z3DTevBlockS2::kKind, 2},
      {"five stages", 5, 0, 0, Z3DTevBlockS16::kKind, 5},
      // Counts above 16, from the file or the flags, are clamped: the material still gets a block.
      {"a stage count of 20", 20, 0, 0, Z3DTevBlockS16::kKind, 16},
      {"a minimum of 31", 2, 0, 31u << 16, Z3DTevBlockS16::kKind, 2},
      {"no stage-count index", fx::kNone8, 0, 0, Z3DTevBlockS1::kKind, 1},
      {"no stage-count index with a minimum of 3", fx::kNone8, 0, 3u << 16, Z3DTevBlockS4::kKind, 4},
  };
  for (const auto& c : cases) {
    fx::MatBlockSpec spec;
    fx::MaterialRecord r;
    // The record holds a position in the count table, not the count itself, so the table gets one
    // entry and the record points to entry 0.
    if (c.stageEntry != fx::kNone8) {
      spec.tables.tevStageCounts = {c.stageEntry};
      r.tevStageCount = 0;
    }
    for (int k = 0; k < c.textures; ++k) {
      // Numbers start at 10 so that they differ from the indexes 0 to 2. A reader that stored the
      // index instead of the table's value would fail the check below.
      spec.tables.texNumbers.push_back(static_cast<std::uint16_t>(10 + k));
      r.texNumbers[k] = static_cast<std::uint16_t>(k);
    }
    spec.records = {r};
    MaterialPtr m = Make3(spec, c.flags);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(m->mTevBlock->kind(), c.kind) << c.name;
    EXPECT_EQ(m->mTevBlock->getTevStageNum(), c.stages) << c.name;
    for (int k = 0; k < c.textures; ++k) EXPECT_EQ(m->mTevBlock->getTexNo(k), 10 + k) << c.name;
  }
}

TEST_F(Z3DMatReaderTest, FlagsAndDrawModeChooseTheOtherBlocks) {
  // Bit 30 of the flags asks for the lit channel block and bit 24 for the full indirect block.
  // With no flags the draw mode alone picks the pixel block: 1 and 3 opaque, 2 cutout, 4
  // translucent, and 8, which matches none of these, the full kind. In the first row the flags
  // override draw mode 1 and give the full kind too.
  const struct {
    std::uint32_t flags;
    std::uint8_t drawMode;
    std::uint32_t channel, pixel, indirect, tev;
  } cases[] = {
      {0x55100000, 1, Z3DChannelBlockLit::kKind, Z3DPixelBlockFull::kKind, Z3DIndirectBlockFull::kKind,
       Z3DTevBlockS16::kKind},
      {0, 1, Z3DChannelBlockUnlit::kKind, Z3DPixelBlockOpaque::kKind, Z3DIndirectBlockNone::kKind,
       Z3DTevBlockS1::kKind},
      {0, 2, Z3DChannelBlockUnlit::kKind, Z3DPixelBlockCutout::kKind, Z3DIndirectBlockNone::kKind,
       Z3DTevBlockS1::kKind},
      {0, 3, Z3DChannelBlockUnlit::kKind, Z3DPixelBlockOpaque::kKind, Z3DIndirectBlockNone::kKind,
       Z3DTevBlockS1::kKind},
      {0, 4, Z3DChannelBlockUnlit::kKind, Z3DPixelBlockTranslucent::kKind, Z3DIndirectBlockNone::kKind,
       Z3DTevBlockS1::kKind},
      {0, 8, Z3DChannelBlockUnlit::kKind, Z3DPixelBlockFull::kKind, Z3DIndirectBlockNone::kKind,
       Z3DTevBlockS1::kKind},
      {0x40000000, 1, Z3DChannelBlockLit::kKind, Z3DPixelBlockOpaque::kKind, Z3DIndirectBlockNone::kKind,
       Z3DTevBlockS1::kKind},
      {0x01000000, 1, Z3DChannelBlockUnlit::kKind, Z3DPixelBlockOpaque::kKind, Z3DIndirectBlockFull::kKind,
       Z3DTevBlockS1::kKind},
  };
  for (const auto& c : cases) {
    fx::MatBlockSpec spec;
    spec.records = {fx::MaterialRecord{}};
    spec.records[0].drawMode = c.drawMode;
    MaterialPtr m = Make3(spec, c.flags);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mChannelBlock->kind(), c.channel) << std::hex << c.flags << " " << int(c.drawMode);
    EXPECT_EQ(m->mPixelBlock->kind(), c.pixel) << std::hex << c.flags << " " << int(c.drawMode);
    EXPECT_EQ(m->mIndirectBlock->kind(), c.indirect) << std::hex << c.flags;
    EXPECT_EQ(m->mTevBlock->kind(), c.tev) << std::hex << c.flags;
    EXPECT_EQ(m->mDrawMode, c.drawMode);
    EXPECT_EQ(m->mIndex, 0);
  }
}

TEST_F(Z3DMatReaderTest, ChannelRecordsPackIntoControls) {
  // The record's fields are lighting on (bit 1), material source (bit 0), light mask, diffuse
  // function (bits 7-8), attenuation function and ambient source (bit 6). Lights 0-3 go to bits
  // 2-5 and lights 4-7 to bits 11-14. Attenuation sets bit 9 unless it is 2, and bit 10 unless it
  // is 0. Row one: 0x02 + 0x04 + 0x80 + 0x400 + 0x800 = 0x0C86, where the ambient source 0xFF
  // counts as 0.
  const struct {
    fx::ChannelRecord record;
    std::uint16_t control;
  } cases[] = {
      {{1, 0, 0x11, 1, 2, 0xFF}, 0x0C86},  // lights 0 and 4, diffuse 1, bit 9 clear for function 2
      {{0, 1, 0x80, 3, 0, 1}, 0x4241},     // no attenuation: no diffuse function
      {{1, 1, 0x0F, 2, 1, 0}, 0x073F},
  };
  for (const auto& c : cases) {
    fx::MatBlockSpec spec;
    spec.tables.channels = {c.record};
    spec.records = {fx::MaterialRecord{}};
    // Channel 1 has no index, so it takes the default record: diffuse 2 gives 0x100 and
    // attenuation 2 gives 0x400, together 0x0500.
    spec.records[0].channels = {0, fx::kNone16, 0, 0};
    MaterialPtr m = Make3(spec, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(*m->mChannelBlock->getColorChan(0), c.control) << std::hex << c.control;
    EXPECT_EQ(*m->mChannelBlock->getColorChan(1), 0x0500) << "the default record {0, 0, 0, 2, 2, 0}";
  }
}

TEST_F(Z3DMatReaderTest, EveryBlockReceivesTheRecordsValues) {
  const fx::MatBlockSpec spec = fx::largest_material_spec();
  for (ByteOrder order : {ByteOrder::Host}) {
    const Bytes block = fx::mat3_block(spec, order);
    Z3DMat3Reader reader(block.data(), static_cast<std::uint32_t>(block.size()));
    // These flags select the kinds with the most storage. With smaller ones, many of the getters
    // below would have no value to answer.
    MaterialPtr m = Make(reader, 0, 0x55100000);
    ASSERT_NE(m, nullptr);
    Z3DChannelBlock& ch = *m->mChannelBlock;
    EXPECT_EQ(ch.getColorChanNum(), 2);
    EXPECT_EQ(ch.getCullMode(), 2);
    EXPECT_EQ(ch.getMatColor(0)->g, 0x40);
    EXPECT_EQ(ch.getAmbColor(1)->a, 0x04);
    EXPECT_EQ(*ch.getColorChan(0), 1 << 1 | 0xF << 2 | 1 << 7 | 1 << 9 | 1 << 10 | 0xF << 11);
    EXPECT_EQ(*ch.getColorChan(3), 1 | 1 << 1 | 0xF << 2 | 1 << 6 | 2 << 7 | 1 << 10);

    Z3DTexCoordBlock& tc = *m->mTexCoordBlock;
    EXPECT_EQ(tc.getTexGenNum(), 8u);
    EXPECT_EQ(tc.getTexCoord(5)->mSource, 9);
    // Texture matrices are numbered from 30 in steps of three, so generator 5 selects 30 + 3 x 5 =
    // 45.
    EXPECT_EQ(tc.getTexCoord(5)->mMatrix, 45);
    ASSERT_NE(tc.getTexMatrix(6), nullptr);
    EXPECT_EQ(tc.getTexMatrix(6)->mInfo.mProjection, 0);
    EXPECT_EQ(tc.getTexMatrix(6)->mInfo.mMode, 6);
    EXPECT_EQ(tc.getTexMatrix(6)->mInfo.mSRT.mScaleS, 7.0f);
    EXPECT_EQ(tc.getTexMatrix(6)->mInfo.mSRT.mTransT, 0.75f);
    EXPECT_EQ(tc.getTexMatrix(6)->mInfo.mEffect[3][3], 1.0f);
    EXPECT_EQ(tc.getNBTScale()->mEnable, 1);
    EXPECT_EQ(tc.getNBTScale()->mScale[2], 4.0f);

    Z3DTevBlock& tev = *m->mTevBlock;
    EXPECT_EQ(tev.getTevStageNum(), 16);
    EXPECT_EQ(tev.getTexNo(7), 7);
    EXPECT_EQ(tev.getTevOrder(13)->mTexMap, 5);
    EXPECT_EQ(tev.getTevOrder(13)->mChannel, 5);
    // Stage 3: colour 8, 0xA, 0xC, 0xF, subtract, clamp; alpha 4-7; swap modes raster 3, texture 0.
    EXPECT_EQ(tev.getTevStage(3)->colorValue(), 0xFu | 0xCu << 4 | 0xAu << 8 | 8u << 12 | 1u << 18 | 1u << 19);
    // The swap selections occupy the low four bits: raster 3 in bits 0-1 and texture 0 in bits
    // 2-3. The inputs 4, 5, 6, 7 run downwards from bit 13.
    EXPECT_EQ(tev.getTevStage(3)->alphaValue(), 3u | 7u << 4 | 6u << 7 | 5u << 10 | 4u << 13 | 1u << 19);
    EXPECT_EQ(tev.getTevStage(3)->mBytes[0], 0xC6);
    EXPECT_EQ(tev.getTevColor(2)->r, 20);
    // TEV colours are signed and wider than a byte. 300 would come back as 44 if it passed through
    // eight bits.
    EXPECT_EQ(tev.getTevColor(2)->b, 300);
    EXPECT_EQ(tev.getKonstColor(3)->r, 3);
    // A swap table takes two bits for each component, with red at the top and alpha at the bottom.
    EXPECT_EQ(*tev.getSwapTable(2), 2 << 6 | 1 << 4 | 2 << 2 | 3);
    EXPECT_EQ(tev.getKonstColorSel(14), 0x0C + 2);
    EXPECT_EQ(tev.getKonstAlphaSel(15), 0x1C + 3);
    EXPECT_EQ(tev.getIndTevStage(6)->mIndStage, 2);
    EXPECT_EQ(tev.getIndTevStage(6)->mMatrix, 1);

    Z3DIndirectBlock& ind = *m->mIndirectBlock;
    EXPECT_EQ(ind.getIndStageNum(), 4);
    EXPECT_EQ(ind.getIndTexOrder(1)->mTexMap, 6);
    EXPECT_EQ(ind.getIndTexCoordScale(3)->mScaleT, 4);
    EXPECT_EQ(ind.getIndTexMatrix(2)->mMatrix[1][1], 0.5f);
    EXPECT_EQ(ind.getIndTexMatrix(2)->mScaleExponent, 1);

    Z3DPixelBlock& px = *m->mPixelBlock;
    ASSERT_NE(px.getFog(), nullptr);
    EXPECT_EQ(px.getFog()->mType, 2);
    EXPECT_EQ(px.getFog()->mCenter, 320);
    EXPECT_EQ(px.getFog()->mFarZ, 10000.0f);
    EXPECT_EQ(px.getFog()->mAdjTable[9], 0x109);
    EXPECT_EQ(px.getAlphaTest()->mId, 4 << 5 | 1 << 3 | 6);
    EXPECT_EQ(px.getAlphaTest()->mRef0, 0x20);
    EXPECT_EQ(px.getAlphaTest()->mRef1, 0xF0);
    EXPECT_EQ(px.getBlend()->mLogicOp, 3);
    // Enabled, function 3 and no depth write make 0x16.
    EXPECT_EQ(*px.getDepthMode(), 1 << 4 | 3 << 1 | 0);
    EXPECT_EQ(px.getDepthCompareLoc(), 1);
    EXPECT_EQ(px.getDither(), 1);
    EXPECT_EQ(m->mDrawMode, 4u);

    // makeFog and makeTexMatrix build single objects outside a material. The caller owns them, so
    // they go straight into unique pointers.
    std::unique_ptr<Z3DFogParams> fog(reader.makeFog(0));
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->mStartZ, 100.0f);
    std::unique_ptr<Z3DTexMatrix> matrix(reader.makeTexMatrix(0, 2));
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->mInfo.mSRT.mScaleS, 3.0f);
    EXPECT_EQ(reader.makeTexMatrix(0, 8), nullptr) << "entries 8 and 9 are not read";
  }
}

TEST_F(Z3DMatReaderTest, DefaultsWhereARecordNamesNothing) {
  fx::MatBlockSpec spec;
  spec.records = {fx::MaterialRecord{}};
  // The large kinds are chosen here too, so that a default can be read back for each slot, up to
  // stage 15 and coordinate 7.
  MaterialPtr m = Make3(spec, 0x55100000);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->mChannelBlock->getCullMode(), 0xFF);
  EXPECT_EQ(m->mChannelBlock->getMatColor(1)->a, 0xFF);
  EXPECT_EQ(m->mChannelBlock->getAmbColor(0)->r, 0x32);
  EXPECT_EQ(m->mTexCoordBlock->getTexCoord(7)->mMatrix, 60);
  EXPECT_EQ(m->mTexCoordBlock->getTexMatrix(0), nullptr);
  // 0xFFFF stands for no value in the texture number, and likewise in the alpha test id and the
  // depth mode below.
  EXPECT_EQ(m->mTevBlock->getTexNo(0), 0xFFFF);
  // The reader does store this zero: a two-stage block that was never given TEV colours writes
  // 0xFF for the components, as the TwoStageBlockCommands test shows.
  EXPECT_EQ(m->mTevBlock->getTevColor(0)->r, 0) << "a TEV colour without index is (0, 0, 0, 0)";
  EXPECT_EQ(m->mTevBlock->getKonstColor(3)->g, 0xFF);
  // 0x1B is 0, 1, 2, 3 from the top, which leaves the components in their own order.
  EXPECT_EQ(*m->mTevBlock->getSwapTable(3), 0x1B);
  EXPECT_EQ(m->mTevBlock->getTevStage(0)->colorValue(), 0x08AFF0u);
  EXPECT_EQ(m->mTevBlock->getTevStageNum(), 16) << "no index: 0xFF, clamped to the kind";
  EXPECT_EQ(m->mPixelBlock->getFog(), nullptr);
  EXPECT_EQ(m->mPixelBlock->getAlphaTest()->mId, 0xFFFF);
  EXPECT_EQ(m->mPixelBlock->getBlend()->mDstFactor, 5);
  EXPECT_EQ(*m->mPixelBlock->getDepthMode(), 0xFFFF);
  EXPECT_EQ(m->mIndirectBlock->getIndStageNum(), 0);
}

TEST_F(Z3DMatReaderTest, IndirectRecordsDependOnTheNameTableOffset) {
  fx::MatBlockSpec spec;
  spec.records = {fx::MaterialRecord{}};
  spec.tables.tevStageCounts = {2};
  spec.records[0].tevStageCount = 0;
  fx::IndirectRecord ind;
  ind.stageCount = 3;
  ind.tevStages[1][3] = 5;
  spec.indirect = {ind};
  const Bytes written = fx::mat3_block(spec, ByteOrder::Host);
  const std::uint32_t indirect = fx::get_u32(written, fx::kMat3IndirectOffset, ByteOrder::Host);
  // The indirect records are read only if their offset less the name table's offset is above 4, in
  // unsigned 32-bit arithmetic. A difference of 4 means none and 5 means present. With names at
  // 0xFFFFFFF0 the subtraction wraps to the indirect offset plus 16, which passes as well.
  const struct {
    const char* name;
    std::uint32_t names;
    std::uint8_t stages;
  } cases[] = {
      {"4 bytes past the name table: none", indirect - 4, 0},
      {"5 bytes past: read", indirect - 5, 3},
      {"before the name table (the difference wraps): read", 0xFFFFFFF0, 3},
  };
  for (const auto& c : cases) {
    Bytes block = written;
    // Only the offset in the header changes; the records stay in place. The reader must still
    // build the material when the name offset points far outside the block.
    fx::set_u32(block, fx::kMat3NamesOffset, c.names, ByteOrder::Host);
    Z3DMat3Reader reader(block.data(), static_cast<std::uint32_t>(block.size()));
    MaterialPtr m = Make(reader, 0, 0x01000000);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(m->mIndirectBlock->getIndStageNum(), c.stages) << c.name;
    EXPECT_EQ(m->mTevBlock->getIndTevStage(1)->mMatrix, c.stages != 0 ? 5 : 0) << c.name;
  }
  // An invalid record gives the defaults.
  spec.indirect[0].valid = 0;
  MaterialPtr m = Make3(spec, 0x01000000);
  EXPECT_EQ(m->mIndirectBlock->getIndStageNum(), 0);
  EXPECT_EQ(m->mTevBlock->getIndTevStage(1)->mMatrix, 0);
}

TEST_F(Z3DMatReaderTest, SharedRecordsCount) {
  // This is not a count of distinct records: {1, 0, 2} names three and gives 1, while {0, 1, 2, 0,
  // 1} gives 3. MAT2 answers the length of the remap table instead, 5 for that second list.
  const struct {
    std::vector<std::uint16_t> remap;
    std::uint16_t unique;
  } cases[] = {{{0, 1, 2, 0, 1}, 3}, {{0, 0}, 1}, {{0, 1}, 2}, {{1, 0, 2}, 1}};
  for (const auto& c : cases) {
    fx::MatBlockSpec spec;
    // Three records are written in each case, enough for the highest remap entry used, 2.
    spec.records.resize(3);
    spec.remap = c.remap;
    const Bytes block = fx::mat3_block(spec, ByteOrder::Host);
    Z3DMat3Reader reader(block.data(), static_cast<std::uint32_t>(block.size()));
    EXPECT_EQ(reader.uniqueCount(), c.unique);
    const Bytes block2 = fx::mat2_block(spec, ByteOrder::Host);
    EXPECT_EQ(Z3DMat2Reader(block2.data(), static_cast<std::uint32_t>(block2.size())).uniqueCount(), c.remap.size())
        << "MAT2: the material count";
  }
}

TEST_F(Z3DMatReaderTest, Mat2HasNoAmbientColoursAndNoIndirectData) {
  fx::MatBlockSpec spec = fx::largest_material_spec();
  const Bytes block = fx::mat2_block(spec, ByteOrder::Host);
  Z3DMat2Reader reader(block.data(), static_cast<std::uint32_t>(block.size()));
  ASSERT_TRUE(reader.valid()) << reader.error();
  MaterialPtr m = Make(reader, 0, 0x55100000);
  ASSERT_NE(m, nullptr);
  // The specification does contain ambient colours, and the MAT3 test reads them back. Here the
  // reader sets none, so the value the lit block was created with remains. The indirect stages are
  // likewise left at 0 despite the full kind.
  EXPECT_EQ(m->mChannelBlock->getAmbColor(1)->r, 0x32) << "the lit block keeps its default";
  EXPECT_EQ(m->mIndirectBlock->getIndStageNum(), 0);
  EXPECT_EQ(m->mTevBlock->getIndTevStage(6)->mIndStage, 0);
  EXPECT_EQ(m->mChannelBlock->getMatColor(0)->g, 0x40);
  EXPECT_EQ(m->mTevBlock->getTevStageNum(), 16);
  EXPECT_EQ(m->mTexCoordBlock->getTexMatrix(6)->mInfo.mSRT.mScaleS, 7.0f);
  EXPECT_EQ(m->mPixelBlock->getFog()->mNearZ, 1.0f);
  EXPECT_EQ(*m->mPixelBlock->getDepthMode(), 0x16);
}

TEST_F(Z3DMatReaderTest, BadMaterialsAreRefusedWithTheReason) {
  // Builds a specification with one record and one material colour, then applies the case's edit.
  // The single colour makes index 1 the first one past the end of that table.
  const auto one = [](auto edit) {
    fx::MatBlockSpec spec;
    spec.records = {fx::MaterialRecord{}};
    spec.tables.matColors = {{1, 2, 3, 4}};
    edit(spec);
    return spec;
  };
  const struct {
    const char* name;
    fx::MatBlockSpec spec;
    std::string message;
  } cases[] = {
      {"a colour index past its table", one([](fx::MatBlockSpec& s) { s.records[0].matColors[1] = 1; }),
       "MAT3: material 0: material colour index 1 is past the end of its table (1 entries)"},
      {"an index into an absent table", one([](fx::MatBlockSpec& s) { s.records[0].fog = 0; }),
       "MAT3: material 0: fog index 0 is past the end of its table (0 entries)"},
      {"a TEV stage description past its table", one([](fx::MatBlockSpec& s) {
         s.tables.tevStageCounts = {2};
         s.records[0].tevStageCount = 0;
         s.records[0].tevStages[1] = 3;
       }),
       "MAT3: material 0: TEV stage index 3 is past the end of its table (0 entries)"},
      {"a record outside the records", one([](fx::MatBlockSpec& s) { s.remap = {4}; }),
       "MAT3: material 0 uses record 4, the block holds 1"},
      {"an alpha test no hardware has", one([](fx::MatBlockSpec& s) {
         // The entry is compare 0, reference 0, operation, compare 1, reference 1, and the message
         // leaves the references out. Compare 9 does not fit its three bits: packed at bit 5 it
         // would spill into bit 8 of the id.
         s.tables.alphaTests = {{9, 0, 0, 7, 0}};
         s.records[0].alphaTest = 0;
       }),
       "MAT3: material 0: alpha test {9, 0, 7} is no alpha test (compares 0-7, operation 0-3)"},
      {"a depth function past 7", one([](fx::MatBlockSpec& s) {
         // Packed at bit 1, function 8 would become 0x10, which is the enable bit, so it has to be
         // caught before packing.
         s.tables.depthModes = {{1, 8, 1}};
         s.records[0].depthMode = 0;
       }),
       "MAT3: material 0: depth mode {1, 8, 1} is no depth mode (enable 0-1, function 0-7, update 0-1)"},
  };
  for (const auto& c : cases) {
    const Bytes block = fx::mat3_block(c.spec, ByteOrder::Host);
    Z3DMat3Reader reader(block.data(), static_cast<std::uint32_t>(block.size()));
    ZCOErrorText error;
    Z3DMaterial target;
    // The caller supplies the material this time, so that its state after the failure can be seen.
    // The TEV block pointer must still be null, which means that the indexes and values are
    // checked before it is created.
    EXPECT_EQ(reader.makeMaterial(&target, 0, 0x55100000, &error), nullptr) << c.name;
    EXPECT_EQ(std::string(error.text()), c.message) << c.name;
    EXPECT_EQ(target.mTevBlock, nullptr) << c.name << ": nothing made";
  }
  // Material indexes past the count.
  const Bytes block = fx::mat3_block(one([](fx::MatBlockSpec&) {}), ByteOrder::Host);
  Z3DMat3Reader reader(block.data(), static_cast<std::uint32_t>(block.size()));
  ZCOErrorText error;
  // Indexes run from 0, so 1 is the first invalid one for a block with a single material.
  EXPECT_EQ(reader.makeMaterial(nullptr, 1, 0, &error), nullptr);
  EXPECT_EQ(std::string(error.text()), "MAT3: there is no material 1 of 1");
}

TEST_F(Z3DMatReaderTest, UnreadableBlocksAreRefused) {
  fx::MatBlockSpec spec;
  spec.records = {fx::MaterialRecord{}, fx::MaterialRecord{}};
  const Bytes good = fx::mat3_block(spec, ByteOrder::Host);
  // An edit can change the bytes, the length passed to the reader, or both. The length and the
  // size field at offset 4 are separate values, and each has to cover the 0x84-byte header.
  const struct {
    const char* name;
    std::function<void(Bytes&, std::uint32_t&)> edit;
    std::string message;
  } cases[] = {
      {"shorter than the header", [](Bytes&, std::uint32_t& length) { length = 0x83; },
       "MAT3: the block needs a 0x84-byte header, 0x83 bytes are given"},
      {"a size field below the header", [](Bytes& b, std::uint32_t&) { fx::set_u32(b, 4, 0x80, ByteOrder::Host); },
       "MAT3: the block's size 0x80 is smaller than its 0x84-byte header"},
      {"more materials than remap entries",
       [](Bytes& b, std::uint32_t&) {
         // The count is raised to 3 while the block was written for two materials, so the remap
         // table is one entry short.
         b[8] = 3;  // host order: the count's low byte
       },
       "MAT3: the remap table holds 2 entries for 3 materials"},
      {"the records cut off by the length given",
       [](Bytes& b, std::uint32_t& length) { length = fx::get_u32(b, 0x0C, ByteOrder::Host) + 332 + 100; },
       "MAT3: the remap table holds 0 entries for 2 materials"},
  };
  for (const auto& c : cases) {
    // Each case edits a fresh copy, so one case's damage does not carry over to the next.
    Bytes block = good;
    std::uint32_t length = static_cast<std::uint32_t>(block.size());
    c.edit(block, length);
    Z3DMat3Reader reader(block.data(), length);
    EXPECT_FALSE(reader.valid()) << c.name;
    EXPECT_EQ(std::string(reader.error()), c.message) << c.name;
    EXPECT_EQ(reader.materialCount(), 0) << c.name;
    ZCOErrorText error;
    // A refused reader stays usable as an object: it reports no materials, and makeMaterial
    // repeats the reason found at construction instead of reading the block.
    EXPECT_EQ(reader.makeMaterial(nullptr, 0, 0, &error), nullptr) << c.name;
    EXPECT_EQ(std::string(error.text()), c.message) << c.name;
  }
}

}  // namespace
