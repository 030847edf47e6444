// Instrument banks: conversion, building, the bank tables and note starts.
#include "Zsound/ZSIBank.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "Zsound/ZSIAudioHeap.h"
#include "Zsound/ZSIChannel.h"
#include "Zsound/ZSIFileSwap.h"
#include "Zsound/ZSIWaveSystem.h"

namespace {

// Turns an instrument bank file into objects on the audio heap and starts notes from them.
// loadBank converts the file's byte order in place, records the bank's id, lets Builder copy the
// records into objects and enters the result in the bank table. startBankNote then asks the chosen
// program to fill a ZSIKeyInfo and sets up a channel from it. initBankTables has to run first,
// because with a table count of 0 every index and id is refused. Conversion and building walk the
// same file offsets, so a layout change must be made in both.
constexpr std::uint32_t kInstrumentMin = 44;
constexpr std::uint32_t kKeyRegionMin = 8;
constexpr std::uint32_t kVelocityRegionMin = 16;
constexpr std::uint32_t kOscillatorMin = 24;
constexpr std::uint32_t kEffectMin = 12;
constexpr std::uint32_t kPercussionMin = 648;
constexpr std::uint32_t kPercussionEntryMin = 20;
constexpr std::uint32_t kRegionsMax = 128;
// 128 instrument offsets start at byte 36 and 12 percussion offsets at byte 948, so the last of
// them ends at byte 996.
constexpr std::uint32_t kInstrumentTable = 36;
constexpr std::uint32_t kPercussionTable = 948;
constexpr std::uint32_t kPointSize = 6;

// Bank tables; written at start-up on the game thread, read by the audio thread afterwards.
struct Tables {
  ZSIBank** banks = nullptr;
  std::uint16_t* ids = nullptr;
  std::uint32_t count = 0;
  std::uint32_t memoryUsed = 0;
};
Tables sTables;

std::uint32_t sRandomState = 0;

template <typename T>
T* New() {
  // Yields null when the heap is full, so each caller has to test the result.
  void* p = audioAlloc(sizeof(T));
  return p != nullptr ? new (p) T() : nullptr;
}

template <typename T>
T* NewArray(std::uint32_t n) {
  // Null stands for an empty request as well as a full heap. Callers that read null as a full heap
  // must therefore ask for at least one item.
  if (n == 0) return nullptr;
  void* p = audioAlloc(static_cast<std::uint32_t>(sizeof(T) * n));
  if (p == nullptr) return nullptr;
  T* items = static_cast<T*>(p);
  for (std::uint32_t i = 0; i < n; ++i) new (&items[i]) T();
  return items;
}

// ---- conversion ----

void ConvertTable(ZSIFileSwap& s, std::uint32_t offset) {
  if (!s.enter(offset, kPointSize)) return;
  for (std::uint32_t at = offset; s.fits(at, kPointSize); at += kPointSize) {
    // The mode is tested as it was before conversion (big-endian).
    const bool last = s.fits(at, 2) && static_cast<std::int16_t>(s.half(at)) > 10;
    s.half(at + 2);
    s.half(at + 4);
    // The end point is converted before the loop stops, because Builder::table copies it along
    // with the others.
    if (last) break;
  }
}

void ConvertOscillator(ZSIFileSwap& s, std::uint32_t offset) {
  if (!s.enter(offset, kOscillatorMin)) return;
  // The target at offset 0 is a single byte and needs no swap. The words at 8 and 12 are requested
  // again just below, which relies on word swapping a value only once and returning the converted
  // value each time.
  for (std::uint32_t w : {4u, 8u, 12u, 16u, 20u}) s.word(offset + w);
  ConvertTable(s, s.word(offset + 8));
  ConvertTable(s, s.word(offset + 12));
}

void ConvertEffect(ZSIFileSwap& s, std::uint32_t offset) {
  if (!s.enter(offset, kEffectMin)) return;
  s.word(offset + 4);
  s.word(offset + 8);
}

void ConvertVelocityRegions(ZSIFileSwap& s, std::uint32_t countAt) {
  // The count is followed directly by that many offsets. Key regions keep it at byte 4 and
  // percussion entries at byte 16, which is why the position is passed in.
  const std::uint32_t count = std::min(s.word(countAt), kRegionsMax);
  for (std::uint32_t v = 0; v < count; ++v) {
    const std::uint32_t at = s.word(countAt + 4 + 4 * v);
    if (!s.enter(at, kVelocityRegionMin)) continue;
    s.word(at + 4);
    s.word(at + 8);
    s.word(at + 12);
  }
}

void ConvertInstrument(ZSIFileSwap& s, std::uint32_t offset) {
  if (!s.enter(offset, kInstrumentMin)) return;
  s.word(offset + 8);
  s.word(offset + 12);
  // Two oscillator offsets at 16, two random effects at 24 and two sense effects at 32 lead up to
  // the region count at 40, with the region offsets from 44 on. Each offset must be converted
  // before the record it points to can be found.
  for (std::uint32_t j = 0; j < 2; ++j) ConvertOscillator(s, s.word(offset + 16 + 4 * j));
  for (std::uint32_t j = 0; j < 2; ++j) ConvertEffect(s, s.word(offset + 24 + 4 * j));
  for (std::uint32_t j = 0; j < 2; ++j) ConvertEffect(s, s.word(offset + 32 + 4 * j));
  const std::uint32_t regions = std::min(s.word(offset + 40), kRegionsMax);
  for (std::uint32_t k = 0; k < regions; ++k) {
    const std::uint32_t at = s.word(offset + 44 + 4 * k);
    if (!s.enter(at, kKeyRegionMin)) continue;
    ConvertVelocityRegions(s, at + 4);
  }
}

void ConvertPercussion(ZSIFileSwap& s, std::uint32_t offset) {
  if (!s.enter(offset, kPercussionMin)) return;
  const std::uint32_t tag = s.word(offset);
  // The 128 entry offsets fill bytes 136 to 647, which is why a set needs at least 648 bytes. An
  // extended set goes on with 128 pan bytes from 648 and 128 release times of two bytes from 776.
  for (std::uint32_t k = 0; k < 128; ++k) {
    const std::uint32_t at = s.word(offset + 136 + 4 * k);
    if (!s.enter(at, kPercussionEntryMin)) continue;
    s.word(at);
    s.word(at + 4);
    ConvertEffect(s, s.word(at + 8));
    ConvertEffect(s, s.word(at + 12));
    ConvertVelocityRegions(s, at + 16);
  }
  // "PER2" read back in host order.
  std::uint8_t bytes[4];
  std::memcpy(bytes, &tag, 4);
  const bool extended = bytes[0] == '2' && bytes[1] == 'R' && bytes[2] == 'E' && bytes[3] == 'P';
  if (extended) {
    for (std::uint32_t k = 0; k < 128; ++k) s.half(offset + 776 + 2 * k);
  }
}

// Expects a converted file, since the tag is compared with its bytes reversed. The whole extension
// must lie inside the file too, 776 + 256 = 1032 bytes, or the set is read as a plain one.
bool IsExtendedPercussion(const ZSIFileView& f, std::uint32_t offset) {
  const std::uint32_t tag = f.u32(offset);
  std::uint8_t bytes[4];
  std::memcpy(bytes, &tag, 4);
  return bytes[0] == '2' && bytes[1] == 'R' && bytes[2] == 'E' && bytes[3] == 'P' && f.fits(offset, 776 + 256);
}

// ---- building ----

struct Builder {
  ZSIFileView f;
  // Oscillator definitions already built, by file offset, for sharing between instruments.
  std::uint32_t sharedOffsets[256] = {};
  ZSIOscillatorDef* sharedDefs[256] = {};
  std::uint32_t sharedCount = 0;
  // An unusable record only raises this count and building goes on without it. A full heap sets
  // failed instead, which ends the loops in buildBank.
  std::uint32_t skipped = 0;
  bool failed = false;

