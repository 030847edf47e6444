// Material packet records over a hand-made instance: the bytes each record type writes before and
// after its shape, live colours, installers that have nothing to hang on, show/hide at the end of
// the shape-packet array, and texture headers swapped in a resource.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPixelBlock.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DTevBlock.h"
#include "Zutil/ZTLNameTable.h"
#include "Zutil/ZTLTexture.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tools/fixtures/gx/gx_stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using kvr::fixtures::GxStream;

// Three materials over two shapes: material i draws shape (i + 1) % 2, so a material's shape
// packet is not its own index. Material 0 has a fog record and konst colours.
struct HandModel {
  static constexpr int kMaterials = 3, kShapes = 2;
  Z3DModelResource resource;
  Z3DMaterial materials[kMaterials];
  Z3DMaterial* materialPtrs[kMaterials];
  Z3DShape shapes[kShapes];
  Z3DShape* shapePtrs[kShapes];
  Z3DShapePacket packets[kShapes];
  Z3DModelInstance instance;
  Z3DPixelBlockFull pixel;
  Z3DTevBlockS2 tev;
  Z3DFogParams fog{};

  HandModel() {
    for (int s = 0; s < kShapes; ++s) {
      shapes[s].mIndex = static_cast<std::uint16_t>(s);
      shapePtrs[s] = &shapes[s];
    }
    for (int m = 0; m < kMaterials; ++m) {
      materials[m].mShape = &shapes[(m + 1) % kShapes];
      materialPtrs[m] = &materials[m];
    }
    fog.mType = 2;
    fog.mStartZ = fog.mEndZ = 50.0f;
    fog.mNearZ = 1.0f;
    fog.mFarZ = 1000.0f;
    fog.mColor = {0x11, 0x22, 0x33, 0x44};
    fog.mCenter = 10;
    pixel.setFog(&fog);
    tev.setKonstColor(2, GXColor{0x12, 0x34, 0x56, 0x78});
    materials[0].mPixelBlock = &pixel;
    materials[0].mTevBlock = &tev;
    resource.mMaterialCount = kMaterials;
    resource.mMaterials = materialPtrs;
    resource.mShapeCount = kShapes;
    resource.mShapes = shapePtrs;
    instance.mModel = &resource;
    instance.mShapePackets = packets;
  }
  ~HandModel() {
    for (Z3DShapePacket& p : packets) delete reinterpret_cast<TMatCmdRecord*>(p.mWord);
    instance.mModel = nullptr;
    instance.mShapePackets = nullptr;
  }
  Z3DShapePacket& packetOf(int m) { return packets[(m + 1) % kShapes]; }
  Bytes run(int m, std::int32_t phase) {
    gxtest::take_written();
    Z3DShapePacket& p = packetOf(m);
    if (p.mCallback != nullptr) p.mCallback(&p, phase);
    return gxtest::take_written();
  }
};

// Register words worked out by hand from the register layouts.
std::uint32_t tevRA(std::uint32_t n, const GXColorS10& c) {
  return (0xE0 + 2 * n) << 24 | (c.a & 0x7FFu) << 12 | (c.r & 0x7FFu);
}
std::uint32_t tevBG(std::uint32_t n, const GXColorS10& c) {
  return (0xE1 + 2 * n) << 24 | (c.g & 0x7FFu) << 12 | (c.b & 0x7FFu);
}
GxStream& tevColor(GxStream& s, std::uint32_t n, const GXColorS10& c) {
  s.bp(tevRA(n, c));
  for (int i = 0; i < 3; ++i) s.bp(tevBG(n, c));
  return s;
}
GxStream& konst(GxStream& s, std::uint32_t n, const GXColor& c) {
  s.bp((0xE0 + 2 * n) << 24 | 0x800000 | std::uint32_t{c.a} << 12 | c.r);
  return s.bp((0xE1 + 2 * n) << 24 | 0x800000 | std::uint32_t{c.g} << 12 | c.b);
}
// Fog of start = end (A 0, B 0.5 x 8388638, shift 1, C 0) with its range register, range off.
GxStream& fogOfModel(GxStream& s) {
  return s.bp(0xEE000000).bp(0xEF40000F).bp(0xF0000001).bp(0xF1000000 | 2u << 21).bp(0xF2112233).bp(0xE8000000 | 352);
}
// Fog off after the shape: type 0, all zero, the default B.
GxStream& fogOff(GxStream& s) {
  return s.bp(0xEE000000).bp(0xEF40000F).bp(0xF0000001).bp(0xF1000000).bp(0xF2000000);
}

