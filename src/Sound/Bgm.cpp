// Music slots, the boss-defeat music effect and the stage's music choice.
#include "Sound/Bgm.h"

#include <cstdlib>

#include "Sound/MusicArea.h"
#include "Sound/RSound.h"
#include "StandIn/SceneObjects.h"
#include "System/FlagStore.h"
#include "Zsound/ZSISeqTrack.h"
#include "port/console/os/os.h"

namespace {

// Has to cover the 0x3FF mask, so that a masked id is a valid index into gKnown.
constexpr std::uint32_t kMostMusic = 1024;  // music indices are id bits 0-9
constexpr std::uint8_t kNoSlot = 255;

// The handle variable of every known music; indices 1..gKnownCount-1 are known.
ZSISoundHandle* gKnown[kMostMusic] = {};
std::uint32_t gKnownCount = 0;
// The known index each music slot points at, 0 for an empty slot.
std::uint32_t gSlots[3] = {};

// Filled by selectStageMusic and read by the start and stop calls until the next stage replaces
// it.
RSStageMusic gStage;

bool AudioLog() { return std::getenv("KVR_PORT_AUDIO_LOG") != nullptr; }

bool Known(std::uint32_t id) {
  const std::uint32_t i = id & 0x3FF;
  // Index 0 is refused because 0 marks an empty slot. Just the low ten bits are tested, so
  // 0x80010001 is checked as index 1.
  return i >= 1 && i < gKnownCount;
}

// The manager's sequence slot a music plays in, 255 when it has none.
std::uint8_t SequenceSlotOf(const ZSISoundHandle* h) {
  const RSound* sound = RSound::instance();
  if (h == nullptr || sound == nullptr || sound->mState == nullptr) return kNoSlot;
  const ZSISeqParams* p = h->seq();
  if (p == nullptr || p->mSlot == nullptr || sound->mState->mSeqSlots == nullptr) return kNoSlot;
  // The number is the distance from the start of the slot array, so mSlot has to point into
  // mSeqSlots.
  return static_cast<std::uint8_t>(p->mSlot - sound->mState->mSeqSlots);
}

// Null for a number above 2, for an empty slot and for a music whose handle is gone, so callers
// need a single test.
ZSISoundHandle* SlotHandle(std::uint32_t n) { return n < 3 && gSlots[n] != 0 ? gKnown[gSlots[n]] : nullptr; }

void StopSlot(std::uint32_t n, std::uint32_t frames) {
  if (n >= 3) return;
  if (ZSISoundHandle* h = SlotHandle(n)) stopSoundHandle(h, frames);
  // The slot is emptied at once even if the stop takes several frames, so calls by slot no longer
  // reach the fading music.
  gSlots[n] = 0;
}

// The second track starts silent with the music named by its start point.
void StartSecondTrack(std::uint8_t at) {
  // The callers pass 0 when the stage is selected, 1 with the scene music and 2 with the stage
  // music; the call that equals mSecondStart is the one that starts the track.
  if (gStage.mSecondTrack == kNoMusic || gStage.mSecondStart != at) return;
  // The silence goes into volume slot 0, apart from the 0.75 that startBGM puts into slot 8, so
  // raising slot 0 later brings the track in.
  if (ZSISoundHandle* h = RSBgm::startBGM(gStage.mSecondTrack)) h->setVolume(0.0f, 0, 0);
}

}  // namespace

// ---- music slots ----

void RSBgm::buildKnownList() {
  const RSound* sound = RSound::instance();
  std::uint32_t n = 0;
  if (sound != nullptr && sound->mState != nullptr) {
    // With one info table the sequences are its group 16, with three the second table's.
    const ZSIManagerState& s = *sound->mState;
    n = (s.mThreeTables ? s.mSeqView : s.mSeView).mCounts[kInfoSeqGroup];
  }
  // Without a sound object or its state the count is 0; no music is known then and startBGM
  // returns null for any id.
  gKnownCount = n < kMostMusic ? n : kMostMusic;
  // The handles are cleared, not stopped: music still playing is out of reach of these functions
  // afterwards.
  for (ZSISoundHandle*& h : gKnown) h = nullptr;
  gSlots[0] = gSlots[1] = gSlots[2] = 0;
}