  template <typename T>
  T* make() {
    T* p = New<T>();
    if (p == nullptr) failed = true;
    return p;
  }

  // Copies a point table up to and including its end point. Offset 0 means the oscillator has no
  // such table and is not counted as skipped.
  const ZSIOscPoint* table(std::uint32_t offset, std::uint16_t* count) {
    *count = 0;
    if (offset == 0) return nullptr;
    if (!f.record(offset, kPointSize)) {
      ++skipped;
      return nullptr;
    }
    std::uint32_t n = 0;
    while (f.fits(offset + n * kPointSize, kPointSize)) {
      ++n;
      if (static_cast<std::int16_t>(f.u16(offset + (n - 1) * kPointSize)) >= kOscTableEnd) break;
    }
    // The spare element leaves room for an end point. If the file stops after three points without
    // one, n is 3, four elements are allocated and the count becomes 4.
    ZSIOscPoint* points = NewArray<ZSIOscPoint>(n + 1);
    if (points == nullptr) {
      failed = true;
      return nullptr;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t at = offset + i * kPointSize;
      points[i] = {static_cast<std::int16_t>(f.u16(at)), static_cast<std::int16_t>(f.u16(at + 2)),
                   static_cast<std::int16_t>(f.u16(at + 4))};
    }
    // A table cut off by the end of the file gets its end point here.
    if (n == 0 || points[n - 1].mMode < kOscTableEnd) points[n++] = {15, 0, 0};
    *count = static_cast<std::uint16_t>(n);
    return points;
  }

