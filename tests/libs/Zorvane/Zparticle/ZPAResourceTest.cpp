// Particle resource files: fixed values, decoded blocks, colour tables, the texture bank and map,
// the resource list, and the refusal of files whose blocks or tables do not fit.
#include <cstring>

#include "Zparticle/ZPAMath.h"

#include "tests/libs/Zorvane/Zparticle/zpa_test_support.h"

namespace {

using namespace zpa_test;
using Bytes = std::vector<std::uint8_t>;

// Feeds particle file images, built in memory by the fixtures and in places patched byte by byte,
// to the loader and compares the decoded blocks with worked values. The load helper catches what
// is printed, so a test can check the reason for a refusal as well as the null result. Loads
// within a test share one heap and one texture bank, which the tests on reuse and on full banks
// rely on. Tests that need small limits therefore ask for a bank of their size before the first
// load. The fixed-value and colour-key tests call their functions directly, without a file.
class ResourceTest : public ParticleTest {
protected:
  ZPAResource* load(const Bytes& file) {
    ::testing::internal::CaptureStdout();
    ZPAResource* r = ZPAResourceLoader::load(file.data(), static_cast<std::uint32_t>(file.size()), mHeap, &bank().mTextureBank);
    mReport = ::testing::internal::GetCapturedStdout();
    return r;
  }
  // Output of the latest load or registration; the next one overwrites it, so check it before
  // loading again.
  std::string mReport;
};

// Writes high byte first, the file's byte order: 0xfff0 becomes ff, f0. The checked access throws
// on an offset outside the image, so a wrong position cannot corrupt memory unnoticed.
void put16(Bytes& b, long at, std::uint16_t v) {
  b.at(at) = static_cast<std::uint8_t>(v >> 8);
  b.at(at + 1) = static_cast<std::uint8_t>(v);
}
// The shifts run 24, 16, 8, 0, so 0x10000 is stored as 00 01 00 00.
void put32(Bytes& b, long at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The rows pin down an uneven rounding. Both 2 and -2 lie 0.61 of a last decimal from zero, yet 2
// goes up to 0.0001 while -2 is cut to 0. At the top, 0x7fff is 0.99997 and comes out as a full 1.
TEST(ZPAFixed, DecodesToFourDecimals) {
  const struct {
    std::int16_t v;
    float expected;
  } cases[] = {
      {0x7fff, 1.0f}, {0x4000, 0.5f}, {0x2000, 0.25f}, {0, 0.0f}, {2, 0.0001f},  // 0.000061 rounds up
      {1, 0.0f},                                                                   // 0.0000305 rounds down
      {-0x4000, -0.5f}, {-7, -0.0002f},                                            // -0.000214 toward zero
      {-2, 0.0f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(ZPAFixedToFloat(c.v), c.expected) << c.v;
}

TEST_F(ResourceTest, SampleDecodesEveryBlock) {
  const Bytes file = fx::particle_file(fx::sample_file());
  // Kept to compare after the load, since the loader gets a pointer into this very buffer.
  const Bytes before = file;
  ZPAResource* r = load(file);
  ASSERT_NE(r, nullptr) << mReport;
  EXPECT_EQ(file, before) << "the image is read, never written";
  // A fatal check, because the next line indexes the array; the pointer checks below stop the test
  // before a dereference for the same reason.
  ASSERT_EQ(r->mCount, 1);
  const ZPAEmitterData& d = *r->mData[0];
  ASSERT_NE(d.mEmitterBlock, nullptr);
  EXPECT_EQ(d.mEmitterBlock->mSize, 0x74u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d.mEmitterBlock->mData) % 32, 0u) << "copies are 32-byte aligned";
  EXPECT_EQ(d.mEmitterBlock->tag(), ZPATag("BEM1"));
  ASSERT_NE(d.mShape, nullptr);
  EXPECT_EQ(d.mShape->mShapeType, 2);
  EXPECT_TRUE(d.mShape->mTexAnimOn);
  EXPECT_FALSE(d.mShape->mUntextured);
  ASSERT_NE(d.mShape->mTexAnimTable, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(d.mShape->mTexAnimTable, d.mShape->mTexAnimTable + 4), (std::vector<std::uint8_t>{0, 1, 2, 1}));
  EXPECT_FLOAT_EQ(d.mShape->mTexRepeatS, 1.0f) << "a tenth times ten";
  ASSERT_NE(d.mShapeAnim, nullptr);
  EXPECT_FLOAT_EQ(d.mShapeAnim->mAlphaIncreaseRate, 4.0f) << "(base 1 - in 0) / timing 0.25";
  ASSERT_NE(d.mChild, nullptr);
  ASSERT_NE(d.mIndTex, nullptr);
  EXPECT_EQ(d.mFieldCount, 1);
  ASSERT_EQ(d.mKeyFrameCount, 1);
  const ZPAKeyFrameBlock& k = *d.mKeyFrames[0];
  ASSERT_EQ(k.mKeyCount, 2);
  EXPECT_EQ(k.mKeys[1].time, 10.0f) << "keys in host order";
  EXPECT_EQ(k.mKeys[1].value, 3.0f);
  // Three texture blocks, two names: the third maps onto the first's bank entry.
  ASSERT_EQ(d.mTextureCount, 3);
  EXPECT_EQ(std::vector<std::uint16_t>(d.mTextureMap, d.mTextureMap + 3), (std::vector<std::uint16_t>{0, 1, 0}));
  EXPECT_EQ(bank().mTextureBank.mCount, 2u);
  EXPECT_STREQ(bank().mTextureBank.texture(1)->mName, "smoke");
  EXPECT_EQ(bank().mTextureBank.texture(0)->mTexture.mWidth, 4);
}

// The expected shape mode combines two flags: bit 1 of the colour byte adds 2 and bit 1 of the
// texture byte adds 1. Types 5 and 6 give 3 although both bytes are 0. The row with both bytes at
// 1 stays at mode 0, which shows that bit 0 has no part in it.
TEST_F(ResourceTest, ShapeModeAndColourInputs) {
  const struct {
    std::uint8_t type, colourByte, textureByte, colourMode;
    std::uint8_t shapeMode;
    bool inputsSet;
    std::uint8_t inputs[4];
  } cases[] = {
      {2, 0, 0, 0, 0, true, {15, 8, 12, 15}},
      {2, 2, 0, 1, 2, true, {15, 2, 8, 15}},  // bit 1 of byte 0x22: global colour
      {2, 0, 2, 2, 1, true, {2, 12, 8, 15}},  // bit 1 of byte 0x23: global texture
      {5, 0, 0, 3, 3, true, {4, 2, 8, 15}},   // stripes are global in both
      {6, 0, 0, 4, 3, true, {15, 8, 2, 4}},
      {2, 1, 1, 5, 0, true, {15, 15, 15, 2}},  // bit 0 alone is the random flag
      {2, 0, 0, 6, 0, false, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    fx::ParticleFile f;
    f.shape->shapeType = c.type;
    f.shape->colourRandomByte = c.colourByte;
    f.shape->textureRandomByte = c.textureByte;
    f.shape->colourMode = c.colourMode;
    ZPAResource* r = load(fx::particle_file(f));
    ASSERT_NE(r, nullptr) << mReport;
    const ZPAShapeBlock& s = *r->mData[0]->mShape;
    EXPECT_EQ(s.mShapeMode, c.shapeMode) << int(c.type) << " " << int(c.colourByte) << " " << int(c.textureByte);
    EXPECT_EQ(s.mColourAnimRandom, (c.colourByte & 1) != 0);
    EXPECT_EQ(s.mColourInputsSet, c.inputsSet) << "mode " << int(c.colourMode);
    // Colour mode 6 sets no inputs, so their bytes are left unchecked there.
    if (c.inputsSet) {
      EXPECT_EQ(0, std::memcmp(s.mColourInputs, c.inputs, 4)) << "mode " << int(c.colourMode);
    }
  }
}

TEST_F(ResourceTest, IndirectMatrixModes) {
  const struct {
    std::uint8_t mode;
    bool set;
    std::uint8_t id;
  } cases[] = {{0, true, 1}, {1, true, 1}, {2, true, 5}, {3, true, 9}, {4, false, 0}};
  for (const auto& c : cases) {
    fx::ParticleFile f;
    f.indTex = fx::IndTexSpec{};
    f.indTex->matrixMode = c.mode;
    // Written for all five modes, so that a decoder reading the matrix in modes 2 to 4 would show
    // up as -0.25 where 0 is expected.
    f.indTex->matrix[1][2] = -0.25f;
    ZPAResource* r = load(fx::particle_file(f));
    ASSERT_NE(r, nullptr) << mReport;
    const ZPAIndTexBlock& t = *r->mData[0]->mIndTex;
    EXPECT_EQ(t.mMatrixIdSet, c.set) << int(c.mode);
    if (c.set) {
      EXPECT_EQ(t.mMatrixId, c.id) << int(c.mode);
    }
    EXPECT_EQ(t.mMatrix[1][2], c.mode <= 1 ? -0.25f : 0.0f) << "the matrix is decoded for modes 0 and 1 only";
  }
}

// A rate is the change in value divided by the share of the lifetime it is spread over. Alpha has
// its own base value, while scale moves to and from a fixed 1.
TEST_F(ResourceTest, ShapeAnimationRates) {
  fx::ParticleFile f;
  f.shapeAnim = fx::ShapeAnimSpec{};
  f.shapeAnim->alphaInTiming = 0.25f;
  f.shapeAnim->alphaInValue = 0.5f;
  f.shapeAnim->alphaBaseValue = 1.0f;
  f.shapeAnim->alphaOutTiming = 0.75f;
  f.shapeAnim->alphaOutValue = 0.0f;
  f.shapeAnim->scaleInTiming = 0.5f;
  f.shapeAnim->scaleInValueX = 0.0f;
  f.shapeAnim->scaleInValueY = 0.5f;
  f.shapeAnim->scaleOutTiming = 0.5f;
  f.shapeAnim->scaleOutValueX = 3.0f;
  f.shapeAnim->scaleOutValueY = 2.0f;
  ZPAResource* r = load(fx::particle_file(f));
  ASSERT_NE(r, nullptr) << mReport;
  const ZPAShapeAnimBlock& a = *r->mData[0]->mShapeAnim;
  EXPECT_FLOAT_EQ(a.mAlphaIncreaseRate, 2.0f);    // (1 - 0.5) / 0.25
  EXPECT_FLOAT_EQ(a.mAlphaDecreaseRate, -4.0f);   // (0 - 1) / (1 - 0.75)
  EXPECT_NEAR(a.mScaleIncreaseRateX, 2.0f, 1e-3f);  // (1 - 0) / 0.5
  EXPECT_NEAR(a.mScaleIncreaseRateY, 1.0f, 1e-3f);  // (1 - 0.5) / 0.5
  EXPECT_NEAR(a.mScaleDecreaseRateX, 4.0f, 1e-3f);  // (3 - 1) / (1 - 0.5)
  // (2 - 1) / (1 - 0.5)
  EXPECT_NEAR(a.mScaleDecreaseRateY, 2.0f, 1e-3f);
  // Timings of 0 and 1 leave the rates at 1.
  fx::ParticleFile g;
  // The defaults are the edge timings. An in timing of 0 and an out timing of 1 would both make
  // the divisor zero, so the rates must come from a fallback.
  g.shapeAnim = fx::ShapeAnimSpec{};
  ZPAResource* plain = load(fx::particle_file(g));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->mData[0]->mShapeAnim->mAlphaIncreaseRate, 1.0f);
  EXPECT_EQ(plain->mData[0]->mShapeAnim->mScaleDecreaseRateY, 1.0f);
}

TEST_F(ResourceTest, ColourKeysExpandLinearlyAndHold) {
  // Keys at frames 0 (black) and 10 (red 200) over frames 0-15.
  const std::uint8_t keys[12] = {0, 0, 0, 0, 0, 255, 0, 10, 200, 0, 0, 255};
  // A key takes six bytes: a 16-bit frame, high byte first, then r, g, b and a. The third argument
  // is the last frame, not a count, so 15 gives 16 entries and index 15 is valid.
  GXColor* table = ZPAExpandColourKeys(keys, 2, 15, mHeap);
  ASSERT_NE(table, nullptr);
  for (int f = 0; f <= 15; ++f) {
    // Red climbs 200 over 10 frames, 20 a frame: frame 4 has 80, and from frame 10 on the last
    // key's 200 holds.
    EXPECT_EQ(table[f].r, f <= 10 ? 20 * f : 200) << "frame " << f;
    EXPECT_EQ(table[f].a, 255) << "frame " << f;
  }
  // Frames before the first key repeat it; a count of 0 still reads one key.
  const std::uint8_t late[12] = {0, 3, 10, 20, 30, 40, 0, 5, 50, 60, 70, 80};
  // The keys stand at frames 3 and 5, so frames 0 to 2 come before the first and 6 to 7 after the
  // last.
  GXColor* held = ZPAExpandColourKeys(late, 2, 7, mHeap);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held[0].r, 10);
  EXPECT_EQ(held[2].g, 20);
  EXPECT_EQ(held[4].r, 30) << "half way from 10 to 50";
  EXPECT_EQ(held[7].a, 80);
  GXColor* one = ZPAExpandColourKeys(late, 0, 3, mHeap);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one[3].r, 10);
}

TEST_F(ResourceTest, ASecondResourceReusesTheBanksTexturesByName) {
  const Bytes first = fx::particle_file(fx::sample_file());
  ZPAResource* a = load(first);
  ASSERT_NE(a, nullptr) << mReport;
  // The address is remembered, not the contents: a second copy of the same texture would look
  // alike but lie elsewhere.
  const std::uint8_t* sparkCopy = bank().mTextureBank.texture(0)->mData;
  fx::ParticleFile f;
  f.shape->textured = true;
  f.textures = {fx::rgba_texture("new", 4, 4, std::vector<fx::Rgba>(16)), fx::rgba_texture("spark", 4, 4, std::vector<fx::Rgba>(16))};
  ZPAResource* b = load(fx::particle_file(f));
  ASSERT_NE(b, nullptr) << mReport;
  // The bank already holds "spark" at 0 and "smoke" at 1, so "new" is appended at 2 and "spark"
  // resolves to 0. The map follows the order of the file's blocks, not that of the bank.
  EXPECT_EQ(std::vector<std::uint16_t>(b->mData[0]->mTextureMap, b->mData[0]->mTextureMap + 2), (std::vector<std::uint16_t>{2, 0}));
  EXPECT_EQ(bank().mTextureBank.mCount, 3u);
  EXPECT_EQ(bank().mTextureBank.texture(0)->mData, sparkCopy) << "the known name is not copied again";
}

TEST_F(ResourceTest, FullTextureBankRefusesNewNamesAndTheirResource) {
  // Room for four resources but two textures, so the texture limit is the one reached.
  bank(4, 2);
  fx::ParticleFile two;
  two.textures = {fx::rgba_texture("a", 4, 4, std::vector<fx::Rgba>(16)), fx::rgba_texture("b", 4, 4, std::vector<fx::Rgba>(16))};
  ASSERT_NE(load(fx::particle_file(two)), nullptr) << mReport;
  fx::ParticleFile three = two;
  three.textures.push_back(fx::rgba_texture("c", 4, 4, std::vector<fx::Rgba>(16)));
  // Two of the three names are known, but the one without room refuses the whole resource.
  EXPECT_EQ(load(fx::particle_file(three)), nullptr);
  EXPECT_NE(mReport.find("no room for the texture \"c\""), std::string::npos) << mReport;
  EXPECT_EQ(bank().mTextureBank.mCount, 2u) << "nothing stored past the array";
  EXPECT_NE(load(fx::particle_file(two)), nullptr) << "known names still resolve: " << mReport;
}

TEST_F(ResourceTest, FullResourceListReportsFailureAndKeepsItsCount) {
  // Room for two resources and plenty of textures, so here the resource list fills up first.
  bank(2, 8);
  const Bytes file = fx::particle_file(fx::ParticleFile{});
  // Goes through the bank rather than the loader, because the list's limit applies when a resource
  // is registered. The output is captured as in the load helper.
  const auto reg = [&](std::int32_t id) {
    ::testing::internal::CaptureStdout();
    const std::uint32_t r = bank().registerResourceImage(file.data(), static_cast<std::uint32_t>(file.size()), id);
    mReport = ::testing::internal::GetCapturedStdout();
    return r;
  };
  EXPECT_EQ(reg(10), 0u);
  EXPECT_EQ(reg(11), 1u);
  EXPECT_EQ(reg(12), kZPANoRoom);
  EXPECT_NE(mReport.find("no room for the resource 12"), std::string::npos) << mReport;
  // The refused third registration must leave the count at 2 and its id unfindable.
  EXPECT_EQ(bank().mResources.mCount, 2u);
  EXPECT_EQ(bank().mResources.find(12), nullptr);
  // Needed before the comparison below, which would also hold if both lookups returned null.
  ASSERT_NE(bank().mResources.find(11), nullptr);
  EXPECT_EQ(bank().mResources.find(11 + 0x10000), bank().mResources.find(11)) << "ids compare by their low 16 bits";
}

TEST_F(ResourceTest, TextureBlocksAreFoundByTagWhereverTheyStand) {
  fx::ParticleFile f = fx::sample_file();
  f.texturesFirst = true;
  ZPAResource* r = load(fx::particle_file(f));
  ASSERT_NE(r, nullptr) << mReport;
  const ZPAEmitterData& d = *r->mData[0];
  EXPECT_NE(d.mEmitterBlock, nullptr);
  EXPECT_EQ(d.mFieldCount, 1);
  // The same map as with the usual block order: indices follow the order of the texture blocks
  // among themselves, whatever stands around them.
  EXPECT_EQ(std::vector<std::uint16_t>(d.mTextureMap, d.mTextureMap + 3), (std::vector<std::uint16_t>{0, 1, 0}));
}

TEST_F(ResourceTest, RefusesFilesWhoseBlocksOrTablesDoNotFit) {
  const Bytes sample = fx::particle_file(fx::sample_file());
  struct At {
    long bem, bsp, kfa, tex, fld;
  };
  // Block offsets are looked up once in the intact sample. They hold for all cases, since each
  // case patches a copy in place and no patch moves a block.
  const At at = {fx::find_block(sample, "BEM1"), fx::find_block(sample, "BSP1"), fx::find_block(sample, "KFA1"),
                 fx::find_block(sample, "TEX1"), fx::find_block(sample, "FLD1")};
  // The changes are lambdas without captures, so they convert to plain function pointers and get
  // the offsets as an argument. Two rows test the block count in different ways: 1000 is refused
  // against the file's size at once, while 11, one more than the sample's ten blocks, passes that
  // test and is caught when the walk runs off the end. The emitter row claims 0x70 bytes, four
  // short of the 0x74 needed, and the offset 0xfff0 reads as -16.
  const struct {
    const char* what;
    void (*change)(Bytes&, const At&);
    const char* report;
  } cases[] = {
      {"another magic", [](Bytes& b, const At& a) { b[0] = 'X'; }, "not a particle resource"},
      {"another version", [](Bytes& b, const At& a) { b[7] = '2'; }, "not a particle resource"},
      {"more blocks than bytes", [](Bytes& b, const At& a) { put32(b, 0x0c, 1000); }, "cannot fit"},
      {"one block too many", [](Bytes& b, const At& a) { put32(b, 0x0c, 11); }, "past the end"},
      {"a block shorter than its header",
       [](Bytes& b, const At& a) { put32(b, a.bem + 4, 4); }, "has the size 0x4"},
      {"a block past the end",
       [](Bytes& b, const At& a) { put32(b, a.fld + 4, 0x10000); }, "does not fit"},
      {"an emitter block too short",
       [](Bytes& b, const At& a) { put32(b, a.bem + 4, 0x70); },
       "an emitter needs 0x74"},
      {"the texture steps past the shape block",
       [](Bytes& b, const At& a) { put16(b, a.bsp + 0x12, 0xa6); }, "texture animation table needs"},
      {"colour keys at a negative offset",
       [](Bytes& b, const At& a) { put16(b, a.bsp + 0x14, 0xfff0); }, "negative offset"},
      {"more colour keys than the block holds",
       [](Bytes& b, const At& a) { b[a.bsp + 0x62] = 40; }, "primary colour keys needs"},
      {"more keys than the key-frame block holds", [](Bytes& b, const At& a) { b[a.kfa + 0x10] = 3; },
       "its keys needs 0x50"},
      {"a curve without keys", [](Bytes& b, const At& a) { b[a.kfa + 0x10] = 0; }, "has no key"},
      {"a texture name without its end",
       [](Bytes& b, const At& a) { std::memset(&b[a.tex + 0x0c], 'n', 20); }, "is not ended"},
      {"a texture image past its block",
       [](Bytes& b, const At& a) { put16(b, a.tex + 0x20 + 2, 64); }, "does not fit its"},
  };
  for (const auto& c : cases) {
    // Starting from the intact sample leaves one fault per case, so a refusal cannot come from an
    // earlier row's damage.
    Bytes file = sample;
    c.change(file, at);
    // Taken after the damage, so the later comparison sees just what the loader did to the image.
    const Bytes before = file;
    EXPECT_EQ(load(file), nullptr) << c.what;
    // A null result alone would not do: another check might have refused the file first, and the
    // text shows that the intended one did.
    EXPECT_NE(mReport.find(c.report), std::string::npos) << c.what << ": " << mReport;
    EXPECT_EQ(file, before) << c.what << ": the image stays as it was";
  }
}

TEST_F(ResourceTest, NeedsAnEmitterAndAShapeAndAtMost255OfAKind) {
  fx::ParticleFile noEmitter;
  noEmitter.emitter.reset();
  EXPECT_EQ(load(fx::particle_file(noEmitter)), nullptr);
  EXPECT_NE(mReport.find("an emitter block and a shape block are needed"), std::string::npos) << mReport;
  fx::ParticleFile noShape;
  noShape.shape.reset();
  EXPECT_EQ(load(fx::particle_file(noShape)), nullptr);
  fx::ParticleFile fields;
  fields.fields.assign(256, fx::FieldSpec{});
  EXPECT_EQ(load(fx::particle_file(fields)), nullptr);
  EXPECT_NE(mReport.find("256 field"), std::string::npos) << mReport;
  // Brings the count from 256 to 255, the largest accepted, so the two loads stand on either side
  // of the limit.
  fields.fields.pop_back();
  EXPECT_NE(load(fx::particle_file(fields)), nullptr) << mReport;
}

TEST_F(ResourceTest, UnknownBlocksAreSkippedAndLaterBlocksOfATagWin) {
  fx::ParticleFile f;
  // Placed between the two shape blocks, so the walk has to step over it correctly to reach the
  // second.
  f.extra = {{"ZZZ9", {1, 2, 3}}};
  Bytes file = fx::particle_file(f);
  // A second shape block after the first: its type is the one kept.
  fx::ShapeSpec second;
  second.shapeType = 9;
  fx::ParticleFile only;
  // Without its emitter this second image holds a single block, the shape.
  only.emitter.reset();
  only.shape = second;
  const Bytes extra = fx::particle_file(only);
  // Leaves out the second image's 0x20-byte file header and appends just its block.
  file.insert(file.end(), extra.begin() + 0x20, extra.end());
  // Emitter, shape, unknown block and second shape make four; with the old count of three the walk
  // would stop before the appended block.
  put32(file, 0x0c, 4);
  ZPAResource* r = load(file);
  ASSERT_NE(r, nullptr) << mReport;
  EXPECT_EQ(r->mData[0]->mShape->mShapeType, 9);
}

}  // namespace
