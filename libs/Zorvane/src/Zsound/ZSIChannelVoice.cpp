// The voice callback through which a DSP voice handle reaches its channel, and the queue of
// channels that wait for a free voice. Audio thread only.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <new>

#include "Zsound/ZSIAudioHeap.h"
#include "Zsound/ZSIChannel.h"
#include "Zsound/ZSIDspVoice.h"
#include "Zsound/ZSIWaveSystem.h"

namespace {

// A ring: count slots starting at read are in use, and write is where the next one goes. A removed
// channel leaves a null slot that stays in count until read passes it.
struct VoiceQueue {
  Channel** channels = nullptr;
  std::uint32_t* waits = nullptr;
  std::uint32_t capacity = 0;
  // Size of the two arrays, which can exceed capacity after an init with a smaller value.
  std::uint32_t allocated = 0;
  std::uint32_t count = 0;
  std::uint32_t read = 0;
  std::uint32_t write = 0;
};
VoiceQueue sQueue;

// Needs a non-null mHandle. The callback is cleared first, so the handle no longer leads back here
// while it is stopped and freed.
void DropHandle(Channel* c) {
  DspVoiceHandle* h = c->mHandle;
  h->mCallback = nullptr;
  h->mCountdown = 0;
  dspStopHandle(h);
  dspFreeVoice(h, c);
  c->mHandle = nullptr;
}

// A channel on no list is left alone, so a second call cannot link it twice.
void ToFreeList(Channel* c) {
  if (listUnlink(c) >= 0 && c->mGroup != nullptr) listPushFront(&c->mGroup->mLists[kListFree], c);
}

bool WaveGroupGone(const Channel* c) {
  return c->mSourceKind == kSourceWave && c->mWave != nullptr && c->mWave->mLoaded != nullptr &&
         *c->mWave->mLoaded <= 0;
}

}  // namespace

void detachVoiceFromChannels(DspVoiceHandle* h) {
  for (std::uint32_t i = 0; i < kChannelCount; ++i) {
    Channel* c = channel(i);
    if (c == nullptr || c->mHandle != h || c->mGroup == nullptr) continue;
    DropHandle(c);
    ToFreeList(c);
  }
}

std::int32_t channelDropVoice(Channel* c) {
  if (c->mHandle == nullptr) return 0;
  DropHandle(c);
  return 1;
}

std::int32_t channelVoiceCallback(DspVoiceHandle* h, std::uint32_t code) {
  if (h->mCallback == nullptr || h->mOwner == nullptr) {
    h->mCallback = nullptr;
    h->mPriority = 0;
    detachVoiceFromChannels(h);
    return 0;
  }
  Channel* c = static_cast<Channel*>(h->mOwner);
  // When the channel holds another live voice of its own it must keep playing, so only leftover
  // references to h are dropped; otherwise the channel itself goes back to the free list.
  if (c->mHandle != h) {
    // The channel has moved on to another voice.
    if (c->mHandle != nullptr && c->mHandle->mCallback != nullptr && c->mHandle->mOwner == c) {
      detachVoiceFromChannels(h);
    } else {
      if (c->mHandle != nullptr) DropHandle(c);
      ToFreeList(c);
    }
    dspClearOwner(h);
    return 0;
  }
  // With a callback set, cleanup is left to it, and the channel is not touched afterwards.
  if (code == 2) {
    if (c->mCallback != nullptr) {
      c->mCallback(c, 1);
      return 0;
    }
    DropHandle(c);
    ToFreeList(c);
    return 0;
  }
  if (WaveGroupGone(c)) {
    dspReleaseVoice(h);
    return -1;
  }
  if (code == 4) {
    // Priority only ever goes down here: a release priority of 1 lowers a voice at 3 to 1 but
    // leaves one at 0.
    if (c->mReleasePriority < h->mPriority) h->mPriority = c->mReleasePriority;
    return 0;
  }
  const bool update = code == 0 || code == 3;
  if (code == 3) {
    channelStopOscillator(c, 0);
    if (listUnlink(c) < 0) return 1;
    listPushFront(&c->mGroup->mLists[kListStopping], c);
  }
  if (update) {
    // Back to neutral before the oscillators are read, so one that has gone leaves nothing from
    // the previous update.
    c->mOscPitch = 1.0f;
    c->mOscVolume = 1.0f;
    c->mPan[1] = 0.5f;
    c->mSend[1] = 0.0f;
    c->mSurround[1] = 0.0f;
    if (channelHasOscillator(c, 0)) {
      channelApplyOscillatorValue(c, 0, channelOscillatorValue(c, 0));
      // Slot 0 governs the note's life: once it is off, the note ends before slots 1 to 3 are
      // looked at.
      if (channelOscillatorState(c, 0) == kOscOff) {
        if (c->mCallback != nullptr) {
          c->mCallback(c, 2);
          return 0;
        }
        if (channelDropVoice(c) == 0) dspStopHandle(h);
        ToFreeList(c);
        return 0;
      }
    }
    bool any = channelHasOscillator(c, 0);
    for (std::uint32_t k = 1; k < 4; ++k) {
      if (!channelHasOscillator(c, k)) continue;
      channelApplyOscillatorValue(c, k, channelOscillatorValue(c, k));
      any = true;
    }
    if (any) {
      channelCompute(c);
      c->mRequest = 1;
    }
    if (c->mSweep != nullptr && c->mSweep(c) == 1) ++c->mRequest;
  }
  // At least 1, so that a running timeout always moves forward.
  const std::uint32_t n = std::max<std::uint32_t>(1, dspSubframesPerUpdate());
  if (c->mCallback == nullptr) return static_cast<std::int32_t>(n);
  // Clamped at 0 because a negative value means no timeout. With n = 4, a timeout of 10 goes 6, 2,
  // 0 and fires in that third call. It is then reloaded from mTimeout1, where -1 makes it fire
  // just once.
  if (c->mTimeout2 > 0) {
    c->mTimeout2 = c->mTimeout2 <= static_cast<std::int32_t>(n) ? 0 : c->mTimeout2 - static_cast<std::int32_t>(n);
  }
  if (c->mTimeout2 == 0) {
    c->mCallback(c, 0);
    c->mTimeout2 = c->mTimeout1;
  }
  if (c->mRequest != 0) {
    channelApplyUpdate(c);
    c->mRequest = 0;
  }
  return static_cast<std::int32_t>(n);
}