  ZSIOscillatorDef* oscillator(std::uint32_t offset) {
    // An offset used by an earlier instrument returns the same definition, so the result may be
    // shared and must not be changed for one instrument alone.
    for (std::uint32_t i = 0; i < sharedCount; ++i) {
      if (sharedOffsets[i] == offset) return sharedDefs[i];
    }
    if (!f.record(offset, kOscillatorMin)) {
      ++skipped;
      return nullptr;
    }
    ZSIOscillatorDef* d = make<ZSIOscillatorDef>();
    if (d == nullptr) return nullptr;
    d->mTarget = f.u8(offset);
    d->mRate = f.f32(offset + 4);
    d->mAttack = table(f.u32(offset + 8), &d->mAttackCount);
    d->mRelease = table(f.u32(offset + 12), &d->mReleaseCount);
    d->mScale = f.f32(offset + 16);
    d->mOffset = f.f32(offset + 20);
    return d;
  }

  ZSIEffect* randomEffect(std::uint32_t offset) {
    if (offset == 0) return nullptr;
    if (!f.record(offset, kEffectMin)) {
      ++skipped;
      return nullptr;
    }
    ZSIRandEffect* e = make<ZSIRandEffect>();
    if (e == nullptr) return nullptr;
    e->mTarget = f.u8(offset);
    e->mCentre = f.f32(offset + 4);
    e->mSpread = f.f32(offset + 8);
    return e;
  }

  ZSIEffect* senseEffect(std::uint32_t offset) {
    if (offset == 0) return nullptr;
    if (!f.record(offset, kEffectMin)) {
      ++skipped;
      return nullptr;
    }
    ZSISenseEffect* e = make<ZSISenseEffect>();
    if (e == nullptr) return nullptr;
    e->mTarget = f.u8(offset);
    const std::uint8_t source = f.u8(offset + 1);
    // Any other source becomes 0, for which getValue uses an input of 0 whatever the key and
    // velocity.
    e->mSource = source == 1 || source == 2 ? source : 0;
    // The limit keeps 127 - centre from going negative in getValue, where 127 itself selects the
    // branch without a centre.
    e->mCentre = std::min<std::uint8_t>(f.u8(offset + 2), 127);
    e->mLow = f.f32(offset + 4);
    e->mHigh = f.f32(offset + 8);
    return e;
  }

  // Velocity regions whose count word is at `countAt`.
  ZSIVelocityRegion* velocities(std::uint32_t countAt, std::uint32_t* count) {
    const std::uint32_t n = std::min(f.u32(countAt), kRegionsMax);
    *count = 0;
    // The whole offset list must lie inside the file; if it does not, no region is built and the
    // list counts as one skipped item.
    if (n == 0 || !f.fits(countAt + 4, 4 * n)) {
      if (n != 0) ++skipped;
      return nullptr;
    }
    ZSIVelocityRegion* regions = NewArray<ZSIVelocityRegion>(n);
    if (regions == nullptr) {
      failed = true;
      return nullptr;
    }
    std::uint32_t built = 0;
    for (std::uint32_t v = 0; v < n; ++v) {
      const std::uint32_t at = f.u32(countAt + 4 + 4 * v);
      if (!f.record(at, kVelocityRegionMin)) {
        ++skipped;
        continue;
      }
      // Usable regions are packed to the front, so a skipped one leaves no gap. If the second of
      // three is unusable, the third moves to place 1 and the count is 2.
      ZSIVelocityRegion& r = regions[built++];
      r.mHighVelocity = f.u8(at);
      // Only the low 16 bits are the wave id used for the lookup in startBankNote.
      r.mWaveId = f.u32(at + 4) & 0xFFFF;
      r.mVolume = f.f32(at + 8);
      r.mPitch = f.f32(at + 12);
    }
    *count = built;
    return regions;
  }

