// The 3D draw state: shared tables, the GX reset, texture loads (palettes, mipmaps), texture
// matrices (mapping modes, loads reported to the interpolation, blended display frames).
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "Z3D/Z3DGDWriters.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSwap.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTexMatrix.h"
#include "Z3D/Z3DTexture.h"
#include "Zcore/ZCOArchivePri.h"
#include "Zcore/ZCOErrorText.h"
#include "Zmath/ZMath.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tools/fixtures/font/texture_image.h"
#include "tools/fixtures/gx/gx_stream.h"
#include "tools/fixtures/model/tex_writer.h"

namespace {

using nimbus::gx::DecodedGXState;
using z3dtest::Bytes;

class Z3DSysTest : public z3dtest::Z3DTest {};

TEST_F(Z3DSysTest, SharedTablesHoldTheirRecords) {
  const Z3DSys sys;
  struct Case {
    const char* name;
    const std::uint8_t* record;
    std::array<std::uint8_t, 4> expected;
    int size;
  };
  const Case cases[] = {
      {"generator (0, 0, 0)", sys.mTexGenTable[0], {0, 0, 30}, 3},
      {"generator (10, 20, 10): matrix 60", sys.mTexGenTable[(10 * 21 + 20) * 11 + 10], {10, 20, 60}, 3},
      {"generator (1, 4, 3)", sys.mTexGenTable[(1 * 21 + 4) * 11 + 3], {1, 4, 39}, 3},
      {"swap id 0x1B is the identity", sys.mSwapModeTable[0x1B], {0, 1, 2, 3}, 4},
      {"swap id 0xE4", sys.mSwapModeTable[0xE4], {3, 2, 1, 0}, 4},
      {"alpha test 0xE7", sys.mAlphaTestTable[0xE7], {7, 0, 7}, 3},
      {"alpha test 0xC3", sys.mAlphaTestTable[0xC3], {6, 0, 3}, 3},
      {"alpha test 0x5A", sys.mAlphaTestTable[0x5A], {2, 3, 2}, 3},
      {"depth 0x17", sys.mDepthModeTable[0x17], {1, 3, 1}, 3},
      {"depth 0x16", sys.mDepthModeTable[0x16], {1, 3, 0}, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(0, std::memcmp(c.record, c.expected.data(), c.size)) << c.name;
  }
  EXPECT_EQ(sys.mDrawMode, 1u);
  EXPECT_EQ(sys.mViewMatrix[1][1], 1.0f);
  EXPECT_EQ(sys.mViewMatrix[1][3], 0.0f);
}

// The GX API on a running command path, started as the program starts it.
class Z3DDrawStateTest : public gxtest::GxFixture {
 protected:
  void SetUp() override {
    GxFixture::SetUp();
    z3dtest::resetLibrary();
    GXStartup(nullptr, 0);
    GXFlushAndWait();
  }
  void TearDown() override {
    GxFixture::TearDown();
    resetZ3DPort();
  }
};

TEST_F(Z3DDrawStateTest, ResetDrawStateSetsWhatModelDrawingReliesOn) {
  gZ3DSys.resetDrawState();
  GXFlushAndWait();
  const DecodedGXState& s = nimbus::gx::decoded_state();
  EXPECT_EQ(s.cullMode, 2u);
  EXPECT_EQ((std::array<std::uint32_t, 4>{s.blendMode, s.blendSrcFactor, s.blendDstFactor, s.logicOp}),
            (std::array<std::uint32_t, 4>{1, 4, 5, 5}));
  EXPECT_EQ((std::array<std::uint32_t, 3>{s.alphaComp0, s.alphaOp, s.alphaComp1}), (std::array<std::uint32_t, 3>{7, 0, 7}));
  EXPECT_EQ(s.depthTestEnabled, 1);
  EXPECT_EQ(s.depthFunc, 3u);
  EXPECT_EQ(s.depthUpdateEnabled, 1);
  EXPECT_EQ(s.vertexFormats[0][9].type, 4u);
  EXPECT_EQ(s.vertexFormats[0][11].type, 5u);
  EXPECT_EQ(s.vertexFormats[0][20].fraction, 7);
  EXPECT_EQ(s.vertexFormats[0][20].type, 3u);
  EXPECT_EQ((std::array<std::uint8_t, 4>{s.colorChannelCount, s.texGenCount, s.tevStageCount, s.indStageCount}),
            (std::array<std::uint8_t, 4>{1, 1, 1, 0}));
  for (std::uint32_t map = 0; map < 8; ++map) {
    EXPECT_EQ(s.textureMaps[map].width, 4u) << map;
    EXPECT_EQ(s.textureMaps[map].format, 3u) << map;
  }
  for (std::uint32_t m = 0; m < 10; ++m) {
    EXPECT_EQ(s.texMatrices[m][0][0], 1.0f) << m;
    EXPECT_EQ(s.texMatrices[m][2][2], 1.0f) << m;
  }
  for (const auto& m : s.indMatrices) {
    EXPECT_EQ(m.m[0], 0.5f);
    EXPECT_EQ(m.m[3], 0.5f);
    EXPECT_EQ(m.scaleExponent, 1);
  }
  EXPECT_EQ(s.channelColors[0].material[0], 1.0f);
  for (const auto& ch : s.channels) {
    EXPECT_EQ(ch.lightingEnabled, 0);
    EXPECT_EQ(ch.diffuseFunction, 2u);
    EXPECT_EQ(ch.attenuationFunction, 2u);
  }
  for (std::uint32_t n = 0; n < 8; ++n) {
    EXPECT_EQ(s.texGens[n].type, 1u) << n;
    EXPECT_EQ(s.texGens[n].source, 4 + n) << n;
    EXPECT_EQ(s.texGens[n].matrix, 60u) << n;
  }
  for (std::uint32_t st = 0; st < 16; ++st) {
    const auto& t = s.tevStages[st];
    EXPECT_EQ(t.texMap, 255u) << st;
    EXPECT_EQ((std::array<std::uint32_t, 4>{t.colorA, t.colorB, t.colorC, t.colorD}),
              (std::array<std::uint32_t, 4>{10, 15, 15, 15}))
        << st;
    EXPECT_EQ((std::array<std::uint32_t, 4>{t.alphaA, t.alphaB, t.alphaC, t.alphaD}),
              (std::array<std::uint32_t, 4>{5, 7, 7, 7}))
        << st;
    EXPECT_EQ(t.indMatrix, 0u) << st;
  }
  EXPECT_EQ(s.konstColors[3][2], 1.0f);
  EXPECT_EQ(s.tevRegs[3][1], 1.0f);
  EXPECT_EQ((std::array<std::uint32_t, 4>{s.swapTables[3][0], s.swapTables[3][1], s.swapTables[3][2], s.swapTables[3][3]}),
            (std::array<std::uint32_t, 4>{2, 2, 2, 3}));
  // Texture-cache mode 0: eight regions of 32 KiB.
  EXPECT_EQ(gZ3DSys.mTexCacheRegionCount, 8u);
  EXPECT_EQ(s.bpRegs[0xAF] & 0xFFFFFF, (7u * 0x8000 >> 5) | 3u << 15 | 3u << 18);
  EXPECT_EQ(s.bpRegs[0xB3] & 0xFFFFFF, ((7u * 0x8000 + 0x80000) >> 5) | 3u << 15 | 3u << 18);
}

TEST_F(Z3DSysTest, TextureCacheModes) {
  const struct {
    std::uint32_t mode, count, size;
  } cases[] = {{0, 8, 0x8000}, {1, 4, 0x20000}, {2, 1, 0x80000}, {3, 0, 0}};
  for (const auto& c : cases) {
    gZ3DSys.setupTextureCache(c.mode);
    EXPECT_EQ(gZ3DSys.mTexCacheRegionCount, c.count) << c.mode;
    for (std::uint32_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(gZ3DSys.mTexCacheRegions[i].mEvenAddress, i * c.size) << c.mode << " " << i;
      EXPECT_EQ(gZ3DSys.mTexCacheRegions[i].mOddAddress, i * c.size + 0x80000) << c.mode << " " << i;
    }
  }
}

// A texture table of one image in host order.
struct OneTexture {
  explicit OneTexture(const kvr::fixtures::TextureImageSpec& spec) : bytes(kvr::fixtures::texture_image(spec)) {
    ZCOErrorText error;
    EXPECT_TRUE(ZCOArcTables::swapLoadedResource("image.bti", bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                                                  &error));
    set = Z3DTextureTable(1, reinterpret_cast<const ZTLImageHeader*>(bytes.data()));
    gZ3DSys.mTextureSet = &set;
  }
  Bytes bytes;
  Z3DTextureTable set;
};

TEST_F(Z3DSysTest, PalettesTakeTheirSizeCodeAndTheirMapsMemory) {
  const struct {
    std::uint32_t map;
    std::uint16_t entries;
    std::uint32_t sizeCode;
  } cases[] = {{0, 16, 1}, {3, 17, 16}, {7, 256, 16}};
  for (const auto& c : cases) {
    OneTexture t({.format = 9, .paletteFlag = 1, .paletteFormat = 1, .paletteCount = c.entries});
    const std::uint16_t index = 0;
    const DecodedGXState& s = z3dtest::decode(z3dtest::record([&] { Z3DLoadTexture(c.map, &index); }));
    const std::uint32_t tmem = 0xC0000 + 0x8000 * c.map;
    EXPECT_EQ(s.bpRegs[0x65] & 0xFFFFFF, (tmem - 0x80000) >> 9 | c.sizeCode << 10) << c.entries;
    EXPECT_EQ(s.bpRegs[Z3DTexTlutId(c.map)] & 0xFFFFFF, (tmem - 0x80000) >> 9 | 1u << 10) << c.entries;
    EXPECT_EQ(s.tluts[c.map].entryCount, c.entries);
    EXPECT_EQ(s.textureMaps[c.map].tlutName, c.map);
  }
}

TEST_F(Z3DSysTest, MipmappedOnlyWithTwoImagesOrMore) {
  const struct {
    std::uint8_t mipmap, images, expected;
  } cases[] = {{1, 1, 0}, {1, 2, 1}, {0, 4, 0}};
  for (const auto& c : cases) {
    OneTexture t({.mipmap = c.mipmap, .imageCount = c.images, .imageBytes = 64});
    const std::uint16_t index = 0;
    const DecodedGXState& s = z3dtest::decode(z3dtest::record([&] { Z3DLoadTexture(2, &index); }));
    EXPECT_EQ(s.textureMaps[2].flags & 1, c.expected) << int(c.mipmap) << " " << int(c.images);
  }
}

// An image offset is a 32-bit displacement from its header, forward as in files or back to an image
// placed before the header at run time.
TEST_F(Z3DSysTest, ImageOffsetsReachForwardAndBack) {
  alignas(32) std::uint8_t block[32 + 64 + 32] = {};
  for (const bool imageFirst : {false, true}) {
    ZTLImageHeader* header = reinterpret_cast<ZTLImageHeader*>(imageFirst ? block + 64 : block);
    std::uint8_t* image = imageFirst ? block : block + 32;
    *header = {};
    header->format = 1;  // I8, 8 x 8: 64 bytes
    header->width = header->height = 8;
    header->imageCount = 1;
    header->hostOrder = 0x5A;
    header->imageOffset = imageFirst ? static_cast<std::uint32_t>(-64) : 32u;
    Z3DTextureTable set(1, header);
    gZ3DSys.mTextureSet = &set;
    const std::uint16_t index = 0;
    const DecodedGXState& s = z3dtest::decode(z3dtest::record([&] { Z3DLoadTexture(0, &index); }));
    EXPECT_EQ(s.textureMaps[0].imageData, image) << (imageFirst ? "image before its header" : "image after it");
    gZ3DSys.mTextureSet = nullptr;
  }
  // A table pointing a texture at an image before its header writes the displacement back as it is
  // read: another table over the same headers, without the pointer, finds the same texels.
  alignas(32) std::uint8_t moved[64 + 32 + 64] = {};
  auto* header = reinterpret_cast<ZTLImageHeader*>(moved + 64);
  *header = {};
  header->format = 1;
  header->width = header->height = 8;
  header->imageCount = 1;
  header->hostOrder = 0x5A;
  header->imageOffset = 32;
  Z3DTextureTable pointing(1, header);
  ASSERT_TRUE(pointing.replace(0, *header, moved, nullptr));
  EXPECT_EQ(pointing.image(0), moved);
  const Z3DTextureTable plain(1, header);
  EXPECT_EQ(plain.image(0), moved);
}

TEST_F(Z3DSysTest, TextureIndexOutsideTheSetLoadsNothing) {
  OneTexture t({});
  const std::uint16_t index = 1;
  EXPECT_TRUE(z3dtest::record([&] { Z3DLoadTexture(0, &index); }).empty());
  gZ3DSys.mTextureSet = nullptr;
  const std::uint16_t first = 0;
  EXPECT_TRUE(z3dtest::record([&] { Z3DLoadTexture(0, &first); }).empty());
}

using M34 = std::array<std::array<float, 4>, 3>;
M34 Rows(const Mtx m) {
  M34 r;
  for (int i = 0; i < 3; ++i) std::memcpy(r[i].data(), m[i], sizeof(float) * 4);
  return r;
}

Z3DTexMatrix Srt(std::uint8_t mode) {
  Z3DTexMatrix t;
  t.mInfo.mMode = mode;
  t.mInfo.mCenter[0] = 0.5f;
  t.mInfo.mCenter[1] = 0.5f;
  t.mInfo.mSRT.mScaleS = 2;
  t.mInfo.mSRT.mScaleT = 4;
  t.mInfo.mSRT.mTransS = 0.25f;
  t.mInfo.mSRT.mTransT = 0.5f;
  t.mInfo.mEffect[2][2] = 2;  // doubles z
  const Mtx input = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}};
  std::memcpy(t.mInput, input, sizeof(Mtx));
  return t;
}

