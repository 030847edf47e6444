// Channels and groups: acquiring, starting, computing and applying a note's parameters, stopping,
// and the note callback.
#include "Zsound/ZSIChannel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "Zsound/ZSIAudioHeap.h"
#include "Zsound/ZSIDspFrame.h"
#include "Zsound/ZSIDspVoice.h"
#include "Zsound/ZSIWaveSystem.h"

namespace {

// Channels copy these pairs from their group in channelReset. The last two have bus 0, which
// channelCompute turns into volume 0 without working out any factors.
constexpr ChannelOutputPair kDefaultOutputs[6] = {{0x50, 1}, {0x10, 2}, {0x52, 3}, {0x12, 4}, {0, 0}, {0, 0}};
// Each row tells Combine how to use the three components of pan, send or surround: 0 leaves a
// component out, 1 adds its offset in full, 2 adds it scaled by the channel's weight. Row 13 is
// {1, 1, 1}, the group default; row 26 weights all three.
constexpr std::uint8_t kRules[28][3] = {
    {0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {0, 1, 2}, {0, 1, 0}, {0, 2, 1}, {0, 2, 2}, {1, 0, 0},
    {1, 0, 1}, {1, 0, 2}, {1, 1, 0}, {1, 1, 1}, {1, 1, 2}, {1, 2, 0}, {1, 2, 1}, {1, 2, 2}, {2, 0, 0}, {2, 0, 1},
    {2, 0, 2}, {2, 1, 0}, {2, 1, 1}, {2, 1, 2}, {2, 2, 0}, {2, 2, 1}, {2, 2, 2}, {0, 0, 0}};
// Indexed by bits 24 to 27 of a channel key. Index 0 gives 0, which ApplyKeyLimit takes as no
// limit; index 7 gives 8 channels.
constexpr std::uint8_t kKeyLimits[16] = {0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32};

// Owned by the audio thread.
struct Pools {
  Channel* channels = nullptr;
  // Four per channel in channel order, so channel 3 has elements 12 to 15.
  ChannelOscillator* oscillators = nullptr;
  ChannelGroup global;
  std::uint32_t voldumpNotes = 0;
};
Pools sPools;

// Entry 60 is exactly 1.0, entry 72 is 2.0 and entry 0 is 2^-5 = 0.03125, so an index is a
// distance in semitones from 60.
struct KeyPitch {
  float t[128];
  KeyPitch() {
    for (int k = 0; k < 128; ++k) t[k] = std::pow(2.0f, static_cast<float>(k - 60) / 12.0f);
  }
};

bool VolDump() {
  // The environment is read once, on the first call; changing the variable later has no effect.
  static const bool on = std::getenv("KVR_PORT_AUDIO_VOLDUMP") != nullptr;
  return on;
}

// Returns the address 32 bytes past the start of the block, so the returned pointer is not the one
// audioAlloc gave. Null passes through when the heap has no room.
template <typename T>
T* AllocCounted(std::uint32_t count) {
  // Each pool is preceded by its element count.
  auto* area = static_cast<std::uint8_t*>(audioAlloc(32 + sizeof(T) * count));
  if (area == nullptr) return nullptr;
  *reinterpret_cast<std::uint32_t*>(area) = count;
  T* items = reinterpret_cast<T*>(area + 32);
  // The heap memory is raw, so each element is constructed in place before anyone assigns to it.
  for (std::uint32_t i = 0; i < count; ++i) new (&items[i]) T();
  return items;
}

// Fills in only the back pointer and kind of each list. The heads are left alone, so this can run
// on a group that already holds channels.
void SetListMeta(ChannelGroup* g) {
  for (std::uint8_t k = 0; k < 4; ++k) {
    g->mLists[k].mGroup = g;
    g->mLists[k].mKind = k;
  }
}

// Moves a channel that is on no list into `to`'s ownership (owned counts follow).
void Rehome(Channel* c, ChannelGroup* to) {
  if (c->mGroup != nullptr && c->mGroup->mOwned > 0) --c->mGroup->mOwned;
  c->mGroup = to;
  ++to->mOwned;
}

// Hands a channel that is on no list back to the global group when its group had borrowed,
// else to the front of its own free list.
void FreeChannel(Channel* c) {
  // Any freed channel can pay off the debt, not just the borrowed one. A group with 4 channels of
  // its own and 2 borrowed owns 6; the first two channels freed go to the global group and the
  // other 4 stay.
  ChannelGroup* g = c->mGroup;
  if (g != nullptr && g != &sPools.global && g->mBorrowed > 0) {
    --g->mBorrowed;
    Rehome(c, &sPools.global);
    listPushFront(&sPools.global.mLists[kListFree], c);
  } else if (g != nullptr) {
    listPushFront(&g->mLists[kListFree], c);
  }
}

void DetachVoice(Channel* c) {
  DspVoiceHandle* h = c->mHandle;
  if (h == nullptr) return;
  // The callback goes first, so the handle no longer leads back to this channel while the voice is
  // stopped and freed. The channel's own pointer is cleared last because the calls before it still
  // need the handle.
  h->mCallback = nullptr;
  h->mCountdown = 0;
  dspStopHandle(h);
  dspFreeVoice(h, c);
  c->mHandle = nullptr;
}

void WakePaused(ChannelGroup* g, std::int32_t key) {
  // A key whose limit index is 0 has no limit, so no channel of it was paused to make room.
  if (g == nullptr || ((key >> 24) & 0xF) == 0) return;
  Channel* chosen = nullptr;
  for (Channel* p = g->mLists[kListPlaying].mHead; p != nullptr; p = p->mNext) {
    if (p->mChannelKey != key || p->mPaused != 1) continue;
    chosen = p;
    // With bit 29 set the first match in the list is resumed. Without it the loop runs on and the
    // last match wins, which is the newest because the playing list is filled at its tail.
    if ((key & (1 << 29)) != 0) break;
  }
  if (chosen != nullptr) channelSetPause(chosen, 0);
}

// Keeps the channels of one key within the key's limit: the oldest sounding one is paused or cut.
void ApplyKeyLimit(ChannelGroup* g, std::int32_t key) {
  const std::uint32_t limit = channelKeyLimit(key);
  // Keys with bit 29 set are exempt from the count here, whatever their limit index says.
  if (limit == 0 || (key & (1 << 29)) != 0) return;
  Channel* first = nullptr;
  std::uint32_t count = 0;
  // The releasing list comes first, so a note that is already fading is given up before one still
  // held. Within each list the head is the oldest.
  for (std::uint8_t list : {kListReleasing, kListPlaying}) {
    for (Channel* p = g->mLists[list].mHead; p != nullptr; p = p->mNext) {
      if (p->mChannelKey != key || p->mPaused != 0) continue;
      if (first == nullptr) first = p;
      ++count;
    }
  }
  // This runs before the new note takes its channel. With a limit of 8, seven sounding channels
  // pass untouched, while eight make one give way.
  if (count < limit || first == nullptr) return;
  if ((key & (1 << 28)) != 0) {
    channelSetPause(first, 1);
    return;
  }
  channelStopOscillator(first, 0);
  // Unlinking has to come before the push, since listPushFront overwrites the channel's link and
  // list pointer. The channel then stays on the stopping list until channelNoteCallback gets an
  // ending code.
  listUnlink(first);
  listPushFront(&g->mLists[kListStopping], first);
  if (first->mHandle != nullptr) dspReleaseVoice(first->mHandle);
}

// Picks 5 to 7 are the complements of 1 to 3. For 0, 4 and anything above 7, known is false and
// the result is a neutral 1.0, so the caller can tell a missing factor from a full one.
float Factor(int pick, float pan, float send, float surround, bool& known) {
  known = true;
  switch (pick) {
    case 1: return pan;
    case 2: return send;
    case 3: return surround;
    case 5: return 1.0f - pan;
    case 6: return 1.0f - send;
    case 7: return 1.0f - surround;
    default:
      known = false;
      return 1.0f;
  }
}

// Components count as offsets from the centre, so one that sits at the centre changes nothing.
// With rule 13, centre 0.5 and components 0.7, 0.5 and 0.4, the sum is 0.5 + 0.2 + 0 - 0.1 = 0.6.
// The result can leave 0 to 1; channelCompute clamps it. A rule past the table uses row 0 and
// yields the centre.
float Combine(const float (&components)[3], const float (&weights)[3], std::uint8_t rule, float centre) {
  const std::uint8_t* row = kRules[rule < 28 ? rule : 0];
  float sum = centre;
  for (int k = 0; k < 3; ++k) {
    if (row[k] == 1) sum += components[k] - centre;
    else if (row[k] == 2) sum += (components[k] - centre) * weights[k];
  }
  return sum;
}

std::int32_t PitchSweep(Channel* c) {
  // At least one subframe is counted, so a sweep advances even when the DSP reports none per
  // update.
  const std::uint32_t n = std::max<std::uint32_t>(1, dspSubframesPerUpdate());
  const std::uint32_t f = c->mSweepFrames;
  const float divisor = n >= f ? 1.0f : static_cast<float>(f);
  c->mKeyPitch += static_cast<float>(n) * (c->mSweepTarget - c->mKeyPitch) / divisor;
  if (n >= f) {
    c->mSweepFrames = 0;
    c->mSweep = nullptr;
  } else {
    // Distance and remaining frames shrink together, which keeps the steps equal. At one subframe
    // per update, 8 frames from 1.0 to 2.0 give 1.125 with 7 left, then 1.25 with 6 left.
    c->mSweepFrames = static_cast<std::uint16_t>(f - n);
  }
  channelCompute(c);
  return 1;
}

// Pitch, volume and pan come from banks, info records and game code: a NaN must not reach a
// float-to-integer conversion (the clamps let it through). It becomes the neutral value a fresh
// group has: pitch 1, volume 1, pan centre, no send, no surround. Infinities are bounded by the
// clamps like any huge value.
float Sane(float v, float neutral) { return std::isnan(v) ? neutral : v; }

std::int16_t ToVolume(float product) {
  // An infinite volume times a zero factor: silence.
  const float clamped = std::isnan(product) ? 0.0f : std::clamp(product, 0.0f, 1.0f);
  return static_cast<std::int16_t>(clamped * static_cast<float>(static_cast<std::int32_t>(dspVoiceMaster())));
}

}  // namespace

const float* channelKeyPitchTable() {
  static const KeyPitch table;
  return table.t;
}

std::uint32_t channelKeyLimit(std::int32_t key) { return kKeyLimits[(key >> 24) & 0xF]; }

// ---- lists ----

void listPushFront(ChannelList* list, Channel* c) {
  // The channel must be on no list, because its old link is overwritten without a check.
  c->mNext = list->mHead;
  list->mHead = c;
  c->mList = list;
}

// Walks to the tail, so the cost grows with the list. Playing and releasing channels are added
// this way, which keeps those lists oldest first; the key limit and stealing rely on that order.
void listAppend(ChannelList* list, Channel* c) {
  c->mNext = nullptr;
  c->mList = list;
  Channel** link = &list->mHead;
  while (*link != nullptr) link = &(*link)->mNext;
  *link = c;
}

Channel* listPopFront(ChannelList* list) {
  Channel* c = list->mHead;
  if (c == nullptr) return nullptr;
  list->mHead = c->mNext;
  c->mNext = nullptr;
  c->mList = nullptr;
  return c;
}

// Finds the list through the channel itself and returns the position it had, or -1 when it was on
// none. channelNoteCallback frees a channel only for a result of 0 or more, so a second ending
// code cannot put it on a free list twice.
std::int32_t listUnlink(Channel* c) {
  ChannelList* list = c->mList;
  if (list == nullptr) return -1;
  std::int32_t position = 0;
  for (Channel** link = &list->mHead; *link != nullptr; link = &(*link)->mNext, ++position) {
    if (*link == c) {
      *link = c->mNext;
      c->mNext = nullptr;
      c->mList = nullptr;
      return position;
    }
  }
  c->mList = nullptr;
  return -1;
}

std::uint32_t listCount(const ChannelList* list) {
  std::uint32_t n = 0;
  for (const Channel* c = list->mHead; c != nullptr; c = c->mNext) ++n;
  return n;
}

// ---- pool and groups ----

void channelsInit() {
  // The pools are allocated once; a later call reuses the memory and puts every channel back to
  // its initial state.
  if (sPools.channels == nullptr) {
    sPools.channels = AllocCounted<Channel>(kChannelCount);
    sPools.oscillators = AllocCounted<ChannelOscillator>(kChannelCount * 4);
    if (sPools.channels == nullptr || sPools.oscillators == nullptr) {
      std::printf("channelsInit: the audio heap has no room for %u channels\n", kChannelCount);
      sPools.channels = nullptr;
      return;
    }
  }
  ChannelGroup& g = sPools.global;
  g = ChannelGroup{};
  // The defaults must be in place before the loop below, because channelReset copies outputs,
  // rules, priorities and frame count from the group.
  groupDefaults(&g);
  for (std::uint32_t i = 0; i < kChannelCount; ++i) {
    Channel* c = &sPools.channels[i];
    *c = Channel{};
    for (int k = 0; k < 4; ++k) c->mOscillators[k] = &sPools.oscillators[i * 4 + k];
    c->mGroup = &g;
    channelReset(c);
  }
  // Pushed in reverse so the free list runs in index order.
  for (std::uint32_t i = kChannelCount; i-- > 0;) listPushFront(&g.mLists[kListFree], &sPools.channels[i]);
  g.mOwned = kChannelCount;
}

// Null for an index out of range and also while the pool has not been allocated.
Channel* channel(std::uint32_t i) { return i < kChannelCount && sPools.channels != nullptr ? &sPools.channels[i] : nullptr; }
ChannelGroup* globalGroup() { return &sPools.global; }

// Resets the parameters but leaves the owned and borrowed counts and the list heads as they are,
// so it does not give up any channels.
void groupDefaults(ChannelGroup* g) {
  SetListMeta(g);
  g->mVolume = 1.0f;
  g->mPitch = 1.0f;
  g->mPan = 0.5f;
  g->mSend = 0.0f;
  g->mSurround = 0.0f;
  std::fill(std::begin(g->mFir), std::end(g->mFir), 0);
  g->mFir[0] = 0x7FFF;
  std::fill(std::begin(g->mIir), std::end(g->mIir), 0);
  g->mIir[0] = 0x7FFF;
  g->mLowPass = 0;
  std::copy(std::begin(kDefaultOutputs), std::end(kDefaultOutputs), g->mOutputs);
  std::fill(std::begin(g->mDelays), std::end(g->mDelays), 0);
  g->mMixing = 0;
  // With mode 0 ApplyGroupFilters sends neither coefficient table, so the values above wait until
  // a mode selects them.
  g->mFilterMode = 0;
  g->mRules[0] = g->mRules[1] = g->mRules[2] = 13;
  g->mPriority = 3;
  g->mReleasePriority = 1;
  g->mExtra[0] = 2;
  g->mExtra[1] = 0;
  g->mFrameCount = 600;
}

void groupInit(ChannelGroup* g, std::uint32_t count) {
  SetListMeta(g);
  // Channels from an earlier use go back to the global group first; otherwise the group would keep
  // them on top of the new count.
  if (g->mOwned > 0) groupReturnAll(g);
  groupDefaults(g);
  groupTake(g, count);
  // A group with a reserve cuts one of its own notes when it has to borrow. A group set up with 0
  // channels borrows without cutting any.
  g->mSteal = count != 0 ? 1 : 0;
}

// Returns how many channels were really moved, which is less than asked when the global free list
// runs out.
std::uint32_t groupTake(ChannelGroup* g, std::uint32_t count) {
  std::uint32_t taken = 0;
  while (taken < count) {
    Channel* c = listPopFront(&sPools.global.mLists[kListFree]);
    if (c == nullptr) break;
    // The new owner is set before the reset, since channelReset reads its defaults from the
    // channel's group.
    Rehome(c, g);
    channelReset(c);
    listPushFront(&g->mLists[kListFree], c);
    ++taken;
  }
  return taken;
}

bool groupHasFreeChannel(const ChannelGroup* g) { return g->mOwned != 0 && g->mLists[kListFree].mHead != nullptr; }

bool groupHandOver(ChannelGroup* into, ChannelGroup* from) {
  Channel* c = listPopFront(&from->mLists[kListFree]);
  if (c == nullptr) return false;
  Rehome(c, into);
  listPushFront(&into->mLists[kListFree], c);
  return true;
}

namespace {

// Moves every channel of `from` into `into`; `returning` takes waiting channels out of the queue.
void MoveAll(ChannelGroup* into, ChannelGroup* from, bool returning) {
  for (std::uint8_t list = 0; list < 4; ++list) {
    while (Channel* c = listPopFront(&from->mLists[list])) {
      c->mGroup = into;
      switch (list) {
        case kListFree:
          listPushFront(&into->mLists[kListFree], c);
          break;
        case kListPlaying:
        case kListReleasing:
          // The note keeps the sound of its old group. mApplied still names that group, so
          // channelCompute stops taking group values, and mMoved makes channelApplyUpdate leave
          // delays and filters alone.
          c->mMoved = 1;
          listAppend(&into->mLists[list], c);
          break;
        default:
          // A result of 1 means the channel was still waiting for a voice, so nothing is sounding
          // and it can be free at once. In a merge it stays queued on the stopping list instead.
          if (returning && voiceQueueRemove(c) == 1) listPushFront(&into->mLists[kListFree], c);
          else listPushFront(&into->mLists[kListStopping], c);
          break;
      }
    }
  }
  // Channels were moved without Rehome, so the counts follow here in one step. When returning to
  // the global group the debt is simply dropped, as the borrowed channels are home again.
  into->mOwned += from->mOwned;
  if (!returning) into->mBorrowed += from->mBorrowed;
  from->mOwned = 0;
  from->mBorrowed = 0;
}

}  // namespace

void groupReturnAll(ChannelGroup* g) {
  if (g == &sPools.global) return;
  MoveAll(&sPools.global, g, true);
}

void groupMerge(ChannelGroup* into, ChannelGroup* from) {
  // Merging a group into itself would pop and re-add the same channels without end.
  if (into == from) return;
  MoveAll(into, from, false);
}

void groupStopAll(ChannelGroup* g) {
  // The list is copied first because channelStop moves each channel to another list and changes
  // its link, which would lead a direct walk astray.
  Channel* playing[kChannelCount];
  std::uint32_t n = 0;
  for (Channel* c = g->mLists[kListPlaying].mHead; c != nullptr && n < kChannelCount; c = c->mNext) playing[n++] = c;
  for (std::uint32_t i = 0; i < n; ++i) channelStop(playing[i], 0);
}

void groupStopOscillators(ChannelGroup* g) {
  for (Channel* c = g->mLists[kListPlaying].mHead; c != nullptr; c = c->mNext) {
    for (std::uint32_t k = 0; k < 4; ++k) channelStopOscillator(c, k);
  }
}

// ---- channels ----

void channelReset(Channel* c) {
  c->mSourceKind = kSourceWave;
  c->mWave = nullptr;
  c->mSource = 0;
  c->mHandle = nullptr;
  c->mCallback = nullptr;
  c->mSweep = nullptr;
  c->mSweepFrames = 0;
  c->mTimeout1 = c->mTimeout2 = -1;
  c->mApplied = nullptr;
  c->mMoved = 0;
  c->mRequest = 0;
  c->mOscPitch = c->mOscVolume = 1.0f;
  c->mPan[0] = c->mPan[1] = c->mPan[2] = 0.5f;
  std::fill(std::begin(c->mSend), std::end(c->mSend), 0.0f);
  std::fill(std::begin(c->mSurround), std::end(c->mSurround), 0.0f);
  if (const ChannelGroup* g = c->mGroup) {
    std::copy(std::begin(g->mOutputs), std::end(g->mOutputs), c->mOutputs);
    std::copy(std::begin(g->mRules), std::end(g->mRules), c->mRules);
    c->mPriority = g->mPriority;
    c->mReleasePriority = g->mReleasePriority;
    c->mFrameCount = static_cast<std::int16_t>(g->mFrameCount);
  } else {
    std::copy(std::begin(kDefaultOutputs), std::end(kDefaultOutputs), c->mOutputs);
    // Without a group, pan uses all three components weighted, while send and surround use just
    // the third one in full.
    c->mRules[0] = 26;
    c->mRules[1] = c->mRules[2] = 1;
    c->mPriority = c->mReleasePriority = 1;
    c->mFrameCount = 600;
  }
  for (ChannelOscillator* o : c->mOscillators) {
    if (o != nullptr) oscillatorReset(o);
  }
  c->mPaused = 0;
  // The count skips 0xFFFF: after 0xFFFE comes 0.
  c->mSerial = static_cast<std::uint16_t>(c->mSerial + 1 == 0xFFFF ? 0 : c->mSerial + 1);
}

// Gives a reset channel that is on no list; the caller must pass it to channelStart, which puts it
// on one. The group's own free list is tried first, then the global one. Null means both were
// empty, though the key limit has been applied by then.
Channel* channelAcquire(ChannelGroup* g, std::int32_t key) {
  if (g == nullptr) return nullptr;
  ApplyKeyLimit(g, key);
  Channel* c = listPopFront(&g->mLists[kListFree]);
  if (c == nullptr) {
    c = listPopFront(&sPools.global.mLists[kListFree]);
    if (c == nullptr) return nullptr;
    Rehome(c, g);
    ++g->mBorrowed;
    // The borrowed channel serves the new note at once, while an older note is cut to balance it.
    // A releasing channel is preferred over a playing one, and when the victim ends, FreeChannel
    // sends it to the global group.
    if (g->mSteal != 0) {
      Channel* victim = g->mLists[kListReleasing].mHead;
      if (victim == nullptr) victim = g->mLists[kListPlaying].mHead;
      if (victim != nullptr) {
        channelStopOscillator(victim, 0);
        listUnlink(victim);
        listPushFront(&g->mLists[kListStopping], victim);
        if (victim->mHandle != nullptr) dspReleaseVoice(victim->mHandle);
      }
    }
  }
  channelReset(c);
  c->mChannelKey = key;
  channelSetWeights(c, 1.0f, 1.0f, 1.0f);
  return c;
}

// An oscillator source is complete without a wave; a wave source needs one.
bool channelHasSource(const Channel* c) { return c->mSourceKind == kSourceOscillator || c->mWave != nullptr; }

// Needs a channel that is on no list and has a group. A result of 1 does not mean that sound has
// begun: with no voice available the channel may wait in the voice queue on the stopping list. On
// 0 it is already back on the free list. A timeout of 0 is stored as -1.
std::int32_t channelStart(Channel* c, std::int32_t timeout) {
  c->mTimeout1 = c->mTimeout2 = timeout == 0 ? -1 : timeout;
  c->mCallback = channelNoteCallback;
  DspVoiceHandle* h = dspAllocVoice(0, c);
  if (h == nullptr) {
    if (channelHasSource(c) && voiceQueueAdd(c) == 1) {
      listAppend(&c->mGroup->mLists[kListStopping], c);
      return 1;
    }
    listAppend(&c->mGroup->mLists[kListFree], c);
    return 0;
  }
  if (channelSetupVoice(c, h)) {
    listAppend(&c->mGroup->mLists[kListPlaying], c);
    return 1;
  }
  listAppend(&c->mGroup->mLists[kListFree], c);
  return 0;
}

// Sets up everything on the voice before starting it. On failure it frees the handle itself, so
// the caller has only the channel to place.
bool channelSetupVoice(Channel* c, DspVoiceHandle* h) {
  if (!channelHasSource(c)) {
    dspFreeVoice(h, c);
    return false;
  }
  c->mHandle = h;
  h->mOwner = c;
  h->mCallback = channelVoiceCallback;
  h->mCountdown = 1;
  DspVoiceBlock* v = h->mVoice;
  if (c->mSourceKind == kSourceOscillator) {
    dspSetOscillator(v, static_cast<std::uint16_t>(c->mSource));
  } else {
    DspWaveSource source;
    static_assert(sizeof(DspWaveSource) == 36);
    // The first 36 bytes of the wave record are read as a DspWaveSource, so the record must begin
    // with that same layout; the assertion guards the size.
    std::memcpy(&source, c->mWave, sizeof source);
    dspSetWave(v, &source, c->mSource);
  }
  const std::uint32_t mode = dspOutputMode();
  for (std::uint32_t i = 0; i < 6; ++i) {
    std::uint32_t selector = c->mOutputs[i].mBus;
    // Some buses are replaced according to the output mode: in mode 0, bus 9 becomes 2, and in
    // modes 0 and 1, bus 8 becomes 11. The channel's own output pairs keep the original numbers.
    if (mode == 0 && selector == 9) selector = 2;
    else if (mode <= 1 && selector == 8) selector = 11;
    dspSetOutputBus(v, i, selector);
  }
  // Marks the group whose settings this voice follows. channelCompute refreshes group values only
  // while this equals the owning group.
  c->mApplied = c->mGroup;
  for (std::uint32_t k = 0; k < 4; ++k) {
    // The first values are multiplied into the 1.0 left by channelReset, and must be there before
    // channelCompute so that the note starts at its proper level and pitch.
    if (channelHasOscillator(c, k)) channelApplyOscillatorValue(c, k, oscillatorValue(c->mOscillators[k]));
  }
  channelCompute(c);
  if (VolDump() && sPools.voldumpNotes < 400) {
    ++sPools.voldumpNotes;
    std::printf("[port] note: velo %d key %d instVol %.3f noteVol %.3f mgrVol %.3f osc %.3f mix %04x -> bus %04x %04x "
                "%04x %04x (pan %.2f)\n",
                c->mVelocity, c->mKey, c->mInstrumentVolume, c->mNoteVolume, c->mGroupVolume, c->mOscVolume,
                c->mOutputs[0].mCurve | c->mOutputs[0].mBus << 8, static_cast<std::uint16_t>(c->mVolumes[0]),
                static_cast<std::uint16_t>(c->mVolumes[1]), static_cast<std::uint16_t>(c->mVolumes[2]),
                static_cast<std::uint16_t>(c->mVolumes[3]), c->mGroup != nullptr ? c->mGroup->mPan : 0.5f);
  }
  channelApply(c);
  h->mPriority = c->mPriority;
  h->mFrameCount = static_cast<std::uint16_t>(c->mFrameCount);
  dspStartHandle(h);
  return true;
}

// Combines note, oscillator and group values into the pitch and six output volumes stored in the
// channel. In the ordinary case nothing reaches the DSP until channelApply or channelApplyUpdate
// sends them.
void channelCompute(Channel* c) {
  ChannelGroup* g = c->mGroup;
  if (g != nullptr && c->mApplied == g) {
    c->mGroupPitch = g->mPitch;
    c->mGroupVolume = g->mVolume;
    c->mPan[2] = g->mPan;
    c->mSend[2] = g->mSend;
    c->mSurround[2] = g->mSurround;
    std::copy(std::begin(g->mRules), std::end(g->mRules), c->mRules);
  }
  // Pitch is fixed point with 4096 as 1.0, so an octave up gives 8192. The upper bound keeps it
  // within a signed 16-bit value, just under a factor of 8.
  const float pitch = std::clamp(Sane(c->mKeyPitch * c->mOscPitch * c->mGroupPitch * 4096.0f, 4096.0f), 0.0f, 32767.0f);
  c->mPitchOut = static_cast<std::int16_t>(pitch);
  const std::uint32_t mode = dspOutputMode();
  // Mode 0 holds pan at the centre, and surround is used in mode 2 alone.
  float pan = c->mRules[0] == 0 || mode == 0 ? 0.5f : Combine(c->mPan, c->mWeights, c->mRules[0], 0.5f);
  float send = Combine(c->mSend, c->mWeights, c->mRules[1], 0.0f);
  float surround = mode == 2 ? Combine(c->mSurround, c->mWeights, c->mRules[2], 0.0f) : 0.0f;
  pan = std::clamp(Sane(pan, 0.5f), 0.0f, 1.0f);
  send = std::clamp(Sane(send, 0.0f), 0.0f, 1.0f);
  surround = std::clamp(Sane(surround, 0.0f), 0.0f, 1.0f);
  const float m = Sane(c->mNoteVolume * c->mOscVolume * c->mGroupVolume, 1.0f);
  // A first pair of 0xFF and 0xFF selects automatic mixing: one volume with pan, surround and send
  // goes straight to the voice, and mVolumes is not updated.
  if (c->mOutputs[0].mCurve == 0xFF && c->mOutputs[0].mBus == 0xFF) {
    if (c->mHandle != nullptr) {
      const float volume = std::clamp(m, 0.0f, 1.0f) * 32767.5f;
      dspSetAuto(c->mHandle->mVoice, static_cast<std::int16_t>(std::min(volume, 32767.0f)),
                 static_cast<std::uint8_t>(127.5f * pan), static_cast<std::uint8_t>(127.5f * surround),
                 static_cast<std::uint32_t>(127.5f * send));
    }
    return;
  }
  bool havePrevious = false;
  float previous = 1.0f;
  for (int i = 0; i < 6; ++i) {
    // A skipped output leaves the previous factor as it was, so a later output that reuses it sees
    // the last one in use.
    if (c->mOutputs[i].mBus == 0) {
      c->mVolumes[i] = 0;
      continue;
    }
    // The high digit picks the first factor and the low digit the second. Curve 0x52 gives m *
    // curveSin(1 - pan) * curveSin(send).
    const std::uint8_t curve = c->mOutputs[i].mCurve;
    const int high = curve >> 4;
    const int low = curve & 0xF;
    float product = m;
    float first = 1.0f;
    bool haveFirst = false;
    if (high == 4 || high >= 8) {
      // No factor of its own: the previous output's, and none for the first output.
      haveFirst = havePrevious;
      first = previous;
    } else {
      bool known;
      const float f = Factor(high, pan, send, surround, known);
      if (known) {
        first = curveSin(f);
        haveFirst = true;
      }
    }
    if (haveFirst) product *= first;
    havePrevious = haveFirst;
    previous = first;
    bool known;
    const int pick = low & 7;
    const float second = Factor(pick, pan, send, surround, known);
    if (known) product *= (pick == 3 || pick == 7) ? curveSinOffset(second) : curveSin(second);
    // Bit 3 of the low digit applies the first factor once more: curve 0x18 has no second factor
    // and gives m * curveSin(pan) squared.
    if ((low & 8) != 0 && haveFirst) product *= first;
    c->mVolumes[i] = ToVolume(product);
  }
}

namespace {

void ApplyGroupFilters(Channel* c, DspVoiceBlock* v) {
  const ChannelGroup* g = c->mGroup;
  if (g == nullptr) return;
  if ((g->mFilterMode & 0x20) != 0) dspSetIir(v, g->mIir);
  if ((g->mFilterMode & 0x1F) != 0) dspSetFir(v, g->mFir);
  dspSetFilterMode(v, g->mFilterMode);
  dspSetLowPass(v, g->mLowPass);
}

bool AutoPan(const Channel* c) { return c->mOutputs[0].mCurve == 0xFF && c->mOutputs[0].mBus == 0xFF; }

}  // namespace

// Writes the complete state outright, as needed at the start of a note; channelApplyUpdate gives
// the output volumes as targets instead.
void channelApply(Channel* c) {
  if (c->mHandle == nullptr) return;
  DspVoiceBlock* v = c->mHandle->mVoice;
  if (AutoPan(c)) {
    dspSnapAutoVolume(v);
  } else {
    dspSetMixConfig(v, c->mGroup != nullptr ? c->mGroup->mMixing : 0);
    for (std::uint32_t i = 0; i < 6; ++i) {
      dspSetOutput(v, i, c->mVolumes[i], c->mGroup != nullptr ? c->mGroup->mDelays[i] : 0);
    }
  }
  dspSetPitch(v, static_cast<std::uint16_t>(c->mPitchOut));
  ApplyGroupFilters(c, v);
  dspSetPause(v, c->mPaused);
}

void channelApplyUpdate(Channel* c) {
  if (c->mHandle == nullptr) return;
  DspVoiceBlock* v = c->mHandle->mVoice;
  // A note moved from another group gets just volumes, pitch and pause; delays and filters stay as
  // its former group set them.
  if (c->mMoved != 0) {
    if (!AutoPan(c)) {
      for (std::uint32_t i = 0; i < 6; ++i) dspSetOutputTargetVolume(v, i, c->mVolumes[i]);
    }
    dspSetPitch(v, static_cast<std::uint16_t>(c->mPitchOut));
  } else {
    if (!AutoPan(c)) {
      for (std::uint32_t i = 0; i < 6; ++i) {
        dspSetOutputTarget(v, i, c->mVolumes[i], c->mGroup != nullptr ? c->mGroup->mDelays[i] : 0);
      }
    }
    dspSetPitch(v, static_cast<std::uint16_t>(c->mPitchOut));
    ApplyGroupFilters(c, v);
  }
  dspSetPause(v, c->mPaused);
}

void channelApplyNow(Channel* c) {
  if (c->mHandle == nullptr || !channelHasSource(c)) return;
  channelCompute(c);
  channelApply(c);
}

void channelStop(Channel* c, std::uint16_t releaseTime) {
  if (c->mHandle == nullptr) {
    // Without a voice there is nothing to fade, so code 6 takes the channel out of the voice queue
    // and frees it at once.
    channelNoteCallback(c, 6);
    return;
  }
  // Stored before the release begins in the callback. A time of 0 leaves the oscillator's present
  // release time in force.
  if (releaseTime != 0) channelSetReleaseTime(c, 0, releaseTime);
  channelNoteCallback(c, 0);
}

// Asks just the voice to release; the channel stays on its list.
std::int32_t channelRelease(Channel* c) {
  if (c->mHandle == nullptr) return 0;
  dspReleaseVoice(c->mHandle);
  return 1;
}

void channelSetPause(Channel* c, int on) {
  c->mPaused = on != 0 ? 1 : 0;
  if (c->mHandle != nullptr) dspPauseHandle(c->mHandle, c->mPaused);
}

// Records the pause without touching the voice; the flag reaches it with the next channelApply or
// channelApplyUpdate.
void channelRequestPause(Channel* c) {
  c->mPaused = 1;
  c->mRequest = 1;
}

void channelSetKey(Channel* c, std::uint32_t key, std::uint32_t frames) {
  std::int32_t index = static_cast<std::int32_t>(key);
  if (c->mSourceKind == kSourceWave && c->mWave != nullptr) {
    const std::int32_t difference = index - c->mWave->mBaseKey;
    // For a wave the table index is the distance from its base key, shifted so that 60 means no
    // change. Base key 48 and key 60 give index 72, a factor of 2.0. Distances below -59 use entry
    // 0, and those above 67 are clamped to 127.
    index = difference < -59 ? 0 : difference + 60;
  }
  const float pitch = channelKeyPitchTable()[std::clamp(index, 0, 127)] * c->mTuning;
  if (frames == 0) {
    c->mKeyPitch = pitch;
    return;
  }
  c->mSweepTarget = pitch;
  // The counter has 16 bits, so longer sweeps are shortened to 65535 frames instead of wrapping to
  // a small number.
  c->mSweepFrames = static_cast<std::uint16_t>(std::min<std::uint32_t>(frames, 0xFFFF));
  c->mSweep = PitchSweep;
}

void channelSetWeights(Channel* c, float a, float b, float c2) {
  float sum = a + b + c2;
  // Avoids a division by zero. Otherwise the weights are scaled to a sum of 1: 2, 1 and 1 become
  // 0.5, 0.25 and 0.25.
  if (sum == 0.0f) sum = 1.0f;
  c->mWeights[0] = a / sum;
  c->mWeights[1] = b / sum;
  c->mWeights[2] = c2 / sum;
}

// Code 0 begins the release and keeps the channel in use on the releasing list. Codes 1, 2 and 6
// end the note and free the channel; 6 also removes it from the voice queue. Other codes do
// nothing.
void channelNoteCallback(Channel* c, std::uint32_t code) {
  switch (code) {
    case 0: {
      for (std::uint32_t k = 0; k < 4; ++k) channelReleaseOscillator(c, k);
      // A note without an envelope has nothing that would end it: its voice fades instead.
      if (!channelHasOscillator(c, 0) && c->mHandle != nullptr) dspReleaseVoice(c->mHandle);
      // From here on the voice carries the release priority in place of the priority of a held
      // note.
      if (c->mHandle != nullptr) c->mHandle->mPriority = c->mReleasePriority;
      listUnlink(c);
      if (c->mGroup != nullptr) listAppend(&c->mGroup->mLists[kListReleasing], c);
      c->mTimeout1 = -1;
      return;
    }
    case 1:
    case 2:
    case 6: {
      if (listUnlink(c) >= 0) {
        if (c->mChannelKey != 0) {
          const std::int32_t key = c->mChannelKey;
          c->mChannelKey = 0;
          // Must come before FreeChannel, which may move the channel to the global group; the
          // paused note has to be looked for in the group where this one played.
          WakePaused(c->mGroup, key);
        }
        FreeChannel(c);
      }
      if (code == 6) voiceQueueRemove(c);
      DetachVoice(c);
      c->mKey = kChannelIdleKey;
      c->mTimeout1 = -1;
      c->mCallback = nullptr;
      return;
    }
    default:
      return;
  }
}

// ---- oscillator slots ----

namespace {
// Slots from 4 up give null, which spares the functions below a range check of their own.
ChannelOscillator* OscillatorSlot(const Channel* c, std::uint32_t slot) { return slot < 4 ? c->mOscillators[slot] : nullptr; }
}  // namespace

bool channelHasOscillator(const Channel* c, std::uint32_t slot) {
  const ChannelOscillator* o = OscillatorSlot(c, slot);
  return o != nullptr && o->mDef != nullptr;
}

void channelSetOscillatorState(Channel* c, std::uint32_t slot, std::uint8_t state) {
  if (ChannelOscillator* o = OscillatorSlot(c, slot)) o->mState = state;
}

void channelStartOscillator(Channel* c, std::uint32_t slot, const ZSIOscillatorDef* def) {
  ChannelOscillator* o = OscillatorSlot(c, slot);
  if (o == nullptr) return;
  // The definition is kept by pointer, so it must stay in place for as long as the oscillator uses
  // it. The first value is not applied here; channelSetupVoice does that when the voice starts.
  o->mDef = def;
  oscillatorStart(o);
}

void channelReleaseOscillator(Channel* c, std::uint32_t slot) {
  if (channelHasOscillator(c, slot)) oscillatorRelease(OscillatorSlot(c, slot));
}

void channelSetReleaseTime(Channel* c, std::uint32_t slot, std::uint16_t time) {
  if (ChannelOscillator* o = OscillatorSlot(c, slot)) o->mReleaseTime = time;
}

void channelCopyOscillatorDefinition(const Channel* c, std::uint32_t slot, ZSIOscillatorDef* out) {
  // Without a definition in the slot, the caller's structure is left unchanged.
  if (channelHasOscillator(c, slot)) *out = *OscillatorSlot(c, slot)->mDef;
}

void channelStartAndApplyOscillator(Channel* c, std::uint32_t slot, const ZSIOscillatorDef* def) {
  ChannelOscillator* o = OscillatorSlot(c, slot);
  if (o == nullptr) return;
  o->mDef = def;
  oscillatorStart(o);
  channelApplyOscillatorValue(c, slot, oscillatorValue(o));
}

void channelStopOscillator(Channel* c, std::uint32_t slot) {
  if (channelHasOscillator(c, slot)) oscillatorStop(OscillatorSlot(c, slot));
}

float channelOscillatorValue(Channel* c, std::uint32_t slot) {
  // The neutral 1.0 leaves a volume or pitch unchanged when multiplied in.
  return channelHasOscillator(c, slot) ? oscillatorValue(OscillatorSlot(c, slot)) : 1.0f;
}

std::uint8_t channelOscillatorState(const Channel* c, std::uint32_t slot) {
  const ChannelOscillator* o = OscillatorSlot(c, slot);
  return o != nullptr ? o->mState : 0;
}

// Volume and pitch multiply, so several oscillators on one target combine: 0.5 and 0.5 give 0.25.
// The running products must therefore be back at 1.0 before a new round of values. Pan, send and
// surround overwrite component 1, so the last slot applied wins.
void channelApplyOscillatorValue(Channel* c, std::uint32_t slot, float value) {
  const ChannelOscillator* o = OscillatorSlot(c, slot);
  if (o == nullptr || o->mDef == nullptr) return;
  switch (o->mDef->mTarget) {
    case 0: c->mOscVolume *= value; break;
    case 1: c->mOscPitch *= value; break;
    case 2: c->mPan[1] = value; break;
    case 3: c->mSend[1] = value; break;
    case 4: c->mSurround[1] = value; break;
    default: break;
  }
}
