// The GX recipes of a goop layer's texture update. Each draws into an area of the layer's texel
// size with one unit per texel (origin top-left) under an orthographic projection the caller set;
// the area's red channel is then copied back into the layer's texels.
#pragma once

#include <cstdint>

class TJointModelNode;
class ZTLTexture;

enum class TGoopFade : std::uint8_t {
  kThinBelowLevel,  // goop below the level thins by the step
  kGrowAboveLevel,  // goop above the level thickens by the step (kind 7)
  kThinAll,         // all goop thins by the step (the drawing variant of map events)
};

// What the goop needs of the frame-buffer emulation: the pixel count of the pass just drawn and the
// copy-region hook run before each counted pass. Until it is there, no count comes back and the
// layers stay "not counted" (-1).
struct TGoopFrameBufferHooks {
  // False (or null): the pass was not counted.
  bool (*readPixelMetric)(std::int32_t* pixels) = nullptr;
  void (*redrawCopyRegion)() = nullptr;
};
extern TGoopFrameBufferHooks gGoopFrameBufferHooks;
// The program hands the PC layer's pixel-metric read to the goop here (null removes it).
void installGoopPixelMetric(bool (*read)(std::int32_t* pixels));

// Fills the area opaque black, then draws the texels faded (the counted pass, after the copy-region
// hook); fragments left at 0 are discarded.
void goopDrawFade(std::uint8_t* texels, std::uint16_t width, std::uint16_t height, std::uint8_t step,
                  std::uint8_t level, TGoopFade mode);

// Binds the height map as texture 1 for the stamps that follow.
void goopBindHeightMap(std::uint8_t* levels, std::uint16_t width, std::uint16_t height);
// One stamp: a quad of 2 * (size / 2) cells around (column, row) with `brush` stretched over it,
// changing only cells whose height-map value lies strictly between level - tolerance and level +
// tolerance. White for a polluting kind, the brush colour for a cleaning kind; the brush alpha
// blends it in. The brush is bound by goopBindBrush before a run of stamps of one kind.
void goopBindBrush(ZTLTexture* brush);
void goopDrawStamp(bool cleaning, std::int32_t column, std::int32_t row, std::uint16_t size, std::int32_t level,
                   std::int32_t tolerance, std::uint16_t width, std::uint16_t height);

// White at alpha 20 over a rectangle of texels, blended by source alpha.
void goopDrawDecal(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height);

// Clears every cell whose height-map value is above 200 (cells without a surface included).
void goopDrawHeightMask(std::uint8_t* levels, std::uint16_t width, std::uint16_t height);

// The top-down view of a floor layer's area: world x and z to texel x and y, (x - minX) / cell and
// (z - minZ) / cell, as the stamps place their cells; height to 0.
void goopLayerView(float minX, float minZ, float cellSize, float view[3][4]);
// A queued shape: the joint's shapes from its layer model's own vertex arrays under the layer's
// view, untextured, white or opaque black, replacing what lies there.
void goopDrawShape(const TJointModelNode& joint, bool white, float minX, float minZ, float cellSize);

// The game's GX defaults again (position matrix 0 the identity) after models or shapes were drawn
// into the area, for the stamps that follow.
void goopResetState();

// One entry of the joint count: the joint's shapes, from its layer model's own vertex arrays and
// texture coordinates, seen from above at one pixel per 32 x 32 world units with the bounding
// box's minimum X and Z at the area's origin, textured with the layer's texels; fragments of
// texels at 0 are discarded, so the pass's pixel count is the goop under the joint. The caller
// closes the pass with its token.
void goopDrawJointCount(const TJointModelNode& joint, float minX, float minZ, std::uint8_t* texels,
                        std::uint16_t width, std::uint16_t height);