TEST_F(Z3DSysTest, TextureMatrixMappingModes) {
  // Worked out by hand: S = [2 0 0 -0.25; 0 4 0 -1; 0 0 1 0], P has the translations in column 2.
  const M34 s = {{{2, 0, 0, -0.25f}, {0, 4, 0, -1}, {0, 0, 1, 0}}};
  const M34 sx = {{{2, 0, 0, 1.75f}, {0, 4, 0, 7}, {0, 0, 1, 3}}};
  const M34 sex = {{{2, 0, 0, 1.75f}, {0, 4, 0, 7}, {0, 0, 2, 6}}};
  const M34 pmpex = {{{1, 0, 1.5f, 5.5f}, {0, -2, 2, 2}, {0, 0, 2, 6}}};
  const struct {
    std::uint8_t mode;
    M34 expected;
  } cases[] = {
      {0, s},
      {12, s},
      {0x7F, s},
      {1, sx},
      {2, sex},
      {3, sex},
      {5, sex},
      {4, {{{2, 0, 0, -0.25f}, {0, 4, 0, -1}, {0, 0, 2, 0}}}},
      {6, {{{1, 0, 0, 1.75f}, {0, -2, 0, -3}, {0, 0, 1, 3}}}},
      {7, {{{1, 0, 0.75f, 3.25f}, {0, -2, 1, -1}, {0, 0, 1, 3}}}},
      {8, pmpex},
      {9, pmpex},
      {11, pmpex},
      {10, {{{1, 0, 0, 1.75f}, {0, -2, 0, -3}, {0, 0, 2, 6}}}},
      {0x80, {{{2, 0, 0, 0.25f}, {0, 4, 0, -3.5f}, {0, 0, 1, 0}}}},
  };
  for (const auto& c : cases) {
    Z3DTexMatrix t = Srt(c.mode);
    t.calc();
    EXPECT_EQ(Rows(t.mResult), c.expected) << "mode " << int(c.mode);
  }
}

