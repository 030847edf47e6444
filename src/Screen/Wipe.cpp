/*
 * Draws full-screen transitions over the frame already in the frame buffer, one wipe at a time,
 * with all progress kept in a single shared state object. Starting a wipe only records the kind;
 * the next update picks that kind's routine from a table, resets the phase to 0, and runs it once
 * per update until it marks the state done. Routines move through numbered phases timed by a
 * countdown and a common speed curve. Frame copies and picture files share one buffer, so each
 * replaces the other. After a wipe is done, kinds of type 0 keep the screen black on each update
 * until another start or init.
 */
#include "Screen/Wipe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Screen/WipeDraw.h"
#include "Strategic/gxstate/GXDefaults.h"
#include "Zscene/ZSGPort.h"
#include "nimbus/gx/gx.h"
#include "port/console/dvd/dvd.h"
#include "port/widescreen.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr std::uint32_t kBlack = 0x000000FF;

enum : std::uint32_t { kTevReplace = 3, kTevModulate = 0 };
enum : std::uint32_t { kFmtRGB565 = 4, kLinear = 1 };

using Routine = void (*)();

// The flag tells a picture given by the caller from the default, where the image points at the
// shared buffer and a routine may read its own file there. A caller may give null, so a set
// picture can still have no image.
struct Picture {
  const void* image = nullptr;
  bool set = false;
};

// Starting a wipe resets the phase but none of the per-routine values below, so each routine has
// to initialise what it uses before reading it, mostly in phase 0.
struct Module {
  std::uint32_t width = 640, height = 480, cx = 320, cy = 240;
  std::uint8_t state = kWipeIdle;
  std::uint8_t kind = 0;
  std::uint8_t kindType = 0;
  // Null until the first update after a start; the running state is entered only once this has
  // been assigned.
  Routine routine = nullptr;
  std::uint32_t phase = 0;
  std::uint32_t countdown = 0;
  Picture main, sub;
  TWipeMotion motion;
  alignas(32) std::uint8_t buffer[kWipePictureBufferSize] = {};
  // The bytes of the picture file last read into the buffer; 0 when it holds none (nothing read, or
  // a frame copy since).
  std::uint32_t bufferFileBytes = 0;
  // Per-routine values.
  float radius = 0.0f;
  float ringT[3] = {};
  // Fixed point with eight fraction bits: the high byte is the alpha drawn, so a step of 384 adds
  // 1.5 per frame.
  std::uint16_t ringAlpha[3] = {};
  float blur = 0.0f;
  std::int32_t spiralCount = 0, spiralStep = 0;
  float spiralHalfWidth = 0.0f, spiralHalfStep = 0.0f;
  std::int32_t curtain = 0;
  // Mark.
  std::uint32_t pathIndex = 0;
  float penX = 0.0f, penY = 0.0f;
  bool pauseWriting = false, pauseFade = false;
  // Game over.
  float scale = 0.0f, angle = 0.0f, maskAlpha = 0.0f;
  std::uint32_t bounceIndex = 0;
  std::int32_t bounceLeft = 0;
  std::int32_t redAlpha = 0;
};

Module gWipe;

// Type 0 kinds are followed by a black screen once done; type 1 kinds leave the frame visible. The
// entries past the fourteenth have no initialiser and are therefore 0.
constexpr std::uint8_t kKindType[28] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0};

// ---- Drawing helpers -------------------------------------------------------------------------

std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
// Header fields are big-endian whatever the host is. Widening each byte before the shift keeps a
// top byte of 128 or more from overflowing a signed int.
std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

struct PictureInfo {
  std::uint16_t width = 0, height = 0;
};

// Loads a picture in the texture-header form into map 0; false for no picture.
bool loadPicture(const void* picture, PictureInfo* info) {
  // A null picture set by the caller ends up here, and the routine then skips its textured
  // drawing.
  if (picture == nullptr) return false;
  const auto* h = static_cast<const std::uint8_t*>(picture);
  static GXTextureObject texture;
  info->width = be16(h + 2);
  info->height = be16(h + 4);
  const std::uint32_t offset = be32(h + 28);
  // A picture read into the buffer must keep its header and image inside the file read: a file cut
  // short would show what the buffer held before.
  if (picture == gWipe.buffer) {
    const std::uint32_t bytes = gWipe.bufferFileBytes;
    // The offset is tested before the subtraction because both are unsigned and the difference
    // would wrap. With 2048 bytes read and an offset of 32, the image may take at most 2016 bytes.
    // After a frame copy the byte count is 0, so copied pixels are never taken for a header.
    if (bytes < 32 || offset > bytes ||
        GXComputeTexDataSize(info->width, info->height, h[0], false, 1) > bytes - offset) {
      return false;
    }
  }
  auto* image = const_cast<std::uint8_t*>(h) + offset;
  GXSetupTexObj(&texture, image, info->width, info->height, h[0], h[6], h[7], false);
  GXSetTexObjFilters(&texture, h[20], h[21]);
  GXUploadTexObj(&texture, 0);
  return true;
}

// Textured drawing: positions f32, colour, one texture coordinate pair.
void texturedSetup(std::uint32_t tevPreset, bool blend) {
  // Pending lines go out before the vertex format and texture stage change beneath them.
  wipeFlushLines();
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetTexGenCount(1);
  GXConfigureTexCoordGenDefault(0, 1, 4, 60);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, 0, 0, kGXColor0A0);
  GXSetTevStagePreset(0, tevPreset);
  if (blend) {
    GXSetBlendState(1, 4, 5, 0);
  } else {
    GXSetBlendState(0, 1, 0, 0);
  }
}

// The colour matters in the modulate preset, where its low byte fades the picture; the replace
// preset takes the texture alone.
void texVertex(float x, float y, float s, float t, std::uint32_t rgba = 0xFFFFFFFF) {
  GXVtxPos3f32(x, y, 1.0f);
  GXVtxClr1u32(rgba);
  GXVtxTex2f32(s, t);
}

void texQuad(float x1, float y1, float x2, float y2, std::uint32_t rgba = 0xFFFFFFFF) {
  GXBegin(GX_QUADS, 0, 4);
  texVertex(x1, y1, 0.0f, 0.0f, rgba);
  texVertex(x2, y1, 1.0f, 0.0f, rgba);
  texVertex(x2, y2, 1.0f, 1.0f, rgba);
  texVertex(x1, y2, 0.0f, 1.0f, rgba);
  GXEnd();
}

