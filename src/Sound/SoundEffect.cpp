// The start helpers, ground-sound and variant rules, random-volume table, sound-source groups,
// point sets and the effect table.
#include "Sound/SoundEffect.h"

#include <algorithm>
#include <cmath>

#include "Sound/Bgm.h"
#include "Sound/RSound.h"
#include "Sound/RepeatSound.h"
#include "Sound/SoundCurve.h"
#include "Zcore/ZCOHeap.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/ActorHelpers.h"
#include "port/console/mtx/mtx.h"

// Starts sound effects by id and applies the rules that decide which id is really played.
// Positioned starts meet in startSoundCore, which tests the stage, swaps ground sounds, picks a
// variant and hands the result to the manager; startSoundNoPos goes to the manager directly with a
// shorter set of rules. Source groups and point sets are layered on top and start their sounds
// through these helpers, apart from one shared sound. buildEffectTable fills the lists and curves
// used here, so it has to run before groups are reserved or stepped.
const ZSIEmitter kNoPositionMarker{};
// The first number is mFactor, the second mBase. While the factor is 1.0, sound 8199 keeps pitch
// 0.9 at every age; a factor of 1.1 would give 0.9 * 1.1^2 = 1.089 at age 2.
SoundPitchPair gRisingPitch{1.0f, 0.9f};

namespace {

constexpr std::uint32_t kFootstep = 6176;
constexpr std::uint32_t kRideFootstep = 6466;
constexpr std::uint32_t kRideLanding = 6467;
constexpr std::uint32_t kSpeakerTest = 18462;
// Sound effects of categories 2-15, music and streams: the ones a stage's zones and rooms cut off.
constexpr std::uint32_t kZonedSounds = 0xC000E000;

// Indexed by the special ground number minus 1. Grounds 5, 6 and 7 reuse the ids of grounds 3, 4
// and 1, and each entry of the 6180 row is the 6176 entry plus 2.
constexpr std::uint32_t kGround6176[7] = {6436, 6440, 6444, 6448, 6444, 6448, 6436};
constexpr std::uint32_t kGround6180[7] = {6438, 6442, 6446, 6450, 6446, 6450, 6438};

// A static inside a function is built on the first call, so a table can be appended whatever the
// order in which globals are initialized. SourceGroups works the same way.
ZSPPtrList& VolumeTables() {
  static ZSPPtrList list;
  return list;
}
ZSPPtrList& SourceGroups() {
  static ZSPPtrList list;
  return list;
}

// 0xFFFFFFFF stands for no info. It has every bit set, so callers must compare against it before
// they trust a single flag bit.
std::uint32_t InfoOf(std::uint32_t id) {
  RSound* sound = RSound::instance();
  return sound != nullptr ? sound->getSoundInfo(id) : 0xFFFFFFFFu;
}

// 255 without the sound system matches neither stage 7 nor stage 8, so the stage rules are
// skipped.
std::uint8_t StageOfSound() {
  const RSound* sound = RSound::instance();
  return sound != nullptr ? sound->mStage.load() : 255;
}

Vec Raised(const Vec& p) { return {p.x, p.y + 75.0f, p.z}; }

// The manager's start by the kinds of source and slot.
ZSISoundHandle* Start(std::uint32_t id, ZSISoundHandle** slot, const ZSIEmitter* emitter, std::uint32_t a,
                      std::uint8_t b) {
  // b counts only for a start with an emitter; without one the sound goes to all listeners. With a
  // slot, the manager stores the handle there, so the result is read back from *slot after the
  // call.
  RSound* sound = RSound::instance();
  if (sound == nullptr) return nullptr;
  if (emitter != nullptr) {
    if (slot == nullptr) return sound->startSoundDetached(id, emitter, a, b);
    sound->startSound(id, slot, emitter, a, b);
    return *slot;
  }
  if (slot == nullptr) return sound->startSoundDetached(id, nullptr, a, kAllListeners);
  sound->startSoundDirect(id, slot, nullptr, a, kAllListeners);
  return *slot;
}

// startSoundCore applies this only to positioned sounds, and after it has read the info word of
// the id it was given.
std::uint32_t Stage8Swap(std::uint32_t id) {
  switch (id) {
    case 6458: return 14507;
    case 6459: return 14508;
    case 14372: return 14509;
    case 14373: return 14511;
    default: return id;
  }
}

}  // namespace