struct Capture {
  int calls = 0;
  const void* words = nullptr;
  std::uint32_t count = 0;
  bool interpolate = false;
  const Z3DTexMatrix* record = nullptr;
};
Capture gCapture;

TEST_F(Z3DSysTest, TextureMatrixLoadTellsTheInterpolationWhereItsWordsGo) {
  Z3DPort().captureTexMatrix = [](const Z3DModelInstance*, const Z3DTexMatrix* record, const void* words,
                                  std::uint32_t count, bool interpolate, const Z3DTexSRT*, const Mtx, const Mtx) {
    ++gCapture.calls;
    gCapture.record = record;
    gCapture.words = words;
    gCapture.count = count;
    gCapture.interpolate = interpolate;
  };
  const struct {
    std::uint32_t flags;
    std::uint8_t projection;
    bool interpolate;
    std::uint32_t count;
  } cases[] = {{0, 1, true, 8}, {4, 0, true, 12}, {8, 1, true, 8}, {0xC, 2, false, 12}, {0xFFFFFFFF, 1, false, 8}};
  for (const auto& c : cases) {
    gCapture = {};
    gZ3DSys.mFlags = c.flags;
    Z3DTexMatrix t = Srt(0);
    t.mInfo.mProjection = c.projection;
    t.calc();
    z3dtest::ListRecorder r;
    r.list().cursor += 32;  // the matrix lands after earlier commands
    t.load(2);
    EXPECT_EQ(gCapture.calls, 1);
    EXPECT_EQ(gCapture.record, &t);
    EXPECT_EQ(gCapture.words, r.list().start + 32 + 5);
    EXPECT_EQ(gCapture.count, c.count);
    EXPECT_EQ(gCapture.interpolate, c.interpolate) << c.flags;
    const Bytes all = r.written();
    EXPECT_EQ(Bytes(all.begin() + 32, all.end()),
              c.count == 8 ? kvr::fixtures::GxStream().xf_floats(0x90, {2, -0.0f, 0, -0.25f, 0, 4, 0, -1}).data()
                           : kvr::fixtures::GxStream()
                                 .xf_floats(0x90, {2, -0.0f, 0, -0.25f, 0, 4, 0, -1, 0, 0, 1, 0})
                                 .data())
        << "texture matrix 36 (-sx sin 0 is -0)";
  }
}

