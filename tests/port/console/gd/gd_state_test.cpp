// The display-list writer's state writers: their bytes, what the GX decoder makes of a recorded
// list, and lists that run out of room.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/state.h"
#include "nimbus/gx/stream.h"
#include "port/console/gd/gd.h"
#include "tools/fixtures/gx/gx_stream.h"

namespace {

using kvr::fixtures::GxStream;
using Bytes = std::vector<uint8_t>;

// Makes a 512-byte buffer the current display list for its own lifetime, so that the writers,
// which take no list argument, record into it. A case has to fit in that size.
struct Recorder {
  alignas(32) std::array<uint8_t, 512> buffer{};
  GDListObject list{};
  // Initialised before the constructor body runs, so it holds the list that was current before
  // this one took over.
  GDListObject* previous = GDCurrentList;
  Recorder() {
    GDInitListObject(&list, buffer.data(), static_cast<uint32_t>(buffer.size()));
    GDCurrentList = &list;
  }
  // Without this, GDCurrentList would point into a destroyed object after the case.
  ~Recorder() { GDCurrentList = previous; }
  // Copies only what lies between start and cursor; the rest of the buffer is not part of the
  // recording.
  Bytes written() const { return {buffer.begin(), buffer.begin() + (list.cursor - list.start)}; }
};

Bytes bp(uint32_t word) { return GxStream().bp(word).data(); }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(GDStateWriters, Encodings) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below capture nothing and spell out their
    // arguments. The expected bytes are put together separately with GxStream.
    void (*write)();
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty descriptor list: position direct",
       [] {
         // GX_VA_NULL ends the list. With no entries before it, the first word still has 0x200 = 1
         // << 9, the position as direct data.
         const GXVtxDescList list[] = {{GX_VA_NULL, 0}};
         GDWriteVertexDescriptorList(list);
       },
       GxStream().cp(0x50, 0x200).cp(0x60, 0).xf(0x1008, {0}).data()},
      {"descriptor list: the last normal entry names the kind; a none entry is ignored",
       [] {
         // GX_VA_NBT comes after the first normal entry, so its 16-bit index (3 at bit 11) and its
         // normal kind (2 at bit 2 of 0x1008) win. The other fields of 0x1008 count one colour and
         // one texture coordinate: 1 + 8 + 16 = 0x19.
         const GXVtxDescList list[] = {{GX_VA_NRM, GX_INDEX8}, {GX_VA_NBT, GX_INDEX16}, {GX_VA_NRM, GX_NONE},
                                       {GX_VA_CLR1, GX_DIRECT}, {GX_VA_TEX3, GX_INDEX8}, {GX_VA_NULL, 0}};
         GDWriteVertexDescriptorList(list);
       },
       GxStream().cp(0x50, 0x200 | 3u << 11 | 1u << 15).cp(0x60, 2u << 6).xf(0x1008, {1 | 2 << 2 | 1 << 4}).data()},
      {"empty format list: the defaults",
       [] {
         // Format 3 is added to the three register bases: 0x70, 0x80 and 0x90 become 0x73, 0x83
         // and 0x93.
         const GXVtxAttrFmtList list[] = {{GX_VA_NULL, 0, 0, 0, {}}};
         GDWriteVertexFormatList(3, list);
       },
       GxStream().cp(0x73, 0x41377009).cp(0x83, 0xC8241209).cp(0x93, 0x04824120).data()},
      {"TEV order with no map and no channel", [] { GDWriteTevOrder(2, 1, 0xFF, 0xFF, 0, 0x102, 7); },
       bp(0x29000000 | 7 | 1 << 3 | 7 << 7 | (2 | 5 << 7) << 12)},
      {"cull front", [] { GDWriteCullMode(1); }, cat({bp(0xFE00C000), bp(0x00008000)})},
      {"cull back", [] { GDWriteCullMode(2); }, cat({bp(0xFE00C000), bp(0x00004000)})},
      {"light colour of mask 0 and of a mask above light 7",
       [] {
         // Lights lie 0x10 words apart, so light 0 has its colour at 0x603 and light 1 would have
         // it at 0x613. Neither mask names one of the eight lights, and both fall back to light 0.
         GDWriteLightColor(0, {1, 2, 3, 4});
         GDWriteLightColor(0x300, {1, 2, 3, 4});
       },
       GxStream().xf(0x603, {0x01020304}).xf(0x603, {0x01020304}).data()},
      {"perspective fog with equal planes", [] { GDWriteFog(3, 0, 1, 2, 2, {9, 8, 7, 6}); },
       cat({bp(0xEE000000), bp(0xEF000000 | 4194319), bp(0xF0000001), bp(0xF1600000), bp(0xF2090807)})},
      {"texture generator from a texture coordinate",
       [] { GDWriteTexCoordGen(1, 1, 4, true, 125); },
       GxStream().xf(0x1041, {5 << 7 | 5 << 12}).xf(0x1051, {1 << 8 | 61}).data()},
      {"channel control of colour and alpha 0",
       [] { GDWriteChannelControl(4, true, 1, 0, 0x81, 1, 0); },
       GxStream().xf(0x100E, {0x2 | 1 << 2 | 1 << 6 | 1 << 9 | 8 << 11}).xf(0x1010, {0x2 | 1 << 2 | 1 << 6 | 1 << 9 | 8 << 11}).data()},
      {"konstant colour written once, colour register's second word three times",
       [] {
         // Red and alpha share the first word, blue and green the second: {1, 2, 3, 4} gives
         // 0x4001 and 0x2003. Bit 23 (0x800000) marks the konstant colour; the colour register
         // uses the same register numbers without it.
         GDWriteTevKonstColor(1, {1, 2, 3, 4});
         GDWriteTevColorRegister(0, {5, 6, 7, 8});
       },
       cat({bp(0xE2804001), bp(0xE3802003), bp(0xE0008005), bp(0xE1006007), bp(0xE1006007), bp(0xE1006007)})},
      {"compare combiner ignores bias and scale", [] { GDWriteTevColorCalc(0, 15, 15, 15, 8, 13, 1, 1, 1, 0); },
       bp(0xC0000000 | 0xFFF8 | 3 << 16 | 1 << 18 | 1 << 19 | 2 << 20)},
      {"a post-transform matrix given as 2x4 still sends three rows",
       [] {
         // Id 64 is the first post-transform matrix, at 0x500. The expected twelve words are three
         // rows of four, although type 1 asks for 2x4.
         static const float m[3][4] = {};
         GDLoadTextureMatrix(m, 64, 1);
       },
       GxStream().xf(0x500, std::vector<uint32_t>(12, 0)).data()},
      {"indexed normal matrix", [] { GDLoadNormalMatrixIndexed(7, 3); }, {0x28, 0x00, 0x07, 0x84, 0x09}},
      {"array pointer", [] { GDWriteArrayPointer(GX_VA_TEX0, reinterpret_cast<void*>(0x1234), 0x40, 8, 1); },
       GxStream().array(GX_VA_TEX0, 0x1234, 0x40, 8, 1).data()},
      {"draw sync token", [] { GDWriteDrawSyncToken(0xBEEF); }, cat({bp(0x4800BEEF), bp(0x4700BEEF)})},
      {"generators: every field from the source, emboss source 5 unless generated",
       [] {
         // All these calls write generator 0, so 0x1040 and 0x1050 repeat. The matrix id 125
         // arrives in 0x1050 as 125 - 64 = 61.
         GDWriteTexCoordGen(0, 3, 19, false, 125);  // bump 1 from colour 0
         GDWriteTexCoordGen(0, 2, 4, false, 125);   // bump 0 from texture coordinate 0
         // Bump kinds start at 2, so kind 9 puts light 9 - 2 = 7 at bit 15, and source 18 puts
         // coordinate 6 at bit 12.
         GDWriteTexCoordGen(0, 9, 18, false, 125);  // bump 7 from generated coordinate 6
         GDWriteTexCoordGen(0, 10, 0, false, 125);  // colour strip from the position
         GDWriteTexCoordGen(0, 10, 19, false, 125);
         GDWriteTexCoordGen(0, 0, 0, false, 125);
         GDWriteTexCoordGen(0, 11, 4, false, 125);  // no such kind
       },
       GxStream()
           .xf(0x1040, {2 << 7 | 1 << 4 | 5 << 12 | 1 << 15}).xf(0x1050, {61})
           .xf(0x1040, {5 << 7 | 1 << 4 | 5 << 12}).xf(0x1050, {61})
           .xf(0x1040, {5 << 7 | 1 << 4 | 6 << 12 | 7 << 15}).xf(0x1050, {61})
           .xf(0x1040, {0 << 7 | 4 | 3 << 4 | 5 << 12}).xf(0x1050, {61})
           .xf(0x1040, {2 << 7 | 2 << 4 | 5 << 12}).xf(0x1050, {61})
           .xf(0x1040, {4 | 2 | 5 << 12}).xf(0x1050, {61})
           .xf(0x1040, {5 << 7 | 5 << 12}).xf(0x1050, {61})
           .data()},
      {"generation counts: generators, channels and stages - 1 under a mask",
       [] { GDWriteGenerationCounts(2, 1, 3); },
       cat({bp(0xFE003C3F), bp(0x00000000 | 2 | 1 << 4 | 2 << 10), GxStream().xf(0x1009, {1}).xf(0x103F, {2}).data()})},
      {"indexed texture matrix below 64, 3x4 and 2x4",
       [] {
         // The address is the id times four words per row: 30 * 4 = 120 = 0x78. Type 0 loads
         // twelve words and type 1 eight, unlike the post-transform matrices.
         GDLoadTextureMatrixIndexed(5, 30, 0);
         GDLoadTextureMatrixIndexed(5, 30, 1);
       },
       GxStream().xf_indexed(0x30, 5, 0x78, 12).xf_indexed(0x30, 5, 0x78, 8).data()},
      {"indexed post-transform matrix: twelve words at 0x500 + 4 (id - 64)",
       [] { GDLoadTextureMatrixIndexed(2, 67, 0); }, GxStream().xf_indexed(0x30, 2, 0x50C, 12).data()},
      {"Z texture: bias, then format code and op",
       [] {
         // The bias keeps 24 bits, so 0x1000000 in the second call is written as 0. Formats 0x11,
         // 19 and 22 become codes 0, 1 and 2, with the op above them at bit 2.
         GDWriteZTexture(1, 0x11, 0x123456);
         GDWriteZTexture(2, 19, 0x1000000);
         GDWriteZTexture(0, 22, 7);
       },
       cat({bp(0xF4123456), bp(0xF5000000 | 0 | 1 << 2), bp(0xF4000000), bp(0xF5000000 | 1 | 2 << 2), bp(0xF4000007),
            bp(0xF5000002)})},
      {"orthographic projection takes the fourth column",
       [] {
         // Each element has its own value, so a wrong row or column shows. The diagonal 1, 6, 11
         // is sent for both types; type 1 adds 4, 8, 12 and type 0 adds 3, 7, 12, and the type
         // itself is the last word.
         static const float p[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
         GDWriteProjection(p, 1);
         GDWriteProjection(p, 0);
       },
       [] {
         const auto f = nimbus::gx::float_to_bits;
         return GxStream()
             .xf(0x1020, {f(1), f(4), f(6), f(8), f(11), f(12), 1})
             .xf(0x1020, {f(1), f(3), f(6), f(7), f(11), f(12), 0})
             .data();
       }()},
      {"signed colour register: eleven bits each, second word three times",
       [] { GDWriteTevColorRegisterS10(1, {-1, 2, 0x3FF, -1024}); },
       cat({bp(0xE2000000 | 0x400 << 12 | 0x7FF), bp(0xE3000000 | 2 << 12 | 0x3FF), bp(0xE3000000 | 2 << 12 | 0x3FF),
            bp(0xE3000000 | 2 << 12 | 0x3FF)})},
      {"specular direction: position far against the normal, half-angle times 1 / sqrt(q)",
       [] {
         // The half-angle before scaling is (-x, -y, 1 - z). For (0, 0, -1) that is (-0, -0, 2)
         // with q = 4, giving 1; for (1, 0, 0) it is (-1, -0, 1) with q = 2, giving 1 / sqrt(2) in
         // x and z. Negating the direction is what makes the zeros -0.0f.
         GDWriteSpecularDirection(0x01, 0, 0, -1);
         GDWriteSpecularDirection(0x08, 1, 0, 0);
       },
       GxStream()
           .xf_floats(0x60A, {-0.0f, -0.0f, 1e18f, -0.0f, -0.0f, 1.0f})
           .xf_floats(0x63A, {-1e18f, -0.0f, -0.0f, -1.0f / std::sqrt(2.0f), -0.0f, 1.0f / std::sqrt(2.0f)})
           .data()},
      {"distance attenuation: k0 always 1; a brightness of 0 gives no attenuation",
       [] {
         // With distance 10 and brightness 0.5, k1 = 0.5 * (1 - 0.5) / (0.5 * 10) = 0.05 and k2 =
         // 0.5 * (1 - 0.5) / (0.5 * 100) = 0.005. Function 4 in the last call is not a known curve
         // and gives 1, 0, 0 like a brightness of 0.
         GDWriteLightDistanceAttenuation(0x04, 10.0f, 0.5f, 2);
         GDWriteLightDistanceAttenuation(0x04, 10.0f, 0.0f, 1);
         GDWriteLightDistanceAttenuation(0x04, 10.0f, 0.5f, 4);
       },
       GxStream()
           .xf_floats(0x627, {1.0f, 0.5f * 0.5f / 5.0f, 0.5f * 0.5f / 50.0f})
           .xf_floats(0x627, {1.0f, 0.0f, 0.0f})
           .xf_floats(0x627, {1.0f, 0.0f, 0.0f})
           .data()},
  };
  for (const Case& c : cases) {
    // A new recorder for each case, so that its bytes start at an empty buffer.
    Recorder r;
    c.write();
    const auto got = kvr::fixtures::command_lines(r.written());
    const auto want = kvr::fixtures::command_lines(c.bytes);
    EXPECT_EQ(got, want) << c.name;
  }
}

