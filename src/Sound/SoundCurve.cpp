// Sound-parameter curves, the flag table that says which kinds an id has, the generator and the
// distance helpers.
#include "Sound/SoundCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Zsound/ZSIAudioManager.h"
#include "port/console/mtx/mtx.h"

namespace {

// One list per kind, in registration order; they live for the process.
ZSPPtrList& KindList(std::uint32_t k) {
  // The lists are built on the first call. The index is not checked, so callers pass only what
  // KindIndex accepted.
  static ZSPPtrList lists[kCurveKinds];
  return lists[k];
}

// Index of a single-bit kind from 1 to 2048, or -1.
int KindIndex(std::uint32_t kind) {
  // Clearing the lowest set bit leaves something only when several are set: 6 & 5 is 4, so 6 is
  // refused, while 8 passes and gives 3. Zero must be turned away here, or the loop below would
  // never end.
  if (kind == 0 || kind > kCurveSharedValue16 || (kind & (kind - 1)) != 0) return -1;
  int k = 0;
  while ((kind >> k) != 1) ++k;
  return k;
}

// Relies on the shared kinds being the upper bits, with kCurveSharedVolume the lowest of them.
bool Shared(std::uint32_t kind) { return kind >= kCurveSharedVolume; }

// The flag table: per sound-effect category one word per sound of the loaded info data.
struct FlagTable {
  std::uint16_t* words[kEffectCategories] = {};
  std::uint32_t counts[kEffectCategories] = {};
};
FlagTable gFlags;

// The id's word; null for an id the loaded data does not have (the table is never written there).
std::uint16_t* FlagWord(std::uint32_t id) {
  // 26633 is 0x6809, so category 6 and index 9. Bits 10 and 11 are left out, so ids that differ
  // only there share one word.
  const std::uint32_t c = (id >> 12) & 0xF;
  const std::uint32_t i = id & 0x3FF;
  return gFlags.words[c] != nullptr && i < gFlags.counts[c] ? &gFlags.words[c][i] : nullptr;
}

// Kinds add up in the word by OR; an id without a word is passed over silently.
void AddFlags(std::uint32_t id, std::uint32_t kind) {
  if (std::uint16_t* w = FlagWord(id)) *w = static_cast<std::uint16_t>(*w | kind);
}

// Starts at 0, so the draws repeat from run to run unless setSoundRandomState changes the state.
std::uint32_t gRandom = 0;

}  // namespace

SoundCurve::SoundCurve(std::int32_t key, float x0, float x1, float d, float y0, float y1, std::uint8_t shape,
                       std::uint8_t flags)
    : mLink(this), mKey(key), mX0(x0), mX1(x1), mY0(y0), mY1(y1), mD(d), mShape(shape), mFlags(flags) {}

float SoundCurve::evaluate(float x) const { return curveShape(x, mX0, mX1, mD, mY0, mY1, mShape); }

// The ends may be given in either order, hence lo and hi. An x exactly on an end is accepted, and
// without its flag a side refuses nothing.
bool SoundCurve::refuses(float x) const {
  const float lo = std::min(mX0, mX1);
  const float hi = std::max(mX0, mX1);
  if (x > hi && (mFlags & kCurveRefuseAbove) != 0) return true;
  return x < lo && (mFlags & kCurveRefuseBelow) != 0;
}

bool SoundCurve::lists(std::int32_t id) const { return std::find(mIds.begin(), mIds.end(), id) != mIds.end(); }

// Has to run after the sound data is loaded and before curves are registered or attached. Flags
// for an id without a word are lost, and applyCurves then ignores its curves even though they are
// in the lists.
void buildCurveFlagTable() {
  const ZSIAudioManager* m = ZSIAudioManager::instance();
  if (m == nullptr || m->mState == nullptr) return;
  for (std::uint32_t c = 0; c < kEffectCategories; ++c) {
    const std::uint32_t n = m->mState->mSeView.mCounts[c];
    if (n == 0) continue;
    gFlags.words[c] = new std::uint16_t[n];
    if (gFlags.words[c] == nullptr) continue;
    std::memset(gFlags.words[c], 0, sizeof(std::uint16_t) * n);
    gFlags.counts[c] = n;
  }
}

