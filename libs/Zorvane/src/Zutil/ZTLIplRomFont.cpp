// The boot-ROM font over the OS font calls. Game thread only: the shared data is unlocked.
#include "Zutil/ZTLIplRomFont.h"

#include <cstring>

#include "Zcore/ZCOHeap.h"
#include "Zutil/ZTLFontGX.h"
#include "Zutil/ZTLReport.h"
#include "nimbus/gx/gx.h"
#include "port/console/osheap/os_font.h"

namespace {

// Draws from one block of font data that the instances share: the first constructor to find none
// allocates and fills it, and the destructor that brings sReferences to 0 frees it. The encoding
// the OS reports picks a table row, which fixes the block's size and the lead-byte test. For a
// character, drawChar asks the OS for the sheet image and cell, loads that sheet as a texture and
// draws one quad, scaled by the metrics in the data's header.
struct Encoding {
  int fontType;
  std::uint32_t dataSize;
  bool (*isLeadByte)(int byte);
};

constexpr Encoding kEncodings[] = {
    {0, 0x20120, [](int) { return false; }},
    {2, 0x120F00, [](int byte) { return ZTLIsSjisLeadByte(byte); }},
};

std::uint8_t* sData = nullptr;
ZCOHeap* sDataHeap = nullptr;
const Encoding* sEncoding = nullptr;
std::uint32_t sReferences = 0;

}  // namespace

ZTLIplRomFont::ZTLIplRomFont(ZCOHeap* heap) {
  beforeLoad();
  if (sData == nullptr) {
    const std::uint16_t encoding = OSFontEncoding();
    ZTLReportPrintf("Font Encode Type %d\n", encoding);
    // Encoding 1 takes the second row, 0x120F00 bytes with Shift-JIS lead bytes; a value of 2 or
    // more falls back to row 0, so the index stays inside the table.
    const Encoding& entry = kEncodings[encoding < 2 ? encoding : 0];
    ZTLReportPrintf("IPLROM fontdata size : %u\n", entry.dataSize);
    // Remembered because the block must go back to the heap it came from, which need not be the
    // current heap when the last instance dies. The heap argument has no effect while the data
    // exists.
    sDataHeap = heap != nullptr ? heap : ZCOHeap::currentHeap();
    sData = static_cast<std::uint8_t*>(ZCOHeap::alloc(entry.dataSize, 32, sDataHeap));
    if (sData != nullptr) {
      OSFontSetupHeader(sData);
      sEncoding = &entry;
    }
  }
  if (sData != nullptr) {
    mFixedWidthValue = headerField(kWidth);
    ++sReferences;
  }
}

ZTLIplRomFont::~ZTLIplRomFont() {
  if (sData == nullptr || sReferences == 0) return;
  if (--sReferences == 0) {
    ZCOHeap::free(sData, sDataHeap);
    sData = nullptr;
    sDataHeap = nullptr;
    sEncoding = nullptr;
  }
}

const void* ZTLIplRomFont::sharedData() { return sData; }
std::uint32_t ZTLIplRomFont::sharedDataSize() { return sEncoding != nullptr ? sEncoding->dataSize : 0; }

int ZTLIplRomFont::headerField(int offset) {
  // Metrics read as 0 without data, and drawChar divides by them, so it tests sData before it asks
  // for any.
  if (sData == nullptr) return 0;
  std::uint16_t value;
  std::memcpy(&value, sData + offset, sizeof value);
  return value;
}

int ZTLIplRomFont::getFontType() const { return sEncoding != nullptr ? sEncoding->fontType : 0; }

bool ZTLIplRomFont::isLeadByte(int byte) const { return sEncoding != nullptr && sEncoding->isLeadByte(byte); }

void ZTLIplRomFont::getWidthEntry(int code, ZTLWidthEntry* out) const {
  char text[3] = {static_cast<char>(code), 0, 0};
  // A two-byte code goes to the OS high byte first: 0x82A0 becomes the bytes 0x82, 0xA0 and a
  // terminating 0.
  if (code >= 256) text[0] = static_cast<char>(code >> 8), text[1] = static_cast<char>(code);
  int width = 0;
  OSFontGlyphData(text, &width);
  *out = {0, static_cast<std::uint8_t>(width)};
}

void ZTLIplRomFont::setGX() { ZTLFontSetGX(GX_F32); }

float ZTLIplRomFont::drawChar(float x, float y, float width, float height, int code, bool kerning) {
  if (code == 0 || sData == nullptr) return 0.0f;
  char text[3] = {static_cast<char>(code), 0, 0};
  if (code >= 256) text[0] = static_cast<char>(code >> 8), text[1] = static_cast<char>(code);
  void* image = nullptr;
  int cellX = 0, cellY = 0, glyphWidth = 0;
  OSFontGetGlyph(text, &image, &cellX, &cellY, &glyphWidth);
  ZTLFontLoadSheet(&mTexObj, image, 512, 512, GX_TF_I4, 0, true);
  const int ascent = getAscent(), descent = getDescent();
  const float scaleX = width / static_cast<float>(getWidth());
  const float scaleY = height / static_cast<float>(ascent + descent);
  // In fixed-width mode the glyph is centred in its advance: with a fixed width of 24, a glyph
  // width of 12 and scale 1, offset is 12, the quad starts 6 to the right of x and the return
  // value is 24.
  const int offset = mFixedWidth ? mFixedWidthValue - glyphWidth : 0;
  const float b = x + static_cast<float>(offset) * scaleX * 0.5f;
  const auto left = static_cast<float>(static_cast<int>(b));
  const auto top = static_cast<float>(static_cast<int>(y - scaleY * static_cast<float>(ascent)));
  const auto right = static_cast<float>(static_cast<int>(b + static_cast<float>(glyphWidth) * scaleX));
  const auto bottom = static_cast<float>(static_cast<int>(y + scaleY * static_cast<float>(descent)));
  // The sheet is 512 texels wide and 1.0 is 32768 in these coordinates, so a texel is 64 steps:
  // cellX 24 gives 1536.
  const auto s0 = static_cast<std::uint16_t>(cellX * 64);
  const auto t0 = static_cast<std::uint16_t>(cellY * 64);
  ZTLFontDrawQuad(left, top, right, bottom, mColours, s0, t0, static_cast<std::uint16_t>(s0 + glyphWidth * 64),
                  static_cast<std::uint16_t>(t0 + (ascent + descent) * 64), GX_F32);
  return static_cast<float>(offset + glyphWidth) * scaleX;
}
