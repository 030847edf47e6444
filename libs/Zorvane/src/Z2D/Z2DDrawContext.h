// 2D draw contexts: the viewport and scissor in pixels, the projection and position matrix, fill
// colours with their blend settings, and the GX state every 2D draw starts from.
#pragma once

#include <cstdint>

#include "Zutil/ZTLRect.h"
#include "nimbus/gx/objects.h"

// The virtual screen the layouts are made for.
inline constexpr std::int32_t kZ2DScreenWidth = 640;
inline constexpr std::int32_t kZ2DScreenHeight = 480;

class Z2DDrawContext {
public:
  enum : std::uint32_t { kKindPlain = 0, kKindOrtho = 1 };
  // GX blend type and factors.
  struct Blend {
    std::uint32_t type, source, destination;
  };

  explicit Z2DDrawContext(const ZTLRect& rect);
  Z2DDrawContext(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  // A plain copy of any context (the pane tree draws each pane with one): fields only, no GX.
  Z2DDrawContext(const Z2DDrawContext&) = default;
  Z2DDrawContext& operator=(const Z2DDrawContext&) = default;
  virtual ~Z2DDrawContext() {}

  virtual void setPort(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  virtual void setBounds(const ZTLRect& rect);
  // The viewport from the bounds (squeezed toward the centre on a wide display), the scissor and
  // the 2D GX state.
  virtual void applyPort();
  virtual void prepareGX();
  // The GX scissor from `mScissor` moved up a pixel and kept inside the copy source's limits.
  virtual void applyScissor();
  virtual void loadMatrix() {}

  void setScissor(const ZTLRect& rect) { mScissor = rect; }
  void setLineWidth(std::uint8_t width);
  // Top-left, top-right, bottom-left, bottom-right; a fill blends unless all four are opaque.
  void setColors(GXColor topLeft, GXColor topRight, GXColor bottomLeft, GXColor bottomRight);
  // One quad over the rectangle in the current vertex format and TEV set-up.
  void fillBox(const ZTLRect& rect);

  std::uint32_t mKind = kKindPlain;
  ZTLRect mBounds;
  ZTLRect mScissor;
  GXColor mColors[4];
  std::uint32_t mLineWidth = 6;
  float mProjection[4][4] = {};
  float mPosMatrix[3][4] = {};
  Blend mBlend[3];
};

class Z2DOrthoContext : public Z2DDrawContext {
public:
  // Over an empty rectangle: the fill functions' temporary.
  Z2DOrthoContext();
  // The virtual space (0, 0)-(width, height) of the rectangle shown on it.
  explicit Z2DOrthoContext(const ZTLRect& rect);
  Z2DOrthoContext(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

  // The base's, then the orthographic projection of `mOrthoRect` (its bottom half a unit lower).
  void applyPort() override;
  void loadMatrix() override;

  // A rectangle of the virtual space in pixels of the bounds: left and top edges rounded with a
  // bias of 0.1, right and bottom with 0.9. A virtual space without width or height maps every
  // rectangle to an empty one at the bounds' corner.
  void toPixels(ZTLRect* out, const ZTLRect& in) const;
  void setOrtho(const ZTLRect& rect) { mOrthoRect = rect; }

  ZTLRect mOrthoRect;
  float mNearZ = -1.0f;
  float mFarZ = 1.0f;
};

// Fills with one colour in whatever viewport, projection and vertex state the caller applied.
void Z2DFillBox(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, GXColor colour);
void Z2DFillRect(const ZTLRect& rect, GXColor colour);

// Colours as RGBA8 words 0xRRGGBBAA and back; a colour's alpha scaled by a / 255.
inline std::uint32_t Z2DColorWord(GXColor c) {
  return std::uint32_t{c.r} << 24 | std::uint32_t{c.g} << 16 | std::uint32_t{c.b} << 8 | c.a;
}
inline GXColor Z2DColorOf(std::uint32_t word) {
  return GXColor{static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                 static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}
inline GXColor Z2DScaleAlpha(GXColor c, std::uint32_t alpha) {
  c.a = static_cast<std::uint8_t>(std::uint32_t{c.a} * alpha / 255u);
  return c;
}
inline bool Z2DSameColor(GXColor a, GXColor b) { return Z2DColorWord(a) == Z2DColorWord(b); }
inline constexpr GXColor kZ2DWhite = {255, 255, 255, 255};
inline constexpr GXColor kZ2DClear = {0, 0, 0, 0};
