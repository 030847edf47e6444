// Model and material-table files through the in-place swap and the loader: what is converted,
// what is read, and files refused with a message naming the file and the block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModelLoader.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSwap.h"
#include "Zutil/ZTLNameTable.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;
using z3dtest::AlignedBytes;
using z3dtest::Bytes;
using z3dtest::LoadedModel;

// Gives every case below one suite name; set-up and tear-down are whatever Z3DTest supplies.
class Z3DModelFileTest : public z3dtest::Z3DTest {};

// Reads a word as the code under test sees it. Comparing it with Be32 of the untouched file bytes
// shows that a word was converted, and comparing it with Native32 of those bytes shows that it was
// left alone.
std::uint32_t Native32(const std::uint8_t* p) { return Z3DRead32(p); }

// Where the table named by a block's offset field starts in a file.
std::size_t TableAt(const Bytes& f, const char* tag, std::uint32_t field) {
  // Table offsets count from the block's own start, not from the file's, so the block position is
  // added back. The bytes must still be in file order, because the field is read as big-endian;
  // call this before any swap.
  const std::size_t b = fx::find_block(f, tag);
  return b + fx::get_be32(f, b + field);
}

std::uint32_t Be32(const std::uint8_t* p) {
  // Widening the bytes before the shifts keeps a top byte of 0x80 or more out of the sign bit of a
  // promoted int.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// A block of `size` bytes of an unknown tag whose payload counts up.
Bytes PlainBlock(const char* tag, std::uint32_t size) {
  // Size must be at least 8, since the tag and the size word are written unconditionally. From
  // offset 8 on, each byte equals its own offset modulo 256, so a reordered byte gives itself
  // away.
  Bytes b(size);
  std::memcpy(b.data(), tag, 4);
  fx::put_be32(b, 4, size);
  for (std::uint32_t i = 8; i < size; ++i) b[i] = static_cast<std::uint8_t>(i);
  return b;
}

// ---- The swap ----------------------------------------------------------------------------------

TEST_F(Z3DModelFileTest, FilesWithoutBlocksHaveOnlyTheirHeaderConvertedAndLoadEmpty) {
  // Both rows leave six real blocks' worth of bytes in the file but make them unreachable: one by
  // a zero count, the other by a header size of 39. Blocks begin at 0x20 and each needs 8 bytes
  // for tag and size, so 40 is the least size that could hold one.
  struct Case {
    const char* name;
    std::uint32_t count;
    std::uint32_t size;  // 0: the real size
  } cases[] = {{"no blocks", 0, 0}, {"size 39", 6, 39}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = fx::model_file(fx::textured_lit_cube());
    fx::put_be32(file, 0x0C, c.count);
    if (c.size != 0) fx::put_be32(file, 0x08, c.size);
    // The reference is taken after the header edits, so it already contains the changed count and
    // size.
    const Bytes before = file;
    LoadedModel model(file, 0);
    ASSERT_NE(model.get(), nullptr) << model.error();
    const std::uint8_t* image = model.image();
    // Only these five header words change order. The 12 bytes from 0x10 to 0x1B lie between them
    // and must stay as they are, which the next check covers.
    for (std::uint32_t at : {0x00u, 0x04u, 0x08u, 0x0Cu, 0x1Cu}) EXPECT_EQ(Native32(image + at), Be32(&before[at]));
    EXPECT_EQ(0, std::memcmp(image + 0x10, &before[0x10], 12));
    EXPECT_EQ(0, std::memcmp(image + 0x20, &before[0x20], before.size() - 0x20)) << "blocks stay as they were";
    EXPECT_EQ(model->mJointCount, 0);
    EXPECT_EQ(model->mShapeCount, 0);
    EXPECT_EQ(model->mMaterialCount, 0);
    EXPECT_EQ(model->mRoot, nullptr);
  }
}

TEST_F(Z3DModelFileTest, TheBlockListEndsAtAClampedBlockAndAfterSixtyFourBlocks) {
  // 64 plain blocks, then the cube's TEX1: the 65th block is neither converted nor read.
  const Bytes cube = fx::model_file(fx::textured_lit_cube());
  // The TEX1 block is cut out of a valid cube with its own size field, so the only thing that can
  // keep it from loading is its place in the list.
  const std::size_t tex = fx::find_block(cube, "TEX1");
  const Bytes texBlock(cube.begin() + static_cast<std::ptrdiff_t>(tex),
                       cube.begin() + static_cast<std::ptrdiff_t>(tex + fx::get_be32(cube, tex + 4)));
  std::vector<Bytes> blocks(64, PlainBlock("XPLN", 32));
  blocks.push_back(texBlock);
  const Bytes file = fx::container("Z3D2", "bmd3", blocks);
  LoadedModel model(file, 0);
  ASSERT_NE(model.get(), nullptr) << model.error();
  // Block 63, the 64th, starts at 0x20 + 63 * 32 = 0x800, and its tag has been turned into a
  // native word. One block further, at 0x820, the bytes must still be those of the file.
  EXPECT_EQ(Native32(model.image() + 0x20 + 63 * 32), Be32(reinterpret_cast<const std::uint8_t*>("XPLN")));
  EXPECT_EQ(0, std::memcmp(model.image() + 0x20 + 64 * 32, texBlock.data(), texBlock.size()));
  // A texture table here would mean that the reader walks further than the swap did and reads
  // unconverted fields.
  EXPECT_EQ(model->mTextures, nullptr);

  // A size below 8 takes the rest of the file and ends the list.
  Bytes clamped = fx::container("Z3D2", "bmd3", {PlainBlock("XONE", 32), PlainBlock("XTWO", 32)});
  // 0x24 is the size field of the first block, at 0x20 + 4.
  fx::put_be32(clamped, 0x24, 4);
  AlignedBytes image = z3dtest::alignedCopy(clamped);
  Z3DSwapFileInPlace(image.get(), static_cast<std::uint32_t>(clamped.size()));
  EXPECT_EQ(0, std::memcmp(image.get() + 0x40, "XTWO", 4)) << "the next block is not converted";
  // The listing runs on the image after the swap, so it shows that both steps agree on where the
  // list stops.
  Z3DFileBlock listed[kZ3DModelBlockLimit];
  ASSERT_EQ(Z3DListBlocks(image.get(), static_cast<std::uint32_t>(clamped.size()), false, kZ3DModelBlockLimit, listed),
            1u);
  EXPECT_EQ(listed[0].mSize, clamped.size() - 0x20) << "its size is the rest of the file";
}

TEST_F(Z3DModelFileTest, TheSwapStaysInsideTheRealLengthWhenTheHeaderClaimsMore) {
  // Only INF1 and VTX1: the position array, a region swapped by 4-byte floats, ends the file.
  fx::ModelSpec spec;
  // Without materials VTX1 is the last block, so its position array touches the end of the file
  // and an overrun would land in the guard bytes.
  spec.hasMaterials = false;
  // A format is attribute, component count, component type: 9 is the position and 4 is float. The
  // 12 floats are four xyz positions.
  spec.vertex.formats = {{9, 1, 4}};
  spec.vertex.arrays[0] = fx::f32s(std::vector<float>(12, 1.5f));
  Bytes file = fx::model_file(spec);
  const std::uint32_t real = static_cast<std::uint32_t>(file.size());
  // Both lengths must lie for this to bite: the header claims 64 bytes too many here, and the last
  // block does the same below. Bounding the swap by either of them alone would still run past the
  // end.
  fx::put_be32(file, 0x08, real + 64);
  const std::size_t last = fx::find_block(file, "VTX1");
  fx::put_be32(file, last + 4, fx::get_be32(file, last + 4) + 64);
  // Bytes past the real end that any swap would reorder.
  Bytes guarded = file;
  // The guard bytes all differ from one another, so swapping any pair or group of them changes the
  // picture.
  for (std::uint32_t i = 0; i < 64; ++i) guarded.push_back(static_cast<std::uint8_t>(i));
  AlignedBytes image = z3dtest::alignedCopy(guarded);
  // The swap is given the real length, although the buffer is 64 bytes longer, so that an overrun
  // is seen in the guard bytes and not in foreign memory.
  Z3DSwapFileInPlace(image.get(), real);
  for (std::uint32_t i = 0; i < 64; ++i) ASSERT_EQ(image[real + i], i) << "byte " << real + i;
  // Proves that the swap did run; otherwise the untouched guard bytes would say nothing.
  EXPECT_EQ(Native32(image.get()), kZ3DModelMagic);
}

TEST_F(Z3DModelFileTest, RegionsAreSwappedOnceByTheirKind) {
  // Two items at one offset: the region is swapped with the later item's kind (u32 here).
  Bytes block = PlainBlock("XXXX", 0x28);
  fx::put_be32(block, 0x0C, 0x20);
  fx::put_be32(block, 0x10, 0x20);
  const Z3DSwapItem shared[] = {{0x0C, 1}, {0x10, 2}};
  Z3DSwapBlockRegions(block.data(), 0x28, shared, 2);
  // Bytes 20 21 22 23 become 23 22 21 20. Swapping the region as words twice would restore the
  // original order, and a second swap with another kind would scramble it, so this order shows a
  // single pass.
  EXPECT_EQ(Bytes(block.begin() + 0x20, block.end()), Bytes({0x23, 0x22, 0x21, 0x20, 0x27, 0x26, 0x25, 0x24}));
  // The offset fields are converted by the same call, and each one separately although they name
  // the same region.
  EXPECT_EQ(Native32(&block[0x0C]), 0x20u);
  EXPECT_EQ(Native32(&block[0x10]), 0x20u);

  // A name table claiming more entries than fit: only those that fit are swapped.
  Bytes names = PlainBlock("XXXX", 0x20);
  fx::put_be32(names, 0x0C, 0x10);
  // The table starts at 0x10 and the block ends at 0x20. After the 2-byte count 14 bytes are left,
  // too few for nine entries even at 2 bytes each.
  fx::put_be16(names, 0x10, 9);
  const Bytes before = names;
  const Z3DSwapItem table[] = {{0x0C, 4}};
  Z3DSwapBlockRegions(names.data(), 0x20, table, 1);
  EXPECT_EQ(Z3DRead16(&names[0x10]), 9);
  // Every halfword from 0x12 to the block end is reversed: 0x12 0x13 becomes 0x13 0x12. The loop
  // stops exactly at the end, so the claimed count of 9 must not decide how far the swap goes.
  for (std::size_t at = 0x12; at < 0x20; at += 2) {
    EXPECT_EQ(names[at], before[at + 1]) << at;
    EXPECT_EQ(names[at + 1], before[at]) << at;
  }
}

// MAT3's indirect records at 0x18 are converted only when they lie 5 or more bytes past 0x14's
// name table (an unsigned difference).
TEST_F(Z3DModelFileTest, Mat3IndirectRecordsFollowTheOffsetRule) {
  // The differences are 4 (too close), 8 (converted), and for the last row 0x84 - 0x1C4, which
  // wraps to 0xFFFFFEC0 and therefore passes. An offset of 0 would wrap to a large value too, yet
  // it means no records and is left out.
  struct Case {
    std::uint32_t names, indirect;
    bool converted;
  } cases[] = {{0x84, 0x88, false}, {0x84, 0x8C, true}, {0x84, 0, false}, {0x1C4, 0x84, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "names 0x" << std::hex << c.names << " indirect 0x" << c.indirect);
    // The block is 0x1D4 bytes long: 320 bytes from 0x84 to 0x1C4, where the last row puts its
    // name table, and 16 bytes for that table.
    Bytes mat = PlainBlock("MAT3", 0x84 + 320 + 16);
    // Clears the counting pattern from all the offset fields, which would otherwise be taken for
    // tables at odd places. Only the two fields set next name anything.
    for (std::uint32_t f = 0x0C; f < 0x84; f += 4) fx::put_be32(mat, f, 0);
    fx::put_be32(mat, 0x14, c.names);
    fx::put_be32(mat, 0x18, c.indirect);
    fx::put_be32(mat, c.names, 0);  // an empty name table
    // Probes the word 20 bytes into the records. With no records it looks at 0x88 + 20 = 0x9C, a
    // place that must then be unchanged.
    const std::uint32_t floatAt = (c.indirect != 0 ? c.indirect : 0x88) + 20;
    const Bytes before = mat;
    Bytes file = fx::container("Z3D2", "bmd3", {mat});
    AlignedBytes image = z3dtest::alignedCopy(file);
    Z3DSwapFileInPlace(image.get(), static_cast<std::uint32_t>(file.size()));
    const std::uint8_t* b = image.get() + 0x20;
    // An untouched word gives the same native value before and after, while a converted one gives
    // the value that the file stores as big-endian.
    EXPECT_EQ(Native32(b + floatAt), c.converted ? Be32(&before[floatAt]) : Native32(&before[floatAt]));
    EXPECT_EQ(Native32(b + 0x18), c.indirect) << "the offset field itself is converted";
  }
}

TEST_F(Z3DModelFileTest, VertexArraysAreSwappedByTheirFormat) {
  // The width follows the stored component and not the attribute: RGB565 is one 16-bit value per
  // colour, while RGBA8 is four separate bytes and has no order to change.
  struct Case {
    const char* name;
    std::uint32_t attr, type;
    std::uint32_t slot;  // VTX1 array slot
    int width;           // 4, 2, or 0 for untouched
  } cases[] = {
      {"f32 positions", 9, 4, 0, 4},   {"s16 positions", 9, 3, 0, 2}, {"s8 positions", 9, 1, 0, 0},
      {"RGB565 colours", 11, 0, 3, 2}, {"RGBA8 colours", 11, 5, 3, 0}, {"u16 texture coordinates", 14, 2, 6, 2},
      {"an attribute with no array", 0x1A, 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fx::ModelSpec spec;
    spec.hasMaterials = false;
    spec.vertexCount = 0;
    // In the last row the only format names an attribute without an array slot, so nothing
    // describes slot 0 and its bytes must stay as they are.
    spec.vertex.formats = {{c.attr, 1, c.type}};
    spec.vertex.arrays[c.slot] = Bytes{1, 2, 3, 4, 5, 6, 7, 8};
    Bytes file = fx::model_file(spec);
    const std::size_t vtx = fx::find_block(file, "VTX1");
    // Array offsets are 4-byte fields from 0x0C on, one per slot: slot 3 is at 0x18 and slot 6 at
    // 0x24. The position is worked out from the file, because the image's own fields change order
    // in the swap.
    const std::size_t array = vtx + fx::get_be32(file, vtx + 0x0C + 4 * c.slot);
    AlignedBytes image = z3dtest::alignedCopy(file);
    Z3DSwapFileInPlace(image.get(), static_cast<std::uint32_t>(file.size()));
    const Bytes got(image.get() + array, image.get() + array + 8);
    const Bytes expected = c.width == 4   ? Bytes{4, 3, 2, 1, 8, 7, 6, 5}
                           : c.width == 2 ? Bytes{2, 1, 4, 3, 6, 5, 8, 7}
                                          : Bytes{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(got, expected);
  }
}

// ---- Loading -----------------------------------------------------------------------------------

TEST_F(Z3DModelFileTest, AnImageIsSwappedOnceAndLoadsAnyNumberOfTimes) {
  const Bytes file = fx::model_file(fx::textured_lit_cube());
  AlignedBytes image = z3dtest::alignedCopy(file);
  const auto length = static_cast<std::uint32_t>(file.size());
  Z3DModelResource* first = Z3DModelLoaderDataBase::load(image.get(), length, 0);
  ASSERT_NE(first, nullptr);
  // Snapshot of the converted image. A second conversion would turn the words back to file order
  // and show up as a difference.
  const Bytes once(image.get(), image.get() + length);
  Z3DModelResource* second = Z3DModelLoaderDataBase::load(image.get(), length, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Bytes(image.get(), image.get() + length), once) << "the second load converts nothing";
  EXPECT_NE(first, second);
  // Joints are built anew for each load, whereas vertex arrays and texture headers are pointers
  // into the one image. The image therefore has to outlive every resource loaded from it.
  EXPECT_NE(first->mJoints[0], second->mJoints[0]);
  EXPECT_EQ(first->mVertexData.mArrays[0], second->mVertexData.mArrays[0]);
  EXPECT_EQ(first->mTextures->mHeaders, second->mTextures->mHeaders);
  const float* positions = static_cast<const float*>(first->mVertexData.mArrays[0]);
  EXPECT_EQ(positions[0], -1.0f);
  // Index 21 is the x of the eighth position (7 * 3), so the first and the last corner are both
  // checked.
  EXPECT_EQ(positions[21], 1.0f);
  EXPECT_EQ(first->mTextures->mHeaders[0].width, 8);
  Z3DDisposeModelResource(first);
  Z3DDisposeModelResource(second);
}

TEST_F(Z3DModelFileTest, MagicAndTypeChooseWhatLoads) {
  Bytes file = fx::model_file(fx::textured_lit_cube());
  {
    // An unknown magic has to be noticed before anything is written, since the caller may still
    // want to read the buffer as something else.
    Bytes other = file;
    std::memcpy(other.data(), "Z3D1", 4);
    AlignedBytes image = z3dtest::alignedCopy(other);
    EXPECT_EQ(Z3DModelLoaderDataBase::load(image.get(), static_cast<std::uint32_t>(other.size()), 0), nullptr);
    EXPECT_EQ(0, std::memcmp(image.get(), other.data(), other.size())) << "no model file: untouched";
  }
  AlignedBytes image = z3dtest::alignedCopy(file);
  const auto length = static_cast<std::uint32_t>(file.size());
  // The magic is right but the type is that of a model, so the table loader refuses it. Because
  // the conversion has already happened, the load that follows must recognise the native magic and
  // not swap again.
  EXPECT_EQ(Z3DModelLoaderDataBase::loadMaterialTable(image.get(), length), nullptr);
  EXPECT_EQ(Native32(image.get()), kZ3DModelMagic) << "a wrong type is refused after the conversion";
  Z3DModelResource* model = Z3DModelLoaderDataBase::load(image.get(), length, 0);
  EXPECT_NE(model, nullptr) << "and loads as the model it is later";
  Z3DDisposeModelResource(model);
  EXPECT_EQ(Z3DModelLoaderDataBase::load(nullptr, length, 0), nullptr);
}

// Damaged cubes: each is refused with a message that names the file and the block.
TEST_F(Z3DModelFileTest, FilesWhoseCountsOrIndicesDoNotHoldAreRefused) {
  using Damage = void (*)(Bytes&);
  // The hierarchy stream begins at 0x18 in INF1 with 4-byte entries, a 16-bit kind and then a
  // 16-bit index. So 0x18 + 4 * 4 + 2 is the index of entry 4, the shape, and 0x18 + 4 is the kind
  // of entry 1, which 0x10 turns into another joint.
  struct Case {
    const char* name;
    Damage damage;
    const char* expected;
  } cases[] = {
      {"hierarchy shape index", [](Bytes& f) { fx::put_be16(f, fx::find_block(f, "INF1") + 0x18 + 4 * 4 + 2, 1); },
       "the hierarchy names shape 1 of 1"},
      {"hierarchy without an end",
       [](Bytes& f) {
         const std::size_t b = fx::find_block(f, "INF1");
         // Everything from entry 7 to the end of the block is overwritten, padding included, so
         // that no leftover bytes can pass for an end entry.
         for (std::size_t e = b + 0x18 + 7 * 4; e < b + fx::get_be32(f, b + 4); e += 4) fx::put_be16(f, e, 2);
       },
       "INF1 block at 0x20: the hierarchy stream at 0x18 has no end entry"},
      {"joint named twice", [](Bytes& f) { fx::put_be16(f, fx::find_block(f, "INF1") + 0x18 + 4, 0x10); },
       "INF1: the hierarchy names joint 0 twice"},
      {"vertex count", [](Bytes& f) { fx::put_be32(f, fx::find_block(f, "INF1") + 0x10, 9); },
       "INF1 counts 9 positions"},
      // A count with nothing to count would size skin maps and vertex copies by itself.
      {"positions without an array", [](Bytes& f) { fx::put_be32(f, fx::find_block(f, "VTX1") + 0x0C, 0); },
       "INF1 counts 8 positions, VTX1 has no position array"},
      {"draw-matrix joint", [](Bytes& f) { fx::put_be16(f, TableAt(f, "DRW1", 0x10), 1); },
       "DRW1 draw matrix 0 names joint 1 of 1"},
      {"draw-matrix kind", [](Bytes& f) { f[TableAt(f, "DRW1", 0x0C)] = 2; }, "DRW1 block at 0x"},
      {"joint remap", [](Bytes& f) { fx::put_be16(f, TableAt(f, "JNT1", 0x10), 9); }, "JNT1 block at 0x"},
      {"group draw matrix", [](Bytes& f) { fx::put_be16(f, TableAt(f, "SHP1", 0x24), 1); },
       "SHP1 shape 0 group 0 uses draw matrix 1, DRW1 has 1"},
      {"display list size", [](Bytes& f) { fx::put_be32(f, TableAt(f, "SHP1", 0x28), 0x100000); }, "display list"},
      {"texture past the file", [](Bytes& f) { fx::put_be32(f, TableAt(f, "TEX1", 0x0C) + 0x1C, 0x10000); },
       "TEX1 block at 0x"},
      {"palette past the file",
       [](Bytes& f) {
         // The texture itself stays valid and only the palette is enlarged: 0x4000 entries of 2
         // bytes are 32768 bytes, more than the rest of the file holds.
         const std::size_t h = TableAt(f, "TEX1", 0x0C);
         f[h + 8] = 1;
         fx::put_be16(f, h + 0x0A, 0x4000);
       },
       "palette entries end at"},
      // The draw takes the format's low 4 bits: 0x2A holds one byte a texel as the file has it,
      // format 10 (which is drawn) two.
      {"format drawn as a wider one",
       [](Bytes& f) {
         const std::size_t h = TableAt(f, "TEX1", 0x0C);
         // Bytes between the first texel and the end of the file; the image offset at 0x1C counts
         // from the texture header.
         const std::size_t left = f.size() - (h + fx::get_be32(f, h + 0x1C));
         f[h] = 0x2A;
         // The width is chosen so that four rows fit at one byte a texel but not at two. If left
         // were 1000, 1000 / 4 / 8 * 8 gives 248: 992 bytes would fit and 1984 would not.
         fx::put_be16(f, h + 2, static_cast<std::uint16_t>(left / 4 / 8 * 8));  // 8x4 tiles, left bytes at most
         fx::put_be16(f, h + 4, 4);
         f[h + 0x10] = 0;  // no mipmaps
       },
       "ends at"},
      {"texture wider than GX", [](Bytes& f) { fx::put_be16(f, TableAt(f, "TEX1", 0x0C) + 2, 2048); },
       "GX textures are at most 1024x1024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = fx::model_file(fx::textured_lit_cube());
    c.damage(file);
    LoadedModel model(file, 0, "cube.bmd");
    EXPECT_EQ(model.get(), nullptr);
    // The file name is checked apart from the detail, so a message that has lost its prefix fails
    // even when the rest is right.
    EXPECT_NE(std::string(model.error()).find(std::string("cube.bmd: ")), std::string::npos) << model.error();
    EXPECT_NE(std::string(model.error()).find(c.expected), std::string::npos) << model.error();
  }
}

// Positions are drawn with a stride of 6 bytes for every integer type and 12 for floats, whatever
// the component count, so the position count is held to that: 8 positions need 48 or 96 bytes.
// Arrays end on 32-byte boundaries.
TEST_F(Z3DModelFileTest, ThePositionCountIsCheckedAtTheStrideTheDrawReads) {
  const struct {
    const char* name;
    std::uint32_t count, type;
    std::size_t bytes;
    bool loads;
  } cases[] = {
      {"u8 xy in 64", 0, 0, 64, true},   {"u8 xy in 32", 0, 0, 32, false},  // 2 bytes each would fit
      {"s8 xyz in 64", 1, 1, 64, true},  {"s16 xy in 32", 0, 3, 32, false},
      {"f32 xy in 96", 0, 4, 96, true},  {"f32 xy in 64", 0, 4, 64, false},  // 8 bytes each would fit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fx::ModelSpec spec = fx::textured_lit_cube();
    // Only the position format, array and count change; the rest of the cube stays valid, so a
    // refusal can come only from the position check.
    spec.vertex.formats[0] = {9, c.count, c.type};
    spec.vertex.arrays[0] = Bytes(c.bytes, 0);
    spec.vertexCount = 8;
    LoadedModel model(fx::model_file(spec), 0, "cube.bmd");
    if (c.loads) {
      ASSERT_NE(model.get(), nullptr) << model.error();
      // The loading rows use 64 and 96 bytes, both multiples of 32, so no padding is added and the
      // measured extent equals the array.
      EXPECT_EQ(model->mVertexData.mSizes[Z3DVertexData::kSizePositions], c.bytes);
    } else {
      EXPECT_EQ(model.get(), nullptr);
      EXPECT_NE(std::string(model.error()).find("cube.bmd: INF1 counts 8 positions of " +
                                                std::to_string(c.type == 4 ? 12 : 6) + " bytes"),
                std::string::npos)
          << model.error();
    }
  }
}

// The resource points into the image with typed pointers: an image off a 4-byte boundary is
// refused with a message before it is converted.
TEST_F(Z3DModelFileTest, AnImageOffAFourByteBoundaryIsRefusedUnconverted) {
  for (const bool table : {false, true}) {
    SCOPED_TRACE(table ? "material table" : "model");
    fx::ModelSpec spec = fx::textured_lit_cube();
    if (table) spec.type = "bmt3";
    const Bytes file = fx::model_file(spec);
    // The two bytes in front put the file exactly 2 past the aligned start of the copy. The length
    // passed on is still that of the file alone.
    Bytes shifted(2, 0);
    shifted.insert(shifted.end(), file.begin(), file.end());
    AlignedBytes image = z3dtest::alignedCopy(shifted);
    const auto length = static_cast<std::uint32_t>(file.size());
    ZCOErrorText error;
    if (table) {
      EXPECT_EQ(Z3DModelLoaderDataBase::loadMaterialTable(image.get() + 2, length, "cube.bmt", &error), nullptr);
    } else {
      EXPECT_EQ(Z3DModelLoaderDataBase::load(image.get() + 2, length, 0, "cube.bmt", &error), nullptr);
    }
    EXPECT_STREQ(error.text(),
                 "cube.bmt: the image starts 2 bytes past a 4-byte boundary; it is read where it lies, so it must "
                 "start on one");
    EXPECT_EQ(std::memcmp(image.get() + 2, file.data(), file.size()), 0) << "converted";
  }
}

// These faults are made in the spec, before the writer runs, because they need extra records or
// entries and not just a changed field. Offsets and sizes in the file are therefore consistent,
// and only the content is at fault.
TEST_F(Z3DModelFileTest, SpecsThatBreakTheTreeOrTheTablesAreRefused) {
  using Change = void (*)(fx::ModelSpec&);
  struct Case {
    const char* name;
    Change change;
    const char* expected;
  } cases[] = {
      {"material with an entry its table lacks", [](fx::ModelSpec& s) { s.materials.records[0].tevStages[0] = 5; },
       "MAT3 block at 0x"},
      {"material named twice",
       [](fx::ModelSpec& s) { s.hierarchy.insert(s.hierarchy.begin() + 3, {fx::kHierMaterial, 0}); },
       "names material 0 twice"},
      {"shape given to two materials",
       [](fx::ModelSpec& s) {
         // The second record makes material 1 a valid index, so what gets refused is shape 0
         // appearing under it again. The new entries go in before the last close and stay inside
         // the joint's level.
         s.materials.records.push_back(s.materials.records[0]);
         s.hierarchy.insert(s.hierarchy.end() - 1, {{fx::kHierMaterial, 1}, {fx::kHierOpen, 0}, {fx::kHierShape, 0},
                                                    {fx::kHierClose, 0}});
       },
       "gives shape 0 to two materials"},
      {"nesting too deep",
       [](fx::ModelSpec& s) {
         // Opens and closes are added in equal number to keep the stream balanced, so depth is the
         // only thing wrong with it: 600 extra levels against a limit of 512.
         s.hierarchy.insert(s.hierarchy.begin() + 1, 600, {fx::kHierOpen, 0});
         s.hierarchy.insert(s.hierarchy.end(), 600, {fx::kHierClose, 0});
       },
       "nests deeper than 512 levels"},
      {"envelope joint",
       [](fx::ModelSpec& s) {
         // The cube has one joint, so joint 5 does not exist. Six inverse bind matrices are
         // supplied so that index 5 is covered there and the missing joint is what gets reported.
         s.envelopes = {{1, {{5, 1.0f}}}};
         s.inverseBind.assign(6, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
       },
       "EVP1 entry 0 blends joint 5"},
      {"more matrix slots than GX has",
       [](fx::ModelSpec& s) {
         // Type 3 shapes carry a list of matrices per group. GX has ten position matrix slots, so
         // 11 is the first count that is too large.
         s.shapes[0].matrixType = 3;
         s.shapes[0].groups[0].matrixEntries.assign(11, 0);
       },
       "uses 11 matrix slots"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fx::ModelSpec spec = fx::textured_lit_cube();
    c.change(spec);
    LoadedModel model(fx::model_file(spec), 0, "cube.bmd");
    EXPECT_EQ(model.get(), nullptr);
    EXPECT_NE(std::string(model.error()).find("cube.bmd: "), std::string::npos) << model.error();
    EXPECT_NE(std::string(model.error()).find(c.expected), std::string::npos) << model.error();
  }
}

TEST_F(Z3DModelFileTest, ArrayExtentsAndTheNormalCountComeFromTheLayout) {
  fx::ModelSpec spec;
  spec.hasMaterials = false;
  spec.vertex.formats = {{9, 1, 4}, {10, 0, 4}};
  spec.vertex.arrays[0] = fx::f32s(std::vector<float>(12, 0.5f));
  spec.vertex.arrays[1] = fx::f32s(std::vector<float>(12, 0.25f));
  const Bytes file = fx::model_file(spec);
  const std::size_t vtx = fx::find_block(file, "VTX1");
  const std::uint32_t size = fx::get_be32(file, vtx + 4);
  // The expected extents are derived from the offsets in the file, so the padding the writer adds
  // after each array is part of them.
  const std::uint32_t positions = fx::get_be32(file, vtx + 0x0C), normals = fx::get_be32(file, vtx + 0x10);
  LoadedModel model(file, 0);
  ASSERT_NE(model.get(), nullptr) << model.error();
  const Z3DVertexData& v = model->mVertexData;
  // The count is the extent divided by 12 bytes a normal, plus one, and not the number of normals
  // written. An extent of 64 bytes, for example, gives 64 / 12 + 1 = 6 although four normals went
  // in.
  EXPECT_EQ(v.mNormalCount, (size - normals) / 12 + 1) << "no array after the normals: up to the block end";
  EXPECT_EQ(v.mSizes[Z3DVertexData::kSizeNormals], size - normals);
  // An array reaches up to the next one that is present, so the positions end where the normals
  // begin.
  EXPECT_EQ(v.mSizes[Z3DVertexData::kSizePositions], normals - positions);
  EXPECT_EQ(v.mSizes[Z3DVertexData::kSizeColor0], 0u);
  // Unlike the normals, the position count takes no part of the padding: 12 floats are four
  // positions.
  EXPECT_EQ(v.mPositionCount, 4u);
}

TEST_F(Z3DModelFileTest, TheTextureReaderConvertsOnlyUnmarkedHeaders) {
  const Bytes file = fx::model_file(fx::textured_lit_cube());
  AlignedBytes image = z3dtest::alignedCopy(file);
  const auto length = static_cast<std::uint32_t>(file.size());
  // This load is only there to convert the image and mark its texture headers. Disposing of the
  // resource leaves the image converted.
  Z3DDisposeModelResource(Z3DModelLoaderDataBase::load(image.get(), length, 0));
  const std::size_t tex = fx::find_block(file, "TEX1");
  std::uint8_t* header = image.get() + tex + fx::get_be32(file, tex + 0x0C);
  // Back to file order and unmarked, as a header the conversion did not reach.
  Z3DSwapImageHeader(header);
  header[0x19] = 0;
  // The magic is native by now, so the file swap is skipped and only the texture reader is left to
  // convert the header.
  Z3DModelResource* model = Z3DModelLoaderDataBase::load(image.get(), length, 0);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->mTextures->mHeaders[0].width, 8) << "converted again";
  EXPECT_EQ(header[0x19], 'Z');
  Z3DDisposeModelResource(model);
  model = Z3DModelLoaderDataBase::load(image.get(), length, 0);
  // Without the mark this load would swap the width again, and 8 would read as 0x0800, which is
  // 2048.
  EXPECT_EQ(model->mTextures->mHeaders[0].width, 8) << "a marked header is left alone";
  Z3DDisposeModelResource(model);
}

TEST_F(Z3DModelFileTest, SharedRecordsShareKeysAndSources) {
  fx::ModelSpec spec = fx::textured_lit_cube();
  spec.materials.records.push_back(spec.materials.records[0]);
  // One colour index is enough to make record 1 differ from record 0. The remap then gives
  // materials 0 and 2 the same record and material 1 its own.
  spec.materials.records[1].matColors[0] = fx::kNone16;
  spec.materials.remap = {0, 1, 0};
  // The flag 0x200000 asks for shared materials; the same spec is loaded without it further down
  // for comparison.
  LoadedModel shared(fx::model_file(spec), 0x200000);
  ASSERT_NE(shared.get(), nullptr) << shared.error();
  Z3DMaterial** m = shared->mMaterials;
  EXPECT_EQ(shared->mUniqueMaterialCount, 2);
  EXPECT_EQ(m[0]->mChangeKey, m[2]->mChangeKey);
  EXPECT_NE(m[0]->mChangeKey, m[1]->mChangeKey);
  EXPECT_EQ(m[0]->mSource, m[2]->mSource);
  EXPECT_EQ(m[0]->mSource, &shared->mSharedMaterials[0]);
  EXPECT_EQ(m[1]->mSource, &shared->mSharedMaterials[1]);
  // The key is the shared record's address shifted right by 4, so it is equal exactly for
  // materials with the same record as long as records lie at least 16 bytes apart.
  EXPECT_EQ(m[0]->mChangeKey, reinterpret_cast<std::uintptr_t>(&shared->mSharedMaterials[0]) >> 4);

  LoadedModel own(fx::model_file(spec), 0);
  ASSERT_NE(own.get(), nullptr) << own.error();
  // Without shared records there is no address to take, and all the materials get one fixed key
  // with just the top two bits set. Equal keys here do not mean equal materials.
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(own->mMaterials[i]->mChangeKey, 0xC000000000000000ull) << i;
  EXPECT_EQ(own->mUniqueMaterialCount, 2) << "counted whatever the flags";
  EXPECT_EQ(own->mSharedMaterials, nullptr);

  spec.materials.remap = {0, 0, 1};  // one shared record; material 2 names a second
  LoadedModel refused(fx::model_file(spec), 0x200000, "cube.bmd");
  EXPECT_EQ(refused.get(), nullptr);
  EXPECT_NE(std::string(refused.error()).find("material 2 shares record 1, only 1 are shared"), std::string::npos)
      << refused.error();
}

TEST_F(Z3DModelFileTest, BillboardShapesSetTheUpperBitsOfTheirJointsKind) {
  // The joint starts with kind 0x0172. Its low four bits (2) survive, the upper byte is dropped,
  // and bits 4 to 7 come from the shape: matrix types 0 and 3 clear them, 1 gives 0x12 and 2 gives
  // 0x22. Type 7 is none of these, so 0x72 stays. The model's flag is raised by types 1 and 2
  // alone.
  struct Case {
    std::uint8_t matrixType;
    std::uint8_t kind;
    std::uint16_t flag;
  } cases[] = {{0, 0x02, 0}, {1, 0x12, 1}, {2, 0x22, 1}, {3, 0x02, 0}, {7, 0x72, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.matrixType));
    fx::ModelSpec spec = fx::billboard_model();
    spec.joints[1].kind = 0x0172;
    spec.shapes[0].matrixType = c.matrixType;
    // A type 3 shape takes its matrices from the group's list, so it needs an entry to be
    // loadable.
    if (c.matrixType == 3) spec.shapes[0].groups[0].matrixEntries = {1};
    LoadedModel model(fx::model_file(spec), 0);
    ASSERT_NE(model.get(), nullptr) << model.error();
    EXPECT_EQ(model->mJoints[1]->mKind, c.kind);
    EXPECT_EQ(model->mJoints[0]->mKind, 0) << "a joint without materials keeps its kind";
    EXPECT_EQ(model->mBillboardFlag, c.flag);
  }
}

// A joint's children come in stream order, also when its level is opened again after a close.
TEST_F(Z3DModelFileTest, ChildrenAreAppendedInStreamOrderAcrossReopenedLevels) {
  fx::ModelSpec spec = fx::flat_joints(6);
  // Joint 5 hangs below joint 1, the last one before the inner open. After two closes the stream
  // is back at joint 0, and the next open continues its list of children.
  spec.hierarchy = {{fx::kHierJoint, 0}, {fx::kHierOpen, 0},  {fx::kHierJoint, 3}, {fx::kHierJoint, 1},
                    {fx::kHierOpen, 0},  {fx::kHierJoint, 5}, {fx::kHierClose, 0}, {fx::kHierClose, 0},
                    {fx::kHierOpen, 0},  {fx::kHierJoint, 2}, {fx::kHierJoint, 4}, {fx::kHierClose, 0}};
  LoadedModel model(fx::model_file(spec), 0);
  ASSERT_NE(model.get(), nullptr) << model.error();
  // Follows the first child and then the sibling links, so the result gives the order as well as
  // the membership.
  const auto children = [&](std::uint16_t j) {
    std::vector<Z3DNode*> out;
    for (Z3DNode* n = model->mJoints[j]->mChild; n != nullptr; n = n->mNext) out.push_back(n);
    return out;
  };
  const auto joints = [&](std::initializer_list<int> list) {
    std::vector<Z3DNode*> out;
    for (int j : list) out.push_back(model->mJoints[j]);
    return out;
  };
  EXPECT_EQ(model->mRoot, model->mJoints[0]);
  EXPECT_EQ(children(0), joints({3, 1, 2, 4}));
  EXPECT_EQ(children(1), joints({5}));
  EXPECT_EQ(children(3), joints({}));
}

// joint 0, open, material 2, open, shape 5, close, material 3, close, end.
TEST_F(Z3DModelFileTest, TheHierarchyAttachesMaterialsAndShapesToTheEnclosingJoint) {
  fx::ModelSpec spec = fx::textured_lit_cube();
  // There are more records and shapes than the stream names, and the indices 2, 3 and 5 differ
  // from the order of appearance. Code that counted along instead of using the index would attach
  // the wrong ones.
  spec.materials.records.assign(4, spec.materials.records[0]);
  spec.shapes.assign(6, spec.shapes[0]);
  spec.hierarchy = {{fx::kHierJoint, 0},  {fx::kHierOpen, 0},     {fx::kHierMaterial, 2}, {fx::kHierOpen, 0},
                    {fx::kHierShape, 5},  {fx::kHierClose, 0},    {fx::kHierMaterial, 3}, {fx::kHierClose, 0}};
  LoadedModel model(fx::model_file(spec), 0);
  ASSERT_NE(model.get(), nullptr) << model.error();
  Z3DJoint* joint = model->mJoints[0];
  EXPECT_EQ(model->mRoot, joint);
  // Materials are put at the head of the joint's list, so they come out in reverse stream order: 3
  // and then 2. Child joints, by contrast, are appended.
  ASSERT_EQ(joint->mMaterials, model->mMaterials[3]);
  EXPECT_EQ(joint->mMaterials->mNext, model->mMaterials[2]);
  EXPECT_EQ(model->mMaterials[2]->mNext, nullptr);
  EXPECT_EQ(model->mMaterials[2]->mShape, model->mShapes[5]);
  // Shape 5 was closed off before material 3 appeared, so it stays with material 2 alone.
  EXPECT_EQ(model->mMaterials[3]->mShape, nullptr);
  EXPECT_EQ(model->mShapes[0], nullptr) << "shapes the hierarchy does not name are not made";
  // The shape holds a pointer to the model's own count and not a copy of it, which ties it to the
  // model's lifetime.
  EXPECT_EQ(model->mShapes[5]->mDrawMatrixCount, &model->mDrawMatrices.mCount);
}

TEST_F(Z3DModelFileTest, MaterialTablesReplaceMaterialsByNameAndTexturesWhenTheyHaveSome) {
  // The table comes from the same cube with another material colour, so its material names match
  // the model's and the colour tells which side a value came from.
  fx::ModelSpec tableSpec = fx::textured_lit_cube({.material = {10, 20, 30, 40}});
  tableSpec.type = "bmt3";
  struct Case {
    // Bit 1 copies materials and bit 2 takes the textures. In the third row bit 2 is set but the
    // table has no images, so the model keeps its own.
    std::uint32_t flags;
    bool withImages;
    bool copied, texturesTaken;
  } cases[] = {{1, true, true, false}, {2, true, false, true}, {2, false, false, false}, {3, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << (c.withImages ? " with images" : " without"));
    fx::ModelSpec spec = tableSpec;
    if (!c.withImages) spec.textures.clear();
    const Bytes tableFile = fx::model_file(spec);
    AlignedBytes tableImage = z3dtest::alignedCopy(tableFile);
    Z3DMaterialTable* table =
        Z3DModelLoaderDataBase::loadMaterialTable(tableImage.get(), static_cast<std::uint32_t>(tableFile.size()));
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->mTextures, nullptr) << "a table without TEX1 gets an empty texture table";
    LoadedModel model(fx::model_file(fx::textured_lit_cube()), 0);
    ASSERT_NE(model.get(), nullptr);
    // Remembered before the table is applied, since the comparison below is by address.
    const Z3DTextureTable* own = model->mTextures;
    model->applyMaterialTable(table, c.flags);
    const GXColor color = *model->mMaterials[0]->mChannelBlock->getMatColor(0);
    EXPECT_EQ(color.r, c.copied ? 10 : 255);
    EXPECT_EQ(color.a, c.copied ? 40 : 255);
    // The model points at the table's own texture table instead of copying it.
    EXPECT_EQ(model->mTextures, c.texturesTaken ? table->mTextures : own);
    Z3DDisposeMaterialTable(table);
  }
}

}  // namespace
