// Sequences in their slots: the start, the data buffers and the resident area, the per-frame
// steps that load, prepare, start, update, fade and release them, and the sequence operations and
// track links through which the slots reach the sequencer.
#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdio>

#include "Zsound/ZSIArchive.h"
#include "Zsound/ZSIAudioManager.h"
#include "Zsound/ZSIAudioParams.h"
#include "Zsound/ZSISeqTrack.h"
#include "port/console/os/os_interrupt.h"

namespace {

// One past the last track index, so mLinks and mDirty need kSeqTracks + 1 entries and loops that
// include the root's link run with <=.
constexpr std::uint32_t kWholeLink = kSeqTracks;
// Stands in mDataBuffer for data that is in no buffer. releaseSequence compares mDataBuffer with
// the buffer count, so this value must stay outside the range of real indices.
constexpr std::uint8_t kResidentBuffer = 255;
// The three group tables share one index order: volume, pan, pitch, fx, surround. This table holds
// the slot flags, the next the indices setLinkValue takes, and the last the bits applyTrackLink
// tests. Pitch and pan are swapped in the latter two, so a reordering has to touch all of them
// together.
constexpr std::uint32_t kGroupBits[kSeqGroups] = {kChangeVolume, kChangePan, kChangePitch, kChangeFx, kChangeSurround};
constexpr std::uint32_t kGroupKinds[kSeqGroups] = {2, 4, 3, 5, 6};
constexpr std::uint32_t kGroupDirty[kSeqGroups] = {0x1, 0x4, 0x2, 0x8, 0x10};
// Per-track change bits in the group order (volume, pan, pitch, fx, surround).
constexpr std::uint32_t kTrackBits[kSeqGroups] = {0x40, 0x80, 0x200, 0x800, 0x100};

// A negative player, as a failed prepare returns, becomes a null root, which the sequence
// operations below answer with 0.
SeqTrack* Root(std::int32_t player) { return player >= 0 ? rootTrack(static_cast<std::uint32_t>(player)) : nullptr; }

// Completion callback handed to the archive loader. The manager is looked up again here because it
// may be gone when a load ends.
void SequenceLoaded(std::uint32_t tag) {
  if (ZSIAudioManager* m = ZSIAudioManager::instance()) m->sequenceLoaded(tag);
}

// How many fade slots of a group are mixed into the result: with 4 sequence slots it is 16, capped
// at the array size kSeqGroupSlots. Stepping still covers the whole array.
std::uint32_t CombinedSlots() { return std::min<std::uint32_t>(12 + zsiParams().sequenceSlots, kSeqGroupSlots); }

}  // namespace

// ---- sequence operations ----

std::int32_t prepareSequence(SeqTrack* root, std::uint8_t* data, std::uint32_t size, std::uint32_t) {
  // Remembers whether the root came from the pool, so that a failed open gives back only what was
  // taken here; a root passed in stays with the caller.
  bool taken = false;
  if (root != nullptr) {
    root->mPoolOwned = 0;
  } else {
    // The pool is changed with interrupts blocked. The old state is restored before the null test,
    // so the early return can't leave them blocked.
    const int enabled = OSBlockInterrupts();
    root = trackPoolTake();
    OSSetInterruptState(enabled);
    if (root == nullptr) return -1;
    taken = true;
  }
  const std::int32_t player = SeqTrack::openRoot(root, data, size);
  if (player < 0 && taken) {
    root->mState = kTrackFree;
    trackPoolGive(root);
  }
  return player;
}

std::int32_t startSequence(std::int32_t player) {
  SeqTrack* root = Root(player);
  return root != nullptr ? SeqTrack::start(root) : 0;
}

std::int32_t stopSequence(std::int32_t player) {
  SeqTrack* root = Root(player);
  return root != nullptr ? SeqTrack::requestStop(root) : 0;
}

std::int32_t writeSequencePort(std::int32_t player, std::uint32_t address, std::uint16_t value) {
  SeqTrack* root = Root(player);
  return root != nullptr ? SeqTrack::writePortAt(root, address, value) : 0;
}

std::int32_t readSequencePort(std::int32_t player, std::uint32_t address, std::uint16_t* out) {
  SeqTrack* root = Root(player);
  return root != nullptr ? SeqTrack::readPortAt(root, address, out) : 0;
}

// A root counts as sounding only once it has at least one child track. A root that is open but has
// no children gives 0, which is how the frame steps tell both "not begun yet" and "finished"; they
// separate the two by the handle's state.
std::int32_t isSequenceSounding(std::int32_t player) {
  SeqTrack* root = Root(player);
  if (root == nullptr || root->mState == kTrackFree) return 0;
  for (SeqTrack* child : root->mChildren) {
    if (child != nullptr) return root->mState;
  }
  return 0;
}

// ---- track links ----

void setLinkValue(ZSITrackLink* link, std::uint32_t index, float value) {
  ZSITrackLinkData& d = link->mData;
  // Only stores the value in the link. It reaches the track when the queued applyTrackLink runs
  // and finds the matching change bit. Indices 1, 7 and 8 are words and go through setLinkWord;
  // others are ignored.
  switch (index) {
    case 2: d.mVolume = value; break;
    case 3: d.mPitch = value; break;
    case 4: d.mPan = value; break;
    case 5: d.mFx = value; break;
    case 6: d.mSurround = value; break;
    case 9: d.mTempo = value; break;
    default: break;
  }
}

// Index 1 replaces the whole change mask and does not merge into it, so the caller passes the
// complete set of bits.
void setLinkWord(ZSITrackLink* link, std::uint32_t index, std::uint32_t value) {
  if (index == 1) link->mData.mChanged = value;
  else if (index == 7) link->mData.mUnused = value;
  else if (index == 8) link->mData.mRelease = value;
}