  ZSIInstrument* instrument(std::uint32_t offset) {
    if (!f.record(offset, kInstrumentMin)) {
      ++skipped;
      return nullptr;
    }
    ZSIInstrument* in = make<ZSIInstrument>();
    if (in == nullptr) return nullptr;
    in->mVolume = f.f32(offset + 8);
    in->mPitch = f.f32(offset + 12);
    for (std::uint32_t j = 0; j < 2; ++j) {
      const std::uint32_t at = f.u32(offset + 16 + 4 * j);
      if (at == 0) continue;
      // Packed like the regions: when the first offset is 0, the second oscillator takes slot 0.
      if (ZSIOscillatorDef* d = oscillator(at)) in->mOscillators[in->mOscillatorCount++] = d;
    }
    // These slots are fixed, random effects in 0 and 1 and sense effects in 2 and 3. A missing
    // effect stays null, and ApplyEffects steps over it.
    in->mEffects[0] = randomEffect(f.u32(offset + 24));
    in->mEffects[1] = randomEffect(f.u32(offset + 28));
    in->mEffects[2] = senseEffect(f.u32(offset + 32));
    in->mEffects[3] = senseEffect(f.u32(offset + 36));
    const std::uint32_t regions = std::min(f.u32(offset + 40), kRegionsMax);
    if (regions != 0 && f.fits(offset + 44, 4 * regions)) {
      in->mKeyRegions = NewArray<ZSIKeyRegion>(regions);
      if (in->mKeyRegions == nullptr) {
        failed = true;
        // The instrument is handed back without regions. buildBank still enters it, and its loop
        // then ends because failed is set.
        return in;
      }
      for (std::uint32_t k = 0; k < regions; ++k) {
        const std::uint32_t at = f.u32(offset + 44 + 4 * k);
        if (!f.record(at, kKeyRegionMin)) {
          ++skipped;
          continue;
        }
        ZSIKeyRegion& r = in->mKeyRegions[in->mKeyRegionCount++];
        r.mHighKey = f.u8(at);
        r.mVelocities = velocities(at + 4, &r.mVelocityCount);
      }
    } else if (regions != 0) {
      ++skipped;
    }
    return in;
  }

  // Remembers the instrument's oscillator offsets once it is complete, for later instruments.
  void share(std::uint32_t offset, const ZSIInstrument* in) {
    std::uint32_t built = 0;
    // With 256 definitions remembered, no more are added. Later instruments then build their own
    // copies, which costs heap but does not alter the sound.
    for (std::uint32_t j = 0; j < 2 && sharedCount < 256; ++j) {
      const std::uint32_t at = f.u32(offset + 16 + 4 * j);
      if (at == 0 || built >= in->mOscillatorCount) continue;
      ZSIOscillatorDef* d = in->mOscillators[built++];
      bool known = false;
      for (std::uint32_t i = 0; i < sharedCount; ++i) known = known || sharedOffsets[i] == at;
      if (!known) {
        sharedOffsets[sharedCount] = at;
        sharedDefs[sharedCount++] = d;
      }
    }
  }

  ZSIPercussionSet* percussion(std::uint32_t offset) {
    if (!f.record(offset, kPercussionMin)) {
      ++skipped;
      return nullptr;
    }
    ZSIPercussionSet* set = make<ZSIPercussionSet>();
    if (set == nullptr) return nullptr;
    const bool extended = IsExtendedPercussion(f, offset);
    for (std::uint32_t k = 0; k < 128; ++k) {
      const std::uint32_t at = f.u32(offset + 136 + 4 * k);
      if (at == 0) continue;
      if (!f.record(at, kPercussionEntryMin)) {
        ++skipped;
        continue;
      }
      ZSIPercussionEntry* e = make<ZSIPercussionEntry>();
      // Entries built so far are kept, and the set is returned with the remaining keys left empty.
      if (e == nullptr) return set;
      e->mVolume = f.f32(at);
      e->mPitch = f.f32(at + 4);
      if (extended) {
        // Maps the byte range 0 to 127 onto 0 to 1, so 64 becomes about 0.504. Sets without the
        // extension keep the entry's default pan and release time.
        e->mPan = static_cast<float>(f.u8(offset + 648 + k)) / 127.0f;
        e->mReleaseTime = f.u16(offset + 776 + 2 * k);
      }
      ZSIEffect* r0 = randomEffect(f.u32(at + 8));
      ZSIEffect* r1 = randomEffect(f.u32(at + 12));
      if (r0 != nullptr) e->mEffects[e->mEffectCount++] = r0;
      if (r1 != nullptr) e->mEffects[e->mEffectCount++] = r1;
      e->mVelocities = velocities(at + 16, &e->mVelocityCount);
      set->mEntries[k] = e;
    }
    return set;
  }
};

// Takes the first region whose upper limit reaches the velocity, so regions must be in ascending
// order. With limits of 40, 90 and 127, velocity 64 picks the second. Above the last limit it
// returns false and leaves info as it was.
bool FindVelocity(const ZSIVelocityRegion* regions, std::uint32_t count, std::int32_t velocity, ZSIKeyInfo* info) {
  for (std::uint32_t v = 0; v < count; ++v) {
    if (regions[v].mHighVelocity >= velocity) {
      info->mVolume *= regions[v].mVolume;
      info->mPitch *= regions[v].mPitch;
      info->mWaveId = regions[v].mWaveId;
      return true;
    }
  }
  return false;
}

void ApplyEffects(ZSIEffect* const* effects, std::uint32_t count, std::int32_t key, std::int32_t velocity,
                  ZSIKeyInfo* info) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (effects[i] == nullptr) continue;
    // The value is fetched before the target is looked at, so a random effect advances the shared
    // random state even if its target is unknown.
    const float v = effects[i]->getValue(key, velocity);
    switch (effects[i]->mTarget) {
      // Volume and pitch effects multiply, so several of them add up in strength. For pan, send
      // and surround the last effect replaces the ones before it.
      case 0: info->mVolumeFactor *= v; break;
      case 1: info->mPitchFactor *= v; break;
      case 2: info->mEffectPan = v; break;
      case 3: info->mEffectSendByEffect = v; break;
      case 4: info->mSurroundByEffect = v; break;
      default: break;
    }
  }
}

}  // namespace