// Starts the music through its own handle variable, then looks up which sequence slot it received
// and records it; the slot is not chosen here. The result is null for an unknown id, a missing
// sound object or a start that gave no handle.
ZSISoundHandle* RSBgm::startBGM(std::uint32_t id) {
  const bool known = Known(id);
  if (AudioLog()) OSPrintReport("[port] RSBgm::startBGM %08x (%s)\n", id, known ? "known" : "not in list");
  RSound* sound = RSound::instance();
  if (!known || sound == nullptr) return nullptr;
  // These ids cut slots 0 and 1 without a fade and mute channels before they start. For other ids
  // nothing is stopped here.
  if (id == 0x8001000A || id == 0x8001000C || id == 0x80010028) {
    StopSlot(0, 0);
    StopSlot(1, 0);
    sound->muteChannels(367, false);
  }
  const std::uint32_t index = id & 0x3FF;
  sound->startSound(id, &gKnown[index], nullptr, 0, kAllListeners);
  ZSISoundHandle* h = gKnown[index];
  if (h == nullptr) return nullptr;
  h->setVolume(0.75f, 0, 8);
  const std::uint8_t slot = SequenceSlotOf(h);
  // kNoSlot fails this test too: the handle is still returned, but no slot leads to it.
  if (slot < 3) gSlots[slot] = index;
  const std::int32_t wave = sceneWaveOfMusic(id);
  // Neither -1 nor 528, which is 0x210, causes a wait. Other values split into two bytes: 0x20D
  // gives 2 and 13.
  if (wave != -1 && wave != 528) h->waitForSceneWave(static_cast<std::uint8_t>(wave >> 8), static_cast<std::uint8_t>(wave & 0xFF));
  return h;
}

void RSBgm::stopSlots(std::uint32_t mask, std::uint32_t frames) {
  for (std::uint32_t n = 0; n < 3; ++n) {
    // Bit n stands for slot n, so a mask of 5 stops slots 0 and 2.
    if ((mask & (1u << n)) != 0) StopSlot(n, frames);
  }
}

void RSBgm::stopSlot(std::uint32_t n, std::uint32_t frames) {
  // 255 means slot 0 with a fixed 10 frames, whatever was passed as frames. Other numbers above 2
  // do nothing in StopSlot.
  if (n == 255) StopSlot(0, 10);
  else StopSlot(n, frames);
}

void RSBgm::stopBGM(std::uint32_t id, std::uint32_t frames) {
  // All ones asks for whatever slot 0 holds, so the caller need not know the id.
  if (id == 0xFFFFFFFFu) {
    StopSlot(0, frames);
    return;
  }
  if (!Known(id)) return;
  ZSISoundHandle* h = gKnown[id & 0x3FF];
  if (h == nullptr) return;
  // Stopping goes by slot, so that the entry in gSlots is emptied as well; music in a slot
  // numbered 3 to 254 is left playing.
  const std::uint8_t slot = SequenceSlotOf(h);
  if (slot == kNoSlot) StopSlot(0, 10);
  else if (slot < 3) StopSlot(slot, frames);
}

ZSISoundHandle* RSBgm::getSlotHandle(std::uint32_t n) { return SlotHandle(n); }

void RSBgm::setSlotVolume(std::uint32_t n, float value, std::uint32_t frames, std::uint8_t slot) {
  if (ZSISoundHandle* h = SlotHandle(n)) h->setVolume(value, frames, slot);
}

void RSBgm::setBGMVolume(std::uint32_t id, float value, std::uint32_t frames, std::uint8_t slot) {
  // Goes by id, and so also reaches a music that none of the three slots points at.
  if (!Known(id)) return;
  if (ZSISoundHandle* h = gKnown[id & 0x3FF]) h->setVolume(value, frames, slot);
}

void RSBgm::setSlotPan(std::uint32_t n, float value, std::uint32_t frames, std::uint8_t slot) {
  if (ZSISoundHandle* h = SlotHandle(n)) h->setPan(value, frames, slot);
}

void RSBgm::setSlotSurround(std::uint32_t n, float value, std::uint32_t frames, std::uint8_t slot) {
  if (ZSISoundHandle* h = SlotHandle(n)) h->setSurround(value, frames, slot);
}

