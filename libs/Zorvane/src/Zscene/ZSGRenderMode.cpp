// Render-mode operations.
#include "Zscene/ZSGRenderMode.h"

#include <cstring>

#include "Zscene/ZSGPort.h"
#include "port/build_info.h"
#include "port/console/os/os.h"

// Derives scale, heights and centred origins for a render mode and compares two modes. Scale and
// line count come from the PC layer's two helpers, so copyYScale goes with the heights setViHeight
// stores. The centring methods read viWidth and viHeight, so they have to run after the size is
// set.
float ZSGRenderMode::copyYScale() const {
  if (isFieldAntiAlias()) OSPanic("ZSGRenderMode", 55, "future not implemented!");
  return ZSGYScaleFactor(efbHeight, xfbHeight);
}

void ZSGRenderMode::setViHeight(std::uint16_t height) {
  if (isFieldAntiAlias()) OSPanic("ZSGRenderMode", 72, "future not implemented!\n");
  // With field rendering the frame buffer holds half the display lines: for a height of 480 the
  // target is 240, xfbHeight becomes 240 and viHeight 240 << 1 = 480.
  const int field = fieldRendering != 0 ? 1 : 0;
  const float scale = ZSGYScaleFactor(efbHeight, static_cast<std::uint16_t>(height >> field));
  const std::uint32_t lines = ZSGXfbLineCount(efbHeight, scale);
  xfbHeight = static_cast<std::uint16_t>(lines);
  viHeight = static_cast<std::uint16_t>(lines << field);
}

// A viWidth of 640 gives (720 - 640) / 2 = 40.
void ZSGRenderMode::centerViX() { viXOrigin = static_cast<std::uint16_t>((maxViWidth(tvFormat()) - viWidth) / 2); }

void ZSGRenderMode::centerViY() { viYOrigin = static_cast<std::uint16_t>((maxViHeight(tvFormat()) - viHeight) / 2); }

void ZSGRenderMode::setSamplePattern(const std::uint8_t pattern[12][2]) {
  std::memcpy(samplePattern, pattern, sizeof samplePattern);
}

void ZSGRenderMode::setVerticalFilter(const std::uint8_t filter[7]) {
  std::memcpy(verticalFilter, filter, sizeof verticalFilter);
}

std::uint16_t ZSGRenderMode::maxViHeight(std::uint32_t tvFormat) {
  if (port::build_region() != port::Region::Europe) return 480;
  return tvFormat == kFormatPal ? 574 : 480;
}

// Modes that differ only in field rendering, anti-aliasing, sample pattern or vertical filter
// count as the same.
bool ZSGRenderMode::sameVideoMode(const ZSGRenderMode& a, const ZSGRenderMode& b) {
  // Field by field: the two bytes in front of xfbMode are padding.
  return a.tvMode == b.tvMode && a.fbWidth == b.fbWidth && a.efbHeight == b.efbHeight && a.xfbHeight == b.xfbHeight &&
         a.viXOrigin == b.viXOrigin && a.viYOrigin == b.viYOrigin && a.viWidth == b.viWidth &&
         a.viHeight == b.viHeight && a.xfbMode == b.xfbMode;
}
