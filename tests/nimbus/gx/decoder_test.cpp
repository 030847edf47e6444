// The command decoder: opcode forms, bounds, the failures of a malformed stream, draw-done stops,
// draws and the private subcommands.
#include "nimbus/gx/decode.h"

#include <cstring>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "nimbus/gx/state.h"
#include "nimbus/gx/stream.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tools/fixtures/gx/gx_stream.h"

namespace {

using gxtest::recorder;
using kvr::fixtures::GxStream;
using nimbus::gx::decoded_state;
using nimbus::gx::fifo::CheckedDecode;

// Builds byte streams by hand or with GxStream, runs them through try_decode, and compares the
// returned byte count or error, the shared decoded_state(), and the draws and events held by
// recorder(). Decoded state carries over from one decode call to the next within a test, so a
// format written by one stream sizes the vertices of a later one, and a table of cases can depend
// on its order. Tests that need a clean start for each case call reset_decoded_state() themselves.
// A malformed stream comes back as an error inside CheckedDecode, so its presence is asserted
// before its fields are read.
class DecoderTest : public gxtest::GxFixture {};

// Decodes the whole vector as one range. The decoder takes a 32-bit length, hence the cast; the
// largest stream here is about a megabyte.
CheckedDecode decode(const std::vector<uint8_t>& bytes) {
  return nimbus::gx::fifo::try_decode(bytes.data(), static_cast<uint32_t>(bytes.size()));
}
CheckedDecode decode(const GxStream& s) { return decode(s.data()); }

// Position as three floats and colour 0 as RGBA8 in format 0: 16 bytes a vertex.
GxStream with_pos_color_format() { return GxStream().cp(0x50, 0x2200).cp(0x60, 0).cp(0x70, 0x16009); }

TEST_F(DecoderTest, LowOpcodeBitsAreIgnoredByEveryRegisterForm) {
  EXPECT_EQ(decode(GxStream().u8(0).u8(1).u8(7)).result.consumed, 3u) << "0x00-0x07 are no-operations";
  std::vector<uint8_t> forms;
  // The values written depend on the low bits, so a form that was skipped would leave the previous
  // round's number behind and fail. With low = 3 the stream is 0x0B, 0x13 and 0x63, and must give
  // stride 13, channel count 3 and line width 23.
  for (uint8_t low = 0; low < 8; ++low) {
    const uint8_t cp[] = {static_cast<uint8_t>(0x08 | low), 0xB0, 0, 0, 0, static_cast<uint8_t>(10 + low)};
    // The header is big-endian 0x00001009: the upper half is the word count less one, so 0 means a
    // single word, and the lower half is the register address.
    const uint8_t xf[] = {static_cast<uint8_t>(0x10 | low), 0, 0, 0x10, 0x09, 0, 0, 0, static_cast<uint8_t>(low)};
    const uint8_t bp[] = {static_cast<uint8_t>(0x60 | low), 0x22, 0, 0, static_cast<uint8_t>(20 + low)};
    forms.assign(std::begin(cp), std::end(cp));
    forms.insert(forms.end(), std::begin(xf), std::end(xf));
    forms.insert(forms.end(), std::begin(bp), std::end(bp));
    const CheckedDecode d = decode(forms);
    ASSERT_FALSE(d.error) << int{low} << ": " << d.error->message;
    EXPECT_EQ(decoded_state().arrays[9].stride, 10 + low) << "CP form " << int{low};
    EXPECT_EQ(decoded_state().colorChannelCount, low) << "XF form " << int{low};
    EXPECT_EQ(decoded_state().lineWidth, 20 + low) << "BP form " << int{low};
  }
}

TEST_F(DecoderTest, XfWordCountAndIndexedLoadsFollowTheirHeaders) {
  GxStream big;
  // The upper half 0xFFFF is the count less one, the largest a header can hold, and the lower half
  // is address 0x2000. The words must be skipped in full even though no state receives them: the
  // line width that follows is decoded correctly only if the decoder lands exactly 5 + 262144
  // bytes in.
  big.u8(0x10).u32(0xFFFF2000);  // 65536 words at an address nothing models
  big.bytes(std::vector<uint8_t>(65536 * 4, 0));
  big.bp(0x22000005);
  const CheckedDecode d = decode(big);
  ASSERT_FALSE(d.error) << d.error->message;
  EXPECT_EQ(d.result.consumed, 5u + 65536 * 4 + 5);
  EXPECT_EQ(decoded_state().lineWidth, 5);

  // Position matrix 1 from element 1 of a big-endian array with a 48-byte stride; light 2's
  // position from a little-endian array.
  static uint8_t matrices[96];
  // Element 1 starts at byte 48. The shifts 24, 16, 8, 0 store the high byte first whatever the
  // host's order, so 1.0f becomes 3F 80 00 00. Value k + 1 belongs in row k / 4, column k % 4,
  // which is why pos[2][3] must read 12.
  for (int k = 0; k < 12; ++k) {
    const uint32_t bits = nimbus::gx::float_to_bits(static_cast<float>(k + 1));
    for (int b = 0; b < 4; ++b) matrices[48 + 4 * k + b] = static_cast<uint8_t>(bits >> (24 - 8 * b));
  }
  static float lights[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7.0f, 8.0f, 9.0f, 0, 0, 0};
  GxStream s;
  // The last argument of array() gives the byte order, 0 for big-endian and 1 for little-endian.
  // The load takes element 1 and writes 12 words at address 12; a position matrix fills 12 words,
  // so that is matrix 1.
  s.array(21, reinterpret_cast<uintptr_t>(matrices), sizeof(matrices), 48, 0).xf_indexed(0x20, 1, 12, 12);
  // Lights start at 0x600 and take 16 words each, so 0x620 is light 2. Its position sits in words
  // 10 to 12 of the block, where the array holds 7, 8 and 9.
  s.array(24, reinterpret_cast<uintptr_t>(lights), sizeof(lights), 64, 1).xf_indexed(0x38, 0, 0x620, 16);
  ASSERT_FALSE(decode(s).error);
  EXPECT_EQ(decoded_state().matrices[1].pos[0][0], 1.0f);
  EXPECT_EQ(decoded_state().matrices[1].pos[2][3], 12.0f);
  EXPECT_EQ(decoded_state().lights[2].position[0], 7.0f);
  EXPECT_EQ(decoded_state().lights[2].position[2], 9.0f);
}

// One malformed stream and the three parts of the error it must give. An empty detail means that
// the failure carries no hex dump, and is checked like any other text.
struct FailureCase {
  const char* name;
  std::vector<uint8_t> stream;
  const char* tag;
  std::string message;
  std::string detail;
};

TEST_F(DecoderTest, MalformedStreamsFailWithTheirMessage) {
  // Element 1 at a 48-byte stride covers bytes 48 to 95, so a 64-byte array holds its start but
  // not its end.
  static uint8_t array[64];
  std::vector<uint8_t> unknown(40, 0);
  unknown[0] = 0x18;
  const std::string zeros16 = " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
  // The order matters because state is kept between cases: the load from array 21 without a base
  // must come before the case that gives array 21 one. Positions count from the start of the
  // stream. The format prefix is three CP writes of 6 bytes, so a plain draw's opcode is at 18 and
  // its data at 21, after a 2-byte count. A sized draw has its opcode at 18, its primitive byte at
  // 21 and its data at 26. Brackets in a dump mark the byte at fault.
  const FailureCase cases[] = {
      {"a CP write missing two of its bytes", {0x08, 0x50, 0x00, 0x00}, "nimbus::reader",
       "Reader overrun: need 4 bytes at offset 2, have 2", ""},
      {"an unknown opcode", unknown, "nimbus::gx::fifo", "command_processor: unknown opcode 0x18 at pos 0",
       "  hex dump (pos 0-16):[18]" + zeros16},
      {"an unknown subcommand", GxStream().bp(0x22000001).subcommand(0x0004).bp(0x22000002).data(), "nimbus::gx::fifo",
       "Unknown Nimbus subcommand: 0004 at pos 5",
       "  hex dump (pos 0-12): 61 22 00 00 01[50] 00 04 61 22 00 00 02"},
      {"a sized draw that is no whole number of vertices",
       with_pos_color_format().subcommand(0x40).u8(0x90).u32(20).bytes(std::vector<uint8_t>(20)).data(),
       "nimbus::gx::fifo", "GX_NIMBUS_DRAW_SIZED: 20 bytes is not a whole number of size-16 vertices", ""},
      {"a sized draw of 65536 vertices",
       GxStream().cp(0x50, 1).subcommand(0x40).u8(0x90).u32(65536).data(), "nimbus::gx::fifo",
       "GX_NIMBUS_DRAW_SIZED: too many vertices (65536)", ""},
      {"an indexed strip", GxStream().subcommand(0x41).u8(0x98).u16(0).u32(0).data(), "nimbus::gx::fifo",
       "GX_NIMBUS_DRAW_INDEXED: primitive must be GX_TRIANGLES, got 152", ""},
      {"a draw whose vertices run past the range", with_pos_color_format().draw(0x90, 0, 3).u32(1).u32(2).data(),
       "nimbus::gx::fifo", "draw vertex data overrun: need 48 bytes at pos 21, have 8",
       "  hex dump around draw cmd (pos 2-28): 00 00 22 00 08 60 00 00 00 00 08 70 00 01 60 09[90] 00 03 00 00 00 01 "
       "00 00 00 02"},
      {"a sized draw whose vertices run past the range: its primitive byte is marked",
       with_pos_color_format().subcommand(0x40).u8(0x90).u32(48).u32(1).u32(2).data(), "nimbus::gx::fifo",
       "draw vertex data overrun: need 48 bytes at pos 26, have 8",
       "  hex dump around draw cmd (pos 7-33): 60 00 00 00 00 08 70 00 01 60 09 50 00 40[90] 00 00 00 30 00 00 00 01 "
       "00 00 00 02"},
      {"a primitive kind the GPU path lacks", GxStream().draw(0x88, 0, 0).data(), "nimbus::gx::fifo",
       "unsupported primitive type 136", ""},
      {"an indexed load from an array without base", GxStream().xf_indexed(0x20, 0, 0, 12).data(), "nimbus::gx::fifo",
       "indexed XF load from unmapped array 21", ""},
      {"an indexed load past the array's end",
       GxStream().array(21, reinterpret_cast<uintptr_t>(array), 64, 48, 0).xf_indexed(0x20, 1, 0, 12).data(),
       "nimbus::gx::fifo", "indexed XF load outside array 21: offset=48, size=48, array size=64", ""},
      {"a colour format beyond RGBA8", GxStream().cp(0x50, 0x2000).cp(0x70, 6 << 14).draw(0x90, 0, 1).data(),
       "nimbus::gx", "comp_type_size: Unsupported component type GXCompType(6)", ""},
  };
  // No reset belongs in this loop. The line width checked after it was written by the unknown
  // subcommand case, and has to survive the cases that follow.
  for (const FailureCase& c : cases) {
    const CheckedDecode d = decode(c.stream);
    // Must be an ASSERT: the checks below dereference d.error.
    ASSERT_TRUE(d.error) << c.name;
    EXPECT_STREQ(d.error->tag, c.tag) << c.name;
    EXPECT_EQ(d.error->message, c.message) << c.name;
    EXPECT_EQ(d.error->detail, c.detail) << c.name;
  }
  EXPECT_EQ(decoded_state().lineWidth, 1) << "nothing after an unknown subcommand is decoded";
}

// Each common command cut short at every length after a first whole command: the failure names
// the read that ran out, and nothing of the cut command reaches the state.
TEST_F(DecoderTest, EveryCommandCutShortFailsAtTheReadThatRunsOut) {
  // A command and how the decoder is expected to read it. One byte of opcode plus the sum of the
  // reads must equal the command's size, since the expected message is worked out from these
  // numbers.
  struct Cut {
    const char* name;
    std::vector<uint8_t> command;
    // The reads after the opcode, in order: bytes each.
    std::vector<uint32_t> reads;
    bool draw;  // the last read is the vertex data, reported as a draw overrun
  };
  // Payload words are asked for in one read, so the three-word XF write lists 12 and not 4, 4, 4.
  // Cut to 10 bytes, it must report a need of 12 with 5 at hand.
  const Cut cuts[] = {
      {"a CP write", GxStream().cp(0xB0, 7).data(), {1, 4}, false},
      {"an XF register write", GxStream().xf(0x1009, {2}).data(), {4, 4}, false},
      {"an XF write of three words", GxStream().xf(0x100A, {1, 2, 3}).data(), {4, 12}, false},
      {"a BP write", GxStream().bp(0x22000003).data(), {4}, false},
      {"a draw of three vertices",
       GxStream().draw(0x90, 0, 3).bytes(std::vector<uint8_t>(48, 0x5A)).data(), {2, 48}, true},
  };
  // Three no-operations put the command at position 3, so a message that counted from the command
  // and not from the start of the stream would not match.
  const std::vector<uint8_t> lead = GxStream().u8(0).u8(0).u8(0).data();
  const auto base = static_cast<uint32_t>(lead.size());
  for (const Cut& c : cuts) {
    // Starts at 1 because a cut to nothing leaves a valid stream of no-operations, and stops one
    // short of the full size because the whole command would succeed.
    for (uint32_t length = 1; length < c.command.size(); ++length) {
      // Each cut needs written flags that are clear, or a trace of an earlier cut could be taken
      // for one of this cut. The reset also drops the vertex format, so it is written again right
      // after.
      gxtest::reset_decoded_state();
      ASSERT_FALSE(decode(with_pos_color_format()).error);
      ASSERT_EQ(nimbus::gx::vertex_size(0), 16u);  // the draws' vertex size is known before they come
      std::vector<uint8_t> stream = lead;
      stream.insert(stream.end(), c.command.begin(), c.command.begin() + length);
      const CheckedDecode d = decode(stream);
      const std::string at = std::string(c.name) + " cut to " + std::to_string(length) + " bytes";
      ASSERT_TRUE(d.error) << at;
      // Starts past the opcode, then steps over each read that fits whole. The index stays within
      // the list because length is less than the opcode plus all reads. An XF register write cut
      // to 7 bytes passes the 4-byte header, stops at offset 5 with 2 bytes left, and must report
      // "need 4 bytes at offset 8, have 2".
      uint32_t offset = 1;
      size_t read = 0;
      while (offset + c.reads[read] <= length) offset += c.reads[read++];
      const uint32_t have = length - offset;
      // A draw fails in two ways. Cut to 2 bytes, its count runs out and the reader reports it:
      // need 2 at offset 4, have 1. Cut to 3, the count is whole and the vertex check reports:
      // need 48 at pos 6, have 0.
      const std::string expected =
          c.draw && read == c.reads.size() - 1
              ? fmt::format("draw vertex data overrun: need {} bytes at pos {}, have {}", c.reads[read], base + offset,
                            have)
              : fmt::format("Reader overrun: need {} bytes at offset {}, have {}", c.reads[read], base + offset, have);
      EXPECT_EQ(d.error->message, expected) << at;
      EXPECT_FALSE(decoded_state().cpWritten[0xB0]) << at;
      // Covers the three-word write as well: even when its first words are complete, none of them
      // may be applied.
      EXPECT_TRUE(decoded_state().xfWritten.none()) << at;
      EXPECT_FALSE(decoded_state().bpWritten[0x22]) << at;
      EXPECT_TRUE(recorder().draws.empty()) << at;
    }
  }
}

TEST_F(DecoderTest, DrawDoneStopsRightAfterItsBpWord) {
  // The first BP word writes register 0x45, which signals draw done; the second sets a line width,
  // so it shows whether decoding went on past the stop.
  const std::vector<uint8_t> s = GxStream().bp(0x45000002).bp(0x22000009).data();
  const CheckedDecode first = decode(s);
  EXPECT_EQ(first.result.consumed, 5u);
  EXPECT_TRUE(first.result.drawDone);
  EXPECT_EQ(decoded_state().lineWidth, 0);
  // Resumes where a caller would, at the start plus the bytes consumed. The stop belongs to the
  // call that met it, so drawDone must be false again here.
  const auto rest = nimbus::gx::fifo::try_decode(s.data() + 5, 5);
  EXPECT_EQ(rest.result.consumed, 5u);
  EXPECT_FALSE(rest.result.drawDone);
  EXPECT_EQ(decoded_state().lineWidth, 9);
  // An empty range is no error: it consumes nothing.
  EXPECT_EQ(decode(std::vector<uint8_t>{}).result.consumed, 0u);
}

TEST_F(DecoderTest, DrawsHandTheirVerticesOverAsWritten) {
  GxStream s = with_pos_color_format();
  s.draw(0x98, 0, 2).bytes(std::vector<uint8_t>(32, 0xA1));
  s.u8(0x40).u64(0x1234);                          // nested call: 9 bytes, ignored
  s.subcommand(0x40).u8(0xA0).u32(0);              // sized draw of nothing: 8 bytes
  s.subcommand(0x40).u8(0x80).u32(64).bytes(std::vector<uint8_t>(64, 0xB2));
  // An indexed draw gives its vertex count in 16 bits and its index count in 32, then the
  // vertices, then the indices.
  s.subcommand(0x41).u8(0x90).u16(1).u32(0).bytes(std::vector<uint8_t>(16, 0xC3));  // no indices
  // The low bits of 0x91 choose format 1 and leave primitive 0x90. With no vertices, the payload
  // is just three 2-byte indices, which must reach the recorder byte for byte.
  s.subcommand(0x41).u8(0x91).u16(0).u32(3).u8(2).u8(0).u8(1).u8(0).u8(0).u8(1);    // host-order indices
  const CheckedDecode d = decode(s);
  ASSERT_FALSE(d.error) << d.error->message;
  const auto& draws = recorder().draws;
  // Five draw commands but four records: the sized draw of zero bytes is dropped.
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[0].primitive, 0x98u);
  EXPECT_EQ(draws[0].vertices, std::vector<uint8_t>(32, 0xA1));
  EXPECT_EQ(draws[1].primitive, 0x80u);
  EXPECT_EQ(draws[1].vertexCount, 4u);
  EXPECT_EQ(draws[2].indexCount, 0u);
  EXPECT_EQ(draws[2].vertices, std::vector<uint8_t>(16, 0xC3));
  EXPECT_EQ(draws[3].format, 1u);
  EXPECT_EQ(draws[3].indices, (std::vector<uint8_t>{2, 0, 1, 0, 0, 1}));
  EXPECT_TRUE(gxtest::logged("Ignoring nested GX_CMD_CALL_DL"));
}