// The weights sum to 64, which keeps the copied brightness unchanged. The blur in the iris ends on
// exactly this set.
constexpr std::uint8_t kFilterNormal[7] = {0, 0, 22, 21, 21, 0, 0};
std::uint8_t gSamplePattern[12][2] = {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6},
                                      {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}};

// Copies a frame-buffer rectangle into the picture buffer as RGB565, clearing the source, and
// binds it to map 0.
void copyToPicture(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  // The caller must keep the rectangle within the buffer at two bytes per pixel. The largest one
  // used here, 64 by 64, takes 8192 bytes. The copy runs through whatever copy filter is set at
  // the time.
  wipeFlushLines();
  ZSGPortHooks& port = ZSGPort();
  port.copySource(x, y, w, h);
  port.copyDestination(w, h, kFmtRGB565, false);
  port.copyClear(0x00000000, 0xFFFFFF);
  port.copyTex(gWipe.buffer, true);
  // The picture file's bytes are overwritten now, so a later load from the buffer has to fail.
  gWipe.bufferFileBytes = 0;
  static GXTextureObject texture;
  GXSetupTexObj(&texture, gWipe.buffer, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), kFmtRGB565,
                0, 0, false);
  GXSetTexObjFilters(&texture, kLinear, kLinear);
  GXUploadTexObj(&texture, 0);
}

void blackQuad(float x1, float y1, float x2, float y2) {
  const float q[8] = {x1, y1, x2, y1, x2, y2, x1, y2};
  wipeQuad(q, kBlack);
}

// Textured passes end with this call, because texturedSetup leaves behind a vertex format that
// expects texture coordinates, unlike the line and quad drawing.
void resetSpace() { wipeSpaceSetup(gWipe.width, gWipe.height); }

// ---- Iris (1, 2) -----------------------------------------------------------------------------

void irisRow(float row, float x1, float x2, std::uint32_t rgba) { wipeLine(x1, row, x2, row, rgba); }

// One chord band between an inner and an outer circle on rows cy - l and its mirror H - (cy - l).
void irisRings(float inner, float outer, std::uint32_t rgba, float f) {
  const Module& m = gWipe;
  // Both radii are widened to match the iris edge, and the half chords are divided by the same
  // factor below, so the bands stay round on a widened display.
  const float ri = wipeWidenRadius(inner, f, m.cx, m.cy);
  const float ro = wipeWidenRadius(outer, f, m.cx, m.cy);
  const float cx = static_cast<float>(m.cx);
  const auto first = static_cast<std::int32_t>(std::max(0.0f, static_cast<float>(m.cy) - ro));
  for (std::int32_t i = first; i <= static_cast<std::int32_t>(m.cy); ++i) {
    const float l = static_cast<float>(static_cast<std::int32_t>(m.cy) - i);
    const float rows[2] = {static_cast<float>(i), static_cast<float>(static_cast<std::int32_t>(m.height) - i)};
    if (l >= ro) continue;
    const float uo = std::sqrt(ro * ro - l * l) / f;
    for (float row : rows) {
      // A row above the inner circle crosses only the outer one and gets a single chord; a row
      // through both gets one piece on each side. With radii 30 and 50 and a factor of 1, the row
      // 40 away runs 30 to either side, while the centre row covers 30 to 50 on each side.
      if (l >= ri) {
        irisRow(row, cx - uo, cx + uo, rgba);
      } else {
        const float ui = std::sqrt(ri * ri - l * l) / f;
        irisRow(row, cx - uo, cx - ui, rgba);
        irisRow(row, cx + ui, cx + uo, rgba);
      }
    }
  }
}

void irisBlur() {
  Module& m = gWipe;
  // Full blur takes about 15 frames.
  m.blur = std::min(1.0f, m.blur + 0.06666667f);
  std::uint8_t filter[7] = {16, 16, 0, 0, 0, 16, 16};
  static constexpr std::uint8_t kLose[4] = {0, 1, 5, 6};
  static constexpr std::uint8_t kGain[3] = {2, 3, 4};
  // Each step moves one unit from an outer tap to a middle tap, so the sum stays 64. At the first
  // frame's 4 steps the weights are 15, 15, 2, 1, 1, 15, 15; at 64 steps the outer taps are empty
  // and the middle ones hold 22, 21, 21.
  const auto steps = static_cast<std::int32_t>(64.0f * m.blur);
  for (std::int32_t k = 0; k < steps; ++k) {
    --filter[kLose[k % 4]];
    ++filter[kGain[k % 3]];
  }
  GXSetCopyFilter(false, gSamplePattern, true, filter);
  const float x = static_cast<float>(m.cx) - 24.0f, y = static_cast<float>(m.cy) - 24.0f;
  // The patch goes back to the same place at the same size, so the filter applied during the copy
  // is the sole visible change. The centre must lie at least 24 pixels from the left and top
  // edges.
  copyToPicture(m.cx - 24, m.cy - 24, 48, 48);
  texturedSetup(kTevReplace, false);
  texQuad(x, y, x + 48.0f, y + 48.0f);
  // The filter stays in force for later copies, so the normal one is put back at once.
  GXSetCopyFilter(false, gSamplePattern, true, kFilterNormal);
  resetSpace();
}