void queueTrackLink(ZSITrackLink* link) {
  // A link that was never bound by linkTrack has no function yet, so the item is set up on first
  // use.
  if (link->mItem.mFunction == nullptr) queueItemInit(&link->mItem, applyTrackLink, &link->mData);
  queueOnce(&link->mItem);
}

void applyTrackLink(void* data) {
  auto* d = static_cast<ZSITrackLinkData*>(data);
  SeqTrack* t = d->mTrack;
  // The queue runs this later than the request, so the track may no longer be set or may have no
  // outer parameters.
  if (t == nullptr || t->mOuter == nullptr) return;
  SeqOuterParams* o = t->mOuter;
  struct Step {
    std::uint32_t bit;
    std::uint32_t outer;
    float value;
  };
  // Each row pairs a link change bit with the outer parameter bit it drives. The two numberings
  // differ: pan is 0x4 in the link but 8 outside, fx is 0x8 but 4, and tempo is 0x80 but 64.
  const Step steps[] = {{0x1, 1, d->mVolume}, {0x2, 2, d->mPitch}, {0x4, 8, d->mPan},
                        {0x8, 4, d->mFx},     {0x80, 64, d->mTempo}, {0x10, 16, d->mSurround}};
  for (const Step& s : steps) {
    if ((d->mChanged & s.bit) == 0) continue;
    o->set(s.outer, s.value);
    d->mChanged &= ~s.bit;
  }
  // A release needs both the bit and a nonzero mRelease. linkTrack sets the bit on a fresh track
  // link but zeroes mRelease, so linking alone raises no interrupt.
  if ((d->mChanged & 0x40) != 0 && d->mRelease != 0) SeqTrack::raiseInterrupt(t, 5);
}

// Binds a link to an open track and queues a full refresh of its values. Index kWholeLink binds
// the root and takes the slot's mixed values; lower indices take the track's own fades from the
// parameter block. A null track is ignored, so callers can pass a failed lookup.
void linkTrack(ZSISeqSlot* slot, SeqTrack* track, std::uint32_t index, std::uint32_t enableMask) {
  if (track == nullptr || index > kWholeLink) return;
  ZSITrackLink& link = slot->mLinks[index];
  link.mTrack = track;
  link.mData.mTrack = track;
  if (link.mItem.mQueue == nullptr) queueItemInit(&link.mItem, applyTrackLink, &link.mData);
  SeqOuterParams* outer = track->mOuter;
  if (index == kWholeLink) {
    link.mData.mVolume = slot->mVolume;
    link.mData.mPitch = slot->mPitch;
    link.mData.mFx = slot->mFx;
    link.mData.mPan = slot->mPan;
    link.mData.mSurround = slot->mSurround;
    link.mData.mTempo = slot->mTempo;
    // All change bits, including 0x80 for tempo, which only the root link carries; the track links
    // below use 0x7F and leave it out.
    link.mData.mChanged = 0xFF;
    if (outer != nullptr) outer->enable(64);
  } else {
    const ZSISeqParams* p = slot->mHandle != nullptr ? slot->mHandle->seq() : nullptr;
    if (p != nullptr) {
      link.mData.mVolume = p->mTrack[kSqVolume][index].mCurrent;
      link.mData.mPitch = p->mTrack[kSqPitch][index].mCurrent;
      link.mData.mPan = p->mTrack[kSqPan][index].mCurrent;
      link.mData.mFx = p->mTrack[kSqFx][index].mCurrent;
      link.mData.mSurround = p->mTrack[kSqSurround][index].mCurrent;
      // Bit 0 is the mute in force. A mute recorded while the track did not exist is therefore
      // applied when it opens.
      SeqTrack::setMute(track, p->mTrackFlags[index] & 1);
    }
    link.mData.mRelease = 0;
    link.mData.mChanged = 0x7F;
  }
  if (outer != nullptr) {
    outer->enable(1 | 2 | 4 | 8 | 16);
    for (std::uint32_t bit : {1u, 2u, 4u, 8u, 16u}) {
      if ((enableMask & bit) == 0) outer->set(bit, 0.0f);
    }
  }
  queueOnce(&link.mItem);
}

// The returned block only says that the slot has a sequence. It is also returned when the player
// has no root, in which case nothing was linked.
ZSISeqParams* linkRootTrack(ZSISeqSlot* slot) {
  ZSISeqParams* p = slot->mHandle != nullptr ? slot->mHandle->seq() : nullptr;
  if (p != nullptr) linkTrack(slot, Root(p->mPlayer), kWholeLink, 0xFF);
  return p;
}

void linkAllTracks(ZSISeqSlot* slot) {
  const ZSISoundHandle* h = slot->mHandle;
  const ZSISeqParams* p = h != nullptr ? h->seq() : nullptr;
  SeqTrack* root = p != nullptr ? Root(p->mPlayer) : nullptr;
  if (root == nullptr) return;
  // This id bit selects a tree with a middle level of group tracks. Otherwise the root's 16
  // children are the tracks themselves.
  const bool twoLevels = (h->mId & 0x800) != 0;
  const std::uint32_t count = twoLevels ? zsiParams().tracksPerSequence : 16;
  for (std::uint32_t n = 0; n < count && n < kSeqTracks; ++n) {
    // linkOpenedTrack has already bound these, with an enable mask of its own; linking again here
    // would replace that with 0xFF.
    if ((slot->mLinkedTracks & (1u << n)) != 0) continue;
    SeqTrack* track = nullptr;
    if (twoLevels) {
      // In the two-level tree the high bits pick the group and the low four the child: n = 19 is
      // child 3 of group 1.
      SeqTrack* group = root->mChildren[n >> 4];
      track = group != nullptr ? group->mChildren[n & 15] : nullptr;
    } else {
      track = root->mChildren[n & 15];
    }
    linkTrack(slot, track, n, 0xFF);
  }
}