// ---- ground sounds and variants ----

std::uint32_t remapGroundSound(std::uint32_t id, std::uint32_t source) {
  // Bits 8-11 hold the special ground. Only 1-7 have a table entry; with 0 or 8-15 the id comes
  // back unchanged, unless it is one of the two refused ids.
  const std::uint32_t m = (source >> 8) & 15;
  if (id == 0xFFFFFFFFu || id == 6178 || id == 6182) return 0xFFFFFFFFu;
  if (m >= 1 && m <= 7) {
    if (id == kFootstep) return kGround6176[m - 1];
    if (id == 6180) return kGround6180[m - 1];
  }
  return id;
}

std::uint32_t offsetGroundSound(std::uint32_t id, std::uint32_t source) {
  if (id == 0xFFFFFFFFu) return 0xFFFFFFFFu;
  // Each ground kind owns a block of 8 ids: 6176 on kind 3 becomes 6176 + 24 = 6200, and 6180
  // becomes 6204.
  if (id == 6176 || id == 6178 || id == 6180 || id == 6182) return id + 8 * (source & 0xFF);
  return id;
}

// Draws one id from the run that starts at id, in proportion to the weights in info bits 28-30.
// With weights 3 and 1 the total is 4: a draw below 3 gives id, any other gives id + 1.
std::uint32_t pickSoundVariant(std::uint32_t id) {
  const std::uint32_t info = InfoOf(id);
  if (info == 0xFFFFFFFFu || ((info >> 28) & 7) == 0) return id;
  std::uint32_t weights[15] = {(info >> 28) & 7};
  std::uint32_t count = 1;
  for (std::uint32_t k = 1; k <= 14; ++k) {
    const std::uint32_t v = id + k;
    // A run must not spill into another block of ids: from 8190, 8191 still has bit 11 set, but
    // 8192 has it clear and ends the run.
    if ((v >> 30) != (id >> 30) || ((v >> 11) & 1) != ((id >> 11) & 1)) break;
    const auto word = static_cast<std::int32_t>(InfoOf(v));
    // The signed compare ends the run in two cases at once: weight 0, and bit 31 set, which makes
    // the word negative. The latter covers an id without info as well as one that heads a run of
    // its own.
    if (word < 0x10000000) break;
    weights[count++] = static_cast<std::uint32_t>(word) >> 28;
  }
  if (count == 1) return id;
  std::uint32_t total = 0;
  for (std::uint32_t k = 0; k < count; ++k) total += weights[k];
  const float r = random01() * static_cast<float>(total);
  std::uint32_t running = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    // The strict compare gives each variant exactly its share: with weights 3 and 1, r = 3.0
    // already belongs to the second.
    running += weights[k];
    if (static_cast<float>(running) > r) return id + k;
  }
  return id + count - 1;
}

// A null point is audible in every stage, since there is no place to test.
bool isSoundAudibleInStage(std::uint8_t stage, const Vec* point) {
  if (point == nullptr) return true;
  if (stage == 8) {
    const std::int32_t z = getArea8Zone();
    // In stage 8 the point must share the current zone, except that zones 1 and 3 let every point
    // through.
    return z == getSoundZoneOfPoint(point) || z == 1 || z == 3;
  }
  if (stage == 7) {
    const TCubeVolumeSet* cubes = gCubeSets[kCubeCamera];
    const RSound* sound = RSound::instance();
    if (cubes == nullptr || sound == nullptr) return true;
    // Both points are raised by the same 75 units before the lookup, so that player and source are
    // compared alike. A source whose lookup gives -1 is heard from everywhere.
    const std::int32_t player = cubes->findCube(Raised(*sound->mPlayerSources[0].mPosition));
    const std::int32_t at = cubes->findCube(Raised(*point));
    return at == -1 || at == player;
  }
  return true;
}

// ---- the start helpers ----