class MatPacketTest : public gxtest::GxFixture {};

TEST_F(MatPacketTest, EachRecordWritesItsCommandsAroundTheShape) {
  GXColorS10 t1{-5, 300, 1023, 255}, t2{1, 2, 3, 4}, t3{-1024, 0, 7, -1};
  GXColor k1{0xA1, 0xB2, 0xC3, 0xD4}, k2{1, 2, 3, 4};
  const GXColor own{0x12, 0x34, 0x56, 0x78};
  alignas(32) static const std::uint8_t list[32] = {0x61, 0x45, 0x00, 0x00, 0x07};
  struct Case {
    const char* what;
    TMatCmdRecord* (*install)(HandModel&, GXColorS10*, GXColorS10*, GXColorS10*, GXColor*, GXColor*);
    Bytes before, after;
  };
  GxStream s;
  std::vector<Case> cases;
  auto expect = [](GxStream& stream) {
    Bytes b = stream.data();
    stream = GxStream();
    return b;
  };
  cases.push_back({"channel colour 1",
                   [](HandModel& h, GXColorS10*, GXColorS10*, GXColorS10*, GXColor* a, GXColor*) {
                     return setMatChanColorCB(&h.instance, 0, 3, a);
                   },
                   Bytes{0x10, 0x00, 0x00, 0x10, 0x0D, 0xA1, 0xB2, 0xC3, 0xD4}, {}});
  cases.push_back({"one TEV colour",
                   [](HandModel& h, GXColorS10* a, GXColorS10*, GXColorS10*, GXColor*, GXColor*) {
                     return setMatTevColorCB(&h.instance, 1, 1, a);
                   },
                   expect(tevColor(s, 1, t1)), {}});
  cases.push_back({"two TEV colours",
                   [](HandModel& h, GXColorS10* a, GXColorS10* b, GXColorS10*, GXColor*, GXColor*) {
                     return setMatTevColor2CB(&h.instance, 2, 2, a, 0, b);
                   },
                   expect(tevColor(tevColor(s, 2, t1), 0, t2)), {}});
  cases.push_back({"three TEV colours",
                   [](HandModel& h, GXColorS10* a, GXColorS10* b, GXColorS10* c, GXColor*, GXColor*) {
                     return setMatTevColor3CB(&h.instance, 0, 3, a, 1, b, 2, c);
                   },
                   expect(tevColor(tevColor(tevColor(s, 3, t1), 1, t2), 2, t3)), {}});
  cases.push_back({"one konst colour",
                   [](HandModel& h, GXColorS10*, GXColorS10*, GXColorS10*, GXColor* a, GXColor*) {
                     return setMatKonstColorCB(&h.instance, 1, 3, a);
                   },
                   expect(konst(s, 3, k1)), {}});
  cases.push_back({"two konst colours",
                   [](HandModel& h, GXColorS10*, GXColorS10*, GXColorS10*, GXColor* a, GXColor* b) {
                     return setMatKonstColor2CB(&h.instance, 1, 1, a, 2, b);
                   },
                   expect(konst(konst(s, 1, k1), 2, k2)), {}});
  cases.push_back({"fog with range",
                   [](HandModel& h, GXColorS10*, GXColorS10*, GXColorS10*, GXColor*, GXColor*) {
                     return setMatFogRangeCB(&h.instance, 0);
                   },
                   expect(fogOfModel(s)), expect(fogOff(s))});
  cases.push_back({"konst colour and fog",
                   [](HandModel& h, GXColorS10*, GXColorS10*, GXColorS10*, GXColor* a, GXColor*) {
                     return setMatKonstFogRangeCB(&h.instance, 0, 1, a);
                   },
                   expect(fogOfModel(konst(s, 1, k1))), expect(fogOff(s))});
  cases.push_back({"the material's own konst colour and fog",
                   [](HandModel& h, GXColorS10*, GXColorS10*, GXColorS10*, GXColor*, GXColor*) {
                     return setMatKonstFogRangeCB(&h.instance, 0, 2, nullptr);
                   },
                   expect(fogOfModel(konst(s, 2, own))), expect(fogOff(s))});
  // Konst register 0 whatever the TEV registers are.
  cases.push_back({"TEV and konst colour",
                   [](HandModel& h, GXColorS10* a, GXColorS10*, GXColorS10*, GXColor* k, GXColor*) {
                     return setMatTevKonstColorCB(&h.instance, 2, 3, a, k);
                   },
                   expect(konst(tevColor(s, 3, t1), 0, k1)), {}});
  cases.push_back({"two TEV colours and konst",
                   [](HandModel& h, GXColorS10* a, GXColorS10* b, GXColorS10*, GXColor* k, GXColor*) {
                     return setMatTevColor2KonstCB(&h.instance, 2, 1, a, 2, b, k);
                   },
                   expect(konst(tevColor(tevColor(s, 1, t1), 2, t2), 0, k1)), {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandModel h;
    TMatCmdRecord* r = c.install(h, &t1, &t2, &t3, &k1, &k2);
    ASSERT_NE(r, nullptr);
    // One packet only: the one of the material's shape.
    ASSERT_NE(h.packets[0].mCallback == nullptr, h.packets[1].mCallback == nullptr);
    const int m = h.packets[0].mCallback != nullptr ? 1 : 0;
    EXPECT_EQ(h.run(m, 0), c.before);
    EXPECT_EQ(h.run(m, 1), c.after);
    EXPECT_EQ(h.run(m, 2), Bytes{});
    EXPECT_EQ(h.run(m, -1), Bytes{});
  }

  // A display list record calls the list; the list's commands reach the FIFO.
  HandModel h;
  ASSERT_NE(setMatDisplayListCB(&h.instance, 1, list, sizeof list), nullptr);
  const Bytes called = h.run(1, 0);
  EXPECT_FALSE(called.empty());
  EXPECT_EQ(h.run(1, 1), Bytes{});
}

TEST_F(MatPacketTest, ARecordNamingARegisterPastTheColoursWritesNothingForIt) {
  // A record made by hand: the registers past 3 are the fog range and fog registers.
  HandModel h;
  GXColorS10 tev{1, 2, 3, 4};
  GXColor k{5, 6, 7, 8};
  TMatCmdRecord* r = setMatTevColor2CB(&h.instance, 0, 1, &tev, 2, &tev);  // freed with h
  ASSERT_NE(r, nullptr);
  r->reg[1] = 4;
  GxStream s;
  EXPECT_EQ(h.run(0, 0), tevColor(s, 1, tev).data());
  r->type = TMatCmdRecord::kKonstColor2;
  r->rgba[0] = r->rgba[1] = &k;
  r->reg[0] = 6;
  EXPECT_EQ(h.run(0, 0), Bytes{});
}

TEST_F(MatPacketTest, RecordsReadLiveColoursAndInstallingAgainReplaces) {
  HandModel h;
  GXColor colour{1, 2, 3, 4};
  // The records live as long as the instance's heap; the test frees the one it replaces.
  std::unique_ptr<TMatCmdRecord> first(setMatKonstColorCB(&h.instance, 2, 1, &colour));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(h.packets[0].mCallback, nullptr) << "material 2 draws shape 1";
  colour = {0x10, 0x20, 0x30, 0x40};
  GxStream s;
  EXPECT_EQ(h.run(2, 0), konst(s, 1, colour).data());
  GXColorS10 tev{7, 8, 9, 10};
  ASSERT_NE(setMatTevColorCB(&h.instance, 2, 2, &tev), nullptr);
  GxStream t;
  EXPECT_EQ(h.run(2, 0), tevColor(t, 2, tev).data());
  // Unknown record types write nothing.
  reinterpret_cast<TMatCmdRecord*>(h.packetOf(2).mWord)->type = 11;
  EXPECT_EQ(h.run(2, 0), Bytes{});
  EXPECT_EQ(h.run(2, 1), Bytes{});
}

TEST_F(MatPacketTest, InstallersWithNothingToHangOnInstallNothing) {
  HandModel h;
  GXColor c{};
  GXColorS10 t{};
  EXPECT_EQ(setMatKonstColorCB(&h.instance, 3, 0, &c), nullptr) << "past the materials";
  EXPECT_EQ(setMatTevColorCB(nullptr, 0, 0, &t), nullptr);
  EXPECT_EQ(setMatFogRangeCB(&h.instance, 1), nullptr) << "no fog record";
  EXPECT_EQ(setMatKonstFogRangeCB(&h.instance, 2, 0, nullptr), nullptr) << "no konst colours";
  // Colour registers are 0 to 3: a higher number would name the fog registers that follow them.
  const std::uint32_t bad = 4, worst = 0xFFFFFFFFu;
  EXPECT_EQ(setMatTevColorCB(&h.instance, 0, bad, &t), nullptr);
  EXPECT_EQ(setMatTevColor2CB(&h.instance, 0, 0, &t, 7, &t), nullptr);
  EXPECT_EQ(setMatTevColor3CB(&h.instance, 0, 0, &t, 1, &t, worst, &t), nullptr);
  EXPECT_EQ(setMatKonstColorCB(&h.instance, 0, bad, &c), nullptr);
  EXPECT_EQ(setMatKonstColor2CB(&h.instance, 0, 5, &c, 0, &c), nullptr);
  EXPECT_EQ(setMatKonstFogRangeCB(&h.instance, 0, bad, &c), nullptr);
  EXPECT_EQ(setMatTevKonstColorCB(&h.instance, 0, worst, &t, &c), nullptr);
  EXPECT_EQ(setMatTevColor2KonstCB(&h.instance, 0, 1, &t, bad, &t, &c), nullptr);
  h.materials[1].mShape = nullptr;
  EXPECT_EQ(setMatKonstColorCB(&h.instance, 1, 0, &c), nullptr) << "no shape";
  h.shapes[0].mIndex = 2;
  h.materials[1].mShape = &h.shapes[0];
  EXPECT_EQ(setMatKonstColorCB(&h.instance, 1, 0, &c), nullptr) << "a shape index past the packets";
  for (const Z3DShapePacket& p : h.packets) EXPECT_EQ(p.mCallback, nullptr);
}

TEST(MatPacketFlags, HideAndShowStopAtTheLastShapePacket) {
  // More materials than shapes: the packets past the array are never touched.
  const struct {
    int materials;
    int shapes;
  } cases[] = {{3, 2}, {2, 2}, {1, 3}};
  for (const auto& c : cases) {
    HandModel h;
    h.resource.mMaterialCount = static_cast<std::uint16_t>(c.materials);
    h.resource.mShapeCount = static_cast<std::uint16_t>(c.shapes);
    struct {
      Z3DShapePacket packets[3];
      std::uint8_t guard[64];
    } block;
    std::memset(block.guard, 0xA5, sizeof block.guard);
    h.instance.mShapePackets = block.packets;
    for (Z3DShapePacket& p : block.packets) p.mVisible = 7;
    clearMaterialPacketFlags(&h.instance);
    const int reached = std::min(c.materials, c.shapes);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(block.packets[i].mVisible, i < reached ? 0 : 7) << i;
    setMaterialPacketFlags(&h.instance);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(block.packets[i].mVisible, i < reached ? 1 : 7) << i;
    for (std::uint8_t g : block.guard) ASSERT_EQ(g, 0xA5);
    h.instance.mShapePackets = h.packets;
  }
  clearMaterialPacketFlags(nullptr);
}

// A name table block: count, unused, {key, offset} entries, then the names.
std::vector<std::uint8_t> nameBlock(const std::vector<std::string>& names) {
  std::vector<std::uint8_t> b(4 + 4 * names.size());
  b[0] = 0, b[1] = static_cast<std::uint8_t>(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const std::uint16_t key = ZTLNameTable::hashName(names[i].c_str());
    const auto offset = static_cast<std::uint16_t>(b.size());
    b[4 + 4 * i] = key >> 8, b[5 + 4 * i] = key & 0xFF;
    b[6 + 4 * i] = offset >> 8, b[7 + 4 * i] = offset & 0xFF;
    b.insert(b.end(), names[i].begin(), names[i].end());
    b.push_back(0);
  }
  return b;
}

TEST(ReplaceModelTexture, EveryTextureOfTheNameTakesTheHeaderRebased) {
  // Three headers in a row, then the new header with its image 32 bytes after it.
  alignas(32) static ZTLImageHeader block[5];
  std::memset(block, 0, sizeof block);
  for (auto& h : block) h.width = 1, h.imageOffset = 0x100, h.paletteOffset = 0x200;
  ZTLImageHeader& given = block[4];
  given.width = 64;
  given.height = 32;
  given.imageOffset = 32;
  given.paletteOffset = 64;
  given.hostOrder = 0x5A;
  const std::vector<std::uint8_t> names = nameBlock({"water", "rock", "water"});
  ZTLNameTable table(names.data(), static_cast<std::uint32_t>(names.size()));
  Z3DTextureTable textures(3, block);
  Z3DModelResource resource;
  resource.mTextures = &textures;
  resource.mTextureNames = &table;

  EXPECT_EQ(replaceModelTexture(&resource, "water", &given), 2u);
  for (int j : {0, 2}) {
    EXPECT_EQ(block[j].width, 64) << j;
    EXPECT_EQ(block[j].height, 32);
    // Header j is 32 x (4 - j) bytes before the given one.
    EXPECT_EQ(block[j].imageOffset, 32u * (4 - j) + 32) << j;
    EXPECT_EQ(block[j].paletteOffset, 32u * (4 - j) + 64) << j;
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&block[j]) + block[j].imageOffset,
              reinterpret_cast<const std::uint8_t*>(&given) + 32);
  }
  EXPECT_EQ(block[1].width, 1);
  EXPECT_EQ(block[1].imageOffset, 0x100u);
  EXPECT_EQ(replaceModelTexture(&resource, "sand", &given), 0u);

  // A header after its data reaches it with a backward 32-bit displacement: rewritten in place, so
  // every table over these headers reads the new data.
  Z3DTextureTable later(2, &block[2]);
  resource.mTextures = &later;
  block[0].width = 5;
  block[0].imageOffset = 32;  // block[1] and block[0] itself: both before the table
  block[0].paletteOffset = 0;
  EXPECT_EQ(replaceModelTexture(&resource, "water", &block[0]), 1u) << "entry 0 of this table is block[2]";
  EXPECT_EQ(later.header(0)->width, 5);
  EXPECT_EQ(block[2].width, 5) << "the shared header reaches the data back: rewritten";
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&block[2]) + static_cast<std::int32_t>(block[2].imageOffset),
            reinterpret_cast<const std::uint8_t*>(&block[0]) + block[0].imageOffset);
  EXPECT_EQ(later.image(0), reinterpret_cast<const std::uint8_t*>(&block[0]) + block[0].imageOffset);
  EXPECT_EQ(later.palette(0), reinterpret_cast<const std::uint8_t*>(&block[0]) + block[0].paletteOffset);
  EXPECT_EQ(later.image(1), reinterpret_cast<const std::uint8_t*>(&block[3]) + block[3].imageOffset)
      << "an entry of another name keeps its own image";
}