// ---- effects and key information ----

float ZSIRandEffect::getValue(std::int32_t, std::int32_t) {
  // A linear congruential step that relies on unsigned wraparound. The one state serves every
  // random effect, so the values a note gets depend on all the notes looked up before it.
  sRandomState = sRandomState * 1664525u + 1013904223u;
  // The top 23 bits become the mantissa of a float from 1 up to 2, and subtracting 1 leaves u from
  // 0 up to 1. The result then lies between about centre - spread and centre + spread. From state
  // 0 the first u is about 0.236, so centre 1 and spread 0.1 give about 0.947.
  const std::uint32_t bits = 0x3F800000u | (sRandomState >> 9);
  float u;
  std::memcpy(&u, &bits, 4);
  u -= 1.0f;
  return (2.0f * u - 0.9999999f) * mSpread + mCentre;
}

float ZSISenseEffect::getValue(std::int32_t key, std::int32_t velocity) {
  const float a = mSource == 2 ? static_cast<float>(key) : mSource == 1 ? static_cast<float>(velocity) : 0.0f;
  const float c = mCentre;
  // With a centre inside the range, two straight lines meet at 1. For centre 60, low 0.5 and high
  // 2, input 0 gives 0.5, 60 gives 1 and 127 gives 2. Centres 0 and 127 use a single line from low
  // to high, which also avoids dividing by zero.
  if (mCentre != 0 && mCentre != 127) {
    if (a >= c) return (a - c) / (127.0f - c) * (mHigh - 1.0f) + 1.0f;
    return a / c * (1.0f - mLow) + mLow;
  }
  return (mHigh - mLow) * a / 127.0f + mLow;
}

// Volume and pitch are multiplied into info, so it must come in with its initial values and not be
// reused from another note. A false result can leave it partly changed.
bool ZSIInstrument::getKeyInfo(std::int32_t key, std::int32_t velocity, ZSIKeyInfo* info) {
  info->mKind = 0;
  info->mPercussion = 0;
  info->mOscillators = mOscillators;
  info->mOscillatorCount = mOscillatorCount;
  info->mVolume *= mVolume;
  info->mPitch *= mPitch;
  ApplyEffects(mEffects, mEffectCount, key, velocity, info);
  for (std::uint32_t k = 0; k < mKeyRegionCount; ++k) {
    // Key regions must be in ascending order, as the first one that reaches the key decides. If it
    // has no region for the velocity, later key regions are not tried.
    if (mKeyRegions[k].mHighKey >= key) {
      info->mKeyRegion = static_cast<std::int32_t>(k);
      return FindVelocity(mKeyRegions[k].mVelocities, mKeyRegions[k].mVelocityCount, velocity, info);
    }
  }
  return false;
}

namespace {
// The one oscillator list of every percussion note, rewritten on each call.
ZSIOscillatorDef sPercussionOscillator;
ZSIOscillatorDef* sPercussionList[1] = {&sPercussionOscillator};
}  // namespace

