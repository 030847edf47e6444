#include "Zsound/ZSISpeakerLink.h"

#include <algorithm>

#include "Zsound/ZSIAudioManager.h"
#include "Zsound/ZSIChannel.h"
#include "Zsound/ZSIDspVoice.h"
#include "Zsound/ZSISeqTrack.h"
#include "port/audio/audio.h"
#include "port/haptics.h"
#include "port/speaker.h"

namespace {

// The sound each effect track last played. A one-shot's handle leaves its channel the frame after
// its start while the track plays its note on, so the track's voices stay that sound's until
// another sound takes the track (a track that has ended has no voices to scale).
struct TrackSounds {
  const ZSIAudioManager* manager = nullptr;
  std::uint8_t row = 0;
  bool known[kSeqTracks] = {};
  std::uint32_t id[kSeqTracks] = {};
};
TrackSounds gTrackSounds;

// Game thread. The channel lists change on the game thread (the manager's update); the tracks
// change on the audio thread, which cannot run while this walk runs: only the current emulated
// thread executes, and the walk passes no preemption point. So no lock is needed.
void ForEachSound(void (*visit)(void* context, std::uint32_t id, const void* track), void* context) {
  const ZSIAudioManager* m = ZSIAudioManager::instance();
  TrackSounds& last = gTrackSounds;
  if (m == nullptr || m->mState == nullptr || m->mSeSequence == nullptr) {
    last = TrackSounds{};
    return;
  }
  // A new manager or allocation row numbers the tracks anew.
  if (last.manager != m || last.row != m->mAllocationRow) last = TrackSounds{m, m->mAllocationRow, {}, {}};
  const ZSIManagerState& s = *m->mState;
  const std::uint32_t categories = std::min<std::uint32_t>(m->effectCategories(), kEffectCategories);
  // The track of a channel is its place among all categories' channels, as the play step counts.
  std::uint32_t track = 0;
  for (std::uint32_t c = 0; c < categories; ++c) {
    const std::uint32_t n = m->effectChannels(c);
    for (std::uint32_t i = 0; i < n && track < kSeqTracks; ++i, ++track) {
      const ZSISoundHandle* h = s.mChannels[c] != nullptr ? s.mChannels[c][i] : nullptr;
      if (h != nullptr && h->mState != 0) {
        last.known[track] = true;
        last.id[track] = h->mId;
      }
      if (!last.known[track]) continue;
      visit(context, last.id[track], m->mSeSequence->getTrack(static_cast<std::uint8_t>(track)));
    }
  }
}

const void* ChannelBlock(const void* track) { return &static_cast<const SeqTrack*>(track)->mGroup; }

const void* Child(const void* track, int index) {
  if (index < 0 || index >= static_cast<int>(kSeqChildren)) return nullptr;
  return static_cast<const SeqTrack*>(track)->mChildren[index];
}

const port::speaker::SoundTree kSoundTree{&ForEachSound, &ChannelBlock, &Child};

}  // namespace

const void* zsiVoiceOwner(int voice) {
  if (voice < 0 || voice >= port::audio::kDspVoices) return nullptr;
  const DspVoiceHandle* h = dspHandle(static_cast<std::uint32_t>(voice));
  // Only a channel's voice carries a Channel as its owner; a stream's owner is another record.
  if (h->mState == kDspHandleFree || h->mCallback != &channelVoiceCallback || h->mOwner == nullptr) return nullptr;
  const Channel* c = static_cast<const Channel*>(h->mOwner);
  if (c->mApplied != nullptr) return c->mApplied;
  return c->mGroup;
}

void zsiInstallSpeakerLink() {
  port::audio::set_voice_owner_source(&zsiVoiceOwner);
  port::speaker::set_voice_owner_source(&port::audio::voice_owner);
  port::speaker::set_sound_tree(&kSoundTree);
  setSoundEffectEventHook(&port::haptics::queue_audio_event);
}