// Zero stands both for an id without curves and for one outside the table, so callers need no
// separate check.
std::uint16_t getCurveFlags(std::uint32_t id) {
  const std::uint16_t* w = FlagWord(id);
  return w != nullptr ? *w : 0;
}

// The unnamed arguments are ignored. For a shared kind idOrIndex is only a key, and ids get their
// flag later through attachSoundCurve; for an own kind it is the sound id and the flag is set at
// once.
void registerSoundCurve(std::uint32_t kind, const char*, std::int32_t idOrIndex, float x0, float x1, float d, float y0,
                        float y1, std::uint8_t shape, std::int32_t, float, std::uint8_t flags) {
  const int k = KindIndex(kind);
  if (k < 0) return;
  auto* curve = new SoundCurve(idOrIndex, x0, x1, d, y0, y1, shape, flags);
  if (curve == nullptr) return;
  KindList(static_cast<std::uint32_t>(k)).append(&curve->mLink);
  if (!Shared(kind)) AddFlags(static_cast<std::uint32_t>(idOrIndex), kind);
}

// The shared curve must be registered first, as only curves already in the list can take the id.
// The first one with the index gets it.
void attachSoundCurve(std::uint32_t kind, std::int32_t index, std::int32_t id) {
  const int k = KindIndex(kind);
  if (k < 0 || !Shared(kind)) return;
  for (ZSPPtrLink* l = KindList(static_cast<std::uint32_t>(k)).first(); l != nullptr; l = l->next()) {
    auto* curve = l->objectAs<SoundCurve>();
    if (curve->mKey == index) {
      curve->mIds.push_back(id);
      break;
    }
  }
  AddFlags(static_cast<std::uint32_t>(id), kind);
}

const SoundCurve* findSoundCurve(std::uint32_t kind, std::int32_t id) {
  const int k = KindIndex(kind);
  if (k < 0) return nullptr;
  for (ZSPPtrLink* l = KindList(static_cast<std::uint32_t>(k)).first(); l != nullptr; l = l->next()) {
    const auto* curve = l->objectAs<SoundCurve>();
    // An own curve is keyed by the sound id itself, a shared one by an index, so there its id list
    // is searched. The earliest registered match wins.
    if (Shared(kind) ? curve->lists(id) : curve->mKey == id) return curve;
  }
  return nullptr;
}

// Own and shared curves are both asked, so a shared curve can refuse a sound whose values come
// from its own curve. The distance, 16 and 32 kinds have no say here.
bool curveRefuses(std::uint32_t id, float x) {
  const std::uint16_t f = getCurveFlags(id);
  for (std::uint32_t kind : {kCurveVolume, kCurvePitch, kCurveFxMix, kCurveSharedVolume, kCurveSharedPitch,
                             kCurveSharedFxMix}) {
    if ((f & kind) == 0) continue;
    const SoundCurve* curve = findSoundCurve(kind, static_cast<std::int32_t>(id));
    if (curve != nullptr && curve->refuses(x)) return true;
  }
  return false;
}

// Goes by the id stored in the handle, which may differ from the one the caller first asked for. A
// parameter without a curve is left as it is.
void applyCurves(ZSISoundHandle* h, float x, std::uint32_t frames, std::uint8_t slot) {
  if (h == nullptr) return;
  const auto id = static_cast<std::int32_t>(h->mId);
  const std::uint16_t f = getCurveFlags(h->mId);
  // The id's own curve when it has the kind's bit, else the shared one; a missing own curve gives
  // nothing (the shared curve is not tried then).
  auto pick = [&](std::uint32_t own, std::uint32_t shared) -> const SoundCurve* {
    if ((f & own) != 0) return findSoundCurve(own, id);
    if ((f & shared) != 0) return findSoundCurve(shared, id);
    return nullptr;
  };
  if (const SoundCurve* c = pick(kCurveVolume, kCurveSharedVolume)) h->setVolume(c->evaluate(x), frames, slot);
  if (const SoundCurve* c = pick(kCurvePitch, kCurveSharedPitch)) h->setPitch(c->evaluate(x), frames, slot);
  if (const SoundCurve* c = pick(kCurveFxMix, kCurveSharedFxMix)) h->setFxMix(c->evaluate(x), frames, slot);
}