bool ZSIPercussionSet::getKeyInfo(std::int32_t key, std::int32_t velocity, ZSIKeyInfo* info) {
  // The check keeps the index inside the 128 entries, since the key comes from the caller
  // unchecked.
  if (key < 0 || key > 127) return false;
  const ZSIPercussionEntry* e = mEntries[key];
  if (e == nullptr) return false;
  info->mKind = 0;
  info->mPercussion = 1;
  // Volume and pitch scale what info already holds, whereas pan and release time replace it.
  info->mVolume *= e->mVolume;
  info->mPitch *= e->mPitch;
  info->mPan = e->mPan;
  info->mReleaseTime = e->mReleaseTime;
  sPercussionOscillator = ZSIOscillatorDef{};
  info->mOscillators = sPercussionList;
  info->mOscillatorCount = 1;
  ApplyEffects(e->mEffects, e->mEffectCount, key, velocity, info);
  return FindVelocity(e->mVelocities, e->mVelocityCount, velocity, info);
}

const float* keyPitchTable() { return channelKeyPitchTable(); }

// ---- conversion and building ----

bool convertBankFile(std::uint8_t* data, std::uint32_t size) {
  if (!zsiFileNeedsConversion(data, size, "IBNK", kBankMinSize, kBankMaxSize)) return false;
  std::uint32_t declared;
  // The declared size is needed as a limit before the swapper exists, so it is swapped by hand in
  // a copy; s.word(4) then converts the field itself. The smaller size counts: a file that
  // declares 5000 bytes in a buffer of 4096 is handled up to 4096.
  std::memcpy(&declared, data + 4, 4);
  declared = __builtin_bswap32(declared);
  ZSIFileSwap s(data, std::min(declared, size));
  s.word(4);
  for (std::uint32_t at = 8; at < 36; at += 4) s.word(at);
  for (std::uint32_t i = 0; i < 128; ++i) ConvertInstrument(s, s.word(kInstrumentTable + 4 * i));
  for (std::uint32_t j = 0; j < 12; ++j) ConvertPercussion(s, s.word(kPercussionTable + 4 * j));
  zsiFileMarkConverted(data);
  return true;
}

// Expects data that is already converted. Null means that the data is too short or that there was
// no room for the bank object itself; if the heap runs out later, the partial bank is returned.
// Values and point tables are copied, so nothing in the result points into data.
ZSIBank* buildBank(const std::uint8_t* data, std::uint32_t size) {
  const std::uint32_t n = zsiFileBuildSize(data, size);
  if (n < kBankMinSize) {
    std::printf("bank: %u bytes of data is less than a bank header (%u)\n", n, kBankMinSize);
    return nullptr;
  }
  Builder b{{data, n}};
  ZSIBank* bank = b.make<ZSIBank>();
  if (bank == nullptr) return nullptr;
  for (std::uint32_t i = 0; i < 128 && !b.failed; ++i) {
    const std::uint32_t at = b.f.u32(kInstrumentTable + 4 * i);
    if (at == 0) continue;
    ZSIInstrument* in = b.instrument(at);
    if (in == nullptr) continue;
    b.share(at, in);
    bank->mPrograms[i] = in;
  }
  for (std::uint32_t j = 0; j < 12 && !b.failed; ++j) {
    const std::uint32_t at = b.f.u32(kPercussionTable + 4 * j);
    if (at != 0) bank->mPrograms[kBankFirstPercussion + j] = b.percussion(at);
  }
  if (b.skipped != 0) {
    std::printf("bank: %u records lie outside the %u bytes of the file and were left out\n", b.skipped, n);
  }
  if (b.failed) std::printf("bank: the audio heap ran out while building; the bank is incomplete\n");
  return bank;
}

void initBankTables(std::uint32_t count) {
  sTables.banks = static_cast<ZSIBank**>(audioAlloc(sizeof(ZSIBank*) * count));
  sTables.ids = static_cast<std::uint16_t*>(audioAlloc(sizeof(std::uint16_t) * count));
  if (sTables.banks == nullptr || sTables.ids == nullptr) {
    std::printf("initBankTables: the audio heap has no room for %u banks\n", count);
    // Going back to a count of 0 makes every later lookup answer as if no bank existed, so a half
    // allocated table is never used.
    sTables = Tables{};
    return;
  }
  std::fill(sTables.banks, sTables.banks + count, nullptr);
  // 0xFFFF marks an id with no bank index.
  std::fill(sTables.ids, sTables.ids + count, 0xFFFF);
  sTables.count = count;
}

std::uint32_t bankTableCount() { return sTables.count; }

