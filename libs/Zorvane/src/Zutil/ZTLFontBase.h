// The common base of the engine's fonts: colours, the string drawing loop and the operations
// every font provides.
#pragma once

#include <cstdint>

#include "nimbus/gx/objects.h"

// A glyph's left offset (kerning) and advance.
struct ZTLWidthEntry {
  std::uint8_t left;
  std::uint8_t advance;
};

class ZTLFontBase {
public:
  enum { kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3 };

  ZTLFontBase();
  virtual ~ZTLFontBase() {}
  ZTLFontBase(const ZTLFontBase&) = delete;
  ZTLFontBase& operator=(const ZTLFontBase&) = delete;

  virtual void setGXColors(GXColor black, GXColor white) { setGX(); }
  virtual void setGX() = 0;
  // Draws one character in the box; returns the advance.
  virtual float drawChar(float x, float y, float width, float height, int code, bool kerning) = 0;
  virtual int getLeading() const = 0;
  virtual int getAscent() const = 0;
  virtual int getDescent() const = 0;
  virtual int getHeight() const = 0;
  virtual int getWidth() const = 0;
  virtual void getWidthEntry(int code, ZTLWidthEntry* out) const = 0;
  virtual int getFontType() const = 0;
  virtual bool isLeadByte(int byte) const = 0;

  void setColour(GXColor colour);
  void setGradientColours(GXColor top, GXColor bottom);
  // Draws `length` bytes of text (a lead byte and the byte after it form one code); returns the
  // total advance. The first character gets `first`, the others true.
  float drawString(float x, float y, float width, float height, const char* text, std::uint32_t length, bool first);

  bool mFixedWidth = false;
  std::int32_t mFixedWidthValue = 0;
  GXColor mColours[4];

protected:
  // Called by every font kind before it loads its data.
  void beforeLoad() {}
};

// The Shift-JIS lead-byte test (0x81 to 0x9F and 0xE0 to 0xFC).
inline bool ZTLIsSjisLeadByte(int byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }
