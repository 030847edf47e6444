// The console's boot-ROM font, whose data the OS font calls supply; shared by every instance.
#pragma once

#include <cstdint>

#include "Zutil/ZTLFontBase.h"
#include "nimbus/gx/objects.h"

class ZCOHeap;

class ZTLIplRomFont : public ZTLFontBase {
public:
  // The data comes from the heap (null: the current heap) the first time.
  explicit ZTLIplRomFont(ZCOHeap* heap = nullptr);
  ~ZTLIplRomFont() override;

  void setGX() override;
  float drawChar(float x, float y, float width, float height, int code, bool kerning) override;
  int getLeading() const override { return headerField(kLeading); }
  int getAscent() const override { return headerField(kAscent); }
  int getDescent() const override { return headerField(kDescent); }
  int getHeight() const override { return getAscent() + getDescent(); }
  int getWidth() const override { return headerField(kWidth); }
  void getWidthEntry(int code, ZTLWidthEntry* out) const override;
  int getFontType() const override;
  bool isLeadByte(int byte) const override;
  virtual int reserved() const { return 0; }

  // The shared data while an instance exists; for tests.
  static const void* sharedData();
  static std::uint32_t sharedDataSize();

  GXTextureObject mTexObj = {};

private:
  // Byte offsets of the OS font header's fields.
  enum : int { kAscent = 8, kDescent = 10, kWidth = 12, kLeading = 14 };
  static int headerField(int offset);
};