// Kind 1 opens the hole in 30 frames and kind 2 closes it in 25. The first frame already moves,
// since phase 0 runs on into the drawing.
void routineIris() {
  Module& m = gWipe;
  const bool opens = m.kind == 1;
  if (m.phase == 0) {
    if (opens) {
      m.motion.set(5.0f, 15.0f, 4.0f, -1.3333334f);
    } else {
      m.motion.set(2.0f, 15.0f, 10.526316f, -2.1052632f);
    }
    m.countdown = opens ? 30 : 25;
    std::memset(m.ringT, 0, sizeof m.ringT);
    std::memset(m.ringAlpha, 0, sizeof m.ringAlpha);
    m.blur = 0.0f;
    m.phase = 1;
  }
  m.motion.step();
  // Both curves travel 400, the distance from the centre to a corner of a 640 by 480 screen, so
  // the hole goes from nothing to the whole screen or back.
  const float r = opens ? m.motion.p : std::max(0.0f, 400.0f - m.motion.p);
  m.radius = r;
  if (opens) irisBlur();
  if (m.phase == 1 && --m.countdown == 0) {
    m.phase = 2;
    m.state = kWipeDone;
  }
  const float f = port::widescreen_factor();
  const float big = wipeWidenRadius(r, f, m.cx, m.cy);
  const float cx = static_cast<float>(m.cx), w = static_cast<float>(m.width);
  for (std::uint32_t i = 0; i <= m.cy; ++i) {
    const float l = static_cast<float>(m.cy - i);
    const float rows[2] = {static_cast<float>(i), static_cast<float>(m.height - i)};
    for (float row : rows) {
      // Rows the circle does not reach are black from edge to edge; the others are black on both
      // sides of the chord. Each pass handles a row in the upper half and its mirror in the lower
      // half.
      if (big <= l) {
        irisRow(row, 0.0f, w, kBlack);
      } else {
        const float u = std::sqrt(big * big - l * l) / f;
        irisRow(row, 0.0f, cx - u, kBlack);
        irisRow(row, cx + u, w, kBlack);
      }
    }
  }
  // Three translucent bands, each 20 wide at first, lie inside the edge of the hole. Each inner
  // radius creeps outward at its own rate, and each band starts at alpha 0 and darkens while the
  // wipe runs.
  static constexpr float kRingStep[3] = {0.05f, 0.12f, 0.25f};
  static constexpr std::uint16_t kAlphaStep[3] = {384, 192, 128};
  float outer = r;
  for (int k = 0; k < 3; ++k) {
    const float inner = r - 20.0f * static_cast<float>(k + 1) + m.ringT[k];
    // The radius test leaves every inner circle drawn larger than 2: band 1 needs a radius above
    // 42, and its inner circle lies 40 further in. The square root arguments in irisRings
    // therefore stay meaningful while the hole is small.
    if (r > 22.0f + 20.0f * static_cast<float>(k)) irisRings(inner, outer, 0x00000000u | (m.ringAlpha[k] >> 8), f);
    outer = inner;
  }
  for (int k = 0; k < 3; ++k) {
    m.ringT[k] += kRingStep[k];
    // 65280, a high byte of 255, is a multiple of all three steps, so each sum would land on it
    // exactly and stop without wrapping the 16-bit value.
    if (m.ringAlpha[k] <= 65279) m.ringAlpha[k] = static_cast<std::uint16_t>(m.ringAlpha[k] + kAlphaStep[k]);
  }
}

// ---- Corner discs (3, 4) -------------------------------------------------------------------------

void cornerDraw(float r) {
  // Fills a quarter disc in each corner row by row: at radius 50 the row 30 from the edge is 40
  // long. The lines are flushed before the thickness changes and again while it is still in force.
  const Module& m = gWipe;
  wipeFlushLines();
  GXSetLineThickness(7, 0);
  const float w = static_cast<float>(m.width), h = static_cast<float>(m.height);
  const auto n = static_cast<std::int32_t>(r);
  for (std::int32_t i = 0; i <= n; ++i) {
    const float fi = static_cast<float>(i);
    const float span = std::sqrt(std::max(0.0f, r * r - fi * fi));
    wipeLine(0.0f, fi, span, fi);
    wipeLine(w - span, fi, w, fi);
    wipeLine(w - span, h - fi, w, h - fi);
    wipeLine(0.0f, h - fi, span, h - fi);
  }
  wipeFlushLines();
}

// Kind 3 shrinks the discs from 400 to 0 in 30 steps; kind 4 grows them to 400 in 25, where they
// meet at the centre of a 640 by 480 screen. One frame at the starting radius comes before the
// motion and one at the final radius after it.
void routineCorners() {
  Module& m = gWipe;
  const bool opens = m.kind == 3;
  if (m.phase == 0) {
    if (opens) {
      m.motion.set(10.0f, 22.0f, 1.9047619f, -2.3809524f);
    } else {
      m.motion.set(5.0f, 15.0f, 4.571429f, -2.2857144f);
    }
    m.countdown = opens ? 30 : 25;
    m.radius = opens ? 400.0f : 1.0f;
    m.phase = 1;
  } else if (m.phase == 1) {
    if (--m.countdown == 0) m.phase = 2;
    m.motion.step();
    m.radius = opens ? 400.0f - m.motion.p : m.motion.p;
  } else {
    m.state = kWipeDone;
  }
  cornerDraw(m.radius);
}

// ---- Spinning tiles (5, 6) -----------------------------------------------------------------------

// A point of the rim limited to the square [-1, 1] along its ray.
void limitToSquare(float* x, float* y) {
  // Scaling both coordinates keeps the direction from the centre. The point (1.2, 1.3) first
  // becomes (1, 1.083), still too tall, so the second test brings it to (0.923, 1).
  if (std::fabs(*x) > 1.0f) {
    const float s = 1.0f / std::fabs(*x);
    *x *= s;
    *y *= s;
  }
  if (std::fabs(*y) > 1.0f) {
    const float s = 1.0f / std::fabs(*y);
    *x *= s;
    *y *= s;
  }
}

void routineTiles() {
  Module& m = gWipe;
  if (m.phase == 0) {
    m.countdown = 20;
    m.phase = 1;
  }
  const float c = static_cast<float>(m.countdown) / 20.0f;
  // Kind 6 runs from 1.51 down to about 0.17, kind 5 from 0 up to about 1.34. The circle needs a
  // radius near 1.41, the half diagonal of the unit tile, to reach the tile's corners after
  // limiting.
  const float f = m.kind == 6 ? c * 1.41f + 0.1f : 1.41f - 1.41f * c;
  const float g = f < 1.0f ? (1.0f - f) * kPi : 0.0f;
  m.radius = f;
  for (std::uint32_t y0 = 0; y0 < m.height; y0 += 64) {
    for (std::uint32_t x0 = 0; x0 < m.width; x0 += 64) {
      // The copy clears the tile to black, so whatever the fan below does not cover stays black.
      copyToPicture(x0, y0, 64, 64);
      texturedSetup(kTevReplace, false);
      const float mx = static_cast<float>(x0) + 32.0f, my = static_cast<float>(y0) + 32.0f;
      // The centre plus 17 rim points. The last repeats angle 0 through the modulo, so the fan
      // closes without a seam.
      GXBegin(GX_TRIANGLEFAN, 0, 18);
      texVertex(mx, my, 0.5f, 0.5f);
      for (int k = 0; k <= 16; ++k) {
        const float theta = static_cast<float>(k % 16) * kPi / 8.0f;
        float x = std::sin(theta + g) * f, y = std::cos(theta + g) * f;
        limitToSquare(&x, &y);
        // Below 1 the texture coordinates stay on a fixed circle while the positions shrink and
        // turn, so the tile's picture gets smaller and spins. From 1 upward they follow the
        // limited position, and the picture stays in place at its normal size.
        const float s = f < 1.0f ? 0.5f + 0.5f * std::sin(theta) : 0.5f + 0.5f * x;
        const float t = f < 1.0f ? 0.5f + 0.5f * std::cos(theta) : 0.5f + 0.5f * y;
        texVertex(mx + 32.0f * x, my + 32.0f * y, s, t);
      }
      GXEnd();
    }
  }
  resetSpace();
  if (--m.countdown == 0) {
    m.phase = 2;
    m.state = kWipeDone;
  }
}

