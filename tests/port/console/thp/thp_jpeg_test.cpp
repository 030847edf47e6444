// The frame decoder against libjpeg-turbo's decode of the same frames, its refusals of crafted
// frames, the inverse DCT's rounding and the tiled store's clipping.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "port/console/thp/thp_decode.h"
#include "tools/fixtures/thp/thp_fixtures.h"

namespace {

namespace fx = fixtures::thp;
using fx::Bytes;

// Planes with room for the picture, plus a guard band that must stay untouched.
struct Planes {
  static constexpr std::uint8_t kGuard = 0xA5;
  // Each vector is 64 bytes longer than the size that view() reports, so a small overrun lands in
  // guard bytes where guards_intact() can see it. The chroma planes have half the width and half
  // the height.
  Planes(std::uint32_t w, std::uint32_t h)
      : yBytes(std::uint32_t(THPPlaneBytes(w, h))), uvBytes(std::uint32_t(THPPlaneBytes(w / 2, h / 2))),
        y(yBytes + 64, kGuard), u(uvBytes + 64, kGuard), v(uvBytes + 64, kGuard) {}
  // The pointers refer to this object's vectors, so the view is good only while the object lives
  // and its vectors are not resized.
  THPPlanes view() { return {y.data(), u.data(), v.data(), yBytes, uvBytes}; }
  bool guards_intact() const {
    for (const Bytes* p : {&y, &u, &v}) {
      // The address tells luma from chroma, since the two kinds of plane have different sizes and
      // so different guard positions.
      const std::size_t size = p == &y ? yBytes : uvBytes;
      for (std::size_t i = size; i < p->size(); ++i) {
        if ((*p)[i] != kGuard) return false;
      }
    }
    return true;
  }
  // The sizes must stay declared before the vectors. Members are initialised in the order of
  // declaration, and the vectors' lengths are computed from these values.
  std::uint32_t yBytes, uvBytes;
  Bytes y, u, v;
};

// With width and height left at 0 the frame may have whatever size fits the planes. Passing them
// makes the decoder compare the frame's size as well.
std::uint32_t decode(const Bytes& frame, Planes& planes, std::uint32_t w = 0, std::uint32_t h = 0) {
  return THPDecodeFrame(frame.data(), std::uint32_t(frame.size()), planes.view(), w, h);
}

// Largest difference and count of differing samples between our tiled plane and a reference.
struct Diff {
  int largest = 0;
  std::size_t differing = 0;
  std::size_t total = 0;
};
// Adds to the totals in d, so one Diff can collect all three planes of a picture. The reference
// must hold at least w * h samples in row order.
void compare(const std::uint8_t* tiled, const Bytes& reference, std::uint32_t w, std::uint32_t h, Diff& d) {
  // The decoder writes tiles while the reference is stored in rows, so the tiles are undone first
  // and one index then means the same pixel in both.
  const Bytes ours = fx::untile(tiled, w, h);
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const int delta = std::abs(int(ours[i]) - int(reference[i]));
    d.largest = std::max(d.largest, delta);
    d.differing += delta != 0;
  }
  d.total += ours.size();
}

struct ReferenceCase {
  std::uint32_t width, height;
  fx::JpegOptions options;
};

TEST(THPDecodeFrame, EverySampleWithinOneOfLibjpegTurbo) {
  // 40x24 and 24x8 are not whole multiples of the 16x16 MCU, so they also test blocks that are cut
  // off at the right and bottom edges.
  const ReferenceCase cases[] = {
      {16, 16, {85, 0, false}},  {64, 48, {50, 0, false}},  {64, 48, {95, 0, true}},
      {48, 32, {75, 1, false}},  {80, 48, {90, 3, true}},   {40, 24, {85, 0, false}},
      {640, 448, {85, 0, false}}, {24, 8, {100, 0, false}},
  };
  for (bool floatReference : {false, true}) {
    Diff all;
    for (const ReferenceCase& c : cases) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " quality " +
                   std::to_string(c.options.quality) + " restart " + std::to_string(c.options.restartInterval) +
                   (floatReference ? ", float reference" : ""));
      // The last argument varies with size and quality, so the two 64x48 rows get 114 and 159 and
      // not the same value.
      const fx::Picture picture = fx::busy_picture(c.width, c.height, c.width + c.options.quality);
      const Bytes jpeg = fx::encode_jpeg(picture, c.options);
      const fx::Picture reference = fx::decode_jpeg_reference(jpeg, floatReference);
      Planes planes(c.width, c.height);
      // Both decoders start from the same encoded picture: the reference reads the JPEG, and the
      // decoder under test reads its movie form.
      ASSERT_EQ(decode(fx::to_movie_frame(jpeg), planes, c.width, c.height), kTHPDecodeOk);
      Diff d;
      compare(planes.y.data(), reference.y, c.width, c.height, d);
      compare(planes.u.data(), reference.u, c.width / 2, c.height / 2, d);
      compare(planes.v.data(), reference.v, c.width / 2, c.height / 2, d);
      // Two accurate inverse DCTs may still round a sample to different sides, so a difference of
      // one level is accepted.
      EXPECT_LE(d.largest, 1) << d.differing << " of " << d.total << " samples differ";
      EXPECT_TRUE(planes.guards_intact());
      all.largest = std::max(all.largest, d.largest);
      all.differing += d.differing;
      all.total += d.total;
    }
    std::printf("against libjpeg-turbo's %s inverse DCT: %zu of %zu samples (%.3f %%) differ, by at most %d\n",
                floatReference ? "float" : "accurate integer", all.differing, all.total,
                100.0 * double(all.differing) / double(all.total), all.largest);
  }
}

