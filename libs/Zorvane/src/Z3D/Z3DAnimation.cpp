// The frame player, key sampling, the getters of the animation classes, binding material names
// to a model, and the material animator.
#include "Z3D/Z3DAnimation.h"

#include <cmath>

#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DGDWriters.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DTevBlock.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "Zmath/ZMath.h"
#include "Zutil/ZTLNameTable.h"

namespace {

// Turns a play position into animated values and writes them into a material's blocks. The frame
// player steps a frame counter by its rate and settles it at the ends by play mode. The getters
// pick the tracks of one joint or entry and sample them at a frame, usually the animation's
// mFrame: key tracks are searched and interpolated, full-frame tracks are plain lookups. Binding
// fills the material index tables by name. The animator hands each getter a copy of the material's
// current value, so an entry the animation lacks changes nothing.
constexpr float kBeforeEnd = 0.001f;
// A step that would take more wraps than this is taken with fmod: a frame far out of range (or a
// loop of a few thousandths of a frame) must not hang the game.
constexpr int kMaxWraps = 64;

// frame + k x step for the smallest k with frame >= limit (step > 0).
float WrapUp(float frame, float limit, float step) {
  // With limit 0 and step 10, -25 becomes -15, -5, then 5.
  for (int i = 0; i < kMaxWraps && frame < limit; ++i) frame += step;
  if (frame < limit) {
    // Only minus infinity gets here, because a frame that is not a number fails both comparisons
    // and is returned as it is.
    if (!std::isfinite(frame)) return limit;
    // fmod keeps the sign of the dividend, so r is zero or negative and a negative one needs one
    // more step. With limit 0 and step 10, -1003 is -363 after 64 steps, r is -3 and the result is
    // 7.
    const float r = std::fmod(frame - limit, step);
    frame = r < 0.0f ? limit + r + step : limit + r;
  }
  return frame;
}

// frame - k x step for the smallest k with frame < limit (step > 0).
float WrapDown(float frame, float limit, float step) {
  for (int i = 0; i < kMaxWraps && frame >= limit; ++i) frame -= step;
  // The remainder is counted from limit - step, the low end of the last period below the limit. An
  // infinite frame has no remainder and takes that low end itself.
  if (frame >= limit) frame = std::isfinite(frame) ? limit - step + std::fmod(frame - limit, step) : limit - step;
  return frame;
}

// The lower bound counts and the upper does not, in either direction, so steps that follow on from
// each other report a frame once: 5 to 3 covers 3 but not 5, and the next step down from 3 leaves
// 3 out. An empty step covers nothing.
bool InHalfOpen(float x, float a, float b) { return a <= b ? (a <= x && x < b) : (b <= x && x < a); }

// Needs at least two keys. Callers handle counts 0 and 1 themselves, since a lone key is stored as
// a bare value without time or tangent.
template <typename T>
float Keyed(const Z3DKeyTrack& t, const T* values, float f) {
  const std::uint32_t stride = t.mTangentMode == 0 ? 3 : 4;
  const auto time = [&](std::uint32_t k) { return static_cast<float>(values[t.mFirst + k * stride]); };
  const auto value = [&](std::uint32_t k) { return static_cast<float>(values[t.mFirst + k * stride + 1]); };
  // Outside the keys the end values hold. Past these two tests f lies before the last key, so key
  // k + 1 below exists.
  if (f < time(0)) return value(0);
  if (f >= time(t.mCount - 1u)) return value(t.mCount - 1u);
  std::uint32_t k = 0, window = t.mCount;
  // Binary search that keeps time(k) <= f, with f before key k + window. For times 0, 10, 20, 30,
  // 40 and f = 25, k goes to 2 with window 3, then window 1 ends it between 20 and 30. Of keys
  // with equal times the last one is taken, so the span to interpolate is not zero.
  while (window >= 2) {
    const std::uint32_t half = window >> 1;
    if (f >= time(k + half)) {
      k += half;
      window -= half;
    } else {
      window = half;
    }
  }
  // The last element of a key is its out-tangent in both layouts: index 2, the shared tangent,
  // with stride 3, and index 3 with stride 4. The in-tangent is at index 2 in both.
  const float outTangent = static_cast<float>(values[t.mFirst + k * stride + (stride - 1)]);
  const float inTangent = static_cast<float>(values[t.mFirst + (k + 1) * stride + 2]);
  return ZMathHermite(f, time(k), value(k), outTangent, time(k + 1), value(k + 1), inTangent);
}

// A keyed rotation: the sample truncated, taken as 16 bits, shifted by the exponent.
std::int16_t Rotation(float sample, std::uint32_t exponent) {
  const auto bits = static_cast<std::uint16_t>(Z3DTruncate(sample));
  // Shifting the unsigned bits drops the overflow and still keeps negative angles right: -3 with
  // exponent 2 is 0xFFFD, then 0xFFF4, which is -12.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits << (exponent & 15)));
}

// A keyed colour component: one key's low 8 bits, an interpolation clamped to 0..255.
std::uint8_t ColorComponent(const Z3DKeyTrack& t, const std::int16_t* values, float f) {
  if (t.mCount == 0) return 0;
  if (t.mCount == 1) return static_cast<std::uint8_t>(values[t.mFirst]);
  const float v = Keyed(t, values, f);
  // The curve can overshoot its keys, so the clamp comes before the narrowing. An interpolated 300
  // gives 255, while a single key of 300 gives 44.
  return v < 0.0f ? 0 : v > 255.0f ? 255 : static_cast<std::uint8_t>(Z3DTruncate(v));
}

// A keyed TEV register component: one key's value, an interpolation clamped to -1024..1023.
std::int16_t RegisterComponent(const Z3DKeyTrack& t, const std::int16_t* values, float f) {
  if (t.mCount == 0) return 0;
  if (t.mCount == 1) return values[t.mFirst];
  const float v = Keyed(t, values, f);
  return v < -1024.0f ? -1024 : v > 1023.0f ? 1023 : static_cast<std::int16_t>(Z3DTruncate(v));
}

void DefaultTransform(Z3DTransformInfo& out) { out = {{1.0f, 1.0f, 1.0f}, {0, 0, 0}, {0, 0}, {0.0f, 0.0f, 0.0f}}; }

}  // namespace

