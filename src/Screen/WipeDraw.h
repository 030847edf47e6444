// GX drawing shared by the fader and the wipes.
#pragma once

#include <cstdint>

// The GX colour-channel codes the fader's and the wipes' drawing share.
inline constexpr std::uint32_t kGXColor0A0 = 4;
inline constexpr std::uint32_t kGXColorNull = 255;

// The fader's flat 2D state: vertex colour, no texture, no depth, s16 positions.
void faderFlatSetup();
// One quad (x1, y1) (x2, y1) (x2, y2) (x1, y2) in 0xRRGGBBAA; blended unless its alpha is 255.
void faderQuad(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint32_t rgba);
// The border fade's inner rectangle at alpha a: the bands' offsets from each edge.
struct TBandInset {
  std::int32_t dx, dy;
};
TBandInset faderBandInset(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint8_t alpha);
// Four opaque black bands closing in from the edges.
void faderBands(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint8_t alpha);
// A picture resource of the mounted archives; null, with a log line, when it is missing.
const void* wipeResource(const char* path);

// The wipe space: wipe-screen pixels, y down, over the 640 x 480 viewport; opaque black blended.
void wipeSpaceSetup(std::uint32_t width, std::uint32_t height);
// Lines at z = 1, batched into line primitives; wipeFlushLines draws what is queued.
void wipeLine(float x1, float y1, float x2, float y2, std::uint32_t rgba = 0x000000FF);
void wipeFlushLines();
void wipeQuad(const float (&xy)[8], std::uint32_t rgba = 0x000000FF);
