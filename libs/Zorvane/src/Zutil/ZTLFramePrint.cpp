// The frame print and its built-in font.
#include "Zutil/ZTLFramePrint.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "port/console/os/os.h"

namespace {

// Glyphs 0 to 44: digits, capitals and : ( ) - ? ! + % .
constexpr std::uint32_t kGlyphs0[][7] = {
    {0x70873E10, 0x89888430, 0x98808850, 0xA8810490, 0xC88202F8, 0x88842210, 0x71CF9C10},
    {0xF8CF9C70, 0x8100A288, 0xF2012288, 0x0BC21C78, 0x0A242208, 0x8A242210, 0x71C41C60},
    {0x73C738F8, 0x8A28A480, 0x8A282280, 0xFBC822F0, 0x8A282280, 0x8A28A480, 0x8BC738F8},
    {0xF9C89C38, 0x82288810, 0x82088810, 0xF2EF8810, 0x82288810, 0x82288890, 0x81E89C60},
    {0x8A08A270, 0x920DA288, 0xA20AB288, 0xC20AAA88, 0xA208A688, 0x9208A288, 0x8BE8A270},
    {0xF1CF1EF8, 0x8A28A020, 0x8A28A020, 0xF22F1C20, 0x82AA0220, 0x82490220, 0x81A8BC20},
    {0x8A28A288, 0x8A28A288, 0x8A289450, 0x8A2A8820, 0x8A2A9420, 0x894AA220, 0x70852220},
    {0xF8011000, 0x08820800, 0x10840400, 0x200404F8, 0x40840400, 0x80820800, 0xF8011000},
    {0x70803000, 0x88823200, 0x08820400, 0x108F8800, 0x20821000, 0x00022660, 0x20800660},
};

// Glyphs 100 to 154: the other punctuation, the placeholder (122) and small letters (125 to 150).
constexpr std::uint32_t kGlyphs100[][7] = {
    {0x51421820, 0x5147A420, 0x03EA2840, 0x01471000, 0x03E2AA00, 0x014F2400, 0x01421A00},
    {0x00000010, 0x20009820, 0xA8011840, 0x70020080, 0xA9841840, 0x20880820, 0x01001010},
    {0x01071C00, 0x00889080, 0xF8409040, 0x00269020, 0xF84A9010, 0x008A9008, 0x01071C00},
    {0x70800420, 0x11400820, 0x12200820, 0x10001020, 0x10000820, 0x10000820, 0x700F8420},
    {0x400F8000, 0x20088000, 0x21088000, 0x12A88000, 0x20488000, 0x20088000, 0x400F8000},
    {0x02000200, 0x02000200, 0x72C71A70, 0x0B282688, 0x7A2822F8, 0x8A28A280, 0x7BC71E70},
    {0x30080810, 0x49E80000, 0x422B1830, 0xE22C8810, 0x41E88810, 0x40288890, 0x41C89C60},
    {0x81800000, 0x80800000, 0x908D2C70, 0xA08AB288, 0xC08AA288, 0xA088A288, 0x91C8A270},
    {0x00000040, 0x00000040, 0xF1AB1CE0, 0x8A6CA040, 0xF1E81C40, 0x80280248, 0x80283C30},
    {0x00000000, 0x00000000, 0x8A28A288, 0x8A289488, 0x8A2A8878, 0x994A9408, 0x68852270},
    {0x00000000, 0x00000000, 0xF8000000, 0x10000000, 0x20000000, 0x40000000, 0xF8000000},
};

// Character codes 0 to 127 to glyph numbers.
constexpr int kP = 122;  // placeholder
// These three are actions for printText, which tests for them before it draws anything.
constexpr int kT = ZTLFramePrint::kTab, kL = ZTLFramePrint::kLineBreak, kB = ZTLFramePrint::kBlank;
// 'A' (0x41) maps to 10, the first glyph of the third row of kGlyphs0. Control codes other than
// tab and line break become the placeholder or a blank.
constexpr int kCharMap[128] = {
    kP,  kP,  kP,  kP,  kP,  kP,  kP,  kP,  kP,  kT,  kL,  kP,  kP,  kP,  kP,  kP,   // 0x00
    kB,  kB,  kB,  kB,  kB,  kB,  kB,  kB,  kB,  kB,  kB,  kB,  kB,  kB,  kB,  kB,   // 0x10
    kB,  41,  100, 101, 102, 43,  103, 104, 37,  38,  105, 42,  106, 39,  44,  107,  // 0x20
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   36,  108, 109, 110, 111, 40,   // 0x30
    112, 10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,   // 0x40
    25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  113, 114, 115, 116, 117,  // 0x50
    kB,  125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139,  // 0x60
    140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 118, 119, 120, 121, kP,   // 0x70
};

}  // namespace

ZTLFramePrint* ZTLFramePrint::sInstance = nullptr;

// When the allocation fails the result is null and nothing is stored, so a later call tries again.
ZTLFramePrint* ZTLFramePrint::create() {
  if (sInstance == nullptr) sInstance = new (std::nothrow) ZTLFramePrint();
  return sInstance;
}

