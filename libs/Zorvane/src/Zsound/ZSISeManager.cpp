// Sound effects on the channels of the SE sequence: the start, the ranking of each category's
// wanted sounds for its channels, the per-frame play step, parameter mixing, ducking and release.
#include <algorithm>
#include <array>
#include <cmath>

#include "Zsound/ZSIAudioManager.h"
#include "Zsound/ZSIAudioParams.h"
#include "Zsound/ZSISeqTrack.h"

namespace {

// Bits 10 and 11 of the id. Id 0x405 is held and plays until it ends or is stopped; id 0x005 is
// not, and must be requested again between passes or assignEffectChannels releases it.
bool Held(std::uint32_t id) { return ((id >> 10) & 3) != 0; }

std::int32_t SePlayer(const ZSIAudioManager* m) {
  const ZSISoundHandle* se = m->mSeSequence;
  const ZSISeqParams* p = se != nullptr ? se->seq() : nullptr;
  return p != nullptr ? p->mPlayer : -1;
}

// The sequence slot of the SE sequence, or null.
ZSISeqSlot* SeSlot(const ZSIAudioManager* m) {
  const ZSISoundHandle* se = m->mSeSequence;
  const ZSISeqParams* p = se != nullptr ? se->seq() : nullptr;
  return p != nullptr ? p->mSlot : nullptr;
}

// A row of the ranking, where a lower score is better. The handle is set to null once it has a
// channel, so no later channel takes it again.
struct Candidate {
  std::uint8_t mState;
  std::uint32_t mScore;
  ZSISoundHandle* mHandle;
};

}  // namespace

std::uint32_t ZSIAudioManager::effectChannels(std::uint32_t category) const {
  const ZSIAudioParams& a = zsiParams();
  if (mState == nullptr || mState->mAllocationRows == nullptr || mAllocationRow >= a.allocationRowCount ||
      category >= kEffectCategories) {
    return 0;
  }
  // A channel entry exists for each handle of the category: no more channels than that.
  return std::min<std::uint32_t>(mState->mAllocationRows[mAllocationRow][2 * category], a.handlesPerCategory);
}

std::uint32_t ZSIAudioManager::effectEmitterLimit(std::uint32_t category) const {
  if (mState == nullptr || mState->mAllocationRows == nullptr || mAllocationRow >= zsiParams().allocationRowCount ||
      category >= kEffectCategories) {
    return 0;
  }
  // A row holds two bytes per category, the channel count and then this limit: category 3 uses
  // bytes 6 and 7.
  return mState->mAllocationRows[mAllocationRow][2 * category + 1];
}

// Categories take consecutive tracks: with 4 and 2 channels in the first two, category 2 starts at
// track 6. playEffects counts its tracks the same way, so the two must stay in step.
std::uint32_t ZSIAudioManager::firstEffectTrack(std::uint32_t category) const {
  std::uint32_t t = 0;
  for (std::uint32_t c = 0; c < category; ++c) t += effectChannels(c);
  return t;
}

