// Music: the known music of the loaded sound data, the three music slots (0 stage music, 1 event or
// boss music, 2 an extra piece), the boss-defeat music effect and the tempo steps; and the stage's
// music choice (scene wave, intro music, stage music, a second track the music areas blend in, the
// categories muted during the intro, the kind of music area). Game thread only.
#pragma once

#include <cstdint>

struct Vec;
class ZSISoundHandle;
struct SeqTrack;

namespace RSBgm {

// One entry per music index 1..n-1 of the loaded info data.
void buildKnownList();
// Starts a known music (ids are matched on bits 0-9); null for an unknown id or no free handle.
ZSISoundHandle* startBGM(std::uint32_t id);
// id 0xFFFFFFFF: slot 0.
void stopBGM(std::uint32_t id, std::uint32_t frames);
// n 255: slot 0 over 10 frames.
void stopSlot(std::uint32_t n, std::uint32_t frames);
// Bits 1, 2, 4: slots 0, 1, 2.
void stopSlots(std::uint32_t mask, std::uint32_t frames);
ZSISoundHandle* getSlotHandle(std::uint32_t n);
void setSlotVolume(std::uint32_t n, float value, std::uint32_t frames, std::uint8_t slot);
void setBGMVolume(std::uint32_t id, float value, std::uint32_t frames, std::uint8_t slot);
void setSlotPan(std::uint32_t n, float value, std::uint32_t frames, std::uint8_t slot);
void setSlotSurround(std::uint32_t n, float value, std::uint32_t frames, std::uint8_t slot);
// Unmutes (on) or mutes the extra ride track (child 15) of the stage music that has one.
void setRideTrack(bool on);
void setTempoStep(std::uint32_t step, std::uint32_t n);
SeqTrack* getTrackOfHandle(ZSISoundHandle* handle, std::uint32_t n);

}  // namespace RSBgm

// The scene wave code (wave system * 256 + group) a music needs; -1 none.
std::int32_t sceneWaveOfMusic(std::uint32_t id);

// The music of a defeated boss: a short jump in speed and pitch, then a slow drop over 180 frames
// and a stop.
class RSBossBgmFade {
public:
  // Every frame of the defeat with request 0 or 1; the handle of music slot n, or null once stopped.
  ZSISoundHandle* apply(std::uint32_t request, std::uint32_t n);
  // From the sound object's update.
  void step();

  std::uint8_t mRequest = 0;
  std::uint32_t mCount = 0;
};

inline constexpr std::uint32_t kNoMusic = 0xFFFFFFF0u;

// The stage's music choice, made when the stage is set up.
struct RSStageMusic {
  std::int32_t mSceneWave = -1;
  std::uint32_t mStageMusic = kNoMusic;
  std::uint32_t mDemoMusic = kNoMusic;
  // Bit 0 stage music starts silent, bit 1 startStageBGM starts it, bit 2 the intro's end fades
  // the demo music out, bit 3 it stops it.
  std::uint8_t mFlags = 0;
  std::uint32_t mSecondTrack = kNoMusic;
  std::uint8_t mSecondStart = 2;  // 0 at the choice, 1 with the scene music, 2 with the stage music
  std::uint16_t mMuteMask = 0;
  std::uint8_t mAreaKind = 0;
  std::uint32_t mAreaMusicA = kNoMusic;
  std::uint32_t mAreaMusicB = kNoMusic;
  float mAreaThreshold = 0.15f;
  std::uint8_t mPanFollow = 1;
  std::uint8_t mEventMusicAllowed = 1;
  std::uint8_t mSecondEvent = 1;
  std::uint8_t mChooseA = 1;
  std::uint8_t mBlendDirection = 1;
};

namespace RSMainProc {

RSStageMusic& state();
void selectStageMusic(std::uint8_t stage, std::uint8_t scenario);
void startSceneMusic();
void stopStageMusic();
void startStageBGM();

}  // namespace RSMainProc

void endEventBgm(std::uint8_t v);
void endEventBgm2(std::uint8_t v);
// 4 outside stage 8; else the camera zone of the point: 2, 0 or 3.
std::int32_t getSoundZoneOfPoint(const Vec* point);
void setMusicAreaFlag(std::int32_t k, std::uint8_t v);
bool isMusicAreaFree();