// A frame from a picture with detail in every block, and the offsets of its segments.
Bytes sample_frame() { return fx::movie_frame(fx::busy_picture(32, 32, 9), {80, 0, false}); }

// The frame is taken by value, so the original stays unchanged and calls can be nested to alter
// two bytes. at() throws on an offset outside the frame instead of writing there.
Bytes with(Bytes frame, std::size_t at, std::uint8_t value) {
  frame.at(at) = value;
  return frame;
}

TEST(THPDecodeFrame, CraftedFramesGiveTheirCodes) {
  const Bytes good = sample_frame();
  // The offsets point at the marker's 0xFF byte. The marker code is at +1, the segment length at
  // +2 and +3, and the contents start at +4, so sof + 4 is the precision and sof + 9 the component
  // count.
  const std::size_t sof = std::size_t(fx::find_marker(good, 0xC0));
  const std::size_t sos = std::size_t(fx::find_marker(good, 0xDA));
  const std::size_t dht = std::size_t(fx::find_marker(good, 0xC4));
  // libjpeg writes each quantisation table in a segment of its own: luma's first, then chroma's.
  const std::size_t dqt = std::size_t(fx::find_marker(good, 0xDB));
  // A segment's length counts its own two bytes but not the marker, hence the extra 2. One 8-bit
  // table has length 67, so the next marker is 69 bytes further on.
  const std::size_t chromaDqt = dqt + 2 + ((std::size_t(good[dqt + 2]) << 8) | good[dqt + 3]);
  ASSERT_EQ(good[chromaDqt + 1], 0xDB);
  ASSERT_EQ(good[chromaDqt + 4], 1) << "chroma table id";

  Bytes eoiFirst = good;
  // Every marker but SOI is read with a length, so a well-formed one is needed to reach the code.
  eoiFirst.insert(eoiFirst.begin() + 2, {0xFF, 0xD9, 0x00, 0x02});
  // Three codes of length 1 (taken from length 3, so the symbol count stays): past the code space.
  Bytes countOverflow = good;
  // Guards the subtraction below: with fewer than three codes of length 3 the byte would wrap
  // round to a large count.
  ASSERT_GE(countOverflow[dht + 7], 3);
  // The counts start at dht + 5 with length 1. Only two 1-bit codes exist, so three or more cannot
  // be assigned.
  countOverflow[dht + 5] = std::uint8_t(countOverflow[dht + 5] + 3);
  countOverflow[dht + 7] = std::uint8_t(countOverflow[dht + 7] - 3);
  // Keeps everything through the scan header, which is 2 marker bytes and 12 more for three
  // components, so the headers still parse and only the scan data is bad.
  Bytes undecodable(good.begin(), good.begin() + std::ptrdiff_t(sos + 2 + 12));
  undecodable.resize(undecodable.size() + 64, 0xFF);  // all-ones codes match no standard table entry
  const struct {
    const char* name;
    Bytes frame;
    std::uint32_t expected;
  } cases[] = {
      {"luma sampled 1x1", with(good, sof + 11, 0x11), kTHPDecodeBadSampling},
      {"chroma sampled 2x2", with(good, sof + 14, 0x22), kTHPDecodeBadSampling},
      {"extended sequential frame (SOF1)", with(good, sof + 1, 0xC1), kTHPDecodeBadMarker},
      {"end of image before the scan", eoiFirst, kTHPDecodeBadMarker},
      {"12-bit precision", with(good, sof + 4, 12), kTHPDecodeBadPrecision},
      {"one component in the frame header", with(good, sof + 9, 1), kTHPDecodeBadComponents},
      {"one component in the scan header", with(good, sos + 4, 1), kTHPDecodeBadComponents},
      {"quantisation table id 4 in the frame", with(good, sof + 12, 4), kTHPDecodeBadData},
      {"no table for the chroma id", with(good, chromaDqt + 4, 2), kTHPDecodeBadData},
      {"scan selects undefined Huffman tables", with(good, sos + 8, 0x22), kTHPDecodeBadTableSelect},
      {"scan selects AC table 4", with(good, sos + 8, 0x14), kTHPDecodeBadTableSelect},
      {"no 0xFF where a marker belongs", with(good, sof, 0x00), kTHPDecodeBadData},
      {"segment length past the end", with(good, dht + 2, 0xF0), kTHPDecodeBadData},
      {"segment length 1", with(with(good, dht + 2, 0), dht + 3, 1), kTHPDecodeBadData},
      {"code lengths overflow the code space", countOverflow, kTHPDecodeBadData},
      {"headers without a scan", Bytes(good.begin(), good.begin() + std::ptrdiff_t(sos)), kTHPDecodeBadData},
      {"only fill bytes", Bytes{0xFF, 0xFF, 0xFF}, kTHPDecodeBadData},
      {"undecodable scan data", undecodable, kTHPDecodeBadBlock},
  };
  for (const auto& c : cases) {
    Planes planes(32, 32);
    // No size is passed, so the code returned comes from the altered bytes and not from a
    // comparison with an expected size.
    EXPECT_EQ(decode(c.frame, planes), c.expected) << c.name;
    EXPECT_TRUE(planes.guards_intact()) << c.name;
  }
  Planes planes(32, 32);
  EXPECT_EQ(THPDecodeFrame(good.data(), 0, planes.view(), 0, 0), kTHPDecodeBadData) << "empty";
  EXPECT_EQ(THPDecodeFrame(nullptr, 10, planes.view(), 0, 0), kTHPDecodeNullPointer);
  THPPlanes noU = planes.view();
  // One missing plane is enough for a refusal, even when the frame itself is good.
  noU.u = nullptr;
  EXPECT_EQ(THPDecodeFrame(good.data(), std::uint32_t(good.size()), noU, 0, 0), kTHPDecodeNullPointer);
}