// Draws one after another in one range, with format and descriptor writes between them: each takes
// its count whole (up to 16 bits) and the vertex size in force at its opcode, never one left from
// an earlier draw.
TEST_F(DecoderTest, EachDrawOfARangeTakesItsWholeCountAndTheVertexSizeInForce) {
  // One draw, the register writes ahead of it, and the vertex size those writes and all earlier
  // ones should add up to.
  struct Draw {
    const char* name;
    GxStream before;  // register writes between the previous draw and this one
    uint8_t primitive, format;
    uint16_t count;
    uint32_t size;
  };
  // The sizes build on each other, so entries cannot be moved or removed alone. Position is 12
  // bytes as three floats; RGBA8 adds 4 (16), RGB565 adds 2 (14), and no colour leaves 12. Format
  // 1 with all fields zero is two position bytes. Texture coordinate 0 as a single byte makes 12
  // into 13.
  const Draw draws[] = {
      {"a first draw", with_pos_color_format(), 0x90, 0, 1, 16},
      {"one of more than 255 vertices", GxStream(), 0x98, 0, 300, 16},
      {"one of no vertices", GxStream(), 0x80, 0, 0, 16},
      {"one of 65535 vertices", GxStream(), 0xA0, 0, 0xFFFF, 16},
      {"one after its format's colour became RGB565", GxStream().cp(0x70, 0x9), 0x90, 0, 2, 14},
      {"one after the descriptor dropped the colour", GxStream().cp(0x50, 0x200), 0x90, 0, 1, 12},
      {"one in another format", GxStream().cp(0x71, 0), 0xB8, 1, 3, 2},
      {"one back in the first format", GxStream(), 0x90, 0, 2, 12},
      {"one after the descriptor added a texture coordinate", GxStream().cp(0x60, 1), 0x90, 0, 1, 13},
      {"one in the other again, both its own writes since",
       GxStream().cp(0x50, 0x2200).cp(0x60, 0).cp(0x71, 0x16009), 0xB0, 1, 257, 16},
      {"a second one in that format", GxStream(), 0x90, 1, 1, 16},
  };
  GxStream s;
  // Each draw's data is filled with its own byte, 1 for the first, 2 for the second and so on. A
  // draw that took too much, too little or from the wrong place would show a neighbour's byte or a
  // command's.
  uint8_t fill = 0;
  for (const Draw& d : draws) {
    s.bytes(d.before.data()).draw(d.primitive, d.format, d.count);
    s.bytes(std::vector<uint8_t>(size_t{d.count} * d.size, ++fill));
  }
  s.bp(0x22000004);
  const CheckedDecode d = decode(s);
  ASSERT_FALSE(d.error) << d.error->message;
  EXPECT_EQ(d.result.consumed, s.data().size());
  EXPECT_EQ(decoded_state().lineWidth, 4) << "the command after the last draw is decoded";
  const auto& recorded = recorder().draws;
  // The plain draw of no vertices is recorded too, unlike a sized draw of zero bytes.
  ASSERT_EQ(recorded.size(), std::size(draws));
  // Replays the same fill sequence. The empty draw uses up a value in both loops, which keeps them
  // in step.
  fill = 0;
  for (size_t i = 0; i < recorded.size(); ++i) {
    const Draw& want = draws[i];
    EXPECT_EQ(recorded[i].primitive, want.primitive) << want.name;
    EXPECT_EQ(recorded[i].format, want.format) << want.name;
    EXPECT_EQ(recorded[i].vertexCount, want.count) << want.name;
    EXPECT_EQ(recorded[i].vertexSize, want.size) << want.name;
    EXPECT_EQ(recorded[i].vertices, std::vector<uint8_t>(size_t{want.count} * want.size, ++fill)) << want.name;
  }
}