void RSBgm::setRideTrack(bool on) {
  ZSISoundHandle* h = SlotHandle(0);
  RSound* sound = RSound::instance();
  // 0xFFFFFFFF has the wanted bit set as well, so it needs the second test to be turned away.
  if (h == nullptr || sound == nullptr || (sound->getSoundInfo(h->mId) & 0x10000000) == 0 ||
      sound->getSoundInfo(h->mId) == 0xFFFFFFFFu) {
    return;
  }
  // Track 15 is the last of the root's 16 children; it is muted and unmuted while the rest plays
  // on.
  if (SeqTrack* t = getTrackOfHandle(h, 15)) SeqTrack::setMute(t, on ? 0 : 1);
}

void RSBgm::setTempoStep(std::uint32_t step, std::uint32_t n) {
  ZSISoundHandle* h = SlotHandle(n);
  if (h == nullptr) return;
  // Steps 0 to 2 speed the music up by about 8, 16 and 20 percent. Any other step goes back to 1.0
  // and so serves as the reset.
  switch (step) {
    case 0: h->setTempo(1.07894f, 5); break;
    case 1: h->setTempo(1.15789f, 5); break;
    case 2: h->setTempo(1.2f, 20); break;
    default: h->setTempo(1.0f, 5); break;
  }
}

SeqTrack* RSBgm::getTrackOfHandle(ZSISoundHandle* handle, std::uint32_t n) {
  // A negative player is refused here because the cast below would turn it into a huge number.
  if (handle == nullptr || handle->seq() == nullptr || handle->seq()->mPlayer < 0) return nullptr;
  SeqTrack* root = rootTrack(static_cast<std::uint32_t>(handle->seq()->mPlayer));
  return root != nullptr && n < 16 ? root->mChildren[n] : nullptr;
}

std::int32_t sceneWaveOfMusic(std::uint32_t id) {
  static constexpr std::int16_t kWaves[47] = {
      0x201, 0x202, 0x203, 0x204, 0x204, 0x205, 0x206, 0x207, 0x208,         // 01-09
      0x210, 0x210, 0x210, 0x210, 0x20A, 0x209, 0x20A, -1,    0x20C, 0x20D,  // 0A-13
      0x20E, 0x20F, 0x210, 0x210, 0x206, 0x211, 0x212, 0x210, 0x20A, 0x206,  // 14-1D
      0x20D, 0x210, 0x210, 0x214, 0x206, 0x204, 0x210, 0x20D, 0x210, 0x210,  // 1E-27
      0x210, 0x210, 0x210, 0x210, 0x206, -1,    0x215, 0x210,                // 28-2F
  };
  // The range holds 47 ids, one per entry, so the index stays within 0 to 46: 0x80010013 is entry
  // 18, 0x20D. A -1 in the table reads the same as an id outside it.
  if (id < 0x80010001 || id > 0x8001002F) return -1;
  return kWaves[id - 0x80010001];
}

// ---- the boss-defeat music ----

void RSBossBgmFade::step() {
  // Counts the steps in a row that found a request. apply has to renew it before each step, as one
  // step without it starts the count again from 0.
  if (mRequest == 1) {
    ++mCount;
    mRequest = 0;
  } else {
    mCount = 0;
  }
}

ZSISoundHandle* RSBossBgmFade::apply(std::uint32_t request, std::uint32_t n) {
  if (request < 2) mRequest = 1;
  ZSISoundHandle* h = RSBgm::getSlotHandle(n);
  if (h == nullptr) {
    // With the request withdrawn, the next step sets the count to 0 and a later use begins from
    // the start.
    mRequest = 0;
    return nullptr;
  }
  // The end of the effect after 180 requested steps: the music is stopped, and null tells the
  // caller that there is nothing left to shape.
  if (mCount == 180) {
    stopSoundHandle(h, 1);
    mRequest = 0;
    return nullptr;
  }
  // Tempo and pitch first rise to 1.3 at count 0; from count 5 they sink over 180 to 0.3 and 0.2.
  // Testing for equality relies on step raising the count by one at a time.
  if (mCount == 5) {
    h->setTempo(0.3f, 180);
    h->setPitch(0.2f, 180, 0);
  } else if (mCount == 0) {
    h->setTempo(1.3f, 10);
    h->setPitch(1.3f, 10, 0);
  }
  return h;
}

// ---- the stage's music ----

RSStageMusic& RSMainProc::state() { return gStage; }