// ---- Spiral (7, 8) -------------------------------------------------------------------------------

void routineSpiral() {
  Module& m = gWipe;
  if (m.phase == 0) {
    const bool closes = m.kind == 8;
    m.spiralCount = closes ? 0 : 230;
    m.spiralHalfWidth = closes ? 124.3f : 100.0f;
    m.spiralStep = closes ? 5 : -5;
    m.spiralHalfStep = closes ? 0.15f : -0.15f;
    m.countdown = 38;
    m.phase = 1;
  }
  // The segment count sets how much of the spiral shows. Kind 8 grows from 5 to 190 segments over
  // 38 frames, and kind 7 drops from 225 to 40.
  m.spiralCount = std::max(0, m.spiralCount + m.spiralStep);
  m.spiralHalfWidth += m.spiralHalfStep;
  const float cx = static_cast<float>(m.cx), cy = static_cast<float>(m.cy), hw = m.spiralHalfWidth;
  // The spiral winds inward from beyond the screen's edge. A full turn takes about 52 segments and
  // moves in by about 126, less than the band's full width of at least 188, so neighbouring turns
  // overlap and leave no gap.
  float rho = static_cast<float>(m.width) / 2.0f + 200.0f, theta = 0.0f;
  float ox = cx, oy = cy + rho + hw, ix = cx, iy = cy + rho - hw;
  for (std::int32_t s = 0; s < m.spiralCount; ++s) {
    theta += 0.12f;
    rho -= 2.4f;
    // A negative inner radius would put the edge on the far side of the centre and twist the quad.
    const float outer = rho + hw, inner = std::max(0.0f, rho - hw);
    const float nox = cx + outer * std::sin(theta), noy = cy + outer * std::cos(theta);
    const float nix = cx + inner * std::sin(theta), niy = cy + inner * std::cos(theta);
    const float q[8] = {ox, oy, nox, noy, nix, niy, ix, iy};
    wipeQuad(q);
    ox = nox, oy = noy, ix = nix, iy = niy;
  }
  if (--m.countdown == 0) {
    m.phase = 2;
    m.state = kWipeDone;
  }
}

// ---- Arcs (9, 10) --------------------------------------------------------------------------------

struct Band {
  // A ring centred to the right of the screen, of which the left arc is visible.
  float cx, cy, outer, inner;
};

Band bandOf(int index) {
  const float w = static_cast<float>(gWipe.width);
  // The columns are the centre's distance past the right edge, its height, and the outer and inner
  // radii. At a width of 640 the first ring is centred at x 840, so at its centre height it covers
  // x 140 to 390.
  static constexpr float kTable[4][4] = {{200, 150, 700, 450}, {250, 370, 650, 400}, {250, 300, 420, 200},
                                          {200, 300, 900, 650}};
  return {w + kTable[index][0], kTable[index][1], kTable[index][2], kTable[index][3]};
}

enum { kBandA, kBandB, kBandC, kBandD };
// More than the 481 rows a 480-high screen can give, so the row limit never cuts such a band
// short.
constexpr std::int32_t kWhole = 600;

// A row beyond the circle has no crossing. Handing back the negative value puts the x to the right
// of the ring's centre, off screen: an outer edge there drops the row, and an inner edge there
// lets the line run on to the right side.
float rootOrSelf(float v) { return v < 0.0f ? v : std::sqrt(v); }

void drawBand(int index, bool down, std::int32_t lines) {
  const Band b = bandOf(index);
  const float h = static_cast<float>(gWipe.height), w = static_cast<float>(gWipe.width);
  const auto top = static_cast<std::int32_t>(-b.cy), bottom = static_cast<std::int32_t>(b.outer);
  std::int32_t drawn = 0;
  // Only rows that reach the screen count towards the limit, so a growing band appears from its
  // first visible row however far off screen the scan starts. The scan direction decides which end
  // of a partly drawn band is present.
  for (std::int32_t k = 0; k <= bottom - top && drawn < lines; ++k) {
    const std::int32_t j = down ? top + k : bottom - k;
    const float fj = static_cast<float>(j);
    const float y = b.cy + fj;
    if (y < 0.0f || y > h) continue;
    const float x1 = b.cx - rootOrSelf(b.outer * b.outer - fj * fj);
    const float x2 = b.cx - rootOrSelf(b.inner * b.inner - fj * fj);
    if (x1 > w) continue;
    wipeLine(x1, y, x2, y);
    ++drawn;
  }
}

void arcMotion(std::uint32_t phase) {
  Module& m = gWipe;
  // Each curve covers 500 rows, enough for a 480-high screen, and comes to rest on the last frame
  // of its countdown. The first one reaches 500 by its tenth step, and the eleventh adds nothing.
  if (phase <= 2) {
    m.motion.set(2.0f, 10.0f, 26.31579f, -52.63158f);
    m.countdown = 11;
  } else if (phase == 3) {
    m.motion.set(2.0f, 9.0f, 29.411764f, -58.82353f);
    m.countdown = 10;
  } else {
    m.motion.set(2.0f, 11.0f, 23.809525f, -47.619049f);
    m.countdown = 12;
  }
}

void routineArcs() {
  Module& m = gWipe;
  const bool opens = m.kind == 9;
  if (m.phase == 0) {
    m.phase = 1;
    arcMotion(1);
    if (!opens) return;  // kind 10 spends its first frame setting up
  }
  m.motion.step();
  const auto p = static_cast<std::int32_t>(m.motion.p);
  const std::int32_t rest = std::max(0, 500 - p);
  // The bands leave in the order they come in for kind 10, one per phase, with the others drawn
  // whole. Successive bands move from opposite ends, bottom to top and then top to bottom.
  if (opens) {
    switch (m.phase) {
      case 1: drawBand(kBandA, true, kWhole), drawBand(kBandB, false, kWhole), drawBand(kBandC, true, kWhole);
              drawBand(kBandD, true, rest); break;
      case 2: drawBand(kBandB, false, kWhole), drawBand(kBandC, true, kWhole), drawBand(kBandA, false, rest); break;
      case 3: drawBand(kBandC, true, kWhole), drawBand(kBandB, true, rest); break;
      default: drawBand(kBandC, false, rest); break;
    }
  } else {
    switch (m.phase) {
      case 1: drawBand(kBandD, false, p); break;
      case 2: drawBand(kBandD, true, kWhole), drawBand(kBandA, true, p); break;
      case 3: drawBand(kBandD, true, kWhole), drawBand(kBandA, true, kWhole), drawBand(kBandB, false, p); break;
      default: drawBand(kBandD, true, kWhole), drawBand(kBandA, true, kWhole), drawBand(kBandB, true, kWhole);
               drawBand(kBandC, true, p); break;
    }
  }
  if (--m.countdown == 0) {
    if (m.phase == 4) {
      m.state = kWipeDone;
    } else {
      ++m.phase;
      arcMotion(m.phase);
    }
  }
}