// ---- Frame player -----------------------------------------------------------------------------------

void Z3DFramePlayer::reset(std::int16_t end) {
  // Restoring the rate matters as much as the frame: a player that stopped at an end has rate 0
  // and would not move again.
  mMode = 2;
  mState = 0;
  mStart = 0;
  mEnd = end;
  mLoopStart = 0;
  mRate = 1.0f;
  mFrame = 0.0f;
}

void Z3DFramePlayer::advance() {
  const float s = mStart, e = mEnd, l = mLoopStart;
  // The state describes one step only. A stopped player reports 1 once, then 0, as its frame now
  // rests inside the range.
  mState = 0;
  // A rate that is no number (a 0/0 of actor code) holds the frame: added, it would leave the
  // frame without a number until the next animation, and no end test would ever pass.
  if (!std::isnan(mRate)) mFrame += mRate;
  switch (mMode) {
    case 0:
    case 1:
      if (mFrame < s) {
        mFrame = s;
        mRate = 0.0f;
        mState = 1;
      }
      if (mFrame >= e) {
        // Mode 0 rests just below the end so that a full-frame lookup still reads the last frame:
        // with end 30 it holds 29.999, which is index 29.
        mFrame = mMode == 0 ? e - kBeforeEnd : s;
        mRate = 0.0f;
        mState = 1;
      }
      break;
    case 2:
      if (mFrame < s) {
        // Playing backwards loops over start to loop start: with 0 and 10, frame -1 becomes 9.
        // WrapUp needs a positive step, so without such a span the frame is left alone.
        if (l > s) mFrame = WrapUp(mFrame, s, l - s);
        mState = 2;
      }
      if (mFrame >= e) {
        // Playing forwards loops over loop start to end: with 10 and 30, frame 31 becomes 11.
        if (e > l) mFrame = WrapDown(mFrame, e, e - l);
        mState = 2;
      }
      break;
    case 3:
    case 4:
      if (mFrame >= e) {
        mFrame = e - kBeforeEnd;
        // The turn at the end leaves mState at 0; only reaching the start again is reported.
        mRate = -mRate;
      }
      if (mFrame < s) {
        mFrame = s;
        if (mMode == 3) {
          mRate = 0.0f;
          mState = 1;
        } else {
          mRate = -mRate;
          mState = 2;
        }
      }
      break;
    default:
      break;
  }
}

