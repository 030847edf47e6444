// Particle animation: colour frames and colours, alpha and its waves, scale, texture pattern
// steps, child fades; and the texture-coordinate routines of the particle pass.
#include "Zparticle/ZPADraw.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zparticle/ZPAGX.h"
#include "Zparticle/ZPAMath.h"

using namespace zpa_gx;

namespace {

// Computes the animated colour, alpha, scale and texture of particles, and sets up their texture
// coordinates. Overloads that take only the draw work use the emitter's tick and write to the
// work; those that also take a particle use its age and write to its draw data. Steps pass values
// through the shared draw context: a colour frame routine must run before the colour lookups, and
// a scale time routine before the scale routines. Alpha waves and speed scaling multiply a value
// computed earlier, so they depend on that order too.
std::int32_t lastFrame(const ZPADrawWork& w) { return w.shape->mColourAnimFrames; }
// Used as an AND mask on the particle's offset: -1 keeps it, 0 drops it so that particles of equal
// age show the same frame.
std::int32_t colourMask(const ZPADrawWork& w) { return w.shape->mColourAnimRandom ? -1 : 0; }
std::int32_t textureMask(const ZPADrawWork& w) { return w.shape->mTexAnimRandom ? -1 : 0; }

void setColourFrame(std::int32_t frame) { ZPADrawCtx().colourFrame = frame; }

// Back and forth between 0 and n: 0..n, n-1..1, 0 ... (n = 0 stays at 0).
std::int32_t pingPong(std::int32_t a, std::int32_t n) {
  if (n <= 0) return 0;
  const std::int32_t r = ZPAWrap(a, n);
  // The count of whole passes; odd ones run backwards. For n = 4, a = 6 leaves r = 2 and q = 1,
  // giving 2, and a = 5 gives 3. The 64-bit subtraction cannot overflow for a large negative a.
  const std::int64_t q = (std::int64_t{a} - r) / n;
  return (q & 1) != 0 ? n - r : r;
}

std::int32_t ageOf(const ZPAParticle& p) { return ZPATrunc(p.mAge); }
std::int32_t tickOf(const ZPADrawWork& w) { return ZPATrunc(w.emitter->mTick); }

GXColor tableColour(const GXColor* table, std::int32_t n) {
  // n is the last valid index, not a count, so the table must hold n + 1 colours. Frame routines
  // may leave a value out of range; it is clamped here.
  std::int32_t f = ZPADrawCtx().colourFrame;
  if (f < 0) f = 0;
  if (f > n) f = n;
  return table[f];
}

// The bank texture of step p of the texture animation.
std::uint16_t textureStep(const ZPADrawWork& w, std::int32_t p) {
  const ZPAShapeBlock& s = *w.shape;
  // Only the low byte of the step counts, and the length must not be 0: step 260 becomes 4, which
  // in a table of 3 reads entry 1.
  const std::uint32_t slot = s.mTexAnimTable[static_cast<std::uint32_t>(p & 0xff) % s.mTexAnimLength];
  // A slot beyond the texture map yields the no-texture mark instead of a read past the map.
  return slot < w.textureCount ? w.textureMap[slot] : kZPANoTexture;
}

std::uint16_t fixedTexture(const ZPADrawWork& w) {
  const std::uint8_t slot = w.shape->mTextureIndex;
  return slot < w.textureCount ? w.textureMap[slot] : kZPANoTexture;
}

float waveSine(float f, std::int32_t age, float k) {
  // A larger f makes a slower wave: with k = 1, f = 0 advances the angle by 16384 per unit of age
  // and repeats after 4, f = 0.5 repeats after 8, and f = 1 stands still. The 16-bit cast wraps
  // the angle.
  const float g = static_cast<float>(age) * 16384.0f;
  return ZPASin(static_cast<std::uint16_t>(ZPATrunc((1.0f - f) * g * k)));
}

float scaleTimeLoop(const ZPAParticle& p, std::uint16_t n, bool reverse) {
  // For n = 10, age 13 leaves 3 and gives 0.3; in reverse mode the second pass is odd and gives
  // 0.7. Without reverse the result stays below 1, as r never reaches n.
  if (n == 0) return 0.0f;
  const std::int32_t a = ageOf(p);
  const std::int32_t r = ZPAWrap(a, n);
  const float c = static_cast<float>(r) / static_cast<float>(n);
  if (!reverse) return c;
  return (((std::int64_t{a} - r) / n) & 1) != 0 ? 1.0f - c : c;
}

float scaleValue(float t, float b, float inTiming, float inValue, float increase, float outTiming, float decrease) {
  // A ramp up, a flat part at b, then a ramp down. With b = 2, inTiming 0.25, inValue 0.5 and
  // increase 2, t = 0.125 gives 1.5 and the ramp meets b at 0.25. The two ramps join the flat part
  // without a jump only if the rates fit the timings.
  if (t < inTiming) return (t * increase + inValue) * b;
  return t > outTiming ? b * ((t - outTiming) * decrease + 1.0f) : b;
}

// A movement of length 100 gives the neutral factor 1.
float speedOf(const ZPAParticle& p) { return ZPASqrtPositive(ZPADot(p.mMovement, p.mMovement)) * 0.01f; }

}  // namespace