// These tests run the recorded list through GX, so each one starts the fifo and GX itself and
// shuts the fifo down again.
class GDDecodedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nimbus::gx::fifo::init();
    GXStartup(nullptr, 0);
  }
  void TearDown() override { nimbus::gx::fifo::shutdown(); }
};

// A list recorded with the writers decodes to the state the writers describe, masks included.
TEST_F(GDDecodedTest, RecordedListDecodesToItsState) {
  Recorder r;
  GDWriteGenerationMode(2, 1, 3, 1, 1);
  // Colour update on and alpha update off differ on purpose for the checks: together they show
  // whether the masked write that follows left both bits alone.
  GDWriteBlendModeFull(1, 4, 5, 0, true, false, true);
  GDWriteBlendMode(3, 2, 3, 0);  // masked: the update bits stay
  // One call sets a pair of stages: stage 0 gets coordinate 1, map 3, channel 4, and stage 1 gets
  // coordinate 2, no map, channel 6. The absent map 0xFF decodes as 255.
  GDWriteTevOrder(0, 1, 3, 4, 2, 0xFF, 6);
  GDWriteTevSwapTable(1, 3, 2, 1, 0);
  GDWriteTevKonstSelect(2, 12, 13, 14, 15);
  GDWriteLightSpot(0x02, 60.0f, 4);
  GDWriteLightPosition(0x02, 1, 2, 3);
  static const float m[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  // Matrix ids count rows, three to a matrix, so id 6 is matrices[2] in the decoded state and
  // currentMatrix becomes 2. The texture matrices keep their row ids, as texGens[7] with 51 shows.
  GDLoadPositionMatrix(m, 6);
  GDLoadNormalMatrix(m, 6);
  GDWriteMatrixIndices(6, 30, 33, 36, 39, 42, 45, 48, 51);
  const GXVtxAttrFmtList formats[] = {{GX_VA_POS, GX_POS_XYZ, GX_S16, 7, {}}, {GX_VA_NULL, 0, 0, 0, {}}};
  GDWriteVertexFormatList(5, formats);
  // GX takes display lists in multiples of 32 bytes, so the padding has to come before the size is
  // computed from the cursor.
  GDPadTo32Bytes();
  GXInvokeDisplayList(r.buffer.data(), static_cast<uint32_t>(r.list.cursor - r.list.start));
  // The decoded state may be read only after the list has been processed.
  GXFlushAndWait();

  const auto& s = nimbus::gx::decoded_state();
  EXPECT_EQ(s.texGenCount, 2);
  EXPECT_EQ(s.colorChannelCount, 1);
  EXPECT_EQ(s.tevStageCount, 3);
  EXPECT_EQ(s.indStageCount, 1);
  EXPECT_EQ(s.cullMode, 1u);
  EXPECT_EQ(s.blendMode, 3u);
  EXPECT_EQ(s.blendSrcFactor, 2u);
  EXPECT_EQ(s.colorUpdateEnabled, 1);
  EXPECT_EQ(s.alphaUpdateEnabled, 0);
  EXPECT_EQ(s.tevStages[0].texMap, 3u);
  EXPECT_EQ(s.tevStages[0].texCoord, 1u);
  EXPECT_EQ(s.tevStages[1].texMap, 255u);
  EXPECT_EQ(s.tevStages[1].channel, 6u);
  EXPECT_EQ((std::array<uint32_t, 4>{s.swapTables[1][0], s.swapTables[1][1], s.swapTables[1][2], s.swapTables[1][3]}),
            (std::array<uint32_t, 4>{3, 2, 1, 0}));
  EXPECT_EQ(s.tevStages[2].konstColorSel, 12u);
  EXPECT_EQ(s.tevStages[3].konstAlphaSel, 15u);
  // No call in the list names stage 4, so this value has to survive from startup. The swap table
  // write shares registers with the konstant selects and must not disturb it.
  EXPECT_EQ(s.tevStages[4].konstColorSel, 6u) << "the masked select left the others' swap bits";
  EXPECT_NEAR(s.lights[1].angleAtt[0], -3.0f, 1e-4f);
  EXPECT_EQ(s.lights[1].position[1], 2.0f);
  EXPECT_EQ(s.matrices[2].pos[1][2], 7.0f);
  EXPECT_EQ(s.matrices[2].nrm[2][0], 9.0f);
  EXPECT_EQ(s.currentMatrix, 2u);
  EXPECT_EQ(s.texGens[7].matrix, 51u);
  EXPECT_EQ(s.vertexFormats[5][GX_VA_POS].type, uint32_t{GX_S16});
  EXPECT_EQ(s.vertexFormats[5][GX_VA_POS].fraction, 7);
  // The format list names only the position; the colour gets its default, RGBA8.
  EXPECT_EQ(s.vertexFormats[5][GX_VA_CLR0].type, uint32_t{GX_RGBA8});
}

// The display list's spot rule divides every coefficient of the sharp and ring functions by
// (1 - c)^2 and negates the ring's a0 (the GX API's differ: tests/nimbus/gx); masks past light 7
// take slot 0. At 60 degrees c = 1/2.
TEST_F(GDDecodedTest, SpotCoefficientsFollowTheDisplayListRule) {
  struct Case {
    uint32_t mask;
    uint32_t function;
    uint32_t slot;
    std::array<float, 3> expected;
  };
  // With c = 1/2, (1 - c)^2 is 1/4. Function 4 gives c(c - 2) / (1/4) = -3, 2 / (1/4) = 8 and -1 /
  // (1/4) = -4. Function 2 divides by 1 - c alone: -c / (1 - c) = -1 and 1 / (1 - c) = 2. Function
  // 0 is a constant 1.
  for (const Case c : {Case{0x02, 4, 1, {-3, 8, -4}}, Case{0x02, 5, 1, {-8, 24, -16}}, Case{0x40, 6, 6, {-1, 8, -8}},
                       Case{0x100, 2, 0, {-1, 2, 0}}, Case{0x04, 0, 2, {1, 0, 0}}}) {
    Recorder r;
    GDWriteLightSpot(c.mask, 60.0f, c.function);
    GDPadTo32Bytes();
    GXInvokeDisplayList(r.buffer.data(), static_cast<uint32_t>(r.list.cursor - r.list.start));
    GXFlushAndWait();
    const float* a = nimbus::gx::decoded_state().lights[c.slot].angleAtt;
    for (int i = 0; i < 3; ++i) {
      // The tolerance grows with values above 1: an expected 24 may be off by 0.0024, an expected
      // 0 by 0.0001.
      EXPECT_NEAR(a[i], c.expected[i], 1e-4f * std::max(1.0f, std::fabs(c.expected[i])))
          << "mask " << c.mask << " function " << c.function << " coefficient " << i;
    }
  }
}

// Global because the overflow handler takes no arguments and has to find the replacement list by
// itself.
GDListObject gSpare{};
void HandlerThatLeavesNoRoom() { GDCurrentList = &gSpare; }

TEST(GDStateWriters, ItemsThatStillDoNotFitAfterTheHandlerAreDropped) {
  // Bytes 0 to 5 belong to the first list and 32 to 35 to the spare one. The others keep 0xEE, so
  // a write outside either list can be seen.
  alignas(32) std::array<uint8_t, 40> buffer;
  buffer.fill(0xEE);
  GDListObject list{};
  GDInitListObject(&list, buffer.data(), 6);
  GDInitListObject(&gSpare, buffer.data() + 32, 4);
  GDCurrentList = &list;
  GDInstallOverflowHandler(HandlerThatLeavesNoRoom);
  GDWriteBPCommand(0x40000017);  // 5 bytes fit
  GDWriteU32(0x11223344);        // no room; the spare list has 4 bytes: lands there
  GDWriteU64(0x5566778899AABBCC);  // no room anywhere: dropped
  GDWriteRawByte(0x77);            // at the spare's end: dropped
  // The spare list is full at 4 bytes, so padding to 32 finds no room either and must leave byte
  // 36 untouched.
  GDPadTo32Bytes();
  // Removed before the checks, so that a later test does not have its list switched to gSpare.
  GDInstallOverflowHandler(nullptr);
  EXPECT_EQ(list.cursor, list.start + 5);
  // One byte was still free in the first list. An item that does not fit moves as a whole, so no
  // part of 0x11223344 may land here.
  EXPECT_EQ(buffer[5], 0xEE);
  EXPECT_EQ(gSpare.cursor, gSpare.end);
  EXPECT_EQ(buffer[32], 0x11);
  EXPECT_EQ(buffer[36], 0xEE) << "nothing past the spare list's end";
  // The handler left gSpare current, and its pointers lead into this function's buffer, which is
  // gone after the return.
  GDCurrentList = nullptr;
}

TEST(GDStateWriters, ConsoleArrayAddressesAreRefused) {
  // The threadsafe style runs the test program again for the child process instead of going on
  // from a fork of this one, which matters once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // These two take a 32-bit console address, which is no host pointer; the process must end with
  // the message. GDWriteArrayPointer, tested above, takes a real pointer.
  EXPECT_DEATH(GDSetArray(GX_VA_POS, 0x80001000, 12), "GDSetArray is not supported on Nimbus");
  EXPECT_DEATH(GDSetArrayRaw(GX_VA_POS, 0x80001000, 12), "GDSetArrayRaw is not supported on Nimbus");
}

}  // namespace