// Starts a sound, renews a running one or refuses the request. It only puts the handle in state 1;
// assignEffectChannels and then playEffects make it sound.
void ZSIAudioManager::beginSoundEffect(ZSISoundHandle** out, const ZSIEmitter* emitter, std::uint32_t id,
                                       std::uint32_t fadeIn, std::uint8_t listener, const ZSIInfoRecord* info) {
  const std::uint32_t c = categoryOf(id);
  ZSIManagerState& s = *mState;
  // 1. What the caller's variable holds.
  if (out != nullptr && *out != nullptr) {
    ZSISoundHandle* old = *out;
    // The same id is left for the instance loop below, unless its bits 10 and 11 hold 2. Any other
    // sound in the variable wins over the request if it is of the same kind and has a higher
    // priority; otherwise it is stopped.
    if (!(old->mId == id && ((id >> 10) & 3) != 2)) {
      if (soundKind(old->mId) == soundKind(id) && old->getPriority() > info->mPriority) return;
      stopSound(old, 0);
    }
  }
  // 2.-3. Instances of the same emitter.
  const std::uint32_t limit = effectEmitterLimit(c);
  const void* identity = emitter != nullptr ? emitter->mIdentity : nullptr;
  std::uint32_t count = 0;
  ZSISoundHandle* lowest = nullptr;
  bool weigh = true;
  for (ZSISoundHandle* h = s.mCategoryHandles[c].mUsed; h != nullptr; h = h->mNext) {
    // Without an emitter the key is null, so sounds with a null key are weighed together as if
    // from one emitter.
    if (h->mSourceKey != identity) continue;
    // Flag 0x80000 lets several instances of one id run side by side; they then count towards the
    // limit like different sounds.
    if (h->mId != id || (info->mFlags & 0x80000) != 0) {
      ++count;
      if (lowest == nullptr || h->getPriority() <= lowest->getPriority()) lowest = h;
      continue;
    }
    if ((id & 0x800) != 0 || h->mState != 5) {
      stopSound(h, 0);
      // The stopped instance makes room for the new one, so the emitter's limit is not weighed.
      weigh = false;
      break;
    }
    // Renews a sound that is not held: state 5 would be released by the next assignEffectChannels
    // pass, state 4 lets it compete again.
    h->mState = 4;
    if (out != nullptr && *out == nullptr) {
      *out = h;
      h->mOwnerRef = out;
    }
    return;
  }
  // 4. The emitter's limit (a limit of 0 sets none).
  if (weigh && limit != 0 && count == limit && lowest != nullptr) {
    // With a limit of 2 and priorities 40 and 60 playing, a request of 50 replaces the 40 and one
    // of 30 is refused. On a tie the request loses only to a sound in state 5.
    if (lowest->getPriority() > info->mPriority) return;
    if (lowest->getPriority() == info->mPriority && lowest->mState == 5) return;
    releaseEffect(lowest);
  }
  // 5. A handle and a block.
  ZSISoundHandle* h = s.mCategoryHandles[c].take();
  ZSISeParams* block = h != nullptr ? s.mSeBlocks.take() : nullptr;
  if (block == nullptr) {
    // A handle is of no use without its block, so it goes back and the caller's variable is
    // cleared.
    if (h != nullptr) s.mCategoryHandles[c].give(h);
    if (out != nullptr) *out = nullptr;
    return;
  }
  block->reset();
  h->mParams = block;
  h->mState = 1;
  beginHandle(h, out, emitter, id, fadeIn, listener, info);
}

