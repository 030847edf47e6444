// The console's render-mode record and the scene framework's operations on it.
#pragma once

#include <cstdint>

struct ZSGRenderMode {
  enum : std::uint32_t { kInterlaced = 0, kNonInterlaced = 1, kProgressive = 2 };
  enum : std::uint32_t { kFormatPal = 1 };

  std::uint32_t tvMode;  // low two bits: scan kind; shifted right by 2: TV format
  std::uint16_t fbWidth;
  std::uint16_t efbHeight;
  std::uint16_t xfbHeight;
  std::uint16_t viXOrigin;
  std::uint16_t viYOrigin;
  std::uint16_t viWidth;
  std::uint16_t viHeight;
  std::uint32_t xfbMode;  // 1: double field
  std::uint8_t fieldRendering;
  std::uint8_t antiAlias;
  std::uint8_t samplePattern[12][2];
  std::uint8_t verticalFilter[7];

  std::uint32_t scanKind() const { return tvMode & 3; }
  std::uint32_t tvFormat() const { return tvMode >> 2; }
  bool isProgressive() const { return scanKind() == kProgressive; }
  bool isFieldAntiAlias() const { return antiAlias == 1 && (xfbMode == 1 || tvMode == 2); }
  bool isHalfAspect() const { return xfbHeight * 2 == viHeight; }
  // Frame-buffer lines per EFB line of the display copy; fatal for field anti-aliasing.
  float copyYScale() const;
  // XFB and VI heights for a display of `height` lines; fatal for field anti-aliasing.
  void setViHeight(std::uint16_t height);
  void centerViX();
  void centerViY();
  void setSamplePattern(const std::uint8_t pattern[12][2]);
  void setVerticalFilter(const std::uint8_t filter[7]);

  static std::uint16_t maxViWidth(std::uint32_t tvFormat) { return 720; }
  // The US and Japanese builds report TV format 0 whatever the mode says.
  static std::uint16_t maxViHeight(std::uint32_t tvFormat);
  // tvMode through xfbMode equal.
  static bool sameVideoMode(const ZSGRenderMode& a, const ZSGRenderMode& b);
};
static_assert(sizeof(ZSGRenderMode) == 60, "the render-mode record keeps the console layout");