ZSISoundHandle* startSoundCore(std::uint32_t id, ZSISoundHandle** slot, const ZSIEmitter* source, std::uint32_t a,
                               std::uint8_t b) {
  // Read once for the id as passed in: later swaps change neither the ground-sound test nor
  // whether a variant is picked.
  const std::uint32_t info = InfoOf(id);
  const std::uint8_t stage = StageOfSound();
  // Null and the marker are told apart from real sources by address. Both skip the stage test, the
  // stage 8 swap and the ground rules.
  const bool positioned = source != nullptr && source != &kNoPositionMarker;
  if (positioned) {
    const auto* point = reinterpret_cast<const Vec*>(source->mPosition);
    // The mask leaves out low categories: 6176 has none of its bits and skips the test, while 8274
    // has bit 13 and is tested.
    if ((stage == 7 || stage == 8) && (id & kZonedSounds) != 0 && !isSoundAudibleInStage(stage, point)) {
      return nullptr;
    }
    if (stage == 8) id = Stage8Swap(id);
    if (info != 0xFFFFFFFFu && (info & 0x800) != 0) {
      // For ground sounds the source value packs three things: bit 28 for riding, bits 8-11 for
      // the special ground, bits 0-7 for the ground kind.
      const std::uint32_t v = source->mSourceId;
      const bool riding = (v & 0x10000000) != 0;
      const std::uint32_t m = (v >> 8) & 15;
      // The recursion goes one level deep, because 6467 and 6466 match neither of the two riding
      // cases.
      if (riding && id == 6180) return startSoundCore(kRideLanding, slot, source, a, b);
      if (riding && id == kFootstep) {
        // A ridden footstep makes two sounds. This one is detached, so the caller's slot stays
        // free for the ground sound, and it plays on even if the ground sound is refused below.
        startSoundCore(kRideFootstep, nullptr, source, a, b);
        if (m >= 1 && m <= 7) id = kGround6176[m - 1];
        else if (m == 0) id = kFootstep + 8 * (v & 0xFF);
      } else {
        id = m != 0 ? remapGroundSound(id, v) : offsetGroundSound(id, v);
        if (id == 0xFFFFFFFFu) return nullptr;
      }
      if (riding) {
        // These are 6176 and 6180 on ground kinds 0-2. A ridden step on kind 1 becomes 6176 + 8 =
        // 6184 and stops here; kind 3 gives 6200 and goes on.
        for (std::uint32_t refused : {6176u, 6180u, 6184u, 6188u, 6192u, 6196u}) {
          if (id == refused) return nullptr;
        }
      }
    }
  }
  if ((info & 0x80000000u) != 0 && info != 0xFFFFFFFFu) id = pickSoundVariant(id);
  // 6264-6271 is the block of ground kind 11 (6176 + 88 = 6264), which stage 8 plays from the
  // block of kind 10. It comes after the variant draw so that a drawn id in the block moves too.
  if (stage == 8 && id >= 6264 && id <= 6271) id -= 8;
  return Start(id, slot, positioned ? source : nullptr, a, b);
}

ZSISoundHandle* startSoundAtPos(std::uint32_t id, const Vec* position, std::uint32_t value, ZSISoundHandle** slot,
                                std::uint32_t a, std::uint8_t b) {
  if (position == nullptr) return startSoundCore(id, slot, &kNoPositionMarker, a, b);
  // The address of the point doubles as the owner's identity: checkSoundOwnerLimit looks for it in
  // playing handles. An owner must therefore pass the same Vec each time, not a fresh copy.
  const ZSIEmitter emitter{position, &position->x, reinterpret_cast<std::uintptr_t>(position), value};
  return startSoundCore(id, slot, &emitter, a, b);
}

void startSoundNoPosGated(std::uint32_t id) {
  RSound* sound = RSound::instance();
  if (sound != nullptr && sound->passesGate(id)) startSoundNoPos(id, 0, nullptr, 0);
}

