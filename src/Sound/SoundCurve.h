// Sound-parameter curves: per-id curves that map a value only the owner knows (a speed, a height,
// a distance) to a volume, pitch, effect amount or distance volume, and refuse starts outside their
// range; shared curves serve several ids by index. Also the sound glue's own random generator and
// distance helpers. Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "Zcontainer/ZSPPtrList.h"

struct Vec;
class ZSISoundHandle;

// Curve kinds: single bits. 1-32 belong to one id, 64-2048 are shared by index.
enum : std::uint32_t {
  kCurveVolume = 1,
  kCurvePitch = 2,
  kCurveFxMix = 4,
  kCurveDistance = 8,
  kCurveValue16 = 16,
  kCurveValue32 = 32,
  kCurveSharedVolume = 64,
  kCurveSharedPitch = 128,
  kCurveSharedFxMix = 256,
  kCurveSharedDistance = 512,
  kCurveSharedValue32 = 1024,
  kCurveSharedValue16 = 2048,
};
inline constexpr std::uint32_t kCurveKinds = 12;

// Flags of a curve: an input below (bit 0) or above (bit 1) its range refuses the start.
enum : std::uint8_t { kCurveRefuseBelow = 1, kCurveRefuseAbove = 2 };

class SoundCurve {
public:
  SoundCurve(std::int32_t key, float x0, float x1, float d, float y0, float y1, std::uint8_t shape, std::uint8_t flags);
  virtual ~SoundCurve() = default;
  virtual float evaluate(float x) const;
  virtual bool refuses(float x) const;
  // Shared curves: whether the id is attached.
  bool lists(std::int32_t id) const;

  ZSPPtrLink mLink;
  std::int32_t mKey;  // the id, or the index of a shared curve
  float mX0, mX1, mY0, mY1, mD;
  std::uint8_t mShape;  // 0 and 1 exponential, anything else linear
  std::uint8_t mFlags;
  std::vector<std::int32_t> mIds;  // attached ids of a shared curve
};

// Once, from the sound object's construction, before any registration: one flag word per sound of
// each sound-effect category of the loaded info data.
void buildCurveFlagTable();
// The kinds of curve an id has (bit k: kind 2^k); 0 for an id outside the loaded data.
std::uint16_t getCurveFlags(std::uint32_t id);

// `label` names the effect in the game's table and is not kept; the integer and float between the
// shape and the flags are not used. A kind that is not a single bit from 1 to 2048 registers nothing.
void registerSoundCurve(std::uint32_t kind, const char* label, std::int32_t idOrIndex, float x0, float x1, float d,
                        float y0, float y1, std::uint8_t shape, std::int32_t unusedInt, float unusedFloat,
                        std::uint8_t flags);
// Kinds 64-2048: the id joins the first curve of the kind with that index (when there is one); the
// kind's bit is added to the id's flags either way.
void attachSoundCurve(std::uint32_t kind, std::int32_t index, std::int32_t id);
// The first curve of a kind for an id (its own for kinds 1-32, the first listing it for shared
// kinds), or null.
const SoundCurve* findSoundCurve(std::uint32_t kind, std::int32_t id);

bool curveRefuses(std::uint32_t id, float x);
// Volume, pitch and effect amount of the handle's id at x, on a parameter slot over frames.
void applyCurves(ZSISoundHandle* handle, float x, std::uint32_t frames, std::uint8_t slot);
// The distance curve's value at x; 1.0 without one.
float distanceCurveValue(std::uint32_t id, float x);
float curveValue16(std::uint32_t id, float x);
float curveValue32(std::uint32_t id, float x);

float curveShape(float x, float x0, float x1, float d, float y0, float y1, std::uint8_t shape);
float linearMap(float x, float x0, float x1, float y0, float y1, bool noClamp);

// The glue's generator: x = x * 1664525 + 1013904223 from 0; a draw is [0, 1) from the top 23
// bits. Shared by curves, variants, voices, source groups and repeat sounds.
float random01();
// Tests start the generator from a known state.
void setSoundRandomState(std::uint32_t state);
// a * (u1 < bias ? 2 * bias : -2 * (1 - bias)) * u2^power, with two draws.
float randomSpread(float a, float power, float bias);

// Between two points, or the length of p when q is null.
float distanceBetween(const Vec* p, const Vec* q);
float distanceBetweenSq(const Vec* p, const Vec* q);