// Ranks each category's sounds and hands out its channels. States: 0 free, 1 waiting, 2 to be
// started, 3 playing and ranked in this pass, 4 playing, 5 playing but due for renewal.
// playEffects must follow, as it turns 2 and 3 back into 4 or 5.
void ZSIAudioManager::assignEffectChannels() {
  ZSIManagerState& s = *mState;
  const ZSIAudioParams& a = zsiParams();
  // Scales the scores to the maximum distance; the fallback of 1 avoids dividing by zero.
  const float scale = a.maxDistance / 1000.0f != 0.0f ? a.maxDistance / 1000.0f : 1.0f;
  std::array<Candidate, 255> list;
  for (std::uint32_t c = 0; c < kEffectCategories; ++c) {
    const std::uint32_t n = std::min<std::uint32_t>(effectChannels(c), 255);
    // Filler rows, which a sound with a lower score pushes out.
    for (std::uint32_t k = 0; k < n; ++k) list[k] = {255, 0x7FFFFFFFu, nullptr};
    for (ZSISoundHandle* h = s.mCategoryHandles[c].mUsed; h != nullptr;) {
      // Read before a release can take h off the used list.
      ZSISoundHandle* next = h->mNext;
      const bool held = Held(h->mId);
      if (h->mState == 1 && held) {
        // A held sound waits for a channel only this many passes; at 0 it is released below.
        if (h->mUpdateTimer != 0) --h->mUpdateTimer;
      } else if (!held && h->mState == 5) {
        releaseEffect(h);
        h = next;
        continue;
      }
      if (h->mUpdateTimer == 0) {
        releaseEffect(h);
        h = next;
        continue;
      }
      if (h->mState == 0) {
        h = next;
        continue;
      }
      std::int32_t p = static_cast<std::int32_t>(h->getPriority()) + h->mPriorityBoost;
      if (h->mPriorityBoost != 0) p = std::clamp(p, 0, 255);
      // Squared like the distance, so the two can be added: 5776 is 76 * 76, and each priority
      // step below 255 weighs as much as 76 units of distance. Priority 245 gives 100 * 5776 =
      // 577600, the square of 760, before scaling.
      const float rank = static_cast<float>((255 - p) * (255 - p)) * 5776.0f / scale;
      std::uint32_t score = 0;
      float nearest = 3.4e38f;
      const std::uint32_t first = h->mListener == kAllListeners ? 0 : h->mListener;
      const std::uint32_t last = h->mListener == kAllListeners ? mListenerCount : h->mListener + 1u;
      for (std::uint32_t l = first; l < last && l < mListenerCount && mListeners != nullptr; ++l) {
        float* d = h->listenerData(l);
        // Entries 3 to 5 keep the previous view position, and 6 takes the squared distance until
        // playEffects draws its root.
        d[3] = d[0];
        d[4] = d[1];
        d[5] = d[2];
        const Vec point =
            h->mPosition != nullptr ? Vec{h->mPosition[0], h->mPosition[1], h->mPosition[2]} : Vec{0.0f, 0.0f, 0.0f};
        Vec view;
        MTXTransformPoint(mListeners[l].mMatrix, &point, &view);
        d[0] = view.x;
        d[1] = view.y;
        d[2] = view.z;
        d[6] = view.x * view.x + view.y * view.y + view.z * view.z;
        score = zsiToU32(rank) + zsiToU32(d[6] / scale);
        if (view.z > 0.0f) score += zsiToU32(view.z * 6.0f / scale);
        nearest = std::min(nearest, d[6]);
      }
      if (h->mListener == kAllListeners && mListenerCount != 0) score /= mListenerCount;
      h->mDistanceScore = score;
      // Compared with a squared distance, so 1e10 stands for a distance of 100000. Without
      // listeners nearest stays at 3.4e38 and every sound counts as out of range.
      const float limit = (h->getInfoFlags() & 0x20) != 0 ? a.maxDistance * a.maxDistance : 1e10f;
      if (nearest > limit) {
        // Out of range, a held sound is stopped for good. One that is not held gives up its track
        // and waits in state 1, from where it can be started again.
        if (held) {
          stopSound(h, 0);
        } else if (h->mState != 1) {
          writeSequencePort(SePlayer(this), effectPortAddress(h->mTrack, 0), 0);
          if (mSeSequence != nullptr) mSeSequence->requestTrackRelease(h->mTrack, 1);
          h->mState = 1;
        }
        h = next;
        continue;
      }
      for (std::uint32_t k = 0; k < n; ++k) {
        // Insertion in score order, the last row dropping out. On equal scores the newcomer goes
        // ahead if its state is not higher than the listed one's.
        if (list[k].mScore > score || (list[k].mScore == score && list[k].mState >= h->mState)) {
          for (std::uint32_t j = n - 1; j > k; --j) list[j] = list[j - 1];
          list[k] = {h->mState, score, h};
          break;
        }
      }
      h = next;
    }
    for (std::uint32_t k = 0; k < n; ++k) {
      if (ZSISoundHandle* h = list[k].mHandle) {
        // Ranked sounds alone change state here, so a sound still in state 4 afterwards has lost
        // its place.
        if (h->mState == 1) h->mState = 2;
        else if (h->mState == 4) h->mState = 3;
      }
    }
    ZSISoundHandle** channels = s.mChannels[c];
    if (channels == nullptr) continue;
    for (std::uint32_t i = 0; i < n; ++i) {
      ZSISoundHandle* held = channels[i];
      if (held != nullptr && held->mState == 0) {
        channels[i] = nullptr;
      } else if (held != nullptr && held->mState == 4) {
        // Still in state 4, so outranked: the channel is freed for a better sound. A timer of 0
        // makes the next pass release the one that is not held.
        channels[i] = nullptr;
        if (Held(held->mId)) {
          releaseEffect(held);
        } else {
          held->mState = 1;
          held->mUpdateTimer = 0;
        }
      } else if (held != nullptr) {
        // It keeps its channel, so it leaves the list and cannot be given a second one.
        for (std::uint32_t k = 0; k < n; ++k) {
          if (list[k].mHandle == held) list[k].mHandle = nullptr;
        }
        continue;
      }
      for (std::uint32_t k = 0; k < n; ++k) {
        ZSISoundHandle* cand = list[k].mHandle;
        // State 3 already plays on a channel of its own. The search below likewise skips a sound
        // that sits in a channel this loop has not reached yet.
        if (cand == nullptr || cand->mState == 3) continue;
        if (std::find(channels, channels + n, cand) != channels + n) continue;
        channels[i] = cand;
        list[k].mHandle = nullptr;
        break;
      }
    }
  }
}