// ---- waiting queue ----

void voiceQueueInit(std::uint32_t capacity) {
  // Rings already large enough are reused: the audio heap gives nothing back.
  if (capacity > sQueue.allocated) {
    auto* channels = static_cast<Channel**>(audioAlloc(sizeof(Channel*) * capacity));
    auto* waits = static_cast<std::uint32_t*>(audioAlloc(sizeof(std::uint32_t) * capacity));
    if (channels == nullptr || waits == nullptr) {
      std::printf("voiceQueueInit: the audio heap has no room for a queue of %u\n", capacity);
      // Falls back to the old arrays: asking for 64 with 32 allocated gives a queue of 32, and
      // with none allocated a queue of 0 that refuses every channel.
      capacity = std::min(capacity, sQueue.allocated);
    } else {
      sQueue.channels = channels;
      sQueue.waits = waits;
      sQueue.allocated = capacity;
    }
  }
  sQueue.capacity = capacity;
  sQueue.count = sQueue.read = sQueue.write = 0;
  if (capacity == 0) return;
  std::fill(sQueue.channels, sQueue.channels + capacity, nullptr);
  std::fill(sQueue.waits, sQueue.waits + capacity, 0u);
}

std::int32_t voiceQueueAdd(Channel* c) {
  // Also catches a capacity of 0, which would otherwise divide by zero in the modulo below.
  if (sQueue.count >= sQueue.capacity) return 0;
  if (dspForceStop(c->mPriority) == 0) return 0;
  sQueue.channels[sQueue.write] = c;
  sQueue.waits[sQueue.write] = 0;
  ++sQueue.count;
  sQueue.write = (sQueue.write + 1) % sQueue.capacity;
  return 1;
}

// Serves the oldest first and stops at the first channel that gets no voice, so later ones cannot
// overtake it. Null slots are skipped and do not count as the one start of oneOnly.
void voiceQueueService(int oneOnly) {
  while (sQueue.count > 0) {
    Channel* c = sQueue.channels[sQueue.read];
    if (c != nullptr) {
      DspVoiceHandle* h = dspAllocVoice(0, c);
      if (h == nullptr) return;
      sQueue.channels[sQueue.read] = nullptr;
      const bool started = channelSetupVoice(c, h);
      if (listUnlink(c) >= 0 && c->mGroup != nullptr) {
        listAppend(&c->mGroup->mLists[started ? kListPlaying : kListFree], c);
      }
    }
    sQueue.read = (sQueue.read + 1) % sQueue.capacity;
    --sQueue.count;
    if (c != nullptr && oneOnly != 0) return;
  }
}

// Only blanks the slot, since closing the gap would mean moving later entries; the place is free
// again once voiceQueueService passes it.
std::int32_t voiceQueueRemove(Channel* c) {
  for (std::uint32_t k = 0; k < sQueue.count; ++k) {
    const std::uint32_t i = (sQueue.read + k) % sQueue.capacity;
    if (sQueue.channels[i] == c) {
      sQueue.channels[i] = nullptr;
      return 1;
    }
  }
  return 0;
}

void voiceQueueUpdate() {
  if (sQueue.capacity == 0) return;
  // Voices are handed out first, so only channels still waiting age below.
  voiceQueueService(0);
  for (std::uint32_t k = 0; k < sQueue.count; ++k) {
    const std::uint32_t i = (sQueue.read + k) % sQueue.capacity;
    Channel* c = sQueue.channels[i];
    if (c == nullptr) continue;
    ++sQueue.waits[i];
    if (c->mTimeout1 > 0) --c->mTimeout1;
    // A timeout of 3 cuts the note on the third update spent waiting; -1 never reaches 0 and waits
    // without limit.
    if (c->mTimeout1 == 0) {
      sQueue.channels[i] = nullptr;
      if (c->mCallback != nullptr) c->mCallback(c, 6);
    }
  }
}

std::uint32_t voiceQueueCount() { return sQueue.count; }

std::int32_t voiceQueueWaited(const Channel* c) {
  for (std::uint32_t k = 0; k < sQueue.count; ++k) {
    const std::uint32_t i = (sQueue.read + k) % sQueue.capacity;
    if (sQueue.channels[i] == c) return static_cast<std::int32_t>(sQueue.waits[i]);
  }
  return -1;
}