// Binds a single track as it opens. The root is found by climbing the parents, then matched
// against the player of each slot; the first match takes the link. A root itself has no parent and
// is left to linkTrack with kWholeLink.
void ZSIAudioManager::linkOpenedTrack(SeqTrack* track) {
  if (mState == nullptr || mState->mSeqSlots == nullptr || track->mParent == nullptr) return;
  const std::uint32_t depth = track->mId >> 28;
  SeqTrack* root = depth >= 2 && track->mParent->mParent != nullptr ? track->mParent->mParent : track->mParent;
  // At depth 2 the low byte holds group and child, so 0x13 gives 19, the same number linkAllTracks
  // uses for child 3 of group 1.
  const std::uint32_t index = depth >= 2 ? track->mId & 0xFF : track->mId & 0xF;
  // Keeps the index inside mLinks and the shift into mLinkedTracks within range.
  if (index >= kSeqTracks) return;
  for (std::uint32_t i = 0; i < zsiParams().sequenceSlots; ++i) {
    ZSISeqSlot& slot = mState->mSeqSlots[i];
    const ZSISeqParams* p = slot.mHandle != nullptr ? slot.mHandle->seq() : nullptr;
    if (p == nullptr || Root(p->mPlayer) != root) continue;
    linkTrack(&slot, track, index, (slot.mHandle->getInfoFlags() >> 8) & 0xFFFF);
    slot.mLinkedTracks |= 1u << index;
    return;
  }
}

// ---- the start ----

void ZSIAudioManager::beginSequence(ZSISoundHandle** out, const ZSIEmitter* emitter, std::uint32_t id,
                                    std::uint32_t fadeIn, std::uint8_t listener, const ZSIInfoRecord* info) {
  ZSIManagerState& s = *mState;
  const std::uint32_t n = info->mSlot;
  if (n >= zsiParams().sequenceSlots || s.mSeqSlots == nullptr) {
    std::printf("ZSI: sequence %08x names slot %u; there are %u\n", id, n, zsiParams().sequenceSlots);
    if (out != nullptr) *out = nullptr;
    return;
  }
  ZSISeqSlot& slot = s.mSeqSlots[n];
  if (out != nullptr && *out != nullptr) {
    ZSISoundHandle* old = *out;
    // The caller's handle may hold another kind of sound, or a sequence in another slot. It cannot
    // be in the way of this slot, so it is stopped without comparing priorities.
    if (soundKind(old->mId) != kKindSequence || old->mTrack != n) {
      stopSound(old, 0);
    } else if (!(old->mId == id && ((id >> 10) & 3) != 2)) {
      if (old->getPriority() > info->mPriority) return;
      stopSound(old, 0);
    }
  }
  if (ZSISoundHandle* h = slot.mHandle) {
    // A sequence fading out (state 5) always yields. One whose data is still loading (state 1)
    // never does, whatever its priority. Otherwise only a strictly higher priority holds the slot,
    // so an equal one is replaced.
    if (h->mState != 5 && (h->mState == 1 || h->getPriority() > info->mPriority)) {
      if (out != nullptr) *out = nullptr;
      return;
    }
    // The player is stopped before the release, because releaseSequence marks the data buffer free
    // for another sequence while the player would still be reading it.
    if (const ZSISeqParams* p = h->seq()) stopSequence(p->mPlayer);
    h->clearOwnerRef();
    releaseSequence(h);
  }
  ZSISoundHandle* h = s.mSeqHandles.take();
  ZSISeqParams* block = h != nullptr ? s.mSeqBlocks.take() : nullptr;
  // Handle and block come from separate pools. If the second is empty, the first goes back so that
  // it is not lost.
  if (block == nullptr) {
    if (h != nullptr) s.mSeqHandles.give(h);
    if (out != nullptr) *out = nullptr;
    return;
  }
  block->reset();
  block->mSlot = &slot;
  h->mParams = block;
  h->mState = 0;
  h->mTrack = static_cast<std::uint8_t>(n);
  slot.mHandle = h;
  // Flag 0x1 means the data is still wanted; loadSequenceData looks for it and clears it once an
  // address is set.
  slot.mFlags = 0x1;
  slot.mPrepareHold = 0;
  slot.mLinkedTracks = 0;
  slot.resetValues();
  // A sequence with info flag 0x1 silences the others: each is faded to 0 over 10 frames and
  // paused. Sequences without a player yet (state 2 or less) and those with info flag 0x2 are
  // passed over. releaseSequence reverses this under the same conditions.
  if ((info->mFlags & 0x1) != 0) {
    for (std::uint32_t k = 0; k < zsiParams().sequenceSlots; ++k) {
      ZSISoundHandle* other = s.mSeqSlots[k].mHandle;
      if (k == n || other == nullptr || other->mState <= 2 || (other->getInfoFlags() & 0x2) != 0) continue;
      other->setSeqVolume(10, 0.0f, 10);
      if (SeqTrack* root = Root(other->seq()->mPlayer)) SeqTrack::pause(root, true);
    }
  }
  beginHandle(h, out, emitter, id, fadeIn, listener, info);
}