namespace {

// Demo music 0x80010016, flags 3, 131 fewer muted categories, a distance area blending towards the
// stage music.
void ScenarioSixSet(RSStageMusic& s) {
  s.mDemoMusic = 0x80010016;
  // 3 is 2 + 1: startStageBGM starts the stage music, but silent. With bits 4 and 8 clear,
  // stopStageMusic leaves the demo music playing under it.
  s.mFlags = 3;
  // 455 is 0x1C7 and 131 is 0x83, so the result is 0x144 with bits 0, 1 and 7 cleared. Subtracting
  // clears bits cleanly as long as the number taken off has no bit outside 0x1C7.
  s.mMuteMask = 455 - 131;
  s.mAreaKind = 1;
  s.mBlendDirection = 0;
}

void DemoIsStage(RSStageMusic& s) {
  // Must follow the choice of the stage music, which it copies. With flags 0 the music begun with
  // the scene is neither stopped nor started a second time.
  s.mDemoMusic = s.mStageMusic;
  s.mFlags = 0;
}

void Area(RSStageMusic& s, std::uint8_t kind, float threshold) {
  s.mAreaKind = kind;
  s.mAreaThreshold = threshold;
}

void Second(RSStageMusic& s, std::uint32_t id, std::uint8_t at) {
  s.mSecondTrack = id;
  s.mSecondStart = at;
}

// The stage's choices; the underwater flag through `underwater`.
void ChooseStage(RSStageMusic& s, std::uint8_t stage, std::uint8_t scenario, bool& underwater) {
  auto music = [&](std::int32_t wave, std::uint32_t id) {
    s.mSceneWave = wave;
    s.mStageMusic = id;
  };
  // Changes just what differs from the defaults that selectStageMusic has set; a stage without a
  // case keeps them all.
  switch (stage) {
    case 0: music(0x212, 0x8001001A); break;
    case 1:
      music(0x201, 0x80010001);
      if (scenario == 0) Area(s, 2, 0.22f);
      else if (scenario == 5) Area(s, 2, 0.34f);
      else if (scenario == 1) {
        s.mDemoMusic = 0x80010016;
        s.mFlags = 0;
        s.mMuteMask = 455 - 387;
      } else if (scenario == 9) {
        s.mDemoMusic = 0x80010016;
        s.mFlags = 0;
        s.mMuteMask = 455 - 130;
      } else if (scenario == 8) {
        const TFlagStore* flags = TFlagStore::instance();
        // With no flag store or a value of 0 the stage keeps the default demo music, flags and
        // mask.
        if (flags != nullptr && flags->getValue(0x60003) > 0) {
          s.mDemoMusic = 0x80010016;
          // 6 is 4 + 2: the stage music starts at its usual volume, while the demo music is faded
          // to 0 but keeps running.
          s.mFlags = 6;
          s.mMuteMask = 455 - 131;
          s.mAreaKind = 1;
        }
      }
      break;
    case 2:
      music(0x202, 0x80010002);
      reserveSoundSources(22548, 8);
      if (scenario == 0) {
        s.mDemoMusic = 0x80010027;
        Area(s, 2, 0.28f);
      } else if (scenario == 6) {
        ScenarioSixSet(s);
      }
      break;
    case 3:
      music(0x208, 0x80010009);
      if (scenario == 4) {
        Area(s, 3, 0.28f);
        s.mAreaMusicA = 0x8001000D;
        s.mAreaMusicB = 0x8001002A;
      } else if (scenario == 6) {
        ScenarioSixSet(s);
      }
      break;
    case 4:
      if (scenario == 2) {
        music(0x210, 0x8001000D);
        DemoIsStage(s);
      } else {
        music(0x203, 0x80010003);
        if (scenario == 6) ScenarioSixSet(s);
      }
      break;
    case 5:
      music(0x204, 0x80010004);
      if (scenario == 1) s.mMuteMask = 455 - 4;
      else if (scenario == 0) s.mDemoMusic = 0x80010027;
      break;
    case 6: music(0x207, 0x80010008); break;
    case 7:
      if (scenario == 3) {
        // Here the tracks change places: 0x80010013, the stage music of the other scenarios,
        // becomes the silent second track.
        music(0x20D, 0x80010016);
        s.mAreaKind = 1;
        Second(s, 0x80010013, 2);
        s.mBlendDirection = 0;
      } else {
        music(0x20D, 0x80010013);
      }
      break;
    case 8:
      music(0x206, 0x80010007);
      switch (scenario) {
        case 1: reserveSoundSources(22555, 5); break;
        case 5:
          // Replaces the music set above but keeps the scene wave, which suits both: kWaves also
          // gives 0x206 for 0x80010022.
          s.mStageMusic = 0x80010022;
          Area(s, 2, 0.15f);
          Second(s, 0x80010018, 0);
          reserveSoundSources(22555, 5);
          break;
        case 6:
          s.mDemoMusic = 0x80010016;
          s.mFlags = 6;
          s.mMuteMask = 455 - 131;
          s.mAreaKind = 1;
          reserveSoundSources(22560, 5);
          break;
        case 7:
          Area(s, 2, 0.28f);
          s.mPanFollow = 0;
          Second(s, 0x8001002C, 2);
          reserveSoundSources(22555, 5);
          break;
        default:
          Area(s, 2, 0.15f);
          Second(s, 0x80010018, 0);
          reserveSoundSources(scenario == 0 || scenario == 2 || scenario == 4 ? 22560 : 22555, 5);
          break;
      }
      break;
    case 9:
      music(0x20E, 0x80010014);
      if (scenario == 1) {
        s.mAreaKind = 3;
        s.mAreaMusicA = s.mAreaMusicB = 0x8001000B;
      } else if (scenario == 6) {
        ScenarioSixSet(s);
      }
      break;
    case 13:
      if (scenario == 0 || scenario == 4) {
        music(0x204, 0x80010016);
        s.mAreaKind = 1;
        Second(s, 0x80010005, 2);
        s.mBlendDirection = 0;
      } else if (scenario == 6) {
        // Without stage music startStageBGM skips its start, but the scene wave is still loaded.
        music(0x204, kNoMusic);
      } else {
        music(0x204, scenario == 7 ? kNoMusic : 0x80010005);
        Area(s, 2, 0.12f);
        Second(s, 0x80010023, 2);
      }
      break;
    case 14: music(0x20D, 0x8001001E); break;
    case 15:
      music(0x20A, 0x80010010);
      if (RSound* sound = RSound::instance()) sound->preloadSequence(0x80010010, 0);
      break;
    case 16:
      music(0x205, 0x80010006);
      underwater = true;
      break;
    case 20:
      music(0x201, 0x80010001);
      DemoIsStage(s);
      break;
    case 21: case 22: case 23: case 24: case 29: case 33:
      music(0x214, 0x80010021);
      DemoIsStage(s);
      break;
    case 28: case 31: case 32: case 34: case 35: case 40: case 41: case 42: case 43:
    case 45: case 46: case 47: case 48: case 49: case 50: case 51:
      music(0x20C, 0x80010012);
      DemoIsStage(s);
      break;
    case 30: music(0x20C, 0x80010012); break;
    case 44:
      music(0x214, 0x80010021);
      DemoIsStage(s);
      underwater = true;
      break;
    case 52:
      music(0x20F, 0x80010015);
      DemoIsStage(s);
      break;
    case 55: music(0x210, 0x8001000D); break;
    case 57:
      music(0x210, 0x8001000D);
      underwater = true;
      break;
    case 58:
      if (scenario == 1) music(0x211, 0x80010019);
      else if (scenario == 0) music(0x210, 0x8001001F);
      break;
    case 59:
      music(0x208, 0x80010009);
      // The one case that starts music while choosing, before the stage's wave is loaded. Its own
      // wave is 0x210, for which startBGM does not wait.
      RSBgm::startBGM(0x8001000D);
      s.mAreaKind = 2;
      s.mFlags = 3;
      break;
    case 60:
      music(0x215, 0x8001002E);
      DemoIsStage(s);
      s.mMuteMask = 455 - 260;
      break;
    default: break;
  }
}

}  // namespace