// ---- Colour ------------------------------------------------------------------------------------------------

void ZPACalcExecColourFrameClamp(ZPADrawWork& w) {
  const std::int32_t a = tickOf(w), n = lastFrame(w);
  setColourFrame(a < n ? a : n);
}
void ZPACalcExecColourFrameLoop(ZPADrawWork& w) {
  const std::int32_t a = tickOf(w);
  // The colour count is the last frame plus one, so with last frame 9 tick 10 starts again at 0.
  setColourFrame(ZPAWrap(a > 0 ? a : 0, lastFrame(w) + 1));
}
void ZPACalcExecColourFrameReverse(ZPADrawWork& w) { setColourFrame(pingPong(tickOf(w), lastFrame(w))); }
// Merge and random take their frame from a particle's age ratio or offset, which an emitter lacks,
// so its colour stays at frame 0.
void ZPACalcExecColourFrameMerge(ZPADrawWork&) { setColourFrame(0); }
void ZPACalcExecColourFrameRandom(ZPADrawWork&) { setColourFrame(0); }

void ZPACalcExecColourFrameClamp(ZPADrawWork& w, ZPAParticle& p) {
  const std::int32_t a = ageOf(p), n = lastFrame(w);
  setColourFrame(a < n ? a : n);
}
void ZPACalcExecColourFrameLoop(ZPADrawWork& w, ZPAParticle& p) {
  // With the random flag set, the offset shifts the phase: last frame 9, offset 7 and age 5 give
  // 12, which wraps to 2.
  setColourFrame(ZPAWrap((colourMask(w) & p.mDrawData.animOffset) + ageOf(p), lastFrame(w) + 1));
}
void ZPACalcExecColourFrameReverse(ZPADrawWork& w, ZPAParticle& p) {
  setColourFrame(pingPong((colourMask(w) & p.mDrawData.animOffset) + ageOf(p), lastFrame(w)));
}
void ZPACalcExecColourFrameMerge(ZPADrawWork& w, ZPAParticle& p) {
  const std::int32_t n = lastFrame(w) + 1;
  // Spreads one full cycle over the particle's life: 10 frames at ratio 0.5 give frame 5, or 2
  // with an offset of 7. Ratio 1 without an offset reaches 10 and wraps to 0.
  setColourFrame(ZPAWrap(ZPATrunc(static_cast<float>(n) * p.mAgeRatio + static_cast<float>(colourMask(w) & p.mDrawData.animOffset)), n));
}
// The age plays no part, so the particle keeps one frame as long as its offset stays; without the
// flag that is frame 0.
void ZPACalcExecColourFrameRandom(ZPADrawWork& w, ZPAParticle& p) {
  setColourFrame(ZPAWrap(colourMask(w) & p.mDrawData.animOffset, lastFrame(w) + 1));
}