// Predicts the step that advance() would take and changes nothing, so it must be asked before
// advance() for the same step.
bool Z3DFramePlayer::passed(float x) const {
  const float s = mStart, e = mEnd, l = mLoopStart, f = mFrame;
  float n = f + mRate;
  switch (mMode) {
    case 0:
    case 1:
      if (n < s) n = s;
      // The step is cut at the end, and for mode 1 the rewind is not counted as frames crossed.
      // With end 30, frame 29.5 and rate 1, 29.7 is crossed but 30 is not.
      if (n > e - kBeforeEnd) n = e - kBeforeEnd;
      return InHalfOpen(x, f, n);
    case 3:
    case 4:
      // Only the way up to the turning point counts, not the way back.
      if (n >= e) n = e - kBeforeEnd;
      if (n < s) n = s;
      return InHalfOpen(x, f, n);
    case 2:
      if (f < s) {
        if (n >= s) return n <= x && x < l;
        if (l > s) n = WrapUp(n, s, l - s);
        return n <= x && x < l;
      }
      if (f >= e) {
        if (n < e) return l <= x && x < n;
        if (e > l) n = WrapDown(n, e, e - l);
        return l <= x && x < n;
      }
      if (n >= s && n < e) return InHalfOpen(x, f, n);
      if (n < s) {
        if (l > s) n = WrapUp(n, s, l - s);
        // A backward wrap crosses two pieces. With start 0, loop start 10, frame 0.5 and rate -1,
        // these are 0 to 0.5 and 9.5 to 10.
        return (s <= x && x < f) || (n <= x && x < l);
      }
      if (e > l) n = WrapDown(n, e, e - l);
      // A forward wrap does the same at the other end. With loop start 10, end 30, frame 29.5 and
      // rate 1, it crosses 29.5 to 30 and 10 to 10.5, so 10 is reported and 30 is not.
      return (f <= x && x < e) || (l <= x && x < n);
    default:
      return false;
  }
}

// ---- Sampling ------------------------------------------------------------------------------------------

float Z3DSampleKeyed(const Z3DKeyTrack& track, const float* values, float frame, float fallback) {
  if (track.mCount == 0) return fallback;
  if (track.mCount == 1) return values[track.mFirst];
  return Keyed(track, values, frame);
}

float Z3DSampleKeyed(const Z3DKeyTrack& track, const std::int16_t* values, float frame, float fallback) {
  if (track.mCount == 0) return fallback;
  if (track.mCount == 1) return values[track.mFirst];
  return Keyed(track, values, frame);
}

void Z3DAnimTransformKey::getTransformAt(float frame, std::uint16_t joint, Z3DTransformInfo& out) const {
  if (joint >= mJointCount) return DefaultTransform(out);
  const Z3DKeyTrack* t = mJoints + 9u * joint;
  for (int axis = 0; axis < 3; ++axis) {
    // The y translation of joint 2 is track 9 x 2 + 3 + 2 = 23. All joints share the three value
    // arrays, and a track's mFirst finds its place in them.
    const Z3DKeyTrack* a = t + 3 * axis;
    out.mScale[axis] = Z3DSampleKeyed(a[0], mScales, frame, 1.0f);
    out.mRotation[axis] =
        a[1].mCount == 0 ? 0 : Rotation(Z3DSampleKeyed(a[1], mRotations, frame, 0.0f), mRotationExponent);
    out.mTranslation[axis] = Z3DSampleKeyed(a[2], mTranslations, frame, 0.0f);
  }
}

void Z3DAnimTransformFull::getTransform(std::uint16_t joint, Z3DTransformInfo& out) const {
  if (joint >= mJointCount) return DefaultTransform(out);
  const Z3DFullTrack* t = mJoints + 9u * joint;
  for (int axis = 0; axis < 3; ++axis) {
    const Z3DFullTrack* a = t + 3 * axis;
    // There is no fallback here: Z3DSampleFull reads a value whatever the count, so each track
    // needs at least one. Rotations are stored at full scale and take no exponent.
    out.mScale[axis] = Z3DSampleFull(a[0], mScales, mFrame);
    out.mRotation[axis] = Z3DSampleFull(a[1], mRotations, mFrame);
    out.mTranslation[axis] = Z3DSampleFull(a[2], mTranslations, mFrame);
  }
}

// Z3DMaterialEntries frees only its index table, so the name table is deleted here, where its type
// is complete.
Z3DAnimColor::~Z3DAnimColor() { delete mEntries.mNames; }

void Z3DAnimColorKey::getColor(std::uint16_t entry, GXColor* out) const {
  // Leaves *out untouched, which calc() relies on to keep the material's own colour.
  if (entry >= mEntries.mCount) return;
  const Z3DKeyTrack* t = mTracks + 4u * entry;
  out->r = ColorComponent(t[0], mValues[0], mFrame);
  out->g = ColorComponent(t[1], mValues[1], mFrame);
  out->b = ColorComponent(t[2], mValues[2], mFrame);
  out->a = ColorComponent(t[3], mValues[3], mFrame);
}