void RSMainProc::selectStageMusic(std::uint8_t stage, std::uint8_t scenario) {
  // Reset first, so that no area, second track or event value of the previous stage carries over.
  gStage = RSStageMusic{};
  gStage.mDemoMusic = 0x80010017;
  // 10 is 8 + 2: stopStageMusic ends the demo music, and startStageBGM starts the stage music at
  // its usual volume.
  gStage.mFlags = 10;
  gStage.mMuteMask = 455;
  bool underwater = false;
  ChooseStage(gStage, stage, scenario, underwater);
  if (AudioLog()) {
    OSPrintReport("[port] RSMainProc stage %d/%d: scene wave %x, stage bgm %08x, demo bgm %08x, flags %x\n", stage,
                  scenario, static_cast<unsigned>(gStage.mSceneWave), gStage.mStageMusic, gStage.mDemoMusic,
                  gStage.mFlags);
  }
  RSound* sound = RSound::instance();
  // The choice stays in gStage even without a sound object; only the loading and starting are
  // skipped.
  if (sound == nullptr) return;
  sound->resumeGameSounds();
  if (gStage.mSceneWave != -1) sound->loadStageWave(gStage.mSceneWave, stage, scenario);
  sound->setUnderwater(underwater);
  sound->mUnderwaterStage = underwater ? 1 : 0;
  // Comes after the wave has been requested, since a second track with start point 0 starts right
  // here.
  StartSecondTrack(0);
  sound->mStageSoundReady = 1;
}