// Undoes the silencing of other sequences, frees the data claim and returns block and handle to
// their pools. It does not stop the player, so callers with a running one do that first.
void ZSIAudioManager::releaseSequence(ZSISoundHandle* h) {
  ZSIManagerState& s = *mState;
  ZSISeqParams* block = h->seq();
  const std::uint32_t n = h->mTrack;
  if ((h->getInfoFlags() & 0x1) != 0 && s.mSeqSlots != nullptr) {
    for (std::uint32_t k = 0; k < zsiParams().sequenceSlots; ++k) {
      ZSISoundHandle* other = s.mSeqSlots[k].mHandle;
      if (other == h || other == nullptr || other->mState <= 2 || (other->getInfoFlags() & 0x2) != 0) continue;
      other->setSeqVolume(10, 1.0f, 10);
      if (SeqTrack* root = Root(other->seq()->mPlayer)) SeqTrack::resume(root, true);
    }
  }
  h->clearOwnerRef();
  if (block != nullptr) {
    block->mSlot = nullptr;
    // Only the claim is dropped; mSequence and the stamp stay, so a later start can reuse the data
    // without loading. In states 1 and 2 the claim remains and falls to sequenceLoaded or to the
    // evicting pass of ChooseBuffer.
    if (h->mState > 2 && block->mDataBuffer < zsiParams().dataBuffers && s.mBuffers != nullptr) {
      s.mBuffers[block->mDataBuffer].mInUse = -1;
    }
    s.mSeqBlocks.give(block);
  }
  h->mState = 0;
  h->mParams = nullptr;
  s.mSeqHandles.give(h);
  // The slot is cleared only if it still points at this handle, so a newer sequence in it is not
  // dropped.
  if (s.mSeqSlots != nullptr && n < zsiParams().sequenceSlots && s.mSeqSlots[n].mHandle == h) {
    s.mSeqSlots[n].mHandle = nullptr;
  }
}

// ---- data ----

namespace {

// The buffer a new sequence goes into, or -1: the first never used, else the oldest not in use;
// with `evict`, buffers whose sequence no slot plays are given up first. A buffer whose allocation
// failed is never chosen.
std::int32_t ChooseBuffer(ZSIManagerState& s, bool evict) {
  const std::uint32_t count = zsiParams().dataBuffers;
  if (s.mBuffers == nullptr) return -1;
  for (std::uint32_t b = 0; b < count; ++b) {
    const ZSIDataBuffer& buffer = s.mBuffers[b];
    if (buffer.mAddress != nullptr && buffer.mSequence == -1 && buffer.mStamp == 0 && buffer.mInUse == -1) {
      return static_cast<std::int32_t>(b);
    }
  }
  std::int32_t best = -1;
  for (std::uint32_t b = 0; b < count; ++b) {
    const ZSIDataBuffer& buffer = s.mBuffers[b];
    if (buffer.mAddress == nullptr || buffer.mInUse != -1 || buffer.mLoading != 0) continue;
    // The lowest stamp is the oldest claim: of stamps 7, 3 and 5 the buffer with 3 is taken.
    if (best < 0 || buffer.mStamp < s.mBuffers[best].mStamp) best = static_cast<std::int32_t>(b);
  }
  if (best >= 0 || !evict) return best;
  for (std::uint32_t b = 0; b < count; ++b) {
    ZSIDataBuffer& buffer = s.mBuffers[b];
    // A loading buffer is passed over even when no slot plays its sequence, because the loader is
    // still writing into it.
    if (buffer.mInUse == -1 || buffer.mLoading != 0) continue;
    bool played = false;
    for (std::uint32_t k = 0; k < zsiParams().sequenceSlots && s.mSeqSlots != nullptr; ++k) {
      const ZSISoundHandle* h = s.mSeqSlots[k].mHandle;
      if (h != nullptr && static_cast<std::int32_t>(h->mId & 0x3FF) == buffer.mSequence) played = true;
    }
    if (played) continue;
    // Every unplayed claim is dropped, not just one; the last buffer found is the one returned.
    buffer.mInUse = -1;
    best = static_cast<std::int32_t>(b);
  }
  return best;
}

// mInUse receives the stamp, so any value but -1 means in use. The counter then moves on, which
// keeps later claims younger.
void Claim(ZSIManagerState& s, std::uint32_t b, std::int32_t sequence) {
  ZSIDataBuffer& buffer = s.mBuffers[b];
  buffer.mSequence = sequence;
  buffer.mStamp = s.mStampCounter;
  buffer.mInUse = static_cast<std::int32_t>(s.mStampCounter);
  ++s.mStampCounter;
}

// A piece of the resident area for `size` bytes, or null.
std::uint8_t* CutPiece(ZSIManagerState& s, std::int32_t sequence, std::uint32_t size) {
  const ZSIAudioParams& a = zsiParams();
  if (s.mPieces == nullptr || s.mResidentBlock == nullptr || s.mResidentCount >= a.residentPieces) return nullptr;
  ZSIResidentPiece& piece = s.mPieces[s.mResidentCount];
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(s.mResidentBlock) + a.residentAreaSize;
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(piece.mAddress);
  // The test is >=, so a piece that would exactly fill the area is refused.
  if (piece.mAddress == nullptr || at + size >= end) return nullptr;
  piece.mSequence = sequence;
  ++s.mResidentCount;
  if (s.mResidentCount < a.residentPieces) {
    // The next piece starts on a 32-byte boundary: a size of 100 advances the address by 128.
    // After the last piece there is no entry to write.
    s.mPieces[s.mResidentCount].mAddress = piece.mAddress + ((size + 31u) & ~31u);
  }
  return piece.mAddress;
}

}  // namespace