// ---- Curtains (11) -------------------------------------------------------------------------------

void curtain(bool left, std::int32_t x) {
  const Module& m = gWipe;
  const std::uint32_t quarter = m.width / 4;
  const float h = static_cast<float>(m.height), w = static_cast<float>(m.width);
  // While the black is narrower than a quarter of the screen, the outer quarter of the picture is
  // squeezed into the space left. With the black 40 wide on a 640 screen, the 160-pixel strip is
  // drawn between 40 and 160. From a quarter on, plain black is enough.
  if (static_cast<std::uint32_t>(x) < quarter) {
    GXSetCopyFilter(false, gSamplePattern, true, kFilterNormal);
    // The strip goes through the buffer 16 rows at a time, 5120 bytes per copy.
    for (std::uint32_t y = 0; y < m.height; y += 16) {
      copyToPicture(left ? 0 : 3 * quarter, y, 160, 16);
      texturedSetup(kTevReplace, false);
      const float fy = static_cast<float>(y);
      if (left) {
        texQuad(static_cast<float>(x), fy, static_cast<float>(quarter), fy + 16.0f);
      } else {
        texQuad(static_cast<float>(3 * quarter), fy, w - static_cast<float>(x), fy + 16.0f);
      }
    }
    resetSpace();
  }
  const float fx = static_cast<float>(x);
  for (int twice = 0; twice < 2; ++twice) {
    if (left) {
      blackQuad(0.0f, 0.0f, fx, h);
    } else {
      blackQuad(w - fx, 0.0f, w, h);
    }
  }
}

void routineCurtains() {
  Module& m = gWipe;
  const auto half = static_cast<std::int32_t>(m.width / 2);
  const auto motionSet = [&] {
    // The full curve would travel 55 times this value, the whole width, but the phase ends as soon
    // as half is passed. At 640 the eighth step gives 349, which is beyond 320; later frames draw
    // the curtain at exactly half.
    const float a = static_cast<float>(m.width) / 55.0f;
    m.motion.set(5.0f, 11.0f, a, -a);
  };
  switch (m.phase) {
    case 0:
      m.phase = 1;
      motionSet();
      return;
    case 1: {
      m.motion.step();
      const auto x = static_cast<std::int32_t>(m.motion.p);
      curtain(true, x);
      if (x >= half) {
        m.phase = 2;
        motionSet();
      }
      return;
    }
    case 2: {
      // The left curtain is drawn again on each frame while the right one moves, since the wipe
      // covers a frame that may have been redrawn.
      curtain(true, half);
      m.motion.step();
      const auto x = static_cast<std::int32_t>(m.motion.p);
      curtain(false, x);
      if (x >= half) m.phase = 3;
      return;
    }
    default:
      curtain(true, half);
      curtain(false, half);
      m.state = kWipeDone;
      return;
  }
}

// ---- Fallback pictures -----------------------------------------------------------------------

// Reads a picture file whole into the picture buffer; a file that does not fit is not read. A file
// not read leaves no picture: whatever the buffer held before (a frame copy, another picture) is
// none of this file.
void readFallback(const char* path) {
  DVDFileRecord file;
  gWipe.bufferFileBytes = 0;
  if (DVDOpen(path, &file) == 0) return;
  // The length is checked before reading, because the read fills the buffer directly.
  if (file.length > kWipePictureBufferSize) {
    std::fprintf(stderr, "[wipe] %s: %u bytes do not fit the %u-byte picture buffer; not read\n", path,
                 static_cast<unsigned>(file.length), static_cast<unsigned>(kWipePictureBufferSize));
  } else {
    const std::int32_t read =
        DVDReadBlocking(&file, gWipe.buffer, static_cast<std::int32_t>((file.length + 31) & ~31u), 0);
    // The padding is not counted as file contents, and a failed read counts as no picture.
    // loadPicture checks the header and image against this number.
    gWipe.bufferFileBytes = read <= 0 ? 0 : std::min(file.length, static_cast<std::uint32_t>(read));
  }
  DVDReleaseFile(&file);
}

// ---- Mark (12) -------------------------------------------------------------------------------

struct PathPoint {
  float x, y;
  std::int32_t frames;
};
// Each of the two dots is a jump followed by a point 0.01 lower. That tiny length gives markStroke
// a direction, and its end extensions make a visible stroke about 12 long. The drawn points add up
// to 44 frames.
constexpr PathPoint kMarkPath[] = {
    {49, 277, 0},   {20, 294, 1},   {22, 234, 1},   {50, 175, 1},      {110, 112, 1}, {128, 106, 1}, {138, 110, 1},
    {134, 113, 1},  {135, 128, 1},  {117, 166, 1},  {119, 201, 1},     {129, 229, 1}, {140, 219, 1}, {149, 172, 1},
    {178, 137, 1},  {192, 114, 1},  {216, 104, 1},  {227, 109, 1},     {224, 130, 1}, {183, 265, 3}, {161, 18, 0},
    {161, 18.01f, 8}, {141, 79, 3}, {255, 3, 0},    {255, 3.01f, 8},   {220, 71, 4},  {-1, -1, -1},
};

const void* markTitle() {
  if (gWipe.sub.set) return gWipe.sub.image;
  return gWipe.buffer;
}

void markTitleDraw(std::uint8_t alpha) {
  PictureInfo info;
  const void* title = markTitle();
  if (title == gWipe.buffer && be16(gWipe.buffer + 2) == 0) return;  // nothing read
  if (!loadPicture(title, &info)) return;
  texturedSetup(kTevModulate, true);
  texQuad(160.0f, 205.0f, 480.0f, 237.0f, 0xFFFFFF00u | alpha);
  resetSpace();
}