void RSMainProc::startSceneMusic() {
  if (gStage.mDemoMusic != kNoMusic) RSBgm::startBGM(gStage.mDemoMusic);
  StartSecondTrack(1);
  RSound* sound = RSound::instance();
  if (sound == nullptr) return;
  // The mask stays in force until stopStageMusic restores the channels; mIntroMusic likewise stays
  // 1 until startStageBGM clears it.
  sound->muteChannels(gStage.mMuteMask, false);
  sound->mIntroMusic = 1;
}

void RSMainProc::stopStageMusic() {
  // Bit 8 stops the demo music, while bit 4 just fades its volume slot 0 to silence and leaves it
  // running. With neither bit it plays on.
  if ((gStage.mFlags & 8) != 0 && gStage.mDemoMusic != kNoMusic) RSBgm::stopBGM(gStage.mDemoMusic, 20);
  if ((gStage.mFlags & 4) != 0) RSBgm::setBGMVolume(gStage.mDemoMusic, 0.0f, 20, 0);
  if (RSound* sound = RSound::instance()) sound->restoreChannels(false);
}

void RSMainProc::startStageBGM() {
  if (AudioLog()) OSPrintReport("[port] RSMainProc::startStageBGM %08x flags %x\n", gStage.mStageMusic, gStage.mFlags);
  RSound* sound = RSound::instance();
  if (sound == nullptr) return;
  sound->resumeGameSounds();
  sound->mIntroMusic = 0;
  // Bit 2 lets the stage music start here; bit 1 then silences it at once through volume slot 0,
  // so that it runs along unheard.
  if (gStage.mStageMusic != kNoMusic && (gStage.mFlags & 2) != 0) {
    ZSISoundHandle* h = RSBgm::startBGM(gStage.mStageMusic);
    if (h != nullptr && (gStage.mFlags & 1) != 0) h->setVolume(0.0f, 0, 0);
  }
  StartSecondTrack(2);
}

// ---- the music module's operations for the application ----

void endEventBgm(std::uint8_t v) {
  // Slot 1 stops over 10 frames while slot 0 rises to full over 18, so the two overlap. The value
  // stored in gStage lasts until the next stage is selected.
  RSBgm::stopSlot(1, 10);
  RSBgm::setSlotVolume(0, 1.0f, 18, 0);
  gStage.mEventMusicAllowed = v;
}

void endEventBgm2(std::uint8_t v) {
  // The same fades as in endEventBgm; just the field that takes the value differs.
  RSBgm::stopSlot(1, 10);
  RSBgm::setSlotVolume(0, 1.0f, 18, 0);
  gStage.mSecondEvent = v;
}

std::int32_t getSoundZoneOfPoint(const Vec* point) {
  const RSound* sound = RSound::instance();
  // Zones are told apart in stage 8 alone; elsewhere, and for a null point, the answer is 4.
  if (sound == nullptr || sound->mStage != 8 || point == nullptr) return 4;
  const TCubeVolumeSet* set = gCubeSets[kCubeFastC];
  if (set == nullptr) return 3;
  // The lookup uses a spot 75 units above the point. Cube 0 gives zone 2, cube 1 gives zone 0, and
  // any other result gives 3, the same as a missing cube set.
  const std::int32_t c = set->findCube(Vec{point->x, point->y + 75.0f, point->z});
  return c == 0 ? 2 : c == 1 ? 0 : 3;
}
