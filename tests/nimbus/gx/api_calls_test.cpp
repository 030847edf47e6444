// The GX calls the other API tests leave out: the direct private writers, texture-coordinate scale
// flags, fog range, signed colours, the projection record, the line, point and status queries,
// render-mode overscan, the window size, the display-copy calls and the shapes other than the
// cylinder and the cube.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/gx/gx.h"
#include "nimbus/gx/shadow.h"
#include "nimbus/gx/stream.h"
#include "nimbus/vi.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tools/fixtures/gx/gx_stream.h"

namespace {

using gxtest::take_written;
using kvr::fixtures::command_lines;
using kvr::fixtures::GxStream;
using nimbus::gx::api::shadow;
using Bytes = std::vector<uint8_t>;

class GxCallsTest : public gxtest::GxFixture {
 protected:
  // Sends and decodes the start-up state first, so that the bytes a test takes come from its own
  // calls.
  void SetUp() override {
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    GXFlushAndWait();
  }
};

uint32_t bits(float f) { return nimbus::gx::float_to_bits(f); }

// The cases run in table order on one fixture, so state set by one is still there for the next.
// The coordinate 2 case therefore relies on no earlier case having fixed that coordinate's scale.
TEST_F(GxCallsTest, WriterBytes) {
  struct Case {
    const char* name;
    void (*write)();
    Bytes bytes;
  };
  // In the signed-colour case, each component is cut to eleven bits: -1 becomes 0x7FF and -1024
  // becomes 0x400. The first word holds red in its low field and alpha from bit 12, the second
  // holds blue and green in the same places.
  const Case cases[] = {
      {"direct viewport: six floats", [] { GXSetViewportDirect(1, 2, 3, 4, 0.25f, 0.75f); },
       GxStream().subcommand(0x0001).f32(1).f32(2).f32(3).f32(4).f32(0.25f).f32(0.75f).data()},
      {"direct scissor: four words", [] { GXSetScissorDirect(5, 6, 7, 8); },
       GxStream().subcommand(0x0002).u32(5).u32(6).u32(7).u32(8).data()},
      {"direct projection: sixteen floats row by row",
       [] {
         float m[4][4];
         for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = static_cast<float>(i + 1);
         GXLoadProjectionDirect(m);
       },
       [] {
         GxStream s;
         s.subcommand(0x0003);
         for (int i = 0; i < 16; ++i) s.f32(static_cast<float>(i + 1));
         return s.data();
       }()},
      {"depth bias: both pairs, then the clamp as float bits", [] { GXSetDepthBias(1, 2, 3, 4, 0.5f); },
       GxStream().subcommand(0x1000).f32(1).f32(2).f32(3).f32(4).u32(bits(0.5f)).data()},
      {"cylindrical wrap of a coordinate without a fixed scale writes nothing",
       [] { GXSetTexCoordWrapCyl(2, true, false); }, {}},
      {"fixed scale, then cylindrical wrap and range bias: s word, then t word",
       [] {
         // Coordinate 3 has its words at 0x30 + 2 * 3 = 0x36 for s and 0x37 for t, and each holds
         // the size minus one, so 16 x 8 gives 0xF and 7. Every call sends both words again with
         // the bits gathered so far: bit 17 for cylindrical wrap, then bit 16 for range bias on t
         // while s keeps its wrap bit.
         GXOverrideTexCoordScale(3, true, 16, 8);
         GXSetTexCoordWrapCyl(3, true, false);
         GXSetTexCoordRangeBias(3, false, true);
       },
       GxStream()
           .bp(0x3600000F)
           .bp(0x37000007)
           .bp(0x3600000F | 1 << 17)
           .bp(0x37000007)
           .bp(0x3600000F | 1 << 17)
           .bp(0x37000007 | 1 << 16)
           .data()},
      {"fog range on: five table words, then the centre + 342 with the enable bit",
       [] {
         // Each table word packs two 12-bit entries, the earlier one in the low bits. The centre
         // word is 320 + 342 = 662 with bit 10 as the enable flag.
         static const uint16_t table[10] = {1, 2, 3, 4, 5, 6, 7, 8, 0x123, 0xFFF};
         GXSetFogRangeAdjust(true, 320, table);
       },
       GxStream()
           .bp(0xE9000000 | 1 | 2 << 12)
           .bp(0xEA000000 | 3 | 4 << 12)
           .bp(0xEB000000 | 5 | 6 << 12)
           .bp(0xEC000000 | 7 | 8 << 12)
           .bp(0xED000000 | 0x123 | 0xFFF << 12)
           .bp(0xE8000000 | 1 << 10 | 662)
           .data()},
      {"fog range off: the centre word only, its sum's bit 10 dropped",
       [] {
         // 700 + 342 = 1042 is 0x412, which reaches into the enable bit. With that bit cleared the
         // word carries 0x12, so a large centre cannot switch the range adjustment on.
         static const uint16_t table[10] = {};
         GXSetFogRangeAdjust(false, 700, table);
       },
       GxStream().bp(0xE8000000 | (1042 & ~0x400)).data()},
      {"signed colour register: eleven-bit fields", [] { GXSetTevRegColorS10(2, {-1, 0x3FF, -1024, 0x400}); },
       GxStream().bp(0xE4000000 | 0x400 << 12 | 0x7FF).bp(0xE5000000 | 0x3FF << 12 | 0x400).data()},
      {"restored projection: p1..p6, then the type", [] {
         // Element 0 is the projection type. It goes out last and as the integer 1, while the six
         // parameters before it keep their float bits.
         static const float record[7] = {1.0f, 2, 3, 4, 5, 6, 7};
         GXRestoreProjection(record);
       },
       GxStream().xf(0x1020, {bits(2), bits(3), bits(4), bits(5), bits(6), bits(7), 1}).data()},
      {"stored projection writes nothing", [] {
         // Storing only fills the record that GXQueryProjection reads back; nothing reaches the
         // stream.
         static const float record[7] = {0.0f, 2, 3, 4, 5, 6, 7};
         GXStoreProjection(record, 1);
       },
       {}},
      {"the display-copy calls write nothing",
       [] {
         GXSetDisplayCopySource(0, 0, 640, 480);
         GXSetDisplayCopyDestination(640, 480);
         GXSetDisplayCopyGamma(1);
         GXSetDisplayCopyVerticalScale(1.0f);
         GXCopyDisplay(nullptr, 1);
       },
       {}},
  };
  for (const Case& c : cases) {
    c.write();
    // Both sides are split into command lines, so a mismatch prints readable commands and not one
    // long run of bytes.
    EXPECT_EQ(command_lines(take_written()), command_lines(c.bytes)) << c.name;
  }
}

TEST_F(GxCallsTest, ProjectionRecordAndQueries) {
  const float ortho[7] = {9.0f, 2, 3, 4, 5, 6, 7};
  GXStoreProjection(ortho, 1);
  // Left uninitialised on purpose: the query has to fill all seven floats.
  float record[7];
  GXQueryProjection(record);
  EXPECT_EQ((std::array<float, 7>{record[0], record[1], record[2], record[3], record[4], record[5], record[6]}),
            (std::array<float, 7>{1, 2, 3, 4, 5, 6, 7}))
      << "the type comes from the argument, not from the record's first float";
  const float perspective[7] = {0.0f, -1, -2, -3, -4, -5, -6};
  // Restoring a record also replaces the stored one, with its first float as the type this time,
  // so the next query returns the perspective values.
  GXRestoreProjection(perspective);
  GXQueryProjection(record);
  EXPECT_EQ(record[0], 0.0f);
  EXPECT_EQ(record[6], -6.0f);

  GXSetLineThickness(12, 3);
  GXSetPointDiameter(20, 5);
  uint8_t width = 0, size = 0;
  uint32_t lineOffset = 0, pointOffset = 0;
  GXQueryLineWidth(&width, &lineOffset);
  GXQueryPointSize(&size, &pointOffset);
  EXPECT_EQ((std::array<uint32_t, 4>{width, lineOffset, size, pointOffset}), (std::array<uint32_t, 4>{12, 3, 20, 5}));
  // The mask drops the register number in the top byte. Below it lie the line width in bits 0 to
  // 7, the point size from bit 8, the line offset from bit 16 and the point offset from bit 19.
  EXPECT_EQ(shadow().lpSize & 0xFFFFFF, 12u | 20u << 8 | 3u << 16 | 5u << 19);

  std::array<uint8_t, 5> status;
  // 7 is none of the expected values, so a status the query failed to write would show up.
  status.fill(7);
  GXQueryGPStatus(&status[0], &status[1], &status[2], &status[3], &status[4]);
  EXPECT_EQ(status, (std::array<uint8_t, 5>{0, 0, 1, 0, 0}));
  EXPECT_EQ(GXSetDisplayCopyVerticalScale(2.0f), 0u) << "no line is copied to a display";
}

// With h = v = 16, the width is 640 - 32 = 608, the origin 40 + 16 = 56 and the height 480 - 32 =
// 448. In the 528-line case the EFB loses 14 * 528 / 480 = 15.4, cut to 15, and ends at 513. With
// no XFB height that division is skipped, and 0 - 8 wraps to 0xFFF8 in sixteen bits.
TEST_F(GxCallsTest, RenderModeOverscan) {
  struct Case {
    const char* name;
    uint32_t tvMode, xfbMode;
    uint16_t efb, xfb, h, v;
    // fbWidth, efbHeight, xfbHeight, viXOrigin, viYOrigin, viWidth, viHeight
    std::array<uint16_t, 7> expected;
  };
  // From 640 wide, display at (40, 0) 640 x 480.
  const Case cases[] = {
      {"double field", 0, 1, 480, 480, 16, 16, {608, 448, 448, 56, 16, 608, 448}},
      {"single field, interlaced: the XFB loses v", 0, 0, 480, 480, 16, 16, {608, 448, 464, 56, 16, 608, 448}},
      {"progressive: the XFB loses 2v", 2, 0, 480, 480, 16, 16, {608, 448, 448, 56, 16, 608, 448}},
      {"EFB by 2v x EFB / XFB in integers: 14 x 528 / 480 = 15", 1, 0, 528, 480, 0, 7,
       {640, 513, 473, 40, 7, 640, 466}},
      {"no XFB height: the EFB keeps its height", 0, 1, 480, 0, 8, 4, {624, 480, 0xFFF8, 48, 4, 624, 472}},
  };
  for (const Case& c : cases) {
    GXRenderModeRecord in{};
    in.tvMode = c.tvMode;
    in.fbWidth = 640;
    in.efbHeight = c.efb;
    in.xfbHeight = c.xfb;
    in.viXOrigin = 40;
    in.viYOrigin = 0;
    in.viWidth = 640;
    in.viHeight = 480;
    in.xfbMode = c.xfbMode;
    in.fieldRendering = 1;
    in.antialiasing = 1;
    // The last element of each array is set, so a copy that stops short would differ in the
    // comparison below.
    in.samplePattern[11][1] = 6;
    in.vfilter[6] = 9;
    GXRenderModeRecord out{};
    GXAdjustRenderModeForOverscan(&in, &out, c.h, c.v);
    EXPECT_EQ((std::array<uint16_t, 7>{out.fbWidth, out.efbHeight, out.xfbHeight, out.viXOrigin, out.viYOrigin,
                                       out.viWidth, out.viHeight}),
              c.expected)
        << c.name;
    EXPECT_EQ(out.tvMode, in.tvMode) << c.name;
    EXPECT_EQ(out.xfbMode, in.xfbMode) << c.name;
    // Compares one run of bytes starting at fieldRendering: two single-byte flags, 12 pairs of
    // sample positions (24 bytes) and 7 filter weights. It relies on these fields lying next to
    // each other in the record.
    EXPECT_EQ(std::memcmp(&out.fieldRendering, &in.fieldRendering, 2 + 24 + 7), 0) << c.name << ": copied as is";
    // With input and output the same record, a field overwritten before its last use would change
    // the result.
    GXAdjustRenderModeForOverscan(&in, &in, c.h, c.v);
    EXPECT_EQ(std::memcmp(&in, &out, sizeof(in)), 0) << c.name << ": in place gives the same";
  }
}

TEST_F(GxCallsTest, WindowPixelSizeComesFromTheLayersWindow) {
  uint32_t w = 1, h = 1;
  GXQueryWindowPixelSize(&w, &h);
  EXPECT_EQ(w, 0u) << "no window yet";
  EXPECT_EQ(h, 0u);
  // The source is set through a free function and outlives this test's fixture, so it is reset at
  // the end; the zeros expected above depend on no source being installed.
  nimbus::gx::set_window_pixel_size_source([](uint32_t* width, uint32_t* height) {
    *width = 2560;
    *height = 1440;
  });
  GXQueryWindowPixelSize(&w, &h);
  EXPECT_EQ(w, 2560u);
  EXPECT_EQ(h, 1440u);
  w = 0;
  // Either pointer may be null, and the other value is still written.
  GXQueryWindowPixelSize(&w, nullptr);
  EXPECT_EQ(w, 2560u);
  h = 0;
  GXQueryWindowPixelSize(nullptr, &h);
  EXPECT_EQ(h, 1440u);
  nimbus::gx::set_window_pixel_size_source(nullptr);
}

// ---- Shapes --------------------------------------------------------------------------------------

float be_float(const uint8_t* p) { return nimbus::gx::bits_to_float(nimbus::gx::load_be32(p)); }
// Reads three big-endian floats, the byte order the stream carries them in. Offset 0 gives the
// position and 12 the normal in the layout the shapes use.
std::array<float, 3> vec_at(const gxtest::RecordedDraw& d, uint32_t vertex, uint32_t offset) {
  const uint8_t* p = d.vertices.data() + vertex * d.vertexSize + offset;
  return {be_float(p), be_float(p + 4), be_float(p + 8)};
}
void expect_near(const std::array<float, 3>& got, const std::array<float, 3>& want, const char* what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " component " << i;
}

TEST_F(GxCallsTest, SolidsDrawTheirTablesFromTheLastFaceOn) {
  struct Case {
    const char* name;
    void (*draw)();
    uint32_t primitive, draws, vertices;
    std::array<float, 3> firstPosition;
    std::array<float, 3> firstNormal;
  };
  // The two non-zero coordinates of an icosahedron's corners on the unit sphere: a * a + b * b is
  // 1, which is why a corner can serve as its own normal.
  constexpr float a = 0.525731f, b = 0.850651f;
  const Case cases[] = {
      // Face 7 (1, 3, 5) first; each vertex is its own normal.
      {"octahedron", [] { GXShapeOctahedron(); }, 0x90, 8, 3, {-1, 0, 0}, {-1, 0, 0}},
      // Face 19 (7, 2, 11) first.
      {"icosahedron", [] { GXShapeIcosahedron(); }, 0x90, 20, 3, {0, -b, -a}, {0, -b, -a}},
      // Face 19 split once: its first triangle starts at vertex 7.
      {"icosahedron subdivided once", [] { GXShapeSubdividedIcosahedron(1); }, 0x90, 80, 3, {0, -b, -a},
       {0, -b, -a}},
      // Face 0 (0, 12, 10, 11, 16) first, fanned from p4; its normal points to (-a, 0, b).
      {"dodecahedron", [] { GXShapeDodecahedron(); }, 0xA0, 12, 5, {-0.5f, 0.5f, 0.5f}, {-a, 0, b}},
      // Stack 0 of 2, slice 0 of 3: first (sin(pi / 2), 0, cos(pi / 2)), normal equal.
      {"sphere", [] { GXShapeSphere(2, 3); }, 0x98, 2, 8, {1, 0, 0}, {1, 0, 0}},
      // Ring 0, side 0, k = 1: theta = pi, g = 0.5 + 0.5: position (1, 0, 0), normal (1, 0, 0).
      {"torus", [] { GXShapeTorus(0.5f, 2, 3); }, 0x98, 2, 8, {1, 0, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    // Cleared for each shape, so that the draw count below belongs to this shape alone.
    gxtest::recorder().draws.clear();
    c.draw();
    // The recorder is filled when the stream is decoded, so the draws are there only after this
    // wait.
    nimbus::gx::fifo::flush_and_wait();
    const auto& draws = gxtest::recorder().draws;
    ASSERT_EQ(draws.size(), c.draws) << c.name;
    for (const auto& d : draws) {
      EXPECT_EQ(d.primitive, c.primitive) << c.name;
      EXPECT_EQ(d.format, 3u) << c.name;
      // A strip has two vertices for each of slices + 1 steps: 2 * (3 + 1) = 8 for the sphere and
      // the torus. One subdivision turns each of the 20 faces into four, hence 80 draws.
      EXPECT_EQ(d.vertexCount, c.vertices) << c.name;
      EXPECT_EQ(d.vertexSize, 24u) << c.name << ": position and normal, three floats each";
    }
    expect_near(vec_at(draws[0], 0, 0), c.firstPosition, c.name);
    expect_near(vec_at(draws[0], 0, 12), c.firstNormal, c.name);
  }
}

TEST_F(GxCallsTest, SphereAndTorusCarryTextureCoordinatesWhenTheCallerHasThem) {
  // The caller's descriptor decides whether coordinates are sent. With them a vertex grows from 24
  // to 32 bytes, the two floats following the normal.
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  GXShapeSphere(2, 3);
  GXShapeTorus(0.25f, 4, 2);
  nimbus::gx::fifo::flush_and_wait();
  const auto& draws = gxtest::recorder().draws;
  // The sphere gives one draw per stack and the torus one per ring, so ring 2 of the torus is draw
  // 2 + 2. Within a strip, step j starts at vertex 2 * j.
  ASSERT_EQ(draws.size(), 2u + 4u);
  const auto st = [](const gxtest::RecordedDraw& d, uint32_t v) {
    const uint8_t* p = d.vertices.data() + v * d.vertexSize + 24;
    return std::array<float, 2>{be_float(p), be_float(p + 4)};
  };
  EXPECT_EQ(draws[0].vertexSize, 32u);
  // Sphere stack 1 of 2, slice 3 of 3: (j / B, (i + 1) / A), then (j / B, i / A).
  EXPECT_EQ(st(draws[1], 6), (std::array<float, 2>{1.0f, 1.0f}));
  EXPECT_EQ(st(draws[1], 7), (std::array<float, 2>{1.0f, 0.5f}));
  // Torus ring 2 of 4, side 1 of 2: (k / R, j / S) with k = i + 1 first.
  EXPECT_EQ(st(draws[2 + 2], 2), (std::array<float, 2>{0.75f, 0.5f}));
  EXPECT_EQ(st(draws[2 + 2], 3), (std::array<float, 2>{0.5f, 0.5f}));
  // theta = 3 pi / 2, phi = pi: g = 0.75 - cos(theta) 0.25 = 0.75.
  expect_near(vec_at(draws[2 + 2], 2, 0), {-0.75f, 0.0f, -0.25f}, "torus ring 2, side 1");
}

}  // namespace