// The emblem's two-register state: colour c x texture alpha, alpha blended between k1 and k0.
bool markEmblemState(std::uint8_t c, std::uint8_t d, PictureInfo* info) {
  if (!loadPicture(gWipe.main.image, info) || info->width == 0 || info->height == 0) return false;
  texturedSetup(kTevModulate, true);
  // While d falls from 255 to 193 the emblem stays opaque and its surroundings rise from alpha 0
  // to 248. Below that the surroundings are fully opaque and the emblem fades out, from 254 at 192
  // to 0 at 0, leaving an emblem-shaped hole.
  const std::uint8_t k0 = d < 193 ? static_cast<std::uint8_t>(static_cast<float>(d) * 1.328f) : 255;
  const std::uint8_t k1 = d < 193 ? 255 : static_cast<std::uint8_t>(((255 - d) * 4) % 256);
  GXSetTevRegColor(1, GXColor{c, 0, 0, k0});
  GXSetTevRegColor(2, GXColor{c, 0, 0, k1});
  GXSetTevColorInputs(0, 15, 2, 9, 15);
  GXSetTevAlphaInputs(0, 2, 1, 4, 7);
  GXSetTevColorCombine(0, 0, 0, 0, true, 0);
  GXSetTevAlphaCombine(0, 0, 0, 0, true, 0);
  return true;
}

// Draws the part of the emblem texture lying under one pen stroke. The points are in the emblem's
// displayed box, so dividing by the box size gives the texture coordinates and the strokes
// together reveal the picture in place.
void markStroke(const PictureInfo& info, float ax, float ay, float bx, float by) {
  const float f = port::widescreen_factor();
  const float boxW = static_cast<float>(info.width) / 1.9230769f, boxH = static_cast<float>(info.height) / 1.924138f;
  const float dx = bx - ax, dy = by - ay;
  const float len = std::sqrt(dx * dx + dy * dy);
  // A stroke without length has no direction to divide out. This happens on the first frame of
  // each path point, when the pen has not moved yet.
  if (len == 0.0f) return;
  const float ux = dx / len, uy = dy / len;
  // Six units more at each end make consecutive strokes overlap at their joints.
  const float px = ax - 6.0f * ux, py = ay - 6.0f * uy, qx = bx + 6.0f * ux, qy = by + 6.0f * uy;
  // The stroke's half-width is 0.08 across it, in texture units.
  const float nx = -uy * 0.08f * boxW, ny = ux * 0.08f * boxH;
  const float left = static_cast<float>(gWipe.cx) - boxW / f / 2.0f;
  const float top = static_cast<float>(gWipe.cy) - 32.0f - boxH / 2.0f;
  const float corners[4][2] = {{px + nx, py + ny}, {qx + nx, qy + ny}, {qx - nx, qy - ny}, {px - nx, py - ny}};
  GXBegin(GX_QUADS, 0, 4);
  for (const auto& c : corners) texVertex(left + c[0] / f, top + c[1], c[0] / boxW, c[1] / boxH);
  GXEnd();
}

void markStrokes(bool finishedOnly, std::uint8_t c = 255, std::uint8_t d = 255) {
  PictureInfo info;
  if (!markEmblemState(c, d, &info)) return;
  float x = kMarkPath[0].x, y = kMarkPath[0].y;
  const Module& m = gWipe;
  // All finished strokes are redrawn on each frame, with jumps only moving the start of the next
  // one.
  for (std::uint32_t i = 1; i < m.pathIndex && kMarkPath[i].frames >= 0; ++i) {
    if (kMarkPath[i].frames > 0) markStroke(info, x, y, kMarkPath[i].x, kMarkPath[i].y);
    x = kMarkPath[i].x, y = kMarkPath[i].y;
  }
  if (!finishedOnly && m.phase == 3 && kMarkPath[m.pathIndex].frames > 0) {
    const PathPoint& q = kMarkPath[m.pathIndex];
    // For a point of 3 frames the fraction goes 0, 1/3, 2/3; the complete stroke appears on the
    // next frame through the loop above.
    const float t = static_cast<float>(q.frames - static_cast<std::int32_t>(m.countdown)) / static_cast<float>(q.frames);
    markStroke(info, m.penX, m.penY, m.penX + (q.x - m.penX) * t, m.penY + (q.y - m.penY) * t);
  }
  resetSpace();
}

void markFullEmblem(std::uint8_t c, std::uint8_t d, float scale) {
  PictureInfo info;
  if (!markEmblemState(c, d, &info)) return;
  const Module& m = gWipe;
  const float f = port::widescreen_factor();
  const float w = static_cast<float>(m.width), h = static_cast<float>(m.height);
  const float halfW = static_cast<float>(info.width) / 1.9230769f * scale / f / 2.0f;
  const float halfH = static_cast<float>(info.height) / 1.924138f * scale / 2.0f;
  const float cx = static_cast<float>(m.cx), cy = static_cast<float>(m.cy) - 32.0f;
  // These put the emblem on the same box as the strokes when the scale is 1, so the change from
  // strokes to full picture does not shift it. A larger scale pulls the coordinates towards 0.5
  // and enlarges the emblem.
  const auto s = [&](float x) { return (x - cx) / (2.0f * halfW) + 0.5f; };
  const auto t = [&](float y) { return (y - cy) / (2.0f * halfH) + 0.5f; };
  GXBegin(GX_QUADS, 0, 4);
  texVertex(0.0f, -32.0f, s(0.0f), t(-32.0f));
  texVertex(w, -32.0f, s(w), t(-32.0f));
  texVertex(w, h - 32.0f, s(w), t(h - 32.0f));
  texVertex(0.0f, h - 32.0f, s(0.0f), t(h - 32.0f));
  GXEnd();
  resetSpace();
}