// Starts the sounds in state 2, refreshes the running ones and releases those that have ended. It
// depends on the states and squared distances left by assignEffectChannels.
void ZSIAudioManager::playEffects() {
  if (mState == nullptr) return;
  ZSIManagerState& s = *mState;
  const ZSIAudioParams& a = zsiParams();
  const std::int32_t player = SePlayer(this);
  std::uint32_t t = 0;
  for (std::uint32_t c = 0; c < kEffectCategories; ++c) {
    const std::uint32_t n = effectChannels(c);
    // The track number advances for empty channels too, so a channel keeps its track whatever
    // plays beside it.
    for (std::uint32_t i = 0; i < n; ++i, ++t) {
      ZSISoundHandle* q = s.mChannels[c] != nullptr ? s.mChannels[c][i] : nullptr;
      if (q == nullptr) continue;
      ++q->mAge;
      std::uint16_t port2 = 0, port0 = 0;
      readSequencePort(player, effectPortAddress(t, 2), &port2);
      readSequencePort(player, effectPortAddress(t, 0), &port0);
      for (std::uint32_t l = 0; l < mListenerCount && q->mListenerData != nullptr; ++l) {
        // Turns the squared distance into a distance. This must happen once per ranking pass, or
        // the root would be taken twice.
        q->listenerData(l)[6] = std::sqrt(q->listenerData(l)[6]);
      }
      const std::uint32_t flags = q->getInfoFlags();
      const bool held = Held(q->mId);
      if (q->mState == 2) {
        q->mTrack = static_cast<std::uint8_t>(t);
        // Flag 0x8 ducks the music: a duck volume of 64 brings volume slot 9 to 64 / 127, about
        // 0.5. The effect sequence itself and music with the same flag are left alone.
        if ((flags & 0x8) != 0) {
          const ZSISeqSlot* seSlot = SeSlot(this);
          for (std::uint32_t k = 0; k < a.sequenceSlots && s.mSeqSlots != nullptr; ++k) {
            ZSISoundHandle* music = s.mSeqSlots[k].mHandle;
            if (&s.mSeqSlots[k] == seSlot || music == nullptr || (music->getInfoFlags() & 0x8) != 0) continue;
            music->setSeqVolume(9, static_cast<float>(a.duckVolume) / 127.0f, a.duckFrames);
          }
          mDuckMask |= 1u << (t & 31);
        }
        if ((flags & 0xC0) != 0) {
          // Flag 0x40 gives a random pitch of 0 to 15, 0x80 one of 0 to 31 and both together 0 to
          // 63.
          const std::uint32_t mask = (flags & 0xC0) == 0x40 ? 0x0F : (flags & 0xC0) == 0xC0 ? 0x3F : 0x1F;
          q->mRandomPitch = static_cast<std::uint8_t>(static_cast<std::uint32_t>(zsiRandomUnit() * 255.0f) & mask);
        }
        ZSISeParams* block = q->se();
        // Port values set before the sound had a track are sent now, and each mask bit is cleared
        // so none is sent twice.
        if (block != nullptr && block->mPortMask != 0 && mSeSequence != nullptr) {
          for (std::uint8_t port = 0; port < kPorts; ++port) {
            if ((block->mPortMask & (1u << port)) == 0) continue;
            mSeSequence->writeTrackPort(q->mTrack, port, static_cast<std::int16_t>(block->mPorts[port]));
            block->mPortMask = static_cast<std::uint16_t>(block->mPortMask & ~(1u << port));
          }
        }
        q->applyPosition();
        applySoundInfo(q);
        if (q->mFadeFrames > 1 && block != nullptr) {
          block->mGroups[kSeVolume][6].setSe(0.0f, 0);
          block->mGroups[kSeVolume][6].setSe(1.0f, q->mFadeFrames);
        }
        // Cleared once the fade-in is set up, because from here on a nonzero count marks a
        // fade-out that ends in release.
        q->mFadeFrames = 0;
        mixEffectParams(q);
        std::uint32_t index = q->mId & 0x3FF;
        if ((flags & 0x800) != 0) index += sourceIndexOffset(q->mSourceId);
        std::uint32_t delay = 0;
        if (mListenerCount == 1 && (flags & 0x1000) != 0 && q->mListenerData != nullptr) {
          const float d = q->listenerData(0)[6];
          // Sounds at or beyond the maximum distance get the full delay, nearer ones a share: with
          // a maximum delay of 30 and a distance of 500 out of 1000, it is 15.
          delay = a.maxDelay;
          if (d < a.maxDistance) {
            const auto dist = static_cast<std::uint32_t>(d);
            const auto max = static_cast<std::uint32_t>(a.maxDistance);
            delay = max != 0 ? a.maxDelay * dist / max : 0;
          }
        }
        writeSequencePort(player, effectPortAddress(t, 3), static_cast<std::uint16_t>(delay));
        writeSequencePort(player, effectPortAddress(t, 6), sourcePortValue(q->mSourceId));
        writeSequencePort(player, effectPortAddress(t, 4), static_cast<std::uint16_t>(index));
        // Port 0 goes last, so delay, source and index are in place by the time it reads 1.
        writeSequencePort(player, effectPortAddress(t, 0), 1);
        q->mState = held ? 4 : 5;
      } else if (port2 != 0 || port0 == 1) {
        const ZSISeParams* block = q->se();
        // Reaching this branch means the ports still show the sound as running. A fade-out that
        // has come down to 0 ends it; otherwise only a sound in state 3 or one fading out is
        // refreshed.
        if (q->mFadeFrames != 0 && block != nullptr && block->mGroups[kSeVolume][6].mCurrent == 0.0f) {
          releaseEffect(q);
        } else if (q->mFadeFrames == 0 && q->mState != 3) {
        } else {
          q->applyPosition();
          mixEffectParams(q);
          q->mState = held ? 4 : 5;
        }
      } else {
        releaseEffect(q);
      }
    }
  }
}