void ZPACalcExecPrmColour(ZPADrawWork& w) { w.prmColour = tableColour(w.shape->mPrmColourTable, lastFrame(w)); }
void ZPACalcExecEnvColour(ZPADrawWork& w) { w.envColour = tableColour(w.shape->mEnvColourTable, lastFrame(w)); }
void ZPACalcExecPrmColour(ZPADrawWork& w, ZPAParticle& p) {
  p.mDrawData.prmColour = tableColour(w.shape->mPrmColourTable, lastFrame(w));
}
void ZPACalcExecEnvColour(ZPADrawWork& w, ZPAParticle& p) {
  p.mDrawData.envColour = tableColour(w.shape->mEnvColourTable, lastFrame(w));
}
// The emitter's colours must already be in the work for this frame, or the particle gets stale
// ones.
void ZPACalcExecCopyEmitterColours(ZPADrawWork& w, ZPAParticle& p) {
  p.mDrawData.prmColour = w.prmColour;
  p.mDrawData.envColour = w.envColour;
}

// ---- Alpha ---------------------------------------------------------------------------------------------------

void ZPACalcExecAlpha(ZPADrawWork& w, ZPAParticle& p) {
  const ZPAShapeAnimBlock& a = *w.shapeAnim;
  const float t = p.mAgeRatio;
  float alpha;
  if (t < a.mAlphaInTiming) {
    alpha = t * a.mAlphaIncreaseRate + a.mAlphaInValue;
  } else {
    alpha = a.mAlphaBaseValue;
    // The rate is added, so a fade out needs a negative one: base 1, out timing 0.75 and rate -4
    // give 0.5 at t = 0.875.
    if (t > a.mAlphaOutTiming) alpha += (t - a.mAlphaOutTiming) * a.mAlphaDecreaseRate;
  }
  p.mDrawData.alpha = alpha;
}

namespace {

void setWaveAlpha(ZPAParticle& p, float factor) {
  // Scales the alpha already stored, so ZPACalcExecAlpha or another writer must run first in each
  // frame; otherwise the factors pile up. The floor matters when amplitude times k exceeds 1: 1.5
  // at a sine of -1 gives a factor of -0.5.
  const float alpha = p.mDrawData.alpha * factor;
  p.mDrawData.alpha = alpha < 0.0f ? 0.0f : alpha;
}

}  // namespace

void ZPACalcExecAlphaWave(ZPADrawWork& w, ZPAParticle& p) {
  const ZPAShapeAnimBlock& a = *w.shapeAnim;
  const float k = p.mDrawData.auxFactor;
  const float s0 = waveSine(a.mAlphaWaveFreq0, ageOf(p), k);
  // The factor swings between 1 and 1 - amplitude * k, so the wave only darkens: amplitude 0.5
  // with k = 1 gives 0.75 at sine 0. k changes both the speed and the depth of the wave.
  setWaveAlpha(p, (s0 - 1.0f) * 0.5f * a.mAlphaWaveAmplitude * k + 1.0f);
}

void ZPACalcExecAlphaWaveSum(ZPADrawWork& w, ZPAParticle& p) {
  const ZPAShapeAnimBlock& a = *w.shapeAnim;
  const float k = p.mDrawData.auxFactor;
  const float s0 = waveSine(a.mAlphaWaveFreq0, ageOf(p), k), s1 = waveSine(a.mAlphaWaveFreq1, ageOf(p), k);
  // The mean of the two single-wave factors; with both sines at -1 it reaches the same low point,
  // 1 - amplitude * k.
  setWaveAlpha(p, ((s0 + s1 - 2.0f) * 0.5f * a.mAlphaWaveAmplitude * k + 2.0f) * 0.5f);
}