TEST(THPDecodeFrame, SizeMustMatchTheExpectedOneAndFitThePlanes) {
  const Bytes good = sample_frame();
  Planes planes(32, 32);
  EXPECT_EQ(decode(good, planes, 32, 32), kTHPDecodeOk);
  EXPECT_EQ(decode(good, planes, 48, 32), kTHPDecodeBadSize);
  EXPECT_EQ(decode(good, planes, 32, 16), kTHPDecodeBadSize);
  // Unchecked size: the frame's own 32x32 must still fit the planes given.
  Planes small(32, 16);
  EXPECT_EQ(decode(good, small), kTHPDecodeBadSize);
  EXPECT_TRUE(small.guards_intact());
  // Two rounds cover three planes, because U and V share the one size uvBytes.
  for (int plane = 0; plane < 2; ++plane) {
    THPPlanes tight = planes.view();
    (plane == 0 ? tight.yBytes : tight.uvBytes) -= 1;
    EXPECT_EQ(THPDecodeFrame(good.data(), std::uint32_t(good.size()), tight, 0, 0), kTHPDecodeBadSize)
        << (plane == 0 ? "Y" : "U and V") << " one byte short";
  }
  const std::size_t sof = std::size_t(fx::find_marker(good, 0xC0));
  // Bytes 5 and 6 after the marker hold the height. Zero is accepted as a frame with no rows, not
  // refused as a bad size.
  EXPECT_EQ(decode(with(with(good, sof + 5, 0), sof + 6, 0), planes), kTHPDecodeOk) << "height 0 decodes nothing";
}

TEST(THPDecodeFrame, EarlyEndOfScanDecodesZeroBits) {
  const Bytes good = fx::movie_frame(fx::busy_picture(64, 64, 2), {85, 0, false});
  Planes full(64, 64);
  ASSERT_EQ(decode(good, full), kTHPDecodeOk);
  const std::size_t sos = std::size_t(fx::find_marker(good, 0xDA));
  const std::size_t scan = sos + 2 + 12;
  // Keeps the headers and the first half of the scan data, so decoding starts normally and runs
  // out of bits partway through.
  const Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(scan + (good.size() - scan) / 2));
  Planes part(64, 64);
  ASSERT_EQ(decode(cut, part), kTHPDecodeOk);
  // The first of four MCU rows lies well inside the kept half of the scan.
  EXPECT_EQ(std::memcmp(part.y.data(), full.y.data(), 64 * 16), 0);
  // The whole plane must differ, which shows that the cut really took away picture data.
  EXPECT_NE(std::memcmp(part.y.data(), full.y.data(), part.yBytes), 0);
}