void ZSIAudioManager::mixEffectParams(ZSISoundHandle* q) {
  ZSISeParams* p = q->se();
  if (p == nullptr || mState->mTrackParams == nullptr || q->mTrack >= zsiParams().maxEffectTracks) return;
  for (std::uint32_t g = 0; g < kSeGroups; ++g) {
    // Slot 0 follows a value owned elsewhere, read again at each mix, so the pointer must stay
    // valid while it is set.
    if (g != kSeExtra && p->mExternal[g] != nullptr) p->mGroups[g][0].mCurrent = *p->mExternal[g];
  }
  const float centre = zsiParams().surroundCentre / 127.0f;
  auto combine = [p](std::uint32_t g, float start, auto op) {
    const ZSIFadeSlot* slots = p->mGroups[g];
    // The last slot replaces the whole mix unless it holds -1, which is why the loop below leaves
    // it out.
    if (slots[kSeSlots - 1].mCurrent != -1.0f) return slots[kSeSlots - 1].mCurrent;
    float v = start;
    for (std::uint32_t k = 0; k + 1 < kSeSlots; ++k) v = op(v, slots[k].mCurrent);
    return v;
  };
  const float volume = combine(kSeVolume, 1.0f, [](float v, float s) { return v * s; }) * categoryVolume(q->getCategory());
  // Pan slots add their offset from the middle: 0.7 and 0.6 with the rest at 0.5 give 0.5 + 0.2 +
  // 0.1 = 0.8. Surround does the same around its centre.
  const float pan = std::clamp(combine(kSePan, 0.5f, [](float v, float s) { return s == 0.5f ? v : v + (s - 0.5f); }),
                               0.0f, 1.0f);
  const float pitch = combine(kSePitch, 1.0f, [](float v, float s) { return v * s; });
  const float fx = combine(kSeFx, 0.0f, [](float v, float s) { return v + s; });
  const float surround =
      std::clamp(combine(kSeSurround, centre, [centre](float v, float s) { return v + (s - centre); }), 0.0f, 1.0f);
  ZSIManagerState::TrackParams& tp = mState->mTrackParams[q->mTrack];
  ZSISeqSlot* slot = SeSlot(this);
  ZSITrackLink* link = slot != nullptr && q->mTrack < kSeqTracks ? &slot->mLinks[q->mTrack] : nullptr;
  // In state 2 the values are only stored in the track's parameters; sequenceCallback hands them
  // over with code 1.
  const bool send = q->mState != 2 && link != nullptr;
  std::uint32_t changed = 0;
  auto apply = [&](float& last, float value, std::uint32_t bit, std::uint32_t index) {
    if (last == value) return;
    last = value;
    if (!send) return;
    setLinkValue(link, index, value);
    changed |= bit;
  };
  apply(tp.mVolume, volume, 0x1, 2);
  apply(tp.mPitch, pitch, 0x2, 3);
  apply(tp.mPan, pan, 0x4, 4);
  apply(tp.mFx, fx, 0x8, 5);
  apply(tp.mSurround, surround, 0x10, 6);
  if (link != nullptr) {
    // Added to the bits still pending, so a change that has not been taken yet is not lost.
    link->mData.mChanged |= changed;
    if (link->mData.mChanged != 0) queueTrackLink(link);
  }
}