void ZPACalcExecAlphaWaveProduct(ZPADrawWork& w, ZPAParticle& p) {
  const ZPAShapeAnimBlock& a = *w.shapeAnim;
  const float k = p.mDrawData.auxFactor;
  const float s0 = waveSine(a.mAlphaWaveFreq0, ageOf(p), k), s1 = waveSine(a.mAlphaWaveFreq1, ageOf(p), k);
  const float half = a.mAlphaWaveAmplitude * 0.5f * k;
  // Multiplying the waves goes deeper than the mean: amplitude 0.5 and k = 1 with both sines at -1
  // give 0.5 * 0.5 = 0.25.
  setWaveAlpha(p, (half * (s0 - 1.0f) + 1.0f) * (half * (s1 - 1.0f) + 1.0f));
}

// ---- Scale ---------------------------------------------------------------------------------------------------

void ZPACalcExecScaleTimeAge(ZPADrawWork&, ZPAParticle& p) { ZPADrawCtx().scaleTime = p.mAgeRatio; }
void ZPACalcExecScaleTimeLoopX(ZPADrawWork& w, ZPAParticle& p) {
  ZPADrawCtx().scaleTime = scaleTimeLoop(p, w.shapeAnim->mScaleCycleX, false);
}
void ZPACalcExecScaleTimeLoopY(ZPADrawWork& w, ZPAParticle& p) {
  ZPADrawCtx().scaleTime = scaleTimeLoop(p, w.shapeAnim->mScaleCycleY, false);
}
void ZPACalcExecScaleTimeReverseX(ZPADrawWork& w, ZPAParticle& p) {
  ZPADrawCtx().scaleTime = scaleTimeLoop(p, w.shapeAnim->mScaleCycleX, true);
}
void ZPACalcExecScaleTimeReverseY(ZPADrawWork& w, ZPAParticle& p) {
  ZPADrawCtx().scaleTime = scaleTimeLoop(p, w.shapeAnim->mScaleCycleY, true);
}

void ZPACalcExecScaleX(ZPADrawWork& w, ZPAParticle& p) {
  const ZPAShapeAnimBlock& a = *w.shapeAnim;
  p.mDrawData.scaleX = scaleValue(ZPADrawCtx().scaleTime, p.mDrawData.baseScale, a.mScaleInTiming, a.mScaleInValueX,
                                  a.mScaleIncreaseRateX, a.mScaleOutTiming, a.mScaleDecreaseRateX);
}
void ZPACalcExecScaleXBySpeed(ZPADrawWork& w, ZPAParticle& p) {
  // The base routine must write scaleX first; multiplying last frame's value would compound the
  // speed.
  ZPACalcExecScaleX(w, p);
  p.mDrawData.scaleX *= speedOf(p);
}
void ZPACalcExecScaleY(ZPADrawWork& w, ZPAParticle& p) {
  const ZPAShapeAnimBlock& a = *w.shapeAnim;
  p.mDrawData.scaleY = scaleValue(ZPADrawCtx().scaleTime, p.mDrawData.baseScale, a.mScaleInTiming, a.mScaleInValueY,
                                  a.mScaleIncreaseRateY, a.mScaleOutTiming, a.mScaleDecreaseRateY);
}
void ZPACalcExecScaleYBySpeed(ZPADrawWork& w, ZPAParticle& p) {
  ZPACalcExecScaleY(w, p);
  p.mDrawData.scaleY *= speedOf(p);
}
// Must come after the final change to scaleX, speed factor included, to keep the particle's
// proportions equal.
void ZPACalcExecScaleCopyX(ZPADrawWork&, ZPAParticle& p) { p.mDrawData.scaleY = p.mDrawData.scaleX; }

// ---- Texture pattern -------------------------------------------------------------------------------------------