void routineMark() {
  Module& m = gWipe;
  if (m.phase == 0) {
    if (!m.main.set || m.main.image == gWipe.buffer) {
      if (!m.sub.set) readFallback("/data/title_mini.bti");
    }
    m.pathIndex = 0;
    m.penX = kMarkPath[0].x, m.penY = kMarkPath[0].y;
    m.countdown = 256;
    m.pauseWriting = m.pauseFade = true;
    m.phase = 1;
  }
  switch (m.phase) {
    case 1:
      // The title fades in over 16 frames: 256 gives alpha 0, 252 gives 16 and 196 gives 240. It
      // then holds at 255 for 48 frames. The countdown is unsigned and tested for 0, so it must
      // start at a multiple of 4.
      markTitleDraw(m.countdown >= 193 ? static_cast<std::uint8_t>((-4 * static_cast<std::int32_t>(m.countdown)) & 0xFF)
                                       : 255);
      m.countdown -= 4;
      if (m.countdown == 0) m.phase = 2;
      return;
    case 2:
    case 3: {
      // Choosing the next point and drawing its first frame happen in the same update, so a point
      // takes exactly its own number of frames and a jump takes none.
      if (m.phase == 2) {
        ++m.pathIndex;
        if (kMarkPath[m.pathIndex].frames == 0) {
          m.penX = kMarkPath[m.pathIndex].x, m.penY = kMarkPath[m.pathIndex].y;
          ++m.pathIndex;
        }
        if (kMarkPath[m.pathIndex].frames < 0) {
          m.phase = 4;
          m.countdown = 5;
        } else {
          m.countdown = static_cast<std::uint32_t>(kMarkPath[m.pathIndex].frames);
          m.phase = 3;
        }
      }
      markTitleDraw(255);
      markStrokes(m.phase != 3);
      if (m.phase == 3 && --m.countdown == 0) {
        m.penX = kMarkPath[m.pathIndex].x, m.penY = kMarkPath[m.pathIndex].y;
        m.phase = 2;
      }
      return;
    }
    case 4:
    case 5:
      markTitleDraw(255);
      markStrokes(true);
      if (--m.countdown == 0) {
        if (m.phase == 4) {
          m.phase = 5;
          m.countdown = 1;
        } else {
          m.phase = 6;
          m.countdown = 255;
        }
      }
      return;
    case 6: {
      const auto d = static_cast<std::uint8_t>(m.countdown);
      if (m.countdown >= 192) {
        markTitleDraw(255);
        // The first two fade frames still use strokes; from 247 down the full-screen quad is
        // needed, because the surroundings have to darken too. The title is dropped once those
        // surroundings are opaque and would hide it.
        if (d >= 249) {
          markStrokes(true, d, d);
        } else {
          markFullEmblem(d, d, 1.0f);
        }
      } else {
        markFullEmblem(d, d, 1.0f);
      }
      // The countdown goes 255, 251 and so on to 3, where another subtraction would wrap the
      // unsigned value.
      if (m.countdown <= 3) {
        m.phase = 7;
        m.motion.set(12.0f, 20.0f, 0.15151516f, -0.36363637f);
        m.countdown = 25;
      } else {
        m.countdown -= 4;
      }
      return;
    }
    case 7:
      // With both values at 0 the emblem is a hole in a black screen. The curve travels 30 in 25
      // frames, so the hole grows from its normal size to 31 times that.
      m.motion.step();
      markFullEmblem(0, 0, m.motion.p + 1.0f);
      if (--m.countdown == 0) m.phase = 8;
      return;
    default:
      m.state = kWipeDone;
      return;
  }
}

// ---- Game over (13) --------------------------------------------------------------------------

struct Bounce {
  float step;
  std::int32_t frames;
};
// Only the negative frame count of the last entry is used, to end the list; its step is never
// applied.
constexpr Bounce kBounce[] = {{-0.13f, 6}, {0.13f, 6}, {-0.12f, 8}, {0.12f, -8}};

void gameOverMask() {
  const Module& m = gWipe;
  PictureInfo info;
  const void* picture = m.main.image;
  if (picture == m.buffer && be16(m.buffer + 2) == 0) return;  // no picture read
  if (!loadPicture(picture, &info) || info.width == 0 || info.height == 0) return;
  const float f = port::widescreen_factor();
  const float aspect = f * static_cast<float>(m.width / m.height) /
                       (static_cast<float>(info.width) / static_cast<float>(info.height));
  const float c = std::cos(m.angle), s = std::sin(m.angle);
  const float ux = 0.70710677f, uy = 0.70710677f;
  const float vx = ux * c - uy * s, vy = ux * s + uy * c;
  // The scale applies to texture coordinates, so a larger value shows a smaller picture.
  // Unrotated, the screen's height spans 0.5 minus to 0.5 plus the scale: 0.6 of the picture at
  // 0.3, and a full picture height at 0.5.
  const float sc = 2.0f * m.scale * 0.70710677f;
  const float w = static_cast<float>(m.width), h = static_cast<float>(m.height);
  texturedSetup(kTevModulate, true);
  // Black, alpha = picture alpha x mask alpha.
  GXSetTevColorInputs(0, 15, 15, 15, 15);
  GXSetTevAlphaInputs(0, 7, 4, 5, 7);
  const std::uint32_t rgba = static_cast<std::uint32_t>(static_cast<std::uint8_t>(m.maskAlpha));
  GXBegin(GX_QUADS, 0, 4);
  texVertex(0.0f, 0.0f, 0.5f - sc * vx * aspect, 0.5f - sc * vy, rgba);
  texVertex(w, 0.0f, 0.5f + sc * vy * aspect, 0.5f - sc * vx, rgba);
  texVertex(w, h, 0.5f + sc * vx * aspect, 0.5f + sc * vy, rgba);
  texVertex(0.0f, h, 0.5f - sc * vy * aspect, 0.5f + sc * vx, rgba);
  GXEnd();
  resetSpace();
}

void routineGameOver() {
  Module& m = gWipe;
  const float w = static_cast<float>(m.width), h = static_cast<float>(m.height);
  switch (m.phase) {
    case 0:
      if (!m.main.set || m.main.image == m.buffer) readFallback("/data/wipe_gameover.bti");
      m.scale = 0.3f;
      m.angle = 0.0f;
      m.maskAlpha = 0.0f;
      m.countdown = 50;
      // This curve turns by minus four pi in 50 steps, two whole turns, so the picture comes to
      // rest upright as the phase ends.
      m.motion.set(10.0f, 25.0f, -0.038665757f, 0.015466303f);
      m.phase = 1;
      [[fallthrough]];
    case 1:
      // Fifty steps take the scale from 0.3 to 4.0, and the next phase brings it back to 3.0. The
      // mask reaches full alpha on the same last step.
      m.scale += 0.074f;
      m.motion.step();
      m.angle = m.motion.p;
      m.maskAlpha = std::min(255.0f, m.maskAlpha + 5.1f);
      if (--m.countdown == 0) {
        m.phase = 2;
        m.countdown = 10;
      }
      break;
    case 2:
      m.scale -= 0.1f;
      m.maskAlpha = 255.0f;
      if (--m.countdown == 0) {
        m.phase = 3;
        m.bounceIndex = 0;
        m.bounceLeft = kBounce[0].frames;
      }
      break;
    case 3:
      m.scale += kBounce[m.bounceIndex].step;
      if (--m.bounceLeft <= 0) {
        ++m.bounceIndex;
        if (kBounce[m.bounceIndex].frames < 0) {
          m.phase = 4;
          m.countdown = 32;
          m.redAlpha = 7;
        } else {
          m.bounceLeft = kBounce[m.bounceIndex].frames;
          // A new entry's step is applied once here and then once per frame, so the second entry
          // adds 0.13 seven times. The scale goes from 3.0 to 2.22, 3.13 and finally 2.05.
          m.scale += kBounce[m.bounceIndex].step;
        }
      }
      break;
    case 4:
      {
        const float q[8] = {100.0f, 100.0f, w - 100.0f, 100.0f, w - 100.0f, h - 100.0f, 100.0f, h - 100.0f};
        // Alpha rises from 7 to exactly 255 over the 32 frames, matching the solid red that
        // follows.
        wipeQuad(q, 0xFF000000u | static_cast<std::uint32_t>(std::min(255, m.redAlpha)));
      }
      m.redAlpha += 8;
      if (--m.countdown == 0) {
        m.phase = 5;
        m.countdown = 100;
      }
      break;
    default: {
      const float q[8] = {100.0f, 100.0f, w - 100.0f, 100.0f, w - 100.0f, h - 100.0f, 100.0f, h - 100.0f};
      wipeQuad(q, 0xFF0000FFu);
      if (--m.countdown == 0) m.state = kWipeDone;
      break;
    }
  }
  // The mask goes on last, over the red rectangle, so the red shows just where the picture's alpha
  // lets it through.
  gameOverMask();
}

