// Stand-ins of the stage music, music areas and positional sound starts of the game's sound glue,
// as the in-stage director calls them: no music plays, no music area exists, every slot is idle.
#pragma once

#include <cstdint>

// The music of an area and scenario.
class RSMainProc {
public:
  static void selectStageMusic(std::uint8_t area, std::uint8_t scenario) {}
  static void startSceneMusic(std::uint8_t area, std::uint8_t scenario) {}
  static void startStageBGM(std::uint8_t area, std::uint8_t scenario) {}
  static void stopStageMusic(std::uint8_t area, std::uint8_t scenario) {}
  // The stage's music-area object, null when the stage has none.
  static class TMusicAreas* createMusicAreas(std::uint8_t area, std::uint8_t scenario) { return nullptr; }
};

// The music slots.
class RSBgm {
public:
  static void startBGM(std::uint32_t id) {}
  // The handle playing in the slot, null when the slot is idle.
  static void* getSlotHandle(std::int32_t slot) { return nullptr; }
  static void stopSlot(std::int32_t slot, std::int32_t fadeFrames) {}
  static void setSlotVolume(std::int32_t slot, float volume, std::int32_t frames, std::int32_t parameterSlot) {}
};

// The music areas of a stage: updated once a display frame.
class TMusicAreas {
public:
  virtual ~TMusicAreas() = default;
  virtual void update() {}
};

// The boss music area of the stage (two flag bytes); null when the stage has none.
struct TBossMusicArea {
  std::uint8_t mFlags[2];
};
extern TBossMusicArea* gBossMusicArea;

void startSoundAtPos(std::uint32_t id, const float* position);