TEST_F(DecoderTest, VertexSizeFollowsDescriptorAndFormat) {
  // The two descriptor words and the three words of one vertex format, with the size they should
  // add up to.
  struct Case {
    const char* name;
    uint32_t vcdLo, vcdHi, vatA, vatB, vatC;
    uint32_t size;
  };
  // Indexed attributes count the bytes of their indices, not of the data they point to: three
  // 16-bit indices for a normal, tangent and binormal add 6 to the 12 of the position. Sent direct
  // as floats, the same three vectors take 9 * 4 = 36. The mask 0x1FF turns on nine matrix indices
  // of one byte each.
  const Case cases[] = {
      {"position xy u8", 1u << 9, 0, 0, 0, 0, 2},
      {"position xyz f32, normal nbt3 by 16-bit indices", 1u << 9 | 3u << 11, 0, 1 | 4 << 1 | 1u << 9 | 1u << 31, 0, 0,
       12 + 6},
      {"normal nbt f32 direct", 1u << 11, 0, 1u << 9 | 4 << 10, 0, 0, 36},
      {"matrix indices and rgb565 colour", 0x1FF | 1u << 13, 0, 0, 0, 0, 9 + 2},
      {"texcoord 7 st s16 and texcoord 4 s by 8-bit index", 0, 1u << 14 | 2u << 8, 0, 0, 1u << 23 | 3u << 24, 4 + 1},
  };
  for (const Case& c : cases) {
    gxtest::reset_decoded_state();
    GxStream s;
    // Writes format 2 through registers 0x72, 0x82 and 0x92, so a size worked out from format 0
    // would not match.
    s.cp(0x50, c.vcdLo).cp(0x60, c.vcdHi).cp(0x72, c.vatA).cp(0x82, c.vatB).cp(0x92, c.vatC);
    ASSERT_FALSE(decode(s).error) << c.name;
    EXPECT_EQ(nimbus::gx::vertex_size(2), c.size) << c.name;
  }
}

