// The GX set-up and the glyph quad that both font kinds share.
#pragma once

#include <cstdint>

#include "nimbus/gx/objects.h"

// One channel, one stage modulating texture map 0 by the vertex colour, alpha blending, vertex
// format 0 with direct position (three values of `positionType`), RGBA8 colour and 15-bit
// fixed-point texture coordinates.
void ZTLFontSetGX(std::uint32_t positionType);
// A glyph quad in vertex format 0 with float positions, corners coloured top-left, top-right,
// bottom-right, bottom-left; the position type is left as `restoreType` afterwards.
void ZTLFontDrawQuad(float left, float top, float right, float bottom, const GXColor colours[4], std::uint16_t s0,
                     std::uint16_t t0, std::uint16_t s1, std::uint16_t t1, std::uint32_t restoreType);
// A glyph sheet over `image` in texture map 0..7, clamped, linear, no mipmaps.
void ZTLFontLoadSheet(GXTextureObject* object, void* image, std::uint16_t width, std::uint16_t height,
                      std::uint32_t format, std::uint32_t slot, bool setup);