// Finds data for each slot that wants it: first a buffer that already holds the sequence, then a
// resident piece, then a new load. The handle goes to state 2 when the data is there, or to 1
// until sequenceLoaded reports it.
void ZSIAudioManager::loadSequenceData() {
  if (mState == nullptr || mState->mSeqSlots == nullptr) return;
  ZSIManagerState& s = *mState;
  const ZSIAudioParams& a = zsiParams();
  for (std::uint32_t i = 0; i < a.sequenceSlots; ++i) {
    ZSISeqSlot& slot = s.mSeqSlots[i];
    ZSISoundHandle* h = slot.mHandle;
    if (h == nullptr || (slot.mFlags & 0x1) == 0) continue;
    // A load for this slot, perhaps for an earlier sequence, is still running. The whole pass ends
    // and is tried again on a later call; flag 0x1 stays set.
    if (slot.mLoading != 0) return;
    ZSISeqParams* p = h->seq();
    const auto n = static_cast<std::int32_t>(h->mId & 0x3FF);
    const std::uint32_t entry = mArchiveBase + static_cast<std::uint32_t>(n);
    const std::uint32_t size = archiveEntrySize(entry);
    const std::uint32_t flags = h->getInfoFlags();
    std::uint8_t* address = nullptr;
    for (std::uint32_t b = 0; s.mBuffers != nullptr && b < a.dataBuffers && address == nullptr; ++b) {
      if (s.mBuffers[b].mSequence != n) continue;
      // The right data is on its way into this buffer, for example from a preload. Waiting avoids
      // loading it twice.
      if (s.mBuffers[b].mLoading != 0) return;
      Claim(s, b, n);
      p->mDataBuffer = static_cast<std::uint8_t>(b);
      address = s.mBuffers[b].mAddress;
    }
    for (std::uint32_t k = 0; k < s.mResidentCount && address == nullptr; ++k) {
      if (s.mPieces[k].mSequence != n) continue;
      p->mDataBuffer = kResidentBuffer;
      address = s.mPieces[k].mAddress;
    }
    if (address != nullptr) {
      h->mState = 2;
    } else {
      std::int32_t buffer = -1;
      if ((flags & 0x10) != 0) {
        p->mDataBuffer = kResidentBuffer;
        address = CutPiece(s, n, size);
      }
      // Info flag 0x10 asks for the resident area and 0x20 allows a buffer when no piece can be
      // cut. Without 0x20 the sequence is given up here.
      if (address == nullptr && (flags & 0x10) != 0 && (flags & 0x20) == 0) {
        h->clearOwnerRef();
        releaseSequence(h);
        continue;
      }
      if (address == nullptr) {
        buffer = ChooseBuffer(s, true);
        if (buffer < 0 || size >= a.dataBufferSize) {
          stopSound(h, 0);
          return;
        }
        Claim(s, static_cast<std::uint32_t>(buffer), n);
        p->mDataBuffer = static_cast<std::uint8_t>(buffer);
        address = s.mBuffers[buffer].mAddress;
      }
      if ((flags & 0x40) != 0) {
        loadArchiveEntrySync(entry, address, 0, 0);
        h->mState = 2;
      } else {
        const std::uint32_t b = buffer >= 0 ? static_cast<std::uint32_t>(buffer) : 0xFFu;
        // The loading marks and state 1 are set before the request, because the completion clears
        // them and only accepts a handle in state 1.
        if (buffer >= 0) s.mBuffers[buffer].mLoading = 1;
        h->mState = 1;
        slot.mLoading = 1;
        // The tag packs sequence, buffer and slot: sequence 5 in buffer 2 for slot 1 is 0x50201.
        // Buffer 0xFF means a resident piece.
        if (loadArchiveEntry(entry, address, 0, 0, SequenceLoaded, static_cast<std::uint32_t>(n) << 16 | b << 8 | i) == 0) {
          // Nothing was queued: no completion will come.
          std::printf("ZSI: sequence %d (archive entry 0x%x) could not be loaded\n", n, entry);
          if (buffer >= 0) {
            s.mBuffers[buffer].mLoading = 0;
            s.mBuffers[buffer].mSequence = -1;
          }
          slot.mLoading = 0;
          stopSound(h, 0);
          continue;
        }
      }
    }
    slot.mData = address;
    slot.mFlags &= ~0x1u;
  }
}

void ZSIAudioManager::sequenceLoaded(std::uint32_t tag) {
  if (mState == nullptr) return;
  ZSIManagerState& s = *mState;
  const std::uint32_t b = (tag >> 8) & 0xFF;
  const std::uint32_t i = tag & 0xFF;
  const bool inBuffer = b != 0xFF && b < zsiParams().dataBuffers && s.mBuffers != nullptr;
  if (inBuffer) s.mBuffers[b].mLoading = 0;
  // Up to 253 the low byte is a slot index. Preloads use 254, which drops the claim when the load
  // ends, and 255, which keeps it.
  if (i <= 253) {
    if (i >= zsiParams().sequenceSlots || s.mSeqSlots == nullptr) return;
    ZSISeqSlot& slot = s.mSeqSlots[i];
    slot.mLoading = 0;
    // The slot may have been emptied or given to another sequence during the load, so both state
    // and sequence number must match. If not, the buffer's claim is dropped but its contents stay
    // findable.
    if (slot.mHandle != nullptr && slot.mHandle->mState == 1 && (slot.mHandle->mId & 0x3FF) == tag >> 16) {
      slot.mHandle->mState = 2;
      return;
    }
    if (inBuffer) s.mBuffers[b].mInUse = -1;
  } else if (i == 254) {
    if (inBuffer) s.mBuffers[b].mInUse = -1;
  }
}