void ZPACalcExecTexFrameClamp(ZPADrawWork& w) {
  const std::int32_t a = tickOf(w), last = w.shape->mTexAnimLength - 1;
  w.currentTexture = textureStep(w, a < last ? a : last);
}
void ZPACalcExecTexFrameLoop(ZPADrawWork& w) { w.currentTexture = textureStep(w, ZPAWrap(tickOf(w), w.shape->mTexAnimLength)); }
void ZPACalcExecTexFrameReverse(ZPADrawWork& w) {
  // pingPong takes the last step, not the count: a length of 4 plays 0, 1, 2, 3, 2, 1, 0.
  w.currentTexture = textureStep(w, pingPong(tickOf(w), w.shape->mTexAnimLength - 1));
}
// Here the emitter shows the shape's fixed texture, not step 0 of the animation table.
void ZPACalcExecTexFrameMerge(ZPADrawWork& w) { w.currentTexture = fixedTexture(w); }
void ZPACalcExecTexFrameRandom(ZPADrawWork& w) { w.currentTexture = fixedTexture(w); }

void ZPACalcExecTexFrameClamp(ZPADrawWork& w, ZPAParticle& p) {
  const std::int32_t a = ageOf(p), last = w.shape->mTexAnimLength - 1;
  p.mDrawData.texIndex = textureStep(w, a < last ? a : last);
}
void ZPACalcExecTexFrameLoop(ZPADrawWork& w, ZPAParticle& p) {
  p.mDrawData.texIndex = textureStep(w, ZPAWrap((textureMask(w) & p.mDrawData.animOffset) + ageOf(p), w.shape->mTexAnimLength));
}
void ZPACalcExecTexFrameReverse(ZPADrawWork& w, ZPAParticle& p) {
  p.mDrawData.texIndex = textureStep(w, pingPong((textureMask(w) & p.mDrawData.animOffset) + ageOf(p), w.shape->mTexAnimLength - 1));
}
void ZPACalcExecTexFrameMerge(ZPADrawWork& w, ZPAParticle& p) {
  // mTexAnimLength is already a count, so unlike the colour frames nothing is added.
  const std::int32_t n = w.shape->mTexAnimLength;
  p.mDrawData.texIndex = textureStep(
      w, ZPAWrap(ZPATrunc(static_cast<float>(n) * p.mAgeRatio + static_cast<float>(textureMask(w) & p.mDrawData.animOffset)), n));
}
void ZPACalcExecTexFrameRandom(ZPADrawWork& w, ZPAParticle& p) {
  // One step per particle, independent of age: offset 7 with length 4 gives step 3, and step 0
  // when the flag is off.
  p.mDrawData.texIndex = textureStep(w, ZPAWrap(textureMask(w) & p.mDrawData.animOffset, w.shape->mTexAnimLength));
}

// ---- Children ------------------------------------------------------------------------------------------------

void ZPACalcExecChildAlphaFade(ZPADrawWork&, ZPAParticle& p) { p.mDrawData.alpha = 1.0f - p.mAgeRatio; }
void ZPACalcExecChildScaleDown(ZPADrawWork&, ZPAParticle& p) {
  const float k = 1.0f - p.mAgeRatio;
  p.mDrawData.scaleX = k * p.mDrawData.baseScale;
  // For children auxFactor is the vertical base scale, while the alpha waves read the same field
  // as their strength; the two uses cannot be combined on one particle.
  p.mDrawData.scaleY = k * p.mDrawData.auxFactor;
}

// ---- Texture coordinates ---------------------------------------------------------------------------------------