// Never marks the wipe done, so kinds without a drawing routine stay in the running state until
// another start or init.
void routineEmpty() {}

// Indexed by kind. The last entry also serves every kind above 14.
constexpr Routine kRoutines[15] = {routineEmpty,  routineIris,   routineIris,   routineCorners,  routineCorners,
                                   routineTiles,  routineTiles,  routineSpiral, routineSpiral,   routineArcs,
                                   routineArcs,   routineCurtains, routineMark, routineGameOver, routineEmpty};

}  // namespace

void TWipeMotion::set(float threshold1, float threshold2, float accel1, float accel2) {
  t1 = threshold1, t2 = threshold2, a1 = accel1, a2 = accel2;
  v = n = p = 0.0f;
}

// Speeds up for the first stretch, coasts, then applies the second acceleration without end, so
// the caller's countdown must stop it in time. With 5, 15, 4 and -1.333 the speed reaches 20 and
// the position 60 after 5 steps, 260 after 15, and 400 at speed 0 after 30.
void TWipeMotion::step() {
  if (n < t1) {
    v += a1;
  } else if (n >= t2) {
    v += a2;
  }
  n += 1.0f;
  p += v;
}

// Scales the radius so that a circle reaching the corner still does so after the sideways stretch.
// For a centre of 320, 240 and a factor of 4/3, 400 becomes about 489. The centre must not be 0, 0
// unless the factor is 1.
float wipeWidenRadius(float radius, float factor, std::uint32_t cx, std::uint32_t cy) {
  if (factor == 1.0f) return radius;
  const float x = static_cast<float>(cx), y = static_cast<float>(cy);
  return radius * std::sqrt(factor * x * factor * x + y * y) / std::sqrt(x * x + y * y);
}

void wipeInit(std::uint32_t width, std::uint32_t height) {
  gWipe.width = width;
  gWipe.height = height;
  gWipe.cx = width >> 1;
  gWipe.cy = height >> 1;
  gWipe.state = kWipeIdle;
  gWipe.main.set = gWipe.sub.set = false;
}

// Keeps just the pointer, so the picture must stay valid for as long as a wipe may draw it.
void wipeSetTexture(const void* picture) { gWipe.main = {picture, true}; }
void wipeSetSubTexture(const void* picture) { gWipe.sub = {picture, true}; }
void wipeClearTextures() { gWipe.main.set = gWipe.sub.set = false; }

void wipeStart(std::int32_t kind, std::int32_t) {
  // The flag stays false here, which is how a routine knows it may read its own picture file.
  if (!gWipe.main.set) gWipe.main = {gWipe.buffer, false};
  gWipe.state = kWipeStartRequested;
  // Nothing is drawn or reset until the next update, so starting during a running wipe replaces it
  // from phase 0.
  gWipe.kind = static_cast<std::uint8_t>(kind);
  if (kind == 12) gWipe.pauseWriting = gWipe.pauseFade = true;
}

std::uint8_t wipeKindType(std::int32_t kind) {
  return kind >= 0 && kind < static_cast<std::int32_t>(sizeof kKindType) ? kKindType[kind] : 0;
}

std::uint8_t wipeUpdate(float) {
  Module& m = gWipe;
  resetGXDefaults();
  // The request is taken up and the routine's first frame drawn within the same update.
  if (m.state == kWipeStartRequested) {
    m.routine = kRoutines[std::min<std::uint32_t>(m.kind, 14)];
    m.kindType = wipeKindType(m.kind);
    m.state = kWipeRunning;
    m.phase = 0;
  }
  if (m.state == kWipeRunning) {
    // Routines may copy pixels back from the frame buffer, so earlier drawing has to be finished
    // first.
    GXWaitDrawComplete();
    resetSpace();
    m.routine();
    wipeFlushLines();
    GXWaitDrawComplete();
  }
  // Also true in the update where the routine finishes, so no uncovered frame appears between the
  // last wipe frame and the black.
  if (m.state == kWipeDone && m.kindType == 0) {
    resetSpace();
    blackQuad(0.0f, 0.0f, static_cast<float>(m.width), static_cast<float>(m.height));
  }
  // What draws next expects no blending.
  GXSetBlendState(0, 1, 0, 0);
  return m.state;
}

// Reports each pause point once, by clearing its flag: 1 while the emblem is being written, 2 when
// the fade has darkened the surroundings. A caller that first asks after phase 5 gets the second
// report without the first.
std::int32_t wipeCheckMarkPause() {
  Module& m = gWipe;
  if (m.kind != 12 || m.state == kWipeIdle) return 0;
  if (m.phase >= 2 && m.phase <= 5 && m.pauseWriting) {
    m.pauseWriting = false;
    return 1;
  }
  // In the fade the countdown passes from 195 to 191, so the report comes at 191, when the
  // surroundings are opaque.
  if (m.phase >= 6 && m.pauseFade && (m.phase != 6 || m.countdown <= 192)) {
    m.pauseFade = false;
    return 2;
  }
  return 0;
}

TWipeProbe wipeProbe() {
  const Module& m = gWipe;
  // The radius is updated by the iris, corner and tile routines; for other kinds it is left over
  // from an earlier wipe.
  return {m.state, m.kind, m.phase, m.countdown, m.radius, m.width, m.height};
}