TEST(ReplaceModelTexture, AHeaderInFileOrderIsTakenInHostOrder) {
  // The model's own headers are in host order; the new one as read from a file is big-endian.
  alignas(32) static ZTLImageHeader block[3];
  std::memset(block, 0, sizeof block);
  for (int j = 0; j < 2; ++j) block[j].width = 1, block[j].hostOrder = 0x5A, block[j].imageOffset = 0x100;
  auto* raw = reinterpret_cast<std::uint8_t*>(&block[2]);
  raw[0] = 0x0E;                  // format
  raw[2] = 0x00, raw[3] = 0x40;   // width 64
  raw[4] = 0x00, raw[5] = 0x20;   // height 32
  raw[10] = 0x00, raw[11] = 0x10; // 16 palette entries
  raw[12] = 0x00, raw[13] = 0x00, raw[14] = 0x01, raw[15] = 0x20;  // palette at 0x120
  raw[28] = 0x00, raw[29] = 0x00, raw[30] = 0x00, raw[31] = 0x20;  // image at 0x20
  const std::vector<std::uint8_t> names = nameBlock({"rock", "water"});
  ZTLNameTable table(names.data(), static_cast<std::uint32_t>(names.size()));
  Z3DTextureTable textures(2, block);
  Z3DModelResource resource;
  resource.mTextures = &textures;
  resource.mTextureNames = &table;

  EXPECT_EQ(replaceModelTexture(&resource, "water", &block[2]), 1u);
  // Header 1 is 32 bytes before the given one.
  EXPECT_EQ(block[1].hostOrder, 0x5A);
  EXPECT_EQ(block[1].format, 0x0E);
  EXPECT_EQ(block[1].width, 64);
  EXPECT_EQ(block[1].height, 32);
  EXPECT_EQ(block[1].paletteCount, 16);
  EXPECT_EQ(block[1].imageOffset, 32u + 0x20u);
  EXPECT_EQ(block[1].paletteOffset, 32u + 0x120u);
  EXPECT_EQ(block[0].width, 1);
  EXPECT_EQ(raw[3], 0x40) << "the given header is left as it was";
}