// Returns 0 if the sequence is already held or on its way, 1 if a load was queued, 2 if it was
// loaded at once, and -1 if there was no room or the load could not be queued.
std::int32_t ZSIAudioManager::preloadSequence(std::uint32_t id, std::uint32_t tag) {
  if (mState == nullptr) return -1;
  ZSIManagerState& s = *mState;
  const ZSIAudioParams& a = zsiParams();
  const auto n = static_cast<std::int32_t>(id & 0x3FF);
  const std::uint32_t entry = mArchiveBase + static_cast<std::uint32_t>(n);
  const std::uint32_t size = archiveEntrySize(entry);
  for (std::uint32_t b = 0; s.mBuffers != nullptr && b < a.dataBuffers; ++b) {
    if (s.mBuffers[b].mSequence == n) return 0;
  }
  for (std::uint32_t k = 0; k < s.mResidentCount; ++k) {
    if (s.mPieces[k].mSequence == n) return 0;
  }
  const ZSIInfoRecord* info = findInfo(id);
  const std::uint32_t flags = info != nullptr ? info->mFlags : 0;
  std::uint8_t* address = nullptr;
  std::int32_t buffer = -1;
  if ((flags & 0x10) != 0) address = CutPiece(s, n, size);
  if (address == nullptr) {
    // No eviction here: a preload takes only a buffer that is not in use, unlike a start.
    buffer = ChooseBuffer(s, false);
    if (buffer < 0 || size >= a.dataBufferSize) return -1;
    Claim(s, static_cast<std::uint32_t>(buffer), n);
    address = s.mBuffers[buffer].mAddress;
  }
  if ((flags & 0x40) != 0) {
    loadArchiveEntrySync(entry, address, 0, 0);
    return 2;
  }
  const std::uint32_t b = buffer >= 0 ? static_cast<std::uint32_t>(buffer) : 0xFFu;
  if (buffer >= 0) s.mBuffers[buffer].mLoading = 1;
  // An even tag gives 254 and an odd one 255, which decides in sequenceLoaded whether the buffer
  // stays claimed.
  if (loadArchiveEntry(entry, address, 0, 0, SequenceLoaded, static_cast<std::uint32_t>(n) << 16 | b << 8 | (254 + (tag & 1))) == 0) {
    if (buffer >= 0) {
      s.mBuffers[buffer].mLoading = 0;
      s.mBuffers[buffer].mSequence = -1;
      s.mBuffers[buffer].mInUse = -1;
    }
    return -1;
  }
  return 1;
}

// ---- per frame ----

void ZSIAudioManager::reapFadedSequences() {
  for (std::uint32_t i = 0; mState->mSeqSlots != nullptr && i < zsiParams().sequenceSlots; ++i) {
    ZSISeqSlot& slot = mState->mSeqSlots[i];
    ZSISoundHandle* h = slot.mHandle;
    // Volume slot 6 carries the start and stop fades. State 5 with that slot at exactly 0 means
    // the fade-out has ended.
    if (h == nullptr || h->mState != 5 || h->getSeqVolume(6) != 0.0f) continue;
    stopSequence(h->seq()->mPlayer);
    h->clearOwnerRef();
    releaseSequence(h);
    slot.mFlags = 0;
  }
}

void ZSIAudioManager::reapFinishedSequences() {
  for (std::uint32_t i = 0; mState->mSeqSlots != nullptr && i < zsiParams().sequenceSlots; ++i) {
    ZSISeqSlot& slot = mState->mSeqSlots[i];
    ZSISoundHandle* h = slot.mHandle;
    // State 3 is left out on purpose of the test: a sequence just started has no child tracks yet
    // and would look finished.
    if (h == nullptr || (h->mState != 4 && h->mState != 5) || isSequenceSounding(h->seq()->mPlayer) != 0) continue;
    h->clearOwnerRef();
    releaseSequence(h);
    slot.mFlags = 0;
  }
}

void ZSIAudioManager::markSoundingSequences() {
  for (std::uint32_t i = 0; mState->mSeqSlots != nullptr && i < zsiParams().sequenceSlots; ++i) {
    ZSISeqSlot& slot = mState->mSeqSlots[i];
    ZSISoundHandle* h = slot.mHandle;
    // The first child track moves the sequence from started (3) to sounding (4). Its tracks exist
    // only from then on, so they are linked here and not at the start.
    if (h == nullptr || h->mState != 3 || isSequenceSounding(h->seq()->mPlayer) == 0) continue;
    h->mState = 4;
    linkAllTracks(&slot);
  }
}

// Opens a player for each sequence whose data is in place, unless it is held or waits for a scene.
// Values are mixed first, then the root is linked, then the sequence starts, so the link already
// carries the first frame's values.
void ZSIAudioManager::startPreparedSequences() {
  for (std::uint32_t i = 0; mState->mSeqSlots != nullptr && i < zsiParams().sequenceSlots; ++i) {
    ZSISeqSlot& slot = mState->mSeqSlots[i];
    ZSISoundHandle* h = slot.mHandle;
    if (h == nullptr || h->mState != 2 || slot.mPrepareHold != 0) continue;
    ZSISeqParams* p = h->seq();
    if (p->mWaitScene != -1) continue;
    const std::uint32_t size = archiveEntrySize(mArchiveBase + (h->mId & 0x3FF));
    p->mPlayer = prepareSequence(nullptr, slot.mData, size, 0);
    if (p->mPlayer < 0) {
      h->clearOwnerRef();
      releaseSequence(h);
      continue;
    }
    slot.resetValues();
    h->mState = 3;
    if (h->mFadeFrames > 1) {
      // The jump to 0 gives the ramp its starting point. With 0 or 1 fade frames the sequence
      // begins without a fade-in.
      h->setSeqVolume(6, 0.0f, 0);
      h->setSeqVolume(6, 1.0f, h->mFadeFrames);
    }
    if (slot.mPendingPause != 0) {
      h->setPauseMode(slot.mPendingPause, slot.mPendingPauseLevel);
      // Makes the stored volume differ from the mixed one, so the comparison in updateSequenceSlot
      // marks the volume as changed.
      slot.mVolume = 1.1f;
    }
    applySoundInfo(h);
    updateSequenceSlot(i);
    // updateSequenceSlot may have carried out a stop request and released the handle, in which
    // case p must not be used any more.
    if (slot.mHandle == h) {
      linkTrack(&slot, Root(p->mPlayer), kWholeLink, 0xFF);
      startSequence(p->mPlayer);
    }
  }
}