bool loadBank(std::uint32_t index, std::uint8_t* data, std::uint32_t size) {
  if (index >= sTables.count) {
    std::printf("loadBank: bank index %u is outside the table of %u\n", index, sTables.count);
    return false;
  }
  // The result is not needed, because the size check below decides whether the data can be used.
  convertBankFile(data, size);
  if (zsiFileBuildSize(data, size) < kBankMinSize) {
    std::printf("loadBank: %u bytes is no bank file\n", size);
    return false;
  }
  std::uint32_t id;
  // Reads the id in host order, so this has to come after the conversion.
  std::memcpy(&id, data + 8, 4);
  setBankIdMap(id, index);
  const std::int32_t before = audioHeapFreeSize();
  ZSIBank* bank = buildBank(data, size);
  // Measures the build by the drop in free heap, including what a failed build took: a fall from
  // 100000 to 88000 bytes adds 12000.
  sTables.memoryUsed += static_cast<std::uint32_t>(before - audioHeapFreeSize());
  if (bank == nullptr) return false;
  sTables.banks[index] = bank;
  return true;
}

void setBank(std::uint32_t index, ZSIBank* bank) {
  if (index < sTables.count) sTables.banks[index] = bank;
}

ZSIBank* getBank(std::uint32_t index) { return index < sTables.count ? sTables.banks[index] : nullptr; }

void setBankIdMap(std::uint32_t id, std::uint32_t index) {
  // Only the low 16 bits identify the bank, so 0x00010003 is entered under 3. The table's count
  // limits ids as well as indexes.
  const std::uint32_t key = id & 0xFFFF;
  if (key == 0xFFFF) return;
  // Index 0xFFFF is let through although it is no table entry, so that a caller can clear an id's
  // mapping.
  if (key >= sTables.count || (index >= sTables.count && index != 0xFFFF)) {
    std::printf("bank id %u (index %u) is outside the bank table of %u; it is not recorded\n", key, index,
                sTables.count);
    return;
  }
  sTables.ids[key] = static_cast<std::uint16_t>(index);
}

std::uint32_t bankIndexOfId(std::uint32_t id) {
  const std::uint32_t key = id & 0xFFFF;
  return key < sTables.count ? sTables.ids[key] : 0xFFFF;
}

bool setBankWaveSystem(std::uint32_t bankIndex, std::uint32_t waveSystemIndex) {
  ZSIBank* bank = getBank(bankIndex);
  ZSIWaveSystemBase* system = getWaveSystem(waveSystemIndex);
  if (bank == nullptr || system == nullptr) return false;
  // The link is kept in the bank object, so the bank must be in the table before this call, and an
  // object that replaces it does not take the link over.
  bank->mWaveSystem = system;
  return true;
}

std::uint32_t bankMemoryUsed() { return sTables.memoryUsed; }

// ---- notes ----