void Z3DAnimColorFull::getColor(std::uint16_t entry, GXColor* out) const {
  if (entry >= mEntries.mCount) return;
  const Z3DFullTrack* t = mTracks + 4u * entry;
  out->r = Z3DSampleFull(t[0], mValues[0], mFrame);
  out->g = Z3DSampleFull(t[1], mValues[1], mFrame);
  out->b = Z3DSampleFull(t[2], mValues[2], mFrame);
  out->a = Z3DSampleFull(t[3], mValues[3], mFrame);
}

float Z3DAnimClusterKey::getWeight(std::uint16_t entry) const {
  return entry < mCount ? Z3DSampleKeyed(mTracks[entry], mWeights, mFrame, 1.0f) : 1.0f;
}

float Z3DAnimClusterFull::getWeight(std::uint16_t entry) const {
  return entry < mCount ? Z3DSampleFull(mTracks[entry], mWeights, mFrame) : 1.0f;
}

Z3DAnimVtxColor::~Z3DAnimVtxColor() {
  // Frees the list arrays only, not the index arrays their elements point to.
  delete[] mLists[0];
  delete[] mLists[1];
}

void Z3DAnimVtxColorKey::getColor(std::uint32_t set, std::uint16_t entry, GXColor* out) const {
  if (set > 1 || entry >= mCount[set]) return;
  // Tracks and counts are separate for each set, but both sets draw on the same four value arrays.
  const Z3DKeyTrack* t = mTracks[set] + 4u * entry;
  out->r = ColorComponent(t[0], mValues[0], mFrame);
  out->g = ColorComponent(t[1], mValues[1], mFrame);
  out->b = ColorComponent(t[2], mValues[2], mFrame);
  out->a = ColorComponent(t[3], mValues[3], mFrame);
}

void Z3DAnimVtxColorFull::getColor(std::uint32_t set, std::uint16_t entry, GXColor* out) const {
  if (set > 1 || entry >= mCount[set]) return;
  const Z3DFullTrack* t = mTracks[set] + 4u * entry;
  out->r = Z3DSampleFull(t[0], mValues[0], mFrame);
  out->g = Z3DSampleFull(t[1], mValues[1], mFrame);
  out->b = Z3DSampleFull(t[2], mValues[2], mFrame);
  out->a = Z3DSampleFull(t[3], mValues[3], mFrame);
}

Z3DAnimTexPattern::~Z3DAnimTexPattern() { delete mEntries.mNames; }

void Z3DAnimTexPattern::getTexNo(std::uint16_t entry, std::uint16_t* out) const {
  // Texture numbers are not interpolated; they switch at whole frames.
  if (entry < mEntries.mCount) *out = Z3DSampleFull(mTracks[entry].mTrack, mValues, mFrame);
}

Z3DAnimTexSRT::~Z3DAnimTexSRT() {
  delete mSets[0].mEntries.mNames;
  delete mSets[1].mEntries.mNames;
}

void Z3DAnimTexSRT::getSRT(float frame, std::uint16_t entry, Z3DTexSRT* out) const {
  const Z3DTexSRTSet& set = mSets[0];
  if (entry >= set.mEntries.mCount) return;
  const Z3DKeyTrack* t = set.mTracks + 9u * entry;
  out->mScaleS = Z3DSampleKeyed(t[0], set.mScales, frame, 1.0f);
  out->mScaleT = Z3DSampleKeyed(t[3], set.mScales, frame, 1.0f);
  // The nine tracks are laid out as for a joint, three axes of scale, rotation and translation. S
  // and T use the first two axes, and the rotation is the third axis's, 3 x 2 + 1 = 7.
  out->mRotation =
      t[7].mCount == 0 ? 0 : Rotation(Z3DSampleKeyed(t[7], set.mRotations, frame, 0.0f), mRotationExponent);
  out->mTransS = Z3DSampleKeyed(t[2], set.mTranslations, frame, 0.0f);
  out->mTransT = Z3DSampleKeyed(t[5], set.mTranslations, frame, 0.0f);
}

void Z3DAnimTexSRT::bindMaterials(const Z3DModelResource& model) {
  mSets[0].mEntries.bind(model);
  // Binding without names would set every index of the second set to 0xFFFF.
  if (mSets[1].mEntries.mNames != nullptr) mSets[1].mEntries.bind(model);
}