void ZSIAudioManager::clearSceneWaits() {
  const std::uint32_t done = mLastWaveLoad;
  if (done == 0xFFFFFFFFu) return;
  for (std::uint32_t i = 0; mState->mSeqSlots != nullptr && i < zsiParams().sequenceSlots; ++i) {
    ZSISoundHandle* h = mState->mSeqSlots[i].mHandle;
    ZSISeqParams* p = h != nullptr ? h->seq() : nullptr;
    if (p == nullptr) continue;
    const auto wait = static_cast<std::uint32_t>(p->mWaitScene);
    // Besides an exact match there are three wildcards: 0xFF00FF00 accepts any load, 0x0000FFFF
    // any with a zero upper half, and 0xFFFF0000 any with a zero lower half. So 0x0000FFFF is
    // cleared by load 0x00000003 but not by 0x00020000.
    if (wait == done || wait == 0xFF00FF00u || (wait == 0x0000FFFFu && (done >> 16) == 0) ||
        (wait == 0xFFFF0000u && (done & 0xFFFF) == 0)) {
      p->mWaitScene = -1;
    }
  }
}

void ZSIAudioManager::updateSequences() {
  for (std::uint32_t i = 0; mState->mSeqSlots != nullptr && i < zsiParams().sequenceSlots; ++i) {
    ZSISeqSlot& slot = mState->mSeqSlots[i];
    // State 3 is skipped because startPreparedSequences already ran the update once for it.
    if (slot.mHandle == nullptr || slot.mHandle->mState <= 3) continue;
    updateSequenceSlot(i);
    for (std::uint32_t t = 0; t <= kWholeLink; ++t) {
      if (slot.mDirty[t] == 0) continue;
      setLinkWord(&slot.mLinks[t], 1, slot.mDirty[t]);
      queueTrackLink(&slot.mLinks[t]);
    }
  }
}