namespace {

// The built-in definition of oscillator sources: their release table fades over 10 units.
constexpr ZSIOscPoint kBuiltinRelease[2] = {{1, 10, 0}, {15, 0, 0}};
const ZSIOscillatorDef kBuiltinOscillator{0, 1.0f, nullptr, kBuiltinRelease, 1.0f, 0.0f, 0, 2};

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

Channel* startBankNote(ChannelGroup* group, std::uint32_t bankIndex, std::uint32_t program, std::uint32_t key,
                       std::uint32_t velocity, std::int32_t timeout) {
  const float* pitches = keyPitchTable();
  // Used squared for the note volume, so velocity 64 gives about 0.504 and then 0.254 of full
  // volume.
  const float velocityRatio = static_cast<float>(velocity) / 127.0f;
  // Programs from this number on play a built-in oscillator and need neither a bank nor a wave;
  // the distance from the first such program selects the source.
  if (program >= kBankFirstOscillatorProgram) {
    Channel* c = channelAcquire(group, 0);
    if (c == nullptr) return nullptr;
    c->mSourceKind = kSourceOscillator;
    c->mSource = program - kBankFirstOscillatorProgram;
    c->mVelocity = static_cast<std::uint8_t>(velocity);
    c->mKey = static_cast<std::uint8_t>(key);
    c->mTuning = 16736.015625f / kDspSampleRate;
    c->mKeyPitch = c->mTuning * pitches[std::min<std::uint32_t>(key, 127)];
    c->mInstrumentVolume = 1.0f;
    c->mNoteVolume = velocityRatio * velocityRatio;
    c->mPan[0] = c->mPan[1] = 0.5f;
    c->mSend[0] = c->mSend[1] = 0.0f;
    c->mSurround[0] = c->mSurround[1] = 0.0f;
    c->mOscPitch = c->mOscVolume = 1.0f;
    channelStartOscillator(c, 0, &kBuiltinOscillator);
    return channelStart(c, timeout) != 0 ? c : nullptr;
  }
  ZSIBank* bank = getBank(bankIndex);
  if (bank == nullptr) return nullptr;
  ZSIProgram* p = bank->getProgram(program);
  if (p == nullptr) return nullptr;
  ZSIKeyInfo info;
  // Every lookup that can fail is done before channelAcquire, so a missing region, wave system,
  // wave or address does not leave a channel taken.
  if (!p->getKeyInfo(static_cast<std::int32_t>(key), static_cast<std::int32_t>(velocity), &info)) return nullptr;
  if (bank->mWaveSystem == nullptr) return nullptr;
  ZSIWave* wave = bank->mWaveSystem->getWave(info.mWaveId);
  if (wave == nullptr) return nullptr;
  const ZSIWaveInfo* w = wave->getInfo();
  const std::uint32_t address = wave->getAddress();
  if (address == 0) return nullptr;
  // Packs bank and program into one number: bank 2 with program 5 gives 0x205.
  Channel* c = channelAcquire(group, static_cast<std::int32_t>(bankIndex << 8 | program));
  if (c == nullptr) return nullptr;
  c->mWave = w;
  c->mSource = address;
  c->mSourceKind = info.mKind;
  c->mVelocity = static_cast<std::uint8_t>(velocity);
  c->mKey = static_cast<std::uint8_t>(key);
  // Leaves out the key and the effects' pitch factor, because tieBankNote starts from this value
  // again for a new key. A wave recorded at half the DSP's rate with pitch 1 gives 0.5.
  c->mTuning = w->mSampleRate / kDspSampleRate * info.mPitch;
  c->mKeyPitch = c->mTuning * info.mPitchFactor;
  if (info.mPercussion == 0) {
    // Entry 60 belongs to the wave's own base key, so key 67 on a base key of 55 reads entry 72.
    // Percussion skips this and keeps the pitch of its entry whatever the key.
    const std::int32_t index = static_cast<std::int32_t>(key) - w->mBaseKey + 60;
    c->mKeyPitch *= pitches[std::clamp(index, 0, 127)];
  }
  c->mInstrumentVolume = info.mVolume;
  c->mNoteVolume = velocityRatio * velocityRatio * info.mVolume * info.mVolumeFactor;
  // Index 0 holds the program's own values and index 1 those set by effects. Only pan and send at
  // index 0 are limited to 0 to 1 here.
  c->mPan[0] = Clamp01(info.mPan);
  c->mSend[0] = Clamp01(info.mEffectSend);
  c->mSurround[0] = info.mSurround;
  c->mPan[1] = info.mEffectPan;
  c->mSend[1] = info.mEffectSendByEffect;
  c->mSurround[1] = info.mSurroundByEffect;
  c->mOscPitch = c->mOscVolume = 1.0f;
  // No more than four oscillators are started, whatever count the program reports.
  for (std::uint32_t i = 0; i < info.mOscillatorCount && i < 4; ++i) channelStartOscillator(c, i, info.mOscillators[i]);
  channelSetReleaseTime(c, 0, info.mReleaseTime);
  return channelStart(c, timeout) != 0 ? c : nullptr;
}

void tieBankNote(Channel* c, std::uint32_t key, std::uint32_t velocity, std::int32_t timeout) {
  // Only a channel whose first timeout is -1 can be tied; any other is left as it is. The channel
  // keeps its wave and oscillators and gets a new timeout, key and velocity.
  if (c == nullptr || c->mTimeout1 != -1) return;
  c->mTimeout1 = c->mTimeout2 = timeout;
  std::int32_t index = static_cast<std::int32_t>(key);
  if (c->mSourceKind != kSourceOscillator && c->mWave != nullptr) {
    index = static_cast<std::int32_t>(key) - c->mWave->mBaseKey + 60;
    // Together with the upper limit below, this keeps the table index within 0 to 127 for keys far
    // from the base key.
    if (index <= 0) index = 0;
  }
  c->mKeyPitch = c->mTuning * keyPitchTable()[std::min(index, 127)];
  c->mVelocity = static_cast<std::uint8_t>(velocity);
  c->mKey = static_cast<std::uint8_t>(key);
  const float ratio = static_cast<float>(velocity) / 127.0f;
  // Built from the instrument volume, which was stored without the effects' volume factor, just as
  // mTuning holds the pitch without theirs.
  c->mNoteVolume = c->mInstrumentVolume * ratio * ratio;
}