Z3DAnimTevReg::~Z3DAnimTevReg() {
  delete mRegisters.mNames;
  delete mKonsts.mNames;
}

void Z3DAnimTevReg::getColorReg(std::uint16_t entry, GXColorS10* out) const {
  if (entry >= mRegisters.mCount) return;
  const Z3DKeyTrack* t = mRegisterTracks[entry].mTracks;
  out->r = RegisterComponent(t[0], mRegisterValues[0], mFrame);
  out->g = RegisterComponent(t[1], mRegisterValues[1], mFrame);
  out->b = RegisterComponent(t[2], mRegisterValues[2], mFrame);
  out->a = RegisterComponent(t[3], mRegisterValues[3], mFrame);
}

void Z3DAnimTevReg::getKonstColor(std::uint16_t entry, GXColor* out) const {
  if (entry >= mKonsts.mCount) return;
  const Z3DKeyTrack* t = mKonstTracks[entry].mTracks;
  out->r = ColorComponent(t[0], mKonstValues[0], mFrame);
  out->g = ColorComponent(t[1], mKonstValues[1], mFrame);
  out->b = ColorComponent(t[2], mKonstValues[2], mFrame);
  out->a = ColorComponent(t[3], mKonstValues[3], mFrame);
}

void Z3DAnimTevReg::bindMaterials(const Z3DModelResource& model) {
  mRegisters.bind(model);
  mKonsts.bind(model);
}

void Z3DMaterialEntries::bind(const Z3DModelResource& model) {
  if (mMaterialIndex == nullptr) return;
  // Each index is rewritten, so binding again to another model leaves nothing of the earlier one.
  for (std::uint32_t i = 0; i < mCount; ++i) {
    const char* name = mNames != nullptr ? mNames->nameAt(i) : nullptr;
    const std::int32_t at = name != nullptr && model.mMaterialNames != nullptr ? model.mMaterialNames->indexOf(name) : -1;
    mMaterialIndex[i] = at >= 0 ? static_cast<std::uint16_t>(at) : 0xFFFF;
  }
}

// ---- Material animator -----------------------------------------------------------------------------

void Z3DMaterialAnimator::init() { *this = Z3DMaterialAnimator(); }

// The channel, TEV and texture-coordinate blocks must all exist, as they are used without a test
// even when no slot is set.
void Z3DMaterialAnimator::calc(Z3DMaterial* material) const {
  Z3DChannelBlock* channel = material->mChannelBlock;
  Z3DTevBlock* tev = material->mTevBlock;
  for (std::uint32_t k = 0; k < 2; ++k) {
    const Z3DColorLink* link = mColor[k];
    const GXColor* current = channel->getMatColor(k);
    // A block returns null for a colour it does not hold; its slot is then skipped.
    if (link == nullptr || current == nullptr) continue;
    GXColor color = *current;
    link->mAnim->getColor(link->mEntry, &color);
    channel->setMatColor(k, color);
  }
  for (std::uint32_t k = 0; k < 8; ++k) {
    if (mTexNo[k] == nullptr) continue;
    std::uint16_t texture = tev->getTexNo(k);
    mTexNo[k]->getTexNo(&texture);
    tev->setTexNo(k, texture);
  }
  for (std::uint32_t k = 0; k < 3; ++k) {
    const Z3DTevRegLink* link = mTevColor[k];
    const GXColorS10* current = tev->getTevColor(k);
    if (link == nullptr || current == nullptr) continue;
    GXColorS10 color = *current;
    link->mAnim->getColorReg(link->mEntry, &color);
    tev->setTevColor(k, color);
  }
  for (std::uint32_t k = 0; k < 4; ++k) {
    const Z3DTevRegLink* link = mKonstColor[k];
    const GXColor* current = tev->getKonstColor(k);
    if (link == nullptr || current == nullptr) continue;
    GXColor color = *current;
    link->mAnim->getKonstColor(link->mEntry, &color);
    tev->setKonstColor(k, color);
  }
  for (std::uint32_t k = 0; k < 8; ++k) {
    const Z3DTexSRTLink* link = mTexMatrix[k];
    Z3DTexMatrix* matrix = material->mTexCoordBlock->getTexMatrix(k);
    if (link == nullptr || matrix == nullptr) continue;
    // Written straight into the matrix, with no copy and no setter; an entry the animation lacks
    // leaves it as it was.
    link->mAnim->getSRT(link->mAnim->mFrame, link->mEntry, &matrix->mInfo.mSRT);
  }
}