ZSISoundHandle* startSoundNoPos(std::uint32_t id, std::int32_t index, ZSISoundHandle** slot, std::uint32_t a) {
  RSound* sound = RSound::instance();
  if (sound == nullptr) return nullptr;
  // The asked id is kept because the id may change below, while the loudspeaker placement depends
  // on what the caller requested.
  const std::uint32_t asked = id;
  // Index 1 keeps 18462 and 2-6 map to 18478-18482. Index 3, for example, plays 18479 and takes
  // the third row below, pan 0.9 and surround 0.1.
  if (id == kSpeakerTest && index >= 2 && index <= 6) id = 18476 + static_cast<std::uint32_t>(index);
  const std::uint32_t info = sound->getSoundInfo(id);
  if (info != 0xFFFFFFFFu && (info & 0x80000000u) != 0) id = pickSoundVariant(id);
  if (StageOfSound() == 8 && id >= 6264 && id <= 6271) id -= 8;
  ZSISoundHandle* h;
  if (slot != nullptr) {
    sound->startSoundDirect(id, slot, nullptr, a, kAllListeners);
    h = *slot;
  } else {
    h = sound->startSoundDetached(id, nullptr, a, kAllListeners);
  }
  if (asked == kSpeakerTest && h != nullptr) {
    static constexpr float kSpeakers[6][2] = {{0.1f, 0.1f}, {0.5f, 0.0f}, {0.9f, 0.1f},
                                              {0.1f, 0.9f}, {0.5f, 1.0f}, {0.9f, 0.9f}};
    const std::int32_t k = index - 1;
    // An index outside 1-6 falls back to the centre, 0.5 on both axes, instead of reading past the
    // table.
    const float pan = k >= 0 && k < 6 ? kSpeakers[k][0] : 0.5f;
    const float surround = k >= 0 && k < 6 ? kSpeakers[k][1] : 0.5f;
    h->setPan(pan, 0, 0);
    h->setSurround(surround, 0, 0);
  }
  return h;
}

// Settles the final id and the curve input s first, asks the curves whether the start is refused,
// and only then starts the sound and applies them. A refused input therefore never reaches the
// manager.
void startSoundWithParam(std::uint32_t id, const Vec* p, const Vec* vec, float x, std::int32_t level,
                         std::uint32_t value, ZSISoundHandle** slot, std::uint32_t a, std::uint8_t b) {
  float s = x;
  switch (id) {
    // Levels 0-3 give 6168-6171 and any other level gives 6172. The curves are then looked up
    // under the new id.
    case 6168: id = level >= 0 && level <= 3 ? 6168 + static_cast<std::uint32_t>(level) : 6172; break;
    case 8274:
    case 12379: s = p != nullptr ? p->y : 0.0f; break;
    case 12360: return;
    case 14340:
    case 14434: s = vec != nullptr ? distanceBetween(vec, nullptr) : 0.0f; break;
    case 14364:
    case 14365:
    case 14366:
    case 14367:
    // The sign is dropped because shared curve 0, which serves these ids, spans 1 to 52 and
    // refuses inputs below it: -20 has to count as 20 to be heard.
    case 14368: s = std::fabs(x); break;
    default: break;
  }
  if (curveRefuses(id, s)) return;
  ZSISoundHandle* h = startSoundAtPos(id, p, value, slot, a, b);
  if (h == nullptr) return;
  // Here x sets the volume, 10 giving 0.5, while the height of p is what the curves receive.
  if (id == 12379) h->setVolume(x / 20.0f, 0, 0);
  if (id == 8199) h->setPitch(gRisingPitch.mBase * std::pow(gRisingPitch.mFactor, static_cast<float>(h->mAge)), 0, 0);
  applyCurves(h, s, 0, 0);
}

bool checkSoundOwnerLimit(std::uint32_t id, const void* source) {
  RSound* sound = RSound::instance();
  // Ids without info bit 14 have no limit. An unknown id would show that bit as set, hence the
  // separate compare with 0xFFFFFFFF.
  if (sound == nullptr || sound->mState == nullptr || (sound->getSoundInfo(id) & 0x4000) == 0 ||
      sound->getSoundInfo(id) == 0xFFFFFFFFu) {
    return true;
  }
  const std::uint32_t c = ZSIAudioManager::categoryOf(id);
  if (c >= kEffectCategories) return true;
  // Only the category of the new id is searched, so a limited sound of the same owner in another
  // category plays on.
  for (ZSISoundHandle* h = sound->mState->mCategoryHandles[c].mUsed; h != nullptr; h = h->mNext) {
    // A handle with the same id does not count as another sound and is left alone.
    if (h->mSourceKey == source && (h->getInfoFlags() & 0x4000) != 0 && h->mId != id) {
      sound->stopSound(h, 0);
      // Leaving right after the stop means that mNext is never read from a handle that was just
      // stopped.
      break;
    }
  }
  return true;
}

ZSISoundHandle* startSoundOncePerOwner(std::uint32_t id, const Vec* position, std::uint32_t value,
                                       ZSISoundHandle** slot, std::uint32_t a, std::uint8_t b) {
  // The earlier sound is stopped before the new one starts, even if the new start is then refused.
  checkSoundOwnerLimit(id, position);
  return startSoundAtPos(id, position, value, slot, a, b);
}

// ---- random-volume table ----