void ZSIAudioManager::releaseEffect(ZSISoundHandle* q) {
  if (q == nullptr || q->mState == 0) return;
  // A sound in state 1 has no running track to end, so the sequence is left alone.
  if (q->mState != 1) {
    writeSequencePort(SePlayer(this), effectPortAddress(q->mTrack, 0), 0);
    if (mSeSequence != nullptr) mSeSequence->requestTrackRelease(q->mTrack, 1);
  }
  if (mDuckMask != 0 && (q->getInfoFlags() & 0x8) != 0) {
    // The track's bit goes whether or not music plays now, so a later duck can end.
    mDuckMask &= ~(1u << (q->mTrack & 31));
    // The music comes back only when the last ducking track has gone.
    if (mDuckMask == 0) {
      const ZSISeqSlot* seSlot = SeSlot(this);
      for (std::uint32_t k = 0; k < zsiParams().sequenceSlots && mState->mSeqSlots != nullptr; ++k) {
        ZSISoundHandle* music = mState->mSeqSlots[k].mHandle;
        if (&mState->mSeqSlots[k] == seSlot || music == nullptr || (music->getInfoFlags() & 0x8) != 0) continue;
        music->setSeqVolume(9, 1.0f, zsiParams().duckFrames);
      }
    }
  }
  const std::uint32_t c = q->getCategory();
  if (c < kEffectCategories && mState->mChannels[c] != nullptr) {
    // Goes over every entry, not just the channels the current row allows, so no pointer to the
    // handle is left behind.
    for (std::uint32_t i = 0; i < zsiParams().handlesPerCategory; ++i) {
      if (mState->mChannels[c][i] == q) mState->mChannels[c][i] = nullptr;
    }
  }
  q->clearOwnerRef();
  // State 0 makes a second release do nothing. The handle is given back last, after its channel,
  // owner and block have let go of it.
  q->mState = 0;
  if (auto* block = static_cast<ZSISeParams*>(q->mParams)) mState->mSeBlocks.give(block);
  q->mParams = nullptr;
  if (c < kEffectCategories) mState->mCategoryHandles[c].give(q);
}

void ZSIAudioManager::stepEffectFades() {
  if (mSeSequence == nullptr) return;
  const ZSISeqParams* se = mSeSequence->seq();
  // Pause mode 2 freezes the fades. Otherwise they advance for waiting sounds as well as playing
  // ones.
  if (se == nullptr || se->mPauseMode == 2) return;
  for (std::uint32_t c = 0; c < kEffectCategories; ++c) {
    for (ZSISoundHandle* h = mState->mCategoryHandles[c].mUsed; h != nullptr; h = h->mNext) {
      ZSISeParams* p = h->se();
      if (p == nullptr) continue;
      for (auto& group : p->mGroups) {
        for (ZSIFadeSlot& slot : group) slot.stepSe();
      }
    }
  }
}

// Called with a code from the sequence: 0 links a newly opened track, 1 loads the values
// mixEffectParams stored for it, and 127 reports the allocation row in port 0. The result is 0 in
// every case.
std::uint16_t ZSIAudioManager::sequenceCallback(SeqTrack* track, std::uint16_t code) {
  if (track == nullptr) return 0;
  if (code == 0) {
    linkOpenedTrack(track);
  } else if (code == 1) {
    // The low byte of the track's id selects the same parameters that playEffects filled through
    // mTrack.
    const std::uint32_t t = track->mId & 0xFF;
    if (mState != nullptr && mState->mTrackParams != nullptr && t < zsiParams().maxEffectTracks && track->mOuter != nullptr) {
      const ZSIManagerState::TrackParams& tp = mState->mTrackParams[t];
      track->mOuter->set(0x1, tp.mVolume);
      track->mOuter->set(0x8, tp.mPan);
      track->mOuter->set(0x2, tp.mPitch);
      track->mOuter->set(0x4, tp.mFx);
      track->mOuter->set(0x10, mSoundMode == 2 ? tp.mSurround : 0.0f);
    }
  } else if (code == 127) {
    SeqTrack::writePortAt(track, 0, mAllocationRow);
  }
  return 0;
}