void ZPATexSrtMatrix(const ZPAShapeBlock& s, float t, bool projected, Mtx out) {
  // The centre for rotation and scaling: half the repeat count, so 2 repeats turn about 1.
  // Projected coordinates span 0 to 1 and use 0.5.
  const float cs = projected ? 0.5f : 0.5f * s.mTexRepeatS;
  const float ct = projected ? 0.5f : 0.5f * s.mTexRepeatT;
  const float scaleS = s.mTexInitScaleS + s.mTexScaleSpeedS * t;
  const float scaleT = s.mTexInitScaleT + s.mTexScaleSpeedT * t;
  const float a = s.mTexInitTransS + s.mTexScrollS * t + cs;
  const float b = s.mTexInitTransT + s.mTexScrollT * t + ct;
  // A rotate speed of 1 adds 32768 per unit of t; the cast keeps the low 16 bits, so the angle
  // wraps.
  const auto angle = static_cast<std::uint16_t>(ZPATrunc(t * s.mTexRotateSpeed * 32768.0f));
  const float sn = ZPASin(angle), c = ZPACos(angle);
  if (!projected) {
    // Moves (a, b) to the origin, rotates, scales, then moves it to the centre (cs, ct). With no
    // translation, no rotation and scale 1 the terms cancel and coordinates pass unchanged.
    const float m[3][4] = {{c * scaleS, -sn * scaleS, 0, (sn * b - c * a) * scaleS + cs},
                           {sn * scaleT, c * scaleT, 0, ct - (sn * a + c * b) * scaleT},
                           {0, 0, 1, 0}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) out[i][j] = m[i][j];
  } else {
    // The offsets sit in the third column because projected coordinates are divided by their third
    // component later; multiplied by it here, they survive the division as plain offsets.
    const float m[3][4] = {{c * scaleS, -sn * scaleS, (sn * b - c * a) * scaleS + 0.5f, 0},
                           {sn * scaleT, c * scaleT, 0.5f - (sn * a + c * b) * scaleT, 0},
                           {0, 0, 1, 0}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) out[i][j] = m[i][j];
  }
}

namespace {

void texGen(std::uint32_t kind, std::uint32_t source, std::uint32_t matrix) {
  GXConfigureTexCoordGen(0, kind, source, matrix, false, kPtIdentity);
  GXSetTexCoordOffsets(0, true, true);
}

void projection(const ZPADrawWork& w, bool animated) {
  const ZPACalcContext& c = ZPACalcContext::current();
  Mtx p, m;
  // Scale 0.5 and -0.5 with offset 0.5 map the view's -1 to 1 range onto 0 to 1, with t running
  // downwards.
  MTXMakeTexturePerspective(p, c.viewFieldOfView, c.viewAspect, 0.5f, -0.5f, 0.5f, 0.5f);
  MTXMultiplyMatrix(p, ZPADrawCtx().posMtx, m);
  if (animated) {
    Mtx t;
    ZPATexSrtMatrix(*w.shape, w.emitter->mTick, true, t);
    // Multiplied on the left, so the animation acts on coordinates that are already projected.
    MTXMultiplyMatrix(t, m, m);
  }
  // Three rows are needed here, as the third supplies the divisor.
  GXUploadTexMatrix(m, kTexMtx0, kTexMtx3x4);
  texGen(kTexMtx3x4, kSrcPos, kTexMtx0);
}

}  // namespace

void ZPADrawExecIdentityTexGen(ZPADrawWork&) { texGen(kTexMtx2x4, kSrcTex0, kIdentity); }
// Only selects the matrix slot; the matrix itself comes from the particle overload of
// ZPADrawExecTexSrt.
void ZPADrawExecTexMtxTexGen(ZPADrawWork&) { texGen(kTexMtx2x4, kSrcTex0, kTexMtx0); }
void ZPADrawExecProjTexture(ZPADrawWork& w) { projection(w, false); }
void ZPADrawExecProjTextureAnim(ZPADrawWork& w) { projection(w, true); }

void ZPADrawExecTexSrt(ZPADrawWork& w) {
  Mtx t;
  ZPATexSrtMatrix(*w.shape, static_cast<float>(tickOf(w)), false, t);
  GXUploadTexMatrix(t, kTexMtx0, kTexMtx2x4);
  texGen(kTexMtx2x4, kSrcTex0, kTexMtx0);
}

// Replaces the matrix for one particle and leaves the coordinate generation alone, which must
// already point at kTexMtx0.
void ZPADrawExecTexSrt(ZPADrawWork& w, ZPAParticle& p) {
  Mtx t;
  ZPATexSrtMatrix(*w.shape, static_cast<float>(ageOf(p)), false, t);
  GXUploadTexMatrix(t, kTexMtx0, kTexMtx2x4);
}