namespace {
// Own before shared, as in applyCurves. Without a curve the result is 1, which changes nothing
// when used as a factor.
float ValueOf(std::uint32_t id, float x, std::uint32_t own, std::uint32_t shared) {
  const std::uint16_t f = getCurveFlags(id);
  const std::uint32_t kind = (f & own) != 0 ? own : (f & shared) != 0 ? shared : 0;
  const SoundCurve* c = kind != 0 ? findSoundCurve(kind, static_cast<std::int32_t>(id)) : nullptr;
  return c != nullptr ? c->evaluate(x) : 1.0f;
}
}  // namespace

float distanceCurveValue(std::uint32_t id, float x) { return ValueOf(id, x, kCurveDistance, kCurveSharedDistance); }
float curveValue16(std::uint32_t id, float x) { return ValueOf(id, x, kCurveValue16, kCurveSharedValue16); }
float curveValue32(std::uint32_t id, float x) { return ValueOf(id, x, kCurveValue32, kCurveSharedValue32); }

// Shapes 0 and 1 are exponential and meet y0 at x0 and y1 at x1; d sets the bend. From 0 to 1 with
// d = 2, the midpoint gives about 0.73 for shape 0 and 0.27 for shape 1. Both need a nonzero d,
// other shapes are linear and ignore it, and x0 and x1 must differ in every case.
float curveShape(float x, float x0, float x1, float d, float y0, float y1, std::uint8_t shape) {
  const float a = x - x0;
  const float c = x1 - x0;
  const float span = y1 - y0;
  float h;
  if (shape == 0) {
    h = span / (1.0f - std::exp(d)) * (std::exp(d - d * a / c) - std::exp(d)) + y0;
  } else if (shape == 1) {
    h = span / (std::exp(d) - 1.0f) * (std::exp(d * a / c) - 1.0f) + y0;
  } else {
    h = span / c * a + y0;
    h = std::clamp(h, std::min(y0, y1), std::max(y0, y1));
  }
  if (h > y1) return y1;
  return h < y0 ? y0 : h;
}

// Mapping 0 to 10 onto 1 to 0, an x of 12 gives -0.2 with noClamp and 0 without. The min and max
// let y fall as well as rise; x0 and x1 must differ.
float linearMap(float x, float x0, float x1, float y0, float y1, bool noClamp) {
  const float v = (y1 - y0) / (x1 - x0) * (x - x0) + y0;
  if (noClamp) return v;
  return std::clamp(v, std::min(y0, y1), std::max(y0, y1));
}

float random01() {
  gRandom = gRandom * 1664525u + 1013904223u;
  // The upper 23 bits become the fraction of a float from 1 up to but not including 2, so the
  // result is at least 0 and below 1. The first draw from state 0 is about 0.236.
  const std::uint32_t bits = 0x3F800000u | (gRandom >> 9);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f - 1.0f;
}

void setSoundRandomState(std::uint32_t state) { gRandom = state; }

float randomSpread(float a, float power, float bias) {
  // Two separate statements fix the order of the draws, which a single expression would leave to
  // the compiler.
  const float u1 = random01();
  const float u2 = random01();
  // With a bias of 0.75 three draws in four give 1.5 and the rest -0.5, so for a = 10 and a
  // positive power the result lies between -5 and 15. Powers above 1 pull it towards 0.
  const float side = u1 < bias ? 2.0f * bias : -2.0f * (1.0f - bias);
  return a * side * std::pow(u2, power);
}

// A null q measures from the origin; p must not be null. Comparing squares saves the root that
// distanceBetween takes.
float distanceBetweenSq(const Vec* p, const Vec* q) {
  const float dx = q != nullptr ? p->x - q->x : p->x;
  const float dy = q != nullptr ? p->y - q->y : p->y;
  const float dz = q != nullptr ? p->z - q->z : p->z;
  return dx * dx + dy * dy + dz * dz;
}

float distanceBetween(const Vec* p, const Vec* q) { return std::sqrt(distanceBetweenSq(p, q)); }