// Keeps the pointer without owning the buffer, which must hold mSize bytes because printText
// stores that whole range.
void ZTLFramePrint::setFrameBuffer(void* buffer, std::uint16_t width, std::uint16_t height) {
  mFrameBuffer = buffer;
  mWriter = static_cast<std::uint8_t*>(buffer);
  mWidth = width;
  mHeight = height;
  // Rows are padded to a multiple of 16 pixels: a width of 300 gives a stride of 304, while 640
  // stays 640. The stride counts pixels, and mSize doubles it for the two bytes of each.
  mStride = static_cast<std::uint16_t>((width + 15) & ~15);
  mSize = std::uint32_t{height} * mStride * 2;
}

// Masking to 7 bits keeps the index inside the 128 entries; 0xC1 therefore prints like 0x41.
int ZTLFramePrint::glyphOf(unsigned char code) { return kCharMap[code & 0x7F]; }

// Five glyphs share each 32-bit row word, six bits apiece from the top, with the two lowest bits
// unused. Column 1 of glyph 12 is in table row 12 / 5 = 2 at place 12 % 5 = 2, so its bit is 31 -
// 12 - 1 = 18. Numbers outside both tables read as background.
bool ZTLFramePrint::glyphPixel(int glyph, int column, int row) {
  const std::uint32_t(*table)[7] = nullptr;
  int count = 0;
  if (glyph >= 0 && glyph < 45) {
    table = kGlyphs0;
    count = 45;
  } else if (glyph >= 100 && glyph < 155) {
    table = kGlyphs100;
    glyph -= 100;
    count = 55;
  }
  if (table == nullptr || glyph >= count || column < 0 || column > 5 || row < 0 || row > 6) return false;
  const int k = glyph % 5;
  return (table[glyph / 5][row] >> (31 - 6 * k - column) & 1) != 0;
}

// Clips to the visible width, not the stride, so callers may run past an edge without touching the
// padding or the next row.
void ZTLFramePrint::put(std::int32_t x, std::int32_t y, std::uint16_t pixel) {
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return;
  std::uint8_t* at = mWriter + (static_cast<std::uint32_t>(y) * mStride + static_cast<std::uint32_t>(x)) * 2;
  // The high byte goes first whatever the host's byte order.
  at[0] = static_cast<std::uint8_t>(pixel >> 8);
  at[1] = static_cast<std::uint8_t>(pixel);
}

void ZTLFramePrint::eraseBox(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (mFrameBuffer == nullptr || height <= 0 || width <= 0) return;
  // Coordinates are in units that cover two pixels each way on a large buffer. At 640 x 480, a box
  // at x 10 with width 6 erases pixel columns 20 to 31.
  const int sx = mWidth > 400 ? 2 : 1;
  const int sy = mHeight > 300 ? 2 : 1;
  for (std::int32_t row = y * sy; row < (y + height) * sy; ++row)
    for (std::int32_t column = x * sx; column < (x + width) * sx; ++column) put(column, row, kErasedPixel);
}

void ZTLFramePrint::drawGlyph(std::int32_t x, std::int32_t y, int glyph) {
  if (mWriter == nullptr) return;
  const int sx = mWidth >= 400 ? 2 : 1;
  const int sy = mHeight >= 300 ? 2 : 1;
  for (int row = 0; row < 7; ++row)
    for (int column = 0; column < 6; ++column) {
      // Background pixels are written as well, so new text replaces the old in its 6 x 7 cell
      // without an erase first.
      const std::uint16_t pixel = glyphPixel(glyph, column, row) ? kTextPixel : kBackgroundPixel;
      for (int dy = 0; dy < sy; ++dy)
        for (int dx = 0; dx < sx; ++dx) put((x + column) * sx + dx, (y + row) * sy + dy, pixel);
    }
}

void ZTLFramePrint::print(std::int32_t x, std::int32_t y, const char* format, ...) {
  if (mFrameBuffer == nullptr) return;
  char text[256];
  va_list args;
  va_start(args, format);
  // Cuts the text at 255 characters and always ends it with a null.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  printText(x, y, text);
}

// Walks the text with a pen position, drawing glyphs and moving the pen for tabs, breaks and
// blanks.
void ZTLFramePrint::printText(std::int32_t x0, std::int32_t y0, const char* text) {
  if (mFrameBuffer == nullptr || text == nullptr) return;
  const auto startX = static_cast<std::int16_t>(x0);
  auto x = static_cast<std::int16_t>(x0);
  auto y = static_cast<std::int16_t>(y0);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    const int glyph = glyphOf(*p);
    if (glyph == kTab) {
      x = static_cast<std::int16_t>(x - ((x - startX + 47) % 48) + 48);
    } else if (glyph == kLineBreak) {
      // A line break goes back to the starting column, while the wrap below goes to column 16.
      y = static_cast<std::int16_t>(y + 7);
      x = startX;
    } else if (glyph == kBlank) {
      x = static_cast<std::int16_t>(x + 6);
    } else {
      drawGlyph(x, y, glyph);
      x = static_cast<std::int16_t>(x + 6);
    }
    // Tested after the advance. From column 16 the 49th character leaves x at 310, so a 50th still
    // fits before x reaches 316 and wraps; a line holds 50 characters.
    if (x >= 311) {
      x = 16;
      y = static_cast<std::int16_t>(y + 8);
    }
  }
  // Writes the cached pixels back to memory, where the video hardware reads them, once for the
  // whole text instead of after each glyph.
  DCStoreDataRange(mFrameBuffer, mSize);
}