TEST_F(Z3DSysTest, BlendedTextureMatrixOfADisplayFrame) {
  const Z3DTexSRT previous = {1, 1, 0x7000, {}, 0, 0};
  const Mtx model = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  const struct {
    const char* name;
    Z3DTexSRT current;
    const Z3DTexSRT* previous;
    float weight;
    float scaleS, transS, transT;
    float cosine;  // of the rotation the result shows
  } cases[] = {
      {"half way", {3, 5, 0x7000, {}, 0.25f, 0.4f}, &previous, 0.5f, 2, 0.125f, 0.2f, ZMathCosS16(0x7000)},
      {"weight 1 is the current record", {3, 5, 0x1000, {}, 0.25f, 0.4f}, &previous, 1.0f, 3, 0.25f, 0.4f,
       ZMathCosS16(0x1000)},
      {"no previous record", {3, 5, 0x1000, {}, 0.25f, 0.4f}, nullptr, 0.5f, 3, 0.25f, 0.4f, ZMathCosS16(0x1000)},
      {"a step of half a texture is a cut", {3, 5, 0x7000, {}, 0.5f, 0.1f}, &previous, 0.5f, 2, 0.5f, 0.1f,
       ZMathCosS16(0x7000)},
      {"rotation takes the shorter way round", {1, 1, -0x7000, {}, 0, 0}, &previous, 0.5f, 1, 0, 0,
       ZMathCosS16(static_cast<std::int16_t>(0x8000))},
  };
  for (const auto& c : cases) {
    Z3DTexMatrix t;
    t.mInfo.mSRT = {9, 9, 0x1234, {}, 7, 7};
    t.mInput[0][0] = 42;
    t.mResult[1][1] = 43;
    const Z3DTexMatrix before = t;
    float out[12];
    t.calcBlended(model, model, 1, c.previous, c.current, c.weight, out);
    EXPECT_EQ(0, std::memcmp(&before, &t, sizeof t)) << c.name << ": the record is left as it was";
    EXPECT_EQ(out[0], c.scaleS * c.cosine) << c.name;
    EXPECT_EQ(out[3], c.transS) << c.name;
    EXPECT_EQ(out[7], c.transT) << c.name;
  }
}