TEST_F(DecoderTest, SubcommandsReachTheirOwnersAndChangeStateOnlyWhenDifferent) {
  uint8_t texels[4];
  GxStream s;
  // Labels carry a 16-bit length and no terminator. The marker has length 0, so its event ends
  // right after the space.
  s.subcommand(0x20).u16(4).bytes({'s', 'k', 'y', '!'}).subcommand(0x21).subcommand(0x22).u16(0);
  s.subcommand(0x39).u32(256).u32(128).subcommand(0x3A);
  s.subcommand(0x35).u32(1).u32(2).u32(3).u32(4).subcommand(0x36).u32(5).u32(6).u32(40).u8(1);
  s.subcommand(0x37).u64(0xABC).subcommand(0x3B).u32(0x01102010);
  s.subcommand(0x01).f32(1).f32(2).f32(3).f32(4).f32(0).f32(1).subcommand(0x02).u32(5).u32(6).u32(7).u32(8);
  ASSERT_FALSE(decode(s).error);
  EXPECT_EQ(recorder().events, (std::vector<std::string>{"push sky!", "pop", "marker ", "offscreen 256x128",
                                                         "end offscreen"}));
  const auto& copy = decoded_state().copy;
  EXPECT_EQ(copy.source[3], 4u);
  EXPECT_EQ(copy.format, 40u);
  EXPECT_EQ(copy.targetSet, 1);
  EXPECT_EQ(copy.destination, 0xABCu);
  EXPECT_EQ(copy.filter, 0x01102010u);
  EXPECT_EQ(recorder().viewports.back(), (nimbus::gx::Viewport{1, 2, 3, 4, 0, 1}));
  EXPECT_EQ(recorder().scissors.back(), (nimbus::gx::Scissor{5, 6, 7, 8}));

  // Texture, palette, array and depth-bias loads: dirty only the first time.
  const auto texture = [&](uint32_t generation) {
    return GxStream().subcommand(0x30).u8(2).u64(reinterpret_cast<uintptr_t>(texels)).u32(2).u32(2).u32(6).u32(0).u8(
        0).u32(9).u32(generation);
  };
  const auto tlut = GxStream().subcommand(0x31).u8(3).u64(0x500).u32(1).u16(16).u32(4).u32(1);
  const auto array = GxStream().subcommand(0x10).u64(0x600).u32(64).u8(1);
  const auto bias = GxStream().subcommand(0x1000).f32(1).f32(2).f32(3).f32(4).u32(5);
  struct Case {
    const char* name;
    GxStream stream;
    uint8_t dirty;
  };
  const Case cases[] = {{"texture", texture(1), nimbus::gx::kDirtyTextures},
                        {"palette", tlut, nimbus::gx::kDirtyTextures},
                        {"array", array, nimbus::gx::kDirtyDraw},
                        {"depth bias", bias, nimbus::gx::kDirtyPipeline}};
  for (const Case& c : cases) {
    // Cleared before each decode, since flags add up. The first load must raise exactly the
    // expected flag and no other; the identical second one must raise none.
    decoded_state().dirty = 0;
    ASSERT_FALSE(decode(c.stream).error);
    EXPECT_EQ(decoded_state().dirty, c.dirty) << c.name << " first";
    decoded_state().dirty = 0;
    ASSERT_FALSE(decode(c.stream).error);
    EXPECT_EQ(decoded_state().dirty, 0) << c.name << " again";
  }
  EXPECT_EQ(decoded_state().textureMaps[2].imageData, texels);
  EXPECT_EQ(decoded_state().tluts[3].entryCount, 16);

  // A released object loaded again counts as a change; a new generation is a palette change.
  ASSERT_FALSE(decode(GxStream().subcommand(0x32).u32(9).subcommand(0x33).u32(4)).error);
  EXPECT_EQ(decoded_state().textureMaps[2].flags & 0x80, 0x80);
  decoded_state().dirty = 0;
  ASSERT_FALSE(decode(texture(1)).error);
  EXPECT_EQ(decoded_state().dirty, nimbus::gx::kDirtyTextures);
  const size_t before = recorder().events.size();
  ASSERT_FALSE(decode(tlut).error);
  EXPECT_EQ(recorder().events.size(), before) << "same palette id and generation: not a palette change";
  // The same palette load as before except for the last field, the generation, now 2.
  ASSERT_FALSE(decode(GxStream().subcommand(0x31).u8(3).u64(0x500).u32(1).u16(16).u32(4).u32(2)).error);
  EXPECT_EQ(recorder().events.back(), "tlut change");
  // Maps and palette names beyond the tables are ignored, not written past them.
  ASSERT_FALSE(decode(GxStream().subcommand(0x30).u8(8).u64(1).u32(1).u32(1).u32(1).u32(0).u8(0).u32(1).u32(1)).error);
  ASSERT_FALSE(decode(GxStream().subcommand(0x31).u8(20).u64(1).u32(1).u16(1).u32(1).u32(1)).error);
}

