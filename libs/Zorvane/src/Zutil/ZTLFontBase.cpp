// The fonts' common base.
#include "Zutil/ZTLFontBase.h"

ZTLFontBase::ZTLFontBase() { setColour(GXColor{255, 255, 255, 255}); }

void ZTLFontBase::setColour(GXColor colour) {
  for (GXColor& c : mColours) c = colour;
}

void ZTLFontBase::setGradientColours(GXColor top, GXColor bottom) {
  mColours[kTopLeft] = mColours[kTopRight] = top;
  mColours[kBottomLeft] = mColours[kBottomRight] = bottom;
}

float ZTLFontBase::drawString(float x, float y, float width, float height, const char* text, std::uint32_t length,
                              bool first) {
  const float startX = x;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
  for (std::uint32_t i = 0; i < length;) {
    int code = bytes[i++];
    // A lead byte at the very end has no second byte: it is drawn alone.
    if (isLeadByte(code) && i < length) code = code << 8 | bytes[i++];
    x += drawChar(x, y, width, height, code, first);
    first = true;
  }
  return x - startX;
}