// A model's texture table counts the image offset literally from its header (0 is the header
// itself, unlike a stand-alone image's); a replaced texture reads the image and palette it was
// given, wherever they lie, and its neighbours keep theirs.
TEST_F(Z3DSysTest, TexelsComeFromTheHeaderOffsetOrFromWhereTheyWereReplaced) {
  const struct {
    const char* what;
    bool offsetZero;
    std::ptrdiff_t image;  // from the header
  } cases[] = {{"offset 0 reads at the header", true, 0}, {"offset 32", false, 32}};
  for (const auto& c : cases) {
    OneTexture t({.imageOffsetZero = c.offsetZero});
    const std::uint16_t index = 0;
    const DecodedGXState& s = z3dtest::decode(z3dtest::record([&] { Z3DLoadTexture(4, &index); }));
    EXPECT_EQ(static_cast<std::uint8_t*>(s.textureMaps[4].imageData) - t.bytes.data(), c.image) << c.what;
    EXPECT_EQ(t.set.image(0) - t.bytes.data(), c.image) << c.what;
  }

  // Two paletted textures; the second is replaced by an image and palette allocated elsewhere.
  Bytes table = kvr::fixtures::model::texture_headers(
      {{.format = 9, .paletteFlag = 1, .paletteFormat = 1, .paletteCount = 16},
       {.format = 9, .paletteFlag = 1, .paletteFormat = 1, .paletteCount = 16}});
  for (std::size_t at : {0u, 32u}) Z3DSwapImageHeader(table.data() + at);
  Z3DTextureTable set(2, reinterpret_cast<const ZTLImageHeader*>(table.data()));
  const auto* own0 = set.image(0);
  const auto* ownPalette0 = set.palette(0);
  ZTLImageHeader given = set.mHeaders[1];
  given.width = 4;
  given.paletteCount = 20;
  const auto elsewhere = std::make_unique<std::uint8_t[]>(64);
  ASSERT_TRUE(set.replace(1, given, elsewhere.get() + 32, elsewhere.get()));
  EXPECT_FALSE(set.replace(2, given, elsewhere.get(), nullptr)) << "no texture 2";
  EXPECT_EQ(set.image(2), nullptr);
  EXPECT_EQ(set.header(1)->width, 4);
  gZ3DSys.mTextureSet = &set;
  for (std::uint16_t index : {std::uint16_t{0}, std::uint16_t{1}}) {
    const DecodedGXState& s = z3dtest::decode(z3dtest::record([&] { Z3DLoadTexture(3, &index); }));
    EXPECT_EQ(s.textureMaps[3].imageData, index == 0 ? own0 : elsewhere.get() + 32) << index;
    EXPECT_EQ(s.tluts[3].data, index == 0 ? ownPalette0 : elsewhere.get()) << index;
    EXPECT_EQ(s.tluts[3].entryCount, index == 0 ? 16 : 20) << index;
  }
  // A copy of the table reads the same.
  const Z3DTextureTable copy = set;
  EXPECT_EQ(copy.image(1), elsewhere.get() + 32);
  EXPECT_EQ(copy.image(0), own0);
  gZ3DSys.mTextureSet = nullptr;
}

