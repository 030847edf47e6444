// The speaker and volume options' view of the audio system: a started sound effect's DSP voices,
// those of its track's children too, report its id, also after a one-shot's handle has gone; other
// voices report none.
#include <gtest/gtest.h>

#include "Zsound/ZSISpeakerLink.h"
#include "port/audio/audio.h"
#include "port/haptics.h"
#include "port/settings.h"
#include "port/speaker.h"
#include "tests/libs/Zorvane/Zsound/interface_env.h"
#include "tools/fixtures/fx/fx_fixtures.h"

namespace {

using namespace zsound_test;
namespace speaker = port::speaker;

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new InterfaceEnvironment);

class SpeakerLink : public Interface {
 protected:
  void SetUp() override {
    Interface::SetUp();
    port::settings_record = port::settings::defaults();
    port::settings_record.volume_sfx = 50;  // tags every sound, the speaker being off
    speaker::init_with(false);
    zsiInstallSpeakerLink();
    listener.install(*mManager);
    StartEffects();
  }
  void TearDown() override {
    setSoundEffectEventHook(nullptr);
    port::haptics::init_with({});
    port::fx::set_game_view_source(nullptr);
    speaker::set_sound_tree(nullptr);
    speaker::set_voice_owner_source(nullptr);
    port::audio::set_voice_owner_source(nullptr);
    port::settings_record = port::settings::defaults();
    Interface::TearDown();
  }
  ZSISoundHandle* StartEffect(std::uint32_t id) {
    ZSIEmitter e{&mEmitter, kNear, 0, 0};
    mManager->startSound(id, &mEffect, &e, 0, 0);
    Frame();
    return mEffect;
  }
  // A note on one of `track`'s channels, as the sequencer starts one: the index of its DSP voice.
  static int PlayOn(SeqTrack* track) {
    Channel* c = channelAcquire(&track->mGroup, 60);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return -1;
    c->mSourceKind = kSourceOscillator;
    EXPECT_EQ(channelStart(c, 0), 1);
    EXPECT_NE(c->mHandle, nullptr);
    return c->mHandle != nullptr ? c->mHandle->mIndex : -1;
  }

  static constexpr float kNear[3] = {0, 0, -10};
  IdentityListener listener;
  int mEmitter = 0;
  ZSISoundHandle* mEffect = nullptr;
};

TEST_F(SpeakerLink, AnEffectsVoicesAndItsChildTracksVoicesReportItsId) {
  ZSISoundHandle* h = StartEffect(0x0004);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->mState, 5) << "playing";
  SeqTrack* track = mManager->mSeSequence->getTrack(h->mTrack);
  ASSERT_NE(track, nullptr);
  const int voice = PlayOn(track);
  SeqTrack::openChild(track, 3, 0, track->mPos);
  ASSERT_NE(track->mChildren[3], nullptr);
  const int childVoice = PlayOn(track->mChildren[3]);
  ASSERT_GE(voice, 0);
  ASSERT_GE(childVoice, 0);
  ASSERT_NE(voice, childVoice);
  speaker::tag_tracks();
  EXPECT_EQ(port::audio::voice_owner(voice), &track->mGroup);
  EXPECT_EQ(speaker::voice_sound_id(voice), 0x0004u);
  EXPECT_EQ(speaker::voice_sound_id(childVoice), 0x0004u) << "a child track's voice";
  EXPECT_FLOAT_EQ(speaker::voice_volume(voice), 0.5f) << "an effect takes the effects volume";

  // A one-shot leaves its channel the frame after its start while its track plays on: the track's
  // voices stay its own until another sound takes the track.
  const std::uint8_t number = h->mTrack;
  Frame();
  ASSERT_EQ(mEffect, nullptr) << "released";
  speaker::tag_tracks();
  EXPECT_EQ(speaker::voice_sound_id(voice), 0x0004u) << "the one-shot's note plays on";
  ZSISoundHandle* next = StartEffect(0x0002);
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(next->mTrack, number);
  speaker::tag_tracks();
  EXPECT_EQ(speaker::voice_sound_id(voice), 0x0002u);
}

TEST_F(SpeakerLink, VoicesOfNoEffectReportNone) {
  ASSERT_NE(StartEffect(0x0004), nullptr);
  // A track outside the effects sequence (music's, say).
  SeqTrack* other = trackPoolTake();
  ASSERT_NE(other, nullptr);
  groupInit(&other->mGroup, 0);
  const int musicVoice = PlayOn(other);
  // A voice whose owner is no channel (a stream's record): its owner is never read as one.
  int streamRecord = 0;
  DspVoiceHandle* streamVoice = dspAllocVoice(0, &streamRecord);
  ASSERT_NE(streamVoice, nullptr);
  speaker::tag_tracks();
  ASSERT_GE(musicVoice, 0);
  EXPECT_EQ(speaker::voice_sound_id(musicVoice), 0u);
  EXPECT_EQ(port::audio::voice_owner(streamVoice->mIndex), nullptr);
  EXPECT_EQ(port::audio::voice_owner(-1), nullptr);
  EXPECT_EQ(port::audio::voice_owner(64), nullptr);
  const int freeVoice = streamVoice->mIndex + 1;
  EXPECT_EQ(port::audio::voice_owner(freeVoice), nullptr) << "a free voice";
  dspFreeVoice(streamVoice, &streamRecord);
  trackPoolGive(other);
}

// The haptics engine hears every sound the game starts: in hd mode a wall bump's start gives its
// event.
TEST_F(SpeakerLink, AStartedSoundReachesTheHapticsEngine) {
  port::haptics::init_with({});
  port::settings_record.rumble_mode = 2;
  fixtures::fx::install(fixtures::fx::playing());
  port::haptics::update();
  ASSERT_TRUE(port::haptics::live_events().empty());
  StartEffect(6146);
  port::haptics::update();
  const auto events = port::haptics::live_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "wall bump");
}

}  // namespace