TEST(THPDecodeFrame, LaterHuffmanTableReplacesEarlierOne) {
  const Bytes good = sample_frame();
  Planes expected(32, 32);
  ASSERT_EQ(decode(good, expected), kTHPDecodeOk);
  // A DC table 0 of one 1-bit code for symbol 0, placed before libjpeg's own.
  Bytes frame = good;
  // The length 0x14 is 20: two length bytes, the table's class and id, 16 counts and one symbol.
  // The resize adds the other 15 counts as zeros before the symbol is appended.
  Bytes early = {0xFF, 0xC4, 0x00, 0x14, 0x00, 1};
  early.resize(early.size() + 15, 0);
  early.push_back(0);
  // Inserted at offset 2, just after the start-of-image marker, so this table is read before the
  // frame's own tables.
  frame.insert(frame.begin() + 2, early.begin(), early.end());
  Planes planes(32, 32);
  ASSERT_EQ(decode(frame, planes), kTHPDecodeOk);
  EXPECT_EQ(planes.y, expected.y);
  // The chroma blocks share one bit stream with luma, so luma codes read with the wrong lengths
  // would spoil this plane too.
  EXPECT_EQ(planes.u, expected.u);
}

TEST(THPInverseDCT, RoundsHalfUpAndClamps) {
  const struct {
    float dc;
    std::uint8_t expected;
  } cases[] = {
      {0.0f, 128},      // 0 + 128.5 truncated
      {8.0f, 129},      // 8 * 0.35355338^2 = 0.99999... -> 129.49
      {-362.0f, 83},    // -45.25 + 128.5
      {2000.0f, 255},   // clamped above
      {-2000.0f, 0},    // clamped below
  };
  for (const auto& c : cases) {
    // Only the DC coefficient is set and the other 63 are zero, so the result is a flat block of
    // about dc / 8 + 128. For -362 that is 83.25 with the rounding half included, and truncation
    // gives 83.
    float block[64] = {c.dc};
    std::uint8_t out[64];
    THPInverseDCT(block, out);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(out[i], c.expected) << "DC " << c.dc << ", sample " << i;
  }
}

TEST(THPStoreBlockTiled, AddressesTilesAndClipsToThePlane) {
  std::uint8_t block[64];
  // The values run from 1 to 64, so a stored sample is distinct from the zero fill and its value
  // tells which position of the block it came from.
  for (int i = 0; i < 64; ++i) block[i] = std::uint8_t(i + 1);
  // 320 x 240: pixel (9, 5) at (1 + 40 * 1) * 32 + 1 * 8 + 1.
  std::vector<std::uint8_t> plane(std::size_t(THPPlaneBytes(320, 240)), 0);
  THPStoreBlockTiled(plane.data(), 320, 240, 8, 0, block);
  EXPECT_EQ(THPTiledOffset(320, 9, 5), 1321u);
  // The block starts at x = 8, so pixel (9, 5) is its row 5, column 1.
  EXPECT_EQ(plane[1321], block[5 * 8 + 1]);

  // A 20 x 10 plane: a block at (16, 8) keeps 4 columns and 2 rows; one at (8, 4) off the
  // tile grid lands where the layout says.
  std::vector<std::uint8_t> small(std::size_t(THPPlaneBytes(20, 10)) + 16, 0);
  THPStoreBlockTiled(small.data(), 20, 10, 16, 8, block);
  THPStoreBlockTiled(small.data(), 20, 10, 20, 0, block);  // past the width: nothing
  THPStoreBlockTiled(small.data(), 20, 10, 0, 10, block);  // past the height: nothing
  std::size_t written = 0;
  // The scan covers 24x12, the plane rounded up to whole tiles, so a write that lands in the
  // padding right of column 19 or below row 9 is found as well.
  for (std::uint32_t y = 0; y < 12; ++y) {
    for (std::uint32_t x = 0; x < 24; ++x) {
      const std::uint32_t at = THPTiledOffset(20, x, y);
      const bool inside = x >= 16 && x < 20 && y >= 8 && y < 10;
      if (at < small.size()) {
        // Inside the clipped area the sample must come from the matching block position: (17, 9)
        // is block[1 * 8 + 1], which is 10. Elsewhere the zero fill must remain.
        EXPECT_EQ(small[at], inside ? block[(y - 8) * 8 + (x - 16)] : 0) << x << "," << y;
      }
      written += inside;
    }
  }
  EXPECT_EQ(written, 8u);
  // The 16 bytes past the plane's size act as a guard and must still be zero after all three
  // stores.
  for (std::size_t i = std::size_t(THPPlaneBytes(20, 10)); i < small.size(); ++i) EXPECT_EQ(small[i], 0) << i;
}

}  // namespace