// One buffer: an 8x8 RGB565 image (128 bytes), then a texture table of two 4x4 I8 headers whose
// images follow them, as a model file lays them out. The image lies before the headers, where no
// forward offset written into a header can reach it.
struct SharedHeaders {
  static constexpr std::size_t kHeadersAt = 128;
  static constexpr std::size_t kSize = kHeadersAt + 64 + 2 * 16;
  alignas(32) std::uint8_t bytes[kSize] = {};
  ZTLImageHeader* headers = reinterpret_cast<ZTLImageHeader*>(bytes + kHeadersAt);
  ZTLImageHeader given{};
  SharedHeaders() {
    for (std::uint32_t i = 0; i < 2; ++i) {
      ZTLImageHeader& h = headers[i];
      h.format = 1, h.width = 4, h.height = 4, h.hostOrder = 0x5A, h.imageCount = 1;
      h.imageOffset = 64 - 16 * i;  // header i (at 32 i) to its 16 texels (at 64 + 16 i)
    }
    given.format = 4, given.width = 8, given.height = 8, given.hostOrder = 0x5A, given.imageCount = 1;
    given.imageOffset = 32;  // as a stand-alone image's header says
  }
  const std::uint8_t* ownImage(std::uint32_t i) const { return bytes + kHeadersAt + 64 + 16 * i; }
  // Whether the bytes a reader fetches from what the header says lie in the buffer.
  bool inside(const std::uint8_t* image, const ZTLImageHeader& h) const {
    const std::uint32_t size = GXComputeTexDataSize(h.width, h.height, h.format, false, 1);
    return image >= bytes && image + size <= bytes + kSize;
  }
};