RandomVolumeTable::RandomVolumeTable(std::int32_t id) : mLink(this), mId(id) {}

float RandomVolumeTable::factor(std::uint32_t info) const {
  // With all three selectors 0, the depth is 0.25 * 0.5 = 0.125 and bias 0 makes the spread
  // negative: -2 * 0.125 * u, so the factor lies above 0.75 and at most 1. Bias 0.5 spreads evenly
  // to both sides.
  const float spread = randomSpread(mDepth[(info >> 26) & 3] * 0.5f, mPower[(info >> 24) & 3], mBias[(info >> 22) & 3]);
  return std::clamp(1.0f + spread, 0.0f, 2.0f);
}

RandomVolumeTable* createRandomVolumeTable(std::int32_t id) {
  auto* table = new RandomVolumeTable(id);
  if (table != nullptr) VolumeTables().append(&table->mLink);
  return table;
}

const RandomVolumeTable* firstRandomVolumeTable() {
  const ZSPPtrLink* l = VolumeTables().first();
  return l != nullptr ? l->objectAs<RandomVolumeTable>() : nullptr;
}

// ---- sound-source groups ----

SoundSourceGroup::SoundSourceGroup(std::uint32_t id, std::int32_t minimum, std::int32_t maximum, float power,
                                   float bias)
    : mLink(this), mId(id), mMinimum(minimum), mMaximum(maximum), mPower(power), mBias(bias) {}

// One call moves one slot along: 0 draws a delay, 1 counts it down, 2 starts the sound, 3 waits
// for it to end. Delays are counted in calls, so an owner that stops calling freezes its slot.
void SoundSourceGroup::step(std::int32_t k) {
  // This also absorbs the -1 of a failed addSoundSource, so owners may pass their index on
  // unchecked.
  if (k < 0 || k >= mCount || mSlots == nullptr) return;
  Slot& s = mSlots[k];
  switch (s.mState) {
    case 0: {
      // With power and bias 1, as the table sets them, the spread is maximum * u. For 30 to 240
      // that is 0 to 239, and the eighth of the draws below 30 is raised to 30.
      const auto spread = static_cast<std::int32_t>(randomSpread(static_cast<float>(mMaximum) * 0.5f, mPower, mBias));
      s.mDelay = std::min(mMaximum, std::max(mMinimum, spread));
      if (s.mDelay != 0) {
        s.mCounter = 0;
        s.mState = 1;
        return;
      }
      s.mState = 2;
      break;
    }
    case 1:
      // A delay of 30 takes 30 calls to count, and the sound starts on the 31st call after the
      // draw.
      if (s.mCounter < s.mDelay) {
        ++s.mCounter;
        return;
      }
      s.mState = 2;
      break;
    case 3:
      // The handle is null once the sound has ended, and also when the start was refused, so a
      // refused slot simply draws a new delay.
      if (s.mHandle == nullptr) s.mState = 0;
      return;
    default:
      if (s.mState != 2) return;
      break;
  }
  // State 2: the sound.
  if (mId == 14355) {
    // This shared sound leaves mHandle null, so the slot does not wait for its end: the next call
    // goes back to state 0.
    if (RSound* sound = RSound::instance()) sound->startSharedSoundGated(14355, s.mPoint, 0, 0.0f, 0, 0, kAllListeners);
  } else {
    const ZSIEmitter emitter{s.mPoint, s.mPoint != nullptr ? &s.mPoint->x : nullptr,
                             reinterpret_cast<std::uintptr_t>(s.mPoint), 0};
    // The manager keeps the address of mHandle while the sound plays, so the slot array must not
    // move or be freed before its handles are detached.
    startSoundCore(mId, &s.mHandle, &emitter, 0, kAllListeners);
  }
  s.mState = 3;
  s.mCounter = 0;
}

SoundSourceGroup* createSoundSourceGroup(std::uint32_t id, std::int32_t minimum, std::int32_t maximum, float power,
                                         float bias) {
  auto* group = new SoundSourceGroup(id, minimum, maximum, power, bias);
  if (group != nullptr) SourceGroups().append(&group->mLink);
  return group;
}

SoundSourceGroup* findSoundSourceGroup(std::uint32_t id) {
  for (ZSPPtrLink* l = SourceGroups().first(); l != nullptr; l = l->next()) {
    auto* group = l->objectAs<SoundSourceGroup>();
    if (group->mId == id) return group;
  }
  return nullptr;
}