void ZSIAudioManager::updateSequenceSlot(std::uint32_t i) {
  ZSISeqSlot& slot = mState->mSeqSlots[i];
  ZSISoundHandle* h = slot.mHandle;
  ZSISeqParams* p = h != nullptr ? h->seq() : nullptr;
  // In pause mode 2 the slot is frozen entirely: fades don't advance and a stop request stays
  // pending.
  if (p == nullptr || p->mPauseMode == 2) return;
  const ZSIAudioParams& a = zsiParams();
  std::fill(std::begin(slot.mDirty), std::end(slot.mDirty), 0u);
  // Stop request.
  if ((slot.mFlags & kChangeStop) != 0) {
    // Without fade frames, or before the sequence sounds, it ends at once; a player exists only
    // from state 3. Otherwise slot 6 fades to 0 and reapFadedSequences does the rest.
    if (h->mFadeFrames == 0 || h->mState < 4) {
      if (h->mState > 2) stopSequence(p->mPlayer);
      h->clearOwnerRef();
      releaseSequence(h);
      slot.mFlags = 0;
      return;
    }
    h->setSeqVolume(6, 0.0f, h->mFadeFrames);
    h->mState = 5;
    slot.mFlags &= ~kChangeStop;
  }
  // Position.
  if (h->mSourceKey != nullptr) {
    updateListenerData(h);
    for (std::uint32_t l = 0; l < mListenerCount && h->mListenerData != nullptr; ++l) {
      h->listenerData(l)[6] = std::sqrt(h->listenerData(l)[6]);
    }
    h->setSeqVolume(4, h->calcDistanceVolume(a.maxDistance, (h->getInfoFlags() >> 16) & 7), a.positionFade);
    h->setSeqPan(4, h->calcPan(), a.positionFade);
    h->setSeqPitch(4, h->calcDopplerFactor(256), a.dopplerFade);
  }
  ++h->mAge;
  // Whole-sequence parameters.
  const std::uint32_t combined = CombinedSlots();
  float* last[kSeqGroups] = {&slot.mVolume, &slot.mPan, &slot.mPitch, &slot.mFx, &slot.mSurround};
  for (std::uint32_t g = 0; g < kSeqGroups; ++g) {
    if ((slot.mFlags & kGroupBits[g]) == 0) continue;
    // Copied before stepping, so a fade that ends in this frame still counts in the fx and
    // surround mixes below.
    const std::uint32_t running = p->mMasks[g];
    for (std::uint32_t k = 0; k < kSeqGroupSlots; ++k) {
      if ((running & (1u << k)) != 0 && p->mGroups[g][k].stepSeq()) p->mMasks[g] &= ~(1u << k);
    }
    float v = 0.0f;
    if (g == kSqVolume || g == kSqPitch) {
      v = 1.0f;
      // Volume and pitch multiply all mixed slots, running or not: 0.5 and 0.8 give 0.4.
      for (std::uint32_t k = 0; k < combined; ++k) v *= p->mGroups[g][k].mCurrent;
    } else if (g == kSqPan) {
      v = 0.5f;
      // Pans add up as offsets from the centre 0.5: 0.7 and 0.6 give 0.8.
      for (std::uint32_t k = 0; k < combined; ++k) v += p->mGroups[g][k].mCurrent - 0.5f;
      v = std::clamp(v, 0.0f, 1.0f);
    } else if (g == kSqFx) {
      for (std::uint32_t k = 0; k < combined; ++k) {
        if ((running & (1u << k)) != 0) v += p->mGroups[g][k].mCurrent;
      }
      v = std::min(v, 1.0f);
    } else {
      v = 1.0f;
      for (std::uint32_t k = 0; k < combined; ++k) {
        if ((running & (1u << k)) != 0) v *= p->mGroups[g][k].mCurrent;
      }
    }
    if (p->mMasks[g] == 0) slot.mFlags &= ~kGroupBits[g];
    // Only a changed mix is sent; an unchanged one leaves the dirty mask empty and queues nothing.
    if (v != *last[g]) {
      *last[g] = v;
      setLinkValue(&slot.mLinks[kWholeLink], kGroupKinds[g], v);
      slot.mDirty[kWholeLink] |= kGroupDirty[g];
    }
  }
  if ((slot.mFlags & kChangeTempo) != 0) {
    p->mTempo.stepSeq();
    if (p->mTempo.mFramesLeft == 0) slot.mFlags &= ~kChangeTempo;
    if (p->mTempo.mCurrent != slot.mTempo) {
      slot.mTempo = p->mTempo.mCurrent;
      setLinkValue(&slot.mLinks[kWholeLink], 9, slot.mTempo);
      slot.mDirty[kWholeLink] |= 0x80;
    }
  }
  // Ports of the root track.
  if ((slot.mFlags & kChangePorts) != 0) {
    for (std::uint32_t port = 0; port < kPorts; ++port) {
      // The mask only governs stepping. Every port is then compared with the track, and the write
      // is skipped when it already matches. The value is cut to an integer, 12.9 to 12, and the
      // port number sits in the upper half of the address.
      if ((p->mPortMask & (1u << port)) != 0 && p->mPorts[port].stepSeq()) p->mPortMask &= ~(1u << port);
      const auto want = static_cast<std::uint16_t>(static_cast<std::int32_t>(p->mPorts[port].mCurrent));
      std::uint16_t have = 0;
      readSequencePort(p->mPlayer, port << 16, &have);
      if (have != want) writeSequencePort(p->mPlayer, port << 16, want);
    }
    if (p->mPortMask == 0) slot.mFlags &= ~kChangePorts;
  }
  // Per-track parameters.
  for (std::uint32_t g = 0; g < kSeqGroups; ++g) {
    if ((slot.mFlags & kTrackBits[g]) == 0) continue;
    for (std::uint32_t t = 0; t < kSeqTracks; ++t) {
      if ((p->mTrackMasks[g] & (1u << t)) == 0) continue;
      ZSIFadeSlot& fade = p->mTrack[g][t];
      if (fade.stepSeq()) p->mTrackMasks[g] &= ~(1u << t);
      // The mask bit may already be cleared above, but the final value is still compared and sent
      // in this frame.
      if (fade.mCurrent == slot.mTrackValues[g][t]) continue;
      slot.mTrackValues[g][t] = fade.mCurrent;
      setLinkValue(&slot.mLinks[t], kGroupKinds[g], fade.mCurrent);
      slot.mDirty[t] |= kGroupDirty[g];
    }
    if (p->mTrackMasks[g] == 0) slot.mFlags &= ~kTrackBits[g];
  }
  // Mutes.
  if ((slot.mFlags & 0x20) != 0) {
    for (std::uint32_t t = 0; t < kSeqTracks; ++t) {
      std::uint8_t& f = p->mTrackFlags[t];
      // Bit 2 enables the request, bit 1 is the wanted mute and bit 0 the one in force. From 0x6
      // the track is muted and the flags become 0x7. Bit 0 is updated even without a track, for
      // linkTrack to apply later.
      if ((f & 0x4) == 0 || ((f >> 1) & 1) == (f & 1)) continue;
      if (SeqTrack* track = h->getTrack(static_cast<std::uint8_t>(t))) SeqTrack::setMute(track, (f >> 1) & 1);
      f = static_cast<std::uint8_t>((f & ~1u) | ((f >> 1) & 1));
    }
    slot.mFlags &= ~0x20u;
  }
  // Release requests.
  if ((slot.mFlags & kChangeRelease) != 0) {
    for (std::uint32_t t = 0; t < kSeqTracks; ++t) {
      if (p->mRelease[t] != 1) continue;
      // The request becomes a dirty bit plus the link's release word; once queued, applyTrackLink
      // raises the interrupt on the track. Clearing mRelease makes it a single event.
      slot.mDirty[t] |= 0x40;
      setLinkWord(&slot.mLinks[t], 8, 1);
      p->mRelease[t] = 0;
    }
    slot.mFlags &= ~kChangeRelease;
  }
  // Queued track ports.
  if ((slot.mFlags & kChangeTrackPorts) != 0) {
    for (std::uint32_t t = 0; t < kSeqTracks; ++t) {
      // Two masks, one of tracks and one of ports per track, limit the writes to values that were
      // queued. Both are cleared as the writes go out.
      if ((p->mPendingTracks & (1u << t)) == 0) continue;
      for (std::uint32_t port = 0; port < kPorts; ++port) {
        if ((p->mPendingPorts[t] & (1u << port)) == 0) continue;
        writeSequencePort(p->mPlayer, h->trackPortAddress(t, port), p->mTrackPorts[t][port]);
        p->mPendingPorts[t] &= ~(1u << port);
      }
      p->mPendingTracks &= ~(1u << t);
    }
    slot.mFlags &= ~kChangeTrackPorts;
  }
}