// Tables over one set of headers: a copy made before a replacement, and a second load of the same
// file. When the replacement's image cannot be reached by an offset, the table replaced draws it
// and the others keep reading a header that tells the truth; when it can, all of them draw it.
TEST_F(Z3DSysTest, AReplacedTextureNeverLeavesAnotherTableReadingPastItsData) {
  // The program's own data lies more than 2 GiB from the stack on this host: out of an offset's reach.
  alignas(32) static std::uint8_t far[8 * 8 * 2];
  for (const bool copy : {true, false}) {
    SharedHeaders s;
    ASSERT_GT(std::llabs(static_cast<long long>(reinterpret_cast<std::uintptr_t>(far) -
                                                reinterpret_cast<std::uintptr_t>(s.headers))),
              0x7FFFFFFFLL);
    Z3DTextureTable table(2, s.headers);
    const Z3DTextureTable other = copy ? table : Z3DTextureTable(2, s.headers);
    const char* what = copy ? "a copy" : "a second table";

    ASSERT_TRUE(table.replace(0, s.given, far, nullptr)) << what;
    EXPECT_EQ(table.image(0), far) << what;
    EXPECT_EQ(table.header(0)->width, 8) << what;
    gZ3DSys.mTextureSet = &table;
    const std::uint16_t zero = 0;
    const DecodedGXState& drawn = z3dtest::decode(z3dtest::record([&] { Z3DLoadTexture(2, &zero); }));
    EXPECT_EQ(drawn.textureMaps[2].imageData, far) << what;
    EXPECT_EQ(drawn.textureMaps[2].image0 & 0x3FF, 7u) << what << ": width 8";
    gZ3DSys.mTextureSet = nullptr;

    // The other table, and any reader of the shared header alone.
    const auto* shared = reinterpret_cast<const std::uint8_t*>(&s.headers[0]) + s.headers[0].imageOffset;
    for (const auto& [h, image] : {std::pair{other.header(0), other.image(0)}, std::pair{static_cast<const ZTLImageHeader*>(&s.headers[0]), shared}}) {
      EXPECT_TRUE(s.inside(image, *h)) << what;
      EXPECT_EQ(image, s.ownImage(0)) << what;
      EXPECT_EQ(h->width, 4) << what;
    }

    // Then an image the headers can reach: the shared header takes it, the table drops its own.
    const std::uint8_t* reachable = s.ownImage(1);
    s.given.width = 4, s.given.height = 4, s.given.format = 1;
    ASSERT_TRUE(table.replace(0, s.given, reachable, nullptr)) << what;
    for (const Z3DTextureTable* t : {static_cast<const Z3DTextureTable*>(&table), &other}) {
      EXPECT_EQ(t->image(0), reachable) << what;
      EXPECT_EQ(t->header(0), &s.headers[0]) << what;
    }
  }
}

// A replacement asked to leave the shared headers alone (their file stays loaded and is read again)
// is this table's own even when an offset could reach it: a second table over the same headers,
// and the headers themselves, keep the file's texture.
TEST_F(Z3DSysTest, AnOwnReplacementLeavesTheSharedHeadersAsTheFileHasThem) {
  SharedHeaders s;
  const ZTLImageHeader before = s.headers[1];
  Z3DTextureTable table(2, s.headers);
  const Z3DTextureTable other(2, s.headers);
  const std::uint8_t* reachable = s.ownImage(0);
  s.given.width = 4, s.given.height = 4, s.given.format = 1;
  ASSERT_TRUE(table.replace(1, s.given, reachable, nullptr, true));
  EXPECT_EQ(table.image(1), reachable);
  EXPECT_NE(table.header(1), &s.headers[1]);
  EXPECT_EQ(std::memcmp(&s.headers[1], &before, sizeof before), 0);
  EXPECT_EQ(other.image(1), s.ownImage(1));
  EXPECT_EQ(other.header(1), &s.headers[1]);
  gZ3DSys.mTextureSet = &table;
  const std::uint16_t one = 1;
  const DecodedGXState& drawn = z3dtest::decode(z3dtest::record([&] { Z3DLoadTexture(0, &one); }));
  EXPECT_EQ(drawn.textureMaps[0].imageData, reachable);
  gZ3DSys.mTextureSet = nullptr;
}

}  // namespace