void reserveSoundSources(std::uint32_t id, std::uint32_t n) {
  SoundSourceGroup* group = findSoundSourceGroup(id);
  if (group == nullptr) return;
  // mCapacity has 16 bits; a larger n would wrap to a smaller capacity than the array has.
  n = std::min<std::uint32_t>(n, 0xFFFF);
  // A sound still playing from the earlier array would have the manager write into it when it
  // ends: it plays on without a variable. The group owns its arrays (host memory, so no stage
  // heap frees one under it).
  for (std::uint32_t k = 0; k < group->mCapacity; ++k) {
    if (ZSISoundHandle* h = group->mSlots[k].mHandle) h->detachOwner();
  }
  ZCOMallocScope hostMemory;
  delete[] group->mSlots;
  group->mSlots = n != 0 ? new SoundSourceGroup::Slot[n] : nullptr;
  group->mCapacity = group->mSlots != nullptr ? static_cast<std::uint16_t>(n) : 0;
  // Indices handed out earlier are void from here on; step ignores them until addSoundSource has
  // filled the slots again.
  group->mCount = 0;
}

std::int32_t addSoundSource(std::uint32_t id, const Vec* point) {
  SoundSourceGroup* group = findSoundSourceGroup(id);
  // A group that was never reserved has capacity 0 and refuses the point too.
  if (group == nullptr || group->mCount >= group->mCapacity) return -1;
  group->mSlots[group->mCount].mPoint = point;
  return group->mCount++;
}

void notifySoundSourceGroup(std::uint32_t id, std::int32_t k) {
  if (SoundSourceGroup* group = findSoundSourceGroup(id)) group->step(k);
}

// ---- point sets ----

RSSoundPointSet::RSSoundPointSet() : mFlag(0), mPoints{}, mSectors{}, mNearest{} {}

// Keeps the three nearest points of a sector sorted by squared distance, nearest first. With 4, 9
// and 16 stored, a 6 stops at the 9, which moves to the last place, and the 16 drops out.
void RSSoundPointSet::insertNearest(const Vec* q, std::uint32_t sector, std::uint32_t from) {
  const RSound* sound = RSound::instance();
  if (sound == nullptr || sector >= 3) return;
  const float dq = sound->distanceToListenerSq(q);
  for (std::uint32_t i = from; i < 3; ++i) {
    const Vec*& slot = mNearest[sector][i];
    if (slot == nullptr) {
      slot = q;
      return;
    }
    if (sound->distanceToListenerSq(slot) < dq) continue;
    // The displaced point must move down before its place is overwritten, or it would be lost.
    if (i < 2) insertNearest(slot, sector, i + 1);
    slot = q;
    return;
  }
}

void RSSoundPointSet::setPoints(std::uint32_t id, const Vec* const* points, std::uint32_t n) {
  RSound* sound = RSound::instance();
  if (sound == nullptr || !sound->passesGate(id) || sound->mListeners == nullptr) return;
  n = std::min<std::uint32_t>(n, 255);
  for (std::uint32_t i = 0; i < n; ++i) mPoints[i] = points[i];
  for (Vec& s : mSectors) s = {0.0f, 0.0f, 0.0f};
  // The nearest lists start empty on each call, because insertNearest compares new points with
  // whatever they hold.
  for (auto& sector : mNearest) std::fill(std::begin(sector), std::end(sector), nullptr);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (mPoints[i] == nullptr) continue;
    Vec view;
    MTXTransformPoint(sound->mListeners[0].mMatrix, mPoints[i], &view);
    const float angle = std::clamp(std::atan2(view.x, view.z), -3.14159265f, 3.14159265f);
    // The limits are 60 degrees either side of the view's +z axis: 45 degrees falls in sector 1,
    // 135 in sector 2 and -90 in sector 0. Points behind the listener split between 0 and 2 by the
    // sign of x.
    const std::uint32_t sector = angle < -1.0470928f ? 0 : angle < 1.0470928f ? 1 : 2;
    insertNearest(mPoints[i], sector, 0);
  }
  for (std::uint32_t k = 0; k < 3; ++k) {
    std::uint32_t count = 0;
    Vec sum{0.0f, 0.0f, 0.0f};
    for (const Vec* p : mNearest[k]) {
      if (p == nullptr) continue;
      sum = {sum.x + p->x, sum.y + p->y, sum.z + p->z};
      ++count;
    }
    // An empty sector makes no sound, and skipping it also avoids a division by zero.
    if (count == 0) continue;
    const auto c = static_cast<float>(count);
    mSectors[k] = {sum.x / c, sum.y / c, sum.z / c};
    // Sector k plays id + k, so id must head three consecutive sounds. The source is a member of
    // this set, which must therefore outlive the sounds it starts.
    if (sound->passesGate(id + k)) startSoundAtPos(id + k, &mSectors[k], 0, nullptr, 0, kAllListeners);
  }
}