// The given header is a stand-alone image's (a file's or a texture object's): an image offset of 0
// means the image follows its 32 bytes, which is where the model's texture then reads it.
TEST(ReplaceModelTexture, AStandAloneImageWithOffsetZeroIsReadAfterItsHeader) {
  for (const std::uint32_t offset : {0u, 0x40u}) {
    alignas(32) static ZTLImageHeader block[4];
    std::memset(block, 0, sizeof block);
    block[0].width = 1, block[0].hostOrder = 0x5A, block[0].imageOffset = 0x100;
    ZTLImageHeader& given = block[1];
    given.width = 4, given.height = 4, given.format = 1, given.hostOrder = 0x5A, given.imageOffset = offset;
    const std::vector<std::uint8_t> names = nameBlock({"water"});
    ZTLNameTable table(names.data(), static_cast<std::uint32_t>(names.size()));
    Z3DTextureTable textures(1, block);
    Z3DModelResource resource;
    resource.mTextures = &textures;
    resource.mTextureNames = &table;
    ASSERT_EQ(replaceModelTexture(&resource, "water", &given), 1u) << offset;
    EXPECT_EQ(textures.image(0), reinterpret_cast<const std::uint8_t*>(&given) + (offset != 0 ? offset : 32)) << offset;
  }
}

}  // namespace