// The fuzz corpus's seeds are well-formed streams that reach every command form.
TEST_F(DecoderTest, SeedStreamsDecodeToTheirEnd) {
  static uint8_t arena[4096];
  // Maps guest addresses from 0x100 upwards onto the arena and gives null for a range that does
  // not fit. The lower bound is tested first because the unsigned subtraction would wrap below
  // 0x100. At address 0x10C0, offset 4032, 64 bytes still fit and 65 do not.
  nimbus::gx::processor_calls().host_bytes = [](uint64_t address, uint64_t size) -> const uint8_t* {
    return address >= 0x100 && address - 0x100 + size <= sizeof(arena) ? arena + (address - 0x100) : nullptr;
  };
  for (const auto& [name, bytes] : kvr::fixtures::seed_streams()) {
    gxtest::reset_decoded_state();
    uint32_t offset = 0;
    // One call may stop early at a draw done, so decoding goes on from the bytes consumed until
    // the seed is used up. The loop relies on each call without an error consuming at least one
    // byte.
    while (offset < bytes.size()) {
      const auto d = nimbus::gx::fifo::try_decode(bytes.data() + offset, static_cast<uint32_t>(bytes.size() - offset));
      ASSERT_FALSE(d.error) << name << ": " << d.error->message;
      offset += d.result.consumed;
    }
  }
  // Reaching the end of each seed would also hold for streams without draws, so this asks for some
  // as well.
  EXPECT_GE(recorder().draws.size(), 4u);
}

}  // namespace