// ---- the effect table ----

namespace {

// key is a sound id for kinds 1-32 and a curve index for the shared kinds. x0 may be above x1, for
// curves that run the other way, such as a volume that rises as a distance falls.
struct CurveRow {
  std::uint32_t kind;
  std::int32_t key;
  float x0, x1, d, y0, y1;
  std::uint8_t shape, flags;
};

// The game's curve rows; the labels naming their effects are not kept.
constexpr CurveRow kCurveRows[] = {
    {2, 8274, 0, 55000, 6, 0.5f, 2, 0, 0},          {2, 26624, 2000, 0, 6, 0.82f, 1, 0, 0},
    {2, 12337, 0, 3.5f, 3.4f, 0.2f, 1.35f, 1, 0},   {2, 12336, 0, 0.7f, 6, 0.5f, 1, 2, 0},
    {1, 12337, 0, 3.5f, 3.4f, 0, 1, 0, 0},          {1, 12323, 0, 0.7f, 6, 0.5f, 1, 2, 0},
    {2, 12357, 0.14f, 10.5f, 0.78f, 0.2f, 1.93f, 1, 1}, {1, 12357, 0.14f, 10.5f, 0.78f, 0.5f, 1, 2, 0},
    {2, 12356, 0, 10, 3.4f, 0.2f, 1.35f, 2, 0},     {1, 12356, 0, 10, 3.4f, 0.44f, 1.35f, 2, 0},
    {1, 12354, 0.01f, 0.1f, 6, 0.5f, 1, 2, 1},      {2, 12352, 0.37f, 2.36f, 6, 0.84f, 2.7f, 2, 1},
    {1, 12352, 0, 2.36f, 6, 0.2f, 1, 2, 0},         {2, 0, 0.01f, 1, 6, 0.3f, 1, 2, 1},
    {1, 6490, 0.01f, 50, 10, 0.2f, 1, 1, 1},        {2, 14438, 15000, 3000, 1, 1, 1.3f, 2, 0},
    {1, 14438, 3000, 15000, 1, 0.68f, 1, 2, 0},     {1, 12384, 0, 20, 1, 0.4f, 1, 2, 1},
    {2, 12384, 0, 20, 1, 0.76f, 1, 2, 1},           {2, 12385, 0, 20, 1, 0.5f, 1.5f, 2, 0},
    {1, 18498, 0, 20, 1, 0, 1, 0, 1},               {2, 36, 0.01f, 0.56f, 5, 0.25f, 1.5f, 1, 1},
    {1, 14473, 0.7f, 15, 10, 0.2f, 1, 0, 1},        {1, 14476, 0.7f, 15, 10, 0.2f, 1, 0, 1},
    {1, 12426, 0.01f, 10, 10, 0.2f, 1, 0, 1},       {1, 12427, 0.01f, 10, 10, 0.2f, 1, 0, 1},
    {2, 12426, 0.01f, 10, 1, 0.8f, 1.2f, 0, 1},     {2, 12427, 0.01f, 10, 1, 0.8f, 1.2f, 0, 1},
    {1, 14409, 0.05f, 1, 0, 0.3f, 1, 2, 1},         {64, 0, 1, 52, 3.98f, 0, 1, 2, 1},
    {64, 1, 1, 83, 1.2f, 0, 1, 2, 1},               {128, 2, 30, 0, 1, 1, 2, 2, 1},
    {64, 2, 0, 20, 1, 0, 1, 0, 1},                  {2, 12378, 0, 50, 2.87f, 1, 2.3f, 0, 0},
    {64, 3, 0, 30, 1, 0, 1, 2, 1},                  {128, 3, 0, 30, 1, 0.3f, 1, 2, 1},
    {8, 10308, 38468, 0, 12.2f, 0, 1, 1, 0},        {8, 8276, 9000, 0, 10, 0, 1, 2, 0},
    {8, 8261, 50000, 0, 20, 0, 1, 1, 0},            {8, 8274, 50000, 0, 28.2f, 0, 1, 1, 0},
    {2, 8447, 5000, 50, 1, 0.7f, 1.2f, 1, 0},       {2, 8386, 2.5f, 1, 3, 0.54f, 1.1f, 1, 0},
    {1, 8386, 2.5f, 1, 3, 0.55f, 1, 1, 0},          {2, 8415, 100, 500, 5, 0, 1.3f, 2, 0},
    {1, 10487, 0.04f, 1.2f, 1, 0, 1, 2, 0},         {1, 10413, 0.8f, 1.01f, 10, 0.4f, 1, 1, 0},
    {2, 10413, 0.8f, 1.01f, 10, 0.4f, 1, 1, 0},     {1, 8495, 0.95f, 2.3f, 4, 0.2f, 1, 1, 0},
    {2, 8495, 100, 500, 5, 0, 1.3f, 2, 0},          {2, 8460, 1538, 500, 3, 0.65f, 1.7f, 2, 0},
    {2, 8540, 13500, 9700, 4, 0.6f, 1.8f, 1, 0},    {1, 8540, 13500, 9700, 5, 0.3f, 1, 1, 0},
    {2, 8402, 4, 8, 1, 0.9f, 1.1f, 0, 0},           {2, 33077, 0.3f, 1.6f, 2, 0.3f, 1, 0, 1},
    {2, 10625, 0, 9, 2, 0.2f, 1, 0, 0},             {1, 10625, 0, 9, 2, 0.2f, 1, 0, 0},
    {2, 33181, 0, 1, 2, 0.3f, 1, 2, 0},
};
// The count has to be changed together with the rows.
static_assert(sizeof kCurveRows / sizeof kCurveRows[0] == 57);

struct Attachment {
  std::uint32_t kind;
  std::int32_t index;
  std::int32_t id;
};
// Each follows the row of its curve: index 0 and 1 of kind 64, index 2 and 3 of kinds 64 and 128.
struct Attached {
  std::uint32_t kind;
  std::int32_t index;
  std::int32_t ids[5];
  std::uint32_t count;
};
// Unused ids are zero, and 0 is itself a key in the curve rows, so count and not a zero marks the
// end of a list.
constexpr Attached kAttached[] = {
    {64, 0, {14364, 14365, 14366, 14367, 14368}, 5},
    {64, 1, {6165, 6166, 6167, 6159}, 4},
    {128, 2, {14340, 14434}, 2},
    {64, 2, {14340, 14434}, 2},
    {64, 3, {14439, 14440}, 2},
    {128, 3, {14439, 14440}, 2},
};

// The limits are delays counted in calls of SoundSourceGroup::step.
struct GroupRow {
  std::uint32_t id;
  std::int32_t minimum, maximum;
};
// Lookups take the first group of an id: the last three rows are never reached.
constexpr GroupRow kGroupRows[] = {
    {14355, 30, 240}, {30821, 3, 20},    {28820, 3, 20},    {6480, 5, 60},     {14441, 102, 385},
    {14445, 102, 385}, {22548, 102, 385}, {22555, 102, 385}, {22560, 102, 385}, {14448, 102, 385},
    {22548, 45, 173}, {22555, 45, 173},  {22560, 45, 173},
};

}  // namespace

// Must run only once, since every call appends the groups and curves again. buildCurveFlagTable
// has to come first, because the registrations below rely on its flag words.
void buildEffectTable() {
  createRandomVolumeTable(0);
  for (const GroupRow& g : kGroupRows) createSoundSourceGroup(g.id, g.minimum, g.maximum, 1.0f, 1.0f);
  for (const CurveRow& r : kCurveRows) {
    registerSoundCurve(r.kind, nullptr, r.key, r.x0, r.x1, r.d, r.y0, r.y1, r.shape, 0, 0.0f, r.flags);
    // An id can only join a curve that already exists, so the ids are attached right after their
    // row is registered.
    for (const Attached& a : kAttached) {
      if (a.kind != r.kind || a.index != r.key) continue;
      for (std::uint32_t i = 0; i < a.count; ++i) attachSoundCurve(a.kind, a.index, a.ids[i]);
    }
  }
  buildRepeatSounds();
  buildSharedRepeatSound();
}
